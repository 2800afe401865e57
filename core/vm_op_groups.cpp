// The instruction groups of the interpreter. A new group adds its install
// call here (see core/vm_ops.h); nothing else in the interpreter changes.
#include "core/ops_flow.h"
#include "core/ops_motion.h"
#include "core/ops_msg.h"
#include "core/ops_save.h"
#include "core/ops_settings.h"
#include "core/ops_sprite.h"
#include "core/ops_text.h"
#include "core/ops_scene.h"
#include "core/ops_vars.h"
#include "core/vm_ops.h"

namespace {
bool g_installed = false;
}

void Vm_InstallOpGroups() {
  if (g_installed) return;
  g_installed = true;
  OpsFlow_Install();
  OpsVars_Install();
  OpsMotion_Install();
  OpsSprite_Install();
  OpsText_Install();
  OpsMsg_Install();
  OpsScene_Install();
  OpsSettings_Install();
  OpsSave_Install();
}

void Vm_MarkOpGroupsCleared() { g_installed = false; }
