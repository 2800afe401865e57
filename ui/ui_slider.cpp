// Sliders.
//
// [SECTION] live sliders, sprites
// [SECTION] set-up and items
// [SECTION] position and the thumb
// [SECTION] hover, choose, drag, keys
// [SECTION] show, hide, targets
// [SECTION] snapshot
#include "ui/ui_slider.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/base/cfg_settings.h"
#include "core/vm/vm_value.h"
#include "scene/anm_player.h"
#include "scene/anm_slots.h"
#include "scene/draw_list.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "sound/snd_services.h"
#include "ui/ui_anim.h"

namespace {

constexpr int32_t kLayersPerLevel = 30;
constexpr int32_t kSpriteLayerInLevel = 22;
constexpr int32_t kHoverPriority = 33;
constexpr int32_t kScreenW = 1024, kScreenH = 614;
constexpr int32_t kKeyPageUp = 33, kKeyPageDown = 34, kKeyEnd = 35, kKeyHome = 36, kKeyLeft = 37, kKeyUp = 38,
                  kKeyRight = 39, kKeyDown = 40;
// Item animation states and end callbacks.
constexpr int32_t kItemAnim[6] = {11, 2, 3, 4, 5, 1};
constexpr int32_t kItemCallback[6] = {0, 0, 0, 2, 8, 2};

CScrollBar* g_live = nullptr;

void ShowSprite(Sprite* s, bool on) {
  if (s) Spr_SetShowBits(s, on, kSprShowLayer);
}

HitRect Offset(const HitRect& r, int32_t x, int32_t y) { return HitRect{r.left + x, r.top + y, r.right + x, r.bottom + y}; }

int32_t Scale(int64_t a, int64_t b, int64_t c) { return c == 0 ? 0 : static_cast<int32_t>(a * b / c); }

}  // namespace

bool Ui_IsScrollBar(const void* p) {
  if (!p) return false;
  for (CScrollBar* s = g_live; s; s = s->next_live_)
    if (s == p) return true;
  return false;
}

// [SECTION] live sliders, sprites
CScrollBar::CScrollBar(int32_t sliderId, int32_t inputLevel) : slider_id_(sliderId), input_level_(inputLevel) {
  next_live_ = g_live;
  if (g_live) g_live->prev_live_ = this;
  g_live = this;
}

CScrollBar::~CScrollBar() {
  Hit_FreeByOwner(this, -1);
  region_ = nullptr;
  FreeSprites();
  if (prev_live_) {
    prev_live_->next_live_ = next_live_;
  } else if (g_live == this) {
    g_live = next_live_;
  }
  if (next_live_) next_live_->prev_live_ = prev_live_;
}

namespace {

void DestroySprite(Sprite*& s, uint32_t drawGroup) {
  if (!s) return;
  Spr_StopAnims(s);
  if (drawGroup) {
    DrawList_Remove(s);
    Spr_Destroy(s, true);
  } else {
    Spr_DeleteIfInScene(s);
  }
  s = nullptr;
}

}  // namespace

void CScrollBar::FreeSprites() {
  for (ScrollItemRecord*& it : items_) {
    if (!it) continue;
    DestroySprite(it->sprite, it->drawGroup);
    if (it->hoverSprite) {
      DrawList_Remove(it->hoverSprite);
      Spr_StopAnims(it->hoverSprite);
      DestroySprite(it->hoverSprite, 1);
    }
    delete it;
    it = nullptr;
  }
  DestroySprite(record_.barSprite, record_.drawGroup);
  DestroySprite(record_.thumbSprite, record_.drawGroup);
  has_record_ = false;
}

Sprite* CScrollBar::MakeSprite(const char* name) {
  if (!name || !name[0]) return nullptr;
  Sprite* s = nullptr;
  if (record_.drawGroup) {
    s = Spr_CreateFromDef(name, -1, nullptr, 0, true, nullptr);
    if (s) DrawList_Add(record_.drawGroup, kSliderDrawPriority, s);
  } else {
    const uint32_t id = Spr_AddFromDefAtLayer(name, -1, input_level_ * kLayersPerLevel + kSpriteLayerInLevel, 0, nullptr);
    s = id ? Spr_FindById(id) : nullptr;
  }
  ShowSprite(s, false);
  return s;
}

