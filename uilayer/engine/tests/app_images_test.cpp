// The application's own image pack, written at build time from its
// manifest, loaded by the engine from the device's application folder: a
// compass-like screen built from its ids draws each bitmap where the
// screen places it, and the fonts the text widgets ask for are there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "ce/files.h"
#include "cetest/deviceroot.h"
#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "enginetestsupport.h"
#include "ui/guiengine.h"

namespace {

// A wrapped window showing one bitmap of the pack as its background.
CUiWindow* Panel(const PegRect& r, uint16_t id, uint16_t bitmap) {
  auto* p = new CUiWindow(r, id);
  p->SetStyle(kPegFrameNone);
  p->SetBackground(bitmap, false);
  return p;
}

TEST(AppImagePack, CompassScreenDrawsFromTheApplicationsPack) {
  const cetest::TempDeviceRoot root("enginepack");
  const char* system = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(system, nullptr);
  std::ifstream in(std::string(system) + "/images.bin", std::ios::binary);
  ASSERT_TRUE(in) << "images.bin was not written by the build";
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::string host;
  ASSERT_TRUE(enginetest::PlaceAppPack(bytes.data(), bytes.size(), &host));
  HWND w = enginetest::PlainWindow(u"AppPackMain", 23);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOW);
  PegResourceRecord app;
  CGuiEngine* e = CGuiEngine::Instance();
  ASSERT_TRUE(e->Init(w, 1, 0, 240, 297, 3, 300000));
  e->AddResources(&app);
  ASSERT_TRUE(e->LoadImagePack(u"images.bin", u""));
  ASSERT_TRUE(e->SetUp(false));

  // Ids the screens place, at the sizes they place them.
  struct {
    uint32_t id;
    int width, height;
  } needed[] = {{435, 240, 297}, {416, 240, 44}, {223, 240, 28}, {239, 200, 200},
                {136, 119, 40},  {32, 16, 16},   {316, 34, 34},  {927, 12, 12}};
  for (const auto& n : needed) {
    SCOPED_TRACE(n.id);
    const PegBitmap* b = PegGetBitmap(n.id);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, n.width);
    EXPECT_EQ(b->height, n.height);
  }
  for (uint32_t font : {32u, 37u, 44u}) EXPECT_NE(PegGetFont(font), nullptr) << font;

  // Background, title band, rose, bottom bar.
  auto* screen = Panel(PegRect{0, 0, 239, 296}, 1, 435);
  e->GetScreenManager()->AddScreen(screen, false);
  // The bands' wrappers stay ours; they go after the screen.
  std::vector<std::unique_ptr<CUiWindow>> bands;
  bands.emplace_back(Panel(PegRect{0, 0, 239, 43}, 6, 416));
  bands.emplace_back(Panel(PegRect{20, 56, 219, 255}, 2, 239));
  bands.emplace_back(Panel(PegRect{0, 269, 239, 296}, 3, 223));
  for (const auto& band : bands) screen->AddChild(band.get());
  screen->Invalidate();
  e->GetScreenManager()->Kit()->Presentation().DrawPending();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);

  ce::FrameBuffer& fb = ce::screen_host().frame_buffer();
  const int top = 23;  // the window sits below a 23-pixel bar
  // Each panel shows its bitmap's own pixel: title band, background, rose,
  // bottom bar.
  auto packPixel = [](uint32_t id, int x, int y) {
    const PegBitmap* b = PegGetBitmap(id);
    return reinterpret_cast<const uint16_t*>(b->data)[y * b->width + x];
  };
  EXPECT_EQ(fb.pixel(200, top + 30), packPixel(416, 200, 30));
  EXPECT_EQ(fb.pixel(5, top + 100), packPixel(435, 5, 100));
  EXPECT_EQ(fb.pixel(150, top + 200), packPixel(239, 130, 144));
  EXPECT_EQ(fb.pixel(200, top + 285), packPixel(223, 200, 16));
  // Drawn art, not a flat box: the title band shades from top to foot.
  EXPECT_NE(packPixel(416, 100, 2), packPixel(416, 100, 40));
  ce::write_png_565(ce::snapshot_dir() + "/uilayer_app_images.png", fb.pixels(), 240, 320);

  e->Shutdown();
  CGuiEngine::Destroy();
  bands.clear();
  PegResetResources();
  DestroyWindow(w);
  std::remove(host.c_str());
}

}  // namespace
