// The backlog.
//
// [SECTION] records and the entry list
// [SECTION] services
// [SECTION] life cycle
// [SECTION] lines and voices
// [SECTION] measuring
// [SECTION] view: opening, layout, closing
// [SECTION] scrolling
// [SECTION] selection and truncation
// [SECTION] save block
// [SECTION] hooks
#include "text/backlog_log.h"

#include <algorithm>
#include <new>

#include "core/vm/vm_bytes.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "platform/plat_window.h"
#include "scene/draw_list.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "core/base/txt_sjis.h"
#include "text/msgwin_window.h"
#include "text/tblock_block.h"
#include "text/tlayer_layer.h"

// [SECTION] records and the entry list
BacklogLayout g_BacklogLayoutRecord = Log_DefaultLayout(0);
// Log_Init sets the same five words again, and the layout block saves and loads them straight
// after the layout words.
int32_t g_BacklogExtraRecord[kLogExtraWords] = {1, 0x808080, 0, 0, 0};
// Null before Log_Init and after Log_Shutdown, so the public functions test it before they touch
// the list.
CBacklog* g_Backlog = nullptr;

// Leaves the older and newer links alone: NewEntry calls this after Unlink has cleared them and
// before Link sets them. The number goes back to -1 so that a reused record is not found under its
// old number.
void BacklogEntry::Empty() {
  text = {};
  name = {};
  snapshot = {};
  voiceCount = 0;
  std::fill(std::begin(voiceIds), std::end(voiceIds), 0);
  height = 0;
  number = -1;
  state = kLogEmpty;
  noJumpBack = 1;
}

// Ids of zero or less are refused, so a caller may pass 0 for a line without a voice. Once the
// array is full further ids are dropped, and an id given twice is stored twice.
bool BacklogEntry::AddVoice(int32_t id) {
  if (id <= 0 || voiceCount >= kLogVoiceIds) return false;
  voiceIds[voiceCount++] = id;
  return true;
}

// Gives the closed range of one layout word, or false with lo and hi untouched when any value will
// do. Log_ClampedLayout corrects with these ranges and Log_LoadLayoutBlock rejects with them, so a
// new word needs its case here.
bool Log_LayoutWordRange(int32_t word, int32_t* lo, int32_t* hi) {
  switch (word) {
    case kLogMessageFontKind:
    case kLogMessageColour:
    case kLogMessageHoverColour:
    case kLogNameFontKind:
    case kLogNameColour:
    case kLogNameHoverColour:
    case kLogBlockFlags:
    case kLogMessageStart:
      return false;  // any value: kinds, colours and flag words are not summed
    case kLogMessagePitch:
    case kLogMessageLinePitch:
    case kLogMessageFontSize:
    case kLogNamePitch:
    case kLogNameLinePitch:
    case kLogNameFontSize:
      *lo = 0;
      *hi = kTxtStoredSizeMax;
      return true;
    default:  // positions, margins and gaps
      *lo = -kTxtStoredCoordMax;
      *hi = kTxtStoredCoordMax;
      return true;
  }
}

// Works on a copy, so the record keeps what the script set. Measuring and block creation both
// start from this copy, which keeps their sums within the same bounds.
BacklogLayout Log_ClampedLayout(const BacklogLayout& in) {
  BacklogLayout out = in;
  for (int32_t i = 0; i < kLogLayoutWords; ++i) {
    int32_t lo = 0, hi = 0;
    if (Log_LayoutWordRange(i, &lo, &hi)) out.w[i] = std::clamp(out.w[i], lo, hi);
  }
  return out;
}

BacklogLayout Log_DefaultLayout(int32_t textStyle) {
  BacklogLayout l;
  const int32_t messageKind = textStyle == 1 ? 1 : textStyle == 2 ? 0x10003 : 5;
  const int32_t nameKind = textStyle == 1 ? 1 : textStyle == 2 ? 0x10003 : 8;
  // The position in this table is the word index, and the save block writes the words in the same
  // order. A word put in the middle would shift the layouts already saved.
  const int32_t words[kLogLayoutWords] = {150,      840,      27, 29, 29, messageKind, 0xFFFFFF, 0xFF7FB5, 24, 38,
                                          26,       nameKind, 0xFFFFFF, 0xFF7FB5, 10, 10, 7, 10, 0x1FFFF, 0};
  std::copy(std::begin(words), std::end(words), l.w);
  return l;
}

// The two sentinels point at each other and carry kLogSentinel. Link and Unlink therefore have a
// neighbour on both sides even in an empty list, and walks end on the state instead of on null.
CBacklog::CBacklog() {
  oldest_.state = newest_.state = kLogSentinel;
  oldest_.newer = &newest_;
  newest_.older = &oldest_;
}

CBacklog::~CBacklog() { Clear(); }

// Inserts at the newest end. newest_.older still names the former newest entry while its link is
// set, so it has to be changed last.
void CBacklog::Link(BacklogEntry* e) {
  e->older = newest_.older;
  e->newer = &newest_;
  newest_.older->newer = e;
  newest_.older = e;
  ++count_;
}

// Takes the entry out without freeing it; the caller deletes or reuses it. The cursor is dropped
// here so that it cannot outlive its entry.
void CBacklog::Unlink(BacklogEntry* e) {
  e->older->newer = e->newer;
  e->newer->older = e->older;
  e->older = e->newer = nullptr;
  --count_;
  if (cursor == e) cursor = nullptr;
}

// The entry comes back already linked as the newest one. At capacity the oldest entry is taken
// out, emptied and linked again, so the count stays at kLogCapacity. Null is returned only when
// the allocation of a new entry fails.
BacklogEntry* CBacklog::NewEntry() {
  BacklogEntry* e = nullptr;
  if (count_ >= kLogCapacity) {
    e = oldest_.newer;
    Unlink(e);
    e->Empty();
  } else {
    e = new (std::nothrow) BacklogEntry;
    if (!e) return nullptr;
  }
  Link(e);
  return e;
}

void CBacklog::Clear() {
  while (count_ > 0) {
    BacklogEntry* e = oldest_.newer;
    Unlink(e);
    delete e;
  }
  cursor = nullptr;
}

