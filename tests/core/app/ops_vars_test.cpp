#include <string>

#include "tests/core/vm/vm_fixture.h"

namespace {

class OpsVars : public VmTest {};

TEST_F(OpsVars, PushPopBanksAndSwaps) {
  LoadText(R"(
      set b1[3], 30
      set b1[4], 40
      pushbank 1
      set b1[3], 0
      swap1 3, 4
      swap1 4, 4           ; with itself: unchanged
      set b2[0], 1
      swap2 0, 1
      pushbank 9           ; refused, ignored
      popbank 3            ; the copy of bank 1 lands in bank 3
      popbank 1            ; nothing left: ignored
      waitinput
  )");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[3], 40);
  EXPECT_EQ(g_VarBank1[4], 0);
  EXPECT_EQ(g_VarBank2[0], 0);
  EXPECT_EQ(g_VarBank2[1], 1);
  EXPECT_EQ(g_VarBank3[3], 30);
  EXPECT_EQ(g_VarBank3[4], 40);
  EXPECT_EQ(Vm_GetVarBankCopyCount(), 0);
  LoadText("swap1 0, 2000\nwaitinput\n");
  EXPECT_TRUE(Run());
}

TEST_F(OpsVars, ClearBank) {
  g_VarBank3[1999] = 5;
  g_VarBank1[0] = 5;
  LoadText("clearbank =3\nclearbank =4\nclearbank =0\nwaitinput\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank3[1999], 0);
  EXPECT_EQ(g_VarBank1[0], 5);
}

TEST_F(OpsVars, NameKeysAndSpriteFromKey) {
  static std::string def;
  static int32_t layerBase, deletedLayer, unlocked, attached;
  static uint32_t spriteFlags;
  def.clear();
  layerBase = deletedLayer = unlocked = attached = -1;
  spriteFlags = 1;
  g_VmServices.spriteFromDef = [](const char* d, int32_t, int32_t requested, int32_t base, uint32_t* flags) {
    def = d;
    layerBase = base;
    *flags = spriteFlags;
    return requested ? requested : int32_t{0x700};
  };
  g_VmServices.deleteLayerSprites = [](int32_t layer) { deletedLayer = layer; };
  g_VmServices.setUnlockFlag = [](int32_t i) { unlocked = i; };
  g_VmServices.attachToQuake = [](int32_t id) { attached = id; };
  LoadText(R"(
      addname file"bg_sky", 7
      addname2 file"bg_sea", 7        ; shadows the first
      set b1[0], res
      setres 55
      spritekey 0, 8, 0               ; unregistered key: nothing at all
      set b1[1], res
      spritekey 0, 7, 3
      set b1[2], res
      waitinput
  )");
  g_LevelTransitionFlags[0][1] = 1;
  g_ScriptLevel = 1;
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_VarBank1[1], 55);
  EXPECT_EQ(g_VarBank1[2], 0x700);
  EXPECT_EQ(def, "bg_sea");
  EXPECT_EQ(layerBase, 30);
  EXPECT_EQ(unlocked, 2);
  EXPECT_EQ(deletedLayer, 1);
  EXPECT_EQ(g_LevelTransitionFlags[0][1], 0);
  EXPECT_EQ(attached, -1);  // only at level 0 with a quake
  // A failed creation sets the register to 0 and skips the rest.
  g_VmServices.spriteFromDef = [](const char*, int32_t, int32_t, int32_t, uint32_t*) { return int32_t{0}; };
  unlocked = -1;
  LoadText("addname file\"a\", 1\nspritekey 0, 1, 0\nwaitinput\n");
  Run();
  EXPECT_EQ(g_ResultRegister, 0);
  EXPECT_EQ(unlocked, -1);
}

}  // namespace
