// The four-quad set-up of a plain strip's one-row quads (see RowQuadsByFours
// in gpu_raster.cpp), included there twice: for the AVX2 level and, with
// that level's 32 vector registers, the AVX-512 one. Written in AVX2 (the
// same operations at both levels, so the same bits).
// (No include guard: each inclusion is its own namespace.)

// Four rows of a strip's vertices, left (l) and right (r), a lane a row:
// the snapped positions, colours and coordinates RowVtxReader::Read reads.
struct PairLanes {
  __m128i xl, xr, yl, yr, cl, cr;
  __m128 ul, vl, ur, vr;
};

// Snapped's rounding of four pulled-in coordinates.
[[gnu::always_inline]] inline __m128i SnapFour(__m128 h) {
  const __m256d w = _mm256_mul_pd(_mm256_cvtps_pd(h), _mm256_set1_pd(256.0));
  const __m256d below = _mm256_cmp_pd(w, _mm256_setzero_pd(), _CMP_LT_OQ);
  const __m256d half = _mm256_or_pd(_mm256_and_pd(below, _mm256_set1_pd(-0.5)), _mm256_andnot_pd(below, _mm256_set1_pd(0.5)));
  return _mm256_cvttpd_epi32(_mm256_add_pd(w, half));
}
inline __m256i Int64sAt(const int64_t* a) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(a)); }
// Lanes 1..3 of a, then lane 0 of b.
inline __m128i OnByOne(__m128i a, __m128i b) { return _mm_alignr_epi8(b, a, 4); }
inline __m128 OnByOne(__m128 a, __m128 b) {
  return _mm_castsi128_ps(_mm_alignr_epi8(_mm_castps_si128(b), _mm_castps_si128(a), 4));
}

// Eight bytes at each of the four vertices v[0..3], at byte at of each, as
// the lanes' two 32-bit halves (loads, not gathers: a gather costs more).
[[gnu::always_inline]] inline __m256i EightBytesAt(const uint8_t* const* v, int32_t at) {
  auto q = [&](int k) __attribute__((always_inline)) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v[k] + at));
  };
  return _mm256_set_m128i(_mm_unpacklo_epi64(q(2), q(3)), _mm_unpacklo_epi64(q(0), q(1)));
}

// The vertices v[0..3]: each as RowVtxReader::Read reads one, the same
// operations lane by lane.
[[gnu::always_inline]] inline void LoadVertices(const StripSource& src, const uint8_t* const* v, __m128i* X, __m128i* Y,
                                                __m128i* colour, __m128* u, __m128* w) {
  const __m256i b = EightBytesAt(v, 0);
  const __m256i expo = _mm256_set1_epi32(0x7F800000);
  const __m256i finite = _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_and_si256(b, expo), expo), _mm256_set1_epi32(-1));
  const __m256 f = _mm256_and_ps(
      _mm256_min_ps(_mm256_max_ps(_mm256_castsi256_ps(b), _mm256_set1_ps(-65536.0f)), _mm256_set1_ps(65536.0f)),
      _mm256_castsi256_ps(finite));
  const __m128 lo = _mm_castsi128_ps(SnapFour(_mm256_castps256_ps128(f)));
  const __m128 hi = _mm_castsi128_ps(SnapFour(_mm256_extractf128_ps(f, 1)));
  *X = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
  *Y = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
  if (src.colourAt >= 0) {
    // Straight into lanes (four stores read back as one could not be
    // forwarded).
    auto c = [&](int k) __attribute__((always_inline)) {
      int32_t x;
      std::memcpy(&x, v[k] + src.colourAt, 4);
      return _mm_cvtsi32_si128(x);
    };
    *colour = _mm_unpacklo_epi64(_mm_unpacklo_epi32(c(0), c(1)), _mm_unpacklo_epi32(c(2), c(3)));
  } else {
    *colour = _mm_set1_epi32(-1);
  }
  if (src.uvAt >= 0) {
    const __m256i t = EightBytesAt(v, src.uvAt);
    const __m256 kept = _mm256_castsi256_ps(_mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_and_si256(t, expo), expo), t));
    const __m128 a = _mm256_castps256_ps128(kept), c = _mm256_extractf128_ps(kept, 1);
    *u = _mm_shuffle_ps(a, c, _MM_SHUFFLE(2, 0, 2, 0));
    *w = _mm_shuffle_ps(a, c, _MM_SHUFFLE(3, 1, 3, 1));
  } else {
    *u = *w = _mm_setzero_ps();
  }
}

