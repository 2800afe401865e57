// Image buffers and the image worker thread.
#include "graphics/img_buffer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/base/def_records.h"
#include "core/base/sys_util.h"
#include "graphics/gcache.h"
#include "graphics/gdef_table.h"
#include "graphics/gdraw.h"
#include "graphics/img_decode.h"
#include "graphics/img_format.h"
#include "graphics/img_thumb.h"
#include "graphics/pix_blend.h"
#include "graphics/pix_composite.h"
#include "platform/plat_thread.h"

// The lock that guards a buffer's pending count, and the wake-up of those
// who wait for it to reach 0.
struct ImageBufferState {
  std::mutex mutex;
  std::condition_variable drained;
  // Counts queued operations that name this buffer as target or as copy source. Queue raises it
  // before the post and Finish lowers it. It is read and written under mutex.
  int32_t pending = 0;
};

namespace {

// ============================================================================
// [State]
// ============================================================================
struct BufferList {
  std::mutex mutex;  // guards the links; never held while waiting
  // A listed buffer has a non-zero key. Order is creation order, so head is the oldest.
  ImageBuffer* head = nullptr;
  ImageBuffer* tail = nullptr;
  int32_t count = 0;
};
BufferList& List() {
  // Built on first use, so the list is ready whichever caller comes first. W() does the same for
  // the worker.
  static BufferList list;
  return list;
}

// (a x b) >> 8 for the glyph blend.
int32_t g_MulTable[256][256];
bool g_MulTableBuilt = false;

struct Worker {
  CThread* thread = nullptr;
  // True from the end of Img_StartWorker until Img_StopWorker has drained the queue. While it is
  // false, Packet and Post refuse work and Img_WaitPending returns at once.
  std::atomic<bool> running{false};
  std::atomic<bool> quit{false};
  std::mutex holdMutex;
  std::condition_variable holdCv;
  // Guarded by holdMutex. While it is set, the worker takes one packet and then sleeps on holdCv
  // before running it.
  bool held = false;
  std::atomic<uint64_t> opsDone{0};
};
Worker& W() {
  static Worker w;
  return w;
}
std::atomic<uint64_t> g_BlockedWaits{0};

// A packet of message 0x508: freed by the worker (or by the stop that drops it).
struct ImageOpPacket {
  int32_t op = 0;
  // For kImgOpCopy this is an ImageBuffer, for the file, text and thumbnail operations a char
  // pointer. Run and Finish cast it by op alone, so the two must agree.
  void* data = nullptr;  // source buffer, or an owned copy of a name or text
  ImageBuffer* target = nullptr;
  int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, i = 0;
  std::string text;  // the owned copy data points at
};

// Each thread has its own copy, and WorkerBody sets it on the worker. Img_WaitPending reads it so
// that the worker does not wait for counts which it alone would lower.
thread_local bool t_OnWorker = false;
bool OnWorker() { return t_OnWorker; }

// ============================================================================
// [Pixels]
// ============================================================================
bool SizeOk(int64_t w, int64_t h) {
  // The 64-bit parameters let a caller pass sums or products without wrapping, and the area is
  // multiplied only after both sides are known to be within kMaxDimension. The area limit is
  // separate: two allowed sides can still be refused together.
  return w >= 1 && h >= 1 && w <= int64_t(ImgFormat::kMaxDimension) && h <= int64_t(ImgFormat::kMaxDimension) &&
         uint64_t(w) * uint64_t(h) <= ImgFormat::kMaxPixels;
}

// Block pointer of image pixel (x, y).
uint32_t* At(const ImageBuffer* b, int32_t x, int32_t y) {
  // The block may carry a border around the picture, and coordinates do not count it. With border
  // 1 and stride 102, pixel (0, 0) is element 103 of the block. Nothing is checked here, so
  // callers clip first.
  return b->pixels + size_t(y + b->border) * size_t(b->stride) + size_t(x + b->border);
}
int32_t PitchBytes(const ImageBuffer* b) { return b->stride * 4; }

// A file buffer's first write: its own copy of the shared block, so the
// entry's other holders (and later loads of the same file) keep theirs.
bool MakeWritable(ImageBuffer* b) {
  if (!b || !b->pixels) return false;
  // A block that is already owned is kept, so repeated writes cost one copy at most.
  if (b->ownsPixels) return true;
  // The border is copied along with the picture, so stride and border stay valid for the new block
  // and At needs no change.
  const size_t rows = size_t(b->imageHeight + 2 * b->border);
  const size_t n = rows * size_t(b->stride);
  auto* copy = static_cast<uint32_t*>(Img_Alloc(n * 4));
  // Failure leaves the buffer as it was, still reading the shared block.
  if (!copy) return false;
  std::memcpy(copy, b->pixels, n * 4);
  // The reference is dropped after the copy, because until then it is what keeps the source pixels
  // alive. Callers must read b->pixels again afterwards, since the block has moved.
  if (b->entry) Tex_Release(b->entry);
  b->entry = nullptr;
  b->pixels = copy;
  b->ownsPixels = true;
  return true;
}

// Clips a w x h rectangle from (sx, sy) of a picture sw x sh to (dx, dy) of
// a picture dw x dh. False when nothing is left.
bool Clip(int32_t* dx, int32_t* dy, int32_t* w, int32_t* h, int32_t* sx, int32_t* sy, int32_t dw, int32_t dh,
          int32_t sw, int32_t sh) {
  return Tex_ClipCopy(dx, dy, w, h, sx, sy, dw, dh, sw, sh);
}

// The used part of the source (its source point and size), cut to its picture.
bool SourcePart(const ImageBuffer* s, int32_t* sx, int32_t* sy, int32_t* w, int32_t* h) {
  *sx = s->sourceX;
  *sy = s->sourceY;
  *w = s->width;
  *h = s->height;
  // A start point outside the picture leaves nothing to use. Otherwise the size is cut: in a
  // picture 100 wide, sourceX 80 with width 50 gives 20 columns.
  if (*sx < 0 || *sy < 0 || *sx >= s->imageWidth || *sy >= s->imageHeight) return false;
  *w = std::min(*w, s->imageWidth - *sx);
  *h = std::min(*h, s->imageHeight - *sy);
  return *w > 0 && *h > 0;
}

// ============================================================================
// [Records]
// ============================================================================
ImageBuffer* NewBuffer(int32_t kind, int32_t key) {
  auto* b = new (std::nothrow) ImageBuffer;
  if (!b) return nullptr;
  // The state is a separate allocation, so a failure here has to give back the buffer as well.
  // Every buffer that leaves this function has a state, which Raise, Lower and the waits rely on.
  b->state = new (std::nothrow) ImageBufferState;
  if (!b->state) {
    delete b;
    return nullptr;
  }
  b->kind = kind;
  b->key = key;
  return b;
}

void Link(ImageBuffer* b) {
  // Key 0 means unlisted: Img_FindById cannot return such a buffer and Img_FreeAll does not reach
  // it, so its holder has to free it.
  if (!b || b->key == 0) return;
  BufferList& l = List();
  std::lock_guard<std::mutex> g(l.mutex);
  b->prev = l.tail;
  b->next = nullptr;
  if (l.tail) l.tail->next = b;
  else l.head = b;
  l.tail = b;
  ++l.count;
}

// True when it was listed.
bool Unlink(ImageBuffer* b) {
  BufferList& l = List();
  std::lock_guard<std::mutex> g(l.mutex);
  bool listed = false;
  // The links alone cannot tell whether b is listed: a sole entry has null prev and next, just as
  // an unlisted buffer does. Without the walk, unlinking an unlisted buffer would clear head and
  // tail.
  for (ImageBuffer* p = l.head; p; p = p->next)
    if (p == b) listed = true;
  if (!listed) return false;
  if (b->prev) b->prev->next = b->next;
  else l.head = b->next;
  if (b->next) b->next->prev = b->prev;
  else l.tail = b->prev;
  b->prev = b->next = nullptr;
  --l.count;
  return true;
}

void Destroy(ImageBuffer* b) {
  // Neither waits nor unlinks, so the caller must have done both where they apply (see Img_Free).
  // A buffer gives back either its cache reference or its own block; MakeWritable switches from
  // the first to the second.
  if (b->entry) Tex_Release(b->entry);
  if (b->ownsPixels) Img_Free(b->pixels);
  delete b->state;
  delete b;
}

void Raise(ImageBuffer* b) {
  std::lock_guard<std::mutex> g(b->state->mutex);
  ++b->state->pending;
}
void Lower(ImageBuffer* b) {
  {
    std::lock_guard<std::mutex> g(b->state->mutex);
    // The count stops at 0, so a lowering without a matching raise cannot make it negative.
    if (b->state->pending > 0) --b->state->pending;
  }
  b->state->drained.notify_all();
}

// ============================================================================
// [Text]
// ============================================================================
constexpr uint16_t kDashFirst = 0xFF64;
// Stands inside a run of dashes, and also for a dash that has no neighbour.
constexpr uint16_t kDashInner = 0xFF65;
constexpr uint16_t kDashLast = 0xFF66;
constexpr int32_t kCustomPair = 11;

// The second byte, 0x5C, is also the backslash. Img_DrawText therefore steps over whole
// characters, so that this trail byte is not taken for the start of an escape.
bool IsDash(const uint8_t* p) { return p[0] == 0x81 && p[1] == 0x5C; }

}  // namespace

