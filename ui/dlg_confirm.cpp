// The confirm dialog.
//
// [SECTION] pictures and the message table
// [SECTION] life
// [SECTION] asking and answering
// [SECTION] keys
#include "ui/dlg_confirm.h"

#include <iterator>
#include <new>
#include <vector>

#include "core/base/cfg_settings.h"
#include "scene/anm_format.h"
#include "scene/anm_image.h"
#include "scene/draw_list.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "ui/ui_button.h"

namespace {

// [SECTION] pictures and the message table
constexpr const char* kWindowImage = "sys_k_win.EPA";
constexpr const char* kSheet1 = "sys_k_files01.EPA";
constexpr const char* kSheet2 = "sys_k_files02.EPA";
constexpr const char* kYesSound = "sys_se_k31.wav";
constexpr const char* kNoSound = "sys_se_k13.wav";
constexpr int32_t kPlaneRight = 1024, kPlaneBottom = 614;
constexpr int32_t kKeyEnter = 13, kKeySpace = 32, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;

struct Cell {
  int32_t srcX, srcY, w, h;
  int32_t x, y;
};

// Messages of the first sheet by type 1..11, of the second by type 1..8
// (with kDlgSecondSheet).
constexpr Cell kSheet1Cells[] = {
    {1, 43, 338, 48, 364, 360},  {1, 93, 338, 48, 364, 360},  {1, 143, 338, 48, 364, 360},
    {1, 307, 338, 48, 364, 360}, {1, 193, 338, 48, 364, 360}, {1, 257, 338, 48, 364, 360},
    {1, 357, 338, 48, 364, 360}, {1, 407, 338, 48, 364, 360}, {1, 599, 420, 43, 304, 363},
    {1, 554, 436, 43, 296, 363}, {1, 509, 420, 43, 304, 363},
};
constexpr Cell kSheet2Cells[] = {
    {1, 43, 338, 48, 364, 360},  {1, 93, 338, 48, 364, 360},  {1, 143, 338, 48, 364, 360},
    {1, 193, 338, 48, 364, 360}, {1, 255, 338, 48, 364, 360}, {1, 305, 338, 48, 364, 360},
    {1, 355, 338, 48, 364, 360}, {1, 405, 338, 48, 364, 360},
};

const Cell* CellOf(int32_t type) {
  const bool second = (type & kDlgSecondSheet) != 0;
  const int32_t entry = type & 0xFFFF;
  if ((type & ~(kDlgSecondSheet | 0xFFFF)) != 0 || entry < 1) return nullptr;
  if (second) return entry <= int32_t(std::size(kSheet2Cells)) ? &kSheet2Cells[entry - 1] : nullptr;
  return entry <= int32_t(std::size(kSheet1Cells)) ? &kSheet1Cells[entry - 1] : nullptr;
}

// The system voice event of a type (the quit question, the save question,
// the other confirmations), -1 none.
int32_t VoiceEventOf(int32_t type) {
  switch (type) {
    case kDlgTypeQuit: return 0;
    case kDlgTypeOverwriteSave: return 2;
    case kDlgTypeLoadSave:
    case kDlgTypeQuickLoad: return 4;
    default: return -1;
  }
}

// The buttons: each has two cells side by side on the first sheet, its
// normal face at the button's source offset and its lit face 128 pixels to
// the right. Hovered and pressed show the lit face; a press sinks the button
// by two pixels for a moment and plays its click.
struct ButtonLook {
  float x, y;
  int32_t srcX, srcY;
  HitRect rect;
  const char* sound;
};
constexpr int32_t kButtonW = 120, kButtonH = 40, kLitOffset = 128;
constexpr ButtonLook kLooks[2] = {
    {315, 414, 1, 1, HitRect{209, 406, 471, 462}, kYesSound},
    {592, 414, 257, 1, HitRect{556, 406, 748, 462}, kNoSound},
};

std::vector<uint8_t> ButtonAnim(const ButtonLook& b) {
  constexpr uint8_t kSoundSlot = 0;
  const int32_t lit = b.srcX + kLitOffset;
  CAnmStateImage a;
  a.Name(kSoundSlot, b.sound);
  a.Section(0).Cmd(kAnmSetSrcOffset, {b.srcX, b.srcY}).Cmd(kAnmEnd, {});  // appearing
  a.Section(1).Cmd(kAnmSetSrcOffset, {b.srcX, b.srcY}).Cmd(kAnmEnd, {});  // normal
  a.Section(2).Cmd(kAnmSetSrcOffset, {lit, b.srcY}).Cmd(kAnmEnd, {});     // hovered
  a.Section(3).Cmd(kAnmSetSrcOffset, {b.srcX, b.srcY}).Cmd(kAnmEnd, {});  // leaving
  a.Section(4)                                                           // pressed
      .Cmd(kAnmSetSrcOffset, {lit, b.srcY})
      .Cmd(kAnmPlaySe, {kSoundSlot})
      .Cmd(kAnmMoveBy, {0, 2, 34})
      .Cmd(kAnmWait, {68})
      .Cmd(kAnmMoveBy, {0, -2, 34})
      .Cmd(kAnmEnd, {});
  a.Section(5).Cmd(kAnmSetSrcOffset, {b.srcX, b.srcY}).Cmd(kAnmEnd, {});  // disabled
  return a.Bytes();
}

// Built once; the players keep pointers into them for the program's life.
const std::vector<uint8_t>& Anim(int32_t button) {
  static const std::vector<uint8_t> kAnims[2] = {ButtonAnim(kLooks[0]), ButtonAnim(kLooks[1])};
  return kAnims[button];
}

SpriteDesc Desc(const char* image, float x, float y, int32_t w, int32_t h, int32_t srcX, int32_t srcY) {
  SpriteDesc d{};
  d.imageFile = image;
  d.x = x;
  d.y = y;
  d.w = w;
  d.h = h;
  d.srcX = srcX;
  d.srcY = srcY;
  d.alpha = 255;
  d.scaleX = d.scaleY = 100.0f;
  return d;
}

struct ConfirmDialog {
  Sprite* window = nullptr;
  Sprite* message1 = nullptr;
  Sprite* message2 = nullptr;
  CButton* buttons = nullptr;
  int32_t type = 0;
  int32_t answer = kDlgPending;
  int32_t level = -1;
  Sprite* shown = nullptr;  // the message sprite of the open type
};
ConfirmDialog* g_dialog = nullptr;

void DestroySprite(Sprite*& s) {
  if (!s) return;
  DrawList_Remove(s);
  Spr_Destroy(s, true);
  s = nullptr;
}

void Free(ConfirmDialog* d) {
  delete d->buttons;  // its button sprites go with it
  d->buttons = nullptr;
  DestroySprite(d->window);
  DestroySprite(d->message1);
  DestroySprite(d->message2);
  delete d;
}

bool AddButtons(CButton* group) {
  for (int32_t i = 0; i < 2; ++i) {
    const ButtonLook& b = kLooks[i];
    SpriteDesc sd = Desc(kSheet1, b.x, b.y, kButtonW, kButtonH, b.srcX, b.srcY);
    sd.anmImage = Anim(i).data();
    sd.anmSize = static_cast<uint32_t>(Anim(i).size());
    Sprite* s = Spr_CreateFromDesc(sd, nullptr, 0);
    if (!s) return false;
    ButtonDescriptor d;
    d.rect = b.rect;
    d.extra = 1;
    d.value = kDlgButtonValue;
    d.drawGroup = kDrawGroupConfirm;
    // The group takes the sprite over, also when the add fails.
    if (group->AddButtonWithSprite(i, s, d, kDlgButtonPriority) != i) return false;
  }
  // An invisible plane over the whole game area under the two buttons: a
  // click that misses them is the dialog's, not the scene's behind it.
  ButtonDescriptor plane;
  plane.rect = HitRect{0, 0, kPlaneRight, kPlaneBottom};
  plane.extra = 1;
  plane.value = kDlgButtonValue;
  plane.drawGroup = kDrawGroupConfirm;
  return group->AddButton(kDlgButtonPlane, plane) == kDlgButtonPlane;
}

// The answer waits until the chosen button's press has played: its face and
// its click come before the asker closes the dialog.
bool PressShown(const ConfirmDialog* d) { return !d->buttons || d->buttons->IsHoverAnimDone(); }

}  // namespace

