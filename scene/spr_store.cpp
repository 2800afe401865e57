// Sprite store.
//
// [SECTION] Globals and services
// [SECTION] Records: allocation, defaults, geometry
// [SECTION] Referrers: SpriteRefList
// [SECTION] Insertion: ids and the sorted scene list
// [SECTION] Lookup
// [SECTION] Order: layer changes, moves within a layer
// [SECTION] Children: child array, deep copies
// [SECTION] Chains
// [SECTION] Deletion: deferred deletion, destruction, bulk deletion
// [SECTION] Commit: purge and snapshot
// [SECTION] Screen capture
#include "scene/spr_store.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/gfx_device.h"
#include "scene/draw_list.h"
#include "scene/spr_props.h"

// [SECTION] Globals and services

Sprite* g_SpriteList[kSprListSlots];
// Slots 0 to g_SpriteCount - 1 are filled without gaps, and a removal closes the gap and nulls the
// slot it frees. Loops over the list rely on this and read each slot below the count without a
// null check.
uint32_t g_SpriteCount = 0;
Sprite* g_PrevSpriteList[kSprListSlots];
uint32_t g_PrevSpriteCount = 0;
uint32_t g_SpriteIdCounter = 0;

namespace {
// Counts marked sprites, not calls: it goes up only when a sprite's kSprPassScreenCapture bit
// changes from clear to set.
uint32_t g_ScreenCaptureCount = 0;
constinit SpriteServices g_Services;
}  // namespace

SpriteServices& Spr_Services() { return g_Services; }

void Spr_ResetScene() {
  std::memset(g_SpriteList, 0, sizeof(g_SpriteList));
  std::memset(g_PrevSpriteList, 0, sizeof(g_PrevSpriteList));
  g_SpriteCount = 0;
  g_PrevSpriteCount = 0;
  g_SpriteIdCounter = 0;
  g_ScreenCaptureCount = 0;
}

// [SECTION] Records

Sprite* Spr_AllocRecord() {
  // Zero filling matters: null pointers, zero counts and id 0 are what Spr_Destroy reads as
  // "nothing to release, never listed". The block must come from the C heap because Spr_Destroy
  // gives it back with std::free.
  void* block = std::calloc(1, sizeof(Sprite));
  return static_cast<Sprite*>(block);
}

void Spr_InitDefaults(Sprite* s, int32_t width, int32_t height, bool withReferrers) {
  if (!s) return;
  s->width = width;
  s->height = height;
  s->dirty = kSprDirtyAll;
  SpriteState& st = s->state;
  st.hasArea = 1;
  st.show = kSprShowAll;
  st.scaleX = st.scaleY = 100.0f;
  st.alpha = 255;
  st.red = st.green = st.blue = 255;
  st.argb = 0xFFFFFFFFu;
  st.clipLeft = 0;
  st.clipTop = 0;
  st.clipRight = width;
  st.clipBottom = height;
  // Only the previous state is absent. The sprite is live at once, while Spr_IsDrawnState stays
  // false for prevState until the first snapshot overwrites it.
  s->prevState.stateFlags = kSprStateAbsent;
  // The second test keeps an existing list when the defaults are applied again. If the list cannot
  // be allocated the sprite simply has none, which SprRef_NotifyAndFree accepts.
  if (withReferrers && !s->referrers) s->referrers = SprRef_Create(s);
}

// Created on demand because one block takes 40960 bytes: four tables of 8192 bytes for corners,
// working copy, texture coordinates and mesh points, plus two of 4096 for colours.
SpriteGeometry* Spr_EnsureGeometry(Sprite* s) {
  if (!s) return nullptr;
  if (!s->geom) s->geom = static_cast<SpriteGeometry*>(std::calloc(1, sizeof(SpriteGeometry)));
  return s->geom;
}

// [SECTION] Referrers

SpriteRefList* SprRef_Create(Sprite* owner) {
  auto* list = static_cast<SpriteRefList*>(std::calloc(1, sizeof(SpriteRefList)));
  if (list) list->owner = owner;
  return list;
}

// The new array is allocated before the old one is freed, so on failure the list still holds all
// its entries. Capacity goes 0, 10, 20 and so on.
bool SpriteRefList::Grow() {
  uint32_t newCap = capacity + kSprRefGrowStep;
  auto* grown = static_cast<SpriteRefEntry**>(std::calloc(newCap, sizeof(SpriteRefEntry*)));
  if (!grown) return false;
  if (entries) {
    std::memcpy(grown, entries, count * sizeof(SpriteRefEntry*));
    std::free(entries);
  }
  entries = grown;
  capacity = newCap;
  return true;
}

