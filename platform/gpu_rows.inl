// The drawing device's row kernels, written once against the vector traits
// of platform/gpu_vec.h and instantiated per instruction set by the file that
// includes this one (after defining the traits it uses). Every kernel
// computes the scalar formulas of gpu_simd.cpp exactly: each product rounded
// by GpuMul255 ((x + 128) * 257 >> 16 on 16-bit lanes), sums saturated.
//
// Include inside an unnamed namespace; defines GpuRowsFor<V>() -> GpuRowKernels.

// round(a * b / 255) for 0..255 lanes; (x + (x >> 8)) >> 8 equals (x * 257) >> 16 for 16-bit x.
template <class V>
inline typename V::P RowMul255(typename V::P a, typename V::P b) {
  return V::Mulhi16(V::Add16(V::Mullo16(a, b), V::Set16(128)), V::Set16(257));
}
template <class V>
inline typename V::P RowInv(typename V::P v) {
  return V::Xor(v, V::Set16(255));
}

template <class V, uint32_t F>
inline typename V::P RowTerm(typename V::P c, typename V::P s, typename V::P d) {
  if constexpr (F == GPUBLEND_ZERO) return V::Zero();
  else if constexpr (F == GPUBLEND_ONE) return c;
  else if constexpr (F == GPUBLEND_SRCCOLOR) return RowMul255<V>(c, s);
  else if constexpr (F == GPUBLEND_INVSRCCOLOR) return RowMul255<V>(c, RowInv<V>(s));
  else if constexpr (F == GPUBLEND_SRCALPHA) return RowMul255<V>(c, V::Alpha4(s));
  else if constexpr (F == GPUBLEND_INVSRCALPHA) return RowMul255<V>(c, RowInv<V>(V::Alpha4(s)));
  else if constexpr (F == GPUBLEND_DESTALPHA) return RowMul255<V>(c, V::Alpha4(d));
  else if constexpr (F == GPUBLEND_INVDESTALPHA) return RowMul255<V>(c, RowInv<V>(V::Alpha4(d)));
  else if constexpr (F == GPUBLEND_DESTCOLOR) return RowMul255<V>(c, d);
  else return RowMul255<V>(c, RowInv<V>(d));
}

// A row shorter than a vector: one vector step on copies.
template <class V, typename Step>
inline void RowTail(uint32_t* dst, const uint32_t* src, int32_t m, Step step) {
  uint32_t s[V::N] = {}, d[V::N] = {};
  for (int32_t k = 0; k < m; ++k) {
    s[k] = src[k];
    d[k] = dst[k];
  }
  step(d, s);
  for (int32_t k = 0; k < m; ++k) dst[k] = d[k];
}

// A whole row of a per-pixel blend, n >= 0: whole vectors, then a row's tail
// as one more vector over its last N pixels. That vector overlaps pixels
// already done, so it is computed from the destination as it was before the
// row: those N pixels are read first and written back before the last step,
// which gives an overlapped pixel the same value again. Rows shorter than a
// vector take RowTail.
template <class V, typename Step>
inline void RowWhole(uint32_t* dst, const uint32_t* src, int32_t n, Step step) {
  if (n < V::N) {
    if (n > 0) RowTail<V>(dst, src, n, step);
    return;
  }
  const int32_t whole = n - n % V::N;
  const bool tail = whole < n;
  typename V::P before{};
  if (tail) before = V::Load(dst + n - V::N);
  for (int32_t i = 0; i < whole; i += V::N) step(dst + i, src + i);
  if (tail) {
    V::Store(dst + n - V::N, before);
    step(dst + n - V::N, src + n - V::N);
  }
}

// RowWhole for a step that a cheap test may settle (kept: true when it has
// written the step itself) and that mix works out otherwise. Where the test
// fails again and again (alphas that vary from pixel to pixel) the steps
// after each failure from the third on are mixed without it, twice as many
// each time up to sixteen; one that succeeds (a run of clear or opaque
// texels, as after the soft edge of a picture) tests every step again.
// Either way every step's pixels are the same. A test costs about a third of
// a step where it fails (one in nine steps tested cost 3 % of a noise
// picture's blend); more untested steps than sixteen lose more on the runs
// after a long soft edge than they save. A row starts with the streak the
// last row on the same thread ended with, so the rows of a picture whose
// alphas vary everywhere do not each ramp up again; a row that starts on
// clear or opaque texels resets it at its first step.
struct RowStreak {
  int32_t failed = 0, untested = 0;
};
inline thread_local RowStreak t_rowStreak;

