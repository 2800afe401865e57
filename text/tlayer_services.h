#pragma once
// The message window's own text layers (MsgWinServices::createLayer): white
// text with a blue outline, registered under owner key 0 as system layers.
#include <cstdint>

struct TextLayer;
struct MsgWinLayerLayout;

// A registered layer from the slot's layout in the font kind; null on failure.
TextLayer* Txt_CreateMessageWindowLayer(const MsgWinLayerLayout& layout, int32_t fontKind);
