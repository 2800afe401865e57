// The backlog level (entering, leaving through the right button or the
// sentinel, refusals), the built-in programs run through the real interpreter
// (quit with and without entry 5, back to the start, ask and clear, the
// return positions they push), resume after load and the system commands.
#include "core/app/app_wiring.h"
#include "core/app/blog_level.h"

#include <string>
#include <vector>

#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "tests/core/vm/vm_fixture.h"
#include "text/backlog_log.h"

namespace {

using namespace Asm;

// The service tables hold plain function pointers, so the fakes are lambdas without captures and
// reach the log of the running test through this pointer. It is valid from SetUp to TearDown.
std::vector<std::string>* g_log = nullptr;

// Runs the backlog level on the real interpreter and backlog, with fakes for the parts that would
// draw. The calls to some of those fakes are noted as text in log_, so a test can check what
// happened last.
class BacklogLevel : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    g_log = &log_;
    // The real wiring goes in before the fakes, since a wiring call made after them could replace
    // them again.
    App_WireBacklogLevel();
    App_WireBacklog();
    g_VmServices.msgWinShow = [](int32_t show, int32_t) { g_log->push_back("show " + std::to_string(show)); };
    g_VmServices.clearFocus = [] { g_log->push_back("focus"); };
    Log_ResetServices();  // the backlog's own needs start absent: the fakes below
    // The reset above also took out this hook, and it is put back with the real function: Log_Init
    // registers the two backlog buttons with the script offsets it returns.
    g_LogServices.buttonScript = Vm_BacklogButtonScript;
    // Hands the caller a small block of its own making and reports success, which lets
    // CommittedLine add a line without a message window.
    g_LogServices.copyMessageLayer = [](int32_t, bool, std::vector<uint8_t>* out) {
      *out = std::vector<uint8_t>(24, 0);
      (*out)[8] = 24;
      return true;
    };
    g_LogServices.setDrawGroupVisible = [](bool on) { g_log->push_back(on ? "view open" : "view closed"); };
    // Reports a block of height 0, so the view has nothing to scroll. The wheel tests and the
    // frame driver test depend on that.
    g_LogServices.createBlock = [](const BacklogEntry&, const BacklogLayout&, int32_t, int32_t, int32_t* h) -> void* {
      *h = 0;
      return nullptr;
    };
  }
  void TearDown() override {
    // Shut down while g_log is still set: closing the view may call the fakes above, and they
    // write through that pointer.
    Log_Shutdown();
    g_log = nullptr;
    VmTest::TearDown();
  }

  // The script: waits at 32 and 36, then the entries the programs call.
  void LoadEntries() {
    // Code starts at offset 32. An instruction without operands takes 4 bytes, an assignment with
    // its two operands 12 and the save point with its number 8. The offsets at the end of this
    // function are worked out by hand from these sizes, so a change to the emitted code means
    // changing them as well.
    CScriptBuilder b;
    b.Emit(0x01000101, {});  // 32 waitinput
    b.Emit(0x01000101, {});  // 36 waitinput
    b.Label("entry5");
    b.Emit(kOpAssign, {B1(0), Imm(5)});
    b.Emit(0x01000401, {});
    b.Label("entry4");
    b.Emit(kOpAssign, {B1(1), Imm(4)});
    b.Emit(0x01000101, {});  // waits inside the call, so its frame can be looked at
    b.Emit(0x01000401, {});
    b.Label("entry3");
    b.Emit(kOpAssign, {B1(2), Imm(3)});
    b.Emit(0x01000101, {});
    b.Label("entry1");
    b.Emit(kOpAssign, {B1(3), Imm(1)});
    b.Emit(0x01000401, {});
    b.Label("resume");
    // The number 77 is what the fake currentMessageId answers in the load test, and it is how the
    // resume finds this line.
    b.Emit(kOpSavePoint, {Raw(77)});
    b.Emit(0x01000101, {});
    b.Label("ret");
    b.Emit(0x01000401, {});
    Load(b);
    // With the sizes above the labels lie at 40, 56, 76, 92, 108 and 120. For example, entry 4 is
    // 40 + 12 + 4 = 56, and entry 3 is 56 + 12 + 4 + 4 = 76 because entry 4 has a wait before its
    // return.
    entry5_ = 40;
    entry4_ = entry5_ + 12 + 4;
    entry3_ = entry4_ + 12 + 4 + 4;
    entry1_ = entry3_ + 12 + 4;
    resume_ = entry1_ + 12 + 4;
    ret_ = resume_ + 8 + 4;
  }
  // The level can be entered only when the backlog holds a committed line, so the tests call this
  // after Log_Init. A failed ASSERT in here leaves just this helper; the calling test goes on.
  void CommittedLine() {
    ASSERT_EQ(Log_AddEntry(0, true), 1);
    ASSERT_EQ(Log_CommitLastEntry(), 1);
  }
  static bool InReservedArea(const uint32_t* p) {
    // The built-in programs live in a reserved stretch behind a script offset, so they can be
    // addressed like script code. The range includes its start and excludes its end.
    const int64_t off = IpOffsetOf(p);
    return off >= g_ScriptReservedOffset && off < g_ScriptReservedOffset + kScriptReservedBytes;
  }

  std::vector<std::string> log_;
  int32_t entry5_ = 0, entry4_ = 0, entry3_ = 0, entry1_ = 0, resume_ = 0, ret_ = 0;
};

