// Pixel shaders of the drawing device: a ps_1_1 assembler for the
// instructions the game's programs use, the token decoder, the interpreter
// (the reference) and hand-written kernels for the known programs.
//
// [SECTION] Tokens       - the word layout shared by assembler and decoder
// [SECTION] Assembler    - text to tokens
// [SECTION] Decoder      - tokens to a program, known-program recognition
// [SECTION] Interpreter  - float evaluation, one pixel at a time
// [SECTION] Kernels      - straight-line versions of the known programs
//
// Token words: 0xFFFF0101 (version), then per instruction an opcode word
// (opcode in bits 0-15, following word count in bits 24-27), a destination
// word (bit 31, register type in bits 28-30, write mask in bits 16-19,
// saturate in bit 20, register number in bits 0-10) and source words (bit 31,
// type, swizzle in bits 16-23, two bits per channel, number); "def" carries
// four raw floats after its destination; 0x0000FFFF ends the program.
// Constants are kept as written even outside the -1..1 range of the model;
// only _sat and the final output clamp.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/gpu_internal.h"

// ============================================================================
// [SECTION] Tokens
// ============================================================================
namespace {

// First word of the token stream: the assembler writes it once it has read the ps_1_1 line, and
// GpuShader_Decode refuses a stream that begins with another value.
constexpr uint32_t kVersion = 0xFFFF0101u;
constexpr uint32_t kEnd = 0x0000FFFFu;
// The values go into bits 0-15 of an instruction word and are what GpuShaderInstr keeps in op, so
// the assembler, decoder and interpreter must agree on them.
enum Op : uint16_t { OP_MOV = 1, OP_ADD = 2, OP_SUB = 3, OP_MAD = 4, OP_MUL = 5, OP_DP3 = 8, OP_LRP = 18, OP_TEX = 66, OP_DEF = 81 };
// The number is stored in bits 28-30 of a register word. REG_TEXTURE must stay the greatest,
// because the decoder refuses unknown types by comparing with it.
enum RegType : uint8_t { REG_TEMP = 0, REG_INPUT = 1, REG_CONST = 2, REG_TEXTURE = 3 };
// Two bits per channel, lowest channel first: 0xE4 is 11 10 01 00, so channel 0 reads 0, 1 reads
// 1, 2 reads 2 and 3 reads 3.
constexpr uint8_t kIdentity = 0xE4;  // x y z w

// One row drives both directions: the assembler finds it by name and the decoder by op, and both
// derive the instruction's word count from sources.
struct OpInfo {
  const char* name;
  Op op;
  int sources;
};
// The sources of tex and def stand at 0 because both are handled in branches of their own; def's
// four floats are raw words, not source registers.
constexpr OpInfo kOps[] = {{"mov", OP_MOV, 1}, {"add", OP_ADD, 2}, {"sub", OP_SUB, 2}, {"mad", OP_MAD, 3},
                           {"mul", OP_MUL, 2}, {"dp3", OP_DP3, 2}, {"lrp", OP_LRP, 3}, {"tex", OP_TEX, 0},
                           {"def", OP_DEF, 0}};

// These counts must match the arrays the interpreter indexes (r[2], v[2], t[4] and the program's
// constants), since InterpretPixel does no bounds check of its own. An unknown type gets 0, which
// makes any register number out of range.
int RegLimit(RegType t) {
  switch (t) {
    case REG_TEMP: return 2;
    case REG_INPUT: return 2;
    case REG_CONST: return 8;
    case REG_TEXTURE: return 4;
  }
  return 0;
}

// For example, mov r0.rgb has the mask 7 and gives 0x80070000; mad_sat r0.a has the mask 8 and the
// saturate bit and gives 0x80180000.
uint32_t DestToken(RegType t, int reg, uint32_t mask, bool sat) {
  return 0x80000000u | static_cast<uint32_t>(t) << 28 | (mask & 15) << 16 | (sat ? 1u << 20 : 0) |
         static_cast<uint32_t>(reg);
}
// For example, v0 with the identity swizzle gives 0x90E40000: bit 31, type 1 in bits 28-30, 0xE4
// in bits 16-23 and register 0.
uint32_t SrcToken(RegType t, int reg, uint8_t swizzle) {
  return 0x80000000u | static_cast<uint32_t>(t) << 28 | static_cast<uint32_t>(swizzle) << 16 |
         static_cast<uint32_t>(reg);
}

// ============================================================================
// [SECTION] Assembler
// ============================================================================
std::string Trim(const std::string& s) {
  // The casts to unsigned char matter: std::isspace is undefined for a negative char, which a byte
  // above 127 can be. Text of nothing but blanks ends with a == b and gives an empty string.
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Both namings map to the same index, red or x being 0, in the channel order Unpack gives its
// floats. The -1 for any other letter is relied on by ParseMask and ParseSwizzle to refuse it.
int ChannelIndex(char c) {
  switch (c) {
    case 'r': case 'x': return 0;
    case 'g': case 'y': return 1;
    case 'b': case 'z': return 2;
    case 'a': case 'w': return 3;
    default: return -1;
  }
}

// Splits an operand such as "r0.rgb" into REG_TEMP, 0 and "rgb". The suffix is left unread,
// because it means a write mask on a destination and a swizzle on a source. The outputs may be
// partly written when it returns false, so callers use them only on success. Register letters are
// matched in lower case.
bool ParseRegister(const std::string& text, RegType* type, int* reg, std::string* suffix, std::string* err) {
  std::string s = Trim(text);
  // Two characters are the least a register can have, which also makes reading s[1] below valid.
  if (s.size() < 2) {
    *err = "bad register '" + s + "'";
    return false;
  }
  switch (s[0]) {
    case 'r': *type = REG_TEMP; break;
    case 'v': *type = REG_INPUT; break;
    case 'c': *type = REG_CONST; break;
    case 't': *type = REG_TEXTURE; break;
    default: *err = "bad register '" + s + "'"; return false;
  }
  size_t i = 1;
  int n = 0;
  if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
    *err = "bad register '" + s + "'";
    return false;
  }
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) n = n * 10 + (s[i++] - '0');
  // Checked here so that the assembler emits no register the decoder would refuse, such as r2 or
  // c8.
  if (n >= RegLimit(*type)) {
    *err = "register out of range '" + s + "'";
    return false;
  }
  *reg = n;
  *suffix = "";
  if (i < s.size()) {
    if (s[i] != '.') {
      *err = "bad register '" + s + "'";
      return false;
    }
    *suffix = s.substr(i + 1);
    // "r0." is an error rather than a plain r0: an empty suffix would otherwise be taken by the
    // callers as all four channels.
    if (suffix->empty()) {
      *err = "empty channel list '" + s + "'";
      return false;
    }
  }
  return true;
}

