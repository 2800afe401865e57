/*
 * Checks the step from definition text to filled records: graphic definitions, music entries, game
 * settings and lists of file names. A parser goes through the text line by line, fills fields as
 * it meets their keys and stops at the first bad line, keeping what it has read so far. Further
 * tests cover the byte layout of a stored graphic definition and loading through the file layer.
 * Those loading tests replace the global program folder, so they remember the old one and put it
 * back at the end.
 */
#include "core/base/def_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/def_parser.h"
#include "core/base/file_layer.h"
#include "tests/support/test_support.h"

namespace {

// Parses into a fresh, value-initialised record on the heap and checks the outcome. The record is
// returned even when failure was expected, and a wrong outcome is reported without ending the
// test.
std::unique_ptr<GraphicDef> Parse(const std::string& text, bool expectOk = true) {
  auto def = std::make_unique<GraphicDef>();
  EXPECT_EQ(Def_ParseGraphicDefinition(text.c_str(), def.get()), expectOk) << text;
  return def;
}

// One text gives a value to each field checked below, mixing plain numbers, hex, binary and
// symbols. The comment line and the "label", "comb" and "unknown" lines must pass without an
// error.
TEST(DefRecords, GraphicDefinitionFieldByField) {
  const auto d = Parse(
      "; a character\r\n"
      "label = ignored\r\n"
      "type = character\r\n"
      "type = 0x100\r\n"
      "src = \"chara a.epa\"\r\n"
      "thumb = chara_t.epa\r\n"
      "name = hero\r\n"
      "layer = l_alphaadd\r\n"
      "samplingmode = point\r\n"
      "chain = xychain\r\n"
      "color = c_sepia\r\n"
      "mapmode = dupparent\r\n"
      "xpos = 12.5\r\n"
      "ypos = -3\r\n"
      "xcenter = 0x10\r\n"
      "ycenter = .5\r\n"
      "scale = 150, 50\r\n"
      "xdegree = 10\r\n"
      "ydegree = 20\r\n"
      "rotate = 30\r\n"
      "xsize = 640\r\n"
      "ysize = 480\r\n"
      "alpha = 200\r\n"
      "show = true\r\n"
      "loop = 3\r\n"
      "rgbcolor = 0xFF8040\r\n"
      "funcpass = 2\r\n"
      "calcpointmode = 1\r\n"
      "raster = 1.5, 2.5, 7\r\n"
      "filepos = 1, 2, 3, 4\r\n"
      "clip = 0, 0, 100, b110\r\n"
      "zoomcenter = 512, 307\r\n"
      "anime = blink.anm, 1, 2, 3\r\n"
      "child = eyes, 0x3\r\n"
      "blend = face.epa, b_add, 10, 20, 30, 40, 50, 60, 70\r\n"
      "comb = whatever\r\n"
      "unknown = 1\r\n");
  // Repeated type lines are ORed together: "character" is 4, and with 0x100 the result is 0x104.
  EXPECT_EQ(d->typeBits, 4 | 0x100);
  EXPECT_EQ(d->sourceKind, kGraphicDefSourceFile);
  EXPECT_STREQ(d->sourceFile, "chara a.epa");
  EXPECT_STREQ(d->thumbFile, "chara_t.epa");
  EXPECT_STREQ(d->name, "hero");
  // Nothing in this text fills defName, the label line included.
  EXPECT_STREQ(d->defName, "");
  // Layer and sampling mode share one field: l_alphaadd supplies 0x105 and point supplies
  // 0x3000000.
  EXPECT_EQ(d->blendCode, 0x105 | 0x3000000);
  EXPECT_EQ(d->chainMode, 3);
  EXPECT_EQ(d->colorFilter, 2);
  EXPECT_EQ(d->mapMode, 2);
  EXPECT_FLOAT_EQ(d->xPos, 12.5f);
  EXPECT_FLOAT_EQ(d->yPos, -3.0f);
  EXPECT_FLOAT_EQ(d->xCenter, 16.0f);
  EXPECT_FLOAT_EQ(d->yCenter, 0.5f);
  EXPECT_FLOAT_EQ(d->scaleX, 150.0f);
  EXPECT_FLOAT_EQ(d->scaleY, 50.0f);
  EXPECT_FLOAT_EQ(d->xDegree, 10.0f);
  EXPECT_FLOAT_EQ(d->yDegree, 20.0f);
  // The "rotate" key goes to the z angle, beside xdegree and ydegree.
  EXPECT_FLOAT_EQ(d->zDegree, 30.0f);
  EXPECT_EQ(d->width, 640);
  EXPECT_EQ(d->height, 480);
  EXPECT_EQ(d->alpha, 200);
  EXPECT_EQ(d->show, 1);
  EXPECT_EQ(d->loop, 3);
  EXPECT_EQ(d->rgbColor, 0xFF8040);
  EXPECT_EQ(d->functionPass, 2);
  EXPECT_EQ(d->calcPointMode, 1);
  EXPECT_FLOAT_EQ(d->raster1, 1.5f);
  EXPECT_FLOAT_EQ(d->raster2, 2.5f);
  EXPECT_EQ(d->raster3, 7);
  EXPECT_EQ(std::vector<int32_t>(d->filePos, d->filePos + 4), (std::vector<int32_t>{1, 2, 3, 4}));
  // The last value, b110, is binary for 6.
  EXPECT_EQ(std::vector<int32_t>(d->clip, d->clip + 4), (std::vector<int32_t>{0, 0, 100, 6}));
  EXPECT_FLOAT_EQ(d->zoomCenterX, 512.0f);
  EXPECT_FLOAT_EQ(d->zoomCenterY, 307.0f);
  EXPECT_EQ(d->setFlags, 0xFFFFu);  // every flagged key was given

  ASSERT_EQ(d->animeCount, 1);
  EXPECT_EQ(d->anime[0].used, 1);
  // The first word of an anime line is stored as the file name; the slot name stays empty.
  EXPECT_STREQ(d->anime[0].slotName, "");
  EXPECT_STREQ(d->anime[0].fileName, "blink.anm");
  EXPECT_EQ(d->anime[0].valueCount, 3);
  EXPECT_EQ(d->anime[0].values[2], 3);
  ASSERT_EQ(d->childCount, 1);
  EXPECT_STREQ(d->child[0].fileName, "eyes");
  EXPECT_EQ(d->child[0].values[0], 3);
  ASSERT_EQ(d->blendCount, 1);
  // Blend entries share the list layout with anime entries but leave this flag at 0, so blendCount
  // is what tells how many are filled.
  EXPECT_EQ(d->blend[0].used, 0);
  EXPECT_EQ(d->blend[0].valueCount, 7);  // at most seven: 70 is dropped
  // b_add is itself the first of the seven values, with code 5; the numbers 10 to 60 fill the
  // other six.
  EXPECT_EQ(d->blend[0].values[0], 5);
  EXPECT_EQ(d->blend[0].values[6], 60);
  EXPECT_EQ(d->blend[0].values[7], 0);
}

// Covers what the full example can't show: the order of lines, short lists, missing "=" signs,
// unreadable values and lists longer than their arrays.
TEST(DefRecords, GraphicDefinitionKeyRules) {
  // Layer replaces sampling bits ORed in before it; sampling after layer ORs.
  EXPECT_EQ(Parse("samplingmode=point\nlayer=3")->blendCode, 3);
  EXPECT_EQ(Parse("layer=3\nsamplingmode=point")->blendCode, 0x3000003);
  // One scale value flags only the x scale. The second value is optional, but if it is present it
  // must be readable, or the whole definition fails.
  EXPECT_EQ(Parse("scale=2")->setFlags, kGdfScale);
  EXPECT_EQ(Parse("scale=2,3")->setFlags, kGdfScale | kGdfYScale);
  Parse("scale=2,zzz", false);
  // An incomplete raster list is accepted and its values are stored, but no flag is raised, so
  // setFlags alone does not show that raster1 was filled. A zoomcenter with one value raises no
  // flag either.
  EXPECT_EQ(Parse("raster=1.5")->setFlags, 0u);
  EXPECT_FLOAT_EQ(Parse("raster=1.5")->raster1, 1.5f);
  EXPECT_EQ(Parse("raster=1,2")->setFlags, 0u);
  EXPECT_EQ(Parse("zoomcenter=1")->setFlags, 0u);
  EXPECT_EQ(Parse("zoomcenter=1,2")->setFlags, kGdfZoomCenter);
  // The source can be a symbol instead of a file; the kind then holds the symbol's code and the
  // file name stays empty.
  EXPECT_EQ(Parse("src=color")->sourceKind, 7);  // a symbol source
  EXPECT_STREQ(Parse("src=color")->sourceFile, "");
  EXPECT_STREQ(Parse("srcfile = a.epa")->sourceFile, "a.epa");  // key "src" by prefix
  EXPECT_STREQ(Parse("Src = a.epa")->sourceFile, "");            // no key
  Parse("xpos 5", false);                                      // handled key without "="
  Parse("alpha = lots", false);
  Parse("alpha =", false);  // no value
  // filepos needs all four of its values, unlike raster and zoomcenter, where a short list is
  // accepted.
  Parse("filepos = 1, 2, 3", false);
  Parse("label", true);  // ignored keys need no "="

  // A list ends at its line's end, never taking the next line's first word.
  auto d = Parse("anime = a.anm, 1, 2\ncolor = 1");
  EXPECT_EQ(d->anime[0].valueCount, 2);
  EXPECT_EQ(d->colorFilter, 1);
  d = Parse("anime = a.anm, 1,\ncolor = 2");
  // The comma at the end of the line adds no value, and the color line after it is still read as a
  // key of its own.
  EXPECT_EQ(d->anime[0].valueCount, 1);
  EXPECT_EQ(d->colorFilter, 2);
  // An empty value never reaches into the next line.
  d = Parse("name =\nxpos = 4");
  EXPECT_STREQ(d->name, "");
  EXPECT_FLOAT_EQ(d->xPos, 4.0f);

  d = Parse("anime = idle.anm");
  ASSERT_EQ(d->animeCount, 1);
  // A file name without values still takes up a list entry.
  EXPECT_EQ(d->anime[0].valueCount, 0);
  d = Parse("anime = idle.anm, 1, word, 3");
  EXPECT_EQ(d->anime[0].valueCount, 1);  // stops at the word; still fine
  d = Parse("child = c, 1,2,3,4,5,6,7,8,9,10,11,12");
  // Twelve values are given; those beyond the limit are dropped without failing the line.
  EXPECT_EQ(d->child[0].valueCount, kGraphicDefListValuesMax);
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "anime = a" + std::to_string(i) + ".anm\n";
  d = Parse(eleven);
  // Entries beyond the limit are dropped, and the earlier ones keep their places: slot 9 still
  // holds the tenth line.
  EXPECT_EQ(d->animeCount, kGraphicDefListMax);
  EXPECT_STREQ(d->anime[9].fileName, "a9.anm");
}

// The three polygon keys fill different members of the same area, and polygonMode tells which one
// is valid. polygonCount counts the items of that kind.
TEST(DefRecords, PolygonArea) {
  auto d = Parse("vertex = 1,2,0xFF000000, 3,4,0xFF00FF00, 5,6,7, 8,9,10\nvertex = 0,0,0,0,0,0,0,0,0,0,0,0");
  EXPECT_EQ(d->polygonMode, kGdPolygonVertexQuads);
  ASSERT_EQ(d->polygonCount, 2);
  // The text gives four groups of x, y and colour, but the record keeps the eight coordinates
  // first and the four colours after them. The first group 1, 2, 0xFF000000 therefore lands in
  // q[0], q[1] and q[8].
  const int32_t* q = d->polygon.vertexQuads[0];
  EXPECT_EQ(std::vector<int32_t>(q, q + 12),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 8, 9, static_cast<int32_t>(0xFF000000),
                                  static_cast<int32_t>(0xFF00FF00), 7, 10}));
  // A quad needs twelve numbers; eleven make the definition fail.
  Parse("vertex = 1,2,3,4,5,6,7,8,9,10,11", false);

  d = Parse("polygonmask = 9, 1,2, 3,4, 5");
  EXPECT_EQ(d->polygonMode, kGdPolygonMask);
  // The first number is kept apart from the points, which are read in pairs after it: 1,2 and 3,4.
  EXPECT_EQ(d->polygonMaskFirst, 9);
  ASSERT_EQ(d->polygonCount, 2);  // the odd value is dropped
  EXPECT_EQ(d->polygon.maskPoints[1][0], 3);
  EXPECT_EQ(d->polygon.maskPoints[1][1], 4);

  d = Parse("uvmap4 = 0,0,0.5,1,7, 1,0,1,1,8, 0,1,0,0,9, 1,1,1,0,10");
  EXPECT_EQ(d->polygonMode, kGdPolygonTexQuads);
  ASSERT_EQ(d->polygonCount, 1);
  // Each vertex is four floats and one integer, so a line holds twenty numbers. In the first
  // group, 0, 0, 0.5, 1 are v[0] to v[3] and 7 is i.
  EXPECT_FLOAT_EQ(d->polygon.texQuads[0].vertex[0].v[2], 0.5f);
  EXPECT_EQ(d->polygon.texQuads[0].vertex[3].i, 10);
  Parse("uvmap4 = 0,0,0.5,1,7, 1,0,1,1,8, 0,1,0,0,9, 1,1,1,0", false);

  // Counts never pass their arrays.
  std::string many = "polygonmask = 0";
  // Builds 300 points on a single line, more than the array holds; the surplus is dropped and the
  // parse still succeeds.
  for (int i = 0; i < 300; ++i) many += ", 1, 2";
  EXPECT_EQ(Parse(many)->polygonCount, kGraphicDefMaskPointsMax);
  std::string quads;
  // Each vertex line appends one quad, so here the limit is reached across lines instead of within
  // one.
  for (int i = 0; i < 50; ++i) quads += "vertex = 1,2,3,4,5,6,7,8,9,10,11,12\n";
  EXPECT_EQ(Parse(quads)->polygonCount, kGraphicDefVertexQuadsMax);
}

