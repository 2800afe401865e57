// Sound-effect channels and the effect loader.
//
// [SECTION] RIFF walk
// [SECTION] loading an effect
// [SECTION] SeChannel
#include "sound/snd_se.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/file_layer.h"
#include "core/base/sys_util.h"
#include "platform/plat_time.h"
#include "sound/snd_ogg.h"
#include "sound/snd_stream.h"

// [SECTION] RIFF walk

namespace {
// The top byte is widened to unsigned first, since a value of 128 or more shifted by 24 does not
// fit an int. The bytes 24 08 00 00 (hex) give 0x824, or 2084.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
constexpr uint16_t kTagPcm = 1, kTagALaw = 6, kTagMuLaw = 7, kTagExtensible = 0xFFFE;
}  // namespace

bool Snd_ParseWave(const uint8_t* file, size_t size, SeSound* out) {
  if (!out) return false;
  *out = SeSound{};
  if (!file || size < 12 || std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "WAVE", 4) != 0) return false;
  // The RIFF size may claim more than the file holds; the file's end wins.
  const size_t limit = std::min<size_t>(size, size_t{8} + Le32(file + 4));
  bool haveFormat = false;
  uint16_t tag = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  const uint8_t* data = nullptr;
  size_t dataBytes = 0;
  size_t offset = 12;
  while (offset + 8 <= limit) {
    const uint8_t* c = file + offset;
    const size_t body = offset + 8;
    const size_t csize = Le32(c + 4);
    // Cannot wrap: the loop condition guarantees that the 8-byte chunk header lies within limit.
    const size_t avail = limit - body;
    if (std::memcmp(c, "fmt ", 4) == 0) {
      if (csize < 16 || csize > avail) return false;
      tag = Le16(c + 8);
      channels = Le16(c + 10);
      rate = Le32(c + 12);
      bits = Le16(c + 22);
      if (tag == kTagExtensible) {
        // The sub-format GUID starts 24 bytes into the chunk body and is 16 long, so an extensible
        // header needs 40.
        if (csize < 40) return false;
        tag = Le16(c + 8 + 24);  // the first two bytes of the sub-format GUID
      }
      haveFormat = true;
    } else if (std::memcmp(c, "data", 4) == 0) {
      data = file + body;
      dataBytes = std::min(csize, avail);
      // Data found before the format is remembered and the walk goes on, so either order of the
      // two chunks works.
      if (haveFormat) break;
    }
    // A chunk that reaches the limit is the last one. Stopping here also keeps a huge csize out of
    // the sum below.
    if (csize >= avail) break;
    // Chunks are padded to an even length: a body of 5 bytes takes up 6.
    offset = body + csize + (csize & 1u);
  }
  if (!haveFormat || !data) return false;
  if (channels != 1 && channels != 2) return false;
  if (rate < kAudioRateMin || rate > kAudioRateMax) return false;
  int law = 0;
  if (tag == kTagPcm && (bits == 8 || bits == 16))
    law = 0;
  else if (tag == kTagMuLaw && bits == 8)
    law = 1;
  else if (tag == kTagALaw && bits == 8)
    law = 2;
  else
    return false;
  const uint32_t inBlock = channels * (law ? 1u : bits / 8u);
  // Drops a cut-off last frame. For 16-bit stereo inBlock is 4, so 1003 bytes become 1000.
  dataBytes -= dataBytes % inBlock;
  const size_t outBytes = law ? dataBytes * 2 : dataBytes;
  // Checked before the resize, so the sizes in a file cannot ask for more than kSndSeMaxBytes. The
  // limit also makes the casts to int32_t below fit.
  if (outBytes == 0 || outBytes > kSndSeMaxBytes) return false;
  out->format = AudioFormat{channels, rate, static_cast<uint16_t>(law ? 16 : bits)};
  out->data.resize(outBytes);
  if (law == 0) {
    std::memcpy(out->data.data(), data, dataBytes);
  } else {
    for (size_t i = 0; i < dataBytes; ++i) {
      const int16_t s = law == 1 ? Snd_MuLawSample(data[i]) : Snd_ALawSample(data[i]);
      std::memcpy(out->data.data() + 2 * i, &s, 2);
    }
  }
  out->bytes = static_cast<uint32_t>(outBytes);
  // Bytes * 1000 / bytes per second: 88,200 bytes of 16-bit mono at 44,100 Hz give 1000 ms.
  out->lengthMs = static_cast<uint32_t>(MulDiv(static_cast<int32_t>(out->bytes), 1000,
                                               static_cast<int32_t>(out->format.BytesPerSecond())));
  out->loaded = true;
  return true;
}

