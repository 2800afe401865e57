// The drawing device's worker pool: every band of every run drawn exactly
// once, whatever the pool size, the run's size and share count, and whether
// the workers are awake, parked or arriving late for runs long gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "platform/gpu_device.h"
#include "platform/gpu_internal.h"

namespace gpu_pool_test {

struct RunCounts {
  std::vector<std::atomic<int32_t>> hits;
  std::atomic<int32_t> outOfRange{0};
  int32_t spin = 0;  // busy work per band, so that workers overlap
  int32_t sleepEvery = 0;  // every n-th band sleeps (a drawing thread losing its processor)
  explicit RunCounts(size_t n) : hits(n) {}
};

void CountBand(void* ctx, int32_t band) {
  auto* c = static_cast<RunCounts*>(ctx);
  if (band < 0 || band >= static_cast<int32_t>(c->hits.size())) {
    c->outOfRange.fetch_add(1);
    return;
  }
  volatile int32_t x = 0;
  for (int32_t i = 0; i < c->spin; ++i) x = x + i;
  if (c->sleepEvery > 0 && band % c->sleepEvery == 0) std::this_thread::sleep_for(std::chrono::microseconds(300 + 97 * band % 700));
  c->hits[static_cast<size_t>(band)].fetch_add(1);
}

class GpuPoolTest : public ::testing::Test {
 protected:
  void TearDown() override { Gpu_SetWorkerThreads(4); }
};

TEST_F(GpuPoolTest, EveryBandOfEveryRunIsDrawnOnce) {
  std::mt19937 rng(17);
  for (int32_t threads : {1, 2, 3, 8}) {
    Gpu_SetWorkerThreads(threads);
    ASSERT_EQ(Gpu_GetWorkerThreads(), threads);
    for (int run = 0; run < 1500; ++run) {
      const int32_t bands = 1 + static_cast<int32_t>(rng() % 200);
      const int32_t shares = 1 + static_cast<int32_t>(rng() % 40);  // both sides of the wake threshold
      RunCounts c(static_cast<size_t>(bands));
      c.spin = static_cast<int32_t>(rng() % 2000);
      GpuPool_Run(bands, shares, CountBand, &c);
      ASSERT_EQ(c.outOfRange.load(), 0) << "threads " << threads << " run " << run;
      for (int32_t b = 0; b < bands; ++b)
        ASSERT_EQ(c.hits[static_cast<size_t>(b)].load(), 1) << "threads " << threads << " run " << run << " band " << b;
      // Now and then a pause long enough for the workers to park, so the
      // next runs find them asleep.
      if (run % 97 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

// Bands that outlast the caller's short watch: it sleeps until the last one
// is done, and returns neither before nor without it.
TEST_F(GpuPoolTest, BandsHeldLongAreWaitedForAsleep) {
  for (int32_t threads : {2, 8}) {
    Gpu_SetWorkerThreads(threads);
    for (int run = 0; run < 60; ++run) {
      const int32_t bands = 3 + run % 29;
      RunCounts c(static_cast<size_t>(bands));
      c.sleepEvery = 1 + run % 5;
      GpuPool_Run(bands, 64, CountBand, &c);
      for (int32_t b = 0; b < bands; ++b)
        ASSERT_EQ(c.hits[static_cast<size_t>(b)].load(), 1) << "threads " << threads << " run " << run << " band " << b;
    }
  }
}

TEST_F(GpuPoolTest, RunsFromSeveralCallersTakeTurns) {
  Gpu_SetWorkerThreads(6);
  std::atomic<int32_t> bad{0};
  std::vector<std::thread> callers;
  for (int k = 0; k < 3; ++k) {
    callers.emplace_back([k, &bad] {
      std::mt19937 rng(100 + k);
      for (int run = 0; run < 400; ++run) {
        const int32_t bands = 1 + static_cast<int32_t>(rng() % 64);
        RunCounts c(static_cast<size_t>(bands));
        c.spin = 500;
        GpuPool_Run(bands, 1 + static_cast<int32_t>(rng() % 16), CountBand, &c);
        for (int32_t b = 0; b < bands; ++b)
          if (c.hits[static_cast<size_t>(b)].load() != 1) bad.fetch_add(1);
        if (c.outOfRange.load() != 0) bad.fetch_add(1);
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

// Runs the caller has weighed itself (helpers and wake chosen), with workers
// woken ahead of some, kept watching after others, or left to park: every
// band drawn once, whichever thread's range it lies in, and whether that
// thread came, came late or never.
TEST_F(GpuPoolTest, WeighedRunsAndWakesAheadDrawEveryBandOnce) {
  std::mt19937 rng(29);
  for (int32_t threads : {2, 3, 8}) {
    Gpu_SetWorkerThreads(threads);
    for (int run = 0; run < 800; ++run) {
      const int32_t bands = 1 + static_cast<int32_t>(rng() % 90);
      const int32_t helpers = static_cast<int32_t>(rng() % (threads + 2));  // beyond the pool too
      RunCounts c(static_cast<size_t>(bands));
      c.spin = static_cast<int32_t>(rng() % 3000);
      if (run % 5 == 0) c.sleepEvery = 7;
      const uint32_t ahead = rng() % 4;
      if (ahead == 0) GpuPool_Prewake(static_cast<int32_t>(rng() % 300));
      GpuPool_RunTasks(bands, helpers, rng() % 2 == 0, CountBand, &c);
      if (ahead == 1) GpuPool_Prewake(50);
      ASSERT_EQ(c.outOfRange.load(), 0) << "threads " << threads << " run " << run;
      for (int32_t b = 0; b < bands; ++b)
        ASSERT_EQ(c.hits[static_cast<size_t>(b)].load(), 1) << "threads " << threads << " run " << run << " band " << b;
      if (run % 53 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

// Runs weighed in pixels back to back, as a page's passes come: heavy runs
// that start a stream and keep it, lighter ones shared in it with the
// workers already awake, runs too light to share, a band now and then held
// up past the caller's yields, and pauses that end the stream: every band
// drawn once.
TEST_F(GpuPoolTest, RunsOfAStreamDrawEveryBandOnce) {
  constexpr int32_t kPerShare = 1000;
  std::mt19937 rng(43);
  for (int32_t threads : {1, 2, 3, 8}) {
    Gpu_SetWorkerThreads(threads);
    for (int run = 0; run < 900; ++run) {
      const int32_t bands = 1 + static_cast<int32_t>(rng() % 60);
      // Under a quarter share, a quarter to two shares, two to four, more.
      const int64_t pixels[] = {kPerShare / 8, kPerShare, 3 * kPerShare, 9 * kPerShare};
      RunCounts c(static_cast<size_t>(bands));
      c.spin = static_cast<int32_t>(rng() % 1500);
      if (run % 41 == 0) c.sleepEvery = 5;
      GpuPool_RunPixels(bands, pixels[run % 4 == 3 ? rng() % 4 : run % 2 == 0 ? 2 : 1], kPerShare, CountBand, &c);
      ASSERT_EQ(c.outOfRange.load(), 0) << "threads " << threads << " run " << run;
      for (int32_t b = 0; b < bands; ++b)
        ASSERT_EQ(c.hits[static_cast<size_t>(b)].load(), 1) << "threads " << threads << " run " << run << " band " << b;
      if (run % 89 == 0) std::this_thread::sleep_for(std::chrono::microseconds(400));
    }
  }
}

TEST_F(GpuPoolTest, ResizingBetweenRunsKeepsEveryBand) {
  for (int32_t threads : {8, 1, 5, 2, 8}) {
    Gpu_SetWorkerThreads(threads);
    RunCounts c(333);
    c.spin = 3000;
    GpuPool_Run(333, 64, CountBand, &c);
    for (int32_t b = 0; b < 333; ++b) ASSERT_EQ(c.hits[static_cast<size_t>(b)].load(), 1) << threads;
  }
  // Zero or negative bands draw nothing; a single band stays on the caller.
  RunCounts none(1);
  GpuPool_Run(0, 10, CountBand, &none);
  GpuPool_Run(-3, 10, CountBand, &none);
  EXPECT_EQ(none.hits[0].load(), 0);
  GpuPool_Run(1, 10, CountBand, &none);
  EXPECT_EQ(none.hits[0].load(), 1);
}

}  // namespace gpu_pool_test
