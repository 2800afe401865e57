// Image encoders.
//   [EPA stream]   greedy compressor over the fifteen distances
//   [EPA files]    headers, palettes, planes, differential patches
//   [Rasters]      BMP, TGA, TH, THUM
//
// [SECTION] EPA stream
// [SECTION] EPA files
// [SECTION] Rasters
#include "tools/img_writers.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "graphics/img_format.h"
#include "graphics/img_thumb.h"
#include "tools/tool_common.h"

using namespace ImgFormat;

namespace {

// Builds complete image files in memory from 32-bit pixel words or index bytes. A differential EPA
// passes through the whole chain: the changed rectangle is cut out, split into planes, compressed,
// and placed behind a header and optional palette. The raster encoders instead start from a
// zero-filled buffer of the final size, set the header fields and copy the rows in. Whole-file
// encoders return an empty vector when they refuse their input, and no state is kept between
// calls.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}

}  // namespace

// [SECTION] EPA stream

std::vector<uint8_t> ImgTool_CompressEpaStream(const uint8_t* data, size_t size, uint32_t width,
                                               const EpaEncodeOptions& options) {
  // Greedy search: at each position the longest match among the allowed distances wins, and bytes
  // without a useful match collect in literal until a run or a full buffer forces them out.
  std::vector<uint8_t> out;
  out.reserve(size / 2 + 16);
  std::vector<uint8_t> literal;
  // A literal run is a count byte followed by the bytes themselves. Nothing is written for an
  // empty buffer, so no zero count reaches the stream.
  auto flush = [&] {
    if (literal.empty()) return;
    out.push_back(static_cast<uint8_t>(literal.size()));
    out.insert(out.end(), literal.begin(), literal.end());
    literal.clear();
  };
  const int first = options.onlyNibble ? options.onlyNibble : 1;
  const int last = options.onlyNibble ? options.onlyNibble : 15;
  size_t pos = 0;
  while (pos < size) {
    size_t bestLen = 0;
    int bestNibble = 0;
    if (!options.literalsOnly) {
      // A match may not run past the data, nor exceed the length that the two-byte form can carry.
      const size_t limit = std::min<size_t>(kEpaMaxLongRun, size - pos);
      for (int n = first; n <= last; ++n) {
        const int64_t d = EpaDistance(n, width);
        // A distance reaching before the start is skipped. At position 0 that rules out all of
        // them, so the stream begins with a literal.
        if (d <= 0 || static_cast<uint64_t>(d) > pos) continue;
        const uint8_t* src = data + pos - d;
        const uint8_t* cur = data + pos;
        // Cheap rejection: a match can only beat bestLen if it also agrees at index bestLen, so
        // one comparison saves a full scan.
        if (limit > bestLen && src[bestLen] != cur[bestLen]) continue;
        // The source may overlap the bytes being matched. With distance 1, AAAAA becomes one
        // literal A and a run of 4, which a forward copy, byte by byte, rebuilds.
        size_t len = 0;
        while (len < limit && src[len] == cur[len]) ++len;
        // The strict comparison gives ties to the lowest nibble.
        if (len > bestLen) {
          bestLen = len;
          bestNibble = n;
        }
      }
    }
    // A one-byte match would take as much room as the literal byte itself, so runs start at 2.
    if (bestLen >= 2) {
      flush();
      if (bestLen <= static_cast<size_t>(kEpaMaxShortRun)) {
        // The high nibble selects the distance and the low bits hold the length: nibble 3 with
        // length 5 gives 0x35.
        out.push_back(static_cast<uint8_t>((bestNibble << 4) | bestLen));
      } else {
        // Bit 3 marks the two-byte form, so short lengths must stay below 8. Nibble 3 with length
        // 300 (0x12C) gives 0x39 0x2C.
        out.push_back(static_cast<uint8_t>((bestNibble << 4) | 8 | (bestLen >> 8)));
        out.push_back(static_cast<uint8_t>(bestLen & 0xFF));
      }
      pos += bestLen;
    } else {
      literal.push_back(data[pos++]);
      if (literal.size() == static_cast<size_t>(kEpaMaxLiteral)) flush();
    }
  }
  // Literals still waiting at the end of the data must go out too.
  flush();
  return out;
}

