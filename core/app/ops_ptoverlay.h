#pragma once
// The particle-overlay words of group 0xf008 (scene/eff_particles.h): the
// script's drifting overlay started from an image and a count, and stopped.
// The group's battle, versus and record words live with those subsystems.
// Neither sets a wait or writes the result register; a bad operand halts.
#include <cstdint>

inline constexpr uint32_t kOpParticlesStart = 0xf0084003;  // F image, V count
inline constexpr uint32_t kOpParticlesStop = 0xf0084001;

void OpsPtOverlay_Install();
