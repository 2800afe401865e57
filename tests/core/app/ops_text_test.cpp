// Text-layer instructions (group 0x0300) assembled into scripts and run
// through the interpreter on the real text layers.
#include "core/app/ops_text.h"

#include "text/font_face.h"
#include "tests/core/app/ops_sprite_fixture.h"

namespace ops_text_test {

using namespace Asm;
using opstest::LayerText;
using opstest::OpsTest;

// Builds text-layer scripts, runs them through the interpreter and then reads the TextLayer
// objects directly, without graphics. Most scripts create layer 20 through OpsText::Create and
// edit it by number, with answers copied from the result register into g_VarBank1. Creation
// answers with the layer's number, or -1 when it is refused. Layers outlive the script that made
// them, so a test can load a second script and go on with the same ones. Bad supplies an operand
// of a reference kind that the interpreter does not know.
AsmOperand Bad() { return Raw(Vm_MakeRef(9, 1)); }

class OpsText : public OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    Start(false);
  }
  // id 20 at (100, 200), 400 x 100, 16-pixel kind-9 glyphs, pitch 16, line pitch 20.
  static void Create(CScriptBuilder& b, int32_t id = 20) {
    b.Emit(kOpTxtCreate, {Imm(id), Imm(100), Imm(200), Imm(400), Imm(100), Imm(16), Imm(16), Imm(20),
                          Raw(0x112233), Imm(opstest::kBlockKind)});
  }
};

TEST_F(OpsText, CreatePutAndEditALayer) {
  CScriptBuilder b;
  Create(b);
  b.Emit(kOpAssign, {B1(0), Res()});
  b.Emit(kOpTxtPutString, {Imm(20), Text("AB")});
  b.Emit(kOpTxtPutNumber, {Imm(20), Imm(-7)});
  b.Emit(kOpTxtBackspace, {Imm(20)});
  // Column 10 of row 1 is cell columns + 10, because the rows lie one after another in a single
  // array. Putting C there moves the cursor on to columns + 11.
  b.Emit(kOpTxtCursor, {Imm(20), Imm(10), Imm(1)});
  b.Emit(kOpTxtPutString, {Imm(20), Text("C")});
  b.Emit(kOpTxtPosition, {Imm(20), Imm(30), Imm(40)});
  b.Emit(kOpTxtVisible, {Imm(20), Imm(0)});
  b.Emit(kOpTxtFlags, {Imm(20), Imm(int32_t(kTxtFlagNoLineEndRules))});
  b.Emit(kOpTxtColours, {Imm(20), Imm(1), Imm(2), Imm(3), Imm(4)});
  b.Emit(kOpTxtShadow, {Imm(20), Imm(0x445566)});
  b.Emit(kOpTxtRuby, {Imm(20), Imm(8), Imm(10)});
  Load(b);
  // The level is set before Run because creation stores it in the layer as its owner.
  g_ScriptLevel = 2;
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 20);
  TextLayer* l = Txt_FindLayer(20);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->ownerKey, 2) << "the level that made it";
  EXPECT_EQ(l->systemFlag, 0);
  EXPECT_EQ(l->x, 30);
  EXPECT_EQ(l->y, 40);
  EXPECT_EQ(l->visible, 0);
  EXPECT_EQ(l->flags, kTxtFlagNoLineEndRules);
  EXPECT_EQ(l->colours[0], 1u);
  EXPECT_EQ(l->colours[3], 4u);
  for (uint32_t c : l->outlineColours) EXPECT_EQ(c, 0x445566u);
  EXPECT_EQ(l->rubyOn, 1);
  EXPECT_EQ(l->rubySize, 8);
  // "AB", full-width minus, the 7 taken back; "C" at column 10 of row 1.
  EXPECT_EQ(l->text[0], 'A');
  EXPECT_EQ(l->text[1], 'B');
  // The array holds one byte per cell, so the two-byte minus fills cells 2 and 3 and the digit
  // stood in cell 4.
  EXPECT_EQ(l->text[2], 0x81);
  EXPECT_EQ(l->text[3], 0x7C);
  EXPECT_EQ(l->text[4], 0) << "backspace took the digit";
  EXPECT_EQ(l->text[size_t(l->columns + 10)], 'C');
  EXPECT_EQ(l->cursor, l->columns + 11);
}

TEST_F(OpsText, ScriptLayerColoursAndOutline) {
  CScriptBuilder b;
  Create(b, 9);
  Load(b);
  EXPECT_TRUE(Run());
  TextLayer* l = Txt_FindLayer(9);
  ASSERT_NE(l, nullptr);
  for (uint32_t c : l->colours) EXPECT_EQ(c, 0x112233u);
  for (uint32_t c : l->outlineColours) EXPECT_EQ(c, kTxtScriptOutlineColour);
  EXPECT_EQ(l->ownerKey, 0);
  CScriptBuilder c;
  c.Emit(kOpTxtColour, {Imm(9), Imm(0xABCDEF)});
  // Puts a character first so that the cursor has left 0 and the clear has something to undo.
  c.Emit(kOpTxtPutString, {Imm(9), Text("x")});
  c.Emit(kOpTxtClear, {Imm(9)});
  Load(c);
  EXPECT_TRUE(Run());
  for (uint32_t v : l->colours) EXPECT_EQ(v, 0xABCDEFu);
  EXPECT_EQ(l->cursor, 0);
}

