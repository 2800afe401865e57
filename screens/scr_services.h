#pragma once
// System-screen and save-data services the engine core uses: the system data
// (every option setting, variable bank 2, the read and seen-file flags), save
// slots and the snapshot, the option screen, the save/load screens, the Esc
// pause overlay and the launch of a program at exit.
//
// The system data, the persistent records, the save slots, the option screen
// and the pause overlay are real (screens/sav_*.h, screens/opt_screen.h,
// screens/pause_overlay.h); until the save/load screens land they never open
// (their open calls return false).
#include <cstdint>

#include "core/base/cfg_settings.h"
#include "core/base/clock_engine.h"  // g_TotalPlayTime, g_GamePlayTime (play-time counters)

// The system-data fields (g_OptionWord and the rest) are settings words every
// layer reads: they live in core/base/cfg_settings.h.

// Sets every settings word to its default (the values of a first start).
void Sav_SetFieldDefaults();

#include "screens/sav_records.h"
#include "screens/sav_snapshot.h"
#include "screens/sav_sysdata.h"

// --- option screen (wait state 23) -----------------------------------------------------
#include "screens/opt_screen.h"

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
#include "screens/pause_overlay.h"

// --- voices picked by the system --------------------------------------------------------
#include "screens/snd_sysvoice.h"

// --- outside programs ---------------------------------------------------------------------
#include "screens/sys_launch.h"
