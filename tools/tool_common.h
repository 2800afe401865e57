#pragma once
// Small helpers shared by the data-writing tools.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tool {
// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::vector<unsigned char>& out);
// Writes a whole file through a temporary file renamed over the target,
// making the folders above it first. A failed write leaves the old file (or
// none) and no temporary file behind.
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
// Makes a folder and the folders above it; true when it exists afterwards.
bool MakeFolders(const std::string& path);

// --- command lines -------------------------------------------------------------
// Every command has one help text. "--help" or "-h" anywhere prints it on
// stdout and the command exits 0; a call it cannot take prints it on stderr
// and exits 2.
bool WantsHelp(int argc, char** argv);
int PrintHelp(const char* help);
int UsageError(const char* help);
// Parses a whole token as a decimal or 0x-prefixed hexadecimal number with an
// optional sign; the magnitude may not exceed 0xFFFFFFFF, so both signed and
// unsigned 32-bit words fit. False for anything else, including stray text.
bool ParseInt(const std::string& s, int64_t* out);
// The tools' files are little-endian: stores v in out[at..at+3], which must exist.
void PutU32(std::vector<unsigned char>& out, size_t at, uint32_t v);
// Appends v little-endian.
void AppendU32(std::vector<unsigned char>& out, uint32_t v);
}  // namespace Tool
