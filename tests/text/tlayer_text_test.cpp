// Text layers: the grid, the layer table, escape codes, line-end rules,
// numbers, cursor moves, centring and a full grid.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/vm/vm_value.h"
#include "tests/text/tlayer_fixture.h"

namespace {

using namespace tltest;

// Drives single layers and the layer table through the Txt_ calls and reads back return values,
// text bytes, glyphs and the cursor. The message layout gives 100 x 4 cells of half a full-width
// character; a cell's number is row * 100 + column, and a full-width character takes two cells
// with its glyph in the first. Row-end cases start from 49 full-width characters, which leave
// columns 98 and 99 free. Layers share one table, and registered glyphs share another that is
// tidied by Font_CommitGlyphs.
class TextLayerTest : public TextLayerFixture {};

TEST_F(TextLayerTest, GridOfTheMessageLayout) {
  TextLayer* layer = Add(MessageLayout());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->columns, 100);
  EXPECT_EQ(layer->rows, 4);
  EXPECT_EQ(layer->cellCount, 400);
  // The buffer has two bytes for each of the 400 cells, though stored text uses one byte a cell.
  EXPECT_EQ(layer->text.size(), 800u);
  EXPECT_EQ(layer->visible, 1);
  EXPECT_EQ(layer->alpha, 255);
  EXPECT_FLOAT_EQ(layer->halfPitch, 7.0f);
}

// A case changes a fresh copy of the layout, and both ways of making a layer must refuse it. 15 is
// one less than the font size of 16. The INT_MAX case has a cell count that does not fit in 32
// bits.
TEST_F(TextLayerTest, LayoutsThatMakeNoLayer) {
  struct Case {
    const char* what;
    void (*edit)(TextLayerLayout&);
  } cases[] = {
      {"narrower than the font", [](TextLayerLayout& l) { l.width = 15; }},
      {"lower than the font", [](TextLayerLayout& l) { l.height = 15; }},
      {"pitch 0", [](TextLayerLayout& l) { l.pitch = 0; }},
      {"negative pitch", [](TextLayerLayout& l) { l.pitch = -14; }},
      {"line pitch 0", [](TextLayerLayout& l) { l.linePitch = 0; }},
      {"negative line pitch", [](TextLayerLayout& l) { l.linePitch = -1; }},
      {"a grid beyond any screen", [](TextLayerLayout& l) { l.width = INT_MAX, l.height = INT_MAX, l.pitch = 1, l.linePitch = 1; }},
  };
  for (const Case& c : cases) {
    TextLayerLayout l = MessageLayout();
    c.edit(l);
    EXPECT_EQ(Txt_CreateLayer(l, 0, 0), nullptr) << c.what;
    EXPECT_EQ(Txt_AddLayer(l, 0, 0), -1) << c.what;
  }
  EXPECT_EQ(Txt_LayerCount(), 0);
  TextLayerLayout exact = MessageLayout();
  exact.width = exact.height = kSize;  // exactly the font size: one row of two cells
  TextLayer* layer = Txt_CreateLayer(exact, 0, 0);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->columns, 2);
  EXPECT_EQ(layer->rows, 1);
  Txt_FreeLayer(layer);
}

// Each call has its own sign of failure: -1, null or 0. Txt_SaveLayers(nullptr, 0) gives the
// needed size while the system runs, at least the 4 bytes of the count, so -1 cannot be mistaken
// for an empty block. The system is started again for TearDown.
TEST_F(TextLayerTest, NothingWorksBeforeStartup) {
  Txt_Shutdown();
  EXPECT_EQ(Txt_AddLayer(MessageLayout(), 0, 0), -1);
  EXPECT_EQ(Txt_CreateLayer(MessageLayout(), 0, 0), nullptr);
  EXPECT_EQ(Txt_PutString(nullptr, "a"), 0);
  EXPECT_EQ(Txt_SaveLayers(nullptr, 0), -1);
  ASSERT_EQ(Txt_Startup(), 1);
}

