#pragma once
// Hit regions, focus, script hot spots and the UI event queue.
//
// Every clickable thing on the screen is found through one list of regions,
// ordered by priority (lower first; a new region goes before older ones of
// the same priority). A region answers a point with an item index, belongs to
// an owner of an owner kind and answers only at its input level (-1: every
// level). The move handler gives the hover (focus) to the owner under the
// pointer, the click handler lets the focused owner choose, a press on a
// slider's track jumps its thumb; script hot spots queue their enter and
// leave labels; a small FIFO carries those events to the input code.
//
// Points are game coordinates (1024 x 614); regions keep window-client
// coordinates, 27 pixels lower (the band above the game area), clipped to
// 1024 x 641. A rectangle holds a point when left <= x < right and
// top <= y < bottom.
//
// Owners are widgets deriving from HitOwner. A HitOwner that is destroyed
// takes its regions and queued events with it, so a listed region never
// calls a freed owner. Regions deleted while a walk runs (an owner's hover
// closing a submenu, say) are only marked and unlinked when the walk ends.
//
// Main thread only.
#include <cstddef>
#include <cstdint>

// --- owner kinds, shapes, items -------------------------------------------------------
inline constexpr int32_t kHitOwnerChoice = 1;      // CTextBrunch
inline constexpr int32_t kHitOwnerButtons = 2;     // CButton
inline constexpr int32_t kHitOwnerSlider = 4;      // CScrollBar
inline constexpr int32_t kHitOwnerMenu = 5;        // CPopupMenu panel
inline constexpr int32_t kHitOwnerTransition = 10; // a running wipe; no owner object
inline constexpr int32_t kHitOwnerEdgeOut = 32;    // edge strip: slides its panel out
inline constexpr int32_t kHitOwnerEdgeBack = 33;   // edge strip: slides its panel back
inline constexpr int32_t kHitOwnerSpotEnter = 34;  // hot spot waiting for the pointer to enter
inline constexpr int32_t kHitOwnerSpotLeave = 35;  // hot spot waiting for it to leave
inline constexpr int32_t kHitOwnerStrips = 32;     // kinds from here on only react to moves

enum HitShape : int32_t {
  kHitShapeRects = 0,    // 256 rectangles
  kHitShapeMask = 1,     // a 1024 x 641 byte mask of item indexes (255 none)
  kHitShapeOutside = 2,  // one rectangle; answers item 0 outside it
};

inline constexpr int32_t kHitRects = 256;
inline constexpr int32_t kHitBand = 27;
inline constexpr int32_t kHitClientWidth = 1024;
inline constexpr int32_t kHitClientHeight = 641;
inline constexpr int32_t kHitItemThumb = 253;  // a slider's thumb
inline constexpr int32_t kHitItemTrack = 254;  // a slider's bar
inline constexpr uint8_t kHitMaskNone = 255;

// UI events (Ui_PopEvent).
inline constexpr int32_t kUiEventSliderMoved = 9;  // data: the slider's id
inline constexpr int32_t kUiEventHotSpot = 10;     // data: the script label

// Results of Hit_ChooseFocused.
inline constexpr int32_t kHitChoseNothing = 0;
inline constexpr int32_t kHitChoseOther = 1;      // battle windows, screens, a panel change
inline constexpr int32_t kHitChoseChoice = 2;
inline constexpr int32_t kHitChoseButton = 3;
inline constexpr int32_t kHitChoseSlider = 7;
inline constexpr int32_t kHitChoseMenu = 8;
inline constexpr int32_t kHitChoseTransition = 255;

struct HitRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What an owner of regions offers them. HoveredItem -1 means it has no
// focus. SetHover: -1 none, -2 the first selectable item when none is
// hovered. Choose: the hovered item (-2) or the given one; the chosen value.
class HitOwner {
 public:
  HitOwner() = default;
  HitOwner(const HitOwner&) = delete;
  HitOwner& operator=(const HitOwner&) = delete;
  virtual ~HitOwner();

  virtual int32_t HoveredItem() const = 0;
  virtual void SetHover(int32_t index) = 0;
  virtual int32_t Choose(int32_t index) = 0;
  // The id reported with a click (group id, slider id, panel key).
  virtual int32_t OwnerId() const { return 0; }
  // Sliders (owner kind 4).
  virtual void BeginDrag(int32_t /*x*/, int32_t /*y*/) {}
  virtual bool DragTo(int32_t /*x*/, int32_t /*y*/) { return false; }
  virtual void EndDrag() {}
  virtual bool JumpTo(int32_t /*x*/, int32_t /*y*/) { return false; }
  // Popup panels: the pointer entered an edge strip (kind 32 out, 33 back).
  virtual void OnEdgeStrip(int32_t /*kind*/) {}

  bool HasFocus() const { return HoveredItem() != -1; }
};

class CHitRegion {
 public:
  bool SetShape(int32_t shape, const char* maskName);
  // Game coordinates; index 0..255. False for a bad index, no data, or a
  // rectangle that clips to nothing (shapes 0 and 2).
  bool SetRect(const HitRect& rect, int32_t index);
  // Shape 0: index -1 clears every rectangle.
  int32_t ClearRect(int32_t index);
  void SetOwner(int32_t kind, HitOwner* owner);
  // An owner without an object (kind 10, hot spots): only a key to free by.
  void SetOwnerKey(int32_t kind, uintptr_t key);
  int32_t HitTest(int32_t x, int32_t y, int32_t level) const;
  bool HasFocus() const;
  void SetFocus(bool on);
  bool IsSliderThumb() const;

