#pragma once
// Streaming channels (music players and voices) and their sources, on the
// sound thread.
//
// A SoundStream plays one long sound through a 9-second looping buffer of the
// device, split into three 3-second chunks. It decodes its source one chunk
// ahead into a scratch buffer; when the play cursor passes one second into
// chunk k, the notification of chunk (k + 1) mod 3 fires and the thread
// copies the scratch buffer there and decodes the next chunk. Volume, fade,
// ducking, pause and mute make up its loudness.
//
// The sound thread's environment (device, "BGM.ini" text, notification
// table, fast-wake counter) is one instance, set up by the thread before any
// stream exists (tests set it up themselves).
//
// Sources: a WAV file read piece by piece (16-bit PCM or 8-bit mu-law), an
// Ogg Vorbis reader (intro, loop part, outro) or an Ogg list of voices. Every
// source is one or two channels at 44,100 or 22,050 Hz; other rates are
// refused at open (a chunk of them would not fit the scratch buffer).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/plat_audio.h"
#include "sound/snd_fade.h"
#include "sound/snd_ogg.h"

class CMessageQueue;
struct BgmEntry;
struct FileHandle;
struct ThreadMessage;
class SoundStream;

// --- buffer geometry -------------------------------------------------------------
inline constexpr uint32_t kSndChunkBytes = 529200;            // 3 s of 44.1 kHz 16-bit stereo
inline constexpr uint32_t kSndStreamBytes = 3 * kSndChunkBytes;  // 9 s
inline constexpr uint32_t kSndScratchBytes = kSndChunkBytes + 1024;
inline constexpr uint32_t kSndBytesPerSecond = 176400;
inline constexpr size_t kSndNameMax = 64;

// Thread message the notifications post to wake the sound thread.
inline constexpr uint32_t kSndMsgWake = 0x5FF;

// Wake intervals of the sound thread.
inline constexpr uint32_t kSndWakeSlowMs = 300;
inline constexpr uint32_t kSndWakeFastMs = 100;

// --- the thread's environment ---------------------------------------------------------

// An auto-reset notification the mixer sets.
class CSndSignal : public IAudioSignal {
 public:
  void Fire() override;
  bool Take() { return signalled_.exchange(false); }
  void Reset() { signalled_ = false; }

 private:
  std::atomic<bool> signalled_{false};
};

struct SndNotifySlot {
  CSndSignal* signal = nullptr;
  SoundStream* stream = nullptr;
  int chunk = 0;
};

struct SndEnv {
  static constexpr int kSlots = 128;
  CAudioDevice* device = nullptr;
  const char* bgmIni = nullptr;          // "BGM.ini" text, null when absent
  std::atomic<CMessageQueue*> queue{nullptr};  // woken by the notifications
  SndNotifySlot slots[kSlots];
  int slotCount = 0;
  CSndSignal stopSignal;                 // every stream's stop notification; nobody waits on it
  int fastWake = 0;                      // streams and channels with a fade or ducking running
};
SndEnv& Snd_Env();
// Empties the notification table and the fast-wake counter (thread start).
void Snd_ResetEnv(CAudioDevice* device, const char* bgmIni, CMessageQueue* queue);
uint32_t Snd_WakeInterval();
// Joins or leaves the fast-wake counter when *flag changes.
void Snd_SetFastWake(uint8_t* flag, bool on);

// The wait between wakes: refills streams whose notification fired, then
// waits for a message up to the wake interval (interval_ms overrides it when
// not 0). 0 time-out, 1 a message (in *first), 2 a refill failed.
int Snd_WaitWake(CMessageQueue& queue, ThreadMessage* first, uint32_t interval_ms = 0);
// Refills the streams whose notification fired; false when a refill failed.
bool Snd_ServeNotifications();

// The buffer volume for a linear volume (0..10000): -10000 at 0 and below,
// 0 at 10000, else 2000 * log10(v / 10000) truncated. True when it took.
bool Snd_SetBufferVolume(CAudioBuffer* buffer, int32_t volume);
int32_t Snd_VolumeToHundredths(int32_t volume);
// Ducking ratio encoding: below 0x10000 10000 / v, else 10000 * (v >> 16) / (v & 0xFFFF).
int32_t Snd_DuckRatio(uint32_t value);

// Expands mu-law bytes to 16-bit samples in place (buffer holds 2 * count bytes).
void Snd_ExpandMuLaw(uint8_t* buffer, uint32_t count);
int16_t Snd_MuLawSample(uint8_t b);
int16_t Snd_ALawSample(uint8_t b);

