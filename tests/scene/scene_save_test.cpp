// Scene save and restore: byte-exact round trips, which sprites are saved,
// transient parts, visibility, colour planes, missing definitions, and
// damaged or hostile blocks (random damage is the scene fuzz target's,
// tests/fuzz/fuzz_scene.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "scene/scene_save.h"
#include "tests/scene/scene_fixture.h"

namespace scenetest {
namespace {

// Saves scenes to a byte block, clears the scene, restores the block and compares the sprites or a
// second save with the first. Some tests change bytes in between to see what a restore refuses.
// Reload clears before it restores, so sprites found afterwards came from the block. The damage
// cases write at fixed offsets inside a record and must follow a change of the record layout.
class SceneSaveTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    WriteImage("bg.th", 64, 32, Solid(64, 32, 0xFF223344u));
    WriteImage("ch.th", 16, 24, Solid(16, 24, 0xFF556677u));
    // The type is the base layer, and the last argument of Spr_AddFromDef is added to it: 1 + 21
    // gives layer 22, 1 + 39 gives layer 40.
    WriteDef("bg", "src = bg.th\ntype = 1\nxpos = 0\nypos = 0\n");
    // No idle.anm is written. The slot still gets a player, one that plays nothing, which is
    // enough to test that slots are restored.
    WriteDef("chara", "src = ch.th\ntype = 4\nanime = idle.anm, 3, 4\nchild = tag, 1\n");
    WriteDef("tag", "src = ch.th\n");
  }
  static std::vector<uint8_t> Save() {
    // A null buffer asks for the size. The second call must then report the same number of bytes.
    const uint32_t n = Spr_SaveScene(nullptr, 0, kSceneSaveMaxLayer);
    std::vector<uint8_t> out(n);
    if (n) {
      EXPECT_EQ(Spr_SaveScene(out.data(), out.size(), kSceneSaveMaxLayer), n);
    }
    return out;
  }
  // The block starts with a little-endian record count. A block shorter than four bytes counts as
  // zero records, which covers the empty save of an empty scene. The top byte is widened before
  // its shift so that it cannot reach the sign bit of an int.
  static uint32_t Count(const std::vector<uint8_t>& b) { return b.size() >= 4 ? b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24 : 0; }
  // Writes little-endian, the reverse of Count: 0x80000005 becomes 05 00 00 80. The caller must
  // leave four bytes of room at the offset.
  static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  // A result of 0 means that something was refused, yet good records may still have been restored.
  // Callers therefore check the sprites as well.
  static void Reload(const std::vector<uint8_t>& block, int32_t expected = 1) {
    Gfx_ClearScene();
    EXPECT_EQ(Spr_RestoreScene(block.data(), block.size()), expected);
  }
  // A failed ASSERT in here leaves this helper but not the calling test.
  void BuildScene() {
    ASSERT_NE(Spr_AddFromDef("bg", -1, 0, 0), 0u);
    const uint32_t c = Spr_AddFromDef("chara", 3, 0, 0);
    ASSERT_NE(c, 0u);
    Sprite* ch = Spr_FindById(c);
    // These values differ from the defaults, so a field lost in the restore would show up as a
    // difference in the second save.
    Spr_SetPos(ch, 123.25f, 45.5f, false);
    Spr_SetRotation(ch, 33.0f, false);
    Spr_SetScaleXY(ch, 80.0f, 120.0f, false);
    Spr_SetAlpha(ch, 200, false);
    Spr_SetRgb(ch, 10, 20, 30, false);
    Spr_SetRaster(ch, 4.0f, 0.5f, 3, false);
    ASSERT_NE(Spr_AddColourPlane(0, 0x40ff0000u, 2, 0), 0u);
    ASSERT_NE(Spr_AddFromDef("bg", -1, 7, 22 - 1), 0u) << "script sprite 7 on layer 22";
    ASSERT_NE(Spr_AddFromDef("bg", -1, 0, 40 - 1), 0u) << "UI";
    Gfx_CommitFrame(0);
  }
};

TEST_F(SceneSaveTest, RoundTripIsByteExact) {
  BuildScene();
  const auto first = Save();
  ASSERT_EQ(Count(first), 4u) << "bg, chara, plane, sprite 7 (not the UI, not the child)";
  ASSERT_EQ(first.size(), kSceneSaveHeaderSize + 4 * kSceneSaveRecordSize);
  Reload(first);
  // BuildScene ended with a commit too, so both saves are taken from a scene in the same stage.
  Gfx_CommitFrame(0);
  const auto second = Save();
  EXPECT_TRUE(first == second) << "a save of the restored scene differs";
  Sprite* seven = Spr_FindById(7);
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->layer, 22);
  // The child came back through the child entry, with the animation slot.
  bool found = false;
  // The sprite was added with a generated id, so it is searched for by name.
  for (uint32_t i = 0; i < g_SpriteCount; ++i)
    if (std::strcmp(g_SpriteList[i]->name, "chara") == 0) {
      found = true;
      EXPECT_EQ(g_SpriteList[i]->childCount, 1u);
      EXPECT_TRUE(g_SpriteList[i]->anims[0]);
      // The second number after the file name in the definition's anime line.
      EXPECT_EQ(g_SpriteList[i]->animSlots[0].params[1], 4);
      EXPECT_TRUE(g_SpriteList[i]->state.rasterOn);
    }
  EXPECT_TRUE(found);
}

