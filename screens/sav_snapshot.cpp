// The save snapshot: building, slot files, validation and restoring.
//
// [SECTION] globals and hooks   [SECTION] the body
// [SECTION] building            [SECTION] validation
// [SECTION] applying            [SECTION] slot files
#include "screens/sav_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/base/clock_engine.h"
#include "core/vm/vm_bytes.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_value.h"
#include "platform/plat_time.h"
#include "scene/gfx_front.h"
#include "scene/quake_effect.h"
#include "scene/scene_save.h"
#include "scene/spr_store.h"
#include "screens/sav_folder.h"
#include "screens/sav_records.h"
#include "sound/snd_services.h"
#include "text/backlog_log.h"
#include "text/font_face.h"
#include "text/msgwin_window.h"
#include "text/tlayer_layer.h"
#include "ui/ui_services.h"

// [SECTION] globals and hooks
uint32_t g_SavedBgm = 0;
// The second row spells out its nine -1 values because elements left out of an initialiser list
// become 0, as the first row uses.
int32_t g_SavedSeChannels[2][kSaveSeChannels] = {{0}, {-1, -1, -1, -1, -1, -1, -1, -1, -1}};
// Sav_BuildSnapshot sets this before WriteBody stores it and puts the old value back when the
// build is refused; ReadBodyFirst loads it again.
int32_t g_SnapshotMessageId = 0;
int32_t g_ThumbnailSize[2] = {0, 0};

