#pragma once
// Sound files for tests and the demo: an Ogg Vorbis encoder (libvorbisenc), a
// WAVE writer, and generators of tones, tunes and noise bursts. No sound is
// copied from anywhere: every one is made here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tool {

// Interleaved 16-bit PCM.
struct Pcm {
  int channels = 2;
  int rate = 44100;
  std::vector<int16_t> samples;
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Ogg Vorbis of the PCM (quality -0.1 .. 1.0); false when the encoder refuses
// the format. 'serial' is the stream's serial number.
bool Ogg_Encode(const Pcm& pcm, float quality, std::vector<uint8_t>* out, int serial = 1);

struct WaveOptions {
  uint16_t formatTag = 1;    // 1 PCM, 6 A-law, 7 mu-law, 2 ADPCM, ...
  uint16_t bits = 16;
  bool extensible = false;   // a 40-byte extensible format chunk naming formatTag
  bool listChunk = false;    // a "LIST" chunk of odd size (with its pad byte) before "fmt "
  uint32_t fmtExtra = 0;     // extra bytes after the 16 of the format (written as cbSize)
};
// A RIFF/WAVE file of the PCM (16-bit samples written as 8-bit unsigned when
// bits is 8; mu-law or A-law encoded for those tags).
std::vector<uint8_t> Wave_Write(const Pcm& pcm, const WaveOptions& options = {});
// A WAVE file around raw data bytes as they stand.
std::vector<uint8_t> Wave_WriteRaw(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                   const std::vector<uint8_t>& data);
uint8_t Wave_MuLawEncode(int16_t s);
uint8_t Wave_ALawEncode(int16_t s);

// --- generators ---
// A sine of freq Hz, amplitude 0..32767, on every channel, ms long.
Pcm Tone(double freq, int ms, int amplitude, int rate = 44100, int channels = 2);
// Appends b to a (same format).
void Append(Pcm* a, const Pcm& b);
// A short tune: notes (Hz, 0 = rest) of equal length with soft edges.
Pcm Tune(const std::vector<double>& notes, int noteMs, int amplitude, int rate = 44100, int channels = 2);
// Bursts of shaped noise the length of spoken syllables (a voice stand-in).
Pcm Babble(int ms, int amplitude, uint32_t seed, int rate = 22050, int channels = 1);
// A short falling click or chime for effects.
Pcm Chime(double freq, int ms, int amplitude, int rate = 44100, int channels = 2);

}  // namespace Tool
