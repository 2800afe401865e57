#include "core/base/cfg_config.h"

#include <cstring>

#include "core/base/file_layer.h"

GameSettings g_GameSettings = {};

namespace {
std::string g_ProgramFolder;
std::string g_SaveFolder;
}  // namespace

const std::string& Cfg_GetProgramFolder() { return g_ProgramFolder; }

void Cfg_SetProgramFolder(const std::string& folder) { g_ProgramFolder = folder; }

std::string Cfg_SaveFolderFromInstallIni(std::string_view contents, bool opened, const std::string& program_folder) {
  const std::string fallback = program_folder + "save\\";
  const size_t key = std::strlen(kInstallIniSaveKey);
  if (!opened || contents.size() < key || contents.substr(0, key) != kInstallIniSaveKey) return fallback;
  std::string_view folder = contents.substr(key);
  // An editor's line break at the end of the file would otherwise become part
  // of the folder name, and the saves would go to a folder nobody can see.
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.remove_suffix(1);
  // An empty folder would put the saves at the root; one that does not fit
  // (or that a NUL would cut short) would put them somewhere else than named.
  if (folder.empty() || folder.size() + 1 > kCfgFolderMax || folder.find('\0') != std::string_view::npos)
    return fallback;
  std::string out(folder);
  out.push_back('\\');
  return out;
}

int Cfg_InitSaveFolder() {
  const std::string path = g_ProgramFolder + kInstallIniFile;
  uint32_t size = 0;
  uint8_t* data = File_LoadWhole(path.c_str(), nullptr, &size);
  std::string_view contents;
  if (data) contents = std::string_view(reinterpret_cast<const char*>(data), size);
  g_SaveFolder = Cfg_SaveFolderFromInstallIni(contents, data != nullptr, g_ProgramFolder);
  File_SetSaveFolder(g_SaveFolder.c_str());
  File_FreeWhole(data);
  return 1;
}

const std::string& Cfg_GetSaveFolder() { return g_SaveFolder; }

int Cfg_LoadGameIni(GameSettings* settings) {
  if (!settings) return 0;
  const std::string path = g_ProgramFolder + kGameIniFile;
  return Def_LoadGameSettings(path.c_str(), "archive.dat", settings) ? 1 : 0;
}

int32_t Cfg_GetGameMode() { return g_GameSettings.gamemode; }
