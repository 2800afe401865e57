// Sprite factories.
//
// [SECTION] Helpers: graphic loads, names, entries
// [SECTION] Definitions: Spr_CreateFromDef and its plain-file fallback
// [SECTION] Planes: colour planes, pixels, descriptors, bare sprites
// [SECTION] Copies: clones, sub-sprites, filtered clones
// [SECTION] Inserting: the Spr_Add* factories, filters, screen capture
// [SECTION] Reload: Spr_ReloadFromDef, Spr_ReplaceFromDef, Spr_ReplaceFiltered
#include "scene/spr_factory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/def_records.h"
#include "core/base/sys_constants.h"
#include "graphics/gcache.h"
#include "graphics/gdef_table.h"
#include "graphics/gfx_device.h"
#include "scene/anm_player.h"
#include "scene/anm_services.h"
#include "scene/anm_slots.h"
#include "scene/spr_props.h"

// [SECTION] Helpers
namespace {

// Builds sprites from graphic definitions, picture files, raw pixels, descriptors or other
// sprites, and puts them into the scene list. Creation by name goes through CreateImpl, which
// looks for a definition and otherwise treats the name as a picture file. Both ways make the
// animation players first, because they decide whether the graphic may be shared, then load the
// graphic, set the fields, link the parent and create the children by recursion. The Spr_Add
// functions check for room, create and then insert. A replacement is built beside the old sprite,
// inserted before it, and the old one is deleted last.
constexpr int32_t kLayerDefault = 5;
constexpr uint32_t kShowHidden = 12;
// Limit for the quads taken from one polygon definition; further ones are ignored.
constexpr int32_t kMaxPolygonQuads = 42;

// Folds just the letters A to Z; other bytes must match exactly. The comparison ends at a common
// terminator, and two fields whose n bytes agree without one count as equal.
bool SameNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
    if (ca != cb) return false;
    if (!ca) return true;
  }
  return true;
}

// Fills the rest of the field with zeros and cuts a long name so that a terminator fits: a field
// of 32 keeps 31 characters. A null source gives an empty name.
template <size_t N>
void CopyName(char (&dst)[N], const char* src) {
  std::memset(dst, 0, N);
  if (!src) return;
  const size_t n = strnlen(src, N - 1);
  std::memcpy(dst, src, n);
}

// Forces a terminator into both texts and limits the count to 0 to 10, so users of the entry need
// not check the definition data again.
void EntryFromDef(SpriteSlotEntry* out, const GraphicDefListEntry& in) {
  std::memset(out, 0, sizeof *out);
  out->used = in.used;
  std::memcpy(out->name, in.slotName, sizeof out->name);
  out->name[sizeof out->name - 1] = 0;
  std::memcpy(out->file, in.fileName, sizeof out->file);
  out->file[sizeof out->file - 1] = 0;
  out->paramCount = std::clamp<int32_t>(in.valueCount, 0, 10);
  std::memcpy(out->params, in.values, sizeof out->params);
}

// Copies the texture list, tile count and tile size of the entry into the sprite, or clears them
// for null. It neither adds nor releases a reference, so a caller that swaps graphics has to
// release the old one itself, as CloneImpl does.
void AttachGraphic(Sprite* s, GraphicCacheEntry* e) {
  s->graphic = e;
  s->tiles = e ? static_cast<void*>(e->textures) : nullptr;
  s->count = e ? e->tileCount : 0;
  s->texW = e ? e->tileWidth : 0;
  s->texH = e ? e->tileHeight : 0;
}

// Looks at the last path component alone: "bg.d/sky" has no extension, "bg/sky.tga" has one.
bool HasExtension(const char* name) {
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  return std::strchr(base, '.') != nullptr;
}

// What a graphic load needs besides the name. The defaults give an immediate, tiled load without
// filter or blend list.
struct LoadSpec {
  uint32_t flags = kSprLoadTiled;
  int32_t filter = 0;
  int32_t blendCount = 0;
  const GraphicDefListEntry* blend = nullptr;
  bool onDemand = false;
};

// An on-demand load registers the name with flags and filter; the blend list goes to the immediate
// load alone.
GraphicCacheEntry* LoadOne(const char* name, const LoadSpec& ls) {
  if (ls.onDemand) {
    CGpuTexture** tex = nullptr;
    return Tex_RegisterOnDemand(ls.flags, name, &tex, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                ls.filter);
  }
  return Tex_LoadGraphic(ls.flags, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ls.filter,
                         ls.blendCount, ls.blend);
}

// A name without an extension tries ".epa", ".tga", then ".bmp". A picture
// that is nowhere is reported once (a damaged one the cache reports itself).
GraphicCacheEntry* LoadImageWithFallback(const char* name, const LoadSpec& ls) {
  if (!name || !*name) return nullptr;
  if (HasExtension(name)) {
    GraphicCacheEntry* e = LoadOne(name, ls);
    if (!e && Tex_LastLoadWasMissing()) Tex_ReportUnusableImage(name, true);
    return e;
  }
  static const char* const kExt[] = {".epa", ".tga", ".bmp"};
  bool allMissing = true;
  for (const char* ext : kExt) {
    char buf[kTexNameMax];
    // A name too long for the buffer ends the search, as loading a cut name could bring up a
    // different picture.
    if (std::snprintf(buf, sizeof buf, "%s%s", name, ext) >= int(sizeof buf)) return nullptr;
    if (GraphicCacheEntry* e = LoadOne(buf, ls)) return e;
    // One candidate that exists but fails to load keeps the report below from claiming that the
    // picture is missing.
    allMissing = allMissing && Tex_LastLoadWasMissing();
  }
  if (allMissing) {
    const std::string tried = std::string(name) + " (.epa, .tga, .bmp)";
    Tex_ReportUnusableImage(tried.c_str(), true);
  }
  return nullptr;
}

// The shared flag is masked out, so a blank picture is requested as the sprite's own even when the
// caller's flags allow sharing. Sizes of zero or less give null.
GraphicCacheEntry* Blank(const char* name, int32_t w, int32_t h, const LoadSpec& ls) {
  if (w <= 0 || h <= 0) return nullptr;
  if (ls.onDemand) {
    CGpuTexture** tex = nullptr;
    return Tex_CreateDeferredColor(ls.flags & ~kSprLoadShared, name, w, h, 0, &tex, nullptr, nullptr, nullptr);
  }
  return Tex_CreateColorGraphic(ls.flags & ~kSprLoadShared, name, w, h, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                nullptr);
}

void AddRefGraphic(GraphicCacheEntry* e) {
  // The service may be unset; then no reference is counted here.
  if (e && Spr_Services().graphicAddRef) Spr_Services().graphicAddRef(e);
}

// Animation players of the used entries; false when a player cannot be made.
// *allTransform: every player only transforms the sprite.
bool MakePlayers(Sprite* s, const SpriteSlotEntry* entries, const char* defName, int32_t filter, bool autoPlay,
                 bool* allTransform) {
  *allTransform = true;
  for (uint32_t i = 0; i < kSprAnimSlots; ++i) {
    // The entry is kept even when unused, so the sprite's slots mirror the definition for saving
    // and reloading.
    s->animSlots[i] = entries[i];
    if (!entries[i].used) continue;
    auto* player = new (std::nothrow) AnimeObject;
    if (!player) return false;
    // Stored in the sprite before loading, so destroying a half-built sprite also covers this
    // player.
    s->anims[i] = player;
    const AnmTemplateContext ctx = Anm_TemplateContextOf(entries[i], defName);
    // A single player that does more than transform is enough to clear the flag. The callers then
    // load the graphic without kSprLoadShared, which is why players come before the graphic.
    if (!player->LoadFile(s, entries[i].file, filter, &ctx)) *allTransform = false;
    if (autoPlay && player->header.version == 1) player->Play(0);
  }
  return true;
}

