// The 3D particle system.
//
// [SECTION] State: camera, wind, emitters, nodes, projected list, trails
// [SECTION] Emitters: set-up, spawning, the per-frame update, the pre-advance
// [SECTION] Nodes: matrix, ramps, projection
// [SECTION] Frame: Ptc_Update, trails
// [SECTION] Drawing: Ptc_Draw
// [SECTION] Save: Ptc_Serialize, Ptc_Deserialize
#include "scene/ptc_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/base/sys_constants.h"
#include "core/base/sys_util.h"
#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_render.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"

// [SECTION] State
namespace {

// Keeps the whole effect in one shared System object, which the Ptc_ functions read and change in
// place. Emitters and nodes are set first, then Ptc_StartEmitters makes the emitters active. From
// there each Ptc_Update steps the wind, moves the particles, projects them through every node of
// positive intensity into a sorted list of records and extends the trails. Ptc_Draw turns those
// stored records and trails into triangle strips without moving anything. Records and trails hold
// bare pointers to images the emitters own, so an image is cleared from both before it is
// destroyed. Saving stores the set-up, and a restore grows the particles anew.
struct Emitter {
  bool active = false;
  EmitterParams params = {};
  int32_t id = 0;
  int32_t spawnMin = 1, spawnMax = 1, spawnNext = 1, spawnCounter = 0;
  Sprite* image = nullptr;
  float imageW = 0, imageH = 0;
  float uv[8] = {0, 1, 0, 1, 0, 0, 1, 1};
  int32_t live = 0;
  PtcParticle particles[kPtcParticleMax] = {};
};

struct Node {
  int32_t id = 0;
  CameraNodeView v = {};
};

// The record is a copy, so the ribbon keeps the place and size the particle had in that frame. The
// colour stands apart because ageing rewrites it while still needing the record's alpha.
struct TrailPoint {
  PtcProjected rec;
  uint32_t colour;
  int32_t age;
};

struct Trail {
  // Positive while the trail follows the particle with that serial, negative once it is detached
  // and only fading out.
  int32_t key = 0;
  std::deque<TrailPoint> points;  // oldest first, at most the trail's point count
  // Set when the current frame gave the trail a point. AgeTrails reads it and then clears it for
  // the next frame.
  bool added = false;
  Sprite* image = nullptr;
  float uv[8] = {0, 1, 0, 1, 0, 0, 1, 1};
};

struct System {
  PtcCamera camera = {};
  float wind[3] = {};
  int32_t windCountdown = 0;
  bool running = false;
  // Each emitter has its own allocation, so a pointer to one stays valid when the table grows.
  std::vector<std::unique_ptr<Emitter>> emitters;
  std::vector<Node> nodes;
  std::vector<PtcProjected> projected;
  // Numbers spawned particles and also supplies the negative keys of detached trails, so the two
  // kinds of key cannot be mistaken for each other.
  int32_t serial = 0;
  bool trailsOn = false;
  int32_t trailPoints = 0, trailLife = 0, trailFadeStart = 0;
  std::vector<Trail> trails;
  std::unordered_map<int32_t, size_t> trailOf;  // key -> index in trails
  std::vector<SpriteVertex> strip;              // drawing scratch
};
System g_ptc;

bool Finite(float v) { return std::isfinite(v); }

Emitter* FindEmitter(int32_t id) {
  for (auto& e : g_ptc.emitters)
    if (e->id == id) return e.get();
  return nullptr;
}

Node* FindNodeRec(int32_t id) {
  for (Node& n : g_ptc.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

// The stored corners are overwritten only on success. Otherwise the emitter keeps what it had, at
// first the whole-image corners from its initialiser.
void CopyUv(Sprite* image, float* uv) {
  Dx_BuildSpriteGeometry(image);
  float t[8];
  if (Dx_TileTexCoords(image, 0, t)) std::memcpy(uv, t, sizeof t);
}

// [SECTION] Emitters
void Spawn(PtcParticle& p, const EmitterParams& e) {
  // The position is centred on the emitter: with a centre of 100 and a box of 40, a draw of 0
  // gives 80 and a draw of 0.5 gives 100. The new serial separates the reborn particle from its
  // old trail, and the cleared used flag leaves the slot idle until an update finds it below the
  // live count.
  p.life = 1.0f;
  for (int k = 0; k < 3; ++k) {
    p.pos[k] = e.centre[k] + (Sys_RandUnit() - 0.5f) * e.box[k];
    p.vel[k] = 0;
    p.drift[k] = 0;
  }
  p.size = (Sys_RandUnit() + 0.5f) * e.size;
  p.serial = ++g_ptc.serial;
  p.used = 0;
}

int32_t NextInterval(const Emitter& e) { return Sys_Random(e.spawnMax - e.spawnMin + 1) + e.spawnMin; }

float Jitter() { return static_cast<float>(Sys_Rand15()) / 16384.0f - 1.0f; }

void UpdateEmitter(Emitter& e) {
  const EmitterParams& ep = e.params;
  // The live count grows by at most one per update, when the counter reaches the drawn interval.
  // An interval of 3 therefore adds a particle on every third update while there is room.
  if (e.live < ep.maximum) {
    e.spawnCounter += 1;
    // A counter past its mark spawns too, so a bad interval cannot stop it.
    if (e.spawnCounter >= e.spawnNext) {
      e.live += 1;
      e.spawnCounter = 0;
      e.spawnNext = NextInterval(e);
    }
  } else if (e.live > ep.maximum) {
    e.live = ep.maximum;
  }
  for (int32_t i = 0; i < kPtcParticleMax; ++i) {
    PtcParticle& p = e.particles[i];
    if (i < e.live) {
      p.used = 1;
    } else if (!p.used) {
      // A slot past the live count is skipped only when it is idle. One still marked used goes on
      // moving until it respawns.
      continue;
    }
    for (int k = 0; k < 3; ++k) p.pos[k] += p.vel[k] + p.drift[k];
    // Y grows downwards, so this is below the screen. The particle keeps falling while life drops
    // by a tenth per update, which Project turns into a fade, and it respawns at the top of its
    // cycle once life is used up.
    if (p.pos[1] > kPtcFloorY) {
      if (p.life > 0) {
        p.life -= 0.1f;
      } else {
        Spawn(p, ep);
        e.live -= 1;
        continue;
      }
    }
    // Closes a fixed share of the gap to the terminal speed. With a terminal of 4 and a rate of
    // 0.25 the speed goes 0, 1, 1.75, 2.3125.
    p.vel[1] += (ep.terminal - p.vel[1]) * ep.rate;
    if (ep.jitter != 0) {
      const float j = ep.jitter;
      // Sideways speed is replaced each update in proportion to the fall speed, while the fall
      // speed itself is changed in place. It must come last, or the two sideways values would use
      // the already altered speed.
      p.vel[0] = Jitter() * j * p.vel[1];
      p.vel[2] = Jitter() * j * p.vel[1];
      p.vel[1] += Jitter() * j * p.vel[1];
    }
    const float s = (Sys_RandUnit() + 0.5f) * p.size;
    // Drift follows the wind with a lag, a tenth of the gap per update. A wind of 2 with a factor
    // of 1 takes it from 0 to 0.2, then to 0.38. The factor is drawn anew each time from the
    // particle's own size.
    for (int k = 0; k < 3; ++k) p.drift[k] += (g_ptc.wind[k] * s - p.drift[k]) * 0.1f;
  }
}

// A cheaper step than UpdateEmitter for filling the world before it is seen. It ignores the spawn
// interval, wind and jitter, adds one particle per step up to the maximum, and respawns at the
// floor without a fade or a drop in the live count.
void PreAdvance(Emitter& e) {
  const EmitterParams& ep = e.params;
  if (e.live < ep.maximum) e.live += 1;
  for (int32_t i = 0; i < kPtcParticleMax; ++i) {
    PtcParticle& p = e.particles[i];
    if (i < e.live) p.used = 1;
    if (!p.used) continue;
    for (int k = 0; k < 3; ++k) p.pos[k] += p.vel[k];
    if (p.pos[1] > kPtcFloorY) {
      Spawn(p, ep);
    } else {
      p.vel[1] += (ep.terminal - p.vel[1]) * ep.rate;
    }
  }
}

void WindStep() {
  // A wind holds until its countdown runs out. A countdown of 9 covers the update that drew it and
  // the nine that follow, and the next call draws again. Each axis is blended separately between
  // the two camera bounds, whichever of them is larger.
  System& s = g_ptc;
  if (s.windCountdown > 0) {
    s.windCountdown -= 1;
    return;
  }
  for (int k = 0; k < 3; ++k) s.wind[k] = s.camera.windB[k] + Sys_RandUnit() * (s.camera.windA[k] - s.camera.windB[k]);
  s.windCountdown = Sys_Random(90) + 9;
}

// [SECTION] Nodes
void Derive(CameraNodeView& v) {
  // Everything here depends on position, rotation, depths and scales, so each setter that changes
  // one of those must call this again. The camera's reference point is also read here, so a change
  // to it reaches a node at that node's next derivation.
  const NodeParams& p = v.params;
  const float sx = std::sin(p.rotX), cx = std::cos(p.rotX);
  const float sy = std::sin(p.rotY), cy = std::cos(p.rotY);
  const float sz = std::sin(p.rotZ), cz = std::cos(p.rotZ);
  float* m = v.m;
  m[0] = cy * cz;
  m[1] = cy * sz;
  m[2] = -sy;
  m[3] = sx * sy * cz - cx * sz;
  m[4] = cx * cz + sx * sy * sz;
  m[5] = sx * cy;
  m[6] = sx * sz + cx * sy * cz;
  m[7] = cx * sy * sz - sx * cz;
  m[8] = cx * cy;
  const float* ref = g_ptc.camera.ref;
  v.splitDepth = (ref[0] - p.x) * m[6] + (ref[1] - p.y) * m[7] + (ref[2] - p.z) * m[8];
  // Equal scales give no ramp to a zero point: the ramp then ends at far.
  if (p.scaleFar != 0 && p.scaleNear != p.scaleFar) {
    // Extends the line through the near and far scales to the depth where the scale is zero. Near
    // 100 at scale 1 and far 300 at scale 0.5 give 500, and the slope below becomes 1 / 400. At
    // distance 300 the scale is then (500 - 300) / 400 = 0.5.
    v.zeroDepth = (p.farDepth * p.scaleNear - p.nearDepth * p.scaleFar) / (p.scaleNear - p.scaleFar);
  } else {
    v.zeroDepth = p.farDepth;
  }
  v.scaleSlope = v.zeroDepth != p.nearDepth ? p.scaleNear / (v.zeroDepth - p.nearDepth) : 0.0f;
}

bool ParamsFinite(const NodeParams& p) {
  // Walks the struct as a plain array of floats. This relies on NodeParams holding nothing else
  // and on the size constant matching it, 56 bytes for 14 values.
  const float* f = &p.x;
  for (size_t k = 0; k < kPtcNodeParamsSize / sizeof(float); ++k)
    if (!Finite(f[k])) return false;
  return true;
}

// Fills a record; false when the particle is not shown through the node.
bool Project(const CameraNodeView& v, const PtcParticle& p, const Emitter& e, PtcProjected* out) {
  const NodeParams& n = v.params;
  const float alpha0 = n.intensity * p.life;
  // Written as a negated comparison so that a NaN is refused as well as zero and negative values.
  if (!(alpha0 > 0)) return false;
  const float d[3] = {p.pos[0] - n.x, p.pos[1] - n.y, p.pos[2] - n.z};
  const float* m = v.m;
  const float u = d[0] * m[0] + d[1] * m[3] + d[2] * m[6];
  const float w = d[0] * m[1] + d[1] * m[4] + d[2] * m[7];
  // A flat node replaces each particle's own depth with one fixed distance, so perspective and
  // depth fades are the same for all its particles.
  const float depth = v.flat ? v.flatDistance : d[0] * m[2] + d[1] * m[5] + d[2] * m[8];
  const float distance = std::sqrt(u * u + w * w + depth * depth);
  // A flat node at a depth of 0 or less has no picture either.
  if (!(depth > 0)) return false;
  // Past the zero depth the size ramp would turn negative.
  if (!v.flat && distance > v.zeroDepth) return false;
  // Perspective division around the screen centre. An offset of 50 with a focal length of 500
  // lands 100 pixels right of the centre at depth 250, and 50 pixels at depth 500.
  const float x = u * n.focal / depth + kScreenCentreX, y = w * n.focal / depth + kScreenCentreY;
  const float hx = n.scaleNear * e.imageW, hy = n.scaleNear * e.imageH;
  // Allows 50 pixels beyond each edge of the 1024 x 614 screen, on top of the whole image size at
  // the near scale rather than half of it.
  if (x - hx >= 1074.0f || x + hx < -50.0f || y - hy >= 664.0f || y + hy < -50.0f) return false;
  float alpha = alpha0;
  if (depth <= n.fadeInEnd) {
    // Alpha rises from nothing at the near depth to full at the end of the fade. With 100 and 200
    // as limits, depth 150 gives half. Nearer than the near depth the result is negative, and the
    // test after the fades drops the particle. The far fade works the same way in reverse.
    alpha = n.fadeInEnd > n.nearDepth ? alpha0 * (depth - n.nearDepth) / (n.fadeInEnd - n.nearDepth)
                                      : (depth < n.nearDepth ? 0.0f : alpha0);
  } else if (depth >= n.fadeOutStart) {
    alpha = n.farDepth > n.fadeOutStart ? alpha0 * (n.farDepth - depth) / (n.farDepth - n.fadeOutStart)
                                        : (depth > n.farDepth ? 0.0f : alpha0);
  }
  if (!(alpha > 0) || !Finite(x) || !Finite(y)) return false;
  out->front = depth < v.splitDepth ? 1 : 0;
  out->x = x;
  out->y = y;
  out->distance = distance;
  out->alpha = alpha;
  out->scale = (v.zeroDepth - distance) * v.scaleSlope;
  return true;
}

// The frame's records and the trails drawn with the image must not keep it.
void DestroyEmitterImage(Emitter& e) {
  if (!e.image) return;
  for (Trail& t : g_ptc.trails)
    if (t.image == e.image) t.image = nullptr;
  auto& pr = g_ptc.projected;
  pr.erase(std::remove_if(pr.begin(), pr.end(), [&](const PtcProjected& r) { return r.image == e.image; }), pr.end());
  Spr_Destroy(e.image, true);
  e.image = nullptr;
}

void FreeTrails() {
  g_ptc.trails.clear();
  g_ptc.trailOf.clear();
  g_ptc.trailsOn = false;
}

// [SECTION] Frame
void AddTrailPoint(const PtcProjected& rec, const Emitter& e) {
  System& s = g_ptc;
  Trail* t = nullptr;
  if (auto it = s.trailOf.find(rec.serial); it != s.trailOf.end()) t = &s.trails[it->second];
  if (!t) {
    // The index is stored before the trail is appended, so the old size is exactly the new trail's
    // place. Indices stay good until AgeTrails removes trails and rebuilds the map.
    s.trailOf[rec.serial] = s.trails.size();
    s.trails.emplace_back();
    t = &s.trails.back();
    t->key = rec.serial;
    t->image = e.image;
    std::memcpy(t->uv, e.uv, sizeof t->uv);
  }
  t->points.push_back(TrailPoint{rec, rec.colour, 0});
  // Over the limit the oldest point goes. Ptc_Update calls this only with a limit above zero, so
  // the point just added survives.
  if (static_cast<int32_t>(t->points.size()) > s.trailPoints) t->points.pop_front();
  t->added = true;
}

void AgeTrails() {
  System& s = g_ptc;
  const int32_t span = s.trailLife - s.trailFadeStart;
  for (Trail& t : s.trails) {
    // The particle was not projected this frame. Detaching the trail means that a particle that
    // shows again starts a new one, with no ribbon across the gap. A single point cannot form a
    // ribbon, so it is dropped at once.
    if (!t.added) {
      t.key = -(++s.serial);  // detached: it takes no further points
      if (t.points.size() < 2) t.points.clear();
    }
    t.added = false;
    for (TrailPoint& p : t.points) {
      if (p.age >= s.trailFadeStart) {
        // The fade goes from 255 at its start towards 0 at the end of life. With life 30, start 10
        // and age 20 this is 127.5, rounded to 128. A record alpha of 0.5 then gives 64 and the
        // colour 0xFF404040.
        const int32_t m = span > 0 ? static_cast<int32_t>(std::lround(double(s.trailLife - p.age) * 255.0 / span)) : 0;
        const float gv = std::trunc(p.rec.alpha * static_cast<float>(m));
        const uint32_t g = gv < 0 ? 0u : (gv > 255 ? 255u : static_cast<uint32_t>(gv));
        p.colour = 0xFF000000u | g * 0x010101u;
      }
      p.age += 1;
    }
    while (!t.points.empty() && t.points.front().age >= s.trailLife) t.points.pop_front();
  }
  s.trails.erase(std::remove_if(s.trails.begin(), s.trails.end(), [](const Trail& t) { return t.points.empty(); }),
                 s.trails.end());
  // Erasing shifts the trails, so every stored index may be stale. Detached trails stay out of the
  // map, and no particle can find them again.
  s.trailOf.clear();
  for (size_t i = 0; i < s.trails.size(); ++i)
    if (s.trails[i].key > 0) s.trailOf[s.trails[i].key] = i;
}

// With blend 0 the strength goes into the alpha byte over white; with other modes it goes into all
// four bytes. An alpha of 0.5 gives 127, so 0x7FFFFFFF or 0x7F7F7F7F.
uint32_t ColourOf(float alpha, const Sprite* image) {
  const float a = std::trunc(alpha * 255.0f);
  const uint32_t b = a < 0 ? 0u : (a > 255 ? 255u : static_cast<uint32_t>(a));
  if (image && image->blend == 0) return (b << 24) | 0xFFFFFFu;
  return b * 0x01010101u;
}

}  // namespace

PtcCamera* Ptc_GetCamera() { return &g_ptc.camera; }

bool Ptc_SetEmitter(int32_t id, const EmitterParams* params) {
  if (!params) return false;
  System& s = g_ptc;
  Emitter* e = FindEmitter(id);
  if (!e) {
    if (static_cast<int32_t>(s.emitters.size()) >= kPtcEmitterMax) return false;
    s.emitters.push_back(std::make_unique<Emitter>());
    e = s.emitters.back().get();
    e->id = id;
  }
  // Setting an existing id again releases its old image first, along with the records that use it.
  // The emitter then stays inactive until the next Ptc_StartEmitters. Its spawn interval range is
  // left as it was.
  DestroyEmitterImage(*e);
  e->params = *params;
  e->params.image[kPtcImageNameLen - 1] = 0;
  e->active = false;
  for (PtcParticle& p : e->particles) p.used = 0;
  if (e->params.maximum > kPtcParticleMax) e->params.maximum = kPtcParticleMax;
  if (e->params.maximum < 0) e->params.maximum = 0;
  e->live = 0;
  e->image = Spr_CreateFromDef(e->params.image, -1, nullptr, 0, true, nullptr);
  // On failure the emitter keeps its place in the table, with its parameters but no image.
  if (!e->image) return false;
  e->image->flags |= kSprFlagChild;
  int32_t w = 0, h = 0;
  Spr_GetSize(e->image, &w, &h);
  e->imageW = static_cast<float>(w);
  e->imageH = static_cast<float>(h);
  CopyUv(e->image, e->uv);
  return true;
}

bool Ptc_SetEmitterRange(int32_t id, int32_t mode, int32_t min, int32_t max, int32_t) {
  Emitter* e = FindEmitter(id);
  if (!e || mode != 1) return false;
  // The minimum is raised to 1 and the maximum to at least the minimum, so NextInterval has at
  // least one value to choose from. A request for 0 to -5 becomes 1 to 1.
  e->spawnMin = min < 1 ? 1 : min;
  e->spawnMax = max < e->spawnMin ? e->spawnMin : max;
  e->spawnNext = NextInterval(*e);
  return true;
}

bool Ptc_SetNode(int32_t id, const NodeParams* params) {
  if (!params || !ParamsFinite(*params)) return false;
  System& s = g_ptc;
  Node* n = FindNodeRec(id);
  if (!n) {
    if (static_cast<int32_t>(s.nodes.size()) >= kPtcNodeMax) return false;
    s.nodes.push_back(Node{});
    n = &s.nodes.back();
    n->id = id;
  }
  // Only the parameters are replaced, so an existing node keeps its flat mode and flat distance.
  n->v.params = *params;
  Derive(n->v);
  return true;
}

bool Ptc_MoveNode(int32_t id, bool absolute, float x, float y, float z) {
  Node* n = FindNodeRec(id);
  if (!n || !Finite(x) || !Finite(y) || !Finite(z)) return false;
  NodeParams& p = n->v.params;
  if (absolute) {
    p.x = x, p.y = y, p.z = z;
  } else {
    p.x += x, p.y += y, p.z += z;
  }
  Derive(n->v);
  return true;
}

bool Ptc_RotateNode(int32_t id, bool absolute, float rx, float ry, float rz) {
  Node* n = FindNodeRec(id);
  if (!n || !Finite(rx) || !Finite(ry) || !Finite(rz)) return false;
  NodeParams& p = n->v.params;
  if (absolute) {
    p.rotX = rx, p.rotY = ry, p.rotZ = rz;
  } else {
    p.rotX += rx, p.rotY += ry, p.rotZ += rz;
  }
  Derive(n->v);
  return true;
}

bool Ptc_SetNodeIntensity(int32_t id, bool absolute, float value) {
  Node* n = FindNodeRec(id);
  if (!n || !Finite(value)) return false;
  // Needs no new derivation, because Derive does not read the intensity.
  n->v.params.intensity = absolute ? value : n->v.params.intensity + value;
  return true;
}

bool Ptc_SetNodeMode(int32_t id, int32_t flat, float distance) {
  Node* n = FindNodeRec(id);
  if (!n || !Finite(distance)) return false;
  n->v.flat = flat;
  n->v.flatDistance = distance;
  return true;
}

bool Ptc_FindNode(int32_t id, CameraNodeView* out) {
  const Node* n = FindNodeRec(id);
  if (n && out) *out = n->v;
  return n != nullptr;
}

void Ptc_StartEmitters() {
  System& s = g_ptc;
  for (auto& e : s.emitters) {
    // Emitters already active are left alone, so a second start brings in newly set emitters
    // without disturbing the others. For the rest every slot is given a position now, even beyond
    // the maximum, while the live count starts at 0.
    if (e->active) continue;
    for (PtcParticle& p : e->particles) Spawn(p, e->params);
    e->live = 0;
    e->spawnCounter = 0;
    e->active = true;
  }
  s.running = true;
  s.windCountdown = 0;
}

void Ptc_Advance(int32_t steps) {
  if (steps > kPtcAdvanceMax) steps = kPtcAdvanceMax;
  // A negative count runs no step. Inactive emitters are passed over, so this has an effect only
  // after a start.
  for (int32_t i = 0; i < steps; ++i)
    for (auto& e : g_ptc.emitters)
      if (e->active) PreAdvance(*e);
}

void Ptc_FreeAll() {
  System& s = g_ptc;
  for (auto& e : s.emitters) DestroyEmitterImage(*e);
  s.emitters.clear();
  s.nodes.clear();
  s.projected.clear();
  s.running = false;
  // Trails keep no image of their own: they must not outlive the emitters'.
  for (Trail& t : s.trails) t.image = nullptr;
}

void Ptc_StopAll() {
  FreeTrails();
  Ptc_FreeAll();
}

void Ptc_Start(int32_t, int32_t points, int32_t life, int32_t fadeStart, int32_t, float) {
  System& s = g_ptc;
  s.trails.clear();
  s.trailOf.clear();
  s.trailsOn = true;
  // With zero points the trails count as switched on, but Ptc_Update adds none. A fade start at or
  // past the life means points vanish at full strength, since they are removed before they reach
  // it.
  s.trailPoints = points < 0 ? 0 : (points > kPtcTrailPointsMax ? kPtcTrailPointsMax : points);
  s.trailLife = life < 1 ? 1 : life;
  s.trailFadeStart = fadeStart;
}

void* Ptc_NodeHandle(int32_t id) {
  // The handle holds an id and no address, so it survives growth of the node table. Id 0 becomes
  // 0x100000000, and IdOfHandle gets the id back by keeping the low 32 bits.
  if (!FindNodeRec(id)) return nullptr;
  // The id with a bit above it, so that no id gives a null handle.
  return reinterpret_cast<void*>((uintptr_t{1} << 32) | static_cast<uint32_t>(id));
}

namespace {
int32_t IdOfHandle(void* handle) { return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle))); }
}  // namespace

