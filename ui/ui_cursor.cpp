// The mouse cursor object.
#include "ui/ui_cursor.h"

#include <cstdio>
#include <cstring>

#include "graphics/gfx_device.h"
#include "platform/plat_window.h"
#include "scene/gfx_render.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "ui/ui_regions.h"

// Keeps the pointer's position, press and drag states, and decides when the system cursor is
// visible. Input handlers record changes and call Activity, which restarts both idle counters and
// removes the idle picture. Update does the timed work: it advances a glide begun by MoveTo,
// counts idle time, and then shows or hides the system cursor. Draw adds the idle picture when
// there is one, and Release drops it and brings the system cursor back.
CMouseCursor* g_MouseCursor = nullptr;

CMouseCursor::~CMouseCursor() { DropIdleImage(); }

bool CMouseCursor::SetKind(int32_t kind) {
  if (kind < 0 || kind > 2) return false;
  if (window_) PlatWin_SetCursorShape(window_, kind);
  kind_ = kind;
  return true;
}

void CMouseCursor::SetMoveSpeed(int32_t speed) {
  speed_ = speed <= 0 ? 0.0f : (speed > kCursorMaxSpeed ? kCursorMaxSpeed : static_cast<float>(speed));
  // The step count is inversely proportional to speed: the maximum gives 1 step, a quarter of it
  // gives 4. Speed 0 also stops a glide already under way.
  steps_ = speed_ > 0 ? kCursorMaxSpeed / speed_ : 0.0f;
  if (speed_ == 0) moving_ = false;
}

void CMouseCursor::MoveTo(int32_t x, int32_t y) {
  if (speed_ <= 0 || !window_) return;
  float tx = static_cast<float>(x), ty = static_cast<float>(y);
  // The target is mapped first so that it can be compared with the position the window reports.
  Gfx_MapPoint(&tx, &ty);
  int32_t sx = 0, sy = 0;
  if (!PlatWin_GetCursorPos(window_, &sx, &sy)) return;
  start_x_ = static_cast<float>(sx);
  start_y_ = static_cast<float>(sy);
  distance_x_ = tx - start_x_;
  distance_y_ = ty - start_y_;
  control_x_ = kCursorCurve * distance_x_;
  control_y_ = kCursorCurve * distance_y_;
  moving_ = true;
  // The glide starts two thirds of the way along its curve, so only the last third is walked. With
  // steps_ at 30, step_ starts at 20 and the pointer arrives on the tenth Update.
  step_ = steps_ * 2.0f / 3.0f;
}

void CMouseCursor::SetIdleImage(const char* name, int32_t frames, int32_t flags) {
  // Read before DropIdleImage clears the flag; a picture that was showing is replaced at once
  // instead of waiting out the delay again.
  const bool wasShown = idle_image_shown_;
  DropIdleImage();
  idle_name_[0] = '\0';
  if (name) std::snprintf(idle_name_, sizeof idle_name_, "%s", name);
  idle_image_delay_ = frames < 0 ? 0 : frames;
  idle_image_flags_ = flags;
  if (wasShown && idle_name_[0]) {
    idle_image_ = Spr_CreateFromDef(idle_name_, -1, nullptr, 0, true, nullptr);
    if (idle_image_ && (idle_image_flags_ & 1))
      Spr_SetPos(idle_image_, static_cast<float>(pointer_x_), static_cast<float>(pointer_y_), false);
    idle_image_shown_ = idle_image_ != nullptr;
  }
}

void CMouseCursor::DropIdleImage() {
  if (idle_image_) Spr_Destroy(idle_image_, true);
  idle_image_ = nullptr;
  idle_image_counter_ = 0;
  idle_image_shown_ = false;
}

// Only clears the idle state; a hidden system cursor comes back at the next Update.
void CMouseCursor::Activity() {
  idle_hidden_ = false;
  idle_counter_ = 0;
  DropIdleImage();
}

