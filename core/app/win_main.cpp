// The main window and the main loop.
//
// [SECTION] state
// [SECTION] create / destroy handlers
// [SECTION] window procedure
// [SECTION] mode switch
// [SECTION] activation, paint, idle
// [SECTION] dialogs
// [SECTION] main loop
#include "core/app/win_main.h"

#include "core/base/arc_pack.h"
#include "core/base/cfg_config.h"
#include "core/base/clock_engine.h"
#include "core/base/file_layer.h"
#include "core/app/sys_session.h"
#include "core/vm/vm_context.h"
#include "core/app/win_geometry.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_text.h"
#include "platform/plat_time.h"
#include "screens/scr_services.h"
#include "sound/snd_services.h"
#include "ui/ui_services.h"

// [SECTION] state

int32_t g_WindowActive = 0;
int32_t g_OsVersionFlag = 0;

namespace {

bool g_MovedByProgram = false;   // the next windowed kWmMove is ours: not remembered
bool g_ActivatingClick = false;  // the release of the click that activated the window
bool g_InactiveMuted = false;
bool g_InactivePaused = false;

constexpr uint32_t kModeCtrlSkip = 0x4;
// One pass every 17 ms still reads messages about 58 times a second while no frame is run.
constexpr uint32_t kIdleSleepMs = 17;

const char* Title() { return g_GameSettings.gametitle; }

// The flag goes up after the toggle, so the next windowed move message counts as the program's own
// and g_WindowPos keeps its value.
void ModeSwitch(PlatWindow* w) {
  Win_ToggleFullscreen(w);
  g_MovedByProgram = true;
  PlatWin_BringToFront(w);
}

void ConfirmAndClose(PlatWindow* w) {
  if (Win_ConfirmQuit(w)) PlatWin_Destroy(w);
}

// [SECTION] create / destroy handlers

intptr_t OnCreate(PlatWindow* w) {
  // Set before anything else, because Win_OnActivate, Win_OnPaint and the dialogs take the window
  // from this global and not from a parameter.
  g_MainWindow = w;
  g_MovedByProgram = false;
  g_ActivatingClick = false;
  // The input method stays closed for the whole run (Plat_InitVideo).
  if (Win_IsFullscreen()) {
    PlatWin_SetStyle(w, PlatWindowStyle::kFullScreen);
    PlatWin_SetPlacement(w, Win_FullscreenRect(), true);
    PlatWin_Show(w);
  }
  // When the session does not start, the window is destroyed at once, and neither Vm_Reset nor the
  // activation below takes place.
  if (!Sys_StartSession(w, g_GameSettings.gamemode)) {
    PlatWin_Destroy(w);
    return 0;
  }
  Vm_Reset();
  g_WindowActive = 1;
  g_DialogPause = 0;
  PlatWin_BringToFront(w);
  return 0;
}

// Ends the session before the pack directory and the file tables are released. The quit message
// comes last; Win_RunMainLoop returns its 0 as the exit code.
void OnDestroy() {
  Sys_EndSession();
  Arc_Shutdown();
  File_FreeFolderIndex();
  File_FreeLock();
  PlatWin_PostQuitMessage(0);
}

void OnMove(PlatWindow* w, intptr_t lparam) {
  // In full screen the window is put back to its fixed place and g_WindowPos is not written, so
  // the windowed position survives until the player switches back.
  if (Win_IsFullscreen()) {
    PlatWin_SetPlacement(w, Win_FullscreenRect(), true);
    g_MovedByProgram = true;
    return;
  }
  if (g_MovedByProgram) {
    g_MovedByProgram = false;
    return;
  }
  // The message carries the corner of the client area, while g_WindowPos holds the outer corner,
  // so the frame is added first. With a frame of 8 pixels on the left and 31 on top, a client
  // corner of (100, 100) is stored as (92, 69).
  const int32_t x = PlatWin_LowSigned(lparam), y = PlatWin_HighSigned(lparam);
  const PlatRect outer =
      PlatWin_AdjustRect(PlatRect{x, y, x + kScreenWidth, y + kScreenHeight}, PlatWindowStyle::kWindowed);
  g_WindowPos = Win_PackPos(outer.left, outer.top);
}

void OnKeyDown(PlatWindow* w, int32_t key, intptr_t lparam) {
  const EngineHooks& h = g_EngineHooks;
  // Auto-repeat is limited to advancing and to the paging and arrow keys. Esc, Home, End and the
  // function keys act once per press, so holding Esc cannot ask the quit question again and again.
  if (lparam & kKeyRepeatBit) {
    switch (key) {
      case kVkReturn: case kVkSpace: h.inpOnAdvance(); break;
      case kVkPrior: case kVkNext: case kVkLeft: case kVkUp: case kVkRight: case kVkDown: h.inpOnKey(key); break;
      default: break;
    }
    return;
  }
  switch (key) {
    case kVkReturn:
      h.inpOnAdvance();
      break;
    case kVkEscape:
      // The input hook sees Esc first; a true result uses the key up, and the quit question
      // follows only when it returns false.
      if (h.inpOnEscape()) break;
      if (Win_IsFullscreen() && g_OsVersionFlag) break;
      ConfirmAndClose(w);
      break;
    case kVkSpace:
      // Space is offered as a function key first and advances the text only if that is refused.
      if (!h.inpOnFunctionKey(kVkSpace)) h.inpOnAdvance();
      break;
    case kVkPrior: case kVkNext: case kVkEnd: case kVkHome:
    case kVkLeft: case kVkUp: case kVkRight: case kVkDown:
      h.inpOnKey(key);
      break;
    default:
      h.inpOnFunctionKey(key);
      break;
  }
}

void SetCursorShown(bool show) {
  // Drive the display count across the threshold once, however far off it is.
  if (show) {
    // PlatWin_ShowCursor returns the new count. From -3 the calls give -2, -1 and 0, and the loop
    // stops at 0, the first count at which the cursor is visible.
    while (PlatWin_ShowCursor(true) < 0) {
    }
  } else {
    // From 2 the calls give 1, 0 and -1, and the loop stops at -1.
    while (PlatWin_ShowCursor(false) >= 0) {
    }
  }
}

}  // namespace