// Without the count test an empty list would hand out a sentinel as if it were an entry.
BacklogEntry* CBacklog::Newest() const { return count_ ? newest_.older : nullptr; }
BacklogEntry* CBacklog::Oldest() const { return count_ ? oldest_.newer : nullptr; }

// Walks from the newest entry towards older ones and passes over those still empty or only filled,
// such as the line now being shown.
BacklogEntry* CBacklog::NewestCommitted() const {
  for (BacklogEntry* e = newest_.older; e->state != kLogSentinel; e = e->older) {
    if (e->state == kLogCommitted) return e;
  }
  return nullptr;
}

// Deletes the entry and all newer ones. The next pointer is read first because Unlink clears the
// links and the entry is then freed.
void CBacklog::DeleteFrom(BacklogEntry* e) {
  while (IsEntry(e)) {
    BacklogEntry* next = e->newer;
    Unlink(e);
    delete e;
    e = next;
  }
}

// Numbers are handed out by Log_OpenView, with 1 for the newest entry, so a search is meaningful
// only after the view has been opened.
BacklogEntry* CBacklog::FindByNumber(int32_t number) const {
  for (BacklogEntry* e = oldest_.newer; e->state != kLogSentinel; e = e->newer) {
    if (e->number == number) return e;
  }
  return nullptr;
}

namespace {

// The line about to be shown (its voice ids only). The voices played for the
// coming line are recorded by its entry; they stay readable as the current
// line's voices until a voice is played for the next one.
BacklogEntry* g_pending = nullptr;
// Set once Log_AddEntry has copied the pending ids. The next Log_SetPendingVoiceId then empties
// the list before it adds, so ids gather only until a line takes them.
bool g_pendingTaken = false;

// An entry keeps its slot index for as long as it stays placed. Its buttons are keyed by that
// index, so entries must not be shifted between slots.
BacklogViewSlot g_slots[kLogViewSlots];
bool g_viewOpen = false;
int32_t g_viewLevel = 0;

// The scroll bar: position 0 shows the newest line at the bottom.
struct ScrollState {
  bool shown = false;
  // The height of all committed entries less the screen height: 1000 pixels of lines on a screen
  // of 600 would give 400. The position runs from 0 to this value.
  int32_t range = 0;
  int32_t position = 0;
};
ScrollState g_scroll;
constexpr int32_t kLineStep = 30;
constexpr int32_t kPageStep = 500;
// The delta Windows reports for one notch of the mouse wheel.
constexpr int32_t kWheelNotch = 120;
constexpr int32_t kSeparatorX = 188;

// Log_Init sets each kind and Log_ClearEntryButtonKinds clears them all; ButtonMask leaves out the
// buttons of kinds not set here.
bool g_kindRegistered[kLogButtonKinds] = {};
// This table and the two below are indexed by the same button kind, so their orders must agree.
constexpr uint32_t kKindValue[kLogButtonKinds] = {kLogValueJumpBack, kLogValueReplay};
constexpr uint32_t kKindMask[kLogButtonKinds] = {kLogMaskJumpBack, kLogMaskReplay};
constexpr int32_t kKindEntry[kLogButtonKinds] = {kLogEntryJumpBack, kLogEntryReplay};

// Refers to the entry by number, not by pointer, so a deleted entry is simply not found.
// Log_OpenView numbers the entries anew, so a selection belongs to the opening in which it was
// made.
struct Selection {
  int32_t number = -1;
  uint32_t value = 0;
  int32_t kind = -1;
};
Selection g_selection;

// [SECTION] services
// A line without a name (narration), or a name without text, has no layer
// for the missing part: that part is an empty record, and the line still
// enters the backlog.
bool CopyLayer(int32_t which, bool toCursorOnly, std::vector<uint8_t>* out) {
  const TextLayer* layer = MsgWin_GetTextLayer(which);
  if (!layer) {
    out->clear();
    return true;
  }
  return Txt_CopyLayerText(layer, toCursorOnly, out);
}

// A record's text bytes (none when the record does not read).
struct RecordText {
  const char* text = nullptr;
  size_t length = 0;
};
// The result only refers to bytes and owns none, so the record must stay unchanged while it is
// used. A negative stored length counts as 0.
RecordText TextOf(const std::vector<uint8_t>& record) {
  LayerTextRecordView v;
  if (record.empty() || !Txt_ReadLayerTextRecord(record.data(), record.size(), &v)) return {};
  return {reinterpret_cast<const char*>(v.text), static_cast<size_t>(std::max(v.textLength, 0))};
}

// Returns null with a height of 0 when the text system is not started or the block cannot be made.
// The void pointer suits the service table, whose move and free functions cast it back to a
// TextBlock.
void* CreateTextBlock(const BacklogEntry& entry, const BacklogLayout& layout, int32_t x, int32_t y,
                      int32_t* height) {
  *height = 0;
  if (!Txt_IsStarted()) return nullptr;
  const BacklogLayout safe = Log_ClampedLayout(layout);
  const int32_t* w = safe.w;
  TextBlockLayout b;
  b.flags = static_cast<uint32_t>(w[kLogBlockFlags]);
  b.messageStart = static_cast<uint32_t>(w[kLogMessageStart]);
  b.nameColour = static_cast<uint32_t>(w[kLogNameColour]);
  b.messageColour = static_cast<uint32_t>(w[kLogMessageColour]);
  b.namePitch = w[kLogNamePitch];
  b.messagePitch = w[kLogMessagePitch];
  b.nameLinePitch = w[kLogNameLinePitch];
  b.messageLinePitch = w[kLogMessageLinePitch];
  b.x = x;
  b.y = y;
  b.width = w[kLogRightX] - w[kLogLeftX];
  b.height = kLogMaxEntryHeight;
  b.nameFontKind = w[kLogNameFontKind];
  b.messageFontKind = w[kLogMessageFontKind];
  b.nameFontSize = w[kLogNameFontSize];
  b.messageFontSize = w[kLogMessageFontSize];
  TextBlock* block = Txt_CreateBlock(b, 0);
  if (!block) return nullptr;
  const RecordText name = TextOf(entry.name), text = TextOf(entry.text);
  *height = Txt_LayoutBlock(block, name.length, name.text, text.length, text.text,
                            entry.text.empty() ? nullptr : entry.text.data(), entry.text.size());
  return block;
}

// The view's own pictures: the window behind the list and the separator
// plane every placed entry clones.
Sprite* g_windowPicture = nullptr;
Sprite* g_separatorPlane = nullptr;
constexpr int32_t kWindowLayer = 3;
constexpr int32_t kSeparatorPriority = 5;
constexpr int32_t kSeparatorWidth = 692, kSeparatorHeight = 2;
constexpr uint32_t kSeparatorColour = 0xCCFFFFFFu;

// The sprite leaves the draw list before it is destroyed. The reference lets the caller's pointer
// be cleared, so a second call does nothing.
void DestroyPicture(Sprite*& sprite) {
  if (!sprite) return;
  DrawList_Remove(sprite);
  Spr_Destroy(sprite, true);
  sprite = nullptr;
}

// Both pictures start hidden, and either may be missing, since later uses test for null. The
// window is centred at 512, 307, the middle of 1024 by 614.
void MakeViewPictures() {
  g_windowPicture = Spr_CreateFromDef("sys_log_win", 0, nullptr, 0, false, nullptr);
  if (g_windowPicture) {
    g_windowPicture->layer = kWindowLayer;
    Spr_SetCentreScreenPos(g_windowPicture, 512, 307, false);
    Spr_SetShowBits(g_windowPicture, false, kSprShowSelf);
    DrawList_Add(kLogDrawGroup, 0, g_windowPicture);
  }
  // The plane itself is never put on the draw list; it is only the model that CreateSeparator
  // clones.
  g_separatorPlane = Spr_CreateColourPlane(0, kSeparatorWidth, kSeparatorHeight, kSeparatorColour);
  if (g_separatorPlane) Spr_SetShowBits(g_separatorPlane, false, kSprShowSelf);
}

// The clone belongs to the view slot that asked for it and is freed through destroySeparator. Null
// means that the entry goes without a line.
void* CreateSeparator() {
  if (!g_separatorPlane) return nullptr;
  Sprite* clone = Spr_Clone(g_separatorPlane, 0);
  if (clone) DrawList_Add(kLogDrawGroup, kSeparatorPriority, clone);
  return clone;
}

void PlaceSeparator(void* separator, int32_t x, int32_t y, bool shown) {
  Sprite* s = static_cast<Sprite*>(separator);
  Spr_SetPos(s, static_cast<float>(x), static_cast<float>(y), false);
  Spr_SetShowBits(s, shown, kSprShowSelf);
}

// The fallbacks let the backlog run before a host has joined it to the game: no snapshot, no
// button scripts and no scroll bar. Designated initialisers must keep the order in which
// LogServices declares its members.
const LogServices kDefaults = {
    .copyMessageLayer = CopyLayer,
    .copySnapshot = [](std::vector<uint8_t>*) { return false; },
    .battleRunning = [] { return false; },
    .buttonScript = [](int32_t) { return int32_t{0}; },
    .saveAllowed = [] { return Sys_TestSwitch(kSwitchSaveAllowed) != 0; },
    .voiceFileName = Vm_GetFileName,
    .voiceVolume = [](const char* name) { return Snd_LookupVoiceSettings(name, nullptr); },
    .setDrawGroupVisible = [](bool on) { DrawList_SetGroupVisible(kLogDrawGroup, on); },
    .showWindowPicture = [](bool on) {
      if (g_windowPicture) Spr_SetShowBits(g_windowPicture, on, kSprShowSelf);
      if (!on && g_separatorPlane) Spr_SetShowBits(g_separatorPlane, false, kSprShowSelf);
    },
    .createBlock = CreateTextBlock,
    .moveBlock = [](void* b, int32_t dx, int32_t dy) { Txt_MoveBlock(static_cast<TextBlock*>(b), dx, dy); },
    .freeBlock = [](void* b) { Txt_FreeBlock(static_cast<TextBlock*>(b)); },
    .createSeparator = CreateSeparator,
    .placeSeparator = PlaceSeparator,
    .destroySeparator = [](void* s) {
      // A local copy is enough here, as FreeSlot clears the slot's own pointer right afterwards.
      Sprite* sprite = static_cast<Sprite*>(s);
      DestroyPicture(sprite);
    },
    .addEntryButtons = [](int32_t, uint32_t, void*, int32_t, int32_t) {},
    .moveEntryButtons = [](int32_t, int32_t, int32_t) {},
    .removeEntryButtons = [](int32_t) {},
    .buttonBar = [](int32_t) {},
    .scrollBarChanged = [](bool, int32_t, int32_t) {},
};

// Reads the global table on each call, so a replaced service takes effect at once.
const LogServices& S() { return g_LogServices; }

void NotifyScroll() { S().scrollBarChanged(g_scroll.shown, g_scroll.range, g_scroll.position); }

}  // namespace

