// SDL implementation of the main window and its message queue.
//
// [SECTION] state
// [SECTION] geometry helpers
// [SECTION] SDL event translation
// [SECTION] video start
// [SECTION] geometry
// [SECTION] window life
// [SECTION] paint and cursor
// [SECTION] queue
#include "platform/plat_window.h"

#include <SDL.h>

#include <deque>
#include <mutex>

#include "platform/plat_text.h"
#include "platform/plat_window_sdl.h"

// [SECTION] state

struct PlatWindow {
  // Null again once PlatWin_Destroy has closed the desktop window, so code must test destroyed
  // before passing this to SDL.
  SDL_Window* sdl = nullptr;
  PlatWndProc proc = nullptr;
  PlatWindowStyle style = PlatWindowStyle::kWindowed;
  PlatRect outer;          // last requested or observed outer rectangle
  bool topmost = false;
  bool shown = false;
  bool destroyed = false;
  // Set before kWmDestroy is sent, while destroyed is set only after the handler returns. A
  // handler that calls PlatWin_Destroy again therefore returns at once instead of sending a second
  // kWmDestroy, yet still sees a live window.
  bool destroying = false;
  bool paint_pending = false;
  uint32_t exposures = 0;  // events after which the window's contents must be shown again
  // The three origin fields filter out duplicates: kWmMove is reported only when the client origin
  // differs from the last one recorded here.
  bool have_client_origin = false;
  int32_t client_x = 0, client_y = 0;  // last origin reported in kWmMove
  uint32_t focus_gained_at = 0;
  bool focus_click_pending = false;
  // Updated while SDL events are translated, not when messages are dispatched, so each queued
  // message carries the buttons as they were at its own event.
  uintptr_t buttons = 0;   // kMk* flags held
  // False until a positioned mouse message is dispatched or PlatWin_SetCursorPos is called; until
  // then PlatWin_GetCursorPos asks SDL instead.
  bool have_pointer = false;
  int32_t pointer_x = 0, pointer_y = 0;  // client coordinates
  bool clipped = false;
  // Client coordinates, with right and bottom exclusive; meaningful only while clipped is true.
  PlatRect clip;
  int32_t cursor_shape = 0;
  // Owned by the window and freed on a shape change or in PlatWin_Destroy. It can be null even
  // when cursor_shape names a shape.
  SDL_Cursor* cursor = nullptr;
};

PlatWindow* g_MainWindow = nullptr;

namespace {

// Internal message: another instance asked for the window to come forward.
constexpr uint32_t kWmPlatRaise = 0x7F01;
// Internal message: the system asks the program to end (SIGTERM, SIGINT, log
// out). Like the end of a desktop session, it closes without the quit
// question, so shutting the machine down never hangs on a box.
constexpr uint32_t kWmPlatEndSession = 0x7F02;
// A click this soon after the window gained focus is the click that activated it.
constexpr uint32_t kActivatingClickMs = 500;

// Not recursive, so it is never held while a window procedure runs; a handler is free to post
// messages.
std::mutex g_QueueMutex;
std::deque<PlatMsg> g_Queue;
// At most one window is live: PlatWin_Create refuses to make another while this is set, and
// PlatWin_Destroy clears it.
PlatWindow* g_LiveWindow = nullptr;  // guarded by g_QueueMutex for posts
bool g_VideoStarted = false;
int g_CursorCount = 0;

void Enqueue(const PlatMsg& m) {
  std::lock_guard<std::mutex> lock(g_QueueMutex);
  g_Queue.push_back(m);
}

// [SECTION] geometry helpers

void ClientToOuter(const PlatWindow* w, int32_t cx, int32_t cy, int32_t cw, int32_t ch, PlatRect* out) {
  // A client area of 640 x 480 at (100, 100) with a frame of left 8, top 31, right 8, bottom 8
  // gives the outer rectangle (92, 69) to (748, 588).
  PlatFrame f = PlatWin_GetFrame(w->style);
  out->left = cx - f.left;
  out->top = cy - f.top;
  out->right = cx + cw + f.right;
  out->bottom = cy + ch + f.bottom;
}

// Calls the procedure directly, where a move made on the desktop is queued. The origin is stored
// before the call, so a handler that sets the same placement again does not recurse, and the SDL
// move event that echoes this change is dropped.
void ReportMoveIfChanged(PlatWindow* w, int32_t cx, int32_t cy) {
  if (w->have_client_origin && w->client_x == cx && w->client_y == cy) return;
  w->have_client_origin = true;
  w->client_x = cx;
  w->client_y = cy;
  if (w->proc && !w->destroyed) w->proc(w, kWmMove, 0, PlatWin_MakeLParam(cx, cy));
}

// Returns 0 for a key without a code, and the callers drop such events. The ranges rely on SDL
// numbering these keys consecutively: F5 becomes 0x70 + 4 = 0x74, which is kVkF5.
int32_t VirtualKey(const SDL_Keysym& k) {
  const SDL_Keycode c = k.sym;
  if (c >= SDLK_a && c <= SDLK_z) return 'A' + (c - SDLK_a);
  if (c >= SDLK_0 && c <= SDLK_9) return '0' + (c - SDLK_0);
  if (c >= SDLK_F1 && c <= SDLK_F12) return kVkF1 + (c - SDLK_F1);
  // SDL places keypad 0 after keypad 9, so 0 cannot be part of this range and has its own case
  // below. Keypad 4 becomes 0x60 + 1 + 3 = 0x64.
  if (c >= SDLK_KP_1 && c <= SDLK_KP_9) return kVkNumpad0 + 1 + (c - SDLK_KP_1);
  switch (c) {
    case SDLK_KP_0: return kVkNumpad0;
    case SDLK_RETURN: case SDLK_KP_ENTER: return kVkReturn;
    case SDLK_SPACE: return kVkSpace;
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_BACKSPACE: return kVkBack;
    case SDLK_TAB: return kVkTab;
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_END: return kVkEnd;
    case SDLK_HOME: return kVkHome;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_UP: return kVkUp;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_DOWN: return kVkDown;
    case SDLK_INSERT: return kVkInsert;
    case SDLK_DELETE: return kVkDelete;
    case SDLK_PAUSE: return kVkPause;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return kVkShift;
    case SDLK_LCTRL: case SDLK_RCTRL: return kVkControl;
    case SDLK_LALT: case SDLK_RALT: return kVkMenu;
    default: return 0;
  }
}

uintptr_t KeyFlags(const PlatWindow* w) {
  uintptr_t flags = w->buttons;
  const SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) flags |= kMkShift;
  if (mod & KMOD_CTRL) flags |= kMkControl;
  return flags;
}

