// vs-scriptasm SOURCE OUTDIR: assembles a readable script into
// OUTDIR/scenario.dat, filename.dat and textdata.bin.
//
// Source syntax, one instruction per line; ";" starts a comment:
//   name:                 a label (may precede an instruction on the line)
//   .readflags N          message read flags the system data reserves
//   .fileflags N          file flags the system data reserves
//   MNEMONIC operands     e.g. "add b1[10], 1", "jz b1[0], @done",
//                         "spradd 2, file\"chara01\", 3"; the names of
//                         every group are in tools/script_mnemonics.cpp
//                         (a variant with one more operand is its own
//                         name, e.g. "motmove" / "motmove.d" with a duration)
//   op 0xWORD operands    any opcode word (its length byte = operands + 1)
//   words 0xA 0xB ...     raw words, unchecked
// Operands:
//   5  -3  0x10           immediate
//   b1[N] b2[N] b3[N] res bank elements and the result register
//   @label                byte offset of a label (raw)
//   ~label                signed word count from the next instruction (raw)
//   #label                the label's byte offset as an immediate
//   =0x1234               a raw word
//   file"name"            1-based file-name index (raw)
//   text"..."             text-pool offset (raw); \" and \\ are the only
//                         escapes, other backslashes (\n, \F) are kept
// Texts and names are UTF-8 in the source and stored as Shift-JIS.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/script_asm.h"
#include "tools/script_mnemonics.h"
#include "tools/tool_common.h"

namespace {
const char kHelp[] =
    "usage: vs-scriptasm SOURCE OUTDIR   assemble SOURCE into OUTDIR/scenario.dat, filename.dat and\n"
    "                                    textdata.bin (OUTDIR is made when missing)\n"
    "       vs-scriptasm --reference     print the instruction reference (Markdown)\n"
    "\n"
    "One instruction a line; ';' starts a comment; 'name:' is a label. Operands: 5, -3, 0x10,\n"
    "b1[N] b2[N] b3[N] res, @label, #label, ~label, =0x1234, file\"name\", text\"...\".\n"
    "The guide is docs/authoring.md; every instruction is in docs/script-reference.md.\n"
    "\n"
    "example:\n"
    "  start:\n"
    "    bg file\"bg01\"\n"
    "    msg =0, text\"Ren\", text\"Hello.\", =1, =0x10000, 1\n"
    "    end\n"
    "  $ vs-scriptasm story.vsa game/    (then pack game/ with vs-pack)\n";
}  // namespace

int main(int argc, char** argv) {
  if (Tool::WantsHelp(argc, argv)) return Tool::PrintHelp(kHelp);
  if (argc == 2 && std::string(argv[1]) == "--reference") {
    std::fputs(ScriptMnemonic_Reference().c_str(), stdout);
    return 0;
  }
  if (argc != 3) return Tool::UsageError(kHelp);
  std::vector<unsigned char> bytes;
  if (!Tool::ReadFile(argv[1], bytes)) {
    std::fprintf(stderr, "vs-scriptasm: cannot read %s\n", argv[1]);
    return 1;
  }
  ScriptImages images;
  std::string error;
  if (!ScriptAsm_AssembleText(std::string(bytes.begin(), bytes.end()), &images, &error)) {
    std::fprintf(stderr, "vs-scriptasm: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!ScriptAsm_WriteFiles(images, argv[2], &error)) {
    std::fprintf(stderr, "vs-scriptasm: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
