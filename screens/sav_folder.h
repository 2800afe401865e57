#pragma once
// Files in the save folder ("Install.ini", core/cfg_config.h): the system
// data, the save slots and the thumbnails. Names are the program's own plain
// file names (no folder part); they are opened only here, never through the
// packs or the folder index.
//
// Every write goes to a temporary file that is synced and then renamed over
// the target. With keep_previous the old target is first renamed to its
// backup name (".bak" appended), so an interrupted write always leaves the
// last complete file readable under one of the two names.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The real path of a save-folder file; the folder is made when missing
// (create true). False for names with a folder part, "." or "..".
bool SavFs_Path(const char* name, bool create, std::string* real);
// The whole file; false when it is missing, unreadable or above max_size bytes.
bool SavFs_ReadWhole(const char* name, size_t max_size, std::vector<uint8_t>* out);
// Writes parts[0..] in order through a temporary file (see above).
struct SavFsPart {
  const void* data;
  size_t size;
};
bool SavFs_Write(const char* name, const SavFsPart* parts, size_t count, bool keep_previous);
// The backup name of a file written with keep_previous.
std::string SavFs_BackupName(const char* name);
bool SavFs_Exists(const char* name);
bool SavFs_Remove(const char* name);
// Last-write time in ms since 1970.
bool SavFs_ModifiedTime(const char* name, int64_t* ms);
// The plain file names of the save folder (no folders), sorted.
std::vector<std::string> SavFs_List();
