// The frame overlay.
#include "scene/frame_overlay.h"

#include <cstring>
#include <new>

#include "core/vm/vm_script.h"
#include "scene/gfx_render.h"
#include "scene/motion_timeline.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"

namespace {

// Holds one overlay of up to four sprites in a single global and switches it between shown and
// hidden, at once or through a MotionTimeline. The visible flag flips when a change is requested,
// not when its animation ends, so FrameOverlay_Update reads it to know whether the finished motion
// was a hide and the layers must be switched off. An animated change needs repeated updates until
// one returns true. Restoring a record replays load, mode and visibility in that order, because
// each step builds on the state left by the one before.
struct Overlay {
  bool visible = false;
  Sprite* images[kFrameOverlayImages] = {};
  float slide[2] = {};
  int32_t mode = 0;
  int32_t fileIds[kFrameOverlayImages] = {};
  MotionTimeline* timeline = nullptr;
  bool loaded = false;
};
Overlay g_ov;
const char* (*g_nameOf)(int32_t) = nullptr;

const char* NameOf(int32_t id) { return g_nameOf ? g_nameOf(id) : Vm_GetFileName(id); }

void DeleteTimeline() {
  if (!g_ov.timeline) return;
  g_ov.timeline->Reset();
  delete g_ov.timeline;
  g_ov.timeline = nullptr;
}

void ShowAll(bool on) {
  for (Sprite* s : g_ov.images)
    if (s) Spr_SetShowBits(s, on, kSprShowLayer);
}

float HeightOf(Sprite* s) {
  int32_t w = 0, h = 0;
  if (s) Spr_GetSize(s, &w, &h);
  return static_cast<float>(h);
}

// Slide mode at once: images 0 and 1 move by their heights and take full or
// no alpha; images 2 and 3 keep their show state.
void SlideAtOnce(bool show) {
  for (int k = 0; k < 2; ++k) {
    Sprite* s = g_ov.images[k];
    if (!s) continue;
    g_ov.slide[k] = HeightOf(s);
    // Image 0 goes down to show and up to hide, image 1 the other way round. With a height of 60,
    // hiding shifts them by -60 and +60 and showing by +60 and -60, so a hide and a show cancel
    // out. The shifts add up, so calls must alternate between the two directions.
    const float dy = (k == 0) == show ? g_ov.slide[k] : -g_ov.slide[k];
    Spr_ShiftPos(s, 0, dy, false);
    Spr_SetAlpha(s, show ? 255 : 0, false);
    Spr_SetShowBits(s, show, kSprShowLayer);
  }
}

void PutWord(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
uint32_t GetWord(const uint8_t* p) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
  return v;
}

}  // namespace

bool FrameOverlay_Load(int32_t id0, int32_t id1, int32_t id2, int32_t id3) {
  FrameOverlay_Release();
  Overlay& o = g_ov;
  // FrameOverlay_Release returns early when nothing is loaded, so a mode set before loading is
  // dropped here.
  o.mode = 0;
  o.timeline = nullptr;
  for (Sprite*& s : o.images) s = nullptr;
  if (id0 == 0) return true;
  const int32_t ids[kFrameOverlayImages] = {id0, id1, id2, id3};
  for (int k = 0; k < kFrameOverlayImages; ++k) {
    const char* name = ids[k] != 0 ? NameOf(ids[k]) : nullptr;
    if (name && name[0]) o.images[k] = Spr_CreateFromDef(name, -1, nullptr, 0, true, nullptr);
    // The id is kept even when it has no name or no sprite came of it, so a saved record still
    // carries it.
    o.fileIds[k] = ids[k];
  }
  o.slide[0] = HeightOf(o.images[0]);
  o.slide[1] = HeightOf(o.images[1]);
  o.visible = true;
  o.loaded = true;
  return true;
}

void FrameOverlay_SetMode(int32_t mode) {
  Overlay& o = g_ov;
  if (mode == o.mode) return;
  // A shown overlay rests in the same place in either mode, and an unloaded one has nothing to
  // move, so the number alone changes.
  if (o.visible || !o.loaded) {
    o.mode = mode;
    return;
  }
  // Hidden: leave the old mode's hidden state for the new one's.
  if (o.mode == kFrameOverlaySlide) SlideAtOnce(true);
  o.mode = mode;
  if (mode == kFrameOverlaySlide) SlideAtOnce(false);
  // SlideAtOnce leaves images 2 and 3 alone, and its show direction switches 0 and 1 on; this
  // hides all four whichever way the mode changed.
  ShowAll(false);
}

