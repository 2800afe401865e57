// Image buffers and the image worker: loading, copies, compositions, text,
// cut-outs and pastes with graphics, thumbnails, and the hand-over of the
// pending counts between the main thread and a worker that tests can hold.
#include "graphics/img_buffer.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "graphics/gcache.h"
#include "graphics/gdraw.h"
#include "graphics/pix_blend.h"
#include "graphics/pix_composite.h"
#include "tests/graphics/gcache_fixture.h"

namespace img_buffer_test {

using gcache_test::CacheFixture;
using gcache_test::ImageAt;
using gcache_test::Marked;
using vstest::ThumFile;

uint32_t PixelOf(const ImageBuffer* b, int32_t x, int32_t y) {
  return b->pixels[size_t(y + b->border) * b->stride + size_t(x + b->border)];
}

// One pixel through the kernel of a blend code.
uint32_t K(uint32_t code, uint32_t d, uint32_t src, int opacity = 255) {
  Pix_KernelForBlendCode(code)(&d, 0, 0, 1, 1, 4, &src, 0, 0, 4, opacity);
  return d;
}

// Glyphs that put one full dot at the top-left of their cell, and remember
// the codes asked for.
std::vector<uint16_t>& Codes() {
  static std::vector<uint16_t> codes;
  return codes;
}
bool DotGlyph(void*, int32_t, int32_t size, uint16_t code, bool, uint8_t* coverage, int32_t width) {
  Codes().push_back(code);
  std::memset(coverage, 0, size_t(width) * size);
  coverage[0] = 255;
  return true;
}
bool FullGlyph(void*, int32_t, int32_t size, uint16_t, bool, uint8_t* coverage, int32_t width) {
  std::memset(coverage, 255, size_t(width) * size);
  return true;
}

class ImgBufferTest : public CacheFixture {
 protected:
  void SetUp() override {
    CacheFixture::SetUp();
    Img_Init();
    savedText_ = Img_TextHooks();
    savedThumb_ = Img_ThumbHooks();
    Codes().clear();
  }
  void TearDown() override {
    Img_HoldWorkerForTest(false);
    Img_FreeAll();
    Img_StopWorker();
    Img_TextHooks() = savedText_;
    Img_ThumbHooks() = savedThumb_;
    CacheFixture::TearDown();
  }
  // A graph/<name> picture of one colour.
  void WriteFlat(const std::string& name, int32_t w, int32_t h, uint32_t argb) {
    dir_.Write("graph/" + name, ThumFile(w, h, std::vector<uint32_t>(size_t(w) * h, argb)));
  }
  ImageBuffer* Blank(int32_t key, int32_t w, int32_t h, uint32_t fill) {
    ImageBuffer* b = Img_CreateBlank(nullptr, 0, 0, w, h, key);
    if (b)
      for (int32_t i = 0; i < w * h; ++i) b->pixels[i] = fill;
    return b;
  }
  // Waits until the worker has run everything queued for the buffer.
  static void Drain(ImageBuffer* b) { Img_WaitPending(b); }

  ImgTextHooks savedText_;
  ImgThumbHooks savedThumb_;
};

TEST_F(ImgBufferTest, LoadsFilesWithAndWithoutExtensionAndListsByKey) {
  WriteGraph("pic.tga", 6, 4);
  ImageBuffer* a = Img_LoadFile("pic", 7);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, kImgKindFile);
  EXPECT_EQ(a->width, 6);
  EXPECT_EQ(a->height, 4);
  EXPECT_EQ(a->border, 1);
  EXPECT_EQ(a->alpha, 255);
  EXPECT_EQ(a->blendCode, 0u);
  EXPECT_EQ(PixelOf(a, 5, 3), Marked(5, 3));
  ImageBuffer* b = Img_LoadFile("pic.tga", 7);
  ASSERT_NE(b, nullptr);
  // Same file, same filter: one shared entry; lookups find the first listed.
  EXPECT_EQ(a->entry, b->entry);
  EXPECT_EQ(Img_FindById(7), a);
  EXPECT_EQ(Img_ListedCount(), 2);
  Img_Free(a);
  EXPECT_EQ(Img_FindById(7), b);
  EXPECT_EQ(Img_LoadFile("missing", 1), nullptr);
  EXPECT_EQ(Img_LoadFile("", 1), nullptr);
  EXPECT_EQ(Img_LoadFile(std::string(400, 'a').c_str(), 1), nullptr);
  // Key 0 is never listed.
  ImageBuffer* hidden = Img_LoadFile("pic", 0);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(Img_ListedCount(), 1);
  Img_Free(hidden);
}

