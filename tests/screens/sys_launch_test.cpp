// Outside programs on a recording process starter: the folder viewer only for
// folders below the program folder, the volume control with its fallback,
// and the starter of the exit launch with its argument vector; the launch,
// folder and volume instructions through the interpreter.
#include "screens/sys_launch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/file_layer.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "tests/core/vm/vm_fixture.h"
#include "tests/support/test_support.h"

namespace sys_launch_test {

// Records every request; programs named in `absent` do not start.
class CPickyStarter : public IProcessStarter {
 public:
  bool Start(const ProcessRequest& request) override {
    calls.push_back(request);
    const std::string& program = request.program.empty() ? request.argv[0] : request.program;
    for (const std::string& a : absent)
      if (a == program) return false;
    return true;
  }
  std::vector<ProcessRequest> calls;
  std::vector<std::string> absent;
};

class SysLaunch : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    saved_ = File_GetProgramFolder();
    File_SetProgramFolder(dir_.path().string().c_str());
    previous_ = Plat_SetProcessStarter(&starter_);
    Sys_ClearExitLaunch();
  }
  void TearDown() override {
    Sys_ClearExitLaunch();
    Plat_SetProcessStarter(previous_);
    File_SetProgramFolder(saved_.c_str());
    VmTest::TearDown();
  }
  std::string Real(const std::string& rel) const { return File_GetProgramFolder() + rel; }

  vstest::TempDir dir_;
  std::string saved_;
  CPickyStarter starter_;
  IProcessStarter* previous_ = nullptr;
};

TEST_F(SysLaunch, TheFolderViewerOpensOnlyFoldersBelowTheProgramFolder) {
  dir_.Write("save/keep.txt", "x");
  dir_.Write("Manual/index.txt", "x");
  const struct {
    const char* name;
    const char* base;
    bool opens;
    std::string folder;
  } kCases[] = {
      {"save", nullptr, true, "save"},
      {"SAVE", nullptr, true, "save"},          // any letter case
      {"", "Manual\\", true, "Manual"},         // the base alone
      {nullptr, nullptr, true, ""},             // the program folder
      {"index.txt", "manual\\", false, ""},     // a file, not a folder
      {"x", "/etc/", false, ""},                // outside
      {"..", nullptr, false, ""},
      {"../..", "", false, ""},
      {"missing; rm -rf ~", nullptr, false, ""},
      {"nothing", nullptr, false, ""},
  };
  for (const auto& c : kCases) {
    starter_.calls.clear();
    EXPECT_EQ(Sys_OpenFolder(c.name, c.base), c.opens) << (c.name ? c.name : "(null)");
    if (!c.opens) {
      EXPECT_TRUE(starter_.calls.empty()) << (c.name ? c.name : "(null)");
      continue;
    }
    ASSERT_EQ(starter_.calls.size(), 1u);
    const ProcessRequest& r = starter_.calls[0];
    EXPECT_EQ(r.program, "xdg-open");
    ASSERT_EQ(r.argv.size(), 2u);
    EXPECT_EQ(r.argv[0], "xdg-open");
    EXPECT_EQ(r.argv[1], Real(c.folder));
  }
  // A folder text that would not fit 259 characters is not handed on.
  starter_.calls.clear();
  EXPECT_FALSE(Sys_OpenFolder(std::string(300, 'a').c_str(), nullptr));
  EXPECT_TRUE(starter_.calls.empty());
  // A viewer that is not there is reported, not fatal.
  starter_.absent = {"xdg-open"};
  EXPECT_FALSE(Sys_OpenFolder("save", nullptr));
}

TEST_F(SysLaunch, TheVolumeControlFallsBackToTheSecondProgram) {
  EXPECT_TRUE(Sys_OpenVolumeControl());
  ASSERT_EQ(starter_.calls.size(), 1u);
  EXPECT_EQ(starter_.calls[0].argv, std::vector<std::string>{"pavucontrol"});
  starter_.calls.clear();
  starter_.absent = {"pavucontrol"};
  EXPECT_TRUE(Sys_OpenVolumeControl());
  ASSERT_EQ(starter_.calls.size(), 2u);
  EXPECT_EQ(starter_.calls[1].argv, std::vector<std::string>{"pavucontrol-qt"});
  starter_.calls.clear();
  starter_.absent = {"pavucontrol", "pavucontrol-qt"};
  EXPECT_FALSE(Sys_OpenVolumeControl());
  EXPECT_EQ(starter_.calls.size(), 2u);
}

