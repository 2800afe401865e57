// Decoders against the encoders of tools/, plus hand-built files for the
// byte-level rules and the malformed inputs that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/base/file_layer.h"
#include "graphics/img_decode.h"
#include "graphics/img_epa.h"
#include "graphics/img_format.h"
#include "graphics/img_thumb.h"
#include "tests/support/test_support.h"
#include "tools/img_writers.h"
#include "tools/tool_common.h"

using namespace ImgFormat;

namespace {

std::vector<uint32_t> Picture(uint32_t w, uint32_t h, uint32_t seed, bool alpha, int colours = 0) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t v;
      if (colours) {
        v = (rng() % colours) * 0x010305u;
      } else {
        // Smooth areas (long runs) mixed with noise (literals).
        v = ((x / 4) * 9 + (y / 3) * 5) * 0x010101u;
        if (rng() % 5 == 0) v ^= rng() & 0x3F3F3F;
      }
      const uint32_t a = alpha ? (rng() % 3 == 0 ? rng() & 0xFF : 0xFF) : 0xFF;
      px[static_cast<size_t>(y) * w + x] = (v & 0xFFFFFF) | (a << 24);
    }
  return px;
}

struct Decoded {
  uint32_t* px = nullptr;
  int w = 0, h = 0, bpp = 0;
  ~Decoded() { Img_Free(px); }
  std::vector<uint32_t> vec() const { return std::vector<uint32_t>(px, px + static_cast<size_t>(w) * h); }
};

void Decode(const std::vector<uint8_t>& f, Decoded* d, bool border = false) {
  d->px = Tex_DecodeImage(border, f.data(), f.size(), &d->w, &d->h, &d->bpp, nullptr, 0);
}

bool Decodes(const std::vector<uint8_t>& f) {
  Decoded d;
  Decode(f, &d);
  return d.px != nullptr;
}

// Base images for differential files, by name.
std::map<std::string, std::vector<uint8_t>> g_bases;
bool TestBaseReader(const char* name, std::vector<uint8_t>* out, void*) {
  auto it = g_bases.find(name);
  if (it == g_bases.end()) return false;
  *out = it->second;
  return true;
}

class ImgDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bases.clear();
    Img_SetBaseReader(&TestBaseReader, nullptr);
  }
  void TearDown() override { Img_SetBaseReader(nullptr, nullptr); }
};

// What a decoder must produce from pixels stored with a colour code.
uint32_t Expected(uint32_t p, uint8_t code) {
  if (code == kEpaCode24 || code == kEpaCode8) return p | 0xFF000000u;
  return p;
}

// Walks a stream and records which distance nibbles and run forms it uses.
struct StreamUse {
  bool nibble[16] = {};
  bool longRun = false;
  bool literal = false;
};
StreamUse Scan(const std::vector<uint8_t>& s) {
  StreamUse u;
  for (size_t i = 0; i < s.size();) {
    uint8_t c = s[i++];
    if (c < 0x10) {
      u.literal = true;
      i += c;
    } else {
      u.nibble[c >> 4] = true;
      if (c & 8) {
        u.longRun = true;
        ++i;
      }
    }
  }
  return u;
}

}  // namespace

