// The grid save screen through its front end, on real slot and page files in
// a temporary save folder: saving, overwriting, loading, deleting, copying,
// the quick-save rings, the questions, damaged slots and the cursor.
#include "screens/sav_grid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/base/cfg_config.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_lists.h"
#include "platform/plat_time.h"
#include "screens/sav_picture.h"
#include "screens/sav_screen.h"
#include "screens/sav_snapshot.h"
#include "screens/sav_sysdata.h"
#include "tests/screens/sav_fixture.h"
#include "tests/support/test_support.h"

namespace sav_grid_test {

namespace fs = std::filesystem;
using Grid = SaveGridScreen;

// Opaque and uniform, so a picture made from the capture keeps this exact value wherever a test
// samples it, and it cannot be mistaken for the 0 of a clear page.
constexpr uint32_t kSceneColour = 0xFF336699u;

// The dialog the tests answer: what ask returns, and the answer it then gives.
struct FakeDialog {
  // With 0 the question stays open and later updates poll the answer; 1 means it was settled at
  // once.
  int32_t askResult = 0;
  // 0 is no answer yet, 1 is yes, 2 is no.
  int32_t answer = 0;
  std::vector<int32_t> types;
  int closes = 0;
};
// Global because the hook lambdas capture nothing and have no other way to reach the test's
// values.
FakeDialog g_Dialog;

// Starts with an empty record each time, so a test calls it after its preparatory saves and then
// sees just the questions that follow.
void UseFakeDialog() {
  g_Dialog = FakeDialog{};
  SavDialogHooks& h = Sav_DialogHooks();
  h.ask = [](int32_t type, int32_t, bool skippable) {
    EXPECT_TRUE(skippable);
    g_Dialog.types.push_back(type);
    return g_Dialog.askResult;
  };
  h.answer = [] { return g_Dialog.answer; };
  h.close = [] { ++g_Dialog.closes; };
}

// The cast widens before the multiplication, so the pixel count is not computed in 32 bits.
bool FixedCapture(uint32_t* pixels, int32_t w, int32_t h) {
  std::fill(pixels, pixels + static_cast<size_t>(w) * h, kSceneColour);
  return true;
}

// All saves get the same clock reading, so tests that need one save older than another set the
// file times with Age.
bool FixedClock(PlatLocalTime* t) {
  *t = PlatLocalTime{2024, 5, 17, 9, 41, 0};
  return true;
}

class GridScreen : public savtest::SaveFolderTest {
 protected:
  void SetUp() override {
    SaveFolderTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only; without this check the
    // set-up would go on without its folder or call stack.
    if (HasFatalFailure()) return;
    g_SwitchWord = 3;  // saving and loading allowed
    g_NoticeWord = 7;
    Sav_SlotCaptureHook() = FixedCapture;
    Sav_ScreenClockHook() = FixedClock;
    Sav_ResetDialogHooks();
    // Saves write this snapshot. It has to come after the base SetUp, which resets the save
    // buffers.
    ASSERT_EQ(Sav_BuildSnapshot(7), 1);
    Ui_SetSavedCursor(nullptr);  // no cursor left by an earlier test
    ASSERT_TRUE(Ui_CreateSaveScreen(0));
    ASSERT_NE(Ui_GridScreen(), nullptr);
  }
  // The screen goes first, while the save buffers and the temporary folder still exist. The hooks
  // and switch word outlive a test, so they are put back for the next one.
  void TearDown() override {
    Ui_DestroySaveScreen();
    Sav_ResetDialogHooks();
    Sav_SlotCaptureHook() = nullptr;
    Sav_ScreenClockHook() = Plat_GetLocalTime;
    g_SwitchWord = 0;
    SaveFolderTest::TearDown();
  }
  // Looks the screen up on every call, so it stays right in tests that destroy and recreate it. It
  // needs an existing screen, since the pointer is not checked.
  Grid& G() { return *Ui_GridScreen(); }
  fs::path Save(const char* name) const { return game_.path() / "save" / name; }
  // Runs the update until it reports something other than "open" or the
  // frames run out; the last code.
  int32_t Settle(int frames = 4) {
    // Starting from "open" lets the first update run; Settle(1) is therefore exactly one update.
    int32_t code = kSavUpdateOpen;
    for (int i = 0; i < frames && code == kSavUpdateOpen; ++i) code = Ui_UpdateSaveScreen();
    return code;
  }
  // Needs the screen open in save mode and leaves it on the given page. A page has nine positions,
  // so the slot is page * 9 + position: SaveTo(2, 8) writes slot 26. One update is enough because
  // no question waits under the default hooks.
  void SaveTo(int32_t page, int32_t position) {
    G().Command(Grid::kGroupPages, page);
    G().Command(Grid::kGroupSlots, position);
    Settle(1);
  }
  // Moves the file time into the past, so a later write shows as a changed time even when the test
  // runs within one tick of the file clock.
  static void Age(const fs::path& p, int seconds) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
  }

};

