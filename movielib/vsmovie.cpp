// The movie library's entry points (platform/plat_movie_abi.h): a player
// around MovDecoder with its own decoding thread.
//
// The decoding thread keeps a few converted pictures ready ahead of the
// playback position and feeds the sound to the host's mixer. The engine's
// thread asks for the current texture: the newest ready picture whose time
// has come is copied into the texture, the older ones are handed back to the
// decoder. Because it waits (briefly, see frameWaitMs) until the decoder has
// shown which picture is due, what a given position shows does not depend on
// how fast the decoder happens to run.
//
// The playback clock starts when the first picture exists, so the position
// stays exactly 0 until then. At the end of the pictures (or when the file
// breaks off) the position jumps to the length once the last picture's time
// is over, so a broken movie ends early instead of never.
//
// [1] the player record
// [2] the decoding thread
// [3] clock and pictures
// [4] entry points
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "movielib/mov_decoder.h"
#include "platform/plat_movie_abi.h"

#define VSMOV_EXPORT extern "C" __attribute__((visibility("default")))

// ---------------------------------------------------------------------------
// [1] the player record

namespace {

constexpr int kPictureSlots = 4;
constexpr uint32_t kDefaultFrameWaitMs = 40;
// Sound queued in the player beyond this (a mixer that does not take it) is
// dropped rather than kept without bound.
constexpr size_t kMaxPendingAudioFrames = kMovAudioRate * 2;
// A movie whose container gives no length ends when its pictures do.
constexpr double kUnknownLength = 1.0e9;

struct Picture {
  std::vector<uint8_t> pixels;
  double pts = 0, duration = 0;
};

class ReaderInput : public MovInput {
 public:
  explicit ReaderInput(VsMovieReader* r) : r_(*r) {}
  ~ReaderInput() override {
    if (r_.close) r_.close(r_.ctx);
  }
  int64_t ReadAt(uint64_t position, uint8_t* buffer, uint32_t count) override {
    if (!r_.readAt) return -1;
    const int64_t got = r_.readAt(r_.ctx, position, buffer, count);
    return got > static_cast<int64_t>(count) ? -1 : got;
  }
  uint64_t Size() const override { return r_.size; }

 private:
  VsMovieReader r_;
};

}  // namespace

struct VsMovie {
  VsMovieHost host{};
  std::unique_ptr<MovDecoder> decoder;
  int32_t width = 0, height = 0;
  double length = 0;
  void* texture = nullptr;
  int32_t texW = 0, texH = 0;
  void* audio = nullptr;

  std::mutex lock;
  std::condition_variable changed;  // a picture arrived, a slot came back, a seek or the end
  std::thread thread;
  bool quit = false;

  std::unique_ptr<Picture> slots[kPictureSlots];
  std::vector<Picture*> spare;   // for the decoder to fill
  std::deque<Picture*> ready;    // decoded, in time order
  Picture* shown = nullptr;      // in the texture now

  uint32_t generation = 0;       // grows with every seek
  bool seekPending = false;
  double seekTarget = 0;
  bool ended = false;            // no more pictures in this generation
  bool havePicture = false;      // a picture of this generation exists
  bool started = false;          // the first picture of the movie existed
  double lastEnd = 0;            // end time of the newest picture of this generation

  bool playing = true;
  bool clockRunning = false;
  double basePos = 0;
  uint64_t startUs = 0;
  double speed = 1.0;
  std::atomic<bool> normalSpeed{true};  // read by the decoding thread without the lock
  int32_t volume = 0;
  bool audioOn = false;  // the host's stream is playing

  uint64_t Now() const { return host.nowUs ? host.nowUs(host.ctx) : 0; }
  double Clock() const {
    if (!clockRunning) return basePos;
    const uint64_t now = Now();
    const double run = now > startUs ? static_cast<double>(now - startUs) / 1.0e6 : 0.0;
    return basePos + run * speed;
  }
  double Position() const {
    if (ended && !havePicture) return length;
    double p = Clock();
    if (ended && ready.empty() && p >= lastEnd) p = length;
    return std::min(p, length);
  }
  void SetAudio(bool on) {
    if (!audio || on == audioOn) return;
    host.audioPlay(host.ctx, audio, on ? 1 : 0);
    audioOn = on;
  }
  void StartClock() {
    startUs = Now();
    clockRunning = true;
    SetAudio(speed == 1.0);
  }
  void StopClock() {
    basePos = Clock();
    clockRunning = false;
    SetAudio(false);
  }
};

// ---------------------------------------------------------------------------
// [2] the decoding thread

