#ifndef VS_PLAT_MOVIE_ABI_H
#define VS_PLAT_MOVIE_ABI_H
/*
 * The C interface between the engine and the movie library (libvsmovie.so,
 * built from movielib/ and loaded at run time by platform/plat_movie.cpp).
 * Plain C on both sides, so the library shares no C++ object, allocator or
 * global with the engine: everything it needs of the engine - the clock, the
 * drawing device's textures and the sound mixer - it reaches through the host
 * table the engine passes to every create call.
 *
 * Positions and lengths are seconds. Volumes are hundredths of a decibel,
 * -10000 (silent) to 0 (full).
 *
 * Threads: the entry points are called from one engine thread (the main
 * thread). The library decodes on a thread of its own, which calls only the
 * host's clock, audio and texture-lock functions; createTexture and
 * releaseTexture come from the calling thread.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VSMOV_ABI_VERSION 1u

/* Largest movie side the library accepts whatever the host offers. */
#define VSMOV_MAX_SIDE 4096

typedef struct VsMovie VsMovie; /* opaque */

/* Filled by a successful create. */
typedef struct VsMovieInfo {
  float width;  /* picture size in pixels */
  float height;
  float uScale; /* width / texture width: the u of the picture's right edge */
  float vScale; /* height / texture height */
  double length; /* seconds */
} VsMovieInfo;

/* What the engine lends the library. ctx is passed back to every call. */
typedef struct VsMovieHost {
  uint32_t abiVersion; /* VSMOV_ABI_VERSION */
  void* ctx;

  /* A monotonic clock in microseconds; the playback clock follows it. */
  uint64_t (*nowUs)(void* ctx);
  /* How long a current-texture call may wait for the decoder to deliver the
   * frame due at the current position (0: the library's default). */
  uint32_t frameWaitMs;

  /* A 32-bit texture (bytes B, G, R, A per pixel) of at least width x height;
   * its real size goes to texW/texH. Null when the device cannot hold it. */
  void* (*createTexture)(void* ctx, int32_t width, int32_t height, int32_t* texW, int32_t* texH);
  /* 1 with the first byte and the row pitch of the whole texture, else 0. */
  int (*lockTexture)(void* ctx, void* texture, uint8_t** bits, int32_t* pitch);
  void (*unlockTexture)(void* ctx, void* texture);
  void (*releaseTexture)(void* ctx, void* texture);

  /* A sound stream of interleaved signed 16-bit frames into the game's
   * mixer; null when there is no sound output (the movie then plays mute). */
  void* (*audioOpen)(void* ctx, uint32_t rate, uint32_t channels);
  /* Takes up to count frames without waiting; returns how many it took. */
  uint32_t (*audioWrite)(void* ctx, void* stream, const int16_t* frames, uint32_t count);
  /* Starts (1) or stops (0) the output; stopping keeps what is queued. */
  void (*audioPlay)(void* ctx, void* stream, int on);
  /* Drops everything queued (a seek). */
  void (*audioFlush)(void* ctx, void* stream);
  void (*audioVolume)(void* ctx, void* stream, int32_t hundredths);
  void (*audioClose)(void* ctx, void* stream);
} VsMovieHost;

/* Random access to the bytes of an open file (a pack). The library owns a
 * reader handed to a create call, whether or not the create succeeds, and
 * calls close exactly once. readAt returns the bytes delivered (less at the
 * end) or -1. It is called from the decoding thread only. */
typedef struct VsMovieReader {
  void* ctx;
  uint64_t size; /* bytes of the whole file */
  int64_t (*readAt)(void* ctx, uint64_t position, void* buffer, uint32_t count);
  void (*close)(void* ctx);
} VsMovieReader;

/* The fourteen entry points, by their exported names. */
typedef VsMovie* (*VsMovCreateFn)(const VsMovieHost* host, const char* path, VsMovieInfo* info, int flags);
/* A movie stored at [offset, offset + length) of the reader's file; name
 * names the file for messages only. */
typedef VsMovie* (*VsMovCreateFromReaderFn)(const VsMovieHost* host, const char* name, VsMovieReader* reader,
                                            uint64_t offset, uint64_t length, VsMovieInfo* info, int flags);
typedef void* (*VsMovCurrentTextureFn)(VsMovie* movie);
typedef int (*VsMovRestoreFn)(VsMovie* movie, const VsMovieHost* host);
typedef void (*VsMovPreRestoreFn)(VsMovie* movie, const VsMovieHost* host);
typedef void (*VsMovDestroyFn)(VsMovie* movie);
typedef void (*VsMovPlayFn)(VsMovie* movie);
typedef void (*VsMovStopFn)(VsMovie* movie);
typedef void (*VsMovPauseFn)(VsMovie* movie);
typedef double (*VsMovGetPositionFn)(VsMovie* movie);
typedef void (*VsMovSetPositionFn)(VsMovie* movie, double seconds);
typedef void (*VsMovSetSpeedFn)(VsMovie* movie, double speed);
typedef void (*VsMovSetVolumeFn)(VsMovie* movie, int32_t hundredths);
typedef int (*VsMovIsPlayingFn)(VsMovie* movie);

#define VSMOV_ENTRY_COUNT 14
#define VSMOV_ENTRY_NAMES                                                                            \
  {                                                                                                  \
    "vsmov_create", "vsmov_create_from_reader", "vsmov_current_texture", "vsmov_restore",            \
        "vsmov_pre_restore", "vsmov_destroy", "vsmov_play", "vsmov_stop", "vsmov_pause",             \
        "vsmov_get_position", "vsmov_set_position", "vsmov_set_speed", "vsmov_set_volume",           \
        "vsmov_is_playing"                                                                           \
  }

#ifdef __cplusplus
}
#endif

#endif /* VS_PLAT_MOVIE_ABI_H */
