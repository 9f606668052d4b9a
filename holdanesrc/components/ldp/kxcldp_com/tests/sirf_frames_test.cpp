// SiRF messages as real receivers send them: the DGPS status of 52 bytes,
// the longer navigation messages of later chips, and output buffers sized
// to the message's own structure.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ce/bytes.h"
#include "ldpcom/sirfcodec.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Result {
  uint32_t status = 0, id = 0, length = 0;
};

Result DecodeInto(const Bytes& payload, Bytes& structure) {
  Result r;
  r.status =
      SirfDecodeMessage(payload.data(), static_cast<uint32_t>(payload.size()), &r.id,
                        structure.data(), static_cast<uint32_t>(structure.size()), &r.length);
  return r;
}

TEST(SirfFrames, DgpsStatusOfRealReceiversFillsItsStructure) {
  // ID, source, 12 ages, 2 reserved, 12 pairs of satellite and correction.
  Bytes p{27, 1};
  for (uint8_t i = 0; i < 12; ++i) p.push_back(static_cast<uint8_t>(10 + i));
  p.insert(p.end(), {0xEE, 0xEE});
  for (uint8_t i = 0; i < 12; ++i) p.insert(p.end(), {static_cast<uint8_t>(i + 1), 0xFF, 0x38});
  ASSERT_EQ(52u, p.size());
  Bytes s(64, 0xAA);
  const Result r = DecodeInto(p, s);
  ASSERT_EQ(SIRF_STATUS_OK, r.status);
  EXPECT_EQ(27u, r.id);
  EXPECT_EQ(64u, r.length);
  EXPECT_EQ(1, s[0]);
  EXPECT_EQ(10, s[1]);
  EXPECT_EQ(21, s[12]);
  for (uint32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(i + 1, s[16 + 4 * i]);
    EXPECT_EQ(-200, static_cast<int16_t>(ce::get_le16(s.data() + 18 + 4 * i)));
  }
  // And back to the same 52 bytes.
  uint8_t frame[80];
  uint32_t frameLength = 0;
  ASSERT_EQ(SIRF_STATUS_OK, SirfEncodeMessage(27, s.data(), 64, frame, sizeof frame, &frameLength));
  ASSERT_EQ(52u + SIRF_FRAME_OVERHEAD, frameLength);
  EXPECT_EQ(p, Bytes(frame + 4, frame + 4 + 52));
}

TEST(SirfFrames, LongerNavigationMessagesDecodeTheirFirstFields) {
  Bytes nav(47, 0);  // MID 2 of a later chip
  nav[0] = 2;
  ce::put_be32(nav.data() + 1, static_cast<uint32_t>(-2682000));  // X, metres
  nav[40] = 9;                                                    // last field of the layout
  Bytes tracker(278, 0);                                          // MID 4 of 18 channels
  tracker[0] = 4;
  ce::put_be16(tracker.data() + 1, 1234);     // week
  ce::put_be32(tracker.data() + 3, 3456789);  // time of week
  tracker[7] = 18;                            // channels
  tracker[8] = 17;                            // first channel's satellite
  struct Row {
    const char* legend;
    Bytes payload;
    uint32_t status;
  } rows[] = {
      {"MID 2 of 47", nav, SIRF_STATUS_OK},
      {"MID 2 of 41", Bytes(nav.begin(), nav.begin() + 41), SIRF_STATUS_OK},
      {"MID 2 of 40", Bytes(nav.begin(), nav.begin() + 40), SIRF_STATUS_BAD_PAYLOAD},
      {"MID 4 of 278", tracker, SIRF_STATUS_OK},
      {"MID 4 of 187", Bytes(tracker.begin(), tracker.begin() + 187), SIRF_STATUS_BAD_PAYLOAD},
      {"MID 27 of 51",
       [] {
         Bytes b(51, 0);
         b[0] = 27;
         return b;
       }(),
       SIRF_STATUS_BAD_PAYLOAD},
      {"MID 27 of 65",
       [] {
         Bytes b(65, 0);
         b[0] = 27;
         return b;
       }(),
       SIRF_STATUS_BAD_PAYLOAD},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Bytes s(SIRF_MAX_STRUCT, 0xAA);
    const Result got = DecodeInto(r.payload, s);
    EXPECT_EQ(r.status, got.status);
    if (got.status != SIRF_STATUS_OK) {
      EXPECT_EQ(0u, got.id);
      continue;
    }
    if (r.payload[0] == 2) {
      EXPECT_EQ(44u, got.length);
      EXPECT_EQ(-2682000, static_cast<int32_t>(ce::get_le32(s.data())));
      EXPECT_EQ(9, s[40]);
    } else {
      EXPECT_EQ(204u, got.length);
      EXPECT_EQ(1234, ce::get_le16(s.data()));
      EXPECT_EQ(3456789u, ce::get_le32(s.data() + 4));
      EXPECT_EQ(18, s[8]);
      EXPECT_EQ(17, s[10]);
    }
  }
}