DlgServices& Dlg_Services() {
  static DlgServices s;
  return s;
}

// [SECTION] life
bool Dlg_Init() {
  if (g_dialog) return false;
  auto* d = new (std::nothrow) ConfirmDialog;
  if (!d) return false;
  d->window = Spr_CreateFromDesc(Desc(kWindowImage, 211, 338, 604, 154, 0, 0), nullptr, 0);
  const Cell& first = kSheet1Cells[0];
  d->message1 = Spr_CreateFromDesc(Desc(kSheet1, float(first.x), float(first.y), first.w, first.h, first.srcX,
                                        first.srcY), nullptr, 0);
  const Cell& second = kSheet2Cells[0];
  d->message2 = Spr_CreateFromDesc(Desc(kSheet2, float(second.x), float(second.y), second.w, second.h, second.srcX,
                                        second.srcY), nullptr, 0);
  d->buttons = new (std::nothrow) CButton(kDlgGroupId, 0, nullptr, kDlgRegionPriority);
  if (!d->window || !d->message1 || !d->message2 || !d->buttons || !d->buttons->Region() || !AddButtons(d->buttons)) {
    Free(d);
    return false;
  }
  g_dialog = d;
  return true;
}

void Dlg_Shutdown() {
  if (!g_dialog) return;
  Dlg_Close();
  Free(g_dialog);
  g_dialog = nullptr;
}

