/*
 * Exercises the snapshot that a save is made from: building it, writing it to slots, validating it
 * and applying it back to the live widgets. A snapshot has to be built before anything can be
 * written. The widget test reads the raw bytes: Locate finds each block, SetWord alters single
 * words, and every altered copy must be refused by both Sav_ValidateSnapshot and Sav_ApplySnapshot
 * while the live widgets stay as they were. Button groups and hot spots are globals, so the
 * fixture frees them after each test.
 */
#include "screens/sav_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <vector>

#include "core/base/cfg_config.h"
#include "core/base/clock_engine.h"
#include "core/vm/vm_callstack.h"
#include "screens/sav_records.h"
#include "tests/screens/sav_fixture.h"
#include "tests/support/test_support.h"
#include "text/backlog_log.h"
#include "ui/ui_services.h"

namespace {

namespace fs = std::filesystem;

class Snapshot : public savtest::SaveFolderTest {
 protected:
  void SetUp() override {
    SaveFolderTest::SetUp();
    if (HasFatalFailure()) return;
  }
  void TearDown() override {
    // Bound by reference so that the array entry itself becomes null. The groups may have been
    // made by the test or by Sav_ApplySnapshot.
    for (CButton*& b : g_ScriptButtons) {
      delete b;
      b = nullptr;
    }
    Hit_FreeHotSpots();
    Hit_FreeAll();
    // One test points this record at button group 1, which has just been deleted, so the default
    // must be put back.
    std::copy(std::begin(kExtraDefault), std::end(kExtraDefault), g_BacklogExtraRecord);
    g_Progress = ProgressRecord{};
    g_GamePlayTime = PlayTime{0, 0};
    SaveFolderTest::TearDown();
  }
  static constexpr int32_t kExtraDefault[kLogExtraWords] = {1, 0x808080, 0, 0, 0};
};

// Words are stored low byte first and are put together byte by byte, so any offset works without
// regard to alignment.
uint32_t Word(const std::vector<uint8_t>& s, size_t at) {
  return uint32_t(s[at]) | uint32_t(s[at + 1]) << 8 | uint32_t(s[at + 2]) << 16 | uint32_t(s[at + 3]) << 24;
}
void SetWord(std::vector<uint8_t>& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = uint8_t(v >> (8 * i));
}

// Where the widget blocks of a snapshot lie.
struct WidgetBlocks {
  // A group offset of 0 means that the group isn't in the save; no real group can lie there, as
  // the groups come after the body.
  size_t body = 0, hotSpots = 0, groups = 0, group[kSaveButtonGroups] = {}, extra = 0, terminator = 0;
};
// Each block tells its own length, so the blocks can only be found by walking from the front. The
// counts are used unchecked, so pass only a snapshot that has been validated.
WidgetBlocks Locate(const std::vector<uint8_t>& s) {
  WidgetBlocks b;
  // The first two words are the sizes of two parts that lie between them and the body.
  b.body = 8 + Word(s, 0) + Word(s, 4);
  size_t at = b.body + kSaveBodyBytes;
  // A count word, then 12 bytes a frame: two frames would take 4 + 24 = 28 bytes.
  at += 4 + 12 * size_t(Word(s, at));     // call frames
  at += 4 + 8000 * size_t(Word(s, at));   // bank copies
  at += 4;                                // particles
  b.hotSpots = at;
  at += 4 + 32 * size_t(Word(s, at));
  at += kSaveFrameOverlayBytes;
  b.groups = at;
  for (int32_t g = 0; g < kSaveButtonGroups; ++g) {
    const uint32_t entry = Word(s, at);
    b.group[g] = entry ? at : 0;
    // A group's size word includes itself, so it is the whole step to the next entry. An absent
    // group is just a zero word of 4 bytes.
    at += entry ? entry : 4;
  }
  b.extra = at;
  // Unlike a group's, this size word doesn't count itself, hence the extra 4.
  b.terminator = at + 4 + Word(s, at);
  return b;
}

TEST_F(Snapshot, SavingWritesThePlayTimeOfTheMomentAndTheQuickSaveHasNoBacklog) {
  EXPECT_EQ(Sav_WriteSave(3), 0);  // nothing built yet
  ASSERT_EQ(Sav_BuildSnapshot(7), 1);
  const size_t size = Sav_Snapshot().size();
  EXPECT_TRUE(Sav_ValidateSnapshot(Sav_Snapshot().data(), size));
  // Changed after the snapshot was built, yet the slot must hold these values: play time and
  // progress are taken when the save is written.
  g_GamePlayTime = PlayTime{4, 123};
  Sav_SetProgressLevel(3);
  ASSERT_EQ(Sav_WriteSave(3), 1);
  // Slot 1500 is the quick save and goes to qsave.sav. That file is exactly as long as the
  // snapshot, while a numbered slot may be longer.
  ASSERT_EQ(Sav_WriteSave(1500), 1);
  uint32_t time[2] = {};
  ASSERT_EQ(Sav_ReadSlotPart(3, time, 6), 1);
  // The two words are stored in the reverse of the order in which PlayTime is filled above.
  EXPECT_EQ(time[0], 123u);
  EXPECT_EQ(time[1], 4u);
  uint8_t progress[kProgressRecordBytes];
  ASSERT_EQ(Sav_ReadSlotPart(3, progress, 7), 1);
  EXPECT_EQ(progress[12], 3);
  EXPECT_EQ(fs::file_size(game_.path() / "save" / "qsave.sav"), size);
  EXPECT_GE(fs::file_size(game_.path() / "save" / "save003.sav"), size);
  EXPECT_EQ(Sav_ReadSlotPart(3, time, 99), 1);  // another part copies nothing

  std::vector<uint8_t> blob;
  ASSERT_TRUE(Sav_CopyExtraBlob(&blob));
  ASSERT_EQ(blob.size(), size + 4);
  // Checks eight bytes: the place of the snapshot's last word and the four bytes added behind it.
  for (size_t i = size - 4; i < blob.size(); ++i) EXPECT_EQ(blob[i], 0) << i;
}

TEST_F(Snapshot, EveryCutOfAValidSnapshotIsRefused) {
  ASSERT_EQ(Sav_BuildSnapshot(1), 1);
  const std::vector<uint8_t> s = Sav_Snapshot();
  // Trying every length would be slow. As 97 is odd, the cuts fall on all four positions within a
  // word; the cut one byte short is checked separately because the steps may miss it.
  for (size_t cut = 0; cut < s.size(); cut += 97) EXPECT_FALSE(Sav_ValidateSnapshot(s.data(), cut)) << cut;
  EXPECT_FALSE(Sav_ValidateSnapshot(s.data(), s.size() - 1));
  EXPECT_TRUE(Sav_ValidateSnapshot(s.data(), s.size()));
  EXPECT_FALSE(Sav_ValidateSnapshot(nullptr, 0));
}

TEST_F(Snapshot, HotSpotsAndLevelZeroGroupsTravelAndTheBacklogWidgetRidesAlong) {
  Hit_ResetAll();
  Hit_ResetHotSpots();
  ASSERT_NE(Hit_SetHotSpot(5, HitRect{10, 20, 30, 40}, 0x100, 0x200, 0), nullptr);
  ASSERT_NE(Hit_SetHotSpot(6, HitRect{50, 60, 70, 80}, 0, 0x300, 1), nullptr);
  g_ScriptButtons[1] = new CButton(1, 0, "mask1");
  g_ScriptButtons[4] = new CButton(4, 2);  // a screen's group, one level deeper
  // Word 0 is set to 0 and word 3 to the group number, so a copy of group 1 must travel in the
  // extra block as well.
  g_BacklogExtraRecord[0] = 0;  // the backlog view names button group 1
  g_BacklogExtraRecord[3] = 1;
  ASSERT_EQ(Sav_BuildSnapshot(9), 1);
  std::vector<uint8_t> s = Sav_Snapshot();
  ASSERT_TRUE(Sav_ValidateSnapshot(s.data(), s.size()));
  const WidgetBlocks b = Locate(s);
  EXPECT_EQ(Word(s, b.hotSpots), 2u);
  // Skips the count word and the first 32-byte hot spot; the level is at byte 28 of each.
  EXPECT_EQ(Word(s, b.hotSpots + 4 + 32 + 28), 1u) << "the second hot spot's level";
  EXPECT_EQ(b.group[0], 0u);
  ASSERT_NE(b.group[1], 0u);
  EXPECT_EQ(Word(s, b.group[1]), kButtonSnapshotBytes);
  EXPECT_EQ(b.group[4], 0u) << "a deeper group stays out of the save";
  EXPECT_EQ(Word(s, b.extra), kButtonSnapshotBytes);
  EXPECT_EQ(Word(s, b.terminator), 1u);
  EXPECT_EQ(b.terminator + 8, s.size());

  // A button record on a sprite that is not there: taken, and left out on
  // restoring; the hot spots come back as they were saved.
  std::vector<uint8_t> withButton = s;
  // A group begins with 40 bytes: size word, slot count and a 32-byte mask name. The button
  // records follow, and this is the one of slot 3.
  const size_t record = b.group[1] + 40 + 3 * kButtonRecordBytes;
  SetWord(withButton, record, 1);
  SetWord(withButton, record + 8, 77);
  ASSERT_TRUE(Sav_ValidateSnapshot(withButton.data(), withButton.size()));
  // The live widgets are removed first, so whatever is found after applying came from the
  // snapshot. The deleted group's pointer must be cleared too, or TearDown could delete it twice.
  Hit_FreeHotSpots();
  delete g_ScriptButtons[1];
  g_ScriptButtons[1] = nullptr;
  ASSERT_EQ(Sav_ApplySnapshot(withButton.data(), withButton.size(), false), 1);
  ASSERT_NE(g_ScriptButtons[1], nullptr);
  EXPECT_STREQ(g_ScriptButtons[1]->MaskName(), "mask1");
  EXPECT_EQ(g_ScriptButtons[1]->InputLevel(), 0);
  EXPECT_EQ(g_ScriptButtons[1]->ButtonCount(), 0);
  ASSERT_EQ(Hit_HotSpotCount(), 2);
  const HotSpot* spot = Hit_FindHotSpot(6);
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->rect.left, 50);
  EXPECT_EQ(spot->leaveLabel, 0x300);
  EXPECT_EQ(spot->level, 1);
  EXPECT_FALSE(spot->armedForLeave);

