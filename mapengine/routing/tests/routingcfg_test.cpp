// "routing.cfg": the cosine table and its parameters, the required keys, the
// defaults kept when keys are absent, and the distance estimate.
#include <gtest/gtest.h>

#include "kx/routing/routingcfg.h"
#include "routing_fixture.h"

namespace {

using rtest::Sections;

// Builds small "routing.cfg" texts as section lists, has kxReadRoutingCfg parse them into a
// parameter block, and checks the resulting fields. BaseCfg is a file that reads successfully,
// With derives a variant by changing one key, and the fixture's Read writes, opens and parses it.
// A test that reads several times reuses one block, so a default expected after an earlier read
// also shows that the reader restores it. The last test passes the block just read to
// kxRoutingDistanceEstimate.
Sections BaseCfg() {
  return {{"COS_LAT_TABLE_INFO",
           {{"STEP", "100"}, {"BITS_QTY", "12"}, {"ORIGIN_INDEX", "2"}, {"TABLE_SIZE", "3"}}},
          {"COS_LAT_TABLE", {{"0", "4000"}, {"1", "4096"}, {"2", "4000"}}},
          {"ROUTING", {{"ROUTING_SETS", "4 9 9"}}}};
}

// Works on its own copy, so the caller's list is untouched and calls can be chained. A present key
// is overwritten in place; a missing key or section is appended, which keeps the positions of
// BaseCfg's sections.
Sections With(Sections s, const std::string& section, const std::string& key,
              const std::string& value) {
  for (auto& sec : s) {
    if (sec.name != section) continue;
    for (auto& kv : sec.keys)
      if (kv.first == key) {
        kv.second = value;
        return s;
      }
    sec.keys.push_back({key, value});
    return s;
  }
  s.push_back({section, {{key, value}}});
  return s;
}

class RoutingCfgTest : public rtest::RoutingFilesTest {
 protected:
  // Every call rewrites the same path. params stays readable after a false result, which lets a
  // test look at the fields filled by a failed read.
  bool Read(const Sections& s) {
    auto f = Open("\\Maps\\routing.cfg", s);
    return kxReadRoutingCfg(&params, f.get());
  }
  kxRoutingParams_t params;
};

TEST_F(RoutingCfgTest, AMinimalFileKeepsEveryDefault) {
  ASSERT_TRUE(Read(BaseCfg()));
  EXPECT_EQ(params.routingSets, 4);
  EXPECT_EQ(params.latScale, 4096);
  EXPECT_EQ(params.costInMillisec, 0);
  ASSERT_EQ(params.cosTableSize, 3);
  EXPECT_EQ(params.cosTable[1], 4096);
  EXPECT_EQ(params.tableValid, 1u);
  // The eight default categories have a speed; the last two of the ten slots are zero.
  const uint16_t speeds[10] = {130, 115, 95, 80, 60, 40, 20, 10, 0, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(params.speeds[i], speeds[i]) << i;
  EXPECT_EQ(params.categoryCount, 8);
  EXPECT_EQ(params.rdsAsGate, 1u);
  EXPECT_EQ(params.notPenalisedSearchSets, 1);
  EXPECT_EQ(params.promotedSpeedCats[0], -1);
  EXPECT_EQ(params.version, 1.0f);
  EXPECT_EQ(params.lengthEstimateKind, 0u);
}

TEST_F(RoutingCfgTest, KeysChangeTheirFields) {
  Sections s = BaseCfg();
  s = With(s, "COST_MODIFICATION_RULES", "COST_IN_MILLISEC", "yes");
  s = With(s, "COST_MODIFICATION_RULES", "STR_LEN_CALC_TYPE", "SQRT");
  // Needed for the read to succeed, since COST_IN_MILLISEC without a MULTIPLIER is rejected. It
  // also wins over BITS_QTY: the scale becomes 1000 instead of 4096.
  s = With(s, "COS_LAT_TABLE_INFO", "MULTIPLIER", "1000");
  s = With(s, "ROUTING", "VERSION", "2.5");
  s = With(s, "ROUTING", "TRACT_RDS_AS_GATE", "NO");
  s = With(s, "ROUTING", "USE_STATE_BND_ARC_FIELD", "Yes");
  s = With(s, "ROUTING", "NOT_PEN_SEARCH_SETS", "3");
  s = With(s, "ROUTING", "NON_ROUTABLE", "1 2 3 4 5 6 7 8 9 10 11 12");
  s = With(s, "SPEED", "CATEGORIES_QTY", "3");
  s = With(s, "SPEED", "V_CAT_0", "100");
  s = With(s, "SPEED", "V_CAT_1", "90");
  s = With(s, "SPEED", "V_CAT_2", "70");
  s = With(s, "SPEED", "PROMOTE_SPEED_CAT", "2 5 7");
  ASSERT_TRUE(Read(s));
  EXPECT_EQ(params.costInMillisec, 1);
  EXPECT_EQ(params.latScale, 1000);
  EXPECT_EQ(params.lengthEstimateKind, 1u);
  EXPECT_EQ(params.version, 2.5f);
  EXPECT_EQ(params.rdsAsGate, 0u);
  EXPECT_EQ(params.useStateBoundary, 1u);
  EXPECT_EQ(params.notPenalisedSearchSets, 3);
  // Twelve numbers keep ten.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(params.nonRoutable[i], i + 1);
  // Three categories replace the first three speeds; the later defaults stay.
  EXPECT_EQ(params.categoryCount, 3);
  const uint16_t speeds[8] = {100, 90, 70, 80, 60, 40, 20, 10};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(params.speeds[i], speeds[i]) << i;
  EXPECT_EQ(params.promotedSpeedCats[0], 2);
  EXPECT_EQ(params.promotedSpeedCats[1], 5);
}

// The values are case-sensitive. "NO" and "N" clear the gate flag but "no" leaves its default 1,
// and "Yes" sets the state boundary flag but "y" does not. The final "sqrt" must give 0 although
// the case before it left 2 in the same field.
TEST_F(RoutingCfgTest, SmallFlagDifferences) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    // A pointer to member lets one loop check different fields of params.
    uint32_t kxRoutingParams_t::*field;
    uint32_t expect;
  } cases[] = {
      {"ROUTING", "TRACT_RDS_AS_GATE", "no", &kxRoutingParams_t::rdsAsGate, 1},
      {"ROUTING", "TRACT_RDS_AS_GATE", "N", &kxRoutingParams_t::rdsAsGate, 0},
      {"ROUTING", "USE_STATE_BND_ARC_FIELD", "y", &kxRoutingParams_t::useStateBoundary, 0},
      {"COST_MODIFICATION_RULES", "STR_LEN_CALC_TYPE", "ADV_ABS_SUM",
       &kxRoutingParams_t::lengthEstimateKind, 2},
      {"COST_MODIFICATION_RULES", "STR_LEN_CALC_TYPE", "sqrt",
       &kxRoutingParams_t::lengthEstimateKind, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Read(With(BaseCfg(), c.section, c.key, c.value))) << c.key << "=" << c.value;
    EXPECT_EQ(params.*c.field, c.expect) << c.key << "=" << c.value;
  }
}

