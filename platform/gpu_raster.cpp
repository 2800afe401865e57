// The rasteriser of the drawing device.
//
// [SECTION] Vertices      - FVF decoding
// [SECTION] Setup         - snapped edges (top-left rule), attribute planes
// [SECTION] Sampling      - point and bilinear texel fetch, addressing
// [SECTION] Shading       - span pipeline: diffuse, samples, stages/shader, blend
// [SECTION] Fast quad     - the unrotated 1:1 textured quad
// [SECTION] Draw          - primitives made ready, drawn at once by their bands
// [SECTION] Frames        - a frame's draws drawn together by the frame's bands
//
// Geometry is snapped to 1/256 pixel and covered with exact integer edge
// functions: a pixel whose centre (integer coordinates) lies inside, or on a
// top or left edge, is drawn. Attributes are planes evaluated per pixel from
// the pixel's own position, and texture coordinates are rounded to 1/256
// texel before sampling, so results depend only on the pixel, never on how
// rows are shared between threads.
#include "platform/gpu_raster.h"
#include "platform/gpu_rows.h"
#include "platform/plat_target.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <type_traits>

namespace {

// ============================================================================
// [SECTION] Vertices
// ============================================================================
struct Vtx {  // x and y side by side: ReadVertices stores them together
  float x, y;
  int64_t X, Y;  // x and y snapped to 1/256 pixel
  uint32_t argb;
  float uv[GPU_MAX_STAGES][2];
};

std::atomic<bool> g_rowPaths{true};  // GpuRaster_SetRowPaths
std::atomic<int32_t> g_taskBands{0};  // GpuFrame_SetTaskBands

constexpr int kSpan = 256;         // pixels shaded per chunk
constexpr int kBandRows = 8;       // rows per band handed to a worker
// Pixels per share of work (about 50 microseconds of one thread, see
// GpuPool_Run): the 1:1 rows run at well under a nanosecond a pixel, the
// shaded spans at several.
constexpr int32_t kCopyPixelsPerShare = 131072;
constexpr int32_t kShadePixelsPerShare = 16384;
// What a row of a 1:1 quad costs beside its pixels, in pixels (the row's
// set-up and the kernel's call: narrow quads, a glyph's cell, are mostly
// that).
constexpr int32_t kQuadRowPixels = 48;

// The vertices a draw of primitiveCount primitives reads; 0 for a type the
// device does not draw.
inline uint32_t VertexCountOf(GpuPrimitiveType type, uint32_t primitiveCount) {
  switch (type) {
    case GPUPT_LINELIST: return primitiveCount * 2;
    case GPUPT_TRIANGLELIST: return primitiveCount * 3;
    case GPUPT_TRIANGLESTRIP:
    case GPUPT_TRIANGLEFAN: return primitiveCount + 2;
    default: return 0;
  }
}

// std::llround for the fixed-point positions of the samplers, inline: for
// 0.5 <= |x| < 2^52 the truncation of x + 0.5 (x - 0.5 below zero), which is
// exact, or rounds only to within half of x's last bit above a power of two
// that is itself the whole part of the sum; 0 below 0.5; the library call
// beyond.
inline int64_t RoundHalfAway(double x) {
  const double a = std::fabs(x);
  if (!(a < 4503599627370496.0)) return std::llround(x);
  if (a < 0.5) return 0;
  return static_cast<int64_t>(x + (x < 0 ? -0.5 : 0.5));
}

// floor(v) as an int32_t, without the library call where v is in range;
// the library's own floor (and its conversion) beyond, so the same bits.
inline int32_t FloorOf(double v) {
  if (v > -2147483648.0 && v < 2147483648.0) {
    const int32_t t = static_cast<int32_t>(v);
    return t - (v < static_cast<double>(t) ? 1 : 0);
  }
  return static_cast<int32_t>(std::floor(v));
}

// Far-away corners are pulled in so that snapped products stay in range.
[[maybe_unused]] inline float PulledIn(float f) { return std::isfinite(f) ? std::clamp(f, -65536.0f, 65536.0f) : 0.0f; }
// RoundHalfAway(f * 256.0), for a float f of at most 65536: v = f * 256.0 is
// exact, and so is v + 0.5 or v - 0.5 (their bits stop where v's do, at
// most 29 places below a double's last), whose truncation rounds v half away.
[[maybe_unused]] inline int64_t Snapped(float pulledIn) {
  const double v = pulledIn * 256.0;
  return static_cast<int64_t>(v + (v < 0 ? -0.5 : 0.5));
}

// The texture coordinate sets of a vertex layout; false when the layout does
// not fit the FVF.
bool LayoutOf(uint32_t stride, uint32_t fvf, int* sets) {
  if ((fvf & GPUFVF_XYZRHW) == 0) return false;
  int texSets = static_cast<int>((fvf & GPUFVF_TEXCOUNT_MASK) >> GPUFVF_TEXCOUNT_SHIFT);
  uint32_t need = 16 + ((fvf & GPUFVF_DIFFUSE) ? 4 : 0) + ((fvf & GPUFVF_SPECULAR) ? 4 : 0) + 8u * texSets;
  if (stride < need || texSets > 8) return false;
  *sets = texSets;
  return true;
}

// quadsOnly: the vertices of a strip of joined quads whose joins are known
// (JoinedQuads), read only where the quads are (vertex i with i % 6 < 4);
// the joins' places in *out are left as they were.
bool ReadVertices(const void* data, uint32_t count, uint32_t stride, uint32_t fvf, std::vector<Vtx>* out, int* sets,
                  bool quadsOnly = false) {
  int texSets = 0;
  if (!LayoutOf(stride, fvf, &texSets)) return false;
  out->resize(count);
  const int stageSets = std::min(texSets, GPU_MAX_STAGES);  // the sets the stages read
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Vertices i, i + 1, ... up to four in a row, then the two after them
  // passed over (quadsOnly), or all of them.
  const uint32_t run = quadsOnly ? 4 : count, skip = quadsOnly ? 2 : 0;
  for (uint32_t i = 0, inRun = 0; i < count; ++i, p += stride) {
    if (inRun == run) {
      i += skip - 1;
      p += static_cast<size_t>(skip - 1) * stride;
      inRun = 0;
      continue;
    }
    ++inRun;
    Vtx& v = (*out)[i];
#if defined(__SSE2__)
    // x and y side by side, as PulledIn and Snapped take them: not finite to
    // +0, clamped (max then min, each keeping the value unless past the
    // bound), then in doubles * 256 and +-0.5 by the sign bit (-0 gives 0
    // either way), truncated: within +-2^24 + 0.5, so 32 bits hold it.
    {
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      const __m128i expo = _mm_set1_epi32(0x7F800000);
      const __m128 finite = _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(_mm_and_si128(b, expo), expo),
                                                           _mm_set1_epi32(-1)));
      const __m128 c = _mm_and_ps(
          _mm_min_ps(_mm_set1_ps(65536.0f), _mm_max_ps(_mm_set1_ps(-65536.0f), _mm_castsi128_ps(b))), finite);
      _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), c);  // x then y
      const __m128d d = _mm_mul_pd(_mm_cvtps_pd(c), _mm_set1_pd(256.0));
      const __m128d half = _mm_or_pd(_mm_and_pd(d, _mm_set1_pd(-0.0)), _mm_set1_pd(0.5));
      const __m128i t = _mm_cvttpd_epi32(_mm_add_pd(d, half));
      v.X = _mm_cvtsi128_si32(t);
      v.Y = _mm_cvtsi128_si32(_mm_shuffle_epi32(t, 1));
    }
#else
    float xyz[4];
    std::memcpy(xyz, p, 16);
    v.x = PulledIn(xyz[0]);
    v.y = PulledIn(xyz[1]);
    v.X = Snapped(v.x);
    v.Y = Snapped(v.y);
#endif
    size_t off = 16;
    v.argb = 0xFFFFFFFFu;
    if (fvf & GPUFVF_DIFFUSE) {
      std::memcpy(&v.argb, p + off, 4);
      off += 4;
    }
    if (fvf & GPUFVF_SPECULAR) off += 4;
#if defined(__SSE2__)
    std::memset(v.uv, 0, sizeof v.uv);  // the sets the layout does not hold read as 0
    // A coordinate not finite (every exponent bit set) reads as +0.
    auto readSet = [&](int s) {
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + off + 8 * s));
      const __m128i expo = _mm_set1_epi32(0x7F800000);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(v.uv[s]),
                       _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(b, expo), expo), b));
    };
    if (stageSets == 1) {  // the sprite forms
      readSet(0);
    } else {
      for (int s = 0; s < stageSets; ++s) readSet(s);
    }
#else
    std::memset(v.uv, 0, sizeof v.uv);  // the sets the layout does not hold read as 0
    for (int s = 0; s < stageSets; ++s) {
      std::memcpy(v.uv[s], p + off + 8 * s, 8);
      for (float& f : v.uv[s])
        if (!std::isfinite(f)) f = 0;
    }
#endif
  }
  *sets = texSets;
  return true;
}

// ============================================================================
// [SECTION] Setup
// ============================================================================
struct Plane {
  double a0, dx, dy;  // value at (ox, oy) and its slopes
};


struct Tri {
  Tri() {}  // left unset: SetupTri fills what a draw reads
  int64_t ea[3], eb[3], ec[3];  // E = ea*px + eb*py + ec, drawn when E >= et
  int64_t et[3];
  int32_t x0, x1, y0, y1;  // inclusive pixel bounds, clipped
  double ox, oy;
  Plane coord[2 * GPU_MAX_STAGES];  // u and v of stage s at 2s and 2s + 1
  bool constColour;
  uint32_t colour;
  bool minify[GPU_MAX_STAGES];
  int64_t stepU[GPU_MAX_STAGES], stepV[GPU_MAX_STAGES];  // 16.16 texels per pixel along x
  bool byPosition;  // every sampled stage goes through the span samplers (see Runs)
  // With a colour that changes: its channels split into fixed and varying
  // ones, and whether every varying one is flat along a row (dx == 0), so that
  // the colour is the same at every pixel of a row.
  GpuColourPlanes planes;
  bool rowFlat;
};

struct Context {
  const GpuDrawState* st;
  int texSets;
  uint32_t stagesSampled;  // bit s: stage s needs texels
  // No shader, stage 1 off, and stage 0 one of the two sprite forms that the
  // fused modulate-blend rows compute exactly: texture x diffuse, or the
  // texture's colour with the diffuse alpha. The second is the first on the
  // texel made opaque and the diffuse made white (GpuMul255(c, 255) == c).
  bool fused;
  bool fusedForceAlpha;  // the second form: texel alpha set to 255
  uint32_t fusedDiffuseOr;  // and diffuse colour set to white
};

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

inline float CoordOf(const Vtx& v, int attr) {
  int s = (attr - 4) / 2;
  return v.uv[s][(attr - 4) & 1];
}

inline double ChannelOf(uint32_t c, int attr) { return static_cast<double>((c >> (8 * attr)) & 255); }

int CoordSet(int stage, int sets) { return sets <= 0 ? 0 : std::min(stage, sets - 1); }

// The span samplers' steps of each bound stage, the same for every span.
void SetSteps(const Context& cx, Tri* t) {
  for (int s = 0; s < GPU_MAX_STAGES; ++s) t->stepU[s] = t->stepV[s] = 0;
  for (uint32_t bits = cx.stagesSampled & ((1u << GPU_MAX_STAGES) - 1); bits != 0; bits &= bits - 1) {
    const int s = __builtin_ctz(bits);
    const GpuImage* tex = cx.st->texture[s];
    if (!tex) continue;
    t->stepU[s] = RoundHalfAway(t->coord[2 * s].dx * tex->width * 65536.0);
    t->stepV[s] = RoundHalfAway(t->coord[2 * s + 1].dx * tex->height * 65536.0);
  }
}

bool ByPosition(const Context& cx, const Tri& t);
void SetColourPlanes(Tri* t, const Plane (&colour)[4]);

// A triangle's corners (in 256ths of a pixel) in the order that gives it a
// positive area, and its origin and edge vectors in pixels with their
// determinant, for the planes. False when it has no area, is culled or is
// off target; else t's pixel bounds and origin are set.
struct Corners {
  int64_t X[3], Y[3];
  const Vtx* v[3];
  double x1, y1, x2, y2, det;  // corners 1 and 2 from corner 0, in pixels
};
[[gnu::always_inline]] inline bool SetupCorners(const Context& cx, const Vtx& a, const Vtx& b, const Vtx& c,
                                                bool flipWinding, Corners* k, Tri* t) {
  const GpuImage* rt = cx.st->target;
  int64_t* X = k->X;
  int64_t* Y = k->Y;
  X[0] = a.X, X[1] = b.X, X[2] = c.X;
  Y[0] = a.Y, Y[1] = b.Y, Y[2] = c.Y;
  const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return false;
  const int64_t shown = flipWinding ? -area : area;  // > 0: clockwise on screen
  if (cx.st->cull == GPUCULL_CW && shown > 0) return false;
  if (cx.st->cull == GPUCULL_CCW && shown < 0) return false;
  k->v[0] = &a, k->v[1] = &b, k->v[2] = &c;
  if (area < 0) {
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    std::swap(k->v[1], k->v[2]);
  }
  const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  t->x0 = static_cast<int32_t>(std::max<int64_t>(0, FloorDiv(minX + 255, 256)));
  t->x1 = static_cast<int32_t>(std::min<int64_t>(rt->width - 1, FloorDiv(maxX, 256)));
  t->y0 = static_cast<int32_t>(std::max<int64_t>(0, FloorDiv(minY + 255, 256)));
  t->y1 = static_cast<int32_t>(std::min<int64_t>(rt->height - 1, FloorDiv(maxY, 256)));
  if (t->x0 > t->x1 || t->y0 > t->y1) return false;
  const double x0 = X[0] / 256.0, y0 = Y[0] / 256.0;
  k->x1 = X[1] / 256.0 - x0, k->y1 = Y[1] / 256.0 - y0;
  k->x2 = X[2] / 256.0 - x0, k->y2 = Y[2] / 256.0 - y0;
  k->det = k->x1 * k->y2 - k->x2 * k->y1;
  t->ox = x0;
  t->oy = y0;
  return true;
}

// Builds a triangle; false when it has no area, is culled or is off target.
bool SetupTri(const Context& cx, const Vtx& a, const Vtx& b, const Vtx& c, bool flipWinding, Tri* t) {
  Corners k;
  if (!SetupCorners(cx, a, b, c, flipWinding, &k, t)) return false;
  const int64_t* X = k.X;
  const int64_t* Y = k.Y;
  const Vtx* const* v = k.v;
  const double x1 = k.x1, y1 = k.y1, x2 = k.x2, y2 = k.y2, det = k.det;
  for (int e = 0; e < 3; ++e) {
    int i = e, j = (e + 1) % 3;
    int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    t->ea[e] = -dy * 256;
    t->eb[e] = dx * 256;
    t->ec[e] = dy * X[i] - dx * Y[i];
    bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    t->et[e] = topLeft ? 0 : 1;
  }
  auto plane = [&](double p0, double p1, double p2) {
    double d1 = p1 - p0, d2 = p2 - p0;
    Plane pl;
    pl.a0 = p0;
    pl.dx = (d1 * y2 - d2 * y1) / det;
    pl.dy = (d2 * x1 - d1 * x2) / det;
    return pl;
  };
  t->constColour = v[0]->argb == v[1]->argb && v[0]->argb == v[2]->argb;
  t->colour = v[0]->argb;
  t->rowFlat = false;
  if (!t->constColour) {
    Plane colour[4];
    for (int k = 0; k < 4; ++k)
      colour[k] = plane(ChannelOf(v[0]->argb, k), ChannelOf(v[1]->argb, k), ChannelOf(v[2]->argb, k));
    SetColourPlanes(t, colour);
  }
  for (bool& m : t->minify) m = false;
  // Only the sampled stages have planes (strips of thin triangles set up
  // hundreds a draw, so the others are not even looked at).
  for (uint32_t bits = cx.stagesSampled & ((1u << GPU_MAX_STAGES) - 1); bits != 0; bits &= bits - 1) {
    const int s = __builtin_ctz(bits);
    int set = CoordSet(s, cx.texSets);
    int au = 4 + 2 * set, av = au + 1;
    Plane pu = plane(CoordOf(*v[0], au), CoordOf(*v[1], au), CoordOf(*v[2], au));
    Plane pv = plane(CoordOf(*v[0], av), CoordOf(*v[1], av), CoordOf(*v[2], av));
    t->coord[2 * s] = pu;
    t->coord[2 * s + 1] = pv;
    const GpuImage* tex = cx.st->texture[s];
    // Minification only picks the filter, so it is not worked out when both are the same.
    const GpuSamplerSetup& smp = cx.st->sampler[s];
    if (tex && smp.minFilter != smp.magFilter) {
      double jac = std::fabs(pu.dx * pv.dy - pu.dy * pv.dx) * tex->width * tex->height;
      t->minify[s] = jac > 1.0 + 1e-6;
    }
  }
  SetSteps(cx, t);
  t->byPosition = ByPosition(cx, *t);
  return true;
}

// What SetupTri makes of a triangle's colour alone (its bounds, origin,
// constColour, colour, and with a colour that changes its planes and
// rowFlat), by the same operations on the same values; false where SetupTri
// makes no triangle. For the 1:1 quads whose triangles the rows never walk.
bool ColourPlanesOf(const Context& cx, const Vtx& a, const Vtx& b, const Vtx& c, bool flipWinding, Tri* t) {
  Corners k;
  if (!SetupCorners(cx, a, b, c, flipWinding, &k, t)) return false;
  const Vtx* const* v = k.v;
  const double x1 = k.x1, y1 = k.y1, x2 = k.x2, y2 = k.y2, det = k.det;
  t->constColour = v[0]->argb == v[1]->argb && v[0]->argb == v[2]->argb;
  t->colour = v[0]->argb;
  t->rowFlat = false;
  if (!t->constColour) {
    Plane colour[4];
    for (int k = 0; k < 4; ++k) {
      const double p0 = ChannelOf(v[0]->argb, k), d1 = ChannelOf(v[1]->argb, k) - p0,
                   d2 = ChannelOf(v[2]->argb, k) - p0;
      colour[k].a0 = p0;
      if (d1 == 0 && d2 == 0 && det != 0) {
        // A channel the same at the three corners: its slopes are (+-0) / det,
        // zero either way, so it is fixed at p0 without the divisions.
        colour[k].dx = colour[k].dy = 0;
        continue;
      }
      colour[k].dx = (d1 * y2 - d2 * y1) / det;
      colour[k].dy = (d2 * x1 - d1 * x2) / det;
    }
    SetColourPlanes(t, colour);
  }
  return true;
}

// Inclusive pixel span of row py inside the triangle; false when empty.
inline bool RowSpan(const Tri& t, int32_t py, int32_t* xa, int32_t* xb) {
  int64_t lo = t.x0, hi = t.x1;
  for (int e = 0; e < 3; ++e) {
    int64_t base = t.eb[e] * py + t.ec[e];
    int64_t a = t.ea[e];
    if (a > 0) lo = std::max(lo, -FloorDiv(base - t.et[e], a));  // ceil((et - base) / a)
    else if (a < 0) hi = std::min(hi, FloorDiv(base - t.et[e], -a));
    else if (base < t.et[e]) return false;
  }
  if (lo > hi) return false;
  *xa = static_cast<int32_t>(lo);
  *xb = static_cast<int32_t>(hi);
  return true;
}

// RowSpan for consecutive rows without a division per edge and row: each
// edge's bound floor(N / d) is carried as quotient and remainder, and N moves
// by the edge's row step exactly, so every row gets RowSpan's own span.
struct RowWalker {
  int64_t q[3], r[3], dq[3], dr[3], d[3];
  int kind[3];  // 1 lower bound, -1 upper bound, 0 a horizontal edge (N >= 0 needed)

  RowWalker() {}
  RowWalker(const Tri& t, int32_t py) {
    for (int e = 0; e < 3; ++e) {
      const int64_t a = t.ea[e];
      const int64_t n = t.eb[e] * py + t.ec[e] - t.et[e];
      kind[e] = a > 0 ? 1 : (a < 0 ? -1 : 0);
      if (kind[e] == 0) {
        q[e] = n;
        dq[e] = t.eb[e];
        r[e] = dr[e] = d[e] = 0;
        continue;
      }
      d[e] = a > 0 ? a : -a;
      q[e] = FloorDiv(n, d[e]);
      r[e] = n - q[e] * d[e];
      dq[e] = FloorDiv(t.eb[e], d[e]);
      dr[e] = t.eb[e] - dq[e] * d[e];
    }
  }
  bool Span(const Tri& t, int32_t* xa, int32_t* xb) const {
    int64_t lo = t.x0, hi = t.x1;
    for (int e = 0; e < 3; ++e) {
      if (kind[e] > 0) lo = std::max(lo, -q[e]);
      else if (kind[e] < 0) hi = std::min(hi, q[e]);
      else if (q[e] < 0) return false;
    }
    if (lo > hi) return false;
    *xa = static_cast<int32_t>(lo);
    *xb = static_cast<int32_t>(hi);
    return true;
  }
  void Next() {
    for (int e = 0; e < 3; ++e) {
      q[e] += dq[e];
      if (kind[e] == 0) continue;
      r[e] += dr[e];
      if (r[e] >= d[e]) {
        r[e] -= d[e];
        q[e] += 1;
      }
    }
  }
};

// ============================================================================
// [SECTION] Sampling
// ============================================================================
inline int32_t Address(int64_t i, int32_t size, bool wrap) {
  if (wrap) {
    int64_t m = i % size;
    return static_cast<int32_t>(m < 0 ? m + size : m);
  }
  return static_cast<int32_t>(i < 0 ? 0 : (i >= size ? size - 1 : i));
}

inline uint32_t Fetch(const GpuImage& img, int32_t x, int32_t y) {
  return GpuPix_Load(img.format, img.Row(y) + static_cast<size_t>(x) * img.bpp);
}

inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t v = (((a >> sh) & 255) * (256 - f) + ((b >> sh) & 255) * f + 128) >> 8;
    out |= v << sh;
  }
  return out;
}

inline bool IsLinear(const GpuSamplerSetup& s, bool minify) {
  return (minify ? s.minFilter : s.magFilter) == GPUTEXF_LINEAR;
}

// Texel-space position rounded to 1/256 texel; linear sampling puts texel
// centres on integers.
inline int64_t Fixed8(double coord, int32_t size, bool linear) {
  const double v = coord * size * 256.0 - (linear ? 128.0 : 0.0) + 0.5;
  // floor without the library call where the result is an exact int64_t.
  if (v > -4611686018427387904.0 && v < 4611686018427387904.0) {
    const int64_t t = static_cast<int64_t>(v);
    return t - (v < static_cast<double>(t) ? 1 : 0);
  }
  return static_cast<int64_t>(std::floor(v));
}

uint32_t SampleAt(const GpuImage& img, const GpuSamplerSetup& s, bool linear, double u, double v) {
  bool wu = s.addressU == GPUTADDRESS_WRAP, wv = s.addressV == GPUTADDRESS_WRAP;
  int64_t U = Fixed8(u, img.width, linear), V = Fixed8(v, img.height, linear);
  int64_t x = U >> 8, y = V >> 8;
  if (!linear) return Fetch(img, Address(x, img.width, wu), Address(y, img.height, wv));
  uint32_t fx = static_cast<uint32_t>(U & 255), fy = static_cast<uint32_t>(V & 255);
  int32_t xa = Address(x, img.width, wu), xb = Address(x + 1, img.width, wu);
  int32_t ya = Address(y, img.height, wv), yb = Address(y + 1, img.height, wv);
  uint32_t top = Lerp8(Fetch(img, xa, ya), Fetch(img, xb, ya), fx);
  uint32_t bot = Lerp8(Fetch(img, xa, yb), Fetch(img, xb, yb), fx);
  return Lerp8(top, bot, fy);
}

// ============================================================================
// [SECTION] Shading
// ============================================================================
inline uint32_t StageArg(uint32_t arg, uint32_t diffuse, uint32_t current, uint32_t texel) {
  switch (arg) {
    case GPUTA_DIFFUSE: return diffuse;
    case GPUTA_TEXTURE: return texel;
    default: return current;
  }
}

inline uint32_t Modulate(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) out |= GpuMul255((a >> sh) & 255, (b >> sh) & 255) << sh;
  return out;
}

inline uint32_t StageOp(uint32_t op, uint32_t a1, uint32_t a2) {
  switch (op) {
    case GPUTOP_SELECTARG1: return a1;
    case GPUTOP_SELECTARG2: return a2;
    case GPUTOP_MODULATE: return Modulate(a1, a2);
    default: return a1;
  }
}

uint32_t StagesNeedingTexels(const GpuDrawState& st) {
  if (st.shader) return st.shader->texturesUsed;
  uint32_t bits = 0;
  for (int s = 0; s < GPU_MAX_STAGES; ++s) {
    const GpuStageSetup& g = st.stage[s];
    if (g.colorOp == GPUTOP_DISABLE) break;
    bool uses = g.colorArg1 == GPUTA_TEXTURE || g.colorArg2 == GPUTA_TEXTURE;
    if (g.alphaOp != GPUTOP_DISABLE) uses = uses || g.alphaArg1 == GPUTA_TEXTURE || g.alphaArg2 == GPUTA_TEXTURE;
    if (uses) bits |= 1u << s;
  }
  return bits;
}

void CombineStages(const GpuDrawState& st, int32_t n, const uint32_t* dif, const uint32_t* const tex[4], uint32_t* out) {
  for (int32_t i = 0; i < n; ++i) {
    uint32_t d = dif[i], cur = d;
    for (int s = 0; s < GPU_MAX_STAGES; ++s) {
      const GpuStageSetup& g = st.stage[s];
      if (g.colorOp == GPUTOP_DISABLE) break;
      uint32_t t = tex[s] ? tex[s][i] : 0xFFFFFFFFu;
      uint32_t c = StageOp(g.colorOp, StageArg(g.colorArg1, d, cur, t), StageArg(g.colorArg2, d, cur, t));
      uint32_t a = g.alphaOp == GPUTOP_DISABLE
                       ? cur
                       : StageOp(g.alphaOp, StageArg(g.alphaArg1, d, cur, t), StageArg(g.alphaArg2, d, cur, t));
      cur = (c & 0x00FFFFFFu) | (a & 0xFF000000u);
    }
    out[i] = cur;
  }
}

