// [SECTION] operands
// [SECTION] builder
// [SECTION] files
// [SECTION] text form
#include "tools/script_asm.h"

#include <cctype>
#include <cstring>
#include <sstream>

#include "core/base/data_keys.h"
#include "core/base/sys_util.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_value.h"
#include "platform/plat_text.h"
#include "tools/script_mnemonics.h"
#include "tools/tool_common.h"

// [SECTION] operands
namespace {

// A reference word keeps 28 bits for its signed payload, so values run from -134217728 to
// 134217727.
constexpr int32_t kPayloadMin = -(1 << 27);
constexpr int32_t kPayloadMax = (1 << 27) - 1;

// Packs a kind and a value into one operand word. There is no way to fail here, so a bad value
// only leaves a mark in name, which Emit turns into an error with its line.
AsmOperand Ref(uint32_t kind, int32_t v) {
  AsmOperand o;
  o.word = Vm_MakeRef(kind, v);
  // An out-of-range payload cannot be encoded; keep the wish to report it.
  if (v < kPayloadMin || v > kPayloadMax) o.name = "\x01range";
  return o;
}

// An operand known only by name; its word is worked out later, by Emit for files and texts and by
// Build for labels.
AsmOperand Named(AsmOperand::Kind kind, const std::string& name) {
  AsmOperand o;
  o.kind = kind;
  o.name = name;
  return o;
}

}  // namespace

namespace Asm {
AsmOperand Imm(int32_t v) { return Ref(kRefImmediate, v); }
AsmOperand B1(int32_t index) { return Ref(kRefBank1, index); }
AsmOperand B2(int32_t index) { return Ref(kRefBank2, index); }
AsmOperand B3(int32_t index) { return Ref(kRefBank3, index); }
AsmOperand Res() { return Ref(kRefResult, 0); }
// Takes all 32 bits as they are, with no kind added and no range check.
AsmOperand Raw(uint32_t word) {
  AsmOperand o;
  o.word = word;
  return o;
}
// A label can be stored in three ways: as a byte offset in the scenario, as a distance in words
// from the next instruction, or as that byte offset wrapped in an immediate reference.
AsmOperand LabelAt(const std::string& label) { return Named(AsmOperand::kLabelAbs, label); }
AsmOperand LabelRel(const std::string& label) { return Named(AsmOperand::kLabelRel, label); }
AsmOperand LabelImm(const std::string& label) { return Named(AsmOperand::kLabelRef, label); }
// File names and texts are stored byte for byte, so they must already be Shift-JIS here;
// ParseOperand converts them first.
AsmOperand File(const std::string& name) { return Named(AsmOperand::kFileName, name); }
AsmOperand Text(const std::string& sjis) { return Named(AsmOperand::kText, sjis); }
}  // namespace Asm

// [SECTION] builder
CScriptBuilder::CScriptBuilder() : pool_(1, '\0') {}

// A line of 0 or less means there is no source line to name, and the message stays bare.
std::string CScriptBuilder::AtLine(int line, const std::string& what) const {
  return line > 0 ? "line " + std::to_string(line) + ": " + what : what;
}

bool CScriptBuilder::Label(const std::string& name) {
  // Labels are kept as word indexes and turned into byte offsets in Build. A second definition
  // leaves the first in place, and the recorded error makes Build fail even if the caller ignores
  // the result.
  if (!labels_.emplace(name, words_.size()).second) {
    errors_.push_back(AtLine(line_, "label defined twice: " + name));
    return false;
  }
  return true;
}

// The byte offset of the next word to be emitted; after three words it is the header size plus 12.
uint32_t CScriptBuilder::Here() const { return kScriptHeaderBytes + static_cast<uint32_t>(words_.size() * 4); }

void CScriptBuilder::Emit(uint32_t opcode, std::initializer_list<AsmOperand> operands) {
  Emit(opcode, std::vector<AsmOperand>(operands));
}