TEST(DefRecords, TextFieldsAreBounded) {
  const std::string longName(100, 'n');
  auto d = Parse("name = " + longName + "\nsrc = " + longName + "\nanime = " + longName + ", 1\nxsize = 3");
  // Names are cut so that the NUL still fits: 31 characters here, 34 for the file name in a list
  // entry.
  EXPECT_EQ(std::string(d->name), std::string(31, 'n'));
  EXPECT_EQ(std::string(d->sourceFile), std::string(31, 'n'));
  EXPECT_EQ(std::string(d->anime[0].fileName), std::string(34, 'n'));
  // The rest of an overlong word is skipped, so the value after it and the following line are
  // still read.
  EXPECT_EQ(d->anime[0].valueCount, 1);
  EXPECT_EQ(d->width, 3);
}

TEST(DefRecords, TextWithoutFinalNewline) {
  // Exactly sized buffers, NUL right after the last value byte.
  for (const char* text : {"xsize = 7", "xsize = 7\r\nysize=8", "anime = a.anm, 1, 2", "name = \"open"}) {
    const std::string s(text);
    // The copy has no spare bytes, so a read beyond the NUL leaves the vector, where a memory
    // checker can notice it. The parse result is ignored because one of the texts fails on
    // purpose.
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back('\0');
    auto d = std::make_unique<GraphicDef>();
    Def_ParseGraphicDefinition(buf.data(), d.get());
  }
  EXPECT_EQ(Parse("xsize = 7\r\nysize=8")->height, 8);
  EXPECT_EQ(Parse("anime = a.anm, 1, 2")->anime[0].valueCount, 2);
  Parse("name = \"open", false);  // a quote still open at the end
  Parse("", true);
  Parse(" \r\n\t", true);
}

