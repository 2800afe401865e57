#pragma once
// Program entry of the game: single instance, folders, configuration, script
// data, main window and main loop. Returns the process exit code.
#include <string>

int App_Main(int argc, char** argv);

// The same with the places a test needs to move; empty strings keep the
// defaults (the executable's folder; the shared lock folder).
struct AppOptions {
  std::string program_folder;
  std::string lock_folder;
};
int App_Run(const AppOptions& options);

inline constexpr const char* kAppInstanceLockName = "Global\\QXTALSYS";
inline constexpr const char* kAppWindowClass = "QXTAL";
