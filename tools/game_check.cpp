// [SECTION] opening the folder
// [SECTION] names the script's file table holds
// [SECTION] what instructions imply (window art, fonts)
// [SECTION] entry point
#include "tools/game_check.h"

#include <cstdio>
#include <memory>
#include <set>

#include "core/base/arc_pack.h"
#include "core/base/def_records.h"
#include "core/base/file_layer.h"
#include "core/app/ops_msg.h"
#include "core/app/ops_system.h"
#include "core/app/ops_text.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_value.h"
#include "graphics/gdef_table.h"
#include "graphics/img_decode.h"
#include "text/font_data_format.h"

namespace {

// [SECTION] opening the folder
// Where the game looks for each kind of file: the packs it names as default,
// in the order the loaders try them.
const char* const kPacks[] = {kImgDefaultPack, "SE.dat", "BGM.dat", "voice.dat", "movie.dat"};
const char* const kPictureExt[] = {".epa", ".tga", ".bmp"};
// Tried only for script names that match neither a graphic definition nor a picture.
const char* const kOtherExt[] = {".anm", ".ogg", ".wav"};

// Opens the file with each pack in turn as the default and closes it at once; the first success
// settles it. The contents are not read, so a damaged file still counts as present.
bool Exists(const std::string& name) {
  for (const char* pack : kPacks) {
    if (FileHandle* h = File_Open(name.c_str(), pack)) {
      File_Close(h);
      return true;
    }
  }
  return false;
}

// A picture name as the sprite factories take it: as given, or with the
// first of .epa, .tga, .bmp that exists when it has no extension.
bool PictureExists(const std::string& name) {
  if (Exists(name)) return true;
  // A dot anywhere in the name, even in a folder part, counts as an extension and ends the search.
  if (name.find('.') != std::string::npos) return false;
  for (const char* ext : kPictureExt)
    if (Exists(name + ext)) return true;
  return false;
}

// Works on the script and definition tables that GameCheck_Run has loaded, so it must run between
// their loading and their release. It does not own the report it fills.
class CChecker {
 public:
  explicit CChecker(GameCheckReport* out) : out_(out) {}
  virtual ~CChecker() = default;

  // The upper-cased name is the key, so a file needed in several places, or spelled in different
  // letter case, gives one line with the first reason found.
  void Need(const std::string& file, const std::string& why) {
    if (reported_.insert(File_UpperCaseName(file.c_str())).second) out_->missing.push_back(file + ": " + why);
  }

  // [SECTION] names the script's file table holds
  void CheckFileTable() {
    // The comparison guards the unsigned subtraction, which would wrap to a huge count for a table
    // no larger than its header. A partial record at the end is dropped by the division.
    const uint32_t count =
        g_FileNameTableSize > kFileNameHeaderBytes ? (g_FileNameTableSize - kFileNameHeaderBytes) / kFileNameRecordBytes
                                                   : 0;
    auto def = std::make_unique<GraphicDef>();
    // File numbers in the script start at 1, hence the inclusive upper bound.
    for (uint32_t n = 1; n <= count; ++n) {
      const char* raw = Vm_GetFileName(static_cast<int32_t>(n));
      if (!raw || !*raw) continue;
      const std::string name = raw;
      ++out_->namesChecked;
      // A definition takes precedence over a file of the same name, so only the source file it
      // names is checked. One without a source file name needs nothing on disk.
      if (Tex_FindGraphicDef(name.c_str(), def.get())) {
        // A movie-family definition ("v_" blend codes) names a movie of the
        // "movie" folder (or of "movie.dat"), not a picture.
        const bool movie = (static_cast<uint32_t>(def->blendCode) >> 28) == 2;
        if (movie && def->sourceFile[0] && !Exists(std::string("movie\\") + def->sourceFile)) {
          Need(std::string("movie\\") + def->sourceFile, "movie of the graphic definition \"" + name + "\"");
        } else if (!movie && def->sourceKind == kGraphicDefSourceFile && def->sourceFile[0] &&
                   !PictureExists(def->sourceFile)) {
          Need(def->sourceFile, "picture of the graphic definition \"" + name + "\"");
        }
        // The name itself is settled by its definition, even when the definition's own file was
        // just reported.
        continue;
      }
      if (PictureExists(name)) continue;
      bool found = false;
      for (const char* ext : kOtherExt) found = found || Exists(name + ext);
      if (!found) {
        Need(name, "named by the script; no graphic definition, picture (.epa .tga .bmp), animation or sound "
                   "of that name");
      }
    }
  }

