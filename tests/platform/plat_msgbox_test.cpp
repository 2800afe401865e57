/*
 * Checks that Plat_MessageBox goes to whichever service is installed. A recording double takes the
 * calls while its scope lives, and the system service takes them again afterwards. Captions and
 * texts go in as Shift-JIS; without a display the system service prints them to stderr as UTF-8
 * and answers at once.
 */
#include "platform/plat_msgbox.h"

#include <gtest/gtest.h>

#include "platform/plat_text.h"

namespace {

TEST(PlatMsgBox, DoubleRecordsRequestsAndAnswers) {
  CRecordingMessageBox box;
  // Cancel differs from the OK that a headless box gives, so getting it back shows that the double
  // answered.
  box.answer = kMsgBoxCancel;
  {
    CScopedMessageBoxService scope(&box);
    EXPECT_EQ(Plat_MessageBox(nullptr, "QXTAL", SJIS("終了しますか？"), MsgBoxButtons::kOkCancel), kMsgBoxCancel);
  }
  ASSERT_EQ(box.calls.size(), 1u);
  EXPECT_EQ(box.calls[0].caption, "QXTAL");
  EXPECT_EQ(box.calls[0].text, SJIS("終了しますか？"));
  EXPECT_EQ(box.calls[0].buttons, MsgBoxButtons::kOkCancel);
  // The scope restored the system service: this one is not recorded.
  testing::internal::CaptureStderr();
  Plat_MessageBox(nullptr, "QXTAL", "x", MsgBoxButtons::kOk);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(box.calls.size(), 1u);
}

TEST(PlatMsgBox, HeadlessBoxPrintsUtf8AndTakesDefault) {
  ASSERT_TRUE(Plat_IsHeadless());  // tests run with SDL's dummy video driver
  testing::internal::CaptureStderr();
  int answer = Plat_MessageBox(nullptr, "QXTAL", SJIS("システムファイルの読み込みに失敗しました。"),
                               MsgBoxButtons::kOkCancel);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, kMsgBoxOk);
  EXPECT_NE(err.find("QXTAL"), std::string::npos);
  EXPECT_NE(err.find("システムファイルの読み込みに失敗しました。"), std::string::npos);
}

}  // namespace