ImgTextHooks& Img_TextHooks() {
  // One set of hooks for the process. Img_DrawText also runs on the worker, so the hooks should be
  // in place before text is queued.
  static ImgTextHooks hooks;
  return hooks;
}

ImgThumbHooks& Img_ThumbHooks() {
  // Queued thumbnails call these hooks on the posting thread; the worker gets the finished path
  // and canvas size in the packet.
  static ImgThumbHooks hooks;
  return hooks;
}

// ============================================================================
// [Life]
// ============================================================================
void Img_Init() {
  if (!g_MulTableBuilt) {
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) g_MulTable[a][b] = (a * b) >> 8;
    g_MulTableBuilt = true;
  }
  // Runs on every call, not just the first: each listed buffer is freed, and pointers to them held
  // elsewhere become invalid.
  Img_FreeAll();
}

void Img_FreeAll() {
  for (;;) {
    ImageBuffer* b = nullptr;
    {
      // The lock covers just the read of head. Img_Free may wait for the worker and then locks the
      // same mutex in Unlink, so holding it across that call would deadlock. Each pass removes one
      // listed buffer, which ends the loop.
      std::lock_guard<std::mutex> g(List().mutex);
      b = List().head;
    }
    if (!b) break;
    Img_Free(b);
  }
}

int32_t Img_ListedCount() {
  std::lock_guard<std::mutex> g(List().mutex);
  return List().count;
}

// ============================================================================
// [Creation]
// ============================================================================
namespace {

GraphicCacheEntry* LoadShared(const char* name, int32_t filter, int32_t layerCount, const GraphicDefListEntry* layers,
                              uint32_t** pixels, int32_t* w, int32_t* h) {
  void* px = nullptr;
  GraphicCacheEntry* e =
      Tex_LoadGraphic(kTexShared, name, &px, w, h, nullptr, nullptr, nullptr, nullptr, filter, layerCount, layers);
  if (!e) return nullptr;
  // Only plain bordered pictures are accepted, because Img_LoadFile sets border to 1 without
  // asking. One pixel on each side means that a picture 100 wide needs a stride of at least 102. A
  // refused entry is released here, so the caller owns a reference only on success.
  if (!px || (e->flags & kTexMask) || (e->flags & kTexNoBorder) || e->stride < *w + 2) {
    Tex_Release(e);
    return nullptr;
  }
  *pixels = static_cast<uint32_t*>(px);
  return e;
}

bool HasExtension(const char* name) {
  // The dot must come after the last backslash and have something behind it: "dir.x\name" and
  // "name." both count as having no extension.
  const char* dot = std::strrchr(name, '.');
  const char* sep = std::strrchr(name, '\\');
  return dot && (!sep || dot > sep) && dot[1] != 0;
}

}  // namespace

