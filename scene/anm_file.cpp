// ANM loader: header parse, image table with name templates, stream walk.
#include "scene/anm_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/file_layer.h"
#include "scene/anm_services.h"

namespace {

const char kMagics[4][kAnmMagicBytes + 1] = {"ANM1", "ANM2", "ANM3", "ANM4"};

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Appends to out (capacity kAnmSlotNameBytes including the terminator).
struct NameOut {
  char* out;
  size_t len = 0;
  bool Put(char c) {
    if (len + 1 >= kAnmSlotNameBytes) return false;
    out[len++] = c;
    return true;
  }
  bool Put(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (!Put(s[i])) return false;
    return true;
  }
};

// Writes `digits` decimal digits of value, highest first.
bool PutDigits(NameOut& o, uint32_t value, int digits) {
  uint32_t pow = 1;
  for (int i = 1; i < digits; ++i) pow *= 10;
  for (int i = digits - 1; i >= 0; --i) {
    if (!o.Put(char('0' + (value / pow) % 10))) return false;
    pow /= 10;
  }
  return true;
}

// Parses a decimal count after DEFL/DEFR up to the closing percent sign.
bool ParseCount(const char*& p, size_t* n) {
  size_t v = 0;
  while (*p >= '0' && *p <= '9') {
    if (v < 1000000) v = v * 10 + size_t(*p - '0');  // anything this big copies the whole name
    ++p;
  }
  if (*p != '%') return false;
  ++p;
  *n = v;
  return true;
}

// One form after a percent sign; p points just after it and moves past the form.
bool ExpandForm(NameOut& o, const char*& p, const AnmTemplateContext& ctx) {
  const char* name = ctx.name;
  const size_t nameLen = size_t(std::find(name, name + sizeof ctx.name, '\0') - name);
  if (Upper(p[0]) == 'D' && Upper(p[1]) == 'E' && Upper(p[2]) == 'F') {
    p += 3;
    const char kind = Upper(*p);
    if (kind == '%') {
      ++p;
      return o.Put(name, nameLen);
    }
    if (kind != 'L' && kind != 'R') return false;
    ++p;
    size_t n = 0;
    if (!ParseCount(p, &n)) return false;
    if (n > nameLen) n = nameLen;
    return kind == 'L' ? o.Put(name, n) : o.Put(name + (nameLen - n), n);
  }
  if (Upper(*p) != 'P') return false;
  ++p;
  int index;
  if (*p >= '1' && *p <= '9') index = *p - '1';
  else if (*p == ':') index = 9;
  else return false;
  ++p;
  const int32_t raw = ctx.params[index];
  if (raw < 0) return false;  // the digit forms have no sign
  uint32_t value = uint32_t(raw);
  const char kind = Upper(*p);
  if (kind == '%') {
    ++p;
    if (value >= 1000000000u) return false;
    int digits = 1;
    for (uint32_t v = value; v >= 10; v /= 10) ++digits;
    return PutDigits(o, value, digits);
  }
  if (kind != 'D' && kind != 'U') return false;
  ++p;
  if (*p < '1' || *p > '9') return false;
  const int m = *p - '0';
  ++p;
  if (*p != '%') return false;
  ++p;
  uint32_t limit = 1;
  for (int i = 0; i < m; ++i) limit *= 10;  // m <= 9 fits in 32 bits
  if (kind == 'D') {
    value %= limit;
  } else {
    while (value >= limit) value /= 10;
  }
  return PutDigits(o, value, m);
}

// Slot byte and name of each entry; the entry table is clipped to the file.
void LoadEntries(AnmHeader* h, uint32_t count, int32_t filterKey,
                 const AnmTemplateContext* context) {
  const uint32_t first = Anm_EntriesOffset(h->version);
  const uint32_t fit = (h->size - first) / kAnmEntryBytes;
  if (count > fit) count = fit;
  const AnmServices& svc = Anm_Services();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = h->data + first + i * kAnmEntryBytes;
    const uint8_t slotByte = e[0];
    const uint32_t slot = slotByte & kAnmSlotMask;
    if (slot >= kAnmSlots) continue;  // the player has ten slots
    char raw[kAnmEntryNameBytes + 1];
    std::memcpy(raw, e + 1, kAnmEntryNameBytes);
    raw[kAnmEntryNameBytes] = 0;
    char expanded[kAnmSlotNameBytes];
    if (context) {
      if (!Anm_ExpandImageName(expanded, raw, context)) continue;
    } else {
      std::memcpy(expanded, raw, sizeof raw);
    }
    std::memcpy(h->imageNames[slot], expanded, kAnmSlotNameBytes);
    if (slotByte < kAnmNameOnlyBase) {
      // A later entry for the slot replaces the earlier image.
      if (h->images[slot] && svc.graphicRelease) svc.graphicRelease(h->images[slot]);
      h->images[slot] = nullptr;
      if (svc.loadGraphic && expanded[0])
        h->images[slot] = svc.loadGraphic(expanded, kAnmImageLoadFlags, filterKey);
    }
  }
}