// The index returned holds only until a removal, which shifts later entries down. A SpriteRefEntry
// pointer lasts longer: each entry has its own block, so growing or shifting the array does not
// move it.
int32_t SpriteRefList::Add(uint32_t key, void* holder) {
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i]->holder == holder && entries[i]->key == key) {
      entries[i]->refCount++;
      return static_cast<int32_t>(i);
    }
  }
  if (count >= capacity && !Grow()) return -1;
  auto* e = static_cast<SpriteRefEntry*>(std::calloc(1, sizeof(SpriteRefEntry)));
  if (!e) return -1;
  e->holder = holder;
  e->key = key;
  e->refCount = 1;
  entries[count] = e;
  return static_cast<int32_t>(count++);
}

void SpriteRefList::RemoveAt(uint32_t index) {
  if (index >= count) return;
  std::free(entries[index]);
  for (uint32_t i = index + 1; i < count; ++i) entries[i - 1] = entries[i];
  entries[--count] = nullptr;
}

bool SpriteRefList::Remove(uint32_t key, void* holder) {
  if (busy) return true;
  for (uint32_t i = 0; i < count; ++i) {
    SpriteRefEntry* e = entries[i];
    if (e->holder == holder && e->key == key) {
      // The test keeps a zero count from wrapping to 0xFFFFFFFF, which would leave the entry in
      // the list for good.
      if (e->refCount > 0) e->refCount--;
      if (e->refCount == 0) RemoveAt(i);
      return true;
    }
  }
  return false;
}

SpriteRefEntry* SpriteRefList::Find(uint32_t key, void* holder) const {
  for (uint32_t i = 0; i < count; ++i)
    if (entries[i]->holder == holder && entries[i]->key == key) return entries[i];
  return nullptr;
}

SpriteRefEntry* SpriteRefList::At(uint32_t index) const {
  return index < count ? entries[index] : nullptr;
}

void SpriteRefList::Retarget(Sprite* sprite) {
  // The hook gets both the old owner and its replacement, so owner may change only after the loop.
  // Widget entries stay in the list but are not told.
  auto fn = g_Services.referrerRetarget;
  if (fn) {
    for (uint32_t i = 0; i < count; ++i)
      if (entries[i]->key == kSprRefTimeline) fn(entries[i]->holder, owner, sprite);
  }
  owner = sprite;
}

void SprRef_NotifyAndFree(SpriteRefList* list) {
  if (!list) return;
  // Holders usually call Remove on the way out; busy makes that a no-op so
  // the walk below stays valid.
  list->busy = 1;
  for (uint32_t i = 0; i < list->count; ++i) {
    SpriteRefEntry* e = list->entries[i];
    // The table has a slot for keys 0 to 2 only, so a larger key must not be used as an index.
    // Entries are freed in a second pass, after the last holder has been called.
    auto fn = e->key < kSprRefKeyCount ? g_Services.referrerDrop[e->key] : nullptr;
    if (fn) fn(e->holder, list->owner);
  }
  for (uint32_t i = 0; i < list->count; ++i) std::free(list->entries[i]);
  std::free(list->entries);
  std::free(list);
}

// [SECTION] Insertion

namespace {

// Sprites marked deleted count too: they keep their id until the purge, and a generated id must
// not match one of them.
bool IdListed(uint32_t id) {
  for (uint32_t i = 0; i < g_SpriteCount; ++i)
    if (g_SpriteList[i]->id == id) return true;
  return false;
}

void RemoveListSlot(uint32_t index) {
  for (uint32_t i = index + 1; i < g_SpriteCount; ++i) g_SpriteList[i - 1] = g_SpriteList[i];
  g_SpriteList[--g_SpriteCount] = nullptr;
}

// Packs the list in place. The write index never passes the read index, so no entry is overwritten
// before it has been looked at.
void ForgetInPrevList(const Sprite* s) {
  uint32_t out = 0;
  for (uint32_t i = 0; i < g_PrevSpriteCount; ++i)
    if (g_PrevSpriteList[i] != s) g_PrevSpriteList[out++] = g_PrevSpriteList[i];
  for (uint32_t i = out; i < g_PrevSpriteCount; ++i) g_PrevSpriteList[i] = nullptr;
  g_PrevSpriteCount = out;
}

}  // namespace

// The limit is one below the array size. With 509 sprites listed a request for two passes (511 <=
// 511); with 510 it is refused, though a single one still fits.
bool Spr_HasRoom(uint32_t needed) { return g_SpriteCount + needed <= kSprListedLimit; }