// [SECTION] loading an effect

namespace {

bool LoadOgg(const std::string& path, SeSound* out) {
  // A missing file is turned away here, before a reader with its three decoders is built.
  FileHandle* probe = File_Open(path.c_str(), "SE.dat");
  if (!probe) return false;
  File_Close(probe);
  auto reader = std::make_unique<COggReader>();
  if (!reader->Open(nullptr, path.c_str(), nullptr, "SE.dat")) return false;
  // Zero repeats means one pass. The estimate is larger than the sound, so the default of -1 would
  // fill the slack with the sound's beginning again.
  reader->SetLoopCount(0);
  const uint32_t estimate = reader->GetBufferBytes();
  const int ch = reader->GetChannels();
  const uint32_t rate = reader->GetRate();
  if (estimate == 0 || estimate > kSndSeMaxBytes || rate < kAudioRateMin || rate > kAudioRateMax) return false;
  out->data.assign(estimate, 0);
  size_t got = reader->Read(out->data.data(), estimate);
  got -= got % (2u * ch);
  if (got == 0) return false;
  // Cuts the estimated size down to what was really decoded, so the device buffer made from it has
  // no silent tail.
  out->data.resize(got);
  out->bytes = static_cast<uint32_t>(got);
  out->format = AudioFormat{static_cast<uint16_t>(ch), rate, 16};
  out->lengthMs = reader->GetLengthMs();
  out->loaded = true;
  return true;
}

}  // namespace

// Tries path.ogg, then the path as given, then path.wav. The last is tried when the second cannot
// be loaded, not when it loads but fails to parse.
bool Snd_LoadSeSound(const char* path, SeSound* out) {
  *out = SeSound{};
  if (!path || !*path) return false;
  const std::string p = path;
  if (LoadOgg(p + ".ogg", out)) return true;
  *out = SeSound{};
  uint32_t size = 0;
  uint8_t* whole = File_LoadWhole(p.c_str(), "SE.dat", &size);
  if (!whole) whole = File_LoadWhole((p + ".wav").c_str(), "SE.dat", &size);
  if (!whole) return false;
  const bool ok = size <= 4 * kSndSeMaxBytes && Snd_ParseWave(whole, size, out);
  // Snd_ParseWave copies the samples into out->data, so the file block can go whether or not it
  // succeeded.
  File_FreeWhole(whole);
  return ok;
}

void Snd_FreeSeSound(SeSound* sound) { *sound = SeSound{}; }

// [SECTION] SeChannel

bool SeChannel::Load(CAudioDevice* device, const char* path) {
  Release();
  if (!device) return false;
  SeSound sound;
  if (!Snd_LoadSeSound(path, &sound)) return false;
  buffer_ = device->CreateBuffer(sound.format, sound.bytes);
  // Set before the lock is checked, because Release needs device_ to hand the buffer back on
  // failure.
  device_ = device;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (!buffer_ || !buffer_->Lock(0, sound.bytes, &p1, &n1, &p2, &n2)) {
    Release();
    return false;
  }
  // Lock may give the range in two pieces; the second takes up the sound at byte n1.
  std::memcpy(p1, sound.data.data(), std::min(n1, sound.bytes));
  if (p2 && n2) std::memcpy(p2, sound.data.data() + n1, std::min(n2, sound.bytes - n1));
  buffer_->Unlock(p1, n1, p2, n2);
  lengthMs_ = sound.lengthMs;
  // Volume, mute and pan may have been set while no buffer existed; the setters stored them, and
  // they reach the new buffer here.
  ApplyVolume();
  buffer_->SetPan(pan_);
  return true;
}

