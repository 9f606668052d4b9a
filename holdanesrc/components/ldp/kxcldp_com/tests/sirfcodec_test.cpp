// SiRF binary codec: exact frames, sizes and status codes of every handled
// message, and round trips.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "ce/bytes.h"
#include "ldpcom/sirfcodec.h"
#include "sirfclm/sirfclm.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(uint32_t id, const Bytes& s, uint32_t* status = nullptr) {
  uint8_t frame[SIRF_MAX_FRAME + 64];
  uint32_t len = 0;
  uint32_t st =
      SirfEncodeMessage(id, s.data(), static_cast<uint32_t>(s.size()), frame, sizeof frame, &len);
  if (status) *status = st;
  return Bytes(frame, frame + len);
}

struct Decoded {
  uint32_t status, id, length;
  Bytes s;
};

Decoded Decode(const Bytes& payload) {
  Decoded d{};
  d.s.assign(SIRF_MAX_STRUCT, 0xEE);
  d.status = SirfDecodeMessage(payload.data(), static_cast<uint32_t>(payload.size()), &d.id,
                               d.s.data(), SIRF_MAX_STRUCT, &d.length);
  d.s.resize(d.status == 0 ? d.length : 0);
  return d;
}

Bytes PayloadOf(const Bytes& frame) { return Bytes(frame.begin() + 4, frame.end() - 4); }

TEST(SirfCodec, ElevationMaskFrameIsExact) {
  Bytes s(4);
  s[0] = 50;  // tracking mask 50, little-endian in memory
  s[2] = 100;
  EXPECT_EQ((Bytes{0xA0, 0xA2, 0x00, 0x05, 0x8B, 0x00, 0x32, 0x00, 0x64, 0x01, 0x21, 0xB0, 0xB3}),
            Encode(139, s));
}

TEST(SirfCodec, StatusCodes) {
  uint32_t status = 0;
  EXPECT_TRUE(Encode(136, Bytes(13), &status).empty());
  EXPECT_EQ(SIRF_STATUS_BAD_SIZE, status);
  Bytes big(600, 0);
  big[0] = 2;
  Decoded d = Decode(big);
  EXPECT_EQ(SIRF_STATUS_BAD_PAYLOAD, d.status);
  EXPECT_EQ(0u, d.id);
  EXPECT_EQ(0u, d.length);
  Bytes shortMnd(10, 0);
  shortMnd[0] = 2;
  EXPECT_EQ(SIRF_STATUS_BAD_PAYLOAD, Decode(shortMnd).status);
  Bytes longPoll{132, 0, 0};
  EXPECT_EQ(SIRF_STATUS_BAD_PAYLOAD, Decode(longPoll).status);
  Bytes dr(50, 0);
  dr[0] = 45;
  EXPECT_EQ(SIRF_STATUS_BAD_SIZE, Decode(dr).status);
  EXPECT_TRUE(Encode(45, Bytes(13), &status).empty());
  EXPECT_EQ(SIRF_STATUS_BAD_SIZE, status);
}

TEST(SirfCodec, EveryHandledMessageRoundTripsAtItsSize) {
  struct Row {
    uint32_t id, size;
  } rows[] = {
      {2, 44},   {4, 204},  {5, 52},   {7, 24},    {9, 8},     {13, 194},  {14, 30},
      {15, 92},  {18, 1},   {20, 52},  {27, 64},   {28, 72},   {29, 28},   {30, 96},
      {41, 96},  {45, 12},  {45, 120}, {50, 4},    {126, 16},  {128, 24},  {129, 24},
      {132, 1},  {133, 12}, {136, 14}, {137, 4},   {139, 4},   {140, 2},   {143, 1},
      {144, 1},  {146, 1},  {147, 2},  {150, 6},   {166, 7},   {167, 24},  {170, 12},
      {310, 60}, {312, 12}, {568, 12}, {824, 256}, {4408, 20}, {65336, 2}, {417, 1},
      {673, 96}, {929, 0},  {1697, 4}, {488, 588}, {744, 4},   {4584, 1},  {65512, 4},
  };
  std::mt19937 rng(42);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    Bytes s(r.size);
    for (auto& b : s) b = static_cast<uint8_t>(rng());
    if (r.id == 13) s[0] = 12;
    uint32_t status = 1;
    Bytes frame = Encode(r.id, s, &status);
    ASSERT_EQ(SIRF_STATUS_OK, status);
    ASSERT_GE(frame.size(), 9u);
    EXPECT_EQ(r.id & 0xFF, frame[4]);
    if (r.id > 255) {
      EXPECT_EQ(r.id >> 8, frame[5]);
    }
    Bytes payload = PayloadOf(frame);
    EXPECT_EQ(payload.size(), ce::get_be16(&frame[2]));
    // Once through the decoder the padding is 0; from then on both ways agree.
    Decoded d = Decode(payload);
    ASSERT_EQ(SIRF_STATUS_OK, d.status);
    EXPECT_EQ(r.id, d.id);
    EXPECT_EQ(r.size, d.length);
    EXPECT_EQ(frame, Encode(r.id, d.s));
    if (r.size > 0 && r.id != 45) {
      Encode(r.id, Bytes(r.size + 1), &status);
      EXPECT_EQ(SIRF_STATUS_BAD_SIZE, status);
    }
  }
}

