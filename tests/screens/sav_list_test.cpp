// The list save screen through its front end, on real slot files in a
// temporary save folder: moving, the panel's questions, saving, loading,
// deleting, the quick save and quick load of slot 0, damaged slots.
#include "screens/sav_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/cfg_config.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_lists.h"
#include "platform/plat_window.h"
#include "screens/sav_records.h"
#include "screens/sav_screen.h"
#include "screens/sav_snapshot.h"
#include "screens/sav_sysdata.h"
#include "tests/screens/sav_fixture.h"
#include "tests/support/test_support.h"

namespace sav_list_test {

namespace fs = std::filesystem;
using List = SaveListScreen;

// Every test starts with a built snapshot and a list screen that is created but not open, since
// SetUp never calls Ui_OpenSaveScreen. Tests act through the Ui_ functions and read the result
// from L() or from the slot files.
class ListScreen : public savtest::SaveFolderTest {
 protected:
  void SetUp() override {
    SaveFolderTest::SetUp();
    if (HasFatalFailure()) return;
    // Set before the screen is created; the last two checks of SetUp confirm that the list came up
    // and not the grid.
    g_SwitchWord = 3;
    // Sav_WriteSave returns 0 while no snapshot is built, so the tests that save depend on this
    // step.
    ASSERT_EQ(Sav_BuildSnapshot(3), 1);
    Ui_SetSavedCursor(nullptr);  // no cursor left by an earlier test
    ASSERT_TRUE(Ui_CreateSaveScreen(1));
    ASSERT_NE(Ui_ListScreen(), nullptr);
    EXPECT_EQ(Ui_GridScreen(), nullptr);
  }
  void TearDown() override {
    // The screen goes before the base class tears down its part, and the globals are reset so that
    // the next test doesn't inherit them.
    Ui_DestroySaveScreen();
    g_SwitchWord = 0;
    g_Progress = ProgressRecord{};
    SaveFolderTest::TearDown();
  }
  // Dereferences the current screen, so it may be used only while one exists. Don't hold the
  // reference across a destroy and create, as one test below does both.
  List& L() { return *Ui_ListScreen(); }
  fs::path Save(const char* name) const { return game_.path() / "save" / name; }
  void Slide() {
    // The limit of 20 updates keeps a slide that never ends from hanging the test; the checks
    // after it fail instead.
    for (int i = 0; i < 20 && L().sliding(); ++i) Ui_UpdateSaveScreen();
  }
  // Confirms the selected slot and answers the panel's question yes.
  void ConfirmYes() {
    // Despite its name this call confirms. The first one raises the question; the second answers
    // it with the hovered button, which is why the left key must put the hover on button 0 (yes)
    // in between. Callers then run Ui_UpdateSaveScreen before they look at the outcome.
    Ui_SaveScreenCancel();
    ASSERT_NE(Sav_QuestionOf(L().state()), kSavAskNone);
    ASSERT_TRUE(Ui_SaveScreenKey(kVkLeft));
    EXPECT_EQ(L().hovered(), 0);
    Ui_SaveScreenCancel();
  }

};

TEST_F(ListScreen, TheSelectionRunsFromOneToTwentyAndSlides) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 4));
  EXPECT_EQ(L().selected(), 1);
  EXPECT_TRUE(Ui_SaveScreenKey(kVkDown));  // the previous slot: there is none
  EXPECT_EQ(L().selected(), 1);
  EXPECT_FALSE(L().sliding()) << "a move beyond the end does nothing";
  EXPECT_TRUE(Ui_SaveScreenKey(kVkUp));
  EXPECT_EQ(L().selected(), 2);
  EXPECT_TRUE(L().sliding());
  Ui_SaveScreenScroll(120);
  EXPECT_EQ(L().selected(), 2) << "the wheel waits for the slide";
  Slide();
  // From slot 2 it takes 18 steps to reach 20, so the remaining 12 push against the upper end and
  // must change nothing.
  for (int i = 0; i < 30; ++i) {
    L().Command(List::kGroupNav, List::kNavNext);
    Slide();
  }
  EXPECT_EQ(L().selected(), 20);
  Ui_SaveScreenScroll(-120);
  EXPECT_EQ(L().selected(), 19);
  // False means the key isn't used at all. The blocked Down key above still returned true, so the
  // result doesn't tell whether the selection moved.
  EXPECT_FALSE(Ui_SaveScreenKey('A'));
}

