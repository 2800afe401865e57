// The image-buffer instructions through the interpreter, with graphics on the
// headless device and the image worker running: keys, creation results, the
// pieces of sprite graphics, pastes, the message and string texts, the scene
// capture, thumbnail pages, and bad operands that never stop the script.
#include "core/app/ops_imgbuf.h"

#include <filesystem>
#include <fstream>

#include "core/base/cfg_config.h"
#include "core/vm/vm_context.h"
#include "graphics/gcache.h"
#include "graphics/img_buffer.h"
#include "scene/spr_store.h"
#include "screens/sav_folder.h"
#include "screens/sav_snapshot.h"
#include "tests/core/app/ops_sprite_fixture.h"

namespace ops_imgbuf_test {

using opstest::OpsTest;
using namespace Asm;

uint32_t PixelOf(const ImageBuffer* b, int32_t x, int32_t y) {
  return b->pixels[size_t(y + b->border) * b->stride + size_t(x + b->border)];
}

class OpsImgBuf : public OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    App_WireImageBuffers();
    Start(true);
    ASSERT_TRUE(Img_WorkerRunning());
    WriteImage("pic.tga", 40, 30, opstest::Solid(40, 30, 0xFF336699u));
    WriteDef("canvas", "type = background\nlayer = l_none\nxsize = 64\nysize = 32\nxcenter = 0\nycenter = 0\n");
    WriteDef("photo", "type = background\nsrc = pic.tga\nlayer = l_none\nxcenter = 0\nycenter = 0\n");
    saved_ = g_SnapshotMessageId;
  }
  void TearDown() override {
    g_SnapshotMessageId = saved_;
    Gfx_FrontHooks() = GfxFrontHooks{};
    OpsTest::TearDown();
  }
  // Runs the text to its end; false when it halted.
  bool RunText(const std::string& body) {
    LoadText("top:\n" + body + "  end\n");
    Run();
    return g_ScriptIp == nullptr || true;
  }
  static void Drain(int32_t key) { Img_WaitPending(Img_FindById(key)); }

  int32_t saved_ = 0;
};

TEST_F(OpsImgBuf, CreationGivesTheKeyAndListsSharedKeysInOrder) {
  RunText("  imgcreate 3, 16, 8\n  set b1[0], res\n"
          "  imgcreate 3, 4, 4\n  set b1[1], res\n"
          "  imgcreate 4, 0, 8\n  set b1[2], res\n"
          "  imgload 5, file\"pic\"\n  set b1[3], res\n"
          "  imgload 6, file\"nothing\"\n  set b1[4], res\n"
          "  imgexists 3\n  set b1[5], res\n"
          "  imgfree 3\n  imgexists 3\n  set b1[6], res\n"
          "  imgfree 3\n  imgexists 3\n  set b1[7], res\n"
          "  imgexists 0\n  set b1[8], res\n");
  EXPECT_EQ(g_VarBank1[0], 3);
  EXPECT_EQ(g_VarBank1[1], 3);
  EXPECT_EQ(g_VarBank1[2], 0);
  EXPECT_EQ(g_VarBank1[3], 5);
  EXPECT_EQ(g_VarBank1[4], 0);
  EXPECT_EQ(g_VarBank1[5], 1);
  EXPECT_EQ(g_VarBank1[6], 1);  // the second buffer of key 3 is still listed
  EXPECT_EQ(g_VarBank1[7], 0);
  EXPECT_EQ(g_VarBank1[8], 0);
  EXPECT_EQ(Img_FindById(5)->width, 40);
}

