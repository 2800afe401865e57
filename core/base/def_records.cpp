// Definition records and their readers (see core/def_records.h).
//
// [SECTION] layout
// [SECTION] reading helpers
// [SECTION] graphic definitions
// [SECTION] stored GraphicDef
// [SECTION] BGM.ini, GAME.ini, archive.ini
#include "core/base/def_records.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "core/base/def_parser.h"
#include "core/base/file_layer.h"

// ---------------------------------------------------------------------------
// [SECTION] layout
// The in-memory layout equals the stored one on little-endian hosts; the
// stored form is still written and read field by field below.

static_assert(sizeof(GraphicDefListEntry) == kGraphicDefListEntrySize);
// These offsets tie the in-memory records to the stored form. Def_WriteGraphicDef and
// Def_ReadGraphicDef move field by field without emitting padding, so a member added, resized or
// moved has to be changed in the struct, in both functions and here together.
static_assert(offsetof(GraphicDefListEntry, slotName) == 0x01);
static_assert(offsetof(GraphicDefListEntry, fileName) == 0x21);
static_assert(offsetof(GraphicDefListEntry, valueCount) == 0x44);
static_assert(offsetof(GraphicDefListEntry, values) == 0x48);
static_assert(sizeof(GraphicDefVertexQuad) == 48);
static_assert(sizeof(GraphicDefTexQuad) == 80);
static_assert(sizeof(GraphicDefPolygonArea) == kGraphicDefPolygonAreaSize);
static_assert(sizeof(GraphicDef) == kGraphicDefSize);
static_assert(offsetof(GraphicDef, blendCode) == 0x0004);
static_assert(offsetof(GraphicDef, chainMode) == 0x0008);
static_assert(offsetof(GraphicDef, colorFilter) == 0x000C);
static_assert(offsetof(GraphicDef, mapMode) == 0x0010);
static_assert(offsetof(GraphicDef, setFlags) == 0x0014);
static_assert(offsetof(GraphicDef, reserved) == 0x0018);
static_assert(offsetof(GraphicDef, sourceKind) == 0x0044);
static_assert(offsetof(GraphicDef, defName) == 0x0048);
static_assert(offsetof(GraphicDef, sourceFile) == 0x0068);
static_assert(offsetof(GraphicDef, thumbFile) == 0x0088);
// Each of the three lists takes 0x460 bytes: 0x0508 - 0x00A8, then 0x0968 - 0x0508, then 0x0DC8 -
// 0x0968. With ten entries that is 0x70 per entry, of which 0x28 remain for the values after
// offset 0x48.
static_assert(offsetof(GraphicDef, anime) == 0x00A8);
static_assert(offsetof(GraphicDef, child) == 0x0508);
static_assert(offsetof(GraphicDef, blend) == 0x0968);
static_assert(offsetof(GraphicDef, name) == 0x0DC8);
static_assert(offsetof(GraphicDef, polygonMode) == 0x0DE8);
static_assert(offsetof(GraphicDef, polygonMaskFirst) == 0x0DEC);
static_assert(offsetof(GraphicDef, calcPointMode) == 0x0DF0);
// The polygon block runs to 0x15F4, which is 0x800 bytes or 512 words. Vertex quads, textured
// quads and mask points share it, and polygonMode tells which form it holds.
static_assert(offsetof(GraphicDef, polygon) == 0x0DF4);
static_assert(offsetof(GraphicDef, width) == 0x15F4);
static_assert(offsetof(GraphicDef, height) == 0x15F8);
static_assert(offsetof(GraphicDef, xPos) == 0x15FC);
static_assert(offsetof(GraphicDef, yPos) == 0x1600);
static_assert(offsetof(GraphicDef, xCenter) == 0x1604);
static_assert(offsetof(GraphicDef, yCenter) == 0x1608);
static_assert(offsetof(GraphicDef, scaleX) == 0x160C);
static_assert(offsetof(GraphicDef, scaleY) == 0x1610);
static_assert(offsetof(GraphicDef, xDegree) == 0x1614);
static_assert(offsetof(GraphicDef, yDegree) == 0x1618);
static_assert(offsetof(GraphicDef, zDegree) == 0x161C);
static_assert(offsetof(GraphicDef, alpha) == 0x1620);
static_assert(offsetof(GraphicDef, childCount) == 0x1624);
static_assert(offsetof(GraphicDef, animeCount) == 0x1628);
static_assert(offsetof(GraphicDef, blendCount) == 0x162C);
static_assert(offsetof(GraphicDef, show) == 0x1630);
static_assert(offsetof(GraphicDef, loop) == 0x1634);
static_assert(offsetof(GraphicDef, polygonCount) == 0x1638);
static_assert(offsetof(GraphicDef, rgbColor) == 0x163C);
static_assert(offsetof(GraphicDef, functionPass) == 0x1640);
static_assert(offsetof(GraphicDef, raster1) == 0x1644);
static_assert(offsetof(GraphicDef, raster2) == 0x1648);
static_assert(offsetof(GraphicDef, raster3) == 0x164C);
static_assert(offsetof(GraphicDef, filePos) == 0x1650);
static_assert(offsetof(GraphicDef, clip) == 0x1660);
static_assert(offsetof(GraphicDef, zoomCenterX) == 0x1670);
static_assert(offsetof(GraphicDef, zoomCenterY) == 0x1674);

