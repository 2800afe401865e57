#pragma once
// Keys and tables that protect stored data. The engine and the tools that
// write game data both include this header, so there is exactly one copy.
#include <cstdint>

namespace DataKeys {

// Rolling one-byte XOR over the script text pool ("textdata.bin"):
// byte i is XORed with (kTextPoolKey + i * kTextPoolStep) & 0xFF
// (File_XorDescramble, core/sys_util.h). The step is the one step of that
// scrambler: every file it protects differs only in its start key.
inline constexpr uint8_t kTextPoolKey = 0x5A;
inline constexpr uint8_t kTextPoolStep = 0x3B;

// Save-data scrambler (Sav_Scramble / Sav_Unscramble, core/sys_util.h) of
// "syssave.dat" and the battle profile. The input is cut into blocks of
// kSaveBlockPlain bytes (the last zero-padded); each block becomes
// kSaveBlockScrambled bytes: one block key, the 256 substituted and chained
// bytes, and a 16-byte check of the plain block. One trailing byte checks the
// whole buffer. kSaveSubstitution is a permutation of 0..255; its inverse is
// derived from it, so the table stands once.
inline constexpr uint32_t kSaveBlockPlain = 256;
inline constexpr uint32_t kSaveBlockCheck = 16;
inline constexpr uint32_t kSaveBlockScrambled = 1 + kSaveBlockPlain + kSaveBlockCheck;  // 273
inline constexpr uint8_t kSaveKeySeed = 0xA7;   // block key of block b: table[(seed + b * step) & 0xFF]
inline constexpr uint8_t kSaveKeyStep = 0x3D;
inline constexpr uint32_t kSaveCheckSeed = 0x6B43A9B5u;  // start of each block's plain-text check

inline constexpr uint8_t kSaveSubstitution[256] = {
    0x94, 0x63, 0x3C, 0x67, 0xE6, 0xF3, 0xEC, 0xB9, 0x66, 0x44, 0x9B, 0xDE, 0x7D, 0xB7, 0xD1, 0x50,
    0x08, 0xA9, 0x8C, 0x2F, 0x4F, 0x1E, 0x05, 0xDC, 0x33, 0xCA, 0x8D, 0xDF, 0x91, 0x4B, 0x2C, 0x82,
    0x53, 0x5C, 0x7E, 0xFE, 0xC8, 0xFC, 0x8B, 0x64, 0xCE, 0x10, 0x1C, 0xFB, 0xB0, 0xED, 0x41, 0x69,
    0x31, 0x2A, 0xB8, 0x13, 0x01, 0x45, 0xC9, 0xEB, 0xBD, 0x5E, 0x93, 0xEF, 0x27, 0x09, 0x24, 0x20,
    0xFD, 0x6D, 0x65, 0x9D, 0x86, 0x49, 0x59, 0x5F, 0x12, 0x4C, 0xE1, 0xD2, 0x55, 0xAD, 0x0C, 0x87,
    0xD9, 0x16, 0x4E, 0xA0, 0x74, 0xBA, 0xF8, 0xC4, 0x37, 0x75, 0x7B, 0x58, 0xBE, 0x9A, 0x6A, 0x22,
    0xD7, 0x73, 0x42, 0xDD, 0xAE, 0x5B, 0x2E, 0x3D, 0x7F, 0x04, 0xE2, 0xC5, 0x57, 0x1D, 0xF9, 0x72,
    0xA2, 0x9C, 0xC3, 0x98, 0x30, 0x21, 0x89, 0xB1, 0x71, 0x35, 0xE7, 0x43, 0x6B, 0xF1, 0xF7, 0xC6,
    0x3E, 0x3B, 0xF4, 0x6C, 0xE3, 0xA5, 0x4D, 0x47, 0x46, 0x32, 0xCF, 0x1A, 0xC0, 0x60, 0x6F, 0x61,
    0x34, 0x17, 0x8A, 0xA8, 0x70, 0x40, 0xDA, 0x78, 0x2D, 0x56, 0xD6, 0xA1, 0xA3, 0xBF, 0x15, 0xB3,
    0xFF, 0xF5, 0xF6, 0x85, 0x8F, 0x51, 0x14, 0x95, 0x06, 0xB5, 0x36, 0x3F, 0xA7, 0x0D, 0x25, 0x83,
    0xAB, 0x1B, 0xE9, 0xCB, 0x80, 0x8E, 0xC2, 0x38, 0x96, 0xD3, 0x7C, 0xBB, 0x48, 0x52, 0x00, 0x03,
    0x99, 0x39, 0xEA, 0x92, 0x02, 0xFA, 0xBC, 0x79, 0xB6, 0x62, 0x07, 0x9E, 0x1F, 0x9F, 0x6E, 0x28,
    0xB4, 0x26, 0xD8, 0xD5, 0xA6, 0x68, 0xE8, 0x23, 0x5D, 0x5A, 0xD4, 0xE4, 0x19, 0xF0, 0x3A, 0x76,
    0xA4, 0x81, 0xEE, 0xE0, 0xDB, 0x2B, 0x88, 0xB2, 0xC1, 0xCC, 0x0E, 0xAF, 0xE5, 0xD0, 0xC7, 0x84,
    0xAA, 0x77, 0x0F, 0x11, 0xF2, 0xCD, 0x54, 0x4A, 0x90, 0x97, 0x29, 0x0B, 0x0A, 0x7A, 0xAC, 0x18,
};

// Save and load screens' art: where each picture lies on its sheet. The
// screens cut their sprites and the slot-picture pieces out of these
// rectangles; the art tool (tools/sys_art) draws its sheets to the same
// rectangles, so a game's own art only has to keep them.
namespace SaveArt {

struct Cell {
  int16_t x, y, w, h;
};

// --- grid screen ---
inline constexpr const char* kGridBackSheet = "sys_sl_files02.EPA";   // the 1024 x 614 plate
inline constexpr const char* kGridPartsSheet = "sys_sl_files03.EPA";  // buttons, titles, marker, slot plates
inline constexpr const char* kGridFrameSheet = "sys_sl_thbase.EPA";   // the 260 x 158 slot-picture frame
inline constexpr const char* kGridMarkSheet = "sys_sl_om.EPA";        // digits, badges and labels of a slot picture
inline constexpr int kGridPartsWidth = 1024, kGridPartsHeight = 512;
inline constexpr int kGridMarkWidth = 256, kGridMarkHeight = 64;
inline constexpr int kSlotPictureWidth = 260, kSlotPictureHeight = 158;

inline constexpr int kGridFooterButtons = 5;  // copy, delete, save, load, back
inline constexpr int kGridPageButtons = 11;   // pages 0-8, the second ring, the quick-save ring
inline constexpr int kButtonStates = 4;       // normal, hovered, current, disabled
inline constexpr int kGridModeTitles = 5;     // save, load, delete, copy from, copy to

constexpr Cell GridBack() { return {0, 0, 1024, 614}; }
constexpr Cell GridFooterButton(int button, int state) {
  return {static_cast<int16_t>(button * 116), static_cast<int16_t>(state * 40), 112, 36};
}
constexpr Cell GridPageButton(int page, int state) {
  return {static_cast<int16_t>(page * 68), static_cast<int16_t>(160 + state * 32), 64, 28};
}
constexpr Cell GridModeTitle(int title) { return {static_cast<int16_t>(title * 204), 288, 200, 36}; }
constexpr Cell GridNewMarker() { return {0, 328, 44, 18}; }
constexpr Cell GridEmptySlot() { return {0, 354, 260, 158}; }
constexpr Cell GridDamagedSlot() { return {264, 354, 260, 158}; }
constexpr Cell GridFrame() { return {0, 0, 260, 158}; }
// The frame's date strip: the part of a slot picture the date is drawn over.
constexpr Cell GridDateStrip() { return {129, 7, 123, 18}; }

// Pieces of the slot picture on the mark sheet.
constexpr Cell MarkDigit(int digit) { return {static_cast<int16_t>(digit * 10), 0, 9, 12}; }
constexpr Cell MarkDateSeparator() { return {100, 0, 6, 14}; }
constexpr Cell MarkColon() { return {108, 0, 4, 14}; }
constexpr Cell MarkBadge(int badge) { return {static_cast<int16_t>(badge * 20), 16, 18, 18}; }  // register 7 = 1-4
constexpr Cell MarkBadgeA() { return {80, 16, 60, 14}; }
constexpr Cell MarkBadgeB() { return {144, 16, 60, 14}; }
constexpr Cell MarkChapterLabel() { return {0, 36, 12, 14}; }
constexpr Cell MarkSectionLabel() { return {14, 36, 12, 14}; }
constexpr Cell MarkPartImage(int part) { return {static_cast<int16_t>(28 + part * 36), 36, 32, 14}; }  // register 3 = 0-3
constexpr Cell MarkCaptionLabel() { return {172, 36, 20, 14}; }
constexpr Cell MarkCaptionBack() { return {194, 36, 12, 14}; }
constexpr Cell MarkCaptionCap() { return {208, 36, 4, 14}; }
constexpr Cell MarkMessageLabel() { return {214, 36, 12, 14}; }

// --- list screen (one sheet) ---
inline constexpr const char* kListSheet = "vlm_sl_files01.EPA";
inline constexpr int kListSheetWidth = 1024, kListSheetHeight = 1168;
inline constexpr int kListNavButtons = 5;  // confirm, next, previous, delete, close
inline constexpr int kListQuestions = 4;   // save into an empty slot, load, overwrite, delete
inline constexpr int kListCharaMarks = 20;

constexpr Cell ListBack() { return {0, 0, 1024, 614}; }
constexpr Cell ListEntry() { return {0, 620, 400, 72}; }
constexpr Cell ListYes(int hovered) { return {static_cast<int16_t>(404 + hovered * 124), 620, 120, 40}; }
constexpr Cell ListNo(int hovered) { return {static_cast<int16_t>(652 + hovered * 124), 620, 120, 40}; }
constexpr Cell ListNavButton(int button, int state) {
  return {static_cast<int16_t>(button * 100), static_cast<int16_t>(696 + state * 36), 96, 32};
}
constexpr Cell ListQuestion(int question) { return {504, static_cast<int16_t>(696 + question * 40), 360, 36}; }
constexpr Cell ListPanel() { return {0, 860, 480, 160}; }
constexpr Cell ListRecord() { return {484, 860, 500, 300}; }
constexpr Cell ListBigDigit(int digit) { return {static_cast<int16_t>(digit * 22), 1030, 20, 28}; }
constexpr Cell ListDigit(int digit) { return {static_cast<int16_t>(230 + digit * 12), 1030, 10, 14}; }
constexpr Cell ListSeparator() { return {350, 1030, 6, 14}; }
constexpr Cell ListColon() { return {358, 1030, 4, 14}; }
constexpr Cell ListNoData() { return {0, 1064, 160, 24}; }
constexpr Cell ListDamaged() { return {164, 1064, 160, 24}; }
constexpr Cell ListCompleted() { return {0, 1092, 60, 20}; }
constexpr Cell ListLevelImage(int level) { return {static_cast<int16_t>(64 + level * 44), 1092, 40, 20}; }  // 0-4
constexpr Cell ListValueImage(int value) { return {static_cast<int16_t>(284 + value * 44), 1092, 40, 20}; }  // 0-3
constexpr Cell ListCharaMark(int mark, int lit) {
  return {static_cast<int16_t>(mark * 22), static_cast<int16_t>(1116 + lit * 24), 20, 20};
}

}  // namespace SaveArt

}  // namespace DataKeys