void CScriptBuilder::Emit(uint32_t opcode, const std::vector<AsmOperand>& operands) {
  // The low byte of an opcode counts the instruction's words, itself included, so 3 there means
  // two operands. A mismatch is only recorded and the words still go out, so that further errors
  // can be gathered; Build then refuses the result.
  if ((opcode & 0xFFu) != operands.size() + 1) {
    std::ostringstream m;
    m << "opcode 0x" << std::hex << opcode << " takes " << std::dec << ((opcode & 0xFFu) ? (opcode & 0xFFu) - 1 : 0)
      << " operands, given " << operands.size();
    errors_.push_back(AtLine(line_, m.str()));
  }
  // Taken before anything is pushed: with 10 words present and two operands the next instruction
  // starts at word 13. Relative labels count from there.
  const size_t next = words_.size() + 1 + operands.size();
  words_.push_back(opcode);
  for (const AsmOperand& o : operands) {
    switch (o.kind) {
      case AsmOperand::kWord:
        // This is the mark Ref leaves on a value it could not encode.
        if (o.name == "\x01range") errors_.push_back(AtLine(line_, "operand does not fit in 28 bits"));
        words_.push_back(o.word);
        break;
      case AsmOperand::kFileName:
        words_.push_back(FileIndex(o.name));
        break;
      case AsmOperand::kText:
        words_.push_back(TextOffset(o.name));
        break;
      default:
        // A label may be defined further down, so its word is held with a 0 and filled in by
        // Build. The line is stored along because the current one will have moved on by then.
        fixups_.push_back(Fixup{words_.size(), next, o, line_});
        words_.push_back(0);
        break;
    }
  }
}

// Plain words go in unchecked: no operand count is compared and no label is resolved.
void CScriptBuilder::EmitWords(std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) words_.push_back(w);
}

// Gives each distinct name one number, counted from 1 in order of first use.
uint32_t CScriptBuilder::FileIndex(const std::string& name) {
  auto it = fileIndex_.find(name);
  if (it != fileIndex_.end()) return it->second;
  // A record must keep room for a closing NUL. A refused name still gets a number so that assembly
  // can go on; Build stops on the error before it would copy the name into its record.
  if (name.size() >= kFileNameRecordBytes || name.find('\0') != std::string::npos) {
    errors_.push_back(AtLine(line_, "file name longer than 31 bytes: " + name));
  }
  files_.push_back(name);
  const uint32_t n = static_cast<uint32_t>(files_.size());
  fileIndex_.emplace(name, n);
  return n;
}

// Equal texts share one place in the pool. The pool begins with a single NUL, so the first text
// lies at 1; if that is AB, the next one lies at 1 + 2 + 1 = 4.
uint32_t CScriptBuilder::TextOffset(const std::string& sjis) {
  auto it = textOffset_.find(sjis);
  if (it != textOffset_.end()) return it->second;
  const uint32_t at = static_cast<uint32_t>(pool_.size());
  // A NUL inside would cut the text short where the engine reads it.
  pool_.append(sjis.c_str());
  pool_.push_back('\0');
  textOffset_.emplace(sjis, at);
  return at;
}

