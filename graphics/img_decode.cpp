// Image decoding front door.
//   [Blocks]        Img_Alloc, Img_Free, Pix_AddBorder
//   [Base images]   the reader hook for differential EPA images
//   [Headers]       one parser per container, each checked against the size
//   [Decoding]      Tex_ReadImageSize, Tex_DecodeImage, Tex_DecodeIndexedImage
//
// [SECTION] Blocks
// [SECTION] Base images
// [SECTION] Headers
// [SECTION] Decoding
#include "graphics/img_decode.h"

#include <mutex>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/file_layer.h"
#include "graphics/img_epa.h"
#include "graphics/img_format.h"

using namespace ImgFormat;

// [SECTION] Blocks

void* Img_Alloc(size_t bytes) {
  // Bordered blocks are the largest: (w + 2) x (h + 2) pixels.
  if (bytes > (kMaxPixels + 4 * kMaxDimension + 4) * 4) return nullptr;
  // The cap above keeps bytes + 4 from wrapping. A request for 0 bytes still yields a real 4-byte
  // block, so null always means failure here.
  return std::calloc(1, bytes + 4);
}

// Null is accepted, and the failure and cleanup paths below rely on that to free blocks that may
// never have been allocated.
void Img_Free(void* block) { std::free(block); }

// The input is only read and stays with its owner. The result is a separate block; for example a 2
// x 1 picture "a b" becomes 4 x 3, with "a a b b" in all three rows.
uint32_t* Pix_AddBorder(const uint32_t* pixels, int width, int height) {
  if (!pixels || width < 1 || height < 1 || !SizeAllowed(width, height)) return nullptr;
  const size_t bw = static_cast<size_t>(width) + 2;
  const size_t bh = static_cast<size_t>(height) + 2;
  uint32_t* out = static_cast<uint32_t*>(Img_Alloc(bw * bh * 4));
  if (!out) return nullptr;
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    const uint32_t* src = pixels + y * width;
    uint32_t* dst = out + (y + 1) * bw;
    dst[0] = src[0];
    std::memcpy(dst + 1, src, static_cast<size_t>(width) * 4);
    dst[bw - 1] = src[width - 1];
  }
  // The top and bottom border rows are copied from finished neighbours that already carry their
  // side pixels, which also fills the four corners. Done before the loop, these copies would only
  // move zeros.
  std::memcpy(out, out + bw, bw * 4);
  std::memcpy(out + (bh - 1) * bw, out + (bh - 2) * bw, bw * 4);
  return out;
}

// [SECTION] Base images

namespace {

// Set at start-up (or by a test) and read by every decoding thread; the pair
// is copied under the lock so a reader never sees one half of a change.
std::mutex g_baseReaderLock;
// Statically set to the engine's reader, so differential images can be decoded without any earlier
// call to Img_SetBaseReader.
ImgBaseReader g_baseReader = &Img_ReadBaseFromGraph;
void* g_baseReaderUser = nullptr;

bool ReadBase(const char* name, std::vector<uint8_t>* out) {
  ImgBaseReader reader;
  void* user;
  {
    std::lock_guard<std::mutex> hold(g_baseReaderLock);
    reader = g_baseReader;
    user = g_baseReaderUser;
  }
  // The reader runs after the lock is released, so slow file access does not hold up other
  // decoding threads. A call already under way keeps using the old pair after a change, so the old
  // user data must outlive it.
  return reader && reader(name, out, user);
}

}  // namespace

void Img_SetBaseReader(ImgBaseReader reader, void* user) {
  std::lock_guard<std::mutex> hold(g_baseReaderLock);
  g_baseReader = reader ? reader : &Img_ReadBaseFromGraph;
  // The engine's reader ignores user, so the pointer is dropped along with the custom reader
  // instead of being kept around.
  g_baseReaderUser = reader ? user : nullptr;
}