TEST_F(TextLayerTest, ScriptLayersNeverReplaceTheMessageWindowLayers) {
  // The five system layers take slots 0 to 4, so layers 7 and 8 below land in slots 5 and 6.
  for (int id = 0; id <= 4; ++id) Add(MessageLayout(id), 0, 1);
  TextLayer* own = Txt_FindLayer(2);
  for (int id = 0; id <= 4; ++id) EXPECT_EQ(Txt_AddLayer(MessageLayout(id), 0, 0), -1) << id;
  EXPECT_EQ(Txt_FindLayer(2), own);
  EXPECT_EQ(Txt_FindLayer(2)->systemFlag, 1);
  // The window may replace its own layers, and a script layer may replace a script layer in its slot.
  EXPECT_EQ(Txt_AddLayer(MessageLayout(2), 0, 1), 2);
  EXPECT_EQ(Txt_LayerAt(2)->id, 2);
  Add(MessageLayout(7));
  TextLayer* before = Txt_FindLayer(7);
  Add(MessageLayout(8));
  // Layer 7 is replaced while 8 stands behind it, which shows that the new layer takes over slot 5
  // and is not appended. The old pointer is compared only as an address, since its layer has been
  // replaced.
  EXPECT_EQ(Txt_AddLayer(MessageLayout(7), 3, 0), 7);
  EXPECT_NE(Txt_FindLayer(7), before);
  EXPECT_EQ(Txt_LayerAt(5)->id, 7) << "replaced in its slot";
  EXPECT_EQ(Txt_FindLayer(7)->ownerKey, 3);
  Txt_RemoveScriptLayers();
  EXPECT_EQ(Txt_LayerCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Txt_LayerAt(i)->systemFlag, 1);
}

TEST_F(TextLayerTest, TableHoldsAtMost127LayersWithoutGaps) {
  TextLayerLayout small = MessageLayout();
  small.width = 40;
  small.height = 20;
  // Ids 100 to 226 fill slots 0 to 126. The lambda gives each layer a copy of the small layout
  // with its own id.
  for (int id = 0; id < kTxtMaxLayers; ++id) ASSERT_EQ(Txt_AddLayer([&] { auto l = small; l.id = 100 + id; return l; }(), 0, 0), 100 + id);
  EXPECT_EQ(Txt_LayerCount(), 127);
  small.id = 999;
  EXPECT_EQ(Txt_AddLayer(small, 0, 0), -1);
  small.id = 100;
  EXPECT_EQ(Txt_AddLayer(small, 0, 0), -1) << "refused even when it would replace";
  // Id 150 sits in slot 50. Removing it moves the later layers down by one, so 151 follows into
  // slot 50 and the last slot is free for 999.
  Txt_RemoveLayer(Txt_FindLayer(150));
  EXPECT_EQ(Txt_LayerCount(), 126);
  EXPECT_EQ(Txt_LayerAt(50)->id, 151) << "the gap is closed";
  EXPECT_EQ(Txt_LayerAt(126), nullptr);
  small.id = 999;
  EXPECT_EQ(Txt_AddLayer(small, 0, 0), 999);
  EXPECT_EQ(Txt_LayerAt(126)->id, 999);
}

// Freeing a layer directly must also drop its table entry, or later lookups would reach a freed
// layer. Layer 21 then moves down to slot 0.
TEST_F(TextLayerTest, FreeingARegisteredLayerTakesItOutOfTheTable) {
  TextLayer* layer = Add(MessageLayout(20));
  Add(MessageLayout(21));
  Txt_FreeLayer(layer);
  EXPECT_EQ(Txt_LayerCount(), 1);
  EXPECT_EQ(Txt_FindLayer(20), nullptr);
  EXPECT_EQ(Txt_LayerAt(0)->id, 21);
}

// --- escapes ----------------------------------------------------------------------------

