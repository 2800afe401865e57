/*
 * Checks the interpreter's saved state: call stack, variable bank copies, jump handlers, keyed
 * lists, voice table, switches and script info. The block tests follow one path: fill the state,
 * save it to a block, clear, load the block and compare. A save function called with no buffer
 * gives the size it needs, and a load function returns the bytes it used, or 0 when it refuses the
 * block. A refused block must not be applied in part, so the state is looked at again after
 * damaged ones.
 */
#include <vector>

#include "tests/core/vm/vm_fixture.h"

namespace {

using namespace Asm;

class VmStack : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    CScriptBuilder b;
    // Sixteen instructions of 4 bytes after a 32-byte header give the valid offsets 32, 36 and so
    // on up to 92, which the pushes and jumps below rely on.
    for (int i = 0; i < 16; ++i) b.Emit(0x01000901, {});  // offsets 32..92
    Load(b);
  }
  static std::vector<uint8_t> Save(uint32_t (*save)(uint8_t*, uint32_t)) {
    std::vector<uint8_t> out(save(nullptr, 0));
    EXPECT_EQ(save(out.data(), static_cast<uint32_t>(out.size())), out.size());
    return out;
  }
  // Writes the low byte first whatever the host's byte order, since the blocks hold little-endian
  // numbers.
  static void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

TEST_F(VmStack, PushLimitAndPop) {
  EXPECT_EQ(Vm_PushCall(32, 0, 0, 5), 0);  // no level beyond the five tables
  EXPECT_EQ(Vm_PushCall(32, 0, 0, -1), 0);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
  // 255 frames are the limit. The wait value is stored unchecked here, even 254, whereas loading a
  // block refuses unknown wait states.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(Vm_PushCall(32 + 4 * (i % 10), i, -i, 0), 1) << i;
  EXPECT_EQ(Vm_PushCall(32, 0, 0, 0), 0);
  int32_t w = -5, l = -5, p = -5;
  EXPECT_EQ(Vm_PopCall(&w, &l, &p), 32 + 4 * (254 % 10));
  EXPECT_EQ(w, 254);
  EXPECT_EQ(p, -254);
  EXPECT_EQ(Vm_PushCall(36, 0, 0, 0), 1);
  Vm_ClearCallStack();
  w = l = p = 77;
  EXPECT_EQ(Vm_PopCall(&w, &l, &p), 0);
  EXPECT_EQ(w, 77);  // untouched on an empty stack
}

TEST_F(VmStack, CallStackBlockStopsAtFirstDeeperLevelAndRoundTrips) {
  Vm_PushCall(40, 0, 0, 0);
  Vm_PushCall(44, kWaitMessagePage, 3, 0);
  Vm_PushCall(48, kWaitInput, 0, 1);  // the Esc pause frame: not saved
  Vm_PushCall(52, 0, 0, 0);
  const std::vector<uint8_t> block = Save(Vm_SaveCallStack);
  // Four bytes of count and 12 per frame for offset, wait state and parameter. Saving stops at the
  // level 1 frame, so the level 0 frame pushed after it is left out as well: 4 + 2 * 12 = 28.
  ASSERT_EQ(block.size(), 4u + 2 * 12);
  EXPECT_EQ(block[0], 2);
  Vm_ClearCallStack();
  EXPECT_EQ(Vm_LoadCallStack(block.data(), static_cast<uint32_t>(block.size())), block.size());
  EXPECT_EQ(Vm_GetCallDepth(), 2);
  EXPECT_EQ(Save(Vm_SaveCallStack), block);
  int32_t off, w, p, l;
  ASSERT_TRUE(Vm_PeekCall(1, &off, &w, &p, &l));
  EXPECT_EQ(off, 44);
  EXPECT_EQ(w, kWaitMessagePage);
  EXPECT_EQ(p, 3);
  EXPECT_EQ(l, 0);
  // A small buffer writes nothing.
  std::vector<uint8_t> small(8, 0xAA);
  // 8 bytes would hold the count, yet nothing is written when the whole block does not fit.
  EXPECT_EQ(Vm_SaveCallStack(small.data(), 8), 0u);
  EXPECT_EQ(small[0], 0xAA);
}

