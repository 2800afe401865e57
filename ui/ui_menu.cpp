// Script popup menus.
//
// [SECTION] panel list
// [SECTION] building
// [SECTION] open, close, routes, regions
// [SECTION] slides and placement
// [SECTION] hover and selection
#include "ui/ui_menu.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "scene/anm_slots.h"
#include "scene/gfx_render.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "ui/ui_keyroute.h"

namespace {

// Builds popup panels and runs their opening, slides, hover and selection. Panels sit in one
// linked list and refer to each other through parent and child pointers, which closing and
// deleting keep in step. Open binds the shortcut keys and builds the hit regions for the panel's
// present state; slides and auto-hide changes build them again. Pointer input then arrives at
// OnEdgeStrip and SetHover, and a click or key at Choose, which calls Select and collapses the
// chain when a value comes back. A background has to be set before items are added, because item
// positions are taken from the panel's corner at that moment.
constexpr int32_t kScreenW = 1024, kScreenH = 614;
constexpr int32_t kItemsPriority = 0;
constexpr int32_t kStripPriority = 31;
// Item animation states and end callbacks.
constexpr int32_t kAnimNormal = 2, kAnimHover = 3, kAnimLeave = 4, kAnimPressed = 5, kAnimToggledOn = 6,
                  kAnimToggledHover = 8, kAnimToggledLeave = 9, kAnimToggledOff = 10;
constexpr int32_t kCallbackPlain = 4, kCallbackToggled = 5;

CPopupMenu* g_head = nullptr;
// The docked panel in which a child item was last selected. Select sets it; Collapse, Close and
// the destructor clear it, so it does not outlive its panel.
CPopupMenu* g_current = nullptr;
// Number of panels with sliding_ set. Each change of that flag must change this count too, or
// Menu_StepAll stops too early or walks the list for nothing.
int32_t g_sliding = 0;

Sprite* MakeImage(const char* name) {
  if (!name || !name[0]) return nullptr;
  Sprite* s = Spr_CreateFromDef(name, -1, nullptr, 0, true, nullptr);
  if (!s) return nullptr;
  s->flags |= kSprFlagChild;
  // A new image starts with its layer bit off and stays so until Open, BuildRegions or ShowItems
  // turns it on.
  Spr_SetShowBits(s, false, kSprShowLayer);
  return s;
}

void Show(Sprite* s, bool on) {
  if (s) Spr_SetShowBits(s, on, kSprShowLayer);
}

void DestroyImage(Sprite*& s) {
  if (s) Spr_Destroy(s, true);
  s = nullptr;
}

}  // namespace

// [SECTION] panel list
void Menu_ResetAll() { Menu_DeleteAll(); }

CPopupMenu* Menu_Create(int32_t key) {
  CPopupMenu* p = new (std::nothrow) CPopupMenu(key);
  if (!p) return nullptr;
  CPopupMenu** link = &g_head;
  CPopupMenu* last = nullptr;
  // Walks the links themselves, so an empty list and a filled one are appended to in the same way;
  // last ends as the old tail.
  while (*link) {
    last = *link;
    link = &(*link)->next;
  }
  p->prev = last;
  *link = p;
  return p;
}

CPopupMenu* Menu_Find(int32_t key) {
  for (CPopupMenu* p = g_head; p; p = p->next)
    if (p->Key() == key) return p;
  return nullptr;
}

CPopupMenu::~CPopupMenu() {
  // Runs while the links are still whole, so an open child is closed along with this panel.
  Close();
  // Panels that still point at this one forget it.
  for (CPopupMenu* p = g_head; p; p = p->next) {
    if (p->child_ == this) {
      p->child_ = nullptr;
      p->child_item_ = -1;
    }
    if (p->parent_ == this) p->parent_ = nullptr;
  }
  if (g_current == this) g_current = nullptr;
  // Close returns at once for a panel that is not open, so a slide still marked here has to be
  // taken off the count. After a full Close the flag is already clear.
  if (sliding_) --g_sliding;
  if (prev) {
    prev->next = next;
  } else if (g_head == this) {
    g_head = next;
  }
  if (next) next->prev = prev;
  DestroyImage(background_);
  for (PopupItem& it : items_) DestroyImage(it.sprite);
  DropRoute();
  DropRegions();
}

