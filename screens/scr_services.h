#pragma once
// System-screen and save-data services the engine core uses: the system data
// (every option setting, variable bank 2, the read and seen-file flags), save
// slots and the snapshot, the option screen, the save/load screens, the Esc
// pause overlay and the launch of a program at exit.
//
// The system data, the persistent records, the save slots, the save and load
// screens, the option screen and the pause overlay are real (screens/sav_*.h,
// screens/opt_screen.h, screens/pause_overlay.h); the other screens never
// open until they land (their open calls return false).
#include <cstdint>

#include "core/base/cfg_settings.h"
#include "core/base/clock_engine.h"  // g_TotalPlayTime, g_GamePlayTime (play-time counters)

// The system-data fields (g_OptionWord and the rest) are settings words every
// layer reads: they live in core/base/cfg_settings.h.

// Sets every settings word to its default (the values of a first start).
void Sav_SetFieldDefaults();

#include "core/base/sys_constants.h"
#include "screens/sav_records.h"
#include "screens/sav_snapshot.h"
#include "screens/sav_sysdata.h"

// --- option screen (wait state 23) -----------------------------------------------------
#include "screens/opt_screen.h"

// --- save/load screens (wait state 24): screens/sav_screen.h ----------------------
#include "screens/sav_screen.h"

// --- Esc pause overlay (wait state 26) -------------------------------------------------
#include "screens/pause_overlay.h"

// --- voices picked by the system --------------------------------------------------------
#include "screens/snd_sysvoice.h"

// --- outside programs ---------------------------------------------------------------------
#include "screens/sys_launch.h"
