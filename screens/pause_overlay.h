#pragma once
// The Esc pause overlay: a full-screen picture laid over the game while the
// player pauses it with Esc (wait state 26, one script level deeper, the
// sound muted with mute reason 8). Two looks, chosen by the pause mode (bits
// 12..15 of g_BackgroundWord): mode 0 one of three animated background sets
// drawn at random, mode 1 one of two pictures, the rarer of which (about one
// pause in ten) carries a line of text that scrolls across the screen in many
// copies. The option screen's system page opens it as a preview.
//
// The input routing opens and closes it (core/app/input_route.cpp): Esc with
// Esc mode 0 shows it, Esc in wait state 26 hides it. The other inputs close
// only the preview (Pause_HideIfShown): an overlay opened by Esc is closed by
// Esc alone.
//
// Pictures live in draw-list group 1024 (the background at priority 34, the
// pieces at 35); the scrolling line is stepped and drawn by the draw list
// while group 2048 is on (its pauseStep hook, set by the composition root).
// Every function does nothing (false) without the overlay object. Main thread
// only.
#include <cstdint>

struct Sprite;
struct TextLayer;

inline constexpr int32_t kPausePictureSlots = 7;
inline constexpr int32_t kPauseBackgroundPriority = 34;
inline constexpr int32_t kPausePiecePriority = 35;
// The picture sets of mode 0, and how many of every hundred mode-1 pauses
// show picture B with the scrolling line.
inline constexpr int32_t kPauseMode0Sets = 3;
inline constexpr int32_t kPauseVariantBIn100 = 10;
// After this many redraws a new copy of the line takes its band even when it
// meets another copy's.
inline constexpr int32_t kPauseBandTries = 100;

// One moving copy of the line: corners in the order top left, top right,
// bottom left, bottom right.
struct ScrollLine {
  float x[4] = {};
  float y[4] = {};
  float speed = 0;  // pixels per frame
  uint32_t colour = 0xFFFFFFFFu;
  uint32_t shadowColour = 0x80000000u;
  float shadowX = 0, shadowY = 0;
  float advance = 0;  // from one glyph to the next
  ScrollLine* prev = nullptr;
  ScrollLine* next = nullptr;

  // At the right edge, band y .. y + h, speed 0.05 h .. 0.2 h per frame.
  void Init(float top, float h);
  float Top() const { return y[0]; }
  float Bottom() const { return y[2]; }
};

// The line's text layer (its glyphs serve only as textures for the copies)
// and the copies, head first.
struct PauseScroller {
  TextLayer* layer = nullptr;
  ScrollLine* head = nullptr;

  // Null when the text system cannot make the layer.
  static PauseScroller* Create();
  ~PauseScroller();
  // Moves every copy and now and then starts another one.
  void Step();
  // Draws every copy (shadow, then glyphs) and drops those that left the screen.
  void Draw();
  int32_t LineCount() const;
  // A new copy linked after the head, in a band that meets no other copy's
  // (after kPauseBandTries redraws the band is taken as it is).
  void AddLine();
};

struct PauseOverlay {
  Sprite* pictures[kPausePictureSlots] = {};
  int32_t shown = 0;
  int32_t mode = -1;  // the mode whose pictures exist; -1 none
  int32_t variant = 0;  // mode 1: 1 picture B (with the line) is up, 0 picture A
  PauseScroller* scroller = nullptr;
  uint8_t openedFromOptions = 0;
  int32_t set = -1;  // mode 0: the picture set built (0..2)

  void Build(int32_t m);
  void Release();
  void SetMode(int32_t m);
  void Show();
  // rebuild: build mode 0 again afterwards, so the next pause draws a new set.
  void Hide(bool rebuild);
};

extern PauseOverlay* g_PauseOverlay;

void Pause_Init();
void Pause_Shutdown();
// fromOptions 1: the preview of the option screen's system page. True when shown.
bool Pause_Show(int32_t fromOptions);
void Pause_Hide();
// Closes the preview: true when it did (the caller then pops the call frame).
bool Pause_HideIfShown();
// The draw list's per-frame step of the scrolling line; true when one exists.
bool Pause_Step();
bool Pause_IsShown();
