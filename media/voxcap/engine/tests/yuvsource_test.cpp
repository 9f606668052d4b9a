// The YUV file camera: frames from the file beside the program handed out
// in turn, the colour conversion, and a preview painted into a window,
// fitted and centred (PNG snapshot under the snapshot folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ce/framebuffer.h"
#include "ce/process.h"
#include "ce/uiscript.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"
#include "cetest/deviceroot.h"
#include "voxcap/yuvsource.h"

namespace {

// Checks a camera source that serves raw YUV 4:2:0 frames from a file named after the picture
// size. SetUp works out where the source will look and creates that folder under a temporary root;
// WriteFrames then fills it with pictures whose brightness identifies the frame. The capture tests
// go through format, start, next frame, release and stop, while the colour conversion and the
// fitting are called directly as plain functions. The last test joins the parts by painting a
// frame into a window and reading its pixels back.
class YuvSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<cetest::TempDeviceRoot>("yuvsrc");
    // The program's folder on the device, where the source looks.
    WCHAR program[260] = {};
    GetModuleFileNameW(nullptr, program, 260);
    std::u16string p(program);
    // Dropping the program's name leaves its folder with a leading separator, so it can be
    // appended to the root as it stands: \Apps\x.exe would give root/Apps. The narrowing to char
    // below holds for ASCII paths.
    p = p.substr(0, p.rfind(u'\\'));
    std::string host;
    for (char16_t c : p) host.push_back(c == u'\\' ? '/' : char(c));
    folder_ = root_->path().string() + host;
    std::filesystem::create_directories(folder_);
  }
  // Frames whose Y plane is one value each (frame i: 40 + 100 i).
  // fixedY: that value everywhere but black in the top half.
  void WriteFrames(const char* name, int32_t width, int32_t height, int32_t frames,
                   uint8_t fixedY = 0) {
    std::ofstream out(folder_ + "/" + name, std::ios::binary);
    const size_t luma = size_t(width) * size_t(height);
    for (int32_t f = 0; f < frames; ++f) {
      // A frame is the Y plane plus two quarter-size chroma planes: 176 x 144 = 25344, times 3 / 2
      // is 38016 bytes. Chroma stays at 128, which is neutral grey.
      std::vector<char> frame(luma * 3 / 2, char(128));
      // Zero means no fixed value. The stepped values fit a byte for up to three frames (40, 140,
      // 240); a fourth would need 340.
      std::fill(frame.begin(), frame.begin() + std::ptrdiff_t(luma),
                char(fixedY ? fixedY : 40 + 100 * f));
      // Half the plane ends on a row boundary when the height is even: 38400 bytes are 120 rows of
      // 320.
      if (fixedY) std::fill(frame.begin(), frame.begin() + std::ptrdiff_t(luma / 2), char(16));
      out.write(frame.data(), std::streamsize(frame.size()));
    }
  }
  std::unique_ptr<cetest::TempDeviceRoot> root_;
  std::string folder_;
};

// Destroys the source on every way out of a test, including the early return of a failed ASSERT,
// and before the fixture's temporary root goes.
struct SourceOwner {
  YuvFileSource* s = YuvSourceCreate();
  ~SourceOwner() { YuvSourceDestroy(s); }
};

}  // namespace

TEST_F(YuvSourceTest, TwoFramesOfTheSmallFileComeInTurn) {
  WriteFrames("176X144.yuv", 176, 144, 2);
  ASSERT_EQ(std::filesystem::file_size(folder_ + "/176X144.yuv"), 76032u);
  SourceOwner o;
  ASSERT_NE(o.s, nullptr);
  const YuvSourceFormat small{176, 144, 15, 15};
  ASSERT_EQ(YuvSourceSetFormat(o.s, &small), 0);
  uint8_t* frame = nullptr;
  EXPECT_EQ(YuvSourceNextFrame(o.s, &frame), kYuvStopped) << "capture not started";
  ASSERT_EQ(YuvSourceStart(o.s), 0);
  EXPECT_EQ(YuvSourceFrameCount(o.s), 2);
  std::vector<int> seen;
  const uint8_t* first = nullptr;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(YuvSourceNextFrame(o.s, &frame), 0);
    if (i == 0) first = frame;
    seen.push_back(frame[0]);
    EXPECT_EQ(YuvSourceReleaseFrame(o.s), 0);
  }
  EXPECT_EQ(seen, (std::vector<int>{40, 140, 40, 140}));
  // The fifth call wraps round to frame 0 again, so its pointer must match the one kept from the
  // first call. This frame is not released, so the stop below has to succeed with it still out.
  ASSERT_EQ(YuvSourceNextFrame(o.s, &frame), 0);
  EXPECT_EQ(frame, first) << "from the source's own memory, not a copy";
  EXPECT_EQ(YuvSourceStop(o.s), 0);
  EXPECT_EQ(YuvSourceNextFrame(o.s, &frame), kYuvStopped);
}