TEST_F(TextLayerTest, EscapeCodes) {
  // The number escapes read these entries: \F12 shows -35, and \F without digits reads entry 0 and
  // shows 7.
  g_VarBank1[12] = -35;
  g_VarBank1[0] = 7;
  g_VarBank1[1999] = 40;
  const uint16_t F0 = W("０"), F3 = W("３"), F5 = W("５"), FM = W("－");
  // The count is what Put returns and can differ from the number of glyphs. \F12 shows three
  // glyphs for -35 but counts as 1, while \G11 makes two glyphs and counts both. Colour and line
  // escapes count nothing. A custom glyph's code is 0xFF00 plus its number, so \G5 is 0xFF05 and
  // 255 is the largest that fits.
  struct Case {
    const char* text;  // UTF-8
    std::vector<uint16_t> codes;
    int count;
  } cases[] = {
      {"\\\\N", {'\\', 'N'}, 1},
      {"\\x", {'\\', 'x'}, 2},
      {"a\\", {'a', '\\'}, 2},
      {"\\G11", {kTxtCodeDashFirst, kTxtCodeDashLast}, 2},
      {"\\G", {0xFF00}, 1},
      {"\\G5\\S6\\g7\\s8", {0xFF05, 0xFF06, 0xFF07, 0xFF08}, 4},
      {"\\G255", {0xFFFF}, 1},
      {"\\G256z", {'z'}, 1},            // no custom glyph that large: skipped
      {"\\F12", {FM, F3, F5}, 1},
      {"\\f12", {'-', '3', '5'}, 1},
      {"\\F", {W("７")}, 1},
      {"\\f1999", {'4', '0'}, 1},
      {"\\F2000x", {'x'}, 1},           // outside bank 1: nothing shown
      {"\\f99999999999999", {}, 0},
      {"\\cFF0000あ", {W("あ")}, 1},
      {"―", {kTxtCodeDashMiddle}, 1},
      {"――", {kTxtCodeDashFirst, kTxtCodeDashLast}, 2},
      {"―――", {kTxtCodeDashFirst, kTxtCodeDashMiddle, kTxtCodeDashLast}, 3},
      {"―a―", {kTxtCodeDashMiddle, 'a', kTxtCodeDashMiddle}, 3},
      {"あa漢", {W("あ"), 'a', W("漢")}, 3},
      {"表n\\nソ\\", {W("表"), 'n', W("ソ"), '\\'}, 4},  // trail bytes 0x5C are no backslash
      {"\\n\\r\\N\\R", {}, 0},
  };
  for (const Case& c : cases) {
    // Using id 30 again replaces the layer of the case before, so the text starts in an empty
    // grid.
    TextLayer* layer = Add(MessageLayout(30));
    EXPECT_EQ(Put(layer, c.text), c.count) << c.text;
    EXPECT_EQ(Codes(layer), c.codes) << c.text;
  }
  // The lead byte is in the low half of a code: ０ is 0x82 0x4F in Shift_JIS and so becomes 0x4F82.
  EXPECT_EQ(F0, 0x4F82);
}

TEST_F(TextLayerTest, ColourEscapesColourTheFollowingCharacters) {
  TextLayer* layer = Add(MessageLayout());
  EXPECT_EQ(Put(layer, "a\\C00ff80x\\c\\G3"), 3);
  EXPECT_EQ(layer->glyphs[0]->colours[0], 0xFFFFFFu);
  EXPECT_EQ(layer->glyphs[1]->colours[3], 0x00FF80u);
  EXPECT_EQ(layer->glyphs[2]->colours[2], 0u) << "no digits: colour 0";
  EXPECT_EQ(layer->colours[0], 0xFFFFFFu) << "the layer keeps its colours for the next string";
  layer = Add(MessageLayout());
  // The final b is a hex digit too, so the colour takes it and no character is left to put.
  EXPECT_EQ(Put(layer, "\\cABCDEFb"), 0) << "every hex digit belongs to the colour";
  layer = Add(MessageLayout());
  // Nine digits push the first one out of the 32-bit value. The colour is not cut to 24 bits here,
  // unlike in Txt_SetLayerColours.
  EXPECT_EQ(Put(layer, "\\c123456789z"), 1);
  EXPECT_EQ(layer->glyphs[0]->colours[0], 0x23456789u) << "the last eight digits stay";
}

TEST_F(TextLayerTest, NewLinesMoveToTheNextRow) {
  TextLayer* layer = Add(MessageLayout());
  // A line escape goes to the start of the next row: b lands in cell 100, and two in a row take c
  // on to cell 300, leaving row 2 empty.
  EXPECT_EQ(Put(layer, "a\\nb\\N\\Nc"), 3);
  EXPECT_EQ(CellOfGlyph(layer, 0), 0);
  EXPECT_EQ(CellOfGlyph(layer, 1), 100);
  EXPECT_EQ(CellOfGlyph(layer, 2), 300);
  EXPECT_EQ(Pos(layer->glyphs[300]), std::make_pair(122, 422 + 3 * 26));
  // Row 3 is the last one, so the cursor goes to 400, one past the last cell. That value marks a
  // full grid, and the next Put returns 0.
  Txt_NewLine(layer);
  EXPECT_EQ(layer->cursor, 400) << "in the last row: full";
  EXPECT_EQ(Put(layer, "d"), 0);
}

