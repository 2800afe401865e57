// Hit regions, focus, script hot spots and the UI event queue.
//
// [SECTION] list and walks
// [SECTION] regions
// [SECTION] focus, drags, clicks
// [SECTION] events
// [SECTION] hot spots
#include "ui/ui_regions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "graphics/gcache.h"
#include "ui/ui_prio_list.h"

// [SECTION] list and walks
// Walks call out into owners (hover, choose), and an owner may delete regions
// from there (a panel closing its child). While any walk runs a deleted
// region is only marked dead: it leaves the list when the last walk ends, so
// the walk's own pointers stay valid and a dead region never answers.
struct HitList {
  // Kept in ascending priority, so a walk from here meets the region with the lowest priority
  // number first.
  CHitRegion* head = nullptr;
  // A depth and not a flag, because an owner called from one walk may start another.
  int32_t walks = 0;
  bool dragging = false;

  static bool Live(const CHitRegion* r) { return r && !r->dead_; }
  // Works from a dead region as well, since it keeps its links until Purge; a walk can therefore
  // step on after its current region was killed.
  static CHitRegion* Next(const CHitRegion* r) {
    CHitRegion* n = r->next_;
    while (n && n->dead_) n = n->next_;
    return n;
  }
  CHitRegion* First() const {
    CHitRegion* r = head;
    while (r && r->dead_) r = r->next_;
    return r;
  }
  void Insert(CHitRegion* r) { UiPrioList::InsertByPriority(head, r); }
  void Unlink(CHitRegion* r) { UiPrioList::Unlink(head, r); }
  void Kill(CHitRegion* r) {
    r->owner_ = nullptr;  // never called again, even by a walk that holds it
    if (walks > 0) {
      // Links and owner key stay in place: the running walk still needs the links, and WalkStrips
      // reads the key after re-arming a hot spot.
      r->dead_ = true;
      return;
    }
    Unlink(r);
    delete r;
  }
  void Purge() {
    CHitRegion* r = head;
    while (r) {
      CHitRegion* n = r->next_;
      if (r->dead_) {
        Unlink(r);
        delete r;
      }
      r = n;
    }
  }
  // The new region is linked at once, even during a walk, and that walk meets it if it lands
  // further down the list.
  CHitRegion* Make(int32_t priority, int32_t level) {
    CHitRegion* r = new (std::nothrow) CHitRegion(priority, level);
    if (r) Insert(r);
    return r;
  }
  static void SetDrag(CHitRegion* r, int32_t state) { r->drag_state_ = state; }
  static bool Visited(const CHitRegion* r) { return r->visited_; }
  static void SetVisited(CHitRegion* r, bool on) { r->visited_ = on; }
  void DeleteAll() {
    CHitRegion* r = head;
    head = nullptr;
    while (r) {
      CHitRegion* n = r->next_;
      delete r;
      r = n;
    }
    walks = 0;
    dragging = false;
  }
  // A negative priority matches every region of the owner. The next pointer is read first because
  // Kill frees the region at once when no walk runs.
  void FreeOwner(uintptr_t key, int32_t priority) {
    CHitRegion* r = head;
    while (r) {
      CHitRegion* n = r->next_;
      if (!r->dead_ && r->owner_key_ == key && (priority < 0 || r->priority_ == priority)) Kill(r);
      r = n;
    }
  }
  // Compares addresses without reading the region asked about, so a pointer no longer in the list
  // simply gives false.
  bool Contains(const CHitRegion* r) const {
    for (CHitRegion* p = head; p; p = p->next_)
      if (p == r) return !p->dead_;
    return false;
  }
};

