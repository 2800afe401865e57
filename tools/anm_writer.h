#pragma once
// ANM writer: builds ANM1..ANM4 files from a readable text form, and lists an
// ANM file in the same form.
//
// Text form, one statement a line; '#' or ';' starts a comment:
//   anm 2                  the version (first statement)
//   image 0 "btn.epa"      an image entry for slot 0 (slot byte 0x00 + slot)
//   name 3 "se_click"      a name-only entry for slot 3 (slot byte 0x10 + slot)
//   entry 0x13 "raw"       an entry with a raw slot byte
//   count 5                stores this entry count instead of the real one
//   section 0 idle         section 0 starts at stream (or label) "idle"
//   section 1 @4096        a raw section offset
//   stream idle            starts a command stream named "idle"
//   loop:                  a label; as an operand it is the byte offset from
//                          the start of its stream (the jump base)
//   move 100 0 170         a command: mnemonic and its operand words
//   word 7 1 2             raw words
// Names are written as given (Shift-JIS bytes pass through untouched).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tool {

// Mnemonic of a command word; null for a word that is not a command.
const char* AnmText_Mnemonic(uint32_t word);

// Compiles the text form. False with "line N: reason" in *error on bad input.
bool AnmText_Compile(const std::string& text, std::vector<uint8_t>& out, std::string* error);

// Lists a file in the text form: header, entries and each section's stream
// up to its end word or first jump (operands as numbers). False for an
// unknown magic.
bool AnmText_Dump(const uint8_t* data, size_t size, std::string* out);

}  // namespace Tool
