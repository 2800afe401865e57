// The message window.
//
// [SECTION] tables
// [SECTION] services defaults
// [SECTION] object, layers and sprites
// [SECTION] style
// [SECTION] text and voice
// [SECTION] masks
// [SECTION] command queue
// [SECTION] modes, bars, hover cursor
// [SECTION] free functions
// [SECTION] style save block
#include "text/msgwin_window.h"

#include <initializer_list>
#include <new>
#include <vector>

#include "core/base/sys_util.h"
#include "core/vm/vm_bytes.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "scene/draw_list.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "core/base/cfg_settings.h"
#include "sound/snd_services.h"
#include "text/msgwin_services.h"

// Runs the dialogue window: puts name and text on layers, poses the window art, and works through
// a queue of commands that fade, reveal, play voice and wait. Each part has a mask and shows only
// while its mask is complete, so script, right click, backlog and system can hide it
// independently. The command at the head of the queue is started when it gets there and then
// driven by UpdateCommands, which has to be called every frame. Skip and auto mode live in
// g_ModeWord, which steers the queue and the wait icon. The free functions pass calls on to the
// single window that MsgWin_Create makes.
uint32_t g_ModeWord = 0;
// Null before MsgWin_Create and after MsgWin_Destroy, which owns the deletion.
CMessageWindow* g_MessageWindow = nullptr;

// [SECTION] tables
const MsgWinLayerLayout kMsgWinLayerLayouts[kMsgLayerCount] = {
    {0, 122, 422, 713, 108, 14, 26, 16, 0, 0},
    {1, 122, 422, 713, 108, 27, 39, 29, 14, 10},
    {2, 122, 422, 713, 108, 38, 60, 42, 18, 14},
    {3, 122, 422, 713, 108, 94, 108, 100, 0, 0},
    {4, 105, 387, 400, 26, 24, 26, 26, 0, 0},
};

const int32_t kMsgWinTextStyleFonts[kMsgTextStyles][kMsgLayerCount] = {
    {8, 5, 6, 7, 8},
    {1, 1, 1, 1, 1},
    {0x10003, 0x10003, 0x10003, 0x10003, 0x10003},
};

namespace {

// Placement of one art row. Only x depends on the index. The source size is measured from corner
// (1, 1) of the picture, and the open scale is where the opening animation starts; without an
// opening the scale is 100.
struct WindowPose {
  int32_t x[kMsgArtIndices];
  int32_t y;
  float centreX, centreY;
  int32_t srcW, srcH;
  float openScaleX, openScaleY;
};

// In each row indices 1 to 5 step right by 20 pixels and index 0 has the same x as index 3. The
// text and name columns below follow the same pattern and have to move together with these.
const WindowPose kPoses[kMsgArtRows] = {
    {{124, 84, 104, 124, 144, 164}, 338, 388.0f, 111.5f, 776, 223, 100.0f, 30.0f},
    {{88, 48, 68, 88, 108, 128}, 337, 425.0f, 126.5f, 850, 253, 90.0f, 90.0f},
    {{85, 45, 65, 85, 105, 125}, 337, 424.0f, 150.0f, 848, 260, 70.0f, 70.0f},
    {{102, 62, 82, 102, 122, 142}, 347, 408.5f, 114.0f, 817, 228, 100.0f, 100.0f},
};

constexpr int32_t kTextX[kMsgArtIndices] = {163, 123, 143, 163, 183, 203};
constexpr int32_t kTextY = 445;
constexpr int32_t kNameX[kMsgArtIndices] = {151, 111, 131, 151, 171, 191};
constexpr int32_t kNameY = 409;
constexpr int32_t kStyle3TextX = 161, kStyle3TextY = 467, kStyle3NameX = 144, kStyle3NameY = 432;
constexpr int32_t kStyle3 = 3;

constexpr int32_t kMainBarX = 697, kMainBarY = 409, kStyle3MainBarX = 684, kStyle3MainBarY = 431;
constexpr int32_t kButtonPitch = 30;
// Button b starts at 582 + 87 * (b - 5), so button 9 lands on 582 + 348 = 930, which is also the
// right edge RefreshSubBar packs from.
constexpr int32_t kSubBarX = 582, kSubBarRight = 930, kSubBarPitch = 87, kSubBarY = 581;

constexpr int32_t kHoverX = 701, kHoverY = 377, kHoverSrcX = 257;
constexpr int32_t kHoverSrcY[kMsgMainButtons] = {463, 513, 539, 565, 591};
constexpr int32_t kHoverW[kMsgMainButtons] = {163, 179, 179, 209, 194};
constexpr int32_t kHoverH = 24;

constexpr int32_t kVoiceFadeMs = 1000;
// Upper bound on the rounds of the queue loops, so that they end whatever the queue holds.
constexpr int32_t kFlushGuard = 64;

bool ValidStyle(int32_t style, int32_t row, int32_t index) {
  return style >= 0 && style < kMsgStyles && row >= 0 && row < kMsgArtRows && index >= 0 &&
         index < kMsgArtIndices;
}

// [SECTION] services defaults
constexpr MsgWinServices kDefaults = {
    .now = [] { return uint32_t{0}; },
    .createLayer = [](const MsgWinLayerLayout&, int32_t) -> TextLayer* { return nullptr; },
    .removeLayer = [](TextLayer*) {},
    .clearLayer = [](TextLayer*) {},
    .putString = [](TextLayer*, const char*) { return int32_t{0}; },
    .setLayerVisible = [](TextLayer*, int32_t) {},
    .setLayerAlpha = [](TextLayer*, int32_t) {},
    .setLayerPosition = [](TextLayer*, int32_t, int32_t) {},
    .setLayerFont = [](TextLayer*, int32_t) { return false; },
    .hideForReveal = [](TextLayer*) {},
    .revealRunning = [](TextLayer*) { return false; },
    .stepReveal = [](TextLayer*) {},
    .finishReveal = [](TextLayer*) {},
    .logCommitLastEntry = [] {},
    .playVoice = [](const char*, int32_t, int32_t, int32_t) { return uint32_t{0}; },
    .stopVoice = [](int32_t, int32_t) {},
    .makeSprite = [](int32_t, int32_t) -> Sprite* { return nullptr; },
    .destroySprite = [](Sprite*) {},
    .copyArt = [](Sprite*, int32_t, int32_t, int32_t, int32_t) {},
    .startOpening = [](Sprite*, int32_t) {},
    .stopAnimations = [](Sprite*) {},
    .restartAnimations = [](Sprite*) {},
    .animationRunning = [](Sprite*) { return false; },
    .barEnable = [](int32_t, bool) {},
    .buttonShow = [](int32_t, bool, int32_t, int32_t) {},
    .buttonCheck = [](int32_t, bool) {},
    .buttonSetState = [](int32_t, int32_t) {},
    .hoverCursorOff = [](Sprite*) {},
    .buttonSettings = [] { return uint32_t{0x1F1F}; },
    .windowOpacity = [] { return int32_t{255}; },
    .style3Opacity = [] { return int32_t{255}; },
};

// Returns the live table by reference, so hooks replaced later take effect at the next call.
const MsgWinServices& S() { return g_MsgWinServices; }

// Changes the show bit only. A sprite must also be in the scene list, which EnterScene and
// LeaveScene look after.
void ShowSprite(Sprite* s, bool on) {
  if (s) Spr_SetShowBits(s, on, kSprShowLayer);
}

constexpr int32_t kPictureLayerFirst = 11, kPictureLayerLast = 14;

// The window holds its pictures as a widget referrer, so that a script
// deleting every sprite (the store frees them at the second commit) leaves it
// with no dangling pointer (MsgWin_DropReferrer).
std::vector<CMessageWindow*> g_WindowHolders;

void RegisterHolder(CMessageWindow* w, bool on) {
  if (on) {
    g_WindowHolders.push_back(w);
  } else {
    std::erase(g_WindowHolders, w);
  }
}

// The test makes repeated calls harmless: a sprite already in the scene is not inserted twice.
void EnterScene(Sprite* s) {
  if (s && !Spr_IsInScene(s)) Spr_Insert(s, 0);
}

void LeaveScene(Sprite* s) {
  if (s && Spr_IsInScene(s)) Spr_UnlinkFromScene(s);
}

}  // namespace

