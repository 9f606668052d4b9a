// Line and area primitives on a recording canvas.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kx/mapview/palette.h"
#include "kx/mapview/tilt_projection.h"
#include "kx/mapview/primitives.h"
#include "recording_canvas.h"

namespace {

using kx_mapview_test::RecordingCanvas;
using Calls = std::vector<std::string>;

// Draws line and area primitives on a canvas that records each operation as text, so the tests
// compare exact calls, coordinates, widths and colours in order. This helper fixes colour 22 for
// casings, 11 for inner lines and one dash pattern; with own set, a primitive uses these in place
// of the colour given to Draw. Casings are drawn at once, while inner lines and corridor fills
// wait in a deferred list until Flush, so that crossing roads join cleanly. Without a list, or
// with a full one, they follow their own casing directly. The last test covers the process-wide
// palette and symbol registries.
std::unique_ptr<kxCLinePrimitive> Line(int32_t kind, kxCCanvas* canvas, kxCDeferredList* list,
                                       int32_t extra, int32_t width, bool own = false,
                                       bool perspective = false) {
  return std::unique_ptr<kxCLinePrimitive>(
      CreateLinePrimitive(kind, canvas, list, extra, width, 22, 11, 0xF0F0F0F0u, own, perspective));
}

TEST(LinePrimitives, SegmentsAreClippedTwoThousandPixelsBeyondTheCanvas) {
  RecordingCanvas canvas;
  const kxPoint_t pts[] = {{-5000, 10}, {5000, 10}, {6000, 9000}};
  Line(kLineThin, &canvas, nullptr, 0, 1)->Draw(pts, 3, 5);
  // The canvas is 480 wide, so x is kept from -2000 to 2480. The second segment lies wholly to the
  // right of that and leaves no call.
  EXPECT_EQ(Calls{"Thin -2000,10 2480,10 c5"}, canvas.calls);

  kxPoint_t inside[2] = {{-1999, 5}, {2470, 100}};
  EXPECT_TRUE(ClipSegmentToView(inside, 0, 480, 0, 272));
  EXPECT_EQ(-1999, inside[0].x);
  kxPoint_t beyond[2] = {{-2500, 5}, {-2100, 100}};
  // Both ends are left of -2000, so nothing remains to draw and the result is false.
  EXPECT_FALSE(ClipSegmentToView(beyond, 0, 480, 0, 272));
  // Segments over the whole 32-bit range do not overflow the clipper.
  kxSegment_t s{-2000000000, -2000000000, 2000000000, 2000000000};
  // The extent in x is 4000000000, more than a signed 32-bit value holds, so the clipper has to
  // widen before it subtracts. The diagonal is cut to the corners of the 0 to 100 square.
  EXPECT_TRUE(ClipSegmentToRect(s, {0, 100, 0, 100}));
  EXPECT_EQ(0, s.x0);
  EXPECT_EQ(0, s.y0);
  EXPECT_EQ(100, s.x1);
  EXPECT_EQ(100, s.y1);
}

// What each kind draws for one segment, with the caller's colour 5 (own
// colours 11 and 22 not used) and with its own colours.
TEST(LinePrimitives, EachKindDrawsWithItsCanvasOperation) {
  // Kind 12 lays a plain band with a dot at its far end, then a dashed line on top, and changes
  // from Pattern to PatternWide between widths 1 and 2. Kind 13 shifts the line by 2, from row 20
  // to 22. Kinds 0 and 15 still produce an object that can be called, one that draws nothing.
  struct Case {
    int32_t kind, width, extra;
    bool own;
    Calls expected;
  } cases[] = {
      {1, 1, 0, false, {"Pattern 10,20 100,20 c5 p4042322160"}},
      {14, 3, 0, true, {"PatternWide 10,20 100,20 w3 c11 p4042322160"}},
      {2, 4, 0, false, {"Railway 10,20 100,20 c5 w4"}},
      {3, 1, 0, true, {"Thin 10,20 100,20 c11"}},
      {4, 5, 0, false, {"Dot 10,20 d5 c5", "Wide 10,20 100,20 w5 c5", "Dot 100,20 d5 c5"}},
      {6, 1, 0, false, {"Zigzag 10,20 100,20 c5"}},
      {7, 1, 0, true, {"DoubleDotted 10,20 100,20 c11"}},
      {12,
       1,
       6,
       false,
       {"Wide 10,20 100,20 w6 c5", "Dot 100,20 d6 c5", "Pattern 10,20 100,20 c11 p4042322160"}},
      {12,
       2,
       6,
       true,
       {"Wide 10,20 100,20 w6 c22", "Dot 100,20 d6 c22",
        "PatternWide 10,20 100,20 w2 c11 p4042322160"}},
      {13, 2, 1, false, {"Wide 10,22 100,22 w2 c5"}},
      {0, 5, 0, false, {}},
      {15, 5, 0, false, {}},
  };
  const kxPoint_t pts[] = {{10, 20}, {100, 20}};
  for (const Case& c : cases) {
    RecordingCanvas canvas;
    Line(c.kind, &canvas, nullptr, c.extra, c.width, c.own)->Draw(pts, 2, 5);
    EXPECT_EQ(c.expected, canvas.calls) << "kind " << c.kind << " width " << c.width;
  }
}

// A round line puts a dot on its first point, then adds a line and a dot for each segment, so a
// single point leaves one dot. The cased line does this twice: a casing dot of 3 + 2 x 1 = 5 and,
// with no list to wait in, the inner dot of 3 straight after.
TEST(LinePrimitives, OnePointDrawsOnlyTheFirstRoundDot) {
  const kxPoint_t one[] = {{7, 8}};
  RecordingCanvas round, thin, cased;
  Line(kLineRound, &round, nullptr, 0, 4)->Draw(one, 1, 5);
  EXPECT_EQ(Calls{"Dot 7,8 d4 c5"}, round.calls);
  Line(kLineThin, &thin, nullptr, 0, 4)->Draw(one, 1, 5);
  EXPECT_TRUE(thin.calls.empty());
  Line(kLineCased, &cased, nullptr, 1, 3)->Draw(one, 1, 5);
  EXPECT_EQ((Calls{"Dot 7,8 d5 c5", "Dot 7,8 d3 c11"}), cased.calls);
}

TEST(LinePrimitives, CasingsAreDrawnBeforeAnyInnerLine) {
  RecordingCanvas canvas;
  kxCDeferredList list(1 << 16);
  auto wide = Line(kLineCased, &canvas, &list, 2, 4);
  auto thin = Line(kLineCased, &canvas, &list, 1, 1);
  const kxPoint_t a[] = {{0, 0}, {50, 0}}, b[] = {{0, 40}, {50, 40}}, c[] = {{0, 80}, {50, 80}};
  wide->Draw(a, 2, 5);
  thin->Draw(b, 2, 6);
  wide->Draw(c, 2, 7);
  // The draws alternate between two primitives, and a return to the first one opens a new group
  // instead of joining its earlier one. That keeps the inner lines in drawing order.
  EXPECT_EQ(3u, list.GroupCount());
  list.Flush(0, nullptr);
  EXPECT_FALSE(list.Waiting());
  const Calls expected = {
      // casings: width + 2 x extra in the caller's colour
      "Dot 0,0 d8 c5", "Wide 0,0 50,0 w8 c5", "Dot 50,0 d8 c5", "Dot 0,40 d3 c6",
      "Wide 0,40 50,40 w3 c6", "Dot 50,40 d3 c6", "Dot 0,80 d8 c7", "Wide 0,80 50,80 w8 c7",
      "Dot 50,80 d8 c7",
      // inner lines in their own colour: round for width 4, the thin alternative for 1
      "Dot 0,0 d4 c11", "Wide 0,0 50,0 w4 c11", "Dot 50,0 d4 c11", "Alt 0,40 50,40 c11",
      "Dot 0,80 d4 c11", "Wide 0,80 50,80 w4 c11", "Dot 50,80 d4 c11"};
  EXPECT_EQ(expected, canvas.calls);
  // Replayed entries are not drawn twice.
  canvas.calls.clear();
  list.Flush(0, nullptr);
  EXPECT_TRUE(canvas.calls.empty());
}

TEST(LinePrimitives, AFullDeferredListFallsBackFeatureByFeature) {
  RecordingCanvas canvas;
  // Two points of two 32-bit coordinates take 16 bytes, so the first line fills the list.
  kxCDeferredList list(16);  // room for one two-point line
  auto cased = Line(kLineCased, &canvas, &list, 1, 1);
  const kxPoint_t a[] = {{0, 0}, {50, 0}}, b[] = {{0, 40}, {50, 40}}, c[] = {{0, 80}, {50, 80}};
  cased->Draw(a, 2, 5);
  cased->Draw(b, 2, 5);
  cased->Draw(c, 2, 5);
  // Lines b and c find no room, so each inner line is drawn right after its own casing. Only the
  // inner line of a is left for the flush, which is why no Alt call for row 0 appears here.
  const Calls expected = {"Dot 0,0 d3 c5",      "Wide 0,0 50,0 w3 c5",   "Dot 50,0 d3 c5",
                          "Dot 0,40 d3 c5",     "Wide 0,40 50,40 w3 c5", "Dot 50,40 d3 c5",
                          "Alt 0,40 50,40 c11", "Dot 0,80 d3 c5",        "Wide 0,80 50,80 w3 c5",
                          "Dot 50,80 d3 c5",    "Alt 0,80 50,80 c11"};
  EXPECT_EQ(expected, canvas.calls);
  canvas.calls.clear();
  list.Flush(0, nullptr);
  EXPECT_EQ(Calls{"Alt 0,0 50,0 c11"}, canvas.calls);
  // With its entry drawn, the list can be reset and offers all of its 16 bytes again.
  list.Reset(false);
  EXPECT_EQ(16u, list.FreeBytes());
}

TEST(LinePrimitives, PassesWaitForTheirFlushAndProjectedPassesProject) {
  RecordingCanvas canvas;
  kxCDeferredList list(1 << 12);
  auto thin = Line(kLineThin, &canvas, nullptr, 0, 1, true);
  const kxPoint_t a[] = {{0, 200}, {50, 200}};
  // The last argument is the pass an entry waits for. Pass 3 is queued first, yet flushing pass 1
  // draws just the second entry. The list refers to the primitive itself, so thin must live until
  // the last flush.
  ASSERT_TRUE(DeferDraw(&list, a, 2, thin.get(), 0, 3));
  ASSERT_TRUE(DeferDraw(&list, a, 2, thin.get(), 0, 1));
  list.Flush(1, nullptr);
  EXPECT_EQ(Calls{"Thin 0,200 50,200 c11"}, canvas.calls);
  EXPECT_TRUE(list.Waiting());
  list.Reset(false);  // entries still wait: kept
  // The count still includes the entry already drawn, as a reset that finds anything waiting
  // removes nothing.
  EXPECT_EQ(2u, list.EntryCount());
  kxCPerspective p;
  p.Setup(0, 0, 480, 272, 0.6f, 0);
  canvas.calls.clear();
  list.Flush(3, &p);
  // The expected ends come from the same projection, so this checks that the points are projected
  // at replay and not what the projection yields. They were stored unprojected.
  const kxPoint_t s = p.Project(0, 200), e = p.Project(50, 200);
  EXPECT_EQ(Calls{"Thin " + std::to_string(s.x) + "," + std::to_string(s.y) + " " +
                  std::to_string(e.x) + "," + std::to_string(e.y) + " c11"},
            canvas.calls);
  EXPECT_FALSE(list.Waiting());
}

TEST(LinePrimitives, CapsuleIsThirteenPointsAroundTheSegment) {
  kxPoint_t c[13];
  // A segment without length has no direction to build the sides from, so it is refused.
  EXPECT_FALSE(BuildCapsule(5, 5, 5, 5, 4, c));
  ASSERT_TRUE(BuildCapsule(100, 50, 0, 50, 10, c));  // built from the smaller x
  // Each end is a half circle in five steps of 36 degrees. With radius 10 the first step from
  // (100, 60) moves to 10 x sin 36 = 6 across and 10 x cos 36 = 8 down from the centre, which
  // gives (106, 58). The last point repeats the first, so 13 points make 12 edges.
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {0, 60}, {100, 60}, {106, 58}, {110, 53}, {110, 47}, {106, 42}, {100, 40},
      {0, 40}, {-6, 42},  {-10, 47}, {-10, 53}, {-6, 58},  {0, 60}};
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(expected[i].first, c[i].x) << i;
    EXPECT_EQ(expected[i].second, c[i].y) << i;
  }
}

