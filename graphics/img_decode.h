#pragma once
// Image decoding front door: EPA (full and differential), BMP, TGA and the raw
// "TH" form (which also reads the engine's "THUM" thumbnails), into 32-bit
// BGRA blocks or 8-bit index buffers.
//
// Pixel and index blocks are allocated zero-filled with Img_Alloc and freed by
// their owner with Img_Free. Every decoder is given the buffer length and
// checks each header against it; sizes are capped (ImgFormat::kMaxDimension,
// kMaxPixels) and all size arithmetic is done in 64 bits.
#include <cstddef>
#include <cstdint>
#include <vector>

// Zero-filled block of bytes (plus 4 spare bytes, so one-pixel-past reads of
// the old code paths stay inside); null when out of memory or bytes is absurd.
void* Img_Alloc(size_t bytes);
void Img_Free(void* block);

// Images live under "graph\" and default to the pack "archive.dat".
inline constexpr const char* kImgGraphFolder = "graph\\";
inline constexpr const char* kImgDefaultPack = "archive.dat";

// Reads the base image of a differential EPA: baseName is a plain file name
// (already checked: bounded, no path components). The engine's reader opens
// "graph\" + baseName through the file layer with "archive.dat" as the
// default pack; tests and tools put their own in place.
using ImgBaseReader = bool (*)(const char* baseName, std::vector<uint8_t>* out, void* user);
// A null reader puts the engine's own reader back.
void Img_SetBaseReader(ImgBaseReader reader, void* user);
// The engine's reader through the pack and file layer (the default).
bool Img_ReadBaseFromGraph(const char* baseName, std::vector<uint8_t>* out, void* user);

// Reads a whole file through the file layer (File_LoadWhole, default pack
// "archive.dat"); false when it is missing or unreadable.
bool Img_ReadFile(const char* name, std::vector<uint8_t>* out);
// Reads and decodes an image file (a name such as graph\bg01.epa); see
// Tex_DecodeImage. A missing or undecodable file is reported once (File_ReportUnusable).
uint32_t* Img_LoadImage(const char* name, bool border, int* width, int* height, int* bitsPerPixel);

// Width, height and bits per pixel by the header rules, without decoding. A
// differential EPA reports its base image's size and depth (which is what
// decoding yields), so the base's header is read. Outputs may be null.
// False when the buffer is too short for the fields, or a base is missing.
bool Tex_ReadImageSize(const uint8_t* data, size_t size, int* width, int* height, int* bitsPerPixel);

// Decodes any supported buffer into BGRA. out may be a caller block of
// outPixels words (allocated with Img_Alloc) or null to have one allocated.
// With border set the result carries a 1-pixel replicated border and the
// reported size includes it. Returns the pixel block, or null when the format
// or depth is unsupported, the data is malformed, memory runs out or a base
// image is missing. When a block other than out is returned, out has been
// freed; when null is returned, out still belongs to the caller.
uint32_t* Tex_DecodeImage(bool border, const uint8_t* data, size_t size, int* width, int* height,
                          int* bitsPerPixel, uint32_t* out, size_t outPixels);

// Decodes an 8-bit EPA, BMP or TGA image into a new index buffer (width x
// height bytes, rows top-down; the palette is ignored). Null for a BMP, TGA
// or TH image that is not 8-bit; a zero-filled buffer for an EPA image that
// is not 8-bit.
uint8_t* Tex_DecodeIndexedImage(const uint8_t* data, size_t size, int* width, int* height, int* bitsPerPixel);

// A new (width + 2) x (height + 2) copy with each edge pixel replicated
// outwards; null when out of memory or the size is out of range.
uint32_t* Pix_AddBorder(const uint32_t* pixels, int width, int height);
