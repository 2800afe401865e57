#pragma once
// The save snapshot and the save slots.
//
// The snapshot is built in advance, at every message line and save point,
// and kept in memory; saving writes it to a slot file ("save000.sav".. for
// slots 0..999, with the backlog block behind it; "qsave.sav" for 1000 and
// up, without). Loading validates the whole file before anything of the
// running game is torn down, then restores it in a fixed order.
//
// Layout (32-bit little-endian, no magic): scene size A, text-layer size T,
// the scene block, the text-layer block, the 23428-byte body, the call stack,
// the bank copies, the particles, the hot spots, the 52-byte frame overlay,
// 32 button-group entries, the extra widget record, the terminator 1 and a
// spare word. The script's hot spots and its button groups of input level 0
// (their own snapshots, slot by slot; a zero word for any other slot) are
// saved and restored; the extra widget record holds the snapshot of the
// group or slider the backlog view words name and is checked, then skipped,
// on loading. Pieces whose subsystem is not in the program yet are written
// empty: a zero count for particles, zeros for the frame overlay.
//
// Every block is checked whole before a load tears anything down: each
// count against the bytes left, each group and the widget record field by
// field (Ui_CheckButtonGroup, Ui_CheckScrollBarSnapshot), hot-spot levels.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kSaveBodyBytes = 23428;
inline constexpr uint32_t kSaveFixedBytes = 23500;  // body + both sizes + overlay + L + terminator + spare
inline constexpr uint32_t kSaveFrameOverlayBytes = 52;
inline constexpr int32_t kSaveButtonGroups = 32;
inline constexpr int32_t kSaveSeChannels = 9;
inline constexpr int32_t kQuickSaveSlot = 1000;
inline constexpr int32_t kNumberedSlots = 1000;
// Offsets into the body.
inline constexpr uint32_t kBodyRegisters = 256;
inline constexpr uint32_t kBodyBank1 = 288;
inline constexpr uint32_t kBodyMessageId = 16652;
inline constexpr uint32_t kBodyStageRecords = 16932;
inline constexpr uint32_t kBodyPlayTime = 22948;
inline constexpr uint32_t kBodyProgress = 22956;
inline constexpr uint32_t kThumbHeaderBytes = 16;

// Words the snapshot carries for the sound instructions and the backlog view.
extern uint32_t g_SavedBgm;  // name index bits 0..27, bit 31 loop, bit 30 paused; 0 none
extern int32_t g_SavedSeChannels[2][kSaveSeChannels];  // name indexes, then lengths (-1 none)
extern int32_t g_SnapshotMessageId;
extern int32_t g_ThumbnailSize[2];

// What the snapshot needs of the layers above the save data; the composition
// root fills them, the defaults do nothing and answer zeros.
struct SaveSnapshotHooks {
  void (*deleteTimelines)();       // the script's timeline and the quake timeline
  void (*deleteScriptWidgets)();   // level-0 button groups, the choice list, group 0
  void (*stopEffects)();           // particles, snow, falling sprites, rain, overlay
  int32_t (*flagWord)();
  void (*setFlagWord)(int32_t word);
  void (*scriptFonts)(int32_t pairs[10]);         // five (kind, size) pairs
  void (*setScriptFonts)(const int32_t pairs[10]);
  void (*stageSelectMemory)(int32_t* phase, int32_t* opponent);
  void (*setStageSelectMemory)(int32_t phase, int32_t opponent);
};
SaveSnapshotHooks& Sav_SnapshotHooks();
void Sav_ResetSnapshotHooks();

// --- buffers ----------------------------------------------------------------------
void Sav_ResetSaveBuffers();
void Sav_FreeSaveBuffers();
// 1 built; 0 refused (a screen capture exists) or failed: the previous
// snapshot stays.
int Sav_BuildSnapshot(int32_t id);
// The last snapshot (empty when none was built).
const std::vector<uint8_t>& Sav_Snapshot();
// A copy of the snapshot with its spare word zeroed and one more zero word.
bool Sav_CopyExtraBlob(std::vector<uint8_t>* out);

// --- slots ------------------------------------------------------------------------
int Sav_WriteSave(int32_t slot);
// 1 loaded; 0 when the file is missing, unreadable or refused (the running
// game is then untouched).
int Sav_LoadSave(int32_t slot);
// True when the slot's file can be read and is a whole snapshot; checked
// before a load tears anything down (Sav_LastLoadError says why not).
bool Sav_SlotLoadable(int32_t slot);
// Restores a snapshot (the backlog block may follow it); 0 when the data
// is refused before anything was torn down, or a restore step failed.
int Sav_ApplySnapshot(const uint8_t* data, size_t size, bool withBacklog);
// True when the data is a whole snapshot this program can restore.
bool Sav_ValidateSnapshot(const uint8_t* data, size_t size);
int Sav_ReadSlotPart(int32_t slot, void* out, int32_t part);
int Sav_SlotExists(int32_t slot);
int32_t Sav_FindNewestSlot();
int32_t Sav_FindNewestSlotInRange(int32_t first, int32_t end);
bool Sav_CopySlot(int32_t from, int32_t to);
bool Sav_DeleteSlot(int32_t slot);
// The last-write time of the slot's file as local time; false when it has no
// file or its time cannot be read.
struct PlatLocalTime;
bool Sav_GetSlotFileTime(int32_t slot, PlatLocalTime* out);
// "save003.sav", "qsave.sav"; empty for a negative slot.
std::string Sav_SlotFileName(int32_t slot);
std::string Sav_ThumbFileName(int32_t page);
const uint8_t* Sav_ThumbHeader();
uint32_t Sav_ThumbHeaderSize();
// The most recent load's refusal, for the screens' message ("" after a success).
const char* Sav_LastLoadError();
