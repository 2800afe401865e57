/*
 * Checks Ogg decoding from a single file up to joined parts, on tone files written anew for each
 * test. COggFile decodes one stream, COggReader joins intro, loop part and outro, and
 * COggListReader plays a row of files; a caller reads until Read returns 0. Expected totals are
 * counted in 16-bit frames, 4 bytes each in stereo, so a lost or repeated part shows up as a wrong
 * byte count. Damaged input and the bounds of CBinaryFile are covered towards the end.
 */
#include "sound/snd_ogg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sound/snd_fixture.h"
#include "tools/pack_writer.h"

namespace vstest {
namespace {

using Tool::Pcm;
using Tool::Tone;

class OggTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // The three parts differ in length (100, 200 and 50 ms), so a byte total tells which parts
    // were played and how often.
    WriteOgg("bgm/intro.ogg", Tone(300, 100, 8000));   // 4410 frames each
    WriteOgg("bgm/loop.ogg", Tone(600, 200, 8000));    // 8820
    WriteOgg("bgm/outro.ogg", Tone(900, 50, 8000));    // 2205
  }
  // Total bytes a reader gives until it returns nothing (capped).
  size_t Drain(COggReader& r, size_t cap = 2000000) {
    // 40000 bytes divide the default cap evenly: 50 full reads make exactly 2,000,000, which the
    // endless case compares for equality.
    std::vector<uint8_t> buf(40000);
    size_t total = 0;
    while (total < cap) {
      const size_t got = r.Read(buf.data(), buf.size());
      if (got == 0) break;
      total += got;
    }
    return total;
  }
};

TEST_F(OggTest, FileDecodesToItsLengthAndEstimate) {
  COggFile f;
  ASSERT_TRUE(f.Open("bgm\\loop.ogg", nullptr));
  EXPECT_EQ(f.Channels(), 2);
  EXPECT_EQ(f.Rate(), 44100u);
  EXPECT_EQ(f.GetLengthMs(), 200u);
  EXPECT_NEAR(f.GetTotalTime(), 0.2, 1e-9);
  // 1.2 x 0.2 s x 44100 x 2 channels x 2 bytes
  EXPECT_EQ(f.GetBufferBytes(), 42336u);
  // DecodeAll returns single 16-bit samples, hence 8820 frames times 2 channels and not times 4
  // bytes.
  EXPECT_EQ(DecodeAll("bgm\\loop.ogg").size(), 8820u * 2);
  WriteOgg("bgm/two.ogg", Tone(500, 2000, 8000));
  // The same object is opened again without a Close, so Open has to replace the earlier stream and
  // its length.
  ASSERT_TRUE(f.Open("bgm\\two.ogg", nullptr));
  EXPECT_EQ(f.GetBufferBytes(), 423360u);
  EXPECT_EQ(f.GetLengthMs(), 2000u);
  f.Close();
  EXPECT_EQ(f.GetBufferBytes(), 0u);
  EXPECT_EQ(f.GetLengthMs(), 0u);
}

TEST_F(OggTest, ReaderLoopCountsDecideHowOftenTheLoopPartPlays) {
  const size_t intro = 4410 * 4, body = 8820 * 4, outro = 2205 * 4;
  struct Case {
    // Repeats after the first pass: 0 plays the loop part once, 2 plays it three times.
    int32_t loops;
    size_t bytes;
  } cases[] = {{0, intro + body + outro}, {2, intro + 3 * body + outro}};
  for (const Case& c : cases) {
    COggReader r;
    ASSERT_TRUE(r.Open("bgm\\intro.ogg", "bgm\\loop.ogg", "bgm\\outro.ogg", nullptr));
    r.SetLoopCount(c.loops);
    EXPECT_EQ(Drain(r), c.bytes) << c.loops;
  }
  COggReader endless;
  ASSERT_TRUE(endless.Open("bgm\\intro.ogg", "bgm\\loop.ogg", "bgm\\outro.ogg", nullptr));
  EXPECT_EQ(endless.LoopCount(), -1);
  EXPECT_EQ(Drain(endless, 2000000), 2000000u);  // the outro is never reached
  // 100 + 200 + 50 ms: the length counts each part once, even while the reader repeats without
  // end.
  EXPECT_EQ(endless.GetLengthMs(), 350u);
  EXPECT_EQ(endless.GetChannels(), 2);
}

