// Arrows along lines, on a recording canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kx/mapview/palette.h"
#include "kx/mapview/tilt_projection.h"
#include "kx/mapview/primitives.h"
#include "recording_canvas.h"

namespace {

using kx_mapview_test::RecordingCanvas;

// Kind 9 with width w and extra e; colours 1 (body) and 2 (inner border).
std::vector<std::string> Arrows(const std::vector<kxPoint_t>& pts, int32_t w, int32_t e = 1,
                                kxCPerspective* p = nullptr) {
  // The canvas is declared before the primitive that draws on it, so it is destroyed after it. The
  // recorded calls are copied out on return and outlive both.
  RecordingCanvas canvas;
  // The inner border colour (2) goes in ahead of the body colour (1). No deferred list is given,
  // so the drawing has already reached the canvas when Draw returns. The last argument turns on
  // the perspective form and has to agree with the choice of DrawProjected below.
  std::unique_ptr<kxCLinePrimitive> a(
      CreateLinePrimitive(kLineArrows, &canvas, nullptr, e, w, 2, 1, 0, false, p != nullptr));
  if (p != nullptr) {
    a->DrawProjected(p, pts.data(), static_cast<int32_t>(pts.size()), 0);
  } else {
    a->Draw(pts.data(), static_cast<int32_t>(pts.size()), 0);
  }
  return canvas.calls;
}

// Heads are the shaded fills of four points (a closed triangle).
size_t Heads(const std::vector<std::string>& calls) {
  size_t n = 0;
  for (const std::string& c : calls) {
    if (c.rfind("FillShaded [", 0) != 0) continue;
    // The prefix "FillShaded [" is 12 characters long, so the ring text starts at index 12 and
    // runs up to the closing bracket.
    const std::string ring = c.substr(12, c.find(']') - 12);
    // Points are separated by single spaces, so three spaces mean four points. A shaft fill has
    // another number of points and is passed over.
    if (std::count(ring.begin(), ring.end(), ' ') == 3) ++n;
  }
  return n;
}

// The point is looked for as text inside the shaded fills, so it must be written as the canvas
// prints it: "x,y" without a space.
bool ShaftCornerAt(const std::vector<std::string>& calls, const std::string& point) {
  for (const std::string& c : calls)
    if (c.rfind("FillShaded [", 0) == 0 && c.find(point) != std::string::npos) return true;
  return false;
}

// An empty list means that not even a border was stroked. The cases are a zero width, two lines
// too short for an arrow at width 2, and a single point, which has no direction.
TEST(ArrowLine, NothingWithoutWidthOrRoom) {
  EXPECT_TRUE(Arrows({{0, 0}, {200, 0}}, 0).empty());
  EXPECT_TRUE(Arrows({{0, 0}, {3, 0}}, 2).empty());
  EXPECT_TRUE(Arrows({{0, 0}, {2, 2}}, 2).empty());
  EXPECT_TRUE(Arrows({{5, 5}}, 4).empty());
}

TEST(ArrowLine, StraightLinesGetTheStartArrowUntilLongEnoughForMore) {
  // Width 2 flat: S = 3, so 29.2 S is about 88 pixels (A 7, G 75, margin 5).
  EXPECT_EQ(1u, Heads(Arrows({{0, 50}, {40, 50}}, 2)));
  EXPECT_EQ(1u, Heads(Arrows({{0, 50}, {86, 50}}, 2)));
  // 29.2 x 3 is 87.6, so the 86 pixel line above stays at one head and this one of 88 pixels gets
  // its second. The pair of lengths pins the threshold from both sides.
  EXPECT_EQ(2u, Heads(Arrows({{0, 50}, {88, 50}}, 2)));
  // A long line: start (0, 7), end (388, 395) and (388 + 7 - 7 - 1) / 82 = 4
  // evenly spaced arrows between them.
  EXPECT_EQ(6u, Heads(Arrows({{0, 50}, {400, 50}}, 2)));
}

// An arrow led around a bend has the bend's own vertex as a corner of its shaft, so finding
// "30,100" in a shaded fill shows that the arrow follows the corner.
TEST(ArrowLine, SharpBendsGetAnArrowAroundThemShallowOnesDoNot) {
  const auto right = Arrows({{0, 100}, {30, 100}, {30, 200}}, 2);
  EXPECT_TRUE(ShaftCornerAt(right, "30,100"));
  // The second leg goes 87 right and 50 down, a turn of about 30 degrees against 90 degrees above.
  const auto shallow = Arrows({{0, 100}, {30, 100}, {117, 150}}, 2);
  EXPECT_FALSE(ShaftCornerAt(shallow, "30,100"));
}

TEST(ArrowLine, PaintsBorderInnerBorderThenShadedBody) {
  // The palette is process-wide, so it is reset before the test relies on entries 312 and 313.
  kxMapPaletteReset(nullptr, nullptr);
  const auto calls = Arrows({{0, 50}, {40, 50}}, 2, 1);
  ASSERT_FALSE(calls.empty());
  // O = 2 x extra = 2: border width 6 in 65503, inner border 2 in colour2.
  EXPECT_EQ(0u, calls.front().find("Wide "));
  EXPECT_NE(std::string::npos, calls.front().find(" w6 c65503"));
  // Index 0 doubles as "not found yet". That works because call 0 has just been checked to be a
  // wide border stroke, and if no inner border or body turns up, the index stays 0 and the order
  // checks below fail.
  size_t firstInner = 0, firstBody = 0, lastBorder = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    // This index is overwritten on each match and ends at the last border stroke, while the other
    // two keep their first match. Comparing them shows that the whole border pass ends before the
    // inner border begins.
    if (calls[i].find(" w6 c65503") != std::string::npos) lastBorder = i;
    if (!firstInner && calls[i].find(" w2 c2") != std::string::npos) firstInner = i;
    if (!firstBody && calls[i].rfind("FillShaded", 0) == 0) firstBody = i;
  }
  EXPECT_LT(lastBorder, firstInner);
  EXPECT_LT(firstInner, firstBody);
  EXPECT_NE(std::string::npos, calls[firstBody].find(" c1/65503"));
  // Colours given as -1 come from the palette (312 body, 313 inner border).
  RecordingCanvas canvas;
  std::unique_ptr<kxCLinePrimitive> a(CreateLinePrimitive(
      kLineArrows, &canvas, nullptr, 1, 2, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, false, false));
  const kxPoint_t pts[] = {{0, 50}, {40, 50}};
  a->Draw(pts, 2, 0);
  EXPECT_LT(0u, canvas.Count("Wide"));
  bool body = false, inner = false;
  for (const std::string& c : canvas.calls) {
    // A shaded fill is recorded with two colours, "c<body>/<border>", so the slash closes the body
    // number and a longer number can't match.
    body |= c.find(" c" + std::to_string(kxMapPaletteGet(312)) + "/65503") != std::string::npos;
    inner |= c.find(" w2 c" + std::to_string(kxMapPaletteGet(313))) != std::string::npos;
  }
  EXPECT_TRUE(body);
  EXPECT_TRUE(inner);
}

