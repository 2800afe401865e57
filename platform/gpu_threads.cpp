// The persistent worker pool that shares the rows of large draws.
//
// A run hands out bands through an atomic counter; the calling thread works
// too, so a pool of one thread is just a loop. Bands never overlap, so the
// pixels do not depend on which thread drew which band.
//
// The draws of one frame come microseconds apart, so a worker that finished
// a run keeps watching for the next one for a short while (kSpinTime) before
// it parks on the condition variable; a run wakes parked workers only when it
// needs them. The caller never sleeps on the workers: it takes bands itself
// and spins for the few that are still being drawn, so a run costs its own
// work plus a few hundred nanoseconds, and a pool whose workers are slow to
// start simply has the caller draw more of the bands.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gpu_internal.h"

namespace {

constexpr auto kSpinTime = std::chrono::microseconds(60);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

class CWorkerPool {
 public:
  ~CWorkerPool() { Stop(); }

  void SetCount(int32_t count) {
    std::lock_guard<std::mutex> run(runLock_);
    count = std::clamp(count, 1, 64);
    if (count == static_cast<int32_t>(threads_.size()) + 1) return;
    Stop();
    {
      std::lock_guard<std::mutex> lock(lock_);
      quit_ = false;
    }
    for (int32_t i = 1; i < count; ++i) threads_.emplace_back([this] { Work(); });
  }

  int32_t Count() {
    std::lock_guard<std::mutex> run(runLock_);
    return static_cast<int32_t>(threads_.size()) + 1;
  }

  void Run(int32_t bands, int32_t maxThreads, void (*fn)(void*, int32_t), void* ctx) {
    if (bands <= 0) return;
    std::lock_guard<std::mutex> run(runLock_);
    const int32_t helpers = std::min({maxThreads - 1, bands - 1, static_cast<int32_t>(threads_.size())});
    if (helpers <= 0) {
      for (int32_t b = 0; b < bands; ++b) fn(ctx, b);
      return;
    }
    int32_t parked;
    {
      std::lock_guard<std::mutex> lock(lock_);
      fn_ = fn;
      ctx_ = ctx;
      bands_ = bands;
      seats_ = helpers;
      next_.store(0, std::memory_order_relaxed);
      remaining_.store(bands, std::memory_order_relaxed);
      generation_.fetch_add(1, std::memory_order_release);
      parked = parked_;
    }
    // Workers still spinning see the new generation by themselves.
    for (int32_t i = std::min(parked, helpers); i > 0; --i) wake_.notify_one();
    Drain(fn, ctx, bands);
    while (remaining_.load(std::memory_order_acquire) > 0) CpuRelax();
    {
      std::lock_guard<std::mutex> lock(lock_);
      fn_ = nullptr;  // closed: no worker joins from here on
    }
    while (active_.load(std::memory_order_acquire) > 0) CpuRelax();
  }

 private:
  void Drain(void (*fn)(void*, int32_t), void* ctx, int32_t bands) {
    int32_t finished = 0;
    for (;;) {
      int32_t b = next_.fetch_add(1, std::memory_order_relaxed);
      if (b >= bands) break;
      fn(ctx, b);
      ++finished;
    }
    if (finished) remaining_.fetch_sub(finished, std::memory_order_acq_rel);
  }

  void Work() {
    uint64_t seen = generation_.load(std::memory_order_acquire);
    for (;;) {
      // Watch for the next run for a while, then park.
      auto until = std::chrono::steady_clock::now() + kSpinTime;
      for (int i = 0; generation_.load(std::memory_order_acquire) == seen; ++i) {
        if (quit_flag_.load(std::memory_order_relaxed)) return;
        CpuRelax();
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) break;
      }
      void (*fn)(void*, int32_t) = nullptr;
      void* ctx = nullptr;
      int32_t bands = 0;
      {
        std::unique_lock<std::mutex> lock(lock_);
        if (generation_.load(std::memory_order_relaxed) == seen && !quit_) {
          ++parked_;
          wake_.wait(lock, [&] { return quit_ || generation_.load(std::memory_order_relaxed) != seen; });
          --parked_;
        }
        if (quit_) return;
        seen = generation_.load(std::memory_order_relaxed);
        if (fn_ && seats_ > 0) {
          --seats_;
          fn = fn_;
          ctx = ctx_;
          bands = bands_;
          active_.fetch_add(1, std::memory_order_relaxed);
        }
      }
      if (!fn) continue;
      Drain(fn, ctx, bands);
      active_.fetch_sub(1, std::memory_order_release);
    }
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      quit_ = true;
      quit_flag_.store(true);
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
    quit_flag_.store(false);
  }

  std::mutex runLock_;  // one run at a time
  std::mutex lock_;     // the job fields, parking and seats
  std::condition_variable wake_;
  std::vector<std::thread> threads_;
  void (*fn_)(void*, int32_t) = nullptr;
  void* ctx_ = nullptr;
  int32_t bands_ = 0;
  int32_t seats_ = 0;   // workers that may still join the run
  int32_t parked_ = 0;  // workers waiting on wake_
  bool quit_ = false;
  std::atomic<bool> quit_flag_{false};
  std::atomic<uint64_t> generation_{0};
  std::atomic<int32_t> next_{0};
  std::atomic<int32_t> remaining_{0};  // bands not yet drawn
  std::atomic<int32_t> active_{0};     // workers inside Drain
};

CWorkerPool& Pool() {
  static CWorkerPool* pool = [] {
    auto* p = new CWorkerPool();  // left alive at exit: workers may still be parked
    unsigned hw = std::thread::hardware_concurrency();
    p->SetCount(static_cast<int32_t>(std::clamp(hw, 1u, 8u)));
    return p;
  }();
  return *pool;
}

}  // namespace

void GpuPool_Run(int32_t bands, int32_t maxThreads, void (*fn)(void* ctx, int32_t band), void* ctx) {
  Pool().Run(bands, maxThreads, fn, ctx);
}
int32_t GpuPool_ThreadsFor(int64_t pixels, int32_t pixelsPerThread) {
  if (pixelsPerThread <= 0) return 1;
  return static_cast<int32_t>(std::clamp<int64_t>(pixels / pixelsPerThread, 1, 64));
}
void Gpu_SetWorkerThreads(int32_t count) { Pool().SetCount(count); }
int32_t Gpu_GetWorkerThreads() { return Pool().Count(); }
