// The image-buffer kernels, written once against the vector traits of
// platform/gpu_vec.h and instantiated per instruction set by the including
// file, inside an unnamed namespace. Each computes the per-channel rules of
// pix_blend.cpp and pix_rule.cpp exactly: every product is at most 255 x 255,
// so 16-bit lanes hold it, and >> 8 is the rules' own division.
//
// Defines PixKernelsFor<V>(bool vector) -> PixKernelTable.

template <class V>
inline typename V::P PixMul8(typename V::P a, typename V::P b) {
  return V::template Srli16<8>(V::Mullo16(a, b));
}

template <class V>
struct PixNormal {
  using P = typename V::P;
  static P Apply(P d, P s, P e, P k255) { return V::Add16(PixMul8<V>(s, e), PixMul8<V>(d, V::Sub16(k255, e))); }
};
template <class V>
struct PixMultiply {
  using P = typename V::P;
  static P Apply(P d, P s, P e, P k255) {
    const P k = PixMul8<V>(V::Sub16(k255, s), e);
    return PixMul8<V>(d, V::Sub16(k255, k));
  }
};
template <class V>
struct PixScreen {
  using P = typename V::P;
  static P Apply(P d, P s, P e, P k255) {
    const P k = PixMul8<V>(s, e);
    return V::Sub16(k255, PixMul8<V>(V::Sub16(k255, d), V::Sub16(k255, k)));
  }
};
template <class V>
struct PixInvert {
  using P = typename V::P;
  // The two products sum to at most 255 x 255.
  static P Apply(P d, P, P e, P k255) {
    return V::template Srli16<8>(V::Add16(V::Mullo16(d, V::Sub16(k255, e)), V::Mullo16(V::Sub16(k255, d), e)));
  }
};
template <class V>
struct PixAdd {
  using P = typename V::P;
  static P Apply(P d, P s, P e, P) { return V::Add16(d, PixMul8<V>(s, e)); }  // the saturating pack caps at 255
};
template <class V>
struct PixSubtract {
  using P = typename V::P;
  static P Apply(P d, P s, P e, P) { return V::SubSat16(d, PixMul8<V>(s, e)); }
};

inline int PixClampOpacity(int opacity) { return opacity < 0 ? 0 : opacity > 255 ? 255 : opacity; }

inline uint32_t* PixRow(uint32_t* base, int x, int y, int pitch) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(base) + static_cast<long>(y) * pitch) + x;
}
inline const uint32_t* PixRow(const uint32_t* base, int x, int y, int pitch) {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(base) + static_cast<long>(y) * pitch) + x;
}

// Runs step(d, s) over a row in whole vectors, the tail on copies.
template <class V, typename Step>
inline void PixRowLoop(uint32_t* d, const uint32_t* s, int width, Step step) {
  int x = 0;
  for (; x + V::N <= width; x += V::N) step(d + x, s + x, x);
  if (x < width) {
    uint32_t sc[V::N] = {}, dc[V::N] = {};
    const int m = width - x;
    for (int k = 0; k < m; ++k) {
      sc[k] = s[x + k];
      dc[k] = d[x + k];
    }
    step(dc, sc, x);
    for (int k = 0; k < m; ++k) d[x + k] = dc[k];
  }
}

template <class V, template <class> class Op>
void PixBlendRows(uint32_t* dst, int dx, int dy, int width, int height, int dstPitch, const uint32_t* src, int sx,
                  int sy, int srcPitch, int opacity) {
  using P = typename V::P;
  if (!dst || !src || width <= 0 || height <= 0) return;
  opacity = PixClampOpacity(opacity);
  const P k255 = V::Set16(255);
  const P op = V::Set16(static_cast<uint16_t>(opacity));
  const P alpha = V::Set32(0xFF000000u);
  for (int y = 0; y < height; ++y) {
    PixRowLoop<V>(PixRow(dst, dx, dy + y, dstPitch), PixRow(src, sx, sy + y, srcPitch), width,
                  [&](uint32_t* d, const uint32_t* s, int) {
                    const P sv = V::Load(s), dv = V::Load(d);
                    const P sLo = V::Unpacklo8(sv), sHi = V::Unpackhi8(sv);
                    const P dLo = V::Unpacklo8(dv), dHi = V::Unpackhi8(dv);
                    const P eLo = PixMul8<V>(V::Alpha4(sLo), op), eHi = PixMul8<V>(V::Alpha4(sHi), op);
                    const P rLo = Op<V>::Apply(dLo, sLo, eLo, k255), rHi = Op<V>::Apply(dHi, sHi, eHi, k255);
                    V::Store(d, V::Or(V::Pack16(rLo, rHi), alpha));
                  });
  }
}

