#pragma once
// The program folder, the save folder ("Install.ini") and the game settings
// ("GAME.ini").
//
// Main thread; set once during start-up and read-only afterwards.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/def_records.h"  // GameSettings

// Room for a folder text, the appended separator included.
inline constexpr size_t kCfgFolderMax = 259;

inline constexpr const char* kInstallIniFile = "Install.ini";
inline constexpr const char* kGameIniFile = "GAME.ini";
inline constexpr const char* kInstallIniSaveKey = "save=";

// The settings read from "GAME.ini": the title (window and box caption), the
// title mode and the plug-in names.
extern GameSettings g_GameSettings;

// The folder of the executable with a trailing separator; also the current
// folder and the prefix of every data file path.
const std::string& Cfg_GetProgramFolder();
void Cfg_SetProgramFolder(const std::string& folder);

// Sets the save folder from "Install.ini" in the program folder; always 1.
int Cfg_InitSaveFolder();
// The save folder, with a trailing backslash.
const std::string& Cfg_GetSaveFolder();

// The rule itself. contents: the whole "Install.ini" (opened = false when it
// could not be opened or read). When the text starts with exactly "save=" the
// rest is the folder and a backslash is appended; otherwise, and when the
// folder would not fit kCfgFolderMax, is empty or holds a NUL byte, the
// folder is program_folder + "save\". A line break ending the file is not part
// of the folder.
std::string Cfg_SaveFolderFromInstallIni(std::string_view contents, bool opened, const std::string& program_folder);

// Reads "GAME.ini" (a loose file, else the entry of "archive.dat") into
// settings; 1 when found and parsed, 0 otherwise (also for null). On failure
// settings keeps what was parsed before the error (all zero when missing).
int Cfg_LoadGameIni(GameSettings* settings);
// The title mode of g_GameSettings ("gamemode").
int32_t Cfg_GetGameMode();
