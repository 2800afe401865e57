// The Esc pause overlay.
//
// [SECTION] pictures
// [SECTION] scrolling line
// [SECTION] overlay
// [SECTION] interface
#include "screens/pause_overlay.h"

#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "core/base/cfg_settings.h"
#include "core/base/sys_util.h"
#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "platform/plat_text.h"
#include "scene/anm_format.h"
#include "scene/anm_image.h"
#include "scene/anm_player.h"
#include "scene/anm_slots.h"
#include "scene/draw_list.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "sound/snd_services.h"
#include "text/glyph_draw.h"
#include "text/tlayer_layer.h"

// Made by Pause_Init and deleted by Pause_Shutdown. It is null outside that span and when the
// allocation failed, so the interface functions test it first.
PauseOverlay* g_PauseOverlay = nullptr;

// [SECTION] pictures
namespace {

constexpr const char* kPieceSheet = "sys_eg_files01.EPA";
constexpr const char* kBackgrounds[kPauseMode0Sets] = {"sys_eg_bg01.EPA", "sys_eg_bg02.EPA", "sys_eg_bg03.EPA"};
constexpr const char* kPictureA = "sys_eg_bg04.EPA";
constexpr const char* kPictureB = "sys_eg_bg05.EPA";
constexpr int32_t kPresetCentreBottom = 3;  // centred, standing on the bottom edge
// Mode 1's use of the slots. In mode 0 slot 0 holds the background and the pieces follow from slot
// 1.
constexpr int32_t kSlotPictureA = 0, kSlotPictureB = 1;

// The pieces' movements: each loops for as long as the overlay is up.
enum PieceAnim : int32_t { kAnimNone = -1, kAnimBob, kAnimPulse, kAnimBreathe, kAnimSpin, kAnimSpinBack, kAnimSway };

// The steps of a movement add up to nothing or to a full turn, so the jump back to the start
// brings no drift: the sway turns 6 - 12 + 6 = 0 degrees per round. A new kind has to close the
// same way.
std::vector<uint8_t> BuildAnim(int32_t kind) {
  CAnmImage a;
  switch (kind) {
    case kAnimBob:  // up and down by six pixels
      a.Cmd(kAnmMoveBy, {0, -6, 600}).Cmd(kAnmMoveBy, {0, 6, 600});
      break;
    case kAnimPulse:  // fades to a little over half and back
      a.Cmd(kAnmAlphaBy, {-96, 800}).Cmd(kAnmAlphaBy, {96, 800});
      break;
    case kAnimBreathe:  // grows and shrinks by six percent
      a.Cmd(kAnmScaleBy, {6, 500}).Cmd(kAnmScaleBy, {-6, 500});
      break;
    case kAnimSpin:
      a.Cmd(kAnmRotateBy, {360, 4000});
      break;
    case kAnimSpinBack:
      a.Cmd(kAnmRotateBy, {-360, 6000});
      break;
    default:  // sways by six degrees to each side
      a.Cmd(kAnmRotateBy, {6, 400}).Cmd(kAnmRotateBy, {-12, 800}).Cmd(kAnmRotateBy, {6, 400});
      break;
  }
  a.Cmd(kAnmJump, {0});
  return a.Bytes();
}

// Built once; the players keep pointers into them for the program's life.
const std::vector<uint8_t>& Anim(int32_t kind) {
  // Indexed by PieceAnim, so the order here must follow the enum. kAnimNone is -1 and has no
  // entry; MakePiece tests for it before calling.
  static const std::vector<uint8_t> kAnims[] = {BuildAnim(kAnimBob),  BuildAnim(kAnimPulse),
                                                BuildAnim(kAnimBreathe), BuildAnim(kAnimSpin),
                                                BuildAnim(kAnimSpinBack), BuildAnim(kAnimSway)};
  return kAnims[kind];
}

// A piece of the sheet: its source rectangle, the centre it stands at on the
// screen and its movement.
struct PieceRecord {
  int32_t srcX, srcY, w, h;
  int32_t centreX, centreY;
  int32_t anim;
};

constexpr PieceRecord kSet0[] = {
    {0, 0, 400, 60, 512, 413, kAnimPulse},  {0, 64, 300, 40, 509, 365, kAnimBob},
    {0, 108, 240, 50, 503, 308, kAnimBreathe}, {0, 162, 160, 30, 509, 269, kAnimBob},
    {400, 0, 96, 96, 893, 293, kAnimSpin},  {400, 100, 96, 96, 278, 383, kAnimSpinBack},
};
constexpr PieceRecord kSet1[] = {
    {0, 200, 360, 56, 512, 419, kAnimPulse},
    {0, 260, 280, 44, 506, 368, kAnimBob},
    {0, 308, 200, 40, 515, 326, kAnimBreathe},
    {0, 352, 120, 28, 518, 290, kAnimNone},
};
constexpr PieceRecord kSet2[] = {
    {0, 384, 320, 60, 503, 350, kAnimBob},
    {0, 448, 220, 40, 509, 320, kAnimPulse},
    {240, 448, 200, 48, 503, 416, kAnimSway},
};
struct PieceSet {
  const PieceRecord* pieces;
  int32_t count;
};
constexpr PieceSet kSets[kPauseMode0Sets] = {
    {kSet0, static_cast<int32_t>(std::size(kSet0))},
    {kSet1, static_cast<int32_t>(std::size(kSet1))},
    {kSet2, static_cast<int32_t>(std::size(kSet2))},
};
// kSet0 is the largest set: its six pieces and the background fill the seven slots exactly. A set
// that outgrows it needs a check of its own.
static_assert(std::size(kSet0) < kPausePictureSlots, "the pieces and the background fit the slots");

// The result may be null, and the slot then stays empty; the code that walks the slots skips such
// entries.
Sprite* MakeBackground(const char* name) {
  Sprite* s = Spr_CreateFromDef(name, kPresetCentreBottom, nullptr, 0, false, nullptr);
  if (s) DrawList_Add(kDrawGroupPause, kPauseBackgroundPriority, s);
  return s;
}

Sprite* MakePiece(const PieceRecord& r) {
  SpriteDesc d{};
  d.imageFile = kPieceSheet;
  // From centre to top left corner: the first piece of kSet0, 400 by 60 around (512, 413), starts
  // at (312, 383).
  d.x = static_cast<float>(r.centreX - r.w / 2);
  d.y = static_cast<float>(r.centreY - r.h / 2);
  d.w = r.w;
  d.h = r.h;
  d.srcX = r.srcX;
  d.srcY = r.srcY;
  d.alpha = 255;
  d.scaleX = d.scaleY = 100.0f;
  if (r.anim != kAnimNone) {
    d.anmImage = Anim(r.anim).data();
    d.anmSize = static_cast<uint32_t>(Anim(r.anim).size());
  }
  Sprite* s = Spr_CreateFromDesc(d, nullptr, 0);
  if (s) DrawList_Add(kDrawGroupPause, kPausePiecePriority, s);
  return s;
}

void SetShown(Sprite* s, bool on) {
  if (s) Spr_SetShowBits(s, on, kSprShowLayer);
}

// [SECTION] scrolling line
constexpr const char* kLineTextUtf8 =
    "おにいちゃんはねえー、妹にしかよくじょ～しない、変態さんなんだよ～～";
constexpr int32_t kLineOwnerKey = 5;  // none of the layer passes draws it
constexpr uint32_t kLineFlags = kTxtFlagUnregistered | kTxtFlagTypewriter | kTxtFlagNoLineEndRules;
constexpr uint32_t kLineColour = 0xFFFFFF, kLineOutline = 0x1554F9;
constexpr uint32_t kLineBlend = 0x20000;
constexpr float kScreenW = 1024.0f, kScreenH = 614.0f;

// The line's font follows the message text style; a style the settings
// should not hold takes the first one's.
int32_t LineFontKind() {
  switch (g_TextStyle) {
    case 1: return 1;
    case 2: return 0x10003;
    default: return 7;
  }
}

// A band height of 48..96 pixels and a top that keeps it on the screen.
void DrawBand(float* top, float* h) {
  *h = Sys_RandUnit() * 48.0f + 48.0f;
  *top = Sys_RandUnit() * (kScreenH - *h);
}

SpriteVertex Vertex(float x, float y, uint32_t colour, float u, float v) {
  return SpriteVertex{x, y, 0.0f, 1.0f, colour, 0, u, v};
}

}  // namespace