// ---------------------------------------------------------------------------
// [SECTION] reading helpers

namespace {

// Integers and floats need something on the line: "key=" alone is no value.
bool ReadInt(const char* p, int32_t* out) { return p && !Def_AtLineEnd(p) && Def_ParseIntOrSymbol(p, out); }
// A null p, which Def_NextValue gives when a list has no further comma, counts as a failed read.
// On failure *out keeps its earlier value, which is why optional numbers stay 0 after the caller's
// memset.
bool ReadFloat(const char* p, float* out) { return p && !Def_AtLineEnd(p) && Def_ParseFloatOrSymbol(p, out); }

// An empty value stays empty: the token copy must not reach into the next line.
bool ReadTokenInto(const char* p, char* field, size_t n) {
  // The whole field is cleared, not just its first byte, because Def_WriteGraphicDef stores full
  // arrays. Without this, a shorter name set by a repeated key would leave bytes of the longer one
  // behind its NUL.
  std::memset(field, 0, n);
  if (!p) return false;
  if (Def_AtLineEnd(p)) return true;
  // False means only that a quote was left open; the text read so far is in the field even then. A
  // token too long for the field is cut and still gives true.
  return Def_CopyToken(field, n, p);
}

// Taking the array by reference lets the compiler supply its size, so a size that does not match
// the field cannot be passed.
template <size_t N>
bool ReadToken(const char* p, char (&field)[N]) {
  return ReadTokenInto(p, field, N);
}

// Walks the lines of text; handle(key, line) returns false to fail the read.
template <typename Handler>
bool ForEachLine(const char* text, size_t keyBufferSize, Handler handle) {
  char token[1024];
  const char* p = Def_SkipBlanks(text);
  // p rests on the first nonblank byte of a line here, so every pass moves forward by at least one
  // byte. Empty text runs no pass and counts as success.
  while (p && *p) {
    std::memset(token, 0, sizeof token);
    Def_CopyToken(token, keyBufferSize < sizeof token ? keyBufferSize : sizeof token, p);
    // Def_LookupKey matches by prefix and takes the first hit, so table order matters: "filepos"
    // has to stand before "file" in DefKeyTable, or it would be read as "file". Lines that begin
    // with no known key, such as ";" or "//" lines, give kDefKeyNone and are passed over.
    const int key = Def_LookupKey(token);
    // The handler gets the line itself rather than the token, since it still has to find the "=".
    // The first failure ends the walk, and whatever earlier lines stored stays in the record.
    if (key != kDefKeyNone && !handle(key, p)) return false;
    // Skipping blanks from the line end passes the line break, empty lines and the next line's
    // indentation in one step.
    p = Def_SkipBlanks(Def_FindLineEnd(p));
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] graphic definitions

namespace {

// "anime", "child", "blend": a name ended by the first comma, then up to
// maxValues ints; the first that does not parse ends the list.
bool ReadListEntry(const char* value, GraphicDefListEntry* entries, int32_t* count, bool used, int maxValues) {
  if (*count >= kGraphicDefListMax) return true;  // an 11th entry is ignored
  GraphicDefListEntry& e = entries[*count];
  std::memset(&e, 0, sizeof e);
  if (!ReadToken(value, e.fileName)) return false;
  // The flag is set for "anime" and "child" entries and left 0 for "blend" entries.
  e.used = used ? 1 : 0;
  // For "anime=a.png,3,5" the name is "a.png", values becomes {3, 5} and valueCount 2. For
  // "a.png,3,,5" the empty item does not parse, so the list ends after 3 and the 5 is not read.
  // Commas separate even inside quotes, both here and in Def_CopyToken.
  for (const char* v = Def_NextValue(value); v && e.valueCount < maxValues; v = Def_NextValue(v)) {
    if (!ReadInt(v, &e.values[e.valueCount])) break;
    ++e.valueCount;
  }
  // The count rises last, so an entry whose name could not be read is not counted.
  ++*count;
  return true;
}

// Reads n ints from a comma list into out; all must parse.
bool ReadInts(const char* value, int32_t* out, int n) {
  // A list that is too short fails because Def_NextValue turns v into null; numbers beyond n are
  // ignored. Numbers read before a failure are already in out, so callers set their flag only
  // after success.
  const char* v = value;
  for (int i = 0; i < n; ++i) {
    if (i > 0) v = Def_NextValue(v);
    if (!ReadInt(v, &out[i])) return false;
  }
  return true;
}

// Keys refused here are passed over before the value is looked up, so they may even lack an "=".
// The last test relies on the order of DefKey: a graphic key placed at or after kDefKeyEnd would
// be ignored.
bool IsGraphicKey(int key) {
  switch (key) {
    case kDefKeyLabel:
    case kDefKeyComb:
    case kDefKeyLcount:
    case kDefKeyStart:
      return false;
    default:
      return key < kDefKeyEnd;  // the sound and configuration keys follow "loop"
  }
}

// Applies one line to the definition. A graphic key without "=" fails the whole read, and so does
// a numeric key with an empty value, while an empty name or file is accepted. In setFlags a bit
// records that a key was given, which tells "xpos=0" from no xpos line at all.
bool HandleGraphicKey(GraphicDef* d, int key, const char* line) {
  if (!IsGraphicKey(key)) return true;
  const char* v = Def_FindValue(line);
  if (!v) return false;
  switch (key) {
    case kDefKeyType: {
      int32_t t;
      if (!ReadInt(v, &t)) return false;
      // Several type lines add up: "bgfilter" (2) followed by "normal" (5) leaves 7.
      d->typeBits |= t;
      return true;
    }
    case kDefKeySrc: {
      int32_t sym;
      // The symbol is tried first and must match a whole word. "src=bgcolor" sets sourceKind to 3,
      // while "src=bgcolor.png" is a file because "." cannot follow a symbol. A quoted value is
      // never a symbol, so quotes allow a file to bear a symbol's name.
      if (Def_ParseSymbol(v, &sym)) {
        d->sourceKind = sym;
        return true;
      }
      d->sourceKind = kGraphicDefSourceFile;
      return ReadToken(v, d->sourceFile);
    }
    case kDefKeyAnime:
      return ReadListEntry(v, d->anime, &d->animeCount, true, kGraphicDefListValuesMax);
    case kDefKeyChild:
      return ReadListEntry(v, d->child, &d->childCount, true, kGraphicDefListValuesMax);
    case kDefKeyBlend:
      return ReadListEntry(v, d->blend, &d->blendCount, false, kGraphicDefBlendValuesMax);
    case kDefKeyXpos:
      d->setFlags |= kGdfXPos;
      return ReadFloat(v, &d->xPos);
    case kDefKeyYpos:
      d->setFlags |= kGdfYPos;
      return ReadFloat(v, &d->yPos);
    case kDefKeyXcenter:
      d->setFlags |= kGdfXCenter;
      return ReadFloat(v, &d->xCenter);
    case kDefKeyYcenter:
      d->setFlags |= kGdfYCenter;
      return ReadFloat(v, &d->yCenter);
    case kDefKeyScale: {
      if (!ReadFloat(v, &d->scaleX)) return false;
      d->setFlags |= kGdfScale;
      // "scale=0.5" sets only scaleX and kGdfScale and leaves scaleY as it was, so kGdfYScale is
      // what shows that a second number was given. A comma with nothing after it fails, since
      // Def_NextValue then gives the line end and not null.
      const char* second = Def_NextValue(v);
      if (!second) return true;
      if (!ReadFloat(second, &d->scaleY)) return false;
      d->setFlags |= kGdfYScale;
      return true;
    }
    // Both keys write zDegree, so the later line wins.
    case kDefKeyRotate:
    case kDefKeyZdegree:
      return ReadFloat(v, &d->zDegree);
    case kDefKeyXdegree:
      return ReadFloat(v, &d->xDegree);
    case kDefKeyYdegree:
      return ReadFloat(v, &d->yDegree);
    case kDefKeyName:
      return ReadToken(v, d->name);
    case kDefKeyThumb:
      return ReadToken(v, d->thumbFile);
    case kDefKeyLayer:
      return ReadInt(v, &d->blendCode);
    case kDefKeySamplingmode: {
      int32_t m;
      if (!ReadInt(v, &m)) return false;
      // The mode is combined with the blend code already stored: "layer=l_add" (0x5) and then
      // "samplingmode=point" (0x3000000) give 0x3000005. A layer line assigns blendCode afresh, so
      // it belongs before this one.
      d->blendCode |= m;
      return true;
    }
    case kDefKeyXsize:
      return ReadInt(v, &d->width);
    case kDefKeyYsize:
      return ReadInt(v, &d->height);
    case kDefKeyColor:
      return ReadInt(v, &d->colorFilter);
    case kDefKeyCalcpointmode:
      return ReadInt(v, &d->calcPointMode);
    case kDefKeyLoop:
      return ReadInt(v, &d->loop);
    case kDefKeyAlpha:
      d->setFlags |= kGdfAlpha;
      return ReadInt(v, &d->alpha);
    case kDefKeyShow:
      d->setFlags |= kGdfShow;
      return ReadInt(v, &d->show);
    case kDefKeyChain:
      d->setFlags |= kGdfChain;
      return ReadInt(v, &d->chainMode);
    case kDefKeyRgbcolor:
      d->setFlags |= kGdfRgbColor;
      // A number that starts with a digit is read as unsigned and keeps its bit pattern, so
      // 0xFFFFFFFF is stored as -1.
      return ReadInt(v, &d->rgbColor);
    case kDefKeyMapmode:
      d->setFlags |= kGdfMapMode;
      return ReadInt(v, &d->mapMode);
    case kDefKeyFunctionpass:
    case kDefKeyFuncpass:
      d->setFlags |= kGdfFunctionPass;
      return ReadInt(v, &d->functionPass);
    case kDefKeyFilepos:
      if (!ReadInts(v, d->filePos, 4)) return false;
      d->setFlags |= kGdfFilePos;
      return true;
    case kDefKeyClip:
      if (!ReadInts(v, d->clip, 4)) return false;
      d->setFlags |= kGdfClip;
      return true;
    case kDefKeyVertex: {
      int32_t t[12];  // x, y, colour per vertex, in text order
      if (!ReadInts(v, t, 12)) return false;
      // The three polygon keys share polygonMode, polygonCount and the storage, so a definition
      // describes one kind of polygon. The mode is set even when the array is full and the line's
      // data is dropped.
      d->polygonMode = kGdPolygonVertexQuads;
      if (d->polygonCount < 0 || d->polygonCount >= kGraphicDefVertexQuadsMax) return true;  // full: ignored
      // Regroups the numbers into four x, y pairs in q[0] to q[7] and four colours in q[8] to
      // q[11]. Vertex 1, for example, takes t[3] and t[4] to q[2] and q[3], and t[5] to q[9].
      int32_t* q = d->polygon.vertexQuads[d->polygonCount];
      for (int i = 0; i < 4; ++i) {
        q[2 * i] = t[3 * i];
        q[2 * i + 1] = t[3 * i + 1];
        q[8 + i] = t[3 * i + 2];
      }
      ++d->polygonCount;
      return true;
    }
    case kDefKeyUvmap4: {
      // Filled locally first, so a line with a missing or bad number leaves the stored polygons
      // untouched.
      GraphicDefTexQuad quad;
      const char* p = v;
      for (int i = 0; i < 20; ++i) {
        if (i > 0) p = Def_NextValue(p);
        // Each vertex is four floats and one int, so i / 5 picks the vertex and i % 5 the member:
        // number 13 goes to vertex[2].v[3] and number 14 to vertex[2].i. The 20 numbers make up
        // the 80 bytes of a quad.
        GraphicDefTexVertex& vx = quad.vertex[i / 5];
        const bool ok = (i % 5 == 4) ? ReadInt(p, &vx.i) : ReadFloat(p, &vx.v[i % 5]);
        if (!ok) return false;
      }
      d->polygonMode = kGdPolygonTexQuads;
      if (d->polygonCount < 0 || d->polygonCount >= kGraphicDefTexQuadsMax) return true;
      d->polygon.texQuads[d->polygonCount] = quad;
      ++d->polygonCount;
      return true;
    }
    case kDefKeyPolygonmask: {
      if (!ReadInt(v, &d->polygonMaskFirst)) return false;
      int32_t pairs = 0;
      const char* p = v;
      // For "polygonmask=1,10,20,30" polygonMaskFirst is 1 and the only point is (10, 20); the 30
      // has no partner and ends the list without an error. Reading into x and y first keeps half a
      // pair out of maskPoints.
      while (pairs < kGraphicDefMaskPointsMax) {
        const char* px = Def_NextValue(p);
        const char* py = px ? Def_NextValue(px) : nullptr;
        int32_t x, y;
        if (!ReadInt(px, &x) || !ReadInt(py, &y)) break;
        d->polygon.maskPoints[pairs][0] = x;
        d->polygon.maskPoints[pairs][1] = y;
        ++pairs;
        p = py;
      }
      // The count is assigned, not added to, so a further polygonmask line replaces the points of
      // the one before.
      d->polygonCount = pairs;
      d->polygonMode = kGdPolygonMask;
      return true;
    }
    case kDefKeyRaster: {
      if (!ReadFloat(v, &d->raster1)) return false;
      const char* p2 = Def_NextValue(v);
      // The second and third numbers may be absent without failing the read, but kGdfRaster is set
      // only when all three parsed. "raster=1,2" therefore fills raster1 and raster2 with the flag
      // left as it was.
      if (!ReadFloat(p2, &d->raster2)) return true;
      const char* p3 = Def_NextValue(p2);
      if (!ReadInt(p3, &d->raster3)) return true;
      d->setFlags |= kGdfRaster;
      return true;
    }
    case kDefKeyZoomcenter: {
      if (!ReadFloat(v, &d->zoomCenterX)) return false;
      // As with raster, a lone first number is kept but does not set the flag.
      if (!ReadFloat(Def_NextValue(v), &d->zoomCenterY)) return true;
      d->setFlags |= kGdfZoomCenter;
      return true;
    }
    default:
      return true;  // "label", "comb", "lcount", "start" and the rest: ignored
  }
}

}  // namespace

bool Def_ParseGraphicDefinition(const char* text, GraphicDef* def) {
  if (!def) return false;
  // Cleared before text is tested, so a failed call leaves either zeros or the fields of the lines
  // before the failing one, never values from an earlier use of the record.
  std::memset(def, 0, sizeof *def);
  if (!text) return false;
  return ForEachLine(text, 1024, [def](int key, const char* line) { return HandleGraphicKey(def, key, line); });
}

bool Def_LoadGraphicDefinition(const char* path, const char* defaultPack, GraphicDef* def) {
  if (!def) return false;
  std::memset(def, 0, sizeof *def);
  // The parser stops only at a NUL, so it depends on the loaded buffer ending with one. The buffer
  // belongs to this function until File_FreeWhole.
  uint8_t* text = File_LoadWhole(path, defaultPack);
  if (!text) return false;
  const bool ok = Def_ParseGraphicDefinition(reinterpret_cast<const char*>(text), def);
  // The definition holds copies of its names and no pointers into the text, so the buffer can go
  // before the result is used.
  File_FreeWhole(text);
  return ok;
}

// ---------------------------------------------------------------------------
// [SECTION] stored GraphicDef

namespace {

// A bare cursor into the output that checks no bounds; the caller provides the full stored size.
// Integers go out low byte first whatever the host's order, so 0x0DC8 becomes C8 0D 00 00.
struct Writer {
  uint8_t* p;
  void U32(uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
    p += 4;
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // Stores the float's bits unchanged; a numeric cast would turn 0.5 into 0.
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void Bytes(const void* src, size_t n) {
    std::memcpy(p, src, n);
    p += n;
  }
};

// The mirror of Writer, also without bounds checks: Def_ReadGraphicDef tests the size before the
// first read.
struct Reader {
  const uint8_t* p;
  uint32_t U32() {
    // Each byte is widened to uint32_t before the shift. As a promoted int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    p += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() { return std::bit_cast<float>(U32()); }
  void Bytes(void* dst, size_t n) {
    std::memcpy(dst, p, n);
    p += n;
  }
  template <size_t N>
  void Text(char (&field)[N]) {
    Bytes(field, N);
    // Stored text may fill its field with no NUL, so the last byte is overwritten to keep later
    // string reads inside the array.
    field[N - 1] = '\0';
  }
};

void ListEntryIo(Writer& w, const GraphicDefListEntry& e) {
  w.Bytes(&e.used, 1);
  w.Bytes(e.slotName, sizeof e.slotName);
  w.Bytes(e.fileName, sizeof e.fileName);
  w.I32(e.valueCount);
  // All values are written, not just the first valueCount, which keeps every entry the same size
  // and the fields after it at fixed offsets.
  for (int32_t v : e.values) w.I32(v);
}

void ListEntryIo(Reader& r, GraphicDefListEntry& e) {
  r.Bytes(&e.used, 1);
  r.Text(e.slotName);
  r.Text(e.fileName);
  e.valueCount = r.I32();
  for (int32_t& v : e.values) v = r.I32();
  // Clamped only after all values are read, so a bad count cannot shift the cursor. The limit
  // keeps loops over values inside the array.
  if (e.valueCount < 0) e.valueCount = 0;
  if (e.valueCount > kGraphicDefListValuesMax) e.valueCount = kGraphicDefListValuesMax;
}

int32_t ClampCount(int32_t n, int32_t max) { return n < 0 ? 0 : (n > max ? max : n); }

}  // namespace

// out must have room for kGraphicDefSize bytes. The order of the calls is the stored layout and
// must match Def_ReadGraphicDef line for line.
void Def_WriteGraphicDef(const GraphicDef& d, uint8_t* out) {
  if (!out) return;
  Writer w{out};
  w.I32(d.typeBits);
  w.I32(d.blendCode);
  w.I32(d.chainMode);
  w.I32(d.colorFilter);
  w.I32(d.mapMode);
  w.U32(d.setFlags);
  w.Bytes(d.reserved, sizeof d.reserved);
  w.I32(d.sourceKind);
  w.Bytes(d.defName, sizeof d.defName);
  w.Bytes(d.sourceFile, sizeof d.sourceFile);
  w.Bytes(d.thumbFile, sizeof d.thumbFile);
  for (const auto& e : d.anime) ListEntryIo(w, e);
  for (const auto& e : d.child) ListEntryIo(w, e);
  for (const auto& e : d.blend) ListEntryIo(w, e);
  w.Bytes(d.name, sizeof d.name);
  w.I32(d.polygonMode);
  w.I32(d.polygonMaskFirst);
  w.I32(d.calcPointMode);
  for (uint32_t word : d.polygon.words) w.U32(word);  // ints and float bit patterns alike
  w.I32(d.width);
  w.I32(d.height);
  // The braced list needs elements of one type, here float; the integers form a list of their own
  // below.
  for (float f : {d.xPos, d.yPos, d.xCenter, d.yCenter, d.scaleX, d.scaleY, d.xDegree, d.yDegree, d.zDegree})
    w.F32(f);
  // childCount comes before animeCount, the reverse of the order in which the two lists were
  // written above.
  for (int32_t i : {d.alpha, d.childCount, d.animeCount, d.blendCount, d.show, d.loop, d.polygonCount,
                    d.rgbColor, d.functionPass})
    w.I32(i);
  w.F32(d.raster1);
  w.F32(d.raster2);
  w.I32(d.raster3);
  for (int32_t v : d.filePos) w.I32(v);
  for (int32_t v : d.clip) w.I32(v);
  w.F32(d.zoomCenterX);
  w.F32(d.zoomCenterY);
}

bool Def_ReadGraphicDef(const uint8_t* data, size_t size, GraphicDef* def) {
  // The size must match exactly; this one test covers every read below, since the number of bytes
  // read does not depend on the data.
  if (!data || !def || size != kGraphicDefSize) return false;
  GraphicDef& d = *def;
  std::memset(&d, 0, sizeof d);
  Reader r{data};
  d.typeBits = r.I32();
  d.blendCode = r.I32();
  d.chainMode = r.I32();
  d.colorFilter = r.I32();
  d.mapMode = r.I32();
  d.setFlags = r.U32();
  r.Bytes(d.reserved, sizeof d.reserved);
  d.sourceKind = r.I32();
  r.Text(d.defName);
  r.Text(d.sourceFile);
  r.Text(d.thumbFile);
  for (auto& e : d.anime) ListEntryIo(r, e);
  for (auto& e : d.child) ListEntryIo(r, e);
  for (auto& e : d.blend) ListEntryIo(r, e);
  r.Text(d.name);
  d.polygonMode = r.I32();
  d.polygonMaskFirst = r.I32();
  d.calcPointMode = r.I32();
  for (uint32_t& word : d.polygon.words) word = r.U32();
  d.width = r.I32();
  d.height = r.I32();
  // Pointers are listed because the elements of a braced list are const copies and could not
  // receive the values.
  for (float* f : {&d.xPos, &d.yPos, &d.xCenter, &d.yCenter, &d.scaleX, &d.scaleY, &d.xDegree, &d.yDegree,
                   &d.zDegree})
    *f = r.F32();
  for (int32_t* i : {&d.alpha, &d.childCount, &d.animeCount, &d.blendCount, &d.show, &d.loop, &d.polygonCount,
                     &d.rgbColor, &d.functionPass})
    *i = r.I32();
  d.raster1 = r.F32();
  d.raster2 = r.F32();
  d.raster3 = r.I32();
  for (int32_t& v : d.filePos) v = r.I32();
  for (int32_t& v : d.clip) v = r.I32();
  d.zoomCenterX = r.F32();
  d.zoomCenterY = r.F32();
  // Stored counts are limited to the array lengths: with ten entries, 12 becomes 10 and -1 becomes
  // 0.
  d.childCount = ClampCount(d.childCount, kGraphicDefListMax);
  d.animeCount = ClampCount(d.animeCount, kGraphicDefListMax);
  d.blendCount = ClampCount(d.blendCount, kGraphicDefListMax);
  // The limit depends on polygonMode, which has been read by now. A mode that is none of the three
  // gives 0, so no polygon is counted although the words themselves are kept.
  const int32_t polygonMax = d.polygonMode == kGdPolygonMask           ? kGraphicDefMaskPointsMax
                             : d.polygonMode == kGdPolygonVertexQuads  ? kGraphicDefVertexQuadsMax
                             : d.polygonMode == kGdPolygonTexQuads     ? kGraphicDefTexQuadsMax
                                                                        : 0;
  d.polygonCount = ClampCount(d.polygonCount, polygonMax);
  // Checks the layout rather than the data: it fails if the fields read above no longer add up to
  // kGraphicDefSize.
  return static_cast<size_t>(r.p - data) == kGraphicDefSize;
}

// ---------------------------------------------------------------------------
// [SECTION] BGM.ini, GAME.ini, archive.ini

bool Def_ParseBgmEntry(const char* text, BgmEntry* entry) {
  if (!entry) return false;
  std::memset(entry, 0, sizeof *entry);
  if (!text) return false;
  return ForEachLine(text, 128, [entry](int key, const char* line) {
    // Apart from "src", the keys used here are neighbours in DefKey, from "lcount" to
    // "ogg_outro_src", so the range test relies on that order. Other keys are skipped even without
    // an "=".
    if (key != kDefKeySrc && (key < kDefKeyLcount || key > kDefKeyOggOutroSrc)) return true;
    const char* v = Def_FindValue(line);
    if (!v) return false;
    switch (key) {
      // A token ended inside quotes is still taken as the name.
      case kDefKeySrc:
        ReadToken(v, entry->src);
        return true;
      case kDefKeyOggIntroSrc:
        ReadToken(v, entry->oggIntroSrc);
        return true;
      case kDefKeyOggLoopSrc:
        ReadToken(v, entry->oggLoopSrc);
        return true;
      case kDefKeyOggOutroSrc:
        ReadToken(v, entry->oggOutroSrc);
        return true;
      case kDefKeyLcount:
        return ReadInt(v, &entry->lcount);
      case kDefKeyStart:
        return ReadInt(v, &entry->start);
      case kDefKeyLoop:
        return ReadInt(v, &entry->loop);
      case kDefKeyEnd:
        return ReadInt(v, &entry->end);
      case kDefKeyIsOgg: {
        int32_t b;
        if (!ReadInt(v, &b)) return false;
        // Any nonzero number counts as true, and the words "true" and "false" work through the
        // symbol table.
        entry->isOgg = b != 0;
        return true;
      }
      default:
        return true;
    }
  });
}

bool Def_LoadBgmEntry(const char* iniPath, const char* defaultPack, const char* track, BgmEntry* entry) {
  if (!entry) return false;
  std::memset(entry, 0, sizeof *entry);
  if (!track) return false;
  uint8_t* text = File_LoadWhole(iniPath, defaultPack);
  if (!text) return false;
  // Holds a copy of one section; a body longer than kBgmSectionMax - 1 bytes is cut without an
  // error, so keys past the cut are not seen.
  char section[kBgmSectionMax] = {};
  const bool found = Def_CopyNamedSection(reinterpret_cast<const char*>(text), track, section, sizeof section);
  File_FreeWhole(text);
  // When the track has no section the parser is not called and the entry stays zeroed from above.
  return found && Def_ParseBgmEntry(section, entry);
}

bool Def_ParseGameSettings(const char* text, GameSettings* settings) {
  if (!settings) return false;
  std::memset(settings, 0, sizeof *settings);
  if (!text) return false;
  return ForEachLine(text, 128, [settings](int key, const char* line) {
    // The filter comes before the search for "=", so lines with other keys cannot fail the read.
    if (key != kDefKeyGametitle && key != kDefKeyIcon && key != kDefKeyGamemode && key != kDefKeyModule)
      return true;
    const char* v = Def_FindValue(line);
    if (!v) return false;
    switch (key) {
      case kDefKeyGametitle:
        // A title with spaces has to be quoted: gametitle=My Game stores "My". An unclosed quote
        // fails the read, unlike the file names in Def_ParseBgmEntry.
        return ReadToken(v, settings->gametitle);
      case kDefKeyIcon:
        return ReadToken(v, settings->icon);
      case kDefKeyGamemode:
        return ReadInt(v, &settings->gamemode);
      case kDefKeyModule: {
        int32_t slot;
        if (!ReadInt(v, &slot)) return false;
        const char* name = Def_NextValue(v);
        if (!name) return true;  // no comma: no name
        // Guards the index into module and runs only when a name follows, so a slot number out of
        // range is accepted if it stands alone.
        if (slot < 0 || slot >= kGameModuleSlots) return false;
        // Read here first, so a name with an open quote leaves the slot as it was. ReadToken
        // zeroes the unused rest, and copying the full size therefore replaces a longer earlier
        // name completely.
        char value[64];
        if (!ReadToken(name, value)) return false;
        std::memcpy(settings->module[slot], value, sizeof value);
        return true;
      }
    }
    return true;
  });
}

bool Def_LoadGameSettings(const char* path, const char* defaultPack, GameSettings* settings) {
  if (!settings) return false;
  // Cleared before loading, so a file that cannot be loaded leaves zeroed settings.
  std::memset(settings, 0, sizeof *settings);
  uint8_t* text = File_LoadWhole(path, defaultPack);
  if (!text) return false;
  const bool ok = Def_ParseGameSettings(reinterpret_cast<const char*>(text), settings);
  File_FreeWhole(text);
  return ok;
}

bool Def_CollectFileKeys(const char* text, std::vector<std::string>* files) {
  // Names are appended in text order and files is not cleared, so earlier contents stay, and so do
  // names added before a line that fails.
  if (!text || !files) return false;
  return ForEachLine(text, 128, [files](int key, const char* line) {
    // Because keys match by prefix, "file2=" also counts as a file key, whereas "filepos" is a key
    // of its own.
    if (key != kDefKeyFile) return true;
    const char* v = Def_FindValue(line);
    if (!v) return false;
    char value[kFilePathMax];
    // The result is not used: a name with an open quote is still taken, an empty value adds an
    // empty string, and a name too long for the buffer is cut.
    ReadToken(v, value);
    files->emplace_back(value);
    return true;
  });
}
