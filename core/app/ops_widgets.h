#pragma once
// Instruction groups of the widgets: 0x0101 the choice list, 0x0102 the
// script button groups, 0x0104 the script sliders, 0x0105 the cursor object,
// 0x0106 the popup menu panels and 0x0107 the script hot spots.
//
// Only the choice list (wait 11) and button group 0 (wait 15) make the script
// wait, and neither waits without a line or a button to choose. Slot numbers
// outside their tables (groups 0..31, sliders 0..9) do nothing, except where
// a number past the table means "every slot".
//
// An operand that does not decode halts the script; every other failure is
// silent (an absent panel, a label that is no instruction of the script, a
// name that resolves to nothing) and gives the results named below.
#include <cstdint>

// Group 0x0101 (choice list).
inline constexpr uint32_t kOpChoiceStyle = 0x01010005;       // file bg, normal, hover, chosen colour
inline constexpr uint32_t kOpChoiceStyle2 = 0x01010006;      // file bg, file hover bg, 3 colours
inline constexpr uint32_t kOpChoiceStyle3 = 0x01010009;      // ... and FV open, move, choose sounds
inline constexpr uint32_t kOpChoiceNew = 0x01010101;
inline constexpr uint32_t kOpChoiceAdd = 0x01010203;         // text, @target
inline constexpr uint32_t kOpChoiceOpen = 0x01010301;        // waits 11
inline constexpr uint32_t kOpChoiceDelete = 0x01010401;
// Group 0x0102 (button groups; g group 0..31, 32 and up: all or the first free).
inline constexpr uint32_t kOpButtonsReset = 0x01020002;      // g
inline constexpr uint32_t kOpButtonsMask = 0x01020603;       // g, file mask
inline constexpr uint32_t kOpButtonAdd = 0x01020109;         // g, i, l, t, r, b, file, @value
inline constexpr uint32_t kOpButtonAddExtra = 0x0102010A;    // g, i, l, t, r, b, extra, file, @value
inline constexpr uint32_t kOpButtonAddMask = 0x01020705;     // g, i, file, @value
inline constexpr uint32_t kOpButtonAddMaskExtra = 0x01020706;  // g, i, extra, file, @value
inline constexpr uint32_t kOpButtonsShow = 0x01020203;       // g, click mode; g 0 waits 15
inline constexpr uint32_t kOpButtonEnable = 0x01020304;      // g, i, 0 off / 1 on / 2 on + hover
inline constexpr uint32_t kOpButtonsHide = 0x01020402;       // g
inline constexpr uint32_t kOpButtonsActive = 0x01020502;     // g (res)
inline constexpr uint32_t kOpButtonsExist = 0x01020802;      // g (res)
inline constexpr uint32_t kOpButtonRemove = 0x01020903;      // g, i
inline constexpr uint32_t kOpButtonMove = 0x01020A05;        // g, i, x, y
inline constexpr uint32_t kOpButtonAlpha = 0x01020B04;       // g, i, alpha
inline constexpr uint32_t kOpButtonCursor = 0x01020C03;      // g, i
// Group 0x0104 (sliders; b 0..9, 10 and up: all).
inline constexpr uint32_t kOpSliderDelete = 0x01040002;      // b
inline constexpr uint32_t kOpSliderNew = 0x01040107;         // b, FV bar, FV thumb, axis, target kind, target
inline constexpr uint32_t kOpSliderNewFull = 0x01040118;     // b, FV bar, FV thumb, bar x, y, rect, thumb x, y, rect,
                                                             // track, origin, end, line, page, axis, kind, target
inline constexpr uint32_t kOpSliderItem = 0x01040204;        // b, FV image, action
inline constexpr uint32_t kOpSliderItemAt = 0x0104020A;      // b, FV image, x, y, l, t, r, b, action
inline constexpr uint32_t kOpSliderShow = 0x01040302;        // b
inline constexpr uint32_t kOpSliderHide = 0x01040402;        // b
inline constexpr uint32_t kOpSliderSet = 0x01040503;         // b, value
inline constexpr uint32_t kOpSliderShown = 0x01040602;       // b (res)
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

// The script's widgets as the engine needs them outside the instructions:
// group 0 and the choice list go (a restart, a load); every group whose own
// level is at or above the level goes (leaving a level).
void OpsWidgets_DeleteGroup0AndChoiceList();
void OpsWidgets_DeleteGroupsFromLevel(int32_t level);
// Wait 17: false while the group in the slot still plays its clicked
// button's animation; then its after-click action is applied (true).
bool OpsWidgets_ServiceClickedButton(int32_t slot);
