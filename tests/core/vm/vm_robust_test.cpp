// Random instruction streams through the real interpreter and frame driver:
// whatever the words say, nothing may read or write outside the images, the
// banks or the per-level tables (run under the sanitizers in CI).
#include <random>
#include <vector>

#include "core/base/sys_util.h"
#include "platform/plat_process.h"
#include "tests/core/vm/vm_fixture.h"

namespace {

class VmRobust : public VmTest {};

uint32_t RandomOperand(std::mt19937& rng, uint32_t scriptWords) {
  switch (rng() % 8) {
    case 0: return Vm_MakeRef(0, static_cast<int32_t>(rng() % 64) - 8);
    case 1: return Vm_MakeRef(1 + rng() % 3, static_cast<int32_t>(rng() % 2100) - 50);
    case 2: return Vm_MakeRef(4, 0);
    case 3: return rng();  // any kind, any payload
    case 4: return 32 + 4 * (rng() % (scriptWords + 4));  // near-valid jump targets
    case 5: return rng() % 40;                             // file indexes, text offsets
    case 6: return Vm_MakeRef(0, static_cast<int32_t>(32 + 4 * (rng() % scriptWords)));
    default: return static_cast<uint32_t>(static_cast<int32_t>(rng() % 16) - 8);
  }
}

TEST_F(VmRobust, RandomScriptsNeverLeaveTheirMemory) {
  CRecordingProcessStarter starter;
  IProcessStarter* old = Plat_SetProcessStarter(&starter);
  g_VmServices.setExitLaunch = [](const char*, int32_t) {};
  g_VmServices.runExitLaunch = [] {};
  g_VmServices.openFolder = [](const char*, const char*) {};
  g_VmServices.openVolumeControl = [] {};
  g_VmServices.isFullscreen = [] { return false; };
  // Every registered word, plus a few unknown ones.
  std::vector<uint32_t> opcodes;
  for (uint32_t group : {0x0100u, 0x0200u, 0x0201u, 0x0202u, 0x0600u, 0x0601u}) {
    for (uint32_t index = 0; index < 0x90; ++index) {
      for (uint32_t len = 1; len <= 7; ++len) {
        const uint32_t op = (group << 16) | (index << 8) | len;
        if (Vm_FindOp(op)) opcodes.push_back(op);
      }
    }
  }
  ASSERT_GT(opcodes.size(), 70u);
  opcodes.push_back(0x7F000004);
  opcodes.push_back(0x7F000000);

  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    CScriptBuilder b;
    b.TextOffset("text one");
    b.TextOffset("\x82\xa0\x82\xa2");
    b.FileIndex("file_a");
    b.FileIndex("file_b");
    const uint32_t words = 40 + rng() % 40;
    uint32_t emitted = 0;
    while (emitted < words) {
      const uint32_t op = opcodes[rng() % opcodes.size()];
      std::vector<uint32_t> w = {op};
      const uint32_t len = op & 0xFF;
      for (uint32_t i = 1; i < len; ++i) w.push_back(RandomOperand(rng, words));
      for (uint32_t x : w) b.EmitWords({x});
      emitted += len ? len : 1;
    }
    Load(b);
    Vm_ClearCallStack();
    g_ScriptLevel = static_cast<int32_t>(rng() % 5);
    for (int pass = 0; pass < 20 && g_ScriptIp; ++pass) {
      if (Run()) break;
      Vm_RunFrame(static_cast<uint32_t>(pass * 17), 0);
      // Whatever the wait, let the script go on as an input handler would.
      g_WaitState = 0;
      if (g_ScriptLevel < 0 || g_ScriptLevel > kMaxScriptLevel) g_ScriptLevel = 0;
      if (rng() % 4 == 0) Vm_FireJumpHandler(static_cast<int32_t>(rng() % 16) - 1);
    }
    ASSERT_GE(Vm_GetCallDepth(), 0);
    ASSERT_LE(Vm_GetCallDepth(), kCallStackFrames);
    ASSERT_LE(Vm_GetVarBankCopyCount(), kVarBankCopies);
  }
  Plat_SetProcessStarter(old);
}

}  // namespace