// [SECTION] set-up and items
int32_t CScrollBar::SetupBar(const ScrollBarRecord& record) {
  FreeSprites();
  record_ = record;
  record_.barImage[31] = record_.thumbImage[31] = '\0';
  Sprite* bar = MakeSprite(record_.barImage);
  Sprite* thumb = bar ? MakeSprite(record_.thumbImage) : nullptr;
  return Finish(bar, thumb) ? 1 : 0;
}

int32_t CScrollBar::SetupBarWithSprites(const ScrollBarRecord& record, Sprite* bar, Sprite* thumb,
                                        int32_t drawPriority) {
  FreeSprites();
  record_ = record;
  if (!record_.drawGroup) record_.drawGroup = kDrawGroupBacklog;
  for (Sprite* s : {bar, thumb}) {
    if (!s) continue;
    DrawList_Add(record_.drawGroup, drawPriority, s);
    ShowSprite(s, false);
  }
  return Finish(bar, thumb) ? 1 : 0;
}

bool CScrollBar::Finish(Sprite* bar, Sprite* thumb) {
  record_.barSprite = bar;
  record_.thumbSprite = thumb;
  if (!bar || !thumb) {
    FreeSprites();
    record_ = ScrollBarRecord{};
    return false;
  }
  ScrollBarRecord& r = record_;
  if (r.flags & kSliderBarPosGiven) {
    Spr_SetPos(bar, float(r.barX), float(r.barY), false);
  } else {
    Spr_GetPosInt(bar, &r.barX, &r.barY);
    int32_t w = 0, h = 0;
    Spr_GetSize(bar, &w, &h);
    r.barRect = HitRect{0, 0, w, h};
  }
  r.barAbs = Offset(r.barRect, r.barX, r.barY);
  if (r.flags & kSliderThumbPosGiven) {
    Spr_SetPos(thumb, float(r.thumbX), float(r.thumbY), false);
  } else {
    int32_t w = 0, h = 0;
    Spr_GetSize(thumb, &w, &h);
    const int32_t bw = r.barRect.right - r.barRect.left, bh = r.barRect.bottom - r.barRect.top;
    switch (r.axis) {
      case 0: r.thumbX = r.barX + (bw - w) / 2; r.thumbY = r.barY; break;
      case 1: r.thumbX = r.barX; r.thumbY = r.barY + (bh - h) / 2; break;
      case 2: r.thumbX = r.barX + (bw - w) / 2; r.thumbY = r.barAbs.bottom - h; break;
      default: r.thumbX = r.barAbs.right - w; r.thumbY = r.barY + (bh - h) / 2; break;
    }
    r.thumbRect = HitRect{0, 0, w, h};
    r.track = std::max(0, Vertical() ? bh - h : bw - w);
    Spr_SetPos(thumb, float(r.thumbX), float(r.thumbY), false);
  }
  if (r.track < 0) r.track = 0;
  thumb_x_ = r.thumbX;
  thumb_y_ = r.thumbY;
  r.thumbAbs = Offset(r.thumbRect, thumb_x_, thumb_y_);

  // Origin and range: from the record, else by the target.
  if (r.flags & kSliderRangeGiven) {
    origin_ = r.origin;
    range_ = std::max(0, r.rangeEnd - r.origin);
  } else {
    int32_t line = 1, page = 5;
    origin_ = 0;
    switch (r.targetKind) {
      case kSliderTargetVariable:
        // A variable needs its range from the script; without one the
        // track gives a unit a pixel, never a range of 0 that would divide.
        range_ = std::max(1, r.track);
        break;
      case kSliderTargetScroll: {
        Sprite* target = Spr_FindById(static_cast<uint32_t>(r.target));
        int32_t w = 0, h = 0;
        Spr_GetSize(target, &w, &h);
        // A vertical bar scrolls the sprite vertically: its height counts.
        range_ = std::max(0, Vertical() ? h - kScreenH : w - kScreenW);
        page = std::max(1, range_ / 10);
        line = std::max(1, range_ / 100);
        if (target) {
          float x = 0, y = 0;
          Spr_GetPos(target, &x, &y);
          Spr_SetPos(target, r.axis == 0 ? x : 0.0f, r.axis == 0 ? 0.0f : y, false);
        }
        break;
      }
      case kSliderTargetAlpha: range_ = 255; page = 32; break;
      case kSliderTargetBgm:
      case kSliderTargetVoice:
      case kSliderTargetSe: range_ = 10000; page = 2000; line = 100; break;
      default: range_ = 255; break;
    }
    if (!(r.flags & kSliderStepsGiven)) {
      r.lineStep = line;
      r.pageStep = page;
    }
  }
  if (!region_) {
    region_ = Hit_Create(kSliderRegionPriority, input_level_);
    if (region_) {
      region_->SetOwner(kHitOwnerSlider, this);
      region_->SetShape(kHitShapeRects, nullptr);
      region_->SetDisabled(!shown_);
    }
  }
  if (region_) {
    region_->SetRect(r.barAbs, kHitItemTrack);
    region_->SetRect(r.thumbAbs, kHitItemThumb);
  }
  has_record_ = true;
  position_ = 0;
  PlaceThumb();
  return true;
}