namespace {

// A record is listed once (twice, the purge would free it twice) and only
// while a slot is free; one that finds the list full is destroyed, as the
// caller has handed it over.
bool Listable(Sprite* s) {
  if (Spr_ListIndex(s) >= 0) return false;
  if (g_SpriteCount >= kSprListSlots) {
    Spr_Destroy(s, true);
    return false;
  }
  return true;
}

// Shifts from the end downwards so that no pointer is overwritten before it is copied. Needs a
// free slot, which Listable has checked, and at no greater than the count.
void PlaceAt(Sprite* s, uint32_t at) {
  for (uint32_t i = g_SpriteCount; i > at; --i) g_SpriteList[i] = g_SpriteList[i - 1];
  g_SpriteList[at] = s;
  ++g_SpriteCount;
}

}  // namespace

uint32_t Spr_Insert(Sprite* s, uint32_t requestedId) {
  if (!s || !Listable(s)) return 0;
  if (requestedId != 0) {
    for (uint32_t i = 0; i < g_SpriteCount; ++i) {
      Sprite* old = g_SpriteList[i];
      if (old->id == requestedId && Spr_IsLive(old)) {
        // The old holder normally stays listed with the same id until the purge, and Spr_FindById
        // skips it because it is no longer live. The search stops here since a deletion that
        // destroys at once would shift the list under the loop.
        Spr_Delete(old);
        break;
      }
    }
    s->id = requestedId;
  } else {
    // At most 512 ids are listed, so this ends within 513 tries.
    uint32_t id;
    do {
      // Bit 31, then 11 bits of layer, then the 20-bit counter. Layer 5 with counter 0 gives
      // 0x80500000; layer -1 is masked to 0x7FF and gives 0xFFF00000. The id keeps the layer of
      // the insertion even if Spr_SetLayer changes it later.
      id = kSprIdGenerated | (static_cast<uint32_t>(s->layer) & 0x7FFu) << 20 | g_SpriteIdCounter;
      g_SpriteIdCounter = (g_SpriteIdCounter + 1) % kSprIdCounterWrap;
    } while (IdListed(id));
    s->id = id;
  }
  // Stops at the first higher layer, so a new sprite goes behind those already in its layer: with
  // layers 1, 3, 3, 5 listed, a sprite of layer 3 lands at index 3.
  uint32_t at = 0;
  while (at < g_SpriteCount && g_SpriteList[at]->layer <= s->layer) ++at;
  PlaceAt(s, at);
  return s->id;
}

uint32_t Spr_InsertBefore(Sprite* s, const Sprite* before, uint32_t id) {
  if (!s) return 0;
  int32_t at = Spr_ListIndex(before);
  if (at < 0 || id == 0) return Spr_Insert(s, id);
  if (!Listable(s)) return 0;
  // Neither layers nor ids are compared on this path. The list stays sorted only if the layer of s
  // fits between its neighbours, and a live sprite with the same id is left for the caller to
  // delete.
  s->id = id;
  PlaceAt(s, static_cast<uint32_t>(at));
  return id;
}

// [SECTION] Lookup

Sprite* Spr_FindById(uint32_t id) {
  if (!g_GraphicsReady) return nullptr;
  for (uint32_t i = 0; i < g_SpriteCount; ++i) {
    Sprite* s = g_SpriteList[i];
    if (s->id == id && Spr_IsLive(s)) return s;
  }
  return nullptr;
}

// n counts live sprites from 0, and a negative layerBound means no bound. Leaving at the first
// layer that reaches the bound relies on the sorted list. With live layers 0, 0, 30 and a bound of
// 30, n = 1 finds the second sprite and n = 2 finds none.
Sprite* Spr_FindNth(int32_t n, int32_t layerBound) {
  if (!g_GraphicsReady || n < 0) return nullptr;
  int32_t seen = 0;
  for (uint32_t i = 0; i < g_SpriteCount; ++i) {
    Sprite* s = g_SpriteList[i];
    if (layerBound >= 0 && s->layer >= layerBound) break;
    if (!Spr_IsLive(s)) continue;
    if (seen++ == n) return s;
  }
  return nullptr;
}

// Both bounds are inclusive. A cursor starts at 0 and holds a plain list index, so removing an
// earlier sprite between two calls makes the next search skip one. After a failed search it equals
// the list size.
Sprite* Spr_FindInLayerRange(int32_t lo, int32_t hi, uint32_t* cursor) {
  if (!g_GraphicsReady) return nullptr;
  uint32_t i = cursor ? *cursor : 0;
  for (; i < g_SpriteCount; ++i) {
    Sprite* s = g_SpriteList[i];
    if (s->layer >= lo && s->layer <= hi && Spr_IsLive(s)) {
      if (cursor) *cursor = i + 1;
      return s;
    }
  }
  if (cursor) *cursor = g_SpriteCount;
  return nullptr;
}