ImageBuffer* Img_LoadFile(const char* name, int32_t key) {
  // The limit leaves room for a four-character extension and the terminator when one is added
  // below.
  if (!name || !name[0] || std::strlen(name) >= kTexNameMax - 5) return nullptr;
  ImageBuffer* b = NewBuffer(kImgKindFile, key);
  if (!b) return nullptr;
  uint32_t* px = nullptr;
  int32_t w = 0, h = 0;
  GraphicCacheEntry* e = nullptr;
  auto* def = new (std::nothrow) GraphicDef;
  // A graphic definition wins over a file of the same name. If it is found but has no source file,
  // or that file fails to load, the load fails; the name is not then tried as a file. If def could
  // not be allocated, the name is treated as a file.
  if (def && Tex_FindGraphicDef(name, def)) {
    if (def->sourceFile[0])
      e = LoadShared(def->sourceFile, def->colorFilter, def->blendCount, def->blend, &px, &w, &h);
    if (e) {
      b->blendCode = uint32_t(def->blendCode);
      // Without the flag the buffer is opaque. With it, a value outside 0 to 255 is pulled to the
      // nearer end.
      b->alpha = (def->setFlags & kGdfAlpha) ? std::clamp(def->alpha, 0, 255) : 255;
      if (def->setFlags & kGdfXPos) b->x = int32_t(def->xPos);
      if (def->setFlags & kGdfYPos) b->y = int32_t(def->yPos);
      b->width = w;
      b->height = h;
      // The rectangle is x, y, width, height. The sums are made in 64 bits so that large values
      // cannot wrap past the test: x 90 with width 20 reaches 110 and is refused in a picture 100
      // wide.
      if (def->setFlags & kGdfFilePos) {
        const int32_t* r = def->filePos;
        // A source rectangle that leaves the picture is refused.
        if (r[0] < 0 || r[1] < 0 || r[2] < 1 || r[3] < 1 || int64_t(r[0]) + r[2] > w || int64_t(r[1]) + r[3] > h) {
          Tex_Release(e);
          e = nullptr;
        } else {
          b->sourceX = r[0];
          b->sourceY = r[1];
          b->width = r[2];
          b->height = r[3];
        }
      }
    }
  } else if (HasExtension(name)) {
    e = LoadShared(name, kTexFilterNone, 0, nullptr, &px, &w, &h);
  } else {
    // The first extension that loads wins, so name.epa hides name.tga and name.bmp.
    for (const char* ext : {".epa", ".tga", ".bmp"}) {
      const std::string full = std::string(name) + ext;
      if ((e = LoadShared(full.c_str(), kTexFilterNone, 0, nullptr, &px, &w, &h))) break;
    }
  }
  delete def;
  if (!e) {
    Destroy(b);
    return nullptr;
  }
  // Still 0 when no definition set the size, and then the whole picture is used.
  if (b->width == 0) {
    b->width = w;
    b->height = h;
  }
  // The reference taken by LoadShared passes to the buffer. The pixels still belong to the cache
  // and are shared, so every write has to go through MakeWritable first.
  b->entry = e;
  b->pixels = px;
  b->stride = e->stride;
  b->border = 1;
  b->imageWidth = w;
  b->imageHeight = h;
  b->fromFile = true;
  // Linked last, so that Img_FindById cannot hand out a half-filled buffer.
  Link(b);
  return b;
}

ImageBuffer* Img_CreateBlank(const GraphicCacheEntry* graphic, int32_t x, int32_t y, int32_t width,
                             int32_t height, int32_t key) {
  if (!SizeOk(width, height)) return nullptr;
  // With a graphic, x and y are both the point to copy from and the buffer's position. Without one
  // they are the position alone, and any value is accepted.
  if (graphic) {
    if (!graphic->pixels || (graphic->flags & kTexMask)) return nullptr;
    if (x < 0 || y < 0 || int64_t(x) + width > graphic->width || int64_t(y) + height > graphic->height)
      return nullptr;
  }
  ImageBuffer* b = NewBuffer(kImgKindBlank, key);
  if (!b) return nullptr;
  b->pixels = static_cast<uint32_t*>(Img_Alloc(size_t(width) * size_t(height) * 4));
  if (!b->pixels) {
    Destroy(b);
    return nullptr;
  }
  b->ownsPixels = true;
  b->width = b->imageWidth = width;
  b->height = b->imageHeight = height;
  b->stride = width;
  b->x = x;
  b->y = y;
  if (graphic) {
    // Img_LoadFile on the worker uses the same cache, so the rows are copied under its lock.
    CLockGuard lock(Tex_CacheLock());
    // Source rows and columns shift by one when the graphic has a border. The new block has none,
    // so its rows lie width pixels apart.
    const int32_t gb = (graphic->flags & kTexNoBorder) ? 0 : 1;
    const auto* src = static_cast<const uint32_t*>(graphic->pixels);
    for (int32_t r = 0; r < height; ++r)
      std::memcpy(b->pixels + size_t(r) * width, src + size_t(y + r + gb) * graphic->stride + size_t(x + gb),
                  size_t(width) * 4);
  }
  Link(b);
  return b;
}

ImageBuffer* Img_FindById(int32_t key) {
  if (key == 0) return nullptr;
  std::lock_guard<std::mutex> g(List().mutex);
  // Keys are not checked for duplicates. Link adds at the tail, so the oldest buffer with the key
  // is returned.
  for (ImageBuffer* b = List().head; b; b = b->next)
    if (b->key == key) return b;
  return nullptr;
}

void Img_Free(ImageBuffer* buffer) {
  if (!buffer) return;
  // The order matters: queued packets hold raw pointers to this buffer, so they must be finished
  // before its memory goes. Unlink comes before Destroy so that the list does not point at freed
  // memory.
  Img_WaitPending(buffer);
  Unlink(buffer);
  Destroy(buffer);
}

void Img_SetPosition(ImageBuffer* buffer, int32_t x, int32_t y) {
  if (!buffer) return;
  // Does not wait for queued operations. Img_QueueSetPosition makes the same change in order with
  // them.
  buffer->x = x;
  buffer->y = y;
}

void Img_Move(ImageBuffer* buffer, int32_t dx, int32_t dy) {
  if (!buffer) return;
  buffer->x += dx;
  buffer->y += dy;
}

