#pragma once
// Layout of "graphic.bin", shared by the engine's reader and the writer in tools/.
#include <cstddef>
#include <cstdint>

inline constexpr const char* kGraphicBinFile = "graphic.bin";
inline constexpr size_t kGraphicBinHeaderSize = 16;
inline constexpr size_t kGraphicBinCountOffset = 12;
// Bytes 0..11 are not read by the engine; our writer stamps them so a file
// can be recognised: 8 magic bytes and a version word.
inline constexpr char kGraphicBinMagic[8] = {'V', 'S', 'G', 'R', 'P', 'H', 'D', 'F'};
inline constexpr uint32_t kGraphicBinVersion = 1;
inline constexpr size_t kGraphicBinVersionOffset = 8;
// Offset of the definition name in a stored record (the look-up key) and its size.
inline constexpr size_t kGraphicDefNameOffset = 72;
inline constexpr size_t kGraphicDefNameSize = 32;
// Text definitions: "graph\" + name + ".def".
inline constexpr const char* kGraphicDefFolder = "graph\\";
inline constexpr const char* kGraphicDefExtension = ".def";
