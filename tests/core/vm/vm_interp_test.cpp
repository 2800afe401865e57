/*
 * Checks the script interpreter, and the frame driver that ends its waits, with small scripts
 * built in memory. A typical test loads a script, calls Run until an instruction sets g_WaitState,
 * then calls Vm_RunFrame with a chosen time and looks at the wait, the return code and the
 * variables. The engine around the interpreter is replaced by stubs in g_VmServices; these are
 * lambdas without captures, so they share state with the tests through statics and namespace
 * globals. Byte offsets count from the start of the scenario image, whose first instruction stands
 * at 32.
 */
#include <string>
#include <vector>

#include "tests/core/vm/vm_fixture.h"

namespace {

using namespace Asm;

class VmInterp : public VmTest {};

TEST_F(VmInterp, UnknownOpcodesSkippedByLengthAndZeroLengthHalts) {
  CScriptBuilder b;
  // The low byte of an opcode word is its length in words, itself included. 0x7F000003 therefore
  // covers the two words behind it, and the interpreter lands on the assignment.
  b.EmitWords({0x7F000003, 0xDEADBEEF, 0x12345678});  // unknown, 3 words
  b.Emit(kOpAssign, {B1(0), Imm(1)});
  // A low byte of 00 gives no distance to step, so the interpreter halts here. B1(1) staying 0
  // proves that the assignment behind it is not reached.
  b.EmitWords({0x7F000100});                          // length 0: halt
  b.Emit(kOpAssign, {B1(1), Imm(1)});
  Load(b);
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_VarBank1[1], 0);
}

TEST_F(VmInterp, RunningOffTheEndMeetsTheTrailingZeroWord) {
  CScriptBuilder b;
  // Nothing in this script waits or ends it. The zero word behind the last instruction has length
  // 0 and so halts the run.
  b.Emit(kOpAssign, {B1(0), Imm(9)});
  Load(b);
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 9);
}

TEST_F(VmInterp, InstructionLongerThanTheImageReadsPaddingAndHalts) {
  // A lone opcode claiming 255 words at the very end: skipped into the
  // padding, where the interpreter halts instead of running on.
  std::vector<uint8_t> scenario(36, 0);
  // Read as a little-endian word, the bytes FF 00 00 7E at offset 32 give 0x7E0000FF: length 255
  // words, or 1020 bytes, in an image that ends at 36.
  scenario[32] = 0xFF;
  scenario[35] = 0x7E;
  std::vector<uint8_t> names(16, 0);
  ASSERT_EQ(Vm_SetScriptImages(scenario.data(), scenario.size(), names.data(), names.size(), nullptr, 0, true), 1);
  g_ScriptIp = Vm_GetFirstInstruction();
  EXPECT_TRUE(Run());
  EXPECT_EQ(Vm_FindResumePoint(1), nullptr);
}

TEST_F(VmInterp, RegistryRefusesDuplicatesAndZeroLength) {
  // Static so that the handler below, a lambda without captures, can count in it.
  static int calls = 0;
  const VmOpEntry extra[] = {
      {0x7A000001, [](const VmInstr& in) -> const uint32_t* {
         ++calls;
         return in.Next();
       }},
      {0x7A000100, [](const VmInstr& in) { return in.Next(); }},
  };
  // A refused entry does not undo the rest of the table: the call returns false, yet 0x7A000001 is
  // registered, as the next lookup shows.
  EXPECT_FALSE(Vm_RegisterOps(extra, 2));  // the zero-length word is refused
  EXPECT_NE(Vm_FindOp(0x7A000001), nullptr);
  EXPECT_EQ(Vm_FindOp(0x7A000100), nullptr);
  EXPECT_FALSE(Vm_RegisterOps(extra, 1));  // already there
  // Offers the counting handler under a word that is already taken. The script below shows that
  // the old handler stays: 0 + 2 gives 2 and calls ends at 2, where a replaced kOpAdd would leave
  // B1(0) at 0 and count 3.
  const VmOpEntry clash[] = {{kOpAdd, extra[0].handler}};
  EXPECT_FALSE(Vm_RegisterOps(clash, 1));
  CScriptBuilder b;
  b.Emit(0x7A000001, {});
  b.Emit(0x7A000001, {});
  b.Emit(kOpAdd, {B1(0), Imm(2)});
  Load(b);
  calls = 0;
  Run();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(g_VarBank1[0], 2);
}

