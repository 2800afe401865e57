// The list save screen.
//
// [SECTION] layout        [SECTION] slot information
// [SECTION] opening       [SECTION] moving and questions
// [SECTION] update        [SECTION] quick save and load
// [SECTION] cursor        [SECTION] pictures
// [SECTION] drawing
#include "screens/sav_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "battle_view/btl_services.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_lists.h"
#include "graphics/gdraw.h"
#include "graphics/gfx_device.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"
#include "scene/draw_list.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "screens/sav_records.h"
#include "screens/sav_screen.h"
#include "screens/sav_snapshot.h"
#include "screens/sav_sprite.h"
#include "screens/scr_services.h"
#include "sound/snd_services.h"

namespace SA = DataKeys::SaveArt;

namespace {

// [SECTION] layout
constexpr int32_t kEntryX = 40, kEntryCentreY = 307;
constexpr int32_t kRecordX = 484, kRecordY = 90;
constexpr int32_t kNavX = 40, kNavY = 566, kNavStep = 104;
constexpr int32_t kPanelX = 272, kPanelY = 227;
constexpr int32_t kQuestionX = 332, kQuestionY = 250;
constexpr int32_t kYesX = 322, kNoX = 582, kAnswerY = 330;
constexpr int32_t kListFrameMs = 17;

// Draw priorities inside draw group 256: over the message window's buttons
// (22), under the glyph band.
constexpr int32_t kPrioBack = 23, kPrioEntry = 24, kPrioRecord = 25, kPrioNav = 26, kPrioPanel = 27,
                  kPrioPanelItem = 28;
constexpr int32_t kArtNormal = 0, kArtDisabled = 3;

// Open tests one of these through Sys_TestSwitch, by mode, and refuses to open when the test
// fails.
constexpr uint32_t kSwitchSave = 0x1, kSwitchLoad = 0x2;
constexpr int32_t kPanPresetCentre = -1;

// Where the record panel's parts lie on it.
constexpr int32_t kRecordTimeX = 80, kRecordTimeY = 24;

// The panel's question cells by question.
int32_t QuestionCell(uint32_t q) {
  // Cell 3 serves the delete question and also stands in for a value this switch does not list.
  switch (q) {
    case kSavAskSaveEmpty: return 0;
    case kSavAskLoad: return 1;
    case kSavAskOverwrite: return 2;
    default: return 3;
  }
}

// Turns a question answered with yes into the action Update runs. Both save questions lead to the
// same write, since they differ only in the text shown. An unlisted value gives no action, so
// Update does nothing for it.
uint32_t ActionFor(uint32_t q) {
  switch (q) {
    case kSavAskSaveEmpty:
    case kSavAskOverwrite: return kSavActSave;
    case kSavAskLoad: return kSavActLoad;
    case kSavAskDelete: return kSavActDelete;
    default: return kSavActNone;
  }
}

// Character numbers and the mark each lights.
struct MarkOf {
  int32_t number, mark;
};
// Several numbers may share a mark: 28 and 29 both light mark 0, 57 and 58 both light mark 18. A
// number that is not in the table lights nothing. The marks index an array of SA::kListCharaMarks
// entries in ComposeRecord, so a new mark has to stay below that count.
constexpr MarkOf kMarks[] = {
    {28, 0}, {29, 0}, {1, 1},  {30, 1},  {3, 2},   {2, 3},   {4, 4},   {15, 5},  {24, 6},  {21, 7},  {17, 8}, {19, 9},
    {25, 10}, {26, 11}, {5, 12}, {13, 13}, {55, 14}, {50, 15}, {51, 16}, {53, 17}, {57, 18}, {58, 18}, {56, 19},
};

// Reads four bytes, lowest first, so the result depends neither on the alignment of p nor on the
// machine's byte order: 2C 01 00 00 gives 300. The bytes are widened to unsigned before the shift
// so that the top one cannot overflow a signed int. The caller must keep offset + 3 inside the
// buffer.
int32_t Word(const uint8_t* p, int32_t offset) {
  return static_cast<int32_t>(uint32_t{p[offset]} | uint32_t{p[offset + 1]} << 8 | uint32_t{p[offset + 2]} << 16 |
                              uint32_t{p[offset + 3]} << 24);
}

void PlaySystemVoice(int32_t event) {
  const char* name = Snd_PickSystemVoice(event);
  if (name && *name) Snd_PlayVoice(name, kPanPresetCentre, kVoiceSystem, g_SystemVoiceVolume);
}

// The right and bottom edges lie outside, so rectangles that touch never both claim a point.
bool Contains(SavCell r, int32_t x, int32_t y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

const SavImage& Sheet() { return SavArt_Sheet(SA::kListSheet); }

// Draws from left to right with a different step for each kind of character. One without a
// picture, such as the space between date and time, only moves on 8 pixels. "25/01/02 03:04" takes
// 10 x 12 + 2 x 8 + 8 + 6 = 150 pixels.
void Digits(SavImage& img, int32_t x, int32_t y, const std::string& text) {
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      SavImg_Blend(img, x, y, Sheet(), SA::ListDigit(c - '0'));
      x += 12;
    } else if (c == '/') {
      SavImg_Blend(img, x, y, Sheet(), SA::ListSeparator());
      x += 8;
    } else if (c == ':') {
      SavImg_Blend(img, x, y, Sheet(), SA::ListColon());
      x += 6;
    } else {
      x += 8;
    }
  }
}