bool FrameOverlay_Show(int32_t show, uint32_t startTime, int32_t duration) {
  Overlay& o = g_ov;
  const bool on = show != 0;
  if (o.visible == on) return false;
  // Plain mode ignores the times and makes no timeline, so the next FrameOverlay_Update reports
  // done at once.
  if (o.mode == kFrameOverlayPlain) {
    ShowAll(on);
    o.visible = on;
    return true;
  }
  DeleteTimeline();
  const uint32_t d = duration > 0 ? static_cast<uint32_t>(duration) : 0;
  o.timeline = new (std::nothrow) MotionTimeline();
  if (o.timeline) {
    MotionTimeline* t = o.timeline;
    t->SetUnlistedOk(1);
    // A factor of 0 keeps the same tracks but gives the moves no distance, leaving just the fade.
    const float move = o.mode == kFrameOverlaySlide ? 1.0f : 0.0f;
    Sprite* a = o.images[0];
    Sprite* b = o.images[1];
    if (on) {
      if (a) t->AddMove(0, a, 0, move * o.slide[0], 0, 0, 1);
      if (a) t->AddAlpha(1, a, 255, 0, d / 2, 1);
      if (b) t->AddMove(2, b, 0, -move * o.slide[1], 0, 0, 1);
      if (b) t->AddAlpha(3, b, 255, 0, d / 2, 1);
    } else {
      if (a) t->AddMove(0, a, 0, -move * o.slide[0], 0, 0, 1);
      // The wait puts the fade into the second half: with a duration of 500, 250 ms of waiting and
      // then 250 ms of fading. The comma keeps both calls under the one null test.
      if (a) t->AddWait(1, d / 2, 1), t->AddAlpha(1, a, -255, 0, d / 2, 1);
      if (b) t->AddMove(2, b, 0, move * o.slide[1], 0, 0, 1);
      if (b) t->AddWait(3, d / 2, 1), t->AddAlpha(3, b, -255, 0, d / 2, 1);
    }
    t->Start(startTime, startTime + d);
  }
  // A show needs the layers on while it moves; a hide leaves them on until FrameOverlay_Update
  // sees the end.
  if (on) ShowAll(true);
  o.visible = on;
  return true;
}

bool FrameOverlay_Update(int64_t now) {
  Overlay& o = g_ov;
  if (o.mode == kFrameOverlayPlain || !o.timeline) return true;
  // Finishing early keeps the timeline and returns false; a later ordinary step deletes it and
  // reports done.
  if (now == kMotionFinishNow) {
    o.timeline->Update(kMotionFinishNow);
    if (!o.visible) ShowAll(false);
    return false;
  }
  if (!o.timeline->Update(now)) return false;
  DeleteTimeline();
  if (!o.visible) ShowAll(false);
  return true;
}

void FrameOverlay_SetVisible(int32_t show) {
  Overlay& o = g_ov;
  const bool on = show != 0;
  if (o.visible == on) return;
  if (o.mode == kFrameOverlayPlain) {
    ShowAll(on);
  } else if (o.mode == kFrameOverlaySlide) {
    SlideAtOnce(on);
  }
  o.visible = on;
}

void FrameOverlay_Draw(bool current, bool mapped) {
  if (!g_ov.loaded) return;
  for (Sprite* s : g_ov.images)
    if (s) Dx_DrawSprite(s, current, mapped);
}

void FrameOverlay_Release() {
  Overlay& o = g_ov;
  if (!o.loaded) return;
  // The timeline's tracks refer to the sprites, so it goes before they are destroyed.
  DeleteTimeline();
  for (Sprite*& s : o.images) {
    if (s) Spr_Destroy(s, true);
    s = nullptr;
  }
  for (int32_t& id : o.fileIds) id = 0;
  o.visible = false;
  o.mode = 0;
  o.loaded = false;
}

void FrameOverlay_Snapshot() {
  for (Sprite* s : g_ov.images)
    if (s) Spr_SnapshotState(s);
}

size_t FrameOverlay_SaveState(uint8_t* buffer) {
  // A null buffer serves as a size query.
  if (!buffer) return kFrameOverlayRecordSize;
  std::memset(buffer, 0, kFrameOverlayRecordSize);
  const Overlay& o = g_ov;
  if (!o.loaded) return kFrameOverlayRecordSize;
  buffer[0] = o.visible ? 1 : 0;
  for (int k = 0; k < 2; ++k) {
    uint32_t bits;
    // Copies the float's bit pattern, so 60.0 becomes 0x42700000 and is stored as 00 00 70 42.
    std::memcpy(&bits, &o.slide[k], 4);
    PutWord(buffer + 20 + 4 * k, bits);
  }
  PutWord(buffer + 28, static_cast<uint32_t>(o.mode));
  for (int k = 0; k < kFrameOverlayImages; ++k) PutWord(buffer + 32 + 4 * k, static_cast<uint32_t>(o.fileIds[k]));
  return kFrameOverlayRecordSize;
}

bool FrameOverlay_RestoreState(const uint8_t* record, size_t size) {
  FrameOverlay_Release();
  if (!record || size < kFrameOverlayRecordSize) return false;
  int32_t ids[kFrameOverlayImages];
  for (int k = 0; k < kFrameOverlayImages; ++k) ids[k] = static_cast<int32_t>(GetWord(record + 32 + 4 * k));
  if (ids[0] == 0) return true;
  FrameOverlay_Load(ids[0], ids[1], ids[2], ids[3]);
  // Loading shows the images in place: the mode is recorded on that shown
  // overlay, and the saved visibility applied to it.
  FrameOverlay_SetMode(static_cast<int32_t>(GetWord(record + 28)));
  // Only the target state is saved, so an overlay recorded in the middle of a slide comes back at
  // the end of it. A hidden slide overlay is moved out here by SlideAtOnce.
  FrameOverlay_SetVisible(record[0] != 0 ? 1 : 0);
  return true;
}

bool FrameOverlay_IsLoaded() { return g_ov.loaded; }
bool FrameOverlay_IsVisible() { return g_ov.visible; }
int32_t FrameOverlay_Mode() { return g_ov.mode; }
Sprite* FrameOverlay_Image(int32_t index) {
  return index >= 0 && index < kFrameOverlayImages ? g_ov.images[index] : nullptr;
}
void FrameOverlay_SetNameSource(const char* (*nameOf)(int32_t)) { g_nameOf = nameOf; }
