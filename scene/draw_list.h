#pragma once
// Draw list: sprites of the system screens and widgets, drawn above the scene,
// transitions and the screen effect. Every entry carries group bits and a
// priority; priorities below 30 form the low band, 30 and up the high band,
// and registered glyph sprites are drawn between the two bands. A screen shows
// or hides its entries by switching its group bits; entries stay registered.
//
// One instance, g_DrawList, lives from graphics initialisation to shutdown;
// every function does nothing (false, 0) while it does not exist.
#include <cstdint>
#include <vector>

struct Sprite;
struct GlyphSprite;  // text/ glyph sprites

inline constexpr int32_t kDrawListHighBand = 30;

// Group bits of the system screens.
inline constexpr uint32_t kDrawGroupBacklog = 0x1;
inline constexpr uint32_t kDrawGroupOption = 0x4;
inline constexpr uint32_t kDrawGroupOptionText = 0x8;
inline constexpr uint32_t kDrawGroupOptionSound = 0x10;
inline constexpr uint32_t kDrawGroupOptionSystem = 0x20;
inline constexpr uint32_t kDrawGroupOptionBattle = 0x40;
inline constexpr uint32_t kDrawGroupConfirm = 0x80;
inline constexpr uint32_t kDrawGroupSaveLoad = 0x100;
inline constexpr uint32_t kDrawGroupPause = 0x400;
inline constexpr uint32_t kDrawGroupPauseScroll = 0x800;  // no entries; steps the pause text
inline constexpr uint32_t kDrawGroupMessageButtons = 0x1000;

// Blend codes of the two glyph passes.
inline constexpr uint32_t kDrawListGlyphOutlineBlend = 0x358100;
inline constexpr uint32_t kDrawListGlyphBlend = 0x20000;

struct DrawListEntry {
  uint32_t groups;
  int32_t priority;
  Sprite* sprite;  // not owned
  DrawListEntry* prev;
  DrawListEntry* next;
};

struct DrawListGlyphNode {
  GlyphSprite* glyph;  // not owned
  DrawListGlyphNode* prev;
  DrawListGlyphNode* next;
};

struct DrawList {
  uint32_t enabledGroups;
  DrawListEntry* lowEntries;
  DrawListGlyphNode* glyphNodes;
  DrawListEntry* highEntries;

  // The two bands' entries in order, side by side in memory: a frame walks
  // hundreds of entries, most of them hidden, and the list's nodes are far
  // apart. Made again after the bands change.
  struct Flat {
    uint32_t groups;
    Sprite* sprite;
  };
  mutable std::vector<Flat> flatLow, flatHigh;
  mutable bool flatStale = true;
  mutable uint32_t removals = 0;  // entries unlinked, ever

  void Draw() const;
  bool IsGroupVisible(uint32_t groups) const { return (enabledGroups & groups) != 0; }
};

extern DrawList* g_DrawList;

// Drawing goes through these hooks, which the composition root joins to the
// renderer and the glyph atlas (an empty hook is skipped).
struct DrawListHooks {
  void (*drawSprite)(Sprite*) = nullptr;          // current state, mapped; children too
  void (*setBlend)(uint32_t blend) = nullptr;
  void (*drawGlyphOutlined)(GlyphSprite*) = nullptr;
  void (*drawGlyphGradient)(GlyphSprite*) = nullptr;
  void (*pauseStep)() = nullptr;                  // the pause overlay's scrolling text
};
DrawListHooks& DrawList_Hooks();

bool DrawList_Create();
void DrawList_Destroy();
bool DrawList_Add(uint32_t groups, int32_t priority, Sprite* sprite);  // priority 0: layer
bool DrawList_Remove(Sprite* sprite);
// Drops every entry that holds the sprite, in both bands (used when it is freed).
uint32_t DrawList_Forget(const Sprite* sprite);
bool DrawList_AddText(GlyphSprite* glyph);
bool DrawList_RemoveText(GlyphSprite* glyph);
uint32_t DrawList_SetGroupVisible(uint32_t groups, bool on);
bool DrawList_IsGroupVisible(uint32_t groups);
void DrawList_DrawAll();
