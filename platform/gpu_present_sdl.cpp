// The SDL side of the drawing device: the adapter description taken from the
// desktop, and the presenter that shows back buffers in the game window.
//
// The presenter keeps a copy of the last frame and uploads only the runs of
// rows that differ from it. While the window is the back buffer's size it
// writes those rows straight into the window's own pixels and shows just
// them (no renderer: a software GL would redraw the whole window for a few
// rows); once the window needs the frame scaled (a full-screen window larger
// than the back buffer shows it letterboxed, keeping its aspect) it draws
// through an SDL renderer from then on.
#include <SDL.h>

#include <cstring>
#include <vector>

#include "platform/gpu_device.h"
#include "platform/plat_window_sdl.h"

namespace {

GpuFormat FormatOfBits(int bpp) { return bpp == 16 ? GPUFMT_R5G6B5 : (bpp == 15 ? GPUFMT_X1R5G5B5 : GPUFMT_X8R8G8B8); }

Uint32 SdlFormat(GpuFormat f) {
  switch (f) {
    case GPUFMT_A8R8G8B8: return SDL_PIXELFORMAT_ARGB8888;
    case GPUFMT_R5G6B5: return SDL_PIXELFORMAT_RGB565;
    case GPUFMT_X1R5G5B5: return SDL_PIXELFORMAT_RGB555;
    default: return SDL_PIXELFORMAT_RGB888;
  }
}

class CSdlPresenter final : public GpuPresenter {
 public:
  explicit CSdlPresenter(PlatWindow* window) : window_(window) {}
  ~CSdlPresenter() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
  }

  int32_t Present(const void* pixels, int32_t width, int32_t height, int32_t pitch, GpuFormat format,
                  bool unchanged) override {
    SDL_Window* w = PlatWindow_SdlHandle(window_);
    if (!w || !pixels) return -1;
    if (!renderer_ && !noSurface_) {
      const int32_t rows = PresentToSurface(w, pixels, width, height, pitch, format, unchanged);
      if (rows >= 0) return rows;
    }
    if (!renderer_) {
      first_ = true;  // what the surface showed is no texture's
      renderer_ = SDL_CreateRenderer(w, -1, 0);
      if (!renderer_) renderer_ = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
      if (!renderer_) return -1;
    }
    if (!texture_ || width != width_ || height != height_ || format != format_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SdlFormat(format), SDL_TEXTUREACCESS_STREAMING, width, height);
      if (!texture_) return -1;
      width_ = width;
      height_ = height;
      format_ = format;
      rowBytes_ = width * (Gpu_BytesPerPixel(format));
      shadow_.assign(static_cast<size_t>(rowBytes_) * height, 0);
      first_ = true;
    }
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const uint32_t exposures = PlatWindow_Exposures(window_);
    if (unchanged && !first_ && shown_ && exposures == exposures_ && ow == outW_ && oh == outH_) {
      // The frame the window already shows, and nothing asked for it again.
      return 0;
    }
    const uint8_t* src = static_cast<const uint8_t*>(pixels);
    // An unchanged frame's rows are already in the shadow (and the texture).
    const int32_t changed = unchanged && !first_ ? 0 : CopyChangedRuns(src, pitch, height, static_cast<size_t>(rowBytes_), first_,
                                                                       [&](int32_t start, int32_t end) {
      SDL_Rect r{0, start, width, end - start};
      SDL_UpdateTexture(texture_, &r, src + static_cast<size_t>(start) * pitch, pitch);
    });
    first_ = false;
    SDL_Rect dst{0, 0, width, height};
    if (ow > 0 && oh > 0 && (ow != width || oh != height)) {
      // Keep the aspect; the device already letterboxes game states itself.
      double s = std::min(static_cast<double>(ow) / width, static_cast<double>(oh) / height);
      dst.w = static_cast<int>(width * s);
      dst.h = static_cast<int>(height * s);
      dst.x = (ow - dst.w) / 2;
      dst.y = (oh - dst.h) / 2;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
    shown_ = true;
    exposures_ = exposures;
    outW_ = ow;
    outH_ = oh;
    return changed;
  }

 private:
  // Copies into the shadow the runs of rows of src that differ from it
  // (every row when `all`), calling run(first, end) for each run; returns the
  // rows copied.
  template <typename Run>
  int32_t CopyChangedRuns(const uint8_t* src, int32_t pitch, int32_t height, size_t rowBytes, bool all, Run&& run) {
    auto differs = [&](int32_t y) {
      return all || std::memcmp(&shadow_[static_cast<size_t>(y) * rowBytes], src + static_cast<size_t>(y) * pitch,
                                rowBytes) != 0;
    };
    int32_t changed = 0;
    for (int32_t y = 0; y < height;) {
      if (!differs(y)) {
        ++y;
        continue;
      }
      const int32_t start = y;
      for (; y < height && differs(y); ++y)
        std::memcpy(&shadow_[static_cast<size_t>(y) * rowBytes], src + static_cast<size_t>(y) * pitch, rowBytes);
      run(start, y);
      changed += y - start;
    }
    return changed;
  }

