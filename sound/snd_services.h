#pragma once
// Sound services the engine core uses. The sound subsystem owns a sound
// thread and every audio-device object; every call here posts one message to
// that thread, or does nothing while the thread is not running.
//
// Until the sound thread lands, Snd_Startup starts nothing: every operation
// then behaves as "sound off" (no effect, -1 / 0 results), which the engine
// treats like a machine without a sound device.
//
// Volumes are linear 0..10000. Pan presets 0..6 stand for -10000, -100, -10,
// 0, 10, 100 and 10000; other values centre (-1 = the default position).
#include <cstdint>

struct PlatWindow;

// The script's music ducking level (set by the sound instructions).
extern int32_t g_ScriptDuckLevel;

// Mute reasons; sound is muted while any bit is set.
inline constexpr uint32_t kMuteInactiveWindow = 4;

// Voice keys below 0.
inline constexpr int32_t kVoiceAnonymous = -1;
inline constexpr int32_t kVoiceSystem = -2;

// Engine start: creates the thread's events, reads "BGM.ini", starts the
// thread. The result is not used by the engine start. Snd_Shutdown stops the
// thread (waiting up to 3000 ms) and frees its data.
int Snd_Startup(PlatWindow* main_window);
void Snd_Shutdown();
// True while the sound thread runs.
bool Snd_IsRunning();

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
