#pragma once
// The script assembler: builds "scenario.dat", "filename.dat" and
// "textdata.bin" (scrambled with the shared text-pool key) for tests, the
// demo and the command vs-scriptasm.
//
//   CScriptBuilder b;
//   b.Label("top");
//   b.Emit(0x02000203, {Asm::B1(10), Asm::Imm(1)});   // bank1[10] += 1
//   b.Emit(0x01000202, {Asm::LabelAt("top")});        // jump top
//   ScriptImages images;
//   std::string error;
//   if (!b.Build(&images, &error)) ...
//
// Build appends the trailing zero word, so the last instruction is always
// followed by a word that halts. Texts and file names are interned: the same
// string gets the same offset or index. Text offset 0 means "no text", so the
// pool starts with one zero byte.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

struct AsmOperand {
  enum Kind { kWord, kLabelAbs, kLabelRel, kLabelRef, kFileName, kText };
  Kind kind = kWord;
  uint32_t word = 0;  // kWord: the word as it stands
  std::string name;   // label, file name or text (Shift-JIS bytes)
};

namespace Asm {
// ScriptValueRef operands.
AsmOperand Imm(int32_t v);  // payload must fit in 28 bits (checked at Build)
AsmOperand B1(int32_t index);
AsmOperand B2(int32_t index);
AsmOperand B3(int32_t index);
AsmOperand Res();
// Raw words.
AsmOperand Raw(uint32_t word);
AsmOperand LabelAt(const std::string& label);   // byte offset from the script start
AsmOperand LabelRel(const std::string& label);  // signed words from the next instruction
AsmOperand LabelImm(const std::string& label);  // immediate operand holding the byte offset
AsmOperand File(const std::string& name);       // 1-based file-name index
AsmOperand Text(const std::string& sjis);       // text-pool offset
}  // namespace Asm

struct ScriptImages {
  std::vector<uint8_t> scenario;
  std::vector<uint8_t> fileNames;
  std::vector<uint8_t> textPool;  // scrambled, as stored
};

class CScriptBuilder {
 public:
  CScriptBuilder();
  virtual ~CScriptBuilder() = default;

  // Defines a label at the current position; false (and Build fails) when
  // it is defined twice.
  bool Label(const std::string& name);
  // One instruction; the opcode's length byte must equal operands + 1.
  void Emit(uint32_t opcode, std::initializer_list<AsmOperand> operands);
  void Emit(uint32_t opcode, const std::vector<AsmOperand>& operands);
  // Words as they stand (no length check): for malformed scripts in tests.
  void EmitWords(std::initializer_list<uint32_t> words);

  // Interning; usable before the instructions that refer to them.
  uint32_t FileIndex(const std::string& name);
  uint32_t TextOffset(const std::string& sjis);

  void SetReadFlagCount(uint32_t n) { readFlags_ = n; }
  void SetFileFlagCount(uint32_t n) { fileFlags_ = n; }

  // Byte offset of the next instruction.
  uint32_t Here() const;

  // The source line of what is emitted next (the text form sets it), so an
  // error found later, such as an undefined label, names its line.
  void SetSourceLine(int line) { line_ = line; }

  // Resolves labels and lays out the three files. False with *error on an
  // undefined or repeated label, a length mismatch, an immediate that does
  // not fit in 28 bits, or a file name longer than 31 bytes.
  bool Build(ScriptImages* out, std::string* error) const;

 private:
  struct Fixup {
    size_t word;       // index into words_
    size_t nextWord;   // index of the instruction after (relative labels)
    AsmOperand operand;
    int line;          // source line, 0 when built in code
  };
  std::string AtLine(int line, const std::string& what) const;
  std::vector<uint32_t> words_;
  std::vector<Fixup> fixups_;
  std::map<std::string, size_t> labels_;
  std::vector<std::string> errors_;
  std::vector<std::string> files_;
  std::map<std::string, uint32_t> fileIndex_;
  std::string pool_;
  std::map<std::string, uint32_t> textOffset_;
  uint32_t readFlags_ = 0;
  uint32_t fileFlags_ = 0;
  int line_ = 0;
};

// Writes the three files into a folder (each through a temporary file).
bool ScriptAsm_WriteFiles(const ScriptImages& images, const std::string& folder, std::string* error);
// Hands the images to the interpreter (Vm_SetScriptImages); 1 or 0.
int ScriptAsm_LoadIntoVm(const ScriptImages& images);

// The readable text form (see tools/cmd/scriptasm.cpp for the syntax):
// assembles source into images. Texts and file names in the source are UTF-8
// and stored as Shift-JIS. False with *error ("line N: ...").
bool ScriptAsm_AssembleText(const std::string& source, ScriptImages* out, std::string* error);