// Pins the stored layout by offset, then checks that reading and writing again gives the same
// bytes. Changing an offset or a field width would make records stored earlier unreadable.
TEST(DefRecords, StoredGraphicDefIsFieldByFieldLittleEndian) {
  auto d = Parse(
      "type=1\nlayer=0x105\nsrc=a.epa\nname=n\nxsize=0x11223344\nxpos=1.5\nalpha=9\n"
      "anime=x.anm,5\npolygonmask=1,2,3\nzoomcenter=4,5\n");
  // The text above can't set this field, so it is filled by hand.
  std::strcpy(d->defName, "DEFNAME");
  // Filled with a marker so that the loop below finds any byte the writer skipped. This works only
  // while no stored value contains the byte 0xEE.
  std::vector<uint8_t> bytes(kGraphicDefSize, 0xEE);
  Def_WriteGraphicDef(*d, bytes.data());
  // Assembles the value byte by byte, lowest first, so the check does not depend on the byte order
  // of the machine.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  EXPECT_EQ(u32(0x0000), 1u);
  EXPECT_EQ(u32(0x0004), 0x105u);
  EXPECT_EQ(u32(0x0014), d->setFlags);
  EXPECT_EQ(u32(0x0044), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[0x0048]), "DEFNAME");
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[0x0068]), "a.epa");
  EXPECT_EQ(bytes[0x00A8], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[0x00A8 + 0x21]), "x.anm");
  // Within a list entry the value count is at 0x44 and the values start at 0x48; "anime=x.anm,5"
  // gives count 1 and value 5.
  EXPECT_EQ(u32(0x00A8 + 0x44), 1u);
  EXPECT_EQ(u32(0x00A8 + 0x48), 5u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[0x0DC8]), "n");
  EXPECT_EQ(u32(0x0DE8), 1u);
  EXPECT_EQ(u32(0x0DEC), 1u);
  // The point 2,3 of the polygon mask, two integers side by side.
  EXPECT_EQ(u32(0x0DF4), 2u);
  EXPECT_EQ(u32(0x0DF8), 3u);
  EXPECT_EQ(u32(0x15F4), 0x11223344u);
  // Floats are stored as their IEEE bit pattern.
  EXPECT_EQ(u32(0x15FC), 0x3FC00000u);  // 1.5f
  EXPECT_EQ(u32(0x1620), 9u);
  EXPECT_EQ(u32(0x1628), 1u);
  EXPECT_EQ(u32(0x1638), 1u);
  EXPECT_EQ(u32(0x1674), 0x40A00000u);  // 5.0f
  for (uint8_t b : bytes) ASSERT_NE(b, 0xEE);  // every byte written

  GraphicDef back;
  ASSERT_TRUE(Def_ReadGraphicDef(bytes.data(), bytes.size(), &back));
  std::vector<uint8_t> again(kGraphicDefSize);
  Def_WriteGraphicDef(back, again.data());
  // Comparing the bytes and not the structures leaves padding out of the comparison.
  EXPECT_EQ(again, bytes);
  // A buffer one byte short of the full size is refused.
  EXPECT_FALSE(Def_ReadGraphicDef(bytes.data(), bytes.size() - 1, &back));

  // A stored record cannot hand out unterminated names or counts past the arrays.
  std::vector<uint8_t> bad(kGraphicDefSize, 'A');
  // With 'A' in every byte, each name lacks its NUL and each count reads as 0x41414141. The reader
  // has to end the names and limit the counts to the array sizes.
  ASSERT_TRUE(Def_ReadGraphicDef(bad.data(), bad.size(), &back));
  EXPECT_EQ(std::strlen(back.name), 31u);
  EXPECT_EQ(std::strlen(back.anime[0].fileName), 34u);
  EXPECT_EQ(back.animeCount, kGraphicDefListMax);
  EXPECT_EQ(back.anime[0].valueCount, kGraphicDefListValuesMax);
  EXPECT_EQ(back.polygonCount, 0);  // unknown polygon mode: no items
}

