#pragma once
// Writing prerendered font files (fontdata.NNN, layout in text/font_data_format.h).
#include <cstdint>
#include <string>
#include <vector>

class CFontDataWriter {
 public:
  // size: the glyph size, 1..250.
  explicit CFontDataWriter(int size);

  int size() const { return size_; }
  // Width in pixels of a code's bitmap rows: size for double width, (size + 1) / 2 else.
  int CellWidthOf(uint16_t code) const;
  // Adds a glyph whose bitmap is CellWidthOf(code) x size coverage bytes.
  // False (nothing added) for a bitmap of another size.
  bool Add(uint16_t code, const std::vector<uint8_t>& bitmap);
  // Renders a character with a font of the kind (1..4, bold/italic bits) at
  // the writer's size and adds it; false when the font cannot be made.
  bool AddFromFont(int32_t fontKind, uint16_t code);
  // Adds the three dash-run pieces 0xFF64 (run start), 0xFF65 (middle) and
  // 0xFF66 (run end): a bar through the middle of the cell, open at the run's ends.
  void AddDashPieces();
  int glyphCount() const { return count_; }

  std::vector<uint8_t> Serialize() const;
  bool WriteFile(const std::string& path) const;

 private:
  int size_;
  int count_ = 0;
  std::vector<uint8_t> records_;
};

// Reads a binary greyscale PGM (P5, maxval 255) image; false on any other form.
bool FontTool_ReadPgm(const std::string& path, int* width, int* height,
                      std::vector<uint8_t>* pixels);