// The second remainder brings negative values into 0-99, since C++ keeps the sign in %: -5 gives
// "95", 107 gives "07". Without it a negative value would produce characters below '0'.
std::string Two(int32_t v) {
  v = ((v % 100) + 100) % 100;
  return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
}

std::string TimeText(const SaveListScreen::SlotInfo& i) {
  return Two(i.year % 100) + "/" + Two(i.month) + "/" + Two(i.day) + " " + Two(i.hour) + ":" + Two(i.minute);
}

// Shows exactly two digits with a leading zero, so slot 7 reads 07; hundreds would be dropped.
void BigNumber(SavImage& img, int32_t x, int32_t y, int32_t slot) {
  SavImg_Blend(img, x, y, Sheet(), SA::ListBigDigit(slot / 10 % 10));
  SavImg_Blend(img, x + 22, y, Sheet(), SA::ListBigDigit(slot % 10));
}

}  // namespace

// Returns a reference, so a caller can assign another time source. ReadInfo looks it up on each
// call, so a replacement counts from the next slot read, and a null one leaves the slot without a
// time.
SavSlotTimeFn& Sav_SlotTimeHook() {
  static SavSlotTimeFn hook = Sav_GetSlotFileTime;
  return hook;
}

// The default answers 0 for everything, and 0 is not in kMarks, so no mark lights until another
// function is assigned.
SavCharaNumberFn& Sav_CharaNumberHook() {
  static SavCharaNumberFn hook = [](int32_t) { return int32_t{0}; };
  return hook;
}

// Serves both the drawing and the hit test, so a button is clicked where it is seen. All buttons
// take the size of button 0's picture; button 2 starts at x = 40 + 2 x 104 = 248.
SavCell SaveListScreen::NavButtonRect(int32_t b) {
  const SavCell c = SA::ListNavButton(0, 0);
  return SavCell{static_cast<int16_t>(kNavX + b * kNavStep), kNavY, c.w, c.h};
}
SavCell SaveListScreen::YesRect() {
  const SavCell c = SA::ListYes(0);
  return SavCell{kYesX, kAnswerY, c.w, c.h};
}
SavCell SaveListScreen::NoRect() {
  const SavCell c = SA::ListNo(0);
  return SavCell{kNoX, kAnswerY, c.w, c.h};
}

SaveListScreen::~SaveListScreen() { FreeSprites(); }

