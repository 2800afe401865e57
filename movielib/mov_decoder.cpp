// The movie decoder (see mov_decoder.h).
//
// [1] inputs
// [2] opening
// [3] pictures
// [4] sound
// [5] seeking
#include "movielib/mov_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// ---------------------------------------------------------------------------
// [1] inputs

namespace {

// Reads a file at given positions. It owns the handle and closes it on destruction, and the size
// is the one measured at opening. Each read seeks first, so no read depends on where the last one
// stopped.
class FileInput : public MovInput {
 public:
  explicit FileInput(std::FILE* f, uint64_t size) : f_(f), size_(size) {}
  ~FileInput() override { std::fclose(f_); }
  int64_t ReadAt(uint64_t position, uint8_t* buffer, uint32_t count) override {
    // 0 means the end of the data; ReadPacket turns it into AVERROR_EOF.
    if (position >= size_) return 0;
    if (fseeko(f_, static_cast<off_t>(position), SEEK_SET) != 0) return -1;
    const size_t got = std::fread(buffer, 1, count, f_);
    // An error counts only when no byte arrived; a partial read is returned as a short success.
    if (got == 0 && std::ferror(f_)) return -1;
    return static_cast<int64_t>(got);
  }
  uint64_t Size() const override { return size_; }

 private:
  std::FILE* f_;
  uint64_t size_;
};

// Presents a stretch of another input as a whole input starting at position 0, and owns the input
// beneath it.
class RangeInput : public MovInput {
 public:
  RangeInput(std::unique_ptr<MovInput> whole, uint64_t offset, uint64_t length)
      : whole_(std::move(whole)), offset_(offset), length_(length) {}
  int64_t ReadAt(uint64_t position, uint8_t* buffer, uint32_t count) override {
    if (position >= length_) return 0;
    // Cannot wrap, since position is below length_. In a range of 1000 bytes, asking for 256 at
    // 900 is cut to 100, so bytes behind the range are never read.
    const uint64_t left = length_ - position;
    if (count > left) count = static_cast<uint32_t>(left);
    return whole_->ReadAt(offset_ + position, buffer, count);
  }
  uint64_t Size() const override { return length_; }

 private:
  std::unique_ptr<MovInput> whole_;
  uint64_t offset_, length_;
};

// Demuxers that only read the one stream they are given. Playlist and
// concatenation formats (which would open further files or URLs) are not
// among them.
constexpr const char* kFormatWhitelist =
    "avi,matroska,webm,mov,mp4,m4a,3gp,3g2,mj2,mpeg,mpegts,mpegvideo,m4v,nut,ogg,asf,flv,ivf,h264,hevc,"
    "mjpeg,yuv4mpegpipe";

// Nothing a movie names is opened besides the movie itself.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

constexpr int kIoBufferSize = 64 * 1024;
// Packets in a row that the decoder refuses before the movie is given up.
constexpr int kMaxBadPackets = 256;

}  // namespace

void Mov_QuietLogs() { av_log_set_level(AV_LOG_QUIET); }

