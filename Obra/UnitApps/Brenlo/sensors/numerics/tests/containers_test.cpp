// Growth, sizing and addressing of the numeric containers.
#include <gtest/gtest.h>

#include "numerics/containers.h"

TEST(CDynArray, GrowsByFixedStepsAndKeepsItsBuffer) {
  CDoubleArray a;
  double* first = nullptr;
  for (int i = 0; i < 33; ++i) {
    double v = i;
    a.Append(&v);
    if (i == 0) first = a.Data();
    if (i < 32) {
      EXPECT_EQ(a.Data(), first);  // no move while 32 fit in 256 bytes
    }
  }
  EXPECT_EQ(a.Count(), 33);
  EXPECT_EQ(a.Capacity(), 64);  // second allocation: 512 bytes
  EXPECT_EQ(a.CapacityBytes(), 512);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(a[i], i);

  // Shrinking keeps the buffer; a fill overwrites 0..n-1.
  double* buffer = a.Data();
  double fill = 7;
  ASSERT_TRUE(a.SetSize(3, &fill));
  EXPECT_EQ(a.Data(), buffer);
  EXPECT_EQ(a.Count(), 3);
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(a[2], 7);
  EXPECT_EQ(a.Cursor(), 0);
}

TEST(CDynArray, EdgeCasesOfAppendAndAt) {
  CDoubleArray empty;
  EXPECT_NE(empty.Append(nullptr, 0), nullptr);  // zero-length buffer, slot 0
  EXPECT_EQ(empty.Count(), 0);

  CRawSampleArray raw;
  RawSample* s = raw.At(7);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(raw.Count(), 8);
  EXPECT_EQ(raw.Cursor(), 7);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(raw[i].x | raw[i].y | raw[i].z | raw[i].tag, 0);

  // Object elements are carried over by their Assign when the buffer moves.
  CObservationArray obs(0, nullptr, 256);  // three 84-byte records a step
  CObservation o;
  o.m_coordinates.SetSize(2);
  for (int i = 0; i < 10; ++i) {
    o.m_coordinates[0] = i;
    ASSERT_NE(obs.Append(&o), nullptr);
  }
  EXPECT_EQ(obs.Capacity(), 12);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(obs[i].m_coordinates[0], i);

  // Assignment carries the marker; Append resets it.
  CDoubleArray x, y;
  x.SetSize(2);
  x.SetMarker(5);
  y = x;
  EXPECT_EQ(y.Marker(), 5);
  y.Append();
  EXPECT_EQ(y.Marker(), 0);
}

TEST(CMatrix, StorageModesAddressTheirElements) {
  struct Case {
    const char* legend;
    int32_t rows, cols, band;
    MatrixStorage mode;
    int32_t elements;
    int32_t i, j, offset;  // element (i, j) lives at data[offset]
  } cases[] = {
      {"diagonal", 4, 4, 0, kDiagonal, 4, 2, 2, 2},
      {"lower packed", 4, 4, 0, kLowerPacked, 10, 3, 1, 7},
      {"upper packed", 4, 4, 0, kUpperPacked, 10, 1, 3, 6},
      {"full", 3, 5, 0, kFull, 15, 2, 4, 14},
      {"band (0, 0)", 4, 4, 1, kBand, 12, 0, 0, 1},
      {"band (3, 2)", 4, 4, 1, kBand, 12, 3, 2, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CMatrix m;
    ASSERT_TRUE(m.Resize(c.rows, c.cols, c.mode, c.band));
    EXPECT_EQ(m.ElementCount(), c.elements);
    EXPECT_EQ(&m(c.i, c.j), m.Data() + c.offset);
  }
}

TEST(CMatrix, ResizeReusesGranulesAndFixesRowsOnModeChange) {
  CMatrix m;
  ASSERT_TRUE(m.Resize(3, 3, kFull));
  EXPECT_EQ(m.DataCapacityBytes(), 256);  // 72 bytes of need
  EXPECT_EQ(m.ElementCount(), 9);
  EXPECT_EQ(m.ScratchCapacity(), 32);
  // Shrinking a full matrix keeps its row stride.
  ASSERT_TRUE(m.Resize(2, 2, kFull));
  EXPECT_EQ(m.ElementCount(), 4);
  EXPECT_EQ(m.Row(1) - m.Row(0), 3);

  CMatrix id(2, 3);
  id(0, 2) = 5;
  ASSERT_TRUE(id.SetIdentity());
  EXPECT_EQ(id(0, 0), 1);
  EXPECT_EQ(id(1, 1), 1);
  EXPECT_EQ(id(0, 2), 0);
  EXPECT_EQ(id(1, 0), 0);

  // A diagonal matrix turned full in place must not alias its rows.
  CMatrix d(3, 3, 0, kDiagonal);
  ASSERT_TRUE(d.Resize(3, 3, kFull));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) d(i, j) = 10 * i + j;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(d(i, j), 10 * i + j);
}
