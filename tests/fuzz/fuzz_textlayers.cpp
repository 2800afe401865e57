// The text layers' save block and their text records. A layers block the
// loader takes rebuilds layers whose cursor and reveal stay inside their
// cells, and saves to a block that loads again to the same bytes. A record
// (the backlog's and the snapshot's copy of a layer's text) that reads is
// laid out in a text block within the block's glyph capacity.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/draw_list.h"
#include "screens/scr_services.h"
#include "tests/fuzz/fuzz_common.h"
#include "text/font_data.h"
#include "text/glyph_sprite.h"
#include "text/tblock_block.h"
#include "text/tlayer_layer.h"
#include "tools/font_writer.h"

namespace {

constexpr int32_t kKind = 9;
constexpr int kSize = 16;

TextLayerLayout Layout(int32_t id, bool ruby) {
  TextLayerLayout l;
  l.fontKind = kKind;
  l.id = id;
  l.x = 122;
  l.y = 422;
  l.width = 713;
  l.height = 108;
  l.pitch = 14;
  l.linePitch = 26;
  l.fontSize = kSize;
  for (int i = 0; i < 4; ++i) l.colours[i] = l.outlineColours[i] = 0xFFFFFF;
  if (ruby) {
    l.rubyOn = 1;
    l.rubySize = 8;
    l.rubyOffset = 10;
  }
  return l;
}

std::vector<uint8_t> g_block, g_record;
TextBlock* g_textBlock = nullptr;

bool Start() {
  g_OptionWord = 0;
  g_TextStyleSetting = 0;
  if (Txt_Startup() != 1 || !DrawList_Create()) return false;
  Font_FreePrerenderedData();
  CFontDataWriter w(kSize);
  w.AddDashPieces();
  const std::vector<uint8_t> bytes = w.Serialize();
  Font_LoadPrerenderedDataWith([&](const std::string& name, std::vector<uint8_t>& out) {
    if (name != "fontdata.009") return FontDataRead::Missing;
    out = bytes;
    return FontDataRead::Found;
  });
  Txt_AddLayer(Layout(20, true), 0, 0);
  TextLayer* a = Txt_FindLayer(20);
  TextLayerLayout small = Layout(21, false);
  small.width = 60;
  small.height = 40;
  Txt_AddLayer(small, 0, 0);
  TextLayer* b = Txt_FindLayer(21);
  if (!a || !b) return false;
  // "あいう", ruby over "漢字", a line break and "abc" (Shift-JIS).
  Txt_PutString(a, "\x82\xa0\x82\xa2\x82\xa4\\{\x8a\xbf\x8e\x9a|\x82\xa9\x82\xf1\x82\xb6}\\nabc");
  Txt_PutString(b, "xyz");
  g_block = Txt_SaveLayersBlock();
  Txt_CopyLayerText(a, false, &g_record);
  TextBlockLayout l;
  l.namePitch = l.messagePitch = 14;
  l.nameLinePitch = l.messageLinePitch = 26;
  l.width = 300;
  l.height = 100;
  l.nameFontKind = l.messageFontKind = kKind;
  l.nameFontSize = l.messageFontSize = kSize;
  g_textBlock = Txt_CreateBlock(l, 0);
  Txt_RemoveScriptLayers();
  Font_CommitGlyphs();
  return g_textBlock && !g_block.empty() && !g_record.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size == 0 || size > (1u << 20)) return 0;
  if (data[0] & 0x80) {
    const std::vector<uint8_t> rec = fuzzing::Input(data + 1, size - 1, g_record);
    LayerTextRecordView v;
    const bool ok = Txt_ReadLayerTextRecord(rec.data(), rec.size(), &v);
    const char* text = ok ? reinterpret_cast<const char*>(v.text) : nullptr;
    Txt_LayoutBlock(g_textBlock, 0, nullptr, ok ? static_cast<size_t>(v.textLength) : 0, text, rec.data(),
                    rec.size());
    fuzzing::Require(Txt_BlockGlyphCount(g_textBlock) <= g_textBlock->capacity);
    Txt_ClearBlock(g_textBlock);
    Font_CommitGlyphs();
    return 0;
  }
  const std::vector<uint8_t> in = fuzzing::Input(data + 1, size - 1, g_block);
  Txt_RemoveScriptLayers();
  Font_CommitGlyphs();
  const int loaded = Txt_LoadLayers(in.data(), in.size());
  for (int i = 0; i < Txt_LayerCount(); ++i) {
    const TextLayer* l = Txt_LayerAt(i);
    fuzzing::Require(l->cursor >= 0 && l->cursor <= l->cellCount);
    fuzzing::Require(l->reveal.textCount <= l->cellCount && l->reveal.rubyCount <= l->cellCount);
  }
  if (loaded) {
    const std::vector<uint8_t> again = Txt_SaveLayersBlock();
    Txt_RemoveScriptLayers();
    Font_CommitGlyphs();
    fuzzing::Require(Txt_LoadLayers(again.data(), again.size()) == 1);
    fuzzing::Require(Txt_SaveLayersBlock() == again);
  }
  Txt_RemoveScriptLayers();
  Font_CommitGlyphs();
  return 0;
}
