/*
 * Keeps one instance per name by holding a file lock, and runs a listener thread through which a
 * second start can reach the first. The process that gets the lock binds a local socket and waits
 * on it; another process connects, sends one byte and reads a one-byte answer. The window pointer
 * is shared between the caller and the listener thread. Release wakes that thread through a pipe
 * and joins it before the descriptors are closed, and gives up the lock last.
 */
#include "platform/plat_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <filesystem>

#include "platform/plat_thread.h"
#include "platform/plat_window.h"

// Owned by the holder from PlatInst_Acquire to PlatInst_Release. A descriptor of -1 is not open,
// and listen_fd >= 0 also means that the listener thread was started. window is atomic because the
// listener reads it while another thread may set it.
struct PlatInstanceLock {
  int lock_fd = -1;
  int listen_fd = -1;
  int wake_pipe[2] = {-1, -1};
  std::atomic<PlatWindow*> window{nullptr};
  CThread listener;
};

namespace {

constexpr char kAskRaise = 'R';
constexpr int kAnswerTimeoutMs = 1000;

// Makes a name fit for a file name: "Global\QXTALSYS" becomes "Global_QXTALSYS". Separators are
// replaced too, so the result stays a single path component.
std::string Sanitize(std::string_view name) {
  std::string out;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out.push_back(ok ? c : '_');
  }
  return out;
}

// A socket address in the abstract namespace: nothing on disk to clean up,
// and gone with the process. Per user, so users never reach each other.
socklen_t SocketAddress(std::string_view name, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  std::string id = "velstrom-" + std::to_string(getuid()) + "-" + Sanitize(name);
  // Leaves room for the leading zero byte, and cuts a long name the same way for the listener and
  // for those who connect.
  if (id.size() > sizeof(addr->sun_path) - 2) id.resize(sizeof(addr->sun_path) - 2);
  // sun_path[0] stays zero from the memset, which is what marks an abstract address.
  std::memcpy(addr->sun_path + 1, id.data(), id.size());
  // The length must be exact, because in the abstract namespace trailing zero bytes would count as
  // part of the name.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + id.size());
}

bool WaitReadable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  // A hang-up or an error also ends the wait with true, so the callers still check what read
  // returns.
  return r > 0;
}

void Answer(PlatInstanceLock* lock, int client) {
  char ask = 0;
  // The time limit keeps a client that connects and sends nothing from holding up the listener
  // thread for good.
  if (!WaitReadable(client, kAnswerTimeoutMs) || read(client, &ask, 1) != 1 || ask != kAskRaise) return;
  PlatWindow* w = lock->window.load();
  // Without a window yet the answer is '0', which PlatInst_ActivateRunning reports as false.
  const char reply = (w && PlatWin_RequestRaise(w)) ? '1' : '0';
  ssize_t ignored = write(client, &reply, 1);
  (void)ignored;
}

int ListenLoop(PlatInstanceLock* lock) {
  for (;;) {
    pollfd p[2] = {{lock->listen_fd, POLLIN, 0}, {lock->wake_pipe[0], POLLIN, 0}};
    int r = poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    // Looked at before the socket, so a stop request wins over a client that is waiting.
    if (p[1].revents) return 0;
    if (p[0].revents & POLLIN) {
      int client = accept4(lock->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        Answer(lock, client);
        close(client);
      }
    }
  }
}

// Failure here is not reported: the lock still holds, but a second start cannot raise the window.
void StartListening(PlatInstanceLock* lock, std::string_view name) {
  sockaddr_un addr;
  socklen_t len = SocketAddress(name, &addr);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0 ||
      pipe2(lock->wake_pipe, O_CLOEXEC) != 0) {
    close(fd);
    return;
  }
  lock->listen_fd = fd;
  // If the thread does not start, listen_fd goes back to -1 so that PlatInst_Release does not join
  // it. The pipe ends are closed there in any case.
  if (!lock->listener.Start([lock](CMessageQueue&) { return ListenLoop(lock); })) {
    close(fd);
    lock->listen_fd = -1;
  }
}

}  // namespace

std::string PlatInst_LockPath(std::string_view name, const std::string& folder) {
  std::string dir = folder;
  if (dir.empty()) {
    std::error_code ec;
    dir = std::filesystem::temp_directory_path(ec).string();
    if (ec || dir.empty()) dir = "/tmp";
  }
  if (dir.back() != '/') dir.push_back('/');
  return dir + "velstrom-" + Sanitize(name) + ".lock";
}

InstanceLockResult PlatInst_Acquire(std::string_view name, const std::string& folder, PlatInstanceLock** out) {
  *out = nullptr;
  const std::string path = PlatInst_LockPath(name, folder);
  // No links: in a shared folder a planted link must not make us open (or
  // create) some other file.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  // A lock file created by another user may refuse writing. flock needs no write access, so a
  // read-only descriptor will do.
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return InstanceLockResult::kFailed;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return InstanceLockResult::kFailed;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close, which may change errno.
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    if (!busy) return InstanceLockResult::kFailed;
    // Held. By one of our own processes when its socket answers, or (while
    // it is still starting) when we own the lock file; otherwise by another
    // user, whose window we cannot reach.
    sockaddr_un addr;
    socklen_t len = SocketAddress(name, &addr);
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ours = st.st_uid == getuid();
    if (probe >= 0) {
      // The address contains the user id, so an accepted connection points to a process of this
      // user, even if another user created the lock file.
      if (connect(probe, reinterpret_cast<sockaddr*>(&addr), len) == 0) ours = true;
      close(probe);
    }
    return ours ? InstanceLockResult::kAlreadyRunning : InstanceLockResult::kFailed;
  }
  auto* lock = new PlatInstanceLock;
  lock->lock_fd = fd;
  StartListening(lock, name);
  *out = lock;
  return InstanceLockResult::kAcquired;
}

void PlatInst_Release(PlatInstanceLock* lock) {
  if (!lock) return;
  if (lock->listen_fd >= 0) {
    char stop = 1;
    // One byte makes the pipe readable and ends the endless poll in ListenLoop. The socket is
    // closed after the join, as the thread uses it until then.
    ssize_t ignored = write(lock->wake_pipe[1], &stop, 1);
    (void)ignored;
    lock->listener.Join();
    close(lock->listen_fd);
  }
  for (int fd : lock->wake_pipe)
    if (fd >= 0) close(fd);
  // The file itself stays on disk. Deleting it could let two processes lock different files under
  // the same path.
  if (lock->lock_fd >= 0) close(lock->lock_fd);  // drops the flock
  delete lock;
}

void PlatInst_SetWindow(PlatInstanceLock* lock, PlatWindow* window) {
  if (lock) lock->window.store(window);
}

bool PlatInst_ActivateRunning(std::string_view name) {
  sockaddr_un addr;
  socklen_t len = SocketAddress(name, &addr);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
    const char ask = kAskRaise;
    char reply = 0;
    // The steps run in this order and the first failure ends them, so true needs a '1' from the
    // holder.
    ok = write(fd, &ask, 1) == 1 && WaitReadable(fd, kAnswerTimeoutMs) && read(fd, &reply, 1) == 1 && reply == '1';
  }
  close(fd);
  return ok;
}
