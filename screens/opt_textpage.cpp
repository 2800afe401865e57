// The option screen's text page: auto mode, the text style, skipping, the
// text speed with its typing sample, the auto-mode wait and the message
// window's opacities.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/base/cfg_settings.h"
#include "platform/plat_text.h"
#include "scene/draw_list.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "screens/opt_pages.h"
#include "text/glyph_sprite.h"
#include "text/msgwin_window.h"
#include "text/tlayer_layer.h"
#include "ui/ui_button.h"
#include "ui/ui_slider.h"

using namespace optlayout;

namespace {

// g_TextSpeedWord packs three settings: the auto wait in its low 24 bits, the voice wait in bit 24
// and leaving auto mode by click in bit 25. A write to one part has to leave the other two
// standing.
constexpr uint32_t kWaitsForVoice = 1u << 24;
constexpr uint32_t kClickLeavesAuto = 1u << 25;
constexpr uint32_t kAutoWaitMask = 0xFFFFFFu;
// The union of the bits used by the four skip settings (0x01 | 0x02 | 0x81 | 0x42 = 0xC3). Bits of
// g_SkipSetting outside it are carried over untouched.
constexpr uint32_t kSkipMask = 0xC3u;
// The four skip settings: all text or read text only, stopping at choices or
// skipping on after them.
constexpr uint32_t kSkipAllStop = 0x01, kSkipReadStop = 0x02, kSkipAllKeep = 0x81, kSkipReadKeep = 0x42;

constexpr const char kSampleUtf8[] = "ミルトン☆こもれびがっき";
constexpr int32_t kSampleOwnerKey = 4;  // drawn by the draw list, not by the scene's text passes
constexpr uint32_t kSampleFlags = kTxtFlagUnregistered | kTxtFlagTypewriter | kTxtFlagNoLineEndRules;
constexpr int32_t kSampleX = 310, kSampleY = 379, kSampleW = 476, kSampleH = 28, kSampleSize = 28;

// A style outside 0..2 gets font kind 0, not the 5 of style 0.
int32_t SampleFontKind(int32_t style) {
  switch (style) {
    case 0: return 5;
    case 1: return 1;
    case 2: return 0x10003;
    default: return 0;
  }
}

// Rounds up because OpacityValue rounds down, so a percentage survives the round trip: 50 becomes
// 12849 / 100 = 128, and 128 * 100 / 255 gives 50 again. Plain truncation would store 127 and read
// back 49.
int32_t OpacityWord(int32_t v) { return (v * 255 + 99) / 100; }
int32_t OpacityValue(int32_t word) { return std::clamp(word, 0, 255) * 100 / 255; }

void SetBit(uint32_t* word, uint32_t bit, bool on) {
  if (on) {
    *word |= bit;
  } else {
    *word &= ~bit;
  }
}

// The skip setting through pairs {from, to} of masked values; a value that is
// none of the four stays as it is.
void MapSkip(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs) {
  // The value is read once and the search ends at the first match, so a pair's result is not
  // mapped again by a later pair.
  const uint32_t v = g_SkipSetting & kSkipMask;
  for (const auto& [from, to] : pairs) {
    if (v == from) {
      g_SkipSetting = (g_SkipSetting & ~kSkipMask) | to;
      return;
    }
  }
}

constexpr bool kThreeDigits[4] = {false, true, false, false};

}  // namespace

// LoadSettings comes last because it sets the sliders, presses the rows, fades the two preview
// pieces and retypes the sample, so these have to be built first. The sample stays hidden until
// Show.
COptionTextPage::COptionTextPage(COptionScreen* screen) : COptionPage(screen, 1, kDrawGroupOptionText) {
  AddTitle();
  BuildRows(kTextRows, 5, kTextNames);
  BuildSliders(kTextSliders, 4, 0, kThreeDigits);
  name_box_ = AddPiece(float(kSampleNameX), float(kSampleNameY), kSampleNameBox);
  window_ = AddPiece(float(kSampleWindowX), float(kSampleWindowY), kSampleWindow);

  TextLayerLayout layout;
  layout.fontKind = SampleFontKind(g_TextStyle);
  layout.id = 0;
  layout.x = kSampleX;
  layout.y = kSampleY;
  layout.width = kSampleW;
  layout.height = kSampleH;
  layout.pitch = kSampleSize;
  layout.linePitch = kSampleSize;
  layout.fontSize = kSampleSize;
  layout.flags = kSampleFlags;
  for (int i = 0; i < 4; ++i) {
    layout.colours[i] = 0xFFFFFF;
    layout.outlineColours[i] = 0x1554F9;
  }
  sample_ = Txt_CreateLayer(layout, kSampleOwnerKey, 0);
  if (sample_) {
    Txt_ApplyTextSpeed(sample_);
    PutSample();
    Txt_SetLayerVisible(sample_, 0);
  }
  LoadSettings();
}

