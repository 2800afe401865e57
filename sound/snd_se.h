#pragma once
// Sound-effect channels: short sounds held whole in a device buffer in their
// own format (sound thread only).
//
// An effect is found as name.ogg, name or name.wav in the "se" folder (loose
// or in "SE.dat"). WAVE files are read by our own RIFF walk: PCM of 8 or 16
// bits (also inside an extensible header), mu-law and A-law (expanded to
// 16-bit PCM), one or two channels, 1,000 to 192,000 Hz. Other encodings
// (ADPCM, float, ...) are refused, and so is a file whose format chunk lies
// past its end; a data chunk that runs past the end keeps what is there.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/plat_audio.h"
#include "sound/snd_fade.h"

// Largest effect held (decoded bytes).
inline constexpr uint32_t kSndSeMaxBytes = 32u << 20;
inline constexpr int kSndSeChannels = 9;

struct SeSound {
  bool loaded = false;
  uint32_t bytes = 0;
  uint32_t lengthMs = 0;
  AudioFormat format;
  std::vector<uint8_t> data;
};

// Reads a WAVE file held in memory. False for anything not described above.
bool Snd_ParseWave(const uint8_t* file, size_t size, SeSound* out);
// Loads an effect from path (e.g. "se\\click"): .ogg first, then the WAVE forms.
bool Snd_LoadSeSound(const char* path, SeSound* out);
void Snd_FreeSeSound(SeSound* sound);

class SeChannel {
 public:
  SeChannel() = default;
  ~SeChannel() { Release(); }
  SeChannel(const SeChannel&) = delete;
  SeChannel& operator=(const SeChannel&) = delete;

  bool Load(CAudioDevice* device, const char* path);
  bool Play(bool loop, bool rewind, uint32_t fadeInMs);
  void Stop(uint32_t fadeOutMs);
  void Release();
  void SetVolume(int32_t volume);
  void SetMute(bool on);
  void SetPan(int32_t pan);
  void SetPause(int mode, bool on);
  bool IsFree() const { return !buffer_ || !playing_; }
  void Step();

  bool Empty() const { return buffer_ == nullptr; }
  bool IsPlaying() const { return playing_ != 0; }
  bool Looping() const { return looping_ != 0; }
  int32_t Volume() const { return volume_; }
  int32_t FadeFactor() const { return fade_.factor; }
  int32_t FadeState() const { return fade_.state; }
  uint32_t PauseBits() const { return pauseBits_; }
  bool Muted() const { return muted_ != 0; }
  int32_t Pan() const { return pan_; }
  CAudioBuffer* Buffer() const { return buffer_; }
  uint32_t LengthMs() const { return lengthMs_; }

  int32_t id = -1;
  uint8_t reserved = 0;

 private:
  void ApplyVolume();

  CAudioDevice* device_ = nullptr;
  CAudioBuffer* buffer_ = nullptr;
  int32_t volume_ = 10000;
  SndFade fade_;
  uint8_t playing_ = 0;
  int32_t looping_ = 0;
  uint32_t pauseBits_ = 0;
  int32_t pan_ = 0;
  uint8_t fastWake_ = 0;
  uint8_t muted_ = 0;
  uint32_t lengthMs_ = 0;
};
