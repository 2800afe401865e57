// Message-line, message-window, backlog and style instructions (groups
// 0x8000-0x8004, 0xF004) assembled into scripts and run through the
// interpreter and the frame driver on the real message window, text layers,
// backlog and backlog level.
#include "core/app/app_wiring.h"
#include "core/app/ops_msg.h"

#include <vector>

#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/ops_sprite.h"
#include "core/app/vm_op_groups.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "text/tlayer_services.h"
#include "tests/core/app/ops_sprite_fixture.h"

namespace {

using namespace Asm;
using opstest::LayerText;
using opstest::OpsTest;

// An operand that does not decode. Instructions that read it halt the script, while kOpMsgNop3
// gets past it.
AsmOperand Bad() { return Raw(Vm_MakeRef(12, 0)); }

// The display mode sits in the high half of its operand, so mode 1 becomes 0x00010000.
uint32_t Mode(int32_t displayMode) { return static_cast<uint32_t>(displayMode) << 16; }

// Runs message scripts against the real window, text layers and backlog. Frames come only from
// explicit calls, so a test can look at the state between the interpreter stopping and the wait
// ending.
class OpsMsg : public OpsTest {
 protected:
  // The services are wired before the backlog and the window are created, because both work
  // through them from then on. withGraphics_ is read here, so a derived fixture has to set it
  // before calling this.
  void SetUp() override {
    OpsTest::SetUp();
    Start(withGraphics_);
    g_OptionWord2 = 0;
    App_WireTextLayers();
    App_WireMessageWindow();
    App_WireBacklogLevel();
    App_WireBacklog();
    App_WireBacklogView();
    // The instruction groups join last, as at engine start.
    Vm_ClearOps();
    Vm_InstallOpGroups();
    // Reads the mode word straight from the global, so a test starts or ends skipping by assigning
    // g_ModeWord.
    g_VmServices.getModeWord = [] { return g_ModeWord; };
    ASSERT_TRUE(Log_Init(0));
    ASSERT_TRUE(MsgWin_Create());
  }
  // The backlog and the window go first, while the services and the scene of the base fixture
  // still exist.
  void TearDown() override {
    Log_Shutdown();
    MsgWin_Destroy();
    OpsTest::TearDown();
  }

  // Lists the kinds of the commands still queued, in order. Commands that have already finished no
  // longer appear.
  static std::vector<int32_t> Queue() {
    std::vector<int32_t> k;
    for (int32_t i = 0; i < g_MessageWindow->QueuedCount(); ++i) k.push_back(g_MessageWindow->Command(i).kind);
    return k;
  }
  // Serves frames until the wait clears (at most n).
  static int Frames(int n = 20) {
    int i = 0;
    while (g_WaitState != kWaitNone && i < n) {
      // Game time starts at 10000 and advances 17 ms a frame, about 60 frames a second.
      Vm_RunFrame(uint32_t(10000 + 17 * i), 0);
      ++i;
    }
    // The number of frames served. A result equal to n can mean that the wait never cleared, which
    // is how a test shows that a page is still held.
    return i;
  }
  // A line: voice, name, text, message id, display mode, slot 0.
  static void Line(CScriptBuilder& b, int32_t voice, const char* name, const char* text, int32_t id, int32_t mode) {
    // A null name or text is passed as a raw 0, which the instruction takes as absent rather than
    // as an empty string.
    b.Emit(kOpMsgLine, {Raw(uint32_t(voice)), name ? Text(name) : Raw(0), text ? Text(text) : Raw(0), Raw(uint32_t(id)),
                        Raw(Mode(mode)), Imm(0)});
  }