// [SECTION] slot information
void SaveListScreen::ReadInfo(int32_t slot) {
  SlotInfo& i = info_[slot];
  // Cleared first so that nothing of an earlier save survives. A slot without a file keeps this
  // cleared entry.
  i = SlotInfo{};
  if (!Sav_SlotExists(slot)) return;
  PlatLocalTime t;
  const SavSlotTimeFn time = Sav_SlotTimeHook();
  // The time is taken before the file is checked, so a damaged slot can still have one;
  // ComposeRecord shows it.
  if (time && time(slot, &t)) {
    i.timeValid = true;
    i.year = t.year;
    i.month = t.month;
    i.day = t.day;
    i.hour = t.hour;
    i.minute = t.minute;
    i.second = t.second;
  }
  // The progress part is read from a whole, valid file only: a damaged one has none.
  if (Sav_SlotLoadable(slot) && Sav_ReadSlotPart(slot, i.progress, 7)) {
    i.state = kSlotUsed;
    i.progress[0] = 1;
  } else {
    // Also reached when the file passes the check but its progress part cannot be read.
    // ComposeRecord then returns before it touches the progress bytes.
    i.state = kSlotDamaged;
  }
}

void SaveListScreen::Create() {
  // Starts at 0 to include the quick save, which has no entry in the list. The slots must be read
  // before MakeSprites, because the entry pictures are composed from info_.
  for (int32_t s = 0; s <= kLastSlot; ++s) ReadInfo(s);
  visuals_ = g_GraphicsReady != 0 && g_DrawList != nullptr;
  if (visuals_) MakeSprites();
  // Follows MakeSprites, which resets record_ to the bare panel; Layout then uploads the finished
  // picture.
  ComposeRecord();
  Layout();
}

// [SECTION] opening
bool SaveListScreen::Open(uint32_t mode, int32_t level) {
  if (mode != kSaveScreenSave && mode != kSaveScreenLoad) return false;
  // Both refusals come before anything is changed, so a failed Open leaves the screen as it was.
  if (!Sys_TestSwitch(mode == kSaveScreenSave ? kSwitchSave : kSwitchLoad)) return false;
  level_ = level;
  // Replaces the whole word, so a question or action still held in its other bytes is dropped.
  state_ = mode;
  loadSlot_ = -1;
  hover_ = -1;
  panelAnswer_ = 0;
  selected_ = std::clamp(selected_, kFirstSlot, kLastSlot);
  // Ends any unfinished slide, so the list appears at rest on the selected slot.
  slideLeft_ = 0;
  ComposeRecord();
  RefreshPanel();
  Layout();
  if (visuals_) DrawList_SetGroupVisible(kDrawGroupSaveLoad, true);
  return true;
}

// Keeps selected_ and loadSlot_: the first lets the list reopen at the same slot, the second tells
// the caller of Update what to load.
void SaveListScreen::Close() {
  state_ = 0;
  hover_ = -1;
  panelAnswer_ = 0;
  // Needs state_ already cleared, since the panel is hidden only when no question is left in it.
  RefreshPanel();
  if (visuals_) DrawList_SetGroupVisible(kDrawGroupSaveLoad, false);
}

// [SECTION] moving and questions
void SaveListScreen::Move(int32_t step) {
  const int32_t next = std::clamp(selected_ + step, kFirstSlot, kLastSlot);
  // At either end of the list the clamp gives the same slot back, and then there is no sound and
  // no slide.
  if (next == selected_) return;
  Snd_PlayBattleSe(kSavSeMove);
  // Must be stored before selected_ changes: Layout draws the list between these two slots while
  // slideLeft_ runs down.
  slideFrom_ = selected_;
  selected_ = next;
  slideLeft_ = kSlideMs;
  ComposeRecord();
  Layout();
}

void SaveListScreen::AskPanel(uint32_t question) {
  // Replaces only the question byte; the mode stays, so the screen remains open behind the panel.
  state_ = (state_ & ~(0xFFu << kSavQuestionShift)) | question << kSavQuestionShift;
  panelAnswer_ = 0;
  // Neither button starts out marked, so Confirm does nothing until a side has been picked.
  hover_ = -1;
  if (question == kSavAskLoad) PlaySystemVoice(kSavVoiceLoadQuestion);
  RefreshPanel();
}

