// System settings instructions. Each setting is one row of kSettings: how a
// value is stored and how it is read back. Reads of a bit or a field give its
// value shifted down (0/1, 0..7, ...); only the full-screen bit is read in
// place (0x80000000 or 0), as scripts compare it that way.
#include "core/app/ops_settings.h"

#include <iterator>
#include <vector>

#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_services.h"
#include "core/app/win_main.h"
#include "platform/plat_window.h"
#include "scene/mov_player.h"
#include "screens/scr_services.h"
#include "sound/snd_services.h"
#include "text/msgwin_window.h"

namespace {

using Ip = const uint32_t*;

// A bit field of a settings word: mask at shift.
struct Field {
  // The field points at the live settings word, so Set takes effect there at once and copies of a
  // Field refer to the same bits.
  uint32_t* word;
  uint32_t shift;
  uint32_t mask;  // unshifted width mask
  uint32_t Get() const { return (*word >> shift) & mask; }
  // The neighbouring bits are kept and value bits beyond the mask are dropped: with mask 7,
  // storing 9 leaves 1.
  void Set(uint32_t v) { *word = (*word & ~(mask << shift)) | ((v & mask) << shift); }
};

Field OptionBits(uint32_t shift, uint32_t mask) { return Field{&g_OptionWord, shift, mask}; }
Field Option2Bits(uint32_t shift, uint32_t mask) { return Field{&g_OptionWord2, shift, mask}; }
Field SpeedBits(uint32_t shift, uint32_t mask) { return Field{&g_TextSpeedWord, shift, mask}; }
Field BackgroundBits(uint32_t shift, uint32_t mask) { return Field{&g_BackgroundWord, shift, mask}; }

constexpr uint32_t kAutoDelayShift = 24;
constexpr uint32_t kDuckingOnlyLow = 1u << 19;   // setting value 1
constexpr uint32_t kDuckingOnlyHigh = 1u << 18;  // setting value 2
constexpr uint32_t kSkipSettingWords[] = {0x02, 0x42, 0x01, 0x81};  // values 1..4
constexpr uint32_t kSkipQueryBits = 0x1 | 0x2 | 0x40 | 0x80;       // not the Ctrl key (bit 2) nor bit 3

void SetFullScreen(int32_t v) {
  // The message is a toggle, so posting it when the mode already matches would undo what was asked
  // for. A read straight after the set can still give the old mode.
  const bool full = (g_OptionWord & kOptFullScreen) != 0;
  // The switch happens when the window handles the message.
  if ((v != 0) != full && g_MainWindow) PlatWin_PostMessage(g_MainWindow, kWmToggleFullscreen, 0, 0);
}

void SetDisplayState(int32_t v) {
  if (v == DisplayState) return;
  if (g_OptionWord & kOptFullScreen) {
    // Leave and enter again so the device is set up for the new state.
    g_VmServices.toggleFullscreen();
    // The state has to change between the two toggles: the first leaves full screen under the old
    // state, the second enters it under the new one.
    DisplayState = v;
    g_VmServices.toggleFullscreen();
  } else {
    DisplayState = v;
  }
}

void SetDucking(int32_t v) {
  // Clearing the mask first removes the earlier choice. A value other than 1 or 2 then sets no bit
  // and reads back as 0.
  g_OptionWord &= ~kOptVoiceDuckingMask;
  if (v == 1) g_OptionWord |= kDuckingOnlyLow;
  if (v == 2) g_OptionWord |= kDuckingOnlyHigh;
  Snd_ApplyDuckingSetting();
}

int32_t ReadDucking() {
  const uint32_t bits = g_OptionWord & kOptVoiceDuckingMask;
  // The comparison is exact, so both bits set together read as 0.
  return bits == kDuckingOnlyLow ? 1 : bits == kDuckingOnlyHigh ? 2 : 0;
}

// Stores v for setting n; false for a number that has no setting.
bool Store(uint32_t n, int32_t v) {
  // Wide fields take u and single bits take on. Without that folding, writing 2 to a one-bit field
  // would store 2 & 1 = 0.
  const uint32_t u = static_cast<uint32_t>(v);
  const uint32_t on = v != 0 ? 1u : 0u;
  switch (n) {
    case 0x01: SetFullScreen(v); return true;
    case 0x02:
      // Value 0 clears the low eight mode bits and leaves g_SkipSetting alone; 1 to 4 do the
      // reverse, so 3 selects 0x01. Other values are accepted and change nothing.
      if (v == 0) g_ModeWord &= ~0xFFu;
      else if (v >= 1 && v <= 4) g_SkipSetting = kSkipSettingWords[v - 1];
      return true;
    case 0x03: return true;
    // The volume settings keep the value as given, with no range check here, and then pass it on
    // to be applied.
    case 0x04: g_BgmVolume = v; Snd_SetBgmVolume(v); return true;
    case 0x05: g_VoiceVolume = v; Snd_SetVoiceVolume(v, kVoiceAnonymous); return true;
    case 0x06: g_SeVolume = v; Snd_SetAllSeVolume(v); return true;
    case 0x07: OptionBits(23, 1).Set(on); return true;
    case 0x08: OptionBits(20, 7).Set(u); return true;
    case 0x09: OptionBits(4, 0xF).Set(u); return true;
    // Two setting numbers share these four bits, so writing 0x0A also changes what 0x0E reads.
    case 0x0A:
    case 0x0E: OptionBits(kAutoDelayShift, 0xF).Set(u); return true;
    case 0x0B: SetDucking(v); return true;
    case 0x0C: OptionBits(28, 1).Set(on); return true;
    case 0x0D: g_DuckingLevel = v; Snd_ApplyDuckingSetting(); return true;
    case 0x0F: Option2Bits(0, 1).Set(on); return true;
    case 0x10: Option2Bits(1, 1).Set(on); return true;
    case 0x11:
      g_MovieVolume = v;
      Mov_SetVolume(nullptr, v);
      return true;
    case 0x12: SetDisplayState(v); return true;
    // Choosing a style also zeroes the field of setting 0x09, which then reads 0. Writing 0x09
    // does not reset the style in return.
    case 0x13: g_TextStyleSetting = v; OptionBits(4, 0xF).Set(0); return true;
    // The speed takes the low 24 bits, so -1 is stored as 0xFFFFFF. The delay shared by 0x0A and
    // 0x0E is zeroed with it.
    case 0x14: SpeedBits(0, 0xFFFFFF).Set(u); OptionBits(kAutoDelayShift, 0xF).Set(0); return true;
    case 0x15: SpeedBits(24, 1).Set(on); return true;
    case 0x16: SpeedBits(25, 1).Set(on); return true;
    case 0x17: BackgroundBits(0, 1).Set(on); return true;
    case 0x18: BackgroundBits(1, 1).Set(on); return true;
    case 0x19: g_SystemVoiceVolume = v; Snd_SetVoiceVolume(v, kVoiceSystem); return true;
    case 0x1A: SpeedBits(26, 1).Set(on); return true;
    case 0x1B: Option2Bits(8, 0xF).Set(u); return true;
    case kSettingPageEndVoice: Option2Bits(4, 0xF).Set(u); return true;
    default: return false;
  }
}

int32_t Read(uint32_t n) {
  switch (n) {
    // Settings 0x00, 0x02 and 0x03 answer with constants, so the skip choice stored through 0x02
    // cannot be read back here.
    case 0x00: return 1;
    // With the top bit set the result is negative as an int32_t, so a test for 1 or for greater
    // than 0 fails.
    case 0x01: return static_cast<int32_t>(g_OptionWord & kOptFullScreen);
    case 0x02: return 0;
    case 0x03: return 1;
    case 0x04: return g_BgmVolume;
    case 0x05: return g_VoiceVolume;
    case 0x06: return g_SeVolume;
    case 0x07: return static_cast<int32_t>(OptionBits(23, 1).Get());
    case 0x08: return static_cast<int32_t>(OptionBits(20, 7).Get());
    case 0x09: return static_cast<int32_t>(OptionBits(4, 0xF).Get());
    case 0x0A:
    case 0x0E: return static_cast<int32_t>(OptionBits(kAutoDelayShift, 0xF).Get());
    case 0x0B: return ReadDucking();
    case 0x0C: return static_cast<int32_t>(OptionBits(28, 1).Get());
    case 0x0D: return g_DuckingLevel;
    case 0x0F: return static_cast<int32_t>(Option2Bits(0, 1).Get());
    case 0x10: return static_cast<int32_t>(Option2Bits(1, 1).Get());
    case 0x11: return g_MovieVolume;
    case 0x12: return DisplayState;
    case 0x13: return g_TextStyleSetting;
    case 0x14: return static_cast<int32_t>(SpeedBits(0, 0xFFFFFF).Get());
    case 0x15: return static_cast<int32_t>(SpeedBits(24, 1).Get());
    case 0x16: return static_cast<int32_t>(SpeedBits(25, 1).Get());
    case 0x17: return static_cast<int32_t>(BackgroundBits(0, 1).Get());
    case 0x18: return static_cast<int32_t>(BackgroundBits(1, 1).Get());
    case 0x19: return g_SystemVoiceVolume;
    case 0x1A: return static_cast<int32_t>(SpeedBits(26, 1).Get());
    case 0x1B: return static_cast<int32_t>(Option2Bits(8, 0xF).Get());
    case kSettingPageEndVoice: return static_cast<int32_t>(Option2Bits(4, 0xF).Get());
    default: return 0;
  }
}

// The setting number is the second lowest byte: 0x00200C02 gives 0x0C, whatever the operand count
// in the low byte.
uint32_t SettingOf(uint32_t opcode) { return (opcode >> 8) & 0xFFu; }

Ip Op_Set(const VmInstr& in) {
  const uint32_t n = SettingOf(in.opcode);
  if (n == 0x00) return in.Next();  // the operand is not even read
  int32_t v;
  if (!in.Value(0, &v)) return nullptr;
  // The returned bool can be ignored because Entries registers numbers that Store handles, apart
  // from 0x00, which has already returned.
  Store(n, v);
  return in.Next();
}

Ip Op_Read(const VmInstr& in) {
  g_ResultRegister = Read(SettingOf(in.opcode));
  return in.Next();
}

Ip Op_SkipQuery(const VmInstr& in) {
  g_ResultRegister = (g_ModeWord & kSkipQueryBits) != 0 ? 1 : 0;
  return in.Next();
}

Ip Op_AutoQuery(const VmInstr& in) {
  g_ResultRegister = (g_ModeWord & kModeAutoBit) != 0 ? 1 : 0;
  return in.Next();
}

Ip Op_AutoEnter(const VmInstr& in) {
  MsgWin_AutoControl(kMsgAutoEnter);
  // The level is clamped to the nearest valid one before it is used as an index. The duration is
  // written after the MsgWin_AutoControl call, so the 1 stored here is what remains.
  const int32_t level = g_ScriptLevel < 0 ? 0 : g_ScriptLevel > kMaxScriptLevel ? kMaxScriptLevel : g_ScriptLevel;
  g_LevelWaitDuration[level] = 1;
  return in.Next();
}

Ip Op_AutoLeave(const VmInstr& in) {
  MsgWin_AutoControl(kMsgAutoLeave);
  return in.Next();
}

std::vector<VmOpEntry> Entries() {
  std::vector<VmOpEntry> ops;
  for (uint32_t n = 0; n <= kSettingLast; ++n) {
    ops.push_back({OpsSettings_SetWord(n), Op_Set});
    // The two special read words differ from the regular pattern in the low byte, which SettingOf
    // ignores, so Op_Read serves them unchanged.
    const uint32_t read = n == 0x0C ? kOpReadEffectsWord : n == 0x1B ? kOpReadWindowOptionWord : OpsSettings_ReadWord(n);
    ops.push_back({read, Op_Read});
  }
  // Setting 0x20 lies past the end of the loop and is added by hand; 0x1C to 0x1F get no entry
  // here.
  ops.push_back({OpsSettings_SetWord(kSettingPageEndVoice), Op_Set});
  ops.push_back({OpsSettings_ReadWord(kSettingPageEndVoice), Op_Read});
  ops.push_back({kOpSkipQuery, Op_SkipQuery});
  ops.push_back({kOpAutoQuery, Op_AutoQuery});
  ops.push_back({kOpAutoEnter, Op_AutoEnter});
  ops.push_back({kOpAutoLeave, Op_AutoLeave});
  return ops;
}

}  // namespace

void OpsSettings_Install() {
  // The table is built on the first call and lives until the program ends, so the pointer handed
  // to Vm_RegisterOps stays valid after this function returns.
  static const std::vector<VmOpEntry> kOps = Entries();
  Vm_RegisterOps(kOps.data(), kOps.size());
}
