#pragma once
// The movie decoder of the movie library: demuxes a movie with libavformat
// from a byte source the library controls (never a URL: no protocol, no
// nested open), decodes its best video stream with libavcodec and converts
// each picture to 32-bit B, G, R, A rows with libswscale, and decodes its
// best audio stream (when it has one) to 44,100 Hz 16-bit stereo.
//
// One thread at a time. Times are seconds from the video stream's start.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

// Where the bytes come from: a range of some file.
class MovInput {
 public:
  virtual ~MovInput() = default;
  // Bytes delivered (fewer at the end), or -1.
  virtual int64_t ReadAt(uint64_t position, uint8_t* buffer, uint32_t count) = 0;
  virtual uint64_t Size() const = 0;
};

// A loose file by its real path; null when it cannot be opened.
std::unique_ptr<MovInput> Mov_OpenFileInput(const char* path);
// [offset, offset + length) of another input; null when the range does not
// lie inside it.
std::unique_ptr<MovInput> Mov_RangeInput(std::unique_ptr<MovInput> whole, uint64_t offset, uint64_t length);

// Keeps the decoders' own messages off the game's output (a broken movie
// only ends early; the player learns nothing from a log line).
void Mov_QuietLogs();

inline constexpr uint32_t kMovAudioRate = 44100;
inline constexpr uint32_t kMovAudioChannels = 2;

class MovDecoder {
 public:
  MovDecoder();
  ~MovDecoder();
  MovDecoder(const MovDecoder&) = delete;
  MovDecoder& operator=(const MovDecoder&) = delete;

  // Probes the input; false (with a reason) for anything that is not a movie
  // with a decodable video stream of 1..maxSide pixels a side.
  bool Open(std::unique_ptr<MovInput> input, int32_t maxSide, std::string* why);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The container's (or the video stream's) length; 0 when it does not say.
  double Length() const { return length_; }
  double FrameDuration() const { return frameDuration_; }
  bool HasAudio() const { return audio_ != nullptr; }

  // Decoded sound: interleaved stereo frames at kMovAudioRate.
  std::function<void(const int16_t* frames, uint32_t count)> onAudio;

  // Decodes up to the next picture and converts it into dest (Width() x
  // Height() pixels, pitch bytes a row). False at the end of the movie or
  // when it cannot go on (a broken file ends the movie there).
  bool NextPicture(uint8_t* dest, int32_t pitch, double* pts, double* duration);
  // Goes to the picture shown at seconds (pictures and sound before it are
  // decoded and dropped). False when the input cannot seek.
  bool Seek(double seconds);

 private:
  bool OpenCodec(int stream, AVCodecContext** out);
  bool ReceivePicture(uint8_t* dest, int32_t pitch, double* pts, double* duration, bool* got);
  void DecodeAudio(const AVPacket* packet);
  void DrainAudio();
  bool ConfigureResampler(const AVFrame* frame);
  void EmitAudio(const AVFrame* frame);
  double Seconds(int64_t ts, int stream) const;

  std::unique_ptr<MovInput> input_;
  uint64_t position_ = 0;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* audioFrame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int videoStream_ = -1;
  int audioStream_ = -1;
  int32_t width_ = 0, height_ = 0;
  double length_ = 0;
  double frameDuration_ = 1.0 / 30;
  double origin_ = 0;       // start time of the video stream, seconds
  double skipUntil_ = -1;   // pictures and sound before this are dropped
  double lastPts_ = -1;
  bool inputEnded_ = false;  // no more packets: the decoders are being drained
  int badPackets_ = 0;
  int inFormat_ = -1, inRate_ = 0, inChannels_ = 0;  // what swr_ converts from
  int16_t* audioOut_ = nullptr;
  int audioOutCapacity_ = 0;

  static int ReadPacket(void* opaque, uint8_t* buffer, int size);
  static int64_t SeekInput(void* opaque, int64_t offset, int whence);
};