// Initialised at compile time, so the hooks can be called or replaced even while other globals are
// still being constructed.
constinit MsgWinServices g_MsgWinServices = kDefaults;
void MsgWin_ResetServices() { g_MsgWinServices = kDefaults; }

// The holder is only compared with the listed windows and not used until it matches, so a pointer
// of another kind can be passed; the answer is then false.
bool MsgWin_DropReferrer(void* holder, Sprite* sprite) {
  for (CMessageWindow* w : g_WindowHolders) {
    if (w == holder) {
      w->ForgetSprite(sprite);
      return true;
    }
  }
  return false;
}

// [SECTION] object, layers and sprites
CMessageWindow::CMessageWindow() {
  // Listed before a sprite is held, so that MsgWin_DropReferrer can find this window as soon as a
  // sprite names it.
  RegisterHolder(this, true);
  image_a_ = S().makeSprite(kMsgSpriteImageA, 0);
  if (image_a_) {
    // Opacity goes into the master alpha, apart from the plain alpha that fades overwrite in
    // SetAllAlpha, so a fade doesn't lose the player's setting.
    Spr_EnableMasterAlpha(image_a_);
    Spr_SetMasterAlpha(image_a_, S().windowOpacity());
  }
  image_b_ = S().makeSprite(kMsgSpriteImageB, 0);
  image_style3_ = S().makeSprite(kMsgSpriteStyle3, 0);
  if (image_style3_) {
    Spr_EnableMasterAlpha(image_style3_);
    Spr_SetMasterAlpha(image_style3_, S().style3Opacity());
  }
  for (int32_t set = 0; set < 2; ++set)
    for (int32_t n = 0; n < kMsgWaitIcons; ++n) icons_[set][n] = S().makeSprite(kMsgSpriteWaitIcon, set * 6 + n);
  hover_ = S().makeSprite(kMsgSpriteHover, 0);
  for (Sprite* s : {image_a_, image_b_, image_style3_, hover_}) Hold(s);
  for (auto& set : icons_)
    for (Sprite* s : set) Hold(s);
  for (int32_t b = 0; b < kMsgMainButtons; ++b) button_x_[b] = kMainBarX + kButtonPitch * b;
  for (int32_t b = kMsgSubButtonFirst; b < 10; ++b) button_x_[b] = kSubBarX + kSubBarPitch * (b - kMsgSubButtonFirst);
}

CMessageWindow::~CMessageWindow() {
  Release();
  RegisterHolder(this, false);
}

// Leaves a note on the sprite that this window points at it. Release takes the note back.
void CMessageWindow::Hold(Sprite* sprite) {
  if (sprite && sprite->referrers) sprite->referrers->Add(kSprRefWidget, this);
}

// Clears the pointers without destroying anything, because the sprite is already being freed
// elsewhere.
void CMessageWindow::ForgetSprite(const Sprite* sprite) {
  if (!sprite) return;
  for (Sprite** p : {&image_a_, &image_b_, &image_style3_, &hover_})
    if (*p == sprite) *p = nullptr;
  for (int32_t set = 0; set < 2; ++set) {
    for (int32_t n = 0; n < kMsgWaitIcons; ++n) {
      if (icons_[set][n] != sprite) continue;
      icons_[set][n] = nullptr;
      // Without this ShowWaitIcon would take the lost icon for the one on screen. Set 1, icon 2 is
      // number 8.
      if (current_icon_ == set * kMsgWaitIcons + n) current_icon_ = -1;
    }
  }
}

// Makes the layer of a slot, replacing one that is there along with its text. On failure the slot
// stays empty.
bool CMessageWindow::CreateTextLayer(int32_t slot) {
  if (slot < 0 || slot >= kMsgLayerCount) return false;
  if (layers_[slot]) {
    // The current name and text pointers refer to entries of layers_, so they must be dropped
    // before the layer they name is removed.
    if (name_layer_ == layers_[slot]) name_layer_ = nullptr;
    if (text_layer_ == layers_[slot]) {
      text_layer_ = nullptr;
      text_slot_ = -1;
    }
    S().removeLayer(layers_[slot]);
    layers_[slot] = nullptr;
  }
  TextLayer* layer = S().createLayer(kMsgWinLayerLayouts[slot], kMsgWinTextStyleFonts[0][slot]);
  if (!layer) return false;
  S().setLayerVisible(layer, 0);
  layers_[slot] = layer;
  return true;
}

