// The camera's format descriptions beside the media suite's, in one binary.
#include <gtest/gtest.h>

#include "camimg/campixfmt.h"
#include "media/pixfmt.h"

namespace {

TEST(CamPixFmt, YuvIdsBecomeTheCameraKindsOthersStayTheSuites) {
  const struct { uint32_t id, kind; } yuv[] = {{15, 772}, {19, 773}, {20, 774}, {21, 775}};
  for (const auto& r : yuv) {
    SCOPED_TRACE(r.id);
    PixFmtInfo cam{}, suite{};
    ASSERT_EQ(camimg::PixFmtDescribe(r.id, &cam), 0);
    ASSERT_EQ(::PixFmtDescribe(r.id, &suite), 0);
    EXPECT_EQ(cam.id, r.kind);
    EXPECT_EQ(suite.id, r.id) << "the suite's own build is unchanged";
    EXPECT_EQ(camimg::PixFmtYuvKind(&cam), 1) << "already mapped";
    EXPECT_EQ(cam.id, r.kind);
  }
  for (uint32_t id : {5u, 6u, 24u}) {
    PixFmtInfo cam{}, suite{};
    ASSERT_EQ(camimg::PixFmtDescribe(id, &cam), ::PixFmtDescribe(id, &suite));
    EXPECT_EQ(cam.id, suite.id);
    EXPECT_EQ(cam.bitsPerPixel, suite.bitsPerPixel);
    EXPECT_EQ(cam.mask0, suite.mask0);
    EXPECT_EQ(camimg::PixFmtYuvKind(&cam), 0);
  }
  PixFmtInfo unknown{};
  EXPECT_EQ(camimg::PixFmtDescribe(999, &unknown), 3);
  EXPECT_EQ(camimg::PixFmtYuvKind(nullptr), 0);
}

}  // namespace
