#pragma once
// The millisecond clock and sleeping.
//
// Plat_GetTicks is the system millisecond timer the engine clock runs on: a
// 32-bit count that wraps after about 49.7 days, so callers subtract values as
// uint32 and compare the difference, never the raw values. Its zero point is
// arbitrary. Safe on every thread.
//
// Tests install a CFakeClock (Plat_SetClock), whose time moves only when the
// test advances it or when code sleeps on it, so timing logic runs instantly
// and deterministically.
#include <atomic>
#include <cstdint>

uint32_t Plat_GetTicks();
void Plat_Sleep(uint32_t ms);

// Wall-clock local time, for file times shown to the player.
struct PlatLocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
bool Plat_GetLocalTime(PlatLocalTime* out);
// A file time (ms since 1970, UTC) as local time; false when it does not convert.
bool Plat_ToLocalTime(int64_t msSince1970, PlatLocalTime* out);

class IClock {
 public:
  virtual ~IClock() = default;
  virtual uint32_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

// Installs a clock (null: the system clock) and returns the one it replaced.
IClock* Plat_SetClock(IClock* clock);

// Test double: time stands still until Advance or a sleep moves it.
class CFakeClock : public IClock {
 public:
  explicit CFakeClock(uint32_t start = 1000) : now_(start) {}
  uint32_t NowMs() override { return now_.load(); }
  void SleepMs(uint32_t ms) override {
    now_ += ms;
    sleeps_ += 1;
    slept_ += ms;
  }
  void Advance(uint32_t ms) { now_ += ms; }
  void Set(uint32_t ms) { now_ = ms; }
  uint32_t SleepCalls() const { return sleeps_.load(); }
  uint32_t SleptMs() const { return slept_.load(); }

 private:
  std::atomic<uint32_t> now_;
  std::atomic<uint32_t> sleeps_{0};
  std::atomic<uint32_t> slept_{0};
};

class CScopedClock {
 public:
  explicit CScopedClock(IClock* clock) : previous_(Plat_SetClock(clock)) {}
  ~CScopedClock() { Plat_SetClock(previous_); }
  CScopedClock(const CScopedClock&) = delete;
  CScopedClock& operator=(const CScopedClock&) = delete;

 private:
  IClock* previous_;
};
