#pragma once
// Definition records and their readers: graphic definitions (GraphicDef, also
// the record of "graphic.bin"), music tracks of "BGM.ini" (BgmEntry), "GAME.ini"
// (GameSettings) and the pack list of "archive.ini".
//
// Every reader clears its record first, reads the text line by line (first
// token looked up in DefKeyTable, unknown keys ignored) and returns false at the
// first handled key without "=" or with a value that does not parse, leaving the
// record filled up to there. A value and its list are taken from the key's own
// line only. Text fields are cut to fit their NUL-terminated field.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// --- GraphicDef -----------------------------------------------------------------------

inline constexpr int kGraphicDefListMax = 10;      // anime, child and blend entries
inline constexpr int kGraphicDefListValuesMax = 10;
inline constexpr int kGraphicDefBlendValuesMax = 7;
inline constexpr int kGraphicDefMaskPointsMax = 256;
inline constexpr int kGraphicDefVertexQuadsMax = 42;
inline constexpr int kGraphicDefTexQuadsMax = 25;
inline constexpr size_t kGraphicDefSize = 5752;
inline constexpr size_t kGraphicDefListEntrySize = 112;
inline constexpr size_t kGraphicDefPolygonAreaSize = 2048;

// Set-flags word bits (GraphicDef::setFlags): a key was given.
enum GraphicDefFlag : uint32_t {
  kGdfXCenter = 0x1,
  kGdfYCenter = 0x2,
  kGdfXPos = 0x4,
  kGdfYPos = 0x8,
  kGdfScale = 0x10,
  kGdfAlpha = 0x20,
  kGdfShow = 0x40,
  kGdfFilePos = 0x80,
  kGdfChain = 0x100,
  kGdfRgbColor = 0x200,
  kGdfYScale = 0x400,
  kGdfMapMode = 0x800,
  kGdfClip = 0x1000,
  kGdfFunctionPass = 0x2000,
  kGdfRaster = 0x4000,
  kGdfZoomCenter = 0x8000,
};

// Polygon modes (GraphicDef::polygonMode).
enum GraphicDefPolygonMode : int32_t {
  kGdPolygonNone = 0,
  kGdPolygonMask = 1,
  kGdPolygonVertexQuads = 2,
  kGdPolygonTexQuads = 3,
};

inline constexpr int32_t kGraphicDefSourceFile = 1;  // sourceKind: image named by sourceFile

// One animation, child or blend entry (112 bytes).
struct GraphicDefListEntry {
  uint8_t used;          // 1 when given (animation and child lists)
  char slotName[32];     // empty from the text reader: the definition's name
  char fileName[35];     // ANM file, child definition name or blend image
  int32_t valueCount;
  int32_t values[kGraphicDefListValuesMax];
};

struct GraphicDefVertexQuad {
  int32_t x[4], y[4];  // stored as x0, y0, x1, y1, ... (see Def_ParseGraphicDefinition)
  uint32_t color[4];
};

struct GraphicDefTexVertex {
  float v[4];
  int32_t i;
};

struct GraphicDefTexQuad {
  GraphicDefTexVertex vertex[4];
};

// The area shared by the three polygon keys; which member holds depends on
// polygonMode.
union GraphicDefPolygonArea {
  int32_t maskPoints[kGraphicDefMaskPointsMax][2];
  int32_t vertexQuads[kGraphicDefVertexQuadsMax][12];  // x0 y0 x1 y1 x2 y2 x3 y3 c0 c1 c2 c3
  GraphicDefTexQuad texQuads[kGraphicDefTexQuadsMax];
  uint32_t words[kGraphicDefPolygonAreaSize / 4];
};

