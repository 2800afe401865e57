// Packs and the pack directory (see core/arc_pack.h).
#include "core/arc_pack.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/def_records.h"
#include "core/file_layer.h"
#include "platform/plat_fs.h"

// Null before Arc_Init and after Arc_Shutdown; both Arc_FindPack functions then report that
// nothing was found.
CArchiveManager* g_ArchiveManager = nullptr;

namespace {

// Builds the value byte by byte, lowest first, so neither alignment nor the byte order of the
// machine matters: 01 02 00 00 gives 513.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A short read counts as a failure, so callers never go on with a half-filled buffer.
bool ReadExactly(PlatFile* f, void* buffer, size_t count) {
  size_t got = 0;
  return PlatFs_Read(f, buffer, count, &got) && got == count;
}

// Copies the whole string or nothing. A path of 4 characters needs 5 bytes; with less room the
// result is an empty string and false, not a cut-off path.
bool CopyOut(const std::string& s, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = '\0';
  if (s.size() + 1 > outSize) return false;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

}  // namespace

// The index is the header, then all name fields, then all offset/size pairs, with the data right
// behind. A header or index that does not fit fails the whole pack, while a bad single entry is
// only marked.
bool Arc_ReadPackIndex(PlatFile* file, uint64_t fileSize, PackIndex* out) {
  if (!file || !out) return false;
  *out = PackIndex{};
  if (fileSize < kPackHeaderSize) return false;
  if (PlatFs_Seek(file, 0, PlatFsWhence::kBegin) != 0) return false;
  uint8_t header[kPackHeaderSize];
  if (!ReadExactly(file, header, sizeof header)) return false;
  const uint32_t count = ReadU32(header + kPackCountOffset);
  const uint32_t width =
      header[kPackWidthMarkerOffset] == kPackWideMarker ? kPackNameWidthWide : kPackNameWidthNarrow;
  // 64-bit so that a huge count cannot wrap into a small index size.
  const uint64_t indexBytes = static_cast<uint64_t>(count) * (width + kPackPairSize);
  // Tested before the allocation, so a false count cannot ask for more memory than the file has
  // bytes. The second limit keeps the 32-bit dataStart below exact.
  if (kPackHeaderSize + indexBytes > fileSize || kPackHeaderSize + indexBytes > UINT32_MAX) return false;
  std::vector<uint8_t> rest(static_cast<size_t>(indexBytes));
  if (!rest.empty() && !ReadExactly(file, rest.data(), rest.size())) return false;
  out->nameWidth = width;
  out->dataStart = static_cast<uint32_t>(kPackHeaderSize + indexBytes);
  out->entries.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    PackIndexEntry& e = out->entries[i];
    const char* field = reinterpret_cast<const char*>(rest.data() + static_cast<size_t>(i) * width);
    // The search stops at the field's width, so a name without a terminator cannot run into the
    // next field.
    const void* nul = std::memchr(field, 0, width);
    e.nameValid = nul != nullptr;
    if (e.nameValid) e.name.assign(field, static_cast<const char*>(nul) - field);
    const uint8_t* pair = rest.data() + static_cast<size_t>(count) * width + static_cast<size_t>(i) * kPackPairSize;
    e.offset = ReadU32(pair);
    e.size = ReadU32(pair + 4);
    // Added up in 64 bits, so large values cannot wrap round and pass. With dataStart 100, offset
    // 50 and size 20 the file must hold at least 170 bytes.
    e.rangeValid = static_cast<uint64_t>(out->dataStart) + e.offset + e.size <= fileSize;
  }
  return true;
}

// Reads the index anew at each call and, on success, leaves the file positioned at the entry's
// first byte. The result 0 covers both a missing entry and any failure, which is why an empty
// entry cannot be opened.
uint32_t File_FindInPack(FileHandle* handle, const char* path) {
  if (!handle || !handle->system || !path) return 0;
  const int64_t fileSize = PlatFs_Size(handle->system);
  if (fileSize < 0) return 0;
  PackIndex index;
  if (!Arc_ReadPackIndex(handle->system, static_cast<uint64_t>(fileSize), &index)) return 0;
  // The entry is matched by file name alone; the folder part of the path plays no role.
  const char* base = File_BaseName(path);
  for (const PackIndexEntry& e : index.entries) {
    if (!e.nameValid || !PlatFs_NamesEqualNoCase(e.name.c_str(), base)) continue;
    // The first entry of that name decides, even when it cannot be opened.
    if (!e.rangeValid || e.size == 0) return 0;
    const uint64_t start = static_cast<uint64_t>(index.dataStart) + e.offset;
    // baseOffset has 32 bits, so an entry that starts beyond that range is refused instead of
    // being cut down.
    if (start > UINT32_MAX) return 0;
    if (PlatFs_Seek(handle->system, static_cast<int64_t>(start), PlatFsWhence::kBegin) < 0) return 0;
    handle->baseOffset = static_cast<uint32_t>(start);
    return e.size;
  }
  return 0;
}