bool IsModulateDiffuseTexture(uint32_t a1, uint32_t a2) {
  return (a1 == GPUTA_TEXTURE && (a2 == GPUTA_DIFFUSE || a2 == GPUTA_CURRENT)) ||
         (a2 == GPUTA_TEXTURE && (a1 == GPUTA_DIFFUSE || a1 == GPUTA_CURRENT));
}

// The stage op picks argument arg (stage 0, where CURRENT is the diffuse).
bool IsSelected(uint32_t op, uint32_t a1, uint32_t a2, uint32_t arg) {
  return (op == GPUTOP_SELECTARG1 && a1 == arg) || (op == GPUTOP_SELECTARG2 && a2 == arg);
}

// ---------------------------------------------------------------------------
// Runs: consecutive chunks of one row, drawn by one call.
//
// A triangle's span is shaded in chunks of at most kSpan pixels; each chunk
// takes its texel positions from the triangle's planes at its first pixel and
// steps them by the triangle's fixed 16.16 steps. Chunks that follow each
// other on a row (the two triangles of a quad, the cells of a strip) are
// drawn as one run when every sampled stage's positions carry on exactly
// (same steps, and the next chunk's own start equals the run's start stepped
// over), so the run samples exactly the texels each chunk would have: the
// samplers depend on those positions alone. Each pixel keeps its own
// triangle's diffuse. A run is cut at any chunk that does not carry on.
// ---------------------------------------------------------------------------
constexpr int kMaxParts = 32;

struct RunPart {
  const Tri* t;
  int32_t x, n;
};

struct Run {
  int32_t y = 0, x0 = 0, n = 0;
  int nparts = 0;
  RunPart parts[kMaxParts];
  bool constColour = true;
  uint32_t colour = 0;
  int64_t U[GPU_MAX_STAGES], V[GPU_MAX_STAGES];  // positions of the first pixel (span-sampled stages)
};

// Colour planes split into fixed and varying channels. A channel whose plane
// is flat is the same at every pixel (a0 + 0 * rx + 0 * ry == a0); t's colour
// is flat along a row when every varying channel has dx == 0.
void SetColourPlanes(Tri* t, const Plane (&colour)[4]) {
  GpuColourPlanes& p = t->planes;
  p = GpuColourPlanes{};
  for (int k = 0; k < 4; ++k) {
    const Plane& pl = colour[k];
    p.a0[k] = pl.a0;
    p.dx[k] = pl.dx;
    p.dy[k] = pl.dy;
    if (pl.dx == 0 && pl.dy == 0 && std::isfinite(pl.a0)) {
      int32_t b = FloorOf(pl.a0 + 0.5);
      p.fixed |= static_cast<uint32_t>(std::clamp(b, 0, 255)) << (8 * k);
    } else {
      p.varying[p.count++] = k;
    }
  }
  t->rowFlat = true;
  for (int j = 0; j < p.count; ++j) t->rowFlat = t->rowFlat && p.dx[p.varying[j]] == 0;
}

// The colour of t on row y when it is the same across the row (constant, or
// every varying channel flat along x: a0 + 0 * rx is a0 for every finite rx,
// so the row's one value is the per-pixel formula's own).
inline bool RowColour(const Tri& t, int32_t y, int32_t x, uint32_t* colour) {
  if (t.constColour) {
    *colour = t.colour;
    return true;
  }
  if (!t.rowFlat) return false;
  const GpuColourPlanes& p = t.planes;
  const double rx = x - t.ox, ry = y - t.oy;
  uint32_t c = p.fixed;
  for (int j = 0; j < p.count; ++j) {
    const int k = p.varying[j];
    double val = p.a0[k] + p.dx[k] * rx + p.dy[k] * ry;
    int32_t b = static_cast<int32_t>(std::floor(val + 0.5));
    c |= static_cast<uint32_t>(std::clamp(b, 0, 255)) << (8 * k);
  }
  *colour = c;
  return true;
}

// The diffuse of pixels x..x+n-1 of the run's row, each from its own triangle.
void RunDiffuse(const Run& r, int32_t x, int32_t n, uint32_t* dif) {
  for (int i = 0; i < r.nparts; ++i) {
    const RunPart& p = r.parts[i];
    const int32_t a = std::max(x, p.x), b = std::min(x + n, p.x + p.n);
    if (a >= b) continue;
    uint32_t c;
    if (RowColour(*p.t, r.y, a, &c)) GpuPix_FillRow32(dif + (a - x), b - a, c);
    else GpuDiffuse_Row(p.t->planes, a, p.t->ox, r.y - p.t->oy, b - a, dif + (a - x));
  }
}

inline bool SpanSampled(const GpuDrawState& st, const GpuImage& img, bool linear) {
  return linear && st.fastPaths && (img.format == GPUFMT_A8R8G8B8 || img.format == GPUFMT_X8R8G8B8);
}

// Every sampled stage of t goes through the span samplers.
bool ByPosition(const Context& cx, const Tri& t) {
  const GpuDrawState& st = *cx.st;
  for (uint32_t bits = cx.stagesSampled & ((1u << GPU_MAX_STAGES) - 1); bits != 0; bits &= bits - 1) {
    const int s = __builtin_ctz(bits);
    if (!st.texture[s]) continue;
    if (!SpanSampled(st, *st.texture[s], IsLinear(st.sampler[s], t.minify[s]))) return false;
  }
  return true;
}

// The 16.16 positions of stage s at pixel (x, y), from t's planes, rounded
// to 1/256 texel per pixel like the reference (ties aside).
inline void StartOf(const Tri& t, int s, const GpuImage& img, int32_t x, int32_t y, int64_t* U, int64_t* V) {
  const double ry = y - t.oy, rx0 = x - t.ox;
  const Plane& pu = t.coord[2 * s];
  const Plane& pv = t.coord[2 * s + 1];
  *U = RoundHalfAway(((pu.a0 + pu.dx * rx0 + pu.dy * ry) * img.width - 0.5) * 65536.0);
  *V = RoundHalfAway(((pv.a0 + pv.dx * rx0 + pv.dy * ry) * img.height - 0.5) * 65536.0);
}

// The colour of a triangle on the row being drawn: known when it is the
// same across the row (RowColour).
struct RowTint {
  bool flat;
  uint32_t colour;
};

// The span-sampled stages' positions at the first pixel of a chunk.
struct ChunkPos {
  int64_t U[GPU_MAX_STAGES], V[GPU_MAX_STAGES];
};

inline void PositionsOf(const Context& cx, const Tri& t, int32_t y, int32_t x, ChunkPos* p) {
  const GpuDrawState& st = *cx.st;
  for (uint32_t bits = cx.stagesSampled & ((1u << GPU_MAX_STAGES) - 1); bits != 0; bits &= bits - 1) {
    const int s = __builtin_ctz(bits);
    if (!st.texture[s]) continue;
    const GpuImage& img = *st.texture[s];
    if (SpanSampled(st, img, IsLinear(st.sampler[s], t.minify[s]))) StartOf(t, s, img, x, y, &p->U[s], &p->V[s]);
  }
}

void StartRun(Run* r, const Tri& t, int32_t y, int32_t x, int32_t n, const RowTint& tint, const ChunkPos& p) {
  r->y = y;
  r->x0 = x;
  r->n = n;
  r->nparts = 1;
  r->parts[0] = RunPart{&t, x, n};
  r->constColour = tint.flat;
  r->colour = tint.colour;
  for (int s = 0; s < GPU_MAX_STAGES; ++s) {
    r->U[s] = p.U[s];
    r->V[s] = p.V[s];
  }
}

// Whether chunk x.. of t, whose positions are p, carries the run on exactly.
[[gnu::always_inline]] inline bool CarriesOn(const Context& cx, const Run& r, const Tri& t, int32_t x,
                                             const ChunkPos& p) {
  const Tri& f = *r.parts[0].t;
  const GpuDrawState& st = *cx.st;
  const int64_t k = x - r.x0;
  for (uint32_t bits = cx.stagesSampled & ((1u << GPU_MAX_STAGES) - 1); bits != 0; bits &= bits - 1) {
    const int s = __builtin_ctz(bits);
    if (!st.texture[s]) continue;
    if (t.stepU[s] != f.stepU[s] || t.stepV[s] != f.stepV[s]) return false;
    if (p.U[s] != r.U[s] + k * f.stepU[s] || p.V[s] != r.V[s] + k * f.stepV[s]) return false;
  }
  return true;
}

void ShadeRun(const Context& cx, const Run& r);

// Adds chunk x..x+n-1 of t to the row's run, or draws the run and starts anew.
// Inlined into the band loops (their hottest call: a strip of thin triangles
// adds one chunk or two a triangle).
[[gnu::always_inline]] inline void AddChunk(const Context& cx, Run* r, const Tri& t, int32_t y, int32_t x, int32_t n,
                                            const RowTint& tint) {
  ChunkPos p;
  PositionsOf(cx, t, y, x, &p);
  if (r->n > 0 && r->x0 + r->n == x && r->nparts < kMaxParts && t.byPosition && r->parts[0].t->byPosition &&
      CarriesOn(cx, *r, t, x, p)) {
    r->parts[r->nparts++] = RunPart{&t, x, n};
    r->n += n;
    if (r->constColour && (!tint.flat || tint.colour != r->colour)) r->constColour = false;
    return;
  }
  if (r->n > 0) ShadeRun(cx, *r);
  StartRun(r, t, y, x, n, tint, p);
}

inline void FinishRow(const Context& cx, Run* r) {
  if (r->n > 0) ShadeRun(cx, *r);
  r->n = 0;
}

// Shades and blends pixels xa..xa+n-1 of the run's row (n <= kSpan), off
// pixels after the run's first one.
// n bilinear samples from texel (U, V) by steps (dU, dV), 16.16: in out, or,
// texel-aligned at one texel a pixel along a texel row, the texels themselves
// read in place. One texel a pixel along a row (glyphs and their outline
// taps, rows of a picture) has the same weights for the whole span, so plain
// row reads; pixels whose taps leave the texture sideways keep the span
// sampler.
const uint32_t* SampleSpan(const GpuSpanSampler& sp, const GpuImage& img, int64_t U, int64_t V, int64_t dU,
                           int64_t dV, int32_t n, uint32_t* out) {
  if (dU == 65536 && dV == 0) {
    int64_t u8 = (U + 128) >> 8, v8 = (V + 128) >> 8;
    int64_t x0 = u8 >> 8, y0 = v8 >> 8;
    uint32_t fx = static_cast<uint32_t>(u8 & 255), fy = static_cast<uint32_t>(v8 & 255);
    int64_t first = std::max<int64_t>(0, -x0);
    int64_t last = std::min<int64_t>(n - 1, img.width - 1 - (fx ? 1 : 0) - x0);
    if (first <= last) {
      int32_t ya = Address(y0, img.height, sp.wrapV), yb = Address(y0 + 1, img.height, sp.wrapV);
      if (fx == 0 && fy == 0 && first == 0 && last == n - 1 && !sp.forceAlpha)
        return reinterpret_cast<const uint32_t*>(img.Row(ya)) + x0;
      if (first > 0) GpuSample_BilinearSpan(sp, U, V, dU, 0, static_cast<int32_t>(first), out);
      if (!GpuSampleBlend_CopyRow(sp, static_cast<int32_t>(x0 + first), ya, yb, fx, fy,
                                  static_cast<int32_t>(last - first + 1), out + first))
        GpuSample_BilinearRow(sp, static_cast<int32_t>(x0 + first), ya, yb, fx, fy,
                              static_cast<int32_t>(last - first + 1), out + first);
      if (last + 1 < n)
        GpuSample_BilinearSpan(sp, U + (last + 1) * 65536, V, dU, 0, static_cast<int32_t>(n - 1 - last),
                               out + last + 1);
      return out;
    }
  }
  GpuSample_BilinearSpan(sp, U, V, dU, dV, n, out);
  return out;
}

// SampleSpan and the alpha pair's modulate-blend rows (rows, for a diffuse
// white in colour) in one pass where SampleSpan reads texel rows (one texel a
// pixel along a row; the pixels whose taps leave the texture sideways take
// the two passes). False, nothing drawn, for another span or where the level
// has no one-pass kernel.
bool SampleBlendSpan(const GpuSpanSampler& sp, const GpuImage& img, int64_t U, int64_t V, int64_t dU, int64_t dV,
                     int32_t n, uint32_t* dst, uint32_t diffuse, bool forced, const GpuModulateRows& rows,
                     const GpuBlendSetup& blend, uint32_t* buf) {
  if (dU != 65536 || dV != 0) return false;
  const int64_t u8 = (U + 128) >> 8, v8 = (V + 128) >> 8;
  const int64_t x0 = u8 >> 8, y0 = v8 >> 8;
  const uint32_t fx = static_cast<uint32_t>(u8 & 255), fy = static_cast<uint32_t>(v8 & 255);
  const int64_t first = std::max<int64_t>(0, -x0);
  const int64_t last = std::min<int64_t>(n - 1, img.width - 1 - (fx ? 1 : 0) - x0);
  if (first > last) return false;
  const int32_t ya = Address(y0, img.height, sp.wrapV), yb = Address(y0 + 1, img.height, sp.wrapV);
  if (!GpuSampleBlend_OverRow(sp, static_cast<int32_t>(x0 + first), ya, yb, fx, fy,
                              static_cast<int32_t>(last - first + 1), dst + first, diffuse, forced))
    return false;
  if (first > 0) {
    GpuSample_BilinearSpan(sp, U, V, dU, 0, static_cast<int32_t>(first), buf);
    GpuBlend_RunModulate(rows, dst, buf, static_cast<int32_t>(first), forced, blend);
  }
  if (last + 1 < n) {
    const int32_t m = static_cast<int32_t>(n - 1 - last);
    GpuSample_BilinearSpan(sp, U + (last + 1) * 65536, V, dU, 0, m, buf);
    GpuBlend_RunModulate(rows, dst + last + 1, buf, m, forced, blend);
  }
  return true;
}

void ShadeChunk(const Context& cx, const Run& r, int32_t off, int32_t n) {
  const GpuDrawState& st = *cx.st;
  const Tri& t = *r.parts[0].t;  // a run of point samples or interpolated texels has this one part
  const int32_t py = r.y, xa = r.x0 + off;
  alignas(32) uint32_t dif[kSpan], texBuf[GPU_MAX_STAGES][kSpan], src[kSpan], tmp[kSpan];
  double ry = py - t.oy;
  GpuImage& rt = *st.target;
  uint8_t* row = rt.Row(py) + static_cast<size_t>(xa) * rt.bpp;
  if (cx.fused && st.fastPaths && r.constColour && rt.bpp == 4 && cx.stagesSampled == 1u && st.texture[0] &&
      t.stepV[0] == 0 && t.stepU[0] != 65536 && Gpu_ActiveSimdLevel() >= GPUSIMD_AVX512) {
    // The fused sprite rows below on the span sampler's samples (SampleSpan
    // takes them from it at these steps), sampled and blended at once where
    // the level can.
    const GpuImage& img = *st.texture[0];
    const GpuSamplerSetup& smp = st.sampler[0];
    if (SpanSampled(st, img, IsLinear(smp, t.minify[0]))) {
      const GpuSpanSampler sp{img.bits, img.pitch, img.width, img.height, smp.addressU == GPUTADDRESS_WRAP,
                              smp.addressV == GPUTADDRESS_WRAP, img.format == GPUFMT_X8R8G8B8};
      if (GpuSample_BilinearSpanBlend(sp, r.U[0] + off * t.stepU[0], r.V[0], t.stepU[0], 0, n,
                                      reinterpret_cast<uint32_t*>(row), r.colour | cx.fusedDiffuseOr,
                                      cx.fusedForceAlpha, st.blend))
        return;
    }
  }
  const uint32_t* tex[GPU_MAX_STAGES] = {};
  for (uint32_t bits = cx.stagesSampled & ((1u << GPU_MAX_STAGES) - 1); bits != 0; bits &= bits - 1) {
    const int s = __builtin_ctz(bits);
    if (!st.texture[s]) continue;
    const GpuImage& img = *st.texture[s];
    const GpuSamplerSetup& smp = st.sampler[s];
    bool linear = IsLinear(smp, t.minify[s]);
    uint32_t* out = texBuf[s];
    tex[s] = out;
    if (SpanSampled(st, img, linear)) {
      const int64_t dU = t.stepU[s], dV = t.stepV[s];
      const int64_t U = r.U[s] + off * dU, V = r.V[s] + off * dV;
      GpuSpanSampler sp{img.bits, img.pitch, img.width, img.height, smp.addressU == GPUTADDRESS_WRAP,
                        smp.addressV == GPUTADDRESS_WRAP, img.format == GPUFMT_X8R8G8B8};
      tex[s] = SampleSpan(sp, img, U, V, dU, dV, n, out);
    } else {
      const Plane& pu = t.coord[2 * s];
      const Plane& pv = t.coord[2 * s + 1];
      double rx0 = xa - t.ox;
      for (int32_t i = 0; i < n; ++i) {
        double rx = rx0 + i;
        out[i] = SampleAt(img, smp, linear, pu.a0 + pu.dx * rx + pu.dy * ry, pv.a0 + pv.dx * rx + pv.dy * ry);
      }
    }
  }
  if (cx.fused && st.fastPaths && tex[0] && r.constColour && rt.bpp == 4) {
    // The common sprite set-up: the same formulas as the stages plus blend, fused.
    GpuBlend_ModulateRow(reinterpret_cast<uint32_t*>(row), tex[0], n, r.colour | cx.fusedDiffuseOr,
                         cx.fusedForceAlpha, st.blend);
    return;
  }
  const bool copyBlend = !st.blend.enable || (st.blend.src == GPUBLEND_ONE && st.blend.dest == GPUBLEND_ZERO);
  const bool twoTexture = st.shader && st.fastPaths && st.useKernels && copyBlend && rt.bpp == 4 &&
      st.shader->kernel == GPUKERNEL_TWO_TEXTURE_BLEND && tex[0] && tex[1];
  // The diffuse of each pixel, for the shader and the stages (the fused rows
  // above take the draw's one colour).
  if (r.constColour) {
    if (!twoTexture) GpuPix_FillRow32(dif, n, r.colour);
  } else {
    RunDiffuse(r, xa, n, dif);
  }
  if (twoTexture) {
    // The cross-fade: both pictures mixed straight into the target row.
    GpuKernel_TwoTextureBlend(n, r.constColour ? nullptr : dif, r.colour, tex[0], tex[1],
                              reinterpret_cast<uint32_t*>(row));
    return;
  }
  if (st.shader) {
    GpuShader_RunSpan(*st.shader, st.useKernels, n, dif, tex, src);
  } else if (cx.fused && st.fastPaths && tex[0]) {
    // The two sprite forms with a diffuse that changes across the span: the
    // second is the first on the texel made opaque and the diffuse made
    // white in colour (GpuMul255(c, 255) == c).
    GpuBlend_ModulateVarRow(src, tex[0], dif, n, cx.fusedForceAlpha ? 0xFF000000u : 0, cx.fusedDiffuseOr);
  } else {
    CombineStages(st, n, dif, tex, src);
  }
  if (rt.bpp == 4) {
    GpuBlend_Row(reinterpret_cast<uint32_t*>(row), src, n, st.blend);
  } else {
    GpuPix_LoadRow(rt.format, row, tmp, n);
    GpuBlend_Row(tmp, src, n, st.blend);
    GpuPix_StoreRow(rt.format, row, tmp, n);
  }
}

void ShadeRun(const Context& cx, const Run& r) {
  for (int32_t off = 0; off < r.n; off += kSpan) ShadeChunk(cx, r, off, std::min(kSpan, r.n - off));
}

// A triangle of one row drawn as its span: the pixels x..x+n-1 of row y
// with the span sampler's stage-0 position at x and its steps, in one colour.
// Made only for draws whose every sampled stage is stage 0 through the span
// samplers and whose rows are the fused sprite rows (RowsFit), so these
// numbers are all a chunk of the triangle reads. A span is one chunk of its
// triangle (n <= kSpan), or the two chunks of a quad's triangles joined where
// the second carries the first on exactly (see AddRowQuad), which the row
// walk draws as one run.
struct RowRec {
  int32_t y, x, n;
  uint32_t colour;
  int64_t U, V, dU, dV;
};

// Whether a draw's one-row triangles may be drawn as RowRecs: stage 0 alone
// sampled, bilinear both ways (so minification picks nothing), from a 32-bit
// texture through the span samplers, into the fused modulate-blend rows.
bool RowsFit(const Context& cx) {
  const GpuDrawState& st = *cx.st;
  const GpuImage* tex = st.texture[0];
  return st.fastPaths && !st.shader && cx.fused && cx.stagesSampled == 1u && tex && st.target->bpp == 4 &&
         st.sampler[0].minFilter == GPUTEXF_LINEAR && st.sampler[0].magFilter == GPUTEXF_LINEAR &&
         SpanSampled(st, *tex, true);
}

// What a one-row span reads of a vertex: its snapped position, its colour
// and stage 0's texture coordinates, each as ReadVertices makes them; and,
// worked out once for the two quads that share the vertex, its position in
// pixels (X / 256.0, Y / 256.0) and the first and last pixel columns and rows
// it bounds (FloorDiv(X + 255, 256), FloorDiv(X, 256), the same of Y).
struct RowVtx {
  int64_t X, Y;
  uint32_t argb;
  float u, v;
  double xd, yd;
  int32_t ceilX, floorX, ceilY, floorY;  // in this order (Read stores them at once)
};

// Vertices read for one-row spans straight from the caller's data, one at a
// time, each as ReadVertices reads it (only what a RowVtx holds).
struct RowVtxReader {
  const uint8_t* base;
  uint32_t stride;
  int32_t colourAt = -1, uvAt = -1;  // -1: white; coordinates 0

  RowVtxReader(const void* data, uint32_t stride_, uint32_t fvf, int texSets)
      : base(static_cast<const uint8_t*>(data)), stride(stride_) {
    if (fvf & GPUFVF_DIFFUSE) colourAt = 16;
    // Stage 0 reads set CoordSet(0, texSets): set 0, when there is one.
    if (texSets > 0) uvAt = 16 + ((fvf & GPUFVF_DIFFUSE) ? 4 : 0) + ((fvf & GPUFVF_SPECULAR) ? 4 : 0);
  }
  [[gnu::always_inline]] void XY(uint32_t i, int64_t* X, int64_t* Y) const {
#if defined(__SSE2__)
    // Snapped(PulledIn(.)) of x and y side by side: a coordinate that is not
    // finite (all-ones exponent) is 0, the others clamped to +-65536 (for
    // those min and max are std::clamp); each then a double times 256 (exact)
    // plus or minus a half, truncated. |v| stays within 2^24 + 1/2, so the
    // 32-bit truncation is the 64-bit one.
    const __m128i t = SnappedXY(i);
    *X = static_cast<int32_t>(_mm_cvtsi128_si32(t));
    *Y = static_cast<int32_t>(_mm_cvtsi128_si32(_mm_srli_si128(t, 4)));
#else
    float xy[2];
    std::memcpy(xy, base + static_cast<size_t>(i) * stride, 8);
    *X = Snapped(PulledIn(xy[0]));
    *Y = Snapped(PulledIn(xy[1]));
#endif
  }
#if defined(__SSE2__)
  // XY's snapped x and y as 32-bit lanes 0 and 1, worked out as XY says.
  [[gnu::always_inline]] __m128i SnappedXY(uint32_t i) const {
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + static_cast<size_t>(i) * stride));
    const __m128i expo = _mm_set1_epi32(0x7F800000);
    const __m128i finite = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(b, expo), expo), _mm_set1_epi32(-1));
    const __m128 f = _mm_min_ps(_mm_max_ps(_mm_castsi128_ps(b), _mm_set1_ps(-65536.0f)), _mm_set1_ps(65536.0f));
    const __m128d v = _mm_mul_pd(_mm_cvtps_pd(_mm_and_ps(f, _mm_castsi128_ps(finite))), _mm_set1_pd(256.0));
    const __m128d below = _mm_cmplt_pd(v, _mm_setzero_pd());
    const __m128d half = _mm_or_pd(_mm_and_pd(below, _mm_set1_pd(-0.5)), _mm_andnot_pd(below, _mm_set1_pd(0.5)));
    return _mm_cvttpd_epi32(_mm_add_pd(v, half));
  }
#endif
  [[gnu::always_inline]] void Read(uint32_t i, RowVtx* v) const {
    const uint8_t* p = base + static_cast<size_t>(i) * stride;
#if defined(__SSE2__)
    // X and Y as XY gives them, and what follows of them side by side: the
    // doubles X / 256.0 and Y / 256.0 (exact), and the four pixel bounds by
    // 32-bit shifts (X, Y and X + 255, Y + 255 are within 2^24 + 256).
    const __m128i t = SnappedXY(i);
    v->X = _mm_cvtsi128_si32(t);
    v->Y = _mm_cvtsi128_si32(_mm_srli_si128(t, 4));
    _mm_storeu_pd(&v->xd, _mm_mul_pd(_mm_cvtepi32_pd(t), _mm_set1_pd(1.0 / 256.0)));
    const __m128i xxyy = _mm_unpacklo_epi32(t, t);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&v->ceilX),
                     _mm_srai_epi32(_mm_add_epi32(xxyy, _mm_setr_epi32(255, 0, 255, 0)), 8));
#else
    XY(i, &v->X, &v->Y);
#endif
    v->argb = 0xFFFFFFFFu;
    if (colourAt >= 0) std::memcpy(&v->argb, p + colourAt, 4);
    v->u = v->v = 0;
    if (uvAt >= 0) {
#if defined(__SSE2__)
      // Both at once: a coordinate that is not finite (all-ones exponent) is 0.
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + uvAt));
      const __m128i expo = _mm_set1_epi32(0x7F800000);
      const __m128i kept = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(b, expo), expo), b);
      v->u = _mm_cvtss_f32(_mm_castsi128_ps(kept));
      v->v = _mm_cvtss_f32(_mm_castsi128_ps(_mm_srli_si128(kept, 4)));
