#pragma once
// The real program run in-process on a game folder made by the tools: every
// component joined as the game joins them, the dummy video and audio
// drivers. A test builds the folder (the assembled script in archive.dat with
// GAME.ini, pictures, block fonts), runs the program with a hook around the
// frame presentation, and from that hook reads frames back and drives the
// game with posted window messages, as a player would.
//
// The hook tables and words a run fills are put back after each test, with
// the working folder and the program folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/img_convert.h"

namespace vstest {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // archive.dat holding the assembled script's files and GAME.ini (its text).
  void WritePackedScript(const std::string& script, const std::string& ini);
  // The script's files and GAME.ini (its text) loose in the game folder.
  void WriteLooseScript(const std::string& script, const std::string& ini);
  // The block fonts as loose files: fontdata.005..009.
  void WriteBlockFonts();
  // A picture encoded as EPA at graph/file.
  void WriteEpa(const std::string& file, const ImgPicture& picture);
  // graph/name.epa and the definition that shows it as a background at 0, 0.
  void WriteBackground(const std::string& name, const ImgPicture& picture);
  // graph/file: a THUM picture of one colour.
  void WriteSolidThum(const std::string& file, int32_t w, int32_t h, uint32_t argb);
  // graph/name.th of one colour and its definition placing it at x, y.
  void WritePlacedThum(const std::string& name, int32_t w, int32_t h, uint32_t argb, int32_t x = 0, int32_t y = 0);
  // The message window's two bars of buttons (sys_mw_b0N nh, sys_mb_b0N), in
  // their places, all of one colour.
  void WriteMessageBarPictures();

  // Runs the program on the game folder to its end; its exit code.
  // `present`, when given, stands in for the front end's presentation of
  // every frame (it calls PresentFrame first); afterInstall runs once the
  // components joined and the system data was read, before the window is
  // made.
  int RunProgram(void (*present)(), const std::function<void()>& afterInstall = {});
  // The same on another game folder.
  int RunProgramIn(const std::filesystem::path& folder, void (*present)(),
                   const std::function<void()>& afterInstall = {});

  TempDir game_, stage_, locks_;

 private:
  std::filesystem::path cwd_;
  std::string folder_;
  uint32_t savedOptions_ = 0;
};

// The built game program (Velstrom in the build folder), for the tests that
// copy it into a game folder and run it as a player does.
std::filesystem::path ProgramBinary();
// Why such a test cannot run here (to skip it with): the program is not
// built, or a game runs on this machine now (the program, finding the
// machine-wide lock taken, would leave at once); empty when it can.
std::string WhyTheProgramCannotRun();

// The assembled script's files and GAME.ini (its text) loose in folder.
void WriteLooseGame(const std::filesystem::path& folder, const std::string& script, const std::string& ini);

// A picture of w x h whose every pixel is argb(x, y).
ImgPicture PaintPicture(uint32_t w, uint32_t h, const std::function<uint32_t(int32_t, int32_t)>& argb);

// The front end's own presentation of a frame, for the hook of RunProgram.
void PresentFrame();

// Posts a window message to the program's window.
void PostToGame(uint32_t message, uintptr_t wparam, intptr_t lparam);
// The client position of a point of the game area (the window's band lies
// above the game).
intptr_t GamePoint(int32_t x, int32_t y);

// A click on a widget: the pointer arrives in one frame and presses in the
// next, since the game takes moves once per pass, after the queued messages.
class WidgetClick {
 public:
  // Moves the pointer to x, y of the game area.
  void Start(int32_t x, int32_t y);
  // Presses and lets go where Start moved the pointer, once; true when it did.
  bool Finish();

 private:
  bool pending_ = false;
  int32_t x_ = 0, y_ = 0;
};

// Counts the frames a state has held: Held(state, n) is true on the n-th
// frame in a row it holds, and counts again from nothing then.
class HoldCounter {
 public:
  bool Held(bool state, int32_t frames = 2);

 private:
  int32_t held_ = 0;
};

// Ends a run that never reaches its end: destroys the program's window once,
// when frames reaches limit (and notes that in *gaveUp).
void GiveUpAt(int32_t frames, int32_t limit, bool* gaveUp);

// The message window waits at the end of its page.
bool MessagePageWaits();

// A rectangle of the game area of the whole back buffer, 0x00RRGGBB words
// row by row; empty when the back buffer does not hold it.
std::vector<uint32_t> ReadGameRect(int32_t x, int32_t y, int32_t w, int32_t h);

}  // namespace vstest
