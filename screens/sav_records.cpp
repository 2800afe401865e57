// Stage records, score tables, counters and the progress record.
//
// [SECTION] stage records   [SECTION] score tables   [SECTION] counters
// [SECTION] progress        [SECTION] stored forms
#include "screens/sav_records.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// Keeps four sets of game records in global tables and turns them into stored blocks and back.
// Stage records lie packed from slot 1 on, with their running totals in slot 0, so storing a
// record again first takes its old share out of the totals. Score tables hold three ranked places
// each, and the counters and the progress record are changed through small bounded setters. The
// write and read functions work in pairs and must handle the same fields in the same order and
// width, or everything behind a mismatch is read wrongly.
StageRecord g_StageRecords[kStageRecordSlots];
ScoreRecord g_ScoreTables[kScoreGroups][kScoresPerGroup];
CounterBlock g_Counters;
ProgressRecord g_Progress;

// [SECTION] stage records
namespace {

// The fields are grouped by how the totals combine them: added up, largest kept, or added as a
// two-word number. A big pair is named by its high word and has its low word right behind it.
constexpr int32_t kSummed[] = {kStageSumA, kStageSumB, kStageSumC};
constexpr int32_t kMaxima[] = {kStageMaxA, kStageMaxB};
constexpr int32_t kBigPairs[] = {kStageBigHigh, kStageScoreHigh};
constexpr int32_t kLastStageSlot = kStageRecordSlots - 1;

StageRecord& Totals() { return g_StageRecords[0]; }

// (high, low) as unsigned words; a result below zero leaves the pair alone.
void SubtractBig(int32_t* total, const int32_t* value) {
  // The 64-bit results can go below zero, which shows when to borrow. (2, 5) minus (1, 7) gives
  // low -2, so it borrows and ends as (0, kBigLowBase - 2).
  int64_t high = static_cast<uint32_t>(total[0]) - static_cast<int64_t>(static_cast<uint32_t>(value[0]));
  int64_t low = static_cast<uint32_t>(total[1]) - static_cast<int64_t>(static_cast<uint32_t>(value[1]));
  if (low < 0) {
    low += kBigLowBase;
    --high;
  }
  if (high < 0) return;
  total[0] = static_cast<int32_t>(high);
  total[1] = static_cast<int32_t>(low);
}

void AddBig(int32_t* total, const int32_t* value) {
  uint32_t low = static_cast<uint32_t>(total[1]) + static_cast<uint32_t>(value[1]);
  uint32_t high = static_cast<uint32_t>(total[0]) + static_cast<uint32_t>(value[0]);
  // One carry is enough as long as both low words are below kBigLowBase.
  if (low >= kBigLowBase) {
    low -= kBigLowBase;
    ++high;
  }
  total[0] = static_cast<int32_t>(high);
  total[1] = static_cast<int32_t>(low);
}

// Undoes AddToTotals for one slot and closes the gap. It also changes the record itself, so the
// caller must not need the slot's contents afterwards.
void RemoveFromTable(int32_t slot) {
  StageRecord& t = Totals();
  StageRecord& r = g_StageRecords[slot];
  for (int32_t f : kSummed) t.w[f] -= r.w[f];
  // In the totals this field counts the records whose flag is set; it is not a flag there.
  if (r.w[kStageFlag] != 0) --t.w[kStageFlag];
  for (int32_t f : kMaxima) {
    // The maximum has to be searched for again only if this record holds it. Its own value is
    // zeroed first so the search passes it by: with 9 here and 4 and 7 elsewhere, the total
    // becomes 7.
    if (r.w[f] < t.w[f]) continue;
    r.w[f] = 0;
    int32_t best = 0;
    for (int32_t s = 1; s < kStageRecordSlots; ++s) best = std::max(best, g_StageRecords[s].w[f]);
    t.w[f] = best;
  }
  for (int32_t f : kBigPairs) SubtractBig(&t.w[f], &r.w[f]);
  for (int32_t f = kStageHours; f <= kStageMillis; ++f) t.w[f] -= r.w[f];
  // Borrows run from the smallest unit upwards because each may push the next below zero.
  // 1:00:05.200 less 0:00:10.500 goes through -300 ms and -6 s to 0:59:54.700.
  if (t.w[kStageMillis] < 0) {
    t.w[kStageMillis] += 1000;
    --t.w[kStageSeconds];
  }
  if (t.w[kStageSeconds] < 0) {
    t.w[kStageSeconds] += 60;
    --t.w[kStageMinutes];
  }
  if (t.w[kStageMinutes] < 0) {
    t.w[kStageMinutes] += 60;
    --t.w[kStageHours];
  }
  // Moving the later records down keeps the used slots packed, and the emptied last slot is then
  // free.
  for (int32_t s = slot; s < kLastStageSlot; ++s) g_StageRecords[s] = g_StageRecords[s + 1];
  g_StageRecords[kLastStageSlot] = StageRecord{};
}

void AddToTotals(const StageRecord& r) {
  StageRecord& t = Totals();
  for (int32_t f : kSummed) t.w[f] += r.w[f];
  if (r.w[kStageFlag] != 0) ++t.w[kStageFlag];
  for (int32_t f : kMaxima) t.w[f] = std::max(t.w[f], r.w[f]);
  for (int32_t f : kBigPairs) AddBig(&t.w[f], &r.w[f]);
  // d[0] to d[3] are hours, minutes, seconds and milliseconds. The carries start at the
  // milliseconds: 0:59:59.800 plus 0.300 gives 1100 ms, then 60 s, then 60 min, and ends as
  // 1:00:00.100.
  int32_t* d = &t.w[kStageHours];
  for (int32_t f = 0; f < 4; ++f) d[f] += r.w[kStageHours + f];
  if (d[3] >= 1000) {
    d[2] += d[3] / 1000;
    d[3] %= 1000;
  }
  if (d[2] >= 60) {
    d[1] += d[2] / 60;
    d[2] %= 60;
  }
  if (d[1] >= 60) {
    d[0] += d[1] / 60;
    d[1] %= 60;
  }
}

}  // namespace