// ============================================================================
// [Graphics]
// ============================================================================
bool Img_CopyFromGraphic(ImageBuffer* buffer, const GraphicCacheEntry* graphic, int32_t x, int32_t y) {
  if (!buffer || !graphic || buffer->kind != kImgKindBlank) return false;
  Img_WaitPending(buffer);
  if (!graphic->pixels || (graphic->flags & kTexMask)) return false;
  int32_t sx = 0, sy = 0, w = 0, h = 0;
  // The buffer's used part decides how much is copied; x and y are where that part starts in the
  // graphic, and it must fit there whole. Nothing is cut to the graphic.
  if (!SourcePart(buffer, &sx, &sy, &w, &h)) return false;
  if (x < 0 || y < 0 || int64_t(x) + w > graphic->width || int64_t(y) + h > graphic->height) return false;
  {
    CLockGuard lock(Tex_CacheLock());
    const int32_t gb = (graphic->flags & kTexNoBorder) ? 0 : 1;
    const auto* src = static_cast<const uint32_t*>(graphic->pixels);
    for (int32_t r = 0; r < h; ++r)
      std::memcpy(At(buffer, sx, sy + r), src + size_t(y + r + gb) * graphic->stride + size_t(x + gb),
                  size_t(w) * 4);
  }
  // Remembering the source point lets Img_DrawIntoGraphic put the part back where it came from.
  buffer->x = x;
  buffer->y = y;
  return true;
}

bool Img_DrawIntoGraphic(GraphicCacheEntry* graphic, ImageBuffer* buffer) {
  if (!graphic || !buffer) return false;
  Img_WaitPending(buffer);
  // A shared entry's pixels may be in use by other holders, so it is not drawn into.
  if (graphic->flags & kTexShared) return false;
  int32_t sx = 0, sy = 0, w = 0, h = 0;
  if (!SourcePart(buffer, &sx, &sy, &w, &h)) return false;
  // The buffer's block holds the part at (sx, sy) of its picture.
  return Tex_WritePixelsUpload(graphic, buffer->x, buffer->y, w, h, buffer->pixels, sx + buffer->border,
                               sy + buffer->border, PitchBytes(buffer));
}

bool Img_WritePixels(ImageBuffer* buffer, const uint32_t* pixels, int32_t pitchBytes) {
  if (!buffer || !pixels) return false;
  Img_WaitPending(buffer);
  // Done before any write, since a file buffer would otherwise change the cached picture for its
  // other holders.
  if (!MakeWritable(buffer)) return false;
  int32_t sx = 0, sy = 0, w = 0, h = 0;
  if (!SourcePart(buffer, &sx, &sy, &w, &h)) return false;
  const auto* src = reinterpret_cast<const uint8_t*>(pixels);
  // Row 0 of pixels lands on the top-left of the used part, not of the whole picture. The rest of
  // the picture is left alone.
  for (int32_t r = 0; r < h; ++r) std::memcpy(At(buffer, sx, sy + r), src + size_t(r) * pitchBytes, size_t(w) * 4);
  return true;
}

// ============================================================================
// [Worker operations]
// ============================================================================
namespace {
void WaitUnlessWorker(ImageBuffer* b) {
  // While an operation runs, its own count is still raised, so a wait on the worker would be for
  // itself. Other threads wait, which lets the same functions be called directly or from Run.
  if (b && !OnWorker()) Img_WaitPending(b);
}
}  // namespace

void Img_CopyPixels(ImageBuffer* target, ImageBuffer* source, int32_t mode) {
  // Copying a buffer to itself and unknown modes are ignored.
  if (!target || !source || target == source || mode < kImgCopyAll || mode > kImgCopyFromTarget) return;
  WaitUnlessWorker(target);
  WaitUnlessWorker(source);
  if (!target->pixels || !source->pixels || !MakeWritable(target)) return;
  // The rectangle starts at (0, 0) in both pictures, and two modes move one side of it:
  // kImgCopyAtSource places it at the source's position on the target, and kImgCopyFromTarget
  // reads the source from the target's position. The clip then cuts what falls outside either
  // picture.
  int32_t w = std::min(source->width, target->width);
  int32_t h = std::min(source->height, target->height);
  int32_t tx = 0, ty = 0, sx = 0, sy = 0;
  if (mode == kImgCopyAtSource) {
    tx = source->x;
    ty = source->y;
  } else if (mode == kImgCopyFromTarget) {
    sx = target->x;
    sy = target->y;
  }
  if (!Clip(&tx, &ty, &w, &h, &sx, &sy, target->imageWidth, target->imageHeight, source->imageWidth,
            source->imageHeight))
    return;
  for (int32_t r = 0; r < h; ++r) {
    uint32_t* d = At(target, tx, ty + r);
    const uint32_t* s = At(source, sx, sy + r);
    switch (mode) {
      case kImgCopyColour:
        // Takes the colour and keeps the target's alpha: 0x80112233 under 0xFF445566 becomes
        // 0x80445566.
        for (int32_t c = 0; c < w; ++c) d[c] = (d[c] & 0xFF000000u) | (s[c] & 0x00FFFFFFu);
        break;
      case kImgCopyAlpha:
        // Takes the alpha and keeps the target's colour: 0x80112233 under 0xFF445566 becomes
        // 0xFF112233.
        for (int32_t c = 0; c < w; ++c) d[c] = (d[c] & 0x00FFFFFFu) | (s[c] & 0xFF000000u);
        break;
      default: std::memmove(d, s, size_t(w) * 4); break;
    }
  }
}

namespace {
// The source's used part at its position on the target: the rectangle in
// both blocks. False when nothing of it lands on the target.
bool Placement(ImageBuffer* target, ImageBuffer* source, int32_t* dx, int32_t* dy, int32_t* sx, int32_t* sy,
               int32_t* w, int32_t* h) {
  if (!SourcePart(source, sx, sy, w, h)) return false;
  *dx = source->x;
  *dy = source->y;
  // The part may not reach past its picture, so clip against the part itself.
  int32_t px = *sx, py = *sy;
  // The far edges passed are those of the used part: one that starts at column 10 and is 20 wide
  // ends at 30, even in a picture 100 wide. At x = -5 it then starts at column 15 with 15 columns
  // left.
  const bool ok = Clip(dx, dy, w, h, &px, &py, target->imageWidth, target->imageHeight, *sx + *w, *sy + *h);
  *sx = px;
  *sy = py;
  return ok;
}
}  // namespace

