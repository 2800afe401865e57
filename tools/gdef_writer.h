#pragma once
// The "graphic.bin" writer: text graphic definitions compiled with the
// engine's own definition reader (core/def_records.h) into the table the game
// loads at start-up (layout in graphics/gdef_format.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tool {

struct GraphicDefSource {
  std::string name;  // the look-up name (Shift-JIS), at most 31 bytes
  std::string text;  // the definition text
  std::string path = {};  // where it came from, for messages (empty when made in code)
};

// Compiles the sources, in order, into a whole "graphic.bin" image. False
// with a message for an empty or overlong name, a name given twice (letter
// case ignored, as the look-up does), or a text that does not parse.
bool GraphicBin_Build(const std::vector<GraphicDefSource>& sources, std::vector<uint8_t>* out, std::string* error);

// Lines of a definition the game will pass over without a word: a key it does
// not know (a typing slip such as "xpos2" or "scal"). One message per line,
// "PATH: line N: ...".
std::vector<std::string> GraphicBin_Lint(const GraphicDefSource& source);

// The names of the records of a "graphic.bin" image; false with a message
// when the image is shorter than its header or its record count claims.
bool GraphicBin_List(const uint8_t* data, size_t size, std::vector<std::string>* names, std::string* error);

// Sources from paths: a file is one definition named by its file name
// without the extension; a folder gives every "*.def" file in it (not below),
// in name order. Non-ASCII file names are taken as UTF-8 and stored as
// Shift-JIS. False with a message when a path cannot be read.
bool GraphicBin_CollectSources(const std::vector<std::string>& paths, std::vector<GraphicDefSource>* out,
                               std::string* error);

}  // namespace Tool
