// vs-picture: draws pictures and writes them in a game format: a picture from
// a recipe (sizes, fills, frames and lines of text), or the system screens'
// art into a game folder.
//
//   vs-picture RECIPE OUT
//   vs-picture --save-screens GAME_FOLDER
//   vs-picture --option-screen GAME_FOLDER
//
// A recipe's format follows OUT's extension (.epa, .bmp, .tga, .th, .gra);
// its statements are listed in tools/pic_recipe.h. The screens' art is
// tools/sys_art.h, written as 32-bit EPA files into GAME_FOLDER/graph.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/img_convert.h"
#include "tools/pic_recipe.h"
#include "tools/sys_art.h"
#include "tools/tool_common.h"

namespace {

const char kHelp[] =
    "usage: vs-picture RECIPE OUT\n"
    "       vs-picture --save-screens GAME_FOLDER\n"
    "       vs-picture --option-screen GAME_FOLDER\n"
    "Draws the picture RECIPE describes, one statement a line ('#' starts a comment):\n"
    "  size W H                         a transparent picture (first)\n"
    "  fill X Y W H AARRGGBB            a rectangle of one colour\n"
    "  frame X Y W H T AARRGGBB         a border T pixels wide\n"
    "  text X Y SIZE AARRGGBB \"text\"    a line of UTF-8 text, SIZE pixels high\n"
    "  ctext X Y W SIZE AARRGGBB \"text\" the same, centred in W pixels from X\n"
    "The format follows OUT's extension (.epa, .bmp, .tga, .th, .gra).\n"
    "--save-screens draws the save and load screens' sheets into GAME_FOLDER/graph.\n"
    "--option-screen paints the option screen's pictures (sys_o_files02.EPA,\n"
    "sys_o_info02.EPA, sys_o_base01.EPA, sys_o_base_btn_kage.EPA) into\n"
    "GAME_FOLDER/graph to match the screen's layout: numbered faces, captions and\n"
    "hover labels, the sliders' parts, the readout digits and the frame.\n"
    "\n"
    "examples:\n"
    "  $ vs-picture dialog.txt game/graph/sys_k_win.EPA\n"
    "  $ vs-picture --save-screens game\n"
    "  $ vs-picture --option-screen game\n";

int DrawRecipe(const std::string& in, const std::string& outPath) {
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

int WriteArt(const std::vector<SysArtPicture>& pictures, const std::string& game) {
  std::string error;
  if (!SysArt_Write(pictures, game + "/graph", &error)) {
    std::fprintf(stderr, "vs-picture: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (Tool::WantsHelp(argc, argv)) return Tool::PrintHelp(kHelp);
  if (argc != 3) return Tool::UsageError(kHelp);
  const std::string first = argv[1], second = argv[2];
  if (first == "--save-screens") return WriteArt(SysArt_SaveScreenSheets(), second);
  if (first == "--option-screen") return WriteArt(SysArt_OptionScreenPictures(), second);
  if (first.rfind("--", 0) == 0) return Tool::UsageError(kHelp);
  return DrawRecipe(first, second);
}
