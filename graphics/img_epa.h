#pragma once
// EPA: the engine's own compressed image format (full or differential).
// Every function takes the buffer length and never reads or writes outside
// the buffers it is given; they keep no state, so any thread may call them.
#include <cstddef>
#include <cstdint>

inline constexpr int kEpaOk = 0;
inline constexpr int kEpaErrMagic = -1;      // not "EP"
inline constexpr int kEpaErrVersion = -2;    // version is not 1
inline constexpr int kEpaErrKind = -3;       // kind or colour code unknown
inline constexpr int kEpaErrMemory = -4;     // work buffer missing, or not 8-bit (indexed decode)
inline constexpr int kEpaErrTruncated = -5;  // header, palette or stream shorter than it claims
inline constexpr int kEpaErrSize = -6;       // dimensions out of range, or output buffer too small
inline constexpr int kEpaErrStream = -7;     // a run past the end or a reference before the start
inline constexpr int kEpaErrBaseName = -8;   // differential base name unterminated or with a path

inline constexpr uint32_t kEpaFlagAlpha = 0x1;  // an alpha plane is present
inline constexpr uint32_t kEpaFlagDiff = 0x2;   // differential image (patch over a base image)

struct EpaHeader {
  uint32_t flags;
  uint32_t width;
  uint32_t height;
  int bitsPerPixel;   // 8, 24 or 32
  int count1;         // bytes 5 and 6 of 8-bit images (0 means 256); 0 otherwise
  int count2;
  char baseName[33];  // 32 characters and a terminator
  uint32_t patchX;
  uint32_t patchY;
  uint8_t colourCode;
  int planes;
  size_t paletteOffset;  // 0 when there is no palette
  size_t streamOffset;
};

// Validates the header (and that the palette fits in size bytes) and fills
// header. A differential base name must be NUL-terminated inside its field,
// non-empty, and a plain file name: no '\', '/' or ':' outside double-byte
// characters, and not "." or "..".
int Epa_ReadHeader(const uint8_t* data, size_t size, EpaHeader* header);

// False when the file's stream is too short to expand into all planes even
// at the best possible ratio, so callers need not allocate for it.
bool Epa_StreamCanFill(const EpaHeader& header, size_t fileSize);

// Expands stream into out until width x rowsTimesPlanes bytes are produced.
// outSize must hold them. Fails with kEpaErrTruncated when the stream ends
// early and kEpaErrStream for a run past the end or a reference before the
// start of the output (or a distance that is not positive).
int Epa_Decompress(const uint8_t* stream, size_t streamSize, uint8_t* out, size_t outSize, uint32_t width,
                   uint64_t rowsTimesPlanes);

// Decodes the pixels stored in the file (for a differential image: the
// patch alone) into out, which holds outPixels BGRA words.
int Epa_DecodeToBgra(const uint8_t* data, size_t size, uint32_t* out, size_t outPixels);

// Decodes the index plane of an 8-bit image into out (width x height bytes);
// kEpaErrMemory when the image is not 8-bit.
int Epa_DecodeIndexed(const uint8_t* data, size_t size, uint8_t* out, size_t outSize);