// [SECTION] SDL event translation

void TranslateWindowEvent(PlatWindow* w, const SDL_WindowEvent& e) {
  // Counting is a separate pass because several of these events also produce a message or a paint
  // in the second switch, and SHOWN, SIZE_CHANGED and RESIZED do nothing but count.
  switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
      ++w->exposures;
      break;
    default:
      break;
  }
  switch (e.event) {
    case SDL_WINDOWEVENT_MOVED:
      // SDL reports the client origin, so the frame is added back to keep outer an outer
      // rectangle. In full-screen style outer stays as PlatWin_SetPlacement last set it.
      if (w->style == PlatWindowStyle::kWindowed) {
        int cw = 0, ch = 0;
        SDL_GetWindowSize(w->sdl, &cw, &ch);
        ClientToOuter(w, e.data1, e.data2, cw, ch, &w->outer);
      }
      if (!(w->have_client_origin && w->client_x == e.data1 && w->client_y == e.data2)) {
        w->have_client_origin = true;
        w->client_x = e.data1;
        w->client_y = e.data2;
        Enqueue({w, kWmMove, 0, PlatWin_MakeLParam(e.data1, e.data2)});
      }
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // A paint is a flag, not a queued message, so any number of exposures before the next paint
      // collapse into one kWmPaint.
      w->paint_pending = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      w->focus_gained_at = SDL_GetTicks();
      w->focus_click_pending = true;
      Enqueue({w, kWmActivateApp, 1, 0});
      Enqueue({w, kWmActivate, kWaActive, 0});
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      w->focus_click_pending = false;
      Enqueue({w, kWmActivate, kWaInactive, 0});
      Enqueue({w, kWmActivateApp, 0, 0});
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      Enqueue({w, kWmSize, kSizeMinimized, 0});
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      // The game never maximises: undo it and ask the game, which turns the
      // request into a switch to full screen.
      SDL_RestoreWindow(w->sdl);
      Enqueue({w, kWmSysCommand, kScMaximize, 0});
      break;
    case SDL_WINDOWEVENT_RESTORED:
      Enqueue({w, kWmSize, kSizeRestored, 0});
      w->paint_pending = true;
      break;
    case SDL_WINDOWEVENT_LEAVE:
      Enqueue({w, kWmNcMouseMove, 0, -1});
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Enqueue({w, kWmClose, 0, 0});
      break;
    default:
      break;
  }
}