// [SECTION] window procedure

intptr_t Win_WndProc(PlatWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  const EngineHooks& h = g_EngineHooks;
  switch (message) {
    case kWmCreate:
      return OnCreate(w);
    case kWmDestroy:
      OnDestroy();
      return 0;
    case kWmMove:
      OnMove(w, lparam);
      return 0;
    case kWmSize:
    case kWmNcLButtonDblClk:
    case kWmMButtonDown:
      return 0;
    case kWmActivate:
      // Only the plain activation code is taken from this message. The loss of activation reaches
      // Win_OnActivate through kWmActivateApp.
      if ((wparam & 0xFFFF) == kWaActive) Win_OnActivate(wparam);
      return 0;
    case kWmActivateApp:
      Win_OnActivate(wparam);
      return 0;
    case kWmPaint: {
      const PlatRect r = PlatWin_BeginPaint(w);
      Win_OnPaint(r);
      PlatWin_EndPaint(w);
      return 0;
    }
    case kWmClose:
      ConfirmAndClose(w);
      return 0;
    case kWmMouseActivate:
      if (lparam == kHtClient) {
        g_ActivatingClick = true;
        return kMaActivate;
      }
      return 0;
    case kWmNcMouseMove:
      // The pointer is on the frame here, so -1 is passed in place of client coordinates.
      h.inpOnMouseMove(wparam, -1);
      return 0;
    case kWmMouseMove:
      h.inpOnMouseMove(wparam, lparam);
      return 0;
    case kWmKeyDown:
      OnKeyDown(w, static_cast<int32_t>(wparam), lparam);
      return 0;
    case kWmKeyUp:
      if (wparam >= kVkF1 && wparam <= kVkF5) h.inpOnFunctionKey(static_cast<int32_t>(wparam));
      return 0;
    case kWmSysKeyDown:
      // Alt+Enter switches the mode and Alt+F4 closes. These keys, like the other Alt
      // combinations, end here and are not passed to PlatWin_DefWindowProc.
      if (wparam == kVkReturn) {
        ModeSwitch(w);
      } else if (wparam == kVkF4) {
        if (Win_IsFullscreen() && g_OsVersionFlag)
          PlatWin_Destroy(w);
        else
          ConfirmAndClose(w);
      }
      return 0;
    case kWmSysCommand:
      // A maximize request is turned into a switch of the display mode and does not reach the
      // default handling.
      if (wparam == kScMaximize) {
        ModeSwitch(w);
        return 0;
      }
      return PlatWin_DefWindowProc(w, message, wparam, lparam);
    case kWmLButtonDown:
      // With the mouse captured, the release still arrives when the button is let go outside the
      // window.
      PlatWin_CaptureMouse(w, true);
      h.inpOnLeftButtonDown(lparam);
      return 0;
    case kWmLButtonUp:
      PlatWin_CaptureMouse(w, false);
      // The release that belongs to the activating click goes to a hook of its own, so it is not
      // delivered as an ordinary button release. The flag is dropped here and covers that one
      // click.
      if (g_ActivatingClick) {
        g_ActivatingClick = false;
        h.inpOnCursorRelease();
      } else {
        h.inpOnLeftButtonUp(wparam, lparam);
      }
      return 0;
    case kWmRButtonDown:
      PlatWin_CaptureMouse(w, true);
      h.inpOnRightButtonDown();
      return 0;
    case kWmRButtonUp:
      PlatWin_CaptureMouse(w, false);
      h.inpOnRightButtonUp();
      return 0;
    case kWmMButtonUp:
      h.inpOnMiddleButtonUp();
      return 0;
    case kWmMouseWheel:
      h.inpOnMouseWheel(wparam, lparam);
      return 0;
    case kWmXButtonUp:
      if (wparam == (kXButton1 << 16) || wparam == (kXButton2 << 16)) h.inpOnExtraButtonUp(wparam);
      return 0;
    case kWmParentNotify:
      if ((wparam & 0xFFFF) == kWmLButtonDown || (wparam & 0xFFFF) == kWmRButtonDown) h.inpOnMiddleButtonUp();
      return 0;
    case kWmToggleFullscreen:
      ModeSwitch(w);
      return 0;
    case kWmShowCursor:
      SetCursorShown(wparam != 0);
      return 0;
    case kWmVersionDialog:
      Win_ShowVersionDialog();
      return 0;
    case kWmSoundError:
      // Code 0 is the sound thread's clean end, not a failure.
      if (wparam != 0) Win_ShowError(static_cast<uint32_t>(wparam), lparam, 0);
      return 0;
    default:
      return PlatWin_DefWindowProc(w, message, wparam, lparam);
  }
}

