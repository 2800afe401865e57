// The option screen's system page: screen mode, background behaviour, screen
// effects, the right click, the mouse cursor, help and notices, the message
// window's buttons, the Esc and pause modes and the pause screen's preview.
#include <algorithm>

#include "core/base/cfg_settings.h"
#include "core/vm/vm_services.h"
#include "scene/draw_list.h"
#include "screens/opt_pages.h"
#include "screens/opt_screen.h"
#include "text/msgwin_window.h"
#include "ui/ui_button.h"
#include "ui/ui_cursor.h"

using namespace optlayout;

namespace {

constexpr int32_t kGroups = 16;
constexpr int32_t kBarButtons = 5;
constexpr uint32_t kEscModeShift = 8, kPauseModeShift = 12;
constexpr int32_t kMoveSpeedOn = 1000, kIdleFramesOn = 100;

void SetBit(uint32_t* word, uint32_t bit, bool on) {
  if (on) {
    *word |= bit;
  } else {
    *word &= ~bit;
  }
}

void SetNibble(uint32_t* word, uint32_t shift, int32_t value) {
  *word = (*word & ~(0xFu << shift)) | (static_cast<uint32_t>(value) & 0xFu) << shift;
}

bool FullScreen() { return (g_OptionWord & kOptFullScreen) != 0; }

void ToggleFullScreen() {
  if (g_VmServices.toggleFullscreen) g_VmServices.toggleFullscreen();
}

// The cursor kind of each choice of the cursor row, and back.
constexpr int32_t kCursorKindOfChoice[3] = {1, 2, 0};
int32_t CursorChoice(int32_t kind) {
  switch (std::clamp(kind, 0, 2)) {
    case 1: return 0;
    case 2: return 1;
    default: return 2;
  }
}

}  // namespace

COptionSystemPage::COptionSystemPage(COptionScreen* screen) : COptionPage(screen, 3, kDrawGroupOptionSystem) {
  AddTitle();
  BuildRows(kSystemRows, kGroups, kSystemNames);
  LoadSettings();
}

void COptionSystemPage::SetScreenMode(int32_t c) {
  if (c == 0) {
    if (FullScreen()) ToggleFullScreen();
    return;
  }
  if (!FullScreen()) {
    DisplayState = c;
    ToggleFullScreen();
  } else if (DisplayState != c) {
    // Out and in again, so that the device is set up for the new kind.
    ToggleFullScreen();
    DisplayState = c;
    ToggleFullScreen();
  }
}

int32_t COptionSystemPage::OnButton(int32_t g, int32_t c, bool) {
  const OptRow* row = Row(g);
  if (!row || !row->spec) return 0;
  // The right-click setting takes any choice before the row looks at it.
  if (g == 4) g_RightClickAction = c;
  if (c < 0 || c >= row->spec->count) return 0;
  switch (g) {
    case 0: SetScreenMode(c); break;
    case 1: SetBit(&g_BackgroundWord, kBgPauseWhileInactive, c == 1); break;
    case 2: SetBit(&g_BackgroundWord, kBgMuteWhileInactive, c == 1); break;
    case 3: SetBit(&g_OptionWord, kOptScreenEffects, c == 0); break;
    case 4: break;
    case 5:
      g_CursorKind = kCursorKindOfChoice[c];
      if (g_MouseCursor) g_MouseCursor->ChangeKind(g_CursorKind);
      break;
    case 6:
      g_CursorMoveSpeed = c == 0 ? kMoveSpeedOn : 0;
      if (g_MouseCursor) g_MouseCursor->SetMoveSpeed(g_CursorMoveSpeed);
      break;
    case 7:
      g_CursorIdleFrames = c == 0 ? kIdleFramesOn : 0;
      if (g_MouseCursor) g_MouseCursor->SetIdleFrames(g_CursorIdleFrames);
      break;
    case 8:
    case 9:
    case 10: SetBit(&g_NoticeWord, 1u << (g - 8), c == 0); break;
    case 11:
      g_MsgWinBarMask ^= 1u << c;
      ShowToggle(11, c, (g_MsgWinBarMask >> c) & 1u);
      MsgWin_RefreshMainBar();
      return 0;
    case 12:
      g_MsgWinBarMask ^= 1u << (8 + c);
      ShowToggle(12, c, (g_MsgWinBarMask >> (8 + c)) & 1u);
      MsgWin_RefreshSubBar();
      return 0;
    case 13: SetNibble(&g_BackgroundWord, kEscModeShift, c); break;
    case 14: SetNibble(&g_BackgroundWord, kPauseModeShift, c); break;
    case 15: return kOptPausePreview;
    default: return 0;
  }
  Select(g, c);
  return 0;
}

void COptionSystemPage::SetDefaults() {
  for (int32_t g : {0, 1, 2, 3}) {
    Press(g, 0);
    OnButton(g, 0, false);
  }
  Press(4, 1);
  OnButton(4, 1, false);
  for (int32_t g : {5, 6, 7, 8, 9, 10}) {
    Press(g, 0);
    OnButton(g, 0, false);
  }
  for (int32_t i = 0; i < kBarButtons; ++i) {
    g_MsgWinBarMask &= ~(1u << i);
    OnButton(11, i, false);
    g_MsgWinBarMask &= ~(1u << (8 + i));
    OnButton(12, i, false);
  }
  Press(13, 1);
  OnButton(13, 1, false);
  Press(14, 0);
  OnButton(14, 0, false);
}

void COptionSystemPage::LoadSettings() {
  // A loaded setting the row has no choice for shows the nearest choice and
  // is left as it is; the others go through the row's handler.
  auto load = [this](int32_t g, int32_t value, int32_t last) {
    if (value >= 0 && value <= last) {
      Press(g, value);
      OnButton(g, value, false);
    } else {
      Select(g, std::clamp(value, 0, last));
    }
  };
  if (!FullScreen()) {
    load(0, 0, 3);
  } else {
    // Full screen shows its kind; a kind the row cannot show never leaves it.
    const int32_t kind = DisplayState;
    if (kind >= 1 && kind <= 3) {
      load(0, kind, 3);
    } else {
      Select(0, std::clamp(kind, 1, 3));
    }
  }
  load(1, (g_BackgroundWord & kBgPauseWhileInactive) ? 1 : 0, 1);
  load(2, (g_BackgroundWord & kBgMuteWhileInactive) ? 1 : 0, 1);
  load(3, (g_OptionWord & kOptScreenEffects) ? 0 : 1, 1);
  load(4, g_RightClickAction, 2);
  if (g_CursorKind >= 0 && g_CursorKind <= 2) {
    load(5, CursorChoice(g_CursorKind), 2);
  } else {
    Select(5, CursorChoice(g_CursorKind));
  }
  load(6, g_CursorMoveSpeed != 0 ? 0 : 1, 1);
  load(7, g_CursorIdleFrames != 0 ? 0 : 1, 1);
  for (int32_t g = 8; g <= 10; ++g) load(g, (g_NoticeWord >> (g - 8)) & 1u ? 0 : 1, 1);
  for (int32_t i = 0; i < kBarButtons; ++i) {
    ShowToggle(11, i, (g_MsgWinBarMask >> i) & 1u);
    ShowToggle(12, i, (g_MsgWinBarMask >> (8 + i)) & 1u);
  }
  MsgWin_RefreshMainBar();
  MsgWin_RefreshSubBar();
  load(13, static_cast<int32_t>((g_BackgroundWord >> kEscModeShift) & 0xF), 1);
  load(14, static_cast<int32_t>((g_BackgroundWord >> kPauseModeShift) & 0xF), 1);
}