// [SECTION] EPA files

std::vector<uint8_t> ImgTool_EncodeEpa(const EpaImageDesc& image, const EpaEncodeOptions& options) {
  const int planes = EpaPlanes(image.colourCode);
  if (planes == 0 || !SizeAllowed(image.width, image.height)) return {};
  // The planes must fill the size exactly: a 4 x 2 image with three planes needs 24 bytes.
  if (image.planes.size() != static_cast<size_t>(image.width) * image.height * planes) return {};
  // The name must be shorter than its field, so at least one zero from the buffer's fill ends it.
  if (image.differential && (image.baseName.empty() || image.baseName.size() >= kEpaBaseNameSize)) return {};
  const size_t header = image.differential ? kEpaDiffHeaderSize : kEpaFullHeaderSize;
  const bool paletted = EpaBitsPerPixel(image.colourCode) == 8;
  // Zero fill covers the header bytes that are not set below. The stream is appended later,
  // directly behind the palette if there is one.
  std::vector<uint8_t> file(header + (paletted ? kEpaPaletteSize : 0), 0);
  file[0] = kEpaMagic0;
  file[1] = kEpaMagic1;
  file[2] = kEpaVersion;
  file[3] = image.differential ? kEpaKindDiff : kEpaKindFull;
  file[4] = image.colourCode;
  Tool::PutU32(file, 8, image.width);
  Tool::PutU32(file, 12, image.height);
  if (image.differential) {
    Tool::PutU32(file, 16, image.patchX);
    Tool::PutU32(file, 20, image.patchY);
    std::memcpy(file.data() + kEpaBaseNameOffset, image.baseName.data(), image.baseName.size());
  }
  if (paletted) std::memcpy(file.data() + header, image.palette.data(), kEpaPaletteSize);
  // The width passed here sets the match distances; for a differential image it is the patch
  // width, not that of the full picture.
  std::vector<uint8_t> stream =
      ImgTool_CompressEpaStream(image.planes.data(), image.planes.size(), image.width, options);
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}

// The result must be checked before desc is used: when the colours run out, desc is already partly
// filled. The differential fields are left as the caller had them.
bool ImgTool_EpaFromPixels(const uint32_t* pixels, uint32_t width, uint32_t height, uint8_t colourCode,
                           EpaImageDesc* desc) {
  const int planes = EpaPlanes(colourCode);
  if (planes == 0 || !SizeAllowed(width, height) || !pixels || !desc) return false;
  const size_t n = static_cast<size_t>(width) * height;
  desc->colourCode = colourCode;
  desc->width = width;
  desc->height = height;
  desc->planes.assign(n * planes, 0);
  desc->palette.fill(0);
  uint8_t* p = desc->planes.data();
  if (colourCode == kEpaCode24 || colourCode == kEpaCode32) {
    // Plane c collects byte c of every pixel, one whole plane after another. Pixel 0x80FF4020 puts
    // 0x20, 0x40 and 0xFF into the first three planes, and 0x80 into the fourth if there is one.
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < planes; ++c) p[c * n + i] = static_cast<uint8_t>(pixels[i] >> (8 * c));
    return true;
  }
  // Palette slots are handed out in order of first appearance; the map finds the slot of a colour
  // already seen.
  std::map<uint32_t, uint8_t> index;
  for (size_t i = 0; i < n; ++i) {
    // Alpha is masked off, so pixels that differ only in alpha share a slot.
    const uint32_t rgb = pixels[i] & 0xFFFFFF;
    auto it = index.find(rgb);
    if (it == index.end()) {
      // The 257th distinct colour ends the attempt, which also keeps slot within one byte.
      if (index.size() == 256) return false;
      const uint8_t slot = static_cast<uint8_t>(index.size());
      it = index.emplace(rgb, slot).first;
      desc->palette[slot * 3] = static_cast<uint8_t>(rgb);
      desc->palette[slot * 3 + 1] = static_cast<uint8_t>(rgb >> 8);
      desc->palette[slot * 3 + 2] = static_cast<uint8_t>(rgb >> 16);
    }
    p[i] = it->second;
    // The alpha plane follows the complete index plane.
    if (colourCode == kEpaCode8Alpha) p[n + i] = static_cast<uint8_t>(pixels[i] >> 24);
  }
  return true;
}

