#pragma once
// Rectangle regions with corner values: the small algebra behind the
// two-phase screen effect. Two input lists of rectangles, each carrying a
// value at its four corners (bilinear inside), combine into a third list that
// covers their union exactly once: overlaps carry the sum of both inputs'
// values (capped at 255), the rest the values each input had there.
//
// A region is a plain value, built afresh for each frame. List order is kept
// throughout, so the drawing order of the result is fixed.
#include <cstddef>
#include <cstdint>
#include <vector>

class CGpuTexture;

struct RectPiece {
  float left = 0, right = 0, top = 0, bottom = 0;  // right and bottom exclusive
  float valueTL = 0, valueTR = 0, valueBL = 0, valueBR = 0;
  CGpuTexture* texture = nullptr;  // the new frame's tile the piece is drawn from
  int32_t tile = 0;
};

// Sets target's corner values to source's bilinear values at target's corners.
void Rect_InterpolateCorners(const RectPiece& source, RectPiece* target);
// Source's bilinear value at (x, y).
float Rect_ValueAt(const RectPiece& source, float x, float y);
// Positive-area overlap.
bool Rect_Overlaps(const RectPiece& a, const RectPiece& b);

struct RectNode {
  struct Slot {
    RectPiece piece;
    bool removed = false;
  };
  RectPiece piece;
  std::vector<RectPiece> cuts;  // the parts of it that were covered
  std::vector<Slot> pieces;     // what remains after Subtract
  size_t cursor = 0;
  bool removed = false;

  explicit RectNode(const RectPiece& p) : piece(p) {}
  void SetPiece(const RectPiece& p) { piece = p; }
  void AddCut(const RectPiece& c) { cuts.push_back(c); }
  // Merges touching cuts, splits the rectangle around every cut and gives
  // each remaining piece its interpolated corner values.
  void Subtract();
  // Live pieces in order; null at the end.
  const RectPiece* NextPiece();
};

class RectRegion {
 public:
  RectRegion() = default;
  // list 1, 2 or 3 appends a copy; list 0 clears all three.
  void Add(int list, const RectPiece& piece);
  void Clear();
  void Rewind();
  // The next live piece of list 1, 2 or 3, or null at the end.
  const RectPiece* Next(int list);
  // List 3 from lists 1 and 2.
  void Combine();
  size_t Size(int list) const { return (list >= 1 && list <= 3) ? lists_[list - 1].size() : 0; }

 private:
  std::vector<RectNode> lists_[3];
  size_t cursors_[3] = {};
};
