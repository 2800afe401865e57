// Packs and the pack directory (see core/arc_pack.h).
#include "core/base/arc_pack.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/def_records.h"
#include "core/base/file_layer.h"
#include "platform/plat_fs.h"

// Owned by this module: Arc_Init creates the manager and Arc_Shutdown deletes it.
CArchiveManager* g_ArchiveManager = nullptr;

namespace {

// Assembles a little-endian number from single bytes, which also works at odd addresses inside the
// index block; 00 01 00 00 gives 256.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Success needs both a good read and the full count, so a file that ends early is treated like a
// read error.
bool ReadExactly(PlatFile* f, void* buffer, size_t count) {
  size_t got = 0;
  return PlatFs_Read(f, buffer, count, &got) && got == count;
}

// Leaves out empty when the text and its terminator do not fit: 8 characters fail in a buffer of 8
// and succeed in one of 9.
bool CopyOut(const std::string& s, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = '\0';
  if (s.size() + 1 > outSize) return false;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

}  // namespace

namespace {

// The index as stored: header checked, the names and pairs in one block.
struct RawIndex {
  uint32_t count = 0;
  uint32_t width = 0;
  // Entry offsets count from here, not from the start of the file.
  uint32_t dataStart = 0;
  // Kept with the index so that InFile can check a range without asking the file again.
  uint64_t fileSize = 0;
  std::vector<uint8_t> rest;  // count names of width bytes, then count pairs

