#pragma once
// Scene save and restore: the sprites the script built (backgrounds,
// characters, filters, colour planes, the script's numbered sprites) written
// into a byte block of the save snapshot and rebuilt from it.
//
// Block (little-endian, written and read field by field):
//   uint32 count, then count records of kSceneSaveRecordSize bytes:
//     0 flags (written, not read back)   4 id            8 blend
//    12 show (normalised)               16 layer
//    20 x, y, centreX, centreY, rotX, rotY, rotZ, scaleX, scaleY (float, base parts)
//    56 alpha, red, green, blue, srcX, srcY (int32, base parts)
//    80 clip left, top, right, bottom (int32, base parts)
//    96 raster on (uint8), 3 zero bytes  100 raster amplitude, step (float), 108 speed (int32)
//   112 name[32]  144 animSlots[10] x 112  1264 childDefs[10] x 112
//  2384 filter (int32)  2388 originX, originY (float)
// A slot entry is: used (uint8), name[32], file[35], parameter count
// (int32), ten int32 parameters.
//
// What is saved: live sprites without a parent that are not children, on
// layers 1-10, or on layers 22, 24, 26, 27 with an id a caller requested
// (bit 31 clear). Transient (animated) parts of the state are left out.
//
// Main thread only.
#include <cstddef>
#include <cstdint>

struct Sprite;

inline constexpr size_t kSceneSaveRecordSize = 2396;
inline constexpr size_t kSceneSaveHeaderSize = 4;
inline constexpr size_t kSceneSaveOwnBlockOffset = 112;  // name .. originY: the restore block
inline constexpr int32_t kSceneSaveMaxLayer = 29;       // what the save code passes
// A restored layer must fit the 11 bits sprite ids keep of it.
inline constexpr int32_t kSceneSaveLayerLimit = 2048;

bool Spr_IsDrawableKind(const Sprite* sprite);

// Byte size of the block; with a buffer (of capacity bytes) the block is
// written. 0, and nothing written, while graphics are not up, when the scene
// list is empty, or when the capacity is too small.
uint32_t Spr_SaveScene(uint8_t* buffer, size_t capacity, int32_t maxLayer);

// Rebuilds the saved sprites from a block of size bytes. 1 when the whole
// block was applied; 0 when graphics are not up, the block is shorter than
// its count claims, a colour-plane name holds a character that is not a
// hexadecimal digit (restore stops there; earlier records stay), or a record
// was refused as malformed (bad string, count or layer, a name that leaves
// the game folders; the record is skipped and the rest restored). Only the
// layers a save writes are accepted (Spr_IsDrawableKind's rule: 1-10, and
// 22, 24, 26, 27 with a requested id): a sprite restored elsewhere would
// survive every clear and load and never be saved. A record
// whose sprite cannot be created (missing definition, full list) is skipped
// and does not change the result.
int32_t Spr_RestoreScene(const uint8_t* block, size_t size);

// A sprite's pixels to a file (save-screen thumbnails), as Img_SaveEntryPixels
// writes its graphic cache entry; 0 without a sprite or pixels.
int Tex_SaveSpritePixels(const Sprite* sprite, const char* path, const void* header, uint32_t headerSize);
