// vs-pack: builds a pack file, or lists one.
//
//   vs-pack [--width 16|32] OUTPUT INPUT...
//     INPUT is a file (entry named by its file name), a folder (every file in
//     it and below, each named by its own file name) or NAME=PATH.
//   vs-pack --list PACK
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/arc_pack.h"
#include "platform/plat_fs.h"
#include "tools/pack_writer.h"
#include "tools/tool_common.h"

namespace fs = std::filesystem;

namespace {

// Gathers named files into memory and writes them as one pack, or prints the index of an existing
// pack. Each input ends up in the same helper, which reads the file and appends an entry, so
// entries follow the order of the arguments. The pack is written only after every input has been
// read; one unreadable file ends the run with no output.
const char kHelp[] =
    "usage: vs-pack [--width 16|32] OUTPUT INPUT...\n"
    "       vs-pack --list PACK\n"
    "INPUT: a file, a folder (all files below it) or NAME=PATH\n"
    "\n"
    "example (the script data and GAME.ini in archive.dat):\n"
    "  $ vs-pack game/archive.dat script/ GAME.ini\n";

int Usage() { return Tool::UsageError(kHelp); }

// The entry is appended only after the read succeeded, so a failure leaves the list as it was. The
// message is printed here and callers just return.
bool AddFile(const std::string& name, const fs::path& path, std::vector<PackWriterEntry>* entries) {
  PackWriterEntry e;
  e.name = name;
  std::vector<unsigned char> bytes;
  if (!Tool::ReadFile(path.string(), bytes)) {
    std::fprintf(stderr, "vs-pack: cannot read %s\n", path.string().c_str());
    return false;
  }
  e.data.assign(bytes.begin(), bytes.end());
  entries->push_back(std::move(e));
  return true;
}

int List(const char* packPath) {
  PlatFile* f = PlatFs_OpenRead(packPath);
  if (!f) {
    std::fprintf(stderr, "vs-pack: cannot open %s\n", packPath);
    return 1;
  }
  PackIndex index;
  const int64_t size = PlatFs_Size(f);
  // The size is tested first, because a negative one cast to unsigned would become a huge file
  // size.
  const bool ok = size >= 0 && Arc_ReadPackIndex(f, static_cast<uint64_t>(size), &index);
  // Closed before the result is looked at, so the failure path does not leak the file.
  PlatFs_Close(f);
  if (!ok) {
    std::fprintf(stderr, "vs-pack: %s: the index does not fit the file\n", packPath);
    return 1;
  }
  std::printf("names %u bytes, %zu entries\n", index.nameWidth, index.entries.size());
  for (const PackIndexEntry& e : index.entries) {
    // Damaged entries are listed with a mark instead of stopping the listing; a name without its
    // terminator is replaced by "(no NUL)".
    std::printf("%-32s %10u %10u%s%s\n", e.nameValid ? e.name.c_str() : "(no NUL)", e.offset, e.size,
                e.rangeValid ? "" : "  (outside the file)", e.size == 0 ? "  (empty)" : "");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (Tool::WantsHelp(argc, argv)) return Tool::PrintHelp(kHelp);
  uint32_t width = kPackNameWidthWide;
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--list") == 0) return i + 1 < argc ? List(argv[i + 1]) : Usage();
  if (i + 1 < argc && std::strcmp(argv[i], "--width") == 0) {
    const std::string w = argv[i + 1];
    if (w == "16") {
      width = kPackNameWidthNarrow;
    } else if (w == "32") {
      width = kPackNameWidthWide;
    } else {
      return Usage();
    }
    i += 2;
  }
  // At least an output and one input must remain after the options.
  if (argc - i < 2) return Usage();
  const std::string output = argv[i++];
  std::vector<PackWriterEntry> entries;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    // "GAME.ini=conf/my.ini" stores conf/my.ini under the name GAME.ini. With nothing before the
    // '=', the argument is treated as a plain path.
    if (eq != std::string::npos && eq > 0) {
      if (!AddFile(arg.substr(0, eq), arg.substr(eq + 1), &entries)) return 1;
      continue;
    }
    std::error_code ec;
    // The error_code form returns false instead of throwing for a missing path, which then goes to
    // the single-file case and is reported there as unreadable.
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> files;
      for (const auto& de : fs::recursive_directory_iterator(arg, ec))
        if (de.is_regular_file()) files.push_back(de.path());
      // Directory iteration has no specified order; sorting by full path gives the same entry
      // order for the same tree.
      std::sort(files.begin(), files.end());
      // Only the file name is kept, so a/x.dat and b/x.dat below one folder both become entries
      // named x.dat.
      for (const auto& f : files)
        if (!AddFile(f.filename().string(), f, &entries)) return 1;
      continue;
    }
    if (!AddFile(fs::path(arg).filename().string(), arg, &entries)) return 1;
  }
  std::string error;
  if (!PackWriter_WriteFile(output, entries, width, &error)) {
    std::fprintf(stderr, "vs-pack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
