// The software mixer behind CAudioDevice and the fake device.
//
// [SECTION] formats and gains
// [SECTION] buffers
// [SECTION] device and mixer
#include "platform/plat_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

// [SECTION] formats and gains

bool AudioFormat::Valid() const {
  // CreateBuffer tests this first, before it uses BlockAlign() as a divisor, so every buffer has
  // one or two channels of 8 or 16 bits and the mixer handles no other layout.
  return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate >= kAudioRateMin &&
         rate <= kAudioRateMax;
}

// The volume is in hundredths of a decibel: -2000 gives 10^-1 = 0.1 and -600 about 0.5. Both ends
// are pinned, so the silent end gives exactly 0 and no volume amplifies.
float Plat_AudioGain(int32_t volume) {
  if (volume <= kAudioVolumeSilent) return 0.0f;
  if (volume >= kAudioVolumeFull) return 1.0f;
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

namespace {

// This is 2^26 bytes, so a buffer has at most 2^26 frames and its length in 32.32 fixed point
// stays within 2^58, well inside uint64_t.
constexpr uint32_t kMaxBufferBytes = 64u << 20;
// 1.0 in 32.32 fixed point, the step of a source that runs at the output rate.
constexpr uint64_t kOne = uint64_t{1} << 32;
// How far ahead of the play cursor the mixer may already have read.
constexpr uint32_t kWriteLeadFrames = 512;

}  // namespace

// [SECTION] buffers

struct CAudioDevice::State {
  // Guards the members below and also the position, play state, gains and notifications of each
  // buffer, which lock it through device_->state_.
  mutable std::mutex mutex;
  // Owning pointers: ReleaseBuffer deletes one, the device's destructor those that remain.
  std::vector<CAudioBuffer*> buffers;
  std::vector<float> mix;
  uint64_t rendered = 0;
  // While this is set Render writes silence and play positions stand still, but the rendered count
  // goes on.
  bool primaryLost = false;
};

// The step is the number of source frames per output frame in 32.32 fixed point; a source at half
// the output rate gets 0x80000000.
CAudioBuffer::CAudioBuffer(CAudioDevice* device, const AudioFormat& format, uint32_t size)
    : device_(device),
      format_(format),
      size_(size),
      frames_(size / format.BlockAlign()),
      data_(new uint8_t[size]()),
      step_((uint64_t{format.rate} << 32) / kAudioOutputRate) {}

// Treats the buffer as a ring and hands out up to two regions. With a size of 1000, offset 900 and
// 300 bytes, part 1 is the 100 bytes at 900 and part 2 the 200 bytes at the start. The mutex is
// held only for the call; locked_ pairs Lock with Unlock and does not pause playback.
bool CAudioBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                        uint32_t* bytes2) {
  if (!part1 || !bytes1) return false;
  std::lock_guard<std::mutex> lock(device_->state_->mutex);
  if (locked_ || offset >= size_ || bytes == 0 || bytes > size_) return false;
  const uint32_t first = std::min(bytes, size_ - offset);
  *part1 = data_.get() + offset;
  *bytes1 = first;
  if (part2) *part2 = first < bytes ? data_.get() : nullptr;
  if (bytes2) *bytes2 = bytes - first;
  // Without a second region the caller cannot take the wrapped part.
  if (!part2 && first < bytes) return false;
  // Set after the last refusal, so a failed call leaves the buffer unlocked, even where part1 and
  // bytes1 have been written.
  locked_ = true;
  return true;
}

bool CAudioBuffer::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
  std::lock_guard<std::mutex> lock(device_->state_->mutex);
  if (!locked_) return false;
  // Cleared before the pointers are checked: a call with wrong pointers returns false but still
  // ends the lock.
  locked_ = false;
  const uint8_t* base = data_.get();
  const uint8_t* p1 = static_cast<const uint8_t*>(part1);
  if (p1 < base || p1 + bytes1 > base + size_) return false;
  if (bytes2 && part2 != base) return false;
  return true;
}

// Leaves the position alone, so playback resumes where Stop left it; on a playing buffer only the
// looping flag changes.
bool CAudioBuffer::Play(bool looping) {
  std::lock_guard<std::mutex> lock(device_->state_->mutex);
  playing_ = true;
  looping_ = looping;
  return true;
}

