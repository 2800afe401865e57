// vs-check's engine on small tool-made game folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/file_layer.h"
#include "tests/support/test_support.h"
#include "tools/game_check.h"
#include "tools/script_asm.h"

namespace {

// Each test assembles a script into its own temporary folder, adds the files that should be found,
// then runs the check and looks for the rest in the report. The program folder is state of the
// whole process, so it is saved before a test and put back after it, lest one test's folder reach
// the next.
class GameCheck : public testing::Test {
 protected:
  void SetUp() override { folder_ = File_GetProgramFolder(); }
  void TearDown() override { File_SetProgramFolder(folder_.c_str()); }

  // A failed ASSERT leaves only this helper. The failure is recorded, but the calling test goes
  // on.
  void Script(const char* source) {
    ScriptImages images;
    std::string error;
    ASSERT_TRUE(ScriptAsm_AssembleText(source, &images, &error)) << error;
    ASSERT_TRUE(ScriptAsm_WriteFiles(images, game_.path().string(), &error)) << error;
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
  // run the report comes back as far as it was filled.
  GameCheckReport Check() {
    GameCheckReport report;
    std::string error;
    EXPECT_TRUE(GameCheck_Run(game_.path().string(), &report, &error)) << error;
    return report;
  }
  // Matches the start of a report line. A trailing colon in the argument ends the name, so "bg:"
  // does not match a line about "bg_pic.epa".
  static bool Names(const GameCheckReport& r, const std::string& what) {
    for (const std::string& m : r.missing)
      if (m.rfind(what, 0) == 0) return true;
    return false;
  }

  vstest::TempDir game_;
  std::string folder_;
};

// One of the two named pictures exists and so does one of the window's pictures, so both kinds are
// seen present and missing in a single run.
TEST_F(GameCheck, NamesAMissingPictureAndTheWindowArt) {
  Script("top:\n"
         "  spradd 1, file\"room\", 0\n"
         "  spradd 2, file\"here\", 0\n"
         "  winstyle 0, 0, 1, 1\n"
         "  msg =0, text\"A\", text\"B\", =1, =0x10000, 1\n"
         "  end\n");
  game_.Write("graph/here.epa", "x");
  game_.Write("graph/sys_mw_w0101b.EPA", "x");
  const GameCheckReport r = Check();
  EXPECT_TRUE(Names(r, "room:")) << testing::PrintToString(r.missing);
  EXPECT_FALSE(Names(r, "here:"));
  EXPECT_TRUE(Names(r, "graph\\sys_mw_w0101w.EPA: window art of winstyle 0, 0, 1"))
      << testing::PrintToString(r.missing);
  EXPECT_FALSE(Names(r, "graph\\sys_mw_w0101b.EPA"));
  EXPECT_TRUE(Names(r, "graph\\sys_tm_files01.EPA"));
  EXPECT_TRUE(Names(r, "fontdata.005"));
  // Only the two file names in the script, "room" and "here", are counted. The window art and the
  // font data are reported but not added to this number.
  EXPECT_EQ(r.namesChecked, 2);
}

TEST_F(GameCheck, DefinitionsPicturesAndLayerFonts) {
  Script("top:\n"
         "  spradd 1, file\"bg\", 0\n"
         "  txtnew 40, 0, 0, 100, 40, 16, 16, 16, =0xFFFFFF, 12\n"
         "  txtnew 41, 0, 0, 100, 40, 16, 16, 16, =0xFFFFFF, 1\n"
         "  end\n");
  // A definition found loose in graph\ whose picture is missing.
  game_.Write("graph/bg.def", "type = background\nsrc = bg_pic.epa\nlayer = l_none\n");
  // The name "bg" is satisfied by its definition, so the report moves on to the picture the
  // definition names. The test writes no font data at all, yet only kind 12 is reported and kind 1
  // is not.
  const GameCheckReport r = Check();
  EXPECT_TRUE(Names(r, "bg_pic.epa: picture of the graphic definition \"bg\"")) << testing::PrintToString(r.missing);
  EXPECT_FALSE(Names(r, "bg:"));
  EXPECT_TRUE(Names(r, "fontdata.012: font kind 12"));
  EXPECT_FALSE(Names(r, "fontdata.001"));
  EXPECT_FALSE(Names(r, "graph\\sys_tm_files01.EPA")) << "no message lines, no window";
}

TEST_F(GameCheck, AQuestionNeedsTheConfirmDialogsPictures) {
  Script("top:\n  confirm 2\n  end\n");
  game_.Write("graph/sys_k_files02.EPA", "x");
  GameCheckReport r = Check();
  EXPECT_TRUE(Names(r, "graph\\sys_k_win.EPA: the confirm dialog's pictures")) << testing::PrintToString(r.missing);
  EXPECT_TRUE(Names(r, "graph\\sys_k_files01.EPA"));
  EXPECT_FALSE(Names(r, "graph\\sys_k_files02.EPA"));
  // Assembles into the same folder again. The new script has to replace the old one, or the
  // question would still be found and the last check would fail.
  Script("top:\n  wait 10\n  end\n");
  r = Check();
  EXPECT_FALSE(Names(r, "graph\\sys_k_win.EPA")) << "no question, no dialog pictures";
}

// Movie definitions name movies of the "movie" folder (or of "movie.dat");
// full-screen movies are names of the file table like any other.
TEST_F(GameCheck, MovieDefinitionsAndScreenMovies) {
  Script("top:\n"
         "  spradd 1, file\"tv\", 0\n"
         "  spradd 2, file\"radio\", 0\n"
         "  movie file\"opening.mkv\"\n"
         "  movie file\"ending.mkv\"\n"
         "  end\n");
  // Both definitions name an .avi source and only the first movie exists. The one that is missing
  // is reported under the movie folder.
  game_.Write("graph/tv.def", "src = news.avi\nlayer = v_add\n");
  game_.Write("graph/radio.def", "src = song.avi\nlayer = v_none\n");
  game_.Write("movie/news.avi", "x");
  game_.Write("opening.mkv", "x");
  const GameCheckReport r = Check();
  EXPECT_TRUE(Names(r, "movie\\song.avi: movie of the graphic definition \"radio\"")) << testing::PrintToString(r.missing);
  EXPECT_FALSE(Names(r, "movie\\news.avi"));
  EXPECT_FALSE(Names(r, "news.avi")) << "not taken for a picture";
  EXPECT_TRUE(Names(r, "ending.mkv:"));
  EXPECT_FALSE(Names(r, "opening.mkv"));
}

// Missing pictures are entries in a report and the run still returns true. Without script data
// there is nothing to check, so the run itself fails and explains why in the error.
TEST_F(GameCheck, AFolderWithoutScriptDataIsRefused) {
  GameCheckReport r;
  std::string error;
  EXPECT_FALSE(GameCheck_Run(game_.path().string(), &r, &error));
  EXPECT_NE(error.find("script data"), std::string::npos);
}

}  // namespace
