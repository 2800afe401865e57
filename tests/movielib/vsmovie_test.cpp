// The movie library through its C entry points, loaded with dlopen as the
// game loads it, on a host of the test's own: textures in plain memory, a
// clock that moves only when the test says, a sound sink that keeps what it
// is given. Movies are made by the tools' movie writer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/plat_movie.h"
#include "tests/support/test_support.h"
#include "tools/mov_writer.h"

namespace vsmovie_test {

// Drives the movie library through its table of entry points against a fake host, checking
// pictures, position, sound and refusals. The fixture loads the library before each of its tests;
// a test writes a small movie, opens it, shows the first picture to start the clock, then moves
// host time by hand and compares a pixel with the colour the writer gave that frame. Textures and
// sound streams are counted as the library takes and returns them, so each movie must be destroyed
// before teardown, where both counts have to be zero again. The last test loads and frees the
// library itself, without the fixture.
struct Texture {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> px;
};

struct TestHost {
  // Host time in microseconds, which starts at 5,000,000 rather than zero, so the library has to
  // measure from the moment playback began. It is atomic, like the locked sound buffer, because
  // the library may call the host from another thread.
  std::atomic<uint64_t> now{5'000'000};
  int32_t maxSide = 4096;
  int textures = 0;
  std::mutex audioLock;
  std::vector<int16_t> audio;
  int32_t volume = 1;
  int streams = 0;
  bool playing = false;
  VsMovieHost host{};

  // Fills the callback table with captureless lambdas that get this object back through ctx. The
  // table therefore holds a pointer to this very object, which must stay in place while a movie is
  // open.
  TestHost() {
    host.abiVersion = VSMOV_ABI_VERSION;
    host.ctx = this;
    host.frameWaitMs = 20000;
    host.nowUs = [](void* c) { return static_cast<TestHost*>(c)->now.load(); };
    host.createTexture = [](void* c, int32_t w, int32_t h, int32_t* tw, int32_t* th) -> void* {
      auto* self = static_cast<TestHost*>(c);
      // Either side over the limit refuses the texture with null, which is how a test makes a
      // picture too large for the host.
      if (w > self->maxSide || h > self->maxSide) return nullptr;
      auto* t = new Texture;
      t->w = w + 3;  // a texture larger than the picture: u and v scales below 1
      t->h = h + 1;
      // A non-zero fill, so pixels the library has not written do not pass for black.
      t->px.assign(size_t(t->w) * t->h * 4, 0x55);
      *tw = t->w;
      *th = t->h;
      self->textures++;
      return t;
    };
    host.lockTexture = [](void*, void* t, uint8_t** bits, int32_t* pitch) {
      auto* tex = static_cast<Texture*>(t);
      *bits = tex->px.data();
      *pitch = tex->w * 4;
      return 1;
    };
    host.unlockTexture = [](void*, void*) {};
    host.releaseTexture = [](void* c, void* t) {
      static_cast<TestHost*>(c)->textures--;
      delete static_cast<Texture*>(t);
    };
    // The stream handle is the host itself; only the count tells open streams from closed ones.
    host.audioOpen = [](void* c, uint32_t rate, uint32_t ch) -> void* {
      auto* self = static_cast<TestHost*>(c);
      EXPECT_EQ(rate, 44100u);
      EXPECT_EQ(ch, 2u);
      self->streams++;
      return self;
    };
    host.audioWrite = [](void* c, void*, const int16_t* f, uint32_t n) {
      auto* self = static_cast<TestHost*>(c);
      std::lock_guard<std::mutex> g(self->audioLock);
      // n counts stereo frames, so n * 2 samples are kept. Returning n tells the library that the
      // whole block was taken.
      self->audio.insert(self->audio.end(), f, f + size_t(n) * 2);
      return n;
    };
    host.audioPlay = [](void* c, void*, int on) { static_cast<TestHost*>(c)->playing = on != 0; };
    // Flushing drops nothing, so the buffer holds every sample written since the host was made.
    host.audioFlush = [](void*, void*) {};
    host.audioVolume = [](void* c, void*, int32_t v) { static_cast<TestHost*>(c)->volume = v; };
    host.audioClose = [](void* c, void*) { static_cast<TestHost*>(c)->streams--; };
  }
  // Sets time from the fixed start, not from the last call: AtSeconds(0.25) gives 5,250,000
  // whatever came before. If the first picture is shown at the start value, s is also the movie's
  // position until a seek or a stop.
  void AtSeconds(double s) { now = 5'000'000 + static_cast<uint64_t>(s * 1e6); }
  size_t AudioSamples() {
    std::lock_guard<std::mutex> g(audioLock);
    return audio.size();
  }
};

const PlatMovieApi& Api() { return Plat_MovieApi(); }

// The colour (0xRRGGBB) of the texture's pixel (x, y).
uint32_t Pixel(void* texture, int32_t x, int32_t y) {
  auto* t = static_cast<Texture*>(texture);
  // Rows are packed without padding, four bytes a pixel with blue first, matching the pitch of w *
  // 4 given by lockTexture. Coordinates count from the texture's corner, and the picture fills
  // only part of the texture.
  const uint8_t* p = &t->px[(size_t(y) * t->w + x) * 4];
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Compares the three colour channels one by one, ignoring the top byte. The tolerance leaves room
// for lossy coding: 0x20 against 0x2C differs by 12 and passes, 0x2D does not.
bool Near(uint32_t a, uint32_t b, int tol = 12) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tol) return false;
  return true;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class MovieLibTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Plat_LoadMovieLibrary(VS_MOVIE_LIBRARY)); }
  // The counts are read after the library is freed, so anything it gives back while unloading is
  // included.
  void TearDown() override {
    Plat_FreeMovieLibrary();
    EXPECT_EQ(host_.textures, 0);
    EXPECT_EQ(host_.streams, 0);
  }
  std::string Make(const std::string& name, Tool::MovieSpec spec) {
    const std::string path = (dir_.path() / name).string();
    std::string error;
    // A failed write is recorded but does not end the test, since gtest's ASSERT macros cannot be
    // used in a function that returns a value. The path is returned either way.
    EXPECT_TRUE(Tool::Movie_Write(path, spec, &error)) << error;
    return path;
  }
  static Tool::MovieSpec Small(int frames = 10) {
    Tool::MovieSpec s;
    s.width = 64;
    s.height = 48;
    s.frames = frames;
    return s;
  }
  VsMovie* Open(const std::string& path, VsMovieInfo* info) { return Api().create(&host_.host, path.c_str(), info, 1); }

  TestHost host_;
  vstest::TempDir dir_;
};