#else
      float uv[2];
      std::memcpy(uv, p + uvAt, 8);
      v->u = std::isfinite(uv[0]) ? uv[0] : 0;
      v->v = std::isfinite(uv[1]) ? uv[1] : 0;
#endif
    }
#if !defined(__SSE2__)
    v->xd = v->X / 256.0;
    v->yd = v->Y / 256.0;
    // FloorDiv by 256 is the arithmetic shift.
    v->ceilX = static_cast<int32_t>((v->X + 255) >> 8);
    v->floorX = static_cast<int32_t>(v->X >> 8);
    v->ceilY = static_cast<int32_t>((v->Y + 255) >> 8);
    v->floorY = static_cast<int32_t>(v->Y >> 8);
#endif
  }
};

static_assert(offsetof(RowVtx, yd) == offsetof(RowVtx, xd) + 8 && offsetof(RowVtx, floorX) == offsetof(RowVtx, ceilX) + 4 &&
              offsetof(RowVtx, ceilY) == offsetof(RowVtx, ceilX) + 8 && offsetof(RowVtx, floorY) == offsetof(RowVtx, ceilX) + 12);

inline float TexU(const Vtx& v, int set) { return v.uv[set][0]; }
inline float TexV(const Vtx& v, int set) { return v.uv[set][1]; }
inline float TexU(const RowVtx& v, int) { return v.u; }
inline float TexV(const RowVtx& v, int) { return v.v; }

// The last quotients and steps of the set-up of one of a quad's two
// triangles. Row after row of a strip its triangles mostly divide the same
// two doubles (the same widths, the same texel steps), and a quotient of the
// same two doubles is the same double, so only the divisions that change are
// made again.
struct RowTriMemo {
  struct Div {
    uint64_t n = ~uint64_t{0}, d = ~uint64_t{0};  // a NaN: no set-up divides one
    double q = 0;
  };
  Div udx, udy, vdx, vdy;
  uint64_t udxBits = ~uint64_t{0}, vdxBits = ~uint64_t{0};
  int64_t dU = 0, dV = 0;
};
#if defined(__SSE2__)
// The same for a quad's two triangles set up side by side (RowPositionsPair):
// the last numerators and denominators of each quotient, both lanes, and
// their quotients; the last x steps and the positions' steps they give.
struct RowPairMemo {
  __m128d n[4], d[4], q[4];
  uint64_t udxBits[2] = {~uint64_t{0}, ~uint64_t{0}}, vdxBits[2] = {~uint64_t{0}, ~uint64_t{0}};
  int64_t dU[2] = {}, dV[2] = {};
  RowPairMemo() {
    const __m128d nan = _mm_castsi128_pd(_mm_set1_epi32(-1));  // no set-up divides one
    for (int k = 0; k < 4; ++k) n[k] = d[k] = q[k] = nan;
  }
};
#endif
struct RowMemo {
  RowTriMemo tri[2];  // the quad's first and second triangle
#if defined(__SSE2__)
  RowPairMemo pair;
#endif
};

inline double Quotient(RowTriMemo::Div& m, double n, double d) {
  const uint64_t bn = std::bit_cast<uint64_t>(n), bd = std::bit_cast<uint64_t>(d);
  if (bn != m.n || bd != m.d) {
    m.n = bn;
    m.d = bd;
    m.q = n / d;
  }
  return m.q;
}

// FloorDiv by b > 0; a shift when b is a power of two (a row's edges are
// mostly a whole row tall, 256 * 256).
inline int64_t FloorDivBy(int64_t a, int64_t b) {
  if ((b & (b - 1)) == 0) return a >> __builtin_ctzll(static_cast<uint64_t>(b));
  return FloorDiv(a, b);
}

// The span's positions and steps (RowRec) of the triangle v0, v1, v2 (in the
// order SetupTri keeps them: positive area), whose corners are at xd, yd in
// pixels (X / 256.0, Y / 256.0), at pixels lo..hi of row y, as SetSteps and
// StartOf work them out from the triangle's planes: the same operations on
// the same values in the same order (a quotient or a step taken from the memo
// is the one these operations give).
template <class V>
[[gnu::always_inline]] inline void RowPositions(const Context& cx, const V& v0, const V& v1, const V& v2,
                                                const double (&xd)[3], const double (&yd)[3], int64_t lo, int64_t hi,
                                                int32_t y, RowRec* out, RowTriMemo& m) {
  const double x0 = xd[0], y0 = yd[0];
  const double x1 = xd[1] - x0, y1 = yd[1] - y0;
  const double x2 = xd[2] - x0, y2 = yd[2] - y0;
  const double det = x1 * y2 - x2 * y1;
  const int set = CoordSet(0, cx.texSets);
  const double u0 = TexU(v0, set), du1 = TexU(v1, set) - u0, du2 = TexU(v2, set) - u0;
  const double w0 = TexV(v0, set), dv1 = TexV(v1, set) - w0, dv2 = TexV(v2, set) - w0;
  const double udx = Quotient(m.udx, du1 * y2 - du2 * y1, det), udy = Quotient(m.udy, du2 * x1 - du1 * x2, det);
  const double vdx = Quotient(m.vdx, dv1 * y2 - dv2 * y1, det), vdy = Quotient(m.vdy, dv2 * x1 - dv1 * x2, det);
  const GpuImage& img = *cx.st->texture[0];
  const double ry = y - y0, rx0 = static_cast<int32_t>(lo) - x0;
  out->y = y;
  out->x = static_cast<int32_t>(lo);
  out->n = static_cast<int32_t>(hi - lo + 1);
  out->colour = v0.argb;
  out->U = RoundHalfAway(((u0 + udx * rx0 + udy * ry) * img.width - 0.5) * 65536.0);
  out->V = RoundHalfAway(((w0 + vdx * rx0 + vdy * ry) * img.height - 0.5) * 65536.0);
  const uint64_t ub = std::bit_cast<uint64_t>(udx), vb = std::bit_cast<uint64_t>(vdx);
  if (ub != m.udxBits) [[unlikely]] {
    m.udxBits = ub;
    m.dU = RoundHalfAway(udx * img.width * 65536.0);
  }
  if (vb != m.vdxBits) [[unlikely]] {
    m.vdxBits = vb;
    m.dV = RoundHalfAway(vdx * img.height * 65536.0);
  }
  out->dU = m.dU;
  out->dV = m.dV;
}

#if defined(__SSE2__)
// RoundHalfAway of both lanes, where both are under 2^31 - 2 in size (false,
// nothing set, otherwise): the same truncation of x + 0.5 (x - 0.5 below
// zero) as a 32-bit one, 0 below 0.5 (a zero's sign picks its half, but it
// is then below 0.5).
[[gnu::always_inline]] inline bool RoundHalfAwayPair(__m128d x, int64_t* r0, int64_t* r1) {
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d a = _mm_andnot_pd(sign, x);
  if (_mm_movemask_pd(_mm_cmplt_pd(a, _mm_set1_pd(2147483646.0))) != 3) return false;  // not a number too
  const __m128i t = _mm_cvttpd_epi32(_mm_add_pd(x, _mm_or_pd(_mm_and_pd(x, sign), _mm_set1_pd(0.5))));
  // The 64-bit lanes' masks to the two 32-bit lanes of t.
  const __m128i small = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(a, _mm_set1_pd(0.5))), _MM_SHUFFLE(3, 3, 2, 0));
  const __m128i r = _mm_andnot_si128(small, t);
  *r0 = _mm_cvtsi128_si32(r);
  *r1 = _mm_cvtsi128_si32(_mm_srli_si128(r, 4));
  return true;
}

// n / d in both lanes, from the memo when both lanes divide what they last
// divided (a quotient of the same two doubles is the same double).
[[gnu::always_inline]] inline __m128d PairQuotient(RowPairMemo& m, int k, __m128d n, __m128d d) {
  const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(_mm_castpd_si128(n), _mm_castpd_si128(m.n[k])),
                                     _mm_cmpeq_epi32(_mm_castpd_si128(d), _mm_castpd_si128(m.d[k])));
  if (_mm_movemask_epi8(same) != 0xFFFF) [[unlikely]] {
    m.n[k] = n;
    m.d[k] = d;
    m.q[k] = _mm_div_pd(n, d);
  }
  return m.q[k];
}

// RowPositions of the one-row quad TL, TR, BL, BR's two triangles at once
// (the first TL, TR, BL at pixels lo0..hi0, the second TR, BR, BL at
// lo1..hi1): lane 0 the first, lane 1 the second, each lane the operations
// of RowPositions on its values in its order (packed doubles round as scalar
// ones), so the same spans.
[[gnu::always_inline]] inline void RowPositionsPair(const Context& cx, const RowVtx& tl, const RowVtx& tr,
                                                    const RowVtx& bl, const RowVtx& br, int64_t lo0, int64_t hi0,
                                                    int64_t lo1, int64_t hi1, int32_t y, RowRec* r,
                                                    RowPairMemo& m) {
  const __m128d x0 = _mm_setr_pd(tl.xd, tr.xd), y0 = _mm_setr_pd(tl.yd, tr.yd);
  const __m128d x1 = _mm_sub_pd(_mm_setr_pd(tr.xd, br.xd), x0), y1 = _mm_sub_pd(_mm_setr_pd(tr.yd, br.yd), y0);
  const __m128d x2 = _mm_sub_pd(_mm_set1_pd(bl.xd), x0), y2 = _mm_sub_pd(_mm_set1_pd(bl.yd), y0);
  const __m128d det = _mm_sub_pd(_mm_mul_pd(x1, y2), _mm_mul_pd(x2, y1));
  const __m128d u0 = _mm_setr_pd(tl.u, tr.u), w0 = _mm_setr_pd(tl.v, tr.v);
  const __m128d du1 = _mm_sub_pd(_mm_setr_pd(tr.u, br.u), u0), du2 = _mm_sub_pd(_mm_set1_pd(bl.u), u0);
  const __m128d dv1 = _mm_sub_pd(_mm_setr_pd(tr.v, br.v), w0), dv2 = _mm_sub_pd(_mm_set1_pd(bl.v), w0);
  const __m128d udx = PairQuotient(m, 0, _mm_sub_pd(_mm_mul_pd(du1, y2), _mm_mul_pd(du2, y1)), det);
  const __m128d udy = PairQuotient(m, 1, _mm_sub_pd(_mm_mul_pd(du2, x1), _mm_mul_pd(du1, x2)), det);
  const __m128d vdx = PairQuotient(m, 2, _mm_sub_pd(_mm_mul_pd(dv1, y2), _mm_mul_pd(dv2, y1)), det);
  const __m128d vdy = PairQuotient(m, 3, _mm_sub_pd(_mm_mul_pd(dv2, x1), _mm_mul_pd(dv1, x2)), det);
  const GpuImage& img = *cx.st->texture[0];
  const __m128d ry = _mm_sub_pd(_mm_set1_pd(static_cast<double>(y)), y0);
  const __m128d rx0 = _mm_sub_pd(
      _mm_setr_pd(static_cast<double>(static_cast<int32_t>(lo0)), static_cast<double>(static_cast<int32_t>(lo1))), x0);
  const __m128d half = _mm_set1_pd(0.5), fix = _mm_set1_pd(65536.0);
  const __m128d uu = _mm_mul_pd(
      _mm_sub_pd(_mm_mul_pd(_mm_add_pd(_mm_add_pd(u0, _mm_mul_pd(udx, rx0)), _mm_mul_pd(udy, ry)),
                            _mm_set1_pd(static_cast<double>(img.width))),
                 half),
      fix);
  const __m128d vv = _mm_mul_pd(
      _mm_sub_pd(_mm_mul_pd(_mm_add_pd(_mm_add_pd(w0, _mm_mul_pd(vdx, rx0)), _mm_mul_pd(vdy, ry)),
                            _mm_set1_pd(static_cast<double>(img.height))),
                 half),
      fix);
  int64_t U[2], V[2];
  if (!RoundHalfAwayPair(uu, &U[0], &U[1]) || !RoundHalfAwayPair(vv, &V[0], &V[1])) [[unlikely]] {
    alignas(16) double u[2], v[2];
    _mm_store_pd(u, uu);
    _mm_store_pd(v, vv);
    for (int k = 0; k < 2; ++k) {
      U[k] = RoundHalfAway(u[k]);
      V[k] = RoundHalfAway(v[k]);
    }
  }
  alignas(16) double du[2], dv[2];
  _mm_store_pd(du, udx);
  _mm_store_pd(dv, vdx);
  auto put = [&](int k, int64_t lo, int64_t hi) __attribute__((always_inline)) {
    RowRec& o = r[k];
    o.y = y;
    o.x = static_cast<int32_t>(lo);
    o.n = static_cast<int32_t>(hi - lo + 1);
    o.colour = tl.argb;  // every corner's (AddRowQuad)
    o.U = U[k];
    o.V = V[k];
    const uint64_t ub = std::bit_cast<uint64_t>(du[k]), vb = std::bit_cast<uint64_t>(dv[k]);
    if (ub != m.udxBits[k]) [[unlikely]] {
      m.udxBits[k] = ub;
      m.dU[k] = RoundHalfAway(du[k] * img.width * 65536.0);
    }
    if (vb != m.vdxBits[k]) [[unlikely]] {
      m.vdxBits[k] = vb;
      m.dV[k] = RoundHalfAway(dv[k] * img.height * 65536.0);
    }
    o.dU = m.dU[k];
    o.dV = m.dV[k];
  };
  put(0, lo0, hi0);
  put(1, lo1, hi1);
}
#endif

// The span of triangle a, b, c on row y, which is its only row (the caller
// knows its clipped rows are y..y), as SetupTri, RowSpan, SetSteps and
// StartOf work it out: the same operations on the same values in the same
// order, so the same span and the same positions (a quotient or a step taken
// from the memo is the one these operations give). 0: nothing drawn; 1: *out
// filled; -1: wider than one chunk (the caller takes the triangle path).
template <class V>
int RowTriOf(const Context& cx, const V& a, const V& b, const V& c, bool flipWinding, int32_t y, RowRec* out,
             RowTriMemo& m) {
  const GpuImage* rt = cx.st->target;
  int64_t X[3] = {a.X, b.X, c.X};
  int64_t Y[3] = {a.Y, b.Y, c.Y};
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return 0;
  int64_t shown = flipWinding ? -area : area;
  if (cx.st->cull == GPUCULL_CW && shown > 0) return 0;
  if (cx.st->cull == GPUCULL_CCW && shown < 0) return 0;
  const V* v[3] = {&a, &b, &c};
  if (area < 0) {
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    std::swap(v[1], v[2]);
  }
  const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  int64_t lo = std::max<int64_t>(0, FloorDiv(minX + 255, 256));
  int64_t hi = std::min<int64_t>(rt->width - 1, FloorDiv(maxX, 256));
  if (lo > hi) return 0;
  // RowSpan's bound of each edge (integers: any order of the operations is
  // the same), the edges written out.
  const int64_t py = static_cast<int64_t>(y) * 256;
  auto edge = [&](int i, int j) {
    const int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    const int64_t et = (dy < 0 || (dy == 0 && dx > 0)) ? 0 : 1;
    const int64_t n = dx * (py - Y[i]) + dy * X[i] - et;  // base - et of RowSpan
    if (dy < 0) lo = std::max(lo, -FloorDivBy(n, -dy * 256));
    else if (dy > 0) hi = std::min(hi, FloorDivBy(n, dy * 256));
    else return n >= 0;
    return true;
  };
  if (!edge(0, 1) || !edge(1, 2) || !edge(2, 0) || lo > hi) return 0;
  if (hi - lo + 1 > kSpan) return -1;
  const double xd[3] = {X[0] / 256.0, X[1] / 256.0, X[2] / 256.0}, yd[3] = {Y[0] / 256.0, Y[1] / 256.0, Y[2] / 256.0};
  RowPositions(cx, *v[0], *v[1], *v[2], xd, yd, lo, hi, y, out, m);
  return 1;
}

// Both triangles of the one-row quad TL, TR, BL, BR (flat along its top and
// bottom, Y0 < Y1) on its row y, when it is drawn the usual way round (TR
// right of TL, BR right of BL, not culled): what RowTriOf gives each, its
// edges written out for that shape. The first triangle keeps its corners,
// the second's area is negative (its last two are swapped); they share the
// edge TR-BL, whose bound from above for the first is the bound from below,
// less one, for the second (its edge function is the first's negated, less
// one: -floor(-(n + 1) / d) == floor(n / d) + 1). The second has a bottom edge
// (not top-left), so it covers no pixel on a row through Y1. The corners'
// pixel bounds clip as the triangles' extents do (the floor of a minimum is
// the minimum of the floors). ka, kb as RowTriOf returns; false (nothing set)
// for another shape, where the caller takes RowTriOf.
bool RowQuadOf(const Context& cx, const RowVtx& tl, const RowVtx& tr, const RowVtx& bl, const RowVtx& br, int32_t y,
               RowRec* r, int* ka, int* kb, RowMemo* memo) {
  const int64_t XTL = tl.X, XTR = tr.X, XBL = bl.X, XBR = br.X, Y0 = tl.Y, Y1 = bl.Y;
  if (XTR <= XTL || XBR <= XBL || cx.st->cull == GPUCULL_CW) return false;
  const int64_t h = Y1 - Y0, d = h * 256, py = static_cast<int64_t>(y) * 256;
  const int64_t right = cx.st->target->width - 1;
  // FloorDivBy(., d) for the three edges, its power-of-two test made once.
  const bool pow2 = (d & (d - 1)) == 0;
  const int shift = __builtin_ctzll(static_cast<uint64_t>(d));
  auto byD = [&](int64_t a) { return pow2 ? a >> shift : FloorDiv(a, d); };
  const int64_t diag = byD((XBL - XTR) * (py - Y0) + h * XTR - 1);
  int64_t lo = std::max<int64_t>(0, std::min(tl.ceilX, bl.ceilX));
  lo = std::max(lo, -byD((XTL - XBL) * (py - Y1) - h * XBL));
  int64_t hi = std::min<int64_t>(right, std::max(tr.floorX, bl.floorX));
  hi = std::min(hi, diag);
  *ka = *kb = 0;
  // Each triangle's pixels first; their positions after, both at once when
  // both have pixels.
  const int64_t lo0 = lo, hi0 = hi;
  if (lo0 <= hi0) {
    if (hi0 - lo0 + 1 > kSpan) return false;
    *ka = 1;
  }
  int64_t lo1 = 0, hi1 = -1;
  if (py < Y1) {
    lo1 = std::max<int64_t>(0, std::min(tr.ceilX, bl.ceilX));
    lo1 = std::max(lo1, diag + 1);
    hi1 = std::min<int64_t>(right, std::max(tr.floorX, br.floorX));
    hi1 = std::min(hi1, byD((XBR - XTR) * (py - Y0) + h * XTR - 1));
    if (lo1 <= hi1) {
      if (hi1 - lo1 + 1 > kSpan) return false;
      *kb = 1;
    }
  }
#if defined(__SSE2__)
  if (*ka && *kb) {
    RowPositionsPair(cx, tl, tr, bl, br, lo0, hi0, lo1, hi1, y, r, memo->pair);
    return true;
  }
#endif
  if (*ka) {
    const double xd[3] = {tl.xd, tr.xd, bl.xd}, yd[3] = {tl.yd, tr.yd, bl.yd};
    RowPositions(cx, tl, tr, bl, xd, yd, lo0, hi0, y, &r[0], memo->tri[0]);
  }
  if (*kb) {
    const double xd[3] = {tr.xd, br.xd, bl.xd}, yd[3] = {tr.yd, br.yd, bl.yd};
    RowPositions(cx, tr, br, bl, xd, yd, lo1, hi1, y, &r[1], memo->tri[1]);
  }
  return true;
}

// A record copied field by field: the compiler's own copy of it is a string
// move, and a copy in 16-byte moves waits on the narrower stores that have
// just made the record (a load cannot be forwarded from several stores);
// loads of each field's own size are.
// (Each value is held in a register on its way, or the compiler joins the
// loads again.)
template <class T>
[[gnu::always_inline]] inline T Held(T v) {
#if defined(__GNUC__)
  asm("" : "+r"(v));
#endif
  return v;
}
[[gnu::always_inline]] inline void CopyRec(RowRec* to, const RowRec& from) {
  to->y = Held(from.y);
  to->x = Held(from.x);
  to->n = Held(from.n);
  to->colour = Held(from.colour);
  to->U = Held(from.U);
  to->V = Held(from.V);
  to->dU = Held(from.dU);
  to->dV = Held(from.dV);
}

// The spans of a batch (RowRec): room kept from draw to draw and filled
// without a call a span; whether they come in the order of their rows (a
// strip drawn downwards), so that a band's spans follow each other.
struct RowRecs {
  std::vector<RowRec> room;
  size_t n = 0;
  bool inOrder = true;
  void clear() {
    n = 0;
    inOrder = true;
  }
  bool empty() const { return n == 0; }
  size_t size() const { return n; }
  const RowRec& operator[](size_t i) const { return room[i]; }
  const RowRec* begin() const { return room.data(); }
  const RowRec* end() const { return room.data() + n; }
  [[gnu::always_inline]] void push_back(const RowRec& r) {
    if (n == room.size()) [[unlikely]]
      room.resize(room.size() * 2 + 64);
    inOrder = inOrder && (n == 0 || room[n - 1].y <= r.y);
    CopyRec(&room[n++], r);
  }
  // push_back of four records r[0..3], their rows in order among themselves
  // when ordered.
  [[gnu::always_inline]] void PutFour(const RowRec* r, bool ordered) {
    if (n + 4 > room.size()) [[unlikely]]
      room.resize(room.size() * 2 + 64);
    inOrder = inOrder && ordered && (n == 0 || room[n - 1].y <= r[0].y);
    std::memcpy(static_cast<void*>(&room[n]), r, 4 * sizeof(RowRec));
    n += 4;
  }
  // push_back of a record of these fields, written in place.
  [[gnu::always_inline]] void Put(int32_t y, int32_t x, int32_t count, uint32_t colour, int64_t U, int64_t V,
                                  int64_t dU, int64_t dV) {
    if (n == room.size()) [[unlikely]]
      room.resize(room.size() * 2 + 64);
    inOrder = inOrder && (n == 0 || room[n - 1].y <= y);
    RowRec& r = room[n++];
    r.y = y;
    r.x = x;
    r.n = count;
    r.colour = colour;
    r.U = U;
    r.V = V;
    r.dU = dU;
    r.dV = dV;
  }
};

// The triangles of one batch of a draw, with the triangles of each band.
struct Batch {
  const Context* cx = nullptr;
  std::vector<Tri> tris;
  // The triangles of band b are tris[bandTris[i]] for i in
  // bandStart[b]..bandStart[b + 1] - 1, in draw order. Band b covers rows
  // rowMin + b * kBandRows .. (at most rowMax).
  std::vector<int32_t> bandStart, bandTris;
  int32_t rowMin = 0, rowMax = -1;
  int32_t firstRow = 0;  // the first row a triangle covers
  int64_t area = 0;
  // Every triangle covers one row (strips of thin quads; set by BuildBands):
  // a band draws its triangles one after the other, not row by row over all
  // of them.
  bool oneRow = false;
  // Instead of triangles, one-row spans worked out at once (see RowRec).
  bool records = false;
  RowRecs recs;
  // What each band of spans takes of the draw, worked out once (BuildBands):
  // the samplers, and the row kernel of the first span's colour.
  struct SpanSetup {
    GpuSpanSampler sp, opaqueSp;
    bool apart, over;
    uint32_t colour;
    GpuModulateRows rows;
    bool onePass;
  } spanSetup{};
  uint64_t pixels[64] = {};
};

// The choices DrawSpansBand makes for every band of a batch of spans (see
// there), made once: the samplers, and the row kernel of the first span's
// colour (a strip has mostly one).
void SetUpSpans(Batch* b) {
  const Context& cx = *b->cx;
  const GpuDrawState& st = *cx.st;
  const GpuImage& img = *st.texture[0];
  const GpuSamplerSetup& smp = st.sampler[0];
  Batch::SpanSetup& s = b->spanSetup;
  s.sp = GpuSpanSampler{img.bits, img.pitch, img.width, img.height, smp.addressU == GPUTADDRESS_WRAP,
                        smp.addressV == GPUTADDRESS_WRAP, img.format == GPUFMT_X8R8G8B8};
  s.opaqueSp = s.sp;
  s.opaqueSp.forceAlpha = true;
  s.apart = st.target->bits != img.bits;  // samples may go straight into the target
  s.over = st.blend.enable && st.blend.src == GPUBLEND_SRCALPHA && st.blend.dest == GPUBLEND_INVSRCALPHA;
  s.colour = b->recs[0].colour;
  s.rows = GpuBlend_ChooseModulate(s.colour | cx.fusedDiffuseOr, cx.fusedForceAlpha, st.blend);
  // A picture faded by its alpha: sampled and blended in one pass.
  s.onePass = s.apart && s.over && ((s.colour | cx.fusedDiffuseOr) & 0x00FFFFFFu) == 0x00FFFFFFu;
}