TEST_F(BacklogLevel, EnteringAndLeavingRestoresTheInterruptedWait) {
  LoadEntries();
  ASSERT_TRUE(Log_Init(0));
  CommittedLine();
  // Position, wait, parameter and level all get values that differ from those of the level being
  // entered, so a field that is not restored on leaving shows up.
  g_ScriptIp = Vm_JumpTarget(36);
  g_WaitState = kWaitMessagePage;
  g_WaitParam = 7;
  g_ScriptLevel = 1;
  // Both handlers belong to level 2, the level about to be entered, one for a button and one for
  // the wheel, because entering treats the two kinds differently.
  Vm_SetJumpHandler(2, kJumpLeftUp, 32);
  Vm_SetJumpHandler(2, kJumpWheelAway, 32);

  ASSERT_TRUE(Vm_EnterBacklogLevel(g_ScriptIp));
  EXPECT_TRUE(g_InBacklogLevel);
  EXPECT_EQ(g_ScriptLevel, 2);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_EQ(g_ScriptIp, Vm_GetBacklogIdleProgram());
  EXPECT_TRUE(Log_IsViewOpen());
  EXPECT_EQ(Vm_GetJumpHandler(2, kJumpLeftUp), 0);       // the buttons of the new level are cleared
  EXPECT_EQ(Vm_GetJumpHandler(2, kJumpWheelAway), 32);   // the others stay
  int32_t off, w, p, l;
  ASSERT_EQ(Vm_GetCallDepth(), 2);
  ASSERT_TRUE(Vm_PeekCall(0, &off, &w, &p, &l));
  // The lower frame holds the interrupted state as it was: offset 36, the page wait with its
  // parameter 7, and level 1.
  EXPECT_EQ(std::vector<int32_t>({off, w, p, l}), std::vector<int32_t>({36, kWaitMessagePage, 7, 1}));
  ASSERT_TRUE(Vm_PeekCall(1, &off, &w, &p, &l));
  // The sentinel lies above the return frame. Its offset -1 is no script position; its wait state
  // is what tells the frame driver to leave when a return pops this frame.
  EXPECT_EQ(std::vector<int32_t>({off, w, p, l}), std::vector<int32_t>({-1, kWaitBacklogSentinel, 0, 1}));

  // A second entry does nothing.
  ASSERT_TRUE(Vm_EnterBacklogLevel(g_ScriptIp));
  EXPECT_EQ(Vm_GetCallDepth(), 2);

  // The idle program runs through the interpreter and keeps to itself.
  EXPECT_FALSE(Run());
  EXPECT_TRUE(InReservedArea(g_ScriptIp));

  // The right button leaves; a second leave finds nothing to unwind.
  g_InputServices.leaveBacklogLevel();
  g_InputServices.leaveBacklogLevel();
  EXPECT_FALSE(g_InBacklogLevel);
  EXPECT_EQ(IpOffset(), 36);
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  EXPECT_EQ(g_WaitParam, 7);
  EXPECT_EQ(g_ScriptLevel, 1);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
  EXPECT_FALSE(Log_IsViewOpen());
  // Of the logged fakes, the one that hides the view runs last, and the second leave adds nothing
  // after it.
  EXPECT_EQ(log_.back(), "view closed");
}

