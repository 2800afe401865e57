// The option pages' common part.
//
// [SECTION] sounds, animations, pictures
// [SECTION] readouts and toggles
// [SECTION] building
// [SECTION] choices and sliders
// [SECTION] show, hide, scroll, hover
#include "screens/opt_page.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "scene/anm_format.h"
#include "scene/anm_image.h"
#include "scene/anm_slots.h"
#include "scene/draw_list.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "screens/opt_screen.h"
#include "sound/snd_services.h"
#include "ui/ui_button.h"
#include "ui/ui_slider.h"

using namespace optlayout;

// [SECTION] sounds, animations, pictures
namespace {

constexpr int32_t kPanCentre = 3;
constexpr uint32_t kMarkerInherit = kSprInheritRelativeAtCreate | kSprInheritPos;  // 3

// One state's stream: kAnmSetProps with the alpha and, when srcX >= 0, the
// source offset, then an optional fade by `fade` over `ms`, a wait, and the end.
struct StateStep {
  int32_t alpha;
  int32_t srcX = -1, srcY = 0;
  int32_t fade = 0, fadeMs = 0;
  int32_t waitMs = 0;
};

// The parameter takes exactly six steps, one per section; another array size does not compile.
// Each section opens with its own property set, so a state starts from a known alpha whatever
// state came before it.
std::vector<uint8_t> StateImage(const StateStep (&steps)[6]) {
  CAnmStateImage a;
  for (int32_t i = 0; i < 6; ++i) {
    const StateStep& st = steps[i];
    // Without a source offset the mask leaves the sprite's source alone, which lets one glow or
    // step-item stream serve pieces cut from different places on the sheet.
    const int32_t mask = static_cast<int32_t>(kAnmPropAlpha | (st.srcX >= 0 ? kAnmPropSrcOffset : 0u));
    // The values are positional: alpha is at index 8 and the source offset at 12 and 13. The -1
    // that means no source is written as 0, so it never gets into the stream.
    a.Section(i).Cmd(kAnmSetProps,
                     {mask, 0, 0, 0, 0, 0, 0, 0, st.alpha, 0, 0, 0, st.srcX < 0 ? 0 : st.srcX, st.srcY, 0});
    if (st.fadeMs > 0) a.Cmd(kAnmAlphaBy, {st.fade, st.fadeMs});
    if (st.waitMs > 0) a.Cmd(kAnmWait, {st.waitMs});
    a.Cmd(kAnmEnd, {});
  }
  return a.Bytes();
}

// The glow over a one-of choice or a frame button: unseen at rest, fading in
// while hovered, flashing when pressed. Sections by state: appearing,
// normal, hovered, leaving, pressed, disabled.
std::vector<uint8_t> BuildGlowAnim() {
  // Hovering climbs from 0 to 170 in 85 ms and leaving starts at 170, so a finished hover fades
  // out without a jump. A press starts at 255 and falls to 0 over 170 ms.
  const StateStep steps[6] = {
      {0}, {0}, {0, -1, 0, 170, 85}, {170, -1, 0, -170, 85}, {255, -1, 0, -255, 170}, {0},
  };
  return StateImage(steps);
}

// Slider and scroll-bar step items: dimmed while hovered, dark when pressed.
std::vector<uint8_t> BuildItemAnim() {
  // A press drops to 110 and climbs by 80 over 100 ms, ending at 190, the alpha of the hovered
  // state. Change the two together.
  const StateStep steps[6] = {{255}, {255}, {190}, {255}, {110, -1, 0, 80, 100}, {110}};
  return StateImage(steps);
}

}  // namespace

const std::vector<uint8_t>& Opt_GlowAnim() {
  // Built on the first call and kept until the program exits, so the data pointer given to each
  // glow sprite stays valid for the page's whole life.
  static const std::vector<uint8_t> kAnim = BuildGlowAnim();
  return kAnim;
}