namespace {

HitList g_list;

// Held on the stack by each function that calls owners from its loop, so early returns end the
// walk as well.
struct Walk {
  Walk() { ++g_list.walks; }
  ~Walk() {
    // Only the outermost walk purges; an inner one must leave dead regions linked because the
    // outer walk may be standing on one.
    if (--g_list.walks == 0) g_list.Purge();
  }
};

// Regions only; the owner's queued events stay.
void FreeRegions(uintptr_t ownerKey, int32_t priority) { g_list.FreeOwner(ownerKey, priority); }

// Hit_BeginDrag gives every live region a nonzero drag state, so none of them answers hover or
// clicks until Hit_EndDrag.
bool Answerable(const CHitRegion* r) { return !r->Disabled() && r->DragState() == 0; }

// Rectangles come from scripts and saved games, so any value may reach
// here: the band is added in 64 bits before the clamp.
HitRect ToClient(const HitRect& r) {
  // A rectangle partly outside is cut, one wholly outside collapses: left -50 and right 30 become
  // 0 and 30, while -50 and -10 become 0 and 0, which Empty then catches.
  auto clampTo = [](int64_t v, int32_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, hi)); };
  return HitRect{clampTo(r.left, kHitClientWidth), clampTo(int64_t{r.top} + kHitBand, kHitClientHeight),
                 clampTo(r.right, kHitClientWidth), clampTo(int64_t{r.bottom} + kHitBand, kHitClientHeight)};
}

