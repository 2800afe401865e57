// The grid save screen.
//
// [SECTION] layout        [SECTION] opening and pages
// [SECTION] buttons       [SECTION] questions and actions
// [SECTION] quick saves   [SECTION] cursor
// [SECTION] drawing
#include "screens/sav_grid.h"

#include <algorithm>

#include "battle_view/btl_services.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_lists.h"
#include "graphics/gcache.h"
#include "graphics/gdraw.h"
#include "graphics/gfx_device.h"
#include "platform/plat_time.h"
#include "scene/draw_list.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "screens/sav_screen.h"
#include "screens/sav_snapshot.h"
#include "screens/sav_sprite.h"
#include "screens/scr_services.h"
#include "sound/snd_services.h"

namespace SA = DataKeys::SaveArt;

namespace {

// [SECTION] layout
constexpr int32_t kSlotX[3] = {120, 382, 644};
constexpr int32_t kSlotY[3] = {76, 236, 396};
// Centres of the marker, not corners; RefreshSprites takes off half the art's size.
constexpr int32_t kMarkerX[3] = {327, 589, 851};
constexpr int32_t kMarkerY[3] = {101, 261, 421};
constexpr int32_t kTitleX = 120, kTitleY = 24;
constexpr int32_t kPageButtonX = 28, kPageButtonY = 76, kPageButtonStep = 44;
constexpr int32_t kFooterX = 136, kFooterY = 566, kFooterStep = 152;

// Draw priorities inside draw group 256: over the message window's buttons
// (22), under the glyph band.
constexpr int32_t kPrioBack = 23, kPrioPage = 24, kPrioOverlay = 25, kPrioTitle = 26, kPrioButton = 27,
                  kPrioMarker = 28;

// Art states of a button.
constexpr int32_t kArtNormal = 0, kArtCurrent = 2, kArtDisabled = 3;

// The confirm dialog's message types of the grid's questions.
constexpr int32_t kDlgDelete = 3, kDlgCopyOver = 5, kDlgOverwrite = 6, kDlgLoad = 7, kDlgQuickLoad = 8;

// Switch bits that permit saving and loading; Open, the footer buttons and their art test them.
constexpr uint32_t kSwitchSave = 0x1, kSwitchLoad = 0x2;
constexpr int32_t kPanPresetCentre = -1;

// Used both for a question answered with yes and for one that needed no dialog. Saving to an empty
// slot and overwriting end in the same action.
uint32_t ActionFor(uint32_t question) {
  switch (question) {
    case kSavAskSaveEmpty:
    case kSavAskOverwrite: return kSavActSave;
    case kSavAskLoad: return kSavActLoad;
    case kSavAskDelete: return kSavActDelete;
    case kSavAskCopyOver: return kSavActCopy;
    case kSavAskQuickLoad: return kSavActQuickLoad;
    default: return kSavActNone;
  }
}

// Existence is tested first, so "damaged" means a slot that is there but cannot be loaded.
SaveGridScreen::SlotState StateOfSlot(int32_t slot) {
  if (!Sav_SlotExists(slot)) return SaveGridScreen::kSlotEmpty;
  return Sav_SlotLoadable(slot) ? SaveGridScreen::kSlotUsed : SaveGridScreen::kSlotDamaged;
}

void PlayDone() { Snd_PlayBattleSe(kSavSeDone); }

void PlaySystemVoice(int32_t event) {
  const char* name = Snd_PickSystemVoice(event);
  if (name && *name) Snd_PlayVoice(name, kPanPresetCentre, kVoiceSystem, g_SystemVoiceVolume);
}

// False without a clock hook; the slot's picture is then kept without a date.
bool Now(PlatLocalTime* t) {
  const SavClockFn clock = Sav_ScreenClockHook();
  return clock && clock(t);
}

bool Contains(SavCell r, int32_t x, int32_t y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

}  // namespace

// Slots run row by row: slot 5 is column 2, row 1, at (644, 236). The page sprite stands at (0,
// 0), so the same rectangle serves for clicks on the screen and for the slot's place in the page
// image.
SavCell SaveGridScreen::SlotRect(int32_t i) {
  return SavCell{static_cast<int16_t>(kSlotX[i % 3]), static_cast<int16_t>(kSlotY[i / 3]), SA::kSlotPictureWidth,
                 SA::kSlotPictureHeight};
}

SavCell SaveGridScreen::PageButtonRect(int32_t p) {
  const SavCell c = SA::GridPageButton(0, 0);
  return SavCell{kPageButtonX, static_cast<int16_t>(kPageButtonY + p * kPageButtonStep), c.w, c.h};
}

SavCell SaveGridScreen::FooterButtonRect(int32_t b) {
  const SavCell c = SA::GridFooterButton(0, 0);
  return SavCell{static_cast<int16_t>(kFooterX + b * kFooterStep), kFooterY, c.w, c.h};
}

SaveGridScreen::~SaveGridScreen() { FreeSprites(); }

// The page image gets its size before MakeSprites, which builds a sprite from its pixels. Without
// graphics the sprites are left out, and the drawing methods return early on visuals_.
void SaveGridScreen::Create() {
  pageImage_.Reset(kSavPageWidth, kSavPageHeight);
  emptyPicture_ = SavImg_Cut(SavArt_Sheet(SA::kGridPartsSheet), SA::GridEmptySlot());  // transparent without art
  visuals_ = g_GraphicsReady != 0 && g_DrawList != nullptr;
  if (visuals_) MakeSprites();
  RefreshSprites();
}

// [SECTION] opening and pages
bool SaveGridScreen::PageValid(int32_t p) const {
  if (p < 0 || p >= kPages) return false;
  if (p < kNumberedPages) return true;
  // The two quick-save pages cannot be chosen for a plain save or as the target of a copy.
  // Loading, deleting and copying from them remain open, the last two in save mode as well.
  return !(Mode() == kSaveScreenSave && Sub() == 0) && Sub() != kSavSubCopyTarget;
}

bool SaveGridScreen::Open(uint32_t mode, int32_t level) {
  if (mode != kSaveScreenSave && mode != kSaveScreenLoad) return false;
  if (!Sys_TestSwitch(mode == kSaveScreenSave ? kSwitchSave : kSwitchLoad)) return false;
  level_ = level;
  chosen_ = -1;
  copySource_ = -1;
  // Set before the page test, because PageValid depends on the mode. A page of -1, as SetCursor
  // leaves for a bad value, becomes page 0.
  state_ = mode;
  if (page_ < 0 || !PageValid(page_)) page_ = 0;
  // The picture a save here will keep: the scene as it stands when the screen opens.
  Sav_ComposeSlotPicture(&slotPicture_);
  if (visuals_) DrawList_SetGroupVisible(kDrawGroupSaveLoad, true);
  ShowPage(page_);
  return true;
}

// chosen_ is kept, since Update still reads it after closing.
void SaveGridScreen::Close() {
  if (Sav_QuestionOf(state_) != kSavAskNone) Sav_DialogHooks().close();
  state_ = 0;
  if (visuals_) DrawList_SetGroupVisible(kDrawGroupSaveLoad, false);
}

void SaveGridScreen::EnterMode(uint32_t mode) {
  // The bare mode drops a delete or copy in progress. Changing to save mode on a quick-save page
  // leads to page 0.
  state_ = mode;
  ShowPage(PageValid(page_) ? page_ : 0);
}

// page_ is set first, as the slot scan and the marker work from it, and the image is read before
// it is uploaded. A page the current mode does not allow is replaced by page 0.
void SaveGridScreen::ShowPage(int32_t p) {
  if (!PageValid(p)) p = 0;
  page_ = p;
  Sav_ReadPageFile(p, &pageImage_);
  ScanSlots();
  PlaceMarker();
  UploadPage();
  RefreshSprites();
}

void SaveGridScreen::ScanSlots() {
  for (int32_t i = 0; i < kSlotsPerPage; ++i) slots_[i] = StateOfSlot(page_ * kSlotsPerPage + i);
}

// latest_ is a slot number across the numbered pages, ring9_ and ring10_ are positions within
// their own page. With nine slots to a page, latest_ 13 puts the marker on page 1 at position 4.
// -1 means no marker.
void SaveGridScreen::PlaceMarker() {
  marker_ = -1;
  if (page_ < kNumberedPages) {
    if (latest_ >= 0 && latest_ / kSlotsPerPage == page_) marker_ = latest_ % kSlotsPerPage;
  } else if (page_ == kRing9Page) {
    marker_ = ring9_;
  } else {
    marker_ = ring10_;
  }
}

// [SECTION] buttons
void SaveGridScreen::Command(int32_t group, int32_t button) {
  // Nothing is taken while a question is open or an action waits for Update. The code below ORs
  // question and action into state_, which works only while those bits are clear.
  if (!visible() || Sav_QuestionOf(state_) != kSavAskNone || Sav_ActionOf(state_) != kSavActNone) return;
  switch (group) {
    case kGroupFooter:
      switch (button) {
        case kFooterCopy:
          state_ = Mode() | kSavSubCopySource;
          copySource_ = -1;
          ShowPage(page_);
          break;
        case kFooterDelete:
          state_ = Mode() | kSavSubDelete;
          ShowPage(page_);
          break;
        case kFooterSave:
          if (Sys_TestSwitch(kSwitchSave)) EnterMode(kSaveScreenSave);
          break;
        case kFooterLoad:
          if (Sys_TestSwitch(kSwitchLoad)) EnterMode(kSaveScreenLoad);
          break;
        case kFooterBack:
          Back();
          break;
        default:
          break;
      }
      break;
    case kGroupPages:
      if (PageValid(button) && button != page_) ShowPage(button);
      break;
    case kGroupSlots:
      if (button >= 0 && button < kSlotsPerPage) OnSlot(button);
      break;
    default:
      break;
  }
}

// Handles a press by the current sub-mode. Work on the files is not done here: it is noted in
// state_ as an action, at once or through a question, and Update runs it.
void SaveGridScreen::OnSlot(int32_t i) {
  const int32_t s = page_ * kSlotsPerPage + i;
  // The slot file may have changed behind the screen's back; its state is read again.
  slots_[i] = StateOfSlot(s);
  const SlotState st = slots_[i];
  chosen_ = s;
  switch (Sub()) {
    case kSavSubDelete:
      // A damaged slot can be deleted, though it can be neither loaded nor copied.
      if (st != kSlotEmpty) Ask(kSavAskDelete, kDlgDelete);
      break;
    case kSavSubCopySource:
      if (st != kSlotUsed) break;
      copySource_ = s;
      // The picture is cut out now, because turning to another page for the target replaces
      // pageImage_.
      copyPicture_ = SavImg_Cut(pageImage_, SlotRect(i));
      state_ = Mode() | kSavSubCopyTarget;
      // A source on a quick-save page ends here: with the new sub-mode that page is no longer
      // valid, so page 0 is shown for choosing the target.
      if (!PageValid(page_)) ShowPage(0);
      RefreshSprites();
      break;
    case kSavSubCopyTarget:
      // Pressing the source again is ignored, so a slot is not copied onto itself.
      if (s == copySource_) break;
      if (st == kSlotEmpty) {
        state_ |= kSavActCopy << kSavActionShift;
      } else {
        Ask(kSavAskCopyOver, kDlgCopyOver);
      }
      break;
    default:
      if (Mode() == kSaveScreenSave) {
        // An empty slot is saved to without a question; a damaged one is asked about like a used
        // one.
        if (st == kSlotEmpty) {
          state_ |= kSavActSave << kSavActionShift;
        } else {
          Ask(kSavAskOverwrite, kDlgOverwrite);
        }
      } else if (st == kSlotUsed) {
        Ask(kSavAskLoad, kDlgLoad);
      }
      break;
  }
}

int32_t SaveGridScreen::Back() {
  // Goes back one level per call: first the question, then the sub-mode, then the screen. The
  // question is tested before visible(), because a quick load asks while the grid is closed.
  if (Sav_QuestionOf(state_) != kSavAskNone) {
    Sav_DialogHooks().close();
    state_ &= ~(0xFFu << kSavQuestionShift);
    return static_cast<int32_t>(state_);
  }
  if (!visible()) return 0;
  if (Sub() != 0) {
    state_ = Mode();
    ShowPage(page_ >= kNumberedPages ? 0 : page_);
    return static_cast<int32_t>(state_);
  }
  Close();
  return 0;
}

// Tells whether the click was taken, not whether it did something: a press on a disabled page
// button still returns true.
bool SaveGridScreen::Click(int32_t x, int32_t y) {
  if (!visible()) return false;
  // A question open takes every click (the dialog's own plane does, once it is there).
  if (Sav_QuestionOf(state_) != kSavAskNone) return true;
  for (int32_t b = 0; b < SA::kGridFooterButtons; ++b)
    if (Contains(FooterButtonRect(b), x, y)) {
      Command(kGroupFooter, b);
      return true;
    }
  for (int32_t p = 0; p < kPages; ++p)
    if (Contains(PageButtonRect(p), x, y)) {
      Command(kGroupPages, p);
      return true;
    }
  for (int32_t i = 0; i < kSlotsPerPage; ++i)
    if (Contains(SlotRect(i), x, y)) {
      Command(kGroupSlots, i);
      return true;
    }
  return false;
}

// [SECTION] questions and actions
void SaveGridScreen::Ask(uint32_t question, int32_t dialogType) {
  // A result of 0 means that the dialog is up and Update has to poll for the answer.
  const int32_t r = Sav_DialogHooks().ask(dialogType, level_, true);
  if (r == 0) {
    state_ |= question << kSavQuestionShift;
  } else {
    // Answered at once (confirmations off), or no dialog to ask with: the
    // action runs as it does without a question.
    state_ |= ActionFor(question) << kSavActionShift;
  }
}

// Settles an open question first, so the action of a "yes" runs in the same call. A refused quick
// load leaves state_ empty, and the last line then reports the screen as closed.
int32_t SaveGridScreen::Update() {
  const uint32_t question = Sav_QuestionOf(state_);
  if (question != kSavAskNone) {
    const int32_t answer = Sav_DialogHooks().answer();
    if (answer == 0) return kSavUpdateOpen;
    state_ &= ~(0xFFu << kSavQuestionShift);
    // Answer 1 is yes; another non-zero answer drops the question without an action.
    if (answer == 1) state_ |= ActionFor(question) << kSavActionShift;
    Sav_DialogHooks().close();
  }
  int32_t code = kSavUpdateOpen;
  const uint32_t action = Sav_ActionOf(state_);
  // Cleared before the action runs, so it runs once.
  state_ &= ~(0xFFu << kSavActionShift);
  switch (action) {
    case kSavActLoad:
      if (Sav_SlotLoadable(chosen_)) {
        Close();
        return kSavUpdateLoad;
      }
      ScanSlots();  // it was damaged or removed meanwhile
      RefreshSprites();
      break;
    case kSavActQuickLoad:
      Close();
      // The grid itself was not open for this question, so there is no slot view to return to: an
      // unloadable slot just ends in the closed code.
      return Sav_SlotLoadable(chosen_) ? kSavUpdateQuickLoad : kSavUpdateClosed;
    case kSavActNone:
      break;
    default:
      RunAction(action);
      if (action == kSavActQuickSaved) code = kSavUpdateClosed;
      break;
  }
  return visible() ? code : kSavUpdateClosed;
}

// Takes only the position within the page from the slot number, so pageImage_ must already hold
// the page that the slot is on.
void SaveGridScreen::PutPicture(int32_t slot, const SavImage& picture) {
  const SavCell r = SlotRect(slot % kSlotsPerPage);
  SavImg_CopyAll(pageImage_, r.x, r.y, picture);
}

void SaveGridScreen::WritePage() {
  Sav_WritePageFile(page_, pageImage_);  // a failed write only loses the picture
  UploadPage();
}

// Each file action comes first, and a failure leaves pictures, slot states and marker as they
// were.
void SaveGridScreen::RunAction(uint32_t action) {
  const int32_t s = chosen_;
  switch (action) {
    case kSavActSave: {
      if (!Sav_WriteSave(s)) break;  // a failed save changes nothing
      PlayDone();
      PlatLocalTime now;
      // The picture dates from the opening of the screen, but the date is drawn now and so tells
      // the time of the save.
      if (Now(&now)) Sav_DrawSlotDate(&slotPicture_, now);
      PutPicture(s, slotPicture_.picture);
      WritePage();
      // Numbered slots are remembered by their full number, quick-save slots by their position in
      // the page, as PlaceMarker expects.
      if (s < kNumberedEnd) {
        latest_ = s;
      } else if (s < kRing10First) {
        ring9_ = s - kRing9First;
      } else {
        ring10_ = s - kRing10First;
      }
      slots_[s % kSlotsPerPage] = kSlotUsed;
      PlaceMarker();
      RefreshSprites();
      PlaySystemVoice(kSavVoiceSaved);
      break;
    }
    case kSavActCopy:
      if (!Sav_CopySlot(copySource_, s)) break;
      PlayDone();
      PutPicture(s, copyPicture_);
      WritePage();
      slots_[s % kSlotsPerPage] = StateOfSlot(s);
      // Returns to choosing a source, so that another copy can follow. The marker does not move,
      // as a copy does not count as the newest save.
      state_ = Mode() | kSavSubCopySource;
      copySource_ = -1;
      RefreshSprites();
      break;
    case kSavActDelete:
      if (!Sav_DeleteSlot(s)) break;
      PlayDone();
      PutPicture(s, emptyPicture_);
      WritePage();
      slots_[s % kSlotsPerPage] = kSlotEmpty;
      // If the newest save was deleted, the newest one left in the same range takes over, or -1
      // when there is none. The two quick-save pages below do likewise.
      if (s == latest_) latest_ = Sav_FindNewestSlotInRange(0, kNumberedEnd);
      if (s >= kRing9First && s < kRing10First && s - kRing9First == ring9_) {
        const int32_t n = Sav_FindNewestSlotInRange(kRing9First, kRing10First);
        ring9_ = n < 0 ? -1 : n - kRing9First;
      }
      if (s >= kRing10First && s < kRing10First + kSlotsPerPage && s - kRing10First == ring10_) {
        const int32_t n = Sav_FindNewestSlotInRange(kRing10First, kRing10First + kSlotsPerPage);
        ring10_ = n < 0 ? -1 : n - kRing10First;
      }
      PlaceMarker();
      RefreshSprites();
      break;
    // QuickSave has already written the files; what remains is the sound and, if its notice bit is
    // set, the notice.
    case kSavActQuickSaved:
      PlayDone();
      if (g_NoticeWord & kSavNoticeQuick) Spr_AddFromDefAtLayer("sys_nm_qsave", 0, kSavNoticeLayer, 0, nullptr);
      break;
    default:
      break;
  }
}

// [SECTION] quick saves
bool SaveGridScreen::QuickSave(int32_t ringPage) {
  if (state_ != 0 || (ringPage != kRing9Page && ringPage != kRing10Page)) return false;
  SavSlotPicture picture;
  Sav_ComposeSlotPicture(&picture);
  PlatLocalTime now;
  if (Now(&now)) Sav_DrawSlotDate(&picture, now);
  SavImage page;
  Sav_ReadPageFile(ringPage, &page);  // a missing page starts blank
  int32_t& ring = ringPage == kRing10Page ? ring10_ : ring9_;
  // The next position in the ring: none yet (-1) gives 0, 3 gives 4, and the last position wraps
  // to 0, where the oldest quick save is written over.
  const int32_t position = ring < 0 || ring >= kSlotsPerPage - 1 ? 0 : ring + 1;
  const int32_t slot = (ringPage == kRing10Page ? kRing10First : kRing9First) + position;
  const SavCell r = SlotRect(position);
  SavImg_CopyAll(page, r.x, r.y, picture.picture);
  if (!Sav_WriteSave(slot)) return false;
  // The ring moves on only after the save succeeded, so a failed one leaves the position and the
  // page file as they were.
  ring = position;
  Sav_WritePageFile(ringPage, page);
  chosen_ = slot;
  // Left for the next Update, which plays the sound and shows the notice.
  state_ = kSavActQuickSaved << kSavActionShift;
  return true;
}

bool SaveGridScreen::RequestQuickLoad(int32_t level) {
  // Quick loading looks at kRing10Page alone; -1 there means that nothing can be offered.
  if (state_ != 0 || ring10_ < 0) return false;
  const int32_t slot = kRing10First + ring10_;
  if (!Sav_SlotLoadable(slot)) return false;  // a damaged quick save is not offered
  chosen_ = slot;
  level_ = level;
  Ask(kSavAskQuickLoad, kDlgQuickLoad);
  return true;
}

// [SECTION] cursor
void SaveGridScreen::StoreCursor(int32_t out[4]) const {
  out[0] = latest_;
  out[1] = ring10_;
  out[2] = ring9_;
  out[3] = page_;
}

void SaveGridScreen::SetCursor(const int32_t in[4]) {
  // Values out of range become -1, meaning none. For page_, Open then turns this into page 0.
  const auto within = [](int32_t v, int32_t end) { return v >= 0 && v < end ? v : -1; };
  latest_ = within(in[0], kNumberedEnd);
  ring10_ = within(in[1], kSlotsPerPage);
  ring9_ = within(in[2], kSlotsPerPage);
  page_ = within(in[3], kPages);
}

// [SECTION] drawing
void SaveGridScreen::MakeSprites() {
  back_ = Sav_MakeCellSprite(SA::kGridBackSheet, SA::GridBack(), 0, 0, kPrioBack);
  pageSprite_ = Spr_CreateFromPixels(pageImage_.pixels.data(), kSavPageWidth, kSavPageHeight, 0, false);
  if (pageSprite_) {
    Spr_SetPos(pageSprite_, 0.0f, 0.0f, false);
    DrawList_Add(kDrawGroupSaveLoad, kPrioPage, pageSprite_);
  }
  for (int32_t i = 0; i < kSlotsPerPage; ++i) {
    const SavCell r = SlotRect(i);
    overlays_[i] = Sav_MakeCellSprite(SA::kGridPartsSheet, SA::GridEmptySlot(), r.x, r.y, kPrioOverlay);
  }
  title_ = Sav_MakeCellSprite(SA::kGridPartsSheet, SA::GridModeTitle(0), kTitleX, kTitleY, kPrioTitle);
  for (int32_t b = 0; b < SA::kGridFooterButtons; ++b) {
    const SavCell r = FooterButtonRect(b);
    footer_[b] = Sav_MakeCellSprite(SA::kGridPartsSheet, SA::GridFooterButton(b, kArtNormal), r.x, r.y, kPrioButton);
  }
  for (int32_t p = 0; p < kPages; ++p) {
    const SavCell r = PageButtonRect(p);
    pages_[p] = Sav_MakeCellSprite(SA::kGridPartsSheet, SA::GridPageButton(p, kArtNormal), r.x, r.y, kPrioButton);
  }
  const SavCell m = SA::GridNewMarker();
  marker_sprite_ = Sav_MakeCellSprite(SA::kGridPartsSheet, m, 0, 0, kPrioMarker);
  DrawList_SetGroupVisible(kDrawGroupSaveLoad, false);
}

void SaveGridScreen::FreeSprites() {
  Sav_FreeSprite(back_);
  Sav_FreeSprite(pageSprite_);
  Sav_FreeSprite(title_);
  Sav_FreeSprite(marker_sprite_);
  for (Sprite*& s : overlays_) Sav_FreeSprite(s);
  for (Sprite*& s : footer_) Sav_FreeSprite(s);
  for (Sprite*& s : pages_) Sav_FreeSprite(s);
  // With this off, later calls to RefreshSprites and UploadPage return at once and do not touch
  // the freed sprites.
  visuals_ = false;
}

void SaveGridScreen::UploadPage() {
  // Without a sprite or its graphic the page image is still kept and written to file; just the
  // upload is left out.
  if (!visuals_ || !pageSprite_ || !pageSprite_->graphic) return;
  Tex_WritePixelsUpload(pageSprite_->graphic, 0, 0, kSavPageWidth, kSavPageHeight, pageImage_.pixels.data(), 0, 0,
                        kSavPageWidth * 4);
}

void SaveGridScreen::RefreshSprites() {
  if (!visuals_) return;
  // Title art by number: 0 save, 1 load, 2 delete, 3 choosing a copy's source, 4 choosing its
  // target.
  int32_t title = Mode() == kSaveScreenLoad ? 1 : 0;
  if (Sub() == kSavSubDelete) title = 2;
  if (Sub() == kSavSubCopySource) title = 3;
  if (Sub() == kSavSubCopyTarget) title = 4;
  Sav_SetSpriteCell(title_, SA::GridModeTitle(title));
  for (int32_t i = 0; i < kSlotsPerPage; ++i) {
    // A used slot hides its overlay, so its picture in the page image shows through; empty and
    // damaged slots are covered by their own art.
    Sav_ShowSprite(overlays_[i], slots_[i] != kSlotUsed);
    Sav_SetSpriteCell(overlays_[i], slots_[i] == kSlotDamaged ? SA::GridDamagedSlot() : SA::GridEmptySlot());
  }
  int32_t current = Mode() == kSaveScreenLoad ? kFooterLoad : kFooterSave;
  if (Sub() == kSavSubDelete) current = kFooterDelete;
  if (Sub() == kSavSubCopySource || Sub() == kSavSubCopyTarget) current = kFooterCopy;
  for (int32_t b = 0; b < SA::kGridFooterButtons; ++b) {
    int32_t art = b == current ? kArtCurrent : kArtNormal;
    // Tested after the current button is chosen, so a switched-off save or load button looks
    // disabled even when it is the current one.
    if ((b == kFooterSave && !Sys_TestSwitch(kSwitchSave)) || (b == kFooterLoad && !Sys_TestSwitch(kSwitchLoad)))
      art = kArtDisabled;
    Sav_SetSpriteCell(footer_[b], SA::GridFooterButton(b, art));
  }
  for (int32_t p = 0; p < kPages; ++p) {
    const int32_t art = !PageValid(p) ? kArtDisabled : p == page_ ? kArtCurrent : kArtNormal;
    Sav_SetSpriteCell(pages_[p], SA::GridPageButton(p, art));
  }
  Sav_ShowSprite(marker_sprite_, marker_ >= 0);
  if (marker_ >= 0 && marker_sprite_) {
    const SavCell m = SA::GridNewMarker();
    // Centres the art on its point: at marker 4, around (589, 261), art 40 pixels wide would start
    // at x 569.
    Spr_SetPos(marker_sprite_, static_cast<float>(kMarkerX[marker_ % 3] - m.w / 2),
               static_cast<float>(kMarkerY[marker_ / 3] - m.h / 2), false);
  }
}
