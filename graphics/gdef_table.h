#pragma once
// Graphic definitions: the compiled table of "graphic.bin" and the lookup by
// name, with the text definition "graph\NAME.def" as the fallback for names
// the table does not hold.
//
// "graphic.bin" (graphics/gdef_format.h): 12 bytes the reader ignores, the
// record count N (uint32 LE) at offset 12, then N stored GraphicDef records
// of 5752 bytes. A file shorter than its count claims is refused whole.
//
// Threads: the table is written only at graphics start-up and shut-down;
// lookups come from the main, image worker and battle loader threads and are
// serialised by the definition-table lock (not the graphic cache lock).
#include <cstddef>
#include <cstdint>

struct GraphicDef;

// Empties the table (called by Tex_InitCache).
void Tex_InitDefTable();
// Replaces the table by the records of a "graphic.bin" image of size bytes.
// False (and an empty table) when the image is shorter than its header or
// than its record count claims, or when memory runs out.
bool Tex_LoadDefTable(const uint8_t* fileImage, size_t size);
// Reads "graphic.bin" through the file layer (default pack "archive.dat")
// and loads it; false when it is missing or refused (the table is then empty).
bool Tex_LoadDefTableFile();
// Frees the records (called by Tex_ShutdownCache).
void Tex_FreeDefTable();
int32_t Tex_DefTableCount();

// Fills *out with the definition of that name: the first table record whose
// name matches ignoring letter case, else the text "graph\NAME.def" parsed
// afresh (never added to the table). False, with *out untouched, when none
// exists, the text does not parse, the name is empty or too long, or out is null.
bool Tex_FindGraphicDef(const char* name, GraphicDef* out);