// Placement of a plain-file or descriptor child: centre follows the parent.
float ParentScale(const Sprite* parent, uint32_t mask, bool y, float fallback) {
  // With the inherit bit set, the parent's current scale replaces the one the caller or definition
  // gives.
  if (parent && (mask & kSprInheritScaleAtCreate)) return y ? parent->state.scaleY : parent->state.scaleX;
  return fallback;
}

void SetRasterDirect(Sprite* s, float amp, float step, int32_t speed) {
  SpriteState& st = s->state;
  // An amplitude within 0.01 of zero, on either side, counts as no raster effect, though its
  // values are still stored.
  st.rasterOn = std::fabs(amp) > 0.01f ? 1 : 0;
  st.rasterPhase = 0.0f;
  st.rasterAmp = amp;
  st.rasterStep = step;
  st.rasterSpeed = speed;
}

// Belongs at the end of a build: the origin is copied from the position, so placement must be
// settled by then. Everything is marked dirty and the previous state set to absent, as nothing has
// been shown yet.
void FinishNew(Sprite* s) {
  s->state.hasArea = 1;
  s->originX = s->state.x;
  s->originY = s->state.y;
  s->dirty = kSprDirtyAll;
  if (!s->referrers) s->referrers = SprRef_Create(s);
  s->prevState.stateFlags = kSprStateAbsent;
}

// Gives up a partly built sprite together with what is already attached to it. Null is accepted.
void Fail(Sprite* s) {
  if (s) Spr_Destroy(s, true);
}

// The choices of one creation call, handed down to children with the new sprite as parent and the
// depth raised by one. The two skip flags are for Spr_ReloadFromDef, which handles slots and
// children itself.
struct Build {
  int32_t presetPos;
  Sprite* parent;
  uint32_t inheritMask;
  bool autoPlay;
  const SpriteRestoreBlock* restore;
  bool onDemand;
  int32_t depth;
  bool skipAnims = false;
  bool skipChildren = false;
};

Sprite* CreateImpl(const char* name, const Build& b);

// A sprite without a parent counts as linked. With one, the mask is kept in the sprite as well as
// passed to Spr_AddChild.
bool LinkToParent(Sprite* s, const Build& b) {
  if (!b.parent) return true;
  s->inherit = b.inheritMask;
  return Spr_AddChild(b.parent, s, b.inheritMask);
}

void MakeChildren(Sprite* s, const SpriteSlotEntry* entries, const Build& b) {
  for (uint32_t i = 0; i < kSprChildDefs; ++i) {
    // Recorded even when children are skipped, because Spr_ReloadFromDef compares these entries
    // afterwards.
    s->childDefs[i] = entries[i];
    if (!entries[i].used || b.skipChildren) continue;
    // The root has depth 0 and its children depth 1. Without the limit, a definition that lists
    // itself as a child would recurse until the stack ran out.
    if (b.depth + 1 >= kSprMaxChildDepth) continue;  // a definition that contains itself
    // The first parameter of a child entry is its inherit mask. No restore block is passed on, so
    // children are built from their own definitions.
    Build cb{b.presetPos, s, uint32_t(entries[i].params[0]), b.autoPlay, nullptr, b.onDemand, b.depth + 1};
    // The child links itself to its parent while it is built. The result is ignored on purpose of
    // the loop: a child that cannot be made does not undo the parent.
    CreateImpl(entries[i].file, cb);
  }
}

// [SECTION] Definitions

Sprite* CreateFromFile(const char* requested, const Build& b) {
  const SpriteRestoreBlock* rb = b.restore;
  // A name in the restore block takes precedence over the requested one.
  const char* name = (rb && rb->name[0]) ? rb->name : requested;
  Sprite* s = Spr_AllocRecord();
  if (!s) return nullptr;
  CopyName(s->name, name);
  const int32_t filter = rb ? rb->filter : 0;
  bool allTransform = true;
  SpriteSlotEntry none[kSprAnimSlots] = {};
  if (!MakePlayers(s, rb && !b.skipAnims ? rb->animSlots : none, s->name, filter, b.autoPlay, &allTransform)) {
    Fail(s);
    return nullptr;
  }
  LoadSpec ls;
  // Sharing is allowed when every player just transforms the sprite; otherwise the picture is
  // loaded without the shared flag.
  ls.flags = kSprLoadTiled | (allTransform ? kSprLoadShared : 0);
  ls.filter = filter;
  ls.onDemand = b.onDemand;
  GraphicCacheEntry* e = LoadImageWithFallback(s->name, ls);
  if (!e) {
    Fail(s);
    return nullptr;
  }
  AttachGraphic(s, e);
  Spr_InitDefaults(s, e->width, e->height);
  s->filter = filter;
  s->blend = 0;
  s->layer = kLayerDefault;
  s->passBits = 0;
  SpriteState& st = s->state;
  st.scaleX = ParentScale(b.parent, b.inheritMask, false, 100.0f);
  st.scaleY = ParentScale(b.parent, b.inheritMask, true, 100.0f);
  // The default centre is the middle of the lower edge: a picture of 200 by 400 gets (100, 400).
  st.centreX = float(s->width) / 2.0f;
  st.centreY = float(s->height);
  uint32_t mask = b.inheritMask;
  if (b.parent) {
    const SpriteState& ps = b.parent->state;
    if (mask & kSprInheritRelativeAtCreate) {
      // Puts the child's centre point on the parent's. With the parent at x 50 and centre 100, a
      // child centre of 30 gives x 120, and both points lie at 150.
      st.x = ps.x + ps.centreX - st.centreX;
      st.y = ps.y + ps.centreY - st.centreY;
    } else {
      st.x = kScreenCentreX - st.centreX;
      st.y = kScreenHeight - st.centreY;
    }
    // The centre was derived here and not given, so the child is set to follow the parent's
    // centre.
    mask |= kSprInheritCentre;
  } else if (rb) {
    st.x = rb->originX;
    st.y = rb->originY;
  } else {
    st.x = Spr_PresetPosX(s, b.presetPos);
    st.y = kScreenHeight - st.centreY;
  }
  // The build options are constant, so the extended mask goes into a copy made for the link.
  Build linked = b;
  linked.inheritMask = mask;
  if (!LinkToParent(s, linked)) {
    Fail(s);
    return nullptr;
  }
  SpriteSlotEntry noChildren[kSprChildDefs] = {};
  // Children come after placement and linking, because their own placement reads this sprite's
  // position and centre.
  MakeChildren(s, rb ? rb->childDefs : noChildren, b);
  FinishNew(s);
  return s;
}