// Sets one bit per named channel, so "ga" gives 2 | 8 = 10 and no suffix gives 15.
bool ParseMask(const std::string& suffix, uint32_t* mask, std::string* err) {
  if (suffix.empty()) {
    *mask = 15;
    return true;
  }
  uint32_t m = 0;
  int last = -1;
  for (char c : suffix) {
    int ch = ChannelIndex(c);
    // One comparison catches three cases: a channel out of order ("gr"), one named twice ("rr"),
    // and an unknown letter, whose -1 is never above last, which itself starts at -1.
    if (ch <= last) {
      *err = "bad write mask '." + suffix + "'";
      return false;
    }
    last = ch;
    m |= 1u << ch;
  }
  *mask = m;
  return true;
}

// Takes no suffix, a single channel, or the full list in order; anything else, "rgb" included, is
// refused.
bool ParseSwizzle(const std::string& suffix, uint8_t* swizzle, std::string* err) {
  if (suffix.empty()) {
    *swizzle = kIdentity;
    return true;
  }
  // A single channel is copied into all four places: "g" gives 1 | 4 | 16 | 64 = 0x55 and "a"
  // gives 0xFF.
  if (suffix.size() == 1) {
    int ch = ChannelIndex(suffix[0]);
    if (ch < 0) {
      *err = "bad swizzle '." + suffix + "'";
      return false;
    }
    *swizzle = static_cast<uint8_t>(ch | ch << 2 | ch << 4 | ch << 6);
    return true;
  }
  if (suffix == "rgba" || suffix == "xyzw") {
    *swizzle = kIdentity;
    return true;
  }
  *err = "unsupported swizzle '." + suffix + "'";
  return false;
}

