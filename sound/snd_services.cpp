// The front end of the sound thread.
//
// [SECTION] state and hooks
// [SECTION] posting and waiting
// [SECTION] start and stop
// [SECTION] music
// [SECTION] effects
// [SECTION] voices, mute and ducking
#include "sound/snd_services.h"

#include <memory>
#include <string>

#include "core/base/cfg_settings.h"
#include "core/base/file_layer.h"
#include "platform/plat_time.h"
#include "sound/snd_thread.h"

// Read by Snd_SelectedDuckLevel when a voice is requested or the setting is applied; changing it
// alone posts nothing to the thread.
int32_t g_ScriptDuckLevel = 0;

// [SECTION] state and hooks

namespace {

// An empty function instead of null, because Snd_SetMuteReason calls the hook without a check. A
// replacement must be callable too.
constexpr SndHooks kDefaultHooks = {
    .movSetMuted = [](bool) {},
};
// constinit makes this ready before any dynamic initialiser in the program could reach it.
constinit SndHooks g_Hooks = kDefaultHooks;

// True from a successful Snd_Startup until Snd_Shutdown, even if the thread has ended by itself
// meanwhile; Snd_ThreadAlive tells that.
bool g_SoundRunning = false;
std::unique_ptr<CThread> g_Thread;
// The thread's function holds its own reference, so the state outlives the reset in Snd_Shutdown
// if the thread is still running.
std::shared_ptr<SndShared> g_Shared;
uint32_t g_MuteMask = 0;
// Ids 0 to 8 are reserved ones that callers name themselves, so automatic ids start at 9.
int32_t g_NextSeId = 9;

constexpr int kMaxPosts = 100;

}  // namespace

SndHooks& Snd_Hooks() { return g_Hooks; }
void Snd_ResetHooks() { g_Hooks = kDefaultHooks; }

int32_t Snd_PanFromPreset(int32_t preset) {
  static const int32_t kPans[7] = {-10000, -100, -10, 0, 10, 100, 10000};
  // Preset 3 is the centre, and a preset outside 0 to 6 is treated as the centre too.
  return preset >= 0 && preset <= 6 ? kPans[preset] : 0;
}

uint32_t Snd_SelectedDuckLevel() {
  // Mode 1 takes the script's level even when it is 0; mode 2 falls back to g_DuckingLevel in that
  // case. Other modes give 0.
  switch ((g_OptionWord & kOptVoiceDuckingMask) >> 18) {
    case 1: return static_cast<uint32_t>(g_ScriptDuckLevel);
    case 2: return static_cast<uint32_t>(g_ScriptDuckLevel ? g_ScriptDuckLevel : g_DuckingLevel);
    default: return 0;
  }
}

bool Snd_IsRunning() { return g_SoundRunning; }
bool Snd_ThreadAlive() { return g_Thread && g_Thread->Running(); }
int32_t Snd_CurrentPlayer() { return g_Shared ? g_Shared->currentPlayer.load() : 0; }
int32_t Snd_VoiceCount() { return g_Shared ? g_Shared->voiceCount.load() : 0; }

// [SECTION] posting and waiting

namespace {

// One post, or up to 100 with a sleep between them; a thread that is gone
// takes nothing, so there is nothing to retry then.
bool Post(uint32_t message, uintptr_t wparam, intptr_t lparam, uint32_t retrySleepMs) {
  if (!g_Thread) return false;
  for (int attempt = 0; attempt < kMaxPosts; ++attempt) {
    if (g_Thread->Post(message, wparam, lparam)) return true;
    // A sleep of 0 means a single try. With 10 ms a full queue holds the caller for about a second
    // at most, with 100 ms for about ten.
    if (retrySleepMs == 0 || !g_Thread->Running()) break;
    Plat_Sleep(retrySleepMs);
  }
  return false;
}

// A post whose heap payload the sender frees when it did not go.
bool PostOwned(uint32_t message, uintptr_t payload, intptr_t lparam) {
  if (Post(message, payload, lparam, 0)) return true;
  // The message number goes along because the payload types differ: a std::string for the load
  // messages, an SndVoiceHolder for the voice ones. After a successful post the sender must not
  // touch the payload again.
  Snd_FreePayload(ThreadMessage{message, payload, lparam});
  return false;
}

// Bounded: a thread that ended (or hangs) lets the caller go.
void WaitFor(CAutoResetEvent& event) {
  // Waits in slices of 20 ms so that a thread that has ended is noticed soon, not after the whole
  // limit. Callers are not told whether the event came.
  for (uint32_t waited = 0; waited < kSndWaitLimitMs; waited += 20) {
    if (event.Wait(20)) return;
    if (!g_Thread->Running()) return;
  }
}

}  // namespace

// [SECTION] start and stop