TEST_F(ImgBufferTest, ADefinitionGivesBlendCodeAlphaPositionAndSourceRectangle) {
  WriteGraph("parts.tga", 20, 10);
  dir_.Write("graph/part.def", "src = parts.tga\r\nlayer = p_screen\r\nalpha = 128\r\nxpos = 3\r\nypos = 4\r\n"
                               "filepos = 5, 2, 8, 6\r\n");
  ImageBuffer* b = Img_LoadFile("part", 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->blendCode, 0x13010002u);
  EXPECT_EQ(b->alpha, 128);
  EXPECT_EQ(b->x, 3);
  EXPECT_EQ(b->y, 4);
  EXPECT_EQ(b->sourceX, 5);
  EXPECT_EQ(b->sourceY, 2);
  EXPECT_EQ(b->width, 8);
  EXPECT_EQ(b->height, 6);
  // A source rectangle that leaves the picture is refused.
  dir_.Write("graph/wide.def", "src = parts.tga\r\nfilepos = 15, 0, 8, 6\r\n");
  EXPECT_EQ(Img_LoadFile("wide", 2), nullptr);
}

TEST_F(ImgBufferTest, WritingIntoAFileBufferNeverChangesTheSharedPicture) {
  WriteFlat("bg.tga", 4, 4, 0xFF102030);
  ImageBuffer* a = Img_LoadFile("bg", 1);
  ImageBuffer* b = Img_LoadFile("bg", 2);
  ASSERT_TRUE(a && b);
  ImageBuffer* white = Blank(3, 2, 2, 0xFFFFFFFF);
  Img_SetPosition(white, 1, 1);
  Img_Compose(a, white);
  EXPECT_EQ(PixelOf(a, 1, 1), K(0, 0xFF102030u, 0xFFFFFFFFu));
  EXPECT_EQ(a->entry, nullptr);  // a private copy now
  EXPECT_EQ(PixelOf(b, 1, 1), 0xFF102030u);
  ImageBuffer* again = Img_LoadFile("bg", 4);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(PixelOf(again, 1, 1), 0xFF102030u);
  // Still a file buffer: no thumbnails from it.
  EXPECT_FALSE(Img_QueueWriteThumbnail(a, 0));
}