void TranslateButton(PlatWindow* w, const SDL_MouseButtonEvent& b) {
  const bool down = b.type == SDL_MOUSEBUTTONDOWN;
  // Only the first press after a focus gain is examined, whatever its age. A press 300 ms after
  // the gain queues kWmMouseActivate ahead of its own button message; one after 800 ms does not,
  // and both clear the flag.
  if (down && w->focus_click_pending) {
    w->focus_click_pending = false;
    // Unsigned subtraction stays right when the tick count wraps: a gain at 0xFFFFFF00 and a press
    // at 0x64 give 356 ms.
    if (SDL_GetTicks() - w->focus_gained_at <= kActivatingClickMs) Enqueue({w, kWmMouseActivate, 0, kHtClient});
  }
  const intptr_t pos = PlatWin_MakeLParam(b.x, b.y);
  uintptr_t bit = 0;
  uint32_t msg = 0;
  switch (b.button) {
    case SDL_BUTTON_LEFT: bit = kMkLButton; msg = down ? kWmLButtonDown : kWmLButtonUp; break;
    case SDL_BUTTON_RIGHT: bit = kMkRButton; msg = down ? kWmRButtonDown : kWmRButtonUp; break;
    case SDL_BUTTON_MIDDLE: bit = kMkMButton; msg = down ? kWmMButtonDown : kWmMButtonUp; break;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
      // The side buttons are reported on release only and have no held flag, so they return before
      // buttons is touched. Releasing the second one with Shift held gives wparam 0x20004.
      if (!down) {
        const uintptr_t which = b.button == SDL_BUTTON_X1 ? kXButton1 : kXButton2;
        Enqueue({w, kWmXButtonUp, (which << 16) | KeyFlags(w), pos});
      }
      return;
    default: return;
  }
  // The held set changes before KeyFlags reads it, so a press includes its own bit and a release
  // does not: a lone left click sends wparam 1, then 0.
  if (down)
    w->buttons |= bit;
  else
    w->buttons &= ~bit;
  Enqueue({w, msg, KeyFlags(w), pos});
}

void TranslateEvent(PlatWindow* w, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      Enqueue({w, kWmPlatEndSession, 0, 0});
      break;
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(w, e.window);
      break;
    case SDL_KEYDOWN: {
      const int32_t vk = VirtualKey(e.key.keysym);
      if (!vk) break;
      // A recognised key press ends the wait for an activating click, so a mouse press that
      // follows it counts as an ordinary one even within the time limit.
      w->focus_click_pending = false;
      intptr_t lp = e.key.repeat ? kKeyRepeatBit : 0;
      // Alt itself is excluded, so pressing it alone arrives as kWmKeyDown, while Alt with Return
      // arrives as kWmSysKeyDown.
      const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 && vk != kVkMenu;
      Enqueue({w, alt ? kWmSysKeyDown : kWmKeyDown, static_cast<uintptr_t>(vk), lp});
      break;
    }
    case SDL_KEYUP: {
      const int32_t vk = VirtualKey(e.key.keysym);
      if (!vk) break;
      const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 && vk != kVkMenu;
      Enqueue({w, alt ? kWmSysKeyUp : kWmKeyUp, static_cast<uintptr_t>(vk), 0});
      break;
    }
    case SDL_MOUSEMOTION:
      Enqueue({w, kWmMouseMove, KeyFlags(w), PlatWin_MakeLParam(e.motion.x, e.motion.y)});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      TranslateButton(w, e.button);
      break;
    case SDL_MOUSEWHEEL: {
      int32_t notches = e.wheel.y;
      // A flipped wheel reports its values with the opposite sign; turning them back keeps one
      // meaning for the delta on every desktop setting.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      // Purely horizontal scrolling has no vertical part and is dropped here.
      if (notches == 0) break;
      int gx = 0, gy = 0;
      // The wheel message carries desktop coordinates, unlike the other mouse messages, and
      // PlatWin_DispatchMessage does not record them as the pointer position.
      SDL_GetGlobalMouseState(&gx, &gy);
      // Going through uint16_t stops a negative delta from spreading into the bits above the high
      // word: one notch back is -120, or 0xFF88, giving wparam 0xFF880000 plus the flags.
      const uintptr_t delta = static_cast<uint16_t>(static_cast<int16_t>(notches * 120));
      Enqueue({w, kWmMouseWheel, (delta << 16) | KeyFlags(w), PlatWin_MakeLParam(gx, gy)});
      break;
    }
    default:
      break;
  }
}

// Drains SDL completely into g_Queue. Events that arrive with no live window are discarded. It
// must be called without g_QueueMutex held, because Enqueue takes the lock itself.
void PumpDesktopEvents() {
  if (!g_VideoStarted) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    PlatWindow* w = g_LiveWindow;
    if (!w || w->destroyed) continue;
    TranslateEvent(w, e);
  }
}

}  // namespace

