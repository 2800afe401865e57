#pragma once
// Pictures drawn from a recipe: plain system pictures (a dialog's window, its
// buttons, its message lines) made from a readable text form, so that a demo
// keeps the words of its pictures in its sources.
//
// Recipe, one statement a line; '#' starts a comment outside quotes:
//   size W H                       a transparent W x H picture (the first statement)
//   fill X Y W H AARRGGBB          a rectangle of one colour (replaces what is there)
//   frame X Y W H T AARRGGBB       a border T pixels wide inside the rectangle
//   text X Y SIZE AARRGGBB "..."   a line of UTF-8 text in the Gothic face, SIZE
//                                  pixels high, its top-left corner at X, Y
//   ctext X Y W SIZE AARRGGBB "..."  the same, centred in the W pixels from X
// Text is drawn over the picture with its coverage as alpha; a character
// Shift-JIS does not have is an error. Everything is clipped to the picture.
#include <string>

#include "tools/img_convert.h"

namespace Tool {

// False with "line N: reason" in *error on bad input.
bool PicRecipe_Draw(const std::string& recipe, ImgPicture* out, std::string* error);

}  // namespace Tool
