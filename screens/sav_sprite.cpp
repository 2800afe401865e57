// Sprites of the save and load screens.
#include "screens/sav_sprite.h"

#include "scene/draw_list.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"

// Cuts a cell out of a sheet as an opaque sprite and files it in the draw group the save screens
// share. A failed creation gives null, which the other helpers here accept and ignore.
Sprite* Sav_MakeCellSprite(const char* sheet, SavCell cell, int32_t x, int32_t y, int32_t priority) {
  SpriteDesc d{};
  d.imageFile = sheet;
  d.x = static_cast<float>(x);
  d.y = static_cast<float>(y);
  d.w = cell.w;
  d.h = cell.h;
  d.srcX = cell.x;
  d.srcY = cell.y;
  d.alpha = 255;
  d.scaleX = d.scaleY = 100.0f;
  Sprite* s = Spr_CreateFromDesc(d, nullptr, 0);
  if (s) DrawList_Add(kDrawGroupSaveLoad, priority, s);
  return s;
}

void Sav_FreeSprite(Sprite*& s) {
  if (!s) return;
  // Leaves the draw list first, so the list does not keep a pointer to a destroyed sprite.
  DrawList_Remove(s);
  Spr_Destroy(s, true);
  s = nullptr;
}

void Sav_ShowSprite(Sprite* s, bool on) {
  if (s) Spr_SetShowBits(s, on, kSprShowLayer);
}

void Sav_SetSpriteCell(Sprite* s, SavCell cell) {
  if (s) Spr_SetSrcOffset(s, cell.x, cell.y, false);
}
