// The save screens' pictures.
//
// [SECTION] images      [SECTION] text
// [SECTION] art sheets  [SECTION] page files
// [SECTION] slot picture
#include "screens/sav_picture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "core/vm/vm_context.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_value.h"
#include "graphics/gfx_device.h"
#include "graphics/img_decode.h"
#include "platform/plat_time.h"
#include "scene/gfx_front.h"
#include "screens/sav_folder.h"
#include "screens/sav_snapshot.h"
#include "text/font_data.h"
#include "text/font_data_format.h"
#include "text/font_face.h"

namespace SA = DataKeys::SaveArt;

// [SECTION] images
void SavImage::Reset(int32_t w, int32_t h, uint32_t colour) {
  // A negative size counts as zero; unclamped, the cast to size_t would ask for an enormous pixel
  // count.
  width = std::max(w, 0);
  height = std::max(h, 0);
  pixels.assign(static_cast<size_t>(width) * height, colour);
}

namespace {

// Clips a w x h copy from (sx, sy) of src to (dx, dy) of dst; false when
// nothing is left.
bool Clip(const SavImage& dst, const SavImage& src, int32_t* dx, int32_t* dy, int32_t* sx, int32_t* sy, int32_t* w,
          int32_t* h) {
  // A negative source corner moves the destination by the skipped amount, so what is left still
  // lands in its place.
  if (*sx < 0) { *w += *sx; *dx -= *sx; *sx = 0; }
  if (*sy < 0) { *h += *sy; *dy -= *sy; *sy = 0; }
  // The same the other way round: with dx = -3, sx = 0 and w = 10, three columns are dropped,
  // giving dx = 0, sx = 3 and w = 7. The far edges are cut after this because they depend on the
  // moved corners.
  if (*dx < 0) { *w += *dx; *sx -= *dx; *dx = 0; }
  if (*dy < 0) { *h += *dy; *sy -= *dy; *dy = 0; }
  *w = std::min({*w, src.width - *sx, dst.width - *dx});
  *h = std::min({*h, src.height - *sy, dst.height - *dy});
  return *w > 0 && *h > 0;
}

// Lays s over d, both with colours not multiplied by their alpha, so the mixed colour has to be
// divided by the resulting alpha again.
uint32_t Over(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24;
  if (a == 255) return s;
  if (a == 0) return d;
  const uint32_t da = d >> 24;
  const uint32_t outA = a + da * (255 - a) / 255;
  if (outA == 0) return 0;
  uint32_t out = outA << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    // The extra factor 255 puts both terms on the same scale. White with alpha 128 over opaque
    // black has outA = 128 + 127 = 255 and c = 255 * 128 * 255 / (255 * 255) = 128. The largest
    // products stay well inside 32 bits.
    const uint32_t c = (sc * a * 255 + dc * da * (255 - a)) / (outA * 255);
    out |= std::min<uint32_t>(c, 255) << shift;
  }
  return out;
}

// Runs op(source, destination) on each pixel pair left after clipping and stores its result in
// dst. The row pointers are taken only once Clip has left at least one pixel, so an empty image is
// never indexed.
template <typename Op>
void Each(SavImage& dst, int32_t dx, int32_t dy, const SavImage& src, SavCell from, Op op) {
  int32_t sx = from.x, sy = from.y, w = from.w, h = from.h;
  if (!Clip(dst, src, &dx, &dy, &sx, &sy, &w, &h)) return;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* d = &dst.pixels[static_cast<size_t>(dy + y) * dst.width + dx];
    const uint32_t* s = &src.pixels[static_cast<size_t>(sy + y) * src.width + sx];
    for (int32_t x = 0; x < w; ++x) d[x] = op(s[x], d[x]);
  }
}

}  // namespace

void SavImg_Copy(SavImage& dst, int32_t dx, int32_t dy, const SavImage& src, SavCell from) {
  Each(dst, dx, dy, src, from, [](uint32_t s, uint32_t) { return s; });
}

void SavImg_Blend(SavImage& dst, int32_t dx, int32_t dy, const SavImage& src, SavCell from) {
  Each(dst, dx, dy, src, from, Over);
}