// A copy of the defaults, so single functions can be swapped and Log_ResetServices can put them
// all back.
LogServices g_LogServices = kDefaults;
void Log_ResetServices() { g_LogServices = kDefaults; }

// [SECTION] life cycle
bool Log_Init(int32_t textStyle) {
  // Makes a second Log_Init start clean, without leaking the list, the pending entry or the
  // pictures.
  Log_Shutdown();
  g_Backlog = new (std::nothrow) CBacklog;
  g_pending = new (std::nothrow) BacklogEntry;
  g_BacklogLayoutRecord = Log_DefaultLayout(textStyle);
  const int32_t extra[kLogExtraWords] = {1, 0x808080, 0, 0, 0};
  std::copy(std::begin(extra), std::end(extra), g_BacklogExtraRecord);
  g_pendingTaken = false;
  g_scroll = {};
  g_selection = {};
  MakeViewPictures();
  for (int32_t kind = 0; kind < kLogButtonKinds; ++kind) {
    // The service is asked here, so it has to be set before Log_Init. A kind without a script
    // offset gets no script entry but still counts as registered, so its buttons can appear.
    const int32_t offset = g_LogServices.buttonScript(kind);
    if (offset) Vm_AddScriptEntry(kKindEntry[kind], offset);
    g_kindRegistered[kind] = true;
  }
  return true;
}

// The view closes first because its slots hold blocks, buttons and cloned separators; only then do
// the pictures and the entries go. Without a running backlog the calls find nothing to free.
void Log_Shutdown() {
  Log_CloseView();
  DestroyPicture(g_windowPicture);
  DestroyPicture(g_separatorPlane);
  delete g_Backlog;
  g_Backlog = nullptr;
  delete g_pending;
  g_pending = nullptr;
}

