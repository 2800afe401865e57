// The persistent worker pool that shares the rows of large draws.
//
// A run hands out bands; the calling thread draws bands too, so a pool of one
// thread is just a loop, and bands never overlap, so the pixels do not depend
// on which thread drew which band.
//
// The machine this runs on may be a small one, or a shared one whose
// processors are taken by others at any moment: waking a parked thread can
// take from tens of microseconds to milliseconds, and so can the wake call
// itself when it lands on a busy processor. So the caller never waits for a
// worker that has not yet started a band, and never takes a lock:
//   - the job's generation and its seats live in one atomic word, its bands
//     in ranges of atomic words (one range a thread); a band is claimed by a
//     compare-and-swap that names the generation, so a worker that arrives
//     late (or still holds an older job) claims nothing and is simply not
//     waited for;
//   - each thread (the caller one of them) first draws the bands of its own
//     range from the front, then takes what is left of the others' from
//     the back. A run of the same size splits the same way every time, so a
//     thread draws the same rows frame after frame and finds them in its
//     own cache: rows another processor wrote last must be fetched across
//     first, which here made copy-bound bands twice as slow when the bands
//     went to whoever came first;
//   - a worker that finished a run watches the word for a short while
//     (kSpinTime) before it parks on a futex; a run of the next draw finds
//     it awake and costs no system call. While the run it helped is still
//     being finished it watches on, but never longer than kWatchLimit: the
//     thread finishing it may have lost its processor for milliseconds, and
//     workers spinning all that time would only take processors from it;
//   - parked workers are woken only for runs worth it (kWakeShares or more
//     shares of work, a share being about 50 microseconds of one thread's
//     drawing), and then in a chain: the caller wakes one, each worker that
//     joins wakes up to two more while work and seats remain, so the caller
//     pays for one wake at most. Smaller runs are shared only with workers
//     that are awake anyway. A run of a stream (kStreamWakeShares or more,
//     starting less than kStreamTicks after a shared run or a run of as many
//     shares drawn alone ended: the passes of pages drawn back to back)
//     takes every thread's help, the workers watch through it and, after
//     it, for the next for the whole gap a stream allows;
// The caller waits only for bands already being drawn: it watches for them
// for kCallerSpin (a band's time, about), then sleeps until the worker that
// finishes the last one wakes it, so a worker that lost its processor
// mid-band is not kept from it by a spinning caller.
// A parked worker takes from ten microseconds to over a hundred to start
// after its wake here, which is most of a small frame. So a caller that
// knows a run is coming (a frame being recorded that the last one says will
// be shared) can wake the workers ahead of it (GpuPool_Prewake): the wake
// runs the same chain, and the workers watch for runs until the time the
// caller named before they park.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <condition_variable>
#endif

#include "platform/gpu_internal.h"

namespace {

constexpr auto kSpinTime = std::chrono::microseconds(20);
constexpr auto kWatchLimit = std::chrono::microseconds(100);
constexpr auto kCallerSpin = std::chrono::microseconds(20);
// After kCallerSpin the caller yields its processor between looks, up to
// this long, before it sleeps: a sleeping caller here was woken 30 to 160
// microseconds after its last band was done, longer than the page's whole
// outline pass on eight threads, while a yield gives the processor to a
// worker that lost it to the caller and costs nothing when none waits.
constexpr auto kCallerYield = std::chrono::microseconds(250);
// Parked workers are woken only for runs of at least kWakeShares shares, or
// of kStreamWakeShares in a stream: a glyph page's outline pass of two or
// three shares, woken for frame after frame because the workers parked
// between its frames, drew slower shared than on its own thread (8 threads
// / 1 on the page 0.70-0.94 x); kept watching through the stream, it is
// shared with every thread, woken for once.
constexpr int32_t kWakeShares = 4;
constexpr int32_t kStreamWakeShares = 2;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A word threads sleep on until it changes.
class CParkingWord {
 public:
  uint32_t Load() const { return word_.load(std::memory_order_acquire); }
  // Sleeps while the word still holds `seen` (may return early).
  void Wait(uint32_t seen) {
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
#else
    std::unique_lock<std::mutex> lock(lock_);
    cv_.wait(lock, [&] { return word_.load(std::memory_order_acquire) != seen; });
#endif
  }
  void Bump() { word_.fetch_add(1, std::memory_order_acq_rel); }
  void Wake(int32_t count) {
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
#else
    std::lock_guard<std::mutex> lock(lock_);
    if (count == 1) cv_.notify_one();
    else cv_.notify_all();
#endif
  }

