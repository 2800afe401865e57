/*
 * Runs the real program inside a test: it writes game files into temporary folders, starts App_Run
 * on them, and drives and watches the game from a presentation hook. RunProgramIn keeps the front
 * end's own presentation aside, so a test's hook can call PresentFrame to show the frame and then
 * read pixels or post input. The two kept function pointers are shared by the whole file, so only
 * one run can be active at a time. TearDown clears them and puts back the hooks, services, working
 * folder and program folder.
 */
#include "tests/support/program_fixture.h"

#include <cstdlib>
#include <fstream>

#include "core/app/app_main.h"
#include "core/app/app_wiring.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/base/arc_pack.h"
#include "core/base/cfg_settings.h"
#include "core/base/file_layer.h"
#include "core/base/sys_constants.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_services.h"
#include "graphics/gfx_device.h"
#include "platform/plat_instance.h"
#include "platform/plat_window.h"
#include "scene/gfx_front.h"
#include "scene/gfx_render.h"
#include "scene/trans_core.h"
#include "screens/scr_services.h"
#include "tests/support/block_font.h"
#include "tests/support/golden_image.h"
#include "tests/support/thum_file.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "tools/pack_writer.h"
#include "tools/script_asm.h"
#include "tools/tool_common.h"
#include "ui/dlg_confirm.h"
#include "ui/ui_services.h"