TEST_F(GridScreen, SavingToAnEmptySlotAsksNothingAndKeepsItsPictureInThePageFile) {
  UseFakeDialog();
  // The 17 is the caller's value, which closing hands back at the end of the test.
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 2, 17));
  EXPECT_EQ(G().page(), 0);
  EXPECT_EQ(G().slotState(4), Grid::kSlotEmpty);
  G().Command(Grid::kGroupSlots, 4);
  EXPECT_TRUE(g_Dialog.types.empty());
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateOpen);
  EXPECT_TRUE(fs::exists(Save("save004.sav")));
  EXPECT_EQ(G().slotState(4), Grid::kSlotUsed);
  EXPECT_EQ(G().latestSlot(), 4);
  EXPECT_EQ(G().markerPosition(), 4);

  // The page file holds the slot picture at position 4's corner (382, 236).
  SavImage page;
  // The corners lie 262 apart across and 160 down, starting at (120, 76). Position 4 is row 1,
  // column 1: 120 + 262 = 382 and 76 + 160 = 236. The added 130 and 60 land inside the picture.
  ASSERT_TRUE(Sav_ReadPageFile(0, &page));
  EXPECT_EQ(page.At(382 + 130, 236 + 60), kSceneColour);
  EXPECT_EQ(page.At(120 + 130, 76 + 60), 0u) << "an empty slot's corner stays clear";
  EXPECT_EQ(Ui_CloseSaveScreen(), 17);
}

TEST_F(GridScreen, AUsedSlotAsksBeforeItIsOverwrittenAndANoKeepsIt) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  SaveTo(0, 0);
  ASSERT_TRUE(fs::exists(Save("save000.sav")));
  Age(Save("save000.sav"), 100);
  // Read after the ageing, so it is the time an untouched file must still have.
  const auto before = fs::last_write_time(Save("save000.sav"));

  UseFakeDialog();
  G().Command(Grid::kGroupSlots, 0);
  // Type 6 is the overwrite question.
  ASSERT_EQ(g_Dialog.types, std::vector<int32_t>{6});
  EXPECT_EQ(Sav_QuestionOf(G().state()), kSavAskOverwrite);
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateOpen);  // no answer yet
  g_Dialog.answer = 2;
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateOpen);
  EXPECT_EQ(Sav_QuestionOf(G().state()), kSavAskNone);
  EXPECT_EQ(fs::last_write_time(Save("save000.sav")), before) << "no keeps the old save";

  // Clears the earlier no; otherwise the new question would start with an answer already given.
  g_Dialog.answer = 0;
  G().Command(Grid::kGroupSlots, 0);
  g_Dialog.answer = 1;
  Ui_UpdateSaveScreen();
  EXPECT_NE(fs::last_write_time(Save("save000.sav")), before) << "yes overwrites";
}