bool Img_ReadBaseFromGraph(const char* baseName, std::vector<uint8_t>* out, void* user) {
  (void)user;
  if (!baseName || !out) return false;
  const std::string name = std::string(kImgGraphFolder) + baseName;
  return Img_ReadFile(name.c_str(), out);
}

bool Img_ReadFile(const char* name, std::vector<uint8_t>* out) {
  if (!name || !out) return false;
  uint32_t size = 0;
  uint8_t* bytes = File_LoadWhole(name, kImgDefaultPack, &size);
  if (!bytes) return false;
  // The bytes are copied so that the file layer's block can be given back right here. Whatever the
  // vector held before is replaced; on failure it is left as it was.
  out->assign(bytes, bytes + size);
  File_FreeWhole(bytes);
  return true;
}

uint32_t* Img_LoadImage(const char* name, bool border, int* width, int* height, int* bitsPerPixel) {
  std::vector<uint8_t> bytes;
  if (!Img_ReadFile(name, &bytes)) {
    File_ReportUnusable(name, "missing");
    return nullptr;
  }
  // No output block is passed, so the result is freshly allocated and the caller frees it with
  // Img_Free. An empty file fails here and is reported as undecodable, not as missing.
  uint32_t* px = Tex_DecodeImage(border, bytes.data(), bytes.size(), width, height, bitsPerPixel, nullptr, 0);
  if (!px) File_ReportUnusable(name, "cannot be decoded");
  return px;
}

// [SECTION] Headers

