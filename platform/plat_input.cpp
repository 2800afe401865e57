/*
 * Answers key and controller queries from the state SDL keeps. Key codes are translated to SDL
 * scancodes and looked up in SDL's keyboard array. The controller is one joystick held in a global
 * between open and close, and each poll refreshes it before turning axes and buttons into the
 * game's form. Open must succeed before a poll can deliver anything.
 */
#include "platform/plat_input.h"

#include <SDL.h>

#include "platform/plat_window.h"

namespace {

SDL_Joystick* g_Pad = nullptr;
// Set while this code holds the joystick subsystem, so that close gives back exactly one
// initialisation.
bool g_PadSubsystem = false;

SDL_Scancode ScancodeOf(int32_t key) {
  switch (key) {
    case kVkControl: return SDL_SCANCODE_LCTRL;
    case kVkShift: return SDL_SCANCODE_LSHIFT;
    case kVkMenu: return SDL_SCANCODE_LALT;
    case kVkReturn: return SDL_SCANCODE_RETURN;
    case kVkSpace: return SDL_SCANCODE_SPACE;
    case kVkEscape: return SDL_SCANCODE_ESCAPE;
    case kVkLeft: return SDL_SCANCODE_LEFT;
    case kVkRight: return SDL_SCANCODE_RIGHT;
    case kVkUp: return SDL_SCANCODE_UP;
    case kVkDown: return SDL_SCANCODE_DOWN;
    default: break;
  }
  // Letters and function keys have consecutive scancodes, so 'C' becomes the one for A plus 2.
  if (key >= 'A' && key <= 'Z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (key - 'A'));
  if (key >= kVkF1 && key <= kVkF12) return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (key - kVkF1));
  return SDL_SCANCODE_UNKNOWN;
}

// Widened before multiplying, as 32767 * 1000 does not fit 16 bits. Division drops the fraction:
// 16384 gives 500 and -32768 gives -1000.
int32_t ScaleAxis(Sint16 v) {
  // -32768..32767 onto -1000..1000, symmetric around 0.
  int32_t scaled = (static_cast<int32_t>(v) * 1000) / 32767;
  return scaled < -1000 ? -1000 : scaled;
}

}  // namespace

bool PlatInput_IsKeyDown(int32_t key) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  // Control and Shift count as down on either side of the keyboard, so they are answered before
  // the lookup, which knows one key per code.
  if (key == kVkControl)
    return state[SDL_SCANCODE_LCTRL] || state[SDL_SCANCODE_RCTRL];
  if (key == kVkShift)
    return state[SDL_SCANCODE_LSHIFT] || state[SDL_SCANCODE_RSHIFT];
  const SDL_Scancode sc = ScancodeOf(key);
  return sc != SDL_SCANCODE_UNKNOWN && sc < count && state[sc];
}

bool PlatPad_Open() {
  if (g_Pad) return true;
  if (!g_PadSubsystem) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    g_PadSubsystem = true;
  }
  // With no controller attached the subsystem stays up, and a later call can look again without a
  // new initialisation.
  if (SDL_NumJoysticks() <= 0) return false;
  g_Pad = SDL_JoystickOpen(0);
  return g_Pad != nullptr;
}

void PlatPad_Close() {
  // The joystick is closed before its subsystem is shut down.
  if (g_Pad) SDL_JoystickClose(g_Pad);
  g_Pad = nullptr;
  if (g_PadSubsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  g_PadSubsystem = false;
}

bool PlatPad_IsOpen() { return g_Pad != nullptr; }

bool PlatPad_Poll(PlatPadState* out) {
  *out = PlatPadState{};
  if (!g_Pad) return false;
  SDL_JoystickUpdate();
  if (!SDL_JoystickGetAttached(g_Pad)) return false;
  if (SDL_JoystickNumAxes(g_Pad) >= 2) {
    out->x = ScaleAxis(SDL_JoystickGetAxis(g_Pad, 0));
    out->y = ScaleAxis(SDL_JoystickGetAxis(g_Pad, 1));
  }
  const int buttons = SDL_JoystickNumButtons(g_Pad);
  // Stops at 32 because buttons has 32 bits.
  for (int i = 0; i < buttons && i < 32; ++i)
    if (SDL_JoystickGetButton(g_Pad, i)) out->buttons |= 1u << i;
  return true;
}
