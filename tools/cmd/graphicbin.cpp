// vs-graphicbin: compiles text graphic definitions into "graphic.bin", or lists one.
//   vs-graphicbin OUTPUT INPUT...   INPUT: a NAME.def file or a folder of them
//   vs-graphicbin --list FILE
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/gdef_writer.h"
#include "tools/tool_common.h"

namespace {
// Compiles definition sources into one binary image, or prints the names held in an existing one.
// Building runs in stages: collect the sources from files and folders, print lint warnings, build
// the image in memory, then write it. The stages share one error string, and the first that fails
// ends the run with exit code 1 before the output is touched.
const char kHelp[] =
    "usage: vs-graphicbin OUTPUT INPUT...   compile NAME.def files (or folders of them)\n"
    "       vs-graphicbin --list FILE       list the definition names of a graphic.bin\n"
    "\n"
    "example:\n"
    "  $ vs-graphicbin game/graphic.bin defs/\n";

int Usage() { return Tool::UsageError(kHelp); }
}  // namespace

int main(int argc, char** argv) {
  if (Tool::WantsHelp(argc, argv)) return Tool::PrintHelp(kHelp);
  if (argc < 3) return Usage();
  std::string error;
  // Tested before the build form, so "--list" as the first argument is never taken as an output
  // name.
  if (std::strcmp(argv[1], "--list") == 0) {
    if (argc != 3) return Usage();
    std::vector<unsigned char> bytes;
    if (!Tool::ReadFile(argv[2], bytes)) {
      std::fprintf(stderr, "vs-graphicbin: cannot read %s\n", argv[2]);
      return 1;
    }
    std::vector<std::string> names;
    if (!Tool::GraphicBin_List(bytes.data(), bytes.size(), &names, &error)) {
      std::fprintf(stderr, "vs-graphicbin: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    for (const std::string& n : names) std::printf("%s\n", n.c_str());
    return 0;
  }
  // Everything after the output name is an input, and the count check above guarantees at least
  // one.
  std::vector<std::string> inputs(argv + 2, argv + argc);
  std::vector<Tool::GraphicDefSource> sources;
  std::vector<uint8_t> image;
  if (!Tool::GraphicBin_CollectSources(inputs, &sources, &error)) {
    std::fprintf(stderr, "vs-graphicbin: %s\n", error.c_str());
    return 1;
  }
  // Lint results are only warnings on stderr; they neither stop the build nor change the exit
  // code.
  for (const Tool::GraphicDefSource& s : sources)
    for (const std::string& w : Tool::GraphicBin_Lint(s)) std::fprintf(stderr, "vs-graphicbin: warning: %s\n", w.c_str());
  if (!Tool::GraphicBin_Build(sources, &image, &error)) {
    std::fprintf(stderr, "vs-graphicbin: %s\n", error.c_str());
    return 1;
  }
  if (!Tool::WriteFile(argv[1], std::vector<unsigned char>(image.begin(), image.end()))) {
    std::fprintf(stderr, "vs-graphicbin: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu definitions\n", argv[1], sources.size());
  return 0;
}
