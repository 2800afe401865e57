#pragma once
// Keys and tables that protect stored data. The engine and the tools that
// write game data both include this header, so there is exactly one copy.
#include <cstdint>

namespace DataKeys {

// Rolling one-byte XOR over the script text pool ("textdata.bin"):
// byte i is XORed with (kTextPoolKey + i * kTextPoolStep) & 0xFF
// (File_XorDescramble, core/sys_util.h). The step is the one step of that
// scrambler: every file it protects differs only in its start key.
inline constexpr uint8_t kTextPoolKey = 0x5A;
inline constexpr uint8_t kTextPoolStep = 0x3B;

}  // namespace DataKeys
