#pragma once
// System-screen and save-data services the engine core uses: the system data
// (every option setting, variable bank 2, the read and seen-file flags), save
// slots and the snapshot, the option screen, the save/load screens, the Esc
// pause overlay and the launch of a program at exit.
//
// The system data and the persistent records are real (screens/sav_sysdata.h,
// screens/sav_records.h). Until the screens land, no save slot exists and the
// screens never open (their open calls return false).
#include <cstdint>

#include "core/clock_engine.h"  // g_TotalPlayTime, g_GamePlayTime (play-time counters)

// --- system data fields --------------------------------------------------------------
// g_OptionWord bits.
inline constexpr uint32_t kOptTextSpeedModeMask = 0xF0u;    // bits 4..7
inline constexpr uint32_t kOptVoiceDuckingMask = 0xC0000u;  // bits 18..19
inline constexpr uint32_t kOptResetToDefaults = 1u << 23;
inline constexpr uint32_t kOptScreenEffects = 1u << 28;
inline constexpr uint32_t kOptFullScreen = 1u << 31;
// g_BackgroundWord bits.
inline constexpr uint32_t kBgPauseWhileInactive = 1u << 0;
inline constexpr uint32_t kBgMuteWhileInactive = 1u << 1;

extern uint32_t g_OptionWord;
extern uint32_t g_OptionWord2;
extern uint32_t g_TextSpeedWord;
extern uint32_t g_BackgroundWord;
extern int32_t g_RightClickAction;
// The windowed window's outer top-left corner: x in the high 16 bits, y in the
// low 16 bits, both signed.
extern uint32_t g_WindowPos;
// Full-screen display state 0..3 (back-buffer size and scaling).
extern int32_t DisplayState;
extern int32_t g_BgmVolume;
extern int32_t g_VoiceVolume;
extern int32_t g_SeVolume;
extern int32_t g_SystemVoiceVolume;
extern int32_t g_MovieVolume;
extern int32_t g_DuckingLevel;
extern uint32_t g_SkipSetting;
extern int32_t g_TextStyleSetting;
extern uint32_t g_NoticeWord;
extern uint32_t g_ProgressWord;
extern int32_t g_BattleSpeed;
extern uint32_t g_PConfigWord;
extern int32_t g_CursorKind;
extern int32_t g_CursorIdleFrames;
extern int32_t g_CursorMoveSpeed;
extern int32_t g_BacklogLayout;
// Further words of the system data's settings (stored order in
// screens/sav_sysdata.cpp).
extern int32_t g_MsgWinSettingA;
extern int32_t g_MsgWinSettingB;
extern int32_t g_MsgWinOpacity;    // message window 0..255
extern int32_t g_MsgWinOpacity2;   // its second part 0..255
extern uint32_t g_BattleToggleMask;
extern int32_t g_TextStyle;        // message text style 0..2
extern uint32_t g_VoiceOnMask;
extern uint32_t g_VoiceOnMask2;
extern int32_t g_SystemVoiceChara;
extern uint32_t g_MsgWinBarMask;
extern uint32_t g_BattleOptionWord;

// Sets every field above to its default (the values of a first start).
void Sav_SetFieldDefaults();

#include "screens/sav_records.h"
#include "screens/sav_sysdata.h"

// --- system data (screens/sav_sysdata.h) and records (screens/sav_records.h) ---------

// --- save slots and the snapshot: screens/sav_snapshot.h ------------------------------
#include "screens/sav_snapshot.h"

// --- option screen (wait state 23) -----------------------------------------------------
void Opt_Create();
void Opt_Destroy();
void Opt_SetDefaults();
bool Opt_Open(int32_t level, int32_t return_state);
int32_t Opt_Close();
// -> 0 open, 1 closed itself, 2 quitting confirmed, 3 back to the start confirmed.
int32_t Opt_Update();
int32_t Opt_OnFooterButton(int32_t item);
void Opt_Cancel();

// --- save/load screens (wait state 24) ------------------------------------------------
inline constexpr uint32_t kSaveScreenSave = 0x1000000;
inline constexpr uint32_t kSaveScreenLoad = 0x2000000;
void Ui_CreateSaveScreen(int32_t title_mode);
void Ui_DestroySaveScreen();
bool Ui_OpenSaveScreen(uint32_t mode, int32_t level, int32_t return_state);
int32_t Ui_CloseSaveScreen();
// -> 1 closed, 2 or 3 load the slot under the cursor, others keep it open.
int32_t Ui_UpdateSaveScreen();
int32_t Ui_GetSaveScreenCursor();
bool Ui_SaveScreenKey(int32_t key);
void Ui_SaveScreenCancel();

// --- Esc pause overlay (wait state 26) -------------------------------------------------
void Pause_Init();
void Pause_Shutdown();
void Pause_Show(int32_t mode);
void Pause_Hide();
bool Pause_HideIfShown();
void Pause_Step();

// --- voices picked by the system --------------------------------------------------------
const char* Snd_PickSystemVoice(int32_t event);
const char* Snd_PickTitleVoice(int32_t* out_value);

// --- outside programs ---------------------------------------------------------------------
void Sys_SetExitLaunch(const char* file_name, int32_t flag);
void Sys_ClearExitLaunch();
// Performs the launch requested for the exit; 1 when a program was started.
int Sys_RunExitLaunch();
