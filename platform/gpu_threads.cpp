// The persistent worker pool that shares the rows of large draws.
//
// A run hands out bands through an atomic counter; the calling thread works
// too, so a pool of one thread is just a loop. Bands never overlap, so the
// pixels do not depend on which thread drew which band.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gpu_internal.h"

namespace {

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

  void Run(int32_t bands, void (*fn)(void*, int32_t), void* ctx) {
    if (bands <= 0) return;
    std::lock_guard<std::mutex> run(runLock_);
    if (threads_.empty() || bands == 1) {
      for (int32_t b = 0; b < bands; ++b) fn(ctx, b);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(lock_);
      fn_ = fn;
      ctx_ = ctx;
      bands_ = bands;
      next_.store(0);
      pending_ = bands;
      ++generation_;
    }
    wake_.notify_all();
    Drain();
    std::unique_lock<std::mutex> lock(lock_);
    done_.wait(lock, [this] { return pending_ == 0 && active_ == 0; });
    fn_ = nullptr;
  }

 private:
  void Drain() {
    int32_t finished = 0;
    for (;;) {
      int32_t b = next_.fetch_add(1);
      if (b >= bands_) break;
      fn_(ctx_, b);
      ++finished;
    }
    if (finished) {
      std::lock_guard<std::mutex> lock(lock_);
      pending_ -= finished;
    }
  }

  void Work() {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(lock_);
        wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        if (!fn_) continue;
        ++active_;
      }
      Drain();
      std::lock_guard<std::mutex> lock(lock_);
      --active_;
      done_.notify_all();
    }
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      quit_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

  std::mutex runLock_;  // one run at a time
  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  void (*fn_)(void*, int32_t) = nullptr;
  void* ctx_ = nullptr;
  int32_t bands_ = 0;
  std::atomic<int32_t> next_{0};
  int32_t pending_ = 0;
  int32_t active_ = 0;  // workers inside Drain
  uint64_t generation_ = 0;
  bool quit_ = false;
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

void GpuPool_Run(int32_t bands, void (*fn)(void* ctx, int32_t band), void* ctx) { Pool().Run(bands, fn, ctx); }
void Gpu_SetWorkerThreads(int32_t count) { Pool().SetCount(count); }
int32_t Gpu_GetWorkerThreads() { return Pool().Count(); }