// Empty operands are kept so that the caller's count or its register parse fails on them: "r0,,"
// gives three entries. Blank text without a comma gives none.
std::vector<std::string> SplitOperands(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ',') {
      out.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!Trim(cur).empty() || !out.empty()) out.push_back(Trim(cur));
  return out;
}

}  // namespace

// Works line by line into a local vector, so *tokens changes only on success, while *errors gets
// the first failure with its line number, or is cleared. Both outputs may be null. A null source
// counts as empty text and fails at the end for want of a version.
bool Gpu_AssembleShader(const char* source, size_t length, std::vector<uint32_t>* tokens, std::string* errors) {
  std::string err;
  std::vector<uint32_t> out;
  bool haveVersion = false;
  size_t pos = 0;
  int lineNo = 0;
  std::string text(source ? source : "", source ? length : 0);
  // Returns false so that each error exit can be a single return statement; lineNo is read at the
  // time of the call.
  auto fail = [&](const std::string& m) {
    if (errors) *errors = "line " + std::to_string(lineNo) + ": " + m;
    return false;
  };
  // The <= lets a text ending in a newline come round once more with an empty line; with no
  // newline at the end, eol is the text's size and pos then moves past it.
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNo;
    // npos is the greatest size_t, so the minimum is the earlier comment mark, or npos when there
    // is neither.
    size_t cmt = std::min(line.find("//"), line.find(';'));
    if (cmt != std::string::npos) line = line.substr(0, cmt);
    line = Trim(line);
    if (line.empty()) {
      if (eol == text.size()) break;
      continue;
    }
    size_t sp = 0;
    while (sp < line.size() && !std::isspace(static_cast<unsigned char>(line[sp]))) ++sp;
    std::string mnem = line.substr(0, sp);
    std::string rest = Trim(line.substr(sp));
    // Only the mnemonic is folded to lower case; the operands keep theirs.
    for (auto& c : mnem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!haveVersion) {
      if (mnem != "ps_1_1" && mnem != "ps.1.1") return fail("expected ps_1_1");
      if (!rest.empty()) return fail("unexpected text after ps_1_1");
      haveVersion = true;
      out.push_back(kVersion);
      continue;
    }
    bool sat = false;
    // The size test leaves a bare "_sat" whole, so it is reported as an unknown instruction
    // instead of becoming an empty name.
    if (mnem.size() > 4 && mnem.compare(mnem.size() - 4, 4, "_sat") == 0) {
      sat = true;
      mnem.resize(mnem.size() - 4);
    }
    const OpInfo* info = nullptr;
    for (const auto& o : kOps)
      if (mnem == o.name) info = &o;
    if (!info) return fail("unknown instruction '" + mnem + "'");
    std::vector<std::string> ops = SplitOperands(rest);
    RegType type;
    int reg;
    std::string suffix;
    if (info->op == OP_DEF) {
      if (sat || ops.size() != 5) return fail("def needs a constant register and four values");
      // err stays empty when the register parsed but is of the wrong kind or carries a suffix;
      // that is how the message is chosen.
      if (!ParseRegister(ops[0], &type, &reg, &suffix, &err) || type != REG_CONST || !suffix.empty())
        return fail(err.empty() ? "def needs a constant register" : err);
      // Five words follow: the destination and four floats.
      out.push_back(OP_DEF | 5u << 24);
      out.push_back(DestToken(REG_CONST, reg, 15, false));
      for (int k = 1; k <= 4; ++k) {
        std::string v = ops[k];
        // strtof does not take a trailing f, so "1.00f" is cut to "1.00" first. The check of endp
        // below then demands that the whole of the rest was read.
        if (!v.empty() && (v.back() == 'f' || v.back() == 'F')) v.pop_back();
        char* endp = nullptr;
        float f = std::strtof(v.c_str(), &endp);
        if (v.empty() || *endp != '\0') return fail("bad number '" + ops[k] + "'");
        uint32_t bitsF;
        // The float's bits are stored unchanged, so the decoder restores exactly this value, and
        // comparing tokens compares constants bit for bit.
        std::memcpy(&bitsF, &f, 4);
        out.push_back(bitsF);
      }
      continue;
    }
    if (info->op == OP_TEX) {
      if (sat || ops.size() != 1) return fail("tex needs one texture register");
      if (!ParseRegister(ops[0], &type, &reg, &suffix, &err) || type != REG_TEXTURE || !suffix.empty())
        return fail(err.empty() ? "tex needs a texture register" : err);
      out.push_back(OP_TEX | 1u << 24);
      out.push_back(DestToken(REG_TEXTURE, reg, 15, false));
      continue;
    }
    if (static_cast<int>(ops.size()) != 1 + info->sources)
      return fail(std::string(info->name) + " needs " + std::to_string(1 + info->sources) + " operands");
    uint32_t mask;
    if (!ParseRegister(ops[0], &type, &reg, &suffix, &err)) return fail(err);
    if (type != REG_TEMP) return fail("destination must be a temporary register");
    if (!ParseMask(suffix, &mask, &err)) return fail(err);
    // The count in bits 24-27 is the destination plus the sources: mov gives 0x02000001 and mad
    // 0x04000004.
    out.push_back(info->op | static_cast<uint32_t>(1 + info->sources) << 24);
    out.push_back(DestToken(REG_TEMP, reg, mask, sat));
    for (int k = 1; k <= info->sources; ++k) {
      std::string o = ops[k];
      if (!o.empty() && o[0] == '-') return fail("source modifiers are not supported");
      uint8_t sw;
      if (!ParseRegister(o, &type, &reg, &suffix, &err)) return fail(err);
      if (!ParseSwizzle(suffix, &sw, &err)) return fail(err);
      out.push_back(SrcToken(type, reg, sw));
    }
  }
  if (!haveVersion) {
    lineNo = 0;
    return fail("empty shader");
  }
  out.push_back(kEnd);
  if (tokens) *tokens = std::move(out);
  if (errors) errors->clear();
  return true;
}