// Builds a sprite from a definition record. The bits of setFlags tell which fields the definition
// really gives, so a given zero differs from a missing value. Each failure after the record is
// allocated destroys what has been built and returns null.
Sprite* CreateFromDefinition(const char* requested, const GraphicDef& d, const Build& b) {
  const SpriteRestoreBlock* rb = b.restore;
  Sprite* s = Spr_AllocRecord();
  if (!s) return nullptr;
  CopyName(s->name, (rb && rb->name[0]) ? rb->name : requested);

  SpriteSlotEntry anime[kSprAnimSlots], child[kSprChildDefs];
  for (uint32_t i = 0; i < kSprAnimSlots; ++i) EntryFromDef(&anime[i], d.anime[i]);
  for (uint32_t i = 0; i < kSprChildDefs; ++i) EntryFromDef(&child[i], d.child[i]);
  int32_t filter = d.colorFilter;
  uint32_t given = d.setFlags;
  float xpos = d.xPos, ypos = d.yPos;
  if (rb) {
    std::memcpy(anime, rb->animSlots, sizeof anime);
    std::memcpy(child, rb->childDefs, sizeof child);
    filter = rb->filter;
    xpos = rb->originX;
    ypos = rb->originY;
    // The two position bits are forced on, so the saved origin is used even when the definition
    // gives no position.
    given |= kGdfXPos | kGdfYPos;
  }

  // 2. Animation slots.
  bool allTransform = true;
  SpriteSlotEntry none[kSprAnimSlots] = {};
  if (!MakePlayers(s, b.skipAnims ? none : anime, s->name, filter, b.autoPlay, &allTransform)) {
    Fail(s);
    return nullptr;
  }
  // The entries are kept although no players were made, since Spr_ReloadFromDef decides from them
  // which old players to move and which new ones to load.
  if (b.skipAnims) std::memcpy(s->animSlots, anime, sizeof anime);
  LoadSpec ls;
  ls.flags = kSprLoadTiled | (allTransform ? kSprLoadShared : 0);
  // Modes 1 to 3 go into the load flags from bit 6 up: mode 2 adds 0x80. Other values add nothing.
  if ((given & kGdfMapMode) && d.mapMode >= 1 && d.mapMode <= 3) ls.flags |= uint32_t(d.mapMode) << 6;
  ls.filter = filter;
  ls.blendCount = std::clamp<int32_t>(d.blendCount, 0, kGraphicDefListMax);
  ls.blend = d.blend;
  ls.onDemand = b.onDemand;

  // 3. Graphic by blend family.
  const uint32_t blend = uint32_t(d.blendCode);
  int32_t w = d.width, h = d.height;
  s->kind = d.polygonMode;
  // Codes from here up are drawn without a graphic of their own; width and height stay as the
  // definition gives them.
  if (blend >= 0x30000000u) {
    // no graphic
  } else if (Spr_BlendFamily(blend) == kSprBlendFamilyImage) {
    GraphicCacheEntry* e = nullptr;
    // Kind 0 makes a blank picture of the defined size, the file kind loads the exact name without
    // trying extensions, and kind 2 uses the parent's graphic.
    if (d.sourceKind == 0) {
      e = Blank(s->name, d.width, d.height, ls);
      if (!e) {
        Fail(s);
        return nullptr;
      }
    } else if (d.sourceKind == kGraphicDefSourceFile) {
      e = LoadOne(d.sourceFile, ls);
      if (!e) {
        Fail(s);
        return nullptr;
      }
    } else if (d.sourceKind == 2) {
      if (!b.parent || !b.parent->graphic) {
        Fail(s);
        return nullptr;
      }
      e = b.parent->graphic;
      // The parent holds its own reference to the same entry, so the child needs one more; without
      // it, the release of one sprite could take the graphic from the other.
      AddRefGraphic(e);
    }
    AttachGraphic(s, e);
    if (e) {
      // The size of the loaded entry replaces the defined size before any source rectangle is
      // applied.
      w = e->width;
      h = e->height;
    }
  } else if (Spr_BlendFamily(blend) == kSprBlendFamilyPolygon) {
    const int32_t n = d.polygonMode == kGdPolygonVertexQuads ? d.polygonCount : 0;
    // A polygon has to bring at least one vertex quad, otherwise the build fails.
    if (n <= 0) {
      Fail(s);
      return nullptr;
    }
    // The quads are added at full alpha. The definition's own alpha is applied to their colours
    // later, once the fields are set.
    s->state.alpha = 255;
    for (int32_t i = 0; i < n && i < kMaxPolygonQuads; ++i) {
      const int32_t* q = d.polygon.vertexQuads[i];
      SpriteQuad quad{q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7],
                      {uint32_t(q[8]), uint32_t(q[9]), uint32_t(q[10]), uint32_t(q[11])}};
      Spr_AddQuad(s, quad);
    }
    s->kind = kSprKindColourQuads;
  } else if (Spr_BlendFamily(blend) == kSprBlendFamilyMovie) {
    auto open = Spr_FactoryMovieHook();
    int32_t texW = 0, texH = 0;
    // Fails when the definition names no movie, no opener is installed, or the opener returns
    // nothing. The opener also fills in the picture size and the texture size.
    if (!d.sourceFile[0] || !open || !(s->movie = open(d.sourceFile, d.loop != 0, &w, &h, &texW, &texH))) {
      Fail(s);
      return nullptr;
    }
    // One texture holding the picture at its top left.
    s->texW = texW;
    s->texH = texH;
  }

  // 4. Fields.
  int32_t srcX = 0, srcY = 0;
  // A given source rectangle sets both offset and size: {64, 0, 32, 32} shows a part of 32 by 32
  // starting at x 64. It must be read before Spr_InitDefaults, which takes the final size.
  if (given & kGdfFilePos) {
    srcX = d.filePos[0];
    srcY = d.filePos[1];
    w = d.filePos[2];
    h = d.filePos[3];
  }
  Spr_InitDefaults(s, w, h);
  s->flags = 0;
  s->blend = blend;
  s->chainMode = (given & kGdfChain) ? d.chainMode : 0;
  CopyName(s->defLabel, d.name);
  CopyName(s->thumbDef, d.thumbFile);
  // A layer of 0 in the definition means none given and becomes the default layer 5.
  s->layer = d.typeBits ? d.typeBits : kLayerDefault;
  s->filter = filter;
  SpriteState& st = s->state;
  st.srcX = srcX;
  st.srcY = srcY;
  float sx = 100.0f, sy = 100.0f;
  if (given & kGdfScale) {
    sx = d.scaleX;
    // A scale given without its own Y value applies to both axes.
    sy = (given & kGdfYScale) ? d.scaleY : d.scaleX;
  }
  st.scaleX = ParentScale(b.parent, b.inheritMask, false, sx);
  st.scaleY = ParentScale(b.parent, b.inheritMask, true, sy);
  st.alpha = (given & kGdfAlpha) ? d.alpha : 255;
  // The clamp is for the packed colour: an alpha of 300 would lose its upper bits in the shift and
  // show as 44. The state itself keeps the value as given.
  const int32_t a = std::clamp<int32_t>(st.alpha, 0, 255);
  if (given & kGdfRgbColor) {
    // Example: colour 0x336699 with alpha 128 gives red 0x33, green 0x66, blue 0x99 and the packed
    // value 0x80336699.
    st.red = (d.rgbColor >> 16) & 0xFF;
    st.green = (d.rgbColor >> 8) & 0xFF;
    st.blue = d.rgbColor & 0xFF;
    st.argb = uint32_t(a) << 24 | (uint32_t(d.rgbColor) & 0x00FFFFFFu);
  } else {
    st.argb = uint32_t(a) << 24 | 0x00FFFFFFu;
  }
  if (s->kind == kSprKindPointMesh) {
    SpriteGeometry* g = Spr_EnsureGeometry(s);
    // The count comes from the definition data and is limited to the size of its point table
    // before the copy.
    const int32_t n = std::clamp<int32_t>(d.polygonCount, 0, kGraphicDefMaskPointsMax);
    if (!g) {
      Fail(s);
      return nullptr;
    }
    for (int32_t i = 0; i < n; ++i)
      g->points[i] = SpritePoint{float(d.polygon.maskPoints[i][0]), float(d.polygon.maskPoints[i][1])};
    s->count = n;
    s->maskParam = d.polygonMaskFirst;
  } else if (s->kind == kSprKindColourQuads && Spr_BlendFamily(blend) == kSprBlendFamilyPolygon && st.alpha != 255 &&
             s->geom) {
    // Writes the scaled colours from the untouched base colours, so a later change of alpha can
    // start from the originals again.
    for (int32_t i = 0; i < s->count; ++i) Spr_ScaleQuadAlpha(s->geom->quadBase[i], s->geom->quadColour[i], st.alpha);
  } else if (s->kind == kSprKindTexturedQuads) {
    SpriteGeometry* g = Spr_EnsureGeometry(s);
    const int32_t n = std::clamp<int32_t>(d.polygonCount, 0, kGraphicDefTexQuadsMax);
    if (!g) {
      Fail(s);
      return nullptr;
    }
    for (int32_t i = 0; i < n; ++i)
      for (int c = 0; c < 4; ++c) {
        const GraphicDefTexVertex& v = d.polygon.texQuads[i].vertex[c];
        // The first two values of a vertex are its position, the next two its texture coordinates.
        // The working copy and the current colour start out equal to the base.
        g->quads[i][c] = SpritePoint{v.v[0], v.v[1]};
        g->work[i][c] = g->quads[i][c];
        g->uv[i][c] = SpritePoint{v.v[2], v.v[3]};
        g->quadBase[i][c] = uint32_t(v.i);
        g->quadColour[i][c] = uint32_t(v.i);
      }
    s->count = n;
  }
  s->calcPointMode = d.calcPointMode;
  st.rotX = d.xDegree;
  st.rotY = d.yDegree;
  st.rotZ = d.zDegree;
  // Hidden needs both the flag and a value of 0; a definition that does not mention it is shown.
  st.show = (given & kGdfShow) && d.show == 0 ? kShowHidden : kSprShowAll;

  // 5. Placement.
  const bool givenCX = (given & kGdfXCenter) != 0, givenCY = (given & kGdfYCenter) != 0;
  const bool givenX = (given & kGdfXPos) != 0, givenY = (given & kGdfYPos) != 0;
  // Uses the size after the source rectangle, so the default centre fits the part that is shown.
  st.centreX = givenCX ? d.xCenter : float(w) / 2.0f;
  st.centreY = givenCY ? d.yCenter : float(h);
  uint32_t mask = b.inheritMask;
  if (!b.parent) {
    // Both axes get a default first, then a given position overrides each one separately.
    st.x = Spr_PresetPosX(s, b.presetPos);
    st.y = kScreenHeight - st.centreY;
    if (givenX) st.x = xpos;
    if (givenY) st.y = ypos;
  } else {
    const SpriteState& ps = b.parent->state;
    if (mask & kSprInheritRelativeAtCreate) {
      if (givenX) {
        // The given position is an offset from the parent. A missing centre is derived so that it
        // falls on the parent's centre point: with parent centre 100 and offset 30 it becomes 70.
        st.x = ps.x + xpos;
        if (!givenCX) st.centreX = ps.centreX - xpos;
      } else {
        st.x = ps.x + ps.centreX - st.centreX;
      }
      if (givenY) {
        st.y = ps.y + ypos;
        if (!givenCY) st.centreY = ps.centreY - ypos;
      } else {
        st.y = ps.y + ps.centreY - st.centreY;
      }
    } else {
      if (givenX) {
        // The given position is absolute. The missing centre still aims at the parent's centre
        // point: parent x 50, centre 100 and position 30 give 120, and 30 + 120 = 150.
        st.x = xpos;
        if (!givenCX) st.centreX = ps.x + ps.centreX - xpos;
      } else {
        st.x = kScreenCentreX - st.centreX;
      }
      if (givenY) {
        st.y = ypos;
        if (!givenCY) st.centreY = ps.y + ps.centreY - ypos;
      } else {
        st.y = kScreenHeight - st.centreY;
      }
    }
    // One missing axis is enough to make the child follow the parent's centre.
    if (!givenCX || !givenCY) mask |= kSprInheritCentre;
  }

  // 6. Clip, source offset, parent link.
  if (given & kGdfClip) {
    st.clipLeft = d.clip[0];
    st.clipTop = d.clip[1];
    st.clipRight = d.clip[2];
    st.clipBottom = d.clip[3];
  } else {
    st.clipLeft = st.clipTop = 0;
    // Without a given clip the whole picture is visible, measured after the source rectangle has
    // set the size.
    st.clipRight = w;
    st.clipBottom = h;
  }
  // Linked before the children are made, so a failure here has no subtree to unwind.
  Build linked = b;
  linked.inheritMask = mask;
  if (!LinkToParent(s, linked)) {
    Fail(s);
    return nullptr;
  }
  // 7. Children.
  MakeChildren(s, child, b);
  // 8. The rest.
  s->passBits = (given & kGdfFunctionPass) ? uint32_t(d.functionPass) : 0;
  // Sprites loaded on demand are created without the raster effect of their definition.
  if ((given & kGdfRaster) && !b.onDemand) SetRasterDirect(s, d.raster1, d.raster2, d.raster3);
  FinishNew(s);
  return s;
}

