#pragma once
// The backlog: the last 256 message lines with their name and text copies
// (LayerTextRecord blocks, text/tlayer_layer.h), their voice ids and, when
// saving was allowed, a copy of the save snapshot taken for the line; its
// layout record; the backlog view (a scrolled list of text blocks, newest at
// the bottom, with buttons to replay a line's voice or jump back to it); and
// its save block inside numbered save slots.
//
// One instance (g_Backlog), made by Log_Init at engine start. Entries go
// empty (0) -> filled (1, Log_AddEntry) -> committed (2, the page end); only
// committed entries are shown, saved and counted. The 257th line reuses the
// oldest entry.
//
// What the backlog needs of its neighbours (the message window's layers, the
// snapshot copy, the battle, the widgets and sprites of the view) goes
// through g_LogServices; the defaults call the real components where they
// exist and otherwise answer "absent", so the bookkeeping and the layout are
// tested without a display. Without a backlog object every operation returns
// 0, false or none. Main thread only.
//
// Sections of the interface:
//   records          BacklogEntry, BacklogLayout, CBacklog
//   services         LogServices
//   life cycle       Log_Init, Log_Shutdown, Log_Reset
//   lines            Log_AddEntry, Log_UpdateLastEntry, Log_CommitLastEntry, voices
//   view             Log_OpenView, Log_Layout, scrolling, selection, Log_TruncateFrom
//   save block       Log_Serialize, Log_Deserialize
#include <cstddef>
#include <cstdint>
#include <vector>

// --- limits ------------------------------------------------------------------------------
inline constexpr int32_t kLogCapacity = 256;
inline constexpr int32_t kLogVoiceIds = 16;
inline constexpr int32_t kLogSavedEntries = 10;      // the newest committed lines in a save
inline constexpr int32_t kLogViewSlots = 32;
inline constexpr int32_t kLogButtonKinds = 2;
inline constexpr int32_t kLogLayoutWords = 20;
inline constexpr int32_t kLogExtraWords = 5;
inline constexpr uint32_t kLogEntryHeaderBytes = 104;  // 26 words
inline constexpr int32_t kLogScreenHeight = 614;
inline constexpr int32_t kLogMaxEntryHeight = 200;     // minus the message font size
inline constexpr int32_t kLogScrollBarId = 0x20020000;
inline constexpr int32_t kLogButtonBarId = 0x10020000;
inline constexpr uint32_t kLogDrawGroup = 0x1;
// Values of the entry buttons and the script entries of their built-in scripts.
inline constexpr uint32_t kLogValueJumpBack = 0xFF010002u;
inline constexpr uint32_t kLogValueReplay = 0xFF010001u;
inline constexpr int32_t kLogEntryJumpBack = 6;
inline constexpr int32_t kLogEntryReplay = 7;
// Mask bits of the entry buttons.
inline constexpr uint32_t kLogMaskReplay = 0x1;   // the first voice has a non-zero volume
inline constexpr uint32_t kLogMaskJumpBack = 0x2; // the entry holds a snapshot

enum BacklogEntryState : int32_t {
  kLogSentinel = -1,
  kLogEmpty = 0,
  kLogFilled = 1,
  kLogCommitted = 2,
};

// --- records ---------------------------------------------------------------------------
struct BacklogEntry {
  BacklogEntry* older = nullptr;
  BacklogEntry* newer = nullptr;
  std::vector<uint8_t> text;      // LayerTextRecord of the message
  std::vector<uint8_t> name;      // LayerTextRecord of the name
  std::vector<uint8_t> snapshot;  // the save snapshot copy, empty when none
  int32_t voiceCount = 0;
  int32_t voiceIds[kLogVoiceIds] = {};  // 1-based entries of "filename.dat"
  int32_t height = 0;                   // pixels, as measured for the view
  int32_t number = -1;                  // display number, -1 until numbered
  int32_t state = kLogEmpty;
  uint8_t noJumpBack = 1;               // 1 when no snapshot was taken

  void Empty();
  bool AddVoice(int32_t id);  // false when the list is full (or id <= 0)
};

// The layout of the view (20 words, saved with every snapshot).
enum BacklogLayoutWord : int32_t {
  kLogLeftX = 0,
  kLogRightX = 1,
  kLogMessagePitch = 2,
  kLogMessageLinePitch = 3,
  kLogMessageFontSize = 4,
  kLogMessageFontKind = 5,
  kLogMessageColour = 6,
  kLogMessageHoverColour = 7,
  kLogNamePitch = 8,
  kLogNameLinePitch = 9,
  kLogNameFontSize = 10,
  kLogNameFontKind = 11,
  kLogNameColour = 12,
  kLogNameHoverColour = 13,
  kLogGapBelow = 14,
  kLogTopMargin = 15,
  kLogBlockGap = 16,
  kLogBottomMargin = 17,
  kLogBlockFlags = 18,
  kLogMessageStart = 19,
};
struct BacklogLayout {
  int32_t w[kLogLayoutWords] = {};
};
extern BacklogLayout g_BacklogLayoutRecord;
// The five-word record the script sets and the snapshot carries; nothing reads it.
extern int32_t g_BacklogExtraRecord[kLogExtraWords];