Sprite* Spr_FindByLayer(int32_t layer, uint32_t* cursor) {
  return Spr_FindInLayerRange(layer, layer, cursor);
}

// Compares addresses and never reads through s. A sprite marked deleted is still found until the
// purge unlists it.
int32_t Spr_ListIndex(const Sprite* s) {
  if (!s) return -1;
  for (uint32_t i = 0; i < g_SpriteCount; ++i)
    if (g_SpriteList[i] == s) return static_cast<int32_t>(i);
  return -1;
}

bool Spr_IsInScene(const Sprite* s) {
  if (!g_GraphicsReady) return false;
  return Spr_ListIndex(s) >= 0;
}

Sprite* Spr_GetChild(const Sprite* s, uint32_t index) {
  if (!s || index >= s->childCount) return nullptr;
  return s->children[index];
}

// [SECTION] Order

uint32_t Spr_SetLayer(Sprite* s, int32_t layer) {
  if (!s) return g_SpriteCount;
  int32_t idx = Spr_ListIndex(s);
  int32_t old = s->layer;
  // Stored before the listed check so that an unlisted sprite keeps the layer for its later
  // insertion. The return value is the list index, or the list size when s is null or not listed.
  s->layer = layer;
  if (idx < 0) return g_SpriteCount;
  uint32_t i = static_cast<uint32_t>(idx);
  // Either direction ends behind the sprites already in the new layer, as a fresh insertion would.
  // With A1, B3, C3, D5, raising A to 3 gives B, C, A, D, while lowering D to 3 leaves it in
  // place. Setting the same layer moves nothing.
  if (layer > old) {
    while (i + 1 < g_SpriteCount && g_SpriteList[i + 1]->layer <= layer) {
      g_SpriteList[i] = g_SpriteList[i + 1];
      g_SpriteList[++i] = s;
    }
  } else if (layer < old) {
    while (i > 0 && g_SpriteList[i - 1]->layer > layer) {
      g_SpriteList[i] = g_SpriteList[i - 1];
      g_SpriteList[--i] = s;
    }
  }
  return i;
}

// Positive n moves towards the end of the list, negative towards the start. The result is 1 once
// the id is found, even if the sprite could not move. n is widened before it is negated because
// the lowest int32_t has no positive counterpart.
int32_t Spr_MoveInLayer(uint32_t id, int32_t n) {
  if (!g_GraphicsReady) return 0;
  int32_t idx = -1;
  for (uint32_t i = 0; i < g_SpriteCount; ++i)
    if (g_SpriteList[i]->id == id) {
      idx = static_cast<int32_t>(i);
      break;
    }
  if (idx < 0) return 0;
  uint32_t i = static_cast<uint32_t>(idx);
  Sprite* s = g_SpriteList[i];
  // Bounded by the list size: a huge n stops at the layer's edge.
  for (int64_t step = 0; step < (n < 0 ? -static_cast<int64_t>(n) : n); ++step) {
    if (n > 0) {
      if (i + 1 >= g_SpriteCount || g_SpriteList[i + 1]->layer != s->layer) break;
      g_SpriteList[i] = g_SpriteList[i + 1];
      g_SpriteList[++i] = s;
    } else {
      if (i == 0 || g_SpriteList[i - 1]->layer != s->layer) break;
      g_SpriteList[i] = g_SpriteList[i - 1];
      g_SpriteList[--i] = s;
    }
  }
  return 1;
}

// kSprShowLayer (0x4) is part of the draw mask 0xD, so a sprite without it is not drawn whatever
// its other show bits say. Only listed sprites are visited here.
void Spr_ShowLayer(int32_t layer, bool on) {
  for (uint32_t i = 0; i < g_SpriteCount; ++i)
    if (g_SpriteList[i]->layer == layer) Spr_SetShowBits(g_SpriteList[i], on, kSprShowLayer);
}

// [SECTION] Children