// A cased arrow line puts its work into the deferred list. Pass 0 draws no shaded fill, and the
// arrows come out in pass 1, on top of what was flushed before.
TEST(ArrowLine, CasedArrowsWaitForTheirPassAndDropWhenTheListIsFull) {
  RecordingCanvas canvas;
  kxCDeferredList list(1 << 12);
  // The primitive gets pointers to both the canvas and the list, so it is declared after them and
  // destroyed first.
  std::unique_ptr<kxCLinePrimitive> cased(
      CreateLinePrimitive(kLineCasedArrows, &canvas, &list, 1, 1, 22, 11, 0, false, false));
  const kxPoint_t pts[] = {{0, 50}, {200, 50}};
  cased->Draw(pts, 2, 5);
  EXPECT_EQ(0u, canvas.Count("FillShaded"));
  list.Flush(0, nullptr);
  EXPECT_EQ(0u, canvas.Count("FillShaded"));
  list.Flush(1, nullptr);
  EXPECT_LT(0u, canvas.Count("FillShaded"));
  // Room for the inner line only: the arrows are left out.
  RecordingCanvas small;
  kxCDeferredList tight(16);
  std::unique_ptr<kxCLinePrimitive> c2(
      CreateLinePrimitive(kLineCasedArrows, &small, &tight, 1, 1, 22, 11, 0, false, false));
  c2->Draw(pts, 2, 5);
  // The single entry is the inner line. A full list makes the primitive drop its arrows and keep
  // the line, not give up the whole draw.
  EXPECT_EQ(1u, tight.EntryCount());
}

TEST(ArrowLine, PerspectiveArrowsAreBiggerAndProjected) {
  kxCPerspective p;
  p.Setup(0, 0, 480, 272, 0.5f, 0);
  const auto flat = Arrows({{100, 250}, {140, 250}}, 2);
  // The points and width are those of the flat call, so any difference between the two lists comes
  // from the perspective path.
  const auto tilted = Arrows({{100, 250}, {140, 250}}, 2, 1, &p);
  ASSERT_FALSE(tilted.empty());
  // Perspective border: O = extra + 2 = 3, so width 7.
  EXPECT_NE(std::string::npos, tilted.front().find(" w7 c65503"));
  EXPECT_NE(flat, tilted);
}

}  // namespace