namespace {

enum class Container { Epa, Bmp, Th, Tga };

// TGA has no leading signature, so it is the fallback for anything unrecognised, even an empty
// buffer. The header length and range checks that follow have to turn such data away.
Container Classify(const uint8_t* data, size_t size) {
  if (size >= 2 && data[0] == kEpaMagic0 && data[1] == kEpaMagic1) return Container::Epa;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return Container::Bmp;
  if (size >= 2 && data[0] == 'T' && data[1] == 'H') return Container::Th;
  return Container::Tga;
}

// A raster container: pixels of bpp bits, rows of rowBytes starting at
// offset, bottom-up or top-down.
struct Raster {
  uint32_t width;
  uint32_t height;
  int bpp;
  size_t offset;
  // Distance between stored rows, which can exceed the pixel bytes of a row when the container
  // pads them.
  size_t rowBytes;
  bool bottomUp;
};

// Reads the fields only (for size queries); false when the buffer is too short.
bool ReadRasterFields(Container kind, const uint8_t* data, size_t size, Raster* r) {
  switch (kind) {
    case Container::Bmp:
      if (size < kBmpMinHeader) return false;
      r->offset = Read32(data + kBmpPixelOffsetField);
      r->width = Read32(data + kBmpWidthField);
      r->height = Read32(data + kBmpHeightField);
      r->bpp = Read16(data + kBmpBppField);
      r->bottomUp = true;
      // BMP rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits hold 9 bytes but take up
      // 12.
      r->rowBytes = static_cast<size_t>(BmpRowBytes(r->width, static_cast<uint32_t>(r->bpp)));
      return true;
    case Container::Th:
      if (size < kThHeaderSize) return false;
      r->width = Read16(data + kThWidthField);
      r->height = Read16(data + kThHeightField);
      r->bpp = 32;
      r->offset = kThHeaderSize;
      r->rowBytes = static_cast<size_t>(r->width) * 4;
      r->bottomUp = false;
      return true;
    case Container::Tga:
      if (size < kTgaHeaderSize) return false;
      r->width = Read16(data + kTgaWidthField);
      r->height = Read16(data + kTgaHeightField);
      r->bpp = data[kTgaBppField];
      r->offset = kTgaHeaderSize;
      r->rowBytes = static_cast<size_t>(r->width) * static_cast<size_t>(r->bpp / 8);
      r->bottomUp = true;
      return true;
    case Container::Epa:
      // EPA has its own header parser, so it ends in the false below.
      break;
  }
  return false;
}

// Fields plus the checks that make copying safe: a size in range, a depth of
// 8, 24 or 32 bits, and every row inside the buffer.
bool ReadRaster(Container kind, const uint8_t* data, size_t size, Raster* r) {
  if (!ReadRasterFields(kind, data, size, r)) return false;
  // Must come before the arithmetic below, which relies on width and height being in range.
  if (!SizeAllowed(r->width, r->height)) return false;
  if (r->bpp != 8 && r->bpp != 24 && r->bpp != 32) return false;
  const uint64_t lastRow = static_cast<uint64_t>(r->width) * (r->bpp / 8);
  // The last row counts only its pixels, so a file lacking the final padding still passes. A 3 x 2
  // BMP at 24 bits with its pixels at offset 54 needs 54 + 12 + 9 = 75 bytes.
  const uint64_t need = static_cast<uint64_t>(r->offset) + static_cast<uint64_t>(r->rowBytes) * (r->height - 1) + lastRow;
  return need <= size;
}

// Writes tightly packed rows, top row first. Depths other than 32 are read as 3 bytes per pixel,
// so callers must have refused 8-bit images already.
void CopyRasterBgra(const uint8_t* data, const Raster& r, uint32_t* out) {
  const size_t w = r.width;
  for (size_t row = 0; row < r.height; ++row) {
    // With 3 bottom-up rows, output row 0 comes from stored row 2, row 1 from row 1 and row 2 from
    // row 0.
    const size_t srcRow = r.bottomUp ? r.height - 1 - row : row;
    const uint8_t* s = data + r.offset + srcRow * r.rowBytes;
    uint32_t* d = out + row * w;
    if (r.bpp == 32) {
      std::memcpy(d, s, w * 4);
    } else {
      // 24-bit pixels become opaque: the bytes 10 20 30 (hex) give 0xFF302010. The 32-bit branch
      // keeps the stored alpha instead.
      for (size_t x = 0; x < w; ++x, s += 3) d[x] = s[0] | (uint32_t{s[1]} << 8) | (uint32_t{s[2]} << 16) | 0xFF000000u;
    }
  }
}

uint32_t* AllocPixels(uint64_t pixels) { return static_cast<uint32_t*>(Img_Alloc(static_cast<size_t>(pixels) * 4)); }

// Decodes a differential EPA: the patch over its base image.
uint32_t* DecodeDifferential(const uint8_t* data, size_t size, const EpaHeader& patch, int* width, int* height,
                             int* bpp) {
  std::vector<uint8_t> baseFile;
  if (!ReadBase(patch.baseName, &baseFile)) return nullptr;
  EpaHeader base;
  if (Epa_ReadHeader(baseFile.data(), baseFile.size(), &base) != kEpaOk) return nullptr;
  // Both streams are checked before any block is allocated, so a refusal here has nothing to
  // release.
  if (!Epa_StreamCanFill(patch, size) || !Epa_StreamCanFill(base, baseFile.size())) return nullptr;
  // The patch must lie wholly inside the base, or the row copies below would write past its block.
  // The sums are 64-bit so they cannot wrap; a patch at x 600 that is 40 wide just fits a base of
  // width 640.
  if (static_cast<uint64_t>(patch.patchX) + patch.width > base.width ||
      static_cast<uint64_t>(patch.patchY) + patch.height > base.height)
    return nullptr;

  const uint64_t patchPixels = static_cast<uint64_t>(patch.width) * patch.height;
  const uint64_t basePixels = static_cast<uint64_t>(base.width) * base.height;
  uint32_t* patchBlock = AllocPixels(patchPixels);
  if (!patchBlock) return nullptr;
  if (Epa_DecodeToBgra(data, size, patchBlock, patchPixels) != kEpaOk) {
    Img_Free(patchBlock);
    return nullptr;
  }
  // The base is decoded as it is stored, even when it is a patch itself.
  uint32_t* baseBlock = AllocPixels(basePixels);
  // A failed allocation stops the test before the decoder is called, and both cases share one
  // cleanup because freeing null does nothing.
  if (!baseBlock || Epa_DecodeToBgra(baseFile.data(), baseFile.size(), baseBlock, basePixels) != kEpaOk) {
    Img_Free(patchBlock);
    Img_Free(baseBlock);
    return nullptr;
  }
  // Patch pixels replace base pixels outright, alpha included, with no blending. At patch position
  // (10, 5) on a base 640 wide, row 0 lands at word 5 * 640 + 10 = 3210.
  for (size_t row = 0; row < patch.height; ++row)
    std::memcpy(baseBlock + (patch.patchY + row) * base.width + patch.patchX, patchBlock + row * patch.width,
                static_cast<size_t>(patch.width) * 4);
  Img_Free(patchBlock);
  *width = static_cast<int>(base.width);
  *height = static_cast<int>(base.height);
  *bpp = base.bitsPerPixel;
  return baseBlock;
}

}  // namespace

