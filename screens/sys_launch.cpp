// Outside programs: the folder viewer, the volume control and the launch at exit.
#include "screens/sys_launch.h"

#include <cstdio>

#include "core/base/file_layer.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"

ExitLaunchRequest g_ExitLaunch;

namespace {

constexpr const char* kFolderViewer = "xdg-open";

void ReportNotStarted(const std::string& program) {
  std::fprintf(stderr, "outside program not started: %s\n", program.c_str());
  std::fflush(stderr);
}

// A name of the game's data taken relative to the program folder: no drive,
// no leading separator (File_ResolvePath refuses ".." components).
bool IsRelativeName(const std::string& name) {
  return !name.empty() && name[0] != '/' && name[0] != '\\' && !(name.size() > 1 && name[1] == ':');
}

}  // namespace

bool Sys_StartProcess(const std::string& program, const std::vector<std::string>& argv) {
  if (program.empty() || argv.empty()) return false;
  if (Plat_StartProgram(program, argv)) return true;
  ReportNotStarted(program);
  return false;
}

bool Sys_OpenFolder(const char* name, const char* base) {
  const std::string relative = std::string(base ? base : "") + (name ? name : "");
  if (relative.size() > kLaunchPathMax) return false;
  std::string real;
  if (relative.empty()) {
    real = File_GetProgramFolder();
  } else if (!IsRelativeName(relative) || !File_ResolvePath(relative.c_str(), true, &real)) {
    return false;
  }
  // Only a folder: a file handed to the viewer would be opened by whatever
  // program the desktop gives its kind.
  if (!PlatFs_FolderId(real, nullptr, nullptr)) return false;
  return Sys_StartProcess(kFolderViewer, {kFolderViewer, real});
}

bool Sys_OpenVolumeControl() {
  for (const char* program : kVolumeControls) {
    if (Plat_StartProgram(program, {program})) return true;
  }
  ReportNotStarted(kVolumeControls[0]);
  return false;
}

void Sys_ClearExitLaunch() { g_ExitLaunch = ExitLaunchRequest{}; }

void Sys_SetExitLaunch(const char* name, int32_t value) {
  Sys_ClearExitLaunch();
  if (!name) return;
  g_ExitLaunch.requested = 1;
  g_ExitLaunch.name = name;
  g_ExitLaunch.value = value;
}

int Sys_RunExitLaunch() {
  if (!g_ExitLaunch.requested) return 0;
  const std::string self = PlatFs_ExecutablePath();
  if (self.empty() || self.size() > kLaunchPathMax) return 0;
  // The target is a name of the script's file-name table: it stays below the
  // program folder, whatever the table holds.
  std::string target;
  if (!IsRelativeName(g_ExitLaunch.name) || !File_ResolvePath(g_ExitLaunch.name.c_str(), false, &target) ||
      target.size() > kLaunchPathMax) {
    return 0;
  }
  std::string starter;
  if (!File_ResolvePath(kStarterProgram, true, &starter)) {
    ReportNotStarted(File_GetProgramFolder() + kStarterProgram);
    return 0;
  }
  // The starter's command line: the game, the target, the value as 0 or 1.
  return Sys_StartProcess(starter, {self, target, g_ExitLaunch.value != 0 ? "1" : "0"}) ? 1 : 0;
}