TEST_F(OpsText, RemovingEveryLayerSparesTheMessageWindowsOwn) {
  TextLayerLayout own;
  own.id = 2;
  own.fontKind = opstest::kBlockKind;
  own.width = 200;
  own.height = 40;
  own.pitch = 16;
  own.linePitch = 20;
  own.fontSize = 16;
  // The window's layer is added directly, with 1 as the last argument, which sets it apart from
  // layers made by scripts; those carry a system flag of 0.
  ASSERT_EQ(Txt_AddLayer(own, 0, 1), 2);
  TextLayer* window = Txt_FindLayer(2);
  CScriptBuilder b;
  Create(b, 30);
  Create(b, 31);
  Create(b, 2);  // a script layer may not replace the window's
  // Reads the answer of the refused creation of layer 2, before the removal that follows can touch
  // the register.
  b.Emit(kOpAssign, {B1(0), Res()});
  b.Emit(kOpTxtRemove, {Imm(30)});
  Load(b);
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], -1);
  EXPECT_EQ(Txt_FindLayer(30), nullptr);
  EXPECT_NE(Txt_FindLayer(31), nullptr);
  CScriptBuilder all;
  all.Emit(kOpTxtRemove, {Imm(2)});   // the window's layer by id: stays
  // The number -1 stands for every layer a script may remove, so 31 goes and the window's layer
  // stays.
  all.Emit(kOpTxtRemove, {Imm(-1)});
  Load(all);
  EXPECT_TRUE(Run());
  EXPECT_EQ(Txt_FindLayer(31), nullptr);
  // Comparing the pointer shows that it is still the same object and not a new layer under the
  // same number.
  EXPECT_EQ(Txt_FindLayer(2), window);
  EXPECT_EQ(Txt_LayerCount(), 1);
}

TEST_F(OpsText, TheTableHoldsAtMost127Layers) {
  CScriptBuilder b;
  // The numbers run from 10 to 10 + 127 - 1 = 136, so the last creation that fits answers 136.
  for (int32_t id = 10; id < 10 + kTxtMaxLayers; ++id) Create(b, id);
  b.Emit(kOpAssign, {B1(0), Res()});
  // Number 500 is not in use, so it would need a place of its own and cannot pass as a
  // replacement.
  Create(b, 500);
  b.Emit(kOpAssign, {B1(1), Res()});
  Load(b);
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 10 + kTxtMaxLayers - 1);
  EXPECT_EQ(g_VarBank1[1], -1);
  EXPECT_EQ(Txt_LayerCount(), kTxtMaxLayers);
}

TEST_F(OpsText, RevealWaitsAndReadFlags) {
  CScriptBuilder b;
  // Makes room for 16 read flags, which takes in the numbers 5 and 6 used below.
  b.SetReadFlagCount(16);
  Create(b);
  b.Emit(kOpTxtPutString, {Imm(20), Text("ABC")});
  b.Emit(kOpTxtReveal, {Imm(20), Imm(1)});
  b.Emit(kOpTxtReveal, {Imm(20), Imm(0)});
  b.Emit(kOpTxtReadFlag, {Imm(5)});
  b.Emit(kOpAssign, {B1(0), Res()});
  b.Emit(kOpTxtReadFlag, {Imm(6)});
  b.Emit(kOpAssign, {B1(1), Res()});
  Load(b);
  // Flag 5 is set from outside the script and 6 is left clear, so the script has to read 1 and
  // then 0.
  Sav_SetReadFlag(5);
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitTextReveal);
  TextLayer* l = Txt_FindLayer(20);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->reveal.running);
  // No frame driver runs here, so the test ends the reveal and clears the wait itself; the next
  // Run then goes on behind the reveal instruction.
  l->reveal.Finish();
  g_WaitState = kWaitNone;
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitOneFrame) << "run 0: one frame, no reveal";
  EXPECT_FALSE(l->reveal.running);
  g_WaitState = kWaitNone;
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_VarBank1[1], 0);
}

TEST_F(OpsText, GlobalFontIsKeptForTheSnapshot) {
  CScriptBuilder b;
  b.Emit(kOpTxtGlobalFont, {Imm(opstest::kBlockKind), Imm(16)});
  Load(b);
  EXPECT_TRUE(Run());
  // Start set both values to 0, so what is read here comes from the instruction.
  EXPECT_EQ(g_ScriptGlobalFontKind, opstest::kBlockKind);
  EXPECT_EQ(g_ScriptGlobalFontSize, 16);
}

TEST_F(OpsText, InvalidOperandKindsReadAsZeroAndTextPastThePoolPutsNothing) {
  CScriptBuilder b;
  Create(b);
  b.Emit(kOpTxtPosition, {Imm(20), Bad(), Imm(55)});
  // This offset, 134217727, lies far past the script's text, so nothing is put and the cursor
  // stays at 0.
  b.Emit(kOpTxtPutString, {Imm(20), Raw(0x7FFFFFF)});
  b.Emit(kOpTxtVisible, {Bad(), Imm(0)});  // layer 0: none
  b.Emit(kOpAssign, {B1(0), Imm(1)});
  Load(b);
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 1) << "nothing halted";
  TextLayer* l = Txt_FindLayer(20);
  ASSERT_NE(l, nullptr);
  // Create placed the layer at x 100, so the 0 was written by the position instruction with its
  // bad operand.
  EXPECT_EQ(l->x, 0);
  EXPECT_EQ(l->y, 55);
  EXPECT_EQ(l->cursor, 0);
  EXPECT_EQ(l->visible, 1);
}

}  // namespace ops_text_test
