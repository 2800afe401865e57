#pragma once
// Packs and the pack directory.
//
// Pack file (little-endian): 16-byte header (bytes 0-10 free for a signature,
// byte 11 = '2' for 32-byte entry names, anything else 16-byte names, uint32
// entry count at 12), then the names (NUL-terminated within their field), then
// one (uint32 data offset, uint32 data size) pair per entry; data offsets count
// from the end of the index. An entry of size 0 counts as absent.
//
// The pack directory (g_ArchiveManager) is built once at start-up by Arc_Init
// from the "file" lines of "archive.ini", before other threads start; it maps
// every entry name to the first listed pack holding it and is read without a
// lock afterwards.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FileHandle;
struct PlatFile;

// --- format --------------------------------------------------------------------------

inline constexpr uint32_t kPackHeaderSize = 16;
inline constexpr size_t kPackWidthMarkerOffset = 11;
inline constexpr size_t kPackCountOffset = 12;
inline constexpr uint8_t kPackWideMarker = 0x32;  // '2': 32-byte names
inline constexpr uint8_t kPackNarrowMarker = 0x31;  // what our writer puts for 16-byte names
inline constexpr uint32_t kPackNameWidthWide = 32;
inline constexpr uint32_t kPackNameWidthNarrow = 16;
inline constexpr uint32_t kPackPairSize = 8;
// Bytes 0-10 of the packs our tools write; the reader ignores them.
inline constexpr char kPackSignature[] = "VELSTROMPAK";
static_assert(sizeof(kPackSignature) - 1 == kPackWidthMarkerOffset);

struct PackIndexEntry {
  std::string name;     // the name up to its NUL
  uint32_t offset = 0;  // from the end of the index
  uint32_t size = 0;
  bool nameValid = false;   // the field held a NUL
  bool rangeValid = false;  // data lies inside the file
};

struct PackIndex {
  uint32_t nameWidth = 0;
  uint32_t dataStart = 0;  // 16 + n * (W + 8)
  std::vector<PackIndexEntry> entries;
};

// Reads and checks the index of an open pack of fileSize bytes from its start.
// False (nothing read past the file) when the index does not fit the file;
// entries whose name has no NUL or whose data lies outside the file are kept but
// marked invalid. The one reader of the pack index format.
bool Arc_ReadPackIndex(PlatFile* file, uint64_t fileSize, PackIndex* out);

// Looks up the base name of path in the pack open in handle (positioned
// anywhere), leaves the file at the entry's first byte with the entry start as
// the handle's base offset, and returns the entry's size; 0 when absent, empty,
// invalid or unreadable.
uint32_t File_FindInPack(FileHandle* handle, const char* path);

// --- directory -----------------------------------------------------------------------

class CArchiveManager {
 public:
  CArchiveManager() = default;
  virtual ~CArchiveManager();
  CArchiveManager(const CArchiveManager&) = delete;
  CArchiveManager& operator=(const CArchiveManager&) = delete;

  // Appends the pack path; its index (count - 1).
  int32_t AddPack(const char* path);
  // Adds the pack (even when it cannot be opened) and all its entry names;
  // false when it cannot be opened or its index does not fit.
  bool LoadPackIndex(const char* path);
  // False for an index outside the pack list; otherwise inserts the upper-case
  // name unless already present (the earlier pack keeps it) and returns true.
  bool AddEntry(int32_t packIndex, const char* name);
  void Clear();
  // The pack path that holds the base name of name; false when unknown or when
  // the path does not fit out (outSize bytes with the NUL).
  bool FindPack(const char* name, char* out, size_t outSize) const;
  bool FindPack(const char* name, std::string* out) const;

  size_t PackCount() const { return packs_.size(); }
  const std::string& PackPath(size_t i) const { return packs_[i]; }
  size_t EntryCount() const { return names_.size(); }

 private:
  std::vector<std::string> packs_;
  std::map<std::string, int32_t> names_;
};

extern CArchiveManager* g_ArchiveManager;

// (Re)builds the directory from the program folder's "archive.ini" (loose, else
// inside "archive.dat"); false only when the directory cannot be created.
bool Arc_Init();
// Which pack holds the base name of name; false when unknown or no directory.
bool Arc_FindPack(const char* name, char* out, size_t outSize);
bool Arc_FindPack(const char* name, std::string* out);
void Arc_Shutdown();
