// vs-imgconv: turns pictures into game images.
//
//   vs-imgconv [--format epa|bmp|tga|th|thum] [--bpp 8|24|32] [--add-border]
//              [--diff-base PICTURE --base-name NAME] IN OUT
//   vs-imgconv --info FILE
//
// IN is a PNG or netpbm picture (P5, P6, P7) or any game image; the output format
// follows --format or the extension of OUT (.epa .bmp .tga .th .gra). With
// --diff-base the output is a differential EPA holding only the rectangle in
// which IN differs from PICTURE, naming NAME (the base's file name in graph\).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/img_decode.h"
#include "tools/img_convert.h"
#include "tools/tool_common.h"

namespace {

// Decodes one picture, optionally adds a border or compares it with a base picture, and encodes it
// in the chosen game format. Options and the two file names may come in any order, because all
// arguments are scanned before any picture is loaded. The format is settled before decoding, so an
// unknown one fails early with exit code 2, while read, encode and write failures give 1. The info
// option is separate: it answers from within the scan and ends the program.
const char kHelp[] =
    "usage: vs-imgconv [--format epa|bmp|tga|th|thum] [--bpp 8|24|32] [--add-border]\n"
    "                  [--diff-base PICTURE --base-name NAME] IN OUT\n"
    "       vs-imgconv --info FILE\n"
    "IN is a PNG or netpbm picture or a game image; the format follows --format or OUT's extension.\n"
    "Pictures the script names as file\"NAME\" go to graph\\NAME.epa in the game folder.\n"
    "\n"
    "example:\n"
    "  $ vs-imgconv bg01.png game/graph/bg01.epa\n";

int Usage() { return Tool::UsageError(kHelp); }

// Prints its own message on failure, so callers only need to return. It serves both the input and
// the difference base, which can therefore be of the same kinds of picture.
bool Load(const std::string& path, ImgPicture* picture) {
  std::vector<unsigned char> bytes;
  if (!Tool::ReadFile(path, bytes)) {
    std::fprintf(stderr, "vs-imgconv: cannot read %s\n", path.c_str());
    return false;
  }
  std::string error;
  if (!ImgTool_ReadPicture(bytes, picture, &error)) {
    std::fprintf(stderr, "vs-imgconv: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (Tool::WantsHelp(argc, argv)) return Tool::PrintHelp(kHelp);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string format, diffBase, baseName;
  int bpp = 0;
  bool addBorder = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not see
    // it again as a file name. At the end of the list it returns false and leaves i and *out
    // alone. The reference a still names the option word after i has moved.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    // Acts at once: options before it have no effect and arguments after its value are not looked
    // at.
    if (a == "--info") {
      if (!value(&v)) return Usage();
      std::vector<unsigned char> bytes;
      // The comma expression prints the message and then yields 1 as the exit code.
      if (!Tool::ReadFile(v, bytes)) return std::fprintf(stderr, "vs-imgconv: cannot read %s\n", v.c_str()), 1;
      int w = 0, h = 0, b = 0;
      if (!Tex_ReadImageSize(bytes.data(), bytes.size(), &w, &h, &b))
        return std::fprintf(stderr, "vs-imgconv: %s: not a game image\n", v.c_str()), 1;
      std::printf("%s: %d x %d, %d bits per pixel\n", v.c_str(), w, h, b);
      return 0;
    } else if (a == "--format") {
      if (!value(&format)) return Usage();
    } else if (a == "--bpp") {
      if (!value(&v)) return Usage();
      // bpp stays 0 when the option is absent, and that 0 is passed on to the encoder as it is.
      bpp = std::atoi(v.c_str());
    } else if (a == "--add-border") {
      addBorder = true;
    } else if (a == "--diff-base") {
      if (!value(&diffBase)) return Usage();
    } else if (a == "--base-name") {
      if (!value(&baseName)) return Usage();
    } else if (!a.empty() && a[0] == '-') {
      // A word that starts with '-' is refused here, so a mistyped option is not mistaken for a
      // file.
      return Usage();
    } else {
      // Order matters among the plain names: the first is the input, the second the output.
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Usage();
  // An explicit --format wins over the output's extension.
  const ImgOutFormat fmt = format.empty() ? ImgTool_FormatForPath(files[1]) : ImgTool_FormatByName(format);
  if (fmt == ImgOutFormat::Unknown) {
    std::fprintf(stderr, "vs-imgconv: cannot tell the output format; use --format\n");
    return 2;
  }

  ImgPicture picture;
  if (!Load(files[0], &picture)) return 1;
  if (addBorder) picture = ImgTool_AddBorder(picture);
  std::string error;
  std::vector<uint8_t> out;
  if (!diffBase.empty()) {
    if (fmt != ImgOutFormat::Epa || baseName.empty()) {
      std::fprintf(stderr, "vs-imgconv: --diff-base needs EPA output and --base-name\n");
      return 2;
    }
    ImgPicture base;
    if (!Load(diffBase, &base)) return 1;
    // The base gets the same border as the picture; otherwise the two would differ in geometry and
    // the comparison would not line up.
    if (addBorder) base = ImgTool_AddBorder(base);
    out = ImgTool_EncodeDiffPicture(base, picture, bpp, baseName, &error);
  } else {
    out = ImgTool_EncodePicture(picture, fmt, bpp, &error);
  }
  // Both encoders report failure through an empty result, with the reason in error.
  if (out.empty()) {
    std::fprintf(stderr, "vs-imgconv: %s: %s\n", files[0].c_str(), error.c_str());
    return 1;
  }
  if (!Tool::WriteFile(files[1], std::vector<unsigned char>(out.begin(), out.end()))) {
    std::fprintf(stderr, "vs-imgconv: cannot write %s\n", files[1].c_str());
    return 1;
  }
  return 0;
}