// The first glyph is a square of side h standing just beyond the right edge of the screen. With h
// = 50 the shadow lies 2.5 pixels off and the glyphs start 41 pixels apart, so neighbouring
// squares overlap by 9.
void ScrollLine::Init(float top, float h) {
  x[0] = kScreenW;
  x[1] = kScreenW + h;
  x[2] = kScreenW;
  x[3] = kScreenW + h;
  y[0] = y[1] = top;
  y[2] = y[3] = top + h;
  speed = h * (Sys_RandUnit() * 0.75f + 0.25f) * 0.2f;
  colour = 0xFFFFFFFFu;
  shadowColour = 0x80000000u;
  shadowX = shadowY = 0.05f * h;
  advance = 0.82f * h;
}

// The text is put into the layer once; Draw then takes the glyphs from it for each copy, at the
// copy's own size and place. The caller owns the result.
PauseScroller* PauseScroller::Create() {
  TextLayerLayout layout;
  layout.fontKind = LineFontKind();
  layout.id = 0;
  layout.width = 1024;
  layout.height = 100;
  layout.pitch = 25;
  layout.linePitch = 100;
  layout.fontSize = 100;
  layout.flags = kLineFlags;
  for (int i = 0; i < 4; ++i) {
    layout.colours[i] = kLineColour;
    layout.outlineColours[i] = kLineOutline;
  }
  TextLayer* layer = Txt_CreateLayer(layout, kLineOwnerKey, 0);
  if (!layer) return nullptr;
  auto* s = new (std::nothrow) PauseScroller;
  if (!s) {
    // Nothing else holds the layer yet, so it is freed here when the scroller cannot be made.
    Txt_FreeLayer(layer);
    return nullptr;
  }
  s->layer = layer;
  const std::string text = SJIS(kLineTextUtf8);
  Txt_PutString(layer, text.c_str());
  // The layer itself stays hidden; its glyphs reach the screen through Draw.
  Txt_SetLayerVisible(layer, 0);
  return s;
}

