#pragma once
// The particle overlay: a cloud of copies of one small image that drift
// (the script's overlay, drawn in the renderer's back band) or rise (the
// star fields the battle and selection screens own). The particles are
// sprites outside the scene list; their owner steps and draws them. Random
// values come from the engine's 15-bit generator (Sys_RandUnit), so a seeded
// generator gives the same cloud every time. Main thread only.
#include <cstdint>

struct Sprite;

inline constexpr uint32_t kPtlMoveX = 0x1;
inline constexpr uint32_t kPtlMoveY = 0x2;
inline constexpr uint32_t kPtlSpin = 0x40;
inline constexpr uint32_t kPtlWrapX = 0x20000;   // restart when x >= 1024
inline constexpr uint32_t kPtlWrapY = 0x80000;   // restart when y >= 614
inline constexpr uint32_t kPtlFlags = 0xA0043;
inline constexpr uint32_t kPtlBlendRising = 7;   // "l_trueadd"
inline constexpr uint32_t kPtlBlendDrifting = 2; // "l_screen"

struct Particle {
  Sprite* sprite = nullptr;  // owned; not in the scene list
  float startX = 0, startY = 0;
  float dx = 0, dy = 0;      // per frame
  float rotation = 0;
  float spin = 0;            // degrees per frame
  uint32_t flags = 0;
  int32_t cycling = 0;       // rising particles restart when the counter runs out
  int32_t counter = 0;
  int32_t period = 0;
  Particle* prev = nullptr;
  Particle* next = nullptr;

  void Step(int32_t frames);
};

class ParticleSet {
 public:
  ParticleSet() = default;
  ~ParticleSet();
  ParticleSet(const ParticleSet&) = delete;
  ParticleSet& operator=(const ParticleSet&) = delete;

  // Clears the set and makes count particles of the graphic definition or
  // image file; count 0 gives true with an empty set; false (an empty set)
  // when the first particle's sprite cannot be made.
  bool Create(const char* name, int32_t count, bool rising);
  void Step(int32_t frames);
  // Every particle's sprite with its current state, mapped.
  void Draw();
  void Clear();

  Particle* head() const { return head_; }
  int32_t Count() const;

 private:
  Particle* head_ = nullptr;
  Particle* tail_ = nullptr;
};

// --- the script's overlay --------------------------------------------------------
// Forgets the set (graphics start-up).
void Eff_ResetParticles();
// Makes the set when there is none, fills it drifting and marks it active
// (also when the image is missing: active with no particles).
void Eff_StartParticles(const char* name, int32_t count);
// Clears and deletes the set.
void Eff_StopParticles();
// Step and draw while it is active (the renderer's per-frame work and back band).
void Eff_StepParticles(int32_t frames);
void Eff_DrawParticles();
ParticleSet* Eff_ScriptParticles();
bool Eff_ParticlesActive();