  bool withGraphics_ = false;
};

// Follows one line from the instruction to the end of its page. The backlog entry is only filled
// while the page is up and becomes committed when the page ends.
TEST_F(OpsMsg, ALineSetsTheWindowTheBacklogAndTheReadFlagThenWaitsForItsPage) {
  CScriptBuilder b;
  // Message ids index the read flags, so the script has to declare enough of them for id 3.
  b.SetReadFlagCount(16);
  Line(b, 0, "Ann", "Hello", 3, 1);
  b.Emit(kOpAssign, {B1(0), Imm(1)});
  Load(b);
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  EXPECT_EQ(LayerText(MsgWin_GetTextLayer(1)), "Hello");
  EXPECT_EQ(LayerText(MsgWin_GetTextLayer(0)), "Ann");
  EXPECT_TRUE(g_MessageWindow->WindowMask() & kMsgMaskScript) << "shown";
  EXPECT_EQ(Sav_TestReadFlag(3), 1);
  ASSERT_EQ(g_Backlog->Count(), 1);
  EXPECT_EQ(g_Backlog->Newest()->state, kLogFilled);
  EXPECT_EQ(Queue(), (std::vector<int32_t>{kMsgCmdPageWait})) << "the text shows at once; the page waits";
  // Three frames asked for and three served: nothing but a click or skipping ends this page.
  EXPECT_EQ(Frames(3), 3);
  EXPECT_EQ(g_WaitState, kWaitMessagePage) << "no click yet";
  g_ModeWord = 0x1;  // skipping ends the page
  Frames();
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_EQ(g_Backlog->Newest()->state, kLogCommitted);
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 1);
}

// Narration (no name) and a name without text are lines like any other: each
// enters the backlog, is committed at its page end and is saved with the rest.
TEST_F(OpsMsg, LinesWithoutANameOrWithoutTextEnterTheBacklog) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {{"Ann", "Hello"}, {nullptr, "It rained."}, {"Ann", nullptr}, {nullptr, "The end."}};
  CScriptBuilder b;
  b.SetReadFlagCount(16);
  int32_t id = 1;
  for (const Case& c : cases) Line(b, 0, c.name, c.text, id++, 1);
  Load(b);
  int32_t n = 0;
  // Each Run stops at the page wait of one line, so the loop serves exactly one page per case.
  for (const Case& c : cases) {
    EXPECT_FALSE(Run());
    ++n;
    const char* what = c.text ? c.text : c.name;
    ASSERT_EQ(g_Backlog->Count(), n) << what;
    EXPECT_EQ(g_Backlog->Newest()->state, kLogFilled) << what;
    g_ModeWord = 0x1;  // skipping ends the page
    Frames();
    // Skipping is switched off again so that the next line stops at its page and can be seen in
    // the filled state.
    g_ModeWord = 0;
    EXPECT_EQ(g_Backlog->Newest()->state, kLogCommitted) << what;
    // The line with only a name must take up room too, otherwise it could not be laid out in the
    // backlog.
    EXPECT_GT(g_Backlog->Newest()->height, 0) << what;
  }
  EXPECT_TRUE(Run());
  // The saved block holds all four lines; reading it back skips only the
  // line without text, which has nothing to show.
  std::vector<uint8_t> block(1 << 20);
  const uint32_t size = Log_Serialize(block.data(), uint32_t(block.size()));
  ASSERT_GT(size, 4u);
  // The block begins with the number of entries, counting the one without text.
  EXPECT_EQ(block[0], 4);
  Log_Reset();
  ASSERT_EQ(g_Backlog->Count(), 0);
  // The whole block is consumed even though one entry is dropped, so data stored after it would
  // still be found at the right place.
  EXPECT_EQ(Log_Deserialize(block.data(), size), size);
  ASSERT_EQ(g_Backlog->Count(), 3);
  // Entries read back count as committed at once; there is no page left that could commit them.
  EXPECT_EQ(g_Backlog->NewestCommitted(), g_Backlog->Newest());
  EXPECT_TRUE(g_Backlog->Newest()->name.empty()) << "narration has no name record";
}

TEST_F(OpsMsg, DisplayModesQueueTheirCommands) {
  struct Case {
    int32_t mode, voice;
    std::vector<int32_t> queue;
  } cases[] = {
      {0, 0, {}},
      {1, 0, {kMsgCmdPageWait}},
      {2, 0, {kMsgCmdWaitReveal, kMsgCmdCommitLog}},
      {3, 4, {kMsgCmdWaitReveal, kMsgCmdPageWait}},
      {7, 0, {}},
  };
  // What stays queued after the line: commands that end at once (the whole
  // text, the voice start, the backlog commit) have already run.
  for (const Case& c : cases) {
    // Each case compares the whole queue, so commands left by the previous mode have to go first.
    MsgWin_FlushCommands();
    CScriptBuilder b;
    b.SetReadFlagCount(16);
    // Four index entries make voice number 4 of the mode 3 case a valid one.
    b.FileIndex("v1");
    b.FileIndex("v2");
    b.FileIndex("v3");
    b.FileIndex("v4");
    Line(b, c.voice, nullptr, "Text", 1, c.mode);
    Load(b);
    EXPECT_FALSE(Run());
    // Mode 1 leaves only the page wait because its text is already complete, while mode 3 first
    // waits for the text to be revealed. Modes 0 and 7 leave nothing queued.
    EXPECT_EQ(Queue(), c.queue) << "mode " << c.mode;
  }
}

