// The backlog: reuse at 256 lines, committed and uncommitted entries, voice
// lists, measuring, the view's layout and scrolling, entry buttons, the save
// block and its checked reader. The message window's layers, the snapshot and
// the view's widgets are fakes behind g_LogServices.
#include "tests/support/engine_fixture.h"
#include "text/backlog_log.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "text/tlayer_layer.h"
#include "platform/plat_window.h"

namespace {

// A LayerTextRecord without ruby holding the text.
std::vector<uint8_t> Record(const std::string& text) {
  // The record is a 24-byte header followed by the bare text, and put writes a word low byte
  // first. For "hello" the header holds 1 at offset 4, its own size 24 at 8 and the text length 5
  // at both 12 and 16; the other header bytes stay 0 and the record is 29 bytes long.
  std::vector<uint8_t> r(24 + text.size(), 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(4, 1);
  put(8, 24);
  put(12, static_cast<uint32_t>(text.size()));
  put(16, static_cast<uint32_t>(text.size()));
  std::memcpy(r.data() + 24, text.data(), text.size());
  return r;
}

std::string TextOf(const std::vector<uint8_t>& record) {
  if (record.size() < 24) return "<none>";
  return std::string(reinterpret_cast<const char*>(record.data()) + 24, record.size() - 24);
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is made unsigned before its shift, since 0x80 << 24 does not fit an int; the
  // other three stay below the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// What the fake services answer and what they were told. A test sets the first fields before it
// calls the log and reads shown, range and blocksFreed afterwards. nextBlock begins at 1 so that
// the first block's handle is not a null pointer.
struct Fakes {
  std::string name, text;
  bool copyFails = false;
  bool battle = false;
  bool saveAllowed = true;
  bool hasSnapshot = true;
  std::vector<int> blocksFreed;
  int nextBlock = 1;
  bool shown = false;
  int32_t range = -1;
};
// The service lambdas capture nothing and reach the running test's Fakes through this pointer. It
// is set before Log_Init and cleared after Log_Shutdown, so a service called during either still
// finds it.
Fakes* g_f = nullptr;

// Indexed by voice id. Ids 1 to 4 name a file, while 0 and numbers such as 99 get nullptr from
// voiceFileName. The volume fake answers 0 for names that begin with "mute", so voice 4 is one
// that cannot be heard.
const char* kVoiceNames[] = {"", "v001", "v002", "v003", "mute01"};

class BacklogTest : public vstest::EngineTest {
 protected:
  void SetUp() override {
    g_f = &f_;
    LogServices& s = g_LogServices;
    s.copyMessageLayer = [](int32_t which, bool, std::vector<uint8_t>* out) {
      if (g_f->copyFails) return false;
      *out = Record(which == 0 ? g_f->name : g_f->text);
      return true;
    };
    s.copySnapshot = [](std::vector<uint8_t>* out) {
      if (!g_f->hasSnapshot) return false;
      *out = {1, 2, 3, 4};
      return true;
    };
    s.battleRunning = [] { return g_f->battle; };
    s.saveAllowed = [] { return g_f->saveAllowed; };
    s.voiceFileName = [](int32_t id) -> const char* { return id >= 1 && id <= 4 ? kVoiceNames[id] : nullptr; };
    s.voiceVolume = [](const char* name) { return std::strncmp(name, "mute", 4) == 0 ? 0 : 10000; };
    s.setDrawGroupVisible = [](bool on) { g_f->shown = on; };
    s.createBlock = [](const BacklogEntry&, const BacklogLayout&, int32_t, int32_t, int32_t* h) -> void* {
      *h = 50;
      return reinterpret_cast<void*>(static_cast<intptr_t>(g_f->nextBlock++));
    };
    s.moveBlock = [](void*, int32_t, int32_t) {};
    s.freeBlock = [](void* b) { g_f->blocksFreed.push_back(static_cast<int>(reinterpret_cast<intptr_t>(b))); };
    // A hidden bar is noted as 0, which tells it apart from the initial -1 of a bar that was never
    // reported.
    s.scrollBarChanged = [](bool shown, int32_t range, int32_t) { g_f->range = shown ? range : 0; };
    ASSERT_TRUE(Log_Init(0));
  }
  void TearDown() override {
    Log_Shutdown();
    g_f = nullptr;
  }

  // A line added and (by default) committed.
  void Line(const std::string& text, bool commit = true, int32_t voice = 0) {
    // The name comes from f_.name as it stands, so a test that sets it once gives it to all its
    // later lines. A failed ASSERT leaves this helper but not the calling test.
    f_.text = text;
    ASSERT_EQ(Log_AddEntry(voice, true), 1);
    if (commit) {
      ASSERT_EQ(Log_CommitLastEntry(), 1);
    }
  }
  // The display numbers of the placed view slots.
  static std::vector<int32_t> PlacedNumbers() {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < kLogViewSlots; ++i)
      if (const BacklogViewSlot* s = Log_GetViewSlot(i)) out.push_back(s->number);
    return out;
  }
  static const BacklogViewSlot* SlotOf(int32_t number) {
    for (int32_t i = 0; i < kLogViewSlots; ++i) {
      const BacklogViewSlot* s = Log_GetViewSlot(i);
      if (s && s->number == number) return s;
    }
    return nullptr;
  }

  Fakes f_;
};

// One-line height with the initial layout: margins 10 + 10, the message on
// the line below the name (38), message font 29.
constexpr int32_t kOneLine = 87;

TEST_F(BacklogTest, The257thLineReusesTheOldestEntry) {
  for (int i = 1; i <= kLogCapacity; ++i) Line("L" + std::to_string(i));
  // The pointer is kept over the next add: with 256 entries in use, L257 takes over the entry of
  // L1, Oldest moves on to L2 and this same address becomes Newest. Code that holds an entry
  // pointer across an add can therefore find another line in it.
  BacklogEntry* oldest = g_Backlog->Oldest();
  ASSERT_EQ(TextOf(oldest->text), "L1");
  Line("L257");
  EXPECT_EQ(g_Backlog->Count(), kLogCapacity);
  EXPECT_EQ(g_Backlog->Newest(), oldest);  // the same entry, emptied and refilled
  EXPECT_EQ(TextOf(g_Backlog->Newest()->text), "L257");
  EXPECT_EQ(TextOf(g_Backlog->Oldest()->text), "L2");
  EXPECT_EQ(g_Backlog->Newest()->state, kLogCommitted);

  // Display numbers are given at every opening, the newest first.
  ASSERT_GT(Log_OpenView(1), 0);
  EXPECT_EQ(g_Backlog->Newest()->number, 1);
  EXPECT_EQ(g_Backlog->Oldest()->number, kLogCapacity);
  Log_CloseView();
  Line("L258");
  ASSERT_GT(Log_OpenView(1), 0);
  EXPECT_EQ(TextOf(g_Backlog->FindByNumber(1)->text), "L258");
}

TEST_F(BacklogTest, AnUncommittedPageIsNotShownSavedOrCounted) {
  Line("one");
  Line("two");
  Line("current page", false);
  EXPECT_EQ(Log_OpenView(1), 2 * kOneLine);
  EXPECT_EQ(PlacedNumbers(), (std::vector<int32_t>{2, 3}));  // number 1 is the open page
  // The cursor starts on the newest committed line and passes over the open page.
  EXPECT_EQ(g_Backlog->cursor, g_Backlog->FindByNumber(2));
  // Called with null, Log_Serialize answers the size it needs; the second call fills the buffer
  // and answers the same size. The first word of the block is the number of entries stored, 2
  // without the open page.
  std::vector<uint8_t> block(Log_Serialize(nullptr, 0));
  ASSERT_EQ(Log_Serialize(block.data(), static_cast<uint32_t>(block.size())), block.size());
  EXPECT_EQ(U32At(block, 0), 2u);
  // Committing the page twice only counts once.
  EXPECT_EQ(Log_CommitLastEntry(), 1);
  EXPECT_EQ(Log_CommitLastEntry(), 0);
}

TEST_F(BacklogTest, NoCommittedLineOpensNothing) {
  EXPECT_EQ(Log_OpenView(1), 0);
  Line("page", false);
  EXPECT_EQ(Log_OpenView(1), 0);
  EXPECT_FALSE(f_.shown);
}

TEST_F(BacklogTest, TwelveCommittedLinesSaveTheNewestTenOldestFirst) {
  f_.name = "Aya";
  for (int i = 1; i <= 12; ++i) Line("line " + std::to_string(i), true, i % 3 + 1);
  const uint32_t size = Log_Serialize(nullptr, 0);
  std::vector<uint8_t> block(size);
  ASSERT_EQ(Log_Serialize(block.data(), size - 1), 0u);  // too small: nothing
  ASSERT_EQ(Log_Serialize(block.data(), size), size);
  ASSERT_EQ(U32At(block, 0), 10u);
  // After the count, each entry is a header, the name record and then the text record, although
  // the header gives the text length first. The voice count is at header offset 32 and the first
  // id at 36. Ending exactly at size shows that the 4 snapshot bytes are counted in the header but
  // take no room in the block.
  size_t at = 4;
  for (int i = 3; i <= 12; ++i) {
    const uint32_t textLength = U32At(block, at), nameLength = U32At(block, at + 4);
    EXPECT_EQ(U32At(block, at + 8), 4u);   // the snapshot length; the snapshot is not stored
    EXPECT_EQ(U32At(block, at + 32), 1u);  // one voice
    EXPECT_EQ(U32At(block, at + 36), static_cast<uint32_t>(i % 3 + 1));
    at += kLogEntryHeaderBytes;
    EXPECT_EQ(TextOf({block.begin() + at, block.begin() + at + nameLength}), "Aya");
    at += nameLength;
    EXPECT_EQ(TextOf({block.begin() + at, block.begin() + at + textLength}), "line " + std::to_string(i));
    at += textLength;
  }
  EXPECT_EQ(at, size);

  // Read back: committed entries without snapshots or voices.
  Log_Reset();
  ASSERT_EQ(Log_Deserialize(block.data(), size), size);
  ASSERT_EQ(g_Backlog->Count(), 10);
  EXPECT_EQ(TextOf(g_Backlog->Oldest()->text), "line 3");
  EXPECT_EQ(TextOf(g_Backlog->Newest()->text), "line 12");
  // The newer link of the newest entry leads to something that is not an entry, so IsEntry ends
  // the walk.
  for (BacklogEntry* e = g_Backlog->Oldest(); g_Backlog->IsEntry(e); e = e->newer) {
    EXPECT_EQ(e->state, kLogCommitted);
    EXPECT_TRUE(e->snapshot.empty());
    EXPECT_EQ(e->noJumpBack, 1);
    EXPECT_EQ(e->voiceCount, 0);
    EXPECT_EQ(e->height, kOneLine);
  }
}

TEST_F(BacklogTest, AStoredEntryWithEmptyTextIsSkippedWhole) {
  Line("first");
  Line("second");
  Line("third");
  std::vector<uint8_t> block(Log_Serialize(nullptr, 0));
  Log_Serialize(block.data(), static_cast<uint32_t>(block.size()));
  // Rebuild the block with the middle entry's text cut away (its name stays).
  const uint32_t text1 = U32At(block, 4), name1 = U32At(block, 8);
  // An entry takes its header plus both records, so the second one begins after the count, the
  // first header, name1 and text1.
  const size_t second = 4 + kLogEntryHeaderBytes + name1 + text1;
  const uint32_t text2 = U32At(block, second), name2 = U32At(block, second + 4);
  std::vector<uint8_t> cut(block.begin(), block.begin() + second);
  // The cut entry keeps its header and its name record and loses its text bytes, and the length
  // set to 0 below keeps the block consistent. The reader must still step over name2, or it would
  // take the name for the third entry's header. Its answer, the whole cut size, shows that it
  // does.
  cut.insert(cut.end(), block.begin() + second, block.begin() + second + kLogEntryHeaderBytes + name2);
  for (int i = 0; i < 4; ++i) cut[second + i] = 0;  // text length 0
  cut.insert(cut.end(), block.begin() + second + kLogEntryHeaderBytes + name2 + text2, block.end());
  Log_Reset();
  ASSERT_EQ(Log_Deserialize(cut.data(), static_cast<uint32_t>(cut.size())), cut.size());
  ASSERT_EQ(g_Backlog->Count(), 2);
  EXPECT_EQ(TextOf(g_Backlog->Oldest()->text), "first");
  EXPECT_EQ(TextOf(g_Backlog->Newest()->text), "third");
}

TEST_F(BacklogTest, DamagedBlocksAreRefusedAndTheBacklogIsKept) {
  Line("kept one");
  Line("kept two");
  std::vector<uint8_t> good(Log_Serialize(nullptr, 0));
  Log_Serialize(good.data(), static_cast<uint32_t>(good.size()));
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  // Block offset 8 is the first entry's name length, at header offset 4. From firstText on, +8 is
  // the text record's header size, 24 when intact, and +12 its text length, as Record writes them.
  const size_t firstText = 4 + kLogEntryHeaderBytes + U32At(good, 8);
  // Each case breaks one rule of the reader. A length like 0xFFFFFFF0 wraps a 32-bit sum:
  // 0xFFFFFFF0 + 32 gives 16, which looks in bounds, so a length has to be compared with the bytes
  // left and not just added to the offset. 17 voices are one more than an entry holds.
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  } cases[] = {
      {"empty", {}},
      {"count only, entries missing", {2, 0, 0}},
      {"more than ten entries", patched(0, 11)},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
      {"text past the end", patched(4, 0x7FFFFFF0)},
      {"name past the end", patched(8, 0xFFFFFFF0)},
      {"17 voices", patched(4 + 32, 17)},
      {"record header size", patched(firstText + 8, 28)},
      {"record text length past the record", patched(firstText + 12, 1000)},
      {"last entry cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Log_Deserialize(c.block.data(), static_cast<uint32_t>(c.block.size())), 0u) << c.what;
    ASSERT_EQ(g_Backlog->Count(), 2) << c.what;
    EXPECT_EQ(TextOf(g_Backlog->Oldest()->text), "kept one") << c.what;
    EXPECT_EQ(TextOf(g_Backlog->Newest()->text), "kept two") << c.what;
    // A block carries no snapshots, so one still present proves that the old entries were kept and
    // not replaced by entries read from the block.
    EXPECT_FALSE(g_Backlog->Newest()->snapshot.empty()) << c.what;
  }
  EXPECT_EQ(Log_Deserialize(nullptr, 100), 0u);
  // A block of no entries is fine and empties the backlog.
  const uint8_t none[4] = {};
  EXPECT_EQ(Log_Deserialize(none, 4), 4u);
  EXPECT_EQ(g_Backlog->Count(), 0);
}

TEST_F(BacklogTest, RandomlyDamagedBlocksAreRefusedOrReadInBounds) {
  f_.name = "Aya";
  for (int i = 0; i < 4; ++i) Line("line " + std::to_string(i), true, i + 1);
  std::vector<uint8_t> good(Log_Serialize(nullptr, 0));
  Log_Serialize(good.data(), static_cast<uint32_t>(good.size()));
  // The fixed seed repeats the same 400 rounds in every run, so a failure can be reproduced. The
  // shift by 8 drops the low bits, which repeat after short periods in this kind of generator.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> b = good;
    const int flips = 1 + static_cast<int>(next() % 4);
    for (int k = 0; k < flips; ++k) b[next() % b.size()] = static_cast<uint8_t>(next());
    // Every fifth round also cuts the block, to a length from 0 to one byte short of the whole.
    if (round % 5 == 0) b.resize(next() % b.size());
    // The backlog is not refilled between rounds. What an earlier round loaded is what a refusal
    // must now leave in place, so the count is taken anew each time.
    const int32_t before = g_Backlog->Count();
    const uint32_t used = Log_Deserialize(b.data(), static_cast<uint32_t>(b.size()));
    if (used == 0) {
      EXPECT_EQ(g_Backlog->Count(), before);
    } else {
      EXPECT_LE(used, b.size());
      EXPECT_LE(g_Backlog->Count(), kLogSavedEntries);
    }
    // Whatever was read is shown and saved again without trouble.
    if (Log_OpenView(1) > 0) Log_CloseView();
    std::vector<uint8_t> again(Log_Serialize(nullptr, 0));
    EXPECT_EQ(Log_Serialize(again.data(), static_cast<uint32_t>(again.size())), again.size());
  }
}

TEST_F(BacklogTest, MeasuringFollowsTheTextBlockLayout) {
  const std::string wide = "\x82\xa0";  // one double-width character
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Width 690, right limit 661, a double-width advance of 27: 25 per line.
  struct Case {
    const char* what;
    std::string name, text;
    int32_t height;
  } cases[] = {
      {"nothing", "", "", 20},
      {"one line", "", "hello", kOneLine},
      {"name and one line", "Aya", "hello", kOneLine},
      {"name only", "Aya", "", 20 + 26},
      {"exactly one full line", "", repeat(wide, 25), kOneLine},  // the empty line after it is not counted
      {"one more wraps", "", repeat(wide, 26), kOneLine + 29},
      {"zero bytes of the grid are skipped", "", std::string("ab\0\0\0cd", 7), kOneLine},
      {"long texts are capped", "", repeat(wide, 200), 200 - 29},
  };
  // An entry with nothing in it is its two margins, 20. One line makes 87 and a second adds 29, so
  // 26 wide characters give 116. 200 of them would fill 8 lines, 87 + 7 * 29 = 290, but the cap
  // holds the height at 171. The case with zero bytes passes its length, 7, because the literal
  // alone would end at the first zero.
  for (const Case& c : cases) {
    BacklogEntry e;
    e.name = Record(c.name);
    e.text = Record(c.text);
    EXPECT_EQ(Log_MeasureEntry(e), c.height) << c.what;
  }
  // A name in brackets, centred in 200 pixels, with the message after it on its line.
  g_BacklogLayoutRecord.w[kLogBlockFlags] = 0x10000 | 0x1000000 | 200;
  BacklogEntry e;
  e.name = Record("Aya");
  e.text = Record("hi");
  // 49 pixels: the message shares the line of the name, so the offset of 38 that the one-line
  // height includes falls away.
  EXPECT_EQ(Log_MeasureEntry(e), 20 + 29);
}

TEST_F(BacklogTest, AShortListHasNoScrollRangeAndStartsAtTheTop) {
  for (int i = 0; i < 5; ++i) Line("l" + std::to_string(i));
  const int32_t total = Log_OpenView(1);
  EXPECT_EQ(total, 5 * kOneLine);  // 435: below the screen height
  EXPECT_FALSE(Log_IsScrollBarShown());
  EXPECT_EQ(Log_GetScrollRange(), 0);
  EXPECT_EQ(f_.range, 0);
  EXPECT_TRUE(f_.shown);
  EXPECT_EQ(SlotOf(5)->y, 0.0f);  // the oldest starts at the top
  // Four older lines of 87 pixels stand above the newest one: 4 * 87 = 348.
  EXPECT_EQ(SlotOf(1)->y, static_cast<float>(4 * kOneLine));
  // The 50 is the block height that the createBlock fake reports.
  EXPECT_EQ(SlotOf(1)->blockHeight, 50 + 7 + 10);
  // Nothing scrolls: the callers leave the backlog level.
  EXPECT_TRUE(Log_ScrollUp(0));
  EXPECT_TRUE(Log_ScrollByWheel(-120));
  EXPECT_TRUE(Log_ScrollByWheel(120));
  Log_CloseView();
  EXPECT_FALSE(f_.shown);
  EXPECT_EQ(PlacedNumbers(), std::vector<int32_t>{});
  // Closing the view gives back one block for each of the five placed lines; a lower number would
  // mean a leak.
  EXPECT_EQ(f_.blocksFreed.size(), 5u);
}

TEST_F(BacklogTest, NoMoreThan32EntriesAreLaidOut) {
  // With neither name nor text an entry is just its margins, 5 + 5 = 10. The total of 400 counts
  // all 40 lines, while the 32 slots go to the newest ones and numbers 33 to 40 get none.
  g_BacklogLayoutRecord.w[kLogTopMargin] = g_BacklogLayoutRecord.w[kLogBottomMargin] = 5;
  for (int i = 0; i < 40; ++i) Line("");  // 10 pixels each
  ASSERT_EQ(Log_OpenView(1), 400);
  EXPECT_EQ(PlacedNumbers().size(), static_cast<size_t>(kLogViewSlots));
  EXPECT_EQ(SlotOf(kLogViewSlots + 1), nullptr);
  EXPECT_EQ(SlotOf(kLogViewSlots)->y, 0.0f);  // the list still starts at the top
}

TEST_F(BacklogTest, ALongListScrollsTowardOlderLines) {
  for (int i = 0; i < 10; ++i) Line("l" + std::to_string(i));
  ASSERT_EQ(Log_OpenView(1), 10 * kOneLine);
  // The range is the part that does not fit on the screen, 870 less the screen height. Position 0
  // has the newest line at the bottom, and a larger position shows older lines.
  const int32_t range = 10 * kOneLine - kScreenHeight;
  EXPECT_EQ(Log_GetScrollRange(), range);
  EXPECT_EQ(f_.range, range);
  EXPECT_EQ(SlotOf(1)->y, static_cast<float>(613 - kOneLine));  // newest at the bottom
  EXPECT_EQ(SlotOf(10), nullptr);                               // above the screen
  // A copy, because scrolling moves the placed slots and the old y and block are compared with the
  // new ones below.
  const BacklogViewSlot newest = *SlotOf(1);

  Log_ScrollDown(0);
  EXPECT_EQ(Log_GetScrollPosition(), 30);
  EXPECT_EQ(SlotOf(1)->y, newest.y + 30);
  EXPECT_EQ(SlotOf(1)->block, newest.block);  // moved, not made again
  Log_ScrollDown(1);
  EXPECT_EQ(Log_GetScrollPosition(), range);  // clamped
  EXPECT_NE(SlotOf(10), nullptr);
  // The total cancels out: the oldest line stands at 613 - 870 at position 0 and moves down by 870
  // - kScreenHeight, which leaves 613 - kScreenHeight, one pixel above the top edge.
  EXPECT_EQ(SlotOf(10)->y, -1.0f);
  EXPECT_TRUE(Log_ScrollByWheel(120));  // at the end nothing moves
  EXPECT_FALSE(Log_ScrollUp(0));
  EXPECT_EQ(Log_GetScrollPosition(), range - 30);
  // A wheel turn of 120 is one step of 30 pixels, so -240 moves by 60, from range - 30 to range -
  // 90. The answer false means that the view moved.
  EXPECT_FALSE(Log_ScrollByWheel(-240));
  EXPECT_EQ(Log_GetScrollPosition(), range - 90);
  // The keys run against the position: End goes to 0, the newest line, and Home to the full range,
  // the oldest. Log_ScrollToTop goes to 0 too, despite its name.
  Log_ScrollByKey(kVkEnd);
  EXPECT_EQ(Log_GetScrollPosition(), 0);
  EXPECT_TRUE(Log_ScrollUp(1));
  Log_ScrollByKey(kVkHome);
  EXPECT_EQ(Log_GetScrollPosition(), range);
  Log_ScrollToTop();
  EXPECT_EQ(Log_GetScrollPosition(), 0);
  EXPECT_EQ(SlotOf(1)->y, newest.y);
}

TEST_F(BacklogTest, SeparatorsShowOnlyOnScreen) {
  // Static, so that the lambdas can use it without a capture. It outlives the test body, hence the
  // clear before use.
  static std::vector<std::pair<int32_t, bool>> placed;
  placed.clear();
  g_LogServices.createSeparator = []() -> void* { return reinterpret_cast<void*>(intptr_t{1}); };
  g_LogServices.placeSeparator = [](void*, int32_t x, int32_t y, bool shown) {
    EXPECT_EQ(x, 188);
    placed.emplace_back(y, shown);
  };
  g_LogServices.destroySeparator = [](void*) {};
  for (int i = 0; i < 10; ++i) Line("l" + std::to_string(i));
  ASSERT_GT(Log_OpenView(1), 0);
  // Line n stands at 613 - 87 * n: the seventh at 4, the eighth at -83. The eighth still shows its
  // last 4 pixels and so is laid out, but its separator at -83 is off the screen and is placed
  // hidden. The ninth would reach from -170 to -83 and gets no separator.
  ASSERT_EQ(placed.size(), 8u);
  EXPECT_EQ(placed.front(), std::make_pair(613 - kOneLine, true));
  EXPECT_EQ(placed.back(), std::make_pair(613 - 8 * kOneLine, false));  // above the screen
  placed.clear();
  Log_ScrollDown(0);  // moved by 30: the topmost one is still above the screen
  ASSERT_FALSE(placed.empty());
  EXPECT_EQ(placed.front(), std::make_pair(613 - kOneLine + 30, true));
}

TEST_F(BacklogTest, EntryButtonsFollowTheSnapshotAndTheVoice) {
  // Jump back is decided when the line is added, not when the view opens: saving is still off at
  // the opening, yet the first line keeps its button, and the battle line has none although the
  // battle is over. Replay needs a voice whose volume is not 0. Numbers run from the newest, so
  // this first line is number 3.
  Line("saved, voiced", true, 1);
  f_.battle = true;
  Line("in battle", true, 4);  // a voice of volume 0
  f_.battle = false;
  f_.saveAllowed = false;
  Line("saving off", true, 2);
  ASSERT_GT(Log_OpenView(1), 0);
  EXPECT_EQ(SlotOf(3)->buttonMask, kLogMaskJumpBack | kLogMaskReplay);
  EXPECT_EQ(SlotOf(2)->buttonMask, 0u);
  EXPECT_EQ(SlotOf(1)->buttonMask, kLogMaskReplay);
  EXPECT_EQ(g_Backlog->FindByNumber(2)->noJumpBack, 1);

  int32_t slot3 = -1;
  for (int32_t i = 0; i < kLogViewSlots; ++i)
    if (Log_GetViewSlot(i) && Log_GetViewSlot(i)->number == 3) slot3 = i;
  ASSERT_GE(slot3, 0);
  EXPECT_FALSE(Log_SelectByButton(Log_ButtonKey(kLogViewSlots, kLogKindJumpBack)));
  ASSERT_TRUE(Log_SelectByButton(Log_ButtonKey(slot3, kLogKindJumpBack)));
  EXPECT_EQ(Log_GetSelectedEntry(), 3);
  EXPECT_EQ(Log_GetSelectedAction(), kLogValueJumpBack);
  ASSERT_NE(Log_GetSelectedSnapshot(), nullptr);
  EXPECT_EQ(*Log_GetSelectedSnapshot(), (std::vector<uint8_t>{1, 2, 3, 4}));
  BacklogVoiceList voices;
  ASSERT_TRUE(Log_GetSelectedVoiceIds(&voices));
  ASSERT_EQ(voices.count, 1);
  EXPECT_STREQ(voices.names[0], "v001");

  // Without registered kinds no button is made.
  Log_CloseView();
  Log_ClearEntryButtonKinds();
  ASSERT_GT(Log_OpenView(1), 0);
  EXPECT_EQ(SlotOf(3)->buttonMask, 0u);
}

TEST_F(BacklogTest, VoicesCopiesAndTruncation) {
  f_.copyFails = true;
  // A failed copy answers 0 but still leaves a new entry in the list. It cannot be committed, and
  // the next line does not take its place.
  EXPECT_EQ(Log_AddEntry(1, true), 0);
  EXPECT_EQ(g_Backlog->Newest()->state, kLogEmpty);  // the entry stays empty
  EXPECT_EQ(Log_CommitLastEntry(), 0);
  f_.copyFails = false;

  Line("first", false, 1);
  // Voice 1 came with the line, so 15 of these 20 fit beside it before the limit of 16 is reached.
  for (int i = 0; i < 20; ++i) Log_UpdateLastEntry(2, true);
  EXPECT_EQ(g_Backlog->Newest()->voiceCount, kLogVoiceIds);  // the 17th is dropped
  f_.text = std::string(60, 'x');
  Log_UpdateLastEntry(0, true);
  EXPECT_EQ(TextOf(g_Backlog->Newest()->text), std::string(60, 'x'));
  EXPECT_EQ(g_Backlog->Newest()->height, kOneLine + 29);  // 60 half-width characters wrap once
  Log_CommitLastEntry();
  Line("second");
  Line("third");

  Log_SetPendingVoiceId(3);
  Log_SetPendingVoiceId(99);  // names no file
  BacklogVoiceList pending;
  ASSERT_TRUE(Log_GetPendingVoiceIds(&pending));
  ASSERT_EQ(pending.count, 1);
  EXPECT_STREQ(pending.names[0], "v003");
  // The coming line records the voices played for it, then its own.
  Line("voiced", true, 1);
  BacklogEntry* voiced = g_Backlog->Newest();
  // Ids are recorded as given, 99 too. An id without a file is dropped when the names are asked
  // for, which is why the pending list counted one voice and not two.
  EXPECT_EQ(std::vector<int32_t>(voiced->voiceIds, voiced->voiceIds + voiced->voiceCount),
            (std::vector<int32_t>{3, 99, 1}));
  ASSERT_TRUE(Log_GetPendingVoiceIds(&pending));
  EXPECT_EQ(pending.count, 1);  // still the current line's voices
  Log_SetPendingVoiceId(2);      // the first voice of the next line starts a new list
  ASSERT_TRUE(Log_GetPendingVoiceIds(&pending));
  ASSERT_EQ(pending.count, 1);
  EXPECT_STREQ(pending.names[0], "v002");
  // Takes the voiced line out again, so that "third" is the newest and gets number 1 at the
  // opening.
  g_Backlog->DeleteFrom(voiced);

  ASSERT_GT(Log_OpenView(1), 0);
  BacklogVoiceList cursor;
  // The cursor stands on "third", which was added with voice 0, so the call succeeds with an empty
  // list. An entry number that does not exist makes the call fail instead.
  ASSERT_TRUE(Log_GetCursorVoiceIds(&cursor));
  EXPECT_EQ(cursor.count, 0);
  EXPECT_FALSE(Log_GetEntryVoiceIds(99, &cursor));
  Log_CloseView();
  EXPECT_FALSE(Log_TruncateFrom(42));
  // The numbers of the last opening still hold after the view is closed: "third" is 1 and "second"
  // is 2. The two entries left are the line of 60 x and the empty one from the failed copy at the
  // start.
  EXPECT_TRUE(Log_TruncateFrom(2));  // "second" and every newer entry
  ASSERT_EQ(g_Backlog->Count(), 2);
  EXPECT_EQ(TextOf(g_Backlog->Newest()->text), std::string(60, 'x'));
}

TEST_F(BacklogTest, TheLayoutRecordsTravelAsOneBlock) {
  EXPECT_EQ(g_BacklogLayoutRecord.w[kLogMessageFontKind], 5);
  // Log_Init puts the layout back to its defaults and picks the message font kind by its argument:
  // 5 for 0, 1 for 1 and 0x10003 for 2.
  ASSERT_TRUE(Log_Init(2));
  EXPECT_EQ(g_BacklogLayoutRecord.w[kLogMessageFontKind], 0x10003);
  EXPECT_EQ(g_BacklogLayoutRecord.w[kLogNameFontKind], 0x10003);
  g_BacklogLayoutRecord.w[kLogLeftX] = 111;
  g_BacklogExtraRecord[4] = 9;
  std::vector<uint8_t> block(Log_SaveLayoutBlock(nullptr, 0));
  ASSERT_EQ(block.size(), kLogLayoutBlockBytes);
  ASSERT_EQ(Log_SaveLayoutBlock(block.data(), static_cast<uint32_t>(block.size())), kLogLayoutBlockBytes);
  // Starting again wipes the values set above, so the 111 and the 9 can come back from the block
  // alone. The load that is one byte short leaves the default 150 in place.
  ASSERT_TRUE(Log_Init(1));
  EXPECT_EQ(g_BacklogLayoutRecord.w[kLogMessageFontKind], 1);
  EXPECT_EQ(Log_LoadLayoutBlock(block.data(), kLogLayoutBlockBytes - 1), 0u);
  EXPECT_EQ(g_BacklogLayoutRecord.w[kLogLeftX], 150);  // refused whole
  EXPECT_EQ(Log_LoadLayoutBlock(block.data(), kLogLayoutBlockBytes), kLogLayoutBlockBytes);
  EXPECT_EQ(g_BacklogLayoutRecord.w[kLogLeftX], 111);
  EXPECT_EQ(g_BacklogLayoutRecord.w[kLogMessageFontKind], 0x10003);
  EXPECT_EQ(g_BacklogExtraRecord[0], 1);
  EXPECT_EQ(g_BacklogExtraRecord[1], 0x808080);
  EXPECT_EQ(g_BacklogExtraRecord[4], 9);
}

// Pitches, font sizes and positions beyond their limits are damage: the block
// is refused whole. Kinds, colours and flag words take any value.
TEST_F(BacklogTest, LayoutBlocksWithValuesOutOfRangeAreRefused) {
  ASSERT_TRUE(Log_Init(0));
  std::vector<uint8_t> good(Log_SaveLayoutBlock(nullptr, 0));
  ASSERT_EQ(Log_SaveLayoutBlock(good.data(), static_cast<uint32_t>(good.size())), kLogLayoutBlockBytes);
  auto with = [&](int32_t word, uint32_t v) {
    std::vector<uint8_t> b = good;
    // A layout word sits in the block at four times its index, low byte first.
    for (int i = 0; i < 4; ++i) b[size_t(word) * 4 + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  // The words are read as signed. A position may be negative within its limits: 0xFFFFFF00 is -256
  // and is taken, while 0x80000000, the lowest int32_t, is refused. A font size of 0xFFFFFFFF is
  // -1 and is refused, but the same bits pass as a colour or as flags.
  struct Case {
    int32_t word;
    uint32_t value;
    bool accepted;
  } cases[] = {
      {kLogMessagePitch, 0x40000000, false},  {kLogNamePitch, 0x80000000, false},
      {kLogMessageLinePitch, 0x7FFFFFFF, false}, {kLogNameFontSize, 5000, false},
      {kLogLeftX, 0x7FFFFFFF, false},          {kLogRightX, 0x80000000, false},
      {kLogTopMargin, 0x40000000, false},      {kLogMessageFontSize, 0xFFFFFFFF, false},
      {kLogMessagePitch, 40, true},
      {kLogMessageColour, 0xFFFFFFFF, true},   {kLogBlockFlags, 0xFFFFFFFF, true},
      {kLogMessageStart, 0x7FFFFFFF, true},    {kLogLeftX, 0xFFFFFF00, true},
  };
  for (const Case& c : cases) {
    // A fresh start for each case, so that a value accepted before does not carry over and the 150
    // checked below is the default.
    ASSERT_TRUE(Log_Init(0));
    const std::vector<uint8_t> b = with(c.word, c.value);
    EXPECT_EQ(Log_LoadLayoutBlock(b.data(), kLogLayoutBlockBytes), c.accepted ? kLogLayoutBlockBytes : 0u)
        << "word " << c.word << " = " << c.value;
    if (!c.accepted) {
      EXPECT_EQ(g_BacklogLayoutRecord.w[kLogLeftX], 150) << "nothing changed";
    }
  }
  // What a script sets is measured within the same limits: no overflow.
  ASSERT_TRUE(Log_Init(0));
  g_BacklogLayoutRecord.w[kLogMessagePitch] = INT32_MAX;
  g_BacklogLayoutRecord.w[kLogTopMargin] = INT32_MAX;
  g_BacklogLayoutRecord.w[kLogBottomMargin] = INT32_MAX;
  // With these two edges the width, right less left, would be INT32_MAX - INT32_MIN, which does
  // not fit an int32_t, so the values have to be clamped before the arithmetic.
  g_BacklogLayoutRecord.w[kLogRightX] = INT32_MAX;
  g_BacklogLayoutRecord.w[kLogLeftX] = INT32_MIN;
  BacklogEntry e;
  EXPECT_LE(Log_MeasureEntry(e), kLogMaxEntryHeight);
  EXPECT_EQ(Log_ClampedLayout(g_BacklogLayoutRecord).w[kLogMessagePitch], kTxtStoredSizeMax);
}

// Checks the log's calls while no backlog exists. A plain TEST has no SetUp, so no Log_Init runs
// here, and the shutdown at the start makes this state hold whatever ran before. The calls answer
// 0 or false, except Log_ScrollUp, whose true is the same answer it gives when nothing can move.
TEST(BacklogAbsent, EveryOperationAnswersNothing) {
  Log_Shutdown();
  EXPECT_FALSE(Log_Exists());
  EXPECT_EQ(Log_AddEntry(1, true), 0);
  EXPECT_EQ(Log_CommitLastEntry(), 0);
  EXPECT_EQ(Log_OpenView(1), 0);
  EXPECT_EQ(Log_Serialize(nullptr, 0), 0u);
  const uint8_t none[4] = {};
  EXPECT_EQ(Log_Deserialize(none, 4), 0u);
  BacklogVoiceList v;
  EXPECT_FALSE(Log_GetPendingVoiceIds(&v));
  EXPECT_FALSE(Log_TruncateFrom(1));
  EXPECT_TRUE(Log_ScrollUp(0));
}

}  // namespace
