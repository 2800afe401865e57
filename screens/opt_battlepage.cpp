// The option screen's battle page: the difficulty (first title only), the
// automatic EX timing, the battle voice categories and the battle speed.
#include <algorithm>

#include "core/base/cfg_config.h"
#include "core/base/cfg_settings.h"
#include "scene/anm_format.h"
#include "scene/anm_image.h"
#include "scene/anm_player.h"
#include "scene/anm_slots.h"
#include "scene/draw_list.h"
#include "screens/opt_pages.h"
#include "ui/ui_button.h"

using namespace optlayout;

namespace {

// g_BattleOptionWord packs two settings: the low 16 bits hold the difficulty choice and bit 16 the
// automatic timing flag, so each write must keep the other part.
constexpr uint32_t kDifficultyMask = 0xFFFFu;
constexpr uint32_t kAutoTiming = 1u << 16;
constexpr int32_t kVoiceCategories = 5;
constexpr int32_t kSpeedMin = 1, kSpeedMax = 100;

// The two emblems beside the section title turn slowly, one each way.
std::vector<uint8_t> EmblemAnim(int32_t degrees) {
  CAnmImage a;
  // The jump back to command 0 repeats the turn without end.
  a.Cmd(kAnmRotateBy, {degrees, 6000}).Cmd(kAnmJump, {0});
  return a.Bytes();
}

// The static vectors are built on the first call and then kept, so the data pointers handed to
// AddPiece stay valid.
const std::vector<uint8_t>& Emblem(int32_t which) {
  static const std::vector<uint8_t> kAnims[2] = {EmblemAnim(360), EmblemAnim(-360)};
  return kAnims[which];
}

}  // namespace

COptionBattlePage::COptionBattlePage(COptionScreen* screen) : COptionPage(screen, 4, kDrawGroupOptionBattle) {
  second_title_ = Cfg_GetGameMode() != 0;
  if (second_title_) faceless_group_ = 0;
  AddTitle();
  emblems_[0] = AddPiece(float(kEmblemAX), float(kEmblemAY), kEmblemA, Emblem(0).data(),
                         static_cast<uint32_t>(Emblem(0).size()));
  emblems_[1] = AddPiece(float(kEmblemBX), float(kEmblemBY), kEmblemB, Emblem(1).data(),
                         static_cast<uint32_t>(Emblem(1).size()));
  BuildRows(kBattleRows, 3, kBattleNames);
  BuildSliders(kBattleSliders, 1, kSpeedMin, nullptr);
  // The second title has no difficulty to choose.
  if (second_title_) {
    if (CButton* g = Group(0))
      for (int32_t c = 0; c < kBattleRows[0].count; ++c) g->DisableButton(c);
  }
  // Comes last because it presses and selects the controls built above.
  LoadSettings();
}

// Stores a choice in the settings and shows it. The page's own calls pass sound as false, so
// loading or resetting stays silent. The result is 0 on every path.
int32_t COptionBattlePage::OnButton(int32_t g, int32_t c, bool sound) {
  const OptRow* row = Row(g);
  if (!row || !row->spec || c < 0 || c >= row->spec->count) return 0;
  switch (g) {
    case 0:
      if (second_title_) return 0;
      // Only the low half is replaced: 0x10002 with c = 0 becomes 0x10000, the timing flag intact.
      g_BattleOptionWord = (g_BattleOptionWord & ~kDifficultyMask) | static_cast<uint32_t>(c);
      Select(0, c);
      break;
    case 1:
      if (c == 0) {
        g_BattleOptionWord |= kAutoTiming;
      } else {
        g_BattleOptionWord &= ~kAutoTiming;
      }
      Select(1, c);
      break;
    case 2:
      // This flips the bit rather than setting it, so a second call for the same category undoes
      // the first.
      g_BattleToggleMask ^= 1u << c;
      ShowToggle(2, c, (g_BattleToggleMask >> c) & 1u);
      break;
    default: return 0;
  }
  if (sound) Opt_PlaySound(kOptClickSound);
  return 0;
}

int32_t COptionBattlePage::OnSlider(int32_t s, int32_t value) {
  if (s != 0) return 0;
  g_BattleSpeed = std::clamp(SliderValue(0, value), kSpeedMin, kSpeedMax);
  return 0;
}

void COptionBattlePage::SetDefaults() {
  if (!second_title_) {
    Press(0, 1);
    OnButton(0, 1, false);
  }
  Press(1, 1);
  OnButton(1, 1, false);
  SetSlider(0, 60);
  OnSlider(0, Slider(0) ? -1 : 60);
  // OnButton flips, so only categories that are off are sent: mask 00101 flips bits 1, 3 and 4 and
  // ends as 11111.
  for (int32_t i = 0; i < kVoiceCategories; ++i)
    if (!((g_BattleToggleMask >> i) & 1u)) OnButton(2, i, false);
}

void COptionBattlePage::LoadSettings() {
  if (!second_title_) {
    const uint32_t level = g_BattleOptionWord & kDifficultyMask;
    // A stored level above 2 is shown as the third choice, but the word is not rewritten here.
    if (level <= 2) {
      Press(0, static_cast<int32_t>(level));
      OnButton(0, static_cast<int32_t>(level), false);
    } else {
      Select(0, 2);
    }
  }
  // The choice runs opposite to the flag: bit set is choice 0, bit clear is choice 1.
  const int32_t timing = (g_BattleOptionWord & kAutoTiming) ? 0 : 1;
  Press(1, timing);
  OnButton(1, timing, false);
  SetSlider(0, std::clamp(g_BattleSpeed, kSpeedMin, kSpeedMax));
  // ShowToggle only displays the state; going through OnButton here would invert the saved mask.
  for (int32_t i = 0; i < kVoiceCategories; ++i) ShowToggle(2, i, (g_BattleToggleMask >> i) & 1u);
}

void COptionBattlePage::Show(int32_t level) {
  // A repeated call must not restart the emblems' turn.
  if (IsShown()) return;
  for (Sprite* s : emblems_)
    if (s) Spr_RestartAnims(s, kAnmKeepForget);
  COptionPage::Show(level);
}

void COptionBattlePage::Hide() {
  if (!IsShown()) return;
  for (Sprite* s : emblems_)
    if (s) Spr_StopAnims(s);
  COptionPage::Hide();
}

bool COptionBattlePage::OnHover(int32_t g, int32_t c, Sprite* hover) {
  if (g == 0 && second_title_) return false;
  return COptionPage::OnHover(g, c, hover);
}
