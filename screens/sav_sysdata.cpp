// System data: layout, defaults, reading with its fallbacks, writing.
//
// [SECTION] layout and settings order   [SECTION] defaults
// [SECTION] reading                     [SECTION] writing
// [SECTION] flags                       [SECTION] cursor and voice table
#include "screens/sav_sysdata.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/base/cfg_config.h"
#include "core/base/sav_scramble.h"
#include "core/vm/vm_bytes.h"
#include "core/vm/vm_value.h"
#include "platform/plat_fs.h"
#include "screens/sav_folder.h"
#include "screens/sav_records.h"
#include "screens/sav_screen.h"
#include "screens/scr_services.h"

namespace {

// [SECTION] layout and settings order
struct Layout {
  uint32_t block[3];  // bank words, read flags, seen-file flags (bytes)
  // Exact flag counts. The blocks are rounded up to whole words, so bounds checks must use these
  // and not the block sizes.
  uint32_t readCount, fileCount;
  size_t Tail() const { return size_t{kSysDataHeaderBytes} + block[0] + block[1] + block[2]; }
  size_t Total() const { return Tail() + kSysDataTailBytes; }
};

// The flags live only in buffer. Bank 2, the settings and the tail live in globals and are copied
// into buffer when an image is built, so those parts of it are stale in between.
struct SystemData {
  Layout layout;
  std::vector<uint8_t> buffer;  // the plain image
  // Successful Sav_SetReadFlag calls since the last automatic write.
  uint32_t readFlagCalls = 0;
};

SystemData* g_Data = nullptr;
int32_t g_SavedCursor[4] = {-1, -1, -1, -1};
uint8_t g_VoiceTable[kVoiceTableBytes] = {};

// Rounds bits up to bytes, then bytes up to a multiple of four: 33 flags need 5 bytes and get 8; 0
// flags get 0.
uint32_t FlagBytes(uint32_t count) { return ((count + 7) / 8 + 3) / 4 * 4; }

// The 35 settings words in their stored order.
uint32_t* SettingsWord(uint32_t i) {
  // ReadTail and WriteTail both go by this index, so the order is part of the file format: moving
  // an entry would load old files into the wrong settings.
  uint32_t* const words[kSysSettingsWords] = {
      &g_WindowPos,
      &g_OptionWord,
      reinterpret_cast<uint32_t*>(&g_MsgWinSettingA),
      &g_OptionWord2,
      &g_BackgroundWord,
      reinterpret_cast<uint32_t*>(&g_MsgWinSettingB),
      &g_TotalPlayTime.ms,
      &g_TotalPlayTime.hours,
      &g_GamePlayTime.ms,
      &g_GamePlayTime.hours,
      reinterpret_cast<uint32_t*>(&DisplayState),
      reinterpret_cast<uint32_t*>(&g_MsgWinOpacity),
      reinterpret_cast<uint32_t*>(&g_MsgWinOpacity2),
      reinterpret_cast<uint32_t*>(&g_CursorKind),
      reinterpret_cast<uint32_t*>(&g_CursorIdleFrames),
      reinterpret_cast<uint32_t*>(&g_CursorMoveSpeed),
      reinterpret_cast<uint32_t*>(&g_TextStyleSetting),
      &g_TextSpeedWord,
      reinterpret_cast<uint32_t*>(&g_MovieVolume),
      reinterpret_cast<uint32_t*>(&g_BgmVolume),
      reinterpret_cast<uint32_t*>(&g_VoiceVolume),
      reinterpret_cast<uint32_t*>(&g_SeVolume),
      reinterpret_cast<uint32_t*>(&g_SystemVoiceVolume),
      &g_BattleToggleMask,
      reinterpret_cast<uint32_t*>(&g_BattleSpeed),
      reinterpret_cast<uint32_t*>(&g_TextStyle),
      &g_SkipSetting,
      &g_VoiceOnMask,
      &g_VoiceOnMask2,
      reinterpret_cast<uint32_t*>(&g_SystemVoiceChara),
      reinterpret_cast<uint32_t*>(&g_RightClickAction),
      &g_NoticeWord,
      &g_MsgWinBarMask,
      &g_BattleOptionWord,
      reinterpret_cast<uint32_t*>(&g_DuckingLevel),
  };
  return words[i];
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Also run after a file is applied, so that the sizes in buffer describe the running script's
// layout and not that of the file.
void WriteHeader(SystemData& d) {
  std::memcpy(d.buffer.data(), kSysDataMagic, 16);
  for (int i = 0; i < 3; ++i) Put32(&d.buffer[16 + 4 * i], d.layout.block[i]);
  Put32(&d.buffer[28], 0);
}

// The tail as the file holds it: settings, cursor, nine spare words, scores,
// counters, voice table.
void ReadTail(CVmBlockReader& r) {
  for (uint32_t i = 0; i < kSysSettingsWords; ++i) *SettingsWord(i) = r.U32();
  int32_t cursor[4];
  for (int32_t& c : cursor) c = r.I32();
  Ui_SetSavedCursor(cursor);
  // The spare words must still be consumed: the score tables start 36 bytes further on.
  for (int i = 0; i < 9; ++i) r.U32();
  Sav_ReadScoreTables(r);
  Sav_ReadCounters(r);
  r.Bytes(g_VoiceTable, kVoiceTableBytes);
}

// Must write field for field what ReadTail reads, since nothing in the tail marks where a part
// begins.
void WriteTail(CVmBlockWriter& w) {
  for (uint32_t i = 0; i < kSysSettingsWords; ++i) w.U32(*SettingsWord(i));
  // The screen's own cursor when there is a screen; the remembered one otherwise.
  Ui_StoreSaveScreenCursor(g_SavedCursor);
  for (int32_t c : g_SavedCursor) w.I32(c);
  for (int i = 0; i < 9; ++i) w.U32(0);
  Sav_WriteScoreTables(w);
  Sav_WriteCounters(w);
  w.Bytes(g_VoiceTable, kVoiceTableBytes);
}

// [SECTION] reading
// Applies a plain image. Nothing changes unless the image covers its header,
// its three blocks and the fixed part after them; past that check every read
// lies inside the image, so an image is applied whole or not at all.
bool ApplyPlain(SystemData& d, const uint8_t* p, size_t size) {
  if (size < kSysDataHeaderBytes) return false;
  // Sizes come from the file and are summed in 64 bits: three 32-bit values near their maximum
  // would wrap a 32-bit sum and pass the check below.
  const uint64_t stored[3] = {Get32(p + 16), Get32(p + 20), Get32(p + 24)};
  const uint64_t tail = kSysDataHeaderBytes + stored[0] + stored[1] + stored[2];
  if (tail + kSysDataTailBytes > size) return false;

  // Two offsets, because the file may come from a script with other block sizes: from walks the
  // file's layout, to walks the current one.
  size_t from = kSysDataHeaderBytes, to = kSysDataHeaderBytes;
  for (int i = 0; i < 3; ++i) {
    // A stored block of 40 bytes against a current 48 copies 40 and zeroes 8; stored 48 against 40
    // copies 40 and skips the last 8. Either way from advances by the stored size, so the next
    // block is found.
    const size_t keep = static_cast<size_t>(std::min<uint64_t>(stored[i], d.layout.block[i]));
    uint8_t* dst = &d.buffer[to];
    std::memcpy(dst, p + from, keep);
    std::memset(dst + keep, 0, d.layout.block[i] - keep);
    from += static_cast<size_t>(stored[i]);
    to += d.layout.block[i];
  }
  WriteHeader(d);
  // Read flags of ids beyond this script's count do not exist: clear them so
  // that a later, longer script starts them unread.
  uint8_t* read = &d.buffer[kSysDataHeaderBytes + d.layout.block[0]];
  // Such bits can come from a file with a larger count, or sit in the padding: with 33 flags in 8
  // bytes, bits 33 to 63 are cleared.
  for (uint32_t bit = d.layout.readCount; bit < d.layout.block[1] * 8; ++bit) read[bit / 8] &= ~(1u << (bit % 8));
  uint8_t* seen = read + d.layout.block[1];
  for (uint32_t bit = d.layout.fileCount; bit < d.layout.block[2] * 8; ++bit) seen[bit / 8] &= ~(1u << (bit % 8));

  const uint8_t* bank = &d.buffer[kSysDataHeaderBytes];
  const uint32_t words = std::min<uint32_t>(d.layout.block[0] / 4, kBankSize);
  // g_VarBank2 is the working copy from here on; the bytes in buffer are refreshed by CopyBank2In.
  // Words the block does not cover become zero.
  for (uint32_t i = 0; i < words; ++i) g_VarBank2[i] = static_cast<int32_t>(Get32(bank + 4 * i));
  for (uint32_t i = words; i < uint32_t(kBankSize); ++i) g_VarBank2[i] = 0;

  // Starts at the file's own tail offset, which differs from layout.Tail() when the block sizes
  // differ.
  CVmBlockReader r(p + tail, kSysDataTailBytes);
  ReadTail(r);
  return r.ok();
}

// Unscrambles into a separate buffer, so an image that fails here leaves the current data as it
// was.
bool ApplyImage(SystemData& d, const uint8_t* file, size_t size) {
  const size_t plainSize = Sav_UnscrambledSize(size);
  if (plainSize == 0) return false;
  std::vector<uint8_t> plain;
  try {
    plain.assign(plainSize, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!Sav_Unscramble(plain.data(), plain.size(), file, size)) return false;
  return ApplyPlain(d, plain.data(), plain.size());
}

// The size limit is independent of the current layout, so a file from a longer script can still be
// read. Its kMaxFlagCount / 8 + 4 covers the rounding in FlagBytes: 33 flags give 4 + 4 = 8.
bool ReadFile(SystemData& d, const char* name) {
  // Room for the largest layout the loader accepts.
  const size_t limit = Sav_ScrambledSize(size_t{kSysDataHeaderBytes} + 4u * kMaxBankWords +
                                         2u * (kMaxFlagCount / 8 + 4) + kSysDataTailBytes);
  std::vector<uint8_t> file;
  return SavFs_ReadWhole(name, limit, &file) && ApplyImage(d, file.data(), file.size());
}

// Answers 0 for a missing folder, an unmapped path, a missing file or fewer than four bytes; a
// stored zero looks the same to the caller.
uint32_t ReadPConfig() {
  const std::string path = Cfg_GetSaveFolder() + kPConfigFile;
  std::string real;
  if (Cfg_GetSaveFolder().empty() || !PlatFs_MapPath(path.c_str(), true, &real)) return 0;
  PlatFile* f = PlatFs_OpenRead(real);
  if (!f) return 0;
  uint8_t bytes[4] = {};
  size_t got = 0;
  const bool ok = PlatFs_Read(f, bytes, 4, &got) && got == 4;
  PlatFs_Close(f);
  return ok ? Get32(bytes) : 0;
}

// If the block holds more than kBankSize words, the bytes past them keep what the last applied
// file put there.
void CopyBank2In(SystemData& d) {
  uint8_t* bank = &d.buffer[kSysDataHeaderBytes];
  const uint32_t words = std::min<uint32_t>(d.layout.block[0] / 4, kBankSize);
  for (uint32_t i = 0; i < words; ++i) Put32(bank + 4 * i, static_cast<uint32_t>(g_VarBank2[i]));
}

// Brings buffer up to date before scrambling it. The flag blocks need no copying, as SetBit
// changes them in place.
bool BuildImage(SystemData& d, std::vector<uint8_t>* out) {
  CopyBank2In(d);
  CVmBlockWriter w(&d.buffer[d.layout.Tail()], kSysDataTailBytes);
  WriteTail(w);
  try {
    out->assign(Sav_ScrambledSize(d.buffer.size()), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  Sav_Scramble(d.buffer.data(), out->data(), d.buffer.size());
  return true;
}

// [SECTION] flags
bool TestBit(const SystemData& d, uint32_t block, uint32_t bit) {
  // Block 2 lies behind the read flags; any other value selects the read flags. Bit 10 is bit 2 of
  // byte 1. There is no range check here, so callers compare with the counts first.
  const size_t at = kSysDataHeaderBytes + d.layout.block[0] + (block == 2 ? d.layout.block[1] : 0) + bit / 8;
  return (d.buffer[at] >> (bit % 8)) & 1u;
}

void SetBit(SystemData& d, uint32_t block, uint32_t bit) {
  const size_t at = kSysDataHeaderBytes + d.layout.block[0] + (block == 2 ? d.layout.block[1] : 0) + bit / 8;
  d.buffer[at] |= static_cast<uint8_t>(1u << (bit % 8));
}

}  // namespace

// [SECTION] defaults
void Sav_SetSystemDefaults() {
  // Resets only the globals. The flag blocks in buffer are not touched.
  Sav_SetFieldDefaults();
  std::fill(std::begin(g_VarBank2), std::end(g_VarBank2), 0);
  Sav_ClearScoresAndCounters();
  std::memset(g_VoiceTable, 0, sizeof g_VoiceTable);
  Ui_SetSavedCursor(nullptr);
}

// Doubles as the layout check: 0 means refused. For example 100 bank words, 33 read flags and no
// file flags take 400 + 8 + 0 bytes plus header and tail.
size_t Sav_SystemDataSize(const SystemDataLayout& layout) {
  if (layout.bank_words <= 0 || layout.bank_words > kMaxBankWords) return 0;
  if (layout.read_flag_count > kMaxFlagCount || layout.file_flag_count > kMaxFlagCount) return 0;
  return kSysDataHeaderBytes + 4 * size_t(layout.bank_words) + FlagBytes(layout.read_flag_count) +
         FlagBytes(layout.file_flag_count) + kSysDataTailBytes;
}

// A refused layout returns before the old data is freed; running out of memory leaves none loaded.
// The result is also 0 when neither file could be applied, yet the data is then loaded and usable
// with defaults.
int Sav_LoadSystemData(const SystemDataLayout& layout) {
  const size_t total = Sav_SystemDataSize(layout);
  if (total == 0) return 0;
  Sav_FreeSystemData();
  auto* d = new (std::nothrow) SystemData;
  if (!d) return 0;
  d->layout.block[0] = 4 * static_cast<uint32_t>(layout.bank_words);
  d->layout.block[1] = FlagBytes(layout.read_flag_count);
  d->layout.block[2] = FlagBytes(layout.file_flag_count);
  d->layout.readCount = layout.read_flag_count;
  d->layout.fileCount = layout.file_flag_count;
  try {
    d->buffer.assign(total, 0);
  } catch (const std::bad_alloc&) {
    delete d;
    return 0;
  }
  WriteHeader(*d);
  g_Data = d;

  // The defaults stand for every word a refused file leaves unread: a
  // damaged file never turns into zeros (effects off, silent volumes).
  Sav_SetSystemDefaults();
  const std::string backup = SavFs_BackupName(kSysDataFile);
  // The backup is tried only when the main file is missing or refused.
  const int result = ReadFile(*d, kSysDataFile) || ReadFile(*d, backup.c_str()) ? 1 : 0;
  g_PConfigWord = ReadPConfig();
  return result;
}

// Needs loaded data for the layout. No defaults are set first, so a refused image leaves the
// current values standing.
bool Sav_ReadSystemDataImage(const uint8_t* file, size_t size) {
  return g_Data && file && ApplyImage(*g_Data, file, size);
}

// A null out skips the copy, but capacity must still be large enough; size_out is written only on
// success.
bool Sav_BuildSystemDataImage(uint8_t* out, size_t capacity, size_t* size_out) {
  if (!g_Data) return false;
  std::vector<uint8_t> image;
  if (!BuildImage(*g_Data, &image) || capacity < image.size()) return false;
  if (out) std::memcpy(out, image.data(), image.size());
  if (size_out) *size_out = image.size();
  return true;
}

// [SECTION] writing
int Sav_WriteSystemData() {
  if (!g_Data) return 0;
  std::vector<uint8_t> image;
  if (!BuildImage(*g_Data, &image)) return 0;
  // The part only points into image, which has to outlive the write.
  const SavFsPart part{image.data(), image.size()};
  return SavFs_Write(kSysDataFile, &part, 1, true) ? 1 : 0;
}

// Writes nothing: flags set since the last write are lost, while bank 2 and the settings keep
// their values in the globals.
void Sav_FreeSystemData() {
  delete g_Data;
  g_Data = nullptr;
}

bool Sav_SystemDataLoaded() { return g_Data != nullptr; }

int32_t* Sav_GetBank2() { return g_Data ? g_VarBank2 : nullptr; }

// The smaller of the script's word count and kBankSize, the same range that is loaded and saved.
int32_t Sav_GetBank2Size() {
  return g_Data ? static_cast<int32_t>(std::min<uint32_t>(g_Data->layout.block[0] / 4, kBankSize)) : 0;
}

// The range check must come before TestBit, which would index past the block; an id out of range
// reads as unread.
int Sav_TestReadFlag(uint32_t message_id) {
  return g_Data && message_id < g_Data->layout.readCount && TestBit(*g_Data, 1, message_id);
}

int Sav_SetReadFlag(uint32_t message_id) {
  if (!g_Data || message_id >= g_Data->layout.readCount) return 0;
  SetBit(*g_Data, 1, message_id);
  // Calls for flags already set count too. The periodic write limits how many read marks are lost
  // if the program ends without saving.
  if (++g_Data->readFlagCalls >= kReadFlagWriteEvery) {
    g_Data->readFlagCalls = 0;
    Sav_WriteSystemData();
  }
  return 1;
}

// Numbers start at 1, so n = 1 is bit 0 and 0 is refused. Nothing is written here; the flag
// reaches the file with the next write of the system data.
int Sav_SetUnlockFlag(uint32_t n) {
  if (!g_Data || n == 0 || n - 1 >= g_Data->layout.fileCount) return 0;
  SetBit(*g_Data, 2, n - 1);
  return 1;
}

int Sav_TestUnlockFlag(uint32_t n) {
  return g_Data && n != 0 && n - 1 < g_Data->layout.fileCount && TestBit(*g_Data, 2, n - 1);
}

// [SECTION] cursor and voice table
void Ui_SetSavedCursor(const int32_t* words) {
  // Null resets all four words to -1, as the defaults do.
  for (int i = 0; i < 4; ++i) g_SavedCursor[i] = words ? words[i] : -1;
}

// Points at the live array, which later loads and writes may change.
const int32_t* Ui_GetSavedCursor() { return g_SavedCursor; }

// Writable access to the table itself; changes are saved with the next image built, and loading
// replaces them.
uint8_t* Sav_VoiceTableBytes() { return g_VoiceTable; }