int Snd_Startup(PlatWindow* main_window) {
  if (g_SoundRunning) Snd_Shutdown();
  auto shared = std::make_shared<SndShared>();
  shared->window = main_window;
  uint32_t size = 0;
  if (uint8_t* ini = File_LoadWhole("BGM.ini", "BGM.dat", &size)) {
    shared->bgmIni.assign(ini, ini + size);
    // Keeps the text and adds eight zero bytes, which also end it as a C string. Without the file
    // bgmIni stays empty, and startup goes on.
    shared->bgmIni.resize(size + 8, 0);
    File_FreeWhole(ini);
  }
  g_NextSeId = 9;
  g_MuteMask = 0;
  auto thread = std::make_unique<CThread>();
  // The lambda captures shared by value, which gives the thread its own reference. The globals are
  // set after a successful start, so a failure leaves the sound marked as not running.
  if (!thread->Start([shared](CMessageQueue& q) { return Snd_ThreadMain(q, shared); })) return 0x80000001;
  g_Shared = shared;
  g_Thread = std::move(thread);
  g_SoundRunning = true;
  return 1;
}

void Snd_Shutdown() {
  if (!g_SoundRunning) return;
  Post(kSndQuit, 0, 0, 0);
  // A thread that does not end in time is left to the process end (its state
  // is its own); CThread then stops it taking posts.
  g_Thread->Join(3000);
  g_Thread.reset();
  // Drops this side's reference alone; a thread that outlasted the join keeps the state alive
  // through its own.
  g_Shared.reset();
  g_SoundRunning = false;
}

// [SECTION] music

int Snd_LoadBgm(const char* track, int loop) {
  if (!g_SoundRunning) return 0;
  auto* name = new std::string(track ? track : "");
  if (!PostOwned(kSndLoadBgm, reinterpret_cast<uintptr_t>(name), loop)) return 0;
  WaitFor(g_Shared->bgmNew);
  // Means that the request was posted, not that the track was found or has finished loading.
  return 1;
}

void Snd_PlayLoadedBgm() {
  // The music controls retry every 10 ms while the queue refuses them, so a short jam does not
  // lose one.
  if (g_SoundRunning) Post(kSndPlayBgm, 0, 0, 10);
}
void Snd_CrossFadeBgm(int32_t fade_ms) {
  if (g_SoundRunning) Post(kSndCrossFadeBgm, 0, fade_ms, 10);
}
void Snd_FadeOutBgm(int32_t fade_ms) {
  if (g_SoundRunning) Post(kSndFadeBgm, static_cast<uint32_t>(fade_ms), 0, 10);
}
void Snd_StopBgm() {
  if (g_SoundRunning) Post(kSndStopBgm, 0, 0, 10);
}
void Snd_PauseBgm(int first, int second) {
  if (g_SoundRunning) Post(kSndPauseBgm, static_cast<uint32_t>(first), second, 10);
}
void Snd_SetBgmVolume(int32_t volume) {
  if (g_SoundRunning) Post(kSndBgmVolume, static_cast<uint32_t>(volume), 0, 10);
}

// [SECTION] effects

int32_t Snd_LoadSe(const char* file_name, int32_t id, int32_t pan_preset) {
  if (!g_SoundRunning) return -1;
  uint32_t message = kSndLoadSe;
  // A negative id asks for a new one, 0 to 8 go out as a reserve message, and a larger id is used
  // as given.
  if (id < 0) {
    id = g_NextSeId;
    // After INT32_MAX the count returns to 9, staying clear of the reserved ids.
    g_NextSeId = g_NextSeId == INT32_MAX ? 9 : g_NextSeId + 1;
  } else if (id <= 8) {
    message = kSndReserveSe;
  }
  auto* name = new std::string(file_name ? file_name : "");
  if (!PostOwned(message, reinterpret_cast<uintptr_t>(name), id)) return -1;
  WaitFor(g_Shared->seNew);
  // Posted after the load message, so the pan comes behind it in the queue. The id returned tells
  // that the load was posted, not that it succeeded.
  Post(kSndSePan, static_cast<uint32_t>(Snd_PanFromPreset(pan_preset)), id, 0);
  return id;
}

void Snd_PlaySe(int32_t id, int loop) {
  // The effect controls are posted once without retries: when the queue refuses one it is dropped,
  // and the caller is not held up.
  if (g_SoundRunning) Post(kSndPlaySe, loop ? 1u : 0u, id, 0);
}
void Snd_StopSe(int32_t id, int32_t fade_ms) {
  if (g_SoundRunning) Post(kSndStopSe, static_cast<uint32_t>(fade_ms), id, 0);
}
void Snd_FadeOutSe(int32_t id, int32_t fade_ms) {
  if (g_SoundRunning) Post(kSndFadeSe, static_cast<uint32_t>(fade_ms), id, 0);
}
void Snd_SetSeVolume(int32_t volume, int32_t id) {
  if (g_SoundRunning) Post(kSndSeVolume, static_cast<uint32_t>(volume), id, 0);
}
void Snd_SetAllSeVolume(int32_t volume) {
  if (g_SoundRunning) Post(kSndAllSeVolume, static_cast<uint32_t>(volume), 0, 0);
}
void Snd_PauseAllSe(bool on) {
  if (g_SoundRunning) Post(kSndPauseSe, on ? 1u : 0u, 0, 0);
}