const std::vector<uint8_t>& Opt_ItemAnim() {
  static const std::vector<uint8_t> kAnim = BuildItemAnim();
  return kAnim;
}

// A button that is its own picture (toggles, push buttons): at rest its face
// at the given alpha, the selected look while hovered or pressed.
std::vector<uint8_t> Opt_FaceAnim(int32_t srcX, int32_t srcY, int32_t alpha) {
  const int32_t litY = srcY + kFaceSelectedDy;
  // A toggle that is off rests at 96 and lights to 156; one at 255 is already at the cap and
  // changes its source row only.
  const int32_t litAlpha = std::min(255, alpha + 60);
  // A press shows the selected face at full alpha and holds it for 120 ms before the stream ends.
  // The disabled state halves the alpha, for example 96 to 48.
  const StateStep steps[6] = {
      {alpha, srcX, srcY},
      {alpha, srcX, srcY},
      {litAlpha, srcX, litY},
      {alpha, srcX, srcY},
      {255, srcX, litY, 0, 0, 120},
      {alpha / 2, srcX, srcY},
  };
  return StateImage(steps);
}

// Without a parent, x and y are strip coordinates; with one they are offsets from it, as the
// markers use. The result can be null, so callers check it before use.
Sprite* Opt_MakePiece(const char* sheet, float x, float y, const Src& src, int32_t alpha, const uint8_t* anm,
                      uint32_t anmSize, Sprite* parent, uint32_t inherit) {
  SpriteDesc d{};
  d.imageFile = sheet;
  d.x = x;
  d.y = y;
  d.w = src.w;
  d.h = src.h;
  d.srcX = src.x;
  d.srcY = src.y;
  d.alpha = alpha;
  d.scaleX = d.scaleY = 100.0f;
  d.anmImage = anm;
  d.anmSize = anmSize;
  return Spr_CreateFromDesc(d, parent, inherit);
}

void Opt_PlaySound(const char* name) {
  const int32_t id = Snd_LoadSe(name, -1, kPanCentre);
  // A sound that fails to load gives a negative id and is passed over silently.
  if (id >= 0) Snd_PlaySe(id, 0);
}

// [SECTION] readouts and toggles
namespace {

// A digit is drawn as a left and a right half, each a sprite with its own source offset. A half
// that could not be created is null and is skipped.
void ShowDigit(Sprite* a, Sprite* b, int32_t d) {
  Sprite* pair[2] = {a, b};
  for (int32_t half = 0; half < 2; ++half) {
    if (!pair[half]) continue;
    Spr_SetSrcOffset(pair[half], DigitSrcX(d, half), DigitSrcY(d), false);
    Spr_SetShowBits(pair[half], true, kSprShowSelf | kSprShowSaved);
  }
}

// Clears the same two bits that ShowDigit sets and leaves the layer bit alone, so hiding a digit
// does not disturb the page's own showing and hiding.
void HideDigit(Sprite* a, Sprite* b) {
  for (Sprite* s : {a, b})
    if (s) Spr_SetShowBits(s, false, kSprShowSelf | kSprShowSaved);
}

}  // namespace

void Opt_ShowNumber(int32_t v, Sprite* const s[kOptReadoutSprites], bool threeDigits) {
  // Clamping keeps the hundreds to one digit, as DigitSrcX and DigitSrcY are given a single digit.
  v = std::clamp(v, 0, 999);
  // Once lead is true, the zeros that follow are drawn. So 7 reads "7", 105 keeps its middle zero
  // because the hundreds set lead, and 7 with threeDigits reads "007".
  bool lead = threeDigits;
  const int32_t h = v / 100, t = v / 10 % 10;
  if (h != 0) {
    ShowDigit(s[0], s[1], h);
    lead = true;
  } else if (lead) {
    ShowDigit(s[0], s[1], 0);
  } else {
    HideDigit(s[0], s[1]);
  }
  if (t != 0 || lead) {
    ShowDigit(s[2], s[3], t);
  } else {
    HideDigit(s[2], s[3]);
  }
  // The ones are drawn without a test, so a value of 0 still reads "0".
  ShowDigit(s[4], s[5], v % 10);
}

