// The confirm dialog asked by scripts in the real interpreter and answered
// through the game's window procedure with posted messages, on the headless
// device: a click on "yes" puts 1 in the result register, "no", Esc and the
// right button put 0, a click beside the buttons answers nothing, the keys
// move between the buttons and choose; the dialog's frames against golden
// images; one question at a time, answers that stay given, types outside the
// table refused, the skippable questions, the system voices and the click
// sounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/cfg_settings.h"
#include "scene/anm_services.h"
#include "scene/draw_list.h"
#include "tests/ui/ui_fixture.h"

namespace dlg_confirm_test {

using uitest::UiTest;

constexpr int32_t kWinX = 211, kWinY = 338, kWinW = 604, kWinH = 154;
constexpr int32_t kSheetW = 512, kSheet1H = 648, kSheet2H = 456;

std::vector<uint32_t> Crop(const std::vector<uint32_t>& px, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  std::vector<uint32_t> out;
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) out.push_back(px[size_t(y) * kScreenWidth + size_t(x)]);
  return out;
}
std::vector<uint32_t> WindowArea(const std::vector<uint32_t>& px) {
  return Crop(px, kWinX, kWinY + kWindowBand, kWinW, kWinH);
}
uint32_t At(const std::vector<uint32_t>& px, int32_t x, int32_t gameY) {
  return px[size_t(gameY + kWindowBand) * kScreenWidth + size_t(x)] & 0xFFFFFFu;
}

void Fill(std::vector<uint32_t>& px, int32_t stride, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t c) {
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) px[size_t(y) * stride + size_t(x)] = c;
}

// The message cells of the two sheets (as the dialog cuts them) and a
// colour for each, with a white bar whose length tells the entry.
struct TestCell {
  int32_t srcY, w, h;
};
constexpr TestCell kCells1[11] = {{43, 338, 48},  {93, 338, 48},  {143, 338, 48}, {307, 338, 48},
                                  {193, 338, 48}, {257, 338, 48}, {357, 338, 48}, {407, 338, 48},
                                  {599, 420, 43}, {554, 436, 43}, {509, 420, 43}};
constexpr TestCell kCells2[8] = {{43, 338, 48},  {93, 338, 48},  {143, 338, 48}, {193, 338, 48},
                                 {255, 338, 48}, {305, 338, 48}, {355, 338, 48}, {405, 338, 48}};
uint32_t CellColour(int32_t sheet, int32_t entry) {
  return 0xFF000000u | (sheet == 1 ? 0x300000u : 0x000030u) | uint32_t(entry * 20) << 8;
}

// What the dialog reached outside its layer.
std::vector<int32_t> g_voices;
std::vector<std::string> g_sounds;
int32_t g_cursorMoves = 0, g_cursorButton = -1;