TEST(DefRecords, BgmEntry) {
  BgmEntry e;
  ASSERT_TRUE(Def_ParseBgmEntry(
      "\nsrc = bgm01.wav\nlcount=2\nstart = 100\nloop = 200\nend = 300\nis_ogg = true\n"
      "ogg_intro_src = \"intro a.ogg\"\nogg_loop_src = loop.ogg\nogg_outro_src = \"outro\n",
      &e));
  EXPECT_STREQ(e.src, "bgm01.wav");
  EXPECT_EQ(e.lcount, 2);
  EXPECT_EQ(e.start, 100);
  EXPECT_EQ(e.loop, 200);
  EXPECT_EQ(e.end, 300);
  EXPECT_TRUE(e.isOgg);
  EXPECT_STREQ(e.oggIntroSrc, "intro a.ogg");
  EXPECT_STREQ(e.oggLoopSrc, "loop.ogg");
  EXPECT_STREQ(e.oggOutroSrc, "outro");  // ended inside quotes: still taken
  // Any number other than 0 should count as true, just like the symbol used above; 5 stands in for
  // them.
  ASSERT_TRUE(Def_ParseBgmEntry("is_ogg = 5", &e));
  EXPECT_TRUE(e.isOgg);
  // The bare "type" line has no "=" and is passed over, so it is not treated as an error.
  ASSERT_TRUE(Def_ParseBgmEntry("is_ogg = 0\ntype", &e));
  EXPECT_FALSE(e.isOgg);
  EXPECT_FALSE(Def_ParseBgmEntry("src = a.wav\nstart = soon", &e));
  EXPECT_STREQ(e.src, "a.wav");  // filled up to the error

  // The sound system cuts the section out first.
  const char* ini = "[Track1]\nsrc=one.wav\n[TRACK2]\nsrc=two.wav\nloop=5\n";
  char section[kBgmSectionMax] = {};
  // Cutting the section first keeps the other tracks' keys away from the parser; without it, src
  // and loop could come from the wrong track.
  ASSERT_TRUE(Def_CopyNamedSection(ini, "track2", section, sizeof section));
  ASSERT_TRUE(Def_ParseBgmEntry(section, &e));
  EXPECT_STREQ(e.src, "two.wav");
  EXPECT_EQ(e.loop, 5);
}

