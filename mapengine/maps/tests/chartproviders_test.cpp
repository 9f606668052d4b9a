// The map set registers its marine decoders as the chart facet's
// providers: one per decoder kind, the code table of the configuration and
// the layers' kinds, dropped again when the maps unload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kx/core/chartfacet.h"
#include "kx/core/objrecord.h"
#include "kx/maps/chartproviders.h"
#include "loading_fixture.h"

namespace {

using ld::LoadingTest;

kxtest::Bytes Text(const std::string& s) { return kxtest::Bytes(s.begin(), s.end()); }

const uint8_t kDepth123[4] = {0, 0, 0, 123};  // 12.3 m, big-endian tenths

bool DepthCode(const kxCObjectRecord*, kxChartAttributes_t* out) {
  out->hasCode = true;
  out->code = kDepth123;
  out->codeLength = 4;
  return true;
}

TEST_F(LoadingTest, TheMarineDecodersBecomeTheChartProviders) {
  // Depth lines of class 5 ("ATTR2LINE" binds MDEPTH_LINE to code 5 of lines).
  const float box[4] = {0, 10, 0, 10};
  const std::string main = kxtest::BuildIni(
      {{"LAYERS", {{"NUMBER", "1"}, {"0", "depth e0 20 1 -1 WHITE MEDIUM_CITIES"}}},
       {"COLORS4BITS", {{"ATTR2LINE", "1 5 BLUE MDEPTH_LINE"}}},
       {"MAP_INFO", {{"BND_BOX", "0 10 0 10"}}}});
  Write({}, {},
        {{"ext.ini", Text(main)},
         {"e0.lay", ld::LayerHeader(100, 13, box)},
         {"e0.clt", kxtest::Bytes(8, 0)}});
  if (HasFatalFailure()) return;
  entries[count++].Set("ext.ini", "", ld::kImage);
  ASSERT_EQ(Load(), kxCMapSet::kLoadOk);
  kxCChartProviderRegistry& charts = set->ChartProviders();
  ASSERT_EQ(charts.providers.size(), 6u);
  for (int32_t k = 0; k < 6; ++k) EXPECT_STREQ(charts.providers[k]->Name(), kxChartProviderName(k));
  ASSERT_EQ(charts.lookup[2].size(), 1000u);
  EXPECT_EQ(charts.lookup[2][5], 1) << "lines of code 5 go to the depth line decoder";
  EXPECT_EQ(charts.lookup[2][6], 255);
  EXPECT_EQ(charts.lookup[0][5], 255);
  EXPECT_TRUE(charts.providers[1]->Enabled());
  EXPECT_FALSE(charts.providers[0]->Enabled()) << "no sounding decoder was configured";

  // The provider decodes the record's attribute code and writes its depth.
  kxSetChartAttributeReader(&DepthCode);
  kxCObjectRecord record(nullptr, nullptr);
  EXPECT_TRUE(charts.providers[1]->Accept(&record));
  EXPECT_FALSE(charts.providers[2]->Accept(&record)) << "a depth area needs 8 bytes";
  char text[kxChartTextBytes] = {};
  ASSERT_TRUE(charts.providers[1]->Text(&record, text, sizeof text));
  EXPECT_EQ(std::strncmp(text, "12", 2), 0) << text;
  kxSetChartAttributeReader(nullptr);

  set->Unload(false);
  EXPECT_TRUE(charts.providers.empty());
  EXPECT_TRUE(charts.lookup[2].empty());
}

}  // namespace