// Sorts a batch's triangles into bands starting at row `from` (the batch's
// own first row, or 0 for a frame's bands): one pass to count, one to place.
void BuildBands(Batch* b, bool fromFrameTop) {
  const Context& cx = *b->cx;
  b->rowMin = cx.st->target->height;
  b->rowMax = -1;
  b->area = 0;
  if (b->records) {
    for (const RowRec& r : b->recs) {
      b->rowMin = std::min(b->rowMin, r.y);
      b->rowMax = std::max(b->rowMax, r.y);
      b->area += r.n;
    }
    if (b->recs.empty()) return;
    SetUpSpans(b);
    b->firstRow = b->rowMin;
    if (fromFrameTop) b->rowMin = 0;
    const int32_t bands = (b->rowMax - b->rowMin + kBandRows) / kBandRows;
    b->bandStart.assign(static_cast<size_t>(bands) + 1, 0);
    for (const RowRec& r : b->recs) b->bandStart[static_cast<size_t>((r.y - b->rowMin) / kBandRows) + 1]++;
    for (int32_t k = 0; k < bands; ++k)
      b->bandStart[static_cast<size_t>(k) + 1] += b->bandStart[static_cast<size_t>(k)];
    if (b->recs.inOrder) {
      b->bandTris.clear();  // band k's spans are recs[bandStart[k]..bandStart[k + 1] - 1]
      return;
    }
    b->bandTris.resize(b->recs.size());
    thread_local std::vector<int32_t> fill;
    fill.assign(b->bandStart.begin(), b->bandStart.end() - 1);
    for (size_t i = 0; i < b->recs.size(); ++i)
      b->bandTris[static_cast<size_t>(fill[static_cast<size_t>((b->recs[i].y - b->rowMin) / kBandRows)]++)] =
          static_cast<int32_t>(i);
    return;
  }
  bool oneRow = g_rowPaths.load(std::memory_order_relaxed);
  for (const Tri& t : b->tris) {
    b->rowMin = std::min(b->rowMin, t.y0);
    b->rowMax = std::max(b->rowMax, t.y1);
    b->area += static_cast<int64_t>(t.x1 - t.x0 + 1) * (t.y1 - t.y0 + 1);
    oneRow = oneRow && t.y0 == t.y1;
  }
  b->oneRow = oneRow;
  if (b->tris.empty()) return;
  b->firstRow = b->rowMin;
  if (fromFrameTop) b->rowMin = 0;
  const int32_t bands = (b->rowMax - b->rowMin + kBandRows) / kBandRows;
  b->bandStart.assign(static_cast<size_t>(bands) + 1, 0);
  for (const Tri& t : b->tris) {
    const int32_t b0 = (t.y0 - b->rowMin) / kBandRows, b1 = (t.y1 - b->rowMin) / kBandRows;
    for (int32_t k = b0; k <= b1; ++k) b->bandStart[static_cast<size_t>(k) + 1]++;
  }
  for (int32_t k = 0; k < bands; ++k) b->bandStart[static_cast<size_t>(k) + 1] += b->bandStart[static_cast<size_t>(k)];
  b->bandTris.resize(static_cast<size_t>(b->bandStart[static_cast<size_t>(bands)]));
  thread_local std::vector<int32_t> fill;
  fill.assign(b->bandStart.begin(), b->bandStart.end() - 1);
  for (size_t i = 0; i < b->tris.size(); ++i) {
    const Tri& t = b->tris[i];
    const int32_t b0 = (t.y0 - b->rowMin) / kBandRows, b1 = (t.y1 - b->rowMin) / kBandRows;
    for (int32_t k = b0; k <= b1; ++k)
      b->bandTris[static_cast<size_t>(fill[static_cast<size_t>(k)]++)] = static_cast<int32_t>(i);
  }
}

bool BatchEmpty(const Batch& b) { return b.records ? b.recs.empty() : b.tris.empty(); }

int32_t BandCount(const Batch& b) { return BatchEmpty(b) ? 0 : (b.rowMax - b.rowMin + kBandRows) / kBandRows; }

// A band of a batch of spans (RowRec).
uint64_t DrawSpansBand(const Batch& bt, int32_t band) {
  const Context& cx = *bt.cx;
  // Each span as ShadeChunk shades the chunks its triangles' row makes under
  // RowsFit: stage 0 by the span samplers (the texel-row reads at one texel a
  // pixel along a row), then the fused modulate-blend row in the span's one
  // colour. Spans on one row stay in draw order. The row kernel is chosen
  // once for each colour met in turn (a strip has mostly one), and rows that
  // copy their texels take the samples straight into the target: a copy of
  // texels made opaque is the samples of texels made opaque.
  // The samplers and the first colour's choices come from SetUpSpans.
  const GpuDrawState& st = *cx.st;
  const GpuImage& img = *st.texture[0];
  const Batch::SpanSetup& setup = bt.spanSetup;
  const GpuSpanSampler& sp = setup.sp;
  const GpuSpanSampler& opaqueSp = setup.opaqueSp;
  GpuImage& rt = *st.target;
  const bool apart = setup.apart, over = setup.over;
  alignas(32) uint32_t buf[kSpan];
  uint64_t px = 0;
  uint32_t colour = setup.colour;
  GpuModulateRows rows = setup.rows;
  bool onePass = setup.onePass;
  // The spans in order of their rows are the band's own run of them.
  const bool inOrder = bt.recs.inOrder;
  auto rec = [&](int32_t i) -> const RowRec& {
    return bt.recs[inOrder ? static_cast<size_t>(i) : static_cast<size_t>(bt.bandTris[static_cast<size_t>(i)])];
  };
  for (int32_t i = bt.bandStart[band]; i < bt.bandStart[band + 1]; ++i) {
    const RowRec& r = rec(i);
    if (r.colour != colour) [[unlikely]] {
      colour = r.colour;
      rows = GpuBlend_ChooseModulate(colour | cx.fusedDiffuseOr, cx.fusedForceAlpha, st.blend);
      onePass = apart && over && ((colour | cx.fusedDiffuseOr) & 0x00FFFFFFu) == 0x00FFFFFFu;
    }
    uint32_t* dst = reinterpret_cast<uint32_t*>(rt.Row(r.y)) + r.x;
    if (!onePass && i + 1 < bt.bandStart[band + 1]) {
      // The next span's texels and target, fetched ahead: each span starts
      // rows of its own, where the memory's look-ahead has not been (the
      // one-pass rows gain nothing from it, the two passes a few percent).
      const RowRec& nx = rec(i + 1);
      const int64_t ty = std::clamp<int64_t>(((nx.V + 128) >> 16), 0, img.height - 1);
      const int64_t tx = std::clamp<int64_t>(((nx.U + 128) >> 16), 0, img.width - 1);
      const uint8_t* t = img.Row(static_cast<int32_t>(ty)) + tx * 4;
      const uint8_t* o = rt.Row(nx.y) + static_cast<size_t>(nx.x) * 4;
      const int32_t bytes = std::min(nx.n, kSpan) * 4;
      for (int32_t k = 0; k < bytes; k += 64) {
        __builtin_prefetch(t + k);
        __builtin_prefetch(o + k, 1);
      }
    }
    for (int32_t off = 0; off < r.n; off += kSpan) {
      const int32_t n = std::min(kSpan, r.n - off);
      const int64_t U = r.U + off * r.dU, V = r.V + off * r.dV;
      if (apart && (rows.kind == GpuModulateRows::kCopyOpaque || rows.kind == GpuModulateRows::kCopy)) {
        const bool opaque = rows.kind == GpuModulateRows::kCopyOpaque;
        const uint32_t* tex = SampleSpan(opaque ? opaqueSp : sp, img, U, V, r.dU, r.dV, n, dst + off);
        if (tex != dst + off) std::memcpy(dst + off, tex, static_cast<size_t>(n) * 4);
        continue;
      }
      if (onePass && SampleBlendSpan(sp, img, U, V, r.dU, r.dV, n, dst + off, colour | cx.fusedDiffuseOr,
                                     cx.fusedForceAlpha, rows, st.blend, buf))
        continue;
      const uint32_t* tex = SampleSpan(sp, img, U, V, r.dU, r.dV, n, buf);
      GpuBlend_RunModulate(rows, dst + off, tex, n, cx.fusedForceAlpha, st.blend);
    }
    px += static_cast<uint64_t>(r.n);
  }
  return px;
}

// A band of a batch of one-row triangles.
uint64_t DrawOneRowBand(const Batch& bt, int32_t band) {
  const Context& cx = *bt.cx;
  // The band's triangles in draw order, each on its one row: the same
  // chunks in the same order on every row as DrawBatchBand's row walk, and the
  // same runs (a run never joins chunks of two rows).
  uint64_t px = 0;
  Run run;
  for (int32_t i = bt.bandStart[band]; i < bt.bandStart[band + 1]; ++i) {
    const Tri& t = bt.tris[static_cast<size_t>(bt.bandTris[static_cast<size_t>(i)])];
    const int32_t y = t.y0;
    if (run.n > 0 && run.y != y) FinishRow(cx, &run);
    int32_t xa, xb;
    if (!RowSpan(t, y, &xa, &xb)) continue;
    RowTint tint{false, 0};
    tint.flat = RowColour(t, y, xa, &tint.colour);
    for (int32_t x = xa; x <= xb; x += kSpan) AddChunk(cx, &run, t, y, x, std::min(kSpan, xb - x + 1), tint);
    px += static_cast<uint64_t>(xb - xa + 1);
  }
  FinishRow(cx, &run);
  return px;
}

// A band's rows, row by row: on each row the triangles' chunks in draw order,
// joined into runs where they carry on (so overlapping triangles still blend
// in their order). Returns the pixels drawn.
uint64_t DrawBatchBand(const Batch& bt, int32_t band) {
  if (bt.bandStart[band] == bt.bandStart[band + 1]) return 0;
  const Context& cx = *bt.cx;
  int32_t y0 = bt.rowMin + band * kBandRows;
  int32_t y1 = std::min(bt.rowMax, y0 + kBandRows - 1);
  // A triangle of one row (strips of thin quads) takes its span once, by
  // division; taller ones walk their rows without dividing.
  struct Active {
    const Tri* t;
    bool walks;
    RowWalker w;
  };
  if (bt.records) return DrawSpansBand(bt, band);
  if (bt.oneRow) return DrawOneRowBand(bt, band);
  thread_local std::vector<Active> active;
  active.clear();
  for (int32_t i = bt.bandStart[band]; i < bt.bandStart[band + 1]; ++i) {
    const Tri& t = bt.tris[static_cast<size_t>(bt.bandTris[static_cast<size_t>(i)])];
    Active& a = active.emplace_back();
    a.t = &t;
    a.walks = t.y1 > t.y0;
    if (a.walks) a.w = RowWalker(t, std::max(y0, t.y0));
  }
  uint64_t px = 0;
  Run run;
  for (int32_t y = y0; y <= y1; ++y) {
    for (Active& a : active) {
      const Tri& t = *a.t;
      if (y < t.y0 || y > t.y1) continue;
      int32_t xa, xb;
      bool any;
      if (a.walks) {
        any = a.w.Span(t, &xa, &xb);
        a.w.Next();
      } else {
        any = RowSpan(t, y, &xa, &xb);
      }
      if (!any) continue;
      RowTint tint{false, 0};
      tint.flat = RowColour(t, y, xa, &tint.colour);
      for (int32_t x = xa; x <= xb; x += kSpan) AddChunk(cx, &run, t, y, x, std::min(kSpan, xb - x + 1), tint);
      px += static_cast<uint64_t>(xb - xa + 1);
    }
    FinishRow(cx, &run);
  }
  return px;
}

void DrawBand(void* batch, int32_t band) {
  Batch& bt = *static_cast<Batch*>(batch);
  __atomic_fetch_add(&bt.pixels[band & 63], DrawBatchBand(bt, band), __ATOMIC_RELAXED);
}

// ============================================================================
// [SECTION] Fast quad
// ============================================================================
struct FastQuad {
  const Context* cx;
  bool empty;
  // The two-texture program's kernel over two textures, each sampled a texel
  // per pixel (see TwoTextureQuadOf); else the fused modulate-blend rows.
  bool twoTexture;
  int32_t x0, x1, y0, y1;  // inclusive pixels
  int32_t tx, ty;          // texel of pixel (x0, y0)
  int32_t tx1, ty1;        // and of texture 1 (twoTexture)
  uint32_t colour;
  // With the colour changing down the quad (top corners one colour, bottom
  // ones another): the colour planes of its first triangle, whose row
  // colours are those of every pixel (see FastGradientRows).
  bool gradient;
  GpuColourPlanes ramp;
  double rampOy;  // that triangle's origin row
  // a0 + dx * rx of each channel at the quad's first pixel, the first sum of
  // the per-pixel formula (the same for every row).
  double rampAt[4];
  // One texture: the rows' kernel chosen when the draw was made ready, for
  // the colour of its first row (colour0); the SIMD level cannot change
  // before it is drawn.
  uint32_t colour0;
  GpuModulateRows rows0;
};

// The colour of row y of a quad whose colour changes down it: RowColour of
// its first triangle at the quad's first pixel, the same arithmetic.
inline uint32_t RampColour(const FastQuad& q, int32_t y) {
  const GpuColourPlanes& p = q.ramp;
  const double ry = y - q.rampOy;
  uint32_t c = p.fixed;
  for (int j = 0; j < p.count; ++j) {
    const int k = p.varying[j];
    double val = q.rampAt[k] + p.dy[k] * ry;
    int32_t b = FloorOf(val + 0.5);
    c |= static_cast<uint32_t>(std::clamp(b, 0, 255)) << (8 * k);
  }
  return c;
}

// Rows ya..yb of a quad whose colour changes down it: every pixel of a row
// takes the row colour of its triangle, and both triangles have the same
// (FastQuadOf checks), so each row is one span; rows of one colour are drawn
// together.
void FastGradientRows(const FastQuad& q, int32_t ya, int32_t yb) {
  const GpuDrawState& st = *q.cx->st;
  const GpuImage& tex = *st.texture[0];
  GpuImage& rt = *st.target;
  const bool forceAlpha = tex.format == GPUFMT_X8R8G8B8 || q.cx->fusedForceAlpha;
  const size_t dstStride = static_cast<size_t>(rt.pitch / 4), texStride = static_cast<size_t>(tex.pitch / 4);
  const int32_t n = q.x1 - q.x0 + 1;
  int32_t y = ya;
  uint32_t c = RampColour(q, y);
  while (y <= yb) {
    int32_t end = y + 1;
    uint32_t next = c;
    while (end <= yb) {
      next = RampColour(q, end);
      if (next != c) break;
      ++end;
    }
    GpuBlend_ModulateRect(reinterpret_cast<uint32_t*>(rt.Row(y)) + q.x0, dstStride,
                          reinterpret_cast<const uint32_t*>(tex.Row(q.ty + (y - q.y0))) + q.tx, texStride, n, end - y,
                          c | q.cx->fusedDiffuseOr, forceAlpha, st.blend);
    y = end;
    c = next;
  }
}

// Rows ya..yb of a two-texture quad: the kernel the general path runs on the
// texels themselves (an X8 texel reads with its alpha 255, as the samplers
// give it), written over the target.
void FastTwoTextureRows(const FastQuad& q, int32_t ya, int32_t yb) {
  const GpuDrawState& st = *q.cx->st;
  const GpuImage &a = *st.texture[0], &b = *st.texture[1];
  GpuImage& rt = *st.target;
  const int32_t n = q.x1 - q.x0 + 1;
  const uint32_t orA = a.format == GPUFMT_X8R8G8B8 ? 0xFF000000u : 0;
  const uint32_t orB = b.format == GPUFMT_X8R8G8B8 ? 0xFF000000u : 0;
  for (int32_t y = ya; y <= yb; ++y) {
    const uint32_t* ra = reinterpret_cast<const uint32_t*>(a.Row(q.ty + (y - q.y0))) + q.tx;
    const uint32_t* rb = reinterpret_cast<const uint32_t*>(b.Row(q.ty1 + (y - q.y0))) + q.tx1;
    uint32_t* out = reinterpret_cast<uint32_t*>(rt.Row(y)) + q.x0;
    if (orA == 0 && orB == 0) {
      GpuKernel_TwoTextureBlend(n, nullptr, q.colour, ra, rb, out);
      continue;
    }
    alignas(32) uint32_t ca[kSpan], cb[kSpan];
    for (int32_t x = 0; x < n; x += kSpan) {
      const int32_t m = std::min(kSpan, n - x);
      const uint32_t* pa = ra + x;
      const uint32_t* pb = rb + x;
      if (orA) {
        for (int32_t k = 0; k < m; ++k) ca[k] = pa[k] | orA;
        pa = ca;
      }
      if (orB) {
        for (int32_t k = 0; k < m; ++k) cb[k] = pb[k] | orB;
        pb = cb;
      }
      GpuKernel_TwoTextureBlend(m, nullptr, q.colour, pa, pb, out + x);
    }
  }
}

void FastRows(const FastQuad& q, int32_t ya, int32_t yb) {
  if (q.twoTexture) {
    FastTwoTextureRows(q, ya, yb);
    return;
  }
  if (q.gradient) {
    FastGradientRows(q, ya, yb);
    return;
  }
  const GpuDrawState& st = *q.cx->st;
  const GpuImage& tex = *st.texture[0];
  GpuImage& rt = *st.target;
  int32_t n = q.x1 - q.x0 + 1;
  bool forceAlpha = tex.format == GPUFMT_X8R8G8B8 || q.cx->fusedForceAlpha;
  const uint32_t* src = reinterpret_cast<const uint32_t*>(tex.Row(q.ty + (ya - q.y0))) + q.tx;
  uint32_t* dst = reinterpret_cast<uint32_t*>(rt.Row(ya)) + q.x0;
  GpuBlend_ModulateRect(dst, static_cast<size_t>(rt.pitch / 4), src, static_cast<size_t>(tex.pitch / 4), n,
                        yb - ya + 1, q.colour, forceAlpha, st.blend);
}

// Row y of a quad, as FastRows draws it.
inline void FastRow(const FastQuad& q, int32_t y) {
  if (q.twoTexture) {
    FastTwoTextureRows(q, y, y);
    return;
  }
  const GpuDrawState& st = *q.cx->st;
  const GpuImage& tex = *st.texture[0];
  GpuImage& rt = *st.target;
  uint32_t c = q.colour;
  if (q.gradient) c = RampColour(q, y) | q.cx->fusedDiffuseOr;
  GpuBlend_ModulateRow(reinterpret_cast<uint32_t*>(rt.Row(y)) + q.x0,
                       reinterpret_cast<const uint32_t*>(tex.Row(q.ty + (y - q.y0))) + q.tx, q.x1 - q.x0 + 1, c,
                       tex.format == GPUFMT_X8R8G8B8 || q.cx->fusedForceAlpha, st.blend);
}

void FastBand(void* ctx, int32_t band) {
  const FastQuad& q = *static_cast<FastQuad*>(ctx);
  int32_t ya = q.y0 + band * kBandRows, yb = std::min(q.y1, ya + kBandRows - 1);
  FastRows(q, ya, yb);
}

// Texel offset k with texel = pixel + k along one axis, when the mapping is exact.
bool ExactOffset(double c0, double c1, double p0, double p1, int32_t first, int32_t last, int32_t size, int32_t* k) {
  if (p1 == p0) return false;
  double slope = (c1 - c0) / (p1 - p0) * size;  // texels per pixel
  if (std::fabs(slope - 1.0) > 1e-7) return false;
  auto texelAt = [&](int32_t px) {
    double c = c0 + (px - p0) * (c1 - c0) / (p1 - p0);
    return Fixed8(c, size, true);  // the linear rounding; point sampling agrees when it is exact
  };
  int64_t a = texelAt(first), b = texelAt(last);
  if ((a & 255) != 0 || (b & 255) != 0) return false;
  int64_t ka = (a >> 8) - first, kb = (b >> 8) - last;
  if (ka != kb) return false;
  if (first + ka < 0 || last + ka >= size) return false;
  *k = static_cast<int32_t>(ka);
  return true;
}

// ExactOffset's answers kept for the quads of one draw (one texture): the
// quads of a row of cells ask the last one's question about their rows, and
// each asks about its columns what the quad above it asked. A question is
// told by its coordinates' bits, its corners' snapped positions and its
// pixels (the rest of ExactOffset's arguments follow from those, or are the
// draw's), so an answer taken again is ExactOffset's own.
struct OffsetMemo {
  struct Entry {
    uint64_t coords = 0;       // the two coordinates' bits
    int64_t p0 = 0, p1 = 0;    // the corners, snapped
    uint64_t pixels = ~0ull;   // first and last; all ones: no answer yet
    int32_t k = 0;
    bool ok = false;
  };
  Entry rows;
  Entry columns[16];  // by the first column, in 16-pixel steps
};

// ExactOffset(c0, c1, P0 / 256.0, P1 / 256.0, first, last, size, k), the
// answer kept in e.
inline bool ExactOffsetKept(OffsetMemo::Entry& e, float c0, float c1, int64_t P0, int64_t P1, int32_t first,
                            int32_t last, int32_t size, int32_t* k) {
  const uint64_t coords = static_cast<uint64_t>(std::bit_cast<uint32_t>(c0)) |
                          static_cast<uint64_t>(std::bit_cast<uint32_t>(c1)) << 32;
  const uint64_t pixels = static_cast<uint64_t>(static_cast<uint32_t>(first)) |
                          static_cast<uint64_t>(static_cast<uint32_t>(last)) << 32;
  if (e.pixels == pixels && e.coords == coords && e.p0 == P0 && e.p1 == P1) {
    *k = e.k;
    return e.ok;
  }
  int32_t found = 0;
  const bool ok = ExactOffset(c0, c1, P0 / 256.0, P1 / 256.0, first, last, size, &found);
  e = OffsetMemo::Entry{coords, P0, P1, pixels, found, ok};
  *k = found;
  return ok;
}

bool Is32(const GpuImage* tex) {
  return tex && (tex->format == GPUFMT_A8R8G8B8 || tex->format == GPUFMT_X8R8G8B8);
}

// Texture coordinate set `set` of the quad TL, TR, BL, BR runs along the axes.
bool AxisCoords(const Vtx* v, int set) {
  return v[0].uv[set][0] == v[2].uv[set][0] && v[1].uv[set][0] == v[3].uv[set][0] &&
         v[0].uv[set][1] == v[1].uv[set][1] && v[2].uv[set][1] == v[3].uv[set][1];
}

// The quad as the two-texture program's kernel draws it in the general path
// (ShadeChunk: the kernel, a copy to a 32-bit target) with both textures
// 32-bit and sampled at their texel centres a texel per pixel, in one colour:
// the samples are then the texels themselves, point or linear, in any
// addressing (every tap lies inside), so the rows mix the texel rows.
bool TwoTextureQuadOf(const Context& cx, const Vtx* v) {
  const GpuDrawState& st = *cx.st;
  if (!st.useKernels || st.shader->kernel != GPUKERNEL_TWO_TEXTURE_BLEND) return false;
  if (st.blend.enable && !(st.blend.src == GPUBLEND_ONE && st.blend.dest == GPUBLEND_ZERO)) return false;
  if (cx.stagesSampled != 3u || !Is32(st.texture[0]) || !Is32(st.texture[1]) || cx.texSets < 1) return false;
  if (v[0].argb != v[1].argb || v[0].argb != v[2].argb || v[0].argb != v[3].argb) return false;
  return AxisCoords(v, CoordSet(0, cx.texSets)) && AxisCoords(v, CoordSet(1, cx.texSets));
}

// The quad TL, TR, BL, BR of a strip: an axis-aligned rectangle sampled 1:1
// from a 32-bit texture with stage 0 modulating diffuse by texture, in one
// colour or, when `gradients`, with one colour along its top and another
// along its bottom (then q->gradient, with its first triangle's colour
// planes); or, under the two-texture program, two textures so in one colour.
// Fills q and returns true when the 1:1 path can draw the quad (q->empty: it
// covers no pixel); false when the general path must.
// memo, when given, keeps stage 0's offsets for the draw's next quads.
bool FastQuadOf(const Context& cx, const Vtx* v, bool gradients, FastQuad* out, OffsetMemo* memo = nullptr) {
  const GpuDrawState& st = *cx.st;
  if (!st.fastPaths || st.target->bpp != 4) return false;
  const GpuImage* tex = st.texture[0];
  const bool twoTexture = st.shader != nullptr;
  if (twoTexture) {
    if (!TwoTextureQuadOf(cx, v)) return false;
  } else {
    if (!Is32(tex) || !cx.fused || cx.texSets < 1) return false;
    if (v[0].argb != v[1].argb || v[2].argb != v[3].argb) return false;
    if (!AxisCoords(v, 0)) return false;
  }
  const bool gradient = v[0].argb != v[2].argb;
  if (gradient && !gradients) return false;
  const int64_t X0 = v[0].X, X1 = v[1].X, Y0 = v[0].Y, Y1 = v[2].Y;
  if (v[2].X != X0 || v[3].X != X1 || v[1].Y != Y0 || v[3].Y != Y1) return false;
  if (X1 <= X0 || Y1 <= Y0) return false;  // mirrored quads take the general road
  if (st.cull == GPUCULL_CW) return false;  // this winding is clockwise
  FastQuad& q = *out;
  q.cx = &cx;
  q.empty = false;
  q.twoTexture = twoTexture;
  q.gradient = false;
  q.x0 = static_cast<int32_t>(std::max<int64_t>(0, FloorDiv(X0 + 255, 256)));
  q.x1 = static_cast<int32_t>(std::min<int64_t>(st.target->width - 1, FloorDiv(X1 + 255, 256) - 1));
  q.y0 = static_cast<int32_t>(std::max<int64_t>(0, FloorDiv(Y0 + 255, 256)));
  q.y1 = static_cast<int32_t>(std::min<int64_t>(st.target->height - 1, FloorDiv(Y1 + 255, 256) - 1));
  if (q.x0 > q.x1 || q.y0 > q.y1) {
    q.empty = true;  // nothing visible: done
    return true;
  }
  int32_t kx, ky;
  if (memo) {
    if (!ExactOffsetKept(memo->columns[(q.x0 >> 4) & 15], v[0].uv[0][0], v[1].uv[0][0], X0, X1, q.x0, q.x1,
                         tex->width, &kx) ||
        !ExactOffsetKept(memo->rows, v[0].uv[0][1], v[2].uv[0][1], Y0, Y1, q.y0, q.y1, tex->height, &ky))
      return false;
  } else {
    if (!ExactOffset(v[0].uv[0][0], v[1].uv[0][0], X0 / 256.0, X1 / 256.0, q.x0, q.x1, tex->width, &kx)) return false;
    if (!ExactOffset(v[0].uv[0][1], v[2].uv[0][1], Y0 / 256.0, Y1 / 256.0, q.y0, q.y1, tex->height, &ky)) return false;
  }
  q.tx = q.x0 + kx;
  q.ty = q.y0 + ky;
  q.tx1 = q.ty1 = 0;
  if (twoTexture) {
    const int set = CoordSet(1, cx.texSets);
    const GpuImage* tex1 = st.texture[1];
    if (!ExactOffset(v[0].uv[set][0], v[1].uv[set][0], X0 / 256.0, X1 / 256.0, q.x0, q.x1, tex1->width, &kx) ||
        !ExactOffset(v[0].uv[set][1], v[2].uv[set][1], Y0 / 256.0, Y1 / 256.0, q.y0, q.y1, tex1->height, &ky))
      return false;
    q.tx1 = q.x0 + kx;
    q.ty1 = q.y0 + ky;
    q.colour = v[0].argb;
    return true;
  }
  q.colour = v[0].argb | cx.fusedDiffuseOr;
  if (gradient) {
    // The triangles the general path would draw: each has one colour along a
    // row (dx == 0), and the two have the same colour planes, so every pixel
    // of a row has the first one's row colour. Only their colours are set up.
    // The planes come from the corners' offsets from the first (exact in
    // doubles: multiples of 1/256 below 2^17) and their colours alone, and
    // both triangles are on the target when the quad is: a quad of the size
    // and corner colours of the last one (the cells of a row) takes its
    // planes as they were.
    struct RampKey {
      int64_t w, h;
      uint32_t c[4];
      uint32_t cull;
      bool operator==(const RampKey&) const = default;
    };
    thread_local RampKey lastKey{};
    thread_local bool lastHave = false, lastOk = false;
    thread_local GpuColourPlanes lastRamp;
    const RampKey key{X1 - X0, Y1 - Y0, {v[0].argb, v[1].argb, v[2].argb, v[3].argb}, static_cast<uint32_t>(st.cull)};
    if (!lastHave || !(key == lastKey)) {
      lastHave = false;
      Tri pa2[2];
      bool ok = ColourPlanesOf(cx, v[0], v[1], v[2], false, &pa2[0]) && ColourPlanesOf(cx, v[1], v[2], v[3], true, &pa2[1]);
      const Tri &a = pa2[0], &b = pa2[1];
      ok = ok && !(a.constColour || b.constColour || !a.rowFlat || !b.rowFlat || a.oy != b.oy);
      ok = ok && a.planes.fixed == b.planes.fixed && a.planes.count == b.planes.count;
      for (int j = 0; ok && j < a.planes.count; ++j) {
        const int k = a.planes.varying[j];
        ok = b.planes.varying[j] == k && a.planes.a0[k] == b.planes.a0[k] && a.planes.dy[k] == b.planes.dy[k];
      }
      if (ok) lastRamp = a.planes;
      lastOk = ok;
      lastKey = key;
      lastHave = true;
    }
    if (!lastOk) return false;
    const GpuColourPlanes& pa = lastRamp;
    q.gradient = true;
    q.ramp = pa;
    q.rampOy = static_cast<double>(Y0) / 256.0;  // the first triangle's origin: the first corner
    const double rx = q.x0 - static_cast<double>(X0) / 256.0;
    for (int j = 0; j < pa.count; ++j) {
      const int k = pa.varying[j];
      q.rampAt[k] = pa.a0[k] + pa.dx[k] * rx;
    }
  }
  return true;
}

