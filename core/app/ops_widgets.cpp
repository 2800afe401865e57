// Instruction groups 0x0101 (choice list), 0x0102 (button groups), 0x0104
// (sliders), 0x0105 (cursor object), 0x0106 (popup menus) and 0x0107 (hot
// spots).
#include "core/app/ops_widgets.h"

#include <cstdio>
#include <iterator>
#include <new>

#include "core/base/cfg_settings.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_services.h"
#include "platform/plat_window.h"
#include "scene/spr_props.h"
#include "text/msgwin_window.h"
#include "ui/ui_services.h"

namespace {

using Ip = const uint32_t*;

bool Fullscreen() { return (g_OptionWord & kOptFullScreen) != 0; }

// A label of 0 calls nothing; any other must be an instruction of the script.
bool LabelOk(uint32_t label) { return label == 0 || Vm_JumpTarget(label) != nullptr; }

// --- choice list ------------------------------------------------------------------------
ChoiceStyle g_pendingStyle;

// The index i moves on with each operand read, so optional ones shift the rest. The plain form has
// its file at 0 and colours at 1 to 3; with hover image and sounds the files are 0 and 1, the
// colours 2 to 4 and the sounds 5 to 7. A failed read returns before g_pendingStyle is touched, so
// the previous style stays whole.
Ip SetChoiceStyle(const VmInstr& in, bool hoverBackground, bool sounds) {
  const char* bg = nullptr;
  const char* hover = nullptr;
  int32_t c[3];
  int i = 0;
  if (!in.FileName(i++, &bg)) return nullptr;
  if (hoverBackground && !in.FileName(i++, &hover)) return nullptr;
  for (int32_t& v : c)
    if (!in.Value(i++, &v)) return nullptr;
  const char* se[3] = {};
  if (sounds) {
    for (const char*& name : se) {
      int32_t n;
      if (!in.Value(i++, &n)) return nullptr;
      // A sound number without a file name leaves a null name and does not halt.
      name = Vm_GetFileName(n);
    }
  }
  // Starting from an empty style keeps a hover image or sounds of an earlier instruction from
  // lingering when this form has none.
  g_pendingStyle = ChoiceStyle{};
  g_pendingStyle.background = bg;
  g_pendingStyle.hoverBackground = hover;
  g_pendingStyle.normalColour = static_cast<uint32_t>(c[0]);
  g_pendingStyle.hoverColour = static_cast<uint32_t>(c[1]);
  g_pendingStyle.chosenColour = static_cast<uint32_t>(c[2]);
  g_pendingStyle.openSound = se[0];
  g_pendingStyle.moveSound = se[1];
  g_pendingStyle.chooseSound = se[2];
  return in.Next();
}

Ip Op_ChoiceStyle(const VmInstr& in) { return SetChoiceStyle(in, false, false); }
Ip Op_ChoiceStyle2(const VmInstr& in) { return SetChoiceStyle(in, true, false); }
Ip Op_ChoiceStyle3(const VmInstr& in) { return SetChoiceStyle(in, true, true); }

// The pending style is applied here and nowhere else, so a style instruction must come before this
// one; a list that already exists keeps its look. Any earlier list is dropped together with its
// choices.
Ip Op_ChoiceNew(const VmInstr& in) {
  delete g_ChoiceList;
  g_ChoiceList = new (std::nothrow) CTextBrunch;
  if (g_ChoiceList) g_ChoiceList->SetStyle(g_pendingStyle);
  return in.Next();
}

Ip Op_ChoiceAdd(const VmInstr& in) {
  const char* text = nullptr;
  if (!in.Text(0, &text)) return nullptr;
  const uint32_t target = in.Raw(1);
  // A line whose target is no instruction of the script could only be
  // chosen into nowhere: it is left out.
  if (g_ChoiceList && text && Vm_JumpTarget(target)) g_ChoiceList->AddChoice(text, static_cast<int32_t>(target));
  return in.Next();
}

Ip Op_ChoiceOpen(const VmInstr& in) {
  // An empty list is not opened: the script would wait for a choice nobody can make.
  if (g_ChoiceList && g_ChoiceList->Count() > 0) {
    MsgWin_SkipControl(kMsgSkipPageEnd);
    g_ChoiceList->Open();
    *in.waitState = kWaitChoiceList;
  }
  return in.Next();
}

Ip Op_ChoiceDelete(const VmInstr& in) {
  delete g_ChoiceList;
  g_ChoiceList = nullptr;
  // Only a wait for the list is lifted, since nothing would be left to end it; a wait of another
  // kind goes on.
  if (*in.waitState == kWaitChoiceList) *in.waitState = kWaitNone;
  return in.Next();
}

// --- button groups ------------------------------------------------------------------------
constexpr int32_t kGroups = kScriptButtonSlots;

// The new group takes the current script level, not that of the group it replaces, and starts
// without buttons. If allocation fails the slot is left null, which the other handlers treat as no
// group.
void Renew(int32_t g, const char* mask) {
  delete g_ScriptButtons[g];
  g_ScriptButtons[g] = new (std::nothrow) CButton(g, g_ScriptLevel, mask);
}

Ip Op_ButtonsReset(const VmInstr& in) {
  int32_t g;
  if (!in.Value(0, &g)) return nullptr;
  if (g < 0) return in.Next();
  // An index inside the table covers that slot alone, while a larger one covers the whole table:
  // with 32 slots, 5 renews slot 5 and 40 goes through 0 to 31. Empty slots stay empty, and
  // renewed groups lose their mask.
  for (int32_t i = g < kGroups ? g : 0; i < (g < kGroups ? g + 1 : kGroups); ++i)
    if (g_ScriptButtons[i]) Renew(i, nullptr);
  return in.Next();
}

Ip Op_ButtonsMask(const VmInstr& in) {
  int32_t g;
  const char* mask = nullptr;
  if (!in.Value(0, &g) || !in.FileName(1, &mask)) return nullptr;
  if (g < 0) return in.Next();
  // An index past the table means all groups here too, but they are deleted rather than renewed.
  // The mask name is then unused, though it must still decode.
  if (g >= kGroups) {
    for (CButton*& slot : g_ScriptButtons) {
      delete slot;
      slot = nullptr;
    }
  } else {
    // Unlike the reset, this makes a group even in an empty slot, which the mask buttons rely on.
    Renew(g, mask);
  }
  return in.Next();
}

// The group a button goes into: g past the table takes a new group in the
// first empty slot 1..31; an empty slot g gets a new group.
CButton* GroupForAdd(int32_t g) {
  if (g < 0) return nullptr;
  if (g >= kGroups) {
    // The search starts at 1 because slot 0 is the group the script waits for. With no slot free
    // the result is null and the button is quietly not added.
    for (int32_t i = 1; i < kGroups; ++i) {
      if (!g_ScriptButtons[i]) {
        g_ScriptButtons[i] = new (std::nothrow) CButton(i, g_ScriptLevel);
        return g_ScriptButtons[i];
      }
    }
    return nullptr;
  }
  if (!g_ScriptButtons[g]) g_ScriptButtons[g] = new (std::nothrow) CButton(g, g_ScriptLevel);
  return g_ScriptButtons[g];
}

// A negative index asks for the first free place. The sprite is looked up only when a button was
// really added, and joins a running quake only at level 0, as sprites made from a definition do.
void AddScriptButton(CButton* group, int32_t index, const ButtonDescriptor& d) {
  if (!group) return;
  const int32_t i = group->AddButton(index >= 0 ? index : kButtonFirstFree, d);
  Sprite* s = i >= 0 ? group->GetButtonSprite(i) : nullptr;
  if (s && g_ScriptLevel == 0 && (g_VmFlags & kVmFlagQuake)) g_VmServices.attachToQuake(static_cast<int32_t>(s->id));
}

// The optional extra word sits between the rectangle and the file, so k shifts what follows: file
// at 6 and value at 7 without it, file at 7 and value at 8 with it.
Ip ButtonAdd(const VmInstr& in, bool extra) {
  int32_t g, i, l, t, r, b, x = 0;
  const char* name = nullptr;
  if (!in.Value(0, &g) || !in.Value(1, &i) || !in.Value(2, &l) || !in.Value(3, &t) || !in.Value(4, &r) ||
      !in.Value(5, &b))
    return nullptr;
  int k = 6;
  if (extra && !in.Value(k++, &x)) return nullptr;
  if (!in.FileName(k++, &name)) return nullptr;
  ButtonDescriptor d;
  d.imageName = name;
  // The four words are the edges left, top, right and bottom, not a position with a size as the
  // hot spots take.
  d.rect = HitRect{l, t, r, b};
  d.extra = x;
  // The value is kept as the raw word, not decoded.
  d.value = static_cast<int32_t>(in.Raw(k));
  AddScriptButton(GroupForAdd(g), i, d);
  return in.Next();
}

Ip Op_ButtonAdd(const VmInstr& in) { return ButtonAdd(in, false); }
Ip Op_ButtonAddExtra(const VmInstr& in) { return ButtonAdd(in, true); }

// Mask buttons carry no rectangle, because maskHit makes the group's mask decide where they are
// hit. The file is at 2 and the value at 3, or one further with the extra word.
Ip ButtonAddMask(const VmInstr& in, bool extra) {
  int32_t g, i, x = 0;
  const char* name = nullptr;
  if (!in.Value(0, &g) || !in.Value(1, &i)) return nullptr;
  int k = 2;
  if (extra && !in.Value(k++, &x)) return nullptr;
  if (!in.FileName(k++, &name)) return nullptr;
  ButtonDescriptor d;
  d.maskHit = 1;
  d.imageName = name;
  d.extra = x;
  d.value = static_cast<int32_t>(in.Raw(k));
  // No group is created here: without an earlier Op_ButtonsMask or another instruction that filled
  // the slot, the button is dropped.
  if (g >= 0 && g < kGroups) AddScriptButton(g_ScriptButtons[g], i, d);
  return in.Next();
}

Ip Op_ButtonAddMask(const VmInstr& in) { return ButtonAddMask(in, false); }
Ip Op_ButtonAddMaskExtra(const VmInstr& in) { return ButtonAddMask(in, true); }

// Gives null for an index outside the table as well as for an empty slot, so callers need a single
// test.
CButton* Group(int32_t g) { return g >= 0 && g < kGroups ? g_ScriptButtons[g] : nullptr; }

Ip Op_ButtonsShow(const VmInstr& in) {
  int32_t g, mode;
  if (!in.Value(0, &g) || !in.Value(1, &mode)) return nullptr;
  if (g < 0) return in.Next();
  // Group 0 is the one that holds the script. It is shown and waited for in one step; the other
  // groups are only shown.
  auto showWaiting = [&] {
    CButton* b = g_ScriptButtons[0];
    // A group without a button to choose would hold the script for ever.
    if (!b || b->ButtonCount() == 0) return;
    // The message window is told to skip to its page end before the buttons appear, as
    // Op_ChoiceOpen does before its list.
    MsgWin_SkipControl(kMsgSkipPageEnd);
    b->Show(mode);
    *in.waitState = kWaitButtonGroup;
  };
  if (g == 0) {
    showWaiting();
  } else if (g < kGroups) {
    if (CButton* b = g_ScriptButtons[g]) b->Show(mode);
  } else {
    // An index past the table shows group 0 with its wait first, then the rest. If group 0 can't
    // be shown, the others still are and the script goes on.
    showWaiting();
    for (int32_t i = 1; i < kGroups; ++i)
      if (g_ScriptButtons[i]) g_ScriptButtons[i]->Show(mode);
  }
  return in.Next();
}

Ip Op_ButtonEnable(const VmInstr& in) {
  int32_t g, i, action;
  if (!in.Value(0, &g) || !in.Value(1, &i) || !in.Value(2, &action)) return nullptr;
  if (CButton* b = Group(g)) {
    // Action 0 disables, 1 enables, and 2 enables and then moves the hover to the button, in that
    // order so that the hover lands on an enabled one. Other values do nothing.
    if (action == 0) b->DisableButton(i);
    if (action == 1 || action == 2) b->EnableButton(i);
    if (action == 2) b->SetHover(i);
  }
  return in.Next();
}

Ip Op_ButtonsHide(const VmInstr& in) {
  int32_t g;
  if (!in.Value(0, &g)) return nullptr;
  if (g < 0) return in.Next();
  if (g < kGroups) {
    if (g_ScriptButtons[g]) g_ScriptButtons[g]->Hide();
    // Hiding group 0 takes away what the script was waiting for, so the wait ends with it.
    if (g == 0) *in.waitState = kWaitNone;
  } else {
    for (CButton* b : g_ScriptButtons)
      if (b) b->Hide();
  }
  return in.Next();
}

Ip Op_ButtonsActive(const VmInstr& in) {
  int32_t g;
  if (!in.Value(0, &g)) return nullptr;
  CButton* b = Group(g);
  // A missing group answers 0, the same as an inactive one; Op_ButtonsExist tells the two apart.
  g_ResultRegister = b && b->IsActive() ? 1 : 0;
  return in.Next();
}

Ip Op_ButtonsExist(const VmInstr& in) {
  int32_t g;
  if (!in.Value(0, &g)) return nullptr;
  g_ResultRegister = Group(g) ? 1 : 0;
  return in.Next();
}

Ip Op_ButtonRemove(const VmInstr& in) {
  int32_t g, i;
  if (!in.Value(0, &g) || !in.Value(1, &i)) return nullptr;
  if (CButton* b = Group(g)) b->RemoveButton(i);
  return in.Next();
}

Ip Op_ButtonMove(const VmInstr& in) {
  int32_t g, i, x, y;
  if (!in.Value(0, &g) || !in.Value(1, &i) || !in.Value(2, &x) || !in.Value(3, &y)) return nullptr;
  if (CButton* b = Group(g)) b->MoveButtonTo(i, x, y);
  return in.Next();
}

Ip Op_ButtonAlpha(const VmInstr& in) {
  int32_t g, i, alpha;
  if (!in.Value(0, &g) || !in.Value(1, &i) || !in.Value(2, &alpha)) return nullptr;
  if (CButton* b = Group(g)) Spr_SetAlpha(b->GetButtonSprite(i), alpha, false);
  return in.Next();
}

Ip Op_ButtonCursor(const VmInstr& in) {
  int32_t g, i;
  if (!in.Value(0, &g) || !in.Value(1, &i)) return nullptr;
  int32_t x = 0, y = 0;
  CButton* b = Group(g);
  // The cursor moves only if the button's centre was found, so the zeros set above never send it
  // to the corner.
  if (b && g_MouseCursor && b->GetButtonCentre(i, &x, &y)) g_MouseCursor->MoveTo(x, y);
  return in.Next();
}

// --- sliders --------------------------------------------------------------------------------
constexpr int32_t kSliders = kScriptScrollBarSlots;

CScrollBar* Slider(int32_t b) { return b >= 0 && b < kSliders ? g_ScriptScrollBars[b] : nullptr; }

// The record holds names in 32 bytes, so anything past 31 characters is cut off. A file number
// without a name leaves dst empty.
void CopyName(char (&dst)[32], int32_t fileIndex) {
  dst[0] = '\0';
  if (const char* name = Vm_GetFileName(fileIndex)) std::snprintf(dst, sizeof dst, "%s", name);
}

Ip Op_SliderDelete(const VmInstr& in) {
  int32_t b;
  if (!in.Value(0, &b)) return nullptr;
  if (b < 0) return in.Next();
  // As with the button groups, an index past the table stands for every slot and a negative one
  // for none.
  for (int32_t i = b < kSliders ? b : 0; i < (b < kSliders ? b + 1 : kSliders); ++i) {
    delete g_ScriptScrollBars[i];
    g_ScriptScrollBars[i] = nullptr;
  }
  return in.Next();
}

// The target word: a value reference kept as it stands for a variable, else a value.
bool Target(const VmInstr& in, int i, int32_t kind, int32_t* out) {
  // Decoding the word would give the variable's present value and lose which variable it is, so
  // the reference is kept raw.
  if (kind == kSliderTargetVariable) {
    *out = static_cast<int32_t>(in.Raw(i));
    return true;
  }
  return in.Value(i, out);
}

// An existing slider is set up again in place and keeps the level it was created at; only an empty
// slot gets a new object. An index outside the table is ignored.
void SetUp(int32_t b, ScrollBarRecord& r) {
  if (b < 0 || b >= kSliders) return;
  if (!g_ScriptScrollBars[b]) g_ScriptScrollBars[b] = new (std::nothrow) CScrollBar(b, g_ScriptLevel);
  if (g_ScriptScrollBars[b]) g_ScriptScrollBars[b]->SetupBar(r);
}

Ip Op_SliderNew(const VmInstr& in) {
  int32_t b, bar, thumb, axis, kind, target;
  // The order matters: the kind must be decoded before Target can tell how to read operand 5.
  if (!in.Value(0, &b) || !in.Value(1, &bar) || !in.Value(2, &thumb) || !in.Value(3, &axis) ||
      !in.Value(4, &kind) || !Target(in, 5, kind, &target))
    return nullptr;
  ScrollBarRecord r;
  CopyName(r.barImage, bar);
  CopyName(r.thumbImage, thumb);
  r.axis = axis;
  r.targetKind = kind;
  r.target = target;
  SetUp(b, r);
  return in.Next();
}

Ip Op_SliderNewFull(const VmInstr& in) {
  // Twenty-two plain values come first, with the target's kind last among them, and then the
  // target itself as operand 22. Everything is read before the record is built, so a halt changes
  // no slider.
  int32_t v[22];
  for (int i = 0; i < 22; ++i)
    if (!in.Value(i, &v[i])) return nullptr;
  int32_t target;
  if (!Target(in, 22, v[21], &target)) return nullptr;
  ScrollBarRecord r;
  // These bits mark positions, range and steps as supplied; Op_SliderNew fills none of those
  // fields and leaves the flags at their default.
  r.flags = kSliderBarPosGiven | kSliderThumbPosGiven | kSliderRangeGiven | kSliderStepsGiven;
  CopyName(r.barImage, v[1]);
  CopyName(r.thumbImage, v[2]);
  r.barX = v[3];
  r.barY = v[4];
  // Four consecutive words make a rectangle: 5 to 8 for the bar here, 11 to 14 for the thumb
  // below.
  r.barRect = HitRect{v[5], v[6], v[7], v[8]};
  r.thumbX = v[9];
  r.thumbY = v[10];
  r.thumbRect = HitRect{v[11], v[12], v[13], v[14]};
  r.track = v[15];
  r.origin = v[16];
  r.rangeEnd = v[17];
  r.lineStep = v[18];
  r.pageStep = v[19];
  r.axis = v[20];
  r.targetKind = v[21];
  r.target = target;
  SetUp(v[0], r);
  return in.Next();
}

// The placed form has six more words, a position and a rectangle, between image and action. The
// action is therefore operand 8 there and operand 2 in the short form.
Ip SliderItem(const VmInstr& in, bool placed) {
  int32_t b, image;
  if (!in.Value(0, &b) || !in.Value(1, &image)) return nullptr;
  ScrollItemRecord it;
  int k = 2;
  if (placed) {
    int32_t w[6];
    for (int32_t& x : w)
      if (!in.Value(k++, &x)) return nullptr;
    it.flags = 1;
    it.x = w[0];
    it.y = w[1];
    it.rect = HitRect{w[2], w[3], w[4], w[5]};
  }
  if (!in.Value(k, &it.action)) return nullptr;
  CopyName(it.image, image);
  // The slider must have been set up before. For an empty slot the item is dropped and the script
  // goes on.
  if (CScrollBar* s = Slider(b)) s->AddItem(it);
  return in.Next();
}

Ip Op_SliderItem(const VmInstr& in) { return SliderItem(in, false); }
Ip Op_SliderItemAt(const VmInstr& in) { return SliderItem(in, true); }

Ip Op_SliderShow(const VmInstr& in) {
  int32_t b;
  if (!in.Value(0, &b)) return nullptr;
  if (CScrollBar* s = Slider(b)) s->ShowAtOwnLevel(1);
  return in.Next();
}

Ip Op_SliderHide(const VmInstr& in) {
  int32_t b;
  if (!in.Value(0, &b)) return nullptr;
  if (CScrollBar* s = Slider(b)) s->Hide();
  return in.Next();
}

Ip Op_SliderSet(const VmInstr& in) {
  int32_t b, value;
  if (!in.Value(0, &b) || !in.Value(1, &value)) return nullptr;
  if (CScrollBar* s = Slider(b)) s->SetPosition(value);
  return in.Next();
}

Ip Op_SliderShown(const VmInstr& in) {
  int32_t b;
  if (!in.Value(0, &b)) return nullptr;
  // Without a slider the result register keeps its old value, whereas the button group queries
  // write 0.
  if (CScrollBar* s = Slider(b)) g_ResultRegister = s->ShownState();
  return in.Next();
}

// --- cursor object --------------------------------------------------------------------
Ip Op_CursorCreate(const VmInstr& in) {
  // Release comes before the delete, while the object still exists to be called.
  if (g_MouseCursor) {
    g_MouseCursor->Release();
    delete g_MouseCursor;
  }
  g_MouseCursor = new (std::nothrow) CMouseCursor;
  // The new cursor is tied to the main window right away, so the window must exist by then.
  if (g_MouseCursor) g_MouseCursor->SetWindow(g_MainWindow);
  return in.Next();
}

// Does nothing but step over its words, so scripts that contain the instruction run on.
Ip Op_CursorNop(const VmInstr& in) { return in.Next(); }

Ip Op_CursorIdle(const VmInstr& in) {
  int32_t frames;
  if (!in.Value(0, &frames)) return nullptr;
  // The count is stored even when there is no cursor object, so Op_CursorGetIdle reports what the
  // script set last.
  g_CursorIdleFrames = frames;
  if (g_MouseCursor) g_MouseCursor->SetIdleFrames(frames);
  return in.Next();
}

Ip Op_CursorGetIdle(const VmInstr& in) {
  g_ResultRegister = g_CursorIdleFrames;
  return in.Next();
}

Ip Op_CursorSpeed(const VmInstr& in) {
  int32_t speed;
  if (!in.Value(0, &speed)) return nullptr;
  if (g_MouseCursor) g_MouseCursor->SetMoveSpeed(speed);
  return in.Next();
}

Ip Op_CursorIdleImage(const VmInstr& in) {
  const char* name = nullptr;
  int32_t frames, flags;
  if (!in.FileName(0, &name) || !in.Value(1, &frames) || !in.Value(2, &flags)) return nullptr;
  if (g_MouseCursor) g_MouseCursor->SetIdleImage(name, frames, flags);
  return in.Next();
}

Ip Op_CursorKind(const VmInstr& in) {
  // The kind is the raw word, unlike the other cursor operands, so this handler can't halt. It is
  // stored globally whether or not a cursor exists.
  const int32_t kind = static_cast<int32_t>(in.Raw(0));
  g_CursorKind = kind;
  if (g_MouseCursor) g_MouseCursor->SetKind(kind);
  return in.Next();
}

// --- popup menus ------------------------------------------------------------------------
Ip Op_MenuReset(const VmInstr& in) {
  int32_t key;
  if (!in.Value(0, &key)) return nullptr;
  // Key -1 removes all menus. Any other key ends up with a fresh, empty menu, even if there was
  // none before.
  if (key == -1) {
    Menu_DeleteAll();
  } else {
    Menu_Delete(key);
    Menu_Create(key);
  }
  return in.Next();
}

Ip Op_MenuBackground(const VmInstr& in) {
  int32_t key, mode, dock, a, b;
  const char* name = nullptr;
  if (!in.Value(0, &key) || !in.FileName(1, &name) || !in.Value(2, &mode) || !in.Value(3, &dock) ||
      !in.Value(4, &a) || !in.Value(5, &b))
    return nullptr;
  CPopupMenu* p = Menu_Find(key);
  // The background instruction makes a missing menu itself; the item instructions do not, so a
  // menu needs this or a reset first.
  if (!p) p = Menu_Create(key);
  if (p) p->SetBackground(name, mode, dock, a, b);
  return in.Next();
}

// Items 0x0106020B and 0x0106030C: k, i, x, y, w, h, show mask, file, key
// code, value (, second value).
Ip MenuItem(const VmInstr& in, bool toggle) {
  int32_t key, index, x, y, w, h, mask, keyCode;
  const char* name = nullptr;
  if (!in.Value(0, &key) || !in.Value(1, &index) || !in.Value(2, &x) || !in.Value(3, &y) || !in.Value(4, &w) ||
      !in.Value(5, &h) || !in.Value(6, &mask) || !in.FileName(7, &name) || !in.Value(8, &keyCode))
    return nullptr;
  // The values are kept as raw words. Only the toggle form has the second one, and word 10 is read
  // just for it.
  const int32_t value = static_cast<int32_t>(in.Raw(9));
  const int32_t second = toggle ? static_cast<int32_t>(in.Raw(10)) : 0;
  CPopupMenu* p = Menu_Find(key);
  // With no such menu only the toggle form reports -1; the plain form leaves the result register
  // alone.
  if (!p) {
    if (toggle) g_ResultRegister = -1;
    return in.Next();
  }
  // FileName can succeed with a null name, meaning that no image was given. The plain form then
  // gives the item at index a new action and reports 0; the toggle form has nothing to change and
  // reports -1.
  if (name) {
    const int32_t item = p->AddItem(index, name, x, y, w, h);
    // A negative number means the item was not added, so it gets no action, but the number still
    // goes to the script as the answer.
    if (item >= 0)
      p->SetItemAction(item, toggle ? kMenuActionToggle : kMenuActionPlain, mask, value, second, keyCode);
    g_ResultRegister = item;
  } else if (!toggle) {
    p->SetItemAction(index, kMenuActionValue, mask, value, 0, keyCode);
    g_ResultRegister = 0;
  } else {
    g_ResultRegister = -1;
  }
  return in.Next();
}

Ip Op_MenuItem(const VmInstr& in) { return MenuItem(in, false); }
Ip Op_MenuToggle(const VmInstr& in) { return MenuItem(in, true); }

Ip Op_MenuChild(const VmInstr& in) {
  int32_t key, index, x, y, w, h, keyCode, child;
  const char* name = nullptr;
  if (!in.Value(0, &key) || !in.Value(1, &index) || !in.Value(2, &x) || !in.Value(3, &y) || !in.Value(4, &w) ||
      !in.Value(5, &h) || !in.FileName(6, &name) || !in.Value(7, &keyCode) || !in.Value(8, &child))
    return nullptr;
  CPopupMenu* p = Menu_Find(key);
  if (!p) return in.Next();
  const int32_t item = p->AddItem(index, name, x, y, w, h);
  // The child's key takes the place of the value, and the show mask is fixed to both modes instead
  // of being read from the script.
  if (item >= 0) p->SetItemAction(item, kMenuActionChild, kMenuShowAutoHide | kMenuShowNormal, child, 0, keyCode);
  g_ResultRegister = item;
  return in.Next();
}

Ip Op_MenuOpen(const VmInstr& in) {
  int32_t key;
  if (!in.Value(0, &key)) return nullptr;
  if (CPopupMenu* p = Menu_Find(key)) {
    p->Open(Fullscreen(), nullptr);
    // Auto-hide is set for every menu, not just the one opened, so that they all follow the
    // present screen mode.
    Menu_SetAutoHideAll(Fullscreen());
  }
  return in.Next();
}

Ip Op_MenuClose(const VmInstr& in) {
  int32_t key;
  if (!in.Value(0, &key)) return nullptr;
  if (CPopupMenu* p = Menu_Find(key)) p->Close();
  return in.Next();
}

Ip Op_MenuSuspend(const VmInstr& in) {
  int32_t key, on;
  if (!in.Value(0, &key) || !in.Value(1, &on)) return nullptr;
  if (CPopupMenu* p = Menu_Find(key)) p->SetSuspended(on != 0);
  return in.Next();
}

Ip Op_MenuItemActive(const VmInstr& in) {
  int32_t key, index, on;
  if (!in.Value(0, &key) || !in.Value(1, &index) || !in.Value(2, &on)) return nullptr;
  if (CPopupMenu* p = Menu_Find(key)) p->SetItemActive(index, on != 0);
  return in.Next();
}

// --- hot spots ------------------------------------------------------------------------------
Ip Op_HotSpotSet(const VmInstr& in) {
  int32_t key, x, y, w, h;
  if (!in.Value(0, &key) || !in.Value(1, &x) || !in.Value(2, &y) || !in.Value(3, &w) || !in.Value(4, &h))
    return nullptr;
  const uint32_t enter = in.Raw(5), leave = in.Raw(6);
  // A bad label is reported as -1 and the script goes on, while an operand that does not decode
  // halts it. The check comes first so that no spot is set with a label that leads nowhere.
  if (!LabelOk(enter) || !LabelOk(leave)) {
    g_ResultRegister = -1;
    return in.Next();
  }
  // Position and size become edges: x 10 with w 100 gives a right edge of 110.
  const HitRect rect{x, y, x + w, y + h};
  const HotSpot* s =
      Hit_SetHotSpot(key, rect, static_cast<int32_t>(enter), static_cast<int32_t>(leave), g_ScriptLevel);
  // On success the script gets its own key back, so -1 can't be told from failure if it is used as
  // a key.
  g_ResultRegister = s ? key : -1;
  return in.Next();
}

Ip Op_HotSpotDelete(const VmInstr& in) {
  int32_t key;
  if (!in.Value(0, &key)) return nullptr;
  Hit_DeleteHotSpot(key);
  return in.Next();
}

const VmOpEntry kOps[] = {
    {kOpChoiceStyle, Op_ChoiceStyle},
    {kOpChoiceStyle2, Op_ChoiceStyle2},
    {kOpChoiceStyle3, Op_ChoiceStyle3},
    {kOpChoiceNew, Op_ChoiceNew},
    {kOpChoiceAdd, Op_ChoiceAdd},
    {kOpChoiceOpen, Op_ChoiceOpen},
    {kOpChoiceDelete, Op_ChoiceDelete},
    {kOpButtonsReset, Op_ButtonsReset},
    {kOpButtonsMask, Op_ButtonsMask},
    {kOpButtonAdd, Op_ButtonAdd},
    {kOpButtonAddExtra, Op_ButtonAddExtra},
    {kOpButtonAddMask, Op_ButtonAddMask},
    {kOpButtonAddMaskExtra, Op_ButtonAddMaskExtra},
    {kOpButtonsShow, Op_ButtonsShow},
    {kOpButtonEnable, Op_ButtonEnable},
    {kOpButtonsHide, Op_ButtonsHide},
    {kOpButtonsActive, Op_ButtonsActive},
    {kOpButtonsExist, Op_ButtonsExist},
    {kOpButtonRemove, Op_ButtonRemove},
    {kOpButtonMove, Op_ButtonMove},
    {kOpButtonAlpha, Op_ButtonAlpha},
    {kOpButtonCursor, Op_ButtonCursor},
    {kOpSliderDelete, Op_SliderDelete},
    {kOpSliderNew, Op_SliderNew},
    {kOpSliderNewFull, Op_SliderNewFull},
    {kOpSliderItem, Op_SliderItem},
    {kOpSliderItemAt, Op_SliderItemAt},
    {kOpSliderShow, Op_SliderShow},
    {kOpSliderHide, Op_SliderHide},
    {kOpSliderSet, Op_SliderSet},
    {kOpSliderShown, Op_SliderShown},
    {kOpCursorCreate, Op_CursorCreate},
    {kOpCursorNop, Op_CursorNop},
    {kOpCursorIdle, Op_CursorIdle},
    {kOpCursorGetIdle, Op_CursorGetIdle},
    {kOpCursorSpeed, Op_CursorSpeed},
    {kOpCursorIdleImage, Op_CursorIdleImage},
    {kOpCursorKind, Op_CursorKind},
    {kOpMenuReset, Op_MenuReset},
    {kOpMenuBackground, Op_MenuBackground},
    {kOpMenuItem, Op_MenuItem},
    {kOpMenuToggle, Op_MenuToggle},
    {kOpMenuChild, Op_MenuChild},
    {kOpMenuOpen, Op_MenuOpen},
    {kOpMenuClose, Op_MenuClose},
    {kOpMenuSuspend, Op_MenuSuspend},
    {kOpMenuItemActive, Op_MenuItemActive},
    {kOpHotSpotSet, Op_HotSpotSet},
    {kOpHotSpotDelete, Op_HotSpotDelete},
};

}  // namespace