void Opt_SetToggleImage(Sprite* sprite, Sprite* marker, const std::vector<uint8_t>& onAnim,
                        const std::vector<uint8_t>& offAnim, bool on) {
  if (!sprite) return;
  const std::vector<uint8_t>& anim = on ? onAnim : offAnim;
  if (!anim.empty()) {
    // The slot's previous player goes with it.
    Spr_SetAnimSlotData(sprite, 0, anim.data(), static_cast<uint32_t>(anim.size()));
    // At rest in the new look at once (the next state change animates).
    Spr_SetAnimState(sprite, 2);
  }
  // These are the alphas BuildRow gives Opt_FaceAnim for the on and off streams, so the sprite
  // agrees with the rest state of its animation.
  Spr_SetAlpha(sprite, on ? kOptToggleOnAlpha : kOptToggleOffAlpha, false);
  if (marker) Spr_SetShowBits(marker, on, kSprShowSelf);
}

// [SECTION] building
COptionPage::COptionPage(COptionScreen* screen, int32_t page, uint32_t drawGroup)
    : screen_(screen), page_(page), draw_group_(drawGroup) {
  // Both arrays hold their null end from the start, so Groups() and Sliders() can be walked on a
  // page that builds no rows or no sliders.
  groups_.push_back(nullptr);
  sliders_.push_back(nullptr);
}

COptionPage::~COptionPage() {
  // Buttons and sliders first: they hold sprites that are children of nothing
  // of ours, and their hover action points at the screen.
  for (CButton* g : groups_) delete g;
  // Entries can be null, both the end mark and a control that could not be made; delete ignores
  // them.
  for (CScrollBar* s : sliders_) delete s;
  for (Sprite* s : sprites_) {
    if (!s) continue;
    Spr_StopAnims(s);
    // The sprite leaves the draw list before it is destroyed, so the list does not keep a pointer
    // to a dead sprite.
    DrawList_Remove(s);
    Spr_Destroy(s, true);
  }
}

CButton* COptionPage::Group(int32_t g) const {
  // The last entry is the null end, so with three groups the array has four entries and g may be 0
  // to 2.
  return g >= 0 && g + 1 < static_cast<int32_t>(groups_.size()) ? groups_[static_cast<size_t>(g)] : nullptr;
}

CScrollBar* COptionPage::Slider(int32_t s) const {
  return s >= 0 && s + 1 < static_cast<int32_t>(sliders_.size()) ? sliders_[static_cast<size_t>(s)] : nullptr;
}

// Pieces made here belong to the page: being in sprites_ is what gets them shown, hidden, scrolled
// and destroyed. Button and slider pictures do not go through here.
Sprite* COptionPage::AddPiece(float x, float y, const Src& src, const uint8_t* anm, uint32_t anmSize) {
  Sprite* s = Opt_MakePiece(kSheet, x, y, src, 255, anm, anmSize, nullptr, 0);
  if (!s) return nullptr;
  // The piece starts with its layer bit off and appears when Show sets it.
  Spr_SetShowBits(s, false, kSprShowLayer);
  DrawList_Add(draw_group_, kOptPageDrawPriority, s);
  sprites_.push_back(s);
  return s;
}

void COptionPage::AddTitle() {
  // Pages are numbered from 1 while the layout tables start at 0, hence the -1.
  AddPiece(float(kTitleDx), float(kSectionTops[page_ - 1] + kTitleDy), TitleSrc(page_ - 1));
}