TEST_F(GridScreen, WithConfirmationsOffOrNoDialogTheActionRunsAtOnce) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  SaveTo(0, 1);
  Age(Save("save001.sav"), 100);
  const auto before = fs::last_write_time(Save("save001.sav"));
  // The default hooks: no dialog in the program.
  G().Command(Grid::kGroupSlots, 1);
  // No question is left pending, so the next update can overwrite without waiting for an answer.
  EXPECT_EQ(Sav_QuestionOf(G().state()), kSavAskNone);
  Ui_UpdateSaveScreen();
  EXPECT_NE(fs::last_write_time(Save("save001.sav")), before);

  UseFakeDialog();
  g_Dialog.askResult = 1;  // answered at once: confirmations are off
  // The overwrite just above gave the file a current time, so it is aged again before the second
  // comparison.
  Age(Save("save001.sav"), 100);
  const auto again = fs::last_write_time(Save("save001.sav"));
  G().Command(Grid::kGroupSlots, 1);
  // The question is still put to the dialog once, even though it returns an answer immediately.
  EXPECT_EQ(g_Dialog.types.size(), 1u);
  Ui_UpdateSaveScreen();
  EXPECT_NE(fs::last_write_time(Save("save001.sav")), again);
}

TEST_F(GridScreen, LoadingAsksAndReportsTheChosenSlot) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  SaveTo(2, 8);  // slot 26
  ASSERT_TRUE(fs::exists(Save("save026.sav")));
  G().Command(Grid::kGroupFooter, Grid::kFooterLoad);
  EXPECT_EQ(G().state() & kSavModeMask, kSaveScreenLoad);
  EXPECT_EQ(G().page(), 2) << "the page stays";

  UseFakeDialog();
  // Position 7 on page 2 is slot 25, which has no file.
  G().Command(Grid::kGroupSlots, 7);  // empty: nothing
  EXPECT_TRUE(g_Dialog.types.empty());
  G().Command(Grid::kGroupSlots, 8);
  // Type 7 is the load question.
  ASSERT_EQ(g_Dialog.types, std::vector<int32_t>{7});
  g_Dialog.answer = 1;
  // The update only reports the choice and closes the screen; the caller then reads the slot from
  // the cursor.
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateLoad);
  EXPECT_EQ(Ui_GetSaveScreenCursor(), 26);
  EXPECT_FALSE(G().visible());
}

TEST_F(GridScreen, ADamagedSlotShowsAsSuchAndCannotBeLoadedOrCopied) {
  // No save has run yet in this test, so the folder is made here before writing into it. The bad
  // file is in place before the screen opens and reads the slot states.
  fs::create_directories(game_.path() / "save");
  std::ofstream(Save("save003.sav"), std::ios::binary) << "not a saved game";
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenLoad, 1, 0));
  EXPECT_EQ(G().slotState(3), Grid::kSlotDamaged);
  UseFakeDialog();
  G().Command(Grid::kGroupSlots, 3);
  EXPECT_TRUE(g_Dialog.types.empty()) << "a damaged slot is not offered for loading";
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateOpen);

  G().Command(Grid::kGroupFooter, Grid::kFooterCopy);
  G().Command(Grid::kGroupSlots, 3);
  // A valid source would have moved the sub-mode on to kSavSubCopyTarget.
  EXPECT_EQ(G().state() & kSavSubMask, kSavSubCopySource) << "nor taken as a copy source";

  // It can be saved over (with the overwrite question) and deleted.
  G().Command(Grid::kGroupFooter, Grid::kFooterDelete);
  G().Command(Grid::kGroupSlots, 3);
  // Type 3 is the delete question. It is the only entry, so the refused load and copy asked
  // nothing.
  EXPECT_EQ(g_Dialog.types, std::vector<int32_t>{3});
}