TEST_F(VmInterp, BusyLoopYieldsAFrame) {
  CScriptBuilder b;
  b.Label("top");
  b.Emit(kOpInc, {B1(0)});
  // Jumps back for ever without a wait, so the step limit is the one thing that can end the pass.
  b.Emit(0x01000202, {LabelAt("top")});
  Load(b);
  int commits = 0;
  static int* commitsPtr;
  // A lambda without captures cannot reach the local counter, but it can reach a static pointer to
  // it.
  commitsPtr = &commits;
  g_VmServices.commitFrame = [](int32_t) { ++*commitsPtr; };
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitOneFrame);
  // One turn of the loop is two instructions, the increment and the jump, so a pass of
  // kVmMaxStepsPerPass steps increments half as many times.
  EXPECT_EQ(g_VarBank1[0], static_cast<int32_t>(kVmMaxStepsPerPass / 2));
  EXPECT_EQ(Vm_RunFrame(17, 0), 1);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(g_WaitState, kWaitNone);
  // The second pass goes on inside the loop with the counter kept, so the two halves add up to the
  // full step limit.
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], static_cast<int32_t>(kVmMaxStepsPerPass));
}

TEST_F(VmInterp, ResetStartsClockAtSeventeenAndPointsAtFirstInstruction) {
  CScriptBuilder b;
  b.Emit(0x01000101, {});
  Load(b);
  // Wrong values are planted first, so the checks below pass only if Vm_Reset really sets both.
  g_WaitState = 7;
  g_ScriptIp = nullptr;
  Vm_Reset();
  EXPECT_EQ(Sys_GetGameTime(), 17u);
  EXPECT_EQ(g_ScriptIp, Vm_GetFirstInstruction());
  EXPECT_EQ(g_WaitState, 0);
  EXPECT_EQ(g_AutoClickDeadline, 17u);
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitInput);
}

// --- frame driver -----------------------------------------------------------------------

uint32_t g_mode = 0;
// These words stand in for the engine's settings. The stubs read them at call time, so a test can
// change a mode between two frames without replacing the service.
uint32_t g_option = 0;
uint32_t g_speed = 0;
int g_commits = 0;

class VmFrame : public VmTest {
 protected:
  void SetUp() override {
    // Must come first: the base SetUp wires the engine's own services, and stubs set before it
    // would be overwritten.
    VmTest::SetUp();
    g_mode = g_option = g_speed = 0;
    g_commits = 0;
    g_VmServices.getModeWord = [] { return g_mode; };
    g_VmServices.getOptionWord = [] { return g_option; };
    g_VmServices.getTextSpeedWord = [] { return g_speed; };
    g_VmServices.commitFrame = [](int32_t) { ++g_commits; };
  }
};

TEST_F(VmFrame, TimedWaitEndsAfterDurationOrOnSkip) {
  CScriptBuilder b;
  b.Emit(0x01000502, {Imm(1000)});
  b.Emit(kOpAssign, {B1(0), Imm(1)});
  b.Emit(0x01000101, {});
  Load(b);
  const uint32_t start = Sys_GetGameTime();
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitTimed);
  // The duration must be exceeded, not just reached: an elapsed time of exactly 1000 still waits,
  // and 1001 ends it.
  EXPECT_EQ(Vm_RunFrame(start + 1000, 0), 1);  // not more than 1000 yet
  EXPECT_EQ(g_WaitState, kWaitTimed);
  EXPECT_EQ(Vm_RunFrame(start + 1001, 0), 1);
  EXPECT_EQ(g_WaitState, kWaitNone);
  // Both frames were drawn, including the one that ended the wait.
  EXPECT_EQ(g_commits, 2);
  Run();
  EXPECT_EQ(g_VarBank1[0], 1);

  // Skip mode ends it at once.
  g_ScriptIp = Vm_GetFirstInstruction();
  // The earlier Run left the script in its input wait, so the wait has to be cleared by hand along
  // with the move back to the start.
  g_WaitState = 0;
  Run();
  g_mode = 0x4;
  Vm_RunFrame(start + 1, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
}