// [SECTION] mode switch

bool Win_IsFullscreen() { return (g_OptionWord & kOptFullScreen) != 0; }

// Full screen covers the whole desktop only if DisplayState is not 0 and the desktop size can be
// read; otherwise it falls back to the fixed game screen size.
PlatRect Win_FullscreenRect() {
  PlatRect desktop;
  if (DisplayState != 0 && PlatWin_GetDesktopRect(&desktop)) return PlatRect{0, 0, desktop.right, desktop.bottom};
  return PlatRect{0, 0, kScreenWidth, kScreenHeight};
}

void Win_ToggleFullscreen(PlatWindow* w) {
  const EngineHooks& h = g_EngineHooks;
  if (Win_IsFullscreen()) {
    // The bit changes before the style and the placement, because OnMove and Win_FullscreenRect's
    // callers decide by it: a move message handled with the old bit would force the full-screen
    // rectangle back.
    g_OptionWord &= ~kOptFullScreen;
    PlatWin_SetStyle(w, PlatWindowStyle::kWindowed);
    const PlatRect size =
        PlatWin_AdjustRect(PlatRect{0, 0, kScreenWidth, kWindowClientHeight}, PlatWindowStyle::kWindowed);
    // Reads g_WindowPos anew at each call while the size is worked out once, so the second call
    // below picks up a corrected position.
    auto place = [&] {
      const WinPoint p = Win_UnpackPos(g_WindowPos);
      PlatWin_SetPlacement(w, PlatRect{p.x, p.y, p.x + size.Width(), p.y + size.Height()}, false);
    };
    place();
    PlatWin_Show(w);
    Sys_FillDisplayConfig();
    h.gfxRestoreDevice(1);
    PlatRect desktop;
    // The desktop is measured after the device has been restored for windowed use, and the window
    // is placed a second time only if the stored position had to be replaced.
    if (PlatWin_GetDesktopRect(&desktop) && Win_FixWindowedPosition(&g_WindowPos, desktop.right, desktop.bottom))
      place();
    Menu_SetAutoHideAll(false);
    return;
  }
  PlatRect outer;
  // The outer position must be saved before the style and placement change; afterwards the
  // rectangle would be the full-screen one and the windowed position would be lost.
  if (PlatWin_GetOuterRect(w, &outer)) g_WindowPos = Win_PackPos(outer.left, outer.top);
  g_OptionWord |= kOptFullScreen;
  PlatWin_SetStyle(w, PlatWindowStyle::kFullScreen);
  PlatWin_SetPlacement(w, Win_FullscreenRect(), true);
  PlatWin_BringToFront(w);
  Sys_FillDisplayConfig();
  // On failure the display mode is given up and the window minimized, but the full-screen bit
  // stays set.
  if (!h.gfxRestoreDevice(1)) {
    h.gfxLeaveDisplayMode();
    PlatWin_Minimize(w);
  }
  Menu_SetAutoHideAll(true);
}