namespace {

struct AudioFeed {
  std::vector<int16_t> pending;  // interleaved frames not yet taken by the mixer
  size_t start = 0;              // first untaken sample
};

void Feed(VsMovie* m, AudioFeed& feed) {
  if (!m->audio) {
    feed.pending.clear();
    feed.start = 0;
    return;
  }
  const size_t frames = (feed.pending.size() - feed.start) / kMovAudioChannels;
  if (frames > 0) {
    const uint32_t took = m->host.audioWrite(m->host.ctx, m->audio, feed.pending.data() + feed.start,
                                             static_cast<uint32_t>(std::min<size_t>(frames, UINT32_MAX)));
    feed.start += size_t(std::min<size_t>(took, frames)) * kMovAudioChannels;
  }
  if (feed.start == feed.pending.size()) {
    feed.pending.clear();
    feed.start = 0;
  } else if (feed.start > feed.pending.size() / 2) {
    feed.pending.erase(feed.pending.begin(), feed.pending.begin() + static_cast<std::ptrdiff_t>(feed.start));
    feed.start = 0;
  }
  const size_t left = (feed.pending.size() - feed.start) / kMovAudioChannels;
  if (left > kMaxPendingAudioFrames) {
    feed.start += (left - kMaxPendingAudioFrames) * kMovAudioChannels;
  }
}

void DecodeLoop(VsMovie* m) {
  AudioFeed feed;
  m->decoder->onAudio = [&feed, m](const int16_t* frames, uint32_t count) {
    if (!m->normalSpeed.load()) return;  // sound plays only at the normal speed
    feed.pending.insert(feed.pending.end(), frames, frames + size_t(count) * kMovAudioChannels);
  };
  std::unique_lock<std::mutex> lk(m->lock);
  while (!m->quit) {
    if (m->seekPending) {
      m->seekPending = false;
      const double target = m->seekTarget;
      const uint32_t gen = m->generation;
      lk.unlock();
      const bool ok = m->decoder->Seek(target);
      feed.pending.clear();
      feed.start = 0;
      if (m->audio) m->host.audioFlush(m->host.ctx, m->audio);
      lk.lock();
      if (gen == m->generation && !ok) {
        m->ended = true;
        m->changed.notify_all();
      }
      continue;
    }
    lk.unlock();
    Feed(m, feed);
    lk.lock();
    if (m->quit || m->seekPending) continue;
    if (m->ended || m->spare.empty()) {
      if (feed.pending.size() > feed.start) {
        // Sound still waiting for room in the mixer is offered again soon.
        m->changed.wait_for(lk, std::chrono::milliseconds(5));
      } else if (m->ended && m->audio) {
        // After the sound's end the mixer's ring is kept silent, so it never
        // plays again what it played a second ago.
        lk.unlock();
        static const int16_t kSilence[2 * 2205] = {};
        for (int i = 0; i < 4 && m->host.audioWrite(m->host.ctx, m->audio, kSilence, 2205) > 0; ++i) {
        }
        lk.lock();
        m->changed.wait_for(lk, std::chrono::milliseconds(20));
      } else {
        m->changed.wait(lk);
      }
      continue;
    }
    Picture* p = m->spare.back();
    m->spare.pop_back();
    const uint32_t gen = m->generation;
    lk.unlock();
    double pts = 0, duration = 0;
    const bool got = m->decoder->NextPicture(p->pixels.data(), m->width * 4, &pts, &duration);
    lk.lock();
    if (gen != m->generation || !got) {
      m->spare.push_back(p);
      if (gen == m->generation) m->ended = true;
      m->changed.notify_all();
      continue;
    }
    p->pts = pts;
    p->duration = duration;
    m->ready.push_back(p);
    m->lastEnd = std::max(m->lastEnd, pts + duration);
    m->havePicture = true;
    if (!m->started) {
      // The clock starts with the first picture, so the position is exactly
      // 0 until there is something to show.
      m->started = true;
      if (m->playing && !m->clockRunning) m->StartClock();
    }
    m->changed.notify_all();
  }
}

// ---------------------------------------------------------------------------
// [3] clock and pictures

void Upload(VsMovie* m, const Picture* p) {
  if (!m->texture || !p) return;
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (!m->host.lockTexture(m->host.ctx, m->texture, &bits, &pitch) || !bits) return;
  const size_t row = size_t(m->width) * 4;
  if (pitch >= static_cast<int32_t>(row)) {
    for (int32_t y = 0; y < m->height; ++y) std::memcpy(bits + size_t(y) * size_t(pitch), p->pixels.data() + y * row, row);
  }
  m->host.unlockTexture(m->host.ctx, m->texture);
}

void ClearTexture(VsMovie* m) {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (!m->texture || !m->host.lockTexture(m->host.ctx, m->texture, &bits, &pitch) || !bits) return;
  for (int32_t y = 0; y < m->texH; ++y) {
    uint8_t* r = bits + size_t(y) * size_t(pitch);
    for (int32_t x = 0; x < m->texW; ++x) {
      r[4 * x] = r[4 * x + 1] = r[4 * x + 2] = 0;
      r[4 * x + 3] = 255;
    }
  }
  m->host.unlockTexture(m->host.ctx, m->texture);
}

void Recycle(VsMovie* m, Picture* p) {
  if (p) m->spare.push_back(p);
  m->changed.notify_all();
}

// The picture due at the current position into the texture.
void Present(VsMovie* m) {
  std::unique_lock<std::mutex> lk(m->lock);
  const uint32_t waitMs = m->host.frameWaitMs ? m->host.frameWaitMs : kDefaultFrameWaitMs;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const double pos = m->Position();
    // Pictures that a later due picture replaces go back to the decoder.
    while (m->ready.size() >= 2 && m->ready[1]->pts <= pos + 1e-9) {
      Recycle(m, m->ready.front());
      m->ready.pop_front();
    }
    // The due picture is known once a later one exists (or none will come).
    const bool known = m->ended || (!m->seekPending && !m->ready.empty() &&
                                    (m->ready.size() >= 2 || m->ready.front()->pts > pos + 1e-9));
    if (known || m->quit) break;
    if (m->changed.wait_until(lk, deadline) == std::cv_status::timeout) break;
  }
  const double pos = m->Position();
  Picture* pick = nullptr;
  if (!m->ready.empty() && (m->ready.front()->pts <= pos + 1e-9 || !m->shown)) {
    pick = m->ready.front();
    m->ready.pop_front();
  }
  if (pick) {
    Upload(m, pick);
    Recycle(m, m->shown);
    m->shown = pick;
  }
  if (pos >= m->length) m->SetAudio(false);
}