// ============================================================================
// [SECTION] Decoder
// ============================================================================
// The programs with hand-written kernels, in GpuShaderKernel order. A program
// whose tokens equal one of these runs through that kernel.
const char* const kGpuKernelPrograms[kGpuKernelProgramCount] = {
    // two-texture blend: v0·t0 + (1 − v0)·t1 per channel
    "ps_1_1 \ntex t0 \ntex t1 \nmov r1, t1 \nlrp r0, v0, t0, r1 \n",
    // four-sample alpha: colour = v0, alpha = v0.a · min(1, t0.a + v0.a·(t1.a + t2.a + t3.a))
    "ps_1_1 \ntex t0 \ntex t1 \ntex t2 \ntex t3 \nmov r0.rgb, v0 \nmov r0.a,   t0 \n"
    "mad_sat r0.a,   t1, v0, r0 \nmad_sat r0.a,   t2, v0, r0 \nmad_sat r0.a,   t3, v0, r0 \nmul r0.a, r0, v0 \n",
    // premultiply: colour = t0 · (v0.a·t0.a)
    "ps_1_1 \ntex t0 \nmul r1, v0, t0 \nmul r0, t0, r1.a \n",
    // white-fill: white where transparent
    "ps_1_1 \ndef c0, 1.00f, 1.00f, 1.00f, 1.00f \ntex t0 \nsub r0, c0, t0 \nmul r1, v0, t0 \n"
    "mul r0, r0, r1.a \nmov r0.a, r1 \nsub r0.rgb, c0, r0 \n",
    // mono (0.584 green, as shipped)
    "ps_1_1 \ndef c0, 0.299f, 0.584f, 0.114f, 1.00f \ntex t0 \ndp3_sat r0.rgb, c0, t0 \nmov r0.a, t0.a \n",
    // sepia: Y, then the YCbCr terms for Cb = -0.2, Cr = 0.1 (constants kept beyond +-1)
    "ps_1_1 \ndef c0, 0.299f, 0.587f, 0.114f, 0.000f \ndef c1, 0.000f, 0.000f, 0.000f, -0.200f \n"
    "def c2, 0.000f, 0.000f, 0.000f, 0.100f \ndef c3, 0.000f, -0.344f, 1.722f, 0.000f \n"
    "def c4, 1.402f, -0.714f, 0.000f, 0.000f \ntex t0 \ndp3_sat r0.rgba, c0, t0 \nmad r0, c1.a, c3, r0 \n"
    "mad r0, c2.a, c4, r0 \n",
    // add colour: min(1, t0 + v0), alpha t0
    "ps_1_1 \ntex t0 \nadd_sat r0, t0, v0 \nmov r0.a,   t0 \n",
};