int32_t CScrollBar::SetRange(int32_t origin, int32_t end) {
  origin_ = origin;
  range_ = end == 0 ? record_.track : std::max(0, end - origin);
  record_.origin = origin;
  record_.rangeEnd = origin + range_;
  record_.flags |= kSliderRangeGiven;
  Clamp();
  PlaceThumb();
  return range_;
}

int32_t CScrollBar::GetSteps(int32_t* line, int32_t* page) const {
  if (line) *line = record_.lineStep;
  if (page) *page = record_.pageStep;
  return (record_.flags & kSliderStepsGiven) ? 1 : 0;
}

const ScrollItemRecord* CScrollBar::Item(int32_t index) const {
  return index >= 0 && index < kSliderItems ? items_[index] : nullptr;
}

int32_t CScrollBar::ItemCount() const {
  int32_t n = 0;
  for (const ScrollItemRecord* it : items_) n += it != nullptr;
  return n;
}

int32_t CScrollBar::RegisterItem(int32_t slot) {
  ScrollItemRecord* it = items_[slot];
  Sprite* s = it->sprite;
  if (it->flags & 1) {
    Spr_SetPos(s, float(it->x), float(it->y), false);
  } else {
    Spr_GetPosInt(s, &it->x, &it->y);
    int32_t w = 0, h = 0;
    Spr_GetSize(s, &w, &h);
    it->rect = HitRect{0, 0, w, h};
  }
  it->abs = Offset(it->rect, it->x, it->y);
  if (region_) region_->SetRect(it->abs, slot);
  if (shown_) {
    ShowSprite(s, true);
    SetItemState(slot, 5, true);
  }
  return 1;
}

int32_t CScrollBar::AddItem(const ScrollItemRecord& item) {
  int32_t slot = -1;
  for (int32_t i = 0; i < kSliderItems && slot < 0; ++i)
    if (!items_[i]) slot = i;
  if (slot < 0) return 0;
  ScrollItemRecord copy = item;
  copy.image[31] = copy.hoverImage[31] = '\0';
  copy.drawGroup = record_.drawGroup;
  Sprite* s = MakeSprite(copy.image);
  if (!s) return 0;
  ScrollItemRecord* it = new (std::nothrow) ScrollItemRecord(copy);
  if (!it) {
    DestroySprite(s, copy.drawGroup);
    return 0;
  }
  it->sprite = s;
  it->state = 0;
  it->hoverSprite = copy.hoverImage[0] ? Spr_CreateFromDef(copy.hoverImage, -1, nullptr, 0, true, nullptr) : nullptr;
  items_[slot] = it;
  return RegisterItem(slot);
}

int32_t CScrollBar::AddItemWithSprites(const ScrollItemRecord& item, Sprite* sprite, Sprite* hover,
                                       int32_t drawPriority) {
  int32_t slot = -1;
  for (int32_t i = 0; i < kSliderItems && slot < 0; ++i)
    if (!items_[i]) slot = i;
  ScrollItemRecord* it = slot >= 0 && sprite ? new (std::nothrow) ScrollItemRecord(item) : nullptr;
  if (!it) {
    if (sprite) Spr_Destroy(sprite, true);
    if (hover) Spr_Destroy(hover, true);
    return 0;
  }
  it->drawGroup = record_.drawGroup ? record_.drawGroup : kDrawGroupBacklog;
  it->sprite = sprite;
  it->hoverSprite = hover;
  it->state = 0;
  DrawList_Add(it->drawGroup, drawPriority, sprite);
  ShowSprite(sprite, false);
  items_[slot] = it;
  return RegisterItem(slot);
}

