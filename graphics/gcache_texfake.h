#pragma once
// The test double of the graphic cache's texture factory: textures are plain
// memory that keeps what was uploaded, so tests can check tile contents,
// count creations and releases, and make the n-th creation fail.
//
// One fake is installed at a time (Install / Uninstall, or the destructor).
#include <cstdint>
#include <vector>

#include "core/base/sys_util.h"

class CGpuTexture;

struct FakeUpload {
  const CGpuTexture* texture;
  Rect rect;  // source rectangle in block coordinates
};

class CFakeTexFactory {
 public:
  CFakeTexFactory();
  ~CFakeTexFactory();
  CFakeTexFactory(const CFakeTexFactory&) = delete;
  CFakeTexFactory& operator=(const CFakeTexFactory&) = delete;

  void Install();
  void Uninstall();

  // Creation number n (counted from 0 since Install) and every later one fail; -1: none.
  void FailFrom(int32_t n) { failFrom_ = n; }
  void SetRenderTargetMode(int32_t mode) { renderTargetMode_ = mode; }

  int32_t created() const { return created_; }
  int32_t live() const;  // textures not yet released
  const std::vector<FakeUpload>& uploads() const { return uploads_; }
  void ClearUploads() { uploads_.clear(); }

  // Size and pixel of a texture this fake made (0 outside it or for another object).
  static int32_t Width(const CGpuTexture* texture);
  static int32_t Height(const CGpuTexture* texture);
  static uint32_t Pixel(const CGpuTexture* texture, int32_t x, int32_t y);
  static bool IsRenderTarget(const CGpuTexture* texture);

 private:
  friend struct FakeTexHooks;
  int32_t failFrom_ = -1;
  int32_t renderTargetMode_ = 0;
  int32_t created_ = 0;
  std::vector<FakeUpload> uploads_;
};
