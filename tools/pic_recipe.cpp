// Pictures drawn from a recipe.
#include "tools/pic_recipe.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/base/txt_sjis.h"
#include "platform/plat_text.h"
#include "text/font_data_format.h"
#include "text/font_face.h"
#include "tools/pic_canvas.h"
#include "tools/tool_common.h"

namespace Tool {
namespace {

// Bounds positions as well as sides, and keeps a picture to 4096 x 4096 pixels, 64 MiB of ARGB
// words.
constexpr int64_t kMaxSide = 4096;
constexpr int64_t kMaxTextSize = 250;

// Words of a line; a quoted word keeps its spaces (and says it was quoted).
struct Word {
  std::string text;
  // Numbers and colours must be bare and a text must be quoted, so 12 in quotes is never read as a
  // number.
  bool quoted = false;
};

// A blank line or a comment leaves the list empty, which the caller takes as nothing to do.
bool SplitLine(std::string_view line, std::vector<Word>* words, std::string* why) {
  words->clear();
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      // The next quote always closes the text. There is no escape, so a text cannot hold a quote
      // itself; two quotes in a row give an empty text.
      const size_t end = line.find('"', i + 1);
      if (end == std::string_view::npos) {
        *why = "a text without its closing quote";
        return false;
      }
      words->push_back({std::string(line.substr(i + 1, end - i - 1)), true});
      i = end + 1;
    } else {
      size_t end = i;
      // A bare word also ends at a quote, but not at '#': a#b is one word, and a comment needs a
      // blank or a closing quote before it.
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '"')
        ++end;
      words->push_back({std::string(line.substr(i, end - i)), false});
      i = end;
    }
  }
  return true;
}

// *out is written before the range is tested, so it counts only when the result is true.
bool Number(const Word& w, int64_t lo, int64_t hi, int64_t* out) {
  return !w.quoted && ParseInt(w.text, out) && *out >= lo && *out <= hi;
}

bool Colour(const Word& w, uint32_t* out) {
  std::string t = w.text;
  if (t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0) t = t.substr(2);
  // The length is tested after the prefix is gone, so 0xFF0000 is refused although it has eight
  // characters: the alpha must be spelled out.
  if (w.quoted || t.size() != 8) return false;
  uint32_t v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v << 4 | uint32_t(d);
  }
  *out = v;
  return true;
}

// The Shift-JIS characters of a UTF-8 text and the width they take.
bool TextCells(const std::string& utf8, int64_t size, std::vector<uint16_t>* codes, int64_t* width) {
  std::string sjis;
  if (!Plat_Utf8ToSjis(utf8, &sjis)) return false;
  codes->clear();
  *width = 0;
  for (size_t at = 0; at < sjis.size();) {
    const uint16_t word = Txt_WordAt(sjis.data(), at, sjis.size());
    uint16_t code;
    // A lead byte with nothing after it is taken as a single byte, so the walk never steps past
    // the end.
    if (Txt_IsSjisLeadByte(word) && at + 1 < sjis.size()) {
      code = word;
      at += 2;
    } else {
      code = static_cast<uint8_t>(sjis[at]);
      at += 1;
    }
    codes->push_back(code);
    *width += FontData_IsDoubleWidthCode(code) ? size : (size + 1) / 2;
  }
  return true;
}

bool DrawText(PicCanvas& canvas, int64_t x, int64_t y, int64_t size, uint32_t colour, const std::vector<uint16_t>& codes,
              std::string* why) {
  TextFont* font = Font_Create(kFontKindGothic, int(size));
  if (!font) {
    *why = "no Gothic face to draw text with";
    return false;
  }
  FontContext context;
  context.font = font;
  for (uint16_t code : codes) {
    const bool wide = FontData_IsDoubleWidthCode(code);
    // Must agree with the width TextCells adds up, or centred text would sit off centre. An odd
    // size rounds up: 15 gives 8 pixels for a narrow character.
    const int w = wide ? int(size) : int(size + 1) / 2;
    // One coverage byte a pixel, zeroed anew for each character so that nothing of the previous
    // glyph remains.
    std::vector<uint8_t> cover(size_t(w) * size_t(size));
    Font_RenderGlyph(wide, int(size), w, code, cover.data(), &context);
    for (int64_t j = 0; j < size; ++j)
      for (int64_t i = 0; i < w; ++i) canvas.Blend(x + i, y + j, colour, cover[size_t(j) * w + size_t(i)]);
    x += w;
  }
  // The font belongs to this call and is released here, after the last glyph that uses it through
  // the context.
  Font_Delete(font);
  return true;
}

