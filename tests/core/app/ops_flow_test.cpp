/*
 * Runs short scripts through the interpreter and checks its flow control: jumps, calls, script
 * levels, event and jump handlers, restart, and small register, timer and service instructions.
 * Each test loads a program from text or from CScriptBuilder, runs it until it waits, ends or
 * halts, then reads the global banks and state words. Run() gives true when the script halted on
 * an error and false when it stopped at a wait or its end. To go on after a wait, a test clears
 * g_WaitState and calls Run() again. Outside effects are seen through g_VmServices hooks that
 * count or record their calls.
 */
#include <string>
#include <vector>

#include "tests/core/vm/vm_fixture.h"

namespace {

using namespace Asm;

class OpsFlow : public VmTest {};

// The loop adds 0 to 9, which gives 45, and the subroutine doubles it to 90. lt overwrites its
// first operand with the result, so i is copied to b3[0] first; comparing b1[0] itself would
// destroy the counter.
TEST_F(OpsFlow, LoopSumsWithCompareAndBranch) {
  LoadText(R"(
      set b1[0], 0          ; i
      set b1[1], 0          ; sum
    loop:
      set b3[0], b1[0]
      lt b3[0], 10          ; b3[0] = i < 10
      jz b3[0], @done
      add b1[1], b1[0]
      inc b1[0]
      jump @loop
    done:
      call @sub
      end
    sub:
      mul b1[1], 2
      ret
  )");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
  EXPECT_EQ(g_VarBank1[1], 90);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
}

// Instructions start at byte 32, after the header, and lie on 4-byte words. So 16 is too low, 34
// is in range but not a multiple of 4, and 4000 is beyond this short script. Each bad target must
// halt the script without leaving a call frame behind.
TEST_F(OpsFlow, JumpTargetsAreChecked) {
  struct Case {
    const char* name;
    uint32_t op;
    std::vector<uint32_t> operands;
  } cases[] = {
      {"jump past the end", 0x01000202, {4000}},
      {"jump into the header", 0x01000202, {16}},
      {"jump not aligned", 0x01000202, {34}},
      {"call past the end", 0x01000302, {0x7FFFFFF0}},
      {"jz taken to nowhere", 0x01000703, {0, 1}},
      {"relative before the start", 0x01008002, {static_cast<uint32_t>(-100)}},
      {"relative past the end", 0x01008103, {0, 1000}},
      {"level call to nowhere", 0x01001302, {Vm_MakeRef(0, 3)}},
  };
  for (const Case& c : cases) {
    CScriptBuilder b;
    std::vector<AsmOperand> ops;
    for (uint32_t w : c.operands) ops.push_back(Raw(w));
    b.Emit(c.op, ops);
    // Runs only if the bad jump falls through, so b1[0] staying 0 shows that the script stopped at
    // the jump itself.
    b.Emit(kOpAssign, {B1(0), Imm(1)});
    b.Emit(0x01000101, {});
    Load(b);
    g_VarBank1[0] = 0;
    EXPECT_TRUE(Run()) << c.name;
    EXPECT_EQ(g_VarBank1[0], 0) << c.name;
    EXPECT_EQ(Vm_GetCallDepth(), 0) << c.name;
  }
}

// A relative offset counts words from the end of the jump instruction, so 0 simply continues. The
// 3 covers exactly the assignment that follows, one opcode and two operands, and lands on the inc
// of b1[1].
TEST_F(OpsFlow, RelativeJumps) {
  CScriptBuilder b;
  b.Emit(0x01008002, {Raw(0)});               // continues
  b.Emit(0x01008103, {Imm(5), Raw(3)});       // not zero: continues
  b.Emit(0x01008103, {Imm(0), Raw(3)});       // skips the next three words
  b.Emit(kOpAssign, {B1(0), Imm(1)});
  b.Emit(kOpInc, {B1(1)});
  b.Emit(0x01008002, {LabelRel("back")});
  b.Emit(0x01000101, {});
  b.Label("back");
  b.Emit(kOpInc, {B1(2)});
  b.Emit(0x01000001, {});
  Load(b);
  Run();
  EXPECT_EQ(g_VarBank1[0], 0);
  EXPECT_EQ(g_VarBank1[1], 1);
  EXPECT_EQ(g_VarBank1[2], 1);
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
}

// The leading return finds no frame and does nothing, so the script goes on to the call.
TEST_F(OpsFlow, ReturnOnEmptyStackContinuesAndFullStackCallIsSkipped) {
  CScriptBuilder b;
  b.Emit(0x01000401, {});
  b.Emit(0x01000302, {LabelAt("sub")});
  b.Emit(0x01000101, {});
  b.Label("sub");
  b.Emit(kOpInc, {B1(0)});
  b.Emit(0x01000401, {});
  Load(b);
  Run();
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
  // With 255 frames the stack is full. Offset 32 is the first instruction, a valid return address
  // for each frame.
  for (int i = 0; i < 255; ++i) Vm_PushCall(32, 0, 0, 0);
  // 32 plus the one-word return is 36, the call. Starting at 32 instead would let the return take
  // a frame off and make room for the call.
  g_ScriptIp = Vm_JumpTarget(36);
  g_WaitState = 0;
  Run();
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_EQ(g_VarBank1[0], 1);  // the call was skipped
}

// The level call is made two calls deep, so retlevel must resume inside b, just after levelcall,
// with both outer frames intact. b1[8] is set there, and b1[9] only after both returns have
// unwound.
TEST_F(OpsFlow, LevelCallsAndReturnToLevelBelow) {
  static int focusDrops;
  focusDrops = 0;
  g_VmServices.clearFocus = [] { ++focusDrops; };
  LoadText(R"(
      call @a
      set b1[9], 1
      waitinput
    a:
      call @b
      ret
    b:
      levelcall #c
      set b1[8], 1
      ret
    c:
      getreg0            ; harmless work one level deeper
      set b1[7], res
      set b1[6], 5
      retlevel
  )");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_EQ(g_ScriptLevel, 0);
  EXPECT_EQ(g_VarBank1[6], 5);
  EXPECT_EQ(g_VarBank1[8], 1);
  EXPECT_EQ(g_VarBank1[9], 1);
  EXPECT_EQ(focusDrops, 2);  // into the level and back
  EXPECT_EQ(Vm_GetCallDepth(), 0);
}

// Each level adds one to b1[0] before calling deeper: levels 0 to 4 give 5. The fifth levelcall
// then halts the script, leaving four frames on the stack.
TEST_F(OpsFlow, LevelCallRefusedBeyondLevelFour) {
  LoadText(R"(
    top:
      inc b1[0]
      levelcall #top
  )");
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 5);
  EXPECT_EQ(g_ScriptLevel, 4);
  EXPECT_EQ(Vm_GetCallDepth(), 4);
}

