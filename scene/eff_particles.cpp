// The particle overlay.
#include "scene/eff_particles.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/base/sys_util.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_render.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"

namespace {

ParticleSet* g_ScriptParticleSet = nullptr;
bool g_ScriptParticlesActive = false;

// A fresh r of the engine's generator: 0 <= r < 1.
float R() { return Sys_RandUnit(); }

void Restart(Particle* p) {
  Spr_SetPos(p->sprite, p->startX, p->startY, false);
  p->counter = p->period;
}

// The rules every particle gets; the first particle and the others differ
// only for rising sets (counter, period and scale).
void Place(Particle* p, bool rising, bool first) {
  if (rising) {
    p->startX = 512.0f + 512.0f * (R() - 0.5f);
    p->startY = 640.0f + 32.0f * (R() - 0.5f);
    p->cycling = 1;
    p->dx = 10.0f * (R() - 0.5f);
    p->dy = -10.0f * R();
    if (first) {
      p->counter = p->period = 200;
    } else {
      p->counter = p->period = int32_t(100.0f + 200.0f * R());
    }
  } else {
    p->dx = 5.0f + 10.0f * R();
    p->startX = -254.0f - 1024.0f * R();
    p->startY = -254.0f - 614.0f * R();
    p->dy = p->dx * 614.0f / 1024.0f;
  }
  const float scale = (rising && !first) ? 50.0f + 50.0f * R() : 10.0f + 30.0f * R();
  Spr_SetScale(p->sprite, scale, false);
  p->rotation = 0;
  Spr_SetRotation(p->sprite, 0, false);
  p->spin = 0.5f + 10.0f * R();
  p->flags = kPtlFlags;
  Spr_SetPos(p->sprite, p->startX, p->startY, false);
}

}  // namespace

// ============================================================================
// [Particle]
// ============================================================================
void Particle::Step(int32_t frames) {
  if (!sprite) return;
  float sx = 0, sy = 0;
  for (int32_t i = 0; i < frames; ++i) {
    if (flags & kPtlMoveX) sx += dx;
    if (flags & kPtlMoveY) sy += dy;
  }
  if (cycling) {
    Spr_ShiftPos(sprite, sx, sy, false);
    counter -= frames;
    if (counter <= 0) {
      Restart(this);
      return;
    }
    const int32_t c = std::min(counter, 255);
    Spr_SetRgb(sprite, c, c, c, false);
  } else {
    if (sx != 0 || sy != 0) Spr_ShiftPos(sprite, sx, sy, false);
    if (((flags & kPtlWrapX) && sprite->state.x >= 1024.0f) || ((flags & kPtlWrapY) && sprite->state.y >= 614.0f)) {
      Restart(this);
      return;
    }
  }
  if ((flags & kPtlSpin) && frames > 0) {
    float turn = 0;
    for (int32_t i = 0; i < frames; ++i) turn += spin;
    if (turn != 0) Spr_ShiftRotation(sprite, turn, false);
  }
}

// ============================================================================
// [Set]
// ============================================================================
ParticleSet::~ParticleSet() { Clear(); }

int32_t ParticleSet::Count() const {
  int32_t n = 0;
  for (const Particle* p = head_; p; p = p->next) ++n;
  return n;
}

bool ParticleSet::Create(const char* name, int32_t count, bool rising) {
  Clear();
  if (count <= 0) return true;
  if (!name || !name[0]) return false;
  auto* first = new (std::nothrow) Particle;
  if (!first) return false;
  first->sprite = Spr_CreateFromDef(name, -1, nullptr, 0, true, nullptr);
  if (!first->sprite) {
    delete first;
    return false;
  }
  Sprite* model = first->sprite;
  model->flags |= kSprFlagChild;
  Spr_SetCentre(model, float(model->width / 2), float(model->height / 2));
  model->blend = rising ? kPtlBlendRising : kPtlBlendDrifting;
  Place(first, rising, true);
  head_ = tail_ = first;
  for (int32_t i = 1; i < count; ++i) {
    auto* p = new (std::nothrow) Particle;
    if (!p) continue;
    p->sprite = Spr_Clone(model, 0);
    if (!p->sprite) {
      delete p;
      continue;
    }
    Place(p, rising, false);
    p->prev = tail_;
    tail_->next = p;
    tail_ = p;
  }
  return true;
}

void ParticleSet::Step(int32_t frames) {
  for (Particle* p = head_; p; p = p->next) p->Step(frames);
}

void ParticleSet::Draw() {
  for (Particle* p = head_; p; p = p->next)
    if (p->sprite) Dx_DrawSprite(p->sprite, true, true);
}

void ParticleSet::Clear() {
  while (head_) {
    Particle* p = head_;
    head_ = p->next;
    if (p->sprite) Spr_Destroy(p->sprite, true);
    delete p;
  }
  tail_ = nullptr;
}

// ============================================================================
// [Script overlay]
// ============================================================================
void Eff_ResetParticles() {
  // Graphics start-up: whatever was there went with the previous graphics.
  g_ScriptParticleSet = nullptr;
  g_ScriptParticlesActive = false;
}

void Eff_StartParticles(const char* name, int32_t count) {
  if (!g_ScriptParticleSet) g_ScriptParticleSet = new (std::nothrow) ParticleSet;
  if (!g_ScriptParticleSet) return;
  g_ScriptParticleSet->Create(name, count, false);
  g_ScriptParticlesActive = true;
}

void Eff_StopParticles() {
  delete g_ScriptParticleSet;
  g_ScriptParticleSet = nullptr;
  g_ScriptParticlesActive = false;
}

void Eff_StepParticles(int32_t frames) {
  if (g_ScriptParticlesActive && g_ScriptParticleSet) g_ScriptParticleSet->Step(frames);
}

void Eff_DrawParticles() {
  if (g_ScriptParticlesActive && g_ScriptParticleSet) g_ScriptParticleSet->Draw();
}

ParticleSet* Eff_ScriptParticles() { return g_ScriptParticleSet; }

bool Eff_ParticlesActive() { return g_ScriptParticlesActive; }
