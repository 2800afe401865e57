// Ogg Vorbis readers.
//
// [SECTION] CBinaryFile
// [SECTION] COggFile
// [SECTION] COggReader
// [SECTION] COggListReader
#include "sound/snd_ogg.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/file_layer.h"

// [SECTION] CBinaryFile

CBinaryFile::~CBinaryFile() { Close(); }

// Closes before checking the name, so a failed open leaves the object closed rather than on its
// former source. The size is taken once here; Read and Seek work against it from then on.
bool CBinaryFile::Open(const char* name, const char* defaultPack) {
  Close();
  if (!name || !*name) return false;
  file_ = File_Open(name, defaultPack);
  if (!file_) return false;
  size_ = File_GetSize(file_);
  position_ = 0;
  return true;
}

// Positions are 32-bit, so a larger block is refused instead of being cut by the cast below. An
// empty block with a non-null pointer does open, and then reads 0 bytes.
bool CBinaryFile::OpenMemory(const uint8_t* data, size_t size) {
  Close();
  if (!data || size > 0xFFFFFFF0u) return false;
  memory_ = data;
  size_ = static_cast<uint32_t>(size);
  return true;
}

size_t CBinaryFile::Read(void* buffer, size_t n) {
  if (!IsOpen() || n == 0 || position_ >= size_) return 0;
  // The check above guarantees position_ < size_, so the subtraction cannot wrap. With size 100
  // and position 90, a request for 64 bytes becomes 10.
  n = std::min<size_t>(n, size_ - position_);
  if (memory_) {
    std::memcpy(buffer, memory_ + position_, n);
    position_ += static_cast<uint32_t>(n);
    return n;
  }
  // Seek changes position_ alone, so the file handle has to be moved here before the bytes are
  // fetched.
  if (File_Seek(file_, static_cast<int32_t>(position_)) < 0) return 0;
  File_ReadBytes(file_, buffer, 0, static_cast<uint32_t>(n));
  // A file shorter than its recorded size delivers less: only that counts.
  const uint32_t got = std::min<uint32_t>(file_->delivered, static_cast<uint32_t>(n));
  position_ += got;
  return got;
}

int CBinaryFile::Seek(int64_t offset, int origin) {
  if (!IsOpen()) return -1;
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = int64_t{position_} + offset; break;
    case 2: target = int64_t{size_} + offset; break;
    default: return -1;
  }
  // A target before the start is clamped, one beyond the end is refused, and the end itself is
  // allowed. With size 100, Seek(-120, 2) lands on 0, Seek(0, 2) on 100, and Seek(1, 2) returns
  // -1.
  if (target < 0) target = 0;
  if (target > size_) return -1;
  position_ = static_cast<uint32_t>(target);
  return 0;
}

int64_t CBinaryFile::Tell() const { return IsOpen() ? int64_t{position_} : -1; }

// The memory block belongs to the caller and is merely forgotten; the file handle is ours and is
// closed. Safe to repeat, since the pointers are cleared.
void CBinaryFile::Close() {
  if (file_) File_Close(file_);
  file_ = nullptr;
  memory_ = nullptr;
  position_ = 0;
  size_ = 0;
}

// [SECTION] COggFile

struct COggFile::Decoder {
  OggVorbis_File vf;
  bool live = false;  // vf needs ov_clear
};

namespace {

// Follows fread: the result counts whole items, not bytes. With size 4 and 10 bytes left, the
// result is 2. The clamp keeps size * count from overflowing.
size_t CbRead(void* ptr, size_t size, size_t count, void* source) {
  auto* s = static_cast<CBinaryFile*>(source);
  if (!s || size == 0) return 0;
  if (count > SIZE_MAX / size) count = SIZE_MAX / size;
  return s->Read(ptr, size * count) / size;
}

int CbSeek(void* source, ogg_int64_t offset, int origin) {
  auto* s = static_cast<CBinaryFile*>(source);
  return s ? s->Seek(offset, origin) : -1;
}

// The owning COggFile closes the file itself.
int CbClose(void* source) {
  // ov_clear calls this. Rewinding instead of closing keeps source_ usable after the ov_clear that
  // OpenSource makes between its test and its real open.
  auto* s = static_cast<CBinaryFile*>(source);
  return s ? s->Seek(0, 0) : -1;
}

long CbTell(void* source) {
  auto* s = static_cast<CBinaryFile*>(source);
  return s ? static_cast<long>(s->Tell()) : -1;
}

// The order read, seek, close, tell is fixed by the ov_callbacks struct.
const ov_callbacks kCallbacks = {CbRead, CbSeek, CbClose, CbTell};

}  // namespace

COggFile::COggFile() : decoder_(new Decoder) {}

COggFile::~COggFile() { Close(); }

bool COggFile::Open(const char* name, const char* defaultPack) {
  Close();
  if (!source_.Open(name, defaultPack)) return false;
  return OpenSource();
}