TEST_F(ImgDecode, EpaRoundTripsEveryColourCodeAndKind) {
  const uint8_t codes[] = {kEpaCode8, kEpaCode24, kEpaCode32, kEpaCode8Alpha};
  for (uint8_t code : codes) {
    for (bool diff : {false, true}) {
      SCOPED_TRACE(testing::Message() << "code " << int(code) << (diff ? " differential" : " full"));
      const bool paletted = EpaBitsPerPixel(code) == 8;
      const bool alpha = code == kEpaCode32 || code == kEpaCode8Alpha;
      const uint32_t w = 37, h = 23;
      std::vector<uint32_t> pic = Picture(w, h, code * 7 + diff, alpha, paletted ? 200 : 0);
      std::vector<uint8_t> file;
      std::vector<uint32_t> want(pic.size());
      for (size_t i = 0; i < pic.size(); ++i) want[i] = Expected(pic[i], code);
      if (!diff) {
        EpaImageDesc desc;
        ASSERT_TRUE(ImgTool_EpaFromPixels(pic.data(), w, h, code, &desc));
        file = ImgTool_EncodeEpa(desc);
        ASSERT_TRUE(Scan(std::vector<uint8_t>(file.begin() + (paletted ? 784 : 16), file.end())).literal);
      } else {
        // The base is a 24-bit image; the patch covers a changed rectangle.
        std::vector<uint32_t> base = Picture(w, h, 99, false);
        EpaImageDesc bd;
        ASSERT_TRUE(ImgTool_EpaFromPixels(base.data(), w, h, kEpaCode24, &bd));
        g_bases["bg01.epa"] = ImgTool_EncodeEpa(bd);
        std::vector<uint32_t> changed = base;
        for (uint32_t y = 5; y < 17; ++y)
          for (uint32_t x = 3; x < 30; ++x) changed[y * w + x] = pic[y * w + x];
        file = ImgTool_EncodeEpaDiff(base.data(), changed.data(), w, h, code, "bg01.epa");
        ASSERT_FALSE(file.empty());
        for (size_t i = 0; i < want.size(); ++i) want[i] = Expected(changed[i], code) ;
        // Outside the patch the base's own (opaque 24-bit) pixels remain.
        for (size_t i = 0; i < want.size(); ++i)
          if (changed[i] == base[i]) want[i] = base[i] | 0xFF000000u;
      }
      Decoded d;
      Decode(file, &d);
      ASSERT_NE(d.px, nullptr);
      EXPECT_EQ(d.w, int(w));
      EXPECT_EQ(d.h, int(h));
      EXPECT_EQ(d.bpp, diff ? 24 : EpaBitsPerPixel(code));
      EXPECT_EQ(d.vec(), want);
      int sw = 0, sh = 0, sb = 0;
      ASSERT_TRUE(Tex_ReadImageSize(file.data(), file.size(), &sw, &sh, &sb));
      EXPECT_EQ(sw, int(w));
      EXPECT_EQ(sh, int(h));
      EXPECT_EQ(sb, d.bpp);
    }
  }
}

TEST(EpaStream, EveryDistanceNibbleAndRunFormRoundTrips) {
  const uint32_t w = 11;
  for (int n = 1; n <= 15; ++n) {
    SCOPED_TRACE(testing::Message() << "nibble " << n);
    const int64_t d = EpaDistance(n, w);
    std::mt19937 rng(n);
    std::vector<uint8_t> data(w * 40);
    for (size_t i = 0; i < data.size(); ++i) {
      // Long stretches that repeat at distance d (runs above 7 use the
      // two-byte form), broken by noise.
      bool noise = i < static_cast<size_t>(d) || (i % 64 < 3);
      data[i] = noise ? static_cast<uint8_t>(rng()) : data[i - d];
    }
    EpaEncodeOptions opt;
    opt.onlyNibble = n;
    std::vector<uint8_t> s = ImgTool_CompressEpaStream(data.data(), data.size(), w, opt);
    StreamUse u = Scan(s);
    EXPECT_TRUE(u.nibble[n]);
    EXPECT_TRUE(u.longRun);
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(Epa_Decompress(s.data(), s.size(), back.data(), back.size(), w, 40), kEpaOk);
    EXPECT_EQ(back, data);
  }
}

TEST(EpaStream, ByteLevelRules) {
  // Literal 0 consumes one byte and produces nothing; distance 1 of length
  // 2047 repeats one byte; a run longer than its distance repeats a pattern.
  std::vector<uint8_t> s = {0x00, 0x02, 'a', 'b', 0x4B, 0xFF, 0x18, 0xFF, 0x01, 'z'};
  // 0x4B: nibble 4 (distance 2), long run 3 << 8 | 0xFF = 1023 bytes "abab..."
  // 0x18: nibble 1 (distance 1), long run 0 << 8 | 0xFF = 255 more of the last byte
  std::vector<uint8_t> out(2 + 1023 + 255 + 1);
  ASSERT_EQ(Epa_Decompress(s.data(), s.size(), out.data(), out.size(), 1, out.size()), kEpaOk);
  for (size_t i = 0; i < 1025; ++i) EXPECT_EQ(out[i], i % 2 ? 'b' : 'a') << i;
  for (size_t i = 1025; i < 1280; ++i) ASSERT_EQ(out[i], 'a');
  EXPECT_EQ(out.back(), 'z');

  std::vector<uint8_t> big(1 + 2047);
  std::vector<uint8_t> s2 = {0x01, 7, 0x1F, 0xFF};
  ASSERT_EQ(Epa_Decompress(s2.data(), s2.size(), big.data(), big.size(), 1, big.size()), kEpaOk);
  EXPECT_EQ(std::count(big.begin(), big.end(), 7), 2048);
}

