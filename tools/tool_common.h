#pragma once
// Small helpers shared by the data-writing tools.
#include <string>
#include <vector>

namespace Tool {
// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::vector<unsigned char>& out);
// Writes a whole file through a temporary file renamed over the target.
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
}  // namespace Tool
