/*
 * Exercises the thread layer with real threads: a worker with its message queue, an auto-reset
 * event, the bounded queue alone and a recursive lock. Threads are kept in step by events rather
 * than by sleeping, so a post or release in the test is answered by a Set in the worker. Waits on
 * a worker that should answer carry a limit of 5000, so a lost signal fails the test instead of
 * hanging it.
 */
#include "platform/plat_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(PlatThread, WorkerAnswersPostedMessagesThroughAnEvent) {
  CAutoResetEvent answered;
  std::vector<uint32_t> seen;
  CThread worker;
  ASSERT_TRUE(worker.Start([&](CMessageQueue& queue) {
    ThreadMessage m;
    while (queue.Get(&m)) {
      // Only this branch yields 7; leaving the loop because Get fails yields -1, so the exit code
      // tells which way the worker ended.
      if (m.message == 0x500) return 7;  // quit
      seen.push_back(m.message + static_cast<uint32_t>(m.wparam));
      answered.Set();
    }
    return -1;
  }));
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(worker.Post(0x501, i));
    // Waiting for each answer keeps the posts in lockstep with the worker.
    ASSERT_TRUE(answered.Wait(5000));
  }
  ASSERT_TRUE(worker.Post(0x500));
  ASSERT_TRUE(worker.Join(5000));
  EXPECT_FALSE(worker.Running());
  EXPECT_EQ(worker.ExitCode(), 7);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0x501, 0x502, 0x503}));
}

TEST(PlatThread, JoinTimesOutOnAStuckThreadAndDestructorDoesNotBlock) {
  // The detached thread outlives this test, so everything it touches is owned
  // by the thread itself rather than by the test's stack.
  auto release = std::make_shared<CAutoResetEvent>();
  auto finished = std::make_shared<CAutoResetEvent>();
  auto* worker = new CThread;
  ASSERT_TRUE(worker->Start([release, finished](CMessageQueue&) {
    release->Wait();
    finished->Set();
    return 0;
  }));
  // The worker is still blocked, since release is set only after the delete.
  EXPECT_FALSE(worker->Join(10));
  EXPECT_TRUE(worker->Running());
  delete worker;  // detaches; must return at once
  release->Set();
  EXPECT_TRUE(finished->Wait(5000));
}

TEST(PlatThread, AutoResetEventReleasesOneWaitPerSet) {
  CAutoResetEvent ev;
  EXPECT_FALSE(ev.Wait(0));
  ev.Set();
  ev.Set();  // a second Set before a Wait does not count twice
  EXPECT_TRUE(ev.Wait(0));
  EXPECT_FALSE(ev.Wait(0));
  ev.Set();
  ev.Reset();
  EXPECT_FALSE(ev.Wait(0));
}

TEST(PlatThread, QueueIsBoundedAndClosable) {
  CMessageQueue q;
  for (size_t i = 0; i < CMessageQueue::kMaxMessages; ++i) ASSERT_TRUE(q.Post(1));
  EXPECT_FALSE(q.Post(1));
  ThreadMessage m;
  EXPECT_TRUE(q.Peek(&m));
  // Succeeds only because Peek took a message out of the full queue.
  EXPECT_TRUE(q.Post(2));
  q.Close();
  EXPECT_FALSE(q.Post(3));
  EXPECT_TRUE(q.Get(&m, 0));  // queued messages stay readable
  CMessageQueue empty;
  EXPECT_FALSE(empty.Get(&m, 1));
}

TEST(PlatThread, RecursiveLockNestsOnOneThread) {
  CRecursiveLock lock;
  CLockGuard a(lock);
  CLockGuard b(lock);
  bool other_got_it = true;
  std::thread t([&] { other_got_it = lock.TryLock(); if (other_got_it) lock.Unlock(); });
  t.join();
  EXPECT_FALSE(other_got_it);
}

}  // namespace