TEST(DefRecords, GameSettings) {
  auto g = std::make_unique<GameSettings>();
  // A module line is an index, a comma and a name, and the indexes may come in any order.
  ASSERT_TRUE(Def_ParseGameSettings(
      "gametitle = \"Velvet Quarry\"\r\nicon = game.ico\r\ngamemode = vlm\r\n"
      "module = 3, \"fx plugin.dll\"\r\nmodule = 0,first.dll\r\nmodule = 5\r\nlabel = x\r\n",
      g.get()));
  EXPECT_STREQ(g->gametitle, "Velvet Quarry");
  EXPECT_STREQ(g->icon, "game.ico");
  EXPECT_EQ(g->gamemode, 1);
  EXPECT_STREQ(g->module[3], "fx plugin.dll");
  EXPECT_STREQ(g->module[0], "first.dll");
  EXPECT_STREQ(g->module[5], "");  // no comma: no name

  // Failures keep what came before the bad line.
  EXPECT_FALSE(Def_ParseGameSettings("gametitle = T\ngamemode = 1\nicon = \"open\n", g.get()));
  EXPECT_STREQ(g->gametitle, "T");
  EXPECT_EQ(g->gamemode, 1);
  // The rejected lines are an index above 31, a negative one, one that is no number, an unreadable
  // mode, a missing "=" and a comma inside quotes.
  for (const char* bad : {"module = 32, x.dll", "module = -1, x.dll", "module = x, y.dll", "gamemode = ?",
                          "gametitle \"T\"", "module = 2, \"a,b\""}) {
    EXPECT_FALSE(Def_ParseGameSettings(bad, g.get())) << bad;
    // The first parse filled modules 0 and 3 of this same record, so empty names also show that a
    // new parse clears what was there.
    for (const auto& m : g->module) EXPECT_STREQ(m, "") << bad;
  }
  const std::string longTitle(200, 't');
  ASSERT_TRUE(Def_ParseGameSettings(("gametitle=" + longTitle + "\nmodule=31," + longTitle).c_str(), g.get()));
  // The title keeps 127 of its 200 characters and the module name 63, each followed by a NUL.
  // Index 31 is the highest one accepted.
  EXPECT_EQ(std::strlen(g->gametitle), 127u);
  EXPECT_EQ(std::strlen(g->module[31]), 63u);
  // Shift-JIS titles pass untouched.
  ASSERT_TRUE(Def_ParseGameSettings("gametitle=\x83\x65\x83\x58\x83\x67", g.get()));
  EXPECT_STREQ(g->gametitle, "\x83\x65\x83\x58\x83\x67");
}

