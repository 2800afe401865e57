#pragma once
// Shared fixture of the sprite tests: graphics "up", an empty scene list, a
// draw list, and service hooks that count what the store releases.
#include <gtest/gtest.h>

#include <set>

#include "graphics/gfx_device.h"
#include "scene/draw_list.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "tests/support/engine_fixture.h"

namespace sprtest {

// Sprites whose referrer lists told their holders they are going away.
inline std::set<const Sprite*>& Dropped() {
  static std::set<const Sprite*> d;
  return d;
}
inline int& GraphicRefs() {
  static int n = 0;
  return n;
}

class SpriteTest : public vstest::EngineTest {
 protected:
  void SetUp() override {
    g_GraphicsReady = 1;
    Spr_ResetScene();
    DrawList_Create();
    Dropped().clear();
    GraphicRefs() = 0;
    SpriteServices& sv = Spr_Services();
    for (auto& fn : sv.referrerDrop) fn = [](void*, Sprite* s) { Dropped().insert(s); };
    sv.graphicAddRef = [](GraphicCacheEntry*) { ++GraphicRefs(); };
    sv.graphicRelease = [](GraphicCacheEntry*) { --GraphicRefs(); };
  }
  void TearDown() override {
    g_GraphicsReady = 1;
    Spr_DestroyAll();
    DrawList_Destroy();
    g_GraphicsReady = 0;
  }

  // An unlisted 100 x 50 sprite with the creation defaults. Each sprite
  // registers one holder so its destruction can be observed.
  static Sprite* Make(int32_t layer = 5) {
    Sprite* s = Spr_AllocRecord();
    Spr_InitDefaults(s, 100, 50);
    s->layer = layer;
    s->referrers->Add(kSprRefWidget, &holder_);
    return s;
  }
  static Sprite* Add(int32_t layer = 5, uint32_t id = 0) {
    Sprite* s = Make(layer);
    EXPECT_NE(Spr_Insert(s, id), 0u);
    return s;
  }
  static void Commit() {
    Spr_PurgeDeleted();
    Spr_SnapshotScene();
  }
  static bool Freed(const Sprite* s) { return Dropped().count(s) != 0; }
  // Marked for deletion in the current frame (still listed until the purge).
  static bool Marked(const Sprite* s) { return (s->state.stateFlags & kSprStateDeleted) != 0; }

  static inline int holder_ = 0;
};

}  // namespace sprtest
