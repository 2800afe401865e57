#pragma once
// Sprites of the save and load screens: pieces cut out of the screens'
// sheets into the screens' draw group, shown and hidden by their layer bit.
// Shared by the grid screen and the list screen.
#include <cstdint>

#include "screens/sav_picture.h"

struct Sprite;

// The cell of sheet as a sprite at x, y, added to the draw group at
// priority; null when it cannot be made.
Sprite* Sav_MakeCellSprite(const char* sheet, SavCell cell, int32_t x, int32_t y, int32_t priority);
// Takes the sprite out of the draw group and destroys it; s becomes null.
void Sav_FreeSprite(Sprite*& s);
void Sav_ShowSprite(Sprite* s, bool on);
// Cuts the sprite from another cell of its sheet (of the same size).
void Sav_SetSpriteCell(Sprite* s, SavCell cell);
