#pragma once
// Program entry of the game: single instance, folders, configuration, script
// data, main window and main loop. Returns the process exit code.
#include <functional>
#include <string>

int App_Main(int argc, char** argv);

// The same with the places a test needs to move; empty strings keep the
// defaults (the executable's folder; the shared lock folder).
struct AppOptions {
  std::string program_folder;
  std::string lock_folder;
  // Joins every component to the engine's hook tables before the window is
  // made (Sys_InstallComponents), as the game program does. Off, the hooks
  // stay as the caller set them (tests that watch the start and stop order).
  bool install_components = false;
  // Runs after the components joined and before the window is made: a test
  // wraps a hook here to watch the running game.
  std::function<void()> after_install;
};
int App_Run(const AppOptions& options);

inline constexpr const char* kAppInstanceLockName = "Global\\QXTALSYS";
inline constexpr const char* kAppWindowClass = "QXTAL";