// Can run more than once: MsgWin_Destroy calls it and the destructor calls it again, when the
// pointers are already null and only the bars are switched off once more.
void CMessageWindow::Release() {
  // Written directly and not through the mask setters, so no show or hide code runs on parts about
  // to go.
  window_mask_ = main_bar_mask_ = sub_bar_mask_ = wait_icon_mask_ = 0;
  S().barEnable(0, false);
  S().barEnable(1, false);
  main_bar_enabled_ = sub_bar_enabled_ = false;
  for (TextLayer*& layer : layers_) {
    if (layer) S().removeLayer(layer);
    layer = nullptr;
  }
  name_layer_ = text_layer_ = nullptr;
  text_slot_ = -1;
  current_icon_ = -1;
  auto drop = [this](Sprite*& s) {
    if (s) {
      // Both the referrer note and the scene link have to go while the sprite still exists.
      if (s->referrers) s->referrers->Remove(kSprRefWidget, this);
      LeaveScene(s);
      S().destroySprite(s);
    }
    s = nullptr;
  };
  drop(image_a_);
  drop(image_b_);
  drop(image_style3_);
  for (auto& set : icons_)
    for (Sprite*& s : set) drop(s);
  // The hover cursor is drawn from a draw list as well, so it is taken off that list before it is
  // destroyed.
  if (hover_) {
    DrawList_SetGroupVisible(kDrawGroupMessageButtons, false);
    S().hoverCursorOff(hover_);
    drop(hover_);
  }
}

// [SECTION] style
void CMessageWindow::MoveLayers() {
  // Style 3 has one fixed place; the other styles go by index. Before a first style is set the
  // index may be out of range, and the layers then stay where they are.
  int32_t tx, ty, nx, ny;
  if (style_ == kStyle3) {
    tx = kStyle3TextX, ty = kStyle3TextY, nx = kStyle3NameX, ny = kStyle3NameY;
  } else if (index_ >= 0 && index_ < kMsgArtIndices) {
    tx = kTextX[index_], ty = kTextY, nx = kNameX[index_], ny = kNameY;
  } else {
    return;
  }
  for (int32_t slot = 0; slot < kMsgTextSlots; ++slot) S().setLayerPosition(layers_[slot], tx, ty);
  S().setLayerPosition(layers_[kMsgNameSlot], nx, ny);
}

// Works in three steps: a new style swaps the pictures in the scene, a new row or index loads art,
// and then the pose is set for the two-picture styles. It can be called again with the same
// values, which resets the pose or replays the opening.
void CMessageWindow::SetStyle(int32_t style, int32_t row, int32_t index, bool opening) {
  // The pose and art tables have four rows and six indices: a script asking
  // for anything else is refused rather than read past them.
  if (!ValidStyle(style, row, index)) return;
  if (style != style_) {
    if (style_ == kStyle3) {
      LeaveScene(image_style3_);
    } else if (style_ >= 0) {
      LeaveScene(image_a_);
      LeaveScene(image_b_);
    }
    const bool three = style == kStyle3;
    // Style 3 needs no art copied, so row and index are stored at once and the comparison further
    // down finds no change. MoveLayers reads style_, which is why that is set first.
    if (three) {
      EnterScene(image_style3_);
      style_ = style;
      row_ = row;
      index_ = index;
      MoveLayers();
    } else {
      EnterScene(image_a_);
      EnterScene(image_b_);
      // Forces the comparison below to differ, so the art of the new style is loaded even when row
      // and index are the same as before.
      row_ = index_ = -1;
    }
    for (int32_t b = 0; b < kMsgMainButtons; ++b) button_x_[b] = (three ? kStyle3MainBarX : kMainBarX) + kButtonPitch * b;
    style_ = style;
    // Has to follow the new style_ and button_x_, as it takes the bar's position from them.
    RefreshMainBar();
  }
  if (row != row_ || index != index_) {
    S().copyArt(image_a_, style, row, index, 0);
    S().copyArt(image_b_, style, row, index, 1);
    row_ = row;
    index_ = index;
    MoveLayers();
  }
  if (style_ != kStyle3) {
    const WindowPose& p = kPoses[row_];
    for (Sprite* s : {image_a_, image_b_}) {
      if (!s) continue;
      // A running opening would go on changing scale and rotation after the pose is set, so it is
      // stopped first.
      S().stopAnimations(s);
      Spr_SetPos(s, static_cast<float>(p.x[index_]), static_cast<float>(p.y), false);
      Spr_SetSrcRect(s, 1, 1, p.srcW, p.srcH, false);
      Spr_SetCentre(s, p.centreX, p.centreY);
      Spr_SetRotationXYZ(s, 0.0f, 0.0f, 0.0f, false);
      // The opening adds to this starting scale until it reaches 100; in row 0 the height goes
      // from 30 up by 70.
      if (opening) {
        Spr_SetScaleXY(s, p.openScaleX, p.openScaleY, false);
        Spr_SetAlpha(s, 255, false);
        S().startOpening(s, row_);
      } else {
        Spr_SetScaleXY(s, 100.0f, 100.0f, false);
        Spr_SetAlpha(s, 255, false);
      }
    }
  }
  // Adds no bit, but when the mask is already complete ApplyMask calls ShowWindowParts again, and
  // that makes pictures that have just entered the scene visible.
  SetWindowMask(0, true);
}

// [SECTION] text and voice
void CMessageWindow::ClearText() {
  // The layers themselves stay in layers_; what ends here is their use as current name and text.
  S().clearLayer(name_layer_);
  S().clearLayer(text_layer_);
  name_layer_ = text_layer_ = nullptr;
  text_slot_ = -1;
}

// A layer coming into use takes on the window's present state, since ShowWindowParts reaches just
// the layers current at the time. Returns the characters put.
int32_t CMessageWindow::PutFresh(TextLayer* layer, const char* text) {
  S().setLayerVisible(layer, IsShown() ? 1 : 0);
  S().clearLayer(layer);
  return S().putString(layer, text);
}

// Starts a new line. The old text is cleared first because the new one may use another slot. A
// null name or text leaves that layer unused, and voice id 0 means no voice. Returns false, with
// nothing changed, for a slot outside the text slots.
bool CMessageWindow::SetText(const char* name, const char* text, int32_t slot, int32_t voiceId) {
  if (slot < 0 || slot >= kMsgTextSlots) return false;
  ClearText();
  characters_ = 0;
  if (name) {
    name_layer_ = layers_[kMsgNameSlot];
    PutFresh(name_layer_, name);
  }
  if (text) {
    text_layer_ = layers_[slot];
    text_slot_ = slot;
    const int32_t n = PutFresh(text_layer_, text);
    characters_ = n > 0 ? static_cast<uint32_t>(n) : 0;
  }
  voice_count_ = 0;
  if (voiceId != 0) voice_ids_[voice_count_++] = voiceId;
  // 0 means that no page time has been taken yet; the queue commands fill it in.
  page_start_ = 0;
  voice_length_ = 0;
  return true;
}