// [SECTION] activation, paint, idle

namespace {
// The flags record what deactivation really applied, so the undo does not depend on
// g_BackgroundWord, which may have changed since. A call with nothing to undo does nothing.
void UndoInactive() {
  if (g_InactiveMuted) {
    Snd_SetMuteReason(false, kMuteInactiveWindow);
    g_InactiveMuted = false;
  }
  if (g_InactivePaused) {
    Sys_PauseClock(false);
    g_EngineHooks.movPauseAll(0);
    g_InactivePaused = false;
  }
}
}  // namespace

// Moves the game between active and inactive. g_WindowActive guards the costly steps, so a
// repeated message in the same state does not pause, mute or restore the device twice.
void Win_OnActivate(uintptr_t active_flag) {
  const EngineHooks& h = g_EngineHooks;
  const bool active = (active_flag & 0xFFFF) != 0;
  const bool fullscreen = Win_IsFullscreen();
  if (!active) {
    // Cleared on each deactivation, since the release of the Ctrl key may go to another program
    // and skipping would then stay on.
    h.clearModeBits(kModeCtrlSkip);
    if (g_WindowActive) {
      g_WindowActive = 0;
      if (fullscreen) h.gfxLeaveDisplayMode();
      if (g_BackgroundWord & kBgMuteWhileInactive) {
        Snd_SetMuteReason(true, kMuteInactiveWindow);
        g_InactiveMuted = true;
      }
      if (g_BackgroundWord & kBgPauseWhileInactive) {
        h.movPauseAll(1);
        Sys_PauseClock(true);
        g_InactivePaused = true;
      }
    }
    if (fullscreen) PlatWin_ReleaseCursorClip(g_MainWindow);
    return;
  }
  if (fullscreen) {
    if (!g_WindowActive) {
      // The window counts as active only once the device is back. If the restore fails, the mute
      // and the pause stay in force and the next activation tries again.
      g_WindowActive = h.gfxRestoreDevice(0) ? 1 : 0;
      if (g_WindowActive) UndoInactive();
    }
    return;
  }
  // In a window the device is rebuilt only if its state is not good. A failed restore minimizes
  // the window and returns before g_WindowActive is set, so the game stays inactive.
  if (!g_WindowActive && h.gfxTestDeviceState() != kGfxDeviceOk) {
    h.gfxLeaveDisplayMode();
    if (!h.gfxRestoreDevice(0)) {
      PlatWin_Minimize(g_MainWindow);
      return;
    }
  }
  g_WindowActive = 1;
  UndoInactive();
}

