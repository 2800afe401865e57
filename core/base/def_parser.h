#pragma once
// The definition text format: line-oriented "key = value" text (Shift-JIS,
// NUL-terminated) read by graphic definitions, "GAME.ini", "BGM.ini",
// "archive.ini" and the battle files. Pure functions over the text; nothing
// allocates or reports. A null position in gives null (or false) out.
//
// Blanks are exactly TAB, LF, CR and SPACE. A line ends at LF, CR or NUL; any
// run of CR and LF separates two lines.
//
// Every routine that copies into a caller's buffer takes its size and never
// writes past it: a longer token or section body is cut to fit (never inside a
// double-byte character) and NUL-terminated.
#include <cstddef>
#include <cstdint>

// --- tables ------------------------------------------------------------------------------

inline constexpr int kDefKeyCount = 51;
inline constexpr int kDefSymbolCount = 86;

// 1-based positions in DefKeyTable: the identity of a key for every reader.
enum DefKey : int {
  kDefKeyNone = 0,
  kDefKeyLabel, kDefKeyType, kDefKeySrc, kDefKeyAnime, kDefKeyXpos, kDefKeyYpos, kDefKeyXcenter,
  kDefKeyYcenter, kDefKeyScale, kDefKeyRotate, kDefKeyName, kDefKeyLayer, kDefKeyXsize, kDefKeyYsize,
  kDefKeyAlpha, kDefKeyShow, kDefKeyXdegree, kDefKeyYdegree, kDefKeyZdegree, kDefKeyFilepos,
  kDefKeyColor, kDefKeyChild, kDefKeyThumb, kDefKeyComb, kDefKeyVertex, kDefKeyUvmap4, kDefKeyChain,
  kDefKeyRgbcolor, kDefKeyPolygonmask, kDefKeyBlend, kDefKeyMapmode, kDefKeyClip, kDefKeyFunctionpass,
  kDefKeyFuncpass, kDefKeyRaster, kDefKeySamplingmode, kDefKeyZoomcenter, kDefKeyCalcpointmode,
  kDefKeyLcount, kDefKeyStart, kDefKeyLoop, kDefKeyEnd, kDefKeyIsOgg, kDefKeyOggIntroSrc,
  kDefKeyOggLoopSrc, kDefKeyOggOutroSrc, kDefKeyFile, kDefKeyGametitle, kDefKeyIcon, kDefKeyGamemode,
  kDefKeyModule,
};
static_assert(kDefKeyModule == kDefKeyCount);

struct DefSymbol {
  uint32_t value;
  const char* name;  // lower case
};

extern const char* const DefKeyTable[kDefKeyCount];
extern const DefSymbol DefSymbolTable[kDefSymbolCount];

// --- scanning ------------------------------------------------------------------------------

// The first byte at or after p that is not a blank (may be the NUL).
const char* Def_SkipBlanks(const char* p);
// Like Def_SkipBlanks but never leaves the line: skips only TAB and SPACE.
const char* Def_SkipLineBlanks(const char* p);
// The first "=" on the current line; null when the line ends first.
const char* Def_FindEquals(const char* p);
// The first NUL, LF or CR at or after p.
const char* Def_FindLineEnd(const char* p);
// The start of the next line (past the whole run of CR and LF); null when the
// text ends before a line break, and for p at the NUL.
const char* Def_NextLine(const char* p);
// The first byte c on the current line, else the line's end (never null for a
// non-null p).
const char* Def_FindCharOnLine(const char* p, char c);

// The record-reading steps every reader shares. A value and its list never
// leave the key's line, so an empty value cannot take the next line's words.
// The value after the line's "=" (TAB and SPACE skipped); null when the line
// has no "=". An empty value gives the line's end.
const char* Def_FindValue(const char* line);
// The value after the next "," on the value's line; null at the line's end.
const char* Def_NextValue(const char* value);
// True at NUL, LF or CR.
bool Def_AtLineEnd(const char* p);

// --- keys and symbols ----------------------------------------------------------------

// The 1-based index of the first key that is a prefix of token (case-sensitive);
// 0 when none.
int Def_LookupKey(const char* token);

// --- numbers (true on success; on failure *out is unchanged) -------------------------

bool Def_ParseInt(const char* p, int32_t* out);
bool Def_ParseUInt(const char* p, int32_t* out);
bool Def_ParseFloat(const char* p, float* out);
bool Def_ParseInt64(const char* p, int64_t* out);

// The byte at p is examined as it is (callers skip blanks first).
bool Def_ParseIntOrSymbol(const char* p, int32_t* out);
bool Def_ParseFloatOrSymbol(const char* p, float* out);
bool Def_ParseSymbol(const char* p, int32_t* out);

// --- tokens and sections -----------------------------------------------------------------

// Skips blanks, then copies up to NUL, TAB, LF, CR, "," or "=", or a SPACE
// outside double quotes; quotes toggle and are not copied. dst always ends with
// a NUL. True when the token ended outside quotes.
bool Def_CopyToken(char* dst, size_t dstSize, const char* p);

// Header text limit of a section (bytes, without the NUL).
inline constexpr size_t kDefSectionHeaderMax = 127;

// Copies the body of the first section "[name]" (name compared ignoring ASCII
// case), skipping ";" and "//" comments while searching. True when found.
bool Def_CopyNamedSection(const char* text, const char* name, char* dst, size_t dstSize);
// Copies the body of the first section whose header reads (Def_ParseUInt) as n;
// no comment skipping. True when found.
bool Def_CopyNumberedSection(const char* text, int32_t n, char* dst, size_t dstSize);

// --- Shift-JIS --------------------------------------------------------------------------

// Characters of a NUL-terminated Shift-JIS string, a double-byte pair counting one.
int Txt_CountChars(const char* s);