void Ptc_HandleMove(void* handle, float dx, float dy, float dz) { Ptc_MoveNode(IdOfHandle(handle), false, dx, dy, dz); }
void Ptc_HandleRotate(void* handle, float da, float db, float dc) {
  Ptc_RotateNode(IdOfHandle(handle), false, da, db, dc);
}
void Ptc_HandleIntensity(void* handle, float dv) { Ptc_SetNodeIntensity(IdOfHandle(handle), false, dv); }

void Ptc_Update() {
  System& s = g_ptc;
  if (!s.running || s.emitters.empty() || s.nodes.empty()) return;
  // The wind and then all emitters are stepped before any projection, so every node sees the same
  // particle positions in a frame.
  WindStep();
  s.projected.clear();
  for (auto& e : s.emitters)
    if (e->active) UpdateEmitter(*e);
  for (const Node& n : s.nodes) {
    if (!(n.v.params.intensity > 0)) continue;
    for (auto& e : s.emitters) {
      if (!e->active) continue;
      for (int32_t i = 0; i < e->live; ++i) {
        const PtcParticle& p = e->particles[i];
        if (!p.used) continue;
        PtcProjected r = {};
        if (!Project(n.v, p, *e, &r)) continue;
        // Sizes, edges, colour and serial are filled before the record is stored, because the
        // trail point copies the record whole. An image 32 wide at scale 0.5 gets a half width of
        // 8.
        r.halfW = e->imageW * r.scale / 2;
        r.halfH = e->imageH * r.scale / 2;
        r.left = r.x - r.halfW;
        r.right = r.x + r.halfW;
        r.top = r.y - r.halfH;
        r.bottom = r.y + r.halfH;
        r.colour = ColourOf(r.alpha, e->image);
        r.image = e->image;
        r.serial = p.serial;
        // The limit applies in node and emitter order, before the sort, so the records left out
        // are the last to arrive and not the farthest. They still feed their trails.
        if (static_cast<int32_t>(s.projected.size()) < kPtcProjectedMax) s.projected.push_back(r);
        if (s.trailsOn && s.trailPoints > 0) AddTrailPoint(r, *e);
      }
    }
  }
  // Kept in arrival order among equal distances, as an insertion would.
  std::stable_sort(s.projected.begin(), s.projected.end(),
                   [](const PtcProjected& a, const PtcProjected& b) { return a.distance < b.distance; });
  // Must follow all projection, since a trail without a new point by now is taken as ended.
  if (s.trailsOn) AgeTrails();
}