Sprite* CreateImpl(const char* name, const Build& b) {
  if (!name || !*name) return nullptr;
  // The definition is kept on the heap, so nested children do not each place a whole record on the
  // stack. Both builders get the name that was looked up, which is the restore block's when it has
  // one.
  auto def = std::make_unique<GraphicDef>();
  const char* lookup = (b.restore && b.restore->name[0]) ? b.restore->name : name;
  if (Tex_FindGraphicDef(lookup, def.get())) return CreateFromDefinition(lookup, *def, b);
  return CreateFromFile(lookup, b);
}

// Null until an opener is assigned through Spr_FactoryMovieHook; movie definitions fail to build
// until then. The constant initialisation keeps a later dynamic initialiser from wiping an opener
// set early.
constinit SprMovieOpenFn g_MovieOpen = nullptr;

}  // namespace

SprMovieOpenFn& Spr_FactoryMovieHook() { return g_MovieOpen; }

Sprite* Spr_CreateFromDef(const char* name, int32_t presetPos, Sprite* parent, uint32_t inheritMask, bool autoPlay,
                          const SpriteRestoreBlock* restore) {
  return CreateImpl(name, Build{presetPos, parent, inheritMask, autoPlay, restore, false, 0});
}

// Same as Spr_CreateFromDef, but graphics are registered for loading on demand, and this choice
// passes down to the children.
Sprite* Spr_CreateFromDefOnDemand(const char* name, int32_t presetPos, Sprite* parent, uint32_t inheritMask,
                                  bool autoPlay, const SpriteRestoreBlock* restore) {
  return CreateImpl(name, Build{presetPos, parent, inheritMask, autoPlay, restore, true, 0});
}

