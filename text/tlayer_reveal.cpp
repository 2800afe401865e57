// Text layers: the typewriter reveal. Each glyph waits for its start time on
// the reveal's clock, then fades in over a number of steps; one step runs per
// drawn frame (Txt_UpdateReveals) or per call of the message window's wait.
#include <algorithm>

#include "core/base/sys_util.h"
#include "core/base/cfg_settings.h"
#include "text/glyph_sprite.h"
#include "text/tlayer_internal.h"
#include "text/tlayer_layer.h"

namespace tlayer {

// Does nothing once the array is full, so a dropped glyph leaves nextStart unmoved. Otherwise the
// glyph takes the current nextStart and pushes it on by one spacing: with a spacing of 3, glyphs
// start at 0, 3, 6.
void RevealAppendText(TextReveal* reveal, GlyphSprite* glyph) {
  if (reveal->textCount >= static_cast<int32_t>(reveal->text.size())) return;
  reveal->text[static_cast<size_t>(reveal->textCount++)] = {glyph, reveal->nextStart, kRevealWaiting};
  reveal->nextStart += reveal->spacing;
}

// Ruby starts when the caller says and leaves nextStart alone, so it takes no slot in the text's
// timing.
void RevealAppendRuby(TextReveal* reveal, GlyphSprite* glyph, int32_t start) {
  if (reveal->rubyCount >= static_cast<int32_t>(reveal->ruby.size())) return;
  reveal->ruby[static_cast<size_t>(reveal->rubyCount++)] = {glyph, start, kRevealWaiting};
}

void RevealRemoveText(TextReveal* reveal, const GlyphSprite* glyph) {
  const auto n = static_cast<size_t>(reveal->textCount);
  size_t i = 0;
  while (i < n && reveal->text[i].glyph != glyph) ++i;
  if (i == n) return;
  // Only the glyph pointers move down; start times and states stay with their slots. With starts
  // 0, 3, 6, removing the second glyph makes the third one start at 3, and nextStart drops from 9
  // to 6, so no gap is left.
  for (; i + 1 < n; ++i) reveal->text[i].glyph = reveal->text[i + 1].glyph;
  reveal->text[n - 1] = TextRevealEntry{};
  reveal->textCount -= 1;
  reveal->nextStart -= reveal->spacing;
}

// Spacing, speed and fade are kept, so text appended afterwards runs at the same pace.
void RevealEmpty(TextReveal* reveal) {
  std::fill(reveal->text.begin(), reveal->text.end(), TextRevealEntry{});
  std::fill(reveal->ruby.begin(), reveal->ruby.end(), TextRevealEntry{});
  reveal->textCount = 0;
  reveal->rubyCount = 0;
  reveal->nextStart = 0;
  reveal->clock = 0;
  reveal->running = false;
}

// Starts lie spacing clock units apart, the clock moves by speed per step, and fade is the number
// of steps in a fade. In mode 0 a setting of 40 gives spacing 60 and speed 10, so one glyph starts
// every six steps.
bool TextSpeedTiming(int32_t* spacing, int32_t* speed, int32_t* fade) {
  const uint32_t mode = (g_OptionWord & kOptTextSpeedModeMask) >> 4;
  switch (mode) {
    case 0: {
      const int32_t s = g_TextStyleSetting;
      if (s == 0) {
        *spacing = *speed = *fade = 0;
      } else {
        // Compared unsigned: a slider above 100 makes 100 - s wrap to a huge
        // value, so the speed settles at 10.
        const uint32_t gap = 100u - static_cast<uint32_t>(s);
        *spacing = static_cast<int32_t>(gap);
        *speed = *fade = static_cast<int32_t>(std::min<uint32_t>(gap, 10u));
      }
      return true;
    }
    // Mode 1 starts a glyph every third step, mode 2 one per step, and mode 3 three per step.
    case 1: *spacing = 3, *speed = 1, *fade = 5; return true;
    case 2: *spacing = 3, *speed = 3, *fade = 3; return true;
    case 3: *spacing = 1, *speed = 3, *fade = 3; return true;
    // The outputs keep their old values here, so Txt_ApplyTextSpeed, which ignores the result,
    // goes on with the previous timing.
    default: return false;
  }
}

}  // namespace tlayer

namespace {

void SetAllAlpha(GlyphSprite* glyph, uint32_t a) {
  Txt_SetGlyphAlpha(glyph, a, a, a, a);
}

// One entry of a step; true when it is done.
bool StepEntry(TextRevealEntry& e, const TextReveal& r, int32_t appliedAlpha) {
  if (e.state == kRevealDone) return true;
  if (e.state == kRevealWaiting) {
    // Reaching the start time only arms the entry; its alpha first changes on the following step.
    if (r.clock >= e.start) e.state = 1;
    return false;
  }
  const int32_t k = e.state;
  // State doubles as the fade step, counted from 1. With fade 5 and an applied alpha of 255 the
  // steps give 51, 102, 153, 204 and 255. A fade of 0 is caught before the division and ends in
  // one step.
  const int32_t a = r.fade == 0 ? 255 : std::min(MulDiv(k, appliedAlpha, r.fade), 255);
  SetAllAlpha(e.glyph, static_cast<uint32_t>(std::max(a, 0)));
  if (k >= r.fade) {
    e.state = kRevealDone;
    return true;
  }
  e.state = k + 1;
  return false;
}

int32_t AppliedAlpha(const TextReveal& r) {
  return r.layer ? r.layer->appliedAlpha : 255;
}

}  // namespace