TEST_F(OggTest, IntroAndOutroAreOptionalButTheLoopPartIsNot) {
  COggReader r;
  EXPECT_TRUE(r.Open("", "bgm\\loop.ogg", nullptr, nullptr));
  r.SetLoopCount(0);
  EXPECT_EQ(Drain(r), 8820u * 4);
  // The reader is still open from above; a refused Open must leave it closed, not on the old
  // parts.
  EXPECT_FALSE(r.Open("bgm\\intro.ogg", "", "bgm\\outro.ogg", nullptr));
  EXPECT_FALSE(r.IsOpen());
  EXPECT_FALSE(r.Open("bgm\\intro.ogg", "bgm\\missing.ogg", nullptr, nullptr));
  // Parts of another rate cannot join.
  WriteOgg("bgm/mono.ogg", Tone(600, 100, 8000, 22050, 1));
  EXPECT_FALSE(r.Open("bgm\\intro.ogg", "bgm\\mono.ogg", nullptr, nullptr));
}

TEST_F(OggTest, ReadBeyondTheEndFillsZeros) {
  WriteOgg("bgm/short.ogg", Tone(600, 567, 8000));  // 25004 frames: 100,016 bytes
  COggReader r;
  ASSERT_TRUE(r.Open(nullptr, "bgm\\short.ogg", nullptr, nullptr));
  r.SetLoopCount(0);
  // Three seconds of 44.1 kHz stereo, prefilled with 0xAB so that a zero in the tail proves Read
  // wrote it.
  std::vector<uint8_t> buf(529200, 0xAB);
  const size_t got = r.Read(buf.data(), buf.size());
  // The count covers decoded bytes and leaves out the zero fill; otherwise a caller could not find
  // the end.
  EXPECT_EQ(got, size_t{25004} * 4);
  for (size_t i = got; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0) << i;
  EXPECT_EQ(r.Read(buf.data(), buf.size()), 0u);
}

TEST_F(OggTest, ListPlaysFilesBackToBackAndTakesAtMostSixteen) {
  std::vector<std::string> names(17, "bgm\\loop.ogg");
  names[0] = "bgm\\intro.ogg";
  std::vector<const char*> ptrs;
  for (auto& n : names) ptrs.push_back(n.c_str());
  COggListReader l;
  // The 17th name is dropped and Open still succeeds, giving the intro plus 15 loop files: 100 +
  // 3000 ms.
  ASSERT_TRUE(l.Open(ptrs.data(), 17, nullptr));
  EXPECT_EQ(l.Count(), 16);
  EXPECT_EQ(l.GetLengthMs(), 100u + 15 * 200);
  std::vector<uint8_t> buf(100000);
  size_t total = 0;
  for (size_t got; (got = l.Read(buf.data(), buf.size())) > 0;) total += got;
  EXPECT_EQ(total, (4410u + 15 * 8820) * 4);
  const char* withEmpty[] = {"bgm\\loop.ogg", ""};
  // One empty name refuses the whole list instead of being skipped.
  EXPECT_FALSE(l.Open(withEmpty, 2, nullptr));
  EXPECT_FALSE(l.Open(ptrs.data(), 0, nullptr));
}

TEST_F(OggTest, PackEntriesAreFoundThroughTheDefaultPack) {
  std::string error;
  // The entry is stored without the bgm folder, yet the name opened below includes it.
  ASSERT_TRUE(PackWriter_WriteFile(Path("BGM.dat"), {{"packed.ogg", Ogg(Tone(440, 300, 8000))}}, 32, &error))
      << error;
  COggFile f;
  ASSERT_TRUE(f.Open("bgm\\packed.ogg", "BGM.dat"));
  EXPECT_EQ(f.GetLengthMs(), 300u);
}