void SaveListScreen::Answer(int32_t yesNo) {
  if (Sav_QuestionOf(state_) == kSavAskNone) return;
  // Only notes the answer, 1 for yes and 2 for no. The next Update takes it up, so no file is
  // written or deleted inside an input call.
  panelAnswer_ = yesNo == 0 ? 1 : 2;
}

void SaveListScreen::Confirm() {
  if (!visible()) return;
  if (Sav_QuestionOf(state_) != kSavAskNone) {
    // With a question up, confirming means pressing the marked button.
    if (hover_ == 0 || hover_ == 1) Answer(hover_);
    return;
  }
  const SlotState st = info_[selected_].state;
  if (Mode() == kSaveScreenSave) {
    // A damaged slot counts as occupied here, so saving over it asks the overwrite question.
    AskPanel(st == kSlotEmpty ? kSavAskSaveEmpty : kSavAskOverwrite);
  } else if (st == kSlotUsed) {
    AskPanel(kSavAskLoad);
  }
}

void SaveListScreen::Command(int32_t group, int32_t value) {
  // Input is ignored while an action waits for Update, so the selection cannot change between the
  // answer and the work done on it.
  if (!visible() || Sav_ActionOf(state_) != kSavActNone) return;
  const bool asking = Sav_QuestionOf(state_) != kSavAskNone;
  if (group == kGroupPanel) {
    if (asking && (value == 0 || value == 1)) Answer(value);
    return;
  }
  if (group != kGroupNav || asking) return;
  switch (value) {
    case kNavConfirm: Confirm(); break;
    // A step during a slide is dropped. Layout starts each slide from a whole slot, so a new one
    // begun midway would make the list jump.
    case kNavNext: if (!sliding()) Move(1); break;
    case kNavPrevious: if (!sliding()) Move(-1); break;
    case kNavDelete:
      // Damaged slots can be deleted too, and the mode does not matter.
      if (info_[selected_].state != kSlotEmpty) AskPanel(kSavAskDelete);
      break;
    case kNavClose: Close(); break;
    default: break;
  }
}

int32_t SaveListScreen::Back() {
  // Steps back one level at a time: an open question is withdrawn first and the remaining state
  // returned, and only a call without a question closes the screen and returns 0.
  if (Sav_QuestionOf(state_) != kSavAskNone) {
    state_ &= ~(0xFFu << kSavQuestionShift);
    panelAnswer_ = 0;
    hover_ = -1;
    RefreshPanel();
    return static_cast<int32_t>(state_);
  }
  Close();
  return 0;
}

bool SaveListScreen::Key(int32_t key) {
  if (!visible()) return false;
  if (Sav_QuestionOf(state_) != kSavAskNone) {
    if (key == kVkLeft || key == kVkRight) {
      // The first press picks the side of the key, left for yes and right for no. After that
      // either key switches to the other button.
      hover_ = hover_ == 0 ? 1 : hover_ == 1 ? 0 : (key == kVkLeft ? 0 : 1);
      RefreshPanel();
      return true;
    }
    return false;
  }
  if (key == kVkUp || key == kVkDown) {
    // Up goes to the next higher slot because Layout stacks higher slots above the selected one.
    // The key counts as handled even when a slide or the end of the list stops the move.
    if (!sliding()) Move(key == kVkUp ? 1 : -1);
    return true;
  }
  return false;
}

void SaveListScreen::Scroll(int32_t delta) {
  if (!visible() || Sav_QuestionOf(state_) != kSavAskNone || sliding()) return;
  Move(delta < 0 ? -1 : 1);
}

bool SaveListScreen::Click(int32_t x, int32_t y) {
  if (!visible()) return false;
  if (Sav_QuestionOf(state_) != kSavAskNone) {
    if (Contains(YesRect(), x, y)) Command(kGroupPanel, 0);
    if (Contains(NoRect(), x, y)) Command(kGroupPanel, 1);
    return true;  // the panel takes every click while it asks
  }
  for (int32_t b = 0; b < SA::kListNavButtons; ++b)
    if (Contains(NavButtonRect(b), x, y)) {
      Command(kGroupNav, b);
      return true;
    }
  return false;
}

