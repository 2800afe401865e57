// Instruction groups 0x0500 (music), 0x0501 and 0x0505 (sound effects), 0x0502
// and 0x0504 (voices) and the title voice.
#include "core/app/ops_sound.h"

#include <iterator>

#include "core/base/cfg_settings.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_value.h"
#include "screens/scr_services.h"
#include "sound/snd_services.h"
#include "text/backlog_log.h"

// Row 0 of the channel record holds file indexes, with 0 marking a free entry; row 1 holds the
// matching sound ids, with -1 for none.
void OpsSound_ResetSavedState() {
  g_SavedBgm = 0;
  for (int i = 0; i < kSavedSeChannelCount; ++i) {
    g_SavedSeChannels[0][i] = 0;
    g_SavedSeChannels[1][i] = -1;
  }
}

namespace {

using Ip = const uint32_t*;

constexpr int32_t kPanCentre = -1;

// A V operand used as a file-name index: the name, or null for 0 and for an
// index the file table does not hold.
bool NameValue(const VmInstr& in, int i, int32_t* index, const char** name) {
  // False means the operand did not decode and the caller halts. True with a null name is the
  // milder case of no such file, after which the callers let the script go on.
  if (!in.Value(i, index)) return false;
  *name = *index > 0 ? Vm_GetFileName(*index) : nullptr;
  return true;
}

// A negative id empties the whole record, another id just the entries that hold it. This changes
// the record alone; stopping the sound is left to the caller.
void EmptySaved(int32_t id) {
  for (int i = 0; i < kSavedSeChannelCount; ++i)
    if (id < 0 || g_SavedSeChannels[1][i] == id) {
      g_SavedSeChannels[0][i] = 0;
      g_SavedSeChannels[1][i] = -1;
    }
}

int32_t ScaledVoiceVolume(int32_t tableVolume) {
  // The product is formed in 64 bits so that it cannot overflow, then scaled down: a table volume
  // of 8000 with g_VoiceVolume at 5000 gives 4000.
  return static_cast<int32_t>(int64_t{tableVolume} * g_VoiceVolume / 10000);
}

// --- music ------------------------------------------------------------------------------
Ip Op_BgmPlay(const VmInstr& in) {
  int32_t index = 0, loop = 0;
  const char* name = nullptr;
  if (!NameValue(in, 0, &index, &name) || !in.Value(1, &loop)) return nullptr;
  const uint32_t track = static_cast<uint32_t>(index) & kSavedBgmIndexMask;
  // A track already recorded as playing is not restarted, even if the loop operand differs,
  // because the loop bit is masked out. The paused bit stays in the comparison, so a paused track
  // does not match and is loaded afresh.
  if ((g_SavedBgm & ~kSavedBgmLoop) == track && track != 0) return in.Next();
  // A missing file leaves both the current music and its record as they were.
  if (!name) return in.Next();
  Snd_LoadBgm(name, loop);
  Snd_PlayLoadedBgm();
  Sav_SetUnlockFlag(track);
  // The word is written whole, which also drops a paused bit left by the previous track.
  g_SavedBgm = track | (loop ? kSavedBgmLoop : 0u);
  return in.Next();
}

Ip Op_BgmCrossFade(const VmInstr& in) {
  int32_t index = 0, fade = 0, loop = 0;
  const char* name = nullptr;
  if (!NameValue(in, 0, &index, &name) || !in.Value(1, &fade) || !in.Value(2, &loop)) return nullptr;
  const uint32_t track = static_cast<uint32_t>(index) & kSavedBgmIndexMask;
  // Here just the index bits are compared, so a paused track counts as the same one and the
  // instruction does nothing.
  if ((g_SavedBgm & kSavedBgmIndexMask) == track && track != 0) return in.Next();
  if (!name) return in.Next();
  Snd_LoadBgm(name, loop);
  Snd_CrossFadeBgm(fade);
  Sav_SetUnlockFlag(track);
  g_SavedBgm = track | (loop ? kSavedBgmLoop : 0u);
  return in.Next();
}

Ip Op_BgmStop(const VmInstr& in) {
  int32_t fade = 0;
  if (!in.Value(0, &fade)) return nullptr;
  if (fade != 0)
    Snd_FadeOutBgm(fade);
  else
    Snd_StopBgm();
  // The record is emptied at once even if a fade is still running, so playing the same track
  // during its fade-out is not mistaken for a repeat.
  g_SavedBgm = 0;
  return in.Next();
}

Ip Op_BgmPause(const VmInstr& in) {
  // The exclusive or flips the paused bit on each use, so the same instruction pauses and resumes.
  // With no music recorded, neither the sound nor the record is touched.
  if (g_SavedBgm != 0) {
    Snd_PauseBgm(0, 0);
    g_SavedBgm ^= kSavedBgmPaused;
  }
  return in.Next();
}

Ip Op_DuckSet(const VmInstr& in) {
  int32_t level = 0;
  if (!in.Value(0, &level)) return nullptr;
  // This level is separate from g_DuckingLevel, which the settings instructions write, so ducking
  // from a script leaves the stored setting alone.
  g_ScriptDuckLevel = level;
  Snd_ApplyDuckingSetting();
  return in.Next();
}

Ip Op_DuckClear(const VmInstr& in) {
  g_ScriptDuckLevel = 0;
  Snd_ApplyDuckingSetting();
  return in.Next();
}

// --- sound effects ----------------------------------------------------------------------
Ip Op_SePlay(const VmInstr& in) {
  int32_t index = 0, loop = 0, pan = 0;
  const char* name = nullptr;
  if (!NameValue(in, 0, &index, &name) || !in.Value(1, &loop) || !in.Value(2, &pan)) return nullptr;
  const int32_t id = name ? Snd_LoadSe(name, -1, pan) : -1;
  // The id is reported even when it is -1, so the script can tell that loading failed and
  // otherwise use the id in later stop or fade instructions.
  g_ResultRegister = id;
  if (id < 0) return in.Next();
  Snd_PlaySe(id, loop);
  Sav_SetUnlockFlag(static_cast<uint32_t>(index));
  // Looping effects started at level 0 are recorded, in the first free entry. When no entry is
  // free the effect still plays but goes unrecorded.
  if (loop != 0 && g_ScriptLevel == 0) {
    for (int i = 0; i < kSavedSeChannelCount; ++i)
      if (g_SavedSeChannels[0][i] == 0) {
        g_SavedSeChannels[0][i] = index;
        g_SavedSeChannels[1][i] = id;
        break;
      }
  }
  return in.Next();
}

Ip Op_SeStopAll(const VmInstr& in) {
  Snd_StopSe(-1, 0);
  EmptySaved(-1);
  return in.Next();
}

Ip Op_SeStopAllFade(const VmInstr& in) {
  int32_t fade = 0;
  if (!in.Value(0, &fade)) return nullptr;
  Snd_StopSe(-1, fade);
  EmptySaved(-1);
  return in.Next();
}

Ip Op_SeStop(const VmInstr& in) {
  int32_t id = 0, fade = 0;
  if (!in.Value(0, &id) || !in.Value(1, &fade)) return nullptr;
  Snd_StopSe(id, fade);
  // The entry is emptied when the stop is issued, not when the fade ends, so an effect that is
  // fading out no longer counts as playing.
  EmptySaved(id < 0 ? -1 : id);
  return in.Next();
}

Ip Op_SeLoad(const VmInstr& in) {
  int32_t id = 0, pan = 0;
  const char* name = nullptr;
  if (!in.Value(0, &id) || !in.FileName(1, &name) || !in.Value(2, &pan)) return nullptr;
  // Only effects started looping are recorded for a load; a load alone is not.
  const int32_t got = name ? Snd_LoadSe(name, id, pan) : -1;
  // The file is given as a name operand here, so its raw word is the table index that the unlock
  // flag needs.
  if (got >= 0) Sav_SetUnlockFlag(in.Raw(1));
  g_ResultRegister = got;
  return in.Next();
}

Ip Op_SeStopId(const VmInstr& in) {
  int32_t id = 0;
  if (!in.Value(0, &id)) return nullptr;
  Snd_StopSe(id, 0);
  EmptySaved(id < 0 ? -1 : id);
  return in.Next();
}

Ip Op_SePlayId(const VmInstr& in) {
  int32_t id = 0, loop = 0, unused = 0;
  // The third operand has no use but is still decoded, so a bad one halts the script before the
  // effect plays.
  if (!in.Value(0, &id) || !in.Value(1, &loop) || !in.Value(2, &unused)) return nullptr;
  Snd_PlaySe(id, loop);
  return in.Next();
}

Ip Op_SeFade(const VmInstr& in) {
  int32_t id = 0, fade = 0;
  if (!in.Value(0, &id) || !in.Value(1, &fade)) return nullptr;
  Snd_FadeOutSe(id, fade);
  return in.Next();
}

// --- voices -----------------------------------------------------------------------------
Ip Op_VoicePlay(const VmInstr& in) {
  int32_t index = 0, pan = 0;
  const char* name = nullptr;
  if (!NameValue(in, 0, &index, &name) || !in.Value(1, &pan)) return nullptr;
  if (name) {
    int32_t key = -1;
    const int32_t volume = Snd_LookupVoiceSettings(name, &key);
    // A table volume of 0 mutes the voice: it is not played at all.
    if (volume != 0) Snd_PlayVoice(name, pan, key, ScaledVoiceVolume(volume));
  }
  // The log receives the index even when the voice was muted above; a missing file passes 0
  // instead.
  Log_SetPendingVoiceId(name ? index : 0);
  return in.Next();
}

Ip Op_VoiceStop(const VmInstr& in) {
  Snd_StopVoice(0, -1);
  return in.Next();
}

Ip Op_VoiceStopFade(const VmInstr& in) {
  int32_t fade = 0;
  if (!in.Value(0, &fade)) return nullptr;
  Snd_StopVoice(fade, -1);
  return in.Next();
}

Ip Op_VoicePause(const VmInstr& in) {
  Snd_TogglePauseVoices();
  return in.Next();
}

Ip Op_VoiceTableClear(const VmInstr& in) {
  Snd_ClearVoiceTable();
  return in.Next();
}

Ip Op_VoiceTableSet(const VmInstr& in) {
  const char* prefix = nullptr;
  int32_t volume = 0;
  if (!in.FileName(0, &prefix) || !in.Value(1, &volume)) return nullptr;
  // This form has no key operand and passes -1 in its place, where Op_VoiceTableSetKey passes the
  // script's own key.
  Snd_SetVoiceTableEntry(prefix, volume, -1);
  return in.Next();
}

Ip Op_VoiceTableSetKey(const VmInstr& in) {
  int32_t key = 0, volume = 0;
  const char* prefix = nullptr;
  if (!in.Value(0, &key) || !in.FileName(1, &prefix) || !in.Value(2, &volume)) return nullptr;
  Snd_SetVoiceTableEntry(prefix, volume, key);
  return in.Next();
}

Ip Op_VoiceReplay(const VmInstr& in) {
  BacklogVoiceList list;
  // With nothing pending, or no first name, the script goes on without touching the voices.
  if (!Log_GetPendingVoiceIds(&list) || list.count < 1 || !list.names[0]) return in.Next();
  int32_t key = -1;
  // The first name decides the key and the volume for the whole list, so a volume of 0 there
  // silences the entire replay.
  const int32_t volume = Snd_LookupVoiceSettings(list.names[0], &key);
  if (volume != 0) Snd_PlayVoiceList(list.count, list.names, kPanCentre, key, ScaledVoiceVolume(volume));
  return in.Next();
}

Ip Op_VoiceTableGet(const VmInstr& in) {
  const char* prefix = nullptr;
  if (!in.FileName(0, &prefix)) return nullptr;
  // A null prefix skips the lookup and gives -1.
  g_ResultRegister = prefix ? Snd_GetVoiceTableEntry(prefix, nullptr) : -1;
  return in.Next();
}

Ip Op_SysVoicePlay(const VmInstr& in) {
  int32_t index = 0;
  const char* name = nullptr;
  if (!NameValue(in, 0, &index, &name)) return nullptr;
  // System voices bypass the voice table and ScaledVoiceVolume: they use their own volume, and
  // this handler does not pass them to the log.
  if (name) Snd_PlayVoice(name, kPanCentre, kVoiceSystem, g_SystemVoiceVolume);
  return in.Next();
}

Ip Op_SysVoiceStop(const VmInstr& in) {
  int32_t fade = 0;
  if (!in.Value(0, &fade)) return nullptr;
  Snd_StopVoice(fade, kVoiceSystem);
  return in.Next();
}

Ip Op_TitleVoice(const VmInstr& in) {
  int32_t value = 0;
  const char* name = Snd_PickTitleVoice(&value);
  // The value is stored even when there is no voice to play; a null or empty name just skips the
  // playback below.
  g_ResultRegister = value;
  if (name && *name) Snd_PlayVoice(name, kPanCentre, kVoiceSystem, g_SystemVoiceVolume);
  return in.Next();
}

const VmOpEntry kOps[] = {
    {kOpBgmPlay, Op_BgmPlay},
    {kOpBgmCrossFade, Op_BgmCrossFade},
    {kOpBgmStop, Op_BgmStop},
    {kOpBgmPause, Op_BgmPause},
    {kOpDuckSet, Op_DuckSet},
    {kOpDuckClear, Op_DuckClear},
    {kOpSePlay, Op_SePlay},
    {kOpSeStopAll, Op_SeStopAll},
    {kOpSeStopAllFade, Op_SeStopAllFade},
    {kOpSeStop, Op_SeStop},
    {kOpSeLoad, Op_SeLoad},
    {kOpSeStopId, Op_SeStopId},
    {kOpSePlayId, Op_SePlayId},
    {kOpSeFade, Op_SeFade},
    {kOpVoicePlay, Op_VoicePlay},
    {kOpVoiceStop, Op_VoiceStop},
    {kOpVoiceStopFade, Op_VoiceStopFade},
    {kOpVoicePause, Op_VoicePause},
    {kOpVoiceTableClear, Op_VoiceTableClear},
    {kOpVoiceTableSet, Op_VoiceTableSet},
    {kOpVoiceTableSetKey, Op_VoiceTableSetKey},
    {kOpVoiceReplay, Op_VoiceReplay},
    {kOpVoiceTableGet, Op_VoiceTableGet},
    {kOpSysVoicePlay, Op_SysVoicePlay},
    {kOpSysVoiceStop, Op_SysVoiceStop},
    {kOpTitleVoice, Op_TitleVoice},
};

}  // namespace

void OpsSound_Install() {
  // The reset puts -1 into the id row before these instructions are registered. An id of 0 there
  // would match a stop for effect 0.
  OpsSound_ResetSavedState();
  Vm_RegisterOps(kOps, std::size(kOps));
}