TEST_F(VmStack, CorruptCallStackBlocksRefusedWhole) {
  Vm_PushCall(40, 0, 0, 0);
  Vm_PushCall(44, kWaitTimed, 0, 0);
  const std::vector<uint8_t> good = Save(Vm_SaveCallStack);
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    size_t cut;
  } cases[] = {
      {"count over 255", 0, 256, 0},
      {"count past the block", 0, 3, 0},
      {"offset outside the script", 4 + 12, 4000, 0},
      {"offset in the header", 4, 8, 0},
      {"offset not aligned", 4, 41, 0},
      {"unknown wait state", 4 + 12 + 4, 4, 0},
      {"truncated", 0, 2, 5},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    // Frame 0 starts at byte 4 and frame 1 at 16. A count of 3 would need 4 + 3 * 12 = 40 bytes
    // where 28 are present. The truncated case rewrites the true count and then loses 5 bytes.
    PutU32(bad, c.at, c.value);
    bad.resize(bad.size() - c.cut);
    Vm_ClearCallStack();
    EXPECT_EQ(Vm_LoadCallStack(bad.data(), static_cast<uint32_t>(bad.size())), 0u) << c.name;
    EXPECT_EQ(Vm_GetCallDepth(), 0) << c.name;
  }
  // The backlog sentinel offset is a valid stored position.
  std::vector<uint8_t> sentinel = good;
  PutU32(sentinel, 4, static_cast<uint32_t>(-1));
  PutU32(sentinel, 8, kWaitBacklogSentinel);
  EXPECT_EQ(Vm_LoadCallStack(sentinel.data(), static_cast<uint32_t>(sentinel.size())), sentinel.size());
}

TEST_F(VmStack, BankCopiesRoundTripAndRefusals) {
  g_VarBank1[0] = 11;
  g_VarBank1[1999] = -5;
  EXPECT_EQ(Vm_PushVarBank(1), 1);
  g_VarBank3[7] = 99;
  EXPECT_EQ(Vm_PushVarBank(3), 1);
  EXPECT_EQ(Vm_PushVarBank(0), 0);
  EXPECT_EQ(Vm_PushVarBank(4), 0);
  const std::vector<uint8_t> block = Save(Vm_SaveVarBankStack);
  ASSERT_EQ(block.size(), 4u + 2 * 8000);
  Vm_ClearVarBankStack();
  EXPECT_EQ(Vm_LoadVarBankStack(block.data(), static_cast<uint32_t>(block.size())), block.size());
  EXPECT_EQ(Save(Vm_SaveVarBankStack), block);
  // A copy goes to whichever bank the pop names.
  g_VarBank2[7] = 0;
  // The copies form a stack that does not remember their bank, so the latest one, taken from bank
  // 3, lands in bank 2.
  EXPECT_EQ(Vm_PopVarBank(2), 1);
  EXPECT_EQ(g_VarBank2[7], 99);
  EXPECT_EQ(Vm_PopVarBank(5), 0);
  EXPECT_EQ(Vm_GetVarBankCopyCount(), 1);
  g_VarBank1[0] = 0;
  EXPECT_EQ(Vm_PopVarBank(1), 1);
  EXPECT_EQ(g_VarBank1[0], 11);
  EXPECT_EQ(g_VarBank1[1999], -5);
  EXPECT_EQ(Vm_PopVarBank(1), 0);
  // Refused blocks leave the copies as they were.
  Vm_PushVarBank(1);
  std::vector<uint8_t> bad = block;
  PutU32(bad, 0, 256);
  EXPECT_EQ(Vm_LoadVarBankStack(bad.data(), static_cast<uint32_t>(bad.size())), 0u);
  bad = block;
  bad.resize(bad.size() - 1);
  EXPECT_EQ(Vm_LoadVarBankStack(bad.data(), static_cast<uint32_t>(bad.size())), 0u);
  EXPECT_EQ(Vm_GetVarBankCopyCount(), 1);
  // One copy is there already; 254 more reach the limit of 255.
  for (int i = 1; i < 255; ++i) ASSERT_EQ(Vm_PushVarBank(2), 1);
  EXPECT_EQ(Vm_PushVarBank(2), 0);
  Vm_ClearCallStack();  // frees every copy too
  EXPECT_EQ(Vm_GetVarBankCopyCount(), 0);
}