// [SECTION] update
int32_t SaveListScreen::Update() {
  if (slideLeft_ > 0) {
    // Each call counts as 17 ms whatever the real time, so the slide's speed follows the rate of
    // calls. The lower bound stops a last 5 ms from becoming -12, which would carry the list past
    // its target.
    slideLeft_ = std::max(slideLeft_ - kListFrameMs, 0);
    Layout();
  }
  const uint32_t q = Sav_QuestionOf(state_);
  if (q != kSavAskNone) {
    // An unanswered question holds everything else back; only the slide above goes on.
    if (panelAnswer_ == 0) return kSavUpdateOpen;
    state_ &= ~(0xFFu << kSavQuestionShift);
    // A no leaves the action byte empty, so the switch below falls through to its default.
    if (panelAnswer_ == 1) state_ |= ActionFor(q) << kSavActionShift;
    panelAnswer_ = 0;
    hover_ = -1;
    RefreshPanel();
  }
  const uint32_t action = Sav_ActionOf(state_);
  // Cleared before the work starts so that an action runs once, whether or not it succeeds.
  state_ &= ~(0xFFu << kSavActionShift);
  switch (action) {
    case kSavActSave:
      if (Sav_WriteSave(selected_)) {
        Snd_PlayBattleSe(kSavSeDone);
        // The order counts: read the slot anew, redraw its entry and the record from that, then
        // let Layout upload the record and set the button pictures.
        ReadInfo(selected_);
        RefreshEntry(selected_);
        ComposeRecord();
        Layout();
        PlaySystemVoice(kSavVoiceSaved);
      }
      break;
    case kSavActLoad:
      // Checked again because the file may have changed while the question was up.
      if (Sav_SlotLoadable(selected_)) {
        loadSlot_ = selected_;
        Close();
        return kSavUpdateLoad;
      }
      ReadInfo(selected_);  // damaged or removed meanwhile
      RefreshEntry(selected_);
      ComposeRecord();
      break;
    case kSavActDelete:
      if (Sav_DeleteSlot(selected_)) {
        Snd_PlayBattleSe(kSavSeDone);
        ReadInfo(selected_);
        RefreshEntry(selected_);
        ComposeRecord();
        Layout();
      }
      break;
    case kSavActQuickSaved:
      // The file was already written by QuickSave; this step only gives the sound and, if the
      // notice bit is set, the notice sprite.
      Snd_PlayBattleSe(kSavSeDone);
      if (g_NoticeWord & kSavNoticeQuick) Spr_AddFromDefAtLayer("sys_nm_qsave", 0, kSavNoticeLayer, 0, nullptr);
      break;
    case kSavActQuickLoad:
      Close();
      loadSlot_ = kQuickSlot;
      // Checked a second time, since the request was made before this call. If the save is no
      // longer whole, the caller is told that the screen closed instead of being told to load.
      return Sav_SlotLoadable(kQuickSlot) ? kSavUpdateQuickLoad : kSavUpdateClosed;
    default:
      break;
  }
  return visible() ? kSavUpdateOpen : kSavUpdateClosed;
}

// [SECTION] quick save and load
bool SaveListScreen::QuickSave() {
  // Refused while the screen is open or an earlier quick request still waits. A failed write
  // leaves the state at 0, so Update announces nothing.
  if (state_ != 0 || !Sav_WriteSave(kQuickSlot)) return false;
  ReadInfo(kQuickSlot);
  // Only the action byte is set, with no mode, so the list stays hidden and the state is 0 again
  // after the next Update.
  state_ = kSavActQuickSaved << kSavActionShift;
  return true;
}

// The second title's quick load takes its own quick save (slot 0), which the
// list itself never selects; without a whole quick save it is refused.
bool SaveListScreen::RequestQuickLoad() {
  if (state_ != 0 || !Sav_SlotLoadable(kQuickSlot)) return false;
  loadSlot_ = kQuickSlot;
  state_ = kSavActQuickLoad << kSavActionShift;
  return true;
}