TEST_F(TextLayerTest, CharactersSitAtTheirCells) {
  TextLayer* layer = Add(MessageLayout());
  // a takes cell 0, あ cells 1 and 2, and b cell 3. A glyph's x is 122 + 7 * column, which puts b
  // at 143.
  EXPECT_EQ(Put(layer, "aあb"), 3);
  EXPECT_EQ(CellOfGlyph(layer, 0), 0);
  EXPECT_EQ(CellOfGlyph(layer, 1), 1);
  EXPECT_EQ(CellOfGlyph(layer, 2), 3);
  EXPECT_EQ(layer->glyphs[2], nullptr) << "the trail cell has no glyph";
  EXPECT_EQ(Pos(layer->glyphs[1]), std::make_pair(122 + 7, 422));
  EXPECT_EQ(Pos(layer->glyphs[3]), std::make_pair(122 + 21, 422));
  const std::string sjis = SJIS("aあb");
  EXPECT_EQ(std::string(layer->text.begin(), layer->text.begin() + 4), sjis);
  EXPECT_EQ(layer->cursor, 4);
  EXPECT_EQ(layer->glyphs[1]->ownerKey, 0);
  EXPECT_EQ(layer->glyphs[1]->outlineColours[0], 0x2574FBu);
}

// --- line-end rules ------------------------------------------------------------------------

TEST_F(TextLayerTest, LineEndRules) {
  // Closing marks and full stops may stay in the last two columns, while other characters go on to
  // cell 100, even a single-width one that would fit. Opening brackets move as well, and so does a
  // lone ellipsis. In the last case one column is left, yet the full-width stop still stays there,
  // in cell 99.
  struct Case {
    const char* before;  // what precedes the tested character at the row end
    const char* tested;
    uint32_t flags;
    int cell;  // where the tested character lands
  } cases[] = {
      {"", "。", 0, 98},  {"", "、", 0, 98},  {"", "？", 0, 98},  {"", "！", 0, 98},
      {"", "・", 0, 98},  {"", "）", 0, 98},  {"", "」", 0, 98},  {"", "』", 0, 98},
      {"", "】", 0, 98},  {"", "あ", 0, 100}, {"", "（", 0, 100}, {"", "…", 0, 100},
      {"", "あ", kTxtFlagNoLineEndRules, 98},
      {"", "a", 0, 100},  {"", "!", 0, 98},   {"", ".", 0, 98},   {"", ",", 0, 98},
      {"", ")", 0, 98},   {"", ">", 0, 98},   {"", "?", 0, 98},   {"", "]", 0, 98},
      {"", "}", 0, 98},   {"", "(", 0, 100},
      {".", "b", 0, 100},  // column 99, after a hanging full stop
      {".", "。", 0, 99},
  };
  // 49 full-width characters bring the cursor to column 98 = columns - 2.
  std::string lead;
  for (int i = 0; i < 49; ++i) lead += "あ";
  for (const Case& c : cases) {
    TextLayer* layer = Add(MessageLayout(40, c.flags));
    ASSERT_EQ(Put(layer, lead + c.before), 49 + (c.before[0] ? 1 : 0));
    EXPECT_EQ(Put(layer, c.tested), 1) << c.tested;
    // The number of glyphs already put is also the index of the tested one.
    const int n = 49 + (c.before[0] ? 1 : 0);
    EXPECT_EQ(CellOfGlyph(layer, n), c.cell) << c.before << c.tested;
  }
}

