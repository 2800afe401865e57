#pragma once
// Glyph sprites: one character on screen, a quad cut from the glyph atlas
// with four corner text colours, four outline colours and four corner alphas.
//
// Registered glyphs sit in a table of 1024 slots that the scene renderer
// draws in two passes (owner key 0 after layers 0-29, owner key 1 after
// layers 30-59). Releasing a registered glyph only marks it: the previous
// frame's picture (transitions) still draws it, and the next frame commit
// frees it. Unregistered glyphs are drawn and freed by their owner.
//
// Every call does nothing / returns null before Font_StartupAtlas.
#include <cstdint>

#include "text/glyph_atlas.h"
#include "core/base/txt_sjis.h"

struct FontContext;

constexpr int kGlyphTableSize = 1024;
constexpr uint32_t kGlyphFlagNew = 0x1;       // created since the last frame commit
constexpr uint32_t kGlyphFlagReleased = 0x2;  // freed at the next frame commit
constexpr uint32_t kGlyphAlphaOpaque = 0xFFFFFFFF;
constexpr int kGlyphQuadBorder = 2;  // the quad is the cell plus 2 pixels each side

struct GlyphSprite {
  int32_t visible = 0;
  uint32_t flags = 0;
  int32_t ownerKey = 0;
  uint32_t colours[4] = {};  // 0x00RRGGBB: top-left, top-right, bottom-left, bottom-right
  uint32_t outlineColours[4] = {};
  uint16_t code = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // screen pixels
  int32_t cellW = 0;  // on screen: size (double width) or (size + 1) / 2
  int32_t cellH = 0;
  int32_t glyphSize = 0;  // size the picture was made at
  int32_t fontKind = 0;
  uint32_t alpha = kGlyphAlphaOpaque;  // top byte top-left, then top-right, bottom-left, bottom-right
  float outlineAxis = 0.0f;      // texels
  float outlineDiagonal = 0.0f;  // texels
  GlyphCellPlace place;          // page and cell of the picture
  float u[4] = {};               // corner order as the colours
  float v[4] = {};
  int32_t slot = -1;  // index in the glyph table; -1 when unregistered
};

// --- front end ---------------------------------------------------------------
GlyphSprite* Txt_CreateGlyphSprite(uint16_t code, const uint32_t colours[4],
                                   const uint32_t outlineColours[4], FontContext* context,
                                   int size, int32_t fontKind, int32_t ownerKey);
void Txt_FreeGlyphSprite(GlyphSprite* glyph);
GlyphSprite* Txt_CreateUnregisteredGlyph(uint16_t code, const uint32_t colours[4],
                                         const uint32_t outlineColours[4], FontContext* context,
                                         int size, int32_t fontKind, int32_t ownerKey);
void Txt_FreeUnregisteredGlyph(GlyphSprite* glyph);
void Txt_SetGlyphPosition(GlyphSprite* glyph, int x, int y);
void Txt_MoveGlyph(GlyphSprite* glyph, int dx, int dy);
// The top-left of the cell; false for no glyph.
bool Txt_GetGlyphPosition(const GlyphSprite* glyph, int* x, int* y);
void Txt_SetGlyphColours(GlyphSprite* glyph, const uint32_t colours[4]);
const uint32_t* Txt_GetGlyphColours(const GlyphSprite* glyph);
void Txt_SetGlyphVisible(GlyphSprite* glyph, int visible);
// Each value taken unsigned and limited to 255: a << 24 | b << 16 | c << 8 | d.
void Txt_SetGlyphAlpha(GlyphSprite* glyph, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// 2 for a two-cell character, else 1 (0 for no glyph).
int Txt_GetGlyphCells(const GlyphSprite* glyph);

// --- atlas back end ------------------------------------------------------------
// Size 0 for a prerendered glyph means the default glyph size; without a
// context the global font and default glyph size are used (the global font is
// made, kind 1 at 28 pixels, when there is none). Sizes outside 1..250, no
// cell, or a failed allocation give null.
GlyphSprite* Font_CreateAtlasGlyph(uint16_t code, const uint32_t colours[4],
                                   const uint32_t outlineColours[4], FontContext* context,
                                   int size, int32_t fontKind, int32_t ownerKey);
GlyphSprite* Font_CreatePrerenderedGlyph(uint16_t code, const uint32_t colours[4],
                                         const uint32_t outlineColours[4], int size,
                                         int32_t fontKind, int32_t ownerKey);
GlyphSprite* Font_CreateRegisteredGlyph(uint16_t code, const uint32_t colours[4],
                                        const uint32_t outlineColours[4], FontContext* context,
                                        int size, int32_t fontKind, int32_t ownerKey);
// Drops the glyph's cell reference and frees it. A registered glyph must
// leave the table first (Font_CommitGlyphs, Font_FreeAllGlyphs do that).
void Font_FreeGlyph(GlyphSprite* glyph);
void Font_ReleaseGlyphLater(GlyphSprite* glyph);
void Font_FreeAllGlyphs();
// The frame-commit step: released glyphs are freed, the rest lose their new flag.
void Font_CommitGlyphs();

// The glyph table's slot (null when empty or out of range), and the number in use.
GlyphSprite* Font_GetRegisteredGlyph(int slot);
int Font_RegisteredGlyphCount();

// Starts and stops the glyph table and atlas pages (the device textures are
// handled by text/glyph_draw.h, which calls these).
void Font_StartupGlyphs();
void Font_ShutdownGlyphs();
bool Font_GlyphsStarted();