// The range a layout word must keep in a stored block: pitches and font
// sizes 0..kTxtStoredSizeMax, positions, margins and gaps within
// +-kTxtStoredCoordMax; false for kinds, colours and flag words (any value).
bool Log_LayoutWordRange(int32_t word, int32_t* lo, int32_t* hi);
// The layout with every word within its limit (what measuring and the text
// blocks use, whatever the script set).
BacklogLayout Log_ClampedLayout(const BacklogLayout& layout);
// The initial layout for a text style (1, 2 or other).
BacklogLayout Log_DefaultLayout(int32_t textStyle);

// A list of voice file names (at most 16).
struct BacklogVoiceList {
  int32_t count = 0;
  const char* names[kLogVoiceIds] = {};
};

class CBacklog {
 public:
  CBacklog();
  ~CBacklog();
  CBacklog(const CBacklog&) = delete;
  CBacklog& operator=(const CBacklog&) = delete;

  // An empty entry at the newest end; at capacity the oldest is unlinked,
  // emptied and reused.
  BacklogEntry* NewEntry();
  // Frees every entry.
  void Clear();
  BacklogEntry* Newest() const;  // null when there is none
  BacklogEntry* Oldest() const;
  BacklogEntry* NewestCommitted() const;
  bool IsEntry(const BacklogEntry* e) const { return e && e->state != kLogSentinel; }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return kLogCapacity; }
  // Unlinks and frees e and every newer entry.
  void DeleteFrom(BacklogEntry* e);
  BacklogEntry* FindByNumber(int32_t number) const;

  BacklogEntry* cursor = nullptr;

 private:
  void Link(BacklogEntry* e);  // as the newest
  void Unlink(BacklogEntry* e);
  BacklogEntry oldest_;  // sentinels
  BacklogEntry newest_;
  int32_t count_ = 0;
};

extern CBacklog* g_Backlog;

// --- services ------------------------------------------------------------------------------
// Handles of the view's pieces are opaque to the backlog.
struct LogServices {
  // The message window's name (0) or text (1) layer copied as a LayerTextRecord.
  bool (*copyMessageLayer)(int32_t which, bool toCursorOnly, std::vector<uint8_t>* out);
  // A copy of the current save snapshot (empty when there is none).
  bool (*copySnapshot)(std::vector<uint8_t>* out);
  bool (*battleRunning)();
  // The built-in program of an entry button kind (0 jump back, 1 replay);
  // its script offset, 0 when there is none.
  int32_t (*buttonScript)(int32_t kind);
  bool (*saveAllowed)();                        // switch 0x1
  const char* (*voiceFileName)(int32_t id);     // null when the id names no file
  int32_t (*voiceVolume)(const char* fileName); // the voice table's volume

  // --- view pieces -----------------------------------------------------------------
  void (*setDrawGroupVisible)(bool on);
  void (*showWindowPicture)(bool on);
  // A text block for an entry at (x, y); its height, 0 when it could not be
  // made (the slot is then laid out without text).
  void* (*createBlock)(const BacklogEntry& entry, const BacklogLayout& layout, int32_t x, int32_t y,
                       int32_t* height);
  void (*moveBlock)(void* block, int32_t dx, int32_t dy);
  void (*freeBlock)(void* block);
  void* (*createSeparator)();
  void (*placeSeparator)(void* separator, int32_t x, int32_t y, bool shown);
  void (*destroySeparator)(void* separator);
  // The entry buttons of a slot: kinds whose mask bit is set, at the slot position.
  void (*addEntryButtons)(int32_t slot, uint32_t mask, void* block, int32_t x, int32_t y);
  void (*moveEntryButtons)(int32_t slot, int32_t dx, int32_t dy);
  void (*removeEntryButtons)(int32_t slot);
  void (*buttonBar)(int32_t action);  // 0 delete, 1 create, 2 enable
  // The scroll bar widget follows the backlog's own range and position.
  void (*scrollBarChanged)(bool shown, int32_t range, int32_t position);
};
extern LogServices g_LogServices;
void Log_ResetServices();

// --- life cycle ---------------------------------------------------------------------------
// Creates the backlog (an older one is freed first) and the pending entry,
// sets the layout for the text style, registers the built-in scripts 6 and 7
// and the entry-button kinds. True.
bool Log_Init(int32_t textStyle);
void Log_Shutdown();
// Frees every entry and the pending entry and makes both empty again.
void Log_Reset();
bool Log_Exists();

