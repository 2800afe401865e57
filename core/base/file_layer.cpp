// The file layer (see core/file_layer.h).
//
// [SECTION] names and paths
// [SECTION] opening
// [SECTION] reading
// [SECTION] writing
// [SECTION] folder index
#include "core/base/file_layer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "core/base/arc_pack.h"
#include "platform/plat_fs.h"

// ---------------------------------------------------------------------------
// [SECTION] names and paths

namespace {

// The string is created on the first call and handed out by reference, so File_SetProgramFolder
// changes it in place. No lock guards it or SaveFolder, which is why both are set during start-up,
// before other threads open files.
std::string& ProgramFolder() {
  static std::string folder = PlatFs_ExecutableFolder();
  return folder;
}

// The save folder as configured (Install.ini), or empty: the one folder
// besides the program folder that absolute names may open files in.
std::string& SaveFolder() {
  static std::string folder;
  return folder;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The part of name below folder (a folder name ending with a separator), or
// null when name does not start with folder.
const char* Below(const char* name, const std::string& folder) {
  // An unset save folder is empty and ends here, so it matches no name.
  if (folder.size() < 2) return nullptr;
  // With folder "/g/data/" stem is 7: "/g/data\x" yields "x", while "/g/database" fails because
  // character 7 is 'b' and not a separator. The stem itself is compared byte for byte, so case and
  // inner separators must match exactly.
  const size_t stem = folder.size() - 1;
  if (std::strncmp(name, folder.c_str(), stem) == 0 && IsSeparator(name[stem])) return name + stem + 1;
  return nullptr;
}

}  // namespace

void File_SetSaveFolder(const char* folder) {
  std::string f = folder ? folder : "";
  // An empty folder stays empty, since that is how Below recognises that there is no save folder.
  if (!f.empty() && !IsSeparator(f.back())) f += '/';
  SaveFolder() = f;
}

void File_SetProgramFolder(const char* folder) {
  std::string f = folder ? folder : "";
  // The fallback keeps the string non-empty: back() below needs a character, and File_ResolvePath
  // takes size() - 1 of it.
  if (f.empty()) f = "./";
  if (!IsSeparator(f.back())) f += '/';
  ProgramFolder() = f;
}

const std::string& File_GetProgramFolder() { return ProgramFolder(); }

// Tries the program folder prefix, then the save folder prefix, then refuses a leading "/", and
// treats what is left as relative to the program folder. The refusal must come after both prefix
// tests, because those folders may be absolute themselves.
bool File_ResolvePath(const char* name, bool mustExist, std::string* real) {
  if (!name || !*name || !real) return false;
  const std::string& folder = ProgramFolder();
  // The folders as written end with a separator; compare without it so
  // "folder/x" and "folder\x" both count.
  if (const char* relative = Below(name, folder))
    return PlatFs_MapUnder(folder.substr(0, folder.size() - 1), relative, mustExist, real);
  const std::string& save = SaveFolder();
  if (const char* relative = Below(name, save)) {
    std::string root;
    if (!PlatFs_MapPath(save.substr(0, save.size() - 1).c_str(), false, &root)) return false;
    return PlatFs_MapUnder(root, relative, mustExist, real);
  }
  // Any other absolute name came from data or a script: it opens nothing
  // outside the game's folders. Relative names stay under the program folder.
  if (name[0] == '/') return false;
  return PlatFs_MapUnder(folder.substr(0, folder.size() - 1), name, mustExist, real);
}

// The result points into name, so it lives no longer than name does. A name ending in a separator
// gives an empty string.
const char* File_BaseName(const char* name) {
  if (!name) return nullptr;
  const char* base = name;
  for (const char* p = name; *p;) {
    const size_t n = PlatFs_CharLen(p);
    if (n == 1 && IsSeparator(*p)) base = p + 1;
    p += n;
  }
  return base;
}

std::string File_UpperCaseName(const char* name) {
  std::string out;
  if (!name) return out;
  for (const char* p = name; *p;) {
    const size_t n = PlatFs_CharLen(p);
    // A trail byte can lie in the a-z range; changing 0x61 to 0x41 there would turn the character
    // into another one, so both bytes are copied together.
    if (n == 2) {
      out.append(p, 2);
    } else {
      const char c = *p;
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    p += n;
  }
  return out;
}

// ---------------------------------------------------------------------------
// [SECTION] opening

namespace {

// Zero-filling gives a loose file its baseOffset of 0, which File_Seek relies on. The memory comes
// from calloc, so it is released with std::free and not delete.
FileHandle* NewHandle() {
  auto* h = static_cast<FileHandle*>(std::calloc(1, sizeof(FileHandle)));
  return h;
}

PlatFile* OpenExisting(const char* name) {
  std::string real;
  if (!File_ResolvePath(name, true, &real)) return nullptr;
  return PlatFs_OpenRead(real);
}

}  // namespace

// A loose file wins over a pack entry of the same name. The handle is allocated first, so each
// failure path after that has to free it.
FileHandle* File_OpenInPack(const char* path, const char* packPath) {
  if (!path || !*path) return nullptr;
  FileHandle* h = NewHandle();
  if (!h) return nullptr;
  if (PlatFile* f = OpenExisting(path)) {
    const int64_t size = PlatFs_Size(f);
    // FileHandle::size has 32 bits; a file of 4294967296 bytes would be stored as size 0. Such a
    // file fails the open without a look into the pack.
    if (size < 0 || size > static_cast<int64_t>(UINT32_MAX)) {
      PlatFs_Close(f);
      std::free(h);
      return nullptr;
    }
    h->inPack = 0;
    h->system = f;
    h->size = static_cast<uint32_t>(size);
    return h;
  }
  if (!packPath || !*packPath) {
    std::free(h);
    return nullptr;
  }
  PlatFile* pack = OpenExisting(packPath);
  if (!pack) {
    std::free(h);
    return nullptr;
  }
  h->inPack = 1;
  h->system = pack;
  // The lookup gets the pack through the handle, so system has to be set before this call.
  h->size = File_FindInPack(h, path);
  // Size 0 stands for "not found", so an empty pack entry cannot be opened, whereas an empty loose
  // file can.
  if (h->size == 0) {
    PlatFs_Close(pack);
    std::free(h);
    return nullptr;
  }
  h->requested = h->delivered = 0;
  return h;
}

namespace {
// Recursive because the holders nest: File_Open calls FindLoose, and File_RegisterFolder calls
// File_ScanFolder, each taking the lock again on the same thread. A plain mutex would deadlock.
std::recursive_mutex& FolderIndexLock() {
  static std::recursive_mutex lock;
  return lock;
}
bool FindLoose(const char* name, std::string* out);
}  // namespace

FileHandle* File_Open(const char* name, const char* defaultPack) {
  if (!name || !*name) return nullptr;
  std::string listed;
  // A listed name is settled here: if this open fails, neither defaultPack nor the folder index is
  // tried. A loose file at the given path still comes first, inside File_OpenInPack.
  if (Arc_FindPack(name, &listed)) return File_OpenInPack(name, listed.c_str());

  std::string pack;
  if (defaultPack && *defaultPack) pack = ProgramFolder() + defaultPack;
  if (FileHandle* h = File_OpenInPack(name, pack.c_str())) return h;

  std::lock_guard<std::recursive_mutex> guard(FolderIndexLock());
  std::string found;
  if (!FindLoose(name, &found)) return nullptr;
  // The indexed path goes through File_ResolvePath again, so an absolute one opens only below the
  // program or save folder.
  return File_OpenInPack(found.c_str(), nullptr);
}

uint8_t* File_LoadWhole(const char* name, const char* defaultPack, uint32_t* sizeOut) {
  if (!name) return nullptr;
  FileHandle* h = File_Open(name, defaultPack);
  if (!h) return nullptr;
  auto* buffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(h->size) + 4, 1));
  // A short read discards the whole buffer. *sizeOut is then left untouched, so callers must test
  // the returned pointer first.
  if (buffer && !File_Read(h, buffer)) {
    std::free(buffer);
    buffer = nullptr;
  }
  if (buffer && sizeOut) *sizeOut = h->size;
  File_Close(h);
  return buffer;
}

