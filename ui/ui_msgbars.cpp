// The widgets of the message window and the backlog view.
//
// [SECTION] message window bars
// [SECTION] backlog scroll bar
// [SECTION] backlog entry buttons
#include "ui/ui_msgbars.h"

#include <cstdio>
#include <new>
#include <vector>

#include "scene/anm_format.h"
#include "scene/anm_image.h"
#include "scene/draw_list.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "text/backlog_log.h"
#include "text/msgwin_window.h"
#include "text/tblock_block.h"
#include "ui/ui_button.h"
#include "ui/ui_slider.h"

// [SECTION] message window bars
namespace {

// Covers both groups: the main bar's buttons come first, the sub bar's follow, and a button's
// number is also its bit in g_shown.
constexpr int32_t kButtons = 10;
constexpr int32_t kBarDrawPriority = 22;

// Index 0 is the main bar, index 1 the sub bar. A slot is null until MsgBar_Enable first turns its
// bar on, and null again after MsgBar_Destroy, so callers must take null.
CButton* g_bars[2] = {};
// Held apart from the groups, so a button can be marked shown before its group exists;
// MsgBar_Enable applies the bits later.
uint32_t g_shown = 0;  // buttons the window wants shown (bit per button)

int32_t BarOf(int32_t button) { return button < kMsgSubButtonFirst ? 0 : 1; }

// Main buttons are 30 pixels wide and stand edge to edge: button 2 spans x 757 to 787. Sub buttons
// are 87 wide, so the second of them (k = 1) spans 669 to 756. MsgBar_ShowButton can move a button
// away from here afterwards.
HitRect RectOf(int32_t n) {
  if (n < kMsgSubButtonFirst) return HitRect{697 + 30 * n, 409, 727 + 30 * n, 434};
  const int32_t k = n - kMsgSubButtonFirst;
  return HitRect{582 + 87 * k, 581, 669 + 87 * k, 614};
}

// Picture numbers start at 1 in both bars: button 0 gives sys_mw_b01nh, and the first sub button
// gives sys_mb_b01 because the main buttons are subtracted first.
void ImageOf(int32_t n, char (&out)[32]) {
  if (n < kMsgSubButtonFirst) {
    std::snprintf(out, sizeof out, "sys_mw_b%02dnh", n + 1);
  } else {
    std::snprintf(out, sizeof out, "sys_mb_b%02d", n - kMsgSubButtonFirst + 1);
  }
}

// Returns null only when the group itself cannot be allocated; a button that fails both attempts
// below is left out and the rest go on. Bar stores the result, and MsgBar_Destroy deletes it.
CButton* MakeBar(int32_t bar) {
  CButton* g = new (std::nothrow) CButton(bar == 0 ? kMsgMainBarId : kMsgSubBarId, 0);
  if (!g) return nullptr;
  const uint32_t group = bar == 0 ? kDrawGroupMessageButtons : kDrawGroupMessageSubBar;
  const int32_t first = bar == 0 ? 0 : kMsgSubButtonFirst;
  // The main bar's count serves the sub bar too, so this loop relies on both having the same
  // number of buttons.
  for (int32_t n = first; n < first + kMsgMainButtons; ++n) {
    char image[32];
    ImageOf(n, image);
    ButtonDescriptor d;
    d.imageName = image;
    d.rect = RectOf(n);
    d.value = static_cast<int32_t>(kMsgSysCommandBase + static_cast<uint32_t>(n));
    d.drawGroup = group;
    int32_t i = g->AddButtonFromDesc(n, d, kBarDrawPriority);
    if (i < 0) {
      // Without its picture the button still answers where it stands.
      d.imageName = nullptr;
      i = g->AddButton(n, d);
    }
    if (i >= 0 && bar == 0) g->SetHoverAction(i, kHoverMessageCaption, g_MessageWindow, 0, 0, 0, 0);
  }
  if (bar == 1) DrawList_SetGroupVisible(kDrawGroupMessageSubBar, true);
  return g;
}

// With make false this is a plain lookup that may give null; with make true it builds the bar on
// first use. A failed build leaves the slot null, so the next enabling call tries again.
CButton* Bar(int32_t bar, bool make) {
  if (bar < 0 || bar > 1) return nullptr;
  if (!g_bars[bar] && make) g_bars[bar] = MakeBar(bar);
  return g_bars[bar];
}

// A sprite shows only while its own bit is set and the whole group is shown: button 3 needs bit
// 0x8 in g_shown. A button without a sprite is passed over.
void ApplyShown(CButton* g, int32_t n) {
  if (Sprite* s = g->GetButtonSprite(n)) Spr_SetShowBits(s, (g_shown >> n) & 1u && g->IsShown(), kSprShowLayer);
}

}  // namespace

