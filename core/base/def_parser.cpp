// The definition text scanner (see core/def_parser.h).
//
// [SECTION] tables
// [SECTION] scanning
// [SECTION] keys and symbols
// [SECTION] numbers
// [SECTION] tokens
// [SECTION] sections
#include "core/base/def_parser.h"

#include <cstring>

#include "core/base/txt_sjis.h"

// ---------------------------------------------------------------------------
// [SECTION] tables

const char* const DefKeyTable[kDefKeyCount] = {
    "label",        "type",          "src",          "anime",         "xpos",        "ypos",
    "xcenter",      "ycenter",       "scale",        "rotate",        "name",        "layer",
    "xsize",        "ysize",         "alpha",        "show",          "xdegree",     "ydegree",
    "zdegree",      "filepos",       "color",        "child",         "thumb",       "comb",
    "vertex",       "uvmap4",        "chain",        "rgbcolor",      "polygonmask", "blend",
    "mapmode",      "clip",          "functionpass", "funcpass",      "raster",      "samplingmode",
    "zoomcenter",   "calcpointmode", "lcount",       "start",         "loop",        "end",
    "is_ogg",       "ogg_intro_src", "ogg_loop_src", "ogg_outro_src", "file",        "gametitle",
    "icon",         "gamemode",      "module",
};

const DefSymbol DefSymbolTable[kDefSymbolCount] = {
    // layer and window types
    {1, "background"}, {2, "bgfilter"}, {3, "bgcolor"}, {4, "character"}, {4, "charactor"}, {5, "normal"},
    {6, "filter"}, {7, "color"}, {8, "forward"}, {9, "forwardfilter"}, {10, "forwardcolor"},
    {11, "backwindow"}, {12, "backncwindow"}, {13, "window"}, {14, "ncwindow"}, {22, "button"},
    {24, "button2"}, {21, "clickmark"}, {25, "selectwindow"}, {26, "allfilter"}, {27, "allcolor"},
    // image-layer blend codes
    {0x0, "l_none"}, {0x1, "l_multi"}, {0x2, "l_screen"}, {0x3, "l_dodge"}, {0x4, "l_invert"},
    {0x5, "l_add"}, {0x6, "l_sub"}, {0x7, "l_trueadd"}, {0x201, "l_alphamulti"}, {0x102, "l_alphascreen"},
    {0x303, "l_alphadodge"}, {0x105, "l_alphaadd"}, {0x206, "l_alphasub"}, {0x107, "l_alphatrueadd"},
    {0x700, "l_rgbadd"},
    // polygon blend codes
    {0x13010000, "p_none"}, {0x13010001, "p_multi"}, {0x13010002, "p_screen"}, {0x13010003, "p_dodge"},
    {0x13010004, "p_invert"}, {0x13010005, "p_add"}, {0x13010006, "p_sub"}, {0x13010007, "p_trueadd"},
    // movie blend codes
    {0x20000000, "v_none"}, {0x20000001, "v_multi"}, {0x20000002, "v_screen"}, {0x20000003, "v_dodge"},
    {0x20000004, "v_invert"}, {0x20000005, "v_add"}, {0x20000006, "v_sub"}, {0x20000007, "v_trueadd"},
    {0x20000201, "v_alphamulti"}, {0x20000102, "v_alphascreen"}, {0x20000303, "v_alphadodge"},
    {0x20000404, "v_alphainvert"}, {0x20000105, "v_alphaadd"}, {0x20000206, "v_alphasub"},
    {0x20000107, "v_alphatrueadd"},
    // CPU composition modes
    {0, "b_none"}, {0, "b_normal"}, {1, "b_multi"}, {2, "b_screen"}, {3, "b_dodge"}, {4, "b_invert"},
    {5, "b_add"}, {6, "b_sub"}, {7, "b_trueadd"}, {8, "b_back"}, {9, "b_write"}, {10, "ba_write"},
    {11, "ba_multi"},
    // colour filters
    {0, "c_normal"}, {1, "c_mono"}, {2, "c_sepia"},
    // flags
    {1, "invert"}, {1, "true"}, {0, "false"},
    // chain modes
    {1, "xchain"}, {2, "ychain"}, {3, "xychain"},
    // sampling and mapping
    {0x3000000, "point"}, {0, "liner"}, {2, "dupparent"},
    // title keywords
    {0, "mrc"}, {1, "vlm"},
};

