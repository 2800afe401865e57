// Rectangle regions with corner values (see the header).
#include "scene/fx2_region.h"

#include <algorithm>

namespace {
// Adds two lists of rectangles with corner values into a third. Combine records every overlap
// between lists 1 and 2 as a summed rectangle and as a cut on both sources; Subtract then splits
// each source around its cuts, and the remaining pieces join list 3 with their own values. Combine
// appends and does not empty list 3, so a region is filled and combined once, then read with Next
// after a Rewind.
constexpr float kValueCap = 255.0f;
}

float Rect_ValueAt(const RectPiece& s, float x, float y) {
  const float w = s.right - s.left, h = s.bottom - s.top;
  // A rectangle without width or height takes the value of its left or top edge instead of
  // dividing by zero. Otherwise this is bilinear: with 0 at the left corners and 128 at the right,
  // the middle gives 64.
  const float a = w != 0 ? (x - s.left) / w : 0.0f;
  const float b = h != 0 ? (y - s.top) / h : 0.0f;
  const float top = s.valueTL + a * (s.valueTR - s.valueTL);
  const float bottom = s.valueBL + a * (s.valueBR - s.valueBL);
  return top + b * (bottom - top);
}

void Rect_InterpolateCorners(const RectPiece& source, RectPiece* t) {
  t->valueTL = Rect_ValueAt(source, t->left, t->top);
  t->valueTR = Rect_ValueAt(source, t->right, t->top);
  t->valueBL = Rect_ValueAt(source, t->left, t->bottom);
  t->valueBR = Rect_ValueAt(source, t->right, t->bottom);
}

bool Rect_Overlaps(const RectPiece& a, const RectPiece& b) {
  // The comparisons are strict, so 0..10 and 10..20 only touch and do not overlap; no empty pieces
  // arise from shared edges.
  return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

void RectNode::Subtract() {
  // 1. Merge cuts that share an extent and touch, until nothing merges.
  bool merged = true;
  // A grown cut may now line up with one already passed, hence another round after each change.
  while (merged) {
    merged = false;
    for (size_t i = 0; i < cuts.size(); ++i) {
      for (size_t j = i + 1; j < cuts.size();) {
        RectPiece& p = cuts[i];
        const RectPiece& q = cuts[j];
        // Cuts must match exactly on one axis and touch or overlap on the other: 0..10 and 10..20
        // in y with equal sides become 0..20.
        if (p.left == q.left && p.right == q.right && q.top <= p.bottom && q.bottom >= p.top) {
          p.top = std::min(p.top, q.top);
          p.bottom = std::max(p.bottom, q.bottom);
        } else if (p.top == q.top && p.bottom == q.bottom && q.right >= p.left && q.left <= p.right) {
          p.left = std::min(p.left, q.left);
          p.right = std::max(p.right, q.right);
        } else {
          ++j;
          continue;
        }
        // Erasing moves the next cut into place j, so j stays. It must come last, as q refers to
        // the erased element.
        cuts.erase(cuts.begin() + std::ptrdiff_t(j));
        merged = true;
      }
    }
  }
  // 2. Split the rectangle around every cut.
  pieces.clear();
  pieces.push_back(Slot{piece, false});
  for (const RectPiece& c : cuts) {
    for (size_t k = 0; k < pieces.size(); ++k) {
      if (pieces[k].removed || !Rect_Overlaps(pieces[k].piece, c)) continue;
      // A copy, because the insert below can move the vector's storage.
      const RectPiece s = pieces[k].piece;
      pieces[k].removed = true;
      std::vector<Slot> parts;
      auto add = [&](float l, float t, float r, float b) {
        RectPiece n = s;
        n.left = l, n.top = t, n.right = r, n.bottom = b;
        parts.push_back(Slot{n, false});
      };
      // The side strips take the full height and the top and bottom ones just the middle width, so
      // no parts overlap. A 0..100 square with a 40..60 cut gives strips 0..40 and 60..100, plus
      // two blocks 20 wide and 40 high. A cut covering the whole piece leaves none.
      if (s.left < c.left) add(s.left, s.top, c.left, s.bottom);
      if (s.right > c.right) add(c.right, s.top, s.right, s.bottom);
      const float ml = std::max(s.left, c.left), mr = std::min(s.right, c.right);
      if (s.top < c.top) add(ml, s.top, mr, c.top);
      if (s.bottom > c.bottom) add(ml, c.bottom, mr, s.bottom);
      pieces.insert(pieces.begin() + std::ptrdiff_t(k + 1), parts.begin(), parts.end());
      // The new parts lie outside this cut, so they are skipped; later cuts still test them.
      k += parts.size();
    }
  }
  // 3. Corner values from the whole rectangle's.
  for (Slot& s : pieces) Rect_InterpolateCorners(piece, &s.piece);
  cursor = 0;
}

const RectPiece* RectNode::NextPiece() {
  while (cursor < pieces.size()) {
    const Slot& s = pieces[cursor++];
    if (!s.removed) return &s.piece;
  }
  return nullptr;
}

void RectRegion::Add(int list, const RectPiece& piece) {
  if (list == 0) {
    Clear();
    return;
  }
  if (list < 1 || list > 3) return;
  lists_[list - 1].emplace_back(piece);
}

void RectRegion::Clear() {
  for (auto& l : lists_) l.clear();
  Rewind();
}

void RectRegion::Rewind() {
  for (auto& c : cursors_) c = 0;
}

const RectPiece* RectRegion::Next(int list) {
  if (list < 1 || list > 3) return nullptr;
  std::vector<RectNode>& l = lists_[list - 1];
  size_t& c = cursors_[list - 1];
  while (c < l.size()) {
    RectNode& n = l[c++];
    if (!n.removed) return &n.piece;
  }
  return nullptr;
}

void RectRegion::Combine() {
  std::vector<RectNode>& a = lists_[0];
  std::vector<RectNode>& b = lists_[1];
  std::vector<RectNode>& out = lists_[2];
  for (RectNode& na : a) {
    for (RectNode& nb : b) {
      if (!Rect_Overlaps(na.piece, nb.piece)) continue;
      // Texture and tile come from the list 2 piece. The screen effect cuts both lists along one
      // tile grid, so overlapping pieces there share a tile.
      RectPiece i = nb.piece;
      i.left = std::max(na.piece.left, nb.piece.left);
      i.top = std::max(na.piece.top, nb.piece.top);
      i.right = std::min(na.piece.right, nb.piece.right);
      i.bottom = std::min(na.piece.bottom, nb.piece.bottom);
      RectPiece va = i, vb = i;
      Rect_InterpolateCorners(na.piece, &va);
      Rect_InterpolateCorners(nb.piece, &vb);
      // Two full halves make 256, and the cap of 255 keeps the sum within an alpha byte.
      i.valueTL = std::min(kValueCap, va.valueTL + vb.valueTL);
      i.valueTR = std::min(kValueCap, va.valueTR + vb.valueTR);
      i.valueBL = std::min(kValueCap, va.valueBL + vb.valueBL);
      i.valueBR = std::min(kValueCap, va.valueBR + vb.valueBR);
      out.emplace_back(i);
      // Cutting the area out of both sources leaves the summed rectangle as the one piece that
      // covers it in list 3.
      na.AddCut(i);
      nb.AddCut(i);
    }
  }
  for (std::vector<RectNode>* l : {&a, &b}) {
    for (RectNode& n : *l) {
      n.Subtract();
      while (const RectPiece* p = n.NextPiece()) out.emplace_back(*p);
    }
  }
}
