#pragma once
// The ten animation slots of a sprite (Sprite::anims, with the file name kept
// in Sprite::animSlots[slot].file). Most operations act on the sprite tree:
// the children, recursively and in child order, before the sprite itself.
// Every operation ignores a null sprite; slot indexes are checked as unsigned
// and an index of 10 or more is refused (except by Spr_StopAnimSlot, where it
// means every slot).
//
// Main thread only.
#include <cstdint>

#include "scene/anm_file.h"

struct Sprite;
struct SpriteSlotEntry;
class AnimeObject;

// The template context of a definition's "anime" entry: its slot name, or
// defName when the entry leaves it empty, and its ten parameters.
AnmTemplateContext Anm_TemplateContextOf(const SpriteSlotEntry& entry, const char* defName);

// Replaces the slot's player by a new one loaded from "graph\<name>". The new
// player stays even when the load fails (it then plays nothing). False when
// refused (null sprite, bad slot).
bool Spr_LoadAnimSlot(Sprite* sprite, int32_t slot, const char* name);
// The same from an ANM image in memory, which must outlive the player.
bool Spr_SetAnimSlotData(Sprite* sprite, int32_t slot, const uint8_t* image, uint32_t size);
// Children with keep mode 2, then every slot: stop and play with keepMode.
void Spr_RestartAnims(Sprite* sprite, int32_t keepMode);
// Stops all ten slots, then plays the given one (children first when recursive).
void Spr_PlayAnimSlot(Sprite* sprite, int32_t slot, bool recursive, int32_t keepMode);
void Spr_StopAnims(Sprite* sprite);
// A slot of 10 or more (unsigned, so negative too) stops the whole tree.
void Spr_StopAnimSlot(Sprite* sprite, int32_t slot);
void Spr_PauseAnims(Sprite* sprite, bool paused, bool recursive);
void Spr_SetAnimState(Sprite* sprite, int32_t widgetState);
// Children get the same kind without a widget (no callback).
void Spr_PlayAnimWithCallback(Sprite* sprite, int32_t kind, void* widget, int32_t index);
// True when any slot holds a player with a loaded file, running or not.
bool Spr_IsAnimPlaying(const Sprite* sprite);
void Spr_LoadTextures(Sprite* sprite, uint32_t options);
void Spr_ReleaseTextures(Sprite* sprite);
