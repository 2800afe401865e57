// The composition root: every table it fills goes back to its defaults with
// App_ResetTables, each hook is filled by one App_Wire* function only (so any
// order of the calls gives the same tables), and the defaults answer "absent".
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/base/sys_constants.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_services.h"
#include "scene/anm_services.h"
#include "scene/draw_list.h"
#include "scene/gfx_front.h"
#include "scene/gfx_render.h"
#include "scene/motion_timeline.h"
#include "scene/spr_store.h"
#include "scene/trans_core.h"
#include "graphics/eff_plugin.h"
#include "graphics/gfx_device.h"
#include "graphics/img_buffer.h"
#include "screens/sav_screen.h"
#include "screens/sav_snapshot.h"
#include "sound/snd_services.h"
#include "ui/dlg_confirm.h"
#include "ui/ui_button.h"
#include "scene/trans_plugin.h"
#include "core/app/blog_level.h"
#include "tests/support/engine_fixture.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"

namespace app_wiring_test {

// The bytes of every table the composition root fills (each is a plain
// record of function pointers).
template <typename T>
std::string Bytes(const T& table) {
  // Copies the raw object bytes, so two snapshots are equal only if each slot holds the same
  // function address. That works because the tables are plain pointer records: a member with
  // padding or owned memory would make equal tables compare unequal.
  return std::string(reinterpret_cast<const char*>(&table), sizeof table);
}

// The position in this list is the table number that the failure messages print: "table 5" is
// g_ResumeServices, counted from 0. A table added to the composition root has to be added here
// too, or none of the comparisons below will look at it.
std::vector<std::string> Tables() {
  return {Bytes(g_VmServices),     Bytes(g_EngineHooks),      Bytes(g_InputServices),   Bytes(g_MsgWinServices),
          Bytes(g_LogServices),    Bytes(g_ResumeServices),   Bytes(Spr_Services()),    Bytes(Anm_Services()),
          Bytes(Motion_Services()), Bytes(DrawList_Hooks()),  Bytes(Dx_RenderHooks()),  Bytes(Gfx_FrontHooks()),
          Bytes(Trans_Services()), Bytes(Sav_SnapshotHooks()), Bytes(Snd_Hooks()),  Bytes(Gfx_DeviceHooks()),
          Bytes(Img_TextHooks()),  Bytes(Img_ThumbHooks()),    Bytes(Eff_PluginHooks()), Bytes(Sav_DialogHooks()),
          Bytes(Dlg_Services()),   Bytes(g_SystemCommandServices), Bytes(Trans_PluginHost()),
          Bytes(Ui_ButtonServices())};
}

// These functions are called one by one, forwards and backwards, and the result is held against
// App_WireComponents. A new wiring function that App_WireComponents calls belongs in this list as
// well, since the hooks it fills would otherwise show up as a difference.
const std::vector<void (*)()> kWiring = {
    App_WireVmServices,   App_WireScene,         App_WireGraphicCache,   App_WireGlyphAtlas,
    App_WireDeviceReset,  App_WireGraphics,      App_WireTimelines,      App_WireTransitions,
    App_WireTextLayers,   App_WireMessageWindow, App_WireMessageWindowPictures,
    App_WireBacklog,      App_WireBacklogView,   App_WireWidgets,        App_WireInput,
    App_WireInputReceivers, App_WireBacklogLevel, App_WireEffects,       App_WireSound,
    App_WireMovies,       App_WireSaveScreens,   App_WireSaveData,       App_WireImageBuffers,
    App_WirePlugins,      App_WireScreens,
};

// The first table and hook slot (pointer-sized offset) where two wirings differ, or "".
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Walks the part both lists share; a difference in length is reported after the loop, once the
  // shared tables have proved equal.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    // The two strings differ and come from the same table, so they have the same length and the
    // scan stops before the end.
    size_t at = 0;
    while (at < a[i].size() && a[i][at] == b[i][at]) ++at;
    // Turns the byte position into a slot number: with 8-byte pointers, a first difference at byte
    // 19 is slot 2, the third hook of the table.
    return "table " + std::to_string(i) + ", slot " + std::to_string(at / sizeof(void*));
  }
  return a.size() == b.size() ? "" : "table count";
}

class AppWiring : public vstest::EngineTest {};

TEST_F(AppWiring, ResetTablesUndoesTheWholeWiring) {
  // Taken before anything is wired, so the test relies on the fixture handing over tables that
  // still hold their defaults.
  const std::vector<std::string> defaults = Tables();
  App_WireComponents();
  const std::vector<std::string> wired = Tables();
  // One changed slot is enough for a table to count as wired. This catches a table that no wiring
  // function fills, but not a single hook that was left at its default.
  for (size_t i = 0; i < wired.size(); ++i) EXPECT_NE(wired[i], defaults[i]) << "table " << i << " was not wired";
  App_ResetTables();
  // Comparing against the first snapshot also catches a hook that the reset clears to null where
  // the default is a function.
  EXPECT_EQ(FirstDifference(Tables(), defaults), "");
}

