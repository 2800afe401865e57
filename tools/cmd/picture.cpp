// vs-picture: draws a picture from a recipe (sizes, fills, frames and lines
// of text) and writes it in a game format.
//
//   vs-picture RECIPE OUT
//
// The format follows OUT's extension (.epa, .bmp, .tga, .th, .gra); the
// recipe's statements are listed in tools/pic_recipe.h.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/img_convert.h"
#include "tools/pic_recipe.h"
#include "tools/tool_common.h"

namespace {

const char kHelp[] =
    "usage: vs-picture RECIPE OUT\n"
    "Draws the picture RECIPE describes, one statement a line ('#' starts a comment):\n"
    "  size W H                         a transparent picture (first)\n"
    "  fill X Y W H AARRGGBB            a rectangle of one colour\n"
    "  frame X Y W H T AARRGGBB         a border T pixels wide\n"
    "  text X Y SIZE AARRGGBB \"text\"    a line of UTF-8 text, SIZE pixels high\n"
    "  ctext X Y W SIZE AARRGGBB \"text\" the same, centred in W pixels from X\n"
    "The format follows OUT's extension (.epa, .bmp, .tga, .th, .gra).\n"
    "\n"
    "example:\n"
    "  $ vs-picture dialog.txt game/graph/sys_k_win.EPA\n";

}  // namespace

int main(int argc, char** argv) {
  if (Tool::WantsHelp(argc, argv)) return Tool::PrintHelp(kHelp);
  if (argc != 3) return Tool::UsageError(kHelp);
  const std::string in = argv[1], outPath = argv[2];
  const ImgOutFormat fmt = ImgTool_FormatForPath(outPath);
  if (fmt == ImgOutFormat::Unknown) {
    std::fprintf(stderr, "vs-picture: cannot tell the output format of %s\n", outPath.c_str());
    return 2;
  }
  std::vector<unsigned char> bytes;
  if (!Tool::ReadFile(in, bytes)) {
    std::fprintf(stderr, "vs-picture: cannot read %s\n", in.c_str());
    return 1;
  }
  ImgPicture picture;
  std::string error;
  if (!Tool::PicRecipe_Draw(std::string(bytes.begin(), bytes.end()), &picture, &error)) {
    std::fprintf(stderr, "vs-picture: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  const std::vector<uint8_t> out = ImgTool_EncodePicture(picture, fmt, 0, &error);
  if (out.empty()) {
    std::fprintf(stderr, "vs-picture: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  if (!Tool::WriteFile(outPath, std::vector<unsigned char>(out.begin(), out.end()))) {
    std::fprintf(stderr, "vs-picture: cannot write %s\n", outPath.c_str());
    return 1;
  }
  return 0;
}