void File_FreeWhole(void* buffer) { std::free(buffer); }

// ---------------------------------------------------------------------------
// [SECTION] reading

bool File_ReadBytes(FileHandle* handle, void* buffer, uint32_t /*position*/, uint32_t count) {
  if (!handle || !handle->system) return false;
  handle->requested = count;
  handle->delivered = 0;
  uint32_t allowed = count;
  if (handle->inPack) {
    const int64_t pos = PlatFs_Seek(handle->system, 0, PlatFsWhence::kCurrent);
    const int64_t end = static_cast<int64_t>(handle->baseOffset) + handle->size;
    // Also catches a failed seek, whose negative position lies below any base offset. delivered is
    // already 0 at this point.
    if (pos < handle->baseOffset || pos > end) return false;
    // For an entry at 1000 with size 50, a request for 20 bytes at position 1040 is cut to 10.
    // delivered becomes 10, and the result is false because 10 is not 20.
    if (static_cast<int64_t>(count) > end - pos) allowed = static_cast<uint32_t>(end - pos);
  }
  size_t got = 0;
  const bool ok = PlatFs_Read(handle->system, buffer, allowed, &got);
  handle->delivered = static_cast<uint32_t>(got);
  return ok && got == count;
}

bool File_Read(FileHandle* handle, void* buffer) {
  if (!handle) return false;
  // The full size is requested from wherever the position stands, so once part of a file has been
  // read or skipped this comes up short and returns false.
  return File_ReadBytes(handle, buffer, 0, handle->size);
}