void TextReveal::Finish() {
  const auto a = static_cast<uint32_t>(AppliedAlpha(*this));
  for (int32_t i = 0; i < textCount; ++i) {
    SetAllAlpha(text[static_cast<size_t>(i)].glyph, a);
    text[static_cast<size_t>(i)].state = kRevealDone;
  }
  for (int32_t i = 0; i < rubyCount; ++i) {
    SetAllAlpha(ruby[static_cast<size_t>(i)].glyph, a);
    ruby[static_cast<size_t>(i)].state = kRevealDone;
  }
  // The clock moves to the end of the text's schedule, as if the steps had run.
  clock = nextStart;
  running = false;
}

// Start times are kept, so the replay has the same rhythm unless Txt_ApplyTextSpeed has changed
// them.
void TextReveal::Restart() {
  for (int32_t i = 0; i < textCount; ++i) {
    SetAllAlpha(text[static_cast<size_t>(i)].glyph, 0);
    text[static_cast<size_t>(i)].state = kRevealWaiting;
  }
  for (int32_t i = 0; i < rubyCount; ++i) {
    SetAllAlpha(ruby[static_cast<size_t>(i)].glyph, 0);
    ruby[static_cast<size_t>(i)].state = kRevealWaiting;
  }
  clock = 0;
  running = true;
}

void Txt_ApplyTextSpeed(TextLayer* layer) {
  if (!tlayer::Ready(layer)) return;
  TextReveal& r = layer->reveal;
  tlayer::TextSpeedTiming(&r.spacing, &r.speed, &r.fade);
  // The text is timed again from 0 in array order. Empty entries are skipped and use up no
  // spacing.
  r.nextStart = 0;
  for (int32_t i = 0; i < r.textCount; ++i) {
    TextRevealEntry& e = r.text[static_cast<size_t>(i)];
    if (!e.glyph) continue;
    e.start = r.nextStart;
    e.state = kRevealWaiting;
    r.nextStart += r.spacing;
  }
}

void Txt_HideForReveal(TextLayer* layer) {
  if (!tlayer::Ready(layer)) return;
  TextReveal& r = layer->reveal;
  // Only waiting glyphs are hidden. Those already fading or done keep their alpha, so text added
  // later can appear behind text that is already shown.
  for (int32_t i = 0; i < r.textCount; ++i)
    if (r.text[static_cast<size_t>(i)].state == kRevealWaiting) SetAllAlpha(r.text[static_cast<size_t>(i)].glyph, 0);
  for (int32_t i = 0; i < r.rubyCount; ++i)
    if (r.ruby[static_cast<size_t>(i)].state == kRevealWaiting) SetAllAlpha(r.ruby[static_cast<size_t>(i)].glyph, 0);
  r.running = true;
}

bool Txt_StepReveal(TextLayer* layer, TextReveal* reveal) {
  if (!tlayer::Ready(layer)) return false;
  if (!reveal) reveal = &layer->reveal;
  TextReveal& r = *reveal;
  const int32_t alpha = AppliedAlpha(r);
  bool done = true;
  // The &= does not short-circuit, so each entry advances even after one has reported that it is
  // unfinished. With no entries, done stays true and the reveal ends at once.
  for (int32_t i = 0; i < r.textCount; ++i) done &= StepEntry(r.text[static_cast<size_t>(i)], r, alpha);
  for (int32_t i = 0; i < r.rubyCount; ++i) done &= StepEntry(r.ruby[static_cast<size_t>(i)], r, alpha);
  if (done) {
    r.running = false;
    return true;
  }
  // The clock moves after the entries were stepped, so those starting at 0 are armed by the first
  // step.
  r.clock += r.speed;
  return false;
}

void Txt_UpdateReveals() {
  if (!Txt_IsStarted()) return;
  // Mode 0 with a setting of 0 means no timing at all, and then finished layers are not restarted.
  const bool speedSet = (g_OptionWord & kOptTextSpeedModeMask) != 0 || g_TextStyleSetting != 0;
  for (int i = 0; i < Txt_LayerCount(); ++i) {
    TextLayer* layer = Txt_LayerAt(i);
    // A hidden layer's clock stands still, and its reveal resumes where it was once the layer is
    // visible.
    if (!layer->visible) continue;
    if (layer->reveal.running)
      Txt_StepReveal(layer, &layer->reveal);
    else if ((layer->flags & kTxtFlagTypewriter) && speedSet)
      layer->reveal.Restart();
  }
}

bool Txt_AnyRevealRunning() {
  for (int i = 0; i < Txt_LayerCount(); ++i)
    if (Txt_LayerAt(i)->reveal.running) return true;
  return false;
}

void Txt_FinishAllReveals() {
  for (int i = 0; i < Txt_LayerCount(); ++i) Txt_LayerAt(i)->reveal.Finish();
}
