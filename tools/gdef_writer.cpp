/*
 * Turns text graphic definitions into the image of a binary table and reads the names back out of
 * such an image. GraphicBin_CollectSources loads files into sources, and GraphicBin_Build parses
 * these in the given order, writing one fixed-size record for each behind the header.
 * GraphicBin_Lint goes through a source's text line by line and reports without stopping anything,
 * while the other three return false with a message through Fail. No state is kept between calls.
 */
#include "tools/gdef_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/base/def_parser.h"
#include "core/base/def_records.h"
#include "graphics/gdef_format.h"
#include "platform/plat_text.h"
#include "tools/tool_common.h"

namespace fs = std::filesystem;

namespace Tool {
namespace {

// Upper-cases ASCII letters in a Shift-JIS string. The second byte of a two-byte character can
// have the value of a lower-case letter, so it is passed over: in 0x83 0x61 the 0x61 is not an 'a'
// and stays.
std::string UpperAscii(const std::string& s) {
  std::string out = s;
  bool trail = false;
  for (char& c : out) {
    // Plain char may be signed, which would make the lead-byte comparisons below fail.
    const auto u = static_cast<uint8_t>(c);
    if (trail) {
      trail = false;
      continue;
    }
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    trail = (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
  }
  return out;
}

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

bool GraphicBin_Build(const std::vector<GraphicDefSource>& sources, std::vector<uint8_t>* out, std::string* error) {
  if (!out) return Fail(error, "no output");
  // The image is built locally and swapped into *out at the end, so a failed build leaves the
  // caller's data alone. Starting from zeros gives unset header bytes a fixed value.
  std::vector<uint8_t> image(kGraphicBinHeaderSize + sources.size() * kGraphicDefSize, 0);
  std::memcpy(image.data(), kGraphicBinMagic, sizeof kGraphicBinMagic);
  PutU32(image, kGraphicBinVersionOffset, kGraphicBinVersion);
  PutU32(image, kGraphicBinCountOffset, uint32_t(sources.size()));
  std::vector<std::string> seen;
  auto def = std::make_unique<GraphicDef>();
  for (size_t i = 0; i < sources.size(); ++i) {
    const GraphicDefSource& s = sources[i];
    // The name must leave room for a closing zero in the record, and a zero inside it would cut it
    // short on reading.
    if (s.name.empty() || s.name.size() >= sizeof def->defName || s.name.find('\0') != std::string::npos)
      return Fail(error, "definition name \"" + s.name + "\" must be 1 to 31 bytes");
    const std::string key = UpperAscii(s.name);
    if (std::find(seen.begin(), seen.end(), key) != seen.end())
      return Fail(error, "definition \"" + s.name + "\" is given twice");
    seen.push_back(key);
    if (!Def_ParseGraphicDefinition(s.text.c_str(), def.get()))
      return Fail(error, (s.path.empty() ? "" : s.path + ": ") + "definition \"" + s.name + "\" does not parse");
    // Set after parsing, so the source's name wins over anything the parser left there. Clearing
    // the whole field first keeps the tail of a longer earlier name out of the record, as def is
    // reused.
    std::memset(def->defName, 0, sizeof def->defName);
    std::memcpy(def->defName, s.name.data(), s.name.size());
    Def_WriteGraphicDef(*def, image.data() + kGraphicBinHeaderSize + i * kGraphicDefSize);
  }
  out->swap(image);
  return true;
}

std::vector<std::string> GraphicBin_Lint(const GraphicDefSource& source) {
  std::vector<std::string> out;
  const std::string where = (source.path.empty() ? source.name : source.path) + ": line ";
  size_t at = 0;
  // The line number advances in the loop header, so blank and comment lines skipped by continue
  // still count.
  for (int line = 1; at < source.text.size(); ++line) {
    size_t end = source.text.find('\n', at);
    // The last line may lack a newline; at then moves past the end of the text and the loop stops.
    if (end == std::string::npos) end = source.text.size();
    std::string text = source.text.substr(at, end - at);
    at = end + 1;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos || text[first] == ';') continue;
    const size_t keyEnd = text.find_first_of(" \t=", first);
    const std::string key = text.substr(first, keyEnd == std::string::npos ? std::string::npos : keyEnd - first);
    // The look-up gives a position counted from 1, with 0 for an unknown key, hence the k - 1
    // below.
    const int k = Def_LookupKey(key.c_str());
    if (k == 0) {
      out.push_back(where + std::to_string(line) + ": unknown key \"" + key + "\" (the game passes over this line)");
    } else if (std::strlen(DefKeyTable[k - 1]) != key.size()) {
      // The look-up can match a word whose length differs from the table's key, so the message
      // shows which key will really be set.
      out.push_back(where + std::to_string(line) + ": \"" + key + "\" is read as the key \"" + DefKeyTable[k - 1] +
                    "\"");
    } else if (text.find('=', first) == std::string::npos) {
      out.push_back(where + std::to_string(line) + ": \"" + key + "\" has no \"=\" (the game passes over this line)");
    }
  }
  return out;
}

bool GraphicBin_List(const uint8_t* data, size_t size, std::vector<std::string>* names, std::string* error) {
  if (!data || size < kGraphicBinHeaderSize) return Fail(error, "shorter than the 16-byte header");
  // Assembled byte by byte, low byte first, so neither the host's byte order nor the alignment of
  // data matters.
  const uint32_t count = uint32_t(data[12]) | uint32_t(data[13]) << 8 | uint32_t(data[14]) << 16 |
                         uint32_t(data[15]) << 24;
  // Dividing the space that is left avoids the overflow that multiplying a huge count could cause.
  // Extra bytes after the records are accepted.
  if (count > (size - kGraphicBinHeaderSize) / kGraphicDefSize)
    return Fail(error, "holds fewer records than its count " + std::to_string(count));
  names->clear();
  for (uint32_t i = 0; i < count; ++i) {
    const auto* field =
        reinterpret_cast<const char*>(data + kGraphicBinHeaderSize + size_t(i) * kGraphicDefSize + kGraphicDefNameOffset);
    // strnlen stops at the field's end, so a name that fills it without a closing zero is read
    // correctly.
    names->emplace_back(field, strnlen(field, kGraphicDefNameSize));
  }
  return true;
}

bool GraphicBin_CollectSources(const std::vector<std::string>& paths, std::vector<GraphicDefSource>* out,
                               std::string* error) {
  // Appends to *out, which is not cleared first; after a failure the sources read so far remain in
  // it.
  auto add = [&](const fs::path& file) {
    std::vector<unsigned char> bytes;
    if (!ReadFile(file.string(), bytes)) return Fail(error, "cannot read " + file.string());
    GraphicDefSource s;
    const std::string stem = file.stem().string();
    const bool ascii = std::all_of(stem.begin(), stem.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
    // If the conversion to Shift-JIS fails, the name falls back to the file name's own bytes.
    if (ascii || !Plat_Utf8ToSjis(stem, &s.name)) s.name = stem;
    s.text.assign(bytes.begin(), bytes.end());
    s.path = file.string();
    out->push_back(std::move(s));
    return true;
  };
  for (const std::string& p : paths) {
    std::error_code ec;
    // A path that does not exist is not a directory either, so it goes to add and is reported as
    // unreadable.
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> files;
      for (const auto& d : fs::directory_iterator(p, ec)) {
        std::string ext = d.path().extension().string();
        // Setting bit 0x20 lower-cases ASCII letters and leaves the dot as it is, so ".DEF"
        // matches too.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return char(c | 0x20); });
        if (d.is_regular_file(ec) && ext == kGraphicDefExtension) files.push_back(d.path());
      }
      if (ec) return Fail(error, "cannot list " + p);
      // A directory is listed in no fixed order; sorting makes the record order repeatable.
      std::sort(files.begin(), files.end());
      for (const auto& f : files)
        if (!add(f)) return false;
    } else if (!add(p)) {
      return false;
    }
  }
  return true;
}

}  // namespace Tool