void Menu_Delete(int32_t key) { delete Menu_Find(key); }

void Menu_DeleteAll() {
  while (g_head) delete g_head;
  g_current = nullptr;
  g_sliding = 0;
}

void Menu_DrawAll() {
  for (CPopupMenu* p = g_head; p; p = p->next) p->Draw();
}

void Menu_StepAll() {
  if (g_sliding <= 0) return;
  for (CPopupMenu* p = g_head; p; p = p->next)
    if (p->IsSliding()) p->StepSlide();
}

void Menu_SetAutoHideAll(bool on) {
  for (CPopupMenu* p = g_head; p; p = p->next) p->SetAutoHide(on);
}

void Menu_CollapseIfUnhovered() {
  CPopupMenu* c = g_current;
  if (!c) return;
  // Checks the whole chain below the current panel, so a press on an open submenu does not
  // collapse its root. A sliding panel reports no hovered item and counts as unhovered.
  for (CPopupMenu* p = c; p; p = p->Child())
    if (p->HoveredItem() != -1) return;
  c->Collapse();
}

CPopupMenu* Menu_Current() { return g_current; }
int32_t Menu_SlidingCount() { return g_sliding; }
int32_t Menu_Count() {
  int32_t n = 0;
  for (CPopupMenu* p = g_head; p; p = p->next) ++n;
  return n;
}

// [SECTION] building
const PopupItem* CPopupMenu::Item(int32_t index) const {
  return index >= 0 && index < kMenuItems ? &items_[index] : nullptr;
}

bool CPopupMenu::SetBackground(const char* imageName, int32_t mode, int32_t dockType, int32_t showOffset,
                               int32_t hideOffset) {
  DestroyImage(background_);
  mode_ = mode;
  dock_type_ = dockType;
  show_offset_ = showOffset;
  hide_offset_ = hideOffset;
  // The new background is placed in its hidden or resting position, so the panel counts as not
  // slid out. Items already added keep their old rectangles.
  slid_out_ = false;
  background_ = MakeImage(imageName);
  if (!background_) {
    x_ = y_ = width_ = height_ = 0;
    return false;
  }
  int32_t px = 0, py = 0;
  Spr_GetPosInt(background_, &px, &py);
  Spr_GetSize(background_, &width_, &height_);
  x_ = px;
  y_ = py;
  if (mode_ == kMenuDocked) {
    int32_t nx = 0, ny = 0;
    const bool behind = HidesBehindEdge();
    // Only the coordinate across the edge is computed; the other becomes 0. For a bottom panel 40
    // high, y is 614 when hidden behind the edge and 614 - 40 = 574 when it is not.
    switch (Edge()) {
      case kMenuEdgeTop: ny = behind ? -height_ : 0; break;
      case kMenuEdgeBottom: ny = behind ? kScreenH : kScreenH - height_; break;
      case kMenuEdgeLeft: nx = behind ? -width_ : 0; break;
      case kMenuEdgeRight: nx = behind ? kScreenW : kScreenW - width_; break;
      default: nx = x_; ny = y_; break;
    }
    Spr_SetPos(background_, static_cast<float>(nx), static_cast<float>(ny), false);
    x_ = nx;
    y_ = ny;
  }
  return true;
}

int32_t CPopupMenu::AddItem(int32_t index, const char* imageName, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
  if (index == -1) {
    index = -1;
    for (int32_t i = 0; i < kMenuItems; ++i) {
      // An active item without an image also occupies its slot. With all slots taken, index stays
      // -1 and the call fails below.
      if (!items_[i].sprite && !items_[i].active) {
        index = i;
        break;
      }
    }
  }
  if (index < 0 || index >= kMenuItems) return -1;
  Sprite* s = MakeImage(imageName);
  // The new image is made before the old one is destroyed, so a failure leaves the slot as it was.
  if (!s) return -1;
  PopupItem& it = items_[index];
  DestroyImage(it.sprite);
  // Clears action, values, toggle state and the active flag, so SetItemAction has to follow
  // AddItem for the item to work.
  it = PopupItem{};
  Spr_ShiftPos(s, static_cast<float>(x_), static_cast<float>(y_), false);
  it.sprite = s;
  // With the panel at (0, 574), an item at (10, 5) sized 80 by 20 gets the rectangle 10, 579, 90,
  // 599.
  it.rect = HitRect{x_ + x, y_ + y, x_ + x + width, y_ + y + height};
  has_items_ = true;
  return index;
}