class DlgConfirm : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MakeWindow();
    MakeCursor();
    StartGraphics();
    Picture("scene", 1024, 614, 0xFF303030u);
    WriteArt();
    g_voices.clear();
    g_sounds.clear();
    g_cursorMoves = 0;
    g_cursorButton = -1;
    savedNotice_ = g_NoticeWord;
    g_NoticeWord = 7;
    savedDlg_ = Dlg_Services();
    Dlg_Services().playSystemVoice = [](int32_t event) { g_voices.push_back(event); };
    Dlg_Services().moveCursorToButton = [](CButton*, int32_t index) {
      ++g_cursorMoves;
      g_cursorButton = index;
    };
    savedLoadSe_ = Anm_Services().loadSe;
    Anm_Services().loadSe = [](const char* name, int32_t, int32_t) {
      g_sounds.emplace_back(name);
      return int32_t{-1};
    };
    ASSERT_TRUE(Dlg_Init());
  }
  void TearDown() override {
    Dlg_Shutdown();
    EXPECT_FALSE(Dlg_Exists());
    Dlg_Services() = savedDlg_;
    Anm_Services().loadSe = savedLoadSe_;
    g_NoticeWord = savedNotice_;
    UiTest::TearDown();
  }

  // The window (a frame round a dark face), the two sheets: the buttons'
  // normal and lit faces on the first, every message cell in a colour of
  // its own.
  void WriteArt() {
    std::vector<uint32_t> win(size_t(kWinW) * kWinH, 0xFFC0C0E0u);
    Fill(win, kWinW, 4, 4, kWinW - 8, kWinH - 8, 0xFF203050u);
    WriteImage("sys_k_win.EPA", kWinW, kWinH, win);
    std::vector<uint32_t> s1(size_t(kSheetW) * kSheet1H, 0u);
    Fill(s1, kSheetW, 1, 1, 120, 40, 0xFF307030u);    // yes
    Fill(s1, kSheetW, 129, 1, 120, 40, 0xFF60E060u);  // yes, lit
    Fill(s1, kSheetW, 257, 1, 120, 40, 0xFF703030u);  // no
    Fill(s1, kSheetW, 385, 1, 120, 40, 0xFFE06060u);  // no, lit
    for (int32_t e = 1; e <= 11; ++e) {
      const TestCell& c = kCells1[e - 1];
      Fill(s1, kSheetW, 1, c.srcY, c.w, c.h, CellColour(1, e));
      Fill(s1, kSheetW, 5, c.srcY + 10, 20 * e, 8, 0xFFFFFFFFu);
    }
    WriteImage("sys_k_files01.EPA", kSheetW, kSheet1H, s1);
    std::vector<uint32_t> s2(size_t(kSheetW) * kSheet2H, 0u);
    for (int32_t e = 1; e <= 8; ++e) {
      const TestCell& c = kCells2[e - 1];
      Fill(s2, kSheetW, 1, c.srcY, c.w, c.h, CellColour(2, e));
      Fill(s2, kSheetW, 5, c.srcY + 10, 20 * e, 8, 0xFFFFFFFFu);
    }
    WriteImage("sys_k_files02.EPA", kSheetW, kSheet2H, s2);
  }

  // Frames until the script's question is answered (or n frames went by).
  void PassUntilAnswered(int32_t n = 30) {
    for (int32_t i = 0; i < n && g_WaitState == kWaitConfirmDialog; ++i) Pass();
  }
  void Show() {
    for (int i = 0; i < 3; ++i) Pass();
  }

  DlgServices savedDlg_;
  int32_t (*savedLoadSe_)(const char*, int32_t, int32_t) = nullptr;
  uint32_t savedNotice_ = 0;
};

// Each question stores its answer in the next variable.
constexpr const char kQuestions[] =
    "  spradd 1, file\"scene\", 0\n"
    "  confirm 2\n"
    "  set b1[0], res\n"
    "  confirm 3\n"
    "  set b1[1], res\n"
    "  setres 7\n"
    "  confirm 6\n"
    "  set b1[2], res\n"
    "  setres 7\n"
    "  confirm 7\n"
    "  set b1[3], res\n"
    "  setres 7\n"
    "  confirm 8\n"
    "  set b1[4], res\n"
    "  set b1[9], 1\n"
    "  waitinput\n";

