// Streaming channels: buffer and notifications, playing, loudness, the wake wait.
//
// [SECTION] environment and notification table
// [SECTION] volume helpers
// [SECTION] SoundStream: buffer, open, chunks
// [SECTION] SoundStream: play, stop, loudness, step
// [SECTION] the wake wait
#include "sound/snd_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/sys_util.h"
#include "platform/plat_thread.h"
#include "platform/plat_time.h"

// [SECTION] environment and notification table

namespace {
SndEnv g_Env;
}

SndEnv& Snd_Env() { return g_Env; }

void CSndSignal::Fire() {
  // The flag is set before the wake is posted, so it is already there when the thread wakes.
  // Without a queue the flag alone stays until the next serve.
  signalled_ = true;
  if (CMessageQueue* q = g_Env.queue.load()) q->Post(kSndMsgWake);
}

void Snd_ResetEnv(CAudioDevice* device, const char* bgmIni, CMessageQueue* queue) {
  g_Env.device = device;
  g_Env.bgmIni = bgmIni;
  g_Env.queue = queue;
  for (SndNotifySlot& s : g_Env.slots) s = SndNotifySlot{};
  g_Env.slotCount = 0;
  g_Env.stopSignal.Reset();
  g_Env.fastWake = 0;
}

uint32_t Snd_WakeInterval() { return g_Env.fastWake > 0 ? kSndWakeFastMs : kSndWakeSlowMs; }

void Snd_SetFastWake(uint8_t* flag, bool on) {
  if ((*flag != 0) == on) return;
  *flag = on ? 1 : 0;
  g_Env.fastWake += on ? 1 : -1;
  if (g_Env.fastWake < 0) g_Env.fastWake = 0;
}

namespace {

bool AddSlots(SoundStream* stream, CSndSignal* signals) {
  if (g_Env.slotCount + 3 > SndEnv::kSlots) return false;
  // Chunks 1, 2, 0, in that order.
  for (int chunk : {1, 2, 0}) g_Env.slots[g_Env.slotCount++] = SndNotifySlot{&signals[chunk], stream, chunk};
  return true;
}

void RemoveSlots(SoundStream* stream) {
  int w = 0;
  for (int r = 0; r < g_Env.slotCount; ++r)
    if (g_Env.slots[r].stream != stream) g_Env.slots[w++] = g_Env.slots[r];
  for (int i = w; i < g_Env.slotCount; ++i) g_Env.slots[i] = SndNotifySlot{};
  g_Env.slotCount = w;
}

}  // namespace

// [SECTION] volume helpers

int32_t Snd_VolumeToHundredths(int32_t v) {
  if (v <= 0) return kAudioVolumeSilent;
  if (v >= 10000) return kAudioVolumeFull;
  // Halving the linear volume costs about 6 dB: 5000 gives -602, and the lowest audible step, 1,
  // gives -8000.
  const float db = 2000.0f * std::log10(static_cast<float>(v) / 10000.0f);
  return std::max(kAudioVolumeSilent, static_cast<int32_t>(db));
}

bool Snd_SetBufferVolume(CAudioBuffer* buffer, int32_t volume) {
  if (!buffer) return false;
  const int32_t h = Snd_VolumeToHundredths(volume);
  buffer->SetVolume(h);
  return buffer->GetVolume() == h;
}

int32_t Snd_DuckRatio(uint32_t v) {
  if (v == 0) return 10000;
  // A small value is a plain divisor, so 4 gives 2500 and anything above 10000 gives 0. A large
  // one is a fraction: 0x00010002 gives 10000 * 1 / 2 = 5000. Ratios above 1 are capped, so
  // ducking cannot amplify.
  if (v < 0x10000) return static_cast<int32_t>(10000 / v);
  const uint32_t den = v & 0xFFFF;
  if (den == 0) return 10000;
  const int64_t r = int64_t{10000} * (v >> 16) / den;
  return static_cast<int32_t>(std::min<int64_t>(r, 10000));
}

// [SECTION] SoundStream: buffer, open, chunks