TEST(DefRecords, LoadGameSettingsThroughTheFileLayer) {
  vstest::TempDir dir;
  const std::string saved = File_GetProgramFolder();
  File_SetProgramFolder(dir.path().string().c_str());
  // The folder was set without a closing separator, so this relies on the getter returning it with
  // one.
  const std::string path = File_GetProgramFolder() + "GAME.ini";
  auto g = std::make_unique<GameSettings>();
  std::memset(g.get(), 0x55, sizeof *g);
  EXPECT_FALSE(Def_LoadGameSettings(path.c_str(), "archive.dat", g.get()));
  EXPECT_STREQ(g->gametitle, "");  // missing: all zero
  EXPECT_EQ(g->gamemode, 0);
  // Written as "game.INI" but opened as "GAME.ini": the file layer finds the file whatever its
  // letter case.
  dir.Write("game.INI", "gametitle=Demo\ngamemode=1");
  EXPECT_TRUE(Def_LoadGameSettings(path.c_str(), "archive.dat", g.get()));
  EXPECT_STREQ(g->gametitle, "Demo");
  EXPECT_EQ(g->gamemode, 1);
  // "one" is neither a number nor a symbol, so parsing stops there: the title before it is kept
  // and the icon after it is never reached.
  dir.Write("game.INI", "gametitle=Demo\ngamemode=one\nicon=i.ico");
  EXPECT_FALSE(Def_LoadGameSettings(path.c_str(), "archive.dat", g.get()));
  EXPECT_STREQ(g->gametitle, "Demo");
  EXPECT_STREQ(g->icon, "");
  File_SetProgramFolder(saved.c_str());
}