TEST_F(YuvSourceTest, ANewSizeWhileRunningReopensWithItsFile) {
  WriteFrames("320X240.yuv", 320, 240, 1);
  WriteFrames("176X144.yuv", 176, 144, 3);
  SourceOwner o;
  // Started without a format, so the source's default size chooses the file. The frame counts, 1
  // and 3, tell which file is open, since both begin with the value 40.
  ASSERT_EQ(YuvSourceStart(o.s), 0);
  EXPECT_EQ(YuvSourceFrameCount(o.s), 1);
  const YuvSourceFormat small{176, 144, 15, 15};
  ASSERT_EQ(YuvSourceSetFormat(o.s, &small), 0);
  // The new count appears without a second start.
  EXPECT_EQ(YuvSourceFrameCount(o.s), 3);
  YuvSourceFormat now{};
  ASSERT_EQ(YuvSourceGetFormat(o.s, &now), 0);
  EXPECT_EQ(now.width, 176);
  EXPECT_EQ(now.height, 144);
  uint8_t* frame = nullptr;
  ASSERT_EQ(YuvSourceNextFrame(o.s, &frame), 0);
  EXPECT_EQ(frame[0], 40);
}

TEST_F(YuvSourceTest, FormatsAndWindowsOutsideTheSourcesRangeAreRefused) {
  SourceOwner o;
  const struct {
    YuvSourceFormat f;
    // The second format differs from the accepted 176 x 144 one only in its last field.
    int32_t result;
  } formats[] = {{{160, 120, 15, 15}, 2}, {{176, 144, 15, 14}, 3}, {{320, 240, 30, 15}, 0}};
  for (const auto& c : formats)
    EXPECT_EQ(YuvSourceSetFormat(o.s, &c.f), c.result) << c.f.width << " " << c.f.pictureFormat;
  // The four middle numbers are edges, not a size: left 5 with right 5, or top 7 with bottom 7, is
  // an empty rectangle. A last field of 45 is refused and 270 is taken.
  const struct {
    YuvSourceWindow w;
    int32_t result;
  } windows[] = {{{0, -1, 0, 10, 10, 0}, 2},
                 {{0, 5, 0, 5, 10, 0}, 2},
                 {{0, 0, 7, 10, 7, 0}, 2},
                 {{0, 0, 0, 10, 10, 45}, 2},
                 {{0, 0, 0, 10, 10, 270}, 0}};
  for (const auto& c : windows) EXPECT_EQ(YuvSourceSetPreviewWindow(o.s, &c.w), c.result);
  // No file for the size: starting fails and capture stays stopped.
  EXPECT_EQ(YuvSourceStart(o.s), kYuvNoFile);
  uint8_t* frame = nullptr;
  EXPECT_EQ(YuvSourceNextFrame(o.s, &frame), kYuvStopped);
  EXPECT_EQ(YuvSourceNoOp(o.s, &frame, nullptr), 2);
  EXPECT_EQ(YuvSourceDestroy(nullptr), 2);
  // 1000 / 15 is 66.7, cut to 66. A rate of zero has no quotient and gives 30 instead.
  EXPECT_EQ(YuvSourceFrameInterval(15), 66u);
  EXPECT_EQ(YuvSourceFrameInterval(0), 30u);
}

TEST_F(YuvSourceTest, AFileShorterThanAFrameHandsOutNothing) {
  {
    // The inner scope closes the stream, so the bytes are on disk before the source opens the
    // file.
    std::ofstream out(folder_ + "/320X240.yuv", std::ios::binary);
    out << std::string(1000, 'x');
  }
  SourceOwner o;
  // Unlike a missing file, a short one does not fail the start: 1000 bytes hold no whole frame of
  // 115200, so the count is zero.
  ASSERT_EQ(YuvSourceStart(o.s), 0);
  EXPECT_EQ(YuvSourceFrameCount(o.s), 0);
  uint8_t* frame = nullptr;
  EXPECT_NE(YuvSourceNextFrame(o.s, &frame), 0);
  EXPECT_EQ(YuvSourcePaintFrame(o.s, 0), 2);
}

TEST_F(YuvSourceTest, ColoursConvertWithoutARoundingTerm) {
  // Y 235 gives (235 - 16) x 1.164 = 254.9, cut to 254 where rounding would give 255. Y 255 and Y
  // 0 land outside the range and are clamped to 255 and 0.
  const struct {
    uint8_t y, u, v;
    uint8_t b, g, r;
  } cases[] = {{16, 128, 128, 0, 0, 0},        {235, 128, 128, 254, 254, 254},
               {255, 128, 128, 255, 255, 255}, {0, 128, 128, 0, 0, 0},
               {81, 90, 240, 0, 0, 254},       {145, 54, 34, 0, 255, 0}};
  for (const auto& c : cases) {
    // A 2 x 2 block: one chroma sample for four pixels, rows padded to 8.
    const uint8_t y[4] = {c.y, c.y, c.y, c.y};
    uint8_t picture[16];
    // Filled with a non-zero pattern so that the padding check below can tell a cleared byte from
    // an untouched one. Two pixels take 6 bytes of each 8-byte row.
    std::fill(picture, picture + 16, 0xAA);
    Yuv420ToBgr24(picture, 8, y, &c.u, &c.v, 2, 1, 2, 2);
    // Byte offsets of the four pixels: 0 and 3 in the first row, 8 and 11 in the second.
    for (int p : {0, 3, 8, 11}) {
      EXPECT_EQ(int(picture[p]), int(c.b)) << int(c.y) << " " << int(c.u) << " " << int(c.v);
      EXPECT_EQ(int(picture[p + 1]), int(c.g)) << int(c.y);
      EXPECT_EQ(int(picture[p + 2]), int(c.r)) << int(c.y);
    }
    EXPECT_EQ(picture[6], 0) << "row padding";
  }
}

