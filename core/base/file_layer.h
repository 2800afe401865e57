#pragma once
// The file layer: every data file of the game is opened here, wherever its
// bytes live (a loose file in the program folder, an entry of a pack, or a
// loose file found by base name in the indexed folders "graph", "se", "voice"
// and "bgm"), and the game's own files are written here.
//
// Names are Shift-JIS with backslash (or slash) separators and match
// case-insensitively. A name that starts with the program folder, or a relative
// name, is looked up below the program folder and can never leave it; a name
// that starts with the save folder stays below the save folder. Any other
// absolute name opens nothing: names from data or scripts never reach files
// outside the game's folders.
//
// Start-up order: File_SetProgramFolder (optional; defaults to the folder of the
// executable), File_InitLock, File_InitFolderIndex, File_RegisterFolder for
// "graph", "se", "voice", "bgm", then Arc_Init (core/arc_pack.h). After that any
// thread may open and read files; each FileHandle is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <string>

struct PlatFile;

// Longest path the engine hands around (259 characters plus the NUL).
inline constexpr size_t kFilePathMax = 260;

// One open file or pack entry. Allocated zero-filled by the open calls; owned by
// the caller, released with File_Close.
struct FileHandle {
  int32_t inPack;       // 0 loose file, 1 pack entry
  PlatFile* system;     // the open system file (the pack for an entry)
  uint32_t baseOffset;  // first byte of the entry in the pack; 0 for a loose file
  uint32_t size;        // size of the file or entry
  uint32_t requested;   // bytes asked for by the last read
  uint32_t delivered;   // bytes that arrived in the last read
};

// --- program folder ------------------------------------------------------------------

// Sets the folder that holds the game data (a trailing "/" is added when
// missing). Start-up passes the program folder; tests pass a temporary folder.
void File_SetProgramFolder(const char* folder);
// The program folder with a trailing "/" (the executable's folder by default).
const std::string& File_GetProgramFolder();
// The save folder (Cfg_InitSaveFolder sets it): names starting with it map
// below it. Empty: none.
void File_SetSaveFolder(const char* folder);

// Maps a game name onto a real path (see the header comment). mustExist false
// allows a last component that does not exist yet (for writing).
bool File_ResolvePath(const char* name, bool mustExist, std::string* real);

// The part after the last separator (Shift-JIS aware: a trail byte 0x5C is no
// backslash); the whole name when it has none.
const char* File_BaseName(const char* name);

// The key form of a name: single-byte a-z upper-cased, double-byte characters
// copied untouched.
std::string File_UpperCaseName(const char* name);

// --- opening ------------------------------------------------------------------------

// The path as a loose file, else the entry with the path's base name inside the
// pack file packPath (a full path; null or empty: no pack).
FileHandle* File_OpenInPack(const char* path, const char* packPath);
// The search order: the pack that the pack directory names for the base name
// (only that one), else the loose path or the default pack (a bare pack file
// name in the program folder, e.g. "archive.dat"; null or empty: none), else the
// folder index.
FileHandle* File_Open(const char* name, const char* defaultPack);
// The whole file in a new zero-filled buffer of its size + 4 bytes (always
// NUL-terminated); *sizeOut gets the file size when given. Free with
// File_FreeWhole. Null when missing, unreadable or out of memory.
uint8_t* File_LoadWhole(const char* name, const char* defaultPack, uint32_t* sizeOut = nullptr);
void File_FreeWhole(void* buffer);

// --- reading -----------------------------------------------------------------------

// Reads handle->size bytes from the current position. False for a null handle, a
// failed read or a short one (a truncated file or pack): never waits for more.
bool File_Read(FileHandle* handle, void* buffer);
// Reads count bytes from the current position (position is ignored: seek first).
// A pack entry is never read past its end: a request beyond it delivers what the
// entry holds and returns false, as any short read does.
bool File_ReadBytes(FileHandle* handle, void* buffer, uint32_t position, uint32_t count);
// Moves to base offset + offset; the new absolute position, -1 on failure, 0 for
// a null handle.
int64_t File_Seek(FileHandle* handle, int32_t offset);
uint32_t File_GetSize(const FileHandle* handle);
// 0 for a null or closed handle, else 1 (reads are complete when they return).
int File_WaitRead(const FileHandle* handle);
void File_Close(FileHandle* handle);

// --- writing ------------------------------------------------------------------------
// Each writes a temporary file next to the target and renames it over the
// target, so a failed write leaves the old file as it was.

bool File_Write(const char* name, const void* buffer, uint32_t count);
// The existing file's bytes followed by buffer (a missing file is created).
bool File_Append(const char* name, const void* buffer, uint32_t count);
// buffer1 then buffer2 (a header and a body); true only when both were written.
bool File_WriteTwoParts(const char* name, const void* buffer1, uint32_t count1, const void* buffer2,
                        uint32_t count2);

// --- folder index -------------------------------------------------------------------

// One line on stderr, "name: problem", for a data file that a load could not
// use (a missing or undecodable picture, window art, wait icon or font data
// file), once per name for the program's life, so the author sees why a
// picture stays black. The load goes on as it would without the line.
// Thread-safe. Returns true when the line was printed (false: said before).
bool File_ReportUnusable(const char* name, const char* problem);
// Tests: every name may be reported again.
void File_ForgetReports();

void File_InitLock();
void File_FreeLock();
// Frees any existing index and creates an empty one.
void File_InitFolderIndex();
void File_FreeFolderIndex();
// Indexes every file below the program folder's folder of that name (once per
// name). False when no index exists.
bool File_RegisterFolder(const char* folderName);
// The recursive walk of a real folder path; links that lead back into a folder
// already being walked are not followed again.
void File_ScanFolder(const char* folderPath);
// The real path of the first indexed file whose name equals the name's base
// name ignoring case; false when unknown or when it does not fit out.
bool File_FindLoose(const char* name, char* out, size_t outSize);