bool CPopupMenu::SetItemAction(int32_t index, int32_t action, int32_t showMask, int32_t valueA, int32_t valueB,
                               int32_t keyCode) {
  if (index < 0 || index >= kMenuItems) return false;
  PopupItem& it = items_[index];
  // An item without an image can only carry a value; for other actions nothing is stored, yet the
  // call returns true.
  if (!it.sprite && action != kMenuActionValue) return true;
  it.action = action;
  it.showMask = showMask;
  it.valueA = valueA;
  it.valueB = valueB;
  it.keyCode = keyCode;
  it.active = true;
  has_items_ = true;
  return true;
}

void CPopupMenu::SetItemActive(int32_t index, bool on) {
  if (index < 0 || index >= kMenuItems) return;
  const bool wasRunning = open_ && !suspended_;
  // The key route and hit regions are built from the active flags, so a running panel is suspended
  // and resumed around the change to rebuild both. This also closes an open child.
  if (wasRunning) SetSuspended(true);
  items_[index].active = on;
  if (wasRunning) SetSuspended(false);
}

// [SECTION] open, close, routes, regions
void CPopupMenu::DropRoute() {
  if (routes_bound_) Inp_RemoveRoute(this);
  routes_bound_ = false;
}

void CPopupMenu::BindRoute() {
  // Inp_RemoveRoute takes away one route per call, so the old one goes first and a panel has at
  // most one.
  DropRoute();
  KeyRoute* r = Inp_CreateRoute(0, -1);
  if (!r) return;
  r->SetWidget(kHitOwnerMenu, this);
  for (int32_t i = 0; i < kMenuItems; ++i) {
    const PopupItem& it = items_[i];
    // Key code 0 means no shortcut. When two items share a key, the higher index wins, because
    // Bind overwrites.
    if (it.active && it.keyCode != 0) r->Bind(it.keyCode, i);
  }
  routes_bound_ = true;
}

void CPopupMenu::DropRegions() {
  Hit_FreeByOwner(this, -1);
  back_region_ = nullptr;
}

void CPopupMenu::ShowItems(bool on) {
  const int32_t bit = auto_hide_ ? kMenuShowAutoHide : kMenuShowNormal;
  for (PopupItem& it : items_) Show(it.sprite, on && it.active && (it.showMask & bit));
}

void CPopupMenu::BuildRegions() {
  DropRegions();
  const bool strips = auto_hide_ && HidesBehindEdge();
  // A panel tucked behind its edge answers only through a strip at that edge, so its items are
  // hidden and get no rectangles.
  if (strips && !slid_out_) {
    ShowItems(false);
    CHitRegion* r = Hit_Create(kStripPriority, -1);
    if (!r) return;
    r->SetOwner(kHitOwnerEdgeOut, this);
    r->SetShape(kHitShapeRects, nullptr);
    HitRect rect{0, 0, kScreenW, kScreenH};
    // The offset is a screen coordinate, not a thickness: 8 on a top panel covers y 0 to 8, while
    // a bottom panel needs 606 to cover y 606 to 614.
    switch (Edge()) {
      case kMenuEdgeTop: rect.bottom = show_offset_; break;
      case kMenuEdgeBottom: rect.top = show_offset_; break;
      case kMenuEdgeLeft: rect.right = show_offset_; break;
      case kMenuEdgeRight: rect.left = show_offset_; break;
      default: break;
    }
    r->SetRect(rect, 0);
    return;
  }
  CHitRegion* items = Hit_Create(kItemsPriority, -1);
  if (items) {
    items->SetOwner(kHitOwnerMenu, this);
    items->SetShape(kHitShapeRects, nullptr);
  }
  const int32_t bit = auto_hide_ ? kMenuShowAutoHide : kMenuShowNormal;
  for (int32_t i = 0; i < kMenuItems; ++i) {
    PopupItem& it = items_[i];
    const bool shown = it.active && (it.showMask & bit);
    Show(it.sprite, shown);
    if (shown && items) items->SetRect(it.rect, i);
  }
  if (strips && slid_out_) {
    CHitRegion* r = Hit_Create(kStripPriority, -1);
    if (!r) return;
    r->SetOwner(kHitOwnerEdgeBack, this);
    r->SetShape(kHitShapeRects, nullptr);
    HitRect rect{0, 0, kScreenW, kScreenH};
    // This strip covers the screen on the far side of the offset. For a top panel with offset 60
    // it spans y 60 to 614, and the pointer entering it sends the panel back.
    switch (Edge()) {
      case kMenuEdgeTop: rect.top = hide_offset_; break;
      case kMenuEdgeBottom: rect.bottom = hide_offset_; break;
      case kMenuEdgeLeft: rect.left = hide_offset_; break;
      case kMenuEdgeRight: rect.right = hide_offset_; break;
      default: break;
    }
    r->SetRect(rect, 0);
    back_region_ = r;
    // An open child keeps the strip disabled so that moving to the child does not hide its parent;
    // CloseChild enables it again.
    if (child_) r->SetDisabled(true);
  }
}