void DrawFastQuad(FastQuad& q, GpuRasterStats* stats) {
  if (q.empty) return;
  int32_t rows = q.y1 - q.y0 + 1;
  int32_t bands = (rows + kBandRows - 1) / kBandRows;
  int64_t area = static_cast<int64_t>(rows) * (q.x1 - q.x0 + 1);
  GpuPool_Run(bands, GpuPool_SharesFor(area, kCopyPixelsPerShare), FastBand, &q);
  stats->fastQuads++;
  stats->pixels += static_cast<uint64_t>(area);
}

// ============================================================================
// [SECTION] Draw
// ============================================================================
// A draw made ready to draw: what it draws, in order. Drawn at once (its own
// runs over the pool), or as part of a frame (by the frame's bands).
struct Item {
  enum Kind { kFast, kTriangles, kLines, kClear } kind;
  FastQuad quad;     // kFast
  size_t batch = 0;  // kTriangles: index into batches
  uint32_t argb = 0; // kClear
  const GpuClearPlan* plan = nullptr;  // kClear: null, the whole target
};

struct Prepared {
  GpuDrawState st;
  Context cx;
  std::vector<Vtx> v;     // lines draw from their vertices
  uint32_t lines = 0;
  std::vector<Item> items;
  std::deque<Batch> batches;  // stable: items and runs point into them
  size_t batchesUsed = 0;
  uint64_t fastQuads = 0;

  Batch& NewBatch() {
    if (batchesUsed == batches.size()) batches.emplace_back();
    Batch& b = batches[batchesUsed++];
    b.cx = &cx;
    b.tris.clear();
    b.recs.clear();
    b.oneRow = false;
    b.records = false;
    return b;
  }
};

void InitContext(Context* cx, const GpuDrawState& state) {
  cx->st = &state;
  cx->stagesSampled = StagesNeedingTexels(state);
  const GpuStageSetup& g = state.stage[0];
  const bool alone = !state.shader && state.stage[1].colorOp == GPUTOP_DISABLE;
  const bool modulate = g.colorOp == GPUTOP_MODULATE && g.alphaOp == GPUTOP_MODULATE &&
                        IsModulateDiffuseTexture(g.colorArg1, g.colorArg2) &&
                        IsModulateDiffuseTexture(g.alphaArg1, g.alphaArg2);
  const bool texColourDiffuseAlpha = IsSelected(g.colorOp, g.colorArg1, g.colorArg2, GPUTA_TEXTURE) &&
                                     (IsSelected(g.alphaOp, g.alphaArg1, g.alphaArg2, GPUTA_DIFFUSE) ||
                                      IsSelected(g.alphaOp, g.alphaArg1, g.alphaArg2, GPUTA_CURRENT));
  cx->fused = alone && (modulate || texColourDiffuseAlpha);
  cx->fusedForceAlpha = alone && !modulate && texColourDiffuseAlpha;
  cx->fusedDiffuseOr = cx->fusedForceAlpha ? 0x00FFFFFFu : 0;
}

void AddTriangle(Prepared* d, Batch** open, const Vtx& a, const Vtx& b, const Vtx& c, bool flip) {
  if (!*open) {
    *open = &d->NewBatch();
    d->items.push_back(Item{Item::kTriangles, {}, d->batchesUsed - 1, 0});
  }
  // Built in place; a triangle that draws nothing is taken back.
  (*open)->tris.emplace_back();
  if (!SetupTri(d->cx, a, b, c, flip, &(*open)->tris.back())) (*open)->tris.pop_back();
}

// The quad TL, TR, BL, BR of a strip (its triangles TL, TR, BL and TR, BL,
// BR flipped) when it covers one row: its triangles' spans added to the open
// batch of spans (RowRec), in order. False when the triangle path must take
// it: not flat along its top and bottom, colours that differ, taller than a
// row, or a span wider than a chunk.
// The rows a quad's triangles cover (their Y are top and bottom), clipped
// as SetupTri clips them.
inline int32_t TopRow(const Vtx& v) { return static_cast<int32_t>(std::max<int64_t>(0, FloorDiv(v.Y + 255, 256))); }
inline int32_t TopRow(const RowVtx& v) { return static_cast<int32_t>(std::max<int64_t>(0, v.ceilY)); }
inline int32_t BottomRow(const Vtx& v, int32_t height) {
  return static_cast<int32_t>(std::min<int64_t>(height - 1, FloorDiv(v.Y, 256)));
}
inline int32_t BottomRow(const RowVtx& v, int32_t height) {
  return static_cast<int32_t>(std::min<int64_t>(height - 1, v.floorY));
}

// A one-row quad's spans (its first triangle's in r[0] when ka, its
// second's in r[1] when kb) added to the open batch of spans.
[[gnu::always_inline]] inline void PushRowQuad(Prepared* d, Batch** openRows, RowRec* r, int ka, int kb) {
  if (ka + kb == 0) return;
  if (!*openRows) {
    *openRows = &d->NewBatch();
    (*openRows)->records = true;
    d->items.push_back(Item{Item::kTriangles, {}, d->batchesUsed - 1, 0});
  }
  RowRecs& recs = (*openRows)->recs;
  if (ka && kb && r[1].x == r[0].x + r[0].n && r[1].dU == r[0].dU && r[1].dV == r[0].dV &&
      r[1].U == r[0].U + r[0].n * r[0].dU && r[1].V == r[0].V + r[0].n * r[0].dV) {
    // The second span carries the first on (same colour: the quad has one),
    // as the row walk joins their chunks into one run: one span.
    r[0].n += r[1].n;
    recs.push_back(r[0]);
    return;
  }
  if (ka) recs.push_back(r[0]);
  if (kb) recs.push_back(r[1]);
}

template <class V>
[[gnu::always_inline]] inline bool AddRowQuad(Prepared* d, Batch** openRows, const V& tl, const V& tr, const V& bl,
                                              const V& br, RowMemo* memo) {
  const Context& cx = d->cx;
  if (tl.Y != tr.Y || bl.Y != br.Y || bl.Y <= tl.Y) return false;
  const uint32_t c = tl.argb;
  if (tr.argb != c || bl.argb != c || br.argb != c) return false;
  const int32_t ya = TopRow(tl), yb = BottomRow(bl, cx.st->target->height);
  if (ya > yb) return true;  // no row: neither triangle draws a pixel
  if (ya != yb) return false;
  RowRec r[2];
  int ka = 0, kb = 0;
  bool done = false;
  if constexpr (std::is_same_v<V, RowVtx>) done = RowQuadOf(cx, tl, tr, bl, br, ya, r, &ka, &kb, memo);
  if (!done) {
    ka = RowTriOf(cx, tl, tr, bl, false, ya, &r[0], memo->tri[0]);
    kb = RowTriOf(cx, tr, bl, br, true, ya, &r[1], memo->tri[1]);
  }
  if (ka < 0 || kb < 0) return false;
  PushRowQuad(d, openRows, r, ka, kb);
  return true;
}

// A strip of quads joined by two repeated vertices (..., d, d, a', a', b', ...):
// the four triangles of each join have no area once snapped, and every
// quad's two triangles keep the vertex order and winding parity they have as
// a strip of their own.
bool JoinedQuads(const std::vector<Vtx>& v, uint32_t primitiveCount) {
  const uint32_t n = primitiveCount + 2;
  if (n < 10 || (n - 4) % 6 != 0) return false;
  for (uint32_t j = 4; j < n; j += 6) {
    const Vtx &d = v[j - 1], &d2 = v[j], &a2 = v[j + 1], &a = v[j + 2];
    if (d.X != d2.X || d.Y != d2.Y || a2.X != a.X || a2.Y != a.Y) return false;
  }
  return true;
}

// JoinedQuads on the caller's vertices, read as far as they tell.
bool JoinedQuads(const RowVtxReader& rd, uint32_t primitiveCount) {
  const uint32_t n = primitiveCount + 2;
  if (n < 10 || (n - 4) % 6 != 0) return false;
  // Positions the same bit for bit snap the same: only a join whose bits
  // differ (a -0, a value not a number) is snapped to be compared.
  auto raw = [&](uint32_t i) {
    uint64_t b;
    std::memcpy(&b, rd.base + static_cast<size_t>(i) * rd.stride, sizeof b);
    return b;
  };
  for (uint32_t j = 4; j < n; j += 6) {
    if (raw(j - 1) == raw(j) && raw(j + 1) == raw(j + 2)) continue;
    int64_t dX, dY, d2X, d2Y, a2X, a2Y, aX, aY;
    rd.XY(j - 1, &dX, &dY);
    rd.XY(j, &d2X, &d2Y);
    if (dX != d2X || dY != d2Y) return false;
    rd.XY(j + 1, &a2X, &a2Y);
    rd.XY(j + 2, &aX, &aY);
    if (a2X != aX || a2Y != aY) return false;
  }
  return true;
}

#if defined(__x86_64__)
// ----------------------------------------------------------------------------
// A plain strip's one-row quads set up four at a time (AVX2 and up): each
// quad as AddRowQuad and RowQuadOf set it up when it is flat along its top and
// bottom, of one colour, one row tall, drawn the usual way round and of a
// height whose 256 times is a power of two; the others (and quads whose
// spans or positions do not fit) are left to AddRowQuad one by one.
//
// The edges' integer sums are worked out in doubles: every operand and
// partial result is an integer below 2^53 in size (positions are within
// 2^24 + 1, so the products stay below 2^51), so each operation is exact and
// gives the integer; FloorDiv by a power of two is the floor of the product by
// its reciprocal, itself a power of two (exact). The positions and steps are
// RowPositions' operations on the same values in the same order, packed
// doubles rounding as scalar ones.

// Four quads' set-ups: state 0 for a quad left to AddRowQuad, 1 for one that
// draws nothing (no row), 2 for one whose spans are here (ka, kb as RowQuadOf
// gives them; r[0], r[1] the spans of its first and second triangle).
// joined where the second span carries the first on (PushRowQuad's test):
// the first then holds both (its n is n0 + n1).
struct RowQuadFour {
  alignas(16) int32_t state[4], ka[4], kb[4], y[4], lo0[4], lo1[4], n0[4], n1[4], joined[4], colour[4];
  alignas(32) int64_t U0[4], V0[4], dU0[4], dV0[4], U1[4], V1[4], dU1[4], dV1[4];
  // The first spans as records (n0 with the second's joined), and whether
  // their rows come in order.
  RowRec first[4];
  bool ordered;
};
static_assert(sizeof(RowRec) == 48 && offsetof(RowRec, x) == 4 && offsetof(RowRec, n) == 8 &&
              offsetof(RowRec, colour) == 12 && offsetof(RowRec, U) == 16 && offsetof(RowRec, V) == 24 &&
              offsetof(RowRec, dU) == 32 && offsetof(RowRec, dV) == 40);  // as the four-quad set-up writes them

// Where a strip's vertices are: stage 0's coordinates and the colour at
// uvAt and colourAt in each (-1: none, coordinates 0 and white).
struct StripSource {
  const uint8_t* base;
  uint32_t stride;
  int32_t colourAt, uvAt;
  uint32_t pairs;  // the rows of vertices, left and right, 0..pairs - 1
};

// The last numerators and denominators of each of the quotients of the two
// triangles' set-ups, lane by lane, and their quotients: a strip's rows
// mostly divide the same doubles (a quotient of the same two doubles is the
// same double).
// So are the steps (dU, dV) of the last x quotients, each triangle's two:
// the quotients they were made of, the steps, and whether they fit.
struct QuotientsFour {
  alignas(32) double n[8][4], d[8][4], q[8][4], stepOf[4][4];
  alignas(32) int64_t step[4][4];
  alignas(16) int32_t stepFits[4][4];
  QuotientsFour() {
    std::memset(this, 0xFF, sizeof *this);  // not a number: no set-up divides one
    std::memset(stepFits, 0, sizeof stepFits);
  }
};

VS_TARGET_BEGIN("avx2")
namespace rowquads_avx2 {
#include "platform/gpu_rowquads.inl"
}  // namespace rowquads_avx2
VS_TARGET_END()
// The AVX-512 level has fused multiply-adds, which round once where the
// scalar set-up rounds twice: none are made.
VS_TARGET_BEGIN("avx2,avx512f,avx512vl,avx512dq,avx512bw")
#if defined(__clang__)
#pragma clang fp contract(off)
#else
#pragma GCC optimize("fp-contract=off")
#endif
namespace rowquads_avx512 {
#include "platform/gpu_rowquads.inl"
}  // namespace rowquads_avx512
#if defined(__clang__)
#pragma clang fp contract(on)
#endif
VS_TARGET_END()

// The plain strip's one-row quads from vertex 0 on, four at a time while
// there are four more (AVX2 and up): returns the first vertex of the first
// quad not taken; *refused when AddRowQuad refused that quad (the caller then
// sets up the strip from there as a whole).
uint32_t RowQuadsByFours(Prepared* d, const RowVtxReader& rd, uint32_t primitiveCount, Batch** openRows, RowMemo* memo,
                         bool* refused) {
  *refused = false;
  const uint32_t quads = primitiveCount / 2;
  if (quads < 8 || d->cx.st->cull == GPUCULL_CW || Gpu_ActiveSimdLevel() < GPUSIMD_AVX2) return 0;
  const StripSource src{rd.base, rd.stride, rd.colourAt, rd.uvAt, quads + 1};
  const GpuImage& rt = *d->cx.st->target;
  const GpuImage& img = *d->cx.st->texture[0];
  QuotientsFour quotients;
  const bool avx512 = Gpu_ActiveSimdLevel() >= GPUSIMD_AVX512;
  // Set up a few groups at a time, so that a quad refused leaves little done
  // for nothing.
  constexpr uint32_t kGroups = 16;
  RowQuadFour f[kGroups];
  const uint32_t groups = quads / 4;
  for (uint32_t g0 = 0; g0 < groups; g0 += kGroups) {
    const uint32_t n = std::min(kGroups, groups - g0);
    (avx512 ? rowquads_avx512::RowQuads : rowquads_avx2::RowQuads)(src, g0, n, rt.width, rt.height,
                                                                   static_cast<double>(img.width),
                                                                   static_cast<double>(img.height), &quotients, f);
    for (uint32_t g = 0; g < n; ++g) {
      const RowQuadFour& o = f[g];
      // Most groups: four quads of one span each into the open batch.
      if (*openRows && (o.state[0] & o.state[1] & o.state[2] & o.state[3] & o.joined[0] & o.joined[1] & o.joined[2] &
                        o.joined[3] & 2) != 0) {
        (*openRows)->recs.PutFour(o.first, o.ordered);
        continue;
      }
      for (int k = 0; k < 4; ++k) {
        if (o.state[k] == 1) continue;
        const uint32_t at = 2 * (4 * (g0 + g) + static_cast<uint32_t>(k));
        if (o.state[k] == 0) {
          RowVtx tl, tr, bl, br;
          rd.Read(at, &tl);
          rd.Read(at + 1, &tr);
          rd.Read(at + 2, &bl);
          rd.Read(at + 3, &br);
          if (!AddRowQuad(d, openRows, tl, tr, bl, br, memo)) {
            *refused = true;
            return at;
          }
          continue;
        }
        // PushRowQuad with its test made.
        if (o.ka[k] + o.kb[k] == 0) continue;
        if (!*openRows) {
          *openRows = &d->NewBatch();
          (*openRows)->records = true;
          d->items.push_back(Item{Item::kTriangles, {}, d->batchesUsed - 1, 0});
        }
        RowRecs& recs = (*openRows)->recs;
        const uint32_t colour = static_cast<uint32_t>(o.colour[k]);
        if (o.ka[k]) recs.Put(o.y[k], o.lo0[k], o.n0[k], colour, o.U0[k], o.V0[k], o.dU0[k], o.dV0[k]);
        if (o.kb[k] && !o.joined[k]) recs.Put(o.y[k], o.lo1[k], o.n1[k], colour, o.U1[k], o.V1[k], o.dU1[k], o.dV1[k]);
      }
    }
  }
  return 8 * groups;
}
#endif

// Whether a draw leaves its target as it is, so that it need not be drawn.
// The sprite forms (the fused stage set-ups) give a source alpha of texel
// alpha times diffuse alpha, or the diffuse alpha; with every vertex's alpha
// 0 every pixel's is 0 (colour planes of corners that agree are flat), and
// the alpha pairs (SRCALPHA with INVSRCALPHA or ONE) then give the target's
// own value on every path (GpuMul255(s, 0) == 0, GpuMul255(d, 255) == d),
// which the rows of a 32-bit target write back unchanged.
bool LeavesTarget(const Context& cx, const void* vertices, uint32_t count, uint32_t stride) {
  const GpuDrawState& st = *cx.st;
  if (!cx.fused || st.shader || st.target->bpp != 4 || (st.fvf & GPUFVF_DIFFUSE) == 0) return false;
  if (!st.blend.enable || st.blend.src != GPUBLEND_SRCALPHA ||
      (st.blend.dest != GPUBLEND_INVSRCALPHA && st.blend.dest != GPUBLEND_ONE))
    return false;
  const uint8_t* p = static_cast<const uint8_t*>(vertices) + 16 + 3;  // the diffuse's alpha byte
  for (uint32_t i = 0; i < count; ++i, p += stride)
    if (*p != 0) return false;
  return true;
}

// Makes d ready from the caller's vertices; false when the layout does not
// fit the FVF. The state is copied, so d outlives the call.
bool Prepare(Prepared* d, const GpuDrawState& state, GpuPrimitiveType type, uint32_t primitiveCount,
             const void* vertices, uint32_t stride) {
  d->items.clear();
  d->batchesUsed = 0;
  d->lines = 0;
  d->fastQuads = 0;
  d->st = state;
  if (!state.target || !vertices || primitiveCount == 0) return true;
  primitiveCount = std::min(primitiveCount, GPU_MAX_PRIMITIVES);
  const uint32_t count = VertexCountOf(type, primitiveCount);
  if (count == 0) return false;
  InitContext(&d->cx, d->st);
  if (!LayoutOf(stride, state.fvf, &d->cx.texSets)) return false;
  const bool ownRoads = g_rowPaths.load(std::memory_order_relaxed);
  if (ownRoads && LeavesTarget(d->cx, vertices, count, stride)) return true;
  // Quads one row tall go as spans when the draw allows (RowsFit); the
  // batches of spans and of triangles alternate in draw order.
  const bool rows = type == GPUPT_TRIANGLESTRIP && ownRoads && RowsFit(d->cx);
  RowMemo memo;
  Batch* open = nullptr;
  Batch* openRows = nullptr;
  // A plain strip of one-row quads is set up from the caller's vertices as
  // they are read, each pair once (the bottom of a quad is the top of the
  // next); from the first quad that is not one row (or the odd last
  // triangle), the vertices are read in full from there on (v[0] is vertex
  // `first`) and the loop below goes on.
  uint32_t first = 0;
  bool joinedKnown = false;  // a strip of joined quads, found so here
  if (rows && primitiveCount > 2) {
    const RowVtxReader rd(vertices, stride, state.fvf, d->cx.texSets);
    joinedKnown = JoinedQuads(rd, primitiveCount);
    if (!joinedKnown) {
      uint32_t p = 0;
      bool refused = false;
#if defined(__x86_64__)
      p = RowQuadsByFours(d, rd, primitiveCount, &openRows, &memo, &refused);
#endif
      RowVtx pair[2][2];  // the quad's top and bottom, in turn
      if (!refused) {
        rd.Read(p, &pair[0][0]);
        rd.Read(p + 1, &pair[0][1]);
      }
      for (int top = 0; !refused && p + 1 < primitiveCount; p += 2, top ^= 1) {
        RowVtx* t = pair[top];
        RowVtx* b = pair[top ^ 1];
        rd.Read(p + 2, &b[0]);
        rd.Read(p + 3, &b[1]);
        if (!AddRowQuad(d, &openRows, t[0], t[1], b[0], b[1], &memo)) break;
      }
      if (p >= primitiveCount) return true;
      first = p;
    }
  }
  std::vector<Vtx>& v = d->v;
  // Of joined quads only the quads' vertices are read: the joins' are not
  // drawn from.
  if (!ReadVertices(static_cast<const uint8_t*>(vertices) + static_cast<size_t>(first) * stride, count - first,
                    stride, state.fvf, &v, &d->cx.texSets, joinedKnown))
    return false;
  if (type == GPUPT_LINELIST) {
    d->lines = primitiveCount;
    d->items.push_back(Item{Item::kLines, {}, 0, 0});
    return true;
  }
  const bool quad = type == GPUPT_TRIANGLESTRIP && primitiveCount == 2;
  if (quad || joinedKnown ||
      (type == GPUPT_TRIANGLESTRIP && primitiveCount > 2 && first == 0 && JoinedQuads(v, primitiveCount))) {
    // Quad by quad: those the 1:1 path takes go through it, the others as
    // triangles of one batch of the general path, kept in order (a batch is
    // drawn before a 1:1 quad that follows it, so overlaps blend as they
    // would).
    OffsetMemo offsets;
    for (uint32_t q = 0; q + 4 <= count; q += 6) {
      // Made in its place among the items (a quad is large), taken back
      // when it is not one for the 1:1 path or covers no pixel.
      Item& it = d->items.emplace_back();
      it.kind = Item::kFast;
      FastQuad& fq = it.quad;
      if (FastQuadOf(d->cx, &v[q], true, &fq, &offsets)) {
        open = nullptr;
        if (!fq.empty) {
          if (!fq.twoTexture) {
            const bool forceAlpha = d->st.texture[0]->format == GPUFMT_X8R8G8B8 || d->cx.fusedForceAlpha;
            fq.colour0 = fq.gradient ? RampColour(fq, fq.y0) | d->cx.fusedDiffuseOr : fq.colour;
            GpuBlend_ChooseModulateInto(&fq.rows0, fq.colour0, forceAlpha, d->st.blend);
          }
          d->fastQuads++;
        } else {
          d->items.pop_back();
        }
        openRows = nullptr;
        continue;
      }
      d->items.pop_back();
      if (rows && AddRowQuad(d, &openRows, v[q], v[q + 1], v[q + 2], v[q + 3], &memo)) {
        open = nullptr;
        continue;
      }
      openRows = nullptr;
      AddTriangle(d, &open, v[q], v[q + 1], v[q + 2], false);
      AddTriangle(d, &open, v[q + 1], v[q + 2], v[q + 3], true);
    }
    return true;
  }
  if (rows) {
    // A plain strip: triangles 2k and 2k + 1 are the quad of vertices
    // 2k..2k+3, from vertex `first` on at w[0].
    const Vtx* w = v.data();
    uint32_t p = first;
    for (; p + 1 < primitiveCount; p += 2, w += 2) {
      if (AddRowQuad(d, &openRows, w[0], w[1], w[2], w[3], &memo)) {
        open = nullptr;
        continue;
      }
      openRows = nullptr;
      AddTriangle(d, &open, w[0], w[1], w[2], false);
      AddTriangle(d, &open, w[1], w[2], w[3], true);
    }
    if (p < primitiveCount) AddTriangle(d, &open, w[0], w[1], w[2], false);
    return true;
  }
  for (uint32_t p = 0; p < primitiveCount; ++p) {
    if (type == GPUPT_TRIANGLELIST) AddTriangle(d, &open, v[3 * p], v[3 * p + 1], v[3 * p + 2], false);
    else if (type == GPUPT_TRIANGLESTRIP) AddTriangle(d, &open, v[p], v[p + 1], v[p + 2], (p & 1) != 0);
    else AddTriangle(d, &open, v[0], v[p + 1], v[p + 2], false);
  }
  return true;
}

