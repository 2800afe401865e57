#pragma once
// The front end of the sound thread: what the engine calls to play music,
// effects and voices. The thread (sound/snd_thread.cpp) owns the audio device
// and every channel; every call here posts one message to it, or does
// nothing while it is not running (results 0, or -1 for Snd_LoadSe).
//
// Four calls wait for the thread's answer: Snd_LoadBgm, Snd_LoadSe,
// Snd_PlayVoice and Snd_PlayVoiceList. Their waits are bounded (a thread that
// died or hangs lets the caller go within kSndWaitLimitMs) and end at once
// when the thread is gone. A device that cannot open ends the thread at its
// start with the window message kWmSoundError; the game then runs silent.
//
// Main thread only.
//
// Volumes are linear 0..10000. Pan presets 0..6 stand for -10000, -100, -10,
// 0, 10, 100 and 10000; other values centre (-1 = the default position).
#include <cstdint>

struct PlatWindow;

// The script's music ducking level (set by the sound instructions).
extern int32_t g_ScriptDuckLevel;

// What the front end needs of the layers above it; filled by the composition
// root. The default answers "absent": no movie to mute.
struct SndHooks {
  void (*movSetMuted)(bool on);  // the movie player follows the mute mask
};
SndHooks& Snd_Hooks();
void Snd_ResetHooks();

inline constexpr uint32_t kSndWaitLimitMs = 5000;

// Pan presets 0..6 as hundredths of a decibel; any other value centres.
int32_t Snd_PanFromPreset(int32_t preset);
// The music ducking ratio the voice-ducking option (bits 18..19 of
// g_OptionWord: 0 none, 1 the script's level, 2 the script's level or else
// the settings' g_DuckingLevel) selects; 0 = none.
uint32_t Snd_SelectedDuckLevel();

// Mute reasons; sound is muted while any bit is set.
inline constexpr uint32_t kMuteInactiveWindow = 4;
inline constexpr uint32_t kMutePauseOverlay = 8;

// Voice keys below 0.
inline constexpr int32_t kVoiceAnonymous = -1;
inline constexpr int32_t kVoiceSystem = -2;

// Engine start: creates the thread's events, reads "BGM.ini", starts the
// thread. The result is not used by the engine start. Snd_Shutdown stops the
// thread (waiting up to 3000 ms) and frees its data.
int Snd_Startup(PlatWindow* main_window);
void Snd_Shutdown();
// True from Snd_Startup to Snd_Shutdown (the thread may have ended by itself
// when the device could not open); Snd_ThreadAlive says whether it still runs.
bool Snd_IsRunning();
bool Snd_ThreadAlive();
// Thread read-outs after its last wake (tests): the current music player
// (0 none, 1, 2) and the number of playing voices.
int32_t Snd_CurrentPlayer();
int32_t Snd_VoiceCount();

// --- music -------------------------------------------------------------------
// Opens a track ("BGM.ini" section or file name) in the idle music player.
int Snd_LoadBgm(const char* track, int loop);
void Snd_PlayLoadedBgm();
void Snd_CrossFadeBgm(int32_t fade_ms);
void Snd_FadeOutBgm(int32_t fade_ms);
void Snd_StopBgm();
// first 0: toggle the user pause; else second != 0 sets, 0 clears the system pause.
void Snd_PauseBgm(int first, int second);
void Snd_SetBgmVolume(int32_t volume);
void Snd_ApplyDuckingSetting();

// --- sound effects -------------------------------------------------------------
// Returns the id, or -1 when the thread is not running or the post fails.
int32_t Snd_LoadSe(const char* file_name, int32_t id, int32_t pan_preset);
void Snd_PlaySe(int32_t id, int loop);
void Snd_StopSe(int32_t id, int32_t fade_ms);
void Snd_FadeOutSe(int32_t id, int32_t fade_ms);
void Snd_SetSeVolume(int32_t volume, int32_t id);
void Snd_SetAllSeVolume(int32_t volume);
void Snd_PauseAllSe(bool on);

// --- voices --------------------------------------------------------------------
// The voice's length in ms; 0 on failure or while sound is off.
uint32_t Snd_PlayVoice(const char* file_name, int32_t pan_preset, int32_t key, int32_t volume);
// names: at most 16 file names played back to back; the total length in ms.
uint32_t Snd_PlayVoiceList(int count, const char* const* names, int32_t pan_preset, int32_t key,
                           int32_t volume);
void Snd_StopVoice(int32_t fade_ms, int32_t key);
void Snd_TogglePauseVoices();
void Snd_SetVoiceVolume(int32_t volume, int32_t key);

// Sets (on) or clears one reason bit of the mute mask.
void Snd_SetMuteReason(bool on, uint32_t reason_bit);
uint32_t Snd_GetMuteMask();
