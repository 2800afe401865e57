#pragma once
// Button groups: up to 255 image buttons sharing one hit region (owner kind
// 2). Each button is a sprite whose animation sections follow the button's
// state (normal, hovered, pressed, checked, appearing); it may carry a hover
// action (recolour a text, show a sprite, move the message window's hover
// caption) and returns its value when it is chosen by a click or a key.
// The script keeps groups in 32 slots (g_ScriptButtons); the message window's
// bars, the backlog and the screens build their own. A group is written into
// a save as a 9228-byte snapshot and rebuilt from it.
//
// Sprites: with a draw-list group a button's sprite is made from its
// definition outside the scene and drawn by the draw list; without one it is
// a scene sprite at layer input level x 30. The group holds each sprite as a
// referrer (key 2), so a sprite destroyed by other code drops its button.
//
// Main thread only.
#include <cstdint>

#include "ui/ui_regions.h"

struct Sprite;

inline constexpr int32_t kButtonSlots = 255;
inline constexpr int32_t kButtonFirstFree = 255;  // AddButton: any index above 254
inline constexpr uint32_t kButtonSnapshotBytes = 9228;
inline constexpr uint32_t kButtonRecordBytes = 36;
inline constexpr int32_t kButtonRegionPriority = 16;
inline constexpr int32_t kButtonDrawPriority = 22;
inline constexpr uint32_t kButtonCheckBit = 0x80000000u;

// Button states.
enum ButtonState : int32_t {
  kButtonDisabled = 0,
  kButtonNormal = 1,
  kButtonHovered = 2,
  kButtonLeaving = 3,
  kButtonPressed = 4,
  kButtonAppearing = 5,
  kButtonChecking = 6,
  kButtonChecked = 7,
  kButtonCheckedHovered = 8,
  kButtonCheckedLeaving = 9,
  kButtonUnchecking = 10,
};

// Hover actions.
enum ButtonHoverAction : int32_t {
  kHoverNone = 0,
  kHoverLayerColour = 1,   // target: TextLayer
  kHoverBlockColours = 2,  // target: TextBlock
  kHoverShowSprite = 3,    // target: Sprite
  kHoverOptionScreen = 4,  // the option screen's hover picture
  kHoverMessageCaption = 5,  // the message window's hover caption
};

// What the script (and the save restore) hands to AddButton.
struct ButtonDescriptor {
  int32_t maskHit = 0;           // non-zero: the group's mask gives the area
  const char* imageName = nullptr;
  uint32_t spriteId = 0;         // an existing scene sprite, 0 none
  HitRect rect;                  // game coordinates
  int32_t extra = 0;
  int32_t value = 0;
  uint32_t drawGroup = 0;        // 0: a scene sprite
};

struct ButtonRecord {
  int32_t maskHit = 0;
  uint32_t drawGroup = 0;
  uint32_t checkWord = 0;  // 0 push button; 0x80000000 check button, bit 0 checked
  HitRect rect;
  int32_t extra = 0;
  int32_t value = 0;
  Sprite* sprite = nullptr;
  int32_t state = 0;
  char name[32] = {};
  int32_t hoverAction = 0;
  void* hoverTarget = nullptr;
  uint32_t leave1 = 0, enter1 = 0, leave2 = 0, enter2 = 0;
  bool enabled = false;
};

// The screens above this layer that buttons reach (the option screen's
// hover picture); empty hooks are skipped.
struct ButtonServices {
  Sprite* (*optionHoverSprite)(int32_t groupId, int32_t index) = nullptr;
  void (*optionHoverOff)() = nullptr;
};
ButtonServices& Ui_ButtonServices();

class CButton final : public HitOwner {
 public:
  // regionPriority 0 means 16; a mask name makes the region a per-pixel mask.
  CButton(int32_t groupId, int32_t inputLevel, const char* maskName = nullptr, int32_t regionPriority = 0);
  ~CButton() override;