bool Empty(const HitRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Right and bottom are exclusive, so rectangles that share an edge never both claim a point on it.
bool Contains(const HitRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

// Takes the owner's regions and queued events along, so neither can refer to an object that is
// gone.
HitOwner::~HitOwner() { Hit_FreeByOwner(this, -1); }

// [SECTION] regions
CHitRegion::~CHitRegion() { FreeData(); }

void CHitRegion::FreeData() {
  delete[] rects_;
  delete[] mask_;
  rects_ = nullptr;
  mask_ = nullptr;
}

// The old geometry is dropped first, so a new shape starts without rectangles and SetRect must
// follow. After a failure the storage is null, and HitTest answers -1.
bool CHitRegion::SetShape(int32_t shape, const char* maskName) {
  FreeData();
  has_rects_ = false;
  shape_ = shape;
  switch (shape) {
    case kHitShapeRects:
      // The parentheses zero the array; an empty rectangle contains no point, so slots that were
      // never set do not answer.
      rects_ = new (std::nothrow) HitRect[kHitRects]();
      return rects_ != nullptr;
    case kHitShapeOutside:
      // Until SetRect succeeds the zeroed rectangle contains nothing, so every point counts as
      // outside and HitTest answers 0 everywhere.
      rects_ = new (std::nothrow) HitRect[1]();
      return rects_ != nullptr;
    case kHitShapeMask: {
      const size_t bytes = size_t{kHitClientWidth} * kHitClientHeight;
      mask_ = new (std::nothrow) uint8_t[bytes];
      if (!mask_) return false;
      std::memset(mask_, kHitMaskNone, bytes);
      if (!maskName || !maskName[0]) return true;
      // The hit test reads rows of 1024 bytes over the client area; an image
      // of another size gives what overlaps and no item elsewhere.
      int32_t w = 0, h = 0;
      uint8_t* image = Tex_LoadMask(0, maskName, &w, &h);
      if (!image || w <= 0 || h <= 0) {
        if (image) Tex_ReleaseByPixels(image);
        FreeData();
        return false;
      }
      // Source rows are w bytes apart and mask rows kHitClientWidth, so the copy goes row by row:
      // an image 800 wide fills the first 800 bytes of each row and leaves the rest at
      // kHitMaskNone.
      const int32_t cw = std::min(w, kHitClientWidth), ch = std::min(h, kHitClientHeight);
      for (int32_t y = 0; y < ch; ++y) std::memcpy(mask_ + size_t(y) * kHitClientWidth, image + size_t(y) * w, size_t(cw));
      Tex_ReleaseByPixels(image);
      return true;
    }
    default:
      shape_ = kHitShapeRects;
      return false;
  }
}

// Takes a rectangle without the band and stores it in client coordinates. For the outside shape
// the index is checked but the rectangle always lands in slot 0.
bool CHitRegion::SetRect(const HitRect& rect, int32_t index) {
  if (index < 0 || index >= kHitRects) return false;
  const HitRect c = ToClient(rect);
  switch (shape_) {
    case kHitShapeRects:
      if (!rects_) return false;
      if (Empty(c)) {
        rects_[index] = HitRect{};  // no stale area answers for a refused rectangle
        return false;
      }
      rects_[index] = c;
      break;
    case kHitShapeOutside:
      if (!rects_ || Empty(c)) return false;
      rects_[0] = c;
      break;
    case kHitShapeMask:
      if (!mask_) return false;
      // Paints the index into the mask, so where rectangles overlap the last one set wins; with
      // separate rectangles the lowest index wins. The width is held at 0 or more because a
      // negative one would become a huge size.
      for (int32_t y = c.top; y < c.bottom; ++y)
        std::memset(mask_ + size_t(y) * kHitClientWidth + c.left, index, size_t(std::max(0, c.right - c.left)));
      break;
    default:
      return false;
  }
  has_rects_ = true;
  return true;
}

int32_t CHitRegion::ClearRect(int32_t index) {
  switch (shape_) {
    case kHitShapeRects:
      if (!rects_) break;
      // Only this shape takes -1 as "all"; a mask ignores it, and the outside shape clears its one
      // rectangle whatever the index.
      if (index == -1) {
        std::fill(rects_, rects_ + kHitRects, HitRect{});
      } else if (index >= 0 && index < kHitRects) {
        rects_[index] = HitRect{};
      }
      break;
    case kHitShapeOutside:
      if (rects_) rects_[0] = HitRect{};
      break;
    case kHitShapeMask:
      if (mask_ && index >= 0 && index < kHitMaskNone) {
        const size_t bytes = size_t{kHitClientWidth} * kHitClientHeight;
        std::replace(mask_, mask_ + bytes, static_cast<uint8_t>(index), kHitMaskNone);
      }
      break;
    default:
      break;
  }
  return 1;
}

void CHitRegion::SetOwner(int32_t kind, HitOwner* owner) {
  owner_kind_ = kind;
  // Pointer and key name the same object but live differently: Kill clears the pointer so the
  // owner is not called again, while the key still serves for matching.
  owner_ = owner;
  owner_key_ = reinterpret_cast<uintptr_t>(owner);
}

void CHitRegion::SetOwnerKey(int32_t kind, uintptr_t key) {
  owner_kind_ = kind;
  // For owners that are not HitOwner objects, such as hot spots: without a pointer no method can
  // be called, and only the key identifies them.
  owner_ = nullptr;
  owner_key_ = key;
}

// The result is in client coordinates with the band already added, unlike what SetRect was given.
// A mask has no rectangles and gives null.
const HitRect* CHitRegion::ClientRect(int32_t index) const {
  if (!rects_) return nullptr;
  if (shape_ == kHitShapeOutside) return index == 0 ? rects_ : nullptr;
  return shape_ == kHitShapeRects && index >= 0 && index < kHitRects ? rects_ + index : nullptr;
}

// Gives the item under the point, or -1 for none. The y comes without the band, which is added
// here to match the stored shapes. A region of level -1 answers at any level, others only at their
// own.
int32_t CHitRegion::HitTest(int32_t x, int32_t y, int32_t level) const {
  if (disabled_ || dead_) return -1;
  if (level_ != -1 && level_ != level) return -1;
  const int32_t cy = y > INT32_MAX - kHitBand ? INT32_MAX : y + kHitBand;  // y may come from a script
  switch (shape_) {
    case kHitShapeRects:
      if (!rects_) return -1;
      for (int32_t i = 0; i < kHitRects; ++i)
        if (Contains(rects_[i], x, cy)) return i;
      return -1;
    case kHitShapeMask: {
      if (!mask_ || x < 0 || x >= kHitClientWidth || cy < 0 || cy >= kHitClientHeight) return -1;
      const uint8_t v = mask_[size_t(cy) * kHitClientWidth + size_t(x)];
      return v == kHitMaskNone ? -1 : v;
    }
    case kHitShapeOutside:
      if (!rects_) return -1;
      return Contains(rects_[0], x, cy) ? -1 : 0;
    default:
      return -1;
  }
}

// For these kinds the owner is asked, so a region whose owner was cleared has no focus; the
// remaining kinds use the region's own flag.
bool CHitRegion::HasFocus() const {
  if (owner_kind_ >= 1 && owner_kind_ <= 18 && owner_kind_ != kHitOwnerTransition) {
    return owner_ && owner_->HasFocus();
  }
  return own_focus_;
}

// Counterpart of HasFocus: owned kinds turn focus into a SetHover call, where -1 takes it away,
// and only the rest store a flag. It may therefore run owner code that deletes regions, so loops
// calling it hold a Walk.
void CHitRegion::SetFocus(bool on) {
  if (owner_kind_ >= 1 && owner_kind_ <= 5) {
    if (owner_) owner_->SetHover(on ? -2 : -1);
  } else if ((owner_kind_ >= 6 && owner_kind_ <= 9) || (owner_kind_ >= 11 && owner_kind_ <= 18)) {
    if (owner_) owner_->SetHover(on ? 0 : -1);
  } else {
    own_focus_ = on;
  }
}

bool CHitRegion::IsSliderThumb() const {
  return owner_kind_ == kHitOwnerSlider && owner_ && owner_->HoveredItem() == kHitItemThumb;
}

CHitRegion* Hit_Create(int32_t priority, int32_t level) {
  return g_list.Make(priority, level);
}

void Hit_Delete(CHitRegion* region) {
  // The lookup makes a second delete of the same region do nothing, unless its address has since
  // been given to a new one.
  if (region && g_list.Contains(region)) g_list.Kill(region);
}

void Hit_SetDisabledByOwner(const HitOwner* owner, int32_t kind, bool disabled) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(owner);
  for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) {
    if (r->OwnerKey() == key && (kind == -1 || r->OwnerKind() == kind)) r->SetDisabled(disabled);
  }
}