bool CMessageWindow::AppendText(const char* name, const char* text, int32_t voiceId) {
  // There must be a line with text to add to: after ClearText, or a SetText without text, this
  // refuses.
  if (text_slot_ < 0) return false;
  if (name) {
    name_layer_ = layers_[kMsgNameSlot];
    PutFresh(name_layer_, name);
  }
  if (text) {
    // The auto delay counts the last text put, not the whole line.
    const int32_t n = S().putString(text_layer_, text);
    characters_ = n > 0 ? static_cast<uint32_t>(n) : 0;
  }
  bool kept = true;
  if (voiceId != 0) {
    if (voice_count_ < kMsgVoiceIdsMax) {
      voice_ids_[voice_count_++] = voiceId;
    } else {
      kept = false;  // a line holds at most 16 voices
    }
  }
  page_start_ = 0;
  voice_length_ = 0;
  // False here means that the voice found no room; the name and text have been put all the same.
  return kept;
}

// Plays the voice added last, so an appended line speaks its own part. With no file name or a
// volume of 0 nothing plays, and voice_length_ keeps the 0 that SetText or AppendText gave it.
void CMessageWindow::PlayVoice() {
  if (voice_count_ <= 0) return;
  const char* name = Vm_GetFileName(voice_ids_[voice_count_ - 1]);
  if (!name || !name[0]) return;
  int32_t key = -1;
  const int32_t volume = Snd_LookupVoiceSettings(name, &key);
  if (volume <= 0) return;
  const int32_t pan = static_cast<int32_t>((g_OptionWord >> 20) & 0x7);
  // Multiplied in 64 bits so that the product cannot overflow before the division: 8000 with a
  // setting of 5000 gives 4000.
  const int64_t scaled = static_cast<int64_t>(volume) * g_VoiceVolume / 10000;
  voice_length_ = S().playVoice(name, pan, key, static_cast<int32_t>(scaled));
}

// [SECTION] masks
void CMessageWindow::ApplyMask(uint32_t* mask, uint32_t bits, bool on, void (CMessageWindow::*show)(bool)) {
  // Switching on calls show each time the mask ends up complete, even if it was so before, which
  // SetStyle uses as a refresh. Switching off calls it only when the mask stops being complete. If
  // script and backlog both clear their bits, the part hides once, and it returns when the second
  // of them sets its bit again.
  const uint32_t old = *mask;
  *mask = on ? (old | bits) : (old & ~bits);
  if (on && *mask == kMsgMaskComplete) {
    (this->*show)(true);
  } else if (!on && old == kMsgMaskComplete && *mask != kMsgMaskComplete) {
    (this->*show)(false);
  }
}

void CMessageWindow::SetWindowMask(uint32_t bits, bool on) {
  ApplyMask(&window_mask_, bits, on, &CMessageWindow::ShowWindowParts);
}
void CMessageWindow::SetMainBarMask(uint32_t bits, bool on) {
  ApplyMask(&main_bar_mask_, bits, on, &CMessageWindow::ShowMainBar);
}
void CMessageWindow::SetSubBarMask(uint32_t bits, bool on) {
  ApplyMask(&sub_bar_mask_, bits, on, &CMessageWindow::ShowSubBar);
}
void CMessageWindow::SetWaitIconMask(uint32_t bits, bool on) {
  ApplyMask(&wait_icon_mask_, bits, on, &CMessageWindow::ShowWaitIcon);
}

void CMessageWindow::ShowWindowParts(bool on) {
  // The script's window pictures (0x8002 group) wait on these layers with
  // their layer show bit clear; they show and hide with the window. The
  // window's own images are on the same layers, and the ones of the unused
  // style are out of the scene.
  for (int32_t layer = kPictureLayerFirst; layer <= kPictureLayerLast; ++layer) Spr_ShowLayer(layer, on);
  // Only the pictures of the style in use are switched.
  if (style_ == kStyle3) {
    ShowSprite(image_style3_, on);
  } else {
    ShowSprite(image_a_, on);
    ShowSprite(image_b_, on);
  }
  // The remaining layers need nothing here: PutFresh sets the visibility of a layer when text is
  // put on it.
  S().setLayerVisible(name_layer_, on ? 1 : 0);
  S().setLayerVisible(text_layer_, on ? 1 : 0);
}

// Keeps the window's own record in checked_, bit b for button b, next to what the bar is told.
void CMessageWindow::CheckButton(int32_t button, bool on) {
  if (on) {
    checked_ |= 1u << button;
  } else {
    checked_ &= ~(1u << button);
  }
  S().buttonCheck(button, on);
}

void CMessageWindow::ShowMainBar(bool on) {
  main_bar_enabled_ = on;
  S().barEnable(0, on);
  if (on) {
    // The checks are rebuilt from g_ModeWord each time the bar appears, since a mode can change
    // while it is hidden, as MsgWin_AutoControl does when it clears the auto bit alone.
    CheckButton(kMsgButtonAuto, false);
    CheckButton(kMsgButtonSkip, false);
    if (g_ModeWord & kModeAutoBit) CheckButton(kMsgButtonAuto, true);
    if (g_ModeWord & kModeSkipUserBits) CheckButton(kMsgButtonSkip, true);
  } else {
    // The cursor belongs to a button of this bar and must not stay behind without it.
    S().hoverCursorOff(hover_);
  }
  DrawList_SetGroupVisible(kDrawGroupMessageButtons, on);
}

void CMessageWindow::ShowSubBar(bool on) {
  sub_bar_enabled_ = on;
  S().barEnable(1, on);
}

// The number splits back into set and icon: 8 is set 1, icon 2. If the sprite has been forgotten,
// just the number is reset.
void CMessageWindow::TakeOutWaitIcon() {
  if (current_icon_ < 0) return;
  Sprite* s = icons_[current_icon_ / kMsgWaitIcons][current_icon_ % kMsgWaitIcons];
  if (s) {
    LeaveScene(s);
    ShowSprite(s, false);
    S().stopAnimations(s);
  }
  current_icon_ = -1;
}

void CMessageWindow::ShowWaitIcon(bool on) {
  if (!on) {
    TakeOutWaitIcon();
    return;
  }
  // Style 3 takes icon 0 and indices 1 to 5 take their own icon. Index 0 falls back to icon 3,
  // which fits because both have the same x in the pose tables.
  const int32_t n = style_ == kStyle3 ? 0 : (index_ > 0 && index_ < kMsgWaitIcons ? index_ : 3);
  const int32_t set = (g_ModeWord & kModeAutoBit) ? 1 : 0;
  const int32_t icon = set * kMsgWaitIcons + n;
  // An icon already showing is left alone, so that its animation doesn't jump back to the start.
  if (current_icon_ == icon) return;
  // Must come before current_icon_ is overwritten, as that is the one record of which icon to
  // remove.
  TakeOutWaitIcon();
  Sprite* s = icons_[set][n];
  if (s) {
    EnterScene(s);
    ShowSprite(s, true);
    S().restartAnimations(s);
  }
  current_icon_ = icon;
}