bool CAudioBuffer::Stop() {
  std::lock_guard<std::mutex> lock(device_->state_->mutex);
  if (playing_) {
    // Stop signals fire only if the buffer was playing, and under the device mutex. That mutex is
    // not recursive, so Fire must not call back into the device or its buffers.
    for (size_t i = 0; i < notifyCount_; ++i)
      if (notify_[i].offset == kAudioNotifyStop) notify_[i].signal->Fire();
  }
  playing_ = false;
  return true;
}

bool CAudioBuffer::SetCurrentPosition(uint32_t offset) {
  std::lock_guard<std::mutex> lock(device_->state_->mutex);
  if (offset >= size_) return false;
  // Rounds down to a whole frame and clears the fraction: with 4-byte frames, offset 7 becomes
  // frame 1.
  position_ = uint64_t{offset / format_.BlockAlign()} << 32;
  return true;
}

bool CAudioBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const {
  std::lock_guard<std::mutex> lock(device_->state_->mutex);
  const uint32_t frame = static_cast<uint32_t>(position_ >> 32);
  if (play) *play = frame * format_.BlockAlign();
  if (write) {
    // The lead is counted in output frames and scaled to source frames: at half the output rate
    // 512 become 256. The sum then wraps at the buffer's end.
    const uint64_t lead = (step_ * kWriteLeadFrames) >> 32;
    *write = static_cast<uint32_t>((frame + lead) % frames_) * format_.BlockAlign();
  }
  return true;
}

uint32_t CAudioBuffer::GetStatus() const {
  std::lock_guard<std::mutex> lock(device_->state_->mutex);
  return (playing_ ? kAudioStatusPlaying : 0u) | (playing_ && looping_ ? kAudioStatusLooping : 0u);
}

namespace {
// Pan only attenuates the opposite side: a pan of 600 leaves the right gain at g and multiplies
// the left by about 0.5. The setters store the result, so mixing needs no pow().
void Gains(int32_t volume, int32_t pan, float* left, float* right) {
  const float g = Plat_AudioGain(volume);
  *left = pan > 0 ? g * Plat_AudioGain(-pan) : g;
  *right = pan < 0 ? g * Plat_AudioGain(pan) : g;
}
}  // namespace

bool CAudioBuffer::SetVolume(int32_t volume) {
  std::lock_guard<std::mutex> lock(device_->state_->mutex);
  volume_ = std::clamp(volume, kAudioVolumeSilent, kAudioVolumeFull);
  Gains(volume_, pan_, &gainLeft_, &gainRight_);
  return true;
}

int32_t CAudioBuffer::GetVolume() const {
  std::lock_guard<std::mutex> lock(device_->state_->mutex);
  return volume_;
}

bool CAudioBuffer::SetPan(int32_t pan) {
  std::lock_guard<std::mutex> lock(device_->state_->mutex);
  pan_ = std::clamp(pan, kAudioPanLeft, kAudioPanRight);
  Gains(volume_, pan_, &gainLeft_, &gainRight_);
  return true;
}

int32_t CAudioBuffer::GetPan() const {
  std::lock_guard<std::mutex> lock(device_->state_->mutex);
  return pan_;
}

bool CAudioBuffer::SetNotificationPositions(const AudioNotifyPosition* positions, size_t count) {
  std::lock_guard<std::mutex> lock(device_->state_->mutex);
  if (playing_ || count > std::size(notify_) || (count && !positions)) return false;
  // All entries are checked before the first is copied, so a refused call keeps the previous set.
  // A count of 0 clears it.
  for (size_t i = 0; i < count; ++i) {
    if (!positions[i].signal) return false;
    if (positions[i].offset != kAudioNotifyStop && positions[i].offset >= size_) return false;
  }
  // The signals are kept as pointers and not deleted here; they must outlive their use by this
  // buffer.
  std::copy(positions, positions + count, notify_);
  notifyCount_ = count;
  return true;
}

// [SECTION] device and mixer

CAudioDevice::CAudioDevice() : state_(new State) {}

CAudioDevice::~CAudioDevice() {
  // Takes no lock, so no other thread may still use the device or its buffers; buffer pointers
  // held by callers are dead afterwards.
  for (CAudioBuffer* b : state_->buffers) delete b;
}

