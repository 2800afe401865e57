#pragma once
// The option pages' common part: the base of the four pages (text, sound,
// system, battle) with their button groups, sliders, pictures, scrolling and
// hover labels, and the helpers every page uses - choice rows with one
// selected choice, toggle rows, push buttons, sliders with their readouts.
//
// A page's controls and pictures stand at strip coordinates (the layout of
// screens/opt_layout.h); ScrollTo moves all of them by the change of the
// strip position. The page writes the settings words itself, as the player
// clicks (screens/opt_pages.h says which control writes which word).
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "screens/opt_layout.h"

class CButton;
class CScrollBar;
class COptionScreen;
struct Sprite;

// Group ids: 0x10010000 + page * 0x100 + group; slider ids 0x20010000 + ...
inline constexpr int32_t kOptGroupIdBase = 0x10010000;
inline constexpr int32_t kOptSliderIdBase = 0x20010000;
inline constexpr int32_t kOptPageStride = 0x100;
inline constexpr int32_t kOptPageDrawPriority = 5;
inline constexpr int32_t kOptControlPriority = 22;
inline constexpr int32_t kOptMaxChoices = 40;
inline constexpr int32_t kOptReadoutSprites = 6;
// A toggle's alpha when on and when off.
inline constexpr int32_t kOptToggleOnAlpha = 255;
inline constexpr int32_t kOptToggleOffAlpha = 96;

// The sound the pages and the screen play for a click, and the hover sound.
inline constexpr const char* kOptClickSound = "sys_se_k11";
inline constexpr const char* kOptHoverSound = "sys_se_k42";
void Opt_PlaySound(const char* name);

// A value readout: the hundreds, tens and ones, two sprites each.
struct OptReadout {
  Sprite* sprites[kOptReadoutSprites] = {};
  bool threeDigits = false;
};
// v 0..999 (clamped): leading zeros are hidden unless threeDigits is set or
// a higher digit is shown; the ones always show.
void Opt_ShowNumber(int32_t v, Sprite* const sprites[kOptReadoutSprites], bool threeDigits);

// The pictures' animations: the glow over a one-of choice or a frame button,
// the step items of the sliders, and a button that is its own picture
// (toggles, push buttons) resting at the alpha, lit while hovered.
const std::vector<uint8_t>& Opt_GlowAnim();
const std::vector<uint8_t>& Opt_ItemAnim();
std::vector<uint8_t> Opt_FaceAnim(int32_t srcX, int32_t srcY, int32_t alpha);
// A piece of a sheet; a parent makes it a child with the inherit mask.
Sprite* Opt_MakePiece(const char* sheet, float x, float y, const optlayout::Src& src, int32_t alpha,
                      const uint8_t* anm, uint32_t anmSize, Sprite* parent, uint32_t inherit);

// A toggle's picture: the alpha and animation of its on or off record, its
// marker shown when on.
void Opt_SetToggleImage(Sprite* sprite, Sprite* marker, const std::vector<uint8_t>& onAnim,
                        const std::vector<uint8_t>& offAnim, bool on);

// One row of choices.
struct OptRow {
  const optlayout::RowSpec* spec = nullptr;
  CButton* group = nullptr;
  // One-of rows: the face of every choice (its marker is a child of it).
  Sprite* faces[kOptMaxChoices] = {};
  Sprite* markers[kOptMaxChoices] = {};
  // Toggle and push rows: each button's own picture animations (on, off).
  std::vector<uint8_t> onAnims[kOptMaxChoices];
  std::vector<uint8_t> offAnims[kOptMaxChoices];
  int32_t selected = -1;  // one-of rows: the choice shown as selected
};

class COptionPage {
 public:
  COptionPage(COptionScreen* screen, int32_t page, uint32_t drawGroup);
  COptionPage(const COptionPage&) = delete;
  COptionPage& operator=(const COptionPage&) = delete;
  virtual ~COptionPage();

  // sound: the battle page plays the click itself after a change.
  virtual int32_t OnButton(int32_t group, int32_t choice, bool sound) = 0;
  // value -1: the slider's own value.
  virtual int32_t OnSlider(int32_t slider, int32_t value) = 0;
  virtual void SetDefaults() = 0;
  virtual void LoadSettings() = 0;
  virtual void Show(int32_t level);
  virtual void Hide();
  virtual void ScrollTo(int32_t position);
  // True when the label was placed on the hover sprite.
  virtual bool OnHover(int32_t group, int32_t choice, Sprite* hover);
  virtual void Step() {}

  int32_t Page() const { return page_; }
  uint32_t DrawGroup() const { return draw_group_; }
  int32_t ScrollOffset() const { return scroll_offset_; }
  bool IsShown() const { return shown_ != 0; }
  // Null-ended arrays, as the screen walks them.
  CButton* const* Groups() const { return groups_.data(); }
  CScrollBar* const* Sliders() const { return sliders_.data(); }
  CButton* Group(int32_t g) const;
  CScrollBar* Slider(int32_t s) const;
  const OptRow* Row(int32_t g) const { return g >= 0 && g < static_cast<int32_t>(rows_.size()) ? &rows_[g] : nullptr; }
  const OptReadout* Readout(int32_t s) const {
    return s >= 0 && s < static_cast<int32_t>(readouts_.size()) ? &readouts_[s] : nullptr;
  }
  const std::vector<Sprite*>& Sprites() const { return sprites_; }

 protected:
  // Builds the groups and their buttons (hover action on the screen) from
  // the row table, and each row's pictures; sliders from theirs.
  void BuildRows(const optlayout::RowSpec* rows, int32_t count, const optlayout::GroupNames* names);
  void BuildSliders(const optlayout::SliderSpec* sliders, int32_t count, int32_t origin, const bool* threeDigits);
  void AddTitle();
  // A picture of the page's sheet at strip (x, y), shown with the page.
  Sprite* AddPiece(float x, float y, const optlayout::Src& src, const uint8_t* anm = nullptr, uint32_t anmSize = 0);

  // One-of rows: choice c shown as selected (face, marker, buttons).
  void Select(int32_t g, int32_t c);
  // Toggle rows: the picture of toggle i for its state.
  void ShowToggle(int32_t g, int32_t i, bool on);
  // Presses the button (the stored choice), as a loaded setting's description asks.
  void Press(int32_t g, int32_t c);
  // Slider s to the value (clamped) and its readout.
  void SetSlider(int32_t s, int32_t value);
  // The slider's value, or the given one when it is not -1; the readout follows.
  int32_t SliderValue(int32_t s, int32_t value);
  void ShowReadout(int32_t s, int32_t value);
  int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
  OptRow* MutableRow(int32_t g) { return g >= 0 && g < RowCount() ? &rows_[g] : nullptr; }
  COptionScreen* Screen() const { return screen_; }

  // A one-of row built without faces (its buttons stay, disabled by the page).
  int32_t faceless_group_ = -1;

 private:
  void BuildRow(OptRow& row, const optlayout::GroupNames& names);

  COptionScreen* screen_;
  int32_t page_;
  uint32_t draw_group_;
  std::vector<CButton*> groups_;     // null-ended
  std::vector<CScrollBar*> sliders_;  // null-ended
  std::vector<OptRow> rows_;
  std::vector<OptReadout> readouts_;
  std::vector<int32_t> labels_;  // hover label picture of each group, -1 none
  std::vector<Sprite*> sprites_;  // the page's own pictures (children go with their parents)
  int32_t scroll_offset_ = 0;
  uint8_t shown_ = 0;
};
