#pragma once
// Writing a graphic cache entry's pixels to a file (save-screen thumbnails): an
// optional header (e.g. a "THUM" header) and then width x height BGRA pixels
// of the entry, without its border.
#include <cstdint>

struct GraphicCacheEntry;

// With a header: the file is made anew holding the header and the pixels;
// without one the pixels are appended to the file. Returns 1, or 0 when the
// entry has no pixels (a failed write is not reported, as callers expect).
int Img_SaveEntryPixels(const GraphicCacheEntry* entry, const char* path, const void* header, uint32_t headerSize);