TEST_F(OpsFlow, PopFramesRestoresState) {
  LoadText(R"(
      popframes 0
      popframes 2
      waitinput
    back:
      set b1[0], 1
      waitinput
  )");
  // "back" follows 2 + 2 + 1 words: offset 52.
  Vm_PushCall(52, kWaitNone, 4, 1);
  // This frame is on top, so popping two must end with the state of the one below it: offset 52,
  // wait parameter 4 and level 1. popframes 0 comes first and must leave both frames alone.
  Vm_PushCall(40, kWaitMessagePage, 0, 2);
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_ScriptLevel, 1);
  EXPECT_EQ(g_WaitParam, 4);
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_WaitState, kWaitInput);
}

// Restart must empty the call stack, the saved bank copies, the event handlers and the level, and
// call the three hooks in exactly this order. Execution then goes on with the instruction after
// restart, which sets b1[0].
TEST_F(OpsFlow, RestartUnwindsEverything) {
  static std::vector<int> events;
  events.clear();
  g_VmServices.btlEndBattle = [] { events.push_back(1); };
  g_VmServices.optClose = [] {
    events.push_back(23);
    return int32_t{0};
  };
  g_VmServices.deleteButtonGroup0AndChoiceList = [] { events.push_back(2); };
  LoadText(R"(
      restart
      set b1[0], 1
      waitinput
  )");
  Vm_PushCall(32, kWaitOptionScreen, 0, 1);
  Vm_PushCall(32, 0, 0, 0);
  Vm_PushVarBank(1);
  Vm_AddEventHandler(3, 32);
  g_ScriptLevel = 2;
  EXPECT_FALSE(Run());
  EXPECT_EQ(events, (std::vector<int>{1, 23, 2}));
  EXPECT_EQ(Vm_GetCallDepth(), 0);
  EXPECT_EQ(Vm_GetVarBankCopyCount(), 0);
  EXPECT_EQ(g_ScriptLevel, 0);
  EXPECT_EQ(Vm_FindEventHandler(3), 0);
  EXPECT_EQ(g_VarBank1[0], 1);
}