TEST(LinePrimitives, CorridorOutlinesNowAndDefersItsFills) {
  RecordingCanvas canvas;
  kxCDeferredList list(1 << 12);
  auto corridor = Line(kLineCorridor, &canvas, &list, 1, 10);
  const kxPoint_t pts[] = {{0, 50}, {100, 50}, {100, 50}};
  corridor->Draw(pts, 3, 5);
  // One capsule (the zero-length segment makes none): 12 outline edges.
  EXPECT_EQ(12u, canvas.Count("Wide"));
  EXPECT_EQ(0u, canvas.Count("Fill"));
  // The outline begins at the first capsule point, 10 below the segment's left end: 50 + 10 = 60.
  EXPECT_EQ("Dot 0,60 d3 c5", canvas.calls.front());
  canvas.calls.clear();
  list.Flush(0, nullptr);
  // The fill (kind 9, own colour with an outline) draws its edges (the
  // closing one has no length), then fills.
  EXPECT_EQ(13u, canvas.Count("Thin"));
  ASSERT_EQ(1u, canvas.Count("Fill"));
  EXPECT_EQ("Fill", canvas.calls.back().substr(0, 4));
  EXPECT_NE(std::string::npos, canvas.calls.back().find(" c11"));
}

TEST(LinePrimitives, PerspectiveTurnsHeavyKindsIntoLighterOnes) {
  kxCPerspective p;
  p.Setup(0, 0, 480, 272, 0.5f, 0);
  const kxPoint_t pts[] = {{100, 200}, {300, 200}};
  // Kind 4 of width 3: 4 -> 13 -> 5 -> 8, a corridor whose capsules fill at once.
  RecordingCanvas canvas;
  kxCDeferredList list(1 << 12);
  Line(kLineRound, &canvas, &list, 0, 3, false, true)->DrawProjected(&p, pts, 2, 5);
  // The fill is counted without any flush, which shows that it did not go into the list although
  // one was given.
  EXPECT_EQ(1u, canvas.Count("Fill ["));
  EXPECT_EQ(0u, canvas.Count("Dot"));
  // Width 2: 4 stays 4 (round line through projected points).
  RecordingCanvas round;
  Line(kLineRound, &round, &list, 0, 2, false, true)->DrawProjected(&p, pts, 2, 5);
  // The width decides: 3 is replaced by a corridor, 2 remains a round line with one dot at each of
  // the two projected points.
  EXPECT_EQ(2u, round.Count("Dot"));
  const kxPoint_t s = p.Project(100, 200);
  EXPECT_EQ("Dot " + std::to_string(s.x) + "," + std::to_string(s.y) + " d2 c5", round.calls[0]);
  // Flat, kind 4 of width 3 stays round.
  RecordingCanvas flat;
  Line(kLineRound, &flat, &list, 0, 3)->Draw(pts, 2, 5);
  EXPECT_EQ(2u, flat.Count("Dot"));
}

