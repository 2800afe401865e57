// The option screen's sound page: the five volumes and the music while a
// voice plays, the voice-stop mode, a voice toggle per character, the
// character of the system voices and three samples.
#include <algorithm>

#include "core/base/cfg_settings.h"
#include "scene/mov_player.h"
#include "scene/draw_list.h"
#include "screens/opt_pages.h"
#include "screens/snd_sysvoice.h"
#include "sound/snd_services.h"
#include "ui/ui_button.h"

using namespace optlayout;

namespace {

// Turns the sound page's sliders and buttons into settings words and applies them to the running
// sound at once. OnSlider and OnButton do the work, and SetDefaults goes through both.
// LoadSettings mostly just shows the stored words and applies the voice masks at the end. Volumes
// are stored as 0 to 10000 but shown as 0 to 100.
constexpr int32_t kVoiceToggles = 37;
constexpr int32_t kFirstMaskBits = 24;
constexpr int32_t kSecondMaskBits = kVoiceToggles - kFirstMaskBits;  // 13
constexpr int32_t kSystemVoiceChoices = kVoiceCharacters + 1;         // 0 random, 1..34
constexpr uint32_t kStopModeShift = 4, kStopModeMask = 0xF0u;
constexpr uint32_t kDuckingOwnLevel = 1u << 19;
constexpr const char* kSampleEffect = "SE_BARAIRO";

// The toggles span two words: 0 to 23 are bits of g_VoiceOnMask, 24 to 36 are bits 0 to 12 of
// g_VoiceOnMask2.
bool VoiceOn(int32_t i) {
  return i < kFirstMaskBits ? ((g_VoiceOnMask >> i) & 1u) != 0 : ((g_VoiceOnMask2 >> (i - kFirstMaskBits)) & 1u) != 0;
}

void FlipVoice(int32_t i) {
  if (i < kFirstMaskBits) {
    g_VoiceOnMask ^= 1u << i;
  } else {
    g_VoiceOnMask2 ^= 1u << (i - kFirstMaskBits);
  }
}

// Clamped before the division: 8550 shows as 85, 12000 as 100 and -5 as 0.
int32_t VolumeValue(int32_t word) { return std::clamp(word, 0, 10000) / 100; }

}  // namespace

COptionSoundPage::COptionSoundPage(COptionScreen* screen) : COptionPage(screen, 2, kDrawGroupOptionSound) {
  AddTitle();
  BuildRows(kSoundRows, 4, kSoundNames);
  BuildSliders(kSoundSliders, 6, 0, nullptr);
  LoadSettings();
}

int32_t COptionSoundPage::OnButton(int32_t g, int32_t c, bool) {
  const OptRow* row = Row(g);
  if (!row || !row->spec || c < 0 || c >= row->spec->count) return 0;
  switch (g) {
    case 0:
      // Replaces bits 4 to 7 only: choice 2 stores 0x20 and the other bits stay.
      g_OptionWord2 = (g_OptionWord2 & ~kStopModeMask) | (static_cast<uint32_t>(c) << kStopModeShift);
      Select(0, c);
      Snd_ApplyVoiceMasks();
      break;
    case 1:
      // This flips, unlike the rows that store c, so calling it twice restores the old state.
      FlipVoice(c);
      ShowToggle(1, c, VoiceOn(c));
      Snd_ApplyVoiceMasks();
      break;
    case 2:
      g_SystemVoiceChara = c;
      Select(2, c);
      break;
    case 3:
      if (c == 0) Snd_PlayCharaSample();
      if (c == 1) Opt_PlaySound(kSampleEffect);
      if (c == 2) Snd_PlaySystemVoice(kSysVoiceSample);
      break;
    default: break;
  }
  return 0;
}

int32_t COptionSoundPage::OnSlider(int32_t s, int32_t value) {
  if (s < 0 || s > 5) return 0;
  const int32_t v = SliderValue(s, value);
  switch (s) {
    case 0:
      g_BgmVolume = v * 100;
      Snd_SetBgmVolume(g_BgmVolume);
      break;
    case 1:
      g_VoiceVolume = v * 100;
      Snd_SetVoiceVolume(g_VoiceVolume, kVoiceAnonymous);
      break;
    case 2:
      g_SeVolume = v * 100;
      Snd_SetAllSeVolume(g_SeVolume);
      break;
    case 3:
      g_SystemVoiceVolume = v * 100;
      Snd_SetVoiceVolume(g_SystemVoiceVolume, kVoiceSystem);
      break;
    case 4:
      g_MovieVolume = v * 100;
      Mov_SetVolume(nullptr, g_MovieVolume);
      break;
    case 5:
      if (v == 100) {
        g_OptionWord &= ~kDuckingOwnLevel;
      } else {
        g_OptionWord |= kDuckingOwnLevel;
      }
      // The level sits above the low 16 bits: 40 gives 2621540, and LoadSettings gets 40 back by
      // shifting right by 16. At 100 the flag is cleared, and LoadSettings then shows 100 without
      // reading the level.
      g_DuckingLevel = (v << 16) + 100;
      Snd_ApplyDuckingSetting();
      break;
    default: break;
  }
  return 0;
}

void COptionSoundPage::SetDefaults() {
  const int32_t kSliders[6] = {85, 100, 100, 100, 100, 100};
  for (int32_t s = 0; s < 6; ++s) {
    SetSlider(s, kSliders[s]);
    // An existing slider is read back with -1; a missing one gets the default directly, so the
    // setting is written either way.
    OnSlider(s, Slider(s) ? -1 : kSliders[s]);
  }
  Press(0, 0);
  OnButton(0, 0, false);
  // Only voices that are off are pressed, because the handler flips: pressing all would silence
  // those already on.
  for (int32_t i = 0; i < kVoiceToggles; ++i)
    if (!VoiceOn(i)) OnButton(1, i, false);
  Press(2, 0);
  OnButton(2, 0, false);
}

void COptionSoundPage::LoadSettings() {
  SetSlider(0, VolumeValue(g_BgmVolume));
  SetSlider(1, VolumeValue(g_VoiceVolume));
  SetSlider(2, VolumeValue(g_SeVolume));
  SetSlider(3, VolumeValue(g_SystemVoiceVolume));
  SetSlider(4, VolumeValue(g_MovieVolume));
  SetSlider(5, (g_OptionWord & kDuckingOwnLevel) ? std::clamp(g_DuckingLevel >> 16, 0, 100) : 100);

  // A stop mode beyond the row shows its last choice and stays as it is.
  const int32_t mode = static_cast<int32_t>((g_OptionWord2 & kStopModeMask) >> kStopModeShift);
  if (mode <= 3) {
    Press(0, mode);
    OnButton(0, mode, false);
  } else {
    Select(0, 3);
  }
  for (int32_t i = 0; i < kVoiceToggles; ++i) ShowToggle(1, i, VoiceOn(i));
  // A character outside the row speaks like a random one: it shows as that.
  const int32_t chara = g_SystemVoiceChara;
  Select(2, chara >= 0 && chara < kSystemVoiceChoices ? chara : 0);
  // Needed for a stop mode above 3, where OnButton, which also applies the masks, was not called.
  Snd_ApplyVoiceMasks();
}
