// vs-anm: builds ANM animation files from their text form, or lists one.
//   vs-anm build IN.txt OUT.anm
//   vs-anm dump FILE.anm
#include <cstdio>
#include <string>
#include <vector>

#include "tools/anm_writer.h"
#include "tools/tool_common.h"

namespace {
// Turns one command line into one conversion between the text form and ANM bytes. The input file
// is read whole before the command word is looked at, so an unreadable path is reported even when
// the command is unknown. A build compiles in memory and opens the output only after that
// succeeded; a dump goes to stdout. A command with the wrong number of arguments falls through
// both branches to the usage text.
const char kHelp[] =
    "usage: vs-anm build IN.txt OUT.anm   compile the text form\n"
    "       vs-anm dump FILE.anm          list a file in the text form\n"
    "\n"
    "example:\n"
    "  $ vs-anm build demo/anm/title_bob.txt game/graph/title_bob.anm\n"
    "  $ vs-anm dump game/graph/title_bob.anm\n";

int Usage() { return Tool::UsageError(kHelp); }
}  // namespace

int main(int argc, char** argv) {
  if (Tool::WantsHelp(argc, argv)) return Tool::PrintHelp(kHelp);
  if (argc < 3) return Usage();
  const std::string cmd = argv[1];
  std::vector<unsigned char> input;
  if (!Tool::ReadFile(argv[2], input)) {
    std::fprintf(stderr, "vs-anm: cannot read %s\n", argv[2]);
    return 1;
  }
  if (cmd == "build" && argc == 4) {
    std::vector<uint8_t> out;
    std::string error;
    if (!Tool::AnmText_Compile(std::string(input.begin(), input.end()), out, &error)) {
      std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
      return 1;
    }
    if (!Tool::WriteFile(argv[3], std::vector<unsigned char>(out.begin(), out.end()))) {
      std::fprintf(stderr, "vs-anm: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  // The listing is gathered in a string and printed only on success, so a file with an unknown
  // magic leaves stdout empty.
  if (cmd == "dump" && argc == 3) {
    std::string listing;
    if (!Tool::AnmText_Dump(input.data(), input.size(), &listing)) {
      std::fprintf(stderr, "vs-anm: %s is not an ANM file\n", argv[2]);
      return 1;
    }
    std::fputs(listing.c_str(), stdout);
    return 0;
  }
  return Usage();
}