SDL_Window* PlatWindow_SdlHandle(PlatWindow* window) {
  return window && !window->destroyed ? window->sdl : nullptr;
}

uint32_t PlatWindow_Exposures(PlatWindow* window) { return window ? window->exposures : 0; }

// [SECTION] video start

bool Plat_InitVideo() {
  if (g_VideoStarted) return true;
  // Hints are set before the subsystem starts because SDL reads this one during initialisation.
  // Leaving SDL's signal handlers on turns SIGINT and SIGTERM into SDL_QUIT, which TranslateEvent
  // queues as kWmPlatEndSession.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
  // Makes SDL deliver the click that activates the window as a button event too; TranslateButton
  // depends on that to recognise it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The close box must reach the window as a close request (the game asks
  // first), not end the program behind its back.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    // No desktop and no driver asked for: run headless, as on a server.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // A driver named in the environment that fails to start is reported as a failure, not replaced
    // by the dummy one.
    if (asked && *asked) return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  }
  // The game takes no text input; keep any input method closed.
  SDL_StopTextInput();
  g_VideoStarted = true;
  return true;
}

void Plat_ShutdownVideo() {
  if (!g_VideoStarted) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  g_VideoStarted = false;
  std::lock_guard<std::mutex> lock(g_QueueMutex);
  // This drops whatever is still queued, including a kWmQuit that nobody has taken yet.
  g_Queue.clear();
}

// [SECTION] geometry

PlatFrame PlatWin_GetFrame(PlatWindowStyle style) {
  PlatFrame f;
  if (style != PlatWindowStyle::kWindowed) return f;
  PlatWindow* w = g_LiveWindow;
  // Borders can be asked only of an existing window, so the frame is all zeros before one is live,
  // in full-screen style, or when SDL cannot tell. Note SDL's argument order: top, left, bottom,
  // right.
  if (w && w->sdl && w->style == PlatWindowStyle::kWindowed) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(w->sdl, &top, &left, &bottom, &right) == 0) {
      f.left = left;
      f.top = top;
      f.right = right;
      f.bottom = bottom;
    }
  }
  return f;
}

PlatRect PlatWin_AdjustRect(const PlatRect& client, PlatWindowStyle style) {
  PlatFrame f = PlatWin_GetFrame(style);
  return PlatRect{client.left - f.left, client.top - f.top, client.right + f.right, client.bottom + f.bottom};
}

bool PlatWin_GetDesktopRect(PlatRect* out) {
  // Starts video on demand, so the desktop size can be asked for before any window exists.
  if (!Plat_InitVideo()) return false;
  SDL_Rect r;
  if (SDL_GetDisplayBounds(0, &r) != 0) return false;
  *out = PlatRect{r.x, r.y, r.x + r.w, r.y + r.h};
  return true;
}

// [SECTION] window life

PlatWindow* PlatWin_Create(const PlatWindowDesc& desc) {
  if (!Plat_InitVideo() || g_LiveWindow) return nullptr;
  auto* w = new PlatWindow;
  w->proc = desc.proc;
  w->style = desc.style;
  w->outer = desc.outer;
  PlatFrame f = PlatWin_GetFrame(desc.style);
  const int cw = desc.outer.Width() - f.left - f.right;
  const int ch = desc.outer.Height() - f.top - f.bottom;
  const std::string caption = Plat_SjisToUtf8Lenient(desc.caption_sjis);
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (desc.style == PlatWindowStyle::kFullScreen) flags |= SDL_WINDOW_BORDERLESS;
  // The size is held to at least 1 x 1, so an outer rectangle no larger than the frame still gives
  // a valid window.
  w->sdl = SDL_CreateWindow(caption.c_str(), desc.outer.left + f.left, desc.outer.top + f.top, cw > 0 ? cw : 1,
                            ch > 0 ? ch : 1, flags);
  if (!w->sdl) {
    delete w;
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(g_QueueMutex);
    // The window becomes live before kWmCreate is sent, because PlatWin_PostMessage refuses any
    // other window and the handler may want to post to itself.
    g_LiveWindow = w;
  }
  // Seeds the recorded origin, so an SDL move event that merely confirms the starting position
  // sends no kWmMove.
  w->have_client_origin = true;
  w->client_x = desc.outer.left + f.left;
  w->client_y = desc.outer.top + f.top;
  intptr_t r = w->proc ? w->proc(w, kWmCreate, 0, 0) : 0;
  if (w->destroyed) {
    // The window procedure gave up during creation and already ran its
    // destroy handling; the caller sees a failed creation.
    PlatWin_Release(w);
    return nullptr;
  }
  // A refused creation still goes through kWmDestroy, so the procedure can undo what it set up.
  // The handle is then freed, and a copy kept by the procedure must not be used afterwards.
  if (r == -1) {
    PlatWin_Destroy(w);
    PlatWin_Release(w);
    return nullptr;
  }
  return w;
}

