// The movie writer (see mov_writer.h).
#include "tools/mov_writer.h"

#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace Tool {

// Encodes a generated movie through the FFmpeg libraries. Movie_Write sets up the container and
// encoders, then for each picture paints RGB pixels, converts them to YUV, encodes them and adds
// the sound due by that picture's end. Finally it flushes both encoders and writes the trailer.
// One Writer owns the FFmpeg objects, so an early return on failure releases whatever was set up
// so far.
uint32_t Movie_FrameColour(int32_t n) {
  static const uint32_t kColours[8] = {0xE02020, 0x20C020, 0x2040E0, 0xF0F0F0,
                                       0xE0E020, 0x20E0E0, 0xE020E0, 0x202020};
  // The second modulo keeps negative numbers in range: -1 gives 7.
  return kColours[((n % 8) + 8) % 8];
}

namespace {

// The streams vs and as belong to oc and are freed with it, so the destructor does not release
// them itself.
struct Writer {
  AVFormatContext* oc = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* vs = nullptr;
  AVStream* as = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  bool opened = false;

  // Works after a partial setup, since the free functions accept null pointers. The output must be
  // closed before oc goes, because its handle is stored there.
  ~Writer() {
    sws_freeContext(sws);
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (oc) {
      if (opened) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
  }

  // Writes out the packets that are ready. EAGAIN means the encoder wants more input and EOF that
  // it is fully flushed; both are normal ends.
  bool Drain(AVCodecContext* c, AVStream* s) {
    for (;;) {
      const int r = avcodec_receive_packet(c, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // The muxer may choose its own time base when the header is written. Time 3 at 1/30 becomes
      // 100 at 1/1000.
      av_packet_rescale_ts(packet, c->time_base, s->time_base);
      packet->stream_index = s->index;
      if (av_interleaved_write_frame(oc, packet) < 0) return false;
    }
  }
  // Draining after each frame makes room for the next one. A null frame tells the encoder to hand
  // out what it still holds.
  bool Send(AVCodecContext* c, AVStream* s, AVFrame* f) { return avcodec_send_frame(c, f) >= 0 && Drain(c, s); }
};

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool Movie_Write(const std::string& path, const MovieSpec& spec, std::string* error) {
  if (spec.width <= 0 || spec.height <= 0 || spec.fps <= 0 || spec.frames <= 0)
    return Fail(error, "bad movie size, rate or frame count");
  Writer w;
  if (avformat_alloc_output_context2(&w.oc, nullptr, nullptr, path.c_str()) < 0 || !w.oc)
    return Fail(error, "no container for " + path);
  // Such containers keep the codec headers in one place instead of in the stream; the encoders
  // must know this before they are opened.
  const bool globalHeader = (w.oc->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  const AVCodec* vc = avcodec_find_encoder_by_name(spec.videoCodec.c_str());
  if (!vc) return Fail(error, "no video encoder " + spec.videoCodec);
  w.video = avcodec_alloc_context3(vc);
  w.vs = avformat_new_stream(w.oc, nullptr);
  if (!w.video || !w.vs) return Fail(error, "out of memory");
  w.video->width = spec.width;
  w.video->height = spec.height;
  w.video->time_base = AVRational{1, spec.fps};
  w.video->framerate = AVRational{spec.fps, 1};
  w.video->pix_fmt = AV_PIX_FMT_YUV420P;
  w.video->gop_size = spec.gop;
  // Without B-frames, packets leave in picture order.
  w.video->max_b_frames = 0;
  w.video->flags |= AV_CODEC_FLAG_QSCALE;
  // The quality is given in lambda units, 118 per quantiser step: quantiser 2 gives 236.
  w.video->global_quality = FF_QP2LAMBDA * spec.quantiser;
  w.video->thread_count = 1;
  if (globalHeader) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(w.video, vc, nullptr) < 0) return Fail(error, "the video encoder refused the settings");
  w.vs->time_base = w.video->time_base;
  // Copied only after opening, when the encoder has filled in its extra data.
  avcodec_parameters_from_context(w.vs->codecpar, w.video);

  if (spec.toneHz > 0) {
    const AVCodec* ac = avcodec_find_encoder_by_name(spec.audioCodec.c_str());
    if (!ac) return Fail(error, "no sound encoder " + spec.audioCodec);
    w.audio = avcodec_alloc_context3(ac);
    w.as = avformat_new_stream(w.oc, nullptr);
    if (!w.audio || !w.as) return Fail(error, "out of memory");
    w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    // The tone is written as interleaved 16-bit samples, so an encoder that lists its formats must
    // include that one.
    if (ac->sample_fmts && ac->sample_fmts[0] != AV_SAMPLE_FMT_NONE) {
      bool s16 = false;
      for (const AVSampleFormat* f = ac->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) s16 = s16 || *f == AV_SAMPLE_FMT_S16;
      if (!s16) return Fail(error, "the sound encoder takes no 16-bit samples");
    }
    w.audio->sample_rate = 44100;
    av_channel_layout_default(&w.audio->ch_layout, 2);
    w.audio->bit_rate = 128000;
    w.audio->time_base = AVRational{1, 44100};
    if (globalHeader) w.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.audio, ac, nullptr) < 0) return Fail(error, "the sound encoder refused the settings");
    w.as->time_base = w.audio->time_base;
    avcodec_parameters_from_context(w.as->codecpar, w.audio);
  }

