#pragma once
// Shared fixture of the ANM tests: graphics "up", real sprites, ANM images
// compiled from the text form, and fake services that record what the
// player asked of the graphic cache, sound and the widgets.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "graphics/gfx_device.h"
#include "scene/anm_player.h"
#include "scene/anm_services.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "tests/support/engine_fixture.h"
#include "tools/anm_writer.h"

namespace anmtest {

struct Recorder {
  std::vector<std::string> loads;             // names given to the graphic cache
  std::map<GraphicCacheEntry*, int> refs;     // live references per fake graphic
  std::vector<std::string> calls;             // sound and widget calls, in order
  std::vector<GraphicCacheEntry*> copySources;
};
inline Recorder& Rec() {
  static Recorder r;
  return r;
}

// Fake graphics: one distinct address per name; names starting with "missing" fail.
inline GraphicCacheEntry* FakeGraphic(const std::string& name) {
  static std::map<std::string, char> cells;
  return reinterpret_cast<GraphicCacheEntry*>(&cells[name]);
}

inline std::vector<uint8_t> Compile(const std::string& text) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(Tool::AnmText_Compile(text, out, &error)) << error;
  return out;
}

class AnmTest : public vstest::EngineTest {
 protected:
  void SetUp() override {
    g_GraphicsReady = 1;
    Spr_ResetScene();
    App_WireScene();
    Rec() = Recorder{};
    // The animations' services are the fakes below, and only those.
    AnmServices& s = Anm_Services();
    s = AnmServices{};
    s.loadGraphic = [](const char* name, uint32_t, int32_t) -> GraphicCacheEntry* {
      Rec().loads.push_back(name);
      if (std::string(name).rfind("missing", 0) == 0) return nullptr;
      GraphicCacheEntry* g = FakeGraphic(name);
      ++Rec().refs[g];
      return g;
    };
    s.graphicAddRef = [](GraphicCacheEntry* g) { ++Rec().refs[g]; };
    s.graphicRelease = [](GraphicCacheEntry* g) { --Rec().refs[g]; };
    Spr_Services().graphicCopyRect = [](GraphicCacheEntry*, int32_t, int32_t, int32_t, int32_t,
                                        int32_t, int32_t, GraphicCacheEntry* g) {
      Rec().copySources.push_back(g);
      return true;
    };
    s.buttonSetState = [](void*, int32_t index, int32_t state) {
      Rec().calls.push_back("button " + std::to_string(index) + " " + std::to_string(state));
    };
    s.scrollBarSetHoverReset = [](void*) { Rec().calls.push_back("bar hover-reset"); };
    s.scrollBarSetItemState = [](void*, int32_t index, int32_t state) {
      Rec().calls.push_back("bar " + std::to_string(index) + " " + std::to_string(state));
    };
    s.selectListSetItemState = [](void*, int32_t index, int32_t state) {
      Rec().calls.push_back("list " + std::to_string(index) + " " + std::to_string(state));
    };
    s.loadSe = [](const char* name, int32_t, int32_t) {
      Rec().calls.push_back(std::string("loadSe ") + name);
      return 12;
    };
    s.playSe = [](int32_t id, int32_t) { Rec().calls.push_back("playSe " + std::to_string(id)); };
    s.playVoice = [](const char* name, int32_t pan, int32_t key, int32_t volume) -> uint32_t {
      Rec().calls.push_back(std::string("voice ") + name + " " + std::to_string(pan) + " " +
                            std::to_string(key) + " " + std::to_string(volume));
      return 1000;
    };
    s.lookupVoiceSettings = [](const char*, int32_t* key) {
      *key = 4;
      return 5000;
    };
    for (auto& f : g_AnmWaitFlags) f = 0;
  }
  void TearDown() override {
    for (Sprite* s : sprites_) Spr_Destroy(s, true);
    sprites_.clear();
    EXPECT_EQ(Anm_RunListCount(), 0u) << "a track outlived its player";
    Anm_ClearRunList();
    g_GraphicsReady = 0;
  }

  // An unlisted 100 x 100 sprite at (0, 0) with a graphic of its own to
  // draw into, destroyed with the fixture.
  Sprite* MakeSprite() {
    Sprite* s = Spr_AllocRecord();
    Spr_InitDefaults(s, 100, 100);
    s->graphic = FakeGraphic("sprite-own");
    sprites_.push_back(s);
    return s;
  }
  // A player in slot 0 of a new sprite, loaded from the text form.
  AnimeObject* MakePlayer(const std::string& text, Sprite** spriteOut = nullptr, int slot = 0) {
    images_.push_back(Compile(text));
    Sprite* s = spriteOut && *spriteOut ? *spriteOut : MakeSprite();
    auto* p = new AnimeObject;
    s->anims[slot] = p;
    p->LoadMemory(s, images_.back().data(), uint32_t(images_.back().size()), 0, nullptr);
    if (spriteOut) *spriteOut = s;
    return p;
  }
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) Anm_UpdateAll();
  }

  std::vector<Sprite*> sprites_;
  std::vector<std::vector<uint8_t>> images_;

 private:
};

}  // namespace anmtest