void Sav_ClearStageRecords() { std::fill(std::begin(g_StageRecords), std::end(g_StageRecords), StageRecord{}); }

// The search starts at 1, so the totals are never returned. Key 0 finds the first free slot. When
// nothing matches, slot_out is left unchanged.
StageRecord* Sav_FindStageRecord(int32_t key, int32_t* slot_out) {
  for (int32_t s = 1; s < kStageRecordSlots; ++s) {
    if (g_StageRecords[s].w[kStageKey] != key) continue;
    if (slot_out) *slot_out = s;
    return &g_StageRecords[s];
  }
  return nullptr;
}

bool Sav_StoreStageRecord(int32_t key, const StageRecord& record) {
  // Key 0 marks a free slot, so it cannot be stored. The upper limit leaves no more keys than
  // there are slots for them.
  if (key <= 0 || key > kLastStageSlot) return false;
  const StageRecord copy = record;  // the record may lie in the table itself
  int32_t slot = 0;
  // Takes the old record of this key out first; otherwise the totals would count the stage twice.
  if (Sav_FindStageRecord(key, &slot)) RemoveFromTable(slot);
  StageRecord* free = Sav_FindStageRecord(0, &slot);
  if (!free) return false;
  *free = copy;
  free->w[kStageKey] = key;
  AddToTotals(*free);
  return true;
}

