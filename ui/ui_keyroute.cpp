// Key routes.
#include "ui/ui_keyroute.h"

#include <new>

#include "ui/ui_prio_list.h"
#include "ui/ui_regions.h"

// Keeps key routes in one priority-ordered list and turns a key into a Choose call on the widget
// of the first route that fits. The list owns its routes: Make allocates and inserts, Remove
// unlinks and deletes, so a route pointer is dead once removed. Resetting and freeing both empty
// the whole list.
struct KeyRouteList {
  KeyRoute* head = nullptr;

  void Insert(KeyRoute* r) { UiPrioList::InsertByPriority(head, r); }
  void Remove(KeyRoute* r) {
    UiPrioList::Unlink(head, r);
    delete r;
  }
  static KeyRoute* Next(const KeyRoute* r) { return r->next_; }
  KeyRoute* Make(int32_t priority, int32_t level) {
    KeyRoute* r = new (std::nothrow) KeyRoute(priority, level);
    if (r) Insert(r);
    return r;
  }
};

namespace {
KeyRouteList g_routes;
}  // namespace

bool KeyRoute::Bind(int32_t key, int32_t item) {
  if (key < 0 || key >= kKeyRouteKeys) return false;
  bindings_[key] = Binding{item, 1};
  return true;
}

void KeyRoute::SetWidget(int32_t kind, HitOwner* widget) {
  widget_kind_ = kind;
  widget_ = widget;
}

int32_t KeyRoute::ItemOf(int32_t key) const {
  // The separate bound flag is needed because item 0 is a valid binding; -1 covers both an unbound
  // key and one out of range.
  if (key < 0 || key >= kKeyRouteKeys || !bindings_[key].bound) return -1;
  return bindings_[key].item;
}

KeyRoute* Inp_CreateRoute(int32_t priority, int32_t level) { return g_routes.Make(priority, level); }

void Inp_RemoveRoute(const HitOwner* widget) {
  for (KeyRoute* r = g_routes.head; r; r = KeyRouteList::Next(r)) {
    if (r->Widget() == widget) {
      // The route is freed here, so the walk must stop instead of reading its next link.
      g_routes.Remove(r);
      return;
    }
  }
}

int32_t Inp_DispatchKey(int32_t key, int32_t level) {
  for (KeyRoute* r = g_routes.head; r; r = KeyRouteList::Next(r)) {
    if (r->Level() != -1 && r->Level() != level) continue;
    const int32_t item = r->ItemOf(key);
    if (item < 0 || !r->Widget()) continue;
    // The widget may remove this very route while it chooses (a panel that
    // collapses); nothing of the route is read after the call.
    return r->Widget()->Choose(item);
  }
  return -1;
}

int32_t Inp_ChooseFocused() {
  for (KeyRoute* r = g_routes.head; r; r = KeyRouteList::Next(r)) {
    // Choose takes -2 as the hovered item. The first focused widget ends the search, even when it
    // answers -1.
    if (r->Widget() && r->Widget()->HasFocus()) return r->Widget()->Choose(-2);
  }
  return -1;
}

void Inp_ResetRoutes() { Inp_FreeRoutes(); }

void Inp_FreeRoutes() {
  while (g_routes.head) g_routes.Remove(g_routes.head);
}

int32_t Inp_RouteCount() {
  int32_t n = 0;
  for (KeyRoute* r = g_routes.head; r; r = KeyRouteList::Next(r)) ++n;
  return n;
}
