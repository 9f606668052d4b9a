// The canvas factory, the pair's forwarding and centred bitmaps.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kx/raster/canvas.h"
#include "recording_canvas.h"

namespace {

// Modes 0 and 2 give a canvas pair that starts on its canvas A, mode 1 a plain 555 canvas, and the
// other numbers tried give null.
TEST(CanvasFactory, ModesAndPairForwarding) {
  std::vector<uint16_t> px(16 * 8, 0);
  for (int32_t mode : {3, -1, 7}) EXPECT_EQ(nullptr, kxCCanvas::Create(mode, px.data(), 16, 8));
  std::unique_ptr<kxCCanvas> c555(kxCCanvas::Create(1, px.data(), 16, 8));
  EXPECT_NE(nullptr, dynamic_cast<kxCCanvas555*>(c555.get()));
  for (int32_t mode : {0, 2}) {
    std::unique_ptr<kxCCanvas> c(kxCCanvas::Create(mode, px.data(), 16, 8));
    auto* pair = dynamic_cast<kxCCanvasPair*>(c.get());
    ASSERT_NE(nullptr, pair) << mode;
    EXPECT_EQ(pair->CanvasA(), pair->Current());
    EXPECT_EQ(16, c->GetWidth());
    EXPECT_EQ(0, c->AdvancePatterns());
    // Drawn through the pair and read back from px, which shows that the call was passed on to the
    // current canvas.
    c->DrawThinLine(0, 3, 15, 3, 0xF800);
    EXPECT_EQ(0xF800, px[3 * 16 + 7]);
  }
}

TEST(CanvasFactory, BitmapDrawnAroundItsCentre) {
  kx_mapview_test::RecordingCanvas canvas;
  std::vector<uint16_t> pixels(5 * 4, 1);
  kxBitmap_t bitmap{0, 16, 5, 4, 0, pixels.data()};
  // Half the size is taken off in whole pixels: 100 - 5 / 2 = 98 and 50 - 4 / 2 = 48. The null
  // bitmap after it must record nothing.
  kxDrawBitmapCentred(&canvas, 100, 50, &bitmap);
  kxDrawBitmapCentred(&canvas, 100, 50, nullptr);
  EXPECT_EQ(std::vector<std::string>{"Bitmap 98,48"}, canvas.calls);
}

}  // namespace