void Win_OnPaint(const PlatRect& rect) {
  const EngineHooks& h = g_EngineHooks;
  // While the script waits for a movie, the movie supplies the picture, and the normal frame is
  // not presented over it.
  if (g_WaitState == kWaitMovie) {
    h.drawMovieFrame();
    return;
  }
  if (!h.gfxPresentRect(rect.left, rect.top, rect.right, rect.bottom)) {
    // A failed present is answered by leaving the display mode and restoring the device; the
    // window is minimized if that fails too.
    h.gfxLeaveDisplayMode();
    if (!h.gfxRestoreDevice(0)) PlatWin_Minimize(g_MainWindow);
  }
}

int Win_GetIdleState(PlatWindow* w) {
  const EngineHooks& h = g_EngineHooks;
  // The pause tests come before the device test, so no reset is tried while a dialog is open or
  // the game is paused in the background.
  if (g_DialogPause) return 2;
  if ((g_BackgroundWord & kBgPauseWhileInactive) && !g_WindowActive) return 2;
  if (PlatWin_GetPlacement(w) != PlatPlacement::kNormal) return 1;
  switch (h.gfxTestDeviceState()) {
    case kGfxDeviceOk: return 0;
    // The reset is made right here, and success lets a frame run in the same pass.
    case kGfxDeviceNotReset: return h.dxResetDevice(0) ? 0 : 2;
    default: return 2;
  }
}

// [SECTION] dialogs

void Win_PauseForDialog(bool on) {
  // The pause is a plain on/off state without a count, so the calls must come in pairs and must
  // not be nested: the first call with false resumes sound, movies and clock.
  if (on) {
    Snd_PauseBgm(1, 1);
    Snd_PauseAllSe(true);
    if (g_MouseCursor) g_MouseCursor->SetWindowInactive(true);
    g_EngineHooks.movPauseAll(1);
    Sys_PauseClock(true);
    g_DialogPause = 1;
  } else {
    if (g_MouseCursor) g_MouseCursor->SetWindowInactive(false);
    Snd_PauseBgm(1, 0);
    Snd_PauseAllSe(false);
    g_EngineHooks.movPauseAll(0);
    Sys_PauseClock(false);
    g_DialogPause = 0;
  }
}

bool Win_ConfirmQuit(PlatWindow* owner) {
  // The front buffer is synchronized before the box opens, while the game is still running
  // normally.
  g_EngineHooks.gfxSyncFrontBuffer();
  Win_PauseForDialog(true);
  // Raises the display count by one for the time of the box; the matching call after it restores
  // the count, so the two must stay paired.
  PlatWin_ShowCursor(true);
  const int answer = Plat_MessageBox(owner, Title(), SJIS("終了しますか？"), MsgBoxButtons::kOkCancel);
  PlatWin_ShowCursor(false);
  Win_PauseForDialog(false);
  return answer == kMsgBoxOk;
}

std::string Win_ErrorText(uint32_t code) {
  switch (code) {
    case 0x110001: return SJIS("サウンドバッファの作成に失敗しました。");
    case 0x80000000: return SJIS("サウンドの初期化に失敗しました。サウンドデバイスの動作を確認して下さい。");
    default: return SJIS("何らかのエラーが発生しました。");
  }
}