void PlatWin_Destroy(PlatWindow* w) {
  if (!w || w->destroyed || w->destroying) return;
  w->destroying = true;
  // The procedure runs while the SDL window is still open and the handle still counts as live, so
  // its cleanup can use both.
  if (w->proc) w->proc(w, kWmDestroy, 0, 0);
  w->destroyed = true;
  {
    std::lock_guard<std::mutex> lock(g_QueueMutex);
    // Clearing the live window and purging its messages happen under one lock. PlatWin_PostMessage
    // checks under the same lock, so another thread cannot slip a message in after the purge.
    if (g_LiveWindow == w) g_LiveWindow = nullptr;
    // Messages still queued for the window die with it; the quit message stays.
    for (auto it = g_Queue.begin(); it != g_Queue.end();) {
      if (it->window == w && it->message != kWmQuit)
        it = g_Queue.erase(it);
      else
        ++it;
    }
  }
  if (w->sdl) SDL_DestroyWindow(w->sdl);
  w->sdl = nullptr;
  if (w->cursor) SDL_FreeCursor(w->cursor);
  w->cursor = nullptr;
}

bool PlatWin_IsDestroyed(const PlatWindow* w) { return !w || w->destroyed; }

void PlatWin_Release(PlatWindow* w) {
  if (!w) return;
  // Must come before the lock below, since PlatWin_Destroy takes the same mutex and also calls the
  // window procedure.
  if (!w->destroyed) PlatWin_Destroy(w);
  std::lock_guard<std::mutex> lock(g_QueueMutex);
  // A kWmQuit addressed to this window survives PlatWin_Destroy; clearing its pointer keeps
  // PlatWin_DispatchMessage from reading the freed handle.
  for (auto& m : g_Queue)
    if (m.window == w) m.window = nullptr;
  delete w;
}

void PlatWin_SetStyle(PlatWindow* w, PlatWindowStyle style) {
  if (!w || w->destroyed || w->style == style) return;
  w->style = style;
  // Returning to windowed style leaves SDL's full-screen mode before the border comes back. The
  // other direction only removes the border: PlatWin_SetPlacement decides whether full-screen mode
  // is used. Neither changes outer.
  if (style == PlatWindowStyle::kWindowed) {
    SDL_SetWindowFullscreen(w->sdl, 0);
    SDL_SetWindowBordered(w->sdl, SDL_TRUE);
  } else {
    SDL_SetWindowBordered(w->sdl, SDL_FALSE);
  }
}

PlatWindowStyle PlatWin_GetStyle(const PlatWindow* w) { return w ? w->style : PlatWindowStyle::kWindowed; }