CAudioBuffer* CAudioDevice::CreateBuffer(const AudioFormat& format, uint32_t bytes) {
  // Requiring a non-zero multiple of the frame size gives every buffer at least one whole frame,
  // which the modulo in GetCurrentPosition relies on.
  if (!format.Valid() || bytes == 0 || bytes > kMaxBufferBytes || bytes % format.BlockAlign() != 0)
    return nullptr;
  CAudioBuffer* b = new (std::nothrow) CAudioBuffer(this, format, bytes);
  if (!b) return nullptr;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->buffers.push_back(b);
  return b;
}

void CAudioDevice::ReleaseBuffer(CAudioBuffer* buffer) {
  if (!buffer) return;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = std::find(state_->buffers.begin(), state_->buffers.end(), buffer);
    if (it == state_->buffers.end()) return;
    state_->buffers.erase(it);
  }
  // Render holds the mutex for its whole pass, so once the buffer is off the list no mixing can
  // still be reading it.
  delete buffer;
}

size_t CAudioDevice::BufferCount() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->buffers.size();
}

uint64_t CAudioDevice::FramesRendered() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->rendered;
}

bool CAudioDevice::PrimaryLost() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->primaryLost;
}

void CAudioDevice::RestorePrimary() { SetPrimaryLost(false); }

void CAudioDevice::SetPrimaryLost(bool lost) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->primaryLost = lost;
}

namespace {

// The index counts samples, not frames. 8-bit data is unsigned around 128 and is scaled to the
// 16-bit range: 0 gives -32768, 128 gives 0 and 255 gives 32512.
inline float Sample(const uint8_t* data, uint32_t index, uint16_t bits) {
  if (bits == 16) {
    int16_t s;
    std::memcpy(&s, data + index * 2u, 2);
    return static_cast<float>(s);
  }
  return static_cast<float>((static_cast<int32_t>(data[index]) - 128) * 256);
}

// The source frames from frame 'from' up to (not including) 'to' were read:
// true when the byte offset lies in that span.
inline bool Passed(uint32_t offset, uint32_t fromFrame, uint32_t toFrame, uint32_t blockAlign) {
  const uint32_t f = offset / blockAlign;
  // The span is half open, so a frame on the border of two successive spans is reported by the
  // second only.
  return f >= fromFrame && f < toFrame;
}

using Fired = std::vector<IAudioSignal*>;

// Mixes up to 'frames' output frames of one buffer into mix; returns the
// number produced (fewer when a buffer that does not loop ends).
uint32_t MixBuffer(CAudioBuffer& b, const uint8_t* data, uint32_t bufferFrames, uint64_t& position,
                   uint64_t step, bool looping, float gl, float gr, float* mix, uint32_t frames,
                   const AudioNotifyPosition* notify, size_t notifyCount, Fired& fired, bool* ended) {
  const AudioFormat& f = b.Format();
  const uint16_t ch = f.channels;
  const uint16_t bits = f.bits;
  const uint64_t end = uint64_t{bufferFrames} << 32;
  uint32_t done = 0;
  *ended = false;
  // Each pass runs to the end of the source or of the request, whichever comes first; a short
  // looping buffer takes several passes.
  while (done < frames) {
    const uint32_t fromFrame = static_cast<uint32_t>(position >> 32);
    // Output frames until the source reaches its end.
    const uint64_t left = end - position;
    // Rounds up, so that the last output frame still starts before the end: 3 source frames left
    // at a step of 2 give 2 output frames, read at 0 and 2.
    uint64_t span = (left + step - 1) / step;
    if (span > frames - done) span = frames - done;
    const uint32_t n = static_cast<uint32_t>(span);
    float* out = mix + done * 2u;
    // At equal rates and on a whole frame there is nothing to interpolate, so 16-bit samples are
    // added directly.
    if (step == kOne && (position & 0xFFFFFFFFu) == 0 && bits == 16) {
      const int16_t* s = reinterpret_cast<const int16_t*>(data) + fromFrame * ch;
      if (ch == 2) {
        for (uint32_t i = 0; i < n; ++i) {
          out[2 * i] += s[2 * i] * gl;
          out[2 * i + 1] += s[2 * i + 1] * gr;
        }
      } else {
        for (uint32_t i = 0; i < n; ++i) {
          out[2 * i] += s[i] * gl;
          out[2 * i + 1] += s[i] * gr;
        }
      }
      position += uint64_t{n} << 32;
    } else {
      uint64_t p = position;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t i0 = static_cast<uint32_t>(p >> 32);
        uint32_t i1 = i0 + 1;
        // The last frame blends towards frame 0 when looping; otherwise it is held, which keeps
        // the read inside the buffer.
        if (i1 >= bufferFrames) i1 = looping ? 0 : i0;
        const float t = static_cast<float>(p & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
        const float l0 = Sample(data, i0 * ch, bits), l1 = Sample(data, i1 * ch, bits);
        const float l = l0 + (l1 - l0) * t;
        float r = l;
        if (ch == 2) {
          const float r0 = Sample(data, i0 * ch + 1, bits), r1 = Sample(data, i1 * ch + 1, bits);
          r = r0 + (r1 - r0) * t;
        }
        out[2 * i] += l * gl;
        out[2 * i + 1] += r * gr;
        p += step;
      }
      position = p;
    }
    done += n;
    // A step above 1 can overshoot the end; the clamp makes the span stop at the last frame, and
    // skipped frames still count as passed.
    const uint32_t toFrame = static_cast<uint32_t>(std::min(position, end) >> 32);
    for (size_t k = 0; k < notifyCount; ++k)
      if (notify[k].offset != kAudioNotifyStop && Passed(notify[k].offset, fromFrame, toFrame, f.BlockAlign()))
        fired.push_back(notify[k].signal);
    if (position >= end) {
      if (!looping) {
        // Rewinds, so the next Play starts from the beginning.
        position = 0;
        *ended = true;
        for (size_t k = 0; k < notifyCount; ++k)
          if (notify[k].offset == kAudioNotifyStop) fired.push_back(notify[k].signal);
        break;
      }
      // Keeps the overshoot, so the loop stays in phase: ending at 100.5 of 100 frames continues
      // at 0.5.
      position -= end;
    }
  }
  return done;
}

}  // namespace