void Teardown(VsMovie* m) {
  if (m->thread.joinable()) {
    {
      std::lock_guard<std::mutex> lk(m->lock);
      m->quit = true;
    }
    m->changed.notify_all();
    m->thread.join();
  }
  m->decoder.reset();
  if (m->audio) m->host.audioClose(m->host.ctx, m->audio);
  if (m->texture) m->host.releaseTexture(m->host.ctx, m->texture);
  delete m;
}

bool HostUsable(const VsMovieHost* h) {
  return h && h->abiVersion == VSMOV_ABI_VERSION && h->createTexture && h->lockTexture && h->unlockTexture &&
         h->releaseTexture;
}

VsMovie* Start(const VsMovieHost* host, std::unique_ptr<MovInput> input, VsMovieInfo* info) {
  Mov_QuietLogs();
  auto* m = new (std::nothrow) VsMovie;
  if (!m) return nullptr;
  m->host = *host;
  m->decoder = std::make_unique<MovDecoder>();
  std::string why;
  if (!m->decoder->Open(std::move(input), VSMOV_MAX_SIDE, &why)) {
    Teardown(m);
    return nullptr;
  }
  m->width = m->decoder->Width();
  m->height = m->decoder->Height();
  m->length = m->decoder->Length() > 0 ? m->decoder->Length() : kUnknownLength;
  m->texture = host->createTexture(host->ctx, m->width, m->height, &m->texW, &m->texH);
  if (!m->texture || m->texW < m->width || m->texH < m->height) {
    Teardown(m);
    return nullptr;
  }
  ClearTexture(m);
  for (auto& s : m->slots) {
    s = std::make_unique<Picture>();
    s->pixels.assign(size_t(m->width) * size_t(m->height) * 4, 0);
    m->spare.push_back(s.get());
  }
  const bool hostAudio = host->audioOpen && host->audioWrite && host->audioPlay && host->audioFlush &&
                         host->audioVolume && host->audioClose;
  if (m->decoder->HasAudio() && hostAudio) {
    m->audio = host->audioOpen(host->ctx, kMovAudioRate, kMovAudioChannels);
    if (m->audio) host->audioVolume(host->ctx, m->audio, m->volume);
  }
  try {
    m->thread = std::thread(DecodeLoop, m);
  } catch (...) {
    Teardown(m);
    return nullptr;
  }
  if (info) {
    info->width = static_cast<float>(m->width);
    info->height = static_cast<float>(m->height);
    info->uScale = static_cast<float>(m->width) / static_cast<float>(m->texW);
    info->vScale = static_cast<float>(m->height) / static_cast<float>(m->texH);
    info->length = m->length;
  }
  return m;
}

}  // namespace

// ---------------------------------------------------------------------------
// [4] entry points

VSMOV_EXPORT VsMovie* vsmov_create(const VsMovieHost* host, const char* path, VsMovieInfo* info, int flags) {
  (void)flags;
  if (!HostUsable(host)) return nullptr;
  std::unique_ptr<MovInput> input = Mov_OpenFileInput(path);
  if (!input) return nullptr;
  return Start(host, std::move(input), info);
}

