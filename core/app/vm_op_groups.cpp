// The instruction groups of the interpreter. A new group adds its install
// call here (see core/vm/vm_ops.h); nothing else in the interpreter changes.
#include "core/app/vm_op_groups.h"

#include "core/app/ops_flow.h"
#include "core/app/ops_imgbuf.h"
#include "core/app/ops_motion.h"
#include "core/app/ops_movie.h"
#include "core/app/ops_msg.h"
#include "core/app/ops_particles.h"
#include "core/app/ops_ptoverlay.h"
#include "core/app/ops_sound.h"
#include "core/app/ops_save.h"
#include "core/app/ops_settings.h"
#include "core/app/ops_sprite.h"
#include "core/app/ops_system.h"
#include "core/app/ops_text.h"
#include "core/app/ops_scene.h"
#include "core/app/ops_vars.h"
#include "core/app/ops_weather.h"
#include "core/app/ops_widgets.h"
#include "core/vm/vm_ops.h"

namespace {
// Needed beside the generation: g_generation starts at 0, so if the table's own generation were 0
// at the first call, the comparison alone would skip the first install.
bool g_installed = false;
// The value of Vm_OpTableGeneration() seen at the last install. A different value now means the
// groups have to be put into the table again.
uint32_t g_generation = 0;
}  // namespace

void Vm_InstallOpGroups() {
  // Returns only when the groups were installed into this same generation of the table, so
  // repeated calls cost one comparison.
  if (g_installed && g_generation == Vm_OpTableGeneration()) return;
  g_installed = true;
  g_generation = Vm_OpTableGeneration();
  OpsFlow_Install();
  OpsVars_Install();
  OpsMotion_Install();
  OpsSprite_Install();
  OpsText_Install();
  OpsMsg_Install();
  OpsScene_Install();
  OpsSystem_Install();
  OpsWeather_Install();
  OpsParticles_Install();
  OpsImgBuf_Install();
  OpsPtOverlay_Install();
  OpsSound_Install();
  OpsMovie_Install();
  OpsSettings_Install();
  OpsSave_Install();
  OpsWidgets_Install();
}

