#pragma once
// Threads, thread message queues, auto-reset events and re-entrant locks.
//
// The worker threads of the game (sound, image worker, battle loader) are
// driven by posted messages: a sender posts (message, wParam, lParam) to the
// worker's queue and, when it needs an answer, waits on an auto-reset event
// that the worker sets. These classes are that model, built on the standard
// library so that every thread sees the same semantics.
//
// Timeouts are milliseconds of real time; kPlatWaitForever waits without end.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

inline constexpr uint32_t kPlatWaitForever = 0xFFFFFFFFu;

struct ThreadMessage {
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

// A bounded FIFO of thread messages, safe between any threads. Posting fails
// (returns false) when the queue is closed or holds kMaxMessages already, so a
// stuck receiver makes senders fail instead of growing memory without end.
class CMessageQueue {
 public:
  static constexpr size_t kMaxMessages = 10000;

  bool Post(uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0);
  // Takes the oldest message, waiting up to timeout_ms; false on time-out or
  // when the queue is closed and empty.
  bool Get(ThreadMessage* out, uint32_t timeout_ms = kPlatWaitForever);
  // Takes the oldest message without waiting; false when empty.
  bool Peek(ThreadMessage* out);
  size_t Size() const;
  // Refuses further posts and wakes every waiter. Queued messages stay readable.
  void Close();
  bool Closed() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ThreadMessage> messages_;
  bool closed_ = false;
};

// An event that releases exactly one waiter per Set and then resets itself.
// A Set with nobody waiting is kept until the next Wait.
class CAutoResetEvent {
 public:
  void Set();
  void Reset();
  // True when the event was set within the time (it is then reset again).
  bool Wait(uint32_t timeout_ms = kPlatWaitForever);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

// A lock that its owning thread may take again; every Lock needs its Unlock.
class CRecursiveLock {
 public:
  void Lock() { mutex_.lock(); }
  bool TryLock() { return mutex_.try_lock(); }
  void Unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

class CLockGuard {
 public:
  explicit CLockGuard(CRecursiveLock& lock) : lock_(lock) { lock_.Lock(); }
  ~CLockGuard() { lock_.Unlock(); }
  CLockGuard(const CLockGuard&) = delete;
  CLockGuard& operator=(const CLockGuard&) = delete;

 private:
  CRecursiveLock& lock_;
};

// A thread with its own message queue. The body receives the thread's queue
// and returns an exit code.
//
// Join with a time-out reports whether the thread ended. A thread that has not
// ended cannot be killed safely, so ~CThread then detaches it (the process exit
// ends it) instead of blocking for ever; the queue and the state the thread
// touches are shared with it, so they outlive the CThread object.
class CThread {
 public:
  using Body = std::function<int(CMessageQueue& queue)>;

  CThread();
  ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Starts the thread; false when it already runs or cannot be created.
  bool Start(Body body);
  // Waits for the end; true when the thread has ended (or never started).
  bool Join(uint32_t timeout_ms = kPlatWaitForever);
  // True from Start until the body has returned.
  bool Running() const;
  int ExitCode() const;

  bool Post(uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return shared_->queue.Post(message, wparam, lparam);
  }
  CMessageQueue& Queue() { return shared_->queue; }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool running = false;
    int exit_code = 0;
    CMessageQueue queue;
  };
  std::thread thread_;
  std::shared_ptr<Shared> shared_;
};
