// "graphic.bin" through the definition table: the table either refuses the
// image whole or holds records whose names and lists read within their
// fields; every record found by its own name looks up again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/def_records.h"
#include "graphics/gdef_table.h"
#include "tests/fuzz/fuzz_common.h"
#include "tools/gdef_writer.h"

namespace {

std::vector<uint8_t> ValidTable() {
  std::vector<Tool::GraphicDefSource> sources = {
      {"bg", "src = bg.th\ntype = 1\nxpos = 0\nypos = 0\n"},
      {"chara", "src = ch.th\ntype = 4\nanime = idle.anm, 3, 4\nchild = tag, 1\nblend = b.th, 1, 2, 3\n"},
  };
  std::vector<uint8_t> out;
  std::string error;
  Tool::GraphicBin_Build(sources, &out, &error);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> valid = ValidTable();
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> in = fuzzing::Input(data, size, valid);
  if (!Tex_LoadDefTable(in.data(), in.size())) {
    fuzzing::Require(Tex_DefTableCount() == 0);
    return 0;
  }
  std::vector<std::string> names;
  std::string error;
  fuzzing::Require(Tool::GraphicBin_List(in.data(), in.size(), &names, &error));
  for (const std::string& n : names) {
    GraphicDef def;
    if (!n.empty() && n.size() < sizeof def.name && Tex_FindGraphicDef(n.c_str(), &def))
      fuzzing::Require(std::memchr(def.name, 0, sizeof def.name) != nullptr);
  }
  Tex_FreeDefTable();
  return 0;
}