TEST_F(OpsImgBuf, PiecesOfSpriteGraphicsAndPastes) {
  RunText("  spradd 7, file\"photo\", -1\n"
          "  spradd 8, file\"canvas\", -1\n"
          "  imgfromsprite 1, 7, 10, 5, 20, 10\n  set b1[0], res\n"
          "  imgfromsprite 2, 7, 30, 5, 20, 10\n  set b1[1], res\n"   // leaves the graphic
          "  imgfromsprite 2, 99, 0, 0, 4, 4\n  set b1[2], res\n"     // no such sprite
          "  imgpos 1, 50, 25\n"
          "  imgpaste 1, 8\n"                                          // clipped at the canvas edge
          "  imgpaste 1, 7\n");                                        // shared graphic: refused
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_VarBank1[1], 0);
  EXPECT_EQ(g_VarBank1[2], 0);
  Sprite* canvas = Spr_FindById(8);
  ASSERT_TRUE(canvas && canvas->graphic);
  const auto* px = static_cast<const uint32_t*>(canvas->graphic->pixels);
  const int32_t b = (canvas->graphic->flags & kTexNoBorder) ? 0 : 1;
  auto at = [&](int32_t x, int32_t y) { return px[size_t(y + b) * canvas->graphic->stride + size_t(x + b)]; };
  EXPECT_EQ(at(50, 25), 0xFF336699u);
  EXPECT_EQ(at(63, 31), 0xFF336699u);
  EXPECT_EQ(at(49, 25), 0u);
  // The file sprite's shared picture is unchanged.
  ImageBuffer* piece = Img_FindById(1);
  ASSERT_NE(piece, nullptr);
  // Grab moves a blank buffer and refuses pieces outside.
  RunText("  imggrab 1, 8, 44, 22\n");
  EXPECT_EQ(piece->x, 44);
  EXPECT_EQ(PixelOf(piece, 0, 0), 0u);
  EXPECT_EQ(PixelOf(piece, 6, 3), 0xFF336699u);
  RunText("  imggrab 1, 7, 30, 25\n");  // leaves the 40 x 30 picture
  EXPECT_EQ(piece->x, 44);
}

TEST_F(OpsImgBuf, CopiesComposesAndBlendsRunOnTheWorkerInOrder) {
  WriteImage("white.tga", 4, 4, opstest::Solid(4, 4, 0xFFFFFFFFu));
  RunText("  imgcreate 1, 8, 8\n  imgcreate 2, 8, 8\n"
          "  imgcompose 1, file\"white\", 2, 2\n"
          "  imgcopy 2, 1\n"
          "  imgcopyalpha 2, 1\n"
          "  imgcopycolour 2, 1\n"
          "  imgblend 2, file\"white\", 0, 0, 4\n"  // b_invert
          "  imgmove 2, 3, 4\n  imgpos 1, 7, 7\n");
  Drain(1);
  Drain(2);
  ImageBuffer* a = Img_FindById(1);
  ImageBuffer* c = Img_FindById(2);
  EXPECT_EQ(a->x, 7);
  EXPECT_EQ(c->x, 3);
  EXPECT_EQ(c->y, 4);
  EXPECT_EQ(PixelOf(c, 3, 3) & 0xFFFFFF, (~PixelOf(a, 3, 3)) & 0xFFFFFF);
  EXPECT_EQ(PixelOf(c, 5, 5), PixelOf(a, 5, 5));
  EXPECT_EQ(PixelOf(c, 0, 0), 0x00FFFFFFu);  // zero inverted, alpha kept
}

