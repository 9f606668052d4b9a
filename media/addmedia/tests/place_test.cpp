// The navigation program's position answer as the pick lists read it:
// only a copy-data 200 of at least its 48 bytes, and only a place on the
// globe becomes a position (in 1/3600 degree).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "addmedia.h"

namespace {

std::vector<uint8_t> Record(double latitude, double longitude, size_t bytes = 48) {
  std::vector<uint8_t> out(std::max<size_t>(bytes, 16), 0);
  std::memcpy(out.data(), &latitude, 8);
  std::memcpy(out.data() + 8, &longitude, 8);
  out.resize(bytes);
  return out;
}

TEST(NavPlaceAnswer, OnlyAWholeAnswerOnTheGlobeIsAPlace) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* legend;
    ULONG_PTR code;
    std::vector<uint8_t> bytes;
    bool read;
    int32_t latitude, longitude;  // kNoPlace: not known
  };
  const Case cases[] = {
      {"a place", 200, Record(47.5, 8.25), true, 171000, 29700},
      {"south and west", 200, Record(-33.5, -70.75), true, -120600, -254700},
      {"the edges of the globe", 200, Record(90.0, -180.0), true, 324000, -648000},
      {"a longer record: its first 48 bytes", 200, Record(1.0, 2.0, 64), true, 3600, 7200},
      {"one byte short", 200, Record(47.5, 8.25, 47), false, kNoPlace, kNoPlace},
      {"another answer's code", 203, Record(47.5, 8.25), false, kNoPlace, kNoPlace},
      {"latitude not a number", 200, Record(nan, 8.25), true, kNoPlace, kNoPlace},
      {"longitude infinite", 200, Record(47.5, inf), true, kNoPlace, kNoPlace},
      {"latitude past the pole", 200, Record(90.5, 8.25), true, kNoPlace, kNoPlace},
      {"longitude past the date line", 200, Record(47.5, 180.25), true, kNoPlace, kNoPlace},
      {"too large for any integer", 200, Record(1e300, 1e300), true, kNoPlace, kNoPlace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<uint8_t> bytes = c.bytes;
    const COPYDATASTRUCT answer{c.code, DWORD(bytes.size()), bytes.data()};
    NavPlace place;
    place.latitude = place.longitude = 12345;
    EXPECT_EQ(ReadNavPlace(answer, &place), c.read);
    if (!c.read) {
      EXPECT_EQ(place.latitude, 12345) << "an answer not read leaves the place";
      continue;
    }
    EXPECT_EQ(place.latitude, c.latitude);
    EXPECT_EQ(place.longitude, c.longitude);
    EXPECT_EQ(place.Known(), c.latitude != kNoPlace);
  }
  const COPYDATASTRUCT empty{200, 48, nullptr};
  NavPlace place;
  EXPECT_FALSE(ReadNavPlace(empty, &place));
}

}  // namespace