 private:
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  std::atomic<uint32_t> word_{0};
#if !defined(__linux__)
  std::mutex lock_;
  std::condition_variable cv_;
#endif
};

// The run word: generation (32 bits) | workers seated (8 bits) | 24 bits unused.
constexpr uint64_t kSeat = uint64_t{1} << 24;
inline uint32_t GenOf(uint64_t s) { return static_cast<uint32_t>(s >> 32); }
inline int32_t SeatsOf(uint64_t s) { return static_cast<int32_t>((s >> 24) & 255); }

// A range word: generation (low 24 bits) | next band from the front (20
// bits) | end of the bands left (20 bits).
constexpr int32_t kBandBits = 20;
constexpr int32_t kMostBands = (1 << kBandBits) - 1;
constexpr uint64_t kFront = uint64_t{1} << kBandBits;
constexpr uint64_t kTagMask = (uint64_t{1} << 24) - 1;
constexpr int32_t kMostRanges = 64;  // the pool's most threads
inline uint64_t RangeWord(uint32_t gen, int32_t front, int32_t end) {
  return (gen & kTagMask) << (2 * kBandBits) | static_cast<uint64_t>(front) << kBandBits | static_cast<uint64_t>(end);
}

class CWorkerPool {
 public:
  ~CWorkerPool() { Stop(); }

  void SetCount(int32_t count) {
    std::lock_guard<std::mutex> run(runLock_);
    count = std::clamp(count, 1, 64);
    if (count == static_cast<int32_t>(threads_.size()) + 1) return;
    Stop();
    quit_.store(false);
    prewanted_.store(0, std::memory_order_relaxed);
    for (int32_t i = 1; i < count; ++i) threads_.emplace_back([this, i] { Work(i); });
    count_.store(count, std::memory_order_relaxed);
  }

  int32_t Count() {
    std::lock_guard<std::mutex> run(runLock_);
    return static_cast<int32_t>(threads_.size()) + 1;
  }
  int32_t CountNow() const { return count_.load(std::memory_order_relaxed); }

  void Run(int32_t bands, int32_t helpersWanted, bool wake, void (*fn)(void*, int32_t), void* ctx) {
    if (bands <= 0) return;
    std::lock_guard<std::mutex> run(runLock_);  // callers from other threads take turns; never contended by workers
    bands = std::min(bands, kMostBands);
    const int32_t helpers = std::min({helpersWanted, bands - 1, static_cast<int32_t>(threads_.size()), 255});
    // A run too small to wake anyone, with every worker parked, is the
    // caller's alone: drawn as by a pool of one thread.
    if (helpers <= 0 || (!wake && sleepers_.load(std::memory_order_acquire) >= static_cast<int32_t>(threads_.size()))) {
      for (int32_t b = 0; b < bands; ++b) fn(ctx, b);
      return;
    }
    const int64_t start = NowTicks();
    const uint32_t gen = ++generation_;
    // The job goes into the slot of its generation's parity. The slot's last
    // job (two generations back) is long done, and a worker that still read
    // it cannot claim: the run word has moved on (see Work).
    Job& job = jobs_[gen & 1];
    job.fn.store(fn, std::memory_order_release);
    job.ctx.store(ctx, std::memory_order_release);
    const int32_t ranges = helpers + 1;
    job.ranges.store(ranges, std::memory_order_release);
    job.helpers.store(helpers, std::memory_order_release);
    // Every range of the last run is used up (its caller claimed what was
    // left before it returned), so no late worker of it claims from these.
    for (int32_t r = 0; r < ranges; ++r)
      ranges_[r].word.store(RangeWord(gen, static_cast<int32_t>(int64_t{bands} * r / ranges),
                                      static_cast<int32_t>(int64_t{bands} * (r + 1) / ranges)),
                            std::memory_order_relaxed);
    job.wakeMore.store(wake, std::memory_order_release);
    remaining_.store(bands, std::memory_order_relaxed);
    state_.store(static_cast<uint64_t>(gen) << 32, std::memory_order_release);
    parking_.Bump();
    // Not while the chain of a wake ahead is still under way: its workers
    // are on their way, and a wake of its own would only cost the caller.
    if (wake && sleepers_.load(std::memory_order_acquire) > 0 &&
        NowTicks() - prewokenAt_.load(std::memory_order_relaxed) > kChainTicks)
      parking_.Wake(1);
    const int32_t done = Claim(gen, ranges, 0, fn, ctx);
    // Only bands a worker already holds are left.
    if (!done || remaining_.fetch_sub(done, std::memory_order_acq_rel) != done) WaitForBands();
    SharedRunDone(start);
  }

