#pragma once
// What the message window needs of its neighbours, as one table of hooks:
// the text layers (its five own layers), the backlog, the voice channel, the
// window's sprites and its two button bars, and the few system-data values it
// reads. The composition root (core/app/app_wiring.cpp) points them at the
// parts that exist; tests fill in fakes. A hook left at its default answers
// as if the part were absent: no layer is made (text is not shown, a reveal
// counts as finished), no sprite exists, no voice plays, the game time stands
// at 0, the bars keep only the state the window records itself.
//
// MsgWin_ResetServices restores every default. Main thread only.
#include <cstdint>

struct TextLayer;
struct Sprite;
struct MsgWinLayerLayout;

// Sprites the window shows (MsgWinServices::makeSprite).
enum MsgWinSpriteKind : int32_t {
  kMsgSpriteImageA = 0,     // blank 852 x 262 at layer 13, master alpha = window opacity
  kMsgSpriteImageB = 1,     // blank 852 x 262 at layer 12
  kMsgSpriteStyle3 = 2,     // "sys_mw_w10.EPA" at layer 13
  kMsgSpriteWaitIcon = 3,   // index: set * 6 + icon (set 0 normal, 1 auto), layer 21
  kMsgSpriteHover = 4,      // the hover cursor at layer 33 with its two children
};

struct MsgWinServices {
  uint32_t (*now)();  // game time, ms

  // --- text layers ---------------------------------------------------------------
  // A registered layer from the slot's layout (owner key 0, system flag 1),
  // made invisible; null on failure.
  TextLayer* (*createLayer)(const MsgWinLayerLayout& layout, int32_t fontKind);
  void (*removeLayer)(TextLayer* layer);
  void (*clearLayer)(TextLayer* layer);
  int32_t (*putString)(TextLayer* layer, const char* text);  // characters put, 0 on failure
  void (*setLayerVisible)(TextLayer* layer, int32_t visible);
  void (*setLayerAlpha)(TextLayer* layer, int32_t alpha);
  void (*setLayerPosition)(TextLayer* layer, int32_t x, int32_t y);
  bool (*setLayerFont)(TextLayer* layer, int32_t fontKind);
  void (*hideForReveal)(TextLayer* layer);
  bool (*revealRunning)(TextLayer* layer);
  void (*stepReveal)(TextLayer* layer);
  void (*finishReveal)(TextLayer* layer);

  // --- backlog ----------------------------------------------------------------------
  void (*logCommitLastEntry)();

  // --- sound ------------------------------------------------------------------------
  uint32_t (*playVoice)(const char* fileName, int32_t panPreset, int32_t key, int32_t volume);
  void (*stopVoice)(int32_t fadeMs, int32_t key);

  // --- sprites ----------------------------------------------------------------------
  // Made hidden and not yet in the scene list; null when it cannot be made.
  Sprite* (*makeSprite)(int32_t kind, int32_t index);
  void (*destroySprite)(Sprite* sprite);
  // Copies the window art picture (style, row, index; picture 0 A, 1 B) into
  // the sprite's texture.
  void (*copyArt)(Sprite* sprite, int32_t style, int32_t row, int32_t index, int32_t picture);
  // Opening animation of the art row into slot 0 (restarted); stop releases
  // any animation player of the sprite.
  void (*startOpening)(Sprite* sprite, int32_t row);
  void (*stopAnimations)(Sprite* sprite);
  void (*restartAnimations)(Sprite* sprite);
  bool (*animationRunning)(Sprite* sprite);

  // --- button bars (bar 0 main, 1 sub; buttons 0..9) --------------------------------
  void (*barEnable)(int32_t bar, bool on);  // off: the bar is hidden
  void (*buttonShow)(int32_t button, bool on, int32_t x, int32_t y);
  void (*buttonCheck)(int32_t button, bool on);
  void (*buttonSetState)(int32_t button, int32_t state);
  void (*hoverCursorOff)(Sprite* hover);  // off the draw list

  // --- system data -------------------------------------------------------------------
  uint32_t (*buttonSettings)();  // bits 0..4 main-bar buttons, 8..12 sub-bar buttons 5..9
  int32_t (*windowOpacity)();
  int32_t (*style3Opacity)();
};

extern MsgWinServices g_MsgWinServices;
void MsgWin_ResetServices();

// The window's pictures on the sprite factories and the graphic cache
// (text/msgwin_sprites.cpp), behind makeSprite, copyArt, startOpening,
// stopAnimations, restartAnimations and animationRunning. Need the graphics
// system up when the window is made.
Sprite* MsgWin_MakeSprite(int32_t kind, int32_t index);
void MsgWin_CopyArt(Sprite* sprite, int32_t style, int32_t row, int32_t index, int32_t picture);
void MsgWin_StartOpening(Sprite* sprite, int32_t row);
void MsgWin_StopAnimations(Sprite* sprite);
void MsgWin_RestartAnimations(Sprite* sprite);
bool MsgWin_AnimationRunning(Sprite* sprite);
