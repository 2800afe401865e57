// Sound writers and generators.
//
// [SECTION] Ogg Vorbis encoder
// [SECTION] WAVE writer and G.711 encoders
// [SECTION] generators
#include "tools/snd_writers.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace Tool {

// [SECTION] Ogg Vorbis encoder

namespace {
// The page's header and body pointers lead into the stream's own buffers, which later calls on the
// stream may reuse, so the bytes are copied out before the next page is asked for.
void AppendPage(const ogg_page& page, std::vector<uint8_t>* out) {
  out->insert(out->end(), page.header, page.header + page.header_len);
  out->insert(out->end(), page.body, page.body + page.body_len);
}
}  // namespace

// The output is cleared before the format check, so a false return leaves it empty. Input with no
// frames still gives a complete stream of headers and an end.
bool Ogg_Encode(const Pcm& pcm, float quality, std::vector<uint8_t>* out, int serial) {
  out->clear();
  if (pcm.channels < 1 || pcm.channels > 2 || pcm.rate <= 0) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, pcm.channels, pcm.rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "velstrom tools");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  // A Vorbis stream must begin with these three packets in this order. The flush after them forces
  // out a page even when it is not full, so the first audio packet starts on a fresh page, as the
  // format requires.
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) AppendPage(page, out);

  const size_t frames = pcm.Frames();
  size_t at = 0;
  bool eos = false;
  // Each turn feeds up to 4096 frames, then drains every block the encoder has ready. Once the
  // input is used up, n is 0 and one last turn marks the end and flushes the rest.
  while (!eos) {
    const size_t n = std::min<size_t>(4096, frames - at);
    if (n == 0) {
      // A count of zero is libvorbis's signal for the end of the input. It makes the encoder
      // release its buffered tail and mark the last packet as the end of the stream.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      // The encoder wants one float array per channel, so the interleaved samples are split here.
      // Dividing by 32768 maps -32768 to -1.0 and keeps 32767 just below 1.0.
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < pcm.channels; ++c) buf[c][i] = pcm.samples[(at + i) * pcm.channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      at += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      // No packet is taken from the analysis itself: the block goes through the bitrate manager,
      // which hands out the finished packets below.
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &page)) {
          AppendPage(page, out);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    if (n == 0) {
      while (ogg_stream_flush(&os, &page)) {
        AppendPage(page, out);
        if (ogg_page_eos(&page)) eos = true;
      }
      // Set even if no page carried the end mark, so the loop cannot run again after the input has
      // ended.
      eos = true;
    }
  }
  // Cleared in reverse order of set-up; vi goes last because the encoder state refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

// [SECTION] WAVE writer and G.711 encoders

namespace {
// Little-endian, as RIFF needs; bits above the low 16 are dropped.
void Put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}
void Id(std::vector<uint8_t>& o, const char* id) {
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(id[i]));
}
}  // namespace

