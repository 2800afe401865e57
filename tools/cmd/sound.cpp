// vs-sound: makes the game's sounds (nothing is copied from anywhere).
//   vs-sound tone OUT FREQ MS [--rate R] [--mono] [--amp A]
//   vs-sound tune OUT NOTE_MS FREQ... (0 = rest)
//   vs-sound chime OUT FREQ MS
//   vs-sound babble OUT MS SEED        (a voice stand-in, 22,050 Hz mono)
// OUT ending in .ogg is Ogg Vorbis, anything else a 16-bit PCM WAVE file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/snd_writers.h"
#include "tools/tool_common.h"

namespace {

const char kUsage[] =
    "usage: vs-sound tone OUT FREQ MS [--rate R] [--mono] [--amp A]\n"
    "       vs-sound tune OUT NOTE_MS FREQ... [--rate R] [--mono] [--amp A]   notes in Hz, 0 = rest\n"
    "       vs-sound chime OUT FREQ MS [--rate R] [--mono] [--amp A]\n"
    "       vs-sound babble OUT MS SEED [--amp A]   a voice stand-in, 22,050 Hz mono\n"
    "OUT ending in .ogg is written as Ogg Vorbis, else as a 16-bit WAVE file;\n"
    "its folder is made when missing. Amplitudes are 0..32767 (default 9000).\n"
    "example: vs-sound tune game/bgm/theme_loop.ogg 250 523 659 784 659\n";

// The return value is the process exit status: 2 marks a bad command line, while 1 is kept for a
// sound that could not be made or written.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool Number(const char* s, int64_t* v) { return s && Tool::ParseInt(s, v); }

// The format depends on the last four characters, compared with letter case, so "a.OGG" becomes a
// WAVE file. The size test also makes a bare ".ogg" a WAVE file.
bool Write(const std::string& out, const Tool::Pcm& pcm) {
  std::vector<uint8_t> bytes;
  if (out.size() > 4 && out.substr(out.size() - 4) == ".ogg") {
    if (!Tool::Ogg_Encode(pcm, 0.4f, &bytes)) return false;
  } else {
    bytes = Tool::Wave_Write(pcm);
  }
  // A bare file name has an empty parent path and needs no folder. The error code keeps
  // create_directories from throwing; its value is not read, since a folder that could not be made
  // shows up as a failed WriteFile.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(out).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  return Tool::WriteFile(out, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 4) return Usage();
  const std::string kind = argv[1], out = argv[2];
  int64_t rate = 44100, amp = 9000, a = 0, b = 0;
  bool mono = false;
  std::vector<std::string> pos;
  // Options may stand anywhere after OUT, and a repeated one overrides the earlier value. An
  // option at the very end without its value lands in pos: "tone a.wav 440 500 --rate" has three
  // positional arguments and so ends in the usage text.
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mono") {
      mono = true;
    } else if ((arg == "--rate" || arg == "--amp") && i + 1 < argc) {
      if (!Number(argv[++i], arg == "--rate" ? &rate : &amp)) return Usage();
    } else {
      pos.push_back(arg);
    }
  }
  const int channels = mono ? 1 : 2;
  Tool::Pcm pcm;
  // The size test comes first so that pos is not indexed past its end. A wrong count or a bad
  // number makes the whole condition false and falls through to the final else.
  if (kind == "tone" && pos.size() == 2 && Number(pos[0].c_str(), &a) && Number(pos[1].c_str(), &b)) {
    pcm = Tool::Tone(static_cast<double>(a), static_cast<int>(b), static_cast<int>(amp), static_cast<int>(rate), channels);
  } else if (kind == "tune" && pos.size() >= 2 && Number(pos[0].c_str(), &a)) {
    // pos[0] is the length of a note, so the notes start at index 1: "250 523 659 784 659" gives
    // four notes with a = 250.
    std::vector<double> notes;
    for (size_t i = 1; i < pos.size(); ++i) {
      int64_t f = 0;
      if (!Number(pos[i].c_str(), &f)) return Usage();
      notes.push_back(static_cast<double>(f));
    }
    pcm = Tool::Tune(notes, static_cast<int>(a), static_cast<int>(amp), static_cast<int>(rate), channels);
  } else if (kind == "chime" && pos.size() == 2 && Number(pos[0].c_str(), &a) && Number(pos[1].c_str(), &b)) {
    pcm = Tool::Chime(static_cast<double>(a), static_cast<int>(b), static_cast<int>(amp), static_cast<int>(rate), channels);
  } else if (kind == "babble" && pos.size() == 2 && Number(pos[0].c_str(), &a) && Number(pos[1].c_str(), &b)) {
    // Babble takes neither the rate nor the channel count, so --rate and --mono are parsed but
    // change nothing here.
    pcm = Tool::Babble(static_cast<int>(a), static_cast<int>(amp), static_cast<uint32_t>(b));
  } else {
    return Usage();
  }
  // An empty result is refused before Write, so no file or folder is made for it.
  if (pcm.samples.empty() || !Write(out, pcm)) {
    std::fprintf(stderr, "vs-sound: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