void Img_Compose(ImageBuffer* target, ImageBuffer* source) {
  if (!target || !source || target == source) return;
  WaitUnlessWorker(target);
  WaitUnlessWorker(source);
  if (source->alpha <= 0 || !target->pixels || !source->pixels) return;
  // The source's blend code chooses the kernel. A code without a kernel draws nothing.
  PixBlendKernel kernel = Pix_KernelForBlendCode(source->blendCode);
  if (!kernel) return;
  int32_t dx, dy, sx, sy, w, h;
  // MakeWritable comes last, so a source that lands off the target does not cost a file buffer its
  // shared block. It also comes before target->pixels is passed on, because it may replace that
  // block.
  if (!Placement(target, source, &dx, &dy, &sx, &sy, &w, &h) || !MakeWritable(target)) return;
  kernel(target->pixels, dx + target->border, dy + target->border, w, h, PitchBytes(target), source->pixels,
         sx + source->border, sy + source->border, PitchBytes(source), source->alpha);
}

void Img_BlendAlpha(ImageBuffer* target, ImageBuffer* source, int32_t mode) {
  if (!target || !source || target == source) return;
  WaitUnlessWorker(target);
  WaitUnlessWorker(source);
  // Here the source's alpha value is just a switch: 0 or less draws nothing, and anything above is
  // not passed to Pix_Composite. The mode decides the result.
  if (source->alpha <= 0 || !target->pixels || !source->pixels || mode < 0 || mode >= kPixCompositeModeCount)
    return;
  int32_t dx, dy, sx, sy, w, h;
  if (!Placement(target, source, &dx, &dy, &sx, &sy, &w, &h) || !MakeWritable(target)) return;
  Pix_Composite(target->pixels, dx + target->border, dy + target->border, PitchBytes(target), source->pixels,
                sx + source->border, sy + source->border, PitchBytes(source), w, h, mode);
}

void Img_DrawGlyph(ImageBuffer* buffer, int32_t x, int32_t y, uint16_t code, uint32_t colour, void* font,
                   int32_t size, int32_t fontKind) {
  const ImgTextHooks& hooks = Img_TextHooks();
  if (!buffer || !buffer->pixels || !hooks.glyph || size < 1 || size > 1024) return;
  // The high byte tells the width. Double-byte characters and the 0xFF00 custom codes have one and
  // take a full cell; a single-byte character takes half, rounded up, so size 15 gives 8 columns.
  const bool doubleWidth = (code >> 8) != 0;
  const int32_t gw = doubleWidth ? size : (size + 1) / 2;
  std::vector<uint8_t> coverage(size_t(gw) * size_t(size));
  if (!hooks.glyph(font, fontKind, size, code, doubleWidth, coverage.data(), gw)) return;
  // Asked for after the glyph hook has succeeded, so a failed glyph does not make a private copy.
  if (!MakeWritable(buffer)) return;
  if (!g_MulTableBuilt) Img_Init();
  const int32_t cb = int32_t(colour & 0xFF), cg = int32_t((colour >> 8) & 0xFF), cr = int32_t((colour >> 16) & 0xFF);
  for (int32_t r = 0; r < size; ++r) {
    const int32_t py = y + r;
    if (py < 0 || py >= buffer->imageHeight) continue;
    uint32_t* row = At(buffer, 0, py);
    const uint8_t* cov = coverage.data() + size_t(r) * gw;
    for (int32_t c = 0; c < gw; ++c) {
      const int32_t g = cov[c];
      const int32_t px = x + c;
      // Pixels with no coverage are skipped, so the target's colour and alpha survive around the
      // glyph. Columns outside the picture are skipped one by one, which lets a glyph hang over an
      // edge.
      if (g == 0 || px < 0 || px >= buffer->imageWidth) continue;
      const uint32_t d = row[px];
      // The two weights add up to 255 and each product is shifted down, so a channel cannot exceed
      // 254 or carry into its neighbour. With coverage 128, old value 200 and colour 100: 127 *
      // 200 >> 8 is 99, 128 * 100 >> 8 is 50, together 149.
      const int32_t inv = 255 - g;
      const uint32_t b = uint32_t(g_MulTable[inv][d & 0xFF] + g_MulTable[g][cb]);
      const uint32_t gg = uint32_t(g_MulTable[inv][(d >> 8) & 0xFF] + g_MulTable[g][cg]);
      const uint32_t rr = uint32_t(g_MulTable[inv][(d >> 16) & 0xFF] + g_MulTable[g][cr]);
      // Alpha becomes the coverage itself and replaces the old alpha. The top byte of colour is
      // not used.
      row[px] = (uint32_t(g) << 24) | (rr << 16) | (gg << 8) | b;
    }
  }
}