// [SECTION] score tables
int32_t Sav_InsertScore(int32_t group, int32_t index, uint32_t high, uint32_t low, uint32_t a, uint32_t b,
                        uint32_t c, const int32_t* units) {
  if (group < 0 || group >= kScoreGroups || index < 0 || index >= kScoresPerGroup) return 0;
  ScoreRecord& r = g_ScoreTables[group][index];
  const uint32_t values[3] = {a, b, c};
  // The three best values are raised independently of the ranking, even if the score earns no
  // place.
  for (int i = 0; i < 3; ++i) r.best[i] = std::max(r.best[i], values[i]);
  // Only a strictly higher score beats a place, so an equal one ranks behind the earlier. With low
  // words 900, 700 and 500 under equal high words, a new 700 takes third place and 500 drops out.
  const auto beats = [&](int place) { return r.high[place] < high || (r.high[place] == high && r.low[place] < low); };
  int place = 0;
  while (place < 3 && !beats(place)) ++place;
  if (place == 3) return 0;
  // Runs from the bottom up so that no place is overwritten before it has been copied down.
  for (int p = 2; p > place; --p) {
    r.high[p] = r.high[p - 1];
    r.low[p] = r.low[p - 1];
    std::memcpy(r.units[p], r.units[p - 1], sizeof r.units[p]);
  }
  r.high[place] = high;
  r.low[place] = low;
  // Reads every third entry, 0 to 27, so units must hold at least 28 values; null stores zeros.
  for (int i = 0; i < 10; ++i) r.units[place][i] = units ? units[i * 3] : 0;
  return place + 1;
}

// [SECTION] counters
int32_t Sav_CountEvent(int32_t counter) {
  if (counter < 0 || counter >= kCounterCount) return 0;
  CounterBlock& k = g_Counters;
  // A counter still at zero is being used for the first time. At the limit the flag is raised once
  // and distinct stays there, so taking the flag does not let later events raise it again.
  if (k.distinct != kCounterDistinctLimit && k.counters[counter] == 0) {
    if (++k.distinct == kCounterDistinctLimit) k.allCounted = 1;
  }
  // Stopping at the maximum keeps the counter from wrapping to zero, where it would pass for
  // unused.
  if (k.counters[counter] < kCounterMax) ++k.counters[counter];
  // The battle profile's achievement note answers here once it exists.
  return 0;
}

uint32_t Sav_GetCounter(int32_t counter) {
  return counter >= 0 && counter < kCounterCount ? g_Counters.counters[counter] : 0;
}

// Reading the flag clears it, so a second call returns false until it is set again.
bool Sav_TakeAllCountedFlag() {
  const bool was = g_Counters.allCounted != 0;
  g_Counters.allCounted = 0;
  return was;
}

void Sav_SetRecordFlagA() { g_Counters.flags[0] = 1; }
void Sav_SetRecordFlagB() { g_Counters.flags[1] = 1; }
void Sav_SetRecordFlagC() { g_Counters.flags[2] = 1; }
void Sav_SetRecordFlagD() { g_Counters.flags[3] = 1; }
void Sav_SetRecordFlagE() { g_Counters.flags[4] = 1; }

void Sav_ClearScoresAndCounters() {
  for (auto& group : g_ScoreTables) std::fill(std::begin(group), std::end(group), ScoreRecord{});
  g_Counters = CounterBlock{};
}

// [SECTION] progress
void Sav_ClearProgress() {
  // The value outlives the clearing; all the other progress fields return to their defaults.
  const int32_t value = g_Progress.value;
  g_Progress = ProgressRecord{};
  g_Progress.value = value;
}

void Sav_AddProgressItem(int32_t value) {
  // Items beyond the maximum are dropped without notice.
  if (g_Progress.itemCount < 0 || g_Progress.itemCount >= kProgressItemMax) return;
  g_Progress.items[g_Progress.itemCount++] = value;
}

int32_t Sav_GetProgressItemCount() { return g_Progress.itemCount; }

int32_t Sav_GetProgressItem(int32_t index) {
  return index >= 0 && index < g_Progress.itemCount && index < kProgressItemMax ? g_Progress.items[index] : 0;
}

void Sav_SetProgressFlag(int32_t flag) { g_Progress.flag = flag; }
int32_t Sav_GetProgressFlag() { return g_Progress.flag; }
void Sav_SetProgressValue(int32_t value) { g_Progress.value = value; }
int32_t Sav_GetProgressValue() { return g_Progress.value; }

int32_t Sav_SetProgressLevel(int32_t level) {
  // A level above 3 is stored as 4 and marks the progress completed, yet the caller gets its own
  // number back: 7 stores 4 and returns 7. A lower level set later leaves the completed mark in
  // place.
  if (level <= 3) {
    g_Progress.level = level;
  } else {
    g_Progress.level = 4;
    g_Progress.completed = 1;
  }
  return level;
}