TEST_F(VmStack, JumpHandlersSetFireSaveAndRefuse) {
  Vm_SetJumpHandler(0, kJumpRightUp, 44);
  Vm_SetJumpHandler(4, 13, 48);
  Vm_SetJumpHandler(5, 0, 48);   // level out of range: ignored
  Vm_SetJumpHandler(0, 14, 48);  // slot out of range: ignored
  Vm_SetJumpHandler(0, -1, 48);
  EXPECT_EQ(Vm_GetJumpHandler(0, kJumpRightUp), 44);
  EXPECT_EQ(Vm_GetJumpHandler(4, 13), 48);
  EXPECT_EQ(Vm_GetJumpHandler(5, 0), 0);
  const std::vector<uint8_t> block = Save(Vm_SaveJumpHandlers);
  // Five levels of 14 slots with 4 bytes each make 280.
  ASSERT_EQ(block.size(), 280u);
  Vm_ClearJumpHandlers();
  EXPECT_EQ(Vm_LoadJumpHandlers(block.data(), 280), 280u);
  EXPECT_EQ(Save(Vm_SaveJumpHandlers), block);
  // A handler that is not an instruction offset is kept as the script stored
  // it (firing ignores it), so a save holding one loads.
  std::vector<uint8_t> odd = block;
  PutU32(odd, 0, 2);
  EXPECT_EQ(Vm_LoadJumpHandlers(odd.data(), 280), 280u);
  EXPECT_EQ(Vm_GetJumpHandler(0, 0), 2);
  EXPECT_EQ(Vm_LoadJumpHandlers(block.data(), 279), 0u);
  EXPECT_EQ(Vm_GetJumpHandler(0, 0), 2) << "a short block changes nothing";
  ASSERT_EQ(Vm_LoadJumpHandlers(block.data(), 280), 280u);
  EXPECT_EQ(Vm_GetJumpHandler(0, kJumpRightUp), 44);

  // Firing pushes the interrupted state and runs the handler.
  g_ScriptIp = Vm_JumpTarget(60);
  g_WaitState = kWaitMessagePage;
  g_WaitParam = 9;
  EXPECT_EQ(Vm_FireJumpHandler(kJumpLeftUp), 0);
  EXPECT_EQ(Vm_FireJumpHandler(kJumpRightUp), 1);
  EXPECT_EQ(IpOffset(), 44);
  EXPECT_EQ(g_WaitState, kWaitNone);
  int32_t off, w, p, l;
  ASSERT_TRUE(Vm_PeekCall(0, &off, &w, &p, &l));
  EXPECT_EQ(off, 60);
  EXPECT_EQ(w, kWaitMessagePage);
  EXPECT_EQ(p, 9);
  // The fired jump left one frame, so 254 more fill the stack. Firing then returns -1, unlike the
  // 0 for an unset slot, because the interrupted state has nowhere to go.
  for (int i = 1; i < 255; ++i) Vm_PushCall(40, 0, 0, 0);
  EXPECT_EQ(Vm_FireJumpHandler(kJumpRightUp), -1);
}