// ============================================================================
// [SECTION] Clear plan
// ============================================================================
constexpr int32_t kClearBlockW = 32, kClearBlockH = kBandRows;

// The rectangle (inclusive) a draw writes without reading: one 1:1 quad of
// one colour whose rows copy (see GpuBlend_ModulateIgnoresTarget), as the
// draw itself takes it.
bool OverwrittenRect(const GpuDrawState& st, GpuPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                     uint32_t stride, GpuRect* out) {
  if (type != GPUPT_TRIANGLESTRIP || primitiveCount != 2 || !st.target || !vertices) return false;
  Context cx;
  InitContext(&cx, st);
  thread_local std::vector<Vtx> v;
  if (!ReadVertices(vertices, 4, stride, st.fvf, &v, &cx.texSets)) return false;
  FastQuad q;
  if (!FastQuadOf(cx, v.data(), false, &q) || q.empty || q.gradient) return false;
  if (q.twoTexture) {  // the kernel's rows never read the target
    *out = GpuRect{q.x0, q.y0, q.x1, q.y1};
    return true;
  }
  const bool forceAlpha = st.texture[0]->format == GPUFMT_X8R8G8B8 || cx.fusedForceAlpha;
  if (!GpuBlend_ModulateIgnoresTarget(q.colour, forceAlpha, st.blend)) return false;
  *out = GpuRect{q.x0, q.y0, q.x1, q.y1};
  return true;
}

// The extent of a draw's vertex positions (all zero when it has none); false
// when a position is not finite.
bool VertexExtent(GpuPrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride, float* outX0,
                  float* outY0, float* outX1, float* outY1) {
  primitiveCount = std::min(primitiveCount, GPU_MAX_PRIMITIVES);
  // The device refuses other types before a draw gets here.
  const uint32_t count = VertexCountOf(type, primitiveCount);
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  const uint8_t* p = static_cast<const uint8_t*>(vertices);
  if (count > 0) {
    // One pass without branches (a strip of rows has hundreds of vertices):
    // the exponent bits of every coordinate gathered, any all-ones one (not
    // finite) found at the end.
#if defined(__SSE2__)
    // x and y side by side: (v < m ? v : m) is std::min(m, v), (v > m ? v : m)
    // std::max(m, v).
    const __m128i expo = _mm_set1_epi32(0x7F800000);
    __m128i bad = _mm_setzero_si128();
    __m128 lo = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))), hi = lo;
    for (uint32_t i = 0; i < count; ++i, p += stride) {
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      const __m128 v = _mm_castsi128_ps(b);
      bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_and_si128(b, expo), expo));
      lo = _mm_min_ps(v, lo);
      hi = _mm_max_ps(v, hi);
    }
    if (_mm_movemask_epi8(bad) != 0) return false;
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, lo);
    _mm_store_ps(h, hi);
    x0 = l[0];
    y0 = l[1];
    x1 = h[0];
    y1 = h[1];
#else
    float xy[2];
    std::memcpy(xy, p, sizeof xy);
    x0 = x1 = xy[0];
    y0 = y1 = xy[1];
    uint32_t notFinite = 0;
    for (uint32_t i = 0; i < count; ++i, p += stride) {
      std::memcpy(xy, p, sizeof xy);
      const uint32_t ex = std::bit_cast<uint32_t>(xy[0]) & 0x7F800000u, ey = std::bit_cast<uint32_t>(xy[1]) & 0x7F800000u;
      notFinite |= static_cast<uint32_t>(ex == 0x7F800000u) | static_cast<uint32_t>(ey == 0x7F800000u);
      x0 = std::min(x0, xy[0]);
      x1 = std::max(x1, xy[0]);
      y0 = std::min(y0, xy[1]);
      y1 = std::max(y1, xy[1]);
    }
    if (notFinite) return false;
#endif
  }
  *outX0 = x0;
  *outY0 = y0;
  *outX1 = x1;
  *outY1 = y1;
  return true;
}

GpuRect ExtentBounds(const GpuDrawState& st, float x0, float y0, float x1, float y1);

// A rectangle (inclusive, maybe empty) holding every pixel a draw may touch:
// its vertices' extent and a pixel more on each side; the whole target when
// a position is not a finite screen position.
GpuRect DrawBounds(const GpuDrawState& st, GpuPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                   uint32_t stride) {
  const GpuRect all{0, 0, st.target->width - 1, st.target->height - 1};
  if ((st.fvf & GPUFVF_XYZRHW) == 0 || !vertices || stride < 8) return all;
  float x0, y0, x1, y1;
  if (!VertexExtent(type, primitiveCount, vertices, stride, &x0, &y0, &x1, &y1)) return all;
  return ExtentBounds(st, x0, y0, x1, y1);
}

GpuRect ExtentBounds(const GpuDrawState& st, float x0, float y0, float x1, float y1) {
  const GpuRect all{0, 0, st.target->width - 1, st.target->height - 1};
  auto clampTo = [](float f, int32_t hi) {
    return static_cast<int32_t>(std::clamp<double>(f, -1.0, static_cast<double>(hi) + 1.0));
  };
  GpuRect r{clampTo(std::floor(x0) - 1, all.right), clampTo(std::floor(y0) - 1, all.bottom),
            clampTo(std::ceil(x1) + 1, all.right), clampTo(std::ceil(y1) + 1, all.bottom)};
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, all.right);
  r.bottom = std::min(r.bottom, all.bottom);
  return r;
}

static_assert(kClearBlockW == 32, "a block's row of columns is one 32-bit mask");

// Columns a..b (0..31, a <= b) of a block's row.
inline uint32_t ColumnMask(int32_t a, int32_t b) {
  return (b - a == 31 ? ~0u : (1u << (b - a + 1)) - 1u) << a;
}

// The new state of block `at` (0 or 3) once a rectangle written without
// being read holds, of its rows y0..y1 (from the block's top), the columns
// `in`; `full` is a whole row of the block, `rows` its rows on the target.
uint8_t MarkPart(GpuClearPlan* p, size_t at, uint8_t b, int32_t y0, int32_t y1, uint32_t in, uint32_t full,
                 int32_t rows) {
  uint32_t* m;
  if (b == 0) {
    // Rows past the target's bottom count as written.
    const size_t n = p->partRows.size();
    p->part[at] = static_cast<int32_t>(n);
    p->partRows.resize(n + kClearBlockH);
    m = p->partRows.data() + n;
    for (int32_t k = 0; k < kClearBlockH; ++k) m[k] = k < rows ? 0u : full;
  } else {
    m = p->partRows.data() + p->part[at];
  }
  for (int32_t y = y0; y <= y1; ++y) m[y] |= in;
  uint32_t all = full;
  for (int32_t k = 0; k < kClearBlockH; ++k) all &= m[k];
  return all == full ? 1 : 3;
}

// Marks the blocks not decided yet that the inclusive rectangle r reaches.
// When `over`, r is written without being read: a block becomes written over
// once such rectangles together hold all of it, and stays in part until then.
// Else they are kept.
void MarkBlocks(GpuClearPlan* p, const GpuRect& rect, bool over) {
  // Locals throughout: the block bytes written would otherwise make every
  // bound and count be read again.
  const GpuRect r = rect;
  if (r.left > r.right || r.top > r.bottom) return;
  const int32_t width = p->width, height = p->height, cols = p->cols;
  const int32_t bx0 = r.left / kClearBlockW, bx1 = r.right / kClearBlockW;
  // The block columns r holds whole.
  const int32_t ia = (r.left + kClearBlockW - 1) / kClearBlockW;
  const int32_t ib = (r.right + 1 == width ? cols : (r.right + 1) / kClearBlockW) - 1;
  int32_t open = p->open;
  bool anyOver = p->anyOver;
  uint8_t* const blocks = p->block.data();
  for (int32_t by = r.top / kClearBlockH; by <= r.bottom / kClearBlockH; ++by) {
    const int32_t top = by * kClearBlockH, bottom = std::min(height, top + kClearBlockH) - 1;
    const int32_t ra = std::max(r.top, top), rb = std::min(r.bottom, bottom);
    const bool allRows = ra == top && rb == bottom;
    const size_t rowAt = static_cast<size_t>(by) * static_cast<size_t>(cols);
    uint8_t* const row = blocks + rowAt;
    // One block, any part of it in r.
    auto one = [=, &open, &anyOver](int32_t bx, uint8_t b) {
      const int32_t left = bx * kClearBlockW, right = std::min(width, left + kClearBlockW) - 1;
      const uint32_t in = ColumnMask(std::max(r.left, left) - left, std::min(r.right, right) - left);
      const uint32_t full = ColumnMask(0, right - left);
      const uint8_t to = !over                        ? uint8_t{2}
                         : allRows && in == full ? uint8_t{1}
                                                 : MarkPart(p, rowAt + static_cast<size_t>(bx), b, ra - top, rb - top,
                                                            in, full, bottom - top + 1);
      row[bx] = to;
      open -= to == 1 || to == 2;
      anyOver = anyOver || to == 1;
    };
    if (allRows && ia <= ib) {
      // The blocks r holds whole: written over, or kept, at once.
      for (int32_t bx = bx0; bx < ia; ++bx)
        if (const uint8_t b = row[bx]; b == 0 || b == 3) one(bx, b);
      const uint8_t to = over ? 1 : 2;
      for (int32_t bx = ia; bx <= ib; ++bx) {
        const uint8_t b = row[bx];
        if (b == 1 || b == 2) continue;
        row[bx] = to;
        open--;
        anyOver = anyOver || over;
      }
      for (int32_t bx = ib + 1; bx <= bx1; ++bx)
        if (const uint8_t b = row[bx]; b == 0 || b == 3) one(bx, b);
    } else {
      for (int32_t bx = bx0; bx <= bx1; ++bx)
        if (const uint8_t b = row[bx]; b == 0 || b == 3) one(bx, b);
    }
  }
  p->open = open;
  p->anyOver = anyOver;
}

// The blocks as at the start of a frame.
void ResetBlocks(GpuClearPlan* p) {
  p->block.assign(static_cast<size_t>(p->cols) * static_cast<size_t>(p->rows), 0);
  p->part.resize(p->block.size());  // read only for blocks in part, set as they become so
  p->partRows.clear();
  p->open = p->cols * p->rows;
  p->anyOver = false;
}

// Leaves replaying: the blocks worked out from this frame's rectangles so far.
void Materialise(GpuClearPlan* p) {
  if (!p->replaying) return;
  p->replaying = false;
  ResetBlocks(p);
  for (size_t k = 0; k < p->matched; ++k) MarkBlocks(p, p->overs[k], true);
}

// The inclusive rectangle r written without being read (see MarkBlocks).
void MarkOver(GpuClearPlan* p, const GpuRect& r) {
  if (p->replaying) {
    if (p->matched < p->lastOvers.size()) {
      const GpuRect& l = p->lastOvers[p->matched];
      if (l.left == r.left && l.top == r.top && l.right == r.right && l.bottom == r.bottom) {
        p->overs.push_back(r);
        p->matched++;
        return;
      }
    }
    Materialise(p);
  }
  p->overs.push_back(r);
  MarkBlocks(p, r, true);
}

// A strip whose quads (TL, TR, BL, BR, flat along top and bottom) copy their
// texels (RowsFit, one colour that GpuBlend_ModulateIgnoresTarget passes):
// marks written over the blocks whose every pixel lies inside such quads, a
// hundredth of a pixel from their sides and more (so snapping cannot move a
// side past a pixel centre; inside a quad every pixel centre is covered by one
// of its two triangles). False, marking nothing, when the draw is not such a
// strip or no block is written over; the caller then marks what it reaches.
bool MarkCopiedStrip(GpuClearPlan* p, const GpuDrawState& st, GpuPrimitiveType type, uint32_t primitiveCount,
                     const void* vertices, uint32_t stride) {
  // A lone quad is left to OverwrittenRect (checked for every quad of a
  // frame, this would cost more than it saves).
  if (type != GPUPT_TRIANGLESTRIP || primitiveCount < 4 || st.cull != GPUCULL_NONE) return false;
  if ((st.fvf & GPUFVF_XYZRHW) == 0 || (st.fvf & GPUFVF_DIFFUSE) == 0 || stride < 20) return false;
  Context cx;
  InitContext(&cx, st);
  if (!RowsFit(cx)) return false;
  // Opaque texels sample to alpha 255 whether forced or not.
  const bool forceAlpha = cx.fusedForceAlpha || GpuImage_OpaqueTexels(*st.texture[0]);
  primitiveCount = std::min(primitiveCount, GPU_MAX_PRIMITIVES);
  const uint32_t count = primitiveCount + 2;
  // The widest copied run of each row: [lo, hi], empty when lo > hi (the
  // rows row0..row1 written here are emptied again before returning).
  thread_local std::vector<int32_t> lo, hi;
  if (hi.size() < static_cast<size_t>(p->height)) {
    lo.assign(static_cast<size_t>(p->height), 0);
    hi.assign(static_cast<size_t>(p->height), -1);
  }
  int32_t row0 = p->height, row1 = -1;
  const uint8_t* base = static_cast<const uint8_t*>(vertices);
  uint32_t lastColour = 0;
  bool lastCopies = false, any = false;
#if !defined(__SSE2__)
  // Floor of |v| < 2^31, without the library call.
  auto floorOf = [](double v) {
    const int32_t t = static_cast<int32_t>(v);
    return t - (v < t ? 1 : 0);
  };
#endif
  // Each vertex pair read once: the bottom of one quad is the top of the next.
  struct Pair {
    float xl, xr, y, yr;
    uint32_t cl, cr;
  };
  auto pairAt = [&](uint32_t i) {
    Pair e;
    const uint8_t* v = base + static_cast<size_t>(i) * stride;
    std::memcpy(&e.xl, v, 4);
    std::memcpy(&e.y, v + 4, 4);
    std::memcpy(&e.cl, v + 16, 4);
    std::memcpy(&e.xr, v + stride, 4);
    std::memcpy(&e.yr, v + stride + 4, 4);
    std::memcpy(&e.cr, v + stride + 16, 4);
    return e;
  };
  // Most strips are of one colour: one that does not copy is passed over
  // after a look at the colours alone.
  bool copies = false;
  for (uint32_t i = 0; i < count && !copies; ++i) {
    uint32_t c;
    std::memcpy(&c, base + static_cast<size_t>(i) * stride + 16, 4);
    if (c == lastColour && any) continue;
    lastColour = c;
    lastCopies = GpuBlend_ModulateIgnoresTarget(c | cx.fusedDiffuseOr, forceAlpha, st.blend);
    any = true;
    copies = lastCopies;
  }
  if (!copies) return false;
  Pair top = pairAt(0);
  for (uint32_t q = 0; q + 3 < count; q += 2) {
    const Pair bot = pairAt(q + 2);
    const Pair t = top;
    top = bot;
    if (!(t.y == t.yr && bot.y == bot.yr && bot.y > t.y && t.xr > t.xl && bot.xr > bot.xl)) continue;
    const uint32_t c = t.cl;
    if (t.cr != c || bot.cl != c || bot.cr != c) continue;
    if (!(std::fabs(t.xl) < 65536 && std::fabs(t.xr) < 65536 && std::fabs(bot.xl) < 65536 &&
          std::fabs(bot.xr) < 65536 && std::fabs(t.y) < 65536 && std::fabs(bot.y) < 65536))
      continue;
    if (c != lastColour || !any) {
      lastColour = c;
      lastCopies = GpuBlend_ModulateIgnoresTarget(c | cx.fusedDiffuseOr, forceAlpha, st.blend);
      any = true;
    }
    if (!lastCopies) continue;
    // Rows with centres inside, pixels with centres inside on all of them.
#if defined(__SSE2__)
    // The four floors side by side (each |v| < 65536 + 1, so floorOf's
    // 32-bit truncation less one below it).
    int32_t ya, yb, xa, xb;
    {
      const __m128d ys = _mm_xor_pd(_mm_add_pd(_mm_setr_pd(static_cast<double>(t.y), static_cast<double>(bot.y)),
                                               _mm_setr_pd(0.01, -0.01)),
                                    _mm_setr_pd(-0.0, 0.0));
      const __m128d xs = _mm_xor_pd(
          _mm_add_pd(_mm_setr_pd(static_cast<double>(std::max(t.xl, bot.xl)), static_cast<double>(std::min(t.xr, bot.xr))),
                     _mm_setr_pd(0.01, -0.01)),
          _mm_setr_pd(-0.0, 0.0));
      auto floors = [](__m128d v) {
        const __m128i i = _mm_cvttpd_epi32(v);
        const __m128i below = _mm_castpd_si128(_mm_cmplt_pd(v, _mm_cvtepi32_pd(i)));
        return _mm_add_epi32(i, _mm_shuffle_epi32(below, _MM_SHUFFLE(3, 3, 2, 0)));
      };
      const __m128i fy = floors(ys), fx = floors(xs);
      ya = std::max(0, -_mm_cvtsi128_si32(fy));
      yb = std::min(p->height - 1, _mm_cvtsi128_si32(_mm_srli_si128(fy, 4)));
      xa = std::max(0, -_mm_cvtsi128_si32(fx));
      xb = std::min(p->width - 1, _mm_cvtsi128_si32(_mm_srli_si128(fx, 4)));
    }
#else
    const int32_t ya = std::max(0, -floorOf(-(static_cast<double>(t.y) + 0.01)));
    const int32_t yb = std::min(p->height - 1, floorOf(static_cast<double>(bot.y) - 0.01));
    const int32_t xa = std::max(0, -floorOf(-(static_cast<double>(std::max(t.xl, bot.xl)) + 0.01)));
    const int32_t xb = std::min(p->width - 1, floorOf(static_cast<double>(std::min(t.xr, bot.xr)) - 0.01));
#endif
    if (xa > xb || ya > yb) continue;
    row0 = std::min(row0, ya);
    row1 = std::max(row1, yb);
    for (int32_t r = ya; r <= yb; ++r) {
      const size_t i = static_cast<size_t>(r);
      if (xb - xa > hi[i] - lo[i]) {
        lo[i] = xa;
        hi[i] = xb;
      }
    }
  }
  if (row0 > row1) return false;
  bool over = false;
  for (int32_t by = row0 / kClearBlockH; by <= row1 / kClearBlockH; ++by) {
    const int32_t top = by * kClearBlockH, bottom = std::min(p->height, top + kClearBlockH) - 1;
    int32_t a = 0, b = p->width - 1;
    for (int32_t r = top; r <= bottom && a <= b; ++r) {
      a = std::max(a, lo[static_cast<size_t>(r)]);
      b = std::min(b, hi[static_cast<size_t>(r)]);
    }
    // Only the blocks the rows' common run holds whole are marked here; the
    // caller's marking keeps the others the strip reaches.
    const int32_t bx0 = (a + kClearBlockW - 1) / kClearBlockW;
    const int32_t bx1 = (b + 1 == p->width ? p->cols : (b + 1) / kClearBlockW) - 1;
    if (a > b || bx0 > bx1) continue;
    MarkOver(p, GpuRect{bx0 * kClearBlockW, top, std::min(p->width, (bx1 + 1) * kClearBlockW) - 1, bottom});
    over = true;
  }
  std::fill(lo.begin() + row0, lo.begin() + row1 + 1, 0);
  std::fill(hi.begin() + row0, hi.begin() + row1 + 1, -1);
  return over;
}

void FillRows(GpuImage& rt, uint32_t argb, int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
  for (int32_t y = y0; y <= y1; ++y) {
    if (rt.bpp == 4) {
      GpuPix_FillRow32(reinterpret_cast<uint32_t*>(rt.Row(y)) + x0, x1 - x0 + 1, argb);
    } else {
      for (int32_t x = x0; x <= x1; ++x) GpuPix_Store(rt.format, rt.Row(y) + x * rt.bpp, argb);
    }
  }
}
}  // namespace

GpuRect GpuRaster_DrawBounds(const GpuDrawState& state, GpuPrimitiveType type, uint32_t primitiveCount,
                             const void* vertices, uint32_t stride) {
  return DrawBounds(state, type, primitiveCount, vertices, stride);
}

GpuRect GpuRaster_ExtentBounds(const GpuDrawState& state, float x0, float y0, float x1, float y1) {
  return ExtentBounds(state, x0, y0, x1, y1);
}

bool GpuRaster_LeavesTarget(const GpuDrawState& state, GpuPrimitiveType type, uint32_t primitiveCount,
                            const void* vertices, uint32_t stride) {
  // As Prepare takes it: on its own roads only, over the vertices it reads.
  if (!g_rowPaths.load(std::memory_order_relaxed) || !state.target || !vertices || primitiveCount == 0) return false;
  primitiveCount = std::min(primitiveCount, GPU_MAX_PRIMITIVES);
  const uint32_t count = VertexCountOf(type, primitiveCount);
  if (count == 0) return false;
  Context cx;
  InitContext(&cx, state);
  if (!LayoutOf(stride, state.fvf, &cx.texSets)) return false;
  return LeavesTarget(cx, vertices, count, stride);
}

void GpuClearPlan_Start(GpuClearPlan* p, const GpuImage& target) {
  if (p->width != target.width || p->height != target.height) p->valid = false;
  p->width = target.width;
  p->height = target.height;
  p->cols = (target.width + kClearBlockW - 1) / kClearBlockW;
  p->rows = (target.height + kClearBlockH - 1) / kClearBlockH;
  p->lastOvers.swap(p->overs);
  p->overs.clear();
  p->lastEnded = p->ended;
  p->ended = false;
  p->matched = 0;
  p->idle = 0;
  p->replaying = p->valid;
  p->valid = false;
  if (!p->replaying) ResetBlocks(p);
}

bool GpuClearPlan_AddDraw(GpuClearPlan* p, const GpuDrawState& state, GpuPrimitiveType type,
                          uint32_t primitiveCount, const void* vertices, uint32_t stride, const float* extent) {
  // Replaying, the blocks are the last frame's whole: all written over
  // once its rectangles are all matched.
  if (p->ended || (p->open <= 0 && (!p->replaying || p->matched == p->lastOvers.size()))) return false;
  if (!state.target || state.target->width != p->width || state.target->height != p->height) {
    Materialise(p);
    MarkBlocks(p, GpuRect{0, 0, p->width - 1, p->height - 1}, false);
    p->ended = true;
    return false;
  }
  GpuRect r;
  bool over = false;
  if (OverwrittenRect(state, type, primitiveCount, vertices, stride, &r)) {
    MarkOver(p, r);
    over = true;
  } else {
    // A strip's copied blocks. What else a draw writes, reading the target,
    // is no matter: each pixel's value then is written over again by the
    // copies that hold its block, if any do, and the block is filled if none
    // do.
    // A strip inside one of the last rectangles copied adds nothing (what
    // it copies lies inside its vertices' extent): not looked at.
    bool inside = false;
    float x0, y0, x1, y1;
    auto extentOf = [&] {
      if (!extent) return VertexExtent(type, primitiveCount, vertices, stride, &x0, &y0, &x1, &y1);
      x0 = extent[0], y0 = extent[1], x1 = extent[2], y1 = extent[3];
      return true;
    };
    if (type == GPUPT_TRIANGLESTRIP && primitiveCount >= 4 && !p->overs.empty() && (state.fvf & GPUFVF_XYZRHW) &&
        vertices && stride >= 8 && extentOf()) {
      // Its copied pixels' centres lie inside quads (see MarkCopiedStrip).
      const double l = std::ceil(x0), t = std::ceil(y0), r = std::floor(x1), b = std::floor(y1);
      const size_t n = p->overs.size();
      for (size_t k = n - std::min<size_t>(n, 4); k < n && !inside; ++k) {
        const GpuRect& o = p->overs[k];
        inside = l >= o.left && r <= o.right && t >= o.top && b <= o.bottom;
      }
    }
    over = !inside && MarkCopiedStrip(p, state, type, primitiveCount, vertices, stride);
  }
  // A frame of many draws that copy nothing (text, pictures blended over a
  // background) is not looked at to its end.
  constexpr int32_t kIdleDraws = 16;
  p->idle = over ? 0 : p->idle + 1;
  return p->idle < kIdleDraws;
}

void GpuClearPlan_Finish(GpuClearPlan* p) {
  if (p->replaying && (p->matched != p->lastOvers.size() || p->lastEnded)) Materialise(p);
  p->replaying = false;
  p->valid = true;
}

namespace {
// Rows y0..y1, columns x0..x1 of the frame's clear: only the plan's kept
// blocks (every pixel without a plan for this target).
void FillPlanPart(const GpuClearPlan* p, GpuImage& rt, uint32_t argb, int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
  if (!p || p->width != rt.width || p->height != rt.height) {
    FillRows(rt, argb, y0, y1, x0, x1);
    return;
  }
  for (int32_t by = y0 / kClearBlockH; by <= y1 / kClearBlockH; ++by) {
    const int32_t top = std::max(y0, by * kClearBlockH), bottom = std::min(y1, by * kClearBlockH + kClearBlockH - 1);
    const uint8_t* row = p->block.data() + static_cast<size_t>(by) * static_cast<size_t>(p->cols);
    const int32_t lastCol = x1 / kClearBlockW;
    for (int32_t bx = x0 / kClearBlockW; bx <= lastCol;) {
      if (row[bx] == 1) {
        ++bx;
        continue;
      }
      int32_t end = bx + 1;
      while (end <= lastCol && row[end] != 1) ++end;
      FillRows(rt, argb, top, bottom, std::max(x0, bx * kClearBlockW), std::min(x1, end * kClearBlockW - 1));
      bx = end;
    }
  }
}
}  // namespace

void GpuClearPlan_Fill(const GpuClearPlan* p, GpuImage& target, uint32_t argb, int32_t y0, int32_t y1) {
  FillPlanPart(p, target, argb, y0, y1, 0, target.width - 1);
}