TEST(EpaStream, MalformedStreamsFail) {
  std::vector<uint8_t> out(16);
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    uint32_t width;
    int rc;
  } cases[] = {
      {"reference before the start", {0x01, 1, 0x42}, 4, kEpaErrStream},   // distance 4 at position 1
      {"reference at position 0", {0x12}, 4, kEpaErrStream},
      {"literal past the end", {0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x02, 1, 2}, 4, kEpaErrStream},
      {"run past the end", {0x01, 1, 0x18, 0x20}, 4, kEpaErrStream},
      {"stream ends early", {0x03, 1, 2, 3}, 4, kEpaErrTruncated},
      {"literal cut short", {0x05, 1, 2}, 4, kEpaErrTruncated},
      {"long run without its second byte", {0x01, 1, 0x18}, 4, kEpaErrTruncated},
      {"distance w-1 of width 1 is zero", {0x01, 1, 0x52}, 1, kEpaErrStream},
      {"distance w-2 of width 1 is negative", {0x01, 1, 0xD2}, 1, kEpaErrStream},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Epa_Decompress(c.stream.data(), c.stream.size(), out.data(), out.size(), c.width, 16 / c.width), c.rc)
        << c.what;
  }
  // The output buffer must hold what the size asks for.
  std::vector<uint8_t> s = {0x01, 1};
  EXPECT_EQ(Epa_Decompress(s.data(), s.size(), out.data(), 3, 2, 2), kEpaErrSize);
}

TEST_F(ImgDecode, EpaHeadersAreRefused) {
  EpaImageDesc desc;
  std::vector<uint32_t> pic = Picture(8, 8, 1, false);
  ASSERT_TRUE(ImgTool_EpaFromPixels(pic.data(), 8, 8, kEpaCode24, &desc));
  const std::vector<uint8_t> good = ImgTool_EncodeEpa(desc);
  EpaHeader h;
  ASSERT_EQ(Epa_ReadHeader(good.data(), good.size(), &h), kEpaOk);
  EXPECT_EQ(h.bitsPerPixel, 24);
  EXPECT_EQ(h.streamOffset, 16u);

  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    int rc;
  } cases[] = {
      {"magic", 1, 'Q', kEpaErrMagic},        {"version", 2, 2, kEpaErrVersion},
      {"kind 0", 3, 0, kEpaErrKind},          {"kind 3", 3, 3, kEpaErrKind},
      {"colour code 3", 4, 3, kEpaErrKind},   {"colour code 5", 4, 5, kEpaErrKind},
      {"width 0", 8, 0, kEpaErrSize},         {"huge height", 15, 0x40, kEpaErrSize},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = good;
    f[c.at] = c.value;
    if (c.at == 8) f[9] = f[10] = f[11] = 0;
    EXPECT_EQ(Epa_ReadHeader(f.data(), f.size(), &h), c.rc) << c.what;
    EXPECT_FALSE(Decodes(f)) << c.what;
  }
  EXPECT_EQ(Epa_ReadHeader(good.data(), 10, &h), kEpaErrTruncated);
  // Truncated stream: the image cannot be completed.
  EXPECT_FALSE(Decodes(std::vector<uint8_t>(good.begin(), good.end() - 1)));
  // A palette that does not fit.
  std::vector<uint8_t> p8 = good;
  p8[4] = kEpaCode8;
  p8.resize(400);
  EXPECT_EQ(Epa_ReadHeader(p8.data(), p8.size(), &h), kEpaErrTruncated);
  // The output buffer given must hold the image.
  std::vector<uint32_t> small(10);
  EXPECT_EQ(Epa_DecodeToBgra(good.data(), good.size(), small.data(), small.size()), kEpaErrSize);
}

