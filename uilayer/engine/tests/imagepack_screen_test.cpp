// A pack written by the pack writer, loaded by the engine from the device's
// application folder: its bitmap shows by id on a screen whose background is
// the colour scheme's window entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ce/files.h"
#include "cetest/deviceroot.h"
#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "enginetestsupport.h"
#include "ui/colorscheme.h"
#include "peg/pegrecords.h"
#include "peg/pegscreen.h"
#include "ui/guiengine.h"

namespace {

TEST(GuiEngineImagePack, BitmapByIdOverTheSchemeBackground) {
  const cetest::TempDeviceRoot root("enginepack");
  // An 8 x 4 bitmap of two colours, id 435.
  WORD pixels[32];
  for (int i = 0; i < 32; ++i) pixels[i] = (i % 8) < 4 ? 0xF800 : 0x07E0;
  PegBitmap b{};
  b.bpp = 16;
  b.width = 8;
  b.height = 4;
  b.data = reinterpret_cast<const BYTE*>(pixels);
  ImagePackWriter writer;
  writer.AddImage(0, b);  // an entry without an id does not end the table
  writer.AddImage(435, b);
  const std::vector<uint8_t> bytes = writer.Build();
  std::string host;
  ASSERT_TRUE(enginetest::PlaceAppPack(bytes.data(), bytes.size(), &host));
  HWND w = enginetest::PlainWindow(u"PackMain", 23);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOW);

  // The application's record: the scheme's window background as colour 16.
  CColorScheme::SetActiveScheme(2);
  PegColour colours[17] = {};
  colours[16] = CColorScheme::Instance()->GetEntry(8)->fill;
  PegResourceRecord app;
  app.colours = colours;
  app.colourCount = 17;

  CGuiEngine* e = CGuiEngine::Instance();
  ASSERT_TRUE(e->Init(w, 1, 0, 240, 297, 3, 300000));
  e->AddResources(&app);
  EXPECT_FALSE(e->LoadImagePack(u"images.bin", u"\\nowhere"));
  ASSERT_TRUE(e->LoadImagePack(u"images.bin", u""));
  ASSERT_TRUE(e->SetUp(false));
  ASSERT_NE(PegGetBitmap(435), nullptr);

  auto* screen = new CUiWindow(PegRect{0, 0, 239, 296}, 1);
  screen->SetStyle(kPegFrameNone);
  screen->SetColor(0, 16);
  screen->SetBackground(435, false);
  e->GetScreenManager()->AddScreen(screen, true);
  e->GetScreenManager()->Kit()->Presentation().DrawPending();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);

  ce::FrameBuffer& fb = ce::screen_host().frame_buffer();
  EXPECT_EQ(fb.pixel(1, 23 + 1), 0xF800);
  EXPECT_EQ(fb.pixel(6, 23 + 1), 0x07E0);
  EXPECT_EQ(fb.pixel(100, 23 + 100), 0x21A2);  // scheme 2, entry 8
  ce::write_png_565(ce::snapshot_dir() + "/uilayer_imagepack_screen.png", fb.pixels(), 240, 320);

  e->Shutdown();
  CGuiEngine::Destroy();
  CColorScheme::Release();
  CColorScheme::SetActiveScheme(0);
  PegResetResources();
  DestroyWindow(w);
  std::remove(host.c_str());
}

// The program's fonts give magnetic headings ("%02d" and U+00AE) the
// degree sign's mark, not the registered sign the kit's fonts draw there.
TEST(GuiEngineImagePack, ProgramFontsDrawTheMagneticMarkAsTheDegreeSign) {
  const cetest::TempDeviceRoot root("enginepack");
  ImagePackWriter writer;
  writer.AddFont(32, *PegGetFont(kPegFontDefault));
  const std::vector<uint8_t> bytes = writer.Build();
  std::string host;
  ASSERT_TRUE(enginetest::PlaceAppPack(bytes.data(), bytes.size(), &host));
  HWND w = enginetest::PlainWindow(u"PackFont", 23);
  ASSERT_NE(w, nullptr);
  PegResourceRecord app;
  CGuiEngine* e = CGuiEngine::Instance();
  ASSERT_TRUE(e->Init(w, 1, 0, 240, 297, 3, 300000));
  e->AddResources(&app);
  ASSERT_TRUE(e->LoadImagePack(u"images.bin", u""));
  ASSERT_TRUE(e->SetUp(false));
  const PegFont* font = PegGetFont(32);
  ASSERT_NE(font, nullptr);
  // Both marks drawn on a canvas of their own: the same pixels.
  auto draw = [&](const WCHAR* text) {
    PegScreen canvas(PegRect{0, 0, 15, 15});
    PegBitmap* b = canvas.CreateBitmap(16, 16);
    canvas.OpenCanvas(b, {0, 0});
    canvas.DrawText({0, 0}, text, 0xFFFF, font);
    canvas.CloseCanvas();
    const WORD* px = reinterpret_cast<const WORD*>(b->data);
    return std::vector<WORD>(px, px + 256);
  };
  const std::vector<WORD> degree = draw(u"\u00B0"), magnetic = draw(u"\u00AE");
  EXPECT_EQ(magnetic, degree);
  EXPECT_NE(std::count(degree.begin(), degree.end(), 0), 256) << "the degree sign draws";
  // The kit's own font keeps its registered sign.
  EXPECT_NE(PegFontPageFor(PegGetFont(kPegFontDefault), 0x00AE), PegFontPageFor(font, 0x00AE));
  e->Shutdown();
  CGuiEngine::Destroy();
  PegResetResources();
  DestroyWindow(w);
  std::remove(host.c_str());
}

}  // namespace
