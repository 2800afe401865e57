// The picture converter: netpbm input, every output format read back by the
// engine's decoders, and differential output over a base.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/img_decode.h"
#include "tools/img_convert.h"

namespace {

// Joins a text header and binary samples, the shape of the netpbm files below. Samples given as
// numbers can hold zero bytes, which a string literal would cut off.
std::vector<uint8_t> Bytes(const std::string& header, const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> b(header.begin(), header.end());
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

// Decodes with the engine's own decoder and returns an empty vector on failure. The decoder's
// buffer is copied so that it can be released here with Img_Free.
std::vector<uint32_t> DecodeAll(const std::vector<uint8_t>& f, int* w, int* h) {
  int bpp = 0;
  uint32_t* px = Tex_DecodeImage(false, f.data(), f.size(), w, h, &bpp, nullptr, 0);
  if (!px) return {};
  std::vector<uint32_t> v(px, px + static_cast<size_t>(*w) * *h);
  Img_Free(px);
  return v;
}

// Files the base reader can serve, by name. Reader is a plain function without a captured state,
// so the map is a global; a name not in it makes the read fail.
std::map<std::string, std::vector<uint8_t>> g_files;
bool Reader(const char* name, std::vector<uint8_t>* out, void*) {
  auto it = g_files.find(name);
  if (it == g_files.end()) return false;
  *out = it->second;
  return true;
}

}  // namespace

// Pixels come out as 0xAARRGGBB whatever the input's layout and range. A sample equal to maxval
// becomes 0xFF, so 15 of 15 is full white, and the 16-bit alpha 0x80 0x00, high byte first,
// becomes 0x80. Inputs without an alpha channel get 0xFF and leave hasAlpha false.
TEST(ImgConvert, NetpbmVariantsParse) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<uint32_t> want;
    bool alpha;
  } cases[] = {
      {"P6 with a comment", Bytes("P6\n# made by hand\n2 1\n255\n", {255, 0, 0, 1, 2, 3}), {0xFFFF0000, 0xFF010203}, false},
      {"P5 grey, maxval 15", Bytes("P5 2 1 15 ", {15, 0}), {0xFFFFFFFF, 0xFF000000}, false},
      {"P7 RGB_ALPHA",
       Bytes("P7\nWIDTH 1\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", {1, 2, 3, 4, 5, 6, 7, 255}),
       {0x04010203, 0xFF050607}, true},
      {"P7 grey alpha, 16-bit",
       Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 65535\nENDHDR\n", {0xFF, 0xFF, 0x80, 0x00}), {0x80FFFFFF}, true},
  };
  for (const Case& c : cases) {
    ImgPicture p;
    std::string error;
    ASSERT_TRUE(ImgTool_ReadPicture(c.file, &p, &error)) << c.what << ": " << error;
    EXPECT_EQ(p.pixels, c.want) << c.what;
    EXPECT_EQ(p.hasAlpha, c.alpha) << c.what;
  }
  const std::vector<std::vector<uint8_t>> bad = {
      Bytes("P6\n2 1\n255\n", {1, 2, 3}),             // truncated samples
      Bytes("P6\n99999 99999\n255\n", {1, 2, 3}),     // size out of range
      Bytes("P6\n2 1\n0\n", {1, 2, 3, 4, 5, 6}),      // maxval 0
      Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\n", {}),  // no ENDHDR
      Bytes("P6\n-2 1\n255\n", {1, 2, 3}),
  };
  for (const auto& f : bad) {
    ImgPicture p;
    std::string error;
    EXPECT_FALSE(ImgTool_ReadPicture(f, &p, &error));
    // A refusal must always bring a message along.
    EXPECT_FALSE(error.empty());
  }
}

