// vs-fontdata: writes a prerendered font file (fontdata.NNN).
//
//   vs-fontdata OUT --size N [--face KIND] [--ascii] [--chars FILE] [--utf8 FILE] [--dashes]
//               [--custom N=FILE.pgm]...
//
// --face KIND   font kind to render characters with (1-4, plus 0x10000 bold,
//               0x20000 italic; default 1)
// --ascii       the printable ASCII characters 0x20-0x7E
// --chars FILE  every character of a Shift-JIS text file (line ends skipped)
// --utf8 FILE   the same for a UTF-8 text file (converted to Shift-JIS)
// --dashes      the dash-run pieces 0xFF64, 0xFF65, 0xFF66
// --custom N=F  custom glyph 0xFF00 + N (0..255) from a size x size PGM image
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plat_text.h"
#include "text/font_data_format.h"
#include "core/base/txt_sjis.h"
#include "tools/font_writer.h"
#include "tools/tool_common.h"

namespace {

// Collects a set of character codes from the options, renders each through one font kind, adds
// dash pieces and custom images, and writes the result as a single font file. Options are parsed
// completely first, because the writer needs the glyph size at construction and the size may come
// last on the command line. Text files are all reduced to Shift-JIS codes in a shared set before
// anything is rendered. The output is written only at the end, so a failure before that leaves no
// new file.
const char kHelp[] =
    "usage: vs-fontdata OUT --size N [--face KIND] [--ascii] [--chars FILE] [--utf8 FILE]\n"
    "                   [--dashes] [--custom N=FILE.pgm]...\n"
    "  --face KIND   font kind to render with (1-4, plus 0x10000 bold, 0x20000 italic; default 1)\n"
    "  --ascii       the printable ASCII characters\n"
    "  --chars FILE  every character of a Shift-JIS text file; --utf8 FILE the same for UTF-8\n"
    "  --dashes      the dash-run pieces; --custom N=F glyph 0xFF00+N from a size x size PGM\n"
    "OUT is named fontdata.NNN: the game uses it for font kind NNN (the message window uses 5-8).\n"
    "\n"
    "example:\n"
    "  $ vs-fontdata game/fontdata.005 --size 29 --ascii --utf8 lines.txt --dashes\n";

int Usage() { return Tool::UsageError(kHelp); }

// Accepts a number only when the whole text is used and it lies in lo..hi, both included. Base 0
// lets strtol take decimal, 0x hex and leading-zero octal, so "0x10" gives 16 and "12a" is refused
// at the 'a'. On failure *out keeps its old value.
bool ParseInt(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 0);
  if (!end || end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (Tool::WantsHelp(argc, argv)) return Tool::PrintHelp(kHelp);
  if (argc < 2) return Usage();
  const std::string out = argv[1];
  long size = 0, face = 1;
  bool ascii = false, dashes = false;
  std::vector<std::pair<std::string, bool>> charFiles;  // path, UTF-8
  std::vector<std::pair<int, std::string>> customs;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but stands last matches no branch below and ends in the usage
    // text.
    const bool hasValue = i + 1 < argc;
    if (arg == "--size" && hasValue) {
      if (!ParseInt(argv[++i], 1, kGlyphMaxSize, &size)) {
        std::fprintf(stderr, "vs-fontdata: --size must be 1..%d\n", kGlyphMaxSize);
        return 2;
      }
    } else if (arg == "--face" && hasValue) {
      if (!ParseInt(argv[++i], 0, 0x3FFFF, &face)) return Usage();
    } else if (arg == "--ascii") {
      ascii = true;
    } else if (arg == "--dashes") {
      dashes = true;
    } else if (arg == "--chars" && hasValue) {
      charFiles.emplace_back(argv[++i], false);
    } else if (arg == "--utf8" && hasValue) {
      charFiles.emplace_back(argv[++i], true);
    } else if (arg == "--custom" && hasValue) {
      const std::string custom = argv[++i];
      // The first '=' splits the argument, so the path may contain more of them: "3=a=b.pgm" gives
      // n = 3 and the path "a=b.pgm".
      const size_t eq = custom.find('=');
      long n = 0;
      if (eq == std::string::npos || !ParseInt(custom.substr(0, eq).c_str(), 0, 255, &n))
        return Usage();
      customs.emplace_back(static_cast<int>(n), custom.substr(eq + 1));
    } else {
      return Usage();
    }
  }
  // Zero can only mean that --size was not given, since the parser above refuses values below 1.
  if (size == 0) return Usage();

  CFontDataWriter writer(static_cast<int>(size));
  // The set drops characters that occur more than once and hands the codes to the writer in
  // ascending order, whatever the order of the options and files.
  std::set<uint16_t> codes;
  if (ascii)
    for (uint16_t c = 0x20; c < 0x7F; ++c) codes.insert(c);
  for (const auto& [path, utf8] : charFiles) {
    std::vector<unsigned char> text;
    if (!Tool::ReadFile(path, text)) {
      std::fprintf(stderr, "vs-fontdata: cannot read %s\n", path.c_str());
      return 1;
    }
    if (utf8) {
      std::string sjis;
      if (!Plat_Utf8ToSjis(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                           &sjis)) {
        std::fprintf(stderr, "vs-fontdata: %s holds characters Shift-JIS does not have\n",
                     path.c_str());
        return 1;
      }
      // From here on both kinds of file are Shift-JIS bytes, so one loop can split them.
      text.assign(sjis.begin(), sjis.end());
    }
    const char* p = reinterpret_cast<const char*>(text.data());
    for (size_t at = 0; at < text.size();) {
      const uint16_t word = Txt_WordAt(p, at, text.size());
      // A two-byte character advances by two, so its second byte is never taken for a character of
      // its own. A lead byte that is the last byte of the file has no partner and takes the
      // single-byte branch.
      if (Txt_IsSjisLeadByte(word) && at + 1 < text.size()) {
        codes.insert(word);
        at += 2;
      } else {
        // Bytes below 0x20, such as line ends and tabs, are not characters to draw.
        if (text[at] >= 0x20) codes.insert(text[at]);
        at += 1;
      }
    }
  }
  for (uint16_t code : codes) {
    if (FontData_IsCustomCode(code)) continue;  // custom glyphs come from --custom
    if (!writer.AddFromFont(static_cast<int32_t>(face), code)) {
      std::fprintf(stderr, "vs-fontdata: font kind %ld cannot be made\n", face);
      return 1;
    }
  }
  if (dashes) writer.AddDashPieces();
  for (const auto& [n, path] : customs) {
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    if (!FontTool_ReadPgm(path, &w, &h, &pixels)) {
      std::fprintf(stderr, "vs-fontdata: %s is not a binary 8-bit PGM image\n", path.c_str());
      return 1;
    }
    // PGM pixels go into the glyph as they are, without scaling, so both sides must equal the
    // font's size.
    if (w != size || h != size) {
      std::fprintf(stderr, "vs-fontdata: %s is %dx%d, a custom glyph must be %ldx%ld\n",
                   path.c_str(), w, h, size, size);
      return 1;
    }
    // The number is an offset from the custom base: with 0xFF00, n = 3 becomes code 0xFF03.
    writer.Add(static_cast<uint16_t>(kGlyphCustomBase + n), pixels);
  }
  if (!writer.WriteFile(out)) {
    std::fprintf(stderr, "vs-fontdata: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s: %d glyphs of size %ld\n", out.c_str(), writer.glyphCount(), size);
  return 0;
}
