// Instruction group 0x0400: sprites by the script's own numbers.
#include "core/app/ops_sprite.h"

#include <iterator>

#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "scene/gfx_front.h"
#include "scene/motion_timeline.h"
#include "scene/quake_effect.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "screens/scr_services.h"

namespace {

using Ip = const uint32_t*;

// Turns the script's sprite instructions into calls on the sprite store, the factory and the
// property setters. Handlers read their operands through V, F or FileOf, make the call and return
// in.Next(), so neither a bad operand nor a failed lookup stops the script. Creating, replacing,
// copying and querying leave their outcome in g_ResultRegister. Adding or replacing a sprite also
// marks its file as seen, which Op_Seen later reports, while adding and deleting keep a running
// quake's set of sprites up to date. Nothing here can be reached before OpsSprite_Install has
// registered kOps.
constexpr bool kPlaceForGood = false;  // the setters' transient flag

// A level outside 0..kMaxScriptLevel counts as 0, so the layer bases computed from it stay within
// the script levels' own layers.
int32_t Level() { return (g_ScriptLevel >= 0 && g_ScriptLevel <= kMaxScriptLevel) ? g_ScriptLevel : 0; }

// A word that does not decode reads as 0: this group never halts.
int32_t V(const VmInstr& in, int i) {
  // Zeroed again on failure, so the result does not depend on what Value may have written before
  // it gave up.
  int32_t v = 0;
  if (!in.Value(i, &v)) v = 0;
  return v;
}
// Operands are whole numbers; instructions that need fractions carry a separate divisor operand.
float F(const VmInstr& in, int i) { return static_cast<float>(V(in, i)); }

// Null when no sprite has the id in operand 0. Most setters below pass the result on unchecked and
// so rely on the Spr_ functions to accept null.
Sprite* SpriteOf(const VmInstr& in) { return Spr_FindById(static_cast<uint32_t>(V(in, 0))); }

// Both conditions are needed: the flag can be set while no timeline exists, and the callers
// dereference the timeline.
bool QuakeRuns() { return (g_VmFlags & kVmFlagQuake) != 0 && g_QuakeTimeline != nullptr; }

void QuakeDrop(Sprite* s) {
  if (s && QuakeRuns()) g_QuakeTimeline->DropSprite(s);
}
// Walks the whole sprite list, so it has to run while the sprites are still listed, before any
// purge.
void QuakeDropAll() {
  if (!QuakeRuns()) return;
  for (uint32_t i = 0; i < g_SpriteCount; ++i) g_QuakeTimeline->DropSprite(g_SpriteList[i]);
}

// The raw file-name operand: the name (null for none) and its index. False
// when the index lies past the table (the instruction then makes nothing).
bool FileOf(const VmInstr& in, int i, const char** name, int32_t* index) {
  *name = nullptr;
  *index = static_cast<int32_t>(in.Raw(i));
  // A name that decodes to null also counts as failure, so callers may use *name whenever this
  // returns true.
  return in.FileName(i, name) && *name != nullptr;
}

// --- creation and deletion -------------------------------------------------------------
Ip Op_Add(const VmInstr& in) {
  // The new sprite's layers start at the current level's base, kSprLayersPerScriptLevel * Level(),
  // which keeps sprites of different script levels in separate bands.
  const int32_t id = V(in, 0);
  const int32_t preset = V(in, 2);
  const char* name;
  int32_t index;
  Sprite* s = nullptr;
  if (FileOf(in, 1, &name, &index)) {
    s = Spr_AddFromDefGetSprite(name, preset, static_cast<uint32_t>(id), kSprLayersPerScriptLevel * Level());
  }
  if (s) {
    if (Level() == 0 && QuakeRuns()) Eff_AttachToQuake(s);
    // The flag is set only once the sprite exists, so a file that failed to load is not reported
    // as seen.
    Sav_SetUnlockFlag(static_cast<uint32_t>(index));
    // The id is read back from the sprite rather than taken from the operand, so the script gets
    // the id it really has.
    g_ResultRegister = static_cast<int32_t>(s->id);
  } else {
    g_ResultRegister = 0;
  }
  return in.Next();
}

Ip Op_Delete(const VmInstr& in) {
  const int32_t id = V(in, 0);
  // -1 is reserved for "all sprites" and is never looked up as an id.
  if (id == -1) {
    QuakeDropAll();
    Spr_DeleteAll();
  } else if (Sprite* s = Spr_FindById(static_cast<uint32_t>(id))) {
    QuakeDrop(s);
    Spr_DeleteIfInScene(s);
  }
  return in.Next();
}

Ip Op_DeleteAll(const VmInstr& in) {
  // Deleted sprites stay listed until the purge, so the quake can still be
  // told about every one of them.
  Spr_DeleteAll();
  QuakeDropAll();
  return in.Next();
}

// --- placement -----------------------------------------------------------------------------
Ip Op_Pos(const VmInstr& in) {
  Spr_SetPos(SpriteOf(in), F(in, 1), F(in, 2), kPlaceForGood);
  return in.Next();
}
Ip Op_PresetPos(const VmInstr& in) {
  Spr_SetPresetPos(SpriteOf(in), V(in, 1), kPlaceForGood);
  return in.Next();
}
Ip Op_Shift(const VmInstr& in) {
  Spr_ShiftPos(SpriteOf(in), F(in, 1), F(in, 2), kPlaceForGood);
  return in.Next();
}
Ip Op_Alpha(const VmInstr& in) {
  Spr_SetAlpha(SpriteOf(in), V(in, 1), kPlaceForGood);
  return in.Next();
}
Ip Op_Rotation(const VmInstr& in) {
  Spr_SetRotation(SpriteOf(in), F(in, 1), kPlaceForGood);
  return in.Next();
}
Ip Op_RotationXYZ(const VmInstr& in) {
  float x = F(in, 1), y = F(in, 2), z = F(in, 3);
  const int32_t divisor = V(in, 4);
  // The divisor gives the angles fractions: x = 455 with divisor 10 turns by 45.5. A divisor of 0
  // leaves the values as they are.
  if (divisor != 0) {
    const float d = static_cast<float>(divisor);
    x /= d;
    y /= d;
    z /= d;
  }
  Spr_SetRotationXYZ(SpriteOf(in), x, y, z, kPlaceForGood);
  return in.Next();
}
Ip Op_Scale(const VmInstr& in) {
  Spr_SetScale(SpriteOf(in), F(in, 1), kPlaceForGood);
  return in.Next();
}
Ip Op_ScaleXY(const VmInstr& in) {
  Spr_SetScaleXY(SpriteOf(in), F(in, 1), F(in, 2), kPlaceForGood);
  return in.Next();
}
Ip Op_Centre(const VmInstr& in) {
  // Unlike the position setters, this one and Op_ZoomCentre take no transient flag.
  Spr_SetCentre(SpriteOf(in), F(in, 1), F(in, 2));
  return in.Next();
}
Ip Op_ZoomCentre(const VmInstr& in) {
  Spr_SetZoomCentre(SpriteOf(in), F(in, 1), F(in, 2));
  return in.Next();
}
Ip Op_Clip(const VmInstr& in) {
  const SpriteRect r{V(in, 1), V(in, 2), V(in, 3), V(in, 4)};
  Spr_SetClip(SpriteOf(in), r, kPlaceForGood);
  return in.Next();
}
Ip Op_SrcOffset(const VmInstr& in) {
  Spr_SetSrcOffset(SpriteOf(in), V(in, 1), V(in, 2), kPlaceForGood);
  return in.Next();
}
Ip Op_Rgb(const VmInstr& in) {
  Spr_SetRgb(SpriteOf(in), V(in, 1), V(in, 2), V(in, 3), kPlaceForGood);
  return in.Next();
}
Ip Op_Raster(const VmInstr& in) {
  const int32_t step = V(in, 2);
  const int32_t divisor = V(in, 3);
  // Step 5 with divisor 2 gives 2.5. With divisor 0 the step is used whole and read as unsigned.
  const float s = divisor != 0 ? static_cast<float>(step) / static_cast<float>(divisor)
                               : static_cast<float>(static_cast<uint32_t>(step));
  Spr_SetRaster(SpriteOf(in), F(in, 1), s, V(in, 4), kPlaceForGood);
  return in.Next();
}
Ip Op_CornerMesh(const VmInstr& in) {
  // Operands 1 to 8 are the four corners as x, y pairs. Two opcode words lead here with the same
  // operand layout.
  Spr_SetCornerMesh(SpriteOf(in), V(in, 1), V(in, 2), V(in, 3), V(in, 4), V(in, 5), V(in, 6), V(in, 7),
                    V(in, 8));
  return in.Next();
}

// --- visibility and order ------------------------------------------------------------------
Ip Op_Show(const VmInstr& in) {
  // Any non-zero operand means on. Both show bits are changed in one call, so they cannot drift
  // apart here.
  Spr_SetShowBits(SpriteOf(in), V(in, 1) != 0, kSprShowSelf | kSprShowSaved);
  return in.Next();
}
Ip Op_MoveInLayer(const VmInstr& in) {
  const int32_t n = V(in, 1);
  // A distance of 0 is no move, so the call is skipped.
  if (n != 0) Spr_MoveInLayer(static_cast<uint32_t>(V(in, 0)), n);
  return in.Next();
}
Ip Op_Layer(const VmInstr& in) {
  // The layer is used as given, without adding the base of the current script level.
  if (Sprite* s = SpriteOf(in)) Spr_SetLayer(s, V(in, 1));
  return in.Next();
}

// --- graphics --------------------------------------------------------------------------------
Ip Op_Seen(const VmInstr& in) {
  const int32_t index = V(in, 0);
  // Index 0 means no file name, so it and negative values answer 0 without touching the flags.
  g_ResultRegister = index > 0 && Sav_TestUnlockFlag(static_cast<uint32_t>(index)) ? 1 : 0;
  return in.Next();
}

// Replaces a band of layers by one picture of them. With the default count at level 0 the band
// runs from layer 0 to 11.
Ip Op_Flatten(const VmInstr& in) {
  const int32_t id = V(in, 0);
  int32_t n = V(in, 1);
  if (n == 0) n = kSprFlattenDefaultCount;
  const int32_t lo = kSprLayersPerScriptLevel * Level();
  const int32_t hi = lo + n;
  // The order matters: the layers are drawn while their sprites still exist, then deleted, and
  // only then is the capture added. It goes into layer lo, inside the band, so adding it earlier
  // would expose it to the deletion.
  Gfx_DrawLayerRange(lo, hi);
  Spr_DeleteLayerRange(lo, hi);
  g_ResultRegister = static_cast<int32_t>(Spr_AddScreenCapture(static_cast<uint32_t>(id), lo));
  return in.Next();
}

Ip Op_Replace(const VmInstr& in) {
  const int32_t id = V(in, 0);
  const int32_t mode = V(in, 2);
  const char* name;
  int32_t index;
  bool ok = false;
  if (FileOf(in, 1, &name, &index)) ok = Spr_ReplaceFromDef(static_cast<uint32_t>(id), name, mode);
  // Marked as seen only after a successful replacement, as in Op_Add.
  if (ok) Sav_SetUnlockFlag(static_cast<uint32_t>(index));
  g_ResultRegister = ok ? id : 0;
  return in.Next();
}

Ip Op_Clone(const VmInstr& in) {
  const int32_t newId = V(in, 0);
  const Sprite* source = Spr_FindById(static_cast<uint32_t>(V(in, 1)));
  const int32_t layerBase = V(in, 2);
  // The two clone words differ in their low byte, and only the one ending in 5 has a flags
  // operand. For the other, operand 3 does not belong to the instruction and must not be read.
  const uint32_t flags = (in.opcode & 0xFFu) == 5 ? static_cast<uint32_t>(V(in, 3)) : 0u;
  g_ResultRegister =
      source ? static_cast<int32_t>(Spr_AddClone(source, -1, static_cast<uint32_t>(newId), layerBase, flags)) : 0;
  return in.Next();
}

Ip Op_Filtered(const VmInstr& in) {
  const int32_t id = V(in, 0);
  const int32_t kind = V(in, 1);
  // Translates the script's numbering into the filter's: 1 becomes 2 and 9 becomes 1. Other kinds
  // pass through unchanged.
  int32_t filter = kind;
  if (kind == 0) filter = 0;
  else if (kind == 1) filter = 2;  // sepia
  else if (kind == 9) filter = 1;  // mono
  g_ResultRegister = Spr_ReplaceFiltered(static_cast<uint32_t>(id), filter) ? 1 : 0;
  return in.Next();
}

// One row for each opcode word. Handlers with two words, such as Op_Clone, either treat them alike
// or look at in.opcode to tell them apart.
const VmOpEntry kOps[] = {
    {kOpSprAdd, Op_Add},
    {kOpSprDelete, Op_Delete},
    {kOpSprDeleteAll, Op_DeleteAll},
    {kOpSprPos, Op_Pos},
    {kOpSprPresetPos, Op_PresetPos},
    {kOpSprAlpha, Op_Alpha},
    {kOpSprRotation, Op_Rotation},
    {kOpSprRotationXYZ, Op_RotationXYZ},
    {kOpSprScale, Op_Scale},
    {kOpSprCentre, Op_Centre},
    {kOpSprSeen, Op_Seen},
    {kOpSprCornerMesh, Op_CornerMesh},
    {kOpSprCornerMeshAlt, Op_CornerMesh},
    {kOpSprFlatten, Op_Flatten},
    {kOpSprClip, Op_Clip},
    {kOpSprScaleXY, Op_ScaleXY},
    {kOpSprShow, Op_Show},
    {kOpSprMoveInLayer, Op_MoveInLayer},
    {kOpSprLayer, Op_Layer},
    {kOpSprRgb, Op_Rgb},
    {kOpSprZoomCentre, Op_ZoomCentre},
    {kOpSprRaster, Op_Raster},
    {kOpSprReplace, Op_Replace},
    {kOpSprShift, Op_Shift},
    {kOpSprSrcOffset, Op_SrcOffset},
    {kOpSprClone, Op_Clone},
    {kOpSprCloneFlags, Op_Clone},
    {kOpSprFiltered, Op_Filtered},
};

}  // namespace

// The count is taken from the array, so a new instruction needs only its row in kOps.
void OpsSprite_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
