#pragma once
// A prerendered test font (kind 9, 16 pixels) whose glyphs are simple shapes
// that tell the characters apart in a picture: 漢 a hollow square, 字 an X,
// か two bars, ん a post, じ a disc, 【 and 】 brackets, A a wedge; and the
// layer and name-block layouts the picture tests draw it in.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/plat_text.h"
#include "text/font_data.h"
#include "text/tblock_block.h"
#include "text/tlayer_layer.h"
#include "tools/font_writer.h"

namespace tlshapes {

constexpr int32_t kKind = 9;
constexpr int kSize = 16;

inline uint16_t Word(const char* utf8) {
  const std::string s = SJIS(utf8);
  return static_cast<uint16_t>(static_cast<uint8_t>(s[0]) | static_cast<uint8_t>(s[1]) << 8);
}

inline std::vector<uint8_t> Shape(int w, int h, bool (*inside)(int x, int y)) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (inside(x, y)) out[static_cast<size_t>(y) * w + x] = 255;
  return out;
}

inline std::vector<uint8_t> FontFile() {
  CFontDataWriter font(kSize);
  font.Add(Word("漢"), Shape(16, 16, [](int x, int y) {
             return x >= 1 && x <= 14 && y >= 1 && y <= 14 && (x <= 2 || x >= 13 || y <= 2 || y >= 13);
           }));
  font.Add(Word("字"), Shape(16, 16, [](int x, int y) { return std::abs(x - y) <= 1 || std::abs(x + y - 15) <= 1; }));
  font.Add(Word("か"), Shape(16, 16, [](int, int y) { return (y >= 3 && y <= 6) || (y >= 10 && y <= 13); }));
  font.Add(Word("ん"), Shape(16, 16, [](int x, int) { return x >= 5 && x <= 10; }));
  font.Add(Word("じ"), Shape(16, 16, [](int x, int y) { return (x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) <= 36; }));
  font.Add(Word("【"), Shape(16, 16, [](int x, int y) { return (x >= 9 && x <= 12) || (x >= 9 && (y <= 2 || y >= 13)); }));
  font.Add(Word("】"), Shape(16, 16, [](int x, int y) { return (x >= 3 && x <= 6) || (x <= 6 && (y <= 2 || y >= 13)); }));
  font.Add('A', Shape(8, 16, [](int x, int y) { return std::abs(x * 4 - 14) <= y; }));
  return font.Serialize();
}

// Loads the font as fontdata.009 in place of any loaded font data.
inline bool LoadFont() {
  Font_FreePrerenderedData();
  const std::vector<uint8_t> bytes = FontFile();
  return Font_LoadPrerenderedDataWith([&](const std::string& name, std::vector<uint8_t>& out) {
    if (name != "fontdata.009") return FontDataRead::Missing;
    out = bytes;
    return FontDataRead::Found;
  });
}

// A one-row layer in the shapes font: 110 x 16 at (x, y), 18 pixels a
// full-width character, one face and one outline colour.
inline TextLayerLayout Layer(int32_t id, int32_t x, int32_t y, uint32_t face, uint32_t outline) {
  TextLayerLayout l;
  l.fontKind = kKind;
  l.id = id;
  l.x = x;
  l.y = y;
  l.width = 110;
  l.height = 16;
  l.pitch = 18;
  l.linePitch = 20;
  l.fontSize = kSize;
  for (int i = 0; i < 4; ++i) {
    l.colours[i] = face;
    l.outlineColours[i] = outline;
  }
  return l;
}

// Ruby of 8 pixels, 9 above its base glyphs.
inline TextLayerLayout WithRuby(TextLayerLayout l) {
  l.rubyOn = 1;
  l.rubySize = 8;
  l.rubyOffset = 9;
  return l;
}

// A bracketed name in 0xFFCC00 in the shapes font: 110 x 20 at (6, y).
inline TextBlockLayout NameBlock(int32_t y) {
  TextBlockLayout b;
  b.flags = kTxtBlockBrackets;
  b.nameColour = 0xFFCC00;
  b.namePitch = b.messagePitch = 18;
  b.nameLinePitch = b.messageLinePitch = 20;
  b.x = 6;
  b.y = y;
  b.width = 110;
  b.height = 20;
  b.nameFontKind = b.messageFontKind = kKind;
  b.nameFontSize = b.messageFontSize = kSize;
  return b;
}

}  // namespace tlshapes
