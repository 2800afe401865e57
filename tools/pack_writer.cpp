// Pack writer (see tools/pack_writer.h). The one writer of the pack format;
// the reader is core/arc_pack.cpp.
#include "tools/pack_writer.h"

#include <cstring>
#include <set>

#include "core/base/arc_pack.h"
#include "core/base/file_layer.h"
#include "platform/plat_fs.h"
#include "tools/tool_common.h"

namespace {

// The result is always false, so a check can report and leave in one return. error may be null;
// the reason is then dropped.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool PackWriter_CheckName(const std::string& name, uint32_t nameWidth, std::string* error) {
  if (name.empty()) return Fail(error, "empty entry name");
  // One byte of the field is kept for the closing NUL, so a width of 16 takes names of up to 15
  // bytes.
  if (name.size() > nameWidth - 1)
    return Fail(error, "entry name \"" + name + "\" is longer than " + std::to_string(nameWidth - 1) + " bytes");
  if (name.find('\0') != std::string::npos) return Fail(error, "entry name contains a NUL byte");
  // Steps by whole characters, because the second byte of a Shift-JIS character can equal a
  // backslash. The NUL check above makes sure this walk reaches the end of the name.
  for (const char* p = name.c_str(); *p;) {
    const size_t n = PlatFs_CharLen(p);
    if (n == 1 && (*p == '\\' || *p == '/'))
      return Fail(error, "entry name \"" + name + "\" contains a folder separator");
    p += n;
  }
  return true;
}

bool PackWriter_Build(const std::vector<PackWriterEntry>& entries, uint32_t nameWidth, std::vector<uint8_t>* out,
                      std::string* error) {
  if (!out) return Fail(error, "no output");
  if (nameWidth != kPackNameWidthWide && nameWidth != kPackNameWidthNarrow)
    return Fail(error, "name width must be 16 or 32");
  std::set<std::string> seen;
  uint64_t dataBytes = 0;
  for (const PackWriterEntry& e : entries) {
    if (!PackWriter_CheckName(e.name, nameWidth, error)) return false;
    // Both spellings are reduced to upper case first, so a.dat after A.DAT counts as a repeat.
    if (!seen.insert(File_UpperCaseName(e.name.c_str())).second)
      return Fail(error, "entry name \"" + e.name + "\" repeats (names match ignoring case)");
    dataBytes += e.data.size();
  }
  const uint64_t count = entries.size();
  const uint64_t indexBytes = kPackHeaderSize + count * (nameWidth + kPackPairSize);
  // The sum is taken in 64 bits, and this limit is what lets the count, offsets and sizes below be
  // cast to 32 bits without loss.
  if (indexBytes + dataBytes > UINT32_MAX) return Fail(error, "pack would exceed 4 GiB");

  // The zero fill also supplies the padding and closing NUL of each name.
  out->assign(static_cast<size_t>(indexBytes), 0);
  std::memcpy(out->data(), kPackSignature, kPackWidthMarkerOffset);
  (*out)[kPackWidthMarkerOffset] = nameWidth == kPackNameWidthWide ? kPackWideMarker : kPackNarrowMarker;
  Tool::PutU32(*out, kPackCountOffset, static_cast<uint32_t>(count));
  // Offsets count from the start of the data, not of the file: entries of 10 and 5 bytes get 0 and
  // 10.
  uint32_t offset = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PackWriterEntry& e = entries[i];
    std::memcpy(out->data() + kPackHeaderSize + i * nameWidth, e.name.data(), e.name.size());
    // The offset and size pairs form a second table behind all the names.
    const size_t pair = kPackHeaderSize + static_cast<size_t>(count) * nameWidth + i * kPackPairSize;
    Tool::PutU32(*out, pair, offset);
    Tool::PutU32(*out, pair + 4, static_cast<uint32_t>(e.data.size()));
    offset += static_cast<uint32_t>(e.data.size());
  }
  // The order must be that of the loop above, or the offsets would point at other entries' data.
  for (const PackWriterEntry& e : entries) out->insert(out->end(), e.data.begin(), e.data.end());
  return true;
}

bool PackWriter_WriteFile(const std::string& path, const std::vector<PackWriterEntry>& entries,
                          uint32_t nameWidth, std::string* error) {
  std::vector<uint8_t> bytes;
  // The file is touched only after the whole pack was built, so a refused entry leaves an existing
  // pack as it was.
  if (!PackWriter_Build(entries, nameWidth, &bytes, error)) return false;
  if (!Tool::WriteFile(path, bytes)) return Fail(error, "cannot write " + path);
  return true;
}