// The rule mix: new * b / 256 + (old * (255 - b) >> 8) per colour channel,
// b from the mix row at the rule's low byte; the output keeps its alpha. The
// rule comes as pixels (its low bytes read) or as its values, a byte each.
template <class V>
inline typename V::P PixRuleIndex(const uint32_t* m) {
  return V::Load(m);
}
// N rule values widened to a pixel each: through a copy in the portable
// form, by a widening load where the instruction set has one.
template <class V, typename P>
inline P PixWidenBytes(const uint8_t* m, P*) {
  uint32_t w[V::N];
  for (int k = 0; k < V::N; ++k) w[k] = m[k];
  return V::Load(w);
}
#if defined(GPU_VEC_AVX2)
template <class V>
inline __m256i PixWidenBytes(const uint8_t* m, __m256i*) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)));
}
#elif defined(__SSE2__)
template <class V>
inline __m128i PixWidenBytes(const uint8_t* m, __m128i*) {
  int four;
  __builtin_memcpy(&four, m, 4);
  const __m128i z = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), z), z);
}
#endif
template <class V>
inline typename V::P PixRuleIndex(const uint8_t* m) {
  return PixWidenBytes<V>(m, static_cast<typename V::P*>(nullptr));
}

template <class V, typename R>
void PixRuleRowsOf(const uint32_t* oldFrame, const uint32_t* newFrame, const R* rule, uint32_t* out, int x, int y,
                   int width, int height, int pitch, int rulePitch, int outPitch, const uint8_t* mix) {
  using P = typename V::P;
  const P k255 = V::Set16(255);
  const P colour = V::Set32(0x00FFFFFFu), alpha = V::Set32(0xFF000000u);
  for (int r = 0; r < height; ++r) {
    const uint32_t* o = PixRow(oldFrame, x, y + r, pitch);
    const uint32_t* n = PixRow(newFrame, x, y + r, pitch);
    const R* m = reinterpret_cast<const R*>(reinterpret_cast<const uint8_t*>(rule) +
                                            static_cast<long>(y + r) * rulePitch) + x;
    uint32_t* d = PixRow(out, 0, r, outPitch);
    int i = 0;
    auto step = [&](uint32_t* dp, const uint32_t* op, const uint32_t* np, const R* mp, int) {
      // The mix value in the three colour lanes (the padded lanes of a row's
      // tail look up index 0: never stored).
      const P b = V::LookupBytes3(mix, PixRuleIndex<V>(mp));
      const P ov = V::Load(op), nv = V::Load(np), dv = V::Load(dp);
      const P bLo = V::Unpacklo8(b), bHi = V::Unpackhi8(b);
      const P rLo = V::Add16(PixMul8<V>(V::Unpacklo8(nv), bLo), PixMul8<V>(V::Unpacklo8(ov), V::Sub16(k255, bLo)));
      const P rHi = V::Add16(PixMul8<V>(V::Unpackhi8(nv), bHi), PixMul8<V>(V::Unpackhi8(ov), V::Sub16(k255, bHi)));
      V::Store(dp, V::Or(V::And(V::Pack16(rLo, rHi), colour), V::And(dv, alpha)));
    };
    for (; i + V::N <= width; i += V::N) step(d + i, o + i, n + i, m + i, V::N);
    if (i < width) {
      uint32_t oc[V::N] = {}, nc[V::N] = {}, dc[V::N] = {};
      R mc[V::N] = {};
      const int c = width - i;
      for (int k = 0; k < c; ++k) {
        oc[k] = o[i + k];
        nc[k] = n[i + k];
        mc[k] = m[i + k];
        dc[k] = d[i + k];
      }
      step(dc, oc, nc, mc, c);
      for (int k = 0; k < c; ++k) d[i + k] = dc[k];
    }
  }
}

template <class V>
void PixRuleRows(const uint32_t* oldFrame, const uint32_t* newFrame, const uint32_t* rule, uint32_t* out, int x, int y,
                 int width, int height, int pitch, int outPitch, const uint8_t* mix) {
  PixRuleRowsOf<V>(oldFrame, newFrame, rule, out, x, y, width, height, pitch, pitch, outPitch, mix);
}

template <class V>
void PixRuleValueRows(const uint32_t* oldFrame, const uint32_t* newFrame, const uint8_t* rule, uint32_t* out, int x,
                      int y, int width, int height, int pitch, int rulePitch, int outPitch, const uint8_t* mix) {
  PixRuleRowsOf<V>(oldFrame, newFrame, rule, out, x, y, width, height, pitch, rulePitch, outPitch, mix);
}

template <class V>
PixKernelTable PixKernelsFor(bool vector) {
  PixKernelTable t{};
  t.blend[kPixOpNormal] = &PixBlendRows<V, PixNormal>;
  t.blend[kPixOpMultiply] = &PixBlendRows<V, PixMultiply>;
  t.blend[kPixOpScreen] = &PixBlendRows<V, PixScreen>;
  t.blend[kPixOpInvert] = &PixBlendRows<V, PixInvert>;
  t.blend[kPixOpAdd] = &PixBlendRows<V, PixAdd>;
  t.blend[kPixOpSubtract] = &PixBlendRows<V, PixSubtract>;
  t.rule = &PixRuleRows<V>;
  t.ruleValues = &PixRuleValueRows<V>;
  t.vector = vector;
  return t;
}