std::vector<uint8_t> ImgTool_EncodeEpaDiff(const uint32_t* base, const uint32_t* picture, uint32_t width,
                                           uint32_t height, uint8_t colourCode, const std::string& baseName) {
  if (!base || !picture || !SizeAllowed(width, height)) return {};
  // The box starts inside out so that the first difference sets all four sides. right and bottom
  // are exclusive: a lone change at (5, 3) gives left 5, right 6, top 3, bottom 4. Whole words are
  // compared, so a change in alpha alone counts.
  uint32_t left = width, top = height, right = 0, bottom = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if (base[static_cast<size_t>(y) * width + x] != picture[static_cast<size_t>(y) * width + x]) {
        left = std::min(left, x);
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
  if (left >= right) {  // identical: a one-pixel patch keeps the file valid
    left = top = 0;
    right = bottom = 1;
  }
  const uint32_t pw = right - left, ph = bottom - top;
  std::vector<uint32_t> patch(static_cast<size_t>(pw) * ph);
  // Rows are taken from the new picture and packed without gaps, as the patch has its own width.
  for (uint32_t y = 0; y < ph; ++y)
    std::memcpy(&patch[static_cast<size_t>(y) * pw], picture + static_cast<size_t>(y + top) * width + left, pw * 4);
  EpaImageDesc desc;
  // For the paletted codes only the colours inside the patch count towards the 256.
  if (!ImgTool_EpaFromPixels(patch.data(), pw, ph, colourCode, &desc)) return {};
  desc.differential = true;
  desc.patchX = left;
  desc.patchY = top;
  desc.baseName = baseName;
  return ImgTool_EncodeEpa(desc);
}

// [SECTION] Rasters

namespace {

std::vector<uint8_t> BmpHeader(uint32_t width, uint32_t height, int bpp, size_t tableBytes, size_t imageBytes) {
  // 54 is the 14-byte file header plus the 40-byte info header; the colour table sits between them
  // and the pixels.
  const size_t offset = 54 + tableBytes;
  std::vector<uint8_t> f(offset + imageBytes, 0);
  f[0] = 'B';
  f[1] = 'M';
  Tool::PutU32(f, 2, static_cast<uint32_t>(f.size()));
  Tool::PutU32(f, 10, static_cast<uint32_t>(offset));
  Tool::PutU32(f, 14, 40);
  Tool::PutU32(f, 18, width);
  // A positive height declares bottom-up rows, so the callers must store the last picture row
  // first.
  Tool::PutU32(f, 22, height);
  Put16(f, 26, 1);
  Put16(f, 28, static_cast<uint32_t>(bpp));
  Tool::PutU32(f, 34, static_cast<uint32_t>(imageBytes));
  Tool::PutU32(f, 38, 2835);  // 72 dpi
  Tool::PutU32(f, 42, 2835);
  // Table entries take 4 bytes each: 1024 bytes mean 256 colours.
  if (tableBytes) Tool::PutU32(f, 46, static_cast<uint32_t>(tableBytes / 4));
  return f;
}

std::vector<uint8_t> TgaHeader(uint32_t width, uint32_t height, int bpp, uint8_t type) {
  std::vector<uint8_t> f(kTgaHeaderSize + static_cast<size_t>(width) * height * (bpp / 8), 0);
  f[2] = type;
  Put16(f, kTgaWidthField, width);
  Put16(f, kTgaHeightField, height);
  f[kTgaBppField] = static_cast<uint8_t>(bpp);
  f[17] = bpp == 32 ? 8 : 0;  // alpha bits; origin bottom-left
  return f;
}

}  // namespace

std::vector<uint8_t> ImgTool_EncodeBmp(const uint32_t* pixels, uint32_t width, uint32_t height, int bpp) {
  if ((bpp != 24 && bpp != 32) || !SizeAllowed(width, height)) return {};
  const size_t row = static_cast<size_t>(BmpRowBytes(width, static_cast<uint32_t>(bpp)));
  std::vector<uint8_t> f = BmpHeader(width, height, bpp, 0, row * height);
  for (uint32_t y = 0; y < height; ++y) {
    // Rows are placed by their padded size: at 24 bits a width of 3 uses 9 of 12 bytes, and the
    // rest keep their zero fill.
    uint8_t* d = f.data() + 54 + static_cast<size_t>(height - 1 - y) * row;
    const uint32_t* s = pixels + static_cast<size_t>(y) * width;
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < bpp / 8; ++c) *d++ = static_cast<uint8_t>(s[x] >> (8 * c));
  }
  return f;
}

