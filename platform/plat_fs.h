#pragma once
// File system door of the engine. Game names are Shift-JIS byte strings with
// backslash (or slash) separators, matched case-insensitively as on the
// original platform; this layer maps them onto the real folder tree.
//
// Confinement: a path mapped "under" a folder can never leave it: ".."
// components are refused and a leading separator in the relative part stays
// inside the folder. Only the real folder passed as root is trusted as is.
//
// Thread safety: every call is independent; a PlatFile is used by one thread
// at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PlatFile;  // an open file (opaque)

// --- path mapping ------------------------------------------------------------

// Byte length of the Shift-JIS character at s: 2 for a lead byte followed by a
// trail byte (0x40-0x7E, 0x80-0xFC), else 1. Separators and case folding never
// touch a trail byte; "/" is never one.
inline size_t PlatFs_CharLen(const char* s) {
  const auto b = static_cast<unsigned char>(s[0]);
  const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  if (!lead) return 1;  // the byte after a NUL is never read
  const auto t = static_cast<unsigned char>(s[1]);
  const bool trail = (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC);
  return trail ? 2 : 1;
}

// True when the two names are equal ignoring the case of single-byte ASCII
// letters; double-byte characters must match byte for byte.
bool PlatFs_NamesEqualNoCase(const char* a, const char* b);

// The game's (Shift-JIS) form of a name stored on disk: a valid UTF-8 name
// with non-ASCII characters is converted, anything else is taken as it is.
std::string PlatFs_NameToGame(const std::string& diskName);

// Maps relative (backslash or slash separated, any letter case) onto an existing
// or, with mustExist false, a to-be-created entry below the real folder root.
// Each component is taken as written when it exists, else the folder's entry
// that equals it ignoring case, stored either in Shift-JIS or in UTF-8 (the
// first in byte order when several do). All
// components but the last must exist. Fails for ".." components and for an
// empty relative path. out receives root + "/" + the real components.
bool PlatFs_MapUnder(const std::string& root, const char* relative, bool mustExist, std::string* out);

// Maps a path with no confinement: absolute paths start at "/", relative ones at
// the current directory; ".." is resolved by the system. Used for folders the
// user configures (the save folder) and for paths this layer produced itself.
bool PlatFs_MapPath(const char* path, bool mustExist, std::string* out);

// The folder of the running executable, with a trailing "/".
std::string PlatFs_ExecutableFolder();
// The running executable's own path; empty when the system does not say.
std::string PlatFs_ExecutablePath();

// --- files ---------------------------------------------------------------------

enum class PlatFsWhence { kBegin, kCurrent, kEnd };

// Opens an existing file (real path) for shared reading. Null when it does not
// exist, is a folder or cannot be opened.
PlatFile* PlatFs_OpenRead(const std::string& realPath);
// Creates or truncates a file (real path) for writing.
PlatFile* PlatFs_OpenWrite(const std::string& realPath);
void PlatFs_Close(PlatFile* f);

// Reads up to count bytes; *delivered is what arrived (less at the end of the
// file). False on a system error. Never blocks waiting for more data.
bool PlatFs_Read(PlatFile* f, void* buffer, size_t count, size_t* delivered);
// Writes count bytes; false unless all were written.
bool PlatFs_Write(PlatFile* f, const void* buffer, size_t count);
// Flushes written data to the device.
bool PlatFs_Sync(PlatFile* f);
// The new absolute position, or -1.
int64_t PlatFs_Seek(PlatFile* f, int64_t offset, PlatFsWhence whence);
// The file's size, or -1.
int64_t PlatFs_Size(PlatFile* f);

// --- folders -----------------------------------------------------------------------

struct PlatFsEntry {
  std::string name;     // the entry's own name (bytes as stored)
  bool isFolder = false;
  uint64_t device = 0;  // identity of a folder, to notice loops through links
  uint64_t inode = 0;
};

// Lists a real folder (without "." and ".."), sorted by name ignoring ASCII case
// so that every run and file system walks in the same order. Links are
// followed; a dangling link is left out. False when the folder cannot be read.
bool PlatFs_ListFolder(const std::string& realFolder, std::vector<PlatFsEntry>* out);

// Identity of a real folder (follows links); false when it is no folder.
bool PlatFs_FolderId(const std::string& realFolder, uint64_t* device, uint64_t* inode);

bool PlatFs_Exists(const std::string& realPath);
bool PlatFs_Rename(const std::string& from, const std::string& to);
bool PlatFs_Remove(const std::string& realPath);
// Creates one folder (its parent must exist); true when it exists afterwards.
bool PlatFs_MakeFolder(const std::string& realPath);
// Last-write time of a file in milliseconds since 1970; false when it cannot
// be read.
bool PlatFs_ModifiedTime(const std::string& realPath, int64_t* msOut);