TEST_F(SceneSaveTest, GeneratedIdsOnLayer22AreNotSavedRequestedOnesAre) {
  ASSERT_NE(Spr_AddFromDef("bg", -1, 0, 21), 0u);
  // Id 0 asks for a generated id. Adding the requested id 7 below raises the count to 1, so the
  // first sprite is still left out there.
  EXPECT_EQ(Count(Save()), 0u);
  ASSERT_NE(Spr_AddFromDef("bg", -1, 7, 21), 0u);
  EXPECT_EQ(Count(Save()), 1u);
}

TEST_F(SceneSaveTest, SizesOfEmptyAndUiOnlyScenes) {
  EXPECT_EQ(Spr_SaveScene(nullptr, 0, kSceneSaveMaxLayer), 0u);
  ASSERT_NE(Spr_AddFromDef("bg", -1, 0, 39), 0u);
  // Four bytes hold a record count of zero. A scene with no sprites at all gives 0 bytes instead.
  EXPECT_EQ(Spr_SaveScene(nullptr, 0, kSceneSaveMaxLayer), 4u);
  uint8_t small[2];
  EXPECT_EQ(Spr_SaveScene(small, sizeof small, kSceneSaveMaxLayer), 0u) << "a buffer too small is refused";
}

TEST_F(SceneSaveTest, TransientPartsAreLeftOut) {
  const uint32_t id = Spr_AddFromDef("bg", -1, 3, 0);
  Sprite* s = Spr_FindById(id);
  Spr_SetPos(s, 10, 20, false);
  // The last argument marks the shift as transient. The save must hold x 10 and not 15, and alpha
  // 255 and not 205.
  Spr_ShiftPos(s, 5, 7, true);   // an animation's offset
  Spr_ShiftAlpha(s, -50, true);
  const auto block = Save();
  Reload(block);
  s = Spr_FindById(3);
  ASSERT_TRUE(s);
  EXPECT_FLOAT_EQ(s->state.x, 10);
  EXPECT_FLOAT_EQ(s->state.y, 20);
  EXPECT_EQ(s->state.alpha, 255);
  EXPECT_FLOAT_EQ(s->state.xTransient, 0);
}

TEST_F(SceneSaveTest, VisibilityIsRestoredAsTheScriptLeftIt) {
  Sprite* hidden = Spr_FindById(Spr_AddFromDef("bg", -1, 1, 0));
  Sprite* shown = Spr_FindById(Spr_AddFromDef("bg", -1, 2, 0));
  // With both bits cleared the sprite stays hidden after the load. The saved bit decides, so the
  // other sprite is drawn again although its own bit was off.
  hidden->state.show &= ~(kSprShowSelf | kSprShowSaved);
  shown->state.show &= ~kSprShowSelf;  // cleared by something else; the saved bit stays
  Reload(Save());
  EXPECT_FALSE(Spr_IsDrawnState(Spr_FindById(1)->state));
  EXPECT_TRUE(Spr_IsDrawnState(Spr_FindById(2)->state));
}

TEST_F(SceneSaveTest, OpaqueBlackPlaneFromItsName) {
  ASSERT_NE(Spr_AddColourPlane(0, 0xff000000u, 3, 12), 0u);
  const auto block = Save();
  Reload(block);
  // The plane's name carries its colour in hexadecimal, and the restore rebuilds the full-screen
  // quad from it.
  Sprite* p = Spr_FindById(12);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, 1024);
  EXPECT_EQ(p->height, 614);
  EXPECT_EQ(p->geom->quadColour[0][0], 0xff000000u);
  Gfx_CommitFrame(0);
  EXPECT_EQ(At(ReadBack(), 500, 300), 0u);
}

TEST_F(SceneSaveTest, MissingDefinitionIsSkippedAndTheRestRestored) {
  ASSERT_NE(Spr_AddFromDef("chara", -1, 5, 0), 0u);
  ASSERT_NE(Spr_AddFromDef("bg", -1, 6, 0), 0u);
  const auto block = Save();
  std::filesystem::remove(dir_.path() / "graph" / "chara.def");
  std::filesystem::remove(dir_.path() / "graph" / "chara");
  // A definition that is gone does not count as damage: the result is still 1, and the record
  // after it is restored.
  Reload(block, 1);
  EXPECT_EQ(Spr_FindById(5), nullptr);
  EXPECT_NE(Spr_FindById(6), nullptr);
}