  // [SECTION] what instructions imply (window art, fonts)
  void CheckInstructions() {
    // Walks the script from instruction to instruction by the length in the low byte of each
    // opcode word, counted in 32-bit words and including the opcode itself. Window and question
    // use are only noted on the way, so their shared files are tested once, after the walk.
    const uint32_t* ip = Vm_GetFirstInstruction();
    const uint32_t* end = reinterpret_cast<const uint32_t*>(g_ScriptBase + g_ScriptSize);
    bool window = false, question = false;
    while (ip && ip < end) {
      const uint32_t op = *ip;
      const uint32_t len = op & 0xFFu;
      // A length of 0 would keep the walk on the same word forever, and one reaching past the end
      // means a cut-off instruction. Either way the rest cannot be walked, but what was noted so
      // far is still checked.
      if (len == 0 || ip + len > end) break;
      // The byte offset from the script's start, used to point at the instruction in messages.
      const uint32_t at = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(ip) - g_ScriptBase);
      if (op == kOpMsgLine || op == kOpMsgAppend) window = true;
      if (op == kOpScrConfirm || op == kOpScrConfirmSheet2 || op == kOpScrAskAndClear) question = true;
      if (op == kOpMsgStyle) WindowArt(ip + 1, at);
      // The font operand is the tenth word after the opcode.
      if (op == kOpTxtCreate) LayerFont(ip[10], at);
      ip += len;
    }
    // The test uses bare names; the graph folder is added only for the report.
    if (question) {
      for (const char* name : {"sys_k_win.EPA", "sys_k_files01.EPA", "sys_k_files02.EPA"}) {
        if (!PictureExists(name))
          Need(std::string("graph\\") + name, "the confirm dialog's pictures (the script asks a question)");
      }
    }
    // The remaining checks concern the message window, which a script without message lines does
    // not use.
    if (!window) return;
    if (!PictureExists("sys_tm_files01.EPA")) {
      Need("graph\\sys_tm_files01.EPA", "the message window's wait icons and cursor (the script shows lines)");
    }
    for (int kind = 5; kind <= 8; ++kind) Font(kind, "the message window's text (font kinds 5-8)");
  }

  // Only operands written as constants can be judged; a single one computed at run time drops the
  // check for this instruction.
  void WindowArt(const uint32_t* operands, uint32_t at) {
    int32_t v[3];
    for (int i = 0; i < 3; ++i) {
      if (Vm_RefKind(operands[i]) != kRefImmediate) return;  // chosen at run time: cannot tell here
      v[i] = Vm_RefPayload(operands[i]);
    }
    char where[96];
    std::snprintf(where, sizeof where, "window art of winstyle %d, %d, %d at script offset %u", v[0], v[1], v[2], at);
    // Style 3 has one picture, whatever the other two operands are.
    if (v[0] == 3) {
      if (!PictureExists("sys_mw_w10.EPA")) Need("graph\\sys_mw_w10.EPA", where);
      return;
    }
    static const char kStyleDigit[3] = {'0', '2', '3'};
    // This range check must come before the name is built, as v[0] indexes kStyleDigit. Operands
    // 1, 2, 4 give the digit '2', then 2 + 1 = 3, then 04: sys_mw_w2304w.EPA and
    // sys_mw_w2304b.EPA.
    if (v[0] < 0 || v[0] > 2 || v[1] < 0 || v[1] > 3 || v[2] < 0 || v[2] > 5) return;
    for (char picture : {'w', 'b'}) {
      char name[40];
      std::snprintf(name, sizeof name, "graph\\sys_mw_w%c%d%02d%c.EPA", kStyleDigit[v[0]], v[1] + 1, v[2], picture);
      if (!Exists(name)) Need(name, where);
    }
  }

  void LayerFont(uint32_t operand, uint32_t at) {
    if (Vm_RefKind(operand) != kRefImmediate) return;
    // Only the low 16 bits hold the kind; flag bits above them do not matter for which font file
    // is needed.
    const int32_t kind = Vm_RefPayload(operand) & 0xFFFF;
    if (kind >= 1 && kind <= 4) return;  // the system faces
    char why[80];
    std::snprintf(why, sizeof why, "font kind %d of the text layer made at script offset %u", kind, at);
    Font(kind, why);
  }

  void Font(int kind, const std::string& why) {
    // Kinds outside the range of font file numbers have no file to look for.
    if (kind < 0 || kind >= kFontDataMaxFiles) return;
    char name[24];
    // The kind is padded to three digits, so kind 5 looks for the prefix followed by 005.
    std::snprintf(name, sizeof name, "%s%03d", kFontDataNamePrefix, kind);
    if (!Exists(name)) Need(name, why + "; without it the text falls back to a system face");
  }

 private:
  GameCheckReport* out_;
  std::set<std::string> reported_;
};

}  // namespace

// [SECTION] entry point
bool GameCheck_Run(const std::string& folder, GameCheckReport* out, std::string* error) {
  // The program folder is set before the file layer, the packs and the script are opened. Teardown
  // runs in the reverse order, and the early return below undoes only what has been set up by
  // then.
  File_SetProgramFolder(folder.c_str());
  File_InitLock();
  File_InitFolderIndex();
  for (const char* name : {"graph", "se", "voice", "bgm"}) File_RegisterFolder(name);
  Arc_Init();
  if (!Vm_LoadScriptData()) {
    if (error) *error = "no readable script data (scenario.dat, filename.dat, textdata.bin, loose or in archive.dat)";
    Arc_Shutdown();
    File_FreeFolderIndex();
    File_FreeLock();
    return false;
  }
  Tex_InitDefTable();
  Tex_LoadDefTableFile();
  // Both tables must be loaded by now: names are looked up among the definitions first, and
  // without them would be judged as plain files.
  CChecker checker(out);
  checker.CheckFileTable();
  checker.CheckInstructions();
  Tex_FreeDefTable();
  Vm_FreeScriptData();
  Arc_Shutdown();
  File_FreeFolderIndex();
  File_FreeLock();
  // True means the check ran, not that the folder is complete; callers have to look at
  // out->missing.
  return true;
}