  // A run of a stream: the workers watch through it and the gap after it
  // even when a band of it is held up (a worker that lost its processor),
  // rather than park during it and be woken for the next.
  void KeepWatching() {
    const int64_t until = NowTicks() + kStreamTicks;
    if (until > watchUntil_.load(std::memory_order_relaxed)) watchUntil_.store(until, std::memory_order_relaxed);
  }
  // Whether a run shared over the pool ended a short while ago: runs come
  // one after another (the draws of a page drawn at once, frames drawn back
  // to back).
  bool InStream() const { return NowTicks() - lastShared_.load(std::memory_order_relaxed) < kStreamTicks; }
  // Whether a run worth a wake in a stream (heavy) ended a short while ago,
  // shared or drawn alone: the passes of pages drawn back to back, whose
  // workers park between them before any run of theirs is shared.
  bool AfterHeavy() const { return NowTicks() - lastHeavy_.load(std::memory_order_relaxed) < kStreamTicks; }
  void HeavyRunDone() { lastHeavy_.store(NowTicks(), std::memory_order_relaxed); }
  // Whether the caller's runs come in a stream: a shared run or a heavy one
  // ended a short while ago, on a pool of several threads.
  bool Streaming() const { return CountNow() > 1 && (InStream() || AfterHeavy()); }

  void Prewake(int32_t watchMicros) {
    // A run of another caller under way has the workers awake already; the
    // drawing thread is not kept waiting for it.
    std::unique_lock<std::mutex> run(runLock_, std::try_to_lock);
    if (!run.owns_lock()) return;
    const int32_t workers = static_cast<int32_t>(threads_.size());
    if (workers == 0 || watchMicros <= 0) return;
    const int64_t until = NowTicks() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::microseconds(watchMicros)).count();
    if (until > watchUntil_.load(std::memory_order_relaxed)) watchUntil_.store(until, std::memory_order_relaxed);
    const int32_t parked = sleepers_.load(std::memory_order_acquire);
    if (parked <= 0) return;  // all awake: they now watch until then
    // One wake from here; each worker it wakes wakes up to two more.
    prewanted_.store(parked - 1, std::memory_order_relaxed);
    prewokenAt_.store(NowTicks(), std::memory_order_relaxed);
    parking_.Bump();
    parking_.Wake(1);
  }