// [SECTION] Decoding

bool Tex_ReadImageSize(const uint8_t* data, size_t size, int* width, int* height, int* bitsPerPixel) {
  if (!data) return false;
  int w = 0, h = 0, bpp = 0;
  const Container kind = Classify(data, size);
  if (kind == Container::Epa) {
    EpaHeader hd;
    if (Epa_ReadHeader(data, size, &hd) != kEpaOk) return false;
    if (hd.flags & kEpaFlagDiff) {
      std::vector<uint8_t> baseFile;
      EpaHeader base;
      if (!ReadBase(hd.baseName, &baseFile) || Epa_ReadHeader(baseFile.data(), baseFile.size(), &base) != kEpaOk)
        return false;
      // Only one level is followed: if the base is a patch too, its own header is reported.
      // DecodeDifferential treats it the same way, so both give the same size.
      hd = base;
    }
    w = static_cast<int>(hd.width);
    h = static_cast<int>(hd.height);
    bpp = hd.bitsPerPixel;
  } else {
    Raster r;
    // Range, depth and row bounds are not checked here, so a reported size does not promise that
    // Tex_DecodeImage will accept the image.
    if (!ReadRasterFields(kind, data, size, &r)) return false;
    w = static_cast<int>(r.width);
    h = static_cast<int>(r.height);
    bpp = r.bpp;
  }
  // Reached only on success; after a failure the outputs keep their old values.
  if (width) *width = w;
  if (height) *height = h;
  if (bitsPerPixel) *bitsPerPixel = bpp;
  return true;
}

