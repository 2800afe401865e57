// Movies on the real drawing device through the real movie library (loaded
// with dlopen): movie sprites drawn by the scene renderer, screen movies
// drawn by the full-screen movie wait, looping, pause, a device reset in the
// middle, movies inside "movie.dat", volume and mute on a fake mixer, and
// names that are missing, broken or outside the game folder. The engine
// clock is a fake one, so each frame is read back at an exact movie time.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/app/app_wiring.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_services.h"
#include "platform/plat_audio.h"
#include "platform/plat_time.h"
#include "scene/mov_player.h"
#include "sound/snd_movie.h"
#include "sound/snd_services.h"
#include "tests/scene/scene_fixture.h"
#include "tools/mov_writer.h"
#include "tools/pack_writer.h"

namespace mov_player_test {

using scenetest::SceneFixture;

constexpr uint32_t kStartMs = 100000;

bool Near(uint32_t a, uint32_t b, int tol = 14) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tol) return false;
  return true;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class MovPlayerTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    clock_ = std::make_unique<CFakeClock>(kStartMs);
    scoped_ = std::make_unique<CScopedClock>(clock_.get());
    App_WireMovies();
    Mov_SetFrameWait(20000);
    ASSERT_TRUE(Mov_LoadLibrary(VS_MOVIE_LIBRARY));
  }
  void TearDown() override {
    Mov_FreeScreenMovies();
    Gfx_ClearScene();
    EXPECT_EQ(Mov_Count(), 0) << "every movie left with its sprite";
    Mov_FreeLibrary();
    Mov_SetFrameWait(0);
    Mov_SetMuted(false);
    Snd_SetMovieMixer(nullptr);
    // The tables App_WireMovies filled: the fixture's engine state resets them.
    scoped_.reset();
    SceneFixture::TearDown();
  }

  // A movie of solid colours (Movie_FrameColour) written into the game folder.
  std::filesystem::path WriteMovie(const std::string& relative, int32_t frames, int32_t w = 64, int32_t h = 48,
                                   double tone = 0) {
    Tool::MovieSpec spec;
    spec.width = w;
    spec.height = h;
    spec.frames = frames;
    spec.toneHz = tone;
    const std::filesystem::path p = dir_.path() / relative;
    std::filesystem::create_directories(p.parent_path());
    std::string error;
    EXPECT_TRUE(Tool::Movie_Write(p.string(), spec, &error)) << error;
    return p;
  }
  // The movies opened so far show their first picture: their clocks start at
  // kStartMs (the fake clock stands until the test moves it).
  void StartSprites() { Render(); }
  void StartScreenMovies() { MovieWaitFrame(); }
  // The engine clock at frame n's middle, counted from the movie's start.
  void AtFrame(double n) { clock_->Set(kStartMs + static_cast<uint32_t>(std::lround((n + 0.5) * 1000.0 / 30.0))); }
  void AtMs(uint32_t ms) { clock_->Set(kStartMs + ms); }

  // Wait 13's per-frame work; the game area of the frame it drew.
  bool MovieWaitFrame(std::vector<uint32_t>* frame = nullptr) {
    const bool done = g_VmServices.drawScreenMovies();
    if (frame) *frame = ReadBack();
    return done;
  }

  std::unique_ptr<CFakeClock> clock_;
  std::unique_ptr<CScopedClock> scoped_;
};

// A movie sprite (blend family v_) shows frame n's colours at frame n's time.
TEST_F(MovPlayerTest, MovieSpriteShowsEachFrameAtItsTime) {
  WriteMovie("movie/clip.avi", 12);
  WriteDef("mv", "layer = v_none\nsrc = clip.avi\n");
  Sprite* s = Spr_AddFromDefGetSprite("mv", -1, 0, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->movie, nullptr);
  EXPECT_EQ(s->width, 64);
  EXPECT_EQ(s->height, 48);
  EXPECT_EQ(s->texW, 64);
  EXPECT_EQ(s->texH, 48);
  Spr_SetCentre(s, 0, 0);
  Spr_SetPos(s, 100, 50, false);
  StartSprites();
  for (int n : {0, 1, 2, 3, 7, 11}) {
    AtFrame(n);
    const std::vector<uint32_t> px = Render();
    EXPECT_TRUE(Near(At(px, 100 + 32, 50 + 24), Tool::Movie_FrameColour(n)))
        << "frame " << n << ": " << std::hex << At(px, 132, 74);
    EXPECT_TRUE(Near(At(px, 100, 50), Tool::Movie_FrameColour(n))) << "top left";
    EXPECT_TRUE(Near(At(px, 163, 97), Tool::Movie_FrameColour(n))) << "bottom right";
    EXPECT_EQ(At(px, 99, 50), 0u) << "nothing left of it";
    EXPECT_EQ(At(px, 164, 97), 0u) << "nothing right of it";
    EXPECT_EQ(At(px, 100, 98), 0u) << "nothing below it";
  }
  // A sprite's movie that ends keeps its last picture drawn no more: it is
  // no longer active.
  AtMs(2000);
  Render();
  EXPECT_EQ(s->movie->active, 0);
  EXPECT_EQ(Mov_Count(), 1);
}

