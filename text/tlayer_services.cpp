// The text layers behind the hook tables of the engine start, the interpreter
// and the message window.
#include "text/tlayer_services.h"

#include "core/vm/vm_services.h"
#include "scene/gfx_render.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "text/tlayer_layer.h"

namespace {

// The message window's layers: white text with a blue outline, no flags.
constexpr uint32_t kMsgWinTextColour = 0xFFFFFF;
constexpr uint32_t kMsgWinOutlineColour = 0x2574FB;

TextLayer* CreateMessageWindowLayer(const MsgWinLayerLayout& m, int32_t fontKind) {
  TextLayerLayout l;
  l.fontKind = fontKind;
  l.id = m.id;
  l.x = m.x;
  l.y = m.y;
  l.width = m.width;
  l.height = m.height;
  l.pitch = m.pitch;
  l.linePitch = m.linePitch;
  l.fontSize = m.size;
  for (int i = 0; i < 4; ++i) {
    l.colours[i] = kMsgWinTextColour;
    l.outlineColours[i] = kMsgWinOutlineColour;
  }
  if (m.rubySize != 0) {
    l.rubyOn = 1;
    l.rubySize = m.rubySize;
    l.rubyOffset = m.rubyOffset;
  }
  if (Txt_AddLayer(l, 0, 1) < 0) return nullptr;
  return Txt_FindLayer(m.id);
}

}  // namespace

void Txt_InstallServices() {
  // The typewriter reveals step once per drawn frame, in the renderer's pre-work.
  Dx_RenderHooks().txtUpdateReveals = Txt_UpdateReveals;

  VmServices& v = g_VmServices;
  v.txtFinishAllReveals = Txt_FinishAllReveals;
  v.txtAnyRevealRunning = Txt_AnyRevealRunning;

  MsgWinServices& m = g_MsgWinServices;
  m.createLayer = CreateMessageWindowLayer;
  m.removeLayer = Txt_RemoveLayer;
  m.clearLayer = Txt_ClearLayer;
  m.putString = [](TextLayer* layer, const char* text) { return int32_t{Txt_PutString(layer, text)}; };
  m.setLayerVisible = Txt_SetLayerVisible;
  m.setLayerAlpha = Txt_SetLayerAlpha;
  m.setLayerPosition = Txt_SetLayerPosition;
  m.setLayerFont = [](TextLayer* layer, int32_t fontKind) { return Txt_SetLayerFont(layer, fontKind) != 0; };
  m.hideForReveal = Txt_HideForReveal;
  m.revealRunning = [](TextLayer* layer) { return layer != nullptr && layer->reveal.running; };
  m.stepReveal = [](TextLayer* layer) {
    if (layer) Txt_StepReveal(layer, &layer->reveal);
  };
  m.finishReveal = [](TextLayer* layer) {
    if (layer && Txt_IsStarted()) layer->reveal.Finish();
  };
}
