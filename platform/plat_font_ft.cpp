// Outline fonts through FreeType, with the font files found by fontconfig.
//
// [SECTION] state: one FreeType library, one face per font file, one lock
// [SECTION] font files: fontconfig lookup of the four families
// [SECTION] CP932 -> Unicode for single characters
// [SECTION] fonts: sizes as cell heights, metrics
// [SECTION] glyphs: outline -> synthetic bold/italic -> 65 grey levels
#include "platform/plat_font.h"

#include "platform/plat_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace {

// ---------------------------------------------------------------------------
// [SECTION] state

const char* const kFamilies[kPlatFontFaceCount] = {"IPAGothic", "IPAPGothic", "IPAMincho",
                                                   "IPAPMincho"};
const char* const kDebianPackage[kPlatFontFaceCount] = {
    "fonts-ipafont-gothic", "fonts-ipafont-gothic", "fonts-ipafont-mincho",
    "fonts-ipafont-mincho"};
constexpr int kDefaultFontHeight = 16;
constexpr int kMaxCellHeight = 1024;
// Shear of the synthetic italic, the slant GDI gives faces without an italic.
constexpr FT_Fixed kItalicShear = 0x0366A;  // about 0.21

struct FaceFile {
  FT_Face face = nullptr;
  int cellUnits = 0;    // font units of one cell height (Windows ascent + descent)
  int ascentUnits = 0;  // font units above the baseline
};

struct State {
  std::recursive_mutex lock;
  FT_Library library = nullptr;
  bool libraryFailed = false;
  FaceFile faces[kPlatFontFaceCount];
  bool faceTried[kPlatFontFaceCount] = {};
  std::string lastError;
  PlatFont* defaultFont = nullptr;
  bool fontconfigUsed = false;

  ~State();
};

State& S() {
  static State state;
  return state;
}

}  // namespace

struct PlatFont {
  int face = 0;  // 1..4
  int height = 0;
  bool bold = false;
  bool italic = false;
  FT_Size size = nullptr;
  int ascent = 0;
};

namespace {

State::~State() {
  if (defaultFont) {
    FT_Done_Size(defaultFont->size);
    delete defaultFont;
  }
  for (auto& f : faces)
    if (f.face) FT_Done_Face(f.face);
  if (library) FT_Done_FreeType(library);
  // Fontconfig keeps its configuration for the whole process; release it with
  // the last font so leak checkers see a clean exit.
  if (fontconfigUsed) FcFini();
}

void SetError(const std::string& text) {
  S().lastError = text;
  std::fprintf(stderr, "font: %s\n", text.c_str());
}

// ---------------------------------------------------------------------------
// [SECTION] font files

// The file fontconfig gives for the family, or "" when the family itself is
// not installed (fontconfig would otherwise hand back some unrelated font).
std::string FindFamilyFile(const char* family, int* index) {
  std::string path;
  S().fontconfigUsed = true;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return path;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match) {
    bool familyMatches = false;
    FcChar8* name = nullptr;
    for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
      if (std::strcmp(reinterpret_cast<const char*>(name), family) == 0) familyMatches = true;
    }
    FcChar8* file = nullptr;
    if (familyMatches && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      path = reinterpret_cast<const char*>(file);
      int idx = 0;
      if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) != FcResultMatch) idx = 0;
      *index = idx;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

FaceFile* OpenFace(int face) {
  State& s = S();
  if (face < 1 || face > kPlatFontFaceCount) return nullptr;
  FaceFile& f = s.faces[face - 1];
  if (f.face) return &f;
  if (s.faceTried[face - 1]) return nullptr;
  s.faceTried[face - 1] = true;
  if (!s.library && !s.libraryFailed) {
    if (FT_Init_FreeType(&s.library) != 0) {
      s.library = nullptr;
      s.libraryFailed = true;
    }
  }
  if (!s.library) {
    SetError("FreeType could not be started");
    return nullptr;
  }
  int index = 0;
  std::string path = FindFamilyFile(kFamilies[face - 1], &index);
  if (path.empty()) {
    SetError(std::string("font family ") + kFamilies[face - 1] + " is not installed (Debian " +
             kDebianPackage[face - 1] + "; scripts/deps installs it)");
    return nullptr;
  }
  if (FT_New_Face(s.library, path.c_str(), index, &f.face) != 0 || !FT_IS_SCALABLE(f.face)) {
    if (f.face) FT_Done_Face(f.face);
    f.face = nullptr;
    SetError("font file " + path + " could not be opened");
    return nullptr;
  }
  FT_Select_Charmap(f.face, FT_ENCODING_UNICODE);
  // The cell of the faces the game was laid out for is exactly one em, with
  // full-width characters one cell wide. The IPA faces' typographic ascender
  // and descender span that em (their Windows ascent and descent are taller),
  // so those make the cell.
  f.ascentUnits = f.face->ascender;
  f.cellUnits = f.face->ascender - f.face->descender;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2));
  if (f.cellUnits <= 0 && os2 && os2->version != 0xFFFF) {
    f.ascentUnits = os2->usWinAscent;
    f.cellUnits = os2->usWinAscent + os2->usWinDescent;
  }
  if (f.cellUnits <= 0) f.cellUnits = f.face->units_per_EM;
  return &f;
}

// ---------------------------------------------------------------------------
// [SECTION] CP932 -> Unicode

