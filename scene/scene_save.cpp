// Scene save and restore. The block is written and read here only, field by
// field, little-endian; every count and string of a block is checked before
// it is used.
#include "scene/scene_save.h"

#include <cmath>
#include <cstring>

#include "graphics/gfx_device.h"
#include "graphics/img_save.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"

namespace {

// Record layout (offsets within one record).
constexpr size_t kOffFlags = 0, kOffId = 4, kOffBlend = 8, kOffShow = 12, kOffLayer = 16;
constexpr size_t kOffFloats = 20;   // x y cx cy rotX rotY rotZ scaleX scaleY
// Each offset is the one before plus its field size: nine floats from 20 end at 56, six integers
// end at 80, and four clip values end at 96.
constexpr size_t kOffInts = 56;     // alpha red green blue srcX srcY
constexpr size_t kOffClip = 80;     // left top right bottom
constexpr size_t kOffRasterOn = 96, kOffRasterAmp = 100, kOffRasterStep = 104, kOffRasterSpeed = 108;
constexpr size_t kOffName = 112, kOffAnim = 144, kOffChild = 1264, kOffFilter = 2384, kOffOrigin = 2388;
// Within an entry, 1 byte of used flag, 32 of name and 35 of file end at 68; the count and ten
// parameters bring it to 112. The text sizes leave record fields without natural alignment for
// some entries, which byte-wise access tolerates.
constexpr size_t kEntryName = 1, kEntryFile = 33, kEntryCount = 68, kEntryParams = 72;
// These two checks tie the offsets to the slot count and the record size. Changing either without
// the other stops the build instead of shifting the saved format.
static_assert(kOffChild + kSprChildDefs * kSprSlotEntryBytes == kOffFilter);
static_assert(kOffOrigin + 8 == kSceneSaveRecordSize);

// Writes values at byte offsets from a base pointer, without bounds checks. Spr_SaveScene compares
// the capacity with the full block size before it makes a writer for the buffer.
class CWriter {
 public:
  explicit CWriter(uint8_t* p) : p_(p) {}
  void U32(size_t at, uint32_t v) {
    // Lowest byte first, whatever the byte order of the machine: 0x01020304 is stored as 04 03 02
    // 01.
    for (int i = 0; i < 4; ++i) p_[at + i] = uint8_t(v >> (8 * i));
  }
  void I32(size_t at, int32_t v) { U32(at, uint32_t(v)); }
  void F32(size_t at, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(at, u);
  }
  void Bytes(size_t at, const void* src, size_t n) { std::memcpy(p_ + at, src, n); }
  void Entry(size_t at, const SpriteSlotEntry& e) {
    p_[at] = e.used;
    Bytes(at + kEntryName, e.name, sizeof e.name);
    Bytes(at + kEntryFile, e.file, sizeof e.file);
    I32(at + kEntryCount, e.paramCount);
    for (int i = 0; i < 10; ++i) I32(at + kEntryParams + 4 * size_t(i), e.params[i]);
  }

