// The save and load screens' front end: forwards to whichever screen the
// title made.
#include "screens/sav_screen.h"

#include <memory>
#include <new>

#include "platform/plat_time.h"
#include "screens/sav_grid.h"
#include "screens/sav_list.h"
#include "screens/sav_picture.h"
#include "screens/sav_sysdata.h"

namespace {

// A named constant, so that Sav_ResetDialogHooks can copy all three functions back over whatever
// was installed.
constexpr SavDialogHooks kNoDialog = {
    .ask = [](int32_t, int32_t, bool) { return int32_t{3}; },
    .answer = [] { return int32_t{3}; },
    .close = [] {},
};
SavDialogHooks g_Dialog = kNoDialog;

// At most one of these two is set, because Ui_CreateSaveScreen releases both before it makes one.
// The calls below rely on that when they test one after the other.
std::unique_ptr<SaveGridScreen> g_Grid;
std::unique_ptr<SaveListScreen> g_List;
// What Ui_CloseSaveScreen hands back. Opening stores it even when refused; quick saves and quick
// loads store it only when they succeed.
int32_t g_ReturnWait = 0;

}  // namespace

SavDialogHooks& Sav_DialogHooks() { return g_Dialog; }
void Sav_ResetDialogHooks() { g_Dialog = kNoDialog; }

// Returns a reference to the static, so a clock assigned through it stays in force for later
// calls.
SavClockFn& Sav_ScreenClockHook() {
  static SavClockFn clock = Plat_GetLocalTime;
  return clock;
}

// Any style other than 1 makes the grid. When memory runs out both pointers stay null, and the
// other calls then take their no-screen path.
bool Ui_CreateSaveScreen(int32_t style) {
  Ui_DestroySaveScreen();
  g_ReturnWait = 0;
  const int32_t* cursor = Ui_GetSavedCursor();
  if (style == 1) {
    g_List.reset(new (std::nothrow) SaveListScreen);
    if (!g_List) return false;
    g_List->Create();
    if (cursor) g_List->SetCursor(cursor);
  } else {
    g_Grid.reset(new (std::nothrow) SaveGridScreen);
    if (!g_Grid) return false;
    g_Grid->Create();
    if (cursor) g_Grid->SetCursor(cursor);
  }
  return true;
}

void Ui_DestroySaveScreen() {
  g_Grid.reset();
  g_List.reset();
  SavArt_Free();
  SavImg_FreeFonts();
}

bool Ui_OpenSaveScreen(uint32_t mode, int32_t level, int32_t return_state) {
  // Stored before the screen tries to open: a caller that waits on a refused
  // screen (the option screen's save and load results) is sent straight back.
  g_ReturnWait = return_state;
  bool opened = false;
  if (g_Grid) opened = g_Grid->Open(mode, level);
  if (g_List) opened = g_List->Open(mode, level);
  return opened;
}

// The return state is not cleared here, so closing twice gives the same value twice.
int32_t Ui_CloseSaveScreen() {
  if (g_Grid) g_Grid->Close();
  if (g_List) g_List->Close();
  return g_ReturnWait;
}

int32_t Ui_UpdateSaveScreen() {
  if (g_Grid) return g_Grid->Update();
  if (g_List) return g_List->Update();
  return kSavUpdateNoScreen;
}

int32_t Ui_GetSaveScreenCursor() {
  if (g_Grid) return g_Grid->chosenSlot();
  if (g_List) return g_List->cursorSlot();
  return -1;
}

// A failed quick save leaves g_ReturnWait as it was, so the state stored by an earlier opening
// survives.
bool Ui_QuickSave(int32_t return_state) {
  bool done = false;
  if (g_Grid) done = g_Grid->QuickSave(SaveGridScreen::kRing10Page);
  if (g_List) done = g_List->QuickSave();
  if (done) g_ReturnWait = return_state;
  return done;
}

bool Ui_QuickSaveRing9(int32_t return_state) {
  if (!g_Grid || !g_Grid->QuickSave(SaveGridScreen::kRing9Page)) return false;
  g_ReturnWait = return_state;
  return true;
}

bool Ui_RequestCloseSaveScreen(int32_t return_state, int32_t level) {
  bool done = false;
  if (g_Grid) done = g_Grid->RequestQuickLoad(level);
  if (g_List) done = g_List->RequestQuickLoad();
  if (done) g_ReturnWait = return_state;
  return done;
}

void Ui_SaveScreenCommand(int32_t kind, int32_t value) {
  if (g_Grid) g_Grid->Command(kind, value);
  if (g_List) g_List->Command(kind, value);
}

int32_t Ui_SaveScreenBack() {
  if (g_Grid) return g_Grid->Back();
  if (g_List) return g_List->Back();
  return 0;
}

bool Ui_SaveScreenKey(int32_t key) { return g_List && g_List->Key(key); }

// Runs the list's Confirm; with the grid made, the call does nothing.
void Ui_SaveScreenCancel() {
  if (g_List) g_List->Confirm();
}

void Ui_SaveScreenScroll(int32_t delta) {
  if (g_List) g_List->Scroll(delta);
}

bool Ui_SaveScreenClick(int32_t x, int32_t y) {
  if (g_Grid) return g_Grid->Click(x, y);
  if (g_List) return g_List->Click(x, y);
  return false;
}

// Without a screen the four words are left untouched, so the caller must fill them beforehand.
void Ui_StoreSaveScreenCursor(int32_t* out) {
  if (!out) return;
  if (g_Grid) g_Grid->StoreCursor(out);
  if (g_List) g_List->StoreCursor(out);
}

uint32_t Ui_SaveScreenState() {
  if (g_Grid) return g_Grid->state();
  if (g_List) return g_List->state();
  return 0;
}

// The front end keeps ownership: the pointer must not be deleted, and it dangles after
// Ui_DestroySaveScreen or the next Ui_CreateSaveScreen.
SaveGridScreen* Ui_GridScreen() { return g_Grid.get(); }
SaveListScreen* Ui_ListScreen() { return g_List.get(); }