// [SECTION] cursor
void SaveListScreen::StoreCursor(int32_t out[4]) const {
  // kept_ is handed back just as SetCursor received it. The last two values are fixed at -1, and
  // SetCursor ignores them.
  out[0] = kept_;
  out[1] = selected_;
  out[2] = -1;
  out[3] = -1;
}

void SaveListScreen::SetCursor(const int32_t in[4]) {
  kept_ = in[0];
  // A slot out of range falls back to the first one, not to the nearest end. Nothing is redrawn
  // here; Open composes the record for the new selection.
  selected_ = in[1] < kFirstSlot || in[1] > kLastSlot ? kFirstSlot : in[1];
}

// [SECTION] pictures
SavImage SaveListScreen::ComposeEntry(int32_t slot) const {
  SavImage img = SavImg_Cut(Sheet(), SA::ListEntry());
  BigNumber(img, 16, 22, slot);
  const SlotInfo& i = info_[slot];
  if (i.state == kSlotEmpty) {
    SavImg_Blend(img, 80, 24, Sheet(), SA::ListNoData());
  } else if (i.state == kSlotDamaged) {
    SavImg_Blend(img, 80, 24, Sheet(), SA::ListDamaged());
  } else if (i.timeValid) {
    // A used slot without a valid time shows only its number.
    Digits(img, 80, 29, TimeText(i));
  }
  return img;
}

void SaveListScreen::ComposeRecord() {
  // Fills record_ in memory only. It reaches the screen through the upload in Layout, so a call to
  // that has to follow.
  record_ = SavImg_Cut(Sheet(), SA::ListRecord());
  BigNumber(record_, 20, 16, selected_);
  const SlotInfo& i = info_[selected_];
  if (i.timeValid) Digits(record_, kRecordTimeX, kRecordTimeY, TimeText(i));
  if (i.state == kSlotEmpty) {
    SavImg_Blend(record_, kRecordTimeX, 48, Sheet(), SA::ListNoData());
    return;
  }
  if (i.state == kSlotDamaged) {
    SavImg_Blend(record_, kRecordTimeX, 48, Sheet(), SA::ListDamaged());
    return;
  }
  const uint8_t* p = i.progress;
  if (p[1]) SavImg_Blend(record_, 420, 16, Sheet(), SA::ListCompleted());
  // The words come from a file, so each picture number is clamped to the range of its pictures
  // before use.
  SavImg_Blend(record_, 20, 64, Sheet(), SA::ListLevelImage(std::clamp(Word(p, 12), 0, 4)));
  SavImg_Blend(record_, 70, 64, Sheet(), SA::ListValueImage(std::clamp(Word(p, 8), 0, 3)));
  const uint8_t* totals = p + 284;
  // Keeps the last ten digits, the low end of the number, so that the text cannot outgrow its
  // place.
  const auto cap = [](const std::string& s) { return s.size() > 10 ? s.substr(s.size() - 10) : s; };
  Digits(record_, 160, 100, cap(std::to_string(static_cast<uint32_t>(Word(totals, 12)))));
  const uint32_t high = static_cast<uint32_t>(Word(totals, kStageScoreHigh * 4)) % 1000;
  const uint32_t low = static_cast<uint32_t>(Word(totals, kStageScoreLow * 4)) % kBigLowBase;
  std::string score = std::to_string(low);
  // The score is stored in two parts, and the low one is padded to seven digits so that its place
  // value holds: high 12 and low 345 give "12" + "0000" + "345" = 120000345. The min keeps the
  // unsigned subtraction from wrapping when low is already longer. High is at most 999, so seven
  // low digits make ten in all.
  if (high != 0) score = std::to_string(high) + std::string(7 - std::min<size_t>(7, score.size()), '0') + score;
  Digits(record_, 160, 130, cap(score));
  // Each part is clamped by itself, with no carry: 75 minutes shows as 59. A time of 5 h 7 min 3 s
  // reads 5:07:03.
  const int32_t hours = std::clamp(Word(totals, kStageHours * 4), 0, 999);
  Digits(record_, 160, 160,
         std::to_string(hours) + ":" + Two(std::clamp(Word(totals, kStageMinutes * 4), 0, 59)) + ":" +
             Two(std::clamp(Word(totals, kStageSeconds * 4), 0, 59)));
  bool lit[SA::kListCharaMarks] = {};
  // Limits the stored count before it drives the loop, so a bad count cannot run the reads past
  // the item table.
  const int32_t count = std::clamp(Word(p, 16), 0, kProgressItemMax);
  const SavCharaNumberFn number = Sav_CharaNumberHook();
  // With a null hook the loop is skipped and the whole row is drawn unlit.
  for (int32_t k = 0; k < count && number; ++k) {
    const int32_t n = number(Word(p, 28 + 4 * k));
    for (const MarkOf& m : kMarks)
      if (m.number == n) lit[m.mark] = true;
  }
  for (int32_t m = 0; m < SA::kListCharaMarks; ++m)
    SavImg_Blend(record_, 20 + m * 22, 250, Sheet(), SA::ListCharaMark(m, lit[m] ? 1 : 0));
}