void Hit_FreeByOwner(uintptr_t ownerKey, int32_t priority) {
  FreeRegions(ownerKey, priority);
  // Events carry no priority, so all of the owner's events go even when only regions of one
  // priority are freed.
  Ui_PurgeEvents(ownerKey);
}

void Hit_FreeByOwner(const HitOwner* owner, int32_t priority) {
  Hit_FreeByOwner(reinterpret_cast<uintptr_t>(owner), priority);
}

CHitRegion* Hit_First() { return g_list.First(); }
CHitRegion* Hit_Next(const CHitRegion* region) { return region ? HitList::Next(region) : nullptr; }
int32_t Hit_Count() {
  int32_t n = 0;
  for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) ++n;
  return n;
}

// Only a query: it moves no focus and calls no SetHover. Hot spots and edge strips are left out by
// their kind.
CHitRegion* Hit_FindAt(int32_t x, int32_t y, int32_t level) {
  for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) {
    if (Answerable(r) && r->OwnerKind() < kHitOwnerStrips && r->HitTest(x, y, level) != -1) return r;
  }
  return nullptr;
}

void Hit_ResetAll() { Hit_FreeAll(); }

void Hit_FreeAll() {
  Ui_ClearEvents();
  g_list.DeleteAll();
}

// [SECTION] focus, drags, clicks
void Hit_ClearFocus() {
  Walk walk;
  for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) {
    if (r->HasFocus()) r->SetFocus(false);
  }
}

bool Hit_IsDragging() { return g_list.dragging; }

