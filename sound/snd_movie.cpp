// Movie sound on the game's mixer (see snd_movie.h).
#include "sound/snd_movie.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/plat_audio.h"

#include "sound/snd_thread.h"

namespace {

// Feeds 16-bit movie samples into a one-second mixer buffer used as a ring. The distance from the
// play cursor to the write position steers it: up to half the ring counts as queued sound, more
// means the cursor has passed the writer. Writers therefore get only part of their frames accepted
// when the queue is full. One lock per sound guards the write position, and a separate global one
// guards the replaceable mixer.
std::mutex g_MixerLock;
std::shared_ptr<CAudioDevice> g_TestMixer;

}  // namespace

class SndMovieSound {
 public:
  // At 48000 Hz the ring has 48000 frames, the lead limit is 24000 and the silent guard 4800.
  // maxLead_ is computed from frames_, so frames_ must stay declared before it.
  SndMovieSound(std::shared_ptr<CAudioDevice> device, CAudioBuffer* buffer, uint32_t rate)
      : device_(std::move(device)), buffer_(buffer), frames_(buffer->Size() / buffer->Format().BlockAlign()),
        block_(buffer->Format().BlockAlign()), maxLead_(frames_ / 2), guard_(rate / 10) {}
  ~SndMovieSound() { device_->ReleaseBuffer(buffer_); }

  uint32_t Write(const int16_t* samples, uint32_t count) {
    std::lock_guard<std::mutex> lock(lock_);
    uint32_t ahead = Ahead();
    if (ahead > maxLead_) {
      // The cursor overtook what was written: go on just after it.
      write_ = PlayFrame();
      ahead = 0;
    }
    // With 20000 frames queued and a limit of 24000, a call with 10000 takes 4000; the caller must
    // offer the rest again.
    const uint32_t n = std::min(count, maxLead_ - ahead);
    if (n > 0) Copy(write_, reinterpret_cast<const uint8_t*>(samples), n);
    write_ = (write_ + n) % frames_;
    // Silence after the newest frame keeps a late writer from exposing samples of the previous lap
    // at once. Lead plus guard stays below a full ring, so unplayed sound is not erased.
    Zero(write_, guard_);
    return n;
  }
  void Play(bool on) {
    std::lock_guard<std::mutex> lock(lock_);
    if (on)
      buffer_->Play(true);
    else
      buffer_->Stop();
  }
  void Flush() {
    std::lock_guard<std::mutex> lock(lock_);
    Zero(0, frames_);
    write_ = PlayFrame();
  }
  void Volume(int32_t v) { buffer_->SetVolume(v); }
  uint32_t Queued() {
    std::lock_guard<std::mutex> lock(lock_);
    const uint32_t a = Ahead();
    return a > maxLead_ ? 0 : a;
  }

 private:
  uint32_t PlayFrame() const {
    uint32_t play = 0, write = 0;
    buffer_->GetCurrentPosition(&play, &write);
    return (play / block_) % frames_;
  }
  // Adding frames_ first keeps the unsigned difference from going below zero: write 100, play
  // 47900 gives 200.
  uint32_t Ahead() const { return (write_ + frames_ - PlayFrame()) % frames_; }
  void Copy(uint32_t at, const uint8_t* src, uint32_t n) {
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    if (!buffer_->Lock(at * block_, n * block_, &p1, &b1, &p2, &b2)) return;
    std::memcpy(p1, src, b1);
    // A range crossing the ring's end comes back as two pieces; the second continues the source
    // where the first stopped.
    if (p2 && b2) std::memcpy(p2, src + b1, b2);
    buffer_->Unlock(p1, b1, p2, b2);
  }
  void Zero(uint32_t at, uint32_t n) {
    n = std::min(n, frames_);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    if (!buffer_->Lock(at * block_, n * block_, &p1, &b1, &p2, &b2)) return;
    std::memset(p1, 0, b1);
    if (p2 && b2) std::memset(p2, 0, b2);
    buffer_->Unlock(p1, b1, p2, b2);
  }

  std::shared_ptr<CAudioDevice> device_;
  CAudioBuffer* buffer_;
  const uint32_t frames_;
  const uint32_t block_;
  const uint32_t maxLead_;
  const uint32_t guard_;
  uint32_t write_ = 0;
  std::mutex lock_;
};

std::shared_ptr<CAudioDevice> Snd_MixerDevice() {
  {
    std::lock_guard<std::mutex> lock(g_MixerLock);
    // A mixer that was set wins; the lock is released before the shared one is asked for.
    if (g_TestMixer) return g_TestMixer;
  }
  return Snd_SharedMixer();
}

void Snd_SetMovieMixer(std::shared_ptr<CAudioDevice> device) {
  std::lock_guard<std::mutex> lock(g_MixerLock);
  g_TestMixer = std::move(device);
}

SndMovieSound* Snd_OpenMovieSound(uint32_t rate, uint32_t channels) {
  std::shared_ptr<CAudioDevice> device = Snd_MixerDevice();
  if (!device) return nullptr;
  AudioFormat f;
  f.channels = static_cast<uint16_t>(channels);
  f.rate = rate;
  f.bits = 16;
  if ((channels != 1 && channels != 2) || !f.Valid()) return nullptr;
  // One second of ring.
  CAudioBuffer* b = device->CreateBuffer(f, f.BytesPerSecond());
  if (!b) return nullptr;
  return new (std::nothrow) SndMovieSound(device, b, rate);
}

uint32_t Snd_MovieSoundWrite(SndMovieSound* s, const int16_t* frames, uint32_t count) {
  return s && frames ? s->Write(frames, count) : 0;
}
void Snd_MovieSoundPlay(SndMovieSound* s, bool on) {
  if (s) s->Play(on);
}
void Snd_MovieSoundFlush(SndMovieSound* s) {
  if (s) s->Flush();
}
void Snd_MovieSoundVolume(SndMovieSound* s, int32_t v) {
  if (s) s->Volume(v);
}
void Snd_CloseMovieSound(SndMovieSound* s) { delete s; }
uint32_t Snd_MovieSoundQueued(SndMovieSound* s) { return s ? s->Queued() : 0; }