TEST(LinePrimitives, SideLineRunsBesideThePolylineAndClosesGaps) {
  RecordingCanvas canvas;
  // Side width 4: ends move by (-(e + c w) / 2e, (e + d w) / 2e).
  const kxPoint_t pts[] = {{10, 10}, {10, 10}, {110, 10}, {110, 110}};
  Line(kLineSide, &canvas, nullptr, 1, 2)->Draw(pts, 4, 5);
  // The side width is 2 x 1 + 2 = 4. For the horizontal segment e is 100, and (100 + 100 x 4) /
  // 200 = 2.5 is cut to 2, so row 10 becomes 12. The vertical one moves by -2 to x 108. Its start
  // and the first one's end no longer meet, so two dots and a short line bridge them after both
  // segments.
  const Calls expected = {"Wide 10,12 110,12 w2 c5", "Wide 108,10 108,110 w2 c5",
                          "Dot 110,12 d2 c5", "Dot 108,10 d2 c5", "Wide 108,10 110,12 w2 c5"};
  EXPECT_EQ(expected, canvas.calls);
  // Far-off points: the products need 64 bits.
  RecordingCanvas far;
  // Here e is 600000000, and e + d w is 3000000000, past the signed 32-bit range. Divided by 2e it
  // is again 2.5, cut to 2, so the row is 102 as for a short segment. Clipping to the extended
  // view comes after the shift.
  const kxPoint_t huge[] = {{-300000000, 100}, {300000000, 100}};
  Line(kLineSide, &far, nullptr, 1, 2)->Draw(huge, 2, 5);
  EXPECT_EQ(Calls{"Wide -2000,102 2480,102 w2 c5"}, far.calls);
}