VSMOV_EXPORT VsMovie* vsmov_create_from_reader(const VsMovieHost* host, const char* name, VsMovieReader* reader,
                                               uint64_t offset, uint64_t length, VsMovieInfo* info, int flags) {
  (void)name;
  (void)flags;
  if (!reader) return nullptr;
  // The reader is ours from here on, whatever happens.
  auto whole = std::make_unique<ReaderInput>(reader);
  if (!HostUsable(host)) return nullptr;
  std::unique_ptr<MovInput> input = Mov_RangeInput(std::move(whole), offset, length);
  if (!input) return nullptr;
  return Start(host, std::move(input), info);
}

VSMOV_EXPORT void* vsmov_current_texture(VsMovie* m) {
  if (!m) return nullptr;
  Present(m);
  return m->texture;
}

// The device may be made anew by a reset: the texture goes with the old one
// and is made again on the new one, with the picture it showed.
VSMOV_EXPORT void vsmov_pre_restore(VsMovie* m, const VsMovieHost*) {
  if (!m) return;
  std::lock_guard<std::mutex> lk(m->lock);
  if (m->texture) m->host.releaseTexture(m->host.ctx, m->texture);
  m->texture = nullptr;
}

VSMOV_EXPORT int vsmov_restore(VsMovie* m, const VsMovieHost*) {
  if (!m) return 0;
  std::lock_guard<std::mutex> lk(m->lock);
  if (!m->texture) {
    int32_t tw = 0, th = 0;
    m->texture = m->host.createTexture(m->host.ctx, m->width, m->height, &tw, &th);
    if (m->texture && (tw != m->texW || th != m->texH)) {
      // The new device would need other texture coordinates: not shown.
      m->host.releaseTexture(m->host.ctx, m->texture);
      m->texture = nullptr;
    }
    if (!m->texture) return 0;
    ClearTexture(m);
  }
  if (m->shown) Upload(m, m->shown);
  return 1;
}

VSMOV_EXPORT void vsmov_destroy(VsMovie* m) {
  if (m) Teardown(m);
}

VSMOV_EXPORT void vsmov_play(VsMovie* m) {
  if (!m) return;
  std::lock_guard<std::mutex> lk(m->lock);
  if (m->playing) return;
  m->playing = true;
  if (m->started) m->StartClock();
}

VSMOV_EXPORT void vsmov_stop(VsMovie* m) {
  if (!m) return;
  std::lock_guard<std::mutex> lk(m->lock);
  if (!m->playing) return;
  m->playing = false;
  if (m->clockRunning) m->StopClock();
}

VSMOV_EXPORT void vsmov_pause(VsMovie* m) { vsmov_stop(m); }

VSMOV_EXPORT double vsmov_get_position(VsMovie* m) {
  if (!m) return 0;
  std::lock_guard<std::mutex> lk(m->lock);
  return m->Position();
}

VSMOV_EXPORT void vsmov_set_position(VsMovie* m, double seconds) {
  if (!m) return;
  std::lock_guard<std::mutex> lk(m->lock);
  if (!(seconds >= 0)) seconds = 0;
  seconds = std::min(seconds, m->length);
  // The clock goes on from the new position at once; the picture due is
  // waited for by the next current-texture call.
  m->basePos = seconds;
  if (m->clockRunning) {
    m->startUs = m->Now();
    m->SetAudio(m->speed == 1.0);
  }
  ++m->generation;
  m->seekPending = true;
  m->seekTarget = seconds;
  m->basePos = seconds;
  m->ended = false;
  m->havePicture = false;
  m->lastEnd = seconds;
  while (!m->ready.empty()) {
    m->spare.push_back(m->ready.front());
    m->ready.pop_front();
  }
  m->changed.notify_all();
}

VSMOV_EXPORT void vsmov_set_speed(VsMovie* m, double speed) {
  if (!m) return;
  std::lock_guard<std::mutex> lk(m->lock);
  if (!(speed > 0)) return;
  speed = std::clamp(speed, 0.0625, 16.0);
  m->basePos = m->Clock();
  m->startUs = m->Now();
  m->speed = speed;
  m->normalSpeed = speed == 1.0;
  m->SetAudio(m->clockRunning && speed == 1.0);
}

VSMOV_EXPORT void vsmov_set_volume(VsMovie* m, int32_t hundredths) {
  if (!m) return;
  std::lock_guard<std::mutex> lk(m->lock);
  m->volume = std::clamp<int32_t>(hundredths, -10000, 0);
  if (m->audio) m->host.audioVolume(m->host.ctx, m->audio, m->volume);
}

VSMOV_EXPORT int vsmov_is_playing(VsMovie* m) {
  if (!m) return 0;
  std::lock_guard<std::mutex> lk(m->lock);
  return m->playing && m->Position() < m->length ? 1 : 0;
}
