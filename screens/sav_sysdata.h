#pragma once
// The system data: what survives between runs independently of any saved
// game. One plain buffer (magic, three block sizes, variable bank 2, the read
// flags, the seen-file flags, then the settings words, the save-screen
// cursor, the score tables, the counters and the voice table), written whole
// as "syssave.dat" in the save folder through the save-data scrambler.
//
// The settings words themselves are globals (screens/scr_services.h) that the
// whole engine reads; they are copied from the buffer when the file is read
// and into it when it is written. The read and seen-file flags live only in
// the buffer.
//
// Writing keeps the previous file as "syssave.dat.bak" and reading falls back
// to it, then to the defaults, when the main file cannot be used.
//
// Main thread only.
#include <cstddef>
#include <cstdint>

inline constexpr const char* kSysDataFile = "syssave.dat";
inline constexpr const char* kSysDataMagic = "QXSYSDAT_Rev1.00";  // 16 bytes, no terminator
inline constexpr const char* kPConfigFile = "save\\pconfig.dat";
inline constexpr uint32_t kSysDataHeaderBytes = 32;
inline constexpr uint32_t kSysSettingsWords = 35;
inline constexpr uint32_t kVoiceTableBytes = 32 * 40;
// Everything after the three blocks: settings, cursor, nine spare words,
// score tables, counters, voice table.
inline constexpr uint32_t kSysDataTailBytes = kSysSettingsWords * 4 + 16 + 36 + 46800 + 156 + kVoiceTableBytes;
// Read and written: the tenth read flag set writes the file.
inline constexpr uint32_t kReadFlagWriteEvery = 10;

struct SystemDataLayout {
  int32_t bank_words;         // persistent words (2000)
  uint32_t read_flag_count;   // message ids (scenario header word at 12)
  uint32_t file_flag_count;   // file names (file-name header word at 12)
};
// Limits on what a layout may ask for; a larger request fails the load.
inline constexpr int32_t kMaxBankWords = 1 << 20;
inline constexpr uint32_t kMaxFlagCount = 1u << 26;

// Allocates the system data, reads "syssave.dat" (else its previous copy,
// else the defaults) and "save\pconfig.dat". 1 read from a file, 0 defaults;
// 0 without a buffer too when the layout is out of range or memory fails
// (Sav_SystemDataLoaded tells the two apart).
int Sav_LoadSystemData(const SystemDataLayout& layout);
// 1 when "syssave.dat" was written.
int Sav_WriteSystemData();
void Sav_FreeSystemData();
bool Sav_SystemDataLoaded();
// The plain size of the buffer for a layout (0 when out of range).
size_t Sav_SystemDataSize(const SystemDataLayout& layout);

// Applies one "syssave.dat" image (as stored, scrambled) to the loaded buffer
// and the settings; false, leaving everything as it was, when it is refused.
bool Sav_ReadSystemDataImage(const uint8_t* file, size_t size);
// The current system data as "syssave.dat" would hold it (scrambled).
bool Sav_BuildSystemDataImage(uint8_t* out, size_t capacity, size_t* size_out);
// Every default of a first start: settings, bank 2, scores, counters, voice
// table and cursor (the flags are left alone).
void Sav_SetSystemDefaults();

// Variable bank 2 (the interpreter's bank), null without system data.
int32_t* Sav_GetBank2();
int32_t Sav_GetBank2Size();

int Sav_TestReadFlag(uint32_t message_id);
// Sets the flag; 1, or 0 without system data or out of range. Every tenth
// call writes the system data.
int Sav_SetReadFlag(uint32_t message_id);
// n is 1-based (a file-name index); 0 and out-of-range values do nothing.
int Sav_SetUnlockFlag(uint32_t n);
int Sav_TestUnlockFlag(uint32_t n);

// The save-screen cursor kept with the system data: four words.
void Ui_SetSavedCursor(const int32_t* words);  // null: four -1 words
const int32_t* Ui_GetSavedCursor();
// The per-character voice table as stored (32 entries of 40 bytes), kept for
// the sound subsystem.
uint8_t* Sav_VoiceTableBytes();