TEST_F(DlgConfirm, AScriptsQuestionIsAnsweredByClicksKeysEscAndTheRightButton) {
  for (int32_t& v : g_VarBank1) v = -1;
  LoadText(kQuestions);
  EXPECT_FALSE(Run());
  ASSERT_EQ(g_WaitState, kWaitConfirmDialog);
  EXPECT_EQ(g_ScriptLevel, 1) << "the question is one level deeper";
  EXPECT_EQ(Dlg_GetType(), 2);
  EXPECT_EQ(Dlg_GetLevel(), 1);
  EXPECT_EQ(Dlg_GetAnswer(), kDlgPending);
  EXPECT_TRUE(DrawList_IsGroupVisible(kDrawGroupConfirm));
  EXPECT_EQ(g_voices, std::vector<int32_t>{0}) << "the quit question speaks event 0";
  EXPECT_EQ(g_cursorMoves, 1);
  EXPECT_EQ(g_cursorButton, kDlgButtonYes);
  Show();
  const std::vector<uint32_t> open = ReadBack();
  EXPECT_EQ(At(open, 100, 100), 0x303030u) << "the scene stays behind the dialog";
  EXPECT_EQ(At(open, kWinX + 1, kWinY + 1), 0xC0C0E0u);
  EXPECT_EQ(At(open, 364 + 300, 360 + 30), CellColour(1, 2) & 0xFFFFFFu) << "message 2 of the first sheet";
  EXPECT_EQ(At(open, 316, 415), 0x307030u);
  EXPECT_EQ(At(open, 593, 415), 0x703030u);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "confirm_open.ppm", WindowArea(open), kWinW, kWinH);

  // A click beside the buttons is the dialog's and answers nothing.
  Click(100, 100);
  PassUntilAnswered(10);
  EXPECT_EQ(g_WaitState, kWaitConfirmDialog);
  EXPECT_EQ(Dlg_GetAnswer(), kDlgPending);
  EXPECT_EQ(g_VarBank1[0], -1);

  // "yes" hovered shows its lit face; its click answers 1 once the press
  // has played, with the yes click.
  MoveTo(330, 430);
  EXPECT_EQ(Dlg_Buttons()->HoveredItem(), kDlgButtonYes);
  Show();
  const std::vector<uint32_t> hovered = ReadBack();
  EXPECT_EQ(At(hovered, 316, 415), 0x60E060u);
  EXPECT_EQ(At(hovered, 593, 415), 0x703030u);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "confirm_yes_hovered.ppm", WindowArea(hovered), kWinW,
                              kWinH);
  Click(330, 430);
  EXPECT_EQ(g_WaitState, kWaitConfirmDialog) << "the press plays first";
  for (int i = 0; i < 4; ++i) Pass();
  const std::vector<uint32_t> pressed = ReadBack();
  EXPECT_EQ(At(pressed, 316, 414), 0x203050u) << "the pressed button sank by two pixels";
  EXPECT_EQ(At(pressed, 316, 416), 0x60E060u);
  EXPECT_EQ(At(pressed, 316, 455), 0x60E060u);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "confirm_yes_pressed.ppm", WindowArea(pressed), kWinW,
                              kWinH);
  PassUntilAnswered();
  EXPECT_EQ(g_VarBank1[0], 1) << "yes";
  EXPECT_EQ(g_sounds, std::vector<std::string>{"sys_se_k31.wav"});

  // The next question came up at once: "no" by a click.
  ASSERT_EQ(g_WaitState, kWaitConfirmDialog);
  EXPECT_EQ(Dlg_GetType(), 3);
  EXPECT_EQ(g_ScriptLevel, 1);
  EXPECT_EQ(g_voices.size(), 1u) << "type 3 has no voice";
  Show();
  EXPECT_EQ(At(ReadBack(), 364 + 300, 360 + 30), CellColour(1, 3) & 0xFFFFFFu);
  Click(650, 430);
  PassUntilAnswered();
  EXPECT_EQ(g_VarBank1[1], 0) << "no";
  EXPECT_EQ(g_sounds.back(), "sys_se_k13.wav");

  // Esc: no (the register was 7 before).
  ASSERT_EQ(Dlg_GetType(), 6);
  EXPECT_EQ(g_voices.back(), 2);
  Key(kVkEscape);
  EXPECT_EQ(g_VarBank1[2], 0) << "Esc answers no";
  EXPECT_EQ(g_ScriptLevel, 1) << "and the next question is up";

  // The right button: no.
  ASSERT_EQ(Dlg_GetType(), 7);
  EXPECT_EQ(g_voices.back(), 4);
  Post(kWmRButtonDown, 0, Pos(100, 100));
  Post(kWmRButtonUp, 0, Pos(100, 100));
  Pump();
  EXPECT_EQ(g_VarBank1[3], 0) << "the right button answers no";

  // The keys: the first Enter only hovers yes, the arrows go between the two
  // buttons (the plane is no stop), Enter chooses.
  ASSERT_EQ(Dlg_GetType(), 8);
  EXPECT_EQ(g_voices, (std::vector<int32_t>{0, 2, 4, 4}));
  Post(kWmMouseMove, 0, Pos(100, 100));
  Pump();
  EXPECT_EQ(Dlg_Buttons()->HoveredItem(), kDlgButtonPlane);
  Key(kVkReturn);
  EXPECT_EQ(Dlg_Buttons()->HoveredItem(), kDlgButtonYes);
  Key(kVkRight);
  EXPECT_EQ(Dlg_Buttons()->HoveredItem(), kDlgButtonNo);
  Key(kVkDown);
  EXPECT_EQ(Dlg_Buttons()->HoveredItem(), kDlgButtonYes);
  Key(kVkLeft);
  EXPECT_EQ(Dlg_Buttons()->HoveredItem(), kDlgButtonNo);
  Show();
  const std::vector<uint32_t> keyed = ReadBack();
  EXPECT_EQ(At(keyed, 593, 415), 0xE06060u);
  Key(kVkReturn);
  PassUntilAnswered();
  EXPECT_EQ(g_VarBank1[4], 0) << "Enter on no";
  EXPECT_EQ(g_VarBank1[9], 1) << "the script went on";
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_EQ(g_ScriptLevel, 0);
  EXPECT_EQ(Dlg_GetType(), 0);
  EXPECT_FALSE(DrawList_IsGroupVisible(kDrawGroupConfirm));
  Pass();
  EXPECT_EQ(At(ReadBack(), kWinX + 1, kWinY + 1), 0x303030u) << "the dialog is gone from the frame";
}