namespace {

bool GrowChildren(Sprite* p) {
  uint32_t newCap = p->childCapacity + kSprChildGrowStep;
  auto* grown = static_cast<Sprite**>(std::calloc(newCap, sizeof(Sprite*)));
  if (!grown) return false;
  if (p->children) {
    std::memcpy(grown, p->children, p->childCount * sizeof(Sprite*));
    std::free(p->children);
  }
  p->children = grown;
  p->childCapacity = newCap;
  return true;
}

// Children with the draw-before bit are kept as a block at the front; this finds the end of that
// block.
uint32_t FirstWithoutDrawBefore(const Sprite* p) {
  uint32_t i = 0;
  while (i < p->childCount && (p->children[i]->inherit & kSprInheritDrawBefore)) ++i;
  return i;
}

// The parent pointer is cleared even when the array does not hold the child, as with a fresh
// Spr_DeepCopy result that merely names its source's parent.
void RemoveFromParent(Sprite* child) {
  Sprite* p = child->parent;
  if (!p) return;
  for (uint32_t i = 0; i < p->childCount; ++i) {
    if (p->children[i] == child) {
      for (uint32_t j = i + 1; j < p->childCount; ++j) p->children[j - 1] = p->children[j];
      p->children[--p->childCount] = nullptr;
      break;
    }
  }
  child->parent = nullptr;
}

}  // namespace

namespace {

// A parent pointer alone proves nothing, since Spr_DeepCopy sets it without touching the parent's
// array. Only a real entry blocks Spr_AddChild.
bool InChildArray(const Sprite* child) {
  const Sprite* p = child->parent;
  if (!p) return false;
  for (uint32_t i = 0; i < p->childCount; ++i)
    if (p->children[i] == child) return true;
  return false;
}

}  // namespace

bool Spr_AddChild(Sprite* parent, Sprite* child, uint32_t mask) {
  if (!parent || !child) return false;
  // Two arrays would free it twice; a cycle would make every setter recurse
  // without end.
  if (InChildArray(child)) return false;
  for (const Sprite* a = parent; a; a = a->parent)
    if (a == child) return false;
  // Grows one entry early, so a null slot always remains after the last child: with capacity 10,
  // adding the tenth child first enlarges the array to 20.
  if (parent->childCount + 1 >= parent->childCapacity && !GrowChildren(parent)) return false;
  uint32_t at;
  // The mask only selects the place and is not stored; the scan reads each child's own inherit
  // field. With two draw-before children followed by a plain one, mask 0x120 gives index 0, 0x20
  // or 0x100 gives 2, and 0 gives 3.
  bool before = (mask & kSprInheritDrawBefore) != 0;
  bool front = (mask & kSprInheritGroupFront) != 0;
  if (before && front)
    at = 0;
  else if (before || front)
    at = FirstWithoutDrawBefore(parent);
  else
    at = parent->childCount;
  for (uint32_t i = parent->childCount; i > at; --i) parent->children[i] = parent->children[i - 1];
  parent->children[at] = child;
  parent->childCount++;
  child->parent = parent;
  child->flags |= kSprFlagChild;
  return true;
}

Sprite* Spr_CopyUnshared(const Sprite* src) {
  if (!src) return nullptr;
  Sprite* c = Spr_AllocRecord();
  if (!c) return nullptr;
  *c = *src;
  std::memset(c->anims, 0, sizeof(c->anims));
  c->parent = nullptr;
  c->chainNext = c->chainPrev = nullptr;
  c->children = nullptr;
  c->childCount = c->childCapacity = 0;
  c->referrers = nullptr;
  // Owned by the source (a movie has one owner): a shared pointer would be
  // freed twice.
  c->movie = nullptr;
  c->renderRes = nullptr;
  c->geom = c->prevGeom = nullptr;
  c->drawListRefs = 0;
  c->id = 0;
  if (src->geom) {
    if (!Spr_EnsureGeometry(c)) {
      // Plain free, not Spr_Destroy: the copied graphic pointer has no reference of its own yet,
      // and destroying the record would release the source's.
      std::free(c);
      return nullptr;
    }
    *c->geom = *src->geom;
  }
  return c;
}

// Copies the whole subtree. Running out of memory for a child drops that child and its
// descendants, so the copy may have fewer children than the source.
Sprite* Spr_DeepCopy(const Sprite* src) {
  Sprite* c = Spr_CopyUnshared(src);
  if (!c) return nullptr;
  c->flags |= kSprFlagCopy;
  if (src->prevGeom) {
    c->prevGeom = static_cast<SpriteGeometry*>(std::malloc(sizeof(SpriteGeometry)));
    if (c->prevGeom) *c->prevGeom = *src->prevGeom;
  }
  // Spr_Destroy releases the graphic once per record, so each copy needs its own reference. It is
  // taken before the children are copied.
  if (c->graphic && g_Services.graphicAddRef) g_Services.graphicAddRef(c->graphic);
  for (uint32_t i = 0; i < src->childCount; ++i) {
    Sprite* cc = Spr_DeepCopy(src->children[i]);
    if (!cc) continue;
    // Appending keeps the source's order (the masks already put it in shape).
    if (c->childCount + 1 >= c->childCapacity && !GrowChildren(c)) {
      Spr_Destroy(cc, true);
      continue;
    }
    c->children[c->childCount++] = cc;
    cc->parent = c;
    cc->flags |= kSprFlagChild;
  }
  // Names the source's parent without entering its child array; the caller has to place the copy
  // or set another parent.
  c->parent = src->parent;
  return c;
}

