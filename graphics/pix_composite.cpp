/*
 * Composes 32-bit pixels, singly or as a rectangle, with a blend mode picked at run time. Both
 * entry points turn the mode number into a template argument through a switch, so for a rectangle
 * the choice is made once and the pixel loop in Rows holds the arithmetic of that mode alone.
 * Compose leans on Over where colours are weighed by both alphas, and on PerChannel where the
 * three colour bytes get the same formula and the destination keeps its alpha. Nothing is
 * remembered between calls.
 */
#include "graphics/pix_composite.h"

#include <cstddef>

namespace {

inline int Ch(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// Source over destination (under = false) or destination over source
// (under = true) with explicit alphas.
inline uint32_t Over(uint32_t d, uint32_t s, int sA, int dA, bool under) {
  // Alpha of the two layers together: 128 over 128 gives 128 + 128 - 64 = 192. It is zero only
  // when both alphas are.
  const int o = sA + dA - sA * dA / 255;
  // Both layers fully transparent: the divisions by o below would fail, so the colours are
  // averaged instead and alpha stays 0. Clearing each byte's low bit first keeps the shift from
  // moving it into the byte beneath.
  if (o == 0) return ((d & 0xFEFEFEu) + (s & 0xFEFEFEu)) >> 1;
  uint32_t out = static_cast<uint32_t>(o) << 24;
  if (!under) {
    // Weight left to the destination. With sA = 128 and dA = 255, t = 127 and o = 255, so 200
    // under 100 becomes (200 * 127 + 100 * 128) / 255 = 149. t + sA never exceeds o, so a channel
    // stays within its byte.
    const int t = (255 - sA) * dA / 255;
    for (int sh = 0; sh < 24; sh += 8)
      out |= static_cast<uint32_t>((Ch(d, sh) * t + Ch(s, sh) * sA) / o) << sh;
  } else {
    // The roles are swapped: an opaque destination gives t = 0 and comes back unchanged.
    const int t = (255 - dA) * sA / 255;
    for (int sh = 0; sh < 24; sh += 8)
      out |= static_cast<uint32_t>((Ch(d, sh) * dA + Ch(s, sh) * t) / o) << sh;
  }
  return out;
}

// f has to return 0..255, because its result is shifted into place without a mask and a larger
// value would spill into the next byte.
template <typename F>
inline uint32_t PerChannel(uint32_t d, uint32_t s, F f) {
  uint32_t out = d & 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8) out |= static_cast<uint32_t>(f(Ch(d, sh), Ch(s, sh))) << sh;
  return out;
}

template <int Mode>
inline uint32_t Compose(uint32_t d, uint32_t s) {
  if constexpr (Mode == kPixNormal) {
    return Over(d, s, Ch(s, 24), Ch(d, 24), false);
  } else if constexpr (Mode == kPixHalfNormal) {
    return Over(d, s, Ch(s, 24) >> 1, Ch(d, 24), false);
  } else if constexpr (Mode == kPixBack) {
    return Over(d, s, Ch(s, 24), Ch(d, 24), true);
  } else if constexpr (Mode == kPixMulti) {
    return PerChannel(d, s, [](int dc, int sc) { return sc * dc / 255; });
  } else if constexpr (Mode == kPixScreen) {
    return PerChannel(d, s, [](int dc, int sc) { return dc + sc - dc * sc / 255; });
  } else if constexpr (Mode == kPixDodge) {
    // A full source channel would divide by zero, so it yields 255 even over black. Otherwise 100
    // under 55 gives 100 * 255 / 200 = 127.
    return PerChannel(d, s, [](int dc, int sc) {
      if (sc == 255) return 255;
      const int v = dc * 255 / (255 - sc);
      return v > 255 ? 255 : v;
    });
  } else if constexpr (Mode == kPixInvert) {
    // The source is ignored; each colour byte v becomes 255 - v and alpha is kept.
    return d ^ 0xFFFFFFu;
  } else if constexpr (Mode == kPixAdd || Mode == kPixTrueAdd) {
    return PerChannel(d, s, [](int dc, int sc) { return dc + sc > 255 ? 255 : dc + sc; });
  } else if constexpr (Mode == kPixSub) {
    return PerChannel(d, s, [](int dc, int sc) { return dc > sc ? dc - sc : 0; });
  } else if constexpr (Mode == kPixWrite) {
    return s;
  } else if constexpr (Mode == kPixAlphaWrite) {
    return (d & 0xFFFFFFu) | (s & 0xFF000000u);
  } else if constexpr (Mode == kPixAlphaMulti) {
    return (d & 0xFFFFFFu) | (static_cast<uint32_t>(Ch(s, 24) * Ch(d, 24) / 255) << 24);
  } else {
    return d;
  }
}

// The pitches count bytes, so rows are found through byte pointers and only then read as pixels.
template <int Mode>
void Rows(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width, int height) {
  for (int y = 0; y < height; ++y) {
    uint32_t* d = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dstPitch);
    const uint32_t* s = reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(y) * srcPitch);
    for (int x = 0; x < width; ++x) d[x] = Compose<Mode>(d[x], s[x]);
  }
}

}  // namespace

