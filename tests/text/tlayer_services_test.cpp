// The text layers behind the message window's services: its five layers are
// system layers the script cannot replace, text goes through them, and the
// window's reveal wait ends when the layer's reveal does.
#include "core/app/app_wiring.h"
#include "text/tlayer_services.h"

#include <gtest/gtest.h>

#include "core/app/sys_session.h"
#include "core/vm/vm_services.h"
#include "scene/gfx_render.h"
#include "tests/text/tlayer_fixture.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"

namespace {

using namespace tltest;

// Runs the message window, the VM services and the engine hooks on the real text layers, wired in
// once the base fixture is set up. A test acts through one of these tables and checks the result
// through another or through direct Txt_ calls, since they share the same layers and reveals. The
// window's layers carry system flag 1, which sets them apart from script layers when a layer is
// replaced or saved.
class TextServicesTest : public TextLayerFixture {
 protected:
  void SetUp() override {
    TextLayerFixture::SetUp();
    App_WireTextLayers();
  }
  void TearDown() override {
    // The window goes before the base fixture does, and the call also runs after tests that
    // created no window.
    MsgWin_Destroy();
    TextLayerFixture::TearDown();
  }
};

TEST_F(TextServicesTest, MessageWindowLayersAreSystemLayers) {
  TextLayer* layer = g_MsgWinServices.createLayer(kMsgWinLayerLayouts[1], kKind);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->id, 1);
  EXPECT_EQ(layer->systemFlag, 1);
  EXPECT_EQ(layer->ownerKey, 0);
  EXPECT_EQ(layer->columns, 52);
  EXPECT_EQ(layer->rows, 3);
  EXPECT_EQ(layer->rubyOn, 1);
  EXPECT_EQ(layer->rubySize, 14);
  EXPECT_EQ(layer->outlineColours[0], 0x2574FBu);
  EXPECT_EQ(Txt_AddLayer(MessageLayout(1), 0, 0), -1) << "a script layer cannot take its place";
  EXPECT_EQ(g_MsgWinServices.putString(layer, SJIS("あい").c_str()), 2);
  EXPECT_FALSE(g_VmServices.txtAnyRevealRunning());
  // Hiding the glyphs starts the reveal. The window and the VM ask about the same state, so
  // finishing reveals through the VM also ends the wait the window sees.
  g_MsgWinServices.hideForReveal(layer);
  EXPECT_TRUE(g_MsgWinServices.revealRunning(layer));
  EXPECT_TRUE(g_VmServices.txtAnyRevealRunning());
  g_VmServices.txtFinishAllReveals();
  EXPECT_FALSE(g_MsgWinServices.revealRunning(layer));
  EXPECT_EQ(layer->glyphs[0]->alpha, 0xFFFFFFFFu);
}

TEST_F(TextServicesTest, TheMessageWindowShowsTextThroughItsLayers) {
  ASSERT_TRUE(MsgWin_Create());
  EXPECT_EQ(Txt_LayerCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Txt_LayerAt(i)->systemFlag, 1);
    EXPECT_EQ(Txt_LayerAt(i)->visible, 0);
  }
  // A sixth layer, without the system flag, gives the save block its single entry.
  Add(MessageLayout(20));
  ASSERT_TRUE(MsgWin_SetText(SJIS("名前").c_str(), SJIS("本文").c_str(), 0, 0));
  TextLayer* text = MsgWin_GetTextLayer(1);
  TextLayer* name = MsgWin_GetTextLayer(0);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(name, nullptr);
  // The window's layer numbers are not layer ids: its number 1 is id 0 and its number 0 is id 4.
  EXPECT_EQ(text->id, 0);
  EXPECT_EQ(name->id, 4);
  EXPECT_EQ(Codes(text), (std::vector<uint16_t>{W("本"), W("文")}));
  const std::vector<uint8_t> block = Txt_SaveLayersBlock();
  EXPECT_EQ(block.size(), 4u + 100 + 21 * 400) << "only the script's layer is saved";
  MsgWin_Destroy();
  EXPECT_EQ(Txt_LayerCount(), 1);
}

TEST_F(TextServicesTest, RevealsStepInTheRenderersFrameWork) {
  g_TextStyleSetting = 60;
  TextLayer* layer = Add(MessageLayout(20));
  Txt_ClearLayer(layer);
  ASSERT_EQ(Put(layer, "ab"), 2);
  Txt_HideForReveal(layer);
  ASSERT_NE(Dx_RenderHooks().txtUpdateReveals, nullptr);
  Dx_RenderHooks().txtUpdateReveals();
  EXPECT_EQ(layer->reveal.clock, 10);
}

TEST_F(TextServicesTest, EngineStartAndStopRunTheTextSystem) {
  // The fixture has already started the system, so it is stopped first; the last line starts it
  // again for TearDown.
  Txt_Shutdown();
  g_EngineHooks.txtStartup();
  EXPECT_TRUE(Txt_IsStarted());
  g_EngineHooks.txtShutdown();
  EXPECT_FALSE(Txt_IsStarted());
  ASSERT_EQ(Txt_Startup(), 1);
}

}  // namespace
