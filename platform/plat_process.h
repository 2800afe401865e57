#pragma once
// Starting outside programs.
//
// A program is started from an argument vector, never through a shell, so no
// text (from data files or anywhere else) can turn into extra commands. The
// first element is the program: a path, or a bare name looked up on PATH.
// The new process is not waited for.
//
// Tests install a CRecordingProcessStarter to see what would be started.
#include <string>
#include <vector>

struct ProcessRequest {
  std::vector<std::string> argv;  // argv[0] is the program unless `program` names it
  std::string working_folder;     // empty: the current folder
  // The program to start when it is not argv[0] (a starter that expects
  // another first argument); empty: argv[0].
  std::string program;
};

class IProcessStarter {
 public:
  virtual ~IProcessStarter() = default;
  // True when the program was started.
  virtual bool Start(const ProcessRequest& request) = 0;
};

bool Plat_StartProcess(const std::vector<std::string>& argv, const std::string& working_folder = {});
// The same with the program given apart from the argument vector, whose
// first element the program then receives as its argv[0].
bool Plat_StartProgram(const std::string& program, const std::vector<std::string>& argv,
                       const std::string& working_folder = {});
// Installs a starter (null: the system one) and returns the one it replaced.
IProcessStarter* Plat_SetProcessStarter(IProcessStarter* starter);

class CRecordingProcessStarter : public IProcessStarter {
 public:
  bool Start(const ProcessRequest& request) override {
    calls.push_back(request);
    return result;
  }
  std::vector<ProcessRequest> calls;
  bool result = true;
};

// Makes folder the current folder; false when it cannot.
bool Plat_SetCurrentFolder(const std::string& folder);
