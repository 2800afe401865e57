// The system settings instructions through the real interpreter: every
// setting's store and read-back, the forms that shift and the one that reads
// in place, and the skip and auto words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/ops_settings.h"
#include "screens/scr_services.h"
#include "tests/core/vm/vm_fixture.h"
#include "text/msgwin_window.h"

namespace {

class OpsSettings : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    Sav_SetFieldDefaults();
    g_ModeWord = 0;
    toggles_.clear();
    g_VmServices.toggleFullscreen = [] {
      toggles_.push_back(DisplayState);
      g_OptionWord ^= kOptFullScreen;
    };
  }
  void TearDown() override {
    Sav_SetFieldDefaults();
    g_ModeWord = 0;
    VmTest::TearDown();
  }
  // Runs "set.NAME value" then "get.NAME" and answers the result register.
  // Settings 0x0C and 0x1B are read by a word with one ignored operand.
  int32_t SetThenRead(const std::string& name, const std::string& value) {
    const std::string ignored = name == "effects" || name == "winopt" ? " =0xDEAD" : "";
    LoadText("set." + name + " " + value + "\nget." + name + ignored + "\nwaitinput\n");
    EXPECT_FALSE(Run()) << name;
    return g_ResultRegister;
  }
  static std::vector<int32_t> toggles_;
};
std::vector<int32_t> OpsSettings::toggles_;

