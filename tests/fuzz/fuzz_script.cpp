// The script image: "scenario.dat", "filename.dat" and "textdata.bin" set as
// the loader sets them (the first input byte picks which one is fuzzed; the
// others come from an assembled script). The instruction walk the
// interpreter makes (by length bytes, no instruction bodies), every operand
// word read as a value, a text offset, a file-name index and a jump target,
// and the resume-point search must all stay inside the images.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_value.h"
#include "tests/fuzz/fuzz_common.h"
#include "tools/script_asm.h"

namespace {

ScriptImages Valid() {
  ScriptImages images;
  std::string error;
  ScriptAsm_AssembleText("top:\n"
                         "  op 0x04000004 1, file\"bg\", 0\n"
                         "  op 0x80000307 0, text\"Ann\", text\"Hello\", 3, 0x10000, 0\n"
                         "  savepoint =7\n"
                         "  handler 1, #top\n"
                         "  inc b1[4]\n"
                         "  wait 50\n"
                         "  jump @top\n"
                         "  end\n",
                         &images, &error);
  fuzzing::Require(error.empty() && !images.scenario.empty());  // the sample itself must assemble
  return images;
}

volatile uint32_t g_sink = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScriptImages valid = Valid();
  static const bool ready = (Vm_ClearOps(), !valid.scenario.empty());
  if (!ready || size == 0 || size > (1u << 20)) return 0;
  ScriptImages images = valid;
  std::vector<uint8_t>* target[] = {&images.scenario, &images.fileNames, &images.textPool};
  std::vector<uint8_t>& part = *target[data[0] % 3];
  part = fuzzing::Input(data + 1, size - 1, part);
  if (!Vm_SetScriptImages(images.scenario.data(), images.scenario.size(), images.fileNames.data(),
                          images.fileNames.size(), images.textPool.data(), images.textPool.size(), true))
    return 0;
  Vm_GetReadFlagCount();
  Vm_GetFileFlagCount();
  // The walk: each instruction and its operands, as a body would read them.
  const uint32_t* ip = Vm_GetFirstInstruction();
  int32_t wait = 0, flags = 0;
  for (int steps = 0; ip && steps < 100000; ++steps) {
    if (!Vm_IsInScript(ip)) break;
    const uint32_t length = *ip & 0xFFu;
    for (uint32_t k = 1; k < length; ++k) {
      const uint32_t w = ip[k];  // the padding after the image keeps this inside
      int32_t v = 0;
      const char* s = nullptr;
      if (Vm_GetValue(w, &v)) g_sink = g_sink + static_cast<uint32_t>(v);
      if (Vm_TextRef(w, &s) && s) g_sink = g_sink + static_cast<uint32_t>(std::strlen(s));
      if (Vm_FileNameRef(w, &s) && s) g_sink = g_sink + static_cast<uint32_t>(std::strlen(s));
      if (const uint32_t* t = Vm_JumpTarget(w)) g_sink = g_sink + *t;
    }
    ip = Vm_Step(ip, &wait, &flags);
  }
  for (int32_t id : {0, 3, 7, static_cast<int32_t>(data[0])}) {
    if (const uint32_t* p = Vm_FindResumePoint(id)) fuzzing::Require(Vm_IsInScript(p));
  }
  for (int32_t n = -1; n < 8; ++n)
    if (const char* name = Vm_GetFileName(n)) g_sink = g_sink + static_cast<uint32_t>(std::strlen(name));
  Vm_FreeScriptData();
  return 0;
}