// The appended text joins the page on the layer and in the backlog entry, while the character
// count starts again with each text.
TEST_F(OpsMsg, AppendedTextAndPageWait) {
  CScriptBuilder b;
  b.SetReadFlagCount(16);
  Line(b, 0, "Ann", "One", 2, 0);
  b.Emit(kOpMsgAppend, {Raw(0), Raw(0), Text("Two"), Raw(Mode(1)), Imm(0)});
  b.Emit(kOpMsgPageWait, {Imm(-1)});
  Load(b);
  // Runs the first line and steps over its wait; the Run further down then executes the append.
  RunPastWait();
  MsgWin_FlushCommands();
  EXPECT_FALSE(Run());
  EXPECT_EQ(LayerText(MsgWin_GetTextLayer(1)), "OneTwo");
  EXPECT_EQ(g_MessageWindow->CharacterCount(), 3u) << "the auto delay counts the last text put";
  EXPECT_EQ(Queue(), (std::vector<int32_t>{kMsgCmdPageWait}));
  EXPECT_EQ(g_Backlog->Count(), 1) << "the same entry, updated";
  MsgWin_FlushCommands();
  // The wait is cleared by hand so that the page wait instruction runs without a frame in between.
  g_WaitState = kWaitNone;
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  ASSERT_EQ(Queue(), (std::vector<int32_t>{kMsgCmdPageWait}));
  EXPECT_EQ(g_MessageWindow->Command(0).value, 0) << "-1 is taken as 0";
}

// While the level is open a line must not touch the window or the backlog. It sets a one-frame
// wait and leaves the instruction pointer on itself, so it is tried again each frame until the
// level closes.
TEST_F(OpsMsg, ALineInsideTheBacklogLevelWaitsFramesWithoutSpinningAndRunsAfterIt) {
  CScriptBuilder b;
  b.SetReadFlagCount(16);
  Line(b, 0, nullptr, "Later", 4, 0);
  Load(b);
  // Kept to show that the pointer stays on the line and the instruction is not lost.
  const uint32_t* line = g_ScriptIp;
  g_InBacklogLevel = 1;
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_FALSE(Run()) << "the interpreter gives the frame back";
    EXPECT_EQ(g_WaitState, kWaitOneFrame);
    EXPECT_EQ(g_ScriptIp, line);
    // The frame driver ends the one-frame wait, which makes the next pass try the line again.
    Vm_RunFrame(1000 + 17 * pass, 0);
    EXPECT_EQ(g_WaitState, kWaitNone);
  }
  EXPECT_EQ(g_Backlog->Count(), 0) << "nothing of the line ran";
  EXPECT_EQ(Sav_TestReadFlag(4), 0);
  g_InBacklogLevel = 0;
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  EXPECT_EQ(LayerText(MsgWin_GetTextLayer(1)), "Later");
}