void Img_DrawText(ImageBuffer* buffer, const char* text, int32_t x, int32_t y, int32_t boxWidth, int32_t boxHeight,
                  int32_t pitch, int32_t linePitch, int32_t size, int32_t fontKind, uint32_t colour) {
  if (!buffer || !text || size < 1 || size > 1024) return;
  WaitUnlessWorker(buffer);
  const ImgTextHooks& hooks = Img_TextHooks();
  void* font = hooks.createFont ? hooks.createFont(fontKind, size) : nullptr;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  int32_t penX = x, penY = y;
  bool inRuby = false;
  bool prevDash = false;
  // Places the pen for the next character; false when the box is full.
  const auto place = [&]() {
    // Wraps when a full cell of size no longer fits, for half-width characters too. In a box 100
    // wide with size 20 and pitch 22, characters stand at 0, 22, 44 and 66; the next would end at
    // 108, so it starts a new line.
    if (int64_t(penX) + size > int64_t(x) + boxWidth) {
      penX = x;
      penY += linePitch;
    }
    return int64_t(penY) + size <= int64_t(y) + boxHeight;
  };
  const auto glyph = [&](uint16_t code, int32_t advance) {
    // False means that the box is full, and the callers below then stop the whole text. The pen
    // moves on even if Img_DrawGlyph drew nothing.
    if (!place()) return false;
    Img_DrawGlyph(buffer, penX, penY, code, colour, font, size, fontKind);
    penX += advance;
    return true;
  };
  while (p[0] != 0) {
    if (p[0] == '\\' && p[1] != 0) {
      const uint8_t e = p[1];
      prevDash = false;
      // These escapes are skipped and draw nothing; the pen stays where it is. p[1] is known to be
      // non-zero here, which matters because strchr would also match the terminator.
      if (std::strchr("CNRcnr\\", e)) {
        p += 2;
        continue;
      }
      if (e == 'F' || e == 'f') {
        p += 2;
        // At most one digit belongs to this escape; a second one is drawn as text.
        if (*p >= '0' && *p <= '9') ++p;
        continue;
      }
      if (e == 'G' || e == 'S' || e == 'g' || e == 's') {
        p += 2;
        int32_t n = 0;
        while (*p >= '0' && *p <= '9') {
          // Capped while reading, so long digit runs cannot overflow and the code built below
          // stays within 0xFF00 to 0xFFFF.
          n = std::min(n * 10 + (*p - '0'), 0xFF);
          ++p;
        }
        bool ok;
        if (n == kCustomPair) {
          // Wraps before the width test, so that the test sees the column where drawing will
          // start.
          if (!place()) break;
          // Both halves must fit on the line, otherwise one inner piece stands in. With box 100,
          // pitch 22 and size 20, a pair at 44 ends at 86 and is drawn; at 66 it would end at 108.
          if (int64_t(penX) + pitch + size <= int64_t(x) + boxWidth) {
            ok = glyph(kDashFirst, pitch) && glyph(kDashLast, pitch);
          } else {
            ok = glyph(kDashInner, pitch);
          }
        } else {
          ok = glyph(uint16_t(0xFF00 + n), pitch);
        }
        if (!ok) break;
        continue;
      }
      // Only the opening mark is skipped; the base text after it is drawn by the normal path until
      // a bar or closing brace.
      if (e == '{') {
        inRuby = true;
        p += 2;
        continue;
      }
    }
    // The skip moves by whole characters, because the second byte of a double-byte character can
    // equal the closing brace. It also stops at the end of the text if the brace is missing.
    if (inRuby && (p[0] == '|' || p[0] == '}')) {
      // The reading after the bar is not drawn.
      if (p[0] == '|')
        while (*p && *p != '}') p += Sys_IsSjisDoubleAt(reinterpret_cast<const char*>(p)) && p[1] ? 2 : 1;
      if (*p == '}') ++p;
      inRuby = false;
      prevDash = false;
      continue;
    }
    if (IsDash(p)) {
      // Both bytes of this dash are non-zero, so p + 2 is at most the terminator, and IsDash stops
      // there. Three dashes in a row become first, inner, last; a single one becomes inner.
      const bool nextDash = IsDash(p + 2);
      const uint16_t code = prevDash ? (nextDash ? kDashInner : kDashLast) : (nextDash ? kDashFirst : kDashInner);
      if (!glyph(code, pitch)) break;
      prevDash = true;
      p += 2;
      continue;
    }
    prevDash = false;
    if (Sys_IsSjisDoubleAt(reinterpret_cast<const char*>(p)) && p[1] != 0) {
      // The lead byte goes in the low half: bytes 0x82 0xA0 give 0xA082. The glyph hook receives
      // codes in this order.
      if (!glyph(uint16_t(p[0] | (p[1] << 8)), pitch)) break;
      p += 2;
    } else {
      if (!glyph(uint16_t(p[0]), pitch / 2)) break;
      p += 1;
    }
  }
  // Every way out of the loop comes through here, so the font is deleted even when the box filled
  // up early.
  if (font && hooks.deleteFont) hooks.deleteFont(font);
}

namespace {
void CanvasSize(int32_t* cw, int32_t* ch) {
  *cw = 128;
  *ch = 76;
  // The hook may replace the default size of 128 x 76.
  if (auto fn = Img_ThumbHooks().canvasSize) fn(cw, ch);
}
}  // namespace

bool Img_WriteThumbnailFile(ImageBuffer* buffer, const char* path, int32_t cw, int32_t ch) {
  if (!buffer || !path || !path[0] || !buffer->pixels || !SizeOk(cw, ch)) return false;
  WaitUnlessWorker(buffer);
  int32_t sx = 0, sy = 0, w = 0, h = 0;
  // The used part is what goes into the thumbnail. The buffer's position is passed too, to place
  // it on the canvas.
  if (!SourcePart(buffer, &sx, &sy, &w, &h)) return false;
  return Img_WriteThumbnailRows(path, uint32_t(cw), uint32_t(ch), At(buffer, sx, sy), uint32_t(w), uint32_t(h),
                                size_t(buffer->stride), buffer->x, buffer->y);
}

bool Img_WriteThumbnail(ImageBuffer* buffer, int32_t number) {
  // Buffers loaded from a file are refused, even after MakeWritable has given them their own
  // pixels, since fromFile stays set.
  if (!buffer || buffer->fromFile) return false;
  char path[1024];
  auto fn = Img_ThumbHooks().pagePath;
  if (!fn || !fn(number, path, int32_t(sizeof path))) return false;
  int32_t cw, ch;
  CanvasSize(&cw, &ch);
  return Img_WriteThumbnailFile(buffer, path, cw, ch);
}

int Img_SavePixels(ImageBuffer* buffer, const char* path, const void* header, uint32_t headerSize) {
  if (!buffer || !path || !buffer->pixels) return 0;
  WaitUnlessWorker(buffer);
  int32_t sx = 0, sy = 0, w = 0, h = 0;
  if (!SourcePart(buffer, &sx, &sy, &w, &h)) return 0;
  // A header starts a new file; without one the rows are added to the end. A caller can therefore
  // write the header with the first buffer and append others.
  FILE* f = std::fopen(path, header && headerSize ? "wb" : "ab");
  if (!f) return 0;
  bool ok = !(header && headerSize) || std::fwrite(header, 1, headerSize, f) == headerSize;
  // Rows are written one at a time, so border and stride padding stay out of the file: exactly w *
  // 4 bytes each.
  for (int32_t r = 0; ok && r < h; ++r) ok = std::fwrite(At(buffer, sx, sy + r), 4, size_t(w), f) == size_t(w);
  // fclose comes first in the expression so that the file is closed even after a failed write. Its
  // result counts, because buffered data may fail to reach the disk at this point.
  ok = std::fclose(f) == 0 && ok;
  return ok ? 1 : 0;
}