TEST_F(OggTest, BrokenFilesAreRefusedOrEndEarly) {
  const std::vector<uint8_t> good = Ogg(Tone(440, 500, 8000));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"garbage", std::vector<uint8_t>(5000, 0x5A)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
      {"RIFF", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
  };
  for (const Case& c : cases) {
    COggFile f;
    // A failed open must leave an object that can still be queried and read, giving 0 both times.
    EXPECT_FALSE(f.OpenMemory(c.bytes.data(), c.bytes.size())) << c.what;
    EXPECT_EQ(f.GetBufferBytes(), 0u);
    std::vector<uint8_t> buf(64);
    EXPECT_EQ(f.Read(buf.data(), buf.size()), 0u);
  }
  // Cut in the middle: what can be decoded is, then the stream ends.
  std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
  COggFile f;
  // Refusing the cut file is accepted too; the checks apply when it opens. The whole tone has
  // 22050 frames (88,200 bytes), so the 1 MiB request reaches past its end.
  if (f.OpenMemory(cut.data(), cut.size())) {
    std::vector<uint8_t> buf(1 << 20);
    const size_t got = f.Read(buf.data(), buf.size());
    EXPECT_LT(got, size_t{22050} * 4);
    EXPECT_TRUE(f.Ended());
  }
  // Damaged pages in the middle end the stream or are skipped, never read as lengths.
  std::vector<uint8_t> damaged = good;
  // Flips all bits of 200 bytes, starting a third of the way in.
  for (size_t i = good.size() / 3; i < good.size() / 3 + 200; ++i) damaged[i] ^= 0xFF;
  COggFile g;
  if (g.OpenMemory(damaged.data(), damaged.size())) {
    std::vector<uint8_t> buf(1 << 20);
    EXPECT_LE(g.Read(buf.data(), buf.size()), size_t{22050} * 4);
  }
}

// A chained section in another format is never delivered as if it were the
// opened one: the stream ends where such a section would be read.
TEST_F(OggTest, ChainedSectionInAnotherFormatEndsTheStream) {
  std::vector<uint8_t> chained = Ogg(Tone(440, 200, 8000), 1);
  const std::vector<uint8_t> mono = Ogg(Tone(440, 200, 8000, 22050, 1), 2);
  chained.insert(chained.end(), mono.begin(), mono.end());
  COggFile f;
  ASSERT_TRUE(f.OpenMemory(chained.data(), chained.size()));
  std::vector<uint8_t> buf(1 << 20);
  EXPECT_LE(f.Read(buf.data(), buf.size()), 8820u * 4);
  EXPECT_TRUE(f.Ended());
  EXPECT_EQ(f.Read(buf.data(), buf.size()), 0u);
}

TEST_F(OggTest, BinaryFileClipsReadsAndChecksSeeks) {
  const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CBinaryFile b;
  uint8_t out[16];
  EXPECT_EQ(b.Read(out, 4), 0u);
  EXPECT_EQ(b.Seek(0, 0), -1);
  EXPECT_EQ(b.Tell(), -1);
  ASSERT_TRUE(b.OpenMemory(data, sizeof data));
  // Origin 2 counts from the end: 10 - 5 = 5, which leaves 5 bytes for the 16 requested below.
  EXPECT_EQ(b.Seek(-5, 2), 0);
  EXPECT_EQ(b.Tell(), 5);
  EXPECT_EQ(b.Read(out, 16), 5u);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(b.Seek(11, 0), -1);
  // The refused seek left the position at 10; 10 - 20 lies before the start and is clamped to 0,
  // whereas going past the end fails.
  EXPECT_EQ(b.Seek(-20, 1), 0);
  EXPECT_EQ(b.Tell(), 0);
  EXPECT_EQ(b.Seek(0, 3), -1);
}

}  // namespace
}  // namespace vstest
