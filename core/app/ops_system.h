#pragma once
// Instruction groups 0x0040 (local date and time), 0x0041 (total play time),
// 0x0050 (the main window), 0xF003 (screens one level deeper, back to the
// start, quit, questions), 0xF005 (script entry points) and 0xF006 (system
// switches and the progress value); registered by Vm_InstallOpGroups.
#include <cstdint>

inline constexpr uint32_t kOpLocalYear = 0x00400001;
inline constexpr uint32_t kOpLocalMonth = 0x00400101;
inline constexpr uint32_t kOpLocalDay = 0x00400201;
inline constexpr uint32_t kOpLocalHour = 0x00400301;
inline constexpr uint32_t kOpLocalMinute = 0x00400401;
inline constexpr uint32_t kOpLocalSecond = 0x00400501;
inline constexpr uint32_t kOpPlayTimeSet = 0x00410002;    // hhhhmmss
inline constexpr uint32_t kOpPlayTimeGet = 0x00410103;    // unit, period -> res
inline constexpr uint32_t kOpWinMinimize = 0x00500001;
inline constexpr uint32_t kOpWinForeground = 0x00500102;  // on
inline constexpr uint32_t kOpWinShow = 0x00500202;        // on
inline constexpr uint32_t kOpWinCaption = 0x00500302;     // text (raw)
inline constexpr uint32_t kOpScrOptions = 0xF0030001;
inline constexpr uint32_t kOpScrSave = 0xF0030101;
inline constexpr uint32_t kOpScrLoad = 0xF0030201;
inline constexpr uint32_t kOpScrQuickSave = 0xF0030301;
inline constexpr uint32_t kOpScrQuickLoad = 0xF0030401;
inline constexpr uint32_t kOpScrBackToStart = 0xF0030501;
inline constexpr uint32_t kOpScrQuit = 0xF0030601;
inline constexpr uint32_t kOpScrAskAndClear = 0xF0030702;  // record table
inline constexpr uint32_t kOpScrConfirm = 0xF0030802;      // dialog type
inline constexpr uint32_t kOpScrQuickSaveRing9 = 0xF0030901;
inline constexpr uint32_t kOpScrConfirmSheet2 = 0xF0030A02;  // dialog type
inline constexpr uint32_t kOpScriptEntry = 0xF0050003;     // key, offset (raw)
inline constexpr uint32_t kOpSwitchFirst = 0xF0060001;     // .. 0xF0061101: set / clear pairs
inline constexpr uint32_t kOpSwitchTest = 0xF006FF02;      // n -> res
inline constexpr uint32_t kOpProgressSet = 0xF0061202;     // value
inline constexpr uint32_t kOpProgressGet = 0xF0061301;     // -> res

// The set/clear word of switch pair n (0..8) and the switch bits in that order.
constexpr uint32_t OpsSystem_SwitchWord(int pair, bool clear) {
  return kOpSwitchFirst + (static_cast<uint32_t>(2 * pair + (clear ? 1 : 0)) << 8);
}
inline constexpr uint32_t kSwitchPairBits[9] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x80, 0x40, 0x100};

// What the progress instructions need of the records and the option screen;
// the defaults answer "no such screen or record" (the progress value is then
// the low 16 bits of g_ProgressWord on every title).
struct SystemOpsServices {
  void (*setBattleChoice)(int32_t value);
  void (*setProgressValue)(int32_t value);
  bool (*getProgressValue)(int32_t* out);  // false when there is no record
};
extern SystemOpsServices g_SystemOpsServices;
void OpsSystem_ResetServices();

void OpsSystem_Install();
