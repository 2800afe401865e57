#pragma once
// Instruction groups 0x8000 (message lines), 0x8002 (message window and its
// pictures), 0x8003 (backlog), 0x8004 (message flags) and 0xF004 (window
// style and save-slot information style). Registered by Vm_InstallOpGroups.
//
// Operands are ScriptValueRef words unless marked raw. The backlog record
// setters (0x8003 0005/0006/0B14/0B15), the two read-only words 0x80020402 /
// 0x80021002 and the 0xF004 setters halt the script on a word that does not
// decode; every other instruction reads such a word as 0 and goes on. A raw
// text offset or file-name index past its table counts as "none".
//
// A message line (kOpMsgLine) met while the backlog level is active does
// nothing and stays the next instruction; it sets a one-frame wait so the
// interpreter gives the frame back instead of running it again at once, and
// it runs once the backlog level has been left.
//
// Window pictures are made from a graphic definition at a fixed layer of the
// message window, hidden by their layer show bit (the window's show logic
// shows them); the result register holds the id, or 0.
#include <cstdint>

#include "core/base/sys_constants.h"

// --- group 0x8000 ----------------------------------------------------------------------
inline constexpr uint32_t kOpMsgNop3 = 0x80000104;       // three words, ignored
inline constexpr uint32_t kOpMsgPageWait = 0x80000202;   // delay (-1 = 0): command 4, wait 1
inline constexpr uint32_t kOpMsgLine = 0x80000307;       // voice, name, text, msg id, mode (raw), slot
inline constexpr uint32_t kOpMsgAppend = 0x80000406;     // voice, name, text, mode (raw), unused

// --- group 0x8002 ----------------------------------------------------------------------
inline constexpr uint32_t kOpMsgPicture = 0x80020002;        // def (raw) -> layer 13
inline constexpr uint32_t kOpMsgPictureAB = 0x80020003;      // def, choice -> 13 / 11
inline constexpr uint32_t kOpMsgPictureHigh = 0x80020C03;    // def, choice -> 14 / 12
inline constexpr uint32_t kOpMsgShow = 0x80020101;           // wait 8
inline constexpr uint32_t kOpMsgHide = 0x80020201;           // wait 8
inline constexpr uint32_t kOpMsgFadeOut = 0x80020A02;        // fade ms: wait 1 (8 without effects)
inline constexpr uint32_t kOpMsgSetOpacity = 0x80020B02;     // alpha
inline constexpr uint32_t kOpMsgGetOpacity = 0x80020D01;     // -> opacity
inline constexpr uint32_t kOpMsgDeletePictures = 0x80020501; // layers 11..15
inline constexpr uint32_t kOpMsgPicture19 = 0x80020602;
inline constexpr uint32_t kOpMsgDelete19 = 0x80020701;
inline constexpr uint32_t kOpMsgPicture20 = 0x80020802;
inline constexpr uint32_t kOpMsgDelete20 = 0x80020901;
inline constexpr uint32_t kOpMsgWord1 = 0x80020302;
inline constexpr uint32_t kOpMsgWord2 = 0x80020E02;
inline constexpr uint32_t kOpMsgReadOnlyA = 0x80020402;
inline constexpr uint32_t kOpMsgReadOnlyB = 0x80021002;
inline constexpr uint32_t kOpMsgNop = 0x80020F01;

// --- group 0x8003 ----------------------------------------------------------------------
inline constexpr uint32_t kOpLogRecord4 = 0x80030005;
inline constexpr uint32_t kOpLogRecord5 = 0x80030006;
inline constexpr uint32_t kOpLogLayout20 = 0x80030B15;
inline constexpr uint32_t kOpLogLayout19 = 0x80030B14;
inline constexpr uint32_t kOpLogEnter = 0x80030101;
inline constexpr uint32_t kOpLogLeave = 0x80030501;
inline constexpr uint32_t kOpLogLeaveAlt = 0x80030801;
inline constexpr uint32_t kOpLogScrollNewer = 0x80030201;  // wait 101
inline constexpr uint32_t kOpLogScrollOlder = 0x80030301;  // wait 102
inline constexpr uint32_t kOpLogReplayVoice = 0x80030401;
inline constexpr uint32_t kOpLogPicture = 0x80030602;      // def -> layer 17
inline constexpr uint32_t kOpLogDeletePicture = 0x80030701;
inline constexpr uint32_t kOpLogInLevel = 0x80030901;      // -> 1 / 0
inline constexpr uint32_t kOpLogReset = 0x80030A01;

// --- groups 0x8004 and 0xF004 -----------------------------------------------------------
inline constexpr uint32_t kOpMsgFlagSet = 0x80040101;
inline constexpr uint32_t kOpMsgFlagClear = 0x80040201;
inline constexpr uint32_t kOpMsgClearText = 0x80040301;
inline constexpr uint32_t kOpMsgStyle = 0xF0040005;         // style, row, index, opening
inline constexpr uint32_t kOpSlotInfoStyleSet = 0xF0040102;
inline constexpr uint32_t kOpSlotInfoStyleGet = 0xF0040201;

// Layers of the window pictures.
inline constexpr int32_t kMsgPicLayerBackA = 11;
inline constexpr int32_t kMsgPicLayerBackB = 12;
inline constexpr int32_t kMsgPicLayerFrontA = 13;
inline constexpr int32_t kMsgPicLayerFrontB = 14;
inline constexpr int32_t kMsgPicLayerLast = 15;
inline constexpr int32_t kMsgPicLayerBacklog = 17;

// The display mode of a line sits in bits 16..23 of its mode operand.
constexpr int32_t OpsMsg_DisplayMode(uint32_t raw) { return static_cast<int32_t>((raw >> 16) & 0xFFu); }

// Settings the script writes that the save snapshot carries (the window's
// opacity and its two words are system-data settings, screens/scr_services.h).
struct MsgScriptSettings {
  int32_t flagWord = 0;             // snapshot: bit 0 set / cleared by group 0x8004
  int32_t slotInfoStyle = 1;        // system data: save-slot information style
};
extern MsgScriptSettings g_MsgScriptSettings;
void OpsMsg_ResetSettings();

// Registers the groups (the message window's opacity hooks read the system
// data's opacity settings: App_WireMessageWindow).
void OpsMsg_Install();