void CPopupMenu::SetBackRegionDisabled(bool on) {
  if (back_region_) back_region_->SetDisabled(on);
}

void CPopupMenu::Open(bool autoHide, CPopupMenu* parent) {
  // For a panel already open only the auto-hide mode is taken over; the given parent is ignored.
  if (open_) {
    SetAutoHide(autoHide);
    return;
  }
  auto_hide_ = autoHide;
  parent_ = parent;
  // Closed children are put beside their items in advance; OpenChild repeats this with the item's
  // rectangle at that time.
  if (mode_ != kMenuChainEnd) {
    for (const PopupItem& it : items_) {
      if (!it.active || it.action != kMenuActionChild) continue;
      CPopupMenu* c = Menu_Find(it.valueA);
      if (c && c != this && !c->IsOpen()) c->PlaceAt(it.rect);
    }
  }
  // A panel hidden behind its edge stands out at the edge without auto-hide.
  if (HidesBehindEdge() && !auto_hide_ && !slid_out_) {
    int32_t dx = 0, dy = 0;
    SlideVector(&dx, &dy);
    MoveBy(dx, dy);
    slid_out_ = true;
  }
  BindRoute();
  suspended_ = false;
  open_ = true;
  // Without a background the panel still opens and answers its shortcut keys, but has no hit
  // regions.
  if (background_) {
    BuildRegions();
    Show(background_, true);
  }
}

void CPopupMenu::Close() {
  if (!open_) return;
  CloseChild();
  DropRoute();
  DropRegions();
  if (sliding_) {
    sliding_ = false;
    --g_sliding;
  }
  Show(background_, false);
  for (PopupItem& it : items_) Show(it.sprite, false);
  if (hovered_ >= 0) ItemState(hovered_, kAnimNormal);
  hovered_ = -1;
  parent_ = nullptr;
  open_ = false;
  if (g_current == this) g_current = nullptr;
}

void CPopupMenu::SetSuspended(bool on) {
  if (!open_) return;
  // Suspending takes away the child, key route and hit regions but leaves the panel open with its
  // images as they are.
  if (on && !suspended_) {
    CloseChild();
    DropRoute();
    DropRegions();
    suspended_ = true;
  } else if (!on && suspended_) {
    BindRoute();
    if (background_) BuildRegions();
    suspended_ = false;
  }
}

void CPopupMenu::SetAutoHide(bool on) {
  if (on == auto_hide_) return;
  auto_hide_ = on;
  if (HidesBehindEdge()) {
    // The moves below use the full slide distance, so a half-done slide must reach its end first.
    if (sliding_) FinishSlide();
    int32_t dx = 0, dy = 0;
    SlideVector(&dx, &dy);
    // A panel with an open child stays out when auto-hide comes on; it goes back later through
    // SlideBack.
    if (on && slid_out_ && !child_) {
      MoveBy(-dx, -dy);
      slid_out_ = false;
    } else if (!on && !slid_out_) {
      MoveBy(dx, dy);
      slid_out_ = true;
    }
  }
  if (open_ && !suspended_ && background_) BuildRegions();
}