// Until this has run, the VM does not know the words of kOps; the length is taken from the array.
void OpsWidgets_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }

// Both pointers are cleared after the delete, so a second call is harmless. Unlike Op_ChoiceDelete
// this does not touch the wait state, which is left to the caller.
void OpsWidgets_DeleteGroup0AndChoiceList() {
  delete g_ScriptButtons[0];
  g_ScriptButtons[0] = nullptr;
  delete g_ChoiceList;
  g_ChoiceList = nullptr;
}

// Groups made at the given level or deeper go, and shallower ones stay: level 1 removes those of
// levels 1 and 2 but keeps level 0. Each slot is nulled because the handlers read null as no
// group.
void OpsWidgets_DeleteGroupsFromLevel(int32_t level) {
  for (CButton*& b : g_ScriptButtons) {
    if (b && b->InputLevel() >= level) {
      delete b;
      b = nullptr;
    }
  }
}

// False means the hover animation is still running and the caller has to ask again later; true
// means the click is dealt with, or that the slot holds no group.
bool OpsWidgets_ServiceClickedButton(int32_t slot) {
  CButton* b = slot >= 0 && slot < kGroups ? g_ScriptButtons[slot] : nullptr;
  if (!b) return true;
  if (!b->IsHoverAnimDone()) return false;
  // The group decides its own fate after a click: 0 deletes it and empties the slot, 2 hides it, 3
  // suspends it, and any other answer leaves it as it is.
  switch (b->AfterClickAction()) {
    case 0:
      delete b;
      g_ScriptButtons[slot] = nullptr;
      break;
    case 2: b->Hide(); break;
    case 3: b->Suspend(); break;
    default: break;
  }
  return true;
}
