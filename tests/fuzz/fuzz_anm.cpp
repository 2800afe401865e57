// ANM animation files through the loader and the player: loaded from memory
// (the exact-size buffer, so any read past it is seen), played by version
// (section 0, or a widget state), and stepped a few seconds of frames on a
// real sprite. Pictures are fake cache entries that are counted, and every
// reference the player took must be given back when the sprite goes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/gfx_device.h"
#include "scene/anm_player.h"
#include "scene/anm_services.h"
#include "scene/spr_store.h"
#include "tests/fuzz/fuzz_common.h"
#include "tools/anm_writer.h"

namespace {

std::map<GraphicCacheEntry*, int>& Refs() {
  static std::map<GraphicCacheEntry*, int> r;
  return r;
}

GraphicCacheEntry* Fake(const char* name) {
  static std::map<std::string, char> cells;
  return reinterpret_cast<GraphicCacheEntry*>(&cells[name]);
}

std::vector<uint8_t> ValidFile() {
  std::vector<uint8_t> out;
  std::string error;
  Tool::AnmText_Compile(
      "anm 1\nimage 0 \"pic.epa\"\nsection 0 main\nstream main\n  fork side\nloop:\n  move 10 0 170\n"
      "  alpha -50 100\n  rgb 10 20 30 50\n  clip 0 0 50 50 100\n  src 4 4\n  copyc 0 0 0 8 8 0 0\n"
      "  rjump 50 loop\n  scroll 0 100\n  yield\n  jump loop\nside:\n  rotate 90 340\n  arc 10 0 10 10 1 170\n"
      "  shake 5 3 1 0 -1 200\n  raster 4 1 2 0 100\n  end\n",
      out, &error);
  return out;
}

void Install() {
  g_GraphicsReady = 1;
  Spr_ResetScene();
  Spr_Services() = SpriteServices{};
  Spr_Services().animRelease = Anm_DeletePlayer;  // players die with their sprites, as the engine wires it
  AnmServices& s = Anm_Services();
  s = AnmServices{};
  s.loadGraphic = [](const char* name, uint32_t, int32_t) -> GraphicCacheEntry* {
    GraphicCacheEntry* g = Fake(name);
    ++Refs()[g];
    return g;
  };
  s.graphicAddRef = [](GraphicCacheEntry* g) { ++Refs()[g]; };
  s.graphicRelease = [](GraphicCacheEntry* g) { --Refs()[g]; };
  s.cloneFiltered = [](GraphicCacheEntry* g, int32_t) -> GraphicCacheEntry* {
    ++Refs()[g];
    return g;
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> valid = ValidFile();
  static const bool ready = (Install(), true);
  if (!ready || size == 0 || size > (1u << 18)) return 0;
  const uint8_t mode = data[0];
  const std::vector<uint8_t> in = fuzzing::Input(data + 1, size - 1, valid);
  // The player keeps pointers into the image: an exact-size copy that lives
  // as long as the sprite.
  std::vector<uint8_t> image(in);
  Sprite* s = Spr_AllocRecord();
  if (!s) return 0;
  Spr_InitDefaults(s, 100, 100);
  s->graphic = Fake("sprite-own");
  auto* p = new AnimeObject;
  s->anims[0] = p;
  p->LoadMemory(s, image.data(), static_cast<uint32_t>(image.size()), 0, nullptr);
  if (mode & 1) p->SetState(1 + (mode >> 1) % 17);
  else p->Play(mode >> 1 & 3);
  for (int frame = 0; frame < 240; ++frame) Anm_UpdateAll();
  Spr_Destroy(s, true);
  fuzzing::Require(Anm_RunListCount() == 0);
  for (const auto& [g, n] : Refs())
    if (g != Fake("sprite-own")) fuzzing::Require(n == 0);
  return 0;
}