// Enters the level twice: first with an empty backlog, which is refused without halting, then
// after a committed line, which works.
TEST_F(OpsMsg, EnteringAndLeavingTheBacklogLevel) {
  CScriptBuilder b;
  b.SetReadFlagCount(16);
  b.Emit(kOpLogEnter, {});  // no committed line: refused
  b.Emit(kOpLogInLevel, {});
  b.Emit(kOpAssign, {B1(0), Res()});
  Line(b, 0, "Ann", "Seen", 1, 0);
  b.Label("open");
  b.Emit(kOpLogEnter, {});
  b.Label("back");
  b.Emit(kOpLogInLevel, {});
  b.Emit(kOpAssign, {B1(1), Res()});
  b.Emit(kOpLogScrollNewer, {});  // outside the level: nothing
  b.Emit(kOpAssign, {B1(2), Imm(1)});
  Load(b);
  // The query after the second enter will store 0 here, so a starting value of 7 shows whether the
  // script has already got that far.
  g_VarBank1[1] = 7;
  // Runs through the refused enter and the query, whose result is 0, and stops at the line.
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], 0);
  // The line has display mode 0, so its page ends by itself. The end commits the entry, and the
  // second enter needs a committed one.
  Frames();
  ASSERT_EQ(g_Backlog->Newest()->state, kLogCommitted);
  // The enter instruction moves the interpreter into the idle program of the level.
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_InBacklogLevel, 1);
  EXPECT_EQ(g_ScriptLevel, 1);
  EXPECT_TRUE(Log_IsViewOpen());
  EXPECT_EQ(g_VarBank1[1], 7) << "the script after the instruction waits";
  Vm_LeaveBacklogLevel();
  EXPECT_EQ(g_InBacklogLevel, 0);
  EXPECT_EQ(g_ScriptLevel, 0);
  EXPECT_FALSE(Log_IsViewOpen());
  // Clears the wait that the idle program left, so that the interrupted script can go on.
  g_WaitState = kWaitNone;
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[1], 0);
  EXPECT_EQ(g_VarBank1[2], 1);
}

// The enter instruction saves the place after itself. Running the leave instruction from inside
// the level must bring the script back there, whatever address the leave was run from.
TEST_F(OpsMsg, TheLeaveInstructionReturnsToTheInterruptedPlace) {
  CScriptBuilder b;
  b.SetReadFlagCount(16);
  Line(b, 0, "Ann", "Seen", 1, 0);
  b.Emit(kOpLogEnter, {});
  b.Emit(kOpAssign, {B1(0), Imm(5)});
  b.Label("leave");
  b.Emit(kOpLogLeave, {});
  b.Emit(kOpAssign, {B1(1), Imm(6)});
  Load(b);
  EXPECT_FALSE(Run());
  Frames();
  EXPECT_FALSE(Run());
  ASSERT_EQ(g_InBacklogLevel, 1);
  // Run the leave instruction in place of the idle program.
  g_WaitState = kWaitNone;
  const uint32_t* leave = g_ScriptIp;
  // Steps from instruction to instruction by the length in the low byte, so an operand word with
  // the same value cannot be taken for the opcode.
  for (const uint32_t* p = Vm_GetFirstInstruction(); p < Vm_ScriptEnd(); p += (*p & 0xFF)) {
    if (*p == kOpLogLeave) {
      leave = p;
      break;
    }
  }
  // If the search finds nothing, the pointer is still in the idle program and this stops the test
  // before it runs the wrong code.
  ASSERT_EQ(*leave, kOpLogLeave);
  g_ScriptIp = leave;
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_InBacklogLevel, 0);
  EXPECT_EQ(g_VarBank1[0], 5) << "continued after the enter instruction";
  // After the return the script meets the same leave instruction in its normal course, now outside
  // the level, and passes it without effect.
  EXPECT_EQ(g_VarBank1[1], 6);
}

// With effects off, show, hide and fade each take effect at once and hold the script for one
// frame, so the test clears three waits by hand. The opacity instructions set none.
TEST_F(OpsMsg, WindowShowHideFadeAndOpacity) {
  CScriptBuilder b;
  b.Emit(kOpMsgShow, {});
  b.Emit(kOpMsgHide, {});
  b.Emit(kOpMsgFadeOut, {Imm(300)});
  b.Emit(kOpMsgSetOpacity, {Imm(90)});
  b.Emit(kOpMsgGetOpacity, {});
  b.Emit(kOpAssign, {B1(0), Res()});
  Load(b);
  g_OptionWord &= ~kOptScreenEffects;
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitOneFrame);
  EXPECT_TRUE(g_MessageWindow->WindowMask() & kMsgMaskScript);
  g_WaitState = kWaitNone;
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitOneFrame);
  EXPECT_FALSE(g_MessageWindow->WindowMask() & kMsgMaskScript);
  g_WaitState = kWaitNone;
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitOneFrame) << "effects off: hidden at once, one frame";
  EXPECT_EQ(g_MessageWindow->QueuedCount(), 0);
  g_WaitState = kWaitNone;
  // The opacity read back is the 90 just written, and the script reaches its end.
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 90);
  EXPECT_EQ(g_MsgWinOpacity, 90);
  EXPECT_EQ(g_MsgWinServices.windowOpacity(), 90) << "the window's own picture follows";

  CScriptBuilder fade;
  fade.Emit(kOpMsgFadeOut, {Imm(300)});
  Load(fade);
  // With effects on the same fade becomes a queued command, and the script waits on the message
  // page until it is done.
  g_OptionWord |= kOptScreenEffects;
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  EXPECT_EQ(Queue(), (std::vector<int32_t>{kMsgCmdFadeOut}));
}