// The cell's sides are 16-bit here, so a larger image is capped at 32767 instead of turning into a
// negative width.
void SavImg_CopyAll(SavImage& dst, int32_t dx, int32_t dy, const SavImage& src) {
  SavImg_Copy(dst, dx, dy, src,
              SavCell{0, 0, static_cast<int16_t>(std::min(src.width, 32767)),
                      static_cast<int16_t>(std::min(src.height, 32767))});
}

void SavImg_Fill(SavImage& dst, SavCell r, uint32_t colour) {
  const int32_t x0 = std::max<int32_t>(r.x, 0), y0 = std::max<int32_t>(r.y, 0);
  const int32_t x1 = std::min<int32_t>(r.x + r.w, dst.width), y1 = std::min<int32_t>(r.y + r.h, dst.height);
  for (int32_t y = y0; y < y1; ++y)
    std::fill(&dst.pixels[static_cast<size_t>(y) * dst.width + x0], &dst.pixels[static_cast<size_t>(y) * dst.width + x1],
              colour);
}

// The result keeps the size asked for even where the rectangle leaves src; those pixels stay
// transparent black.
SavImage SavImg_Cut(const SavImage& src, SavCell from) {
  SavImage out;
  out.Reset(from.w, from.h);
  SavImg_Copy(out, 0, 0, src, from);
  return out;
}

// [SECTION] text
namespace {

// Fonts are kept by face and size together, since each is made for one size.
struct FontKey {
  int32_t face, size;
  bool operator<(const FontKey& o) const { return face != o.face ? face < o.face : size < o.size; }
};
std::map<FontKey, TextFont*> g_Fonts;
FontContext* g_TextContext = nullptr;

// The coverage (0..255) of one character, cellW x size; false when nothing
// could be drawn.
bool Coverage(uint16_t code, bool wide, int32_t size, int32_t fontKind, std::vector<uint8_t>* out) {
  // The buffer is sized and zeroed for this character before anything can fail, and PutCoverage
  // must be given the same cell width.
  const int32_t cellW = wide ? size : FontData_SingleWidth(size);
  out->assign(static_cast<size_t>(cellW) * size, 0);
  if (Font_HasPrerenderedFont(fontKind, code)) {
    int fileSize = size;
    const uint8_t* bitmap = Font_FindPrerenderedGlyph(fontKind, code, &fileSize, nullptr, nullptr);
    if (!bitmap || fileSize <= 0) return false;
    const int32_t fileW = wide ? fileSize : FontData_SingleWidth(fileSize);
    // Picks the nearest stored pixel, without smoothing: with a stored size of 24 and a wanted
    // size of 12, row 5 reads row 5 * 24 / 12 = 10. Columns are scaled by the two cell widths in
    // the same way.
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < cellW; ++x)
        (*out)[static_cast<size_t>(y) * cellW + x] =
            bitmap[static_cast<size_t>(y * fileSize / size) * fileW + x * fileW / cellW];
    return true;
  }
  // Kinds 1 to 4 keep their bold and italic bits as part of the face; any other kind falls back to
  // the plain gothic face and loses those bits.
  const int32_t face = (fontKind & kFontKindNumberMask) >= 1 && (fontKind & kFontKindNumberMask) <= 4
                           ? (fontKind & (kFontKindNumberMask | kFontKindBold | kFontKindItalic))
                           : kFontKindGothic;
  // The reference points into the map, so a new font is kept for later calls. If creation fails
  // the entry stays null and the next call tries again.
  TextFont*& font = g_Fonts[FontKey{face, size}];
  if (!font) font = Font_Create(face, size);
  if (!font) return false;
  if (!g_TextContext) g_TextContext = Font_CreateContext();
  if (!g_TextContext) return false;
  Font_SelectFont(g_TextContext, font);
  Font_RenderGlyph(wide, size, cellW, code, out->data(), g_TextContext);
  return true;
}

