// Text blocks: name and message layout, brackets and centring, wrapping and
// the bottom limit, ruby from a LayerTextRecord, the draw list's text nodes,
// colours and moves.
#include "text/tblock_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/draw_list.h"
#include "tests/text/tlayer_fixture.h"

namespace {

using namespace tltest;

// The numbers the tests below build on: the block starts at (100, 50), a full-width message glyph
// advances 14 and a name glyph 24, with half-width glyphs taking half of that. Lines advance 26
// for the message and 30 for the name.
TextBlockLayout BlockLayout(uint32_t flags = 0, uint32_t messageStart = 0) {
  TextBlockLayout l;
  l.flags = flags;
  l.messageStart = messageStart;
  l.nameColour = 0xFFCC00;
  l.messageColour = 0xFFFFFF;
  l.namePitch = 24;
  l.messagePitch = 14;
  l.nameLinePitch = 30;
  l.messageLinePitch = 26;
  l.x = 100;
  l.y = 50;
  l.width = 300;
  l.height = 200;
  l.nameFontKind = l.messageFontKind = kKind;
  l.nameFontSize = l.messageFontSize = kSize;
  return l;
}

int DrawListTextNodes() {
  int n = 0;
  for (const DrawListGlyphNode* node = g_DrawList->glyphNodes; node; node = node->next) ++n;
  return n;
}

// Glyph slots follow the text's bytes: a full-width character fills its first slot and leaves the
// second null. Dropping the nulls gives the characters in reading order.
std::vector<uint16_t> CodesOf(const std::vector<GlyphSprite*>& slots) {
  std::vector<uint16_t> out;
  for (const GlyphSprite* g : slots)
    if (g) out.push_back(g->code);
  return out;
}

class TextBlockTest : public TextLayerFixture {
 protected:
  void SetUp() override {
    TextLayerFixture::SetUp();
    ASSERT_TRUE(DrawList_Create());
  }
  // Blocks are freed while the draw list still exists, because their glyphs are nodes in it. The
  // base fixture goes last.
  void TearDown() override {
    for (TextBlock* b : blocks_) Txt_FreeBlock(b);
    DrawList_Destroy();
    TextLayerFixture::TearDown();
  }
  // Created blocks are recorded so that TearDown frees them. Tests that expect a refusal call
  // Txt_CreateBlock directly, since a null fails here.
  TextBlock* Make(const TextBlockLayout& l) {
    TextBlock* b = Txt_CreateBlock(l, 0);
    EXPECT_NE(b, nullptr);
    if (b) blocks_.push_back(b);
    return b;
  }
  // Converts the literals to Shift-JIS and passes byte lengths, as the layout works on bytes. The
  // result is the height used, or 0 when the layout is refused.
  static int32_t Lay(TextBlock* b, const std::string& name, const std::string& message,
                     const std::vector<uint8_t>* record = nullptr) {
    const std::string n = SJIS(name), m = SJIS(message);
    return Txt_LayoutBlock(b, n.size(), n.data(), m.size(), m.data(), record ? record->data() : nullptr,
                           record ? record->size() : 0);
  }
  std::vector<TextBlock*> blocks_;
};

TEST_F(TextBlockTest, BracketsAroundTheName) {
  TextBlock* b = Make(BlockLayout(kTxtBlockBrackets));
  // With no message the height is the name's line pitch alone.
  EXPECT_EQ(Lay(b, "A", ""), 30);
  // The opening bracket is full-width and takes slots 0 and 1, so 'A' is in slot 2 and the closing
  // bracket in slot 3.
  EXPECT_EQ(CodesOf(b->nameGlyphs), (std::vector<uint16_t>{kTxtCodeBracketOpen, 'A', kTxtCodeBracketClose}));
  EXPECT_EQ(Pos(b->nameGlyphs[0]), std::make_pair(100, 50));
  EXPECT_EQ(Pos(b->nameGlyphs[2]), std::make_pair(124, 50)) << "full-width advance trunc(2 x 12)";
  EXPECT_EQ(Pos(b->nameGlyphs[3]), std::make_pair(136, 50)) << "half-width advance 12";
  EXPECT_EQ(b->nameGlyphs[0]->outlineColours[2], kTxtBlockOutline);
  EXPECT_EQ(b->nameGlyphs[2]->colours[0], 0xFFCC00u);
  EXPECT_EQ(b->nameGlyphs[0]->slot, -1) << "unregistered";
  EXPECT_EQ(Font_RegisteredGlyphCount(), 0);
}

TEST_F(TextBlockTest, CentredName) {
  TextBlock* zero = Make(BlockLayout(kTxtBlockCentreName));
  EXPECT_EQ(Lay(zero, "AB", "text"), 0) << "a centred name needs a width";
  EXPECT_EQ(Txt_BlockGlyphCount(zero), 0);
  // The low bits of the flags carry the width to centre in. Its middle is 100 + 200 / 2 = 200, and
  // "AB" is 2 x 12 = 24 wide, so the name starts 12 to the left, at 188.
  TextBlock* b = Make(BlockLayout(kTxtBlockCentreName | 200));
  EXPECT_GT(Lay(b, "AB", ""), 0);
  EXPECT_EQ(Pos(b->nameGlyphs[0]).first, 100 + 100 - 12);
  TextBlock* both = Make(BlockLayout(kTxtBlockCentreName | kTxtBlockBrackets | 200));
  EXPECT_GT(Lay(both, "AB", ""), 0);
  // Two full-width brackets and two letters make 6 bytes, 6 x 12 = 72 wide, and half of that is
  // 36.
  EXPECT_EQ(Pos(both->nameGlyphs[0]).first, 100 + 100 - 36) << "brackets count four bytes";
  TextBlock* noName = Make(BlockLayout(kTxtBlockCentreName));
  EXPECT_EQ(Lay(noName, "", "x"), 26) << "without a name the width does not matter";
}

TEST_F(TextBlockTest, MessageWrapsAtTheRightLimitAndEndsAtTheBottom) {
  TextBlock* b = Make(BlockLayout());
  std::string message;
  for (int i = 0; i < 30; ++i) message += "あ";
  // Twenty-one glyphs fit on a line, from 100 to 100 + 20 x 14 = 380. The next would stand at 394,
  // past the limit, so it wraps, and 30 glyphs need two lines.
  EXPECT_EQ(Lay(b, "", message), 26 + 26);
  // Right limit 100 + 300 - 16 = 384: x 380 is the last of a line.
  EXPECT_EQ(Pos(b->messageGlyphs[2 * 20]), std::make_pair(380, 50));
  EXPECT_EQ(Pos(b->messageGlyphs[2 * 21]), std::make_pair(100, 76));

  TextBlockLayout low = BlockLayout();
  low.height = 16 + 26;  // bottom limit 50 + 42 - 16 = 76: two lines
  TextBlock* c = Make(low);
  std::string longer;
  for (int i = 0; i < 60; ++i) longer += "い";
  EXPECT_EQ(Lay(c, "", longer), 26 + 26);
  // Two lines of 21 make 42. A third line would start at y 102, below the limit of 76, so the
  // other 18 characters are dropped and the height stays at two lines.
  EXPECT_EQ(CodesOf(c->messageGlyphs).size(), 42u) << "the layout ends below the second line";
  // The last slot may be the null half of a full-width character, in which case its glyph is one
  // slot earlier.
  EXPECT_EQ(Pos(c->messageGlyphs.back() ? c->messageGlyphs.back() : c->messageGlyphs[c->messageGlyphs.size() - 2]).second, 76);
}

TEST_F(TextBlockTest, WhereTheMessageStarts) {
  struct Case {
    uint32_t flags, messageStart;
    const char* name;
    std::pair<int, int> first;  // the first message glyph
    int32_t height;
  } cases[] = {
      {0, 0, "AB", {124, 50}, 26},                        // right after the name
      {kTxtBlockMessageBelow, 0, "AB", {100, 80}, 30 + 26},  // a line below
      {0, 40, "AB", {140, 50}, 26},                        // at an x offset
      {0, kTxtBlockIndentNoName, "", {114, 50}, 26},       // indented without a name
      {0, kTxtBlockIndentNoName, "AB", {124, 50}, 26},     // the indent is for nameless lines only
  };
  for (const Case& c : cases) {
    TextBlock* b = Make(BlockLayout(c.flags, c.messageStart));
    EXPECT_EQ(Lay(b, c.name, "x"), c.height) << c.flags << "/" << c.messageStart << c.name;
    ASSERT_FALSE(b->messageGlyphs.empty());
    EXPECT_EQ(Pos(b->messageGlyphs[0]), c.first) << c.flags << "/" << c.messageStart << c.name;
  }
}

TEST_F(TextBlockTest, EmptyBytesAreSkipped) {
  TextBlock* b = Make(BlockLayout());
  const std::string m = SJIS("あ") + std::string(3, '\0') + "b";
  EXPECT_EQ(Txt_LayoutBlock(b, 0, nullptr, m.size(), m.data(), nullptr, 0), 26);
  EXPECT_EQ(CodesOf(b->messageGlyphs), (std::vector<uint16_t>{W("あ"), 'b'}));
  // The zero bytes use up neither width nor slots: 'b' stands directly after the first character
  // and in slot 2.
  EXPECT_EQ(Pos(b->messageGlyphs[2]).first, 114);
}

TEST_F(TextBlockTest, RubyFromALayerRecord) {
  TextLayer* layer = Add(WithRuby(MessageLayout()));
  ASSERT_EQ(Put(layer, "\\{漢字|かんじ}"), 2);
  // The layer's text and its ruby travel in one record. The text is handed to the layout
  // separately, and the record supplies the ruby.
  std::vector<uint8_t> record;
  ASSERT_TRUE(Txt_CopyLayerText(layer, true, &record));
  LayerTextRecordView view;
  ASSERT_TRUE(Txt_ReadLayerTextRecord(record.data(), record.size(), &view));
  TextBlock* b = Make(BlockLayout());
  const std::string text(reinterpret_cast<const char*>(view.text), static_cast<size_t>(view.textLength));
  EXPECT_EQ(Txt_LayoutBlock(b, 0, nullptr, text.size(), text.data(), record.data(), record.size()), 26);
  ASSERT_EQ(CodesOf(b->rubyGlyphs), (std::vector<uint16_t>{W("か"), W("ん"), W("じ")}));
  // Positions 14, 142 and 271 hundredths of a cell (the layer's own places, truncated).
  EXPECT_EQ(Pos(b->rubyGlyphs[0]), std::make_pair(100, 40));
  // The positions work out at 7 pixels, half the message pitch, per hundred: 142 x 7 / 100 = 9.94
  // is cut to 9, and 271 gives 18.97, cut to 18.
  EXPECT_EQ(Pos(b->rubyGlyphs[1]), std::make_pair(109, 40));
  EXPECT_EQ(Pos(b->rubyGlyphs[2]), std::make_pair(114 + 4, 40));
  EXPECT_EQ(b->rubyGlyphs[0]->cellH, 8);
  // Ruby glyphs are in the draw list too, and count towards the block's total.
  EXPECT_EQ(DrawListTextNodes(), Txt_BlockGlyphCount(b));
}

TEST_F(TextBlockTest, RubyAtPositionZeroAndPastTheEnd) {
  // A record by hand: no text of its own, two ruby entries.
  std::vector<uint8_t> rec(24 + 4 + 20 + 2 * 24 + 24, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) rec[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(8, 24);
  // Offset of the ruby part, which begins at byte 28 with 20 bytes of its own before the entries.
  // That puts the first entry at 48, and entries are 24 bytes apart.
  put32(20, 28);
  put32(28, 2);     // count
  put32(32, 8);     // ruby size
  put32(36, kKind);
  put32(40, 12);    // ruby offset
  size_t e = 48;
  rec[e] = 0x82, rec[e + 1] = 0xA9;  // か, little-endian word 0xA982
  put32(e + 4, 0);
  put32(e + 8, 0xFF0000);
  e += 24;
  rec[e] = 0x82, rec[e + 1] = 0xF1;
  // Position 5000 lies far beyond the two characters of the message. Such an entry is still drawn,
  // at the left edge of the line after the text.
  put32(e + 4, 5000);
  TextBlock* b = Make(BlockLayout());
  EXPECT_EQ(Lay(b, "", "あい", &rec), 26);
  ASSERT_EQ(b->rubyGlyphs.size(), 2u);
  EXPECT_EQ(Pos(b->rubyGlyphs[0]), std::make_pair(100, 50 - 12)) << "above the first message glyph";
  EXPECT_EQ(b->rubyGlyphs[0]->colours[0], 0xFF0000u);
  EXPECT_EQ(Pos(b->rubyGlyphs[1]), std::make_pair(100, 50 + 26 - 12)) << "past the text: the next line";

  // 200 entries of 24 bytes would need 4800 bytes, and the record has 120. The message is laid out
  // as usual without it.
  rec[28] = 200;  // a count the record cannot hold: no ruby at all
  TextBlock* c = Make(BlockLayout());
  EXPECT_EQ(Lay(c, "", "あい", &rec), 26);
  EXPECT_TRUE(c->rubyGlyphs.empty());
  EXPECT_EQ(CodesOf(c->messageGlyphs).size(), 2u);
}

TEST_F(TextBlockTest, ClearColoursAndMoves) {
  TextBlock* b = Make(BlockLayout());
  EXPECT_EQ(Lay(b, "AB", "あい"), 26);
  EXPECT_EQ(DrawListTextNodes(), 4);
  Txt_SetBlockColours(b, 0x112233, 0x445566);
  EXPECT_EQ(b->nameGlyphs[1]->colours[3], 0x112233u);
  EXPECT_EQ(b->messageGlyphs[2]->colours[0], 0x445566u);
  Txt_MoveBlock(b, 5, -5);
  EXPECT_EQ(Pos(b->nameGlyphs[0]), std::make_pair(105, 45));
  Txt_SetBlockPosition(b, 0, 0);
  EXPECT_EQ(Pos(b->nameGlyphs[0]), std::make_pair(0, 0));
  // Setting a position shifts the glyphs together, so the message keeps its distance of 24 from
  // the name.
  EXPECT_EQ(Pos(b->messageGlyphs[0]), std::make_pair(24, 0));
  EXPECT_EQ(b->x, 0);
  // Laying out again clears first.
  EXPECT_EQ(Lay(b, "", "z"), 26);
  // One node, not five: the glyphs of the earlier layout have left the draw list.
  EXPECT_EQ(DrawListTextNodes(), 1);
  Txt_ClearBlock(b);
  EXPECT_EQ(DrawListTextNodes(), 0);
  EXPECT_FALSE(b->laidOut);
}

TEST_F(TextBlockTest, RefusedLayouts) {
  TextBlockLayout l = BlockLayout();
  l.messagePitch = 0;
  EXPECT_EQ(Txt_CreateBlock(l, 0), nullptr);
  // Starts again from valid values, so that the negative line pitch alone causes the second
  // refusal.
  l = BlockLayout();
  l.nameLinePitch = -1;
  EXPECT_EQ(Txt_CreateBlock(l, 0), nullptr);
  Txt_Shutdown();
  EXPECT_EQ(Txt_CreateBlock(BlockLayout(), 0), nullptr);
  // Started again so that the fixture's teardown finds the text system running.
  ASSERT_EQ(Txt_Startup(), 1);
}

TEST_F(TextBlockTest, GlyphsStopAtTheBlockCapacity) {
  TextBlockLayout l = BlockLayout();
  l.width = 16;
  l.height = 16;  // one-line grids of two cells: capacity 2 + 4 + 1 = 7
  // Tiny pitches let many more glyphs fit by position than the block has room for, so the capacity
  // is what has to stop them.
  l.messagePitch = l.namePitch = 1;
  l.messageLinePitch = l.nameLinePitch = 1000;
  TextBlock* b = Make(l);
  EXPECT_EQ(b->capacity, 7);
  std::string many(40, 'a');
  Lay(b, "", many);
  // Forty characters were offered. The height returned is of no interest here, only that the count
  // stays within the capacity.
  EXPECT_LE(Txt_BlockGlyphCount(b), 7);
}

}  // namespace