// [SECTION] voices, mute and ducking

namespace {

uint32_t PlayVoiceRequest(uint32_t message, SndVoiceHolder request) {
  // A message carries just an integer, so a shared_ptr on the heap travels through it. Both sides
  // then share the request, and it stays valid for the thread even if the caller gives up waiting.
  auto* holder = new SndVoiceHolder(request);
  if (!PostOwned(message, reinterpret_cast<uintptr_t>(holder), 0)) return 0;
  WaitFor(g_Shared->voiceNew);
  const int32_t length = request->length.load();
  // Zero covers a voice that did not start as well as a wait that ran out before the length was
  // set.
  return length > 0 ? static_cast<uint32_t>(length) : 0;
}

SndVoiceHolder NewRequest(int32_t pan_preset, int32_t key, int32_t volume) {
  auto r = std::make_shared<SndVoiceRequest>();
  r->pan = Snd_PanFromPreset(pan_preset);
  r->key = key;
  r->volume = volume;
  // The ducking level is read on the calling thread and travels with the request.
  r->ducking = Snd_SelectedDuckLevel();
  return r;
}

}  // namespace

uint32_t Snd_PlayVoice(const char* file_name, int32_t pan_preset, int32_t key, int32_t volume) {
  if (!g_SoundRunning) return 0;
  SndVoiceHolder r = NewRequest(pan_preset, key, volume);
  r->name = file_name ? file_name : "";
  return PlayVoiceRequest(kSndPlayVoice, r);
}

uint32_t Snd_PlayVoiceList(int count, const char* const* names, int32_t pan_preset, int32_t key,
                           int32_t volume) {
  if (!g_SoundRunning || !names || count <= 0) return 0;
  SndVoiceHolder r = NewRequest(pan_preset, key, volume);
  // Stops at 16 names, as many as COggListReader holds. A null name becomes an empty string, so
  // the others keep their places.
  for (int i = 0; i < count && i < 16; ++i) r->list.emplace_back(names[i] ? names[i] : "");
  return PlayVoiceRequest(kSndPlayVoiceList, r);
}

void Snd_StopVoice(int32_t fade_ms, int32_t key) {
  // The longest retry of all the controls, 100 tries 100 ms apart.
  if (g_SoundRunning) Post(kSndStopVoice, static_cast<uint32_t>(fade_ms), key, 100);
}
void Snd_TogglePauseVoices() {
  if (g_SoundRunning) Post(kSndPauseVoices, 0, -1, 10);
}
void Snd_SetVoiceVolume(int32_t volume, int32_t key) {
  if (g_SoundRunning) Post(kSndVoiceVolume, static_cast<uint32_t>(volume), key, 10);
}

// Each reason owns a bit, and the sound is muted while any is set. With reasons 1 and 4 on the
// mask is 5; clearing 1 leaves 4, still muted.
void Snd_SetMuteReason(bool on, uint32_t reason_bit) {
  const uint32_t before = g_MuteMask;
  if (on)
    g_MuteMask |= reason_bit;
  else
    g_MuteMask &= ~reason_bit;
  if (g_MuteMask == before) return;
  // Called whether or not the sound thread runs, so movies follow the mute state without it.
  g_Hooks.movSetMuted(g_MuteMask != 0);
  if (g_SoundRunning) Post(kSndMute, 0, g_MuteMask != 0 ? 1 : 0, 10);
}

uint32_t Snd_GetMuteMask() { return g_MuteMask; }

// The movie sound's way to the thread's mixer (sound/snd_movie.cpp).
std::shared_ptr<CAudioDevice> Snd_SharedMixer() {
  std::shared_ptr<SndShared> shared = g_Shared;
  if (!shared) return nullptr;
  // The device pointer is copied under the lock, and the caller's copy keeps the device alive
  // after the lock is released.
  std::lock_guard<std::mutex> lock(shared->deviceLock);
  return shared->device;
}

void Snd_ApplyDuckingSetting() {
  if (!g_SoundRunning) return;
  // Mode 3 leaves the present level alone. Without this return Snd_SelectedDuckLevel would give 0
  // for it, and the level would be reset.
  if (((g_OptionWord & kOptVoiceDuckingMask) >> 18) == 3u) return;
  Post(kSndDuckLevel, 0, static_cast<intptr_t>(Snd_SelectedDuckLevel()), 0);
}
