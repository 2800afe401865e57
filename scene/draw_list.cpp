// Draw list: two priority bands of sprite entries with the glyph nodes drawn
// between them.
#include "scene/draw_list.h"

#include <new>

#include "scene/spr_store.h"

DrawList* g_DrawList = nullptr;

namespace {

constinit DrawListHooks g_Hooks;

// Inserted before the first entry of greater priority, so equal priorities
// keep the order they were added in.
void InsertEntry(DrawListEntry*& head, DrawListEntry* e) {
  g_DrawList->flatStale = true;
  if (!head) {
    head = e;
    return;
  }
  if (e->priority < head->priority) {
    e->next = head;
    head->prev = e;
    head = e;
    return;
  }
  DrawListEntry* p = head;
  while (p->next && p->next->priority <= e->priority) p = p->next;
  e->next = p->next;
  e->prev = p;
  if (p->next) p->next->prev = e;
  p->next = e;
}

void Unlink(DrawListEntry*& head, DrawListEntry* e) {
  g_DrawList->flatStale = true;
  g_DrawList->removals++;
  if (e->sprite && e->sprite->drawListRefs) e->sprite->drawListRefs--;
  if (e->prev)
    e->prev->next = e->next;
  else
    head = e->next;
  if (e->next) e->next->prev = e->prev;
  delete e;
}

bool RemoveFirst(DrawListEntry*& head, const Sprite* s) {
  for (DrawListEntry* e = head; e; e = e->next) {
    if (e->sprite == s) {
      Unlink(head, e);
      return true;
    }
  }
  return false;
}

uint32_t RemoveEvery(DrawListEntry*& head, const Sprite* s) {
  uint32_t n = 0;
  for (DrawListEntry* e = head; e;) {
    DrawListEntry* next = e->next;
    if (e->sprite == s) {
      Unlink(head, e);
      ++n;
    }
    e = next;
  }
  return n;
}

void FreeEntries(DrawListEntry* e) {
  while (e) {
    DrawListEntry* next = e->next;
    delete e;
    e = next;
  }
}

void Flatten(const DrawListEntry* e, std::vector<DrawList::Flat>* out) {
  out->clear();
  for (; e; e = e->next) out->push_back(DrawList::Flat{e->groups, e->sprite});
}

// A band's shown entries. An entry added by a draw is drawn from the next
// frame on; if a draw removed one, the rest of the frame's entries wait for
// the next frame rather than reach a sprite that may be gone.
bool DrawBand(const DrawList& list, const std::vector<DrawList::Flat>& band, uint32_t enabled) {
  if (!g_Hooks.drawSprite) return true;
  const uint32_t removals = list.removals;
  for (const DrawList::Flat& f : band) {
    if (!(f.groups & enabled)) continue;
    g_Hooks.drawSprite(f.sprite);
    if (list.removals != removals) return false;
  }
  return true;
}

void RemoveChildrenEntries(const Sprite* s) {
  for (uint32_t i = 0; i < s->childCount; ++i) {
    const Sprite* c = s->children[i];
    if (!c) continue;
    RemoveChildrenEntries(c);
    DrawListEntry*& first = c->layer < kDrawListHighBand ? g_DrawList->lowEntries : g_DrawList->highEntries;
    DrawListEntry*& second = c->layer < kDrawListHighBand ? g_DrawList->highEntries : g_DrawList->lowEntries;
    if (!RemoveFirst(first, c)) RemoveFirst(second, c);
  }
}

}  // namespace

DrawListHooks& DrawList_Hooks() { return g_Hooks; }

bool DrawList_Create() {
  if (g_DrawList) return true;
  g_DrawList = new (std::nothrow) DrawList{};
  return g_DrawList != nullptr;
}

void DrawList_Destroy() {
  if (!g_DrawList) return;
  FreeEntries(g_DrawList->lowEntries);
  FreeEntries(g_DrawList->highEntries);
  for (DrawListGlyphNode* n = g_DrawList->glyphNodes; n;) {
    DrawListGlyphNode* next = n->next;
    delete n;
    n = next;
  }
  delete g_DrawList;
  g_DrawList = nullptr;
}

