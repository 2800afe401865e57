#pragma once
// Writes pack files (format in core/arc_pack.h) for tests, the demo build and
// the command vs-pack.
#include <cstdint>
#include <string>
#include <vector>

struct PackWriterEntry {
  std::string name;  // bare file name, Shift-JIS
  std::vector<uint8_t> data;
};

// Checks a name for a pack of the given name width (16 or 32): not empty, at
// most width - 1 bytes, no NUL and no "\" or "/" outside double-byte
// characters. On failure *error says why.
bool PackWriter_CheckName(const std::string& name, uint32_t nameWidth, std::string* error);

// Builds a whole pack in memory: entries in the given order, data laid out in
// the same order. Refuses bad names and names that repeat ignoring case.
bool PackWriter_Build(const std::vector<PackWriterEntry>& entries, uint32_t nameWidth, std::vector<uint8_t>* out,
                      std::string* error);

// Builds the pack and writes it through a temporary file renamed over path.
bool PackWriter_WriteFile(const std::string& path, const std::vector<PackWriterEntry>& entries,
                          uint32_t nameWidth, std::string* error);