// Rows p..p + 3 of the strip (rows past its last read as its last).
[[gnu::always_inline]] inline void GatherRows(const StripSource& src, uint32_t p, PairLanes* o) {
  const uint8_t* left[4];
  const uint8_t* right[4];
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t row = std::min(p + k, src.pairs - 1);
    left[k] = src.base + static_cast<size_t>(2 * row) * src.stride;
    right[k] = left[k] + src.stride;
  }
  LoadVertices(src, left, &o->xl, &o->yl, &o->cl, &o->ul, &o->vl);
  LoadVertices(src, right, &o->xr, &o->yr, &o->cr, &o->ur, &o->vr);
}

// The rows one on from t's, the next four rows n following t's.
[[gnu::always_inline]] inline void NextRows(const PairLanes& t, const PairLanes& n, PairLanes* o) {
  o->xl = OnByOne(t.xl, n.xl);
  o->xr = OnByOne(t.xr, n.xr);
  o->yl = OnByOne(t.yl, n.yl);
  o->yr = OnByOne(t.yr, n.yr);
  o->cl = OnByOne(t.cl, n.cl);
  o->cr = OnByOne(t.cr, n.cr);
  o->ul = OnByOne(t.ul, n.ul);
  o->vl = OnByOne(t.vl, n.vl);
  o->ur = OnByOne(t.ur, n.ur);
  o->vr = OnByOne(t.vr, n.vr);
}
// Four lanes' 64-bit masks as 32-bit ones.
inline __m128i Narrowed(__m256d m) {
  const __m256 f = _mm256_castpd_ps(m);
  return _mm_castps_si128(_mm_shuffle_ps(_mm256_castps256_ps128(f), _mm256_extractf128_ps(f, 1), _MM_SHUFFLE(2, 0, 2, 0)));
}
// A corner's first and last pixel column: FloorDiv(X + 255, 256), FloorDiv(X, 256).
inline __m256d CeilPixel(__m128i x) {
  return _mm256_cvtepi32_pd(_mm_srai_epi32(_mm_add_epi32(x, _mm_set1_epi32(255)), 8));
}
inline __m256d FloorPixel(__m128i x) { return _mm256_cvtepi32_pd(_mm_srai_epi32(x, 8)); }
// FloorDiv(a, D) of integers a for a power of two D, from 1 / D.
inline __m256d FloorBy(__m256d a, __m256d invD) { return _mm256_floor_pd(_mm256_mul_pd(a, invD)); }

// RoundHalfAway of the four lanes as 64-bit integers into out; ok cleared in
// a lane that is not under 2^31 - 2 in size (not a number too).
[[gnu::always_inline]] inline void RoundHalfAwayFour(__m256d x, int64_t* out, __m128i* ok) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d a = _mm256_andnot_pd(sign, x);
  const __m256d fits = _mm256_cmp_pd(a, _mm256_set1_pd(2147483646.0), _CMP_LT_OQ);
  const __m128i t = _mm256_cvttpd_epi32(_mm256_add_pd(x, _mm256_or_pd(_mm256_and_pd(x, sign), _mm256_set1_pd(0.5))));
  const __m256d small = _mm256_cmp_pd(a, _mm256_set1_pd(0.5), _CMP_LT_OQ);
  const __m128i r = _mm_andnot_si128(Narrowed(small), t);
  _mm256_store_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepi32_epi64(r));
  *ok = _mm_and_si128(*ok, Narrowed(fits));
}

// n / d of the lanes, from the memo when every lane divides what it last
// divided.
[[gnu::always_inline]] inline __m256d QuotientFour(QuotientsFour* m, int k, __m256d n, __m256d d) {
  const __m256i same =
      _mm256_and_si256(_mm256_cmpeq_epi64(_mm256_castpd_si256(n), _mm256_load_si256(reinterpret_cast<const __m256i*>(m->n[k]))),
                       _mm256_cmpeq_epi64(_mm256_castpd_si256(d), _mm256_load_si256(reinterpret_cast<const __m256i*>(m->d[k]))));
  if (_mm256_movemask_epi8(same) != -1) [[unlikely]] {
    _mm256_store_pd(m->n[k], n);
    _mm256_store_pd(m->d[k], d);
    _mm256_store_pd(m->q[k], _mm256_div_pd(n, d));
  }
  return _mm256_load_pd(m->q[k]);
}

