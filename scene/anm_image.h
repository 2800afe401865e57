#pragma once
// ANM images built in memory for the engine's own pictures, without image
// entries. CAnmImage is a version-1 image (the message window's icons, the
// pause overlay's pieces): one command stream at byte 16, which both
// version-1 sections point at. CAnmStateImage is a version-2 image (the
// backlog's scroll-bar items): six widget-state sections, each a stream of
// its own. Jump and parallel-track offsets count from the start of the
// stream, so Here() before a command is the offset to jump back to it.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

class CAnmImage {
 public:
  CAnmImage() = default;
  virtual ~CAnmImage() = default;
  CAnmImage& Cmd(uint32_t word, std::initializer_list<int32_t> operands) {
    words_.push_back(word);
    for (int32_t v : operands) words_.push_back(static_cast<uint32_t>(v));
    return *this;
  }
  int32_t Here() const { return static_cast<int32_t>(words_.size() * 4); }
  // Patches the operand of the command that starts at byte offset at.
  void Patch(int32_t at, int32_t value) { words_[static_cast<size_t>(at / 4 + 1)] = static_cast<uint32_t>(value); }
  const std::vector<uint32_t>& Words() const { return words_; }
  std::vector<uint8_t> Bytes() const {
    constexpr uint32_t kStreamStart = 16;
    std::vector<uint8_t> out;
    out.reserve(kStreamStart + words_.size() * 4);
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (char c : {'A', 'N', 'M', '1'}) out.push_back(static_cast<uint8_t>(c));
    put(0);  // no image entries
    put(kStreamStart);
    put(kStreamStart);
    for (uint32_t w : words_) put(w);
    return out;
  }

 private:
  std::vector<uint32_t> words_;
};

// Sections the caller leaves out point at one shared end command: the
// player's state for them starts a track that ends at once, so the state
// does nothing (a widget's end callback on it fires at the next step).
class CAnmStateImage {
 public:
  static constexpr int kSections = 6;
  CAnmStateImage& Section(int index, const CAnmImage& stream) {
    if (index >= 0 && index < kSections) {
      streams_[index] = stream.Words();
      given_[index] = true;
    }
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    constexpr uint32_t kNothing = 8 + 4 * kSections;  // the end command right after the header
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (char c : {'A', 'N', 'M', '2'}) out.push_back(static_cast<uint8_t>(c));
    put(0);  // no image entries
    uint32_t at = kNothing + 4;
    for (int i = 0; i < kSections; ++i) {
      put(given_[i] ? at : kNothing);
      if (given_[i]) at += static_cast<uint32_t>(streams_[i].size() * 4);
    }
    put(0);
    for (int i = 0; i < kSections; ++i)
      if (given_[i])
        for (uint32_t w : streams_[i]) put(w);
    return out;
  }

 private:
  std::vector<uint32_t> streams_[kSections];
  bool given_[kSections] = {};
};