// [SECTION] Drawing
namespace {

SpriteVertex Vtx(float x, float y, bool mapped, uint32_t colour, float u, float v) {
  if (mapped) {
    x = Gfx_MapX(x);
    y = Gfx_MapY(y);
  }
  return SpriteVertex{x, y, 0.0f, 1.0f, colour, 0, u, v};
}

bool UseImage(Sprite* image) {
  CGpuTexture* tex = image ? Spr_GetTexture(image, 0) : nullptr;
  if (!tex) return false;
  Gfx_SetBlendMode(image->blend);
  Gfx_SetTexture(tex);
  return true;
}

void DrawTrail(const Trail& t, bool mapped, CGpuDevice* dev) {
  const size_t n = t.points.size();
  // At least two points are needed: the last point looks back one place, and the triangle count is
  // the vertex count less two.
  if (n < 2 || !UseImage(t.image)) return;
  std::vector<SpriteVertex>& strip = g_ptc.strip;
  strip.clear();
  const float* uv = t.uv;  // u TL, TR, BL, BR, then v
  for (size_t i = 0; i < n; ++i) {
    // A point takes the corners of the segment it starts (the last one those
    // of the segment it ends).
    const size_t a = i + 1 < n ? i : i - 1;
    const PtcProjected& p0 = t.points[a].rec;
    const PtcProjected& p1 = t.points[a + 1].rec;
    // Picks the image diagonal that lies across the movement, so the ribbon has width. A step of
    // 10 right and 5 down gives 50 and uses top right with bottom left. A product of zero or less
    // uses top left with bottom right.
    const bool rising = (p1.y - p0.y) * (p1.x - p0.x) > 0;
    const PtcProjected& q = t.points[i].rec;
    const uint32_t c = t.points[i].colour;
    if (rising) {
      strip.push_back(Vtx(q.right, q.top, mapped, c, uv[1], uv[5]));
      strip.push_back(Vtx(q.left, q.bottom, mapped, c, uv[2], uv[6]));
    } else {
      strip.push_back(Vtx(q.left, q.top, mapped, c, uv[0], uv[4]));
      strip.push_back(Vtx(q.right, q.bottom, mapped, c, uv[3], uv[7]));
    }
  }
  dev->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, static_cast<uint32_t>(strip.size() - 2), strip.data(),
                       sizeof(SpriteVertex));
}

}  // namespace