template <class V, typename Kept, typename Mix>
inline void RowWholeTested(uint32_t* dst, const uint32_t* src, int32_t n, Kept kept, Mix mix) {
  auto step = [=](uint32_t* d, const uint32_t* s) {
    if (!kept(d, s)) mix(d, s);
  };
  if (n < V::N) {
    if (n > 0) RowTail<V>(dst, src, n, step);
    return;
  }
  constexpr int32_t kMostUntested = 16;  // steps mixed after a failed test, at most
  const int32_t whole = n - n % V::N;
  const bool tail = whole < n;
  typename V::P before{};  // as in RowWhole
  if (tail) before = V::Load(dst + n - V::N);
  // Failed tests in a row, steps mixed untested after the next.
  int32_t failed = t_rowStreak.failed, untested = t_rowStreak.untested;
  for (int32_t i = 0; i < whole;) {
    if (kept(dst + i, src + i)) {
      i += V::N;
      failed = untested = 0;
      continue;
    }
    const int32_t steps = 1 + untested;  // the failed step and those after it
    const int32_t end = whole - i > steps * V::N ? i + steps * V::N : whole;
    for (; i < end; i += V::N) mix(dst + i, src + i);
    if (++failed >= 2) untested = untested == 0 ? 1 : (untested * 2 < kMostUntested ? untested * 2 : kMostUntested);
  }
  t_rowStreak = RowStreak{failed, untested};
  if (tail) {
    V::Store(dst + n - V::N, before);
    step(dst + n - V::N, src + n - V::N);
  }
}

// Any pair: both halves unpacked to 16-bit channels.
template <class V, uint32_t SF, uint32_t DF, bool MOD>
void RowBlend(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t diffuse, uint32_t orMask) {
  using P = typename V::P;
  const P dif = V::Unpacklo8(V::Set32(diffuse));
  const P orm = V::Set32(orMask);
  auto step = [&](uint32_t* d, const uint32_t* s) {
    P s8 = V::Or(V::Load(s), orm);
    P d8 = V::Load(d);
    P slo = V::Unpacklo8(s8), shi = V::Unpackhi8(s8);
    if constexpr (MOD) {
      slo = RowMul255<V>(slo, dif);
      shi = RowMul255<V>(shi, dif);
    }
    P dlo = V::Unpacklo8(d8), dhi = V::Unpackhi8(d8);
    P rlo = V::Add16(RowTerm<V, SF>(slo, slo, dlo), RowTerm<V, DF>(dlo, slo, dlo));
    P rhi = V::Add16(RowTerm<V, SF>(shi, shi, dhi), RowTerm<V, DF>(dhi, shi, dhi));
    V::Store(d, V::Pack16(rlo, rhi));
  };
  RowWhole<V>(dst, src, n, step);
}

