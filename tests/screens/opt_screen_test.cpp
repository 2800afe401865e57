// The option screen on the headless device with its painted pictures: the
// frame and its opening and closing, the tabs and the scroll bar, the
// footer's results and questions, every page's controls and the words they
// write, the first-start defaults, loaded values outside a control's range,
// the hover label, the readouts, clicks through the real hit regions, and a
// golden picture of each page.
#include "tests/screens/opt_fixture.h"

#include "core/vm/vm_lists.h"
#include "screens/snd_sysvoice.h"
#include "text/tlayer_layer.h"

namespace opt_screen_test {

using namespace opttest;
using namespace optlayout;

// Every settings word the pages write, set to values no default has.
void ScrambleWords() {
  g_TextSpeedWord = 0x02000033u;
  g_TextStyle = 2;
  g_SkipSetting = 0x01;
  g_TextStyleSetting = 7;
  g_MsgWinOpacity = g_MsgWinOpacity2 = 17;
  g_BgmVolume = g_VoiceVolume = g_SeVolume = g_SystemVoiceVolume = g_MovieVolume = 1200;
  g_OptionWord2 = 0x33;
  g_VoiceOnMask = 0x0F0F0F;
  g_VoiceOnMask2 = 0x0101;
  g_SystemVoiceChara = 9;
  g_DuckingLevel = 0;
  g_BackgroundWord = 0x0003;
  g_OptionWord &= ~kOptScreenEffects;
  g_RightClickAction = 2;
  g_CursorKind = 2;
  g_CursorMoveSpeed = 0;
  g_CursorIdleFrames = 0;
  g_NoticeWord = 0;
  g_MsgWinBarMask = 0x0101;
  g_BattleOptionWord = 0x10002;
  g_BattleSpeed = 99;
  g_BattleToggleMask = 0;
}

TEST_F(OptScreenTest, OpeningShowsTheFrameAndEveryPageAndClosingGivesBackTheCallersWait) {
  Open();
  COptionScreen* s = g_OptionScreen;
  EXPECT_EQ(s->Flags(), kOptionFlagShown);
  EXPECT_EQ(g_OptionCallerWait, kWaitMessagePage);
  EXPECT_EQ(s->InputLevel(), 1);
  for (uint32_t group : {kDrawGroupOption, kDrawGroupOptionText, kDrawGroupOptionSound, kDrawGroupOptionSystem,
                         kDrawGroupOptionBattle})
    EXPECT_TRUE(DrawList_IsGroupVisible(group)) << group;
  for (int32_t slot = 0; slot < kOptFrameSprites; ++slot) {
    ASSERT_NE(s->FrameSprite(slot), nullptr) << slot;
    EXPECT_NE(s->FrameSprite(slot)->state.show & kSprShowLayer, 0u) << slot;
  }
  ASSERT_NE(s->Footer(), nullptr);
  EXPECT_EQ(s->Footer()->ButtonCount(), kFooterButtons);
  EXPECT_TRUE(s->Footer()->IsShown());
  EXPECT_EQ(s->Footer()->InputLevel(), 1);
  ASSERT_NE(s->ScrollBar(), nullptr);
  EXPECT_EQ(s->ScrollBar()->Range(), kStripEnd);
  EXPECT_EQ(s->ScrollBar()->ItemCount(), 2);
  for (int32_t p = 1; p <= kOptPages; ++p) {
    ASSERT_NE(Page(p), nullptr);
    EXPECT_TRUE(Page(p)->IsShown());
    for (CButton* const* g = Page(p)->Groups(); *g; ++g) EXPECT_EQ((*g)->InputLevel(), 1);
  }
  // The page controls answer at the screen's level only.
  EXPECT_EQ(Group(3, 0)->Region()->Level(), 1);

  // Opening again changes the caller's wait and the level, nothing more.
  EXPECT_TRUE(Opt_Open(2, kWaitTimed));
  EXPECT_EQ(g_OptionCallerWait, kWaitTimed);
  EXPECT_EQ(s->InputLevel(), 2);
  EXPECT_EQ(s->Footer()->InputLevel(), 1);

  EXPECT_EQ(Opt_Close(), kWaitTimed);
  EXPECT_EQ(s->Flags(), 0u);
  EXPECT_FALSE(DrawList_IsGroupVisible(kDrawGroupOption));
  EXPECT_FALSE(DrawList_IsGroupVisible(kDrawGroupOptionSound));
  EXPECT_FALSE(Page(2)->IsShown());
  EXPECT_FALSE(s->Footer()->IsShown());
  // Closed by other means, the next update reports it.
  EXPECT_EQ(Opt_Update(), kOptClose);
}

TEST_F(OptScreenTest, WithoutTheScreenEveryEntryAnswersAbsent) {
  EXPECT_FALSE(Opt_Open(1, 0));
  EXPECT_EQ(Opt_Update(), 1);
  EXPECT_EQ(Opt_OnFooterButton(5), 1);
  EXPECT_EQ(Opt_OnPageButton(1, 0, 0), 1);
  EXPECT_EQ(Opt_OnSlider(2, 0, 10), 1);
  EXPECT_EQ(Opt_Scroll(100), 1);
  g_OptionCallerWait = 5;
  EXPECT_EQ(Opt_Close(), 5);
  Opt_Cancel();
  Opt_SetFooterButtonState(1, false);
  Opt_SetBattleChoice(2);
  Opt_ScrollBy(uintptr_t{120} << 16);
}

TEST_F(OptScreenTest, TabsMoveTheScrollBarAndEveryPageAndTheWheelGoesOnFromThere) {
  Open();
  const OptRow* row = Page(2)->Row(0);
  ASSERT_NE(row->faces[0], nullptr);
  EXPECT_FLOAT_EQ(row->faces[0]->state.y, float(kSoundRows[0].y));
  EXPECT_EQ(Opt_OnFooterButton(1), kOptStay);
  EXPECT_EQ(g_OptionScreen->ScrollBar()->Value(), 513);
  for (int32_t p = 1; p <= kOptPages; ++p) EXPECT_EQ(Page(p)->ScrollOffset(), 513);
  EXPECT_FLOAT_EQ(row->faces[0]->state.y, float(kSoundRows[0].y - 513));
  // The button's hit rectangle moved with its picture.
  const ButtonRecord* b = Group(2, 0)->Button(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->rect.top, kSoundRows[0].y - 513);
  // The thumb stands where the tab put it.
  EXPECT_EQ(g_OptionScreen->ScrollBar()->ThumbCoordinate(), kScrollThumbY + kScrollTrack * 513 / kStripEnd);

  Opt_ScrollBy(uintptr_t{uint16_t(-120)} << 16);  // one notch towards the player: down the strip
  EXPECT_EQ(g_OptionScreen->ScrollBar()->Value(), 513 + kScrollLineStep);
  EXPECT_EQ(Page(4)->ScrollOffset(), 513 + kScrollLineStep);
  EXPECT_EQ(Opt_OnFooterButton(3), kOptStay);
  EXPECT_EQ(Page(1)->ScrollOffset(), 1805);
  Opt_ScrollBy(uintptr_t{uint16_t(-120)} << 16);
  EXPECT_EQ(g_OptionScreen->ScrollBar()->Value(), kStripEnd) << "clamped at the strip's end";
  EXPECT_EQ(Opt_OnFooterButton(0), kOptStay);
  EXPECT_EQ(Page(3)->ScrollOffset(), 0);
  EXPECT_FLOAT_EQ(row->faces[0]->state.y, float(kSoundRows[0].y));
  // The sample text scrolls with its page.
  Opt_Scroll(40);
  ASSERT_NE(TextPage()->SampleLayer(), nullptr);
  EXPECT_EQ(TextPage()->SampleLayer()->y, 379 - 40);
}

TEST_F(OptScreenTest, FooterQuestionsWaitForTheAnswerAndNoLeavesTheScreenAsItWas) {
  FakeDialog::Install();
  Open();
  ASSERT_EQ(Opt_Open(1, kWaitMessagePage), true);

  // Quit, answered yes later.
  EXPECT_EQ(Opt_OnFooterButton(kOptFooterQuit), kOptStay);
  EXPECT_EQ(FakeDialog::askedType, kOptConfirmQuit);
  EXPECT_EQ(FakeDialog::askedLevel, 1);
  EXPECT_NE(g_OptionScreen->Flags() & kOptionFlagConfirming, 0u);
  EXPECT_EQ(Opt_Update(), kOptStay) << "pending";
  FakeDialog::answer = 1;
  EXPECT_EQ(Opt_Update(), kOptQuit);
  EXPECT_EQ(g_OptionScreen->Flags() & kOptionFlagConfirming, 0u);
  EXPECT_EQ(FakeDialog::closed, 1);

  // Back to the start, answered no: nothing changes.
  FakeDialog::answer = 0;
  EXPECT_EQ(Opt_OnFooterButton(kOptFooterBackToStart), kOptStay);
  EXPECT_EQ(FakeDialog::askedType, kOptConfirmBackToStart);
  FakeDialog::answer = 2;
  EXPECT_EQ(Opt_Update(), kOptStay);
  EXPECT_EQ(g_OptionScreen->Flags(), kOptionFlagShown);

  // Reset, answered yes: every page's defaults.
  g_BattleSpeed = 3;
  FakeDialog::answer = 0;
  EXPECT_EQ(Opt_OnFooterButton(kOptFooterReset), kOptStay);
  EXPECT_EQ(g_BattleSpeed, 3) << "not before the answer";
  FakeDialog::answer = 1;
  EXPECT_EQ(Opt_Update(), kOptStay);
  EXPECT_EQ(g_BattleSpeed, 60);

  // A right click during a question closes only the question.
  FakeDialog::answer = 0;
  EXPECT_EQ(Opt_OnFooterButton(kOptFooterQuit), kOptStay);
  const int32_t closed = FakeDialog::closed;
  Opt_Cancel();
  EXPECT_EQ(FakeDialog::closed, closed + 1);
  EXPECT_EQ(g_OptionScreen->Flags(), kOptionFlagShown);
  // The next right click closes the screen.
  Opt_Cancel();
  EXPECT_EQ(g_OptionScreen->Flags(), 0u);
  EXPECT_EQ(Opt_Update(), kOptClose);
}

TEST_F(OptScreenTest, WithoutAQuestionTheFooterActsAtOnce) {
  FakeDialog::Install();
  FakeDialog::askAnswer = 1;  // confirmations switched off
  Open();
  g_BattleSpeed = 3;
  EXPECT_EQ(Opt_OnFooterButton(kOptFooterReset), kOptStay);
  EXPECT_EQ(g_BattleSpeed, 60);
  EXPECT_EQ(Opt_OnFooterButton(kOptFooterQuit), kOptQuit);
  EXPECT_EQ(Opt_OnFooterButton(kOptFooterBackToStart), kOptBackToStart);
  FakeDialog::askAnswer = 3;  // no dialog at all
  EXPECT_EQ(Opt_OnFooterButton(kOptFooterQuit), kOptQuit);
  EXPECT_EQ(g_OptionScreen->Flags() & kOptionFlagConfirming, 0u);
  EXPECT_EQ(Opt_OnFooterButton(kOptFooterSave), kOptSaveScreen);
  EXPECT_EQ(Opt_OnFooterButton(kOptFooterLoad), kOptLoadScreen);
  EXPECT_EQ(Opt_OnFooterButton(10), kOptStay) << "the bands do nothing";
  EXPECT_EQ(Opt_OnFooterButton(kOptFooterClose), kOptClose);
  EXPECT_EQ(g_OptionScreen->Flags(), 0u);
}

TEST_F(OptScreenTest, TheSwitchesDisableTheSaveLoadAndBackButtonsAndTheirFaces) {
  Open();
  CButton* f = g_OptionScreen->Footer();
  const struct {
    int32_t kind, button, slot;
  } kCases[] = {{1, kOptFooterSave, 10}, {2, kOptFooterLoad, 11}, {32, kOptFooterBackToStart, 9}};
  for (const auto& c : kCases) {
    Opt_SetFooterButtonState(c.kind, false);
    EXPECT_FALSE(f->Button(c.button)->enabled) << c.kind;
    EXPECT_EQ(g_OptionScreen->FrameSprite(c.slot)->state.srcX, kFooterFaceDisabled[c.slot - 9].x);
    EXPECT_EQ(g_OptionScreen->FrameSprite(c.slot)->state.srcY, kFooterFaceDisabled[c.slot - 9].y);
    Opt_SetFooterButtonState(c.kind, true);
    EXPECT_TRUE(f->Button(c.button)->enabled);
    EXPECT_EQ(g_OptionScreen->FrameSprite(c.slot)->state.srcX, kFooterFaceEnabled[c.slot - 9].x);
  }
  // Through the system switches as the script sets them.
  Sys_SetSwitch(1, false);
  EXPECT_FALSE(f->Button(kOptFooterSave)->enabled);
  Sys_ApplySwitches(0x23);
  EXPECT_TRUE(f->Button(kOptFooterSave)->enabled);
  Opt_SetFooterButtonState(4, false);
  for (int32_t b = 0; b < kFooterButtons; ++b) EXPECT_TRUE(f->Button(b)->enabled) << b;
}

TEST_F(OptScreenTest, TheFirstStartTakesEveryPagesDefaults) {
  Open();
  ScrambleWords();
  Opt_SetDefaults();
  // Text page.
  EXPECT_EQ(g_TextStyleSetting, 51);
  EXPECT_EQ(g_TextSpeedWord, 0x01000001u);
  EXPECT_EQ(g_MsgWinOpacity, 204);
  EXPECT_EQ(g_MsgWinOpacity2, 204);
  EXPECT_EQ(g_TextStyle, 0);
  EXPECT_EQ(g_SkipSetting, 0x42u);
  // Sound page.
  EXPECT_EQ(g_BgmVolume, 8500);
  for (int32_t v : {g_VoiceVolume, g_SeVolume, g_SystemVoiceVolume, g_MovieVolume}) EXPECT_EQ(v, 10000);
  EXPECT_EQ(g_DuckingLevel, (100 << 16) + 100);
  EXPECT_EQ(g_OptionWord & (1u << 19), 0u);
  EXPECT_EQ((g_OptionWord2 >> 4) & 0xF, 0u);
  EXPECT_EQ(g_VoiceOnMask, 0xFFFFFFu);
  EXPECT_EQ(g_VoiceOnMask2, 0x1FFFu);
  EXPECT_EQ(g_SystemVoiceChara, 0);
  // System page.
  EXPECT_EQ(g_BackgroundWord, 0x100u);
  EXPECT_NE(g_OptionWord & kOptScreenEffects, 0u);
  EXPECT_EQ(g_RightClickAction, 1);
  EXPECT_EQ(g_CursorKind, 1);
  EXPECT_EQ(g_CursorMoveSpeed, 1000);
  EXPECT_EQ(g_CursorIdleFrames, 100);
  EXPECT_EQ(g_NoticeWord, 7u);
  EXPECT_EQ(g_MsgWinBarMask, 0x1F1Fu);
  // Battle page.
  EXPECT_EQ(g_BattleOptionWord, 1u);
  EXPECT_EQ(g_BattleSpeed, 60);
  EXPECT_EQ(g_BattleToggleMask, 31u);
  // And the controls show them.
  EXPECT_EQ(Readout(1, 0), "50");
  EXPECT_EQ(Readout(1, 1), "001") << "the auto-mode wait shows three digits";
  EXPECT_EQ(Readout(1, 2), "80");
  EXPECT_EQ(Readout(2, 0), "85");
  EXPECT_EQ(Readout(4, 0), "60");
  EXPECT_TRUE(ShowsSelected(3, 4, 1));
  EXPECT_TRUE(ShowsSelected(3, 13, 1));
  EXPECT_TRUE(ShowsSelected(4, 0, 1));
}

TEST_F(OptScreenTest, TextPageWordsAndTheSampleFollowTheControls) {
  Open();
  COptionPage* p = Page(1);
  // Text speed: 100 stores 0 and loads back as 100.
  Opt_OnSlider(1, 0, 100);
  EXPECT_EQ(g_TextStyleSetting, 0);
  p->LoadSettings();
  EXPECT_EQ(Slider(1, 0)->Value(), 100);
  EXPECT_EQ(Readout(1, 0), "100");
  Opt_OnSlider(1, 0, 40);
  EXPECT_EQ(g_TextStyleSetting, 41);
  TextLayer* sample = TextPage()->SampleLayer();
  ASSERT_NE(sample, nullptr);
  ASSERT_GT(sample->reveal.textCount, 0) << "the sample line was put";
  EXPECT_EQ(sample->reveal.spacing, 100 - 41) << "the sample reveals at the new speed";
  EXPECT_TRUE(sample->reveal.running);
  // Opacity: 80 stores 204, 100 stores 255, 0 stores 0; 204 loads as 80.
  for (const auto& [v, word] : {std::pair{80, 204}, {100, 255}, {0, 0}}) {
    Opt_OnSlider(1, 2, v);
    EXPECT_EQ(g_MsgWinOpacity, word) << v;
    EXPECT_EQ(TextPage()->SampleWindow(0)->state.alpha, word);
  }
  g_MsgWinOpacity = 204;
  p->LoadSettings();
  EXPECT_EQ(Slider(1, 2)->Value(), 80);
  Opt_OnSlider(1, 3, 50);
  EXPECT_EQ(g_MsgWinOpacity2, 128);
  // The auto-mode wait keeps the flags above it.
  g_TextSpeedWord = 0x03000005u;
  Opt_OnSlider(1, 1, 77);
  EXPECT_EQ(g_TextSpeedWord, 0x0300004Du);
  EXPECT_EQ(Readout(1, 1), "077");
  // Buttons.
  Opt_OnPageButton(1, 0, 1);
  EXPECT_EQ(g_TextSpeedWord & (1u << 24), 0u);
  EXPECT_TRUE(ShowsSelected(1, 0, 1));
  EXPECT_FALSE(Group(1, 0)->Button(1)->enabled) << "the selected choice cannot be clicked again";
  EXPECT_TRUE(Group(1, 0)->Button(0)->enabled);
  Opt_OnPageButton(1, 2, 1);
  EXPECT_NE(g_TextSpeedWord & (1u << 25), 0u);
  Opt_OnPageButton(1, 1, 2);
  EXPECT_EQ(g_TextStyle, 2);
  EXPECT_EQ(sample->fontKind, 0x10003);
  Opt_OnPageButton(1, 1, 0);
  EXPECT_EQ(sample->fontKind, 5);
  EXPECT_GT(sample->reveal.textCount, 0) << "the line was put again in the new font";
  Opt_OnPageButton(1, 1, 3);
  EXPECT_EQ(g_TextStyle, 0) << "a choice beyond the row does nothing";
}

TEST_F(OptScreenTest, SkipRowsTurnEachOfTheFourSettingsAsTheirTablesSay) {
  Open();
  struct Case {
    uint32_t from;
    int32_t group, choice;
    uint32_t to;
  };
  const Case kCases[] = {
      {0x01, 3, 0, 0x81}, {0x02, 3, 0, 0x42}, {0x81, 3, 1, 0x01}, {0x42, 3, 1, 0x02}, {0x81, 3, 0, 0x81},
      {0x01, 4, 0, 0x02}, {0x81, 4, 0, 0x42}, {0x02, 4, 1, 0x01}, {0x42, 4, 1, 0x81}, {0x42, 4, 0, 0x42},
      {0x07, 3, 0, 0x07}, {0x07, 4, 1, 0x07},
  };
  for (const Case& c : kCases) {
    g_SkipSetting = c.from;
    Page(1)->OnButton(c.group, c.choice, false);
    EXPECT_EQ(g_SkipSetting, c.to) << std::hex << c.from << " group " << c.group << " choice " << c.choice;
  }
  // Loading shows which of the four it is.
  const struct {
    uint32_t word;
    int32_t g3, g4;
  } kShown[] = {{0x01, 1, 1}, {0x02, 1, 0}, {0x81, 0, 1}, {0x42, 0, 0}, {0x07, 0, 0}};
  for (const auto& s : kShown) {
    g_SkipSetting = s.word;
    Page(1)->LoadSettings();
    EXPECT_TRUE(ShowsSelected(1, 3, s.g3)) << std::hex << s.word;
    EXPECT_TRUE(ShowsSelected(1, 4, s.g4)) << std::hex << s.word;
    EXPECT_EQ(g_SkipSetting, s.word) << "loading changes nothing";
  }
}

TEST_F(OptScreenTest, SoundPageVolumesVoicesAndTheSystemVoiceCharacter) {
  Open();
  const struct {
    int32_t slider;
    int32_t* word;
  } kVolumes[] = {{0, &g_BgmVolume}, {1, &g_VoiceVolume}, {2, &g_SeVolume}, {3, &g_SystemVoiceVolume},
                  {4, &g_MovieVolume}};
  for (const auto& v : kVolumes) {
    Opt_OnSlider(2, v.slider, 37);
    EXPECT_EQ(*v.word, 3700) << v.slider;
    EXPECT_EQ(Readout(2, v.slider), "37");
  }
  // The music under a voice: 100 clears the bit and still stores the level.
  Opt_OnSlider(2, 5, 40);
  EXPECT_NE(g_OptionWord & (1u << 19), 0u);
  EXPECT_EQ(g_DuckingLevel, (40 << 16) + 100);
  Page(2)->LoadSettings();
  EXPECT_EQ(Slider(2, 5)->Value(), 40);
  Opt_OnSlider(2, 5, 100);
  EXPECT_EQ(g_OptionWord & (1u << 19), 0u);
  EXPECT_EQ(g_DuckingLevel, (100 << 16) + 100);

  // Voice toggle 20 switches the voices of "QEL_" off at once, 21 stays on.
  EXPECT_EQ(Snd_LookupVoiceSettings("QEL_A0001", nullptr), 10000);
  Opt_OnPageButton(2, 1, 20);
  EXPECT_EQ(g_VoiceOnMask & (1u << 20), 0u);
  EXPECT_EQ(Snd_LookupVoiceSettings("QEL_A0001", nullptr), 0);
  EXPECT_EQ(Snd_LookupVoiceSettings("MEI_A0001", nullptr), 10000);
  const OptRow* toggles = Page(2)->Row(1);
  EXPECT_EQ((toggles->markers[20]->state.show & kSprShowSelf), 0u) << "its marker went";
  EXPECT_EQ(Group(2, 1)->GetButtonSprite(20)->state.alpha, kOptToggleOffAlpha);
  Opt_OnPageButton(2, 1, 20);
  EXPECT_EQ(Snd_LookupVoiceSettings("QEL_A0001", nullptr), 10000);
  EXPECT_NE(toggles->markers[20]->state.show & kSprShowSelf, 0u);
  // Toggle 30 is bit 6 of the second mask.
  Opt_OnPageButton(2, 1, 30);
  EXPECT_EQ(g_VoiceOnMask2 & (1u << 6), 0u);

  // The voice-stop mode: 1 gives every character a key of its own, 0 one for all.
  int32_t key = -1;
  Opt_OnPageButton(2, 0, 0);
  Snd_LookupVoiceSettings("NAN_A0001", &key);
  EXPECT_EQ(key, 0);
  Opt_OnPageButton(2, 0, 1);
  EXPECT_EQ((g_OptionWord2 >> 4) & 0xF, 1u);
  Snd_LookupVoiceSettings("NAN_A0001", &key);
  EXPECT_EQ(key, 1);

  // System-voice character 3: its button is marked and disabled, the previous one re-enabled.
  ASSERT_TRUE(ShowsSelected(2, 2, 0));
  Opt_OnPageButton(2, 2, 3);
  EXPECT_EQ(g_SystemVoiceChara, 3);
  EXPECT_TRUE(ShowsSelected(2, 2, 3));
  EXPECT_FALSE(ShowsSelected(2, 2, 0));
  EXPECT_FALSE(Group(2, 2)->Button(3)->enabled);
  EXPECT_TRUE(Group(2, 2)->Button(0)->enabled);
  // The samples write nothing.
  const uint32_t before = g_VoiceOnMask;
  for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(Opt_OnPageButton(2, 3, c), 0);
  EXPECT_EQ(g_VoiceOnMask, before);
}

TEST_F(OptScreenTest, SystemPageScreenModeCursorBarsAndThePreview) {
  static int32_t toggles = 0;
  toggles = 0;
  g_VmServices.toggleFullscreen = [] {
    ++toggles;
    g_OptionWord ^= kOptFullScreen;
  };
  Open();
  g_OptionWord &= ~kOptFullScreen;
  // Windowed to full screen kind 1.
  Opt_OnPageButton(3, 0, 1);
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(DisplayState, 1);
  EXPECT_NE(g_OptionWord & kOptFullScreen, 0u);
  // Kind 2 while in kind 1: out and in again.
  Opt_OnPageButton(3, 0, 2);
  EXPECT_EQ(toggles, 3);
  EXPECT_EQ(DisplayState, 2);
  EXPECT_NE(g_OptionWord & kOptFullScreen, 0u);
  EXPECT_TRUE(ShowsSelected(3, 0, 2));
  // The same kind again does nothing.
  Page(3)->OnButton(0, 2, false);
  EXPECT_EQ(toggles, 3);
  // Opening shows the full-screen kind; windowed again on choice 0.
  Opt_Close();
  ASSERT_TRUE(Opt_Open(1, 0));
  EXPECT_TRUE(ShowsSelected(3, 0, 2));
  Opt_OnPageButton(3, 0, 0);
  EXPECT_EQ(toggles, 4);
  EXPECT_EQ(g_OptionWord & kOptFullScreen, 0u);

  // Cursor kinds 1, 2, 0 by choice; glide and idle frames.
  for (const auto& [choice, kind] : {std::pair{0, 1}, {1, 2}, {2, 0}}) {
    Opt_OnPageButton(3, 5, choice);
    EXPECT_EQ(g_CursorKind, kind);
  }
  Opt_OnPageButton(3, 6, 1);
  EXPECT_EQ(g_CursorMoveSpeed, 0);
  Opt_OnPageButton(3, 7, 0);
  EXPECT_EQ(g_CursorIdleFrames, 100);
  // The right click takes any choice into its word.
  Page(3)->OnButton(4, 7, false);
  EXPECT_EQ(g_RightClickAction, 7);
  Opt_OnPageButton(3, 4, 2);
  EXPECT_EQ(g_RightClickAction, 2);
  // Help, notices, confirmations.
  g_NoticeWord = 7;
  Opt_OnPageButton(3, 9, 1);
  EXPECT_EQ(g_NoticeWord, 5u);
  // The message window's buttons: toggle 2 of each bar.
  g_MsgWinBarMask = 0x1F1F;
  Opt_OnPageButton(3, 11, 2);
  Opt_OnPageButton(3, 12, 2);
  EXPECT_EQ(g_MsgWinBarMask, 0x1B1Bu);
  // Esc mode and pause mode.
  Opt_OnPageButton(3, 13, 0);
  Opt_OnPageButton(3, 14, 1);
  EXPECT_EQ(g_BackgroundWord & 0xFF00u, 0x1000u);
  // Background behaviour and screen effects.
  Opt_OnPageButton(3, 1, 1);
  Opt_OnPageButton(3, 2, 1);
  EXPECT_EQ(g_BackgroundWord & 3u, 3u);
  Opt_OnPageButton(3, 3, 1);
  EXPECT_EQ(g_OptionWord & kOptScreenEffects, 0u);
  // The preview answers 6 and changes nothing.
  const uint32_t background = g_BackgroundWord;
  EXPECT_EQ(Opt_OnPageButton(3, 15, 0), kOptPausePreview);
  EXPECT_EQ(g_BackgroundWord, background);
  g_VmServices.toggleFullscreen = nullptr;
  Vm_ResetServices();
  App_WireVmServices();
}

TEST_F(OptScreenTest, BattlePageAndTheSecondTitleWithoutDifficulty) {
  Open();
  g_BattleOptionWord = 0x10001;
  Opt_OnPageButton(4, 0, 2);
  EXPECT_EQ(g_BattleOptionWord, 0x10002u) << "bit 16 kept";
  Opt_OnPageButton(4, 1, 1);
  EXPECT_EQ(g_BattleOptionWord, 0x00002u);
  Opt_OnPageButton(4, 2, 4);
  EXPECT_EQ(g_BattleToggleMask, 15u);
  Opt_OnSlider(4, 0, 1);
  EXPECT_EQ(g_BattleSpeed, 1);
  EXPECT_EQ(Slider(4, 0)->Origin(), 1);
  Opt_SetBattleChoice(0);
  EXPECT_EQ(g_BattleOptionWord & 0xFFFF, 0u);
  EXPECT_TRUE(ShowsSelected(4, 0, 0));
  Opt_Destroy();

  g_GameSettings.gamemode = 1;
  Open();
  const OptRow* row = Page(4)->Row(0);
  for (int32_t c = 0; c < 3; ++c) {
    EXPECT_EQ(row->faces[c], nullptr) << "no faces in the second title";
    EXPECT_FALSE(Group(4, 0)->Button(c)->enabled);
  }
  g_BattleOptionWord = 1;
  Opt_SetBattleChoice(2);
  EXPECT_EQ(g_BattleOptionWord, 1u);
  Opt_SetDefaults();
  EXPECT_EQ(g_BattleOptionWord, 1u);
  EXPECT_EQ(g_BattleSpeed, 60);
}

TEST_F(OptScreenTest, LoadedValuesOutsideTheRangesShowClampedAndStayUntilThePlayerChooses) {
  g_BgmVolume = 20000;
  g_SeVolume = -50;
  g_TextStyleSetting = 300;
  g_MsgWinOpacity = 999;
  g_BattleSpeed = 0;
  g_RightClickAction = 7;
  g_CursorKind = 9;
  g_SystemVoiceChara = 99;
  g_OptionWord2 = (g_OptionWord2 & ~0xF0u) | 0x90u;
  g_BattleOptionWord = 5;
  g_BackgroundWord = 0x0700;
  g_TextStyle = 5;
  g_DuckingLevel = 300 << 16;
  g_OptionWord |= 1u << 19;
  Open();
  EXPECT_EQ(Readout(2, 0), "100");
  EXPECT_EQ(Readout(2, 2), "0");
  EXPECT_EQ(Readout(1, 0), "100");
  EXPECT_EQ(Readout(1, 2), "100");
  EXPECT_EQ(Readout(4, 0), "1");
  EXPECT_EQ(Readout(2, 5), "100");
  EXPECT_TRUE(ShowsSelected(3, 4, 2));
  EXPECT_TRUE(ShowsSelected(3, 5, 1)) << "kind 9 shows as the last kind (2)";
  EXPECT_TRUE(ShowsSelected(2, 2, 0)) << "a character outside the row speaks at random, as 0";
  EXPECT_TRUE(ShowsSelected(2, 0, 3));
  EXPECT_TRUE(ShowsSelected(4, 0, 2));
  EXPECT_TRUE(ShowsSelected(3, 13, 1));
  EXPECT_EQ(g_BgmVolume, 20000);
  EXPECT_EQ(g_SeVolume, -50);
  EXPECT_EQ(g_TextStyleSetting, 300);
  EXPECT_EQ(g_MsgWinOpacity, 999);
  EXPECT_EQ(g_BattleSpeed, 0);
  EXPECT_EQ(g_RightClickAction, 7);
  EXPECT_EQ(g_CursorKind, 9);
  EXPECT_EQ(g_SystemVoiceChara, 99);
  EXPECT_EQ((g_OptionWord2 >> 4) & 0xF, 9u);
  EXPECT_EQ(g_BattleOptionWord, 5u);
  EXPECT_EQ(g_BackgroundWord, 0x0700u);
  EXPECT_EQ(g_TextStyle, 0) << "a text style above 2 is set to style 0";
  // A choice of the player writes the word.
  Opt_OnPageButton(3, 4, 0);
  EXPECT_EQ(g_RightClickAction, 0);
  Opt_OnSliderMoved(2, 0);
  EXPECT_EQ(g_BgmVolume, 10000);
}

TEST_F(OptScreenTest, TheHoverLabelFollowsTheChoiceUnlessHelpIsOff) {
  Open();
  COptionScreen* s = g_OptionScreen;
  Sprite* hover = s->FrameSprite(kOptHoverSlot);
  g_NoticeWord = 7;
  const int32_t id = kOptGroupIdBase + 3 * 0x100 + 4;  // the right-click row
  EXPECT_EQ(s->OnHover(id, 1), hover);
  const OptRow* row = Page(3)->Row(4);
  EXPECT_FLOAT_EQ(hover->state.x, row->faces[1]->state.x + kLabelDx);
  EXPECT_FLOAT_EQ(hover->state.y, row->faces[1]->state.y + kLabelDy);
  EXPECT_EQ(hover->state.srcY, LabelSrc(kSystemRows[4].label).y);
  EXPECT_EQ(s->OnHover(kOptFooterId, 3), nullptr) << "the footer has no label";
  EXPECT_EQ(s->OnHover(kOptGroupIdBase + 3 * 0x100 + 40, 0), nullptr) << "no such row";
  EXPECT_EQ(s->OnHover(0x10050000, 0), hover) << "another screen's group keeps the sprite";
  g_NoticeWord = 6;
  EXPECT_EQ(s->OnHover(id, 1), nullptr);

  // Through the buttons: the hovered choice puts the label into the page's group.
  g_NoticeWord = 7;
  Opt_OnFooterButton(2);  // the system section in view
  const int32_t free = row->selected == 0 ? 1 : 0;  // the selected choice takes no pointer
  const ButtonRecord* b = Group(3, 4)->Button(free);
  ASSERT_NE(b, nullptr);
  Hit_OnMouseMove((b->rect.left + b->rect.right) / 2, (b->rect.top + b->rect.bottom) / 2, 1);
  EXPECT_EQ(Group(3, 4)->HoveredItem(), free);
  EXPECT_GT(hover->drawListRefs, 0u);
  Hit_OnMouseMove(5, 300, 1);
  EXPECT_EQ(hover->drawListRefs, 0u);
}

TEST_F(OptScreenTest, ReadoutsHideLeadingZerosUnlessAskedForThree) {
  Open();
  const struct {
    int32_t v;
    bool three;
    const char* shown;
  } kCases[] = {{0, false, "0"},  {5, false, "5"},  {50, false, "50"}, {100, false, "100"},
                {5, true, "005"}, {0, true, "000"}, {999, false, "999"}, {1234, false, "999"}};
  const OptReadout* r = Page(1)->Readout(0);
  for (const auto& c : kCases) {
    Opt_ShowNumber(c.v, r->sprites, c.three);
    EXPECT_EQ(Readout(1, 0), c.shown) << c.v;
    // Both halves of a shown digit show.
    for (int32_t pair = 0; pair < 3; ++pair)
      EXPECT_EQ(r->sprites[2 * pair]->state.show & kSprShowSelf, r->sprites[2 * pair + 1]->state.show & kSprShowSelf);
  }
}

TEST_F(OptScreenTest, ClicksAndDragsThroughTheHitRegionsReachThePages) {
  Open();
  // A click on the sound tab, then on choice 2 of the voice-stop row.
  auto click = [](int32_t x, int32_t y) {
    Hit_OnMouseMove(x, y, 1);
    int32_t out[3] = {};
    const int32_t kind = Hit_ChooseFocused(out);
    if (kind == kHitChoseButton) {
      const int32_t base = out[0] & ~0xFF;
      if (base == kOptFooterId) return Opt_OnFooterButton(out[1]);
      return Opt_OnPageButton((base >> 8) & 0xFF, out[0] & 0xFF, out[1]);
    }
    return -100 - kind;
  };
  const optlayout::Rect& tab = kFooterRects[1];
  EXPECT_EQ(click((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2), kOptStay);
  EXPECT_EQ(Page(2)->ScrollOffset(), 513);
  const RowSpec& stop = kSoundRows[0];
  EXPECT_EQ(click(ChoiceLeft(stop, 2) + 10, ChoiceTop(stop, 2) - 513 + 10), 0);
  EXPECT_EQ((g_OptionWord2 >> 4) & 0xF, 2u);
  // Under the top band the strip takes no click: the band button catches it.
  Opt_Scroll(kSoundRows[0].y - 20);
  EXPECT_EQ(click(ChoiceLeft(stop, 3) + 10, 30), kOptStay);
  EXPECT_EQ((g_OptionWord2 >> 4) & 0xF, 2u);

  // A drag of the music slider's thumb.
  Opt_OnFooterButton(1);
  CScrollBar* music = Slider(2, 0);
  const int32_t y = kSoundSliders[0].y - 513 + 8;
  const int32_t x0 = music->ThumbCoordinate() + 5;
  Hit_OnMouseMove(x0, y, 1);
  CHitRegion* r = Hit_FindAt(x0, y, 1);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->Owner(), music);
  Hit_BeginDrag(r, x0, y);
  Hit_OnMouseMove(x0 - 103, y, 1);
  int32_t id = 0;
  ASSERT_EQ(Ui_PopEvent(&id), kUiEventSliderMoved);
  EXPECT_EQ(id, kOptSliderIdBase + 2 * 0x100 + 0);
  Opt_OnSlider(2, 0, -1);
  Hit_EndDrag();
  EXPECT_EQ(g_BgmVolume, music->Value() * 100);
  // The thumb stood at 314 + 206 * 85 / 100 = 489; 103 pixels left of it is
  // 72 pixels along the track of 206: 34.
  EXPECT_EQ(music->Value(), 34);
  EXPECT_EQ(Readout(2, 0), "34");
}

// The golden pictures: each page at its tab's scroll position, the text
// page with the sample line shown whole (text speed 100).
class OptPagesGolden : public OptScreenTest, public testing::WithParamInterface<int32_t> {};

TEST_P(OptPagesGolden, EachPageMatchesItsGoldenPicture) {
  const int32_t section = GetParam();
  Open();
  Opt_SetDefaults();
  Opt_OnSlider(1, 0, 100);
  Opt_OnFooterButton(section);
  Frames(30);
  static const char* const kNames[4] = {"opt_text.ppm", "opt_sound.ppm", "opt_system.ppm", "opt_battle.ppm"};
  vstest::ExpectMatchesGolden(vstest::DataDir() / "screens" / kNames[section], QuarterScreen(), 256, 153);
}

INSTANTIATE_TEST_SUITE_P(Pages, OptPagesGolden, testing::Values(0, 1, 2, 3));

}  // namespace opt_screen_test