TEST_F(GridScreen, ASlotThatTurnsDamagedAfterItWasOfferedIsNotLoaded) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  SaveTo(0, 2);
  G().Command(Grid::kGroupFooter, Grid::kFooterLoad);
  UseFakeDialog();
  G().Command(Grid::kGroupSlots, 2);
  ASSERT_EQ(g_Dialog.types.size(), 1u);
  // The slot was good when the question went up, so a yes must be checked against the file as it
  // is now, not against the state read earlier.
  std::ofstream(Save("save002.sav"), std::ios::binary | std::ios::trunc) << "cut";
  g_Dialog.answer = 1;
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateOpen);
  EXPECT_TRUE(G().visible());
  EXPECT_EQ(G().slotState(2), Grid::kSlotDamaged);
}

TEST_F(GridScreen, DeletingTheNewestSaveMovesTheMarkerToTheNewestLeft) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  SaveTo(0, 0);
  SaveTo(0, 5);
  SaveTo(1, 1);  // slot 10, the newest
  // The ages make the order plain: slot 10 is newest at 100 seconds, then slot 5 at 200, then slot
  // 0 at 300. With slot 10 gone, slot 5 is next.
  Age(Save("save000.sav"), 300);
  Age(Save("save005.sav"), 200);
  Age(Save("save010.sav"), 100);
  EXPECT_EQ(G().latestSlot(), 10);
  G().Command(Grid::kGroupFooter, Grid::kFooterDelete);
  // The last SaveTo left the screen on page 1, so position 1 is slot 1 * 9 + 1 = 10. The default
  // hooks let the deletion run unasked.
  G().Command(Grid::kGroupSlots, 1);
  Settle(1);
  EXPECT_FALSE(fs::exists(Save("save010.sav")));
  EXPECT_EQ(G().latestSlot(), 5);
  EXPECT_EQ(G().markerPosition(), -1) << "page 1 has no newest save now";
  G().Command(Grid::kGroupPages, 0);
  EXPECT_EQ(G().markerPosition(), 5);
  EXPECT_EQ(G().slotState(5), Grid::kSlotUsed);
}

TEST_F(GridScreen, CopyingOntoAnEmptySlotNeedsNoQuestionAndCarriesThePicture) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  SaveTo(0, 0);
  UseFakeDialog();
  G().Command(Grid::kGroupFooter, Grid::kFooterCopy);
  G().Command(Grid::kGroupSlots, 0);
  EXPECT_EQ(G().copySource(), 0);
  EXPECT_EQ(G().state() & kSavSubMask, kSavSubCopyTarget);
  // Changing the page keeps the copy under way, so source and target may lie on different pages.
  G().Command(Grid::kGroupPages, 3);
  G().Command(Grid::kGroupSlots, 6);  // slot 33
  EXPECT_TRUE(g_Dialog.types.empty());
  Settle(1);
  EXPECT_TRUE(fs::exists(Save("save033.sav")));
  EXPECT_EQ(fs::file_size(Save("save033.sav")), fs::file_size(Save("save000.sav")));
  SavImage page;
  ASSERT_TRUE(Sav_ReadPageFile(3, &page));
  // Position 6 is row 2, column 0, so its corner is (120, 76 + 2 * 160) = (120, 396).
  EXPECT_EQ(page.At(120 + 100, 396 + 80), kSceneColour);

  // Onto a used slot it asks (type 5).
  G().Command(Grid::kGroupSlots, 6);  // the source again, now in copy-source mode
  G().Command(Grid::kGroupPages, 0);
  G().Command(Grid::kGroupSlots, 0);
  // Slot 0 is in use, hence the question; the single entry also shows that picking slot 33 as the
  // source asked nothing.
  EXPECT_EQ(g_Dialog.types, std::vector<int32_t>{5});
}