TEST_F(ImgBufferTest, CopyModesTakeTheSmallerAreaAndTheirPixelParts) {
  struct Case {
    const char* name;
    int32_t mode;
    uint32_t expectInside;
  };
  const Case cases[] = {
      {"whole", kImgCopyAll, 0x11223344u},
      {"colour", kImgCopyColour, 0xAA223344u},
      {"alpha", kImgCopyAlpha, 0x11BBCCDDu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageBuffer* t = Blank(1, 100, 50, 0xAABBCCDDu);
    ImageBuffer* s = Blank(2, 80, 70, 0x11223344u);
    Img_CopyPixels(t, s, c.mode);
    EXPECT_EQ(PixelOf(t, 79, 49), c.expectInside);
    EXPECT_EQ(PixelOf(t, 80, 0), 0xAABBCCDDu);  // 80 x 50 copied
    Img_Free(t);
    Img_Free(s);
  }
  // Mode 3 pastes the source where it stands, mode 4 takes the piece under the target.
  ImageBuffer* t = Blank(1, 10, 10, 0);
  ImageBuffer* s = Blank(2, 4, 4, 0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) s->pixels[y * 4 + x] = Marked(x, y);
  Img_SetPosition(s, 3, 5);
  Img_CopyPixels(t, s, kImgCopyAtSource);
  EXPECT_EQ(PixelOf(t, 3, 5), Marked(0, 0));
  EXPECT_EQ(PixelOf(t, 6, 8), Marked(3, 3));
  EXPECT_EQ(PixelOf(t, 2, 5), 0u);
  // Partly off the target: clipped, nothing written outside.
  Img_SetPosition(s, 8, 8);
  Img_CopyPixels(t, s, kImgCopyAtSource);
  EXPECT_EQ(PixelOf(t, 9, 9), Marked(1, 1));
  ImageBuffer* piece = Blank(3, 2, 2, 0);
  Img_SetPosition(piece, 1, 2);
  Img_CopyPixels(piece, s, kImgCopyFromTarget);
  EXPECT_EQ(PixelOf(piece, 0, 0), Marked(1, 2));
  EXPECT_EQ(PixelOf(piece, 1, 1), Marked(2, 3));
}

TEST_F(ImgBufferTest, ComposeUsesTheSourceKernelAlphaAndPlace) {
  ImageBuffer* t = Blank(1, 8, 8, 0xFF404040u);
  ImageBuffer* s = Blank(2, 4, 4, 0xFF808080u);
  s->blendCode = 0x13010005u;  // p_add
  Img_SetPosition(s, 6, 6);     // half of it off the target
  Img_Compose(t, s);
  EXPECT_EQ(PixelOf(t, 7, 7), K(5, 0xFF404040u, 0xFF808080u));
  EXPECT_EQ(PixelOf(t, 7, 7), 0xFFBFBFBFu);
  EXPECT_EQ(PixelOf(t, 5, 5), 0xFF404040u);
  // The kernel and opacity are the ones of the pixel kernels.
  ImageBuffer* t2 = Blank(3, 4, 4, 0xFF404040u);
  s->blendCode = 2;
  s->alpha = 100;
  Img_SetPosition(s, 0, 0);
  Img_Compose(t2, s);
  std::vector<uint32_t> ref(16, 0xFF404040u);
  Pix_KernelForBlendCode(2)(ref.data(), 0, 0, 4, 4, 16, s->pixels, 0, 0, 16, 100);
  EXPECT_EQ(PixelOf(t2, 2, 2), ref[10]);
  // Alpha 0 and a code without a kernel compose nothing.
  ImageBuffer* t3 = Blank(4, 4, 4, 0xFF404040u);
  s->alpha = 0;
  Img_Compose(t3, s);
  s->alpha = 255;
  s->blendCode = 0x30000;
  Img_Compose(t3, s);
  EXPECT_EQ(PixelOf(t3, 0, 0), 0xFF404040u);
  // b_ modes through Img_BlendAlpha.
  s->blendCode = 0;
  Img_BlendAlpha(t3, s, kPixScreen);
  EXPECT_EQ(PixelOf(t3, 0, 0), Pix_ComposePixel(0xFF404040u, 0xFF808080u, kPixScreen));
  Img_BlendAlpha(t3, s, 99);  // unknown mode
  EXPECT_EQ(PixelOf(t3, 0, 0), Pix_ComposePixel(0xFF404040u, 0xFF808080u, kPixScreen));
}

TEST_F(ImgBufferTest, BlankBuffersRefuseBadSizesAndPiecesOutsideTheGraphic) {
  EXPECT_EQ(Img_CreateBlank(nullptr, 0, 0, 0, 5, 1), nullptr);
  EXPECT_EQ(Img_CreateBlank(nullptr, 0, 0, -3, 5, 1), nullptr);
  EXPECT_EQ(Img_CreateBlank(nullptr, 0, 0, 20000, 5, 1), nullptr);
  EXPECT_EQ(Img_CreateBlank(nullptr, 0, 0, 16384, 16384, 1), nullptr);  // past the pixel limit
  WriteGraph("g.tga", 10, 8);
  GraphicCacheEntry* g = Load(kTexShared, "g.tga");
  ASSERT_NE(g, nullptr);
  ImageBuffer* piece = Img_CreateBlank(g, 2, 3, 4, 5, 9);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->kind, kImgKindBlank);
  EXPECT_EQ(piece->x, 2);
  EXPECT_EQ(piece->y, 3);
  EXPECT_EQ(PixelOf(piece, 0, 0), Marked(2, 3));
  EXPECT_EQ(PixelOf(piece, 3, 4), Marked(5, 7));
  EXPECT_EQ(Img_CreateBlank(g, 7, 0, 4, 2, 9), nullptr);
  EXPECT_EQ(Img_CreateBlank(g, -1, 0, 4, 2, 9), nullptr);
  // Copying from the graphic: blank buffers only, inside only.
  EXPECT_TRUE(Img_CopyFromGraphic(piece, g, 6, 0));
  EXPECT_EQ(PixelOf(piece, 0, 0), Marked(6, 0));
  EXPECT_EQ(piece->x, 6);
  EXPECT_FALSE(Img_CopyFromGraphic(piece, g, 7, 4));
  ImageBuffer* file = Img_LoadFile("g.tga", 3);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(Img_CopyFromGraphic(file, g, 0, 0));
  Tex_Release(g);
}

