#pragma once
// The mouse cursor object (one instance, g_MouseCursor): the pointer's
// picture, hiding the pointer after a number of idle frames, an optional
// idle image, eased automatic moves of the pointer to a point (the first
// choice, the "yes" button), and the press and drag bookkeeping that starts
// and ends slider drags.
//
// The input handlers call OnMove, OnPress and OnRelease; the renderer's
// per-frame work calls Update once per drawn frame and its overlays call
// Draw last. Pointer coordinates of OnMove are game coordinates; MoveTo takes
// game coordinates too and maps them onto the window (Gfx_MapPoint).
//
// The system pointer is shown and hidden with window message 0x505 sent to
// the cursor's window (wParam 0 hides), so the window keeps its display
// count. Main thread only.
#include <cstdint>

struct PlatWindow;
struct Sprite;

inline constexpr float kCursorMaxSpeed = 10000.0f;
inline constexpr float kCursorCurve = 0.7f;

class CMouseCursor {
 public:
  CMouseCursor() = default;
  virtual ~CMouseCursor();
  CMouseCursor(const CMouseCursor&) = delete;
  CMouseCursor& operator=(const CMouseCursor&) = delete;

  void SetWindow(PlatWindow* window) { window_ = window; }
  // 0 the system arrow, 1 and 2 the game's own cursors; false for another kind.
  bool SetKind(int32_t kind);
  bool ChangeKind(int32_t kind) { return SetKind(kind); }
  void SetIdleFrames(int32_t frames) { idle_limit_ = frames < 0 ? 0 : frames; }
  // speed min(speed, 10000); a move then lasts 10000 / speed frames; 0 turns moves off.
  void SetMoveSpeed(int32_t speed);
  // Starts an eased move of the pointer to the game point (nothing at speed 0).
  void MoveTo(int32_t x, int32_t y);
  // A definition name shown after `frames` idle frames (0 never); flag bit 0
  // puts it at the pointer. The name is copied.
  void SetIdleImage(const char* name, int32_t frames, int32_t flags);
  void SetKeepVisible(bool on) { keep_visible_ = on; }
  void SetWindowInactive(bool on) { window_inactive_ = on; }
  void OnMove(int32_t x, int32_t y);
  void OnPress(int32_t level);
  // True when a press ended (the release completes a click widgets may take).
  bool OnRelease();
  // The last OnRelease ended a slider drag.
  bool LastReleaseEndedDrag() const { return release_ended_drag_; }
  void BeginDragState();
  void EndDragState();
  void Update();
  void Draw();
  // Frees the idle image; shows the system pointer again when it hid it.
  void Release();

  // --- read-outs -------------------------------------------------------------------
  PlatWindow* Window() const { return window_; }
  int32_t Kind() const { return kind_; }
  int32_t IdleFrames() const { return idle_limit_; }
  int32_t MoveSpeed() const { return static_cast<int32_t>(speed_); }
  bool WindowInactive() const { return window_inactive_; }
  bool KeepVisible() const { return keep_visible_; }
  bool IdleHidden() const { return idle_hidden_; }
  bool Moving() const { return moving_; }
  bool SystemCursorShown() const { return system_shown_; }
  int32_t PressState() const { return press_state_; }
  int32_t DragState() const { return drag_state_; }
  int32_t PointerX() const { return pointer_x_; }
  int32_t PointerY() const { return pointer_y_; }
  float MoveStep() const { return step_; }
  float MoveSteps() const { return steps_; }
  Sprite* IdleImage() const { return idle_image_; }

 private:
  void Activity();
  void DropIdleImage();
  void ShowSystemCursor(bool show);

  PlatWindow* window_ = nullptr;
  int32_t kind_ = 0;
  bool idle_hidden_ = false;
  bool window_inactive_ = false;
  bool keep_visible_ = false;
  bool moving_ = false;
  bool system_shown_ = true;
  int32_t idle_counter_ = 0, idle_limit_ = 0;
  float speed_ = 0, step_ = 0, steps_ = 0;
  float control_x_ = 0, control_y_ = 0;
  float start_x_ = 0, start_y_ = 0, distance_x_ = 0, distance_y_ = 0;
  int32_t press_state_ = 0;  // 0 up, 1 pressed, 2 pressed on a slider thumb
  int32_t drag_state_ = 0;   // 0 none, 1 started, 2 moved
  bool release_ended_drag_ = false;
  int32_t pointer_x_ = 0, pointer_y_ = 0;
  char idle_name_[64] = {};
  Sprite* idle_image_ = nullptr;
  int32_t idle_image_delay_ = 0, idle_image_counter_ = 0;
  bool idle_image_shown_ = false;
  int32_t idle_image_flags_ = 0;
};

extern CMouseCursor* g_MouseCursor;
