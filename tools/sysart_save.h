#pragma once
// Art of the save and load screens, drawn by the tools: the sheets both
// screens cut their pictures from (core/base/data_keys.h, DataKeys::SaveArt
// holds the rectangles), in plain shapes with a small block lettering, so the
// demo and the tests have screens to show without any outside art.
#include <string>
#include <vector>

#include "tools/img_convert.h"

struct SysArtSheet {
  std::string name;  // file name under graph\ ("sys_sl_files02.EPA", ...)
  ImgPicture picture;
};

// Every sheet of the grid screen and of the list screen.
std::vector<SysArtSheet> SysArt_SaveScreenSheets();
// The same, encoded as EPA files into folder/graph; false (with a message)
// when one cannot be written.
bool SysArt_WriteSaveScreenSheets(const std::string& folder, std::string* error);