// Resolves the labels and lays out the three images. It works on copies of the words and errors,
// so the builder is unchanged and can be added to and built again.
bool CScriptBuilder::Build(ScriptImages* out, std::string* error) const {
  std::vector<std::string> errors = errors_;
  std::vector<uint32_t> words = words_;
  for (const Fixup& f : fixups_) {
    auto it = labels_.find(f.operand.name);
    // The loop goes on after an undefined label so that one build reports them all.
    if (it == labels_.end()) {
      errors.push_back(AtLine(f.line, "undefined label: " + f.operand.name));
      continue;
    }
    const uint32_t offset = kScriptHeaderBytes + static_cast<uint32_t>(it->second * 4);
    switch (f.operand.kind) {
      case AsmOperand::kLabelAbs: words[f.word] = offset; break;
      case AsmOperand::kLabelRel:
        // A label at word 5 seen from an instruction that ends before word 13 gives 5 - 13 = -8,
        // stored as a 32-bit two's complement word.
        words[f.word] = static_cast<uint32_t>(static_cast<int64_t>(it->second) - static_cast<int64_t>(f.nextWord));
        break;
      case AsmOperand::kLabelRef:
        // The immediate's payload is signed, so an offset may use only its positive half.
        if (offset > static_cast<uint32_t>(kPayloadMax)) errors.push_back(AtLine(f.line, "label offset too large: " + f.operand.name));
        words[f.word] = Vm_MakeRef(kRefImmediate, static_cast<int32_t>(offset));
        break;
      default: break;
    }
  }
  // Tested before *out is touched, so a failed build leaves the caller's images as they were. The
  // messages are joined with semicolons.
  if (!errors.empty()) {
    if (error) {
      std::string all;
      for (const std::string& e : errors) all += (all.empty() ? "" : "; ") + e;
      *error = all;
    }
    return false;
  }
  // A label placed after the last instruction points at this word.
  words.push_back(0);  // the trailing zero word halts a script that runs off its end

  out->scenario.assign(kScriptHeaderBytes + words.size() * 4, 0);
  Tool::PutU32(out->scenario, kScriptReadFlagCountOffset, readFlags_);
  for (size_t i = 0; i < words.size(); ++i) Tool::PutU32(out->scenario, kScriptHeaderBytes + i * 4, words[i]);

  // The zero fill ends every name with a NUL. Record i belongs to the number i + 1 that FileIndex
  // gave out.
  out->fileNames.assign(kFileNameHeaderBytes + files_.size() * kFileNameRecordBytes, 0);
  Tool::PutU32(out->fileNames, kFileNameFlagCountOffset, fileFlags_);
  for (size_t i = 0; i < files_.size(); ++i) {
    std::memcpy(out->fileNames.data() + kFileNameHeaderBytes + i * kFileNameRecordBytes, files_[i].data(),
                files_[i].size());
  }

  out->textPool.assign(pool_.begin(), pool_.end());
  // Works in place on the copy, so pool_ keeps the plain text and another Build starts from it
  // again.
  File_XorDescramble(out->textPool.data(), out->textPool.size(), DataKeys::kTextPoolKey);
  return true;
}

// [SECTION] files
bool ScriptAsm_WriteFiles(const ScriptImages& images, const std::string& folder, std::string* error) {
  // An empty folder gets no slash, since that would turn the relative file names into paths from
  // the root.
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  const struct {
    const char* name;
    const std::vector<uint8_t>* bytes;
  } files[] = {{kScenarioFile, &images.scenario}, {kFileNameFile, &images.fileNames}, {kTextPoolFile, &images.textPool}};
  for (const auto& f : files) {
    // Stops at the first file that fails; those written before it stay on disk.
    if (!Tool::WriteFile(base + f.name, *f.bytes)) {
      if (error) *error = "cannot write " + base + f.name;
      return false;
    }
  }
  return true;
}

// Hands the VM the same three images that ScriptAsm_WriteFiles saves, without going through the
// disk.
int ScriptAsm_LoadIntoVm(const ScriptImages& images) {
  return Vm_SetScriptImages(images.scenario.data(), images.scenario.size(), images.fileNames.data(),
                            images.fileNames.size(), images.textPool.data(), images.textPool.size(), true);
}

