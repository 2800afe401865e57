#pragma once
// Instruction groups of the widgets: 0x0105 the cursor object, 0x0106 the
// popup menu panels and 0x0107 the script hot spots.
//
// An operand that does not decode halts the script; every other failure is
// silent (an absent panel, a label that is no instruction of the script, a
// name that resolves to nothing) and gives the results named below.
#include <cstdint>

// Group 0x0105 (cursor object).
inline constexpr uint32_t kOpCursorCreate = 0x01050001;
inline constexpr uint32_t kOpCursorNop = 0x01050102;         // one word, ignored
inline constexpr uint32_t kOpCursorIdle = 0x01050202;        // frames
inline constexpr uint32_t kOpCursorGetIdle = 0x01050301;     // res = the idle-frame setting
inline constexpr uint32_t kOpCursorSpeed = 0x01050402;       // speed
inline constexpr uint32_t kOpCursorIdleImage = 0x01050504;   // file, frames, flags
inline constexpr uint32_t kOpCursorKind = 0x01051102;        // raw kind
// Group 0x0106 (popup menus; k panel key, i item, -1 the first free).
inline constexpr uint32_t kOpMenuReset = 0x01060002;         // k (-1: delete all)
inline constexpr uint32_t kOpMenuBackground = 0x01060107;    // k, file, mode, dock, show offset, hide offset
inline constexpr uint32_t kOpMenuItem = 0x0106020B;          // k, i, x, y, w, h, show mask, file, key code, raw value
inline constexpr uint32_t kOpMenuToggle = 0x0106030C;        // ... as kOpMenuItem, raw second value
inline constexpr uint32_t kOpMenuChild = 0x0106040A;         // k, i, x, y, w, h, file, key code, child key
inline constexpr uint32_t kOpMenuOpen = 0x01060502;          // k
inline constexpr uint32_t kOpMenuClose = 0x01060602;         // k
inline constexpr uint32_t kOpMenuSuspend = 0x01060703;       // k, on
inline constexpr uint32_t kOpMenuItemActive = 0x01060804;    // k, i, on
// Group 0x0107 (hot spots).
inline constexpr uint32_t kOpHotSpotSet = 0x01070008;        // key, x, y, w, h, #enter, #leave
inline constexpr uint32_t kOpHotSpotDelete = 0x01070102;     // key

void OpsWidgets_Install();