// [SECTION] slides and placement
void CPopupMenu::SlideVector(int32_t* dx, int32_t* dy) const {
  *dx = *dy = 0;
  // Gives the way from the hidden to the shown position; callers negate it to hide. A right-edge
  // panel 200 wide gets dx -200, from x 1024 to 824.
  switch (Edge()) {
    case kMenuEdgeTop: *dy = height_; break;
    case kMenuEdgeBottom: *dy = -height_; break;
    case kMenuEdgeLeft: *dx = width_; break;
    case kMenuEdgeRight: *dx = -width_; break;
    default: break;
  }
}

void CPopupMenu::MoveBy(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  x_ += dx;
  y_ += dy;
  if (background_) Spr_ShiftPos(background_, static_cast<float>(dx), static_cast<float>(dy), false);
  for (PopupItem& it : items_) {
    if (it.sprite) Spr_ShiftPos(it.sprite, static_cast<float>(dx), static_cast<float>(dy), false);
    it.rect = HitRect{it.rect.left + dx, it.rect.top + dy, it.rect.right + dx, it.rect.bottom + dy};
  }
  // A floating child rides along to stay beside its item, and passes the move on to its own child.
  // A docked one keeps its own place.
  if (child_ && child_ != this && child_->Mode() != kMenuDocked) child_->MoveBy(dx, dy);
}

void CPopupMenu::PlaceAt(const HitRect& item) {
  if (mode_ != kMenuFree1 && mode_ != kMenuFree2) return;
  const int32_t w = item.right - item.left, h = item.bottom - item.top;
  int32_t nx = x_, ny = y_;
  // For a floating panel the edge names the side of the item it goes to. Beside an item from x 100
  // to 180 with top 50, a right-edge panel lands at (180, 50).
  switch (Edge()) {
    case kMenuEdgeTop: nx = item.left; ny = item.top - height_; break;
    case kMenuEdgeBottom: nx = item.left; ny = item.top + h; break;
    case kMenuEdgeLeft: nx = item.left - width_; ny = item.top; break;
    case kMenuEdgeRight: nx = item.left + w; ny = item.top; break;
    default: return;
  }
  MoveBy(nx - x_, ny - y_);
}

void CPopupMenu::StartSlideOut() {
  // The sliding_ test keeps a repeated touch of the strip from restarting the slide or counting it
  // twice.
  if (!HidesBehindEdge() || !auto_hide_ || slid_out_ || sliding_) return;
  int32_t dx = 0, dy = 0;
  SlideVector(&dx, &dy);
  slide_dx_ = dx;
  slide_dy_ = dy;
  moved_x_ = moved_y_ = 0;
  // The extra 1 makes up for the integer division. A distance of 40 gives steps of 40 / 5 + 1 = 9:
  // four frames move 36 and the fifth covers the last 4 in FinishSlide.
  slide_step_ = std::max(std::abs(dx), std::abs(dy)) / kMenuSlideFrames + 1;
  slide_left_ = kMenuSlideFrames;
  sliding_ = true;
  ++g_sliding;
  // Nothing answers while the panel moves; its items ride along.
  DropRegions();
  ShowItems(true);
}

void CPopupMenu::StepSlide() {
  if (!sliding_) return;
  if (--slide_left_ <= 0) {
    FinishSlide();
    return;
  }
  const auto step = [this](int32_t total, int32_t moved) {
    if (total == 0) return 0;
    const int32_t left = total - moved;
    // Capped at what is left, so a short distance is not overshot: for 3 the step is 1, and the
    // fourth frame moves 0.
    const int32_t s = std::min(slide_step_, std::abs(left));
    return total > 0 ? s : -s;
  };
  const int32_t sx = step(slide_dx_, moved_x_), sy = step(slide_dy_, moved_y_);
  moved_x_ += sx;
  moved_y_ += sy;
  MoveBy(sx, sy);
}

