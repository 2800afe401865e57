#pragma once
// Instruction group 0x0503: the full-screen movie and its wait (wait state
// 13), and the blocking start those instructions use.
//
// A movie that cannot be opened (no library, no such file, not a movie)
// sets no wait: the script goes on at once. Either way the name's file-name
// index is recorded as seen. None of them writes the result register.
#include <cstdint>

inline constexpr uint32_t kOpMoviePlay = 0x05030002;          // F name
inline constexpr uint32_t kOpMoviePlayKeepMusic = 0x05030003; // F name, V keepMusic
inline constexpr uint32_t kOpMovieFree = 0x05030101;

// Opens the movie as a screen movie centred at its own size, not looping, and
// returns once its playback position has left 0 (its first picture exists),
// or after kMovStartWaitMs at the most, so a movie that never starts cannot
// hold the game. 1 when it opened, 0 when it could not.
inline constexpr uint32_t kMovStartWaitMs = 5000;
int Mov_OpenAndWait(const char* name);

void OpsMovie_Install();
