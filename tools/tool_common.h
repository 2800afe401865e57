#pragma once
// Small helpers shared by the data-writing tools.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tool {
// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::vector<unsigned char>& out);
// Writes a whole file through a temporary file renamed over the target.
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
// Parses a whole token as a decimal or 0x-prefixed hexadecimal number with an
// optional sign; the magnitude may not exceed 0xFFFFFFFF, so both signed and
// unsigned 32-bit words fit. False for anything else, including stray text.
bool ParseInt(const std::string& s, int64_t* out);
// The tools' files are little-endian: stores v in out[at..at+3], which must exist.
void PutU32(std::vector<unsigned char>& out, size_t at, uint32_t v);
// Appends v little-endian.
void AppendU32(std::vector<unsigned char>& out, uint32_t v);
}  // namespace Tool
