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
