// PNG reading for the picture converter.
//   [Inflate]   DEFLATE decoding with canonical Huffman tables
//   [Chunks]    signature, CRC-checked chunks, zlib wrapper with Adler-32
//   [Pixels]    unfiltering and every colour type / bit depth into BGRA
//
// [SECTION] Inflate
// [SECTION] Chunks
#include "tools/img_png.h"

#include <cstring>

#include "graphics/img_format.h"

// [SECTION] Inflate

namespace {

constexpr int kMaxBits = 15;

struct BitReader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  uint32_t buffer = 0;
  int count = 0;
  bool failed = false;

  int Bits(int n) {
    while (count < n) {
      if (pos >= size) {
        failed = true;
        return 0;
      }
      buffer |= static_cast<uint32_t>(data[pos++]) << count;
      count += 8;
    }
    const int v = static_cast<int>(buffer & ((1u << n) - 1));
    buffer >>= n;
    count -= n;
    return v;
  }
};

struct Huffman {
  short count[kMaxBits + 1];
  short symbol[288];
};

// Builds the canonical code; 0 complete, > 0 incomplete, < 0 over-subscribed.
int Build(Huffman* h, const short* lengths, int n) {
  std::memset(h->count, 0, sizeof h->count);
  for (int i = 0; i < n; ++i) h->count[lengths[i]]++;
  if (h->count[0] == n) return 0;
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left <<= 1;
    left -= h->count[len];
    if (left < 0) return left;
  }
  short offs[kMaxBits + 1];
  offs[1] = 0;
  for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = static_cast<short>(offs[len] + h->count[len]);
  for (int i = 0; i < n; ++i)
    if (lengths[i] != 0) h->symbol[offs[lengths[i]]++] = static_cast<short>(i);
  return left;
}

int Decode(BitReader* in, const Huffman& h) {
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    code |= in->Bits(1);
    if (in->failed) return -1;
    const int count = h.count[len];
    if (code - count < first) return h.symbol[index + (code - first)];
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  return -1;
}

constexpr short kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr short kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr short kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr short kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool Codes(BitReader* in, const Huffman& lens, const Huffman& dists, std::vector<uint8_t>* out, size_t maxOut) {
  for (;;) {
    int sym = Decode(in, lens);
    if (sym < 0) return false;
    if (sym < 256) {
      if (out->size() >= maxOut) return false;
      out->push_back(static_cast<uint8_t>(sym));
      continue;
    }
    if (sym == 256) return true;
    sym -= 257;
    if (sym >= 29) return false;
    const size_t len = static_cast<size_t>(kLengthBase[sym] + in->Bits(kLengthExtra[sym]));
    const int dsym = Decode(in, dists);
    if (dsym < 0 || dsym >= 30) return false;
    const size_t dist = static_cast<size_t>(kDistBase[dsym] + in->Bits(kDistExtra[dsym]));
    if (in->failed || dist > out->size() || len > maxOut - out->size()) return false;
    const size_t from = out->size() - dist;
    for (size_t i = 0; i < len; ++i) out->push_back((*out)[from + i]);
  }
}

bool Stored(BitReader* in, std::vector<uint8_t>* out, size_t maxOut) {
  in->buffer = 0;
  in->count = 0;
  if (in->size - in->pos < 4) return false;
  const uint8_t* p = in->data + in->pos;
  const unsigned len = p[0] | (p[1] << 8);
  const unsigned nlen = p[2] | (p[3] << 8);
  if (len != (~nlen & 0xFFFF)) return false;
  in->pos += 4;
  if (in->size - in->pos < len || len > maxOut - out->size()) return false;
  out->insert(out->end(), in->data + in->pos, in->data + in->pos + len);
  in->pos += len;
  return true;
}

bool Fixed(BitReader* in, std::vector<uint8_t>* out, size_t maxOut) {
  static const auto tables = [] {
    struct T {
      Huffman lens, dists;
    } t;
    short lengths[288];
    int i = 0;
    for (; i < 144; ++i) lengths[i] = 8;
    for (; i < 256; ++i) lengths[i] = 9;
    for (; i < 280; ++i) lengths[i] = 7;
    for (; i < 288; ++i) lengths[i] = 8;
    Build(&t.lens, lengths, 288);
    for (i = 0; i < 30; ++i) lengths[i] = 5;
    Build(&t.dists, lengths, 30);
    return t;
  }();
  return Codes(in, tables.lens, tables.dists, out, maxOut);
}