int32_t Sav_GetProgressLevel() { return g_Progress.level; }

// [SECTION] stored forms
namespace {
void U8(CVmBlockWriter& w, uint8_t v) { w.Bytes(&v, 1); }
uint8_t U8(CVmBlockReader& r) {
  uint8_t v = 0;
  r.Bytes(&v, 1);
  return v;
}
void Zeros(CVmBlockWriter& w, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) U8(w, 0);
}
void Skip(CVmBlockReader& r, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) U8(r);
}
}  // namespace

void Sav_WriteStageRecord(CVmBlockWriter& w, const StageRecord& r) {
  for (int32_t v : r.w) w.I32(v);
}

void Sav_ReadStageRecord(CVmBlockReader& r, StageRecord* out) {
  for (int32_t& v : out->w) v = r.I32();
}

void Sav_WriteScoreTables(CVmBlockWriter& w) {
  for (const auto& group : g_ScoreTables) {
    for (const ScoreRecord& s : group) {
      // High and low words alternate place by place, followed by the best values and then the
      // units of all places.
      for (int p = 0; p < 3; ++p) {
        w.U32(s.high[p]);
        w.U32(s.low[p]);
      }
      for (uint32_t v : s.best) w.U32(v);
      for (const auto& place : s.units)
        for (int32_t id : place) w.I32(id);
    }
  }
}

void Sav_ReadScoreTables(CVmBlockReader& r) {
  for (auto& group : g_ScoreTables) {
    for (ScoreRecord& s : group) {
      for (int p = 0; p < 3; ++p) {
        s.high[p] = r.U32();
        s.low[p] = r.U32();
      }
      for (uint32_t& v : s.best) v = r.U32();
      for (auto& place : s.units)
        for (int32_t& id : place) id = r.I32();
    }
  }
}

void Sav_WriteCounters(CVmBlockWriter& w) {
  U8(w, g_Counters.allCounted);
  // Three zero bytes fill the single byte up to four; the reader skips the same number.
  Zeros(w, 3);
  w.I32(g_Counters.distinct);
  for (uint32_t v : g_Counters.counters) w.U32(v);
  for (uint8_t f : g_Counters.flags) U8(w, f);
  Zeros(w, 3);
}

void Sav_ReadCounters(CVmBlockReader& r) {
  g_Counters.allCounted = U8(r);
  Skip(r, 3);
  g_Counters.distinct = r.I32();
  for (uint32_t& v : g_Counters.counters) v = r.U32();
  for (uint8_t& f : g_Counters.flags) f = U8(r);
  Skip(r, 3);
}

void Sav_WriteProgress(CVmBlockWriter& w, const ProgressRecord& p) {
  U8(w, 0);
  U8(w, p.completed);
  Zeros(w, 2);
  w.I32(p.flag);
  w.I32(p.value);
  w.I32(p.level);
  w.I32(p.itemCount);
  w.I32(p.phaseMemory[0]);
  w.I32(p.phaseMemory[1]);
  // All item places are written whatever itemCount says, so the block has a fixed length and the
  // totals behind it a fixed position.
  for (int32_t v : p.items) w.I32(v);
  Sav_WriteStageRecord(w, p.totals);
}

void Sav_ReadProgress(CVmBlockReader& r, ProgressRecord* out) {
  // Reads into a local record and hands it over whole at the end, so out does not hold a half-read
  // state on the way.
  ProgressRecord p{};
  Skip(r, 1);
  p.completed = U8(r);
  Skip(r, 2);
  p.flag = r.I32();
  p.value = r.I32();
  p.level = r.I32();
  // A count from a damaged or foreign file never indexes past the items.
  p.itemCount = std::clamp(r.I32(), 0, kProgressItemMax);
  p.phaseMemory[0] = r.I32();
  p.phaseMemory[1] = r.I32();
  for (int32_t& v : p.items) v = r.I32();
  Sav_ReadStageRecord(r, &p.totals);
  *out = p;
}
