#pragma once
// The sound thread and what crosses to it from the front end
// (sound/snd_services.cpp). Nothing outside sound/ includes this.
//
// Every name and voice request travels on the heap and belongs to the
// message: the thread frees it, or the sender when the post failed, and a
// thread that ends drains its queue and frees what is left. So a front end
// that stopped waiting (bounded waits) never leaves the thread a dangling
// pointer to its stack.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/plat_thread.h"

struct PlatWindow;
class CAudioDevice;

enum SndMessage : uint32_t {
  kSndQuit = 0x500,
  kSndLoadBgm = 0x501,
  kSndPlayBgm = 0x502,
  kSndStopBgm = 0x503,
  kSndPauseBgm = 0x504,
  kSndBgmVolume = 0x505,
  kSndLoadSe = 0x506,
  kSndStopSe = 0x507,
  kSndPlaySe = 0x508,
  kSndFadeSe = 0x509,
  kSndSeVolume = 0x50A,
  kSndAllSeVolume = 0x50B,
  kSndPlayVoice = 0x50E,
  kSndStopVoice = 0x510,
  kSndPauseVoices = 0x511,
  kSndVoiceVolume = 0x512,
  kSndSePan = 0x513,
  kSndFadeBgm = 0x515,
  kSndCrossFadeBgm = 0x516,
  kSndPauseSe = 0x518,
  kSndPlayVoiceList = 0x51A,
  kSndMute = 0x51B,
  kSndReserveSe = 0x51C,
  kSndDuckLevel = 0x51D,
};

// Window message codes the thread posts with kWmSoundError.
inline constexpr uint32_t kSndErrorNone = 0;
inline constexpr uint32_t kSndErrorDevice = 0x80000000u;
inline constexpr uint32_t kSndErrorChannel = 0x110001u;

struct SndVoiceRequest {
  std::string name;                // kSndPlayVoice
  std::vector<std::string> list;   // kSndPlayVoiceList
  uint32_t ducking = 0;
  std::atomic<int32_t> length{0};  // written by the thread
  int32_t key = -1;
  int32_t volume = 10000;
  int32_t pan = 0;
};
using SndVoiceHolder = std::shared_ptr<SndVoiceRequest>;

// What the front end and the thread share; both hold it.
struct SndShared {
  CAutoResetEvent bgmNew;    // after a music load
  CAutoResetEvent seNew;     // after an effect load
  CAutoResetEvent voiceNew;  // after a voice start
  std::vector<char> bgmIni;  // "BGM.ini" text with 8 zero bytes behind, empty when absent
  PlatWindow* window = nullptr;
  // The mixer while the thread runs, for the movie sound (sound/snd_movie.h),
  // which holds it as long as a movie plays.
  std::mutex deviceLock;
  std::shared_ptr<CAudioDevice> device;
  // Thread read-outs for tests: the channels' state after each batch.
  std::atomic<int32_t> currentPlayer{0};
  std::atomic<int32_t> voiceCount{0};
};

// The thread body (runs until kSndQuit or a set-up failure).
int Snd_ThreadMain(CMessageQueue& queue, std::shared_ptr<SndShared> shared);
// Frees the heap payload a message carries (a failed post, a drained queue).
void Snd_FreePayload(const ThreadMessage& m);

// The running thread's mixer, null when none (the front end's; for the movie
// sound, sound/snd_movie.cpp). Main thread.
std::shared_ptr<CAudioDevice> Snd_SharedMixer();
