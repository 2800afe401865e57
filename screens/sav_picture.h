#pragma once
// The save screens' pictures in main memory: 32-bit BGRA images with the
// copies, blends, fills and text they are composed from, the art sheets they
// are cut out of, the grid screen's slot picture with its date, and the page
// files ("thumb000.gra" and on) that keep the slot pictures of a grid page.
//
// Composition runs on the main thread inside the frame; the pieces are small
// (a 260 x 158 picture, a 1024 x 614 page copied once per save), so nothing
// is queued on the image worker.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/data_keys.h"

struct PlatLocalTime;

struct SavImage {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // BGRA words, rows top-down

  bool Empty() const { return width <= 0 || height <= 0; }
  // width x height of one colour (transparent black by default).
  void Reset(int32_t w, int32_t h, uint32_t colour = 0);
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

using SavCell = DataKeys::SaveArt::Cell;

// The rectangle `from` of src placed with its top-left corner at (dx, dy) of
// dst, clipped to both images. Copy replaces the pixels; Blend lays the
// source over by its alpha.
void SavImg_Copy(SavImage& dst, int32_t dx, int32_t dy, const SavImage& src, SavCell from);
void SavImg_Blend(SavImage& dst, int32_t dx, int32_t dy, const SavImage& src, SavCell from);
// The whole of src at (dx, dy).
void SavImg_CopyAll(SavImage& dst, int32_t dx, int32_t dy, const SavImage& src);
void SavImg_Fill(SavImage& dst, SavCell rect, uint32_t colour);
// The rectangle as an image of its own.
SavImage SavImg_Cut(const SavImage& src, SavCell from);

// Draws a Shift-JIS text into the box, wrapping at its right edge and
// stopping at its bottom. size is the glyph height, pitch the advance of a
// double-width character (a single-width one advances half of it), linePitch
// the step between lines. The message escapes are honoured as the text layers
// read them: \n and \r break the line, \C sets the colour, \F and \f put a
// number of variable bank 1, \{base|ruby} draws the base, \\ a backslash;
// custom glyphs are left out. A font kind with prerendered data (a loaded
// "fontdata." file of that number) draws its glyphs, scaled to the size;
// kinds 1-4 draw their face, any other the first face.
void SavImg_DrawText(SavImage& dst, const char* text, SavCell box, int32_t size, int32_t pitch, int32_t linePitch,
                     int32_t fontKind, uint32_t rgb);
// The fonts the text drawing made; at shut-down.
void SavImg_FreeFonts();

// --- art sheets -------------------------------------------------------------------
// A sheet of graph\ decoded once and kept; an empty image when it is missing
// or cannot be decoded (the pieces cut from it are then transparent).
const SavImage& SavArt_Sheet(const char* name);
void SavArt_Free();

// --- page files -------------------------------------------------------------------
inline constexpr int32_t kSavPageWidth = 1024;
inline constexpr int32_t kSavPageHeight = 614;
// The page's picture; false (and out cleared to a blank page) when the file is
// missing or is not a 1024 x 614 thumbnail.
bool Sav_ReadPageFile(int32_t page, SavImage* out);
// Writes the page behind the "THUM" header, through a temporary file.
bool Sav_WritePageFile(int32_t page, const SavImage& image);

// --- the grid screen's slot picture -------------------------------------------
struct SavSlotPicture {
  SavImage picture;    // 260 x 158
  SavImage dateStrip;  // the strip under the date, kept to draw a new date over
};
// Renders the scene into the picture and lays its marks, caption, message
// line and frame over it (the date is drawn when a save is made). False when
// the scene cannot be rendered: the picture is then left blank.
bool Sav_ComposeSlotPicture(SavSlotPicture* out);
// Puts the local time's date onto the picture's date strip (nothing when
// script register 1 is 99).
void Sav_DrawSlotDate(SavSlotPicture* pic, const PlatLocalTime& time);
// The slot picture's scene capture: the graphics front end's by default;
// tests put a known picture there. False when nothing could be rendered.
using SavCaptureFn = bool (*)(uint32_t* pixels, int32_t width, int32_t height);
SavCaptureFn& Sav_SlotCaptureHook();