// [SECTION] Planes
Sprite* Spr_CreateBare(int32_t kind, void* data) {
  if (kind < kSprKindScreenCopy || kind > kSprKindCallerFilter) return nullptr;
  Sprite* s = Spr_AllocRecord();
  if (!s) return nullptr;
  int32_t w = kScreenWidth, h = kScreenHeight;
  if (kind == kSprKindScreenCopy) {
    CGpuTexture** tex = nullptr;
    GraphicCacheEntry* e = Tex_CreateRenderTarget(&tex, &w, &h, nullptr, nullptr, nullptr);
    if (!e) {
      // Nothing is attached to the record yet, so the bare memory is freed instead of going
      // through Fail.
      std::free(s);
      return nullptr;
    }
    AttachGraphic(s, e);
    s->flags = kSprFlagProtected;
  } else {
    // For a colour filter this is the screen copy sprite it works with, as passed by
    // Spr_AddColourFilter.
    s->pair = data;
  }
  Spr_InitDefaults(s, w, h, false);
  s->kind = kind;
  s->layer = 0;
  // Sets the pass bits of all four quake kinds (1 + 2 + 4 + 8), so a quake leaves these sprites in
  // place.
  s->passBits = 15;
  s->state.centreX = float(w) / 2.0f;
  s->state.centreY = float(h) / 2.0f;
  s->state.hasArea = 1;
  return s;
}

Sprite* Spr_CreateColourPlane(uint32_t blend, int32_t w, int32_t h, uint32_t colour) {
  Sprite* s = Spr_AllocRecord();
  if (!s) return nullptr;
  // The colour becomes part of the name, and Spr_RestoreScene reads it back from there. Changing
  // this format breaks the restoring of colour planes.
  std::snprintf(s->name, sizeof s->name, "%s%x", kSprColourPlanePrefix, colour);
  Spr_InitDefaults(s, w, h);
  // A code of another family gets the polygon bits added, because the plane is drawn as a coloured
  // quad without a texture.
  s->blend = Spr_BlendFamily(blend) == kSprBlendFamilyPolygon ? blend : (blend | kSprPlanePolygonBlend);
  s->passBits = 0xFFFF;
  s->state.centreX = 128.0f;
  s->state.centreY = 128.0f;
  // Corners in the order top left, top right, bottom left, bottom right, all in the same colour.
  SpriteQuad q{0, 0, w, 0, 0, h, w, h, {colour, colour, colour, colour}};
  if (!Spr_AddQuad(s, q)) {
    Fail(s);
    return nullptr;
  }
  s->state.clipLeft = s->state.clipTop = 0;
  s->state.clipRight = w;
  s->state.clipBottom = h;
  s->kind = kSprKindColourQuads;
  FinishNew(s);
  return s;
}

Sprite* Spr_CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t layer, bool readOnly) {
  if (w <= 0 || h <= 0) return nullptr;
  Sprite* s = Spr_AllocRecord();
  if (!s) return nullptr;
  // A read-only picture is created with the shared flag, a writable one without it.
  GraphicCacheEntry* e = Tex_CreateFromPixels(kSprLoadTiled | (readOnly ? kSprLoadShared : 0), pixels, nullptr, w, h,
                                              nullptr, nullptr, nullptr);
  if (!e) {
    std::free(s);
    return nullptr;
  }
  AttachGraphic(s, e);
  Spr_InitDefaults(s, w, h);
  s->layer = layer;
  s->state.centreX = float(w) / 2.0f;
  s->state.centreY = float(h);
  FinishNew(s);
  return s;
}

Sprite* Spr_CreateFromPixelsReadOnly(const uint32_t* pixels, int32_t w, int32_t h, int32_t layer) {
  return Spr_CreateFromPixels(pixels, w, h, layer, true);
}

namespace {

// Common builder for both descriptor kinds. A null file name gives a blank picture of w by h. The
// sprite's size is taken from the descriptor even when a file is loaded, so it can show a part of
// the picture.
Sprite* FromDesc(uint32_t blend, const char* file, float x, float y, int32_t w, int32_t h, int32_t srcX, int32_t srcY,
                 bool centred, float cx, float cy, int32_t alpha, float scaleX, float scaleY, const uint8_t* anm,
                 uint32_t anmSize, Sprite* parent, uint32_t mask) {
  Sprite* s = Spr_AllocRecord();
  if (!s) return nullptr;
  bool transformOnly = true;
  if (anm) {
    auto* player = new (std::nothrow) AnimeObject;
    if (!player) {
      Fail(s);
      return nullptr;
    }
    s->anims[0] = player;
    // An animation that does more than transform the sprite rules out a shared graphic, as with
    // the definition slots.
    if (!player->LoadMemory(s, anm, anmSize, 0, nullptr)) transformOnly = false;
  }
  LoadSpec ls;
  ls.flags = kSprLoadTiled | (transformOnly ? kSprLoadShared : 0);
  GraphicCacheEntry* e = file ? LoadImageWithFallback(file, ls) : Blank("GRAPHICBLANK", w, h, ls);
  if (!e) {
    Fail(s);
    return nullptr;
  }
  if (file) CopyName(s->name, file);
  AttachGraphic(s, e);
  Spr_InitDefaults(s, w, h);
  s->blend = blend;
  s->layer = 0;
  SpriteState& st = s->state;
  st.srcX = srcX;
  st.srcY = srcY;
  st.scaleX = ParentScale(parent, mask, false, scaleX);
  st.scaleY = ParentScale(parent, mask, true, scaleY);
  st.alpha = alpha;
  const int32_t a = std::clamp<int32_t>(alpha, 0, 255);
  st.argb = uint32_t(a) << 24 | 0x00FFFFFFu;
  if (parent && (mask & kSprInheritRelativeAtCreate)) {
    st.x = parent->state.x + x;
    st.y = parent->state.y + y;
  } else {
    st.x = x;
    st.y = y;
  }
  // Without a given centre the middle of the area is used, unlike the definition and file sprites,
  // whose default lies on the lower edge.
  st.centreX = centred ? cx : float(w) / 2.0f;
  st.centreY = centred ? cy : float(h) / 2.0f;
  if (parent) {
    s->inherit = mask;
    if (!Spr_AddChild(parent, s, mask)) {
      Fail(s);
      return nullptr;
    }
  }
  FinishNew(s);
  return s;
}

}  // namespace

Sprite* Spr_CreateFromDesc(const SpriteDesc& d, Sprite* parent, uint32_t mask) {
  return FromDesc(d.blend, d.imageFile, d.x, d.y, d.w, d.h, d.srcX, d.srcY, false, 0, 0, d.alpha, d.scaleX, d.scaleY,
                  d.anmImage, d.anmSize, parent, mask);
}

