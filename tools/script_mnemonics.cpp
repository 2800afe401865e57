// [SECTION] flow control and variables
// [SECTION] text layers
// [SECTION] sprites
// [SECTION] motion timelines
// [SECTION] scene images and transitions
// [SECTION] message lines, window, backlog, flags
// [SECTION] system settings and save data
// [SECTION] lookup
#include "tools/script_mnemonics.h"

#include <iterator>

#include "core/ops_motion.h"
#include "core/ops_msg.h"
#include "core/ops_save.h"
#include "core/ops_settings.h"
#include "core/ops_scene.h"
#include "core/ops_sprite.h"
#include "core/ops_text.h"
#include "core/vm_value.h"

namespace {

// [SECTION] flow control and variables
// Groups 0x0100 and 0x0600 have no named words in their headers; their
// words are those the groups register (core/ops_flow.cpp, core/ops_vars.cpp).
const ScriptMnemonic kFlow[] = {
    {"end", 0x01000001},       {"waitinput", 0x01000101},  {"jump", 0x01000202},     {"call", 0x01000302},
    {"ret", 0x01000401},       {"wait", 0x01000502},       {"clickwait", 0x01000602}, {"jz", 0x01000703},
    {"swstart", 0x01000801},   {"nop", 0x01000901},        {"swwait", 0x01000A02},   {"setres", 0x01000B02},
    {"setb2", 0x01000C03},     {"saveinfo", 0x01000D02},   {"regs012", 0x01000E04},  {"handler", 0x01000F03},
    {"retlevel", 0x01001001},  {"popframes", 0x01001102},  {"clearlevel", 0x01001201}, {"levelcall", 0x01001302},
    {"restart", 0x01001401},   {"reg3", 0x01001502},       {"regs456", 0x01001604},  {"random", 0x01001702},
    {"autoclick", 0x01001801}, {"autoclickdelay", 0x01001902}, {"launch", 0x01001A04}, {"clearlaunch", 0x01001B01},
    {"getreg0", 0x01001C01},   {"getreg1", 0x01001D01},    {"getreg2", 0x01001E01},  {"getreg3", 0x01001F01},
    {"getreg4", 0x01002001},   {"getreg5", 0x01002101},    {"getreg6", 0x01002201},  {"openfolder", 0x01002303},
    {"volumectl", 0x01002401}, {"saveinfolen", 0x01002501}, {"swread", 0x01002602},  {"jrel", 0x01008002},
    {"jzrel", 0x01008103},
};

const ScriptMnemonic kVars[] = {
    {"clearbank", 0x02000002}, {"set", kOpAssign}, {"add", kOpAdd}, {"sub", kOpSub}, {"mul", kOpMul},
    {"div", kOpDiv},           {"mod", kOpMod},    {"and", kOpAnd}, {"or", kOpOr},   {"eq", kOpCmpEq},
    {"lt", kOpCmpLt},          {"gt", kOpCmpGt},   {"le", kOpCmpLe}, {"ge", kOpCmpGe}, {"land", kOpLogAnd},
    {"lor", kOpLogOr},         {"ne", kOpCmpNe},   {"inc", kOpInc}, {"dec", kOpDec}, {"not", kOpNot},
    {"iset", kOpIdxAssign},    {"iadd", kOpIdxAdd}, {"isub", kOpIdxSub}, {"imul", kOpIdxMul}, {"idiv", kOpIdxDiv},
    {"imod", kOpIdxMod},       {"iand", kOpIdxAnd}, {"ior", kOpIdxOr}, {"iinc", kOpIdxInc}, {"idec", kOpIdxDec},
    {"inot", kOpIdxNot},       {"pushbank", 0x02020002}, {"popbank", 0x02020102}, {"swap1", 0x02020203},
    {"swap2", 0x02020303},     {"addname", 0x06000003}, {"addname2", 0x06010003}, {"spritekey", 0x06000104},
};

// [SECTION] text layers
const ScriptMnemonic kText[] = {
    {"txtnew", kOpTxtCreate},           // id, x, y, w, h, size, pitch, line pitch, =colour, font
    {"txtdel", kOpTxtRemove},           // id (-1: every script layer)
    {"txtclear", kOpTxtClear},          // id
    {"txtput", kOpTxtPutString},        // id, text
    {"txtnum", kOpTxtPutNumber},        // id, value
    {"txtshow", kOpTxtVisible},         // id, visible
    {"txtcursor", kOpTxtCursor},        // id, column, row
    {"txtbackspace", kOpTxtBackspace},  // id
    {"txtisread", kOpTxtReadFlag},      // message id -> 1 read / 0
    {"txtreveal", kOpTxtReveal},        // id, run
    {"txtglobalfont", kOpTxtGlobalFont},  // font kind, size
    {"txtcolour", kOpTxtColour},        // id, colour
    {"txtcolours", kOpTxtColours},      // id, four colours
    {"txtfont", kOpTxtFont},            // id, font kind
    {"txtflags", kOpTxtFlags},          // id, flags
    {"txtshadow", kOpTxtShadow},        // id, colour
    {"txtshadows", kOpTxtShadows},      // id, four colours
    {"txtpos", kOpTxtPosition},         // id, x, y
    {"txtruby", kOpTxtRuby},            // id, ruby size, ruby offset
};

// [SECTION] sprites
const ScriptMnemonic kSprite[] = {
    {"spradd", kOpSprAdd},                // id, file, preset
    {"sprdel", kOpSprDelete},             // id (-1: every sprite)
    {"sprdelall", kOpSprDeleteAll},
    {"sprpos", kOpSprPos},                // id, x, y
    {"sprpresetpos", kOpSprPresetPos},    // id, code
    {"spralpha", kOpSprAlpha},            // id, alpha
    {"sprrot", kOpSprRotation},           // id, degrees
    {"sprrotxyz", kOpSprRotationXYZ},     // id, x, y, z, divisor
    {"sprscale", kOpSprScale},            // id, percent
    {"sprcentre", kOpSprCentre},          // id, cx, cy
    {"sprseen", kOpSprSeen},              // file index -> 1 seen / 0
    {"sprmesh", kOpSprCornerMesh},        // id, x0, y0 .. x3, y3
    {"sprmesh.alt", kOpSprCornerMeshAlt},
    {"sprflatten", kOpSprFlatten},        // id, count
    {"sprclip", kOpSprClip},              // id, left, top, right, bottom
    {"sprscalexy", kOpSprScaleXY},        // id, x %, y %
    {"sprshow", kOpSprShow},              // id, on
    {"sprmovein", kOpSprMoveInLayer},     // id, n
    {"sprlayer", kOpSprLayer},            // id, layer
    {"sprrgb", kOpSprRgb},                // id, r, g, b
    {"sprzoomcentre", kOpSprZoomCentre},  // id, x, y
    {"sprraster", kOpSprRaster},          // id, amplitude, step, divisor, speed
    {"sprreplace", kOpSprReplace},        // id, file, mode, unused
    {"sprshift", kOpSprShift},            // id, dx, dy
    {"sprsrcoffset", kOpSprSrcOffset},    // id, x, y
    {"sprclone", kOpSprClone},            // new id, source id, layer base
    {"sprclone.flags", kOpSprCloneFlags},  // ... and flags
    {"sprfilter", kOpSprFiltered},        // id, kind (0 none, 1 sepia, 9 mono)
};

// [SECTION] motion timelines
// A step's short form spans the whole timeline; its ".d" form ends with a
// duration in ms and is appended to the track.
#define MOTION_PAIR(name, word) {name, word}, {name ".d", OpsMotion_Long(word)}
const ScriptMnemonic kMotion[] = {
    {"motnew", kOpMotionNew},
    {"motstart", kOpMotionStart},  // ms, not skippable (waits)
    MOTION_PAIR("motmove", kOpMotionMove),
    MOTION_PAIR("motaccel", kOpMotionAccel),
    MOTION_PAIR("motcircle", kOpMotionCircle),
    MOTION_PAIR("motalpha", kOpMotionAlpha),
    MOTION_PAIR("motscale", kOpMotionScale),
    MOTION_PAIR("motrot", kOpMotionRotate),
    MOTION_PAIR("motshake", kOpMotionShake),
    MOTION_PAIR("motrotxyz", kOpMotionRotXYZ),
    MOTION_PAIR("motclip", kOpMotionClip),
    {"motwait", kOpMotionWait},    // track, ms
    {"motclear", kOpMotionClear},  // track
    MOTION_PAIR("motpreset", kOpMotionPreset),
    MOTION_PAIR("motaccelto", kOpMotionAccelTo),
    MOTION_PAIR("motarc", kOpMotionArc),
    MOTION_PAIR("motscalearea", kOpMotionScaleArea),
    MOTION_PAIR("motscalex", kOpMotionScaleX),
    MOTION_PAIR("motscaley", kOpMotionScaleY),
    MOTION_PAIR("motbezier2", kOpMotionBezier2),
    MOTION_PAIR("motbezier3", kOpMotionBezier3),
    MOTION_PAIR("motshakefine", kOpMotionShakeFine),
    MOTION_PAIR("motrgb", kOpMotionRgb),
    MOTION_PAIR("motzoom", kOpMotionZoom),
    MOTION_PAIR("motraster", kOpMotionRaster),
    MOTION_PAIR("motnodemove", kOpMotionNodeMove),
    MOTION_PAIR("motnoderot", kOpMotionNodeRotate),
    MOTION_PAIR("motnodevalue", kOpMotionNodeValue),
    {"motsound", kOpMotionSound},  // track, sound-effect id, ms
};
#undef MOTION_PAIR

// [SECTION] scene images and transitions
const ScriptMnemonic kScene[] = {
    {"bg", kOpSceneBackground},           // file
    {"bgid", kOpSceneBackgroundId},       // id, file, preset
    {"chara", kOpSceneCharacter},         // id, file, preset
    {"charaat", kOpSceneCharacterAt},     // id, file, x, y
    {"charamove", kOpSceneMoveToPreset},  // id, preset, ms
    {"wipe", kOpSceneWipe},               // type, ms, flags
    {"wipe.b", kOpSceneWipeB},
    {"wipe.alt", kOpSceneWipeAlias},
    {"fadein", kOpSceneFadeIn},           // kind, ms, colour
    {"fadeout", kOpSceneFadeOut},
    {"rule", kOpSceneRule},               // file, ms, flags
    {"rule.b", kOpSceneRuleB},
    {"starright", kOpSceneStarRight},     // colour, ms, flags
    {"starleft", kOpSceneStarLeft},
    {"effect", kOpSceneEffect},           // first, second, ms, delay, flags
    {"plugintrans", kOpScenePlugin},      // slot, ms, flags
};

// [SECTION] message lines, window, backlog, flags
const ScriptMnemonic kMessage[] = {
    {"msgnop3", kOpMsgNop3},
    {"pagewait", kOpMsgPageWait},  // delay
    {"msg", kOpMsgLine},           // =voice, name, text, =msg id, =mode << 16, slot
    {"msgappend", kOpMsgAppend},   // =voice, name, text, =mode << 16, unused
};

const ScriptMnemonic kWindow[] = {
    {"winpic", kOpMsgPicture},          // =def
    {"winpicab", kOpMsgPictureAB},      // def, choice
    {"winpichigh", kOpMsgPictureHigh},  // def, choice
    {"winshow", kOpMsgShow},
    {"winhide", kOpMsgHide},
    {"winfadeout", kOpMsgFadeOut},      // ms
    {"winopacity", kOpMsgSetOpacity},   // alpha
    {"getwinopacity", kOpMsgGetOpacity},
    {"windelpics", kOpMsgDeletePictures},
    {"winpicskip", kOpMsgPicture19},
    {"windelskip", kOpMsgDelete19},
    {"winpicauto", kOpMsgPicture20},
    {"windelauto", kOpMsgDelete20},
    {"winword1", kOpMsgWord1},
    {"winword2", kOpMsgWord2},
    {"winreadonly", kOpMsgReadOnlyA},
    {"winreadonly.b", kOpMsgReadOnlyB},
    {"winnop", kOpMsgNop},
};

const ScriptMnemonic kBacklog[] = {
    {"logrecord4", kOpLogRecord4},
    {"logrecord5", kOpLogRecord5},
    {"loglayout19", kOpLogLayout19},
    {"loglayout20", kOpLogLayout20},
    {"logenter", kOpLogEnter},
    {"logleave", kOpLogLeave},
    {"logleave.alt", kOpLogLeaveAlt},
    {"lognewer", kOpLogScrollNewer},
    {"logolder", kOpLogScrollOlder},
    {"logvoice", kOpLogReplayVoice},
    {"logpic", kOpLogPicture},  // def
    {"logdelpic", kOpLogDeletePicture},
    {"inlog", kOpLogInLevel},
    {"logreset", kOpLogReset},
};

const ScriptMnemonic kMsgFlags[] = {
    {"msgflagset", kOpMsgFlagSet},
    {"msgflagclear", kOpMsgFlagClear},
    {"msgcleartext", kOpMsgClearText},
    {"winstyle", kOpMsgStyle},  // style, art row, art index, opening
    {"slotstyle", kOpSlotInfoStyleSet},
    {"getslotstyle", kOpSlotInfoStyleGet},
};

// [SECTION] system settings and save data
// "set.NAME v" / "get.NAME" for each system setting (group 0x0010 / 0x0020).
#define SETTING(name, n) {"set." name, OpsSettings_SetWord(n)}, {"get." name, OpsSettings_ReadWord(n)}
const ScriptMnemonic kSettings[] = {
    SETTING("one", 0x00),         SETTING("fullscreen", 0x01),  SETTING("skipmode", 0x02),
    SETTING("three", 0x03),       SETTING("bgmvol", 0x04),      SETTING("voicevol", 0x05),
    SETTING("sevol", 0x06),       SETTING("resetopts", 0x07),   SETTING("textopt", 0x08),
    SETTING("speedmode", 0x09),   SETTING("autokind", 0x0A),    SETTING("ducking", 0x0B),
    {"set.effects", OpsSettings_SetWord(0x0C)}, {"get.effects", kOpReadEffectsWord},
    SETTING("ducklevel", 0x0D),   SETTING("autokind2", 0x0E),   SETTING("clickstopsskip", 0x0F),
    SETTING("clickstopsauto", 0x10), SETTING("movievol", 0x11), SETTING("display", 0x12),
    SETTING("textstyle", 0x13),   SETTING("textspeed", 0x14),   SETTING("autolonger", 0x15),
    SETTING("textopt25", 0x16),   SETTING("pauseinactive", 0x17), SETTING("muteinactive", 0x18),
    SETTING("sysvoicevol", 0x19), SETTING("textopt26", 0x1A),
    {"set.winopt", OpsSettings_SetWord(0x1B)}, {"get.winopt", kOpReadWindowOptionWord},
    SETTING("pageendvoice", kSettingPageEndVoice),
    {"skipping", kOpSkipQuery},   {"automode", kOpAutoQuery},
    {"autoon", kOpAutoEnter},     {"autooff", kOpAutoLeave},
};
#undef SETTING

const ScriptMnemonic kSaveData[] = {
    {"writesysdata", kOpWriteSystemData},
    {"takeallcounted", kOpTakeAllCounted},  // bank selector (0 bank 2, 1 bank 1), index
    {"recflaga", kOpRecordFlagA},          {"recflagb", kOpRecordFlagA + 0x100},
    {"recflagc", kOpRecordFlagA + 0x200},  {"recflagd", kOpRecordFlagA + 0x300},
    {"recflage", kOpRecordFlagA + 0x400},  {"getcounter", kOpGetCounter},
};

#define GROUP(title, table) {title, table, std::size(table)}
const ScriptMnemonicGroup kGroups[] = {
    GROUP("flow control (0x0100)", kFlow),
    GROUP("variables, bank copies, swaps, name keys (0x0200-0x0202, 0x0600-0x0601)", kVars),
    GROUP("text layers (0x0300)", kText),
    GROUP("sprites (0x0400)", kSprite),
    GROUP("motion timelines (0x0401)", kMotion),
    GROUP("message lines (0x8000)", kMessage),
    GROUP("scene images and transitions (0x8001, 0xff01)", kScene),
    GROUP("message window (0x8002)", kWindow),
    GROUP("backlog (0x8003)", kBacklog),
    GROUP("message flags and window style (0x8004, 0xf004)", kMsgFlags),
    GROUP("system settings, skip and auto mode (0x0010, 0x0020, 0x0030)", kSettings),
    GROUP("system data and records (0x0103, 0xf009)", kSaveData),
};
#undef GROUP

}  // namespace

// [SECTION] lookup
const ScriptMnemonicGroup* ScriptMnemonic_Groups(size_t* count) {
  *count = std::size(kGroups);
  return kGroups;
}

bool ScriptMnemonic_Find(std::string_view name, uint32_t* opcode) {
  for (const ScriptMnemonicGroup& g : kGroups) {
    for (size_t i = 0; i < g.count; ++i) {
      if (name == g.entries[i].name) {
        *opcode = g.entries[i].opcode;
        return true;
      }
    }
  }
  return false;
}
