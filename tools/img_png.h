#pragma once
// A small PNG reader for the picture converter, so that ordinary pictures
// can be turned into game images without extra libraries: every colour type
// and bit depth of non-interlaced PNG files, with tRNS transparency. 16-bit
// samples keep their high byte.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/img_convert.h"

// True when the bytes start with the PNG signature.
bool ImgTool_IsPng(const std::vector<uint8_t>& bytes);

// False (with a message) for malformed or unsupported (interlaced) files.
bool ImgTool_ReadPng(const std::vector<uint8_t>& bytes, ImgPicture* out, std::string* error);

// Raw DEFLATE (RFC 1951) into out, at most maxOut bytes; false when the
// stream is malformed or would exceed maxOut.
bool ImgTool_Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>* out, size_t maxOut);
