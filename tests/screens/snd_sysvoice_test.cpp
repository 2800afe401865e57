// System voices picked by the system-voice setting, the title call with its
// numbers, the voice of a random character whose voice is on, and the voice
// toggles turned into voice-table entries.
#include "screens/snd_sysvoice.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/base/cfg_settings.h"
#include "core/base/sys_util.h"
#include "core/vm/vm_lists.h"

namespace snd_sysvoice_test {

class SysVoice : public testing::Test {
 protected:
  void SetUp() override {
    chara_ = g_SystemVoiceChara;
    mask_ = g_VoiceOnMask;
    mask2_ = g_VoiceOnMask2;
    option2_ = g_OptionWord2;
    g_SystemVoiceChara = 0;
    g_VoiceOnMask = 0xFFFFFF;
    g_VoiceOnMask2 = 0x1FFF;
    g_OptionWord2 = 0;
    Snd_ClearVoiceTable();
    Sys_SeedRandomWith(0xC0FFEE);
  }
  void TearDown() override {
    g_SystemVoiceChara = chara_;
    g_VoiceOnMask = mask_;
    g_VoiceOnMask2 = mask2_;
    g_OptionWord2 = option2_;
    Snd_ClearVoiceTable();
  }
  // The names an event gives over many draws.
  static std::set<std::string> Draws(int32_t event, int n = 3000) {
    std::set<std::string> out;
    for (int i = 0; i < n; ++i) {
      const char* name = Snd_PickSystemVoice(event);
      EXPECT_NE(name, nullptr);
      if (name) out.insert(name);
    }
    return out;
  }
  static std::set<std::string> Speakers(const std::set<std::string>& names) {
    std::set<std::string> out;
    for (const std::string& n : names) out.insert(n.substr(0, 4));
    return out;
  }

