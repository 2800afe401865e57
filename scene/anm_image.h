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
#include <cstring>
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

// Version-2 ANM images for the engine's own widgets: six sections, one per
// widget state the player maps them to (0 appearing, 1 normal, 2 hovered,
// 3 leaving, 4 pressed, 5 disabled), each a command stream of its own, and
// name-only entries (slot byte 0x10 + slot) for the sounds a stream plays.
// A section left empty gets a lone end command, so every state has a stream.
// Jump offsets count from the start of the section's stream.
class CAnmStateImage {
 public:
  static constexpr int kSections = 6;

  // A name-only entry for slot 0..9 (at most 31 bytes of the name are kept).
  CAnmStateImage& Name(uint8_t slot, const char* name) {
    Entry e{};
    e.slotByte = static_cast<uint8_t>(0x10u | (slot & 0x0Fu));
    if (name) std::strncpy(e.name, name, sizeof e.name - 1);
    entries_.push_back(e);
    return *this;
  }
  // Section s (0..5) is the stream given, whole.
  CAnmStateImage& Section(int s, const CAnmImage& stream) {
    Section(s);
    std::vector<uint32_t>& w = streams_[current_];
    w.assign(stream.Words().begin(), stream.Words().end());
    return *this;
  }
  // Following commands go to section s (0..5).
  CAnmStateImage& Section(int s) {
    current_ = (s >= 0 && s < kSections) ? s : 0;
    return *this;
  }
  CAnmStateImage& Cmd(uint32_t word, std::initializer_list<int32_t> operands) {
    std::vector<uint32_t>& w = streams_[current_];
    w.push_back(word);
    for (int32_t v : operands) w.push_back(static_cast<uint32_t>(v));
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    constexpr uint32_t kEntryBytes = 32;
    const uint32_t entriesAt = 8 + 4 * kSections;
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (char c : {'A', 'N', 'M', '2'}) out.push_back(static_cast<uint8_t>(c));
    put(static_cast<uint32_t>(entries_.size()));
    uint32_t at = entriesAt + kEntryBytes * static_cast<uint32_t>(entries_.size());
    for (const auto& s : streams_) {
      put(at);
      at += 4 * static_cast<uint32_t>(s.empty() ? 1 : s.size());
    }
    for (const Entry& e : entries_) {
      out.push_back(e.slotByte);
      for (size_t i = 0; i < sizeof e.name; ++i) out.push_back(static_cast<uint8_t>(e.name[i]));
    }
    for (const auto& s : streams_) {
      if (s.empty()) put(0);  // the end command
      for (uint32_t w : s) put(w);
    }
    return out;
  }

 private:
  struct Entry {
    uint8_t slotByte;
    char name[31];
  };
  std::vector<Entry> entries_;
  std::vector<uint32_t> streams_[kSections];
  int current_ = 0;
};