TEST_F(TextLayerTest, RepeatedEllipsisAndDashesHangAtTheRowEnd) {
  std::string lead;
  // 48 characters leave the cursor at column 96, so the first mark of a pair lands there and the
  // second at 98. The second stays because the same mark stands before it; after あ the same
  // ellipsis moves to the next row.
  for (int i = 0; i < 48; ++i) lead += "あ";
  TextLayer* layer = Add(MessageLayout());
  ASSERT_EQ(Put(layer, lead + "……"), 50);
  EXPECT_EQ(CellOfGlyph(layer, 49), 98) << "the second of two … stays";
  layer = Add(MessageLayout());
  ASSERT_EQ(Put(layer, lead + "あ…"), 50);
  EXPECT_EQ(CellOfGlyph(layer, 49), 100);
  layer = Add(MessageLayout());
  ASSERT_EQ(Put(layer, lead + "━━"), 50);
  EXPECT_EQ(CellOfGlyph(layer, 49), 98);
}

TEST_F(TextLayerTest, FullGridRefusesWithoutCentringOrRevealing) {
  g_TextStyleSetting = 60;
  TextLayerLayout l = MessageLayout(50, kTxtFlagCentre | kTxtFlagTypewriter);
  l.height = kSize;  // one row of 100 cells: 49 full-width characters and a hanging one
  std::string fits, over;
  for (int i = 0; i < 10; ++i) fits += "あ";
  for (int i = 0; i < 60; ++i) over += "あ";

  TextLayer* layer = Add(l);
  EXPECT_EQ(Put(layer, fits), 10);
  EXPECT_NE(Pos(layer->glyphs[0]).first, 122) << "a string that fits is centred";
  EXPECT_TRUE(layer->reveal.running);
  EXPECT_EQ(layer->glyphs[0]->alpha, 0u);

  // 49 of the 60 characters fit and the next finds no row to move to. Put then returns 0, not 49,
  // and skips the centring and the reveal that follow a string put in full.
  layer = Add(l);
  EXPECT_EQ(Put(layer, over), 0);
  EXPECT_EQ(Codes(layer).size(), 49u) << "what was put stays";
  EXPECT_EQ(Pos(layer->glyphs[0]).first, 122) << "not centred";
  EXPECT_FALSE(layer->reveal.running);
  EXPECT_EQ(layer->glyphs[0]->alpha, kGlyphAlphaOpaque) << "not hidden for a reveal";
  EXPECT_EQ(Txt_PutWideChar(layer, W("あ"), nullptr), 0);
  EXPECT_EQ(Txt_PutChar(layer, 'a', nullptr), 0);
}

TEST_F(TextLayerTest, CustomGlyphsThatCannotBePutAreSkipped) {
  TextLayerLayout l = MessageLayout();
  l.height = kSize;
  TextLayer* layer = Add(l);
  std::string row;
  for (int i = 0; i < 49; ++i) row += "あ";
  // The cursor is at column 98 of the only row. An ordinary character that finds no room makes the
  // whole Put return 0, but custom glyphs and numbers are passed over and the 49 already put still
  // count.
  ASSERT_EQ(Put(layer, row + "\\G3\\F1\\G4"), 49) << "custom glyphs and numbers past the end are skipped";
  EXPECT_EQ(Put(layer, "―"), 0) << "a dash glyph past the end is skipped too";
}

// --- numbers ------------------------------------------------------------------------------

TEST_F(TextLayerTest, Numbers) {
  // The padded width includes the minus sign, so -5 in 3 places is -05, and in 1 place it is
  // refused with nothing put. A number longer than the width is not cut: 12345 in 3 places stays
  // whole. Unpadded numbers return 1 whatever their length, padded ones the number of characters.
  // INT_MIN is there because negating it does not fit in 32 bits.
  struct Case {
    int32_t value;
    int32_t digits;  // -1: unpadded
    const char* text;
    int result;
  } cases[] = {
      {0, -1, "0", 1},          {-35, -1, "-35", 1},     {1234, -1, "1234", 1},
      {INT_MIN, -1, "-2147483648", 1},
      {5, 3, "005", 3},         {-5, 3, "-05", 3},       {-5, 1, "", 0},
      {7, 12, "000000000007", 12}, {-7, 12, "-00000000007", 12},
      {12345, 3, "12345", 5},   {0, 0, "0", 1},
  };
  for (const Case& c : cases) {
    TextLayer* layer = Add(MessageLayout());
    const int r = c.digits < 0 ? Txt_PutNumberDefault(layer, c.value, false)
                               : Txt_PutNumberPaddedDefault(layer, c.value, c.digits, false);
    EXPECT_EQ(r, c.result) << c.value << "/" << c.digits;
    // Unused cells are 0, so the text reads as a C string, and an empty one shows that a refused
    // number left the grid alone.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(layer->text.data())), c.text) << c.value;
  }
  TextLayer* layer = Add(MessageLayout());
  // The width counts characters, not cells: four full-width ones are put, with the minus as the
  // first.
  EXPECT_EQ(Txt_PutNumberPaddedDefault(layer, -42, 4, true), 4);
  EXPECT_EQ(Codes(layer), (std::vector<uint16_t>{W("－"), W("０"), W("４"), W("２")}));
}