TEST(DefRecords, CollectFileKeys) {
  std::vector<std::string> files;
  // Only the file key counts: filepos is a different key, the commented line is skipped, and
  // "files" matches by its beginning.
  ASSERT_TRUE(Def_CollectFileKeys("filepos = 3\n; file = no\nfile = a.dat\nfile=\"b c.dat\"\nfiles=c.dat", &files));
  EXPECT_EQ(files, (std::vector<std::string>{"a.dat", "b c.dat", "c.dat"}));
  files.clear();
  // A file key without "=" makes the whole collection fail, even after a good line.
  EXPECT_FALSE(Def_CollectFileKeys("file = a.dat\nfile b.dat\n", &files));
  EXPECT_FALSE(Def_CollectFileKeys(nullptr, &files));
  files.clear();
  ASSERT_TRUE(Def_CollectFileKeys("", &files));
  EXPECT_TRUE(files.empty());
}

TEST(DefRecords, LoadDefinitionsThroughTheFileLayer) {
  vstest::TempDir dir;
  const std::string saved = File_GetProgramFolder();
  File_SetProgramFolder(dir.path().string().c_str());
  const std::string folder = File_GetProgramFolder();
  // Stored with "/" and a capital letter but opened below with a backslash and in lower case, so
  // the file layer has to bridge both.
  dir.Write("graph/Hero.def", "src = hero.epa\r\nxsize = 64");
  dir.Write("bgm.ini", "; tracks\r\n[title]\r\nsrc = title.ogg\r\nis_ogg = 1\r\n[battle]\r\nsrc = battle.ogg\r\nloop = x\r\n");
  auto def = std::make_unique<GraphicDef>();
  ASSERT_TRUE(Def_LoadGraphicDefinition((folder + "graph\\hero.def").c_str(), "archive.dat", def.get()));
  EXPECT_STREQ(def->sourceFile, "hero.epa");
  EXPECT_EQ(def->width, 64);
  EXPECT_FALSE(Def_LoadGraphicDefinition((folder + "graph\\none.def").c_str(), "archive.dat", def.get()));

  BgmEntry e;
  // File name and section name both differ in letter case from what was written.
  ASSERT_TRUE(Def_LoadBgmEntry((folder + "BGM.ini").c_str(), nullptr, "TITLE", &e));
  EXPECT_STREQ(e.src, "title.ogg");
  EXPECT_TRUE(e.isOgg);
  EXPECT_FALSE(Def_LoadBgmEntry((folder + "BGM.ini").c_str(), nullptr, "battle", &e));  // malformed
  EXPECT_FALSE(Def_LoadBgmEntry((folder + "BGM.ini").c_str(), nullptr, "missing", &e));
  // An unknown section leaves an empty entry, with nothing remaining from the loads before it.
  EXPECT_STREQ(e.src, "");
  File_SetProgramFolder(saved.c_str());
}

}  // namespace
