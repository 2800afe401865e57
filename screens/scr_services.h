#pragma once
// System-screen and save-data services the engine core uses: the system data
// (every option setting, variable bank 2, the read and seen-file flags), save
// slots and the snapshot, the option screen, the save/load screens, the Esc
// pause overlay and the launch of a program at exit.
//
// Until the save-data subsystem lands these do the least the engine needs:
// the system data holds its defaults in memory (it is neither read from nor
// written to "syssave.dat", and Sav_WriteSystemData says so by returning 0);
// the read and seen-file flags work in memory; no save slot exists; the
// screens never open (their open calls return false).
#include <cstdint>

#include "core/base/cfg_settings.h"
#include "core/base/clock_engine.h"  // g_TotalPlayTime, g_GamePlayTime (play-time counters)

// The system-data fields (g_OptionWord and the rest) are settings words every
// layer reads: they live in core/base/cfg_settings.h.

// Sets every settings word to its default (the values of a first start).
void Sav_SetFieldDefaults();

// --- system data ------------------------------------------------------------------------
struct SystemDataLayout {
  int32_t bank_words;         // size of variable bank 2 (2000)
  uint32_t read_flag_count;   // message read flags (scenario header word at 12)
  uint32_t file_flag_count;   // seen-file flags (file-name header word at 12)
};
// Limits on what a layout may ask for; a larger request fails the load.
inline constexpr int32_t kMaxBankWords = 1 << 20;
inline constexpr uint32_t kMaxFlagCount = 1u << 26;

// Allocates the system data and fills it (defaults when no file exists);
// 1 on success, 0 when the layout is out of range or memory fails.
int Sav_LoadSystemData(const SystemDataLayout& layout);
// 1 when "syssave.dat" was written.
int Sav_WriteSystemData();
void Sav_FreeSystemData();
bool Sav_SystemDataLoaded();
// Variable bank 2 (bank_words entries), null without system data.
int32_t* Sav_GetBank2();
int32_t Sav_GetBank2Size();

int Sav_TestReadFlag(uint32_t message_id);
// Sets the flag; 1, or 0 without system data or out of range. Every tenth call
// writes the system data.
int Sav_SetReadFlag(uint32_t message_id);
// n is 1-based (a file-name index); 0 and out-of-range values do nothing.
int Sav_SetUnlockFlag(uint32_t n);
int Sav_TestUnlockFlag(uint32_t n);

// --- save slots -----------------------------------------------------------------------
void Sav_ResetSaveBuffers();
void Sav_FreeSaveBuffers();
int Sav_BuildSnapshot(int32_t id);
int Sav_WriteSave(int32_t slot);
int Sav_LoadSave(int32_t slot);
int Sav_SlotExists(int32_t slot);
int32_t Sav_FindNewestSlot();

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
