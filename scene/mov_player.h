#pragma once
// Movies: the movie objects and their list, the binding to the movie library
// (platform/plat_movie.h) and the movie operations the rest of the game
// calls. A movie is shown either on a sprite whose blend code is of the
// movie family (the renderer asks for its current texture each time it draws
// the sprite) or as a screen movie: a textured quad that the full-screen
// movie wait draws and that ends the wait when it has finished.
//
// The library gets the drawing device's textures, the game's mixer (through
// sound/snd_movie.h) and the engine's millisecond clock (platform/plat_time.h,
// so a test's fake clock drives the playback too).
//
// Movie names are game names: a screen movie's name is looked up below the
// program folder, a movie sprite's in its "movie" folder; a loose file wins,
// else the entry of that base name in "movie.dat", else the pack the pack
// directory names for it. Nothing outside the game folder is ever opened.
//
// Main thread only.
#include <cstdint>

#include "platform/plat_movie_abi.h"

class CGpuTexture;

// A screen movie's quad: corners top left, top right, bottom left, bottom
// right; u runs 0 .. u scale, v 0 .. v scale.
struct ScreenQuad {
  int32_t movieWidth;
  int32_t movieHeight;
  int32_t one;
  int32_t textureWidth;
  int32_t textureHeight;
  float x[4];
  float y[4];
  float u[4];
  float v[4];
};

struct MovieObject {
  MovieObject* prev = nullptr;  // the previous movie, or the list head
  MovieObject* next = nullptr;
  VsMovie* handle = nullptr;    // the library's movie; null when none
  VsMovieInfo info{};
  int32_t volume = 0;           // hundredths of a decibel
  uint8_t loop = 0;             // rewind at the end
  uint8_t active = 1;           // 0 once a non-looping movie reached its end
  uint8_t muted = 0;            // while set the library is given -10000
  uint8_t paused = 0;           // stopped by Pause; a resume without a pause does nothing
  double savedPos = 0;          // where a pause or a device loss stopped it
  ScreenQuad* quad = nullptr;   // a screen movie's quad; null on a sprite

  MovieObject();
  ~MovieObject();  // unlinks, frees the quad, destroys the library movie
  MovieObject(const MovieObject&) = delete;
  MovieObject& operator=(const MovieObject&) = delete;

  // Opens the game name path; false without a library or when the library
  // cannot play the file.
  bool Open(const char* path, bool loop);
  // The current texture (null without a movie or after the end); at the end
  // a looping movie rewinds, any other stops being active.
  CGpuTexture* UpdateFrame();
  double GetPosition() const;
  void SetVolume(int32_t hundredths);
  void ApplyVolume();
  void Pause(bool on);
  void OnDeviceLost();
  void OnDeviceRestored();
};

// The list head (only its next link is used).
extern MovieObject g_MovieList;

// --- library -----------------------------------------------------------------------
// Loads the movie library (path null: the one beside the program); true when
// it offers every entry. Without it every open fails.
bool Mov_LoadLibrary(const char* path = nullptr);
// Destroys what is left of every movie's library side, then unloads it.
void Mov_FreeLibrary();
bool Mov_LibraryLoaded();

// --- opening -----------------------------------------------------------------------
// A movie for a sprite: "movie\" + name. Outputs (each may be null): the
// picture size, the texture count (1) and the texture size.
MovieObject* Mov_OpenAsTexture(const char* name, int32_t* w, int32_t* h, int32_t* textureCount, int32_t* texW,
                               int32_t* texH, bool loop);
// A screen movie at (x, y) of w x h (0: the movie's size); x >= 1024 centres
// it across, y >= 614 down.
MovieObject* Mov_PlayScreenMovie(const char* name, int32_t x, int32_t y, int32_t w, int32_t h, bool loop);
// Destroys one movie (null is ignored).
void Mov_Destroy(MovieObject* movie);

// --- every movie -----------------------------------------------------------------------
// v 0..10000 as hundredths of a decibel: v <= 0 silent, v >= 10000 full,
// else trunc(2000 log10(v / 10000)).
int32_t Mov_VolumeToHundredths(int32_t v);
// A null movie means every movie.
void Mov_SetVolume(MovieObject* movie, int32_t v);
// Movies opened while muted start muted.
void Mov_SetMuted(bool on);
void Mov_PauseAll(bool on);
void Mov_OnDeviceLost();
void Mov_OnDeviceRestored();

// --- screen movies (the full-screen movie wait) -------------------------------------------
// Moves every movie on a frame and draws the screen movies (blend mode 0).
void Mov_DrawScreenMovie();
// True when no screen movie is still active.
bool Mov_ScreenMoviesDone();
void Mov_FreeScreenMovies();

// --- tests -------------------------------------------------------------------------------
int32_t Mov_Count();
// How long a current-texture request may wait for the decoder (0: the
// library's default). Tests that step a fake clock allow a long wait, so a
// frame shows the picture of its time however slow the machine is.
void Mov_SetFrameWait(uint32_t ms);