TEST_F(ListScreen, SavingAsksOnItsOwnPanelWhateverTheConfirmationSetting) {
  g_NoticeWord = 0;  // confirmations off: the list asks anyway
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  Ui_SaveScreenCancel();
  EXPECT_EQ(Sav_QuestionOf(L().state()), kSavAskSaveEmpty);
  Ui_SaveScreenCancel();  // nothing hovered: no answer
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateOpen);
  EXPECT_FALSE(fs::exists(Save("save001.sav")));
  // The right key hovers button 1, which is no. The question is then gone, so ConfirmYes below has
  // to raise it again.
  ASSERT_TRUE(Ui_SaveScreenKey(kVkRight));
  EXPECT_EQ(L().hovered(), 1);
  Ui_SaveScreenCancel();  // no
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateOpen);
  EXPECT_FALSE(fs::exists(Save("save001.sav")));

  ConfirmYes();
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateOpen);
  EXPECT_TRUE(fs::exists(Save("save001.sav")));
  // The slot's info must follow the save at once, without creating the screen anew.
  EXPECT_EQ(L().info(1).state, List::kSlotUsed);
  EXPECT_TRUE(L().info(1).timeValid);
  EXPECT_EQ(L().info(1).progress[0], 1);

  // The same slot is used now, so the same confirm leads to the overwrite question. Going back
  // then takes two steps: nonzero while a question was dropped, 0 when the list itself goes away.
  Ui_SaveScreenCancel();
  EXPECT_EQ(Sav_QuestionOf(L().state()), kSavAskOverwrite);
  EXPECT_NE(Ui_SaveScreenBack(), 0) << "the right button drops the question";
  EXPECT_EQ(Sav_QuestionOf(L().state()), kSavAskNone);
  EXPECT_EQ(Ui_SaveScreenBack(), 0);
  EXPECT_FALSE(L().visible());
  g_NoticeWord = 7;
}

TEST_F(ListScreen, LoadingAUsedSlotReportsIt) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  L().Command(List::kGroupNav, List::kNavNext);
  Slide();
  ConfirmYes();
  Ui_UpdateSaveScreen();
  ASSERT_TRUE(fs::exists(Save("save002.sav")));
  Ui_CloseSaveScreen();

  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenLoad, 1, 6));
  EXPECT_EQ(L().selected(), 2) << "the selection is kept";
  ConfirmYes();
  // A load shows up as the result of the update, and the slot to load comes from
  // Ui_GetSaveScreenCursor. Closing hands back the third argument given on opening, here 6.
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateLoad);
  EXPECT_EQ(Ui_GetSaveScreenCursor(), 2);
  EXPECT_EQ(Ui_CloseSaveScreen(), 6);

  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenLoad, 1, 6));
  L().Command(List::kGroupNav, List::kNavNext);
  Slide();
  Ui_SaveScreenCancel();  // slot 3 is empty: nothing to load
  EXPECT_EQ(Sav_QuestionOf(L().state()), kSavAskNone);
}