TEST_F(DlgConfirm, EnterOnYesAnswersOneAndTheWheelLeavesTheQuestionAlone) {
  LoadText("  confirm 1\n  set b1[0], res\n  waitinput\n");
  g_VarBank1[0] = -1;
  EXPECT_FALSE(Run());
  ASSERT_EQ(g_WaitState, kWaitConfirmDialog);
  EXPECT_TRUE(g_voices.empty());
  MoveTo(330, 430);
  // Toward the player the wheel would click the hovered "yes"; away from
  // the player it would open the backlog over the question.
  Post(kWmMouseWheel, uintptr_t(uint16_t(-120)) << 16, Pos(330, 430));
  Post(kWmMouseWheel, uintptr_t{120} << 16, Pos(330, 430));
  Pump();
  PassUntilAnswered(10);
  EXPECT_EQ(g_WaitState, kWaitConfirmDialog);
  EXPECT_EQ(g_InBacklogLevel, 0);
  Key(kVkSpace);
  PassUntilAnswered();
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_ScriptLevel, 0);
}

TEST_F(DlgConfirm, MessagesOfTheSecondSheetAndTheWideCellsShowTheirCells) {
  // confirm2 asks the second sheet's entry; type 10 is a wide cell at (296, 363).
  LoadText("  confirm2 3\n  confirm 10\n  waitinput\n");
  EXPECT_FALSE(Run());
  ASSERT_EQ(Dlg_GetType(), 0x10003);
  Show();
  const std::vector<uint32_t> second = ReadBack();
  EXPECT_EQ(At(second, 364 + 300, 360 + 30), CellColour(2, 3) & 0xFFFFFFu) << "the third cell of the second sheet";
  EXPECT_EQ(At(second, 364 + 4 + 59, 360 + 12), 0xFFFFFFu) << "its bar is three cells long";
  EXPECT_EQ(At(second, 364 + 4 + 60, 360 + 12), CellColour(2, 3) & 0xFFFFFFu);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "confirm_sheet2_3.ppm", WindowArea(second), kWinW, kWinH);
  Key(kVkEscape);
  ASSERT_EQ(Dlg_GetType(), 10);
  Show();
  const std::vector<uint32_t> wide = ReadBack();
  EXPECT_EQ(At(wide, 296 + 430, 363 + 30), CellColour(1, 10) & 0xFFFFFFu);
  EXPECT_EQ(At(wide, 296 + 1, 363 + 1), CellColour(1, 10) & 0xFFFFFFu);
  EXPECT_EQ(At(wide, 296 + 4 + 199, 363 + 12), 0xFFFFFFu);
  EXPECT_EQ(At(wide, 364 + 200, 360), 0x203050u) << "the message moved up with its cell";
}