enum SndSourceType : int32_t { kSndSourceNone = 0, kSndSourceWav = 1, kSndSourceOgg = 2, kSndSourceOggList = 4 };
enum SndStreamKind : int32_t { kSndMusic = 0, kSndVoice = 1 };

class SoundStream {
 public:
  explicit SoundStream(int32_t kind = kSndMusic);
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  // A voice linked in front of *head.
  static SoundStream* CreateVoice(SoundStream** head);

  bool CreateBuffer(CAudioDevice* device);
  bool Open(const char* name, bool loop);
  bool OpenList(const char* const* names, int count);
  bool DecodeNext();
  bool WriteChunk(int chunk);
  bool Play(uint32_t fadeInMs);
  void Stop(uint32_t fadeOutMs);
  void SetVolume(int32_t volume);
  void StartDucking(uint32_t ratio);
  void SetDuckLevel(uint32_t ratio);
  void SetPause(int mode, bool on);
  void SetPan(int32_t pan);
  void SetMute(bool on);
  void Step(bool keyedVoicePlaying);
  void Release();
  // Takes the stream out of the voice list (head updated) and releases it.
  void Unlink(SoundStream** head);

  // --- source (snd_source.cpp) ---
  uint32_t OpenSource(const char* name, bool music, bool loop);
  uint32_t OpenListSource(const char* const* names, int count);
  void DecodeChunk(uint8_t* scratch);
  void CloseSource();
  void Rewind();

  // --- read-outs ---
  bool HasBuffer() const { return buffer_ != nullptr; }
  bool IsOpen() const { return open_ != 0; }
  bool IsPlaying() const { return playing_ != 0; }
  bool IsReady() const { return ready_ != 0; }
  uint32_t LengthMs() const { return length_; }
  int32_t Volume() const { return volume_; }
  int32_t EffectiveVolume() const { return effective_; }
  int32_t DuckFactor() const { return duckFactor_; }
  int32_t DuckState() const { return duckState_; }
  int32_t FadeFactor() const { return fade_.factor; }
  int32_t FadeState() const { return fade_.state; }
  uint32_t PauseBits() const { return pauseBits_; }
  bool Muted() const { return muted_ != 0; }
  bool Loops() const { return loop_ != 0; }
  int32_t SourceType() const { return sourceType_; }
  uint32_t Rate() const { return rate_; }
  bool Mono() const { return mono_ != 0; }
  CAudioBuffer* Buffer() const { return buffer_; }
  COggReader* OggReader() const { return ogg_.get(); }

  int32_t key = 0x7FFFFFFF;
  SoundStream* next = nullptr;
  SoundStream* previous = nullptr;

 private:
  void ApplyVolume(bool newValue);
  void DuckStep();
  void ResetNotifications();
  uint32_t WavHeaderWalk(FileHandle* file, const BgmEntry* entry, bool loop);
  uint32_t ReadWav(uint8_t* out, uint32_t n);

  // source
  int32_t open_ = 0;
  int32_t mono_ = 0;
  int32_t loop_ = 0;
  int32_t muLaw_ = 0;  // 1 mu-law, 2 A-law
  FileHandle* file_ = nullptr;
  uint32_t dataSize_ = 0;
  uint32_t dataStart_ = 0;
  uint32_t remaining_ = 0;
  uint32_t rate_ = 0;
  uint32_t loopStart_ = 0;
  uint32_t loopEnd_ = 0;
  uint32_t length_ = 0;
  int32_t sourceType_ = kSndSourceNone;
  std::unique_ptr<COggReader> ogg_;
  std::unique_ptr<COggListReader> oggList_;
  // playing
  CAudioDevice* device_ = nullptr;
  CAudioBuffer* buffer_ = nullptr;
  CSndSignal signals_[3];
  uint32_t startTime_ = 0;
  int32_t volume_ = 10000;
  int32_t duckFactor_ = 10000;
  int32_t duckTarget_ = 10000;
  int32_t duckStart_ = 10000;
  int32_t duckCount_ = 0;
  int32_t duckState_ = 0;
  SndFade fade_;
  int32_t kind_ = kSndMusic;
  std::unique_ptr<uint8_t[]> scratch_;
  uint8_t playing_ = 0;
  uint32_t pauseBits_ = 0;
  int32_t pan_ = 0;
  uint8_t fastWake_ = 0;
  uint8_t volumePending_ = 0;
  int32_t effective_ = 10000;
  uint8_t ready_ = 0;
  uint8_t muted_ = 0;
};
