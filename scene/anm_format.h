#pragma once
// The ANM animation file layout: magics, section counts, image entries and the
// command words with their sizes. The loader, the player, the writer in tools/
// and the dump command all read these tables, so the format lives here once.
//
// Layout (little-endian):
//   0            "ANM1".."ANM4" (no terminator)
//   4            u32 entry count N
//   8            S section offsets (u32, from the start of the file)
//   8 + 4 * S    N image entries of 32 bytes: slot byte, 31-byte name
//   ...          command streams; a command is a u32 word plus operand words
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kAnmMagicBytes = 4;
inline constexpr int32_t kAnmMinVersion = 1;
inline constexpr int32_t kAnmMaxVersion = 4;
inline constexpr uint32_t kAnmMaxSections = 10;
inline constexpr uint32_t kAnmEntryBytes = 32;
inline constexpr uint32_t kAnmEntryNameBytes = 31;  // NUL-terminated within the entry
inline constexpr uint32_t kAnmSlots = 10;            // image slots of a player
inline constexpr uint32_t kAnmSlotNameBytes = 64;    // expanded name plus terminator
inline constexpr uint32_t kAnmTemplateParams = 10;
inline constexpr uint32_t kAnmWaitFlags = 64;
inline constexpr uint32_t kAnmFrameMs = 17;           // one player step
// Slot byte: low nibble the image slot, high nibble non-zero = name only.
inline constexpr uint8_t kAnmSlotMask = 0x0F;
inline constexpr uint8_t kAnmNameOnlyBase = 0x10;
// Graphic cache flags of slot images: shared, no border, not tiled.
inline constexpr uint32_t kAnmImageLoadFlags = 0x021;

// Section offsets in the header by version (index = version).
inline constexpr uint32_t kAnmSectionCount[5] = {0, 2, 6, 6, 10};
inline constexpr uint32_t Anm_SectionCount(int32_t version) {
  return (version >= kAnmMinVersion && version <= kAnmMaxVersion) ? kAnmSectionCount[version] : 0;
}
inline constexpr uint32_t Anm_EntriesOffset(int32_t version) {
  return 8 + 4 * Anm_SectionCount(version);
}

// Command words.
enum AnmCommand : uint32_t {
  kAnmEnd = 0,
  kAnmEndAlt = 1,
  kAnmJump = 2,
  kAnmRestart = 3,
  kAnmRandomJump = 4,
  kAnmWait = 5,
  kAnmCopyRectYield = 6,
  kAnmMoveBy = 7,
  kAnmScaleBy = 8,
  kAnmRotateBy = 9,
  kAnmForkYield = 10,
  kAnmYield = 11,
  kAnmAlphaBy = 12,
  kAnmAccelMove = 13,
  kAnmCircleMove = 14,
  kAnmCreateYield = 15,
  kAnmPlaySe = 16,
  kAnmPlayVoice = 17,
  kAnmYieldArg = 18,
  kAnmDeleteSprite = 19,
  kAnmYield20 = 20,
  kAnmYield21 = 21,
  kAnmDeleteChildren = 22,
  kAnmShow = 23,
  kAnmCopyRect = 24,
  kAnmRotateXYZBy = 25,
  kAnmSetSrcOffset = 26,
  kAnmWaitShown = 27,
  kAnmCreate = 28,
  kAnmFork = 29,
  kAnmShake = 30,
  kAnmAccelMoveTo = 31,
  kAnmArcMove = 32,
  kAnmScaleAreaBy = 33,
  kAnmScaleXBy = 34,
  kAnmScaleYBy = 35,
  kAnmBezier2 = 36,
  kAnmBezier3 = 37,
  kAnmColourBy = 38,
  kAnmScaleXYBy = 39,
  kAnmPlaySystemVoice = 40,
  kAnmBlendRectYield = 41,
  kAnmBlendRect = 42,
  kAnmRasterBy = 43,
  kAnmWaitTick = 44,
  kAnmClipBy = 45,
  kAnmChangeBgm = 46,
  kAnmNop = 47,
  kAnmMoveByDiv = 48,
  kAnmScroll = 0x10000000,
  kAnmSetProps = 0x10000001,
  kAnmSkipBlock = 0x10000002,
  kAnmWaitFlag = 0x10000003,
};

// Size in bytes of a command, its word included; 0 for a word that is not a command.
inline constexpr uint32_t Anm_CommandSize(uint32_t word) {
  constexpr uint8_t kSmall[49] = {
      4,  4,  8,  4,  12, 8,  32, 16, 12, 12,  // 0..9
      8,  4,  12, 24, 20, 12, 8,  8,  8,  4,   // 10..19
      4,  4,  4,  8,  32, 20, 12, 4,  12, 8,   // 20..29
      28, 24, 28, 16, 16, 16, 24, 32, 20, 20,  // 30..39
      8,  36, 36, 24, 4,  24, 16, 4,  20,      // 40..48
  };
  if (word < 49) return kSmall[word];
  switch (word) {
    case kAnmScroll: return 16;
    case kAnmSetProps: return 64;
    case kAnmSkipBlock: return 72;
    case kAnmWaitFlag: return 8;
    default: return 0;
  }
}

// The commands that change the sprite's pixels.
inline constexpr bool Anm_IsImageCommand(uint32_t word) {
  return word == kAnmCopyRectYield || word == kAnmCopyRect || word == kAnmBlendRectYield ||
         word == kAnmBlendRect;
}

// Mask bits of kAnmSetProps.
inline constexpr uint32_t kAnmPropSetPos = 0x1;
inline constexpr uint32_t kAnmPropShiftPos = 0x2;
inline constexpr uint32_t kAnmPropScale = 0x4;
inline constexpr uint32_t kAnmPropRotation = 0x8;
inline constexpr uint32_t kAnmPropAlpha = 0x10;
inline constexpr uint32_t kAnmPropRgb = 0x20;
inline constexpr uint32_t kAnmPropSrcOffset = 0x40;
