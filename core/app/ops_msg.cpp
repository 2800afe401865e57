// Instruction groups 0x8000, 0x8002, 0x8003, 0x8004 and 0xF004: message
// lines, the message window and its pictures, the backlog.
//
// [SECTION] helpers
// [SECTION] message lines
// [SECTION] window
// [SECTION] backlog
// [SECTION] flags and style
#include "core/app/ops_msg.h"

#include <iterator>

#include "core/app/input_route.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "scene/quake_effect.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "screens/scr_services.h"
#include "sound/snd_services.h"
#include "text/backlog_log.h"
#include "text/msgwin_window.h"

// Handlers for the message-line, window-picture, backlog and style instructions, gathered in one
// opcode table that OpsMsg_Install hands to the interpreter. A handler decodes its operands, calls
// the window, sprite, log, save or sound code, and returns the address of the next instruction;
// null halts the script. Handlers that must let time pass also store a wait state through the
// instruction. Values for the script go back in g_ResultRegister, and g_InBacklogLevel decides
// whether the line, scroll, replay, enter and leave instructions act.
MsgScriptSettings g_MsgScriptSettings;
void OpsMsg_ResetSettings() { g_MsgScriptSettings = MsgScriptSettings{}; }

namespace {

using Ip = const uint32_t*;

// [SECTION] helpers

// Groups that go on: a word that does not decode reads as 0.
int32_t V(const VmInstr& in, int i) {
  // The value is set to 0 again after a failed decode, so nothing the decoder may have left in it
  // reaches the caller. Handlers that must halt on a bad word call in.Value or ReadAll instead.
  int32_t v = 0;
  if (!in.Value(i, &v)) v = 0;
  return v;
}
// A raw text offset; null for none and for an offset past the pool.
const char* TextOf(const VmInstr& in, int i) {
  const char* t = nullptr;
  if (!in.Text(i, &t)) t = nullptr;
  return t;
}

// A script level outside 0..kMaxScriptLevel counts as level 0, so Picture treats it like the base
// level when it decides about the quake.
int32_t Level() { return (g_ScriptLevel >= 0 && g_ScriptLevel <= kMaxScriptLevel) ? g_ScriptLevel : 0; }

// Bits that can be combined: layers 11 and 13 pass both, layers 12 and 14 only the quake bit, and
// layers 17, 19 and 20 none.
enum PictureExtra : uint32_t {
  kPicPlain = 0,
  kPicMasterAlpha = 0x1,
  kPicQuake = 0x2,
};

// Whether the owner of a picture layer shows that layer right now: the
// window layers with the window, 19 and 20 with the frame driver's skip and
// auto indicators. Layer 17 has no such owner.
bool LayerShownNow(int32_t layer) {
  // The default case covers the backlog layer 17, so its pictures start hidden even while the
  // backlog is open.
  switch (layer) {
    case kMsgPicLayerBackA:
    case kMsgPicLayerBackB:
    case kMsgPicLayerFrontA:
    case kMsgPicLayerFrontB:
      return MsgWin_IsShown();
    case kSkipIndicatorLayer:
      return g_SkipIndicatorShown != 0;
    case kAutoIndicatorLayer:
      return g_AutoIndicatorShown != 0;
    default:
      return false;
  }
}

// A window picture from the raw definition operand, hidden by its layer show
// bit until the layer's owner shows the layer (at once when it already
// does); the result register gets its id, or 0.
void Picture(const VmInstr& in, int operand, int32_t layer, uint32_t extra) {
  const char* name = nullptr;
  uint32_t id = 0;
  // An index past the table or a null name leaves id at 0, which skips all the set-up below and
  // ends with 0 in the result register.
  if (in.FileName(operand, &name) && name) id = Spr_AddFromDefAtLayer(name, 0, layer, 0, nullptr);
  Sprite* s = id ? Spr_FindById(id) : nullptr;
  if (s) {
    // Only the layer show bit is cleared here. It must stay set when the layer is already showing,
    // because the owner may not switch the layer on again and the new picture would remain hidden.
    if (!LayerShownNow(layer)) Spr_SetShowBits(s, false, kSprShowLayer);
    if (extra & kPicMasterAlpha) {
      Spr_EnableMasterAlpha(s);
      // A new picture starts at the opacity the window has now; Op_SetOpacity takes care of the
      // pictures that already exist.
      Spr_SetMasterAlpha(s, g_MsgWinOpacity);
    }
    // A picture made while a quake is running joins it, so that it shakes with the rest. This
    // needs the base level, the quake flag and a live timeline together.
    if ((extra & kPicQuake) && Level() == 0 && (g_VmFlags & kVmFlagQuake) && g_QuakeTimeline) {
      Eff_AttachToQuake(s);
    }
  }
  g_ResultRegister = s ? static_cast<int32_t>(id) : 0;
}

// The script's pictures of the layers; the message window's own images
// share layers 12 and 13 and stay.
void DeleteLayers(int32_t lo, int32_t hi) {
  // The range is half open: hi itself is not touched, which is why callers pass the last layer
  // plus 1.
  for (int32_t layer = lo; layer < hi; ++layer) {
    uint32_t cursor = 0;
    while (Sprite* s = Spr_FindByLayer(layer, &cursor)) {
      // The cursor has already moved past this sprite, so skipping it continues the search instead
      // of finding it again.
      if (MsgWin_OwnsSprite(s)) continue;
      // The sprite leaves the quake before it is deleted, so the quake does not keep hold of a
      // sprite that is gone.
      if ((g_VmFlags & kVmFlagQuake) && g_QuakeTimeline) Eff_DropFromQuake(s);
      Spr_DeleteIfInScene(s);
    }
  }
}

// [SECTION] message lines

Ip Op_Nop(const VmInstr& in) { return in.Next(); }

Ip Op_PageWait(const VmInstr& in) {
  int32_t delay = V(in, 0);
  // Both -1 and a word that does not decode end up as a delay of 0. Without a window no command is
  // queued and no wait is set, so the script runs straight on.
  if (delay == -1) delay = 0;
  if (MsgWin_Exists()) {
    MsgWin_QueueCommand(kMsgCmdPageWait, delay);
    *in.waitState = kWaitMessagePage;
  }
  return in.Next();
}

Ip Op_Line(const VmInstr& in) {
  if (g_InBacklogLevel) {
    // Runs after the backlog level is left; until then the frame goes back
    // to the driver.
    *in.waitState = kWaitOneFrame;
    // Returning the instruction's own address makes it run again next time. No operand has been
    // used yet, so the repeat has no side effects.
    return in.ip;
  }
  const int32_t voiceId = static_cast<int32_t>(in.Raw(0));
  const char* name = TextOf(in, 1);
  const char* text = TextOf(in, 2);
  const uint32_t messageId = in.Raw(3);
  // The mode is bits 16..23 of the raw word: 0x00030000 gives 3, whatever the other bits hold.
  const int32_t mode = OpsMsg_DisplayMode(in.Raw(4));
  const int32_t slot = V(in, 5);

  // The snapshot is built before the window text, the log and the read flag change, so it holds
  // the state from before this line.
  Sav_BuildSnapshot(static_cast<int32_t>(messageId));
  MsgWin_SetText(name, text, slot, voiceId);
  Log_AddEntry(voiceId, false);
  MsgWin_Show(1, 0);
  // The read flag has to be tested before it is set two lines down; the other way round every line
  // would count as already read and unread skipping would never apply.
  MsgWin_SkipControl(Sav_TestReadFlag(messageId) ? kMsgSkipRead : kMsgSkipUnread);
  Sav_SetReadFlag(messageId);
  if (MsgWin_Exists()) MsgWin_QueueLine(mode, voiceId != 0, false);
  *in.waitState = kWaitMessagePage;
  return in.Next();
}

// Continues the line on screen: the text is added and the last log entry is updated instead of a
// new one being made. There is no message id here, so no snapshot is built and no read flag is
// touched.
Ip Op_Append(const VmInstr& in) {
  const int32_t voiceId = static_cast<int32_t>(in.Raw(0));
  const char* name = TextOf(in, 1);
  const char* text = TextOf(in, 2);
  const int32_t mode = OpsMsg_DisplayMode(in.Raw(3));
  (void)V(in, 4);
  MsgWin_AppendText(name, text, voiceId);
  Log_UpdateLastEntry(voiceId, false);
  MsgWin_Show(1, 0);
  if (MsgWin_Exists()) MsgWin_QueueLine(mode, voiceId != 0, true);
  *in.waitState = kWaitMessagePage;
  return in.Next();
}

// [SECTION] window

Ip Op_Picture(const VmInstr& in) {
  Picture(in, 0, kMsgPicLayerFrontA, kPicMasterAlpha | kPicQuake);
  return in.Next();
}
Ip Op_PictureAB(const VmInstr& in) {
  // A choice of 0, or one that does not decode, puts the picture on layer 11; any other value puts
  // it on 13.
  Picture(in, 0, V(in, 1) != 0 ? kMsgPicLayerFrontA : kMsgPicLayerBackA, kPicMasterAlpha | kPicQuake);
  return in.Next();
}
Ip Op_PictureHigh(const VmInstr& in) {
  // These layers do not take the window opacity, which matches Op_SetOpacity leaving 12 and 14 out
  // of its loop.
  Picture(in, 0, V(in, 1) != 0 ? kMsgPicLayerFrontB : kMsgPicLayerBackB, kPicQuake);
  return in.Next();
}
Ip Op_Picture19(const VmInstr& in) {
  Picture(in, 0, kSkipIndicatorLayer, kPicPlain);
  return in.Next();
}
Ip Op_Picture20(const VmInstr& in) {
  Picture(in, 0, kAutoIndicatorLayer, kPicPlain);
  return in.Next();
}

Ip Op_Show(const VmInstr& in) {
  MsgWin_Show(1, 0);
  *in.waitState = kWaitOneFrame;
  return in.Next();
}
Ip Op_Hide(const VmInstr& in) {
  MsgWin_Show(0, 0);
  *in.waitState = kWaitOneFrame;
  return in.Next();
}
Ip Op_FadeOut(const VmInstr& in) {
  const int32_t ms = V(in, 0);
  // With screen effects switched off in the options the window goes at once and the fade time is
  // ignored; otherwise the script waits while the window fades.
  if ((g_OptionWord & kOptScreenEffects) == 0) {
    MsgWin_Show(0, 0);
    *in.waitState = kWaitOneFrame;
  } else {
    MsgWin_Hide(1, ms);
    *in.waitState = kWaitMessagePage;
  }
  return in.Next();
}

Ip Op_SetOpacity(const VmInstr& in) {
  const int32_t alpha = V(in, 0);
  // Stored for pictures made later; the loop then brings the existing ones on layers 11 and 13
  // into line.
  g_MsgWinOpacity = alpha;
  for (int32_t layer : {kMsgPicLayerBackA, kMsgPicLayerFrontA}) {
    uint32_t cursor = 0;
    while (Sprite* s = Spr_FindByLayer(layer, &cursor)) Spr_SetMasterAlpha(s, alpha);
  }
  return in.Next();
}
Ip Op_GetOpacity(const VmInstr& in) {
  g_ResultRegister = g_MsgWinOpacity;
  return in.Next();
}

Ip Op_DeletePictures(const VmInstr& in) {
  DeleteLayers(kMsgPicLayerBackA, kMsgPicLayerLast + 1);
  return in.Next();
}
Ip Op_Delete19(const VmInstr& in) {
  DeleteLayers(kSkipIndicatorLayer, kSkipIndicatorLayer + 1);
  return in.Next();
}
Ip Op_Delete20(const VmInstr& in) {
  DeleteLayers(kAutoIndicatorLayer, kAutoIndicatorLayer + 1);
  return in.Next();
}

Ip Op_Word1(const VmInstr& in) {
  g_MsgWinSettingA = V(in, 0);
  return in.Next();
}
Ip Op_Word2(const VmInstr& in) {
  g_MsgWinSettingB = V(in, 0);
  return in.Next();
}
Ip Op_ReadOnly(const VmInstr& in) {
  int32_t v;
  // The operand is decoded and dropped. Its only effect is that a bad word halts the script.
  if (!in.Value(0, &v)) return nullptr;
  return in.Next();
}

// [SECTION] backlog

// Reads count operands into out; false (halt) when one does not decode.
bool ReadAll(const VmInstr& in, int count, int32_t* out) {
  // Stops at the first bad word with out only partly filled, so callers read into a local array
  // and copy it to shared state after success.
  for (int i = 0; i < count; ++i) {
    if (!in.Value(i, &out[i])) return false;
  }
  return true;
}

Ip Op_Record(const VmInstr& in) {
  // The low byte of the opcode counts the opcode word too: 0x80030005 gives 5 - 1 = 4 operands,
  // 0x80030006 gives 5.
  const int count = static_cast<int>(in.opcode & 0xFFu) - 1;  // 4 or 5
  int32_t v[kLogExtraWords];
  if (!ReadAll(in, count, v)) return nullptr;
  // Words the short form does not supply become -1, so nothing from an earlier record survives.
  for (int i = 0; i < kLogExtraWords; ++i) g_BacklogExtraRecord[i] = i < count ? v[i] : -1;
  return in.Next();
}

Ip Op_Layout(const VmInstr& in) {
  const int count = static_cast<int>(in.opcode & 0xFFu) - 1;  // 19 or 20
  int32_t v[kLogLayoutWords];
  if (!ReadAll(in, count, v)) return nullptr;
  // Unlike Op_Record, the short form leaves the rest alone: with 19 operands w[19] keeps its
  // earlier value.
  for (int i = 0; i < count; ++i) g_BacklogLayoutRecord.w[i] = v[i];
  return in.Next();
}

Ip Op_Enter(const VmInstr& in) {
  // The backlog level points g_ScriptIp at its idle program when it opens.
  if (!g_InBacklogLevel && g_InputServices.enterBacklogLevel(in.Next()) && g_InBacklogLevel) return g_ScriptIp;
  return in.Next();
}

// Shared by both leave opcodes; outside the backlog level it does nothing.
Ip Op_Leave(const VmInstr& in) {
  if (!g_InBacklogLevel) return in.Next();
  g_VmServices.leaveBacklogLevel();
  // Leaving always puts the interpreter somewhere; a leave that could not
  // move it goes on after this instruction.
  return g_ScriptIp && g_ScriptIp != in.ip ? g_ScriptIp : in.Next();
}

Ip Op_ScrollNewer(const VmInstr& in) {
  if (g_InBacklogLevel) *in.waitState = kWaitBacklogNewer;
  return in.Next();
}
Ip Op_ScrollOlder(const VmInstr& in) {
  if (g_InBacklogLevel) *in.waitState = kWaitBacklogOlder;
  return in.Next();
}

Ip Op_ReplayVoice(const VmInstr& in) {
  if (!g_InBacklogLevel) return in.Next();
  BacklogVoiceList list;
  if (!Log_GetCursorVoiceIds(&list) || list.count < 1 || !list.names[0]) return in.Next();
  int32_t key = 0;
  // The first name alone supplies volume and key for the whole list; a volume of 0 means nothing
  // is played.
  const int32_t volume = Snd_LookupVoiceSettings(list.names[0], &key);
  if (volume != 0) {
    // Bits 20..22 of the option word, a value from 0 to 7: 0x00300000 gives 3.
    const int32_t pan = static_cast<int32_t>((g_OptionWord >> 20) & 0x7u);
    // The product is formed in 64 bits because two volumes can overflow 32. For example, 8000 *
    // 5000 / 10000 plays at 4000.
    Snd_PlayVoiceList(list.count, list.names, pan, key,
                      static_cast<int32_t>(int64_t{volume} * g_VoiceVolume / 10000));
  }
  return in.Next();
}

Ip Op_LogPicture(const VmInstr& in) {
  Picture(in, 0, kMsgPicLayerBacklog, kPicPlain);
  return in.Next();
}
Ip Op_LogDeletePicture(const VmInstr& in) {
  DeleteLayers(kMsgPicLayerBacklog, kMsgPicLayerBacklog + 1);
  return in.Next();
}
Ip Op_InLevel(const VmInstr& in) {
  g_ResultRegister = g_InBacklogLevel ? 1 : 0;
  return in.Next();
}
Ip Op_LogReset(const VmInstr& in) {
  Log_Reset();
  return in.Next();
}

// [SECTION] flags and style

Ip Op_FlagSet(const VmInstr& in) {
  // Only bit 0 changes, here and in Op_FlagClear; the other bits of the saved word are kept.
  g_MsgScriptSettings.flagWord |= 1;
  return in.Next();
}
Ip Op_FlagClear(const VmInstr& in) {
  g_MsgScriptSettings.flagWord &= ~1;
  return in.Next();
}
Ip Op_ClearText(const VmInstr& in) {
  if (g_MessageWindow) g_MessageWindow->ClearText();
  return in.Next();
}
Ip Op_Style(const VmInstr& in) {
  int32_t v[4];
  if (!ReadAll(in, 4, v)) return nullptr;
  if (g_MessageWindow) g_MessageWindow->SetStyle(v[0], v[1], v[2], v[3] != 0);
  return in.Next();
}
Ip Op_SlotInfoSet(const VmInstr& in) {
  int32_t v;
  if (!in.Value(0, &v)) return nullptr;
  g_MsgScriptSettings.slotInfoStyle = v;
  return in.Next();
}
Ip Op_SlotInfoGet(const VmInstr& in) {
  g_ResultRegister = g_MsgScriptSettings.slotInfoStyle;
  return in.Next();
}

// Opcodes that share a handler differ in operand count or are plain aliases. A new handler has no
// effect until it is listed here.
const VmOpEntry kOps[] = {
    {kOpMsgNop3, Op_Nop},
    {kOpMsgPageWait, Op_PageWait},
    {kOpMsgLine, Op_Line},
    {kOpMsgAppend, Op_Append},
    {kOpMsgPicture, Op_Picture},
    {kOpMsgPictureAB, Op_PictureAB},
    {kOpMsgPictureHigh, Op_PictureHigh},
    {kOpMsgShow, Op_Show},
    {kOpMsgHide, Op_Hide},
    {kOpMsgFadeOut, Op_FadeOut},
    {kOpMsgSetOpacity, Op_SetOpacity},
    {kOpMsgGetOpacity, Op_GetOpacity},
    {kOpMsgDeletePictures, Op_DeletePictures},
    {kOpMsgPicture19, Op_Picture19},
    {kOpMsgDelete19, Op_Delete19},
    {kOpMsgPicture20, Op_Picture20},
    {kOpMsgDelete20, Op_Delete20},
    {kOpMsgWord1, Op_Word1},
    {kOpMsgWord2, Op_Word2},
    {kOpMsgReadOnlyA, Op_ReadOnly},
    {kOpMsgReadOnlyB, Op_ReadOnly},
    {kOpMsgNop, Op_Nop},
    {kOpLogRecord4, Op_Record},
    {kOpLogRecord5, Op_Record},
    {kOpLogLayout20, Op_Layout},
    {kOpLogLayout19, Op_Layout},
    {kOpLogEnter, Op_Enter},
    {kOpLogLeave, Op_Leave},
    {kOpLogLeaveAlt, Op_Leave},
    {kOpLogScrollNewer, Op_ScrollNewer},
    {kOpLogScrollOlder, Op_ScrollOlder},
    {kOpLogReplayVoice, Op_ReplayVoice},
    {kOpLogPicture, Op_LogPicture},
    {kOpLogDeletePicture, Op_LogDeletePicture},
    {kOpLogInLevel, Op_InLevel},
    {kOpLogReset, Op_LogReset},
    {kOpMsgFlagSet, Op_FlagSet},
    {kOpMsgFlagClear, Op_FlagClear},
    {kOpMsgClearText, Op_ClearText},
    {kOpMsgStyle, Op_Style},
    {kOpSlotInfoStyleSet, Op_SlotInfoSet},
    {kOpSlotInfoStyleGet, Op_SlotInfoGet},
};

}  // namespace

void OpsMsg_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