// The bias puts the highest set bit at bit 7 or above, and its position gives the exponent. For
// 1000, s is 1132, whose top bit is 10, so the exponent is 3 and the mantissa (1132 >> 6) & 15 =
// 1; 0x31 inverted is 0xCE. Zero gives 0xFF.
uint8_t Wave_MuLawEncode(int16_t sample) {
  constexpr int kBias = 0x84, kClip = 32635;
  int s = sample;
  const int sign = s < 0 ? 0x80 : 0;
  if (s < 0) s = -s;
  // 32635 + 132 is 32767, so the biased value still fits below bit 15.
  s = std::min(s, kClip) + kBias;
  int exponent = 7;
  for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  const int mantissa = (s >> (exponent + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

uint8_t Wave_ALawEncode(int16_t sample) {
  int s = sample;
  const int sign = s >= 0 ? 0x80 : 0;
  // Maps -1 to 0 and -32768 to 32767, so the full negative range fits.
  if (s < 0) s = -s - 1;
  s = std::min(s, 32767);
  int exponent = 7;
  for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  // Exponents 0 and 1 both shift by 4, since values below 256 have no implied leading bit. For
  // 1000 the exponent is 2 and the mantissa 15: 0xAF ^ 0x55 = 0xFA.
  const int mantissa = exponent == 0 ? (s >> 4) & 0x0F : (s >> (exponent + 3)) & 0x0F;
  return static_cast<uint8_t>((sign | (exponent << 4) | mantissa) ^ 0x55);
}

std::vector<uint8_t> Wave_WriteRaw(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                   const std::vector<uint8_t>& data) {
  std::vector<uint8_t> o;
  Id(o, "RIFF");
  // A placeholder at offset 4, patched once the total length is known.
  Put32(o, 0);
  Id(o, "WAVE");
  Id(o, "fmt ");
  Put32(o, 16);
  Put16(o, tag);
  Put16(o, channels);
  Put32(o, rate);
  // Widths under 8 bits would divide to zero, so a channel counts for at least one byte.
  const uint32_t block = channels * std::max<uint32_t>(bits / 8, 1);
  Put32(o, rate * block);
  Put16(o, block);
  Put16(o, bits);
  Id(o, "data");
  Put32(o, static_cast<uint32_t>(data.size()));
  o.insert(o.end(), data.begin(), data.end());
  // The pad byte is left out of the data size but counted in the RIFF size: 3 data bytes make a
  // 48-byte file with a RIFF size of 40.
  if (data.size() & 1) o.push_back(0);
  const uint32_t riff = static_cast<uint32_t>(o.size() - 8);
  for (int i = 0; i < 4; ++i) o[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return o;
}

std::vector<uint8_t> Wave_Write(const Pcm& pcm, const WaveOptions& opt) {
  std::vector<uint8_t> data;
  const bool law = opt.formatTag == 6 || opt.formatTag == 7;
  // Tags 6 and 7 override the bits option. Other tags change only the header. The 8-bit form is
  // unsigned: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
  for (int16_t s : pcm.samples) {
    if (law)
      data.push_back(opt.formatTag == 7 ? Wave_MuLawEncode(s) : Wave_ALawEncode(s));
    else if (opt.bits == 8)
      data.push_back(static_cast<uint8_t>((s >> 8) + 128));
    else
      Put16(data, static_cast<uint16_t>(s));
  }
  const uint16_t bits = law ? 8 : opt.bits;
  const uint16_t block = static_cast<uint16_t>(pcm.channels * (bits / 8));
  std::vector<uint8_t> o;
  Id(o, "RIFF");
  Put32(o, 0);
  Id(o, "WAVE");
  if (opt.listChunk) {
    Id(o, "LIST");
    Put32(o, 7);
    const char info[] = "INFOabc";
    o.insert(o.end(), info, info + 7);
    o.push_back(0);  // pad byte
  }
  Id(o, "fmt ");
  // The extensible layout takes precedence over fmtExtra. Otherwise 4 extra bytes give 16 + 2 + 4
  // = 22, the 2 being the size field itself.
  const uint32_t fmtSize = opt.extensible ? 40 : 16 + (opt.fmtExtra ? 2 + opt.fmtExtra : 0);
  Put32(o, fmtSize);
  Put16(o, opt.extensible ? 0xFFFE : opt.formatTag);
  Put16(o, static_cast<uint32_t>(pcm.channels));
  Put32(o, static_cast<uint32_t>(pcm.rate));
  Put32(o, static_cast<uint32_t>(pcm.rate) * block);
  Put16(o, block);
  Put16(o, bits);
  if (opt.extensible) {
    // The 22 bytes after this field are the valid bits (2), the speaker mask (4) and the GUID
    // (16).
    Put16(o, 22);
    Put16(o, bits);
    // Front centre for mono, front left and right otherwise.
    Put32(o, pcm.channels == 1 ? 4 : 3);
    // Sub-format GUID: the tag, then the fixed tail of the audio GUIDs.
    static const uint8_t kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    Put16(o, opt.formatTag);
    o.insert(o.end(), kTail, kTail + 14);
  } else if (opt.fmtExtra) {
    Put16(o, opt.fmtExtra);
    o.insert(o.end(), opt.fmtExtra, 0);
  }
  Id(o, "data");
  Put32(o, static_cast<uint32_t>(data.size()));
  o.insert(o.end(), data.begin(), data.end());
  if (data.size() & 1) o.push_back(0);
  const uint32_t riff = static_cast<uint32_t>(o.size() - 8);
  for (int i = 0; i < 4; ++i) o[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return o;
}

// [SECTION] generators

Pcm Tone(double freq, int ms, int amplitude, int rate, int channels) {
  Pcm p;
  p.channels = channels;
  p.rate = rate;
  // The product is taken in 64 bits: 60000 ms at 44100 Hz is 2,646,000,000, too large for a 32-bit
  // int.
  const size_t frames = static_cast<size_t>(int64_t{rate} * ms / 1000);
  p.samples.resize(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2.0 * M_PI * freq * static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c) p.samples[i * channels + c] = static_cast<int16_t>(std::lround(v));
  }
  return p;
}

void Append(Pcm* a, const Pcm& b) { a->samples.insert(a->samples.end(), b.samples.begin(), b.samples.end()); }

Pcm Tune(const std::vector<double>& notes, int noteMs, int amplitude, int rate, int channels) {
  Pcm p;
  p.channels = channels;
  p.rate = rate;
  const size_t per = static_cast<size_t>(int64_t{rate} * noteMs / 1000);
  // A twentieth of the note, but at least one frame, so the divisions below are never by zero.
  const size_t edge = std::max<size_t>(per / 20, 1);
  for (double f : notes) {
    for (size_t i = 0; i < per; ++i) {
      double env = 1.0;
      if (i < edge) env = static_cast<double>(i) / edge;
      if (per - i < edge) env = static_cast<double>(per - i) / edge;
      const double t = static_cast<double>(i) / rate;
      // The weights add up to 1, so the sum stays within the amplitude. A rest still pushes its
      // zero frames, which keeps the timing.
      const double v = f > 0 ? amplitude * env * (0.8 * std::sin(2 * M_PI * f * t) + 0.2 * std::sin(4 * M_PI * f * t)) : 0;
      for (int c = 0; c < channels; ++c) p.samples.push_back(static_cast<int16_t>(std::lround(v)));
    }
  }
  return p;
}

Pcm Babble(int ms, int amplitude, uint32_t seed, int rate, int channels) {
  Pcm p;
  p.channels = channels;
  p.rate = rate;
  const size_t frames = static_cast<size_t>(int64_t{rate} * ms / 1000);
  // An xorshift generator started at zero would stay there, so seed 0 gives the same sound as seed
  // 1.
  uint32_t x = seed ? seed : 1;
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  // Syllables of 120..220 ms with short gaps; each a buzz with a noisy edge.
  size_t i = 0;
  double phase = 0;
  while (i < frames) {
    // The draws for length, gap and pitch, then one a frame, share one sequence; adding or
    // reordering a draw changes all the sound after it.
    const size_t syl = static_cast<size_t>(rate) * (120 + next() % 100) / 1000;
    const size_t gap = static_cast<size_t>(rate) * (30 + next() % 40) / 1000;
    const double pitch = 140 + next() % 80;
    for (size_t k = 0; k < syl && i < frames; ++k, ++i) {
      const double env = std::sin(M_PI * static_cast<double>(k) / syl);
      // The phase carries on across syllables instead of being computed from time, so a new pitch
      // causes no jump in the wave.
      phase += 2 * M_PI * pitch / rate;
      const double noise = (static_cast<int32_t>(next() & 0xFFFF) - 32768) / 32768.0;
      const double v = amplitude * env * (0.6 * std::sin(phase) + 0.25 * std::sin(3 * phase) + 0.15 * noise);
      for (int c = 0; c < channels; ++c) p.samples.push_back(static_cast<int16_t>(std::lround(v)));
    }
    for (size_t k = 0; k < gap && i < frames; ++k, ++i)
      for (int c = 0; c < channels; ++c) p.samples.push_back(0);
  }
  return p;
}

Pcm Chime(double freq, int ms, int amplitude, int rate, int channels) {
  Pcm p;
  p.channels = channels;
  p.rate = rate;
  const size_t frames = static_cast<size_t>(int64_t{rate} * ms / 1000);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // Whatever the length, the level falls to exp(-6), about 0.25%, by the end.
    const double env = std::exp(-t * 6000.0 / ms);
    // The two partials can add up to 1.3 times the amplitude, hence the clamp below.
    const double v = amplitude * env * (std::sin(2 * M_PI * freq * t) + 0.3 * std::sin(2 * M_PI * freq * 2.01 * t));
    for (int c = 0; c < channels; ++c)
      p.samples.push_back(static_cast<int16_t>(std::clamp<long>(std::lround(v), -32768, 32767)));
  }
  return p;
}

}  // namespace Tool