TEST_F(VmFrame, ZeroWaitNeedsInputOutsideAutoAndLastsAutoDelayInAuto) {
  CScriptBuilder b;
  b.Emit(0x01000502, {Imm(0)});
  b.Emit(0x01000101, {});
  Load(b);
  Run();
  // Twenty frames up to 95000 ms: outside auto mode a duration of 0 does not run out by time.
  for (uint32_t t = 0; t < 100000; t += 5000) Vm_RunFrame(t, 0);
  EXPECT_EQ(g_WaitState, kWaitTimed);
  // Auto mode with auto-delay kind 1 (1000 ms).
  g_mode = 0x800;
  // The delay kind is stored from bit 24 of the option word upwards.
  g_option = 1u << 24;
  // Wait start times are kept per script level, and this script runs at level 0. The delay is
  // measured from here, with the same "more than" rule as a timed wait.
  const uint32_t start = g_LevelWaitStart[0];
  Vm_RunFrame(start + 1000, 0);
  EXPECT_EQ(g_WaitState, kWaitTimed);
  Vm_RunFrame(start + 1001, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
}

TEST_F(VmFrame, AutoDelays) {
  g_speed = 30;
  struct Case {
    // Kinds 4 and 15 have no delay of their own and get 3000, the same as kind 2. Kind 0 gives 300
    // with the speed word at 30.
    uint32_t kind, want;
  } cases[] = {{0, 300}, {1, 1000}, {2, 3000}, {3, 5000}, {4, 3000}, {15, 3000}};
  for (const Case& c : cases) {
    g_option = c.kind << 24;
    EXPECT_EQ(Vm_GetAutoDelay(), c.want) << c.kind;
  }
  // g_option still holds kind 15 from the last turn of the loop, so the auto delay behind these
  // calls is 3000. A first argument of 0 gives 3000, while 1200 is used as it is.
  EXPECT_EQ(Vm_GetMessageAutoDelay(0, 10), 3000u);
  EXPECT_EQ(Vm_GetMessageAutoDelay(1200, 10), 1200u);
  // With bit 24 of the speed word set, the longer time wins: 3000 over 1200, but 5000 over 3000.
  g_speed = 30 | 0x1000000;
  EXPECT_EQ(Vm_GetMessageAutoDelay(1200, 10), 3000u);
  EXPECT_EQ(Vm_GetMessageAutoDelay(5000, 10), 5000u);
}

TEST_F(VmFrame, StopwatchUsesRealTimeAndIgnoresSkip) {
  CScriptBuilder b;
  b.Emit(0x01000801, {});
  b.Emit(0x01000A02, {Imm(500)});
  b.Emit(0x01000101, {});
  Load(b);
  Run();
  EXPECT_EQ(g_WaitState, kWaitStopwatch);
  g_mode = 0x1;  // skipping changes nothing
  clock_.Advance(400);
  Sys_PauseClock(true);
  clock_.Advance(5000);  // paused span does not count
  Sys_PauseClock(false);
  // The frame time passed in is far past 500, yet the wait holds, because the stopwatch counts on
  // clock_ and has seen only 400 ms.
  Vm_RunFrame(999999, 0);
  EXPECT_EQ(g_WaitState, kWaitStopwatch);
  // 400 + 101 = 501 ms, just over the limit. The frame time of 0 again plays no part.
  clock_.Advance(101);
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
}

TEST_F(VmFrame, TransitionRespectsSkippableFlagAndDoesNotCommit) {
  static int steps, ends;
  steps = ends = 0;
  // Reports the transition as finished from 1000 on, so the frame at 100 steps it and the frame at
  // 1000 ends it.
  g_VmServices.stepTransition = [](uint32_t, uint32_t now) {
    ++steps;
    return now >= 1000;
  };
  g_VmServices.endTransition = [] { ++ends; };
  g_WaitState = kWaitTransition;
  g_mode = 0x2;
  // The mode word already asks for skipping, but with this flag at 0 the transition must still run
  // its steps.
  g_TransitionSkippable = 0;
  EXPECT_EQ(Vm_RunFrame(100, 0), 1);
  EXPECT_EQ(g_WaitState, kWaitTransition);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(Vm_RunFrame(1000, 0), 1);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_EQ(ends, 1);
  g_TransitionSkippable = 1;
  g_WaitState = kWaitTransition;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_EQ(steps, 2);  // skipped without a step
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(g_commits, 0);
}

TEST_F(VmFrame, ReturnCodesOfSimpleWaits) {
  struct Case {
    // Each case gives the wait set before one frame, the code Vm_RunFrame must return, the wait
    // left afterwards and the number of frames drawn. Return code and drawing are separate:
    // kWaitNothing returns 1 without a commit.
    int32_t wait;
    int want;
    int32_t after;
    int commits;
  } cases[] = {
      {kWaitScriptEnd, -1, kWaitScriptEnd, 0}, {kWaitInput, 1, kWaitInput, 1},
      {kWaitOneFrame, 1, kWaitNone, 1},        {kWaitNothing, 1, kWaitNone, 0},
      {kWaitChoiceList, 1, kWaitChoiceList, 1}, {kWaitMovie, 2, kWaitNone, 0},
      {4, 0, 4, 0},                            {14, 0, 14, 0},
      {18, 0, 18, 0},                          {kWaitMessagePage, 0, kWaitNone, 0},  // no window
      {kWaitTimeline, 0, kWaitNone, 0},        // no timeline
      {kWaitBacklogSentinel, 0, kWaitBacklogSentinel, 0},
  };
  for (const Case& c : cases) {
    g_commits = 0;
    g_WaitState = c.wait;
    EXPECT_EQ(Vm_RunFrame(0, 0), c.want) << c.wait;
    EXPECT_EQ(g_WaitState, c.after) << c.wait;
    EXPECT_EQ(g_commits, c.commits) << c.wait;
  }
}

TEST_F(VmFrame, MessagePageStepsWindowUntilFinished) {
  static int updates;
  updates = 0;
  g_VmServices.msgWinExists = [] { return true; };
  // Reports the window as finished on the third call, so two frames keep the wait and the third
  // clears it.
  g_VmServices.msgWinUpdateCommands = [] { return ++updates >= 3; };
  CScriptBuilder b;
  b.Emit(0x01000602, {Imm(-1)});
  b.Emit(kOpAssign, {B1(0), Imm(5)});
  b.Emit(0x01000101, {});
  Load(b);
  static int32_t queued = 99;
  // Packs both arguments into one number: kind 4 with value 0 gives 400. The start value 99 shows
  // that the stub was really called.
  g_VmServices.msgWinQueueCommand = [](int32_t kind, int32_t v) { queued = kind * 100 + v; };
  Run();
  EXPECT_EQ(queued, 400);  // -1 counts as 0
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  Vm_RunFrame(0, 0);
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
  Run();
  EXPECT_EQ(g_VarBank1[0], 5);
}

TEST_F(VmFrame, IndicatorLatchesShowAndHideLayers) {
  static std::vector<int> calls;
  calls.clear();
  // Packs layer and state into one number, so 191 is layer 19 switched on and 200 is layer 20
  // switched off.
  g_VmServices.showLayer = [](int32_t layer, int32_t on) { calls.push_back(layer * 10 + on); };
  g_mode = 0x801;
  Vm_RunFrame(0, 0);
  // A second frame in the same mode must add no calls, since layers are switched only when the
  // mode changes.
  Vm_RunFrame(0, 0);
  g_mode = 0;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(calls, (std::vector<int>{191, 201, 190, 200}));
}

TEST_F(VmFrame, BattleResultsAndEvents) {
  static int32_t step;
  static bool running;
  step = 0;
  running = true;
  g_VmServices.btlIsRunning = [] { return running; };
  g_VmServices.btlUpdateBattle = [](int32_t) { return step; };
  g_VmServices.btlGetResult = [] { return int32_t{0x10000001}; };
  CScriptBuilder b;
  // One word long, so it fills bytes 32 to 35 and the handler label falls on offset 36, the value
  // registered below.
  b.Emit(0x01000101, {});
  b.Label("handler");
  b.Emit(kOpAssign, {B1(0), Imm(42)});
  b.Emit(0x01000401, {});
  Load(b);
  g_ScriptIp = Vm_GetFirstInstruction();
  const uint32_t* resumeAt = g_ScriptIp;
  g_WaitState = kWaitBattle;
  EXPECT_EQ(Vm_RunFrame(0, 0), 1);
  EXPECT_EQ(g_WaitState, kWaitBattle);
  // An event with no handler is dropped; the battle goes on.
  step = 0x123;
  // The step code 0x123 is an event, but nothing is registered for it yet, so no call is pushed.
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitBattle);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
  // A registered event runs the handler, whose return resumes the battle wait.
  ASSERT_TRUE(Vm_AddEventHandler(0x123, 36));
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_EQ(Vm_GetCallDepth(), 1);
  // Run gives false because the handler's return instruction brings the battle wait back, along
  // with the instruction pointer saved when the event fired.
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], 42);
  EXPECT_EQ(g_WaitState, kWaitBattle);
  EXPECT_EQ(g_ScriptIp, resumeAt);
  // Results.
  struct Case {
    // The step codes that end a battle and the value each leaves in g_ResultRegister.
    int32_t code, reg;
  } results[] = {{0x10000000, 0}, {0x10000001, 1}, {-1, 2}};
  for (const Case& c : results) {
    step = c.code;
    g_WaitState = kWaitBattle;
    Vm_RunFrame(0, 0);
    EXPECT_EQ(g_WaitState, kWaitNone);
    EXPECT_EQ(g_ResultRegister, c.reg);
  }
  // The battle ended by itself: its final code, the event list freed.
  running = false;
  g_WaitState = kWaitBattle;
  // step still holds -1, which would give 2. The register ends at 1 because the code now comes
  // from btlGetResult.
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_ResultRegister, 1);
  EXPECT_EQ(Vm_FindEventHandler(0x123), 0);
}