// Empties the lines, the pending voices and the selection. The layout record, the registered
// button kinds and the view's slots and scroll state are left as they are.
void Log_Reset() {
  if (!g_Backlog) return;
  g_Backlog->Clear();
  delete g_pending;
  g_pending = new (std::nothrow) BacklogEntry;
  g_pendingTaken = false;
  g_selection = {};
}

bool Log_Exists() { return g_Backlog != nullptr; }

// [SECTION] lines and voices
namespace {

// An id for which the service knows no file name is skipped, so the count can be smaller than the
// entry's number of voices.
void FillVoiceList(const BacklogEntry& e, BacklogVoiceList* out) {
  *out = {};
  for (int32_t i = 0; i < e.voiceCount && i < kLogVoiceIds; ++i) {
    const char* name = S().voiceFileName(e.voiceIds[i]);
    if (name) out->names[out->count++] = name;
  }
}

// Layer 0 is the name and layer 1 the message. Both are copied to locals first, so a failure of
// either leaves the entry's old records whole.
bool CopyRecords(BacklogEntry* e, bool toCursorOnly) {
  std::vector<uint8_t> name, text;
  if (!S().copyMessageLayer(0, toCursorOnly, &name) || !S().copyMessageLayer(1, toCursorOnly, &text)) return false;
  e->name = std::move(name);
  e->text = std::move(text);
  return true;
}

}  // namespace

int32_t Log_AddEntry(int32_t voiceId, bool toCursorOnly) {
  if (!g_Backlog) return 0;
  BacklogEntry* e = g_Backlog->NewEntry();
  if (!e) return 0;
  // The entry remains in the list, but Log_CommitLastEntry refuses it because it was never filled,
  // so it is not shown.
  if (!CopyRecords(e, toCursorOnly)) return 0;  // the entry stays empty
  e->snapshot.clear();
  // A snapshot is tried only outside a battle and while saving is allowed. Without one the entry
  // is marked noJumpBack and ButtonMask leaves out its jump button.
  if (!S().battleRunning() && S().saveAllowed()) {
    std::vector<uint8_t> copy;
    if (S().copySnapshot(&copy)) e->snapshot = std::move(copy);
  }
  e->noJumpBack = e->snapshot.empty() ? 1 : 0;
  e->state = kLogFilled;
  // The pending voices go in ahead of the caller's id. The order matters because ButtonMask judges
  // the replay button by the first voice alone.
  if (g_pending) {
    for (int32_t i = 0; i < g_pending->voiceCount; ++i) e->AddVoice(g_pending->voiceIds[i]);
    g_pendingTaken = true;
  }
  e->AddVoice(voiceId);
  // The height is kept with the entry; the scroll range and the layout read the stored value and
  // do not measure again.
  e->height = Log_MeasureEntry(*e);
  return 1;
}

// Takes the layers once more for a line that has grown since it was added, then measures it again.
// An entry that was never filled gets no records here, though a voice can still be added to it.
void Log_UpdateLastEntry(int32_t voiceId, bool toCursorOnly) {
  BacklogEntry* e = g_Backlog ? g_Backlog->Newest() : nullptr;
  if (!e) return;
  if (e->state >= kLogFilled) CopyRecords(e, toCursorOnly);
  if (voiceId != 0) e->AddVoice(voiceId);
  e->height = Log_MeasureEntry(*e);
}

// Only a filled newest entry can be committed, so a second call returns 0. The view, the scroll
// range and the save block count committed entries only.
int32_t Log_CommitLastEntry() {
  BacklogEntry* e = g_Backlog ? g_Backlog->Newest() : nullptr;
  if (!e || e->state != kLogFilled) return 0;
  e->state = kLogCommitted;
  return 1;
}

// With ids 5 and 6 set, a line added and then id 7 set, the list holds 7 alone, because the line
// had already taken 5 and 6.
void Log_SetPendingVoiceId(int32_t id) {
  if (!g_pending) return;
  if (g_pendingTaken) {
    g_pending->Empty();
    g_pendingTaken = false;
  }
  g_pending->AddVoice(id);
}

bool Log_GetPendingVoiceIds(BacklogVoiceList* out) {
  if (!g_Backlog || !g_pending || !out) return false;
  FillVoiceList(*g_pending, out);
  return true;
}

// The cursor is the newest committed entry as Log_OpenView found it, and it is null again once
// that entry leaves the list.
bool Log_GetCursorVoiceIds(BacklogVoiceList* out) {
  if (!g_Backlog || !g_Backlog->cursor || !out) return false;
  FillVoiceList(*g_Backlog->cursor, out);
  return true;
}

bool Log_GetEntryVoiceIds(int32_t number, BacklogVoiceList* out) {
  const BacklogEntry* e = g_Backlog ? g_Backlog->FindByNumber(number) : nullptr;
  if (!e || !out) return false;
  FillVoiceList(*e, out);
  return true;
}

bool Log_GetSelectedVoiceIds(BacklogVoiceList* out) {
  if (g_selection.number < 0) return false;
  return Log_GetEntryVoiceIds(g_selection.number, out);
}

// [SECTION] measuring
namespace {

// The pen of one part, as the text block moves it (relative to the left x).
struct MeasurePen {
  int32_t x = 0, y = 0;
  int32_t right = 0;
  int32_t linePitch = 0;
  float halfPitch = 0;
  int32_t fontSize = 0;
  int32_t lastLineY = -1;  // y of the last line that holds a glyph
  int32_t lastFontSize = 0;

  // The line is recorded before the wrap, so a last glyph that fills its line does not add an
  // empty one to the height. With half pitch 12 and right 100, wide glyphs move x to 24, 48, 72,
  // 96 and 120; the fifth still stands on this line and the sixth starts the next.
  void Put(bool wide) {
    lastLineY = y;
    lastFontSize = fontSize;
    // The step is cut to whole pixels for each glyph: at a half pitch of 12.5 a narrow glyph moves
    // by 12 and a wide one by 25.
    x += static_cast<int32_t>((wide ? 2.0f : 1.0f) * halfPitch);
    if (x <= right) return;
    y += linePitch;
    x = 0;
  }
};

// Runs a Shift-JIS text through the pen; stops once y passes limit.
void MeasureText(MeasurePen& pen, const char* text, size_t length, int32_t limit) {
  size_t i = 0;
  while (i < length && pen.y <= limit) {
    // Zero bytes inside the record take up no room on the line.
    if (text[i] == 0) {
      ++i;
      continue;
    }
    // A lead byte that ends the text has no second byte, so it counts as one narrow glyph and the
    // index stays within the length.
    const bool wide = Txt_IsSjisLeadByte(Txt_WordAt(text, i, length)) && i + 1 < length;
    i += wide ? 2 : 1;
    pen.Put(wide);
  }
}

}  // namespace

