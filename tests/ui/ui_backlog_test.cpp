// The backlog view's scroll bar in the real program: after fourteen lines the
// wheel opens the view; its bar and thumb stand on the right, the five items
// rest invisible over the bar's own picture of them; the pointer on an item
// makes it pulse and slides its caption plate in (with the plate's turning
// arrow and its line), and leaving puts both back, so a second hover slides
// the plate from the same place. The read-back frame of the hovered bar is
// compared with a golden image.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/vm/vm_context.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"
#include "scene/draw_list.h"
#include "scene/spr_store.h"
#include "tests/support/golden_image.h"
#include "tests/support/program_fixture.h"
#include "tests/support/thum_file.h"
#include "text/backlog_log.h"
#include "ui/ui_msgbars.h"
#include "ui/ui_services.h"

namespace ui_backlog_test {

constexpr int32_t kMaxFrames = 1200;
constexpr int32_t kLines = 14;
// The strip of the screen the golden image keeps: the bar, its items and
// the widest caption plate with its arrow.
constexpr int32_t kCropX = 740, kCropW = 1024 - kCropX, kCropH = 614;
// Frames the pointer stays on the item before the picture is read: the
// plate's slide (15 frames) is over, the pulse is on its way down.
constexpr int32_t kHoverFrames = 20;
constexpr int32_t kItem = 1;  // the line-up item at (996, 52)

std::string Script() {
  std::string s = ".readflags 64\n";
  for (int i = 1; i <= kLines; ++i) {
    s += "  msg =0, text\"Ren\", text\"Line " + std::to_string(i) + " of the story.\", =" + std::to_string(i) +
         ", =0x10000, 0\n";
  }
  s += "  end\n";
  return s;
}

enum Step { kTurnPages, kOpen, kHover, kAway, kHoverAgain, kLeave, kDone };

struct ItemView {
  int32_t alpha = -1;
  float plateX = 0, arrowRotZ = 0;
  bool plateDrawn = false;
};

struct Watch {
  int32_t frames = 0, pages = 0, stepFrames = 0;
  vstest::HoldCounter hold;
  Step step = kTurnPages;
  bool gaveUp = false;
  bool barShown = false;
  int32_t restAlphaMax = -1;
  ItemView rest, hover, away, again;
  std::vector<uint32_t> hoverFrame;
};
Watch g_Watch;

using vstest::GamePoint;
using vstest::MessagePageWaits;
using vstest::PostToGame;

bool InDrawList(const Sprite* s) {
  if (!g_DrawList) return false;
  for (const DrawListEntry* list : {g_DrawList->lowEntries, g_DrawList->highEntries})
    for (const DrawListEntry* e = list; e; e = e->next)
      if (e->sprite == s) return true;
  return false;
}

ItemView ViewItem(int32_t index) {
  ItemView v;
  const CScrollBar* bar = LogView_ScrollBar();
  const ScrollItemRecord* it = bar ? bar->Item(index) : nullptr;
  if (!it || !it->sprite) return v;
  v.alpha = it->sprite->state.alpha;  // the transient part included
  if (const Sprite* plate = it->hoverSprite) {
    v.plateX = plate->state.x;
    v.plateDrawn = InDrawList(plate);
    if (plate->childCount > 0 && plate->children[0])
      v.arrowRotZ = plate->children[0]->state.rotZ;
  }
  return v;
}

void WatchPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  ++w.stepFrames;
  const auto next = [&](Step s) {
    w.step = s;
    w.stepFrames = 0;
  };
  switch (w.step) {
    case kTurnPages:
      if (!w.hold.Held(MessagePageWaits())) break;
      if (++w.pages < kLines) {
        PostToGame(kWmKeyDown, kVkReturn, 0);
        break;
      }
      PostToGame(kWmMouseMove, 0, GamePoint(500, 300));
      PostToGame(kWmMouseWheel, uintptr_t{120} << 16, 0);  // away from the player: the backlog
      next(kOpen);
      break;
    case kOpen:
      if (!w.hold.Held(g_InBacklogLevel == 1 && Log_IsViewOpen(), 3)) break;
      w.barShown = LogView_ScrollBar() && LogView_ScrollBar()->IsShown();
      w.restAlphaMax = 0;
      for (int32_t i = 0; i < 5; ++i) w.restAlphaMax = std::max(w.restAlphaMax, ViewItem(i).alpha);
      w.rest = ViewItem(kItem);
      PostToGame(kWmMouseMove, 0, GamePoint(1006, 67));
      next(kHover);
      break;
    case kHover:
      if (w.stepFrames < kHoverFrames) break;
      w.hover = ViewItem(kItem);
      w.hoverFrame = vstest::ReadGameRect(kCropX, 0, kCropW, kCropH);
      PostToGame(kWmMouseMove, 0, GamePoint(500, 300));
      next(kAway);
      break;
    case kAway:
      if (w.stepFrames < 3) break;
      w.away = ViewItem(kItem);
      PostToGame(kWmMouseMove, 0, GamePoint(1006, 67));
      next(kHoverAgain);
      break;
    case kHoverAgain:
      if (w.stepFrames < kHoverFrames) break;
      w.again = ViewItem(kItem);
      PostToGame(kWmMouseMove, 0, GamePoint(500, 300));
      PostToGame(kWmRButtonDown, 0, GamePoint(500, 300));
      PostToGame(kWmRButtonUp, 0, GamePoint(500, 300));
      next(kLeave);
      break;
    case kLeave:
      if (!w.hold.Held(g_InBacklogLevel == 0 && MessagePageWaits())) break;
      PostToGame(kWmKeyDown, kVkReturn, 0);  // the last page: the script ends
      next(kDone);
      break;
    case kDone:
      break;
  }
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

// A sheet whose every pixel tells where it was cut from.
std::vector<uint32_t> Pattern(int32_t w, int32_t h, uint32_t blue) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      px[size_t(y) * w + x] = 0xFF000000u | uint32_t(x * 7 & 0xFF) << 16 | uint32_t(y * 5 & 0xFF) << 8 | blue;
  return px;
}

