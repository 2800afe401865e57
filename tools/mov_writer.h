#pragma once
// Movies for tests, the demo and the benchmark, encoded here with libavcodec
// from generated pictures and a generated tone: nothing is downloaded or
// copied. The container follows the file name's extension (".avi", ".mkv",
// ".mpg", ".mp4", ...).
#include <cstdint>
#include <functional>
#include <string>

namespace Tool {

struct MovieSpec {
  int32_t width = 64;
  int32_t height = 48;
  int32_t fps = 30;
  int32_t frames = 10;
  // Frame n's picture as 0x00RRGGBB pixels, row by row; by default a solid
  // Movie_FrameColour (n).
  std::function<void(int32_t frame, uint32_t* pixels)> paint;
  // A sine tone over the whole movie (0: no sound stream).
  double toneHz = 0;
  int16_t toneAmplitude = 8000;
  std::string videoCodec = "mpeg4";
  std::string audioCodec = "mp2";
  int32_t gop = 12;       // pictures between key pictures
  int32_t quantiser = 2;  // fixed quantiser (1 best .. 31)
};

// Eight colours far apart from each other, repeating: frame n's default colour.
uint32_t Movie_FrameColour(int32_t n);

// Encodes the movie into the file; false with a message on failure.
bool Movie_Write(const std::string& path, const MovieSpec& spec, std::string* error);

}  // namespace Tool
