// ANM writer and lister.
#include "tools/anm_writer.h"

#include <cstring>
#include <map>
#include <sstream>

#include "scene/anm_format.h"
#include "tools/tool_common.h"

namespace Tool {
namespace {

// Translates between a line-based text form of an animation script and its binary file. Compiling
// reads the lines once, collecting entries, section targets, labels and commands while a running
// offset records where each command will land, and only then writes the bytes, so a name may be
// used before it is defined. Dumping walks the binary with bounds-checked reads and lists the
// commands reached from each section. Both directions share one mnemonic table and take operand
// counts from Anm_CommandSize.
struct Mnemonic {
  const char* name;
  uint32_t word;
};

// Searched from the top in both directions, so the first match wins. A command absent here is
// rejected when compiling and ends the track when dumping.
const Mnemonic kMnemonics[] = {
    {"end", kAnmEnd},
    {"end1", kAnmEndAlt},
    {"jump", kAnmJump},
    {"restart", kAnmRestart},
    {"rjump", kAnmRandomJump},
    {"wait", kAnmWait},
    {"copy", kAnmCopyRectYield},
    {"move", kAnmMoveBy},
    {"scale", kAnmScaleBy},
    {"rotate", kAnmRotateBy},
    {"fork", kAnmForkYield},
    {"yield", kAnmYield},
    {"alpha", kAnmAlphaBy},
    {"accel", kAnmAccelMove},
    {"circle", kAnmCircleMove},
    {"create", kAnmCreateYield},
    {"se", kAnmPlaySe},
    {"voice", kAnmPlayVoice},
    {"yield18", kAnmYieldArg},
    {"delete", kAnmDeleteSprite},
    {"yield20", kAnmYield20},
    {"yield21", kAnmYield21},
    {"delchildren", kAnmDeleteChildren},
    {"show", kAnmShow},
    {"copyc", kAnmCopyRect},
    {"rotxyz", kAnmRotateXYZBy},
    {"src", kAnmSetSrcOffset},
    {"waitshown", kAnmWaitShown},
    {"createc", kAnmCreate},
    {"forkc", kAnmFork},
    {"shake", kAnmShake},
    {"accelto", kAnmAccelMoveTo},
    {"arc", kAnmArcMove},
    {"scalearea", kAnmScaleAreaBy},
    {"scalex", kAnmScaleXBy},
    {"scaley", kAnmScaleYBy},
    {"bezier2", kAnmBezier2},
    {"bezier3", kAnmBezier3},
    {"rgb", kAnmColourBy},
    {"scalexy", kAnmScaleXYBy},
    {"sysvoice", kAnmPlaySystemVoice},
    {"blend", kAnmBlendRectYield},
    {"blendc", kAnmBlendRect},
    {"raster", kAnmRasterBy},
    {"waittick", kAnmWaitTick},
    {"clip", kAnmClipBy},
    {"bgm", kAnmChangeBgm},
    {"nop", kAnmNop},
    {"movediv", kAnmMoveByDiv},
    {"scroll", kAnmScroll},
    {"setprops", kAnmSetProps},
    {"skip", kAnmSkipBlock},
    {"waitflag", kAnmWaitFlag},
};

const Mnemonic* FindMnemonic(const std::string& name) {
  for (const Mnemonic& m : kMnemonics)
    if (name == m.name) return &m;
  return nullptr;
}

// Splits a line into tokens; a double-quoted token keeps its spaces.
bool Tokenise(const std::string& line, std::vector<std::string>& out, std::string* why) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Comment characters count only where a token would begin: "wait #x" drops the rest of the
    // line, while "a#b" stays one token because the scan below stops only at blanks.
    if (c == '#' || c == ';') break;
    if (c == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string::npos) {
        *why = "unterminated string";
        return false;
      }
      // The opening quote stays on the token as the mark IsString looks for, and the closing one
      // is dropped. The compiler strips the mark with substr(1).
      out.push_back("\"" + line.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return true;
}

bool IsString(const std::string& t) { return !t.empty() && t[0] == '"'; }

struct Entry {
  uint8_t slotByte;
  std::string name;
};
// Words stay as text because a label may be defined further down. The line number is kept so that
// errors found while writing still point at the source.
struct Item {  // one command or raw-word statement of a stream
  int line;
  size_t stream;
  std::vector<std::string> words;  // numbers or labels
  uint32_t offset;                 // from the start of the file
};
struct Label {
  size_t stream;
  uint32_t offset;  // from the start of the file
};
// The offset is the origin that label operands of this stream are measured from.
struct Stream {
  std::string name;
  uint32_t offset;
};

}  // namespace

const char* AnmText_Mnemonic(uint32_t word) {
  for (const Mnemonic& m : kMnemonics)
    if (m.word == word) return m.name;
  return nullptr;
}

// Returns false at the first error, with the message in error when that is not null.
bool AnmText_Compile(const std::string& text, std::vector<uint8_t>& out, std::string* error) {
  std::string why;
  int lineNo = 0;
  // Reads lineNo by reference, so the writing pass sets lineNo back to the line it is handling
  // before it can fail.
  auto fail = [&](const std::string& msg) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + msg;
    return false;
  };
  int version = 0;
  std::vector<Entry> entries;
  // Negative means no count line was given, and the real number of entries is written.
  int64_t countOverride = -1;
  // A later section line for the same index replaces the earlier one.
  std::map<uint32_t, std::pair<std::string, int>> sectionRefs;  // index -> (target, line)
  std::vector<Stream> streams;
  std::vector<Item> items;
  std::map<std::string, Label> labels;
  uint32_t pos = 0;  // offset inside the stream area, fixed up once the header size is known

