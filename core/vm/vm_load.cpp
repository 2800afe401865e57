// Loading the script files through the file layer. Kept apart from the image
// accessors so code that only sets images from memory (tests, tools) does not
// pull the file layer in.
#include <cstdlib>

#include "core/base/file_layer.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "core/vm/vm_value.h"

namespace {

struct Loaded {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  ~Loaded() { File_FreeWhole(bytes); }
};

bool LoadOne(const char* name, Loaded* out) {
  out->bytes = File_LoadWhole(name, kScriptDefaultPack, &out->size);
  return out->bytes != nullptr;
}

}  // namespace

int Vm_LoadScriptData() {
  Loaded scenario, names, text;
  if (!LoadOne(kScenarioFile, &scenario) || !LoadOne(kFileNameFile, &names) || !LoadOne(kTextPoolFile, &text)) {
    Vm_FreeScriptData();
    return 0;
  }
  if (!Vm_SetScriptImages(scenario.bytes, scenario.size, names.bytes, names.size, text.bytes, text.size, true)) {
    return 0;
  }
  // The system data falls back to its defaults when its file is missing.
  g_VmServices.loadSystemData(kBankSize, Vm_GetReadFlagCount(), Vm_GetFileFlagCount());
  return 1;
}
