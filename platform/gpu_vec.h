#pragma once
// Vector traits for the drawing device's row kernels (platform/gpu_rows.inl).
// One kernel source is written against these and instantiated once per
// instruction set: GpuVecScalar (portable C++, two pixels per "vector"),
// GpuVecSse2 (four) and GpuVecAvx2 (eight, defined only where the including
// file is compiled for AVX2). Every trait computes exactly the same lanes:
//   P          N pixels, seen as 2N 16-bit lanes or N 32-bit lanes
//   Unpack*8   the bytes of the low / high half of the pixels (per 128 bits)
//              widened to 16-bit lanes; Pack16 the saturating inverse
//   Alpha4     lane 3 of each group of four lanes into all four
//   Odd2       lane 1 of each pair of lanes into both
//   AlphaPairs each pixel's alpha byte, widened, into both of its 16-bit lanes
//   LookupBytes3  a byte table at each pixel's low byte, in its colour bytes
//              (the table must have three readable bytes after its end)
//   NoAlpha / AllOpaque   every alpha byte 0 / 255
//   OnlyClearOrOpaque, StoreOpaqueLanes (optional)   every alpha byte 0 or
//              255; the pixels of alpha 255 stored, the others left
//   SubSat16   unsigned saturating subtraction
// This header includes nothing but intrinsics when GPU_VEC_AVX2_ONLY is set
// (the AVX2 and AVX-512 files compile it for their instruction sets and must
// not instantiate library code).
#include <cstdint>

#if !defined(GPU_VEC_AVX2_ONLY)
// ---------------------------------------------------------------------------
// Portable: two pixels in one 64-bit word, lanes little-endian.
struct GpuVecScalar {
  struct P {
    uint16_t w[4];
  };
  static constexpr int N = 2;
  static P Load(const uint32_t* p) {
    P v;
    for (int k = 0; k < 2; ++k) {
      v.w[2 * k] = static_cast<uint16_t>(p[k]);
      v.w[2 * k + 1] = static_cast<uint16_t>(p[k] >> 16);
    }
    return v;
  }
  static void Store(uint32_t* p, P v) {
    for (int k = 0; k < 2; ++k) p[k] = static_cast<uint32_t>(v.w[2 * k]) | static_cast<uint32_t>(v.w[2 * k + 1]) << 16;
  }
  static P Zero() { return P{{0, 0, 0, 0}}; }
  static P Set32(uint32_t x) {
    return P{{static_cast<uint16_t>(x), static_cast<uint16_t>(x >> 16), static_cast<uint16_t>(x), static_cast<uint16_t>(x >> 16)}};
  }
  static P Set16(uint16_t x) { return P{{x, x, x, x}}; }
  template <typename F>
  static P Map(P a, P b, F f) {
    P r;
    for (int k = 0; k < 4; ++k) r.w[k] = static_cast<uint16_t>(f(a.w[k], b.w[k]));
    return r;
  }
  static P Or(P a, P b) { return Map(a, b, [](uint32_t x, uint32_t y) { return x | y; }); }
  static P And(P a, P b) { return Map(a, b, [](uint32_t x, uint32_t y) { return x & y; }); }
  static P Xor(P a, P b) { return Map(a, b, [](uint32_t x, uint32_t y) { return x ^ y; }); }
  static P Add16(P a, P b) { return Map(a, b, [](uint32_t x, uint32_t y) { return x + y; }); }
  static P Sub16(P a, P b) { return Map(a, b, [](uint32_t x, uint32_t y) { return x - y; }); }
  static P SubSat16(P a, P b) { return Map(a, b, [](uint32_t x, uint32_t y) { return x > y ? x - y : 0; }); }
  static P Mullo16(P a, P b) { return Map(a, b, [](uint32_t x, uint32_t y) { return x * y; }); }
  static P Mulhi16(P a, P b) { return Map(a, b, [](uint32_t x, uint32_t y) { return (x * y) >> 16; }); }
  template <int S>
  static P Srli16(P a) {
    return Map(a, a, [](uint32_t x, uint32_t) { return x >> S; });
  }
  template <int S>
  static P Slli16(P a) {
    return Map(a, a, [](uint32_t x, uint32_t) { return x << S; });
  }
  static uint32_t Dword(P a, int k) { return static_cast<uint32_t>(a.w[2 * k]) | static_cast<uint32_t>(a.w[2 * k + 1]) << 16; }
  template <int S>
  static P Srli32(P a) {
    return Set2(Dword(a, 0) >> S, Dword(a, 1) >> S);
  }
  template <int S>
  static P Slli32(P a) {
    return Set2(Dword(a, 0) << S, Dword(a, 1) << S);
  }
  static P Set2(uint32_t x, uint32_t y) {
    return P{{static_cast<uint16_t>(x), static_cast<uint16_t>(x >> 16), static_cast<uint16_t>(y), static_cast<uint16_t>(y >> 16)}};
  }
  static P Unpack(uint32_t px) {
    return P{{static_cast<uint16_t>(px & 255), static_cast<uint16_t>((px >> 8) & 255), static_cast<uint16_t>((px >> 16) & 255),
              static_cast<uint16_t>(px >> 24)}};
  }
  static P Unpacklo8(P a) { return Unpack(Dword(a, 0)); }
  static P Unpackhi8(P a) { return Unpack(Dword(a, 1)); }
  // The pack reads lanes as signed, like the SSE2 and AVX2 packs.
  static uint32_t Sat(uint16_t x) {
    const int32_t v = static_cast<int16_t>(x);
    return v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v);
  }
  static uint32_t Packed(P a) { return Sat(a.w[0]) | Sat(a.w[1]) << 8 | Sat(a.w[2]) << 16 | Sat(a.w[3]) << 24; }
  static P Pack16(P lo, P hi) { return Set2(Packed(lo), Packed(hi)); }
  static P Alpha4(P a) { return P{{a.w[3], a.w[3], a.w[3], a.w[3]}}; }
  static P Odd2(P a) { return P{{a.w[1], a.w[1], a.w[3], a.w[3]}}; }
  // Each pixel's alpha byte in both of its 16-bit lanes.
  static P AlphaPairs(P a) {
    const uint16_t a0 = a.w[1] >> 8, a1 = a.w[3] >> 8;
    return P{{a0, a0, a1, a1}};
  }
  static bool NoAlpha(P a) { return (a.w[1] >> 8) == 0 && (a.w[3] >> 8) == 0; }
  static bool AllOpaque(P a) { return (a.w[1] >> 8) == 255 && (a.w[3] >> 8) == 255; }
  // table[low byte of each pixel] in each pixel's three colour bytes.
  static P LookupBytes3(const uint8_t* table, P idx) {
    return Set2(static_cast<uint32_t>(table[Dword(idx, 0) & 255]) * 0x010101u,
                static_cast<uint32_t>(table[Dword(idx, 1) & 255]) * 0x010101u);
  }
};
#endif

