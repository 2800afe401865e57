// Motion timeline costs: one frame's update of a full timeline (64 tracks,
// each running a move, fade or shake on its own sprite), and building and
// finishing a scene script's timeline.
#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/gfx_device.h"
#include "scene/motion_timeline.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"

namespace {

struct Scene {
  Scene() {
    g_GraphicsReady = 1;
    Spr_ResetScene();
    for (int i = 0; i < kMotionTracks; ++i) {
      Sprite* s = Spr_AllocRecord();
      Spr_InitDefaults(s, 256, 256);
      s->layer = 5;
      Spr_Insert(s, 0);
      sprites.push_back(s);
    }
  }
  ~Scene() {
    Spr_DestroyAll();
    g_GraphicsReady = 0;
  }
  std::vector<Sprite*> sprites;
};

void AddSteps(MotionTimeline& t, const std::vector<Sprite*>& sprites, int kindsMask) {
  for (int i = 0; i < kMotionTracks; ++i) {
    Sprite* s = sprites[static_cast<size_t>(i)];
    switch ((i % 3) & kindsMask) {
      case 1: t.AddAlpha(i, s, -255, 0, 0, 0); break;
      case 2: t.AddShake(i, s, 12, 400, 0, 90, 150, 1, 0, 0); break;
      default: t.AddMove(i, s, 300, -120, 0, 0, 0); break;
    }
  }
}

// arg 0: moves only; 3: moves, fades and shakes.
void BM_TimelineUpdateFrame(benchmark::State& state) {
  Scene scene;
  MotionTimeline t;
  AddSteps(t, scene.sprites, static_cast<int>(state.range(0)));
  t.Start(0, 0xFFFFFFFFu);  // never over, so every frame interpolates
  uint32_t now = 0;
  for (auto _ : state) {
    now += 17;
    benchmark::DoNotOptimize(t.Update(now));
  }
  state.SetItemsProcessed(state.iterations() * kMotionTracks);
}
BENCHMARK(BM_TimelineUpdateFrame)->Arg(0)->Arg(3);

void BM_TimelineBuildAndFinish(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    MotionTimeline t;
    AddSteps(t, scene.sprites, 3);
    t.Start(0, 1000);
    t.Update(500);
    benchmark::DoNotOptimize(t.Update(kMotionFinishNow));
  }
}
BENCHMARK(BM_TimelineBuildAndFinish);

}  // namespace
