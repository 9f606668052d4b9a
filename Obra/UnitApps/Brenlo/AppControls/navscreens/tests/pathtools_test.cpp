// The corner filter, path thinning and the local date and time texts.
#include "navscreens/pathtools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"

namespace {

// A position `east` and `north` metres from (0, 0): a unit is 1.11 m there.
kxPosition_t At(double east, double north) {
  return {static_cast<int32_t>(std::lround(east / 1.11195)),
          static_cast<int32_t>(std::lround(north / 1.11195))};
}

// Legs of `leg` metres, points every 25 m, turning by `turn` degrees
// (alternately left and right when `zigzag`).
std::vector<kxPosition_t> Path(int legs, double leg, double turn, bool zigzag) {
  std::vector<kxPosition_t> p{At(0, 0)};
  double x = 0, y = 0, heading = 0;
  for (int l = 0; l < legs; ++l) {
    for (double d = 25; d <= leg + 0.1; d += 25) {
      x += 25 * std::sin(heading * M_PI / 180);
      y += 25 * std::cos(heading * M_PI / 180);
      p.push_back(At(x, y));
    }
    heading += (zigzag && l % 2) ? -turn : turn;
  }
  return p;
}

TEST(PositionFilter, ReportsTheFirstPositionThenCornersAndDropsNearPoints) {
  CPositionFilter f;
  f.Configure(15, 20);
  kxPosition_t p = At(0, 0);
  EXPECT_TRUE(f.Accept(p, 0)) << "the first position after configuring";
  p = At(0, 10);
  EXPECT_FALSE(f.Accept(p, 0)) << "nearer than 20 m";
  p = At(0, 100);
  EXPECT_FALSE(f.Accept(p, 0));
  p = At(0, 200);
  EXPECT_FALSE(f.Accept(p, 0)) << "straight on";
  p = At(100, 200);
  ASSERT_TRUE(f.Accept(p, 0)) << "a right angle at the last point kept";
  EXPECT_EQ(p, At(0, 200)) << "the corner replaces the position";
  p = At(130, 200);
  EXPECT_FALSE(f.Accept(p, 20)) << "30 m is nearer than 20 m plus 20 m extra";
  f.Configure(15, 20);
  p = At(500, 500);
  EXPECT_TRUE(f.Accept(p, 0)) << "configuring empties the filter";
}

TEST(ThinPath, KeepsTheCornersAndTheLastPosition) {
  const std::vector<kxPosition_t> square = Path(4, 200, 90, false);
  std::vector<kxPosition_t> out(20);
  const int n = ThinPath(square.data(), int(square.size()), out.data(), 20);
  // The first position passed (position 0 is not), the three corners the
  // path turns at, the last position.
  ASSERT_EQ(n, 5);
  EXPECT_EQ(out[0], square[1]);
  EXPECT_EQ(out[1], At(0, 200));
  EXPECT_EQ(out[2], At(200, 200));
  EXPECT_EQ(out[3], At(200, 0));
  EXPECT_EQ(out[4], square.back());
}

TEST(ThinPath, TooManyCornersAreThinnedAgainAtASteeperAngle) {
  // Turns of 20 degrees: at 15 degrees every corner counts.
  const std::vector<kxPosition_t> zigzag = Path(12, 100, 20, true);
  std::vector<kxPosition_t> all(40), out(6);
  const int corners = ThinPath(zigzag.data(), int(zigzag.size()), all.data(), 40);
  EXPECT_EQ(corners, 13) << "the first position, eleven corners, the last";
  const int n = ThinPath(zigzag.data(), int(zigzag.size()), out.data(), 6);
  EXPECT_LE(n, 5);
  EXPECT_LT(n, corners);
  EXPECT_EQ(out[n - 1], zigzag.back());
}

// Found when the paths were first thinned for display: a limit of 2 and
// paths that turn back on themselves never ended.
TEST(ThinPath, EndsForEveryLimitAndPath) {
  const std::vector<kxPosition_t> back = Path(10, 100, 180, false);
  std::vector<kxPosition_t> out(4);
  EXPECT_EQ(ThinPath(back.data(), int(back.size()), out.data(), 2), 1);
  EXPECT_EQ(out[0], back.back());
  EXPECT_EQ(ThinPath(back.data(), int(back.size()), out.data(), 3), 2);
  EXPECT_EQ(out[1], back.back()) << "at 180 degrees the last slot takes the end";
  EXPECT_EQ(ThinPath(back.data(), int(back.size()), out.data(), 1), 0);
  // Paths of one position or none: nothing to filter.
  EXPECT_EQ(ThinPath(back.data(), 1, out.data(), 4), 1);
  EXPECT_EQ(out[0], back[0]);
  EXPECT_EQ(ThinPath(nullptr, 0, out.data(), 4), 1);
  EXPECT_EQ(out[0], kxPosition_t(0, 0));
}

TEST(DateTime, TimeOfDayInEachFormat) {
  RegisterNavCommonTexts();
  struct Case {
    int hour, minute, format;
    std::u16string tail;
  } cases[] = {
      {12, 30, 0, u" 12:30 pm"}, {0, 5, 0, u" 12:05 am"}, {13, 45, 0, u" 01:45 pm"},
      {13, 45, 1, u" 13:45"},    {9, 7, 2, u" 09:07"},    {9, 7, 3, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour * 100 + c.minute);
    SYSTEMTIME t{};
    t.wYear = 2009;
    t.wMonth = 6;
    t.wDay = 15;
    t.wHour = static_cast<WORD>(c.hour);
    t.wMinute = static_cast<WORD>(c.minute);
    FILETIME ft{};
    SystemTimeToFileTime(&t, &ft);
    const std::u16string text = FormatDateTime(t, c.format);
    EXPECT_EQ(text, FormatDate(ft, false) + c.tail);
  }
}

TEST(DateTime, UtcFileTimesBecomeLocalByTheClocksOffset) {
  SYSTEMTIME t{};
  t.wYear = 2010;
  t.wMonth = 1;
  t.wDay = 2;
  t.wHour = 3;
  FILETIME ft{};
  SystemTimeToFileTime(&t, &ft);
  SYSTEMTIME local{};
  UtcToLocalSystemTime(&local, ft);
  FILETIME back{};
  SystemTimeToFileTime(&local, &back);
  const auto value = [](const FILETIME& f) {
    return static_cast<int64_t>((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  };
  EXPECT_EQ(value(back) - value(ft), GetLocalTimeOffset());
  // Read over and over, the offset stays whole minutes: a clock tick
  // between its two readings of the clock does not show in it.
  int odd = 0;
  for (int i = 0; i < 20000; ++i) odd += GetLocalTimeOffset() % 600000000 != 0;
  EXPECT_EQ(odd, 0);
}

}  // namespace