// ---------------------------------------------------------------------------

CArchiveManager::~CArchiveManager() { Clear(); }

int32_t CArchiveManager::AddPack(const char* path) {
  packs_.emplace_back(path ? path : "");
  return static_cast<int32_t>(packs_.size()) - 1;
}

// The pack takes its slot before it is opened. If opening or reading fails, the slot stays without
// names, and the numbers handed out for other packs remain right.
bool CArchiveManager::LoadPackIndex(const char* path) {
  const int32_t packIndex = AddPack(path);
  std::string real;
  if (!File_ResolvePath(path, true, &real)) return false;
  PlatFile* f = PlatFs_OpenRead(real);
  if (!f) return false;
  const int64_t size = PlatFs_Size(f);
  PackIndex index;
  const bool ok = size >= 0 && Arc_ReadPackIndex(f, static_cast<uint64_t>(size), &index);
  PlatFs_Close(f);
  if (!ok) return false;
  for (const PackIndexEntry& e : index.entries)
    if (e.nameValid) AddEntry(packIndex, e.name.c_str());
  return true;
}

bool CArchiveManager::AddEntry(int32_t packIndex, const char* name) {
  if (packIndex < 0 || static_cast<size_t>(packIndex) >= packs_.size() || !name) return false;
  // Stored in upper case, as FindPack also converts its query; both must use the same conversion
  // or names stop matching.
  names_.emplace(File_UpperCaseName(name), packIndex);
  return true;
}

void CArchiveManager::Clear() {
  packs_.clear();
  names_.clear();
}

bool CArchiveManager::FindPack(const char* name, std::string* out) const {
  if (!name || !out) return false;
  // Cleared before the search, so a miss leaves an empty string and not an older result.
  out->clear();
  const auto it = names_.find(File_UpperCaseName(File_BaseName(name)));
  if (it == names_.end()) return false;
  *out = packs_[static_cast<size_t>(it->second)];
  return true;
}

bool CArchiveManager::FindPack(const char* name, char* out, size_t outSize) const {
  if (!out || outSize == 0) return false;
  out[0] = '\0';
  std::string path;
  // False can mean an unknown name or a buffer too small for the path; out is empty in both cases.
  return FindPack(name, &path) && CopyOut(path, out, outSize);
}

// ---------------------------------------------------------------------------

bool Arc_Init() {
  // Frees an earlier manager first, so a second Arc_Init starts again from nothing without
  // leaking.
  Arc_Shutdown();
  g_ArchiveManager = new (std::nothrow) CArchiveManager;
  if (!g_ArchiveManager) return false;
  g_ArchiveManager->Clear();

  const std::string& folder = File_GetProgramFolder();
  const std::string ini = folder + "archive.ini";
  const std::string pack = folder + "archive.dat";
  FileHandle* h = File_OpenInPack(ini.c_str(), pack.c_str());
  // A list that cannot be opened is no error: the manager exists but knows no packs.
  if (!h) return true;
  // The 10 extra zero bytes keep the text terminated after h->size bytes have been read into it.
  char* text = static_cast<char*>(std::calloc(static_cast<size_t>(h->size) + 10, 1));
  const bool read = text && File_Read(h, text);
  // Waits before the handle is closed and the text is parsed, so no read is still filling the
  // buffer.
  File_WaitRead(h);
  File_Close(h);
  std::vector<std::string> packs;
  if (read && Def_CollectFileKeys(text, &packs)) {
    // Each value names a pack relative to the program folder; the file layer
    // refuses values that would lead out of it.
    for (const std::string& p : packs) g_ArchiveManager->LoadPackIndex((folder + p).c_str());
  }
  std::free(text);
  return true;
}

bool Arc_FindPack(const char* name, char* out, size_t outSize) {
  // Emptied before the manager is checked, so the caller gets a valid string even before Arc_Init.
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
  // Reset so that later lookups fail cleanly and a second shutdown deletes nothing.
  g_ArchiveManager = nullptr;
}
