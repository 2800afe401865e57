// vs-sysart: draws the art of the save and load screens into a game folder.
//
//   vs-sysart GAME_FOLDER
//     writes the sheets of the grid and list screens as GAME_FOLDER/graph/*.EPA
#include <cstdio>
#include <string>

#include "tools/sysart_save.h"
#include "tools/tool_common.h"

namespace {

const char kHelp[] =
    "usage: vs-sysart GAME_FOLDER\n"
    "Draws the save and load screens' sheets into GAME_FOLDER/graph.\n"
    "\n"
    "example:\n"
    "  $ vs-sysart game\n";

}  // namespace

int main(int argc, char** argv) {
  if (Tool::WantsHelp(argc, argv)) return Tool::PrintHelp(kHelp);
  if (argc != 2) return Tool::UsageError(kHelp);
  std::string error;
  if (!SysArt_WriteSaveScreenSheets(argv[1], &error)) {
    std::fprintf(stderr, "vs-sysart: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