SoundStream::SoundStream(int32_t kind) : kind_(kind) {}

SoundStream::~SoundStream() { Release(); }

SoundStream* SoundStream::CreateVoice(SoundStream** head) {
  auto* v = new SoundStream(kSndVoice);
  v->next = *head;
  if (*head) (*head)->previous = v;
  *head = v;
  return v;
}

bool SoundStream::CreateBuffer(CAudioDevice* device) {
  if (buffer_) return true;
  if (!device) return false;
  const AudioFormat format{2, kAudioOutputRate, 16};
  buffer_ = device->CreateBuffer(format, kSndStreamBytes);
  device_ = device;
  if (!buffer_ || !AddSlots(this, signals_)) {
    Release();
    return false;
  }
  // Each of the first three positions lies one second into a chunk and asks for the following one,
  // which leaves two seconds to refill it before the cursor arrives.
  const AudioNotifyPosition positions[4] = {
      {kSndBytesPerSecond, &signals_[1]},
      {kSndChunkBytes + kSndBytesPerSecond, &signals_[2]},
      {2 * kSndChunkBytes + kSndBytesPerSecond, &signals_[0]},
      {kAudioNotifyStop, &g_Env.stopSignal},
  };
  scratch_.reset(new (std::nothrow) uint8_t[kSndScratchBytes]());
  if (!buffer_->SetNotificationPositions(positions, 4) || !scratch_) {
    Release();
    return false;
  }
  if (!ogg_) ogg_ = std::make_unique<COggReader>();
  return true;
}

bool SoundStream::Open(const char* name, bool loop) {
  if (!buffer_) return false;
  Stop(0);
  CloseSource();
  // Drops a chunk decoded from the former source. DecodeNext must run before WriteChunk will
  // accept a call again.
  ready_ = 0;
  return OpenSource(name, kind_ == kSndMusic, loop) != 0;
}

bool SoundStream::OpenList(const char* const* names, int count) {
  if (!buffer_) return false;
  Stop(0);
  CloseSource();
  ready_ = 0;
  return OpenListSource(names, count) != 0;
}

bool SoundStream::DecodeNext() {
  if (!open_ || !scratch_) return false;
  DecodeChunk(scratch_.get());
  ready_ = 1;
  return true;
}

bool SoundStream::WriteChunk(int chunk) {
  if (!ready_ || !buffer_ || chunk < 0 || chunk > 2) return false;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  bool locked = false;
  for (int attempt = 0; attempt < 3 && !locked; ++attempt) {
    const uint32_t offset = static_cast<uint32_t>((chunk + attempt) % 3) * kSndChunkBytes;
    locked = buffer_->Lock(offset, kSndChunkBytes, &p1, &n1, &p2, &n2);
  }
  if (!locked) return false;
  std::memcpy(p1, scratch_.get(), n1);
  if (p2 && n2) std::memcpy(p2, scratch_.get() + n1, n2);
  ready_ = 0;
  return buffer_->Unlock(p1, n1, p2, n2);
}

void SoundStream::ResetNotifications() {
  for (CSndSignal& s : signals_) s.Reset();
}

// [SECTION] SoundStream: play, stop, loudness, step

bool SoundStream::Play(uint32_t fadeInMs) {
  if (!open_ || !buffer_) return false;
  if (playing_) Stop(0);
  if (fadeInMs > 0)
    SndFade_Start(&fade_, kSndFadeIn, fadeInMs, &fastWake_);
  else
    SndFade_Clear(&fade_);
  buffer_->SetCurrentPosition(0);
  ApplyVolume(true);
  // The buffer is a ring and loops even for a one-shot sound; Step ends that by its length.
  if (!buffer_->Play(true)) return false;
  startTime_ = Plat_GetTicks();
  playing_ = 1;
  pauseBits_ = 0;
  return true;
}

