#pragma once
// vs-check's engine: opens a game folder the way the game does (loose folders,
// packs, script data, graphic.bin) and lists what the script names that the
// folder does not hold: pictures and definitions, the pictures definitions
// name, the message window's art and wait icons, font data and sounds.
#include <string>
#include <vector>

struct GameCheckReport {
  std::vector<std::string> missing;  // one line per missing file, naming who needs it
  int namesChecked = 0;
};

// False with *error when the folder has no readable script data.
bool GameCheck_Run(const std::string& folder, GameCheckReport* out, std::string* error);
