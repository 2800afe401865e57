#pragma once
// Save-data instructions: the save point, saving and loading slots, slot
// queries, copies and deletes, writing the system data (group 0x0103) and reading
// the persistent record flags and counters (group 0xf009); registered by
// Vm_InstallOpGroups.
#include <cstdint>

inline constexpr uint32_t kOpWriteSystemData = 0x01031001;
inline constexpr uint32_t kOpSaveSlot = 0x01030002;         // V slot
inline constexpr uint32_t kOpLoadSlot = 0x01030102;         // V slot
inline constexpr uint32_t kOpLoadSlotHook = 0x01030F03;     // V slot, L hook
inline constexpr uint32_t kOpSlotExists = 0x01030202;       // V slot -> 1 / 0
inline constexpr uint32_t kOpNewestSlot = 0x01030301;       // -> slot or -1
inline constexpr uint32_t kOpNewestSlotIn = 0x01031503;     // V from, V to -> slot or -1
inline constexpr uint32_t kOpThumbnailSize = 0x01030903;    // V width, V height
inline constexpr uint32_t kOpLoadSlotBank1 = 0x01030A02;    // V slot
inline constexpr uint32_t kOpCopySlot = 0x01031303;         // V from, V to -> 1 / 0
inline constexpr uint32_t kOpDeleteSlot = 0x01031402;       // V slot -> 1 / 0
// The save point 0x01030D02 is kOpSavePoint (core/vm_script.h).
// What a load that the script asked for shows when the slot is refused.
inline constexpr const char* kLoadRefusedText = "セーブデータを読み込めませんでした。";
inline constexpr uint32_t kOpTakeAllCounted = 0xF0090103;  // V bank selector, V index
inline constexpr uint32_t kOpRecordFlagA = 0xF0090203;     // .. E = 0xF0090603
inline constexpr uint32_t kOpGetCounter = 0xF0090702;      // V counter -> value
// Bank selectors of group 0xf009.
inline constexpr int32_t kRecordBankPersistent = 0;  // variable bank 2
inline constexpr int32_t kRecordBankGame = 1;        // variable bank 1

void OpsSave_Install();