TEST_F(GridScreen, RingPagesAreForLoadingOnly) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  G().Command(Grid::kGroupPages, 10);
  EXPECT_EQ(G().page(), 0) << "saving on a ring page is not offered";
  G().Command(Grid::kGroupFooter, Grid::kFooterLoad);
  G().Command(Grid::kGroupPages, 10);
  EXPECT_EQ(G().page(), 10);
  G().Command(Grid::kGroupFooter, Grid::kFooterSave);
  EXPECT_EQ(G().page(), 0) << "entering save mode from a ring page goes to page 0";
}

TEST_F(GridScreen, TheTenthQuickSaveOverwritesTheFirst) {
  Ui_DestroySaveScreen();
  ASSERT_TRUE(Ui_CreateSaveScreen(0));
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(Ui_QuickSave(5)) << i;
    // The ring has nine places: i = 8 gives slot 98, and i = 9 wraps to place 0, slot 90.
    EXPECT_EQ(G().ring10(), i % 9) << i;
    EXPECT_EQ(Ui_GetSaveScreenCursor(), 90 + i % 9);
    EXPECT_FALSE(Ui_QuickSave(5)) << "only while the screen stands closed";
    // This update and the close end one quick save; until then the next is refused, as the line
    // above checks.
    EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateClosed);
    EXPECT_EQ(Ui_CloseSaveScreen(), 5);
  }
  for (int s = 90; s < 99; ++s) EXPECT_TRUE(Sav_SlotExists(s)) << s;
  // Slot 99 would be the tenth place, which the ring does not have.
  EXPECT_FALSE(Sav_SlotExists(99));
  SavImage page;
  ASSERT_TRUE(Sav_ReadPageFile(10, &page));
  // Slot 98 is position 8 of page 10: row 2, column 2, with its corner at (644, 396).
  EXPECT_EQ(page.At(644 + 100, 396 + 80), kSceneColour);

  ASSERT_TRUE(Ui_QuickSaveRing9(0));
  EXPECT_EQ(G().ring9(), 0);
  // The other ring starts at page 9, position 0: slot 9 * 9 = 81.
  EXPECT_TRUE(Sav_SlotExists(81));
  Ui_UpdateSaveScreen();
}

TEST_F(GridScreen, QuickLoadAsksForTheNewestQuickSave) {
  EXPECT_FALSE(Ui_RequestCloseSaveScreen(0, 1)) << "no quick save yet";
  ASSERT_TRUE(Ui_QuickSave(0));
  Ui_UpdateSaveScreen();
  // The second quick save goes to slot 91, which makes the newest differ from the first place of
  // the ring. The update before it is needed, since a quick save is refused until the last one has
  // ended.
  ASSERT_TRUE(Ui_QuickSave(0));
  Ui_UpdateSaveScreen();
  UseFakeDialog();
  ASSERT_TRUE(Ui_RequestCloseSaveScreen(9, 1));
  // Type 8 is the quick-load question.
  EXPECT_EQ(g_Dialog.types, std::vector<int32_t>{8});
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateOpen);
  g_Dialog.answer = 1;
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateQuickLoad);
  EXPECT_EQ(Ui_GetSaveScreenCursor(), 91);
  EXPECT_EQ(Ui_CloseSaveScreen(), 9);

  // A no leaves the screen closed.
  g_Dialog = FakeDialog{};
  // The reset above drops the earlier yes, which would otherwise answer this question at once.
  ASSERT_TRUE(Ui_RequestCloseSaveScreen(9, 1));
  g_Dialog.answer = 2;
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateClosed);

  // Without a dialog the load runs at once.
  Sav_ResetDialogHooks();
  ASSERT_TRUE(Ui_RequestCloseSaveScreen(9, 1));
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateQuickLoad);
}

