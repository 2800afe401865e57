// Reading the prerendered fontdata files and looking their glyphs up.
#include "text/font_data.h"

#include <algorithm>
#include <cstdio>

#include "core/base/file_layer.h"
#include "text/font_data_format.h"

namespace {

// Loaded files in number order.
std::vector<std::unique_ptr<FontDataFile>> g_FontDataChain;

// Builds the value byte by byte, so host byte order and alignment do not matter: the bytes 18 00
// 00 00 (hex) give 24. Nothing here checks bounds; at + 3 must lie inside b, which Load ensures by
// testing the header size before its first call.
uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

constexpr char kFontDataPack[] = "archive.dat";

// A font file through the file layer: a loose file, else the main pack.
FontDataRead ReadThroughFileLayer(const std::string& name, std::vector<uint8_t>& out) {
  FileHandle* file = File_Open(name.c_str(), kFontDataPack);
  if (!file) return FontDataRead::Missing;
  out.assign(File_GetSize(file), 0);
  // An empty file skips the read and still counts as Found; Load then rejects it as shorter than
  // the header. The handle is closed on either outcome.
  const bool ok = out.empty() || File_Read(file, out.data());
  File_Close(file);
  return ok ? FontDataRead::Found : FontDataRead::Failed;
}

}  // namespace

// Resets the object first and collects the records in a local index, so a failure at any check
// leaves number -1 and no glyphs. The number, sizes, image and index are set only after every
// record has been walked.
bool FontDataFile::Load(int number, std::vector<uint8_t> image, std::string* error) {
  index_.clear();
  image_.clear();
  number_ = -1;
  const uint64_t fileSize = image.size();
  if (fileSize < static_cast<uint64_t>(kFontDataHeaderSize))
    return Fail(error, "shorter than its 32-byte header");
  const uint32_t count = ReadU32(image, kFontDataOffsetCount);
  const uint32_t size = ReadU32(image, kFontDataOffsetSize);
  const uint32_t singleWidth = ReadU32(image, kFontDataOffsetSingleWidth);
  const uint32_t doubleBytes = ReadU32(image, kFontDataOffsetDoubleBytes);
  const uint32_t singleBytes = ReadU32(image, kFontDataOffsetSingleBytes);
  if (size < 1 || size > static_cast<uint32_t>(kGlyphMaxSize))
    return Fail(error, "glyph size " + std::to_string(size) + " is not 1.." +
                           std::to_string(kGlyphMaxSize));
  if (singleWidth > size) return Fail(error, "single-width glyphs wider than the glyph size");
  // The atlas reads whole cells out of every bitmap, so a bitmap must hold one.
  const uint64_t fullCell = static_cast<uint64_t>(size) * size;
  const uint64_t halfCell = static_cast<uint64_t>(FontData_SingleWidth(size)) * size;
  // Bitmaps may be larger than a cell but not smaller. At size 25 a single-width cell is 13 x 25,
  // so singleBytes must be at least 325 and doubleBytes at least 625.
  if (doubleBytes < fullCell || singleBytes < halfCell)
    return Fail(error, "bitmap sizes smaller than a glyph cell");
  // Every record takes at least 2 + the smaller bitmap; the count must fit
  // the file before anything is allocated for it.
  const uint64_t minRecord = 2 + static_cast<uint64_t>(std::min(doubleBytes, singleBytes));
  // With bitmaps of 576 and 288 bytes minRecord is 290, so a file of 2932 bytes passes with at
  // most (2932 - 32) / 290 = 10 glyphs. The subtraction cannot wrap because the header size was
  // checked above.
  if (count > (fileSize - kFontDataHeaderSize) / minRecord)
    return Fail(error, "glyph count " + std::to_string(count) + " does not fit the file size");

  std::vector<Entry> index;
  index.reserve(count);
  uint64_t at = kFontDataHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 2 > fileSize) return Fail(error, "glyph record " + std::to_string(i) + " cut short");
    const uint16_t code = static_cast<uint16_t>(image[at] | image[at + 1] << 8);
    const uint64_t bytes = FontData_IsDoubleWidthCode(code) ? doubleBytes : singleBytes;
    // The count check assumed the smaller bitmap for each record, so a file with many glyphs of
    // the larger kind can pass it and still run out here. Bytes left over after the last record
    // are accepted.
    if (at + 2 + bytes > fileSize)
      return Fail(error, "glyph record " + std::to_string(i) + " cut short");
    // The offset skips the 2-byte code and counts from the start of the image, so sorting the
    // entries never moves a bitmap.
    index.push_back(Entry{code, static_cast<uint32_t>(at + 2)});
    at += 2 + bytes;
  }
  number_ = number;
  glyphSize_ = static_cast<int>(size);
  singleWidth_ = static_cast<int>(singleWidth);
  doubleBytes_ = static_cast<int>(doubleBytes);
  singleBytes_ = static_cast<int>(singleBytes);
  // Sorted by code, records of one code in file order, so the first record
  // of a code is found by a binary search.
  std::stable_sort(index.begin(), index.end(),
                   [](const Entry& a, const Entry& b) { return a.code < b.code; });
  image_ = std::move(image);
  index_ = std::move(index);
  return true;
}