#if defined(__SSE2__) && !defined(GPU_VEC_AVX2_ONLY)
#include <emmintrin.h>
// ---------------------------------------------------------------------------
struct GpuVecSse2 {
  using P = __m128i;
  static constexpr int N = 4;
  static P Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint32_t* p, P v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static P Zero() { return _mm_setzero_si128(); }
  static P Set32(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static P Set16(uint16_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
  static P Or(P a, P b) { return _mm_or_si128(a, b); }
  static P And(P a, P b) { return _mm_and_si128(a, b); }
  static P Xor(P a, P b) { return _mm_xor_si128(a, b); }
  static P Add16(P a, P b) { return _mm_add_epi16(a, b); }
  static P Sub16(P a, P b) { return _mm_sub_epi16(a, b); }
  static P SubSat16(P a, P b) { return _mm_subs_epu16(a, b); }
  static P Mullo16(P a, P b) { return _mm_mullo_epi16(a, b); }
  static P Mulhi16(P a, P b) { return _mm_mulhi_epu16(a, b); }
  template <int S>
  static P Srli16(P a) {
    return _mm_srli_epi16(a, S);
  }
  template <int S>
  static P Slli16(P a) {
    return _mm_slli_epi16(a, S);
  }
  template <int S>
  static P Srli32(P a) {
    return _mm_srli_epi32(a, S);
  }
  template <int S>
  static P Slli32(P a) {
    return _mm_slli_epi32(a, S);
  }
  static P Unpacklo8(P a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
  static P Unpackhi8(P a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
  static P Pack16(P lo, P hi) { return _mm_packus_epi16(lo, hi); }
  static P Alpha4(P a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }
  static P Odd2(P a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xF5), 0xF5); }
  static P AlphaPairs(P a) {
    const P a32 = _mm_srli_epi32(a, 24);
    return _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
  }
  static int AlphaBits(P a) { return _mm_movemask_epi8(a) & 0x8888; }
  static bool NoAlpha(P a) {
    const P m = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(a, m), _mm_setzero_si128())) == 0xFFFF;
  }
  static bool AllOpaque(P a) {
    const P m = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(a, m), m)) == 0xFFFF;
  }
  static P LookupBytes3(const uint8_t* table, P idx) {
    alignas(16) uint32_t i[4], o[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), idx);
    for (int k = 0; k < 4; ++k) o[k] = static_cast<uint32_t>(table[i[k] & 255]) * 0x010101u;
    return _mm_load_si128(reinterpret_cast<const __m128i*>(o));
  }
};
#endif

