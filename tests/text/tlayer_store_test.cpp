// Text layers: LayerTextRecord copies and the save block of the script's
// layers - layout, round trip and refusal of damaged blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/text/tlayer_fixture.h"

namespace {

using namespace tltest;

// Pins down the two byte forms of text layers: the record of one layer's text with its ruby, and
// the save block of the script's layers. Words are read and written little-endian at fixed byte
// offsets, so a test can check the layout or damage a single field. A damaged buffer is a copy of
// a good one and must be refused. Round trips compare snapshots taken before saving and after
// loading.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Writes the low byte first, so 401 (0x191) becomes 91 01 00 00. The vector must already hold four
// bytes at that offset; nothing is resized.
void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

class TextStoreTest : public TextLayerFixture {
 protected:
  // Holds values instead of pointers, because the layer and its glyphs are removed before the
  // comparison.
  struct Snapshot {
    std::vector<uint8_t> text;
    std::vector<std::tuple<int, uint16_t, int, int, uint32_t>> glyphs;  // cell, code, x, y, colour
    int32_t visible;
  };
  // Copies one text byte per cell. Cells without a glyph, such as the trail half of a full-width
  // character, are skipped, so the cell number is kept with the glyph. Of a glyph's four colours
  // only the last is compared.
  static Snapshot Take(const TextLayer* l) {
    Snapshot s{std::vector<uint8_t>(l->text.begin(), l->text.begin() + l->cellCount), {}, l->visible};
    for (int c = 0; c < l->cellCount; ++c) {
      const GlyphSprite* g = l->glyphs[static_cast<size_t>(c)];
      if (g) s.glyphs.emplace_back(c, g->code, Pos(g).first, Pos(g).second, g->colours[3]);
    }
    return s;
  }
  static bool Same(const Snapshot& a, const Snapshot& b) {
    return a.text == b.text && a.glyphs == b.glyphs && a.visible == b.visible;
  }
};

// --- LayerTextRecord ---------------------------------------------------------------------------

TEST_F(TextStoreTest, RecordWithRuby) {
  TextLayer* layer = Add(WithRuby(MessageLayout(33)));
  // The result counts base characters: a, b and two kanji make 4. The ruby is not counted.
  ASSERT_EQ(Put(layer, "ab\\{漢字|かんじ}"), 4);
  std::vector<uint8_t> rec;
  ASSERT_TRUE(Txt_CopyLayerText(layer, false, &rec));
  // 540 bytes: a 24-byte header, 400 text cells up to 424, a 20-byte ruby header up to 444, three
  // entries of 24 bytes up to 516, and 24 closing zeros.
  ASSERT_EQ(rec.size(), 400u + 68 + 24 * 3);
  EXPECT_EQ(U32(rec, 0), 33u);
  EXPECT_EQ(U32(rec, 4), 1u);
  EXPECT_EQ(U32(rec, 8), 24u);
  EXPECT_EQ(U32(rec, 12), 400u);
  EXPECT_EQ(U32(rec, 16), 6u);
  EXPECT_EQ(U32(rec, 20), 424u);
  EXPECT_EQ(U32(rec, 424), 3u);
  EXPECT_EQ(U32(rec, 428), 8u);
  EXPECT_EQ(U32(rec, 432), static_cast<uint32_t>(kKind));
  EXPECT_EQ(U32(rec, 436), 10u);
  EXPECT_EQ(U32(rec, 440), 0u);
  for (size_t i = rec.size() - 24; i < rec.size(); ++i) ASSERT_EQ(rec[i], 0) << "closing zeros";

  LayerTextRecordView v;
  ASSERT_TRUE(Txt_ReadLayerTextRecord(rec.data(), rec.size(), &v));
  EXPECT_EQ(v.cellCount, 400);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.text), 6), SJIS("ab漢字"));
  ASSERT_EQ(v.ruby.size(), 3u);
  // The ruby glyphs at x 137, 146, 155 over a layer at 122 with half pitch 7.
  EXPECT_EQ(v.ruby[0].code, W("か"));
  // Positions are hundredths of a cell with the fraction dropped: (137 - 122) / 7 = 2.142 gives
  // 214, 24 / 7 gives 342 and 33 / 7 gives 471.
  EXPECT_EQ(v.ruby[0].position, 214);
  EXPECT_EQ(v.ruby[1].position, 342);
  EXPECT_EQ(v.ruby[2].position, 471);
  EXPECT_EQ(v.ruby[2].colours[0], 0xFFFFFFu);
  EXPECT_EQ(v.rubyOffset, 10);
  EXPECT_EQ(v.rubySize, 8);

  // With true the record states the length of the text, 6 bytes, where false gave all 400 cells.
  // The cells behind it can still be read and are zero.
  ASSERT_TRUE(Txt_CopyLayerText(layer, true, &rec));
  ASSERT_TRUE(Txt_ReadLayerTextRecord(rec.data(), rec.size(), &v));
  EXPECT_EQ(v.textLength, 6);
  for (int i = 6; i < 400; ++i) ASSERT_EQ(v.text[i], 0);
}