TEST_F(ImgDecode, EightBitDifferentialLayout) {
  // Hand-built: palette at 56, stream at 824; a 2x1 patch at (1, 1) of a 4x3 base.
  std::vector<uint8_t> f(824, 0);
  f[0] = 'E'; f[1] = 'P'; f[2] = 1; f[3] = 2; f[4] = kEpaCode8;
  f[8] = 2; f[12] = 1; f[16] = 1; f[20] = 1;
  std::memcpy(&f[24], "base.epa", 8);
  f[56 + 5 * 3] = 0x11; f[56 + 5 * 3 + 1] = 0x22; f[56 + 5 * 3 + 2] = 0x33;  // index 5
  f.push_back(0x02);
  f.push_back(5);
  f.push_back(5);
  EpaHeader h;
  ASSERT_EQ(Epa_ReadHeader(f.data(), f.size(), &h), kEpaOk);
  EXPECT_EQ(h.paletteOffset, 56u);
  EXPECT_EQ(h.streamOffset, 824u);
  EXPECT_EQ(h.flags, kEpaFlagDiff);
  EXPECT_STREQ(h.baseName, "base.epa");

  std::vector<uint32_t> base(12, 0x80402010u);
  EpaImageDesc bd;
  ASSERT_TRUE(ImgTool_EpaFromPixels(base.data(), 4, 3, kEpaCode32, &bd));
  g_bases["base.epa"] = ImgTool_EncodeEpa(bd);
  Decoded d;
  Decode(f, &d);
  ASSERT_NE(d.px, nullptr);
  EXPECT_EQ(d.bpp, 32);
  std::vector<uint32_t> want = base;
  want[5] = want[6] = 0xFF332211u;
  EXPECT_EQ(d.vec(), want);

  // The patch must lie inside the base, the base must exist, and the name
  // must be a plain bounded file name.
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"patch x past the edge", 16, {3}},
      {"patch y past the edge", 20, {3}},
      {"patch x wraps", 16, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"missing base", 24, {'n', 'o', 'n', 'e'}},
      {"backslash", 24, {'.', '.', '\\', 'x'}},
      {"slash", 24, {'a', '/', 'b', 'c'}},
      {"drive", 24, {'c', ':', 'b', 'c'}},
      {"unterminated", 24, std::vector<uint8_t>(32, 'a')},
      {"empty", 24, {0}},
  };
  for (const Case& c : bad) {
    std::vector<uint8_t> g = f;
    std::memcpy(&g[c.at], c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(Decodes(g)) << c.what;
  }
  // A double-byte character whose trail byte is 0x5C is not a separator.
  std::vector<uint8_t> sj = f;
  const uint8_t name[] = {0x95, 0x5C, '.', 'e', 'p', 'a', 0};
  std::memcpy(&sj[24], name, sizeof name);
  g_bases[reinterpret_cast<const char*>(name)] = g_bases["base.epa"];
  EXPECT_TRUE(Decodes(sj));
}

TEST_F(ImgDecode, IndexedDecoding) {
  const uint32_t w = 5, h = 3;
  std::vector<uint8_t> idx(w * h);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint8_t>(i * 17);
  EpaImageDesc desc;
  desc.colourCode = kEpaCode8Alpha;
  desc.width = w;
  desc.height = h;
  desc.planes = idx;
  desc.planes.insert(desc.planes.end(), idx.size(), 0x7F);
  std::vector<std::vector<uint8_t>> files = {ImgTool_EncodeEpa(desc), ImgTool_EncodeBmp8(idx.data(), w, h),
                                             ImgTool_EncodeTga8(idx.data(), w, h)};
  for (const auto& f : files) {
    int ow = 0, oh = 0, ob = 0;
    uint8_t* out = Tex_DecodeIndexedImage(f.data(), f.size(), &ow, &oh, &ob);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ow, int(w));
    EXPECT_EQ(oh, int(h));
    EXPECT_EQ(ob, 8);
    EXPECT_EQ(std::vector<uint8_t>(out, out + idx.size()), idx);
    Img_Free(out);
    // 8-bit BMP and TGA are refused by the colour decoder.
    if (f[0] != 'E') {
      EXPECT_FALSE(Decodes(f));
    }
  }
  // A run that crosses from the index plane into the alpha plane: both
  // planes all zero compress into one back-reference spanning the boundary.
  EpaImageDesc flat;
  flat.colourCode = kEpaCode8Alpha;
  flat.width = 8;
  flat.height = 8;
  flat.planes.assign(128, 0);
  const std::vector<uint8_t> flatFile = ImgTool_EncodeEpa(flat);
  ASSERT_LT(flatFile.size(), 784u + 8);
  uint8_t* flatIdx = Tex_DecodeIndexedImage(flatFile.data(), flatFile.size(), nullptr, nullptr, nullptr);
  ASSERT_NE(flatIdx, nullptr);
  EXPECT_EQ(std::count(flatIdx, flatIdx + 64, 0), 64);
  Img_Free(flatIdx);

  // A non-8-bit EPA gives a zero-filled buffer; a 24-bit BMP gives none.
  std::vector<uint32_t> pic = Picture(w, h, 3, false);
  EpaImageDesc d24;
  ASSERT_TRUE(ImgTool_EpaFromPixels(pic.data(), w, h, kEpaCode24, &d24));
  std::vector<uint8_t> e24 = ImgTool_EncodeEpa(d24);
  uint8_t* z = Tex_DecodeIndexedImage(e24.data(), e24.size(), nullptr, nullptr, nullptr);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(std::count(z, z + w * h, 0), int(w * h));
  Img_Free(z);
  std::vector<uint8_t> b24 = ImgTool_EncodeBmp(pic.data(), w, h, 24);
  EXPECT_EQ(Tex_DecodeIndexedImage(b24.data(), b24.size(), nullptr, nullptr, nullptr), nullptr);
}