TEST(AreaPrimitives, FillsBeforeEdgesAndEdgeFlagsHonoured) {
  const kxPoint_t ring[] = {{0, 0}, {10, 0}, {10, 10}};
  const std::string fill = "[0,0 10,0 10,10]";
  const Calls edges5 = {"Thin 0,0 10,0 c5", "Thin 10,0 10,10 c5", "Thin 10,10 0,0 c5"};
  // Kinds 3 and 6 fill first, so their edges stay visible on top, whereas kind 9 draws its edges
  // before the fill. Kind 7 finishes the wide and the thin stroke of one edge before it starts the
  // next. The ring is given open, and the closing edge from the last point to the first is added
  // by the primitive.
  struct Case {
    int32_t kind;
    bool own;
    Calls expected;
  } cases[] = {
      {1, false, edges5},
      {1, true, {"Thin 0,0 10,0 c22", "Thin 10,0 10,10 c22", "Thin 10,10 0,0 c22"}},
      {2, false, {"FillPattern " + fill + " c5 m0"}},
      {3,
       true,
       {"FillPattern " + fill + " c11 m1", "Pattern 0,0 10,0 c11 p61680",
        "Pattern 10,0 10,10 c11 p61680", "Pattern 10,10 0,0 c11 p61680"}},
      {5, false, {"Fill " + fill + " c5"}},
      {6,
       false,
       {"Fill " + fill + " c22", "Thin 0,0 10,0 c5", "Thin 10,0 10,10 c5", "Thin 10,10 0,0 c5"}},
      {7,
       false,
       {"Wide 0,0 10,0 w3 c5", "Thin 0,0 10,0 c0", "Wide 10,0 10,10 w3 c5", "Thin 10,0 10,10 c0",
        "Wide 10,10 0,0 w3 c5", "Thin 10,10 0,0 c0"}},
      {8, false, {"Zigzag 0,0 10,0 c5", "Zigzag 10,0 10,10 c5", "Zigzag 10,10 0,0 c5"}},
      {9,
       false,
       {"Thin 0,0 10,0 c5", "Thin 10,0 10,10 c5", "Thin 10,10 0,0 c5", "Fill " + fill + " c5"}},
      {10, false, {}},
  };
  for (const Case& c : cases) {
    RecordingCanvas canvas;
    std::unique_ptr<kxCAreaPrimitive> a(
        CreateAreaPrimitive(c.kind, &canvas, 0, 22, 11, 0xF0F0, nullptr, c.own));
    a->Draw(ring, 3, 5, nullptr);
    EXPECT_EQ(c.expected, canvas.calls) << "kind " << c.kind;
  }
  // All-zero flags: fills only; a zero closing flag leaves the closing edge out.
  const uint8_t none[] = {0, 0, 0}, open[] = {1, 1, 0};
  // A flag belongs to the edge that starts at its point, so the third one governs the closing edge
  // 10,10 to 0,0. Flags do not affect the fill, which is why one call remains when all are zero.
  for (int32_t kind : {2, 3, 5, 6, 9}) {
    RecordingCanvas canvas;
    std::unique_ptr<kxCAreaPrimitive> a(
        CreateAreaPrimitive(kind, &canvas, 0, 22, 11, 0xF0F0, nullptr, false));
    a->Draw(ring, 3, 5, none);
    EXPECT_EQ(1u, canvas.calls.size()) << kind;
    canvas.calls.clear();
    a->Draw(ring, 3, 5, open);
    EXPECT_EQ(0u, canvas.Count("Thin 10,10 0,0")) << kind;
    EXPECT_EQ(0u, canvas.Count("Pattern 10,10 0,0")) << kind;
  }
  // One point: its zero-length closing edge and its fill; none: nothing.
  RecordingCanvas canvas;
  std::unique_ptr<kxCAreaPrimitive> a(
      CreateAreaPrimitive(9, &canvas, 0, 22, 11, 0, nullptr, false));
  a->Draw(ring, 1, 5, nullptr);
  EXPECT_EQ((Calls{"Thin 0,0 0,0 c5", "Fill [0,0] c5"}), canvas.calls);
  canvas.calls.clear();
  // With no points the ring itself must not be read, and not even an empty fill may reach the
  // canvas.
  a->Draw(ring, 0, 5, nullptr);
  EXPECT_TRUE(canvas.calls.empty());
}

