// System voices and the character voice settings.
//
// [SECTION] the voice set
// [SECTION] picking
// [SECTION] voice table
// [SECTION] playing
#include "screens/snd_sysvoice.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <string>

#include "core/base/cfg_settings.h"
#include "core/base/sys_util.h"
#include "core/vm/vm_lists.h"
#include "sound/snd_services.h"

// [SECTION] the voice set
namespace {

constexpr const char* kCharaPrefixes[kVoiceCharacters] = {
    "NAN_", "LLT_", "MIS_", "RIA_", "AZE_", "SAR_", "SHI_", "HER_", "PAC_", "LIS_", "SAC_", "EMI_",
    "MER_", "SIN_", "MAS_", "PIM_", "IIN_", "RNG_", "KAR_", "ASN_", "QEL_", "MEI_", "SES_", "SSA_",
    "OLU_", "SIE_", "LUL_", "ILL_", "EXA_", "MIK_", "HAM_", "KIC_", "BEL_", "CHO_",
};
// The speaker of the random lists who is not one of the characters.
constexpr const char* kExtraSpeaker = "AKN_";
constexpr int32_t kCharaCho = 34;  // one title recording only

// The numbers of the title voices: two per speaker, the characters in order
// and then the extra speaker.
constexpr int32_t kTitleNumbers[kRandomSpeakers][2] = {
    {1459, 2695}, {4694, 1855}, {2053, 5849}, {2231, 4455}, {1935, 5616}, {3218, 1767},
    {2164, 5012}, {4885, 2032}, {3431, 2203}, {5974, 4937}, {1944, 6092}, {2474, 3288},
    {1966, 4709}, {1866, 3271}, {1841, 6020}, {2450, 3306}, {4893, 2641}, {5889, 2424},
    {6136, 3987}, {6049, 2940}, {2304, 6154}, {2999, 4510}, {2258, 5947}, {1974, 6083},
    {1948, 3147}, {5526, 5815}, {4962, 4033}, {5274, 5172}, {4422, 3915}, {3495, 2932},
    {3459, 2130}, {3919, 5762}, {5515, 4273}, {2725, 2725}, {2059, 2427},
};

const char* SpeakerPrefix(int32_t speaker) {
  return speaker < kVoiceCharacters ? kCharaPrefixes[speaker] : kExtraSpeaker;
}

// A speaker's recording of an event: the system lines are "G11X" with two
// numbers per event, the title calls "GW1" with four digits (one speaker has a
// single call, "GWZ0001"), and the spare event one line "G110013".
std::string VoiceName(int32_t speaker, int32_t event, int32_t variant) {
  char buf[32];
  const char* prefix = SpeakerPrefix(speaker);
  if (event == kSysVoiceTitle) {
    if (speaker + 1 == kCharaCho) {
      std::snprintf(buf, sizeof buf, "%sGWZ0001", prefix);
    } else {
      std::snprintf(buf, sizeof buf, "%sGW1%04d", prefix, 2 + variant);
    }
  } else if (event == kSysVoiceSpare) {
    std::snprintf(buf, sizeof buf, "%sG110013", prefix);
  } else {
    std::snprintf(buf, sizeof buf, "%sG11X%03d", prefix, 2 * event + variant);
  }
  return buf;
}

// Every speaker's names by event and variant, built once; the pickers return
// pointers into it for the program's life.
struct VoiceSet {
  std::string names[kRandomSpeakers][kSystemVoiceEvents][2];
  VoiceSet() {
    for (int32_t s = 0; s < kRandomSpeakers; ++s)
      for (int32_t e = 0; e < kSystemVoiceEvents; ++e)
        for (int32_t v = 0; v < 2; ++v) names[s][e][v] = VoiceName(s, e, v);
  }
};
const VoiceSet& Set() {
  static const VoiceSet kSet;
  return kSet;
}

bool ValidEvent(int32_t event) { return event >= 0 && event < kSystemVoiceEvents; }

// The setting's character, or 0 (a random speaker) for anything outside 1..34.
int32_t SettingCharacter() {
  return g_SystemVoiceChara >= 1 && g_SystemVoiceChara <= kVoiceCharacters ? g_SystemVoiceChara : 0;
}

// Entry r of the random list of an event: events 0..6 two names per speaker
// (speaker r / 2, variant r % 2), the spare event one per speaker.
int32_t RandomListCount(int32_t event) { return event == kSysVoiceSpare ? kRandomSpeakers : kRandomVoiceNames; }
const char* RandomListName(int32_t event, int32_t r) {
  if (event == kSysVoiceSpare) return Set().names[r][event][0].c_str();
  return Set().names[r / 2][event][r % 2].c_str();
}

}  // namespace

const char* Snd_VoiceCharaPrefix(int32_t character) {
  return character >= 1 && character <= kVoiceCharacters ? kCharaPrefixes[character - 1] : nullptr;
}