// A looping movie sprite rewinds at its end and shows its first frames again.
TEST_F(MovPlayerTest, LoopingMovieSpriteRewinds) {
  WriteMovie("movie/loop.avi", 6);
  WriteDef("lp", "layer = v_none\nsrc = loop.avi\nloop = 1\n");
  Sprite* s = Spr_AddFromDefGetSprite("lp", -1, 0, 0);
  ASSERT_NE(s, nullptr);
  Spr_SetCentre(s, 0, 0);
  Spr_SetPos(s, 0, 0, false);
  StartSprites();
  AtMs(250);  // past the 200 ms of the movie: this frame rewinds it
  Render();
  EXPECT_EQ(s->movie->active, 1);
  EXPECT_LT(s->movie->GetPosition(), 0.01);
  EXPECT_TRUE(Near(At(Render(), 10, 10), Tool::Movie_FrameColour(0)));
}

// The full-screen movie: centred at its own size, one frame per pass, the
// wait ends at its end and the movie is freed.
TEST_F(MovPlayerTest, ScreenMovieEndsTheWaitAtItsEnd) {
  WriteMovie("intro.avi", 9, 128, 96);
  MovieObject* m = Mov_PlayScreenMovie("intro.avi", 1024, 614, 0, 0, false);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->quad, nullptr);
  EXPECT_EQ(m->quad->x[0], 448.0f);
  EXPECT_EQ(m->quad->x[1], 576.0f);
  EXPECT_EQ(m->quad->y[0], 259.0f);
  EXPECT_EQ(m->quad->y[2], 355.0f);
  EXPECT_EQ(m->quad->movieWidth, 128);
  EXPECT_EQ(m->quad->one, 1);
  std::vector<uint32_t> px;
  StartScreenMovies();
  for (int n = 0; n < 9; ++n) {
    AtFrame(n);
    EXPECT_FALSE(MovieWaitFrame(&px)) << "frame " << n;
    const int32_t band = kWindowBand;
    EXPECT_TRUE(Near(At(px, 512, band + 307), Tool::Movie_FrameColour(n))) << n;
    EXPECT_TRUE(Near(At(px, 448, band + 259), Tool::Movie_FrameColour(n))) << n;
    EXPECT_TRUE(Near(At(px, 575, band + 354), Tool::Movie_FrameColour(n))) << n;
    EXPECT_EQ(At(px, 447, band + 300), 0u);
    EXPECT_EQ(At(px, 576, band + 300), 0u);
    EXPECT_EQ(At(px, 512, band + 258), 0u);
  }
  EXPECT_EQ(Mov_Count(), 1);
  AtMs(301);
  EXPECT_TRUE(MovieWaitFrame()) << "the frame that reaches the end ends the wait";
  EXPECT_EQ(Mov_Count(), 0) << "the screen movies are freed";
}

// A looping screen movie never ends the wait; the movie stop frees it.
TEST_F(MovPlayerTest, LoopingScreenMovieNeverEnds) {
  WriteMovie("loop.avi", 4);
  ASSERT_NE(Mov_PlayScreenMovie("loop.avi", 10, 20, 0, 0, true), nullptr);
  StartScreenMovies();
  EXPECT_FALSE(MovieWaitFrame());
  for (uint32_t t : {200u, 400u, 1000u}) {
    AtMs(t);
    EXPECT_FALSE(MovieWaitFrame());
  }
  EXPECT_FALSE(Mov_ScreenMoviesDone());
  Mov_FreeScreenMovies();
  EXPECT_TRUE(Mov_ScreenMoviesDone());
}

