// The chart attribute facet over lines decoded by the map's own line
// decoder: the attribute code and the scale range come from the extended
// label tail of each record, never from the record decoded before it.
#include <gtest/gtest.h>

#include <vector>

#include "ce/bytes.h"
#include "kx/catalog/catalog.h"
#include "kx/core/chartfacet.h"
#include "kx/core/facetmakers.h"
#include "kx/core/feature.h"
#include "kx/core/objrecord.h"
#include "kx/decoders/linedecoders.h"
#include "kx/layers/decoder.h"
#include "test_map.h"

namespace {

using namespace coretest;

// A line of two implied end points (the box's corners) with label code c
// and the tail bytes that follow it.
Bytes TailLine(uint8_t c, const Bytes& tail) {
  Bytes p{c, 2};
  ce::append_le16(p, static_cast<uint16_t>(2 | 0x8000));
  p.insert(p.end(), tail.begin(), tail.end());
  return p;
}

class ChartLines : public TwoLayerTest {
 protected:
  void SetUp() override {
    TwoLayerTest::SetUp();
    m_previous = kxDecoderTypeConstructor(13);
    kxRegisterDecoderType(13, &kxCLineDecoder::Create);
    headers = FastCacheEntry(3, 13, 1e-5);
    Bytes second = FastCacheEntry(4, 13, 1e-5);
    headers.insert(headers.end(), second.begin(), second.end());
    AddBlock(0, {{{0, 0, 10, 10}, TailLine(10, {0, 0})}});
    // 253: byte pair (3, 7) and the code 0A FF; 10: a plain label; 249:
    // the byte pair (1, 2) alone; 251: an 81-byte text is no code.
    AddBlock(1, {{{0, 0, 10, 20}, TailLine(253, {3, 7, 0x0A, 0xFF})},
                 {{0, 0, 10, 20}, TailLine(10, {0x34, 0x12})},
                 {{0, 0, 10, 20}, TailLine(249, {1, 2})},
                 {{0, 0, 10, 20}, TailLine(251, Bytes(81, 0x41))},
                 {{0, 0, 10, 20}, TailLine(248, {5, 0})},
                 {{0, 0, 10, 20}, TailLine(200, {0x34, 0x12, 0x56, 0x00})}});
    ASSERT_NO_FATAL_FAILURE(Build(13, 13));
    kxInstallAttributeFacetMakers(&m_charts);
  }
  void TearDown() override {
    kxCFeature::InstallFacetMaker(kxCFeature::kChart, nullptr);
    kxCFeature::InstallFacetMaker(kxCFeature::kExtended, nullptr);
    kxRegisterDecoderType(13, m_previous);
    TwoLayerTest::TearDown();
  }

  kxCChartProviderRegistry m_charts;
  kxDecoderConstructor m_previous = nullptr;
};

TEST_F(ChartLines, CodeAndScaleRangeComeFromEachRecordsOwnTail) {
  const struct {
    uint32_t record;
    bool code;
    const char* text;
    bool pair;
    uint8_t low, high;
  } cases[] = {
      {1, true, "0AFF", true, 3, 7},   {2, false, nullptr, false, 255, 255},
      {3, false, nullptr, true, 1, 2}, {4, false, nullptr, false, 255, 255},
      {1, true, "0AFF", true, 3, 7},
  };
  // One feature walks the records in turn: its decoder is reused.
  kxCFeature feature(map, &catalog);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    feature.SetObject({0, 4, 1, c.record}, nullptr);
    auto* chart = dynamic_cast<kxCChartFacet*>(feature.LoadChartFacet());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->HasCode(), c.code);
    if (c.text) {
      EXPECT_STREQ(chart->CodeText(), c.text);
    } else {
      EXPECT_EQ(chart->CodeText(), nullptr);
    }
    EXPECT_EQ(chart->HasPair(), c.pair);
    EXPECT_EQ(chart->Pair()[0], c.low);
    EXPECT_EQ(chart->Pair()[1], c.high);
    EXPECT_EQ(chart->GetProviderKind(), kxChartNoProvider);
  }
}

}  // namespace

namespace {

// The object record of a line takes its class byte and, as its reference
// into the place table, its label reference: a top byte 0xF8 names a row
// (0-based), any other a record key; a line without one has none.
TEST_F(ChartLines, LinesGiveTheirClassAndPlaceReference) {
  const struct {
    uint32_t record;
    int32_t externalRef, placeKey, direct;
  } cases[] = {{5, static_cast<int32_t>(0xF8000006u), 6, 0},
               {6, static_cast<int32_t>(0xC8561234u), static_cast<int32_t>(0xC8561234u), 1},
               {1, -1, -1, 0}};
  kxCObjectRecord rec(map, &catalog);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    rec.SetReference({0, 4, 1, c.record}, nullptr);
    ASSERT_TRUE(rec.Decode());
    EXPECT_EQ(rec.ClassCode(), 2);
    EXPECT_EQ(rec.ExternalRef(), c.externalRef);
    EXPECT_EQ(rec.PlaceKey(), c.placeKey);
    EXPECT_EQ(rec.KeyIsDirect(), c.direct);
  }
}

}  // namespace