namespace {


// Assembles the known programs once, on first use; initialising a function's static is thread-safe
// in C++. An entry is pushed for each program whatever the assembler returns, because its index is
// its GpuShaderKernel value.
const std::vector<std::vector<uint32_t>>& KnownTokens() {
  static const std::vector<std::vector<uint32_t>> known = [] {
    std::vector<std::vector<uint32_t>> v;
    for (const char* s : kGpuKernelPrograms) {
      std::vector<uint32_t> t;
      Gpu_AssembleShader(s, std::strlen(s), &t, nullptr);
      v.push_back(std::move(t));
    }
    return v;
  }();
  return known;
}

}  // namespace

// Builds the program in a local, checking each word before it is used, and moves it to *program
// only at the end, so a refused stream leaves the caller's program as it was. The checks of
// register types and numbers are what let the interpreter index its arrays directly.
bool GpuShader_Decode(const uint32_t* tokens, size_t count, GpuShaderProgram* program) {
  GpuShaderProgram p;
  if (!tokens || count < 2 || tokens[0] != kVersion) return false;
  size_t i = 1;
  bool ended = false;
  while (i < count) {
    uint32_t w = tokens[i++];
    if (w == kEnd) {
      ended = true;
      break;
    }
    uint16_t op = static_cast<uint16_t>(w & 0xFFFF);
    size_t len = (w >> 24) & 15;
    // Checked before the operands are read, so a truncated stream cannot lead past count.
    if (i + len > count) return false;
    const uint32_t* a = tokens + i;
    i += len;
    if (len < 1 || !(a[0] & 0x80000000u)) return false;
    GpuShaderInstr in{};
    in.op = op;
    in.destType = static_cast<uint8_t>((a[0] >> 28) & 7);
    in.destReg = static_cast<uint8_t>(a[0] & 0x7FF);
    in.destMask = static_cast<uint8_t>((a[0] >> 16) & 15);
    in.sat = static_cast<uint8_t>((a[0] >> 20) & 1);
    if (in.destType > REG_TEXTURE || in.destReg >= RegLimit(static_cast<RegType>(in.destType))) return false;
    int sources = -1;
    // def and tex are found here with 0 sources, which still tells them apart from an opcode
    // missing from the table, left at -1.
    for (const auto& o : kOps)
      if (o.op == op) sources = o.sources;
    if (sources < 0) return false;
    if (op == OP_DEF) {
      if (len != 5 || in.destType != REG_CONST) return false;
      // A def becomes data, not an instruction: the four raw floats go straight into the constant,
      // which therefore holds its value before the first instruction runs. Of two defs of one
      // register, the later wins.
      std::memcpy(p.constants[in.destReg], a + 1, 16);
      continue;
    }
    if (op == OP_TEX) {
      if (len != 1 || in.destType != REG_TEXTURE) return false;
      // GpuShader_RunSpan tests these bits to see whether each sampled stage has texels.
      p.texturesUsed |= 1u << in.destReg;
    } else {
      if (len != static_cast<size_t>(1 + sources) || in.destType != REG_TEMP) return false;
    }
    in.srcCount = static_cast<uint8_t>(sources);
    for (int k = 0; k < sources; ++k) {
      uint32_t s = a[1 + k];
      if (!(s & 0x80000000u)) return false;
      in.srcType[k] = static_cast<uint8_t>((s >> 28) & 7);
      in.srcReg[k] = static_cast<uint8_t>(s & 0x7FF);
      in.srcSwizzle[k] = static_cast<uint8_t>((s >> 16) & 0xFF);
      if (in.srcType[k] > REG_TEXTURE || in.srcReg[k] >= RegLimit(static_cast<RegType>(in.srcType[k])))
        return false;
    }
    p.code.push_back(in);
  }
  // A stream that runs out without the end word is refused even if its instructions were all
  // valid.
  if (!ended) return false;
  const auto& known = KnownTokens();
  for (size_t k = 0; k < known.size(); ++k) {
    // i counts the words up to and including the end word, so words after it do not spoil a match.
    // The match is on tokens: spacing and comments in the source make no difference, but "mov
    // r0.a, t0" and "mov r0.a, t0.a" differ in their swizzle, and a program written the other way
    // runs in the interpreter.
    if (known[k].size() == i && std::equal(known[k].begin(), known[k].end(), tokens)) {
      p.kernel = static_cast<GpuShaderKernel>(k);
      break;
    }
  }
  *program = std::move(p);
  return true;
}