// A payload written field by field as SiRF's binary protocol reference
// lays it out: big-endian, packed.
struct Wire {
  Bytes b;
  Wire& u8(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Wire& u16(uint32_t v) {
    uint8_t x[2];
    ce::put_be16(x, static_cast<uint16_t>(v));
    b.insert(b.end(), x, x + 2);
    return *this;
  }
  Wire& u32(uint32_t v) {
    uint8_t x[4];
    ce::put_be32(x, v);
    b.insert(b.end(), x, x + 4);
    return *this;
  }
};

// The frame a receiver sends: A0 A2, length, payload, 15-bit sum, B0 B3.
Bytes Frame(const Bytes& payload) {
  Bytes f{0xA0, 0xA2, 0, 0};
  ce::put_be16(f.data() + 2, static_cast<uint16_t>(payload.size()));
  f.insert(f.end(), payload.begin(), payload.end());
  const uint16_t sum = SirfChecksum(payload.data(), static_cast<uint32_t>(payload.size()));
  f.insert(f.end(), {static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum), 0xB0, 0xB3});
  return f;
}

// Measured navigation data (MID 2) and measured tracker data (MID 4) as a
// receiver of the SiRFstarV generation sends them each second, decoded into
// their structures at every field's offset, and encoded back to the same
// frames.
TEST(SirfFrames, NavigationAndTrackerDataDecodeEveryFieldInPlace) {
  // MID 2: X, Y, Z (m), vX, vY, vZ (m/s x 8), mode 1, HDOP (x 5), mode 2,
  // GPS week, time of week (s x 100), satellites in the fix, 12 channels'
  // satellite IDs.
  Wire nav;
  nav.u8(2).u32(static_cast<uint32_t>(-2681859)).u32(static_cast<uint32_t>(-4290045));
  nav.u32(3864938).u16(static_cast<uint16_t>(-12)).u16(35).u16(static_cast<uint16_t>(-3));
  nav.u8(0x04).u8(6).u8(0x02).u16(2087).u32(34567890).u8(9);
  for (uint32_t c = 0; c < 12; ++c) nav.u8(c < 9 ? 3 + 2 * c : 0);
  ASSERT_EQ(41u, nav.b.size());
  // MID 4: GPS week, time of week (s x 100), channel count, then per
  // channel: satellite ID, azimuth (x 2/3 degree), elevation (x 1/2
  // degree), state (16 bits), ten C/N0 values (dB-Hz).
  Wire tracker;
  tracker.u8(4).u16(2087).u32(34567890).u8(12);
  for (uint32_t c = 0; c < 12; ++c) {
    tracker.u8(3 + 2 * c).u8(10 * c + 5).u8(7 * c + 2).u16(c < 9 ? 0xBF : 0x00);
    for (uint32_t k = 0; k < 10; ++k) tracker.u8(c < 9 ? 30 + c + k % 3 : 0);
  }
  ASSERT_EQ(188u, tracker.b.size());

  auto decode = [](const Bytes& frame, uint32_t size) {
    const uint32_t length = ce::get_be16(frame.data() + 2);
    Bytes s(SIRF_MAX_STRUCT, 0xAA);
    uint32_t id = 0, got = 0;
    EXPECT_EQ(SIRF_STATUS_OK, SirfDecodeMessage(frame.data() + 4, length, &id, s.data(),
                                                static_cast<uint32_t>(s.size()), &got));
    EXPECT_EQ(size, got);
    EXPECT_EQ(frame[4], id);
    s.resize(got);
    uint8_t back[SIRF_MAX_FRAME];
    uint32_t backLength = 0;
    EXPECT_EQ(SIRF_STATUS_OK, SirfEncodeMessage(id, s.data(), got, back, sizeof back, &backLength));
    EXPECT_EQ(frame, Bytes(back, back + backLength)) << "encoded back";
    return s;
  };
  auto s16 = [](const Bytes& s, size_t at) { return static_cast<int16_t>(ce::get_le16(&s[at])); };
  auto s32 = [](const Bytes& s, size_t at) { return static_cast<int32_t>(ce::get_le32(&s[at])); };

  const Bytes n = decode(Frame(nav.b), 44);
  ASSERT_EQ(44u, n.size());
  EXPECT_EQ(-2681859, s32(n, 0));
  EXPECT_EQ(-4290045, s32(n, 4));
  EXPECT_EQ(3864938, s32(n, 8));
  EXPECT_EQ(-12, s16(n, 12));
  EXPECT_EQ(35, s16(n, 14));
  EXPECT_EQ(-3, s16(n, 16));
  EXPECT_EQ(0x04, n[18]);  // mode 1
  EXPECT_EQ(6, n[19]);     // HDOP x 5
  EXPECT_EQ(0x02, n[20]);  // mode 2
  EXPECT_EQ(2087, ce::get_le16(&n[22]));
  EXPECT_EQ(34567890u, ce::get_le32(&n[24]));
  EXPECT_EQ(9, n[28]);
  for (uint32_t c = 0; c < 12; ++c) EXPECT_EQ(c < 9 ? 3 + 2 * c : 0, n[29 + c]) << c;

  const Bytes t = decode(Frame(tracker.b), 204);
  ASSERT_EQ(204u, t.size());
  EXPECT_EQ(2087, ce::get_le16(&t[0]));
  EXPECT_EQ(34567890u, ce::get_le32(&t[4]));
  EXPECT_EQ(12, t[8]);
  for (uint32_t c = 0; c < 12; ++c) {
    SCOPED_TRACE(c);
    const size_t at = 10 + 16 * c;  // each channel a 16-byte element
    EXPECT_EQ(3 + 2 * c, t[at]);
    EXPECT_EQ(10 * c + 5, t[at + 1]);
    EXPECT_EQ(7 * c + 2, t[at + 2]);
    EXPECT_EQ(c < 9 ? 0xBF : 0, ce::get_le16(&t[at + 4]));
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(c < 9 ? 30 + c + k % 3 : 0, t[at + 6 + k]);
  }
}

