// Prerendered font data files: a file the reader takes is looked up through
// the engine's search (by kind and by custom-glyph size), and every bitmap it
// hands out lies inside the file image.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_common.h"
#include "text/font_data.h"
#include "text/font_data_format.h"
#include "tools/font_writer.h"

namespace {

std::vector<uint8_t> ValidFile() {
  CFontDataWriter w(16);
  w.Add(0x41, std::vector<uint8_t>(size_t(FontData_SingleWidth(16)) * 16, 100));
  w.Add(0xA082, std::vector<uint8_t>(16 * 16, 200));
  w.Add(kGlyphCustomBase + 7, std::vector<uint8_t>(16 * 16, 50));
  w.AddDashPieces();
  return w.Serialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> valid = ValidFile();
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> in = fuzzing::Input(data, size, valid);
  Font_FreePrerenderedData();
  Font_LoadPrerenderedDataWith([&](const std::string& name, std::vector<uint8_t>& out) {
    if (name != "fontdata.009") return FontDataRead::Missing;
    out = in;
    return FontDataRead::Found;
  });
  const FontDataFile* f = Font_GetPrerenderedFile(9);
  if (!f) return 0;
  const uint16_t codes[] = {0x41, 0xA082, 0x20, static_cast<uint16_t>(kGlyphCustomBase + 7), 0xFFFF};
  volatile unsigned sink = 0;
  for (uint16_t code : codes) {
    int glyphSize = f->glyphSize(), bytes = 0, single = 0;
    const uint8_t* g = Font_FindPrerenderedGlyph(9, code, &glyphSize, &bytes, &single);
    if (!g) continue;
    fuzzing::Require(bytes > 0);
    for (int i = 0; i < bytes; ++i) sink = sink + g[i];  // the sanitizer sees any read past the image
  }
  Font_FreePrerenderedData();
  return 0;
}