// A pause keeps the position while the clock runs on; the resume continues
// at that position.
TEST_F(MovPlayerTest, PauseKeepsThePosition) {
  WriteMovie("p.avi", 20);
  MovieObject* m = Mov_PlayScreenMovie("p.avi", 0, 0, 0, 0, false);
  ASSERT_NE(m, nullptr);
  StartScreenMovies();
  AtFrame(4);
  Mov_PauseAll(true);
  const double at = m->GetPosition();
  EXPECT_NEAR(at, 4.5 / 30, 0.002);
  AtMs(5000);
  EXPECT_EQ(m->GetPosition(), at);
  std::vector<uint32_t> px;
  EXPECT_FALSE(MovieWaitFrame(&px));
  EXPECT_TRUE(Near(At(px, 10, kWindowBand + 10), Tool::Movie_FrameColour(4)));
  Mov_PauseAll(false);
  Mov_PauseAll(false);  // a second resume does not seek back
  EXPECT_NEAR(m->GetPosition(), at, 1e-9);
  clock_->Advance(100);  // three frames on
  EXPECT_NEAR(m->GetPosition(), at + 0.1, 0.002);
  EXPECT_FALSE(MovieWaitFrame(&px));
  EXPECT_TRUE(Near(At(px, 10, kWindowBand + 10), Tool::Movie_FrameColour(7)));
}

// A device reset in the middle of a movie resumes at the same position, and
// the movie's picture is drawn again on the new device.
TEST_F(MovPlayerTest, DeviceResetResumesAtTheSamePosition) {
  WriteMovie("movie/r.avi", 20);
  WriteDef("rv", "layer = v_none\nsrc = r.avi\n");
  Sprite* s = Spr_AddFromDefGetSprite("rv", -1, 0, 0);
  ASSERT_NE(s, nullptr);
  Spr_SetCentre(s, 0, 0);
  Spr_SetPos(s, 0, 0, false);
  StartSprites();
  AtFrame(6);
  EXPECT_TRUE(Near(At(Render(), 5, 5), Tool::Movie_FrameColour(6)));
  const double before = s->movie->GetPosition();
  g_Renderer.device->Debug_SetLossPhase(GPULOSS_NOTRESET);
  ASSERT_TRUE(Dx_ResetDevice(false));
  EXPECT_NEAR(s->movie->GetPosition(), before, 1e-9) << "stopped while lost, resumed where it was";
  EXPECT_TRUE(Near(At(Render(), 5, 5), Tool::Movie_FrameColour(6)));
  clock_->Advance(67);
  EXPECT_TRUE(Near(At(Render(), 5, 5), Tool::Movie_FrameColour(8)));
}

// A movie inside "movie.dat" plays like a loose one, for sprites and screens;
// a loose file of the same name wins.
TEST_F(MovPlayerTest, MovieInsideThePackPlaysLikeALooseOne) {
  const std::filesystem::path made = WriteMovie("work/packed.avi", 8);
  std::vector<PackWriterEntry> entries = {{"other.bin", std::vector<uint8_t>(777, 7)},
                                          {"packed.avi", ReadFile(made)}};
  std::string error;
  ASSERT_TRUE(PackWriter_WriteFile((dir_.path() / "movie.dat").string(), entries, 32, &error)) << error;
  std::filesystem::remove_all(dir_.path() / "work");
  MovieObject* m = Mov_PlayScreenMovie("packed.avi", 0, 0, 0, 0, false);
  ASSERT_NE(m, nullptr);
  std::vector<uint32_t> px;
  StartScreenMovies();
  AtFrame(5);
  MovieWaitFrame(&px);
  EXPECT_TRUE(Near(At(px, 10, kWindowBand + 10), Tool::Movie_FrameColour(5)));
  Mov_FreeScreenMovies();

  WriteDef("pk", "layer = v_none\nsrc = packed.avi\n");
  Sprite* s = Spr_AddFromDefGetSprite("pk", -1, 0, 0);
  ASSERT_NE(s, nullptr) << "movie\\packed.avi found by its base name in the pack";
  EXPECT_EQ(s->width, 64);

  // A loose file of that name is taken first.
  WriteMovie("packed.avi", 3, 32, 16);
  MovieObject* loose = Mov_PlayScreenMovie("packed.avi", 0, 0, 0, 0, false);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->info.width, 32.0f);
}

// A pack whose index points past its end (a cut-off download): the entry's
// movie is not played, nothing past the file is read, the game goes on.
TEST_F(MovPlayerTest, PackEntryPastTheEndOfThePackOpensNothing) {
  const std::filesystem::path made = WriteMovie("work/cut.avi", 8);
  std::vector<uint8_t> pack;
  std::string error;
  ASSERT_TRUE(PackWriter_Build({{"cut.avi", ReadFile(made)}}, 32, &pack, &error)) << error;
  std::filesystem::remove_all(dir_.path() / "work");
  for (size_t keep : {pack.size() - 1, pack.size() / 2, size_t(60)}) {
    dir_.Write("movie.dat", std::string(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(keep)));
    MovieObject* m = Mov_PlayScreenMovie("cut.avi", 0, 0, 0, 0, false);
    if (m) {
      // What is there may play; it ends by itself.
      StartScreenMovies();
      clock_->Advance(10000);
      EXPECT_TRUE(MovieWaitFrame()) << keep;
    }
    EXPECT_EQ(Mov_Count(), 0) << keep;
  }
}