// [SECTION] drawing
namespace {

Sprite* MakeCell(SavCell cell, int32_t x, int32_t y, int32_t priority) {
  return Sav_MakeCellSprite(SA::kListSheet, cell, x, y, priority);
}

Sprite* MakePicture(const SavImage& img, int32_t priority) {
  // An empty picture gives no sprite, so callers test the result before using it.
  if (img.Empty()) return nullptr;
  Sprite* s = Spr_CreateFromPixels(img.pixels.data(), img.width, img.height, 0, false);
  if (s) DrawList_Add(kDrawGroupSaveLoad, priority, s);
  return s;
}

void Upload(Sprite* s, const SavImage& img) {
  // The last argument is the length of a row in bytes, at four bytes a pixel.
  if (s && s->graphic && !img.Empty())
    Tex_WritePixelsUpload(s->graphic, 0, 0, img.width, img.height, img.pixels.data(), 0, 0, img.width * 4);
}

// The entry's centre height at k entries from the selected one.
float EntryOffset(float k) {
  // The first step is wider because the selected entry is drawn larger: k = 1 gives 72, 2 gives
  // 132, 3 gives 192. The pieces meet at 1 and 2, so entries do not jump there during a slide; k =
  // 0.5 gives 36, and negative k mirrors it.
  const float a = std::fabs(k);
  const float v = a <= 1.0f ? 72.0f * a : a <= 2.0f ? 72.0f + 60.0f * (a - 1.0f) : 132.0f + 60.0f * (a - 2.0f);
  return k < 0 ? -v : v;
}

}  // namespace

void SaveListScreen::MakeSprites() {
  back_ = MakeCell(SA::ListBack(), 0, 0, kPrioBack);
  for (int32_t s = kFirstSlot; s <= kLastSlot; ++s) {
    entries_[s] = MakePicture(ComposeEntry(s), kPrioEntry);
    // Puts the scaling centre on the left edge at half height, so that shrunk entries stay lined
    // up on the left and centred on their row.
    if (entries_[s]) Spr_SetCentre(entries_[s], 0.0f, SA::ListEntry().h / 2.0f);
  }
  record_ = SavImg_Cut(Sheet(), SA::ListRecord());
  recordSprite_ = MakePicture(record_, kPrioRecord);
  if (recordSprite_) Spr_SetPos(recordSprite_, kRecordX, kRecordY, false);
  for (int32_t b = 0; b < SA::kListNavButtons; ++b) {
    const SavCell r = NavButtonRect(b);
    nav_[b] = MakeCell(SA::ListNavButton(b, kArtNormal), r.x, r.y, kPrioNav);
  }
  panel_ = MakeCell(SA::ListPanel(), kPanelX, kPanelY, kPrioPanel);
  question_ = MakeCell(SA::ListQuestion(0), kQuestionX, kQuestionY, kPrioPanelItem);
  yes_ = MakeCell(SA::ListYes(0), kYesX, kAnswerY, kPrioPanelItem);
  no_ = MakeCell(SA::ListNo(0), kNoX, kAnswerY, kPrioPanelItem);
  // The sprites are made hidden as a group; Open and Close switch the whole group.
  DrawList_SetGroupVisible(kDrawGroupSaveLoad, false);
}

