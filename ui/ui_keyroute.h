#pragma once
// Key routes: a widget binds keyboard keys straight to its items, so that a
// bound key chooses that item as a click on it would. Routes form one list
// ordered by priority (a new route goes before older ones of the same
// priority); each answers at its input level (-1: every level). The input
// code sends every key no other handler took to Inp_DispatchKey, and
// Enter/Space to Inp_ChooseFocused. Popup menu panels are the widgets that
// bind keys today.
//
// A route refers to its widget; a widget removes its route before it goes
// (Inp_RemoveRoute). Main thread only.
#include <cstdint>

class HitOwner;

inline constexpr int32_t kKeyRouteKeys = 256;

class KeyRoute {
 public:
  // False for a key outside 0..255.
  bool Bind(int32_t key, int32_t item);
  void SetWidget(int32_t kind, HitOwner* widget);
  int32_t Priority() const { return priority_; }
  int32_t Level() const { return level_; }
  int32_t WidgetKind() const { return widget_kind_; }
  HitOwner* Widget() const { return widget_; }
  // The bound item of a key, -1 when unbound.
  int32_t ItemOf(int32_t key) const;

 private:
  friend struct KeyRouteList;
  friend struct UiPrioList;
  KeyRoute(int32_t priority, int32_t level) : priority_(priority), level_(level) {}
  struct Binding {
    int32_t item = 0;
    int32_t bound = 0;
  };
  KeyRoute* prev_ = nullptr;
  KeyRoute* next_ = nullptr;
  Binding bindings_[kKeyRouteKeys];
  int32_t priority_;
  int32_t level_;
  int32_t widget_kind_ = 0;
  HitOwner* widget_ = nullptr;
};

// Null when out of memory.
KeyRoute* Inp_CreateRoute(int32_t priority, int32_t level);
// Removes and frees the first route of the widget.
void Inp_RemoveRoute(const HitOwner* widget);
// The first route of the level (or -1) with the key bound chooses its item:
// the chosen value, or -1 when no route binds the key.
int32_t Inp_DispatchKey(int32_t key, int32_t level);
// The first route whose widget has a hovered item chooses it; -1 none.
int32_t Inp_ChooseFocused();
void Inp_ResetRoutes();  // start-up
void Inp_FreeRoutes();   // shut-down
int32_t Inp_RouteCount();
