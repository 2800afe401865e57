#pragma once
// Drawing glyphs through the device: the atlas page textures, their uploads,
// and the two glyph passes the scene renderer and the draw list call.
//
// Pages are uploaded in one batch at the first draw of a frame (a dirty page
// is written to the 256-pixel scratch texture and copied into its texture).
// Without a device, or before the atlas is started, the draw calls draw nothing.
#include <cstdint>

#include "text/glyph_quads.h"
#include "text/glyph_sprite.h"

// Bit of the machine configuration word (g_PConfigWord) that draws glyphs as
// plain white quads without outlines, for devices where the outline shader is slow.
constexpr uint32_t kPConfigPlainGlyphs = 0x10;

// Starts the glyph table and atlas (a running one is shut down first), makes
// the eight page textures; false when a texture could not be made (glyphs
// are still created; pages without a texture are not drawn). Until it runs,
// and after the shut-down, every glyph draw returns at once.
bool Font_StartupAtlas();
// Frees every registered glyph, releases the global font, frees the pages and textures.
void Font_ShutdownAtlas();
// Device lost: the page textures go; the staging images stay.
void Font_ReleaseAtlasTextures();
// After a reset: makes the eight textures again and marks every page in use
// for upload. True when all eight were made.
bool Font_RestoreAtlas();

// The glyphs of one owner key (0 after layers 0-29, 1 after layers 30-59):
// the current frame skips released glyphs, the previous frame new ones.
// Returns 1.
int Font_DrawLayerGlyphs(int32_t ownerKey, bool currentFrame, bool mapToBackBuffer);
// The outline draws of one glyph under the blend code the caller set (the
// page texture on stages 0-3, unbound afterwards). 0 before start-up or for
// no glyph, else 1. Visibility, alpha and frame bits are not checked.
int Font_DrawGlyphOutlined(const GlyphSprite* glyph, bool mapToBackBuffer);
// The face quad of one glyph (corner text colours and alphas); results as above.
int Font_DrawGlyphGradient(const GlyphSprite* glyph, bool mapToBackBuffer);
// For owners of unregistered glyphs: four caller vertices (TL, TR, BL, BR),
// each position mapped, drawn with the glyph's page texture. True on success.
bool Font_DrawGlyphQuad(const GlyphSprite* glyph, const SpriteVertex vertices[4]);

// The texture of a page (null when none), for tests and diagnostics.
CGpuTexture* Font_AtlasTexture(int page);