// --- cursor, backspace, clear ------------------------------------------------------------------

TEST_F(TextLayerTest, SetCursorLimitsToTheGrid) {
  TextLayer* layer = Add(MessageLayout());
  Txt_SetCursor(layer, 5, 2);
  EXPECT_EQ(layer->cursor, 205);
  // The column is limited to 100, one past the last, so row 1 gives 100 + 100 = 200, which is the
  // start of row 2.
  Txt_SetCursor(layer, 500, 1);
  EXPECT_EQ(layer->cursor, 200);
  Txt_SetCursor(layer, -1, -1);  // 0xFFFF each
  EXPECT_EQ(layer->cursor, 400);
  Txt_SetCursor(layer, 0x10003, 0);  // taken as 16 bits
  EXPECT_EQ(layer->cursor, 3);
}

TEST_F(TextLayerTest, BackspaceTakesBackWholeCharacters) {
  TextLayer* layer = Add(MessageLayout());
  ASSERT_EQ(Put(layer, "aあb"), 3);
  // The first call takes b from cell 3, the second takes both cells of あ, and the third takes a.
  // The fourth finds the cursor at 0 and must do nothing.
  Txt_Backspace(layer);
  EXPECT_EQ(layer->cursor, 3);
  EXPECT_EQ(Codes(layer), (std::vector<uint16_t>{'a', W("あ")}));
  Txt_Backspace(layer);
  EXPECT_EQ(layer->cursor, 1);
  EXPECT_EQ(layer->text[1], 0);
  EXPECT_EQ(layer->text[2], 0) << "the trail byte goes with the character";
  EXPECT_EQ(layer->reveal.textCount, 1);
  Txt_Backspace(layer);
  Txt_Backspace(layer);
  EXPECT_EQ(layer->cursor, 0);
  EXPECT_TRUE(Codes(layer).empty());
  EXPECT_EQ(layer->reveal.textCount, 0);

  // Without glyphs the width of a character has to come from the stored bytes. あ goes back two
  // cells to 2, but b goes back one, since a before it is no lead byte.
  TextLayer* store = Add(MessageLayout(11, kTxtFlagStoreOnly));
  ASSERT_EQ(Put(store, "abあ"), 3);
  EXPECT_TRUE(Codes(store).empty()) << "store only: no glyphs";
  Txt_Backspace(store);
  EXPECT_EQ(store->cursor, 2);
  Txt_Backspace(store);
  EXPECT_EQ(store->cursor, 1) << "two single-width characters stay two";
  EXPECT_EQ(store->text[0], 'a');
}

TEST_F(TextLayerTest, ClearEmptiesGridGlyphsAndReveal) {
  TextLayer* layer = Add(WithRuby(MessageLayout()));
  ASSERT_EQ(Put(layer, "ab\\{漢|かん}"), 3);
  // The reveal counts have to go to 0 together with the glyphs, as the reveal list points at them.
  Txt_ClearLayer(layer);
  EXPECT_EQ(layer->cursor, 0);
  EXPECT_TRUE(Codes(layer).empty());
  for (GlyphSprite* g : layer->rubyGlyphs) EXPECT_EQ(g, nullptr);
  for (uint8_t b : layer->text) ASSERT_EQ(b, 0);
  EXPECT_EQ(layer->reveal.textCount, 0);
  EXPECT_EQ(layer->reveal.rubyCount, 0);
}