void Ptc_Draw(int32_t band, bool mapped) {
  System& s = g_ptc;
  CGpuDevice* dev = g_Renderer.device;
  if (!dev) return;
  if (band == 0 && s.trailsOn)
    for (const Trail& t : s.trails) DrawTrail(t, mapped, dev);
  const Sprite* previous = nullptr;
  bool usable = false;
  const float* uv = nullptr;
  for (const PtcProjected& r : s.projected) {
    if (r.front != (band == 1 ? 1 : 0)) continue;
    // Blend mode and texture are set again only when the image changes between drawn records. The
    // corners belong to the emitter, so they are looked up by its image, and a record without a
    // match is not drawn.
    if (r.image != previous || !uv) {
      previous = r.image;
      usable = UseImage(r.image);
      uv = nullptr;
      for (auto& e : s.emitters)
        if (e->image == r.image) uv = e->uv;
      if (!uv) usable = false;
    }
    if (!usable) continue;
    SpriteVertex q[4] = {Vtx(r.left, r.top, mapped, r.colour, uv[0], uv[4]),
                         Vtx(r.right, r.top, mapped, r.colour, uv[1], uv[5]),
                         Vtx(r.left, r.bottom, mapped, r.colour, uv[2], uv[6]),
                         Vtx(r.right, r.bottom, mapped, r.colour, uv[3], uv[7])};
    dev->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(SpriteVertex));
  }
}

