#include "platform/plat_text.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>

namespace {

// One converter pair per thread: iconv descriptors carry shift state and are
// not safe to share, and opening them per call is slow.
class CConverter {
 public:
  CConverter(const char* to, const char* from, bool utf8_source)
      : cd_(iconv_open(to, from)), utf8_source_(utf8_source) {}
  ~CConverter() {
    if (Ok()) iconv_close(cd_);
  }
  CConverter(const CConverter&) = delete;
  CConverter& operator=(const CConverter&) = delete;

  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the whole input. With replacement empty, any bad unit fails the
  // call; otherwise the unit is skipped and the replacement written instead.
  bool Run(std::string_view in, std::string* out, std::string_view replacement) {
    if (!Ok()) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string result;
    result.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    size_t used = 0;
    while (src_left > 0) {
      char* dst = result.data() + used;
      size_t dst_left = result.size() - used;
      size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
      used = result.size() - dst_left;
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        result.resize(result.size() * 2);
        continue;
      }
      if (errno != EILSEQ && errno != EINVAL) return false;
      if (replacement.empty()) return false;
      if (result.size() - used < replacement.size() + 8) result.resize(result.size() * 2 + replacement.size());
      std::memcpy(result.data() + used, replacement.data(), replacement.size());
      used += replacement.size();
      // Skip one byte: a broken double-byte pair then costs its lead byte only,
      // so a valid character right after it is not swallowed.
      ++src;
      --src_left;
      // A UTF-8 character is one unit: drop its continuation bytes with it.
      while (utf8_source_ && src_left > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80) {
        ++src;
        --src_left;
      }
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any pending shift state (none for these encodings, but cheap).
    for (;;) {
      char* dst = result.data() + used;
      size_t dst_left = result.size() - used;
      size_t r = iconv(cd_, nullptr, nullptr, &dst, &dst_left);
      used = result.size() - dst_left;
      if (r != static_cast<size_t>(-1)) break;
      if (errno != E2BIG) return false;
      result.resize(result.size() * 2);
    }
    result.resize(used);
    *out = std::move(result);
    return true;
  }

 private:
  iconv_t cd_;
  bool utf8_source_;
};

CConverter& ToUtf8() {
  thread_local CConverter c("UTF-8", "CP932", false);
  return c;
}

CConverter& ToSjis() {
  thread_local CConverter c("CP932", "UTF-8", true);
  return c;
}

// Plain ASCII is the same in both encodings; most file names and keys are.
bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string AsciiOnly(std::string_view s, std::string_view replacement) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      out.append(replacement);
  }
  return out;
}

}  // namespace

bool Plat_SjisToUtf8(std::string_view sjis, std::string* out) {
  if (IsAscii(sjis)) {
    out->assign(sjis);
    return true;
  }
  return ToUtf8().Run(sjis, out, {});
}

bool Plat_Utf8ToSjis(std::string_view utf8, std::string* out) {
  if (IsAscii(utf8)) {
    out->assign(utf8);
    return true;
  }
  return ToSjis().Run(utf8, out, {});
}

std::string Plat_SjisToUtf8Lenient(std::string_view sjis) {
  std::string out;
  if (IsAscii(sjis)) return std::string(sjis);
  if (!ToUtf8().Run(sjis, &out, "\xEF\xBF\xBD")) out = AsciiOnly(sjis, "\xEF\xBF\xBD");
  return out;
}

std::string Plat_Utf8ToSjisLenient(std::string_view utf8) {
  std::string out;
  if (IsAscii(utf8)) return std::string(utf8);
  if (!ToSjis().Run(utf8, &out, "?")) out = AsciiOnly(utf8, "?");
  return out;
}