TEST_F(GridScreen, TheRightButtonClosesAQuestionThenASubModeThenTheScreen) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenLoad, 1, 0));
  G().Command(Grid::kGroupPages, 9);
  G().Command(Grid::kGroupFooter, Grid::kFooterDelete);
  EXPECT_EQ(G().page(), 9);
  // Nonzero means the screen is still open after the step back; 0, as at the end of this test,
  // means it has closed.
  EXPECT_NE(Ui_SaveScreenBack(), 0);
  // Compares the whole state word, so leftover sub-mode or question bits would fail here.
  EXPECT_EQ(G().state(), kSaveScreenLoad);
  EXPECT_EQ(G().page(), 0) << "back from a sub-mode on a ring page goes to page 0";

  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  SaveTo(0, 0);
  UseFakeDialog();
  G().Command(Grid::kGroupSlots, 0);
  ASSERT_EQ(Sav_QuestionOf(G().state()), kSavAskOverwrite);
  EXPECT_NE(Ui_SaveScreenBack(), 0);
  // The dialog is closed through its hook too, so it does not stay up after the screen has dropped
  // its question.
  EXPECT_EQ(g_Dialog.closes, 1);
  EXPECT_EQ(Sav_QuestionOf(G().state()), kSavAskNone);
  EXPECT_EQ(Ui_SaveScreenBack(), 0);
  EXPECT_FALSE(G().visible());
}

TEST_F(GridScreen, AModeWhoseSwitchIsOffIsRefused) {
  // 2 drops the saving bit from the 3 of SetUp: save mode is refused while load mode still opens.
  g_SwitchWord = 2;
  EXPECT_FALSE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 33));
  // A caller that waits anyway (the option screen's save result) is sent back.
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateClosed);
  // The caller's value is kept even though the screen was refused.
  EXPECT_EQ(Ui_CloseSaveScreen(), 33);
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenLoad, 1, 0));
  G().Command(Grid::kGroupFooter, Grid::kFooterSave);
  EXPECT_EQ(G().state(), kSaveScreenLoad);
}

TEST_F(GridScreen, TheCursorIsKeptAndRestored) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  SaveTo(4, 3);  // slot 39
  // Closed first, because a quick save is refused while the screen is open.
  Ui_CloseSaveScreen();
  ASSERT_TRUE(Ui_QuickSave(0));
  Ui_UpdateSaveScreen();
  int32_t cursor[4] = {};
  Ui_StoreSaveScreenCursor(cursor);
  // The newest slot stays 39: the quick save to slot 90 moves only its own ring place, which is
  // the 0 in the next entry. The -1 is the unused second ring, and the 4 is the page.
  EXPECT_EQ(cursor[0], 39);
  EXPECT_EQ(cursor[1], 0);
  EXPECT_EQ(cursor[2], -1);
  EXPECT_EQ(cursor[3], 4);

  Ui_DestroySaveScreen();
  ASSERT_TRUE(Ui_CreateSaveScreen(0));
  G().SetCursor(cursor);
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenLoad, 1, 0));
  EXPECT_EQ(G().page(), 4);
  // Slot 39 on page 4 is position 39 - 4 * 9 = 3.
  EXPECT_EQ(G().markerPosition(), 3);
  // Each entry is out of its own range: slots end at 98, ring places run from 0 to 8 and pages
  // from 0 to 10. Each one falls back to -1.
  const int32_t wild[4] = {500, 9, -7, 11};
  G().SetCursor(wild);
  int32_t back[4] = {};
  G().StoreCursor(back);
  EXPECT_EQ(back[0], -1);
  EXPECT_EQ(back[1], -1);
  EXPECT_EQ(back[2], -1);
  EXPECT_EQ(back[3], -1);
}

TEST_F(GridScreen, ClicksHitTheButtonsAndSlots) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  const SavCell page2 = Grid::PageButtonRect(2);
  EXPECT_TRUE(Ui_SaveScreenClick(page2.x + 5, page2.y + 5));
  EXPECT_EQ(G().page(), 2);
  const SavCell slot = Grid::SlotRect(7);
  EXPECT_TRUE(Ui_SaveScreenClick(slot.x + 10, slot.y + 10));
  Ui_UpdateSaveScreen();
  // Page 2, position 7 is slot 2 * 9 + 7 = 25.
  EXPECT_TRUE(fs::exists(Save("save025.sav")));
  EXPECT_FALSE(Ui_SaveScreenClick(2, 2)) << "nothing there";
  const SavCell back = Grid::FooterButtonRect(Grid::kFooterBack);
  EXPECT_TRUE(Ui_SaveScreenClick(back.x + 1, back.y + 1));
  EXPECT_FALSE(G().visible());
  EXPECT_FALSE(Ui_SaveScreenClick(slot.x + 10, slot.y + 10)) << "a closed screen takes no click";
}

