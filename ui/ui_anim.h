#pragma once
// The widgets' side of the animation end callbacks: a widget asks for the end
// of its sprite's animation and learns whether one will come, so that a
// picture without an animation for a state does not leave the widget waiting.
#include <cstdint>

struct Sprite;

// Queues the end callback of `kind` after the running tracks of the sprite's
// slots (children first, without the widget); true when one was queued for
// the sprite itself.
bool Ui_PlayEndCallback(Sprite* sprite, int32_t kind, void* widget, int32_t index);
// True when any animation slot of the sprite has a running track.
bool Ui_AnimRunning(const Sprite* sprite);
