// Definition text: graphic definitions (".def" files and "graphic.bin"
// sources), BGM.ini entries, GAME.ini settings, the "file" lines of
// archive.ini, and the named and numbered sections. The text is given
// NUL-terminated, as the loaders hand it over; a definition that parses must
// survive the binary form the tools write and the engine reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/def_parser.h"
#include "core/base/def_records.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string validText =
      "[main]\nsrc = bg.th\ntype = 1\nxpos = 0x10\nypos = -5\nanime = idle.anm, 3, 4\nchild = tag, 1\n"
      "blend = over.th, 1, 2, 3, 0, 0, 0, 0\n; comment\n[2]\ntrack = \"song one.ogg\", 500, 1.5\n"
      "gametitle = \"Demo\"\nfile = a.dat\nfile = b.dat\n";
  static const std::vector<uint8_t> valid(validText.begin(), validText.end());
  if (size > (1u << 18)) return 0;
  std::vector<uint8_t> in = fuzzing::Input(data, size, valid);
  in.push_back(0);
  const char* text = reinterpret_cast<const char*>(in.data());

  GraphicDef def;
  if (Def_ParseGraphicDefinition(text, &def)) {
    std::vector<uint8_t> bin(kGraphicDefSize);
    Def_WriteGraphicDef(def, bin.data());
    GraphicDef back;
    fuzzing::Require(Def_ReadGraphicDef(bin.data(), bin.size(), &back));
  }
  BgmEntry bgm;
  Def_ParseBgmEntry(text, &bgm);
  GameSettings settings;
  Def_ParseGameSettings(text, &settings);
  std::vector<std::string> files;
  Def_CollectFileKeys(text, &files);
  std::vector<char> section(in.size() + 1);
  Def_CopyNamedSection(text, "main", section.data(), section.size());
  Def_CopyNumberedSection(text, 2, section.data(), section.size());
  char small[8];
  Def_CopyNamedSection(text, "main", small, sizeof small);
  Txt_CountChars(text);
  int32_t i = 0;
  float f = 0;
  int64_t l = 0;
  Def_ParseIntOrSymbol(text, &i);
  Def_ParseFloatOrSymbol(text, &f);
  Def_ParseInt64(text, &l);
  Def_ParseUInt(text, &i);
  return 0;
}