int64_t File_Seek(FileHandle* handle, int32_t offset) {
  if (!handle) return 0;
  // Widened to 64 bits so that a large base plus offset cannot wrap. A negative offset may land
  // before a pack entry; the seek succeeds, but the next File_ReadBytes refuses that position.
  const int64_t target = static_cast<int64_t>(handle->baseOffset) + offset;
  if (target < 0) return -1;
  return PlatFs_Seek(handle->system, target, PlatFsWhence::kBegin);
}

uint32_t File_GetSize(const FileHandle* handle) { return handle ? handle->size : 0; }

int File_WaitRead(const FileHandle* handle) { return (handle && handle->system) ? 1 : 0; }

// Closing a pack entry leaves other handles alone, because File_OpenInPack opens the pack anew for
// each one.
void File_Close(FileHandle* handle) {
  if (!handle) return;
  PlatFs_Close(handle->system);
  std::free(handle);
}

// ---------------------------------------------------------------------------
// [SECTION] writing

namespace {

// Borrows the bytes; the buffer must stay valid until WriteParts returns.
struct Part {
  const void* data;
  uint32_t count;
};

bool WriteParts(const char* name, std::initializer_list<Part> parts) {
  std::string real;
  if (!File_ResolvePath(name, false, &real)) return false;
  // Placed beside the target so that the rename stays within one folder.
  const std::string temp = real + ".vstmp";
  PlatFile* f = PlatFs_OpenWrite(temp);
  if (!f) return false;
  bool ok = true;
  // After the first failure ok stays false and the remaining parts are skipped.
  for (const Part& p : parts) ok = ok && PlatFs_Write(f, p.data, p.count);
  // Synced before the rename, so that a crash cannot leave the target name on data that never
  // reached the disk.
  ok = ok && PlatFs_Sync(f);
  PlatFs_Close(f);
  if (ok) ok = PlatFs_Rename(temp, real);
  if (!ok) PlatFs_Remove(temp);
  return ok;
}

}  // namespace

bool File_Write(const char* name, const void* buffer, uint32_t count) {
  // A null buffer with count 0 is valid and writes an empty file.
  if (!buffer && count) return false;
  return WriteParts(name, {{buffer, count}});
}

bool File_WriteTwoParts(const char* name, const void* buffer1, uint32_t count1, const void* buffer2,
                        uint32_t count2) {
  if ((!buffer1 && count1) || (!buffer2 && count2)) return false;
  return WriteParts(name, {{buffer1, count1}, {buffer2, count2}});
}

// Reads the old content into memory and rewrites the whole file through WriteParts, so the cost
// grows with the file's size and not just with count.
bool File_Append(const char* name, const void* buffer, uint32_t count) {
  if (!buffer && count) return false;
  std::string real;
  if (!File_ResolvePath(name, false, &real)) return false;
  std::vector<uint8_t> old;
  if (PlatFs_Exists(real)) {
    PlatFile* f = PlatFs_OpenRead(real);
    if (!f) return false;
    const int64_t size = PlatFs_Size(f);
    size_t got = 0;
    // Part::count is 32 bits wide, so a larger old file cannot be passed on.
    bool ok = size >= 0 && size <= static_cast<int64_t>(UINT32_MAX);
    if (ok) {
      old.resize(static_cast<size_t>(size));
      ok = PlatFs_Read(f, old.data(), old.size(), &got) && got == old.size();
    }
    PlatFs_Close(f);
    // Must stop here: going on would replace the old file with incomplete content.
    if (!ok) return false;
  }
  return WriteParts(name, {{old.data(), static_cast<uint32_t>(old.size())}, {buffer, count}});
}

// ---------------------------------------------------------------------------
// [SECTION] folder index

