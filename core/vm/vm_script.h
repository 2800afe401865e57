#pragma once
// The compiled script: the instruction image "scenario.dat", the file-name
// table "filename.dat" and the text pool "textdata.bin", with their accessors.
//
// "scenario.dat": 32-byte header (word 3 at offset 12 = number of message read
// flags), then 32-bit little-endian instruction words from offset 32. Jump
// targets and return positions are byte offsets from the start of the file.
// "filename.dat": 16-byte header (word 3 = number of file flags), then 32-byte
// records of NUL-terminated names; name n >= 1 is record n - 1.
// "textdata.bin": NUL-terminated Shift-JIS strings addressed by byte offset,
// stored scrambled with the rolling XOR (key in core/data_keys.h).
//
// Every image is held with kScriptImagePadBytes of zeros after it, so a string
// or an instruction read near the end always meets a terminator or a zero word
// (length 0 halts) instead of leaving the buffer. Records of the name table are
// always NUL-terminated within their 32 bytes.
//
// Main thread only.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kScriptHeaderBytes = 32;
inline constexpr uint32_t kScriptReadFlagCountOffset = 12;
inline constexpr uint32_t kFileNameHeaderBytes = 16;
inline constexpr uint32_t kFileNameFlagCountOffset = 12;
inline constexpr uint32_t kFileNameRecordBytes = 32;
// More than the longest instruction (255 words) plus a terminating word.
inline constexpr uint32_t kScriptImagePadBytes = 1040;
// The engine's built-in programs (core/blog_programs.h) run through the
// interpreter like script code, and the frames they push hold 32-bit byte
// offsets from the script base like any other; so they live in a reserved
// area inside the image buffer: one zero word after the image (running off the
// end still halts), then these bytes, then the padding.
inline constexpr uint32_t kScriptReservedBytes = 128;

inline constexpr const char* kScenarioFile = "scenario.dat";
inline constexpr const char* kFileNameFile = "filename.dat";
inline constexpr const char* kTextPoolFile = "textdata.bin";
inline constexpr const char* kScriptDefaultPack = "archive.dat";

// The loaded images (null / 0 before loading). Sizes are the file sizes; the
// padding lies beyond them.
extern const uint8_t* g_ScriptBase;
extern uint32_t g_ScriptSize;
extern const uint8_t* g_FileNameTable;
extern uint32_t g_FileNameTableSize;
extern const char* g_TextPool;
extern uint32_t g_TextPoolSize;

// Loads the three files through the file layer ("archive.dat" as the default
// pack), unscrambles the text pool and hands the flag counts to the system-data
// loader (VmServices::loadSystemData). 1 on success, 0 when a file is missing,
// unreadable or too short to hold its header (nothing stays loaded then).
int Vm_LoadScriptData();
// The same from memory (tests, tools, the loader above). The text pool is
// unscrambled when textScrambled is set. Copies the bytes; 1 or 0.
int Vm_SetScriptImages(const void* scenario, size_t scenarioSize, const void* fileNames, size_t fileNamesSize,
                       const void* textPool, size_t textPoolSize, bool textScrambled);
void Vm_FreeScriptData();

uint32_t Vm_GetReadFlagCount();
uint32_t Vm_GetFileFlagCount();

// The instruction at offset 32 (null before loading).
const uint32_t* Vm_GetFirstInstruction();
// Name n, null for n <= 0 and for n past the table.
const char* Vm_GetFileName(int32_t n);
// The text at a pool offset, null for 0 and for offsets past the pool.
const char* Vm_GetText(uint32_t offset);

// Checked forms for instruction bodies: false when the raw word names a record
// past the table or an offset past the pool (the instruction then fails);
// *out is null for "none" (n <= 0, offset 0).
bool Vm_FileNameRef(uint32_t raw, const char** out);
bool Vm_TextRef(uint32_t raw, const char** out);

// The instruction at a byte offset from the script base; null unless the
// offset is word-aligned and lies within the instructions (32 .. size - 1) or
// the reserved area.
const uint32_t* Vm_JumpTarget(uint32_t offset);
// Byte offset of the reserved area (0 before loading); its words are writable
// through Vm_ScriptReservedWords (null before loading).
extern uint32_t g_ScriptReservedOffset;
uint32_t* Vm_ScriptReservedWords();
// True when p points at an instruction word inside the image or the reserved area.
inline bool Vm_IsInScript(const uint32_t* p) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
  if (!g_ScriptBase || !p) return false;
  if (b >= g_ScriptBase + kScriptHeaderBytes && b < g_ScriptBase + g_ScriptSize) return true;
  return b >= g_ScriptBase + g_ScriptReservedOffset && b < g_ScriptBase + g_ScriptReservedOffset + kScriptReservedBytes;
}
// Byte offset of p from the script base.
uint32_t Vm_ScriptOffset(const uint32_t* p);
// One past the last instruction word of the image (the padding starts there).
const uint32_t* Vm_ScriptEnd();

// The save point 0x01030D02 whose first operand equals id, or the message line
// 0x80000307 whose word 4 equals id; null when none (the walk stops at a zero
// word or a length of 0).
inline constexpr uint32_t kOpSavePoint = 0x01030D02;
inline constexpr uint32_t kOpMessageLine = 0x80000307;
const uint32_t* Vm_FindResumePoint(int32_t id);