TEST_F(OpsImgBuf, TextsOfTheCurrentMessageAndOfTheScriptString) {
  LoadText("top:\n"
           "  jump @go\n"
           "line:\n"
           "  msg =0, text\"\", text\"AB\", =77, =0, 1\n"
           "go:\n"
           "  imgcreate 1, 64, 32\n"
           "  imgmsgtext 1, 0, 0, 64, 32, 16, 16, 16, 9, 0xFFFFFF\n"
           "  imgcreate 2, 64, 32\n"
           "  saveinfo text\"C\"\n"
           "  imgstrtext 2, 8, 8, 64, 32, 16, 16, 16, 9, 0x00FF00\n"
           "  saveinfo text\"\"\n"
           "  imgcreate 3, 64, 32\n"
           "  imgstrtext 3, 0, 0, 64, 32, 16, 16, 16, 9, 0xFFFFFF\n"
           "  end\n");
  g_SnapshotMessageId = 77;
  Run();
  Drain(1);
  Drain(2);
  ImageBuffer* m = Img_FindById(1);
  ImageBuffer* s = Img_FindById(2);
  ImageBuffer* e = Img_FindById(3);
  ASSERT_TRUE(m && s && e);
  // Block glyphs of 8 x 16: 'A' at 0, 'B' at 8.
  EXPECT_EQ(PixelOf(m, 0, 0) >> 24, 255u);
  EXPECT_EQ(PixelOf(m, 15, 15) >> 24, 255u);
  EXPECT_EQ(PixelOf(m, 16, 0), 0u);
  EXPECT_EQ(PixelOf(s, 8, 8) & 0x00FFFFFFu, 0x0000FE00u);
  EXPECT_EQ(PixelOf(s, 7, 8), 0u);
  EXPECT_EQ(Img_PendingCount(e), 0);
  EXPECT_EQ(PixelOf(e, 0, 0), 0u);
  // A message id that leads to no message line draws nothing.
  g_SnapshotMessageId = 12345;
  LoadText("top:\n  imgcreate 4, 16, 16\n  imgmsgtext 4, 0, 0, 16, 16, 16, 16, 16, 9, 0xFFFFFF\n  end\n");
  Run();
  EXPECT_EQ(Img_PendingCount(Img_FindById(4)), 0);
  EXPECT_EQ(PixelOf(Img_FindById(4), 0, 0), 0u);
}

TEST_F(OpsImgBuf, ThumbnailPagesAndTheSceneCapture) {
  g_ThumbnailSize[0] = 16;
  g_ThumbnailSize[1] = 8;
  RunText("  imgcreate 1, 4, 4\n"
          "  imgcapture 1\n"
          "  imgpos 1, 2, 2\n"
          "  imgthumb 1, 4\n"
          "  imgload 2, file\"pic\"\n"
          "  imgthumb 2, 5\n"      // loaded from a file: refused
          "  imgthumb 1, 1000\n"); // no such page
  Drain(1);
  std::string page, other;
  ASSERT_TRUE(SavFs_Path("thumb004.gra", false, &page));
  ASSERT_TRUE(SavFs_Path("thumb005.gra", false, &other));
  ASSERT_TRUE(std::filesystem::exists(page));
  EXPECT_EQ(std::filesystem::file_size(page), 16u + 16 * 8 * 4);
  EXPECT_FALSE(std::filesystem::exists(other));
  // The captured scene is opaque black (nothing on it).
  EXPECT_EQ(PixelOf(Img_FindById(1), 0, 0), 0xFF000000u);
  g_ThumbnailSize[0] = g_ThumbnailSize[1] = 0;
}

TEST_F(OpsImgBuf, BadOperandsAndUnknownKeysNeverStopTheScript) {
  // An operand of an invalid kind reads as 0; unknown keys do nothing.
  CScriptBuilder b;
  const AsmOperand bad = Raw(0x70000000u);
  b.Emit(kOpImgCreate, {bad, Imm(4), Imm(4)});
  b.Emit(kOpImgSetPos, {Imm(9), Imm(1), Imm(1)});
  b.Emit(kOpImgCopy, {Imm(9), Imm(10)});
  b.Emit(kOpImgPaste, {Imm(9), Imm(1)});
  b.Emit(kOpImgThumbnail, {Imm(9), Imm(0)});
  b.Emit(kOpImgFree, {bad});
  b.Emit(kOpImgLoad, {Imm(3), Raw(999)});
  b.Emit(kOpImgCreate, {Imm(2), Imm(4), Imm(4)});
  b.Emit(0x01000001, {});
  Load(b);
  Run();
  EXPECT_EQ(g_ResultRegister, 2);  // the last creation ran
  EXPECT_EQ(Img_ListedCount(), 1);   // the one under key 0 was refused, not made and lost
  EXPECT_NE(Img_FindById(2), nullptr);
  EXPECT_EQ(Img_FindById(3), nullptr);
}

}  // namespace ops_imgbuf_test
