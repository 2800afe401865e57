/*
 * Keeps one atomic pointer that selects the set of texture functions handed to callers, falling
 * back to the drawing device's table while it is null.
 */
#include "graphics/gcache_texfactory.h"

#include <atomic>

#include "graphics/gfx_device.h"
#include "graphics/gfx_texture.h"

namespace {

void ReleaseTexture(CGpuTexture* texture) {
  if (texture) texture->Release();
}

int32_t DeviceRenderTargetMode() { return g_Renderer.renderTargetMode; }

const TexFactory kDeviceFactory = {&Tex_Create, &Tex_CreateSized, &Tex_Upload, &ReleaseTexture,
                                   &DeviceRenderTargetMode};

std::atomic<const TexFactory*> g_Factory{nullptr};

}  // namespace

void Tex_SetTextureFactory(const TexFactory* factory) { g_Factory.store(factory); }

const TexFactory& Tex_GetTextureFactory() {
  // Read once, so another thread's switch to null cannot come between test and use.
  const TexFactory* f = g_Factory.load();
  return f ? *f : kDeviceFactory;
}

const TexFactory& Tex_DeviceTextureFactory() { return kDeviceFactory; }