CButton* MsgBar_Group(int32_t bar) { return Bar(bar, false); }

void MsgBar_Enable(int32_t bar, bool on) {
  // Passing on as the make argument means that turning a bar off never builds it.
  CButton* g = Bar(bar, on);
  if (!g) return;
  if (on) {
    // Must come before the loop, because ApplyShown asks IsShown and would hide every sprite while
    // the group is still down.
    g->Show(1);
    const int32_t first = bar == 0 ? 0 : kMsgSubButtonFirst;
    for (int32_t n = first; n < first + kMsgMainButtons; ++n) ApplyShown(g, n);
  } else {
    g->Hide();
  }
}

void MsgBar_ShowButton(int32_t button, bool on, int32_t x, int32_t y) {
  if (button < 0 || button >= kButtons) return;
  // The bit is recorded before the group is looked up, so a call made while the bar does not exist
  // still decides whether the button shows once it is enabled.
  if (on) {
    g_shown |= 1u << button;
  } else {
    g_shown &= ~(1u << button);
  }
  CButton* g = Bar(BarOf(button), false);
  if (!g) return;
  if (on) {
    g->MoveButtonTo(button, x, y);
    g->EnableButton(button);
  } else {
    g->DisableButton(button);
  }
  ApplyShown(g, button);
}

void MsgBar_CheckButton(int32_t button, bool on) {
  CButton* g = Bar(BarOf(button), false);
  if (!g) return;
  if (on) {
    g->Check(button);
  } else {
    g->Uncheck(button);
  }
}

void MsgBar_SetButtonState(int32_t button, int32_t state) {
  if (CButton* g = Bar(BarOf(button), false)) g->SetButtonState(button, state, true);
}

void MsgBar_Destroy() {
  // Taken by reference so that the array slots themselves become null, which lets a later
  // MsgBar_Enable build fresh groups.
  for (CButton*& g : g_bars) {
    delete g;
    g = nullptr;
  }
  // Otherwise a rebuilt bar would come up with the buttons of the previous one shown.
  g_shown = 0;
}

// [SECTION] backlog scroll bar
namespace {

CScrollBar* g_logBar = nullptr;
CButton* g_entryBar = nullptr;

constexpr int32_t kLogBarPriority = 22;

constexpr const char* kLogBase = "sys_log_base.EPA";
constexpr const char* kLogFiles = "sys_log_files01.EPA";
constexpr int32_t kCaptionLayer = 33;
constexpr uint32_t kCaptionInherit = 0x11;

// --- in-memory animations -----------------------------------------------------------
// An item rests invisible over the bar's own picture of it; hovered, it
// pulses: up by 128 and down again, each over 266 ms, for as long as it is
// hovered (leaving stops the stream and puts the alpha back).
std::vector<uint8_t> ItemAnim() {
  CAnmImage pulse;
  // Both steps are relative, so one round of 532 ms ends at the alpha it began with. An item is
  // created at alpha 0 and therefore peaks at 128.
  pulse.Cmd(kAnmAlphaBy, {128, 266}).Cmd(kAnmAlphaBy, {-128, 266}).Cmd(kAnmJump, {0});
  return CAnmStateImage().Section(2, pulse).Bytes();
}

// The caption plate slides in by 20 pixels from the right on a curve.
std::vector<uint8_t> CaptionAnim() {
  CAnmImage a;
  a.Cmd(kAnmBezier2, {-20, 0, -18, 0, 266}).Cmd(kAnmEnd, {});
  return a.Bytes();
}

// Its small arrow turns half a turn a second, without end.
std::vector<uint8_t> CaptionArrowAnim() {
  CAnmImage a;
  a.Cmd(kAnmRotateBy, {180, 1000}).Cmd(kAnmJump, {0});
  return a.Bytes();
}

// Built once: the players keep pointers into them for the program's life.
const std::vector<uint8_t>& LogAnim(int32_t which) {
  // The order must match the kAnim constants, which index this array.
  static const std::vector<uint8_t> kAnims[] = {ItemAnim(), CaptionAnim(), CaptionArrowAnim()};
  return kAnims[which];
}
enum : int32_t { kAnimItem = 0, kAnimCaption = 1, kAnimCaptionArrow = 2 };

// A piece of one of the backlog's sheets, with one of the animations above
// (-1 none); null when the sheet is missing.
Sprite* SheetPiece(const char* sheet, float x, float y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                   int32_t alpha, int32_t anim = -1) {
  SpriteDesc d{};
  d.imageFile = sheet;
  d.x = x;
  d.y = y;
  d.w = w;
  d.h = h;
  d.srcX = sx;
  d.srcY = sy;
  d.alpha = alpha;
  d.scaleX = d.scaleY = 100.0f;
  if (anim >= 0) {
    d.anmImage = LogAnim(anim).data();
    d.anmSize = static_cast<uint32_t>(LogAnim(anim).size());
  }
  return Spr_CreateFromDesc(d, nullptr, 0);
}

// One row for each item of the scroll bar: its action, the y and source column of its picture (the
// x is 996 for all five), then its caption plate.
struct LogItem {
  int32_t action;
  int32_t y;
  int32_t sx;
  // The caption plate: position, width and source row (its height is 24).
  int32_t captionX, captionY, captionW, captionSy;
};
constexpr LogItem kLogItems[5] = {
    {kSliderPageUp, 21, 1, 784, 27, 224, 33},       {kSliderLineUp, 52, 23, 769, 58, 239, 111},
    {kSliderLineDown, 475, 45, 769, 481, 239, 137}, {kSliderPageDown, 506, 67, 784, 512, 224, 59},
    {0x800000, 544, 89, 814, 550, 194, 85},
};

// The plate the widget shows while its item is hovered (layer 33), with its
// turning arrow and its line as children; null when the sheet is missing.
Sprite* CaptionPlate(const LogItem& it) {
  const float x = float(it.captionX), y = float(it.captionY);
  Sprite* plate = SheetPiece(kLogFiles, x, y, it.captionW, 24, 1, it.captionSy, 255, kAnimCaption);
  if (!plate) return nullptr;
  plate->layer = kCaptionLayer;
  // Arrow and line are placed in the same coordinates as the plate, offset from its corner: a
  // plate at 784, 27 puts the arrow at 769, 18 and the line at 780, 18.
  Sprite* arrow = SheetPiece(kLogFiles, x - 15, y - 9, 10, 9, 111, 13, 255, kAnimCaptionArrow);
  if (arrow) Spr_SetCentre(arrow, 5.0f, 4.5f);  // it turns in place
  Sprite* line = SheetPiece(kLogFiles, x - 4, y - 9, 67, 10, 111, 1, 255);
  for (Sprite* c : {arrow, line}) {
    // A child that could not be attached is destroyed here, since nothing else holds it; the plate
    // is still returned without it.
    if (c && !Spr_AddChild(plate, c, kCaptionInherit)) Spr_Destroy(c, true);
  }
  return plate;
}

}  // namespace