// Call this once per page: assign replaces the group pointers without deleting them. A derived
// page that wants a faceless row must set faceless_group_ first.
void COptionPage::BuildRows(const RowSpec* rows, int32_t count, const GroupNames* names) {
  int32_t groups = 0;
  // The size comes from the highest group number, not the row count. Rows for groups 0 and 2 give
  // three entries, and entry 1 keeps a null spec, which Select, ShowToggle and OnHover test for.
  for (int32_t i = 0; i < count; ++i) groups = std::max(groups, rows[i].group + 1);
  rows_.assign(static_cast<size_t>(groups), OptRow{});
  labels_.assign(static_cast<size_t>(groups), -1);
  groups_.assign(static_cast<size_t>(groups) + 1, nullptr);
  for (int32_t i = 0; i < count; ++i) {
    const RowSpec& spec = rows[i];
    OptRow& row = rows_[static_cast<size_t>(spec.group)];
    // The row keeps a pointer into the caller's table, so the table must outlive the page.
    row.spec = &spec;
    labels_[static_cast<size_t>(spec.group)] = spec.label;
    // Page 2, group 3 gets the id 0x10010203. If the allocation fails the pointer is null and
    // BuildRow makes the row without buttons.
    row.group = new (std::nothrow) CButton(kOptGroupIdBase + page_ * kOptPageStride + spec.group, 0);
    groups_[static_cast<size_t>(spec.group)] = row.group;
    if (spec.caption >= 0 && spec.group != faceless_group_)
      AddPiece(float(kCaptionX), float(spec.y), CaptionSrc(spec.caption));
    BuildRow(row, names[spec.group]);
  }
}

// A one-of choice takes two top-level sprites: a face the page owns and a glow that becomes the
// button's picture. In toggle and push rows the face itself is the button's picture, so faces[]
// stays null there.
void COptionPage::BuildRow(OptRow& row, const GroupNames& names) {
  const RowSpec& r = *row.spec;
  const int32_t w = ChoiceW(r), h = ChoiceH(r);
  // The per-choice arrays in OptRow are fixed at kOptMaxChoices, so a longer row is cut off there.
  for (int32_t c = 0; c < r.count && c < kOptMaxChoices; ++c) {
    const int32_t x = ChoiceLeft(r, c), y = ChoiceTop(r, c);
    const int32_t face = c % kFaces;
    const Src faceSrc{FaceSrcX(face), FaceSrcY(face), w, h};
    Sprite* picture = nullptr;
    Sprite* marker = nullptr;
    if (r.kind == kRowOneOf) {
      Sprite* f = r.group == faceless_group_ ? nullptr : AddPiece(float(x), float(y), faceSrc);
      row.faces[c] = f;
      if (f) {
        // The marker is a child that inherits its parent's position, so it is kept out of
        // sprites_; ScrollTo would otherwise move it twice.
        marker = Opt_MakePiece(kSheet, float(kMarkerDx), float(kMarkerDy), kMarker, 255, nullptr, 0, f, kMarkerInherit);
        if (marker) Spr_SetShowBits(marker, false, kSprShowSelf);
      }
      const std::vector<uint8_t>& glow = Opt_GlowAnim();
      picture = Opt_MakePiece(kSheet, float(x), float(y), Src{kGlow.x, kGlow.y, w, h}, 0, glow.data(),
                              static_cast<uint32_t>(glow.size()), nullptr, 0);
    } else {
      const int32_t alpha = r.kind == kRowToggles ? kOptToggleOffAlpha : 255;
      // The streams are stored in the row, not in a local, so the data pointers given to the
      // sprites outlast this call.
      row.onAnims[c] = Opt_FaceAnim(faceSrc.x, faceSrc.y, kOptToggleOnAlpha);
      if (r.kind == kRowToggles) row.offAnims[c] = Opt_FaceAnim(faceSrc.x, faceSrc.y, kOptToggleOffAlpha);
      const std::vector<uint8_t>& anim = r.kind == kRowToggles ? row.offAnims[c] : row.onAnims[c];
      picture = Opt_MakePiece(kSheet, float(x), float(y), faceSrc, alpha, anim.data(),
                              static_cast<uint32_t>(anim.size()), nullptr, 0);
      if (picture && r.kind == kRowToggles) {
        marker = Opt_MakePiece(kSheet, float(kMarkerDx), float(kMarkerDy), kMarker, 255, nullptr, 0, picture,
                               kMarkerInherit);
        if (marker) Spr_SetShowBits(marker, false, kSprShowSelf);
      }
    }
    row.markers[c] = marker;
    if (!row.group || !picture) {
      // No button took the picture and it is not in sprites_, so it has to be destroyed here.
      if (picture) Spr_Destroy(picture, true);
      continue;
    }
    char name[kSprNameLen];
    if (names.digits > 0) {
      // Names count from 1 with leading zeros: with two digits, choice 4 gets the prefix and "05".
      // The width cap and the % 1000 keep the number to three digits.
      const int width = names.digits > 3 ? 3 : names.digits;
      std::snprintf(name, sizeof name, "%.24s%0*d", names.prefix, width, (c + 1) % 1000);
    } else {
      std::snprintf(name, sizeof name, "%s", names.prefix);
    }
    std::snprintf(picture->name, sizeof picture->name, "%s", name);
    ButtonDescriptor d;
    d.imageName = name;
    d.rect = HitRect{x, y, x + w, y + h};
    d.value = c;
    d.drawGroup = draw_group_;
    const int32_t i = row.group->AddButtonWithSprite(c, picture, d, kOptControlPriority);
    // A negative index means the button was not added, so there is nothing to hook. The button
    // keeps the screen pointer, so the screen must outlive the group.
    if (i >= 0) row.group->SetHoverAction(i, kHoverOptionScreen, screen_, 0, 0, 0, 0);
  }
}