// State 1 marks the dragged region and 2 all others, which lose their focus; either state keeps a
// region from answering until the drag ends.
void Hit_BeginDrag(CHitRegion* region, int32_t x, int32_t y) {
  Walk walk;
  for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) {
    if (r == region) {
      if (r->OwnerKind() == kHitOwnerSlider && r->Owner()) r->Owner()->BeginDrag(x, y);
      if (!r->HasFocus()) r->SetFocus(true);
      HitList::SetDrag(r, 1);
    } else {
      if (r->HasFocus()) r->SetFocus(false);
      HitList::SetDrag(r, 2);
    }
  }
  g_list.dragging = true;
}

void Hit_EndDrag() {
  Walk walk;
  // Two passes: sliders hear of the end while the drag states still stand, and only then are
  // states and focus cleared.
  for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) {
    if (r->DragState() == 1 && r->OwnerKind() == kHitOwnerSlider && r->Owner()) r->Owner()->EndDrag();
  }
  for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) {
    if (r->DragState() != 0) {
      if (r->HasFocus()) r->SetFocus(false);
      HitList::SetDrag(r, 0);
    }
  }
  g_list.dragging = false;
}

namespace {

bool ArmHotSpot(HotSpot* spot, bool forLeave);

// Step 3 of a move: hot spots and edge strips. Re-arming a hot spot replaces
// its region, so the walk starts again from the head after each one.
bool WalkStrips(int32_t x, int32_t y, int32_t level) {
  bool queued = false;
  for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) HitList::SetVisited(r, false);
  for (;;) {
    CHitRegion* hit = nullptr;
    for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) {
      if (HitList::Visited(r)) continue;
      // Marked before the test, so a restart from the head never picks the same region twice and
      // the loop comes to an end.
      HitList::SetVisited(r, true);
      if (Answerable(r) && r->OwnerKind() >= kHitOwnerStrips && r->HitTest(x, y, level) != -1) {
        hit = r;
        break;
      }
    }
    if (!hit) return queued;
    const int32_t kind = hit->OwnerKind();
    if (kind == kHitOwnerEdgeOut || kind == kHitOwnerEdgeBack) {
      if (hit->Owner()) hit->Owner()->OnEdgeStrip(kind);
    } else if (kind == kHitOwnerSpotEnter || kind == kHitOwnerSpotLeave) {
      // A hot spot's region lives only while the hot spot does (freeing one
      // frees the other), so a live region's key is a live hot spot.
      HotSpot* spot = reinterpret_cast<HotSpot*>(hit->OwnerKey());
      const bool entering = kind == kHitOwnerSpotEnter;
      const int32_t label = entering ? spot->enterLabel : spot->leaveLabel;
      // Entering arms the spot for leaving and the reverse. This kills the region in hit, but the
      // Walk held by Hit_OnMouseMove keeps its memory, so its key can still be read for the event.
      ArmHotSpot(spot, entering);
      if (Ui_PostEvent(hit->OwnerKey(), kUiEventHotSpot, label)) queued = true;
    }
  }
}

}  // namespace

// During a drag only the dragged slider is served. Otherwise the move first settles which region
// is hovered and then lets strips and hot spots react. True means that an event was queued, not
// that the hover changed.
bool Hit_OnMouseMove(int32_t x, int32_t y, int32_t level) {
  Walk walk;
  if (g_list.dragging) {
    bool moved = false;
    for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) {
      if (r->DragState() != 1 || r->OwnerKind() != kHitOwnerSlider || !r->Owner()) continue;
      HitOwner* slider = r->Owner();
      if (slider->DragTo(x, y) &&
          Ui_PostEvent(reinterpret_cast<uintptr_t>(slider), kUiEventSliderMoved, slider->OwnerId())) {
        moved = true;
      }
    }
    return moved;
  }
  for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) {
    if (r->OwnerKind() >= kHitOwnerStrips || !Answerable(r)) continue;
    const int32_t d = r->HitTest(x, y, level);
    const bool focused = r->HasFocus();
    if (d != -1) {
      if (!focused) {
        // The old focus is dropped before the new hover is set, and the loop stops at the first
        // other region that has it.
        for (CHitRegion* o = g_list.First(); o; o = HitList::Next(o)) {
          if (o != r && o->HasFocus()) {
            o->SetFocus(false);
            break;
          }
        }
      }
      // Taking the focus away above runs owner code that may have deleted this very region, hence
      // the check before using it.
      if (HitList::Live(r) && r->Owner()) {
        r->Owner()->SetHover(d);
      } else if (HitList::Live(r) && r->OwnerKind() == kHitOwnerTransition) {
        r->SetFocus(true);
      }
      // The first region hit takes the hover, and those behind it are not tested.
      break;
    }
    if (focused) r->SetFocus(false);
  }
  return WalkStrips(x, y, level);
}