TEST_F(GridScreen, ValuesOutsideTheScreenAreRefused) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  const uint32_t state = G().state();
  // Pages 9 and 10 are ring pages, which save mode does not offer.
  for (const int32_t v : {-1, 9, 10, 11, 100, INT32_MIN}) {
    // Position 9 is the first past the end of a page; taken unchecked on page 0 it would mean slot
    // 9, the first slot of page 1.
    Ui_SaveScreenCommand(Grid::kGroupSlots, v == 10 ? 9 : v);
    Ui_SaveScreenCommand(Grid::kGroupPages, v);
    Ui_SaveScreenCommand(Grid::kGroupFooter, v < 5 && v >= 0 ? 5 : v);
  }
  Ui_SaveScreenCommand(7, 0);  // no such group
  EXPECT_EQ(G().state(), state);
  EXPECT_EQ(G().page(), 0);
  EXPECT_EQ(Ui_UpdateSaveScreen(), kSavUpdateOpen);
  // The names that position 9 and position -1 would produce on page 0 if they were turned into
  // slot numbers.
  for (const char* name : {"save009.sav", "save-01.sav"}) EXPECT_FALSE(fs::exists(Save(name)));
  EXPECT_FALSE(Ui_OpenSaveScreen(0x4000000, 1, 0)) << "no such mode";
}

TEST_F(GridScreen, ADamagedPageFileShowsAnEmptyPageAndIsWrittenAgain) {
  fs::create_directories(game_.path() / "save");
  // The file starts like a page file but breaks off, so reading has to fail after the first bytes
  // have matched.
  std::ofstream(Save("thumb000.gra"), std::ios::binary) << "THUM but nothing after it";
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  // ASSERT stops at the first wrong pixel instead of reporting every one on the page.
  for (uint32_t p : G().pageImage().pixels) ASSERT_EQ(p, 0u);
  SaveTo(0, 8);
  SavImage page;
  ASSERT_TRUE(Sav_ReadPageFile(0, &page));
  // Position 8 has its corner at (644, 396), so the page file has been replaced by a readable one.
  EXPECT_EQ(page.At(644 + 10, 396 + 60), kSceneColour);
}

TEST_F(GridScreen, AQuickSaveThatCannotBeWrittenFails) {
  Sav_FreeSaveBuffers();  // no snapshot to write
  Sav_ResetSaveBuffers();
  // Set again after the buffers were reset, so the refusal below comes from the missing snapshot
  // and not from the switch.
  g_SwitchWord = 3;
  EXPECT_FALSE(Ui_QuickSave(0));
  // The ring place does not advance on a failure, so no later quick load is pointed at a slot that
  // was never written.
  EXPECT_EQ(G().ring10(), -1);
  EXPECT_EQ(G().state(), 0u);
  EXPECT_FALSE(fs::exists(Save("thumb010.gra")));
  // A failed save from the screen changes nothing either.
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, 0));
  G().Command(Grid::kGroupSlots, 0);
  Ui_UpdateSaveScreen();
  EXPECT_EQ(G().slotState(0), Grid::kSlotEmpty);
  EXPECT_EQ(G().latestSlot(), -1);
  // The page picture must not be written for a failed save either, or the page would show a
  // picture for an empty slot.
  EXPECT_FALSE(fs::exists(Save("thumb000.gra")));
}

}  // namespace sav_grid_test