uint32_t* Tex_DecodeImage(bool border, const uint8_t* data, size_t size, int* width, int* height,
                          int* bitsPerPixel, uint32_t* out, size_t outPixels) {
  if (!data) return nullptr;
  int w = 0, h = 0, bpp = 0;
  uint32_t* block = nullptr;
  const Container kind = Classify(data, size);
  if (kind == Container::Epa) {
    EpaHeader hd;
    if (Epa_ReadHeader(data, size, &hd) != kEpaOk) return nullptr;
    if (hd.flags & kEpaFlagDiff) {
      // The size comes from the base image, so this path allocates its own block and never decodes
      // into out.
      block = DecodeDifferential(data, size, hd, &w, &h, &bpp);
      if (!block) return nullptr;
    } else {
      w = static_cast<int>(hd.width);
      h = static_cast<int>(hd.height);
      bpp = hd.bitsPerPixel;
      const uint64_t pixels = static_cast<uint64_t>(w) * h;
      if (!Epa_StreamCanFill(hd, size)) return nullptr;
      // The caller's block is reused only when it is large enough. From here on, block == out
      // means the memory belongs to the caller and must not be freed on failure.
      block = (out && outPixels >= pixels) ? out : AllocPixels(pixels);
      if (!block) return nullptr;
      if (Epa_DecodeToBgra(data, size, block, pixels) != kEpaOk) {
        // out may be partly overwritten by now, but it stays with the caller.
        if (block != out) Img_Free(block);
        return nullptr;
      }
    }
  } else {
    Raster r;
    // 8-bit rasters hold palette indices, which this path does not resolve; Tex_DecodeIndexedImage
    // reads them.
    if (!ReadRaster(kind, data, size, &r) || r.bpp == 8) return nullptr;
    w = static_cast<int>(r.width);
    h = static_cast<int>(r.height);
    bpp = r.bpp;
    const uint64_t pixels = static_cast<uint64_t>(w) * h;
    block = (out && outPixels >= pixels) ? out : AllocPixels(pixels);
    if (!block) return nullptr;
    CopyRasterBgra(data, r, block);
  }

  if (border) {
    // The border needs a larger block, so out is never the one returned when border is set. A 640
    // x 480 image is reported as 642 x 482.
    uint32_t* bordered = Pix_AddBorder(block, w, h);
    if (!bordered) {
      if (block != out) Img_Free(block);
      return nullptr;
    }
    // If the unbordered pixels are in out, they are left for the release below; freeing them here
    // as well would free the block twice.
    if (block != out) Img_Free(block);
    block = bordered;
    w += 2;
    h += 2;
  }
  // Placed after the last failure return, because out passes to this function only on success. A
  // null out is harmless here.
  if (block != out) Img_Free(out);
  if (width) *width = w;
  if (height) *height = h;
  if (bitsPerPixel) *bitsPerPixel = bpp;
  return block;
}

uint8_t* Tex_DecodeIndexedImage(const uint8_t* data, size_t size, int* width, int* height, int* bitsPerPixel) {
  if (!data) return nullptr;
  const Container kind = Classify(data, size);
  uint8_t* block = nullptr;
  int w = 0, h = 0, bpp = 0;
  if (kind == Container::Epa) {
    EpaHeader hd;
    if (Epa_ReadHeader(data, size, &hd) != kEpaOk) return nullptr;
    w = static_cast<int>(hd.width);
    h = static_cast<int>(hd.height);
    bpp = hd.bitsPerPixel;
    const size_t pixels = static_cast<size_t>(hd.width) * hd.height;
    // Only 8-bit EPA streams are checked and decoded. For other depths the zero-filled block is
    // returned untouched, and the reported depth lets the caller tell the two apart.
    if (bpp == 8 && !Epa_StreamCanFill(hd, size)) return nullptr;
    block = static_cast<uint8_t*>(Img_Alloc(pixels));
    if (!block) return nullptr;
    if (bpp == 8 && Epa_DecodeIndexed(data, size, block, pixels) != kEpaOk) {
      Img_Free(block);
      return nullptr;
    }
  } else {
    Raster r;
    // The TH form is always read as 32-bit, so it can never hold indices.
    if (kind == Container::Th || !ReadRaster(kind, data, size, &r) || r.bpp != 8) return nullptr;
    w = static_cast<int>(r.width);
    h = static_cast<int>(r.height);
    bpp = 8;
    block = static_cast<uint8_t*>(Img_Alloc(static_cast<size_t>(r.width) * r.height));
    if (!block) return nullptr;
    // The flip is fixed because both containers that get here, BMP and TGA, are read as bottom-up.
    // Copying only width bytes drops the padding: a BMP row of 5 indices takes 8 bytes in the file
    // and 5 in the block.
    for (size_t row = 0; row < r.height; ++row)
      std::memcpy(block + row * r.width, data + r.offset + (r.height - 1 - row) * r.rowBytes, r.width);
  }
  if (width) *width = w;
  if (height) *height = h;
  if (bitsPerPixel) *bitsPerPixel = bpp;
  return block;
}
