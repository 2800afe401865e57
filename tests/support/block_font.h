#pragma once
// Prerendered fonts whose printable ASCII glyphs are solid blocks: text shows
// (and its place can be read back) without the system's fonts.
#include <cstdint>
#include <vector>

#include "tools/font_writer.h"

namespace vstest {

// The size of the block font of kind 9 (fontdata.009).
inline constexpr int kBlockFontSize = 16;

// A prerendered font of solid blocks at size pixels, plus the dash pieces.
inline std::vector<uint8_t> BlockFont(int size) {
  CFontDataWriter w(size);
  for (uint16_t c = 0x21; c < 0x7F; ++c) {
    const int width = w.CellWidthOf(c);
    w.Add(c, std::vector<uint8_t>(static_cast<size_t>(width) * size, 255));
  }
  // Full-width digits and minus (numbers put by the script).
  for (uint16_t c = 0x4F82; c <= 0x5882; c = static_cast<uint16_t>(c + 0x100)) {
    w.Add(c, std::vector<uint8_t>(static_cast<size_t>(w.CellWidthOf(c)) * size, 255));
  }
  w.Add(0x7C81, std::vector<uint8_t>(static_cast<size_t>(w.CellWidthOf(0x7C81)) * size, 255));
  w.AddDashPieces();
  return w.Serialize();
}

// The block fonts' files: fontdata.005..008 at the sizes of the message
// window's layers, 009 at kBlockFontSize.
struct BlockFontFile {
  const char* name;
  int size;
};
inline constexpr BlockFontFile kBlockFontFiles[] = {{"fontdata.005", 29},
                                                    {"fontdata.006", 42},
                                                    {"fontdata.007", 100},
                                                    {"fontdata.008", 26},
                                                    {"fontdata.009", kBlockFontSize}};

}  // namespace vstest
