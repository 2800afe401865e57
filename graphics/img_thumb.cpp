/*
 * Builds thumbnail files completely in memory and puts them in place by writing a temporary file
 * and renaming it. A whole image is packed row by row behind a fresh header. A piece is merged
 * into the existing file, which is read, extended to the canvas size if needed, patched and
 * written back in full. Both writers resolve the game path first and use the same header layout.
 */
#include "graphics/img_thumb.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/base/file_layer.h"
#include "graphics/img_format.h"

namespace {

// Stores the low byte first whatever the host's byte order, matching ImgFormat::Read32.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Game names use backslashes and match case-insensitively; the file layer
// maps them (and absolute paths) onto the real file.
bool RealPath(const std::string& name, std::string* real) { return File_ResolvePath(name.c_str(), false, real); }

bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the test brings out errors of buffered writes, so an incomplete temporary
    // file is removed and never renamed over the target.
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  // The inner scope has closed the stream by now; Windows would refuse to rename a file that is
  // still open.
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp, ec);
  return !ec;
}

}  // namespace

void Img_MakeThumHeader(uint32_t width, uint32_t height, uint8_t out[kThumHeaderSize]) {
  std::memcpy(out, "THUM", 4);
  Put32(out + 4, 0);
  Put32(out + 8, width);
  Put32(out + 12, height);
}

bool Img_WriteThumFile(const std::string& path, uint32_t width, uint32_t height, const uint32_t* pixels,
                       size_t pitchPixels) {
  if (!ImgFormat::SizeAllowed(width, height) || !pixels || pitchPixels < width) return false;
  std::string real;
  if (!RealPath(path, &real)) return false;
  std::vector<uint8_t> bytes(kThumHeaderSize + static_cast<size_t>(width) * height * 4);
  Img_MakeThumHeader(width, height, bytes.data());
  // Copied by rows because the source pitch may be larger than the width, while the file has no
  // padding.
  for (size_t row = 0; row < height; ++row)
    std::memcpy(bytes.data() + kThumHeaderSize + row * width * 4, pixels + row * pitchPixels,
                static_cast<size_t>(width) * 4);
  return WriteReplacing(real, bytes);
}

bool Img_WriteThumbnailRows(const std::string& path, uint32_t canvasWidth, uint32_t canvasHeight,
                            const uint32_t* pixels, uint32_t width, uint32_t height, size_t pitchPixels, int x, int y) {
  if (!ImgFormat::SizeAllowed(canvasWidth, canvasHeight) || !pixels || pitchPixels < width) return false;
  const size_t canvasBytes = kThumHeaderSize + static_cast<size_t>(canvasWidth) * canvasHeight * 4;
  std::string real;
  if (!RealPath(path, &real)) return false;
  std::vector<uint8_t> file;
  std::error_code ec;
  if (std::filesystem::exists(real, ec)) {
    if (!ReadWhole(real, &file)) return false;
  }
  // Less than a header is discarded and rebuilt. A longer but incomplete file keeps its bytes and
  // is padded with zeros, and one beyond the canvas size keeps its tail.
  if (file.size() < kThumHeaderSize) {
    file.assign(canvasBytes, 0);
    Img_MakeThumHeader(canvasWidth, canvasHeight, file.data());
  } else if (file.size() < canvasBytes) {
    file.resize(canvasBytes, 0);
  }

  // Clip the piece to the canvas.
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  // The sums are 64-bit so that x + width cannot overflow. With x = -10, width 100 and a canvas 80
  // wide, columns 0 to 79 are written from source column 10 onward.
  const int64_t right = std::min<int64_t>(int64_t{x} + width, canvasWidth);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + height, canvasHeight);
  for (int64_t cy = top; cy < bottom; ++cy) {
    if (left >= right) break;
    const uint32_t* src = pixels + static_cast<size_t>(cy - y) * pitchPixels + static_cast<size_t>(left - x);
    // Rows are spaced by canvasWidth, not by the width in the file's header, so pieces of one file
    // must be written with the same canvas size.
    uint8_t* dst = file.data() + kThumHeaderSize + (static_cast<size_t>(cy) * canvasWidth + left) * 4;
    std::memcpy(dst, src, static_cast<size_t>(right - left) * 4);
  }
  return WriteReplacing(real, file);
}