TEST_F(AppWiring, EveryOrderOfTheWiringGivesTheSameTables) {
  for (void (*wire)() : kWiring) wire();
  const std::vector<std::string> forward = Tables();
  App_ResetTables();
  // Running backwards swaps the order of each pair. If two functions put different values into one
  // slot, the forward pass keeps the later one's value and this pass the earlier one's, so the
  // snapshots differ. The reset before it makes both passes start from the same defaults.
  for (auto it = kWiring.rbegin(); it != kWiring.rend(); ++it) (*it)();
  EXPECT_EQ(FirstDifference(Tables(), forward), "") << "a hook is filled by two wiring functions";
  App_ResetTables();
  App_WireComponents();
  EXPECT_EQ(FirstDifference(Tables(), forward), "") << "App_WireComponents leaves out a wiring function";
  // There is no reset before this call on purpose: it runs over tables that are already wired and
  // must write the same values again.
  App_WireComponents();
  EXPECT_EQ(FirstDifference(Tables(), forward), "") << "wiring twice changes nothing";
}

// Defaults: every wait a missing subsystem owns ends at once, nothing is
// taken, nothing exists, and nobody is called.
TEST_F(AppWiring, DefaultsAnswerAbsent) {
  // Each predicate returns true when the default gives the "absent" answer. Most of them really
  // call the default function, with null or zero arguments where it takes some, so a default that
  // is a null pointer would crash here instead of failing politely.
  const struct {
    const char* what;
    std::function<bool()> absent;
  } kCases[] = {
      {"no message window", [] { return !g_VmServices.msgWinExists(); }},
      {"the page is finished", [] { return g_VmServices.msgWinUpdateCommands(); }},
      {"no timeline", [] { return !g_VmServices.timelineExists() && g_VmServices.timelineUpdate(0); }},
      {"a transition has ended", [] { return g_VmServices.stepTransition(0, 0); }},
      {"the option screen closed itself", [] { return g_VmServices.optUpdate() == kOptionClosed; }},
      {"the save screen closed itself", [] { return g_VmServices.saveScreenUpdate() == kSaveScreenClosed; }},
      {"a dialog counts as cancelled", [] { return g_VmServices.dlgGetAnswer() == 3; }},
      {"no battle runs", [] { return !g_VmServices.btlIsRunning() && g_VmServices.btlGetResult() == kVmBattleAborted; }},
      {"a selection screen is closed", [] { return g_VmServices.selectTick(kWaitStageSelect, 0) == 1; }},
      {"no sprite from a definition", [] {
         // Starts at a value other than 0, so the check proves that the default writes the out
         // parameter and does not just leave it alone.
         uint32_t flags = 7;
         return g_VmServices.spriteFromDef("x", 0, 0, 0, &flags) == 0 && flags == 0;
       }},
      {"no built-in program", [] { return g_VmServices.builtinProgram(1, 0, 0) == nullptr; }},
      {"the engine starts with nothing to start", [] {
         // Both defaults report success with 1, even for null arguments, so starting the engine
         // does not fail for want of a subsystem.
         return g_EngineHooks.gfxInitSystem(nullptr, nullptr, 0) == 1 && g_EngineHooks.vmInitCallStack() == 1;
       }},
      {"no key is taken", [] { return g_InputServices.dispatchKey(13, 0) == -1 && g_InputServices.chooseFocused() == -1; }},
      {"no cursor, no choice list, no button group", [] {
         return !g_InputServices.cursorExists() && !g_InputServices.choiceExists() && !g_InputServices.buttonExists(1);
       }},
      {"no screen opens", [] { return !g_InputServices.optOpen(1, 0) && !g_InputServices.saveScreenOpen(kSaveScreenSave, 1, 0); }},
      {"the window point as it is", [] {
         // The point is packed with y in the high 16 bits and x in the low 16: (20 << 16) | 10 has
         // to come back as x 10 and y 20, without any scaling.
         int32_t x = 0, y = 0;
         g_InputServices.unmapPoint((20 << 16) | 10, &x, &y);
         return x == 10 && y == 20;
       }},
      {"the window makes no layer and no sprite", [] {
         return g_MsgWinServices.makeSprite(kMsgSpriteImageA, 0) == nullptr && g_MsgWinServices.now() == 0;
       }},
      {"the backlog has no view pieces", [] {
         // Starts at 9 so that the 0 expected afterwards must have been written by the default.
         int32_t height = 9;
         return g_LogServices.createBlock(BacklogEntry{}, BacklogLayout{}, 0, 0, &height) == nullptr && height == 0 &&
                !g_LogServices.saveAllowed() && g_LogServices.voiceFileName(1) == nullptr;
       }},
      {"no slot exists to load", [] { return !g_ResumeServices.slotExists(0) && g_ResumeServices.loadSave(0) == 0; }},
      {"no system command piece", [] { return !g_SystemCommandServices.quickSave(0); }},
      {"the scene's hooks are empty", [] {
         // These hooks are compared with null and not called, because their default is an empty
         // pointer and not a function. Code that uses them has to test the pointer before the
         // call.
         const SpriteServices& s = Spr_Services();
         return !s.animRelease && !s.renderResFree && !s.referrerDrop[kSprRefTimeline] &&
                !s.referrerDrop[kSprRefWidget] && !DrawList_Hooks().drawSprite && !Dx_RenderHooks().drawListDrawAll &&
                !Anm_Services().createAttached && !Anm_Services().playSe && !Motion_Services().addColourPlane &&
                !Gfx_FrontHooks().glyphsStartup && !Trans_Services().freeHitRegions;
       }},
  };
  // Uses EXPECT, so one wrong default does not hide the cases after it; the text names the case
  // that failed.
  for (const auto& c : kCases) EXPECT_TRUE(c.absent()) << c.what;
}

}  // namespace app_wiring_test
