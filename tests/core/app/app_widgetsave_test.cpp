// The script's widgets through a save and a load in the real program: a
// script shows a button group (one button disabled), a slider and a hot
// spot, saves to slot 3 and copies it to slot 4, deletes the group and the
// hot spot, tries slot 4 (damaged by the test in one of its button records:
// refused whole, nothing comes back) and loads slot 3. The group comes back
// shown on the sprites the scene restore made, its disabled button still
// disabled; the hot spot comes back armed and calls its label when the
// pointer enters; a click on the restored button calls its value. The slider
// rides along in the widget record the backlog view words name and is left
// standing by the load.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/plat_msgbox.h"
#include "platform/plat_window.h"
#include "scene/spr_store.h"
#include "screens/sav_snapshot.h"
#include "tests/core/app/app_game_fixture.h"
#include "tests/support/thum_file.h"
#include "ui/ui_services.h"

namespace app_widgetsave_test {

namespace fs = std::filesystem;

// b2[9] names the phase the script stands in while it waits; b2[5], b2[6]
// and b2[7] count the hot spot's entries and the two buttons' calls; b2[2]
// is set after the refused load, b2[30] only when the good load fails.
constexpr const char kScript[] =
    ".readflags 16\n"
    "  op 0x04000004 1, file\"pic\", 0\n"
    "  hotspot 5, 100, 100, 50, 50, @enter, @leave\n"
    "  btn 2, 0, 300, 300, 420, 340, file\"b1\", @press0\n"
    "  btn 2, 1, 300, 360, 420, 400, file\"b2\", @press1\n"
    "  btnenable 2, 1, 0\n"
    "  btnshow 2, 3\n"
    "  slider.full 3, file\"bar\", file\"thumb\", 100, 500, 0, 0, 220, 20, 100, 500, 0, 0, 20, 20, 200, 0, 1000, "
    "10, 100, 1, 1, =0x1000000A\n"
    "  slidershow 3\n"
    "  sliderset 3, 500\n"
    "  set b1[10], 500\n"
    "  logrecord4 1, 0x808080, 0, 3\n"
    "  savepoint =42\n"
    "  jz b2[1], @first\n"
    "  jump @loaded\n"
    "first:\n"
    "  set b2[1], 1\n"
    "  save 3\n"
    "  copyslot 3, 4\n"
    "  setb2 9, 1\n"
    "  wait 200\n"
    "  btnmask 32, file\"b1\"\n"
    "  hotspotdel 5\n"
    "  set b1[10], 7\n"
    "  setb2 9, 2\n"
    "  wait 200\n"
    "  load 4\n"
    "  set b2[2], 1\n"
    "  setb2 9, 3\n"
    "  wait 200\n"
    "  load 3\n"
    "  set b2[30], 99\n"
    "  end\n"
    "loaded:\n"
    "  setb2 9, 4\n"
    "  wait 3000\n"
    "  setb2 9, 5\n"
    "  end\n"
    "enter:\n"
    "  add b2[5], 1\n"
    "  ret\n"
    "leave:\n"
    "  ret\n"
    "press0:\n"
    "  add b2[6], 1\n"
    "  ret\n"
    "press1:\n"
    "  add b2[7], 1\n"
    "  ret\n";

constexpr int32_t kMaxFrames = 1200;

struct GroupView {
  bool exists = false, active = false;
  int32_t level = -1, count = 0;
  uint32_t sprite0 = 0, sprite1 = 0;
  bool enabled0 = false, enabled1 = false, shown0 = false;
};

GroupView ViewGroup(int32_t g) {
  GroupView v;
  const CButton* b = g_ScriptButtons[g];
  if (!b) return v;
  v.exists = true;
  v.active = b->IsActive();
  v.level = b->InputLevel();
  v.count = b->ButtonCount();
  if (const ButtonRecord* r = b->Button(0)) {
    v.sprite0 = r->sprite ? r->sprite->id : 0;
    v.enabled0 = r->enabled;
    v.shown0 = r->sprite && (r->sprite->state.show & kSprShowLayer);
  }
  if (const ButtonRecord* r = b->Button(1)) {
    v.sprite1 = r->sprite ? r->sprite->id : 0;
    v.enabled1 = r->enabled;
  }
  return v;
}

struct SpotView {
  int32_t count = 0;
  HitRect rect;
  int32_t enter = 0, leave = 0, level = -9;
};

SpotView ViewSpot() {
  SpotView v;
  v.count = Hit_HotSpotCount();
  if (const HotSpot* s = Hit_FindHotSpot(5)) {
    v.rect = s->rect;
    v.enter = s->enterLabel;
    v.leave = s->leaveLabel;
    v.level = s->level;
  }
  return v;
}

struct Watch {
  int32_t frames = 0, phaseFrames = 0, phase = 0;
  bool gaveUp = false;
  fs::path saveFolder;
  GroupView saved, cleared, refused, loaded;
  SpotView spotSaved, spotCleared, spotRefused, spotLoaded;
  const CScrollBar* sliderSaved = nullptr;
  const CScrollBar* sliderLoaded = nullptr;
  int32_t sliderValueSaved = -1, sliderValueLoaded = -1;
  int32_t varSaved = -1, varLoaded = -1;
  std::vector<uint8_t> sliderSnapshot;
  bool damaged = false;
  int32_t hoverOnDisabled = -9;
  int32_t entered = -1, pressed0 = -1, pressed1 = -1;
  bool loadedDone = false;
};
Watch g_Watch;

using vstest::GamePoint;
using vstest::PostToGame;

// The first button-group entry of a slot file: its size word and slot count.
size_t FindGroupEntry(const std::vector<uint8_t>& f) {
  const uint8_t pattern[8] = {0x0C, 0x24, 0, 0, 0xFF, 0, 0, 0};
  const auto at = std::search(f.begin(), f.end(), std::begin(pattern), std::end(pattern));
  return at == f.end() ? 0 : size_t(at - f.begin());
}

// Slot 4 with the used word of its first group's button 0 set to 2.
bool DamageSlot4(const fs::path& folder) {
  const fs::path p = folder / "save004.sav";
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), {});
  in.close();
  const size_t entry = FindGroupEntry(f);
  if (entry == 0) return false;
  f[entry + 40] = 2;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
  return bool(out);
}

void WatchPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  const int32_t phase = g_VarBank2[9];
  if (phase != w.phase) {
    w.phase = phase;
    w.phaseFrames = 0;
  }
  ++w.phaseFrames;
  if (g_WaitState == kWaitTimed && w.phaseFrames == 2) {
    switch (phase) {
      case 1:
        w.saved = ViewGroup(2);
        w.spotSaved = ViewSpot();
        w.sliderSaved = g_ScriptScrollBars[3];
        if (const CScrollBar* s = g_ScriptScrollBars[3]) {
          w.sliderValueSaved = s->Value();
          w.sliderSnapshot.resize(Ui_SaveScrollBar(s, nullptr, 0));
          Ui_SaveScrollBar(s, w.sliderSnapshot.data(), uint32_t(w.sliderSnapshot.size()));
        }
        w.varSaved = g_VarBank1[10];
        w.damaged = DamageSlot4(w.saveFolder);
        break;
      case 2:
        w.cleared = ViewGroup(2);
        w.spotCleared = ViewSpot();
        break;
      case 3:
        w.refused = ViewGroup(2);
        w.spotRefused = ViewSpot();
        break;
      case 4:
        w.loaded = ViewGroup(2);
        w.spotLoaded = ViewSpot();
        w.sliderLoaded = g_ScriptScrollBars[3];
        if (const CScrollBar* s = g_ScriptScrollBars[3]) w.sliderValueLoaded = s->Value();
        w.varLoaded = g_VarBank1[10];
        PostToGame(kWmMouseMove, 0, GamePoint(125, 125));  // into the hot spot
        break;
      default:
        break;
    }
  }
  if (phase == 4 && g_WaitState == kWaitTimed) {
    if (w.phaseFrames == 4) {
      w.entered = g_VarBank2[5];
      PostToGame(kWmMouseMove, 0, GamePoint(360, 380));  // over the disabled button
    } else if (w.phaseFrames == 6) {
      w.hoverOnDisabled = g_ScriptButtons[2] ? g_ScriptButtons[2]->HoveredItem() : -9;
      PostToGame(kWmMouseMove, 0, GamePoint(360, 320));
    } else if (w.phaseFrames == 8) {
      PostToGame(kWmLButtonDown, kMkLButton, GamePoint(360, 320));
      PostToGame(kWmLButtonUp, 0, GamePoint(360, 320));
    } else if (w.phaseFrames == 12) {
      w.pressed0 = g_VarBank2[6];
      w.pressed1 = g_VarBank2[7];
      w.loadedDone = true;
      PlatWin_Destroy(g_MainWindow);
    }
  }
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

class AppWidgetSave : public apptest::AppGameTest {
 protected:
  void Picture(const std::string& name, int32_t w, int32_t h, uint32_t colour, const std::string& extra = "") {
    game_.Write("graph/" + name + ".th", vstest::ThumFile(w, h, std::vector<uint32_t>(size_t(w) * h, colour)));
    game_.Write("graph/" + name + ".def", "src = " + name + ".th\nxcenter = 0\nycenter = 0\n" + extra);
  }
};

