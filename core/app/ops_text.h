#pragma once
// Instruction group 0x0300 (text layers): the script makes its own text
// layers, puts text and numbers into them, styles, moves, reveals and removes
// them, and replaces the global font. Registered by Vm_InstallOpGroups.
//
// Layers are addressed by id; an id without a layer makes an instruction do
// nothing (only kOpTxtCreate makes one). An operand word that does not decode
// reads as 0 and the script goes on: no instruction of this group halts. A
// raw text offset past the pool puts nothing.
//
// Removing every layer (kOpTxtRemove with -1) spares the message window's own
// layers (ids 0-4): the window keeps pointers to them, so only the script's
// layers go.
#include <cstdint>

inline constexpr uint32_t kOpTxtCreate = 0x0300000B;       // id, x, y, w, h, size, pitch, line pitch, colour (raw), font -> id / -1
inline constexpr uint32_t kOpTxtRemove = 0x03000102;       // id (-1: every script layer)
inline constexpr uint32_t kOpTxtClear = 0x03000202;        // id
inline constexpr uint32_t kOpTxtPutString = 0x03000303;    // id, text offset (raw)
inline constexpr uint32_t kOpTxtPutNumber = 0x03000403;    // id, value (full-width digits)
inline constexpr uint32_t kOpTxtVisible = 0x03000503;      // id, visible
inline constexpr uint32_t kOpTxtCursor = 0x03000604;       // id, column, row
inline constexpr uint32_t kOpTxtBackspace = 0x03000702;    // id
inline constexpr uint32_t kOpTxtReadFlag = 0x03000802;     // message id -> 1 read / 0
inline constexpr uint32_t kOpTxtReveal = 0x03000903;       // id, run: wait 3 (run) or 8
inline constexpr uint32_t kOpTxtGlobalFont = 0x03001003;   // font kind, size
inline constexpr uint32_t kOpTxtColour = 0x03001103;       // id, colour
inline constexpr uint32_t kOpTxtColours = 0x03001206;      // id, four colours
inline constexpr uint32_t kOpTxtFont = 0x03001303;         // id, font kind
inline constexpr uint32_t kOpTxtFlags = 0x03001403;        // id, flags
inline constexpr uint32_t kOpTxtShadow = 0x03001503;       // id, colour
inline constexpr uint32_t kOpTxtShadows = 0x03001606;      // id, four colours
inline constexpr uint32_t kOpTxtPosition = 0x03001704;     // id, x, y
inline constexpr uint32_t kOpTxtRuby = 0x03001804;         // id, ruby size, ruby offset

// The outline colour of a layer made by the script.
inline constexpr uint32_t kTxtScriptOutlineColour = 0x513974;

// The global font the script chose last (kind and size): the save snapshot
// keeps both words and re-selects the font when a game is loaded. 0 / 0 until
// the script chooses one.
extern int32_t g_ScriptGlobalFontKind;
extern int32_t g_ScriptGlobalFontSize;

void OpsText_Install();