// Bars are stored by sp.slider but readouts by table position, and SetSlider uses one index for
// both. The table must therefore list slider 0 first, then 1, and so on, each number below count.
void COptionPage::BuildSliders(const SliderSpec* specs, int32_t count, int32_t origin, const bool* threeDigits) {
  sliders_.assign(static_cast<size_t>(count) + 1, nullptr);
  readouts_.assign(static_cast<size_t>(count), OptReadout{});
  for (int32_t i = 0; i < count; ++i) {
    const SliderSpec& sp = specs[i];
    if (sp.caption >= 0) AddPiece(float(kCaptionX), float(sp.y), CaptionSrc(sp.caption));
    OptReadout& ro = readouts_[static_cast<size_t>(i)];
    // threeDigits may be null, which hides leading zeros on every readout.
    ro.threeDigits = threeDigits && threeDigits[i];
    // Sprites 0 and 1 are the hundreds, 2 and 3 the tens, 4 and 5 the ones; k % 2 picks the half.
    for (int32_t k = 0; k < kOptReadoutSprites; ++k) {
      Sprite* d = AddPiece(float(kReadoutX + kDigitHalfW * k), float(sp.y),
                           Src{DigitSrcX(0, k % 2), DigitSrcY(0), kDigitHalfW, kDigitH});
      // Digits stay unseen until Opt_ShowNumber sets these bits. Show touches the layer bit only,
      // so a hidden leading zero stays hidden when the page comes back.
      if (d) Spr_SetShowBits(d, false, kSprShowSelf | kSprShowSaved);
      ro.sprites[k] = d;
    }
    auto* bar = new (std::nothrow) CScrollBar(kOptSliderIdBase + page_ * kOptPageStride + sp.slider, 0);
    sliders_[static_cast<size_t>(sp.slider)] = bar;
    // The readout is already built, so SetSlider and SliderValue still show a number for a slider
    // that has no bar.
    if (!bar) continue;
    const int32_t barY = sp.y + 3;
    Sprite* barSprite = Opt_MakePiece(kSheet, float(kSliderBarX), float(barY), kSliderBar, 255, nullptr, 0, nullptr, 0);
    Sprite* thumb = Opt_MakePiece(kSheet, float(kSliderBarX), float(sp.y - 1), kSliderThumb, 255, nullptr, 0, nullptr, 0);
    ScrollBarRecord rec;
    rec.flags = kSliderBarPosGiven | kSliderThumbPosGiven | kSliderRangeGiven | kSliderStepsGiven;
    rec.axis = 1;
    rec.barRect = HitRect{0, 0, kSliderBar.w, kSliderBar.h};
    rec.thumbRect = HitRect{0, 0, kSliderThumb.w, kSliderThumb.h};
    rec.barX = kSliderBarX;
    rec.barY = barY;
    rec.thumbX = kSliderBarX;
    rec.thumbY = sp.y - 1;
    rec.track = kSliderTrack;
    rec.lineStep = 1;
    rec.pageStep = 10;
    rec.origin = origin;
    rec.rangeEnd = 100;
    rec.drawGroup = draw_group_;
    if (!bar->SetupBarWithSprites(rec, barSprite, thumb, kOptControlPriority)) {
      // Without its pictures there is no slider to read; the page's values
      // still reach the settings.
      delete bar;
      // Clearing the entry keeps the destructor from deleting the bar again and makes Slider
      // return null for it.
      sliders_[static_cast<size_t>(sp.slider)] = nullptr;
      continue;
    }
    const std::vector<uint8_t>& itemAnim = Opt_ItemAnim();
    const struct {
      int32_t action, x;
      Src src;
    } kItems[2] = {{kSliderLineDown, kSliderLeftX, kSliderLeft}, {kSliderLineUp, kSliderRightX, kSliderRight}};
    for (const auto& it : kItems) {
      Sprite* s = Opt_MakePiece(kSheet, float(it.x), float(sp.y + 1), it.src, 255, itemAnim.data(),
                                static_cast<uint32_t>(itemAnim.size()), nullptr, 0);
      if (!s) continue;
      ScrollItemRecord item;
      item.flags = 1;
      item.action = it.action;
      item.x = it.x;
      item.y = sp.y + 1;
      item.rect = HitRect{0, 0, it.src.w, it.src.h};
      bar->AddItemWithSprites(item, s, nullptr, kOptControlPriority);
    }
  }
}

