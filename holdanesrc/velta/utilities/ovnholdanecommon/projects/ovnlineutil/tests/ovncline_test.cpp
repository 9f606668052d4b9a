// Lines of points (editing, conversion, serial form) and the rounding,
// flipped conversion and serial helpers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ce/bytes.h"
#include "lineutil/ovncline.h"
#include "ovnroutepath.h"
#include "ovntest/fakemapdb.h"

namespace {

// Exercises the line class and its helpers against hand-computed positions, byte offsets and
// sizes. This builder supplies the line most class tests share: a plain point, a point with value
// 42 and a point with values 5 and 6, which together cover the three point types. AddPoint copies,
// so the points may live on the stack here. Stream tests write into one stream, copy its bytes and
// attach them to a second one for reading, while the last test uses a fake map database.
ovnCLine ThreePointLine() {
  ovnCLine line;
  ovnCLinePoint a(45.1234567f, 7.5f, "A");
  ovnCLineDataPoint b(45.2f, 7.6f, "B", 42);
  ovnCLineDataPoint2 c(45.3f, 7.7f, nullptr, 5, 6);
  line.AddPoint(&a);
  line.AddPoint(&b);
  line.AddPoint(&c);
  return line;
}

// The cases around -0.000005 pin the direction of halves: it gives 0 and -0.000006 gives -1.
// 179.999995 shows a half carrying up to 18000000.
TEST(LineUtil, RoundingToPositions) {
  struct Case {
    double degrees;
    int32_t expected;
  } cases[] = {
      {1.2345678, 123457}, {-1.2345678, -123457}, {45.1234567, 4512346}, {0.0, 0},
      {-0.000004, 0},      {-0.000005, 0},        {-0.000006, -1},       {179.999995, 18000000},
      {-90.0, -9000000}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, ovnRoundToPosition(c.degrees)) << c.degrees;
  EXPECT_EQ(-2.0, ovnFloor(-1.5));
  EXPECT_EQ(-1.0, ovnFloor(-1.0));
  EXPECT_EQ(1.0, ovnFloor(1.9));
}

TEST(LineUtil, FlippedConversionsNegateTheLatitudeInBothHemispheres) {
  for (double lat : {51.47, -33.86}) {
    // The input is already negated, so the function's own negation restores the sign: for 51.47 it
    // rounds -51.47 to -5147000 and returns 5147000.
    const kxPosition_t p = ovnDegreesToPositionFlipped(-0.45, -lat);
    EXPECT_EQ(-45000, p.x);
    EXPECT_EQ(ovnRoundToPosition(lat), p.y) << lat;  // the engine's y was the negated latitude
    double x = 0, y = 0;
    ovnPositionToDegreesFlipped(kxPosition_t(-45000, ovnRoundToPosition(lat)), &x, &y);
    EXPECT_NEAR(-0.45, x, 1e-6);
    // The tolerance is wider than for x because the conversion runs in float, whose steps near 51
    // degrees are about 4e-6.
    EXPECT_NEAR(-lat, y, 1e-5);
  }
}

TEST(LineUtil, EditingAListLine) {
  ovnCLine line;
  EXPECT_EQ(ovnCLine::LINKED_LIST, line.GetMode());
  EXPECT_EQ(0, line.GetCount());
  // Made with new because the line takes ownership; the pointer comparison below shows that the
  // object itself is stored, not a copy.
  auto* first = new ovnCLinePoint(1.0f, 2.0f, "ONLY");
  ASSERT_EQ(0, line.InsertPoint(first, 0));
  EXPECT_EQ(1, line.GetCount());
  EXPECT_EQ(first, line.GetPointObject(0));
  ASSERT_EQ(0, line.InsertPoint(new ovnCLinePoint(3.0f, 4.0f, nullptr), 1));  // count appends
  // Inserting at 0 puts this point in front, so the latitudes now run 5, 1, 3. Positions hold
  // longitude first, hence (600000, 500000).
  ASSERT_EQ(0, line.InsertPoint(new ovnCLinePoint(5.0f, 6.0f, nullptr), 0));
  kxPosition_t p;
  line.GetPosition(&p, 0);
  EXPECT_EQ(kxPosition_t(600000, 500000), p);
  // The latitudes become 3, 1, 5; removing the head then brings the original object to index 0.
  line.Reverse();
  line.GetPosition(&p, 0);
  EXPECT_EQ(kxPosition_t(400000, 300000), p);
  ASSERT_EQ(0, line.RemovePoint(0));
  EXPECT_EQ(2, line.GetCount());
  EXPECT_EQ(first, line.GetPointObject(0));
  EXPECT_EQ(-1, line.RemovePoint(5));
  // p still holds a real position here, so the zero result proves that a bad index overwrites the
  // output.
  line.GetPosition(&p, 7);
  EXPECT_EQ(kxPosition_t(0, 0), p);
}

TEST(LineUtil, RefusedInsertLeavesThePointWithTheCaller) {
  ovnCLine line;
  // The unique_ptr stays the owner: had the refused insert kept or deleted the point, it would be
  // freed twice.
  std::unique_ptr<ovnCLinePoint> point(new ovnCLinePoint(1, 1, nullptr));
  EXPECT_EQ(-1, line.InsertPoint(point.get(), 1));
  EXPECT_EQ(0, line.GetCount());
}

TEST(LineUtil, ConvertToArraysFreezesTheLine) {
  ovnCLine line = ThreePointLine();
  // Copied before the conversion, because an array line cannot go back to a list and the second
  // half needs one.
  ovnCLine withValues(line);
  ASSERT_EQ(0, line.Convert(ovnCLine::ARRAY));
  EXPECT_EQ(ovnCLine::ARRAY, line.GetMode());
  EXPECT_EQ(3, line.GetCount());
  EXPECT_EQ(nullptr, line.GetPointObject(0));
  kxPosition_t p;
  // Starts at -1 so that the 0 expected below must have been written by GetPoint.
  int32_t value = -1;
  line.GetPoint(&p, &value, 0);
  EXPECT_EQ(kxPosition_t(750000, 4512346), p);
  EXPECT_EQ(0, value);
  ovnCLinePoint extra(1, 1, nullptr);
  EXPECT_EQ(-1, line.AddPoint(&extra));
  EXPECT_EQ(-1, line.RemovePoint(0));
  EXPECT_EQ(3, line.GetCount());

  // An unknown mode must leave the list usable, which the successful conversion two lines later
  // relies on.
  EXPECT_EQ(-1, withValues.Convert(7));
  EXPECT_EQ(ovnCLine::LINKED_LIST, withValues.GetMode());
  ASSERT_EQ(0, withValues.Convert(ovnCLine::ARRAY_WITH_VALUE));
  // The plain point has no value and reads 0; the last point holds 5 and 6 and gives the first.
  const int32_t expected[] = {0, 42, 5};
  for (int32_t i = 0; i < 3; ++i) {
    withValues.GetPoint(&p, &value, i);
    EXPECT_EQ(expected[i], value) << i;
  }
  // Index 3 is one past the end, the nearest index that must be refused.
  withValues.GetPoint(&p, &value, 3);
  EXPECT_EQ(kxPosition_t(0, 0), p);
}

TEST(LineUtil, CopyIsDeepInEveryMode) {
  ovnCLine line = ThreePointLine();
  ovnCLine copy(line);
  ASSERT_EQ(3, copy.GetCount());
  EXPECT_NE(line.GetPointObject(1), copy.GetPointObject(1));
  // Type 1 after copying shows that the value point was cloned as its own class, not cut down to a
  // plain point.
  EXPECT_EQ(1, copy.GetPointObject(1)->GetType());
  line.Convert(ovnCLine::ARRAY);
  ovnCLine arrayCopy(line);
  kxPosition_t a, b;
  line.GetPosition(&a, 2);
  arrayCopy.GetPosition(&b, 2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(ovnCLine::ARRAY, arrayCopy.GetMode());
}

// The full form takes 8 header bytes, 19 for A and 4 each for B and C, 35 in total. Reading it
// back gives one point, since B and C left just their type words.
TEST(LineUtil, SerialFormKeepsPlainPointsAndDropsValuePoints) {
  ovnCLine line = ThreePointLine();
  ovnCSerialStream stream;
  ASSERT_EQ(0, line.Serialize(stream));
  // mode, count, A (type, 0, lat, lon, len 1, "A"), B type word, C type word.
  ASSERT_EQ(4 + 4 + (4 + 4 + 4 + 4 + 2 + 1) + 4 + 4, stream.GetLength());
  const uint8_t* b = stream.GetBuffer();
  EXPECT_EQ(2u, ce::get_le32(b));
  EXPECT_EQ(3u, ce::get_le32(b + 4));
  // A's name follows the 8 header bytes and 18 bytes of type, zero word, latitude, longitude and
  // length, at offset 26; B's type word starts at 27.
  EXPECT_EQ('A', b[8 + 18]);
  EXPECT_EQ(1u, ce::get_le32(b + 27));

  ovnCSerialStream in(0);
  std::vector<uint8_t> bytes(b, b + stream.GetLength());
  in.Attach(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  ovnCLine back;
  ASSERT_EQ(0, back.Deserialize(in));
  ASSERT_EQ(1, back.GetCount());
  EXPECT_STREQ("A", back.GetPointObject(0)->GetName());
  EXPECT_FLOAT_EQ(45.1234567f, back.GetPointObject(0)->GetLatitude());

  // An array line writes its mode and a zero count only.
  ovnCSerialStream arrayForm;
  line.Convert(ovnCLine::ARRAY);
  line.Serialize(arrayForm);
  EXPECT_EQ(8, arrayForm.GetLength());
}

TEST(LineUtil, ShortOrHostileFormsFailWithoutOverRead) {
  ovnCLine line = ThreePointLine();
  ovnCSerialStream stream;
  line.Serialize(stream);
  std::vector<uint8_t> bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
  // The cuts fall inside the mode, right after A's type word, and one byte before the end of A's
  // name length.
  for (size_t cut : {size_t{3}, size_t{12}, size_t{25}}) {
    ovnCSerialStream in(0);
    in.Attach(bytes.data(), static_cast<int32_t>(cut), 0);
    ovnCLine back;
    EXPECT_EQ(-1, back.Deserialize(in)) << cut;
  }
  // A count of two billion with one entry present.
  std::vector<uint8_t> hostile(bytes.begin(), bytes.begin() + 27);
  ce::put_le32(hostile.data() + 4, 2000000000u);
  ovnCSerialStream in(0);
  in.Attach(hostile.data(), static_cast<int32_t>(hostile.size()), 0);
  ovnCLine back;
  EXPECT_EQ(-1, back.Deserialize(in));
  // The loop stops at the second entry's missing type word, so the result is a failure, but point
  // A has been kept and counted.
  EXPECT_EQ(1, back.GetCount());
}

TEST(LineUtil, IdentifierPositionAndPathForms) {
  kxSegID_t seg;
  seg.Reset();
  seg.m_nFeature = 77;
  seg.SetValid(true);
  ovnCSerialStream out;
  ovnWriteSegID(seg, out);
  ovnWritePosition(kxPosition_t(-123, 456), out);
  kxCDbHandle handle;
  kxCPathMgrHolder empty(&handle);
  ovnWritePath(&empty, out);  // no computed path: nothing
  // 32 bytes of identifier and 8 of position; the empty path added none.
  ASSERT_EQ(40, out.GetLength());

  std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetLength());
  ovnCSerialStream in(0);
  in.Attach(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  kxSegID_t segBack;
  kxPosition_t posBack(0, 0);
  ovnReadSegID(&segBack, in);
  ovnReadPosition(&posBack, in);
  EXPECT_EQ(77u, segBack.m_nFeature);
  EXPECT_TRUE(segBack.IsValid());
  EXPECT_EQ(kxPosition_t(-123, 456), posBack);
  kxCPathMgrHolder target(&handle);
  // Both reads above used up the 40 bytes, so the path header cannot be read.
  EXPECT_EQ(-1, ovnReadPath(&target, in));  // nothing left to read
}

// The form is 448 bytes: two end-point blocks of 160, N in 4, two identifiers of 32, the item
// count in 4 and one item of 56.
TEST(LineUtil, PathFormTravelsThroughTheStream) {
  kxCDbHandle handle;
  kxCPathMgrHolder source(&handle);
  // A complete path of two identifiers and one item, built from its layout.
  std::vector<uint8_t> form;
  for (int block = 0; block < 2; ++block) {
    form.insert(form.end(), 156, static_cast<uint8_t>(block + 1));
    ce::append_le32(form, 1);
  }
  ce::append_le32(form, 2);
  for (uint32_t i = 0; i < 2; ++i) {
    kxSegID_t s;
    s.Reset();
    s.m_nFeature = 500 + i;
    s.SetValid(true);
    uint8_t image[32];
    s.Save(image);
    form.insert(form.end(), image, image + 32);
  }
  ce::append_le32(form, 1);
  for (uint32_t w = 0; w < 14; ++w) ce::append_le32(form, w);
  ASSERT_EQ(1, source.Deserialize(form.data(), static_cast<uint32_t>(form.size())));

  ovnCSerialStream out;
  ovnWritePath(&source, out);
  // Written directly behind the path to show, when read back below, that ovnReadPath consumes
  // exactly the path's own bytes.
  ovnWritePosition(kxPosition_t(1, 2), out);
  ASSERT_EQ(static_cast<int32_t>(form.size()) + 8, out.GetLength());
  std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetLength());
  ovnCSerialStream in(0);
  in.Attach(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  kxCPathMgrHolder target(&handle);
  ASSERT_EQ(0, ovnReadPath(&target, in));
  EXPECT_EQ(2, kxPathGetElementCount(&target));
  EXPECT_EQ(501u, kxPathGetElement(&target, 1)->m_nFeature);
  kxPosition_t after(0, 0);
  ovnReadPosition(&after, in);
  EXPECT_EQ(kxPosition_t(1, 2), after);
}

TEST(LineUtil, ValidSegmentIsOneTheEngineKnows) {
  ovntest::FakeMapDb db;
  const kxSegID_t known = db.AddSegment({{0, 0}, {100, 0}});
  // Differs from the known identifier in its feature number alone, so the lookup has to depend on
  // that.
  kxSegID_t unknown = known;
  unknown.m_nFeature = 99;
  EXPECT_EQ(1, ovnIsValidSegment(known, db.Session()));
  EXPECT_EQ(0, ovnIsValidSegment(unknown, db.Session()));
  // A session made from null must give 0 as well, even for an identifier the other session knows.
  kxCDbSession none(nullptr);
  EXPECT_EQ(0, ovnIsValidSegment(known, &none));
}

}  // namespace