// The draw list was handed the glyphs themselves, so they are taken out of it before their layer
// is freed.
COptionTextPage::~COptionTextPage() {
  if (sample_) {
    SampleGlyphsToDrawList(false);
    Txt_FreeLayer(sample_);
  }
  sample_ = nullptr;
}

// Needs a sample layer; both callers test sample_ first.
void COptionTextPage::PutSample() {
  const std::string text = SJIS(kSampleUtf8);
  Txt_PutString(sample_, text.c_str());
}

void COptionTextPage::SampleGlyphsToDrawList(bool add) {
  if (!sample_) return;
  for (GlyphSprite* g : sample_->glyphs) {
    if (!g) continue;
    if (add) {
      DrawList_AddText(g);
    } else {
      DrawList_RemoveText(g);
    }
  }
}

void COptionTextPage::ApplySampleSpeed() {
  if (!sample_) return;
  Txt_ApplyTextSpeed(sample_);
  sample_->reveal.Restart();
}

// Replaces the sample's glyphs, so on a shown page the old ones leave the draw list before the
// layer is cleared and the new ones join it once the text is put again. On a hidden page Show adds
// them later.
void COptionTextPage::SetSampleFont(int32_t style) {
  if (!sample_) return;
  const bool shown = IsShown();
  if (shown) {
    sample_->reveal.Finish();
    SampleGlyphsToDrawList(false);
    Txt_SetLayerVisible(sample_, 0);
  }
  Txt_ClearLayer(sample_);
  Txt_SetLayerFont(sample_, SampleFontKind(style));
  PutSample();
  if (shown) {
    SampleGlyphsToDrawList(true);
    Txt_SetLayerVisible(sample_, 1);
    sample_->reveal.Restart();
  }
}

// The row's button count bounds c before a setting is written. The result is 0 whether the press
// was taken or refused.
int32_t COptionTextPage::OnButton(int32_t g, int32_t c, bool) {
  const OptRow* row = Row(g);
  if (!row || !row->spec || c < 0 || c >= row->spec->count) return 0;
  switch (g) {
    case 0: SetBit(&g_TextSpeedWord, kWaitsForVoice, c == 0); break;
    case 1:
      g_TextStyle = c;
      MsgWin_SetTextStyle(c);
      SetSampleFont(c);
      break;
    case 2: SetBit(&g_TextSpeedWord, kClickLeavesAuto, c == 1); break;
    // Skipping at choices: keep skipping (0) or stop (1).
    case 3:
      if (c == 0) {
        // From "all text, stop" 0x01 this gives 0x81, from "read text, stop" 0x02 it gives 0x42; a
        // setting that already keeps skipping matches neither pair and stays.
        MapSkip({{kSkipAllStop, kSkipAllKeep}, {kSkipReadStop, kSkipReadKeep}});
      } else {
        MapSkip({{kSkipAllKeep, kSkipAllStop}, {kSkipReadKeep, kSkipReadStop}});
      }
      break;
    // What skipping covers: read text only (0) or all text (1).
    case 4:
      if (c == 0) {
        MapSkip({{kSkipAllStop, kSkipReadStop}, {kSkipAllKeep, kSkipReadKeep}});
      } else {
        MapSkip({{kSkipReadStop, kSkipAllStop}, {kSkipReadKeep, kSkipAllKeep}});
      }
      break;
    default: return 0;
  }
  Select(g, c);
  return 0;
}

int32_t COptionTextPage::OnSlider(int32_t s, int32_t value) {
  // An index in 0..3 goes on even when its slider does not exist, so SetDefaults can still write
  // the setting.
  if (!Slider(s) && (s < 0 || s > 3)) return 0;
  const int32_t v = SliderValue(s, value);
  switch (s) {
    case 0:
      // The top of the slider is stored as 0 and other values one higher: 50 becomes 51, 100
      // becomes 0. LoadSettings undoes this, and Step reads 0 as a case of its own.
      g_TextStyleSetting = v == 100 ? 0 : v + 1;
      ApplySampleSpeed();
      break;
    case 1: g_TextSpeedWord = (g_TextSpeedWord & ~kAutoWaitMask) | static_cast<uint32_t>(v); break;
    case 2:
      g_MsgWinOpacity = OpacityWord(v);
      MsgWin_SetOpacity(0, g_MsgWinOpacity);
      if (window_) Spr_SetAlpha(window_, g_MsgWinOpacity, false);
      break;
    case 3:
      g_MsgWinOpacity2 = OpacityWord(v);
      MsgWin_SetOpacity(1, g_MsgWinOpacity2);
      if (name_box_) Spr_SetAlpha(name_box_, g_MsgWinOpacity2, false);
      break;
    default: break;
  }
  return 0;
}