TEST_F(VmStack, KeyListsShadowAndClear) {
  EXPECT_TRUE(Vm_AddNameText(7, 100));
  EXPECT_TRUE(Vm_AddNameText(8, 200));
  EXPECT_TRUE(Vm_AddNameText(7, 300));
  // The newest entry for a key hides older ones; 0 stands for not found.
  EXPECT_EQ(Vm_FindNameText(7), 300);
  EXPECT_EQ(Vm_FindNameText(8), 200);
  EXPECT_EQ(Vm_FindNameText(9), 0);
  EXPECT_TRUE(Vm_AddEventHandler(5, 40));
  EXPECT_TRUE(Vm_AddEventHandler(0, 0));  // key 0 frees the list
  EXPECT_EQ(Vm_FindEventHandler(5), 0);
  EXPECT_TRUE(Vm_AddScriptEntry(3, 44));
  EXPECT_EQ(Vm_FindScriptEntry(3), 44);
  Vm_ResetLists();
  EXPECT_EQ(Vm_FindNameText(7), 0);
  EXPECT_EQ(Vm_FindScriptEntry(3), 0);
  ScriptKeyNode a{};
  ScriptKeyNode* b = Vm_ListNodeAppend(&a);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Vm_ListNodeAppend(&a), nullptr);  // already has a newer neighbour
  EXPECT_EQ(b->older, &a);
  // The node was linked by hand to a local one, so the test has to free it itself.
  delete b;
}

TEST_F(VmStack, VoiceTable) {
  EXPECT_EQ(Snd_LookupVoiceSettings("v_hana001", nullptr), 10000);
  int32_t key = 0;
  Snd_LookupVoiceSettings("v_hana001", &key);
  EXPECT_EQ(key, -1);
  EXPECT_EQ(Snd_SetVoiceTableEntry("v_ao", 4000, 1), 1);
  EXPECT_EQ(Snd_SetVoiceTableEntry("v_ha", 6000, 2), 1);
  EXPECT_EQ(Snd_SetVoiceTableEntry("V_HANA", 7000, 3), 1);
  EXPECT_EQ(Snd_SetVoiceTableEntry("v_ha", 6500, 4), 1);  // same name ignoring case: updated
  // Lookup takes names as prefixes in order of entry, not by length: v_ha stands before V_HANA, so
  // it wins with 6500. Snd_GetVoiceTableEntry compares whole names and so finds 7000.
  EXPECT_EQ(Snd_LookupVoiceSettings("V_Hana001", &key), 6500);  // the earlier prefix wins
  EXPECT_EQ(key, 4);
  EXPECT_EQ(Snd_GetVoiceTableEntry("v_hana", &key), 7000);
  EXPECT_EQ(Snd_GetVoiceTableEntry("v_x", &key), -1);
  EXPECT_EQ(Snd_LookupVoiceSettings("v_x", &key), 10000);
  // A double-byte name: its second bytes are no letters to fold.
  EXPECT_EQ(Snd_SetVoiceTableEntry("\x82\x41x", 100, 5), 1);
  EXPECT_EQ(Snd_GetVoiceTableEntry("\x82\x61x", nullptr), -1);
  EXPECT_EQ(Snd_GetVoiceTableEntry("\x82\x41X", nullptr), 100);
  EXPECT_EQ(Snd_SetVoiceTableEntry(nullptr, 3000, 9), 1);
  EXPECT_EQ(Snd_LookupVoiceSettings("v_x", &key), 3000);
  EXPECT_EQ(key, 9);
  // A name field has 32 bytes including its zero, so 31 characters are the most.
  EXPECT_EQ(Snd_SetVoiceTableEntry(std::string(32, 'a').c_str(), 1, 1), 0);
  // Four names are stored, and 27 more fill the table of 31 named entries beside the fallback set
  // by the null name; 32 entries of 40 bytes give the 1280 bytes.
  for (int i = 5; i <= 31; ++i) ASSERT_EQ(Snd_SetVoiceTableEntry(("n" + std::to_string(i)).c_str(), 1, i), 1);
  EXPECT_EQ(Snd_SetVoiceTableEntry("full", 1, 1), 0);
  const std::vector<uint8_t> block = Save(Snd_SaveVoiceTable);
  ASSERT_EQ(block.size(), 1280u);
  Snd_ClearVoiceTable();
  EXPECT_EQ(Snd_LoadVoiceTable(block.data(), 1280), 1280u);
  EXPECT_EQ(Save(Snd_SaveVoiceTable), block);
  std::vector<uint8_t> bad = block;
  PutU32(bad, 40 + 32, 10001);  // entry 1's volume
  EXPECT_EQ(Snd_LoadVoiceTable(bad.data(), 1280), 0u);
  bad = block;
  for (int i = 0; i < 32; ++i) bad[40 + i] = 'x';  // unterminated name
  EXPECT_EQ(Snd_LoadVoiceTable(bad.data(), 1280), 0u);
  // The earlier value survives both refused loads.
  EXPECT_EQ(Snd_GetVoiceTableEntry("v_ao", nullptr), 4000);
}