namespace {

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
inline bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
inline bool IsLineEnd(char c) { return c == '\0' || c == '\n' || c == '\r'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The engine's one double-byte test (Txt_IsSjisLeadByte); a pair is never
// formed with the terminating NUL, so no scan steps past the end of the text.
inline bool IsDoubleByte(const char* p) {
  if (p[0] == '\0' || p[1] == '\0') return false;
  return Txt_IsSjisLeadByte(static_cast<uint16_t>(U(p[0]) | U(p[1]) << 8)) != 0;
}

// A code-page 932 lead byte followed by a valid trail byte.
inline bool IsSjisPair(const char* p) {
  const unsigned char b = U(p[0]);
  const unsigned char t = U(p[1]);
  const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  return lead && t >= 0x40 && t <= 0xFC && t != 0x7F;
}

// Appends n bytes to a bounded destination; false (nothing written) when they
// would not fit with the closing NUL, so a double-byte pair is never split.
struct BoundedOut {
  char* dst;
  size_t size;
  size_t used = 0;
  bool full = false;
  bool Put(const char* src, size_t n) {
    if (full || used + n + 1 > size) {
      full = true;
      return false;
    }
    std::memcpy(dst + used, src, n);
    used += n;
    return true;
  }
  void Finish() {
    if (size) dst[used] = '\0';
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] scanning

const char* Def_SkipBlanks(const char* p) {
  if (!p) return nullptr;
  while (IsBlank(*p)) ++p;
  return p;
}

const char* Def_SkipLineBlanks(const char* p) {
  if (!p) return nullptr;
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

const char* Def_FindEquals(const char* p) {
  if (!p) return nullptr;
  for (; !IsLineEnd(*p); ++p)
    if (*p == '=') return p;
  return nullptr;
}

const char* Def_FindLineEnd(const char* p) {
  if (!p) return nullptr;
  while (!IsLineEnd(*p)) ++p;
  return p;
}

const char* Def_NextLine(const char* p) {
  if (!p) return nullptr;
  p = Def_FindLineEnd(p);
  if (*p == '\0') return nullptr;
  while (*p == '\n' || *p == '\r') ++p;
  return p;
}

const char* Def_FindCharOnLine(const char* p, char c) {
  if (!p) return nullptr;
  for (; !IsLineEnd(*p); ++p)
    if (*p == c) return p;
  return p;
}

const char* Def_FindValue(const char* line) {
  const char* eq = Def_FindEquals(line);
  if (!eq) return nullptr;
  return Def_SkipLineBlanks(eq + 1);
}

const char* Def_NextValue(const char* value) {
  if (!value) return nullptr;
  const char* p = Def_FindCharOnLine(value, ',');
  if (*p != ',') return nullptr;
  return Def_SkipLineBlanks(p + 1);
}

bool Def_AtLineEnd(const char* p) { return p && IsLineEnd(*p); }

// ---------------------------------------------------------------------------
// [SECTION] keys and symbols

int Def_LookupKey(const char* token) {
  if (!token) return 0;
  for (int i = 0; i < kDefKeyCount; ++i) {
    const size_t n = std::strlen(DefKeyTable[i]);
    if (std::strncmp(token, DefKeyTable[i], n) == 0) return i + 1;
  }
  return 0;
}

bool Def_ParseSymbol(const char* p, int32_t* out) {
  if (!p || !out) return false;
  if (*p == '"' || U(*p) <= 0x09) return false;
  for (const DefSymbol& s : DefSymbolTable) {
    size_t i = 0;
    while (s.name[i] && Lower(p[i]) == s.name[i]) ++i;
    if (s.name[i]) continue;
    const char after = p[i];
    if (after == '\0' || IsBlank(after) || after == ',' || after == '=') {
      *out = static_cast<int32_t>(s.value);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// [SECTION] numbers

namespace {

// The signed integer notations in T's width (wrapping): blanks, an optional
// "-" and blanks, then "0x" and hex digits (none is 0) or at least one decimal digit.
template <typename T>
bool ParseSigned(const char* p, T* value) {
  p = Def_SkipBlanks(p);
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p = Def_SkipBlanks(p + 1);
  }
  T v = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) v = static_cast<T>(v * 16u + static_cast<T>(d));
  } else {
    if (!IsDigit(*p)) return false;
    for (; IsDigit(*p); ++p) v = static_cast<T>(v * 10u + static_cast<T>(*p - '0'));
  }
  *value = negative ? static_cast<T>(T{0} - v) : v;
  return true;
}

}  // namespace

bool Def_ParseInt(const char* p, int32_t* out) {
  if (!p || !out) return false;
  uint32_t v;
  if (!ParseSigned<uint32_t>(p, &v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool Def_ParseInt64(const char* p, int64_t* out) {
  if (!p || !out) return false;
  uint64_t v;
  if (!ParseSigned<uint64_t>(p, &v)) return false;
  *out = static_cast<int64_t>(v);
  return true;
}

bool Def_ParseUInt(const char* p, int32_t* out) {
  if (!p || !out) return false;
  p = Def_SkipBlanks(p);
  uint32_t v = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) v = v * 16u + static_cast<uint32_t>(d);
  } else if (p[0] == 'b') {
    for (++p; *p != '\0' && !IsBlank(*p); ++p) {
      if (*p != '0' && *p != '1') return false;
      v = v * 2u + static_cast<uint32_t>(*p - '0');
    }
  } else {
    for (; IsDigit(*p); ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
  }
  *out = static_cast<int32_t>(v);
  return true;
}

bool Def_ParseFloat(const char* p, float* out) {
  if (!p || !out) return false;
  p = Def_SkipBlanks(p);
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p = Def_SkipBlanks(p + 1);
  }
  float v = 0.0f;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) v = v * 16.0f + static_cast<float>(d);
  } else {
    for (; IsDigit(*p); ++p) v = v * 10.0f + static_cast<float>(*p - '0');
    if (*p == '.') {
      float factor = 1.0f;
      for (++p; IsDigit(*p); ++p) {
        factor = factor * 0.1f;
        v = v + static_cast<float>(*p - '0') * factor;
      }
    }
  }
  *out = negative ? -v : v;
  return true;
}

bool Def_ParseIntOrSymbol(const char* p, int32_t* out) {
  if (!p || !out) return false;
  if (IsDigit(*p)) return Def_ParseUInt(p, out);
  if (*p == '-') return Def_ParseInt(p, out);
  if (*p == 'b' && Def_ParseUInt(p, out)) return true;
  return Def_ParseSymbol(p, out);
}

bool Def_ParseFloatOrSymbol(const char* p, float* out) {
  if (!p || !out) return false;
  if (IsDigit(*p) || *p == '-' || *p == '.') return Def_ParseFloat(p, out);
  int32_t v;
  if (!Def_ParseSymbol(p, &v)) return false;
  *out = static_cast<float>(static_cast<uint32_t>(v));
  return true;
}

// ---------------------------------------------------------------------------
// [SECTION] tokens

bool Def_CopyToken(char* dst, size_t dstSize, const char* p) {
  if (!dst || !p || dstSize == 0) return false;
  BoundedOut out{dst, dstSize};
  p = Def_SkipBlanks(p);
  bool quoted = false;
  for (;; ++p) {
    const char c = *p;
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '=') break;
    if (c == ' ' && !quoted) break;
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    // A lead byte and its trail byte go in together so that a cut never splits
    // them; no trail byte is an ending byte, so the scan is unchanged.
    if (IsSjisPair(p)) {
      out.Put(p, 2);
      ++p;
    } else {
      out.Put(p, 1);
    }
  }
  out.Finish();
  return !quoted;
}

// ---------------------------------------------------------------------------
// [SECTION] sections

namespace {

// Reads the header at p (just past "["): up to "]" and at most 127 bytes, a
// double-byte character that would pass the limit ending it. A header closes
// on its own line: a "[" without a "]" on the line (a bracket inside a value)
// is no header and cannot swallow the next one. Returns the position after
// the "]", or the line end when there is none (*closed false).
const char* ReadHeader(const char* p, char (&header)[kDefSectionHeaderMax + 1], bool* closed) {
  size_t n = 0;
  while (*p && *p != ']' && *p != '\n' && *p != '\r') {
    const size_t len = IsDoubleByte(p) ? 2 : 1;
    if (n + len > kDefSectionHeaderMax) break;
    std::memcpy(header + n, p, len);
    n += len;
    p += len;
  }
  header[n] = '\0';
  while (*p && *p != ']' && *p != '\n' && *p != '\r') p += IsDoubleByte(p) ? 2 : 1;
  *closed = *p == ']';
  return *closed ? p + 1 : p;
}

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  return *a == *b;
}

// The body from p up to the next single-byte "[" or the end.
void CopyBody(const char* p, char* dst, size_t dstSize) {
  BoundedOut out{dst, dstSize};
  while (*p && *p != '[') {
    const size_t len = IsDoubleByte(p) ? 2 : 1;
    if (!out.Put(p, len)) break;
    p += len;
  }
  out.Finish();
}

}  // namespace

bool Def_CopyNamedSection(const char* text, const char* name, char* dst, size_t dstSize) {
  if (!text || !name || !dst || dstSize == 0) return false;
  const char* p = text;
  while (*p) {
    if (IsDoubleByte(p)) {
      p += 2;
    } else if (*p == ';' || (p[0] == '/' && p[1] == '/')) {
      p = Def_NextLine(p);
      if (!p) break;
    } else if (*p == '[') {
      char header[kDefSectionHeaderMax + 1];
      bool closed;
      p = ReadHeader(p + 1, header, &closed);
      if (closed && EqualNoCase(header, name)) {
        CopyBody(p, dst, dstSize);
        return true;
      }
    } else {
      ++p;
    }
  }
  return false;
}

bool Def_CopyNumberedSection(const char* text, int32_t n, char* dst, size_t dstSize) {
  if (!text || !dst || dstSize == 0) return false;
  const char* p = text;
  while (*p) {
    if (IsDoubleByte(p)) {
      p += 2;
    } else if (*p == '[') {
      char header[kDefSectionHeaderMax + 1];
      bool closed;
      p = ReadHeader(p + 1, header, &closed);
      int32_t v;
      if (closed && Def_ParseUInt(header, &v) && v == n) {
        CopyBody(p, dst, dstSize);
        return true;
      }
    } else {
      ++p;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------

int Txt_CountChars(const char* s) {
  if (!s) return 0;
  int n = 0;
  while (*s) {
    s += IsDoubleByte(s) ? 2 : 1;
    ++n;
  }
  return n;
}
