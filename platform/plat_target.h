#pragma once
// Code built for an instruction set beyond the build's own, in a file that
// picks the level at run time: VS_TARGET_BEGIN("avx2") ... VS_TARGET_END()
// around the functions (and the intrinsics headers they use). GCC and clang
// spell this differently.

#define VS_TARGET_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define VS_TARGET_BEGIN(isa) VS_TARGET_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define VS_TARGET_END() VS_TARGET_PRAGMA(clang attribute pop)
#else
#define VS_TARGET_BEGIN(isa) VS_TARGET_PRAGMA(GCC push_options) VS_TARGET_PRAGMA(GCC target(isa))
#define VS_TARGET_END() VS_TARGET_PRAGMA(GCC pop_options)
#endif