void SaveListScreen::FreeSprites() {
  Sav_FreeSprite(back_);
  for (Sprite*& s : entries_) Sav_FreeSprite(s);
  Sav_FreeSprite(recordSprite_);
  for (Sprite*& s : nav_) Sav_FreeSprite(s);
  Sav_FreeSprite(panel_);
  Sav_FreeSprite(question_);
  Sav_FreeSprite(yes_);
  Sav_FreeSprite(no_);
  visuals_ = false;
}

void SaveListScreen::RefreshEntry(int32_t slot) {
  // The quick save slot has no entry sprite, so it is turned away here with anything else outside
  // the list.
  if (visuals_ && slot >= kFirstSlot && slot <= kLastSlot) Upload(entries_[slot], ComposeEntry(slot));
}

void SaveListScreen::Layout() {
  if (!visuals_) return;
  const float t = static_cast<float>(slideLeft_) / static_cast<float>(kSlideMs);
  // t runs from 1 down to 0, so at moves from the old slot to the new one: going from 4 to 5, it
  // is 4 at the start, 4.5 halfway and 5 at rest.
  const float at = static_cast<float>(selected_) - t * static_cast<float>(selected_ - slideFrom_);
  const float half = SA::ListEntry().h / 2.0f;
  for (int32_t s = kFirstSlot; s <= kLastSlot; ++s) {
    Sprite* e = entries_[s];
    if (!e) continue;
    const float k = static_cast<float>(s) - at;
    // The extra half step lets an entry come into view or leave it in the middle of a slide.
    const bool shown = std::fabs(k) <= kVisible + 0.5f;
    Sav_ShowSprite(e, shown);
    if (!shown) continue;
    // Full size at the selected slot, 83 percent half a step away, 66 percent from one step on.
    const float scale = 100.0f - 34.0f * std::min(std::fabs(k), 1.0f);
    Spr_SetScaleXY(e, scale, scale, false);
    // The next slots stand above the selected one: the up arrow moves up the list.
    Spr_SetPos(e, static_cast<float>(kEntryX), kEntryCentreY - EntryOffset(k) - half, false);
  }
  // Sent on every layout, so record_ has to be composed before Layout is called.
  Upload(recordSprite_, record_);
  for (int32_t b = 0; b < SA::kListNavButtons; ++b) {
    // This only picks the greyed picture; the presses themselves are turned away in Command and
    // Confirm. The conditions must match theirs, or a button would look usable and do nothing.
    const bool off = (b == kNavDelete && info_[selected_].state == kSlotEmpty) ||
                     (b == kNavConfirm && Mode() == kSaveScreenLoad && info_[selected_].state != kSlotUsed);
    Sav_SetSpriteCell(nav_[b], SA::ListNavButton(b, off ? kArtDisabled : kArtNormal));
  }
}

void SaveListScreen::RefreshPanel() {
  if (!visuals_) return;
  const uint32_t q = Sav_QuestionOf(state_);
  const bool on = q != kSavAskNone;
  for (Sprite* s : {panel_, question_, yes_, no_}) Sav_ShowSprite(s, on);
  if (!on) return;
  Sav_SetSpriteCell(question_, SA::ListQuestion(QuestionCell(q)));
  // With hover_ at -1 both buttons show their plain picture.
  Sav_SetSpriteCell(yes_, SA::ListYes(hover_ == 0 ? 1 : 0));
  Sav_SetSpriteCell(no_, SA::ListNo(hover_ == 1 ? 1 : 0));
}