  int32_t chara_ = 0;
  uint32_t mask_ = 0, mask2_ = 0, option2_ = 0;
};

TEST_F(SysVoice, TheSettingChoosesARandomSpeakerOrOneCharacter) {
  // Setting 0: the quit question speaks one of 70 names, any of 35 speakers.
  const std::set<std::string> quit = Draws(kSysVoiceQuit);
  EXPECT_EQ(quit.size(), 70u);
  EXPECT_EQ(Speakers(quit).size(), 35u);
  EXPECT_TRUE(quit.count("NAN_G11X000") && quit.count("NAN_G11X001") && quit.count("AKN_G11X000"));
  EXPECT_TRUE(Draws(kSysVoiceSample).count("NAN_G11X013"));
  // The spare event has one name per speaker.
  const std::set<std::string> spare = Draws(kSysVoiceSpare);
  EXPECT_EQ(spare.size(), 35u);
  EXPECT_TRUE(spare.count("NAN_G110013"));

  // Setting 16: one of the two event-0 names of "PIM_".
  g_SystemVoiceChara = 16;
  EXPECT_EQ(Draws(kSysVoiceQuit), (std::set<std::string>{"PIM_G11X000", "PIM_G11X001"}));
  EXPECT_EQ(Draws(kSysVoiceAfterLoad), (std::set<std::string>{"PIM_G11X010", "PIM_G11X011"}));
  g_SystemVoiceChara = 1;
  EXPECT_EQ(Draws(kSysVoiceSample), (std::set<std::string>{"NAN_G11X012", "NAN_G11X013"}));
}

TEST_F(SysVoice, EventsAndSettingsOutsideTheTables) {
  for (int32_t event : {-1, 8, 1000}) EXPECT_EQ(Snd_PickSystemVoice(event), nullptr) << event;
  // A setting the sound page never writes (the script could store one) picks
  // a random speaker, as 0 does.
  for (int32_t setting : {-1, 35, 99}) {
    g_SystemVoiceChara = setting;
    EXPECT_EQ(Draws(kSysVoiceQuit, 2000).size(), 70u) << setting;
    int32_t number = 0;
    ASSERT_NE(Snd_PickTitleVoice(&number), nullptr);
    EXPECT_GE(number, 1459);
  }
}

TEST_F(SysVoice, TheTitleCallReturnsItsNumber) {
  g_SystemVoiceChara = 34;
  for (int i = 0; i < 50; ++i) {
    int32_t number = 0;
    EXPECT_STREQ(Snd_PickTitleVoice(&number), "CHO_GWZ0001");
    EXPECT_EQ(number, 2725);
  }
  g_SystemVoiceChara = 16;
  std::map<std::string, int32_t> pim;
  for (int i = 0; i < 200; ++i) {
    int32_t number = 0;
    const std::string name = Snd_PickTitleVoice(&number);
    pim[name] = number;
  }
  EXPECT_EQ(pim, (std::map<std::string, int32_t>{{"PIM_GW10002", 2450}, {"PIM_GW10003", 3306}}));
  EXPECT_NE(Snd_PickTitleVoice(nullptr), nullptr) << "the number may be left out";

  // Setting 0: 70 entries, each name always with the same number, all of
  // them between 1459 and 6154, the same for a character and the random list.
  g_SystemVoiceChara = 0;
  std::map<std::string, int32_t> all;
  int32_t low = 1 << 30, high = 0;
  for (int i = 0; i < 5000; ++i) {
    int32_t number = 0;
    const std::string name = Snd_PickTitleVoice(&number);
    const auto [it, fresh] = all.emplace(name, number);
    EXPECT_EQ(it->second, number) << name;
    low = std::min(low, number);
    high = std::max(high, number);
  }
  EXPECT_EQ(all.size(), 69u) << "the one-call character gives the same name twice";
  EXPECT_EQ(low, 1459);
  EXPECT_EQ(high, 6154);
  EXPECT_EQ(all["PIM_GW10002"], 2450);
  EXPECT_EQ(all["CHO_GWZ0001"], 2725);
}

TEST_F(SysVoice, TheSampleSpeaksOnlyCharactersWhoseVoiceIsOn) {
  std::set<std::string> speakers;
  for (int i = 0; i < 3000; ++i) speakers.insert(std::string(Snd_PickEnabledCharaVoice(kSysVoiceSample)).substr(0, 4));
  EXPECT_EQ(speakers.size(), 34u) << "the extra speaker is no character";
  // Every character off: nothing, even with the three group toggles on.
  g_VoiceOnMask = 0;
  g_VoiceOnMask2 = 0x1C00;
  EXPECT_EQ(Snd_PickEnabledCharaVoice(kSysVoiceSample), nullptr);
  EXPECT_EQ(Snd_PlayCharaSample(), 0u);
  // One character of each mask.
  g_VoiceOnMask = 1u << 4;      // character 5
  g_VoiceOnMask2 = 1u << 5;     // character 30
  std::set<std::string> names;
  for (int i = 0; i < 500; ++i) names.insert(Snd_PickEnabledCharaVoice(kSysVoiceSample));
  EXPECT_EQ(names, (std::set<std::string>{"AZE_G11X012", "AZE_G11X013", "MIK_G11X012", "MIK_G11X013"}));
  EXPECT_EQ(Snd_PickEnabledCharaVoice(8), nullptr);
}

TEST_F(SysVoice, VoiceTogglesBecomeVoiceTableEntries) {
  // Character 2 off, everyone else on; voice-stop mode 0: the switched-on
  // voices share key 0, the switched-off one keeps its own key at volume 0.
  g_VoiceOnMask = 0xFFFFFF & ~(1u << 1);
  Snd_ApplyVoiceMasks();
  int32_t key = -9;
  EXPECT_EQ(Snd_LookupVoiceSettings("NAN_0001", &key), 10000);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(Snd_LookupVoiceSettings("LLT_0001", &key), 0);
  EXPECT_EQ(key, 2);
  // 31 named entries: the characters 1..31 fill them, the later prefixes take
  // the default entry, which follows the last toggle.
  for (int32_t c = 1; c <= 31; ++c) EXPECT_STREQ(g_VoiceTable[c].name, Snd_VoiceCharaPrefix(c)) << c;
  EXPECT_EQ(Snd_GetVoiceTableEntry("KIC_", nullptr), -1);
  EXPECT_EQ(Snd_LookupVoiceSettings("KIC_0001", &key), 10000);
  EXPECT_EQ(key, 0);
  g_VoiceOnMask2 &= ~(1u << 12);
  Snd_ApplyVoiceMasks();
  EXPECT_EQ(Snd_LookupVoiceSettings("KIC_0001", &key), 0) << "toggle 36 off silences the default entry";
  EXPECT_EQ(key, 0);

  // Voice-stop mode 1 (and 3): every switched-on character gets its own key at once.
  for (uint32_t mode : {1u, 3u}) {
    g_OptionWord2 = mode << 4;
    Snd_ApplyVoiceMasks();
    EXPECT_EQ(Snd_LookupVoiceSettings("NAN_0001", &key), 10000);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(Snd_LookupVoiceSettings("HAM_0001", &key), 10000);
    EXPECT_EQ(key, 31);
  }
  g_OptionWord2 = 2u << 4;
  Snd_ApplyVoiceMasks();
  EXPECT_EQ(Snd_LookupVoiceSettings("HAM_0001", &key), 10000);
  EXPECT_EQ(key, 0);
}

TEST_F(SysVoice, EntriesTheScriptMadeKeepTheirPlaces) {
  ASSERT_EQ(Snd_SetVoiceTableEntry("v_ren", 5000, 7), 1);
  Snd_ApplyVoiceMasks();
  int32_t key = 0;
  EXPECT_EQ(Snd_GetVoiceTableEntry("v_ren", &key), 5000);
  EXPECT_EQ(key, 7);
  EXPECT_STREQ(g_VoiceTable[1].name, "v_ren");
  EXPECT_STREQ(g_VoiceTable[31].name, "MIK_") << "one entry fewer for the characters";
  EXPECT_EQ(Snd_GetVoiceTableEntry("HAM_", nullptr), -1);
}

}  // namespace snd_sysvoice_test
