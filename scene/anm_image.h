#pragma once
// Version-1 ANM images built in memory for the engine's own pictures (the
// message window's icons, the pause overlay's pieces): no image entries and
// one command stream at byte 16, which both version-1 sections point at.
// Jump and parallel-track offsets count from the stream start, so Here()
// before a command is the offset to jump back to it.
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

// Version-2 ANM images built in memory for widget pictures: no image entries
// and one command stream per section, so a widget state starts its own
// stream (sections 0..5 by the player's state table: appearing, normal,
// hovered, leaving, pressed, disabled). Each stream is a CAnmImage's command
// list closed by an end command, so a stream never runs on into the next;
// jumps inside a stream count from that stream's start, as the player reads
// them.
class CAnmStateImage {
 public:
  static constexpr uint32_t kSections = 6;
  CAnmStateImage& Section(uint32_t index, const CAnmImage& stream) {
    if (index < kSections) streams_[index] = stream.Words();
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    constexpr uint32_t kFirstStream = 8 + 4 * kSections;
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (char c : {'A', 'N', 'M', '2'}) out.push_back(static_cast<uint8_t>(c));
    put(0);  // no image entries
    uint32_t at = kFirstStream;
    for (const auto& s : streams_) {
      put(at);
      at += static_cast<uint32_t>((s.size() + 1) * 4);
    }
    for (const auto& s : streams_) {
      for (uint32_t w : s) put(w);
      put(0);  // end
    }
    return out;
  }

 private:
  std::vector<uint32_t> streams_[kSections];
};