// Shows what the record instructions store and that a failed one stores nothing: the bad third
// operand halts the script before the 9 of the first reaches the record.
TEST_F(OpsMsg, BacklogRecordsAndLayoutHaltOnOperandsThatDoNotDecode) {
  CScriptBuilder b;
  b.Emit(kOpLogRecord4, {Imm(1), Imm(2), Imm(3), Imm(4)});
  std::vector<AsmOperand> nineteen, twenty;
  for (int i = 0; i < 19; ++i) nineteen.push_back(Imm(100 + i));
  for (int i = 0; i < 20; ++i) twenty.push_back(Imm(200 + i));
  // The long form runs first so that the 19-word form has something to leave alone: it overwrites
  // words 0 to 18 with 100 to 118, and word 19 stays 219.
  b.Emit(kOpLogLayout20, twenty);
  b.Emit(kOpLogLayout19, nineteen);
  b.Emit(kOpAssign, {B1(0), Imm(1)});
  b.Emit(kOpLogRecord5, {Imm(9), Imm(9), Bad(), Imm(9), Imm(9)});
  b.Emit(kOpAssign, {B1(1), Imm(1)});
  Load(b);
  EXPECT_TRUE(Run());
  // Run returns true for a halted script as well, so the null instruction pointer is what tells a
  // halt from a normal end.
  EXPECT_EQ(g_ScriptIp, nullptr) << "halted";
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_VarBank1[1], 0);
  EXPECT_EQ(g_BacklogExtraRecord[0], 1);
  EXPECT_EQ(g_BacklogExtraRecord[3], 4);
  // The four-operand form fills the fifth word with -1.
  EXPECT_EQ(g_BacklogExtraRecord[4], -1);
  EXPECT_EQ(g_BacklogLayoutRecord.w[0], 100);
  EXPECT_EQ(g_BacklogLayoutRecord.w[18], 118);
  EXPECT_EQ(g_BacklogLayoutRecord.w[19], 219) << "word 19 keeps its value";
}

// Runs the small setting instructions in one script and checks the globals afterwards. The flag is
// set and then cleared, so its final value is 0.
TEST_F(OpsMsg, FlagsStyleSlotInfoAndReset) {
  CScriptBuilder b;
  b.SetReadFlagCount(16);
  Line(b, 0, "Ann", "Hi", 1, 0);
  b.Emit(kOpMsgFlagSet, {});
  b.Emit(kOpMsgStyle, {Imm(1), Imm(2), Imm(3), Imm(0)});
  b.Emit(kOpSlotInfoStyleSet, {Imm(3)});
  b.Emit(kOpSlotInfoStyleGet, {});
  b.Emit(kOpAssign, {B1(0), Res()});
  b.Emit(kOpMsgWord1, {Imm(11)});
  b.Emit(kOpMsgWord2, {Imm(12)});
  b.Emit(kOpMsgClearText, {});
  b.Emit(kOpLogReset, {});
  b.Emit(kOpMsgReadOnlyA, {Imm(5)});
  // None of the three operands decodes, yet the script goes on, as the value 1 in b1[1] shows.
  b.Emit(kOpMsgNop3, {Bad(), Bad(), Bad()});
  b.Emit(kOpAssign, {B1(1), Imm(1)});
  b.Emit(kOpMsgFlagClear, {});
  b.Emit(kOpMsgReadOnlyB, {Bad()});
  b.Emit(kOpAssign, {B1(2), Imm(1)});
  Load(b);
  RunPastWait();
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_ScriptIp, nullptr);
  EXPECT_EQ(g_VarBank1[0], 3);
  EXPECT_EQ(g_VarBank1[1], 1);
  EXPECT_EQ(g_VarBank1[2], 0) << "the read-only word that does not decode halts";
  EXPECT_EQ(g_MsgScriptSettings.flagWord, 0);
  EXPECT_EQ(g_MsgWinSettingA, 11);
  EXPECT_EQ(g_MsgWinSettingB, 12);
  const MsgWinStyle st = MsgWin_GetStyle();
  EXPECT_EQ(st.style, 1);
  EXPECT_EQ(st.row, 2);
  EXPECT_EQ(st.index, 3);
  // The line had put text on the layer and an entry in the backlog; the clear and the reset remove
  // one each.
  EXPECT_EQ(LayerText(MsgWin_GetTextLayer(1)), "");
  EXPECT_EQ(g_Backlog->Count(), 0);
}