// The common pair, SRCALPHA / INVSRCALPHA, on the even and odd bytes of each
// 16-bit lane rather than unpacked halves: one alpha broadcast serves all four
// channels, and the two byte halves are recombined with a shift and an or
// instead of a saturating pack. The sum of the two rounded products never
// exceeds 255 for this pair (checked over every alpha, source and destination
// value by the tests), so nothing saturates. Traits with EvenOddBytes (a
// two-source byte permute) interleave the halves' low bytes in one operation
// instead. Runs of clear or opaque texels give exactly d or s and skip the
// arithmetic.
// MOD: 0 the texel as it is, 1 modulated by the diffuse, 2 by a diffuse
// white in colour (only the alpha changes: GpuMul255(c, 255) == c), 3 that
// with the texel's alpha forced to 255 (the alpha is the diffuse's,
// GpuMul255(255, a) == a, the same for every pixel).
template <class V, int MOD>
void RowOver(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t diffuse, uint32_t orMask) {
  using P = typename V::P;
  const P lo8 = V::Set16(0x00FF);
  const P orm = V::Set32(orMask);
  const P difE = V::And(V::Set32(diffuse), lo8);
  const P difO = V::template Srli16<8>(V::Set32(diffuse));
  // MOD 3: the alpha in both 16-bit lanes of every pixel, and the alpha lane
  // alone (the odd-byte lane of the alpha) for the source's odd bytes.
  const uint32_t da = diffuse >> 24;
  const P constAlpha = V::Set32(da | da << 16);
  const P alphaLane = V::Set32(da << 16), greenLane = V::Set32(0x0000FFFFu);
  // The forced alpha is or'ed in only when there is one (most rows have none).
  auto blend = [=](uint32_t* d, P s8) {
    P se, so, a;
    if constexpr (MOD == 1) {
      se = RowMul255<V>(V::And(s8, lo8), difE);
      so = RowMul255<V>(V::template Srli16<8>(s8), difO);
      a = V::Odd2(so);
    } else if constexpr (MOD == 2) {
      se = V::And(s8, lo8);
      so = RowMul255<V>(V::template Srli16<8>(s8), difO);  // green times 255 stays green
      a = V::Odd2(so);
    } else if constexpr (MOD == 3) {
      se = V::And(s8, lo8);
      // The odd bytes with the alpha lane replaced: 255 times the diffuse's alpha.
      so = V::Or(V::And(V::template Srli16<8>(s8), greenLane), alphaLane);
      a = constAlpha;
    } else {
      se = V::And(s8, lo8);
      so = V::template Srli16<8>(s8);
      a = V::AlphaPairs(s8);
    }
    P d8 = V::Load(d);
    P ia = V::Xor(a, lo8);
    P de = V::And(d8, lo8), dO = V::template Srli16<8>(d8);
    P re = V::Add16(RowMul255<V>(se, a), RowMul255<V>(de, ia));
    P ro = V::Add16(RowMul255<V>(so, a), RowMul255<V>(dO, ia));
    // A level with a two-source byte permute interleaves the halves in one
    // operation (the kernel is bound by its operation count).
    if constexpr (requires { V::EvenOddBytes(re, ro); }) V::Store(d, V::EvenOddBytes(re, ro));
    else V::Store(d, V::Or(re, V::template Slli16<8>(ro)));
  };
  if constexpr (MOD == 0) {
    // Texels all clear or opaque give exactly d or s: such steps are kept or
    // replaced lane by lane without the arithmetic.
    auto kept = [=](uint32_t* d, P s8) {
      if constexpr (requires { V::OnlyClearOrOpaque(s8); }) {
        // One test for any mix of clear and opaque texels.
        if (!V::OnlyClearOrOpaque(s8)) return false;
        V::StoreOpaqueLanes(d, s8);
        return true;
      } else {
        if (V::NoAlpha(s8)) return true;
        if (!V::AllOpaque(s8)) return false;
        V::Store(d, s8);
        return true;
      }
    };
    if (orMask == 0) {
      RowWholeTested<V>(dst, src, n, [=](uint32_t* d, const uint32_t* s) { return kept(d, V::Load(s)); },
                        [=](uint32_t* d, const uint32_t* s) { blend(d, V::Load(s)); });
    } else {
      RowWholeTested<V>(dst, src, n, [=](uint32_t* d, const uint32_t* s) { return kept(d, V::Or(V::Load(s), orm)); },
                        [=](uint32_t* d, const uint32_t* s) { blend(d, V::Or(V::Load(s), orm)); });
    }
  } else if (MOD == 3 || orMask == 0) {
    // MOD 3 needs no or: the texel's alpha lane is replaced by the diffuse's.
    RowWhole<V>(dst, src, n, [=](uint32_t* d, const uint32_t* s) { blend(d, V::Load(s)); });
  } else {
    RowWhole<V>(dst, src, n, [=](uint32_t* d, const uint32_t* s) { blend(d, V::Or(V::Load(s), orm)); });
  }
}

// The two-texture blend per channel: round((v*a + (255-v)*b) / 255), the
// row's tail on padded copies.
template <class V>
int32_t RowTwoTexture(int32_t n, const uint32_t* dif, uint32_t difConst, const uint32_t* a, const uint32_t* b,
                      uint32_t* out) {
  using P = typename V::P;
  const P k255 = V::Set16(255), r128 = V::Set16(128), k257 = V::Set16(257);
  const P vc = V::Set32(difConst);
  auto mix = [&](P v, P p, P q) {
    P x = V::Add16(V::Mullo16(v, p), V::Mullo16(V::Sub16(k255, v), q));
    return V::Mulhi16(V::Add16(x, r128), k257);
  };
  auto step = [&](const uint32_t* d, const uint32_t* pa, const uint32_t* pb, uint32_t* o) {
    P v = d ? V::Load(d) : vc;
    P p = V::Load(pa), q = V::Load(pb);
    V::Store(o, V::Pack16(mix(V::Unpacklo8(v), V::Unpacklo8(p), V::Unpacklo8(q)),
                          mix(V::Unpackhi8(v), V::Unpackhi8(p), V::Unpackhi8(q))));
  };
  int32_t i = 0;
  for (; i + V::N <= n; i += V::N) step(dif ? dif + i : nullptr, a + i, b + i, out + i);
  if (i < n) {
    const int32_t m = n - i;
    uint32_t d[V::N] = {}, pa[V::N] = {}, pb[V::N] = {}, o[V::N];
    for (int32_t k = 0; k < m; ++k) {
      if (dif) d[k] = dif[i + k];
      pa[k] = a[i + k];
      pb[k] = b[i + k];
    }
    step(dif ? d : nullptr, pa, pb, o);
    for (int32_t k = 0; k < m; ++k) out[i + k] = o[k];
  }
  return n;
}

