#pragma once
// System voices and the character voice settings.
//
// Some system events speak with a character's voice: the quit question and
// the other confirmations, the title call, the save and load screens, loading
// a game and the sound page's samples. Which character speaks is the
// system-voice setting g_SystemVoiceChara: 0 a random speaker for each event,
// 1..34 always that character. System voices play with key -2 at the
// system-voice volume, so they follow the system-voice slider.
//
// The sound page's per-character voice toggles (g_VoiceOnMask bits 0..23 for
// characters 1..24, g_VoiceOnMask2 bits 0..9 for 25..34, bits 10..12 for three
// groups of further speakers) and its voice-stop mode become entries of the
// engine's voice table (Snd_ApplyVoiceMasks), which every voice play consults
// for its volume and key.
//
// The names are those of the game's voice set: a speaker's prefix, a
// recording code and a number ("NAN_G11X000"). Main thread only.
#include <cstdint>

inline constexpr int32_t kVoiceCharacters = 34;
inline constexpr int32_t kSystemVoiceEvents = 8;
// The title voices and the lists of events 0..6 have two names per speaker:
// the 34 characters and one more speaker.
inline constexpr int32_t kRandomSpeakers = kVoiceCharacters + 1;
inline constexpr int32_t kRandomVoiceNames = 2 * kRandomSpeakers;  // 70

enum SystemVoiceEvent : int32_t {
  kSysVoiceQuit = 0,        // the quit question
  kSysVoiceTitle = 1,       // the title call (Snd_PickTitleVoice)
  kSysVoiceSave = 2,        // confirmation type 6 and the save screen
  kSysVoiceSaveScreens = 3,  // the save and load screens
  kSysVoiceConfirm = 4,     // confirmation types 7 and 8
  kSysVoiceAfterLoad = 5,   // a saved game was loaded
  kSysVoiceSample = 6,      // the sound page's sample buttons
  kSysVoiceSpare = 7,       // no caller; the lists exist
};

// The voice file-name prefix of character 1..34; null for another number.
const char* Snd_VoiceCharaPrefix(int32_t character);

// The voice for an event by the system-voice setting; null for an event
// outside 0..7. A setting outside 0..34 picks a random speaker, as 0 does.
const char* Snd_PickSystemVoice(int32_t event);
// The title call's voice; *out (may be null) gets its number.
const char* Snd_PickTitleVoice(int32_t* out);
// A voice for the event of a random character whose voice is on (toggles
// 0..33 only); null when every such voice is off or the event is outside 0..7.
const char* Snd_PickEnabledCharaVoice(int32_t event);
// The voice toggles and the voice-stop mode into the voice table.
void Snd_ApplyVoiceMasks();

// Plays the event's system voice (pan -1, key -2, the system-voice volume);
// its length in ms, 0 when none played.
uint32_t Snd_PlaySystemVoice(int32_t event);
// The sound page's character sample: a voice of event 6 of a random
// character whose voice is on, at the volume and key the voice table gives
// it (scaled by the voice volume), from the centre; 0 when none played.
uint32_t Snd_PlayCharaSample();
