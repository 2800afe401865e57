// Writer of prerendered font files.
#include "tools/font_writer.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

#include "text/font_data_format.h"
#include "text/font_face.h"
#include "tools/tool_common.h"

// A size out of range is pulled to the nearest limit instead of failing: 0 becomes 1. Callers
// should read size() back before they prepare bitmaps.
CFontDataWriter::CFontDataWriter(int size) : size_(std::clamp(size, 1, kGlyphMaxSize)) {}

int CFontDataWriter::CellWidthOf(uint16_t code) const {
  return FontData_IsDoubleWidthCode(code) ? size_ : FontData_SingleWidth(size_);
}

// A record is the two code bytes followed by the bitmap, with no length stored, so the size check
// keeps the records in step. At size 24 a double-width record takes 2 + 24 * 24 = 578 bytes.
bool CFontDataWriter::Add(uint16_t code, const std::vector<uint8_t>& bitmap) {
  const size_t bytes = static_cast<size_t>(CellWidthOf(code)) * size_;
  if (bitmap.size() != bytes) return false;
  // The code is stored low byte first.
  records_.push_back(static_cast<uint8_t>(code));
  records_.push_back(static_cast<uint8_t>(code >> 8));
  records_.insert(records_.end(), bitmap.begin(), bitmap.end());
  ++count_;
  return true;
}

// The bitmap is sized by CellWidthOf, the same measure Add checks, so once the font is made Add
// accepts the result. The font is deleted before Add because the rendered pixels are in our own
// buffer.
bool CFontDataWriter::AddFromFont(int32_t fontKind, uint16_t code) {
  TextFont* font = Font_Create(fontKind, size_);
  if (!font) return false;
  FontContext context;
  context.font = font;
  const int w = CellWidthOf(code);
  std::vector<uint8_t> bitmap(static_cast<size_t>(w) * size_);
  Font_RenderGlyph(FontData_IsDoubleWidthCode(code), size_, w, code, bitmap.data(), &context);
  Font_Delete(font);
  return Add(code, bitmap);
}

// At size 24 the bar is 2 rows thick, rows 11 and 12, with an inset of 3. The start piece fills
// columns 3 to 23, the middle 0 to 23 and the end 0 to 20, so the pieces join without a gap when
// set side by side.
void CFontDataWriter::AddDashPieces() {
  const int w = size_;
  // The lower limit keeps the bar visible at small sizes, where size_ / 12 would be 0.
  const int thickness = std::max(1, size_ / 12);
  const int y0 = (size_ - thickness) / 2;
  const int inset = std::max(1, size_ / 8);
  for (int piece = 0; piece < 3; ++piece) {
    std::vector<uint8_t> bitmap(static_cast<size_t>(w) * size_, 0);
    const int x0 = piece == 0 ? inset : 0;      // a run starts a little in
    const int x1 = piece == 2 ? w - inset : w;  // and ends a little short
    for (int y = y0; y < y0 + thickness; ++y)
      std::fill(bitmap.begin() + static_cast<std::ptrdiff_t>(y) * w + x0,
                bitmap.begin() + static_cast<std::ptrdiff_t>(y) * w + x1, 255);
    // The bitmap is a full square cell, which Add accepts only while FontData_IsDoubleWidthCode
    // holds for these codes.
    Add(static_cast<uint16_t>(kGlyphCustomBase + 0x64 + piece), bitmap);
  }
}

// Records follow the header in the order they were added; they are neither sorted nor checked for
// a code given twice.
std::vector<uint8_t> CFontDataWriter::Serialize() const {
  std::vector<uint8_t> out(kFontDataHeaderSize, 0);
  std::memcpy(out.data(), kFontDataMagic, std::min(sizeof kFontDataMagic, size_t{12}));
  Tool::PutU32(out, kFontDataOffsetCount, static_cast<uint32_t>(count_));
  Tool::PutU32(out, kFontDataOffsetSize, static_cast<uint32_t>(size_));
  Tool::PutU32(out, kFontDataOffsetSingleWidth, static_cast<uint32_t>(FontData_SingleWidth(size_)));
  // Both byte counts cover the bitmap alone, without the two code bytes in front of it.
  Tool::PutU32(out, kFontDataOffsetDoubleBytes, static_cast<uint32_t>(size_ * size_));
  Tool::PutU32(out, kFontDataOffsetSingleBytes,
         static_cast<uint32_t>(FontData_SingleWidth(size_) * size_));
  out.insert(out.end(), records_.begin(), records_.end());
  return out;
}

bool CFontDataWriter::WriteFile(const std::string& path) const {
  const std::vector<uint8_t> bytes = Serialize();
  return Tool::WriteFile(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

// The outputs are written only after every check has passed, so a refused file leaves them as they
// were.
bool FontTool_ReadPgm(const std::string& path, int* width, int* height,
                      std::vector<uint8_t>* pixels) {
  std::vector<unsigned char> file;
  if (!Tool::ReadFile(path, file)) return false;
  size_t at = 0;
  auto skipSpace = [&] {
    while (at < file.size()) {
      if (file[at] == '#') {
        while (at < file.size() && file[at] != '\n') ++at;
      } else if (std::isspace(file[at])) {
        ++at;
      } else {
        break;
      }
    }
  };
  // Stopping once n reaches 100000 prevents overflow. Digits may then be left unread, but such a
  // value already fails the limits on width, height and maxval below.
  auto number = [&](long* v) {
    skipSpace();
    if (at >= file.size() || !std::isdigit(file[at])) return false;
    long n = 0;
    while (at < file.size() && std::isdigit(file[at]) && n < 100000) n = n * 10 + (file[at++] - '0');
    *v = n;
    return true;
  };
  if (file.size() < 2 || file[0] != 'P' || file[1] != '5') return false;
  at = 2;
  long w = 0, h = 0, maxval = 0;
  if (!number(&w) || !number(&h) || !number(&maxval)) return false;
  if (w < 1 || h < 1 || w > 4096 || h > 4096 || maxval != 255) return false;
  // Exactly one byte is passed over here. Calling skipSpace would also eat leading pixels whose
  // values happen to be whitespace or '#'.
  if (at >= file.size() || !std::isspace(file[at])) return false;
  ++at;  // the single whitespace before the pixels
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Bytes after the last pixel are allowed and ignored.
  if (file.size() - at < bytes) return false;
  pixels->assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                 file.begin() + static_cast<std::ptrdiff_t>(at + bytes));
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}
