// vs-check GAMEFOLDER: lists what the game's script names that the folder lacks.
#include <cstdio>
#include <string>

#include "tools/game_check.h"
#include "tools/tool_common.h"

namespace {
// Runs the check on one game folder and turns its report into lines and an exit code. Findings go
// to stdout, while a check that could not run goes to stderr. Both end with exit code 1, so a
// caller has to look at the stream to tell them apart.
const char kHelp[] =
    "usage: vs-check GAMEFOLDER\n"
    "Opens GAMEFOLDER as the game does (loose folders, archive.dat and the other packs, graphic.bin)\n"
    "and lists each file the script needs that is not there: pictures and graphic definitions the\n"
    "script names, the pictures those definitions name, the message window's art and wait icons,\n"
    "font data, animations and sounds. Exit code 0 when nothing is missing, 1 otherwise.\n"
    "\n"
    "example:\n"
    "  $ vs-check game/\n"
    "  missing graph\\sys_mw_w0101w.EPA: window art of winstyle 0, 0, 1 at script offset 96\n";
}  // namespace

int main(int argc, char** argv) {
  if (Tool::WantsHelp(argc, argv)) return Tool::PrintHelp(kHelp);
  if (argc != 2) return Tool::UsageError(kHelp);
  GameCheckReport report;
  std::string error;
  // False means there is no usable report, which is different from a report that lists missing
  // files.
  if (!GameCheck_Run(argv[1], &report, &error)) {
    std::fprintf(stderr, "vs-check: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  for (const std::string& m : report.missing) std::printf("missing %s\n", m.c_str());
  // The summary line appears only when the list is empty, so output with findings holds nothing
  // but "missing" lines.
  if (report.missing.empty()) std::printf("%s: nothing missing (%d names checked)\n", argv[1], report.namesChecked);
  return report.missing.empty() ? 0 : 1;
}
