// Instruction groups 0x0105 (cursor object), 0x0106 (popup menus) and
// 0x0107 (hot spots).
#include "core/app/ops_widgets.h"

#include <iterator>
#include <new>

#include "core/base/cfg_settings.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "platform/plat_window.h"
#include "ui/ui_cursor.h"
#include "ui/ui_menu.h"
#include "ui/ui_regions.h"

namespace {

using Ip = const uint32_t*;

bool Fullscreen() { return (g_OptionWord & kOptFullScreen) != 0; }

// A label of 0 calls nothing; any other must be an instruction of the script.
bool LabelOk(uint32_t label) { return label == 0 || Vm_JumpTarget(label) != nullptr; }

// --- cursor object --------------------------------------------------------------------
Ip Op_CursorCreate(const VmInstr& in) {
  if (g_MouseCursor) {
    g_MouseCursor->Release();
    delete g_MouseCursor;
  }
  g_MouseCursor = new (std::nothrow) CMouseCursor;
  if (g_MouseCursor) g_MouseCursor->SetWindow(g_MainWindow);
  return in.Next();
}

Ip Op_CursorNop(const VmInstr& in) { return in.Next(); }

Ip Op_CursorIdle(const VmInstr& in) {
  int32_t frames;
  if (!in.Value(0, &frames)) return nullptr;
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
  const int32_t kind = static_cast<int32_t>(in.Raw(0));
  g_CursorKind = kind;
  if (g_MouseCursor) g_MouseCursor->SetKind(kind);
  return in.Next();
}

// --- popup menus ------------------------------------------------------------------------
Ip Op_MenuReset(const VmInstr& in) {
  int32_t key;
  if (!in.Value(0, &key)) return nullptr;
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
  const int32_t value = static_cast<int32_t>(in.Raw(9));
  const int32_t second = toggle ? static_cast<int32_t>(in.Raw(10)) : 0;
  CPopupMenu* p = Menu_Find(key);
  if (!p) {
    if (toggle) g_ResultRegister = -1;
    return in.Next();
  }
  if (name) {
    const int32_t item = p->AddItem(index, name, x, y, w, h);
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
  if (item >= 0) p->SetItemAction(item, kMenuActionChild, kMenuShowAutoHide | kMenuShowNormal, child, 0, keyCode);
  g_ResultRegister = item;
  return in.Next();
}

Ip Op_MenuOpen(const VmInstr& in) {
  int32_t key;
  if (!in.Value(0, &key)) return nullptr;
  if (CPopupMenu* p = Menu_Find(key)) {
    p->Open(Fullscreen(), nullptr);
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
  if (!LabelOk(enter) || !LabelOk(leave)) {
    g_ResultRegister = -1;
    return in.Next();
  }
  const HitRect rect{x, y, x + w, y + h};
  const HotSpot* s =
      Hit_SetHotSpot(key, rect, static_cast<int32_t>(enter), static_cast<int32_t>(leave), g_ScriptLevel);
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

void OpsWidgets_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