TEST_F(DlgConfirm, TypesOutsideTheTableAreRefusedAndChangeNothing) {
  const int32_t known[] = {1, 5, 11, 0x10001, 0x10008};
  for (int32_t t : known) EXPECT_TRUE(Dlg_IsKnownType(t)) << std::hex << t;
  const int32_t unknown[] = {0, -1, 12, 0x10000, 0x10009, 0x20001, 0x30001, static_cast<int32_t>(0x80000002u)};
  for (int32_t t : unknown) {
    EXPECT_FALSE(Dlg_IsKnownType(t)) << std::hex << t;
    EXPECT_EQ(Dlg_Ask(t, 0, false), kDlgAskNoDialog) << std::hex << t;
    EXPECT_EQ(Dlg_Ask(t, 0, true), kDlgAskNoDialog) << "refused before the skip test";
    EXPECT_EQ(Dlg_GetType(), 0);
  }
  EXPECT_FALSE(DrawList_IsGroupVisible(kDrawGroupConfirm));
  // With a question up a refused type leaves it as it is.
  ASSERT_EQ(Dlg_Ask(4, 0, false), kDlgAskPending);
  EXPECT_EQ(Dlg_Ask(12, 0, false), kDlgAskNoDialog);
  EXPECT_EQ(Dlg_GetType(), 4);
  Dlg_Close();

  // The script: a refused type answers no and does not wait.
  LoadText("  setres 1\n  confirm 99\n  set b1[0], res\n  confirm2 9\n  set b1[1], res\n  waitinput\n");
  g_VarBank1[0] = g_VarBank1[1] = -1;
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_EQ(g_VarBank1[0], 0);
  EXPECT_EQ(g_VarBank1[1], 0);
  EXPECT_EQ(g_ScriptLevel, 0);
  EXPECT_EQ(g_cursorMoves, 1) << "only the question of type 4 came up";
}