TEST_F(VmStack, SwitchesApplyOnlySingleBits) {
  // Static, because the callbacks capture nothing and could not reach plain locals; cleared first
  // since statics outlive a run of the test.
  static std::vector<int> footer;
  static std::vector<int> bars;
  footer.clear();
  bars.clear();
  g_VmServices.optSetFooterButtonState = [](uint32_t b, int32_t on) { footer.push_back(static_cast<int>(b) * 10 + on); };
  g_VmServices.msgWinExists = [] { return true; };
  g_VmServices.msgWinSetBarMask = [](int32_t bar, int32_t on) { bars.push_back(bar * 10 + on); };
  Sys_SetSwitch(3, true);
  // A mask of two bits changes the word but calls no service; a single bit is passed on.
  EXPECT_EQ(g_SwitchWord, 3u);
  EXPECT_TRUE(footer.empty());
  Sys_SetSwitch(2, false);
  EXPECT_EQ(footer, (std::vector<int>{20}));
  Sys_SetSwitch(kSwitchSubBar, true);
  EXPECT_EQ(bars, (std::vector<int>{21}));
  EXPECT_EQ(Sys_TestSwitch(0x81), 1);
  EXPECT_EQ(Sys_TestSwitch(0x100), 0);
  const std::vector<uint8_t> block = Save(Sys_SaveSwitches);
  g_SwitchWord = 0;
  footer.clear();
  EXPECT_EQ(Sys_LoadSwitches(block.data(), 4), 4u);
  EXPECT_EQ(g_SwitchWord, 0x81u);
  // Loading passes the stored button states on again: 1 on, 2 off, 32 off, each logged as bit * 10
  // + state.
  EXPECT_EQ(footer, (std::vector<int>{11, 20, 320}));
  EXPECT_EQ(Sys_LoadSwitches(block.data(), 3), 0u);
}

TEST_F(VmStack, ScriptInfoBlockRoundTrips) {
  g_ScriptRegisters[6] = -4;
  std::strcpy(g_SaveInfoText, "chapter");
  g_LevelTransitionFlags[1][4] = 1;
  const std::vector<uint8_t> block = Save(Vm_SaveScriptInfo);
  ASSERT_EQ(block.size(), kScriptInfoBlockBytes);
  Vm_ClearContext();
  EXPECT_EQ(Vm_LoadScriptInfo(block.data(), kScriptInfoBlockBytes), kScriptInfoBlockBytes);
  EXPECT_EQ(Save(Vm_SaveScriptInfo), block);
  EXPECT_STREQ(g_SaveInfoText, "chapter");
  std::vector<uint8_t> bad = block;
  // The text starts at byte 32; filled to its end it has no terminator, and reading it as a string
  // would run on, so the block is refused.
  for (uint32_t i = 0; i < kSaveInfoTextBytes; ++i) bad[32 + i] = 'x';
  EXPECT_EQ(Vm_LoadScriptInfo(bad.data(), kScriptInfoBlockBytes), 0u);
  EXPECT_EQ(Vm_LoadScriptInfo(block.data(), kScriptInfoBlockBytes - 1), 0u);
}

}  // namespace