void CMouseCursor::OnMove(int32_t x, int32_t y) {
  // A move report without a change of position does not count as activity, so it cannot keep the
  // cursor from going idle.
  if (x == pointer_x_ && y == pointer_y_) return;
  pointer_x_ = x;
  pointer_y_ = y;
  // State 1 is a drag that has begun but not moved; the first real movement makes it 2.
  if (drag_state_ == 1) drag_state_ = 2;
  Activity();
}

void CMouseCursor::OnPress(int32_t level) {
  if (press_state_ != 0) return;
  CHitRegion* region = Hit_FindAt(pointer_x_, pointer_y_, level);
  press_state_ = 1;
  if (region && region->IsSliderThumb()) {
    Hit_BeginDrag(region, pointer_x_, pointer_y_);
    // State 2 marks a press that holds a slider thumb, which tells OnRelease to end the region
    // drag as well.
    press_state_ = 2;
  }
  Activity();
}

bool CMouseCursor::OnRelease() {
  release_ended_drag_ = false;
  if (press_state_ == 0) return false;
  if (press_state_ == 2) {
    Hit_EndDrag();
    release_ended_drag_ = true;
  }
  press_state_ = 0;
  Activity();
  return true;
}

void CMouseCursor::BeginDragState() {
  drag_state_ = 1;
  Activity();
}

void CMouseCursor::EndDragState() {
  if (drag_state_ == 0) return;
  drag_state_ = 0;
  Activity();
}

void CMouseCursor::ShowSystemCursor(bool show) {
  if (system_shown_ == show) return;
  system_shown_ = show;
  if (window_) PlatWin_SendMessage(window_, kWmShowCursor, show ? 1 : 0, 0);
}

void CMouseCursor::Update() {
  if (moving_) {
    step_ += 1.0f;
    float x, y;
    // The last step uses the exact end point, so a fractional step count cannot overshoot the
    // target.
    if (step_ >= steps_) {
      x = start_x_ + distance_x_;
      y = start_y_ + distance_y_;
      moving_ = false;
    } else {
      const float t = step_ / steps_;
      // Quadratic curve weights relative to the start point: at t = 0.7, a is 0.42 and b is 0.49.
      const float a = 2.0f * t * (1.0f - t), b = t * t;
      x = start_x_ + a * control_x_ + b * distance_x_;
      y = start_y_ + a * control_y_ + b * distance_y_;
    }
    if (window_) PlatWin_SetCursorPos(window_, static_cast<int32_t>(x), static_cast<int32_t>(y));
  }
  // Idle time is counted only with no press and no drag. A limit of 3 hides the cursor on the
  // third idle Update, and a limit of 0 turns hiding off.
  if (press_state_ == 0 && drag_state_ == 0) {
    if (idle_limit_ > 0 && !idle_hidden_ && ++idle_counter_ >= idle_limit_) idle_hidden_ = true;
    if (idle_image_delay_ > 0 && !idle_image_shown_ && idle_name_[0] && ++idle_image_counter_ >= idle_image_delay_) {
      idle_image_ = Spr_CreateFromDef(idle_name_, -1, nullptr, 0, true, nullptr);
      if (idle_image_ && (idle_image_flags_ & 1))
        Spr_SetPos(idle_image_, static_cast<float>(pointer_x_), static_cast<float>(pointer_y_), false);
      // A name that makes no picture is not tried again every frame.
      idle_image_shown_ = true;
    }
  }
  // An inactive window or keep_visible_ overrides hiding without clearing idle_hidden_, so the
  // cursor can vanish on the first Update after the override ends.
  if (!window_inactive_ && !keep_visible_ && idle_hidden_) {
    if (press_state_ == 2) Hit_EndDrag();
    press_state_ = 0;
    drag_state_ = 0;
    ShowSystemCursor(false);
  } else {
    ShowSystemCursor(true);
  }
}

void CMouseCursor::Draw() {
  if (idle_image_) Dx_DrawSprite(idle_image_, true, true);
}

void CMouseCursor::Release() {
  DropIdleImage();
  ShowSystemCursor(true);
}
