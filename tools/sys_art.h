#pragma once
// Art of the system screens, drawn by the tools in plain shapes and small
// block letterings, so the demo and the tests have screens to show without
// any outside art:
// - the sheets the save and load screens cut their pictures from (the
//   rectangles are DataKeys::SaveArt, core/base/data_keys.h);
// - the option screen's pictures, painted to match its layout data
//   (screens/opt_layout.h): the parts sheet, the hover-label sheet, the
//   background and the frame.
// vs-picture writes them into a game folder (--save-screens, --option-screen).
#include <string>
#include <vector>

#include "tools/img_convert.h"

struct SysArtPicture {
  std::string name;  // the file name under graph\ the screen loads, e.g. "sys_sl_files02.EPA"
  ImgPicture picture;
};

// Every sheet of the grid screen and of the list screen.
std::vector<SysArtPicture> SysArt_SaveScreenSheets();
// The option screen's four pictures in the order sheet, labels, background,
// frame.
std::vector<SysArtPicture> SysArt_OptionScreenPictures();
// The pictures encoded as 32-bit EPA files into folder; false (with a
// message) when one cannot be written.
bool SysArt_Write(const std::vector<SysArtPicture>& pictures, const std::string& folder, std::string* error);