  if (!(w.oc->oformat->flags & AVFMT_NOFILE)) {
    if (avio_open(&w.oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(error, "cannot write " + path);
    w.opened = true;
  }
  if (avformat_write_header(w.oc, nullptr) < 0) return Fail(error, "cannot write the header");

  w.picture = av_frame_alloc();
  w.sound = av_frame_alloc();
  w.packet = av_packet_alloc();
  if (!w.picture || !w.sound || !w.packet) return Fail(error, "out of memory");
  w.picture->format = w.video->pix_fmt;
  w.picture->width = spec.width;
  w.picture->height = spec.height;
  if (av_frame_get_buffer(w.picture, 0) < 0) return Fail(error, "out of memory");
  // In little-endian memory 0x00RRGGBB lies as blue, green, red, zero, which is BGR0.
  w.sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGR0, spec.width, spec.height, AV_PIX_FMT_YUV420P,
                         SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!w.sws) return Fail(error, "no colour conversion");

  // A frame size of 0 means the encoder sets no fixed block length, so 1024 is used.
  const int frameSize = w.audio ? (w.audio->frame_size > 0 ? w.audio->frame_size : 1024) : 0;
  if (w.audio) {
    w.sound->format = AV_SAMPLE_FMT_S16;
    w.sound->sample_rate = 44100;
    w.sound->nb_samples = frameSize;
    av_channel_layout_copy(&w.sound->ch_layout, &w.audio->ch_layout);
    if (av_frame_get_buffer(w.sound, 0) < 0) return Fail(error, "out of memory");
  }
  // Ten pictures at 30 per second make 14700 samples.
  const int64_t totalSamples = int64_t{spec.frames} * 44100 / spec.fps;
  int64_t samplesDone = 0;

  // One buffer serves all pictures, so from the second on, paint finds the previous picture in it.
  std::vector<uint32_t> rgb(size_t(spec.width) * size_t(spec.height));
  for (int32_t n = 0; n < spec.frames; ++n) {
    if (spec.paint) {
      spec.paint(n, rgb.data());
    } else {
      std::fill(rgb.begin(), rgb.end(), Movie_FrameColour(n));
    }
    // The encoder may still hold a reference to the last picture; this gives the frame its own
    // buffer before it is overwritten.
    if (av_frame_make_writable(w.picture) < 0) return Fail(error, "out of memory");
    const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(rgb.data()), nullptr, nullptr, nullptr};
    const int srcPitch[4] = {spec.width * 4, 0, 0, 0};
    sws_scale(w.sws, src, srcPitch, 0, spec.height, w.picture->data, w.picture->linesize);
    // The time base is 1/fps, so the picture number is its time.
    w.picture->pts = n;
    if (!w.Send(w.video, w.vs, w.picture)) return Fail(error, "the video encoder failed");

    // Sound up to the end of this picture.
    const int64_t until = std::min<int64_t>(totalSamples, int64_t{n + 1} * 44100 / spec.fps);
    // Only whole blocks are sent. At 30 pictures per second and 1152 samples a block, picture 0
    // allows 1470 samples and so one block; picture 1 allows 2940 and so a second.
    while (w.audio && samplesDone + frameSize <= until) {
      if (av_frame_make_writable(w.sound) < 0) return Fail(error, "out of memory");
      auto* s = reinterpret_cast<int16_t*>(w.sound->data[0]);
      for (int i = 0; i < frameSize; ++i) {
        // Time counts from the start of the movie, so the sine continues smoothly from block to
        // block.
        const double t = static_cast<double>(samplesDone + i) / 44100.0;
        const auto v = static_cast<int16_t>(std::lround(spec.toneAmplitude * std::sin(2 * M_PI * spec.toneHz * t)));
        s[2 * i] = s[2 * i + 1] = v;
      }
      // Must be set before samplesDone advances, as it is the block's first sample.
      w.sound->pts = samplesDone;
      samplesDone += frameSize;
      if (!w.Send(w.audio, w.as, w.sound)) return Fail(error, "the sound encoder failed");
    }
  }
  // Both encoders must be emptied before the trailer, after which no more packets may be written.
  if (!w.Send(w.video, w.vs, nullptr)) return Fail(error, "the video encoder failed");
  if (w.audio && !w.Send(w.audio, w.as, nullptr)) return Fail(error, "the sound encoder failed");
  if (av_write_trailer(w.oc) < 0) return Fail(error, "cannot finish the file");
  return true;
}

}  // namespace Tool
