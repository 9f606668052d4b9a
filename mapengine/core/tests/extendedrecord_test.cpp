// The extended facet's sub-facets read the engine's own decoders: a type 18
// segment list and a type 21 code list decoded from records of a layer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kx/core/extendedfacet.h"
#include "kx/core/facetmakers.h"
#include "kx/core/feature.h"
#include "kx/decoders/segmentdecoders.h"
#include "kxtest/memorylayers.h"
#include "test_map.h"

namespace {

using coretest::Bytes;

// Type 18 body: the header word (cost 1234, first diagonal), the vertices
// (value, four words) and the links between them, short extents.
Bytes SegmentList(const std::vector<int32_t>& vertexValues,
                  const std::vector<std::pair<int32_t, int32_t>>& links) {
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
  for (int i = 0; i < 5; ++i) b.push_back(0);
  return b;
}

Bytes Codes(uint16_t first, uint16_t count) {
  Bytes b;
  for (uint16_t i = 0; i < count; ++i) ce::append_le16(b, static_cast<uint16_t>(first + i));
  return b;
}

class ExtendedRecords : public coretest::TwoLayerTest {
 protected:
  void SetUp() override {
    TwoLayerTest::SetUp();
    kxRegisterAllRecordDecoders();
    kxSetExtendedRecordReader(&kxReadExtendedRecord);
    kxInstallAttributeFacetMakers(nullptr);
    // Layer 0 (id 3): segment lists; layer 1 (id 4): code lists.
    headers = kxtest::FastCacheEntry(3, 18, 1e-5);
    Bytes second = kxtest::FastCacheEntry(4, 21, 1e-5);
    headers.insert(headers.end(), second.begin(), second.end());
    AddBlock(0, {{{0, 0, 100, 100}, SegmentList({5, 6, 7}, {{11, 12}, {13, 14}})},
                 {{0, 0, 100, 100}, SegmentList({5}, {})}});
    AddBlock(1, {{{700, 800, 700, 800}, Codes(7, 3)}, {{1, 1, 1, 1}, Codes(1000, 300)}});
    ASSERT_NO_FATAL_FAILURE(Build(18, 21));
  }
  void TearDown() override {
    kxSetExtendedRecordReader(nullptr);
    kxCFeature::InstallFacetMaker(kxCFeature::kChart, nullptr);
    kxCFeature::InstallFacetMaker(kxCFeature::kExtended, nullptr);
    TwoLayerTest::TearDown();
  }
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
  int32_t words[4];
  std::memcpy(words, ext->m_Segments.m_Entries.data(), sizeof(words));
  EXPECT_EQ(11, words[0]);
  EXPECT_EQ(14, words[3]);
  EXPECT_TRUE(ext->m_Segments.m_Common.IsLoaded());
  EXPECT_EQ(1234, ext->m_Segments.m_Common.m_nRaw);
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

TEST_F(ExtendedRecords, WithoutTheReaderNoSubFacetLoads) {
  kxSetExtendedRecordReader(nullptr);
  kxCFeature feature(map, &catalog);
  kxCExtendedFacet* ext = Extended(&feature, 4, 1);
  ASSERT_NE(ext, nullptr) << "the facet itself loads for the record type";
  EXPECT_FALSE(ext->m_Values21.Load());
}

}  // namespace