bool COggFile::OpenMemory(const uint8_t* data, size_t size) {
  Close();
  if (!source_.OpenMemory(data, size)) return false;
  return OpenSource();
}

// Opens in two passes on the same source: a cheap test that it is Vorbis at all, then, from byte 0
// again, the full open that also finds the length.
bool COggFile::OpenSource() {
  OggVorbis_File* vf = &decoder_->vf;
  if (ov_test_callbacks(&source_, vf, nullptr, 0, kCallbacks) != 0) {
    // A failed test leaves nothing to clear.
    source_.Close();
    return false;
  }
  ov_clear(vf);
  source_.Seek(0, 0);
  if (ov_open_callbacks(&source_, vf, nullptr, 0, kCallbacks) != 0) {
    source_.Close();
    return false;
  }
  // Set before the format checks, because their failure path calls Close, which runs ov_clear for
  // a live decoder. A failed ov_open_callbacks has already cleaned up, so live stays false there.
  decoder_->live = true;
  const vorbis_info* info = ov_info(vf, -1);
  const double total = ov_time_total(vf, -1);
  // ov_time_total gives a negative code when the length cannot be told, so such a stream is
  // refused. GetBufferBytes and GetLengthMs rely on a finite, non-negative total.
  if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0 || total < 0 ||
      !std::isfinite(total)) {
    Close();
    return false;
  }
  channels_ = info->channels;
  rate_ = static_cast<uint32_t>(info->rate);
  totalTime_ = total;
  ended_ = false;
  open_ = true;
  return true;
}

size_t COggFile::Read(void* buffer, size_t n) {
  if (!open_ || ended_) return 0;
  const size_t frame = static_cast<size_t>(channels_) * 2;
  // A stereo frame is 4 bytes, so a request for 4098 becomes 4096. A request below one frame
  // returns 0 without setting ended_; callers tell that from the end of the stream by asking
  // Ended().
  n -= n % frame;
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    int link = 0;
    // ov_read takes an int length and usually delivers far less than asked, hence the cap of 1 MiB
    // and the loop.
    const size_t want = std::min<size_t>(n - done, 1u << 20);
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
    const long got = ov_read(&decoder_->vf, out + done, static_cast<int>(want), 0, 2, 1, &link);
    // Zero is the end of the stream and a negative value an error; both end it, and what was
    // decoded before is still returned.
    if (got <= 0) {
      ended_ = true;
      break;
    }
    const vorbis_info* info = ov_info(&decoder_->vf, link);
    if (!info || info->channels != channels_ || static_cast<uint32_t>(info->rate) != rate_) {
      // A chained section in another format: the sound ends where it begins.
      ended_ = true;
      break;
    }
    done += static_cast<size_t>(got);
  }
  return done;
}

void COggFile::Rewind() {
  if (!open_) return;
  // A failed seek closes the whole file, so callers must check IsOpen again after a rewind, as the
  // loop in COggReader::Read does.
  if (ov_pcm_seek(&decoder_->vf, 0) != 0) {
    Close();
    return;
  }
  ended_ = false;
}

void COggFile::Close() {
  // Guarded by live, because vf holds nothing to clear before a successful open or after an
  // earlier Close.
  if (decoder_->live) ov_clear(&decoder_->vf);
  decoder_->live = false;
  source_.Close();
  open_ = false;
  ended_ = false;
  totalTime_ = 0.0;
  channels_ = 0;
  rate_ = 0;
}

uint32_t COggFile::GetBufferBytes() const {
  if (!open_) return 0;
  // A fifth more than the nominal PCM size, as slack. Ten seconds of stereo at 44,100 Hz give 1.2
  // * 10 * 44100 * 2 * 2 = 2,116,800 bytes. The cap below is a multiple of 4, so the final
  // rounding up cannot pass it.
  double bytes = std::floor(1.2 * totalTime_ * rate_ * channels_ * 2.0);
  if (bytes > 0x7FFFFFF0) bytes = 0x7FFFFFF0;
  const uint32_t b = static_cast<uint32_t>(bytes);
  return (b + 3u) & ~3u;
}

