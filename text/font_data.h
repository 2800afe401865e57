#pragma once
// Prerendered font data: the fontdata.000 .. fontdata.099 files of the main
// pack, their glyph lookup, and which glyphs they serve.
//
// A font kind uses a file's glyphs when the whole kind word equals the file's
// number (so bold and italic kinds never do; a fontdata.001 takes over kind 1).
// Custom codes 0xFF00 + n are looked up by glyph size instead, in the first
// loaded file of that size.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FontDataFile {
 public:
  // Parses a whole file image; false (and nothing kept) when the header does
  // not agree with the file size or the glyph size does not fit an atlas page.
  // error, when given, receives the reason.
  bool Load(int number, std::vector<uint8_t> image, std::string* error = nullptr);
  // The bitmap of the first record with the code, or null.
  const uint8_t* FindGlyph(uint16_t code) const;

  int number() const { return number_; }
  int glyphCount() const { return static_cast<int>(index_.size()); }
  int glyphSize() const { return glyphSize_; }
  int singleWidth() const { return singleWidth_; }
  int doubleBytes() const { return doubleBytes_; }
  int singleBytes() const { return singleBytes_; }
  int BitmapBytesOf(uint16_t code) const;

 private:
  struct Entry {
    uint16_t code;
    uint32_t offset;  // of the bitmap in image_
  };
  int number_ = -1;
  int glyphSize_ = 0;
  int singleWidth_ = 0;
  int doubleBytes_ = 0;
  int singleBytes_ = 0;
  std::vector<uint8_t> image_;
  std::vector<Entry> index_;
};

// What a font data source answers for one file name.
enum class FontDataRead { Found, Missing, Failed };
using FontDataReader = std::function<FontDataRead(const std::string& name, std::vector<uint8_t>& out)>;

// The name of file number n: "fontdata." and three digits.
std::string Font_DataFileName(int number);

// Loads every fontdata file through the file layer ("archive.dat" as the
// default pack). True when every file found was read; a file that is found
// but cannot be read or is malformed stops the loading (files before it stay).
bool Font_LoadPrerenderedData();
// The same with the files taken from reader.
bool Font_LoadPrerenderedDataWith(const FontDataReader& reader);
void Font_FreePrerenderedData();

// The bitmap of a prerendered glyph, or null. For a custom code the file is
// the first whose glyph size equals *inOutSize; otherwise the file numbered
// fontKind, and *inOutSize receives its glyph size. outBitmapBytes and
// outSingleWidth (optional) receive the bitmap's byte count and the file's
// single-width glyph width.
const uint8_t* Font_FindPrerenderedGlyph(int32_t fontKind, uint16_t code, int* inOutSize,
                                         int* outBitmapBytes, int* outSingleWidth);
// True for a custom code, or when a loaded file's number equals fontKind.
bool Font_HasPrerenderedFont(int32_t fontKind, uint16_t code);

// The loaded file with the number, or null.
const FontDataFile* Font_GetPrerenderedFile(int number);
int Font_PrerenderedFileCount();