struct GraphicDef {
  int32_t typeBits;         // 0x0000 "type" values ORed
  int32_t blendCode;        // 0x0004 "layer", "samplingmode" ORed in
  int32_t chainMode;        // 0x0008
  int32_t colorFilter;      // 0x000C
  int32_t mapMode;          // 0x0010
  uint32_t setFlags;        // 0x0014 GraphicDefFlag bits
  uint8_t reserved[44];     // 0x0018
  int32_t sourceKind;       // 0x0044 1 = file sourceFile, else a symbol value
  char defName[32];         // 0x0048 "graphic.bin" look-up key
  char sourceFile[32];      // 0x0068
  char thumbFile[32];       // 0x0088
  GraphicDefListEntry anime[kGraphicDefListMax];  // 0x00A8
  GraphicDefListEntry child[kGraphicDefListMax];  // 0x0508
  GraphicDefListEntry blend[kGraphicDefListMax];  // 0x0968
  char name[32];            // 0x0DC8
  int32_t polygonMode;      // 0x0DE8
  int32_t polygonMaskFirst; // 0x0DEC
  int32_t calcPointMode;    // 0x0DF0
  GraphicDefPolygonArea polygon;  // 0x0DF4
  int32_t width;            // 0x15F4
  int32_t height;           // 0x15F8
  float xPos, yPos;         // 0x15FC
  float xCenter, yCenter;   // 0x1604
  float scaleX, scaleY;     // 0x160C
  float xDegree, yDegree, zDegree;  // 0x1614
  int32_t alpha;            // 0x1620
  int32_t childCount;       // 0x1624
  int32_t animeCount;       // 0x1628
  int32_t blendCount;       // 0x162C
  int32_t show;             // 0x1630
  int32_t loop;             // 0x1634
  int32_t polygonCount;     // 0x1638
  int32_t rgbColor;         // 0x163C
  int32_t functionPass;     // 0x1640
  float raster1, raster2;   // 0x1644
  int32_t raster3;          // 0x164C
  int32_t filePos[4];       // 0x1650
  int32_t clip[4];          // 0x1660
  float zoomCenterX, zoomCenterY;  // 0x1670
};

// Clears def and reads one text graphic definition into it.
bool Def_ParseGraphicDefinition(const char* text, GraphicDef* def);

// Loads a text definition file through the file layer (File_Open with
// defaultPack) and reads it; def is cleared first. False when missing or
// malformed (the definition is then not found).
bool Def_LoadGraphicDefinition(const char* path, const char* defaultPack, GraphicDef* def);

// The stored form of a GraphicDef (the "graphic.bin" record), field by field,
// little-endian: out receives exactly kGraphicDefSize bytes.
void Def_WriteGraphicDef(const GraphicDef& def, uint8_t* out);
// Reads a stored record of size bytes (must be kGraphicDefSize); every text
// field is forced to end with a NUL, and counts are clamped to their arrays.
bool Def_ReadGraphicDef(const uint8_t* data, size_t size, GraphicDef* def);

// --- BgmEntry ------------------------------------------------------------------------

struct BgmEntry {
  char src[32];
  int32_t lcount;
  int32_t start;
  int32_t loop;
  int32_t end;
  bool isOgg;
  char oggIntroSrc[32];
  char oggLoopSrc[32];
  char oggOutroSrc[32];
};

// Clears entry and reads one track's section body (cut out of "BGM.ini" with
// Def_CopyNamedSection) into it.
bool Def_ParseBgmEntry(const char* text, BgmEntry* entry);

// Size of the buffer a track's section is copied into.
inline constexpr size_t kBgmSectionMax = 1024;

// Loads "BGM.ini" text from iniPath through the file layer (File_Open with
// defaultPack), cuts out the section named track (at most kBgmSectionMax - 1
// bytes) and reads it; entry is cleared first. False when the file or the
// section is missing or the section is malformed.
bool Def_LoadBgmEntry(const char* iniPath, const char* defaultPack, const char* track, BgmEntry* entry);

// --- GameSettings ------------------------------------------------------------------------

inline constexpr int kGameModuleSlots = 32;

struct GameSettings {
  char gametitle[128];  // window caption and message-box caption
  char icon[64];
  int32_t gamemode;     // 0 first title, 1 second title
  char module[kGameModuleSlots][64];  // effect plug-in libraries by slot, "" unused
};

// Clears settings and reads "GAME.ini" text into it. A "module" slot outside
// 0..31 fails the read, like any other malformed line.
bool Def_ParseGameSettings(const char* text, GameSettings* settings);

// Opens path through the file layer (defaultPack as File_Open takes it, e.g.
// "archive.dat"), reads it and parses it into settings. settings is cleared
// first in every case, so a missing file leaves it all zero and a malformed one
// keeps the fields read before the error. False when missing or malformed.
bool Def_LoadGameSettings(const char* path, const char* defaultPack, GameSettings* settings);

// --- archive.ini -------------------------------------------------------------------------

// Appends, in text order, the value of every "file" line. False for a null text
// or a "file" line without "=" (nothing of that text is then usable).
bool Def_CollectFileKeys(const char* text, std::vector<std::string>* files);