TEST_F(TextStoreTest, RubyPositionsCountTheCellsOfTheRowsAbove) {
  TextLayer* layer = Add(WithRuby(MessageLayout()));
  ASSERT_EQ(Put(layer, "aあ\\n\\{漢|か}"), 3);
  std::vector<uint8_t> rec;
  ASSERT_TRUE(Txt_CopyLayerText(layer, false, &rec));
  LayerTextRecordView v;
  ASSERT_TRUE(Txt_ReadLayerTextRecord(rec.data(), rec.size(), &v));
  // The row above adds the 3 cells it uses, not its 100 columns, so row 1 starts at 300; 4 pixels
  // of a 7-pixel cell add 57.
  ASSERT_EQ(v.ruby.size(), 1u);
  // Row 0 holds three cells of glyphs; in row 1 the ruby sits 4 pixels in (step 14, extra 8).
  EXPECT_EQ(v.ruby[0].position, 300 + 57);
}

// Ruby is switched on but none was put, so the record ends after the text at 24 + 400 bytes and a
// ruby offset of 0 says there is none.
TEST_F(TextStoreTest, RecordWithoutRuby) {
  TextLayer* layer = Add(WithRuby(MessageLayout()));
  ASSERT_EQ(Put(layer, "abc"), 3);
  std::vector<uint8_t> rec;
  ASSERT_TRUE(Txt_CopyLayerText(layer, true, &rec));
  EXPECT_EQ(rec.size(), 424u);
  EXPECT_EQ(U32(rec, 20), 0u);
  LayerTextRecordView v;
  ASSERT_TRUE(Txt_ReadLayerTextRecord(rec.data(), rec.size(), &v));
  EXPECT_FALSE(v.hasRuby);
  EXPECT_EQ(v.textLength, 3);
}

TEST_F(TextStoreTest, DamagedRecordsAreRefused) {
  TextLayer* layer = Add(WithRuby(MessageLayout()));
  ASSERT_EQ(Put(layer, "\\{漢字|かんじ}"), 2);
  std::vector<uint8_t> good;
  ASSERT_TRUE(Txt_CopyLayerText(layer, false, &good));
  // The good record is 540 bytes long with its entries starting at 444. Four entries would still
  // fit by running over the closing zeros, so 5 is the first count that cannot. The huge count
  // times 24 is a multiple of 2^32, so a size check done in 32 bits would see 0 and let it pass.
  // The cut at 502 bytes falls inside the third entry.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"shorter than a header", [](auto& b) { b.resize(23); }},
      {"header size", [](auto& b) { SetU32(b, 8, 28); }},
      {"text length over the text", [](auto& b) { SetU32(b, 12, 401); }},
      {"negative text length", [](auto& b) { SetU32(b, 12, 0xFFFFFFFF); }},
      {"ruby offset inside the header", [](auto& b) { SetU32(b, 20, 8); }},
      {"ruby offset past the end", [](auto& b) { SetU32(b, 20, static_cast<uint32_t>(b.size())); }},
      {"ruby count over the record", [](auto& b) { SetU32(b, 424, 5); }},
      {"huge ruby count", [](auto& b) { SetU32(b, 424, 0x40000000); }},
      {"cut in the ruby entries", [](auto& b) { b.resize(424 + 20 + 24 * 2 + 10); }},
      // Values the layout sums: out of range is damage.
      {"ruby size past any glyph", [](auto& b) { SetU32(b, 424 + 4, 0x40000000); }},
      {"negative ruby size", [](auto& b) { SetU32(b, 424 + 4, 0xFFFFFFFF); }},
      {"ruby offset far off screen", [](auto& b) { SetU32(b, 424 + 12, 0x7FFFFFFF); }},
      {"ruby offset far off screen upward", [](auto& b) { SetU32(b, 424 + 12, 0x80000000); }},
  };
  LayerTextRecordView v;
  // The undamaged record must read well first, or the refusals below would prove nothing.
  ASSERT_TRUE(Txt_ReadLayerTextRecord(good.data(), good.size(), &v));
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    EXPECT_FALSE(Txt_ReadLayerTextRecord(bad.data(), bad.size(), &v)) << c.what;
  }
}