namespace {
// The one-pixel lines of a draw, only the pixels of rows y0..y1.
uint64_t DrawLines(const Prepared& d, int32_t y0, int32_t y1) {
  const Context& cx = d.cx;
  const std::vector<Vtx>& v = d.v;
  const GpuImage& rt = *cx.st->target;
  uint64_t drawn = 0;
  for (uint32_t l = 0; l < d.lines; ++l) {
    const Vtx& a = v[2 * l];
    const Vtx& b = v[2 * l + 1];
    double dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0 && dy == 0) continue;
    bool xMajor = std::fabs(dx) >= std::fabs(dy);
    // A one-pixel-wide line is shaded as a degenerate "triangle" whose planes
    // run along the major axis.
    Tri t;
    for (bool& m : t.minify) m = false;
    t.ox = a.x;
    t.oy = a.y;
    t.constColour = a.argb == b.argb;
    t.colour = a.argb;
    double len = xMajor ? dx : dy;
    auto plane = [&](double p0, double p1) {
      Plane p{p0, 0, 0};
      (xMajor ? p.dx : p.dy) = (p1 - p0) / len;
      return p;
    };
    Plane colour[4];
    for (int k = 0; k < 4; ++k) colour[k] = plane(ChannelOf(a.argb, k), ChannelOf(b.argb, k));
    for (int s = 0; s < GPU_MAX_STAGES; ++s) {
      int set = CoordSet(s, cx.texSets);
      t.coord[2 * s] = plane(a.uv[set][0], b.uv[set][0]);
      t.coord[2 * s + 1] = plane(a.uv[set][1], b.uv[set][1]);
    }
    SetSteps(cx, &t);
    t.byPosition = false;
    t.rowFlat = false;
    if (!t.constColour) SetColourPlanes(&t, colour);
    double s0 = xMajor ? std::min(a.x, b.x) : std::min(a.y, b.y);
    double s1 = xMajor ? std::max(a.x, b.x) : std::max(a.y, b.y);
    int32_t first = static_cast<int32_t>(std::ceil(s0)), last = static_cast<int32_t>(std::ceil(s1)) - 1;
    for (int32_t m = first; m <= last; ++m) {
      double f = (m - (xMajor ? a.x : a.y)) / len;
      double other = (xMajor ? a.y + f * dy : a.x + f * dx);
      int32_t o = static_cast<int32_t>(std::floor(other + 0.5));
      int32_t px = xMajor ? m : o, py = xMajor ? o : m;
      if (px < 0 || py < 0 || px >= rt.width || py >= rt.height || py < y0 || py > y1) continue;
      Run r;
      RowTint tint{false, 0};
      tint.flat = RowColour(t, py, px, &tint.colour);
      ChunkPos p;
      PositionsOf(cx, t, py, px, &p);
      StartRun(&r, t, py, px, 1, tint, p);
      ShadeRun(cx, r);
      drawn++;
    }
  }
  return drawn;
}

// Whether ramp quads a and b of one draw give the same row colours on rows
// ya..yb (RampColour's inputs equal) and so the same kernels there: same
// state, same first and last rows in ya..yb, the same planes down them.
bool SameRampRows(const FastQuad& a, const FastQuad& b, int32_t ya, int32_t yb) {
  if (a.cx != b.cx || a.rampOy != b.rampOy || a.colour0 != b.colour0) return false;
  if (std::max(ya, a.y0) != std::max(ya, b.y0) || std::min(yb, a.y1) != std::min(yb, b.y1)) return false;
  const GpuColourPlanes &p = a.ramp, &r = b.ramp;
  if (p.fixed != r.fixed || p.count != r.count) return false;
  for (int j = 0; j < p.count; ++j) {
    const int k = p.varying[j];
    if (r.varying[j] != k || p.dy[k] != r.dy[k] || a.rampAt[k] != b.rampAt[k]) return false;
  }
  return true;
}

// Rows ya..yb of consecutive 1:1 quads (in draw order), row by row: on each
// row every quad's span in turn, so a pixel meets the quads in their order,
// and the texels and the target are read along their rows. Quad by quad, a
// strip of small cells (checkers, glyphs) starts every row of every cell at
// a new place, where the memory's look-ahead has not reached.
// rows, when given, holds each quad's first and last row (2k, 2k + 1), so
// that the quads of other bands are passed over without reading them.
void FastRunRows(const Item* const* quads, size_t n, int32_t ya, int32_t yb, const int32_t* rows = nullptr) {
  // The quads in these rows, with what each row of them needs worked out once.
  struct In {
    const FastQuad* q;
    uint32_t* dst;
    const uint32_t* tex;  // at row y0, then at the next row to draw
    size_t dstStride, texStride;
    int32_t w;
    int32_t y0, y1;  // its rows in ya..yb
    bool forceAlpha;
    bool oneTexture;  // not the two-texture kernel: the rows below
    bool gradient;
    // Its spans carry on from the last quad's in the list, target and
    // texels, on every row (then the two may be one call).
    bool nextTo;
    const uint32_t* colours;  // a gradient's row colours (rowColour, its own or a like one's)
    uint32_t colour;  // the colour `rows` was chosen for (a gradient's last row)
    GpuModulateRows rows;
    // A gradient's colours on the rows ya.. (when they are a band's), worked
    // out together.
    uint32_t rowColour[kBandRows];
    In() {}  // filled field by field below, not cleared first
  };
  const bool bandRows = yb - ya < kBandRows;
  thread_local std::vector<In> in;
  in.clear();
  in.reserve(n);  // the entries stay where they are: `colours` points into them
  // The last ramp worked out here: the cells of a row of one ramp have the
  // same row colours, kernels and all.
  const In* lastRamp = nullptr;
  for (size_t k = 0; k < n; ++k) {
    if (rows && (rows[2 * k] > yb || rows[2 * k + 1] < ya)) continue;
    const FastQuad& q = quads[k]->quad;
    if (q.y0 > yb || q.y1 < ya) continue;
    // Filled in place: a copy of one built on the stack reads back its
    // narrow stores as wide loads, a stall per quad and band.
    In& e = in.emplace_back();
    e.q = &q;
    e.oneTexture = !q.twoTexture;
    e.y0 = std::max(ya, q.y0);
    e.y1 = std::min(yb, q.y1);
    e.gradient = q.gradient;
    e.nextTo = false;
    e.colours = nullptr;
    if (e.oneTexture) {
      const GpuDrawState& st = *q.cx->st;
      const GpuImage& tex = *st.texture[0];
      GpuImage& rt = *st.target;
      e.dstStride = static_cast<size_t>(rt.pitch / 4);
      e.texStride = static_cast<size_t>(tex.pitch / 4);
      e.dst = reinterpret_cast<uint32_t*>(rt.Row(e.y0)) + q.x0;
      e.tex = reinterpret_cast<const uint32_t*>(tex.Row(q.ty + (e.y0 - q.y0))) + q.tx;
      e.w = q.x1 - q.x0 + 1;
      e.forceAlpha = tex.format == GPUFMT_X8R8G8B8 || q.cx->fusedForceAlpha;
      if (in.size() >= 2) {
        // Row y of each lies (y - y0) strides past its first row's.
        const In& p = in[in.size() - 2];
        auto at0 = [](const void* ptr, int32_t y0, size_t stride) {
          return reinterpret_cast<uintptr_t>(ptr) - static_cast<uintptr_t>(y0) * stride * 4u;
        };
        e.nextTo = p.oneTexture && p.dstStride == e.dstStride && p.texStride == e.texStride &&
                   at0(p.dst, p.y0, p.dstStride) + static_cast<uintptr_t>(p.w) * 4u == at0(e.dst, e.y0, e.dstStride) &&
                   at0(p.tex, p.y0, p.texStride) + static_cast<uintptr_t>(p.w) * 4u == at0(e.tex, e.y0, e.texStride);
      }
      if (q.gradient && bandRows && lastRamp && SameRampRows(*lastRamp->q, q, ya, yb)) {
        e.colours = lastRamp->colours;
        e.colour = lastRamp->colour;
        e.rows = lastRamp->rows;
        continue;
      }
      if (q.gradient && bandRows) {
        lastRamp = &e;
        e.colours = e.rowColour;
        for (int32_t y = e.y0; y <= e.y1; ++y) e.rowColour[y - ya] = RampColour(q, y) | q.cx->fusedDiffuseOr;
      }
      e.colour = !q.gradient ? q.colour
                 : bandRows  ? e.rowColour[std::max(ya, q.y0) - ya]
                             : RampColour(q, std::max(ya, q.y0)) | q.cx->fusedDiffuseOr;
      if (e.colour == q.colour0 || GpuBlend_ModulateSameKernel(e.colour, q.colour0)) {
        e.rows = q.rows0;
        e.rows.diffuse = e.colour;
      } else {
        GpuBlend_ChooseModulateInto(&e.rows, e.colour, e.forceAlpha, st.blend);
      }
    }
  }
  if (in.size() == 1) {
    FastRows(*in[0].q, std::max(ya, in[0].q->y0), std::min(yb, in[0].q->y1));
    return;
  }
  // Quads that share no pixel, none carrying on from the one before (no
  // spans to join): their order on a pixel is no matter, and each one's rows
  // are drawn in one go, a row's bookkeeping a few steps. Shown by the list
  // going left to right in groups, each group below all before it.
  bool apart = bandRows;
  {
    int32_t floor = INT32_MIN, lowest = INT32_MIN, right = INT32_MIN;
    for (const In& e : in) {
      if (!apart) break;
      const FastQuad& q = *e.q;
      if (e.nextTo) apart = false;
      else if (e.y0 > lowest) floor = lowest;  // a new group, below every quad before
      else if (!(q.x0 > right && e.y0 > floor)) apart = false;
      right = q.x1;
      lowest = std::max(lowest, e.y1);
    }
  }
  if (apart) {
    for (In& e : in) {
      const FastQuad& q = *e.q;
      if (!e.oneTexture) {
        FastRows(q, e.y0, e.y1);
        continue;
      }
      uint32_t* dst = e.dst;
      const uint32_t* tex = e.tex;
      for (int32_t y = e.y0;; ++y) {
        if (e.gradient) {
          const uint32_t c = e.colours[y - ya];
          if (c != e.colour) {
            if (GpuBlend_ModulateSameKernel(c, e.colour)) e.rows.diffuse = c;
            else GpuBlend_ChooseModulateInto(&e.rows, c, e.forceAlpha, q.cx->st->blend);
            e.colour = c;
          }
        }
        const GpuModulateRows& rows = e.rows;
        if (rows.kind == GpuModulateRows::kRow) rows.fn(dst, tex, e.w, rows.diffuse, rows.orMask);
        else GpuBlend_RunModulate(rows, dst, tex, e.w, e.forceAlpha, q.cx->st->blend);
        if (y == e.y1) break;
        dst += e.dstStride;
        tex += e.texStride;
      }
    }
    return;
  }
  // On a row, the spans of quads that follow each other in the list and on
  // the row, with the same kernel on the same diffuse, are one call: their
  // pixels are disjoint and each is its own texel over its own pixel.
  const In* open = nullptr;
  const In* last = nullptr;  // the last quad of the open run
  uint32_t* runDst = nullptr;
  const uint32_t* runTex = nullptr;
  int32_t runW = 0;
  auto flush = [&] {
    if (!open) return;
    const GpuModulateRows& rows = open->rows;
    if (rows.kind == GpuModulateRows::kRow) rows.fn(runDst, runTex, runW, rows.diffuse, rows.orMask);
    else GpuBlend_RunModulate(rows, runDst, runTex, runW, open->forceAlpha, open->q->cx->st->blend);
    open = nullptr;
  };
  auto joins = [](const GpuModulateRows& a, const GpuModulateRows& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == GpuModulateRows::kRow) return a.fn == b.fn && a.diffuse == b.diffuse && a.orMask == b.orMask;
    return a.kind == GpuModulateRows::kCopy || a.kind == GpuModulateRows::kCopyOpaque;
  };
  // A span joins the open run when the last quad in it is the one before it
  // in the list and its span carries on from that one's (nextTo).
  In* const first = in.data();
  In* const end = first + in.size();
  for (int32_t y = ya; y <= yb; ++y) {
    last = nullptr;
    for (In* ep = first; ep != end; ++ep) {
      In& e = *ep;
      if (y < e.y0 || y > e.y1) continue;
      if (!e.oneTexture) {
        flush();
        last = nullptr;
        FastRow(*e.q, y);
        continue;
      }
      if (e.gradient) {
        // Down a ramp most rows change the colour, but the kernel is chosen
        // again only when it does.
        const FastQuad& q = *e.q;
        const uint32_t c = e.colours ? e.colours[y - ya] : RampColour(q, y) | q.cx->fusedDiffuseOr;
        if (c != e.colour) {
          if (GpuBlend_ModulateSameKernel(c, e.colour)) e.rows.diffuse = c;
          else GpuBlend_ChooseModulateInto(&e.rows, c, e.forceAlpha, q.cx->st->blend);
          e.colour = c;
        }
      }
      uint32_t* dst = e.dst;
      const uint32_t* tex = e.tex;
      if (y < e.y1) {
        e.dst = dst + e.dstStride;
        e.tex = tex + e.texStride;
      }
      if (last == ep - 1 && e.nextTo && joins(open->rows, e.rows)) {
        runW += e.w;
        last = ep;
        continue;
      }
      flush();
      open = ep;
      last = ep;
      runDst = dst;
      runTex = tex;
      runW = e.w;
    }
    flush();
  }
}

struct FastRun {
  const Item* const* quads;
  size_t n;
  int32_t y0, y1;
  const int32_t* rows;  // each quad's first and last row
  int32_t bandRows = kBandRows;
};

void FastRunBand(void* ctx, int32_t band) {
  const FastRun& r = *static_cast<const FastRun*>(ctx);
  const int32_t ya = r.y0 + band * r.bandRows, yb = std::min(r.y1, ya + r.bandRows - 1);
  FastRunRows(r.quads, r.n, ya, yb, r.rows);
}

// Consecutive 1:1 quads of a draw at once, by bands of their rows over the pool.
void DrawFastRun(const Item* const* quads, size_t n, GpuRasterStats* stats) {
  // The quads' rows side by side: every band looks at all of them.
  thread_local std::vector<int32_t> rows;
  rows.resize(2 * n);
  FastRun r{quads, n, INT32_MAX, -1, rows.data()};
  int64_t area = 0, rowWork = 0;
  for (size_t k = 0; k < n; ++k) {
    const FastQuad& q = quads[k]->quad;
    rows[2 * k] = q.y0;
    rows[2 * k + 1] = q.y1;
    r.y0 = std::min(r.y0, q.y0);
    r.y1 = std::max(r.y1, q.y1);
    area += static_cast<int64_t>(q.y1 - q.y0 + 1) * (q.x1 - q.x0 + 1);
    rowWork += static_cast<int64_t>(q.y1 - q.y0 + 1) * kQuadRowPixels;
  }
  if (r.y1 < r.y0) return;
  // Shared in a stream, by half bands: a page's rows of text differ in ink
  // (a row of kanji took 17-25 us a band of eight rows, one of kana 1-12),
  // and its outline pass on eight threads waited on its heaviest bands
  // (8 threads / 1 on the page 1.46 x -> 1.65 x, medians of six in turn).
  if (GpuPool_Streaming()) r.bandRows = kBandRows / 2;
  GpuPool_RunPixels((r.y1 - r.y0 + r.bandRows) / r.bandRows, area + rowWork, kCopyPixelsPerShare, FastRunBand, &r);
  stats->fastQuads += n;
  stats->pixels += static_cast<uint64_t>(area);
}

// A draw at once: its runs over the pool, item by item (consecutive 1:1
// quads together).
void DrawNow(Prepared& d, GpuRasterStats* stats) {
  thread_local std::vector<const Item*> run;
  for (size_t i = 0; i < d.items.size(); ++i) {
    Item& it = d.items[i];
    if (it.kind == Item::kFast && i + 1 < d.items.size() && d.items[i + 1].kind == Item::kFast) {
      run.clear();
      for (; i < d.items.size() && d.items[i].kind == Item::kFast; ++i) run.push_back(&d.items[i]);
      --i;
      DrawFastRun(run.data(), run.size(), stats);
      continue;
    }
    switch (it.kind) {
      case Item::kFast: DrawFastQuad(it.quad, stats); break;
      case Item::kTriangles: {
        Batch& b = d.batches[it.batch];
        BuildBands(&b, false);
        if (BatchEmpty(b)) break;
        std::fill(std::begin(b.pixels), std::end(b.pixels), 0);
        GpuPool_Run(BandCount(b), GpuPool_SharesFor(b.area, kShadePixelsPerShare), DrawBand, &b);
        for (uint64_t p : b.pixels) stats->pixels += p;
        break;
      }
      case Item::kLines: stats->pixels += DrawLines(d, 0, d.st.target->height - 1); break;
      case Item::kClear: break;
    }
  }
}

}  // namespace

// ============================================================================
// [SECTION] Frames
// ============================================================================
// A frame's draws made ready first, then drawn together by bands of rows over
// the worker pool: each band draws, in order, every draw's part in its rows.
// A pixel lies in one band, so it meets the draws in their order, with the
// values drawing them one by one would give; and the frame is shared over the
// threads as a whole, however small its draws are.
struct GpuFrame {
  // What was added, made ready when the frame is drawn (over the pool too).
  struct Input {
    GpuDrawState st;
    GpuPrimitiveType type;
    uint32_t count, stride;
    const void* vertices;
    bool clear;
    uint32_t argb;
    int64_t weight;  // a guess of the set-up's work
    const GpuClearPlan* plan;  // the clear's
  };
  std::vector<Input> inputs;
  std::deque<Prepared> draws;
  size_t used = 0;
  GpuImage* target = nullptr;
  // Pixels drawn, by task (a line of its own each: tasks end on any thread).
  struct alignas(64) Count {
    std::atomic<uint64_t> n{0};
  };
  Count pixels[64];
  // The frame's bands of kBandRows rows, and the tasks the pool draws: runs
  // of taskBands consecutive bands.
  int32_t bands = 0, taskBands = 1;
  // The items of task t, in frame order: refs[bandStart[t] .. bandStart[t + 1] - 1].
  struct Ref {
    uint32_t draw, item;
  };
  std::vector<Ref> refs;
  std::vector<int32_t> bandStart;
  std::vector<int32_t> fill;  // scratch of the counting
  // Set by GpuFrame_LimitRows: only bands with a marked row are drawn.
  std::vector<uint8_t> bandWanted;
  bool limited = false;
  bool share = false;  // GpuFrame_Share
  const GpuDamage* damage = nullptr;  // GpuFrame_LimitSpans
  int32_t damageRowsPerTask = 1;      // of damage->rows, a task drawing it
  bool drawnInSpans = false;          // the last frame drawn
};

GpuFrame* GpuFrame_Create() { return new GpuFrame(); }
void GpuFrame_Destroy(GpuFrame* f) { delete f; }

void GpuFrame_Reset(GpuFrame* f, GpuImage* target) {
  f->used = 0;
  f->inputs.clear();
  f->target = target;
  f->limited = false;
  f->share = false;
  f->damage = nullptr;
}

void GpuFrame_Share(GpuFrame* f, bool share) { f->share = share; }

void GpuFrame_SetTaskBands(int32_t bands) { g_taskBands.store(std::max(0, bands), std::memory_order_relaxed); }

void GpuFrame_LimitRows(GpuFrame* f, const uint8_t* rowMarks) {
  if (!f->target || !rowMarks) return;
  const int32_t h = f->target->height, bands = (h + kBandRows - 1) / kBandRows;
  f->bandWanted.assign(static_cast<size_t>(bands), 0);
  for (int32_t y = 0; y < h; ++y)
    if (rowMarks[y]) f->bandWanted[static_cast<size_t>(y / kBandRows)] = 1;
  f->limited = true;
}

void GpuFrame_LimitSpans(GpuFrame* f, const GpuDamage* damage) { f->damage = damage; }
bool GpuFrame_DrawnInSpans(const GpuFrame* f) { return f->drawnInSpans; }

void GpuDamage_Build(GpuDamage* d, const std::vector<GpuRect>& rects, int32_t width, int32_t height) {
  d->rows.clear();
  d->spans.clear();
  d->area = 0;
  thread_local std::vector<GpuRect> rs;
  thread_local std::vector<int32_t> ys, tops;
  thread_local std::vector<uint8_t> edge;
  thread_local std::vector<size_t> active;
  // A span as one key, its left column above its right (both 0 or more, so
  // the keys sort as the pairs would).
  thread_local std::vector<uint64_t> iv;
  rs.clear();
  ys.clear();
  active.clear();
  if (width <= 0 || height <= 0) return;
  // By their top rows (counted), and every row where one starts or ends.
  tops.assign(static_cast<size_t>(height) + 1, 0);
  edge.assign(static_cast<size_t>(height) + 1, 0);
  size_t kept = 0;
  for (const GpuRect& r : rects) {
    const GpuRect c{std::max(0, r.left), std::max(0, r.top), std::min(width - 1, r.right), std::min(height - 1, r.bottom)};
    if (c.left > c.right || c.top > c.bottom) continue;
    tops[static_cast<size_t>(c.top) + 1]++;
    edge[static_cast<size_t>(c.top)] = 1;
    edge[static_cast<size_t>(c.bottom) + 1] = 1;
    ++kept;
  }
  if (kept == 0) return;
  for (int32_t y = 0; y < height; ++y) tops[static_cast<size_t>(y) + 1] += tops[static_cast<size_t>(y)];
  rs.resize(kept);
  for (const GpuRect& r : rects) {
    const GpuRect c{std::max(0, r.left), std::max(0, r.top), std::min(width - 1, r.right), std::min(height - 1, r.bottom)};
    if (c.left > c.right || c.top > c.bottom) continue;
    rs[static_cast<size_t>(tops[static_cast<size_t>(c.top)]++)] = c;
  }
  for (int32_t y = 0; y <= height; ++y)
    if (edge[static_cast<size_t>(y)]) ys.push_back(y);
  // Between two of the rectangles' edges every row meets the same ones.
  size_t next = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const int32_t ya = ys[k], yb = ys[k + 1] - 1;
    while (next < rs.size() && rs[next].top <= ya) active.push_back(next++);
    active.erase(std::remove_if(active.begin(), active.end(), [&](size_t i) { return rs[i].bottom < ya; }),
                 active.end());
    if (active.empty()) continue;
    iv.clear();
    for (size_t i : active)
      iv.push_back(static_cast<uint64_t>(rs[i].left) << 32 | static_cast<uint32_t>(rs[i].right));
    std::sort(iv.begin(), iv.end());
    auto left = [](uint64_t k) { return static_cast<int32_t>(k >> 32); };
    auto right = [](uint64_t k) { return static_cast<int32_t>(static_cast<uint32_t>(k)); };
    const uint32_t at = static_cast<uint32_t>(d->spans.size());
    int64_t width1 = 0;
    for (size_t i = 0; i < iv.size();) {
      int32_t a = left(iv[i]), b = right(iv[i]);
      for (++i; i < iv.size() && left(iv[i]) <= b + 1; ++i) b = std::max(b, right(iv[i]));
      d->spans.push_back(a);
      d->spans.push_back(b);
      width1 += b - a + 1;
    }
    const uint32_t n = (static_cast<uint32_t>(d->spans.size()) - at) / 2;
    d->area += width1 * (yb - ya + 1);
    if (!d->rows.empty()) {
      GpuDamage::Rows& last = d->rows.back();
      if (last.y1 + 1 == ya && last.n == n &&
          std::equal(d->spans.begin() + at, d->spans.end(), d->spans.begin() + last.at)) {
        last.y1 = yb;
        d->spans.resize(at);
        continue;
      }
    }
    d->rows.push_back(GpuDamage::Rows{ya, yb, at, n});
  }
}

void GpuFrame_AddClear(GpuFrame* f, uint32_t argb, const GpuClearPlan* plan) {
  f->inputs.push_back(GpuFrame::Input{{}, GPUPT_TRIANGLELIST, 0, 0, nullptr, true, argb, 1, plan});
}

bool GpuFrame_AddDraw(GpuFrame* f, const GpuDrawState& state, GpuPrimitiveType type, uint32_t primitiveCount,
                      const void* vertices, uint32_t stride) {
  size_t bytes = 0;
  if (!GpuRaster_Check(state, type, primitiveCount, stride, &bytes)) return false;
  f->inputs.push_back(GpuFrame::Input{state, type, primitiveCount, stride, vertices, false, 0,
                                      static_cast<int64_t>(std::min(primitiveCount, GPU_MAX_PRIMITIVES)) + 8, nullptr});
  return true;
}

namespace {
// Makes input i of the frame ready (any thread: each draw is its own).
void PrepareInput(void* ctx, int32_t i) {
  GpuFrame& f = *static_cast<GpuFrame*>(ctx);
  const GpuFrame::Input& in = f.inputs[static_cast<size_t>(i)];
  Prepared& d = f.draws[static_cast<size_t>(i)];
  if (in.clear) {
    d.items.clear();
    d.batchesUsed = 0;
    d.fastQuads = 0;
    d.items.push_back(Item{Item::kClear, {}, 0, in.argb, in.plan});
    return;
  }
  if (!Prepare(&d, in.st, in.type, in.count, in.vertices, in.stride)) {
    d.items.clear();
    return;
  }
  for (Item& it : d.items)
    if (it.kind == Item::kTriangles) BuildBands(&d.batches[it.batch], true);
}
}  // namespace