TEST_F(VmFrame, ConfirmDialogAnswersSetRegisterAndLowerLevel) {
  static int answer;
  g_VmServices.dlgGetAnswer = [] { return answer; };
  struct Case {
    // Answer 0 means the dialog is still open, so nothing changes. Answer 3 closes it like 1 and 2
    // do, but leaves the register at its old 7.
    int answer;
    int32_t reg;
    int32_t wait;
    int32_t level;
  } cases[] = {{0, 7, kWaitConfirmDialog, 1}, {1, 1, kWaitNone, 0}, {2, 0, kWaitNone, 0}, {3, 7, kWaitNone, 0}};
  for (const Case& c : cases) {
    answer = c.answer;
    g_ResultRegister = 7;
    g_ScriptLevel = 1;
    g_WaitState = kWaitConfirmDialog;
    Vm_RunFrame(0, 0);
    EXPECT_EQ(g_ResultRegister, c.reg) << c.answer;
    EXPECT_EQ(g_WaitState, c.wait) << c.answer;
    EXPECT_EQ(g_ScriptLevel, c.level) << c.answer;
  }
}

TEST_F(VmFrame, OptionScreenResults) {
  static int result;
  static int32_t interrupted;
  g_VmServices.optUpdate = [] { return result; };
  // Closing the option screen returns the wait it had interrupted, which the driver then puts
  // back.
  g_VmServices.optClose = [] { return interrupted; };
  static uint32_t openedMode;
  static bool opens = true;
  g_VmServices.openSaveScreen = [](uint32_t mode, int32_t) {
    openedMode = mode;
    return opens;
  };
  interrupted = kWaitInput;
  result = 0;
  g_ScriptLevel = 1;
  g_WaitState = kWaitOptionScreen;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitOptionScreen);
  result = 1;
  // Result 1 just closes the screen: the interrupted input wait returns and the level drops from 1
  // to 0.
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_EQ(g_ScriptLevel, 0);
  result = 5;
  g_ScriptLevel = 1;
  g_WaitState = kWaitOptionScreen;
  // Results 4 and 5 both lead to the save screen and differ in the mode word. The level stays at
  // 1, because one screen takes the place of the other.
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitSaveScreen);
  EXPECT_EQ(openedMode, 0x2000000u);
  EXPECT_EQ(g_ScriptLevel, 1);
  // A save screen that cannot open gives the interrupted wait back, a level up.
  opens = false;
  result = 4;
  g_WaitState = kWaitOptionScreen;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(openedMode, 0x1000000u);
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_EQ(g_ScriptLevel, 0);
  opens = true;
  g_ScriptLevel = 1;
  // Back to the start without entry 4: entry 3, else the first instruction.
  CScriptBuilder b;
  b.Emit(0x01000101, {});
  b.Emit(0x01000101, {});
  Load(b);
  ASSERT_TRUE(Vm_AddScriptEntry(3, 36));
  result = 3;
  // Going back to the start must not restore the interrupted wait. A message page is planted here,
  // and the check below still expects kWaitNone.
  interrupted = kWaitMessagePage;
  g_WaitState = kWaitOptionScreen;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(IpOffset(), 36);
  EXPECT_EQ(g_WaitState, kWaitNone);
  // Quit without a built-in program still ends the script.
  result = 2;
  g_ScriptLevel = 1;
  g_WaitState = kWaitOptionScreen;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
}