void SoundStream::Stop(uint32_t ms) {
  if (!playing_) return;
  if (ms > 0) {
    // Only begins the fade: the stream keeps playing until Step sees it done and calls Stop(0). A
    // fade-out already running keeps its own time.
    if (fade_.state != kSndFadeOut) SndFade_Start(&fade_, kSndFadeOut, ms, &fastWake_);
    return;
  }
  buffer_->Stop();
  buffer_->SetCurrentPosition(0);
  Rewind();
  // A signal left over from this run would make Snd_ServeNotifications write a chunk after the
  // next Open, where ready_ is 0; that fails and ends Snd_WaitWake with 2.
  ResetNotifications();
  playing_ = 0;
  Snd_SetFastWake(&fastWake_, false);
}

void SoundStream::ApplyVolume(bool newValue) {
  int32_t v = volume_;
  // The ratios multiply: volume 8000 ducked to 5000 is 4000, and a fade factor of 2500 leaves
  // 1000. effective_ is kept up to date even while muted.
  if (duckFactor_ != 10000) v = MulDiv(v, duckFactor_, 10000);
  if (fade_.factor != 10000) v = MulDiv(v, fade_.factor, 10000);
  effective_ = v;
  if (muted_ || !buffer_) return;
  if (!newValue && !volumePending_) {
    // Nothing new: only a volume that did not take is set again.
    Snd_SetBufferVolume(buffer_, v);
    return;
  }
  volumePending_ = Snd_SetBufferVolume(buffer_, v) ? 0 : 1;
}

void SoundStream::SetVolume(int32_t volume) {
  volume = std::clamp(volume, 0, 10000);
  if (volume == volume_) return;
  volume_ = volume;
  ApplyVolume(true);
}

// duckState_ is 0 for none, 1 while moving to the target, 2 held and 3 on the way back. A new
// request starts a ramp from 0, redirects a running one, and takes effect at once when held.
void SoundStream::StartDucking(uint32_t ratio) {
  const int32_t c = Snd_DuckRatio(ratio);
  switch (duckState_) {
    case 0:
      if (c == duckFactor_) return;
      duckStart_ = duckFactor_;
      duckTarget_ = c;
      duckCount_ = 0;
      duckState_ = 1;
      Snd_SetFastWake(&fastWake_, true);
      break;
    case 1: duckTarget_ = c; break;
    case 2:
      if (c != duckFactor_) {
        duckFactor_ = c;
        ApplyVolume(true);
      }
      break;
    case 3:
      duckTarget_ = c;
      duckStart_ = duckFactor_;
      if (c == duckFactor_) {
        duckState_ = 2;
        Snd_SetFastWake(&fastWake_, false);
        ApplyVolume(true);
      } else {
        duckState_ = 1;
      }
      break;
  }
}

// Changes ducking that is already under way but never starts it; state 0 is left alone.
void SoundStream::SetDuckLevel(uint32_t ratio) {
  const int32_t c = Snd_DuckRatio(ratio);
  switch (duckState_) {
    case 1: duckTarget_ = c; break;
    case 2:
      if (c != duckFactor_) {
        duckFactor_ = c;
        ApplyVolume(true);
      }
      break;
    case 3: duckStart_ = c; break;
    default: break;
  }
}

void SoundStream::DuckStep() {
  ++duckCount_;
  // Five equal steps: 10000 to 5000 goes 9000, 8000, 7000, 6000, and the last step takes the
  // target itself, so rounding cannot leave a remainder.
  if (duckCount_ < 5) {
    duckFactor_ = duckStart_ + MulDiv(duckTarget_ - duckStart_, duckCount_, 5);
    return;
  }
  duckFactor_ = duckTarget_;
  duckState_ = duckState_ == 1 ? 2 : 0;
  Snd_SetFastWake(&fastWake_, false);
}

void SoundStream::SetPause(int mode, bool on) {
  const uint32_t before = pauseBits_;
  pauseBits_ = SndFade_PauseBitsAfter(before, mode, on);
  if (!playing_ || !buffer_) return;
  // Several reasons can hold a pause, so the buffer stops with the first bit and starts again only
  // when the last is gone.
  if (before == 0 && pauseBits_ != 0) {
    buffer_->Stop();
  } else if (before != 0 && pauseBits_ == 0) {
    ApplyVolume(true);
    buffer_->Play(true);
  }
}