// Names that name nothing, nothing playable, or something outside the game
// folder open nothing; the game goes on.
TEST_F(MovPlayerTest, BadNamesAndFilesOpenNothing) {
  WriteMovie("ok.avi", 3);
  dir_.Write("text.avi", "not a movie at all");
  dir_.Write("movie/junk.avi", std::string(10000, '\x47'));
  const std::filesystem::path outside = dir_.path().parent_path() / "vs_outside_movie.avi";
  {
    Tool::MovieSpec spec;
    spec.frames = 2;
    ASSERT_TRUE(Tool::Movie_Write(outside.string(), spec, nullptr));
  }
  const std::string absolute = outside.string();
  const std::string upward = "..\\" + outside.filename().string();
  for (const char* name : {"missing.avi", "text.avi", "", absolute.c_str(), upward.c_str()})
    EXPECT_EQ(Mov_PlayScreenMovie(name, 0, 0, 0, 0, false), nullptr) << name;
  EXPECT_EQ(Mov_OpenAsTexture("junk.avi", nullptr, nullptr, nullptr, nullptr, nullptr, false), nullptr);
  EXPECT_EQ(Mov_OpenAsTexture("..\\ok.avi", nullptr, nullptr, nullptr, nullptr, nullptr, false), nullptr);
  WriteDef("gone", "layer = v_add\nsrc = missing.avi\n");
  EXPECT_EQ(Spr_AddFromDefGetSprite("gone", -1, 0, 0), nullptr);
  std::string longName(400, 'a');
  EXPECT_EQ(Mov_PlayScreenMovie(longName.c_str(), 0, 0, 0, 0, false), nullptr);
  EXPECT_EQ(Mov_Count(), 0);
  std::filesystem::remove(outside);

  // A movie larger than the device's textures.
  GpuAdapterConfig small = gfxtest::Adapter();
  small.caps.maxTextureWidth = small.caps.maxTextureHeight = 2048;
  WriteMovie("wide.avi", 2, 2064, 16);
  Gpu_SetAdapterConfig(&small);
  Gfx_ShutdownSystem();
  ASSERT_EQ(Gfx_InitSystem(nullptr, "test", kGfxRenderModeDirect3D), 1);
  EXPECT_EQ(Mov_PlayScreenMovie("wide.avi", 0, 0, 0, 0, false), nullptr);
  EXPECT_NE(Mov_PlayScreenMovie("ok.avi", 0, 0, 0, 0, false), nullptr);
}

// Without the library every open fails.
TEST_F(MovPlayerTest, WithoutTheLibraryNothingOpens) {
  WriteMovie("ok.avi", 3);
  Mov_FreeLibrary();
  EXPECT_FALSE(Mov_LibraryLoaded());
  EXPECT_EQ(Mov_PlayScreenMovie("ok.avi", 0, 0, 0, 0, false), nullptr);
  EXPECT_TRUE(Mov_ScreenMoviesDone());
}

// The movie volume setting as hundredths of a decibel, for every movie; a
// screen movie opened at x = 2000 with w = 0 is centred at its own width.
TEST_F(MovPlayerTest, VolumeMuteAndCentring) {
  EXPECT_EQ(Mov_VolumeToHundredths(5000), -602);
  EXPECT_EQ(Mov_VolumeToHundredths(1), -8000);
  EXPECT_EQ(Mov_VolumeToHundredths(0), -10000);
  EXPECT_EQ(Mov_VolumeToHundredths(-5), -10000);
  EXPECT_EQ(Mov_VolumeToHundredths(10000), 0);
  EXPECT_EQ(Mov_VolumeToHundredths(20000), 0);
  WriteMovie("a.avi", 3);
  g_MovieVolume = 10000;
  MovieObject* a = Mov_PlayScreenMovie("a.avi", 2000, 5, 0, 0, false);
  MovieObject* b = Mov_PlayScreenMovie("a.avi", 0, 0, 0, 0, false);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->quad->x[0], 480.0f);
  EXPECT_EQ(a->quad->x[1], 544.0f);
  EXPECT_EQ(a->quad->y[0], 5.0f);
  EXPECT_EQ(a->volume, 0);
  Mov_SetVolume(nullptr, 5000);
  EXPECT_EQ(a->volume, -602);
  EXPECT_EQ(b->volume, -602);
  Mov_SetVolume(b, 1);
  EXPECT_EQ(b->volume, -8000);
  EXPECT_EQ(a->volume, -602);
  Mov_SetMuted(true);
  EXPECT_EQ(a->muted, 1);
  g_MovieVolume = 5000;
  MovieObject* c = Mov_PlayScreenMovie("a.avi", 0, 0, 0, 0, false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->muted, 1) << "a movie opened while muted starts muted";
  EXPECT_EQ(c->volume, -602) << "new movies take the movie volume setting";
  Mov_SetMuted(false);
  EXPECT_EQ(c->muted, 0);

  // The sound's mute mask (an inactive window) reaches the movies.
  App_WireSound();
  Snd_SetMuteReason(true, kMuteInactiveWindow);
  EXPECT_EQ(a->muted, 1);
  EXPECT_EQ(c->muted, 1);
  Snd_SetMuteReason(false, kMuteInactiveWindow);
  EXPECT_EQ(a->muted, 0);
  Snd_ResetHooks();
}

