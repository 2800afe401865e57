/*
 * Converts pictures between file formats by way of ImgPicture, which holds 32-bit pixels and a
 * transparency flag. ImgTool_ReadPicture chooses a reader by the leading bytes and not by the file
 * name, and the two encoding functions turn an ImgPicture back into file bytes. The flag set on
 * reading decides the output depth when the caller asks for 0 bits per pixel. The reader signals
 * failure with false and the encoders with an empty vector; callers who want no message may pass a
 * null error.
 */
#include "tools/img_convert.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "graphics/img_decode.h"
#include "graphics/img_format.h"
#include "tools/img_png.h"
#include "tools/img_writers.h"

using namespace ImgFormat;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads netpbm header tokens: whitespace and '#' comments between them.
struct Tokens {
  // Held by reference, so the file bytes must outlive the reader.
  const std::vector<uint8_t>& b;
  size_t pos;
  bool Skip() {
    while (pos < b.size()) {
      if (b[pos] == '#') {
        while (pos < b.size() && b[pos] != '\n') ++pos;
      } else if (std::isspace(b[pos])) {
        ++pos;
      } else {
        return true;
      }
    }
    return false;
  }
  // Stops at the whitespace behind the word without consuming it, which the code that finds the
  // start of the samples relies on. A word longer than 64 characters is split, and the rest comes
  // back as the next word.
  bool Word(std::string* w) {
    if (!Skip()) return false;
    w->clear();
    while (pos < b.size() && !std::isspace(b[pos]) && w->size() < 64) w->push_back(static_cast<char>(b[pos++]));
    return !w->empty();
  }
  // Nine digits at most, so the largest value, 999999999, fits 32 bits and stoul cannot throw.
  // Signs are refused by the digit test.
  bool Number(uint32_t* v) {
    std::string w;
    if (!Word(&w) || w.size() > 9) return false;
    for (char c : w)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *v = static_cast<uint32_t>(std::stoul(w));
    return true;
  }
};

// Expects at least two bytes, 'P' and a kind of 5, 6 or 7, which ImgTool_ReadPicture has checked.
// Kinds 5 and 6 have three numbers in fixed order; kind 7 has named fields in any order, ended by
// ENDHDR.
bool ReadNetpbm(const std::vector<uint8_t>& b, ImgPicture* out, std::string* error) {
  Tokens t{b, 2};
  uint32_t w = 0, h = 0, maxval = 0, depth = 0;
  const char kind = static_cast<char>(b[1]);
  if (kind == '5' || kind == '6') {
    if (!t.Number(&w) || !t.Number(&h) || !t.Number(&maxval)) return *error = "bad netpbm header", false;
    depth = kind == '5' ? 1 : 3;
    // Skip must not be used here, since it would swallow samples whose values look like whitespace
    // or '#'.
    ++t.pos;  // the single whitespace before the samples
  } else {
    std::string key;
    bool ended = false;
    while (t.Word(&key)) {
      if (key == "ENDHDR") {
        ended = true;
        break;
      }
      // The value of this field is text, so it is read as a word and dropped; the channel layout
      // follows from the depth alone.
      if (key == "TUPLTYPE") {
        std::string ignored;
        t.Word(&ignored);
        continue;
      }
      uint32_t v = 0;
      if (!t.Number(&v)) return *error = "bad PAM header value for " + key, false;
      if (key == "WIDTH") w = v;
      else if (key == "HEIGHT") h = v;
      else if (key == "DEPTH") depth = v;
      else if (key == "MAXVAL") maxval = v;
    }
    if (!ended) return *error = "PAM header without ENDHDR", false;
    while (t.pos < b.size() && b[t.pos] != '\n') ++t.pos;
    // May step past the end when no newline follows ENDHDR; the check before the samples are read
    // catches that.
    ++t.pos;
  }
  if (!SizeAllowed(w, h)) return *error = "picture size out of range", false;
  if (depth < 1 || depth > 4 || maxval < 1 || maxval > 65535) return *error = "unsupported depth or maxval", false;
  const uint32_t bytesPerSample = maxval > 255 ? 2 : 1;
  const uint64_t need = static_cast<uint64_t>(w) * h * depth * bytesPerSample;
  // The first test keeps the unsigned subtraction from wrapping when pos lies beyond the end.
  if (t.pos > b.size() || b.size() - t.pos < need) return *error = "picture data is truncated", false;
  // The picture is touched only from here on, after all checks, so a refused file leaves it
  // unchanged.
  out->width = w;
  out->height = h;
  out->pixels.assign(static_cast<size_t>(w) * h, 0);
  out->hasAlpha = false;
  const uint8_t* p = b.data() + t.pos;
  auto sample = [&]() -> uint32_t {
    // Two-byte samples are stored high byte first.
    uint32_t v = bytesPerSample == 2 ? (uint32_t{p[0]} << 8) | p[1] : p[0];
    p += bytesPerSample;
    // Scales to 0..255, rounding to the nearest: with maxval 7, a sample of 4 gives (1020 + 3) / 7
    // = 146. The cap handles samples larger than maxval.
    return maxval == 255 ? v : std::min<uint32_t>(255, (v * 255 + maxval / 2) / maxval);
  };
  for (uint32_t& px : out->pixels) {
    uint32_t r, g, bl, a = 255;
    // Depths 1 and 2 are grey, 3 and 4 colour, and the even ones end in alpha. Each call of sample
    // moves on in the data, so the order of the calls is the order in the file.
    if (depth <= 2) {
      r = g = bl = sample();
    } else {
      r = sample();
      g = sample();
      bl = sample();
    }
    if (depth == 2 || depth == 4) a = sample();
    if (a != 255) out->hasAlpha = true;
    // Pixels are packed with blue in the lowest byte and alpha in the highest.
    px = bl | (g << 8) | (r << 16) | (a << 24);
  }
  return true;
}

}  // namespace

