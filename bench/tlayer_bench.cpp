// Text-layer costs: a full message line put into the message window's
// smallest layout (escapes, ruby, line-end rules, one glyph per character),
// the per-frame reveal step over it, and a save round trip of the layer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/plat_text.h"
#include "screens/scr_services.h"
#include "text/font_data.h"
#include "text/glyph_sprite.h"
#include "text/tlayer_layer.h"
#include "tools/font_writer.h"

namespace {

constexpr int32_t kKind = 9;

// Starts the text system with a prerendered font, so no system font is rasterised.
bool StartText() {
  Txt_Startup();
  Font_FreePrerenderedData();
  CFontDataWriter w(16);
  w.AddDashPieces();
  const std::vector<uint8_t> bytes = w.Serialize();
  return Font_LoadPrerenderedDataWith([&](const std::string& name, std::vector<uint8_t>& out) {
    if (name != "fontdata.009") return FontDataRead::Missing;
    out = bytes;
    return FontDataRead::Found;
  });
}

TextLayerLayout MessageLayout() {
  TextLayerLayout l;
  l.fontKind = kKind;
  l.id = 20;
  l.x = 122;
  l.y = 422;
  l.width = 713;
  l.height = 108;
  l.pitch = 14;
  l.linePitch = 26;
  l.fontSize = 16;
  l.rubyOn = 1;
  l.rubySize = 8;
  l.rubyOffset = 10;
  for (uint32_t& c : l.colours) c = 0xFFFFFF;
  for (uint32_t& c : l.outlineColours) c = 0x2574FB;
  return l;
}

// About 150 characters over three rows, the way a script writes a line.
std::string MessageLine() {
  std::string line;
  for (int i = 0; i < 3; ++i)
    line += "「今日は\\{漢字|かんじ}の練習をしましょう。……――まずは、ここから始めます！」\\c80FF80\\F10点\\n";
  return SJIS(line);
}

void BM_TextLayerPutLine(benchmark::State& state) {
  if (!StartText()) {
    state.SkipWithError("font data");
    return;
  }
  Txt_AddLayer(MessageLayout(), 0, 0);
  TextLayer* layer = Txt_FindLayer(20);
  const std::string line = MessageLine();
  int64_t chars = 0;
  for (auto _ : state) {
    Txt_ClearLayer(layer);
    chars += Txt_PutString(layer, line.c_str());
    Font_CommitGlyphs();  // the released glyphs of the cleared page, as at a frame commit
  }
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate);
  Txt_Shutdown();
}
BENCHMARK(BM_TextLayerPutLine);

void BM_TextLayerRevealStep(benchmark::State& state) {
  if (!StartText()) {
    state.SkipWithError("font data");
    return;
  }
  g_OptionWord = 3u << 4;
  Txt_AddLayer(MessageLayout(), 0, 0);
  TextLayer* layer = Txt_FindLayer(20);
  Txt_ClearLayer(layer);
  Txt_PutString(layer, MessageLine().c_str());
  for (auto _ : state) {
    layer->reveal.Restart();
    while (!Txt_StepReveal(layer, &layer->reveal)) {
    }
  }
  g_OptionWord = 0;
  Txt_Shutdown();
}
BENCHMARK(BM_TextLayerRevealStep);

void BM_TextLayerSaveLoad(benchmark::State& state) {
  if (!StartText()) {
    state.SkipWithError("font data");
    return;
  }
  Txt_AddLayer(MessageLayout(), 0, 0);
  Txt_PutString(Txt_FindLayer(20), MessageLine().c_str());
  for (auto _ : state) {
    const std::vector<uint8_t> block = Txt_SaveLayersBlock();
    Txt_RemoveScriptLayers();
    Font_CommitGlyphs();
    benchmark::DoNotOptimize(Txt_LoadLayers(block.data(), block.size()));
  }
  Txt_Shutdown();
}
BENCHMARK(BM_TextLayerSaveLoad);

}  // namespace
