/*
 * Reads, writes, lists and deletes files in the configured save folder. Access by name goes
 * through SavFs_Path, which refuses names that are not plain and joins the rest to the path from
 * Folder; of the functions here only SavFs_Write has the folder made. Writing fills a temporary
 * file beside the target and renames it into place at the end. Failures come back as false or an
 * empty list.
 */
#include "screens/sav_folder.h"

#include <cstring>

#include "core/base/cfg_config.h"
#include "platform/plat_fs.h"

namespace {

bool PlainName(const char* name) {
  if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strpbrk(name, "/\\") == nullptr;
}

// Trailing slashes are cut off the mapped path, but a lone "/" stays. *real is set only on
// success.
bool Folder(bool create, std::string* real) {
  const std::string& folder = Cfg_GetSaveFolder();
  if (folder.empty()) return false;
  std::string path;
  if (!PlatFs_MapPath(folder.c_str(), false, &path)) return false;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (create && !PlatFs_MakeFolder(path)) return false;
  *real = path;
  return true;
}

}  // namespace

bool SavFs_Path(const char* name, bool create, std::string* real) {
  if (!PlainName(name) || !real) return false;
  std::string folder;
  if (!Folder(create, &folder)) return false;
  // The file's own letter case on disk wins, as for every other game file.
  return PlatFs_MapUnder(folder, name, false, real);
}

bool SavFs_ReadWhole(const char* name, size_t max_size, std::vector<uint8_t>* out) {
  std::string real;
  if (!out || !SavFs_Path(name, false, &real)) return false;
  PlatFile* f = PlatFs_OpenRead(real);
  if (!f) return false;
  const int64_t size = PlatFs_Size(f);
  // The limit is tested before the buffer is sized, so an oversized file costs no memory.
  bool ok = size >= 0 && static_cast<uint64_t>(size) <= max_size;
  size_t got = 0;
  if (ok) {
    out->assign(static_cast<size_t>(size), 0);
    // A short read counts as a failure, and out is then emptied.
    ok = PlatFs_Read(f, out->data(), out->size(), &got) && got == out->size();
  }
  PlatFs_Close(f);
  if (!ok) out->clear();
  return ok;
}

std::string SavFs_BackupName(const char* name) { return std::string(name ? name : "") + ".bak"; }

bool SavFs_Write(const char* name, const SavFsPart* parts, size_t count, bool keep_previous) {
  std::string real;
  if (!SavFs_Path(name, true, &real)) return false;
  const std::string temp = real + ".vstmp";
  PlatFile* f = PlatFs_OpenWrite(temp);
  if (!f) return false;
  bool ok = true;
  // Empty parts are skipped, so their data pointer is not used.
  for (size_t i = 0; i < count && ok; ++i) ok = !parts[i].size || PlatFs_Write(f, parts[i].data, parts[i].size);
  // The data must be on disk before the renames below, or a crash could leave the final name on an
  // incomplete file.
  ok = ok && PlatFs_Sync(f);
  PlatFs_Close(f);
  if (ok && keep_previous && PlatFs_Exists(real)) {
    std::string backup;
    const std::string bakName = SavFs_BackupName(name);
    ok = SavFs_Path(bakName.c_str(), false, &backup) && PlatFs_Rename(real, backup);
  }
  ok = ok && PlatFs_Rename(temp, real);
  if (!ok) PlatFs_Remove(temp);
  return ok;
}

bool SavFs_Exists(const char* name) {
  std::string real;
  return SavFs_Path(name, false, &real) && PlatFs_Exists(real);
}

bool SavFs_Remove(const char* name) {
  std::string real;
  return SavFs_Path(name, false, &real) && PlatFs_Remove(real);
}

bool SavFs_ModifiedTime(const char* name, int64_t* ms) {
  std::string real;
  return SavFs_Path(name, false, &real) && PlatFs_ModifiedTime(real, ms);
}

std::vector<std::string> SavFs_List() {
  std::vector<std::string> names;
  std::string folder;
  std::vector<PlatFsEntry> entries;
  if (!Folder(false, &folder) || !PlatFs_ListFolder(folder, &entries)) return names;
  for (const PlatFsEntry& e : entries)
    if (!e.isFolder) names.push_back(e.name);
  return names;
}