TEST(ImgConvert, EveryOutputFormatReadsBack) {
  ImgPicture p;
  p.width = 6;
  p.height = 3;
  // The channels step by 10, 11 and 12. At i = 17 they reach 170, 187 and 204, so nothing carries
  // into the next channel and all 18 pixels differ. That is still few enough for an 8-bit palette,
  // and the alpha of 0x80 shows up any format that drops it.
  for (uint32_t i = 0; i < 18; ++i) p.pixels.push_back(0x80000000u | (i * 0x0A0B0C));
  p.hasAlpha = true;
  struct Case {
    ImgOutFormat fmt;
    int bpp;
    bool keepsAlpha;
  } cases[] = {{ImgOutFormat::Epa, 0, true},  {ImgOutFormat::Epa, 8, true},  {ImgOutFormat::Epa, 24, false},
               {ImgOutFormat::Bmp, 32, true}, {ImgOutFormat::Bmp, 24, false}, {ImgOutFormat::Tga, 0, true},
               {ImgOutFormat::Th, 0, true},   {ImgOutFormat::Thum, 0, true}};
  // Each format makes two trips: through the engine's decoder and back through the converter's own
  // reader. Both must give the same pixels.
  for (const Case& c : cases) {
    std::string error;
    std::vector<uint8_t> f = ImgTool_EncodePicture(p, c.fmt, c.bpp, &error);
    ASSERT_FALSE(f.empty()) << error;
    int w = 0, h = 0;
    std::vector<uint32_t> back = DecodeAll(f, &w, &h);
    std::vector<uint32_t> want = p.pixels;
    // Formats without alpha read back as opaque, with the colours unchanged.
    if (!c.keepsAlpha) {
      for (auto& px : want) px |= 0xFF000000u;
    }
    EXPECT_EQ(back, want) << int(c.fmt) << " " << c.bpp;
    // Re-reading the game image gives the same picture again.
    ImgPicture again;
    ASSERT_TRUE(ImgTool_ReadPicture(f, &again, &error));
    EXPECT_EQ(again.pixels, want);
  }
  std::string error;
  EXPECT_TRUE(ImgTool_EncodePicture(p, ImgOutFormat::Bmp, 8, &error).empty());
  // The extension is matched in any case and only in the last part of the path: the dot in "b.c"
  // is passed over, and the one in "dir.epa" does not give "noext" a format.
  EXPECT_EQ(ImgTool_FormatForPath("a/b.c/pic.EPA"), ImgOutFormat::Epa);
  EXPECT_EQ(ImgTool_FormatForPath("thumb000.gra"), ImgOutFormat::Thum);
  EXPECT_EQ(ImgTool_FormatForPath("dir.epa/noext"), ImgOutFormat::Unknown);
}

TEST(ImgConvert, DifferentialOverBaseAndBorders) {
  ImgPicture base;
  base.width = 8;
  base.height = 8;
  base.pixels.assign(64, 0xFF203040);
  ImgPicture pic = base;
  // Two changed pixels, at (2, 3) and (6, 5), become opposite corners of the patch.
  pic.pixels[3 * 8 + 2] = 0xFFFFFFFF;
  pic.pixels[5 * 8 + 6] = 0xFF000000;
  std::string error;
  std::vector<uint8_t> baseFile = ImgTool_EncodePicture(base, ImgOutFormat::Epa, 0, &error);
  std::vector<uint8_t> diff = ImgTool_EncodeDiffPicture(base, pic, 0, "bg.epa", &error);
  ASSERT_FALSE(diff.empty()) << error;
  // The patch is the 5 x 3 rectangle from (2, 3) to (6, 5).
  EXPECT_EQ(diff[8], 5);
  EXPECT_EQ(diff[12], 3);
  EXPECT_EQ(diff[16], 2);
  EXPECT_EQ(diff[20], 3);
  // The diff holds only the patch and the name of its base. The file must be served under the name
  // given to the encoder, "bg.epa", before the diff can be decoded to the full picture.
  g_files["bg.epa"] = baseFile;
  Img_SetBaseReader(&Reader, nullptr);
  int w = 0, h = 0;
  EXPECT_EQ(DecodeAll(diff, &w, &h), pic.pixels);
  // The reader is set for the whole process, so it is removed again before other tests decode.
  Img_SetBaseReader(nullptr, nullptr);
  // A base name with a folder part is refused.
  EXPECT_TRUE(ImgTool_EncodeDiffPicture(base, pic, 0, "..\\bg.epa", &error).empty());

  // The border adds one pixel on each side, so what was at (x, y) is now at (x + 1, y + 1). The
  // white pixel from (2, 3) is found at row 4, column 3.
  ImgPicture b = ImgTool_AddBorder(pic);
  EXPECT_EQ(b.width, 10u);
  EXPECT_EQ(b.height, 10u);
  EXPECT_EQ(b.pixels[4 * 10 + 0], 0xFF203040u);
  EXPECT_EQ(b.pixels[4 * 10 + 3], 0xFFFFFFFFu);
}
