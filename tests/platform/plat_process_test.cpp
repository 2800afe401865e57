/*
 * Starts real programs and checks that their arguments arrive unchanged, that failures to start
 * are reported, and that a replacement starter receives the calls instead. The started program is
 * touch, whose created files show which arguments it was given. The calls do not wait for the
 * program to finish, so the tests poll for the files for about a second.
 */
#include "platform/plat_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/plat_time.h"
#include "tests/support/test_support.h"

namespace {

TEST(PlatProcess, ArgumentsReachTheProgramVerbatimWithoutAShell) {
  vstest::TempDir dir;
  const auto marker = dir.path() / "out";
  // Shell syntax in an argument stays plain text: touch gets one odd name.
  const std::string odd = (dir.path() / "a; touch pwned").string();
  ASSERT_TRUE(Plat_StartProcess({"touch", marker.string(), odd}));
  // touch handles its arguments in order, so once the second file exists the first one does too.
  for (int i = 0; i < 500 && !std::filesystem::exists(odd); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_TRUE(std::filesystem::exists(odd));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(PlatProcess, AProgramGivenApartReceivesTheWholeVector) {
  // The program is found by name; its first argument is the vector's first
  // element, not its own name.
  vstest::TempDir dir;
  const auto marker = dir.path() / "made";
  ASSERT_TRUE(Plat_StartProgram("touch", {"/the/game", marker.string()}));
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_FALSE(Plat_StartProgram("/nonexistent/velstrom-no-such-program", {"x"}));
  // An empty vector is refused even though the program itself exists.
  EXPECT_FALSE(Plat_StartProgram("touch", {}));
}

TEST(PlatProcess, MissingProgramsAndEmptyVectorsFail) {
  EXPECT_FALSE(Plat_StartProcess({}));
  EXPECT_FALSE(Plat_StartProcess({"/nonexistent/velstrom-no-such-program"}));
}

TEST(PlatProcess, DoubleRecordsInsteadOfStarting) {
  CRecordingProcessStarter starter;
  starter.result = false;
  IProcessStarter* previous = Plat_SetProcessStarter(&starter);
  EXPECT_FALSE(Plat_StartProcess({"xdg-open", "save"}, "/game"));
  // The starter lives on this test's stack, so the previous one must be back before the test
  // returns.
  Plat_SetProcessStarter(previous);
  ASSERT_EQ(starter.calls.size(), 1u);
  EXPECT_EQ(starter.calls[0].argv, (std::vector<std::string>{"xdg-open", "save"}));
  EXPECT_EQ(starter.calls[0].working_folder, "/game");
}

}  // namespace
