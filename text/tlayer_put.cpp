// Text layers: putting characters, strings with their escape codes, ruby,
// dash runs and numbers.
//
// [SECTION] line-end rules
// [SECTION] characters
// [SECTION] numbers
// [SECTION] ruby
// [SECTION] strings and escapes
#include <algorithm>
#include <cstring>

#include "core/vm/vm_value.h"
#include "core/base/cfg_settings.h"
#include "text/font_data_format.h"
#include "text/glyph_sprite.h"
#include "text/tlayer_internal.h"
#include "text/tlayer_layer.h"

namespace {

// ---------------------------------------------------------------------------
// [SECTION] line-end rules

// Little-endian words of the Shift-JIS characters that may hang in the last
// double cell of a row instead of starting the next one.
constexpr uint16_t Word(uint16_t sjis) {
  // Swaps the two bytes so that a code compares equal to a word read from the text with the lead
  // byte low: 0x8141 becomes 0x4181.
  return static_cast<uint16_t>((sjis >> 8) | (sjis & 0xFF) << 8);
}
constexpr uint16_t kAlwaysStay[] = {
    Word(0x8141),  // 、
    Word(0x8142),  // 。
    Word(0x8148),  // ？
    Word(0x8149),  // ！
    Word(0x8145),  // ・
    Word(0x816A),  // ）
    Word(0x8176),  // 」
    Word(0x8178),  // 』
    Word(0x817A),  // 】
};
// These stay only as the second of a pair (…… and the like).
constexpr uint16_t kStayWhenRepeated[] = {
    Word(0x8163),  // …
    Word(0x815C),  // ―
    Word(0x84AA),  // ━
};
constexpr char kSingleStay[] = "!),.>?]}";

// Tells whether a wide character may stay in the last two columns. For a repeatable mark the two
// text bytes before the cursor must hold the same code: with 20 columns, the second … of a pair
// stays at column 18 if the first is at 16, while a lone … moves to the next row.
bool WideStays(const TextLayer* layer, uint16_t code) {
  if (std::find(std::begin(kAlwaysStay), std::end(kAlwaysStay), code) != std::end(kAlwaysStay))
    return true;
  if (std::find(std::begin(kStayWhenRepeated), std::end(kStayWhenRepeated), code) ==
      std::end(kStayWhenRepeated))
    return false;
  const int32_t c = layer->cursor;
  // Fewer than two cells lie before the cursor, so there is no earlier wide character to read.
  if (c < 2) return false;
  const uint16_t before = static_cast<uint16_t>(layer->text[static_cast<size_t>(c) - 2] |
                                                layer->text[static_cast<size_t>(c) - 1] << 8);
  return before == code;
}

bool SingleStays(uint8_t byte) {
  // strchr also matches the terminating NUL of the list, so byte 0 has to be ruled out first.
  return byte != 0 && std::strchr(kSingleStay, byte) != nullptr;
}

// Frees the glyph in a cell's slot (taken out of the reveal first).
void FreeCell(TextLayer* layer, int32_t cell) {
  if (cell < 0 || cell >= layer->cellCount) return;
  GlyphSprite*& slot = layer->glyphs[static_cast<size_t>(cell)];
  if (!slot) return;
  // The reveal keeps a pointer to the glyph, so its entry has to go before the glyph is freed.
  // Clearing the slot afterwards keeps a later call from freeing it twice.
  tlayer::RevealRemoveText(&layer->reveal, slot);
  tlayer::FreeGlyph(slot);
  slot = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] characters

int Txt_PutWideChar(TextLayer* layer, uint16_t code, const uint32_t colours[4]) {
  // Puts one double-width character at the cursor, wrapping first where the line-end rules ask for
  // it. Text bytes and cursor change only after the glyph has been made, so a failed put leaves
  // both as they were.
  if (!tlayer::Ready(layer)) return 0;
  if (!colours) colours = layer->colours;
  const int32_t cells = layer->cellCount;
  int32_t cell = layer->cursor;
  // Two cells are needed, so the last possible start is cells - 2.
  if (cell >= cells - 1) return 0;
  auto& text = layer->text;
  if (code == 0) {
    // Code 0 blanks two text cells and steps over them. It makes no glyph, leaves existing glyphs
    // alone and skips the line-end rules.
    text[static_cast<size_t>(cell)] = 0;
    text[static_cast<size_t>(cell) + 1] = 0;
    layer->cursor = cell + 2;
    return 1;
  }
  // The last two columns are kept for characters that may hang there. With 20 columns, an ordinary
  // character at cell 38 (column 18) goes to cell (38 / 20 + 1) * 20 = 40. In the last row this
  // start lies past the grid and the put fails with the cursor unmoved.
  if (!(layer->flags & kTxtFlagNoLineEndRules) && cell % layer->columns >= layer->columns - 2 &&
      !WideStays(layer, code)) {
    cell = (cell / layer->columns + 1) * layer->columns;
    if (cell >= cells - 1) return 0;
  }
  // Both cells may hold glyphs of earlier single-width characters, so both are emptied before the
  // new glyph takes the first slot.
  FreeCell(layer, cell);
  FreeCell(layer, cell + 1);
  if (!(layer->flags & kTxtFlagStoreOnly)) {
    GlyphSprite* glyph = tlayer::MakeGlyph(layer, code, colours, layer->fontSize);
    if (!glyph) return 0;
    tlayer::PlaceAtCell(layer, glyph, cell);
    Txt_SetGlyphVisible(glyph, layer->visible);
    layer->glyphs[static_cast<size_t>(cell)] = glyph;
    // Appending gives the glyph its place in the typewriter order, so reveal order is the order of
    // putting, not the order of cells.
    tlayer::RevealAppendText(&layer->reveal, glyph);
  }
  text[static_cast<size_t>(cell)] = static_cast<uint8_t>(code & 0xFF);
  text[static_cast<size_t>(cell) + 1] = static_cast<uint8_t>(code >> 8);
  layer->cursor = cell + 2;
  return 1;
}

// The single-width counterpart of Txt_PutWideChar: one cell, one text byte, and the byte itself as
// glyph code. The same last two columns are reserved, so two hanging marks such as "!?" can fill
// both.
int Txt_PutChar(TextLayer* layer, uint8_t byte, const uint32_t colours[4]) {
  if (!tlayer::Ready(layer)) return 0;
  if (!colours) colours = layer->colours;
  const int32_t cells = layer->cellCount;
  int32_t cell = layer->cursor;
  if (cell >= cells) return 0;
  if (byte == 0) {
    layer->text[static_cast<size_t>(cell)] = 0;
    layer->cursor = cell + 1;
    return 1;
  }
  if (!(layer->flags & kTxtFlagNoLineEndRules) && cell % layer->columns >= layer->columns - 2 &&
      !SingleStays(byte)) {
    // As for wide characters, the rest of the row is skipped, and a wrap out of the last row fails
    // before anything is changed.
    cell = (cell / layer->columns + 1) * layer->columns;
    if (cell >= cells - 1) return 0;
  }
  FreeCell(layer, cell);
  if (!(layer->flags & kTxtFlagStoreOnly)) {
    GlyphSprite* glyph = tlayer::MakeGlyph(layer, byte, colours, layer->fontSize);
    if (!glyph) return 0;
    tlayer::PlaceAtCell(layer, glyph, cell);
    Txt_SetGlyphVisible(glyph, layer->visible);
    layer->glyphs[static_cast<size_t>(cell)] = glyph;
    tlayer::RevealAppendText(&layer->reveal, glyph);
  }
  layer->text[static_cast<size_t>(cell)] = byte;
  layer->cursor = cell + 1;
  return 1;
}

// ---------------------------------------------------------------------------
// [SECTION] numbers

namespace {

uint16_t FullDigit(int d) {
  // The trail byte sits in the high byte, so counting up means adding d << 8: digit 3 gives 0x4F82
  // + 0x300 = 0x5282, which is Shift-JIS 0x8252.
  return static_cast<uint16_t>(kTxtCodeFullZero + (d << 8));
}

bool PutDigit(TextLayer* layer, int d, const uint32_t colours[4], bool fullWidth) {
  return fullWidth ? Txt_PutWideChar(layer, FullDigit(d), colours) != 0
                   : Txt_PutChar(layer, static_cast<uint8_t>('0' + d), colours) != 0;
}

bool PutSign(TextLayer* layer, const uint32_t colours[4], bool fullWidth) {
  return fullWidth ? Txt_PutWideChar(layer, kTxtCodeFullMinus, colours) != 0
                   : Txt_PutChar(layer, '-', colours) != 0;
}

// The decimal digits of magnitude, most significant first, at least minDigits long.
int Digits(uint32_t magnitude, int minDigits, int out[16]) {
  // Collects digits from the lowest up, pads with zeros and then reverses: 42 with minDigits 4 is
  // gathered as 2, 4, 0, 0 and returned as 0, 0, 4, 2. The do loop gives 0 its one digit.
  int n = 0;
  int reversed[16];
  do {
    reversed[n++] = static_cast<int>(magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n < minDigits && n < 16) reversed[n++] = 0;
  for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

uint32_t Magnitude(int32_t value) {
  // Negating in unsigned arithmetic also covers INT32_MIN, whose magnitude 2147483648 does not fit
  // int32_t.
  return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

}  // namespace

int Txt_PutNumber(TextLayer* layer, int32_t value, const uint32_t colours[4], bool fullWidth) {
  if (!tlayer::Ready(layer)) return 0;
  // The sign and digits go through the ordinary character calls, so a number can wrap between two
  // digits, and what was put before a failure stays.
  if (value < 0 && !PutSign(layer, colours, fullWidth)) return 0;
  int digits[16];
  const int n = Digits(Magnitude(value), 1, digits);
  for (int i = 0; i < n; ++i)
    if (!PutDigit(layer, digits[i], colours, fullWidth)) return 0;
  return 1;
}

int Txt_PutNumberPadded(TextLayer* layer, int32_t value, int32_t digits, const uint32_t colours[4],
                        bool fullWidth) {
  if (!tlayer::Ready(layer)) return 0;
  int put = 0;
  // The sign uses up one place, the rest is filled from the left: -7 in 4 places gives -007 and
  // returns 4.
  int64_t places = digits;
  if (value < 0) {
    // Refused before the sign is put, so a field too narrow for sign and digit leaves no stray
    // minus.
    if (digits < 2) return 0;
    if (!PutSign(layer, colours, fullWidth)) return 0;
    ++put;
    --places;
  }
  // At most 10 digits come from the value; wider fields start with zeros.
  for (; places > 9; --places, ++put)
    if (!PutDigit(layer, 0, colours, fullWidth)) return 0;
  int d[16];
  // The zeros put above leave at most 9 places for Digits, which keeps its 16-element buffers
  // large enough. For 42 in 12 places the loop puts 3 zeros and this call yields the 9 digits
  // 000000042.
  const int n = Digits(Magnitude(value), static_cast<int>(std::max<int64_t>(places, 1)), d);
  // A zero value in a field of no places still shows its digit.
  for (int i = 0; i < n; ++i, ++put)
    if (!PutDigit(layer, d[i], colours, fullWidth)) return 0;
  return put;
}

int Txt_PutNumberDefault(TextLayer* layer, int32_t value, bool fullWidth) {
  // The check has to come before layer->colours is read, since the layer may be null.
  if (!tlayer::Ready(layer)) return 0;
  return Txt_PutNumber(layer, value, layer->colours, fullWidth);
}

int Txt_PutNumberPaddedDefault(TextLayer* layer, int32_t value, int32_t digits, bool fullWidth) {
  if (!tlayer::Ready(layer)) return 0;
  return Txt_PutNumberPadded(layer, value, digits, layer->colours, fullWidth);
}

// ---------------------------------------------------------------------------
// [SECTION] strings and escapes (shared scanning)

namespace {

// A bounded view of the text. Reading past the end gives 0, which looks like a terminating NUL, so
// callers can look ahead without their own range checks.
struct Scan {
  const uint8_t* s;
  size_t n;
  size_t at(size_t i) const { return i < n ? s[i] : 0; }
};

bool IsDigit(unsigned b) {
  return b >= '0' && b <= '9';
}

int HexValue(unsigned b) {
  if (b >= '0' && b <= '9') return static_cast<int>(b - '0');
  if (b >= 'A' && b <= 'F') return static_cast<int>(b - 'A' + 10);
  if (b >= 'a' && b <= 'f') return static_cast<int>(b - 'a' + 10);
  return -1;
}

// Decimal digits from i (as many as follow), saturating far above any index.
uint32_t ReadDecimal(const Scan& t, size_t* i) {
  uint32_t v = 0;
  while (*i < t.n && IsDigit(t.s[*i])) {
    // The cap also prevents wrap-around: from 100000000 one more digit reaches at most 1000000009,
    // which still fits 32 bits. With no digit at all the result is 0 and the index does not move.
    v = std::min<uint32_t>(v * 10 + (t.s[*i] - '0'), 100000000u);
    ++*i;
  }
  return v;
}

bool IsCustomGlyphEscape(unsigned b) {
  return b == 'G' || b == 'S' || b == 'g' || b == 's';
}

// The custom glyphs are 0xFF00 + n for n below 256; a larger n names no glyph.
bool CustomCode(uint32_t n, uint16_t* code) {
  if (n > 0xFF) return false;
  *code = static_cast<uint16_t>(kGlyphCustomBase + n);
  return true;
}

bool IsDash(const Scan& t, size_t i) {
  // The trail byte 0x5C is also the ASCII backslash. Scanning wide characters two bytes at a time
  // keeps it from being taken for the start of an escape.
  return t.at(i) == 0x81 && t.at(i + 1) == 0x5C;
}

// -1 when the string ends early, else the count.
int PutRun(TextLayer* layer, const uint8_t* s, size_t n, const uint32_t startColours[4]);

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] ruby

namespace {

struct RubyPart {
  uint16_t codes[kTxtRubyMaxElements];
  int count = 0;
};

// Reads elements up to the terminator: double-byte characters or custom-glyph
// escapes. False for any other byte, a missing terminator or too many elements.
bool ReadRubyPart(const Scan& t, size_t* i, uint8_t terminator, RubyPart* part) {
  while (true) {
    const unsigned b = t.at(*i);
    if (*i >= t.n || b == 0) return false;
    // The terminator is tested only where an element starts. Both '|' and '}' can be Shift-JIS
    // trail bytes, as in － (0x81 0x7C), and are consumed there with their lead byte.
    if (b == terminator) {
      ++*i;
      return true;
    }
    uint16_t code = 0;
    if (b == '\\' && IsCustomGlyphEscape(t.at(*i + 1))) {
      *i += 2;
      if (!CustomCode(ReadDecimal(t, i), &code)) return false;
    } else {
      const uint16_t word = static_cast<uint16_t>(b | t.at(*i + 1) << 8);
      if (!Txt_IsSjisLeadByte(word) || t.at(*i + 1) == 0) return false;
      code = word;
      *i += 2;
    }
    if (part->count >= kTxtRubyMaxElements) return false;
    part->codes[part->count++] = code;
  }
}

// Lays the ruby glyphs over the base just put from cell oldCursor on.
void PlaceRuby(TextLayer* layer, const RubyPart& ruby, int baseElements, int32_t oldCursor,
               int32_t startTime) {
  // Spreads the ruby over the base, or centres it with overhang when it is wider. Needs the base
  // already put, because positions are taken from its first glyph and the row break from the
  // cursor.
  if (ruby.count == 0 || baseElements == 0) return;
  // If the base wrapped, the cells skipped at the row end can be empty, so the anchor is the first
  // cell from the old cursor on that holds a glyph. A store-only layer has none and gets no ruby.
  int32_t first = std::max(oldCursor, 0);
  while (first < layer->cursor && !layer->glyphs[static_cast<size_t>(first)]) ++first;
  if (first >= layer->cursor || first >= layer->cellCount) return;  // no glyph to sit on
  GlyphSprite* anchor = layer->glyphs[static_cast<size_t>(first)];

  const auto w = static_cast<int32_t>(2.0f * layer->halfPitch);
  const int32_t baseWidth = w * baseElements;
  const int32_t rubyWidth = layer->rubySize * ruby.count;
  int32_t step, extra;
  if (baseWidth > rubyWidth) {
    // Each ruby glyph gets an equal share of the base width, and extra is the room left beside the
    // whole ruby. With pitch and font size 24, ruby size 10, 2 base and 4 ruby elements: step is
    // 48 / 4 = 12, extra is 24 - 10 - 24 + 12 = 2, so the ruby starts 1 pixel in.
    step = baseWidth / ruby.count;
    extra = layer->fontSize - layer->rubySize - w + step;
  } else {
    step = layer->rubySize;
    // For 1 base element of pitch 24 and 4 ruby glyphs of size 10, extra is 24 - 40 = -16, so the
    // ruby starts 8 pixels left of its anchor.
    extra = baseWidth - rubyWidth;  // zero or less: the ruby overhangs both sides
  }
  int px = 0, py = 0;
  Txt_GetGlyphPosition(anchor, &px, &py);
  px += extra / 2;
  py -= layer->rubyOffset;

  const int32_t firstRow = first / layer->columns;
  const int32_t lastRow = (layer->cursor - 1) / layer->columns;
  int32_t limit = 1024, back = 0;
  // When the base runs over a row end, the ruby must break there too. The first row's used width
  // counts the last double cell only if a hanging glyph sits in it. With 20 columns, half pitch
  // 12, no hanging glyph, x 100, step 12 and ruby size 10: back is 18 * 12 = 216 and limit is 100
  // + 216 - 1 = 315.
  if (lastRow > firstRow) {
    const int32_t lastDouble = firstRow * layer->columns + layer->columns - 2;
    const int32_t n = layer->glyphs[static_cast<size_t>(lastDouble)] ? layer->columns : layer->columns - 2;
    back = static_cast<int32_t>(static_cast<float>(n) * layer->halfPitch);
    limit = layer->x + back - (step - layer->rubySize) / 2;
  }

  // Ruby glyphs are made with the layer's shared font context, so the text font has to be selected
  // again after the loop or later text would use the ruby font.
  Font_SelectFont(layer->context, layer->rubyFont);
  int32_t start = startTime;
  bool firstGlyph = true;
  size_t slot = 0;
  for (int e = 0; e < ruby.count; ++e) {
    while (slot < layer->rubyGlyphs.size() && layer->rubyGlyphs[slot]) ++slot;
    if (slot >= layer->rubyGlyphs.size()) break;  // no room: the rest is not shown
    GlyphSprite* glyph = tlayer::MakeGlyph(layer, ruby.codes[e], layer->colours, layer->rubySize);
    if (glyph) {
      Txt_SetGlyphPosition(glyph, px, py);
      Txt_SetGlyphVisible(glyph, layer->visible);
      layer->rubyGlyphs[slot] = glyph;
      // The first ruby glyph starts together with the base's first glyph, and later ones follow at
      // the text spacing. A glyph that could not be made takes up width but no time.
      if (!firstGlyph) start += layer->reveal.spacing;
      firstGlyph = false;
      tlayer::RevealAppendRuby(&layer->reveal, glyph, start);
    }
    px += step;
    // With the numbers above, a glyph due at 317 passes the limit of 315 and goes to 317 - 216 =
    // 101, one line lower.
    if (px >= limit) {
      px -= back;
      py += layer->linePitch;
    }
  }
  Font_SelectFont(layer->context, layer->textFont);
}

// \{base|ruby} from t.s[*i] (just after "\{"). -1 when the form is malformed
// or its base cannot be put; else the base's count.
int PutRubyForm(TextLayer* layer, const Scan& t, size_t* i, const uint32_t colours[4]) {
  RubyPart base, ruby;
  const size_t baseStart = *i;
  // Both parts are read to the end before anything is put, so a malformed form leaves no
  // half-finished base on the layer.
  if (!ReadRubyPart(t, i, '|', &base)) return -1;
  // The index now stands after the '|', so one is taken off to leave just the base bytes.
  const size_t baseLength = *i - 1 - baseStart;
  if (!ReadRubyPart(t, i, '}', &ruby)) return -1;
  // Start time and cursor must be saved before PutRun, which advances both; PlaceRuby needs the
  // values from before the base.
  const int32_t startTime = layer->reveal.nextStart;
  const int32_t oldCursor = layer->cursor;
  // The base contains just wide characters and custom-glyph escapes, so this call cannot meet
  // another ruby form. It ends in FinishString, so a centred layer has its base moved into place
  // before PlaceRuby reads the anchor position.
  const int count = PutRun(layer, t.s + baseStart, baseLength, colours);
  if (count < 0) return -1;
  if (layer->rubyOn) PlaceRuby(layer, ruby, base.count, oldCursor, startTime);
  return count;
}

// ---------------------------------------------------------------------------
// [SECTION] strings and escapes

void FinishString(TextLayer* layer) {
  if (layer->flags & kTxtFlagCentre) Txt_CentreLines(layer);
  if ((layer->flags & kTxtFlagTypewriter) && g_TextStyleSetting != 0) Txt_HideForReveal(layer);
}

int PutRun(TextLayer* layer, const uint8_t* s, size_t n, const uint32_t startColours[4]) {
  const Scan t{s, n};
  uint32_t colours[4];
  // A private copy, so a \C change lasts to the end of this string and leaves the layer's own
  // colours alone.
  std::copy(startColours, startColours + 4, colours);
  bool inDashRun = false;
  int count = 0;
  size_t i = 0;
  while (i < n && s[i] != 0) {
    const unsigned b = s[i];
    if (b == '\\') {
      const unsigned e = t.at(i + 1);
      if (e == 'C' || e == 'c') {
        i += 2;
        uint32_t v = 0;
        // Takes as many hex digits as follow, so text starting with 0-9 or A-F right after the
        // colour is read as part of it. Beyond eight digits the earliest are shifted out, and no
        // digits give colour 0.
        for (int h; i < n && (h = HexValue(s[i])) >= 0; ++i) v = v << 4 | static_cast<uint32_t>(h);
        std::fill(colours, colours + 4, v);
        continue;
      }
      if (e == 'F' || e == 'f') {
        i += 2;
        const uint32_t index = ReadDecimal(t, &i);
        // Only elements of bank 1 can be shown; another index puts nothing.
        if (index < static_cast<uint32_t>(kBankSize) &&
            Txt_PutNumber(layer, g_VarBank1[index], colours, e == 'F'))
          ++count;
        continue;
      }
      if (IsCustomGlyphEscape(e)) {
        i += 2;
        const uint32_t number = ReadDecimal(t, &i);
        if (number == kTxtCustomGlyphPair) {
          if (Txt_PutWideChar(layer, kTxtCodeDashFirst, colours)) ++count;
          if (Txt_PutWideChar(layer, kTxtCodeDashLast, colours)) ++count;
        } else {
          uint16_t code = 0;
          if (CustomCode(number, &code) && Txt_PutWideChar(layer, code, colours)) ++count;
        }
        continue;
      }
      if (e == 'N' || e == 'R' || e == 'n' || e == 'r') {
        Txt_NewLine(layer);
        i += 2;
        continue;
      }
      if (e == '\\') {
        if (!Txt_PutChar(layer, '\\', colours)) return -1;
        i += 2;
        continue;
      }
      if (e == '{') {
        i += 2;
        const int baseCount = PutRubyForm(layer, t, &i, colours);
        if (baseCount < 0) return -1;
        count += baseCount;
        continue;
      }
      // Any other backslash is an ordinary character; what follows is read next.
    }
    if (IsDash(t, i)) {
      // Looking one character ahead picks the shape: three dashes become first, middle, last, and
      // a lone dash uses the middle glyph. The run flag then carries over whether the next dash
      // continues this run.
      const bool dashFollows = IsDash(t, i + 2);
      const uint16_t code = inDashRun ? (dashFollows ? kTxtCodeDashMiddle : kTxtCodeDashLast)
                                      : (dashFollows ? kTxtCodeDashFirst : kTxtCodeDashMiddle);
      inDashRun = dashFollows;
      if (Txt_PutWideChar(layer, code, colours)) ++count;
      i += 2;
      continue;
    }
    const uint16_t word = static_cast<uint16_t>(b | t.at(i + 1) << 8);
    if (Txt_IsSjisLeadByte(word)) {
      // Leaving the loop here still reaches FinishString, so the text before the cut is centred
      // and revealed as usual.
      if (t.at(i + 1) == 0) break;  // a lead byte cut off at the end: no character
      if (!Txt_PutWideChar(layer, word, colours)) return -1;
      i += 2;
    } else {
      if (!Txt_PutChar(layer, static_cast<uint8_t>(b), colours)) return -1;
      i += 1;
    }
    ++count;
  }
  FinishString(layer);
  return count;
}

}  // namespace

int Txt_PutText(TextLayer* layer, const char* text, size_t length) {
  if (!tlayer::Ready(layer) || !text) return 0;
  const int count = PutRun(layer, reinterpret_cast<const uint8_t*>(text), length, layer->colours);
  // The internal -1 for a failed run becomes 0, so a caller cannot tell it from a string that put
  // nothing.
  return count < 0 ? 0 : count;
}

int Txt_PutString(TextLayer* layer, const char* text) {
  // Checked here because strlen must not be given null; the layer itself is checked in
  // Txt_PutText.
  if (!text) return 0;
  return Txt_PutText(layer, text, std::strlen(text));
}