// Places each control and then runs its handler, which writes the setting. Button 0 in the two
// skip rows turns 0x01 first into 0x81 and then into 0x42: read text only, skipping on after
// choices.
void COptionTextPage::SetDefaults() {
  const int32_t kSliders[4] = {50, 1, 80, 80};
  for (int32_t s = 0; s < 4; ++s) {
    SetSlider(s, kSliders[s]);
    OnSlider(s, Slider(s) ? -1 : kSliders[s]);
  }
  for (int32_t g = 0; g < 5; ++g) {
    Press(g, 0);
    OnButton(g, 0, false);
  }
}

void COptionTextPage::LoadSettings() {
  SetSlider(0, g_TextStyleSetting == 0 ? 100 : g_TextStyleSetting - 1);
  SetSlider(1, static_cast<int32_t>(g_TextSpeedWord & kAutoWaitMask));
  SetSlider(2, OpacityValue(g_MsgWinOpacity));
  SetSlider(3, OpacityValue(g_MsgWinOpacity2));
  if (window_) Spr_SetAlpha(window_, std::clamp(g_MsgWinOpacity, 0, 255), false);
  if (name_box_) Spr_SetAlpha(name_box_, std::clamp(g_MsgWinOpacity2, 0, 255), false);
  ApplySampleSpeed();

  // The choices are all worked out before the loop, because OnButton writes the very settings they
  // are read from. A text style outside 0..2 is taken as 0 and stored so; a skip value that is
  // none of the four presses button 0 in both rows but is itself kept.
  const int32_t choices[5] = {
      (g_TextSpeedWord & kWaitsForVoice) ? 0 : 1,
      g_TextStyle >= 0 && g_TextStyle <= 2 ? g_TextStyle : 0,
      (g_TextSpeedWord & kClickLeavesAuto) ? 1 : 0,
      ((g_SkipSetting & kSkipMask) == kSkipAllStop || (g_SkipSetting & kSkipMask) == kSkipReadStop) ? 1 : 0,
      ((g_SkipSetting & kSkipMask) == kSkipAllStop || (g_SkipSetting & kSkipMask) == kSkipAllKeep) ? 1 : 0,
  };
  for (int32_t g = 0; g < 5; ++g) {
    Press(g, choices[g]);
    OnButton(g, choices[g], false);
  }
}

void COptionTextPage::Show(int32_t level) {
  // Keeps the glyphs from being added to the draw list twice.
  if (IsShown()) return;
  if (sample_) {
    SampleGlyphsToDrawList(true);
    Txt_SetLayerVisible(sample_, 1);
    sample_->reveal.Restart();
  }
  COptionPage::Show(level);
}

void COptionTextPage::Hide() {
  if (!IsShown()) return;
  if (sample_) {
    sample_->reveal.Finish();
    Txt_SetLayerVisible(sample_, 0);
    SampleGlyphsToDrawList(false);
  }
  COptionPage::Hide();
}

void COptionTextPage::ScrollTo(int32_t position) {
  // Measured before the base class takes the new position, since the sample is moved by the
  // difference: from offset 0 to position 40, d is -40.
  const int32_t d = ScrollOffset() - position;
  if (sample_ && d != 0) Txt_MoveLayer(sample_, 0, d);
  COptionPage::ScrollTo(position);
}

// Types the sample in a loop: once the reveal has run out it starts again. With the speed setting
// at 0 and the mode bits clear, the finished text just stands.
void COptionTextPage::Step() {
  if (!sample_ || !sample_->visible || sample_->reveal.textCount == 0) return;
  if (sample_->reveal.running) {
    Txt_StepReveal(sample_, nullptr);
  } else if ((sample_->flags & kTxtFlagTypewriter) &&
             ((g_OptionWord & kOptTextSpeedModeMask) != 0 || g_TextStyleSetting != 0)) {
    sample_->reveal.Restart();
  }
}