TEST_F(YuvSourceTest, PicturesAreFittedIntoTheRectangleAndCentred) {
  // The picture shrinks to fit but is not enlarged: 176 x 144 keeps its size in 240 x 180, with
  // margins of 32 and 18. In 100 x 240, width 100 gives height 75, and the margin 165 / 2 is cut
  // to 82.
  const struct {
    int32_t w, h, bw, bh;
    YuvFit fit;
  } cases[] = {{320, 240, 160, 160, {160, 120, 0, 20}},
               {176, 144, 240, 180, {176, 144, 32, 18}},
               {320, 240, 100, 240, {100, 75, 0, 82}},
               {176, 144, 88, 200, {88, 72, 0, 64}}};
  for (const auto& c : cases) {
    const YuvFit f = FitPicture(c.w, c.h, c.bw, c.bh);
    EXPECT_EQ(f.width, c.fit.width) << c.w << " in " << c.bw << "x" << c.bh;
    EXPECT_EQ(f.height, c.fit.height) << c.w << " in " << c.bw << "x" << c.bh;
    EXPECT_EQ(f.x, c.fit.x);
    EXPECT_EQ(f.y, c.fit.y);
  }
}

// A 320 x 240 picture, black above and white below, in a 160 x 160
// rectangle: 160 x 120, 20 rows below the rectangle's top, the right way
// up; the rest of the window is left as it was.
TEST_F(YuvSourceTest, ThePreviewPaintsTheFittedPictureIntoTheWindow) {
  WriteFrames("320X240.yuv", 320, 240, 1, 235);
  WNDCLASSW wc{};
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"YuvPreviewHost";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"YuvPreviewHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 160, 160,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  {
    HDC dc = GetDC(window);
    // Red occurs nowhere in the picture, so it marks the pixels the preview must leave alone.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 160, 160};
    FillRect(dc, &all, red);
    DeleteObject(red);
    ReleaseDC(window, dc);
  }
  SourceOwner o;
  const YuvSourceWindow w{uint32_t(reinterpret_cast<uintptr_t>(window)), 0, 0, 160, 160, 0};
  ASSERT_EQ(YuvSourceSetPreviewWindow(o.s, &w), 0);
  // Preview off for the thread; the test paints the frame itself.
  ASSERT_EQ(YuvSourceSetPreview(o.s, 0), 0);
  ASSERT_EQ(YuvSourceSetPreview(o.s, 1), 0);
  ASSERT_EQ(YuvSourcePaintFrame(o.s, 0), 0);
  std::vector<uint16_t> shot(160 * 160);
  HDC dc = GetDC(window);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      shot[size_t(y) * 160 + size_t(x)] = ce::rgb_to_565(GetRValue(c), GetGValue(c), GetBValue(c));
    }
  ReleaseDC(window, dc);
  // White is 254 here because that is what luma 235 converts to.
  const uint16_t white = ce::rgb_to_565(254, 254, 254), red = ce::rgb_to_565(255, 0, 0);
  const uint16_t black = ce::rgb_to_565(0, 0, 0);
  // Left edge, middle and right edge. The picture covers rows 20 to 139, and its 120 black source
  // rows shrink to 60, so white begins at row 80; rows 19 and 140 lie just outside.
  for (int x : {0, 80, 159}) {
    EXPECT_EQ(shot[size_t(19) * 160 + size_t(x)], red) << x;
    EXPECT_EQ(shot[size_t(20) * 160 + size_t(x)], black) << x;
    EXPECT_EQ(shot[size_t(79) * 160 + size_t(x)], black) << x;
    EXPECT_EQ(shot[size_t(80) * 160 + size_t(x)], white) << x;
    EXPECT_EQ(shot[size_t(139) * 160 + size_t(x)], white) << x;
    EXPECT_EQ(shot[size_t(140) * 160 + size_t(x)], red) << x;
  }
  const std::string path = ce::snapshot_dir() + "/voxcap/yuv_preview_160x160.png";
  std::filesystem::create_directories(ce::snapshot_dir() + "/voxcap");
  // The pixel checks are EXPECTs, so the snapshot is still written when one of them fails.
  EXPECT_TRUE(ce::write_png_565(path, shot.data(), 160, 160)) << path;
  DestroyWindow(window);
}
