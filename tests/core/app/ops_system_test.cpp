// Time, play time, screens, back to the start, quit, questions, entry points
// and switches through the real interpreter.
#include <string>
#include <vector>

#include "core/app/blog_level.h"
#include "core/app/ops_system.h"
#include "screens/scr_services.h"
#include "tests/core/vm/vm_fixture.h"

namespace {

class OpsSystem : public VmTest {};

TEST_F(OpsSystem, PlayTimeIsSetFromHoursMinutesSecondsAndReadByUnitAndPeriod) {
  // 1234 is 12 minutes 34 seconds; 1000000 is 100 hours.
  LoadText("playtimeset 1234\n  end\n");
  Run();
  EXPECT_EQ(g_TotalPlayTime.hours, 0u);
  EXPECT_EQ(g_TotalPlayTime.ms, 754000u);
  LoadText("playtimeset 1000000\n  end\n");
  Run();
  EXPECT_EQ(g_TotalPlayTime.hours, 100u);
  EXPECT_EQ(g_TotalPlayTime.ms, 0u);

  const struct {
    uint32_t hours, ms;
    int unit, period;
    int32_t want;
  } kCases[] = {
      {200, 0, 3, 2, 32},                  // 200 h within a week
      {200, 0, 3, 1, 8},                   // within a day
      {200, 0, 4, 3, 8},                   // days, any period
      {25, 754000, 1, 3, 3600 + 754},      // seconds within a day
      {25, 754000, 1, 1, 34},              // seconds within a minute
      {25, 754000, 2, 2, 60 + 12},         // minutes within a day
      {0, 754321, 0, 1, 321},              // ms within a second
      {0, 754321, 0, 2, 34321},            // ms within a minute
      {3, 754000, 2, 3, -7},               // not listed: unchanged
      {3, 754000, 5, 0, -7},               // unknown unit: unchanged
  };
  for (const auto& c : kCases) {
    g_TotalPlayTime = {c.hours, c.ms};
    g_ResultRegister = -7;
    LoadText("playtime " + std::to_string(c.unit) + ", " + std::to_string(c.period) + "\n  end\n");
    Run();
    EXPECT_EQ(g_ResultRegister, c.want) << c.unit << "," << c.period;
  }
}

TEST_F(OpsSystem, LocalTimeFieldsAreInRange) {
  LoadText("localmonth\n  set b1[0], res\n  localhour\n  set b1[1], res\n  localyear\n  set b1[2], res\n  end\n");
  Run();
  EXPECT_GE(g_VarBank1[0], 1);
  EXPECT_LE(g_VarBank1[0], 12);
  EXPECT_GE(g_VarBank1[1], 0);
  EXPECT_LE(g_VarBank1[1], 23);
  EXPECT_GE(g_VarBank1[2], 2000);
}

TEST_F(OpsSystem, SwitchesSetClearAndTestInTheirOrder) {
  LoadText("saveon\n  bar2on\n  bar1on\n  bar1off\n  switchtest 7\n  set b1[0], res\n  switchtest 8\n"
           "  set b1[1], res\n  switchtest 1\n  set b1[2], res\n  setres 5\n  switchtest 10\n  set b1[3], res\n  end\n");
  Run();
  EXPECT_EQ(g_VarBank1[0], 1) << "7 tests 0x80";
  EXPECT_EQ(g_VarBank1[1], 0) << "8 tests 0x40";
  EXPECT_EQ(g_VarBank1[2], 1);
  EXPECT_EQ(g_VarBank1[3], 5) << "10 leaves the register";
  EXPECT_EQ(g_SwitchWord & 0xC1u, 0x81u);
}

TEST_F(OpsSystem, ScreensThatCannotOpenLeaveTheLevelAndGoOn) {
  // No option or save screen and no confirm dialog exist here: each
  // instruction goes on at the same level, and the question answers "no".
  LoadText("options\n  savescreen\n  loadscreen\n  quicksave\n  quickload\n  setres 1\n  confirm 3\n"
           "  set b1[0], res\n  end\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
  EXPECT_EQ(g_ScriptLevel, 0);
  EXPECT_EQ(g_VarBank1[0], 0);
}

TEST_F(OpsSystem, EntryPointsAreKeptAndKeyZeroEmptiesTheLists) {
  LoadText("entry 3, @start\n  entry 5, @bye\n  end\nstart:\n  end\nbye:\n  end\n");
  Run();
  EXPECT_NE(Vm_FindScriptEntry(3), 0);
  EXPECT_NE(Vm_FindScriptEntry(5), 0);
  LoadText("entry 0, =0\n  end\n");
  Run();
  EXPECT_EQ(Vm_FindScriptEntry(3), 0);
  EXPECT_EQ(Vm_FindScriptEntry(5), 0);
}

TEST_F(OpsSystem, BackToTheStartUnwindsEveryFrameAndStartsAtEntryThree) {
  // A call two frames deep asks to go back; the script continues at entry 3
  // with an empty stack at level 0.
  LoadText(R"(
      entry 3, @again
      call @deep
      set b1[9], 99        ; never reached
      end
    deep:
      call @deeper
      ret
    deeper:
      backtostart
      ret
    again:
      inc b1[0]
      end
  )");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_VarBank1[9], 0);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
  EXPECT_EQ(g_ScriptLevel, 0);
}

TEST_F(OpsSystem, BackToTheStartClosesEveryScreenOnTheStackThePauseIncluded) {
  // Frames under the running code hold the pause overlay's and the option
  // screen's waits; each is closed as its frame is popped.
  static std::vector<std::string> closed;
  closed.clear();
  g_VmServices.pauseHide = [] { closed.push_back("pause"); };
  g_VmServices.optClose = [] {
    closed.push_back("options");
    return int32_t{0};
  };
  LoadText("  backtostart\n  end\n");
  ASSERT_EQ(Vm_PushCall(32, kWaitOptionScreen, 0, 0), 1);
  ASSERT_EQ(Vm_PushCall(32, kWaitEscPause, 0, 1), 1);
  g_ScriptLevel = 2;
  EXPECT_FALSE(Run());
  EXPECT_EQ(closed, (std::vector<std::string>{"pause", "options"}));
  EXPECT_EQ(Vm_GetCallDepth(), 0);
  EXPECT_EQ(g_ScriptLevel, 0);
}

TEST_F(OpsSystem, QuitWithoutTheBuiltinProgramStillEnds) {
  LoadText("quit\n  set b1[0], 1\n  end\n");
  Run();
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
}

TEST_F(OpsSystem, ProgressValueUsesTheRecordOnTheSecondTitleOnly) {
  g_ProgressWord = 0x10000;
  LoadText("progressset 0x1234\n  progress\n  end\n");
  Run();
  EXPECT_EQ(g_ProgressWord, 0x11234u) << "the flag bit 0x10000 stays";
  EXPECT_EQ(g_ResultRegister, 0x1234);
}

}  // namespace