// [SECTION] choices and sliders
void COptionPage::Select(int32_t g, int32_t c) {
  OptRow* row = MutableRow(g);
  // A refused call changes nothing, including the earlier selection.
  if (!row || !row->spec || row->spec->kind != kRowOneOf || c < 0 || c >= row->spec->count) return;
  for (int32_t i = 0; i < row->spec->count && i < kOptMaxChoices; ++i) {
    const bool on = i == c;
    // A faceless row has no faces or markers, but its buttons are still switched below. A page
    // that wants them all disabled must do that after this call.
    if (Sprite* f = row->faces[i]) {
      const int32_t face = i % kFaces;
      Spr_SetSrcOffset(f, FaceSrcX(face), FaceSrcY(face) + (on ? kFaceSelectedDy : 0), false);
    }
    if (row->markers[i]) Spr_SetShowBits(row->markers[i], on, kSprShowSelf);
    if (!row->group) continue;
    if (on) {
      // The chosen button is disabled while it is selected, and choosing another one enables it
      // again.
      row->group->DisableButton(i);
    } else {
      row->group->EnableButton(i);
    }
  }
  row->selected = c;
}

void COptionPage::ShowToggle(int32_t g, int32_t i, bool on) {
  OptRow* row = MutableRow(g);
  if (!row || !row->spec || row->spec->kind != kRowToggles || i < 0 || i >= row->spec->count || !row->group) return;
  Opt_SetToggleImage(row->group->GetButtonSprite(i), row->markers[i], row->onAnims[i], row->offAnims[i], on);
}

void COptionPage::Press(int32_t g, int32_t c) {
  if (CButton* b = Group(g)) b->Press(c);
}

void COptionPage::ShowReadout(int32_t s, int32_t value) {
  if (const OptReadout* r = Readout(s)) Opt_ShowNumber(value, r->sprites, r->threeDigits);
}

