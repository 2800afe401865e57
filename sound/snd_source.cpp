// Stream sources: how a track or voice name becomes an open source, the WAV
// header walk, and the decode of one 3-second chunk into the buffer format.
//
// [SECTION] names and paths
// [SECTION] G.711 tables
// [SECTION] opening
// [SECTION] WAV header walk
// [SECTION] decoding a chunk
#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/def_parser.h"
#include "core/base/def_records.h"
#include "core/base/file_layer.h"
#include "core/base/sys_util.h"
#include "sound/snd_names.h"
#include "sound/snd_stream.h"

// [SECTION] names and paths

namespace {

bool EndsWithOgg(const std::string& s) {
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".ogg";
}

FileHandle* OpenEither(const std::string& path, const char* pack) {
  FileHandle* f = File_Open(path.c_str(), pack);
  if (!f) f = File_Open((path + ".wav").c_str(), pack);
  return f;
}

bool StreamRateOk(uint32_t rate) { return rate == 44100 || rate == 22050; }

}  // namespace

// [SECTION] G.711 tables

int16_t Snd_MuLawSample(uint8_t b) {
  // Mu-law bytes are stored inverted, and 0x84 is the bias added before the shift and taken off
  // after it. 0xFF becomes 0, so the value is 0x84 - 0x84 = 0; 0x00 becomes 0xFF, giving (120 +
  // 132) << 7 = 32256, less 132, so -32124.
  b = static_cast<uint8_t>(~b);
  const int sign = b & 0x80;
  const int exponent = (b >> 4) & 7;
  const int mantissa = b & 0x0F;
  int value = ((mantissa << 3) + 0x84) << exponent;
  value -= 0x84;
  return static_cast<int16_t>(sign ? -value : value);
}

int16_t Snd_ALawSample(uint8_t b) {
  // The XOR undoes the inversion of every second bit. Unlike mu-law, a set sign bit means a
  // positive sample, and there is no exact zero: 0xD5 becomes 0x80, exponent 0 and mantissa 0,
  // which gives +8.
  b ^= 0x55;
  const int sign = b & 0x80;
  const int exponent = (b >> 4) & 7;
  int value = (b & 0x0F) << 4;
  value = exponent == 0 ? value + 8 : (value + 0x108) << (exponent - 1);
  return static_cast<int16_t>(sign ? value : -value);
}

void Snd_ExpandMuLaw(uint8_t* buffer, uint32_t count) {
  // Runs from the last byte to the first because sample i lands on bytes 2i and 2i + 1; going
  // forward would overwrite byte 1 before it was read. ExpandALaw depends on the same order.
  for (uint32_t i = count; i-- > 0;) {
    const int16_t s = Snd_MuLawSample(buffer[i]);
    std::memcpy(buffer + 2u * i, &s, 2);
  }
}

namespace {
void ExpandALaw(uint8_t* buffer, uint32_t count) {
  for (uint32_t i = count; i-- > 0;) {
    const int16_t s = Snd_ALawSample(buffer[i]);
    std::memcpy(buffer + 2u * i, &s, 2);
  }
}
}  // namespace

// [SECTION] opening

void SoundStream::CloseSource() {
  if (file_) File_Close(file_);
  file_ = nullptr;
  if (ogg_) ogg_->Close();
  if (oggList_) oggList_->Close();
  open_ = 0;
  mono_ = 0;
  muLaw_ = 0;
  dataSize_ = 0;
  dataStart_ = 0;
  remaining_ = 0;
  loopStart_ = 0;
  loopEnd_ = 0;
  length_ = 0;
  sourceType_ = kSndSourceNone;
}