TEST_F(ImgDecode, RasterContainersRoundTrip) {
  struct Case {
    const char* what;
    std::vector<uint8_t> (*encode)(const uint32_t*, uint32_t, uint32_t);
    int bpp;
  };
  auto bmp24 = [](const uint32_t* p, uint32_t w, uint32_t h) { return ImgTool_EncodeBmp(p, w, h, 24); };
  auto bmp32 = [](const uint32_t* p, uint32_t w, uint32_t h) { return ImgTool_EncodeBmp(p, w, h, 32); };
  auto tga24 = [](const uint32_t* p, uint32_t w, uint32_t h) { return ImgTool_EncodeTga(p, w, h, 24); };
  auto tga32 = [](const uint32_t* p, uint32_t w, uint32_t h) { return ImgTool_EncodeTga(p, w, h, 32); };
  const Case cases[] = {{"bmp24", bmp24, 24},          {"bmp32", bmp32, 32},          {"tga24", tga24, 24},
                        {"tga32", tga32, 32},          {"th", ImgTool_EncodeTh, 32},  {"thum", ImgTool_EncodeThum, 32}};
  for (const Case& c : cases) {
    for (uint32_t w : {1u, 2u, 3u, 4u, 5u}) {
      SCOPED_TRACE(testing::Message() << c.what << " width " << w);
      const uint32_t h = 3;
      std::vector<uint32_t> pic = Picture(w, h, w, true);
      std::vector<uint8_t> f = c.encode(pic.data(), w, h);
      Decoded d;
      Decode(f, &d);
      ASSERT_NE(d.px, nullptr);
      EXPECT_EQ(d.bpp, c.bpp);
      std::vector<uint32_t> want = pic;
      if (c.bpp == 24) {
        for (auto& p : want) p |= 0xFF000000u;
      }
      EXPECT_EQ(d.vec(), want);
      // One byte short of the last row: refused.
      std::vector<uint8_t> cut(f.begin(), f.end() - 1);
      if (f[0] == 'B' && (w * c.bpp / 8) % 4) cut.resize(f.size() - (4 - (w * c.bpp / 8) % 4) - 1);
      EXPECT_FALSE(Decodes(cut));
    }
  }
}

TEST_F(ImgDecode, BmpRowsAreBottomUpAndPadded) {
  // 3 pixels wide, 24-bit: 9 bytes of pixels and 3 of padding per row; the
  // file's first row is the picture's bottom row.
  const uint32_t pic[6] = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
  std::vector<uint8_t> f = ImgTool_EncodeBmp(pic, 3, 2, 24);
  ASSERT_EQ(f.size(), 54u + 2 * 12);
  EXPECT_EQ(f[54], 0x0C);       // bottom row first, blue byte of (0, 1)
  EXPECT_EQ(f[54 + 12], 0x03);  // then the top row
  // Padding bytes are skipped even when they hold junk.
  f[54 + 9] = f[54 + 10] = f[54 + 11] = 0xEE;
  Decoded d;
  Decode(f, &d);
  ASSERT_NE(d.px, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.px[i], pic[i] | 0xFF000000u);
  // A TGA of the same width has no padding.
  EXPECT_EQ(ImgTool_EncodeTga(pic, 3, 2, 24).size(), 18u + 18);

  // Depths other than 24 and 32 bits are refused, and so are pixel offsets
  // beyond the file and negative heights.
  std::vector<uint8_t> g = f;
  g[28] = 16;
  EXPECT_FALSE(Decodes(g));
  g = f;
  g[10] = 0xF0;
  g[11] = 0xFF;
  EXPECT_FALSE(Decodes(g));
  g = f;
  g[22] = 0xFE;
  g[23] = g[24] = g[25] = 0xFF;
  EXPECT_FALSE(Decodes(g));
}

