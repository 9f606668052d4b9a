// The object shape accessor over a record source the test fills.
#include "kx/draw/objectshapes.h"

#include <gtest/gtest.h>

#include "draw_fixture.h"

using namespace drawtest;

namespace {

// Checks that GetShape turns the bound record into the point, segment, line or area form its type
// calls for, in screen pixels. The accessor reads the record anew at each call, so a test just
// overwrites rec between calls and need not bind again. Bind must come first, and without a
// binding GetShape returns null. The thinning tolerance is written through the shared context,
// where the fixture can read it back.
struct FakeRecords : kxIShapeRecordSource {
  kxShapeRecord_t rec;
  bool Bind(uint32_t, const void*) override { return true; }
  void Reset() override {}
  const kxShapeRecord_t* GetRecordFacet() override { return &rec; }
};

struct ObjectShapesTest : ::testing::Test {
  kxCViewTransform view = MakeView();
  kxCClipper clipper;
  kxShapeLayer_t layer{kUnits, {0, 20, 40, 60}};
  kxThinTolerance tolerance;
  int32_t wholeView = 0;
  // Holds pointers to the members above, so what GetShape writes to tolerance shows up in the
  // fixture.
  kxShapeDrawContext_t ctx{&view, &clipper, &tolerance, &wholeView, &layer};
  FakeRecords records;
  kxCObjectShapes shapes{&records, &ctx};
  // Only its address matters: it serves as the bound object and as the decoder pointer expected
  // back.
  int object = 0;
  void TearDown() override { clipper.Release(); }
};

TEST_F(ObjectShapesTest, ShapesFollowTheRecordType) {
  EXPECT_EQ(shapes.GetShape(1, true), nullptr);  // nothing bound
  ASSERT_TRUE(shapes.Bind(1, &object));

  UnitShape area({{400, 100}, {600, 100}, {600, 200}, {400, 200}}, true);
  records.rec = {12, true, 3, {}, {}, &area.shape, &object};
  kxCShapeObject* a = shapes.GetShape(1, true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->asArea, nullptr);
  EXPECT_EQ(a->asLine, nullptr);
  EXPECT_EQ(a->decoder, &object);
  // The screen edge cuts the rectangle to x 400 to 479, which still has four corners; the outline
  // carries one point more.
  EXPECT_EQ(a->asArea->shape.count, 5u);

  UnitShape line({{10, 10}, {600, 10}});
  records.rec = {13, true, 2, {}, {}, &line.shape, &object};
  kxCShapeObject* l = shapes.GetShape(1, false);
  ASSERT_NE(l, nullptr);
  ASSERT_NE(l->asLine, nullptr);
  EXPECT_EQ(l->asArea, nullptr);
  EXPECT_EQ(l->asLine->shape.count, 2u);
  EXPECT_LE(l->asLine->shape.points[1].x, 479);  // clipped
  // The same type again reuses the shape; mode 0 converts without clipping.
  kxCShapeObject* l2 = shapes.GetShape(0, false);
  // Since the object is reused, what l showed before this call has been overwritten; read a shape
  // before asking for the next one of its type.
  EXPECT_EQ(l2, l);
  EXPECT_NEAR(l2->asLine->shape.points[1].x, 600, 1);
  // The record is still a valid line here, so it is mode 4 itself that is refused.
  EXPECT_EQ(shapes.GetShape(4, false), nullptr);
  // A line record of the wrong kind has no shape.
  records.rec.kind = 3;
  EXPECT_EQ(shapes.GetShape(1, false), nullptr);
}

TEST_F(ObjectShapesTest, PointsAndSegmentsAreConverted) {
  ASSERT_TRUE(shapes.Bind(1, &object));
  // Pixel (30, 40) is unit (7900, 50960), or 7.9 E and 50.96 N. Going back, 240 + (7.9 - 10) * 100
  // gives x = 30.
  records.rec = {19, false, 0, Unit(30, 40), {}, nullptr, &object};
  kxCShapeObject* p = shapes.GetShape(0, true);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->asPoint, nullptr);
  EXPECT_EQ(p->decoder, nullptr);  // not decoded
  EXPECT_NEAR(p->asPoint->point.x, 30, 1);
  EXPECT_NEAR(p->asPoint->point.y, 40, 1);
  // Types 11 and 16 need a decoded point record.
  records.rec = {11, false, 1, Unit(30, 40), {}, nullptr, &object};
  EXPECT_EQ(shapes.GetShape(0, false), nullptr);
  // Nothing but this flag changes, so it alone decides between no shape and a point.
  records.rec.decoded = true;
  EXPECT_NE(shapes.GetShape(0, false), nullptr);
  // A segment takes its two ends from the record itself and needs no shape pointer.
  records.rec = {17, true, 0, {}, {Unit(1, 2), Unit(300, 250)}, nullptr, &object};
  kxCShapeObject* s = shapes.GetShape(0, false);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->asSegment, nullptr);
  EXPECT_NEAR(s->asSegment->ends[1].x, 300, 1);
  EXPECT_NEAR(s->asSegment->ends[1].y, 250, 1);
  records.rec.type = 14;
  EXPECT_EQ(shapes.GetShape(0, false), nullptr);
  shapes.Unbind();
  EXPECT_EQ(shapes.GetShape(0, false), nullptr);
}

TEST_F(ObjectShapesTest, ThinningModesSetThePixelTolerance) {
  ASSERT_TRUE(shapes.Bind(1, &object));
  UnitShape line({{10, 10}, {11, 10}, {12, 10}, {200, 10}});
  // Unit places whole pixels only, ten units apart, so the closer spacing of 3 and 6 units is set
  // by hand.
  line.pts[1].x = line.pts[0].x + 3;  // closer than a pixel
  line.pts[2].x = line.pts[0].x + 6;
  records.rec = {13, true, 2, {}, {}, &line.shape, &object};
  kxCShapeObject* l = shapes.GetShape(3, true);
  ASSERT_NE(l, nullptr);
  // (4790 + 1) units over 480 pixels, (2710 + 1) over 272.
  EXPECT_EQ(tolerance.x, 9);
  // 4791 / 480 is 9.98 and 2711 / 272 is 9.97; both are kept as 9, just under the ten units of a
  // pixel.
  EXPECT_EQ(tolerance.y, 9);
  // The two moved points lie within 9 units of the first, so at least one of the four has to go.
  EXPECT_LT(l->asLine->shape.count, 4u);
}

}  // namespace
