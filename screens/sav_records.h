#pragma once
// Persistent records of the battle game: the stage records with their
// running totals (saved with every game), the top-three score tables and the
// event counters (kept in the system data), and the progress record (saved
// with every game).
//
// Big numbers are (high, low) pairs with low in base 10,000,000.
// Main thread only.
#include <cstdint>

#include "core/vm/vm_bytes.h"

inline constexpr int32_t kStageRecordSlots = 32;   // slot 0 holds the totals
inline constexpr int32_t kStageRecordWords = 47;   // 188 bytes
inline constexpr int32_t kScoreGroups = 3;
inline constexpr int32_t kScoresPerGroup = 100;
inline constexpr int32_t kScoreRecordWords = 39;   // 156 bytes
inline constexpr int32_t kCounterCount = 35;
inline constexpr int32_t kCounterDistinctLimit = 34;
inline constexpr uint32_t kCounterMax = 65535;
inline constexpr int32_t kProgressItemMax = 64;
inline constexpr uint32_t kBigLowBase = 10000000;

inline constexpr uint32_t kStageRecordBytes = kStageRecordWords * 4;
inline constexpr uint32_t kStageTableBytes = kStageRecordSlots * kStageRecordBytes;           // 6016
inline constexpr uint32_t kScoreTableBytes = kScoreGroups * kScoresPerGroup * kScoreRecordWords * 4;  // 46800
inline constexpr uint32_t kCounterBlockBytes = 156;
inline constexpr uint32_t kProgressRecordBytes = 472;

// Word indexes of a StageRecord.
enum StageField : int32_t {
  kStageKey = 0,
  kStageMode = 1,
  kStageRank = 2,
  kStageSumA = 3,
  kStageSumB = 4,
  kStageFlag = 5,
  kStageMaxA = 6,
  kStageMaxB = 7,
  kStageSumC = 8,
  kStageBigHigh = 9,
  kStageBigLow = 10,
  kStageScoreHigh = 11,
  kStageScoreLow = 12,
  kStageUnits = 13,     // ten 12-byte entries (30 words)
  kStageHours = 43,
  kStageMinutes = 44,
  kStageSeconds = 45,
  kStageMillis = 46,
};

struct StageRecord {
  int32_t w[kStageRecordWords];
};

struct ScoreRecord {
  uint32_t high[3], low[3];     // places 1..3
  uint32_t best[3];             // best values A, B, C
  int32_t units[3][10];         // unit identifiers of places 1..3
};

struct CounterBlock {
  uint8_t allCounted;
  int32_t distinct;
  uint32_t counters[kCounterCount];
  uint8_t flags[5];  // flag bytes A..E
};

struct ProgressRecord {
  uint8_t completed;
  int32_t flag, value, level, itemCount;
  int32_t phaseMemory[2];  // the phase select's phase and opponent (filled by the snapshot)
  int32_t items[kProgressItemMax];
  StageRecord totals;      // zeros in the live record; a slot's display part fills it
};

extern StageRecord g_StageRecords[kStageRecordSlots];
extern ScoreRecord g_ScoreTables[kScoreGroups][kScoresPerGroup];
extern CounterBlock g_Counters;
extern ProgressRecord g_Progress;

// --- stage records ---------------------------------------------------------------
void Sav_ClearStageRecords();
// First record of slots 1..31 with that key (0 finds the first free slot).
StageRecord* Sav_FindStageRecord(int32_t key, int32_t* slot_out);
bool Sav_StoreStageRecord(int32_t key, const StageRecord& record);

// --- score tables ----------------------------------------------------------------
// -> place 1..3, or 0. units: ten 12-byte entries, the first word of each taken.
int32_t Sav_InsertScore(int32_t group, int32_t index, uint32_t high, uint32_t low, uint32_t a, uint32_t b,
                        uint32_t c, const int32_t* units);

// --- counters and flag bytes -------------------------------------------------------
int32_t Sav_CountEvent(int32_t counter);
uint32_t Sav_GetCounter(int32_t counter);
bool Sav_TakeAllCountedFlag();
void Sav_SetRecordFlagA();
void Sav_SetRecordFlagB();
void Sav_SetRecordFlagC();
void Sav_SetRecordFlagD();
void Sav_SetRecordFlagE();

// --- progress record ---------------------------------------------------------------
void Sav_ClearProgress();
void Sav_AddProgressItem(int32_t value);
int32_t Sav_GetProgressItemCount();
int32_t Sav_GetProgressItem(int32_t index);
void Sav_SetProgressFlag(int32_t flag);
int32_t Sav_GetProgressFlag();
void Sav_SetProgressValue(int32_t value);
int32_t Sav_GetProgressValue();
int32_t Sav_SetProgressLevel(int32_t level);
int32_t Sav_GetProgressLevel();

// --- stored forms (field by field, little-endian) -----------------------------------
void Sav_WriteStageRecord(CVmBlockWriter& w, const StageRecord& r);
void Sav_ReadStageRecord(CVmBlockReader& r, StageRecord* out);
void Sav_WriteScoreTables(CVmBlockWriter& w);
void Sav_ReadScoreTables(CVmBlockReader& r);
void Sav_WriteCounters(CVmBlockWriter& w);
void Sav_ReadCounters(CVmBlockReader& r);
void Sav_WriteProgress(CVmBlockWriter& w, const ProgressRecord& p);
void Sav_ReadProgress(CVmBlockReader& r, ProgressRecord* out);
// Zeroes the score tables and the counters (system-data defaults).
void Sav_ClearScoresAndCounters();