TEST_F(TextLayerTest, OverwritingACellReplacesItsGlyph) {
  TextLayer* layer = Add(MessageLayout());
  ASSERT_EQ(Put(layer, "abc"), 3);
  Txt_SetCursor(layer, 1, 0);
  // あ covers cells 1 and 2, so it removes both b and c. The reveal list must hold the new glyph in
  // second place, not the one it replaced.
  ASSERT_EQ(Put(layer, "あ"), 1);
  EXPECT_EQ(Codes(layer), (std::vector<uint16_t>{'a', W("あ")}));
  EXPECT_EQ(layer->reveal.textCount, 2);
  EXPECT_EQ(layer->reveal.text[1].glyph, layer->glyphs[1]);
}

// --- appearance -----------------------------------------------------------------------------------

TEST_F(TextLayerTest, CentringPlacesEveryRowInTheMiddle) {
  TextLayer* layer = Add(MessageLayout(12, kTxtFlagCentre));
  ASSERT_EQ(Put(layer, "ab\\nあいう"), 5);
  // Row 0: cells 0..1, width trunc(1 * 7) = 7; x0 = 122 + (713 - 7 - 16) / 2.
  EXPECT_EQ(Pos(layer->glyphs[0]), std::make_pair(122 + 345, 422));
  EXPECT_EQ(Pos(layer->glyphs[1]), std::make_pair(122 + 345 + 7, 422));
  // Row 1: cells 100..104, width 28; x0 = 122 + (713 - 28 - 16) / 2 = 122 + 334.
  EXPECT_EQ(Pos(layer->glyphs[100]), std::make_pair(122 + 334, 448));
  // The last glyph of row 1 starts in cell 104, so the starts span 4 * 7 = 28 pixels, and 16 more
  // are allowed for that glyph's own width.
  EXPECT_EQ(Pos(layer->glyphs[104]), std::make_pair(122 + 334 + 28, 448));
  Txt_SetLayerStyleFlags(layer, 0);
  // The move is relative and carries the centred glyphs along, so glyph 0 ends up 10 pixels right
  // of its centred place.
  Txt_MoveLayer(layer, 10, 0);
  Txt_CentreLines(layer);  // without the flag: nothing
  EXPECT_EQ(Pos(layer->glyphs[0]).first, 122 + 345 + 10);
}

TEST_F(TextLayerTest, VisibilityPositionAndAlpha) {
  TextLayer* layer = Add(WithRuby(MessageLayout()));
  ASSERT_EQ(Put(layer, "a\\{漢|かん}"), 2);
  GlyphSprite* ruby = layer->rubyGlyphs[0];
  ASSERT_NE(ruby, nullptr);
  const auto rubyAt = Pos(ruby);
  Txt_SetLayerVisible(layer, 0);
  EXPECT_EQ(layer->glyphs[0]->visible, 0);
  EXPECT_EQ(ruby->visible, 0);
  // The layer goes from (122, 422) to (100, 400), so the ruby shifts by the same -22 in both
  // directions.
  Txt_SetLayerPosition(layer, 100, 400);
  EXPECT_EQ(Pos(layer->glyphs[0]), std::make_pair(100, 400));
  EXPECT_EQ(Pos(ruby), std::make_pair(rubyAt.first - 22, rubyAt.second - 22));
  // The layer keeps the number as given, and limits apply to the glyphs alone. 300 shows as 255,
  // and adding -400 gives -100, not 255 - 400, and shows as 0. A glyph's alpha repeats the byte
  // four times, so 0x80 becomes 0x80808080.
  Txt_SetLayerAlpha(layer, 300);
  EXPECT_EQ(Txt_GetLayerAlpha(layer), 300);
  EXPECT_EQ(layer->glyphs[0]->alpha, 0xFFFFFFFFu);
  Txt_AddLayerAlpha(layer, -400);
  EXPECT_EQ(Txt_GetLayerAlpha(layer), -100);
  EXPECT_EQ(layer->glyphs[0]->alpha, 0u);
  EXPECT_EQ(layer->glyphs[1]->alpha, 0u);
  EXPECT_EQ(ruby->alpha, 0xFFFFFFFFu) << "ruby keeps its alpha";
  Txt_SetLayerAlpha(layer, 0x80);
  EXPECT_EQ(layer->glyphs[1]->alpha, 0x80808080u);
  const uint32_t red[4] = {0xFFFF0000, 0xFF0000, 0xFF0000, 0xFF0000};
  Txt_SetLayerColours(layer, red);
  EXPECT_EQ(layer->colours[0], 0xFF0000u) << "masked to 24 bits";
}

