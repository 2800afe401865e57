// Interpreter speed on an arithmetic loop: instructions per second through
// the real dispatch and run loop.
#include <benchmark/benchmark.h>

#include <string>

#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/app/vm_op_groups.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "core/vm/vm_value.h"
#include "tools/script_asm.h"

namespace {

// Eight instructions per iteration; the loop ends on a wait for input. The
// iteration counts stay under the per-pass cap.
constexpr int kInstructionsPerIteration = 8;

void BM_VmArithmeticLoop(benchmark::State& state) {
  const int64_t iterations = state.range(0);
  ScriptImages images;
  std::string error;
  const std::string source = R"(
      set b1[0], 0
    loop:
      add b1[1], b1[0]
      mul b3[5], 3
      iadd b2[0], 5, b1[0], 0
      inc b1[0]
      set b1[2], b1[0]
      lt b1[2], )" + std::to_string(iterations) +
                             R"(
      jzrel b1[2], ~done
    back:
      jump @loop
    done:
      waitinput
  )";
  if (!ScriptAsm_AssembleText(source, &images, &error) || !ScriptAsm_LoadIntoVm(images)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Vm_ResetServices();
  Vm_InstallOpGroups();
  Vm_InitCallStack();
  int64_t executed = 0;
  for (auto _ : state) {
    g_ScriptIp = Vm_GetFirstInstruction();
    g_WaitState = 0;
    g_VarBank1[0] = 0;
    Vm_RunUntilWait();
    benchmark::DoNotOptimize(g_VarBank1[1]);
    executed += iterations * kInstructionsPerIteration + 2;
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(executed), benchmark::Counter::kIsRate);
  Vm_FreeCallStack();
  Vm_FreeScriptData();
}
BENCHMARK(BM_VmArithmeticLoop)->Arg(10000)->Arg(60000);

}  // namespace
