#pragma once
// Movie sound: a stream of 16-bit PCM that a movie's decoder pushes into the
// game's mixer (the audio device of the sound thread), one looping device
// buffer per movie used as a ring. The decoder writes ahead of the play
// cursor without waiting; at most half a second is queued. Should the
// decoder fall behind, the ring plays the silence written after the sound
// instead of old sound, and the next write starts just after the cursor.
//
// Safe from any thread (the decoder's thread writes, the main thread plays,
// stops, flushes and sets the volume).
#include <cstdint>
#include <memory>

class CAudioDevice;
class SndMovieSound;

// The mixer movies play into: the one given by Snd_SetMovieMixer, else the
// sound thread's while it runs; null when there is none.
std::shared_ptr<CAudioDevice> Snd_MixerDevice();
// Tests: a mixer of their own for movies (null: the sound thread's again).
void Snd_SetMovieMixer(std::shared_ptr<CAudioDevice> device);

// Null when there is no mixer or the format is not one it plays. The stream
// holds the mixer until it is closed.
SndMovieSound* Snd_OpenMovieSound(uint32_t rate, uint32_t channels);
// Takes up to count frames (channels samples each); returns how many it took.
uint32_t Snd_MovieSoundWrite(SndMovieSound* sound, const int16_t* frames, uint32_t count);
void Snd_MovieSoundPlay(SndMovieSound* sound, bool on);
// Drops what is queued.
void Snd_MovieSoundFlush(SndMovieSound* sound);
// Hundredths of a decibel, -10000 silent .. 0 full.
void Snd_MovieSoundVolume(SndMovieSound* sound, int32_t hundredths);
void Snd_CloseMovieSound(SndMovieSound* sound);
// Frames queued ahead of the play cursor (tests).
uint32_t Snd_MovieSoundQueued(SndMovieSound* sound);
