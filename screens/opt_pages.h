#pragma once
// The option screen's four pages and the settings words each control writes.
//
// Text page (groups 0x10010100 + g, sliders 0x20010100 + s):
//   g0 auto mode waits for the voice too: bit 24 of g_TextSpeedWord (0 set, 1 clear)
//   g1 text style 0..2: g_TextStyle, the message window and the sample text follow
//   g2 a click on a script button leaves auto mode: bit 25 of g_TextSpeedWord (0 clear, 1 set)
//   g3 skipping at choices, g4 what skipping covers: g_SkipSetting (1, 2, 0x81, 0x42)
//   s0 text speed: g_TextStyleSetting = v + 1, 0 for 100 (the sample text reveals at it)
//   s1 auto-mode wait per character: low 24 bits of g_TextSpeedWord
//   s2, s3 window opacities: g_MsgWinOpacity, g_MsgWinOpacity2 = (v * 255 + 99) / 100
// Sound page (0x10010200 + g, 0x20010200 + s):
//   g0 voice-stop mode 0..3: bits 4..7 of g_OptionWord2
//   g1 37 voice toggles: bits of g_VoiceOnMask (0..23) and g_VoiceOnMask2 (24..36)
//   g2 the system-voice character 0..34: g_SystemVoiceChara
//   g3 samples: a character's voice, the effect "SE_BARAIRO", a system voice
//   s0..s4 volumes x 100: music, voices, effects, system voices, movies
//   s5 music while a voice plays: g_DuckingLevel = (v << 16) + 100, bit 19 of
//      g_OptionWord set below 100
// System page (0x10010300 + g, no sliders):
//   g0 windowed or full screen of kind 1..3 (DisplayState), g1/g2 pause and
//   mute while inactive (bits 0, 1 of g_BackgroundWord), g3 screen effects
//   (bit 28 of g_OptionWord), g4 g_RightClickAction, g5 g_CursorKind (1, 2, 0),
//   g6 g_CursorMoveSpeed (1000, 0), g7 g_CursorIdleFrames (100, 0), g8..g10
//   hover help, notices, confirmations (bits 0..2 of g_NoticeWord), g11/g12
//   the message window's buttons (bits 0..4 and 8..12 of g_MsgWinBarMask),
//   g13 Esc mode and g14 pause mode (bits 8..11, 12..15 of g_BackgroundWord),
//   g15 the pause screen's preview (the handler answers 6)
// Battle page (0x10010400 + g, 0x20010400):
//   g0 difficulty 0..2 (first title only): low 16 bits of g_BattleOptionWord
//   g1 automatic EX timing: bit 16 of g_BattleOptionWord (0 set, 1 clear)
//   g2 five battle voice categories: bits of g_BattleToggleMask
//   s0 battle speed 1..100: g_BattleSpeed
//
// Loading the settings shows values outside a control's range clamped to it
// without writing them back; only a choice of the player writes a word.
#include <cstdint>

#include "screens/opt_page.h"

struct TextLayer;

class COptionTextPage final : public COptionPage {
 public:
  explicit COptionTextPage(COptionScreen* screen);
  ~COptionTextPage() override;
  int32_t OnButton(int32_t group, int32_t choice, bool sound) override;
  int32_t OnSlider(int32_t slider, int32_t value) override;
  void SetDefaults() override;
  void LoadSettings() override;
  void Show(int32_t level) override;
  void Hide() override;
  void ScrollTo(int32_t position) override;
  void Step() override;

  TextLayer* SampleLayer() const { return sample_; }
  Sprite* SampleWindow(int32_t which) const { return which == 0 ? window_ : name_box_; }

 private:
  void SetSampleFont(int32_t style);
  void PutSample();
  void SampleGlyphsToDrawList(bool add);
  void ApplySampleSpeed();

  TextLayer* sample_ = nullptr;
  Sprite* window_ = nullptr;
  Sprite* name_box_ = nullptr;
};

class COptionSoundPage final : public COptionPage {
 public:
  explicit COptionSoundPage(COptionScreen* screen);
  int32_t OnButton(int32_t group, int32_t choice, bool sound) override;
  int32_t OnSlider(int32_t slider, int32_t value) override;
  void SetDefaults() override;
  void LoadSettings() override;
};

class COptionSystemPage final : public COptionPage {
 public:
  explicit COptionSystemPage(COptionScreen* screen);
  int32_t OnButton(int32_t group, int32_t choice, bool sound) override;
  int32_t OnSlider(int32_t, int32_t) override { return 0; }
  void SetDefaults() override;
  void LoadSettings() override;

 private:
  void SetScreenMode(int32_t choice);
};

class COptionBattlePage final : public COptionPage {
 public:
  explicit COptionBattlePage(COptionScreen* screen);
  int32_t OnButton(int32_t group, int32_t choice, bool sound) override;
  int32_t OnSlider(int32_t slider, int32_t value) override;
  void SetDefaults() override;
  void LoadSettings() override;
  void Show(int32_t level) override;
  void Hide() override;
  bool OnHover(int32_t group, int32_t choice, Sprite* hover) override;

  bool SecondTitle() const { return second_title_; }

 private:
  bool second_title_ = false;
  Sprite* emblems_[2] = {};
};