TEST_F(DlgConfirm, OneQuestionAtATimeAndAGivenAnswerStays) {
  ASSERT_EQ(Dlg_Ask(2, 3, false), kDlgAskPending);
  EXPECT_FALSE(Dlg_Init()) << "there is one dialog";
  // Asked again while up: the open question gives way to the new one.
  ASSERT_EQ(Dlg_Ask(5, 3, false), kDlgAskPending);
  EXPECT_EQ(Dlg_GetType(), 5);
  int32_t entries = 0;
  for (const DrawListEntry* e = g_DrawList->highEntries; e; e = e->next) entries += (e->groups & kDrawGroupConfirm) != 0;
  EXPECT_EQ(entries, 4) << "the window, one message and the two buttons: no second dialog";
  Dlg_SetAnswer(kDlgButtonPlane);
  EXPECT_EQ(Dlg_GetAnswer(), kDlgPending) << "the plane answers nothing";
  Dlg_SetAnswer(kDlgButtonYes);
  EXPECT_EQ(Dlg_GetAnswer(), kDlgYes);
  Dlg_SetAnswer(kDlgButtonNo);
  Dlg_SetAnswer(kDlgButtonPlane);
  EXPECT_EQ(Dlg_GetAnswer(), kDlgYes) << "a later choice does not take the answer back";
  EXPECT_EQ(Dlg_GetAnswerOr3(), kDlgYes);
  // Asking again starts pending.
  ASSERT_EQ(Dlg_Ask(0x10005, 3, false), kDlgAskPending);
  EXPECT_EQ(Dlg_GetAnswer(), kDlgPending);
  Dlg_Close();
  EXPECT_EQ(Dlg_GetType(), 0);
  EXPECT_EQ(Dlg_GetLevel(), -1);
  EXPECT_EQ(Dlg_GetAnswerOr3(), kDlgNoDialog) << "a question closed under its asker is nothing to wait for";
  Dlg_SetAnswer(kDlgButtonNo);
  EXPECT_EQ(Dlg_GetAnswer(), kDlgPending) << "a closed dialog takes no answer";
  EXPECT_FALSE(Dlg_OnKey(13)) << "nor keys";
  EXPECT_FALSE(DrawList_IsGroupVisible(kDrawGroupConfirm));
  EXPECT_FALSE(Dlg_Buttons()->IsShown());

  // Without a dialog.
  Dlg_Shutdown();
  EXPECT_EQ(Dlg_Ask(2, 0, false), kDlgAskNoDialog);
  EXPECT_EQ(Dlg_GetAnswer(), kDlgPending);
  EXPECT_EQ(Dlg_GetAnswerOr3(), kDlgNoDialog);
  EXPECT_EQ(Dlg_GetType(), 0);
  EXPECT_EQ(Dlg_Buttons(), nullptr);
  ASSERT_TRUE(Dlg_Init());
}

TEST_F(DlgConfirm, ASkippableQuestionIsYesAtOnceWhileConfirmationsAreOff) {
  g_NoticeWord = 7 & ~kNoticeAskConfirmations;
  EXPECT_EQ(Dlg_Ask(2, 0, true), kDlgAskYesAtOnce);
  EXPECT_EQ(Dlg_GetType(), 0) << "nothing shows";
  EXPECT_TRUE(g_voices.empty());
  EXPECT_EQ(g_cursorMoves, 0);
  EXPECT_EQ(Dlg_Ask(2, 0, false), kDlgAskPending) << "a question that is not skippable always opens";
  Dlg_Close();
  g_NoticeWord = 7;
  EXPECT_EQ(Dlg_Ask(2, 0, true), kDlgAskPending);
  Dlg_Close();
}

TEST_F(DlgConfirm, AScreensQuestionAtItsLevelTakesEscAsNo) {
  // A screen's question (not the script's wait): Esc gives the screen its
  // "no" to read; the wait state is the screen's.
  LoadText("  waitinput\n");
  EXPECT_FALSE(Run());
  g_ScriptLevel = 2;
  ASSERT_EQ(Dlg_Ask(1, 2, true), kDlgAskPending);
  Key(kVkEscape);
  EXPECT_EQ(Dlg_GetAnswer(), kDlgNo);
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_EQ(g_ScriptLevel, 2);
  Dlg_Close();
  // A question of another level does not take the keys of this one.
  ASSERT_EQ(Dlg_Ask(1, 3, true), kDlgAskPending);
  MoveTo(330, 430);
  EXPECT_EQ(Dlg_Buttons()->HoveredItem(), -1) << "its region answers at its own level";
  Dlg_Close();
}

TEST_F(DlgConfirm, TheWaitEndsWhenTheQuestionIsGone) {
  LoadText("  setres 5\n  confirm 2\n  set b1[0], res\n  waitinput\n");
  EXPECT_FALSE(Run());
  ASSERT_EQ(g_WaitState, kWaitConfirmDialog);
  Dlg_Shutdown();
  Pass();
  EXPECT_EQ(g_WaitState, kWaitInput) << "no wait hangs on a dialog that went";
  EXPECT_EQ(g_VarBank1[0], 5) << "the register is left as it was";
  EXPECT_EQ(g_ScriptLevel, 0);
  ASSERT_TRUE(Dlg_Init());
}

}  // namespace dlg_confirm_test
