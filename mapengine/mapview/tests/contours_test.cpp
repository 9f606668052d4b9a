// Contours over a terrain plane, the segment buffer and the label manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kx/mapview/contours.h"
#include "kx/mapview/palette.h"
#include "kx/terrain/contour.h"
#include "recording_canvas.h"

namespace {

using kx_mapview_test::RecordingCanvas;

// A plane rising 0.1 contour level per pixel to the right, cut into 8-pixel
// triangles and contoured by the terrain's triangle routine (points in 64ths).
class Plane : public kxIContourSource {
 public:
  // Copies the rectangle the contour code asks for. GenerateContours walks this area, and the
  // first test reads it back to check the width that was passed in.
  void SetArea(const int32_t rect[4]) override {
    for (int i = 0; i < 4; ++i) area[i] = rect[i];
  }
  // Levels are 20 apart in elevation, so level 5 gives 100 and level 10 gives 200, the texts the
  // label checks look for.
  int32_t LevelElevation(int32_t level) override { return level * 20; }
  void GenerateContours(kxCContourDrawer* drawer) override {
    // Heights carry 4096 units per contour level. At x = 50 the value is 50 * 4096 / 10 = 20480,
    // exactly level 5, while x = 8 truncates to 3276, just under level 1.
    auto value = [](int32_t x) { return x * 4096 / 10; };
    // Only whole 8-pixel cells are produced. A 480 by 272 area gives 60 columns and 34 rows, and a
    // remainder narrower than 8 pixels at the right or bottom would get no triangles.
    for (int32_t y = area[1]; y + 8 <= area[3]; y += 8) {
      for (int32_t x = area[0]; x + 8 <= area[2]; x += 8) {
        const int32_t a[2] = {x * 64, y * 64}, b[2] = {(x + 8) * 64, y * 64};
        const int32_t c[2] = {(x + 8) * 64, (y + 8) * 64}, d[2] = {x * 64, (y + 8) * 64};
        // Both triangles share the diagonal from a to c, so a line leaving one enters the other at
        // the same point. The values in v1 and v2 must stay in the same corner order as t1 and t2.
        const int32_t t1[3][2] = {{a[0], a[1]}, {b[0], b[1]}, {c[0], c[1]}};
        const int32_t t2[3][2] = {{a[0], a[1]}, {c[0], c[1]}, {d[0], d[1]}};
        const int32_t v1[3] = {value(x), value(x + 8), value(x + 8)};
        const int32_t v2[3] = {value(x), value(x + 8), value(x)};
        kxContourTriangle(v1, t1, Emit, drawer);
        kxContourTriangle(v2, t2, Emit, drawer);
      }
    }
  }
  // Static so that it can be passed as a plain callback, with the drawer travelling in ctx. It
  // turns 64ths back into whole pixels and the scaled height into a level number, so 20480 becomes
  // level 5.
  static bool Emit(void* ctx, const int32_t from[2], const int32_t to[2], int32_t level) {
    const int32_t f[2] = {from[0] / 64, from[1] / 64}, t[2] = {to[0] / 64, to[1] / 64};
    static_cast<kxCContourDrawer*>(ctx)->Segment(f, t, level / 4096);
    return true;
  }
  int32_t area[4] = {};
};

TEST(Contours, IntermediateLinesDashedIndexLinesSolidAndLabelledEveryFifty) {
  RecordingCanvas canvas(480, 272);
  kxCStyleTable styles(&canvas, 1);
  Plane plane;
  kxDrawContours(&plane, &canvas, nullptr, nullptr);
  EXPECT_EQ(480, plane.area[2]);
  const std::string dashed = " c" + std::to_string(kxMapPaletteGet(335)) + " p3435973836";
  const std::string solid = " c" + std::to_string(kxMapPaletteGet(336));
  size_t index = 0, intermediate = 0;
  for (const std::string& c : canvas.calls) {
    // Searching backwards from position 0 is a prefix test. Level 2 lies at x = 20 and is not a
    // multiple of five, so a line starting there must carry the dashed colour and pattern.
    if (c.rfind("Pattern 20,", 0) == 0) {
      EXPECT_NE(std::string::npos, c.find(dashed)) << c;
    }
    // x = 50 is level 5, an index line, which must be drawn solid in the other palette colour.
    if (c.rfind("Thin 50,", 0) == 0) {
      EXPECT_NE(std::string::npos, c.find(solid)) << c;
    }
    index += c.rfind("Thin ", 0) == 0;
    intermediate += c.rfind("Pattern ", 0) == 0;
  }
  // The checks inside the loop pass without effect if no line was drawn, so the totals prove that
  // both kinds appeared.
  EXPECT_GT(index, 0u);
  EXPECT_GT(intermediate, 3 * index);  // four of every five levels dash

  // With a label manager every level-5 line (x = 50, 100 m) gets a label
  // after 50 of its index segments.
  RecordingCanvas labelled(480, 272);
  std::unique_ptr<kxCLabelPlacer> labels(kxCreateLabelManager(&styles, &labelled, nullptr));
  // The x = 50 line crosses two triangles in each of 34 rows, up to 68 segments, so the count of
  // 50 is reached. In the cell from 48 to 56 the diagonal cuts it into pieces of about 2 and 6
  // pixels, and the 50th piece is a long one.
  kxDrawContours(&plane, &labelled, nullptr, labels.get());
  bool found = false;
  for (size_t i = 0; i < labels->GetCount(); ++i) {
    const kxLabel_t& l = labels->GetLabel(i);
    EXPECT_EQ(kContourLabelStyle, l.style);
    if (std::string(l.text) == "100") found = l.anchorX == 50;
  }
  EXPECT_TRUE(found);
}

TEST(Contours, CountersWaitForALongSegmentAndLabelsOffCountNothing) {
  RecordingCanvas canvas(480, 272);
  kxCStyleTable styles(&canvas, 1);
  std::unique_ptr<kxCLabelPlacer> labels(kxCreateLabelManager(&styles, &canvas, nullptr));
  // Serves only as the source of elevations here. The segments are fed to the drawer by hand, so
  // the plane's own contours play no part.
  Plane levels;
  kxCContourDrawer drawer(labels.get(), &canvas, nullptr, &levels);
  const int32_t a[2] = {100, 100}, longEnd[2] = {106, 100}, shortEnd[2] = {103, 100};
  // Stops one segment short of the 50 that make a label due, so the next segment decides.
  for (int i = 0; i < 49; ++i) drawer.Segment(a, longEnd, 10);
  EXPECT_EQ(49, drawer.Counter(10));
  drawer.Segment(a, shortEnd, 10);  // the 50th, 3 pixels long
  // The short segment is counted but cannot carry a label, so the counter stays at 50 and the
  // label remains due.
  EXPECT_EQ(50, drawer.Counter(10));
  EXPECT_EQ(0u, labels->GetCount());
  // Six pixels are enough: the waiting label is placed and the counter starts again from 0.
  drawer.Segment(a, longEnd, 10);
  EXPECT_EQ(0, drawer.Counter(10));
  ASSERT_EQ(1u, labels->GetCount());
  EXPECT_STREQ("200", labels->GetLabel(0).text);
  // Intermediate levels and levels past the table are never counted.
  drawer.Segment(a, longEnd, 11);
  // These segments are 20 pixels long and lie away from the first label, so neither length nor
  // overlap can explain a missing label.
  const int32_t far[2] = {200, 100}, farEnd[2] = {220, 100};
  // 10240 is a multiple of five, so it would count as an index level if the counter table reached
  // that far.
  for (int i = 0; i < 60; ++i) drawer.Segment(far, farEnd, 10240);
  // A negative multiple of five must be turned away before it is used as an index into the
  // counters.
  drawer.Segment(far, farEnd, -5);
  EXPECT_EQ(0, drawer.Counter(11));
  EXPECT_EQ(0, drawer.Counter(10240));
  EXPECT_EQ(1u, labels->GetCount());

  // Without a label manager the drawer still accepts segments, but 60 of them leave the counter at
  // 0.
  kxCContourDrawer silent(nullptr, &canvas, nullptr, &levels);
  for (int i = 0; i < 60; ++i) silent.Segment(a, longEnd, 10);
  EXPECT_EQ(0, silent.Counter(10));
}

TEST(SegmentBuffer, KeepsWhatFitsAndDrawsByCode) {
  RecordingCanvas canvas;
  kxCStyleTable styles(&canvas, 1);
  kxLineStyle_t thin{};
  thin.kind[0] = kLineThin;
  styles.SetLineStyleDef(kSegmentLineStyle, thin);
  styles.Rebuild();
  // A point takes 8 bytes, two 32-bit coordinates, so 48 bytes hold six points.
  kxCSegmentBuffer buffer(48);  // six points
  const kxPoint_t a[] = {{0, 0}, {10, 0}}, b[] = {{0, 5}, {10, 5}}, c[] = {{0, 9}, {10, 9}};
  EXPECT_TRUE(buffer.Add(a, 16, 2, 72, 0));
  EXPECT_TRUE(buffer.Add(b, 16, 2, 71, 0));
  const kxPoint_t four[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  // Two segments have used 32 of the 48 bytes, and four points need 32 more. The refusal must
  // leave the buffer as it was, because the next two-point segment still has to fit in the last 16
  // bytes.
  EXPECT_FALSE(buffer.Add(four, 32, 4, 76, 0));
  EXPECT_TRUE(buffer.Add(c, 16, 2, 76, 0));
  kxDrawSegmentBuffer(&buffer, &styles);
  // Segments come out in the order they were added, each with a colour found from its code: the
  // palette index is the code plus 272, so 72 gives 344, 71 gives 343 and 76 gives 348.
  const std::vector<std::string> expected = {
      "Thin 0,0 10,0 c" + std::to_string(kxMapPaletteGet(344)),
      "Thin 0,5 10,5 c" + std::to_string(kxMapPaletteGet(343)),
      "Thin 0,9 10,9 c" + std::to_string(kxMapPaletteGet(348))};
  EXPECT_EQ(expected, canvas.calls);
  buffer.Clear();
  EXPECT_EQ(0u, buffer.Size());
  // The same four points that were refused above fit once Clear has given the space back.
  EXPECT_TRUE(buffer.Add(four, 32, 4, 76, 0));
}

}  // namespace
