#pragma once
// Small helpers shared by the data-writing tools.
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
}  // namespace Tool
