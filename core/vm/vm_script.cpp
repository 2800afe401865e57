/*
 * Owns padded copies of the three script images and turns raw script operands into checked
 * pointers into them. Vm_SetScriptImages copies and prepares all three before it publishes the
 * globals, so the accessors see either a full set or nothing. The accessors bounds-check against
 * the published sizes, not against the padding. Loading or freeing again invalidates the pointers
 * handed out earlier, including instruction pointers.
 */
#include "core/vm/vm_script.h"

#include <bit>
#include <cstring>
#include <vector>

#include "core/base/data_keys.h"
#include "core/base/sys_util.h"

static_assert(std::endian::native == std::endian::little, "script words are read in place as little-endian");

// These are views into the word vectors below, which own the bytes, so both must be changed
// together.
const uint8_t* g_ScriptBase = nullptr;
uint32_t g_ScriptSize = 0;
const uint8_t* g_FileNameTable = nullptr;
uint32_t g_FileNameTableSize = 0;
const char* g_TextPool = nullptr;
uint32_t g_TextPoolSize = 0;
uint32_t g_ScriptReservedOffset = 0;

namespace {

// Word storage keeps the instruction image 4-byte aligned.
std::vector<uint32_t> g_scriptWords;
std::vector<uint32_t> g_nameWords;
std::vector<uint32_t> g_textWords;

// Zero-fills the buffer before copying, which is what makes the padding and the reserved area
// start as zeros. The size limit keeps the later casts to 32 bits exact.
bool CopyPadded(std::vector<uint32_t>& dst, const void* src, size_t size, size_t reserved = 0) {
  if (size > 0x7FFFFFF0u) return false;
  try {
    // Rounds up to whole words: 10 bytes with nothing reserved need 1050 bytes and get 263 words,
    // or 1052 bytes.
    dst.assign((size + reserved + kScriptImagePadBytes + 3) / 4, 0u);
  } catch (...) {
    return false;
  }
  if (size) std::memcpy(dst.data(), src, size);
  return true;
}

uint32_t ReadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

int Vm_SetScriptImages(const void* scenario, size_t scenarioSize, const void* fileNames, size_t fileNamesSize,
                       const void* textPool, size_t textPoolSize, bool textScrambled) {
  // The old images go first, so the arguments must not point into them, and a failed call leaves
  // nothing loaded.
  Vm_FreeScriptData();
  if (!scenario || scenarioSize < kScriptHeaderBytes || !fileNames || fileNamesSize < kFileNameHeaderBytes ||
      (!textPool && textPoolSize)) {
    return 0;
  }
  // The reserved area follows the image's last word and one zero word.
  const size_t reservedAt = ((scenarioSize + 3) & ~size_t{3}) + 4;
  // For a 101-byte image reservedAt is 104 + 4 = 108, and the extra space asked for is 7 + 128 =
  // 135 bytes, which reaches exactly to the end of the reserved area.
  if (!CopyPadded(g_scriptWords, scenario, scenarioSize, reservedAt - scenarioSize + kScriptReservedBytes) ||
      !CopyPadded(g_nameWords, fileNames, fileNamesSize) || !CopyPadded(g_textWords, textPool, textPoolSize)) {
    Vm_FreeScriptData();
    return 0;
  }
  uint8_t* names = reinterpret_cast<uint8_t*>(g_nameWords.data());
  // A record without its terminator would run into the next one.
  for (size_t at = kFileNameHeaderBytes; at + kFileNameRecordBytes <= fileNamesSize; at += kFileNameRecordBytes) {
    names[at + kFileNameRecordBytes - 1] = 0;
  }
  uint8_t* text = reinterpret_cast<uint8_t*>(g_textWords.data());
  // Works on the private copy and stops at the pool's size, so the caller's bytes stay as they
  // were and the zeros after the pool still terminate the last string.
  if (textScrambled) File_XorDescramble(text, textPoolSize, DataKeys::kTextPoolKey);

  g_ScriptBase = reinterpret_cast<const uint8_t*>(g_scriptWords.data());
  // Rounded down, so trailing bytes that do not fill a word are not treated as an instruction: 101
  // bytes count as 100.
  g_ScriptSize = static_cast<uint32_t>(scenarioSize & ~size_t{3});
  g_ScriptReservedOffset = static_cast<uint32_t>(reservedAt);
  g_FileNameTable = names;
  g_FileNameTableSize = static_cast<uint32_t>(fileNamesSize);
  g_TextPool = reinterpret_cast<const char*>(text);
  g_TextPoolSize = static_cast<uint32_t>(textPoolSize);
  return 1;
}

void Vm_FreeScriptData() {
  g_scriptWords = {};
  g_nameWords = {};
  g_textWords = {};
  g_ScriptBase = nullptr;
  g_ScriptSize = 0;
  g_ScriptReservedOffset = 0;
  g_FileNameTable = nullptr;
  g_FileNameTableSize = 0;
  g_TextPool = nullptr;
  g_TextPoolSize = 0;
}

uint32_t Vm_GetReadFlagCount() { return g_ScriptBase ? ReadWord(g_ScriptBase + kScriptReadFlagCountOffset) : 0; }
uint32_t Vm_GetFileFlagCount() {
  return g_FileNameTable ? ReadWord(g_FileNameTable + kFileNameFlagCountOffset) : 0;
}

const uint32_t* Vm_GetFirstInstruction() {
  return g_ScriptBase ? reinterpret_cast<const uint32_t*>(g_ScriptBase + kScriptHeaderBytes) : nullptr;
}

const uint32_t* Vm_ScriptEnd() {
  return g_ScriptBase ? reinterpret_cast<const uint32_t*>(g_ScriptBase + g_ScriptSize) : nullptr;
}

bool Vm_FileNameRef(uint32_t raw, const char** out) {
  *out = nullptr;
  const int32_t n = static_cast<int32_t>(raw);
  if (n <= 0) return true;
  // Name 3 starts at 16 + 2 * 32 = 80. The product is taken in 64 bits because n = 0x08000001
  // would wrap to record 0 in 32 bits and pass the check below.
  const uint64_t at = kFileNameHeaderBytes + static_cast<uint64_t>(n - 1) * kFileNameRecordBytes;
  if (!g_FileNameTable || at + kFileNameRecordBytes > g_FileNameTableSize) return false;
  *out = reinterpret_cast<const char*>(g_FileNameTable + at);
  return true;
}

bool Vm_TextRef(uint32_t raw, const char** out) {
  *out = nullptr;
  // Offset 0 means no text, so a string at the very start of the pool cannot be reached.
  if (raw == 0) return true;
  if (!g_TextPool || raw >= g_TextPoolSize) return false;
  *out = g_TextPool + raw;
  return true;
}

// Folds "none" and "out of range" into null; callers that must tell them apart use Vm_FileNameRef.
const char* Vm_GetFileName(int32_t n) {
  const char* p = nullptr;
  return Vm_FileNameRef(static_cast<uint32_t>(n), &p) ? p : nullptr;
}

const char* Vm_GetText(uint32_t offset) {
  const char* p = nullptr;
  return Vm_TextRef(offset, &p) ? p : nullptr;
}

const uint32_t* Vm_JumpTarget(uint32_t offset) {
  if (!g_ScriptBase || (offset & 3u) || offset < kScriptHeaderBytes) return nullptr;
  const bool inImage = offset < g_ScriptSize;
  // The first test keeps the unsigned subtraction from wrapping. For a 101-byte image, offsets 108
  // to 232 pass in steps of 4, while the zero word at 104 is refused.
  const bool inReserved = offset >= g_ScriptReservedOffset && offset - g_ScriptReservedOffset < kScriptReservedBytes;
  if (!inImage && !inReserved) return nullptr;
  return reinterpret_cast<const uint32_t*>(g_ScriptBase + offset);
}

uint32_t* Vm_ScriptReservedWords() {
  return g_ScriptBase ? g_scriptWords.data() + g_ScriptReservedOffset / 4 : nullptr;
}

// p must point into the script buffer of a loaded image; nothing is checked here. Vm_JumpTarget is
// the checked way back.
uint32_t Vm_ScriptOffset(const uint32_t* p) {
  return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(p) - g_ScriptBase);
}

// Steps from opcode to opcode by the length in the low byte, so an operand that happens to equal
// one of the two opcodes is not mistaken for an instruction. The earliest match in the image wins.
const uint32_t* Vm_FindResumePoint(int32_t id) {
  const uint32_t* p = Vm_GetFirstInstruction();
  if (!p) return nullptr;
  const uint32_t* end = Vm_ScriptEnd();
  while (p < end) {
    const uint32_t op = *p;
    // A length of 0 would keep p in place and loop forever.
    if (op == 0 || (op & 0xFFu) == 0) return nullptr;
    // Operand words past the end read the zero padding.
    if (op == kOpSavePoint && p[1] == static_cast<uint32_t>(id)) return p;
    if (op == kOpMessageLine && p[4] == static_cast<uint32_t>(id)) return p;
    p += op & 0xFFu;
  }
  return nullptr;
}
