// Instruction group 0x0300: the script's own text layers.
#include "core/app/ops_text.h"

#include <iterator>

#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_script.h"
#include "screens/scr_services.h"
#include "text/font_face.h"
#include "text/tlayer_layer.h"

// Handlers for the script's text-layer instructions, gathered in one table that OpsText_Install
// passes to the VM. A handler decodes its operands with V or U, finds its layer through LayerOf
// when it works on one, calls the matching Txt_ function and returns in.Next() as the place to
// resume. Answers go back through g_ResultRegister, and Op_Reveal pauses the script by writing
// *in.waitState. The two globals here mirror the last global font choice.
int32_t g_ScriptGlobalFontKind = 0;
int32_t g_ScriptGlobalFontSize = 0;

namespace {

using Ip = const uint32_t*;

// A word that does not decode reads as 0: this group never halts.
int32_t V(const VmInstr& in, int i) {
  // The reset after a failed Value drops whatever the failed decode may have left in v.
  int32_t v = 0;
  if (!in.Value(i, &v)) v = 0;
  return v;
}
uint32_t U(const VmInstr& in, int i) { return static_cast<uint32_t>(V(in, i)); }

// Null when no layer has the id. Most handlers pass that null straight on, so the Txt_ functions
// they call must accept it.
TextLayer* LayerOf(const VmInstr& in) { return Txt_FindLayer(V(in, 0)); }

// A level out of range falls back to 0; it is not clamped to the nearest end as
// Op_SpriteFromNameKey does.
int32_t Level() { return (g_ScriptLevel >= 0 && g_ScriptLevel <= kMaxScriptLevel) ? g_ScriptLevel : 0; }

Ip Op_Create(const VmInstr& in) {
  TextLayerLayout l;
  l.id = V(in, 0);
  l.x = V(in, 1);
  l.y = V(in, 2);
  l.width = V(in, 3);
  l.height = V(in, 4);
  l.fontSize = V(in, 5);
  l.pitch = V(in, 6);
  l.linePitch = V(in, 7);
  // The colour is the raw word, whereas Op_Colour and Op_Colours decode theirs through U.
  const uint32_t colour = in.Raw(8);
  l.fontKind = V(in, 9);
  for (int c = 0; c < 4; ++c) {
    l.colours[c] = colour;
    l.outlineColours[c] = kTxtScriptOutlineColour;
  }
  l.flags = 0;
  l.rubyOn = 0;
  // The script needs this answer to address the layer later; -1 means none was made.
  g_ResultRegister = Txt_AddLayer(l, Level(), 0);
  return in.Next();
}

Ip Op_Remove(const VmInstr& in) {
  const int32_t id = V(in, 0);
  // -1 is taken before the lookup, so it can't serve as the id of a layer to remove.
  if (id == -1) {
    Txt_RemoveScriptLayers();
  } else if (TextLayer* layer = Txt_FindLayer(id)) {
    // The message window's own layers stay: it refers to them.
    if (layer->systemFlag == 0) Txt_RemoveLayer(layer);
  }
  return in.Next();
}

Ip Op_Clear(const VmInstr& in) {
  Txt_ClearLayer(LayerOf(in));
  return in.Next();
}

Ip Op_PutString(const VmInstr& in) {
  const char* text = nullptr;
  TextLayer* layer = LayerOf(in);
  // The text is resolved only for an existing layer; a failed or null text puts nothing and the
  // script goes on.
  if (layer && in.Text(1, &text) && text) Txt_PutString(layer, text);
  return in.Next();
}

Ip Op_PutNumber(const VmInstr& in) {
  Txt_PutNumberDefault(LayerOf(in), V(in, 1), true);
  return in.Next();
}

Ip Op_Visible(const VmInstr& in) {
  Txt_SetLayerVisible(LayerOf(in), V(in, 1));
  return in.Next();
}

Ip Op_Cursor(const VmInstr& in) {
  Txt_SetCursor(LayerOf(in), V(in, 1), V(in, 2));
  return in.Next();
}

Ip Op_Backspace(const VmInstr& in) {
  Txt_Backspace(LayerOf(in));
  return in.Next();
}

Ip Op_ReadFlag(const VmInstr& in) {
  g_ResultRegister = Sav_TestReadFlag(U(in, 0)) ? 1 : 0;
  return in.Next();
}

Ip Op_Reveal(const VmInstr& in) {
  // A nonzero operand hides the text first and then waits for the reveal to bring it back; zero
  // only gives up one frame.
  if (V(in, 1) != 0) {
    Txt_HideForReveal(LayerOf(in));
    *in.waitState = kWaitTextReveal;
  } else {
    *in.waitState = kWaitOneFrame;
  }
  return in.Next();
}

Ip Op_GlobalFont(const VmInstr& in) {
  const int32_t kind = V(in, 0);
  const int32_t size = V(in, 1);
  // The globals take exactly the pair passed here, so a later re-selection repeats this call.
  Font_SelectGlobal(kind, size);
  g_ScriptGlobalFontKind = kind;
  g_ScriptGlobalFontSize = size;
  return in.Next();
}

Ip Op_Colour(const VmInstr& in) {
  const uint32_t c = U(in, 1);
  // The setter takes four colours, so a single one is repeated in all four places.
  const uint32_t colours[4] = {c, c, c, c};
  Txt_SetLayerColours(LayerOf(in), colours);
  return in.Next();
}

Ip Op_Colours(const VmInstr& in) {
  const uint32_t colours[4] = {U(in, 1), U(in, 2), U(in, 3), U(in, 4)};
  Txt_SetLayerColours(LayerOf(in), colours);
  return in.Next();
}

Ip Op_Font(const VmInstr& in) {
  Txt_SetLayerFont(LayerOf(in), V(in, 1));
  return in.Next();
}

Ip Op_Flags(const VmInstr& in) {
  Txt_SetLayerStyleFlags(LayerOf(in), U(in, 1));
  return in.Next();
}

Ip Op_Shadow(const VmInstr& in) {
  const uint32_t c = U(in, 1);
  const uint32_t colours[4] = {c, c, c, c};
  Txt_SetLayerShadowColours(LayerOf(in), colours);
  return in.Next();
}

Ip Op_Shadows(const VmInstr& in) {
  const uint32_t colours[4] = {U(in, 1), U(in, 2), U(in, 3), U(in, 4)};
  Txt_SetLayerShadowColours(LayerOf(in), colours);
  return in.Next();
}

Ip Op_Position(const VmInstr& in) {
  Txt_SetLayerPosition(LayerOf(in), V(in, 1), V(in, 2));
  return in.Next();
}

Ip Op_Ruby(const VmInstr& in) {
  // The layer is tested here before the call, and the two sizes are decoded only when it exists.
  if (TextLayer* layer = LayerOf(in)) Txt_SetRubyFont(layer, V(in, 1), V(in, 2));
  return in.Next();
}

const VmOpEntry kOps[] = {
    {kOpTxtCreate, Op_Create},       {kOpTxtRemove, Op_Remove},     {kOpTxtClear, Op_Clear},
    {kOpTxtPutString, Op_PutString}, {kOpTxtPutNumber, Op_PutNumber}, {kOpTxtVisible, Op_Visible},
    {kOpTxtCursor, Op_Cursor},       {kOpTxtBackspace, Op_Backspace}, {kOpTxtReadFlag, Op_ReadFlag},
    {kOpTxtReveal, Op_Reveal},       {kOpTxtGlobalFont, Op_GlobalFont}, {kOpTxtColour, Op_Colour},
    {kOpTxtColours, Op_Colours},     {kOpTxtFont, Op_Font},         {kOpTxtFlags, Op_Flags},
    {kOpTxtShadow, Op_Shadow},       {kOpTxtShadows, Op_Shadows},   {kOpTxtPosition, Op_Position},
    {kOpTxtRuby, Op_Ruby},
};

}  // namespace

// The row count comes from the array itself, so a new instruction needs only its row in kOps.
void OpsText_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