// The labels are the values of PixCompositeMode. A new mode needs a branch in Compose and a case
// both here and in Pix_Composite.
uint32_t Pix_ComposePixel(uint32_t d, uint32_t s, int mode) {
  switch (mode) {
    case 0: return Compose<0>(d, s);
    case 1: return Compose<1>(d, s);
    case 2: return Compose<2>(d, s);
    case 3: return Compose<3>(d, s);
    case 4: return Compose<4>(d, s);
    case 5: return Compose<5>(d, s);
    case 6: return Compose<6>(d, s);
    case 7: return Compose<7>(d, s);
    case 8: return Compose<8>(d, s);
    case 9: return Compose<9>(d, s);
    case 10: return Compose<10>(d, s);
    case 11: return Compose<11>(d, s);
    case 12: return Compose<12>(d, s);
    default: return d;
  }
}

void Pix_Composite(uint32_t* destination, int dx, int dy, int destinationPitch, const uint32_t* source, int sx,
                   int sy, int sourcePitch, int width, int height, int mode) {
  if (!destination || !source || width <= 0 || height <= 0) return;
  // Widened before multiplying, so a large block cannot overflow int. Origin (10, 2) with a pitch
  // of 256 lies 2 * 256 + 10 * 4 = 552 bytes in.
  uint8_t* d = reinterpret_cast<uint8_t*>(destination) + static_cast<ptrdiff_t>(dy) * destinationPitch +
               static_cast<ptrdiff_t>(dx) * 4;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(source) + static_cast<ptrdiff_t>(sy) * sourcePitch +
                     static_cast<ptrdiff_t>(sx) * 4;
  switch (mode) {
    case 0: Rows<0>(d, destinationPitch, s, sourcePitch, width, height); break;
    case 1: Rows<1>(d, destinationPitch, s, sourcePitch, width, height); break;
    case 2: Rows<2>(d, destinationPitch, s, sourcePitch, width, height); break;
    case 3: Rows<3>(d, destinationPitch, s, sourcePitch, width, height); break;
    case 4: Rows<4>(d, destinationPitch, s, sourcePitch, width, height); break;
    case 5: Rows<5>(d, destinationPitch, s, sourcePitch, width, height); break;
    case 6: Rows<6>(d, destinationPitch, s, sourcePitch, width, height); break;
    case 7: Rows<7>(d, destinationPitch, s, sourcePitch, width, height); break;
    case 8: Rows<8>(d, destinationPitch, s, sourcePitch, width, height); break;
    case 9: Rows<9>(d, destinationPitch, s, sourcePitch, width, height); break;
    case 10: Rows<10>(d, destinationPitch, s, sourcePitch, width, height); break;
    case 11: Rows<11>(d, destinationPitch, s, sourcePitch, width, height); break;
    case 12: Rows<12>(d, destinationPitch, s, sourcePitch, width, height); break;
    default: break;
  }
}
