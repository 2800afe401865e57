#pragma once
// The movie library (libvsmovie.so, built by the project from movielib/),
// loaded at run time: its fourteen entry points (platform/plat_movie_abi.h)
// looked up by name. A missing library, or one that lacks any entry, leaves
// every entry null; nothing is reported. Main thread only.
#include "platform/plat_movie_abi.h"

struct PlatMovieApi {
  VsMovCreateFn create = nullptr;
  VsMovCreateFromReaderFn createFromReader = nullptr;
  VsMovCurrentTextureFn currentTexture = nullptr;
  VsMovRestoreFn restore = nullptr;
  VsMovPreRestoreFn preRestore = nullptr;
  VsMovDestroyFn destroy = nullptr;
  VsMovPlayFn play = nullptr;
  VsMovStopFn stop = nullptr;
  VsMovPauseFn pause = nullptr;
  VsMovGetPositionFn getPosition = nullptr;
  VsMovSetPositionFn setPosition = nullptr;
  VsMovSetSpeedFn setSpeed = nullptr;
  VsMovSetVolumeFn setVolume = nullptr;
  VsMovIsPlayingFn isPlaying = nullptr;
};

// The library's file name, looked for beside the executable.
inline constexpr const char* kPlatMovieLibraryName = "libvsmovie.so";

// Loads the library from path (null: the executable's folder and
// kPlatMovieLibraryName) and looks the entries up; an earlier library is freed
// first. True when all fourteen were found.
bool Plat_LoadMovieLibrary(const char* path);
void Plat_FreeMovieLibrary();
// The entries (all null while no library is loaded).
const PlatMovieApi& Plat_MovieApi();