// getreg5 reads 6, the middle value of regs456. The result register then carries -8 into b1[1],
// which makes the bank 2 index negative. The second script shows that index 1999 is still
// accepted.
TEST_F(OpsFlow, RegistersResultAndBank2) {
  LoadText(R"(
      regs012 1, 2, 3
      reg3 4
      regs456 5, 6, 7
      getreg5
      set b1[0], res
      setres -8
      set b1[1], res
      setb2 b1[1], 9       ; negative index: halts
  )");
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_ScriptRegisters[0], 1);
  EXPECT_EQ(g_ScriptRegisters[3], 4);
  EXPECT_EQ(g_ScriptRegisters[6], 7);
  EXPECT_EQ(g_VarBank1[0], 6);
  EXPECT_EQ(g_VarBank1[1], -8);
  LoadText("setb2 1999, -2\nwaitinput\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank2[1999], -2);
}

TEST_F(OpsFlow, SaveInfoTextIsCutOnCharacterBoundary) {
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += "\xe3\x81\x82";  // U+3042, two bytes in Shift-JIS
  LoadText("saveinfo text\"A" + longText + "\"\nsaveinfolen\nwaitinput\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_ResultRegister, 255);  // 'A' + 127 whole characters
  // After the one-byte 'A', two-byte characters start at odd indexes, so 253 holds the lead byte
  // of the last one and 254 its second byte.
  EXPECT_EQ(static_cast<uint8_t>(g_SaveInfoText[253]), 0x82);
  LoadText("saveinfo text\"short\"\nsaveinfo =0\nsaveinfolen\nwaitinput\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_ResultRegister, 0);  // offset 0 clears it
  LoadText("saveinfo =999999\nwaitinput\n");
  EXPECT_TRUE(Run());  // past the pool: halts
}

TEST_F(OpsFlow, StopwatchReadAndTimers) {
  LoadText(R"(
      swstart
      waitinput
      swread 0
      set b1[0], res
      setres 77
      swread 1            ; level 1 of level 0 + 1: fine
      swread 9            ; out of range: register unchanged
      set b1[1], res
      autoclickdelay 100
      autoclick
      waitinput
  )");
  static int posted;
  posted = 0;
  g_VmServices.postAutoClick = [] { ++posted; };
  Run();
  // The time passes while the script waits between swstart and swread, so the reading is exactly
  // 250. Clearing the wait state lets the next Run() continue from there.
  clock_.Advance(250);
  g_WaitState = 0;
  Run();
  EXPECT_EQ(g_VarBank1[0], 250);
  EXPECT_EQ(g_VarBank1[1], 250);  // level 1's stopwatch, then the ignored read
  EXPECT_EQ(posted, 0);
}

TEST_F(OpsFlow, RandomPicksGeneratorByLimit) {
  LoadText(R"(
      random 1
      set b1[0], res
      random 0
      set b1[1], res
      random 1000
      set b1[2], res
      random -5
      set b1[3], res
      waitinput
  )");
  // A value other than 0 beforehand, so that the later 0 proves random 0 wrote a result.
  g_VarBank1[1] = 4;
  Run();
  EXPECT_EQ(g_VarBank1[0], 0);
  EXPECT_EQ(g_VarBank1[1], 0);
  EXPECT_GE(g_VarBank1[2], 0);
  EXPECT_LT(g_VarBank1[2], 1000);
  EXPECT_EQ(g_VarBank1[3], 0);
}

TEST_F(OpsFlow, JumpHandlerFromScriptAndInput) {
  LoadText(R"(
      handler 1, #onright
      handler 14, #onright     ; slot out of range: ignored
      waitinput
      end
    onright:
      inc b1[0]
      ret
  )");
  Run();
  EXPECT_EQ(g_WaitState, kWaitInput);
  // Firing returns 1 when a handler was started. The call saves the current wait, and the
  // handler's ret brings it back, so the script does not run on to end by itself.
  EXPECT_EQ(Vm_FireJumpHandler(kJumpRightUp), 1);
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_WaitState, kWaitInput);  // the interrupted wait is back
  g_WaitState = 0;
  Run();
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
}

// A handler offset that is not an instruction is stored, not a halt: the
// script goes on, and the input that fires it is ignored.
TEST_F(OpsFlow, JumpHandlerThatIsNotAnInstructionIsStoredAndIgnoredWhenFired) {
  LoadText(R"(
      handler 1, =2
      handler 2, =999999
      inc b1[0]
      waitinput
      end
  )");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitInput) << "the script went on";
  EXPECT_EQ(g_VarBank1[0], 1);
  // 2 lies inside the header and 999999 past the end, yet both are kept as given. The offset is
  // checked when the handler fires, which then returns 0.
  EXPECT_EQ(Vm_GetJumpHandler(0, 1), 2);
  EXPECT_EQ(Vm_GetJumpHandler(0, 2), 999999);
  EXPECT_EQ(Vm_FireJumpHandler(1), 0);
  EXPECT_EQ(Vm_FireJumpHandler(2), 0);
  EXPECT_EQ(g_WaitState, kWaitInput) << "nothing fired";
}

TEST_F(OpsFlow, OutsideProgramsAndFolders) {
  static std::vector<std::string> calls;
  calls.clear();
  g_VmServices.setExitLaunch = [](const char* n, int32_t f) { calls.push_back(std::string("set ") + n + std::to_string(f)); };
  g_VmServices.runExitLaunch = [] { calls.push_back("run"); };
  g_VmServices.clearExitLaunch = [] { calls.push_back("clear"); };
  g_VmServices.openFolder = [](const char* n, const char* t) { calls.push_back(std::string("folder ") + n + " " + t); };
  g_VmServices.isFullscreen = [] { return true; };
  g_VmServices.toggleFullscreen = [] { calls.push_back("window"); };
  LoadText(R"(
      launch file"manual.exe", 1, 0
      launch file"tool.exe", 0, 1
      launch =77, 1, 1          ; index past the table: nothing, no halt
      launch file"x.exe", =0x50000000, =0x60000000   ; failed reads count as 0
      clearlaunch
      openfolder file"save", text"Saves"
      waitinput
  )");
  EXPECT_FALSE(Run());
  EXPECT_EQ(calls, (std::vector<std::string>{"set manual.exe1", "set tool.exe0", "run", "clear", "set x.exe0",
                                             "clear", "window", "folder save Saves"}));
  LoadText("openfolder =40, =0\nwaitinput\n");
  EXPECT_TRUE(Run());  // bad file index halts
}

TEST_F(OpsFlow, ClearLevelObjectsOnlyAboveLevelZero) {
  static int32_t layer;
  // -1 means the hook was not called, as must be so at level 0. The second run starts the same
  // script over at level 2, where deletion begins at layer 60.
  layer = -1;
  g_VmServices.deleteSpritesFromLayer = [](int32_t l) { layer = l; };
  LoadText("clearlevel\nwaitinput\n");
  Run();
  EXPECT_EQ(layer, -1);
  g_ScriptIp = Vm_GetFirstInstruction();
  g_WaitState = 0;
  g_ScriptLevel = 2;
  Run();
  EXPECT_EQ(layer, 60);
}

}  // namespace