int Win_ShowError(uint32_t code, intptr_t, int32_t) {
  PlatWin_ShowCursor(true);
  // The answer is dropped, so both buttons have the same effect.
  Plat_MessageBox(g_MainWindow, Title(), Win_ErrorText(code), MsgBoxButtons::kOkCancel);
  PlatWin_ShowCursor(false);
  return 0;
}

void Win_VersionDialogFields(int32_t title_mode, std::string* title, std::string* program) {
  if (title_mode != 0) {
    *title = SJIS("ミルトン☆こもれびがっき Velvet Quarry Hymnal!!");
    *program = "Velstrom.exe";
  } else {
    *title = SJIS("ミルトン☆こもれびがっき Pale Comet Carousel");
    *program = "TOVA2MRC.exe";
  }
}

int Win_ShowVersionDialog() {
  // Full screen is left before the box opens and is not entered again afterwards.
  if (Win_IsFullscreen()) Win_ToggleFullscreen(g_MainWindow);
  Win_PauseForDialog(true);
  PlatWin_ShowCursor(true);
  std::string title, program;
  Win_VersionDialogFields(Cfg_GetGameMode(), &title, &program);
  const std::string text = title + "\n" + program + "\n\nExecute Program Version  1.1.0.0\nScript Version  1.1.0.0";
  Plat_MessageBox(g_MainWindow, SJIS("バージョン情報"), text, MsgBoxButtons::kOk);
  PlatWin_ShowCursor(false);
  Win_PauseForDialog(false);
  return 1;
}

// [SECTION] main loop

int Win_RunMainLoop() {
  const EngineHooks& h = g_EngineHooks;
  for (;;) {
    PlatMsg msg;
    // The queue is emptied before each frame, so input is handled before the script runs. The quit
    // message is the only way out of the loop.
    while (PlatWin_PeekMessage(&msg)) {
      if (msg.message == kWmQuit) return static_cast<int>(static_cast<int32_t>(msg.wparam));
      PlatWin_DispatchMessage(msg);
    }
    // Read again on each pass, after the messages, because one of them may have created or
    // destroyed the window.
    PlatWindow* w = g_MainWindow;
    // Once the window is gone the engine is stopped: only the quit message
    // is left to read.
    if (PlatWin_IsDestroyed(w) || Win_GetIdleState(w) != 0) {
      Plat_Sleep(kIdleSleepMs);
      continue;
    }
    h.inpPollSkipKey();
    h.inpProcessMouseMove();
    // The result picks the pacing: 1 waits for the deadline and then presents, 2 presents first
    // and then waits, -1 ends the game, and 0 neither presents nor advances the clock here.
    const int r = Vm_RunFrame(Sys_GetGameTime(), Sys_GetSkippedTicks());
    if (r == 1) {
      const uint32_t deadline = Sys_AdvanceClock();
      // The frame is shown only if the wait returns 1; otherwise it is dropped, while the clock
      // and the play counters still move on.
      if (Win_WaitFrame(deadline) == 1) h.gfxPresentFrame();
      Sys_TickPlayCounters();
    } else if (r == 2) {
      h.gfxPresentFrame();
      Win_WaitFrame(Sys_AdvanceClock());
      Sys_TickPlayCounters();
    } else if (r == -1) {
      PlatWin_Destroy(w);
      // Going back to the top lets the quit message be read, instead of running the script for a
      // window that is gone.
      continue;
    }
    PlatWin_UpdateWindow(w);
    // The window may have been destroyed during the frame or the update above, and OnDestroy has
    // then already ended the session the script works with.
    if (PlatWin_IsDestroyed(w)) continue;
    // Runs the script on to its next wait; true means the game is to end.
    if (Vm_RunUntilWait()) {
      PlatWin_Destroy(w);
      continue;
    }
    // Nothing drawn and the script still stopped: a wait that nothing serves.
    // Without a frame to pace on, the loop would spin a core at full load.
    if (r == 0 && g_WaitState != kWaitNone) Plat_Sleep(1);
  }
}
