#include "graphics/img_save.h"

#include "core/base/file_layer.h"
#include "graphics/gcache.h"
#include "graphics/img_decode.h"

int Img_SaveEntryPixels(const GraphicCacheEntry* entry, const char* path, const void* header, uint32_t headerSize) {
  if (!path) return 0;
  int32_t w = 0, h = 0;
  uint32_t* px = Tex_CopyPixelsOut(entry, &w, &h);
  if (!px) return 0;
  const uint32_t bytes = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4;
  // Header and pixels go through one temporary file, so a reader never sees
  // a header without its pixels.
  if (header)
    File_WriteTwoParts(path, header, headerSize, px, bytes);
  else
    File_Append(path, px, bytes);
  Img_Free(px);
  return 1;
}