// --- save block --------------------------------------------------------------------------------------

TEST_F(TextStoreTest, SaveRoundTrip) {
  // This layer has the system flag, so it stays out of the block and must outlive both the removal
  // and the load.
  TextLayer* own = Add(MessageLayout(0), 0, 1);
  ASSERT_EQ(Put(own, "window"), 6);
  TextLayer* a = Add(MessageLayout(20), 1);
  ASSERT_EQ(Put(a, "あい\\cFF8000う\\nab\\G3"), 6);
  Txt_SetLayerVisible(a, 0);
  TextLayer* b = Add(WithRuby(MessageLayout(21, kTxtFlagCentre)), 2);
  ASSERT_EQ(Put(b, "x\\{漢字|かんじ}"), 3);
  const Snapshot sa = Take(a), sb = Take(b);
  const int32_t cursorA = a->cursor;

  // A null buffer of size 0 asks for the size: a 4-byte count, then for both layers 100 bytes of
  // settings, 400 text bytes and 400 glyph entries of 20 bytes. A buffer one byte short gives -1;
  // one that is large enough gives the number of layers written.
  const int64_t size = Txt_SaveLayers(nullptr, 0);
  ASSERT_EQ(size, 4 + 2 * (100 + 21 * 400));
  std::vector<uint8_t> block(static_cast<size_t>(size));
  EXPECT_EQ(Txt_SaveLayers(block.data(), block.size() - 1), -1);
  ASSERT_EQ(Txt_SaveLayers(block.data(), block.size()), 2);
  EXPECT_EQ(Txt_SaveLayersBlock(), block);
  EXPECT_EQ(U32(block, 0), 2u);
  EXPECT_EQ(U32(block, 4), 0u) << "visible";
  EXPECT_EQ(U32(block, 8), 20u) << "id";
  EXPECT_EQ(U32(block, 4 + 4 * 4), 100u) << "columns";
  EXPECT_EQ(U32(block, 4 + 5 * 4), 4u) << "rows";
  float half;
  const uint32_t bits = U32(block, 4 + 16 * 4);
  std::memcpy(&half, &bits, 4);
  EXPECT_EQ(half, 7.0f);
  EXPECT_EQ(U32(block, 4 + 21 * 4), static_cast<uint32_t>(cursorA));
  const size_t cells = 4 + 100;
  EXPECT_EQ(std::string(block.begin() + cells, block.begin() + cells + 6), SJIS("あいう"));
  // Glyph entries follow the text, 20 bytes a cell: first a word that is 1 if the cell holds a
  // glyph, then the colour. う is the third full-width character, so its entry is that of cell 4.
  const size_t firstCell = cells + 400;
  EXPECT_EQ(U32(block, firstCell), 1u);
  EXPECT_EQ(U32(block, firstCell + 20), 0u) << "a trail cell holds no glyph";
  EXPECT_EQ(U32(block, firstCell + 4 * 20 + 4), 0xFF8000u) << "う keeps its colour";

  Txt_RemoveScriptLayers();
  ASSERT_EQ(Txt_LayerCount(), 1);
  // The result is 1 for success, not the number of layers loaded.
  ASSERT_EQ(Txt_LoadLayers(block.data(), block.size()), 1);
  ASSERT_EQ(Txt_LayerCount(), 3);
  TextLayer* a2 = Txt_FindLayer(20);
  TextLayer* b2 = Txt_FindLayer(21);
  ASSERT_NE(a2, nullptr);
  ASSERT_NE(b2, nullptr);
  EXPECT_TRUE(Same(Take(a2), sa));
  EXPECT_TRUE(Same(Take(b2), sb)) << "centred rows come back centred";
  EXPECT_EQ(a2->glyphs[0]->visible, 0);
  EXPECT_EQ(a2->cursor, cursorA);
  EXPECT_EQ(a2->ownerKey, 0) << "loaded layers take owner key 0";
  EXPECT_EQ(b2->rubyOn, 1);
  for (GlyphSprite* g : b2->rubyGlyphs) EXPECT_EQ(g, nullptr) << "ruby is not stored";
  EXPECT_EQ(Txt_FindLayer(0), own);
  EXPECT_EQ(Put(a2, "z"), 1);
  EXPECT_EQ(CellOfGlyph(a2, 6), cursorA) << "appending continues where the saved text ended";
}

