// vs-optart: writes the option screen's pictures into a game's graph folder;
// see kUsage.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/img_format.h"
#include "tools/img_writers.h"
#include "tools/opt_art.h"
#include "tools/tool_common.h"

namespace {

// Paints the option screen's pictures in memory, then encodes each as a 32-bit EPA and writes it
// into the given folder under the name the picture carries. The pictures are handled one after
// another and the first failure ends the run, so files written before it stay in the folder.
const char kUsage[] =
    "usage: vs-optart GRAPH_FOLDER\n"
    "Writes the option screen's pictures (sys_o_files02.EPA, sys_o_info02.EPA,\n"
    "sys_o_base01.EPA, sys_o_base_btn_kage.EPA) into GRAPH_FOLDER as 32-bit EPA\n"
    "files, painted to match the screen's layout: numbered faces, captions and\n"
    "hover labels, the sliders' parts, the readout digits and the frame.\n"
    "example: vs-optart game/graph\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string folder = argv[1];
  for (const OptArtPicture& p : OptArt_Paint()) {
    EpaImageDesc desc;
    // Fills the descriptor that the encoder below turns into file bytes, so it must succeed first.
    if (!ImgTool_EpaFromPixels(p.pixels.data(), uint32_t(p.width), uint32_t(p.height), ImgFormat::kEpaCode32, &desc)) {
      std::fprintf(stderr, "vs-optart: %s: cannot encode\n", p.name.c_str());
      return 1;
    }
    const std::vector<uint8_t> epa = ImgTool_EncodeEpa(desc);
    const std::string path = folder + "/" + p.name;
    // An empty encoding is caught before the write, which would otherwise leave an empty file;
    // both cases share one message.
    if (epa.empty() || !Tool::WriteFile(path, std::vector<unsigned char>(epa.begin(), epa.end()))) {
      std::fprintf(stderr, "vs-optart: %s: cannot write\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