// Carries out one line's statement; w must hold at least one word. Each branch checks its words
// before it draws, so a refused statement leaves the picture unchanged.
bool Statement(const std::vector<Word>& w, ImgPicture* out, std::string* why) {
  const std::string& op = w[0].text;
  int64_t n[6] = {};
  uint32_t colour = 0;
  if (op == "size") {
    if (w.size() != 3 || !Number(w[1], 1, kMaxSide, &n[0]) || !Number(w[2], 1, kMaxSide, &n[1])) {
      *why = "size W H: two sides of 1 to 4096";
      return false;
    }
    // A side is at least 1, so a width other than 0 doubles as the mark that size was seen.
    if (out->width) {
      *why = "a second size";
      return false;
    }
    out->width = uint32_t(n[0]);
    out->height = uint32_t(n[1]);
    out->pixels.assign(size_t(n[0]) * size_t(n[1]), 0u);
    return true;
  }
  if (!out->width) {
    *why = "size must come first";
    return false;
  }
  PicCanvas canvas(out);
  if (op == "fill" || op == "frame") {
    // The counts include the statement's own word: fill has four numbers and a colour, 6 in all,
    // and frame one number more.
    const size_t count = op == "fill" ? 6 : 7;
    if (w.size() != count || !Colour(w[count - 1], &colour)) {
      *why = op == "fill" ? "fill X Y W H AARRGGBB" : "frame X Y W H T AARRGGBB";
      return false;
    }
    for (size_t i = 0; i + 2 < count; ++i) {
      if (!Number(w[i + 1], -kMaxSide, kMaxSide, &n[i])) {
        *why = "a position or size outside -4096..4096";
        return false;
      }
    }
    if (op == "fill") {
      canvas.Fill(n[0], n[1], n[2], n[3], colour);
    } else {
      canvas.Frame(n[0], n[1], n[2], n[3], n[4], colour);
    }
    return true;
  }
  if (op == "text" || op == "ctext") {
    const bool centred = op == "ctext";
    const size_t count = centred ? 7 : 6;
    if (w.size() != count || !w[count - 1].quoted || !Colour(w[count - 2], &colour)) {
      *why = centred ? "ctext X Y W SIZE AARRGGBB \"text\"" : "text X Y SIZE AARRGGBB \"text\"";
      return false;
    }
    // The last two words are the colour and the text, so this reads three numbers for text and
    // four for ctext.
    for (size_t i = 0; i + 3 < count; ++i) {
      if (!Number(w[i + 1], -kMaxSide, kMaxSide, &n[i])) {
        *why = "a position outside -4096..4096";
        return false;
      }
    }
    const int64_t size = centred ? n[3] : n[2];
    if (size < 1 || size > kMaxTextSize) {
      *why = "a text size of 1 to 250";
      return false;
    }
    std::vector<uint16_t> codes;
    int64_t width = 0;
    if (!TextCells(w[count - 1].text, size, &codes, &width)) {
      *why = "a character Shift-JIS does not have";
      return false;
    }
    // A text 40 wide in a W of 100 starts 30 pixels in; one 140 wide starts 20 pixels left of X
    // and hangs over equally on both sides.
    const int64_t x = centred ? n[0] + (n[2] - width) / 2 : n[0];
    return DrawText(canvas, x, n[1], size, colour, codes, why);
  }
  *why = "unknown statement: " + op;
  return false;
}

}  // namespace

// Runs the recipe line by line and stops at the first error; *out then still holds what the
// earlier lines drew.
bool PicRecipe_Draw(const std::string& recipe, ImgPicture* out, std::string* error) {
  *out = ImgPicture{};
  size_t start = 0;
  int line = 0;
  std::vector<Word> words;
  // The equal case gives an empty recipe one pass and ends the loop after the last line, whose end
  // + 1 lies past the size.
  while (start <= recipe.size()) {
    size_t end = recipe.find('\n', start);
    if (end == std::string::npos) end = recipe.size();
    ++line;
    std::string why;
    if (!SplitLine(std::string_view(recipe).substr(start, end - start), &words, &why) ||
        (!words.empty() && !Statement(words, out, &why))) {
      *error = "line " + std::to_string(line) + ": " + why;
      return false;
    }
    start = end + 1;
  }
  if (!out->width) {
    *error = "no size statement";
    return false;
  }
  // Judged from the finished pixels: a picture wholly covered by opaque colour counts as having no
  // alpha, and a single pixel below FF is enough for the opposite.
  out->hasAlpha = std::any_of(out->pixels.begin(), out->pixels.end(), [](uint32_t p) { return (p >> 24) != 0xFF; });
  return true;
}

}  // namespace Tool
