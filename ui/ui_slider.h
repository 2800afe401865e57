#pragma once
// Sliders: a bar image with a thumb that moves along it, plus up to 253 item
// images (arrows and the like) that step the value. The value runs from an
// origin over a range and is pushed to a target: a script variable, a sprite
// that scrolls or fades, or the music, voice or effect volume. The thumb
// follows drags, presses on the track, the wheel and the keys. The script
// keeps sliders in 10 slots (g_ScriptScrollBars); the backlog and the option
// pages build their own.
//
// The hit region has priority 19 and owner kind 4: item i is rectangle i,
// the thumb 253, the bar 254. A range or a track of 0 never divides: the
// position then stays at 0 (or at the range at the far end).
//
// Axis types: 0 vertical, thumb at the top at position 0; 1 horizontal, at
// the left; 2 vertical, at the bottom; 3 horizontal, at the right.
//
// Main thread only.
#include <cstdint>

#include "ui/ui_regions.h"

struct Sprite;

inline constexpr int32_t kSliderItems = 253;
inline constexpr int32_t kSliderRegionPriority = 19;
inline constexpr int32_t kSliderDrawPriority = 22;
inline constexpr uint32_t kSliderRecordBytes = 192;
inline constexpr uint32_t kSliderItemBytes = 128;

// Record flags.
inline constexpr uint32_t kSliderBarPosGiven = 0x1;
inline constexpr uint32_t kSliderThumbPosGiven = 0x2;
inline constexpr uint32_t kSliderRangeGiven = 0x4;
inline constexpr uint32_t kSliderStepsGiven = 0x8;
// Target kinds.
enum SliderTarget : int32_t {
  kSliderTargetNone = 0,
  kSliderTargetVariable = 1,  // target: a script value reference
  kSliderTargetScroll = 2,    // target: a sprite id, moved against the value
  kSliderTargetAlpha = 3,     // target: a sprite id
  kSliderTargetBgm = 4,
  kSliderTargetVoice = 5,
  kSliderTargetSe = 6,
};
// Item actions.
enum SliderAction : int32_t {
  kSliderLineUp = 1,     // position + line step
  kSliderLineDown = 2,   // - line step
  kSliderPageUp = 3,     // + page step
  kSliderPageDown = 4,   // - page step
  kSliderToTopLeft = 5,  // the position shown at the top or left end
  kSliderToBottomRight = 6,
};

struct ScrollBarRecord {
  uint32_t flags = 0;
  int32_t axis = 0;
  char barImage[32] = {};
  HitRect barRect;  // offsets from the bar position
  char thumbImage[32] = {};
  HitRect thumbRect;
  int32_t barX = 0, barY = 0;
  int32_t thumbX = 0, thumbY = 0;  // the start of the track
  int32_t track = 0;
  int32_t lineStep = 0, pageStep = 0;
  int32_t rangeEnd = 0, origin = 0;
  int32_t targetKind = 0;
  int32_t target = 0;
  uint32_t drawGroup = 0;  // 0: scene sprites
  // Filled in at set-up.
  Sprite* barSprite = nullptr;
  Sprite* thumbSprite = nullptr;
  HitRect barAbs, thumbAbs;
};

struct ScrollItemRecord {
  uint32_t flags = 0;  // bit 0: position and rectangle given
  int32_t action = 0;
  char image[32] = {};
  HitRect rect;
  int32_t x = 0, y = 0;
  Sprite* sprite = nullptr;
  HitRect abs;
  int32_t state = 0;
  uint32_t drawGroup = 0;
  char hoverImage[32] = {};
  Sprite* hoverSprite = nullptr;
};

class CScrollBar final : public HitOwner {
 public:
  CScrollBar(int32_t sliderId, int32_t inputLevel);
  ~CScrollBar() override;