  // The window's own pixels, while they are the frame's size and form: the
  // rows that changed are copied in and shown. -1 when the window cannot be
  // shown this way (then never again: the renderer takes over).
  int32_t PresentToSurface(SDL_Window* w, const void* pixels, int32_t width, int32_t height, int32_t pitch,
                           GpuFormat format, bool unchanged) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    if (ww != width || wh != height || (format != GPUFMT_X8R8G8B8 && format != GPUFMT_A8R8G8B8)) {
      if (ww > 0 && wh > 0) noSurface_ = true;  // scaled (a minimised window reports nothing: wait)
      return ww > 0 && wh > 0 ? -1 : 0;
    }
    // The window's pixels in memory of our own, shown by the windowing
    // system's own copy: not a texture of a GL context made for them.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    SDL_Surface* surface = SDL_GetWindowSurface(w);
    if (!surface || surface->w != width || surface->h != height ||
        (surface->format->format != SDL_PIXELFORMAT_RGB888 && surface->format->format != SDL_PIXELFORMAT_ARGB8888)) {
      noSurface_ = true;
      return -1;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const bool fresh = surface != surface_ || surfaceFirst_;  // a new surface holds nothing of ours
    const uint32_t exposures = PlatWindow_Exposures(window_);
    if (unchanged && !fresh && exposures == exposures_) return 0;
    if (shadow_.size() != rowBytes * static_cast<size_t>(height)) shadow_.assign(rowBytes * static_cast<size_t>(height), 0);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
      noSurface_ = true;
      return -1;
    }
    const uint8_t* src = static_cast<const uint8_t*>(pixels);
    auto* dst = static_cast<uint8_t*>(surface->pixels);
    rects_.clear();
    const int32_t changed = unchanged && !fresh ? 0 : CopyChangedRuns(src, pitch, height, rowBytes, fresh,
                                                                      [&](int32_t start, int32_t end) {
      for (int32_t y = start; y < end; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * surface->pitch, src + static_cast<size_t>(y) * pitch, rowBytes);
      rects_.push_back(SDL_Rect{0, start, width, end - start});
    });
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    int shown = 0;
    if (exposures != exposures_ || fresh) shown = SDL_UpdateWindowSurface(w);
    else if (!rects_.empty()) shown = SDL_UpdateWindowSurfaceRects(w, rects_.data(), static_cast<int>(rects_.size()));
    if (shown != 0) {
      noSurface_ = true;
      return -1;
    }
    surface_ = surface;
    surfaceFirst_ = false;
    exposures_ = exposures;
    return changed;
  }

  PlatWindow* window_;
  bool noSurface_ = false;      // the window needs the renderer
  SDL_Surface* surface_ = nullptr;  // the window surface last written (its pixels hold shadow_)
  bool surfaceFirst_ = true;
  std::vector<SDL_Rect> rects_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int32_t width_ = 0, height_ = 0, rowBytes_ = 0;
  GpuFormat format_ = GPUFMT_UNKNOWN;
  std::vector<uint8_t> shadow_;
  bool first_ = true;
  bool shown_ = false;  // the last frame was shown, at exposures_ and outW_ x outH_
  uint32_t exposures_ = 0;
  int outW_ = 0, outH_ = 0;
};

}  // namespace

GpuPresenter* GpuPresent_CreateSdl(void* window) { return new CSdlPresenter(static_cast<PlatWindow*>(window)); }

bool GpuPresent_WindowSize(void* window, int32_t* width, int32_t* height) {
  SDL_Window* w = PlatWindow_SdlHandle(static_cast<PlatWindow*>(window));
  if (!w) return false;
  int cw = 0, ch = 0;
  SDL_GetWindowSize(w, &cw, &ch);
  if (cw <= 0 || ch <= 0) return false;
  *width = cw;
  *height = ch;
  return true;
}

GpuAdapterConfig Gpu_DefaultAdapter() {
  GpuAdapterConfig a;
  a.backBufferFormats = {GPUFMT_X8R8G8B8, GPUFMT_R5G6B5, GPUFMT_X1R5G5B5};
  a.textureFormats = {GPUFMT_A8R8G8B8, GPUFMT_X8R8G8B8, GPUFMT_R5G6B5,  GPUFMT_X1R5G5B5,
                      GPUFMT_A1R5G5B5, GPUFMT_A4R4G4B4, GPUFMT_X4R4G4B4, GPUFMT_R8G8B8};
  SDL_DisplayMode dm;
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.w > 0 && dm.h > 0) {
    a.desktop = GpuDisplayMode{dm.w, dm.h, dm.refresh_rate, FormatOfBits(SDL_BITSPERPIXEL(dm.format))};
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) == 0)
        a.modes.push_back(GpuDisplayMode{m.w, m.h, m.refresh_rate, FormatOfBits(SDL_BITSPERPIXEL(m.format))});
    }
  }
  if (a.modes.empty()) {
    const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
    for (const auto& s : sizes) a.modes.push_back(GpuDisplayMode{s[0], s[1], 60, a.desktop.format});
  }
  return a;
}