void CAudioDevice::Render(int16_t* out, uint32_t frames) {
  // The signals fire under the lock, so that a buffer released meanwhile
  // cannot leave a signal behind that is gone; the list is kept per thread
  // so that the audio callback does not allocate once it has warmed up.
  thread_local Fired fired;
  fired.clear();
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<float>& mix = state_->mix;
    if (mix.size() < frames * 2u) mix.resize(frames * 2u);
    std::fill(mix.begin(), mix.begin() + frames * 2u, 0.0f);
    if (!state_->primaryLost) {
      for (CAudioBuffer* b : state_->buffers) {
        if (!b->playing_) continue;
        bool ended = false;
        MixBuffer(*b, b->data_.get(), b->frames_, b->position_, b->step_, b->looping_, b->gainLeft_,
                  b->gainRight_, mix.data(), frames, b->notify_, b->notifyCount_, fired, &ended);
        if (ended) b->playing_ = false;
      }
    }
    for (uint32_t i = 0; i < frames * 2u; ++i) {
      // Clipping waits until all buffers are summed: 20000 + 20000 - 10000 passes as 30000, while
      // 40000 becomes 32767.
      const float v = mix[i];
      out[i] = static_cast<int16_t>(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : std::lrint(v));
    }
    state_->rendered += frames;
    // Runs on the thread that called Render, after the output is complete and the positions are
    // updated.
    for (IAudioSignal* s : fired) s->Fire();
  }
}

// ---------------------------------------------------------------------------
// Fake device and the factory

namespace {

// Adds no output of its own: playback advances only when someone calls Render.
class CFakeAudioDevice : public CAudioDevice {};

AudioDeviceFactory g_Factory = nullptr;

}  // namespace

std::unique_ptr<CAudioDevice> Plat_OpenFakeAudioDevice() { return std::make_unique<CFakeAudioDevice>(); }

AudioDeviceFactory Plat_SetAudioDeviceFactory(AudioDeviceFactory factory) {
  // The previous factory is returned so that the caller can put it back; null selects the system
  // device.
  AudioDeviceFactory old = g_Factory;
  g_Factory = factory;
  return old;
}

std::unique_ptr<CAudioDevice> Plat_OpenSystemAudioDevice();  // plat_audio_sdl.cpp

std::unique_ptr<CAudioDevice> Plat_OpenAudioDevice() {
  if (g_Factory) return g_Factory();
  return Plat_OpenSystemAudioDevice();
}