#if defined(GPU_VEC_AVX2)
#include <immintrin.h>
// ---------------------------------------------------------------------------
struct GpuVecAvx2 {
  using P = __m256i;
  static constexpr int N = 8;
  static P Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint32_t* p, P v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static P Zero() { return _mm256_setzero_si256(); }
  static P Set32(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static P Set16(uint16_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }
  static P Or(P a, P b) { return _mm256_or_si256(a, b); }
  static P And(P a, P b) { return _mm256_and_si256(a, b); }
  static P Xor(P a, P b) { return _mm256_xor_si256(a, b); }
  static P Add16(P a, P b) { return _mm256_add_epi16(a, b); }
  static P Sub16(P a, P b) { return _mm256_sub_epi16(a, b); }
  static P SubSat16(P a, P b) { return _mm256_subs_epu16(a, b); }
  static P Mullo16(P a, P b) { return _mm256_mullo_epi16(a, b); }
  static P Mulhi16(P a, P b) { return _mm256_mulhi_epu16(a, b); }
  template <int S>
  static P Srli16(P a) {
    return _mm256_srli_epi16(a, S);
  }
  template <int S>
  static P Slli16(P a) {
    return _mm256_slli_epi16(a, S);
  }
  template <int S>
  static P Srli32(P a) {
    return _mm256_srli_epi32(a, S);
  }
  template <int S>
  static P Slli32(P a) {
    return _mm256_slli_epi32(a, S);
  }
  static P Unpacklo8(P a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
  static P Unpackhi8(P a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
  static P Pack16(P lo, P hi) { return _mm256_packus_epi16(lo, hi); }
  static P Alpha4(P a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF); }
  static P Odd2(P a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xF5), 0xF5); }
  // One byte shuffle: byte 3 of each pixel to bytes 0 and 2, zeros between.
  static P AlphaPairs(P a) {
    const P m = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1, 7, -1, 7, -1,
                                 11, -1, 11, -1, 15, -1, 15, -1);
    return _mm256_shuffle_epi8(a, m);
  }
  static bool NoAlpha(P a) { return _mm256_testz_si256(a, _mm256_set1_epi32(static_cast<int>(0xFF000000u))); }
  static bool AllOpaque(P a) { return _mm256_testc_si256(a, _mm256_set1_epi32(static_cast<int>(0xFF000000u))); }
  // One gather of four bytes at each index (the table has three bytes to
  // spare after its last entry), then byte 0 copied into bytes 0 to 2.
  static P LookupBytes3(const uint8_t* table, P idx) {
    const P g = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table),
                                       _mm256_and_si256(idx, _mm256_set1_epi32(255)), 1);
    const P m = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0, -1, 4, 4, 4, -1, 8, 8,
                                 8, -1, 12, 12, 12, -1);
    return _mm256_shuffle_epi8(g, m);
  }
};
#endif