const uint8_t* FontDataFile::FindGlyph(uint16_t code) const {
  const auto it = std::lower_bound(index_.begin(), index_.end(), code,
                                   [](const Entry& e, uint16_t c) { return e.code < c; });
  // The search stops at the first entry not below code, which may be the end or a higher code, so
  // both must be ruled out. The returned pointer leads into image_ and lives only as long as this
  // object keeps that image.
  if (it == index_.end() || it->code != code) return nullptr;
  return image_.data() + it->offset;
}

int FontDataFile::BitmapBytesOf(uint16_t code) const {
  return FontData_IsDoubleWidthCode(code) ? doubleBytes_ : singleBytes_;
}

std::string Font_DataFileName(int number) {
  char name[32];
  // The precision pads with zeros: 7 gives fontdata.007.
  std::snprintf(name, sizeof name, "%s%.3d", kFontDataNamePrefix, number);
  return name;
}

bool Font_LoadPrerenderedData() {
  return Font_LoadPrerenderedDataWith(ReadThroughFileLayer);
}

// Tries each number from 0 to 99, so gaps in the numbering do no harm. Numbers already in the
// chain are passed over, which lets a repeated call add files without loading one twice.
bool Font_LoadPrerenderedDataWith(const FontDataReader& reader) {
  if (!reader) return false;
  for (int n = 0; n < kFontDataMaxFiles; ++n) {
    if (Font_GetPrerenderedFile(n)) continue;  // already loaded
    const std::string name = Font_DataFileName(n);
    std::vector<uint8_t> image;
    const FontDataRead r = reader(name, image);
    if (r == FontDataRead::Missing) continue;
    if (r == FontDataRead::Failed) {
      File_ReportUnusable(name.c_str(), "font data cannot be read");
      return false;
    }
    auto file = std::make_unique<FontDataFile>();
    std::string error;
    if (!file->Load(n, std::move(image), &error)) {
      File_ReportUnusable(name.c_str(), ("font data damaged: " + error).c_str());
      return false;
    }
    g_FontDataChain.push_back(std::move(file));
  }
  return true;
}

// Glyph and file pointers handed out by the lookups below dangle after this call.
void Font_FreePrerenderedData() {
  g_FontDataChain.clear();
}

const uint8_t* Font_FindPrerenderedGlyph(int32_t fontKind, uint16_t code, int* inOutSize,
                                         int* outBitmapBytes, int* outSingleWidth) {
  const FontDataFile* file = nullptr;
  if (FontData_IsCustomCode(code)) {
    // The size is the only key for a custom code, so there is nothing to search by without it.
    if (!inOutSize) return nullptr;
    for (const auto& f : g_FontDataChain) {
      if (f->glyphSize() == *inOutSize) {
        file = f.get();
        break;
      }
    }
  } else {
    file = Font_GetPrerenderedFile(fontKind);
    if (file && inOutSize) *inOutSize = file->glyphSize();
  }
  if (!file) return nullptr;
  // These outputs are filled as soon as a file is chosen, even if it lacks the code and the result
  // is null. With no file they stay untouched.
  if (outBitmapBytes) *outBitmapBytes = file->BitmapBytesOf(code);
  if (outSingleWidth) *outSingleWidth = file->singleWidth();
  return file->FindGlyph(code);
}

bool Font_HasPrerenderedFont(int32_t fontKind, uint16_t code) {
  // A custom code answers true without a look at the chain, so Font_FindPrerenderedGlyph can still
  // return null for it.
  return FontData_IsCustomCode(code) || Font_GetPrerenderedFile(fontKind) != nullptr;
}

const FontDataFile* Font_GetPrerenderedFile(int number) {
  // Compares the whole word: kind 0x10001 (bold kind 1) matches nothing, as loaded numbers end at
  // 99.
  for (const auto& f : g_FontDataChain)
    if (f->number() == number) return f.get();
  return nullptr;
}

int Font_PrerenderedFileCount() {
  return static_cast<int>(g_FontDataChain.size());
}
