// The backlog's save blocks: the entry block (with its text records) and the
// layout block. A block the reader takes gives entries whose records read and
// measure within the entry height, and saves to a block it takes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/fuzz/fuzz_common.h"
#include "text/backlog_log.h"
#include "text/tlayer_layer.h"

namespace {

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A text record as the text layers write it: header, text, ruby section.
std::vector<uint8_t> Record(const char* text, bool ruby) {
  std::vector<uint8_t> r;
  const uint32_t n = static_cast<uint32_t>(std::strlen(text));
  PutU32(r, 20);
  PutU32(r, 1);
  PutU32(r, 24);
  PutU32(r, n);
  PutU32(r, n);
  PutU32(r, ruby ? 24 + n : 0);
  r.insert(r.end(), text, text + n);
  if (ruby) {
    PutU32(r, 1);      // one ruby glyph
    PutU32(r, 8);      // ruby size
    PutU32(r, 9);      // font kind
    PutU32(r, 10);     // ruby offset
    PutU32(r, 0);
    PutU32(r, 0x82A0);  // code
    PutU32(r, 150);     // position
    for (int k = 0; k < 4; ++k) PutU32(r, 0xFFFFFF);
    for (int k = 0; k < 6; ++k) PutU32(r, 0);
  }
  return r;
}

std::vector<uint8_t> ValidEntries() {
  const std::vector<uint8_t> name = Record("Ann", false), text = Record("Hello there", true);
  std::vector<uint8_t> b;
  PutU32(b, 2);
  for (int e = 0; e < 2; ++e) {
    const std::vector<uint8_t>& nm = e == 0 ? name : std::vector<uint8_t>{};
    PutU32(b, static_cast<uint32_t>(text.size()));
    PutU32(b, static_cast<uint32_t>(nm.size()));
    for (int w = 2; w < 26; ++w) PutU32(b, w == 8 ? 1 : w == 9 ? 3 : 0);  // a voice count and id
    b.insert(b.end(), nm.begin(), nm.end());
    b.insert(b.end(), text.begin(), text.end());
  }
  return b;
}

std::vector<uint8_t> Serialized() {
  std::vector<uint8_t> out(Log_Serialize(nullptr, 0));
  if (!out.empty()) out.resize(Log_Serialize(out.data(), static_cast<uint32_t>(out.size())));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Log_Init(0);
  if (!ready || size == 0 || size > (1u << 20)) return 0;
  if (data[0] & 0x80) {
    Log_Init(0);
    std::vector<uint8_t> valid(kLogLayoutBlockBytes);
    Log_SaveLayoutBlock(valid.data(), static_cast<uint32_t>(valid.size()));
    const std::vector<uint8_t> in = fuzzing::Input(data + 1, size - 1, valid);
    if (Log_LoadLayoutBlock(in.data(), static_cast<uint32_t>(in.size()))) {
      BacklogEntry e;
      e.text = Record("text", true);
      fuzzing::Require(Log_MeasureEntry(e) <= kLogMaxEntryHeight);
    }
    return 0;
  }
  Log_Init(0);
  const std::vector<uint8_t> in = fuzzing::Input(data + 1, size - 1, ValidEntries());
  const uint32_t used = Log_Deserialize(in.data(), static_cast<uint32_t>(in.size()));
  fuzzing::Require(used <= in.size());
  if (!used) return 0;
  for (const BacklogEntry* e = g_Backlog->Oldest(); e; e = e->newer) {
    LayerTextRecordView v;
    fuzzing::Require(Txt_ReadLayerTextRecord(e->text.data(), e->text.size(), &v));
    fuzzing::Require(e->height <= kLogMaxEntryHeight);
    if (e == g_Backlog->Newest()) break;
  }
  const std::vector<uint8_t> again = Serialized();
  fuzzing::Require(Log_Deserialize(again.data(), static_cast<uint32_t>(again.size())) == again.size());
  fuzzing::Require(Serialized() == again);
  return 0;
}
