// The APP1 segment's edits at the edge of its 16-bit length: growth up to
// 65535 length bytes taken, one byte more refused with the segment left
// byte for byte as it was (the length field must never wrap), in both byte
// orders, for a GPS IFD added and for fields added to one already there.
#include <gtest/gtest.h>

#include <cstring>

#include "ce/bytes.h"
#include "exifedit.h"
#include "media/exif_gps.h"

namespace {

using exifedit::Bytes;

constexpr size_t kMostBytes = 65535 + 2;  // the marker and its length field included

// A segment of IFD0 holding one undefined-type entry (a maker note of
// `note` bytes after the IFD) and, with `gps`, a GPS IFD holding only a
// latitude reference after it.
Bytes EdgeSegment(size_t note, bool gps, bool be) {
  Bytes s = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  auto p16 = [&](uint32_t v) {
    if (be)
      s.push_back(uint8_t(v >> 8)), s.push_back(uint8_t(v));
    else
      s.push_back(uint8_t(v)), s.push_back(uint8_t(v >> 8));
  };
  auto p32 = [&](uint32_t v) {
    if (be)
      p16(v >> 16), p16(v & 0xFFFF);
    else
      p16(v & 0xFFFF), p16(v >> 16);
  };
  s.push_back(be ? 'M' : 'I'), s.push_back(be ? 'M' : 'I');
  p16(42), p32(8);
  const uint32_t entries = gps ? 2 : 1;
  const uint32_t noteAt = 8 + 2 + 12 * entries + 4;
  const uint32_t gpsAt = noteAt + static_cast<uint32_t>(note);
  p16(entries);
  p16(37500), p16(7), p32(static_cast<uint32_t>(note)), p32(noteAt);
  if (gps) p16(34853), p16(4), p32(1), p32(gpsAt);
  p32(0);
  for (size_t i = 0; i < note; ++i) s.push_back(static_cast<uint8_t>(i * 7));
  if (gps) {
    p16(1);
    p16(1), p16(2), p32(2);
    s.push_back('N'), s.push_back(0), s.push_back(0), s.push_back(0);
  }
  ce::put_be16(&s[2], static_cast<uint16_t>(s.size() - 2));
  return s;
}

ExifGpsInfo Latitude() {
  ExifGpsInfo g{};
  g.latitudePresent = 1;
  g.latitudeRef = 'S';
  g.latitudeDegrees = 12, g.latitudeMinutes = 34, g.latitudeSeconds = 56;
  return g;
}

// What an edit adds to a segment of `gps` kind: measured on a small one.
size_t Growth(bool gps, bool be) {
  Bytes s = EdgeSegment(16, gps, be);
  const size_t before = s.size();
  const int32_t st = gps ? exifedit::UpdateGps(s, Latitude()) : exifedit::AddGps(s, Latitude());
  EXPECT_EQ(st, 0);
  return s.size() - before;
}

TEST(ExifEdit, GrowthStopsAtTheLengthFieldsLimitAndARefusalChangesNothing) {
  for (const bool be : {true, false}) {
    for (const bool gps : {false, true}) {
      SCOPED_TRACE(std::string(be ? "big-endian" : "little-endian") +
                   (gps ? ", fields added to a GPS IFD" : ", a GPS IFD added"));
      const size_t growth = Growth(gps, be);
      // Beside the new IFD the pointer entry is 12 bytes more: over by one
      // to twelve bytes, the IFD alone would still fit.
      ASSERT_GT(growth, 12u);
      const size_t base = EdgeSegment(0, gps, be).size();
      struct Case {
        size_t over;  // bytes past the limit the edit would reach
        bool taken;
      } cases[] = {{0, true}, {1, false}, {12, false}, {growth, false}};
      for (const Case& c : cases) {
        SCOPED_TRACE("over by " + std::to_string(c.over));
        const Bytes was = EdgeSegment(kMostBytes - growth - base + c.over, gps, be);
        Bytes seg = was;
        const int32_t st =
            gps ? exifedit::UpdateGps(seg, Latitude()) : exifedit::AddGps(seg, Latitude());
        if (c.taken) {
          EXPECT_EQ(st, 0);
          ASSERT_EQ(seg.size(), kMostBytes);
          EXPECT_EQ(ce::get_be16(&seg[2]), 65535u);
          exifedit::Layout l;
          ASSERT_EQ(exifedit::Parse(seg, &l, true), 0);
          const exifedit::Entry* lat = exifedit::Find(l.gps, 2);
          ASSERT_NE(lat, nullptr);
          // The degrees' rational, where the entry points, inside the segment.
          ASSERT_LE(exifedit::kTiff + lat->value + 24, static_cast<int64_t>(seg.size()));
          EXPECT_EQ(exifedit::Get32(seg, exifedit::kTiff + lat->value, l.be), 12u);
        } else {
          EXPECT_EQ(st, 1);
          EXPECT_TRUE(seg == was) << "the refused edit changed the segment";
        }
      }
    }
  }
}

}  // namespace