// [SECTION] text form
namespace {

using Tool::ParseInt;

// Splits a line into tokens: whitespace and commas separate, a double-quoted
// string (with \" and \\) stays one token including its prefix (text"...").
// A backslash is a Shift-JIS trail byte only in the stored text, never in the
// UTF-8 source, so scanning bytes is safe here.
bool Tokenize(const std::string& line, std::vector<std::string>* tokens, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // Only a semicolon outside quotes gets here, as the loop below takes in quoted text whole.
    if (c == ';') break;
    // Commas count as blanks, so several in a row make no empty operand.
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      ++i;
      continue;
    }
    std::string tok;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != ',' &&
           line[i] != ';') {
      if (line[i] == '"') {
        // The quotes stay in the token, so that QuotedBody can tell text"12" from the number 12.
        tok.push_back('"');
        ++i;
        bool closed = false;
        while (i < line.size()) {
          // Only \" and \\ are the assembler's: every other backslash is kept,
          // so the text layers' escape codes (\n, \F, ...) pass through.
          if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
            tok.push_back(line[i + 1]);
            i += 2;
            continue;
          }
          if (line[i] == '"') {
            closed = true;
            ++i;
            break;
          }
          tok.push_back(line[i++]);
        }
        if (!closed) {
          *error = "unterminated string";
          return false;
        }
        tok.push_back('"');
        // The token goes on after the closing quote until a blank, comma or semicolon ends it.
        continue;
      }
      tok.push_back(line[i++]);
    }
    tokens->push_back(tok);
  }
  return true;
}

bool QuotedBody(const std::string& tok, const std::string& prefix, std::string* body) {
  // The length test keeps one quote from serving as both the opening and the closing one: text"
  // has 5 characters and needs 6. An empty text"" passes with an empty body.
  if (tok.size() < prefix.size() + 2 || tok.compare(0, prefix.size(), prefix) != 0 || tok[prefix.size()] != '"' ||
      tok.back() != '"') {
    return false;
  }
  *body = tok.substr(prefix.size() + 1, tok.size() - prefix.size() - 2);
  return true;
}

bool ToSjis(const std::string& utf8, std::string* sjis, std::string* error) {
  if (!Plat_Utf8ToSjis(utf8, sjis)) {
    *error = "text cannot be stored as Shift-JIS: " + utf8;
    return false;
  }
  return true;
}

// Tries the forms with a sign or prefix first and a plain number last. *out is set only on
// success.
bool ParseOperand(const std::string& tok, AsmOperand* out, std::string* error) {
  std::string body;
  int64_t v;
  if (QuotedBody(tok, "text", &body)) {
    std::string sjis;
    if (!ToSjis(body, &sjis, error)) return false;
    *out = Asm::Text(sjis);
    return true;
  }
  if (QuotedBody(tok, "file", &body)) {
    std::string sjis;
    if (!ToSjis(body, &sjis, error)) return false;
    *out = Asm::File(sjis);
    return true;
  }
  if (tok == "res") {
    *out = Asm::Res();
    return true;
  }
  // A sign with no name after it falls through to the error at the end. Whether the label exists
  // is left to Build, since it may be defined later.
  if (tok.size() > 1 && (tok[0] == '@' || tok[0] == '~' || tok[0] == '#')) {
    const std::string name = tok.substr(1);
    *out = tok[0] == '@' ? Asm::LabelAt(name) : tok[0] == '~' ? Asm::LabelRel(name) : Asm::LabelImm(name);
    return true;
  }
  if (tok.size() > 1 && tok[0] == '=') {
    // Parsed in 64 bits and then cut to 32, so =-1 gives the word 0xFFFFFFFF.
    if (!ParseInt(tok.substr(1), &v) || v < INT32_MIN) {
      *error = "bad raw word: " + tok;
      return false;
    }
    *out = Asm::Raw(static_cast<uint32_t>(v));
    return true;
  }
  if (tok.size() > 4 && tok[0] == 'b' && tok[1] >= '1' && tok[1] <= '3' && tok[2] == '[' && tok.back() == ']') {
    // The number lies between the three leading characters and the closing bracket: b2[5] has five
    // characters, so one is taken from position 3.
    if (!ParseInt(tok.substr(3, tok.size() - 4), &v) || v < kPayloadMin || v > kPayloadMax) {
      *error = "bad bank index: " + tok;
      return false;
    }
    const int32_t i = static_cast<int32_t>(v);
    *out = tok[1] == '1' ? Asm::B1(i) : tok[1] == '2' ? Asm::B2(i) : Asm::B3(i);
    return true;
  }
  if (ParseInt(tok, &v)) {
    if (v < kPayloadMin || v > kPayloadMax) {
      *error = "immediate does not fit in 28 bits: " + tok;
      return false;
    }
    *out = Asm::Imm(static_cast<int32_t>(v));
    return true;
  }
  *error = "bad operand: " + tok;
  return false;
}

