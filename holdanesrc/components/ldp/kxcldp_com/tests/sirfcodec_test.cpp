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

// Each limit of the codec at the limit and one past it: the payload length
// decoded, the structure and frame room, the visible list's 32 entries, the
// fixed-size copy and the ephemeris status's 85 bytes.
TEST(SirfCodec, LimitsHoldAtTheLimitAndOnePast) {
  Bytes longest(SIRF_MAX_DECODE_PAYLOAD, 0x41);
  longest[0] = 255;  // development data: copied whole
  Decoded d = Decode(longest);
  ASSERT_EQ(SIRF_STATUS_OK, d.status);
  EXPECT_EQ(SIRF_MAX_DECODE_PAYLOAD - 1, d.length);
  longest.push_back(0x41);
  EXPECT_EQ(SIRF_STATUS_BAD_PAYLOAD, Decode(longest).status);

  struct Room {
    const char* legend;
    Bytes payload;
    uint32_t need;
  } rooms[] = {
      {"fields", Bytes(20, 1), 24},
      {"copy", Bytes{255, 1, 2, 3, 4, 5}, 5},
      {"visible list", Bytes{13, 0}, 194},
  };
  rooms[0].payload[0] = 7;
  for (const Room& r : rooms) {
    SCOPED_TRACE(r.legend);
    Bytes out(r.need + 8, 0xEE);
    uint32_t id = 1, length = 1;
    EXPECT_EQ(SIRF_STATUS_BAD_SIZE,
              SirfDecodeMessage(r.payload.data(), static_cast<uint32_t>(r.payload.size()), &id,
                                out.data(), r.need - 1, &length));
    EXPECT_EQ(0u, length);
    EXPECT_EQ(Bytes(r.need + 8, 0xEE), out);  // nothing written
    EXPECT_EQ(SIRF_STATUS_OK,
              SirfDecodeMessage(r.payload.data(), static_cast<uint32_t>(r.payload.size()), &id,
                                out.data(), r.need, &length));
    EXPECT_EQ(r.need, length);
    EXPECT_EQ(Bytes(8, 0xEE), Bytes(out.begin() + r.need, out.end()));
  }

  // Frame room: the 13-byte elevation mask frame.
  Bytes mask(4, 0);
  uint8_t frame[16];
  std::memset(frame, 0xEE, sizeof frame);
  uint32_t frameLength = 1;
  EXPECT_EQ(SIRF_STATUS_BAD_SIZE, SirfEncodeMessage(139, mask.data(), 4, frame, 12, &frameLength));
  EXPECT_EQ(0u, frameLength);
  EXPECT_EQ(0xEE, frame[0]);
  EXPECT_EQ(SIRF_STATUS_OK, SirfEncodeMessage(139, mask.data(), 4, frame, 13, &frameLength));
  EXPECT_EQ(13u, frameLength);
  EXPECT_EQ(0xEE, frame[13]);

  // A visible list structure counting 33 sends its 32 entries, each as it stands.
  Bytes visible(194, 0);
  visible[0] = 33;
  for (int i = 0; i < 32; ++i) {
    visible[2 + 6 * i] = static_cast<uint8_t>(i + 1);
    ce::put_le16(&visible[4 + 6 * i], static_cast<uint16_t>(0x100 + i));
    ce::put_le16(&visible[6 + 6 * i], static_cast<uint16_t>(0x200 + i));
  }
  Bytes p = PayloadOf(Encode(13, visible));
  ASSERT_EQ(2u + 32 * 5, p.size());
  EXPECT_EQ(32, p[1]);
  EXPECT_EQ((Bytes{32, 0x01, 0x1F, 0x02, 0x1F}), Bytes(p.end() - 5, p.end()));
  visible[0] = 32;
  EXPECT_EQ(p, PayloadOf(Encode(13, visible)));

  // Fixed-size copy (161 sub 6): four bytes, no more, no fewer.
  for (size_t n : {size_t{3}, size_t{4}, size_t{5}}) {
    SCOPED_TRACE(n);
    Bytes fixed{161, 6};
    for (size_t i = 0; i < n; ++i) fixed.push_back(static_cast<uint8_t>(0x10 + i));
    d = Decode(fixed);
    EXPECT_EQ(n == 4 ? SIRF_STATUS_OK : SIRF_STATUS_BAD_PAYLOAD, d.status);
    if (n == 4) {
      EXPECT_EQ((Bytes{0x10, 0x11, 0x12, 0x13}), d.s);
    }
  }
  // A message with a sub-ID that has only its ID.
  EXPECT_EQ(SIRF_STATUS_BAD_PAYLOAD, Decode(Bytes{56}).status);
}

// Ephemeris status (56 sub 4): a byte and 12 wire entries of a satellite, a
// 16-bit and a 32-bit value, each field a value of its own, stored as three
// arrays; one byte short or over is refused.
TEST(SirfCodec, EphemerisStatusEntriesLandInTheirArrays) {
  Bytes p{56, 4, 0x5A};
  for (uint8_t i = 0; i < 12; ++i)
    p.insert(p.end(), {uint8_t(i + 1), uint8_t(0x20 + i), uint8_t(0x30 + i), uint8_t(0x40 + i),
                       uint8_t(0x50 + i), uint8_t(0x60 + i), uint8_t(0x70 + i)});
  Decoded d = Decode(p);
  ASSERT_EQ(SIRF_STATUS_OK, d.status);
  EXPECT_EQ(56u | (4u << 8), d.id);
  ASSERT_EQ(88u, d.length);
  EXPECT_EQ(0x5A, d.s[0]);
  for (uint32_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i + 1, d.s[1 + i]);
    EXPECT_EQ(((0x20 + i) << 8) | (0x30 + i), ce::get_le16(&d.s[14 + 2 * i]));
    EXPECT_EQ(((0x40 + i) << 24) | ((0x50 + i) << 16) | ((0x60 + i) << 8) | (0x70 + i),
              ce::get_le32(&d.s[40 + 4 * i]));
  }
  EXPECT_EQ(0, d.s[13]);  // padding
  Bytes over(p);
  over.push_back(0);
  EXPECT_EQ(SIRF_STATUS_BAD_PAYLOAD, Decode(over).status);
  const Bytes cut(p.begin(), p.end() - 1);  // its own block: a read past it shows
  EXPECT_EQ(SIRF_STATUS_BAD_PAYLOAD, Decode(cut).status);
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