// Swaps between the normal and auto sets when the mode changes with an icon on screen. A hidden
// icon needs nothing, because the set is chosen when it is next shown.
void CMessageWindow::ReselectWaitIcon() {
  if (wait_icon_mask_ == kMsgMaskComplete) ShowWaitIcon(true);
}

// Sets the alpha for the fades. Bars and wait icon are not included, so the fade-out command hides
// those through their masks.
void CMessageWindow::SetAllAlpha(int32_t alpha) {
  for (Sprite* s : {image_a_, image_b_, image_style3_})
    if (s) Spr_SetAlpha(s, alpha, false);
  S().setLayerAlpha(name_layer_, alpha);
  S().setLayerAlpha(text_layer_, alpha);
}

// [SECTION] command queue
int32_t CMessageWindow::QueuedCount() const {
  // The first empty entry ends the queue, so entries have to stay packed without gaps.
  int32_t n = 0;
  while (n < kMsgQueueEntries && queue_[n].kind != kMsgCmdNone) ++n;
  return n;
}

// Returns the place taken, or kMsgQueueEntries when the queue is full and the command is not
// taken. With an empty queue the command starts at once, and a short one may already be finished
// on return.
int32_t CMessageWindow::QueueCommand(int32_t kind, int32_t value) {
  const int32_t i = QueuedCount();
  if (i >= kMsgQueueEntries) return kMsgQueueEntries;
  queue_[i] = MsgCommand{kind, value, 0, static_cast<uint32_t>(value), false};
  if (i == 0) StartCommand();
  return i;
}

// Moves entries back from the end so that none is overwritten before it is copied; in a full queue
// the last one drops out. It doesn't start the command, so the caller has to call StartCommand.
void CMessageWindow::PushCommandFront(int32_t kind, int32_t value) {
  for (int32_t i = kMsgQueueEntries - 1; i > 0; --i) queue_[i] = queue_[i - 1];
  queue_[0] = MsgCommand{kind, value, 0, static_cast<uint32_t>(value), false};
}

void CMessageWindow::StartCommand() {
  // Commands that finish as they start are dropped at once and the next one
  // starts; a command already started (one that a hide was pushed in front
  // of) resumes without running its start again.
  for (int32_t guard = 0; guard < kFlushGuard; ++guard) {
    MsgCommand& c = queue_[0];
    if (c.kind == kMsgCmdNone || c.started) return;
    c.started = true;
    if (!RunStart(c)) return;
    const MsgCommand done = c;
    // A command that completes at its start still goes through RunFinish, where some kinds, such
    // as kMsgCmdHide, do all their work.
    RunFinish(done);
    for (int32_t i = 0; i < kMsgQueueEntries - 1; ++i) queue_[i] = queue_[i + 1];
    queue_[kMsgQueueEntries - 1] = MsgCommand{};
  }
}

// The emptied last entry keeps the end mark that QueuedCount looks for.
void CMessageWindow::PopCommand() {
  for (int32_t i = 0; i < kMsgQueueEntries - 1; ++i) queue_[i] = queue_[i + 1];
  queue_[kMsgQueueEntries - 1] = MsgCommand{};
  StartCommand();
}

// Ends the head command early or on time, whichever the caller wants: its finish step runs, then
// the next command starts. A click that ends a page wait and a fade that has run out take this
// same path.
void CMessageWindow::FinishCommand() {
  if (queue_[0].kind == kMsgCmdNone) return;
  const MsgCommand done = queue_[0];
  RunFinish(done);
  PopCommand();
}

// Each command still gets its finish step, in order, so a flushed fade-out hides the window and a
// flushed page wait closes its backlog entry.
void CMessageWindow::FlushCommands() {
  for (int32_t guard = 0; guard < kFlushGuard && queue_[0].kind != kMsgCmdNone; ++guard) FinishCommand();
}

// The frame step. Returns true when the queue is empty. While skipping nothing is timed: the whole
// queue is flushed in one call.
bool CMessageWindow::UpdateCommands() {
  if (g_ModeWord & kModeSkipBits) {
    FlushCommands();
    return true;
  }
  if (queue_[0].kind == kMsgCmdNone) return true;
  if (!queue_[0].started) StartCommand();
  // StartCommand may have emptied the queue, hence the second look at the kind.
  if (queue_[0].kind != kMsgCmdNone && RunFrame(queue_[0])) FinishCommand();
  return queue_[0].kind == kMsgCmdNone;
}

// Returns true when the command is complete as soon as it starts; StartCommand then runs the
// finish step and goes on to the next one.
bool CMessageWindow::RunStart(MsgCommand& c) {
  const uint32_t now = S().now();
  switch (c.kind) {
    case kMsgCmdFadeIn:
      // A fade of 0 ms goes straight to its finish step, which also keeps 0 out of the division in
      // RunFrame.
      if (c.value == 0) return true;
      SetAllAlpha(0);
      c.start = now;
      c.end = now + static_cast<uint32_t>(c.value);
      return false;
    case kMsgCmdFadeOut:
      if (c.value == 0) return true;
      SetAllAlpha(255);
      c.start = now;
      c.end = now + static_cast<uint32_t>(c.value);
      // The bar goes at the start of the fade because SetAllAlpha cannot fade it.
      SetMainBarMask(kMsgMaskScript, false);
      return false;
    case kMsgCmdWaitReveal:
      // Auto mode counts from here, the start of the reveal, because the page wait that follows
      // keeps a time already taken.
      page_start_ = now;
      S().hideForReveal(text_layer_);
      return false;
    case kMsgCmdPageWait:
      // Taken only when no reveal command has set it since the line was put.
      if (page_start_ == 0) page_start_ = now;
      SetWaitIconMask(kMsgMaskScript, true);
      return false;
    case kMsgCmdPlayVoice:
      PlayVoice();
      return true;
    case kMsgCmdFinishReveal:
      page_start_ = now;
      S().finishReveal(text_layer_);
      return true;
    case kMsgCmdCommitLog:
    case kMsgCmdHide:
      return true;
    // Nothing to do until EndHideUntilClick finishes it, or a flush does.
    case kMsgCmdWaitClick:
      return false;
    default:
      return true;  // an unknown kind is dropped
  }
}