// RoundHalfAway(q * size * 65536.0) of the lanes into out, ok cleared where it
// does not fit; from the memo's step j when every lane's q is the last one's
// (the same operations on the same values).
[[gnu::always_inline]] inline void StepFour(QuotientsFour* m, int j, __m256d q, __m256d size, int64_t* out,
                                            __m128i* ok) {
  const __m256i same =
      _mm256_cmpeq_epi64(_mm256_castpd_si256(q), _mm256_load_si256(reinterpret_cast<const __m256i*>(m->stepOf[j])));
  if (_mm256_movemask_epi8(same) != -1) [[unlikely]] {
    __m128i fits = _mm_set1_epi32(-1);
    RoundHalfAwayFour(_mm256_mul_pd(_mm256_mul_pd(q, size), _mm256_set1_pd(65536.0)), m->step[j], &fits);
    _mm256_store_pd(m->stepOf[j], q);
    _mm_store_si128(reinterpret_cast<__m128i*>(m->stepFits[j]), fits);
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(out), _mm256_load_si256(reinterpret_cast<const __m256i*>(m->step[j])));
  *ok = _mm_and_si128(*ok, _mm_load_si128(reinterpret_cast<const __m128i*>(m->stepFits[j])));
}

// RowPositions of four triangles v0, v1, v2 (one lane a quad) at pixel lo of
// row y; ok cleared in a lane whose positions or steps do not fit 32 bits.
// The quotients are memo's k..k + 3.
[[gnu::always_inline]] inline void PositionsFour(QuotientsFour* memo, int k, __m256d xv0, __m256d yv0, __m256d xv1, __m256d yv1, __m256d xv2, __m256d yv2, __m256d uv0,
                          __m256d uv1, __m256d uv2, __m256d wv0, __m256d wv1, __m256d wv2, __m256d lo, __m256d y,
                          __m256d texW, __m256d texH, int64_t* U, int64_t* V, int64_t* dU, int64_t* dV, __m128i* ok) {
  const __m256d x0 = xv0, y0 = yv0;
  const __m256d x1 = _mm256_sub_pd(xv1, x0), y1 = _mm256_sub_pd(yv1, y0);
  const __m256d x2 = _mm256_sub_pd(xv2, x0), y2 = _mm256_sub_pd(yv2, y0);
  const __m256d det = _mm256_sub_pd(_mm256_mul_pd(x1, y2), _mm256_mul_pd(x2, y1));
  const __m256d u0 = uv0, du1 = _mm256_sub_pd(uv1, u0), du2 = _mm256_sub_pd(uv2, u0);
  const __m256d w0 = wv0, dv1 = _mm256_sub_pd(wv1, w0), dv2 = _mm256_sub_pd(wv2, w0);
  const __m256d udx = QuotientFour(memo, k, _mm256_sub_pd(_mm256_mul_pd(du1, y2), _mm256_mul_pd(du2, y1)), det);
  const __m256d udy = QuotientFour(memo, k + 1, _mm256_sub_pd(_mm256_mul_pd(du2, x1), _mm256_mul_pd(du1, x2)), det);
  const __m256d vdx = QuotientFour(memo, k + 2, _mm256_sub_pd(_mm256_mul_pd(dv1, y2), _mm256_mul_pd(dv2, y1)), det);
  const __m256d vdy = QuotientFour(memo, k + 3, _mm256_sub_pd(_mm256_mul_pd(dv2, x1), _mm256_mul_pd(dv1, x2)), det);
  const __m256d ry = _mm256_sub_pd(y, y0), rx0 = _mm256_sub_pd(lo, x0);
  const __m256d half = _mm256_set1_pd(0.5), fix = _mm256_set1_pd(65536.0);
  const __m256d uu = _mm256_mul_pd(
      _mm256_sub_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(u0, _mm256_mul_pd(udx, rx0)), _mm256_mul_pd(udy, ry)), texW),
                    half),
      fix);
  const __m256d vv = _mm256_mul_pd(
      _mm256_sub_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(w0, _mm256_mul_pd(vdx, rx0)), _mm256_mul_pd(vdy, ry)), texH),
                    half),
      fix);
  RoundHalfAwayFour(uu, U, ok);
  RoundHalfAwayFour(vv, V, ok);
  StepFour(memo, k / 2, udx, texW, dU, ok);
  StepFour(memo, k / 2 + 1, vdx, texH, dV, ok);
}

