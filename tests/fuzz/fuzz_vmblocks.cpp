// The interpreter's save blocks: call stack, variable-bank copies, jump
// handlers, voice table, system switches and script info. The first input
// byte picks the block. A block a loader takes must save again to a block it
// takes again, byte for byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

using Saver = uint32_t (*)(uint8_t*, uint32_t);
using Loader = uint32_t (*)(const uint8_t*, uint32_t);

struct Block {
  Saver save;
  Loader load;
};
const Block kBlocks[] = {
    {Vm_SaveCallStack, Vm_LoadCallStack},       {Vm_SaveVarBankStack, Vm_LoadVarBankStack},
    {Vm_SaveJumpHandlers, Vm_LoadJumpHandlers}, {Snd_SaveVoiceTable, Snd_LoadVoiceTable},
    {Sys_SaveSwitches, Sys_LoadSwitches},       {Vm_SaveScriptInfo, Vm_LoadScriptInfo},
};

std::vector<uint8_t> Saved(const Block& b) {
  std::vector<uint8_t> out(b.save(nullptr, 0));
  if (!out.empty()) out.resize(b.save(out.data(), static_cast<uint32_t>(out.size())));
  return out;
}

// As a saved game is applied: the stacks empty before their blocks load.
void Clear() {
  Vm_ClearCallStack();
  Vm_ClearVarBankStack();
  Vm_ClearJumpHandlers();
  Snd_ClearVoiceTable();
}

// Valid blocks with something in them: frames, a bank copy, handlers, a voice.
void Fill() {
  Clear();
  Vm_PushCall(40, 1, 2, 0);
  Vm_PushCall(48, 0, 0, 1);
  Vm_PushVarBank(1);
  Vm_SetJumpHandler(0, 1, 44);
  Snd_SetVoiceTableEntry("v_aya", 5000, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Vm_InitCallStack() == 1 && Vm_InitJumpHandlers() == 1;
  if (!ready || size == 0 || size > (1u << 20)) return 0;
  const Block& b = kBlocks[data[0] % (sizeof kBlocks / sizeof kBlocks[0])];
  Fill();
  const std::vector<uint8_t> valid = Saved(b);
  const std::vector<uint8_t> in = fuzzing::Input(data + 1, size - 1, valid);
  Clear();
  const uint32_t used = b.load(in.data(), static_cast<uint32_t>(in.size()));
  fuzzing::Require(used <= in.size());
  if (used) {
    const std::vector<uint8_t> again = Saved(b);
    Clear();
    fuzzing::Require(b.load(again.data(), static_cast<uint32_t>(again.size())) == again.size());
    fuzzing::Require(Saved(b) == again);
  }
  return 0;
}