TEST_F(ListScreen, ADamagedSlotShowsAsSuchAndIsNotLoaded) {
  // An ofstream doesn't create folders, so the folder must be there first.
  fs::create_directories(game_.path() / "save");
  std::ofstream(Save("save001.sav"), std::ios::binary) << "not a saved game";
  // SetUp created its screen before this file existed. A new one is made, and it must know the
  // slot's state before it is opened.
  Ui_DestroySaveScreen();
  ASSERT_TRUE(Ui_CreateSaveScreen(1));
  EXPECT_EQ(L().info(1).state, List::kSlotDamaged);
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenLoad, 1, 0));
  Ui_SaveScreenCancel();
  EXPECT_EQ(Sav_QuestionOf(L().state()), kSavAskNone);
  L().Command(List::kGroupNav, List::kNavDelete);
  EXPECT_EQ(Sav_QuestionOf(L().state()), kSavAskDelete) << "it can still be deleted";
  // Command on the panel group answers the question directly with button 0, yes, and needs no
  // hover.
  L().Command(List::kGroupPanel, 0);
  Ui_UpdateSaveScreen();
  EXPECT_FALSE(fs::exists(Save("save001.sav")));
  EXPECT_EQ(L().info(1).state, List::kSlotEmpty);
}

TEST_F(ListScreen, QuickSaveWritesSlotZeroAndQuickLoadLoadsIt) {
  // With 1 as its second argument this call asks for a quick load, which is refused while there is
  // no save000.sav.
  EXPECT_FALSE(Ui_RequestCloseSaveScreen(3, 1)) << "no quick save yet";
  EXPECT_FALSE(Ui_QuickSaveRing9(3)) << "the list has no second ring";
  // The quick save works without opening the screen first. The next update reports it closed, and
  // the 3 comes back from Ui_CloseSaveScreen.
  ASSERT_TRUE(Ui_QuickSave(3));
  EXPECT_TRUE(fs::exists(Save("save000.sav")));
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateClosed);
  EXPECT_EQ(Ui_CloseSaveScreen(), 3);
  ASSERT_TRUE(Ui_RequestCloseSaveScreen(8, 1));
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateQuickLoad);
  EXPECT_EQ(Ui_GetSaveScreenCursor(), 0);
  EXPECT_EQ(Ui_CloseSaveScreen(), 8);
  // Opening again reports the selected slot once more.
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenLoad, 1, 0));
  // The quick load reported slot 0 but must leave the list's own selection at 1.
  EXPECT_EQ(Ui_GetSaveScreenCursor(), 1);
}

TEST_F(ListScreen, TheSelectedSlotIsKeptInTheCursor) {
  const int32_t in[4] = {5, 14, 0, 0};
  L().SetCursor(in);
  int32_t out[4] = {};
  Ui_StoreSaveScreenCursor(out);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 14);
  // A cursor of -1 words names no slot, so the selection falls back to 1.
  const int32_t none[4] = {-1, -1, -1, -1};
  L().SetCursor(none);
  EXPECT_EQ(L().selected(), 1);
}

TEST_F(ListScreen, ThePanelButtonsTakeEveryClickWhileItAsks) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  // Button places are asked from the screen itself; the 3 pixels move the click inside the corner.
  const SavCell ok = List::NavButtonRect(List::kNavConfirm);
  EXPECT_TRUE(Ui_SaveScreenClick(ok.x + 3, ok.y + 3));
  ASSERT_EQ(Sav_QuestionOf(L().state()), kSavAskSaveEmpty);
  const SavCell next = List::NavButtonRect(List::kNavNext);
  // The click is taken, hence true, yet it must not reach the list under the question.
  EXPECT_TRUE(Ui_SaveScreenClick(next.x + 3, next.y + 3));
  EXPECT_EQ(L().selected(), 1) << "the question holds the list";
  const SavCell yes = List::YesRect();
  EXPECT_TRUE(Ui_SaveScreenClick(yes.x + 3, yes.y + 3));
  Ui_UpdateSaveScreen();
  EXPECT_TRUE(fs::exists(Save("save001.sav")));
  const SavCell close = List::NavButtonRect(List::kNavClose);
  EXPECT_TRUE(Ui_SaveScreenClick(close.x + 3, close.y + 3));
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateClosed);
}

}  // namespace sav_list_test
