/*
 * Holds the single definition of each settings word declared in the header; constant initialisers
 * fill them before any code runs, so early readers see fixed values.
 */
#include "core/base/cfg_settings.h"

// Zero until the system data is loaded (Sav_SetFieldDefaults sets the first-start values).
uint32_t g_OptionWord = 0;
uint32_t g_OptionWord2 = 0;
uint32_t g_TextSpeedWord = 0;
uint32_t g_BackgroundWord = 0;
int32_t g_RightClickAction = 0;
// Each half needs sign extension when unpacked: x = -8, y = 16 is stored as 0xFFF80010.
uint32_t g_WindowPos = 0;
// Starts at 1, not zero, within its range 0..3.
int32_t DisplayState = 1;
int32_t g_BgmVolume = 0;
int32_t g_VoiceVolume = 0;
int32_t g_SeVolume = 0;
int32_t g_SystemVoiceVolume = 0;
int32_t g_MovieVolume = 0;
int32_t g_DuckingLevel = 0;
uint32_t g_SkipSetting = 0;
int32_t g_TextStyleSetting = 0;
uint32_t g_NoticeWord = 0;
uint32_t g_ProgressWord = 0;
int32_t g_BattleSpeed = 0;
uint32_t g_PConfigWord = 0;
int32_t g_CursorKind = 0;
int32_t g_CursorIdleFrames = 0;
int32_t g_CursorMoveSpeed = 0;
int32_t g_BacklogLayout = 0;
int32_t g_MsgWinSettingA = -1;
int32_t g_MsgWinSettingB = -1;
// Both opacities start at the top of their 0..255 range.
int32_t g_MsgWinOpacity = 255;
int32_t g_MsgWinOpacity2 = 255;
uint32_t g_BattleToggleMask = 0;
int32_t g_TextStyle = 0;
uint32_t g_VoiceOnMask = 0;
uint32_t g_VoiceOnMask2 = 0;
int32_t g_SystemVoiceChara = 0;
uint32_t g_MsgWinBarMask = 0;
uint32_t g_BattleOptionWord = 0;
