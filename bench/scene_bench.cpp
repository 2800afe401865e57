// The demo's scene through the whole renderer: a full-screen background and a
// translucent character picture, committed as the frame driver does it (ANM
// step, pre-work, layer bands, overlays, purge, snapshot, glyph step) and
// presented. One benchmark moves the character every frame; the other is the
// frame of a scene waiting for a click, where nothing changes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/cfg_config.h"
#include "core/base/file_layer.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_render.h"
#include "scene/gfx_front.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"

namespace {

constexpr int32_t kCharW = 320, kCharH = 560;

std::vector<uint32_t> Background() {
  std::vector<uint32_t> px(size_t(kScreenWidth) * kScreenHeight);
  for (int32_t y = 0; y < kScreenHeight; ++y)
    for (int32_t x = 0; x < kScreenWidth; ++x)
      px[size_t(y) * kScreenWidth + x] = 0xFF000000u | uint32_t(x / 4) << 16 | uint32_t(y * 255 / 614) << 8 | 0x40;
  return px;
}

// An ellipse of opaque colour with a soft (translucent) rim on a clear field.
std::vector<uint32_t> Character() {
  std::vector<uint32_t> px(size_t(kCharW) * kCharH, 0);
  for (int32_t y = 0; y < kCharH; ++y)
    for (int32_t x = 0; x < kCharW; ++x) {
      const float dx = (x - kCharW / 2.0f) / (kCharW / 2.0f), dy = (y - kCharH / 2.0f) / (kCharH / 2.0f);
      const float d = dx * dx + dy * dy;
      if (d >= 1.0f) continue;
      const uint32_t a = d < 0.8f ? 255u : uint32_t((1.0f - d) / 0.2f * 255.0f);
      px[size_t(y) * kCharW + x] = a << 24 | 0xC08060u;
    }
  return px;
}

class CSceneUp {
 public:
  CSceneUp() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    folder_ = std::filesystem::temp_directory_path() / ("vs_scene_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    File_SetProgramFolder(folder_.string().c_str());
    Cfg_SetProgramFolder(folder_.string() + "/");
    ok_ = Gfx_InitSystem(nullptr, "bench", kGfxRenderModeDirect3D) == 1;
    if (!ok_) return;
    const auto bg = Background();
    const auto ch = Character();
    Spr_AddFromPixels(bg.data(), kScreenWidth, kScreenHeight, 1, 1);
    Spr_AddFromPixels(ch.data(), kCharW, kCharH, 4, 2);
    character_ = Spr_FindById(2);
    Spr_SetPos(character_, 352, 54, false);
    Gfx_CommitFrame(0);
  }
  ~CSceneUp() {
    Gfx_ShutdownSystem();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  bool ok() const { return ok_; }
  Sprite* character() const { return character_; }

 private:
  std::filesystem::path folder_;
  bool ok_ = false;
  Sprite* character_ = nullptr;
};

void BM_SceneFrameMoving(benchmark::State& state) {
  CSceneUp scene;
  if (!scene.ok()) {
    state.SkipWithError("graphics did not start");
    return;
  }
  int32_t step = 0;
  for (auto _ : state) {
    Spr_SetPos(scene.character(), float(352 + (step++ % 64)), 54, false);
    Gfx_CommitFrame(0);
    Gfx_PresentFrame(nullptr);
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneFrameMoving)->Unit(benchmark::kMillisecond);

void BM_SceneFrameUnchanged(benchmark::State& state) {
  CSceneUp scene;
  if (!scene.ok()) {
    state.SkipWithError("graphics did not start");
    return;
  }
  for (auto _ : state) {
    Gfx_CommitFrame(0);
    Gfx_PresentFrame(nullptr);
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneFrameUnchanged)->Unit(benchmark::kMillisecond);

// The commit without drawing work of its own: purge, snapshot and glyph step
// over a full scene list of 200 small sprites (the bookkeeping per frame).
void BM_SceneCommitBookkeeping(benchmark::State& state) {
  CSceneUp scene;
  if (!scene.ok()) {
    state.SkipWithError("graphics did not start");
    return;
  }
  const std::vector<uint32_t> dot(4, 0xFFFFFFFFu);
  for (int i = 0; i < 200; ++i) Spr_AddFromPixels(dot.data(), 2, 2, 5 + i % 20, 0);
  for (auto _ : state) {
    Spr_PurgeDeleted();
    Spr_SnapshotScene();
  }
}
BENCHMARK(BM_SceneCommitBookkeeping);

}  // namespace
