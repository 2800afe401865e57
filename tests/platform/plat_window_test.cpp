/*
 * Drives the window layer through a window procedure that records what it receives, then checks
 * the input calls. The record and the destroy-in-create switch are globals shared by the procedure
 * and the tests, so the fixture resets them before each window test. Messages arrive either
 * directly, during create, move and destroy, or through the queue that the tests pump themselves.
 */
#include "platform/plat_window.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Seen {
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};
std::vector<Seen> g_Seen;
bool g_DestroyInCreate = false;

intptr_t RecordingProc(PlatWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  g_Seen.push_back({message, wparam, lparam});
  if (message == kWmCreate && g_DestroyInCreate) PlatWin_Destroy(w);
  // The code 3 comes back as the wparam of the quit message, which is how a test recognises its
  // own quit.
  if (message == kWmDestroy) PlatWin_PostQuitMessage(3);
  return PlatWin_DefWindowProc(w, message, wparam, lparam);
}

bool SawMessage(uint32_t message) {
  for (const Seen& s : g_Seen)
    if (s.message == message) return true;
  return false;
}

class PlatWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Plat_InitVideo());
    g_Seen.clear();
    g_DestroyInCreate = false;
  }
  void TearDown() override {
    PlatMsg m;
    // Empties the queue so that a quit message left by a destroy does not reach the next test.
    while (PlatWin_PeekMessage(&m)) {
    }
  }
  PlatWindow* Create() {
    PlatWindowDesc d;
    d.caption_sjis = "QXTAL";
    d.outer = PlatRect{10, 20, 10 + 1024, 20 + 641};
    d.proc = RecordingProc;
    return PlatWin_Create(d);
  }
};

TEST_F(PlatWindowTest, PositionsTravelAsSignedHalves) {
  // Both coordinates share one value, so each half has to be sign-extended when read: as 16 bits
  // -1100 is 0xFBB4, which would read as 64436 unsigned.
  intptr_t lp = PlatWin_MakeLParam(-1100, 50);
  EXPECT_EQ(PlatWin_LowSigned(lp), -1100);
  EXPECT_EQ(PlatWin_HighSigned(lp), 50);
  lp = PlatWin_MakeLParam(448, -175);
  EXPECT_EQ(PlatWin_LowSigned(lp), 448);
  EXPECT_EQ(PlatWin_HighSigned(lp), -175);
}

TEST_F(PlatWindowTest, CreateSendsCreateAndDestroyEndsWithQuit) {
  PlatWindow* w = Create();
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(g_Seen.empty());
  EXPECT_EQ(g_Seen[0].message, kWmCreate);
  PlatWin_Show(w);
  // A program move reports the new client origin at once.
  PlatWin_SetPlacement(w, PlatRect{300, 40, 300 + 1024, 40 + 641}, false);
  ASSERT_TRUE(SawMessage(kWmMove));
  // Relies on the move being the last message the placement produced.
  EXPECT_EQ(PlatWin_LowSigned(g_Seen.back().lparam), 300);
  PlatWin_Destroy(w);
  EXPECT_TRUE(PlatWin_IsDestroyed(w));
  EXPECT_TRUE(SawMessage(kWmDestroy));
  // Posting to a destroyed window fails; the quit message is delivered.
  EXPECT_FALSE(PlatWin_PostMessage(w, kWmToggleFullscreen, 0, 0));
  PlatMsg m;
  bool quit = false;
  while (PlatWin_PeekMessage(&m))
    if (m.message == kWmQuit) quit = m.wparam == 3;
  EXPECT_TRUE(quit);
  // The window is still queried after Destroy, so Release has to come last.
  PlatWin_Release(w);
}

TEST_F(PlatWindowTest, DestroyDuringCreateFailsTheCreation) {
  g_DestroyInCreate = true;
  EXPECT_EQ(Create(), nullptr);
  EXPECT_TRUE(SawMessage(kWmDestroy));
}

TEST_F(PlatWindowTest, MessagesPostedFromAnotherThreadArriveInOrder) {
  PlatWindow* w = Create();
  ASSERT_NE(w, nullptr);
  std::thread t([w] {
    PlatWin_PostMessage(w, kWmSoundError, 0x110001, 0);
    PlatWin_PostMessage(w, kWmShowCursor, 1, 0);
  });
  t.join();
  // The posted messages are still queued here; clearing drops only what creation sent directly.
  g_Seen.clear();
  PlatMsg m;
  while (PlatWin_PeekMessage(&m)) PlatWin_DispatchMessage(m);
  std::vector<uint32_t> order;
  for (const Seen& s : g_Seen)
    if (s.message >= 0x500) order.push_back(s.message);
  EXPECT_EQ(order, (std::vector<uint32_t>{kWmSoundError, kWmShowCursor}));
  PlatWin_Destroy(w);
  PlatWin_Release(w);
}

TEST_F(PlatWindowTest, CursorDisplayCountBehavesLikeACounter) {
  // Counts are compared with the starting value, and the hides and shows balance, so the test
  // leaves the count as it found it.
  const int base = PlatWin_GetCursorCount();
  EXPECT_EQ(PlatWin_ShowCursor(false), base - 1);
  EXPECT_EQ(PlatWin_ShowCursor(false), base - 2);
  EXPECT_EQ(PlatWin_ShowCursor(true), base - 1);
  EXPECT_EQ(PlatWin_ShowCursor(true), base);
}

}  // namespace

#include "platform/plat_input.h"

namespace {

TEST(PlatInput, NoControllerAndNoKeysWhenHeadless) {
  ASSERT_TRUE(Plat_InitVideo());
  EXPECT_FALSE(PlatInput_IsKeyDown(kVkControl));
  EXPECT_FALSE(PlatInput_IsKeyDown('A'));
  PlatPadState state;
  // Starts non-zero so that the later check proves a failed poll clears the buttons.
  state.buttons = 0xFF;
  // A machine with a controller attached skips these checks.
  if (!PlatPad_Open()) {
    EXPECT_FALSE(PlatPad_Poll(&state));
    EXPECT_EQ(state.buttons, 0u);
  }
  PlatPad_Close();
  EXPECT_FALSE(PlatPad_IsOpen());
}

}  // namespace