// [SECTION] picking
const char* Snd_PickSystemVoice(int32_t event) {
  if (!ValidEvent(event)) return nullptr;
  const int32_t c = SettingCharacter();
  if (c != 0) return Set().names[c - 1][event][Sys_Random(2)].c_str();
  return RandomListName(event, Sys_Random(RandomListCount(event)));
}

const char* Snd_PickTitleVoice(int32_t* out) {
  const int32_t c = SettingCharacter();
  if (c != 0) {
    const int32_t r = Sys_Random(2);
    if (out) *out = kTitleNumbers[c - 1][r];
    return Set().names[c - 1][kSysVoiceTitle][r].c_str();
  }
  const int32_t r = Sys_Random(kRandomVoiceNames);
  if (out) *out = kTitleNumbers[r / 2][r % 2];
  return RandomListName(kSysVoiceTitle, r);
}

const char* Snd_PickEnabledCharaVoice(int32_t event) {
  if (!ValidEvent(event)) return nullptr;
  std::array<int32_t, kVoiceCharacters> on{};
  int32_t n = 0;
  for (int32_t bit = 0; bit < 24; ++bit)
    if (g_VoiceOnMask & (1u << bit)) on[static_cast<size_t>(n++)] = bit + 1;
  for (int32_t bit = 0; bit < 10; ++bit)
    if (g_VoiceOnMask2 & (1u << bit)) on[static_cast<size_t>(n++)] = 25 + bit;
  if (n == 0) return nullptr;
  const int32_t c = on[static_cast<size_t>(Sys_Random(n))];
  return Set().names[c - 1][event][Sys_Random(2)].c_str();
}

// [SECTION] voice table
namespace {

constexpr int32_t kVolumeOn = 10000;

// The speakers of the three group toggles (bits 10..12 of g_VoiceOnMask2).
constexpr const char* kGroupOthers[] = {"WMN_", "AKN_", "FUY_", "LUN_"};
constexpr const char* kGroupCrowd[] = {"MEN_"};
constexpr const char* kGroupAnyone[] = {"ANY_", "CHL_"};
constexpr int32_t kKeyOthers = 35, kKeyCrowd = 36;

void SetEntry(const char* prefix, bool on, bool ownKeys, int32_t key) {
  Snd_SetVoiceTableEntry(prefix, on ? kVolumeOn : 0, !on || ownKeys ? key : 0);
}

}  // namespace

void Snd_ApplyVoiceMasks() {
  // Voice-stop modes 1 and 3 give every character a key of its own, so a new
  // line replaces only that character's playing voice; otherwise the voices
  // of switched-on characters share key 0. A switched-off character keeps its
  // own key at volume 0.
  const uint32_t stopMode = (g_OptionWord2 >> 4) & 0xF;
  const bool ownKeys = stopMode == 1 || stopMode == 3;
  for (int32_t c = 1; c <= kVoiceCharacters; ++c) {
    const bool on = c <= 24 ? (g_VoiceOnMask >> (c - 1)) & 1u : (g_VoiceOnMask2 >> (c - 25)) & 1u;
    SetEntry(kCharaPrefixes[c - 1], on, ownKeys, c);
  }
  const bool others = (g_VoiceOnMask2 >> 10) & 1u, crowd = (g_VoiceOnMask2 >> 11) & 1u,
             anyone = (g_VoiceOnMask2 >> 12) & 1u;
  for (const char* p : kGroupOthers) SetEntry(p, others, ownKeys, kKeyOthers);
  for (const char* p : kGroupCrowd) SetEntry(p, crowd, ownKeys, kKeyCrowd);
  for (const char* p : kGroupAnyone) SetEntry(p, anyone, ownKeys, 0);
  SetEntry(nullptr, anyone, ownKeys, 0);
}

// [SECTION] playing
namespace {
constexpr int32_t kPanDefault = -1;
constexpr int32_t kPanPresetCentre = 3;
}  // namespace

uint32_t Snd_PlaySystemVoice(int32_t event) {
  const char* name = Snd_PickSystemVoice(event);
  if (!name) return 0;
  return Snd_PlayVoice(name, kPanDefault, kVoiceSystem, g_SystemVoiceVolume);
}

uint32_t Snd_PlayCharaSample() {
  const char* name = Snd_PickEnabledCharaVoice(kSysVoiceSample);
  if (!name) return 0;
  int32_t key = kVoiceAnonymous;
  const int32_t volume = Snd_LookupVoiceSettings(name, &key);
  if (volume == 0) return 0;
  const int64_t scaled = static_cast<int64_t>(volume) * g_VoiceVolume / kVolumeOn;
  return Snd_PlayVoice(name, kPanPresetCentre, key, static_cast<int32_t>(scaled));
}