// out = (tex | orTex) x (dif | orDif) per channel, each product rounded by
// GpuMul255: the texture stage's modulate with a diffuse that changes from
// pixel to pixel.
template <class V>
void RowModulateVar(uint32_t* out, const uint32_t* tex, const uint32_t* dif, int32_t n, uint32_t orTex,
                    uint32_t orDif) {
  using P = typename V::P;
  const P ot = V::Set32(orTex), od = V::Set32(orDif);
  auto step = [&](const uint32_t* t, const uint32_t* d, uint32_t* o) {
    const P t8 = V::Or(V::Load(t), ot), d8 = V::Or(V::Load(d), od);
    V::Store(o, V::Pack16(RowMul255<V>(V::Unpacklo8(t8), V::Unpacklo8(d8)),
                          RowMul255<V>(V::Unpackhi8(t8), V::Unpackhi8(d8))));
  };
  int32_t i = 0;
  for (; i + V::N <= n; i += V::N) step(tex + i, dif + i, out + i);
  if (i < n) {
    const int32_t m = n - i;
    uint32_t t[V::N] = {}, d[V::N] = {}, o[V::N];
    for (int32_t k = 0; k < m; ++k) {
      t[k] = tex[i + k];
      d[k] = dif[i + k];
    }
    step(t, d, o);
    for (int32_t k = 0; k < m; ++k) out[i + k] = o[k];
  }
}

// dst = src with every alpha byte 255 (two rows of different images). A
// row's tail is one more vector over its last N pixels: the pixels it
// overlaps get the same words again.
template <class V>
void RowCopyOpaque(uint32_t* dst, const uint32_t* src, int32_t n) {
  const typename V::P a = V::Set32(0xFF000000u);
  if (n < V::N) {
    for (int32_t i = 0; i < n; ++i) dst[i] = src[i] | 0xFF000000u;
    return;
  }
  // The row's tail as one more vector over its last N pixels: those already
  // done are written again with the same values (each from its own texel).
  int32_t i = 0;
  for (; i + V::N <= n; i += V::N) V::Store(dst + i, V::Or(V::Load(src + i), a));
  if (i < n) V::Store(dst + n - V::N, V::Or(V::Load(src + n - V::N), a));
}

template <class V, bool MOD, uint32_t SF, uint32_t DF>
constexpr GpuRowFn RowFor() {
  if constexpr (SF == GPUBLEND_SRCALPHA && DF == GPUBLEND_INVSRCALPHA) return &RowOver<V, MOD ? 1 : 0>;
  else return &RowBlend<V, SF, DF, MOD>;
}

// A row kernel over a block of rows, the row's code inlined into the loop
// (flatten): its constants are set up once, not once a row, and the rows of
// a short part (a transition's 32-pixel cells) are one call.
template <GpuRowFn Row>
[[gnu::flatten]] void RowsOf(uint32_t* dst, size_t dstStride, const uint32_t* src, size_t srcStride, int32_t n,
                             int32_t rows, const uint32_t* diffuse, uint32_t orMask) {
  for (int32_t r = 0; r < rows; ++r, dst += dstStride, src += srcStride) Row(dst, src, n, diffuse[r], orMask);
}
template <class V>
[[gnu::flatten]] void RowsCopyOpaque(uint32_t* dst, size_t dstStride, const uint32_t* src, size_t srcStride, int32_t n,
                                     int32_t rows) {
  for (int32_t r = 0; r < rows; ++r, dst += dstStride, src += srcStride) RowCopyOpaque<V>(dst, src, n);
}
template <class V, bool MOD, uint32_t SF, uint32_t DF>
constexpr GpuRowsFn RowsFor() {
  return &RowsOf<RowFor<V, MOD, SF, DF>()>;
}

template <class V>
GpuRowKernels GpuRowsFor() {
  GpuRowKernels k{};
  int i = 0;
#define VS_GPU_ROW_PAIR(a, b)              \
  k.blend[i] = RowFor<V, false, a, b>();   \
  k.modulate[i] = RowFor<V, true, a, b>(); \
  k.blendRows[i] = RowsFor<V, false, a, b>(); \
  k.modulateRows[i] = RowsFor<V, true, a, b>(); \
  ++i;
  VS_GPU_BLEND_PAIRS(VS_GPU_ROW_PAIR)
#undef VS_GPU_ROW_PAIR
  k.overAlpha = &RowOver<V, 2>;
  k.overConstAlpha = &RowOver<V, 3>;
  k.twoTexture = &RowTwoTexture<V>;
  k.modulateVar = &RowModulateVar<V>;
  k.copyOpaque = &RowCopyOpaque<V>;
  k.overAlphaRows = &RowsOf<&RowOver<V, 2>>;
  k.overConstAlphaRows = &RowsOf<&RowOver<V, 3>>;
  k.copyOpaqueRows = &RowsCopyOpaque<V>;
  return k;
}
