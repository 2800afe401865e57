// Gpu_RunOnWorkers, the worker pool's door for CPU passes that feed a frame:
// every part run exactly once on any pool size and share count, and empty
// runs doing nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/gpu_device.h"

namespace {

struct Parts {
  std::vector<std::atomic<int32_t>> hits;
  std::atomic<int32_t> outside{0};
  explicit Parts(size_t n) : hits(n) {}
};

void Count(void* ctx, int32_t part) {
  auto* p = static_cast<Parts*>(ctx);
  if (part < 0 || part >= static_cast<int32_t>(p->hits.size())) {
    p->outside.fetch_add(1);
    return;
  }
  volatile int32_t x = 0;
  for (int32_t i = 0; i < 20000; ++i) x = x + i;  // long enough for workers to share the run
  p->hits[static_cast<size_t>(part)].fetch_add(1);
}

TEST(GpuRunOnWorkers, EveryPartRunsOnceOnAnyPool) {
  for (int32_t threads : {1, 3, 8}) {
    Gpu_SetWorkerThreads(threads);
    for (int32_t parts : {1, 2, 7, 32, 100})
      for (int32_t shares : {0, 1, 9, 64}) {
        Parts p(static_cast<size_t>(parts));
        Gpu_RunOnWorkers(parts, shares, Count, &p);
        EXPECT_EQ(p.outside.load(), 0);
        for (int32_t i = 0; i < parts; ++i)
          ASSERT_EQ(p.hits[static_cast<size_t>(i)].load(), 1)
              << "threads " << threads << " parts " << parts << " shares " << shares << " part " << i;
      }
  }
  Gpu_SetWorkerThreads(4);
}

TEST(GpuRunOnWorkers, NoPartsOrNoFunctionDoNothing) {
  Parts p(1);
  Gpu_RunOnWorkers(0, 10, Count, &p);
  Gpu_RunOnWorkers(-3, 10, Count, &p);
  Gpu_RunOnWorkers(4, 10, nullptr, &p);
  EXPECT_EQ(p.hits[0].load(), 0);
  EXPECT_EQ(p.outside.load(), 0);
}

}  // namespace
