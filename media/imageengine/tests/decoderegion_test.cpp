// A rectangle of a picture at a reduction straight into a caller's buffer
// through the row decoders' path: no enlargement, and a rectangle that
// scales to nothing keeps one column.
#include <gtest/gtest.h>

#include "codectest.h"
#include "testimages/writers.h"

namespace {

using codectest::Bytes;
using codectest::MemStream;

class DecodeRegion : public codectest::CodecTest {
 protected:
  // A 4 x 4 RGB PNG, each pixel (10 x, 20 y, 77).
  static Bytes Picture() {
    imgw::PngImage p;
    p.w = 4, p.h = 4, p.colourType = 2, p.depth = 8;
    for (int y = 0; y < 4; ++y) {
      Bytes row;
      for (int x = 0; x < 4; ++x) row.insert(row.end(), {uint8_t(10 * x), uint8_t(20 * y), 77});
      p.rows.push_back(row);
    }
    return imgw::Png(p);
  }
};

TEST_F(DecodeRegion, NoEnlargementAndAThinRectangleKeepsOneColumn) {
  MemStream s(Picture());
  ImgDecSession* session = nullptr;
  ASSERT_EQ(ImgDecOpen(manager_, s.get(), 0, &session), kSysOk);
  const int32_t stride = 12;
  Bytes out(stride * 4, 0xAA);
  EXPECT_EQ(ImgDecDecodeRegion(session, 1.01, nullptr, out.data(), stride, out.size()),
            kSysNotAvailable);
  EXPECT_EQ(out, Bytes(stride * 4, 0xAA));
  // Column 2 alone at a half: 1 .. 1.5 rounds to an empty column, kept as
  // one; the reduced picture is 2 x 2, its column 1 from source column 2.
  const ImgRect thin{2, 0, 3, 4};
  ASSERT_EQ(ImgDecDecodeRegion(session, 0.5, &thin, out.data(), stride, out.size()), kSysOk);
  for (int y = 0; y < 2; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(out[y * stride], 77);  // blue first
    EXPECT_EQ(out[y * stride + 2], 20);
    EXPECT_EQ(out[y * stride + 3], 0xAA);
  }
  ImgDecClose(session);
}

}  // namespace