TEST_F(SceneSaveTest, DamagedBlocksAreRefused) {
  ASSERT_NE(Spr_AddFromDef("bg", -1, 5, 0), 0u);
  ASSERT_NE(Spr_AddFromDef("bg", -1, 6, 0), 0u);
  const auto good = Save();
  // Records follow the order of adding here: rec1 holds id 5 and rec2 holds id 6.
  const size_t rec1 = kSceneSaveHeaderSize, rec2 = kSceneSaveHeaderSize + kSceneSaveRecordSize;
  {
    auto b = good;
    b.pop_back();  // shorter than the count claims
    Reload(b, 0);
    // A size that does not fit the count refuses the whole block before any sprite is made.
    EXPECT_EQ(g_SpriteCount, 0u);
  }
  {
    auto b = good;
    // Multiplied by the record size, this count would wrap in 32 bits, so the size check must not
    // be fooled by a small product.
    Put32(b, 0, 0xFFFFFFFFu);
    Reload(b, 0);
    EXPECT_EQ(g_SpriteCount, 0u);
  }
  // Each case receives the start of a record. Within it the id is at 4, the layer at 16, the
  // 32-byte name at 112, the first animation slot at 144 and the first child entry at 1264.
  struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>&, size_t);
  } cases[] = {
      {"name without NUL", [](std::vector<uint8_t>& b, size_t r) { std::memset(&b[r + 112], 'a', 32); }},
      {"name leaving the game folder",
       [](std::vector<uint8_t>& b, size_t r) { std::memcpy(&b[r + 112], "..\\..\\secret\0", 13); }},
      {"negative layer", [](std::vector<uint8_t>& b, size_t r) { Put32(b, r + 16, 0xFFFFFFF0u); }},
      // Layers a save never writes: a sprite there would outlive every clear
      // and load and never be saved again.
      {"layer 0", [](std::vector<uint8_t>& b, size_t r) { Put32(b, r + 16, 0); }},
      {"layer 11", [](std::vector<uint8_t>& b, size_t r) { Put32(b, r + 16, 11); }},
      {"layer 23", [](std::vector<uint8_t>& b, size_t r) { Put32(b, r + 16, 23); }},
      {"UI layer 40", [](std::vector<uint8_t>& b, size_t r) { Put32(b, r + 16, 40); }},
      {"layer 22 with a generated id",
       [](std::vector<uint8_t>& b, size_t r) {
         Put32(b, r + 16, 22);
         // The id matters because of the layer: on layer 22 generated ids are not saved, so a
         // restore must not accept one there.
         Put32(b, r + 4, 0x80000005u);
       }},
      {"slot parameter count 11",
       [](std::vector<uint8_t>& b, size_t r) {
         // The slot is switched on and given a proper file name, so the parameter count is the
         // only thing wrong with it.
         b[r + 144] = 1;
         std::memcpy(&b[r + 144 + 33], "x.anm", 6);
         Put32(b, r + 144 + 68, 11);
       }},
      {"child file leaving the game folder",
       [](std::vector<uint8_t>& b, size_t r) {
         b[r + 1264] = 1;
         std::memcpy(&b[r + 1264 + 33], "\\abs", 5);
       }},
  };
  for (const Damage& d : cases) {
    // A fresh copy for each case keeps one kind of damage from hiding another.
    auto b = good;
    d.apply(b, rec1);
    Reload(b, 0);
    EXPECT_EQ(Spr_FindById(5), nullptr) << d.what;
    EXPECT_NE(Spr_FindById(6), nullptr) << d.what << ": the next record is restored";
  }
  {
    auto b = good;
    // The letters zz are not hexadecimal digits, so no colour can be read from the name.
    std::memcpy(&b[rec2 + 112], "COLORzz\0", 8);
    Reload(b, 0);
    EXPECT_NE(Spr_FindById(5), nullptr) << "records before the bad plane stay";
  }
  EXPECT_EQ(Spr_RestoreScene(nullptr, 0), 0);
  const uint8_t empty[4] = {0, 0, 0, 0};
  // Four zero bytes are a valid block without records, unlike the null block above.
  EXPECT_EQ(Spr_RestoreScene(empty, sizeof empty), 1);
}

// What a restore accepts, a clear removes and a save writes again.
TEST_F(SceneSaveTest, RestoredSpritesAreClearedAndSavedLikeTheOthers) {
  ASSERT_NE(Spr_AddFromDef("bg", -1, 5, 0), 0u);
  ASSERT_NE(Spr_AddFromDef("bg", -1, 7, 22 - 1), 0u);
  const auto block = Save();
  ASSERT_EQ(Count(block), 2u);
  Reload(block);
  Gfx_CommitFrame(0);
  EXPECT_EQ(Save(), block);
  // The clear has to take id 7 on layer 22 along with the sprite on layer 1.
  Gfx_ClearScene();
  EXPECT_EQ(Spr_FindById(5), nullptr);
  EXPECT_EQ(Spr_FindById(7), nullptr);
  EXPECT_EQ(g_SpriteCount, 0u);
}

}  // namespace
}  // namespace scenetest