class OpsMsgPictures : public OpsMsg {
 protected:
  // The flag has to be set before the base SetUp, which uses it to start the device. The picture
  // is written afterwards, when the data directory exists.
  void SetUp() override {
    withGraphics_ = true;
    OpsMsg::SetUp();
    WriteImage("frame.th", 64, 64, opstest::Solid(64, 64, 0xFF808080u));
    WriteDef("frame", "src = frame.th\nxpos = 0\nypos = 0\n");
  }
};

TEST_F(OpsMsgPictures, PicturesGoOnTheWindowLayersHiddenAndAreDeletedByLayer) {
  CScriptBuilder b;
  // Set before the pictures are made: those that follow the window opacity take 77 as their master
  // alpha on creation.
  b.Emit(kOpMsgSetOpacity, {Imm(77)});
  b.Emit(kOpMsgPicture, {File("frame")});
  b.Emit(kOpAssign, {B1(0), Res()});
  b.Emit(kOpMsgPictureAB, {File("frame"), Imm(0)});
  b.Emit(kOpAssign, {B1(1), Res()});
  b.Emit(kOpMsgPictureHigh, {File("frame"), Imm(1)});
  b.Emit(kOpAssign, {B1(2), Res()});
  b.Emit(kOpLogPicture, {File("frame")});
  b.Emit(kOpAssign, {B1(3), Res()});
  // A picture that cannot be found gives the result 0 and does not halt the script.
  b.Emit(kOpMsgPicture19, {File("nothing")});
  b.Emit(kOpAssign, {B1(4), Res()});
  Load(b);
  EXPECT_TRUE(Run());
  // The layers follow from the instruction and its selector: 13 for the plain form, 11 for AB with
  // 0, 14 for High with 1 and 17 for the backlog picture.
  const int32_t layers[] = {13, 11, 14, 17};
  for (int i = 0; i < 4; ++i) {
    Sprite* s = Spr_FindById(uint32_t(g_VarBank1[i]));
    ASSERT_NE(s, nullptr) << i;
    EXPECT_EQ(s->layer, layers[i]);
    EXPECT_EQ(s->state.show & kSprShowLayer, 0u) << "hidden until the window shows it";
    // Only the first two, on layers 13 and 11, follow the opacity of the window.
    EXPECT_EQ((s->flags & kSprFlagMasterAlpha) != 0, i < 2) << i;
    if (i < 2) {
      EXPECT_EQ(s->state.masterAlpha, 77);
    }
  }
  EXPECT_EQ(g_VarBank1[4], 0);
  CScriptBuilder del;
  del.Emit(kOpMsgSetOpacity, {Imm(20)});
  del.Emit(kOpLogDeletePicture, {});
  Load(del);
  EXPECT_TRUE(Run());
  // A later opacity change reaches pictures that already exist, while the backlog delete has taken
  // only the one on layer 17.
  EXPECT_EQ(Spr_FindById(uint32_t(g_VarBank1[0]))->state.masterAlpha, 20);
  EXPECT_EQ(Spr_FindById(uint32_t(g_VarBank1[3])), nullptr);
  CScriptBuilder all;
  all.Emit(kOpMsgDeletePictures, {});
  Load(all);
  EXPECT_TRUE(Run());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Spr_FindById(uint32_t(g_VarBank1[i])), nullptr) << i;
}

