// Scene save blocks through the scene restore, on the real sprite factories
// and graphic cache (fake textures, a game folder with two definitions). A
// block the restore takes whole saves again to a block that restores whole
// and saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "core/base/cfg_config.h"
#include "core/base/file_layer.h"
#include "graphics/gcache.h"
#include "graphics/gcache_texfake.h"
#include "graphics/gfx_device.h"
#include "scene/anm_player.h"
#include "scene/gfx_front.h"
#include "scene/scene_save.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "tests/fuzz/fuzz_common.h"
#include "tools/img_writers.h"

namespace {

void Write(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<std::streamsize>(bytes.size()));
}
void Write(const std::filesystem::path& p, const std::string& text) {
  Write(p, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> Save() {
  std::vector<uint8_t> out(Spr_SaveScene(nullptr, 0, kSceneSaveMaxLayer));
  if (!out.empty()) Spr_SaveScene(out.data(), out.size(), kSceneSaveMaxLayer);
  return out;
}

void Clear() {
  Spr_DestroyAll();
  Spr_ResetScene();
}

bool Start(std::vector<uint8_t>* valid) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("vsfuzz_scene_" + std::to_string(rd()));
  const std::vector<uint32_t> px(16 * 8, 0xFF336699u);
  Write(dir / "graph" / "bg.th", ImgTool_EncodeTh(px.data(), 16, 8));
  Write(dir / "graph" / "bg.def", std::string("src = bg.th\ntype = 1\nxpos = 0\nypos = 0\n"));
  Write(dir / "graph" / "chara.def", std::string("src = bg.th\ntype = 4\nchild = bg, 1\n"));
  File_SetProgramFolder(dir.string().c_str());
  File_InitLock();
  static CFakeTexFactory fake;
  fake.Install();
  App_WireGraphicCache();
  Spr_Services().animRelease = Anm_DeletePlayer;  // as the engine wires it: players die with their sprites
  Tex_InitCache();
  g_GraphicsReady = 1;
  Spr_ResetScene();
  // A valid block: a background, a character with its child, a plane, a
  // script sprite on layer 22.
  Spr_AddFromDef("bg", -1, 0, 0);
  const uint32_t c = Spr_AddFromDef("chara", 3, 0, 0);
  if (Sprite* ch = Spr_FindById(c)) {
    Spr_SetPos(ch, 12.5f, 40.0f, false);
    Spr_SetAlpha(ch, 200, false);
    Spr_SetRaster(ch, 4.0f, 0.5f, 3, false);
  }
  Spr_AddColourPlane(0, 0x40ff0000u, 2, 0);
  Spr_AddFromDef("bg", -1, 7, 21);
  *valid = Save();
  Clear();
  return !valid->empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> valid;
  static const bool ready = Start(&valid);
  if (!ready || size > (1u << 20)) return 0;
  const std::vector<uint8_t> in = fuzzing::Input(data, size, valid);
  Clear();
  const int32_t whole = Spr_RestoreScene(in.data(), in.size());
  const std::vector<uint8_t> again = Save();
  Clear();
  if (whole && !again.empty()) {
    fuzzing::Require(Spr_RestoreScene(again.data(), again.size()) == 1);
    fuzzing::Require(Save() == again);
  }
  Clear();
  return 0;
}