TEST_F(BacklogLevel, TheWheelEntersAndLeaves) {
  LoadEntries();
  ASSERT_TRUE(Log_Init(0));
  CommittedLine();
  g_ScriptIp = Vm_JumpTarget(36);
  g_WaitState = kWaitMessagePage;
  // The wheel movement is the signed high word of the message parameter: 120 is one notch away
  // from the user, and 0xFF88 is 65416 - 65536 = -120, one notch towards the user.
  constexpr uintptr_t kAway = uintptr_t{120} << 16, kToward = uintptr_t{0xFF88} << 16;
  Inp_OnMouseWheel(kAway, 0);
  ASSERT_TRUE(g_InBacklogLevel);
  EXPECT_EQ(g_ScriptLevel, 1);
  Inp_OnMouseWheel(kAway, 0);  // one short line: nothing to scroll, the level is left
  EXPECT_FALSE(g_InBacklogLevel);
  Inp_OnMouseWheel(kAway, 0);
  ASSERT_TRUE(g_InBacklogLevel);
  // With nothing to scroll, turning the other way leaves as well. The final checks show that
  // entering twice left no frames behind.
  Inp_OnMouseWheel(kToward, 0);
  EXPECT_FALSE(g_InBacklogLevel);
  EXPECT_EQ(IpOffset(), 36);
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  EXPECT_EQ(g_ScriptLevel, 0);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
}

TEST_F(BacklogLevel, TheSentinelWaitLeavesThroughTheFrameDriver) {
  LoadEntries();
  ASSERT_TRUE(Log_Init(0));
  CommittedLine();
  g_ScriptIp = Vm_JumpTarget(32);
  g_WaitState = kWaitMessagePage;
  ASSERT_TRUE(Vm_EnterBacklogLevel(g_ScriptIp));
  // A handler of the backlog level calls the script; its return comes back
  // into the idle program (a reserved-area offset), a second return meets
  // the sentinel.
  ASSERT_EQ(Vm_CallScriptAt(ret_), 1);
  int32_t off;
  // Index 2 is the handler's own frame, on top of the return frame at 0 and the sentinel at 1. Its
  // offset must survive the trip through a signed 32-bit value, hence the cast back before the
  // lookup.
  ASSERT_TRUE(Vm_PeekCall(2, &off, nullptr, nullptr, nullptr));
  EXPECT_TRUE(InReservedArea(Vm_JumpTarget(static_cast<uint32_t>(off))));
  EXPECT_FALSE(Run());  // back in the idle loop, waiting
  EXPECT_TRUE(InReservedArea(g_ScriptIp));
  // Puts the script on a lone return by hand. With the handler's frame already popped, this return
  // meets the sentinel frame and takes its wait state from there.
  g_WaitState = kWaitNone;
  g_ScriptIp = Vm_JumpTarget(static_cast<uint32_t>(ret_));
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitBacklogSentinel);
  // The interpreter merely stops at the sentinel wait. It is the next frame that unwinds the level
  // and brings back offset 32 and the page wait.
  Vm_RunFrame(1000, 0);
  EXPECT_FALSE(g_InBacklogLevel);
  EXPECT_EQ(IpOffset(), 32);
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  EXPECT_EQ(g_ScriptLevel, 0);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
}

TEST_F(BacklogLevel, ABacklogWaitOutsideTheLevelKeepsTheCallStack) {
  LoadEntries();
  ASSERT_TRUE(Log_Init(0));
  // This frame belongs to an ordinary script call. Leaving must do nothing while g_InBacklogLevel
  // is off, or it would pop a frame that is not its own.
  ASSERT_EQ(Vm_PushCall(32, kWaitMessagePage, 0, 0), 1);
  g_ScriptIp = Vm_JumpTarget(36);
  g_WaitState = kWaitBacklogNewer;
  Vm_RunFrame(1000, 0);  // nothing to scroll: the frame driver asks to leave
  EXPECT_EQ(Vm_GetCallDepth(), 1);
  EXPECT_EQ(IpOffset(), 36);
}