TEST_F(SysLaunch, TheExitLaunchStartsTheStarterWithTheGameTheTargetAndTheValue) {
  dir_.Write("Starter.exe", "#!/bin/sh\n");
  dir_.Write("tools/run.exe", "x");
  // No request: nothing starts.
  EXPECT_EQ(Sys_RunExitLaunch(), 0);
  EXPECT_TRUE(starter_.calls.empty());
  // A request with a null name clears the one before.
  Sys_SetExitLaunch("tools\\run.exe", 1);
  Sys_SetExitLaunch(nullptr, 1);
  EXPECT_EQ(g_ExitLaunch.requested, 0);
  EXPECT_EQ(Sys_RunExitLaunch(), 0);
  EXPECT_TRUE(starter_.calls.empty());

  for (const int32_t value : {7, 0}) {
    starter_.calls.clear();
    Sys_SetExitLaunch("TOOLS\\Run.exe", value);
    EXPECT_EQ(Sys_RunExitLaunch(), 1);
    ASSERT_EQ(starter_.calls.size(), 1u);
    const ProcessRequest& r = starter_.calls[0];
    EXPECT_EQ(r.program, Real("Starter.exe"));
    const std::vector<std::string> want = {PlatFs_ExecutablePath(), Real("tools/run.exe"), value ? "1" : "0"};
    EXPECT_EQ(r.argv, want);
    EXPECT_EQ(g_ExitLaunch.requested, 1) << "the request stays until it is cleared";
  }

  // Targets that would leave the program folder are not handed to the starter.
  for (const char* name : {"..\\..\\bin\\sh", "/bin/sh", "C:\\x.exe", ""}) {
    starter_.calls.clear();
    Sys_SetExitLaunch(name, 1);
    EXPECT_EQ(Sys_RunExitLaunch(), 0) << name;
    EXPECT_TRUE(starter_.calls.empty()) << name;
  }
  // Without the starter nothing starts.
  std::filesystem::remove(dir_.path() / "Starter.exe");
  Sys_SetExitLaunch("tools\\run.exe", 1);
  EXPECT_EQ(Sys_RunExitLaunch(), 0);
  EXPECT_TRUE(starter_.calls.empty());
}

TEST_F(SysLaunch, TheInstructionsThroughTheInterpreter) {
  dir_.Write("starter.exe", "x");
  dir_.Write("save/keep.txt", "x");
  // Launching now starts the starter with the value 0 and clears the request;
  // a launch for the exit waits for the end of the program.
  LoadText(
      "  launch file\"tool.exe\", 1, 1\n"
      "  openfolder file\"save\", text\"\"\n"
      "  volumectl\n"
      "  launch file\"manual.exe\", 1, 0\n"
      "  end\n");
  Run();
  ASSERT_EQ(starter_.calls.size(), 3u);
  EXPECT_EQ(starter_.calls[0].program, Real("starter.exe"));
  EXPECT_EQ(starter_.calls[0].argv[1], Real("tool.exe"));
  EXPECT_EQ(starter_.calls[0].argv[2], "0");
  EXPECT_EQ(starter_.calls[1].argv[0], "xdg-open");
  EXPECT_EQ(starter_.calls[2].argv[0], "pavucontrol");
  EXPECT_EQ(g_ExitLaunch.requested, 1);
  EXPECT_EQ(g_ExitLaunch.name, "manual.exe");
  EXPECT_EQ(g_ExitLaunch.value, 1);
  starter_.calls.clear();
  LoadText("  clearlaunch\n  end\n");
  Run();
  EXPECT_EQ(g_ExitLaunch.requested, 0);
  EXPECT_EQ(Sys_RunExitLaunch(), 0);
  EXPECT_TRUE(starter_.calls.empty());
}

}  // namespace sys_launch_test