Sprite* Spr_MoveChildLeavingCopy(Sprite* parent, uint32_t index, Sprite* newParent,
                                 int32_t* outIndex) {
  if (outIndex) *outIndex = -1;
  if (!parent || index >= parent->childCount) return nullptr;
  Sprite* child = parent->children[index];
  Sprite* copy = Spr_DeepCopy(child);
  if (!copy) return nullptr;
  copy->parent = parent;
  copy->flags |= kSprFlagChild;
  // Overwriting the slot keeps the siblings' indexes, and it must come before Spr_AddChild, which
  // refuses a child that still sits in its parent's array.
  parent->children[index] = copy;
  child->parent = nullptr;
  child->flags &= ~kSprFlagChild;
  if (!newParent) return copy;
  if (!Spr_AddChild(newParent, child, child->inherit)) {
    // Could not attach: put the child back and drop the copy.
    parent->children[index] = child;
    child->parent = parent;
    child->flags |= kSprFlagChild;
    copy->parent = nullptr;
    copy->flags &= ~kSprFlagChild;
    Spr_Destroy(copy, true);
    return nullptr;
  }
  if (outIndex) {
    // The index is searched for because the child's inherit bits may have put it ahead of existing
    // children.
    for (uint32_t i = 0; i < newParent->childCount; ++i)
      if (newParent->children[i] == child) *outIndex = static_cast<int32_t>(i);
  }
  return child;
}

Sprite* Spr_Root(Sprite* s) {
  if (!s) return nullptr;
  while (s->parent) s = s->parent;
  return s;
}

// The purge walks only the scene list, so a change deep in a tree must be flagged at the top to be
// noticed.
void Spr_MarkRootChanged(Sprite* s) {
  Sprite* root = Spr_Root(s);
  if (root) root->state.stateFlags |= kSprStateChildDeleted;
}

// [SECTION] Chains

void Spr_LinkChain(Sprite* s, Sprite* other) {
  if (!s || s == other) return;
  // A null other takes s out and joins its neighbours to each other.
  if (!other) {
    if (s->chainPrev) s->chainPrev->chainNext = s->chainNext;
    if (s->chainNext) s->chainNext->chainPrev = s->chainPrev;
    s->chainPrev = s->chainNext = nullptr;
    return;
  }
  // A sprite sits in one chain only; take `other` out of its old place first.
  Spr_LinkChain(other, nullptr);
  // Inserts other directly after s: linking C to A in the chain A, B gives A, C, B. The old
  // successor must be read before s->chainNext is overwritten.
  other->chainNext = s->chainNext;
  other->chainPrev = s;
  if (s->chainNext) s->chainNext->chainPrev = other;
  s->chainNext = other;
}

void Spr_ClearChain(Sprite* s) {
  if (!s) {
    for (uint32_t i = 0; i < g_SpriteCount; ++i)
      g_SpriteList[i]->chainNext = g_SpriteList[i]->chainPrev = nullptr;
    return;
  }
  // The chain may be a ring. Then the walk back stops at the sprite after s, and the forward walk
  // ends when it would return to that starting point.
  Sprite* head = s;
  while (head->chainPrev && head->chainPrev != s) head = head->chainPrev;
  for (Sprite* p = head; p;) {
    Sprite* next = p->chainNext;
    p->chainNext = p->chainPrev = nullptr;
    p = (next == head) ? nullptr : next;
  }
}

// [SECTION] Deletion

int32_t Spr_Delete(Sprite* s) {
  if (!s) return 0;
  if (s->flags & kSprFlagProtected) return 0;
  Spr_UnmarkScreenCapture(s);
  if (s->kind == kSprKindColourFilter && s->pair) {
    auto* pair = static_cast<Sprite*>(s->pair);
    // The screen copy is protected so that it goes only together with its filter; without clearing
    // the flag first the nested call would return 0.
    pair->flags &= ~kSprFlagProtected;
    Spr_Delete(pair);
  }
  // A child is freed before this returns, so the caller must not use the pointer again. Other
  // sprites are only marked and remain valid until a later purge.
  if (s->flags & kSprFlagChild) {
    Spr_Destroy(s, true);
    return 1;
  }
  s->state.stateFlags |= kSprStateDeleted;
  if (s->parent) Spr_MarkRootChanged(s);
  return 1;
}