void CPopupMenu::FinishSlide() {
  if (!sliding_) return;
  // Moves whatever remains, so a slide can be finished at any frame, even before its first step.
  MoveBy(slide_dx_ - moved_x_, slide_dy_ - moved_y_);
  moved_x_ = slide_dx_;
  moved_y_ = slide_dy_;
  sliding_ = false;
  --g_sliding;
  // Must be set before BuildRegions, which reads it to choose between the touch strip and the
  // items with the back strip.
  slid_out_ = true;
  if (open_ && !suspended_) BuildRegions();
}

void CPopupMenu::SlideBack() {
  // Hiding uses the full distance from the slid-out position, so a running slide is completed
  // first. The way back is one jump, not an animation.
  if (sliding_) FinishSlide();
  if (!HidesBehindEdge() || !auto_hide_ || !slid_out_) return;
  int32_t dx = 0, dy = 0;
  SlideVector(&dx, &dy);
  MoveBy(-dx, -dy);
  slid_out_ = false;
  if (open_ && !suspended_) BuildRegions();
}

void CPopupMenu::OnEdgeStrip(int32_t kind) {
  if (kind == kHitOwnerEdgeOut) {
    StartSlideOut();
  } else if (kind == kHitOwnerEdgeBack && !child_) {
    if (hovered_ >= 0) ItemState(hovered_, kAnimNormal);
    hovered_ = -1;
    SlideBack();
  }
}

void CPopupMenu::Draw() {
  if (!background_) return;
  Dx_DrawSprite(background_, true, true);
  for (PopupItem& it : items_)
    if (it.sprite) Dx_DrawSprite(it.sprite, true, true);
}

// [SECTION] hover and selection
void CPopupMenu::ItemState(int32_t index, int32_t state) {
  if (index < 0 || index >= kMenuItems || !items_[index].sprite) return;
  Sprite* s = items_[index].sprite;
  Spr_SetAnimState(s, state);
  // Leave, press and toggle changes play with an end callback that carries the panel and item
  // index; the normal and hover states only set the state.
  switch (state) {
    case kAnimLeave:
    case kAnimPressed:
    case kAnimToggledOff:
      Spr_PlayAnimWithCallback(s, kCallbackPlain, this, index);
      break;
    case kAnimToggledOn:
    case kAnimToggledLeave:
      Spr_PlayAnimWithCallback(s, kCallbackToggled, this, index);
      break;
    default:
      break;
  }
}

void CPopupMenu::CloseChild() {
  if (!child_) return;
  CPopupMenu* c = child_;
  child_ = nullptr;
  child_item_ = -1;
  // Close runs CloseChild on that panel in turn, so the whole branch below is closed.
  c->Close();
  SetBackRegionDisabled(false);
}

void CPopupMenu::OpenChild(int32_t item) {
  CPopupMenu* c = Menu_Find(items_[item].valueA);
  // A panel that is already open stays with its present parent and is not opened a second time.
  if (!c || c == this || c->IsOpen()) return;
  // A panel that is an ancestor of this one cannot be opened below it.
  for (CPopupMenu* p = parent_; p; p = p->Parent())
    if (p == c) return;
  c->PlaceAt(items_[item].rect);
  c->Open(auto_hide_, this);
  child_ = c;
  child_item_ = item;
  SetBackRegionDisabled(true);
}

void CPopupMenu::SetHover(int32_t item) {
  if (item == -2) {
    item = -1;
    for (int32_t i = 0; i < kMenuItems; ++i) {
      if (items_[i].sprite && items_[i].active) {
        item = i;
        break;
      }
    }
  }
  if (item < -1 || item >= kMenuItems) return;
  // Repeated moves over the same item end here, so its hover animation is not restarted.
  if (item == hovered_) return;
  if (hovered_ >= 0) ItemState(hovered_, items_[hovered_].toggled ? kAnimToggledLeave : kAnimLeave);
  hovered_ = item;
  if (item < 0) return;
  ItemState(item, items_[item].toggled ? kAnimToggledHover : kAnimHover);
  // Hovering opens a submenu only while another one is open, so the first needs a click or key.
  // Leaving for empty space returned above and keeps the child open.
  if (child_ && item != child_item_) {
    CloseChild();
    if (items_[item].active && items_[item].action == kMenuActionChild) OpenChild(item);
  }
}

