// The option screen.
//
// [SECTION] confirm seam
// [SECTION] frame, footer, scroll bar
// [SECTION] showing and hiding
// [SECTION] footer, pages, scrolling, hover
// [SECTION] interface
#include "screens/opt_screen.h"

#include <cstdio>
#include <new>

#include "core/base/cfg_settings.h"
#include "scene/anm_format.h"
#include "scene/anm_image.h"
#include "scene/anm_slots.h"
#include "scene/draw_list.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "screens/opt_pages.h"
#include "screens/snd_sysvoice.h"
#include "ui/ui_button.h"
#include "ui/ui_services.h"
#include "ui/ui_slider.h"

using namespace optlayout;

// Builds the frame, the footer, the scroll bar and the four pages once, hidden, and from then on
// shows, hides and scrolls them. The Opt_ functions at the end forward input to the one
// COptionScreen. Its flags_ word carries the state: 0 is hidden, one bit means shown and another
// means a question is pending. Update polls that question and reports kOptClose once flags_ is 0,
// so closing from elsewhere only has to call Hide. Parts that could not be made stay null and are
// passed over.
COptionScreen* g_OptionScreen = nullptr;
int32_t g_OptionCallerWait = 0;

// [SECTION] confirm seam
namespace {

// Or3: a question closed under the screen reads as "no dialog", never as
// pending for ever.
constexpr OptConfirmServices kDialog = {Dlg_Ask, Dlg_GetAnswerOr3, Dlg_Close};
// A changeable copy of kDialog, which Opt_ConfirmServices hands out by reference. Each pointer may
// be null: a missing ask or answer counts as 3, no dialog, and a missing close is skipped.
OptConfirmServices g_confirm = kDialog;

}  // namespace

OptConfirmServices& Opt_ConfirmServices() { return g_confirm; }
void Opt_ResetConfirmServices() { g_confirm = kDialog; }