// --- lines --------------------------------------------------------------------------------
// A new entry from the message window's current layers, with the snapshot
// copy when no battle runs and saving is allowed. 1, or 0 when the records
// cannot be copied (the entry stays empty) or there is no backlog.
int32_t Log_AddEntry(int32_t voiceId, bool toCursorOnly);
void Log_UpdateLastEntry(int32_t voiceId, bool toCursorOnly);
// 1 when the newest entry went from filled to committed.
int32_t Log_CommitLastEntry();
// A voice played for the coming line: the next Log_AddEntry records it
// before the line's own voice. The pending list stays readable as the
// current line's voices until the first voice for the following line.
void Log_SetPendingVoiceId(int32_t id);
bool Log_GetPendingVoiceIds(BacklogVoiceList* out);
bool Log_GetCursorVoiceIds(BacklogVoiceList* out);
bool Log_GetEntryVoiceIds(int32_t number, BacklogVoiceList* out);
bool Log_GetSelectedVoiceIds(BacklogVoiceList* out);
// The height of the entry's text block with the current layout.
int32_t Log_MeasureEntry(const BacklogEntry& entry);

// --- view ----------------------------------------------------------------------------------
// Numbers every entry (1 = newest), puts the cursor on the newest committed
// one and opens the view at the level; the total height of the committed
// entries, or 0 when none exists.
int32_t Log_OpenView(int32_t level);
void Log_CloseView();
bool Log_IsViewOpen();
// The script level the view was opened at (its widgets answer there).
int32_t Log_GetViewLevel();
// Places the entries for a scroll position (-1: the current one).
void Log_Layout(int32_t position);
// kind 0 a line, 1 a page. ScrollUp: true (nothing moved: the caller leaves)
// when the bar is hidden or at 0.
bool Log_ScrollUp(int32_t kind);
void Log_ScrollDown(int32_t kind);
void Log_ScrollByKey(int32_t key);
// True when the caller should leave the backlog level.
bool Log_ScrollByWheel(int32_t delta);
void Log_ScrollToEnd();
void Log_ScrollToTop();
int32_t Log_GetScrollPosition();
// The scroll bar widget was dragged or stepped: the view follows its
// position (clamped to the range) and lays the view out there.
void Log_SetScrollPosition(int32_t position);
int32_t Log_GetScrollRange();  // 0 when the bar is hidden
bool Log_IsScrollBarShown();

// One placed view slot (tests, the widgets).
struct BacklogViewSlot {
  bool inUse = false;
  int32_t number = -1;
  void* separator = nullptr;
  void* block = nullptr;
  float x = 0, y = 0;
  int32_t blockHeight = 0;  // with its gaps
  int32_t entryHeight = 0;
  int32_t buttonCount = 0;
  uint32_t buttonMask = 0;
};
const BacklogViewSlot* Log_GetViewSlot(int32_t slot);

// Entry buttons are keyed slot * kLogButtonKinds + kind (kind 0 jump back,
// 1 replay voice). The pressed button selects {display number, its value};
// true when the key names a placed button.
inline constexpr int32_t kLogKindJumpBack = 0;
inline constexpr int32_t kLogKindReplay = 1;
inline constexpr int32_t Log_ButtonKey(int32_t slot, int32_t kind) { return slot * kLogButtonKinds + kind; }
bool Log_SelectByButton(int32_t buttonKey);
int32_t Log_GetSelectedEntry();      // display number or -1
uint32_t Log_GetSelectedAction();    // the pressed button's value, 0 when none
// The script offset of the built-in script of the pressed button's kind, 0 when none.
int32_t Log_GetSelectedScript();
const std::vector<uint8_t>* Log_GetSelectedSnapshot();  // null when none
void Log_ClearEntryButtonKinds();
// Deletes the entry with the display number and every newer one; false when
// no entry has that number.
bool Log_TruncateFrom(int32_t number);

// --- save block -----------------------------------------------------------------------------
// u32 n (0..10), then n entries oldest first: a 104-byte header {text length,
// name length, snapshot length, 0, 0, 3 unused, voice count, 16 voice ids, 0},
// the name record, the text record.
// No buffer: the byte size. With one: the bytes written, 0 when capacity is
// too small (nothing written).
uint32_t Log_Serialize(uint8_t* buffer, uint32_t capacity);
// Replaces the backlog with the block's entries (committed, no snapshot, no
// voices, heights measured); an entry with empty text is skipped. The block
// is checked whole first: 0 (nothing changed) when a count, a length or a
// record does not fit the size; else the bytes consumed.
uint32_t Log_Deserialize(const uint8_t* block, uint32_t size);

// The layout record and the five-word record as the snapshot keeps them:
// 20 + 5 int32, little-endian. Save with a null buffer to learn the size
// (0 when the capacity is too small); load refuses a short block or a layout
// word beyond its limit (0, nothing changed), else returns the bytes consumed.
inline constexpr uint32_t kLogLayoutBlockBytes = (kLogLayoutWords + kLogExtraWords) * 4;
uint32_t Log_SaveLayoutBlock(uint8_t* buffer, uint32_t capacity);
uint32_t Log_LoadLayoutBlock(const uint8_t* buffer, uint32_t size);

