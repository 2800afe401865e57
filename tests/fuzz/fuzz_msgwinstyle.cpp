// The message window's style block. What the loader takes is in range (its
// own check finds nothing more to change) and, written out again, reads back
// to the same style.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/vm/vm_bytes.h"
#include "tests/fuzz/fuzz_common.h"
#include "text/msgwin_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> valid = {2, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0};
  const std::vector<uint8_t> in = fuzzing::Input(data, size, valid);
  MsgWinStyle s{};
  const uint32_t used = MsgWin_LoadStyle(in.data(), static_cast<uint32_t>(in.size()), &s);
  fuzzing::Require(used == 0 || used == kMsgWinStyleBlockBytes);
  if (!used) return 0;
  MsgWinStyle checked = s;
  fuzzing::Require(MsgWin_CheckStyle(&checked));
  fuzzing::Require(checked.style == s.style && checked.row == s.row && checked.index == s.index);
  std::vector<uint8_t> again(kMsgWinStyleBlockBytes);
  const uint32_t written = Vm_WriteBlock(again.data(), static_cast<uint32_t>(again.size()), [&](CVmBlockWriter& w) {
    w.I32(s.style);
    w.I32(s.row);
    w.I32(s.index);
  });
  MsgWinStyle back{};
  fuzzing::Require(MsgWin_LoadStyle(again.data(), written, &back) == written);
  fuzzing::Require(back.style == s.style && back.row == s.row && back.index == s.index);
  return 0;
}