void PlatWin_SetPlacement(PlatWindow* w, const PlatRect& outer, bool topmost) {
  if (!w || w->destroyed) return;
  w->outer = outer;
  w->topmost = topmost;
  SDL_SetWindowAlwaysOnTop(w->sdl, topmost ? SDL_TRUE : SDL_FALSE);
  if (w->style == PlatWindowStyle::kFullScreen) {
    PlatRect desktop;
    // Real full-screen mode is used only when the rectangle covers the whole display. On a 1920 x
    // 1080 desktop, an outer rectangle of 1280 x 720 stays a borderless window.
    const bool covers = PlatWin_GetDesktopRect(&desktop) && outer.left <= desktop.left &&
                        outer.top <= desktop.top && outer.right >= desktop.right && outer.bottom >= desktop.bottom;
    SDL_SetWindowPosition(w->sdl, outer.left, outer.top);
    SDL_SetWindowSize(w->sdl, outer.Width() > 0 ? outer.Width() : 1, outer.Height() > 0 ? outer.Height() : 1);
    SDL_SetWindowFullscreen(w->sdl, covers ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // This style has no frame, so the outer corner is also the client origin.
    ReportMoveIfChanged(w, outer.left, outer.top);
    return;
  }
  // The inverse of ClientToOuter: outer (92, 69) to (748, 588) with a frame of 8, 31, 8, 8 puts a
  // 640 x 480 client area at (100, 100).
  PlatFrame f = PlatWin_GetFrame(w->style);
  const int cx = outer.left + f.left, cy = outer.top + f.top;
  const int cw = outer.Width() - f.left - f.right, ch = outer.Height() - f.top - f.bottom;
  SDL_SetWindowSize(w->sdl, cw > 0 ? cw : 1, ch > 0 ? ch : 1);
  SDL_SetWindowPosition(w->sdl, cx, cy);
  ReportMoveIfChanged(w, cx, cy);
}

bool PlatWin_GetOuterRect(const PlatWindow* w, PlatRect* out) {
  if (!w || w->destroyed) return false;
  *out = w->outer;
  return true;
}

PlatPlacement PlatWin_GetPlacement(const PlatWindow* w) {
  if (!w || w->destroyed) return PlatPlacement::kHidden;
  // The order decides when several states hold: a window that is both minimised and hidden answers
  // kMinimized.
  const Uint32 flags = SDL_GetWindowFlags(w->sdl);
  if (flags & SDL_WINDOW_MINIMIZED) return PlatPlacement::kMinimized;
  if (flags & SDL_WINDOW_MAXIMIZED) return PlatPlacement::kMaximized;
  if (!w->shown || (flags & SDL_WINDOW_HIDDEN)) return PlatPlacement::kHidden;
  return PlatPlacement::kNormal;
}

void PlatWin_Show(PlatWindow* w) {
  if (!w || w->destroyed) return;
  w->shown = true;
  SDL_ShowWindow(w->sdl);
  // Requests the first paint directly instead of waiting for an expose event.
  w->paint_pending = true;
}

void PlatWin_Hide(PlatWindow* w) {
  if (!w || w->destroyed) return;
  // PlatWin_PeekMessage hands out no paint while this is false; a pending one is kept until the
  // window is shown again.
  w->shown = false;
  SDL_HideWindow(w->sdl);
}

void PlatWin_Minimize(PlatWindow* w) {
  if (w && !w->destroyed) SDL_MinimizeWindow(w->sdl);
}

void PlatWin_Restore(PlatWindow* w) {
  if (w && !w->destroyed) SDL_RestoreWindow(w->sdl);
}

void PlatWin_BringToFront(PlatWindow* w) {
  if (!w || w->destroyed) return;
  if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w->sdl);
  SDL_RaiseWindow(w->sdl);
}

void PlatWin_SetCaption(PlatWindow* w, std::string_view caption_sjis) {
  if (!w || w->destroyed) return;
  SDL_SetWindowTitle(w->sdl, Plat_SjisToUtf8Lenient(caption_sjis).c_str());
}

