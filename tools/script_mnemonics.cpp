// [SECTION] flow control and variables
// [SECTION] text layers
// [SECTION] sprites
// [SECTION] motion timelines
// [SECTION] scene images and transitions
// [SECTION] message lines, window, backlog, flags
// [SECTION] sound and voice
// [SECTION] lookup
#include "tools/script_mnemonics.h"

#include <iterator>

#include "core/ops_motion.h"
#include "core/ops_msg.h"
#include "core/ops_scene.h"
#include "core/ops_sound.h"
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

// [SECTION] sound and voice
const ScriptMnemonic kSound[] = {
    {"bgm", kOpBgmPlay},                  // =track file index, loop
    {"bgmfade", kOpBgmCrossFade},         // =track, fade ms, loop
    {"bgmstop", kOpBgmStop},              // fade ms (0 at once)
    {"bgmpause", kOpBgmPause},            // toggle
    {"duck", kOpDuckSet},                 // level ((percent << 16) | 100)
    {"duckoff", kOpDuckClear},            // one word
    {"se", kOpSePlay},                    // =sound, loop, pan preset -> id
    {"sestopall", kOpSeStopAll},
    {"sefadeall", kOpSeStopAllFade},      // fade ms
    {"sestop", kOpSeStop},                // id, fade ms
    {"seload", kOpSeLoad},                // channel or id, file, pan preset -> id
    {"seunload", kOpSeStopId},            // id
    {"seplay", kOpSePlayId},              // id, loop, 0
    {"sefade", kOpSeFade},                // id, fade ms
    {"voice", kOpVoicePlay},              // =voice, pan preset
    {"voicestop", kOpVoiceStop},
    {"voicefade", kOpVoiceStopFade},      // fade ms
    {"voicepause", kOpVoicePause},
    {"voicetableclear", kOpVoiceTableClear},
    {"voicetable", kOpVoiceTableSet},     // file prefix, volume
    {"voicetablekey", kOpVoiceTableSetKey},  // key, file prefix, volume
    {"voicereplay", kOpVoiceReplay},
    {"voicetableget", kOpVoiceTableGet},  // file prefix -> volume
    {"sysvoice", kOpSysVoicePlay},        // =voice
    {"sysvoicestop", kOpSysVoiceStop},    // fade ms
    {"titlevoice", kOpTitleVoice},        // 0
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
    GROUP("sound and voice (0x0500-0x0505, 0xf007)", kSound),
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