// Delivers a click to the first focused region. For choices, buttons, sliders and menus, out
// receives owner id, hovered item and chosen value; for other results it keeps 0, 0, -1.
int32_t Hit_ChooseFocused(int32_t out[3]) {
  Walk walk;
  out[0] = out[1] = 0;
  out[2] = -1;
  for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) {
    if (!Answerable(r) || r->OwnerKind() >= kHitOwnerStrips || !r->HasFocus()) continue;
    const int32_t kind = r->OwnerKind();
    if (kind == kHitOwnerTransition) return kHitChoseTransition;
    HitOwner* o = r->Owner();
    if (!o) continue;
    switch (kind) {
      case kHitOwnerChoice:
      case kHitOwnerButtons:
      case kHitOwnerSlider:
      case kHitOwnerMenu: {
        // Read before Choose, which may change what is hovered.
        const int32_t hovered = o->HoveredItem();
        const int32_t value = o->Choose(-2);
        out[0] = kind == kHitOwnerChoice ? 0 : o->OwnerId();
        out[1] = hovered;
        out[2] = value;
        if (kind == kHitOwnerChoice) return kHitChoseChoice;
        if (kind == kHitOwnerButtons) return kHitChoseButton;
        if (kind == kHitOwnerSlider) return kHitChoseSlider;
        return value < 0 ? kHitChoseOther : kHitChoseMenu;
      }
      case 6: case 7: case 8: case 11:
        o->Choose(0);
        return kHitChoseOther;
      default:
        o->Choose(-2);
        return kHitChoseOther;
    }
  }
  // Nothing focused: open panels hear of a click that missed them.
  bool changed = false;
  for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) {
    // Here -1 tells a panel that the click missed, and an answer of -2 counts as a change.
    if (r->OwnerKind() == kHitOwnerMenu && r->Owner() && r->Owner()->Choose(-1) == -2) changed = true;
  }
  return changed ? kHitChoseOther : kHitChoseNothing;
}

// Returns kUiEventSliderMoved and fills out when a track press moved a slider. Otherwise out stays
// zero and the result is the hit test of the last focused slider, or 0 if there was none.
int32_t Hit_PressScrollTrack(int32_t x, int32_t y, int32_t level, int32_t out[3]) {
  Walk walk;
  out[0] = out[1] = out[2] = 0;
  int32_t last = 0;
  for (CHitRegion* r = g_list.First(); r; r = HitList::Next(r)) {
    if (r->OwnerKind() != kHitOwnerSlider || !Answerable(r) || !r->HasFocus() || !r->Owner()) continue;
    last = r->HitTest(x, y, level);
    HitOwner* slider = r->Owner();
    if (last == kHitItemTrack && slider->JumpTo(x, y)) {
      out[0] = slider->OwnerId();
      out[1] = slider->HoveredItem();
      out[2] = 0;
      return kUiEventSliderMoved;
    }
  }
  return last;
}

// [SECTION] events
namespace {

struct UiEvent {
  int32_t kind;
  int32_t data;
  // Serves only as a key for Ui_PurgeEvents; the queue never follows it.
  uintptr_t owner;
  UiEvent* next;
};
UiEvent* g_eventHead = nullptr;
UiEvent* g_eventTail = nullptr;

}  // namespace