  std::istringstream in(text);
  std::string line;
  std::vector<std::string> tok;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!Tokenise(line, tok, &why)) return fail(why);
    if (tok.empty()) continue;
    const std::string& head = tok[0];
    // The version has to come first because the section check below depends on it.
    if (version == 0 && head != "anm") return fail("the file must start with 'anm VERSION'");
    if (head == "anm") {
      int64_t v;
      if (version != 0) return fail("version given twice");
      if (tok.size() != 2 || !ParseInt(tok[1], &v) || v < kAnmMinVersion || v > kAnmMaxVersion)
        return fail("version must be 1 to 4");
      version = int(v);
    } else if (head == "image" || head == "name" || head == "entry") {
      int64_t v;
      if (tok.size() != 3 || !ParseInt(tok[1], &v) || !IsString(tok[2]))
        return fail(head + " takes a number and a quoted name");
      if (head != "entry" && (v < 0 || v >= int64_t(kAnmSlots))) return fail("slot must be 0 to 9");
      if (v < 0 || v > 255) return fail("slot byte must be 0 to 255");
      std::string name = tok[2].substr(1);
      // Leaves at least one zero byte after the name in its fixed-size field.
      if (name.size() > kAnmEntryNameBytes - 1) return fail("name longer than 30 bytes");
      uint8_t slotByte = uint8_t(v);
      if (head == "name") slotByte |= kAnmNameOnlyBase;
      entries.push_back({slotByte, name});
    } else if (head == "count") {
      if (tok.size() != 2 || !ParseInt(tok[1], &countOverride) || countOverride < 0)
        return fail("count takes a number");
    } else if (head == "section") {
      int64_t idx;
      if (tok.size() != 3 || !ParseInt(tok[1], &idx)) return fail("section takes an index and a target");
      if (idx < 0 || uint32_t(idx) >= Anm_SectionCount(version))
        return fail("section index beyond this version's sections");
      sectionRefs[uint32_t(idx)] = {tok[2], lineNo};
    } else if (head == "stream") {
      if (tok.size() != 2) return fail("stream takes a name");
      // Streams and labels share one set of names, which lets a section target either kind.
      if (labels.count(tok[1])) return fail("name used twice: " + tok[1]);
      streams.push_back({tok[1], pos});
      labels[tok[1]] = {streams.size() - 1, pos};
    } else if (head.size() > 1 && head.back() == ':' && tok.size() == 1) {
      if (streams.empty()) return fail("label outside a stream");
      const std::string name = head.substr(0, head.size() - 1);
      if (labels.count(name)) return fail("name used twice: " + name);
      labels[name] = {streams.size() - 1, pos};
    } else {
      if (streams.empty()) return fail("command outside a stream");
      Item item{lineNo, streams.size() - 1, {}, pos};
      if (head == "word") {
        if (tok.size() < 2) return fail("word takes at least one value");
        item.words.assign(tok.begin() + 1, tok.end());
      } else {
        const Mnemonic* m = FindMnemonic(head);
        if (!m) return fail("unknown command: " + head);
        // The size in bytes includes the command word itself, so a 12-byte command takes 12 / 4 -
        // 1 = 2 operands.
        const size_t operands = Anm_CommandSize(m->word) / 4 - 1;
        if (tok.size() - 1 != operands)
          return fail(head + " takes " + std::to_string(operands) + " operands");
        // Stored as decimal text so that the writing pass handles it like any other number.
        item.words.push_back(std::to_string(m->word));
        item.words.insert(item.words.end(), tok.begin() + 1, tok.end());
      }
      for (const std::string& w : item.words)
        if (IsString(w)) return fail("operands are numbers or labels");
      // Each word takes four bytes, so "word 1 2 3" moves pos on by 12.
      pos += uint32_t(item.words.size() * 4);
      items.push_back(std::move(item));
    }
  }
  if (version == 0) {
    lineNo = 0;
    return fail("empty input");
  }

  const uint32_t sections = Anm_SectionCount(version);
  // Uses the entries really written, not the count override. Each entry must come to
  // kAnmEntryBytes, one slot byte plus the name field, or every stream offset would be wrong.
  const uint32_t streamBase = Anm_EntriesOffset(version) + uint32_t(entries.size()) * kAnmEntryBytes;
  // Errors in the first pass leave out untouched. A failure after this point leaves it partly
  // filled, so its contents count only when true is returned.
  out.clear();
  for (char c : {'A', 'N', 'M', char('0' + version)}) out.push_back(uint8_t(c));
  AppendU32(out, countOverride >= 0 ? uint32_t(countOverride) : uint32_t(entries.size()));
  for (uint32_t s = 0; s < sections; ++s) {
    uint32_t off = 0;  // an unset section points at the magic, which ends a track at once
    auto it = sectionRefs.find(s);
    if (it != sectionRefs.end()) {
      lineNo = it->second.second;
      const std::string& target = it->second.first;
      int64_t raw;
      // An "@" target is a raw file offset written as given, without adding streamBase.
      if (target.size() > 1 && target[0] == '@') {
        if (!ParseInt(target.substr(1), &raw) || raw < 0) return fail("bad raw offset");
        off = uint32_t(raw);
      } else {
        auto l = labels.find(target);
        if (l == labels.end()) return fail("unknown stream or label: " + target);
        // Label offsets count from the start of the stream area, and sections need file offsets:
        // with a base of 100, a label at 8 gives 108.
        off = streamBase + l->second.offset;
      }
    }
    AppendU32(out, off);
  }
  for (const Entry& e : entries) {
    out.push_back(e.slotByte);
    char name[kAnmEntryNameBytes] = {};
    std::memcpy(name, e.name.data(), e.name.size());
    for (char c : name) out.push_back(uint8_t(c));
  }
  // Items are written in source order without padding, which is what makes the offsets recorded in
  // the first pass hold.
  for (const Item& item : items) {
    lineNo = item.line;
    for (const std::string& w : item.words) {
      int64_t v;
      // Numbers are tried first, so a label spelled like a number is never looked up here.
      if (ParseInt(w, &v)) {
        if (v < INT32_MIN) return fail("value out of range: " + w);
        // Negative values are stored in two's complement: -1 becomes 0xFFFFFFFF, which the dump
        // prints as -1 again through int32_t.
        AppendU32(out, uint32_t(v));
        continue;
      }
      auto l = labels.find(w);
      if (l == labels.end()) return fail("unknown label: " + w);
      // The stored operand is relative to its own stream's start, so it could not express a target
      // in another stream.
      if (l->second.stream != item.stream) return fail("label of another stream: " + w);
      // With the stream at 40 and the label at 56, the operand is 16.
      AppendU32(out, l->second.offset - streams[item.stream].offset);
    }
  }
  return true;
}