// Follows the pen through the name and the message without making glyphs, then adds the margins
// and the last line's font size. The steps have to agree with the way the text block places its
// glyphs, or the entries would overlap or drift apart in the view.
int32_t Log_MeasureEntry(const BacklogEntry& entry) {
  // The script sets the layout words as given; measured within their ranges.
  const BacklogLayout safe = Log_ClampedLayout(g_BacklogLayoutRecord);
  const int32_t* w = safe.w;
  const int32_t margins = w[kLogTopMargin] + w[kLogBottomMargin];
  const int32_t cap = kLogMaxEntryHeight - w[kLogMessageFontSize];
  const int32_t width = w[kLogRightX] - w[kLogLeftX];
  const uint32_t flags = static_cast<uint32_t>(w[kLogBlockFlags]);
  const uint32_t low = flags & kTxtBlockLowMask;
  const bool centred = (flags & kTxtBlockCentreName) != 0;
  const uint32_t start = static_cast<uint32_t>(w[kLogMessageStart]);
  // Past this y every further line would only be capped.
  const int32_t limit = cap;

  const RecordText name = TextOf(entry.name), text = TextOf(entry.text);
  size_t nameChars = 0;
  // Counts bytes, not characters, so a double-byte character counts as two half widths.
  for (size_t i = 0; i < name.length; ++i) nameChars += name.text[i] != 0;

  MeasurePen pen;
  if (nameChars > 0) {
    // The font size is taken off so that a glyph starting exactly at the right limit still fits
    // the width.
    pen.right = width - w[kLogNameFontSize];
    pen.linePitch = w[kLogNameLinePitch];
    pen.halfPitch = static_cast<float>(w[kLogNamePitch]) * 0.5f;
    pen.fontSize = w[kLogNameFontSize];
    const bool brackets = (flags & kTxtBlockBrackets) != 0;
    if (centred) {
      // Two wide brackets are worth four half widths. A name of 6 bytes with brackets gives 10,
      // and (10 + 1) / 2 is 5; at half pitch 12 the pen starts 60 pixels left of the centre.
      const int64_t count = static_cast<int64_t>(nameChars) + (brackets ? 4 : 0);
      pen.x = static_cast<int32_t>(low / 2) - static_cast<int32_t>(static_cast<float>((count + 1) / 2) * pen.halfPitch);
    }
    if (brackets) pen.Put(true);
    MeasureText(pen, name.text, name.length, limit);
    if (brackets) pen.Put(true);
  }
  // A given start moves only x, so the message stays on the line the name ended on. With neither
  // this case nor the next one, the message goes on directly behind the name.
  if ((start & kTxtBlockLowMask) != 0) {
    pen.x = static_cast<int32_t>(start & kTxtBlockLowMask);
  } else if (!centred && low == kTxtBlockMessageBelow) {
    pen.x = 0;
    // This step is also taken when there is no name, so such a message begins one name line
    // further down.
    pen.y += w[kLogNameLinePitch];
  }
  pen.right = width - w[kLogMessageFontSize];
  pen.linePitch = w[kLogMessageLinePitch];
  pen.halfPitch = static_cast<float>(w[kLogMessagePitch]) * 0.5f;
  pen.fontSize = w[kLogMessageFontSize];
  // Indents a message without a name by one wide glyph, 24 pixels at a pitch of 24.
  if (nameChars == 0 && (start & kTxtBlockIndentNoName)) {
    pen.x += static_cast<int32_t>(2.0f * pen.halfPitch);
  }
  MeasureText(pen, text.text, text.length, limit);

  int64_t height = margins;
  // With margins of 20, a last line at y 58 and a font size of 26 the height is 104. An entry
  // without glyphs is as high as its margins alone.
  if (pen.lastLineY >= 0) height += int64_t{pen.lastLineY} + pen.lastFontSize;
  if (height > cap) height = cap;
  return static_cast<int32_t>(height);
}

