// Text layers and blocks fed damaged or random input: save blocks with
// random bytes changed, records cut and changed, and random strings full of
// escapes and ruby forms. Every case must be refused or handled inside the
// layer's storage (the sanitizer build checks the bounds).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scene/draw_list.h"
#include "tests/text/tlayer_fixture.h"
#include "text/tblock_block.h"

namespace {

using namespace tltest;

// Feeds changed bytes and random text to the layer and block code and checks that cursors and
// counts stay within their limits. The two damage tests first make a good save block or record
// through the normal calls, then spoil a fresh copy in each round. The random number seeds are
// fixed, so a failing round comes back on the next run.
class TextRobustTest : public TextLayerFixture {};

// The cursor may equal cellCount, one past the last cell, when the layer is full. A failed ASSERT
// here leaves only this helper, so the calling test goes on.
void CheckLayer(const TextLayer* l) {
  ASSERT_GE(l->cursor, 0);
  ASSERT_LE(l->cursor, l->cellCount);
  ASSERT_LE(l->reveal.textCount, l->cellCount);
  ASSERT_LE(l->reveal.rubyCount, l->cellCount);
}

TEST_F(TextRobustTest, RandomlyDamagedSaveBlocks) {
  TextLayer* a = Add(WithRuby(MessageLayout(20, kTxtFlagCentre)));
  ASSERT_GT(Put(a, "あいう\\{漢字|かんじ}\\nabc"), 0);
  TextLayerLayout small = MessageLayout(21);
  small.width = 60;
  small.height = 40;
  TextLayer* b = Add(small);
  ASSERT_GT(Put(b, "xyz"), 0);
  const std::vector<uint8_t> good = Txt_SaveLayersBlock();
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bad = good;
    const int changes = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < changes; ++i) {
      // Mostly the layer words, where damage matters most.
      const size_t at = (rng() % 4 == 0) ? rng() % bad.size() : rng() % 104;
      // The new byte can equal the old one, so a round may load an undamaged block.
      bad[at] = static_cast<uint8_t>(rng());
    }
    if (rng() % 5 == 0) bad.resize(rng() % bad.size());
    // Clearing out the last round's layers first means the count below comes from this block
    // alone; the commit lets their glyphs leave the table before new ones are made.
    Txt_RemoveScriptLayers();
    Font_CommitGlyphs();
    // The result is ignored because both refusing and loading are allowed. The good block holds
    // two layers, and damage must not produce more.
    Txt_LoadLayers(bad.data(), bad.size());
    ASSERT_LE(Txt_LayerCount(), 2);
    for (int i = 0; i < Txt_LayerCount(); ++i) CheckLayer(Txt_LayerAt(i));
  }
}

TEST_F(TextRobustTest, RandomlyDamagedRecordsInABlock) {
  // The draw list has to exist before the block is made and is destroyed only after the block is
  // freed.
  ASSERT_TRUE(DrawList_Create());
  TextLayer* a = Add(WithRuby(MessageLayout()));
  ASSERT_GT(Put(a, "あ\\{漢字|かんじ}い\\n\\{字|じ}"), 0);
  std::vector<uint8_t> good;
  ASSERT_TRUE(Txt_CopyLayerText(a, false, &good));
  TextBlockLayout l;
  l.namePitch = l.messagePitch = 14;
  l.nameLinePitch = l.messageLinePitch = 26;
  l.width = 300;
  l.height = 100;
  l.nameFontKind = l.messageFontKind = kKind;
  l.nameFontSize = l.messageFontSize = kSize;
  TextBlock* block = Txt_CreateBlock(l, 0);
  ASSERT_NE(block, nullptr);
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bad = good;
    for (int i = 0; i < 4; ++i) {
      // Half of the changes fall in the first 24 bytes, the rest at byte 424 or later, so the
      // record must be longer than 424 bytes.
      const size_t at = (rng() % 2) ? 424 + rng() % (bad.size() - 424) : rng() % 24;
      bad[at] = static_cast<uint8_t>(rng());
    }
    if (rng() % 4 == 0) bad.resize(rng() % bad.size());
    LayerTextRecordView v;
    const bool ok = Txt_ReadLayerTextRecord(bad.data(), bad.size(), &v);
    const char* text = ok ? reinterpret_cast<const char*>(v.text) : nullptr;
    // The damaged bytes are passed on even when the reader refused them, so the layout has to cope
    // by itself; only the text and its length are left out.
    Txt_LayoutBlock(block, 0, nullptr, ok ? static_cast<size_t>(v.textLength) : 0, text, bad.data(), bad.size());
    ASSERT_LE(Txt_BlockGlyphCount(block), block->capacity);
  }
  Txt_FreeBlock(block);
  DrawList_Destroy();
}

TEST_F(TextRobustTest, RandomStrings) {
  // Pieces join into valid, cut or wrong forms: \G followed by 300 names a custom glyph that does
  // not exist, and \x81 is a lead byte whose second byte may be missing.
  const std::vector<std::string> pieces = {
      "\\", "\\{", "|", "}", "\\G", "\\F", "\\f", "\\c", "\\n", "\\\\", "1", "99", "300", "a", ".",
      SJIS("あ"), SJIS("。"), SJIS("…"), SJIS("―"), SJIS("漢"), "\x81", "\xFF", "\xFF\x40", "\x5C\x81",
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    TextLayerLayout l = WithRuby(MessageLayout(30, (rng() % 2) ? kTxtFlagCentre : 0));
    // One row or a narrow width makes long strings wrap and run out of cells.
    if (rng() % 3 == 0) l.height = kSize;
    if (rng() % 3 == 0) l.width = 60;
    TextLayer* layer = Add(l);
    std::string s;
    const int n = static_cast<int>(rng() % 80);
    for (int i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
    Txt_PutString(layer, s.c_str());
    CheckLayer(layer);
    // With no pieces drawn the layer is empty, and the cursor must stay at 0.
    for (int i = 0; i < 3; ++i) Txt_Backspace(layer);
    CheckLayer(layer);
    std::vector<uint8_t> rec;
    // Whatever state the string left, the record written from it must be readable again.
    ASSERT_TRUE(Txt_CopyLayerText(layer, rng() % 2 == 0, &rec));
    LayerTextRecordView v;
    ASSERT_TRUE(Txt_ReadLayerTextRecord(rec.data(), rec.size(), &v));
  }
}

}  // namespace
