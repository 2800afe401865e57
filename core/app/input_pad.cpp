// The game controller: the first attached joystick, polled once per frame by
// the frame driver and turned into arrow keys and pad buttons. A press sends
// one event; holding sends nothing more (no key repeat), releasing nothing.
#include "core/app/input_route.h"
#include "platform/plat_input.h"
#include "platform/plat_window.h"

PadInputState g_PadInputs[kPadInputs] = {};

namespace {
// A controller that was there once is looked for again after it went away,
// twice a second (reopening starts the platform's joystick layer again).
constexpr int32_t kReacquireFrames = 30;
bool g_PadWanted = false;
int32_t g_ReacquireWait = 0;

void ClearInputs() {
  for (PadInputState& s : g_PadInputs) s = PadInputState{};
}
}  // namespace

bool Inp_InitController(PlatWindow*) {
  ClearInputs();
  g_PadWanted = PlatPad_Open();
  g_ReacquireWait = 0;
  return g_PadWanted;
}

void Inp_FreeController() {
  PlatPad_Close();
  g_PadWanted = false;
  ClearInputs();
}

void Inp_SetControllerInput(int32_t input, bool pressed) {
  if (input < 0 || input >= kPadInputs) return;
  PadInputState& s = g_PadInputs[input];
  s.previous = s.current;
  s.current = pressed ? 1 : 0;
  if (s.previous == s.current) {
    if (pressed) s.held += 1;
    return;
  }
  s.held = 0;
  if (!pressed) return;
  switch (input) {
    case 0: Inp_OnKey(kVkLeft); break;
    case 1: Inp_OnKey(kVkRight); break;
    case 2: Inp_OnKey(kVkUp); break;
    case 3: Inp_OnKey(kVkDown); break;
    default: Inp_OnPadButton(kPadButtonRight + (input - 4)); break;
  }
}

void Inp_ApplyPadState(int32_t x, int32_t y, uint32_t buttons) {
  Inp_SetControllerInput(0, x < -kPadAxisThreshold);
  Inp_SetControllerInput(1, x > kPadAxisThreshold);
  Inp_SetControllerInput(2, y < -kPadAxisThreshold);
  Inp_SetControllerInput(3, y > kPadAxisThreshold);
  for (int32_t b = 0; b < 4; ++b) Inp_SetControllerInput(4 + b, (buttons >> b) & 1u);
}

void Inp_PollController() {
  if (!PlatPad_IsOpen()) {
    if (!g_PadWanted || ++g_ReacquireWait < kReacquireFrames) return;
    g_ReacquireWait = 0;
    if (!PlatPad_Open()) return;
  }
  PlatPadState state;
  if (!PlatPad_Poll(&state)) {
    // Lost: it reads as released, so nothing stays pressed, and is opened again later.
    Inp_ApplyPadState(0, 0, 0);
    PlatPad_Close();
    return;
  }
  Inp_ApplyPadState(state.x, state.y, state.buttons);
}
