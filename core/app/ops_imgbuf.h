#pragma once
// Instruction group 0x0404: image buffers (graphics/img_buffer.h). The script
// names buffers by id keys; creation writes the key (or 0) to the result
// register, the test writes 1 or 0, the others leave it alone. No instruction
// sets a wait or halts the script: an operand that does not decode reads as
// 0, a key that names no buffer, a sprite that does not exist, a piece or
// size out of range or a file that does not decode does nothing (creation
// gives 0), and the script goes on.
//
// The heavy steps are queued to the image worker; the copies from and into
// sprite graphics and the free wait for a buffer's queued operations first.
#include <cstdint>

inline constexpr uint32_t kOpImgCreate = 0x04040004;        // key, width, height -> key / 0
inline constexpr uint32_t kOpImgLoad = 0x04040103;          // key, F file -> key / 0
inline constexpr uint32_t kOpImgFromSprite = 0x04040207;    // key, sprite, x, y, width, height -> key / 0
inline constexpr uint32_t kOpImgFree = 0x04040302;          // key
inline constexpr uint32_t kOpImgSetPos = 0x04040404;        // key, x, y
inline constexpr uint32_t kOpImgMove = 0x04040504;          // key, dx, dy
inline constexpr uint32_t kOpImgCopy = 0x04040603;          // target, source
inline constexpr uint32_t kOpImgCopyAlpha = 0x04040703;     // target, source
inline constexpr uint32_t kOpImgCopyColour = 0x04040803;    // target, source
inline constexpr uint32_t kOpImgGrab = 0x04040905;          // key, sprite, x, y
inline constexpr uint32_t kOpImgPaste = 0x04040A03;         // key, sprite
inline constexpr uint32_t kOpImgCompose = 0x04040B05;       // key, F file, x, y
inline constexpr uint32_t kOpImgCapture = 0x04040C02;       // key
inline constexpr uint32_t kOpImgMessageText = 0x04040D0B;   // key, x, y, box w, box h, pitch, line pitch, size, font, colour
inline constexpr uint32_t kOpImgExists = 0x04040E02;        // key -> 1 / 0
inline constexpr uint32_t kOpImgThumbnail = 0x04041003;     // key, page number
inline constexpr uint32_t kOpImgStringText = 0x0404110B;    // as kOpImgMessageText, the script string
inline constexpr uint32_t kOpImgBlendFile = 0x04041206;     // key, F file, x, y, b_ mode

void OpsImgBuf_Install();