class UiBacklog : public vstest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_Watch = Watch{};
    BuildGame();
  }

  void BuildGame() {
    WritePackedScript(Script(), "gametitle = \"Backlog\"\ngamemode = vlm\n");
    game_.Write("graph/sys_log_base.EPA", vstest::ThumFile(64, 640, Pattern(64, 640, 0x50)));
    game_.Write("graph/sys_log_files01.EPA", vstest::ThumFile(256, 256, Pattern(256, 256, 0xC0)));
    WriteBlockFonts();
  }
};

TEST_F(UiBacklog, TheBarsItemsPulseAndTheirCaptionPlatesSlideInWhileHovered) {
  // Frames step by exactly 17 ms of game time, whatever the machine's speed,
  // so every frame is presented and the animations' frames are counted.
  CFakeClock clock(100000);
  CScopedClock scope(&clock);
  EXPECT_EQ(RunProgram(WatchPresent), 0);

  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp) << "stopped at step " << w.step << " after " << w.frames << " frames";
  EXPECT_EQ(w.step, kDone);
  EXPECT_TRUE(w.barShown) << "fourteen lines are more than a screen";
  // At rest the items are invisible and their plates are not drawn.
  EXPECT_EQ(w.restAlphaMax, 0);
  EXPECT_FALSE(w.rest.plateDrawn);
  EXPECT_FLOAT_EQ(w.rest.plateX, 769.0f);
  // Hovered: the item is on its pulse, the plate has slid 20 pixels in and
  // its arrow turns.
  EXPECT_GT(w.hover.alpha, 0);
  EXPECT_LE(w.hover.alpha, 128);
  EXPECT_TRUE(w.hover.plateDrawn);
  EXPECT_FLOAT_EQ(w.hover.plateX, 749.0f);
  EXPECT_NE(w.hover.arrowRotZ, 0.0f);
  // Left: both back at rest.
  EXPECT_EQ(w.away.alpha, 0);
  EXPECT_FALSE(w.away.plateDrawn);
  EXPECT_FLOAT_EQ(w.away.plateX, 769.0f);
  EXPECT_FLOAT_EQ(w.away.arrowRotZ, 0.0f);
  // Hovered again: the same picture as the first time, from the same place.
  EXPECT_EQ(w.again.alpha, w.hover.alpha);
  EXPECT_FLOAT_EQ(w.again.plateX, 749.0f);
  ASSERT_EQ(w.hoverFrame.size(), size_t(kCropW) * kCropH);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "backlog_bar_hover.ppm", w.hoverFrame, kCropW, kCropH);
}

}  // namespace ui_backlog_test