TEST(SirfFrames, OutputBufferIsCheckedAgainstTheMessagesOwnStructure) {
  struct Row {
    const char* legend;
    Bytes payload;
    uint32_t capacity, status, length;
  } rows[] = {
      {"OkToSend into 1 byte", {18, 1}, 1, SIRF_STATUS_OK, 1},
      {"elevation mask into 4", {139, 0, 50, 0, 100}, 4, SIRF_STATUS_OK, 4},
      {"elevation mask into 3", {139, 0, 50, 0, 100}, 3, SIRF_STATUS_BAD_SIZE, 0},
      {"version text into its length", {6, 'a', 'b', 'c'}, 3, SIRF_STATUS_OK, 3},
      {"version text into less", {6, 'a', 'b', 'c'}, 2, SIRF_STATUS_BAD_SIZE, 0},
      {"visible list into less than its 194", {13, 0}, 193, SIRF_STATUS_BAD_SIZE, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Bytes s(r.capacity + 8, 0xAA);  // the bytes past the capacity must stay
    Result got;
    got.status = SirfDecodeMessage(r.payload.data(), static_cast<uint32_t>(r.payload.size()),
                                   &got.id, s.data(), r.capacity, &got.length);
    EXPECT_EQ(r.status, got.status);
    EXPECT_EQ(r.length, got.length);
    for (uint32_t i = r.capacity; i < s.size(); ++i) EXPECT_EQ(0xAA, s[i]);
  }
}

}  // namespace