TEST_F(AppWidgetSave, GroupHotSpotAndSliderThroughASaveARefusedSlotAndALoad) {
  WriteGame(kScript);
  Picture("pic", 1024, 614, 0xFF336699u, "type = background\nxpos = 0\nypos = 0\n");
  // Scene sprites of the script's own layers, so that the scene save keeps them.
  Picture("b1", 120, 40, 0xFFC08040u, "type = normal\nxpos = 300\nypos = 300\n");
  Picture("b2", 120, 40, 0xFF40C080u, "type = normal\nxpos = 300\nypos = 360\n");
  Picture("bar", 220, 20, 0xFF406040u);
  Picture("thumb", 20, 20, 0xFFE0E0E0u);
  CRecordingMessageBox boxes;
  CScopedMessageBoxService scope(&boxes);
  std::memset(g_VarBank2, 0, sizeof g_VarBank2);
  g_Watch = Watch{};
  g_Watch.saveFolder = game_.path() / "save";
  EXPECT_EQ(RunProgram(WatchPresent), 0);
  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp) << "stopped in phase " << w.phase << " after " << w.frames << " frames";
  ASSERT_TRUE(w.loadedDone);

  // What was saved.
  ASSERT_TRUE(w.saved.exists);
  EXPECT_TRUE(w.saved.active);
  EXPECT_EQ(w.saved.count, 2);
  EXPECT_NE(w.saved.sprite0, 0u);
  EXPECT_TRUE(w.saved.enabled0);
  EXPECT_FALSE(w.saved.enabled1);
  EXPECT_EQ(w.spotSaved.count, 1);
  ASSERT_NE(w.sliderSaved, nullptr);
  EXPECT_EQ(w.sliderValueSaved, 500);
  EXPECT_EQ(w.varSaved, 500);
  EXPECT_TRUE(w.damaged) << "slot 4 holds the group's entry";

  // The slider's snapshot is the slot's widget record, as the backlog view
  // words ask.
  std::ifstream in(game_.path() / "save" / "save003.sav", std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(w.sliderSnapshot.empty());
  const auto record = std::search(file.begin(), file.end(), w.sliderSnapshot.begin(), w.sliderSnapshot.end());
  ASSERT_NE(record, file.end());
  const size_t at = size_t(record - file.begin());
  ASSERT_GE(at, 4u);
  EXPECT_EQ(file[at - 4] | file[at - 3] << 8, int(w.sliderSnapshot.size())) << "its size word stands before it";

  // Cleared, then the damaged slot refused whole: nothing came back, the
  // player was told and the script went on.
  EXPECT_FALSE(w.cleared.exists);
  EXPECT_EQ(w.spotCleared.count, 0);
  EXPECT_FALSE(w.refused.exists);
  EXPECT_EQ(w.spotRefused.count, 0);
  ASSERT_EQ(boxes.calls.size(), 1u);

  // Loaded: the group on the same sprites, shown, its disabled button still
  // disabled and out of the pointer's reach.
  ASSERT_TRUE(w.loaded.exists);
  EXPECT_EQ(w.loaded.level, 0);
  EXPECT_TRUE(w.loaded.active);
  EXPECT_EQ(w.loaded.count, 2);
  EXPECT_EQ(w.loaded.sprite0, w.saved.sprite0);
  EXPECT_EQ(w.loaded.sprite1, w.saved.sprite1);
  EXPECT_TRUE(w.loaded.shown0);
  EXPECT_TRUE(w.loaded.enabled0);
  EXPECT_FALSE(w.loaded.enabled1);
  EXPECT_EQ(w.hoverOnDisabled, -1);
  // The hot spot with its rectangle, labels and level, armed for entering.
  EXPECT_EQ(w.spotLoaded.count, 1);
  EXPECT_EQ(w.spotLoaded.rect.left, w.spotSaved.rect.left);
  EXPECT_EQ(w.spotLoaded.rect.bottom, w.spotSaved.rect.bottom);
  EXPECT_EQ(w.spotLoaded.enter, w.spotSaved.enter);
  EXPECT_EQ(w.spotLoaded.leave, w.spotSaved.leave);
  EXPECT_EQ(w.spotLoaded.level, 0);
  EXPECT_EQ(w.entered, 1) << "the restored hot spot called its label";
  EXPECT_EQ(w.pressed0, 1) << "a click on the restored button called its value";
  EXPECT_EQ(w.pressed1, 0);
  // The slider is not torn down by a load; its variable came back with bank 1.
  EXPECT_EQ(w.sliderLoaded, w.sliderSaved);
  EXPECT_EQ(w.sliderValueLoaded, 500);
  EXPECT_EQ(w.varLoaded, 500);
  EXPECT_EQ(g_VarBank2[30], 0) << "the good load failed";
  EXPECT_EQ(g_VarBank2[2], 1);
}

}  // namespace app_widgetsave_test
