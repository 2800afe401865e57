#pragma once
// The choice list (one instance, g_ChoiceList): up to 254 lines of text,
// each on its own background image, stacked and centred on the screen. The
// pointer or the arrow keys move a highlight over the lines; a click or
// Enter/Space chooses one and gives its value (the script's jump target)
// back. Its hit region has priority 15, level 0, owner kind 1.
//
// The line texts are used in place (the script's text pool outlives the
// list). Glyphs are registered glyph sprites of font kind 1 at the default
// size (owner key 0, so they draw over the backgrounds at layer 25).
//
// Main thread only.
#include <cstdint>

#include "ui/ui_regions.h"

struct Sprite;
struct GlyphSprite;

inline constexpr int32_t kChoiceLines = 254;
inline constexpr int32_t kChoiceSlots = 255;
inline constexpr int32_t kChoiceLayer = 25;
inline constexpr int32_t kChoiceRegionPriority = 15;
inline constexpr int32_t kChoiceGap = 4;
inline constexpr uint32_t kChoiceEdgeColour = 0x513974;

// The script's choice style. Names are definition names and sound names (null: none).
struct ChoiceStyle {
  const char* hoverBackground = nullptr;
  const char* background = nullptr;
  uint32_t normalColour = 0xFFFFFF, hoverColour = 0xFFFF00, chosenColour = 0xFF8000, fourthColour = 0;
  const char* openSound = nullptr;
  const char* moveSound = nullptr;
  const char* chooseSound = nullptr;
};

class CTextBrunch final : public HitOwner {
 public:
  CTextBrunch();
  ~CTextBrunch() override;

  // Copies the style; the list counts as not open. 1.
  int32_t SetStyle(const ChoiceStyle& style);
  // The new line's index; 0 (nothing added) when the list is full or the
  // lines would no longer fit on the screen.
  int32_t AddChoice(const char* text, int32_t value);
  void Open();
  void Close();
  // Enter/Space: the hovered line's value; arrows move the highlight; -1.
  int32_t OnKey(int32_t key);
  // -2: line 0 when none is hovered; -1: none.
  void SetHover(int32_t line) override;
  // -2 the hovered line: its value, -1 when none.
  int32_t Choose(int32_t line) override;
  void FreeLines();

  int32_t HoveredItem() const override { return hovered_; }

  // --- read-outs --------------------------------------------------------------------
  bool IsOpen() const { return open_; }
  int32_t Count() const { return count_; }
  int32_t Value(int32_t line) const { return line >= 0 && line < count_ ? values_[line] : -1; }
  const HitRect* LineRect(int32_t line) const { return line >= 0 && line < count_ ? &rects_[line] : nullptr; }
  int32_t LineHeight() const { return line_height_; }
  int32_t LineWidth() const { return line_width_; }
  int32_t GlyphCount(int32_t line) const;
  GlyphSprite* Glyph(int32_t line, int32_t i) const;
  Sprite* Background(int32_t line) const { return line >= 0 && line < count_ ? backgrounds_[line] : nullptr; }
  Sprite* HoverBackground(int32_t line) const { return line >= 0 && line < count_ ? hover_backgrounds_[line] : nullptr; }
  CHitRegion* Region() const { return region_; }

 private:
  struct Line {
    GlyphSprite** glyphs = nullptr;  // null-terminated
    int32_t count = 0;
    int32_t width = 0;
    int32_t fontHeight = 0;
  };
  void Highlight(int32_t from, int32_t to);
  void Colour(int32_t line, uint32_t colour);
  void ShowLine(int32_t line, bool on);
  void Layout(int32_t top, int32_t gap);
  static void PlaySound(const char* name);

  HitRect area_{0, 0, 1024, 614};
  const char* texts_[kChoiceSlots] = {};
  HitRect rects_[kChoiceSlots] = {};
  int32_t values_[kChoiceSlots] = {};
  Line lines_[kChoiceSlots] = {};
  int32_t count_ = 0;
  Sprite* hover_backgrounds_[kChoiceSlots] = {};
  Sprite* backgrounds_[kChoiceSlots] = {};
  ChoiceStyle style_;
  char hover_background_name_[32] = {}, background_name_[32] = {};
  char sounds_[3][32] = {};
  int32_t line_width_ = 0, line_height_ = 0;
  CHitRegion* region_ = nullptr;
  int32_t hovered_ = -1;
  bool open_ = false;
};
