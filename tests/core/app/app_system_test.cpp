// Back to the start, quitting and the play time, black-box through the real
// program: going back to the start two calls deep with and without script
// entries 3 and 4, quitting with and without entry 5, and the total play time
// the script reads growing with the clock and surviving a restart of the game
// through the system data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/clock_engine.h"
#include "core/vm/vm_context.h"
#include "core/app/win_main.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "platform/plat_time.h"
#include "screens/sys_launch.h"
#include "tests/core/app/app_game_fixture.h"

namespace app_system_test {

class AppSystem : public apptest::AppGameTest {};

// b1[0] counts the passes through the first instruction, b1[3] the visits of
// entry 3, b1[4] the calls of entry 4, b1[5] marks the second pass; b1[9]
// would be set if going back returned to its caller.
std::string BackToStartScript(bool entry3, bool entry4) {
  std::string s = ".readflags 16\ntop:\n";
  if (entry3) s += "  entry 3, @again\n";
  if (entry4) s += "  entry 4, @before\n";
  s += R"(
  inc b1[0]
  set b1[10], b1[0]
  eq b1[10], 1
  jz b1[10], @second
  call @deep
  set b1[9], 99
  end
second:
  set b1[5], 2
  end
deep:
  call @deeper
  set b1[9], 98
  ret
deeper:
  backtostart
  set b1[9], 97
  ret
again:
  inc b1[3]
  end
before:
  inc b1[4]
  ret
)";
  return s;
}

TEST_F(AppSystem, BackToTheStartWithAndWithoutEntriesThreeAndFour) {
  const struct {
    bool entry3, entry4;
    int32_t passes, visits3, calls4;
  } kCases[] = {
      {true, true, 1, 1, 1},    // entry 4 first, then the script restarts at entry 3
      {true, false, 1, 1, 0},   // straight to entry 3
      {false, true, 2, 0, 1},   // entry 4, then the first instruction
      {false, false, 2, 0, 0},  // the first instruction
  };
  for (const auto& c : kCases) {
    const std::string what = std::string("entry 3 ") + (c.entry3 ? "on" : "off") + ", entry 4 " + (c.entry4 ? "on" : "off");
    std::memset(g_VarBank1, 0, sizeof g_VarBank1);
    WriteGame(BackToStartScript(c.entry3, c.entry4));
    EXPECT_EQ(RunGame(), 0) << what;
    EXPECT_EQ(g_VarBank1[0], c.passes) << what;
    EXPECT_EQ(g_VarBank1[3], c.visits3) << what;
    EXPECT_EQ(g_VarBank1[4], c.calls4) << what;
    EXPECT_EQ(g_VarBank1[5], c.passes == 2 ? 2 : 0) << what;
    EXPECT_EQ(g_VarBank1[9], 0) << what << ": going back returned into a caller";
    EXPECT_EQ(g_MainWindow, nullptr) << what;
  }
}

TEST_F(AppSystem, QuitCallsEntryFiveWhenThereIsOneAndEnds) {
  for (const bool entry5 : {true, false}) {
    std::memset(g_VarBank1, 0, sizeof g_VarBank1);
    std::string s = ".readflags 16\n";
    if (entry5) s += "  entry 5, @bye\n";
    s += R"(
  call @deep
  set b1[9], 99
  end
deep:
  quit
  set b1[9], 98
  ret
bye:
  inc b1[5]
  ret
)";
    WriteGame(s);
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(g_VarBank1[5], entry5 ? 1 : 0) << entry5;
    EXPECT_EQ(g_VarBank1[9], 0) << "quitting never returns to the script";
    EXPECT_EQ(g_MainWindow, nullptr);
  }
}

TEST_F(AppSystem, PlayTimeGrowsWithTheClockAndSurvivesARestart) {
  CFakeClock clock(50000);
  CScopedClock scope(&clock);
  // First run: 1 h 2 min 3 s, two seconds of waiting, read back in ms and h.
  WriteGame(R"(.readflags 16
  playtimeset 10203
  playtime 0, 0
  set b1[0], res
  wait 2000
  playtime 0, 0
  set b1[1], res
  playtime 3, 0
  set b1[2], res
  end
)");
  ASSERT_EQ(RunGame(), 0);
  EXPECT_EQ(g_VarBank1[0], 123000);
  EXPECT_GE(g_VarBank1[1] - g_VarBank1[0], 2000) << "the wait counts as play time";
  EXPECT_LT(g_VarBank1[1] - g_VarBank1[0], 2100);
  EXPECT_EQ(g_VarBank1[2], 1);
  EXPECT_TRUE(std::filesystem::exists(game_.path() / "save" / "syssave.dat"));

  // Second run of the same game: the total carries on from the stored one.
  const int32_t before = g_VarBank1[1];
  g_TotalPlayTime = PlayTime{0, 0};
  std::memset(g_VarBank1, 0, sizeof g_VarBank1);
  WriteGame(R"(.readflags 16
  playtime 0, 0
  set b1[0], res
  playtime 3, 0
  set b1[1], res
  playtime 1, 3
  set b1[2], res
  end
)");
  ASSERT_EQ(RunGame(), 0);
  EXPECT_GE(g_VarBank1[0], before);
  EXPECT_LT(g_VarBank1[0], before + 200);
  EXPECT_EQ(g_VarBank1[1], 1);
  EXPECT_EQ(g_VarBank1[2], 3600 + g_VarBank1[0] / 1000) << "seconds within the day";
}

TEST_F(AppSystem, TheExitLaunchRunsWhenTheProgramEndsAndOnlyWhenAsked) {
  game_.Write("starter.exe", "x");
  CRecordingProcessStarter starter;
  IProcessStarter* previous = Plat_SetProcessStarter(&starter);
  // Without a request the end starts nothing.
  WriteGame(".readflags 16\n  end\n");
  EXPECT_EQ(RunGame(), 0);
  EXPECT_TRUE(starter.calls.empty());
  // A launch requested for the exit starts the starter after the window is gone.
  WriteGame(".readflags 16\n  launch file\"Tool.exe\", 1, 0\n  end\n");
  EXPECT_EQ(RunGame(), 0);
  Plat_SetProcessStarter(previous);
  Sys_ClearExitLaunch();
  ASSERT_EQ(starter.calls.size(), 1u);
  const std::string folder = game_.path().string() + "/";
  EXPECT_EQ(starter.calls[0].program, folder + "starter.exe");
  EXPECT_EQ(starter.calls[0].argv, (std::vector<std::string>{PlatFs_ExecutablePath(), folder + "Tool.exe", "1"}));
}

}  // namespace app_system_test