TEST_F(VmFrame, QuakeBitClearedWhenTimelineGoneOrEnded) {
  // 0 means the quake is still running and keeps the flag. Both 1 and -1 clear it.
  static int state;
  g_VmServices.updateQuake = [](uint32_t) { return state; };
  g_VmFlags = kVmFlagQuake;
  state = 0;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_VmFlags & kVmFlagQuake, kVmFlagQuake);
  state = 1;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_VmFlags & kVmFlagQuake, 0);
  g_VmFlags = kVmFlagQuake;
  state = -1;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_VmFlags & kVmFlagQuake, 0);
}

TEST_F(VmFrame, UnwindClosesNestedScreens) {
  static std::vector<int> closed;
  closed.clear();
  // Each close stub returns the wait its screen had interrupted. The option screen lay over the
  // save screen, which lay over a message page, so the unwind closes 23, then 24, and takes the
  // level from 2 to 0.
  g_VmServices.optClose = [] {
    closed.push_back(23);
    return int32_t{kWaitSaveScreen};
  };
  g_VmServices.saveScreenClose = [] {
    closed.push_back(24);
    return int32_t{kWaitMessagePage};
  };
  g_ScriptLevel = 2;
  g_WaitState = kWaitOptionScreen;
  Vm_UnwindSubModes();
  EXPECT_EQ(closed, (std::vector<int>{23, 24}));
  EXPECT_EQ(g_ScriptLevel, 0);
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
}

}  // namespace