std::vector<uint8_t> ImgTool_EncodeBmp8(const uint8_t* indices, uint32_t width, uint32_t height) {
  if (!SizeAllowed(width, height)) return {};
  const size_t row = static_cast<size_t>(BmpRowBytes(width, 8));
  std::vector<uint8_t> f = BmpHeader(width, height, 8, 1024, row * height);
  // Blue, green and red all equal the index, so index 100 shows as grey 100; the fourth byte stays
  // zero.
  for (int i = 0; i < 256; ++i) f[54 + i * 4] = f[55 + i * 4] = f[56 + i * 4] = static_cast<uint8_t>(i);
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(f.data() + 54 + 1024 + static_cast<size_t>(height - 1 - y) * row,
                indices + static_cast<size_t>(y) * width, width);
  return f;
}

std::vector<uint8_t> ImgTool_EncodeTga(const uint32_t* pixels, uint32_t width, uint32_t height, int bpp) {
  // The size fields have 16 bits, so a larger side could not be stored.
  if ((bpp != 24 && bpp != 32) || !SizeAllowed(width, height) || width > 0xFFFF || height > 0xFFFF) return {};
  std::vector<uint8_t> f = TgaHeader(width, height, bpp, 2);
  uint8_t* d = f.data() + kTgaHeaderSize;
  for (uint32_t y = 0; y < height; ++y) {
    // The file runs bottom-up without row padding, so d simply advances while the source row
    // counts down.
    const uint32_t* s = pixels + static_cast<size_t>(height - 1 - y) * width;
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < bpp / 8; ++c) *d++ = static_cast<uint8_t>(s[x] >> (8 * c));
  }
  return f;
}

std::vector<uint8_t> ImgTool_EncodeTga8(const uint8_t* indices, uint32_t width, uint32_t height) {
  if (!SizeAllowed(width, height) || width > 0xFFFF || height > 0xFFFF) return {};
  std::vector<uint8_t> f = TgaHeader(width, height, 8, 3);
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(f.data() + kTgaHeaderSize + static_cast<size_t>(y) * width,
                indices + static_cast<size_t>(height - 1 - y) * width, width);
  return f;
}

std::vector<uint8_t> ImgTool_EncodeTh(const uint32_t* pixels, uint32_t width, uint32_t height) {
  if (!SizeAllowed(width, height) || width > 0xFFFF || height > 0xFFFF) return {};
  std::vector<uint8_t> f(kThHeaderSize + static_cast<size_t>(width) * height * 4, 0);
  f[0] = 'T';
  f[1] = 'H';
  Put16(f, kThWidthField, width);
  Put16(f, kThHeightField, height);
  // Rows stay top-down here, so one copy of the pixel words is enough.
  std::memcpy(f.data() + kThHeaderSize, pixels, static_cast<size_t>(width) * height * 4);
  return f;
}

std::vector<uint8_t> ImgTool_EncodeThum(const uint32_t* pixels, uint32_t width, uint32_t height) {
  if (!SizeAllowed(width, height) || width > 0xFFFF || height > 0xFFFF) return {};
  std::vector<uint8_t> f(kThumHeaderSize + static_cast<size_t>(width) * height * 4, 0);
  // The header fills the front of the buffer, and the pixels follow at kThumHeaderSize.
  Img_MakeThumHeader(width, height, f.data());
  std::memcpy(f.data() + kThumHeaderSize, pixels, static_cast<size_t>(width) * height * 4);
  return f;
}