// A screen movie given its own size is stretched over that rectangle.
TEST_F(MovPlayerTest, ScreenMovieStretchedToTheSizeGiven) {
  WriteMovie("s.avi", 4, 64, 48);
  MovieObject* m = Mov_PlayScreenMovie("s.avi", 100, 200, 128, 96, false);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->quad->x[3], 228.0f);
  EXPECT_EQ(m->quad->y[3], 296.0f);
  EXPECT_EQ(m->quad->u[3], m->info.uScale);
  EXPECT_EQ(m->quad->v[3], m->info.vScale);
  std::vector<uint32_t> px;
  MovieWaitFrame(&px);
  const int32_t band = kWindowBand;
  EXPECT_TRUE(Near(At(px, 100, band + 200), Tool::Movie_FrameColour(0)));
  EXPECT_TRUE(Near(At(px, 227, band + 295), Tool::Movie_FrameColour(0)));
  EXPECT_EQ(At(px, 228, band + 250), 0u);
  EXPECT_EQ(At(px, 150, band + 296), 0u);
}

// The movie's sound is mixed into the game's mixer at the movie volume, and
// is silent while muted.
TEST_F(MovPlayerTest, SoundPlaysThroughTheMixer) {
  std::shared_ptr<CAudioDevice> mixer(Plat_OpenFakeAudioDevice().release());
  Snd_SetMovieMixer(mixer);
  WriteMovie("tone.mkv", 30, 64, 48, 440);
  g_MovieVolume = 10000;
  MovieObject* m = Mov_PlayScreenMovie("tone.mkv", 0, 0, 0, 0, false);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(mixer->BufferCount(), 1u);
  StartScreenMovies();
  // Mixes 100 ms at a time until the decoder's sound arrives (bounded).
  std::vector<int16_t> out(4410 * 2);
  int peak = 0;
  for (int i = 0; i < 400 && peak < 7000; ++i) {
    mixer->Render(out.data(), 4410);
    for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
    if (peak < 7000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(peak, 7000) << "the 8000 tone at full volume";
  EXPECT_LT(peak, 9000);
  Mov_SetMuted(true);
  mixer->Render(out.data(), 4410);
  peak = 0;
  for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
  EXPECT_EQ(peak, 0) << "muted";
  Mov_FreeScreenMovies();
  EXPECT_EQ(mixer->BufferCount(), 0u);
}

// A movie sprite whose movie has ended stays in the scene; its sound is over
// and the mixer plays nothing of it again.
TEST_F(MovPlayerTest, SoundEndsWithTheMovie) {
  std::shared_ptr<CAudioDevice> mixer(Plat_OpenFakeAudioDevice().release());
  Snd_SetMovieMixer(mixer);
  g_MovieVolume = 10000;
  WriteMovie("movie/tone.mkv", 15, 64, 48, 440);
  WriteDef("tn", "layer = v_none\nsrc = tone.mkv\n");
  Sprite* s = Spr_AddFromDefGetSprite("tn", -1, 0, 0);
  ASSERT_NE(s, nullptr);
  StartSprites();
  std::vector<int16_t> out(4410 * 2);
  int peak = 0;
  for (int i = 0; i < 400 && peak < 7000; ++i) {
    mixer->Render(out.data(), 4410);
    for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
    if (peak < 7000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(peak, 7000);
  AtMs(3000);
  Render();
  EXPECT_EQ(s->movie->active, 0);
  peak = 0;
  for (int i = 0; i < 20; ++i) {
    mixer->Render(out.data(), 4410);
    for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
  }
  EXPECT_EQ(peak, 0) << "two seconds after the end: silence";
}

}  // namespace mov_player_test