  // The entry's name, or null when its field holds no NUL.
  const char* Name(uint32_t i, size_t* length) const {
    // The result points into rest, so it is valid only while this RawIndex lives and rest is not
    // resized.
    const char* field = reinterpret_cast<const char*>(rest.data() + static_cast<size_t>(i) * width);
    // Bounded by the field's width, so a missing terminator is noticed here and callers can use
    // the name as a C string.
    const void* nul = std::memchr(field, 0, width);
    if (!nul) return nullptr;
    *length = static_cast<size_t>(static_cast<const char*>(nul) - field);
    return field;
  }
  void Pair(uint32_t i, uint32_t* offset, uint32_t* size) const {
    // The pairs begin after the last name field. With 10 names of 32 bytes and pairs of 8 bytes,
    // for example, pair 2 would start at 320 + 16 = 336.
    const uint8_t* pair = rest.data() + static_cast<size_t>(count) * width + static_cast<size_t>(i) * kPackPairSize;
    *offset = ReadU32(pair);
    *size = ReadU32(pair + 4);
  }
  bool InFile(uint32_t offset, uint32_t size) const {
    // The sum is made in 64 bits, so offset and size near the 32-bit limit cannot wrap to a small
    // value. A range that ends exactly at the end of the file is accepted.
    return static_cast<uint64_t>(dataStart) + offset + size <= fileSize;
  }
};

// Shared by Arc_ReadPackIndex and File_FindInPack. It checks the header and the total size but not
// the single entries; those are judged through Name and InFile.
bool ReadRawIndex(PlatFile* file, uint64_t fileSize, RawIndex* out) {
  if (fileSize < kPackHeaderSize) return false;
  if (PlatFs_Seek(file, 0, PlatFsWhence::kBegin) != 0) return false;
  uint8_t header[kPackHeaderSize];
  if (!ReadExactly(file, header, sizeof header)) return false;
  out->count = ReadU32(header + kPackCountOffset);
  out->width = header[kPackWidthMarkerOffset] == kPackWideMarker ? kPackNameWidthWide : kPackNameWidthNarrow;
  // 64-bit so that a huge count cannot wrap into a small index size.
  const uint64_t indexBytes = static_cast<uint64_t>(out->count) * (out->width + kPackPairSize);
  // Bounds the index by the real file size before the block is allocated, and keeps dataStart
  // within 32 bits.
  if (kPackHeaderSize + indexBytes > fileSize || kPackHeaderSize + indexBytes > UINT32_MAX) return false;
  out->rest.resize(static_cast<size_t>(indexBytes));
  // A pack with a count of 0 has nothing further to read and is valid.
  if (!out->rest.empty() && !ReadExactly(file, out->rest.data(), out->rest.size())) return false;
  out->dataStart = static_cast<uint32_t>(kPackHeaderSize + indexBytes);
  out->fileSize = fileSize;
  return true;
}

}  // namespace

// Turns the raw block into entries that own their names, so the result outlives both the block and
// the file. On failure out is left as an empty index.
bool Arc_ReadPackIndex(PlatFile* file, uint64_t fileSize, PackIndex* out) {
  if (!file || !out) return false;
  *out = PackIndex{};
  RawIndex raw;
  if (!ReadRawIndex(file, fileSize, &raw)) return false;
  out->nameWidth = raw.width;
  out->dataStart = raw.dataStart;
  out->entries.resize(raw.count);
  for (uint32_t i = 0; i < raw.count; ++i) {
    PackIndexEntry& e = out->entries[i];
    size_t length = 0;
    // An entry without a valid name is kept with nameValid false, so positions in entries still
    // match those in the pack.
    if (const char* name = raw.Name(i, &length)) {
      e.nameValid = true;
      e.name.assign(name, length);
    }
    raw.Pair(i, &e.offset, &e.size);
    e.rangeValid = raw.InFile(e.offset, e.size);
  }
  return true;
}

// Walks the raw block directly and so builds no string for each entry. On success baseOffset is
// set and the file stands at the first byte of the entry; 0 means not found or not usable.
uint32_t File_FindInPack(FileHandle* handle, const char* path) {
  if (!handle || !handle->system || !path) return 0;
  const int64_t fileSize = PlatFs_Size(handle->system);
  if (fileSize < 0) return 0;
  RawIndex raw;
  if (!ReadRawIndex(handle->system, static_cast<uint64_t>(fileSize), &raw)) return 0;
  // Only the last part of the path is compared, without regard to case.
  const char* base = File_BaseName(path);
  for (uint32_t i = 0; i < raw.count; ++i) {
    size_t length = 0;
    const char* name = raw.Name(i, &length);
    if (!name || !PlatFs_NamesEqualNoCase(name, base)) continue;
    // The first entry of that name decides, even when it cannot be opened.
    uint32_t offset, size;
    raw.Pair(i, &offset, &size);
    // An empty entry is refused as well, because a size of 0 already means failure to the caller.
    if (size == 0 || !raw.InFile(offset, size)) return 0;
    const uint64_t start = static_cast<uint64_t>(raw.dataStart) + offset;
    // Guards the narrowing to the 32-bit baseOffset below.
    if (start > UINT32_MAX) return 0;
    if (PlatFs_Seek(handle->system, static_cast<int64_t>(start), PlatFsWhence::kBegin) < 0) return 0;
    handle->baseOffset = static_cast<uint32_t>(start);
    return size;
  }
  return 0;
}

// ---------------------------------------------------------------------------

CArchiveManager::~CArchiveManager() { Clear(); }

// The returned number is the position in packs_, which AddEntry stores with each name. It stays
// valid until Clear, as packs are only added at the end.
int32_t CArchiveManager::AddPack(const char* path) {
  packs_.emplace_back(path ? path : "");
  return static_cast<int32_t>(packs_.size()) - 1;
}

bool CArchiveManager::LoadPackIndex(const char* path) {
  // Done first, so a pack that cannot be read still holds a slot, though no name leads to it.
  const int32_t packIndex = AddPack(path);
  std::string real;
  if (!File_ResolvePath(path, true, &real)) return false;
  PlatFile* f = PlatFs_OpenRead(real);
  if (!f) return false;
  const int64_t size = PlatFs_Size(f);
  PackIndex index;
  const bool ok = size >= 0 && Arc_ReadPackIndex(f, static_cast<uint64_t>(size), &index);
  // Closed before the result is looked at, so both outcomes release the file; the entries no
  // longer need it.
  PlatFs_Close(f);
  if (!ok) return false;
  for (const PackIndexEntry& e : index.entries)
    if (e.nameValid) AddEntry(packIndex, e.name.c_str());
  return true;
}

bool CArchiveManager::AddEntry(int32_t packIndex, const char* name) {
  // The number is checked here, which is what lets FindPack index packs_ without a test of its
  // own.
  if (packIndex < 0 || static_cast<size_t>(packIndex) >= packs_.size() || !name) return false;
  names_.emplace(File_UpperCaseName(name), packIndex);
  return true;
}

void CArchiveManager::Clear() {
  // Both are emptied together, since the numbers in names_ refer to positions in packs_.
  packs_.clear();
  names_.clear();
}

bool CArchiveManager::FindPack(const char* name, std::string* out) const {
  if (!name || !out) return false;
  out->clear();
  // The folder is cut off and the case unified, so "bg/title.png" is looked up as "TITLE.PNG".
  const auto it = names_.find(File_UpperCaseName(File_BaseName(name)));
  if (it == names_.end()) return false;
  *out = packs_[static_cast<size_t>(it->second)];
  return true;
}

bool CArchiveManager::FindPack(const char* name, char* out, size_t outSize) const {
  // Rejected up front, because even the empty result needs one byte.
  if (!out || outSize == 0) return false;
  out[0] = '\0';
  std::string path;
  return FindPack(name, &path) && CopyOut(path, out, outSize);
}

// ---------------------------------------------------------------------------

bool Arc_Init() {
  // Makes a repeated start possible: the old manager goes before the new one is created.
  Arc_Shutdown();
  g_ArchiveManager = new (std::nothrow) CArchiveManager;
  if (!g_ArchiveManager) return false;
  g_ArchiveManager->Clear();

  const std::string& folder = File_GetProgramFolder();
  const std::string ini = folder + "archive.ini";
  const std::string pack = folder + "archive.dat";
  FileHandle* h = File_OpenInPack(ini.c_str(), pack.c_str());
  // Running without a pack list is allowed, so this still counts as success.
  if (!h) return true;
  // Zeroed and 10 bytes longer than the file, so the parser finds a terminator behind the last
  // character.
  char* text = static_cast<char*>(std::calloc(static_cast<size_t>(h->size) + 10, 1));
  const bool read = text && File_Read(h, text);
  // Comes before the close and the parsing, so the buffer is complete when it is used and no read
  // outlives the handle.
  File_WaitRead(h);
  File_Close(h);
  std::vector<std::string> packs;
  if (read && Def_CollectFileKeys(text, &packs)) {
    // Each value names a pack relative to the program folder; the file layer
    // refuses values that would lead out of it.
    for (const std::string& p : packs) g_ArchiveManager->LoadPackIndex((folder + p).c_str());
  }
  // Also reached when the allocation failed, as freeing a null pointer does nothing.
  std::free(text);
  return true;
}

bool Arc_FindPack(const char* name, char* out, size_t outSize) {
  // Gives the caller an empty string on each failing path, including the one without a manager.
  if (out && outSize) out[0] = '\0';
  if (!g_ArchiveManager) return false;
  return g_ArchiveManager->FindPack(name, out, outSize);
}

bool Arc_FindPack(const char* name, std::string* out) {
  if (out) out->clear();
  if (!g_ArchiveManager) return false;
  return g_ArchiveManager->FindPack(name, out);
}

void Arc_Shutdown() {
  delete g_ArchiveManager;
  // Without this, a lookup after shutdown would use the deleted manager and a second shutdown
  // would delete it again.
  g_ArchiveManager = nullptr;
}