// Frame n's colours at frame n's time, for the first frames and across the
// key-picture boundary; the end at the length.
TEST_F(MovieLibTest, ShowsEachFrameAtItsTime) {
  const std::string path = Make("colours.avi", Small(16));
  VsMovieInfo info{};
  VsMovie* m = Open(path, &info);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(info.width, 64.0f);
  EXPECT_EQ(info.height, 48.0f);
  // The host made the texture 3 wider and 1 taller than the 64 x 48 picture, so the scales are
  // picture size over texture size, 64/67 and 48/49.
  EXPECT_FLOAT_EQ(info.uScale, 64.0f / 67.0f);
  EXPECT_FLOAT_EQ(info.vScale, 48.0f / 49.0f);
  EXPECT_NEAR(info.length, 16.0 / 30.0, 0.04);
  EXPECT_EQ(Api().getPosition(m), 0.0) << "the clock stands until the first picture is shown";
  // The first request for a picture starts the clock, so host time 5,000,000 becomes position 0.
  void* t = Api().currentTexture(m);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(Near(Pixel(t, 10, 10), Tool::Movie_FrameColour(0))) << std::hex << Pixel(t, 10, 10);
  EXPECT_EQ(Api().isPlaying(m), 1);
  for (int n : {1, 2, 5, 11, 12, 13, 15}) {
    // Half a frame in, so rounding cannot tip the result into a neighbour: frame 5 is asked for at
    // 5.5/30 = 0.1833 s, between its start at 0.1667 and its end at 0.2.
    host_.AtSeconds((n + 0.5) / 30.0);
    t = Api().currentTexture(m);
    EXPECT_TRUE(Near(Pixel(t, 32, 24), Tool::Movie_FrameColour(n))) << "frame " << n << " " << std::hex
                                                                    << Pixel(t, 32, 24);
    EXPECT_NEAR(Api().getPosition(m), (n + 0.5) / 30.0, 1e-5);
  }
  // Far past the 16/30 s of film: the position must stop at exactly the reported length, not run
  // on with the clock.
  host_.AtSeconds(2.0);
  Api().currentTexture(m);
  EXPECT_EQ(Api().getPosition(m), info.length);
  EXPECT_EQ(Api().isPlaying(m), 0);
  Api().destroy(m);
}

