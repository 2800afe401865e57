// The sound thread: owns the audio device, the two music players, the nine
// effect channels and the voices, and answers the front end's messages.
//
// [SECTION] state and addressing
// [SECTION] music
// [SECTION] effects
// [SECTION] voices
// [SECTION] message batch and wake step
// [SECTION] thread body
#include "sound/snd_thread.h"

#include <memory>
#include <string>

#include "platform/plat_audio.h"
#include "platform/plat_window.h"
#include "sound/snd_names.h"
#include "sound/snd_se.h"
#include "sound/snd_stream.h"

// [SECTION] state and addressing

namespace {

// Runs all sound work on one thread. Snd_ThreadMain opens the device, builds the players and
// channels, then loops: Handle applies each queued message to the state below, and one WakeStep
// per batch advances whatever is sounding and removes ended voices. Answers go back through
// SndShared, whose events release a caller waiting on a load or a voice start, whether it worked
// or not. Music is loaded into the player that is not current, so a new track can be prepared
// while the old one sounds.
struct SndThreadState {
  CAudioDevice* device = nullptr;
  SndShared* shared = nullptr;
  std::unique_ptr<SoundStream> music[2];
  std::unique_ptr<SeChannel> se[kSndSeChannels];
  SoundStream* voices = nullptr;
  int current = 0;  // 0 none, 1 first, 2 second
  int loaded = 1;
  bool muted = false;
};

// Ids 0 to 8 are channel indexes; a larger id is looked up among the ids LoadSe recorded, and the
// first channel that holds a sound wins. So 8 is always se[8], while 9 starts a search. A negative
// id gives null.
SeChannel* ChannelById(SndThreadState& s, int32_t id) {
  if (id < 0) return nullptr;
  if (id <= 8) return s.se[id].get();
  for (auto& c : s.se)
    if (c->id == id && !c->Empty()) return c.get();
  return nullptr;
}

template <typename F>
void ForSe(SndThreadState& s, int32_t id, F f) {
  if (id < 0) {
    for (auto& c : s.se) f(*c);
  } else if (SeChannel* c = ChannelById(s, id)) {
    f(*c);
  }
}

// Voices addressed by key: -1 every voice whose key is not negative, else the
// first voice with that key.
template <typename F>
void ForVoices(SndThreadState& s, int32_t key, F f) {
  // The loop reads v->next after f returns, so f must not delete the voice.
  for (SoundStream* v = s.voices; v; v = v->next) {
    if (key == -1) {
      if (v->key >= 0) f(*v);
    } else if (v->key == key) {
      f(*v);
      return;
    }
  }
}

void DeleteVoice(SndThreadState& s, SoundStream* v) {
  // Unlinking comes before the delete, and takes the list head's address because the voice may be
  // the first one.
  v->Unlink(&s.voices);
  delete v;
}

// [SECTION] music

void LoadBgm(SndThreadState& s, const std::string& name, bool loop) {
  // With current 0 or 2 the track goes into player 1, with current 1 into player 2. Loading again
  // before playing therefore overwrites the same player.
  const int into = s.current == 1 ? 2 : 1;
  s.loaded = into;
  SoundStream& p = *s.music[into - 1];
  if (p.Open(name.c_str(), loop)) p.DecodeNext();
  s.shared->bgmNew.Set();
}

void StopBoth(SndThreadState& s, uint32_t ms) {
  for (auto& p : s.music) p->Stop(ms);
}

void PlayLoaded(SndThreadState& s, uint32_t fadeMs, bool crossFade) {
  SoundStream& p = *s.music[s.loaded - 1];
  // The other player's index: loaded 1 gives music[1], loaded 2 gives music[0].
  SoundStream& other = *s.music[2 - s.loaded];
  if (!crossFade) StopBoth(s, 0);
  if (p.IsReady() && p.WriteChunk(0) && p.Play(fadeMs)) {
    if (!crossFade) s.current = s.loaded;
  }
  // A cross-fade moves current even when the start above failed, because the other player is
  // fading out either way; a plain play moves it only on success.
  if (crossFade) {
    other.Stop(fadeMs);
    s.current = s.loaded;
  }
  p.DecodeNext();
}

// [SECTION] effects

bool LoadInto(SndThreadState& s, SeChannel& c, const std::string& name) {
  // The old sound goes first, so a refused name or a failed load leaves the channel without one.
  c.Release();
  if (!Snd_NameIsSafe(name.c_str(), kSndNameMax)) return false;
  if (!c.Load(s.device, ("se\\" + name).c_str())) return false;
  c.SetMute(s.muted);
  return true;
}

void LoadSe(SndThreadState& s, const std::string& name, int32_t id) {
  SeChannel* pick = nullptr;
  for (auto& c : s.se)
    if (!c->reserved && c->IsFree()) {
      pick = c.get();
      break;
    }
  // When no unreserved channel is free, the last one is taken over and LoadInto drops what it
  // held.
  if (!pick) pick = s.se[8].get();
  if (LoadInto(s, *pick, name)) pick->id = id;
  s.shared->seNew.Set();
}

void ReserveSe(SndThreadState& s, const std::string& name, int32_t channel) {
  if (channel >= 0 && channel <= 8) {
    SeChannel& c = *s.se[channel];
    if (LoadInto(s, c, name)) {
      // The flag keeps LoadSe's search from picking this channel.
      c.reserved = 1;
      c.id = channel;
    }
  }
  s.shared->seNew.Set();
}

// [SECTION] voices

void StartDuckingAll(SndThreadState& s, uint32_t ratio) {
  for (auto& p : s.music) p->StartDucking(ratio);
}

void PlayVoice(SndThreadState& s, SndVoiceRequest& r, bool list) {
  SoundStream* v = nullptr;
  bool created = false;
  // A keyed request reuses the voice that already has its key, stopped first; key -1 makes a new
  // voice each time.
  if (r.key != -1) {
    for (SoundStream* it = s.voices; it; it = it->next)
      if (it->key == r.key) {
        v = it;
        break;
      }
    if (v) v->Stop(0);
  }
  if (!v) {
    v = SoundStream::CreateVoice(&s.voices);
    created = true;
    v->key = r.key == -1 ? 0x7FFFFFFF : r.key;
    v->CreateBuffer(s.device);
  }
  bool opened;
  if (list) {
    std::vector<const char*> names;
    for (const std::string& n : r.list) names.push_back(n.c_str());
    opened = v->OpenList(names.data(), static_cast<int>(names.size()));
  } else {
    opened = v->Open(r.name.c_str(), false);
  }
  if (!opened) {
    // A reused voice stays in the list here; WakeStep deletes it once it is not playing.
    if (created) DeleteVoice(s, v);
    r.length = 0;
    s.shared->voiceNew.Set();
    return;
  }
  if (list) r.length = static_cast<int32_t>(v->LengthMs());
  v->SetVolume(r.volume);
  v->SetPan(r.pan);
  v->SetMute(s.muted);
  const bool ok = v->DecodeNext() && v->WriteChunk(0) && v->Play(0);
  if (ok && r.ducking) StartDuckingAll(s, r.ducking);
  // The length is stored before the event is set, so a released caller reads the final value; 0
  // means the voice did not start.
  r.length = ok ? static_cast<int32_t>(v->LengthMs()) : 0;
  if (ok) {
    if (list) s.shared->voiceNew.Set();
    v->DecodeNext();
    if (!list) s.shared->voiceNew.Set();
  } else {
    DeleteVoice(s, v);
    s.shared->voiceNew.Set();
  }
}

// [SECTION] message batch and wake step

std::string TakeName(const ThreadMessage& m) {
  // Takes ownership of the heap string and frees it on return, so call this once per message. A
  // null payload gives an empty name.
  std::unique_ptr<std::string> name(reinterpret_cast<std::string*>(m.wparam));
  return name ? *name : std::string();
}

// False after kSndQuit.
bool Handle(SndThreadState& s, const ThreadMessage& m) {
  // These are 32-bit views for numbers only; payload pointers must be read from m.wparam, since
  // the cast could cut them.
  const auto w = static_cast<int32_t>(m.wparam);
  const auto l = static_cast<int32_t>(m.lparam);
  switch (m.message) {
    case kSndQuit: return false;
    case kSndLoadBgm: LoadBgm(s, TakeName(m), l != 0); break;
    case kSndPlayBgm: PlayLoaded(s, 0, false); break;
    case kSndStopBgm: StopBoth(s, 0); break;
    case kSndPauseBgm:
      for (auto& p : s.music) p->SetPause(w, l != 0);
      break;
    case kSndBgmVolume:
      for (auto& p : s.music) p->SetVolume(w);
      break;
    case kSndLoadSe: LoadSe(s, TakeName(m), l); break;
    case kSndReserveSe: ReserveSe(s, TakeName(m), l); break;
    case kSndStopSe:
      ForSe(s, l, [&](SeChannel& c) {
        // A positive w is a fade time; zero or less empties the channel at once.
        if (w > 0)
          c.Stop(static_cast<uint32_t>(w));
        else
          c.Release();
      });
      break;
    case kSndPlaySe:
      if (SeChannel* c = ChannelById(s, l)) c->Play(w == 1, true, 0);
      break;
    case kSndFadeSe: {
      const int32_t fade = w > 0 ? w : 0;
      // Tested before ForSe, which would take -2 as every channel, looping ones included.
      if (l == -2) {
        for (auto& c : s.se)
          if (!c->Looping()) c->Stop(static_cast<uint32_t>(fade));
      } else {
        ForSe(s, l, [&](SeChannel& c) { c.Stop(static_cast<uint32_t>(fade)); });
      }
      break;
    }
    case kSndSeVolume:
      if (SeChannel* c = ChannelById(s, l)) c->SetVolume(w);
      break;
    case kSndAllSeVolume:
      for (auto& c : s.se) c->SetVolume(w);
      break;
    case kSndSePan:
      if (SeChannel* c = ChannelById(s, l)) c->SetPan(w);
      break;
    case kSndPlayVoice:
    case kSndPlayVoiceList: {
      // The holder frees the message's reference when the case ends; the request itself lives on
      // while the caller still shares it.
      std::unique_ptr<SndVoiceHolder> holder(reinterpret_cast<SndVoiceHolder*>(m.wparam));
      if (holder && *holder) PlayVoice(s, **holder, m.message == kSndPlayVoiceList);
      else s.shared->voiceNew.Set();
      break;
    }
    case kSndStopVoice:
      ForVoices(s, l, [&](SoundStream& v) { v.Stop(w > 0 ? static_cast<uint32_t>(w) : 0); });
      break;
    case kSndPauseVoices:
      for (SoundStream* v = s.voices; v; v = v->next) v->SetPause(0, true);
      break;
    case kSndVoiceVolume:
      ForVoices(s, l, [&](SoundStream& v) { v.SetVolume(w); });
      break;
    case kSndFadeBgm: StopBoth(s, w > 0 ? static_cast<uint32_t>(w) : 0); break;
    case kSndCrossFadeBgm: PlayLoaded(s, l > 0 ? static_cast<uint32_t>(l) : 0, true); break;
    case kSndPauseSe:
      for (auto& c : s.se) c->SetPause(1, w != 0);
      break;
    case kSndMute:
      // Sounds loaded later pick the flag up from s.muted in LoadInto and PlayVoice.
      if ((l != 0) != s.muted) {
        s.muted = l != 0;
        for (auto& p : s.music) p->SetMute(s.muted);
        for (auto& c : s.se) c->SetMute(s.muted);
        for (SoundStream* v = s.voices; v; v = v->next) v->SetMute(s.muted);
      }
      break;
    case kSndDuckLevel:
      for (auto& p : s.music) p->SetDuckLevel(static_cast<uint32_t>(l));
      break;
    default: Snd_FreePayload(m); break;
  }
  return true;
}

void WakeStep(SndThreadState& s) {
  if (s.device->PrimaryLost()) s.device->RestorePrimary();
  for (auto& c : s.se) c->Step();
  bool keyed = false;
  int count = 0;
  for (SoundStream* v = s.voices; v;) {
    // Saved first, because DeleteVoice below frees v.
    SoundStream* next = v->next;
    if (v->IsPlaying()) {
      v->Step(false);
      // Asked again because Step may end the voice: it is then counted this once but no longer
      // keyed, and the next wake deletes it.
      if (v->IsPlaying() && v->key >= 0) keyed = true;
      ++count;
    } else {
      DeleteVoice(s, v);
    }
    v = next;
  }
  // Runs after the voice loop because it needs the finished keyed result.
  for (auto& p : s.music) p->Step(keyed);
  s.shared->voiceCount = count;
  s.shared->currentPlayer = s.current;
}

void ReleaseAll(SndThreadState& s) {
  for (auto& c : s.se) c.reset();
  for (auto& p : s.music) p.reset();
  while (s.voices) DeleteVoice(s, s.voices);
}

// A thread that ends takes no more posts and frees what is still queued;
// a waiting caller is let go.
void CloseQueue(CMessageQueue& queue, SndShared& shared) {
  // Closing before draining means no post can slip in behind the last Peek and leak its payload.
  queue.Close();
  ThreadMessage m;
  while (queue.Peek(&m)) Snd_FreePayload(m);
  shared.bgmNew.Set();
  shared.seNew.Set();
  shared.voiceNew.Set();
}

void PostToWindow(SndShared& shared, uint32_t code) {
  if (shared.window) PlatWin_PostMessage(shared.window, kWmSoundError, code, 0);
}

}  // namespace

