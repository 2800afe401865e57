/*
 * Supplies millisecond ticks and sleeping through a replaceable clock, and splits calendar time
 * into local date fields. The clock pointer is atomic, so it can be swapped while other threads
 * read it. Calendar time comes straight from the system and ignores an installed clock.
 */
#include "platform/plat_time.h"

#include <errno.h>
#include <time.h>

namespace {

class CSystemClock : public IClock {
 public:
  uint32_t NowMs() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the count wraps after about 49.7 days.
    return static_cast<uint32_t>(ms);
  }
  void SleepMs(uint32_t ms) override {
    timespec req;
    req.tv_sec = ms / 1000;
    // tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // Restart after signals so a sleep is never cut short.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
  }
};

CSystemClock g_SystemClock;
std::atomic<IClock*> g_Clock{&g_SystemClock};

}  // namespace

uint32_t Plat_GetTicks() { return g_Clock.load()->NowMs(); }

void Plat_Sleep(uint32_t ms) { g_Clock.load()->SleepMs(ms); }

bool Plat_GetLocalTime(PlatLocalTime* out) {
  if (!out) return false;
  return Plat_ToLocalTime(static_cast<int64_t>(time(nullptr)) * 1000, out);
}

bool Plat_ToLocalTime(int64_t msSince1970, PlatLocalTime* out) {
  if (!out) return false;
  time_t now = static_cast<time_t>(msSince1970 / 1000);
  tm local;
  if (!localtime_r(&now, &local)) return false;
  // tm counts years from 1900 and months from 0.
  out->year = local.tm_year + 1900;
  out->month = local.tm_mon + 1;
  out->day = local.tm_mday;
  out->hour = local.tm_hour;
  out->minute = local.tm_min;
  out->second = local.tm_sec;
  return true;
}

IClock* Plat_SetClock(IClock* clock) { return g_Clock.exchange(clock ? clock : &g_SystemClock); }