TEST_F(ImgBufferTest, PastingIntoAGraphicRefusesSharedEntriesAndUploadsOthers) {
  WriteGraph("g.tga", 40, 30);
  GraphicCacheEntry* shared = Load(kTexShared | kTexTiled, "g.tga");
  ASSERT_NE(shared, nullptr);
  ImageBuffer* b = Blank(1, 3, 2, 0xFF00FF00u);
  EXPECT_FALSE(Img_DrawIntoGraphic(shared, b));
  EXPECT_EQ(ImageAt(shared, 0, 0), Marked(0, 0));
  GraphicCacheEntry* own = Tex_CreateFromPixels(kTexTiled, nullptr, nullptr, 40, 30, nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  Img_SetPosition(b, 38, 29);  // clipped at the edge
  EXPECT_TRUE(Img_DrawIntoGraphic(own, b));
  EXPECT_EQ(ImageAt(own, 39, 29), 0xFF00FF00u);
  EXPECT_EQ(ImageAt(own, 37, 29), 0u);
  ExpectTilesMatchBlock(own);
  // From a file buffer's bordered block, at its source point.
  dir_.Write("graph/cut.def", "src = g.tga\r\nfilepos = 10, 5, 2, 2\r\n");
  ImageBuffer* cut = Img_LoadFile("cut", 2);
  ASSERT_NE(cut, nullptr);
  EXPECT_TRUE(Img_DrawIntoGraphic(own, cut));
  EXPECT_EQ(ImageAt(own, 0, 0), Marked(10, 5));
  EXPECT_EQ(ImageAt(own, 1, 1), Marked(11, 6));
  EXPECT_EQ(ImageAt(own, 2, 0), 0u);
  Img_Free(cut);
  Tex_Release(own);
  Tex_Release(shared);
}

TEST_F(ImgBufferTest, TextFollowsPitchesWrapsEscapesAndJoinsDashes) {
  Img_TextHooks().glyph = DotGlyph;
  ImageBuffer* b = Blank(1, 64, 64, 0);
  // "A", a doubled backslash, a colour escape, a font escape with a digit,
  // the custom glyph 3, a dash run of three, a ruby with its reading, "B".
  const char text[] = "A\\\\\\c\\F2\\g3\x81\x5C\x81\x5C\x81\x5C\\{C|xyz}B";
  Img_DrawText(b, text, 0, 0, 64, 64, 10, 12, 8, 1, 0xFFFFFF);
  const std::vector<uint16_t> expect = {'A', 0xFF03, 0xFF64, 0xFF65, 0xFF66, 'C', 'B'};
  EXPECT_EQ(Codes(), expect);
  // Pen: single bytes advance 5, double ones 10; 'A' 0, custom 5, dashes 15,
  // 25, 35, 'C' 45; 'B' at 50 does not fit (50 + 8 <= 64 does; 55 + 8 does
  // not), it stays at 50.
  for (int32_t x : {0, 5, 15, 25, 35, 45, 50}) EXPECT_EQ(PixelOf(b, x, 0) >> 24, 255u) << x;
  Codes().clear();
  // Wrapping: the box holds two glyphs per row and two rows.
  ImageBuffer* c = Blank(2, 64, 64, 0);
  Img_DrawText(c, "\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0", 4, 4, 20, 30, 10, 12, 8, 1, 0xFFFFFF);
  EXPECT_EQ(Codes().size(), 4u);
  for (auto [x, y] : {std::pair{4, 4}, {14, 4}, {4, 16}, {14, 16}}) EXPECT_EQ(PixelOf(c, x, y) >> 24, 255u);
  EXPECT_EQ(Codes()[0], 0xA082);  // first byte low
  Codes().clear();
  // \g11 is the joined pair when both fit, else the middle piece.
  ImageBuffer* d = Blank(3, 64, 64, 0);
  Img_DrawText(d, "\\g11", 0, 0, 64, 64, 10, 12, 8, 1, 0);
  Img_DrawText(d, "\\g11", 0, 20, 17, 64, 10, 12, 8, 1, 0);
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{0xFF64, 0xFF66, 0xFF65}));
  // A lone dash is the middle piece.
  Codes().clear();
  Img_DrawText(d, "\x81\x5C", 0, 40, 64, 20, 10, 12, 8, 1, 0);
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{0xFF65}));
}