// The scroller owns both the copies and the layer. The next pointer is read before its copy is
// deleted.
PauseScroller::~PauseScroller() {
  for (ScrollLine* l = head; l;) {
    ScrollLine* next = l->next;
    delete l;
    l = next;
  }
  head = nullptr;
  if (layer) Txt_FreeLayer(layer);
  layer = nullptr;
}

int32_t PauseScroller::LineCount() const {
  int32_t n = 0;
  for (const ScrollLine* l = head; l; l = l->next) ++n;
  return n;
}

// Needs a head, because the new copy is linked behind it; Step calls this only when one exists.
// When the allocation fails, no copy is added.
void PauseScroller::AddLine() {
  float top = 0, h = 0;
  DrawBand(&top, &h);
  for (int32_t redraws = 0; redraws < kPauseBandTries;) {
    bool meets = false;
    // Bands that merely touch count as meeting: 100..150 and 150..200 lead to another draw.
    for (const ScrollLine* l = head; l && !meets; l = l->next) meets = l->Top() <= top + h && l->Bottom() >= top;
    if (!meets) break;
    DrawBand(&top, &h);
    ++redraws;
  }
  auto* line = new (std::nothrow) ScrollLine;
  if (!line) return;
  line->Init(top, h);
  line->prev = head;
  line->next = head->next;
  if (head->next) head->next->prev = line;
  head->next = line;
}

void PauseScroller::Step() {
  // With no copy left, or none yet, this step just places a new head at the right edge; it starts
  // to move with the next step.
  if (!head) {
    float top = 0, h = 0;
    DrawBand(&top, &h);
    head = new (std::nothrow) ScrollLine;
    if (head) head->Init(top, h);
    return;
  }
  // Counted while moving, since the number sets the odds of a new copy: about 3 in 100 per step
  // with one or two copies, 3 in 1000 from three on.
  int32_t n = 0;
  for (ScrollLine* l = head; l; l = l->next) {
    for (float& x : l->x) x -= l->speed;
    ++n;
  }
  // A new copy now and then: rarely while three or more already run.
  if (Sys_Random(n > 2 ? 1000 : 100) < 3) AddLine();
}

