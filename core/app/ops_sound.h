#pragma once
// Instruction groups 0x0500, 0x0501, 0x0502, 0x0504, 0x0505 and the title
// voice 0xf007: music, sound effects and voices through the sound front end
// (sound/snd_services.h), and what a save must restore of them.
//
// Every instruction runs at once and sets no wait. A name that is missing
// (index 0 or out of range) plays nothing and the script goes on; a failed
// effect load leaves -1 in the result register.
#include <cstdint>

#include "screens/sav_snapshot.h"

// The music to restore after a load lives in the snapshot's g_SavedBgm:
// bits 0..27 the track's file-name index, bit 30 paused, bit 31 the loop
// flag; 0 = no music.
inline constexpr uint32_t kSavedBgmIndexMask = 0x0FFFFFFFu;
inline constexpr uint32_t kSavedBgmPaused = 1u << 30;
inline constexpr uint32_t kSavedBgmLoop = 1u << 31;

// The looping effects started at script level 0 (replayed after a load) live
// in the snapshot's g_SavedSeChannels: row 0 the file-name index (0 empty),
// row 1 the effect's id (-1 empty).
inline constexpr int kSavedSeChannelCount = kSaveSeChannels;
void OpsSound_ResetSavedState();

// Opcode words.
inline constexpr uint32_t kOpBgmPlay = 0x05000003;       // FV track, V loop
inline constexpr uint32_t kOpBgmCrossFade = 0x05000504;  // FV track, V fade ms, V loop
inline constexpr uint32_t kOpBgmStop = 0x05000102;       // V fade ms
inline constexpr uint32_t kOpBgmPause = 0x05000201;      // toggles the user pause
inline constexpr uint32_t kOpDuckSet = 0x05000302;       // V level
inline constexpr uint32_t kOpDuckClear = 0x05000402;     // one word, not read
inline constexpr uint32_t kOpSePlay = 0x05010004;        // FV sound, V loop, V pan preset -> id
inline constexpr uint32_t kOpSeStopAll = 0x05010101;
inline constexpr uint32_t kOpSeStopAllFade = 0x05010102;  // V fade ms
inline constexpr uint32_t kOpSeStop = 0x05010103;         // V id, V fade ms
inline constexpr uint32_t kOpSeLoad = 0x05050004;         // V channel or id, F sound, V pan -> id
inline constexpr uint32_t kOpSeStopId = 0x05050102;       // V id
inline constexpr uint32_t kOpSePlayId = 0x05050204;       // V id, V loop, V (not used)
inline constexpr uint32_t kOpSeFade = 0x05050303;         // V id, V fade ms
inline constexpr uint32_t kOpVoicePlay = 0x05020003;      // FV voice, V pan preset
inline constexpr uint32_t kOpVoiceStop = 0x05020101;
inline constexpr uint32_t kOpVoiceStopFade = 0x05020102;  // V fade ms
inline constexpr uint32_t kOpVoicePause = 0x05020201;
inline constexpr uint32_t kOpVoiceTableClear = 0x05020301;
inline constexpr uint32_t kOpVoiceTableSet = 0x05020403;     // F prefix, V volume
inline constexpr uint32_t kOpVoiceTableSetKey = 0x05020404;  // V key, F prefix, V volume
inline constexpr uint32_t kOpVoiceReplay = 0x05020501;
inline constexpr uint32_t kOpVoiceTableGet = 0x05020502;  // F prefix -> volume, -1
inline constexpr uint32_t kOpSysVoicePlay = 0x05040002;   // FV voice
inline constexpr uint32_t kOpSysVoiceStop = 0x05040102;   // V fade ms
inline constexpr uint32_t kOpTitleVoice = 0xf0070002;     // V (not used) -> the voice's value

void OpsSound_Install();
