// vs-movie: writes a generated movie (libavcodec) for tests and the demo;
// see kUsage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/mov_writer.h"

namespace {

// Fills a movie description from option pairs, chooses how frames are painted, and hands it to the
// writer, which does the encoding. Options that are not given keep the defaults of the
// description.
const char kUsage[] =
    "usage: vs-movie OUT [--size WxH] [--fps N] [--frames N] [--tone HZ] [--codec NAME]\n"
    "                [--pattern solid|bars]\n"
    "Writes a generated movie: a solid colour that changes every frame (solid, the\n"
    "default) or moving colour bars (bars), with a sine tone when --tone is given.\n"
    "The container follows OUT's extension (.avi, .mkv, .mpg, .mp4); the video\n"
    "encoder is libavcodec's mpeg4 unless --codec names another. Defaults: 64x48,\n"
    "30 frames a second, 10 frames, no sound.\n"
    "example: vs-movie game/opening.mkv --size 640x360 --frames 90 --tone 330 --pattern bars\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 2) return Usage();
  Tool::MovieSpec spec;
  std::string pattern = "solid";
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Each option takes a value, so arguments after the output name come in pairs and a lone last
    // word is an error.
    if (i + 1 >= argc) return Usage();
    const char* v = argv[++i];
    if (a == "--size") {
      if (std::sscanf(v, "%dx%d", &spec.width, &spec.height) != 2) return Usage();
    } else if (a == "--fps") {
      spec.fps = std::atoi(v);
    } else if (a == "--frames") {
      spec.frames = std::atoi(v);
    } else if (a == "--tone") {
      spec.toneHz = std::atof(v);
    } else if (a == "--codec") {
      spec.videoCodec = v;
    } else if (a == "--pattern") {
      pattern = v;
    } else {
      return Usage();
    }
  }
  // The painter is set up after the loop because it copies the width and height; made earlier, it
  // would miss a --size that follows --pattern.
  if (pattern == "bars") {
    const int32_t w = spec.width, h = spec.height;
    spec.paint = [w, h](int32_t n, uint32_t* px) {
      // Splits the width into eight bars and shifts the colours by one bar every four frames. With
      // w = 64, x = 56 is bar 7 and shows colour 7 in frame 0; in frame 4 it is (7 + 1) % 8 =
      // colour 0.
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = Tool::Movie_FrameColour((x * 8 / w + n / 4) % 8);
    };
  } else if (pattern != "solid") {
    // For "solid" the paint function is left unset.
    return Usage();
  }
  std::string error;
  if (!Tool::Movie_Write(argv[1], spec, &error)) {
    std::fprintf(stderr, "vs-movie: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
