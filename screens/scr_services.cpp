// The first-start values of the settings words, and the save/load screens
// while they are not there.
#include "screens/scr_services.h"

#include <new>
#include <string>
#include <vector>

void Sav_SetFieldDefaults() {
  g_WindowPos = 0xFFFFFFFFu;  // (-1, -1): centred on the desktop at the start
  g_OptionWord = 0x30B00000u;  // screen effects, reset request, centred voice pan
  g_MsgWinSettingA = -1;
  g_OptionWord2 = 0x13;
  g_BackgroundWord = 0x100;  // Esc mode 1
  g_MsgWinSettingB = -1;
  g_TotalPlayTime = PlayTime{0, 0};
  g_GamePlayTime = PlayTime{0, 0};
  DisplayState = 1;
  g_MsgWinOpacity = 255;
  g_MsgWinOpacity2 = 255;
  g_CursorKind = 0;
  g_CursorIdleFrames = 0;
  g_CursorMoveSpeed = 0;
  g_TextStyleSetting = 50;
  g_TextSpeedWord = 1;
  g_MovieVolume = 10000;
  g_BgmVolume = 8500;
  g_VoiceVolume = 10000;
  g_SeVolume = 10000;
  g_SystemVoiceVolume = 10000;
  g_BattleToggleMask = 31;
  g_BattleSpeed = 50;
  g_TextStyle = 0;
  g_SkipSetting = 0x42;
  g_VoiceOnMask = 0xFFFFFF;
  g_VoiceOnMask2 = 0x1FFF;
  g_SystemVoiceChara = 0;
  g_RightClickAction = 0;
  g_NoticeWord = 7;
  g_MsgWinBarMask = 0x1F1F;
  g_BattleOptionWord = 1;
  g_DuckingLevel = 0;
  g_ProgressWord = 0;
  g_BacklogLayout = 0;
}

