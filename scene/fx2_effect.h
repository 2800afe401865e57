#pragma once
// The two-phase screen effect: between the captured old and new frames, a
// first shape brings the new picture in to half strength (value 128) over T
// ms; a second shape, started D ms after the start, adds the other half. The
// shapes: 1 uniform, 2 sweep left to right, 3 right to left, 4 top to bottom,
// 5 bottom to top (a 128-pixel soft band). Each frame is a RectRegion of
// rectangles with corner alphas drawn over the old frame.
//
// Independent of the transition type; returns at once while graphics are not
// up (start 0, step 1, end nothing). Main thread only.
#include <cstdint>

class RectRegion;

extern int32_t g_EffectInKind;
extern int32_t g_EffectOutKind;
extern int32_t g_EffectInTime;   // T
extern int32_t g_EffectEndTime;  // T + D
extern uint32_t g_EffectStart;
extern uint32_t g_EffectOutStart;

uint32_t Gfx_StartScreenEffect(int32_t inKind, int32_t outKind, int32_t inTime, int32_t outDelay, int32_t flags);
// 0 drawn, 1 done (nothing drawn). A total length of 0 or less is done at once.
int32_t Gfx_StepScreenEffect(uint32_t now);
void Gfx_EndScreenEffect();

// Enters a shape's rectangles for time P of a phase of length T into a list
// of the region (tiles of the new frame, values 0..128). Kinds outside 1..5
// enter nothing; T <= 0 counts as a finished phase.
void Fx2_AddShape(RectRegion* region, int list, int32_t kind, int32_t P, int32_t T);
// Every tile whole at one value.
void Fx2_AddWhole(RectRegion* region, int list, float value);
// Lists 1 and 2 of the frame at time now, combined (what a step draws).
void Fx2_BuildFrame(RectRegion* region, uint32_t now);