namespace vstest {
namespace {

// The front end's presentation, kept while the test's hook stands in for it.
void (*g_frontPresent)() = nullptr;
// The test's hook, for the capture-less after-install function.
void (*g_testPresent)() = nullptr;

std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

}  // namespace

void ProgramTest::SetUp() {
  // SDL reads its driver names from the environment, so these have to be set before it starts; the
  // dummy drivers need no screen or sound card.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  cwd_ = std::filesystem::current_path();
  folder_ = File_GetProgramFolder();
  savedOptions_ = g_OptionWord;
}

void ProgramTest::TearDown() {
  Sys_ResetEngineHooks();
  Vm_ResetServices();
  // The interpreter's services are wired again after their reset, while the other tables here stay
  // at their defaults.
  App_WireVmServices();
  MsgWin_ResetServices();
  Log_ResetServices();
  Inp_ResetServices();
  Vm_ResetResumeServices();
  Dx_ResetRenderHooks();
  Gfx_SetDeviceHooks(GfxDeviceHooks{});
  Gfx_FrontHooks() = GfxFrontHooks{};
  Trans_Services() = TransServices{};
  Dlg_Services() = DlgServices{};
  g_OptionWord = savedOptions_;
  g_ModeWord = 0;
  g_frontPresent = g_testPresent = nullptr;
  std::filesystem::current_path(cwd_);
  File_SetProgramFolder(folder_.c_str());
}

// The script is assembled to files in the stage folder and read back from there, so the game
// folder gets only the archive. An ASSERT leaves just this helper; the calling test goes on unless
// it checks for failure itself.
void ProgramTest::WritePackedScript(const std::string& script, const std::string& ini) {
  ScriptImages images;
  std::string error;
  ASSERT_TRUE(ScriptAsm_AssembleText(script, &images, &error)) << error;
  ASSERT_TRUE(ScriptAsm_WriteFiles(images, stage_.path().string(), &error)) << error;
  std::vector<PackWriterEntry> entries;
  for (const char* name : {"scenario.dat", "filename.dat", "textdata.bin"}) {
    std::vector<unsigned char> b;
    EXPECT_TRUE(Tool::ReadFile((stage_.path() / name).string(), b)) << name;
    entries.push_back({name, std::vector<uint8_t>(b.begin(), b.end())});
  }
  entries.push_back({"GAME.ini", std::vector<uint8_t>(ini.begin(), ini.end())});
  ASSERT_TRUE(PackWriter_WriteFile((game_.path() / "archive.dat").string(), entries, kPackNameWidthWide, &error))
      << error;
}

void ProgramTest::WriteLooseScript(const std::string& script, const std::string& ini) {
  WriteLooseGame(game_.path(), script, ini);
}

void ProgramTest::WriteBlockFonts() {
  for (const BlockFontFile& f : kBlockFontFiles) game_.Write(f.name, Bytes(BlockFont(f.size)));
}

void ProgramTest::WriteEpa(const std::string& file, const ImgPicture& picture) {
  std::string error;
  const std::vector<uint8_t> epa = ImgTool_EncodePicture(picture, ImgOutFormat::Epa, 0, &error);
  // An empty result means the encoder failed; returning here keeps an empty picture file from
  // being written.
  ASSERT_FALSE(epa.empty()) << file << ": " << error;
  game_.Write("graph/" + file, Bytes(epa));
}

void ProgramTest::WriteBackground(const std::string& name, const ImgPicture& picture) {
  WriteEpa(name + ".epa", picture);
  game_.Write("graph/" + name + ".def", "type = background\nsrc = " + name +
                                            ".epa\nlayer = l_none\nxcenter = 0\nycenter = 0\nxpos = 0\nypos = 0\n");
}

void ProgramTest::WriteSolidThum(const std::string& file, int32_t w, int32_t h, uint32_t argb) {
  game_.Write("graph/" + file, ThumFile(w, h, std::vector<uint32_t>(size_t(w) * h, argb)));
}

void ProgramTest::WritePlacedThum(const std::string& name, int32_t w, int32_t h, uint32_t argb, int32_t x, int32_t y) {
  WriteSolidThum(name + ".th", w, h, argb);
  game_.Write("graph/" + name + ".def", "src = " + name + ".th\nxpos = " + std::to_string(x) + "\nypos = " +
                                            std::to_string(y) + "\nxcenter = 0\nycenter = 0\n");
}

// Each row has five buttons spaced by their own width, so they touch without overlapping: the
// second row starts at x = 582 and its last button at 582 + 87 * 4 = 930, ending at 1017.
void ProgramTest::WriteMessageBarPictures() {
  for (int n = 0; n < 5; ++n) {
    WritePlacedThum("sys_mw_b0" + std::to_string(n + 1) + "nh", 30, 25, 0xFF8080C0u, 697 + 30 * n, 409);
    WritePlacedThum("sys_mb_b0" + std::to_string(n + 1), 87, 33, 0xFF8080C0u, 582 + 87 * n, 581);
  }
}

int ProgramTest::RunProgram(void (*present)(), const std::function<void()>& afterInstall) {
  return RunProgramIn(game_.path(), present, afterInstall);
}

int ProgramTest::RunProgramIn(const std::filesystem::path& folder, void (*present)(),
                              const std::function<void()>& afterInstall) {
  g_testPresent = present;
  AppOptions options;
  options.program_folder = folder.string();
  options.lock_folder = locks_.path().string();
  options.install_components = true;
  options.after_install = [afterInstall] {
    // The front end's function has to be kept before the test's takes its place. The other way
    // round, PresentFrame called from the test's hook would call that hook again without end. A
    // null hook leaves the front end's in use, and afterInstall runs last, so it sees the final
    // hooks and can still change them.
    g_frontPresent = g_EngineHooks.gfxPresentFrame;
    if (g_testPresent) g_EngineHooks.gfxPresentFrame = g_testPresent;
    if (afterInstall) afterInstall();
  };
  return App_Run(options);
}

std::filesystem::path ProgramBinary() {
  const std::filesystem::path build = BuildDir();
  // An unknown build folder stays an empty path; joining a name to it would give a relative path
  // that looks in the working folder.
  return build.empty() ? build : build / "Velstrom";
}

// An empty string means the program can run; otherwise the text is the reason. The lock is taken
// only as a probe and released at once, so the program can take it itself.
std::string WhyTheProgramCannotRun() {
  const std::filesystem::path program = ProgramBinary();
  if (program.empty() || !std::filesystem::exists(program)) return "program not built";
  PlatInstanceLock* probe = nullptr;
  if (PlatInst_Acquire(kAppInstanceLockName, "", &probe) != InstanceLockResult::kAcquired)
    return "a game is running on this machine";
  PlatInst_Release(probe);
  return {};
}

void WriteLooseGame(const std::filesystem::path& folder, const std::string& script, const std::string& ini) {
  ScriptImages images;
  std::string error;
  ASSERT_TRUE(ScriptAsm_AssembleText(script, &images, &error)) << error;
  ASSERT_TRUE(ScriptAsm_WriteFiles(images, folder.string(), &error)) << error;
  std::filesystem::create_directories(folder);
  // Binary mode keeps the ini's line ends exactly as the test gave them.
  std::ofstream(folder / "GAME.ini", std::ios::binary) << ini;
}

ImgPicture PaintPicture(uint32_t w, uint32_t h, const std::function<uint32_t(int32_t, int32_t)>& argb) {
  ImgPicture pic;
  pic.width = w;
  pic.height = h;
  pic.pixels.resize(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) pic.pixels[size_t(y) * w + x] = argb(int32_t(x), int32_t(y));
  return pic;
}

// Does nothing before a run has installed its hooks and after TearDown.
void PresentFrame() {
  if (g_frontPresent) g_frontPresent();
}

void PostToGame(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  PlatWin_PostMessage(g_MainWindow, message, wparam, lparam);
}

// Game coordinates start below the window's band, so y is shifted down by it; ReadGameRect applies
// the same shift, and both therefore take the same coordinates.
intptr_t GamePoint(int32_t x, int32_t y) { return PlatWin_MakeLParam(x, y + kWindowBand); }

// A click is split in two so that the caller can let frames pass between the pointer's arrival and
// the press. Finish presses at the point remembered here, and returns true only once for each
// Start.
void WidgetClick::Start(int32_t x, int32_t y) {
  PostToGame(kWmMouseMove, 0, GamePoint(x, y));
  pending_ = true;
  x_ = x;
  y_ = y;
}

bool WidgetClick::Finish() {
  if (!pending_) return false;
  pending_ = false;
  PostToGame(kWmLButtonDown, kMkLButton, GamePoint(x_, y_));
  PostToGame(kWmLButtonUp, 0, GamePoint(x_, y_));
  return true;
}

// Counts calls in a row with state true and starts over after reporting: with frames = 3, steady
// true calls give false, false, true, false, false, true. One false call sets the count back to 0.
// frames has to be at least 1, since with 0 even a false state would report true.
bool HoldCounter::Held(bool state, int32_t frames) {
  held_ = state ? held_ + 1 : 0;
  if (held_ < frames) return false;
  held_ = 0;
  return true;
}

// The flag makes sure the window is destroyed only once, however many frames still arrive past the
// limit, and tells the test that the run was cut short.
void GiveUpAt(int32_t frames, int32_t limit, bool* gaveUp) {
  if (frames < limit || *gaveUp) return;
  *gaveUp = true;
  PlatWin_Destroy(g_MainWindow);
}

bool MessagePageWaits() {
  // The window and its queue length are checked first because Command(0) needs a first entry to
  // look at.
  return g_WaitState == kWaitMessagePage && g_MessageWindow && g_MessageWindow->QueuedCount() > 0 &&
         g_MessageWindow->Command(0).kind == kMsgCmdPageWait;
}

std::vector<uint32_t> ReadGameRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  int32_t width = 0, height = 0;
  const std::vector<uint32_t> all = ReadWholeBackBufferRgb(g_Renderer.device, &width, &height);
  std::vector<uint32_t> out;
  // A rectangle that does not fit gives an empty result, never a partial one: on a picture 1024
  // wide, x = 1000 with w = 24 fits and w = 25 does not.
  if (x < 0 || y < 0 || x + w > width || y + h + kWindowBand > height) return out;
  out.reserve(size_t(w) * h);
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) out.push_back(all[size_t(j + y + kWindowBand) * size_t(width) + size_t(i + x)]);
  return out;
}

}  // namespace vstest