bool LogView_CreateScrollBar() {
  // A repeated call keeps the existing bar and reports success.
  if (g_logBar) return true;
  Sprite* bar = SheetPiece(kLogBase, 989, 1, 34, 612, 1, 1, 255);
  Sprite* thumb = SheetPiece(kLogFiles, 999, 364, 14, 99, 239, 1, 255);
  // One picture may have loaded without the other, so whichever exists is released.
  if (!bar || !thumb) {
    if (bar) Spr_Destroy(bar, true);
    if (thumb) Spr_Destroy(thumb, true);
    return false;
  }
  g_logBar = new (std::nothrow) CScrollBar(kLogScrollBarId, 0);
  if (!g_logBar) {
    Spr_Destroy(bar, true);
    Spr_Destroy(thumb, true);
    return false;
  }
  ScrollBarRecord r;
  r.flags = kSliderBarPosGiven | kSliderThumbPosGiven | kSliderRangeGiven | kSliderStepsGiven;
  r.axis = 2;
  r.barRect = HitRect{9, 87, 25, 458};
  // Counted from the thumb's own corner: the 14 by 99 pixels cut from the sheet above.
  r.thumbRect = HitRect{0, 0, 14, 99};
  r.barX = 989;
  r.barY = 1;
  r.thumbX = 999;
  r.thumbY = 364;
  r.track = 270;
  r.lineStep = 30;
  r.pageStep = 500;
  r.drawGroup = kLogDrawGroup;
  // From this call on, the two sprites are no longer destroyed here; a failure only deletes the
  // bar through LogView_Destroy, which also drops the entry button group.
  if (!g_logBar->SetupBarWithSprites(r, bar, thumb, kLogBarPriority)) {
    LogView_Destroy();
    return false;
  }
  for (const LogItem& it : kLogItems) {
    Sprite* s = SheetPiece(kLogFiles, 996, float(it.y), 20, 30, it.sx, 1, 0, kAnimItem);
    // A missing item picture costs only that item, and the bar still counts as created.
    if (!s) continue;
    ScrollItemRecord item;
    item.flags = 1;
    item.action = it.action;
    item.x = 996;
    item.y = it.y;
    item.rect = HitRect{0, 0, 20, 30};
    g_logBar->AddItemWithSprites(item, s, CaptionPlate(it), kLogBarPriority);
  }
  return true;
}

void LogView_Destroy() {
  delete g_logBar;
  g_logBar = nullptr;
  delete g_entryBar;
  g_entryBar = nullptr;
}

