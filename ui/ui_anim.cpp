// Animation end callbacks for the widgets.
#include "ui/ui_anim.h"

#include "scene/anm_player.h"
#include "scene/spr_store.h"

bool Ui_PlayEndCallback(Sprite* sprite, int32_t kind, void* widget, int32_t index) {
  if (!sprite) return false;
  // A child's answer is dropped: a callback queued on a child alone still returns false, so
  // SetButtonState rests the button instead of waiting for it.
  for (uint32_t i = 0; i < sprite->childCount; ++i)
    if (sprite->children[i]) Ui_PlayEndCallback(sprite->children[i], kind, nullptr, index);
  bool queued = false;
  for (AnimeObject* p : sprite->anims)
    if (p && p->PlayWithCallback(kind, widget, index)) queued = true;
  return queued;
}

bool Ui_AnimRunning(const Sprite* sprite) {
  if (!sprite) return false;
  // Children are not searched: a track running on a child alone gives false.
  for (const AnimeObject* p : sprite->anims)
    if (p && p->tracks) return true;
  return false;
}
