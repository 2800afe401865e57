// Sprite animation slots: load, replace, start, stop and query the players of
// a sprite tree.
#include "scene/anm_slots.h"

#include <algorithm>
#include <cstring>

#include "scene/anm_player.h"
#include "scene/anm_services.h"
#include "scene/spr_store.h"

namespace {

// Visits direct children only and skips null entries; the tree operations get their depth by
// calling themselves from f.
template <typename F>
void ForChildren(Sprite* sprite, F&& f) {
  // Index-based: an operation may not change the child array, but a stale
  // count must never be read past.
  for (uint32_t i = 0; i < sprite->childCount && sprite->children; ++i)
    if (Sprite* c = sprite->children[i]) f(c);
}

// The caller has already checked the slot. The pointer is cleared before the player is deleted, so
// nothing that runs during the deletion can reach it through the sprite.
void DeleteSlot(Sprite* sprite, uint32_t slot) {
  AnimeObject* old = sprite->anims[slot];
  sprite->anims[slot] = nullptr;
  Anm_DeletePlayer(old);
}

}  // namespace

AnmTemplateContext Anm_TemplateContextOf(const SpriteSlotEntry& entry, const char* defName) {
  AnmTemplateContext ctx{};
  // The stored name field may fill all its bytes; the copy always ends.
  const char* name = entry.name[0] ? entry.name : (defName ? defName : "");
  // The search for the terminator stops at this limit. A defName is cut to leave one zero byte of
  // the cleared ctx.name; a full entry.name needs ctx.name to be at least one byte longer.
  const size_t limit = entry.name[0] ? sizeof entry.name : sizeof ctx.name - 1;
  std::memcpy(ctx.name, name, size_t(std::find(name, name + limit, '\0') - name));
  for (uint32_t i = 0; i < kAnmTemplateParams; ++i) ctx.params[i] = entry.params[i];
  return ctx;
}

namespace {

// A fresh player in the slot, whatever was there before; null for a bad slot.
AnimeObject* NewSlotPlayer(Sprite* sprite, int32_t slot) {
  // As unsigned, -1 becomes 4294967295, so one comparison refuses both ends. The check comes
  // before DeleteSlot, so a refused call leaves the existing players alone.
  if (!sprite || uint32_t(slot) >= kSprAnimSlots) return nullptr;
  DeleteSlot(sprite, uint32_t(slot));
  auto* player = new AnimeObject;
  sprite->anims[slot] = player;
  return player;
}

}  // namespace

// True means the slot was accepted: the load result is not looked at, and the name is recorded
// either way.
bool Spr_LoadAnimSlot(Sprite* sprite, int32_t slot, const char* name) {
  AnimeObject* player = NewSlotPlayer(sprite, slot);
  if (!player) return false;
  player->LoadFile(sprite, name ? name : "", sprite->filter, nullptr);
  char* field = sprite->animSlots[slot].file;
  // strncpy adds no terminator when it truncates, so the field is zeroed first and its last byte
  // is never written. The name must not point into this field, which is wiped before the copy.
  std::memset(field, 0, sizeof sprite->animSlots[slot].file);
  if (name) std::strncpy(field, name, sizeof sprite->animSlots[slot].file - 1);
  return true;
}

bool Spr_SetAnimSlotData(Sprite* sprite, int32_t slot, const uint8_t* image, uint32_t size) {
  AnimeObject* player = NewSlotPlayer(sprite, slot);
  if (!player) return false;
  player->LoadMemory(sprite, image, size, sprite->filter, nullptr);
  // An image from memory has no file name, and the previous player's name must not stay behind.
  std::memset(sprite->animSlots[slot].file, 0, sizeof sprite->animSlots[slot].file);
  return true;
}