// The window on its real pictures (the sprite factories), beside the
// script's own pictures.
class OpsMsgWindowSprites : public OpsMsgPictures {
 protected:
  // The base class created the window before its pictures were wired. It is destroyed and created
  // again so that it loads the images written here.
  void SetUp() override {
    OpsMsgPictures::SetUp();
    WriteImage("sys_tm_files01.EPA", 700, 620, opstest::Solid(700, 620, 0xFF808080u));
    WriteImage("sys_mw_w10.EPA", 64, 64, opstest::Solid(64, 64, 0xFF000080u));
    MsgWin_Destroy();
    App_WireMessageWindowPictures();
    ASSERT_TRUE(MsgWin_Create());
  }
  // False for a missing sprite as well as for a hidden one, so a true result also proves that the
  // sprite exists.
  static bool RevealedByLayer(uint32_t id) {
    Sprite* s = Spr_FindById(id);
    return s && (s->state.show & kSprShowLayer) != 0;
  }
};

// A script that deletes every sprite takes the window's pictures with it;
// once the commits have freed them the window must hold none of them, and
// showing, waiting and shutting down afterwards touch no freed record.
TEST_F(OpsMsgWindowSprites, DeletingEverySpriteLeavesTheWindowNoFreedPicture) {
  for (bool deleteAllForm : {false, true}) {
    SCOPED_TRACE(deleteAllForm ? "0x04000201" : "0x04000102 -1");
    // Each pass needs a new window, because the previous one ended with all its pictures deleted.
    MsgWin_Destroy();
    ASSERT_TRUE(MsgWin_Create());
    CScriptBuilder b;
    b.Emit(kOpMsgStyle, {Imm(0), Imm(0), Imm(2), Imm(0)});
    b.Emit(kOpMsgShow, {});
    Load(b);
    RunPastWait();
    Sprite* a = g_MessageWindow->ImageA();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(Spr_IsInScene(a));
    MsgWin_QueueCommand(kMsgCmdPageWait, 0);  // the wait icon joins the scene
    ASSERT_GE(g_MessageWindow->CurrentWaitIcon(), 0);

    CScriptBuilder del;
    if (deleteAllForm) {
      del.Emit(kOpSprDeleteAll, {});
    } else {
      del.Emit(kOpSprDelete, {Imm(-1)});
    }
    Load(del);
    EXPECT_TRUE(Run());
    // Deleted sprites are freed by the commits and not by the instruction. The window has to drop
    // its pointers by then.
    Gfx_CommitFrame(0);
    Gfx_CommitFrame(0);
    EXPECT_EQ(g_SpriteCount, 0u);
    EXPECT_EQ(g_MessageWindow->ImageA(), nullptr);
    EXPECT_EQ(g_MessageWindow->CurrentWaitIcon(), -1);

    // From here on each call would use a window image or a wait icon if one were still held.
    // Changing the style and the opacity belongs to this, as both normally act on the images.
    MsgWin_FlushCommands();
    MsgWin_Show(0, 0);
    MsgWin_Show(1, 0);
    MsgWin_QueueCommand(kMsgCmdPageWait, 0);
    g_MessageWindow->SetStyle(0, 1, 3, true);
    MsgWin_SetOpacity(0, 40);
    EXPECT_FALSE(MsgWin_IsWindowAnimRunning());
    MsgWin_FlushCommands();
  }
}

// Deleting the window pictures (layers 11-15) takes the script's pictures
// and leaves the window's own images, which share those layers.
TEST_F(OpsMsgWindowSprites, DeletingTheWindowPicturesKeepsTheWindowsOwnImages) {
  CScriptBuilder b;
  b.Emit(kOpMsgStyle, {Imm(0), Imm(0), Imm(0), Imm(0)});
  b.Emit(kOpMsgPicture, {File("frame")});
  b.Emit(kOpAssign, {B1(0), Res()});
  b.Emit(kOpMsgDeletePictures, {});
  b.Emit(kOpMsgShow, {});
  Load(b);
  // The show instruction comes last, so its wait is the one stepped over and the delete has
  // already run.
  RunPastWait();
  Gfx_CommitFrame(0);
  Gfx_CommitFrame(0);
  EXPECT_EQ(Spr_FindById(uint32_t(g_VarBank1[0])), nullptr);
  Sprite* a = g_MessageWindow->ImageA();
  ASSERT_NE(a, nullptr);
  // The window's image must be in the scene, unmarked and shown. An image that was only marked for
  // deletion would still pass the null check above.
  EXPECT_TRUE(Spr_IsInScene(a));
  EXPECT_EQ(a->state.stateFlags & kSprStateDeleted, 0u);
  EXPECT_NE(a->state.show & kSprShowLayer, 0u);
}