// Appends at the tail so events come out in posting order. Returns 0 when memory runs out, and
// callers then report nothing queued.
int32_t Ui_PostEvent(uintptr_t owner, int32_t kind, int32_t data) {
  UiEvent* e = new (std::nothrow) UiEvent{kind, data, owner, nullptr};
  if (!e) return 0;
  if (g_eventTail) {
    g_eventTail->next = e;
  } else {
    g_eventHead = e;
  }
  g_eventTail = e;
  return 1;
}

// Hands out the oldest event and frees it. An empty queue gives kind 0 and data 0.
int32_t Ui_PopEvent(int32_t* data) {
  UiEvent* e = g_eventHead;
  if (!e) {
    if (data) *data = 0;
    return 0;
  }
  g_eventHead = e->next;
  // The tail pointed at the event being freed, so it must be cleared or the next post would write
  // into it.
  if (!g_eventHead) g_eventTail = nullptr;
  const int32_t kind = e->kind;
  if (data) *data = e->data;
  delete e;
  return kind;
}

void Ui_PurgeEvents(uintptr_t owner) {
  // Walks by the address of each link, so removing the first event needs no special case.
  UiEvent** link = &g_eventHead;
  // Rebuilt on the way: it ends at the last event kept, or null when none is left.
  g_eventTail = nullptr;
  while (*link) {
    UiEvent* e = *link;
    if (e->owner == owner) {
      *link = e->next;
      delete e;
    } else {
      g_eventTail = e;
      link = &e->next;
    }
  }
}

void Ui_ClearEvents() {
  while (g_eventHead) {
    UiEvent* n = g_eventHead->next;
    delete g_eventHead;
    g_eventHead = n;
  }
  g_eventTail = nullptr;
}

int32_t Ui_EventCount() {
  int32_t n = 0;
  for (UiEvent* e = g_eventHead; e; e = e->next) ++n;
  return n;
}

// [SECTION] hot spots
namespace {

HotSpot* g_spotHead = nullptr;

uintptr_t KeyOf(const HotSpot* s) { return reinterpret_cast<uintptr_t>(s); }

}  // namespace

namespace {

// Replaces the hot spot's region: for entering a rectangle region of
// priority 17 (kind 34), for leaving an outside region of priority 18 (kind
// 35), both at the hot spot's level. Without a region the hot spot is inert.
bool ArmHotSpot(HotSpot* spot, bool forLeave) {
  // Only regions are freed; Hit_FreeByOwner would also purge events this hot spot has queued but
  // the program has not yet popped.
  FreeRegions(KeyOf(spot), -1);
  spot->region = nullptr;
  spot->armedForLeave = forLeave;
  CHitRegion* r = Hit_Create(forLeave ? 18 : 17, spot->level);
  if (!r) return false;
  r->SetOwnerKey(forLeave ? kHitOwnerSpotLeave : kHitOwnerSpotEnter, KeyOf(spot));
  if (!r->SetShape(forLeave ? kHitShapeOutside : kHitShapeRects, nullptr)) {
    Hit_Delete(r);
    return false;
  }
  // The result is not needed: an empty rectangle is refused, and an entering region then never
  // answers.
  r->SetRect(spot->rect, 0);
  spot->region = r;
  return true;
}

}  // namespace

// An existing key is updated in place, keeping its position and its level; a new one is appended,
// so the list stays in creation order. Either way the spot is armed for entering again.
HotSpot* Hit_SetHotSpot(int32_t key, const HitRect& rect, int32_t enterLabel, int32_t leaveLabel, int32_t level) {
  HotSpot* s = Hit_FindHotSpot(key);
  if (!s) {
    s = new (std::nothrow) HotSpot;
    if (!s) return nullptr;
    s->key = key;
    s->level = level;
    HotSpot** link = &g_spotHead;
    HotSpot* prev = nullptr;
    while (*link) {
      prev = *link;
      link = &(*link)->next;
    }
    s->prev = prev;
    *link = s;
  }
  s->rect = rect;
  s->enterLabel = enterLabel;
  s->leaveLabel = leaveLabel;
  ArmHotSpot(s, false);
  return s;
}

