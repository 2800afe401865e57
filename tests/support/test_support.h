#pragma once
// Helpers shared by the test programs.
#include <filesystem>
#include <string>

namespace vstest {

// A fresh empty folder under the system temp folder, removed when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file (creating folders) below the temp folder; returns its path.
  std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// The checked-in test data folder (tests/data).
std::filesystem::path DataDir();
// The demo's sources (demo/).
std::filesystem::path DemoDir();

// A file's bytes; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& p);

// The build folder, where the programs and the tools are (the test
// programs stand in a folder below it); empty when unknown.
std::filesystem::path BuildDir();

// Runs a shell command line; what it writes to stdout is added to *out. Its
// exit code, or -1 when it did not exit by itself.
int RunShell(const std::string& command, std::string* out);

}  // namespace vstest
