#pragma once
// Script popup menus: panels of a background image with up to 256 item
// images. A panel is docked to a screen edge (optionally hidden behind it,
// sliding out while the pointer touches a strip at that edge) or floats next
// to an item of another panel as its child (a submenu). Items return values,
// toggle between two values, open a child panel, or only carry a value and
// a shortcut key. Panels are found by their script key.
//
// Clicks and moves reach the panels through their hit regions (owner kinds
// 5, 32 and 33) and keys through their key routes; Menu_StepAll runs the
// slides once per frame and Menu_DrawAll draws the shown panels over the
// scene. Panel images are sprites outside the scene list.
//
// A free panel is placed at its parent item absolutely (the panel's corner
// goes to the point beside the item), so a child opened twice lands in the
// same place. A docked panel hidden behind its edge stands out at its edge
// while auto-hide mode is off (windowed play) and hides again when it is on.
//
// Main thread only.
#include <cstdint>

#include "ui/ui_regions.h"

struct Sprite;
class KeyRoute;

inline constexpr int32_t kMenuItems = 256;
inline constexpr int32_t kMenuSlideFrames = 5;
// Modes.
inline constexpr int32_t kMenuDocked = 0;
inline constexpr int32_t kMenuFree1 = 1;
inline constexpr int32_t kMenuFree2 = 2;
inline constexpr int32_t kMenuChainEnd = 3;
// Dock types (low bits: edge; bit 16: hidden behind the edge).
inline constexpr int32_t kMenuEdgeTop = 1, kMenuEdgeBottom = 2, kMenuEdgeLeft = 3, kMenuEdgeRight = 4;
inline constexpr int32_t kMenuHideBehind = 0x10000;
// Item actions.
inline constexpr int32_t kMenuActionPlain = 0;
inline constexpr int32_t kMenuActionToggle = 1;
inline constexpr int32_t kMenuActionChild = 2;
inline constexpr int32_t kMenuActionValue = 3;
// Show-mask bits.
inline constexpr int32_t kMenuShowAutoHide = 0x1;
inline constexpr int32_t kMenuShowNormal = 0x2;

struct PopupItem {
  Sprite* sprite = nullptr;
  HitRect rect;  // game coordinates
  int32_t action = 0;
  int32_t valueA = 0;  // action 2: the child's key
  int32_t valueB = 0;
  int32_t showMask = 0;
  int32_t keyCode = 0;
  bool toggled = false;
  bool active = false;
};

class CPopupMenu final : public HitOwner {
 public:
  explicit CPopupMenu(int32_t key) : key_(key) {}
  ~CPopupMenu() override;

  // False when the image cannot be made (the old background is gone then).
  bool SetBackground(const char* imageName, int32_t mode, int32_t dockType, int32_t showOffset,
                     int32_t hideOffset);
  // index -1: the first free slot. Relative to the background. The index or -1.
  int32_t AddItem(int32_t index, const char* imageName, int32_t x, int32_t y, int32_t width, int32_t height);
  bool SetItemAction(int32_t index, int32_t action, int32_t showMask, int32_t valueA, int32_t valueB,
                     int32_t keyCode);
  void SetItemActive(int32_t index, bool on);
  void Open(bool autoHide, CPopupMenu* parent);
  void Close();
  void SetSuspended(bool on);
  void SetAutoHide(bool on);
  // -2: the first item with an image.
  void SetHover(int32_t item) override;
  // -2 hovered, -1 a click elsewhere: a value, -1, or -2 (a change without a value).
  int32_t Select(int32_t item);
  void Collapse();
  // The top panel of the chain; null when the chain passes a chain-end panel.
  CPopupMenu* FindRoot();
  // One frame of a running slide.
  void StepSlide();
  void Draw();
  void MoveBy(int32_t dx, int32_t dy);

  // HitOwner: hovered -1 while sliding; Choose selects and, for a value,
  // collapses the chain (a click or a bound key).
  int32_t HoveredItem() const override { return sliding_ ? -1 : hovered_; }
  int32_t Choose(int32_t item) override;
  int32_t OwnerId() const override { return key_; }
  void OnEdgeStrip(int32_t kind) override;

  // --- read-outs --------------------------------------------------------------------
  int32_t Key() const { return key_; }
  bool IsOpen() const { return open_; }
  bool IsSlidOut() const { return slid_out_; }
  bool IsSliding() const { return sliding_; }
  bool IsSuspended() const { return suspended_; }
  bool AutoHide() const { return auto_hide_; }
  int32_t Mode() const { return mode_; }
  int32_t DockType() const { return dock_type_; }
  int32_t ChildItem() const { return child_item_; }
  CPopupMenu* Child() const { return child_; }
  CPopupMenu* Parent() const { return parent_; }
  Sprite* Background() const { return background_; }
  const PopupItem* Item(int32_t index) const;
  bool HasItems() const { return has_items_; }
  int32_t X() const { return x_; }
  int32_t Y() const { return y_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  CPopupMenu* next = nullptr;  // the panel list
  CPopupMenu* prev = nullptr;

 private:
  bool HidesBehindEdge() const { return mode_ == kMenuDocked && (dock_type_ & kMenuHideBehind) != 0; }
  int32_t Edge() const { return dock_type_ & 0xFFFF; }
  void ItemState(int32_t index, int32_t state);
  void BuildRegions();
  void ShowItems(bool on);
  void BindRoute();
  void DropRoute();
  void DropRegions();
  void StartSlideOut();
  void SlideBack();
  void FinishSlide();
  void OpenChild(int32_t item);
  void CloseChild();
  void PlaceAt(const HitRect& item);
  void SlideVector(int32_t* dx, int32_t* dy) const;
  void SetBackRegionDisabled(bool on);

  int32_t key_;
  Sprite* background_ = nullptr;
  PopupItem items_[kMenuItems];
  bool open_ = false;
  bool has_items_ = false;
  bool slid_out_ = false;
  bool routes_bound_ = false;
  bool suspended_ = false;
  bool sliding_ = false;
  bool auto_hide_ = false;
  int32_t hovered_ = -1;
  int32_t child_item_ = -1;
  int32_t mode_ = 0;
  int32_t dock_type_ = 0;
  int32_t show_offset_ = 0, hide_offset_ = 0;
  CPopupMenu* child_ = nullptr;
  CPopupMenu* parent_ = nullptr;
  int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  int32_t slide_left_ = 0, slide_dx_ = 0, slide_dy_ = 0, moved_x_ = 0, moved_y_ = 0, slide_step_ = 0;
  CHitRegion* back_region_ = nullptr;  // the kind-33 strip while slid out
};

// --- the panel list ---------------------------------------------------------------------
void Menu_ResetAll();
CPopupMenu* Menu_Create(int32_t key);  // appended; null when out of memory
CPopupMenu* Menu_Find(int32_t key);
void Menu_Delete(int32_t key);
void Menu_DeleteAll();
void Menu_DrawAll();
void Menu_StepAll();
void Menu_SetAutoHideAll(bool on);
// A mouse press: the current panel collapses when no panel of its chain has
// a hovered item.
void Menu_CollapseIfUnhovered();
CPopupMenu* Menu_Current();
int32_t Menu_SlidingCount();
int32_t Menu_Count();