TEST_F(ImgBufferTest, GlyphsBlendByCoverageAndSetItsAlpha) {
  Img_TextHooks().glyph = FullGlyph;
  ImageBuffer* b = Blank(1, 8, 8, 0xFF000000u);
  Img_DrawGlyph(b, 6, 6, 'A', 0x00FF8000u, nullptr, 4, 1);  // 2 x 4, half off
  // table[0][d] + table[255][c]: (255 * 255) >> 8 = 254, (255 * 128) >> 8 = 127.
  EXPECT_EQ(PixelOf(b, 7, 7), 0xFFFE7F00u);
  EXPECT_EQ(PixelOf(b, 5, 6), 0xFF000000u);
  // Without a glyph hook nothing is drawn.
  Img_TextHooks().glyph = nullptr;
  Img_DrawGlyph(b, 0, 0, 'A', 0xFFFFFF, nullptr, 4, 1);
  EXPECT_EQ(PixelOf(b, 0, 0), 0xFF000000u);
}

TEST_F(ImgBufferTest, TheWorkerComposesLoadsTextAndMovesInOrder) {
  ASSERT_TRUE(Img_StartWorker());
  Img_TextHooks().glyph = FullGlyph;
  WriteFlat("red.tga", 4, 4, 0xFFFF0000u);
  WriteFlat("blue.tga", 4, 4, 0xFF0000FFu);
  ImageBuffer* t = Blank(1, 16, 16, 0xFF000000u);
  ASSERT_TRUE(Img_QueueComposeFile(t, "red", 0, 0));
  ASSERT_TRUE(Img_QueueBlendFile(t, "blue", 2, 2, kPixAdd));
  ASSERT_TRUE(Img_QueueDrawText(t, "A", 10, 10, 8, 8, 4, 4, 4, 1, 0x00FF00));
  ASSERT_TRUE(Img_QueueSetPosition(t, 5, 6));
  ASSERT_TRUE(Img_QueueMove(t, 1, 1));
  Drain(t);
  EXPECT_EQ(Img_PendingCount(t), 0);
  const uint32_t red = K(0, 0xFF000000u, 0xFFFF0000u);
  EXPECT_EQ(PixelOf(t, 0, 0), red);
  EXPECT_EQ(PixelOf(t, 3, 3), Pix_ComposePixel(red, 0xFF0000FFu, kPixAdd));
  EXPECT_EQ(PixelOf(t, 5, 5), 0xFF0000FFu);
  EXPECT_EQ(PixelOf(t, 11, 11), 0xFF00FE00u);
  EXPECT_EQ(t->x, 6);
  EXPECT_EQ(t->y, 7);
  // A file that does not decode leaves the target alone and the count at 0.
  ASSERT_TRUE(Img_QueueComposeFile(t, "missing", 0, 0));
  Drain(t);
  EXPECT_EQ(Img_PendingCount(t), 0);
  EXPECT_EQ(PixelOf(t, 0, 0), red);
  // The copy lowers the source's count as well.
  ImageBuffer* s = Blank(2, 2, 2, 0xFF123456u);
  ASSERT_TRUE(Img_QueueCopy(t, s, kImgCopyAll));
  Drain(t);
  Drain(s);
  EXPECT_EQ(Img_PendingCount(s), 0);
  EXPECT_EQ(PixelOf(t, 1, 1), 0xFF123456u);
  // A text of two zero bytes queues nothing.
  const char empty[2] = {0, 0};
  EXPECT_FALSE(Img_QueueDrawText(t, empty, 0, 0, 8, 8, 4, 4, 4, 1, 0));
  EXPECT_FALSE(Img_QueueDrawText(t, nullptr, 0, 0, 8, 8, 4, 4, 4, 1, 0));
  EXPECT_EQ(Img_PendingCount(t), 0);
}