// ============================================================================
// [SECTION] Interpreter
// ============================================================================
namespace {

// Turns a packed pixel with alpha in the top byte into floats in the register order red, green,
// blue, alpha.
inline void Unpack(uint32_t c, float* out) {
  out[0] = static_cast<float>((c >> 16) & 255) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 255) / 255.0f;
  out[2] = static_cast<float>(c & 255) / 255.0f;
  out[3] = static_cast<float>(c >> 24) / 255.0f;
}

// Clamps first, then rounds half up by adding 0.5 before the truncating cast: 0.5 gives 127.5 +
// 0.5 = 128.
inline uint32_t ToByte(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

inline uint32_t Pack(const float* c) {
  return ToByte(c[3]) << 24 | ToByte(c[0]) << 16 | ToByte(c[1]) << 8 | ToByte(c[2]);
}

// Runs the instructions in order over registers that start at zero and returns r0, packed. The
// diffuse goes into v0, while v1 stays zero. A texture register holds its texel only from its tex
// instruction on.
uint32_t InterpretPixel(const GpuShaderProgram& p, uint32_t diffuse, const uint32_t* texel) {
  float r[2][4] = {}, t[4][4] = {}, v[2][4] = {};
  Unpack(diffuse, v[0]);
  r[0][3] = 0;
  for (const GpuShaderInstr& in : p.code) {
    if (in.op == OP_TEX) {
      Unpack(texel[in.destReg], t[in.destReg]);
      continue;
    }
    float src[3][4];
    for (int k = 0; k < in.srcCount; ++k) {
      const float* base = nullptr;
      switch (in.srcType[k]) {
        case REG_TEMP: base = r[in.srcReg[k]]; break;
        case REG_INPUT: base = v[in.srcReg[k]]; break;
        case REG_CONST: base = p.constants[in.srcReg[k]]; break;
        default: base = t[in.srcReg[k]]; break;
      }
      // Sources are copied out before anything is written, so an instruction may read and write
      // the same register, as "mul r0, r0, r1.a" does.
      for (int ch = 0; ch < 4; ++ch) src[k][ch] = base[(in.srcSwizzle[k] >> (2 * ch)) & 3];
    }
    float res[4];
    for (int ch = 0; ch < 4; ++ch) {
      switch (in.op) {
        case OP_MOV: res[ch] = src[0][ch]; break;
        case OP_ADD: res[ch] = src[0][ch] + src[1][ch]; break;
        case OP_SUB: res[ch] = src[0][ch] - src[1][ch]; break;
        case OP_MUL: res[ch] = src[0][ch] * src[1][ch]; break;
        case OP_MAD: res[ch] = src[0][ch] * src[1][ch] + src[2][ch]; break;
        case OP_LRP: res[ch] = src[0][ch] * src[1][ch] + (1.0f - src[0][ch]) * src[2][ch]; break;
        case OP_DP3:
          // The sum of the first three channels goes to all four results; the write mask then
          // picks which are kept, as "dp3_sat r0.rgb" does to spare alpha.
          res[ch] = src[0][0] * src[1][0] + src[0][1] * src[1][1] + src[0][2] * src[1][2];
          break;
        default: res[ch] = 0; break;
      }
      // Without _sat an intermediate may leave 0..1 and carry on so; the clamp in ToByte comes
      // only when r0 is packed.
      if (in.sat) res[ch] = std::clamp(res[ch], 0.0f, 1.0f);
    }
    float* d = r[in.destReg];
    for (int ch = 0; ch < 4; ++ch)
      if (in.destMask & (1u << ch)) d[ch] = res[ch];
  }
  return Pack(r[0]);
}

// ============================================================================
// [SECTION] Kernels
// ============================================================================
constexpr float k255 = 1.0f / 255.0f;
inline float Ch(uint32_t c, int sh) { return static_cast<float>((c >> sh) & 255) * k255; }
inline uint32_t Out(float r, float g, float b, float a) {
  return ToByte(a) << 24 | ToByte(r) << 16 | ToByte(g) << 8 | ToByte(b);
}

// Each case must give what its program in kGpuKernelPrograms computes. The texture rows that
// program samples must not be null, which GpuShader_RunSpan checks before coming here.
void KernelSpan(GpuShaderKernel k, int32_t n, const uint32_t* dif, const uint32_t* const tex[4], uint32_t* out) {
  switch (k) {
    case GPUKERNEL_TWO_TEXTURE_BLEND:
      GpuKernel_TwoTextureBlend(n, dif, 0, tex[0], tex[1], out);
      return;
    // With all five alphas at 128 (0.502), a goes 0.502, 0.754, then 1.006 clamped to 1, and stays
    // 1; times the diffuse alpha, the result is 128 again.
    case GPUKERNEL_FOUR_SAMPLE_ALPHA: {
      int32_t i = 0;
#if defined(__SSE2__)
      // Four pixels at a time with the very float operations of the loop
      // below, in the same order (no fused multiply-adds), so equal bits.
      const __m128 k = _mm_set1_ps(k255), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
      const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
      auto alpha = [&](const uint32_t* p) {
        // The logical shift leaves 0..255 in each lane, so the signed conversion to float is exact
        // for alphas of 128 and more as well.
        __m128i v = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 24);
        return _mm_mul_ps(_mm_cvtepi32_ps(v), k);
      };
      for (; i + 4 <= n; i += 4) {
        __m128 va = alpha(dif + i);
        __m128 a = alpha(tex[0] + i);
        a = _mm_min_ps(_mm_add_ps(_mm_mul_ps(alpha(tex[1] + i), va), a), one);
        a = _mm_min_ps(_mm_add_ps(_mm_mul_ps(alpha(tex[2] + i), va), a), one);
        a = _mm_min_ps(_mm_add_ps(_mm_mul_ps(alpha(tex[3] + i), va), a), one);
        __m128 o = _mm_min_ps(_mm_max_ps(_mm_mul_ps(a, va), zero), one);
        // The conversion truncates, as the cast in ToByte does, after the same 0.5 is added.
        __m128i b = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(o, scale), half));
        __m128i rgb = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dif + i)),
                                    _mm_set1_epi32(0x00FFFFFF));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(rgb, _mm_slli_epi32(b, 24)));
      }