// Quads j..j + 3 of the strip (their tops pairs j.., their bottoms j + 1..)
// into *o, on a target of width x height, from a texture of texW x texH.
[[gnu::always_inline]] inline void RowQuadsFour(const PairLanes& top, const PairLanes& bot, int32_t width,
                                                int32_t height, double texWidth, double texHeight, QuotientsFour* memo,
                                                RowQuadFour* o) {
  const __m128i xtl = top.xl, xtr = top.xr, xbl = bot.xl, xbr = bot.xr;
  const __m128i y0 = top.yl, y1 = bot.yl;
  const __m128i c = top.cl;
  // AddRowQuad's tests in its order: flat, one colour (else its set-up is
  // refused), a row (else nothing drawn), one row; then RowQuadOf's shape.
  const __m128i flat = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(y0, top.yr), _mm_cmpeq_epi32(y1, bot.yr)),
                                     _mm_cmpgt_epi32(y1, y0));
  const __m128i one = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(top.cr, c), _mm_cmpeq_epi32(bot.cl, c)),
                                    _mm_cmpeq_epi32(bot.cr, c));
  const __m128i shaped = _mm_and_si128(flat, one);
  const __m128i ya = _mm_max_epi32(_mm_setzero_si128(), _mm_srai_epi32(_mm_add_epi32(y0, _mm_set1_epi32(255)), 8));
  const __m128i yb = _mm_min_epi32(_mm_set1_epi32(height - 1), _mm_srai_epi32(y1, 8));
  const __m128i noRow = _mm_cmpgt_epi32(ya, yb);
  const __m128i h = _mm_sub_epi32(y1, y0);
  const __m128i pow2 = _mm_cmpeq_epi32(_mm_and_si128(h, _mm_sub_epi32(h, _mm_set1_epi32(1))), _mm_setzero_si128());
  const __m128i usual = _mm_and_si128(_mm_cmpgt_epi32(xtr, xtl), _mm_cmpgt_epi32(xbr, xbl));
  __m128i ok = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(ya, yb), usual), pow2);
  const __m256d XTL = _mm256_cvtepi32_pd(xtl), XTR = _mm256_cvtepi32_pd(xtr), XBL = _mm256_cvtepi32_pd(xbl),
                XBR = _mm256_cvtepi32_pd(xbr);
  const __m256d Y0 = _mm256_cvtepi32_pd(y0), Y1 = _mm256_cvtepi32_pd(y1), H = _mm256_cvtepi32_pd(h);
  const __m256d D = _mm256_mul_pd(H, _mm256_set1_pd(256.0));
  // 1 / D for a power of two D: the exponent negated (2046 less it), exact.
  const __m256d invD =
      _mm256_castsi256_pd(_mm256_sub_epi64(_mm256_set1_epi64x(0x7FE0000000000000LL), _mm256_castpd_si256(D)));
  const __m256d row = _mm256_cvtepi32_pd(ya), py = _mm256_mul_pd(row, _mm256_set1_pd(256.0));
  const __m256d oneD = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd(), right = _mm256_set1_pd(width - 1.0);
  const __m256d dTR = _mm256_sub_pd(py, Y0), hXTR = _mm256_mul_pd(H, XTR);
  const __m256d diag = FloorBy(_mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(XBL, XTR), dTR), hXTR), oneD), invD);
  __m256d lo0 = _mm256_max_pd(zero, _mm256_min_pd(CeilPixel(xtl), CeilPixel(xbl)));
  lo0 = _mm256_max_pd(
      lo0, _mm256_sub_pd(zero, FloorBy(_mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(XTL, XBL), _mm256_sub_pd(py, Y1)),
                                                 _mm256_mul_pd(H, XBL)), invD)));
  __m256d hi0 = _mm256_min_pd(right, _mm256_max_pd(FloorPixel(xtr), FloorPixel(xbl)));
  hi0 = _mm256_min_pd(hi0, diag);
  __m256d lo1 = _mm256_max_pd(zero, _mm256_min_pd(CeilPixel(xtr), CeilPixel(xbl)));
  lo1 = _mm256_max_pd(lo1, _mm256_add_pd(diag, oneD));
  __m256d hi1 = _mm256_min_pd(right, _mm256_max_pd(FloorPixel(xtr), FloorPixel(xbr)));
  hi1 = _mm256_min_pd(
      hi1, FloorBy(_mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(XBR, XTR), dTR), hXTR), oneD), invD));
  // The second triangle has no pixel on a row through its bottom.
  const __m256d below = _mm256_cmp_pd(py, Y1, _CMP_LT_OQ);
  const __m256d span = _mm256_set1_pd(static_cast<double>(kSpan));
  const __m256d has0 = _mm256_cmp_pd(lo0, hi0, _CMP_LE_OQ);
  const __m256d has1 = _mm256_and_pd(below, _mm256_cmp_pd(lo1, hi1, _CMP_LE_OQ));
  const __m256d n0 = _mm256_add_pd(_mm256_sub_pd(hi0, lo0), oneD), n1 = _mm256_add_pd(_mm256_sub_pd(hi1, lo1), oneD);
  const __m256d wide = _mm256_or_pd(_mm256_and_pd(has0, _mm256_cmp_pd(n0, span, _CMP_GT_OQ)),
                                    _mm256_and_pd(has1, _mm256_cmp_pd(n1, span, _CMP_GT_OQ)));
  const __m128i k0 = Narrowed(has0), k1 = Narrowed(has1);
  ok = _mm_andnot_si128(Narrowed(wide), ok);
  // Lanes without pixels get a start inside the row (their positions unused).
  lo0 = _mm256_blendv_pd(zero, lo0, has0);
  lo1 = _mm256_blendv_pd(zero, lo1, has1);
  // Positions in pixels: X / 256.0 (exact).
  const __m256d inv256 = _mm256_set1_pd(1.0 / 256.0);
  const __m256d xTL = _mm256_mul_pd(XTL, inv256), xTR = _mm256_mul_pd(XTR, inv256), xBL = _mm256_mul_pd(XBL, inv256),
                xBR = _mm256_mul_pd(XBR, inv256);
  const __m256d yT = _mm256_mul_pd(Y0, inv256), yB = _mm256_mul_pd(Y1, inv256);
  const __m256d texW = _mm256_set1_pd(texWidth), texH = _mm256_set1_pd(texHeight);
  const __m256d uTL = _mm256_cvtps_pd(top.ul), uTR = _mm256_cvtps_pd(top.ur), uBL = _mm256_cvtps_pd(bot.ul),
                uBR = _mm256_cvtps_pd(bot.ur);
  const __m256d vTL = _mm256_cvtps_pd(top.vl), vTR = _mm256_cvtps_pd(top.vr), vBL = _mm256_cvtps_pd(bot.vl),
                vBR = _mm256_cvtps_pd(bot.vr);
  __m128i ok0 = _mm_set1_epi32(-1), ok1 = _mm_set1_epi32(-1);
  // The first triangle TL, TR, BL; the second TR, BR, BL.
  PositionsFour(memo, 0, xTL, yT, xTR, yT, xBL, yB, uTL, uTR, uBL, vTL, vTR, vBL, lo0, row, texW, texH, o->U0, o->V0, o->dU0,
                o->dV0, &ok0);
  PositionsFour(memo, 4, xTR, yT, xBR, yB, xBL, yB, uTR, uBR, uBL, vTR, vBR, vBL, lo1, row, texW, texH, o->U1, o->V1, o->dU1,
                o->dV1, &ok1);
  // Positions that do not fit matter only where the triangle has pixels.
  ok = _mm_and_si128(ok, _mm_and_si128(_mm_or_si128(ok0, _mm_xor_si128(k0, _mm_set1_epi32(-1))),
                                       _mm_or_si128(ok1, _mm_xor_si128(k1, _mm_set1_epi32(-1)))));
  // 0 where refused or not set up here, 1 where no row, else 2.
  const __m128i two = _mm_set1_epi32(2), oneI = _mm_set1_epi32(1);
  const __m128i state = _mm_and_si128(shaped, _mm_or_si128(_mm_and_si128(noRow, oneI), _mm_andnot_si128(noRow, _mm_and_si128(ok, two))));
  _mm_store_si128(reinterpret_cast<__m128i*>(o->state), state);
  _mm_store_si128(reinterpret_cast<__m128i*>(o->ka), _mm_and_si128(k0, oneI));
  _mm_store_si128(reinterpret_cast<__m128i*>(o->kb), _mm_and_si128(k1, oneI));
  _mm_store_si128(reinterpret_cast<__m128i*>(o->y), ya);
  _mm_store_si128(reinterpret_cast<__m128i*>(o->lo0), _mm256_cvttpd_epi32(lo0));
  _mm_store_si128(reinterpret_cast<__m128i*>(o->lo1), _mm256_cvttpd_epi32(lo1));
  const __m128i n0i = _mm256_cvttpd_epi32(_mm256_blendv_pd(zero, n0, has0));
  const __m128i n1i = _mm256_cvttpd_epi32(_mm256_blendv_pd(zero, n1, has1));
  _mm_store_si128(reinterpret_cast<__m128i*>(o->n1), n1i);
  _mm_store_si128(reinterpret_cast<__m128i*>(o->colour), c);
  // PushRowQuad's test of the second span carrying the first on (n0 * dU0:
  // both fit 32 bits, the product 64).
  const __m256i n0q = _mm256_cvtepi32_epi64(n0i);
  const __m256i carries = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpeq_epi64(Int64sAt(o->dU1), Int64sAt(o->dU0)), _mm256_cmpeq_epi64(Int64sAt(o->dV1), Int64sAt(o->dV0))),
      _mm256_and_si256(_mm256_cmpeq_epi64(Int64sAt(o->U1), _mm256_add_epi64(Int64sAt(o->U0), _mm256_mul_epi32(n0q, Int64sAt(o->dU0)))),
                       _mm256_cmpeq_epi64(Int64sAt(o->V1), _mm256_add_epi64(Int64sAt(o->V0), _mm256_mul_epi32(n0q, Int64sAt(o->dV0))))));
  const __m128i joined =
      _mm_and_si128(_mm_and_si128(_mm_and_si128(k0, k1), Narrowed(_mm256_castsi256_pd(carries))),
                    _mm_cmpeq_epi32(_mm256_cvttpd_epi32(lo1), _mm_add_epi32(_mm256_cvttpd_epi32(lo0), n0i)));
  _mm_store_si128(reinterpret_cast<__m128i*>(o->joined), joined);
  const __m128i n0all = _mm_add_epi32(n0i, _mm_and_si128(joined, n1i));
  _mm_store_si128(reinterpret_cast<__m128i*>(o->n0), n0all);
  // The first spans as records (the four lanes' fields turned into four
  // records), and whether their rows come in order.
  const __m128i x0i = _mm256_cvttpd_epi32(lo0);
  const __m128i t0 = _mm_unpacklo_epi32(ya, x0i), t1 = _mm_unpacklo_epi32(n0all, c);
  const __m128i t2 = _mm_unpackhi_epi32(ya, x0i), t3 = _mm_unpackhi_epi32(n0all, c);
  const __m256i U = Int64sAt(o->U0), V = Int64sAt(o->V0), dU = Int64sAt(o->dU0), dV = Int64sAt(o->dV0);
  const __m256i a = _mm256_unpacklo_epi64(U, V), b = _mm256_unpackhi_epi64(U, V);
  const __m256i e = _mm256_unpacklo_epi64(dU, dV), f = _mm256_unpackhi_epi64(dU, dV);
  auto put = [&](int k, __m128i head, __m256i tail) __attribute__((always_inline)) {
    uint8_t* r = reinterpret_cast<uint8_t*>(&o->first[k]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r), head);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + 16), tail);
  };
  put(0, _mm_unpacklo_epi64(t0, t1), _mm256_permute2x128_si256(a, e, 0x20));
  put(1, _mm_unpackhi_epi64(t0, t1), _mm256_permute2x128_si256(b, f, 0x20));
  put(2, _mm_unpacklo_epi64(t2, t3), _mm256_permute2x128_si256(a, e, 0x31));
  put(3, _mm_unpackhi_epi64(t2, t3), _mm256_permute2x128_si256(b, f, 0x31));
  // Rows 0..2 each no later than the next.
  const __m128i later = _mm_cmpgt_epi32(ya, _mm_srli_si128(ya, 4));
  o->ordered = (_mm_movemask_ps(_mm_castsi128_ps(later)) & 7) == 0;
}

// Quads 4 * g0 .. 4 * (g0 + groups) - 1 of the strip into o[0..groups - 1]
// (quad q's top is row q, its bottom row q + 1).
void RowQuads(const StripSource& src, uint32_t g0, uint32_t groups, int32_t width, int32_t height,
                  double texWidth, double texHeight, QuotientsFour* memo, RowQuadFour* o) {
  PairLanes top, next, bot;
  GatherRows(src, 4 * g0, &top);
  for (uint32_t g = 0; g < groups; ++g) {
    GatherRows(src, 4 * (g0 + g + 1), &next);
    NextRows(top, next, &bot);
    RowQuadsFour(top, bot, width, height, texWidth, texHeight, memo, &o[g]);
    top = next;
  }
}