TEST(AreaPrimitives, ProjectedRingsArePassedThroughThePerspective) {
  kxCPerspective p;
  p.Setup(0, 0, 480, 272, 0.7f, 0);
  RecordingCanvas canvas;
  std::unique_ptr<kxCAreaPrimitive> a(
      CreateAreaPrimitive(5, &canvas, 0, 22, 11, 0, nullptr, false));
  const kxPoint_t ring[] = {{100, 100}, {200, 100}, {200, 200}};
  a->DrawProjected(&p, ring, 3, 5, nullptr);
  std::string want = "Fill [";
  for (int i = 0; i < 3; ++i) {
    // Each vertex is projected on its own and the expected text is built with the same Project
    // call, so the comparison covers the order and number of the points rather than the
    // projection's arithmetic.
    const kxPoint_t q = p.Project(ring[i].x, ring[i].y);
    want += (i ? " " : "") + std::to_string(q.x) + "," + std::to_string(q.y);
  }
  EXPECT_EQ(Calls{want + "] c5"}, canvas.calls);
}

TEST(Palette, RangesDefaultsAndRegistries) {
  kxMapPaletteReset(nullptr, nullptr);
  // Valid indices run from 0 to 362. Setting outside them is refused, and reading outside them
  // gives 0, which is also a possible colour, so a caller cannot tell the two apart by value.
  EXPECT_FALSE(kxMapPaletteSet(363, 1));
  EXPECT_FALSE(kxMapPaletteSet(-1, 1));
  EXPECT_TRUE(kxMapPaletteSet(362, 77));
  EXPECT_EQ(77, kxMapPaletteGet(362));
  EXPECT_EQ(0, kxMapPaletteGet(363));
  EXPECT_EQ(0, kxMapPaletteGet(-5));
  EXPECT_EQ(0xF800, kxMapPaletteGet(11));  // RED
  RecordingCanvas canvas;
  kxMapPaletteReset(nullptr, &canvas);
  // The reset has replaced the 77 stored above, so changes to the palette do not outlive it.
  EXPECT_EQ(0x07FF, kxMapPaletteGet(362));

  kxBitmap_t one{}, seven{};
  EXPECT_FALSE(kxSetPointSymbol(14370, &seven, 1));
  EXPECT_TRUE(kxSetPointSymbol(1, &one, 3));
  EXPECT_TRUE(kxSetPointSymbol(7, &seven, 9));
  EXPECT_EQ(&seven, kxGetPointSymbol(7));
  // Symbol 1 doubles as the fallback for any number without a bitmap, so it has to be registered
  // before the others can rely on it.
  EXPECT_EQ(&one, kxGetPointSymbol(8));      // never registered
  EXPECT_EQ(&one, kxGetPointSymbol(99999));  // out of range
  EXPECT_EQ(9, kxGetPointSymbolValue(7));
  // The value has no such fallback: an index out of range gives 0, not the 3 stored with symbol 1.
  EXPECT_EQ(0, kxGetPointSymbolValue(14370));
  EXPECT_FALSE(kxSetClassIcon(39, &one));
  EXPECT_EQ(nullptr, kxGetClassIcon(39));
  EXPECT_FALSE(kxSetTextStyleData(5, &one));
  EXPECT_FALSE(kxSetFontData(3, &one));
  EXPECT_TRUE(kxSetFontData(2, &one));
  EXPECT_EQ(&one, kxGetFontData(2));
  // The registries outlive this test but hold the addresses of its local bitmaps. Setting the
  // entries back to null keeps later tests from reaching objects that are gone.
  kxSetPointSymbol(1, nullptr, 0);
  kxSetPointSymbol(7, nullptr, 0);
  kxSetFontData(2, nullptr);
}

}  // namespace