void SoundStream::SetPan(int32_t pan) {
  if (pan == pan_ || !buffer_) return;
  pan_ = pan;
  buffer_->SetPan(pan);
}

void SoundStream::SetMute(bool on) {
  if (on) {
    muted_ = 1;
    // volume_ is left alone, so unmuting can work the loudness out again with whatever changed
    // meanwhile.
    if (buffer_) buffer_->SetVolume(kAudioVolumeSilent);
  } else {
    muted_ = 0;
    ApplyVolume(true);
  }
}

void SoundStream::Step(bool keyedVoicePlaying) {
  if (!playing_ || pauseBits_) return;
  const uint32_t now = Plat_GetTicks();
  // The unsigned difference stays right when the tick counter wraps past zero. A looping stream
  // never ends here.
  if (!loop_ && length_ < now - startTime_) {
    Stop(0);
    return;
  }
  switch (duckState_) {
    case 1:
      if (keyedVoicePlaying) {
        DuckStep();
      } else {
        // The voice ended before the ramp did: turn round from the factor reached, so 8000 climbs
        // 8400, 8800 and so on to 10000. The fast wake is already on in this state, while state 2
        // has to ask for it.
        duckStart_ = duckFactor_;
        duckTarget_ = 10000;
        duckCount_ = 0;
        duckState_ = 3;
      }
      ApplyVolume(true);
      break;
    case 2:
      if (!keyedVoicePlaying) {
        duckStart_ = duckFactor_;
        duckTarget_ = 10000;
        duckCount_ = 0;
        duckState_ = 3;
        Snd_SetFastWake(&fastWake_, true);
      }
      break;
    case 3:
      DuckStep();
      ApplyVolume(true);
      break;
    default: break;
  }
  switch (SndFade_Step(&fade_, now, &fastWake_)) {
    case kSndFadeInDone: ApplyVolume(true); return;
    case kSndFadeOutDone:
      Stop(0);
      SndFade_EndSilent(&fade_);
      ApplyVolume(true);
      return;
    default: break;
  }
  ApplyVolume(fade_.state != kSndFadeNone);
}

void SoundStream::Release() {
  Stop(0);
  CloseSource();
  ogg_.reset();
  oggList_.reset();
  // The table points at signals_ inside this object, so the slots must go before it does. A second
  // Release finds nothing left to do, as when the destructor runs after Unlink.
  RemoveSlots(this);
  if (device_ && buffer_) device_->ReleaseBuffer(buffer_);
  buffer_ = nullptr;
  scratch_.reset();
  ready_ = 0;
  Snd_SetFastWake(&fastWake_, false);
}

// Releases the stream but does not delete it; the object from CreateVoice still has to be deleted
// by its owner.
void SoundStream::Unlink(SoundStream** head) {
  if (previous)
    previous->next = next;
  else if (head && *head == this)
    *head = next;
  if (next) next->previous = previous;
  next = previous = nullptr;
  Release();
}

// [SECTION] the wake wait

bool Snd_ServeNotifications() {
  bool ok = true;
  for (int i = 0; i < g_Env.slotCount; ++i) {
    SndNotifySlot& s = g_Env.slots[i];
    if (!s.signal || !s.signal->Take() || !s.stream) continue;
    // The scratch buffer already holds the next chunk, so it is copied out first and then filled
    // again. A failure does not keep the other streams from being served.
    if (!s.stream->WriteChunk(s.chunk) || !s.stream->DecodeNext()) ok = false;
  }
  return ok;
}

int Snd_WaitWake(CMessageQueue& queue, ThreadMessage* first, uint32_t interval_ms) {
  for (;;) {
    if (!Snd_ServeNotifications()) return 2;
    ThreadMessage m;
    if (!queue.Get(&m, interval_ms ? interval_ms : Snd_WakeInterval())) return 0;
    // A wake goes back to the refill at the top and starts a full new interval; it is not passed
    // to the caller.
    if (m.message == kSndMsgWake) continue;
    *first = m;
    return 1;
  }
}