TEST_F(BacklogLevel, BackToTheStartFromInsideTheLevelLeavesItFirst) {
  // 32, 36 waits; 40 back to the start; 48 entry 3.
  LoadText("  waitinput\n  waitinput\n  backtostart\n  ret\n  set b1[2], 3\n  waitinput\n");
  // Four instructions of 4 bytes precede entry 3: 32 + 16 = 48.
  ASSERT_TRUE(Vm_AddScriptEntry(3, 48));
  ASSERT_TRUE(Log_Init(0));
  CommittedLine();
  g_ScriptIp = Vm_JumpTarget(36);
  g_WaitState = kWaitMessagePage;
  ASSERT_TRUE(Vm_EnterBacklogLevel(g_ScriptIp));
  // A hot spot's script runs on top of the backlog level and goes back.
  ASSERT_EQ(Vm_CallScriptAt(40), 1);
  EXPECT_FALSE(Run());
  EXPECT_FALSE(g_InBacklogLevel);
  EXPECT_FALSE(Log_IsViewOpen()) << "the view does not stay over the restarted script";
  EXPECT_EQ(Vm_GetCallDepth(), 0);
  EXPECT_EQ(g_ScriptLevel, 0);
  EXPECT_EQ(g_VarBank1[2], 3);
  // The assignment takes 12 bytes and the wait 4, so the script stands at 64, just behind the wait
  // of entry 3.
  EXPECT_EQ(IpOffset(), 48 + 16);
  EXPECT_EQ(g_WaitState, kWaitInput);
}

TEST_F(BacklogLevel, RefusalsChangeNothing) {
  LoadEntries();
  ASSERT_TRUE(Log_Init(0));
  g_ScriptIp = Vm_JumpTarget(32);
  g_WaitState = kWaitMessagePage;
  // No committed line.
  EXPECT_FALSE(Vm_EnterBacklogLevel(g_ScriptIp));
  EXPECT_FALSE(g_InBacklogLevel);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
  CommittedLine();
  // The deepest level.
  g_ScriptLevel = kMaxScriptLevel;
  // The new level would be kMaxScriptLevel + 1, so entering is refused although a committed line
  // now exists.
  EXPECT_FALSE(Vm_EnterBacklogLevel(g_ScriptIp));
  g_ScriptLevel = 0;
  // Room for the return frame only: both pushes are undone.
  for (int i = 0; i < kCallStackFrames - 1; ++i) ASSERT_EQ(Vm_PushCall(32, 0, 0, 0), 1);
  // Emptied so that the last log entry below comes from this attempt and not from the earlier
  // refusals.
  log_.clear();
  EXPECT_FALSE(Vm_EnterBacklogLevel(g_ScriptIp));
  EXPECT_EQ(Vm_GetCallDepth(), kCallStackFrames - 1);
  EXPECT_FALSE(Log_IsViewOpen());
  // The refused entry ends by showing the message window again.
  EXPECT_EQ(log_.back(), "show 1");
  EXPECT_EQ(IpOffset(), 32);
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  EXPECT_EQ(g_ScriptLevel, 0);
}

TEST_F(BacklogLevel, QuitCallsEntry5ThenEnds) {
  LoadEntries();
  ASSERT_TRUE(Vm_AddScriptEntry(5, entry5_));
  // The closing screen answers with the wait that was interrupted. Quitting overrides it, as the
  // test ends in kWaitScriptEnd and not in the message page wait.
  g_VmServices.optClose = [] { return int32_t{kWaitMessagePage}; };
  g_WaitState = kWaitOptionScreen;
  g_ScriptLevel = 1;
  // Result 2 quits. The script pointer goes to the built-in program, which calls entry 5 at offset
  // 40 and ends once that has returned, leaving the call stack empty.
  Vm_HandleOptionResult(2);
  EXPECT_TRUE(InReservedArea(g_ScriptIp));
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], 5);
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
}

TEST_F(BacklogLevel, QuitWithoutEntry5SkipsTheCall) {
  LoadEntries();
  g_VmServices.optClose = [] { return int32_t{0}; };
  g_WaitState = kWaitOptionScreen;
  Vm_HandleOptionResult(2);
  ASSERT_TRUE(InReservedArea(g_ScriptIp));
  EXPECT_EQ(*g_ScriptIp, 0x01000001u);  // starts at its end instruction
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
  EXPECT_EQ(g_VarBank1[0], 0);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
  // An entry that is no instruction is treated the same.
  g_WaitState = kWaitNone;
  // Offset 6 is not a multiple of 4 and lies before the code at 32, so it cannot be an
  // instruction. The program is still returned, but without the call.
  g_ScriptIp = Vm_PrepareQuit(6);
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
}

