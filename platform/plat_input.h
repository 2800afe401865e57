#pragma once
// Keyboard state and the game controller.
//
// Main thread only. The keyboard state is the one of the last message pump.
// The controller is the first attached joystick, read like the game expects:
// two axes scaled to -1000..1000 and up to 32 buttons as bits.
#include <cstdint>

// True while the key (a kVk* code of plat_window.h) is held down.
bool PlatInput_IsKeyDown(int32_t key);

struct PlatPadState {
  int32_t x = 0;         // -1000 left .. 1000 right
  int32_t y = 0;         // -1000 up .. 1000 down
  uint32_t buttons = 0;  // bit n: button n held
};

// Opens the first attached controller; false when there is none.
bool PlatPad_Open();
void PlatPad_Close();
bool PlatPad_IsOpen();
// Reads the controller; false (state cleared) when it is gone or not open.
bool PlatPad_Poll(PlatPadState* out);