bool IsLabelName(const std::string& s) {
  // The first character may not be a digit or a dot, which keeps numbers and directives such as
  // .readflags from being labels.
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
  }
  return true;
}

// Handles one line: any number of labels, then at most one directive, data list or instruction.
// The labels go to the builder first, so they mark the place where this line's words will start.
bool AssembleLine(CScriptBuilder& b, std::vector<std::string>& toks, std::string* error) {
  size_t at = 0;
  while (at < toks.size() && toks[at].size() > 1 && toks[at].back() == ':') {
    const std::string name = toks[at].substr(0, toks[at].size() - 1);
    if (!IsLabelName(name)) {
      *error = "bad label name: " + name;
      return false;
    }
    if (!b.Label(name)) {
      *error = "label defined twice: " + name;
      return false;
    }
    ++at;
  }
  // A blank line, or one with labels alone, is complete here.
  if (at >= toks.size()) return true;
  const std::string& m = toks[at++];
  int64_t v;
  if (m == ".readflags" || m == ".fileflags") {
    if (at + 1 != toks.size() || !ParseInt(toks[at], &v) || v < 0) {
      *error = m + " takes one count";
      return false;
    }
    if (m == ".readflags") {
      b.SetReadFlagCount(static_cast<uint32_t>(v));
    } else {
      b.SetFileFlagCount(static_cast<uint32_t>(v));
    }
    return true;
  }
  if (m == "words") {
    for (; at < toks.size(); ++at) {
      if (!ParseInt(toks[at], &v) || v < INT32_MIN) {
        *error = "bad word: " + toks[at];
        return false;
      }
      // Negative values are stored as two's complement, so -1 becomes 0xFFFFFFFF.
      b.EmitWords({static_cast<uint32_t>(v)});
    }
    return true;
  }
  uint32_t opcode = 0;
  // Gives the opcode as a number instead of a mnemonic; its low byte still decides how many
  // operands must follow.
  if (m == "op") {
    if (at >= toks.size() || !ParseInt(toks[at], &v) || v < 0) {
      *error = "op takes an opcode word";
      return false;
    }
    opcode = static_cast<uint32_t>(v);
    ++at;
  } else {
    if (!ScriptMnemonic_Find(m, &opcode)) {
      *error = "unknown instruction: " + m;
      return false;
    }
  }
  std::vector<AsmOperand> ops;
  for (; at < toks.size(); ++at) {
    AsmOperand o;
    if (!ParseOperand(toks[at], &o, error)) return false;
    ops.push_back(o);
  }
  // Emit makes the same check, but here the line is refused before any of its words go out. An
  // opcode whose low byte is 0 never passes, and can only be written with words.
  if ((opcode & 0xFFu) != ops.size() + 1) {
    std::ostringstream s;
    s << m << " takes " << ((opcode & 0xFFu) ? (opcode & 0xFFu) - 1 : 0) << " operands, given " << ops.size();
    *error = s.str();
    return false;
  }
  b.Emit(opcode, ops);
  return true;
}

}  // namespace

// Stops at the first bad line, unlike the builder, which gathers its errors.
bool ScriptAsm_AssembleText(const std::string& source, ScriptImages* out, std::string* error) {
  CScriptBuilder b;
  std::istringstream in(source);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Must come before the line is assembled, since the builder stamps its errors and label fixups
    // with the current line.
    b.SetSourceLine(lineNo);
    // getline leaves the carriage return of a CRLF line in place.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> toks;
    std::string why;
    if (!Tokenize(line, &toks, &why) || !AssembleLine(b, toks, &why)) {
      if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    }
  }
  // Undefined labels come to light only here, once every line has been read.
  return b.Build(out, error);
}
