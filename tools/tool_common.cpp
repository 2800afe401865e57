/*
 * Reads and writes whole files, prints help texts, stores 32-bit numbers and parses integers for
 * command-line tools. The functions share no state, and the file functions and the parser report
 * failure by returning false. WriteFile first has MakeFolders create the parent folder, then fills
 * a side file and renames it into place.
 */
#include "tools/tool_common.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace Tool {

bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // Checks the outcome because create_directories also returns false when the folder already
  // exists.
  return std::filesystem::is_directory(path, ec);
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty() && !MakeFolders(parent.string())) return false;
  // A failed write spoils only this side file; an older file at path stays as it was.
  const std::string tmp = path + ".tmp";
  std::error_code ec;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Pushes buffered bytes out now, so that a full disk shows in the check below.
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  // The stream is closed by the end of its block; Windows may refuse to rename an open file.
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return false;
  }
  return true;
}

bool WantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

int PrintHelp(const char* help) {
  std::fputs(help, stdout);
  return 0;
}

int UsageError(const char* help) {
  std::fputs(help, stderr);
  return 2;
}

// Lowest byte first; out must already hold at + 4 bytes.
void PutU32(std::vector<unsigned char>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

void AppendU32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

bool ParseInt(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  int base = 10;
  if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Checked after each digit, so v cannot overflow; the sign comes later, giving a range of
    // -4294967295 to 4294967295.
    if (v > 0xFFFFFFFFll) return false;
  }
  *out = neg ? -v : v;
  return true;
}

}  // namespace Tool