bool Dlg_Exists() { return g_dialog != nullptr; }

// [SECTION] asking and answering
bool Dlg_IsKnownType(int32_t type) { return CellOf(type) != nullptr; }

int32_t Dlg_Ask(int32_t type, int32_t level, bool skippable) {
  const Cell* cell = CellOf(type);
  if (!cell) return kDlgAskNoDialog;
  if (skippable && !(g_NoticeWord & kNoticeAskConfirmations)) return kDlgAskYesAtOnce;
  ConfirmDialog* d = g_dialog;
  if (!d) return kDlgAskNoDialog;
  // One question at a time: a new one takes the place of the open one.
  Dlg_Close();
  DrawList_Add(kDrawGroupConfirm, kDlgWindowPriority, d->window);
  d->shown = (type & kDlgSecondSheet) ? d->message2 : d->message1;
  Spr_SetSrcRect(d->shown, cell->srcX, cell->srcY, cell->w, cell->h, false);
  Spr_SetCentre(d->shown, float(cell->w) / 2.0f, float(cell->h) / 2.0f);
  Spr_SetPos(d->shown, float(cell->x), float(cell->y), false);
  DrawList_Add(kDrawGroupConfirm, kDlgMessagePriority, d->shown);
  d->buttons->SetInputLevel(level);
  d->buttons->Show(1);
  if (auto move = Dlg_Services().moveCursorToButton) move(d->buttons, kDlgButtonYes);
  DrawList_SetGroupVisible(kDrawGroupConfirm, true);
  d->type = type;
  d->answer = kDlgPending;
  d->level = level;
  const int32_t event = VoiceEventOf(type);
  if (event >= 0) {
    if (auto voice = Dlg_Services().playSystemVoice) voice(event);
  }
  return kDlgAskPending;
}

void Dlg_Close() {
  ConfirmDialog* d = g_dialog;
  if (!d || d->type == 0) return;
  DrawList_Remove(d->window);
  DrawList_Remove(d->message1);
  DrawList_Remove(d->message2);
  d->shown = nullptr;
  d->buttons->Hide();
  DrawList_SetGroupVisible(kDrawGroupConfirm, false);
  d->type = 0;
  d->level = -1;
}

int32_t Dlg_GetAnswer() {
  const ConfirmDialog* d = g_dialog;
  if (!d || d->answer == kDlgPending) return kDlgPending;
  return PressShown(d) ? d->answer : kDlgPending;
}

// A question that is no longer up (closed by a right click, Esc, an unwind
// or another asker) has nothing more to say: 3, as without a dialog, so that
// no asker waits on it.
int32_t Dlg_GetAnswerOr3() { return g_dialog && g_dialog->type != 0 ? Dlg_GetAnswer() : kDlgNoDialog; }

int32_t Dlg_GetType() { return g_dialog ? g_dialog->type : 0; }

int32_t Dlg_GetLevel() { return g_dialog && g_dialog->type != 0 ? g_dialog->level : -1; }

void Dlg_SetAnswer(int32_t buttonIndex) {
  ConfirmDialog* d = g_dialog;
  // A closed dialog takes no answer, and an answered one keeps its answer.
  if (!d || d->type == 0 || d->answer != kDlgPending) return;
  if (buttonIndex == kDlgButtonYes) d->answer = kDlgYes;
  if (buttonIndex == kDlgButtonNo) d->answer = kDlgNo;
}

// [SECTION] keys
bool Dlg_OnKey(int32_t key) {
  ConfirmDialog* d = g_dialog;
  if (!d || d->type == 0) return false;
  CButton* g = d->buttons;
  const int32_t hovered = g->HoveredItem();
  const bool onButton = hovered == kDlgButtonYes || hovered == kDlgButtonNo;
  switch (key) {
    case kKeyEnter:
    case kKeySpace:
      if (d->answer != kDlgPending) return true;
      if (!onButton) {
        g->SetHover(kDlgButtonYes);
        return true;
      }
      if (g->Choose(hovered) != -1) Dlg_SetAnswer(hovered);
      return true;
    case kKeyLeft:
    case kKeyRight:
    case kKeyUp:
    case kKeyDown:
      if (d->answer != kDlgPending) return true;
      // The plane is no stop for the keys: they go between yes and no.
      g->SetHover(hovered == kDlgButtonYes ? kDlgButtonNo : kDlgButtonYes);
      return true;
    default:
      return false;
  }
}

CButton* Dlg_Buttons() { return g_dialog ? g_dialog->buttons : nullptr; }
