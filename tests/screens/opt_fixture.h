#pragma once
// The option screen on the headless device: the graphics front end, the text
// system and the system data of OpsTest, the screen's pictures painted by
// the art writer (tools/sys_art.h) into the game folder, and a font for the
// text page's sample line.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/base/cfg_config.h"
#include "core/app/input_route.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_services.h"
#include "platform/plat_text.h"
#include "scene/draw_list.h"
#include "scene/gfx_front.h"
#include "screens/opt_pages.h"
#include "screens/opt_screen.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/thum_file.h"
#include "text/font_data.h"
#include "tools/font_writer.h"
#include "tools/sys_art.h"
#include "ui/ui_button.h"
#include "ui/ui_regions.h"
#include "ui/ui_slider.h"

namespace opttest {

inline constexpr char kSampleUtf8[] = "ミルトン☆こもれびがっき";

// A prerendered font of the given size: ASCII as solid blocks and the sample
// line's characters as hollow squares with a bar whose height follows the
// character, so the line shows which glyph is where.
inline std::vector<uint8_t> SampleFont(int size) {
  CFontDataWriter w(size);
  for (uint16_t c = 0x21; c < 0x7F; ++c)
    w.Add(c, std::vector<uint8_t>(static_cast<size_t>(w.CellWidthOf(c)) * size, 255));
  const std::string sjis = SJIS(kSampleUtf8);
  std::set<uint16_t> codes;
  for (size_t i = 0; i + 1 < sjis.size(); i += 2)
    codes.insert(static_cast<uint16_t>(uint8_t(sjis[i]) | (uint8_t(sjis[i + 1]) << 8)));
  for (uint16_t code : codes) {
    const int width = w.CellWidthOf(code);
    std::vector<uint8_t> px(static_cast<size_t>(width) * size, 0);
    const int bar = 3 + (code >> 8) % (size - 8);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < width; ++x) {
        const bool edge = x < 2 || y < 2 || x >= width - 2 || y >= size - 2;
        const bool inBar = x >= width / 2 - 2 && x < width / 2 + 2 && y >= size - 2 - bar;
        if (edge || inBar) px[static_cast<size_t>(y) * width + x] = 255;
      }
    w.Add(code, px);
  }
  w.AddDashPieces();
  return w.Serialize();
}

// The message window's font files with the sample line's characters in the
// first (the sample's font kind for text style 0).
inline bool LoadSampleFonts() {
  Font_FreePrerenderedData();
  return Font_LoadPrerenderedDataWith([](const std::string& name, std::vector<uint8_t>& out) {
    if (name == "fontdata.005") {
      out = SampleFont(28);
      return FontDataRead::Found;
    }
    static const struct {
      const char* name;
      int size;
    } kOthers[] = {{"fontdata.006", 42}, {"fontdata.007", 100}, {"fontdata.008", 26}, {"fontdata.009", 16}};
    for (const auto& f : kOthers) {
      if (name == f.name) {
        out = opstest::BlockFont(f.size);
        return FontDataRead::Found;
      }
    }
    return FontDataRead::Missing;
  });
}

// A question the test answers: ask gives `askAnswer`, answer gives `answer`.
struct FakeDialog {
  static inline int32_t askAnswer = 0;
  static inline int32_t answer = 0;
  static inline int32_t asked = 0;
  static inline int32_t askedType = 0;
  static inline int32_t askedLevel = -1;
  static inline int32_t closed = 0;
  static void Install() {
    askAnswer = answer = asked = askedType = closed = 0;
    askedLevel = -1;
    OptConfirmServices& c = Opt_ConfirmServices();
    c.ask = [](int32_t type, int32_t level, bool) {
      ++asked;
      askedType = type;
      askedLevel = level;
      return askAnswer;
    };
    c.answer = [] { return answer; };
    c.close = [] { ++closed; };
  }
};

class OptScreenTest : public opstest::OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    Start(true);
    for (const SysArtPicture& p : SysArt_OptionScreenPictures())
      WriteImage(p.name, p.picture.width, p.picture.height, p.picture.pixels);
    ASSERT_TRUE(LoadSampleFonts());
    App_WireScreens();
    // The animation ends report the buttons' states back.
    App_WireWidgets();
    Opt_ResetConfirmServices();
    saved_mode_ = g_GameSettings.gamemode;
    g_GameSettings.gamemode = 0;
    Hit_ResetAll();
  }
  void TearDown() override {
    Opt_Destroy();
    Opt_ResetConfirmServices();
    Ui_ButtonServices() = ButtonServices{};
    g_GameSettings.gamemode = saved_mode_;
    Hit_FreeAll();
    Inp_ResetServices();
    Sav_SetFieldDefaults();
    OpsTest::TearDown();
  }

  // The screen made and opened at level 1 over a message page (wait 1).
  void Open() {
    ASSERT_TRUE(Opt_Create());
    ASSERT_TRUE(Opt_Open(1, kWaitMessagePage));
  }
  static COptionPage* Page(int32_t p) { return g_OptionScreen ? g_OptionScreen->Page(p) : nullptr; }
  static COptionTextPage* TextPage() { return static_cast<COptionTextPage*>(Page(1)); }
  static CButton* Group(int32_t page, int32_t g) { return Page(page) ? Page(page)->Group(g) : nullptr; }
  static CScrollBar* Slider(int32_t page, int32_t s) { return Page(page) ? Page(page)->Slider(s) : nullptr; }
  // The face of a one-of row's choice shows its selected look.
  static bool ShowsSelected(int32_t page, int32_t g, int32_t c) {
    const OptRow* row = Page(page) ? Page(page)->Row(g) : nullptr;
    if (!row || !row->faces[c]) return false;
    const int32_t face = c % optlayout::kFaces;
    return row->faces[c]->state.srcY == optlayout::FaceSrcY(face) + optlayout::kFaceSelectedDy &&
           row->markers[c] && (row->markers[c]->state.show & kSprShowSelf) != 0;
  }
  // The digits a readout shows ("" for a hidden pair), hundreds first.
  static std::string Readout(int32_t page, int32_t s) {
    const OptReadout* r = Page(page) ? Page(page)->Readout(s) : nullptr;
    if (!r) return "?";
    std::string out;
    for (int32_t pair = 0; pair < 3; ++pair) {
      const Sprite* a = r->sprites[2 * pair];
      if (!a || (a->state.show & kSprShowSelf) == 0) continue;
      for (int32_t d = 0; d < 10; ++d)
        if (a->state.srcX == optlayout::DigitSrcX(d, 0) && a->state.srcY == optlayout::DigitSrcY(d)) {
          out += char('0' + d);
          break;
        }
    }
    return out;
  }
  // Frames drawn with the draw list, the screen updated before each.
  static void Frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      Opt_Update();
      Gfx_CommitFrame(0);
    }
  }
  static std::vector<uint32_t> QuarterScreen() {
    const std::vector<uint32_t> area = GameArea(ReadBack());
    int w = 0, h = 0;
    return vstest::QuarterGameArea(area, &w, &h);
  }

  int32_t saved_mode_ = 0;
};

}  // namespace opttest