// [SECTION] frame, footer, scroll bar
namespace {

constexpr int32_t kBackgroundPriority = 1;
constexpr int32_t kFramePriority = 31;
constexpr int32_t kFooterPriority = 32;
constexpr int32_t kHoverLayer = 33;
constexpr uint32_t kArrowInherit = kSprInheritRelativeAtCreate | kSprInheritPos;                        // 3
constexpr uint32_t kUnderlineInherit = kSprInheritRelativeAtCreate | kSprInheritPos | kSprInheritAlpha;  // 19
// Frame slots of the three footer faces that follow the system switches.
constexpr int32_t kSlotBackFace = 9, kSlotSaveFace = 10, kSlotLoadFace = 11;

// The hover label fades in where it is put.
std::vector<uint8_t> BuildHoverAnim() {
  CAnmImage a;
  // Alpha is set to 0 before the relative step, so that adding 255 ends at full whatever alpha the
  // label had.
  a.Cmd(kAnmSetProps, {static_cast<int32_t>(kAnmPropAlpha), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  a.Cmd(kAnmAlphaBy, {255, 120}).Cmd(kAnmEnd, {});
  return a.Bytes();
}

const std::vector<uint8_t>& HoverAnim() {
  // Built at the first call and kept until the program ends, so the data pointer passed along with
  // the sprite stays valid.
  static const std::vector<uint8_t> kAnim = BuildHoverAnim();
  return kAnim;
}

void SetShown(Sprite* s, bool on) {
  if (s) Spr_SetShowBits(s, on, kSprShowLayer);
}

}  // namespace

COptionScreen::COptionScreen() {
  BuildFrame();
  // A failed allocation leaves a null slot, hence the test before each use of a page. The index is
  // one below the page number: Page(1) is pages_[0].
  pages_[0] = new (std::nothrow) COptionTextPage(this);
  pages_[1] = new (std::nothrow) COptionSoundPage(this);
  pages_[2] = new (std::nothrow) COptionSystemPage(this);
  pages_[3] = new (std::nothrow) COptionBattlePage(this);
  BuildFooter();
  BuildScrollBar();
}

COptionScreen::~COptionScreen() {
  for (COptionPage*& p : pages_) {
    delete p;
    p = nullptr;
  }
  delete footer_;
  footer_ = nullptr;
  delete scroll_bar_;
  scroll_bar_ = nullptr;
  for (Sprite*& s : frame_) {
    if (!s) continue;
    // Animations and draw list let go of the sprite before it is destroyed, so that neither is
    // left with a dead pointer.
    Spr_StopAnims(s);
    DrawList_Remove(s);
    Spr_Destroy(s, true);
    s = nullptr;
  }
}

// The slots are fixed: 0 background, 1 title, 2 frame image, 3 to 8 frame pieces, 9 to 11 footer
// faces, 12 the extra piece, 13 the hover label. SetFooterButtonState and OnHover find their
// sprites by these numbers, so a new piece must not shift them.
void COptionScreen::BuildFrame() {
  const Src whole{0, 0, kScreenW, kScreenH};
  frame_[0] = Opt_MakePiece(kBackground, 0, 0, whole, 255, nullptr, 0, nullptr, 0);
  frame_[1] = Opt_MakePiece(kSheet, float(kTitleX), float(kTitleY), kTitlePiece, 255, nullptr, 0, nullptr, 0);
  frame_[2] = Opt_MakePiece(kFrameImage, 0, 0, whole, 255, nullptr, 0, nullptr, 0);
  for (int32_t i = 0; i < 6; ++i) {
    const Place& p = kFramePieces[i];
    frame_[3 + i] = Opt_MakePiece(kSheet, float(p.x), float(p.y), p.src, 255, nullptr, 0, nullptr, 0);
  }
  for (int32_t i = 0; i < 3; ++i) {
    // Face and button run in step: i = 1 takes the rectangle of button 7 (save) and goes into slot
    // 10.
    const Rect& r = kFooterRects[kOptFooterBackToStart + i];
    frame_[kSlotBackFace + i] =
        Opt_MakePiece(kSheet, float(r.left), float(r.top), kFooterFaceEnabled[i], 255, nullptr, 0, nullptr, 0);
  }
  frame_[12] = Opt_MakePiece(kSheet, float(kFrameExtra.x), float(kFrameExtra.y), kFrameExtra.src, 255, nullptr, 0,
                             nullptr, 0);
  const std::vector<uint8_t>& anim = HoverAnim();
  Sprite* hover = Opt_MakePiece(kInfoSheet, 0, 0, LabelSrc(0), 0, anim.data(), static_cast<uint32_t>(anim.size()),
                                nullptr, 0);
  if (hover) {
    hover->layer = kHoverLayer;
    // Arrow and underline are children of the label and get no slot in frame_. The negative x puts
    // the arrow just left of the label. Only the underline inherits alpha as well, so it fades
    // with the label.
    Opt_MakePiece(kInfoSheet, float(-kLabelArrow.w), 0, kLabelArrow, 255, nullptr, 0, hover, kArrowInherit);
    Opt_MakePiece(kInfoSheet, 0, float(kLabelH - 2), kLabelUnderline, 255, nullptr, 0, hover, kUnderlineInherit);
  }
  frame_[kOptHoverSlot] = hover;
  for (int32_t i = 0; i < kOptFrameSprites; ++i) {
    if (!frame_[i]) continue;
    SetShown(frame_[i], false);
    if (i == kOptHoverSlot) continue;  // the buttons put it in their group while hovered
    DrawList_Add(kDrawGroupOption, i == 0 ? kBackgroundPriority : kFramePriority, frame_[i]);
  }
}

void COptionScreen::BuildFooter() {
  footer_ = new (std::nothrow) CButton(kOptFooterId, 0);
  if (!footer_) return;
  const std::vector<uint8_t>& glow = Opt_GlowAnim();
  for (int32_t i = 0; i < kFooterButtons; ++i) {
    const Rect& r = kFooterRects[i];
    ButtonDescriptor d;
    d.imageName = kFooterNames[i];
    d.rect = HitRect{r.left, r.top, r.right, r.bottom};
    d.value = i;
    d.drawGroup = kDrawGroupOption;
    if (i > kOptFooterClose) {
      // The two bands only keep clicks away from the strip scrolled under them.
      d.imageName = nullptr;
      footer_->AddButton(i, d);
      continue;
    }
    // The button's own sprite is a piece of the glow cut to the size of its rectangle, and it
    // starts at alpha 0.
    Sprite* s = Opt_MakePiece(kSheet, float(r.left), float(r.top), Src{kGlow.x, kGlow.y, r.right - r.left, r.bottom - r.top},
                              0, glow.data(), static_cast<uint32_t>(glow.size()), nullptr, 0);
    // Without its sprite the button is still added under the same index and value, so the footer
    // codes keep their numbers.
    if (!s) {
      d.imageName = nullptr;
      footer_->AddButton(i, d);
      continue;
    }
    std::snprintf(s->name, sizeof s->name, "%s", kFooterNames[i]);
    footer_->AddButtonWithSprite(i, s, d, kFooterPriority);
  }
}

void COptionScreen::BuildScrollBar() {
  scroll_bar_ = new (std::nothrow) CScrollBar(kOptScrollBarId, 0);
  if (!scroll_bar_) return;
  Sprite* bar = Opt_MakePiece(kSheet, float(kScrollBarX), float(kScrollBarY), kScrollBar, 255, nullptr, 0, nullptr, 0);
  Sprite* thumb =
      Opt_MakePiece(kSheet, float(kScrollThumbX), float(kScrollThumbY), kScrollThumb, 255, nullptr, 0, nullptr, 0);
  ScrollBarRecord rec;
  rec.flags = kSliderBarPosGiven | kSliderThumbPosGiven | kSliderRangeGiven | kSliderStepsGiven;
  rec.axis = 0;
  rec.barRect = HitRect{0, 0, kScrollBar.w, kScrollBar.h};
  rec.thumbRect = HitRect{0, 0, kScrollThumb.w, kScrollThumb.h};
  rec.barX = kScrollBarX;
  rec.barY = kScrollBarY;
  rec.thumbX = kScrollThumbX;
  rec.thumbY = kScrollThumbY;
  rec.track = kScrollTrack;
  rec.lineStep = kScrollLineStep;
  rec.pageStep = kScrollPageStep;
  rec.origin = 0;
  rec.rangeEnd = kStripEnd;
  rec.drawGroup = kDrawGroupOption;
  // On failure the screen goes on without a bar: scroll_bar_ is null again, and ScrollTo(-1) then
  // means position 0.
  if (!scroll_bar_->SetupBarWithSprites(rec, bar, thumb, kFooterPriority)) {
    delete scroll_bar_;
    scroll_bar_ = nullptr;
    return;
  }
  const std::vector<uint8_t>& anim = Opt_ItemAnim();
  // The pairing is crosswise: the kScrollUp piece carries kSliderLineDown and the kScrollDown
  // piece kSliderLineUp. Go by the action, not by the picture's name.
  const struct {
    int32_t action, x, y;
    Src src;
  } kItems[2] = {{kSliderLineDown, kScrollUpX, kScrollUpY, kScrollUp},
                 {kSliderLineUp, kScrollDownX, kScrollDownY, kScrollDown}};
  for (const auto& it : kItems) {
    Sprite* s = Opt_MakePiece(kSheet, float(it.x), float(it.y), it.src, 255, anim.data(),
                              static_cast<uint32_t>(anim.size()), nullptr, 0);
    if (!s) continue;
    ScrollItemRecord item;
    item.flags = 1;
    item.action = it.action;
    item.x = it.x;
    item.y = it.y;
    item.rect = HitRect{0, 0, it.src.w, it.src.h};
    scroll_bar_->AddItemWithSprites(item, s, nullptr, kFooterPriority);
  }
}

// [SECTION] showing and hiding
void COptionScreen::ShowFrame() {
  if (footer_) {
    // Footer and scroll bar get the level here, just before they are shown. A level set while the
    // screen is up reaches them only at the next Show after a Hide.
    footer_->SetInputLevel(input_level_);
    footer_->Show(0);
  }
  if (scroll_bar_) {
    scroll_bar_->SetLevel(input_level_);
    scroll_bar_->Show(0, input_level_);
  }
  for (Sprite* s : frame_) SetShown(s, true);
  DrawList_SetGroupVisible(kDrawGroupOption, true);
}

void COptionScreen::Show() {
  if (flags_ & kOptionFlagShown) return;
  ShowFrame();
  if (pages_[0]) pages_[0]->Show(input_level_);
  if (pages_[1]) pages_[1]->Show(input_level_);
  // The full-screen state may have changed since the page last looked.
  if (pages_[2]) {
    // The reload runs the row handlers but does not switch the display: windowed loads choice 0,
    // and a full-screen kind from 1 to 3 already equals DisplayState.
    pages_[2]->LoadSettings();
    pages_[2]->Show(input_level_);
  }
  if (pages_[3]) pages_[3]->Show(input_level_);
  flags_ = kOptionFlagShown;
}

// Leaves the shown bit alone, so the screen stays up after a question ends.
void COptionScreen::CloseConfirm() {
  if (g_confirm.close) g_confirm.close();
  flags_ &= ~kOptionFlagConfirming;
  confirm_type_ = 0;
}

void COptionScreen::Hide() {
  // Makes a repeated call harmless; Opt_Close and Opt_Destroy call this without asking whether the
  // screen is up.
  if (flags_ == 0) return;
  // A pending question goes first: once flags_ is 0, Update no longer polls for its answer.
  if (flags_ & kOptionFlagConfirming) CloseConfirm();
  for (COptionPage* p : pages_)
    if (p) p->Hide();
  if (footer_) footer_->Hide();
  if (scroll_bar_) scroll_bar_->Hide();
  HoverOff();
  for (Sprite* s : frame_) SetShown(s, false);
  DrawList_SetGroupVisible(kDrawGroupOption, false);
  flags_ = 0;
}

// Takes back one step per call: a pending question is closed first, and only the next call hides
// the screen. The Update after that reports kOptClose.
void COptionScreen::Cancel() {
  if (flags_ & kOptionFlagConfirming) {
    CloseConfirm();
  } else if (flags_ & kOptionFlagShown) {
    Hide();
  }
}

int32_t COptionScreen::Update() {
  int32_t result = kOptStay;
  if (flags_ & kOptionFlagConfirming) {
    const int32_t answer = g_confirm.answer ? g_confirm.answer() : 3;
    switch (answer) {
      case 1: {
        // Read before CloseConfirm, which sets confirm_type_ to 0.
        const int32_t type = confirm_type_;
        if (type == kOptConfirmReset) ApplyDefaults();
        if (type == kOptConfirmQuit) result = kOptQuit;
        if (type == kOptConfirmBackToStart) result = kOptBackToStart;
        CloseConfirm();
        break;
      }
      case 2: CloseConfirm(); break;
      case 3:
        // With no dialog left there is nothing to close, so only the screen's own state is
        // cleared. An answer of 0 falls to the default and is asked for again at the next Update.
        flags_ &= ~kOptionFlagConfirming;
        confirm_type_ = 0;
        break;
      default: break;
    }
  }
  // A yes to quit turns flags_ from 0x10001 into 0x1, so the result set above is returned while
  // the screen is still shown. Only flags_ of 0 leads to kOptClose.
  if (flags_ != 0) {
    if (pages_[0]) pages_[0]->Step();
    return result;
  }
  Hide();
  return kOptClose;
}

void COptionScreen::ApplyDefaults() {
  for (COptionPage* p : pages_)
    if (p) p->SetDefaults();
}

// [SECTION] footer, pages, scrolling, hover
int32_t COptionScreen::OnFooterButton(int32_t b) {
  // Answers true when the action may go ahead at once: the dialog said yes (1) or there is none
  // (3). For 0 it notes the type and answers false, and Update finishes the action when the answer
  // comes.
  auto ask = [this](int32_t type) {
    Opt_PlaySound(kOptClickSound);
    const int32_t r = g_confirm.ask ? g_confirm.ask(type, input_level_, true) : 3;
    if (r == 0) {
      flags_ |= kOptionFlagConfirming;
      confirm_type_ = type;
    }
    return r != 0;
  };
  // Tab numbers 0 to 3 are also the section numbers, so b is passed on unchanged.
  if (b >= kOptTabText && b <= kOptTabBattle) {
    Opt_PlaySound(kOptClickSound);
    GoToSection(b);
    return kOptStay;
  }
  switch (b) {
    case kOptFooterReset:
      if (ask(kOptConfirmReset)) ApplyDefaults();
      return kOptStay;
    case kOptFooterQuit: return ask(kOptConfirmQuit) ? kOptQuit : kOptStay;
    case kOptFooterBackToStart: return ask(kOptConfirmBackToStart) ? kOptBackToStart : kOptStay;
    case kOptFooterSave:
      Opt_PlaySound(kOptClickSound);
      // Save and load only report their code; the screen stays shown and flags_ does not change.
      // Close, below, hides it first.
      return kOptSaveScreen;
    case kOptFooterLoad:
      Opt_PlaySound(kOptClickSound);
      return kOptLoadScreen;
    case kOptFooterClose:
      Hide();
      return kOptClose;
    default: return kOptStay;
  }
}

int32_t COptionScreen::OnPageButton(int32_t page, int32_t group, int32_t b) {
  COptionPage* p = Page(page);
  if (!p) return 0;
  // The battle page is called with true and without the click sound; the other pages get the sound
  // first and false. A page's result is passed on, which is how kOptPausePreview gets out.
  if (page == 4) return p->OnButton(group, b, true);
  Opt_PlaySound(kOptClickSound);
  return p->OnButton(group, b, false);
}

int32_t COptionScreen::OnSlider(int32_t page, int32_t slider, int32_t value) {
  if (COptionPage* p = Page(page)) p->OnSlider(slider, value);
  return 0;
}

void COptionScreen::GoToSection(int32_t section) {
  if (section < 0 || section > 3) return;
  // The bar and the pages are moved separately, because ScrollTo does not touch the bar.
  if (scroll_bar_) scroll_bar_->SetPosition(kSectionTops[section]);
  ScrollTo(kSectionTops[section]);
}

void COptionScreen::ScrollTo(int32_t position) {
  // Any negative position means the bar's current value.
  if (position < 0) position = scroll_bar_ ? scroll_bar_->Value() : 0;
  for (COptionPage* p : pages_)
    if (p) p->ScrollTo(position);
}

Sprite* COptionScreen::OnHover(int32_t groupId, int32_t index) {
  Sprite* hover = frame_[kOptHoverSlot];
  // With bit 0 of g_NoticeWord clear there is no hover label at all.
  if (!(g_NoticeWord & 1u)) return nullptr;
  // The button that asks puts the label into its group: never in two places.
  if (hover) DrawList_Remove(hover);
  // The low byte is the group and the next one the page: 0x10010203 gives base 0x10010200, so page
  // 2 and group 3. The footer's own id is page 0 and gets no label.
  const int32_t base = groupId & ~0xFF;
  if (base == kOptFooterId) return nullptr;
  for (int32_t page = 1; page <= kOptPages; ++page) {
    if (base != kOptFooterId + page * 0x100) continue;
    COptionPage* p = Page(page);
    if (!p) return hover;
    return p->OnHover(groupId & 0xFF, index, hover) ? hover : nullptr;
  }
  return hover;
}

void COptionScreen::HoverOff() {
  if (Sprite* s = frame_[kOptHoverSlot]) {
    DrawList_Remove(s);
    Spr_StopAnims(s);
  }
}

// The kind picks i, which then picks both face and button: kind 2 gives i = 2, slot 11 and button
// 8. Other kinds are ignored.
void COptionScreen::SetFooterButtonState(int32_t kind, bool enabled) {
  if (!footer_) return;
  int32_t i = -1;
  if (kind == 32) i = 0;
  if (kind == 1) i = 1;
  if (kind == 2) i = 2;
  if (i < 0) return;
  if (Sprite* s = frame_[kSlotBackFace + i]) {
    const Src& src = enabled ? kFooterFaceEnabled[i] : kFooterFaceDisabled[i];
    // The face is a frame sprite apart from the button, so both are changed. Only the source
    // offset moves, so the disabled face has to be as large as the enabled one.
    Spr_SetSrcOffset(s, src.x, src.y, false);
  }
  const int32_t button = kOptFooterBackToStart + i;
  if (enabled) {
    footer_->EnableButton(button);
  } else {
    footer_->DisableButton(button);
  }
}

// [SECTION] interface
bool Opt_Create() {
  // A second call keeps the existing screen. While the constructor runs g_OptionScreen is still
  // null, so an Opt_ function called from there acts as if there were no screen.
  if (!g_OptionScreen) g_OptionScreen = new (std::nothrow) COptionScreen;
  // The sound page gives the voice table its entries; without it the start does.
  if (!g_OptionScreen) Snd_ApplyVoiceMasks();
  return g_OptionScreen != nullptr;
}

void Opt_Destroy() {
  if (!g_OptionScreen) return;
  // Hide closes a pending question and switches the draw group off, which the destructor does not
  // do.
  g_OptionScreen->Hide();
  delete g_OptionScreen;
  g_OptionScreen = nullptr;
}

void Opt_SetDefaults() {
  if (g_OptionScreen) g_OptionScreen->ApplyDefaults();
}

bool Opt_Open(int32_t level, int32_t callerWait) {
  if (!g_OptionScreen) return false;
  g_OptionCallerWait = callerWait;
  // The level has to be set before Show, which hands it to the footer, the bar and the pages.
  g_OptionScreen->SetInputLevel(level);
  g_OptionScreen->Show();
  return true;
}

int32_t Opt_Update() { return g_OptionScreen ? g_OptionScreen->Update() : kOptClose; }

int32_t Opt_Close() {
  if (g_OptionScreen) g_OptionScreen->Hide();
  return g_OptionCallerWait;
}

void Opt_Cancel() {
  if (g_OptionScreen) g_OptionScreen->Cancel();
}

int32_t Opt_OnFooterButton(int32_t b) { return g_OptionScreen ? g_OptionScreen->OnFooterButton(b) : kOptClose; }

int32_t Opt_OnPageButton(int32_t page, int32_t group, int32_t b) {
  return g_OptionScreen ? g_OptionScreen->OnPageButton(page, group, b) : kOptClose;
}

int32_t Opt_OnSlider(int32_t page, int32_t slider, int32_t value) {
  // Every negative value becomes -1, the mark for the slider's own value.
  return g_OptionScreen ? g_OptionScreen->OnSlider(page, slider, value < 0 ? -1 : value) : kOptClose;
}

int32_t Opt_OnSliderMoved(int32_t page, int32_t slider) { return Opt_OnSlider(page, slider, -1); }

int32_t Opt_Scroll(int32_t position) {
  if (!g_OptionScreen) return kOptClose;
  g_OptionScreen->ScrollTo(position);
  return 0;
}

void Opt_ScrollBy(uintptr_t wparam) {
  if (!g_OptionScreen) return;
  // The wheel turns the bar first; ScrollTo(-1) then reads the new value back and moves the pages
  // to it.
  if (CScrollBar* bar = g_OptionScreen->ScrollBar()) bar->OnWheel(wparam);
  g_OptionScreen->ScrollTo(-1);
}

int32_t Opt_OnScrollBar() { return Opt_Scroll(-1); }

void Opt_SetFooterButtonState(int32_t kind, bool enabled) {
  if (g_OptionScreen) g_OptionScreen->SetFooterButtonState(kind, enabled);
}

void Opt_SetBattleChoice(int32_t choice) {
  if (!g_OptionScreen) return;
  // Goes straight to the page's group 0 with true, as OnPageButton does for page 4.
  if (COptionPage* p = g_OptionScreen->Page(4)) p->OnButton(0, choice, true);
}