std::unique_ptr<MovInput> Mov_OpenFileInput(const char* path) {
  if (!path || !*path) return nullptr;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  // The size is found by seeking to the end. The position is not put back, because ReadAt sets its
  // own.
  if (fseeko(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return nullptr;
  }
  const off_t size = ftello(f);
  if (size < 0) {
    std::fclose(f);
    return nullptr;
  }
  // From here the FileInput closes f; the failures above had to do it themselves.
  return std::make_unique<FileInput>(f, static_cast<uint64_t>(size));
}

std::unique_ptr<MovInput> Mov_RangeInput(std::unique_ptr<MovInput> whole, uint64_t offset, uint64_t length) {
  if (!whole) return nullptr;
  const uint64_t size = whole->Size();
  // Comparing with size - offset avoids the overflow that offset + length could have, and the
  // first test keeps that difference from wrapping. With size 1000 and offset 900, a length of 200
  // is refused because only 100 bytes remain.
  if (offset > size || length > size - offset || length == 0) return nullptr;
  return std::make_unique<RangeInput>(std::move(whole), offset, length);
}

// Called by libavformat to fill its buffer, with the decoder as opaque. position_ moves by what
// was really read, so short reads are fine. The end must be reported as AVERROR_EOF, not as 0.
int MovDecoder::ReadPacket(void* opaque, uint8_t* buffer, int size) {
  auto* d = static_cast<MovDecoder*>(opaque);
  if (size <= 0) return 0;
  const int64_t got = d->input_->ReadAt(d->position_, buffer, static_cast<uint32_t>(size));
  if (got < 0) return AVERROR(EIO);
  if (got == 0) return AVERROR_EOF;
  d->position_ += static_cast<uint64_t>(got);
  return static_cast<int>(got);
}

// Only moves position_; the input itself is touched at the next read.
int64_t MovDecoder::SeekInput(void* opaque, int64_t offset, int whence) {
  auto* d = static_cast<MovDecoder*>(opaque);
  const auto size = static_cast<int64_t>(d->input_->Size());
  // This flag is combined with the origin value, and left in place it would keep the cases below
  // from matching.
  whence &= ~AVSEEK_FORCE;
  int64_t to;
  switch (whence) {
    // A question about the size, which leaves the position alone.
    case AVSEEK_SIZE: return size;
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = static_cast<int64_t>(d->position_) + offset; break;
    case SEEK_END: to = size + offset; break;
    default: return -1;
  }
  // The very end is allowed; a read from there reports the end of the data.
  if (to < 0 || to > size) return -1;
  d->position_ = static_cast<uint64_t>(to);
  return to;
}

// ---------------------------------------------------------------------------
// [2] opening

MovDecoder::MovDecoder() = default;

// Also cleans up after an Open that stopped halfway, as these free functions accept null. The
// format is closed before io_, which it may still use, and input_ outlives both because members
// are destroyed after this body.
MovDecoder::~MovDecoder() {
  sws_freeContext(sws_);
  swr_free(&swr_);
  av_frame_free(&frame_);
  av_frame_free(&audioFrame_);
  av_packet_free(&packet_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  avformat_close_input(&format_);
  if (io_) {
    // Freed through the context, since libavformat may have replaced the buffer that Open
    // allocated.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  av_freep(&audioOut_);
}

// Turns a stream timestamp into seconds from the start of the video. Sound subtracts the same
// origin_, so both streams share one clock. With a time base of 1/90000 and origin_ 1.0, timestamp
// 180000 is 1.0 s.
double MovDecoder::Seconds(int64_t ts, int stream) const {
  const AVRational tb = format_->streams[stream]->time_base;
  return static_cast<double>(ts) * av_q2d(tb) - origin_;
}

// Writes to out only on success, so a failed call leaves the caller's pointer as it was.
bool MovDecoder::OpenCodec(int stream, AVCodecContext** out) {
  const AVCodecParameters* par = format_->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return false;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return false;
  // One thread: the decoder already runs beside the game's own threads, and
  // frame threading would only add latency to seeks.
  c->thread_count = 1;
  if (avcodec_parameters_to_context(c, par) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    return false;
  }
  c->pkt_timebase = format_->streams[stream]->time_base;
  *out = c;
  return true;
}

// Every failure returns false with a short reason, if why is given. What was already made stays in
// the members for the destructor to release.
bool MovDecoder::Open(std::unique_ptr<MovInput> input, int32_t maxSide, std::string* why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (!input || input->Size() == 0) return fail("no data");
  // Stored before the I/O context exists, because its callbacks read through input_.
  input_ = std::move(input);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return fail("out of memory");
  // The context keeps this as its opaque pointer, so the decoder must stay at the same address
  // while it is open. The 0 and the null callback make it read-only.
  io_ = avio_alloc_context(buffer, kIoBufferSize, 0, this, &MovDecoder::ReadPacket, nullptr, &MovDecoder::SeekInput);
  if (!io_) {
    // No context has taken the buffer over yet, so it is freed by hand.
    av_free(buffer);
    return fail("out of memory");
  }
  format_ = avformat_alloc_context();
  if (!format_) return fail("out of memory");
  format_->pb = io_;
  // Marks pb as the caller's, so closing the format leaves io_ to the destructor.
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  format_->io_open = RefuseNestedOpen;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
  const int opened = avformat_open_input(&format_, "", nullptr, &options);
  // The open call hands back the options it did not use, which still have to be freed.
  av_dict_free(&options);
  if (opened < 0) return fail("not a movie");  // format_ is freed on failure
  if (avformat_find_stream_info(format_, nullptr) < 0) return fail("no streams");

  videoStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoStream_ < 0) return fail("no video stream");
  AVStream* vs = format_->streams[videoStream_];
  const AVCodecParameters* par = vs->codecpar;
  if (par->width <= 0 || par->height <= 0) return fail("no picture size");
  // The caller's limit counts only up to 4096: a maxSide of 8192 still means 4096. The test comes
  // before OpenCodec, so no decoder is set up for a picture that is refused.
  const int32_t limit = std::min<int32_t>(maxSide, 4096);
  if (par->width > limit || par->height > limit) return fail("picture too large");
  if (!OpenCodec(videoStream_, &video_)) return fail("no video decoder");
  width_ = par->width;
  height_ = par->height;
  // Seconds and Seek both rely on this, so it is set before any timestamp is converted.
  origin_ = vs->start_time != AV_NOPTS_VALUE ? static_cast<double>(vs->start_time) * av_q2d(vs->time_base) : 0.0;

  // The average rate is preferred, with r_frame_rate as the fallback. 30000/1001 gives about
  // 0.0334 s; a result outside 1 ms to 10 s is ignored and frameDuration_ keeps its value.
  AVRational rate = vs->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = vs->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) {
    const double d = av_q2d(av_inv_q(rate));
    if (d > 0.001 && d < 10) frameDuration_ = d;
  }
  // The container's duration is in units of AV_TIME_BASE, the stream's in its own time base. With
  // neither known, length_ is left as it was.
  if (format_->duration > 0 && format_->duration != AV_NOPTS_VALUE) {
    length_ = static_cast<double>(format_->duration) / AV_TIME_BASE;
  } else if (vs->duration > 0 && vs->duration != AV_NOPTS_VALUE) {
    length_ = static_cast<double>(vs->duration) * av_q2d(vs->time_base);
  }
  if (!std::isfinite(length_) || length_ < 0) length_ = 0;

  // Passing the video stream prefers sound that belongs to the same programme as the picture.
  audioStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoStream_, nullptr, 0);
  // A movie whose sound cannot be decoded plays mute. The resampler is made
  // for the first sound frame (and again whenever a frame's format changes).
  if (audioStream_ >= 0 && !OpenCodec(audioStream_, &audio_)) audioStream_ = -1;
  // Only the streams played are demuxed into packets.
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    if (static_cast<int>(i) != videoStream_ && static_cast<int>(i) != audioStream_)
      format_->streams[i]->discard = AVDISCARD_ALL;

  frame_ = av_frame_alloc();
  audioFrame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !audioFrame_ || !packet_) return fail("out of memory");
  return true;
}

