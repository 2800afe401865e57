#pragma once
// A fresh interpreter for each test: every table and global reset
// (vstest::EngineTest), the interpreter's services, timelines and transitions
// wired, the call stack and jump handlers set up, every instruction group
// registered, and helpers that assemble a script and run it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/app/app_wiring.h"
#include "core/base/clock_engine.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/app/vm_op_groups.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "core/vm/vm_value.h"
#include "platform/plat_time.h"
#include "tests/support/engine_fixture.h"
#include "tools/script_asm.h"

class VmTest : public vstest::EngineTest {
 protected:
  void SetUp() override {
    App_WireVmServices();
    App_WireTimelines();
    App_WireTransitions();
    Vm_ClearOps();
    Vm_InstallOpGroups();
    ASSERT_EQ(Vm_InitCallStack(), 1);
    ASSERT_EQ(Vm_InitJumpHandlers(), 1);
    Sys_ResetClock();  // again, now on the fake timer
  }
  void TearDown() override {
    Vm_FreeJumpHandlers();
    Vm_FreeCallStack();
    Vm_FreeScriptData();
    Vm_ClearOps();
  }

  // Builds b, loads it and points the interpreter at its first instruction.
  void Load(const CScriptBuilder& b) {
    ScriptImages images;
    std::string error;
    ASSERT_TRUE(b.Build(&images, &error)) << error;
    LoadImages(images);
  }
  // The same for a script written as assembler text.
  void LoadText(const std::string& source) {
    ScriptImages images;
    std::string error;
    ASSERT_TRUE(ScriptAsm_AssembleText(source, &images, &error)) << error;
    LoadImages(images);
  }
  // Loads the images and points the interpreter at the first instruction.
  static void LoadImages(const ScriptImages& images) {
    ASSERT_EQ(ScriptAsm_LoadIntoVm(images), 1);
    g_ScriptIp = Vm_GetFirstInstruction();
    g_WaitState = 0;
  }
  // Runs until a wait or the end; true when the script ended or halted.
  bool Run() { return Vm_RunUntilWait(); }
  // Offset of the instruction the interpreter stands at (-1 when halted).
  static int64_t IpOffsetOf(const uint32_t* p) { return p ? static_cast<int64_t>(Vm_ScriptOffset(p)) : -1; }
  int64_t IpOffset() const { return g_ScriptIp ? static_cast<int64_t>(Vm_ScriptOffset(g_ScriptIp)) : -1; }

  CFakeClock clock_{5000};
  CScopedClock scope_{&clock_};
};
