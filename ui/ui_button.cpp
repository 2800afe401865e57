// Button groups.
//
// [SECTION] live groups, animation ends
// [SECTION] life
// [SECTION] adding and removing
// [SECTION] states, checks, hover
// [SECTION] show, hide, keys
// [SECTION] snapshot
#include "ui/ui_button.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "scene/anm_slots.h"
#include "scene/draw_list.h"
#include "scene/scene_save.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "text/msgwin_window.h"
#include "text/tblock_block.h"
#include "text/tlayer_layer.h"
#include "ui/ui_anim.h"

namespace {

constexpr int32_t kLayersPerLevel = 30;
constexpr int32_t kHoverSpritePriority = 33;
constexpr uint32_t kInvisiblePlaneBlend = 0x13010000u;
constexpr int32_t kKeyEnter = 13, kKeySpace = 32, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;

// Head of a doubly linked list threaded through the groups themselves. The constructor puts a
// group in front and the destructor takes it out, so the list holds no deleted group.
CButton* g_live = nullptr;

// Animation state sent for each button state, and the end callback asked for.
constexpr int32_t kAnimOfState[11] = {11, 2, 3, 4, 5, 1, 6, 7, 8, 9, 10};
// Both tables are indexed by the button state, 0 to 10; a 0 here asks for no callback. State 5,
// for example, sends animation state 1 and asks for callback kind 1.
constexpr int32_t kCallbackOfState[11] = {0, 0, 0, 1, 0, 1, 6, 0, 0, 6, 1};

// Decides at add time whether a button keeps a check mark. With addButton the two values
// 0xFF030003 and 0xFF030004 count as well; IsModeValue leaves them out, so Hide stops their
// animation where it pauses that of the others.
bool IsCheckValue(uint32_t v, bool addButton) {
  if ((v >= 0xFFFF0001u && v <= 0xFFFF0004u) || v == 0xFFFF0101u) return true;
  return addButton && (v == 0xFF030003u || v == 0xFF030004u);
}

bool IsModeValue(uint32_t v) { return (v >= 0xFFFF0001u && v <= 0xFFFF0004u) || v == 0xFFFF0101u; }

void ShowSprite(Sprite* s, bool on) {
  if (s) Spr_SetShowBits(s, on, kSprShowLayer);
}

// Writes byte by byte, lowest first, so a snapshot does not depend on the machine's byte order:
// 0x0102 becomes 02 01 00 00. Get32 is the exact reverse.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

ButtonServices& Ui_ButtonServices() {
  static ButtonServices s;
  return s;
}

// [SECTION] live groups, animation ends
bool Ui_IsButtonGroup(const void* p) {
  // The pointer is only compared, not read, so a caller may ask about a group that has been
  // deleted since.
  if (!p) return false;
  for (CButton* g = g_live; g; g = g->next_live_)
    if (g == p) return true;
  return false;
}

// [SECTION] life
CButton::CButton(int32_t groupId, int32_t inputLevel, const char* maskName, int32_t regionPriority)
    : group_id_(groupId), input_level_(inputLevel) {
  if (maskName) std::snprintf(mask_name_, sizeof mask_name_, "%s", maskName);
  // Priority 0 selects the default. Creation can fail, so the other methods test region_ before
  // using it, and a caller that needs clicks has to check Region() as Dlg_Init does.
  region_ = Hit_Create(regionPriority == 0 ? kButtonRegionPriority : regionPriority, inputLevel);
  if (region_) {
    region_->SetOwner(kHitOwnerButtons, this);
    const bool mask = mask_name_[0] != '\0';
    region_->SetShape(mask ? kHitShapeMask : kHitShapeRects, mask ? mask_name_ : nullptr);
    // A new group is hidden, so its region must take no clicks until Show enables it.
    region_->SetDisabled(true);
  }
  next_live_ = g_live;
  if (g_live) g_live->prev_live_ = this;
  g_live = this;
}

CButton::~CButton() {
  // The region goes first and the pointer is cleared, so that Unregister, reached through
  // FreeButton below, skips it instead of touching a freed region.
  Hit_FreeByOwner(this, -1);
  region_ = nullptr;
  for (int32_t i = 0; i < kButtonSlots; ++i)
    if (buttons_[i]) FreeButton(i, true);
  // Without a predecessor this group should be the head, and the head moves on to the next one.
  if (prev_live_) {
    prev_live_->next_live_ = next_live_;
  } else if (g_live == this) {
    g_live = next_live_;
  }
  if (next_live_) next_live_->prev_live_ = prev_live_;
}

void CButton::SetInputLevel(int32_t level) {
  // The level is kept here as well because AddButton derives the layer of later sprites from it.
  // Buttons already in the group keep the layer they were given.
  input_level_ = level;
  if (region_) region_->SetLevel(level);
}

const ButtonRecord* CButton::Button(int32_t index) const { return Valid(index) ? buttons_[index] : nullptr; }

int32_t CButton::ButtonCount() const {
  int32_t n = 0;
  for (const ButtonRecord* b : buttons_) n += b != nullptr;
  return n;
}

// [SECTION] adding and removing
void CButton::Register(int32_t index) {
  const ButtonRecord* b = buttons_[index];
  // Mask buttons have no rectangle of their own: the region finds them through the mask picture,
  // so there is nothing to set or clear for them.
  if (region_ && b && !b->maskHit) region_->SetRect(b->rect, index);
}

void CButton::Unregister(int32_t index) {
  const ButtonRecord* b = buttons_[index];
  if (region_ && b && !b->maskHit) region_->ClearRect(index);
}

// Empties one slot. With destroySprite false the sprite outlives the button and only its draw list
// entry is removed.
void CButton::FreeButton(int32_t index, bool destroySprite) {
  ButtonRecord* b = buttons_[index];
  if (!b) return;
  // The hover ends while the record still exists, because HoverLeave reads the action and target
  // from it. Unregister needs the record for the same reason.
  if (hovered_ == index) {
    HoverLeave(index);
    hovered_ = -1;
  }
  Unregister(index);
  Sprite* s = b->sprite;
  if (s && destroySprite) {
    Spr_StopAnims(s);
    if (s->referrers) s->referrers->Remove(kSprRefWidget, this);
    // A sprite with a draw group is drawn from that list and is destroyed directly; one without
    // belongs to the scene and is deleted through it.
    if (b->drawGroup) {
      DrawList_Remove(s);
      Spr_Destroy(s, true);
    } else {
      Spr_DeleteIfInScene(s);
    }
  } else if (s && b->drawGroup) {
    DrawList_Remove(s);
  }
  delete b;
  buttons_[index] = nullptr;
}

// Fills an empty slot with a new record. The sprite must not be null, as its name is copied. The
// only failure is a failed allocation: it returns -1 with the slot still empty, and the sprite
// stays with the caller to clean up.
int32_t CButton::PlaceButton(int32_t index, Sprite* sprite, const ButtonDescriptor& d, bool addButton) {
  ButtonRecord* b = new (std::nothrow) ButtonRecord;
  if (!b) return -1;
  buttons_[index] = b;
  b->maskHit = d.maskHit;
  b->drawGroup = d.drawGroup;
  b->sprite = sprite;
  std::snprintf(b->name, sizeof b->name, "%s", sprite->name);
  if (sprite->referrers) sprite->referrers->Add(kSprRefWidget, this);
  // The sprite stays hidden until Show finds the group in state 0, so a button added to a group
  // already on screen is not shown by this call.
  ShowSprite(sprite, false);
  if (!d.maskHit) {
    b->rect = d.rect;
    Register(index);
  }
  b->extra = d.extra;
  b->value = d.value;
  // kButtonCheckBit marks a check button and bit 0 holds its mark, so a new check button starts
  // unchecked.
  b->checkWord = IsCheckValue(static_cast<uint32_t>(d.value), addButton) ? kButtonCheckBit : 0;
  b->enabled = true;
  return index;
}

namespace {

int32_t FirstFree(ButtonRecord* const* buttons) {
  for (int32_t i = 0; i < kButtonSlots; ++i)
    if (!buttons[i]) return i;
  return -1;
}

}  // namespace

int32_t CButton::AddButton(int32_t index, const ButtonDescriptor& d) {
  // A negative index is refused here, while one past the end takes the first free slot.
  // AddButtonWithSprite treats both as a request for a free slot.
  if (index < 0) return -1;
  if (index >= kButtonSlots) index = FirstFree(buttons_);
  if (index < 0) return -1;
  // The old button goes before the new sprite is looked up or made, so a failed add leaves the
  // slot empty rather than restoring the old one.
  if (buttons_[index]) RemoveButton(index);
  Sprite* s = nullptr;
  if (d.spriteId != 0) {
    s = Spr_FindById(d.spriteId);
  } else if (d.drawGroup) {
    if (d.imageName && d.imageName[0]) {
      s = Spr_CreateFromDef(d.imageName, -1, nullptr, 0, true, nullptr);
    } else {
      s = Spr_CreateColourPlane(kInvisiblePlaneBlend, 0, 0, 0);
      // ShowSprite changes only the layer bit, so these two bits stay cleared when the group is
      // shown later.
      if (s) Spr_SetShowBits(s, false, kSprShowSelf | kSprShowSaved);
    }
    if (s && !DrawList_Add(d.drawGroup, kButtonDrawPriority, s)) {
      // Without its entry it would never be drawn: the button still works.
    }
  } else if (d.imageName && d.imageName[0]) {
    // Each input level has a band of 30 layers: a group at level 2 puts its sprites on layer 60.
    s = Spr_AddFromDefGetSprite(d.imageName, -1, 0, input_level_ * kLayersPerLevel);
  }
  if (!s) return -1;
  const int32_t r = PlaceButton(index, s, d, true);
  if (r < 0 && d.drawGroup) {
    DrawList_Remove(s);
    Spr_Destroy(s, true);
  }
  return r;
}

// Takes over the sprite from the call on: when no slot is free or the record cannot be made, the
// sprite is destroyed here and the caller must not use it again.
int32_t CButton::AddButtonWithSprite(int32_t index, Sprite* sprite, const ButtonDescriptor& d,
                                     int32_t drawPriority) {
  if (!sprite) return -1;
  if (index < 0 || index >= kButtonSlots) index = FirstFree(buttons_);
  if (index < 0) {
    Spr_Destroy(sprite, true);
    return -1;
  }
  if (buttons_[index]) RemoveButton(index);
  ButtonDescriptor desc = d;
  // The group is filled in on a copy because FreeButton later reads it from the record to decide
  // how the sprite is destroyed.
  if (!desc.drawGroup) desc.drawGroup = kDrawGroupMessageButtons;
  DrawList_Add(desc.drawGroup, drawPriority, sprite);
  // The message window's auto and skip buttons (0xFF030003, 0xFF030004)
  // come this way and must show their modes checked, as AddButton's would.
  const int32_t r = PlaceButton(index, sprite, desc, true);
  if (r < 0) {
    DrawList_Remove(sprite);
    Spr_Destroy(sprite, true);
  }
  return r;
}

int32_t CButton::AddButtonFromDesc(int32_t index, const ButtonDescriptor& d, int32_t drawPriority) {
  Sprite* s = d.imageName ? Spr_CreateFromDef(d.imageName, -1, nullptr, 0, true, nullptr) : nullptr;
  if (!s) return -1;
  return AddButtonWithSprite(index, s, d, drawPriority);
}

// Returns 1 for an empty or invalid slot too, so the result does not tell whether a button was
// there.
int32_t CButton::RemoveButton(int32_t index) {
  if (Valid(index)) FreeButton(index, true);
  return 1;
}

int32_t CButton::RemoveBySprite(const Sprite* sprite) {
  if (!sprite) return 1;
  for (int32_t i = 0; i < kButtonSlots; ++i) {
    if (buttons_[i] && buttons_[i]->sprite == sprite) {
      // The caller keeps the sprite. The search stops at the first match, as a sprite is expected
      // to serve one button.
      FreeButton(i, false);
      break;
    }
  }
  return 1;
}

bool CButton::MoveButtonTo(int32_t index, int32_t x, int32_t y) {
  if (!Valid(index) || buttons_[index]->maskHit) return false;
  // Turned into a relative move so that sprite and rectangle shift by the same amount: with the
  // left edge at 100, x = 130 gives dx = 30.
  return MoveButtonBy(index, x - buttons_[index]->rect.left, y - buttons_[index]->rect.top);
}

bool CButton::MoveButtonBy(int32_t index, int32_t dx, int32_t dy) {
  if (!Valid(index) || buttons_[index]->maskHit) return false;
  ButtonRecord* b = buttons_[index];
  if (b->sprite) Spr_ShiftPos(b->sprite, static_cast<float>(dx), static_cast<float>(dy), false);
  // The region is told to drop the old rectangle before the record changes. A disabled button has
  // none registered; EnableButton will register the moved one.
  if (b->enabled) Unregister(index);
  b->rect = HitRect{b->rect.left + dx, b->rect.top + dy, b->rect.right + dx, b->rect.bottom + dy};
  if (b->enabled) Register(index);
  return true;
}

// [SECTION] states, checks, hover
int32_t CButton::SetButtonState(int32_t index, int32_t state, bool apply) {
  if (!Valid(index) || state < 0 || state > 10) return -1;
  ButtonRecord* b = buttons_[index];
  if (b->state == state) return -1;
  b->state = state;
  if (!apply || !b->sprite) return index;
  Spr_SetAnimState(b->sprite, kAnimOfState[state]);
  const int32_t kind = kCallbackOfState[state];
  // A button whose picture has no animation for the state would wait for an
  // end that never comes: it rests at once.
  if (kind != 0 && !Ui_PlayEndCallback(b->sprite, kind, this, index) && kind == 1) b->state = kButtonNormal;
  return index;
}

bool CButton::IsChecked(int32_t index) const { return Valid(index) && buttons_[index]->checkWord == (kButtonCheckBit | 1u); }

void CButton::Check(int32_t index) {
  if (!Valid(index) || !(buttons_[index]->checkWord & kButtonCheckBit)) return;
  // The mark is set even on a disabled button, which then also takes the checked look.
  buttons_[index]->checkWord |= 1u;
  SetButtonState(index, index == hovered_ ? kButtonCheckedHovered : kButtonChecked, true);
}

void CButton::Uncheck(int32_t index) {
  if (!Valid(index) || !(buttons_[index]->checkWord & kButtonCheckBit)) return;
  buttons_[index]->checkWord &= ~1u;
  // A disabled button loses its mark but keeps its present look; EnableButton later chooses the
  // look from the mark.
  if (buttons_[index]->enabled)
    SetButtonState(index, index == hovered_ ? kButtonHovered : kButtonNormal, true);
}

void CButton::ToggleCheck(int32_t index) {
  if (IsChecked(index)) {
    Uncheck(index);
  } else {
    Check(index);
  }
}

void CButton::EnableButton(int32_t index) {
  if (!Valid(index) || buttons_[index]->enabled) return;
  ButtonRecord* b = buttons_[index];
  SetButtonState(index, IsChecked(index) ? kButtonChecked : kButtonNormal, true);
  b->enabled = true;
  Register(index);
}

void CButton::DisableButton(int32_t index) {
  if (!Valid(index) || !buttons_[index]->enabled) return;
  // The hover moves off while the button still counts as enabled, since MoveHover skips the
  // leaving step for a disabled one and would leave its hover sprite or colours in place.
  if (hovered_ == index) MoveHover(index, -1);
  // A checked button keeps the checked look while disabled, so the player still sees which choice
  // is set.
  SetButtonState(index, IsChecked(index) ? kButtonChecked : kButtonDisabled, true);
  Unregister(index);
  buttons_[index]->enabled = false;
}

bool CButton::Selectable(int32_t index) const {
  if (!Valid(index) || !buttons_[index]->enabled) return false;
  // A check button whose checking animation ended rests in 6 or 9 (its end
  // reports nothing); it stays within reach of the keys.
  switch (buttons_[index]->state) {
    case kButtonNormal: case kButtonHovered: case kButtonChecking: case kButtonChecked:
    case kButtonCheckedHovered: case kButtonCheckedLeaving:
      return true;
    default:
      return false;
  }
}

// Applies the hover effect set by SetHoverAction. The index must name an existing button;
// HoverLeave has the same condition and undoes the effect.
void CButton::HoverEnter(int32_t index) {
  ButtonRecord* b = buttons_[index];
  switch (b->hoverAction) {
    case kHoverLayerColour: {
      const uint32_t c[4] = {b->enter1, b->enter1, b->enter1, b->enter1};
      Txt_SetLayerColours(static_cast<TextLayer*>(b->hoverTarget), c);
      break;
    }
    case kHoverBlockColours:
      Txt_SetBlockColours(static_cast<TextBlock*>(b->hoverTarget), b->enter1, b->enter2);
      break;
    case kHoverShowSprite:
      if (auto* s = static_cast<Sprite*>(b->hoverTarget)) {
        DrawList_Add(b->drawGroup ? b->drawGroup : kDrawGroupMessageButtons, kHoverSpritePriority, s);
        Spr_RestartAnims(s, 0);
      }
      break;
    case kHoverOptionScreen:
      if (auto fn = Ui_ButtonServices().optionHoverSprite) {
        if (Sprite* s = fn(group_id_, index)) {
          DrawList_Add(b->drawGroup, 0, s);
          Spr_RestartAnims(s, 0);
        }
      }
      break;
    case kHoverMessageCaption:
      // A checked button does not get the message window's cursor. HoverLeave does not repeat this
      // test, because the mark may have been set after the cursor was shown.
      if (!IsChecked(index) && g_MessageWindow) {
        if (Sprite* s = g_MessageWindow->MoveHoverCursor(index)) {
          DrawList_Remove(s);
          DrawList_Add(kDrawGroupMessageButtons, 0, s);
          Spr_RestartAnims(s, 0);
        }
      }
      break;
    default:
      break;
  }
}

void CButton::HoverLeave(int32_t index) {
  ButtonRecord* b = buttons_[index];
  switch (b->hoverAction) {
    case kHoverLayerColour: {
      const uint32_t c[4] = {b->leave1, b->leave1, b->leave1, b->leave1};
      Txt_SetLayerColours(static_cast<TextLayer*>(b->hoverTarget), c);
      break;
    }
    case kHoverBlockColours:
      Txt_SetBlockColours(static_cast<TextBlock*>(b->hoverTarget), b->leave1, b->leave2);
      break;
    case kHoverShowSprite:
      if (auto* s = static_cast<Sprite*>(b->hoverTarget)) {
        DrawList_Remove(s);
        Spr_StopAnims(s);
      }
      break;
    case kHoverOptionScreen:
      if (auto fn = Ui_ButtonServices().optionHoverOff) fn();
      break;
    case kHoverMessageCaption:
      if (g_MessageWindow) {
        if (Sprite* s = g_MessageWindow->HoverCursor()) {
          DrawList_Remove(s);
          Spr_StopAnims(s);
        }
      }
      break;
    default:
      break;
  }
}

// All hover changes pass through here except the resets in FreeButton and Hide; -1 stands for no
// button. The old button is left before the new one is entered, because both may use one shared
// sprite, such as the message window's cursor, and leaving last would remove it again.
void CButton::MoveHover(int32_t from, int32_t to) {
  if (from == to) return;
  if (Valid(from) && buttons_[from]->enabled) {
    SetButtonState(from, IsChecked(from) ? kButtonCheckedLeaving : kButtonLeaving, true);
    HoverLeave(from);
  }
  // A disabled target is still recorded as hovered but gets neither the look nor the effect, and
  // Choose and OnKey then refuse to press it.
  hovered_ = to;
  if (Valid(to) && buttons_[to]->enabled) {
    SetButtonState(to, IsChecked(to) ? kButtonCheckedHovered : kButtonHovered, true);
    HoverEnter(to);
  }
}

// Only stores the action. A button that is hovered at this moment shows it at its next enter, and
// the next leave already uses the new values.
void CButton::SetHoverAction(int32_t index, int32_t action, void* target, uint32_t leave1, uint32_t enter1,
                             uint32_t leave2, uint32_t enter2) {
  if (!Valid(index)) return;
  ButtonRecord* b = buttons_[index];
  b->hoverAction = action;
  b->hoverTarget = target;
  b->leave1 = leave1;
  b->enter1 = enter1;
  b->leave2 = leave2;
  b->enter2 = enter2;
}

void CButton::SetHover(int32_t index) {
  if (!IsActive()) return;
  // -2 asks for the first selectable button, but only when none is hovered; -1 clears the hover.
  if (index == -2) {
    if (hovered_ != -1) return;
    index = -1;
    for (int32_t i = 0; i < kButtonSlots; ++i) {
      if (Selectable(i)) {
        index = i;
        break;
      }
    }
    if (index < 0) return;
  }
  if (index != -1 && !Valid(index)) return;
  MoveHover(hovered_, index);
}

// A check button flips its mark and returns -1, so last_press_ names only plain buttons. A plain
// one returns its index, or -1 when it is already in the pressed state.
int32_t CButton::Press(int32_t index) {
  if (!Valid(index) || !buttons_[index]->enabled) return -1;
  ButtonRecord* b = buttons_[index];
  if (b->checkWord & kButtonCheckBit) {
    if (b->checkWord & 1u) {
      b->checkWord &= ~1u;
      SetButtonState(index, kButtonUnchecking, true);
    } else {
      b->checkWord |= 1u;
      SetButtonState(index, kButtonChecking, true);
    }
    return -1;
  }
  return SetButtonState(index, kButtonPressed, true);
}

// Hovers the given button, then presses it; -2 presses the one already hovered. The result is the
// button's value and not its index, and a check button gives its value too although Press returned
// -1 for it. Passing -1 clears the hover and chooses nothing.
int32_t CButton::Choose(int32_t index) {
  if (!IsActive()) return -1;
  if (index != -2 && index != hovered_) {
    if (index != -1 && !Valid(index)) return -1;
    MoveHover(hovered_, index);
  }
  if (!Valid(hovered_) || !buttons_[hovered_]->enabled) return -1;
  last_press_ = Press(hovered_);
  return buttons_[hovered_]->value;
}

// [SECTION] show, hide, keys
int32_t CButton::OnKey(int32_t key, bool* animates) {
  if (animates) *animates = false;
  if (!IsActive()) return -1;
  const bool enter = key == kKeyEnter || key == kKeySpace;
  if (hovered_ == -1) {
    // With nothing hovered, the first key other than Enter or Space only picks a starting button,
    // and Enter and Space do nothing.
    if (!enter) SetHover(-2);
    return -1;
  }
  if (enter) {
    if (!Selectable(hovered_)) return -1;
    last_press_ = Press(hovered_);
    if (animates) *animates = true;
    return buttons_[hovered_]->value;
  }
  int32_t step = 0;
  if (key == kKeyLeft || key == kKeyUp) step = -1;
  if (key == kKeyRight || key == kKeyDown) step = 1;
  if (step == 0) return -1;
  int32_t i = hovered_;
  for (int32_t n = 0; n < kButtonSlots; ++n) {
    // Adding kButtonSlots keeps the left side from going negative: from slot 0, step -1 gives the
    // last slot. The search passes over empty and unselectable slots and stops after one full
    // round, leaving the hover where it was.
    i = (i + step + kButtonSlots) % kButtonSlots;
    if (i == hovered_) break;
    if (Selectable(i)) {
      MoveHover(hovered_, i);
      break;
    }
  }
  return -1;
}

// Bit 1 of state_ means shown and bit 2 suspended. State 0 gets the full start below, a suspended
// group only gets its region back (3 becomes 1), and a group already shown takes just the new
// value.
void CButton::Show(int32_t value) {
  if (state_ == 0) {
    for (int32_t i = 0; i < kButtonSlots; ++i) {
      ButtonRecord* b = buttons_[i];
      if (!b) continue;
      ShowSprite(b->sprite, true);
      // A disabled button becomes visible as well, but keeps the state it was given when it was
      // disabled.
      if (!b->enabled) continue;
      const bool checkWithAnim = (b->checkWord & kButtonCheckBit) && Spr_IsAnimPlaying(b->sprite);
      b->state = -1;  // the state is sent afresh
      SetButtonState(i, checkWithAnim ? kButtonNormal : kButtonAppearing, true);
    }
    if (region_) region_->SetDisabled(false);
    state_ = 1;
    MoveHover(hovered_, -1);
  } else if (state_ & 2) {
    state_ &= ~2;
    if (region_) region_->SetDisabled(false);
    MoveHover(hovered_, -1);
  }
  show_value_ = value;
}

void CButton::Hide() {
  if (!(state_ & 1)) return;
  if (region_) region_->SetDisabled(true);
  // The hover ends before the animations are stopped below, so the leaving animation it starts is
  // not left running on a hidden sprite.
  MoveHover(hovered_, -1);
  for (ButtonRecord* b : buttons_) {
    if (!b) continue;
    ShowSprite(b->sprite, false);
    if ((b->checkWord & kButtonCheckBit) && IsModeValue(static_cast<uint32_t>(b->value))) {
      Spr_PauseAnims(b->sprite, true, true);
    } else {
      Spr_StopAnims(b->sprite);
    }
    // Marks do not survive hiding: the owner has to call Check again after the next Show.
    b->checkWord &= ~1u;
  }
  state_ = 0;
  hovered_ = -1;
}

void CButton::Suspend() {
  // The sprites and the hover stay as they are; only clicks are cut off, until Show clears the
  // bit.
  state_ |= 2;
  if (region_) region_->SetDisabled(true);
}

Sprite* CButton::GetButtonSprite(int32_t index) const { return Valid(index) ? buttons_[index]->sprite : nullptr; }

bool CButton::GetButtonCentre(int32_t index, int32_t* x, int32_t* y) const {
  if (!Valid(index)) return false;
  const HitRect& r = buttons_[index]->rect;
  // The confirm dialog's "yes" rectangle, 209 to 471 by 406 to 462, gives (340, 434). A mask
  // button has no rectangle set by PlaceButton, so its centre says nothing about its picture.
  if (x) *x = (r.left + r.right) / 2;
  if (y) *y = (r.top + r.bottom) / 2;
  return true;
}

bool CButton::IsHoverAnimDone() const {
  // Looks at the hovered button and not at last_press_; with none hovered there is nothing to wait
  // for. The confirm dialog holds back its answer until this is true.
  if (!Valid(hovered_)) return true;
  return !Ui_AnimRunning(buttons_[hovered_]->sprite);
}

// [SECTION] snapshot
uint32_t Ui_SaveButtonGroup(const CButton* group, uint8_t* d, uint32_t capacity) {
  if (!group) return 0;
  // A null buffer asks for the size needed; a buffer that is too small gives 0 and is left
  // untouched.
  if (!d) return kButtonSnapshotBytes;
  if (capacity < kButtonSnapshotBytes) return 0;
  // Unused records must be all zero, as Ui_CheckButtonGroup refuses anything else in them. The
  // zeros also end the mask name, of which 31 bytes are copied into a field of 32.
  std::memset(d, 0, kButtonSnapshotBytes);
  Put32(d, kButtonSnapshotBytes);
  Put32(d + 4, kButtonSlots);
  std::memcpy(d + 8, group->MaskName(), 31);
  for (int32_t i = 0; i < kButtonSlots; ++i) {
    const ButtonRecord* b = group->Button(i);
    if (!b) continue;
    uint8_t* r = d + 40 + size_t(i) * kButtonRecordBytes;
    // Nine words of four bytes: in use, mask hit, sprite id, the four edges, enabled, value. Check
    // marks and hover actions are not stored.
    const uint32_t words[9] = {1, uint32_t(b->maskHit), b->sprite ? b->sprite->id : 0u,
                               uint32_t(b->rect.left), uint32_t(b->rect.top), uint32_t(b->rect.right),
                               uint32_t(b->rect.bottom), b->enabled ? 1u : 0u, uint32_t(b->value)};
    for (int w = 0; w < 9; ++w) Put32(r + 4 * w, words[w]);
  }
  Put32(d + 9220, uint32_t(group->GroupState()));
  Put32(d + 9224, uint32_t(group->ShowValue()));
  return kButtonSnapshotBytes;
}

// Tests a snapshot without changing anything, so a caller can refuse a bad one before any group is
// built from it.
bool Ui_CheckButtonGroup(const uint8_t* s, uint32_t size) {
  if (!s || size != kButtonSnapshotBytes) return false;
  if (Get32(s) != kButtonSnapshotBytes || Get32(s + 4) != uint32_t(kButtonSlots)) return false;
  const char* mask = reinterpret_cast<const char*>(s + 8);
  if (mask[0] != '\0' && !Spr_IsSafeAssetName(mask, 32)) return false;
  if (std::memchr(mask, 0, 32) == nullptr) return false;
  uint32_t ids[kButtonSlots];
  int32_t used = 0;
  for (int32_t i = 0; i < kButtonSlots; ++i) {
    const uint8_t* r = s + 40 + size_t(i) * kButtonRecordBytes;
    const uint32_t inUse = Get32(r);
    if (inUse == 0) {
      for (uint32_t b = 4; b < kButtonRecordBytes; ++b)
        if (r[b] != 0) return false;
      continue;
    }
    // The in-use, mask and enabled words are plain flags, so any value above 1 means damaged data.
    if (inUse != 1 || Get32(r + 4) > 1 || Get32(r + 28) > 1) return false;
    const uint32_t id = Get32(r + 8);
    // Two buttons on one sprite would leave the second holding it after the
    // first let it go.
    if (id == 0) return false;
    for (int32_t k = 0; k < used; ++k)
      if (ids[k] == id) return false;
    ids[used++] = id;
  }
  // Only the shown and suspended bits may be set, which makes 3 the highest valid state.
  return Get32(s + 9220) <= 3;
}

// Refills a group the caller has made; the sprites must be back in the scene first, since records
// find them by id. Only the size words are checked here, the rest being left to
// Ui_CheckButtonGroup. Skipped records do not change the result.
uint32_t Ui_RestoreButtonGroup(CButton* group, const uint8_t* s, uint32_t size) {
  if (!group || !s || size < kButtonSnapshotBytes) return 0;
  if (Get32(s) != kButtonSnapshotBytes || Get32(s + 4) != uint32_t(kButtonSlots)) return 0;
  for (int32_t i = 0; i < kButtonSlots; ++i) {
    const uint8_t* r = s + 40 + size_t(i) * kButtonRecordBytes;
    if (Get32(r) == 0) continue;
    ButtonDescriptor d;
    d.maskHit = int32_t(Get32(r + 4));
    d.spriteId = Get32(r + 8);
    d.rect = HitRect{int32_t(Get32(r + 12)), int32_t(Get32(r + 16)), int32_t(Get32(r + 20)), int32_t(Get32(r + 24))};
    d.extra = int32_t(Get32(r + 28));
    d.value = int32_t(Get32(r + 32));
    // A record whose sprite did not come back with the scene has nothing to
    // show; an id that now names a sprite of the system (the message window,
    // another widget) must not be taken over.
    const Sprite* sprite = d.spriteId ? Spr_FindById(d.spriteId) : nullptr;
    if (!sprite || !Spr_IsLive(sprite) || sprite->parent || !Spr_IsDrawableKind(sprite)) continue;
    // The index is compared because a failed add returns -1, and then there is no button to
    // disable.
    if (group->AddButton(i, d) == i && Get32(r + 28) == 0) group->DisableButton(i);
  }
  const uint32_t state = Get32(s + 9220);
  // Show comes after the buttons are in place, because it reveals their sprites and sends their
  // states. Suspend comes last, as Show would clear its bit again: a saved 3 ends as 3.
  if (state & 1) group->Show(int32_t(Get32(s + 9224)));
  if (state & 2) group->Suspend();
  return kButtonSnapshotBytes;
}

const char* Ui_ButtonGroupName(const uint8_t* snapshot, uint32_t size, char out[32]) {
  // The result is a terminated string in every case: empty for a snapshot that does not fit,
  // otherwise at most 31 characters.
  out[0] = '\0';
  if (!snapshot || size < kButtonSnapshotBytes || Get32(snapshot) != kButtonSnapshotBytes) return out;
  std::memcpy(out, snapshot + 8, 31);
  out[31] = '\0';
  return out;
}
