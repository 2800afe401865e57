/*
 * Implements the message queue, the auto-reset event and the thread that owns a queue. All three
 * guard their state with a mutex and wait through WaitFor, which rechecks a condition after every
 * wake-up. A CThread and its running body share one reference-counted block holding the queue, the
 * running flag and the exit code, so a detached body can still use them after the CThread is gone.
 */
#include "platform/plat_thread.h"

#include <SDL.h>

#include <chrono>
#include <system_error>

namespace {

// The caller must already hold lock. A timeout of 0 just tests the condition; on time-out the
// result is whatever pred says at that moment.
template <typename Lock, typename Pred>
bool WaitFor(std::condition_variable& cv, Lock& lock, uint32_t timeout_ms, Pred pred) {
  if (timeout_ms == kPlatWaitForever) {
    cv.wait(lock, pred);
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), pred);
}

}  // namespace

// ---------------------------------------------------------------------------
// CMessageQueue

bool CMessageQueue::Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || messages_.size() >= kMaxMessages) return false;
    messages_.push_back(ThreadMessage{message, wparam, lparam});
  }
  // Notifying after the lock is released lets the woken receiver take the mutex at once.
  ready_.notify_one();
  return true;
}

bool CMessageQueue::Get(ThreadMessage* out, uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!WaitFor(ready_, lock, timeout_ms, [this] { return !messages_.empty() || closed_; })) return false;
  // The wait also ends when the queue is closed, so empty here means closed and drained; messages
  // queued before Close are still delivered first.
  if (messages_.empty()) return false;
  *out = messages_.front();
  messages_.pop_front();
  return true;
}

bool CMessageQueue::Peek(ThreadMessage* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (messages_.empty()) return false;
  *out = messages_.front();
  messages_.pop_front();
  return true;
}

size_t CMessageQueue::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.size();
}

void CMessageQueue::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  // Every waiter must see the close, whereas a post brings one message for one receiver.
  ready_.notify_all();
}

bool CMessageQueue::Closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

// ---------------------------------------------------------------------------
// CAutoResetEvent

void CAutoResetEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // This is a flag, not a count: two Sets before a Wait release one waiter.
    signalled_ = true;
  }
  cv_.notify_one();
}

void CAutoResetEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = false;
}

bool CAutoResetEvent::Wait(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!WaitFor(cv_, lock, timeout_ms, [this] { return signalled_; })) return false;
  // Cleared under the same lock that saw it set, so no second waiter can take the same signal.
  signalled_ = false;
  return true;
}

// ---------------------------------------------------------------------------
// CThread

CThread::CThread() : shared_(std::make_shared<Shared>()) {}

// Join(0) only reaps a body that has already finished. Otherwise closing the queue makes a body
// blocked in Get return false once it is drained, and detaching is required because destroying a
// joinable std::thread terminates the process.
CThread::~CThread() {
  if (!thread_.joinable()) return;
  if (Join(0))
    return;
  // Still running: let it finish on its own; it holds its own reference to
  // the shared state.
  shared_->queue.Close();
  thread_.detach();
}

bool CThread::Start(Body body) {
  if (thread_.joinable()) {
    if (Running()) return false;
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // would terminate the process.
    thread_.join();
  }
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // Set before the thread exists; set afterwards, it could overwrite the false stored by a body
    // that ends quickly.
    shared_->running = true;
    shared_->exit_code = 0;
  }
  // The lambda captures this copy rather than the CThread, which may be destroyed first.
  std::shared_ptr<Shared> shared = shared_;
  try {
    thread_ = std::thread([shared, body = std::move(body)]() {
      int code = body(shared->queue);
      // SDL keeps per-thread storage (its error text) for any thread that
      // called it; only threads SDL started itself get it freed.
      SDL_TLSCleanup();
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->exit_code = code;
        shared->running = false;
      }
      shared->done_cv.notify_all();
    });
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->running = false;
    return false;
  }
  return true;
}

bool CThread::Join(uint32_t timeout_ms) {
  if (!thread_.joinable()) return true;
  {
    // std::thread::join has no time-out, so the timed part waits for the running flag; the join
    // below then covers only the thread's last steps.
    std::unique_lock<std::mutex> lock(shared_->mutex);
    if (!WaitFor(shared_->done_cv, lock, timeout_ms, [this] { return !shared_->running; })) return false;
  }
  thread_.join();
  return true;
}

bool CThread::Running() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->running;
}

int CThread::ExitCode() const {
  // Reads 0 until the body returns, since Start clears the previous code.
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->exit_code;
}