namespace {

// Collects the stubs' calls in order, so a test can check the sequence as well as the calls. SetUp
// empties it for each test.
std::vector<std::string> g_log;

class VmFrameServices : public VmFrame {
 protected:
  void SetUp() override {
    VmFrame::SetUp();
    g_log.clear();
  }
};

TEST_F(VmFrameServices, TextRevealFinishesOnSkipOrWhenDone) {
  static bool revealing;
  revealing = true;
  g_VmServices.txtAnyRevealRunning = [] { return revealing; };
  g_VmServices.txtFinishAllReveals = [] { g_log.push_back("finish"); };
  g_VmServices.sndStopVoice = [](int32_t fade, int32_t key) { g_log.push_back("stop" + std::to_string(fade) + std::to_string(key)); };
  g_VmServices.logCommitLastEntry = [] { g_log.push_back("commit"); };
  g_WaitState = kWaitTextReveal;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitTextReveal);
  revealing = false;
  // The reveal has finished by itself, so only the log entry is committed. The skipped reveal
  // further down must also finish the text and stop the voice first.
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
  g_WaitState = kWaitTextReveal;
  revealing = true;
  g_mode = 0x8;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
  // "commit" here is the log entry; the drawn frames are counted apart in g_commits, one for each
  // of the three frames.
  EXPECT_EQ(g_log, (std::vector<std::string>{"commit", "finish", "stop0-1", "commit"}));
  EXPECT_EQ(g_commits, 3);
}

