#pragma once
// Turns ordinary pictures into game images: reads PNG (tools/img_png.h),
// netpbm pictures (PGM "P5", PPM "P6", PAM "P7" with grey, grey+alpha, RGB or
// RGB_ALPHA tuples) and any image the engine itself reads (EPA, BMP, TGA, TH/THUM), and writes any of
// the game formats.
#include <cstdint>
#include <string>
#include <vector>

struct ImgPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;  // BGRA words, rows top-down
  bool hasAlpha = false;         // some pixel is not opaque
};

enum class ImgOutFormat { Epa, Bmp, Tga, Th, Thum, Unknown };

// By file extension (.epa, .bmp, .tga, .th, .gra); Unknown otherwise.
ImgOutFormat ImgTool_FormatForPath(const std::string& path);
// By name ("epa", "bmp", "tga", "th", "thum"); Unknown otherwise.
ImgOutFormat ImgTool_FormatByName(const std::string& name);

// False (with a message) when the bytes are no picture this tool reads.
bool ImgTool_ReadPicture(const std::vector<uint8_t>& bytes, ImgPicture* out, std::string* error);

// Encodes in a game format. bpp 0 picks 32 bits when the picture has alpha,
// else 24; EPA also takes 8 (paletted, at most 256 colours; with an alpha
// plane when the picture has alpha). Empty (with a message) on failure.
std::vector<uint8_t> ImgTool_EncodePicture(const ImgPicture& picture, ImgOutFormat format, int bpp,
                                           std::string* error);

// A differential EPA of picture over base (same size), naming baseName.
std::vector<uint8_t> ImgTool_EncodeDiffPicture(const ImgPicture& base, const ImgPicture& picture, int bpp,
                                               const std::string& baseName, std::string* error);

// The picture with a 1-pixel replicated border around it.
ImgPicture ImgTool_AddBorder(const ImgPicture& picture);
