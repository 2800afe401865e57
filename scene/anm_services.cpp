// The ANM service hooks; the sound ones forward to the sound services.
#include "scene/anm_services.h"

#include "core/vm/vm_lists.h"
#include "sound/snd_services.h"

namespace {
int32_t ForwardLoadSe(const char* name, int32_t id, int32_t pan) { return Snd_LoadSe(name, id, pan); }
void ForwardPlaySe(int32_t id, int32_t loop) { Snd_PlaySe(id, loop); }
uint32_t ForwardPlayVoice(const char* name, int32_t pan, int32_t key, int32_t volume) {
  return Snd_PlayVoice(name, pan, key, volume);
}
int32_t ForwardLookupVoice(const char* name, int32_t* key) {
  return Snd_LookupVoiceSettings(name, key);
}
void ForwardLoadBgm(const char* name, int32_t loop) { Snd_LoadBgm(name, loop); }
void ForwardCrossFadeBgm(int32_t fadeMs) { Snd_CrossFadeBgm(fadeMs); }
}  // namespace

AnmServices::AnmServices()
    : loadSe(&ForwardLoadSe),
      playSe(&ForwardPlaySe),
      playVoice(&ForwardPlayVoice),
      lookupVoiceSettings(&ForwardLookupVoice),
      loadBgm(&ForwardLoadBgm),
      crossFadeBgm(&ForwardCrossFadeBgm) {}

AnmServices& Anm_Services() {
  static AnmServices services;
  return services;
}
