#pragma once
// The option screen: the full-screen settings menu, one long strip of four
// sections (the text, sound, system and battle pages, screens/opt_pages.h)
// scrolled behind a fixed frame - a background, four tabs that jump to the
// sections, a footer (reset to defaults, quit, back to the start, save,
// load, close), a vertical scroll bar and a hover label that explains the
// control under the pointer.
//
// Made once at the engine start and destroyed at its stop. The openers (the
// script's screen instruction, the message window's option button, the
// right click when g_RightClickAction is 1) raise the script level, call
// Opt_Open and wait in state 23; the frame driver calls Opt_Update, the
// input routing sends clicks, drags, wheel turns and right clicks to the
// functions here, and the screen ends with a result code:
//   0 stay open, 1 close, 2 quit, 3 back to the start, 4 save screen,
//   5 load screen, 6 (from a page button only) the pause overlay's preview.
// The pages write the settings words at once, as the player clicks.
//
// Every function does nothing without the screen (g_OptionScreen null) and
// answers the value in brackets. Main thread only.
#include <cstdint>

#include "screens/opt_layout.h"

class CButton;
class CScrollBar;
class COptionPage;
struct Sprite;

inline constexpr uint32_t kOptionFlagShown = 0x1;
inline constexpr uint32_t kOptionFlagConfirming = 0x10000;
inline constexpr int32_t kOptFooterId = 0x10010000;
inline constexpr int32_t kOptScrollBarId = 0x20010000;
inline constexpr int32_t kOptPages = 4;
inline constexpr int32_t kOptFrameSprites = 14;
inline constexpr int32_t kOptHoverSlot = 13;

// Result codes.
enum OptResult : int32_t {
  kOptStay = 0,
  kOptClose = 1,
  kOptQuit = 2,
  kOptBackToStart = 3,
  kOptSaveScreen = 4,
  kOptLoadScreen = 5,
  kOptPausePreview = 6,
};
// Footer buttons.
enum OptFooter : int32_t {
  kOptTabText = 0,
  kOptTabBattle = 3,
  kOptFooterReset = 4,
  kOptFooterQuit = 5,
  kOptFooterBackToStart = 6,
  kOptFooterSave = 7,
  kOptFooterLoad = 8,
  kOptFooterClose = 9,
};
// Confirm dialog types the footer asks.
inline constexpr int32_t kOptConfirmReset = 1;
inline constexpr int32_t kOptConfirmQuit = 2;
inline constexpr int32_t kOptConfirmBackToStart = 4;

// The yes/no question the footer asks before a reset, a quit or a return to
// the start, through a narrow seam so that the screen does not depend on how
// the dialog is built. ask: 0 pending, 1 yes at once, 3 no dialog; answer: 0
// pending, 1 yes, 2 no, 3 no dialog. Defaults: the confirm dialog's
// functions (ui/ui_services.h).
struct OptConfirmServices {
  int32_t (*ask)(int32_t type, int32_t level, bool skippable);
  int32_t (*answer)();
  void (*close)();
};
OptConfirmServices& Opt_ConfirmServices();
void Opt_ResetConfirmServices();

class COptionScreen {
 public:
  COptionScreen();
  ~COptionScreen();
  COptionScreen(const COptionScreen&) = delete;
  COptionScreen& operator=(const COptionScreen&) = delete;

  void Show();
  void Hide();
  int32_t Update();
  int32_t OnFooterButton(int32_t b);
  int32_t OnPageButton(int32_t page, int32_t group, int32_t b);
  int32_t OnSlider(int32_t page, int32_t slider, int32_t value);
  void ScrollTo(int32_t position);
  void GoToSection(int32_t section);
  void ApplyDefaults();
  void Cancel();
  Sprite* OnHover(int32_t groupId, int32_t index);
  void HoverOff();
  void SetFooterButtonState(int32_t kind, bool enabled);

  COptionPage* Page(int32_t page) const { return page >= 1 && page <= kOptPages ? pages_[page - 1] : nullptr; }
  CButton* Footer() const { return footer_; }
  CScrollBar* ScrollBar() const { return scroll_bar_; }
  Sprite* FrameSprite(int32_t slot) const { return slot >= 0 && slot < kOptFrameSprites ? frame_[slot] : nullptr; }
  uint32_t Flags() const { return flags_; }
  int32_t InputLevel() const { return input_level_; }
  void SetInputLevel(int32_t level) { input_level_ = level; }
  int32_t ConfirmType() const { return confirm_type_; }

 private:
  void BuildFrame();
  void BuildFooter();
  void BuildScrollBar();
  void ShowFrame();
  void CloseConfirm();

  COptionPage* pages_[kOptPages] = {};
  Sprite* frame_[kOptFrameSprites] = {};
  CButton* footer_ = nullptr;
  CScrollBar* scroll_bar_ = nullptr;
  uint32_t flags_ = 0;
  int32_t input_level_ = 0;
  int32_t confirm_type_ = 0;  // the question asked while kOptionFlagConfirming is set
};

extern COptionScreen* g_OptionScreen;
// The wait state that was active when the screen was opened.
extern int32_t g_OptionCallerWait;

// True when the screen exists.
bool Opt_Create();
void Opt_Destroy();
// Every page's defaults (the start applies them when the system data asks).
void Opt_SetDefaults();
// False without a screen (the opener then takes its level back).
bool Opt_Open(int32_t level, int32_t callerWait);
int32_t Opt_Update();  // (1)
int32_t Opt_Close();   // g_OptionCallerWait
void Opt_Cancel();
int32_t Opt_OnFooterButton(int32_t b);                             // (1)
int32_t Opt_OnPageButton(int32_t page, int32_t group, int32_t b);  // (1)
// value -1: the slider's own value.
int32_t Opt_OnSlider(int32_t page, int32_t slider, int32_t value);  // (1)
int32_t Opt_OnSliderMoved(int32_t page, int32_t slider);            // (1)
// position -1: follow the scroll bar.
int32_t Opt_Scroll(int32_t position);  // (1)
// wparam: the wheel message's parameter (the turn in its high 16 bits).
void Opt_ScrollBy(uintptr_t wparam);
int32_t Opt_OnScrollBar();  // (1)
// kind 1 save (footer button 7), 2 load (8), 32 back to the start (6).
void Opt_SetFooterButtonState(int32_t kind, bool enabled);
// The battle page's difficulty follows the choice (the script, the stage list).
void Opt_SetBattleChoice(int32_t choice);
