#pragma once
// ANM animation files: the parsed header a player holds, the loaders, the
// name templates of the image table and the stream walk.
//
// A loaded file is kept whole; streams are addressed by byte offsets into it,
// and every read is checked against its size (a section offset, stream end or
// jump target outside the file ends the track that meets it).
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/anm_format.h"

struct GraphicCacheEntry;

// A section that does not exist (beyond the version's count).
inline constexpr int64_t kAnmNoSection = -1;

struct AnmHeader {
  char name[64];       // file name; empty for a memory image or a failed load
  int32_t version;     // 0 none, 1..4
  int64_t sections[kAnmMaxSections];  // byte offsets of the streams, kAnmNoSection when null
  const uint8_t* data; // the file image (owned through `owned`, or the caller's)
  uint32_t size;
  std::shared_ptr<const std::vector<uint8_t>> owned;  // set for a file read by Anm_LoadFile
  char imageNames[kAnmSlots][kAnmSlotNameBytes];
  GraphicCacheEntry* images[kAnmSlots];

  AnmHeader() { Clear(); }
  // Forgets everything (drops the file buffer; slot graphics are not released).
  void Clear();
  // The u32 at a byte offset; false when it is not wholly inside the file.
  bool ReadWord(int64_t offset, uint32_t* out) const;
};

// Template context: the slot name of a sprite definition's "anime" entry and
// its ten parameters (a self-contained copy).
struct AnmTemplateContext {
  char name[kAnmSlotNameBytes];
  int32_t params[kAnmTemplateParams];
};

// Expands a name template into out (kAnmSlotNameBytes). False when the
// template is malformed, a parameter is negative or the output would not fit;
// out is then left empty.
bool Anm_ExpandImageName(char* out, const char* templ, const AnmTemplateContext* context);

// Parses an ANM image into the header, which uses it in place (the image
// must outlive the header); loads the slot images. 1, or 0 for an unknown
// magic or an image shorter than its header (the header is then cleared).
int Anm_LoadMemory(const uint8_t* image, uint32_t size, AnmHeader* header, int32_t filterKey,
                   const AnmTemplateContext* context);
// Reads "graph\<name>" through the file layer and parses it; the header owns
// the buffer and keeps the name. 0 when the file cannot be read, the name
// would leave the game folder or the magic is unknown (version 0).
int Anm_LoadFile(const char* name, AnmHeader* header, int32_t filterKey,
                 const AnmTemplateContext* context);

// Walks the stream at `offset` by the size table: true at the first image
// command; false at word 0, a word that is not a command, or the file's end.
bool Anm_StreamHasImageCommand(const AnmHeader& header, int64_t offset);
// True when no present section holds an image command; true for null.
bool Anm_IsTransformOnly(const AnmHeader* header);
