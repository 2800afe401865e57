#pragma once
// Pictures of the option screen, painted to match its layout data
// (screens/opt_layout.h): the parts sheet, the hover-label sheet, the
// background and the frame. Faces, captions and labels carry their numbers,
// so a picture of the screen shows which control is which; the selected
// look of a face is gold. Used by the tests and the demo build (vs-optart).
#include <cstdint>
#include <string>
#include <vector>

struct OptArtPicture {
  std::string name;  // the file name the screen loads, e.g. "sys_o_files02.EPA"
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // ARGB, row by row
};

// The four pictures in the order sheet, labels, background, frame.
std::vector<OptArtPicture> OptArt_Paint();