// With only a system layer present the block is a bare count of 0, and loading it succeeds without
// touching that layer.
TEST_F(TextStoreTest, EmptyBlock) {
  Add(MessageLayout(1), 0, 1);
  const std::vector<uint8_t> block = Txt_SaveLayersBlock();
  ASSERT_EQ(block.size(), 4u);
  EXPECT_EQ(U32(block, 0), 0u);
  EXPECT_EQ(Txt_LoadLayers(block.data(), block.size()), 1);
  EXPECT_EQ(Txt_LayerCount(), 1);
}

// Most cases damage the second layer and leave the first one valid. A count of 0 afterwards
// therefore shows that the whole block is checked before any layer is made.
TEST_F(TextStoreTest, DamagedBlocksAreRefusedWhole) {
  Add(MessageLayout(20));
  TextLayer* b = Add(MessageLayout(21));
  ASSERT_EQ(Put(b, "abc"), 3);
  const std::vector<uint8_t> good = Txt_SaveLayersBlock();
  const size_t second = 4 + 100 + 21 * 400;  // the second layer's words
  // Byte offset of a settings word: word(1, 4), the second layer's columns, is 8504 + 16 = 8520.
  auto word = [&](int layer, int w) { return (layer == 0 ? 4 : second) + 4 * static_cast<size_t>(w); };
  auto f32 = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  // Several values are picked to get past a simpler check. 200 x 2 keeps the 400 cells, so the
  // block size still matches; 0x10000 x 0x10000 wraps to 0 in 32 bits; 128 is one more than the
  // table's 127. 0xFFFFFFFC is -4 and 0xFFFFFFE6 is -26 as signed words.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"cut short", [](auto& b) { b.pop_back(); }},
      {"no count", [](auto& b) { b.resize(3); }},
      {"more layers than stored", [](auto& b) { SetU32(b, 0, 3); }},
      {"more layers than a table holds", [](auto& b) { SetU32(b, 0, 128); }},
      {"columns x rows other than the layout's (same cell count)",
       [&](auto& b) { SetU32(b, word(1, 4), 200), SetU32(b, word(1, 5), 2); }},
      {"width that gives other columns", [&](auto& b) { SetU32(b, word(1, 6), 600); }},
      {"height that gives other rows", [&](auto& b) { SetU32(b, word(1, 7), 60); }},
      {"zero columns", [&](auto& b) { SetU32(b, word(0, 4), 0); }},
      {"negative rows", [&](auto& b) { SetU32(b, word(0, 5), 0xFFFFFFFC); }},
      {"grid past the limit", [&](auto& b) { SetU32(b, word(0, 4), 0x10000), SetU32(b, word(0, 5), 0x10000); }},
      {"half pitch 0", [&](auto& b) { SetU32(b, word(1, 16), f32(0.0f)); }},
      {"negative half pitch", [&](auto& b) { SetU32(b, word(1, 16), f32(-7.0f)); }},
      {"half pitch not a number", [&](auto& b) { SetU32(b, word(1, 16), f32(std::numeric_limits<float>::quiet_NaN())); }},
      {"half pitch 0.25 (pitch 0)", [&](auto& b) { SetU32(b, word(1, 16), f32(0.25f)); }},
      {"line pitch 0", [&](auto& b) { SetU32(b, word(1, 17), 0); }},
      {"negative line pitch", [&](auto& b) { SetU32(b, word(1, 17), 0xFFFFFFE6); }},
      {"font larger than the area", [&](auto& b) { SetU32(b, word(1, 20), 800); }},
      // Positions and sizes the layout sums: out of range is damage.
      {"x far off screen", [&](auto& b) { SetU32(b, word(1, 18), 0x7FFFFFF0); }},
      {"y far off screen", [&](auto& b) { SetU32(b, word(1, 19), 0x80000010); }},
      {"font size 0", [&](auto& b) { SetU32(b, word(1, 20), 0); }},
      {"ruby size past any glyph", [&](auto& b) { SetU32(b, word(1, 22), 0x40000000); }},
      {"ruby offset far off screen", [&](auto& b) { SetU32(b, word(1, 23), 0x7FFFFFFF); }},
  };
  for (const Case& c : cases) {
    // Takes away the two layers made above on the first pass, so that the count of 0 below can
    // hold.
    Txt_RemoveScriptLayers();
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    EXPECT_EQ(Txt_LoadLayers(bad.data(), bad.size()), 0) << c.what;
    EXPECT_EQ(Txt_LayerCount(), 0) << "nothing is made from a damaged block: " << c.what;
  }
  EXPECT_EQ(Txt_LoadLayers(nullptr, 10), 0);
  EXPECT_EQ(Txt_LoadLayers(good.data(), good.size()), 1);
  EXPECT_EQ(Txt_LayerCount(), 2);
}