void CMessageWindow::RunFinish(const MsgCommand& c) {
  switch (c.kind) {
    case kMsgCmdFadeIn:
      SetAllAlpha(255);
      break;
    case kMsgCmdFadeOut:
      // Full alpha is restored just before hiding, so a later show without a fade isn't left
      // transparent.
      SetAllAlpha(255);
      SetWindowMask(kMsgMaskScript, false);
      SetMainBarMask(kMsgMaskScript, false);
      SetWaitIconMask(kMsgMaskScript, false);
      break;
    case kMsgCmdWaitReveal:
      S().finishReveal(text_layer_);
      break;
    case kMsgCmdPageWait: {
      const uint32_t voice = (g_OptionWord2 >> 4) & 0xF;
      // Values other than 0 and 1 let the voice play on after the page ends.
      if (voice == 0) S().stopVoice(0, -1);
      if (voice == 1) S().stopVoice(kVoiceFadeMs, -1);
      SetWaitIconMask(kMsgMaskScript, false);
      S().logCommitLastEntry();
      break;
    }
    case kMsgCmdCommitLog:
      S().logCommitLastEntry();
      break;
    case kMsgCmdHide:
      // Clears one bit in each of the four masks, and kMsgCmdWaitClick sets the same bits again
      // when it finishes. A part that script or backlog also holds back stays hidden then.
      SetWindowMask(kMsgMaskRightClick, false);
      SetMainBarMask(kMsgMaskRightClick, false);
      SetSubBarMask(kMsgMaskRightClick, false);
      SetWaitIconMask(kMsgMaskRightClick, false);
      break;
    case kMsgCmdWaitClick:
      SetWindowMask(kMsgMaskRightClick, true);
      SetMainBarMask(kMsgMaskRightClick, true);
      SetSubBarMask(kMsgMaskRightClick, true);
      SetWaitIconMask(kMsgMaskRightClick, true);
      break;
    default:
      break;
  }
}

bool CMessageWindow::RunFrame(MsgCommand& c) {
  const uint32_t now = S().now();
  switch (c.kind) {
    case kMsgCmdFadeIn: {
      // Elapsed time scaled to 0..255: with a fade of 510 ms, 100 ms give 50. The fade ends when
      // the result passes 255, so a frame at exactly 510 ms is still drawn. The unsigned
      // subtraction stays right when the clock wraps.
      const int32_t a = MulDiv(static_cast<int32_t>(now - c.start), 255, c.value);
      if (a > 255) return true;
      SetAllAlpha(a < 0 ? 0 : a);
      return false;
    }
    case kMsgCmdFadeOut: {
      // Counts the time left, so 100 ms before the end of a 510 ms fade the alpha is 50. It ends
      // when the result turns negative; a frame with alpha 0 can come first.
      const int32_t a = MulDiv(static_cast<int32_t>(c.end - now), 255, c.value);
      if (a < 0) return true;
      SetAllAlpha(a > 255 ? 255 : a);
      return false;
    }
    case kMsgCmdWaitReveal:
      if (!text_layer_) return true;
      // Asked again after the step, so a reveal that completes in this frame also ends the command
      // in this frame.
      if (S().revealRunning(text_layer_)) S().stepReveal(text_layer_);
      return !S().revealRunning(text_layer_);
    case kMsgCmdPageWait:
      // Outside auto mode the wait lasts until FinishCommand is called from outside, or a flush.
      if (!(g_ModeWord & kModeAutoBit)) return false;
      return now - page_start_ > Vm_GetMessageAutoDelay(voice_length_, characters_);
    default:
      return false;
  }
}

// Hides the window until a click, keeping the given state for EndHideUntilClick to hand back.
void CMessageWindow::HideUntilClick(int32_t state) {
  hide_state_ = state;
  StopSkip();
  if (g_ModeWord & kModeAutoBit) LeaveAuto();
  // Pushed in reverse: hide lands in front of the wait. Hide completes at its start and the wait
  // then holds the queue. A command that was under way moves back two places and resumes later
  // without starting over.
  PushCommandFront(kMsgCmdWaitClick, 0);
  PushCommandFront(kMsgCmdHide, 0);
  StartCommand();
}

// Finishing the wait sets the right-click bits again and lets the interrupted command go on.
// Returns 0 when the window wasn't hidden this way.
int32_t CMessageWindow::EndHideUntilClick() {
  if (queue_[0].kind != kMsgCmdWaitClick) return 0;
  FinishCommand();
  return hide_state_;
}

// [SECTION] modes, bars, hover cursor
void CMessageWindow::StartSkip() {
  CheckButton(kMsgButtonSkip, true);
  // Masked, so that other bits of the setting cannot leak into the mode word.
  g_ModeWord |= g_SkipSetting & kModeSkipReasons;
}

void CMessageWindow::StopSkip() {
  CheckButton(kMsgButtonSkip, false);
  g_ModeWord &= ~kModeSkipReasons;
}

void CMessageWindow::EnterAuto() {
  CheckButton(kMsgButtonAuto, true);
  // Set before the icon is chosen again, as ShowWaitIcon picks its set from this bit. LeaveAuto
  // keeps the same order.
  g_ModeWord |= kModeAutoBit;
  ReselectWaitIcon();
}

void CMessageWindow::LeaveAuto() {
  CheckButton(kMsgButtonAuto, false);
  g_ModeWord &= ~kModeAutoBit;
  ReselectWaitIcon();
}

void CMessageWindow::RefreshMainBar() {
  const uint32_t settings = S().buttonSettings();
  // The height depends on style_, while the x values come from button_x_, so SetStyle updates both
  // before calling this.
  const int32_t y = style_ == kStyle3 ? kStyle3MainBarY : kMainBarY;
  for (int32_t b = 0; b < kMsgMainButtons; ++b) {
    const bool on = (settings >> b) & 1u;
    if (on) {
      shown_buttons_ |= 1u << b;
    } else {
      shown_buttons_ &= ~(1u << b);
    }
    S().buttonShow(b, on, button_x_[b], y);
  }
}

void CMessageWindow::RefreshSubBar() {
  const uint32_t settings = S().buttonSettings();
  // Packs the visible buttons against the right edge, going from 9 down to 5. With button 8 off, 9
  // sits at 930 and 7 moves up to 843, leaving no gap. A button that is off keeps its earlier x.
  int32_t x = kSubBarRight;
  for (int32_t b = 9; b >= kMsgSubButtonFirst; --b) {
    const bool on = (settings >> (b + 3)) & 1u;  // button 9: 0x1000 ... button 5: 0x100
    if (on) {
      button_x_[b] = x;
      shown_buttons_ |= 1u << b;
      S().buttonShow(b, true, x, kSubBarY);
      x -= kSubBarPitch;
    } else {
      shown_buttons_ &= ~(1u << b);
      S().buttonShow(b, false, button_x_[b], kSubBarY);
    }
  }
}