 private:
  using Clock = std::chrono::steady_clock;
  static int64_t NowTicks() { return Clock::now().time_since_epoch().count(); }
  // How long a chain of wakes takes to reach every worker, about.
  static constexpr int64_t kChainTicks =
      std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(150)).count();
  // The longest gap between the shared runs of a stream (InStream).
  static constexpr int64_t kStreamTicks =
      std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(150)).count();
  // Draws bands of generation gen until none is left: those of range home
  // from the front (when the thread owns it: home < ranges), then the
  // others' from the back. Returns how many it drew.
  int32_t Claim(uint32_t gen, int32_t ranges, int32_t home, void (*fn)(void*, int32_t), void* ctx) {
    int32_t finished = 0;
    const uint64_t tag = gen & kTagMask;
    for (int32_t k = 0; k < ranges; ++k) {
      const bool own = k == 0 && home < ranges;
      std::atomic<uint64_t>& word = ranges_[(home + k) % ranges].word;
      uint64_t v = word.load(std::memory_order_acquire);
      for (;;) {
        if (v >> (2 * kBandBits) != tag) return finished;  // the run is over
        const auto front = static_cast<int32_t>((v >> kBandBits) & kMostBands);
        const auto end = static_cast<int32_t>(v & kMostBands);
        if (front >= end) break;
        if (!word.compare_exchange_weak(v, own ? v + kFront : v - 1, std::memory_order_acq_rel,
                                        std::memory_order_acquire))
          continue;
        fn(ctx, own ? front : end - 1);
        ++finished;
        v = word.load(std::memory_order_acquire);
      }
    }
    return finished;
  }

  void WaitForBands() {
    const auto from = std::chrono::steady_clock::now();
    const auto until = from + kCallerSpin, yieldUntil = from + kCallerYield;
    for (int i = 0; remaining_.load(std::memory_order_acquire) > 0; ++i) {
      CpuRelax();
      if ((i & 63) != 63) continue;
      if (const auto now = std::chrono::steady_clock::now(); now < until) {
        continue;
      } else if (now < yieldUntil) {
        std::this_thread::yield();
        continue;
      }
      // Whoever takes remaining_ to zero after callerWaits_ is set sees it
      // (both sides sequentially consistent), and bumps finished_ first.
      for (;;) {
        const uint32_t word = finished_.Load();
        callerWaits_.store(true, std::memory_order_seq_cst);
        if (remaining_.load(std::memory_order_seq_cst) <= 0) break;
        finished_.Wait(word);
      }
      callerWaits_.store(false, std::memory_order_relaxed);
      return;
    }
  }

  // Takes a seat in the run of generation gen; false when it is full, done or gone.
  bool Join(uint32_t gen, int32_t helpers, bool wakeMore) {
    uint64_t s = state_.load(std::memory_order_acquire);
    for (;;) {
      if (GenOf(s) != gen || SeatsOf(s) >= helpers || remaining_.load(std::memory_order_relaxed) <= 0) return false;
      if (state_.compare_exchange_weak(s, s + kSeat, std::memory_order_acq_rel, std::memory_order_acquire)) {
        // Wake the next parked workers while seats and work remain.
        const int32_t open = std::min(helpers - SeatsOf(s) - 1, 2);
        if (open > 0 && remaining_.load(std::memory_order_relaxed) > 2 && wakeMore &&
            sleepers_.load(std::memory_order_acquire) > 0)
          parking_.Wake(open);
        return true;
      }
    }
  }

  // Worker `index` (1 on) owns range index of a run with more ranges.
  void Work(int32_t index) {
    uint32_t seen = GenOf(state_.load(std::memory_order_acquire));
    for (;;) {
      // Watch for the next run for a while, then park.
      uint64_t s = state_.load(std::memory_order_acquire);
      auto until = std::chrono::steady_clock::now() + kSpinTime;
      const auto limit = std::chrono::steady_clock::now() + kWatchLimit;
      for (int i = 0; GenOf(s) == seen; ++i) {
        if (quit_.load(std::memory_order_relaxed)) return;
        CpuRelax();
        if ((i & 63) != 63) {
        } else if (remaining_.load(std::memory_order_relaxed) > 0 && std::chrono::steady_clock::now() < limit) {
          // The run this worker helped is still being finished: the next one
          // is likely to follow at once.
          until = std::chrono::steady_clock::now() + kSpinTime;
        } else if (const auto now = std::chrono::steady_clock::now();
                   now >= until && now.time_since_epoch().count() >= watchUntil_.load(std::memory_order_relaxed)) {
          const uint32_t word = parking_.Load();
          sleepers_.fetch_add(1, std::memory_order_acq_rel);
          if (GenOf(state_.load(std::memory_order_acquire)) == seen && !quit_.load(std::memory_order_acquire))
            parking_.Wait(word);
          sleepers_.fetch_sub(1, std::memory_order_acq_rel);
          WakeAhead();
          until = std::chrono::steady_clock::now() + kSpinTime;
        }
        s = state_.load(std::memory_order_acquire);
      }
      seen = GenOf(s);
      // The slot is rewritten only for generation seen + 2, which is
      // published after seen + 1 is; a value of that job read here means the
      // run word already names a later generation, so the claims below fail.
      const Job& job = jobs_[seen & 1];
      auto* fn = job.fn.load(std::memory_order_acquire);
      void* ctx = job.ctx.load(std::memory_order_acquire);
      const int32_t ranges = std::clamp(job.ranges.load(std::memory_order_acquire), 1, kMostRanges);
      const int32_t helpers = job.helpers.load(std::memory_order_acquire);
      const bool wakeMore = job.wakeMore.load(std::memory_order_acquire);
      if (!Join(seen, helpers, wakeMore)) continue;
      const int32_t done = Claim(seen, ranges, index, fn, ctx);
      if (done && remaining_.fetch_sub(done, std::memory_order_seq_cst) == done &&
          callerWaits_.load(std::memory_order_seq_cst)) {
        finished_.Bump();
        finished_.Wake(1);
      }
    }
  }

  // After a run shared over the pool that began at `start`: in a stream of
  // them, the workers watch for the next one for as long as the gap a stream
  // allows, rather than park a spin time after this one and be woken again.
  // A stream is told by the gap the workers waited through, from the last
  // shared run's end to this one's start: a run as long as the gap itself
  // (a page's outline pass, 0.1 ms of one thread) must not hide it.
  void SharedRunDone(int64_t start) {
    const int64_t now = NowTicks();
    if (start - lastShared_.load(std::memory_order_relaxed) < kStreamTicks &&
        now + kStreamTicks > watchUntil_.load(std::memory_order_relaxed))
      watchUntil_.store(now + kStreamTicks, std::memory_order_relaxed);
    lastShared_.store(now, std::memory_order_relaxed);
  }

  // Woken ahead of a run (Prewake): passes the wake on to up to two more.
  void WakeAhead() {
    int32_t wanted = prewanted_.load(std::memory_order_relaxed);
    while (wanted > 0) {
      const int32_t n = std::min(wanted, 2);
      if (!prewanted_.compare_exchange_weak(wanted, wanted - n, std::memory_order_relaxed)) continue;
      if (sleepers_.load(std::memory_order_acquire) > 0) parking_.Wake(n);
      return;
    }
  }

  void Stop() {
    quit_.store(true);
    parking_.Bump();
    parking_.Wake(INT32_MAX);
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

  std::mutex runLock_;  // one run at a time
  std::vector<std::thread> threads_;
  std::atomic<uint64_t> state_{0};
  uint32_t generation_ = 0;  // the caller's copy of the run word's generation
  struct Job {
    std::atomic<void (*)(void*, int32_t)> fn{nullptr};
    std::atomic<void*> ctx{nullptr};
    std::atomic<int32_t> ranges{1};
    std::atomic<int32_t> helpers{0};
    std::atomic<bool> wakeMore{false};
  };
  Job jobs_[2];
  struct alignas(64) Range {
    std::atomic<uint64_t> word{0};
  };
  Range ranges_[kMostRanges];
  std::atomic<int32_t> remaining_{0};  // bands not yet drawn
  std::atomic<int32_t> sleepers_{0};   // workers parked or about to park
  std::atomic<int32_t> prewanted_{0};  // workers still to be woken ahead of a run
  std::atomic<int64_t> watchUntil_{0};  // steady_clock ticks: workers do not park before
  std::atomic<int64_t> prewokenAt_{INT64_MIN / 2};  // steady_clock ticks of the last wake ahead
  std::atomic<int64_t> lastShared_{INT64_MIN / 2};  // steady_clock ticks: the last shared run's end
  std::atomic<int64_t> lastHeavy_{INT64_MIN / 2};   // steady_clock ticks: the last heavy run's end (AfterHeavy)
  std::atomic<bool> quit_{false};
  std::atomic<int32_t> count_{1};
  CParkingWord parking_;
  CParkingWord finished_;                // moved on when a waiting caller's last band is done
  std::atomic<bool> callerWaits_{false};  // the caller sleeps on finished_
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

void GpuPool_Run(int32_t bands, int32_t shares, void (*fn)(void* ctx, int32_t band), void* ctx) {
  CWorkerPool& pool = Pool();
  // In a stream, a run worth a wake takes every thread's help (the workers
  // are mostly still watching from the last run). A stream begins with two
  // heavy runs close together, though drawn alone: the workers parked
  // before the first.
  const bool heavy = shares >= kStreamWakeShares && pool.CountNow() > 1;
  const bool stream = heavy && pool.Streaming();
  if (stream) pool.KeepWatching();
  pool.Run(bands, stream ? kMostRanges : shares - 1, stream || shares >= kWakeShares, fn, ctx);
  if (heavy) pool.HeavyRunDone();
}
void GpuPool_RunPixels(int32_t bands, int64_t pixels, int32_t pixelsPerShare, void (*fn)(void* ctx, int32_t band),
                       void* ctx) {
  const int32_t shares = GpuPool_SharesFor(pixels, pixelsPerShare);
  CWorkerPool& pool = Pool();
  // Under two shares: no wake (the workers are awake in a stream, or the run
  // is the caller's), but in a stream the same split as the larger runs, so
  // that each thread's rows stay in its cache from pass to pass: the outline
  // pass and the face pass of a page reach the same rows, and a face pass
  // drawn on the caller alone left every row of the next outline pass to be
  // fetched from the caller's cache (a band of it 1.5 x as long, shared).
  if (shares < kStreamWakeShares && pixelsPerShare > 0 && pixels >= pixelsPerShare / 4 && pool.Streaming()) {
    pool.KeepWatching();
    pool.Run(bands, kMostRanges, false, fn, ctx);
    return;
  }
  GpuPool_Run(bands, shares, fn, ctx);
}
bool GpuPool_Streaming() { return Pool().Streaming(); }
void GpuPool_RunTasks(int32_t tasks, int32_t helpers, bool wake, void (*fn)(void* ctx, int32_t task), void* ctx) {
  Pool().Run(tasks, helpers, wake, fn, ctx);
}
void GpuPool_Prewake(int32_t watchMicros) { Pool().Prewake(watchMicros); }
int32_t GpuPool_SharesFor(int64_t pixels, int32_t pixelsPerShare) {
  if (pixelsPerShare <= 0) return 1;
  return static_cast<int32_t>(std::clamp<int64_t>(pixels / pixelsPerShare, 1, 1 << 20));
}
void Gpu_SetWorkerThreads(int32_t count) { Pool().SetCount(count); }
void Gpu_RunOnWorkers(int32_t parts, int32_t shares, void (*fn)(void* ctx, int32_t part), void* ctx) {
  if (parts <= 0 || !fn) return;
  GpuPool_Run(parts, std::max(shares, 1), fn, ctx);
}
int32_t Gpu_GetWorkerThreads() { return Pool().Count(); }
int32_t GpuPool_Threads() { return Pool().CountNow(); }
bool GpuPool_Wakes(int32_t shares) { return shares >= kWakeShares; }