TEST_F(VmFrameServices, TimelineAndQuakeWaits) {
  static int64_t lastUpdate;
  g_VmServices.timelineExists = [] { return true; };
  g_VmServices.timelineUpdate = [](int64_t now) {
    lastUpdate = now;
    // The driver passes -1 as the time to make a skipped timeline jump to its end, so the stub has
    // to count it as finished.
    return now == -1 || now >= 500;
  };
  g_VmServices.clearChains = [] { g_log.push_back("chains"); };
  g_WaitState = kWaitTimeline;
  Vm_RunFrame(100, 0);
  EXPECT_EQ(lastUpdate, 100);
  EXPECT_EQ(g_WaitState, kWaitTimeline);
  g_mode = 0x1;
  g_TransitionSkippable = 0;  // not skippable: runs on
  Vm_RunFrame(200, 0);
  EXPECT_EQ(g_WaitState, kWaitTimeline);
  g_TransitionSkippable = 1;
  Vm_RunFrame(300, 0);
  EXPECT_EQ(lastUpdate, -1);
  EXPECT_EQ(g_WaitState, kWaitNone);
  // Skipping is switched off so that the quake wait can end only by its time, 600 against the
  // stub's limit of 500.
  g_mode = 0;
  g_WaitState = kWaitQuake;
  Vm_RunFrame(600, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_EQ(g_log, (std::vector<std::string>{"chains"}));
  g_VmServices.timelineExists = [] { return false; };
  g_WaitState = kWaitQuake;
  // A missing timeline also ends the wait by clearing the chains, which makes the second log
  // entry, but the frame returns 0.
  EXPECT_EQ(Vm_RunFrame(0, 0), 0);
  EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(VmFrameServices, QuickLoadShowsNoticeAndPlaysSound) {
  static int update;
  update = 3;
  g_VmServices.saveScreenUpdate = [] { return update; };
  g_VmServices.saveScreenCursor = [] { return int32_t{4}; };
  // The slot comes from saveScreenCursor, hence "load4" in the log. The load has to come before
  // the notice and the sound.
  g_VmServices.restoreAfterLoad = [](int32_t slot) {
    g_log.push_back("load" + std::to_string(slot));
    return true;
  };
  g_VmServices.getNoticeWord = [] { return 2u; };
  g_VmServices.showDefAtLayer = [](const char* def, int32_t layer) { g_log.push_back(std::string(def) + std::to_string(layer)); };
  g_VmServices.sndPlayBattleSe = [](int32_t id) { g_log.push_back("se" + std::to_string(id)); };
  g_VmServices.saveScreenClose = [] { return int32_t{kWaitInput}; };
  g_WaitState = kWaitSaveScreen;
  g_ScriptLevel = 1;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"load4", "sys_nm_qload28", "se120"}));
  // Result 1 closes the save screen: the wait returned by saveScreenClose comes back and the level
  // drops.
  update = 1;
  g_WaitState = kWaitSaveScreen;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_EQ(g_ScriptLevel, 0);
}