namespace {

// The getters give zeros and the setters ignore their input, so a snapshot can be built and
// applied before any subsystem installs its own functions.
constexpr SaveSnapshotHooks kDefaultHooks = {
    .deleteTimelines = [] {},
    .deleteScriptWidgets = [] {},
    .stopEffects = [] {},
    .flagWord = [] { return int32_t{0}; },
    .setFlagWord = [](int32_t) {},
    .scriptFonts = [](int32_t pairs[10]) { std::fill(pairs, pairs + 10, 0); },
    .setScriptFonts = [](const int32_t*) {},
    .stageSelectMemory = [](int32_t* phase, int32_t* opponent) { *phase = *opponent = 0; },
    .setStageSelectMemory = [](int32_t, int32_t) {},
};
// constinit sets the table up before any code runs, so hooks installed by another file's start-up
// code cannot be overwritten by a later initialisation.
constinit SaveSnapshotHooks g_Hooks = kDefaultHooks;

// Twenty words, 80 bytes. WriteBody fills them with zeros and ReadBodyRest skips them; both must
// use the same count or the fields behind them shift.
constexpr uint32_t kWeatherWords = 4 + 8 + 8;  // snow, falling sprites, rain: no weather yet
constexpr uint32_t kTerminator = 1;
// The backlog view words in the body: the first is the kind of the widget
// that rides along as the extra record (0 a button group, 1 a slider), the
// fourth its slot.
constexpr uint32_t kBodyBacklogView = 16756;
constexpr int32_t kExtraGroup = 0, kExtraSlider = 1;
// Largest slot file read: a full scene and text, 255 frames and bank copies,
// the backlog.
constexpr size_t kMaxSlotFile = 64u << 20;

// The last built snapshot and, apart from it, the serialised backlog. Sav_WriteSave joins them in
// the file, or leaves the backlog out for the quick save.
std::vector<uint8_t> g_Snapshot;
std::vector<uint8_t> g_BacklogBlock;
std::string g_LoadError;

// Put together byte by byte, so neither the alignment of p nor the byte order of the machine
// matters. The bytes 10 27 00 00 (hex) give 10000.
uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// [SECTION] the body
void WriteBody(CVmBlockWriter& w) {
  // The order of the writes below is the file format. ReadBodyFirst and ReadBodyRest read in the
  // same order, and the kBody offsets point straight at single fields, so adding, moving or
  // resizing a field means changing all of them together.
  w.Bytes(g_SaveInfoText, kSaveInfoTextBytes);
  for (int32_t r : g_ScriptRegisters) w.I32(r);
  for (int32_t v : g_VarBank1) w.I32(v);
  for (int32_t v : g_VarBank3) w.I32(v);
  w.I32(g_ResultRegister);
  // Zeroed first, so bytes that Vm_SaveJumpHandlers does not fill reach the file as 0 and not as
  // leftover stack contents.
  uint8_t handlers[kJumpHandlerBlockBytes] = {};
  Vm_SaveJumpHandlers(handlers, sizeof handlers);
  w.Bytes(handlers, sizeof handlers);
  w.U32(g_SavedBgm);
  for (const auto& row : g_SavedSeChannels)
    for (int32_t v : row) w.I32(v);
  w.I32(g_ScriptDuckLevel);
  w.I32(g_SnapshotMessageId);
  w.I32(g_Hooks.flagWord());
  w.I32(g_QuakeParams.kindWord);
  w.I32(g_QuakeParams.direction);
  w.I32(g_QuakeParams.amplitude);
  w.I32(g_QuakeParams.extra);
  for (uint32_t i = 0; i < kWeatherWords; ++i) w.U32(0);
  for (int32_t v : g_BacklogExtraRecord) w.I32(v);
  for (int32_t v : g_BacklogLayoutRecord.w) w.I32(v);
  w.I32(g_ThumbnailSize[0]);
  w.I32(g_ThumbnailSize[1]);
  int32_t fonts[10];
  g_Hooks.scriptFonts(fonts);
  for (int32_t v : fonts) w.I32(v);
  w.I32(g_LevelTransitionFlags[0][0]);
  w.I32(g_LevelTransitionFlags[1][0]);
  w.U32(g_SwitchWord);
  // Without a message window three zero words are stored, which keeps the body at its fixed
  // length.
  const MsgWinStyle style = MsgWin_Exists() ? MsgWin_GetStyle() : MsgWinStyle{0, 0, 0};
  w.I32(style.style);
  w.I32(style.row);
  w.I32(style.index);
  // A zero word that ReadBodyRest reads and drops.
  w.U32(0);
  for (const StageRecord& r : g_StageRecords) Sav_WriteStageRecord(w, r);
  w.U32(g_GamePlayTime.ms);
  w.U32(g_GamePlayTime.hours);
  // Works on a copy, so the phase and opponent from the hook go into the snapshot without changing
  // the live record.
  ProgressRecord progress = g_Progress;
  g_Hooks.stageSelectMemory(&progress.phaseMemory[0], &progress.phaseMemory[1]);
  Sav_WriteProgress(w, progress);
}

// The first part of the body, up to the font pairs (restored before the text
// layers, which take the global font).
void ReadBodyFirst(CVmBlockReader& r) {
  r.Bytes(g_SaveInfoText, kSaveInfoTextBytes);
  // The text comes from a file and may fill the whole buffer; the forced zero keeps later string
  // calls inside it.
  g_SaveInfoText[kSaveInfoTextBytes - 1] = '\0';
  for (int32_t& v : g_ScriptRegisters) v = r.I32();
  for (int32_t& v : g_VarBank1) v = r.I32();
  for (int32_t& v : g_VarBank3) v = r.I32();
  g_ResultRegister = r.I32();
  uint8_t handlers[kJumpHandlerBlockBytes];
  r.Bytes(handlers, sizeof handlers);
  Vm_LoadJumpHandlers(handlers, sizeof handlers);
  g_SavedBgm = r.U32();
  for (auto& row : g_SavedSeChannels)
    for (int32_t& v : row) v = r.I32();
  g_ScriptDuckLevel = r.I32();
  g_SnapshotMessageId = r.I32();
  g_Hooks.setFlagWord(r.I32());
}

// Values that lie in the middle of the body but are applied by Sav_ApplySnapshot at their own
// time: the fonts before the text layers load, the quake and the window style after.
struct BodyLater {
  QuakeParams quake;
  int32_t fonts[10];
  MsgWinStyle style;
};

// The rest: quake and weather, the backlog words, thumbnail size, fonts (read
// with the first part, applied by the caller), the transition flags, the
// switch word, the window style, the records and the play time.
void ReadBodyRest(CVmBlockReader& r, BodyLater* later) {
  // Inside braces the reads run from left to right, which matches the write order. With ordinary
  // call parentheses the order would not be guaranteed.
  later->quake = QuakeParams{r.I32(), r.I32(), r.I32(), r.I32()};
  for (uint32_t i = 0; i < kWeatherWords; ++i) r.U32();
  for (int32_t& v : g_BacklogExtraRecord) v = r.I32();
  for (int32_t& v : g_BacklogLayoutRecord.w) v = r.I32();
  g_ThumbnailSize[0] = r.I32();
  g_ThumbnailSize[1] = r.I32();
  for (int32_t& v : later->fonts) v = r.I32();
  g_LevelTransitionFlags[0][0] = r.I32();
  g_LevelTransitionFlags[1][0] = r.I32();
  g_SwitchWord = r.U32();
  later->style = MsgWinStyle{r.I32(), r.I32(), r.I32()};
  r.U32();
  for (StageRecord& s : g_StageRecords) Sav_ReadStageRecord(r, &s);
  g_GamePlayTime.ms = r.U32();
  g_GamePlayTime.hours = r.U32();
  Sav_ReadProgress(r, &g_Progress);
}

// [SECTION] validation
// Where the parts of a snapshot lie; every offset is inside the data.
struct SnapshotView {
  size_t scene = 0, sceneSize = 0;
  size_t text = 0, textSize = 0;
  size_t body = 0;
  size_t callStack = 0, callStackSize = 0;
  size_t banks = 0, banksSize = 0;
  size_t hotSpots = 0, hotSpotsSize = 0;
  size_t groups[kSaveButtonGroups] = {};  // 0: the slot's entry is a zero word
  size_t terminator = 0;
  size_t end = 0;  // just past the spare word: the backlog block starts here
};

// Compares n with what is left instead of adding it to *at, so a huge n cannot wrap round. It
// needs *at <= size. With size 100 and *at 90, n = 20 is refused and *at stays 90.
bool Take(size_t size, size_t* at, uint64_t n) {
  if (n > size - *at) return false;
  *at += static_cast<size_t>(n);
  return true;
}

// Walks the data with one cursor, in the order Sav_BuildSnapshot writes it, and checks each size
// before using it. It changes no game state, so callers can refuse a file while the game goes on.
// On success *why is left alone, and callers that show it must clear it.
bool ParseSnapshot(const uint8_t* d, size_t size, SnapshotView* v, std::string* why) {
  const auto fail = [&](const char* what) {
    *why = what;
    return false;
  };
  if (!d || size < kSaveFixedBytes) return fail("too short for a saved game");
  // The first two words are the scene and text sizes; the scene block starts right behind them.
  size_t at = 8;
  v->scene = at;
  v->sceneSize = Get32(d);
  if (!Take(size, &at, v->sceneSize)) return fail("the scene block runs past the end");
  v->text = at;
  v->textSize = Get32(d + 4);
  if (!Take(size, &at, v->textSize)) return fail("the text block runs past the end");
  v->body = at;
  if (!Take(size, &at, kSaveBodyBytes)) return fail("the fixed part runs past the end");
  // Call stack: n frames of three words.
  if (size - at < 4) return fail("no call stack");
  const uint32_t frames = Get32(d + at);
  // The count is limited before it is multiplied. Three frames then make a block of 4 + 3 * 12 =
  // 40 bytes.
  if (frames > static_cast<uint32_t>(kCallStackFrames)) return fail("too many call frames");
  v->callStack = at;
  v->callStackSize = 4 + size_t{frames} * 12;
  if (!Take(size, &at, v->callStackSize)) return fail("the call stack runs past the end");
  // Bank copies: count x 2000 words.
  if (size - at < 4) return fail("no bank copies");
  const uint32_t copies = Get32(d + at);
  if (copies > static_cast<uint32_t>(kVarBankCopies)) return fail("too many bank copies");
  v->banks = at;
  v->banksSize = 4 + size_t{copies} * kBankBytes;
  if (!Take(size, &at, v->banksSize)) return fail("the bank copies run past the end");
  // Particles: this program writes none and restores none.
  if (size - at < 4 || Get32(d + at) != 0) return fail("particles");
  at += 4;
  // Hot spots: a count and that many 32-byte records.
  if (size - at < 4) return fail("no hot spots");
  const uint32_t spots = Get32(d + at);
  // Divides the space left instead of multiplying the count, so a huge count cannot overflow. With
  // 100 bytes behind the count word, 100 / 32 allows three records.
  if (spots > (size - at - 4) / kHitHotSpotRecordBytes) return fail("the hot spots run past the end");
  v->hotSpots = at;
  v->hotSpotsSize = 4 + size_t{spots} * kHitHotSpotRecordBytes;
  for (uint32_t i = 0; i < spots; ++i) {
    // The level is the last word of a 32-byte record, at byte 28. Besides the script levels, -1 is
    // accepted.
    const int32_t level = static_cast<int32_t>(Get32(d + at + 4 + size_t{i} * kHitHotSpotRecordBytes + 28));
    if (level < -1 || level >= kScriptLevels) return fail("a hot spot of a level out of range");
  }
  at += v->hotSpotsSize;
  if (!Take(size, &at, kSaveFrameOverlayBytes)) return fail("no frame overlay");
  for (int32_t g = 0; g < kSaveButtonGroups; ++g) {
    if (size - at < 4) return fail("the button groups run past the end");
    // A group's first word is the size of its whole entry, that word included, so adding it to the
    // cursor lands on the next slot. An empty slot is just a zero word of 4 bytes.
    const uint32_t entry = Get32(d + at);
    if (entry == 0) {
      at += 4;
      continue;
    }
    if (entry > size - at) return fail("a button group runs past the end");
    if (!Ui_CheckButtonGroup(d + at, entry)) return fail("a damaged button group");
    v->groups[g] = at;
    at += entry;
  }
  if (size - at < 4) return fail("no widget record");
  const uint32_t extra = Get32(d + at);
  at += 4;
  if (extra > size - at) return fail("the widget record runs past the end");
  if (extra != 0) {
    // The kind is taken from the body of this snapshot, since g_BacklogExtraRecord still describes
    // the running game at this point.
    const int32_t kind = static_cast<int32_t>(Get32(d + v->body + kBodyBacklogView));
    const bool whole = kind == kExtraGroup    ? Ui_CheckButtonGroup(d + at, extra)
                       : kind == kExtraSlider ? Ui_CheckScrollBarSnapshot(d + at, extra)
                                              : false;
    if (!whole) return fail("a damaged widget record");
  }
  at += extra;
  if (size - at < 8) return fail("no terminator");
  // The terminator is followed by one spare word, hence the 8 bytes checked above and skipped
  // below.
  v->terminator = at;
  if (Get32(d + at) != kTerminator) return fail("no terminator");
  v->end = at + 8;
  // The body's own counts must hold too.
  const uint8_t* progress = d + v->body + kBodyProgress;
  // The item count is the fifth word of the progress record, at byte 16, and must be 0 to 64 to
  // fit ProgressRecord::items.
  if (static_cast<int32_t>(Get32(progress + 16)) < 0 || Get32(progress + 16) > kProgressItemMax)
    return fail("a progress item count out of range");
  return true;
}

// [SECTION] building
// A script group travels with the save while it belongs to the game itself
// (input level 0); deeper levels are screens the script opened.
const CButton* SavedGroup(int32_t g) {
  // Null stands for a group that does not travel; Sav_BuildSnapshot relies on it measuring 0 and
  // then stores a zero word for the slot.
  const CButton* b = g_ScriptButtons[g];
  return b && b->InputLevel() == 0 ? b : nullptr;
}

// The extra widget record: the group or slider the backlog view words name
// (a non-zero slot of the script's tables). Null destination gives its size;
// 0 when there is none.
uint32_t SaveExtraWidget(uint8_t* d, uint32_t capacity) {
  const int32_t kind = g_BacklogExtraRecord[0], slot = g_BacklogExtraRecord[3];
  if (kind == kExtraGroup && slot > 0 && slot < kScriptButtonSlots)
    return Ui_SaveButtonGroup(g_ScriptButtons[slot], d, capacity);
  if (kind == kExtraSlider && slot > 0 && slot < kScriptScrollBarSlots)
    return Ui_SaveScrollBar(g_ScriptScrollBars[slot], d, capacity);
  return 0;
}

// Reserves in steps of 1024 bytes: a size of 5000 gives (5000 + 1023) / 1024 * 1024 = 5120. Once
// the reserve has succeeded, the resize needs no new memory, so running out of memory shows up
// only as false.
bool Grow(std::vector<uint8_t>* buffer, size_t size) {
  if (buffer->capacity() < size) {
    try {
      buffer->reserve((size + 1023) / 1024 * 1024);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  buffer->resize(size);
  return true;
}

}  // namespace

SaveSnapshotHooks& Sav_SnapshotHooks() { return g_Hooks; }
void Sav_ResetSnapshotHooks() { g_Hooks = kDefaultHooks; }

// Empties the buffers but keeps their memory for the next build. Until then Sav_WriteSave refuses,
// as the snapshot is shorter than the fixed part.
void Sav_ResetSaveBuffers() {
  g_Snapshot.clear();
  g_BacklogBlock.clear();
  g_SwitchWord = 0;
}

void Sav_FreeSaveBuffers() {
  // Swapping with a temporary really gives the memory back; clear() alone would keep the capacity.
  std::vector<uint8_t>().swap(g_Snapshot);
  std::vector<uint8_t>().swap(g_BacklogBlock);
}

// Works in two passes: each block is measured with a null destination, then written into a local
// buffer of the summed size. g_Snapshot is replaced only at the end, so a refused build leaves the
// earlier snapshot usable. The game state must not change between the passes.
int Sav_BuildSnapshot(int32_t id) {
  if (Spr_HasScreenCapture()) return 0;
  const int32_t previousId = g_SnapshotMessageId;
  g_SnapshotMessageId = id;
  const uint32_t sceneSize = Spr_SaveScene(nullptr, 0, kSceneSaveMaxLayer);
  const int64_t textSize = Txt_SaveLayers(nullptr, 0);
  // A zero or negative size counts as no text, and the text block is then left out.
  const uint32_t text = textSize > 0 ? static_cast<uint32_t>(textSize) : 0;
  const uint32_t callStack = Vm_SaveCallStack(nullptr, 0);
  const uint32_t banks = Vm_SaveVarBankStack(nullptr, 0);
  const uint32_t hotSpots = Hit_SaveHotSpots(nullptr, 0);
  uint32_t groups[kSaveButtonGroups];
  size_t groupBytes = 0;
  for (int32_t g = 0; g < kSaveButtonGroups; ++g) {
    groups[g] = Ui_SaveButtonGroup(SavedGroup(g), nullptr, 0);
    // An empty slot still takes the 4 bytes of its zero word.
    groupBytes += groups[g] ? groups[g] : 4;
  }
  const uint32_t extra = SaveExtraWidget(nullptr, 0);
  // The fixed part, the blocks, the empty particle block, the hot spots, the
  // group entries and the extra widget record.
  const size_t total =
      size_t{kSaveFixedBytes} + sceneSize + text + callStack + banks + 4 + hotSpots + groupBytes + extra;
  std::vector<uint8_t> next;
  const auto refuse = [&] {
    g_SnapshotMessageId = previousId;
    return 0;
  };
  if (!Grow(&next, total)) return refuse();
  uint8_t* d = next.data();
  Put32(d, sceneSize);
  Put32(d + 4, text);
  size_t at = 8;
  // A block that comes out at another size than measured refuses the build, because the size word
  // is already written and the places of all later blocks depend on it.
  if (sceneSize && Spr_SaveScene(d + at, sceneSize, kSceneSaveMaxLayer) != sceneSize) return refuse();
  at += sceneSize;
  if (text && Txt_SaveLayers(d + at, text) < 0) return refuse();
  at += text;
  CVmBlockWriter body(d + at, kSaveBodyBytes);
  WriteBody(body);
  at += kSaveBodyBytes;
  // The call stack and bank copies move the cursor by the size the writer returns, so the final
  // resize trims the buffer to what was really written.
  at += Vm_SaveCallStack(d + at, callStack);
  at += Vm_SaveVarBankStack(d + at, banks);
  Put32(d + at, 0);  // particles
  at += 4;
  if (Hit_SaveHotSpots(d + at, hotSpots) != hotSpots) return refuse();
  at += hotSpots;
  std::memset(d + at, 0, kSaveFrameOverlayBytes);
  at += kSaveFrameOverlayBytes;
  for (int32_t g = 0; g < kSaveButtonGroups; ++g) {
    if (groups[g] == 0) {
      Put32(d + at, 0);
      at += 4;
    } else {
      if (Ui_SaveButtonGroup(SavedGroup(g), d + at, groups[g]) != groups[g]) return refuse();
      at += groups[g];
    }
  }
  // The size word is written even when it is 0; ParseSnapshot expects it in front of the
  // terminator.
  Put32(d + at, extra);
  at += 4;
  if (extra && SaveExtraWidget(d + at, extra) != extra) return refuse();
  at += extra;
  Put32(d + at, kTerminator);
  Put32(d + at + 4, 0);
  at += 8;
  next.resize(at);
  // Keep the old buffer's capacity when it is large enough (it never shrinks).
  if (g_Snapshot.capacity() >= next.size()) {
    g_Snapshot.assign(next.begin(), next.end());
  } else {
    g_Snapshot.swap(next);
  }

  const uint32_t logSize = Log_Serialize(nullptr, 0);
  // Measured with a null buffer first, then cut to the length the second call reports.
  if (Grow(&g_BacklogBlock, logSize)) g_BacklogBlock.resize(Log_Serialize(g_BacklogBlock.data(), logSize));
  return 1;
}

const std::vector<uint8_t>& Sav_Snapshot() { return g_Snapshot; }

// Gives the snapshot with its spare last word set to 0 and one more zero word behind it: 1000
// bytes become 1004, with bytes 996 to 1003 zero. The size check keeps the subtraction from going
// below 0. When memory runs out, *out may already have changed and should be dropped.
bool Sav_CopyExtraBlob(std::vector<uint8_t>* out) {
  if (!out || g_Snapshot.size() < 4) return false;
  try {
    out->assign(g_Snapshot.begin(), g_Snapshot.end());
    out->insert(out->end(), 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  Put32(out->data() + g_Snapshot.size() - 4, 0);
  return true;
}

// Drops the reason for a refusal and leaves g_LoadError alone, unlike Sav_SlotLoadable.
bool Sav_ValidateSnapshot(const uint8_t* data, size_t size) {
  SnapshotView v;
  std::string why;
  return ParseSnapshot(data, size, &v, &why);
}

// [SECTION] applying
int Sav_ApplySnapshot(const uint8_t* data, size_t size, bool withBacklog) {
  SnapshotView v;
  // The whole snapshot is checked before anything is cleared, so a refusal here leaves the running
  // game as it was.
  if (!ParseSnapshot(data, size, &v, &g_LoadError)) return 0;
  g_LoadError.clear();

  // From here on the running game is taken apart. A return of 0 further down therefore means that
  // the old scene, text layers and call stack are already gone.
  g_Hooks.deleteTimelines();
  g_Hooks.deleteScriptWidgets();
  g_Hooks.stopEffects();
  Gfx_ClearScene();
  Txt_RemoveScriptLayers();
  Vm_ClearCallStack();
  Vm_ClearVarBankStack();

  if (v.sceneSize && !Spr_RestoreScene(data + v.scene, v.sceneSize)) {
    g_LoadError = "the scene could not be restored";
    return 0;
  }
  // Both halves of the body are read through this one reader; ReadBodyRest goes on where
  // ReadBodyFirst stopped, so the two calls must keep their order.
  CVmBlockReader body(data + v.body, kSaveBodyBytes);
  ReadBodyFirst(body);
  BodyLater later{};
  ReadBodyRest(body, &later);
  g_Hooks.setScriptFonts(later.fonts);
  if (v.textSize && !Txt_LoadLayers(data + v.text, v.textSize)) {
    g_LoadError = "the text layers could not be restored";
    return 0;
  }
  g_QuakeParams = later.quake;
  // A window that never had a style saves style -1, which the window's own
  // check would turn into style 0 and its pictures: a game saved before any
  // style was set keeps the window without one.
  if (MsgWin_Exists() && (later.style.style >= 0 || MsgWin_GetStyle().style >= 0)) MsgWin_Restore(later.style);
  // ReadBodyRest has just loaded the switch word from the body; this call puts it into effect.
  Sys_ApplySwitches(g_SwitchWord);
  g_Hooks.setStageSelectMemory(g_Progress.phaseMemory[0], g_Progress.phaseMemory[1]);

  Vm_LoadCallStack(data + v.callStack, static_cast<uint32_t>(v.callStackSize));
  Vm_LoadVarBankStack(data + v.banks, static_cast<uint32_t>(v.banksSize));
  Hit_RestoreHotSpots(data + v.hotSpots, static_cast<uint32_t>(v.hotSpotsSize));
  // The groups, on the sprites the scene restore made again. A group that
  // cannot be made (out of memory) leaves its slot empty.
  for (int32_t g = 0; g < kSaveButtonGroups; ++g) {
    // Offset 0 can mark an empty slot because a real group lies behind the header and the body.
    if (!v.groups[g]) continue;
    const uint8_t* entry = data + v.groups[g];
    const uint32_t entrySize = Get32(entry);
    delete g_ScriptButtons[g];
    char mask[32];
    // The entry's name goes to the constructor; an empty name is passed as null.
    Ui_ButtonGroupName(entry, entrySize, mask);
    g_ScriptButtons[g] = new (std::nothrow) CButton(g, 0, mask[0] ? mask : nullptr);
    if (g_ScriptButtons[g]) Ui_RestoreButtonGroup(g_ScriptButtons[g], entry, entrySize);
  }

  if (withBacklog) {
    // What follows the spare word is the backlog. When nothing follows, or it cannot be read, the
    // log is emptied so that it does not show lines from the game before. The length is capped
    // because Log_Deserialize takes 32 bits.
    const size_t rest = size - v.end;
    if (rest == 0 || Log_Deserialize(data + v.end, static_cast<uint32_t>(std::min<size_t>(rest, UINT32_MAX))) == 0)
      Log_Reset();
  }
  return 1;
}

// [SECTION] slot files
std::string Sav_SlotFileName(int32_t slot) {
  if (slot < 0) return "";
  // Every slot from kQuickSaveSlot upwards shares this one file. Below it, slot 7 gives
  // "save007.sav".
  if (slot >= kQuickSaveSlot) return "qsave.sav";
  char name[16];
  std::snprintf(name, sizeof name, "save%03d.sav", static_cast<int>(slot));
  return name;
}

std::string Sav_ThumbFileName(int32_t page) {
  // The limit of 999 keeps the number at three digits, so page 12 gives "thumb012.gra" and each
  // name fits the 16-byte buffer.
  if (page < 0 || page > 999) return "";
  char name[16];
  std::snprintf(name, sizeof name, "thumb%03d.gra", static_cast<int>(page));
  return name;
}

const uint8_t* Sav_ThumbHeader() {
  static const uint8_t kHeader[kThumbHeaderBytes] = {'T', 'H', 'U', 'M', 0, 0, 0, 0, 0x00, 0x04, 0, 0, 0x66, 0x02, 0, 0};
  return kHeader;
}

uint32_t Sav_ThumbHeaderSize() { return kThumbHeaderBytes; }

// Writes the snapshot built last and does not build one, so Sav_BuildSnapshot must have succeeded
// before. Only the play time and the progress level are brought up to date, directly in
// g_Snapshot.
int Sav_WriteSave(int32_t slot) {
  const std::string name = Sav_SlotFileName(slot);
  if (g_Snapshot.size() < kSaveFixedBytes || name.empty()) return 0;
  SnapshotView v;
  std::string why;
  // Parsed to find the body, whose offset changes with the scene and text sizes in front of it.
  if (!ParseSnapshot(g_Snapshot.data(), g_Snapshot.size(), &v, &why)) return 0;
  // The play time of the moment of saving, and the current progress level.
  uint8_t* body = g_Snapshot.data() + v.body;
  Put32(body + kBodyPlayTime, g_GamePlayTime.ms);
  Put32(body + kBodyPlayTime + 4, g_GamePlayTime.hours);
  // The level is the fourth word of the progress record, at byte 12.
  Put32(body + kBodyProgress + 12, static_cast<uint32_t>(Sav_GetProgressLevel()));
  const SavFsPart parts[2] = {{g_Snapshot.data(), g_Snapshot.size()}, {g_BacklogBlock.data(), g_BacklogBlock.size()}};
  // The part count drops the backlog from the quick save: 1 writes the snapshot alone, 2 adds the
  // backlog block.
  return SavFs_Write(name.c_str(), parts, slot >= kQuickSaveSlot ? 1 : 2, false) ? 1 : 0;
}

namespace {
bool ReadSlot(int32_t slot, std::vector<uint8_t>* data) {
  const std::string name = Sav_SlotFileName(slot);
  return !name.empty() && SavFs_ReadWhole(name.c_str(), kMaxSlotFile, data);
}
}  // namespace

int Sav_LoadSave(int32_t slot) {
  std::vector<uint8_t> data;
  if (!ReadSlot(slot, &data)) {
    g_LoadError = "the save file cannot be read";
    return 0;
  }
  // The quick save is written without a backlog, so loading it leaves the current log in place.
  return Sav_ApplySnapshot(data.data(), data.size(), slot < kQuickSaveSlot);
}

// Reads and checks the whole file without applying it. g_LoadError holds the reason after false
// and is empty after true.
bool Sav_SlotLoadable(int32_t slot) {
  std::vector<uint8_t> data;
  if (!ReadSlot(slot, &data)) {
    g_LoadError = "the save file cannot be read";
    return false;
  }
  SnapshotView v;
  if (!ParseSnapshot(data.data(), data.size(), &v, &g_LoadError)) return false;
  g_LoadError.clear();
  return true;
}

// The pointer is good only until the next load or check changes the text.
const char* Sav_LastLoadError() { return g_LoadError.c_str(); }

// Copies one piece of a slot file without loading the game. The caller's buffer must fit the part:
// 32 bytes for part 2, 4 for part 4, 188 for part 5, 8 for part 6 and 472 for part 7. Words are
// copied as stored, in little-endian order. An unknown part copies nothing and still returns 1.
int Sav_ReadSlotPart(int32_t slot, void* out, int32_t part) {
  std::vector<uint8_t> data;
  SnapshotView v;
  std::string why;
  if (!ReadSlot(slot, &data) || !ParseSnapshot(data.data(), data.size(), &v, &why)) return 0;
  const uint8_t* body = data.data() + v.body;
  uint8_t* o = static_cast<uint8_t*>(out);
  switch (part) {
    case 1: std::memcpy(o, body, kSaveInfoTextBytes); o[kSaveInfoTextBytes - 1] = 0; break;
    case 2: std::memcpy(o, body + kBodyRegisters, 32); break;
    case 3:
      // This part does not use out; it writes straight into the live g_VarBank1.
      for (int32_t i = 0; i < kBankSize; ++i) g_VarBank1[i] = static_cast<int32_t>(Get32(body + kBodyBank1 + 4 * i));
      break;
    case 4: std::memcpy(o, body + kBodyMessageId, 4); break;
    case 5: std::memcpy(o, body + kBodyStageRecords, kStageRecordBytes); break;
    case 6: std::memcpy(o, body + kBodyPlayTime, 8); break;
    case 7:
      std::memcpy(o, body + kBodyProgress, kProgressRecordBytes);
      // The totals start behind seven words and 64 items: 28 + 256 = 284, and 284 + 188 fills the
      // 472 bytes. They are taken from stage record slot 0, since the progress record itself holds
      // zeros there.
      std::memcpy(o + 284, body + kBodyStageRecords, kStageRecordBytes);
      break;
    default: break;
  }
  return 1;
}

int Sav_SlotExists(int32_t slot) {
  const std::string name = Sav_SlotFileName(slot);
  return !name.empty() && SavFs_Exists(name.c_str()) ? 1 : 0;
}

namespace {
// The slot number of "saveNNN.sav" (any letter case), -1 for other names.
int32_t NumberedSlotOf(const std::string& name) {
  // Four letters, three digits and four characters of extension make 11. "SAVE012.SAV" is lowered
  // first and gives 12.
  if (name.size() != 11) return -1;
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower.compare(0, 4, "save") != 0 || lower.compare(7, 4, ".sav") != 0) return -1;
  int32_t n = 0;
  for (int i = 4; i < 7; ++i) {
    if (lower[i] < '0' || lower[i] > '9') return -1;
    n = n * 10 + (lower[i] - '0');
  }
  return n;
}

// Looks at slots from first up to, but not including, end. A first of 0 or more also keeps out
// names that are not numbered slots, as those give -1. On equal times the file listed earlier
// wins: times 100, 300, 300 choose the second. Later files whose time cannot be read are passed
// over.
int32_t Newest(int32_t first, int32_t end) {
  int32_t best = -1;
  int64_t bestTime = 0;
  bool any = false;
  for (const std::string& name : SavFs_List()) {
    const int32_t n = NumberedSlotOf(name);
    if (n < first || n >= end) continue;
    int64_t t = 0;
    const bool ok = SavFs_ModifiedTime(name.c_str(), &t);
    if (!any) {
      if (!ok) return -1;  // the first file sets the reference
      any = true;
      best = n;
      bestTime = t;
    } else if (ok && t > bestTime) {
      best = n;
      bestTime = t;
    }
  }
  return best;
}
}  // namespace

// The quick-save file is left out, as its name has no slot number.
int32_t Sav_FindNewestSlot() { return Newest(0, kNumberedSlots); }

int32_t Sav_FindNewestSlotInRange(int32_t first, int32_t end) { return Newest(first, end); }

// Copies the file byte for byte without checking it, so a backlog behind the snapshot goes along.
// The source is read completely before the target is written.
bool Sav_CopySlot(int32_t from, int32_t to) {
  std::vector<uint8_t> data;
  const std::string name = Sav_SlotFileName(to);
  if (name.empty() || !ReadSlot(from, &data)) return false;
  const SavFsPart part{data.data(), data.size()};
  return SavFs_Write(name.c_str(), &part, 1, false);
}

bool Sav_DeleteSlot(int32_t slot) {
  const std::string name = Sav_SlotFileName(slot);
  return !name.empty() && SavFs_Remove(name.c_str());
}

bool Sav_GetSlotFileTime(int32_t slot, PlatLocalTime* out) {
  const std::string name = Sav_SlotFileName(slot);
  int64_t ms = 0;
  // The order matters: ms holds a real time only after SavFs_ModifiedTime has succeeded. A null
  // out, a negative slot or a missing file gives false.
  return out && !name.empty() && SavFs_ModifiedTime(name.c_str(), &ms) && Plat_ToLocalTime(ms, out);
}