// [SECTION] view: opening, layout, closing
namespace {

// The buttons go before the block, because they were added with that block. Clearing the slot
// afterwards marks it free and drops the pointers.
void FreeSlot(BacklogViewSlot& s, int32_t index) {
  if (!s.inUse) return;
  S().removeEntryButtons(index);
  if (s.block) S().freeBlock(s.block);
  if (s.separator) S().destroySeparator(s.separator);
  s = {};
}

int32_t FindSlot(int32_t number) {
  for (int32_t i = 0; i < kLogViewSlots; ++i) {
    if (g_slots[i].inUse && g_slots[i].number == number) return i;
  }
  return -1;
}

int32_t FreeSlotIndex() {
  for (int32_t i = 0; i < kLogViewSlots; ++i) {
    if (!g_slots[i].inUse) return i;
  }
  return -1;
}

// A jump needs a snapshot, and a replay needs a first voice whose file name is known and whose
// volume is not 0. Kinds that are no longer registered are then masked out.
uint32_t ButtonMask(const BacklogEntry& e) {
  uint32_t mask = 0;
  if (!e.snapshot.empty()) mask |= kLogMaskJumpBack;
  if (e.voiceCount > 0) {
    const char* first = S().voiceFileName(e.voiceIds[0]);
    if (first && S().voiceVolume(first) != 0) mask |= kLogMaskReplay;
  }
  uint32_t registered = 0;
  for (int32_t kind = 0; kind < kLogButtonKinds; ++kind) {
    if (g_kindRegistered[kind]) registered |= kKindMask[kind];
  }
  return mask & registered;
}

// Moves the block, the buttons and the separator by the same distance. A separator that would lie
// above the screen's top edge is hidden, not destroyed, since the entry may scroll back.
void MoveSlot(BacklogViewSlot& s, int32_t index, int32_t dy) {
  if (dy == 0) return;
  if (s.block) S().moveBlock(s.block, 0, dy);
  S().moveEntryButtons(index, 0, dy);
  s.y += static_cast<float>(dy);
  if (s.separator) {
    const int32_t y = static_cast<int32_t>(s.y);
    S().placeSeparator(s.separator, kSeparatorX, y, y >= 0);
  }
}

// Summed in 64 bits and held at INT32_MAX, so that many tall entries cannot wrap to a negative
// range.
int32_t TotalHeight() {
  int64_t total = 0;
  for (BacklogEntry* e = g_Backlog->Newest(); g_Backlog->IsEntry(e); e = e->older) {
    if (e->state == kLogCommitted) total += e->height;
  }
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

BacklogEntry* OlderCommitted(BacklogEntry* e) {
  for (e = e->older; g_Backlog->IsEntry(e); e = e->older) {
    if (e->state == kLogCommitted) return e;
  }
  return nullptr;
}

}  // namespace

// Returns the height of all committed entries, or 0 when there is no backlog or no committed
// entry; in those cases the view is not opened.
int32_t Log_OpenView(int32_t level) {
  if (!g_Backlog) return 0;
  int32_t n = 1;
  // Each entry gets a number, committed or not, counting from 1 at the newest.
  for (BacklogEntry* e = g_Backlog->Newest(); g_Backlog->IsEntry(e); e = e->older) e->number = n++;
  g_Backlog->cursor = g_Backlog->NewestCommitted();
  if (!g_Backlog->cursor) return 0;
  // The slots are matched by entry number, and the numbers have just been given out anew. A slot
  // kept from before could be taken for a different entry.
  for (int32_t i = 0; i < kLogViewSlots; ++i) FreeSlot(g_slots[i], i);
  g_viewLevel = level;
  g_viewOpen = true;
  S().setDrawGroupVisible(true);
  S().showWindowPicture(true);
  S().buttonBar(1);
  g_scroll = {};
  const int32_t total = TotalHeight();
  if (total > kLogScreenHeight) {
    g_scroll.range = total - kLogScreenHeight;
    g_scroll.shown = true;
  }
  Log_Layout(0);
  NotifyScroll();
  return total;
}

// Places the entries from the bottom of the screen upwards for a scroll position; -1 means the
// current one. The position is not stored here, so ScrollTo and Log_SetScrollPosition set it
// before they call.
void Log_Layout(int32_t position) {
  if (!g_Backlog || !g_viewOpen) return;
  if (position == -1) position = g_scroll.position;
  const int32_t* w = g_BacklogLayoutRecord.w;
  bool placed[kLogViewSlots] = {};

  // The entry whose span holds the position starts the walk.
  BacklogEntry* e = g_Backlog->NewestCommitted();
  int64_t sum = 0;
  // Skips the entries that lie wholly below the screen. With heights 100 and 80 from the newest
  // and position 120, the first is skipped and sum becomes 100; the second would end at 180, so
  // the walk starts there.
  while (e && sum + e->height <= position) {
    sum += e->height;
    e = OlderCommitted(e);
  }
  // The lower edge of the first entry, relative to the screen. In the same example it lies 20
  // pixels past the last row, so that entry is cut at the bottom.
  int64_t y = position - sum + (kLogScreenHeight - 1);
  for (; e && y > 0; e = OlderCommitted(e)) {
    y -= e->height;
    const int32_t top = static_cast<int32_t>(y);
    int32_t index = FindSlot(e->number);
    if (index >= 0) {
      // An entry that is already placed is only moved, which spares making its glyphs and buttons
      // again on each scroll step.
      MoveSlot(g_slots[index], index, top - static_cast<int32_t>(g_slots[index].y));
    } else {
      index = FreeSlotIndex();
      // With no slot left the walk ends and the older entries are not placed.
      if (index < 0) break;
      BacklogViewSlot& s = g_slots[index];
      s.inUse = true;
      s.number = e->number;
      s.x = static_cast<float>(w[kLogLeftX]);
      s.y = static_cast<float>(top);
      s.entryHeight = e->height;
      int32_t blockHeight = 0;
      s.block = S().createBlock(*e, g_BacklogLayoutRecord, w[kLogLeftX], top + w[kLogTopMargin], &blockHeight);
      s.blockHeight = blockHeight + w[kLogBlockGap] + w[kLogGapBelow];
      s.separator = S().createSeparator();
      if (s.separator) S().placeSeparator(s.separator, kSeparatorX, top, top >= 0);
      s.buttonMask = ButtonMask(*e);
      s.buttonCount = 0;
      for (int32_t kind = 0; kind < kLogButtonKinds; ++kind) s.buttonCount += (s.buttonMask & kKindMask[kind]) != 0;
      if (s.buttonMask) S().addEntryButtons(index, s.buttonMask, s.block, w[kLogLeftX], top);
    }
    placed[index] = true;
  }
  // What the walk did not touch has left the screen, and its block, separator and buttons are
  // released.
  for (int32_t i = 0; i < kLogViewSlots; ++i) {
    if (!placed[i]) FreeSlot(g_slots[i], i);
  }
  // A list shorter than the screen starts at its top.
  float topmost = 0;
  bool any = false;
  for (const BacklogViewSlot& s : g_slots) {
    if (!s.inUse) continue;
    topmost = any ? std::min(topmost, s.y) : s.y;
    any = true;
  }
  // A single entry 100 high would sit at the bottom with its top at the screen height less 101;
  // moving all slots up by that amount brings the top to 0. In a list that fills the screen the
  // topmost entry starts at or above 0, and nothing moves.
  if (any && topmost > 0) {
    const int32_t dy = -static_cast<int32_t>(topmost);
    for (int32_t i = 0; i < kLogViewSlots; ++i) {
      if (g_slots[i].inUse) MoveSlot(g_slots[i], i, dy);
    }
  }
  // The bar is told 1 when the view opens, 2 after each layout and 0 when it closes.
  S().buttonBar(2);
}

// The slots are freed even if the view is not open, while the services are told only once. The
// position keeps its last value after closing, but Log_GetScrollRange then gives 0.
void Log_CloseView() {
  for (int32_t i = 0; i < kLogViewSlots; ++i) FreeSlot(g_slots[i], i);
  if (!g_viewOpen) return;
  g_viewOpen = false;
  S().showWindowPicture(false);
  S().buttonBar(0);
  g_scroll.shown = false;
  NotifyScroll();
  S().setDrawGroupVisible(false);
}

bool Log_IsViewOpen() { return g_viewOpen; }

int32_t Log_GetViewLevel() { return g_viewLevel; }

// The pointer refers to the live slot, whose contents change with the next layout or when the view
// closes.
const BacklogViewSlot* Log_GetViewSlot(int32_t slot) {
  if (slot < 0 || slot >= kLogViewSlots || !g_slots[slot].inUse) return nullptr;
  return &g_slots[slot];
}

// [SECTION] scrolling
namespace {

// Moves the position (clamped to the range); true when it changed.
bool ScrollTo(int64_t position) {
  // The target comes in as 64 bits, so adding a step near the top of the range cannot overflow
  // before it is clamped.
  const int32_t p = static_cast<int32_t>(std::clamp<int64_t>(position, 0, g_scroll.range));
  if (p == g_scroll.position) return false;
  g_scroll.position = p;
  Log_Layout(p);
  NotifyScroll();
  return true;
}

int32_t Step(int32_t kind) { return kind == 1 ? kPageStep : kLineStep; }

}  // namespace

// Lowers the position, towards the newest line, whereas the Up key raises it. Returns true when
// there is nothing left to scroll that way, and false after a step.
bool Log_ScrollUp(int32_t kind) {
  if (!g_viewOpen || !g_scroll.shown || g_scroll.position == 0) return true;
  ScrollTo(int64_t{g_scroll.position} - Step(kind));
  return false;
}

void Log_ScrollDown(int32_t kind) {
  if (!g_viewOpen || !g_scroll.shown) return;
  ScrollTo(int64_t{g_scroll.position} + Step(kind));
}

// A larger position shows older lines, so Up, Page Up and Home raise it and Down, Page Down and
// End lower it.
void Log_ScrollByKey(int32_t key) {
  if (!g_viewOpen || !g_scroll.shown) return;
  const int64_t p = g_scroll.position;
  switch (key) {
    case kVkUp: ScrollTo(p + kLineStep); break;
    case kVkDown: ScrollTo(p - kLineStep); break;
    case kVkPrior: ScrollTo(p + kPageStep); break;
    case kVkNext: ScrollTo(p - kPageStep); break;
    case kVkHome: ScrollTo(g_scroll.range); break;
    case kVkEnd: ScrollTo(0); break;
    default: break;
  }
}

// A positive delta goes to older lines. Returns true when the position did not change, whether the
// view is closed, no bar is shown or the end is reached.
bool Log_ScrollByWheel(int32_t delta) {
  if (!g_viewOpen) return true;
  if (delta < 0 && (!g_scroll.shown || g_scroll.position == 0)) return true;
  if (!g_scroll.shown) return true;
  int64_t notches = delta / kWheelNotch;
  // A delta smaller than a notch still moves one: 60 scrolls by 30 pixels, as 120 does, while 240
  // gives 60.
  if (notches == 0) notches = delta > 0 ? 1 : -1;
  return !ScrollTo(int64_t{g_scroll.position} + notches * kLineStep);
}

// The end is the full range, where the oldest lines are; Log_ScrollToTop goes to 0, the newest.
void Log_ScrollToEnd() {
  if (g_viewOpen && g_scroll.shown) ScrollTo(g_scroll.range);
}

void Log_ScrollToTop() {
  if (g_viewOpen) ScrollTo(0);
}

int32_t Log_GetScrollPosition() { return g_scroll.position; }

// Unlike ScrollTo this does not call NotifyScroll, so a scroll bar that passes on its own position
// is not called back.
void Log_SetScrollPosition(int32_t position) {
  if (!g_viewOpen || !g_scroll.shown) return;
  const int32_t p = std::clamp(position, 0, g_scroll.range);
  g_scroll.position = p;
  Log_Layout(p);
}
int32_t Log_GetScrollRange() { return g_scroll.shown ? g_scroll.range : 0; }
bool Log_IsScrollBarShown() { return g_viewOpen && g_scroll.shown; }

// [SECTION] selection and truncation
bool Log_SelectByButton(int32_t buttonKey) {
  if (!g_Backlog || buttonKey < 0) return false;
  const int32_t slot = buttonKey / kLogButtonKinds, kind = buttonKey % kLogButtonKinds;
  if (slot >= kLogViewSlots || !g_slots[slot].inUse || !(g_slots[slot].buttonMask & kKindMask[kind])) return false;
  g_selection.number = g_slots[slot].number;
  g_selection.value = kKindValue[kind];
  g_selection.kind = kind;
  return true;
}

int32_t Log_GetSelectedEntry() { return g_selection.number; }
uint32_t Log_GetSelectedAction() { return g_selection.value; }

// A script entry registered for the kind comes first, and the service is asked only when there is
// none. Without a selection the result is 0.
int32_t Log_GetSelectedScript() {
  if (g_selection.kind < 0) return 0;
  const int32_t entry = Vm_FindScriptEntry(kKindEntry[g_selection.kind]);
  return entry ? entry : g_LogServices.buttonScript(g_selection.kind);
}

// The pointer leads into the entry itself, so it must be used before that entry is deleted or
// reused.
const std::vector<uint8_t>* Log_GetSelectedSnapshot() {
  const BacklogEntry* e = g_Backlog && g_selection.number >= 0 ? g_Backlog->FindByNumber(g_selection.number) : nullptr;
  return e && !e->snapshot.empty() ? &e->snapshot : nullptr;
}

// Affects the slots placed from now on; those already on the screen keep their buttons. Log_Init
// registers the kinds again.
void Log_ClearEntryButtonKinds() {
  for (bool& k : g_kindRegistered) k = false;
}

// Removes the entry and all newer ones: number 3 takes 2 and 1 with it. The selection is cleared
// because it may name one of them.
bool Log_TruncateFrom(int32_t number) {
  BacklogEntry* e = g_Backlog ? g_Backlog->FindByNumber(number) : nullptr;
  if (!e) return false;
  g_Backlog->DeleteFrom(e);
  g_selection = {};
  return true;
}

// [SECTION] save block
namespace {

constexpr int32_t kHeaderWords = kLogEntryHeaderBytes / 4;
// The voice count stands in word 8 and the ids follow from word 9; words 3 to 7 are written as 0.
constexpr int32_t kHeaderVoiceCount = 8;
constexpr int32_t kHeaderVoiceIds = 9;

// The newest committed entries (at most 10), newest first.
int32_t SavedEntries(const BacklogEntry* out[kLogSavedEntries]) {
  int32_t n = 0;
  const BacklogEntry* e = g_Backlog->NewestCommitted();
  // Stops at the first older entry that is not committed, even if fewer than kLogSavedEntries have
  // been collected.
  while (e && g_Backlog->IsEntry(e) && e->state == kLogCommitted && n < kLogSavedEntries) {
    out[n++] = e;
    e = e->older;
  }
  return n;
}

struct StoredEntry {
  std::vector<uint8_t> name, text;
};

}  // namespace

uint32_t Log_Serialize(uint8_t* buffer, uint32_t capacity) {
  if (!g_Backlog) return 0;
  const BacklogEntry* saved[kLogSavedEntries] = {};
  const int32_t n = SavedEntries(saved);
  return Vm_WriteBlock(buffer, capacity, [&](CVmBlockWriter& w) {
    w.U32(static_cast<uint32_t>(n));
    // The list is newest first, so it is written backwards. Log_Deserialize appends in reading
    // order and so ends with the newest entry last again.
    for (int32_t i = n - 1; i >= 0; --i) {
      const BacklogEntry& e = *saved[i];
      uint32_t header[kHeaderWords] = {};
      header[0] = static_cast<uint32_t>(e.text.size());
      header[1] = static_cast<uint32_t>(e.name.size());
      // Only the snapshot's size is written, not its bytes, which is why loaded entries are marked
      // noJumpBack.
      header[2] = static_cast<uint32_t>(e.snapshot.size());
      header[kHeaderVoiceCount] = static_cast<uint32_t>(e.voiceCount);
      for (int32_t v = 0; v < kLogVoiceIds; ++v) header[kHeaderVoiceIds + v] = static_cast<uint32_t>(e.voiceIds[v]);
      for (uint32_t word : header) w.U32(word);
      // The name's bytes come before the text's, although the header gives the text's length
      // first; the reader relies on this order.
      if (!e.name.empty()) w.Bytes(e.name.data(), static_cast<uint32_t>(e.name.size()));
      if (!e.text.empty()) w.Bytes(e.text.data(), static_cast<uint32_t>(e.text.size()));
    }
  });
}

// Returns the bytes consumed, or 0 for a block that does not pass the checks, and then the running
// backlog is unchanged.
uint32_t Log_Deserialize(const uint8_t* block, uint32_t size) {
  if (!g_Backlog || !block) return 0;
  CVmBlockReader r(block, size);
  const uint32_t n = r.U32();
  if (!r.ok() || n > static_cast<uint32_t>(kLogSavedEntries)) return 0;
  // Everything is read and checked before the running backlog is touched.
  std::vector<StoredEntry> entries;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t header[kHeaderWords];
    for (uint32_t& word : header) word = r.U32();
    if (!r.ok()) return 0;
    const uint32_t textLength = header[0], nameLength = header[1];
    if (header[kHeaderVoiceCount] > static_cast<uint32_t>(kLogVoiceIds)) return 0;
    // The name's length is tested first, so the subtraction cannot wrap and two large lengths
    // cannot add up past the check.
    if (nameLength > r.remaining() || textLength > r.remaining() - nameLength) return 0;
    StoredEntry e;
    try {
      e.name.resize(nameLength);
      e.text.resize(textLength);
    } catch (...) {
      return 0;
    }
    if (nameLength) r.Bytes(e.name.data(), nameLength);
    if (textLength) r.Bytes(e.text.data(), textLength);
    if (!r.ok()) return 0;
    // The bytes of such an entry have already been read, so the next header still starts in the
    // right place.
    if (textLength == 0) continue;  // skipped whole
    LayerTextRecordView v;
    if (!Txt_ReadLayerTextRecord(e.text.data(), e.text.size(), &v)) return 0;
    if (nameLength && !Txt_ReadLayerTextRecord(e.name.data(), e.name.size(), &v)) return 0;
    entries.push_back(std::move(e));
  }
  Log_Reset();
  for (StoredEntry& s : entries) {
    BacklogEntry* e = g_Backlog->NewEntry();
    if (!e) break;
    e->name = std::move(s.name);
    e->text = std::move(s.text);
    e->noJumpBack = 1;
    e->state = kLogCommitted;
    // The height is not part of the block; it is measured with the layout in force now. A saved
    // layout must therefore be loaded before the lines.
    e->height = Log_MeasureEntry(*e);
  }
  return r.consumed();
}

