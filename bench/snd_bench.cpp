// Sound: the mixer under the game's heaviest load (two music streams, four
// voices, nine effects), as seconds of audio mixed per second of CPU; and Ogg
// Vorbis decoding through COggFile beside libvorbisfile's own read loop.
#include <benchmark/benchmark.h>

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/plat_audio.h"
#include "sound/snd_ogg.h"
#include "tools/snd_writers.h"

namespace {

CAudioBuffer* Filled(CAudioDevice* d, const Tool::Pcm& p) {
  const AudioFormat f{static_cast<uint16_t>(p.channels), static_cast<uint32_t>(p.rate), 16};
  CAudioBuffer* b = d->CreateBuffer(f, static_cast<uint32_t>(p.samples.size() * 2));
  void *p1, *p2;
  uint32_t n1, n2;
  b->Lock(0, b->Size(), &p1, &n1, &p2, &n2);
  std::memcpy(p1, p.samples.data(), n1);
  b->Unlock(p1, n1, p2, n2);
  return b;
}

void BM_MixGameLoad(benchmark::State& state) {
  auto d = Plat_OpenFakeAudioDevice();
  // Music and voices stream 44.1 kHz stereo; effects are in their own formats.
  for (int i = 0; i < 2; ++i) Filled(d.get(), Tool::Tone(220 + i, 9000, 8000))->Play(true);
  for (int i = 0; i < 4; ++i) {
    CAudioBuffer* v = Filled(d.get(), Tool::Tone(300 + i, 9000, 6000));
    v->SetVolume(-300);
    v->Play(true);
  }
  for (int i = 0; i < 9; ++i) {
    CAudioBuffer* e = Filled(d.get(), i % 2 ? Tool::Tone(900, 500, 4000, 22050, 1) : Tool::Tone(700, 500, 4000));
    e->SetPan(-1000 + 250 * i);
    e->Play(true);
  }
  const uint32_t frames = 512;
  std::vector<int16_t> out(frames * 2);
  for (auto _ : state) {
    d->Render(out.data(), frames);
    benchmark::DoNotOptimize(out.data());
  }
  // items = seconds of audio; items per second = times faster than real time
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixGameLoad);

std::vector<uint8_t>& Music() {
  static std::vector<uint8_t> ogg = [] {
    std::vector<uint8_t> o;
    Tool::Ogg_Encode(Tool::Tune({262, 330, 392, 523, 392, 330}, 500, 9000), 0.4f, &o);
    return o;
  }();
  return ogg;
}

void BM_OggDecode_COggFile(benchmark::State& state) {
  std::vector<uint8_t> buf(529200);
  size_t bytes = 0;
  for (auto _ : state) {
    COggFile f;
    f.OpenMemory(Music().data(), Music().size());
    for (size_t got; (got = f.Read(buf.data(), buf.size())) > 0;) bytes += got;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_OggDecode_COggFile);

// libvorbisfile's own loop over the same bytes, as the reference.
void BM_OggDecode_VorbisfileLoop(benchmark::State& state) {
  std::vector<char> buf(4096);
  size_t bytes = 0;
  for (auto _ : state) {
    FILE* f = fmemopen(Music().data(), Music().size(), "rb");
    OggVorbis_File vf;
    if (ov_open_callbacks(f, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) break;
    int link = 0;
    for (long got; (got = ov_read(&vf, buf.data(), static_cast<int>(buf.size()), 0, 2, 1, &link)) > 0;) bytes += got;
    ov_clear(&vf);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_OggDecode_VorbisfileLoop);

}  // namespace
