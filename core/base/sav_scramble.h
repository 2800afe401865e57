#pragma once
// The save-data scrambler: the reversible, self-checking byte scrambling of
// "syssave.dat" and the battle profile. Its table and steps live in
// core/data_keys.h, shared with the tools.
//
// n plain bytes become Sav_ScrambledSize(n) = ceil(n / 256) * 273 + 1 bytes.
// No state; any thread.
#include <cstddef>
#include <cstdint>

size_t Sav_ScrambledSize(size_t plainSize);
// The plain bytes a scrambled buffer of that size unpacks to (a multiple of
// 256, the padding of the last block included); 0 for a size the scrambler
// never makes.
size_t Sav_UnscrambledSize(size_t scrambledSize);
// Scrambles n bytes of src into out, which holds Sav_ScrambledSize(n) bytes.
void Sav_Scramble(const uint8_t* src, uint8_t* out, size_t n);
// Unscrambles size bytes of src into dst (capacity bytes). False, with dst's
// content undefined, when size is not 1 more than a multiple of 273, when dst
// is smaller than Sav_UnscrambledSize(size), or when any check fails.
bool Sav_Unscramble(uint8_t* dst, size_t capacity, const uint8_t* src, size_t size);
