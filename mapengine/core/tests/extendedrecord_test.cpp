// The extended facet's sub-facets read the engine's own decoders: type 17
// segment records, type 18 segment lists, type 19 value points, type 20
// entry lists and type 21 code lists decoded from records of a layer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kx/core/extendedfacet.h"
#include "kx/core/facetmakers.h"
#include "kx/core/feature.h"
#include "kx/decoders/pointdecoders.h"
#include "kx/decoders/segmentdecoders.h"
#include "kxtest/memorylayers.h"
#include "test_map.h"

namespace {

using coretest::Bytes;

// Type 18 body: the header word (cost 1234, first diagonal), the vertices
// (value, four words) and the links between them, short extents.
Bytes SegmentList(const std::vector<int32_t>& vertexValues,
                  const std::vector<std::pair<int32_t, int32_t>>& links) {
  // The builder writes no vertex count. With n vertices of 12 bytes and n - 1 links of 8 bytes the
  // body takes 20n + 1 bytes: 61 for three vertices, 21 for one. Callers must therefore pass one
  // link fewer than vertices.
  Bytes b;
  ce::append_le32(b, 1234);
  for (int32_t v : vertexValues) {
    ce::append_le32(b, static_cast<uint32_t>(v));
    for (int i = 0; i < 4; ++i) ce::append_le16(b, 0);
  }
  for (const auto& l : links) {
    ce::append_le32(b, static_cast<uint32_t>(l.first));
    ce::append_le32(b, static_cast<uint32_t>(l.second));
  }
  // The short extents take five bytes, as they do in SegmentRecord, and zeros are enough here
  // because no test reads a segment list's extents.
  for (int i = 0; i < 5; ++i) b.push_back(0);
  return b;
}

Bytes Codes(uint16_t first, uint16_t count) {
  Bytes b;
  // The values rise by one from first, so a test can name the last one kept: 300 codes from 1000
  // run to 1299, and the 255th is 1254.
  for (uint16_t i = 0; i < count; ++i) ce::append_le16(b, static_cast<uint16_t>(first + i));
  return b;
}

// Fixture with two records in each of its two layers, so a test can rebind one feature to a second
// record of the same type.
class ExtendedRecords : public coretest::TwoLayerTest {
 protected:
  void SetUp() override {
    TwoLayerTest::SetUp();
    kxRegisterAllRecordDecoders();
    // The sub-facets get their values through this installed reader; with a null reader their Load
    // fails, as the last test of this file shows.
    kxSetExtendedRecordReader(&kxReadExtendedRecord);
    kxInstallAttributeFacetMakers(nullptr);
    // Layer 0 (id 3): segment lists; layer 1 (id 4): code lists.
    headers = kxtest::FastCacheEntry(3, 18, 1e-5);
    // The second entry is appended to the first, so the order in headers gives the layer index: id
    // 3 becomes layer 0 and id 4 layer 1, matching the AddBlock calls below.
    Bytes second = kxtest::FastCacheEntry(4, 21, 1e-5);
    headers.insert(headers.end(), second.begin(), second.end());
    AddBlock(0, {{{0, 0, 100, 100}, SegmentList({5, 6, 7}, {{11, 12}, {13, 14}})},
                 {{0, 0, 100, 100}, SegmentList({5}, {})}});
    // Code bodies hold no coordinates. The point a test expects, such as 700, 800, comes from the
    // record's box, which is why both corners are the same.
    AddBlock(1, {{{700, 800, 700, 800}, Codes(7, 3)}, {{1, 1, 1, 1}, Codes(1000, 300)}});
    // A fatal assertion inside Build returns from Build alone; the wrapper makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(Build(18, 21));
  }
  // The reader and the makers are process-wide, so they are taken out again here; otherwise later
  // tests would start with them installed.
  void TearDown() override {
    kxSetExtendedRecordReader(nullptr);
    kxCFeature::InstallFacetMaker(kxCFeature::kChart, nullptr);
    kxCFeature::InstallFacetMaker(kxCFeature::kExtended, nullptr);
    TwoLayerTest::TearDown();
  }
  // SetObject clears the facets of the object bound before, so each sub-facet has to be loaded
  // anew after this call. The cast is unchecked and relies on SetUp having installed the maker for
  // the extended slot. A caller must test the result for null.
  kxCExtendedFacet* Extended(kxCFeature* feature, int16_t layerId, uint32_t record) {
    feature->SetObject({0, layerId, 1, record}, nullptr);
    return static_cast<kxCExtendedFacet*>(feature->GetExtendedFacet());
  }
};

TEST_F(ExtendedRecords, SegmentListsHandTheirCostAndLinksToTheSegmentSubFacet) {
  kxCFeature feature(map, &catalog);
  kxCExtendedFacet* ext = Extended(&feature, 3, 1);
  ASSERT_NE(ext, nullptr);
  ASSERT_TRUE(ext->m_Segments.Load());
  EXPECT_EQ(3, ext->m_Segments.m_nCount);
  ASSERT_EQ(16u, ext->m_Segments.m_Entries.size()) << "count - 1 entries of 8 bytes";
  // The entries are kept as raw bytes, so they are copied into integers before comparing. The four
  // words are 11, 12, 13, 14; checking the first and the last covers both links.
  int32_t words[4];
  std::memcpy(words, ext->m_Segments.m_Entries.data(), sizeof(words));
  EXPECT_EQ(11, words[0]);
  EXPECT_EQ(14, words[3]);
  EXPECT_TRUE(ext->m_Segments.m_Common.IsLoaded());
  EXPECT_EQ(1234, ext->m_Segments.m_Common.m_nRaw);
  // A sub-facet of another record type must refuse the record rather than read its bytes as its
  // own layout.
  EXPECT_FALSE(ext->m_Values21.Load()) << "not a code list";

  // One vertex: no entries.
  ext = Extended(&feature, 3, 2);
  ASSERT_NE(ext, nullptr);
  ASSERT_TRUE(ext->m_Segments.Load());
  EXPECT_EQ(1, ext->m_Segments.m_nCount);
  EXPECT_TRUE(ext->m_Segments.m_Entries.empty());
}

TEST_F(ExtendedRecords, CodeListsHandTheirPointAndCodesToTheirSubFacet) {
  kxCFeature feature(map, &catalog);
  struct Case {
    uint32_t record;
    int32_t x, y;
    size_t count;
    uint16_t first, last;
  } cases[] = {
      {1, 700, 800, 3, 7, 9},
      {2, 1, 1, 255, 1000, 1254},  // a longer list keeps its first 255 codes
  };
  // The same feature serves both records, so the 255 codes of the second must replace the 3 of the
  // first and not be added to them.
  for (const Case& c : cases) {
    kxCExtendedFacet* ext = Extended(&feature, 4, c.record);
    ASSERT_NE(ext, nullptr) << c.record;
    ASSERT_TRUE(ext->m_Values21.Load()) << c.record;
    EXPECT_EQ(c.x, ext->m_Values21.m_Values[0]) << c.record;
    EXPECT_EQ(c.y, ext->m_Values21.m_Values[1]) << c.record;
    ASSERT_EQ(c.count, ext->m_Values21.m_List.size()) << c.record;
    EXPECT_EQ(c.first, ext->m_Values21.m_List.front()) << c.record;
    EXPECT_EQ(c.last, ext->m_Values21.m_List.back()) << c.record;
    EXPECT_FALSE(ext->m_Segments.Load()) << "not a segment list";
  }
}

// Type 19, fixed form: A 1.5, B 2.5, C 77, D -3, E 100, F 1, G 0, H 200,
// I 1 (both values present: kind 2).
Bytes ValuePoint() {
  Bytes b;
  uint32_t bits = 0;
  const float a = 1.5f, c = 2.5f;
  // The bit pattern of the float is copied, as a numeric cast would turn 1.5 into 1.
  std::memcpy(&bits, &a, 4);
  ce::append_le32(b, bits);
  std::memcpy(&bits, &c, 4);
  ce::append_le32(b, bits);
  ce::append_le32(b, 77);
  ce::append_le16(b, static_cast<uint16_t>(-3));
  // E lies in the low bits and F at bit 13, giving 100 + 8192 = 8292. G is 0 and adds nothing.
  ce::append_le16(b, static_cast<uint16_t>(100 | 1 << 13));
  ce::append_le16(b, static_cast<uint16_t>(200 | 1 << 14));
  return b;
}

// Type 20: one 29-byte entry ("ab" and "xYYz"), one value entry (flag,
// value 5, second byte 9), one 28-byte entry (numbers 3 and 2, "pNYq").
Bytes EntryList() {
  Bytes b;
  ce::append_le16(b, 0x8000 | 1);
  ce::append_le16(b, 1);
  const char first[] = "abxYYz";
  // Six characters leave out the literal's terminating zero. The 23 zeros that follow fill the
  // entry to 29 bytes, and the expected text stops at the first of them.
  b.insert(b.end(), first, first + 6);
  b.resize(b.size() + 23, 0);
  b.push_back(0x80 | 5);
  b.push_back(9);
  // Two numbers share the byte: 3 in the low five bits and 2 above them, 3 + 64 = 67.
  b.push_back(3 | 2 << 5);
  const char third[] = "pNYq";
  b.insert(b.end(), third, third + 4);
  // One number byte, four characters and 23 zeros make the 28 bytes of this entry.
  b.resize(b.size() + 23, 0);
  return b;
}

// Type 17: cost 500; P 5, Q 6, travel 1, set code 3, an extra byte; T 4242,
// U 9; short extents; extra byte 0x55 and attribute bytes 7 and 8.
Bytes SegmentRecord() {
  Bytes b;
  ce::append_le32(b, 500);
  // P starts at bit 0, Q at bit 13, travel at bit 26 and the set code at bit 28; bit 31 announces
  // the extra byte. Together they give 0xB400C005. The unsigned literals keep the shift into bit
  // 31 well defined.
  ce::append_le32(b, 5u | 6u << 13 | 1u << 26 | 3u << 28 | 1u << 31);
  ce::append_le32(b, 4242);
  ce::append_le16(b, 9);
  for (uint8_t v : {1, 2, 3, 4, 1 | 2 << 3}) b.push_back(v);
  // The extra byte comes first in the record, but the common part shows it second: m_Bytes[0] is 7
  // and m_Bytes[1] is 0x55.
  for (uint8_t v : {0x55, 7, 8}) b.push_back(v);
  return b;
}

// Fixture for record types that differ from test to test. SetUp builds no map, so a test must call
// Make before it binds a feature.
class MoreExtendedRecords : public coretest::TwoLayerTest {
 protected:
  void SetUp() override {
    TwoLayerTest::SetUp();
    kxRegisterAllRecordDecoders();
    kxSetExtendedRecordReader(&kxReadExtendedRecord);
    kxInstallAttributeFacetMakers(nullptr);
  }
  void TearDown() override {
    kxSetExtendedRecordReader(nullptr);
    kxCFeature::InstallFacetMaker(kxCFeature::kChart, nullptr);
    kxCFeature::InstallFacetMaker(kxCFeature::kExtended, nullptr);
    TwoLayerTest::TearDown();
  }
  // Layer 0 (id 3) of type `first`, layer 1 (id 4) of type `second`, one
  // object each.
  void Make(uint8_t first, const Bytes& a, uint8_t second, const Bytes& b) {
    // Each type is given to the cache entry here and to Build below, and the two must agree.
    headers = kxtest::FastCacheEntry(3, first, 1e-5);
    Bytes more = kxtest::FastCacheEntry(4, second, 1e-5);
    headers.insert(headers.end(), more.begin(), more.end());
    AddBlock(0, {{{700, 800, 710, 820}, a}});
    AddBlock(1, {{{700, 800, 700, 800}, b}});
    ASSERT_NO_FATAL_FAILURE(Build(first, second));
  }
  kxCExtendedFacet* Extended(kxCFeature* feature, int16_t layerId) {
    feature->SetObject({0, layerId, 1, 1}, nullptr);
    return static_cast<kxCExtendedFacet*>(feature->GetExtendedFacet());
  }
};

TEST_F(MoreExtendedRecords, ValuePointsAndEntryListsReachTheirSubFacets) {
  ASSERT_NO_FATAL_FAILURE(Make(19, ValuePoint(), 20, EntryList()));
  kxCFeature feature(map, &catalog);
  kxCExtendedFacet* ext = Extended(&feature, 3);
  ASSERT_NE(ext, nullptr);
  ASSERT_TRUE(ext->m_Values19.Load());
  int32_t a = 0, b = 0;
  const float fa = 1.5f, fb = 2.5f;
  std::memcpy(&a, &fa, 4);
  std::memcpy(&b, &fb, 4);
  // The order is the facet's, not the record's: the point from the box, A, B, C, then E, F, G, D,
  // H, I, the kind 2 and a closing 0. D, stored before E, thus appears as -3 after G.
  const std::vector<int32_t> want{700, 800, a, b, 77, 100, 1, 0, -3, 200, 1, 2, 0};
  EXPECT_EQ(want, std::vector<int32_t>(ext->m_Values19.m_Values, ext->m_Values19.m_Values + 13));
  EXPECT_FALSE(ext->m_Texts.Load()) << "not an entry list";

  ext = Extended(&feature, 4);
  ASSERT_NE(ext, nullptr);
  ASSERT_TRUE(ext->m_Texts.Load());
  const kxCTextListSubFacet& t = ext->m_Texts;
  EXPECT_EQ(700, t.m_Values[0]);
  EXPECT_EQ(800, t.m_Values[1]);
  ASSERT_EQ(1u, t.m_ItemsA.size());
  EXPECT_EQ('a', t.m_ItemsA[0].bytes[0]);
  EXPECT_EQ('b', t.m_ItemsA[0].bytes[1]);
  EXPECT_EQ("xYYz", std::string(t.m_ItemsA[0].text, t.m_ItemsA[0].textLength));
  ASSERT_EQ(1u, t.m_ItemsB.size());
  EXPECT_EQ(3, t.m_ItemsB[0].values[0]);
  EXPECT_EQ(2, t.m_ItemsB[0].values[1]);
  EXPECT_EQ("pNYq", std::string(t.m_ItemsB[0].text, t.m_ItemsB[0].textLength));
  // The value entry is packed low byte first without its flag bit: 5 + 9 * 256 = 2309, followed by
  // 1.
  EXPECT_EQ((std::vector<int32_t>{5 | 9 << 8, 1}), t.m_Pairs);
  EXPECT_FALSE(ext->m_Values19.Load()) << "not a value point";
}

TEST_F(MoreExtendedRecords, SegmentRecordsReachTheRoadSubFacetAndItsCommonPart) {
  // The code list is there because Make fills two layers; this test does not bind it.
  ASSERT_NO_FATAL_FAILURE(Make(17, SegmentRecord(), 21, Codes(1, 1)));
  kxCFeature feature(map, &catalog);
  kxCExtendedFacet* ext = Extended(&feature, 3);
  ASSERT_NE(ext, nullptr);
  ASSERT_TRUE(ext->m_Road.Load());
  const kxCRoadSubFacet& r = ext->m_Road;
  EXPECT_EQ((std::vector<uint16_t>{5, 6, 3}), std::vector<uint16_t>(r.m_Words, r.m_Words + 3));
  EXPECT_EQ(4242, r.m_nValue);
  // The end points and extents are compared with what the decoder worked out for the same record,
  // so this test checks the hand-over and not the decoding of short extents.
  const auto* d =
      static_cast<const kxCSegmentRecordDecoder*>(feature.GetRecordFacet()->Record()->Decoder());
  ASSERT_TRUE(kxCSegmentRecordDecoder::Is(d));
  EXPECT_EQ(d->end1.x, r.m_Position[0]);
  EXPECT_EQ(d->end1.y, r.m_Position[1]);
  int32_t extents[4], end2[2];
  std::memcpy(extents, r.m_Block16, sizeof extents);
  std::memcpy(end2, r.m_Block8, sizeof end2);
  EXPECT_EQ(std::vector<int32_t>(d->extents, d->extents + 4),
            std::vector<int32_t>(extents, extents + 4));
  EXPECT_EQ(d->end2.x, end2[0]);
  EXPECT_EQ(d->end2.y, end2[1]);
  ASSERT_TRUE(r.m_Common.IsLoaded());
  EXPECT_EQ(500, r.m_Common.m_nRaw);
  EXPECT_EQ(1, r.m_Common.m_Pair[0]) << "travel";
  EXPECT_EQ(9, r.m_Common.m_Pair[1]) << "sub-number";
  EXPECT_EQ(7, r.m_Common.m_Bytes[0]);
  EXPECT_EQ(0x55, r.m_Common.m_Bytes[1]);
  EXPECT_EQ(-1.0, r.m_Common.m_fKilometres) << "no hook";
  EXPECT_FALSE(ext->m_Segments.Load()) << "not a segment list";
}

// The same record loads in the code list test above, so the missing reader is the one thing that
// makes Load fail here.
TEST_F(ExtendedRecords, WithoutTheReaderNoSubFacetLoads) {
  kxSetExtendedRecordReader(nullptr);
  kxCFeature feature(map, &catalog);
  kxCExtendedFacet* ext = Extended(&feature, 4, 1);
  ASSERT_NE(ext, nullptr) << "the facet itself loads for the record type";
  EXPECT_FALSE(ext->m_Values21.Load());
}

}  // namespace