namespace {
// Task t of the frame: its bands' rows, each of its items over all of them in
// turn. An item's rows drawn in one go read its picture and the target in
// runs longer than a band's eight rows; row by row across the items (the
// tiles of a transition side by side) every picture would be read a row at
// a time, which cost the banded frame a fifth to two fifths more.
void FrameBand(void* ctx, int32_t task) {
  GpuFrame& f = *static_cast<GpuFrame*>(ctx);
  GpuImage& rt = *f.target;
  const int32_t g = f.taskBands;
  const int32_t b0 = task * g, b1 = std::min(f.bands - 1, b0 + g - 1);
  const int32_t y0 = b0 * kBandRows, y1 = std::min(rt.height - 1, (b1 + 1) * kBandRows - 1);
  uint64_t px = 0;
  const int32_t end = f.bandStart[static_cast<size_t>(task) + 1];
  for (int32_t r = f.bandStart[static_cast<size_t>(task)]; r < end; ++r) {
    const GpuFrame::Ref ref = f.refs[static_cast<size_t>(r)];
    Prepared& d = f.draws[ref.draw];
    {
      const Item& it = d.items[ref.item];
      switch (it.kind) {
        case Item::kClear: GpuClearPlan_Fill(it.plan, rt, it.argb, y0, y1); break;
        case Item::kFast: {
          const int32_t ya = std::max(y0, it.quad.y0), yb = std::min(y1, it.quad.y1);
          if (ya <= yb) {
            FastRows(it.quad, ya, yb);
            px += static_cast<uint64_t>(yb - ya + 1) * static_cast<uint64_t>(it.quad.x1 - it.quad.x0 + 1);
          }
          break;
        }
        case Item::kTriangles: {
          const Batch& b = d.batches[it.batch];
          const int32_t last = std::min(b1, BandCount(b) - 1);
          for (int32_t band = b0; band <= last; ++band) px += DrawBatchBand(b, band);
          break;
        }
        case Item::kLines: px += DrawLines(d, y0, y1); break;
      }
    }
  }
  f.pixels[task & 63].n.fetch_add(px, std::memory_order_relaxed);
}
}  // namespace

namespace {
// Whether the plan writes over every block of rows y0..y1, columns x0..x1.
bool PlanOverAll(const GpuClearPlan* p, const GpuImage& rt, int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
  if (!p || p->width != rt.width || p->height != rt.height) return false;
  for (int32_t by = y0 / kClearBlockH; by <= y1 / kClearBlockH; ++by) {
    const uint8_t* row = p->block.data() + static_cast<size_t>(by) * static_cast<size_t>(p->cols);
    for (int32_t bx = x0 / kClearBlockW; bx <= x1 / kClearBlockW; ++bx)
      if (row[bx] != 1) return false;
  }
  return true;
}

// Whether every item of the frame that reaches the damage's rows can be cut
// to its spans: the clear and 1:1 quads.
bool DamageDrawable(const GpuFrame& f) {
  const GpuDamage& dm = *f.damage;
  if (dm.rows.empty()) return true;
  auto reaches = [&](int32_t top, int32_t bottom) {
    auto r = std::lower_bound(dm.rows.begin(), dm.rows.end(), top,
                              [](const GpuDamage::Rows& a, int32_t y) { return a.y1 < y; });
    return r != dm.rows.end() && r->y0 <= bottom;
  };
  for (size_t i = 0; i < f.used; ++i) {
    const Prepared& d = f.draws[i];
    for (const Item& it : d.items) {
      if (it.kind == Item::kFast || it.kind == Item::kClear) continue;
      if (it.kind == Item::kLines) return false;
      const Batch& b = d.batches[it.batch];
      if (!BatchEmpty(b) && reaches(b.firstRow, b.rowMax)) return false;
    }
  }
  return true;
}

// Asks for `rows` rows of w pixels, stride pixels apart, to come into the
// second-level cache (every line of each row), for writing or reading.
constexpr int32_t kPrefetchWidth = 64;  // pixels: wider rows the memory's look-ahead follows
inline void PrefetchRows(const uint32_t* p, size_t stride, int32_t rows, int32_t w, bool write) {
  for (int32_t y = 0; y < rows; ++y, p += stride) {
    for (int32_t x = 0; x < w; x += 16) {
      if (write) __builtin_prefetch(p + x, 1, 2);
      else __builtin_prefetch(p + x, 0, 2);
    }
    if (write) __builtin_prefetch(p + w - 1, 1, 2);
    else __builtin_prefetch(p + w - 1, 0, 2);
  }
}

// Task t of a frame drawn in its damage: the damage's runs of rows
// t * damageRowsPerTask on. Each run's parts of the items (an item's
// columns in one of the run's spans) are drawn by bands of its rows, every
// part in turn over a band (a pixel lies in one run and one band, so it
// meets the items in their order): the texels and the target are then read
// along a few rows across the run's spans at a time, not a whole cell at a
// time down its rows, which the memory's look-ahead follows less well.
void DamageTask(void* ctx, int32_t task) {
  GpuFrame& f = *static_cast<GpuFrame*>(ctx);
  GpuImage& rt = *f.target;
  const GpuDamage& dm = *f.damage;
  const int32_t r0 = task * f.damageRowsPerTask;
  const int32_t r1 = std::min(static_cast<int32_t>(dm.rows.size()) - 1, r0 + f.damageRowsPerTask - 1);
  const int32_t ty0 = dm.rows[static_cast<size_t>(r0)].y0, ty1 = dm.rows[static_cast<size_t>(r1)].y1;
  const GpuDamage::Rows* const rows = dm.rows.data();
  struct Part {
    const Item* it;
    int32_t x0, x1;  // columns, inside the item's
    int32_t run;
  };
  thread_local std::vector<Part> parts, byRun;
  thread_local std::vector<uint32_t> first;  // of each run, its first part in byRun
  parts.clear();
  for (size_t i = 0; i < f.used; ++i) {
    const Prepared& d = f.draws[i];
    for (const Item& it : d.items) {
      if (it.kind == Item::kClear) {
        // Nothing of it to fill in the task's rows: no parts (the plan of a
        // frame of copies over the whole target).
        if (PlanOverAll(it.plan, rt, ty0, ty1, 0, rt.width - 1)) continue;
        for (int32_t r = r0; r <= r1; ++r) {
          const int32_t* sp = dm.spans.data() + rows[r].at;
          for (uint32_t k = 0; k < rows[r].n; ++k) parts.push_back(Part{&it, sp[2 * k], sp[2 * k + 1], r});
        }
        continue;
      }
      if (it.kind != Item::kFast) continue;  // out of the damage's rows (DamageDrawable)
      const FastQuad& q = it.quad;
      if (q.y1 < ty0 || q.y0 > ty1) continue;
      const GpuDamage::Rows* R = std::lower_bound(rows + r0, rows + r1 + 1, q.y0,
                                                  [](const GpuDamage::Rows& a, int32_t y) { return a.y1 < y; });
      for (; R <= rows + r1 && R->y0 <= q.y1; ++R) {
        const int32_t* sp = dm.spans.data() + R->at;
        // From the first span that ends at or after the quad's first column.
        uint32_t k = 0;
        for (uint32_t n = R->n; n > 0;) {
          const uint32_t half = n / 2;
          if (sp[2 * (k + half) + 1] < q.x0) {
            k += half + 1;
            n -= half + 1;
          } else {
            n = half;
          }
        }
        for (; k < R->n; ++k) {
          const int32_t x0 = sp[2 * k], x1 = sp[2 * k + 1];
          if (x0 > q.x1) break;
          parts.push_back(Part{&it, std::max(x0, q.x0), std::min(x1, q.x1), static_cast<int32_t>(R - rows)});
        }
      }
    }
  }
  // By run, each run's parts in item order.
  const int32_t runs = r1 - r0 + 1;
  first.assign(static_cast<size_t>(runs) + 1, 0);
  for (const Part& pt : parts) first[static_cast<size_t>(pt.run - r0) + 1]++;
  for (int32_t r = 0; r < runs; ++r) first[static_cast<size_t>(r) + 1] += first[static_cast<size_t>(r)];
  byRun.resize(parts.size());
  {
    thread_local std::vector<uint32_t> fill;
    fill.assign(first.begin(), first.end() - 1);
    for (const Part& pt : parts) byRun[fill[static_cast<size_t>(pt.run - r0)]++] = pt;
  }
  uint64_t px = 0;
  // A part of a one-texture quad: its rows' pointers, kernel and colours
  // worked out once for the run (the rows of a ramp once for all the parts
  // of one ramp, as FastRunRows does for a band's cells).
  struct Lane {
    const Part* pt;
    uint32_t* dst;        // at row y0
    const uint32_t* tex;  // at row y0
    size_t dstStride, texStride;
    int32_t w, y0, y1;    // rows in the run
    bool forceAlpha, oneTexture;
    uint32_t colour;           // the colour `rows` was chosen for
    const uint32_t* colours;   // a ramp's row colours, from the run's first row; null: one colour
    GpuModulateRows rows;
    uint32_t same[kBandRows];  // one colour: it for each row of a band (the block kernels' diffuse)
    const GpuBlendSetup* blend;  // the quad's
    Lane() {}  // filled field by field, not cleared first
  };
  thread_local std::vector<Lane> lanes;
  thread_local std::vector<uint32_t> colourRows;
  // Rows y0..y1 of a lane (texels and target) asked for ahead, when its rows
  // are short.
  auto prefetchLane = [](const Lane& l, int32_t y0, int32_t y1) {
    if (l.w > kPrefetchWidth || y0 > y1) return;
    PrefetchRows(l.tex + static_cast<size_t>(y0 - l.y0) * l.texStride, l.texStride, y1 - y0 + 1, l.w, false);
    PrefetchRows(l.dst + static_cast<size_t>(y0 - l.y0) * l.dstStride, l.dstStride, y1 - y0 + 1, l.w, true);
  };
  for (int32_t r = 0; r < runs; ++r) {
    const GpuDamage::Rows& R = rows[r0 + r];
    const Part* const p0 = byRun.data() + first[static_cast<size_t>(r)];
    const Part* const p1 = byRun.data() + first[static_cast<size_t>(r) + 1];
    const int32_t height = R.y1 - R.y0 + 1;
    lanes.clear();
    lanes.reserve(static_cast<size_t>(p1 - p0));
    colourRows.clear();
    colourRows.reserve(static_cast<size_t>(p1 - p0) * static_cast<size_t>(height));
    const Lane* lastRamp = nullptr;
    for (const Part* pt = p0; pt != p1; ++pt) {
      const Item& it = *pt->it;
      // The clear's part where every block is written over: nothing to fill.
      if (it.kind == Item::kClear && PlanOverAll(it.plan, rt, R.y0, R.y1, pt->x0, pt->x1)) continue;
      Lane& l = lanes.emplace_back();
      l.pt = pt;
      l.oneTexture = it.kind == Item::kFast && !it.quad.twoTexture;
      if (!l.oneTexture) continue;
      const FastQuad& q = it.quad;
      const GpuDrawState& st = *q.cx->st;
      const GpuImage& tex = *st.texture[0];
      l.y0 = std::max(R.y0, q.y0);
      l.y1 = std::min(R.y1, q.y1);
      l.w = pt->x1 - pt->x0 + 1;
      px += static_cast<uint64_t>(l.y1 - l.y0 + 1) * static_cast<uint64_t>(l.w);
      l.dstStride = static_cast<size_t>(rt.pitch / 4);
      l.texStride = static_cast<size_t>(tex.pitch / 4);
      l.dst = reinterpret_cast<uint32_t*>(rt.Row(l.y0)) + pt->x0;
      l.tex = reinterpret_cast<const uint32_t*>(tex.Row(q.ty + (l.y0 - q.y0))) + q.tx + (pt->x0 - q.x0);
      l.forceAlpha = tex.format == GPUFMT_X8R8G8B8 || q.cx->fusedForceAlpha;
      l.blend = &st.blend;
      l.colours = nullptr;
      uint32_t c = q.colour;
      if (q.gradient) {
        if (lastRamp && SameRampRows(lastRamp->pt->it->quad, q, R.y0, R.y1)) {
          l.colours = lastRamp->colours;
        } else {
          const size_t at = colourRows.size();
          colourRows.resize(at + static_cast<size_t>(height));
          for (int32_t y = l.y0; y <= l.y1; ++y)
            colourRows[at + static_cast<size_t>(y - R.y0)] = RampColour(q, y) | q.cx->fusedDiffuseOr;
          l.colours = colourRows.data() + at;
          lastRamp = &l;
        }
        c = l.colours[l.y0 - R.y0];
      }
      l.colour = c;
      if (c == q.colour0 || GpuBlend_ModulateSameKernel(c, q.colour0)) {
        l.rows = q.rows0;
        l.rows.diffuse = c;
      } else {
        GpuBlend_ChooseModulateInto(&l.rows, c, l.forceAlpha, st.blend);
      }
      if (!l.colours) std::fill(l.same, l.same + kBandRows, c);
      // Its first band's rows asked for while the other lanes are set up
      // (the later bands as the one before is drawn, below).
      prefetchLane(l, l.y0, std::min(l.y1, R.y0 + kBandRows - 1));
    }
    for (int32_t ya = R.y0; ya <= R.y1; ya += kBandRows) {
      const int32_t yb = std::min(R.y1, ya + kBandRows - 1);
      for (Lane& l : lanes) {
        const Item& it = *l.pt->it;
        if (!l.oneTexture) {
          if (it.kind == Item::kClear) {
            FillPlanPart(it.plan, rt, it.argb, ya, yb, l.pt->x0, l.pt->x1);
            continue;
          }
          const FastQuad& q = it.quad;
          const int32_t qa = std::max(ya, q.y0), qb = std::min(yb, q.y1);
          if (qa > qb) continue;
          px += static_cast<uint64_t>(qb - qa + 1) * static_cast<uint64_t>(l.pt->x1 - l.pt->x0 + 1);
          FastQuad part = q;
          part.tx += l.pt->x0 - q.x0;
          part.tx1 += l.pt->x0 - q.x0;
          part.x0 = l.pt->x0;
          part.x1 = l.pt->x1;
          FastRows(part, qa, qb);
          continue;
        }
        const int32_t qa = std::max(ya, l.y0), qb = std::min(yb, l.y1);
        if (qa > qb) continue;
        // Everything a row needs in locals: the kernels' stores could alias
        // the lane's fields for all the compiler knows.
        uint32_t* dst = l.dst + static_cast<size_t>(qa - l.y0) * l.dstStride;
        const uint32_t* tex = l.tex + static_cast<size_t>(qa - l.y0) * l.texStride;
        const size_t dstStride = l.dstStride, texStride = l.texStride;
        const int32_t w = l.w;
        const bool forceAlpha = l.forceAlpha;
        // The lane's rows of the next band asked for now, into the second
        // level: the lanes of the rest of this band are drawn before them.
        // A part's rows are short and apart (a 32-pixel cell is two or three
        // lines a row, the next row a texture pitch away), which the
        // memory's own look-ahead does not follow; interleaved with the
        // frame without them, the checkers frame took 5-24 % less time, the
        // more the more the machine was loaded.
        prefetchLane(l, qb + 1, std::min(l.y1, qb + kBandRows));
        const GpuBlendSetup& blend = *l.blend;  // read only where a kernel is chosen or the rows are scalar
        // A band's rows of one kernel in one call of its block form.
        if (!l.colours) {
          const GpuModulateRows& k = l.rows;
          if (k.kind == GpuModulateRows::kRow) {
            k.rowsFn(dst, dstStride, tex, texStride, w, qb - qa + 1, l.same, k.orMask);
          } else if (k.kind == GpuModulateRows::kCopyOpaque) {
            // The copy GpuBlend_RunModulate makes, called straight.
            GpuRows_Active()->copyOpaqueRows(dst, dstStride, tex, texStride, w, qb - qa + 1);
          } else {
            for (int32_t y = qa; y <= qb; ++y, dst += dstStride, tex += texStride)
              GpuBlend_RunModulate(k, dst, tex, w, forceAlpha, blend);
          }
          continue;
        }
        const uint32_t* colours = l.colours;
        const int32_t firstRow = R.y0;
        GpuModulateRows k = l.rows;
        uint32_t colour = l.colour;
        bool chosen = false;  // k chosen again (else only its diffuse changed)
        for (int32_t y = qa; y <= qb;) {
          // Down a ramp the kernel is chosen again only when more than the alpha changes.
          const uint32_t c = colours[y - firstRow];
          if (c != colour) {
            if (GpuBlend_ModulateSameKernel(c, colour)) {
              k.diffuse = c;
            } else {
              GpuBlend_ChooseModulateInto(&k, c, forceAlpha, blend);
              chosen = true;
            }
            colour = c;
          }
          int32_t end = y + 1;  // past the rows of this kernel
          if (k.kind == GpuModulateRows::kRow) {
            while (end <= qb && (colours[end - firstRow] == colour ||
                                 GpuBlend_ModulateSameKernel(colours[end - firstRow], colour)))
              ++end;
            k.rowsFn(dst, dstStride, tex, texStride, w, end - y, colours + (y - firstRow), k.orMask);
            colour = colours[end - 1 - firstRow];
            k.diffuse = colour;
          } else if (k.kind == GpuModulateRows::kCopyOpaque) {
            while (end <= qb && colours[end - firstRow] == colour) ++end;
            GpuRows_Active()->copyOpaqueRows(dst, dstStride, tex, texStride, w, end - y);
          } else {
            GpuBlend_RunModulate(k, dst, tex, w, forceAlpha, blend);
          }
          dst += static_cast<size_t>(end - y) * dstStride;
          tex += static_cast<size_t>(end - y) * texStride;
          y = end;
        }
        // Most bands change only the diffuse: a copy of the whole struct would
        // read the diffuse just stored on its own back in a wider load, which
        // waits for the store (about 8 % of the loop).
        if (chosen) l.rows = k;
        else l.rows.diffuse = k.diffuse;
        l.colour = colour;
      }
    }
  }
  f.pixels[task & 63].n.fetch_add(px, std::memory_order_relaxed);
}

// The bands a task of the frame takes: tall enough that an item's rows are
// read in long runs and a task's bookkeeping is small beside its drawing,
// short enough that every thread gets a few (the caller starts at once, the
// others come in later, so the last task should be short).
int32_t FrameTaskBands(int32_t bands, int32_t threads) {
  if (const int32_t forced = g_taskBands.load(std::memory_order_relaxed); forced > 0) return forced;
  constexpr int32_t kTasksPerThread = 3, kMostBands = 4;
  return std::clamp(bands / std::max(1, kTasksPerThread * threads), 1, kMostBands);
}
}  // namespace

bool GpuFrame_Draw(GpuFrame* f, GpuRasterStats* stats) {
  if (!f->target || f->inputs.empty()) return false;
  // Every draw made ready, the draws shared over the pool: a set-up costs
  // about 100 ns a triangle, a share about 50 us.
  while (f->draws.size() < f->inputs.size()) f->draws.emplace_back();
  f->used = f->inputs.size();
  int64_t weight = 0;
  for (const GpuFrame::Input& in : f->inputs) weight += in.weight;
  GpuPool_Run(static_cast<int32_t>(f->used), GpuPool_SharesFor(weight, 500), PrepareInput, f);
  int64_t copy = 0, shade = 0;
  for (size_t i = 0; i < f->used; ++i) {
    Prepared& d = f->draws[i];
    stats->fastQuads += d.fastQuads;
    for (const Item& it : d.items) {
      if (it.kind == Item::kFast)
        copy += static_cast<int64_t>(it.quad.x1 - it.quad.x0 + 1) * (it.quad.y1 - it.quad.y0 + 1);
      else if (it.kind == Item::kClear)
        copy += static_cast<int64_t>(f->target->width) * f->target->height / 4;
      else if (it.kind == Item::kTriangles)
        shade += d.batches[it.batch].area;
    }
  }
  for (GpuFrame::Count& c : f->pixels) c.n.store(0, std::memory_order_relaxed);
  f->drawnInSpans = f->damage && DamageDrawable(*f);
  if (f->drawnInSpans) {
    // Only the damage's pixels, by tasks of its runs of rows.
    const int32_t runs = static_cast<int32_t>(f->damage->rows.size());
    bool wake = false;
    if (runs > 0) {
      const int32_t threads = GpuPool_Threads();
      const int32_t shares = GpuPool_SharesFor(f->damage->area, kCopyPixelsPerShare);
      const int32_t tasks = threads <= 1 ? 1 : std::min(runs, 3 * threads);
      f->damageRowsPerTask = (runs + tasks - 1) / tasks;
      wake = f->share || GpuPool_Wakes(shares);
      GpuPool_RunTasks((runs + f->damageRowsPerTask - 1) / f->damageRowsPerTask, f->share ? threads - 1 : shares - 1,
                       wake, DamageTask, f);
      for (const GpuFrame::Count& c : f->pixels) stats->pixels += c.n.load(std::memory_order_relaxed);
    }
    f->used = 0;
    f->inputs.clear();
    return wake;
  }
  const int32_t bands = (f->target->height + kBandRows - 1) / kBandRows;
  f->bands = bands;
  // A band left out (GpuFrame_LimitRows) gets no items; such a frame is
  // drawn by bands, so that only the bands wanted are drawn.
  auto wanted = [&](int32_t b) { return !f->limited || f->bandWanted[static_cast<size_t>(b)] != 0; };
  if (f->limited && bands > 0) {  // the work of the bands drawn
    const int64_t kept = std::count(f->bandWanted.begin(), f->bandWanted.end(), uint8_t{1});
    copy = copy * kept / bands;
    shade = shade * kept / bands;
  }
  const int32_t shares = GpuPool_SharesFor(copy, kCopyPixelsPerShare) + GpuPool_SharesFor(shade, kShadePixelsPerShare);
  const int32_t threads = GpuPool_Threads();
  const int32_t g = f->limited ? 1 : FrameTaskBands(bands, threads);
  f->taskBands = g;
  const int32_t tasks = (bands + g - 1) / g;
  // Each task's items, by counting (as the triangles of a batch).
  auto rowsOf = [&](const Prepared& d, const Item& it, int32_t* top, int32_t* bottom) {
    *top = 0;
    *bottom = f->target->height - 1;
    if (it.kind == Item::kFast) {
      *top = it.quad.y0;
      *bottom = it.quad.y1;
    } else if (it.kind == Item::kTriangles) {
      const Batch& b = d.batches[it.batch];
      if (BatchEmpty(b)) return false;
      *top = b.firstRow;
      *bottom = b.rowMax;
    }
    return true;
  };
  const int32_t taskRows = g * kBandRows;
  f->bandStart.assign(static_cast<size_t>(tasks) + 1, 0);
  for (size_t i = 0; i < f->used; ++i)
    for (const Item& it : f->draws[i].items) {
      int32_t top, bottom;
      if (!rowsOf(f->draws[i], it, &top, &bottom)) continue;
      for (int32_t t = top / taskRows; t <= bottom / taskRows; ++t)
        if (wanted(t)) f->bandStart[static_cast<size_t>(t) + 1]++;
    }
  for (int32_t t = 0; t < tasks; ++t) f->bandStart[static_cast<size_t>(t) + 1] += f->bandStart[static_cast<size_t>(t)];
  f->refs.resize(static_cast<size_t>(f->bandStart[static_cast<size_t>(tasks)]));
  {
    std::vector<int32_t>& fill = f->fill;
    fill.assign(f->bandStart.begin(), f->bandStart.end() - 1);
    for (size_t i = 0; i < f->used; ++i) {
      const std::vector<Item>& items = f->draws[i].items;
      for (size_t k = 0; k < items.size(); ++k) {
        int32_t top, bottom;
        if (!rowsOf(f->draws[i], items[k], &top, &bottom)) continue;
        for (int32_t t = top / taskRows; t <= bottom / taskRows; ++t)
          if (wanted(t))
            f->refs[static_cast<size_t>(fill[static_cast<size_t>(t)]++)] =
                GpuFrame::Ref{static_cast<uint32_t>(i), static_cast<uint32_t>(k)};
      }
    }
  }
  const bool wake = f->share || GpuPool_Wakes(shares);
  GpuPool_RunTasks(tasks, f->share ? threads - 1 : shares - 1, wake, FrameBand, f);
  for (const GpuFrame::Count& c : f->pixels) stats->pixels += c.n.load(std::memory_order_relaxed);
  f->used = 0;
  f->inputs.clear();
  return wake;
}

bool GpuImage_OpaqueTexels(const GpuImage& img) {
  if (img.format == GPUFMT_X8R8G8B8) return true;
  if (img.format != GPUFMT_A8R8G8B8 || !img.bits) return false;
  if (img.opaqueVersion != img.version) {
    uint32_t all = 0xFFFFFFFFu;
    for (int32_t y = 0; y < img.height && (all >> 24) == 255; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(img.Row(y));
      for (int32_t x = 0; x < img.width; ++x) all &= row[x];
    }
    img.opaque = (all >> 24) == 255;
    img.opaqueVersion = img.version;
  }
  return img.opaque;
}

void GpuRaster_SetRowPaths(bool on) { g_rowPaths.store(on, std::memory_order_relaxed); }

void GpuRaster_ReadPosition(float x, float y, float pulled[2], int64_t snapped[2]) {
  const float v[4] = {x, y, 0, 1};
  std::vector<Vtx> out;
  int sets = 0;
  ReadVertices(v, 1, sizeof v, GPUFVF_XYZRHW, &out, &sets);
  pulled[0] = out[0].x;
  pulled[1] = out[0].y;
  snapped[0] = out[0].X;
  snapped[1] = out[0].Y;
}

bool GpuRaster_Check(const GpuDrawState& state, GpuPrimitiveType type, uint32_t primitiveCount, uint32_t stride,
                     size_t* bytes) {
  *bytes = 0;
  if (!state.target || primitiveCount == 0) return true;
  primitiveCount = std::min(primitiveCount, GPU_MAX_PRIMITIVES);
  const uint32_t count = VertexCountOf(type, primitiveCount);
  if (count == 0) return false;
  const uint32_t fvf = state.fvf;
  if ((fvf & GPUFVF_XYZRHW) == 0) return false;
  const int texSets = static_cast<int>((fvf & GPUFVF_TEXCOUNT_MASK) >> GPUFVF_TEXCOUNT_SHIFT);
  const uint32_t need = 16 + ((fvf & GPUFVF_DIFFUSE) ? 4 : 0) + ((fvf & GPUFVF_SPECULAR) ? 4 : 0) + 8u * texSets;
  if (stride < need || texSets > 8) return false;
  // The last vertex is read up to its own size, not a whole stride.
  *bytes = static_cast<size_t>(count - 1) * stride + need;
  return true;
}

bool GpuRaster_Draw(const GpuDrawState& state, GpuPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                    uint32_t stride, GpuRasterStats* stats) {
  // Scratch kept per drawing thread, so a draw allocates nothing once warm.
  thread_local Prepared d;
  if (!Prepare(&d, state, type, primitiveCount, vertices, stride)) return false;
  DrawNow(d, stats);
  return true;
}
