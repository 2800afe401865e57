// The message window's own text layers.
#include "text/tlayer_services.h"

#include "text/msgwin_window.h"
#include "text/tlayer_layer.h"

namespace {

// The message window's layers: white text with a blue outline, no flags.
constexpr uint32_t kMsgWinTextColour = 0xFFFFFF;
constexpr uint32_t kMsgWinOutlineColour = 0x2574FB;

}  // namespace

TextLayer* Txt_CreateMessageWindowLayer(const MsgWinLayerLayout& m, int32_t fontKind) {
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
