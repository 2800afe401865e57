#pragma once
// The script's key lists, the per-character voice table and the system
// switches.
//
// Key lists: chains of nodes, newest first; a look-up returns the newest
// node's value, so a key added again shadows its older entry.
//   g_NameTextList   key -> text-pool offset of a display name, or a
//                    file-name index of a graphic definition
//   g_EventHandlerList  battle event code -> script offset
//   g_ScriptEntryList   entry key -> script offset (keys 1, 3, 4, 5 used by
//                       the engine)
//
// Main thread only.
#include <cstdint>

struct ScriptKeyNode {
  ScriptKeyNode* older;
  ScriptKeyNode* newer;
  int32_t key;
  int32_t value;
};

struct ScriptKeyList {
  ScriptKeyNode* head;  // newest node
};

extern ScriptKeyList g_NameTextList;
extern ScriptKeyList g_EventHandlerList;
extern ScriptKeyList g_ScriptEntryList;

void Vm_ListNodeClear(ScriptKeyNode* node);
void Vm_ListNodeSet(ScriptKeyNode* node, int32_t key, int32_t value);
// A new node linked as the newer neighbour of node; null when node already
// has one or no memory is left.
ScriptKeyNode* Vm_ListNodeAppend(ScriptKeyNode* node);

void Vm_ResetLists();
void Vm_FreeLists();
void Vm_FreeList(ScriptKeyList* list);
bool Vm_AddNameText(int32_t key, int32_t value);
// Key 0 frees the whole list instead (true).
bool Vm_AddEventHandler(int32_t code, int32_t offset);
bool Vm_AddScriptEntry(int32_t key, int32_t offset);
// 0 when absent.
int32_t Vm_FindNameText(int32_t key);
int32_t Vm_FindEventHandler(int32_t code);
int32_t Vm_FindScriptEntry(int32_t key);

// --- voice table (stored in the system data) -------------------------------------------
inline constexpr int32_t kVoiceTableEntries = 32;
inline constexpr uint32_t kVoiceNameBytes = 32;
inline constexpr int32_t kVoiceVolumeMax = 10000;
inline constexpr uint32_t kVoiceTableBlockBytes = kVoiceTableEntries * (kVoiceNameBytes + 8);  // 1280

struct VoiceTableEntry {
  char name[kVoiceNameBytes];  // entry 0: name[0] == 1 once the default is set
  int32_t volume;
  int32_t key;  // -1 none
};
extern VoiceTableEntry g_VoiceTable[kVoiceTableEntries];

void Snd_ClearVoiceTable();
// Null name: the default entry. Names longer than 31 bytes are refused (0),
// so two long names that share 31 bytes never merge. 0 when the table is full.
int Snd_SetVoiceTableEntry(const char* name, int32_t volume, int32_t key);
// Volume, or -1 when absent; *key (may be null) gets the key.
int32_t Snd_GetVoiceTableEntry(const char* name, int32_t* key);
// The volume and key for a voice file: the first entry whose name is a
// case-insensitive prefix of the file name, else the default entry, else
// 10000 and -1.
int32_t Snd_LookupVoiceSettings(const char* fileName, int32_t* key);
// Block: 32 x (32-byte name, int32 volume, int32 key). Load refuses the whole
// block when its size is wrong, a name is unterminated or a volume is outside
// 0..10000.
uint32_t Snd_SaveVoiceTable(uint8_t* buffer, uint32_t capacity);
uint32_t Snd_LoadVoiceTable(const uint8_t* buffer, uint32_t size);

// --- system switches (saved with every slot) ---------------------------------------------
// Applied through VmServices::optSetFooterButtonState and msgWinSetBarMask.
inline constexpr uint32_t kSwitchSaveAllowed = 0x1;
inline constexpr uint32_t kSwitchLoadAllowed = 0x2;
inline constexpr uint32_t kSwitchMainBar = 0x40;
inline constexpr uint32_t kSwitchSubBar = 0x80;

extern uint32_t g_SwitchWord;

void Sys_SetSwitch(uint32_t bits, bool on);
void Sys_ApplySwitches(uint32_t word);
int Sys_TestSwitch(uint32_t mask);
// Block: uint32 word.
uint32_t Sys_SaveSwitches(uint8_t* buffer, uint32_t capacity);
uint32_t Sys_LoadSwitches(const uint8_t* buffer, uint32_t size);
