#pragma once
// Shift-JIS (code page 932) <-> UTF-8 conversion.
//
// Every text the game shows or stores is Shift-JIS; the desktop (window
// captions, message boxes, stderr) and fontconfig speak UTF-8. These are the
// only two doors between the two encodings. Safe to call from any thread.
//
// The strict forms fail (return false, *out untouched) on a byte sequence the
// source encoding does not define or a character the target cannot hold; the
// lenient forms never fail and put a replacement in place of each bad unit
// ("?" toward Shift-JIS, U+FFFD toward UTF-8), so a damaged text still shows.
#include <string>
#include <string_view>

bool Plat_SjisToUtf8(std::string_view sjis, std::string* out);
bool Plat_Utf8ToSjis(std::string_view utf8, std::string* out);

std::string Plat_SjisToUtf8Lenient(std::string_view sjis);
std::string Plat_Utf8ToSjisLenient(std::string_view utf8);

// Shorthand for source literals: the system's own Japanese texts are written in
// the source as UTF-8 and turned into their Shift-JIS bytes here.
inline std::string SJIS(std::string_view utf8) { return Plat_Utf8ToSjisLenient(utf8); }