TEST_F(BacklogLevel, BackToStartCallsEntry4RestartsAndJumps) {
  struct Case {
    const char* what;
    bool entry3;
    int32_t bank2;
    // A value of -1 means that the stop is checked against entry3_, which is not known until
    // LoadEntries has run.
    int64_t waitsAt;
  } cases[] = {{"to entry 3", true, 3, -1}, {"to the first instruction", false, 0, 32}};
  for (const Case& c : cases) {
    LoadEntries();
    // Drops the entries of the previous round; otherwise entry 3 would still be registered in the
    // case that is meant to do without it.
    Vm_ResetLists();
    g_VarBank1[1] = g_VarBank1[2] = 0;
    ASSERT_TRUE(Vm_AddScriptEntry(4, entry4_));
    if (c.entry3) {
      ASSERT_TRUE(Vm_AddScriptEntry(3, entry3_));
    }
    ASSERT_EQ(Vm_PushCall(32, 0, 0, 0), 1);  // dropped by the restart
    g_VmServices.optClose = [] { return int32_t{0}; };
    g_WaitState = kWaitOptionScreen;
    g_ScriptLevel = 1;
    Vm_HandleOptionResult(3);
    EXPECT_TRUE(InReservedArea(g_ScriptIp)) << c.what;
    EXPECT_FALSE(Run());  // waits inside entry 4
    EXPECT_EQ(g_VarBank1[1], 4) << c.what;
    int32_t off;
    // Index 0 is the frame pushed above, so index 1 is the call the program made to entry 4. Its
    // return position is nine words, or 36 bytes, into the reserved area.
    ASSERT_TRUE(Vm_PeekCall(1, &off, nullptr, nullptr, nullptr));
    // The return position is a plain 32-bit offset into the reserved area.
    EXPECT_EQ(static_cast<uint32_t>(off), g_ScriptReservedOffset + 4 * (7 + 2)) << c.what;
    // Ends the wait inside entry 4 by hand. The next run returns into the program, which empties
    // the call stack, resets the level and jumps to the target.
    g_WaitState = kWaitNone;
    EXPECT_FALSE(Run());
    EXPECT_EQ(g_VarBank1[2], c.bank2) << c.what;
    EXPECT_EQ(g_WaitState, kWaitInput) << c.what;
    EXPECT_EQ(Vm_GetCallDepth(), 0) << c.what;
    EXPECT_EQ(g_ScriptLevel, 0) << c.what;
    if (c.waitsAt >= 0) {
      // The wait at 32 has been executed, so the pointer stands at 36.
      EXPECT_EQ(IpOffset(), c.waitsAt + 4) << c.what;
    } else {
      // Entry 3 lies at 76 and has an assignment of 12 bytes and a wait of 4, so the script stops
      // at 92.
      EXPECT_EQ(IpOffset(), entry3_ + 16) << c.what;
    }
  }
}

TEST_F(BacklogLevel, AReturnIntoAnUnpatchedBackToStartGoesToTheFirstInstruction) {
  LoadEntries();
  // As a call stack loaded from a save in a new run would hold it.
  const uint32_t afterCall = g_ScriptReservedOffset + 4 * (7 + 2);
  // Asking for the program without Vm_PrepareBackToStart leaves its targets unset, which is the
  // state this test needs.
  ASSERT_NE(Vm_GetBuiltinProgram(kBuiltinBackToStart), nullptr);
  ASSERT_EQ(Vm_PushCall(static_cast<int32_t>(afterCall), kWaitNone, 0, 0), 1);
  // The lone return at offset 120 pops the frame made by hand and lands in the middle of the
  // program, behind its call.
  g_ScriptIp = Vm_JumpTarget(static_cast<uint32_t>(ret_));
  EXPECT_FALSE(Run());
  EXPECT_EQ(IpOffset(), 36);  // restarted, jumped to 32 and waits there
  EXPECT_EQ(g_WaitState, kWaitInput);
}

TEST_F(BacklogLevel, BackToStartWithoutEntry4JumpsDirectly) {
  LoadEntries();
  g_VmServices.optClose = [] { return int32_t{0}; };
  g_WaitState = kWaitOptionScreen;
  Vm_HandleOptionResult(3);
  EXPECT_EQ(IpOffset(), 32);
  // An unusable entry 4 gives null here, where Vm_PrepareQuit still gives a program: without the
  // call nothing is left to run but the jump, and the caller can do that itself.
  EXPECT_EQ(Vm_PrepareBackToStart(6, 32), nullptr);  // entry 4 no instruction
}