// ---------------------------------------------------------------------------
// [3] pictures

bool MovDecoder::ReceivePicture(uint8_t* dest, int32_t pitch, double* pts, double* duration, bool* got) {
  *got = false;
  // Goes through the pictures the decoder has ready until one is due. Returning true with got
  // still false means that it needs another packet.
  for (;;) {
    const int r = avcodec_receive_frame(video_, frame_);
    if (r == AVERROR(EAGAIN)) return true;
    if (r < 0) return false;  // drained, or broken beyond repair
    const int64_t ts = frame_->best_effort_timestamp;
    // The time to assume when a picture carries none. A negative lastPts_ means no picture has
    // come since the last seek.
    const double next = lastPts_ < 0 ? 0.0 : lastPts_ + frameDuration_;
    double t = ts != AV_NOPTS_VALUE ? Seconds(ts, videoStream_) : next;
    if (!std::isfinite(t)) t = next;
    // With lastPts_ 2.00 and a frame duration of 0.04, a second picture at 2.00 is moved to 2.02.
    if (lastPts_ >= 0 && t <= lastPts_) t = lastPts_ + frameDuration_ * 0.5;  // keep times rising
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    const int64_t fd = frame_->duration;
#else
    const int64_t fd = frame_->pkt_duration;
#endif
    double d = fd > 0 ? static_cast<double>(fd) * av_q2d(format_->streams[videoStream_]->time_base) : frameDuration_;
    // Written as a negated range so that a NaN also falls back to the usual duration.
    if (!(d > 0.0005 && d < 10)) d = frameDuration_;
    lastPts_ = t;
    // A seek lands at or before its target, so pictures that end by then are decoded but not
    // delivered. For target 5.0 and duration 0.04, one at 4.96 is dropped and one at 4.97 is
    // shown, since it lasts past the target. The small margin absorbs rounding.
    if (t + d <= skipUntil_ + 1e-6) {
      av_frame_unref(frame_);
      continue;
    }
    if (frame_->width <= 0 || frame_->height <= 0) {
      av_frame_unref(frame_);
      continue;
    }
    // The context is reused while size and format stay the same and rebuilt when they change.
    // Output is always width_ x height_, so dest fits even if the movie changes its picture size
    // midway.
    sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                width_, height_, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) {
      av_frame_unref(frame_);
      return false;
    }
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws_, &inv, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation) >= 0) {
      // Takes the YUV matrix and the value range from the frame; the other settings are handed
      // back as they were read. If they cannot be read, the scaler keeps its defaults.
      const int wantRange = frame_->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
      sws_setColorspaceDetails(sws_, sws_getCoefficients(frame_->colorspace), wantRange, table, dstRange, brightness,
                               contrast, saturation);
    }
    uint8_t* planes[4] = {dest, nullptr, nullptr, nullptr};
    int pitches[4] = {pitch, 0, 0, 0};
    sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, planes, pitches);
    av_frame_unref(frame_);
    *pts = t;
    *duration = d;
    *got = true;
    return true;
  }
}