bool PlatWin_HasFocus(const PlatWindow* w) {
  return w && !w->destroyed && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// [SECTION] paint and cursor

void PlatWin_Invalidate(PlatWindow* w) {
  if (w && !w->destroyed) w->paint_pending = true;
}

void PlatWin_UpdateWindow(PlatWindow* w) {
  // The handle is read again after the procedure returns, so a paint handler may destroy the
  // window but must not release it. The same holds for kWmPaint in PlatWin_DispatchMessage.
  if (!w || w->destroyed || !w->paint_pending || !w->proc) return;
  w->proc(w, kWmPaint, 0, 0);
  // A procedure that did not paint must not be asked again and again.
  if (w && !w->destroyed) w->paint_pending = false;
}

// Gives the whole client area, as no smaller dirty region is tracked, and an empty rectangle for a
// destroyed window. The pending flag stays set until PlatWin_EndPaint or the return of the paint
// handler.
PlatRect PlatWin_BeginPaint(PlatWindow* w) {
  PlatRect r;
  if (w && !w->destroyed) {
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    r.right = cw;
    r.bottom = ch;
  }
  return r;
}

void PlatWin_EndPaint(PlatWindow* w) {
  if (w) w->paint_pending = false;
}

int PlatWin_ShowCursor(bool show) {
  // Calls must balance: two hides take the count from 0 to -2, and the first show only reaches -1,
  // so the cursor stays hidden until the second. The count is kept even before video starts.
  g_CursorCount += show ? 1 : -1;
  if (g_VideoStarted) SDL_ShowCursor(g_CursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return g_CursorCount;
}

int PlatWin_GetCursorCount() { return g_CursorCount; }

void PlatWin_CaptureMouse(PlatWindow* w, bool on) {
  if (!w || w->destroyed) return;
  SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void PlatWin_ReleaseCursorClip(PlatWindow* w) {
  if (!w || w->destroyed) return;
  SDL_SetWindowGrab(w->sdl, SDL_FALSE);
  PlatWin_ClipCursor(w, nullptr);
}

void PlatWin_ClipCursor(PlatWindow* w, const PlatRect* client) {
  if (!w || w->destroyed) return;
  // An empty or inverted rectangle frees the pointer just as null does, since no pixel could hold
  // it.
  if (!client || client->Width() <= 0 || client->Height() <= 0) {
    w->clipped = false;
    w->clip = PlatRect{};
    SDL_SetWindowMouseRect(w->sdl, nullptr);
    return;
  }
  w->clipped = true;
  w->clip = *client;
  const SDL_Rect r{client->left, client->top, client->Width(), client->Height()};
  SDL_SetWindowMouseRect(w->sdl, &r);
  // The pointer itself lies inside from now on, as the desktop keeps it.
  if (w->have_pointer) {
    // The right edge is exclusive: with a clip from 0 to 640, a recorded x of 700 becomes 639.
    // Only the recorded position changes here; no message is sent.
    const int32_t x = w->pointer_x < client->left ? client->left
                      : w->pointer_x >= client->right ? client->right - 1 : w->pointer_x;
    const int32_t y = w->pointer_y < client->top ? client->top
                      : w->pointer_y >= client->bottom ? client->bottom - 1 : w->pointer_y;
    w->pointer_x = x;
    w->pointer_y = y;
  }
}

bool PlatWin_GetCursorClip(const PlatWindow* w, PlatRect* out) {
  if (!w || w->destroyed || !w->clipped) return false;
  if (out) *out = w->clip;
  return true;
}

bool PlatWin_GetCursorPos(const PlatWindow* w, int32_t* x, int32_t* y) {
  if (!w || w->destroyed) return false;
  if (w->have_pointer) {
    *x = w->pointer_x;
    *y = w->pointer_y;
    return true;
  }
  // SDL gives the pointer in desktop pixels and the window position as its client origin, so the
  // difference is the client position.
  int gx = 0, gy = 0, wx = 0, wy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(w->sdl, &wx, &wy);
  *x = gx - wx;
  *y = gy - wy;
  return true;
}

void PlatWin_SetCursorPos(PlatWindow* w, int32_t x, int32_t y) {
  if (!w || w->destroyed) return;
  if (w->clipped) {
    x = x < w->clip.left ? w->clip.left : x >= w->clip.right ? w->clip.right - 1 : x;
    y = y < w->clip.top ? w->clip.top : y >= w->clip.bottom ? w->clip.bottom - 1 : y;
  }
  // Recorded at once, so a PlatWin_GetCursorPos right after this call already returns the new
  // place without waiting for SDL's motion event.
  w->have_pointer = true;
  w->pointer_x = x;
  w->pointer_y = y;
  SDL_WarpMouseInWindow(w->sdl, x, y);
}

namespace {

// The game's own two pointers: a white arrow with a dark edge (shape 1) and
// the same arrow over a small ring (shape 2), 48 x 48, hot spot at the tip.
SDL_Cursor* MakeOwnCursor(int32_t shape) {
  constexpr int kSize = 48;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  auto* px = static_cast<uint32_t*>(s->pixels);
  // SDL gives the pitch in bytes and may pad rows, so indexing uses it, in 4-byte pixels, rather
  // than kSize.
  const int pitch = s->pitch / 4;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      uint32_t c = 0;
      // The arrow: the triangle (0, 0), (0, 30), (21, 21).
      const bool inside = x <= y && 21 * y + 9 * x <= 630;
      const bool edge = inside && (x == 0 || x == y || 21 * y + 9 * x > 600);
      if (inside) c = edge ? 0xFF202020u : 0xFFFFFFFFu;
      if (shape == 2 && !inside) {
        // Squared distances from 64 to 100 around (30, 32) draw a ring between radius 8 and 10
        // without a square root.
        const int dx = x - 30, dy = y - 32, d = dx * dx + dy * dy;
        if (d >= 64 && d <= 100) c = 0xFF4080FFu;
      }
      px[y * pitch + x] = c;
    }
  }
  SDL_Cursor* cursor = SDL_CreateColorCursor(s, 0, 0);
  SDL_FreeSurface(s);
  return cursor;
}

}  // namespace

bool PlatWin_SetCursorShape(PlatWindow* w, int32_t shape) {
  if (shape < 0 || shape > 2) return false;
  if (!w || w->destroyed) return false;
  SDL_Cursor* next = shape == 0 ? SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW) : MakeOwnCursor(shape);
  // A desktop without pointer pictures (the dummy driver) keeps the shape as
  // a setting only.
  if (next) SDL_SetCursor(next);
  // The old cursor is freed only after the new one is in use, so replacing it does not pull the
  // active cursor out from under SDL.
  if (w->cursor) SDL_FreeCursor(w->cursor);
  w->cursor = next;
  w->cursor_shape = shape;
  return true;
}