// [SECTION] Save
namespace {

// The running flag, nine camera floats and the emitter count. The node count comes after the
// emitter records and is added separately in Ptc_Serialize. One emitter and one node take 44 + 176
// + 4 + 60 = 284 bytes.
constexpr size_t kHeader = 4 + 36 + 4;
constexpr size_t kEmitterRecord = 4 + kPtcEmitterParamsSize;
constexpr size_t kNodeRecord = 4 + kPtcNodeParamsSize;

// Writes the lowest byte first whatever the machine's order, so 0x01020304 becomes 04 03 02 01. It
// checks no bounds; Ptc_Serialize compares the capacity with the full size beforehand.
struct Writer {
  uint8_t* p;
  void U32(uint32_t v) {
    for (int k = 0; k < 4; ++k) *p++ = static_cast<uint8_t>(v >> (8 * k));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
};

// A short read returns 0 and clears ok, which stays cleared. Callers can thus read a group of
// values and test once afterwards.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool ok = true;
  uint32_t U32() {
    if (end - p < 4) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(*p++) << (8 * k);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    const uint32_t u = U32();
    float v;
    std::memcpy(&v, &u, 4);
    return v;
  }
};

void WriteNode(Writer& w, const NodeParams& n) {
  for (float v : {n.x, n.y, n.z, n.rotX, n.rotY, n.rotZ, n.nearDepth, n.fadeInEnd, n.farDepth, n.fadeOutStart,
                  n.focal, n.scaleFar, n.scaleNear, n.intensity})
    w.F32(v);
}

}  // namespace

