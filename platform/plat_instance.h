#pragma once
// The single-instance lock and the hand-over to a running instance.
//
// A named lock ("Global\QXTALSYS" for the game) is a file lock (flock) on a
// lock file in a folder every user shares (the system temp folder unless the
// caller names one). The kernel drops the lock when the process ends in any
// way, killed included, so a crashed game never blocks the next start.
//
// The holder listens on a local socket named after the lock and the user;
// a second start connects and asks it to bring its window to the front.
//
//   kAcquired        this process holds the lock until PlatInst_Release.
//   kAlreadyRunning  another process of this user holds it.
//   kFailed          the lock cannot be taken at all: another user holds it,
//                    or the lock file cannot be opened.
#include <string>
#include <string_view>

struct PlatWindow;
struct PlatInstanceLock;

enum class InstanceLockResult { kAcquired, kAlreadyRunning, kFailed };

// folder: where the lock file lives; empty = the system temp folder.
InstanceLockResult PlatInst_Acquire(std::string_view name, const std::string& folder, PlatInstanceLock** out);
// Releases the lock and stops listening.
void PlatInst_Release(PlatInstanceLock* lock);
// The window that a second start brings to the front (null: none yet).
void PlatInst_SetWindow(PlatInstanceLock* lock, PlatWindow* window);
// Asks the process that holds the named lock to bring its window to the
// front; true when it has a window and agreed. Waits at most about a second.
bool PlatInst_ActivateRunning(std::string_view name);

// The lock file path for a name (tests).
std::string PlatInst_LockPath(std::string_view name, const std::string& folder);