TEST_F(ImgDecode, BordersAndCallerBlocks) {
  const uint32_t one = 0x11223344;
  std::vector<uint8_t> f = ImgTool_EncodeTh(&one, 1, 1);
  Decoded d;
  Decode(f, &d, true);
  ASSERT_NE(d.px, nullptr);
  EXPECT_EQ(d.w, 3);
  EXPECT_EQ(d.h, 3);
  EXPECT_EQ(d.vec(), std::vector<uint32_t>(9, one));

  const uint32_t two[4] = {1, 2, 3, 4};
  uint32_t* b = Pix_AddBorder(two, 2, 2);
  ASSERT_NE(b, nullptr);
  const std::vector<uint32_t> want = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
  EXPECT_EQ(std::vector<uint32_t>(b, b + 16), want);
  Img_Free(b);

  // A caller block of the right size is filled in place; bordered output is
  // a new block and the caller's block is freed (ASan would flag a leak).
  std::vector<uint8_t> t = ImgTool_EncodeTh(two, 2, 2);
  uint32_t* mine = static_cast<uint32_t*>(Img_Alloc(16));
  int w, h, bpp;
  uint32_t* got = Tex_DecodeImage(false, t.data(), t.size(), &w, &h, &bpp, mine, 4);
  EXPECT_EQ(got, mine);
  EXPECT_EQ(std::vector<uint32_t>(got, got + 4), std::vector<uint32_t>(two, two + 4));
  got = Tex_DecodeImage(true, t.data(), t.size(), &w, &h, &bpp, mine, 4);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(w, 4);
  Img_Free(got);
}