// ============================================================================
// [Pending counts]
// ============================================================================
void Img_WaitPending(ImageBuffer* buffer) {
  if (!buffer || !W().running.load() || OnWorker()) return;
  ImageBufferState* s = buffer->state;
  std::unique_lock<std::mutex> g(s->mutex);
  // Counts calls that found work pending, once each, however often the wait wakes.
  if (s->pending > 0) g_BlockedWaits.fetch_add(1);
  // The worker lowers the count after each operation; a stopping worker
  // drops what it did not run and lowers those counts too.
  s->drained.wait(g, [&] { return s->pending <= 0 || !W().running.load(); });
}

int32_t Img_PendingCount(ImageBuffer* buffer) {
  if (!buffer) return 0;
  std::lock_guard<std::mutex> g(buffer->state->mutex);
  return buffer->state->pending;
}

uint64_t Img_BlockedWaits() { return g_BlockedWaits.load(); }

// ============================================================================
// [Queue]
// ============================================================================
namespace {

bool Post(ImageOpPacket* p) {
  Worker& w = W();
  if (!w.running.load() || !w.thread) return false;
  // On success the packet belongs to the worker and must not be touched again by the caller.
  return w.thread->Post(kImgMsgOp, 0, reinterpret_cast<intptr_t>(p));
}

// Raises the counts of the buffers involved, posts, and undoes the raise when
// the post fails (no worker would ever lower them).
bool Queue(ImageOpPacket* p, ImageBuffer* second) {
  if (!p) return false;
  // Raised before the post. Otherwise the worker could finish and lower first, the count would
  // stay at 0, and the late raise would leave it at 1 with nobody to lower it.
  Raise(p->target);
  if (second) Raise(second);
  if (Post(p)) return true;
  Lower(p->target);
  if (second) Lower(second);
  // Queue owns the packet from the call on, so callers do not free it on failure.
  delete p;
  return false;
}

ImageOpPacket* Packet(int32_t op, ImageBuffer* target) {
  // With no target or no running worker there is no packet, and the Img_Queue functions return
  // false.
  if (!target || !W().running.load()) return nullptr;
  auto* p = new (std::nothrow) ImageOpPacket;
  if (!p) return nullptr;
  p->op = op;
  p->target = target;
  return p;
}

ImageOpPacket* PacketWithText(int32_t op, ImageBuffer* target, const char* text) {
  ImageOpPacket* p = Packet(op, target);
  if (!p) return nullptr;
  try {
    p->text = text;
  } catch (...) {
    delete p;
    return nullptr;
  }
  // Points into the packet's own string, so it is taken after the assignment and text must not
  // change afterwards. It stays valid until Finish deletes the packet.
  p->data = p->text.data();
  return p;
}

// Frees a temporary buffer of ops 4 and 7 (never listed, never queued).
void FreeTemporary(ImageBuffer* b) {
  if (b) Destroy(b);
}

void Run(ImageOpPacket* p) {
  ImageBuffer* t = p->target;
  switch (p->op) {
    case kImgOpCopy: Img_CopyPixels(t, static_cast<ImageBuffer*>(p->data), p->a); break;
    case kImgOpSetPosition: Img_SetPosition(t, p->a, p->b); break;
    case kImgOpMove: Img_Move(t, p->a, p->b); break;
    case kImgOpComposeFile:
    case kImgOpBlendFile: {
      // Loaded on the worker with key 0, so the buffer stays off the list and no other thread can
      // find it. The packet's position replaces any from a graphic definition. If the load fails,
      // the target is left unchanged.
      ImageBuffer* tmp = Img_LoadFile(static_cast<const char*>(p->data), 0);
      if (tmp) {
        tmp->x = p->a;
        tmp->y = p->b;
        if (p->op == kImgOpComposeFile) Img_Compose(t, tmp);
        else Img_BlendAlpha(t, tmp, p->c);
      }
      FreeTemporary(tmp);
      break;
    }
    case kImgOpDrawText:
      Img_DrawText(t, static_cast<const char*>(p->data), p->a, p->b, p->c, p->d, p->e, p->f, p->g, p->h,
                   uint32_t(p->i));
      break;
    case kImgOpWriteThumbnail: Img_WriteThumbnailFile(t, static_cast<const char*>(p->data), p->b, p->c); break;
    default: break;
  }
}

void Finish(ImageOpPacket* p) {
  // This range has to cover every operation sent through Queue: one outside it would leave its
  // target's count raised, and Img_WaitPending would block. A copy raised two counts, so it lowers
  // two.
  if (p->op >= kImgOpCopy && p->op <= kImgOpBlendFile) {
    Lower(p->target);
    if (p->op == kImgOpCopy) Lower(static_cast<ImageBuffer*>(p->data));
  }
  delete p;
}

int WorkerBody(CMessageQueue& queue) {
  Worker& w = W();
  // Set before any operation runs, since the image functions called from Run would otherwise wait
  // on their own counts.
  t_OnWorker = true;
  for (;;) {
    if (w.quit.load()) return 0;
    ThreadMessage m;
    if (!queue.Get(&m)) return 0;
    if (m.message == kImgMsgQuit) return 0;
    if (m.message != kImgMsgOp) continue;
    auto* p = reinterpret_cast<ImageOpPacket*>(m.lparam);
    if (!p) continue;
    {
      std::unique_lock<std::mutex> g(w.holdMutex);
      w.holdCv.wait(g, [&] { return !w.held || w.quit.load(); });
    }
    // This packet has already left the queue, so the drain in Img_StopWorker cannot see it. Its
    // counts are lowered here without running it.
    if (w.quit.load()) {
      // Left for the stop to drop, with the rest of the queue.
      Finish(p);
      return 0;
    }
    Run(p);
    // Counted before Finish lowers the pending count, so a thread that has waited for the buffer
    // finds this operation already included.
    w.opsDone.fetch_add(1);
    Finish(p);
  }
}

}  // namespace