TEST_F(VmFrameServices, SelectionScreensAndBacklog) {
  static int32_t tick;
  tick = 0;
  g_VmServices.selectTick = [](int32_t, int32_t) { return tick; };
  // Gives the battle wait only for the right screen and the right tick result, so the check below
  // also proves that both arguments are passed on.
  g_VmServices.selectFinish = [](int32_t wait, int32_t r) { return wait == kWaitPartySelect && r == 1 ? int32_t{kWaitBattle} : int32_t{0}; };
  g_WaitState = kWaitPartySelect;
  EXPECT_EQ(Vm_RunFrame(0, 0), 1);
  EXPECT_EQ(g_WaitState, kWaitPartySelect);
  tick = 1;
  Vm_RunFrame(0, 0);
  EXPECT_EQ(g_WaitState, kWaitBattle);
  EXPECT_EQ(g_commits, 0);  // the screens draw themselves
  static int scrollable;
  scrollable = 1;
  // While the log can still scroll, the wait ends with code 1 and the backlog stays open. A result
  // of 0 leaves the backlog level and returns 0.
  g_VmServices.logScrollUp = [] { return scrollable; };
  g_VmServices.leaveBacklogLevel = [] { g_log.push_back("leave"); };
  g_WaitState = kWaitBacklogNewer;
  EXPECT_EQ(Vm_RunFrame(0, 0), 1);
  EXPECT_EQ(g_WaitState, kWaitNone);
  scrollable = 0;
  g_WaitState = kWaitBacklogNewer;
  EXPECT_EQ(Vm_RunFrame(0, 0), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"leave"}));
}

TEST_F(VmFrameServices, ClickedButtonWaitsForItsAnimation) {
  static int calls;
  calls = 0;
  // The slot is tested before the counter moves, so a call with a slot other than g_WaitParam's 3
  // would neither count nor end the wait.
  g_VmServices.serviceClickedButton = [](int32_t slot) { return slot == 3 && ++calls >= 2; };
  g_WaitState = kWaitClickedButton;
  g_WaitParam = 3;
  EXPECT_EQ(Vm_RunFrame(0, 0), 1);
  EXPECT_EQ(g_WaitState, kWaitClickedButton);
  EXPECT_EQ(Vm_RunFrame(0, 0), 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
}

}  // namespace

namespace {

TEST_F(VmFrameServices, CloseSubModeFollowsTheHiddenWindowsRememberedScreen) {
  g_VmServices.msgWinExists = [] { return true; };
  // Ending the hidden window tells which screen lay beneath it. Vm_CloseSubMode must go on to
  // close that dialog too, or it would stay open with no wait to serve it.
  g_VmServices.msgWinEndHideUntilClick = [] { return int32_t{kWaitConfirmDialog}; };
  g_VmServices.dlgClose = [] { g_log.push_back("dialog"); };
  g_ScriptLevel = 1;
  g_WaitState = kWaitHiddenWindow;
  Vm_CloseSubMode();
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_EQ(g_ScriptLevel, 1);  // closing does not change the level
  EXPECT_EQ(g_log, (std::vector<std::string>{"dialog"}));
}

TEST_F(VmFrameServices, BackToStartRunsTheBuiltinProgramWithEntries) {
  CScriptBuilder b;
  // Four one-word instructions at offsets 32, 36, 40 and 44, so each offset checked below names a
  // different one.
  for (int i = 0; i < 4; ++i) b.Emit(0x01000101, {});
  Load(b);
  static uint32_t call, jump;
  g_VmServices.builtinProgram = [](int32_t which, uint32_t c, uint32_t j) -> const uint32_t* {
    call = c;
    jump = j;
    // Offset 44 is neither of the two entry targets, so standing there proves that the interpreter
    // took the program returned here.
    return which == 1 ? Vm_JumpTarget(44) : nullptr;
  };
  ASSERT_TRUE(Vm_AddScriptEntry(4, 40));
  g_VmServices.optClose = [] { return int32_t{0}; };
  g_ScriptLevel = 1;
  // Entry 4 supplies the call target, 40. Entry 3 is not set, so the jump target falls back to the
  // first instruction at 32.
  Vm_HandleOptionResult(3);
  EXPECT_EQ(IpOffset(), 44);
  EXPECT_EQ(call, 40u);
  EXPECT_EQ(jump, 32u);  // no entry 3: the first instruction
  EXPECT_EQ(g_ScriptLevel, 0);
}

}  // namespace
