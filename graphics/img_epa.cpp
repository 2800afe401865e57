/*
 * Turns EPA data into pixels in two stages. Epa_ReadHeader checks the fixed fields and works out
 * where the palette and the stream start, then Epa_Decompress expands the stream of literals and
 * back-references into planes stored one after another. Both decode entry points follow that order
 * and compare the stream length with its largest possible output before they allocate. One then
 * merges the planes into 32-bit pixels, the other keeps the index plane. Error codes from either
 * stage are passed up unchanged.
 */
#include "graphics/img_epa.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "graphics/img_format.h"

using namespace ImgFormat;

namespace {

// Lead bytes of Shift-JIS pairs. The gap between the two ranges holds the single-byte katakana,
// which must not swallow the byte after them.
bool IsSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The base name is later joined to "graph\"; a separator or drive colon in it
// could reach outside that folder. Trail bytes of double-byte characters may
// be 0x5C and are not separators.
bool BaseNameIsPlain(const char* name) {
  size_t len = std::strlen(name);
  if (len == 0) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (size_t i = 0; i < len; ++i) {
    uint8_t b = static_cast<uint8_t>(name[i]);
    // A lead byte that ends the name has no partner to skip, so it falls through to the separator
    // test as a single byte.
    if (IsSjisLead(b) && i + 1 < len) {
      ++i;
      continue;
    }
    if (b == '\\' || b == '/' || b == ':') return false;
  }
  return true;
}

// Most output a stream of n bytes can expand to: every two bytes a long
// back-reference of the longest length.
uint64_t MaxExpansion(size_t streamSize) { return (static_cast<uint64_t>(streamSize) / 2 + 1) * kEpaMaxLongRun; }

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

}  // namespace

int Epa_ReadHeader(const uint8_t* data, size_t size, EpaHeader* header) {
  if (!data || !header) return kEpaErrTruncated;
  // Two bytes are enough to test the magic, so a tiny file of another format reports kEpaErrMagic
  // and just a short EPA file reports kEpaErrTruncated.
  if (size < 2) return kEpaErrTruncated;
  if (data[0] != kEpaMagic0 || data[1] != kEpaMagic1) return kEpaErrMagic;
  if (size < kEpaFullHeaderSize) return kEpaErrTruncated;
  if (data[2] != kEpaVersion) return kEpaErrVersion;
  const uint8_t kind = data[3];
  const uint8_t code = data[4];
  if ((kind != kEpaKindFull && kind != kEpaKindDiff) || EpaPlanes(code) == 0) return kEpaErrKind;

  // Filled locally and copied out at the end, so the caller's header is unchanged on every error
  // return.
  EpaHeader h{};
  h.colourCode = code;
  h.planes = EpaPlanes(code);
  h.bitsPerPixel = EpaBitsPerPixel(code);
  h.width = Read32(data + 8);
  h.height = Read32(data + 12);
  // Later size arithmetic depends on this limit: at most 64M pixels times 4 planes, or 256 MB.
  if (!SizeAllowed(h.width, h.height)) return kEpaErrSize;
  if (h.bitsPerPixel == 8) {
    h.count1 = data[5] ? data[5] : 256;
    h.count2 = data[6] ? data[6] : 256;
  }
  if (code == kEpaCode8Alpha || code == kEpaCode32) h.flags |= kEpaFlagAlpha;

  size_t headerSize = kEpaFullHeaderSize;
  if (kind == kEpaKindDiff) {
    headerSize = kEpaDiffHeaderSize;
    if (size < headerSize) return kEpaErrTruncated;
    h.flags |= kEpaFlagDiff;
    h.patchX = Read32(data + 16);
    h.patchY = Read32(data + 20);
    const uint8_t* name = data + kEpaBaseNameOffset;
    // The search stops at the field's 32 bytes, so the longest accepted name is 31 bytes and the
    // copy below, terminator included, fits baseName.
    const void* nul = std::memchr(name, 0, kEpaBaseNameSize);
    if (!nul) return kEpaErrBaseName;
    std::memcpy(h.baseName, name, static_cast<const uint8_t*>(nul) - name + 1);
    if (!BaseNameIsPlain(h.baseName)) return kEpaErrBaseName;
  }
  if (h.bitsPerPixel == 8) {
    h.paletteOffset = headerSize;
    // The subtraction cannot wrap, because size has already been checked against headerSize for
    // both kinds.
    if (size - headerSize < kEpaPaletteSize) return kEpaErrTruncated;
    headerSize += kEpaPaletteSize;
  }
  // An 8-bit differential image has its palette at 56 and its stream at 56 + 768 = 824; a full
  // 24-bit image has its stream at 16.
  h.streamOffset = headerSize;
  *header = h;
  return kEpaOk;
}

