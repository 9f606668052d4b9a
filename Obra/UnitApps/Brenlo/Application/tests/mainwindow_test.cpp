// The main window's key map and its procedure before the user interface
// exists.
#include <gtest/gtest.h>

#include "brenlo/mainwindow.h"
#include "brenlo/programentry.h"

#include "ce/framebuffer.h"
#include "ce/module.h"
#include "ce/screenhost.h"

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

// The start-up image centred on the window's (120, 160): the window starts
// under the 23-pixel toolbar, so on the screen at (120, 183).
TEST(MainWindow, TheSplashImageIsDrawnCentredOnTheWindow) {
  ASSERT_TRUE(RegisterMainWindowClass(nullptr, u"BrenloSplash", MainWindowProc));
  HWND w = CreateMainWindow(nullptr, u"BrenloSplash");
  ASSERT_NE(w, nullptr);
  DrawSplashImage(w);
  ce::FrameBuffer& fb = ce::screen_host().frame_buffer();
  const uint16_t background = ce::rgb_to_565(0x1C, 0x30, 0x48);
  const uint16_t ring = ce::rgb_to_565(0xD8, 0xD8, 0xC8);
  const uint16_t needle = ce::rgb_to_565(0xD0, 0x20, 0x20);
  const int left = 120 - kSplashWidth / 2, top = 23 + 160 - kSplashHeight / 2;
  EXPECT_EQ(fb.pixel(left, top), background) << "the image's corner";
  EXPECT_EQ(fb.pixel(left + kSplashWidth - 1, top + kSplashHeight - 1), background);
  EXPECT_NE(fb.pixel(left - 1, top), background) << "nothing drawn beside it";
  EXPECT_EQ(fb.pixel(120, 183 + 41), ring) << "the ring below the centre";
  EXPECT_EQ(fb.pixel(120 - 41, 183), ring);
  EXPECT_EQ(fb.pixel(120, 183 - 20), needle) << "north";
  EXPECT_EQ(fb.pixel(120, 183 + 20), background) << "no needle south";
  const std::vector<uint16_t> shot = fb.copy();
  EXPECT_TRUE(ce::write_png_565(ce::system_dir() + "/../snapshots/trekmoor/splash.png", shot.data(),
                                fb.width(), fb.height()));
  SendMessageW(w, WM_CLOSE, 0, 0);
}

// Found on the map details screen: its title box is filled with colour 25,
// past the kit's table, so it drew black.
TEST(AppResources, TheColourTableKeepsTheKitsColoursAndGivesTheFillsAndComboTexts) {
  PegResetResources();
  std::vector<PegColour> kit;
  for (int i = 0; i < 16; ++i) kit.push_back(PegGetColour(static_cast<BYTE>(i)));
  const PegResourceRecord& app = AppResources();
  ASSERT_EQ(app.colourCount, static_cast<size_t>(kAppColourCount));
  PegInstallResources(app);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PegGetColour(static_cast<BYTE>(i)), kit[i]) << i;
  // Found on the sunrise alarm: its combo box drew "15 min" in colour 21
  // on its fill 25, both black then.
  EXPECT_EQ(PegGetColour(21), PegRgb(0xFF, 0xFF, 0xFF)) << "combo box texts light on colour 25";
  EXPECT_EQ(PegGetColour(22), PegRgb(0xFF, 0xFF, 0xFF));
  EXPECT_NE(PegGetColour(24), PegGetColour(22)) << "the chosen row's text on its own mark";
  EXPECT_EQ(PegGetColour(25), PegRgb(0x20, 0x30, 0x40));
  EXPECT_NE(PegGetColour(25), kit[0]);
  PegResetResources();
}

}  // namespace