void PauseScroller::Draw() {
  if (!head) return;
  // Empty glyph slots are left out beforehand, so that they open no gap in the line and n counts
  // what is really drawn.
  std::vector<const GlyphSprite*> glyphs;
  if (layer) {
    for (const GlyphSprite* g : layer->glyphs)
      if (g) glyphs.push_back(g);
  }
  const int32_t n = static_cast<int32_t>(glyphs.size());
  if (n > 0) {
    Gfx_SetBlendMode(kLineBlend);
    for (const ScrollLine* l = head; l; l = l->next) {
      // The shadows of the whole copy are drawn before its glyphs. Done glyph by glyph, a shadow
      // would fall on the glyph before it, as the squares overlap.
      for (int pass = 0; pass < 2; ++pass) {
        const bool shadow = pass == 0;
        // Both passes share the half-pixel shift, so shadow and glyph stay exactly shadowX and
        // shadowY apart.
        const float dx = (shadow ? l->shadowX : 0.0f) - 0.5f;
        const float dy = (shadow ? l->shadowY : 0.0f) - 0.5f;
        const uint32_t colour = shadow ? l->shadowColour : l->colour;
        for (int32_t i = 0; i < n; ++i) {
          const GlyphSprite* g = glyphs[static_cast<size_t>(i)];
          // Glyph i stands i advances to the right of the first: with an advance of 41, glyph 2
          // starts 82 pixels along.
          const float along = static_cast<float>(i) * l->advance + dx;
          const SpriteVertex v[4] = {
              Vertex(l->x[0] + along, l->y[0] + dy, colour, g->u[0], g->v[0]),
              Vertex(l->x[1] + along, l->y[1] + dy, colour, g->u[1], g->v[1]),
              Vertex(l->x[2] + along, l->y[2] + dy, colour, g->u[2], g->v[2]),
              Vertex(l->x[3] + along, l->y[3] + dy, colour, g->u[3], g->v[3]),
          };
          Font_DrawGlyphQuad(g, v);
        }
      }
    }
  }
  // A copy whose last glyph has passed the left edge is gone.
  for (ScrollLine* l = head; l;) {
    ScrollLine* next = l->next;
    // Counts n advances, one more than lie between the first glyph and the last, so the shadow is
    // off the screen too. With 10 glyphs 41 apart, the copy goes once the first glyph's right edge
    // is below -410.
    if (l->x[1] + static_cast<float>(n) * l->advance < 0.0f) {
      if (l->prev) l->prev->next = l->next;
      if (l->next) l->next->prev = l->prev;
      // This can leave the list empty; the next Step then starts a new head.
      if (l == head) head = l->next;
      delete l;
    }
    l = next;
  }
}

// [SECTION] overlay
void PauseOverlay::Release() {
  // Sprites leave the draw list before they are destroyed, and their slots are cleared, so a
  // second call finds nothing to do.
  for (Sprite*& s : pictures) {
    if (!s) continue;
    DrawList_Remove(s);
    Spr_Destroy(s, true);
    s = nullptr;
  }
  set = -1;
}

// A mode other than 0 and 1 builds no pictures, and Show then only turns the draw group on.
void PauseOverlay::Build(int32_t m) {
  Release();
  mode = m;
  if (m == 0) {
    set = Sys_Random(kPauseMode0Sets);
    pictures[0] = MakeBackground(kBackgrounds[set]);
    const PieceSet& pieces = kSets[set];
    // Pieces go one slot up, behind the background in slot 0.
    for (int32_t i = 0; i < pieces.count; ++i) pictures[1 + i] = MakePiece(pieces.pieces[i]);
  } else if (m == 1) {
    pictures[kSlotPictureA] = MakeBackground(kPictureA);
    pictures[kSlotPictureB] = MakeBackground(kPictureB);
    // Both pictures exist from here on, but Show reveals just the one it draws, so they start
    // hidden.
    SetShown(pictures[kSlotPictureA], false);
    SetShown(pictures[kSlotPictureB], false);
  }
}

void PauseOverlay::SetMode(int32_t m) {
  // Pictures of the right mode are kept, so a pause in mode 0 uses the set that Build drew
  // beforehand.
  if (m != mode) Build(m);
}