// Uses the coverage as the alpha of rgb. Each pixel is tested against the clip box and the image,
// so a glyph may hang over the edge of either.
void PutCoverage(SavImage& dst, const std::vector<uint8_t>& cov, int32_t cellW, int32_t size, int32_t x0, int32_t y0,
                 SavCell clip, uint32_t rgb) {
  for (int32_t y = 0; y < size; ++y) {
    const int32_t py = y0 + y;
    if (py < clip.y || py >= clip.y + clip.h || py < 0 || py >= dst.height) continue;
    for (int32_t x = 0; x < cellW; ++x) {
      const int32_t px = x0 + x;
      if (px < clip.x || px >= clip.x + clip.w || px < 0 || px >= dst.width) continue;
      const uint32_t a = cov[static_cast<size_t>(y) * cellW + x];
      if (a == 0) continue;
      uint32_t& d = dst.pixels[static_cast<size_t>(py) * dst.width + px];
      d = Over((a << 24) | (rgb & 0xFFFFFF), d);
    }
  }
}

// The -1 for anything but a hex digit is what ends the colour number in DrawRun.
int HexValue(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

uint32_t Decimal(const std::string& s, size_t* i) {
  uint32_t v = 0;
  while (*i < s.size() && s[*i] >= '0' && s[*i] <= '9') {
    // The cap keeps v * 10 + 9 within 32 bits however many digits follow, and all of them are
    // still consumed.
    v = std::min<uint32_t>(v * 10 + static_cast<uint32_t>(s[*i] - '0'), 100000000u);
    ++*i;
  }
  return v;
}

// Tells the first byte of a double-byte Shift-JIS character. The bytes 0xA0 to 0xDF between the
// two ranges stand alone, among them the half-width katakana.
bool LeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || b >= 0xE0; }

// The drawing position and colour for one text. DrawRun hands the same pen to its nested calls, so
// a colour change or line break inside a ruby base stays in force after it.
struct Pen {
  SavImage& dst;
  SavCell box;
  int32_t size, pitch, linePitch, fontKind;
  uint32_t rgb;
  int32_t x, y;
  std::vector<uint8_t> cov;

  // A line is drawn only if its whole glyph height fits. For the message box at y = 126 with
  // height 22 and size 17, the first line ends at 143 of 148, while a second would start at 148
  // and is refused.
  bool Full() const { return y + size > box.y + box.h; }
  void NewLine() {
    x = box.x;
    y += linePitch;
  }
  void Put(uint16_t code, bool wide) {
    // The half advance rounds up: a pitch of 13 gives 7.
    const int32_t advance = wide ? pitch : (pitch + 1) / 2;
    // A character at the left edge does not wrap, so one wider than the box is still drawn, cut by
    // the box, rather than pushed down for nothing.
    if (x + advance > box.x + box.w && x > box.x) NewLine();
    if (Full()) return;
    // A space, or a character without a drawable glyph, still moves the pen, so the text after it
    // keeps its place.
    if (code != ' ' && Coverage(code, wide, size, fontKind, &cov))
      PutCoverage(dst, cov, wide ? size : FontData_SingleWidth(size), size, x, y, box, rgb);
    x += advance;
  }
};

