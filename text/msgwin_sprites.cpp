// The message window's pictures on the sprite factories and the graphic
// cache: the two blank window images that the art pictures are written into,
// the style-3 picture, the twelve wait icons and the hover cursor with its two
// children, all cut from the parts sheet.
//
// Their animations are version-1 ANM images built here in memory (no image
// entries): the blinking and turning wait icons, the hover cursor's slide and
// fade with its turning arrow, and the opening of each window art row.
#include <cstdio>
#include <vector>

#include "graphics/gdraw.h"
#include "graphics/img_decode.h"
#include "scene/anm_format.h"
#include "scene/anm_image.h"
#include "scene/anm_player.h"
#include "scene/anm_slots.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"

namespace {

constexpr const char* kPartsSheet = "sys_tm_files01.EPA";
constexpr const char* kStyle3Picture = "sys_mw_w10.EPA";
// Large enough for the biggest source rectangle in the window's pose table: 850 wide or 260 high,
// read from corner (1, 1), ends at 851 and 261.
constexpr int32_t kImageW = 852, kImageH = 262;
constexpr int32_t kLayerImageA = 13, kLayerImageB = 12, kLayerStyle3 = 13, kLayerIcon = 21, kLayerHover = 33;
constexpr uint32_t kHoverInherit = 0x11;

// --- in-memory animations ---------------------------------------------------------
// Two tracks half a cycle apart, each turning by -180 degrees over a second
// and then waiting a second.
std::vector<uint8_t> SpinAnim() {
  CAnmImage a;
  // The fork's target is not known yet, so 0 holds its place until Patch writes the start of track
  // B.
  a.Cmd(kAnmFork, {0});
  const int32_t loopA = a.Here();
  a.Cmd(kAnmRotateBy, {-180, 1000}).Cmd(kAnmWait, {1000}).Cmd(kAnmJump, {loopA});
  const int32_t trackB = a.Here();
  a.Patch(0, trackB);
  // This one extra wait shifts track B: A turns from 0 to 1000 ms and rests to 2000, while B rests
  // first and turns from 1000 to 2000.
  a.Cmd(kAnmWait, {1000});
  const int32_t loopB = a.Here();
  a.Cmd(kAnmRotateBy, {-180, 1000}).Cmd(kAnmWait, {1000}).Cmd(kAnmJump, {loopB});
  return a.Bytes();
}

// Swaps between two cuts of the sheet every 500 ms. They lie 43 pixels apart and the piece is 41
// wide, so they don't overlap. The jump to 0 returns to the first command, so no end command is
// needed.
std::vector<uint8_t> BlinkAnim() {
  CAnmImage a;
  a.Cmd(kAnmSetSrcOffset, {324, 257}).Cmd(kAnmWait, {500}).Cmd(kAnmSetSrcOffset, {281, 257}).Cmd(kAnmWait, {500});
  a.Cmd(kAnmJump, {0});
  return a.Bytes();
}

// The scale steps of a row must add up to 100 minus its opening scale in kPoses, or the window
// stays at the wrong size. Row 0 goes 30 + 70, row 1 goes 90 + 10, and row 2 goes 70 + 50 - 30 +
// 20 - 10. The rotations of row 2 add up to 0.
std::vector<uint8_t> OpeningAnim(int32_t row) {
  CAnmImage a;
  switch (row) {
    case 0:
      a.Cmd(kAnmScaleYBy, {70, 1, 166});
      break;
    case 1: {
      a.Cmd(kAnmFork, {0});
      // This end closes the first track; without it the track would run on into the commands of
      // the second.
      a.Cmd(kAnmScaleBy, {10, 133}).Cmd(kAnmEnd, {});
      a.Patch(0, a.Here());
      a.Cmd(kAnmScaleBy, {5, 0}).Cmd(kAnmScaleBy, {-5, 0});
      break;
    }
    case 2: {
      a.Cmd(kAnmFork, {0});
      a.Cmd(kAnmScaleBy, {50, 66}).Cmd(kAnmScaleBy, {-30, 66}).Cmd(kAnmScaleBy, {20, 66}).Cmd(kAnmScaleBy, {-10, 66});
      a.Cmd(kAnmEnd, {});
      a.Patch(0, a.Here());
      a.Cmd(kAnmRotateBy, {5, 33}).Cmd(kAnmRotateBy, {-10, 66}).Cmd(kAnmRotateBy, {10, 66}).Cmd(kAnmRotateBy, {-5, 33});
      break;
    }
    default:
      a.Cmd(kAnmRasterBy, {-10, 0, 0, 0, 300});
      break;
  }
  a.Cmd(kAnmEnd, {});
  return a.Bytes();
}

// Slide and fade are separate tracks of 266 ms each. The fade adds 255, so it needs the cursor at
// alpha 0 beforehand, as HoverCursor and MoveHoverCursor leave it.
std::vector<uint8_t> HoverAnim() {
  CAnmImage a;
  a.Cmd(kAnmFork, {0});
  a.Cmd(kAnmBezier2, {-20, 0, -18, 0, 266}).Cmd(kAnmEnd, {});
  a.Patch(0, a.Here());
  a.Cmd(kAnmAlphaBy, {255, 266}).Cmd(kAnmEnd, {});
  return a.Bytes();
}

std::vector<uint8_t> ArrowAnim() {
  CAnmImage a;
  a.Cmd(kAnmRotateXYZBy, {0, 180, 0, 1000}).Cmd(kAnmJump, {0});
  return a.Bytes();
}

// Built once; the players keep pointers into them for the program's life.
const std::vector<uint8_t>& Anim(int32_t which) {
  // The order must match the kAnim numbers below. The vectors are constant, so their data never
  // moves under a player.
  static const std::vector<uint8_t> kAnims[] = {SpinAnim(), BlinkAnim(), OpeningAnim(0), OpeningAnim(1),
                                                OpeningAnim(2), OpeningAnim(3), HoverAnim(), ArrowAnim()};
  return kAnims[which];
}
// The opening rows take 2 to 5, since MsgWin_StartOpening adds the row to kAnimOpening. A fifth
// row would push the last two numbers up.
enum : int32_t { kAnimSpin = 0, kAnimBlink = 1, kAnimOpening = 2, kAnimHover = 6, kAnimArrow = 7 };

void WithAnim(SpriteDesc* d, int32_t which) {
  d->anmImage = Anim(which).data();
  d->anmSize = static_cast<uint32_t>(Anim(which).size());
}

// The description starts zeroed, so the scale has to be set to 100 here or the piece would have no
// size.
SpriteDesc Piece(float x, float y, int32_t w, int32_t h, int32_t srcX, int32_t srcY, int32_t alpha) {
  SpriteDesc d{};
  d.imageFile = kPartsSheet;
  d.x = x;
  d.y = y;
  d.w = w;
  d.h = h;
  d.srcX = srcX;
  d.srcY = srcY;
  d.alpha = alpha;
  d.scaleX = d.scaleY = 100.0f;
  return d;
}

// The index holds set and icon: 8 is the auto set, icon 2, at x 809 + 20 = 829. Icons 1 to 5 step
// by 20 pixels like the window art they sit on; icon 0 is the one used with style 3.
Sprite* WaitIcon(int32_t index) {
  const bool autoSet = index >= kMsgWaitIcons;
  const int32_t n = index % kMsgWaitIcons;
  SpriteDesc d;
  if (!autoSet) {
    d = n == 0 ? Piece(873, 548, 27, 27, 432, 437, 255) : Piece(801.0f + 20.0f * (n - 1), 513, 41, 37, 281, 257, 255);
  } else {
    d = n == 0 ? Piece(873, 547, 27, 28, 461, 467, 255) : Piece(809.0f + 20.0f * (n - 1), 517, 27, 28, 461, 437, 255);
  }
  WithAnim(&d, (autoSet || n == 0) ? kAnimSpin : kAnimBlink);
  Sprite* s = Spr_CreateFromDesc(d, nullptr, 0);
  if (!s) return nullptr;
  s->layer = kLayerIcon;
  if (autoSet) {
    // Half of the 27 x 28 piece, so that it turns about its own middle.
    Spr_SetCentre(s, 13.5f, 14.0f);
    Spr_SetRotationXYZ(s, -45.0f, -25.0f, 0.0f, false);
  }
  Spr_SetShowBits(s, false, kSprShowLayer);
  return s;
}

Sprite* HoverCursor() {
  SpriteDesc cursor = Piece(701, 377, 163, 24, 257, 463, 0);
  WithAnim(&cursor, kAnimHover);
  Sprite* s = Spr_CreateFromDesc(cursor, nullptr, 0);
  if (!s) return nullptr;
  s->layer = kLayerHover;
  SpriteDesc arrow = Piece(686, 368, 10, 9, 436, 292, 255);
  WithAnim(&arrow, kAnimArrow);
  Sprite* a = Spr_CreateFromDesc(arrow, nullptr, 0);
  Sprite* b = Spr_CreateFromDesc(Piece(697, 368, 67, 10, 436, 280, 255), nullptr, 0);
  // A child that cannot be attached is destroyed here, as nothing else would own it, and the
  // cursor is still returned. MoveHoverCursor expects the arrow as child 0, so the order matters.
  for (Sprite* c : {a, b}) {
    if (c && !Spr_AddChild(s, c, kHoverInherit)) Spr_Destroy(c, true);
  }
  return s;
}

Sprite* MakeSprite(int32_t kind, int32_t index) {
  Sprite* s = nullptr;
  switch (kind) {
    case kMsgSpriteImageA:
    case kMsgSpriteImageB: {
      // No image file is named; the size alone gives an empty picture for CopyArt to fill.
      SpriteDesc d{};
      d.w = kImageW;
      d.h = kImageH;
      d.alpha = 255;
      d.scaleX = d.scaleY = 100.0f;
      s = Spr_CreateFromDesc(d, nullptr, 0);
      if (s) s->layer = kind == kMsgSpriteImageA ? kLayerImageA : kLayerImageB;
      break;
    }
    case kMsgSpriteStyle3:
      s = Spr_CreateFromDef(kStyle3Picture, 0, nullptr, 0, false, nullptr);
      if (s) s->layer = kLayerStyle3;
      break;
    case kMsgSpriteWaitIcon:
      if (index >= 0 && index < 2 * kMsgWaitIcons) s = WaitIcon(index);
      break;
    case kMsgSpriteHover:
      s = HoverCursor();
      break;
    default:
      break;
  }
  if (s) Spr_SetShowBits(s, false, kSprShowLayer);
  return s;
}

// "sys_mw_w" + style digit (0, 2, 3 for styles 0-2) + row 1-4 + index 00-05 + w/b.
void CopyArt(Sprite* sprite, int32_t style, int32_t row, int32_t index, int32_t picture) {
  // Style 3 has a fixed picture and is turned away here. As an example, style 1, row 2, index 3,
  // picture 1 gives "graph\sys_mw_w2303b.EPA".
  if (!sprite || !sprite->graphic || style < 0 || style > 2 || row < 0 || row >= kMsgArtRows || index < 0 ||
      index >= kMsgArtIndices) {
    return;
  }
  static const char kStyleDigit[3] = {'0', '2', '3'};
  char name[32];
  std::snprintf(name, sizeof name, "graph\\sys_mw_w%c%d%02d%c.EPA", kStyleDigit[style], row + 1, index,
                picture == 0 ? 'w' : 'b');
  int w = 0, h = 0, bpp = 0;
  uint32_t* pixels = Img_LoadImage(name, false, &w, &h, &bpp);
  // When the file cannot be loaded the sprite keeps the art it had.
  if (!pixels) return;
  Tex_WritePixelsUpload(sprite->graphic, 0, 0, w, h, pixels, 0, 0, w * 4);
  // The pixels belong to this function, and may be freed only after the upload has read them.
  Img_Free(pixels);
}

}  // namespace

Sprite* MsgWin_MakeSprite(int32_t kind, int32_t index) { return MakeSprite(kind, index); }

void MsgWin_CopyArt(Sprite* sprite, int32_t style, int32_t row, int32_t index, int32_t picture) {
  CopyArt(sprite, style, row, index, picture);
}

void MsgWin_StartOpening(Sprite* sprite, int32_t row) {
  if (!sprite || row < 0 || row >= kMsgArtRows) return;
  const std::vector<uint8_t>& image = Anim(kAnimOpening + row);
  Spr_SetAnimSlotData(sprite, 0, image.data(), static_cast<uint32_t>(image.size()));
  Spr_PlayAnimSlot(sprite, 0, false, kAnmKeepForget);
}

void MsgWin_StopAnimations(Sprite* sprite) { Spr_StopAnims(sprite); }

void MsgWin_RestartAnimations(Sprite* sprite) { Spr_RestartAnims(sprite, kAnmKeepUndo); }

// Needs a sprite that is not null. A player without tracks counts as finished, while a looping
// animation keeps this true.
bool MsgWin_AnimationRunning(Sprite* sprite) {
  for (AnimeObject* p : sprite->anims)
    if (p && p->TrackCount() > 0) return true;
  return false;
}