bool Dynamic(BitReader* in, std::vector<uint8_t>* out, size_t maxOut) {
  static const short kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  const int nlen = in->Bits(5) + 257;
  const int ndist = in->Bits(5) + 1;
  const int ncode = in->Bits(4) + 4;
  if (in->failed || nlen > 286 || ndist > 30) return false;
  short lengths[320] = {};
  for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<short>(in->Bits(3));
  Huffman lens, dists;
  if (in->failed || Build(&lens, lengths, 19) != 0) return false;
  int index = 0;
  while (index < nlen + ndist) {
    int sym = Decode(in, lens);
    if (sym < 0) return false;
    if (sym < 16) {
      lengths[index++] = static_cast<short>(sym);
      continue;
    }
    short value = 0;
    int repeat;
    if (sym == 16) {
      if (index == 0) return false;
      value = lengths[index - 1];
      repeat = 3 + in->Bits(2);
    } else if (sym == 17) {
      repeat = 3 + in->Bits(3);
    } else {
      repeat = 11 + in->Bits(7);
    }
    if (in->failed || index + repeat > nlen + ndist) return false;
    while (repeat--) lengths[index++] = value;
  }
  if (lengths[256] == 0) return false;
  int err = Build(&lens, lengths, nlen);
  if (err < 0 || (err > 0 && nlen - lens.count[0] != 1)) return false;
  err = Build(&dists, lengths + nlen, ndist);
  if (err < 0 || (err > 0 && ndist - dists.count[0] != 1)) return false;
  return Codes(in, lens, dists, out, maxOut);
}

}  // namespace

bool ImgTool_Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>* out, size_t maxOut) {
  BitReader in{data, size};
  for (;;) {
    const int last = in.Bits(1);
    const int type = in.Bits(2);
    if (in.failed) return false;
    bool ok = false;
    if (type == 0) ok = Stored(&in, out, maxOut);
    else if (type == 1) ok = Fixed(&in, out, maxOut);
    else if (type == 2) ok = Dynamic(&in, out, maxOut);
    if (!ok || in.failed) return false;
    if (last) return true;
  }
}

// [SECTION] Chunks

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) |
         p[3];
}

