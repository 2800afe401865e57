// System data and screens while the save-data subsystem is not there: the
// system data lives in memory with its defaults; no slot, screen or overlay.
#include "screens/scr_services.h"

#include <new>
#include <string>
#include <vector>

namespace {

struct SystemData {
  std::vector<int32_t> bank2;
  std::vector<uint32_t> read_flags;
  std::vector<uint32_t> file_flags;
  uint32_t read_flag_count = 0;
  uint32_t file_flag_count = 0;
  uint32_t read_flag_calls = 0;
};

SystemData* g_SystemData = nullptr;
std::string g_ExitLaunch;

bool TestBit(const std::vector<uint32_t>& words, uint32_t count, uint32_t n) {
  return n < count && ((words[n / 32] >> (n % 32)) & 1u) != 0;
}

}  // namespace

void Sav_SetFieldDefaults() {
  g_OptionWord = kOptScreenEffects;
  g_OptionWord2 = 0;
  g_TextSpeedWord = 3;  // 30 ms per character
  g_BackgroundWord = 0;
  g_RightClickAction = 0;
  g_WindowPos = 0xFFFFFFFFu;  // (-1, -1): centred at the first start
  DisplayState = 1;
  g_BgmVolume = 10000;
  g_VoiceVolume = 10000;
  g_SeVolume = 10000;
  g_SystemVoiceVolume = 10000;
  g_MovieVolume = 10000;
  g_DuckingLevel = 0;
  g_SkipSetting = 0;
  g_TextStyleSetting = 50;
  g_NoticeWord = 0;
  g_ProgressWord = 0;
  g_BattleSpeed = 2;
  g_PConfigWord = 0;
  g_CursorKind = 0;
  g_CursorIdleFrames = 0;
  g_CursorMoveSpeed = 1000;
  g_BacklogLayout = 0;
  g_TotalPlayTime = PlayTime{0, 0};
}

int Sav_LoadSystemData(const SystemDataLayout& layout) {
  if (layout.bank_words <= 0 || layout.bank_words > kMaxBankWords) return 0;
  if (layout.read_flag_count > kMaxFlagCount || layout.file_flag_count > kMaxFlagCount) return 0;
  Sav_FreeSystemData();
  auto* data = new (std::nothrow) SystemData;
  if (!data) return 0;
  try {
    data->bank2.assign(static_cast<size_t>(layout.bank_words), 0);
    data->read_flags.assign((layout.read_flag_count + 31) / 32, 0);
    data->file_flags.assign((layout.file_flag_count + 31) / 32, 0);
  } catch (const std::bad_alloc&) {
    delete data;
    return 0;
  }
  data->read_flag_count = layout.read_flag_count;
  data->file_flag_count = layout.file_flag_count;
  g_SystemData = data;
  Sav_SetFieldDefaults();
  return 1;
}

int Sav_WriteSystemData() { return 0; }

void Sav_FreeSystemData() {
  delete g_SystemData;
  g_SystemData = nullptr;
}

bool Sav_SystemDataLoaded() { return g_SystemData != nullptr; }

int32_t* Sav_GetBank2() { return g_SystemData ? g_SystemData->bank2.data() : nullptr; }

int32_t Sav_GetBank2Size() { return g_SystemData ? static_cast<int32_t>(g_SystemData->bank2.size()) : 0; }

int Sav_TestReadFlag(uint32_t message_id) {
  return g_SystemData && TestBit(g_SystemData->read_flags, g_SystemData->read_flag_count, message_id);
}

int Sav_SetReadFlag(uint32_t message_id) {
  if (!g_SystemData || message_id >= g_SystemData->read_flag_count) return 0;
  g_SystemData->read_flags[message_id / 32] |= 1u << (message_id % 32);
  if (++g_SystemData->read_flag_calls % 10 == 0) Sav_WriteSystemData();
  return 1;
}

int Sav_SetUnlockFlag(uint32_t n) {
  if (!g_SystemData || n == 0 || n - 1 >= g_SystemData->file_flag_count) return 0;
  g_SystemData->file_flags[(n - 1) / 32] |= 1u << ((n - 1) % 32);
  return 1;
}

int Sav_TestUnlockFlag(uint32_t n) {
  return g_SystemData && n != 0 && TestBit(g_SystemData->file_flags, g_SystemData->file_flag_count, n - 1);
}

void Sav_ResetSaveBuffers() {}
void Sav_FreeSaveBuffers() {}
int Sav_BuildSnapshot(int32_t) { return 0; }
int Sav_WriteSave(int32_t) { return 0; }
int Sav_LoadSave(int32_t) { return 0; }
int Sav_SlotExists(int32_t) { return 0; }
int32_t Sav_FindNewestSlot() { return -1; }

void Opt_Create() {}
void Opt_Destroy() {}
void Opt_SetDefaults() {}
bool Opt_Open(int32_t, int32_t) { return false; }
int32_t Opt_Close() { return 0; }
int32_t Opt_Update() { return 1; }
int32_t Opt_OnFooterButton(int32_t) { return 1; }
void Opt_Cancel() {}

void Ui_CreateSaveScreen(int32_t) {}
void Ui_DestroySaveScreen() {}
bool Ui_OpenSaveScreen(uint32_t, int32_t, int32_t) { return false; }
int32_t Ui_CloseSaveScreen() { return 0; }
int32_t Ui_UpdateSaveScreen() { return 1; }
int32_t Ui_GetSaveScreenCursor() { return -1; }
bool Ui_SaveScreenKey(int32_t) { return false; }
void Ui_SaveScreenCancel() {}

void Pause_Init() {}
void Pause_Shutdown() {}
void Pause_Show(int32_t) {}
void Pause_Hide() {}
bool Pause_HideIfShown() { return false; }
void Pause_Step() {}

const char* Snd_PickSystemVoice(int32_t) { return ""; }
const char* Snd_PickTitleVoice(int32_t* out_value) {
  if (out_value) *out_value = 0;
  return "";
}

void Sys_SetExitLaunch(const char* file_name, int32_t) { g_ExitLaunch = file_name ? file_name : ""; }
void Sys_ClearExitLaunch() { g_ExitLaunch.clear(); }
// Starting an outside program belongs to the save-data subsystem's launcher,
// which checks the name; until it exists nothing is started.
int Sys_RunExitLaunch() {
  g_ExitLaunch.clear();
  return 0;
}