// A cheap lower bound, not proof that the stream decodes. A 1024 x 614 image with 3 planes needs
// 1886208 bytes, which takes 922 runs of 2047, so streams under 1842 bytes are refused.
bool Epa_StreamCanFill(const EpaHeader& h, size_t fileSize) {
  if (fileSize < h.streamOffset) return false;
  const uint64_t planeBytes = static_cast<uint64_t>(h.width) * h.height * h.planes;
  return planeBytes <= MaxExpansion(fileSize - h.streamOffset);
}

int Epa_Decompress(const uint8_t* stream, size_t streamSize, uint8_t* out, size_t outSize, uint32_t width,
                   uint64_t rowsTimesPlanes) {
  const uint64_t total64 = static_cast<uint64_t>(width) * rowsTimesPlanes;
  if (total64 > outSize) return kEpaErrSize;
  const size_t total = static_cast<size_t>(total64);
  // Distances depend on the width, so they are worked out once per call. Narrow images can give
  // zero or negative ones: for width 1, w - 1 is 0 and w - 2 is -1.
  int64_t distance[16];
  for (int n = 0; n < 16; ++n) distance[n] = EpaDistance(n, width);

  size_t pos = 0;
  size_t in = 0;
  while (pos < total) {
    if (in >= streamSize) return kEpaErrTruncated;
    const uint8_t c = stream[in++];
    // Literal: the control byte is itself the count. A count of 0 writes nothing but still uses up
    // a byte, so the loop cannot stall.
    if (c < 0x10) {
      // Both limits compare against what remains instead of adding to a position, so they cannot
      // overflow.
      if (c > streamSize - in) return kEpaErrTruncated;
      if (c > total - pos) return kEpaErrStream;
      std::memcpy(out + pos, stream + in, c);
      in += c;
      pos += c;
      continue;
    }
    // Back-reference: the high nibble picks the distance and the low bits give the length. For
    // example 0x2B 0x10 has nibble 2 (one row up), bit 3 set and low bits 3, so the length is 3 x
    // 256 + 16 = 784.
    size_t len = c & 7;
    if (c & 8) {
      if (in >= streamSize) return kEpaErrTruncated;
      len = (len << 8) | stream[in++];
    }
    const int64_t d = distance[c >> 4];
    // The sign has to be tested before the cast, which would turn a negative distance into a huge
    // one.
    if (d <= 0 || static_cast<uint64_t>(d) > pos) return kEpaErrStream;
    if (len > total - pos) return kEpaErrStream;
    uint8_t* dst = out + pos;
    const size_t dist = static_cast<size_t>(d);
    if (dist >= len) {
      std::memcpy(dst, dst - dist, len);
    } else if (dist == 1) {
      std::memset(dst, dst[-1], len);
    } else if (dist >= 16) {
      // Overlapping run: copying in chunks of the distance repeats the
      // pattern exactly as the byte-wise copy would.
      size_t done = 0;
      // For distance 16 and length 40 the chunks are 16, 16 and 8 bytes. No chunk is longer than
      // the distance, so source and destination of one memcpy never overlap.
      while (done < len) {
        size_t n = len - done < dist ? len - done : dist;
        std::memcpy(dst + done, dst + done - dist, n);
        done += n;
      }
    } else {
      // Distances 2 to 15 with overlap: going forward byte by byte lets the run read bytes it has
      // just written, which is what repeats the pattern.
      const uint8_t* src = dst - dist;
      for (size_t i = 0; i < len; ++i) dst[i] = src[i];
    }
    pos += len;
  }
  // Stream bytes left over once the output is full are ignored.
  return kEpaOk;
}