// Prepares the cursor for a main-bar button and returns it for the caller to show. Null means
// there is nothing to show: the notice bit is off, the button isn't on the main bar, or the cursor
// doesn't exist.
Sprite* CMessageWindow::MoveHoverCursor(int32_t button) {
  if (!(g_NoticeWord & 0x1) || button < 0 || button >= kMsgMainButtons || !hover_) return nullptr;
  Spr_SetPos(hover_, static_cast<float>(kHoverX), static_cast<float>(kHoverY), false);
  // The hover animation adds to position and alpha, so both must be back at their starting values
  // before it plays again.
  Spr_SetAlpha(hover_, 0, false);
  Spr_SetSrcRect(hover_, kHoverSrcX, kHoverSrcY[button], kHoverW[button], kHoverH, false);
  if (Sprite* c = Spr_GetChild(hover_, 0)) Spr_SetPos(c, 686.0f, 368.0f, false);
  if (Sprite* c = Spr_GetChild(hover_, 1)) Spr_SetPos(c, 697.0f, 368.0f, false);
  return hover_;
}

// 0 selects the first window image and other values the style-3 picture. The master alpha is set,
// so a running fade is not disturbed.
void CMessageWindow::SetOpacity(int32_t which, int32_t alpha) {
  Sprite* s = which == 0 ? image_a_ : image_style3_;
  if (s) Spr_SetMasterAlpha(s, alpha);
}

// [SECTION] free functions
namespace {
CMessageWindow* W() { return g_MessageWindow; }
}  // namespace

bool MsgWin_Create() {
  // An existing window is kept and its layers are made afresh. If a layer fails, the window
  // remains and the call can be repeated.
  if (!g_MessageWindow) g_MessageWindow = new (std::nothrow) CMessageWindow;
  CMessageWindow* w = W();
  if (!w) return false;
  for (int32_t slot = 0; slot < kMsgLayerCount; ++slot)
    if (!w->CreateTextLayer(slot)) return false;
  w->RefreshMainBar();
  w->RefreshSubBar();
  return true;
}

void MsgWin_Destroy() {
  if (!g_MessageWindow) return;
  g_MessageWindow->Release();
  delete g_MessageWindow;
  g_MessageWindow = nullptr;
}

bool MsgWin_Exists() { return W() != nullptr; }

MsgWinStyle MsgWin_GetStyle() { return W() ? W()->Style() : MsgWinStyle{0, 0, 0}; }

// Puts a saved style back and leaves the window hidden, ready for the script to show it.
void MsgWin_Restore(const MsgWinStyle& style) {
  CMessageWindow* w = W();
  if (!w) return;
  MsgWinStyle checked = style;
  MsgWin_CheckStyle(&checked);
  // Flushed first, so that a waiting fade or page wait doesn't run on into the restored state.
  w->FlushCommands();
  w->SetStyle(checked.style, checked.row, checked.index, false);
  MsgWin_Show(0, 0);
  w->SetSubBarMask(kMsgMaskScript, true);
}

bool MsgWin_SetTextStyle(int32_t textStyle) {
  CMessageWindow* w = W();
  if (!w || textStyle < 0 || textStyle >= kMsgTextStyles) return false;
  // Stops at the first layer that refuses; the layers before it keep the new font.
  for (int32_t slot = 0; slot < kMsgLayerCount; ++slot)
    if (!S().setLayerFont(w->Layer(slot), kMsgWinTextStyleFonts[textStyle][slot])) return false;
  return true;
}

void MsgWin_SetOpacity(int32_t which, int32_t alpha) {
  if (W()) W()->SetOpacity(which, alpha);
}

bool MsgWin_SetText(const char* name, const char* text, int32_t slot, int32_t voiceId) {
  return W() && W()->SetText(name, text, slot, voiceId);
}

bool MsgWin_AppendText(const char* name, const char* text, int32_t voiceId) {
  return W() && W()->AppendText(name, text, voiceId);
}

void MsgWin_PlayVoice() {
  if (W()) W()->PlayVoice();
}

// 0 asks for the name layer, other values for the current text layer. The result is null while
// that layer is not in use.
TextLayer* MsgWin_GetTextLayer(int32_t which) {
  if (!W()) return nullptr;
  return which == 0 ? W()->NameLayer() : W()->TextLayerCurrent();
}

void MsgWin_ClearText() {
  if (W()) W()->ClearText();
}

void MsgWin_Show(int32_t show, int32_t fadeMs) {
  CMessageWindow* w = W();
  if (!w) return;
  if (show) {
    // The masks come first, then the fade. With an empty queue the fade starts in this same call
    // and sets alpha 0, so the window doesn't flash at full strength.
    w->SetWindowMask(kMsgMaskScript, true);
    w->SetMainBarMask(kMsgMaskScript, true);
    w->SetSubBarMask(kMsgMaskScript, true);
    if (fadeMs) w->QueueCommand(kMsgCmdFadeIn, fadeMs);
  } else if (fadeMs) {
    // The mask bits stay set during the fade; RunFinish clears them at its end.
    w->QueueCommand(kMsgCmdFadeOut, fadeMs);
  } else {
    // The script bit of the sub bar is left as it is; MsgWin_SetSubBarVisible is what clears it.
    w->SetWindowMask(kMsgMaskScript, false);
    w->SetMainBarMask(kMsgMaskScript, false);
  }
}

void MsgWin_Hide(int32_t hide, int32_t fadeMs) { MsgWin_Show(hide ? 0 : 1, fadeMs); }

void MsgWin_ShowParts(int32_t on) {
  CMessageWindow* w = W();
  if (!w) return;
  if (on) {
    w->SetWindowMask(kMsgMaskBacklog, true);
    w->SetMainBarMask(kMsgMaskBacklog, true);
    w->SetSubBarMask(kMsgMaskBacklog, true);
    w->SetWaitIconMask(kMsgMaskBacklog, true);
  } else {
    // The sub bar is not hidden here, though switching on sets its bit with the others.
    w->SetWindowMask(kMsgMaskBacklog, false);
    w->SetMainBarMask(kMsgMaskBacklog, false);
    w->SetWaitIconMask(kMsgMaskBacklog, false);
  }
}

void MsgWin_SetSubBarVisible(int32_t on) {
  if (W()) W()->SetSubBarMask(kMsgMaskScript, on != 0);
}