// Rewinding (a loop) shows the first picture again and runs on from there.
TEST_F(MovieLibTest, SeekToZeroRewinds) {
  const std::string path = Make("rewind.avi", Small(10));
  VsMovieInfo info{};
  VsMovie* m = Open(path, &info);
  ASSERT_NE(m, nullptr);
  Api().currentTexture(m);
  host_.AtSeconds(0.25);
  // 0.25 s at 30 frames a second is 7.5 frames, so frame 7 is showing.
  EXPECT_TRUE(Near(Pixel(Api().currentTexture(m), 5, 5), Tool::Movie_FrameColour(7)));
  Api().setPosition(m, 0);
  EXPECT_EQ(Api().getPosition(m), 0.0);
  EXPECT_TRUE(Near(Pixel(Api().currentTexture(m), 5, 5), Tool::Movie_FrameColour(0)));
  // Host time was at 0.25 when the rewound picture was shown, so the new run is measured from
  // there: 2.5 frames later is frame 2.
  host_.AtSeconds(0.25 + 2.5 / 30.0);
  EXPECT_TRUE(Near(Pixel(Api().currentTexture(m), 5, 5), Tool::Movie_FrameColour(2)));
  // A seek into the middle lands on the picture of that time.
  Api().setPosition(m, 5.5 / 30.0);
  EXPECT_TRUE(Near(Pixel(Api().currentTexture(m), 5, 5), Tool::Movie_FrameColour(5)));
  Api().destroy(m);
}

// A stop keeps the position while the clock goes on; play continues there.
TEST_F(MovieLibTest, StopKeepsThePosition) {
  const std::string path = Make("pause.avi", Small(10));
  VsMovieInfo info{};
  VsMovie* m = Open(path, &info);
  ASSERT_NE(m, nullptr);
  Api().currentTexture(m);
  host_.AtSeconds(3.5 / 30.0);
  Api().stop(m);
  const double at = Api().getPosition(m);
  EXPECT_NEAR(at, 3.5 / 30.0, 1e-5);
  host_.AtSeconds(1.0);
  // Exact equality: a stopped position is a stored value and must not be worked out again from the
  // moving clock.
  EXPECT_EQ(Api().getPosition(m), at);
  EXPECT_TRUE(Near(Pixel(Api().currentTexture(m), 5, 5), Tool::Movie_FrameColour(3)));
  Api().play(m);
  // Play resumed at 3.5 frames when host time was 1.0. Two frame times later the position is 5.5
  // frames, with the stopped stretch left out.
  host_.AtSeconds(1.0 + 2.0 / 30.0);
  EXPECT_NEAR(Api().getPosition(m), 5.5 / 30.0, 1e-5);
  EXPECT_TRUE(Near(Pixel(Api().currentTexture(m), 5, 5), Tool::Movie_FrameColour(5)));
  Api().pause(m);
  EXPECT_EQ(Api().isPlaying(m), 0);
  Api().destroy(m);
}