void PauseOverlay::Show() {
  if (mode == 0) {
    // Starts at slot 1, because the background has no movement.
    for (int32_t i = 1; i < kPausePictureSlots; ++i)
      if (pictures[i]) Spr_RestartAnims(pictures[i], kAnmKeepUndo);
    for (Sprite* s : pictures) SetShown(s, true);
  } else if (mode == 1) {
    // Draws of 0..9 out of 0..99 pick picture B. The result is kept in variant, by which Hide
    // knows what to take down.
    if (Sys_Random(100) >= kPauseVariantBIn100) {
      variant = 0;
      SetShown(pictures[kSlotPictureA], true);
    } else {
      variant = 1;
      SetShown(pictures[kSlotPictureB], true);
      // If the scroller cannot be made, picture B is shown without its line.
      if (!scroller) scroller = PauseScroller::Create();
      if (scroller) DrawList_SetGroupVisible(kDrawGroupPauseScroll, true);
    }
  }
  DrawList_SetGroupVisible(kDrawGroupPause, true);
  shown = 1;
}

void PauseOverlay::Hide(bool rebuild) {
  if (shown) {
    if (mode == 0) {
      for (int32_t i = 1; i < kPausePictureSlots; ++i)
        if (pictures[i]) Spr_StopAnims(pictures[i]);
      for (Sprite* s : pictures) SetShown(s, false);
    } else if (mode == 1) {
      if (variant == 1) {
        SetShown(pictures[kSlotPictureB], false);
        if (scroller) {
          DrawList_SetGroupVisible(kDrawGroupPauseScroll, false);
          // The scroller lives for one showing; the next one starts with an empty screen and reads
          // the text style anew.
          delete scroller;
          scroller = nullptr;
        }
      } else {
        SetShown(pictures[kSlotPictureA], false);
      }
    }
    DrawList_SetGroupVisible(kDrawGroupPause, false);
    shown = 0;
  }
  // Stands outside the shown test, so a call with rebuild draws a new set in mode 0 even when the
  // overlay was not up.
  if (mode == 0 && rebuild) Build(0);
}

// [SECTION] interface
void Pause_Init() {
  Pause_Shutdown();
  g_PauseOverlay = new (std::nothrow) PauseOverlay;
  if (g_PauseOverlay) g_PauseOverlay->Build(0);
}

void Pause_Shutdown() {
  if (!g_PauseOverlay) return;
  // The mute reason is lifted only if the overlay was up, since Pause_Show is what sets it.
  if (g_PauseOverlay->shown) {
    g_PauseOverlay->Hide(false);
    Snd_SetMuteReason(false, kMutePauseOverlay);
  }
  // PauseOverlay has no destructor that frees what it owns, so the scroller and the pictures are
  // let go by hand before it. After Hide the scroller may already be null, which delete accepts.
  delete g_PauseOverlay->scroller;
  g_PauseOverlay->scroller = nullptr;
  g_PauseOverlay->Release();
  delete g_PauseOverlay;
  g_PauseOverlay = nullptr;
}

bool Pause_Show(int32_t fromOptions) {
  PauseOverlay* o = g_PauseOverlay;
  if (!o) return false;
  o->openedFromOptions = fromOptions != 0 ? 1 : 0;
  // The mode must be settled before Show, which works on the pictures that exist. A
  // g_BackgroundWord of 0x1000 gives mode 1.
  o->SetMode(static_cast<int32_t>((g_BackgroundWord >> 12) & 0xF));
  o->Show();
  Snd_SetMuteReason(true, kMutePauseOverlay);
  return true;
}

void Pause_Hide() {
  if (!g_PauseOverlay) return;
  g_PauseOverlay->Hide(true);
  Snd_SetMuteReason(false, kMutePauseOverlay);
}

bool Pause_HideIfShown() {
  // An overlay opened by Esc fails the last test and stays up.
  if (!g_PauseOverlay || !g_PauseOverlay->shown || !g_PauseOverlay->openedFromOptions) return false;
  Pause_Hide();
  return true;
}

bool Pause_Step() {
  PauseOverlay* o = g_PauseOverlay;
  if (!o || !o->scroller) return false;
  // Moving comes before drawing, so a head made in this call is drawn in the same frame.
  o->scroller->Step();
  o->scroller->Draw();
  return true;
}

bool Pause_IsShown() { return g_PauseOverlay && g_PauseOverlay->shown != 0; }