void MsgWin_SetBarMask(int32_t bar, int32_t on) {
  if (!W()) return;
  // The numbers here are 1 for the main bar and 2 for the sub bar, unlike the 0 and 1 of the bar
  // hooks. Other numbers do nothing.
  if (bar == 1) W()->SetMainBarMask(kMsgMaskSystem, on != 0);
  if (bar == 2) W()->SetSubBarMask(kMsgMaskSystem, on != 0);
}

bool MsgWin_IsShown() { return W() && W()->IsShown(); }
// Goes by the referrer note left by Hold, so it covers window pictures, wait icons and hover
// cursor alike.
bool MsgWin_OwnsSprite(const Sprite* sprite) {
  return W() && sprite && sprite->referrers && sprite->referrers->Find(kSprRefWidget, W());
}

bool MsgWin_IsWindowAnimRunning() { return !W() || (W()->ImageA() && S().animationRunning(W()->ImageA())); }

int32_t MsgWin_QueueCommand(int32_t kind, int32_t value) {
  // Without a window the answer is the same as for a full queue: the command was not taken.
  return W() ? W()->QueueCommand(kind, value) : kMsgQueueEntries;
}

bool MsgWin_UpdateCommands() { return !W() || W()->UpdateCommands(); }

void MsgWin_FinishCommand() {
  if (W()) W()->FinishCommand();
}

void MsgWin_FlushCommands() {
  if (W()) W()->FlushCommands();
}

void MsgWin_HideUntilClick(int32_t state) {
  if (W()) W()->HideUntilClick(state);
}

bool MsgWin_IsHiddenUntilClick() { return W() && W()->IsHiddenUntilClick(); }

int32_t MsgWin_EndHideUntilClick() { return W() ? W()->EndHideUntilClick() : 0; }

// Queues the commands for one line. Modes 0 and 1 show the text at once, 2 and 3 reveal it; the
// odd modes then wait for the page. Mode 3 with a voice gives play voice, wait for reveal, page
// wait. Voice goes first, so that it starts together with the text.
void MsgWin_QueueLine(int32_t displayMode, bool hasVoice, bool append) {
  CMessageWindow* w = W();
  if (!w || displayMode < 0 || displayMode > 3) return;
  if (hasVoice) w->QueueCommand(kMsgCmdPlayVoice, 0);
  w->QueueCommand(displayMode < 2 ? kMsgCmdFinishReveal : kMsgCmdWaitReveal, 0);
  if (displayMode == 1 || displayMode == 3) {
    w->QueueCommand(kMsgCmdPageWait, 0);
  } else if (!append) {
    w->QueueCommand(kMsgCmdCommitLog, 0);
  }
}

void MsgWin_SkipControl(int32_t event) {
  CMessageWindow* w = W();
  if (!w) return;
  // A copy, so that the tests below see the mode as it was before StopSkip changes it.
  const uint32_t m = g_ModeWord;
  switch (event) {
    case kMsgSkipStop:
      if (m & 0x3) w->StopSkip();
      break;
    case kMsgSkipToggle:
      if (m & kModeSkipUserBits) {
        w->StopSkip();
      } else {
        w->StartSkip();
      }
      break;
    case kMsgSkipUnread:
      if (g_OptionWord2 & 0x100) {
        w->StopSkip();
      } else if (m & 0x2) {
        // With 0x40 set the skip is only suspended: the button stays checked and just 0x2 is
        // cleared. kMsgSkipRead looks for 0x40 with both low bits clear and starts the skip again.
        if (!(m & 0x40)) w->StopSkip();
        g_ModeWord &= ~0x2u;
      }
      break;
    case kMsgSkipRead:
      if (!(m & 0x3) && (m & 0x40)) w->StartSkip();
      break;
    case kMsgSkipPageEnd:
      if (m & 0x3) {
        // This option ends the skip at each page end. Without it the skip goes on as long as one
        // of the bits in 0xF0 is set.
        if (g_OptionWord2 & 0x200) {
          w->StopSkip();
        } else if (!(m & 0xF0)) {
          w->StopSkip();
          g_ModeWord &= ~kModeSkipBits;
        }
      }
      break;
    default:
      break;
  }
}

void MsgWin_AutoControl(uint32_t event) {
  CMessageWindow* w = W();
  if (!w) return;
  const bool on = (g_ModeWord & kModeAutoBit) != 0;
  if (event == kMsgAutoClear) {
    // Clears the bit alone, leaving button and wait icon as they are, whereas the other events go
    // through the window and update both.
    g_ModeWord &= ~kModeAutoBit;
  } else if (event == kMsgAutoLeave) {
    if (on) w->LeaveAuto();
  } else if (event == kMsgAutoEnter || event == kMsgAutoButton) {
    if (!on) w->EnterAuto();
  }
}

void MsgWin_RefreshMainBar() {
  if (W()) W()->RefreshMainBar();
}

void MsgWin_RefreshSubBar() {
  if (W()) W()->RefreshSubBar();
}

void MsgWin_ResetBars() {
  if (W()) S().buttonSetState(1, 1);
}

// [SECTION] style save block
bool MsgWin_CheckStyle(MsgWinStyle* s) {
  // Each field is repaired separately: style 1, row 7, index 2 becomes 1, 0, 2. False tells that
  // something was changed.
  bool ok = true;
  if (s->style < 0 || s->style >= kMsgStyles) s->style = 0, ok = false;
  if (s->row < 0 || s->row >= kMsgArtRows) s->row = 0, ok = false;
  if (s->index < 0 || s->index >= kMsgArtIndices) s->index = 0, ok = false;
  return ok;
}

uint32_t MsgWin_SaveStyle(uint8_t* buffer, uint32_t capacity) {
  const MsgWinStyle s = MsgWin_GetStyle();
  // MsgWin_LoadStyle must read the three values in this same order.
  return Vm_WriteBlock(buffer, capacity, [&](CVmBlockWriter& w) {
    w.I32(s.style);
    w.I32(s.row);
    w.I32(s.index);
  });
}

uint32_t MsgWin_LoadStyle(const uint8_t* buffer, uint32_t size, MsgWinStyle* out) {
  CVmBlockReader r(buffer, size);
  MsgWinStyle s;
  s.style = r.I32();
  s.row = r.I32();
  s.index = r.I32();
  // Checked once after the reads, so a block that is too short is refused as a whole and out stays
  // untouched. Values out of range are not refused but repaired below.
  if (!r.ok() || !out) return 0;
  MsgWin_CheckStyle(&s);
  *out = s;
  return r.consumed();
}