void Snd_FreePayload(const ThreadMessage& m) {
  // Each message that carries a heap payload needs a case here with its exact type; others carry
  // plain numbers that must not be deleted.
  switch (m.message) {
    case kSndLoadBgm:
    case kSndLoadSe:
    case kSndReserveSe: delete reinterpret_cast<std::string*>(m.wparam); break;
    case kSndPlayVoice:
    case kSndPlayVoiceList: delete reinterpret_cast<SndVoiceHolder*>(m.wparam); break;
    default: break;
  }
}

// [SECTION] thread body

int Snd_ThreadMain(CMessageQueue& queue, std::shared_ptr<SndShared> shared) {
  std::shared_ptr<CAudioDevice> device(Plat_OpenAudioDevice().release());
  if (!device) {
    CloseQueue(queue, *shared);
    PostToWindow(*shared, kSndErrorDevice);
    return 1;
  }
  Snd_ResetEnv(device.get(), shared->bgmIni.empty() ? nullptr : shared->bgmIni.data(), &queue);
  {
    // The lock guards the pointer against other threads that copy it while it is set or cleared.
    std::lock_guard<std::mutex> lock(shared->deviceLock);
    shared->device = device;
  }
  SndThreadState s;
  s.device = device.get();
  s.shared = shared.get();
  for (auto& p : s.music) {
    // The nothrow form turns a failed allocation into null, which the check below handles;
    // ReleaseAll copes with the null entries.
    p.reset(new (std::nothrow) SoundStream(kSndMusic));
    if (p) p->CreateBuffer(s.device);
  }
  bool allocated = s.music[0] && s.music[1];
  for (auto& c : s.se) {
    c.reset(new (std::nothrow) SeChannel);
    allocated = allocated && c;
  }
  if (!allocated) {
    ReleaseAll(s);
    Snd_ResetEnv(nullptr, nullptr, nullptr);
    {
      std::lock_guard<std::mutex> lock(shared->deviceLock);
      shared->device.reset();
    }
    CloseQueue(queue, *shared);
    PostToWindow(*shared, kSndErrorChannel);
    return 1;
  }

  bool running = true;
  while (running) {
    ThreadMessage m;
    if (Snd_WaitWake(queue, &m) == 1) {
      running = Handle(s, m);
      // Drains the queue before stepping, so a burst of messages costs one WakeStep. Bare wake
      // messages are skipped, as that step follows anyway.
      while (running && queue.Peek(&m)) {
        if (m.message == kSndMsgWake) continue;
        running = Handle(s, m);
      }
    }
    if (running) WakeStep(s);
  }
  // Players, channels and voices were set up with the raw device pointer, so they go before the
  // references that keep the device alive.
  ReleaseAll(s);
  Snd_ResetEnv(nullptr, nullptr, nullptr);
  {
    std::lock_guard<std::mutex> lock(shared->deviceLock);
    shared->device.reset();
  }
  // A movie still playing keeps the mixer until it is freed.
  device.reset();
  CloseQueue(queue, *shared);
  PostToWindow(*shared, kSndErrorNone);
  return 0;
}
