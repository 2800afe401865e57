#pragma once
// Image-buffer blend kernels: a source rectangle drawn onto a destination
// rectangle at an opacity (clamped to 0..255), per pixel with the effective
// opacity e = (opacity x source alpha) >> 8. Every touched pixel gets alpha
// 255. Rectangles are a block pointer, an (x, y) origin in pixels and a row
// pitch in bytes; nothing is clipped.
//
// The Pix_Blend*Mmx entry points use the SIMD path when the build has one;
// the *Ref functions are the plain per-channel reference each fast path is
// tested against bit for bit.
#include <cstdint>

using PixBlendKernel = void (*)(uint32_t* destination, int dx, int dy, int width, int height, int destinationPitch,
                                const uint32_t* source, int sx, int sy, int sourcePitch, int opacity);

#define VS_PIX_KERNEL(name)                                                                                      \
  void name(uint32_t* destination, int dx, int dy, int width, int height, int destinationPitch,               \
            const uint32_t* source, int sx, int sy, int sourcePitch, int opacity)

VS_PIX_KERNEL(Pix_BlendNormalMmx);
VS_PIX_KERNEL(Pix_BlendMultiplyMmx);
VS_PIX_KERNEL(Pix_BlendScreenMmx);
VS_PIX_KERNEL(Pix_BlendDodge);
VS_PIX_KERNEL(Pix_BlendInvertMmx);
VS_PIX_KERNEL(Pix_BlendAddMmx);
VS_PIX_KERNEL(Pix_BlendSubtractMmx);

VS_PIX_KERNEL(Pix_BlendNormalRef);
VS_PIX_KERNEL(Pix_BlendMultiplyRef);
VS_PIX_KERNEL(Pix_BlendScreenRef);
VS_PIX_KERNEL(Pix_BlendInvertRef);
VS_PIX_KERNEL(Pix_BlendAddRef);
VS_PIX_KERNEL(Pix_BlendSubtractRef);

#undef VS_PIX_KERNEL

// The "p_" blend codes 0x13010000..0x13010007 and the plain values 0..7.
inline constexpr uint32_t kPixBlendCodeBase = 0x13010000u;

// The kernel for an image buffer's blend code, or null for a code without one.
PixBlendKernel Pix_KernelForBlendCode(uint32_t blendCode);
// The reference kernel for the same code (the dodge kernel is its own).
PixBlendKernel Pix_ReferenceKernelForBlendCode(uint32_t blendCode);

// True when the fast kernels run a SIMD path in this build.
bool Pix_HaveSimdKernels();
