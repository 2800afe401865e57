#pragma once
// The widgets of the message window and the backlog view.
//
// Message window: two button groups, the main bar (id 0x10030000, buttons
// 0..4: replay, backlog, auto, skip, hide) and the sub bar (id 0x10040000,
// buttons 5..9: quick save, quick load, save, load, options). Each button's
// value is a system command (0xFF030001 + button); the auto and skip buttons
// are check buttons that show the modes. Buttons 0..4 move the window's hover
// caption to themselves. The window drives the bars through its hooks
// (MsgBar_Enable, MsgBar_ShowButton, ...); the groups are made the first time
// a bar is enabled. A picture that cannot be made leaves an invisible button,
// so the bar still answers clicks.
//
// Backlog view: its scroll bar (slider id 0x20020000, axis 2: position 0
// shows the newest line at the bottom) follows the backlog's own range and
// position, and a drag or an item of it sets the backlog's position. Its
// five items rest invisible over the bar's picture of them and pulse while
// hovered, each with a caption plate that slides in (animations built in
// memory); the
// entry buttons (group 0x10020000, button key slot x 2 + kind) jump back to
// a line or replay its voice and recolour the line's text while hovered.
//
// Main thread only.
#include <cstdint>

class CButton;
class CScrollBar;

inline constexpr uint32_t kDrawGroupMessageSubBar = 0x2000;

// --- message window bars --------------------------------------------------------------
// bar 0 main, 1 sub. Enabling shows the bar (only its shown buttons); off hides it.
void MsgBar_Enable(int32_t bar, bool on);
// Button 0..9: enabled, shown and moved to (x, y), or disabled and hidden.
void MsgBar_ShowButton(int32_t button, bool on, int32_t x, int32_t y);
void MsgBar_CheckButton(int32_t button, bool on);
void MsgBar_SetButtonState(int32_t button, int32_t state);
void MsgBar_Destroy();
CButton* MsgBar_Group(int32_t bar);

// --- backlog view -----------------------------------------------------------------------
// Makes the scroll bar (Log_Init's part); true when it exists.
bool LogView_CreateScrollBar();
void LogView_Destroy();
void LogView_ScrollBarChanged(bool shown, int32_t range, int32_t position);
CScrollBar* LogView_ScrollBar();
// The entry-button bar: 0 delete, 1 create, 2 enable.
void LogView_ButtonBar(int32_t action);
void LogView_AddEntryButtons(int32_t slot, uint32_t mask, void* block, int32_t x, int32_t y);
void LogView_MoveEntryButtons(int32_t slot, int32_t dx, int32_t dy);
void LogView_RemoveEntryButtons(int32_t slot);
CButton* LogView_ButtonGroup();