int Epa_DecodeToBgra(const uint8_t* data, size_t size, uint32_t* out, size_t outPixels) {
  EpaHeader h;
  int rc = Epa_ReadHeader(data, size, &h);
  if (rc != kEpaOk) return rc;
  const size_t pixels = static_cast<size_t>(h.width) * h.height;
  if (!out || outPixels < pixels) return kEpaErrSize;
  const uint64_t planeBytes = static_cast<uint64_t>(pixels) * h.planes;
  const size_t streamSize = size - h.streamOffset;
  if (planeBytes > MaxExpansion(streamSize)) return kEpaErrTruncated;

  std::unique_ptr<uint8_t, FreeDeleter> work(static_cast<uint8_t*>(std::malloc(planeBytes ? planeBytes : 1)));
  if (!work) return kEpaErrMemory;
  rc = Epa_Decompress(data + h.streamOffset, streamSize, work.get(), planeBytes, h.width,
                      static_cast<uint64_t>(h.height) * h.planes);
  if (rc != kEpaOk) return rc;

  // Plane n starts at n x pixels. Each case below reads just the planes its colour code has.
  const uint8_t* p0 = work.get();
  const uint8_t* p1 = p0 + pixels;
  const uint8_t* p2 = p1 + pixels;
  const uint8_t* p3 = p2 + pixels;
  switch (h.colourCode) {
    case kEpaCode24:
      for (size_t i = 0; i < pixels; ++i)
        out[i] = p0[i] | (uint32_t{p1[i]} << 8) | (uint32_t{p2[i]} << 16) | 0xFF000000u;
      break;
    case kEpaCode32:
      for (size_t i = 0; i < pixels; ++i)
        out[i] = p0[i] | (uint32_t{p1[i]} << 8) | (uint32_t{p2[i]} << 16) | (uint32_t{p3[i]} << 24);
      break;
    // Codes 0 and 4 end up here, as Epa_ReadHeader has refused unknown ones. Palette entries keep
    // a zero top byte so that alpha can be ORed in.
    default: {
      uint32_t palette[256];
      const uint8_t* pal = data + h.paletteOffset;
      for (int i = 0; i < 256; ++i)
        palette[i] = pal[i * 3] | (uint32_t{pal[i * 3 + 1]} << 8) | (uint32_t{pal[i * 3 + 2]} << 16);
      if (h.colourCode == kEpaCode8Alpha) {
        for (size_t i = 0; i < pixels; ++i) out[i] = palette[p0[i]] | (uint32_t{p1[i]} << 24);
      } else {
        for (size_t i = 0; i < pixels; ++i) out[i] = palette[p0[i]] | 0xFF000000u;
      }
      break;
    }
  }
  return kEpaOk;
}

int Epa_DecodeIndexed(const uint8_t* data, size_t size, uint8_t* out, size_t outSize) {
  EpaHeader h;
  int rc = Epa_ReadHeader(data, size, &h);
  if (rc != kEpaOk) return rc;
  if (h.bitsPerPixel != 8) return kEpaErrMemory;
  const uint64_t pixels = static_cast<uint64_t>(h.width) * h.height;
  if (!out || outSize < pixels) return kEpaErrSize;
  const size_t streamSize = size - h.streamOffset;
  const uint64_t planeBytes = pixels * h.planes;
  if (planeBytes > MaxExpansion(streamSize)) return kEpaErrTruncated;
  // A single plane is expanded straight into out, so a failing stream can leave it partly written;
  // the two-plane path below touches out only on success.
  if (h.planes == 1) return Epa_Decompress(data + h.streamOffset, streamSize, out, outSize, h.width, h.height);
  // The stream does not restart between planes, so a run may cross from the
  // index plane into the alpha plane: expand both and keep the first.
  std::unique_ptr<uint8_t, FreeDeleter> work(static_cast<uint8_t*>(std::malloc(planeBytes)));
  if (!work) return kEpaErrMemory;
  rc = Epa_Decompress(data + h.streamOffset, streamSize, work.get(), planeBytes, h.width,
                      static_cast<uint64_t>(h.height) * h.planes);
  if (rc != kEpaOk) return rc;
  std::memcpy(out, work.get(), pixels);
  return kEpaOk;
}