// The given keepMode reaches only this sprite's players; all descendants play with kAnmKeepUndo.
void Spr_RestartAnims(Sprite* sprite, int32_t keepMode) {
  if (!sprite) return;
  ForChildren(sprite, [](Sprite* c) { Spr_RestartAnims(c, kAnmKeepUndo); });
  for (AnimeObject* p : sprite->anims)
    if (p) {
      // Play starts a new track, so without Stop the old ones would keep running beside it.
      p->Stop();
      p->Play(keepMode);
    }
}

void Spr_PlayAnimSlot(Sprite* sprite, int32_t slot, bool recursive, int32_t keepMode) {
  if (!sprite) return;
  if (recursive)
    ForChildren(sprite, [&](Sprite* c) { Spr_PlayAnimSlot(c, slot, true, keepMode); });
  // Every slot is stopped even when the requested one is empty or out of range, in which case
  // nothing plays afterwards.
  for (AnimeObject* p : sprite->anims)
    if (p) p->Stop();
  if (uint32_t(slot) < kSprAnimSlots && sprite->anims[slot]) sprite->anims[slot]->Play(keepMode);
}

void Spr_StopAnims(Sprite* sprite) {
  if (!sprite) return;
  ForChildren(sprite, [](Sprite* c) { Spr_StopAnims(c); });
  for (AnimeObject* p : sprite->anims)
    if (p) p->Stop();
}

void Spr_StopAnimSlot(Sprite* sprite, int32_t slot) {
  if (!sprite) return;
  // Only this branch reaches the children; a valid slot stops one player of this sprite alone.
  if (uint32_t(slot) >= kSprAnimSlots) {
    Spr_StopAnims(sprite);
    return;
  }
  if (sprite->anims[slot]) sprite->anims[slot]->Stop();
}

void Spr_PauseAnims(Sprite* sprite, bool paused, bool recursive) {
  if (!sprite) return;
  if (recursive) ForChildren(sprite, [&](Sprite* c) { Spr_PauseAnims(c, paused, true); });
  for (AnimeObject* p : sprite->anims)
    if (p) p->SetPaused(paused);
}

void Spr_SetAnimState(Sprite* sprite, int32_t widgetState) {
  if (!sprite) return;
  ForChildren(sprite, [&](Sprite* c) { Spr_SetAnimState(c, widgetState); });
  for (AnimeObject* p : sprite->anims)
    if (p) p->SetState(widgetState);
}

void Spr_PlayAnimWithCallback(Sprite* sprite, int32_t kind, void* widget, int32_t index) {
  if (!sprite) return;
  // The null widget is passed on at each level, so only the root sprite's players are handed the
  // real one.
  ForChildren(sprite, [&](Sprite* c) { Spr_PlayAnimWithCallback(c, kind, nullptr, index); });
  for (AnimeObject* p : sprite->anims)
    if (p) p->PlayWithCallback(kind, widget, index);
}

bool Spr_IsAnimPlaying(const Sprite* sprite) {
  if (!sprite) return false;
  // A player whose load failed still occupies its slot, so the pointer alone proves nothing and
  // the header version decides. Children are not asked.
  for (const AnimeObject* p : sprite->anims)
    if (p && p->header.version >= kAnmMinVersion && p->header.version <= kAnmMaxVersion)
      return true;
  return false;
}

void Spr_LoadTextures(Sprite* sprite, uint32_t options) {
  if (!sprite) return;
  ForChildren(sprite, [&](Sprite* c) { Spr_LoadTextures(c, options); });
  const AnmServices& svc = Anm_Services();
  if (sprite->graphic && svc.loadOnDemand) svc.loadOnDemand(sprite->graphic, options);
}

void Spr_ReleaseTextures(Sprite* sprite) {
  if (!sprite) return;
  // Players stop before the textures go, so no track is left running on an unloaded sprite. They
  // stay in their slots and can be played again.
  for (AnimeObject* p : sprite->anims)
    if (p) p->Stop();
  ForChildren(sprite, [](Sprite* c) { Spr_ReleaseTextures(c); });
  const AnmServices& svc = Anm_Services();
  if (sprite->graphic && svc.unloadOnDemand) svc.unloadOnDemand(sprite->graphic);
}