// [SECTION] position and the thumb
void CScrollBar::Clamp() { position_ = std::clamp(position_, 0, std::max(0, range_)); }

int32_t CScrollBar::ThumbCoordinate() const { return Vertical() ? thumb_y_ : thumb_x_; }

void CScrollBar::MoveThumbTo(int32_t c) {
  if (Vertical()) {
    thumb_y_ = c;
  } else {
    thumb_x_ = c;
  }
  if (record_.thumbSprite) Spr_SetPos(record_.thumbSprite, float(thumb_x_), float(thumb_y_), false);
  record_.thumbAbs = Offset(record_.thumbRect, thumb_x_, thumb_y_);
  if (region_) region_->SetRect(record_.thumbAbs, kHitItemThumb);
}

void CScrollBar::PlaceThumb() {
  if (!has_record_) return;
  const int32_t along = Scale(record_.track, position_, range_);
  MoveThumbTo(Reversed() ? TrackStart() - along : TrackStart() + along);
}

// A thumb coordinate along the axis, clamped to the track, gives the position.
void CScrollBar::SetCoordinate(int32_t c) {
  const int32_t start = TrackStart(), track = record_.track;
  if (!Reversed()) {
    if (c <= start) {
      c = start;
      position_ = 0;
    } else if (c >= start + track) {
      c = start + track;
      position_ = range_;
    } else {
      position_ = Scale(c - start, range_, track);
    }
  } else {
    if (c >= start) {
      c = start;
      position_ = 0;
    } else if (c <= start - track) {
      c = start - track;
      position_ = range_;
    } else {
      position_ = Scale(start - c, range_, track);
    }
  }
  MoveThumbTo(c);
}

void CScrollBar::SetPosition(int32_t value) {
  position_ = static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} - origin_, 0, std::max(0, range_)));
  PlaceThumb();
}

bool CScrollBar::MoveBy(int32_t dx, int32_t dy) {
  for (Sprite* s : {record_.barSprite, record_.thumbSprite})
    if (s) Spr_ShiftPos(s, float(dx), float(dy), false);
  record_.barX += dx;
  record_.barY += dy;
  record_.thumbX += dx;
  record_.thumbY += dy;
  thumb_x_ += dx;
  thumb_y_ += dy;
  record_.barAbs = Offset(record_.barAbs, dx, dy);
  record_.thumbAbs = Offset(record_.thumbAbs, dx, dy);
  if (region_ && has_record_) {
    region_->SetRect(record_.barAbs, kHitItemTrack);
    region_->SetRect(record_.thumbAbs, kHitItemThumb);
  }
  for (int32_t i = 0; i < kSliderItems; ++i) {
    ScrollItemRecord* it = items_[i];
    if (!it) continue;
    if (it->sprite) Spr_ShiftPos(it->sprite, float(dx), float(dy), false);
    it->x += dx;
    it->y += dy;
    it->abs = Offset(it->abs, dx, dy);
    if (region_) region_->SetRect(it->abs, i);
  }
  return true;
}

// [SECTION] hover, choose, drag, keys
int32_t CScrollBar::SetItemState(int32_t item, int32_t state, bool apply) {
  if (item < 0 || item >= kSliderItems || !items_[item] || state < 0 || state > 5) return -1;
  ScrollItemRecord* it = items_[item];
  if (it->state == state) return -1;
  const int32_t old = it->state;
  it->state = state;
  if (old == 2 && it->hoverSprite) {
    DrawList_Remove(it->hoverSprite);
    Spr_StopAnims(it->hoverSprite);
  }
  last_item_result_ = 0;
  if (!apply) return 0;
  Spr_SetAnimState(it->sprite, kItemAnim[state]);
  if (state == 2 && it->hoverSprite) {
    DrawList_Add(it->drawGroup ? it->drawGroup : kDrawGroupBacklog, kHoverPriority, it->hoverSprite);
    // Stopping it on leaving puts it back, so each hover starts from rest
    // (a forgotten slide would carry the plate further at every hover).
    Spr_RestartAnims(it->hoverSprite, kAnmKeepUndo);
  }
  const int32_t kind = kItemCallback[state];
  // A picture without the animation rests at once, as its end would leave it.
  if (kind != 0 && !Ui_PlayEndCallback(it->sprite, kind, this, item)) {
    if (kind == 2) {
      changed_ = 1;
      it->state = 1;
    } else {
      it->state = 2;
    }
  }
  return 0;
}