TEST_F(OpsSettings, EverySettingStoresAndReadsBack) {
  const struct {
    const char* name;
    const char* value;
    int32_t read;
    uint32_t* word;      // the word it lands in (null: a plain value)
    uint32_t expected;   // that word afterwards
  } cases[] = {
      {"bgmvol", "7000", 7000, reinterpret_cast<uint32_t*>(&g_BgmVolume), 7000},
      {"voicevol", "6000", 6000, reinterpret_cast<uint32_t*>(&g_VoiceVolume), 6000},
      {"sevol", "0", 0, reinterpret_cast<uint32_t*>(&g_SeVolume), 0},
      {"sysvoicevol", "123", 123, reinterpret_cast<uint32_t*>(&g_SystemVoiceVolume), 123},
      {"movievol", "4000", 4000, reinterpret_cast<uint32_t*>(&g_MovieVolume), 4000},
      {"ducklevel", "2500", 2500, reinterpret_cast<uint32_t*>(&g_DuckingLevel), 2500},
      {"resetopts", "0", 0, &g_OptionWord, 0x30300000},
      {"textopt", "9", 1, &g_OptionWord, 0x30900000},  // 9 & 7 = 1, bit 23 untouched
      {"speedmode", "0x13", 3, &g_OptionWord, 0x30B00030},
      {"autokind", "0x15", 5, &g_OptionWord, 0x35B00000},
      {"autokind2", "2", 2, &g_OptionWord, 0x32B00000},
      {"effects", "0", 0, &g_OptionWord, 0x20B00000},
      {"clickstopsskip", "0", 0, &g_OptionWord2, 0x12},
      {"clickstopsauto", "5", 1, &g_OptionWord2, 0x13},
      {"winopt", "0x12", 2, &g_OptionWord2, 0x213},
      {"pageendvoice", "7", 7, &g_OptionWord2, 0x73},
      {"textspeed", "500", 500, &g_TextSpeedWord, 500},
      {"autolonger", "1", 1, &g_TextSpeedWord, 0x1000001},
      {"textopt25", "1", 1, &g_TextSpeedWord, 0x2000001},
      {"textopt26", "1", 1, &g_TextSpeedWord, 0x4000001},
      {"pauseinactive", "1", 1, &g_BackgroundWord, 0x101},
      {"muteinactive", "1", 1, &g_BackgroundWord, 0x102},
      {"display", "3", 3, reinterpret_cast<uint32_t*>(&DisplayState), 3},
      {"one", "b1[1999]", 1, nullptr, 0},
      {"three", "77", 1, nullptr, 0},
      {"skipmode", "2", 0, &g_SkipSetting, 0x42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sav_SetFieldDefaults();
    EXPECT_EQ(SetThenRead(c.name, c.value), c.read);
    if (c.word) {
      EXPECT_EQ(*c.word, c.expected);
    }
  }
}

TEST_F(OpsSettings, TextStyleAndSpeedSwitchTheAutoDelayAndTheSpeedMode) {
  g_OptionWord |= 0x0F0000F0;
  EXPECT_EQ(SetThenRead("textstyle", "80"), 80);
  EXPECT_EQ(g_OptionWord & 0xF0u, 0u);  // the slider replaces the speed mode
  g_OptionWord |= 0x0F000000;
  EXPECT_EQ(SetThenRead("textspeed", "0x1FFFFFF"), 0xFFFFFF);
  EXPECT_EQ(g_OptionWord & 0x0F000000u, 0u);  // auto delay from the text speed
  EXPECT_EQ(g_TextSpeedWord, 0xFFFFFFu);
}

TEST_F(OpsSettings, DuckingModeReadsOneTwoOrZero) {
  const struct {
    const char* value;
    int32_t read;
    uint32_t bits;
  } cases[] = {{"1", 1, 1u << 19}, {"2", 2, 1u << 18}, {"3", 0, 0}, {"0", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    g_OptionWord |= kOptVoiceDuckingMask;
    EXPECT_EQ(SetThenRead("ducking", c.value), c.read);
    EXPECT_EQ(g_OptionWord & kOptVoiceDuckingMask, c.bits);
  }
}

TEST_F(OpsSettings, FullScreenReadsInPlaceAndDisplayStateResetsTheDevice) {
  EXPECT_EQ(SetThenRead("fullscreen", "1"), 0);  // no window: nothing posted, still windowed
  g_OptionWord |= kOptFullScreen;
  LoadText("get.fullscreen\nwaitinput\n");
  Run();
  EXPECT_EQ(static_cast<uint32_t>(g_ResultRegister), 0x80000000u);

  // Full screen: leave, store, enter again.
  EXPECT_EQ(SetThenRead("display", "2"), 2);
  EXPECT_EQ(toggles_, (std::vector<int32_t>{1, 2}));
  EXPECT_NE(g_OptionWord & kOptFullScreen, 0u);
  // The same state again changes nothing; windowed stores only.
  SetThenRead("display", "2");
  g_OptionWord &= ~kOptFullScreen;
  EXPECT_EQ(SetThenRead("display", "0"), 0);
  EXPECT_EQ(toggles_.size(), 2u);
}

TEST_F(OpsSettings, SkipSettingsAndTheirStop) {
  const struct {
    const char* value;
    uint32_t setting;
  } cases[] = {{"1", 0x02}, {"2", 0x42}, {"3", 0x01}, {"4", 0x81}, {"5", 0x81}};
  for (const auto& c : cases) {
    LoadText(std::string("set.skipmode ") + c.value + "\nwaitinput\n");
    Run();
    EXPECT_EQ(g_SkipSetting, c.setting) << c.value;
  }
  g_ModeWord = 0x8FF;
  LoadText("set.skipmode 0\nwaitinput\n");
  Run();
  EXPECT_EQ(g_ModeWord, 0x800u);  // every skip reason stops, auto mode stays
}

TEST_F(OpsSettings, SkipQueryIgnoresTheCtrlKeyAndAutoQueryReadsBitEleven) {
  const struct {
    uint32_t mode;
    int32_t skipping, autoMode;
  } cases[] = {{0x0, 0, 0}, {0x4, 0, 0}, {0x8, 0, 0}, {0x1, 1, 0}, {0x2, 1, 0},
               {0x40, 1, 0}, {0x80, 1, 0}, {0x800, 0, 1}, {0x804, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    g_ModeWord = c.mode;
    LoadText("skipping\nset b1[0], res\nautomode\nset b1[1], res\nwaitinput\n");
    Run();
    EXPECT_EQ(g_VarBank1[0], c.skipping);
    EXPECT_EQ(g_VarBank1[1], c.autoMode);
  }
}

TEST_F(OpsSettings, AutoOnSetsTheLevelWaitAndAValueThatDoesNotDecodeHalts) {
  g_ScriptLevel = 2;
  g_LevelWaitDuration[2] = 0;
  LoadText("autoon\nautooff\nwaitinput\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_LevelWaitDuration[2], 1);
  g_ScriptLevel = 0;
  // b1[2000] is outside the bank: the decode fails and the script halts.
  LoadText("set.bgmvol b1[2000]\nwaitinput\n");
  EXPECT_TRUE(Run());
  LoadText("set.one b1[2000]\nwaitinput\n");  // setting 0 never reads its operand
  EXPECT_FALSE(Run());
}

}  // namespace