int Parse(const uint8_t* image, uint32_t size, AnmHeader* h, int32_t filterKey,
          const AnmTemplateContext* context) {
  int32_t version = 0;
  if (image && size >= kAnmMagicBytes) {
    for (int v = 0; v < 4; ++v)
      if (std::memcmp(image, kMagics[v], kAnmMagicBytes) == 0) {
        version = v + 1;
        break;
      }
  }
  if (version == 0 || size < Anm_EntriesOffset(version)) return 0;
  h->version = version;
  h->data = image;
  h->size = size;
  const uint32_t count = ReadU32(image + 4);
  const uint32_t sections = Anm_SectionCount(version);
  for (uint32_t s = 0; s < kAnmMaxSections; ++s) {
    if (s >= sections) {
      h->sections[s] = kAnmNoSection;
      continue;
    }
    // An offset outside the file stays present but reads as the end of the
    // file, so a track started there ends at once (no fallback to another
    // section as for a missing one).
    const uint32_t off = ReadU32(image + 8 + 4 * s);
    h->sections[s] = off < size ? int64_t(off) : int64_t(size);
  }
  LoadEntries(h, count, filterKey, context);
  return 1;
}

}  // namespace

void AnmHeader::Clear() {
  std::memset(name, 0, sizeof name);
  version = 0;
  for (auto& s : sections) s = kAnmNoSection;
  data = nullptr;
  size = 0;
  owned.reset();
  std::memset(imageNames, 0, sizeof imageNames);
  for (auto& g : images) g = nullptr;
}

bool AnmHeader::ReadWord(int64_t offset, uint32_t* out) const {
  if (!data || offset < 0 || offset + 4 > int64_t(size)) return false;
  *out = ReadU32(data + offset);
  return true;
}

bool Anm_ExpandImageName(char* out, const char* templ, const AnmTemplateContext* context) {
  out[0] = 0;
  if (!templ) return false;
  AnmTemplateContext empty{};
  const AnmTemplateContext& ctx = context ? *context : empty;
  NameOut o{out};
  const char* p = templ;
  while (*p) {
    if (*p != '%') {
      if (!o.Put(*p++)) {
        out[0] = 0;
        return false;
      }
      continue;
    }
    ++p;
    if (!ExpandForm(o, p, ctx)) {
      out[0] = 0;
      return false;
    }
  }
  out[o.len] = 0;
  return true;
}

int Anm_LoadMemory(const uint8_t* image, uint32_t size, AnmHeader* header, int32_t filterKey,
                   const AnmTemplateContext* context) {
  if (!header) return 0;
  header->Clear();
  if (!Parse(image, size, header, filterKey, context)) {
    header->Clear();
    return 0;
  }
  return 1;
}

int Anm_LoadFile(const char* name, AnmHeader* header, int32_t filterKey,
                 const AnmTemplateContext* context) {
  if (!header) return 0;
  header->Clear();
  if (!name || !name[0]) return 0;
  // The file layer keeps every relative name inside the program folder.
  const std::string path = std::string("graph\\") + name;
  uint32_t size = 0;
  uint8_t* raw = File_LoadWhole(path.c_str(), "archive.dat", &size);
  if (!raw) return 0;
  auto buffer = std::make_shared<std::vector<uint8_t>>(raw, raw + size);
  File_FreeWhole(raw);
  if (!Parse(buffer->data(), uint32_t(buffer->size()), header, filterKey, context)) {
    header->Clear();
    return 0;
  }
  header->owned = std::move(buffer);
  std::strncpy(header->name, name, sizeof header->name - 1);
  return 1;
}

bool Anm_StreamHasImageCommand(const AnmHeader& header, int64_t offset) {
  uint32_t word;
  while (header.ReadWord(offset, &word)) {
    if (Anm_IsImageCommand(word)) return true;
    const uint32_t size = Anm_CommandSize(word);
    if (word == kAnmEnd || size == 0) return false;
    offset += size;
  }
  return false;
}

bool Anm_IsTransformOnly(const AnmHeader* header) {
  if (!header) return true;
  for (int64_t s : header->sections)
    if (s != kAnmNoSection && Anm_StreamHasImageCommand(*header, s)) return false;
  return true;
}