TEST_F(ImgBufferTest, ATextIsCopiedWhenQueued) {
  ASSERT_TRUE(Img_StartWorker());
  Img_TextHooks().glyph = DotGlyph;
  Img_HoldWorkerForTest(true);
  ImageBuffer* t = Blank(1, 16, 16, 0);
  char text[4] = "AB";
  ASSERT_TRUE(Img_QueueDrawText(t, text, 0, 0, 16, 16, 4, 4, 4, 1, 0));
  std::strcpy(text, "ZZ");
  Img_HoldWorkerForTest(false);
  Drain(t);
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{'A', 'B'}));
}

TEST_F(ImgBufferTest, DirectAccessWaitsForTheHeldWorker) {
  ASSERT_TRUE(Img_StartWorker());
  WriteFlat("red.tga", 4, 4, 0xFFFF0000u);
  Img_HoldWorkerForTest(true);
  ImageBuffer* t = Blank(1, 8, 8, 0);
  ASSERT_TRUE(Img_QueueComposeFile(t, "red", 0, 0));
  EXPECT_EQ(Img_PendingCount(t), 1);
  GraphicCacheEntry* own = Tex_CreateFromPixels(0, nullptr, nullptr, 8, 8, nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  const uint64_t blockedBefore = Img_BlockedWaits();
  const uint64_t doneBefore = Img_WorkerOpsDone();
  std::atomic<bool> pasted{false};
  std::thread paste([&] {
    Img_DrawIntoGraphic(own, t);
    pasted = true;
  });
  // The paste is waiting on the count, not done, while the worker is held.
  while (Img_BlockedWaits() == blockedBefore) std::this_thread::yield();
  EXPECT_FALSE(pasted.load());
  EXPECT_EQ(Img_WorkerOpsDone(), doneBefore);
  Img_HoldWorkerForTest(false);
  paste.join();
  EXPECT_TRUE(pasted.load());
  // It pasted what the worker composed first.
  EXPECT_EQ(ImageAt(own, 0, 0), K(0, 0, 0xFFFF0000u));
  Tex_Release(own);
}

TEST_F(ImgBufferTest, AFreedBufferGoesAfterItsLastOperation) {
  ASSERT_TRUE(Img_StartWorker());
  Img_HoldWorkerForTest(true);
  ImageBuffer* target = Blank(1, 4, 4, 0);
  ImageBuffer* source = Blank(2, 4, 4, 0xFF010203u);
  ASSERT_TRUE(Img_QueueCopy(target, source, kImgCopyAll));
  const uint64_t blockedBefore = Img_BlockedWaits();
  std::atomic<bool> freed{false};
  // The source is freed while the worker still holds it for the copy.
  std::thread free([&] {
    Img_Free(source);
    freed = true;
  });
  while (Img_BlockedWaits() == blockedBefore) std::this_thread::yield();
  EXPECT_FALSE(freed.load());
  EXPECT_EQ(Img_FindById(2), source);
  Img_HoldWorkerForTest(false);
  free.join();
  EXPECT_EQ(Img_FindById(2), nullptr);
  Drain(target);
  EXPECT_EQ(PixelOf(target, 3, 3), 0xFF010203u);
}

TEST_F(ImgBufferTest, QueuesFailWithoutAWorkerAndAStoppedWorkerDropsItsQueue) {
  ImageBuffer* t = Blank(1, 4, 4, 0);
  EXPECT_FALSE(Img_QueueSetPosition(t, 1, 1));
  EXPECT_FALSE(Img_PostOp(kImgOpMove, nullptr, t, 1, 1, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(Img_PendingCount(t), 0);
  ASSERT_TRUE(Img_StartWorker());
  Img_HoldWorkerForTest(true);
  ASSERT_TRUE(Img_QueueSetPosition(t, 1, 1));
  ASSERT_TRUE(Img_QueueSetPosition(t, 2, 2));
  Img_StopWorker();
  EXPECT_FALSE(Img_WorkerRunning());
  EXPECT_EQ(Img_PendingCount(t), 0);
  EXPECT_EQ(t->x, 0);
  // A packet with an unknown operation is freed without effect.
  ASSERT_TRUE(Img_StartWorker());
  EXPECT_TRUE(Img_PostOp(99, nullptr, t, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  ASSERT_TRUE(Img_QueueMove(t, 3, 4));
  Drain(t);
  EXPECT_EQ(t->x, 3);
}

TEST_F(ImgBufferTest, ThumbnailsGoIntoTheirPageAtTheBufferPosition) {
  ASSERT_TRUE(Img_StartWorker());
  static std::string folder;
  folder = dir_.path().string();
  Img_ThumbHooks().pagePath = [](int32_t n, char* out, int32_t cap) {
    if (n < 0 || n > 999) return false;
    std::snprintf(out, size_t(cap), "%s/thumb%03d.gra", folder.c_str(), n);
    return true;
  };
  Img_ThumbHooks().canvasSize = [](int32_t* w, int32_t* h) {
    *w = 8;
    *h = 4;
  };
  ImageBuffer* b = Blank(1, 2, 2, 0xFFABCDEFu);
  Img_SetPosition(b, 5, 1);
  ASSERT_TRUE(Img_QueueWriteThumbnail(b, 3));
  EXPECT_FALSE(Img_QueueWriteThumbnail(b, 1000));  // no such page
  EXPECT_FALSE(Img_QueueWriteThumbnail(b, -1));
  Drain(b);
  std::ifstream in(dir_.path() / "thumb003.gra", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 16u + 8 * 4 * 4);
  EXPECT_EQ(std::memcmp(bytes.data(), "THUM", 4), 0);
  const auto* px = reinterpret_cast<const uint32_t*>(bytes.data() + 16);
  EXPECT_EQ(px[1 * 8 + 5], 0xFFABCDEFu);
  EXPECT_EQ(px[2 * 8 + 6], 0xFFABCDEFu);
  EXPECT_EQ(px[1 * 8 + 4], 0u);
  EXPECT_EQ(px[3 * 8 + 5], 0u);
  // Without a page hook nothing is written.
  Img_ThumbHooks().pagePath = nullptr;
  EXPECT_FALSE(Img_QueueWriteThumbnail(b, 3));
}

TEST_F(ImgBufferTest, SavePixelsWritesTheUsedPartAfterAHeader) {
  ImageBuffer* b = Blank(1, 3, 2, 0xFF112233u);
  const std::string path = (dir_.path() / "out.bin").string();
  const char header[4] = {'H', 'D', 'R', '1'};
  EXPECT_EQ(Img_SavePixels(b, path.c_str(), header, 4), 1);
  EXPECT_EQ(std::filesystem::file_size(path), 4u + 3 * 2 * 4);
  EXPECT_EQ(Img_SavePixels(nullptr, path.c_str(), header, 4), 0);
  EXPECT_EQ(Img_SavePixels(b, (dir_.path() / "no" / "dir.bin").string().c_str(), header, 4), 0);
}

TEST_F(ImgBufferTest, FreeAllEmptiesTheList) {
  Blank(1, 2, 2, 0);
  Blank(2, 2, 2, 0);
  EXPECT_EQ(Img_ListedCount(), 2);
  Img_FreeAll();
  EXPECT_EQ(Img_ListedCount(), 0);
  EXPECT_EQ(Img_FindById(1), nullptr);
}

}  // namespace img_buffer_test
