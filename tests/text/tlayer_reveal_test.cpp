// Text layers: the typewriter reveal - timing by text speed, the step,
// appending, finishing, restarting and the per-frame update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text/tlayer_fixture.h"

namespace {

using namespace tltest;

// Checks how text layers reveal their glyphs, by stepping the clock directly or through
// Txt_UpdateReveals and reading alphas, so nothing has to be drawn. The text speed comes from two
// globals, g_OptionWord and g_TextStyleSetting, and reaches a layer through Txt_ClearLayer or
// Txt_ApplyTextSpeed. That has to happen before text is put in, because the text gets its start
// times, one spacing apart, as it is added. A step moves the clock on by the speed; a glyph whose
// start has come then fades in over a number of steps, and the reveal stops running when the last
// one is full.
class TextRevealTest : public TextLayerFixture {};

TEST_F(TextRevealTest, TimingByTextSpeed) {
  // In mode 0 the expected spacing is 100 minus the slider, and speed and fade are that value or
  // 10, whichever is less: 95 gives 5, 5, 5. Slider 0 is the exception and means no timing, not a
  // spacing of 100. Modes 1 to 3 expect fixed values.
  struct Case {
    uint32_t mode;
    int32_t slider;
    int32_t spacing, speed, fade;
  } cases[] = {
      {0, 0, 0, 0, 0},     {0, 60, 40, 10, 10}, {0, 95, 5, 5, 5},   {0, 100, 0, 0, 0},
      {0, 150, -50, 10, 10},  // above 100 the unsigned comparison settles at 10
      {0, -20, 120, 10, 10},
      {1, 0, 3, 1, 5},     {2, 0, 3, 3, 3},     {3, 7, 1, 3, 3},
      {4, 60, 9, 8, 7},    {15, 0, 9, 8, 7},    // unchanged
  };
  for (const Case& c : cases) {
    TextLayer* layer = Add(MessageLayout());
    // No row for modes 0 to 3 expects these three values, so modes 4 and 15 can show that the
    // fields were left alone.
    layer->reveal.spacing = 9, layer->reveal.speed = 8, layer->reveal.fade = 7;
    g_OptionWord = c.mode << 4;
    g_TextStyleSetting = c.slider;
    Txt_ApplyTextSpeed(layer);
    EXPECT_EQ(layer->reveal.spacing, c.spacing) << c.mode << "/" << c.slider;
    EXPECT_EQ(layer->reveal.speed, c.speed) << c.mode << "/" << c.slider;
    EXPECT_EQ(layer->reveal.fade, c.fade) << c.mode << "/" << c.slider;
  }
}

// Mode 0 with slider 60: spacing 40, speed 10, fade 10. Glyph i starts at
// step 4i and is fully shown 10 steps later.
TEST_F(TextRevealTest, SliderSixtyExample) {
  g_TextStyleSetting = 60;
  TextLayer* layer = Add(MessageLayout(10, kTxtFlagTypewriter));
  Txt_ClearLayer(layer);  // takes the text speed
  ASSERT_EQ(Put(layer, "あいう"), 3);
  ASSERT_TRUE(layer->reveal.running);
  // A double-width character takes two cells, so the three glyphs sit in cells 0, 2 and 4.
  std::vector<GlyphSprite*> glyphs = {layer->glyphs[0], layer->glyphs[2], layer->glyphs[4]};
  for (GlyphSprite* g : glyphs) EXPECT_EQ(g->alpha, 0u);
  std::vector<int> firstShown(3, -1), full(3, -1);
  int doneAt = -1;
  // The limit of 40 steps keeps a reveal that never finishes from hanging the test; doneAt would
  // then stay -1 and fail below.
  for (int step = 0; step < 40 && doneAt < 0; ++step) {
    if (Txt_StepReveal(layer, &layer->reveal)) doneAt = step;
    for (int i = 0; i < 3; ++i) {
      if (firstShown[i] < 0 && glyphs[i]->alpha != 0) firstShown[i] = step;
      if (full[i] < 0 && glyphs[i]->alpha == 0xFFFFFFFFu) full[i] = step;
    }
    // Glyph 1 starts at step 4 and by step 9 has faded for 5 of its 10 steps; 127.5 rounds up to
    // 128.
    if (step == 4 * 1 + 5) {
      EXPECT_EQ(glyphs[1]->alpha >> 24, 128u) << "MulDiv(5, 255, 10)";
    }
  }
  for (int i = 0; i < 3; ++i) {
    // The step that starts a glyph leaves its alpha at 0, hence the extra 1. Glyph 2 starts at
    // step 8 and is full at 18, and that same step reports the end.
    EXPECT_EQ(firstShown[i], 4 * i + 1) << i;
    EXPECT_EQ(full[i], 4 * i + 10) << i;
  }
  EXPECT_EQ(doneAt, 18);
  EXPECT_FALSE(layer->reveal.running);
}

TEST_F(TextRevealTest, AppendingToAFinishedRevealRevealsOnlyTheNewText) {
  g_OptionWord = 1u << 4;  // spacing 3, speed 1, fade 5
  g_TextStyleSetting = 50;
  TextLayer* layer = Add(MessageLayout(10, kTxtFlagTypewriter));
  Txt_ClearLayer(layer);
  ASSERT_EQ(Put(layer, "ab"), 2);
  int steps = 0;
  while (!Txt_StepReveal(layer, &layer->reveal) && steps < 100) ++steps;
  ASSERT_FALSE(layer->reveal.running);
  const int32_t clock = layer->reveal.clock;
  ASSERT_EQ(Put(layer, "cd"), 2);
  EXPECT_EQ(layer->glyphs[0]->alpha, 0xFFFFFFFFu);
  EXPECT_EQ(layer->glyphs[1]->alpha, 0xFFFFFFFFu);
  EXPECT_EQ(layer->glyphs[2]->alpha, 0u);
  EXPECT_EQ(layer->glyphs[3]->alpha, 0u);
  EXPECT_EQ(layer->reveal.clock, clock) << "the clock goes on from where the earlier text ended";
  EXPECT_LE(layer->reveal.text[2].start, clock) << "so the new text starts at once";
  // Two steps are needed: the first only starts the new glyphs, the second gives the first of them
  // some alpha.
  Txt_StepReveal(layer, &layer->reveal);
  Txt_StepReveal(layer, &layer->reveal);
  EXPECT_NE(layer->glyphs[2]->alpha, 0u);
  EXPECT_EQ(layer->glyphs[0]->alpha, 0xFFFFFFFFu) << "old text is never hidden again";
}

TEST_F(TextRevealTest, FinishShowsEverythingAtTheLayerAlpha) {
  g_TextStyleSetting = 60;
  TextLayer* layer = Add(WithRuby(MessageLayout(10, kTxtFlagTypewriter)));
  Txt_ClearLayer(layer);
  ASSERT_EQ(Put(layer, "a\\{漢|かん}"), 2);
  EXPECT_EQ(layer->rubyGlyphs[0]->alpha, 0u);
  // Set while the reveal is still running, so Finish has to use the layer's alpha and not full
  // alpha. The byte 0x80 is repeated in all four bytes of the glyph's alpha.
  Txt_SetLayerAlpha(layer, 0x80);
  layer->reveal.Finish();
  EXPECT_FALSE(layer->reveal.running);
  EXPECT_EQ(layer->reveal.clock, layer->reveal.nextStart);
  EXPECT_EQ(layer->glyphs[0]->alpha, 0x80808080u);
  EXPECT_EQ(layer->rubyGlyphs[1]->alpha, 0x80808080u);
  EXPECT_EQ(layer->reveal.text[1].state, kRevealDone);
  EXPECT_EQ(layer->reveal.ruby[1].state, kRevealDone);
  layer->reveal.Restart();
  EXPECT_TRUE(layer->reveal.running);
  EXPECT_EQ(layer->reveal.clock, 0);
  EXPECT_EQ(layer->glyphs[1]->alpha, 0u);
  EXPECT_EQ(layer->reveal.ruby[0].state, kRevealWaiting);
}

TEST_F(TextRevealTest, FadeZeroShowsAtOnce) {
  TextLayer* layer = Add(MessageLayout());
  Txt_ClearLayer(layer);  // mode 0, slider 0: no timing at all
  ASSERT_EQ(Put(layer, "ab"), 2);
  // The layer has no typewriter flag, so the text is hidden here by an explicit call.
  Txt_HideForReveal(layer);
  EXPECT_EQ(layer->glyphs[0]->alpha, 0u);
  EXPECT_FALSE(Txt_StepReveal(layer, &layer->reveal));  // both start
  EXPECT_TRUE(Txt_StepReveal(layer, &layer->reveal));
  EXPECT_EQ(layer->glyphs[1]->alpha, 0xFFFFFFFFu);
}

TEST_F(TextRevealTest, UpdateStepsVisibleLayersAndRestartsTypewriters) {
  g_TextStyleSetting = 60;
  TextLayer* shown = Add(MessageLayout(10));
  TextLayer* hidden = Add(MessageLayout(11));
  TextLayer* typewriter = Add(MessageLayout(12, kTxtFlagTypewriter));
  // Clearing comes first so that the slider's timing is in the layer before its text is added.
  for (TextLayer* l : {shown, hidden, typewriter}) {
    Txt_ClearLayer(l);
    ASSERT_EQ(Put(l, "ab"), 2);
  }
  Txt_HideForReveal(shown);
  Txt_HideForReveal(hidden);
  Txt_SetLayerVisible(hidden, 0);
  // Only the typewriter is finished; the other two layers still keep Txt_AnyRevealRunning true.
  typewriter->reveal.Finish();
  EXPECT_TRUE(Txt_AnyRevealRunning());
  // One update is one step, so at speed 10 the visible layer's clock goes from 0 to 10.
  Txt_UpdateReveals();
  EXPECT_EQ(shown->reveal.clock, 10);
  EXPECT_EQ(hidden->reveal.clock, 0) << "an invisible layer waits";
  EXPECT_TRUE(typewriter->reveal.running) << "a finished typewriter starts again";
  EXPECT_EQ(typewriter->glyphs[0]->alpha, 0u);

  Txt_FinishAllReveals();
  EXPECT_FALSE(Txt_AnyRevealRunning());
  // Slider 0 in mode 0 means no timing, which the update has to notice from the setting, as the
  // layer is not cleared again.
  g_TextStyleSetting = 0;
  Txt_UpdateReveals();
  EXPECT_FALSE(typewriter->reveal.running) << "no text speed: no restart";
}

TEST_F(TextRevealTest, BackspaceAndOverwriteTakeGlyphsOutOfTheReveal) {
  g_OptionWord = 1u << 4;
  TextLayer* layer = Add(MessageLayout());
  Txt_ClearLayer(layer);
  ASSERT_EQ(Put(layer, "abc"), 3);
  EXPECT_EQ(layer->reveal.nextStart, 9);
  Txt_SetCursor(layer, 1, 0);
  // Overwrites b in cell 1. Its entry goes, c moves down to entry 1 and x is added as entry 2,
  // while the start times stay 0, 3, 6.
  Txt_PutChar(layer, 'x', nullptr);
  const TextReveal& r = layer->reveal;
  ASSERT_EQ(r.textCount, 3);
  EXPECT_EQ(r.text[1].glyph, layer->glyphs[2]) << "later glyphs move down one entry";
  EXPECT_EQ(r.text[1].start, 3) << "start times stay with their entries";
  EXPECT_EQ(r.text[2].glyph, layer->glyphs[1]);
  EXPECT_EQ(r.text[2].start, 6);
  Txt_SetCursor(layer, 3, 0);
  // Removes c from cell 2, which is now entry 1 and not the last one, and nextStart drops by one
  // spacing from 9 to 6.
  Txt_Backspace(layer);
  EXPECT_EQ(r.textCount, 2);
  EXPECT_EQ(r.nextStart, 6);
}

TEST_F(TextRevealTest, FreeingALayerWithARunningRevealIsSafe) {
  g_TextStyleSetting = 60;
  TextLayer* layer = Add(MessageLayout(10, kTxtFlagTypewriter));
  ASSERT_EQ(Put(layer, "ab"), 2);
  ASSERT_TRUE(layer->reveal.running);
  Txt_RemoveLayer(layer);
  EXPECT_FALSE(Txt_AnyRevealRunning());
  // Has no check of its own: it must simply not reach the removed layer's reveal.
  Txt_UpdateReveals();
}

}  // namespace