TEST_F(ImgDecode, ThumbnailCanvasFilledPieceByPiece) {
  vstest::TempDir dir;
  // Absolute names open only inside the game's folders: the temporary folder
  // stands for the save folder.
  File_SetSaveFolder((dir.path().string() + "/").c_str());
  struct Unset {
    ~Unset() { File_SetSaveFolder(""); }
  } unset;
  const std::string path = (dir.path() / "thumb000.gra").string();
  const uint32_t cw = 128, ch = 76;
  std::vector<uint32_t> a(10 * 4, 0xFF0000FFu), b(6 * 3, 0xFF00FF00u);
  ASSERT_TRUE(Img_WriteThumbnailRows(path, cw, ch, a.data(), 10, 4, 10, 0, 0));
  ASSERT_TRUE(Img_WriteThumbnailRows(path, cw, ch, b.data(), 6, 3, 6, 120, 70));
  // Hanging over the right edge: the part outside is left out instead of
  // wrapping into the next row.
  ASSERT_TRUE(Img_WriteThumbnailRows(path, cw, ch, b.data(), 6, 3, 6, 125, 10));

  std::vector<uint8_t> f;
  ASSERT_TRUE(Tool::ReadFile(path, f));
  ASSERT_EQ(f.size(), 16u + cw * ch * 4);
  EXPECT_EQ(std::memcmp(f.data(), "THUM\0\0\0\0", 8), 0);
  Decoded d;
  Decode(f, &d);
  ASSERT_NE(d.px, nullptr);
  ASSERT_EQ(d.w, int(cw));
  ASSERT_EQ(d.h, int(ch));
  auto at = [&](int x, int y) { return d.px[y * cw + x]; };
  EXPECT_EQ(at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(at(9, 3), 0xFF0000FFu);
  EXPECT_EQ(at(10, 3), 0u);  // unwritten: transparent black
  EXPECT_EQ(at(120, 70), 0xFF00FF00u);
  EXPECT_EQ(at(125, 72), 0xFF00FF00u);
  EXPECT_EQ(at(127, 12), 0xFF00FF00u);
  EXPECT_EQ(at(0, 11), 0u);  // no spill from the piece at x = 125
  EXPECT_EQ(at(64, 40), 0u);

  // Whole-file writer.
  const std::string whole = (dir.path() / "full.gra").string();
  ASSERT_TRUE(Img_WriteThumFile(whole, 10, 4, a.data(), 10));
  std::vector<uint8_t> f2;
  ASSERT_TRUE(Tool::ReadFile(whole, f2));
  EXPECT_EQ(f2, ImgTool_EncodeThum(a.data(), 10, 4));

  // Game names: backslashes, matched case-insensitively below the program folder.
  dir.Write("Save/keep.txt", "");
  File_SetProgramFolder(dir.path().string().c_str());
  ASSERT_TRUE(Img_WriteThumbnailRows("save\\thumb001.gra", 4, 2, a.data(), 2, 1, 10, 1, 1));
  ASSERT_TRUE(Img_WriteThumbnailRows("SAVE\\thumb001.gra", 4, 2, a.data(), 1, 1, 10, 0, 0));
  std::vector<uint8_t> f3;
  ASSERT_TRUE(Tool::ReadFile((dir.path() / "Save" / "thumb001.gra").string(), f3));
  ASSERT_EQ(f3.size(), 16u + 4 * 2 * 4);
  const uint32_t* px3 = reinterpret_cast<const uint32_t*>(f3.data() + 16);
  EXPECT_EQ(std::vector<uint32_t>(px3, px3 + 8),
            (std::vector<uint32_t>{0xFF0000FF, 0, 0, 0, 0, 0xFF0000FF, 0xFF0000FF, 0}));
}

TEST_F(ImgDecode, SizeQueriesAndShortBuffers) {
  std::vector<uint32_t> pic = Picture(7, 5, 2, false);
  const std::vector<std::vector<uint8_t>> files = {ImgTool_EncodeBmp(pic.data(), 7, 5, 24),
                                                   ImgTool_EncodeTga(pic.data(), 7, 5, 32),
                                                   ImgTool_EncodeTh(pic.data(), 7, 5)};
  const int bpps[] = {24, 32, 32};
  for (size_t i = 0; i < files.size(); ++i) {
    int w = 0, h = 0, b = 0;
    ASSERT_TRUE(Tex_ReadImageSize(files[i].data(), files[i].size(), &w, &h, &b));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(b, bpps[i]);
    EXPECT_FALSE(Tex_ReadImageSize(files[i].data(), 8, &w, &h, &b));
  }
  // A differential EPA whose base is missing has no size.
  std::vector<uint32_t> other = pic;
  other[3] ^= 0xFF;
  std::vector<uint8_t> diff = ImgTool_EncodeEpaDiff(pic.data(), other.data(), 7, 5, kEpaCode24, "gone.epa");
  EXPECT_FALSE(Tex_ReadImageSize(diff.data(), diff.size(), nullptr, nullptr, nullptr));
  for (size_t n = 0; n < 18; ++n) {
    std::vector<uint8_t> tiny(n, 0);
    EXPECT_FALSE(Decodes(tiny)) << n;
  }
}

TEST(ImgDecodeFiles, DifferentialBaseComesFromGraphThroughTheFileLayer) {
  vstest::TempDir dir;
  std::vector<uint32_t> base = Picture(6, 4, 5, false);
  std::vector<uint32_t> pic = base;
  pic[7] = 0xFF123456;
  EpaImageDesc bd;
  ASSERT_TRUE(ImgTool_EpaFromPixels(base.data(), 6, 4, kEpaCode24, &bd));
  const std::vector<uint8_t> baseFile = ImgTool_EncodeEpa(bd);
  dir.Write("graph/bg02.epa", std::string(baseFile.begin(), baseFile.end()));
  const std::vector<uint8_t> diff = ImgTool_EncodeEpaDiff(base.data(), pic.data(), 6, 4, kEpaCode24, "BG02.EPA");
  dir.Write("graph/ev02.epa", std::string(diff.begin(), diff.end()));
  File_SetProgramFolder(dir.path().string().c_str());
  Img_SetBaseReader(nullptr, nullptr);  // the engine's own reader

  int w = 0, h = 0, bpp = 0;
  uint32_t* px = Img_LoadImage("graph\\ev02.epa", false, &w, &h, &bpp);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 4);
  std::vector<uint32_t> want = pic;
  for (auto& p : want) p |= 0xFF000000u;
  EXPECT_EQ(std::vector<uint32_t>(px, px + 24), want);
  Img_Free(px);
  EXPECT_EQ(Img_LoadImage("graph\\missing.epa", false, &w, &h, &bpp), nullptr);
}
