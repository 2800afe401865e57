// Text layers: the ruby form \{base|ruby}: placement, wrapping, limits and
// the reveal times of ruby glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text/tlayer_fixture.h"

namespace {

using namespace tltest;

class TextRubyTest : public TextLayerFixture {
 protected:
  std::vector<std::pair<int, int>> RubyPositions(const TextLayer* layer) {
    std::vector<std::pair<int, int>> out;
    for (const GlyphSprite* g : layer->rubyGlyphs)
      if (g) out.push_back(Pos(g));
    return out;
  }
  std::vector<uint16_t> RubyCodes(const TextLayer* layer) {
    std::vector<uint16_t> out;
    for (const GlyphSprite* g : layer->rubyGlyphs)
      if (g) out.push_back(g->code);
    return out;
  }
};

// Half pitch 7, font 16, ruby 8 pixels, 10 above the base.
TEST_F(TextRubyTest, Placement) {
  struct Case {
    const char* text;
    int count;
    std::vector<std::pair<int, int>> ruby;
  } cases[] = {
      // base 28 wide over ruby 24: step 28 / 3 = 9, extra 16 - 8 - 14 + 9 = 3.
      {"\\{漢字|かんじ}", 2, {{123, 412}, {132, 412}, {141, 412}}},
      // ruby 24 over base 14: step 8, extra -10 (overhangs both sides).
      {"\\{字|かんじ}", 1, {{117, 412}, {125, 412}, {133, 412}}},
      // one ruby glyph over two: step 28, extra 22.
      {"\\{漢字|か}", 2, {{133, 412}}},
      // after other text the base's first glyph is the anchor
      {"ab\\{字|か}", 3, {{122 + 14 + 4, 412}}},
  };
  for (const Case& c : cases) {
    TextLayer* layer = Add(WithRuby(MessageLayout()));
    EXPECT_EQ(Put(layer, c.text), c.count) << c.text;
    EXPECT_EQ(RubyPositions(layer), c.ruby) << c.text;
  }
  TextLayer* layer = Add(WithRuby(MessageLayout()));
  ASSERT_EQ(Put(layer, "\\{漢字|かんじ}"), 2);
  EXPECT_EQ(RubyCodes(layer), (std::vector<uint16_t>{W("か"), W("ん"), W("じ")}));
  EXPECT_EQ(layer->rubyGlyphs[0]->cellH, 8) << "drawn at the ruby size";
  EXPECT_EQ(Codes(layer), (std::vector<uint16_t>{W("漢"), W("字")}));
}

TEST_F(TextRubyTest, RubyOfABaseThatWrapsFollowsItToTheNextRow) {
  TextLayer* layer = Add(WithRuby(MessageLayout()));
  std::string lead;
  for (int i = 0; i < 48; ++i) lead += "あ";
  ASSERT_EQ(Put(layer, lead + "\\{漢字|かんじ}"), 50);
  EXPECT_EQ(CellOfGlyph(layer, 48), 96);
  EXPECT_EQ(CellOfGlyph(layer, 49), 100) << "字 starts the next row";
  // The first row ends at column 98 (its last double cell is empty): back =
  // 98 * 7 = 686, limit = 122 + 686 - (9 - 8) / 2.
  EXPECT_EQ(RubyPositions(layer),
            (std::vector<std::pair<int, int>>{{122 + 672 + 1, 412}, {122 + 672 + 10, 412}, {122 + 5, 438}}));
}

TEST_F(TextRubyTest, RubyFollowsItsBaseWhenTheRowIsCentredAgain) {
  TextLayer* layer = Add(WithRuby(MessageLayout(10, kTxtFlagCentre)));
  ASSERT_EQ(Put(layer, "\\{漢|か}"), 1);
  const int offset = Pos(layer->rubyGlyphs[0]).first - Pos(layer->glyphs[0]).first;
  EXPECT_EQ(offset, 4);
  ASSERT_EQ(Put(layer, "abcd"), 4);
  EXPECT_EQ(Pos(layer->glyphs[0]).first, 122 + (713 - 35 - 16) / 2) << "the row is centred again";
  EXPECT_EQ(Pos(layer->rubyGlyphs[0]).first - Pos(layer->glyphs[0]).first, offset);
  EXPECT_EQ(Pos(layer->rubyGlyphs[0]).second, 412);
}

TEST_F(TextRubyTest, WithoutRubyOnTheRubyIsDropped) {
  TextLayer* layer = Add(MessageLayout());
  EXPECT_EQ(Put(layer, "\\{漢字|かんじ}x"), 3);
  EXPECT_TRUE(RubyPositions(layer).empty());
  EXPECT_EQ(Codes(layer), (std::vector<uint16_t>{W("漢"), W("字"), 'x'}));
}

TEST_F(TextRubyTest, CustomGlyphsAndEmptyParts) {
  TextLayer* layer = Add(WithRuby(MessageLayout()));
  EXPECT_EQ(Put(layer, "\\{\\G5漢|\\G7}"), 2);
  EXPECT_EQ(Codes(layer), (std::vector<uint16_t>{0xFF05, W("漢")}));
  EXPECT_EQ(RubyCodes(layer), (std::vector<uint16_t>{0xFF07}));
  layer = Add(WithRuby(MessageLayout()));
  EXPECT_EQ(Put(layer, "\\{漢|}"), 1) << "no ruby elements: nothing above the base";
  EXPECT_TRUE(RubyCodes(layer).empty());
  layer = Add(WithRuby(MessageLayout()));
  EXPECT_EQ(Put(layer, "\\{|か}a"), 1) << "no base: no ruby either";
  EXPECT_TRUE(RubyCodes(layer).empty());
}

TEST_F(TextRubyTest, MalformedFormsEndTheString) {
  std::string n63, n64;
  for (int i = 0; i < 63; ++i) n63 += "あ";
  n64 = n63 + "あ";
  const std::string cases[] = {
      "x\\{" + n64 + "|か}y",        // base over its 63 elements
      "x\\{漢|" + n64 + "}y",        // ruby over its 63 elements
      "x\\{a|か}y",                  // a single-byte character in the base
      "x\\{漢|k}y",                  // and in the ruby
      "x\\{漢|\\x}y",                // an escape that is no custom glyph
      "x\\{漢|\\G300}y",             // a custom glyph that does not exist
      "x\\{漢か}y",                  // no bar
      "x\\{漢|か",                   // no closing brace
  };
  for (const std::string& text : cases) {
    TextLayer* layer = Add(WithRuby(MessageLayout()));
    EXPECT_EQ(Put(layer, text), 0) << text;
    EXPECT_EQ(Codes(layer), std::vector<uint16_t>{'x'}) << "what came before stays: " << text;
    EXPECT_TRUE(RubyCodes(layer).empty()) << text;
  }
  TextLayer* layer = Add(WithRuby(MessageLayout()));
  EXPECT_EQ(Put(layer, "\\{" + n63 + "|" + n63 + "}"), 63) << "63 elements each is the limit";
  EXPECT_EQ(RubyCodes(layer).size(), 63u);
}

TEST_F(TextRubyTest, RubyBeyondItsSlotsIsNotShown) {
  TextLayerLayout l = WithRuby(MessageLayout(10, kTxtFlagNoLineEndRules));
  l.width = l.height = kSize;  // two cells: two ruby slots
  TextLayer* layer = Add(l);
  EXPECT_EQ(Put(layer, "\\{漢|かんじ}"), 1);
  EXPECT_EQ(RubyCodes(layer), (std::vector<uint16_t>{W("か"), W("ん")}));
}

TEST_F(TextRubyTest, RubyRevealStartsWithItsBase) {
  g_OptionWord = 1u << 4;  // mode 1: spacing 3
  TextLayer* layer = Add(WithRuby(MessageLayout()));
  Txt_ApplyTextSpeed(layer);
  ASSERT_EQ(Put(layer, "ab\\{漢字|かんじ}c"), 5);
  const TextReveal& r = layer->reveal;
  ASSERT_EQ(r.textCount, 5);
  ASSERT_EQ(r.rubyCount, 3);
  EXPECT_EQ(r.text[2].start, 6);
  EXPECT_EQ(r.text[4].start, 12);
  EXPECT_EQ(r.ruby[0].start, 6);
  EXPECT_EQ(r.ruby[1].start, 9);
  EXPECT_EQ(r.ruby[2].start, 12);
  EXPECT_EQ(r.nextStart, 15) << "ruby does not delay the text";
}

}  // namespace