  // Damage in any widget block refuses the whole snapshot, and a refused
  // load changes nothing.
  const size_t extraKind = b.body + 16756;
  // Each entry does one piece of damage to its own copy. The hot-spot count 0x08000000 times 32
  // bytes is 2 to the 32nd, which is 0 in 32 bits, so a length check in 32-bit arithmetic would
  // let it through.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } kCases[] = {
      {"a hot-spot count past the end", [&](auto& d) { SetWord(d, b.hotSpots, 0x08000000); }},
      {"a hot spot of level 5", [&](auto& d) { SetWord(d, b.hotSpots + 4 + 28, 5); }},
      {"a hot spot of level -2", [&](auto& d) { SetWord(d, b.hotSpots + 4 + 28, uint32_t(-2)); }},
      {"a group of another size", [&](auto& d) { SetWord(d, b.group[1], 9000); }},
      {"a group past the end", [&](auto& d) { SetWord(d, b.group[1], 0x7FFFFFFF); }},
      {"a group of 254 slots", [&](auto& d) { SetWord(d, b.group[1] + 4, 254); }},
      {"a used word of 2", [&](auto& d) { SetWord(d, record, 2); }},
      {"a used button without a sprite", [&](auto& d) { SetWord(d, record + 8, 0); }},
      {"two buttons on one sprite",
       [&](auto& d) {
         // Marks slot 4 as used on sprite 77, the sprite that slot 3 already has.
         SetWord(d, record + kButtonRecordBytes, 1);
         SetWord(d, record + kButtonRecordBytes + 8, 77);
       }},
      {"an enabled word of 3", [&](auto& d) { SetWord(d, record + 28, 3); }},
      {"a mask-hit word of 2", [&](auto& d) { SetWord(d, record + 4, 2); }},
      {"bytes in an empty slot", [&](auto& d) { d[b.group[1] + 40 + 9 * kButtonRecordBytes + 20] = 1; }},
      {"a mask name out of the game folder",
       [&](auto& d) { std::memcpy(d.data() + b.group[1] + 8, "..\\x", 4); }},
      {"an unterminated mask name", [&](auto& d) { std::memset(d.data() + b.group[1] + 8, 'a', 32); }},
      {"a group state of 4", [&](auto& d) { SetWord(d, b.group[1] + 9220, 4); }},
      {"a widget record past the end", [&](auto& d) { SetWord(d, b.extra, 0x7FFFFFF0); }},
      {"a widget record of another kind", [&](auto& d) { SetWord(d, extraKind, 1); }},
      {"a widget record of no kind", [&](auto& d) { SetWord(d, extraKind, 7); }},
      {"a damaged group in the widget record", [&](auto& d) { SetWord(d, b.extra + 4 + 40, 2); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Starts from the valid copy with a used button, so a refusal can only come from this one
    // change.
    std::vector<uint8_t> d = withButton;
    c.damage(d);
    EXPECT_FALSE(Sav_ValidateSnapshot(d.data(), d.size()));
    CButton* before = g_ScriptButtons[1];
    EXPECT_EQ(Sav_ApplySnapshot(d.data(), d.size(), false), 0);
    // The same pointer means that the live group wasn't replaced: validation has to finish before
    // the first widget is touched.
    EXPECT_EQ(g_ScriptButtons[1], before);
    EXPECT_EQ(Hit_HotSpotCount(), 2);
    EXPECT_STRNE(Sav_LastLoadError(), "");
  }
}

}  // namespace