int32_t CPopupMenu::Select(int32_t item) {
  if (!has_items_ || !open_) return -1;
  // A click outside the items closes a floating panel, leaves a chain-end panel alone, and makes a
  // docked one drop its child and slide back.
  if (item == -1) {
    if (mode_ == kMenuFree1 || mode_ == kMenuFree2) {
      Close();
      return -2;
    }
    if (mode_ == kMenuChainEnd) return -1;
    if (hovered_ >= 0) ItemState(hovered_, kAnimNormal);
    hovered_ = -1;
    if ((slid_out_ && auto_hide_ && HidesBehindEdge()) || child_) {
      CloseChild();
      SlideBack();
      return -2;
    }
    return -1;
  }
  if (item == -2) item = hovered_;
  if (item < 0 || item >= kMenuItems || !items_[item].active) return -1;
  if (item != hovered_) {
    if (hovered_ >= 0) ItemState(hovered_, kAnimNormal);
    hovered_ = item;
  }
  // A shortcut key can arrive in the middle of a slide; the panel is brought to its final place so
  // that a child opens beside the item's final rectangle.
  if (sliding_) FinishSlide();
  PopupItem& it = items_[item];
  switch (it.action) {
    case kMenuActionPlain:
      ItemState(item, kAnimPressed);
      return it.valueA;
    case kMenuActionValue:
      return it.valueA;
    case kMenuActionToggle:
      if (!it.toggled && (dock_type_ & 1)) {
        for (int32_t i = 0; i < kMenuItems; ++i) {
          if (i != item && items_[i].toggled && items_[i].action == kMenuActionToggle) {
            items_[i].toggled = false;
            ItemState(i, kAnimToggledOff);
            break;
          }
        }
      }
      it.toggled = !it.toggled;
      ItemState(item, it.toggled ? kAnimToggledOn : kAnimToggledOff);
      // The value belongs to the state after the flip: an item that is off, with values 7 and 8,
      // returns 7 on the first selection and 8 on the next.
      return it.toggled ? it.valueA : it.valueB;
    case kMenuActionChild: {
      // With no child open the panel is brought fully out at once and the child opens; selecting
      // the same item again closes it, and another item swaps the child.
      if (!child_) {
        StartSlideOut();
        if (sliding_) FinishSlide();
        OpenChild(item);
        ItemState(item, kAnimPressed);
      } else if (child_item_ == item) {
        CloseChild();
        ItemState(item, kAnimHover);
      } else {
        CloseChild();
        OpenChild(item);
        ItemState(item, kAnimPressed);
      }
      if (mode_ == kMenuDocked && g_current != this) {
        CPopupMenu* old = g_current;
        // Stored before the old panel collapses: Collapse clears g_current only when it still
        // points at the collapsing panel, so the new entry survives.
        g_current = this;
        if (old) old->Collapse();
      }
      // A negative result keeps Choose from collapsing the chain that was just opened.
      return -2;
    }
    default:
      return -1;
  }
}

int32_t CPopupMenu::Choose(int32_t item) {
  const int32_t value = Select(item);
  // Only a value of 0 or more collapses the chain from its top panel; -1 and -2 leave it standing.
  if (value >= 0) {
    if (CPopupMenu* root = FindRoot()) root->Collapse();
  }
  return value;
}

void CPopupMenu::Collapse() {
  if (!open_) return;
  CloseChild();
  // A docked panel stays open and at most slides back behind its edge, while a floating one
  // closes.
  if (mode_ == kMenuDocked) {
    if (hovered_ >= 0) ItemState(hovered_, kAnimNormal);
    hovered_ = -1;
    SlideBack();
    if (g_current == this) g_current = nullptr;
  } else {
    Close();
  }
}

CPopupMenu* CPopupMenu::FindRoot() {
  CPopupMenu* p = this;
  // The limit ends the walk if parent links ever form a ring; the result is then null and Choose
  // collapses nothing.
  for (int32_t guard = 0; guard < 1024 && p; ++guard) {
    if (p->Mode() == kMenuChainEnd) return nullptr;
    if (!p->Parent()) return p;
    p = p->Parent();
  }
  return nullptr;
}
