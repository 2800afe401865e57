#pragma once
// The one Shift-JIS step of the program: every walk through game text (text
// layers, text blocks, the definition parser, the battle files, character
// counting) asks this of the 16-bit little-endian word at the current byte.
#include <cstddef>
#include <cstdint>

// 1 when the word starts a two-byte character: its low byte is 0x81-0x9F or
// 0xE0-0xFF, or the word is a custom glyph code (0xFF00 and up); else 0.
constexpr int Txt_IsSjisLeadByte(uint16_t code) {
  const unsigned low = code & 0xFFu;
  return ((low >= 0x81 && low <= 0x9F) || low >= 0xE0 || code >= 0xFF00) ? 1 : 0;
}

// The little-endian word at text[at] of a text of length bytes; a byte at the
// very end reads with a zero high byte.
constexpr uint16_t Txt_WordAt(const char* text, size_t at, size_t length) {
  const unsigned low = static_cast<unsigned char>(text[at]);
  const unsigned high = at + 1 < length ? static_cast<unsigned char>(text[at + 1]) : 0u;
  return static_cast<uint16_t>(low | high << 8);
}