bool MovDecoder::NextPicture(uint8_t* dest, int32_t pitch, double* pts, double* duration) {
  // A row of BGRA takes four bytes a pixel. dest also needs room for height_ rows, which cannot be
  // tested here.
  if (!video_ || !dest || pitch < width_ * 4) return false;
  for (;;) {
    bool got = false;
    // The decoder is emptied before it is fed, so it has room for the packet sent below. Each
    // round then reads one packet, and sound met on the way goes out before the picture is
    // returned.
    if (!ReceivePicture(dest, pitch, pts, duration, &got)) return false;
    if (got) return true;
    if (inputEnded_) return false;  // the decoder asks for more than there is
    const int r = av_read_frame(format_, packet_);
    if (r < 0) {
      // The end (or a read that cannot go on): let both decoders give up
      // what they hold.
      inputEnded_ = true;
      // A null packet starts draining: pictures held back for reordering come out in the next
      // rounds.
      avcodec_send_packet(video_, nullptr);
      DrainAudio();
      continue;
    }
    if (packet_->stream_index == videoStream_) {
      const int s = avcodec_send_packet(video_, packet_);
      // Counts refusals in a row, and an accepted packet resets it. Single damaged packets are
      // thus survived, while the 257th in succession ends the movie.
      badPackets_ = (s < 0 && s != AVERROR(EAGAIN)) ? badPackets_ + 1 : 0;
    } else if (packet_->stream_index == audioStream_) {
      DecodeAudio(packet_);
    }
    av_packet_unref(packet_);
    if (badPackets_ > kMaxBadPackets) return false;
  }
}

// ---------------------------------------------------------------------------
// [4] sound

bool MovDecoder::ConfigureResampler(const AVFrame* f) {
  const int channels = f->ch_layout.nb_channels;
  // A null swr_ forces a new one, which is the case after a seek or a failed attempt.
  if (swr_ && f->format == inFormat_ && f->sample_rate == inRate_ && channels == inChannels_) return true;
  swr_free(&swr_);
  inFormat_ = f->format;
  inRate_ = f->sample_rate;
  inChannels_ = channels;
  // Refused after swr_ was freed, so the frame is dropped and the next one is checked afresh.
  if (f->format < 0 || f->sample_rate < 1000 || f->sample_rate > 384000 || channels <= 0 || channels > 64) return false;
  AVChannelLayout in{};
  // Without a stated channel order, the default layout for that number of channels is assumed,
  // such as stereo for two.
  if (f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_copy(&in, &f->ch_layout);
  else
    av_channel_layout_default(&in, channels);
  AVChannelLayout out{};
  av_channel_layout_default(&out, kMovAudioChannels);
  const bool ok = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, kMovAudioRate, &in,
                                      static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) >= 0 &&
                  swr_init(swr_) >= 0;
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  // A half-made resampler is thrown away, so a non-null swr_ is always ready to convert.
  if (!ok) swr_free(&swr_);
  return ok;
}

