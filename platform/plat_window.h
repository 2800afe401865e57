#pragma once
// The main window and its message queue.
//
// The game is written against a window procedure that receives window
// messages; this layer turns desktop events (SDL) into those messages, with
// our own constants below, and queues messages that code posts to the window.
// The custom messages keep their numbers (0x501, 0x505, 0x50C, 0x601).
//
// Main thread only, except PlatWin_PostMessage, which any thread may call
// (the sound thread reports errors that way).
//
// Geometry: positions are desktop pixels. The outer rectangle includes the
// frame the desktop draws around a windowed window; the client area is what
// the game draws into. With SDL's dummy driver (tests, CI) the frame is empty
// and the desktop is the dummy display (1024 x 768 unless configured).
#include <cstdint>
#include <string_view>

struct PlatWindow;

// The game's one main window (null until the start-up makes it). It sits here,
// below everything, because the drawing device binds to it and the interpreter
// and the window procedure post to it.
extern PlatWindow* g_MainWindow;

using PlatWndProc = intptr_t (*)(PlatWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// --- messages --------------------------------------------------------------------------
enum PlatMessage : uint32_t {
  kWmNull = 0x0000,
  kWmCreate = 0x0001,
  kWmDestroy = 0x0002,
  kWmMove = 0x0003,         // lparam: client origin, x low / y high, signed 16-bit halves
  kWmSize = 0x0005,         // wparam: kSizeRestored / kSizeMinimized / kSizeMaximized
  kWmActivate = 0x0006,     // wparam low word: kWaInactive / kWaActive / kWaClickActive
  kWmPaint = 0x000F,
  kWmClose = 0x0010,
  kWmQuit = 0x0012,         // wparam: exit code
  kWmActivateApp = 0x001C,  // wparam: 1 active, 0 inactive
  kWmMouseActivate = 0x0021,  // lparam low word: hit-test code (kHtClient)
  kWmNcMouseMove = 0x00A0,  // the pointer left the client area
  kWmNcLButtonDblClk = 0x00A3,
  kWmKeyDown = 0x0100,      // wparam: key code (kVk*); lparam bit 30: repeat
  kWmKeyUp = 0x0101,
  kWmSysKeyDown = 0x0104,   // a key pressed with Alt
  kWmSysKeyUp = 0x0105,
  kWmSysCommand = 0x0112,   // wparam: kScMaximize, kScClose, ...
  kWmMouseMove = 0x0200,    // wparam: kMk* flags; lparam: client x low / y high
  kWmLButtonDown = 0x0201,
  kWmLButtonUp = 0x0202,
  kWmRButtonDown = 0x0204,
  kWmRButtonUp = 0x0205,
  kWmMButtonDown = 0x0207,
  kWmMButtonUp = 0x0208,
  kWmMouseWheel = 0x020A,   // wparam high word: signed delta, 120 per notch
  kWmXButtonUp = 0x020C,    // wparam high word: kXButton1 / kXButton2
  kWmParentNotify = 0x0210,
  // The game's own messages.
  kWmToggleFullscreen = 0x501,
  kWmShowCursor = 0x505,      // wparam 0 hide, other show
  kWmVersionDialog = 0x50C,
  kWmSoundError = 0x601,      // wparam: error code
};

inline constexpr uint32_t kWaInactive = 0, kWaActive = 1, kWaClickActive = 2;
inline constexpr uint32_t kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2;
inline constexpr intptr_t kHtClient = 1;
inline constexpr intptr_t kMaActivate = 1;
inline constexpr uintptr_t kScMaximize = 0xF030, kScClose = 0xF060;
inline constexpr uintptr_t kMkLButton = 0x1, kMkRButton = 0x2, kMkShift = 0x4, kMkControl = 0x8,
                           kMkMButton = 0x10;
inline constexpr uintptr_t kXButton1 = 1, kXButton2 = 2;
inline constexpr intptr_t kKeyRepeatBit = intptr_t{1} << 30;

// Key codes delivered in kWmKeyDown/kWmKeyUp (letters and digits are their
// ASCII capitals; the battle code and the jump handlers use these numbers).
enum PlatKey : int32_t {
  kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12,
  kVkPause = 0x13, kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23,
  kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28, kVkInsert = 0x2D,
  kVkDelete = 0x2E, kVkNumpad0 = 0x60, kVkF1 = 0x70, kVkF2 = 0x71, kVkF3 = 0x72, kVkF4 = 0x73,
  kVkF5 = 0x74, kVkF12 = 0x7B,
};

// Packs two signed 16-bit values the way the position messages carry them.
inline intptr_t PlatWin_MakeLParam(int32_t low, int32_t high) {
  return static_cast<intptr_t>(static_cast<int32_t>((static_cast<uint32_t>(low) & 0xFFFFu) |
                                                    (static_cast<uint32_t>(high) << 16)));
}
inline int32_t PlatWin_LowSigned(intptr_t v) { return static_cast<int16_t>(static_cast<uint32_t>(v) & 0xFFFFu); }
inline int32_t PlatWin_HighSigned(intptr_t v) { return static_cast<int16_t>((static_cast<uint32_t>(v) >> 16) & 0xFFFFu); }

struct PlatMsg {
  PlatWindow* window = nullptr;
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

// --- geometry -----------------------------------------------------------------------------
struct PlatRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

enum class PlatWindowStyle {
  kWindowed,    // caption, system menu, minimise box
  kFullScreen,  // no frame; covers the display when placed over it
};

enum class PlatPlacement { kNormal, kMinimized, kMaximized, kHidden };

// The frame the desktop adds around a client area of the style.
struct PlatFrame {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
PlatFrame PlatWin_GetFrame(PlatWindowStyle style);
// The outer rectangle of a client rectangle (what AdjustWindowRect gives).
PlatRect PlatWin_AdjustRect(const PlatRect& client, PlatWindowStyle style);
// The desktop (the primary display's bounds). False when no display exists.
bool PlatWin_GetDesktopRect(PlatRect* out);

// --- the window -----------------------------------------------------------------------------
struct PlatWindowDesc {
  std::string_view caption_sjis;
  PlatWindowStyle style = PlatWindowStyle::kWindowed;
  PlatRect outer;  // position and outer size
  PlatWndProc proc = nullptr;
};

// Starts the video system (idempotent); false when it cannot start.
bool Plat_InitVideo();
// Stops it; every window must be gone.
void Plat_ShutdownVideo();

// Creates the window (hidden until PlatWin_Show) and sends it kWmCreate before
// returning. Null when it cannot be created, when kWmCreate returns -1, or when
// the window was destroyed while it was being created.
PlatWindow* PlatWin_Create(const PlatWindowDesc& desc);
// Sends kWmDestroy, then closes the desktop window. The handle stays valid
// (answering as destroyed) until PlatWin_Release.
void PlatWin_Destroy(PlatWindow* window);
bool PlatWin_IsDestroyed(const PlatWindow* window);
// Frees a destroyed handle.
void PlatWin_Release(PlatWindow* window);

void PlatWin_SetStyle(PlatWindow* window, PlatWindowStyle style);
PlatWindowStyle PlatWin_GetStyle(const PlatWindow* window);
// Moves and sizes the window (outer rectangle); sends kWmMove at once when the
// client origin changed. topmost keeps it above other windows.
void PlatWin_SetPlacement(PlatWindow* window, const PlatRect& outer, bool topmost);
bool PlatWin_GetOuterRect(const PlatWindow* window, PlatRect* out);
PlatPlacement PlatWin_GetPlacement(const PlatWindow* window);
void PlatWin_Show(PlatWindow* window);
void PlatWin_Hide(PlatWindow* window);
void PlatWin_Minimize(PlatWindow* window);
void PlatWin_Restore(PlatWindow* window);
// Raises the window above others and asks for the input focus.
void PlatWin_BringToFront(PlatWindow* window);
void PlatWin_SetCaption(PlatWindow* window, std::string_view caption_sjis);
bool PlatWin_HasFocus(const PlatWindow* window);

// Paint: a pending paint is delivered as kWmPaint when the queue is empty, or
// at once by PlatWin_UpdateWindow. BeginPaint gives the area to repaint and
// EndPaint marks it painted.
void PlatWin_Invalidate(PlatWindow* window);
void PlatWin_UpdateWindow(PlatWindow* window);
PlatRect PlatWin_BeginPaint(PlatWindow* window);
void PlatWin_EndPaint(PlatWindow* window);

// --- cursor and mouse ------------------------------------------------------------------------
// The display count of the system cursor: shown while >= 0. Returns the new count.
int PlatWin_ShowCursor(bool show);
int PlatWin_GetCursorCount();
void PlatWin_CaptureMouse(PlatWindow* window, bool on);
void PlatWin_ReleaseCursorClip(PlatWindow* window);
// Confines the pointer to a client rectangle of the window (null: free). The
// full-screen display states that keep the pointer on the drawn area use it.
void PlatWin_ClipCursor(PlatWindow* window, const PlatRect* client);
// The clip in force; false when the pointer is free.
bool PlatWin_GetCursorClip(const PlatWindow* window, PlatRect* out);
// Pointer position in client coordinates; false without a window. The
// position is the last one the window's messages or PlatWin_SetCursorPos
// gave, so posted pointer messages and warps agree with it.
bool PlatWin_GetCursorPos(const PlatWindow* window, int32_t* x, int32_t* y);
void PlatWin_SetCursorPos(PlatWindow* window, int32_t x, int32_t y);
// The pointer picture over the window: 0 the system arrow, 1 and 2 the
// game's own two cursors (48 x 48). False for another shape.
bool PlatWin_SetCursorShape(PlatWindow* window, int32_t shape);
int32_t PlatWin_GetCursorShape(const PlatWindow* window);

// --- messages --------------------------------------------------------------------------------
// Calls the window procedure at once.
intptr_t PlatWin_SendMessage(PlatWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Queues a message for the window; any thread. False when the window is gone.
bool PlatWin_PostMessage(PlatWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Queues kWmQuit with the exit code.
void PlatWin_PostQuitMessage(int32_t exit_code);
// Takes the next message without waiting (desktop events are read first).
bool PlatWin_PeekMessage(PlatMsg* out);
// Hands a message to its window procedure (or to the layer's own handling).
intptr_t PlatWin_DispatchMessage(const PlatMsg& msg);
// The default handling of the messages the game leaves alone.
intptr_t PlatWin_DefWindowProc(PlatWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Asks the window to come to the front from another thread (the single-
// instance listener); false when the window is gone.
bool PlatWin_RequestRaise(PlatWindow* window);