TEST_F(BacklogLevel, AskAndClearReturnsToItsCaller) {
  LoadEntries();
  // The program branches on the result register. Both answers have to end in a return to the
  // caller, with no frame left over.
  for (int answer : {0, 1}) {
    ASSERT_EQ(Vm_PushCall(36, kWaitNone, 0, 0), 1);
    g_ResultRegister = answer;
    g_ScriptIp = g_VmServices.builtinProgram(kBuiltinAskAndClear, 8, 2);
    ASSERT_NE(g_ScriptIp, nullptr);
    // The two arguments are written into the program itself, as its words 1 and 6.
    EXPECT_EQ(g_ScriptIp[1], 8u);
    EXPECT_EQ(g_ScriptIp[6], 2u);
    g_WaitState = kWaitNone;
    EXPECT_FALSE(Run()) << answer;
    // The return goes to 36, the wait there runs, and the pointer ends at 36 + 4 = 40.
    EXPECT_EQ(IpOffset(), 40) << answer;  // after the wait at 36
    EXPECT_EQ(Vm_GetCallDepth(), 0) << answer;
  }
  EXPECT_EQ(Vm_GetBuiltinProgram(0), nullptr);
  EXPECT_EQ(Vm_GetBuiltinProgram(4), nullptr);
  // Program numbers run from 1 to 3. Both ways of asking give the same address, so there is one
  // copy of the program, and it holds the arguments written last.
  EXPECT_EQ(Vm_GetBuiltinProgram(3), g_VmServices.builtinProgram(kBuiltinAskAndClear, 8, 2));
}

TEST_F(BacklogLevel, ProgramsNeedAScript) {
  // No script is loaded in this test. The programs live in the script's reserved area, so without
  // one there is nothing to point to: the getters answer null, the button script answers offset 0,
  // and entering is refused.
  EXPECT_EQ(Vm_GetBuiltinProgram(1), nullptr);
  EXPECT_EQ(Vm_GetBacklogIdleProgram(), nullptr);
  EXPECT_EQ(Vm_PrepareQuit(0), nullptr);
  EXPECT_EQ(Vm_BacklogButtonScript(0), 0);
  EXPECT_FALSE(Vm_EnterBacklogLevel(nullptr));
}

TEST_F(BacklogLevel, AfterALoadEntry1RunsThenTheSavedLine) {
  LoadEntries();
  ASSERT_TRUE(Vm_AddScriptEntry(1, entry1_));
  static int32_t loadedSlot;
  // The variable is static so that a lambda without captures can reach it, and it keeps its value
  // if the test is repeated; hence the reset.
  loadedSlot = -1;
  g_ResumeServices.slotExists = [](int32_t) { return true; };
  g_ResumeServices.loadSave = [](int32_t slot) {
    loadedSlot = slot;
    return 1;
  };
  g_ResumeServices.currentMessageId = [] { return int32_t{77}; };
  g_ResumeServices.restorePersistentEffects = [] { return int32_t{0x4}; };
  // This frame, the level and the backlog flag stand for the game before the load. None of them
  // may survive it.
  ASSERT_EQ(Vm_PushCall(32, kWaitMessagePage, 0, 0), 1);
  g_ScriptLevel = 2;
  g_WaitState = kWaitSaveScreen;
  g_InBacklogLevel = 1;
  ASSERT_TRUE(Sav_RestoreAfterLoad(3));
  EXPECT_EQ(loadedSlot, 3);
  EXPECT_EQ(g_VmFlags, 0x4);
  EXPECT_FALSE(g_InBacklogLevel);
  EXPECT_EQ(g_ScriptLevel, 0);
  // Entry 1 runs first. The saved line is found by its number 77 and waits as the return position,
  // so the return of entry 1 leads there.
  EXPECT_EQ(IpOffset(), entry1_);
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[3], 1);
  EXPECT_EQ(g_WaitState, kWaitInput);
  // The save point at 108 takes 8 bytes and the wait 4, so the script stops at 120.
  EXPECT_EQ(IpOffset(), resume_ + 12);  // the saved line, then its wait
}

