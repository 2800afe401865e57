/*
 * Checks the record stores kept in memory: stage records with their totals, score tables, event
 * counters and game progress. The stores are globals, so the fixture clears them before and after
 * each test. Tests write through the Sav_ functions and read back through getters or straight from
 * the globals. The last test also sends scores, counters and progress through their stored byte
 * forms, clearing the globals between writing and reading so that the values can only come from
 * the bytes.
 */
#include "screens/sav_records.h"

#include <gtest/gtest.h>

namespace {

class Records : public testing::Test {
 protected:
  void SetUp() override {
    Sav_ClearStageRecords();
    Sav_ClearScoresAndCounters();
    g_Progress = ProgressRecord{};
  }
  void TearDown() override { SetUp(); }

  // Sums B and C are two and three times A, so a mixed-up column shows in the totals. Hours stay
  // zero, so an hour in the totals can only come from a carry.
  static StageRecord Stage(int32_t sumA, int32_t flag, int32_t maxA, uint32_t scoreHigh, uint32_t scoreLow,
                           int32_t minutes, int32_t seconds, int32_t ms) {
    StageRecord r{};
    r.w[kStageSumA] = sumA;
    r.w[kStageSumB] = 2 * sumA;
    r.w[kStageSumC] = 3 * sumA;
    r.w[kStageFlag] = flag;
    r.w[kStageMaxA] = maxA;
    // Negative for a positive maxA, which lets a test see that this total starts from zero and
    // doesn't drop to the largest negative value.
    r.w[kStageMaxB] = -maxA;
    r.w[kStageScoreHigh] = static_cast<int32_t>(scoreHigh);
    r.w[kStageScoreLow] = static_cast<int32_t>(scoreLow);
    r.w[kStageMinutes] = minutes;
    r.w[kStageSeconds] = seconds;
    r.w[kStageMillis] = ms;
    return r;
  }
  // Slot 0 holds the totals, so the records themselves begin at slot 1.
  static const StageRecord& Totals() { return g_StageRecords[0]; }
};

TEST_F(Records, StoringAKeyTwiceReplacesItAndTheTotalsFollow) {
  ASSERT_TRUE(Sav_StoreStageRecord(3, Stage(10, 1, 50, 0, 9999999, 59, 59, 999)));
  // The low score words give 9999999 + 1 = 10000000, which is one high unit and 0 left, so high is
  // 0 + 1 + 1 = 2. The time gives 999 + 2 = 1001 ms, so 1 ms stays and one second carries; 59 + 1
  // seconds make a minute, and 59 + 1 minutes make the hour.
  ASSERT_TRUE(Sav_StoreStageRecord(7, Stage(5, 0, 20, 1, 1, 0, 0, 2)));
  // Carries: the low words make one more high, the duration rolls into an hour.
  EXPECT_EQ(Totals().w[kStageScoreHigh], 2);
  EXPECT_EQ(Totals().w[kStageScoreLow], 0);
  EXPECT_EQ(Totals().w[kStageHours], 1);
  EXPECT_EQ(Totals().w[kStageMinutes], 0);
  EXPECT_EQ(Totals().w[kStageSeconds], 0);
  EXPECT_EQ(Totals().w[kStageMillis], 1);
  EXPECT_EQ(Totals().w[kStageSumA], 15);
  EXPECT_EQ(Totals().w[kStageFlag], 1);
  EXPECT_EQ(Totals().w[kStageMaxA], 50);

  // Key 3 again, smaller: its maximum falls back to the largest remaining.
  ASSERT_TRUE(Sav_StoreStageRecord(3, Stage(1, 0, 10, 0, 5, 0, 1, 0)));
  // The old record of key 3 must be gone from the sums: 1 + 5 = 6 and, for C, 3 + 15 = 18. A
  // maximum can't be corrected by subtracting, so it has to come from the records that remain,
  // here 20 from key 7.
  EXPECT_EQ(Totals().w[kStageSumA], 6);
  EXPECT_EQ(Totals().w[kStageSumC], 18);
  EXPECT_EQ(Totals().w[kStageFlag], 0);
  EXPECT_EQ(Totals().w[kStageMaxA], 20);
  EXPECT_EQ(Totals().w[kStageMaxB], 0);  // never below zero
  EXPECT_EQ(Totals().w[kStageScoreHigh], 1);
  EXPECT_EQ(Totals().w[kStageScoreLow], 6);
  EXPECT_EQ(Totals().w[kStageHours], 0);
  EXPECT_EQ(Totals().w[kStageSeconds], 1);
  EXPECT_EQ(Totals().w[kStageMillis], 2);
  // Packed from slot 1: key 7 moved up, key 3 behind it.
  int32_t slot = 0;
  ASSERT_NE(Sav_FindStageRecord(7, &slot), nullptr);
  EXPECT_EQ(slot, 1);
  ASSERT_NE(Sav_FindStageRecord(3, &slot), nullptr);
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(Sav_FindStageRecord(9, nullptr), nullptr);
  ASSERT_NE(Sav_FindStageRecord(0, &slot), nullptr);  // the first free slot
  EXPECT_EQ(slot, 3);
}

TEST_F(Records, KeysOutsideOneToThirtyOneAreRefused) {
  // Key 0 marks a free slot, as the search for it above shows, so it can't be stored as a real
  // key.
  EXPECT_FALSE(Sav_StoreStageRecord(0, Stage(1, 0, 0, 0, 0, 0, 0, 0)));
  EXPECT_FALSE(Sav_StoreStageRecord(32, Stage(1, 0, 0, 0, 0, 0, 0, 0)));
  for (int32_t key = 1; key <= 31; ++key) EXPECT_TRUE(Sav_StoreStageRecord(key, Stage(1, 0, 0, 0, 0, 0, 0, 0)));
  // All 31 valid keys fit at once, each adding 1; the two refused records added nothing.
  EXPECT_EQ(Totals().w[kStageSumA], 31);
}

TEST_F(Records, ScoresKeepTheTopThreeAndAnEqualScoreComesSecond) {
  int32_t units[30] = {};
  // Only every third word is filled, and the record keeps just those: word 27, with 109, ends up
  // as unit 9 of its score.
  for (int i = 0; i < 10; ++i) units[i * 3] = 100 + i;
  // The result is the place taken, 1 to 3, or 0 when the score doesn't get in.
  EXPECT_EQ(Sav_InsertScore(1, 5, 0, 500, 1, 2, 3, units), 1);
  EXPECT_EQ(Sav_InsertScore(1, 5, 0, 500, 0, 9, 0, nullptr), 2);  // equal: second
  EXPECT_EQ(Sav_InsertScore(1, 5, 1, 0, 0, 0, 0, nullptr), 1);    // high word wins
  EXPECT_EQ(Sav_InsertScore(1, 5, 0, 1, 0, 0, 0, nullptr), 0);
  const ScoreRecord& r = g_ScoreTables[1][5];
  EXPECT_EQ(r.high[0], 1u);
  EXPECT_EQ(r.low[1], 500u);
  EXPECT_EQ(r.units[1][9], 109);  // moved down with its score
  EXPECT_EQ(r.units[2][0], 0);
  // The best values are kept per column, apart from the ranking: 1 and 3 come from the first
  // score, 9 from the second.
  EXPECT_EQ(r.best[0], 1u);
  EXPECT_EQ(r.best[1], 9u);
  EXPECT_EQ(r.best[2], 3u);
  // Table 3 and row 100 lie just past the end; table 2 and row 99 are used in the last test.
  EXPECT_EQ(Sav_InsertScore(3, 0, 1, 1, 1, 1, 1, nullptr), 0);
  EXPECT_EQ(Sav_InsertScore(0, 100, 1, 1, 1, 1, 1, nullptr), 0);
}

TEST_F(Records, CountersSaturateAndTheThirtyFourthDistinctOneSetsTheFlag) {
  // The counter stops at 65535 and doesn't wrap. The 70000 calls still make only one distinct
  // event.
  for (int i = 0; i < 70000; ++i) Sav_CountEvent(0);
  EXPECT_EQ(Sav_GetCounter(0), 65535u);
  // Events 1 to 32 bring the distinct count to 33, one short of the flag.
  for (int c = 1; c < 33; ++c) Sav_CountEvent(c);
  EXPECT_FALSE(Sav_TakeAllCountedFlag());
  Sav_CountEvent(33);
  EXPECT_TRUE(Sav_TakeAllCountedFlag());
  EXPECT_FALSE(Sav_TakeAllCountedFlag());  // taken
  Sav_CountEvent(34);
  // Event 34 is the 35th distinct one, but the distinct count stays at 34.
  EXPECT_EQ(g_Counters.distinct, 34);
  EXPECT_EQ(Sav_GetCounter(35), 0u);
  // Events 35 and -1 are out of range and must not spill into the flags checked below.
  Sav_CountEvent(35);
  Sav_CountEvent(-1);
  Sav_SetRecordFlagB();
  Sav_SetRecordFlagE();
  EXPECT_EQ(g_Counters.flags[1], 1);
  EXPECT_EQ(g_Counters.flags[4], 1);
  EXPECT_EQ(g_Counters.flags[0], 0);
}

TEST_F(Records, ProgressLevelItemsAndClear) {
  // The call returns the level asked for, while the stored level is held to 4.
  EXPECT_EQ(Sav_SetProgressLevel(7), 7);
  EXPECT_EQ(Sav_GetProgressLevel(), 4);
  EXPECT_EQ(g_Progress.completed, 1);
  EXPECT_EQ(Sav_SetProgressLevel(2), 2);
  EXPECT_EQ(Sav_GetProgressLevel(), 2);
  // The 65th item finds the list full and is dropped, so the last one kept is 64 at index 63.
  for (int i = 0; i < 65; ++i) Sav_AddProgressItem(i + 1);
  EXPECT_EQ(Sav_GetProgressItemCount(), 64);
  EXPECT_EQ(Sav_GetProgressItem(63), 64);
  EXPECT_EQ(Sav_GetProgressItem(64), 0);
  EXPECT_EQ(Sav_GetProgressItem(-1), 0);
  Sav_SetProgressValue(42);
  Sav_SetProgressFlag(1);
  Sav_ClearProgress();
  // Clearing empties the flag and the items but keeps the progress value.
  EXPECT_EQ(Sav_GetProgressValue(), 42);
  EXPECT_EQ(Sav_GetProgressFlag(), 0);
  EXPECT_EQ(Sav_GetProgressItemCount(), 0);
}

TEST_F(Records, StoredFormsHaveTheirSizesAndRoundTrip) {
  // The last table and last row are used so that the check near the end of the buffer sees real
  // data; one record takes 156 bytes.
  Sav_InsertScore(2, 99, 3, 4, 5, 6, 7, nullptr);
  Sav_CountEvent(34);
  Sav_SetRecordFlagD();
  Sav_AddProgressItem(-5);
  Sav_SetProgressLevel(9);
  uint8_t buffer[kScoreTableBytes];
  const uint32_t scores = Vm_WriteBlock(buffer, sizeof buffer, [](CVmBlockWriter& w) { Sav_WriteScoreTables(w); });
  EXPECT_EQ(scores, kScoreTableBytes);
  EXPECT_EQ(buffer[kScoreTableBytes - 156], 3);  // the last record's first place high word
  uint8_t counters[kCounterBlockBytes], progress[kProgressRecordBytes];
  EXPECT_EQ(Vm_WriteBlock(counters, sizeof counters, [](CVmBlockWriter& w) { Sav_WriteCounters(w); }),
            kCounterBlockBytes);
  EXPECT_EQ(counters[151], 1);  // flag byte D
  EXPECT_EQ(Vm_WriteBlock(progress, sizeof progress, [](CVmBlockWriter& w) { Sav_WriteProgress(w, g_Progress); }),
            kProgressRecordBytes);
  EXPECT_EQ(progress[1], 1);  // completed
  const ProgressRecord saved = g_Progress;
  SetUp();
  CVmBlockReader rs(buffer, sizeof buffer), rc(counters, sizeof counters), rp(progress, sizeof progress);
  Sav_ReadScoreTables(rs);
  Sav_ReadCounters(rc);
  Sav_ReadProgress(rp, &g_Progress);
  EXPECT_TRUE(rs.ok() && rc.ok() && rp.ok());
  EXPECT_EQ(g_ScoreTables[2][99].low[0], 4u);
  EXPECT_EQ(Sav_GetCounter(34), 1u);
  EXPECT_EQ(g_Counters.flags[3], 1);
  EXPECT_EQ(g_Progress.items[0], saved.items[0]);
  EXPECT_EQ(g_Progress.level, 4);
  // A stored item count beyond 64 is held to 64.
  progress[16] = 200;
  // The earlier reader has already moved through the buffer, so a second pass needs a new one.
  CVmBlockReader again(progress, sizeof progress);
  Sav_ReadProgress(again, &g_Progress);
  EXPECT_EQ(Sav_GetProgressItemCount(), 64);
}

}  // namespace