uint32_t Crc32(const uint8_t* p, size_t n) {
  static const auto table = [] {
    struct T {
      uint32_t v[256];
    } t;
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.v[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table.v[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t Adler32(const uint8_t* p, size_t n) {
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < n; ++i) {
    a = (a + p[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

int PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

bool ImgTool_IsPng(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

bool ImgTool_ReadPng(const std::vector<uint8_t>& bytes, ImgPicture* out, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  if (!ImgTool_IsPng(bytes)) return *error = "not a PNG file", false;
  uint32_t width = 0, height = 0;
  int depth = 0, colourType = -1, interlace = 0;
  uint8_t palette[256][4] = {};
  int paletteSize = 0;
  bool haveKey = false;
  uint16_t key[3] = {};
  std::vector<uint8_t> idat;
  bool ended = false;
  size_t pos = 8;
  while (pos + 12 <= bytes.size()) {
    const uint32_t len = Be32(&bytes[pos]);
    if (len > bytes.size() - pos - 12) return *error = "PNG chunk runs past the end", false;
    const uint8_t* type = &bytes[pos + 4];
    const uint8_t* body = type + 4;
    if (Crc32(type, len + 4) != Be32(body + len)) return *error = "PNG chunk CRC mismatch", false;
    pos += 12 + len;
    if (!std::memcmp(type, "IHDR", 4)) {
      if (len != 13) return *error = "bad IHDR", false;
      width = Be32(body);
      height = Be32(body + 4);
      depth = body[8];
      colourType = body[9];
      interlace = body[12];
      if (body[10] != 0 || body[11] != 0) return *error = "unknown PNG compression or filter method", false;
    } else if (!std::memcmp(type, "PLTE", 4)) {
      if (len % 3 || len > 768) return *error = "bad PLTE", false;
      paletteSize = static_cast<int>(len / 3);
      for (int i = 0; i < paletteSize; ++i) {
        palette[i][0] = body[i * 3];
        palette[i][1] = body[i * 3 + 1];
        palette[i][2] = body[i * 3 + 2];
        palette[i][3] = 255;
      }
    } else if (!std::memcmp(type, "tRNS", 4)) {
      if (colourType == 3) {
        for (uint32_t i = 0; i < len && i < 256; ++i) palette[i][3] = body[i];
      } else if (colourType == 0 && len >= 2) {
        haveKey = true;
        key[0] = static_cast<uint16_t>((body[0] << 8) | body[1]);
      } else if (colourType == 2 && len >= 6) {
        haveKey = true;
        for (int c = 0; c < 3; ++c) key[c] = static_cast<uint16_t>((body[c * 2] << 8) | body[c * 2 + 1]);
      }
    } else if (!std::memcmp(type, "IDAT", 4)) {
      idat.insert(idat.end(), body, body + len);
    } else if (!std::memcmp(type, "IEND", 4)) {
      ended = true;
      break;
    }
  }
  if (!ended || colourType < 0) return *error = "PNG without IHDR or IEND", false;
  if (interlace != 0) return *error = "interlaced PNG is not supported; save it without interlacing", false;
  if (!ImgFormat::SizeAllowed(width, height)) return *error = "PNG size out of range", false;
  int channels;
  switch (colourType) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return *error = "unknown PNG colour type", false;
  }
  const bool depthOk = colourType == 0   ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
                       : colourType == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
                                         : (depth == 8 || depth == 16);
  if (!depthOk) return *error = "unsupported PNG bit depth", false;
  if (colourType == 3 && paletteSize == 0) return *error = "paletted PNG without PLTE", false;

  // zlib wrapper around the DEFLATE data.
  if (idat.size() < 6) return *error = "PNG image data is missing", false;
  if ((idat[0] & 0x0F) != 8 || ((idat[0] << 8) | idat[1]) % 31 != 0 || (idat[1] & 0x20))
    return *error = "bad zlib header in PNG", false;
  const size_t bitsPerPixel = static_cast<size_t>(channels) * depth;
  const size_t rowBytes = (width * bitsPerPixel + 7) / 8;
  const size_t rawSize = (rowBytes + 1) * height;
  std::vector<uint8_t> raw;
  raw.reserve(rawSize);
  if (!ImgTool_Inflate(idat.data() + 2, idat.size() - 6, &raw, rawSize) || raw.size() != rawSize)
    return *error = "PNG image data is damaged", false;
  if (Adler32(raw.data(), raw.size()) != Be32(&idat[idat.size() - 4]))
    return *error = "PNG image data checksum mismatch", false;

  // [Pixels] ------------------------------------------------------------------
  const size_t step = bitsPerPixel >= 8 ? bitsPerPixel / 8 : 1;
  std::vector<uint8_t> prev(rowBytes, 0);
  out->width = width;
  out->height = height;
  out->pixels.assign(static_cast<size_t>(width) * height, 0);
  out->hasAlpha = false;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = &raw[y * (rowBytes + 1)];
    const int filter = row[0];
    uint8_t* cur = row + 1;
    for (size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= step ? cur[i - step] : 0, b = prev[i], c = i >= step ? prev[i - step] : 0;
      int pred;
      switch (filter) {
        case 0: pred = 0; break;
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) / 2; break;
        case 4: pred = PaethPredictor(a, b, c); break;
        default: return *error = "unknown PNG row filter", false;
      }
      cur[i] = static_cast<uint8_t>(cur[i] + pred);
    }
    std::memcpy(prev.data(), cur, rowBytes);

    auto sample = [&](uint32_t x, int ch) -> uint32_t {  // raw sample value
      const size_t index = static_cast<size_t>(x) * channels + ch;
      if (depth == 16) return (uint32_t{cur[index * 2]} << 8) | cur[index * 2 + 1];
      if (depth == 8) return cur[index];
      const size_t bit = index * depth;
      return (cur[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    };
    auto to8 = [&](uint32_t v) -> uint32_t { return depth == 16 ? v >> 8 : depth == 8 ? v : v * 255 / ((1u << depth) - 1); };
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t r, g, b, a = 255;
      if (colourType == 3) {
        const uint32_t i = sample(x, 0);
        if (static_cast<int>(i) >= paletteSize) return *error = "PNG palette index out of range", false;
        r = palette[i][0], g = palette[i][1], b = palette[i][2], a = palette[i][3];
      } else if (colourType == 0 || colourType == 4) {
        const uint32_t v = sample(x, 0);
        r = g = b = to8(v);
        if (colourType == 4) a = to8(sample(x, 1));
        else if (haveKey && v == key[0]) a = 0;
      } else {
        const uint32_t rv = sample(x, 0), gv = sample(x, 1), bv = sample(x, 2);
        r = to8(rv), g = to8(gv), b = to8(bv);
        if (colourType == 6) a = to8(sample(x, 3));
        else if (haveKey && rv == key[0] && gv == key[1] && bv == key[2]) a = 0;
      }
      if (a != 255) out->hasAlpha = true;
      out->pixels[static_cast<size_t>(y) * width + x] = b | (g << 8) | (r << 16) | (a << 24);
    }
  }
  return true;
}
