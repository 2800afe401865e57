#pragma once
// The software drawing device as the renderer's, for the glyph and text-layer
// picture tests: a windowed w x h X8R8G8B8 back buffer, A8R8G8B8 textures,
// the scratch texture and the shaders, blending reset.
#include <gtest/gtest.h>

#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "graphics/gfx_shader.h"
#include "graphics/gfx_texture.h"

namespace glyphtest {

// Call as ASSERT_NO_FATAL_FAILURE(StartDevice(w, h)).
inline void StartDevice(int w, int h) {
  GpuPresentParams p;
  p.windowed = true;
  p.backBufferWidth = w;
  p.backBufferHeight = h;
  p.backBufferFormat = GPUFMT_X8R8G8B8;
  ASSERT_EQ(Gpu_CreateDevice(&p, GPUCREATE_MULTITHREADED, &g_Renderer.device), GPU_OK);
  g_Renderer.textureFormat = GPUFMT_A8R8G8B8;
  g_Renderer.backBufferFormat = GPUFMT_X8R8G8B8;
  ASSERT_TRUE(Tex_CreateScratch());
  ASSERT_TRUE(Gfx_CreateShaders());
  Gfx_SetBlendMode(kBlendReset);
}

inline void StopDevice() {
  Gfx_ReleaseShaders();
  Tex_ReleaseScratch();
  g_Renderer.currentTexture = nullptr;
  if (g_Renderer.device) g_Renderer.device->Release();
  g_Renderer.device = nullptr;
}

}  // namespace glyphtest
