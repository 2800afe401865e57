// The movie instructions run through the interpreter on the headless device
// and the real movie library: the full-screen movie and its wait 13 served
// by the frame driver, a missing movie, the music it stops or keeps, the free
// instruction, and the seen flag of the name.
#include "core/app/ops_movie.h"

#include <gtest/gtest.h>

#include "core/app/ops_sound.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_services.h"
#include "scene/mov_player.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tools/mov_writer.h"

namespace ops_movie_test {

class OpsMovie : public opstest::OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    Start(true);
    App_WireMovies();
    Mov_SetFrameWait(20000);
    ASSERT_TRUE(Mov_LoadLibrary(VS_MOVIE_LIBRARY));
    OpsSound_ResetSavedState();
  }
  void TearDown() override {
    Mov_FreeScreenMovies();
    Mov_FreeLibrary();
    Mov_SetFrameWait(0);
    g_VmServices.drawScreenMovies = [] { return true; };
    Spr_FactoryMovieHook() = nullptr;
    Spr_Services().movieDestroy = nullptr;
    OpsSound_ResetSavedState();
    OpsTest::TearDown();
  }
  void WriteMovie(const std::string& name, int32_t frames) {
    Tool::MovieSpec spec;
    spec.width = 96;
    spec.height = 64;
    spec.frames = frames;
    std::string error;
    ASSERT_TRUE(Tool::Movie_Write((dir_.path() / name).string(), spec, &error)) << error;
  }
};

// The movie opens centred, has begun when the instruction returns, and wait
// 13 draws it each pass (presenting at once) until its end frees it.
TEST_F(OpsMovie, MoviePlaysFullScreenUntilItsEnd) {
  WriteMovie("intro.avi", 6);
  g_SavedBgm = 1;
  LoadText(
      "movie file\"intro.avi\"\n"
      "end\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitMovie);
  EXPECT_EQ(Sav_TestUnlockFlag(1), 1) << "the name is recorded as seen";
  EXPECT_EQ(g_SavedBgm, 0u) << "the music was stopped";
  ASSERT_EQ(Mov_Count(), 1);
  MovieObject* m = g_MovieList.next;
  EXPECT_GT(m->GetPosition(), 0.0) << "the first picture exists when the instruction returns";
  EXPECT_EQ(m->quad->x[0], (1024 - 96) / 2.0f);
  EXPECT_EQ(m->quad->y[0], (614 - 64) / 2.0f);

  int frames = 0;
  while (g_WaitState == kWaitMovie && frames < 100) {
    EXPECT_EQ(Vm_RunFrame(0, 0), 2) << "movie frames are presented at once";
    if (g_WaitState == kWaitMovie) {
      EXPECT_TRUE(opstest::OpsTest::At(ReadBack(), 512, 307) != 0u);
    }
    clock_.Advance(17);
    ++frames;
  }
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_GE(frames, 11) << "200 ms of movie at 17 ms a pass";
  EXPECT_LE(frames, 13);
  EXPECT_EQ(Mov_Count(), 0);
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
}

// A name that neither a loose file nor a pack holds: no wait, the script goes
// on at once, and the name is still recorded as seen.
TEST_F(OpsMovie, MissingMovieDoesNotWait) {
  g_SavedBgm = 5;
  LoadText(
      "movie file\"nowhere.avi\"\n"
      "end\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
  EXPECT_EQ(Sav_TestUnlockFlag(1), 1);
  EXPECT_EQ(Mov_Count(), 0);
  EXPECT_EQ(g_SavedBgm, 0u) << "the music is stopped even so";
}

// The keep-music form stops the music only for a keep value of 0.
TEST_F(OpsMovie, KeepMusicForm) {
  WriteMovie("a.avi", 3);
  g_SavedBgm = 7;
  LoadText(
      "moviekeep file\"a.avi\", 1\n"
      "end\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitMovie);
  EXPECT_EQ(g_SavedBgm, 7u) << "the music plays on under the movie";
  Mov_FreeScreenMovies();
  g_WaitState = kWaitNone;
  LoadText(
      "moviekeep file\"a.avi\", 0\n"
      "end\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_SavedBgm, 0u);
}

// The free instruction frees the screen movies and clears the wait.
TEST_F(OpsMovie, FreeEndsTheMovies) {
  WriteMovie("b.avi", 30);
  ASSERT_NE(Mov_PlayScreenMovie("b.avi", 1024, 614, 0, 0, true), nullptr);
  LoadText(
      "moviefree\n"
      "end\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(Mov_Count(), 0);
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
}

// Without the library the movie instruction never waits.
TEST_F(OpsMovie, WithoutTheLibraryNothingWaits) {
  WriteMovie("c.avi", 3);
  Mov_FreeLibrary();
  EXPECT_EQ(Mov_OpenAndWait("c.avi"), 0);
  LoadText(
      "movie file\"c.avi\"\n"
      "end\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
  EXPECT_EQ(Sav_TestUnlockFlag(1), 1);
}

}  // namespace ops_movie_test