// The script's window pictures on layers 11-14 show and hide with the
// window, also when made while the window is already shown; the skip and
// auto pictures follow the frame driver's indicators.
TEST_F(OpsMsgWindowSprites, WindowPicturesShowAndHideWithTheWindow) {
  CScriptBuilder b;
  b.Emit(kOpMsgStyle, {Imm(0), Imm(0), Imm(0), Imm(0)});
  b.Emit(kOpMsgPicture, {File("frame")});
  b.Emit(kOpAssign, {B1(0), Res()});
  b.Emit(kOpMsgPictureAB, {File("frame"), Imm(0)});
  b.Emit(kOpAssign, {B1(1), Res()});
  b.Emit(kOpMsgPictureHigh, {File("frame"), Imm(1)});
  b.Emit(kOpAssign, {B1(2), Res()});
  b.Emit(kOpMsgPictureHigh, {File("frame"), Imm(0)});
  b.Emit(kOpAssign, {B1(3), Res()});
  Load(b);
  EXPECT_TRUE(Run());
  // The window has not been shown yet, so none of the four pictures may be visible.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(RevealedByLayer(uint32_t(g_VarBank1[i]))) << i;
  CScriptBuilder show;
  show.Emit(kOpMsgShow, {});
  show.Emit(kOpMsgPicture, {File("frame")});  // made while shown
  show.Emit(kOpAssign, {B1(4), Res()});
  Load(show);
  // Stops at the wait of the show instruction. The fifth picture is made only by the next Run,
  // when the window is already visible.
  RunPastWait();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(RevealedByLayer(uint32_t(g_VarBank1[i]))) << i;
  EXPECT_NE(g_MessageWindow->ImageA()->state.show & kSprShowLayer, 0u);
  EXPECT_TRUE(Run());
  EXPECT_TRUE(RevealedByLayer(uint32_t(g_VarBank1[4])));
  CScriptBuilder hide;
  hide.Emit(kOpMsgHide, {});
  Load(hide);
  RunPastWait();
  // Hiding takes all five, including the picture that was made while the window was shown.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(RevealedByLayer(uint32_t(g_VarBank1[i]))) << i;

  CScriptBuilder ind;
  ind.Emit(kOpMsgPicture19, {File("frame")});
  ind.Emit(kOpAssign, {B1(5), Res()});
  Load(ind);
  RunPastWait();
  EXPECT_FALSE(RevealedByLayer(uint32_t(g_VarBank1[5])));
  g_ModeWord |= 0x1;  // skipping: the driver shows layer 19
  // The indicator changes when a frame is served, not when the mode word is written.
  Vm_RunFrame(20000, 0);
  EXPECT_TRUE(RevealedByLayer(uint32_t(g_VarBank1[5])));
  CScriptBuilder more;
  more.Emit(kOpMsgPicture19, {File("frame")});  // joins the shown indicator
  more.Emit(kOpAssign, {B1(6), Res()});
  more.Emit(kOpMsgPicture20, {File("frame")});  // auto is off: waits hidden
  more.Emit(kOpAssign, {B1(7), Res()});
  Load(more);
  RunPastWait();
  // Layer 19 is showing, so a picture added to it appears at once, without another frame. Layer 20
  // is off and its new picture stays hidden.
  EXPECT_TRUE(RevealedByLayer(uint32_t(g_VarBank1[6])));
  EXPECT_FALSE(RevealedByLayer(uint32_t(g_VarBank1[7])));
  g_ModeWord = 0;
  // With the mode word back at 0 the next frame hides layer 19, including the picture that joined
  // it late.
  Vm_RunFrame(20017, 0);
  EXPECT_FALSE(RevealedByLayer(uint32_t(g_VarBank1[6])));
}

}  // namespace