// Walks the bytes once, handling an escape, a double-byte or a single-byte character at a time. A
// backslash that starts no known or complete escape falls through and is drawn as a character.
void DrawRun(Pen& pen, const std::string& s) {
  size_t i = 0;
  while (i < s.size() && !pen.Full()) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    const uint8_t e = i + 1 < s.size() ? static_cast<uint8_t>(s[i + 1]) : 0;
    if (b == '\\') {
      if (e == 'C' || e == 'c') {
        i += 2;
        uint32_t v = 0;
        // Takes all the hex digits that follow; after the mask below, only the last six count.
        for (int h; i < s.size() && (h = HexValue(static_cast<uint8_t>(s[i]))) >= 0; ++i) v = v << 4 | uint32_t(h);
        pen.rgb = v & 0xFFFFFF;
        continue;
      }
      if (e == 'F' || e == 'f') {
        i += 2;
        const uint32_t index = Decimal(s, &i);
        // An index outside the bank draws nothing, but its digits are already consumed.
        if (index < static_cast<uint32_t>(kBankSize)) {
          for (char c : std::to_string(g_VarBank1[index])) pen.Put(static_cast<uint8_t>(c), false);
        }
        continue;
      }
      // The number is read only to step over it, so its digits do not appear as text.
      if (e == 'G' || e == 'g' || e == 'S' || e == 's') {
        i += 2;
        Decimal(s, &i);
        continue;
      }
      if (e == 'N' || e == 'n' || e == 'R' || e == 'r') {
        pen.NewLine();
        i += 2;
        continue;
      }
      if (e == '\\') {
        pen.Put('\\', false);
        i += 2;
        continue;
      }
      if (e == '{') {
        // The closing brace is searched for after the bar. In "\{AB|cd}" the bar is at 4 and the
        // brace at 7: "AB" is drawn through a nested call, so escapes work in it, and reading goes
        // on at 8.
        const size_t bar = s.find('|', i + 2);
        const size_t close = bar == std::string::npos ? std::string::npos : s.find('}', bar + 1);
        if (close != std::string::npos) {
          DrawRun(pen, s.substr(i + 2, bar - i - 2));
          i = close + 1;
          continue;
        }
      }
    }
    // Both bytes are taken together, so a second byte equal to a backslash is not read as an
    // escape. A first byte with nothing behind it ends the run.
    if (LeadByte(b)) {
      if (e == 0) break;
      // The first byte goes into the low half of the code: 0x82 0xA0 becomes 0xA082.
      pen.Put(static_cast<uint16_t>(b | e << 8), true);
      i += 2;
    } else {
      pen.Put(b, false);
      i += 1;
    }
  }
}

}  // namespace

void SavImg_DrawText(SavImage& dst, const char* text, SavCell box, int32_t size, int32_t pitch, int32_t linePitch,
                     int32_t fontKind, uint32_t rgb) {
  if (!text || !*text || size <= 0 || size > kGlyphMaxSize || dst.Empty()) return;
  // Pitches below 1 are raised to 1 so that the pen moves on with each character and line.
  Pen pen{dst, box, size, std::max(pitch, 1), std::max(linePitch, 1), fontKind, rgb, box.x, box.y, {}};
  // At most 4096 bytes are read, which bounds the work for a text without a terminator nearby.
  DrawRun(pen, std::string(text, strnlen(text, 4096)));
}

// The context goes before the fonts because it still has the last one selected. Text drawn later
// makes both anew.
void SavImg_FreeFonts() {
  if (g_TextContext) Font_DeleteContext(g_TextContext);
  g_TextContext = nullptr;
  for (auto& [key, font] : g_Fonts)
    if (font) Font_Delete(font);
  g_Fonts.clear();
}

// [SECTION] art sheets
namespace {
std::map<std::string, SavImage> g_Sheets;
}

// The entry is made before loading, so a sheet that fails is kept as an empty image and not read
// again until SavArt_Free. Map entries do not move, so a returned reference stays good while other
// sheets load, but not past SavArt_Free.
const SavImage& SavArt_Sheet(const char* name) {
  auto it = g_Sheets.find(name);
  if (it != g_Sheets.end()) return it->second;
  SavImage& image = g_Sheets[name];
  int w = 0, h = 0, bpp = 0;
  const std::string path = std::string(kImgGraphFolder) + name;
  if (uint32_t* pixels = Img_LoadImage(path.c_str(), false, &w, &h, &bpp)) {
    if (w > 0 && h > 0) {
      image.width = w;
      image.height = h;
      image.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h);
    }
    Img_Free(pixels);
  }
  return image;
}

void SavArt_Free() { g_Sheets.clear(); }