TEST_F(TextLayerTest, SystemFontsForNewText) {
  TextLayerLayout l = WithRuby(MessageLayout());
  l.fontKind = kFontKindGothic;
  TextLayer* layer = Add(l);
  // A machine without the face cannot run the rest, so the test is skipped and does not fail.
  if (!layer->textFont) GTEST_SKIP() << "no system font";
  ASSERT_NE(layer->rubyFont, nullptr);
  ASSERT_EQ(Put(layer, "\\{あ|い}"), 1);
  EXPECT_EQ(layer->glyphs[0]->fontKind, kFontKindGothic);
  EXPECT_EQ(layer->glyphs[0]->glyphSize, kSize);
  EXPECT_EQ(layer->rubyGlyphs[0]->glyphSize, 8) << "ruby drawn with the ruby font";
  const GlyphAtlasPage* page = GlyphAtlas_Page(layer->glyphs[0]->place.page);
  ASSERT_NE(page, nullptr);
  int x0, y0, x1, y1, inked = 0;
  // Counts the pixels of the glyph's atlas cell whose top byte is not 0. More than 10 tells a
  // drawn character from an empty cell.
  GlyphAtlas_CellRect(layer->glyphs[0]->place.page, layer->glyphs[0]->place.cell, &x0, &y0, &x1, &y1);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) inked += (page->staging[static_cast<size_t>(y) * kGlyphAtlasPageSize + x] >> 24) != 0;
  EXPECT_GT(inked, 10) << "the character was rendered by the face";
  TextFont* before = layer->textFont;
  EXPECT_EQ(Txt_SetLayerFont(layer, kFontKindGothic), 1);
  EXPECT_EQ(layer->textFont, before) << "the same kind changes nothing";
  EXPECT_EQ(Txt_SetLayerFont(layer, kFontKindMincho | kFontKindBold), 1);
  EXPECT_NE(layer->textFont, nullptr);
  // あ fills cells 0 and 1, so う lands in cell 2 and is the first glyph made with the new font.
  ASSERT_EQ(Put(layer, "う"), 1);
  EXPECT_EQ(layer->glyphs[2]->fontKind, kFontKindMincho | kFontKindBold);
  EXPECT_EQ(layer->glyphs[0]->fontKind, kFontKindGothic) << "text already put keeps its font";
}

TEST_F(TextLayerTest, GlyphsOfUnregisteredLayersStayOutOfTheTable) {
  TextLayer* layer = Add(MessageLayout(13, kTxtFlagUnregistered), 2);
  ASSERT_EQ(Put(layer, "あい"), 2);
  EXPECT_EQ(Font_RegisteredGlyphCount(), 0);
  // Slot -1 means the glyph has no entry in the table of registered glyphs, though it still takes
  // the layer's owner key.
  EXPECT_EQ(layer->glyphs[0]->slot, -1);
  EXPECT_EQ(layer->glyphs[0]->ownerKey, 2);
  // Flags changed after the glyphs were made: each glyph is still freed the way it was made.
  Txt_SetLayerStyleFlags(layer, 0);
  // With the flag cleared う is registered, so the layer now holds glyphs of both sorts and
  // Txt_ClearLayer has to tell them apart one by one.
  ASSERT_EQ(Put(layer, "う"), 1);
  EXPECT_EQ(Font_RegisteredGlyphCount(), 1);
  Txt_ClearLayer(layer);
  Font_CommitGlyphs();
  EXPECT_EQ(Font_RegisteredGlyphCount(), 0);
}

TEST_F(TextLayerTest, RegisteredGlyphsAreReleasedForTheNextCommit) {
  TextLayer* layer = Add(MessageLayout());
  ASSERT_EQ(Put(layer, "あい"), 2);
  EXPECT_EQ(Font_RegisteredGlyphCount(), 2);
  // Removing the layer releases its glyphs but leaves their entries in place. The count stays at 2
  // until Font_CommitGlyphs clears them out.
  Txt_RemoveLayer(layer);
  EXPECT_EQ(Font_RegisteredGlyphCount(), 2) << "still drawn in the previous-frame picture";
  Font_CommitGlyphs();
  EXPECT_EQ(Font_RegisteredGlyphCount(), 0);
}

}  // namespace
