// The AVX-512 level's alpha-pair rows (platform/gpu_rows.inl's RowOver) on
// processors that also have the byte permutes of AVX-512 VBMI: the even and
// odd byte halves of a step's results go back together in one two-source
// byte permute instead of a shift and an or. That kernel is bound by its
// vector operations, not by memory, so the one operation saved of about
// twenty-two shows in its time. Everything else at this level is the plain
// AVX-512 table's (gpu_simd_avx512.cpp). The code below the includes is
// compiled for VBMI: gpu_simd.cpp asks for the table only where the processor
// has VBMI, and uses it only where its start-up check finds the rows agree
// with the reference.
#include <cstdint>

#include "platform/gpu_device.h"
#include "platform/gpu_rows.h"
#include "platform/plat_target.h"

#if defined(__x86_64__)
VS_TARGET_BEGIN("avx512f,avx512bw,avx512vl,avx512vbmi")
#define GPU_VEC_AVX2_ONLY 1
#define GPU_VEC_AVX512 1
#include <immintrin.h>

#include "platform/gpu_vec.h"

namespace {
// The AVX-512 traits with the byte interleave RowOver uses where a level has it.
struct GpuVecAvx512Vbmi : GpuVecAvx512 {
  // Byte 0 of each 16-bit lane of even, then byte 0 of the same lane of odd.
  static P EvenOddBytes(P even, P odd) {
    const P idx = _mm512_set_epi8(126, 62, 124, 60, 122, 58, 120, 56, 118, 54, 116, 52, 114, 50, 112, 48, 110, 46,
                                  108, 44, 106, 42, 104, 40, 102, 38, 100, 36, 98, 34, 96, 32, 94, 30, 92, 28, 90, 26,
                                  88, 24, 86, 22, 84, 20, 82, 18, 80, 16, 78, 14, 76, 12, 74, 10, 72, 8, 70, 6, 68, 4,
                                  66, 2, 64, 0);
    return _mm512_permutex2var_epi8(even, idx, odd);
  }
};
#include "platform/gpu_rows.inl"
}  // namespace

const GpuRowKernels* GpuRows_Avx512Vbmi() {
  static const GpuRowKernels* const k = []() -> const GpuRowKernels* {
    const GpuRowKernels* base = GpuRows_Avx512();
    if (!base) return nullptr;
    static GpuRowKernels t = *base;
    const int over = GpuBlend_PairIndex(GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA);
    t.blend[over] = &RowOver<GpuVecAvx512Vbmi, 0>;
    t.modulate[over] = &RowOver<GpuVecAvx512Vbmi, 1>;
    t.overAlpha = &RowOver<GpuVecAvx512Vbmi, 2>;
    t.overConstAlpha = &RowOver<GpuVecAvx512Vbmi, 3>;
    t.blendRows[over] = &RowsOf<&RowOver<GpuVecAvx512Vbmi, 0>>;
    t.modulateRows[over] = &RowsOf<&RowOver<GpuVecAvx512Vbmi, 1>>;
    t.overAlphaRows = &RowsOf<&RowOver<GpuVecAvx512Vbmi, 2>>;
    t.overConstAlphaRows = &RowsOf<&RowOver<GpuVecAvx512Vbmi, 3>>;
    return &t;
  }();
  return k;
}

VS_TARGET_END()
#else
const GpuRowKernels* GpuRows_Avx512Vbmi() { return nullptr; }
#endif
