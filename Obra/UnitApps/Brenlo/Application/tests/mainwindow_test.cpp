// The main window's key map and its procedure before the user interface
// exists.
#include <gtest/gtest.h>

#include "brenlo/mainwindow.h"

namespace {

TEST(MainWindow, DeviceKeysMapToKitKeysAndOthersPassUnchanged) {
  struct Case {
    uint32_t windows, kit;
  };
  for (const Case& c : {Case{0x26, 19},
                        {0x28, 21},
                        {0x25, 22},
                        {0x27, 20},
                        {0x0D, 2},
                        {0x1B, 3},
                        {0x07, 7},
                        {0x12, 30},
                        {0xEC, 39},
                        {0xED, 36},
                        {0xEE, 37},
                        {0xEF, 38},
                        {0xE9, 5},
                        {0xEA, 6},
                        {0xEB, 31},
                        {0x41, 0x41},
                        {0x70, 0x70},
                        {0, 0}})
    EXPECT_EQ(TranslateKeyCode(c.windows), c.kit) << std::hex << c.windows;
}

TEST(MainWindow, WithoutTheScreenManagerMessagesGoToTheDefaultProcedure) {
  ASSERT_TRUE(RegisterMainWindowClass(nullptr, u"BrenloTest", MainWindowProc));
  HWND w = CreateMainWindow(nullptr, u"BrenloTest");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(MainWindow(), w);
  RECT r{};
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 23);
  EXPECT_EQ(r.right - r.left, 240);
  EXPECT_EQ(r.bottom - r.top, 297);
  // Keys and the card messages before the user interface exists.
  EXPECT_EQ(SendMessageW(w, WM_KEYDOWN, 0x0D, 1), 0);
  EXPECT_FALSE(HandleCardMessage(w, WM_USER + 77));
  // Close still destroys the window.
  SendMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
}

}  // namespace
