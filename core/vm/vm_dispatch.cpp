// The dispatch: one open-addressed table from the whole opcode word to its
// handler. Words without a handler are skipped by their length byte.
#include <cstdio>
#include <cstring>

#include "core/vm/vm_context.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_ops.h"

namespace {

// Far more than the instruction set holds (a few hundred words), so probe
// chains stay short.
constexpr uint32_t kTableSize = 4096;

struct Slot {
  uint32_t opcode;  // 0 = empty (no registered word is 0: its length would be 0)
  VmOpHandler handler;
};
Slot g_table[kTableSize];
uint32_t g_count = 0;

inline uint32_t Hash(uint32_t op) { return (op * 0x9E3779B1u) >> 20; }

inline VmOpHandler FindOp(uint32_t op) {
  uint32_t h = Hash(op);
  for (;;) {
    const Slot& s = g_table[h];
    if (s.opcode == op) return s.handler;
    if (s.opcode == 0) return nullptr;
    h = (h + 1) & (kTableSize - 1);
  }
}

}  // namespace

const uint32_t* VmInstr::Relative(int32_t words) const {
  const int64_t at = static_cast<int64_t>(Vm_ScriptOffset(Next())) + static_cast<int64_t>(words) * 4;
  if (at < 0 || at > 0xFFFFFFFFll) return nullptr;
  return Vm_JumpTarget(static_cast<uint32_t>(at));
}

bool Vm_RegisterOps(const VmOpEntry* entries, size_t count) {
  bool ok = true;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t op = entries[i].opcode;
    if ((op & 0xFFu) == 0 || !entries[i].handler || g_count >= kTableSize / 2) {
      ok = false;
      continue;
    }
    uint32_t h = Hash(op);
    while (g_table[h].opcode != 0 && g_table[h].opcode != op) h = (h + 1) & (kTableSize - 1);
    if (g_table[h].opcode == op) {
      ok = false;
      continue;
    }
    g_table[h] = Slot{op, entries[i].handler};
    ++g_count;
  }
  return ok;
}

VmOpHandler Vm_FindOp(uint32_t op) { return FindOp(op); }

namespace {
uint32_t g_generation = 0;
}

void Vm_ClearOps() {
  std::memset(g_table, 0, sizeof g_table);
  g_count = 0;
  ++g_generation;
}

uint32_t Vm_OpTableGeneration() { return g_generation; }

namespace {

inline const uint32_t* Step(const uint32_t* ip, int32_t* waitState, int32_t* flags) {
  if (!Vm_IsInScript(ip)) return nullptr;
  const uint32_t op = *ip;
  const uint32_t length = op & 0xFFu;
  if (length == 0) return nullptr;
  if (op != 0) {
    if (VmOpHandler h = FindOp(op)) return h(VmInstr{ip, op, waitState, flags});
  }
  return ip + length;
}

// A halt ends the game (the main loop closes the window); one line on stderr
// tells the author where, so a damaged "scenario.dat" does not just vanish.
void ReportHalt(const uint32_t* ip) {
  if (!ip || !g_ScriptBase) return;
  const uint32_t offset = Vm_ScriptOffset(ip);
  const bool builtIn = offset >= g_ScriptReservedOffset && offset - g_ScriptReservedOffset < kScriptReservedBytes;
  const char* where = builtIn ? "built-in program" : kScenarioFile;
  if (Vm_IsInScript(ip)) {
    std::fprintf(stderr, "%s: the script halted at offset 0x%08X on word 0x%08X\n", where, offset, *ip);
  } else {
    std::fprintf(stderr, "%s: the script halted at offset 0x%08X, outside the script (size 0x%08X)\n", where,
                 offset, g_ScriptSize);
  }
  std::fflush(stderr);
}

}  // namespace

const uint32_t* Vm_Step(const uint32_t* ip, int32_t* waitState, int32_t* flags) { return Step(ip, waitState, flags); }

bool Vm_RunUntilWait() {
  if (!g_ScriptIp) return true;
  uint32_t steps = 0;
  while (g_WaitState == kWaitNone) {
    if (steps++ >= kVmMaxStepsPerPass) {
      // A script busy without waiting still gets its frames drawn and its
      // input read; it resumes in the next pass.
      g_WaitState = kWaitOneFrame;
      return false;
    }
    const uint32_t* at = g_ScriptIp;
    g_ScriptIp = Step(at, &g_WaitState, &g_VmFlags);
    if (!g_ScriptIp) {
      ReportHalt(at);
      return true;
    }
  }
  return false;
}
