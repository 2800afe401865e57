// Sound services while no sound thread exists: everything is "sound off".
#include "sound/snd_services.h"

int32_t g_ScriptDuckLevel = 0;

namespace {
uint32_t g_MuteMask = 0;
}

int Snd_Startup(PlatWindow*) { return 0; }
void Snd_Shutdown() {}
bool Snd_IsRunning() { return false; }

int Snd_LoadBgm(const char*, int) { return 0; }
void Snd_PlayLoadedBgm() {}
void Snd_CrossFadeBgm(int32_t) {}
void Snd_FadeOutBgm(int32_t) {}
void Snd_StopBgm() {}
void Snd_PauseBgm(int, int) {}
void Snd_SetBgmVolume(int32_t) {}
void Snd_ApplyDuckingSetting() {}

int32_t Snd_LoadSe(const char*, int32_t, int32_t) { return -1; }
void Snd_PlaySe(int32_t, int) {}
void Snd_StopSe(int32_t, int32_t) {}
void Snd_FadeOutSe(int32_t, int32_t) {}
void Snd_SetSeVolume(int32_t, int32_t) {}
void Snd_SetAllSeVolume(int32_t) {}
void Snd_PauseAllSe(bool) {}

uint32_t Snd_PlayVoice(const char*, int32_t, int32_t, int32_t) { return 0; }
uint32_t Snd_PlayVoiceList(int, const char* const*, int32_t, int32_t, int32_t) { return 0; }
void Snd_StopVoice(int32_t, int32_t) {}
void Snd_TogglePauseVoices() {}
void Snd_SetVoiceVolume(int32_t, int32_t) {}

void Snd_SetMuteReason(bool on, uint32_t reason_bit) {
  if (on)
    g_MuteMask |= reason_bit;
  else
    g_MuteMask &= ~reason_bit;
}

uint32_t Snd_GetMuteMask() { return g_MuteMask; }