// [SECTION] page files
bool Sav_ReadPageFile(int32_t page, SavImage* out) {
  // The blank page is set up first and filled only by a picture of the exact size, so each failure
  // below leaves it blank.
  out->Reset(kSavPageWidth, kSavPageHeight);
  const std::string name = Sav_ThumbFileName(page);
  std::vector<uint8_t> data;
  if (name.empty() || !SavFs_ReadWhole(name.c_str(), kThumbHeaderBytes + size_t{4} * kSavPageWidth * kSavPageHeight, &data))
    return false;
  // The length is tested first so that a short file is not compared past its end.
  if (data.size() < kThumbHeaderBytes || std::memcmp(data.data(), "THUM", 4) != 0) return false;
  int w = 0, h = 0, bpp = 0;
  uint32_t* pixels = Tex_DecodeImage(false, data.data(), data.size(), &w, &h, &bpp, nullptr, 0);
  if (!pixels) return false;
  const bool fits = w == kSavPageWidth && h == kSavPageHeight;
  if (fits) std::copy(pixels, pixels + static_cast<size_t>(w) * h, out->pixels.begin());
  Img_Free(pixels);
  return fits;
}

bool Sav_WritePageFile(int32_t page, const SavImage& image) {
  const std::string name = Sav_ThumbFileName(page);
  if (name.empty() || image.width != kSavPageWidth || image.height != kSavPageHeight) return false;
  // Each pixel is split into bytes, lowest first, so 0xAARRGGBB is stored as BB, GG, RR, AA on any
  // machine. A page takes 1024 * 614 * 4 = 2514944 bytes behind the header.
  std::vector<uint8_t> bytes(image.pixels.size() * 4);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    for (int k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<uint8_t>(image.pixels[i] >> (8 * k));
  const SavFsPart parts[2] = {{Sav_ThumbHeader(), Sav_ThumbHeaderSize()}, {bytes.data(), bytes.size()}};
  return SavFs_Write(name.c_str(), parts, 2, false);
}

// [SECTION] slot picture
namespace {

bool CaptureScene(uint32_t* pixels, int32_t w, int32_t h) {
  if (!g_GraphicsReady) return false;
  return Gfx_CaptureScene(pixels, w, h, w * 4) != 0;
}

// With a missing sheet the clip leaves nothing, so the picture simply lacks that mark.
void Mark(SavImage& pic, int32_t x, int32_t y, SavCell cell) {
  SavImg_Blend(pic, x, y, SavArt_Sheet(SA::kGridMarkSheet), cell);
}

void TwoDigits(SavImage& pic, int32_t x0, int32_t x1, int32_t y, int32_t v) {
  // Brings any value into 0 to 99 so that both digits have a cell: 2024 gives 24 and -5 gives 95.
  v = ((v % 100) + 100) % 100;
  Mark(pic, x0, y, SA::MarkDigit(v / 10));
  Mark(pic, x1, y, SA::MarkDigit(v % 10));
}

// Characters of a Shift-JIS text, a double-byte one counted once.
int32_t CountChars(const char* s) {
  int32_t n = 0;
  for (size_t i = 0; s[i]; ++n) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    // A byte followed by 0xFF is counted together with it as one character. The test of s[i + 1]
    // keeps the step from jumping over the terminator.
    i += (LeadByte(b) || static_cast<uint8_t>(s[i + 1]) == 0xFF) && s[i + 1] ? 2 : 1;
  }
  return n;
}

}  // namespace

// Returns a reference to the one stored pointer, so assigning to the result replaces the capture
// for later pictures.
SavCaptureFn& Sav_SlotCaptureHook() {
  static SavCaptureFn hook = CaptureScene;
  return hook;
}

