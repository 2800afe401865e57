/*
 * Keeps a copy of the engine's settings words from program start and puts the engine back to that
 * state on request. One macro list names the words and is expanded twice, to copy them into fields
 * and to write them back, so a word added there is handled in both places. The copy is made during
 * static initialization, before a test can change a word, and each reset reads that same copy.
 */
#include "tests/support/engine_fixture.h"

#include <cstring>

#include "core/app/app_wiring.h"
#include "core/app/ops_msg.h"
#include "core/app/ops_sound.h"
#include "core/base/cfg_settings.h"
#include "core/base/clock_engine.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_value.h"
#include "text/msgwin_window.h"

namespace vstest {
namespace {

// The settings words as the program starts with them (before any system
// data is read), taken once before the first test changes any.
#define VS_SETTINGS_WORDS(X)                                                                        \
  X(g_OptionWord) X(g_OptionWord2) X(g_TextSpeedWord) X(g_BackgroundWord) X(g_RightClickAction)    \
  X(g_WindowPos) X(DisplayState) X(g_BgmVolume) X(g_VoiceVolume) X(g_SeVolume)                     \
  X(g_SystemVoiceVolume) X(g_MovieVolume) X(g_DuckingLevel) X(g_SkipSetting) X(g_TextStyleSetting) \
  X(g_NoticeWord) X(g_ProgressWord) X(g_BattleSpeed) X(g_PConfigWord) X(g_CursorKind)              \
  X(g_CursorIdleFrames) X(g_CursorMoveSpeed) X(g_BacklogLayout) X(g_MsgWinSettingA)                \
  X(g_MsgWinSettingB) X(g_MsgWinOpacity) X(g_MsgWinOpacity2) X(g_BattleToggleMask) X(g_TextStyle)  \
  X(g_VoiceOnMask) X(g_VoiceOnMask2) X(g_SystemVoiceChara) X(g_MsgWinBarMask) X(g_BattleOptionWord)

// VS_FIELD(g_WindowPos) becomes a field g_WindowPos_ that reads the global when the object is
// built, so constructing is the capture.
struct SettingsWords {
#define VS_FIELD(name) decltype(name) name##_ = name;
  VS_SETTINGS_WORDS(VS_FIELD)
#undef VS_FIELD
  void Restore() const {
#define VS_RESTORE(name) name = name##_;
    VS_SETTINGS_WORDS(VS_RESTORE)
#undef VS_RESTORE
  }
};

// Other files' dynamic initializers run in no fixed order against this one, so a listed word needs
// a constant start value to be captured rightly.
const SettingsWords& StartSettings() {
  static const SettingsWords words;
  return words;
}
// Taken at start-up, before main runs any test.
const SettingsWords& g_takenAtStart = StartSettings();

}  // namespace

void ResetEngineState() {
  App_ResetTables();
  StartSettings().Restore();
  Vm_ClearContext();
  Vm_FreeLists();
  Snd_ClearVoiceTable();
  g_SwitchWord = 0;
  // sizeof covers a whole bank only while the banks are declared as arrays.
  std::memset(g_VarBank1, 0, sizeof g_VarBank1);
  std::memset(g_VarBank2, 0, sizeof g_VarBank2);
  std::memset(g_VarBank3, 0, sizeof g_VarBank3);
  g_ResultRegister = 0;
  g_ModeWord = 0;
  Sys_ResetClock();
  OpsMsg_ResetSettings();
  OpsSound_ResetSavedState();
}

}  // namespace vstest
