#pragma once
// Outside programs: the script can show the player one of the game's folders
// in the desktop's file viewer, open the desktop's volume control, and have a
// program started when the game ends (or at once).
//
// Every program starts from an argument vector, never through a shell, and
// only the programs named here run: "xdg-open" for a folder, the desktop's
// volume control ("pavucontrol", else "pavucontrol-qt"), and the starter
// program "starter.exe" in the program folder. Folders and the target handed
// to the starter are names of the game's data and stay below the program
// folder. A program that cannot be started is skipped (false, and a line on
// stderr naming it); nothing waits for a started program.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

// The starter program of the exit launch, in the program folder.
inline constexpr const char* kStarterProgram = "starter.exe";
// The desktop's volume controls, tried in this order.
inline constexpr const char* kVolumeControls[] = {"pavucontrol", "pavucontrol-qt"};
// Longest path or folder text that is handed on (259 characters).
inline constexpr size_t kLaunchPathMax = 259;

// The program to start at exit: its name relative to the program folder (a
// name of the script's file-name table) and the value handed to the starter.
struct ExitLaunchRequest {
  int32_t requested = 0;
  std::string name;
  int32_t value = 0;
};
extern ExitLaunchRequest g_ExitLaunch;

// Starts program with argv (argv[0] is what the program receives first);
// false when it could not be started.
bool Sys_StartProcess(const std::string& program, const std::vector<std::string>& argv);
// The folder base + name below the program folder (a null or empty base is
// the program folder itself) in the file viewer. False when the folder does
// not exist, would leave the program folder, is too long, or the viewer
// cannot be started.
bool Sys_OpenFolder(const char* name, const char* base);
// The first volume control that starts; false when none does.
bool Sys_OpenVolumeControl();
void Sys_ClearExitLaunch();
// Clears the request; with a name, requests it with the value.
void Sys_SetExitLaunch(const char* name, int32_t value);
// With a request: starts the starter with the game's own path, the target
// (program folder + the requested name) and 1 or 0 for the value. 1 when the
// starter was started. The request stays (the script's launch instruction
// clears it itself).
int Sys_RunExitLaunch();