bool DrawList_Add(uint32_t groups, int32_t priority, Sprite* s) {
  if (!g_DrawList || !s) return false;
  if (priority == 0) priority = s->layer;
  auto* e = new (std::nothrow) DrawListEntry{groups, priority, s, nullptr, nullptr};
  if (!e) return false;
  s->drawListRefs++;
  InsertEntry(priority < kDrawListHighBand ? g_DrawList->lowEntries : g_DrawList->highEntries, e);
  return true;
}

bool DrawList_Remove(Sprite* s) {
  if (!g_DrawList || !s) return false;
  RemoveChildrenEntries(s);
  // An entry may sit in the band its layer does not suggest (priority given
  // explicitly), so the other band is searched too.
  DrawListEntry*& first = s->layer < kDrawListHighBand ? g_DrawList->lowEntries : g_DrawList->highEntries;
  DrawListEntry*& second = s->layer < kDrawListHighBand ? g_DrawList->highEntries : g_DrawList->lowEntries;
  return RemoveFirst(first, s) || RemoveFirst(second, s);
}

uint32_t DrawList_Forget(const Sprite* s) {
  if (!g_DrawList || !s) return 0;
  return RemoveEvery(g_DrawList->lowEntries, s) + RemoveEvery(g_DrawList->highEntries, s);
}

bool DrawList_AddText(GlyphSprite* glyph) {
  if (!g_DrawList || !glyph) return false;
  auto* n = new (std::nothrow) DrawListGlyphNode{glyph, nullptr, nullptr};
  if (!n) return false;
  DrawListGlyphNode* head = g_DrawList->glyphNodes;
  if (!head) {
    g_DrawList->glyphNodes = n;
    return true;
  }
  // Right after the head, not at the end: the order is the first glyph added,
  // then the rest from newest to oldest.
  n->prev = head;
  n->next = head->next;
  if (head->next) head->next->prev = n;
  head->next = n;
  return true;
}

bool DrawList_RemoveText(GlyphSprite* glyph) {
  if (!g_DrawList || !glyph) return false;
  for (DrawListGlyphNode* n = g_DrawList->glyphNodes; n; n = n->next) {
    if (n->glyph != glyph) continue;
    if (n->prev)
      n->prev->next = n->next;
    else
      g_DrawList->glyphNodes = n->next;
    if (n->next) n->next->prev = n->prev;
    delete n;
    return true;
  }
  return false;
}

uint32_t DrawList_SetGroupVisible(uint32_t groups, bool on) {
  if (!g_DrawList) return 0;
  if (on) {
    g_DrawList->enabledGroups |= groups;
    return groups;
  }
  g_DrawList->enabledGroups &= ~groups;
  return 0;
}

bool DrawList_IsGroupVisible(uint32_t groups) {
  return g_DrawList && g_DrawList->IsGroupVisible(groups);
}

void DrawList::Draw() const {
  if (flatStale) {
    Flatten(lowEntries, &flatLow);
    Flatten(highEntries, &flatHigh);
    flatStale = false;
  }
  if (!DrawBand(*this, flatLow, enabledGroups)) return;
  if (glyphNodes) {
    if (g_Hooks.setBlend) g_Hooks.setBlend(kDrawListGlyphOutlineBlend);
    if (g_Hooks.drawGlyphOutlined)
      for (const DrawListGlyphNode* n = glyphNodes; n; n = n->next) g_Hooks.drawGlyphOutlined(n->glyph);
    if (g_Hooks.setBlend) g_Hooks.setBlend(kDrawListGlyphBlend);
    if (g_Hooks.drawGlyphGradient)
      for (const DrawListGlyphNode* n = glyphNodes; n; n = n->next) g_Hooks.drawGlyphGradient(n->glyph);
    if (g_Hooks.setBlend) g_Hooks.setBlend(0);
  }
  DrawBand(*this, flatHigh, enabledGroups);
}

void DrawList_DrawAll() {
  if (!g_DrawList) return;
  g_DrawList->Draw();
  if ((g_DrawList->enabledGroups & kDrawGroupPauseScroll) && g_Hooks.pauseStep) g_Hooks.pauseStep();
}
