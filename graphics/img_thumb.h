#pragma once
// "THUM" thumbnail files (".gra"): a 16-byte header ("THUM", 0, width,
// height) and width x height BGRA pixels, rows top-down, no padding. They are
// read back by the "TH" rule of Tex_DecodeImage. Paths are game names (or
// absolute paths) mapped onto real files by the file layer.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kThumHeaderSize = 16;

// Fills the 16 header bytes for a canvas of width x height.
void Img_MakeThumHeader(uint32_t width, uint32_t height, uint8_t out[kThumHeaderSize]);

// Writes a whole thumbnail file (header and pixels, pitch in pixels) through
// a temporary file renamed over path. False when it cannot be written.
bool Img_WriteThumFile(const std::string& path, uint32_t width, uint32_t height, const uint32_t* pixels,
                       size_t pitchPixels);

// Puts a width x height piece (pitch in pixels) at (x, y) of the canvas file
// at path. A file that does not exist, or that is shorter than the canvas, is
// first made into a canvas of transparent black with a "THUM" header for
// canvasWidth x canvasHeight; an existing header is kept. The parts of the
// piece outside the canvas are left out, so a piece never spills into the
// next row. The file is rewritten through a temporary file renamed over it.
// False when the file cannot be read, made or written.
bool Img_WriteThumbnailRows(const std::string& path, uint32_t canvasWidth, uint32_t canvasHeight,
                            const uint32_t* pixels, uint32_t width, uint32_t height, size_t pitchPixels, int x, int y);