// Membership is tested by address before s is read, so a pointer whose record is gone is normally
// turned away; a new listed record at the same address would match.
int32_t Spr_DeleteIfInScene(Sprite* s) {
  if (!g_GraphicsReady || !Spr_IsInScene(s)) return 0;
  return Spr_Delete(s);
}

namespace {

template <typename Pred>
void DeleteMatching(Pred pred) {
  if (!g_GraphicsReady) return;
  // From the end: a deletion may delete a pair too, but never unlists.
  for (uint32_t i = g_SpriteCount; i-- > 0;) {
    // The count is read afresh: if a deletion has shortened the list, the slot at i may be empty
    // now.
    if (i >= g_SpriteCount) continue;
    Sprite* s = g_SpriteList[i];
    if (pred(s)) Spr_Delete(s);
  }
}

}  // namespace

void Spr_DeleteLayer(int32_t layer) {
  DeleteMatching([layer](const Sprite* s) { return s->layer == layer; });
}

void Spr_DeleteFromLayer(int32_t minLayer) {
  DeleteMatching([minLayer](const Sprite* s) { return s->layer >= minLayer; });
}

// The upper bound is exclusive here but inclusive in Spr_FindInLayerRange: with 30 and 60, layer
// 60 is found there and left alone here.
void Spr_DeleteLayerRange(int32_t lo, int32_t hi) {
  DeleteMatching([lo, hi](const Sprite* s) { return s->layer >= lo && s->layer < hi; });
}

void Spr_DeleteAll() {
  DeleteMatching([](const Sprite*) { return true; });
  g_ScreenCaptureCount = 0;
}

// Matches caller filters with caller data as well as colour filters; deleting a colour filter also
// deletes its screen copy.
void Spr_DeletePaired() {
  DeleteMatching([](const Sprite* s) { return s->pair != nullptr; });
}

void Spr_DeleteChildren(Sprite* s) {
  if (!g_GraphicsReady || !s) return;
  // Below a child the deletion is immediate, and the loop ends because each destroyed child
  // removes itself from this array. For other sprites only direct children are marked, as their
  // own descendants are freed along with them.
  if (s->flags & kSprFlagChild) {
    while (s->childCount > 0) Spr_Destroy(s->children[s->childCount - 1], true);
    Spr_MarkRootChanged(s);
    return;
  }
  for (uint32_t i = 0; i < s->childCount; ++i)
    s->children[i]->state.stateFlags |= kSprStateDeleted;
  if (s->childCount) Spr_MarkRootChanged(s);
}

bool Spr_Destroy(Sprite* s, bool force) {
  if (!s) return false;
  // The previous state decides, so a deletion takes effect only after a snapshot has recorded it.
  // Without force an unmarked sprite is kept, its subtree is searched for marked ones to free, and
  // the result is false.
  if (!force && !(s->prevState.stateFlags & kSprStateDeleted)) {
    for (uint32_t i = 0; i < s->childCount;) {
      Sprite* c = s->children[i];
      if (!Spr_Destroy(c, false)) ++i;  // a freed child closed the gap
    }
    return false;
  }
  while (s->childCount > 0) Spr_Destroy(s->children[s->childCount - 1], true);
  Spr_UnmarkScreenCapture(s);
  if (s->movie && g_Services.movieDestroy) g_Services.movieDestroy(s->movie);
  s->movie = nullptr;
  for (uint32_t i = 0; i < kSprAnimSlots; ++i) {
    if (s->anims[i] && g_Services.animRelease) g_Services.animRelease(s->anims[i]);
    s->anims[i] = nullptr;
  }
  if (s->renderRes && g_Services.renderResFree) g_Services.renderResFree(s);
  s->renderRes = nullptr;
  // Loops that destroy the last child until none is left depend on this to lower the parent's
  // count.
  if (s->parent) RemoveFromParent(s);
  Spr_LinkChain(s, nullptr);
  // Holders are told while the record is still allocated and holds its graphic, but after its
  // movie, animations and render resources are gone.
  SprRef_NotifyAndFree(s->referrers);
  s->referrers = nullptr;
  if (s->graphic && g_Services.graphicRelease) g_Services.graphicRelease(s->graphic);
  s->graphic = nullptr;
  // A screen that forgot its entry must not leave the draw list pointing here.
  if (s->drawListRefs) DrawList_Forget(s);
  // Nothing listed may keep pointing at freed memory: the scene list, the
  // previous-frame list and the filters paired with this screen copy. Only
  // inserted sprites have an id, so records that were never listed (the
  // battle loader's) touch no list.
  if (s->id != 0) {
    int32_t idx = Spr_ListIndex(s);
    if (idx >= 0) RemoveListSlot(static_cast<uint32_t>(idx));
    ForgetInPrevList(s);
  }
  if (s->kind == kSprKindScreenCopy) {
    for (uint32_t i = 0; i < g_SpriteCount; ++i) {
      Sprite* f = g_SpriteList[i];
      if (f->kind == kSprKindColourFilter && f->pair == s) f->pair = nullptr;
    }
  }
  std::free(s->children);
  std::free(s->geom);
  std::free(s->prevGeom);
  std::free(s);
  return true;
}

