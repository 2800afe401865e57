#pragma once
// The picture converter's PNG reader, on libpng: every colour type, bit depth
// and interlacing, with tRNS transparency, into BGRA. 16-bit samples keep
// their high byte.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/img_convert.h"

// True when the bytes start with the PNG signature.
bool ImgTool_IsPng(const std::vector<uint8_t>& bytes);

// False (with a message) for malformed files and sizes the game cannot hold.
bool ImgTool_ReadPng(const std::vector<uint8_t>& bytes, ImgPicture* out, std::string* error);