HotSpot* Hit_FindHotSpot(int32_t key) {
  for (HotSpot* s = g_spotHead; s; s = s->next)
    if (s->key == key) return s;
  return nullptr;
}

int32_t Hit_HotSpotCount() {
  int32_t n = 0;
  for (HotSpot* s = g_spotHead; s; s = s->next) ++n;
  return n;
}

namespace {

void FreeSpot(HotSpot* s) {
  if (s->prev) {
    s->prev->next = s->next;
  } else {
    g_spotHead = s->next;
  }
  if (s->next) s->next->prev = s->prev;
  // Removes the region and any queued events under this key, and must run before the delete so
  // that nothing still carries the address.
  Hit_FreeByOwner(KeyOf(s), -1);
  delete s;
}

// Writes the low byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
// Get32 reads it back the same way.
void Put32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = uint8_t(u);
  p[1] = uint8_t(u >> 8);
  p[2] = uint8_t(u >> 16);
  p[3] = uint8_t(u >> 24);
}

int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

void Hit_DeleteHotSpot(int32_t key) {
  if (HotSpot* s = Hit_FindHotSpot(key)) FreeSpot(s);
}

void Hit_FreeHotSpots() {
  while (g_spotHead) FreeSpot(g_spotHead);
}

void Hit_ResetHotSpots() { Hit_FreeHotSpots(); }

uint32_t Hit_SaveHotSpots(uint8_t* destination, uint32_t capacity) {
  const uint32_t count = static_cast<uint32_t>(Hit_HotSpotCount());
  const uint64_t size = 4 + uint64_t{kHitHotSpotRecordBytes} * count;
  // A null destination only asks for the size; with 32-byte records two hot spots need 4 + 2 * 32
  // = 68 bytes.
  if (!destination) return static_cast<uint32_t>(size);
  if (capacity < size) return 0;
  Put32(destination, static_cast<int32_t>(count));
  uint8_t* p = destination + 4;
  for (HotSpot* s = g_spotHead; s; s = s->next, p += kHitHotSpotRecordBytes) {
    // This word order is the stored format, and Hit_RestoreHotSpots reads by the same offsets:
    // labels at 16 and 20, key at 24, level at 28. Whether a spot was armed for leaving is not
    // stored.
    const int32_t words[8] = {s->rect.left, s->rect.top, s->rect.right, s->rect.bottom,
                              s->enterLabel, s->leaveLabel, s->key, s->level};
    for (int i = 0; i < 8; ++i) Put32(p + 4 * i, words[i]);
  }
  return static_cast<uint32_t>(size);
}

uint32_t Hit_RestoreHotSpots(const uint8_t* block, uint32_t size) {
  if (!block || size < 4) return 0;
  const uint32_t count = static_cast<uint32_t>(Get32(block));
  // Dividing the size avoids an overflow in count times record size: 68 bytes allow at most 2
  // records of 32. It runs before anything is freed, so a refused block leaves the current hot
  // spots alone.
  if (count > (size - 4) / kHitHotSpotRecordBytes) return 0;
  Hit_FreeHotSpots();
  const uint8_t* p = block + 4;
  for (uint32_t i = 0; i < count; ++i, p += kHitHotSpotRecordBytes) {
    const HitRect rect{Get32(p), Get32(p + 4), Get32(p + 8), Get32(p + 12)};
    // Each spot comes back armed for entering. A key that appears twice updates the first spot
    // instead of adding another.
    Hit_SetHotSpot(Get32(p + 24), rect, Get32(p + 16), Get32(p + 20), Get32(p + 28));
  }
  return 4 + count * kHitHotSpotRecordBytes;
}
