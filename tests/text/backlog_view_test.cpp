// The backlog view with the real text system: entries copied from text
// layers become text blocks of glyphs on the draw list, move with the scroll
// position and are freed when the view closes.
#include <gtest/gtest.h>

#include <string>

#include "core/app/app_wiring.h"
#include "scene/draw_list.h"
#include "tests/text/tlayer_fixture.h"
#include "text/backlog_log.h"
#include "text/tblock_block.h"

namespace {

using namespace tltest;

// Runs text through the whole backlog chain: Line puts a name and a message into two text layers,
// the log copies them through the copyMessageLayer hook, and opening the view turns entries into
// text blocks with glyphs on the draw list. SetUp creates the draw list and fills the hooks before
// Log_Init, and TearDown goes the other way, the log ahead of the draw list.
constexpr int32_t kNameLayer = 20, kTextLayer = 21;

int TextNodes() {
  int n = 0;
  for (const DrawListGlyphNode* node = g_DrawList->glyphNodes; node; node = node->next) ++n;
  return n;
}

class BacklogView : public TextLayerFixture {
 protected:
  void SetUp() override {
    TextLayerFixture::SetUp();
    ASSERT_TRUE(DrawList_Create());
    App_WireBacklogView();
    g_LogServices.copyMessageLayer = [](int32_t which, bool toCursorOnly, std::vector<uint8_t>* out) {
      const TextLayer* layer = Txt_FindLayer(which == 0 ? kNameLayer : kTextLayer);
      return layer && Txt_CopyLayerText(layer, toCursorOnly, out);
    };
    g_LogServices.battleRunning = [] { return false; };
    g_LogServices.saveAllowed = [] { return false; };
    ASSERT_TRUE(Log_Init(0));
    for (int32_t* w : {&g_BacklogLayoutRecord.w[kLogMessageFontKind], &g_BacklogLayoutRecord.w[kLogNameFontKind]})
      *w = kKind;
    g_BacklogLayoutRecord.w[kLogMessageFontSize] = g_BacklogLayoutRecord.w[kLogNameFontSize] = kSize;
    name_ = Add(MessageLayout(kNameLayer));
    text_ = Add(MessageLayout(kTextLayer));
  }
  void TearDown() override {
    Log_Shutdown();
    DrawList_Destroy();
    TextLayerFixture::TearDown();
  }
  // Both layers are cleared first so that an entry holds just this name and text. A failed ASSERT
  // here returns from Line alone, so the calling test would run on.
  void Line(const std::string& name, const std::string& text) {
    Txt_ClearLayer(name_);
    Txt_ClearLayer(text_);
    Put(name_, name);
    Put(text_, text);
    ASSERT_EQ(Log_AddEntry(0, true), 1);
    ASSERT_EQ(Log_CommitLastEntry(), 1);
  }

  TextLayer* name_ = nullptr;
  TextLayer* text_ = nullptr;
};

TEST_F(BacklogView, EntriesBecomeTextBlocksThatScrollAndAreFreed) {
  Line("aya", "hello");
  Line("", "second line");
  for (int i = 0; i < 12; ++i) Line("rin", "line " + std::to_string(i));
  const int before = TextNodes();
  ASSERT_GT(Log_OpenView(1), kScreenHeight);
  const BacklogViewSlot* newest = nullptr;
  for (int32_t i = 0; i < kLogViewSlots; ++i) {
    const BacklogViewSlot* s = Log_GetViewSlot(i);
    if (s && s->number == 1) newest = s;
  }
  ASSERT_NE(newest, nullptr);
  ASSERT_NE(newest->block, nullptr);
  const TextBlock* block = static_cast<const TextBlock*>(newest->block);
  EXPECT_EQ(Txt_BlockGlyphCount(block), 2 + 3 + 7);  // "【rin】" and "line 11"
  EXPECT_EQ(block->x, g_BacklogLayoutRecord.w[kLogLeftX]);
  // The slot's y loses its fraction before the margin is added.
  EXPECT_EQ(block->y, static_cast<int32_t>(newest->y) + g_BacklogLayoutRecord.w[kLogTopMargin]);
  EXPECT_GT(TextNodes(), before);
  // Scrolling moves the existing block, so its old y is kept for comparison. The pointer must not
  // be read after Log_ScrollToEnd, which frees the newest entries.
  const int32_t y0 = block->y;
  Log_ScrollDown(0);
  EXPECT_EQ(block->y, y0 + 30);
  Log_ScrollToEnd();  // the oldest lines are made, the newest freed
  Log_ScrollToTop();
  Log_CloseView();
  EXPECT_EQ(TextNodes(), before);
}

}  // namespace