Sprite* Spr_CreateFromDescCentred(const SpriteDescCentred& d, Sprite* parent, uint32_t mask) {
  return FromDesc(d.blend, d.imageFile, d.x, d.y, d.w, d.h, d.srcX, d.srcY, true, d.centreX, d.centreY, d.alpha,
                  d.scaleX, d.scaleY, d.anmImage, d.anmSize, parent, mask);
}

// [SECTION] Copies
namespace {

// The record copied with nothing shared but the graphic (one more reference).
Sprite* CopyRecord(const Sprite* src) {
  // The copy begins outside any parent, so the child flag is removed even when the source is a
  // child. It gets a referrer list of its own, so timelines that refer to the source do not also
  // hold the copy.
  Sprite* c = Spr_CopyUnshared(src);
  if (!c) return nullptr;
  c->flags = (src->flags | kSprFlagCopy) & ~kSprFlagChild;
  AddRefGraphic(c->graphic);
  c->referrers = SprRef_Create(c);
  c->originX = src->state.x;
  c->originY = src->state.y;
  c->prevState.stateFlags = kSprStateAbsent;
  c->dirty = kSprDirtyAll;
  return c;
}

// Copies a sprite and, depending on the flags, its animation players and its children by
// recursion. The filter step changes the graphic, the players and the children alike.
Sprite* CloneImpl(const Sprite* src, uint32_t flags, bool filtered, int32_t filter) {
  if (!src) return nullptr;
  Sprite* c = CopyRecord(src);
  if (!c) return nullptr;
  if (filtered) {
    if (c->graphic) {
      GraphicCacheEntry* copy = Tex_CloneFiltered(c->graphic, nullptr, filter);
      if (!copy) {
        Fail(c);
        return nullptr;
      }
      // The reference taken by CopyRecord is given back after the filtered copy has been made from
      // it, so the entry stays valid during the copying.
      if (Spr_Services().graphicRelease) Spr_Services().graphicRelease(c->graphic);
      AttachGraphic(c, copy);
    }
    c->filter = filter;
  }
  if (flags & kSprCloneAnims) {
    for (uint32_t i = 0; i < kSprAnimSlots; ++i) {
      if (!src->anims[i]) continue;
      c->anims[i] = src->anims[i]->Clone(c);
      if (filtered && c->anims[i]) c->anims[i]->ApplyFilter(filter);
    }
  }
  if (flags & kSprCloneChildren) {
    for (uint32_t i = 0; i < src->childCount; ++i) {
      const Sprite* sc = src->children[i];
      Sprite* cc = CloneImpl(sc, flags, filtered, filter);
      // A child that cannot be copied or attached is left out; the clone of the parent is still
      // returned.
      if (!cc) continue;
      cc->inherit = sc->inherit;
      if (!Spr_AddChild(c, cc, sc->inherit)) Fail(cc);
    }
  }
  return c;
}

}  // namespace

Sprite* Spr_Clone(const Sprite* sprite, uint32_t cloneFlags) { return CloneImpl(sprite, cloneFlags, false, 0); }

Sprite* Spr_CloneFiltered(const Sprite* sprite, int32_t filter) {
  return CloneImpl(sprite, kSprCloneAnims | kSprCloneChildren, true, filter);
}

// Makes a sprite that shows a window of w by h from the source's graphic, starting at srcX and
// srcY. Animation players and children are not cloned here.
Sprite* Spr_CreateSubSprite(const Sprite* src, float x, float y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                            Sprite* parent, uint32_t mask) {
  if (!src) return nullptr;
  Sprite* c = CopyRecord(src);
  if (!c) return nullptr;
  c->width = w;
  c->height = h;
  SpriteState& st = c->state;
  st.clipLeft = st.clipTop = 0;
  st.clipRight = w;
  st.clipBottom = h;
  st.srcX = srcX;
  st.srcY = srcY;
  if (parent) {
    const SpriteState& ps = parent->state;
    if (mask & kSprInheritRelativeAtCreate) {
      st.x = ps.x + x;
      st.y = ps.y + y;
      // The centre is moved back by the offset, so it stays on the parent's centre point: parent
      // centre 100 and x 30 give 70. The inherit mask gets the centre bit for the same reason.
      st.centreX = ps.centreX - x;
      st.centreY = ps.centreY - y;
    } else {
      st.x = x;
      st.y = y;
      st.centreX = ps.x + ps.centreX - x;
      st.centreY = ps.y + ps.centreY - y;
    }
    c->inherit = mask | kSprInheritCentre;
    if (!Spr_AddChild(parent, c, c->inherit)) {
      Fail(c);
      return nullptr;
    }
  } else {
    st.x = x;
    st.y = y;
    st.centreX = float(w) / 2.0f;
    st.centreY = float(h) / 2.0f;
  }
  c->originX = src->state.x;
  c->originY = src->state.y;
  return c;
}

Sprite* Spr_CreateAttached(Sprite* sprite, const char* name, int32_t inheritMask) {
  if (!sprite || !name) return nullptr;
  // With a mask the new sprite becomes a child. With -1 it stands alone and goes into the scene
  // list at once.
  if (inheritMask != -1) return Spr_CreateFromDef(name, -1, sprite, uint32_t(inheritMask), true, nullptr);
  // Rounds the layer down to the start of its script level. The double remainder keeps this right
  // for negative layers: with L layers per level, 2L + 5 gives 2L and -3 gives -L.
  const int32_t base = sprite->layer - ((sprite->layer % kSprLayersPerScriptLevel) + kSprLayersPerScriptLevel) %
                                           kSprLayersPerScriptLevel;
  return Spr_AddFromDefGetSprite(name, 0, 0, base);
}

// [SECTION] Inserting
Sprite* Spr_AddFromDefGetSprite(const char* name, int32_t presetPos, uint32_t requestedId, int32_t layerOffset) {
  // Room is checked before anything is loaded, so a full list costs no work.
  if (!Spr_HasRoom()) return nullptr;
  Sprite* s = Spr_CreateFromDef(name, presetPos, nullptr, 0, true, nullptr);
  if (!s) return nullptr;
  // The offset is added to the layer from the definition, while Spr_AddFromDefAtLayer replaces
  // that layer.
  s->layer += layerOffset;
  return Spr_Insert(s, requestedId) ? s : nullptr;
}

uint32_t Spr_AddFromDef(const char* name, int32_t presetPos, uint32_t requestedId, int32_t layerOffset) {
  Sprite* s = Spr_AddFromDefGetSprite(name, presetPos, requestedId, layerOffset);
  return s ? s->id : 0;
}

uint32_t Spr_AddFromDefAtLayer(const char* name, int32_t presetPos, int32_t layer, uint32_t requestedId,
                               const SpriteRestoreBlock* restore) {
  if (!Spr_HasRoom()) return 0;
  Sprite* s = Spr_CreateFromDef(name, presetPos, nullptr, 0, true, restore);
  if (!s) return 0;
  s->layer = layer;
  return Spr_Insert(s, requestedId);
}

uint32_t Spr_AddColourPlane(uint32_t blend, uint32_t colour, int32_t layer, uint32_t requestedId) {
  if (!Spr_HasRoom()) return 0;
  Sprite* s = Spr_CreateColourPlane(blend, kScreenWidth, kScreenHeight, colour);
  if (!s) return 0;
  s->layer = layer;
  return Spr_Insert(s, requestedId);
}

