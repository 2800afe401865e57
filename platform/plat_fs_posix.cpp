// POSIX implementation of the file system door (platform/plat_fs.h).
#include "platform/plat_fs.h"

#include "platform/plat_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

// The handle that OpenRead and OpenWrite create with new and PlatFs_Close deletes; fd is the
// descriptor it owns.
struct PlatFile {
  int fd = -1;
};

namespace {

// Folds to upper case, so 'a' (97) becomes 65. In the sort of PlatFs_ListFolder this puts '_'
// (0x5F) after the letters of either case.
unsigned char FoldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// True when s is well-formed UTF-8 (ASCII included).
bool IsUtf8(const char* s) {
  // The lead byte sets the length n, and the next n - 1 bytes must be continuation bytes. A NUL
  // inside a character fails that test, so the scan stops before it could run past the end of the
  // string. 0xC0 and 0xC1 are refused as lead bytes.
  for (auto p = reinterpret_cast<const unsigned char*>(s); *p;) {
    size_t n = 0;
    if (*p < 0x80) n = 1;
    else if (*p >= 0xC2 && *p <= 0xDF) n = 2;
    else if (*p >= 0xE0 && *p <= 0xEF) n = 3;
    else if (*p >= 0xF0 && *p <= 0xF4) n = 4;
    else return false;
    for (size_t i = 1; i < n; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += n;
  }
  return true;
}

// Splits a path into components. Game names are Shift-JIS, where a trail byte
// may be 0x5C, so double-byte characters are stepped over whole; a path that
// is well-formed UTF-8 (a folder of this system) splits byte by byte, since no
// UTF-8 character holds 0x5C or 0x2F and a Shift-JIS lead byte is never
// followed by 0x5C in valid UTF-8.
std::vector<std::string> SplitComponents(const char* path) {
  std::vector<std::string> parts;
  std::string cur;
  // Decided once for the whole path, because a mix of the two stepping rules could cut a character
  // in half. The bytes 0x83 0x5C are not UTF-8, so they are stepped over as one character and the
  // 0x5C does not split the name.
  const bool utf8 = IsUtf8(path);
  for (const char* p = path; *p;) {
    const size_t n = utf8 ? 1 : PlatFs_CharLen(p);
    if (n == 1 && IsSeparator(*p)) {
      // Empty components are dropped, so "\save\\a" gives "save" and "a". PlatFs_MapUnder relies
      // on this to keep a leading separator inside its root.
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
      ++p;
      continue;
    }
    cur.append(p, n);
    p += n;
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Looks at the entry itself and not at what a link points to, so a dangling link counts as
// existing here, unlike in PlatFs_Exists.
bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// An empty base stands for the current directory and leaves the name relative; a base of "/" gets
// no second slash.
std::string JoinPath(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

bool HasHighBytes(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// UTF-8 names fold ASCII letters only; every other byte must match.
bool Utf8NamesEqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (FoldAscii(static_cast<unsigned char>(*a)) != FoldAscii(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// Finds the entry of folder that equals name ignoring case: a name stored in
// Shift-JIS first, else one stored in UTF-8 (how files with Japanese names
// usually arrive on this system). The first in byte order wins so the choice
// is stable.
bool FindNoCase(const std::string& folder, const std::string& name, std::string* real) {
  std::string utf8;
  // The second spelling is worth trying only for names with non-ASCII bytes, since pure ASCII
  // reads the same in both encodings.
  const bool tryUtf8 = HasHighBytes(name) && Plat_SjisToUtf8(name, &utf8) && utf8 != name;
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return false;
  bool found = false, foundSjis = false;
  // The whole folder is read even after a match, because readdir returns entries in no fixed
  // order. With "data.bin" and "Data.bin" on disk, a search for "DATA.BIN" gives "Data.bin", as
  // 'D' sorts below 'd'. real is compared only once found is set, so its old content does not
  // matter.
  while (dirent* e = readdir(d)) {
    const bool sjis = PlatFs_NamesEqualNoCase(e->d_name, name.c_str());
    if (!sjis && !(tryUtf8 && Utf8NamesEqualNoCase(e->d_name, utf8.c_str()))) continue;
    // A Shift-JIS match beats a UTF-8 one; among equals the lower name wins.
    const bool better = !found || (sjis && !foundSjis) ||
                        (sjis == foundSjis && std::strcmp(e->d_name, real->c_str()) < 0);
    if (better) {
      *real = e->d_name;
      found = true;
      foundSjis = sjis;
    }
  }
  closedir(d);
  return found;
}

// Walks down one component at a time, with base as the real path so far. The callers deal with
// ".." beforehand, as it gets no special treatment here. out is written only on success.
bool MapComponents(std::string base, const std::vector<std::string>& parts, bool mustExist, std::string* out) {
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part == ".") continue;
    std::string next = JoinPath(base, part);
    // The exact spelling is tried first, which saves reading the folder and makes it win over an
    // entry that differs in case.
    if (!EntryExists(next)) {
      std::string real;
      if (FindNoCase(base, part, &real)) {
        // From here on the spelling on disk is used, so the next lookup opens the folder that
        // really exists.
        next = JoinPath(base, real);
      } else if (!(last && !mustExist)) {
        return false;
      }
    }
    base = next;
  }
  *out = base;
  return true;
}

}  // namespace

// Steps through both names one character at a time. Bytes 0x83 0x61 and 0x83 0x41 differ here,
// although their trail bytes look like 'a' and 'A'.
bool PlatFs_NamesEqualNoCase(const char* a, const char* b) {
  for (;;) {
    const size_t na = PlatFs_CharLen(a);
    const size_t nb = PlatFs_CharLen(b);
    if (na != nb) return false;
    if (na == 2) {
      if (a[0] != b[0] || a[1] != b[1]) return false;
    } else {
      if (FoldAscii(static_cast<unsigned char>(*a)) != FoldAscii(static_cast<unsigned char>(*b))) return false;
      // Both characters are equal at this point, so a NUL in a means b ends here too. A shorter
      // name has already failed on the line above, since its NUL equals no other byte.
      if (*a == '\0') return true;
    }
    a += na;
    b += nb;
  }
}

std::string PlatFs_NameToGame(const std::string& diskName) {
  if (!HasHighBytes(diskName)) return diskName;
  std::string sjis;
  // A name that does not convert is returned with its bytes unchanged, so a name already in
  // Shift-JIS passes through.
  if (Plat_Utf8ToSjis(diskName, &sjis)) return sjis;
  return diskName;
}

bool PlatFs_MapUnder(const std::string& root, const char* relative, bool mustExist, std::string* out) {
  if (!relative || !out) return false;
  const auto parts = SplitComponents(relative);
  // Nothing is left of "" or of a path made of separators alone, and the root itself is not a
  // valid answer.
  if (parts.empty()) return false;
  // Checked on whole components before the disk is touched: "a\..\b" is refused, while a name such
  // as "..a" is allowed.
  for (const auto& p : parts)
    if (p == "..") return false;
  return MapComponents(root.empty() ? std::string(".") : root, parts, mustExist, out);
}

bool PlatFs_MapPath(const char* path, bool mustExist, std::string* out) {
  if (!path || !out || !*path) return false;
  // A path that exists as written is returned untouched, before any splitting or case matching.
  if (EntryExists(path)) {
    *out = path;
    return true;
  }
  const auto parts = SplitComponents(path);
  // A leading backslash counts as the system root just like a slash. An empty base makes the
  // lookup start in the current directory.
  std::string base = IsSeparator(path[0]) ? "/" : "";
  // A path of separators alone, such as a single backslash, maps to "/".
  if (parts.empty()) {
    *out = base;
    return !base.empty();
  }
  // "." and ".." are kept for the system to resolve; only names are matched.
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string next = JoinPath(base, parts[i]);
    if (parts[i] != "." && parts[i] != ".." && !EntryExists(next)) {
      std::string real;
      if (FindNoCase(base, parts[i], &real)) {
        next = JoinPath(base, real);
      } else if (!(last && !mustExist)) {
        return false;
      }
    }
    base = next;
  }
  *out = base;
  return true;
}

std::string PlatFs_ExecutablePath() {
  char buf[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string PlatFs_ExecutableFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  // Keeps the slash, so "/opt/game/run" gives "/opt/game/" and a file name can be appended
  // directly.
  return path.substr(0, slash + 1);
}

PlatFile* PlatFs_OpenRead(const std::string& realPath) {
  // Non-blocking so that a FIFO or device under a data name cannot stall the
  // open; only regular files are accepted, then reads block normally.
  const int fd = open(realPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  // Asks the open descriptor and not the path, so the file checked is the one that will be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  // Clears just this flag and keeps the other status flags as they are.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto* f = new PlatFile;
  f->fd = fd;
  return f;
}

// Old content is gone as soon as the open succeeds, even if nothing is written afterwards. The
// mode 0644 applies to a new file and is narrowed by the process umask.
PlatFile* PlatFs_OpenWrite(const std::string& realPath) {
  const int fd = open(realPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  auto* f = new PlatFile;
  f->fd = fd;
  return f;
}

// Ends the life of the handle, so the pointer must not be used again. Null is accepted.
void PlatFs_Close(PlatFile* f) {
  if (!f) return;
  if (f->fd >= 0) close(f->fd);
  delete f;
}

bool PlatFs_Read(PlatFile* f, void* buffer, size_t count, size_t* delivered) {
  size_t got = 0;
  if (delivered) *delivered = 0;
  if (!f || (!buffer && count)) return false;
  auto* dst = static_cast<char*>(buffer);
  // One read may return less than asked, so it repeats until count bytes or the end. For 16 bytes
  // from a 10-byte file, the first pass gets 10, the next gets 0, and the result is true with 10
  // delivered.
  while (got < count) {
    const ssize_t n = read(f->fd, dst + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes that arrived before the error are still reported, and the file position has moved
      // past them.
      if (delivered) *delivered = got;
      return false;
    }
    if (n == 0) break;  // end of file: a short read, reported by the count
    got += static_cast<size_t>(n);
  }
  if (delivered) *delivered = got;
  return true;
}

bool PlatFs_Write(PlatFile* f, const void* buffer, size_t count) {
  if (!f || (!buffer && count)) return false;
  const auto* src = static_cast<const char*>(buffer);
  size_t done = 0;
  // Carries on after a partial write. On failure some bytes may already be in the file, and the
  // caller is not told how many.
  while (done < count) {
    const ssize_t n = write(f->fd, src + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Treated as a failure, since retrying without progress could loop forever.
    if (n == 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool PlatFs_Sync(PlatFile* f) { return f && fsync(f->fd) == 0; }

int64_t PlatFs_Seek(PlatFile* f, int64_t offset, PlatFsWhence whence) {
  if (!f) return -1;
  const int w = whence == PlatFsWhence::kBegin ? SEEK_SET : whence == PlatFsWhence::kCurrent ? SEEK_CUR : SEEK_END;
  const off_t r = lseek(f->fd, static_cast<off_t>(offset), w);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t PlatFs_Size(PlatFile* f) {
  if (!f) return -1;
  struct stat st;
  // Reads the size without moving the file position, which seeking to the end would do.
  if (fstat(f->fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool PlatFs_ListFolder(const std::string& realFolder, std::vector<PlatFsEntry>* out) {
  if (!out) return false;
  // Cleared first, so old entries do not survive when the folder cannot be opened.
  out->clear();
  DIR* d = opendir(realFolder.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    // stat follows links, so a link to a folder is listed as a folder with the identity of its
    // target. That identity is what lets a caller notice a loop.
    if (stat(JoinPath(realFolder, e->d_name).c_str(), &st) != 0) continue;
    // Devices, FIFOs and sockets are left out.
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    PlatFsEntry entry;
    entry.name = e->d_name;
    entry.isFolder = S_ISDIR(st.st_mode);
    entry.device = static_cast<uint64_t>(st.st_dev);
    entry.inode = static_cast<uint64_t>(st.st_ino);
    out->push_back(std::move(entry));
  }
  closedir(d);
  std::sort(out->begin(), out->end(), [](const PlatFsEntry& a, const PlatFsEntry& b) {
    const size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
      const unsigned char x = FoldAscii(static_cast<unsigned char>(a.name[i]));
      const unsigned char y = FoldAscii(static_cast<unsigned char>(b.name[i]));
      if (x != y) return x < y;
    }
    // With an equal folded beginning, the shorter name comes first: "ab" before "ABC".
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    // Names that differ only in case fall back to byte order, "A" before "a", so the result does
    // not depend on the order of readdir.
    return a.name < b.name;
  });
  return true;
}

// An inode number is unique only within its device, so both values are needed to compare folders.
// Either pointer may be null.
bool PlatFs_FolderId(const std::string& realFolder, uint64_t* device, uint64_t* inode) {
  struct stat st;
  if (stat(realFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (device) *device = static_cast<uint64_t>(st.st_dev);
  if (inode) *inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

// Follows links, so a dangling link does not exist here.
bool PlatFs_Exists(const std::string& realPath) {
  struct stat st;
  return stat(realPath.c_str(), &st) == 0;
}

// An existing file at the target is replaced. Moving to another file system fails, as rename
// copies no data.
bool PlatFs_Rename(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

// For files and links; a link is removed itself and its target stays.
bool PlatFs_Remove(const std::string& realPath) { return unlink(realPath.c_str()) == 0; }

bool PlatFs_MakeFolder(const std::string& realPath) {
  if (mkdir(realPath.c_str(), 0755) == 0) return true;
  struct stat st;
  // errno is tested first because stat may overwrite it. EEXIST is also set when a file has the
  // name, hence the folder check.
  return errno == EEXIST && stat(realPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Regular files only. The nanoseconds are cut down to whole milliseconds: 5 s and 250000000 ns
// give 5250.
bool PlatFs_ModifiedTime(const std::string& realPath, int64_t* msOut) {
  struct stat st;
  if (!msOut || stat(realPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *msOut = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return true;
}