void CScrollBar::SetHover(int32_t item) {
  if (!has_record_) return;
  if (item == -2) {
    if (hovered_ != -1) return;
    if (!items_[0]) return;
    item = 0;
  }
  if (item < -1 || item > kHitItemTrack || (item >= 0 && item < kSliderItems && !items_[item])) return;
  if (item == hovered_) return;
  if (hovered_ >= 0 && hovered_ < kSliderItems) SetItemState(hovered_, 3, true);
  hovered_ = item;
  if (item >= 0 && item < kSliderItems) SetItemState(item, 2, true);
}

int32_t CScrollBar::Choose(int32_t item) {
  if (item != -2 && item != hovered_) SetHover(item);
  if (dragging_) {
    dragging_ = 0;
    return -1;
  }
  if (hovered_ < 0 || hovered_ >= kSliderItems || !items_[hovered_]) return -1;
  ScrollItemRecord* it = items_[hovered_];
  SetItemState(hovered_, 4, true);
  const int32_t line = record_.lineStep, page = record_.pageStep;
  int64_t p = position_;
  switch (it->action) {
    case kSliderLineUp: p += line; break;
    case kSliderLineDown: p -= line; break;
    case kSliderPageUp: p += page; break;
    case kSliderPageDown: p -= page; break;
    case kSliderToTopLeft: p = Reversed() ? range_ : 0; break;
    case kSliderToBottomRight: p = Reversed() ? 0 : range_; break;
    default:
      // An item of its own kind moves nothing; its kind is the answer (the
      // backlog's close item).
      return it->action;
  }
  position_ = static_cast<int32_t>(std::clamp<int64_t>(p, 0, std::max(0, range_)));
  PlaceThumb();
  return 0;
}

void CScrollBar::BeginDrag(int32_t x, int32_t y) {
  dragging_ = 1;
  drag_anchor_ = Vertical() ? y : x;
  drag_thumb_start_ = ThumbCoordinate();
}

bool CScrollBar::DragTo(int32_t x, int32_t y) {
  if (!has_record_) return false;
  const int32_t before = ThumbCoordinate(), was = position_;
  SetCoordinate(drag_thumb_start_ + (Vertical() ? y : x) - drag_anchor_);
  return ThumbCoordinate() != before || position_ != was;
}

void CScrollBar::EndDrag() {
  dragging_ = 0;
  PlaceThumb();
}

bool CScrollBar::JumpTo(int32_t x, int32_t y) {
  if (!has_record_) return false;
  const HitRect& t = record_.thumbRect;
  const int32_t half = Vertical() ? (t.bottom - t.top) / 2 : (t.right - t.left) / 2;
  SetCoordinate((Vertical() ? y : x) - half);
  return true;
}

int32_t CScrollBar::OnKey(int32_t key) {
  const int32_t line = record_.lineStep, page = record_.pageStep;
  const bool rev = Reversed();
  int64_t p = position_;
  switch (key) {
    case kKeyPageUp: p += rev ? page : -page; break;
    case kKeyPageDown: p += rev ? -page : page; break;
    case kKeyEnd: p = rev ? 0 : range_; break;
    case kKeyHome: p = rev ? range_ : 0; break;
    case kKeyLeft:
      if (record_.axis == 1) p -= line;
      if (record_.axis == 3) p += line;
      break;
    case kKeyUp:
      if (record_.axis == 0) p -= line;
      if (record_.axis == 2) p += line;
      break;
    case kKeyRight:
      if (record_.axis == 1) p += line;
      if (record_.axis == 3) p -= line;
      break;
    case kKeyDown:
      if (record_.axis == 0) p += line;
      if (record_.axis == 2) p -= line;
      break;
    default:
      return -1;
  }
  position_ = static_cast<int32_t>(std::clamp<int64_t>(p, 0, std::max(0, range_)));
  PlaceThumb();
  return origin_ + position_;
}