void COptionPage::SetSlider(int32_t s, int32_t value) {
  CScrollBar* bar = Slider(s);
  if (bar) {
    bar->SetPosition(value);
    // The value is read back so that the readout shows what the bar really holds, not what was
    // asked for.
    value = bar->Value();
  } else {
    value = std::clamp(value, 0, 100);
  }
  ShowReadout(s, value);
}

// Unlike SetSlider, a negative value here means "read the bar", not "clamp to 0". Without a bar,
// -1 gives 0 and 130 gives 100.
int32_t COptionPage::SliderValue(int32_t s, int32_t value) {
  CScrollBar* bar = Slider(s);
  if (value < 0) {
    value = bar ? bar->Value() : 0;
  } else if (bar) {
    bar->SetPosition(value);
    value = bar->Value();
  } else {
    value = std::min(value, 100);
  }
  ShowReadout(s, value);
  return value;
}

// [SECTION] show, hide, scroll, hover
void COptionPage::Show(int32_t level) {
  // A second Show does nothing, so a new input level takes effect only after a Hide.
  if (shown_) return;
  for (Sprite* s : sprites_)
    if (s) Spr_SetShowBits(s, true, kSprShowLayer);
  for (CButton* g : groups_) {
    if (!g) continue;
    g->SetInputLevel(level);
    g->Show(0);
  }
  for (CScrollBar* s : sliders_) {
    if (!s) continue;
    s->SetLevel(level);
    s->Show(0, level);
  }
  DrawList_SetGroupVisible(draw_group_, true);
  shown_ = 1;
}

void COptionPage::Hide() {
  if (!shown_) return;
  for (Sprite* s : sprites_)
    if (s) Spr_SetShowBits(s, false, kSprShowLayer);
  for (CButton* g : groups_)
    if (g) g->Hide();
  for (CScrollBar* s : sliders_)
    if (s) s->Hide();
  DrawList_SetGroupVisible(draw_group_, false);
  shown_ = 0;
}

void COptionPage::ScrollTo(int32_t position) {
  // Moves are relative: going from 0 to 50 gives -50 and shifts everything up. Anything moved by
  // other means would stay out of step with scroll_offset_.
  const int32_t d = scroll_offset_ - position;
  if (d != 0) {
    // Runs whether or not the page is shown, so a hidden page comes back at the right place.
    for (Sprite* s : sprites_)
      if (s) Spr_ShiftPos(s, 0.0f, float(d), false);
    for (CButton* g : groups_) {
      if (!g) continue;
      // Button by button from 0 until one is missing.
      for (int32_t i = 0; g->MoveButtonBy(i, 0, d); ++i) {
      }
    }
    for (CScrollBar* s : sliders_)
      if (s) s->MoveBy(0, d);
  }
  scroll_offset_ = position;
}

bool COptionPage::OnHover(int32_t g, int32_t c, Sprite* hover) {
  const OptRow* row = Row(g);
  if (!row || !row->spec || c < 0 || c >= row->spec->count || !hover) return false;
  const int32_t label = labels_[static_cast<size_t>(g)];
  if (label < 0 || label >= kLabels) return false;
  // In a one-of row the button's sprite is the glow, so the face is the anchor. A faceless row has
  // none and gets neither label nor sound.
  Sprite* anchor = row->spec->kind == kRowOneOf ? row->faces[c] : (row->group ? row->group->GetButtonSprite(c) : nullptr);
  if (!anchor) return false;
  // Played after every check has passed, so a choice without a label stays silent.
  Opt_PlaySound(kOptHoverSound);
  float x = 0, y = 0;
  // The anchor has already been moved by ScrollTo, so its position needs no scroll correction.
  Spr_GetPos(anchor, &x, &y);
  Spr_SetPos(hover, x + float(kLabelDx), y + float(kLabelDy), false);
  const Src src = LabelSrc(label);
  Spr_SetSrcRect(hover, src.x, src.y, src.w, src.h, false);
  return true;
}