uint32_t Spr_AddFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t layer, uint32_t requestedId) {
  if (!Spr_HasRoom()) return 0;
  Sprite* s = Spr_CreateFromPixelsReadOnly(pixels, w, h, layer);
  return s ? Spr_Insert(s, requestedId) : 0;
}

uint32_t Spr_AddColourFilter(uint32_t blend, int32_t layer, uint32_t requestedId) {
  // A filter takes two places in the list, one for the screen copy and one for the filter itself,
  // so both are checked before the existing pair is removed.
  if (!Spr_HasRoom(2)) return 0;
  Spr_DeletePaired();
  Sprite* copy = Spr_CreateBare(kSprKindScreenCopy, nullptr);
  if (!copy) return 0;
  // The copy is inserted first, without a requested id, because the filter keeps a pointer to it.
  // The caller's id goes to the filter.
  if (!Spr_Insert(copy, 0)) return 0;
  Sprite* f = Spr_CreateBare(kSprKindColourFilter, copy);
  if (!f) {
    // The copy was created protected, so the flag is taken off before the delete here and on the
    // later failure path.
    copy->flags &= ~kSprFlagProtected;
    Spr_Delete(copy);
    return 0;
  }
  f->blend = blend;
  f->layer = layer;
  // Spr_RestoreScene recognises the two known filters by these names and derives the blend code
  // from them.
  CopyName(f->name, blend == kSprFilterMonoBlend ? kSprFilterMonoName
                                                 : (blend == kSprFilterSepiaBlend ? kSprFilterSepiaName : ""));
  const uint32_t id = Spr_Insert(f, requestedId);
  if (!id) {
    copy->flags &= ~kSprFlagProtected;
    Spr_Delete(copy);
  }
  return id;
}

uint32_t Spr_AddScreenCapture(uint32_t requestedId, int32_t layerOffset) {
  if (!Spr_HasRoom()) return 0;
  // Holds one 32-bit pixel for each point of the game screen, which matches the row length of four
  // bytes per pixel. The read starts where the screen origin lies in the back buffer.
  std::vector<uint32_t> px(size_t(kScreenWidth) * kScreenHeight, 0);
  Gfx_CaptureBackBuffer();
  Gfx_ReadBack(px.data(), int32_t(Gfx_MapX(0)), int32_t(Gfx_MapY(0)), kScreenWidth, kScreenHeight,
               kScreenWidth * 4);
  Sprite* s = Spr_CreateFromPixelsReadOnly(px.data(), kScreenWidth, kScreenHeight, 1 + layerOffset);
  if (!s) return 0;
  const uint32_t id = Spr_Insert(s, requestedId);
  // Marked after a successful insert, as the sprite must not be touched once inserting has failed.
  if (id) Spr_MarkScreenCapture(s);
  return id;
}

uint32_t Spr_AddClone(const Sprite* sprite, int32_t, uint32_t requestedId, int32_t layerBase, uint32_t cloneFlags) {
  if (!sprite || !Spr_HasRoom()) return 0;
  Sprite* c = Spr_Clone(sprite, cloneFlags);
  if (!c) return 0;
  // Keeps the place within the script level and changes the level: with L layers per level, a
  // source on L + 5 and a base of 2L land on 2L + 5.
  c->layer = layerBase + sprite->layer % kSprLayersPerScriptLevel;
  return Spr_Insert(c, requestedId);
}

// [SECTION] Reload
namespace {

// Gives the new sprite the old one's place in its parent, its chain and its referrers. Afterwards
// the old sprite is tied to none of them, so its deletion does not disturb the new one.
void TakeOverPlace(Sprite* n, Sprite* old) {
  // Parent's child array.
  if (Sprite* p = old->parent) {
    for (uint32_t i = 0; i < p->childCount; ++i)
      if (p->children[i] == old) {
        // The slot is overwritten in place, so the order of the siblings does not change.
        p->children[i] = n;
        n->parent = p;
        n->inherit = old->inherit;
        n->flags |= kSprFlagChild;
        old->parent = nullptr;
        old->flags &= ~kSprFlagChild;
        break;
      }
  }
  // Move-together chain.
  n->chainPrev = old->chainPrev;
  n->chainNext = old->chainNext;
  // Both neighbours have to point at the new sprite before the old links are cleared, otherwise
  // the chain would still lead to the old one.
  if (n->chainPrev) n->chainPrev->chainNext = n;
  if (n->chainNext) n->chainNext->chainPrev = n;
  old->chainPrev = old->chainNext = nullptr;
  // Referrers (timelines follow the new sprite).
  if (old->referrers) {
    // The new sprite's own list is given up first, then the old list is taken over and pointed at
    // it. The old sprite gets an empty list, so its deletion does not reach those timelines.
    SprRef_NotifyAndFree(n->referrers);
    n->referrers = old->referrers;
    n->referrers->Retarget(n);
    old->referrers = SprRef_Create(old);
  } else if (!n->referrers) {
    n->referrers = SprRef_Create(n);
  }
}

void MoveChildrenNamed(Sprite* old, Sprite* n, const char* defName) {
  for (uint32_t i = 0; i < old->childCount;) {
    Sprite* c = old->children[i];
    // A null name selects every child; otherwise the child's name is compared without regard to
    // case.
    if (defName && !SameNoCase(c->name, defName, kSprNameLen)) {
      ++i;
      continue;
    }
    Spr_MoveChildLeavingCopy(old, i, n);
    ++i;  // the copy stays at i
  }
}

}  // namespace