// Expects the bare extension without its dot, in either letter case.
ImgOutFormat ImgTool_FormatByName(const std::string& name) {
  const std::string n = Lower(name);
  if (n == "epa") return ImgOutFormat::Epa;
  if (n == "bmp") return ImgOutFormat::Bmp;
  if (n == "tga") return ImgOutFormat::Tga;
  if (n == "th") return ImgOutFormat::Th;
  if (n == "thum" || n == "gra") return ImgOutFormat::Thum;
  return ImgOutFormat::Unknown;
}

ImgOutFormat ImgTool_FormatForPath(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  // A separator after the last dot means that the dot belongs to a folder: "out.d/pic" has no
  // extension.
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return ImgOutFormat::Unknown;
  return ImgTool_FormatByName(path.substr(dot + 1));
}

bool ImgTool_ReadPicture(const std::vector<uint8_t>& bytes, ImgPicture* out, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  if (bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6' || bytes[1] == '7'))
    return ReadNetpbm(bytes, out, error);
  if (ImgTool_IsPng(bytes)) return ImgTool_ReadPng(bytes, out, error);
  int w = 0, h = 0, bpp = 0;
  // Everything that is neither netpbm nor PNG goes to the decoder from graphics/img_decode.h. Its
  // buffer is copied into the picture and then has to be released with Img_Free.
  uint32_t* px = Tex_DecodeImage(false, bytes.data(), bytes.size(), &w, &h, &bpp, nullptr, 0);
  if (!px) return *error = "not a picture this tool reads (PNG, netpbm, EPA, BMP, TGA, TH)", false;
  out->width = static_cast<uint32_t>(w);
  out->height = static_cast<uint32_t>(h);
  out->pixels.assign(px, px + static_cast<size_t>(w) * h);
  Img_Free(px);
  // Judged by the pixels and not by the stored depth, so a 32-bit picture that is opaque
  // throughout counts as having no alpha.
  out->hasAlpha = std::any_of(out->pixels.begin(), out->pixels.end(), [](uint32_t p) { return (p >> 24) != 255; });
  return true;
}

namespace {
// Any depth other than 8, 24 or 32 means automatic: 32 bits with transparency, else 24. An
// explicit 24 is kept even for a picture with transparency.
uint8_t EpaCodeFor(const ImgPicture& p, int bpp) {
  if (bpp == 8) return p.hasAlpha ? kEpaCode8Alpha : kEpaCode8;
  if (bpp == 24) return kEpaCode24;
  if (bpp == 32) return kEpaCode32;
  return p.hasAlpha ? kEpaCode32 : kEpaCode24;
}
}  // namespace

std::vector<uint8_t> ImgTool_EncodePicture(const ImgPicture& picture, ImgOutFormat format, int bpp,
                                           std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  if (bpp != 0 && bpp != 8 && bpp != 24 && bpp != 32) return *error = "bits per pixel must be 8, 24 or 32", std::vector<uint8_t>{};
  if (bpp == 8 && format != ImgOutFormat::Epa) return *error = "8-bit output is EPA only", std::vector<uint8_t>{};
  // Used for BMP and TGA; EPA takes its depth from EpaCodeFor, and the TH and THUM encoders are
  // given none.
  const int rasterBpp = bpp ? bpp : (picture.hasAlpha ? 32 : 24);
  const uint32_t* px = picture.pixels.data();
  std::vector<uint8_t> out;
  switch (format) {
    case ImgOutFormat::Epa: {
      EpaImageDesc desc;
      if (!ImgTool_EpaFromPixels(px, picture.width, picture.height, EpaCodeFor(picture, bpp), &desc))
        return *error = "more than 256 colours for an 8-bit image", std::vector<uint8_t>{};
      out = ImgTool_EncodeEpa(desc);
      break;
    }
    case ImgOutFormat::Bmp: out = ImgTool_EncodeBmp(px, picture.width, picture.height, rasterBpp); break;
    case ImgOutFormat::Tga: out = ImgTool_EncodeTga(px, picture.width, picture.height, rasterBpp); break;
    case ImgOutFormat::Th: out = ImgTool_EncodeTh(px, picture.width, picture.height); break;
    case ImgOutFormat::Thum: out = ImgTool_EncodeThum(px, picture.width, picture.height); break;
    case ImgOutFormat::Unknown: *error = "unknown output format"; return {};
  }
  // An empty result from an encoder is its sign of failure, so a message is set while the empty
  // vector is passed on.
  if (out.empty()) *error = "picture cannot be stored in that format (size)";
  return out;
}

// Encodes the picture as a patch against base, which must have the same size because the two are
// compared pixel for pixel. The depth is not checked here, so an unusual value means automatic, as
// in EpaCodeFor.
std::vector<uint8_t> ImgTool_EncodeDiffPicture(const ImgPicture& base, const ImgPicture& picture, int bpp,
                                               const std::string& baseName, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  if (base.width != picture.width || base.height != picture.height)
    return *error = "base and picture differ in size", std::vector<uint8_t>{};
  // The name has to leave room for a closing zero in its field, and a name with a path or drive
  // part is refused.
  if (baseName.empty() || baseName.size() >= kEpaBaseNameSize || baseName.find_first_of("\\/:") != std::string::npos)
    return *error = "base name must be a plain file name of at most 31 bytes", std::vector<uint8_t>{};
  std::vector<uint8_t> out = ImgTool_EncodeEpaDiff(base.pixels.data(), picture.pixels.data(), picture.width,
                                                   picture.height, EpaCodeFor(picture, bpp), baseName);
  if (out.empty()) *error = "cannot encode the patch (more than 256 colours for 8 bits?)";
  return out;
}

// Adds one pixel on each side, so 640 x 480 becomes 642 x 482. If no bordered buffer is returned,
// the result is a default ImgPicture, which callers must check for.
ImgPicture ImgTool_AddBorder(const ImgPicture& picture) {
  ImgPicture out;
  uint32_t* b = Pix_AddBorder(picture.pixels.data(), static_cast<int>(picture.width), static_cast<int>(picture.height));
  if (!b) return out;
  out.width = picture.width + 2;
  out.height = picture.height + 2;
  out.pixels.assign(b, b + static_cast<size_t>(out.width) * out.height);
  out.hasAlpha = picture.hasAlpha;
  Img_Free(b);
  return out;
}