  void SetDisabled(bool on) { disabled_ = on; }
  bool Disabled() const { return disabled_; }
  void SetLevel(int32_t level) { level_ = level; }
  int32_t Level() const { return level_; }
  int32_t Priority() const { return priority_; }
  int32_t Shape() const { return shape_; }
  int32_t OwnerKind() const { return owner_kind_; }
  HitOwner* Owner() const { return owner_; }
  uintptr_t OwnerKey() const { return owner_key_; }
  bool HasRects() const { return has_rects_; }
  int32_t DragState() const { return drag_state_; }
  // Client-coordinate rectangle i (shape 0; shape 2 uses index 0); null when none.
  const HitRect* ClientRect(int32_t index) const;

 private:
  friend struct HitList;
  friend struct UiPrioList;
  CHitRegion(int32_t priority, int32_t level) : priority_(priority), level_(level) {}
  ~CHitRegion();
  void FreeData();

  CHitRegion* prev_ = nullptr;
  CHitRegion* next_ = nullptr;
  bool has_rects_ = false;
  bool disabled_ = false;
  bool dead_ = false;
  bool visited_ = false;
  int32_t priority_;
  int32_t level_;
  int32_t shape_ = kHitShapeRects;
  HitRect* rects_ = nullptr;  // 256 for shape 0, 1 for shape 2
  uint8_t* mask_ = nullptr;   // 1024 x 641 for shape 1
  bool own_focus_ = false;
  HitOwner* owner_ = nullptr;
  uintptr_t owner_key_ = 0;
  int32_t owner_kind_ = 0;
  int32_t drag_state_ = 0;  // 0 none, 1 the dragged slider's region, 2 others during a drag
};

// --- the region list ----------------------------------------------------------------------
// A new enabled region (shape 0 without data, no owner); null when out of memory.
CHitRegion* Hit_Create(int32_t priority, int32_t level);
// Deletes one region (owners normally use Hit_FreeByOwner).
void Hit_Delete(CHitRegion* region);
void Hit_SetDisabledByOwner(const HitOwner* owner, int32_t kind, bool disabled);
// Deletes the owner's regions (priority -1: all) and its queued events.
void Hit_FreeByOwner(uintptr_t ownerKey, int32_t priority);
void Hit_FreeByOwner(const HitOwner* owner, int32_t priority);
// First enabled, undragged region of a kind below 32 that answers.
CHitRegion* Hit_FindAt(int32_t x, int32_t y, int32_t level);
void Hit_BeginDrag(CHitRegion* region, int32_t x, int32_t y);
void Hit_EndDrag();
bool Hit_IsDragging();
void Hit_ClearFocus();
// Hover, slider drags, hot spots and edge strips; true when events were queued.
bool Hit_OnMouseMove(int32_t x, int32_t y, int32_t level);
// A click: the focused owner chooses; out = {owner id, hovered item, value}.
int32_t Hit_ChooseFocused(int32_t out[3]);
// A press: a focused slider's track under the point jumps its thumb (9).
int32_t Hit_PressScrollTrack(int32_t x, int32_t y, int32_t level, int32_t out[3]);
void Hit_ResetAll();  // forgets the lists (start-up)
void Hit_FreeAll();   // frees every event and region; dragging off

// Read-outs (tests, the input code): listed regions in order, dead ones skipped.
CHitRegion* Hit_First();
CHitRegion* Hit_Next(const CHitRegion* region);
int32_t Hit_Count();

// --- the UI event queue -------------------------------------------------------------------
// 1 queued, 0 out of memory (dropped).
int32_t Ui_PostEvent(uintptr_t owner, int32_t kind, int32_t data);
// The oldest event's kind (its data to *data), 0 when the queue is empty.
int32_t Ui_PopEvent(int32_t* data);
void Ui_PurgeEvents(uintptr_t owner);
void Ui_ClearEvents();
int32_t Ui_EventCount();

// --- script hot spots -----------------------------------------------------------------------
struct HotSpot {
  HitRect rect;  // game coordinates
  int32_t enterLabel = 0, leaveLabel = 0;
  int32_t key = 0;
  int32_t level = 0;
  bool armedForLeave = false;
  CHitRegion* region = nullptr;
  HotSpot* prev = nullptr;
  HotSpot* next = nullptr;
};
inline constexpr uint32_t kHitHotSpotRecordBytes = 32;

// Updates the hot spot with the key (rectangle and labels; its level stays)
// or appends one; armed for entering. Null when out of memory.
HotSpot* Hit_SetHotSpot(int32_t key, const HitRect& rect, int32_t enterLabel, int32_t leaveLabel,
                        int32_t level);
void Hit_DeleteHotSpot(int32_t key);
HotSpot* Hit_FindHotSpot(int32_t key);
int32_t Hit_HotSpotCount();
// Null destination: the size, 4 + 32 x count. Else the count and one record
// {left, top, right, bottom, enter, leave, key, level} per hot spot; 0 when
// capacity is too small.
uint32_t Hit_SaveHotSpots(uint8_t* destination, uint32_t capacity);
// Frees every hot spot, then sets one per record. The block is checked whole
// first: 0 (nothing changed) when the count does not fit the size; else the
// bytes consumed.
uint32_t Hit_RestoreHotSpots(const uint8_t* block, uint32_t size);
void Hit_FreeHotSpots();
void Hit_ResetHotSpots();  // forgets the list (start-up)