  // 1, or 0 (no record kept) when a sprite cannot be made.
  int32_t SetupBar(const ScrollBarRecord& record);
  // The same with sprites the caller made (outside the scene, for a draw
  // group); the slider takes them over, also on failure.
  int32_t SetupBarWithSprites(const ScrollBarRecord& record, Sprite* bar, Sprite* thumb, int32_t drawPriority);
  // end 0: the track length (one unit a pixel). The range.
  int32_t SetRange(int32_t origin, int32_t end);
  int32_t GetSteps(int32_t* line, int32_t* page) const;
  // 1, or 0 when every slot is taken or no sprite can be made.
  int32_t AddItem(const ScrollItemRecord& item);
  int32_t AddItemWithSprites(const ScrollItemRecord& item, Sprite* sprite, Sprite* hover, int32_t drawPriority);
  // An absolute value (origin + position), clamped.
  void SetPosition(int32_t value);
  bool MoveBy(int32_t dx, int32_t dy);
  int32_t SetItemState(int32_t item, int32_t state, bool apply);
  // -2: item 0 when none is hovered.
  void SetHover(int32_t item) override;
  // 0 when an item stepped the value, an item's own action word for an
  // item of another kind, -1 otherwise.
  int32_t Choose(int32_t item) override;
  void BeginDrag(int32_t x, int32_t y) override;
  bool DragTo(int32_t x, int32_t y) override;  // true when the thumb moved
  void EndDrag() override;
  bool JumpTo(int32_t x, int32_t y) override;
  // origin + position; -1 for keys the slider does not take.
  int32_t OnKey(int32_t key);
  // wparam of a wheel message: origin + position; 0 for a parameter below 0x10000.
  int32_t OnWheel(uintptr_t wparam);
  void SetLevel(int32_t level);
  void Show(int32_t value, int32_t level);
  void ShowAtOwnLevel(int32_t value) { Show(value, input_level_); }
  void Hide();
  // Pushes origin + position to the target. 1.
  int32_t ApplyValue();
  // The end callback of kind 2 (an item's hover leaving or appearing ended).
  void SetChanged() { changed_ = 1; }

  int32_t HoveredItem() const override { return hovered_; }
  int32_t OwnerId() const override { return slider_id_; }

  // --- read-outs --------------------------------------------------------------------
  bool IsSetUp() const { return has_record_; }
  bool IsShown() const { return shown_ != 0; }
  int32_t ShownState() const { return shown_; }
  int32_t Position() const { return position_; }
  int32_t Value() const { return origin_ + position_; }
  int32_t Origin() const { return origin_; }
  int32_t Range() const { return range_; }
  int32_t SliderId() const { return slider_id_; }
  int32_t InputLevel() const { return input_level_; }
  int32_t Changed() const { return changed_; }
  bool Dragging() const { return dragging_ != 0; }
  const ScrollBarRecord& Record() const { return record_; }
  const ScrollItemRecord* Item(int32_t index) const;
  int32_t ItemCount() const;
  // The thumb's coordinate along the axis.
  int32_t ThumbCoordinate() const;

 private:
  bool Vertical() const { return record_.axis == 0 || record_.axis == 2; }
  bool Reversed() const { return record_.axis == 2 || record_.axis == 3; }
  int32_t TrackStart() const { return Vertical() ? record_.thumbY : record_.thumbX; }
  Sprite* MakeSprite(const char* name);
  bool Finish(Sprite* bar, Sprite* thumb);
  void PlaceThumb();
  void MoveThumbTo(int32_t coordinate);
  void SetCoordinate(int32_t c);
  void Clamp();
  int32_t RegisterItem(int32_t slot);
  void FreeSprites();

  int32_t hovered_ = -1;
  int32_t position_ = 0, origin_ = 0, range_ = 0;
  int32_t thumb_x_ = 0, thumb_y_ = 0;
  int32_t dragging_ = 0, drag_anchor_ = 0, drag_thumb_start_ = 0;
  int32_t last_item_result_ = 0;
  int32_t changed_ = 0;
  int32_t slider_id_;
  CHitRegion* region_ = nullptr;
  int32_t shown_ = 0;
  int32_t show_value_ = 0;
  int32_t input_level_;
  bool has_record_ = false;
  ScrollBarRecord record_;
  ScrollItemRecord* items_[kSliderItems] = {};
  CScrollBar* next_live_ = nullptr;
  CScrollBar* prev_live_ = nullptr;
  friend bool Ui_IsScrollBar(const void* p);
};

bool Ui_IsScrollBar(const void* p);

// Item count n, the 192-byte record, per item its slot and 128-byte record,
// the shown flag: 200 + 132 n bytes. Null destination gives the size; 0
// without a record or for a short capacity.
uint32_t Ui_SaveScrollBar(const CScrollBar* slider, uint8_t* destination, uint32_t capacity);
// True when size bytes are one whole slider snapshot: n of at most 253
// items and a size of 200 + 132 n, an axis of 0..3, terminated image names,
// item slots below 253 in rising order and a shown flag of 0 or 1.
bool Ui_CheckScrollBarSnapshot(const uint8_t* snapshot, uint32_t size);
