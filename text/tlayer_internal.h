#pragma once
// Shared pieces of the text-layer files (not for other components).
#include <cstdint>

#include "text/tlayer_layer.h"

namespace tlayer {

// True while the text system runs and the layer exists.
bool Ready(const TextLayer* layer);

// A glyph of the layer (registered unless the layer has kTxtFlagUnregistered).
GlyphSprite* MakeGlyph(TextLayer* layer, uint16_t code, const uint32_t colours[4], int32_t size);
// Frees a glyph the way it was made: a registered one is released for the
// next frame commit, an unregistered one at once.
void FreeGlyph(GlyphSprite* glyph);
// Places a text glyph at its cell.
void PlaceAtCell(const TextLayer* layer, GlyphSprite* glyph, int32_t cell);

// Reveal bookkeeping.
void RevealAppendText(TextReveal* reveal, GlyphSprite* glyph);
void RevealAppendRuby(TextReveal* reveal, GlyphSprite* glyph, int32_t start);
// Takes the glyph's text entry out: later glyphs move down one entry (their
// start times and states stay where they are), the next start goes back one spacing.
void RevealRemoveText(TextReveal* reveal, const GlyphSprite* glyph);
// All entries dropped, times 0, stopped.
void RevealEmpty(TextReveal* reveal);
// The spacing, speed and fade of the current text speed; false when the mode
// leaves them unchanged.
bool TextSpeedTiming(int32_t* spacing, int32_t* speed, int32_t* fade);

// The applied alpha: the stored value limited to 0..255.
int32_t ClampAlpha(int64_t alpha);

}  // namespace tlayer