 private:
  uint8_t* p_;
};

// The counterpart of CWriter, also without bounds checks. Spr_RestoreScene makes sure the block
// holds every record its count claims before it reads one.
class CReader {
 public:
  explicit CReader(const uint8_t* p) : p_(p) {}
  uint32_t U32(size_t at) const {
    return uint32_t(p_[at]) | uint32_t(p_[at + 1]) << 8 | uint32_t(p_[at + 2]) << 16 | uint32_t(p_[at + 3]) << 24;
  }
  int32_t I32(size_t at) const { return int32_t(U32(at)); }
  float F32(size_t at) const {
    const uint32_t u = U32(at);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  uint8_t U8(size_t at) const { return p_[at]; }
  // A NUL-terminated text within its field.
  bool Text(size_t at, char* out, size_t field) const {
    // The whole field is copied, then searched for its terminator. A field filled to the last byte
    // without one is refused, so later string functions stay within the array.
    std::memcpy(out, p_ + at, field);
    return std::memchr(out, 0, field) != nullptr;
  }
  // The output is zeroed first, so an unused entry comes out empty. For a used one, both texts
  // must be terminated, the count must lie in 0 to 10, and a file name that is not empty must pass
  // Spr_IsSafeAssetName.
  bool Entry(size_t at, SpriteSlotEntry* e) const {
    std::memset(e, 0, sizeof *e);
    e->used = p_[at];
    if (!e->used) return true;  // an unused entry carries nothing
    if (!Text(at + kEntryName, e->name, sizeof e->name) || !Text(at + kEntryFile, e->file, sizeof e->file))
      return false;
    e->paramCount = I32(at + kEntryCount);
    if (e->paramCount < 0 || e->paramCount > 10) return false;
    for (int i = 0; i < 10; ++i) e->params[i] = I32(at + kEntryParams + 4 * size_t(i));
    return e->file[0] == 0 || Spr_IsSafeAssetName(e->file, sizeof e->file);
  }

 private:
  const uint8_t* p_;
};

// The layers (and ids) the scene save covers: background to characters
// (1-10) and the script's own sprites on 22, 24, 26 and 27 (a requested id;
// generated ones belong to the engine). Saving, clearing and restoring all
// follow this one rule, so nothing is restored that a clear or a save misses.
bool CoveredLayer(int32_t layer, uint32_t id) {
  if (layer >= 1 && layer <= 10) return true;
  const bool scriptLayer = layer == 22 || layer == 24 || layer == 26 || layer == 27;
  return scriptLayer && !(id & kSprIdGenerated);
}

// The rule for getting a record. The counting pass in Spr_SaveScene applies the same conditions
// step by step; if the two differ, the count in the header no longer matches the records written.
bool Saved(const Sprite* s) { return s && Spr_IsLive(s) && Spr_IsDrawableKind(s) && !s->parent; }

uint32_t NormalisedShow(uint32_t show) {
  // With the saved bit set, the self bit is added and the rest kept. Without it, just the layer
  // and enable bits survive.
  if (show & kSprShowSaved) return show | kSprShowSelf;
  return show & (kSprShowLayer | kSprShowEnable);
}

// Animated parts are subtracted, so a sprite at x 110 of which 10 is transient is saved at 100.
// ApplyState later sets the base values and clears the matching transient parts of position,
// rotation and scale.
void WriteRecord(CWriter& w, const Sprite* s) {
  const SpriteState& st = s->state;
  w.U32(kOffFlags, s->flags);
  w.U32(kOffId, s->id);
  w.U32(kOffBlend, s->blend);
  w.U32(kOffShow, NormalisedShow(st.show));
  w.I32(kOffLayer, s->layer);
  const float fl[9] = {st.x - st.xTransient,       st.y - st.yTransient,       st.centreX,
                       st.centreY,                 st.rotX - st.rotXTransient, st.rotY - st.rotYTransient,
                       st.rotZ - st.rotZTransient, st.scaleX - st.scaleXTransient, st.scaleY - st.scaleYTransient};
  for (size_t i = 0; i < 9; ++i) w.F32(kOffFloats + 4 * i, fl[i]);
  const int32_t in[6] = {st.alpha - st.alphaTransient, st.red - st.redTransient, st.green - st.greenTransient,
                         st.blue - st.blueTransient,   st.srcX - st.srcXTransient, st.srcY - st.srcYTransient};
  for (size_t i = 0; i < 6; ++i) w.I32(kOffInts + 4 * i, in[i]);
  const int32_t clip[4] = {st.clipLeft - st.clipLeftTransient, st.clipTop - st.clipTopTransient,
                           st.clipRight - st.clipRightTransient, st.clipBottom - st.clipBottomTransient};
  for (size_t i = 0; i < 4; ++i) w.I32(kOffClip + 4 * i, clip[i]);
  const uint8_t pad[4] = {st.rasterOn, 0, 0, 0};
  w.Bytes(kOffRasterOn, pad, 4);
  w.F32(kOffRasterAmp, st.rasterAmp - st.rasterAmpTransient);
  w.F32(kOffRasterStep, st.rasterStep - st.rasterStepTransient);
  w.I32(kOffRasterSpeed, st.rasterSpeed - st.rasterSpeedTransient);
  w.Bytes(kOffName, s->name, kSprNameLen);
  for (size_t i = 0; i < kSprAnimSlots; ++i) w.Entry(kOffAnim + kSprSlotEntryBytes * i, s->animSlots[i]);
  for (size_t i = 0; i < kSprChildDefs; ++i) w.Entry(kOffChild + kSprSlotEntryBytes * i, s->childDefs[i]);
  w.I32(kOffFilter, s->filter);
  w.F32(kOffOrigin, s->originX);
  w.F32(kOffOrigin + 4, s->originY);
}

// One decoded record. The block part goes to the sprite factory for creation; the other values are
// applied by ApplyState once the sprite exists.
struct Record {
  uint32_t id, blend, show;
  int32_t layer;
  float f[9];  // x y cx cy rotX rotY rotZ scaleX scaleY
  int32_t i[6];  // alpha red green blue srcX srcY
  int32_t clip[4];
  uint8_t rasterOn;
  float rasterAmp, rasterStep;
  int32_t rasterSpeed;
  SpriteRestoreBlock block;
};

bool ReadRecord(const CReader& r, Record* out) {
  out->id = r.U32(kOffId);
  out->blend = r.U32(kOffBlend);
  out->show = r.U32(kOffShow);
  out->layer = r.I32(kOffLayer);
  // Checked with the id, since layers 22, 24, 26 and 27 are accepted for requested ids and refused
  // for generated ones.
  if (out->layer < 0 || out->layer >= kSceneSaveLayerLimit || !CoveredLayer(out->layer, out->id)) return false;
  for (size_t k = 0; k < 9; ++k) out->f[k] = r.F32(kOffFloats + 4 * k);
  for (size_t k = 0; k < 6; ++k) out->i[k] = r.I32(kOffInts + 4 * k);
  for (size_t k = 0; k < 4; ++k) out->clip[k] = r.I32(kOffClip + 4 * k);
  out->rasterOn = r.U8(kOffRasterOn);
  out->rasterAmp = r.F32(kOffRasterAmp);
  out->rasterStep = r.F32(kOffRasterStep);
  out->rasterSpeed = r.I32(kOffRasterSpeed);
  SpriteRestoreBlock& b = out->block;
  // Cleared before the texts and entries are read, so no bytes of an earlier record can stay in
  // the block.
  std::memset(&b, 0, sizeof b);
  if (!r.Text(kOffName, b.name, sizeof b.name)) return false;
  for (size_t k = 0; k < kSprAnimSlots; ++k)
    if (!r.Entry(kOffAnim + kSprSlotEntryBytes * k, &b.animSlots[k])) return false;
  for (size_t k = 0; k < kSprChildDefs; ++k)
    if (!r.Entry(kOffChild + kSprSlotEntryBytes * k, &b.childDefs[k])) return false;
  b.filter = r.I32(kOffFilter);
  b.originX = r.F32(kOffOrigin);
  b.originY = r.F32(kOffOrigin + 4);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The saved state over a freshly made sprite, as permanent values. Shifts
// carry the change to the children that follow; the sprite itself then takes
// the saved values exactly, so a save of a restored scene gives the same bytes.
void ApplyState(Sprite* s, const Record& rec) {
  SpriteState& st = s->state;
  st.show = rec.show;
  // Each shift below is the saved value minus the value the sprite has at that moment, so the
  // centre is set before the position difference is taken.
  Spr_SetCentre(s, rec.f[2], rec.f[3]);
  // A sprite created at x 320 and saved at x 100 is shifted by -220. The assignment after it
  // removes any rounding left by the float addition.
  Spr_ShiftPos(s, rec.f[0] - st.x, rec.f[1] - st.y, false);
  st.x = rec.f[0];
  st.y = rec.f[1];
  st.xTransient = st.yTransient = 0;
  Spr_ShiftRotationXYZ(s, rec.f[4] - st.rotX, rec.f[5] - st.rotY, rec.f[6] - st.rotZ, false);
  st.rotX = rec.f[4];
  st.rotY = rec.f[5];
  st.rotZ = rec.f[6];
  st.rotXTransient = st.rotYTransient = st.rotZTransient = 0;
  Spr_ShiftScaleXY(s, rec.f[7] - st.scaleX, rec.f[8] - st.scaleY, false);
  st.scaleX = rec.f[7];
  st.scaleY = rec.f[8];
  st.scaleXTransient = st.scaleYTransient = 0;
  Spr_SetClip(s, SpriteRect{rec.clip[0], rec.clip[1], rec.clip[2], rec.clip[3]}, false);
  Spr_ShiftAlpha(s, rec.i[0] - st.alpha, false);
  Spr_ShiftRgb(s, rec.i[1] - st.red, rec.i[2] - st.green, rec.i[3] - st.blue, false);
  Spr_SetSrcOffset(s, rec.i[4], rec.i[5], false);
  // With the raster effect off, the saved numbers are stored directly, without a call to
  // Spr_ShiftRaster.
  if (rec.rasterOn) {
    Spr_ShiftRaster(s, rec.rasterAmp - st.rasterAmp, rec.rasterStep - st.rasterStep, rec.rasterSpeed - st.rasterSpeed,
                    false);
    st.rasterAmp = rec.rasterAmp;
    st.rasterStep = rec.rasterStep;
    st.rasterAmpTransient = st.rasterStepTransient = 0;
    st.rasterSpeedTransient = 0;
  } else {
    st.rasterAmp = rec.rasterAmp;
    st.rasterStep = rec.rasterStep;
    st.rasterSpeed = rec.rasterSpeed;
  }
  s->dirty |= kSprDirtyAll;
}

}  // namespace

// A sprite with the child flag does not qualify, as it is rebuilt along with its parent.
bool Spr_IsDrawableKind(const Sprite* s) {
  if (!s || (s->flags & kSprFlagChild)) return false;
  return CoveredLayer(s->layer, s->id);
}

// Works in two passes: the first counts records and finds where to stop, the second writes them.
// With a null buffer just the size comes back, so a caller can ask first and allocate. Three
// records need 4 + 3 * 2396 = 7192 bytes.
uint32_t Spr_SaveScene(uint8_t* buffer, size_t capacity, int32_t maxLayer) {
  if (!g_GraphicsReady || g_SpriteCount == 0) return 0;
  uint32_t end = 0, n = 0;
  // Tells a scene without live sprites, which gives 0, from one whose live sprites all fall
  // outside the rule, which gives a block of 4 bytes with count 0.
  bool walked = false;
  for (; end < g_SpriteCount; ++end) {
    const Sprite* s = g_SpriteList[end];
    if (!s || !Spr_IsLive(s)) continue;
    walked = true;
    if (!Spr_IsDrawableKind(s)) continue;
    // Stopping here relies on the list being ordered by layer. The second pass ends at the same
    // index, so it meets exactly the sprites counted here.
    if (s->layer > maxLayer) break;
    if (!s->parent) ++n;
  }
  if (!walked) return 0;
  const size_t size = kSceneSaveHeaderSize + kSceneSaveRecordSize * size_t(n);
  if (!buffer) return uint32_t(size);
  if (capacity < size) return 0;
  CWriter(buffer).U32(0, n);
  size_t at = kSceneSaveHeaderSize;
  for (uint32_t i = 0; i < end; ++i) {
    const Sprite* s = g_SpriteList[i];
    if (!Saved(s)) continue;
    std::memset(buffer + at, 0, kSceneSaveRecordSize);
    CWriter w(buffer + at);
    WriteRecord(w, s);
    at += kSceneSaveRecordSize;
  }
  return uint32_t(size);
}

int32_t Spr_RestoreScene(const uint8_t* block, size_t size) {
  if (!g_GraphicsReady || !block || size < kSceneSaveHeaderSize) return 0;
  const uint32_t count = CReader(block).U32(0);
  // Dividing the available size avoids an overflow in count times record size. A block of 5000
  // bytes has room for (5000 - 4) / 2396 = 2 records, so a count of 3 is refused before anything
  // is created.
  if (uint64_t(count) > (size - kSceneSaveHeaderSize) / kSceneSaveRecordSize) return 0;
  int32_t result = 1;
  for (uint32_t k = 0; k < count; ++k) {
    Record rec;
    const CReader r(block + kSceneSaveHeaderSize + kSceneSaveRecordSize * size_t(k));
    if (!ReadRecord(r, &rec)) {
      result = 0;
      continue;
    }
    const char* name = rec.block.name;
    // Filters and colour planes are recognised by the reserved names the factory gave them. They
    // are made anew instead of being looked up as definitions or files, and so come before the
    // asset name check.
    if (std::strncmp(name, kSprFilterSepiaName, 10) == 0) {
      Spr_AddColourFilter(kSprFilterSepiaBlend, rec.layer, 0);
      continue;
    }
    if (std::strncmp(name, kSprFilterMonoName, 9) == 0) {
      Spr_AddColourFilter(kSprFilterMonoBlend, rec.layer, 0);
      continue;
    }
    if (std::strncmp(name, kSprColourPlanePrefix, 5) == 0) {
      uint32_t colour = 0;
      // Spr_CreateColourPlane wrote the colour in hexadecimal after the five-character prefix. The
      // digits are gathered from the left: "ff8000" becomes 0xff8000.
      for (const char* p = name + 5; *p; ++p) {
        const int d = HexDigit(*p);
        if (d < 0) return 0;
        colour = colour << 4 | uint32_t(d);
      }
      Spr_AddColourPlane(rec.blend, colour, rec.layer, rec.id);
      continue;
    }
    if (!Spr_IsSafeAssetName(name, sizeof rec.block.name)) {
      result = 0;
      continue;
    }
    // The saved layer and id are passed on together with the block, whose name, slots, filter and
    // origin take precedence in the factory.
    const uint32_t id = Spr_AddFromDefAtLayer(name, 0, rec.layer, rec.id, &rec.block);
    Sprite* s = id ? Spr_FindById(id) : nullptr;
    // Found again by the id that was returned, since the factory call gives no pointer. With no
    // sprite there is nothing to apply.
    if (s) ApplyState(s, rec);
  }
  return result;
}

int Tex_SaveSpritePixels(const Sprite* sprite, const char* path, const void* header, uint32_t headerSize) {
  return sprite ? Img_SaveEntryPixels(sprite->graphic, path, header, headerSize) : 0;
}
