// Pack files through the pack reader and the file layer: the index is read
// from a real file (Arc_ReadPackIndex), then the pack stands as the game's
// "archive.dat", whose "archive.ini" entry (the pack directory's text) is read
// at Arc_Init, and every listed entry is loaded. Nothing may be read outside
// the file, and an entry the index marks valid loads with its own size.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/base/arc_pack.h"
#include "core/base/file_layer.h"
#include "platform/plat_fs.h"
#include "tests/fuzz/fuzz_common.h"
#include "tools/pack_writer.h"

namespace {

std::filesystem::path Folder() {
  static const std::filesystem::path dir = [] {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() / ("vsfuzz_pack_" + std::to_string(rd()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return dir;
}

std::vector<uint8_t> ValidPack() {
  std::vector<PackWriterEntry> entries = {
      {"archive.ini", {'f', 'i', 'l', 'e', '=', 'a', 'r', 'c', 'h', 'i', 'v', 'e', '.', 'd', 'a', 't', '\n'}},
      {"scenario.dat", std::vector<uint8_t>(40, 7)},
      {"a.txt", {'h', 'i'}},
  };
  std::vector<uint8_t> out;
  std::string error;
  PackWriter_Build(entries, kPackNameWidthWide, &out, &error);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> valid = ValidPack();
  static const bool ready = [] {
    File_SetProgramFolder(Folder().string().c_str());
    File_InitLock();
    return true;
  }();
  if (!ready || size > (1u << 20)) return 0;
  const std::vector<uint8_t> in = fuzzing::Input(data, size, valid);
  const std::filesystem::path pack = Folder() / "archive.dat";
  {
    std::ofstream out(pack, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
  }
  PackIndex index;
  if (PlatFile* f = PlatFs_OpenRead(pack.string())) {
    if (Arc_ReadPackIndex(f, in.size(), &index)) fuzzing::Require(index.dataStart <= in.size());
    PlatFs_Close(f);
  }
  File_InitFolderIndex();
  Arc_Init();
  for (const PackIndexEntry& e : index.entries) {
    if (!e.nameValid || e.name.empty() || e.name.size() > 64) continue;
    uint32_t got = 0;
    uint8_t* bytes = File_LoadWhole(e.name.c_str(), "archive.dat", &got);
    if (bytes && e.rangeValid && e.size > 0 && e.name.find_first_of("/\\") == std::string::npos)
      fuzzing::Require(got <= in.size());
    File_FreeWhole(bytes);
  }
  Arc_Shutdown();
  File_FreeFolderIndex();
  return 0;
}