bool SeChannel::Play(bool loop, bool rewind, uint32_t fadeInMs) {
  if (!buffer_) return false;
  // Stop(0) also returns to the start, so a false rewind makes a difference just for a channel
  // that was not playing.
  if (playing_) Stop(0);
  if (fadeInMs > 0)
    SndFade_Start(&fade_, kSndFadeIn, fadeInMs, &fastWake_);
  else
    SndFade_Clear(&fade_);
  looping_ = loop ? 1 : 0;
  if (rewind) buffer_->SetCurrentPosition(0);
  ApplyVolume();
  if (!buffer_->Play(loop)) return false;
  pauseBits_ = 0;
  playing_ = 1;
  return true;
}

// With a fade time this merely starts the fade: playing_ stays set and the channel is not free
// until Step sees the fade end and calls Stop(0).
void SeChannel::Stop(uint32_t ms) {
  if (!buffer_ || !playing_) return;
  if (ms > 0) {
    SndFade_Start(&fade_, kSndFadeOut, ms, &fastWake_);
    return;
  }
  buffer_->Stop();
  buffer_->SetCurrentPosition(0);
  playing_ = 0;
  Snd_SetFastWake(&fastWake_, false);
}

// Volume, pan and mute survive, so they carry over to the next effect loaded into this channel.
void SeChannel::Release() {
  Stop(0);
  if (device_ && buffer_) device_->ReleaseBuffer(buffer_);
  buffer_ = nullptr;
  Snd_SetFastWake(&fastWake_, false);
  reserved = 0;
}

void SeChannel::ApplyVolume() {
  if (!buffer_) return;
  int32_t v = muted_ ? 0 : volume_;
  // Both values are in ten-thousandths: volume 8000 with a fade factor of 2500 gives 2000.
  if (!muted_ && fade_.factor != 10000) v = MulDiv(v, fade_.factor, 10000);
  Snd_SetBufferVolume(buffer_, v);
}

void SeChannel::SetVolume(int32_t volume) {
  volume = std::clamp(volume, 0, 10000);
  if (volume == volume_) return;
  volume_ = volume;
  ApplyVolume();
}

void SeChannel::SetMute(bool on) {
  if ((muted_ != 0) == on) return;
  muted_ = on ? 1 : 0;
  ApplyVolume();
}

void SeChannel::SetPan(int32_t pan) {
  if (pan == pan_) return;
  if (buffer_) buffer_->SetPan(pan);
  pan_ = pan;
}

void SeChannel::SetPause(int mode, bool on) {
  const uint32_t before = pauseBits_;
  // Several pause reasons can hold at once. The buffer stops when the first bit appears and
  // resumes when the last one goes; changes in between leave it alone.
  pauseBits_ = SndFade_PauseBitsAfter(before, mode, on);
  if (!playing_ || !buffer_) return;
  if (before == 0 && pauseBits_ != 0) {
    // Unlike Stop(0), this leaves the position and playing_ as they are, so the effect can go on
    // from where it was.
    buffer_->Stop();
  } else if (before != 0 && pauseBits_ == 0) {
    ApplyVolume();
    buffer_->Play(looping_ != 0);
  }
}

void SeChannel::Step() {
  if (!buffer_) return;
  // A paused buffer does not play either: only an effect that is not paused
  // can have ended, so a paused one survives its pause.
  if (playing_ && !looping_ && pauseBits_ == 0 && !(buffer_->GetStatus() & kAudioStatusPlaying)) {
    Stop(0);
    return;
  }
  switch (SndFade_Step(&fade_, Plat_GetTicks(), &fastWake_)) {
    case kSndFadeIdle: break;
    case kSndFadeMoved:
    case kSndFadeInDone: ApplyVolume(); break;
    case kSndFadeOutDone:
      // The buffer is stopped before the volume is applied again, so the faded sound is not heard
      // at a new level.
      Stop(0);
      SndFade_EndSilent(&fade_);
      ApplyVolume();
      break;
  }
}