// Layer 3 is saved as a script layer, and then a system layer takes its id. Loading leaves the
// stored layer 3 out, keeps the text of the system layer and still reports success.
TEST_F(TextStoreTest, StoredLayersNeverReplaceTheMessageWindowLayers) {
  TextLayer* a = Add(MessageLayout(3));
  ASSERT_EQ(Put(a, "script"), 6);
  Add(MessageLayout(22));
  const std::vector<uint8_t> block = Txt_SaveLayersBlock();
  Txt_RemoveScriptLayers();
  TextLayer* own = Add(MessageLayout(3), 0, 1);
  ASSERT_EQ(Put(own, "own"), 3);
  ASSERT_EQ(Txt_LoadLayers(block.data(), block.size()), 1);
  EXPECT_EQ(Txt_FindLayer(3), own);
  EXPECT_EQ(Codes(own).size(), 3u);
  EXPECT_NE(Txt_FindLayer(22), nullptr) << "the other stored layers still load";
}

TEST_F(TextStoreTest, CharactersComeBackAtTheirCellsEvenAtTheRowEnd) {
  TextLayer* a = Add(MessageLayout(20, kTxtFlagNoLineEndRules));
  std::string row;
  for (int i = 0; i < 49; ++i) row += "あ";
  // 49 characters fill cells 0 to 97. Without the line-end rules い takes 98 and 99, and a and b
  // start the next row.
  ASSERT_EQ(Put(a, row + "いab"), 52);
  // Putting the text again under the rules would move い to cell 100, so loading has to place
  // characters by their stored cells.
  Txt_SetLayerStyleFlags(a, 0);  // the rules hold again, but the stored cells stay where they are
  Txt_SetCursor(a, 99, 3);
  ASSERT_EQ(Txt_PutChar(a, '.', nullptr), 1) << "the very last cell";
  const Snapshot before = Take(a);
  const std::vector<uint8_t> block = Txt_SaveLayersBlock();
  Txt_RemoveScriptLayers();
  ASSERT_EQ(Txt_LoadLayers(block.data(), block.size()), 1);
  EXPECT_TRUE(Same(Take(Txt_FindLayer(20)), before));
}

}  // namespace
