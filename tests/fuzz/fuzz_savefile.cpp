// Slot files through the save-file reader (seeded with an empty game, one
// with a call frame, and one with a hot spot, a level-0 button group and the
// backlog view's widget record): the whole-file check must refuse anything
// it cannot restore without reading past the data, and a file it takes must
// restore (here without graphics or text, so the scene and text blocks are
// left to their own loaders' fuzzing; the groups' buttons find no sprites)
// without touching memory outside the file.
#include <cstddef>
#include <cstdint>

#include "core/vm/vm_callstack.h"
#include "screens/sav_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Vm_InitCallStack() == 1 && Vm_InitJumpHandlers() == 1;
  if (!ready) return 0;
  if (Sav_ValidateSnapshot(data, size)) Sav_ApplySnapshot(data, size, false);
  return 0;
}
