#pragma once
// The frame overlay: up to four images laid over the scene as a frame (bars
// across the top and bottom for a cinematic look). The script loads them by
// file-name id, chooses a mode (0 plain, 1 slide; other values behave as
// slide mode without movement) and shows or hides the overlay at once or
// animated over a duration: in slide mode image 0 slides in from above and
// image 1 from below while they fade in, and they slide out and fade away.
//
// The images are unlisted sprites; the renderer draws them as the last of its
// back-band effects (FrameOverlay_Draw). The frame driver steps an animated
// show or hide in wait state 20 (FrameOverlay_Update).
//
// A hidden overlay whose mode changes takes the hidden state of the new mode
// (plain: images in place, hidden; slide: moved out by their heights with
// alpha 0), so that a later show of the new mode starts from the right place.
//
// Save record (52 bytes, little-endian): visible (uint8, 3 zero bytes), four
// zero words where the image references stood, the two slide distances
// (f32, recomputed on restore), mode, the four file-name ids, and a zero word
// for the timeline. Nothing loaded: 52 zero bytes.
//
// Main thread only.
#include <cstddef>
#include <cstdint>

struct Sprite;

inline constexpr size_t kFrameOverlayRecordSize = 52;
inline constexpr int32_t kFrameOverlayImages = 4;
inline constexpr int32_t kFrameOverlayPlain = 0;
inline constexpr int32_t kFrameOverlaySlide = 1;

// Releases loaded images, then loads the images of the non-zero ids; id0 of 0
// loads nothing. Ids are filename.dat indexes resolved by `nameOf` (null: the
// script's table).
bool FrameOverlay_Load(int32_t id0, int32_t id1, int32_t id2, int32_t id3);
void FrameOverlay_SetMode(int32_t mode);
// Animated show (1) or hide (0); false, and nothing happens, when the overlay
// already is in that state.
bool FrameOverlay_Show(int32_t show, uint32_t startTime, int32_t duration);
// One step of the show or hide; true when done. -1 finishes it (false).
bool FrameOverlay_Update(int64_t now);
void FrameOverlay_SetVisible(int32_t show);
void FrameOverlay_Draw(bool current, bool mapped);
void FrameOverlay_Release();
// The overlay's sprites keep their previous-frame state like listed ones.
void FrameOverlay_Snapshot();
// Writes the 52-byte record into buffer (when not null); returns 52.
size_t FrameOverlay_SaveState(uint8_t* buffer);
// Releases, then re-creates the overlay from a record of size bytes; false
// when the record is shorter than 52 bytes (the overlay then stays released).
bool FrameOverlay_RestoreState(const uint8_t* record, size_t size);

// Read access for owners and tests.
bool FrameOverlay_IsLoaded();
bool FrameOverlay_IsVisible();
int32_t FrameOverlay_Mode();
Sprite* FrameOverlay_Image(int32_t index);
// Resolves file-name ids (tests; null restores the script's table).
void FrameOverlay_SetNameSource(const char* (*nameOf)(int32_t id));
