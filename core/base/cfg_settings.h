#pragma once
// The settings words of the system data: every option the player sets, read
// by every layer (text speed, volumes, the battle speed, the full-screen bit).
// They sit at the bottom so a reader never has to include the save-data
// subsystem that loads, stores and resets them (screens/scr_services.h,
// Sav_SetFieldDefaults).
#include <cstdint>

// g_OptionWord bits.
inline constexpr uint32_t kOptTextSpeedModeMask = 0xF0u;    // bits 4..7
inline constexpr uint32_t kOptVoiceDuckingMask = 0xC0000u;  // bits 18..19
inline constexpr uint32_t kOptResetToDefaults = 1u << 23;
inline constexpr uint32_t kOptScreenEffects = 1u << 28;
inline constexpr uint32_t kOptFullScreen = 1u << 31;
// g_NoticeWord bits (the system toggles).
inline constexpr uint32_t kNoticeAskConfirmations = 1u << 2;  // ask the skippable questions
// g_BackgroundWord bits.
inline constexpr uint32_t kBgPauseWhileInactive = 1u << 0;
inline constexpr uint32_t kBgMuteWhileInactive = 1u << 1;

extern uint32_t g_OptionWord;
extern uint32_t g_OptionWord2;
extern uint32_t g_TextSpeedWord;
extern uint32_t g_BackgroundWord;
extern int32_t g_RightClickAction;
// The windowed window's outer top-left corner: x in the high 16 bits, y in the
// low 16 bits, both signed.
extern uint32_t g_WindowPos;
// Full-screen display state 0..3 (back-buffer size and scaling).
extern int32_t DisplayState;
extern int32_t g_BgmVolume;
extern int32_t g_VoiceVolume;
extern int32_t g_SeVolume;
extern int32_t g_SystemVoiceVolume;
extern int32_t g_MovieVolume;
extern int32_t g_DuckingLevel;
extern uint32_t g_SkipSetting;
extern int32_t g_TextStyleSetting;
extern uint32_t g_NoticeWord;
extern uint32_t g_ProgressWord;
extern int32_t g_BattleSpeed;
extern uint32_t g_PConfigWord;
extern int32_t g_CursorKind;
extern int32_t g_CursorIdleFrames;
extern int32_t g_CursorMoveSpeed;
extern int32_t g_BacklogLayout;

// Further words of the stored settings (their stored order is in
// screens/sav_sysdata.cpp).
extern int32_t g_MsgWinSettingA;
extern int32_t g_MsgWinSettingB;
extern int32_t g_MsgWinOpacity;   // message window 0..255
extern int32_t g_MsgWinOpacity2;  // its second part 0..255
extern uint32_t g_BattleToggleMask;
extern int32_t g_TextStyle;       // message text style 0..2
extern uint32_t g_VoiceOnMask;
extern uint32_t g_VoiceOnMask2;
extern int32_t g_SystemVoiceChara;
extern uint32_t g_MsgWinBarMask;
extern uint32_t g_BattleOptionWord;