size_t Ptc_Serialize(uint8_t* buffer, size_t capacity) {
  const System& s = g_ptc;
  const size_t size = kHeader + kEmitterRecord * s.emitters.size() + 4 + kNodeRecord * s.nodes.size();
  if (!buffer) return size;
  if (capacity < size) return 0;
  Writer w{buffer};
  // The order of fields here is the format, and Ptc_Deserialize must read them in the same order.
  // Particles, trails, spawn interval ranges and flat modes are not part of the block.
  w.I32(s.running ? 1 : 0);
  for (const float* v : {s.camera.windA, s.camera.windB, s.camera.ref})
    for (int k = 0; k < 3; ++k) w.F32(v[k]);
  w.I32(static_cast<int32_t>(s.emitters.size()));
  for (const auto& e : s.emitters) {
    w.I32(e->id);
    const EmitterParams& p = e->params;
    std::memcpy(w.p, p.image, kPtcImageNameLen);
    w.p += kPtcImageNameLen;
    w.I32(p.maximum);
    for (int k = 0; k < 3; ++k) w.F32(p.centre[k]);
    for (int k = 0; k < 3; ++k) w.F32(p.box[k]);
    for (float v : {p.rate, p.terminal, p.size, p.jitter}) w.F32(v);
  }
  w.I32(static_cast<int32_t>(s.nodes.size()));
  for (const Node& n : s.nodes) {
    w.I32(n.id);
    WriteNode(w, n.v.params);
  }
  return size;
}