// Looks for music in "BGM.ini" first; without a usable section the name is taken as a file, Ogg
// before WAV. Voices go straight to the file. The result is a buffer size for Ogg and a length in
// ms for WAV, so callers can only test it against 0, which means failure.
uint32_t SoundStream::OpenSource(const char* name, bool music, bool loop) {
  if (open_) CloseSource();
  if (!Snd_NameIsSafe(name, kSndNameMax)) return 0;
  if (!ogg_) ogg_ = std::make_unique<COggReader>();
  const char* pack = music ? "BGM.dat" : "voice.dat";
  const std::string folder = music ? "bgm\\" : "voice\\";

  BgmEntry entry{};
  bool haveEntry = false;
  if (music && Snd_Env().bgmIni) {
    char section[kBgmSectionMax] = {};
    // A missing section or one that does not parse is no error: haveEntry stays false and the name
    // is tried as a file name.
    haveEntry = Def_CopyNamedSection(Snd_Env().bgmIni, name, section, sizeof section) &&
                Def_ParseBgmEntry(section, &entry);
  }

  FileHandle* wav = nullptr;
  const BgmEntry* wavEntry = nullptr;
  if (haveEntry && !entry.isOgg) {
    wav = OpenEither(folder + entry.src, pack);
    if (!wav) return 0;
    wavEntry = &entry;
  } else if (haveEntry) {
    // An absent part must stay an empty string; with the folder in front it would look like a
    // path. Only the loop part is required.
    const auto part = [&](const char* n) { return *n ? folder + n : std::string(); };
    const std::string intro = part(entry.oggIntroSrc), body = part(entry.oggLoopSrc),
                      outro = part(entry.oggOutroSrc);
    if (body.empty() || !ogg_->Open(intro.c_str(), body.c_str(), outro.c_str(), pack)) return 0;
    ogg_->SetLoopCount(loop ? -1 : entry.lcount);
    loop_ = loop ? 1 : 0;
  } else {
    std::string path = folder + name;
    if (!EndsWithOgg(path)) path += ".ogg";
    FileHandle* probe = File_Open(path.c_str(), pack);
    if (probe) {
      File_Close(probe);
      if (ogg_->Open(nullptr, path.c_str(), nullptr, pack)) {
        ogg_->SetLoopCount(loop ? -1 : 0);
        loop_ = loop ? 1 : 0;
      } else {
        // Not Ogg Vorbis after all: perhaps a WAV under that name.
        wav = File_Open(path.c_str(), pack);
        if (!wav) return 0;
      }
    } else {
      // Cuts off the ".ogg", whether it was added above or came with the name, so "a.ogg" is tried
      // as "a" and then "a.wav".
      path.resize(path.size() - 4);
      wav = OpenEither(path, pack);
      if (!wav) return 0;
    }
  }

  if (wav) {
    const uint32_t r = WavHeaderWalk(wav, wavEntry, loop);
    // WavHeaderWalk takes over the handle only when it succeeds; on 0 it is still owned here and
    // must be closed.
    if (r == 0) File_Close(wav);
    return r;
  }
  // The Ogg reader is open.
  if (!StreamRateOk(ogg_->GetRate())) {
    ogg_->Close();
    loop_ = 0;
    return 0;
  }
  open_ = 1;
  length_ = ogg_->GetLengthMs();
  mono_ = ogg_->GetChannels() == 1 ? 1 : 0;
  rate_ = ogg_->GetRate();
  sourceType_ = kSndSourceOgg;
  return std::max<uint32_t>(ogg_->GetBufferBytes(), 1);
}

uint32_t SoundStream::OpenListSource(const char* const* names, int count) {
  if (open_) CloseSource();
  if (!names || count <= 0) return 0;
  count = std::min(count, COggListReader::kMaxFiles);
  std::string paths[COggListReader::kMaxFiles];
  const char* ptrs[COggListReader::kMaxFiles];
  // The pointers in ptrs refer to the strings in paths, so both arrays must live until Open
  // returns. One refused name fails the whole list.
  for (int i = 0; i < count; ++i) {
    if (!Snd_NameIsSafe(names[i], kSndNameMax)) return 0;
    paths[i] = std::string("voice\\") + names[i] + ".ogg";
    ptrs[i] = paths[i].c_str();
  }
  if (!oggList_) oggList_ = std::make_unique<COggListReader>();
  if (!oggList_->Open(ptrs, count, "voice.dat")) return 0;
  const COggFile* first = oggList_->File(0);
  if (!StreamRateOk(first->Rate())) {
    oggList_->Close();
    return 0;
  }
  sourceType_ = kSndSourceOggList;
  loop_ = 0;
  open_ = 1;
  length_ = oggList_->GetLengthMs();
  mono_ = first->Channels() == 1 ? 1 : 0;
  rate_ = first->Rate();
  return std::max<uint32_t>(oggList_->GetBufferBytes(), 1);
}

// [SECTION] WAV header walk

namespace {
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
constexpr uint16_t kTagPcm = 1, kTagALaw = 6, kTagMuLaw = 7, kTagExtensible = 0xFFFE;
}  // namespace