int32_t CScrollBar::OnWheel(uintptr_t wparam) {
  if (wparam < 0x10000u) return 0;
  const int32_t d = static_cast<int16_t>((wparam >> 16) & 0xFFFFu);
  const int64_t step = int64_t{d} * record_.lineStep / 120;
  const int64_t p = Reversed() ? int64_t{position_} + step : int64_t{position_} - step;
  position_ = static_cast<int32_t>(std::clamp<int64_t>(p, 0, std::max(0, range_)));
  PlaceThumb();
  return origin_ + position_;
}

// [SECTION] show, hide, targets
void CScrollBar::SetLevel(int32_t level) {
  if (level < 0) level = 0;
  input_level_ = level;
  const int32_t layer = level * kLayersPerLevel + kSpriteLayerInLevel;
  if (!record_.drawGroup) {
    for (Sprite* s : {record_.barSprite, record_.thumbSprite})
      if (s) Spr_SetLayer(s, layer);
    for (ScrollItemRecord* it : items_)
      if (it && it->sprite) Spr_SetLayer(it->sprite, layer);
  }
  if (region_) region_->SetLevel(level);
}

void CScrollBar::Show(int32_t value, int32_t level) {
  if (!shown_) {
    ShowSprite(record_.barSprite, true);
    ShowSprite(record_.thumbSprite, true);
    for (int32_t i = 0; i < kSliderItems; ++i) {
      if (!items_[i]) continue;
      ShowSprite(items_[i]->sprite, true);
      items_[i]->state = -1;
      SetItemState(i, 5, true);
    }
    if (level != input_level_) {
      input_level_ = level;
      if (region_) region_->SetLevel(level);
    }
    Hit_SetDisabledByOwner(this, -1, false);
    shown_ = 1;
  }
  show_value_ = value;
}

void CScrollBar::Hide() {
  for (ScrollItemRecord* it : items_) {
    if (!it) continue;
    Spr_StopAnims(it->sprite);
    ShowSprite(it->sprite, false);
    if (it->hoverSprite) {
      DrawList_Remove(it->hoverSprite);
      Spr_StopAnims(it->hoverSprite);
    }
  }
  ShowSprite(record_.barSprite, false);
  ShowSprite(record_.thumbSprite, false);
  changed_ = 1;
  Hit_SetDisabledByOwner(this, -1, true);
  hovered_ = -1;
  shown_ = 0;
}

int32_t CScrollBar::ApplyValue() {
  const int32_t v = origin_ + position_;
  switch (record_.targetKind) {
    case kSliderTargetVariable:
      Vm_BinaryOp(kOpAssign, static_cast<uint32_t>(record_.target),
                  Vm_MakeRef(kRefImmediate, static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFFFFu)));
      break;
    case kSliderTargetScroll:
      if (Sprite* s = Spr_FindById(static_cast<uint32_t>(record_.target))) {
        float x = 0, y = 0;
        Spr_GetPos(s, &x, &y);
        if (record_.axis == 0) {
          Spr_SetPos(s, x, float(-v), false);
        } else {
          Spr_SetPos(s, float(-v), y, false);
        }
      }
      break;
    case kSliderTargetAlpha:
      if (Sprite* s = Spr_FindById(static_cast<uint32_t>(record_.target))) Spr_SetAlpha(s, v, false);
      break;
    case kSliderTargetBgm:
      g_BgmVolume = v;
      Snd_SetBgmVolume(v);
      break;
    case kSliderTargetVoice:
      g_VoiceVolume = v;
      Snd_SetVoiceVolume(v, -1);
      break;
    case kSliderTargetSe:
      Snd_SetAllSeVolume(v);
      break;
    default:
      break;
  }
  return 1;
}