// The sound goes to the host's stream at 44,100 Hz stereo, at the volume set.
TEST_F(MovieLibTest, SoundReachesTheHost) {
  Tool::MovieSpec spec = Small(15);
  spec.toneHz = 440;
  const std::string path = Make("tone.mkv", spec);
  VsMovieInfo info{};
  VsMovie* m = Open(path, &info);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(host_.streams, 1);
  Api().setVolume(m, -602);
  EXPECT_EQ(host_.volume, -602);
  // Values below -10000 are clamped to it before they reach the host, while -602 above passes
  // unchanged.
  Api().setVolume(m, -20000);
  EXPECT_EQ(host_.volume, -10000);
  Api().currentTexture(m);
  EXPECT_TRUE(host_.playing) << "the sound starts with the first picture";
  host_.AtSeconds(2.0);
  Api().currentTexture(m);
  // Sound arrives while this thread sleeps, so the wait polls for up to 200 x 10 ms. The goal of
  // 14,700 samples is 7,350 stereo frames, a sixth of a second; a timeout shows up as a failure in
  // the count check below.
  for (int i = 0; i < 200 && host_.AudioSamples() < 44100 / 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int16_t peak = 0;
  {
    std::lock_guard<std::mutex> g(host_.audioLock);
    for (int16_t s : host_.audio) peak = std::max<int16_t>(peak, s);
  }
  EXPECT_GE(host_.AudioSamples(), size_t(44100 / 3));
  // The bounds catch both silence, whose peak would be 0, and sound driven towards the 32,767
  // limit.
  EXPECT_GT(peak, 6000);
  EXPECT_LT(peak, 10000);
  Api().stop(m);
  EXPECT_FALSE(host_.playing);
  Api().destroy(m);
}

// A movie inside a larger file (a pack) through a reader; the reader is
// closed once whatever happens, and a range past the file fails.
struct CountingReader {
  std::string bytes;
  int closes = 0;
  // The reader points back at this object, which must outlive the movie opened from it.
  VsMovieReader Make() {
    VsMovieReader r{};
    r.ctx = this;
    r.size = bytes.size();
    r.readAt = [](void* c, uint64_t pos, void* buf, uint32_t n) -> int64_t {
      auto* self = static_cast<CountingReader*>(c);
      if (pos >= self->bytes.size()) return 0;
      // Reads that cross the end are cut short: with 10 bytes held, asking for 4 at position 8
      // returns 2. At or past the end the answer is 0.
      const size_t k = std::min<size_t>(n, self->bytes.size() - pos);
      std::memcpy(buf, self->bytes.data() + pos, k);
      return static_cast<int64_t>(k);
    };
    r.close = [](void* c) { static_cast<CountingReader*>(c)->closes++; };
    return r;
  }
};

TEST_F(MovieLibTest, PlaysFromARangeOfAFile) {
  const std::string movie = ReadAll(Make("inner.avi", Small(10)));
  CountingReader cr;
  // Filler on both sides means the movie opens only if each read is shifted by the offset of 1000.
  cr.bytes = std::string(1000, 'x') + movie + std::string(500, 'y');
  VsMovieReader r = cr.Make();
  VsMovieInfo info{};
  VsMovie* m = Api().createFromReader(&host_.host, "movie.dat", &r, 1000, movie.size(), &info, 1);
  ASSERT_NE(m, nullptr);
  host_.AtSeconds(0.0);
  Api().currentTexture(m);
  host_.AtSeconds(4.5 / 30.0);
  EXPECT_TRUE(Near(Pixel(Api().currentTexture(m), 5, 5), Tool::Movie_FrameColour(4)));
  // The library keeps the reader open for as long as the movie lives and closes it on destroy.
  EXPECT_EQ(cr.closes, 0);
  Api().destroy(m);
  EXPECT_EQ(cr.closes, 1);

  // An offset one past the end, a length that overruns the file by 1000 bytes from a valid offset,
  // and an empty range.
  for (auto [offset, length] : {std::pair<uint64_t, uint64_t>{cr.bytes.size() + 1, 10},
                                {1000, cr.bytes.size()},
                                {1000, 0}}) {
    CountingReader bad;
    bad.bytes = cr.bytes;
    VsMovieReader br = bad.Make();
    EXPECT_EQ(Api().createFromReader(&host_.host, "movie.dat", &br, offset, length, &info, 1), nullptr);
    // A failed open still takes over the reader and closes it, so the caller must not close it
    // again.
    EXPECT_EQ(bad.closes, 1);
  }
}

// Files that are no movie fail to open; nothing is left behind.
TEST_F(MovieLibTest, RefusesWhatIsNoMovie) {
  const std::string good = ReadAll(Make("good.avi", Small(10)));
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string garbage(4096, '\0');
  // Computed rather than random, so the bytes are the same on every run: 13, then 252, and so on.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919 + 13) & 0xFF);
  const Case cases[] = {
      {"empty.avi", ""},
      {"text.avi", "this is a text file, not a movie\n"},
      {"garbage.mkv", garbage},
      {"header-only.avi", good.substr(0, 40)},
      {"playlist.m3u8", "#EXTM3U\n#EXTINF:1,\nhttp://127.0.0.1:1/x.ts\n"},
      {"concat.ffconcat", "ffconcat version 1.0\nfile /etc/passwd\n"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir_.path() / c.name).string();
    dir_.Write(c.name, c.bytes);
    VsMovieInfo info{};
    VsMovie* m = Open(path, &info);
    // Two outcomes pass: the open is refused, or it gives a movie that is at its end after the
    // first request for a picture.
    if (m) {
      // A header that parses but no picture: the movie ends at once.
      Api().currentTexture(m);
      EXPECT_EQ(Api().getPosition(m), info.length) << c.name;
      Api().destroy(m);
    }
  }
  EXPECT_EQ(Open((dir_.path() / "missing.avi").string(), nullptr), nullptr);
  // The file itself is a good movie, so the missing host here and the wrong interface version
  // below are what cause the refusal.
  EXPECT_EQ(Api().create(nullptr, (dir_.path() / "good.avi").string().c_str(), nullptr, 1), nullptr);
  VsMovieHost old = host_.host;
  old.abiVersion = 0;
  EXPECT_EQ(Api().create(&old, (dir_.path() / "good.avi").string().c_str(), nullptr, 1), nullptr);
}

// A movie cut off in the middle plays what it has and then ends early.
TEST_F(MovieLibTest, TruncatedMovieEndsEarly) {
  const std::string whole = ReadAll(Make("whole.mkv", Small(30)));
  dir_.Write("cut.mkv", whole.substr(0, whole.size() / 2));
  VsMovieInfo info{};
  VsMovie* m = Open((dir_.path() / "cut.mkv").string(), &info);
  ASSERT_NE(m, nullptr);
  Api().currentTexture(m);
  host_.AtSeconds(1.5 / 30.0);
  EXPECT_TRUE(Near(Pixel(Api().currentTexture(m), 5, 5), Tool::Movie_FrameColour(1)));
  // 0.9 s would be frame 27 of 30, well beyond the half of the file that was kept.
  host_.AtSeconds(0.9);
  Api().currentTexture(m);
  EXPECT_EQ(Api().getPosition(m), info.length) << "no picture is left past the cut";
  Api().destroy(m);
}

// A picture larger than the host's textures cannot be opened.
TEST_F(MovieLibTest, TooLargeForTheTextures) {
  Tool::MovieSpec spec = Small(2);
  spec.width = 320;
  spec.height = 64;
  const std::string path = Make("wide.avi", spec);
  // Only the width of 320 breaks this limit; the height of 64 fits. Raising the limit and opening
  // the same file again shows that size alone was the reason.
  host_.maxSide = 256;
  EXPECT_EQ(Open(path, nullptr), nullptr);
  host_.maxSide = 4096;
  VsMovie* m = Open(path, nullptr);
  ASSERT_NE(m, nullptr);
  Api().destroy(m);
}

// A movie made by the ffmpeg command (H.264 and AAC in MP4, the usual kind of
// file from outside tools) plays too. Skipped where the command is missing.
TEST_F(MovieLibTest, PlaysAMovieMadeByTheFfmpegCommand) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the ffmpeg command is not installed (scripts/deps installs it)";
  const std::string path = (dir_.path() / "made.mp4").string();
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x2040E0:s=64x48:r=30:d=0.5 -f lavfi "
                          "-i sine=f=440:d=0.5 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" +
                          path + "'";
  // The command may be present without an H.264 encoder, which skips the test rather than failing
  // it.
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "the ffmpeg command could not make an H.264 movie";
  VsMovieInfo info{};
  VsMovie* m = Open(path, &info);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(info.width, 64.0f);
  EXPECT_NEAR(info.length, 0.5, 0.1);
  EXPECT_EQ(host_.streams, 1);
  Api().currentTexture(m);
  host_.AtSeconds(0.2);
  EXPECT_TRUE(Near(Pixel(Api().currentTexture(m), 30, 20), 0x2040E0)) << std::hex << Pixel(Api().currentTexture(m), 30, 20);
  host_.AtSeconds(1.0);
  Api().currentTexture(m);
  EXPECT_EQ(Api().getPosition(m), info.length);
  Api().destroy(m);
}

// Without the library nothing is offered.
TEST(MovieLibLoad, MissingLibraryLeavesNoEntries) {
  EXPECT_FALSE(Plat_LoadMovieLibrary("/nonexistent/libvsmovie.so"));
  EXPECT_EQ(Plat_MovieApi().create, nullptr);
  EXPECT_FALSE(Plat_LoadMovieLibrary("libc.so.6")) << "no search along the system's library path";
  // A good load must still work after two failed ones.
  EXPECT_TRUE(Plat_LoadMovieLibrary(VS_MOVIE_LIBRARY));
  EXPECT_NE(Plat_MovieApi().isPlaying, nullptr);
  Plat_FreeMovieLibrary();
  // The table is fetched again after the free, and its entries must be null so that no caller
  // reaches into an unloaded library.
  EXPECT_EQ(Plat_MovieApi().isPlaying, nullptr);
}

}  // namespace vsmovie_test
