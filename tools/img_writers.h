#pragma once
// Encoders for every image format the engine reads: EPA (full and
// differential, all colour codes, literal and back-reference runs), BMP, TGA,
// "TH" and "THUM". Used by the tests and by the demo build (vs-imgconv).
// Pixels are 32-bit words with the bytes blue, green, red, alpha; rows top-down.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct EpaEncodeOptions {
  bool literalsOnly = false;  // no back-references at all
  int onlyNibble = 0;         // 1..15: use only this distance; 0: any
};

struct EpaImageDesc {
  uint8_t colourCode = 1;  // 0, 1, 2 or 4 (ImgFormat::kEpaCode*)
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> planes;         // width x height bytes per plane, planes in file order
  std::array<uint8_t, 768> palette{};  // blue, green, red per index (8-bit codes)
  bool differential = false;
  uint32_t patchX = 0;
  uint32_t patchY = 0;
  std::string baseName;  // at most 31 bytes
};

// The compressed stream for planes (any number of planes of one width).
std::vector<uint8_t> ImgTool_CompressEpaStream(const uint8_t* planes, size_t size, uint32_t width,
                                               const EpaEncodeOptions& options = {});

// A whole EPA file; empty when the description is inconsistent.
std::vector<uint8_t> ImgTool_EncodeEpa(const EpaImageDesc& image, const EpaEncodeOptions& options = {});

// Fills desc (size, colour code, planes, palette) from BGRA pixels. Codes 1
// and 2 always succeed; codes 0 and 4 need at most 256 distinct colours
// (ignoring alpha) and return false otherwise.
bool ImgTool_EpaFromPixels(const uint32_t* pixels, uint32_t width, uint32_t height, uint8_t colourCode,
                           EpaImageDesc* desc);

// A differential EPA holding the smallest rectangle in which picture differs
// from base (both width x height), naming baseName as its base image.
std::vector<uint8_t> ImgTool_EncodeEpaDiff(const uint32_t* base, const uint32_t* picture, uint32_t width,
                                           uint32_t height, uint8_t colourCode, const std::string& baseName);

// BMP, bottom-up rows padded to 4 bytes; bpp 24 or 32.
std::vector<uint8_t> ImgTool_EncodeBmp(const uint32_t* pixels, uint32_t width, uint32_t height, int bpp);
// 8-bit BMP of index values with a grey colour table.
std::vector<uint8_t> ImgTool_EncodeBmp8(const uint8_t* indices, uint32_t width, uint32_t height);
// Uncompressed bottom-up TGA without ID field; bpp 24 or 32.
std::vector<uint8_t> ImgTool_EncodeTga(const uint32_t* pixels, uint32_t width, uint32_t height, int bpp);
// 8-bit greyscale TGA of index values.
std::vector<uint8_t> ImgTool_EncodeTga8(const uint8_t* indices, uint32_t width, uint32_t height);
// "TH" raw image (16-bit size fields).
std::vector<uint8_t> ImgTool_EncodeTh(const uint32_t* pixels, uint32_t width, uint32_t height);
// "THUM" thumbnail file.
std::vector<uint8_t> ImgTool_EncodeThum(const uint32_t* pixels, uint32_t width, uint32_t height);