TEST_F(RoutingCfgTest, MissingOrBadKeysFail) {
  Sections noEntry = BaseCfg();
  // Index 1 is COS_LAT_TABLE, so this depends on the section order in BaseCfg.
  noEntry[1].keys.pop_back();  // TABLE_SIZE 3 with keys "0" and "1" only
  Sections eleven = With(BaseCfg(), "ROUTING", "ROUTING_SETS", "11");
  Sections negativeSets = With(BaseCfg(), "ROUTING", "ROUTING_SETS", "-1");
  Sections noSets = BaseCfg();
  // ROUTING is the last section of BaseCfg and holds only ROUTING_SETS, so dropping it removes
  // just that key.
  noSets.pop_back();
  Sections msNoMultiplier = With(BaseCfg(), "COST_MODIFICATION_RULES", "COST_IN_MILLISEC", "Y");
  Sections manyCats = With(BaseCfg(), "SPEED", "CATEGORIES_QTY", "11");
  // Nine is within the ten slots, so this fails for another reason than eleven does: BaseCfg has
  // no V_CAT keys at all.
  Sections missingCat = With(BaseCfg(), "SPEED", "CATEGORIES_QTY", "9");
  const struct {
    const char* legend;
    const Sections* sections;
  } cases[] = {{"a missing table entry", &noEntry},
               {"eleven routing sets", &eleven},
               {"negative routing sets", &negativeSets},
               {"no routing sets", &noSets},
               {"milliseconds without a multiplier", &msNoMultiplier},
               {"eleven speed categories", &manyCats},
               {"a missing V_CAT", &missingCat}};
  for (const auto& c : cases) EXPECT_FALSE(Read(*c.sections)) << c.legend;
  // A missing V_CAT fails, but the later fields are still read.
  Sections promoted = With(missingCat, "SPEED", "PROMOTE_SPEED_CAT", "4 6");
  EXPECT_FALSE(Read(promoted));
  EXPECT_EQ(params.promotedSpeedCats[1], 6);

  // Twelve bits gave 1 << 12 = 4096. Sixteen give 65536, whose low 16 bits are zero; the read
  // still succeeds and the scale is 0.
  Sections bits16 = With(BaseCfg(), "COS_LAT_TABLE_INFO", "BITS_QTY", "16");
  ASSERT_TRUE(Read(bits16));
  EXPECT_EQ(params.latScale, 0);
}

TEST_F(RoutingCfgTest, DistanceEstimateNeverOverflowsAndSkipsAnEmptyTable) {
  ASSERT_TRUE(Read(BaseCfg()));
  // Both at latitude 0 (index 2, entry 4000): dx 100 halved -> 50.
  EXPECT_EQ(kxRoutingDistanceEstimate(params, {0, 0}, {100, 0}), 2u * 4000u * 50u / 3u);
  // A 10-degree span in 1e-5 degree overflows 32 bits in the product (the
  // mean latitude lies north of the table: entry 0).
  uint32_t far = kxRoutingDistanceEstimate(params, {0, 0}, {1000000, 1000000});
  // The sum is 2,000,000,000 + 2,048,000,000; doubled it is 8,096,000,000, too large for 32 bits,
  // but a third of it, 2,698,666,666, fits. So only the intermediate steps need 64 bits.
  EXPECT_EQ(far, static_cast<uint32_t>((2ll * (4000ll * 500000 + 4096ll * 500000)) / 3));
  // Far north clamps to index 0, far south to the last entry.
  EXPECT_EQ(kxRoutingDistanceEstimate(params, {0, 9000000}, {300, 9000000}),
            2u * 4000u * 150u / 3u);

  // A table size of zero is accepted even though the entry keys are present, and the estimate then
  // answers 0 without using an entry.
  Sections empty = With(BaseCfg(), "COS_LAT_TABLE_INFO", "TABLE_SIZE", "0");
  ASSERT_TRUE(Read(empty));
  EXPECT_EQ(kxRoutingDistanceEstimate(params, {0, 0}, {100, 0}), 0u);
}

}  // namespace
