// "syssave.dat" images through the system-data reader: as they come (the
// scrambler's checks must refuse them without reading past the input) and
// scrambled first, so the reader's size rules see every header and block
// size the input can hold. An image the reader takes must write back to an
// image it takes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/base/sav_scramble.h"
#include "screens/sav_sysdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = Sav_LoadSystemData({2000, 100, 40}) == 0 && Sav_SystemDataLoaded();
  if (!loaded || size > (1u << 20)) return 0;

  std::vector<uint8_t> plain(Sav_UnscrambledSize(size) + 1);
  Sav_Unscramble(plain.data(), plain.size(), data, size);
  Sav_ReadSystemDataImage(data, size);

  std::vector<uint8_t> scrambled(Sav_ScrambledSize(size));
  Sav_Scramble(data, scrambled.data(), size);
  if (Sav_ReadSystemDataImage(scrambled.data(), scrambled.size())) {
    std::vector<uint8_t> again(Sav_ScrambledSize(Sav_SystemDataSize({2000, 100, 40})));
    size_t written = 0;
    if (!Sav_BuildSystemDataImage(again.data(), again.size(), &written) ||
        !Sav_ReadSystemDataImage(again.data(), written))
      std::abort();
  }
  return 0;
}