int32_t PlatWin_GetCursorShape(const PlatWindow* w) { return w ? w->cursor_shape : 0; }

// [SECTION] queue

intptr_t PlatWin_SendMessage(PlatWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // Goes straight to the procedure, past the queue and past PlatWin_DispatchMessage, so a mouse
  // message sent this way does not update the recorded pointer position.
  if (!w || w->destroyed || !w->proc) return 0;
  return w->proc(w, message, wparam, lparam);
}

bool PlatWin_PostMessage(PlatWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  std::lock_guard<std::mutex> lock(g_QueueMutex);
  // The handle is only compared, never read, so another thread may post with one that has since
  // been destroyed. The null test matters because g_LiveWindow is itself null when no window
  // exists.
  if (!w || w != g_LiveWindow) return false;
  g_Queue.push_back({w, message, wparam, lparam});
  return true;
}

void PlatWin_PostQuitMessage(int32_t exit_code) {
  // The message names no window, so it outlives the window's destruction. The code passes through
  // uint32_t, so -1 is stored as 0xFFFFFFFF rather than sign-extended to 64 bits.
  Enqueue({nullptr, kWmQuit, static_cast<uintptr_t>(static_cast<uint32_t>(exit_code)), 0});
}

bool PlatWin_PeekMessage(PlatMsg* out) {
  // Desktop events join the end of the queue, behind messages already posted, so overall order is
  // kept.
  PumpDesktopEvents();
  {
    std::lock_guard<std::mutex> lock(g_QueueMutex);
    if (!g_Queue.empty()) {
      *out = g_Queue.front();
      g_Queue.pop_front();
      return true;
    }
  }
  // As on the desktop the game was written for, a paint comes only when
  // nothing else waits.
  PlatWindow* w = g_LiveWindow;
  // This paint is made up on the spot and the flag stays set, so peeking again without dispatching
  // it returns another one.
  if (w && !w->destroyed && w->paint_pending && w->shown) {
    *out = PlatMsg{w, kWmPaint, 0, 0};
    return true;
  }
  return false;
}

intptr_t PlatWin_DispatchMessage(const PlatMsg& msg) {
  PlatWindow* w = msg.window;
  if (!w || w->destroyed) return 0;
  if (msg.message == kWmPlatRaise) {
    PlatWin_BringToFront(w);
    return 0;
  }
  if (msg.message == kWmPlatEndSession) {
    PlatWin_Destroy(w);
    return 0;
  }
  if (msg.message == kWmPaint) {
    // PlatWin_UpdateWindow may have painted since this message was handed out; then there is
    // nothing left to do.
    if (!w->paint_pending) return 0;
    intptr_t r = w->proc ? w->proc(w, kWmPaint, 0, 0) : 0;
    if (!w->destroyed) w->paint_pending = false;
    return r;
  }
  switch (msg.message) {
    case kWmMouseMove:
    case kWmLButtonDown:
    case kWmLButtonUp:
    case kWmRButtonDown:
    case kWmRButtonUp:
    case kWmMButtonDown:
    case kWmMButtonUp:
      // -1 is no position (a move over the frame, the advance click).
      if (msg.lparam != -1) {
        // Recorded at dispatch rather than on arrival, so a handler that asks for the pointer gets
        // the position of its own message even when later moves are waiting.
        w->have_pointer = true;
        w->pointer_x = PlatWin_LowSigned(msg.lparam);
        w->pointer_y = PlatWin_HighSigned(msg.lparam);
      }
      break;
    default:
      break;
  }
  return w->proc ? w->proc(w, msg.message, msg.wparam, msg.lparam) : 0;
}

intptr_t PlatWin_DefWindowProc(PlatWindow* w, uint32_t message, uintptr_t wparam, intptr_t) {
  switch (message) {
    case kWmClose:
      PlatWin_Destroy(w);
      return 0;
    case kWmSysCommand:
      // Sent as kWmClose through the window procedure instead of destroying directly, so the game
      // can still refuse or ask first.
      if (wparam == kScClose) return PlatWin_SendMessage(w, kWmClose, 0, 0);
      return 0;
    case kWmMouseActivate:
      return kMaActivate;
    case kWmPaint:
      // Marks the window painted without drawing, so an unhandled paint is not delivered again.
      PlatWin_EndPaint(w);
      return 0;
    default:
      return 0;
  }
}

// Only queues the request; the SDL calls that raise the window run later on the thread that
// dispatches messages.
bool PlatWin_RequestRaise(PlatWindow* w) { return PlatWin_PostMessage(w, kWmPlatRaise, 0, 0); }