// [SECTION] snapshot
namespace {

void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

void PutRect(uint8_t* p, const HitRect& r) {
  Put32(p, uint32_t(r.left));
  Put32(p + 4, uint32_t(r.top));
  Put32(p + 8, uint32_t(r.right));
  Put32(p + 12, uint32_t(r.bottom));
}

uint32_t IdOf(const Sprite* s) { return s ? s->id : 0u; }

void PutRecord(uint8_t* p, const ScrollBarRecord& r) {
  std::memset(p, 0, kSliderRecordBytes);
  Put32(p, r.flags);
  Put32(p + 4, uint32_t(r.axis));
  std::memcpy(p + 8, r.barImage, 31);
  PutRect(p + 40, r.barRect);
  std::memcpy(p + 56, r.thumbImage, 31);
  PutRect(p + 88, r.thumbRect);
  const int32_t words[11] = {r.barX, r.barY, r.thumbX, r.thumbY, r.track, r.lineStep,
                             r.pageStep, r.rangeEnd, r.origin, r.targetKind, r.target};
  for (int i = 0; i < 11; ++i) Put32(p + 104 + 4 * i, uint32_t(words[i]));
  Put32(p + 148, r.drawGroup);
  Put32(p + 152, IdOf(r.barSprite));
  Put32(p + 156, IdOf(r.thumbSprite));
  PutRect(p + 160, r.barAbs);
  PutRect(p + 176, r.thumbAbs);
}

void PutItem(uint8_t* p, const ScrollItemRecord& it) {
  std::memset(p, 0, kSliderItemBytes);
  Put32(p, it.flags);
  Put32(p + 4, uint32_t(it.action));
  std::memcpy(p + 8, it.image, 31);
  PutRect(p + 40, it.rect);
  Put32(p + 56, uint32_t(it.x));
  Put32(p + 60, uint32_t(it.y));
  Put32(p + 64, IdOf(it.sprite));
  PutRect(p + 68, it.abs);
  Put32(p + 84, uint32_t(it.state));
  Put32(p + 88, it.drawGroup);
  std::memcpy(p + 92, it.hoverImage, 31);
  Put32(p + 124, IdOf(it.hoverSprite));
}

}  // namespace

uint32_t Ui_SaveScrollBar(const CScrollBar* slider, uint8_t* d, uint32_t capacity) {
  if (!slider || !slider->IsSetUp()) return 0;
  const uint32_t n = static_cast<uint32_t>(slider->ItemCount());
  const uint32_t size = 4 + kSliderRecordBytes + n * (4 + kSliderItemBytes) + 4;
  if (!d) return size;
  if (capacity < size) return 0;
  Put32(d, n);
  PutRecord(d + 4, slider->Record());
  uint8_t* p = d + 4 + kSliderRecordBytes;
  for (int32_t i = 0; i < kSliderItems; ++i) {
    const ScrollItemRecord* it = slider->Item(i);
    if (!it) continue;
    Put32(p, uint32_t(i));
    PutItem(p + 4, *it);
    p += 4 + kSliderItemBytes;
  }
  Put32(p, slider->IsShown() ? 1u : 0u);
  return size;
}

bool Ui_CheckScrollBarSnapshot(const uint8_t* s, uint32_t size) {
  if (!s || size < 4 + kSliderRecordBytes + 4) return false;
  const auto word = [s](size_t at) {
    return uint32_t(s[at]) | uint32_t(s[at + 1]) << 8 | uint32_t(s[at + 2]) << 16 | uint32_t(s[at + 3]) << 24;
  };
  const uint32_t n = word(0);
  if (n > uint32_t(kSliderItems) || size != 4 + kSliderRecordBytes + n * (4 + kSliderItemBytes) + 4) return false;
  const uint8_t* record = s + 4;
  if (word(4 + 4) > 3 || record[8 + 31] != 0 || record[56 + 31] != 0) return false;
  size_t at = 4 + kSliderRecordBytes;
  int64_t previous = -1;
  for (uint32_t i = 0; i < n; ++i, at += 4 + kSliderItemBytes) {
    const uint32_t slot = word(at);
    if (slot >= uint32_t(kSliderItems) || int64_t{slot} <= previous) return false;
    previous = slot;
    const uint8_t* item = s + at + 4;
    if (item[8 + 31] != 0 || item[92 + 31] != 0) return false;
  }
  return word(at) <= 1;
}