uint32_t Log_SaveLayoutBlock(uint8_t* buffer, uint32_t capacity) {
  return Vm_WriteBlock(buffer, capacity, [&](CVmBlockWriter& w) {
    for (int32_t v : g_BacklogLayoutRecord.w) w.I32(v);
    for (int32_t v : g_BacklogExtraRecord) w.I32(v);
  });
}

uint32_t Log_LoadLayoutBlock(const uint8_t* buffer, uint32_t size) {
  CVmBlockReader r(buffer, size);
  BacklogLayout layout;
  int32_t extra[kLogExtraWords];
  for (int32_t& v : layout.w) v = r.I32();
  for (int32_t& v : extra) v = r.I32();
  // One check after all the reads is enough, as nothing has been stored yet.
  if (!r.ok()) return 0;
  // Pitches, sizes and positions out of their ranges are damage, not a layout.
  for (int32_t i = 0; i < kLogLayoutWords; ++i) {
    int32_t lo = 0, hi = 0;
    // A value outside its range refuses the whole block, whereas values set by a script are kept
    // and clamped when used.
    if (Log_LayoutWordRange(i, &lo, &hi) && (layout.w[i] < lo || layout.w[i] > hi)) return 0;
  }
  // Assigned only after every word has passed. Entries already in the list keep the heights
  // measured with the former layout.
  g_BacklogLayoutRecord = layout;
  std::copy(std::begin(extra), std::end(extra), g_BacklogExtraRecord);
  return r.consumed();
}