#endif
      // Takes up at i where the vector loop stopped: of 10 pixels that loop does 8 and this one 2.
      // Without SSE2 it does them all.
      for (; i < n; ++i) {
        float va = Ch(dif[i], 24);
        float a = Ch(tex[0][i], 24);
        a = std::min(1.0f, Ch(tex[1][i], 24) * va + a);
        a = std::min(1.0f, Ch(tex[2][i], 24) * va + a);
        a = std::min(1.0f, Ch(tex[3][i], 24) * va + a);
        out[i] = (dif[i] & 0x00FFFFFFu) | ToByte(a * va) << 24;
      }
      return;
    }
    case GPUKERNEL_PREMULTIPLY:
      for (int32_t i = 0; i < n; ++i) {
        uint32_t t = tex[0][i];
        // The weight multiplies alpha as well as colour, so the texel's alpha counts twice there:
        // 128 under a diffuse alpha of 255 gives 0.502 x 0.502, which is 64.
        float w = Ch(dif[i], 24) * Ch(t, 24);
        out[i] = Out(Ch(t, 16) * w, Ch(t, 8) * w, Ch(t, 0) * w, Ch(t, 24) * w);
      }
      return;
    case GPUKERNEL_WHITE_FILL:
      for (int32_t i = 0; i < n; ++i) {
        uint32_t t = tex[0][i];
        float a = Ch(dif[i], 24) * Ch(t, 24);
        // The program's subtractions folded together: each colour moves from white at a = 0 to the
        // texel's own at a = 1, and a itself becomes the alpha.
        out[i] = Out(1.0f - (1.0f - Ch(t, 16)) * a, 1.0f - (1.0f - Ch(t, 8)) * a, 1.0f - (1.0f - Ch(t, 0)) * a, a);
      }
      return;
    case GPUKERNEL_MONO:
      for (int32_t i = 0; i < n; ++i) {
        uint32_t t = tex[0][i];
        // The weights add up to 0.997, so a white texel gives 254.235 + 0.5, cut to 254, not 255.
        float y = 0.299f * Ch(t, 16) + 0.584f * Ch(t, 8) + 0.114f * Ch(t, 0);
        uint32_t g = ToByte(y);
        out[i] = (t & 0xFF000000u) | g << 16 | g << 8 | g;
      }
      return;
    case GPUKERNEL_SEPIA:
      for (int32_t i = 0; i < n; ++i) {
        uint32_t t = tex[0][i];
        // Only an upper clamp is needed for dp3_sat, as no term is negative. It has to come before
        // the offsets below, which are added to the saturated value.
        float y = std::min(1.0f, 0.299f * Ch(t, 16) + 0.587f * Ch(t, 8) + 0.114f * Ch(t, 0));
        // The offsets are the two mad steps multiplied out: 0.1 x 1.402 for red, -0.2 x -0.344 and
        // 0.1 x -0.714 for green, -0.2 x 1.722 for blue. Alpha is y, not the texel's alpha,
        // because dp3 writes all four channels and the mads add 0 to the last. White comes out as
        // 255, 254, 167 with alpha 255.
        out[i] = Out(y + 0.1402f, y + 0.0688f - 0.0714f, y - 0.3444f, y);
      }
      return;
    case GPUKERNEL_ADD_COLOUR:
      for (int32_t i = 0; i < n; ++i) {
        uint32_t t = tex[0][i], v = dif[i];
        // Adding bytes and stopping at 255 gives the result of the float sum after rounding: 200 +
        // 100 gives 255. The texel's alpha is kept, as the program's last mov restores it.
        out[i] = (t & 0xFF000000u) | std::min(255u, ((t >> 16) & 255) + ((v >> 16) & 255)) << 16 |
                 std::min(255u, ((t >> 8) & 255) + ((v >> 8) & 255)) << 8 | std::min(255u, (t & 255) + (v & 255));
      }
      return;
    default: return;
  }
}

}  // namespace