bool Ptc_Deserialize(const uint8_t* block, size_t size) {
  // The old emitters and nodes go first, even when the block then proves unusable.
  Ptc_FreeAll();
  if (!block) return false;
  Reader r{block, block + size};
  const int32_t running = r.I32();
  PtcCamera cam = {};
  for (float* v : {cam.windA, cam.windB, cam.ref})
    for (int k = 0; k < 3; ++k) v[k] = r.F32();
  if (!r.ok) return false;
  for (float* v : {cam.windA, cam.windB, cam.ref})
    for (int k = 0; k < 3; ++k)
      if (!Finite(v[k])) v[k] = 0;
  // Stored before the nodes are read, because deriving a node uses the reference point.
  g_ptc.camera = cam;
  const int32_t emitters = r.I32();
  // The count is limited first, then all its records must fit in the bytes left. The image name is
  // copied directly from the block without the reader's own check, so it depends on this test.
  if (!r.ok || emitters < 0 || emitters > kPtcEmitterMax ||
      static_cast<size_t>(r.end - r.p) < kEmitterRecord * static_cast<size_t>(emitters))
    return false;
  bool whole = true;
  for (int32_t i = 0; i < emitters; ++i) {
    const int32_t id = r.I32();
    EmitterParams p = {};
    std::memcpy(p.image, r.p, kPtcImageNameLen);
    r.p += kPtcImageNameLen;
    p.maximum = r.I32();
    for (int k = 0; k < 3; ++k) p.centre[k] = r.F32();
    for (int k = 0; k < 3; ++k) p.box[k] = r.F32();
    p.rate = r.F32();
    p.terminal = r.F32();
    p.size = r.F32();
    p.jitter = r.F32();
    bool finite = true;
    for (float v : {p.centre[0], p.centre[1], p.centre[2], p.box[0], p.box[1], p.box[2], p.rate, p.terminal, p.size,
                    p.jitter})
      finite = finite && Finite(v);
    // A name from the file must stay inside the game folders.
    if (!finite || !Spr_IsSafeAssetName(p.image, kPtcImageNameLen)) {
      whole = false;
      // The record has been read in full, so the next one starts at the right place. Loading goes
      // on and the result reports the loss.
      continue;
    }
    Ptc_SetEmitter(id, &p);
  }
  const int32_t nodes = r.I32();
  if (!r.ok || nodes < 0 || nodes > kPtcNodeMax ||
      static_cast<size_t>(r.end - r.p) < kNodeRecord * static_cast<size_t>(nodes))
    return false;
  for (int32_t i = 0; i < nodes; ++i) {
    const int32_t id = r.I32();
    NodeParams n = {};
    for (float* v : {&n.x, &n.y, &n.z, &n.rotX, &n.rotY, &n.rotZ, &n.nearDepth, &n.fadeInEnd, &n.farDepth,
                     &n.fadeOutStart, &n.focal, &n.scaleFar, &n.scaleNear, &n.intensity})
      *v = r.F32();
    if (!Ptc_SetNode(id, &n)) whole = false;
  }
  // Comes last, when all emitters exist. Starting makes them active, and the advance then spreads
  // their particles along the fall instead of leaving them all at their spawn places.
  if (running) {
    Ptc_StartEmitters();
    Ptc_Advance(kPtcRestoreAdvance);
  }
  return whole;
}

bool Ptc_IsRunning() { return g_ptc.running; }
bool Ptc_TrailsOn() { return g_ptc.trailsOn; }
int32_t Ptc_EmitterCount() { return static_cast<int32_t>(g_ptc.emitters.size()); }
int32_t Ptc_NodeCount() { return static_cast<int32_t>(g_ptc.nodes.size()); }
int32_t Ptc_LiveCount(int32_t emitterId) {
  const Emitter* e = FindEmitter(emitterId);
  return e ? e->live : -1;
}
int32_t Ptc_ProjectedCount() { return static_cast<int32_t>(g_ptc.projected.size()); }
// The pointer leads into the live list, so it holds only until the list next changes, for example
// in the next Ptc_Update.
const PtcProjected* Ptc_Projected(int32_t index) {
  if (index < 0 || index >= Ptc_ProjectedCount()) return nullptr;
  return &g_ptc.projected[static_cast<size_t>(index)];
}
int32_t Ptc_TrailCount() { return static_cast<int32_t>(g_ptc.trails.size()); }
