/*
 * Holds the decoded graphic definitions in one table behind a mutex and finds them by name. A
 * look-up tries the table first and then a text definition in the graph folder, which is parsed on
 * each call and not added to the table. Results are copied out, so callers keep no pointer into a
 * table that a reload may replace.
 */
#include "graphics/gdef_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/def_records.h"
#include "core/base/file_layer.h"
#include "graphics/gdef_format.h"

namespace {

std::mutex& DefLock() {
  static std::mutex lock;
  return lock;
}

// Records decoded once at load; the look-up compares their stored names.
std::vector<GraphicDef>& Table() {
  static std::vector<GraphicDef> table;
  return table;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// Letter case is ignored for single-byte letters only; a Shift-JIS trail byte
// is compared as it is.
bool SameNameNoCase(const char* a, const char* b, size_t limit) {
  bool trail = false;
  for (size_t i = 0; i < limit; ++i) {
    const char ca = a[i], cb = b[i];
    // Equal only if both names end at the same place; a mere prefix does not match.
    if (!ca || !cb) return ca == cb;
    if (trail) {
      if (ca != cb) return false;
      trail = false;
      continue;
    }
    if (Upper(ca) != Upper(cb)) return false;
    const auto u = static_cast<uint8_t>(ca);
    // These ranges are Shift-JIS lead bytes. After 0x83, the bytes 0x41 and 0x61 belong to
    // different characters, though alone they are A and a.
    trail = (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
  }
  return true;
}

// Assembled bytewise as little-endian, so neither alignment nor the host's byte order matters.
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

void Tex_InitDefTable() {
  std::lock_guard<std::mutex> guard(DefLock());
  Table().clear();
}

bool Tex_LoadDefTable(const uint8_t* image, size_t size) {
  std::lock_guard<std::mutex> guard(DefLock());
  std::vector<GraphicDef>& table = Table();
  // Emptied first, so every failure below leaves no definitions rather than the old ones.
  table.clear();
  table.shrink_to_fit();
  if (!image || size < kGraphicBinHeaderSize) return false;
  const uint64_t count = Read32(image + kGraphicBinCountOffset);
  // Dividing the space left avoids multiplying an unchecked count, and keeps each record read
  // below inside the image.
  if (count > (size - kGraphicBinHeaderSize) / kGraphicDefSize) return false;
  std::vector<GraphicDef> records;
  try {
    records.resize(size_t(count));
  } catch (...) {
    return false;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (!Def_ReadGraphicDef(image + kGraphicBinHeaderSize + i * kGraphicDefSize, kGraphicDefSize, &records[i]))
      return false;
  }
  table.swap(records);
  return true;
}

bool Tex_LoadDefTableFile() {
  uint32_t size = 0;
  uint8_t* image = File_LoadWhole(kGraphicBinFile, "archive.dat", &size);
  if (!image) {
    // The mutex is not re-entrant, so this function calls the locking ones without holding it.
    Tex_InitDefTable();
    return false;
  }
  const bool ok = Tex_LoadDefTable(image, size);
  File_FreeWhole(image);
  return ok;
}

void Tex_FreeDefTable() {
  std::lock_guard<std::mutex> guard(DefLock());
  Table().clear();
  Table().shrink_to_fit();
}

int32_t Tex_DefTableCount() {
  std::lock_guard<std::mutex> guard(DefLock());
  return int32_t(Table().size());
}

bool Tex_FindGraphicDef(const char* name, GraphicDef* out) {
  if (!name || !*name || !out) return false;
  const size_t length = strnlen(name, kFilePathMax);
  // The folder takes 6 characters, the extension 4 and the terminator 1, leaving kFilePathMax - 11
  // for the name.
  const size_t room = kFilePathMax - std::strlen(kGraphicDefFolder) - std::strlen(kGraphicDefExtension) - 1;
  {
    std::lock_guard<std::mutex> guard(DefLock());
    for (const GraphicDef& def : Table()) {
      // The length test refuses a name that fills the whole field or runs past it, which the
      // bounded comparison alone would accept on its leading bytes.
      if (SameNameNoCase(def.defName, name, sizeof def.defName) && length < sizeof def.defName) {
        *out = def;
        return true;
      }
    }
  }
  if (length > room) return false;
  const std::string path = std::string(kGraphicDefFolder) + name + kGraphicDefExtension;
  uint32_t size = 0;
  uint8_t* text = File_LoadWhole(path.c_str(), "archive.dat", &size);
  if (!text) return false;
  // Parsed into a scratch record so that a text that does not parse leaves the caller's as it was.
  auto* def = static_cast<GraphicDef*>(std::calloc(1, sizeof(GraphicDef)));
  bool ok = false;
  if (def) {
    ok = Def_ParseGraphicDefinition(reinterpret_cast<const char*>(text), def);
    if (ok) *out = *def;
    std::free(def);
  }
  File_FreeWhole(text);
  return ok;
}
