#pragma once
// Rule-image mix of two frames (rule-image screen transitions): each pixel
// switches from the old to the new frame once the sweeping threshold of the
// progress passes the rule pixel's blue byte, eased over about 128 values.
#include <cstddef>
#include <cstdint>

inline constexpr int kPixRuleLevels = 256;

// The 256 x 256 mix table, row = progress, column = rule value; built once
// on first use (safe from any thread).
const uint8_t* Pix_RuleMixTable();

// old, new, rule and out share the origin (x, y) and the row pitch in bytes;
// progress is clamped to 0..255. The alpha byte of out is left as it was.
void Pix_RuleBlend(const uint32_t* oldFrame, const uint32_t* newFrame, const uint32_t* rule, uint32_t* out, int x,
                   int y, int width, int height, int pitch, int progress);
// The same with the output elsewhere: out is where pixel (x, y) goes, its
// rows outPitch bytes apart (a texture's rows, say).
void Pix_RuleBlendTo(const uint32_t* oldFrame, const uint32_t* newFrame, const uint32_t* rule, int x, int y, int width,
                     int height, int pitch, uint32_t* out, int outPitch, int progress);
// One output of a mix made in whole frame rows: the frame rectangle
// [left, right) x [top, bottom) it takes, written with pixel (left, top) at
// out and its rows outPitch bytes apart (a tile texture's texels, say).
struct PixRulePiece {
  int left, top, right, bottom;
  uint32_t* out;
  int outPitch;
};
// The mix of frame rows [top, bottom) (old, new and rule at the frame's
// origin, rows pitch bytes apart) into the pieces that take them: row by row,
// each row's pieces in turn, so the three pictures are read along whole rows
// however short the pieces are. Pieces may overlap (each gets its own copy);
// each piece's pixels are those Pix_RuleBlendTo writes for its rectangle.
void Pix_RuleBlendPieces(const uint32_t* oldFrame, const uint32_t* newFrame, const uint32_t* rule, int pitch, int top,
                         int bottom, const PixRulePiece* pieces, int count, int progress);
// The same with the rule as its values (each rule pixel's low byte, one byte
// a pixel, rows valuePitch bytes apart): a quarter of the rule's reads.
void Pix_RuleBlendPiecesOfValues(const uint32_t* oldFrame, const uint32_t* newFrame, const uint8_t* values, int pitch,
                                 int valuePitch, int top, int bottom, const PixRulePiece* pieces, int count,
                                 int progress);
// A rule's values for the form above: each of count pixels' low byte.
void Pix_RuleValues(const uint32_t* rule, size_t count, uint8_t* values);
// The plain reference the fast path is tested against.
void Pix_RuleBlendRef(const uint32_t* oldFrame, const uint32_t* newFrame, const uint32_t* rule, uint32_t* out, int x,
                      int y, int width, int height, int pitch, int progress);