// One character of code page 932 as a Unicode code point; 0 when it does not
// convert.
uint32_t SjisToUnicode(uint16_t code) {
  if (code < 0x80) return code;  // ASCII; 0x5C stays a backslash
  char in[2];
  size_t inLen = 1;
  if (code > 0xFF) {
    in[0] = static_cast<char>(code >> 8);
    in[1] = static_cast<char>(code & 0xFF);
    inLen = 2;
  } else {
    in[0] = static_cast<char>(code);
  }
  std::string utf8;
  if (!Plat_SjisToUtf8(std::string_view(in, inLen), &utf8) || utf8.empty()) return 0;
  const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  // Exactly one character must come out.
  if (u[0] < 0x80) return n == 1 ? u[0] : 0;
  if ((u[0] & 0xE0) == 0xC0 && n == 2) return (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
  if ((u[0] & 0xF0) == 0xE0 && n == 3)
    return (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
  if ((u[0] & 0xF8) == 0xF0 && n == 4)
    return (u[0] & 0x07u) << 18 | (u[1] & 0x3Fu) << 12 | (u[2] & 0x3Fu) << 6 | (u[3] & 0x3Fu);
  return 0;
}

// ---------------------------------------------------------------------------
// [SECTION] fonts

PlatFont* MakeFont(int face, int cellHeight, bool bold, bool italic) {
  if (face < 1 || face > kPlatFontFaceCount || cellHeight < 1 || cellHeight > kMaxCellHeight)
    return nullptr;
  FaceFile* f = OpenFace(face);
  if (!f) return nullptr;
  FT_Size size = nullptr;
  if (FT_New_Size(f->face, &size) != 0) return nullptr;
  FT_Activate_Size(size);
  // The em square that makes one Windows cell cellHeight pixels tall.
  const double em = static_cast<double>(cellHeight) * f->face->units_per_EM / f->cellUnits;
  const FT_F26Dot6 em26 = static_cast<FT_F26Dot6>(std::lround(em * 64.0));
  if (FT_Set_Char_Size(f->face, 0, em26 > 0 ? em26 : 1, 72, 72) != 0) {
    FT_Done_Size(size);
    return nullptr;
  }
  auto* font = new PlatFont;
  font->face = face;
  font->height = cellHeight;
  font->bold = bold;
  font->italic = italic;
  font->size = size;
  font->ascent = static_cast<int>(
      std::lround(static_cast<double>(cellHeight) * f->ascentUnits / f->cellUnits));
  if (font->ascent > cellHeight) font->ascent = cellHeight;
  return font;
}

}  // namespace

const char* PlatFont_FamilyOfFace(int face) {
  if (face < 1 || face > kPlatFontFaceCount) return nullptr;
  return kFamilies[face - 1];
}

PlatFont* PlatFont_Create(int face, int cellHeight, bool bold, bool italic) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  return MakeFont(face, cellHeight, bold, italic);
}

PlatFont* PlatFont_GetDefault() {
  State& s = S();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (!s.defaultFont) s.defaultFont = MakeFont(1, kDefaultFontHeight, false, false);
  return s.defaultFont;
}

void PlatFont_Destroy(PlatFont* font) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (!font || font == s.defaultFont) return;
  FT_Done_Size(font->size);
  delete font;
}

bool PlatFont_GetMetrics(const PlatFont* font, PlatFontMetrics* out) {
  if (!font || !out) return false;
  out->height = font->height;
  out->ascent = font->ascent;
  out->descent = font->height - font->ascent;
  return true;
}

// ---------------------------------------------------------------------------
// [SECTION] glyphs

bool PlatFont_GetGlyph(PlatFont* font, uint16_t sjisCode, PlatGlyphBitmap* out) {
  if (!out) return false;
  *out = PlatGlyphBitmap{};
  if (!font) return false;
  State& s = S();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  FaceFile& f = s.faces[font->face - 1];
  if (!f.face) return false;
  const uint32_t unicode = SjisToUnicode(sjisCode);
  if (unicode == 0) return false;
  const FT_UInt index = FT_Get_Char_Index(f.face, unicode);
  if (index == 0) return false;
  FT_Activate_Size(font->size);
  // Outlines only: the grey levels come from the outline, never from the
  // embedded bitmaps some faces carry for small sizes.
  if (FT_Load_Glyph(f.face, index, FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = f.face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Pos advance = slot->advance.x;
  if (font->bold) {
    // Synthetic bold: one pixel heavier and one pixel wider, like GDI's.
    FT_Outline_EmboldenXY(&slot->outline, 64, 0);
    advance += 64;
  }
  if (font->italic) {
    FT_Matrix shear = {0x10000, kItalicShear, 0, 0x10000};
    FT_Outline_Transform(&slot->outline, &shear);
  }
  out->advance = static_cast<int>((advance + 32) >> 6);
  if (slot->outline.n_contours == 0) return true;  // a glyph without ink
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) return true;
  const int w = static_cast<int>(bm.width);
  const int h = static_cast<int>(bm.rows);
  out->blackBoxW = w;
  out->blackBoxH = h;
  out->originX = slot->bitmap_left;
  out->originY = slot->bitmap_top;
  out->pitch = (w + 3) & ~3;
  out->levels.assign(static_cast<size_t>(out->pitch) * h, 0);
  const int grays = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
  for (int y = 0; y < h; ++y) {
    const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    uint8_t* dst = out->levels.data() + static_cast<size_t>(y) * out->pitch;
    for (int x = 0; x < w; ++x)
      dst[x] = static_cast<uint8_t>((src[x] * kPlatFontMaxGreyLevel + grays / 2) / grays);
  }
  return true;
}

const char* PlatFont_LastError() {
  return S().lastError.c_str();
}
