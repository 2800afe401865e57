/*
 * Gives the test programs scratch folders with unique names, paths to the checked-in data and the
 * build tree, and a way to run a shell command and collect its output. TempDir owns its folder
 * from construction to destruction; the free functions keep no state between calls.
 */
#include "tests/support/test_support.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include <sys/wait.h>

namespace vstest {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  for (;;) {
    auto name = "vstest-" + std::to_string(rd()) + "-" + std::to_string(counter++);
    path_ = std::filesystem::temp_directory_path() / name;
    // create_directory answers false when the folder already exists, so a name in use by another
    // process leads to a new draw instead of a shared folder.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  // With an error code remove_all reports file system errors without throwing, which from a
  // destructor would end the program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& bytes) const {
  auto p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

std::filesystem::path DataDir() {
  const char* env = std::getenv("VS_TEST_DATA");
  return env ? std::filesystem::path(env) : std::filesystem::path("tests/data");
}

std::filesystem::path DemoDir() { return DataDir() / ".." / ".." / "demo"; }

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::filesystem::path BuildDir() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path().parent_path();
}

int RunShell(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vstest