TEST_F(BacklogLevel, AMissingSlotLeavesTheGameAsItWas) {
  LoadEntries();
  g_ResumeServices.slotExists = [](int32_t) { return false; };
  // Fails the test when called: the slot has to be checked before anything of the running game is
  // given up.
  g_ResumeServices.loadSave = [](int32_t) {
    ADD_FAILURE() << "a missing slot is not loaded";
    return 0;
  };
  ASSERT_EQ(Vm_PushCall(32, kWaitMessagePage, 0, 0), 1);
  g_ScriptIp = Vm_JumpTarget(36);
  g_ScriptLevel = 1;
  g_WaitState = kWaitSaveScreen;
  EXPECT_FALSE(Sav_RestoreAfterLoad(5));
  EXPECT_EQ(Vm_GetCallDepth(), 1);
  EXPECT_EQ(g_WaitState, kWaitSaveScreen);
  EXPECT_EQ(g_ScriptLevel, 1);
  EXPECT_EQ(IpOffset(), 36);
  // A load that fails after the checks leaves an empty stack.
  g_ResumeServices.slotExists = [](int32_t) { return true; };
  // Now the slot exists but reading it fails. By then the call stack has been cleared, so unlike a
  // missing slot this cannot go back to the old game.
  g_ResumeServices.loadSave = [](int32_t) { return 0; };
  EXPECT_FALSE(Sav_RestoreAfterLoad(5));
  EXPECT_EQ(Vm_GetCallDepth(), 0);
}

TEST_F(BacklogLevel, SystemCommandsOpenScreensOneLevelDeeper) {
  LoadEntries();
  static bool opens;
  g_InputServices.saveScreenOpen = [](uint32_t, int32_t, int32_t) { return opens; };
  g_InputServices.optOpen = [](int32_t, int32_t) { return opens; };
  // The level goes up by one when a screen really opens. A refused screen, an unknown command and
  // a script already at kMaxScriptLevel give the result 0 and leave the level as it was.
  struct Case {
    uint32_t command;
    bool opens;
    int32_t level;
    int32_t result;
    int32_t levelAfter;
  } cases[] = {
      {0xFF030008u, true, 0, kWaitSaveScreen, 1},   {0xFF030009u, false, 0, 0, 0},
      {0xFF03000Au, true, 1, kWaitOptionScreen, 2}, {0xFF03000Au, true, kMaxScriptLevel, 0, kMaxScriptLevel},
      {0xFF030006u, true, 0, 0, 0},  // no quick save yet
      {0xFF03000Bu, true, 0, 0, 0},  {0x12345678u, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    opens = c.opens;
    g_ScriptLevel = c.level;
    // The result is the wait state for the opened screen, or 0 when there is nothing to wait for.
    EXPECT_EQ(Vm_RunSystemCommand(c.command), c.result) << std::hex << c.command;
    EXPECT_EQ(g_ScriptLevel, c.levelAfter) << std::hex << c.command;
  }
  // Command 2 enters the backlog level.
  ASSERT_TRUE(Log_Init(0));
  CommittedLine();
  g_ScriptLevel = 0;
  g_ScriptIp = Vm_JumpTarget(32);
  // Gives 0 even though the level is entered, because entering sets the script pointer and the
  // wait state itself.
  EXPECT_EQ(Vm_RunSystemCommand(0xFF030002u), 0);
  EXPECT_TRUE(g_InBacklogLevel);
  Vm_LeaveBacklogLevel();
}

TEST_F(BacklogLevel, TheBacklogButtonsCallTheirBuiltinScripts) {
  LoadEntries();
  ASSERT_TRUE(Log_Init(0));
  // Log_Init has registered both buttons as script entries, with the offsets the buttonScript hook
  // gave it.
  EXPECT_EQ(Vm_FindScriptEntry(kLogEntryJumpBack), Vm_BacklogButtonScript(0));
  EXPECT_EQ(Vm_FindScriptEntry(kLogEntryReplay), Vm_BacklogButtonScript(1));
  const uint32_t* jumpBack = Vm_JumpTarget(static_cast<uint32_t>(Vm_BacklogButtonScript(0)));
  ASSERT_NE(jumpBack, nullptr);
  // The script is two words long: the button's command, then the same return instruction that ends
  // the entries in LoadEntries.
  EXPECT_EQ(jumpBack[0], 0xF0020301u);
  EXPECT_EQ(jumpBack[1], 0x01000401u);
}

}  // namespace
