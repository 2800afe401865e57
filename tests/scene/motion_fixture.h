#pragma once
// Fixture of the timeline and quake tests: graphics "up", an empty scene, the
// timelines' sprite hooks, and sound / animation / camera-node hooks that
// record what the steps did.
#include <gtest/gtest.h>

#include <vector>

#include "core/app/app_wiring.h"
#include "graphics/gfx_device.h"
#include "scene/motion_timeline.h"
#include "scene/quake_effect.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "tests/support/engine_fixture.h"

namespace motiontest {

struct Events {
  std::vector<int32_t> se, battleSe;
  int restarts = 0;
  float node[3] = {};
};
inline Events& Ev() {
  static Events e;
  return e;
}

class MotionTest : public vstest::EngineTest {
 protected:
  void SetUp() override {
    g_GraphicsReady = 1;
    Spr_ResetScene();
    App_WireScene();
    Ev() = Events{};
    MotionServices& m = Motion_Services();
    m.playSe = [](int32_t id, int32_t) { Ev().se.push_back(id); };
    m.playBattleSe = [](int32_t n) { Ev().battleSe.push_back(n); };
    m.restartAnims = [](Sprite*, int32_t) { ++Ev().restarts; };
    m.findNode = [](int32_t id) -> void* { return id == 7 ? &Ev().node : nullptr; };
    m.nodeMove = [](void* n, float dx, float dy, float dz) {
      float* v = static_cast<float*>(n);
      v[0] += dx;
      v[1] += dy;
      v[2] += dz;
    };
  }
  void TearDown() override {
    Motion_DeleteCurrent();
    Eff_DeleteQuakeTimeline();
    g_QuakeParams = {};
    Spr_DestroyAll();
    g_GraphicsReady = 0;
  }

  // A listed 100 x 50 sprite at (x, y) on the layer.
  static Sprite* Add(int32_t layer = 5, float x = 0, float y = 0, uint32_t id = 0) {
    Sprite* s = Make(layer);
    EXPECT_NE(Spr_Insert(s, id), 0u);
    Spr_SetPos(s, x, y, false);
    return s;
  }
  // An unlisted one.
  static Sprite* Make(int32_t layer = 5) {
    Sprite* s = Spr_AllocRecord();
    Spr_InitDefaults(s, 100, 50);
    s->layer = layer;
    return s;
  }
  static float X(const Sprite* s) { return s->state.x; }
  static float Y(const Sprite* s) { return s->state.y; }
  static void Commit() {
    Spr_PurgeDeleted();
    Spr_SnapshotScene();
  }

};

}  // namespace motiontest