// Walks the chunks inside the first 256 bytes; the format chunk must come before the data chunk,
// as the walk ends at the latter. Fields such as dataStart_ may already be changed when it returns
// 0, but open_ is set only on success.
uint32_t SoundStream::WavHeaderWalk(FileHandle* file, const BgmEntry* entry, bool loop) {
  uint8_t head[256] = {};
  const uint32_t fileSize = File_GetSize(file);
  const uint32_t want = std::min<uint32_t>(256, fileSize);
  if (File_Seek(file, 0) < 0) return 0;
  File_ReadBytes(file, head, 0, want);
  const uint32_t got = std::min(file->delivered, want);
  if (got < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return 0;

  bool haveFormat = false, haveData = false;
  uint16_t channels = 0;
  uint32_t rate = 0;
  int32_t law = 0;
  uint32_t offset = 12;
  for (;;) {
    if (offset > 248 || offset + 8 > got) break;
    const uint8_t* c = head + offset;
    const uint32_t size = Le32(c + 4);
    if (std::memcmp(c, "fmt ", 4) == 0) {
      if (offset + 8 + 16 > got) break;
      uint16_t tag = Le16(c + 8);
      channels = Le16(c + 10);
      rate = Le32(c + 12);
      const uint16_t bits = Le16(c + 22);
      // An extensible header names its real format in the sub-format GUID.
      if (tag == kTagExtensible && size >= 40 && offset + 8 + 26 <= got) tag = Le16(c + 8 + 24);
      if (channels != 1 && channels != 2) return 0;
      if (!StreamRateOk(rate)) return 0;
      if (tag == kTagPcm && bits == 16) law = 0;
      else if (tag == kTagMuLaw && bits == 8) law = 1;
      else if (tag == kTagALaw && bits == 8) law = 2;
      else return 0;  // ADPCM and the rest are not read
      haveFormat = true;
    } else if (std::memcmp(c, "data", 4) == 0) {
      dataStart_ = offset + 8;
      dataSize_ = size;
      haveData = true;
      break;
    }
    // Chunks are padded to an even size.
    const uint64_t nextOffset = uint64_t{offset} + 8 + size + (size & 1u);
    // The sum is 64-bit because a size near 0xFFFFFFFF would wrap a 32-bit offset back into the
    // header and could keep the walk going in circles.
    if (nextOffset > 0xFFFFFFFFu) break;
    offset = static_cast<uint32_t>(nextOffset);
  }
  if (!haveFormat || !haveData) return 0;
  if (dataStart_ > fileSize) return 0;
  // A data chunk that claims more than the file holds ends with the file.
  dataSize_ = std::min(dataSize_, fileSize - dataStart_);
  const uint32_t block = (law ? 1u : 2u) * channels;
  // Drops a partial last frame: for 16-bit stereo block is 4, so 1003 bytes become 1000.
  dataSize_ -= dataSize_ % block;
  if (dataSize_ == 0) return 0;
  const uint32_t dataEnd = dataStart_ + dataSize_;
  muLaw_ = law;
  mono_ = channels == 1 ? 1 : 0;
  rate_ = rate;
  remaining_ = dataSize_;
  loopStart_ = loopEnd_ = 0;
  if (entry) {
    // Points outside the data chunk are pulled back into it, on frame bounds.
    const auto clampPoint = [&](int32_t v, uint32_t dflt) {
      // The points are byte offsets from the start of the file; 0 or less picks the default. With
      // data at 44 and 4-byte frames, 103 is 59 bytes in, 3 past a frame bound, and becomes 100.
      if (v <= 0) return dflt;
      uint32_t p = std::clamp<uint32_t>(static_cast<uint32_t>(v), dataStart_, dataEnd);
      return p - (p - dataStart_) % block;
    };
    const uint32_t end = clampPoint(entry->end, dataEnd);
    uint32_t start = clampPoint(entry->start, dataStart_);
    if (start >= end) start = dataStart_;
    uint32_t loopAt = clampPoint(entry->loop, dataStart_);
    if (loopAt >= end) loopAt = dataStart_;
    // dataStart_ turns from the start of the chunk into the point where playing starts, so this
    // must follow the clamps, which measure from it. loopStart_ and loopEnd_ are non-zero from
    // here on, which ReadWav and Rewind take as the sign that points are set.
    dataStart_ = start;
    loopStart_ = loopAt;
    loopEnd_ = end;
    remaining_ = end - start;
  }
  loop_ = loop ? 1 : 0;
  file_ = file;
  if (File_Seek(file_, static_cast<int32_t>(dataStart_)) < 0) {
    file_ = nullptr;
    return 0;
  }
  const uint32_t frames = dataSize_ / block;
  // MulDiv is used because frames * 1000 leaves the signed 32-bit range after 2,147,483 frames,
  // about 48 s at 44100 Hz. 110250 frames at 44100 Hz give 2500 ms.
  length_ = static_cast<uint32_t>(MulDiv(static_cast<int32_t>(std::min<uint32_t>(frames, 0x7FFFFFFF)), 1000,
                                         static_cast<int32_t>(rate)));
  open_ = 1;
  sourceType_ = kSndSourceWav;
  return std::max<uint32_t>(length_, 1);
}

void SoundStream::Rewind() {
  if (sourceType_ != kSndSourceWav || !file_) return;
  File_Seek(file_, static_cast<int32_t>(dataStart_));
  remaining_ = loopEnd_ ? loopEnd_ - dataStart_ : dataSize_;
}

// [SECTION] decoding a chunk

uint32_t SoundStream::ReadWav(uint8_t* out, uint32_t n) {
  // The padding must be silent in the file's own encoding, as it is expanded later with the rest:
  // 0xFF decodes to 0, 0xD5 to 8.
  const uint8_t silence = muLaw_ == 1 ? 0xFF : muLaw_ == 2 ? 0xD5 : 0;
  uint32_t done = 0;
  // Set after a jump back and cleared by the next bytes read, so a looping file that delivers
  // nothing ends the loop instead of spinning.
  bool rewoundEmpty = false;
  while (done < n) {
    if (remaining_ == 0) {
      if (!loop_ || rewoundEmpty) break;
      // With start 44, loop point 1044 and end 5044 the first pass plays 5000 bytes and each later
      // pass 4000.
      const uint32_t at = loopStart_ ? loopStart_ : dataStart_;
      File_Seek(file_, static_cast<int32_t>(at));
      remaining_ = loopStart_ ? loopEnd_ - loopStart_ : dataSize_;
      rewoundEmpty = true;
      continue;
    }
    const uint32_t take = std::min(n - done, remaining_);
    File_ReadBytes(file_, out + done, 0, take);
    const uint32_t got = std::min(file_->delivered, take);
    if (got == 0) {
      // The file is shorter than it said: the pass is over.
      remaining_ = 0;
      continue;
    }
    rewoundEmpty = false;
    done += got;
    remaining_ -= got;
  }
  std::memset(out + done, silence, n - done);
  return done;
}

void SoundStream::DecodeChunk(uint8_t* scratch) {
  const uint32_t channels = mono_ ? 1 : 2;
  uint32_t n = 0;
  switch (sourceType_) {
    case kSndSourceWav:
      if (!loop_ && remaining_ == 0) {
        std::memset(scratch, 0, kSndChunkBytes);
        return;
      }
      // Three seconds of input, at one byte per sample for mu-law and A-law and two for PCM. 22050
      // Hz mu-law mono reads 66150 bytes, expands to 132300, and as 44.1 kHz stereo fills 529200,
      // exactly kSndChunkBytes.
      n = rate_ * (muLaw_ ? 3u : 6u) * channels;
      ReadWav(scratch, n);
      break;
    case kSndSourceOgg:
      n = rate_ * 6u * channels;
      ogg_->Read(scratch, n);
      break;
    case kSndSourceOggList:
      n = rate_ * 6u * channels;
      oggList_->Read(scratch, n);
      break;
    default:
      std::memset(scratch, 0, kSndChunkBytes);
      return;
  }
  if (muLaw_ == 1) {
    Snd_ExpandMuLaw(scratch, n);
    n *= 2;
  } else if (muLaw_ == 2) {
    ExpandALaw(scratch, n);
    n *= 2;
  }
  // To 44.1 kHz stereo in place, from the end.
  const uint32_t inFrames = n / (2 * channels);
  const uint32_t repeat = rate_ == 22050 ? 2 : 1;
  auto* s = reinterpret_cast<int16_t*>(scratch);
  if (channels == 2 && repeat == 1) return;
  // Backwards for the same reason as the mu-law expansion: output never lies before its input.
  // Mono frame 10 at 22050 Hz goes to s[40] to s[43]. l and r are read first since the writes for
  // frame 0 cover them.
  for (uint32_t i = inFrames; i-- > 0;) {
    const int16_t l = channels == 2 ? s[2 * i] : s[i];
    const int16_t r = channels == 2 ? s[2 * i + 1] : s[i];
    for (uint32_t k = repeat; k-- > 0;) {
      s[2 * (i * repeat + k)] = l;
      s[2 * (i * repeat + k) + 1] = r;
    }
  }
}
