/*
 * Starts outside programs with posix_spawn and remembers their pids so their exit status can be
 * collected later. Both start functions fill a ProcessRequest and pass it to the installed
 * starter. The system starter first collects the children that have ended, then spawns the new one
 * and records its pid. The pid list and the starter pointer are plain globals without a lock.
 */
#include "platform/plat_process.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Started programs are not waited for; their exit status is collected the
// next time a program starts, so they do not stay as zombies for long. (A
// process-wide SIGCHLD setting would break other code that waits for its
// own children.)
std::vector<pid_t> g_Started;

// With WNOHANG, waitpid returns 0 for a child that is still running, and that pid stays listed.
// ECHILD means there is no such child left to wait for, so the pid is dropped too.
void ReapFinished() {
  for (auto it = g_Started.begin(); it != g_Started.end();) {
    int status = 0;
    pid_t r = waitpid(*it, &status, WNOHANG);
    if (r == *it || (r < 0 && errno == ECHILD))
      it = g_Started.erase(it);
    else
      ++it;
  }
}

class CSystemProcessStarter : public IProcessStarter {
 public:
  bool Start(const ProcessRequest& request) override {
    if (request.argv.empty()) return false;
    const std::string& program = request.program.empty() ? request.argv[0] : request.program;
    if (program.empty()) return false;
    // The array points into request.argv, which outlives the spawn call, and must end with a null
    // pointer.
    std::vector<char*> args;
    for (const std::string& a : request.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ReapFinished();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
    // The folder change happens in the child, so the caller's own current folder stays as it was.
    if (!request.working_folder.empty())
      posix_spawn_file_actions_addchdir_np(&actions, request.working_folder.c_str());
#endif
    pid_t pid = 0;
    // A slash marks a path: "./tool" is used as given, while "tool" is searched for on PATH.
    const bool by_path = program.find('/') != std::string::npos;
    int r = by_path ? posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ)
                    : posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, and pid is meaningful only when that is 0.
    if (r == 0) g_Started.push_back(pid);
    return r == 0;
  }
};

CSystemProcessStarter g_SystemStarter;
IProcessStarter* g_Starter = &g_SystemStarter;

}  // namespace

bool Plat_StartProcess(const std::vector<std::string>& argv, const std::string& working_folder) {
  ProcessRequest request;
  request.argv = argv;
  request.working_folder = working_folder;
  return g_Starter->Start(request);
}

bool Plat_StartProgram(const std::string& program, const std::vector<std::string>& argv,
                       const std::string& working_folder) {
  ProcessRequest request;
  request.argv = argv;
  request.working_folder = working_folder;
  request.program = program;
  return g_Starter->Start(request);
}

IProcessStarter* Plat_SetProcessStarter(IProcessStarter* starter) {
  IProcessStarter* previous = g_Starter;
  g_Starter = starter ? starter : &g_SystemStarter;
  return previous;
}

// Changes the folder for the whole process, so relative paths in every thread are affected.
bool Plat_SetCurrentFolder(const std::string& folder) { return !folder.empty() && chdir(folder.c_str()) == 0; }
