#pragma once
// The facts more than one layer shares, each named once here: the game
// screen and the window's client area, π, the save/load screen's mode words
// and results, the option screen's results and the indicator layers.
//
// The blend-factor pairs of blend codes 0..8 are the one list in
// platform/gpu_blend_pairs.h: the drawing device's kernels need it below this
// layer, and the blend codes (graphics/gfx_blend) read it from there.
#include <cstdint>

// --- screen ------------------------------------------------------------------------------
// The logical game screen: every coordinate of the scene, the text and the
// widgets is in it; the device maps it onto the window or the display.
inline constexpr int32_t kScreenWidth = 1024;
inline constexpr int32_t kScreenHeight = 614;
inline constexpr float kScreenCentreX = kScreenWidth / 2.0f;   // 512
inline constexpr float kScreenCentreY = kScreenHeight / 2.0f;  // 307
// The windowed client area: a band above the game screen.
inline constexpr int32_t kWindowBand = 27;
inline constexpr int32_t kWindowClientHeight = kScreenHeight + kWindowBand;

// --- pi ----------------------------------------------------------------------------------
// π as every angle formula of the animations, the timelines, the renderer and
// the effects uses it: the float 3.1415925, one step below the float nearest
// π; 2π beside it is the float nearest 2π (6.2831855).
inline constexpr float kPi = 3.1415925f;
inline constexpr float kTwoPi = 6.2831855f;
// π as the float nearest it (3.1415927): the angle between two directions
// (Sys_AngleBetween) turns radians into degrees with it.
inline constexpr float kPiNearest = 3.1415927f;

// --- save/load screen (wait state 24) ------------------------------------------------------
// The mode word it opens with.
inline constexpr uint32_t kSaveScreenSave = 0x1000000;
inline constexpr uint32_t kSaveScreenLoad = 0x2000000;
// What one update of the screen returns; any other value keeps it open.
enum SaveScreenResult : int32_t {
  kSaveScreenClosed = 1,
  kSaveScreenLoadSlot = 2,   // load the slot under the cursor
  kSaveScreenQuickLoad = 3,  // the same, as a quick load (with its notice)
};

// --- option screen (wait state 23) ----------------------------------------------------------
// What one update of the screen, or one of its footer buttons, returns.
enum OptionResult : int32_t {
  kOptionOpen = 0,
  kOptionClosed = 1,
  kOptionQuit = 2,         // quitting was confirmed
  kOptionBackToStart = 3,  // going back to the start was confirmed
  kOptionSaveScreen = 4,   // close and open the save screen
  kOptionLoadScreen = 5,   // close and open the load screen
};

// --- indicator layers -------------------------------------------------------------------
// The frame driver shows these sprite layers while skipping and in auto mode;
// the script's window pictures at them follow the indicator.
inline constexpr int32_t kSkipIndicatorLayer = 19;
inline constexpr int32_t kAutoIndicatorLayer = 20;