bool Img_QueueCopy(ImageBuffer* target, ImageBuffer* source, int32_t mode) {
  // Both buffers get their counts raised, so freeing either one waits until the copy is done.
  if (!source || source == target) return false;
  ImageOpPacket* p = Packet(kImgOpCopy, target);
  if (!p) return false;
  p->data = source;
  p->a = mode;
  return Queue(p, source);
}

bool Img_QueueSetPosition(ImageBuffer* buffer, int32_t x, int32_t y) {
  ImageOpPacket* p = Packet(kImgOpSetPosition, buffer);
  if (!p) return false;
  p->a = x;
  p->b = y;
  return Queue(p, nullptr);
}

bool Img_QueueMove(ImageBuffer* buffer, int32_t dx, int32_t dy) {
  ImageOpPacket* p = Packet(kImgOpMove, buffer);
  if (!p) return false;
  p->a = dx;
  p->b = dy;
  return Queue(p, nullptr);
}

bool Img_QueueComposeFile(ImageBuffer* buffer, const char* name, int32_t x, int32_t y) {
  if (!name || !name[0]) return false;
  ImageOpPacket* p = PacketWithText(kImgOpComposeFile, buffer, name);
  if (!p) return false;
  p->a = x;
  p->b = y;
  return Queue(p, nullptr);
}

bool Img_QueueBlendFile(ImageBuffer* buffer, const char* name, int32_t x, int32_t y, int32_t mode) {
  if (!name || !name[0]) return false;
  ImageOpPacket* p = PacketWithText(kImgOpBlendFile, buffer, name);
  if (!p) return false;
  p->a = x;
  p->b = y;
  p->c = mode;
  return Queue(p, nullptr);
}

bool Img_QueueDrawText(ImageBuffer* buffer, const char* text, int32_t x, int32_t y, int32_t boxWidth,
                       int32_t boxHeight, int32_t pitch, int32_t linePitch, int32_t size, int32_t fontKind,
                       uint32_t colour) {
  if (!text || (text[0] == 0 && text[1] == 0)) return false;
  // The text is copied: the script string may change before the worker draws it.
  ImageOpPacket* p = PacketWithText(kImgOpDrawText, buffer, text);
  if (!p) return false;
  p->a = x;
  p->b = y;
  p->c = boxWidth;
  p->d = boxHeight;
  p->e = pitch;
  p->f = linePitch;
  p->g = size;
  p->h = fontKind;
  // The colour's bits travel through a signed field: 0xFFFFFFFF goes as -1, and Run casts it back
  // unchanged.
  p->i = int32_t(colour);
  return Queue(p, nullptr);
}

bool Img_QueueWriteThumbnail(ImageBuffer* buffer, int32_t number) {
  if (!buffer || buffer->fromFile || buffer->entry) return false;
  // The page path is found here, on the main thread, with the save folder.
  char path[1024];
  auto fn = Img_ThumbHooks().pagePath;
  if (!fn || !fn(number, path, int32_t(sizeof path))) return false;
  ImageOpPacket* p = PacketWithText(kImgOpWriteThumbnail, buffer, path);
  if (!p) return false;
  p->a = number;
  // The canvas size is also fixed at posting time. Run takes the path from the text and the size
  // from b and c; it does not read the page number in a.
  CanvasSize(&p->b, &p->c);
  return Queue(p, nullptr);
}

bool Img_PostOp(int32_t op, void* data, ImageBuffer* target, int32_t a, int32_t b, int32_t c, int32_t d,
                int32_t e, int32_t f, int32_t g, int32_t h, int32_t i) {
  // Unlike Queue, this raises no counts, so Img_WaitPending does not cover an operation posted
  // this way. data is passed as given, without a copy, and must stay valid until the operation has
  // run.
  auto* p = new (std::nothrow) ImageOpPacket;
  if (!p) return false;
  p->op = op;
  p->data = data;
  p->target = target;
  p->a = a, p->b = b, p->c = c, p->d = d, p->e = e, p->f = f, p->g = g, p->h = h, p->i = i;
  if (Post(p)) return true;
  delete p;
  return false;
}

// ============================================================================
// [Worker control]
// ============================================================================
bool Img_StartWorker() {
  Worker& w = W();
  if (w.running.load()) return true;
  auto* t = new (std::nothrow) CThread;
  if (!t) return false;
  // A previous stop leaves quit set, and WorkerBody tests it first, so it is cleared before the
  // thread starts.
  w.quit = false;
  if (!t->Start([](CMessageQueue& q) { return WorkerBody(q); })) {
    delete t;
    return false;
  }
  w.thread = t;
  // Set last: until then Packet and Post turn work away, so nothing is queued to a thread that
  // failed to start.
  w.running = true;
  return true;
}

void Img_StopWorker() {
  Worker& w = W();
  if (!w.thread) return;
  // Set before the hold is lifted, so a held worker wakes to find quit set and drops its packet
  // instead of running it.
  w.quit = true;
  {
    std::lock_guard<std::mutex> g(w.holdMutex);
    w.held = false;
  }
  w.holdCv.notify_all();
  // Wakes a worker that is waiting on an empty queue, where it would not notice the quit flag.
  w.thread->Post(kImgMsgQuit);
  w.thread->Join(3000);
  // Packets still queued are not run; their counts are lowered and they are freed.
  CMessageQueue& q = w.thread->Queue();
  q.Close();
  ThreadMessage m;
  // Finish is used rather than a plain delete because it also lowers the counts, which is what
  // releases a thread blocked in Img_WaitPending.
  while (q.Peek(&m))
    if (m.message == kImgMsgOp && m.lparam) Finish(reinterpret_cast<ImageOpPacket*>(m.lparam));
  w.running = false;
  delete w.thread;
  w.thread = nullptr;
}

bool Img_WorkerRunning() { return W().running.load(); }

void Img_HoldWorkerForTest(bool hold) {
  Worker& w = W();
  {
    std::lock_guard<std::mutex> g(w.holdMutex);
    // Changed under holdMutex so that the worker cannot miss it between testing the flag and going
    // to sleep.
    w.held = hold;
  }
  w.holdCv.notify_all();
}

uint64_t Img_WorkerOpsDone() { return W().opsDone.load(); }