// Builds a replacement that keeps the look and place of the old sprite. The low two bits of the
// mode decide about animations and children, a separate bit about the centre. The result is not
// yet in the scene list, and a failed build returns before the old sprite is changed.
Sprite* Spr_ReloadFromDef(const char* name, Sprite* old, int32_t mode) {
  if (!name || !old) return nullptr;
  const int32_t m = mode & 3;
  auto def = std::make_unique<GraphicDef>();
  const bool hasDef = Tex_FindGraphicDef(name, def.get());
  Build b{-1, nullptr, 0, true, nullptr, false, 0};
  // Slots and children are left out of the build, as the code below either moves them from the old
  // sprite or makes them new.
  b.skipAnims = true;
  b.skipChildren = true;
  Sprite* n = hasDef ? CreateFromDefinition(name, *def, b) : CreateFromFile(name, b);
  if (!n) return nullptr;
  const uint32_t given = hasDef ? def->setFlags : 0;
  const SpriteState& os = old->state;
  SpriteState& ns = n->state;
  n->layer = old->layer;
  // Pass bits and chain mode follow the new definition when it gives them and the old sprite
  // otherwise.
  if (!(given & kGdfFunctionPass)) n->passBits = old->passBits;
  if (!(given & kGdfChain)) n->chainMode = old->chainMode;
  if (!hasDef) {
    n->flags = old->flags & ~kSprFlagChild;
    n->blend = old->blend;
  }
  // Base values are copied together with their transient parts, so a running animation can later
  // take back exactly what it added.
  ns.scaleX = os.scaleX;
  ns.scaleY = os.scaleY;
  ns.scaleXTransient = os.scaleXTransient;
  ns.scaleYTransient = os.scaleYTransient;
  ns.alpha = os.alpha;
  ns.alphaTransient = os.alphaTransient;
  ns.red = os.red;
  ns.redTransient = os.redTransient;
  ns.green = os.green;
  ns.greenTransient = os.greenTransient;
  ns.blue = os.blue;
  ns.blueTransient = os.blueTransient;
  ns.argb = os.argb;
  ns.rotX = os.rotX;
  ns.rotXTransient = os.rotXTransient;
  ns.rotY = os.rotY;
  ns.rotYTransient = os.rotYTransient;
  ns.rotZ = os.rotZ;
  ns.rotZTransient = os.rotZTransient;
  ns.show = os.show;
  ns.rasterOn = os.rasterOn;
  if (os.rasterOn) {
    ns.rasterPhase = os.rasterPhase;
    ns.rasterAmp = os.rasterAmp;
    ns.rasterStep = os.rasterStep;
    ns.rasterSpeed = os.rasterSpeed;
  }
  ns.xTransient = os.xTransient;
  ns.yTransient = os.yTransient;
  if (mode & kSprReloadCentreFromDef) {
    // The old centre point stays where it was on the screen.
    ns.x = os.x + os.centreX - ns.centreX;
    // Example on either axis: an old position of 100 with centre 50 and a new centre of 80 gives
    // position 70, so the point stays at 150.
    ns.y = os.y + os.centreY - ns.centreY;
  } else {
    ns.centreX = os.centreX;
    ns.centreY = os.centreY;
    ns.x = os.x;
    ns.y = os.y;
  }
  ns.clipLeft = ns.clipTop = 0;
  // The clip is reset to the new size, since the old one may not fit a picture of different
  // dimensions.
  ns.clipRight = n->width;
  ns.clipBottom = n->height;

  // Animation slots (definitions only).
  if (hasDef) {
    for (uint32_t i = 0; i < kSprAnimSlots; ++i) {
      SpriteSlotEntry& e = n->animSlots[i];
      bool move = m == kSprReloadMoveAll ||
                  (m == kSprReloadMatchSlots && e.used && old->anims[i] &&
                   SameNoCase(e.file, old->animSlots[i].file, sizeof e.file));
      // A player is moved when everything is to be kept, or when both slots name the same file;
      // this way a matching animation goes on instead of starting over.
      if (move && old->anims[i]) {
        n->anims[i] = old->anims[i];
        old->anims[i] = nullptr;
        // The player points back to its sprite, so it must be redirected, and the old slot is
        // emptied to leave one owner.
        n->anims[i]->sprite = n;
        if (m == kSprReloadMoveAll) e = old->animSlots[i];
        continue;
      }
      // Past this point are used slots in the match or all-new mode without a player to move; they
      // get a fresh one. If memory runs out, the slot stays without a player.
      if (m == kSprReloadNone || m == kSprReloadMoveAll || !e.used) continue;
      auto* player = new (std::nothrow) AnimeObject;
      if (!player) continue;
      n->anims[i] = player;
      const AnmTemplateContext ctx = Anm_TemplateContextOf(e, n->name);
      player->LoadFile(n, e.file, n->filter, &ctx);
      if (player->header.version == 1) player->Play(0);
    }
  } else {
    // A plain file has no slots of its own, so none are reported for it.
    std::memset(n->animSlots, 0, sizeof n->animSlots);
  }

  // Children.
  if (m == kSprReloadMoveAll) {
    std::memcpy(n->childDefs, old->childDefs, sizeof n->childDefs);
    MoveChildrenNamed(old, n, nullptr);
  } else if (hasDef && (m == kSprReloadMatchSlots || m == kSprReloadAllNew)) {
    for (uint32_t i = 0; i < kSprChildDefs; ++i) {
      const SpriteSlotEntry& e = n->childDefs[i];
      if (m == kSprReloadMatchSlots && e.used && old->childDefs[i].used &&
          SameNoCase(e.file, old->childDefs[i].file, sizeof e.file)) {
        // Children made from the same file are moved over; the other used entries below are
        // created new.
        MoveChildrenNamed(old, n, e.file);
        continue;
      }
      if (!e.used) continue;
      // Depth 1, as for children in a normal build, so the nesting limit applies in the same way.
      Build cb{-1, n, uint32_t(e.params[0]), true, nullptr, false, 1};
      CreateImpl(e.file, cb);
    }
  }
  // Done after the new sprite is complete, since from here on parent, chain and timelines lead to
  // it.
  TakeOverPlace(n, old);
  n->dirty = kSprDirtyAll;
  n->prevState.stateFlags = kSprStateAbsent;
  n->originX = ns.x;
  n->originY = ns.y;
  return n;
}

bool Spr_ReplaceFromDef(uint32_t id, const char* name, int32_t mode) {
  // Old and new stand in the list together for a moment, so one free place is needed even though
  // the number of sprites does not grow in the end.
  if (!Spr_HasRoom()) return false;
  Sprite* old = nullptr;
  for (uint32_t i = 0; i < g_SpriteCount; ++i)
    if (g_SpriteList[i]->id == id && !(g_SpriteList[i]->prevState.stateFlags & kSprStateDeleted)) {
      old = g_SpriteList[i];
      break;
    }
  if (!old) return false;
  Sprite* n = Spr_ReloadFromDef(name, old, mode);
  if (!n) return false;
  // The new sprite takes the same id and goes in front of the old one, which keeps its drawing
  // position; the old one is deleted after the insert has succeeded.
  if (!Spr_InsertBefore(n, old, id)) return false;
  Spr_DeleteIfInScene(old);
  return true;
}

int32_t Spr_ReplaceFiltered(uint32_t id, int32_t filter) {
  if (g_SpriteCount >= kSprListSlots) return 0;
  Sprite* old = nullptr;
  for (uint32_t i = 0; i < g_SpriteCount; ++i)
    if (g_SpriteList[i]->id == id && Spr_IsLive(g_SpriteList[i])) {
      old = g_SpriteList[i];
      break;
    }
  if (!old) return 0;
  // Players and children are cloned with the filter as well, so the whole subtree changes its look
  // together.
  Sprite* c = Spr_CloneFiltered(old, filter);
  if (!c) return 0;
  if (!Spr_InsertBefore(c, old, id)) return 0;
  Spr_DeleteIfInScene(old);
  return 1;
}

// Accepts relative names that end within their field. A leading separator, a colon, control
// characters and the components "." and ".." are refused: "bg/../x" fails, while "a..b" passes.
bool Spr_IsSafeAssetName(const char* name, size_t fieldSize) {
  if (!name || fieldSize == 0) return false;
  const size_t n = strnlen(name, fieldSize);
  if (n == 0 || n >= fieldSize) return false;
  if (name[0] == '\\' || name[0] == '/') return false;
  size_t start = 0;
  // Runs one step past the last character, so the final component is checked like those that end
  // at a separator.
  for (size_t i = 0; i <= n; ++i) {
    const unsigned char c = i < n ? static_cast<unsigned char>(name[i]) : 0;
    if (i < n && (c < 0x20 || c == ':' || c == 0x7F)) return false;
    if (i == n || c == '\\' || c == '/') {
      const size_t len = i - start;
      if ((len == 1 && name[start] == '.') || (len == 2 && name[start] == '.' && name[start + 1] == '.')) return false;
      start = i + 1;
    }
  }
  return true;
}
