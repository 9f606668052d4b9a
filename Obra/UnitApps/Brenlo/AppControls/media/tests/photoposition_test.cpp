// A photo's own position read from its JPEG's Exif GPS fields, in either
// byte order; anything short, cut or out of range gives no position.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "cetest/deviceroot.h"
#include "media/photoposition.h"

namespace {

// A JPEG head: SOI, an APP0, the Exif APP1 with IFD0 holding only the GPS
// pointer and the GPS IFD (references and three-rational values), then SOS.
struct Photo {
  bool big = false;
  char ns = 'N', ew = 'E';
  // Three numerator/denominator pairs for degrees, minutes and seconds: 46 + 59/60 +
  // (5400/100)/3600 = 46.9983333. The denominator of 100 makes a reader that ignores denominators
  // fail.
  uint32_t lat[6] = {46, 1, 59, 1, 5400, 100};  // 46 59' 54.00"
  uint32_t lon[6] = {7, 1, 59, 1, 42, 1};       // 7 59' 42"
  // When false, IFD0's entry carries another tag; the GPS IFD is still written at 26, so sizes and
  // offsets stay the same.
  bool gps = true;

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> t;
    auto u16 = [&](uint16_t v) {
      if (big) {
        t.push_back(uint8_t(v >> 8)), t.push_back(uint8_t(v));
      } else {
        t.push_back(uint8_t(v)), t.push_back(uint8_t(v >> 8));
      }
    };
    // Built on u16, which orders the bytes within each half, so only the halves are ordered here:
    // 0x01020304 becomes 01 02 03 04 big-endian, 04 03 02 01 little-endian.
    auto u32 = [&](uint32_t v) {
      if (big) {
        u16(uint16_t(v >> 16)), u16(uint16_t(v));
      } else {
        u16(uint16_t(v)), u16(uint16_t(v >> 16));
      }
    };
    t.push_back(big ? 'M' : 'I'), t.push_back(big ? 'M' : 'I');
    u16(42), u32(8);
    // IFD0 at 8: one entry, then the next-IFD word; GPS IFD at 26.
    u16(1), u16(gps ? 0x8825 : 0x0110), u16(4), u32(1), u32(26), u32(0);
    // GPS IFD at 26: four entries, their data at 26 + 2 + 48 + 4 = 80.
    u16(4);
    // The reference letter and its NUL sit inside the entry's four-byte value field, padded by
    // u16(0). They are pushed as bytes, so the byte order never swaps them.
    u16(1), u16(2), u32(2), t.push_back(uint8_t(ns)), t.push_back(0), u16(0);
    u16(2), u16(5), u32(3), u32(80);
    u16(3), u16(2), u32(2), t.push_back(uint8_t(ew)), t.push_back(0), u16(0);
    // Longitude follows the 24 bytes of latitude: 80 + 24 = 104. Offsets count from the byte-order
    // mark, not from the start of the file.
    u16(4), u16(5), u32(3), u32(104);
    u32(0);
    for (uint32_t v : lat) u32(v);
    for (uint32_t v : lon) u32(v);
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0};
    // The segment length counts its own two bytes, the six of the Exif tag and the 128 of t: 136.
    // JPEG lengths are big-endian even when the Exif data is little-endian.
    const size_t length = 2 + 6 + t.size();
    out.insert(out.end(), {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
    out.insert(out.end(), t.begin(), t.end());
    out.insert(out.end(), {0xFF, 0xDA, 0, 2, 0xFF, 0xD9});
    return out;
  }
};

TEST(PhotoPosition, TheGpsFieldsGiveThePlaceInEitherByteOrderAndHemisphere) {
  struct Case {
    bool big;
    char ns, ew;
    double latitude, longitude;
  } cases[] = {
      {false, 'N', 'E', 46.9983333, 7.995},
      {true, 'N', 'E', 46.9983333, 7.995},
      {false, 'S', 'W', -46.9983333, -7.995},
      {true, 'S', 'E', -46.9983333, 7.995},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.big ? "MM " : "II ") + c.ns + c.ew);
    Photo p;
    p.big = c.big, p.ns = c.ns, p.ew = c.ew;
    const std::vector<uint8_t> b = p.Bytes();
    double latitude = 0, longitude = 0;
    ASSERT_TRUE(ReadPhotoPosition(b.data(), b.size(), &latitude, &longitude));
    EXPECT_NEAR(latitude, c.latitude, 1e-6);
    EXPECT_NEAR(longitude, c.longitude, 1e-6);
  }
}

TEST(PhotoPosition, NoWholeValidPositionGivesNone) {
  struct Case {
    const char* what;
    Photo photo;
    size_t cut;  // bytes kept, 0 for all
  } cases[] = {
      {"no GPS pointer",
       [] {
         Photo p;
         p.gps = false;
         return p;
       }(),
       0},
      {"a zero denominator",
       [] {
         Photo p;
         p.lat[3] = 0;
         return p;
       }(),
       0},
      {"a latitude past the pole",
       [] {
         Photo p;
         p.lat[0] = 91;
         return p;
       }(),
       0},
      {"no hemisphere",
       [] {
         Photo p;
         // The latitude stays valid here, so this also checks that half a position is not handed
         // out.
         p.ew = 'X';
         return p;
       }(),
       0},
      {"cut inside the values", Photo{}, 120},
      {"cut inside the GPS IFD", Photo{}, 60},
      {"only the start of the file", Photo{}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = c.photo.Bytes();
    if (c.cut) b.resize(c.cut);
    // Starting from 1 shows that a failed read leaves both outputs untouched, not merely zeroed.
    double latitude = 1, longitude = 1;
    EXPECT_FALSE(ReadPhotoPosition(b.data(), b.size(), &latitude, &longitude));
    EXPECT_EQ(latitude, 1);
    EXPECT_EQ(longitude, 1);
  }
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  double latitude = 0, longitude = 0;
  EXPECT_FALSE(ReadPhotoPosition(png.data(), png.size(), &latitude, &longitude));
}

TEST(PhotoPosition, AFileOnTheDeviceIsReadByItsDevicePath) {
  cetest::TempDeviceRoot root("photoposition");
  const std::vector<uint8_t> b = Photo{}.Bytes();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read below.
  std::ofstream(root.path() / "photo.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  double latitude = 0, longitude = 0;
  ASSERT_TRUE(ReadPhotoPositionOfFile(u"\\photo.jpg", &latitude, &longitude));
  EXPECT_NEAR(latitude, 46.9983333, 1e-6);
  EXPECT_FALSE(ReadPhotoPositionOfFile(u"\\missing.jpg", &latitude, &longitude));
}

}  // namespace