// Each channel, alpha included, is weighted by the same channel of the diffuse: with 128 there,
// 200 in a and 100 in b give 150.2, rounded to 150.
void GpuKernel_TwoTextureBlendFloat(int32_t n, const uint32_t* dif, const uint32_t* a, const uint32_t* b,
                                    uint32_t* out) {
  for (int32_t i = 0; i < n; ++i) {
    uint32_t v = dif[i], o = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      float w = Ch(v, sh);
      o |= ToByte(w * Ch(a[i], sh) + (1.0f - w) * Ch(b[i], sh)) << sh;
    }
    out[i] = o;
  }
}

// Both paths read n entries of diffuse and of each bound texture row and write n pixels. useKernel
// false forces the interpreter even for a recognised program.
void GpuShader_RunSpan(const GpuShaderProgram& program, bool useKernel, int32_t n, const uint32_t* diffuse,
                       const uint32_t* const tex[4], uint32_t* out) {
  // The kernels read every texture their program samples; with a stage left
  // unbound the interpreter runs instead (it reads such a stage as white).
  bool bound = true;
  for (int k = 0; k < 4; ++k)
    if ((program.texturesUsed & (1u << k)) && !tex[k]) bound = false;
  if (useKernel && program.kernel != GPUKERNEL_NONE && bound) {
    KernelSpan(program.kernel, n, diffuse, tex, out);
    return;
  }
  // Set once, outside the loop: an unbound stage is never written there, so it keeps this white
  // for the whole span.
  uint32_t texel[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  for (int32_t i = 0; i < n; ++i) {
    for (int k = 0; k < 4; ++k)
      if (tex[k]) texel[k] = tex[k][i];
    out[i] = InterpretPixel(program, diffuse[i], texel);
  }
}
