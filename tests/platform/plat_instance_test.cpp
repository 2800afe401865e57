/*
 * Checks the lock that lets one copy of the program run at a time, and the request that asks the
 * running copy to show its window. A test acquires the lock for a name and a folder, then tries
 * again from the same process or against a forked child. The holder agrees to come forward only
 * after PlatInst_SetWindow has given it a window. Each test makes its own folder and name, so the
 * tests do not meet each other's locks.
 */
#include "platform/plat_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/plat_window.h"
#include "tests/support/test_support.h"

namespace {

// A fresh folder is not enough, because PlatInst_ActivateRunning looks for the holder by name
// alone. The process id is needed too: rand is not seeded here and would give the same numbers in
// every run.
std::string UniqueName() { return "test-QXTALSYS-" + std::to_string(getpid()) + "-" + std::to_string(rand()); }

TEST(PlatInstance, SecondAcquireSeesTheFirstUntilReleased) {
  vstest::TempDir dir;
  const std::string name = UniqueName();
  PlatInstanceLock* first = nullptr;
  PlatInstanceLock* second = nullptr;
  ASSERT_EQ(PlatInst_Acquire(name, dir.path().string(), &first), InstanceLockResult::kAcquired);
  EXPECT_EQ(PlatInst_Acquire(name, dir.path().string(), &second), InstanceLockResult::kAlreadyRunning);
  EXPECT_EQ(second, nullptr);
  // The holder has no window yet: it cannot agree to come forward.
  EXPECT_FALSE(PlatInst_ActivateRunning(name));
  PlatInst_Release(first);
  ASSERT_EQ(PlatInst_Acquire(name, dir.path().string(), &second), InstanceLockResult::kAcquired);
  PlatInst_Release(second);
  EXPECT_FALSE(PlatInst_ActivateRunning(name));  // nobody listens any more
}

TEST(PlatInstance, HolderWithAWindowIsAskedToComeForward) {
  ASSERT_TRUE(Plat_InitVideo());
  vstest::TempDir dir;
  const std::string name = UniqueName();
  PlatInstanceLock* lock = nullptr;
  ASSERT_EQ(PlatInst_Acquire(name, dir.path().string(), &lock), InstanceLockResult::kAcquired);
  PlatWindowDesc d;
  d.caption_sjis = "QXTAL";
  d.outer = PlatRect{0, 0, 1024, 641};
  d.proc = [](PlatWindow* w, uint32_t m, uintptr_t wp, intptr_t lp) { return PlatWin_DefWindowProc(w, m, wp, lp); };
  PlatWindow* w = PlatWin_Create(d);
  ASSERT_NE(w, nullptr);
  PlatInst_SetWindow(lock, w);
  // The answer comes back while this thread is inside the call and not handling messages. The
  // raise request itself waits in the queue for the loop below.
  EXPECT_TRUE(PlatInst_ActivateRunning(name));
  PlatMsg m;
  int count = 0;
  while (PlatWin_PeekMessage(&m)) {
    PlatWin_DispatchMessage(m);
    ++count;
  }
  EXPECT_GE(count, 1);  // the raise request reached the main thread's queue
  // The window is detached before it is destroyed, so the lock never refers to a dead window.
  PlatInst_SetWindow(lock, nullptr);
  PlatWin_Destroy(w);
  PlatWin_Release(w);
  PlatInst_Release(lock);
}

TEST(PlatInstance, AKilledHolderDoesNotBlockTheNextStart) {
  vstest::TempDir dir;
  const std::string name = UniqueName();
  const std::string path = PlatInst_LockPath(name, dir.path().string());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A holder that takes the lock the same way and then hangs.
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    char ok = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 1 : 0;
    // The byte tells the parent that the lock attempt is over, so the parent does not race the
    // child for the lock. _exit leaves without running the exit handlers inherited from the test
    // process.
    if (write(ready[1], &ok, 1) != 1) _exit(2);
    for (;;) pause();
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  PlatInstanceLock* lock = nullptr;
  EXPECT_EQ(PlatInst_Acquire(name, dir.path().string(), &lock), InstanceLockResult::kAlreadyRunning);
  kill(child, SIGKILL);
  // SIGKILL gives the child no chance to clean up, but the kernel drops a flock once its last
  // descriptor closes. Waiting for the child makes sure that has happened before the next attempt.
  waitpid(child, nullptr, 0);
  ASSERT_EQ(PlatInst_Acquire(name, dir.path().string(), &lock), InstanceLockResult::kAcquired);
  PlatInst_Release(lock);
  close(ready[0]);
  close(ready[1]);
}

TEST(PlatInstance, APlantedLinkIsRefused) {
  vstest::TempDir dir;
  const std::string name = UniqueName();
  auto target = dir.Write("victim", "keep");
  // The lock path is now a link to an existing file. The expected result is kFailed, which differs
  // from the answer for a copy that is already running.
  ASSERT_EQ(symlink(target.c_str(), PlatInst_LockPath(name, dir.path().string()).c_str()), 0);
  PlatInstanceLock* lock = nullptr;
  EXPECT_EQ(PlatInst_Acquire(name, dir.path().string(), &lock), InstanceLockResult::kFailed);
}

}  // namespace
