// [SECTION] flow control and variables
// [SECTION] widgets
// [SECTION] text layers
// [SECTION] sprites
// [SECTION] motion timelines
// [SECTION] scene images and transitions
// [SECTION] message lines, window, backlog, flags
// [SECTION] weather, presets, animation slots, frame overlay, 3D particles
// [SECTION] time, window, screens, entry points and switches
// [SECTION] sound and voice
// [SECTION] system settings and save data
// [SECTION] reference
// [SECTION] lookup
#include "tools/script_mnemonics.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "core/app/ops_imgbuf.h"
#include "core/app/ops_motion.h"
#include "core/app/ops_movie.h"
#include "core/app/ops_msg.h"
#include "core/app/ops_particles.h"
#include "core/app/ops_ptoverlay.h"
#include "core/app/ops_scene.h"
#include "core/app/ops_sound.h"
#include "core/app/ops_sprite.h"
#include "core/app/ops_system.h"
#include "core/app/ops_text.h"
#include "core/app/ops_weather.h"
#include "core/app/ops_widgets.h"
#include "core/app/ops_save.h"
#include "core/app/ops_scene.h"
#include "core/app/ops_settings.h"
#include "core/app/ops_sprite.h"
#include "core/app/ops_system.h"
#include "core/app/ops_text.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_value.h"