// Returns false and leaves out alone when the header is unusable. A damaged track is noted in the
// listing instead, and the dump still succeeds.
bool AnmText_Dump(const uint8_t* data, size_t size, std::string* out) {
  // Reads a little-endian word. Past the end it returns false and leaves the target unchanged,
  // which is why callers start from zero.
  auto u32 = [&](size_t off, uint32_t* v) {
    if (off + 4 > size) return false;
    *v = uint32_t(data[off]) | uint32_t(data[off + 1]) << 8 | uint32_t(data[off + 2]) << 16 |
         uint32_t(data[off + 3]) << 24;
    return true;
  };
  if (size < 8 || std::memcmp(data, "ANM", 3) != 0 || data[3] < '1' || data[3] > '4') return false;
  const int version = data[3] - '0';
  const uint32_t sections = Anm_SectionCount(version);
  // Also keeps size - first below from wrapping around.
  if (size < Anm_EntriesOffset(version)) return false;
  std::ostringstream o;
  o << "anm " << version << "\n";
  uint32_t count = 0;
  u32(4, &count);
  const size_t first = Anm_EntriesOffset(version);
  const size_t fit = (size - first) / kAnmEntryBytes;
  if (count > fit) o << "count " << count << "  # only " << fit << " entries fit in the file\n";
  for (size_t i = 0; i < count && i < fit; ++i) {
    const uint8_t* e = data + first + i * kAnmEntryBytes;
    // The extra byte ends a name that fills its whole field.
    char name[kAnmEntryNameBytes + 1] = {};
    std::memcpy(name, e + 1, kAnmEntryNameBytes);
    // Slot bytes that do not fit the image or name form are printed as a raw entry, so their value
    // is kept in full.
    if ((e[0] & kAnmSlotMask) < kAnmSlots && e[0] < 0x20)
      o << (e[0] < kAnmNameOnlyBase ? "image " : "name ") << int(e[0] & kAnmSlotMask);
    else
      o << "entry " << int(e[0]);
    o << " \"" << name << "\"\n";
  }
  for (uint32_t s = 0; s < sections; ++s) {
    uint32_t off = 0;
    u32(8 + 4 * s, &off);
    o << "section " << s << " @" << off << "\n";
  }
  for (uint32_t s = 0; s < sections; ++s) {
    uint32_t off = 0;
    u32(8 + 4 * s, &off);
    o << "# section " << s << " at " << off << "\n";
    size_t at = off;
    uint32_t word;
    while (u32(at, &word)) {
      const uint32_t cmdSize = Anm_CommandSize(word);
      const char* name = AnmText_Mnemonic(word);
      // A zero size has to stop the walk, since the position would otherwise never advance.
      if (!cmdSize || !name || at + cmdSize > size) {
        o << "  word " << word << "  # not a command (or cut short): the track ends here\n";
        break;
      }
      o << "  " << name;
      for (uint32_t k = 1; k < cmdSize / 4; ++k) {
        uint32_t v = 0;
        u32(at + 4 * k, &v);
        o << " " << int32_t(v);
      }
      o << "\n";
      // The stream goes on elsewhere (or nowhere) after these.
      if (word == kAnmEnd || word == kAnmEndAlt || word == kAnmJump || word == kAnmRestart) break;
      // Jumps are not followed. The position only moves forward, so a looping track still gives a
      // finite listing.
      at += cmdSize;
    }
  }
  *out = o.str();
  return true;
}

}  // namespace Tool