namespace {

struct FolderIndex {
  std::set<std::string> folders;             // registered names, upper case
  std::map<std::string, std::string> names;  // upper-case base name -> real path
};

// A null pointer means that no index exists, which the users below test for. Access it only while
// holding FolderIndexLock.
std::unique_ptr<FolderIndex>& Index() {
  static std::unique_ptr<FolderIndex> index;
  return index;
}

// Deep enough for any real data tree; a guard against pathological nesting.
constexpr int kMaxScanDepth = 64;

// folder must end with "/", because entry names are appended directly. The caller holds the lock
// and supplies walked, which is shared by the whole recursion.
void ScanFolder(FolderIndex& index, const std::string& folder, int depth,
                std::set<std::pair<uint64_t, uint64_t>>& walked) {
  if (depth > kMaxScanDepth) return;
  uint64_t dev = 0, ino = 0;
  if (!PlatFs_FolderId(folder, &dev, &ino)) return;
  // Each folder is walked once, so links that lead back (or twice into the same
  // folder) neither loop nor multiply the walk.
  if (!walked.insert({dev, ino}).second) return;
  std::vector<PlatFsEntry> entries;
  if (PlatFs_ListFolder(folder, &entries)) {
    for (const PlatFsEntry& e : entries) {
      const std::string path = folder + e.name;
      if (e.isFolder) {
        ScanFolder(index, path + "/", depth + 1, walked);
      } else {
        // emplace keeps the first path for a key, so "a.png" in one folder hides "A.PNG" met later
        // in another. The key uses the game's encoding to match looked-up names, while the value
        // keeps the real path.
        index.names.emplace(File_UpperCaseName(PlatFs_NameToGame(e.name).c_str()), path);
      }
    }
  }
}

}  // namespace

// The index lock is a function-local static that sets itself up on first use, so neither call has
// work to do.
void File_InitLock() {}
void File_FreeLock() {}

void File_InitFolderIndex() {
  std::lock_guard<std::recursive_mutex> guard(FolderIndexLock());
  // Registered folder names vanish with the old index, so the folders must be registered again.
  Index() = std::make_unique<FolderIndex>();
}

void File_FreeFolderIndex() {
  std::lock_guard<std::recursive_mutex> guard(FolderIndexLock());
  Index().reset();
}

bool File_RegisterFolder(const char* folderName) {
  std::lock_guard<std::recursive_mutex> guard(FolderIndexLock());
  if (!Index() || !folderName || !*folderName) return false;
  const std::string key = File_UpperCaseName(folderName);
  // The name is recorded before the folder is looked up, so a missing folder also returns true and
  // is not searched for again until the index is recreated.
  if (!Index()->folders.insert(key).second) return true;
  const std::string& folder = ProgramFolder();
  std::string real;
  if (PlatFs_MapUnder(folder.substr(0, folder.size() - 1), folderName, true, &real)) {
    File_ScanFolder((real + "/").c_str());
  }
  return true;
}

void File_ScanFolder(const char* folderPath) {
  std::lock_guard<std::recursive_mutex> guard(FolderIndexLock());
  if (!Index() || !folderPath) return;
  std::string folder = folderPath;
  if (folder.empty() || folder.back() != '/') folder += '/';
  // Fresh for each call, so a repeated scan walks the folders again and adds new files, but paths
  // already indexed stay as they are.
  std::set<std::pair<uint64_t, uint64_t>> walked;
  ScanFolder(*Index(), folder, 0, walked);
}

namespace {
bool FindLoose(const char* name, std::string* out) {
  std::lock_guard<std::recursive_mutex> guard(FolderIndexLock());
  if (!Index() || !name) return false;
  // Any folder part of name is dropped: "x\y\a.png" finds whichever "A.PNG" was indexed first.
  const auto it = Index()->names.find(File_UpperCaseName(File_BaseName(name)));
  if (it == Index()->names.end()) return false;
  *out = it->second;
  return true;
}
}  // namespace

bool File_FindLoose(const char* name, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = '\0';
  std::string path;
  // The NUL needs room too: with outSize 260 a path of 259 bytes fits and one of 260 does not. On
  // failure out stays an empty string.
  if (!FindLoose(name, &path) || path.size() + 1 > outSize) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

namespace {
struct Reports {
  std::mutex lock;
  std::set<std::string> said;
};
Reports& TheReports() {
  static Reports r;
  return r;
}
}  // namespace

void File_ForgetReports() {
  Reports& r = TheReports();
  std::lock_guard<std::mutex> guard(r.lock);
  r.said.clear();
}

bool File_ReportUnusable(const char* name, const char* problem) {
  Reports& r = TheReports();
  const std::string key = name ? name : "";
  {
    std::lock_guard<std::mutex> guard(r.lock);
    // Inserting under the lock lets just one of several racing threads print. The key is the name
    // alone, case included, so a second problem with the same name stays silent.
    if (!r.said.insert(key).second) return false;
  }
  std::fprintf(stderr, "%s: %s\n", key.c_str(), problem ? problem : "cannot be used");
  std::fflush(stderr);
  return true;
}