namespace {

// [SECTION] flow control and variables
// [SECTION] widgets
// Groups 0x0100 and 0x0600 have no named words in their headers; their
// words are those the groups register (core/ops_flow.cpp, core/ops_vars.cpp).
const ScriptMnemonic kFlow[] = {
    {"end", 0x01000001, "", "ends the script (and the game)"},
    {"waitinput", 0x01000101, "", "input (7)"},
    {"jump", 0x01000202, "@label"},
    {"call", 0x01000302, "@label"},
    {"ret", 0x01000401, ""},
    {"wait", 0x01000502, "ms", "timed (2)"},
    {"clickwait", 0x01000602, "ms (-1: none)", "message page (1)"},
    {"jz", 0x01000703, "value, @label"},
    {"swstart", 0x01000801, ""},
    {"nop", 0x01000901, ""},
    {"swwait", 0x01000A02, "ms since swstart", "stopwatch (12)"},
    {"setres", 0x01000B02, "value"},
    {"setb2", 0x01000C03, "index, value"},
    {"saveinfo", 0x01000D02, "text"},
    {"regs012", 0x01000E04, "r0, r1, r2"},
    {"handler", 0x01000F03, "slot, #label (0: clear)"},
    {"retlevel", 0x01001001, ""},
    {"popframes", 0x01001102, "count"},
    {"clearlevel", 0x01001201, ""},
    {"levelcall", 0x01001302, "#label"},
    {"restart", 0x01001401, ""},
    {"reg3", 0x01001502, "r3"},
    {"regs456", 0x01001604, "r4, r5, r6"},
    {"random", 0x01001702, "n (res = 0..n-1)"},
    {"autoclick", 0x01001801, ""},
    {"autoclickdelay", 0x01001902, "ms"},
    {"launch", 0x01001A04, "file, at exit, now"},
    {"clearlaunch", 0x01001B01, ""},
    {"getreg0", 0x01001C01, "(res = r0)"},
    {"getreg1", 0x01001D01, "(res = r1)"},
    {"getreg2", 0x01001E01, "(res = r2)"},
    {"getreg3", 0x01001F01, "(res = r3)"},
    {"getreg4", 0x01002001, "(res = r4)"},
    {"getreg5", 0x01002101, "(res = r5)"},
    {"getreg6", 0x01002201, "(res = r6)"},
    {"openfolder", 0x01002303, "file, text"},
    {"volumectl", 0x01002401, ""},
    {"saveinfolen", 0x01002501, "(res = length)"},
    {"swread", 0x01002602, "level offset (res = ms)"},
    {"jrel", 0x01008002, "~label"},
    {"jzrel", 0x01008103, "value, ~label"},
};

// [SECTION] widgets
const ScriptMnemonic kWidgets[] = {
    {"choicestyle", kOpChoiceStyle, "file background, normal colour, hover colour, chosen colour"},
    {"choicestyle.hover", kOpChoiceStyle2, "file background, file hover background, normal, hover, chosen colour"},
    {"choicestyle.se", kOpChoiceStyle3,
     "file background, file hover background, normal, hover, chosen colour, open se, move se, choose se (file numbers)"},
    {"choicenew", kOpChoiceNew, "", "takes the pending style"},
    {"choice", kOpChoiceAdd, "text, @target"},
    {"choiceopen", kOpChoiceOpen, "", "choice list (11), when it has a line"},
    {"choicedel", kOpChoiceDelete, ""},
    {"btnreset", kOpButtonsReset, "group (32+: every group)"},
    {"btnmask", kOpButtonsMask, "group (32+: delete all), file mask"},
    {"btn", kOpButtonAdd, "group (32+: a new group), index (255+: first free), left, top, right, bottom, file, @value"},
    {"btn.extra", kOpButtonAddExtra, "group, index, left, top, right, bottom, extra, file, @value"},
    {"btnmaskadd", kOpButtonAddMask, "group, index, file, @value"},
    {"btnmaskadd.extra", kOpButtonAddMaskExtra, "group, index, extra, file, @value"},
    {"btnshow", kOpButtonsShow, "group (32+: all), click mode (0 delete, 1 keep, 2 hide, 3 suspend)",
     "button group (15), group 0 with a button"},
    {"btnenable", kOpButtonEnable, "group, index, 0 off / 1 on / 2 on and hovered"},
    {"btnhide", kOpButtonsHide, "group (32+: all; group 0 ends its wait)"},
    {"btnactive", kOpButtonsActive, "group (res = 1 shown and not suspended)"},
    {"btnexists", kOpButtonsExist, "group (res = 1 when the slot holds a group)"},
    {"btnremove", kOpButtonRemove, "group, index"},
    {"btnmove", kOpButtonMove, "group, index, x, y"},
    {"btnalpha", kOpButtonAlpha, "group, index, alpha"},
    {"btncursor", kOpButtonCursor, "group, index (the pointer moves to it)"},
    {"sliderdel", kOpSliderDelete, "slider (10+: all)"},
    {"slider", kOpSliderNew, "slider, bar file number, thumb file number, axis, target kind, target (=ref for kind 1)"},
    {"slider.full", kOpSliderNewFull,
     "slider, bar, thumb, bar x, y, bar left, top, right, bottom, thumb x, y, thumb left, top, right, bottom, track, "
     "origin, end, line, page, axis, target kind, target"},
    {"slideritem", kOpSliderItem, "slider, file number, action (1 +line, 2 -line, 3 +page, 4 -page, 5 start, 6 end)"},
    {"slideritem.at", kOpSliderItemAt, "slider, file number, x, y, left, top, right, bottom, action"},
    {"slidershow", kOpSliderShow, "slider"},
    {"sliderhide", kOpSliderHide, "slider"},
    {"sliderset", kOpSliderSet, "slider, value"},
    {"slidershown", kOpSliderShown, "slider (res = 1 shown)"},
    {"cursornew", kOpCursorCreate, ""},
    {"cursornop", kOpCursorNop, "=ignored"},
    {"cursoridle", kOpCursorIdle, "frames (0: never hide)"},
    {"cursorgetidle", kOpCursorGetIdle, "(res = idle frames)"},
    {"cursorspeed", kOpCursorSpeed, "speed (0: no automatic moves; a move takes 10000 / speed frames)"},
    {"cursoridleimage", kOpCursorIdleImage, "file, frames, flags (1: at the pointer)"},
    {"cursorkind", kOpCursorKind, "=kind (0 arrow, 1, 2 the game's own)"},
    {"menureset", kOpMenuReset, "key (-1: delete every panel)"},
    {"menubg", kOpMenuBackground, "key, file, mode (0 docked, 1, 2 free, 3 chain end), dock, show offset, hide offset"},
    {"menuitem", kOpMenuItem, "key, item (-1 first free), x, y, w, h, show mask, file, key code, @value (res = item)"},
    {"menutoggle", kOpMenuToggle, "key, item, x, y, w, h, show mask, file, key code, @on value, @off value (res = item)"},
    {"menuchild", kOpMenuChild, "key, item, x, y, w, h, file, key code, child key (res = item)"},
    {"menuopen", kOpMenuOpen, "key"},
    {"menuclose", kOpMenuClose, "key"},
    {"menususpend", kOpMenuSuspend, "key, on"},
    {"menuitemactive", kOpMenuItemActive, "key, item, on"},
    {"hotspot", kOpHotSpotSet, "key, x, y, w, h, @enter, @leave (res = key, -1 refused)"},
    {"hotspotdel", kOpHotSpotDelete, "key"},
};

// The names cover four kinds of word: arithmetic and comparison on a dest, the same operations
// through array and index pairs, bank copies and swaps, and name keys. Comparisons overwrite their
// first operand with the truth of the test, so a script that still needs the old value copies it
// first. The literal op words can be checked by eye: the low byte is the operand count plus one,
// so swap1, 0x02020203, takes a and b, and spritekey, 0x06000104, takes id, key and preset.
const ScriptMnemonic kVars[] = {
    {"clearbank", 0x02000002, "=bank number"},
    {"set", kOpAssign, "dest, value"},
    {"add", kOpAdd, "dest, value"},
    {"sub", kOpSub, "dest, value"},
    {"mul", kOpMul, "dest, value"},
    {"div", kOpDiv, "dest, value"},
    {"mod", kOpMod, "dest, value"},
    {"and", kOpAnd, "dest, value"},
    {"or", kOpOr, "dest, value"},
    {"eq", kOpCmpEq, "dest, value (dest = dest == value)"},
    {"lt", kOpCmpLt, "dest, value"},
    {"gt", kOpCmpGt, "dest, value"},
    {"le", kOpCmpLe, "dest, value"},
    {"ge", kOpCmpGe, "dest, value"},
    {"land", kOpLogAnd, "dest, value"},
    {"lor", kOpLogOr, "dest, value"},
    {"ne", kOpCmpNe, "dest, value"},
    {"inc", kOpInc, "dest"},
    {"dec", kOpDec, "dest"},
    {"not", kOpNot, "dest"},
    {"iset", kOpIdxAssign, "array, index, value array, value index"},
    {"iadd", kOpIdxAdd, "array, index, value array, value index"},
    {"isub", kOpIdxSub, "array, index, value array, value index"},
    {"imul", kOpIdxMul, "array, index, value array, value index"},
    {"idiv", kOpIdxDiv, "array, index, value array, value index"},
    {"imod", kOpIdxMod, "array, index, value array, value index"},
    {"iand", kOpIdxAnd, "array, index, value array, value index"},
    {"ior", kOpIdxOr, "array, index, value array, value index"},
    {"iinc", kOpIdxInc, "array, index"},
    {"idec", kOpIdxDec, "array, index"},
    {"inot", kOpIdxNot, "array, index"},
    {"pushbank", 0x02020002, "bank"},
    {"popbank", 0x02020102, "bank"},
    {"swap1", 0x02020203, "a, b"},
    {"swap2", 0x02020303, "a, b"},
    {"addname", 0x06000003, "file, key"},
    {"addname2", 0x06010003, "file, key"},
    {"spritekey", 0x06000104, "id, key, preset (res = sprite id)"},
};

// [SECTION] text layers
const ScriptMnemonic kText[] = {
    {"txtnew", kOpTxtCreate, "id, x, y, w, h, size, pitch, line pitch, =colour, font"},
    {"txtdel", kOpTxtRemove, "id (-1: every script layer)"},
    {"txtclear", kOpTxtClear, "id"},
    {"txtput", kOpTxtPutString, "id, text"},
    {"txtnum", kOpTxtPutNumber, "id, value"},
    {"txtshow", kOpTxtVisible, "id, visible"},
    {"txtcursor", kOpTxtCursor, "id, column, row"},
    {"txtbackspace", kOpTxtBackspace, "id"},
    {"txtisread", kOpTxtReadFlag, "message id -> 1 read / 0"},
    {"txtreveal", kOpTxtReveal, "id, run", "text reveal (3) when run is 1"},
    {"txtglobalfont", kOpTxtGlobalFont, "font kind, size"},
    {"txtcolour", kOpTxtColour, "id, colour"},
    {"txtcolours", kOpTxtColours, "id, four colours"},
    {"txtfont", kOpTxtFont, "id, font kind"},
    {"txtflags", kOpTxtFlags, "id, flags"},
    {"txtshadow", kOpTxtShadow, "id, colour"},
    {"txtshadows", kOpTxtShadows, "id, four colours"},
    {"txtpos", kOpTxtPosition, "id, x, y"},
    {"txtruby", kOpTxtRuby, "id, ruby size, ruby offset"},
};

// [SECTION] sprites
const ScriptMnemonic kSprite[] = {
    {"spradd", kOpSprAdd, "id, file, preset"},
    {"sprdel", kOpSprDelete, "id (-1: every sprite)"},
    {"sprdelall", kOpSprDeleteAll},
    {"sprpos", kOpSprPos, "id, x, y"},
    {"sprpresetpos", kOpSprPresetPos, "id, code"},
    {"spralpha", kOpSprAlpha, "id, alpha"},
    {"sprrot", kOpSprRotation, "id, degrees"},
    {"sprrotxyz", kOpSprRotationXYZ, "id, x, y, z, divisor"},
    {"sprscale", kOpSprScale, "id, percent"},
    {"sprcentre", kOpSprCentre, "id, cx, cy"},
    {"sprseen", kOpSprSeen, "file index -> 1 seen / 0"},
    {"sprmesh", kOpSprCornerMesh, "id, x0, y0 .. x3, y3"},
    {"sprmesh.alt", kOpSprCornerMeshAlt},
    {"sprflatten", kOpSprFlatten, "id, count"},
    {"sprclip", kOpSprClip, "id, left, top, right, bottom"},
    {"sprscalexy", kOpSprScaleXY, "id, x %, y %"},
    {"sprshow", kOpSprShow, "id, on"},
    {"sprmovein", kOpSprMoveInLayer, "id, n"},
    {"sprlayer", kOpSprLayer, "id, layer"},
    {"sprrgb", kOpSprRgb, "id, r, g, b"},
    {"sprzoomcentre", kOpSprZoomCentre, "id, x, y"},
    {"sprraster", kOpSprRaster, "id, amplitude, step, divisor, speed"},
    {"sprreplace", kOpSprReplace, "id, file, mode, unused"},
    {"sprshift", kOpSprShift, "id, dx, dy"},
    {"sprsrcoffset", kOpSprSrcOffset, "id, x, y"},
    {"sprclone", kOpSprClone, "new id, source id, layer base"},
    {"sprclone.flags", kOpSprCloneFlags, "... and flags"},
    {"sprfilter", kOpSprFiltered, "id, kind (0 none, 1 sepia, 9 mono)"},
};

// [SECTION] motion timelines
// A step's short form spans the whole timeline; its ".d" form ends with a
// duration in ms and is appended to the track.
#define MOTION_PAIR(name, word, operands) \
  {name, word, operands}, {name ".d", OpsMotion_Long(word), operands ", ms"}
const ScriptMnemonic kMotion[] = {
    {"motnew", kOpMotionNew, "(a fresh timeline)"},
    {"motstart", kOpMotionStart, "ms, not skippable", "timeline (5)"},
    MOTION_PAIR("motmove", kOpMotionMove, "track, sprite, dx, dy"),
    MOTION_PAIR("motaccel", kOpMotionAccel, "track, sprite, vx, vy, ax, ay"),
    MOTION_PAIR("motcircle", kOpMotionCircle, "track, sprite, cx, cy, angle"),
    MOTION_PAIR("motalpha", kOpMotionAlpha, "track, sprite, dalpha"),
    MOTION_PAIR("motscale", kOpMotionScale, "track, sprite, dscale"),
    MOTION_PAIR("motrot", kOpMotionRotate, "track, sprite, dangle"),
    MOTION_PAIR("motshake", kOpMotionShake, "track, sprite, amp, freq, decay, dir, turn"),
    MOTION_PAIR("motrotxyz", kOpMotionRotXYZ, "track, sprite, dx, dy, dz"),
    MOTION_PAIR("motclip", kOpMotionClip, "track, sprite, dl, dt, dr, db"),
    {"motwait", kOpMotionWait, "track, ms"},
    {"motclear", kOpMotionClear, "track"},
    MOTION_PAIR("motpreset", kOpMotionPreset, "track, sprite, preset"),
    MOTION_PAIR("motaccelto", kOpMotionAccelTo, "track, sprite, vx, vy, dx, dy"),
    MOTION_PAIR("motarc", kOpMotionArc, "track, sprite, cx, cy, ex, ey, turns"),
    MOTION_PAIR("motscalearea", kOpMotionScaleArea, "track, sprite, dscale, divisor"),
    MOTION_PAIR("motscalex", kOpMotionScaleX, "track, sprite, dscale, divisor"),
    MOTION_PAIR("motscaley", kOpMotionScaleY, "track, sprite, dscale, divisor"),
    MOTION_PAIR("motbezier2", kOpMotionBezier2, "track, sprite, ex, ey, c1x, c1y"),
    MOTION_PAIR("motbezier3", kOpMotionBezier3, "track, sprite, ex, ey, c1x, c1y, c2x, c2y"),
    MOTION_PAIR("motshakefine", kOpMotionShakeFine, "track, sprite, amp, freq, decay, dir, turn"),
    MOTION_PAIR("motrgb", kOpMotionRgb, "track, sprite, dr, dg, db"),
    MOTION_PAIR("motzoom", kOpMotionZoom, "track, sprite, dx, dy"),
    MOTION_PAIR("motraster", kOpMotionRaster, "track, sprite, damp, dstep, divisor, dspeed"),
    MOTION_PAIR("motnodemove", kOpMotionNodeMove, "track, node, dx, dy, dz"),
    MOTION_PAIR("motnoderot", kOpMotionNodeRotate, "track, node, a, b, c (tenths of a degree)"),
    MOTION_PAIR("motnodevalue", kOpMotionNodeValue, "track, node, value"),
    {"motsound", kOpMotionSound, "track, sound-effect id, ms"},
};
#undef MOTION_PAIR

// [SECTION] scene images and transitions
const ScriptMnemonic kScene[] = {
    {"bg", kOpSceneBackground, "file"},
    {"bgid", kOpSceneBackgroundId, "id, file, preset"},
    {"chara", kOpSceneCharacter, "id, file, preset"},
    {"charaat", kOpSceneCharacterAt, "id, file, x, y"},
    {"charamove", kOpSceneMoveToPreset, "id, preset, ms"},
    {"wipe", kOpSceneWipe, "type, ms, flags", "transition (10)"},
    {"wipe.b", kOpSceneWipeB, "type, ms, flags, more", "transition (10)"},
    {"wipe.alt", kOpSceneWipeAlias, "type, ms, flags", "transition (10)"},
    {"fadein", kOpSceneFadeIn, "kind, ms, colour", "transition (10)"},
    {"fadeout", kOpSceneFadeOut, "kind, ms, colour", "transition (10)"},
    {"rule", kOpSceneRule, "file, ms, flags", "transition (10)"},
    {"rule.b", kOpSceneRuleB, "file, ms, flags, more", "transition (10)"},
    {"starright", kOpSceneStarRight, "colour, ms, flags", "transition (10)"},
    {"starleft", kOpSceneStarLeft, "colour, ms, flags", "transition (10)"},
    {"effect", kOpSceneEffect, "first, second, ms, delay, flags", "screen effect (19)"},
    {"plugintrans", kOpScenePlugin, "slot, ms, flags", "transition (10)"},
};

// [SECTION] message lines, window, backlog, flags
const ScriptMnemonic kMessage[] = {
    {"msgnop3", kOpMsgNop3},
    {"pagewait", kOpMsgPageWait, "delay", "message page (1)"},
    {"msg", kOpMsgLine, "=voice, name, text, =msg id, =mode << 16, slot", "message page (1)"},
    {"msgappend", kOpMsgAppend, "=voice, name, text, =mode << 16, unused", "message page (1)"},
};

// Many rows here stop after the op word and so hold no operand text. That is allowed: the
// reference then falls back on the length byte and prints a count, or a dash when the byte leaves
// no operands. The notation matters where text is given: winpic takes "=def", a raw word, while
// winpicab and winpichigh take def and choice as ordinary values, which may come from a bank.
const ScriptMnemonic kWindow[] = {
    {"winpic", kOpMsgPicture, "=def"},
    {"winpicab", kOpMsgPictureAB, "def, choice"},
    {"winpichigh", kOpMsgPictureHigh, "def, choice"},
    {"winshow", kOpMsgShow},
    {"winhide", kOpMsgHide},
    {"winfadeout", kOpMsgFadeOut, "ms"},
    {"winopacity", kOpMsgSetOpacity, "alpha"},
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

// The fields are filled by position, so logenter needs the empty operand string to reach the waits
// field behind it. Without the "" its "backlog view" text would land in the operands column. An
// empty string and a missing one are treated alike by the reference, so the filler does not show
// up as a description.
const ScriptMnemonic kBacklog[] = {
    {"logrecord4", kOpLogRecord4},
    {"logrecord5", kOpLogRecord5},
    {"loglayout19", kOpLogLayout19},
    {"loglayout20", kOpLogLayout20},
    {"logenter", kOpLogEnter, "", "backlog view"},
    {"logleave", kOpLogLeave},
    {"logleave.alt", kOpLogLeaveAlt},
    {"lognewer", kOpLogScrollNewer},
    {"logolder", kOpLogScrollOlder},
    {"logvoice", kOpLogReplayVoice},
    {"logpic", kOpLogPicture, "def"},
    {"logdelpic", kOpLogDeletePicture},
    {"inlog", kOpLogInLevel},
    {"logreset", kOpLogReset},
};

// These rows come from two op-word groups, 0x8004 and 0xf004, and share one section of the
// reference. Just winstyle describes its operands; for the others the reader gets what the length
// byte tells. Adding a description to one of them changes the generated reference, so that has to
// be regenerated with it.
const ScriptMnemonic kMsgFlags[] = {
    {"msgflagset", kOpMsgFlagSet},
    {"msgflagclear", kOpMsgFlagClear},
    {"msgcleartext", kOpMsgClearText},
    {"winstyle", kOpMsgStyle, "style, art row, art index, opening"},
    {"slotstyle", kOpSlotInfoStyleSet},
    {"getslotstyle", kOpSlotInfoStyleGet},
};

// [SECTION] weather, presets, animation slots, frame overlay, 3D particles
// "d" marks an operand whose word 0x40000001 selects the instruction's default.
const ScriptMnemonic kWeather[] = {
    {"weather", kOpWeatherEffect, "kind (0-2, 5 quake; 3 snow; 4 flash), d a, d b, d c",
     "timeline (5) for a flash; quake (21) for a one-shot quake"},
    {"weatherstop", kOpWeatherStopAll, "", "none (0)"},
    {"layerfilter", kOpWeatherFilter, "kind (0 clear, 1 sepia, 2-8 planes, 9 mono), layer code, =colour"},
    {"petals", kOpWeatherPetals, "preset (1-3 petal images, other: keep), size, fall speed, count"},
    {"rain", kOpWeatherRain, "tilt, count, direction, spread"},
    {"rain.pre", kOpWeatherRainPre, "tilt, count, direction, spread, pre-advance frames"},
    {"rain.full", kOpWeatherRainFull,
     "tilt, count, direction, spread, length range, fall speed, spare, pre-advance frames (one word past the length byte)"},
    {"quake", kOpWeatherQuake, "kind 1-4, grouping mode, direction, amplitude, ms, extra", "quake (21) for kinds 1, 2"},
};

// The first three rows pass an empty operand string, which states nothing about the count by
// itself: if the length byte says there are operands, the reference prints their number instead.
// leafpreset spells out seven operands, and by the builder's rule of operands plus one that goes
// with a length byte of 8.
const ScriptMnemonic kPresets[] = {
    {"rainpreset", kOpPresetRain, ""},
    {"petalpreset", kOpPresetPetals, ""},
    {"trailpreset", kOpPresetTrails, ""},
    {"leafpreset", kOpPresetLeaves, "tilt, size, fall speed, wind, spin spread, frame interval, count"},
};

// The note on animplay matters when emitting it: its text names three operands, but the last one
// lies beyond what the length byte covers. The byte alone would therefore give too small a count,
// which is why the extra word is stated in the text. The slot operand doubles as a selector, with
// -1 restarting all slots for animplay and any negative number, or 10 and up, stopping all for
// animstop.
const ScriptMnemonic kAnimSlots[] = {
    {"animload", kOpAnimLoad, "sprite, slot, file\"anm\""},
    {"animplay", kOpAnimPlay, "sprite, slot (-1: restart all), keep mode (one word past the length byte)"},
    {"animstop", kOpAnimStop, "sprite, slot (10 or more, or negative: all)"},
};

// A raw zero can stand for "no file" in frameload because file-name indexes start at 1, so 0 does
// not collide with a real name. The waits text of frameshow and framehide depends on the operand:
// with ms at 0 the change is made at once and there is no slide to wait for.
const ScriptMnemonic kOverlay[] = {
    {"frameload", kOpOverlayLoad, "file\"a\", file\"b\", file\"c\", file\"d\" (=0: none)"},
    {"framemode", kOpOverlayMode, "mode (0 plain, 1 slide)"},
    {"frameshow", kOpOverlayShow, "ms (0: at once)", "frame overlay (20) while it slides in"},
    {"framehide", kOpOverlayHide, "ms (0: at once)", "frame overlay (20) while it slides out"},
};

// Operands are whole numbers, so fractions are passed scaled, and the divisor is noted beside each
// one. With /1000 a value of 1500 means 1.5, 900 tenths of a degree are 90 degrees, and an
// intensity of 255 is 1.0. The scaled number is what must fit in the 28 bits of an immediate.
// Mixing up the divisors still assembles, since the tables hold text for the reader and nothing
// checks units. "-> id / 0" gives the result, with 0 in place of the id when there is none.
const ScriptMnemonic kParticles[] = {
    {"ptccamera", kOpPtcCamera, "wind A x, y, z, wind B x, y, z (/1000), reference x, y, z"},
    {"ptcemitter", kOpPtcEmitter,
     "id, file\"image\", maximum, centre x, y, z, box x, y, z, rate, terminal speed, size, jitter (last four /1000) -> id / 0"},
    {"ptcnode", kOpPtcNode,
     "id, x, y, z, rot x, y, z (tenths of a degree), near, far, fade-in end, fade-out start, focal, scale near, scale far "
     "(/100), intensity (/255) -> id / 0"},
    {"ptcstart", kOpPtcStart, "pre-advance steps"},
    {"ptcstop", kOpPtcStop, ""},
    {"ptcadvance", kOpPtcAdvance, "steps"},
    {"ptcrange", kOpPtcRange, "id, mode (1), min frames, max frames, spare"},
    {"ptcnodeto", kOpPtcNodeMoveTo, "id, x, y, z"},
    {"ptcnodeby", kOpPtcNodeMoveBy, "id, dx, dy, dz"},
    {"ptcnoderot", kOpPtcNodeRotTo, "id, rot x, y, z (tenths of a degree)"},
    {"ptcnoderotby", kOpPtcNodeRotBy, "id, drot x, y, z (tenths of a degree)"},
    {"ptclight", kOpPtcNodeLight, "id, intensity (/255)"},
    {"ptclightby", kOpPtcNodeLightBy, "id, delta (/255), 0, 0"},
    {"ptcnodemode", kOpPtcNodeMode, "id, flat, distance"},
};

// The rows that make or fill a buffer report its key or 0, so a script that used 0 as a key could
// not tell the two results apart. imgmsgtext and imgstrtext take the same ten operands in the same
// order and differ in where the text comes from: the current message or the script string. Keep
// the two descriptions in step when one changes. The quotes in file"image" are part of the
// assembler's syntax, hence the escapes.
const ScriptMnemonic kImageBuffers[] = {
    {"imgcreate", kOpImgCreate, "key, width, height -> key / 0"},
    {"imgload", kOpImgLoad, "key, file\"image or definition\" -> key / 0"},
    {"imgfromsprite", kOpImgFromSprite, "key, sprite, x, y, width, height (inside its graphic) -> key / 0"},
    {"imgfree", kOpImgFree, "key (after its queued operations)"},
    {"imgpos", kOpImgSetPos, "key, x, y"},
    {"imgmove", kOpImgMove, "key, dx, dy"},
    {"imgcopy", kOpImgCopy, "target key, source key (whole pixels)"},
    {"imgcopyalpha", kOpImgCopyAlpha, "target key, source key (alpha only)"},
    {"imgcopycolour", kOpImgCopyColour, "target key, source key (colour only)"},
    {"imggrab", kOpImgGrab, "key, sprite, x, y (blank buffers: the sprite graphic's piece at x, y)"},
    {"imgpaste", kOpImgPaste, "key, sprite (into the sprite's graphic at the buffer's position)"},
    {"imgcompose", kOpImgCompose, "key, file\"image\", x, y (by the file's own blend code)"},
    {"imgcapture", kOpImgCapture, "key (the scene at the buffer's size)"},
    {"imgmsgtext", kOpImgMessageText,
     "key, x, y, box width, box height, character pitch, line pitch, size, font kind, colour 0xRRGGBB (the current message)"},
    {"imgexists", kOpImgExists, "key -> 1 / 0"},
    {"imgthumb", kOpImgThumbnail, "key, page number (blank buffers only)"},
    {"imgstrtext", kOpImgStringText,
     "key, x, y, box width, box height, character pitch, line pitch, size, font kind, colour 0xRRGGBB (the script string)"},
    {"imgblend", kOpImgBlendFile, "key, file\"image\", x, y, b_ mode"},
};

// This overlay has its own op-word group, 0xf008, and is kept apart from the 3D particle rows of
// 0x0403. The names are close, ptloverlay here and the ptc names there, but the instructions do
// not share ids: this one takes an image and a count and is stopped as a whole.
const ScriptMnemonic kParticleOverlay[] = {
    {"ptloverlay", kOpParticlesStart, "file\"image\", count (drifting overlay in the back band)"},
    {"ptloverlaystop", kOpParticlesStop, ""},
};

// [SECTION] time, window, screens, entry points and switches
#define SWITCH_PAIR(on, off, pair) \
  {on, OpsSystem_SwitchWord(pair, false)}, { off, OpsSystem_SwitchWord(pair, true) }
// SWITCH_PAIR makes an "on" row and an "off" row from one pair number, passing false for on and
// true for off to OpsSystem_SwitchWord. Pair numbers run 0 to 8 here, while the operand of
// switchtest runs 1 to 9. The number in switch4 to switch100 is 1 shifted left by the pair, in
// hexadecimal: pair 2 gives 4 and pair 8 gives 100. playtimeset packs its time in decimal digits,
// so 1 h 23 min 45 s is 1 * 10000 + 23 * 100 + 45 = 12345.
const ScriptMnemonic kSystem[] = {
    {"localyear", kOpLocalYear, "(res = year)"},
    {"localmonth", kOpLocalMonth, "(res = 1..12)"},
    {"localday", kOpLocalDay, "(res = day of the month)"},
    {"localhour", kOpLocalHour, "(res = 0..23)"},
    {"localminute", kOpLocalMinute, "(res = minute)"},
    {"localsecond", kOpLocalSecond, "(res = second)"},
    {"playtimeset", kOpPlayTimeSet, "hours * 10000 + minutes * 100 + seconds"},
    {"playtime", kOpPlayTimeGet, "unit (0 ms, 1 s, 2 min, 3 h, 4 days), period (res = play time)"},
    {"winminimize", kOpWinMinimize, ""},
    {"winfront", kOpWinForeground, "on"},
    {"winvisible", kOpWinShow, "on"},
    {"wincaption", kOpWinCaption, "text"},
    {"options", kOpScrOptions, "", "option screen (23) when it opens"},
    {"savescreen", kOpScrSave, "", "save screen (24) when it opens"},
    {"loadscreen", kOpScrLoad, "", "save screen (24) when it opens"},
    {"quicksave", kOpScrQuickSave, "", "save screen (24) when it saved"},
    {"quickload", kOpScrQuickLoad, "", "save screen (24) when it loads"},
    {"backtostart", kOpScrBackToStart, "", "closes every screen"},
    {"quit", kOpScrQuit, "", "ends through entry 5"},
    {"askclear", kOpScrAskAndClear, "record table 0-2"},
    {"confirm", kOpScrConfirm, "dialog type (res = 1 yes, 0 no)", "confirm dialog (25)"},
    {"quicksave9", kOpScrQuickSaveRing9, "", "save screen (24)"},
    {"confirm2", kOpScrConfirmSheet2, "dialog type of the second sheet (res = 1 yes, 0 no)", "confirm dialog (25)"},
    {"entry", kOpScriptEntry, "key (0: empty the key lists), @label"},
    SWITCH_PAIR("saveon", "saveoff", 0),
    SWITCH_PAIR("loadon", "loadoff", 1),
    SWITCH_PAIR("switch4on", "switch4off", 2),
    SWITCH_PAIR("switch8on", "switch8off", 3),
    SWITCH_PAIR("switch10on", "switch10off", 4),
    SWITCH_PAIR("switch20on", "switch20off", 5),
    SWITCH_PAIR("bar2on", "bar2off", 6),
    SWITCH_PAIR("bar1on", "bar1off", 7),
    SWITCH_PAIR("switch100on", "switch100off", 8),
    {"switchtest", kOpSwitchTest, "n 1..9 (res = 1 set, 0 clear)"},
    {"progressset", kOpProgressSet, "value"},
    {"progress", kOpProgressGet, "(res = progress value)"},
};
#undef SWITCH_PAIR

// [SECTION] sound and voice
const ScriptMnemonic kSound[] = {
    {"bgm", kOpBgmPlay, "track (file), loop"},
    {"bgmfade", kOpBgmCrossFade, "track (file), fade ms, loop"},
    {"bgmstop", kOpBgmStop, "fade ms (0: at once)"},
    {"bgmpause", kOpBgmPause, "(toggles the music's pause)"},
    {"duck", kOpDuckSet, "level (percent << 16, plus 100: the share of the volume left)"},
    {"duckoff", kOpDuckClear, "0"},
    {"se", kOpSePlay, "sound (file), loop, pan preset 0-6 (res = id, -1)"},
    {"sestopall", kOpSeStopAll, ""},
    {"sefadeall", kOpSeStopAllFade, "fade ms"},
    {"sestop", kOpSeStop, "id (-1: all), fade ms"},
    {"seload", kOpSeLoad, "channel 0-8 or id (-1: a new one), file, pan preset (res = id, -1)"},
    {"seunload", kOpSeStopId, "id"},
    {"seplay", kOpSePlayId, "id, loop, 0"},
    {"sefade", kOpSeFade, "id (-1: all, -2: all not looping), fade ms"},
    {"voice", kOpVoicePlay, "voice (file), pan preset"},
    {"voicestop", kOpVoiceStop, ""},
    {"voicefade", kOpVoiceStopFade, "fade ms"},
    {"voicepause", kOpVoicePause, ""},
    {"voicetableclear", kOpVoiceTableClear, ""},
    {"voicetable", kOpVoiceTableSet, "file prefix (0: the default entry), volume"},
    {"voicetablekey", kOpVoiceTableSetKey, "key, file prefix, volume"},
    {"voicereplay", kOpVoiceReplay, ""},
    {"voicetableget", kOpVoiceTableGet, "file prefix (res = volume, -1)"},
    {"sysvoice", kOpSysVoicePlay, "voice (file)"},
    {"sysvoicestop", kOpSysVoiceStop, "fade ms"},
    {"titlevoice", kOpTitleVoice, "0 (res = the voice's value)"},
};

// [SECTION] movies
const ScriptMnemonic kMovie[] = {
    {"movie", kOpMoviePlay, "movie (file): stops the music, plays full screen and waits for its end"},
    {"moviekeep", kOpMoviePlayKeepMusic, "movie (file), keep music (0: stop it)"},
    {"moviefree", kOpMovieFree, "(frees the screen movies, ends the wait)"},
};

// [SECTION] system settings and save data
// "set.NAME v" / "get.NAME" for each system setting (group 0x0010 / 0x0020).
#define SETTING(name, n) {"set." name, OpsSettings_SetWord(n), "value"}, {"get." name, OpsSettings_ReadWord(n), "-> setting"}
// SETTING builds two rows from one number: SETTING("bgmvol", 0x04) gives set.bgmvol with the set
// word of 4 and get.bgmvol with the read word of 4. The effects and winopt settings are written
// out because their reads use words of their own, which carry an ignored raw operand, so the
// macro's OpsSettings_ReadWord would not fit. The last four rows are not settings; they query
// skipping and query or switch auto mode, and therefore have no set. or get. prefix.
const ScriptMnemonic kSettings[] = {
    SETTING("one", 0x00),         SETTING("fullscreen", 0x01),  SETTING("skipmode", 0x02),
    SETTING("three", 0x03),       SETTING("bgmvol", 0x04),      SETTING("voicevol", 0x05),
    SETTING("sevol", 0x06),       SETTING("resetopts", 0x07),   SETTING("textopt", 0x08),
    SETTING("speedmode", 0x09),   SETTING("autokind", 0x0A),    SETTING("ducking", 0x0B),
    {"set.effects", OpsSettings_SetWord(0x0C), "value"}, {"get.effects", kOpReadEffectsWord, "=ignored -> setting"},
    SETTING("ducklevel", 0x0D),   SETTING("autokind2", 0x0E),   SETTING("clickstopsskip", 0x0F),
    SETTING("clickstopsauto", 0x10), SETTING("movievol", 0x11), SETTING("display", 0x12),
    SETTING("textstyle", 0x13),   SETTING("textspeed", 0x14),   SETTING("autolonger", 0x15),
    SETTING("textopt25", 0x16),   SETTING("pauseinactive", 0x17), SETTING("muteinactive", 0x18),
    SETTING("sysvoicevol", 0x19), SETTING("textopt26", 0x1A),
    {"set.winopt", OpsSettings_SetWord(0x1B), "value"}, {"get.winopt", kOpReadWindowOptionWord, "=ignored -> setting"},
    SETTING("pageendvoice", kSettingPageEndVoice),
    {"skipping", kOpSkipQuery, "-> 1 skipping (not the Ctrl key)"},
    {"automode", kOpAutoQuery, "-> 1 in auto mode"},
    {"autoon", kOpAutoEnter, ""},
    {"autooff", kOpAutoLeave, ""},
};
#undef SETTING

// recflagb to recflage are formed by adding 0x100 steps to the word of recflaga. That moves the
// second-lowest byte and leaves the length byte alone, so the five share one operand count;
// recflage is four steps on, at + 0x400. savepoint wants its id written as a raw immediate,
// because the resume search reads the word itself and could not follow a bank reference. For the
// newest-slot rows, -1 means that no slot was found.
const ScriptMnemonic kSaveData[] = {
    {"savepoint", kOpSavePoint, "=id (an immediate: the resume search reads the word)"},
    {"save", kOpSaveSlot, "slot (1000 and up: the quick save)"},
    {"load", kOpLoadSlot, "slot (resumes at the saved line)"},
    {"load.hook", kOpLoadSlotHook, "slot, @hook (called after the load)"},
    {"slotexists", kOpSlotExists, "slot (res = 1 / 0)"},
    {"newestslot", kOpNewestSlot, "(res = slot, -1 none)"},
    {"newestslotin", kOpNewestSlotIn, "from, to (res = slot, -1 none)"},
    {"thumbsize", kOpThumbnailSize, "width, height"},
    {"loadbank1", kOpLoadSlotBank1, "slot (its bank 1 only)"},
    {"copyslot", kOpCopySlot, "from, to (res = 1 / 0)"},
    {"deleteslot", kOpDeleteSlot, "slot (res = 1 / 0)"},
    {"writesysdata", kOpWriteSystemData, ""},
    {"takeallcounted", kOpTakeAllCounted, "bank (0 bank 2, 1 bank 1), index"},
    {"recflaga", kOpRecordFlagA, "bank (0 bank 2, 1 bank 1), index"},
    {"recflagb", kOpRecordFlagA + 0x100, "bank, index"},
    {"recflagc", kOpRecordFlagA + 0x200, "bank, index"},
    {"recflagd", kOpRecordFlagA + 0x300, "bank, index"},
    {"recflage", kOpRecordFlagA + 0x400, "bank, index"},
    {"getcounter", kOpGetCounter, "counter 0..34 -> value"},
};

// std::size takes the length from the array type, so rows can be added to a table without touching
// a count. It has to be given the array itself: a plain pointer to the rows would not compile. The
// macro is undefined again after the one list that uses it.
#define GROUP(title, table) {title, table, std::size(table)}
// A table takes part in the assembler's lookup and in the reference only through its line here;
// one that is defined but not listed would be ignored by both. The order sets the order of the
// reference's sections and is also the search order, so moving a line changes the generated text.
// The op-word groups named in a title are plain text and have to be updated by hand when a table
// gains rows from another group.
const ScriptMnemonicGroup kGroups[] = {
    GROUP("flow control (0x0100)", kFlow),
    GROUP("widgets: choice list, buttons, sliders, cursor object, popup menus, hot spots (0x0101-0x0107)", kWidgets),
    GROUP("variables, bank copies, swaps, name keys (0x0200-0x0202, 0x0600-0x0601)", kVars),
    GROUP("text layers (0x0300)", kText),
    GROUP("sprites (0x0400)", kSprite),
    GROUP("motion timelines (0x0401)", kMotion),
    GROUP("weather and screen effects (0x0402)", kWeather),
    GROUP("3D particles (0x0403)", kParticles),
    GROUP("image buffers (0x0404)", kImageBuffers),
    GROUP("particle overlay (0xf008)", kParticleOverlay),
    GROUP("animation slots (0x0405)", kAnimSlots),
    GROUP("message lines (0x8000)", kMessage),
    GROUP("scene images and transitions (0x8001, 0xff01)", kScene),
    GROUP("message window (0x8002)", kWindow),
    GROUP("backlog (0x8003)", kBacklog),
    GROUP("message flags and window style (0x8004, 0xf004)", kMsgFlags),
    GROUP("time, window, screens, entry points and switches (0x0040, 0x0041, 0x0050, 0xf003, 0xf005, 0xf006)",
          kSystem),
    GROUP("frame overlay (0x8005)", kOverlay),
    GROUP("weather presets (0xf000)", kPresets),
    GROUP("sound and voice (0x0500-0x0505, 0xf007)", kSound),
    GROUP("movies (0x0503)", kMovie),
    GROUP("system settings, skip and auto mode (0x0010, 0x0020, 0x0030)", kSettings),
    GROUP("save slots, system data and records (0x0103, 0xf009)", kSaveData),
};
#undef GROUP

}  // namespace

// [SECTION] reference
std::string ScriptMnemonic_Reference() {
  // The heading is part of the text that is compared with the stored reference, so a changed word
  // or line break here calls for regenerating it. The legend is written by hand and is not derived
  // from the tables: a new operand prefix used in a row also needs its explanation here.
  std::string out =
      "# Script instruction reference\n\n"
      "Generated by `vs-scriptasm --reference` from the assembler's own tables; a test keeps this file\n"
      "equal to that output. Operands: `value` is an immediate, a bank element or `res`; `=word` a raw\n"
      "word; `file` a `file\"name\"`; `text` a `text\"...\"`; `@label` a byte offset, `#label` the same as\n"
      "an immediate, `~label` a relative word count. \"(res = ...)\" names what lands in the result\n"
      "register. Waits name the wait state the instruction sets (its number in brackets).\n";
  // One buffer serves each row in turn, as snprintf starts again at its beginning. A row has room
  // for 511 characters and the closing zero; a longer one would be cut and lose its final bar and
  // newline, which would run it into the next row. The operand texts now stay under 200
  // characters, so a much longer description is the case to watch.
  char line[512];
  // Sections and rows are written in table order, with no sorting and nothing taken from the time
  // or the machine's settings. Two runs therefore give the same text, which a comparison with a
  // stored copy depends on.
  for (const ScriptMnemonicGroup& g : kGroups) {
    // The leading newline makes the blank line that ends the preceding Markdown table or the
    // introduction. Without it the heading would follow directly on the last row.
    out += "\n## ";
    out += g.title;
    out += "\n\n| name | op word | operands | waits |\n|---|---|---|---|\n";
    // The group holds its rows as a pointer with a separate count, so a range-based loop is not
    // possible here as it is over kGroups.
    for (size_t i = 0; i < g.count; ++i) {
      // Both texts of a row can be missing: sprdelall, for example, has nothing after its op word,
      // and motmove has operands but no waits. The code below therefore tests each pointer before
      // it reads or prints it.
      const ScriptMnemonic& m = g.entries[i];
      // The low byte counts the op word itself, so one is taken off to get the operands: jz,
      // 0x01000703, gives 3 - 1 = 2, and ret, 0x01000401, gives 0. The test for a zero byte is
      // needed because the arithmetic is unsigned, and 0 - 1 would wrap to a huge count.
      const unsigned n = (m.opcode & 0xFFu) ? (m.opcode & 0xFFu) - 1 : 0;
      // A row counts as described when there is nothing to describe or when it has text. The
      // pointer is tested before its first character is read, and an empty string is treated as
      // missing, so a "" put in to reach the waits field does not hide operands that the length
      // byte reports.
      const bool described = n == 0 || (m.operands && *m.operands != '\0');
      // There are three outcomes. A row without text but with a length byte of 3 shows "2
      // operands"; a row with text shows that text, even when it has no operands, as getreg0 does
      // with "(res = r0)"; a row with neither shows "-". The result is kept in a named string so
      // that the pointer from c_str() below stays valid during the call.
      const std::string operands =
          !described ? std::to_string(n) + " operands" : (m.operands && *m.operands ? std::string(m.operands) : std::string("-"));
      // %08X keeps the leading zero of words such as 0x01000202, so the op words are equally wide
      // and match the way the tables write them. A missing waits text is replaced by an empty
      // string, because passing a null pointer for %s is undefined. Names and operand texts go in
      // unescaped, so a vertical bar in one of them would split the table cell.
      std::snprintf(line, sizeof line, "| `%s` | 0x%08X | %s | %s |\n", m.name, m.opcode, operands.c_str(),
                    m.waits ? m.waits : "");
      // snprintf ends the buffer with a zero even when it cuts the row, so this append cannot read
      // beyond it.
      out += line;
    }
  }
  // The text ends with the newline of the last row and has no closing part. The caller gets its
  // own string, independent of the tables.
  return out;
}

// [SECTION] lookup
const ScriptMnemonicGroup* ScriptMnemonic_Groups(size_t* count) {
  *count = std::size(kGroups);
  // The count was stored first because the array turns into a plain pointer here and its length is
  // lost to the caller. The groups are constants that live as long as the program, so the caller
  // may keep the pointer and must not free it. count is written without a test and has to point to
  // a variable.
  return kGroups;
}

// Turns a mnemonic into its op word by walking the same tables that the reference prints, so a
// name listed there can also be assembled. It returns the bare word and checks no operands; the
// number that must follow is in the word's low byte. For "jump" it stores 0x01000202 and returns
// true. opcode must not be null, since a match writes through it.
bool ScriptMnemonic_Find(std::string_view name, uint32_t* opcode) {
  // This is a plain linear search, with no index to keep in step when rows are added. Its cost
  // grows with the number of rows for each name looked up, and an unknown name goes through the
  // whole list.
  for (const ScriptMnemonicGroup& g : kGroups) {
    // Names share one space across the groups: the group title plays no part in the match. A new
    // name therefore has to differ from those in the other tables too, not just from its
    // neighbours.
    for (size_t i = 0; i < g.count; ++i) {
      // The view is compared with the whole name, not the pointer and not a prefix, so "wipe" does
      // not match "wipe.b" and a suffix such as ".d" has to be given in full. Case counts as well:
      // "Jump" is not found. The view need not end in a zero, so a caller can pass a piece of a
      // source line without copying it.
      if (name == g.entries[i].name) {
        *opcode = g.entries[i].opcode;
        // Leaves both loops at the first match. If a name were entered twice, the later row would
        // still be printed in the reference but its op word could not be reached by name.
        return true;
      }
    }
  }
  // On a miss *opcode keeps whatever it held before, so the caller has to test the result before
  // using the word. An empty name ends up here too, as no row has one.
  return false;
}