TEST(SirfCodec, FieldsAreBigEndianOnTheWireAndAlignedInMemory) {
  // Initialize Data Source: five 32-bit fields, the week, channels, reset.
  Bytes s(24, 0);
  s[0] = 0x01;  // X = 0x04030201
  s[1] = 0x02;
  s[2] = 0x03;
  s[3] = 0x04;
  s[20] = 0x34;  // week 0x1234
  s[21] = 0x12;
  s[22] = 12;
  s[23] = 0x04;
  Bytes p = PayloadOf(Encode(128, s));
  ASSERT_EQ(25u, p.size());
  EXPECT_EQ((Bytes{0x80, 0x04, 0x03, 0x02, 0x01}), Bytes(p.begin(), p.begin() + 5));
  EXPECT_EQ((Bytes{0x12, 0x34, 12, 0x04}), Bytes(p.end() - 4, p.end()));
}

TEST(SirfCodec, CountedAndCopiedMessages) {
  // Visible list with a count of 40: 32 entries are converted, and a
  // payload that really holds 40 then fails the length test.
  Bytes visible{13, 40};
  for (int i = 0; i < 32; ++i) visible.insert(visible.end(), {uint8_t(i + 1), 0, 90, 0, 45});
  Decoded d = Decode(visible);
  ASSERT_EQ(SIRF_STATUS_OK, d.status);
  EXPECT_EQ(32, d.s[0]);
  EXPECT_EQ(32, d.s[2 + 31 * 6]);  // last entry's satellite
  EXPECT_EQ(90, d.s[2 + 31 * 6 + 2]);
  for (int i = 32; i < 40; ++i) visible.insert(visible.end(), {uint8_t(i + 1), 0, 90, 0, 45});
  EXPECT_EQ(SIRF_STATUS_BAD_PAYLOAD, Decode(visible).status);
  // Navigation Parameters (19) and the version string pass unchanged.
  Bytes nav{19, 1, 2, 3, 4, 5};
  d = Decode(nav);
  ASSERT_EQ(SIRF_STATUS_OK, d.status);
  EXPECT_EQ(19u, d.id);
  EXPECT_EQ((Bytes{1, 2, 3, 4, 5}), d.s);
  EXPECT_EQ(nav, PayloadOf(Encode(19, d.s)));
  Bytes version{6, 'G', 'S', 'W', '3'};
  d = Decode(version);
  EXPECT_EQ((Bytes{'G', 'S', 'W', '3'}), d.s);
}

TEST(SirfCodec, ChecksumKeepsFifteenBits) {
  Bytes all(300, 0xFF);  // 300 * 255 = 76500 = 0x12AD4
  EXPECT_EQ(0x2AD4, SirfChecksum(all.data(), 300));
}

TEST(SirfCodec, DecodedFiftyBpsDataGoesToTheKit) {
  sirfclm_fake::Reset();
  Bytes p{8, 3, 17};
  for (int i = 0; i < 40; ++i) p.push_back(static_cast<uint8_t>(i));
  Decoded d = Decode(p);
  ASSERT_EQ(SIRF_STATUS_OK, d.status);
  auto sends = sirfclm_fake::Sends();
  ASSERT_EQ(1u, sends.size());
  EXPECT_EQ(8u, sends[0].id);
  EXPECT_EQ(d.s, sends[0].message);
  EXPECT_EQ(0x00010203u, ce::get_le32(&d.s[4]));
  sirfclm_fake::Reset();
}

}  // namespace
