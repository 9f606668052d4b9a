// The display cache over photos written by the tests: fit and zoom steps,
// the pan rule, fades, rendering in bands on the virtual clock (PSNR
// against the session's full decode scaled down), quarter turns, damaged
// files, the window buffer's bounds and order, and a cache freed while
// its timer runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "viewtest.h"

namespace {

using viewtest::Bytes;
using viewtest::Window;

class DispCache : public viewtest::ViewTest {
 protected:
  // A cache on a window of the size, showing a JPEG of the size at fit.
  std::unique_ptr<CIV3DispCacheMan> Show(const Bytes& jpeg, int32_t w, int32_t h, int32_t ww,
                                         int32_t wh, int32_t code = 0) {
    return ShowOn(win_, comp_, compFrame_, jpeg, w, h, ww, wh, code);
  }
  // The same on a window and composition of the caller's, within a budget.
  std::unique_ptr<CIV3DispCacheMan> ShowOn(Window& win, Bytes& comp, ImageFrame& compFrame,
                                           const Bytes& jpeg, int32_t w, int32_t h, int32_t ww,
                                           int32_t wh, int32_t code = 0, int64_t budget = -1) {
    win.Make(ww, wh);
    comp.assign(static_cast<size_t>(ww) * wh * 2 + 4, 0);
    compFrame = {viewtest::kRgb565, ww, wh, {(ww * 2 + 3) / 4 * 4, 0, 0}, {comp.data()}};
    auto cache = std::make_unique<CIV3DispCacheMan>();
    EXPECT_EQ(cache->Init(manager_, nullptr), kSysOk);
    cache->budget = budget;
    const ViewDisplay d = win.Display();
    EXPECT_EQ(cache->SetDisplay(&d, &compFrame), kSysOk);
    cache->SetEventCallback(&Window::Event, &win);
    const bool swap = code == 3 || code == 5;
    EXPECT_EQ(cache->SetGeometry(swap ? h : w, swap ? w : h, 0, code, 1), kSysOk);
    EXPECT_EQ(cache->Open(&compFrame, viewtest::Stream(jpeg), nullptr, 0, kZoomFit), kSysOk);
    cache->Rezoom();
    Settle(*cache);
    return cache;
  }
  // A cache on a 240 x 320 window for a picture of the size, not opened
  // yet: for the types opened whole.
  void Prepare(CIV3DispCacheMan& c, int32_t w, int32_t h) {
    win_.Make(240, 320);
    comp_.assign(240 * 320 * 2, 0);
    compFrame_ = {viewtest::kRgb565, 240, 320, {480, 0, 0}, {comp_.data()}};
    ASSERT_EQ(c.Init(manager_, nullptr), kSysOk);
    const ViewDisplay d = win_.Display();
    c.SetDisplay(&d, &compFrame_);
    c.SetGeometry(w, h, 0, 0, 1);
  }
  int32_t StepTo(CIV3DispCacheMan& c, int32_t mode) {
    EXPECT_EQ(c.SetZoom(mode, 0, nullptr), kSysOk);
    Settle(c);
    return c.Zoom();
  }
  Window win_;
  Bytes comp_;
  ImageFrame compFrame_{};
};

TEST_F(DispCache, ZoomStepsFollowTheTableAndTheFitZoom) {
  // A picture smaller than the window: fit 1000, in to 2000 and stop; out
  // to 500, 250, 125 and stop.
  auto small = Show(viewtest::Jpeg(200, 150), 200, 150, 320, 240);
  EXPECT_EQ(small->FitZoom(), 1000);
  EXPECT_EQ(small->FillZoom(), 1000);
  EXPECT_EQ(small->Displayed()[0], 60);
  EXPECT_EQ(small->Displayed()[1], 45);
  EXPECT_EQ(StepTo(*small, kZoomModeStepIn), 2000);
  EXPECT_EQ(StepTo(*small, kZoomModeStepIn), 2000);
  for (int32_t z : {1000, 500, 250, 125, 125}) EXPECT_EQ(StepTo(*small, kZoomModeStepOut), z);

  // 2048 x 1536 in 320 x 240: preview level 1/4, band rows 32, fit 156.
  auto big = Show(viewtest::Jpeg(2048, 1536), 2048, 1536, 320, 240);
  EXPECT_EQ(big->PreviewLevel(), 3);
  EXPECT_EQ(big->BandRows(), 32);
  EXPECT_EQ(big->LevelWidth(3), 512);
  EXPECT_EQ(big->LevelHeight(3), 384);
  EXPECT_EQ(big->FitZoom(), 156);
  for (int32_t z : {250, 500, 1000, 2000}) EXPECT_EQ(StepTo(*big, kZoomModeStepIn), z);

  // From 250 with fit 200: out goes to the fit, then 125.
  auto mid = Show(viewtest::Jpeg(1600, 1200), 1600, 1200, 320, 240);
  EXPECT_EQ(mid->FitZoom(), 200);
  EXPECT_EQ(mid->SetZoom(kZoomModeValue, 250, nullptr), kSysOk);
  Settle(*mid);
  EXPECT_EQ(StepTo(*mid, kZoomModeStepOut), 200);
  EXPECT_EQ(mid->Mode(), kZoomFit);
  EXPECT_EQ(StepTo(*mid, kZoomModeStepOut), 125);
  EXPECT_EQ(mid->SetZoom(12345, 0, nullptr), kSysCompFail);
}

TEST_F(DispCache, PanStopsAtTheEdgesAndAnswers5WhenAlreadyInside) {
  const Bytes jpeg = viewtest::Jpeg(640, 480);
  auto c = Show(jpeg, 640, 480, 240, 320);
  // At fit the picture is inside the window: no way to move.
  EXPECT_EQ(c->Pan(10, 0, 1), kSysNotAvailable);
  EXPECT_EQ(c->Pan(0, -10, 1), kSysNotAvailable);
  EXPECT_EQ(StepTo(*c, kZoomModeStepIn), 500);
  EXPECT_EQ(StepTo(*c, kZoomModeStepIn), 1000);
  const int32_t left = c->Displayed()[0];
  ASSERT_LT(left, 0);
  // Far right stops with the left edge at 0, then refuses.
  EXPECT_EQ(c->Pan(10000, 0, 1), kSysOk);
  EXPECT_EQ(c->Displayed()[0], 0);
  EXPECT_EQ(c->Displayed()[2], 640);
  EXPECT_EQ(c->Pan(1, 0, 1), kSysNotAvailable);
  EXPECT_EQ(c->Pan(-10000, 0, 1), kSysOk);
  EXPECT_EQ(c->Displayed()[2], 240);
  EXPECT_EQ(c->Pan(0, -10000, 1), kSysOk);
  EXPECT_EQ(c->Displayed()[3], 320);
  // Scrolled pixels and decoded strips together: the window is the
  // picture's bottom-right 240 x 320 at one pixel per pixel.
  const auto full = viewtest::Decode565(manager_, jpeg, 640, 480);
  ASSERT_FALSE(full.empty());
  std::vector<uint16_t> crop;
  for (int32_t y = 160; y < 480; ++y)
    crop.insert(crop.end(), full.begin() + y * 640 + 400, full.begin() + y * 640 + 640);
  const double psnr = viewtest::Psnr565(win_.TopDown(), crop);
  EXPECT_GT(psnr, 30.0) << psnr;
  EXPECT_TRUE(ce::write_png_565(viewtest::SnapshotPath("pan-bottom-right.png"),
                                win_.TopDown().data(), 240, 320));
}

TEST_F(DispCache, FadeInDrawsSevenFramesAndRefusesZoomsMeanwhile) {
  auto c = Show(viewtest::Jpeg(640, 480), 640, 480, 240, 320);
  win_.events.clear();
  const int32_t zoom = c->Zoom(), before = win_.presents;
  ASSERT_EQ(c->Present(&compFrame_, 1), kSysOk);
  EXPECT_FALSE(c->Ready());
  EXPECT_EQ(c->SetZoom(kZoomModeStepIn, 0, nullptr), kSysOk);
  EXPECT_EQ(c->Zoom(), zoom);
  EXPECT_EQ(c->Pan(5, 5, 1), kSysOk);
  Settle(*c);
  EXPECT_TRUE(c->Ready());
  EXPECT_EQ(win_.presents - before, 7);
  ASSERT_EQ(win_.events.size(), 2u);
  EXPECT_EQ(win_.events[0], std::make_pair(kViewEventRendering, 1));
  EXPECT_EQ(win_.events[1], std::make_pair(kViewEventRendering, 0));
  // At 100 % the window holds the frame itself.
  EXPECT_EQ(win_.At(120, 160), reinterpret_cast<uint16_t*>(comp_.data())[160 * 240 + 120]);
}

TEST_F(DispCache, BigPhotoFitsSharpAndMatchesAFullDecodeScaledDown) {
  const Bytes jpeg = viewtest::Jpeg(2048, 1536);
  auto c = Show(jpeg, 2048, 1536, 240, 320);
  EXPECT_EQ(c->FitZoom(), 117);
  EXPECT_EQ(c->DecodedLevel(), 3);
  // Reference: the whole picture decoded at full size, box-averaged 8 x 8
  // onto the 1/8 grid, then fitted by nearest sampling.
  SysFile* s = viewtest::Stream(jpeg);
  ImgDecSession* session = nullptr;
  ASSERT_EQ(ImgDecOpen(manager_, s, 0, &session), kSysOk);
  const uint32_t id = 2;  // 24-bit
  ImgDecSetProp(session, kImgPropOutFormat, &id, 4);
  std::vector<uint8_t> full(2048 * 1536 * 3);
  for (int32_t y = 0; y < 1536;) {
    uint8_t* planes[3] = {&full[static_cast<size_t>(y) * 2048 * 3]};
    const int32_t strides[3] = {2048 * 3};
    int32_t first = -1, count = 1536 - y;
    ASSERT_EQ(ImgDecDecodeFrame(session, planes, strides, &first, &count), kSysOk);
    ASSERT_GT(count, 0);
    y += count;
  }
  ImgDecClose(session);
  SysFileClose(s);
  const int32_t* r = c->Displayed();
  const int32_t dw = r[2] - r[0], dh = r[3] - r[1];
  std::vector<uint16_t> ref(240 * 320, 0), got = win_.TopDown();
  for (int32_t y = std::max(0, r[1]); y < std::min(320, r[3]); ++y)
    for (int32_t x = std::max(0, r[0]); x < std::min(240, r[2]); ++x) {
      const int32_t sx = (x - r[0]) * 2048 / dw, sy = (y - r[1]) * 1536 / dh;
      int32_t sum[3] = {};
      for (int32_t j = 0; j < 8; ++j)
        for (int32_t i = 0; i < 8; ++i) {
          const int32_t px = std::min(2047, sx + i - 4 < 0 ? 0 : sx + i - 4);
          const int32_t py = std::min(1535, sy + j - 4 < 0 ? 0 : sy + j - 4);
          for (int32_t k = 0; k < 3; ++k)
            sum[k] += full[(static_cast<size_t>(py) * 2048 + px) * 3 + k];
        }
      // 24-bit rows are blue, green, red.
      const int32_t b = sum[0] / 64, g = sum[1] / 64, rr = sum[2] / 64;
      ref[static_cast<size_t>(y) * 240 + x] =
          static_cast<uint16_t>(((rr >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
  const double psnr = viewtest::Psnr565(got, ref);
  EXPECT_GT(psnr, 24.0) << psnr;
  EXPECT_TRUE(ce::write_png_565(viewtest::SnapshotPath("fit-2048x1536.png"), got.data(), 240, 320));
  // Zoomed to 1000 the region is decoded, not the level.
  EXPECT_EQ(c->SetZoom(kZoomModeActual, 0, nullptr), kSysOk);
  const int32_t ticks = Settle(*c);
  EXPECT_GT(ticks, 1);
  EXPECT_EQ(c->DecodedLevel(), 0);
  EXPECT_EQ(c->Zoom(), 1000);
  EXPECT_TRUE(
      ce::write_png_565(viewtest::SnapshotPath("zoom-1000.png"), win_.TopDown().data(), 240, 320));
}

TEST_F(DispCache, QuarterTurnsShowThePictureTurned) {
  const Bytes jpeg = viewtest::Jpeg(640, 480);
  auto plain = Show(jpeg, 640, 480, 240, 320, 0);
  const auto upright = win_.TopDown();
  for (int32_t code : {3, 6, 5}) {
    auto c = Show(jpeg, 640, 480, 240, 320, code);
    const int32_t* r = c->Displayed();
    const bool swap = code != 6;
    EXPECT_EQ(r[2] - r[0], swap ? 240 : 240) << code;
    EXPECT_EQ(r[3] - r[1], swap ? 320 : 180) << code;
    EXPECT_TRUE(ce::write_png_565(viewtest::SnapshotPath("turn-" + std::to_string(code) + ".png"),
                                  win_.TopDown().data(), 240, 320));
    if (code == 6) {
      // A half turn: the window's picture is the upright one upside down.
      const auto turned = win_.TopDown();
      std::vector<uint16_t> back(turned.rbegin(), turned.rend());
      EXPECT_GT(viewtest::Psnr565(back, upright), 30.0);
    }
  }
}

TEST_F(DispCache, OtherTypesAndDamagedFiles) {
  // A PNG is decoded whole and fitted.
  {
    CIV3DispCacheMan c;
    ASSERT_NO_FATAL_FAILURE(Prepare(c, 300, 200));
    SysFile* png = viewtest::Stream(viewtest::PngFile(300, 200));
    ASSERT_EQ(c.OpenWhole(png, kImgTypePng, 0), kSysOk);
    SysFileClose(png);
    ASSERT_EQ(c.Open(&compFrame_, nullptr, nullptr, 0, kZoomFit), kSysOk);
    c.Rezoom();
    Settle(c);
    EXPECT_EQ(c.Zoom(), 800);
    EXPECT_NE(win_.At(120, 160), 0);
  }
  // A JPEG cut in half shows its top and no crash; a zero-byte file fails
  // to open and the cache stays usable.
  const Bytes whole = viewtest::Jpeg(640, 480);
  Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() / 2));
  auto c = Show(cut, 640, 480, 240, 320);
  EXPECT_TRUE(c->Ready());
  EXPECT_NE(win_.At(120, 120), 0);
  c->Close();
  EXPECT_NE(c->Open(&compFrame_, viewtest::Stream({}), nullptr, 0, kZoomFit), kSysOk);
  c->Close();
  c->SetGeometry(640, 480, 0, 0, 1);
  EXPECT_EQ(c->Open(&compFrame_, viewtest::Stream(whole), nullptr, 0, kZoomFit), kSysOk);
}

// Other types go through a thumbnail generator found by the file type and
// stepped by the render; the alpha word decides whether the generator
// keeps a transparent PNG's alpha (laid over white here) or not.
TEST_F(DispCache, OtherTypesAreMadeByAGeneratorThatKeepsAlphaWhenAsked) {
  imgw::PngImage s;
  s.w = 40, s.h = 40, s.colourType = 6;
  for (int32_t y = 0; y < 40; ++y) {
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < 40; ++x) {
      const uint8_t a = x < 20 ? 0 : 255;
      row.insert(row.end(), {a, 0, 0, a});
    }
    s.rows.push_back(row);
  }
  const Bytes png = imgw::Png(s);
  for (int32_t alpha : {0, 1}) {
    SCOPED_TRACE(alpha);
    CIV3DispCacheMan c;
    ASSERT_NO_FATAL_FAILURE(Prepare(c, 40, 40));
    c.alpha = alpha;
    SysFile* stream = viewtest::Stream(png);
    ASSERT_EQ(c.OpenWhole(stream, kImgTypePng, 0), kSysOk);
    // The caller's stream stays open and whole.
    uint8_t head[8] = {};
    EXPECT_EQ(SysFileRead(stream, head, 8), 8);
    EXPECT_EQ(head[1], 'P');
    SysFileClose(stream);
    ASSERT_EQ(c.Open(&compFrame_, nullptr, nullptr, 0, kZoomFit), kSysOk);
    // Nothing is made before the render asks for it.
    EXPECT_EQ(c.GeneratedFormat(), 0u);
    c.Rezoom();
    Settle(c);
    EXPECT_EQ(c.GeneratedFormat(), alpha ? 0x37001777u : viewtest::kRgb565);
    EXPECT_EQ(c.Zoom(), 1000);
    EXPECT_EQ(win_.At(130, 160), 0xF800);  // the opaque red half, red either way
    EXPECT_EQ(win_.At(110, 160), 0xFFFF);  // the clear half over white
  }
}

TEST_F(DispCache, ATypeWithoutGeneratorIsRefusedAndItsBudgetGivenBack) {
  CIV3DispCacheMan c;
  ASSERT_EQ(c.Init(manager_, nullptr), kSysOk);
  win_.Make(240, 320);
  const ViewDisplay d = win_.Display();
  c.SetDisplay(&d, &compFrame_);
  c.SetGeometry(300, 200, 0, 0, 1);
  c.budget = 1000000;
  SysFile* stream = viewtest::Stream(viewtest::PngFile(300, 200));
  EXPECT_EQ(c.OpenWhole(stream, 16, 0), kSysCompFail);
  EXPECT_EQ(c.budget, 1000000);
  // Too small a budget for three bytes a pixel.
  c.budget = 3 * 300 * 200 - 1;
  EXPECT_EQ(c.OpenWhole(stream, kImgTypePng, 0), kSysNoMemory);
  EXPECT_EQ(c.budget, 3 * 300 * 200 - 1);
  SysFileClose(stream);
}

TEST_F(DispCache, WindowBuffersAreWrittenWithinTheirBoundsAndOrder) {
  auto c = Show(viewtest::Jpeg(640, 480), 640, 480, 240, 320);
  const auto reference = win_.TopDown();
  // Bottom-up with a padded pitch: the same picture the right way up.
  win_.Make(240, 320, 240, 320, 8, true);
  c->Present(&compFrame_, 0);
  EXPECT_EQ(win_.TopDown(), reference);
  // A smaller buffer (clipped; ASan watches the edges of the vector).
  for (bool up : {false, true}) {
    win_.Make(240, 320, 100, 50, 0, up);
    c->Present(&compFrame_, 0);
    for (int32_t y = 0; y < 50; ++y)
      for (int32_t x = 0; x < 100; ++x)
        ASSERT_EQ(win_.At(x, y), reference[static_cast<size_t>(y) * 240 + x]) << x << "," << y;
  }
}

TEST_F(DispCache, ContinuousZoomStopsAtTheLimits) {
  auto c = Show(viewtest::Jpeg(64, 48), 64, 48, 240, 320);
  ASSERT_EQ(c->ContinuousZoom(1, 1, nullptr), kSysOk);
  for (int32_t i = 0; i < 2000 && c->Zoom() < 8000; ++i) {
    ce::virtual_clock_advance(3);
    viewtest::Pump();
  }
  EXPECT_EQ(c->Zoom(), 8000);
  ce::virtual_clock_advance(100);
  viewtest::Pump();
  EXPECT_EQ(c->Zoom(), 8000);
  c->ContinuousZoom(0, 1, nullptr);
  Settle(*c);
  EXPECT_EQ(c->Zoom(), 8000);
  EXPECT_EQ(c->CanZoom(1), 0);
  EXPECT_EQ(c->ContinuousZoom(1, 1, nullptr), kSysNotAvailable);
  // Out with the minimum at fit stops at the fit zoom.
  c->minZoom = kZoomFit;
  ASSERT_EQ(c->ContinuousZoom(1, 0, nullptr), kSysOk);
  for (int32_t i = 0; i < 4000 && c->Zoom() > c->FitZoom(); ++i) {
    ce::virtual_clock_advance(3);
    viewtest::Pump();
  }
  c->ContinuousZoom(0, 0, nullptr);
  Settle(*c);
  EXPECT_EQ(c->Zoom(), c->FitZoom());
}

TEST_F(DispCache, FreedWhileRenderingNoStepArrives) {
  auto c = Show(viewtest::Jpeg(2048, 1536), 2048, 1536, 240, 320);
  ASSERT_EQ(c->SetZoom(kZoomModeActual, 0, nullptr), kSysOk);
  ASSERT_TRUE(c->Rendering());
  c.reset();
  for (int32_t i = 0; i < 20; ++i) {
    ce::virtual_clock_advance(3);
    viewtest::Pump();
  }
  SUCCEED();
}

// Panning over the margin kept around the view shows what decoding each
// exposed strip showed: a cache with the margin and one whose budget
// leaves no room for it, panned alike past the margin's edges in every
// direction and by jumps, hold the same window after every step, with the
// timer let run between steps (the margin follows on it) or not (the pan
// decodes what the margin lacks). The timer rests once the margin is full.
TEST_F(DispCache, PanningOverTheKeptMarginShowsWhatStripDecodesShow) {
  const Bytes jpeg = viewtest::Jpeg(2048, 1536);
  // Room for the stream copy, the preview level and the strips only.
  const int64_t tight = static_cast<int64_t>(jpeg.size()) + 2 * (2048 * 1536 / 16) + 300000;
  const std::pair<int32_t, int32_t> moves[] = {
      {-16, 0}, {-16, 0}, {-64, 0},    {-64, 0},   {-64, 0},      {-64, 0},
      {0, -48}, {0, -48}, {0, -64},    {0, -64},   {0, -64},      {48, 32},
      {64, 64}, {64, 0},  {-10000, 0}, {0, 10000}, {3000, -3000}, {16, 16}};
  struct Case {
    int32_t zoom;
    bool settle;
  } const cases[] = {{1000, true}, {1000, false}, {2000, false}, {500, true}, {500, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << k.zoom << (k.settle ? " settled" : ""));
    Window wa, wb;
    Bytes ca, cb;
    ImageFrame fa{}, fb{};
    auto a = ShowOn(wa, ca, fa, jpeg, 2048, 1536, 240, 320);
    auto b = ShowOn(wb, cb, fb, jpeg, 2048, 1536, 240, 320, 0, tight);
    for (auto* c : {a.get(), b.get()}) {
      ASSERT_EQ(c->SetZoom(kZoomModeValue, k.zoom, nullptr), kSysOk);
      Settle(*c);
      ASSERT_FALSE(c->Rendering());
    }
    EXPECT_EQ(a->KeptMargin(), 128);
    EXPECT_EQ(b->KeptMargin(), 0);
    ASSERT_EQ(wa.TopDown(), wb.TopDown());
    for (const auto& [dx, dy] : moves) {
      SCOPED_TRACE(testing::Message() << "pan " << dx << "," << dy);
      const int32_t sa = a->Pan(dx, dy, 1), sb = b->Pan(dx, dy, 1);
      EXPECT_EQ(sa, sb);
      if (k.settle) {
        Settle(*a);
        EXPECT_FALSE(a->Rendering());
      }
      ASSERT_TRUE(std::equal(a->Displayed(), a->Displayed() + 4, b->Displayed()));
      // Enlarged strips carry their own edges' filtering (a few pixels a
      // least bit off); at or below one to one every pixel is the same.
      if (k.zoom > 1000)
        ASSERT_GT(viewtest::Psnr565(wa.TopDown(), wb.TopDown()), 50.0);
      else
        ASSERT_EQ(wa.TopDown(), wb.TopDown());
    }
    EXPECT_GT(a->KeptMargin(), 0);
  }
}

// The kept margin's frame comes out of the budget, the widest margin that
// leaves two windows for the strips; it goes back when the zoom changes or
// the cache closes. A cache freed while the margin is filled gets no step.
TEST_F(DispCache, TheKeptMarginFitsTheBudgetAndGivesItBack) {
  const Bytes jpeg = viewtest::Jpeg(2048, 1536);
  const int64_t big = 64 << 20;
  int64_t taken = 0;  // the stream copy and the preview level
  {
    auto probe = ShowOn(win_, comp_, compFrame_, jpeg, 2048, 1536, 240, 320, 0, big);
    taken = big - probe->budget;
  }
  const int64_t windows = 2 * 240 * 320 * 2;
  const struct {
    int64_t room;
    int32_t margin;
  } cases[] = {{496 * 576 * 2 + windows, 128},
               {496 * 576 * 2 + windows - 1, 64},
               {368 * 448 * 2 + windows - 1, 32},
               {304 * 384 * 2 + windows - 1, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.room);
    auto c = ShowOn(win_, comp_, compFrame_, jpeg, 2048, 1536, 240, 320, 0, taken + k.room);
    const int64_t atFit = c->budget;
    ASSERT_EQ(atFit, k.room);
    ASSERT_EQ(c->SetZoom(kZoomModeActual, 0, nullptr), kSysOk);
    Settle(*c);
    EXPECT_EQ(c->KeptMargin(), k.margin);
    const int32_t side[] = {0, 304 * 384, 368 * 448, 0, 496 * 576};
    EXPECT_EQ(atFit - c->budget, int64_t{side[k.margin / 32]} * 2);
    EXPECT_EQ(c->Pan(-100, -100, 1), kSysOk);
    EXPECT_EQ(c->SetZoom(kZoomFit, 0, nullptr), kSysOk);
    Settle(*c);
    EXPECT_EQ(c->KeptMargin(), 0);
    EXPECT_EQ(c->budget, atFit);
    ASSERT_EQ(c->SetZoom(kZoomModeActual, 0, nullptr), kSysOk);
    Settle(*c);
    c->Close();
    EXPECT_EQ(c->budget, taken + k.room);
  }
  // Freed after the render, with the margin's steps still to come.
  auto c = Show(jpeg, 2048, 1536, 240, 320);
  win_.events.clear();
  ASSERT_EQ(c->SetZoom(kZoomModeActual, 0, nullptr), kSysOk);
  for (int32_t i = 0; i < 2000 && win_.events.back() != std::make_pair(kViewEventRendering, 0);
       ++i) {
    ce::virtual_clock_advance(3);
    viewtest::Pump();
  }
  ASSERT_TRUE(c->Rendering());
  c.reset();
  for (int32_t i = 0; i < 20; ++i) {
    ce::virtual_clock_advance(3);
    viewtest::Pump();
  }
}

TEST_F(DispCache, BudgetTooSmallForThePreviewLeavesItClosed) {
  win_.Make(240, 320);
  CIV3DispCacheMan c;
  ASSERT_EQ(c.Init(manager_, nullptr), kSysOk);
  const ViewDisplay d = win_.Display();
  c.SetDisplay(&d, &compFrame_);
  c.SetGeometry(2048, 1536, 0, 0, 1);
  c.budget = 2 * (2048 * 1536 / 16) - 1;
  SysFile* s = viewtest::Stream(viewtest::Jpeg(64, 64));
  EXPECT_EQ(c.Open(&compFrame_, s, nullptr, 0, kZoomFit), kSysNoMemory);  // and closed
  c.budget = -1;
  EXPECT_EQ(c.Open(&compFrame_, viewtest::Stream(viewtest::Jpeg(2048, 1536)), nullptr, 0, kZoomFit),
            kSysOk);
}

}  // namespace