CScrollBar* LogView_ScrollBar() { return g_logBar; }

void LogView_ScrollBarChanged(bool shown, int32_t range, int32_t position) {
  if (!g_logBar) return;
  // With nothing to scroll the bar is hidden, and its old range and position stay as they were.
  if (!shown || range <= 0) {
    g_logBar->Hide();
    return;
  }
  // The range goes first so that the position is set against the range it belongs to.
  if (g_logBar->Range() != range) g_logBar->SetRange(0, range);
  g_logBar->SetPosition(position);
  g_logBar->Show(1, Log_GetViewLevel());
}

// [SECTION] backlog entry buttons
CButton* LogView_ButtonGroup() { return g_entryBar; }

void LogView_ButtonBar(int32_t action) {
  switch (action) {
    case 0:
      delete g_entryBar;
      g_entryBar = nullptr;
      break;
    case 1:
      // The old group goes first, so creating twice leaves one empty group. If the allocation
      // fails the pointer is null and the entry functions below do nothing.
      delete g_entryBar;
      g_entryBar = new (std::nothrow) CButton(kLogButtonBarId, Log_GetViewLevel());
      break;
    case 2:
      if (g_entryBar) g_entryBar->Show(1);
      break;
    default:
      break;
  }
}

void LogView_AddEntryButtons(int32_t slot, uint32_t mask, void* block, int32_t x, int32_t y) {
  if (!g_entryBar || slot < 0 || slot >= kLogViewSlots) return;
  (void)x;
  const int32_t* w = g_BacklogLayoutRecord.w;
  auto* b = static_cast<TextBlock*>(block);
  if (mask & kLogMaskJumpBack) {
    ButtonDescriptor d;
    d.imageName = "sys_log_back";
    // Stated for a line at y 0; MoveButtonBy below shifts it down by the line's y, so y = 100 puts
    // it at 110 to 140.
    d.rect = HitRect{592, 10, 711, 40};
    d.value = static_cast<int32_t>(kLogValueJumpBack);
    d.drawGroup = kLogDrawGroup;
    const int32_t key = Log_ButtonKey(slot, kLogKindJumpBack);
    // Three attempts in turn: the named picture, the same button cut from the backlog sheet, and
    // finally a bare rectangle that still answers clicks.
    int32_t i = g_entryBar->AddButtonFromDesc(key, d, kLogBarPriority);
    if (i < 0) {
      Sprite* s = SheetPiece(kLogFiles, 592, 10, 119, 30, 1, 163, 255);
      i = s ? g_entryBar->AddButtonWithSprite(key, s, d, kLogBarPriority) : -1;
    }
    if (i < 0) {
      d.imageName = nullptr;
      i = g_entryBar->AddButton(key, d);
    }
    if (i >= 0) {
      g_entryBar->MoveButtonBy(i, 0, y);
      g_entryBar->SetHoverAction(i, kHoverBlockColours, b, uint32_t(w[kLogNameColour]), uint32_t(w[kLogNameHoverColour]),
                                 uint32_t(w[kLogMessageColour]), uint32_t(w[kLogMessageHoverColour]));
    }
  }
  if ((mask & kLogMaskReplay) && b) {
    // The line's own text answers: a click on it replays the voice.
    ButtonDescriptor d;
    // Taken from the block's own position, so unlike the jump button it needs no shift by y
    // afterwards.
    d.rect = HitRect{b->x, b->y, b->x + b->width, b->y + b->height};
    d.value = static_cast<int32_t>(kLogValueReplay);
    d.drawGroup = kLogDrawGroup;
    const int32_t i = g_entryBar->AddButton(Log_ButtonKey(slot, kLogKindReplay), d);
    if (i >= 0)
      g_entryBar->SetHoverAction(i, kHoverBlockColours, b, uint32_t(w[kLogNameColour]), uint32_t(w[kLogNameHoverColour]),
                                 uint32_t(w[kLogMessageColour]), uint32_t(w[kLogMessageHoverColour]));
  }
}

void LogView_MoveEntryButtons(int32_t slot, int32_t dx, int32_t dy) {
  if (!g_entryBar) return;
  // Goes through every kind, whether or not the line was given that button; the keys must be built
  // as in LogView_AddEntryButtons.
  for (int32_t kind = 0; kind < kLogButtonKinds; ++kind) g_entryBar->MoveButtonBy(Log_ButtonKey(slot, kind), dx, dy);
}

void LogView_RemoveEntryButtons(int32_t slot) {
  if (!g_entryBar) return;
  for (int32_t kind = 0; kind < kLogButtonKinds; ++kind) g_entryBar->RemoveButton(Log_ButtonKey(slot, kind));
}
