#pragma once
// Ogg Vorbis readers on libvorbisfile (sound thread only).
//
// CBinaryFile is the byte source vorbisfile reads: a file or pack entry of the
// file layer, or (for tests and the fuzz target) a block of memory the caller
// keeps alive. COggFile is one decoder giving 16-bit signed little-endian PCM;
// COggReader joins an intro, a loop part repeated a number of times and an
// outro into one sound; COggListReader plays up to 16 files back to back.
//
// A stream must have one or two channels and keep its channel count and rate
// in every chained section: otherwise it is refused at open, or ends where the
// format would change. A decode error ends the stream (never a length).
#include <cstddef>
#include <cstdint>
#include <memory>

struct FileHandle;

class CBinaryFile {
 public:
  CBinaryFile() = default;
  ~CBinaryFile();
  CBinaryFile(const CBinaryFile&) = delete;
  CBinaryFile& operator=(const CBinaryFile&) = delete;

  bool Open(const char* name, const char* defaultPack);
  bool OpenMemory(const uint8_t* data, size_t size);
  // Bytes read; n is clipped to what is left.
  size_t Read(void* buffer, size_t n);
  // origin 0 start, 1 current, 2 end; 0 or -1 (closed, other origin, beyond the end, failed).
  int Seek(int64_t offset, int origin);
  int64_t Tell() const;
  void Close();
  bool IsOpen() const { return file_ != nullptr || memory_ != nullptr; }
  uint32_t Size() const { return size_; }

 private:
  FileHandle* file_ = nullptr;
  const uint8_t* memory_ = nullptr;
  uint32_t position_ = 0;
  uint32_t size_ = 0;
};

class COggFile {
 public:
  COggFile();
  ~COggFile();
  COggFile(const COggFile&) = delete;
  COggFile& operator=(const COggFile&) = delete;

  bool Open(const char* name, const char* defaultPack);
  bool OpenMemory(const uint8_t* data, size_t size);
  // Bytes of PCM written into buffer (n is rounded down to whole frames).
  size_t Read(void* buffer, size_t n);
  void Rewind();
  void Close();

  bool IsOpen() const { return open_; }
  bool Ended() const { return ended_; }
  double GetTotalTime() const { return open_ ? totalTime_ : 0.0; }
  uint32_t GetBufferBytes() const;
  uint32_t GetLengthMs() const;
  int Channels() const { return open_ ? channels_ : 0; }
  uint32_t Rate() const { return open_ ? rate_ : 0; }

 private:
  bool OpenSource();

  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  CBinaryFile source_;
  bool open_ = false;
  bool ended_ = false;
  double totalTime_ = 0.0;
  int channels_ = 0;
  uint32_t rate_ = 0;
};

class COggReader {
 public:
  // intro and outro may be null or empty; the loop part is required.
  bool Open(const char* intro, const char* loop, const char* outro, const char* defaultPack);
  // Bytes written; the rest of the buffer is zero.
  size_t Read(void* buffer, size_t n);
  void Close();
  bool IsOpen() const { return open_; }
  void SetLoopCount(int32_t count) { loopCount_ = count; }
  int32_t LoopCount() const { return loopCount_; }
  int GetChannels() const { return open_ ? loop_.Channels() : 0; }
  uint32_t GetRate() const { return open_ ? loop_.Rate() : 0; }
  uint32_t GetBufferBytes() const;
  uint32_t GetLengthMs() const;
  // The three parts (tests open them from memory).
  COggFile& Intro() { return intro_; }
  COggFile& LoopPart() { return loop_; }
  COggFile& Outro() { return outro_; }
  // After the parts were opened by hand.
  bool MarkOpen();

 private:
  bool open_ = false;
  int32_t loopCount_ = -1;
  COggFile intro_, loop_, outro_;
};

class COggListReader {
 public:
  static constexpr int kMaxFiles = 16;
  bool Open(const char* const* names, int count, const char* defaultPack);
  size_t Read(void* buffer, size_t n);
  void Close();
  bool IsOpen() const { return open_; }
  uint32_t GetBufferBytes() const;
  uint32_t GetLengthMs() const;
  int Count() const { return count_; }
  const COggFile* File(int i) const { return (i >= 0 && i < count_) ? files_[i].get() : nullptr; }

 private:
  bool open_ = false;
  std::unique_ptr<COggFile> files_[kMaxFiles];
  int current_ = 0;
  int count_ = 0;
};