  // The index, -1 when the group is full or the sprite cannot be made.
  int32_t AddButton(int32_t index, const ButtonDescriptor& d);
  // A button whose sprite comes from a definition into a draw-list group at
  // the given priority (the message window's bars, the backlog's buttons).
  int32_t AddButtonFromDesc(int32_t index, const ButtonDescriptor& d, int32_t drawPriority);
  // The same with a sprite the caller made (made outside the scene); the
  // group takes it over, also when the add fails.
  int32_t AddButtonWithSprite(int32_t index, Sprite* sprite, const ButtonDescriptor& d, int32_t drawPriority);
  int32_t RemoveButton(int32_t index);
  // The sprite is being destroyed by other code: its button goes, the sprite stays.
  int32_t RemoveBySprite(const Sprite* sprite);
  bool MoveButtonTo(int32_t index, int32_t x, int32_t y);
  bool MoveButtonBy(int32_t index, int32_t dx, int32_t dy);
  // apply: send the matching animation state (and ask for its end callback).
  // The index, -1 when unchanged or invalid.
  int32_t SetButtonState(int32_t index, int32_t state, bool apply);
  void Check(int32_t index);
  void Uncheck(int32_t index);
  void ToggleCheck(int32_t index);
  bool IsChecked(int32_t index) const;
  void EnableButton(int32_t index);
  void DisableButton(int32_t index);
  void SetHoverAction(int32_t index, int32_t action, void* target, uint32_t leave1, uint32_t enter1,
                      uint32_t leave2, uint32_t enter2);
  // -2 the first selectable button when none is hovered, -1 none.
  void SetHover(int32_t index) override;
  // The index when the state changed, -1 otherwise (always -1 for a check button).
  int32_t Press(int32_t index);
  // -2 the hovered one: its value, -1 when none.
  int32_t Choose(int32_t index) override;
  // Enter/Space choose the hovered button (*animates = true); arrows move the hover.
  int32_t OnKey(int32_t key, bool* animates);
  // Shows a hidden group (appearing animations) or resumes a suspended one;
  // the value is the after-click action the input handling applies.
  void Show(int32_t value);
  void Hide();
  void Suspend();
  bool IsActive() const { return state_ == 1; }
  bool IsShown() const { return (state_ & 1) != 0; }
  Sprite* GetButtonSprite(int32_t index) const;
  bool GetButtonCentre(int32_t index, int32_t* x, int32_t* y) const;
  // No button hovered, or none of the hovered sprite's animation slots runs.
  bool IsHoverAnimDone() const;

  int32_t HoveredItem() const override { return hovered_; }
  int32_t OwnerId() const override { return group_id_; }

  // --- read-outs --------------------------------------------------------------------
  int32_t GroupId() const { return group_id_; }
  int32_t InputLevel() const { return input_level_; }
  int32_t AfterClickAction() const { return show_value_; }
  int32_t ShowValue() const { return show_value_; }
  int32_t GroupState() const { return state_; }
  int32_t LastPress() const { return last_press_; }
  const ButtonRecord* Button(int32_t index) const;
  int32_t ButtonCount() const;
  const char* MaskName() const { return mask_name_; }
  CHitRegion* Region() const { return region_; }
  void SetInputLevel(int32_t level);

 private:
  friend uint32_t Ui_RestoreButtonGroup(CButton* group, const uint8_t* snapshot, uint32_t size);
  bool Valid(int32_t index) const { return index >= 0 && index < kButtonSlots && buttons_[index]; }
  bool Selectable(int32_t index) const;
  void MoveHover(int32_t from, int32_t to);
  void HoverEnter(int32_t index);
  void HoverLeave(int32_t index);
  int32_t PlaceButton(int32_t index, Sprite* sprite, const ButtonDescriptor& d, bool checkValues);
  void Register(int32_t index);
  void Unregister(int32_t index);
  void FreeButton(int32_t index, bool destroySprite);

  ButtonRecord* buttons_[kButtonSlots] = {};
  int32_t hovered_ = -1;
  int32_t last_press_ = -1;
  int32_t group_id_;
  CHitRegion* region_ = nullptr;
  int32_t state_ = 0;  // bit 0 shown, bit 1 suspended
  int32_t show_value_ = 0;
  int32_t input_level_;
  char mask_name_[32] = {};
  CButton* next_live_ = nullptr;
  CButton* prev_live_ = nullptr;
  friend bool Ui_IsButtonGroup(const void* p);
};

// True while p is a live button group (the animation end callbacks and the
// sprite store's referrer drops check it before they call a group).
bool Ui_IsButtonGroup(const void* p);

// The 9228-byte snapshot: null destination gives the size; 0 when there is
// no group or the capacity is short.
uint32_t Ui_SaveButtonGroup(const CButton* group, uint8_t* destination, uint32_t capacity);
// True when size bytes are one whole snapshot as Ui_SaveButtonGroup writes
// it: the size field equal to size, 255 slots, a terminated mask name that
// stays in the game's folders, used words of 0 or 1 with empty slots all
// zero, 0/1 mask-hit and enabled words, each used slot naming a sprite no
// other slot of the group names, and a state of the two state bits. A save
// reader checks every group with it before anything is torn down.
bool Ui_CheckButtonGroup(const uint8_t* snapshot, uint32_t size);
// Rebuilds the buttons of a snapshot into the (empty) group; the snapshot's
// size field, 0 when the block is refused (no group, short, a bad size).
// A button takes back only a sprite the scene restore made (a live scene
// sprite that the scene save covers); a record whose sprite did not come
// back is left out. A button saved disabled comes back disabled.
uint32_t Ui_RestoreButtonGroup(CButton* group, const uint8_t* snapshot, uint32_t size);
// The snapshot's mask name (copied, at most 31 bytes), empty when refused.
const char* Ui_ButtonGroupName(const uint8_t* snapshot, uint32_t size, char out[32]);