bool Sav_ComposeSlotPicture(SavSlotPicture* out) {
  SavImage& pic = out->picture;
  pic.Reset(SA::kSlotPictureWidth, SA::kSlotPictureHeight);
  // Gives the strip its size and blank content now, so it matches the blank picture if the capture
  // fails.
  out->dateStrip = SavImg_Cut(pic, SA::GridDateStrip());
  const SavCaptureFn capture = Sav_SlotCaptureHook();
  if (!capture || !capture(pic.pixels.data(), pic.width, pic.height)) {
    // A failed capture may have written part of the picture, so it is blanked again.
    pic.Reset(SA::kSlotPictureWidth, SA::kSlotPictureHeight);
    return false;
  }
  for (uint32_t& p : pic.pixels) p |= 0xFF000000u;  // the scene is opaque; the read-back alpha is not kept

  const int32_t* r = g_ScriptRegisters;
  if (r[7] >= 1 && r[7] <= 4) Mark(pic, 10, 0, SA::MarkBadge(r[7] - 1));
  // With register 1 at 99 one of two badges, or none, replaces the numbers. Otherwise registers 1
  // and 2 are shown as two digits each, 3 and 12 as "03" and "12", unless registers 0 to 2 are all
  // zero.
  const bool any01 = r[0] != 0 || r[1] != 0;
  if (any01 && r[1] == 99) {
    if (r[2] == 0) Mark(pic, 30, 7, SA::MarkBadgeA());
    if (r[2] == 99) Mark(pic, 30, 7, SA::MarkBadgeB());
  } else if (any01 || r[2] != 0) {
    TwoDigits(pic, 30, 40, 8, r[1]);
    Mark(pic, 49, 7, SA::MarkChapterLabel());
    TwoDigits(pic, 62, 72, 8, r[2]);
    Mark(pic, 82, 7, SA::MarkSectionLabel());
    if (r[3] >= 0 && r[3] <= 3) Mark(pic, 94, 7, SA::MarkPartImage(r[3]));
  }

  Mark(pic, 7, 108, SA::MarkCaptionLabel());
  // Twelve pixels for every two characters, rounded up: 7 characters give (7 + 1) / 2 * 12 = 48.
  // The background is tiled to that width with its last piece cut short, and the cap follows it.
  const int32_t width = (CountChars(g_SaveInfoText) + 1) / 2 * 12;
  if (width != 0) {
    const SavCell back = SA::MarkCaptionBack();
    for (int32_t x = 0; x < width; x += back.w) {
      SavCell piece = back;
      piece.w = static_cast<int16_t>(std::min<int32_t>(back.w, width - x));
      Mark(pic, 28 + x, 108, piece);
    }
    Mark(pic, 28 + width, 108, SA::MarkCaptionCap());
  }
  SavImg_DrawText(pic, g_SaveInfoText, SavCell{29, 110, 226, 13}, 12, 13, 15, 10, 0x2574FB);

  Mark(pic, 7, 122, SA::MarkMessageLabel());
  const uint32_t* line = Vm_FindResumePoint(g_SnapshotMessageId);
  // The message is drawn only if the resume point is a message line, because only then is its
  // fourth word used as a text reference.
  if (line && line[0] == kOpMessageLine) {
    const char* text = nullptr;
    if (Vm_TextRef(line[3], &text) && text)
      SavImg_DrawText(pic, text, SavCell{19, 126, 226, 22}, 17, 17, 22, 9, 0x0E79F8);
  }

  // The frame goes on last, over all the marks. The strip is cut after it so that it holds
  // everything but the date.
  SavImg_Blend(pic, 0, 0, SavArt_Sheet(SA::kGridFrameSheet), SA::GridFrame());
  out->dateStrip = SavImg_Cut(pic, SA::GridDateStrip());
  return true;
}

void Sav_DrawSlotDate(SavSlotPicture* pic, const PlatLocalTime& t) {
  const SavCell strip = SA::GridDateStrip();
  // Putting the clean strip back first removes the date of an earlier save; the new digits are
  // blended and would otherwise mix with the old. This happens even when register 1 is 99 and no
  // date follows.
  SavImg_CopyAll(pic->picture, strip.x, strip.y, pic->dateStrip);
  if (g_ScriptRegisters[1] == 99) return;
  SavImage& p = pic->picture;
  TwoDigits(p, 129, 139, 8, t.year % 100);
  Mark(p, 148, 7, SA::MarkDateSeparator());
  TwoDigits(p, 155, 165, 8, t.month);
  Mark(p, 174, 7, SA::MarkDateSeparator());
  TwoDigits(p, 181, 191, 8, t.day);
  TwoDigits(p, 203, 213, 8, t.hour);
  Mark(p, 223, 7, SA::MarkColon());
  TwoDigits(p, 228, 238, 8, t.minute);
}
