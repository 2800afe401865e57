#pragma once
// The audio device: the small part of a secondary-buffer sound API that the
// sound thread uses, mixed in software into one 44,100 Hz 16-bit stereo output.
//
// A buffer holds PCM in its own format (8-bit unsigned or 16-bit signed, mono
// or stereo, any rate from 1,000 to 192,000 Hz). It plays once or looping from
// its play cursor; the mixer converts its rate (linear interpolation, exact at
// the output rate), applies its volume and pan, and adds it to the output.
// Positions are byte offsets into the buffer. A notification position fires
// its signal when the play cursor passes it; kAudioNotifyStop fires when the
// buffer stops by itself at its end or through Stop.
//
// Volume is in hundredths of a decibel, -10000 (silence) ... 0 (full), the
// amplitude 10^(v/2000). Pan is -10000 (left only) ... 10000 (right only);
// the far side is attenuated by |pan| hundredths of a decibel.
//
// Devices:
// - Plat_OpenAudioDevice: the system output through SDL (the driver that
//   SDL_AUDIODRIVER names: the real one, "dummy", or "disk", which writes what
//   is played to the file SDL_DISKAUDIOFILE). A mixer callback on SDL's audio
//   thread renders ahead of the output by about 12 ms.
// - Plat_OpenFakeAudioDevice: no output and no thread; time moves only when
//   the caller renders a number of frames (tests).
//
// Every call is safe from any thread. Lock hands out pointers into the
// buffer's memory: the caller writes only the region it locked, which the
// mixer is not reading (the streaming code writes chunks well ahead of the
// play cursor). Signals are called on the mixer's thread (or the thread that
// calls Stop) while the device is locked: they must only wake somebody and
// never call back into the device.
#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr uint32_t kAudioOutputRate = 44100;
inline constexpr uint32_t kAudioOutputChannels = 2;
inline constexpr int32_t kAudioVolumeSilent = -10000;
inline constexpr int32_t kAudioVolumeFull = 0;
inline constexpr int32_t kAudioPanLeft = -10000;
inline constexpr int32_t kAudioPanRight = 10000;
inline constexpr uint32_t kAudioRateMin = 1000;
inline constexpr uint32_t kAudioRateMax = 192000;

// Buffer status bits.
inline constexpr uint32_t kAudioStatusPlaying = 1;
inline constexpr uint32_t kAudioStatusLooping = 4;

// Notification offset that means "the buffer stopped".
inline constexpr uint32_t kAudioNotifyStop = 0xFFFFFFFFu;

struct AudioFormat {
  uint16_t channels = 2;
  uint32_t rate = kAudioOutputRate;
  uint16_t bits = 16;
  uint16_t BlockAlign() const { return static_cast<uint16_t>(channels * (bits / 8)); }
  uint32_t BytesPerSecond() const { return rate * BlockAlign(); }
  bool Valid() const;
};

// What a notification wakes. Called on the mixer thread.
class IAudioSignal {
 public:
  virtual ~IAudioSignal() = default;
  virtual void Fire() = 0;
};

struct AudioNotifyPosition {
  uint32_t offset = 0;  // byte offset, or kAudioNotifyStop
  IAudioSignal* signal = nullptr;
};

class CAudioDevice;

class CAudioBuffer {
 public:
  uint32_t Size() const { return size_; }
  const AudioFormat& Format() const { return format_; }

  // Two regions that together cover bytes from offset (the second one wraps to
  // the start). False when offset or bytes do not fit the buffer or a lock is
  // already out.
  bool Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2);
  // False when the pointers are not the ones Lock gave.
  bool Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);

  bool Play(bool looping);
  bool Stop();
  bool SetCurrentPosition(uint32_t offset);
  bool GetCurrentPosition(uint32_t* play, uint32_t* write) const;
  uint32_t GetStatus() const;
  // The value is clamped to the range; GetVolume reads back what was set.
  bool SetVolume(int32_t volume);
  int32_t GetVolume() const;
  bool SetPan(int32_t pan);
  int32_t GetPan() const;
  // Replaces the notification positions (at most 16); refused while playing,
  // for an offset beyond the buffer or a null signal.
  bool SetNotificationPositions(const AudioNotifyPosition* positions, size_t count);

 private:
  friend class CAudioDevice;
  CAudioBuffer(CAudioDevice* device, const AudioFormat& format, uint32_t size);

  CAudioDevice* device_;
  AudioFormat format_;
  uint32_t size_;
  uint32_t frames_;
  std::unique_ptr<uint8_t[]> data_;
  // Mixer state, guarded by the device's lock.
  uint64_t position_ = 0;  // 32.32 fixed point, in frames of the buffer
  uint64_t step_ = 0;      // frames of the buffer per output frame, 32.32
  bool playing_ = false;
  bool looping_ = false;
  bool locked_ = false;
  int32_t volume_ = kAudioVolumeFull;
  int32_t pan_ = 0;
  float gainLeft_ = 1.0f;
  float gainRight_ = 1.0f;
  AudioNotifyPosition notify_[16];
  size_t notifyCount_ = 0;
};

class CAudioDevice {
 public:
  virtual ~CAudioDevice();
  CAudioDevice(const CAudioDevice&) = delete;
  CAudioDevice& operator=(const CAudioDevice&) = delete;

  // A new stopped, silent (zero-filled) buffer; null for an invalid format, a
  // size that is 0, not a whole number of frames, or above 64 MiB.
  CAudioBuffer* CreateBuffer(const AudioFormat& format, uint32_t bytes);
  // Stops and frees a buffer of this device (null is ignored).
  void ReleaseBuffer(CAudioBuffer* buffer);
  size_t BufferCount() const;

  // Mixes frames of 16-bit stereo output into out and moves every playing
  // buffer on. The system device calls it from its audio thread; callers of a
  // fake device call it themselves.
  void Render(int16_t* out, uint32_t frames);
  // Output frames rendered so far.
  uint64_t FramesRendered() const;

  // The output itself can be lost (a device that went away); the sound thread
  // asks at every wake and restores it. Tests set it.
  bool PrimaryLost() const;
  void RestorePrimary();
  void SetPrimaryLost(bool lost);

 protected:
  CAudioDevice();

 private:
  friend class CAudioBuffer;
  struct State;
  std::unique_ptr<State> state_;
};

// The system output; null when SDL's audio cannot be opened.
std::unique_ptr<CAudioDevice> Plat_OpenAudioDevice();
// A device without output or thread (see the header comment).
std::unique_ptr<CAudioDevice> Plat_OpenFakeAudioDevice();

// Which device Plat_OpenAudioDevice returns: the system one (null, the
// default), or one made by the factory (tests give a fake device, or a null
// result for a sound device that cannot open). Returns the previous factory.
using AudioDeviceFactory = std::unique_ptr<CAudioDevice> (*)();
AudioDeviceFactory Plat_SetAudioDeviceFactory(AudioDeviceFactory factory);

// Amplitude of a volume in hundredths of a decibel (0 for -10000 and below).
float Plat_AudioGain(int32_t volume);