// Frees at once instead of waiting for a commit, and protected sprites go too.
void Spr_DestroyAll() {
  while (g_SpriteCount > 0) {
    Sprite* s = g_SpriteList[g_SpriteCount - 1];
    // Unlist first so a destruction that touches the list sees it consistent.
    g_SpriteList[--g_SpriteCount] = nullptr;
    Spr_Destroy(s, true);
  }
  std::memset(g_PrevSpriteList, 0, sizeof(g_PrevSpriteList));
  g_PrevSpriteCount = 0;
  g_ScreenCaptureCount = 0;
}

// The record is not freed and stays in the previous-frame list. Both returns give the number of
// sprites listed after the call.
uint32_t Spr_UnlinkFromScene(Sprite* s) {
  int32_t idx = Spr_ListIndex(s);
  if (idx < 0) return g_SpriteCount;
  uint32_t old = g_SpriteCount;
  RemoveListSlot(static_cast<uint32_t>(idx));
  return old - 1;
}

// [SECTION] Commit

namespace {

// Reads the current state, so it also sees deletions that no snapshot has recorded yet.
bool HasDeletedDescendant(const Sprite* s) {
  for (uint32_t i = 0; i < s->childCount; ++i) {
    const Sprite* c = s->children[i];
    if (c->state.stateFlags & kSprStateDeleted) return true;
    if (HasDeletedDescendant(c)) return true;
  }
  return false;
}

}  // namespace

void Spr_PurgeDeleted() {
  for (uint32_t i = 0; i < g_SpriteCount;) {
    Sprite* s = g_SpriteList[i];
    if (s->prevState.stateFlags & kSprStateDeleted) {
      Spr_Destroy(s, true);  // unlists itself, closing the gap
      continue;
    }
    // The sprite itself survives this call because its own previous state is not deleted; only
    // marked descendants are freed.
    if (s->prevState.stateFlags & kSprStateChildDeleted) {
      Spr_Destroy(s, false);
      // Keep the mark while a child deleted later still waits for its turn.
      if (!HasDeletedDescendant(s)) s->state.stateFlags &= ~kSprStateChildDeleted;
    }
    ++i;
  }
}

void Spr_SnapshotState(Sprite* s) {
  if (!s) return;
  for (uint32_t i = 0; i < s->childCount; ++i) Spr_SnapshotState(s->children[i]);
  // This copy is what carries a deletion mark to where the next purge looks for it.
  s->prevState = s->state;
  if (s->geom) {
    if (!s->prevGeom)
      s->prevGeom = static_cast<SpriteGeometry*>(std::malloc(sizeof(SpriteGeometry)));
    if (s->prevGeom) *s->prevGeom = *s->geom;
  }
}

// Must follow the purge. In the other order a sprite deleted this frame would have its mark copied
// and be freed in the same commit, and so vanish from the previous-frame list.
void Spr_SnapshotScene() {
  std::memcpy(g_PrevSpriteList, g_SpriteList, sizeof(g_SpriteList));
  g_PrevSpriteCount = g_SpriteCount;
  for (uint32_t i = 0; i < g_SpriteCount; ++i) Spr_SnapshotState(g_SpriteList[i]);
}

// [SECTION] Screen capture

void Spr_MarkScreenCapture(Sprite* s) {
  if (!s || (s->passBits & kSprPassScreenCapture)) return;
  s->passBits |= kSprPassScreenCapture;
  g_ScreenCaptureCount++;
}

void Spr_UnmarkScreenCapture(Sprite* s) {
  if (!s || !(s->passBits & kSprPassScreenCapture)) return;
  s->passBits &= ~kSprPassScreenCapture;
  // Spr_ResetScreenCaptureCount zeroes the count but leaves the marks on the sprites, so a later
  // unmark must not take it below zero.
  if (g_ScreenCaptureCount > 0) g_ScreenCaptureCount--;
}

void Spr_ResetScreenCaptureCount() { g_ScreenCaptureCount = 0; }
bool Spr_HasScreenCapture() { return g_ScreenCaptureCount > 0; }
uint32_t Spr_ScreenCaptureCount() { return g_ScreenCaptureCount; }