void MovDecoder::EmitAudio(const AVFrame* f) {
  // Frames whose format the decoder changed midway get a resampler of their
  // own; one that cannot be converted is dropped.
  if (f->nb_samples <= 0 || !ConfigureResampler(f)) return;
  // An upper bound that includes samples the resampler still holds from earlier frames.
  const int capacity = swr_get_out_samples(swr_, f->nb_samples);
  if (capacity <= 0) return;
  // The buffer only grows. A failed allocation records capacity 0, so the next frame tries again.
  if (capacity > audioOutCapacity_) {
    av_freep(&audioOut_);
    audioOut_ = static_cast<int16_t*>(av_malloc(size_t(capacity) * kMovAudioChannels * sizeof(int16_t)));
    audioOutCapacity_ = audioOut_ ? capacity : 0;
    if (!audioOut_) return;
  }
  auto* out = reinterpret_cast<uint8_t*>(audioOut_);
  const int n = swr_convert(swr_, &out, audioOutCapacity_, const_cast<const uint8_t**>(f->extended_data),
                            f->nb_samples);
  if (n <= 0) return;
  int skip = 0;
  // After a seek, sound from before the target is cut to the sample: a frame starting 0.01 s early
  // loses 0.01 * kMovAudioRate samples per channel, at most all n.
  if (skipUntil_ > 0 && f->pts != AV_NOPTS_VALUE) {
    const double t = Seconds(f->pts, audioStream_);
    if (t < skipUntil_) skip = std::min(n, static_cast<int>((skipUntil_ - t) * kMovAudioRate));
  }
  // Samples are interleaved, hence the factor. The buffer is reused for the next frame, so the
  // receiver must take what it needs before returning.
  if (skip < n && onAudio) onAudio(audioOut_ + size_t(skip) * kMovAudioChannels, static_cast<uint32_t>(n - skip));
}

void MovDecoder::DecodeAudio(const AVPacket* packet) {
  if (!audio_) return;
  if (avcodec_send_packet(audio_, packet) < 0) return;  // a broken sound packet is skipped
  // One packet may hold several frames. Taking them all leaves the decoder ready for the next
  // packet.
  while (avcodec_receive_frame(audio_, audioFrame_) == 0) {
    EmitAudio(audioFrame_);
    av_frame_unref(audioFrame_);
  }
}

// Ends the sound stream and emits what the decoder still holds. It accepts no packets after this
// until Seek flushes it.
void MovDecoder::DrainAudio() {
  if (!audio_) return;
  avcodec_send_packet(audio_, nullptr);
  while (avcodec_receive_frame(audio_, audioFrame_) == 0) {
    EmitAudio(audioFrame_);
    av_frame_unref(audioFrame_);
  }
}

// ---------------------------------------------------------------------------
// [5] seeking

bool MovDecoder::Seek(double seconds) {
  if (!format_ || !video_) return false;
  // Written this way so that NaN becomes 0 along with negative times.
  if (!(seconds >= 0)) seconds = 0;
  const AVStream* vs = format_->streams[videoStream_];
  // The reverse of Seconds: 2 s with origin_ 0.5 and a time base of 1/1000 is timestamp 2500.
  const auto ts = static_cast<int64_t>((seconds + origin_) / av_q2d(vs->time_base));
  // Aims for a key frame at or before the target, then for any frame, and for a rewind to 0
  // finally for the first byte of the file. If all fail, the decoders and counters stay untouched.
  bool ok = av_seek_frame(format_, videoStream_, ts, AVSEEK_FLAG_BACKWARD) >= 0;
  if (!ok) ok = av_seek_frame(format_, videoStream_, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0;
  if (!ok && seconds == 0) ok = av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
  if (!ok) return false;
  // Drops what was decoded before the jump and ends a drain, so a movie that reached its end can
  // play again.
  avcodec_flush_buffers(video_);
  if (audio_) avcodec_flush_buffers(audio_);
  swr_free(&swr_);  // no sound from before the seek is left in it
  inputEnded_ = false;
  badPackets_ = 0;
  // Without this, a jump backwards would have its times pushed past the last picture shown before
  // it.
  lastPts_ = -1;
  // ReceivePicture and EmitAudio drop what lies before this time.
  skipUntil_ = seconds;
  return true;
}
