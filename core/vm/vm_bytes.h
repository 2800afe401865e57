#pragma once
// Little-endian field readers and writers for the interpreter's save blocks.
// The reader never passes its size: a read past the end marks it failed and
// yields 0, so a loader checks ok() once after reading its fields.
#include <cstdint>
#include <cstring>

class CVmBlockWriter {
 public:
  CVmBlockWriter(uint8_t* buffer, uint32_t capacity) : buffer_(buffer), capacity_(capacity) {}
  virtual ~CVmBlockWriter() = default;
  void U32(uint32_t v) {
    if (buffer_ && at_ + 4 <= capacity_) {
      for (int i = 0; i < 4; ++i) buffer_[at_ + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    at_ += 4;
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(const void* p, uint32_t n) {
    if (buffer_ && at_ + n <= capacity_) std::memcpy(buffer_ + at_, p, n);
    at_ += n;
  }
  uint32_t size() const { return at_; }

 private:
  uint8_t* buffer_;
  uint32_t capacity_;
  uint32_t at_ = 0;
};

class CVmBlockReader {
 public:
  CVmBlockReader(const uint8_t* buffer, uint32_t size) : buffer_(buffer), size_(buffer ? size : 0) {}
  virtual ~CVmBlockReader() = default;
  uint32_t U32() {
    if (!ok_ || size_ - at_ < 4) {
      ok_ = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(buffer_[at_ + i]) << (8 * i);
    at_ += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  void Bytes(void* p, uint32_t n) {
    if (!ok_ || size_ - at_ < n) {
      ok_ = false;
      std::memset(p, 0, n);
      return;
    }
    std::memcpy(p, buffer_ + at_, n);
    at_ += n;
  }
  bool ok() const { return ok_; }
  uint32_t consumed() const { return at_; }
  uint32_t remaining() const { return size_ - at_; }

 private:
  const uint8_t* buffer_;
  uint32_t size_;
  uint32_t at_ = 0;
  bool ok_ = true;
};

// Saves through a writer: with a null buffer the size only; with a buffer
// too small nothing is kept and 0 is returned.
template <typename Fn>
uint32_t Vm_WriteBlock(uint8_t* buffer, uint32_t capacity, Fn&& fields) {
  CVmBlockWriter sizing(nullptr, 0);
  fields(sizing);
  if (!buffer) return sizing.size();
  if (capacity < sizing.size()) return 0;
  CVmBlockWriter w(buffer, capacity);
  fields(w);
  return w.size();
}
