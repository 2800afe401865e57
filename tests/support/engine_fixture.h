#pragma once
// One reset of everything a test can leave behind in the engine: every hook
// and service table back to its defaults ("absent", App_ResetTables), and
// every engine-wide global back to its value at program start - the settings
// words, the interpreter's context, banks, switches, lists and voice table,
// the engine clock, the mode word, the script's message settings and the
// saved sound channels.
//
// A fixture holds a ScopedEngineState as its first member (or derives from
// EngineTest): the reset runs before SetUp and again after TearDown, so a
// fixture only wires what it runs (App_Wire*) and fakes what it checks.
#include <gtest/gtest.h>

namespace vstest {

void ResetEngineState();

class ScopedEngineState {
 public:
  ScopedEngineState() { ResetEngineState(); }
  ~ScopedEngineState() { ResetEngineState(); }
  ScopedEngineState(const ScopedEngineState&) = delete;
  ScopedEngineState& operator=(const ScopedEngineState&) = delete;
};

class EngineTest : public ::testing::Test {
 protected:
  ScopedEngineState engine_;
};

}  // namespace vstest