uint32_t COggFile::GetLengthMs() const {
  if (!open_) return 0;
  // Rounds a part of a millisecond up: 1.2345 s becomes 1235.499 and is cut to 1235.
  const double ms = totalTime_ * 1000.0 + 0.999;
  return ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

// [SECTION] COggReader

bool COggReader::Open(const char* intro, const char* loop, const char* outro, const char* defaultPack) {
  Close();
  const bool ok = (!intro || !*intro || intro_.Open(intro, defaultPack)) && loop && *loop &&
                  loop_.Open(loop, defaultPack) && (!outro || !*outro || outro_.Open(outro, defaultPack));
  if (!ok) {
    Close();
    return false;
  }
  return MarkOpen();
}

bool COggReader::MarkOpen() {
  // Parts must join without a change of format.
  const auto fits = [&](const COggFile& f) {
    // A part that is not open fits by definition; the loop part sets the format for the others.
    return !f.IsOpen() || (f.Channels() == loop_.Channels() && f.Rate() == loop_.Rate());
  };
  if (!loop_.IsOpen() || !fits(intro_) || !fits(outro_)) {
    Close();
    return false;
  }
  open_ = true;
  return true;
}

size_t COggReader::Read(void* buffer, size_t n) {
  std::memset(buffer, 0, n);
  if (!open_) return 0;
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  // When less than a frame of room is left, intro_.Read returns 0 and this loop stops. The later
  // parts round the same remainder down to 0, so they do not start early.
  while (done < n && intro_.IsOpen() && !intro_.Ended()) {
    const size_t got = intro_.Read(out + done, n - done);
    if (got == 0) break;
    done += got;
  }
  if (loop_.IsOpen() && (!loop_.Ended() || loopCount_ != 0)) {
    // A loop part that gives nothing after a rewind would spin for ever:
    // one empty pass ends the loop.
    bool emptyPass = false;
    while (done < n) {
      if (!loop_.IsOpen() || loop_.Ended()) {
        if (loopCount_ == 0 || emptyPass || !loop_.IsOpen()) break;
        loop_.Rewind();
        // The count is of repeats, not passes: 0 plays the part once, 2 plays it three times. A
        // negative count, the default, is not counted down and so repeats without end.
        if (loopCount_ > 0) --loopCount_;
        emptyPass = true;
        continue;
      }
      const size_t got = loop_.Read(out + done, n - done);
      if (got == 0 && !loop_.Ended()) break;  // less than one frame is missing
      if (got > 0) emptyPass = false;
      done += got;
    }
  }
  while (done < n && outro_.IsOpen() && !outro_.Ended()) {
    const size_t got = outro_.Read(out + done, n - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

// loopCount_ is left alone, so a count set before Open still holds after it.
void COggReader::Close() {
  intro_.Close();
  loop_.Close();
  outro_.Close();
  open_ = false;
}

uint32_t COggReader::GetBufferBytes() const {
  // Added in 64 bits because three capped sizes would overflow 32. Closed parts add 0, and the
  // loop part counts for a single pass whatever the loop count is.
  const uint64_t sum = uint64_t{intro_.GetBufferBytes()} + loop_.GetBufferBytes() + outro_.GetBufferBytes();
  return static_cast<uint32_t>(std::min<uint64_t>(sum, 0x7FFFFFF0u));
}

uint32_t COggReader::GetLengthMs() const {
  const uint64_t sum = uint64_t{intro_.GetLengthMs()} + loop_.GetLengthMs() + outro_.GetLengthMs();
  return static_cast<uint32_t>(std::min<uint64_t>(sum, 0xFFFFFFFFu));
}

// [SECTION] COggListReader

bool COggListReader::Open(const char* const* names, int count, const char* defaultPack) {
  Close();
  if (!names || count <= 0) return false;
  // Names past the sixteenth are dropped without an error.
  count = std::min(count, kMaxFiles);
  for (int i = 0; i < count; ++i) {
    if (!names[i] || !*names[i]) {
      Close();
      return false;
    }
    files_[i] = std::make_unique<COggFile>();
    if (!files_[i]->Open(names[i], defaultPack) ||
        (i > 0 && (files_[i]->Channels() != files_[0]->Channels() || files_[i]->Rate() != files_[0]->Rate()))) {
      Close();
      return false;
    }
  }
  // Set after all files have opened, so each entry below count_ is non-null; the two sums below
  // depend on that.
  count_ = count;
  current_ = 0;
  open_ = true;
  return true;
}

size_t COggListReader::Read(void* buffer, size_t n) {
  std::memset(buffer, 0, n);
  if (!open_) return 0;
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n && current_ < count_) {
    COggFile* f = files_[current_].get();
    if (!f || !f->IsOpen() || f->Ended()) {
      ++current_;
      continue;
    }
    const size_t got = f->Read(out + done, n - done);
    // A file that ends here with 0 bytes goes round once more, and the test above then moves on to
    // the next file within the same buffer.
    if (got == 0 && !f->Ended()) break;  // less than one frame is missing
    done += got;
  }
  return done;
}

void COggListReader::Close() {
  for (auto& f : files_) f.reset();
  open_ = false;
  current_ = 0;
  count_ = 0;
}

uint32_t COggListReader::GetBufferBytes() const {
  uint64_t sum = 0;
  for (int i = 0; i < count_; ++i) sum += files_[i]->GetBufferBytes();
  return static_cast<uint32_t>(std::min<uint64_t>(sum, 0x7FFFFFF0u));
}

uint32_t COggListReader::GetLengthMs() const {
  uint64_t sum = 0;
  for (int i = 0; i < count_; ++i) sum += files_[i]->GetLengthMs();
  return static_cast<uint32_t>(std::min<uint64_t>(sum, 0xFFFFFFFFu));
}