#if defined(GPU_VEC_AVX512)
#include <immintrin.h>
// ---------------------------------------------------------------------------
// The byte and 16-bit lane operations work within each 128-bit quarter, as
// the AVX2 ones do within each half, so the kernels see the same lanes.
struct GpuVecAvx512 {
  using P = __m512i;
  static constexpr int N = 16;
  static P Load(const uint32_t* p) { return _mm512_loadu_si512(p); }
  static void Store(uint32_t* p, P v) { _mm512_storeu_si512(p, v); }
  static P Zero() { return _mm512_setzero_si512(); }
  static P Set32(uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  static P Set16(uint16_t x) { return _mm512_set1_epi16(static_cast<short>(x)); }
  static P Or(P a, P b) { return _mm512_or_si512(a, b); }
  static P And(P a, P b) { return _mm512_and_si512(a, b); }
  static P Xor(P a, P b) { return _mm512_xor_si512(a, b); }
  static P Add16(P a, P b) { return _mm512_add_epi16(a, b); }
  static P Sub16(P a, P b) { return _mm512_sub_epi16(a, b); }
  static P SubSat16(P a, P b) { return _mm512_subs_epu16(a, b); }
  static P Mullo16(P a, P b) { return _mm512_mullo_epi16(a, b); }
  static P Mulhi16(P a, P b) { return _mm512_mulhi_epu16(a, b); }
  template <int S>
  static P Srli16(P a) {
    return _mm512_srli_epi16(a, S);
  }
  template <int S>
  static P Slli16(P a) {
    return _mm512_slli_epi16(a, S);
  }
  template <int S>
  static P Srli32(P a) {
    return _mm512_srli_epi32(a, S);
  }
  template <int S>
  static P Slli32(P a) {
    return _mm512_slli_epi32(a, S);
  }
  static P Unpacklo8(P a) { return _mm512_unpacklo_epi8(a, _mm512_setzero_si512()); }
  static P Unpackhi8(P a) { return _mm512_unpackhi_epi8(a, _mm512_setzero_si512()); }
  static P Pack16(P lo, P hi) { return _mm512_packus_epi16(lo, hi); }
  static P Alpha4(P a) { return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(a, 0xFF), 0xFF); }
  static P Odd2(P a) { return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(a, 0xF5), 0xF5); }
  static P AlphaPairs(P a) {
    // Byte 3 of each pixel to bytes 0 and 2, zeros between (the AVX2 mask, per quarter).
    const P m = _mm512_set4_epi64(static_cast<int64_t>(0xFF0FFF0FFF0BFF0Bull), static_cast<int64_t>(0xFF07FF07FF03FF03ull),
                                  static_cast<int64_t>(0xFF0FFF0FFF0BFF0Bull), static_cast<int64_t>(0xFF07FF07FF03FF03ull));
    return _mm512_shuffle_epi8(a, m);
  }
  static bool NoAlpha(P a) { return _mm512_test_epi32_mask(a, _mm512_set1_epi32(static_cast<int>(0xFF000000u))) == 0; }
  static bool AllOpaque(P a) {
    return _mm512_test_epi32_mask(_mm512_ternarylogic_epi32(a, a, a, 0x55), _mm512_set1_epi32(static_cast<int>(0xFF000000u))) == 0;
  }
  // Every alpha byte 0 or 255: adding 1 to the alpha leaves 0 or 1 there
  // (the carry out of 255 is lost), two operations where NoAlpha and
  // AllOpaque take three.
  static bool OnlyClearOrOpaque(P a) {
    return _mm512_test_epi32_mask(_mm512_add_epi32(a, _mm512_set1_epi32(0x01000000)),
                                  _mm512_set1_epi32(static_cast<int>(0xFE000000u))) == 0;
  }
  // The pixels of a whose alpha is not 0 (then 255) stored over p.
  static void StoreOpaqueLanes(uint32_t* p, P a) {
    _mm512_mask_storeu_epi32(p, _mm512_test_epi32_mask(a, _mm512_set1_epi32(static_cast<int>(0xFF000000u))), a);
  }
  static P LookupBytes3(const uint8_t* table, P idx) {
    const P g = _mm512_i32gather_epi32(_mm512_and_si512(idx, _mm512_set1_epi32(255)), table, 1);
    const P m = _mm512_set4_epi64(static_cast<int64_t>(0xFF0C0C0CFF080808ull), static_cast<int64_t>(0xFF040404FF000000ull),
                                  static_cast<int64_t>(0xFF0C0C0CFF080808ull), static_cast<int64_t>(0xFF040404FF000000ull));
    return _mm512_shuffle_epi8(g, m);
  }
};
#endif
