// Routing configuration readers over hand-written files (plain and
// scrambled): the nine modes, the fall-back to "routing.cfg", the rules that
// make a mode invalid, the search area and the reader list's order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kx/cfgreaders.h"
#include "kx/configfile.h"
#include "kx/routing/planner.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"
#include "ovnroutepath.h"
#include "routeplanner/ovnroutingcfg.h"

namespace {

typedef std::vector<kxtest::IniSection> Sections;
const char kFolder[] = "\\Maps\\";

// A mode section that validates with two routing sets.
kxtest::IniSection Mode(const std::string& name, const std::string& forward) {
  return {name, {{"FORWARD", forward}, {"HWEIGHT_DENS", "1 1"}}};
}

Sections NineModes() {
  Sections s;
  for (int32_t m = 0; m < ovnRouteModeCount; ++m)
    s.push_back(Mode(ovnCRoutingModesConfig::GetModeName(m), std::to_string(m + 1)));
  return s;
}

void Set(Sections& s, const std::string& section, const std::string& key,
         const std::string& value) {
  for (auto& sec : s) {
    if (sec.name != section) continue;
    for (auto& kv : sec.keys)
      if (kv.first == key) {
        kv.second = value;
        return;
      }
    sec.keys.push_back({key, value});
    return;
  }
  s.push_back({section, {{key, value}}});
}

Sections RoutingCfg() {
  return {{"MAN_PENALTY", {{"FORWARD", "42"}, {"PEN_SAME_DBREF", "Y"}}},
          {"ROUTING", {{"HWEIGHT_NUMS", "3 4"}, {"HWEIGHT_DENS", "5 6"}, {"LST_ITR_SLV_TP", "U"}}}};
}

class RoutingCfgReaders : public kxtest::EngineFilesTest {
 protected:
  void Write(const std::string& name, const Sections& s) {
    root.Write(std::string(kFolder) + name, kxtest::BuildIni(s));
  }
  int32_t LoadModes(int32_t sets = 2) { return modes.Load(kFolder, kFolder, sets); }

  kxtest::DeviceRoot root;
  ovnCRoutingModesConfig modes;
};

TEST_F(RoutingCfgReaders, NineModesFromTheirSections) {
  Sections s = NineModes();
  Set(s, "QUICKEST", "PEN_SAME_DBREF", "Y");  // SHORTEST has none: keeps 1
  Set(s, "AVOID_FWY", "PEN_SAME_DBREF", "n");
  Set(s, "QUICKEST", "ROUND_ABOUT_THRO", "7");  // without ENTRY: ignored
  Set(s, "SHORTEST", "ROUND_ABOUT_ENTRY", "2.5");
  Set(s, "SHORTEST", "ROUND_ABOUT_EXIT", "3.5");
  Set(s, "QUICKEST", "BIDIR_OFTEN_CHANGE_DIR", "Y");
  Set(s, "SHORTEST", "BIDIR_OFTEN_CHANGE_DIR", "YES");
  Set(s, "QUICKEST", "NOT_PEN_RAMPS", "BOTH");
  Set(s, "QUICKEST", "SEARCH_SETS_USAGE", "1 1 0.75");
  Set(s, "QUICKEST", "TOLL_WAY", "2 3 4 5");
  Set(s, "QUICKEST", "UDIR_EXTR_AFT_CNCT", "-1");  // -1 keeps the default
  Set(s, "QUICKEST", "ITR_SLV_TP", "U Bx");        // "Bx" is no letter: kept
  // Three ranges, the later two from QUICKEST_1 and QUICKEST_2.
  Set(s, "QUICKEST", "DIST_QTY", "3");
  Set(s, "QUICKEST", "NEIGHBOUR_SZ", "5000 20000");
  Set(s, "QUICKEST", "ICONT_SZS", "11 12");
  s.push_back({"QUICKEST_1", {{"ICONT_SZS", "21 22"}, {"HWEIGHT_DENS", "1 1"}}});
  s.push_back({"QUICKEST_2", {{"ICONT_SZS", "31"}, {"HWEIGHT_DENS", "1 1"}}});
  Write("r_modes.cfg", s);
  Write("routing.cfg", RoutingCfg());
  ASSERT_EQ(1, LoadModes());

  for (int32_t m = 0; m < ovnRouteModeCount; ++m)
    EXPECT_EQ(static_cast<float>(m + 1), modes.GetMode(m).turnPenalty[0]) << m;  // not MAN_PENALTY
  const ovnRouteModeCfg_t& q = modes.GetMode(0);
  const ovnRouteModeCfg_t& sh = modes.GetMode(1);
  EXPECT_EQ(1, q.penSameDbRef);
  EXPECT_EQ(1, sh.penSameDbRef);
  EXPECT_EQ(0, modes.GetMode(2).penSameDbRef);
  EXPECT_EQ(0, modes.GetMode(3).penSameDbRef);
  EXPECT_EQ(0, q.hasRoundaboutPenalties);
  EXPECT_EQ(0.0f, q.roundaboutPenalty[1]);
  EXPECT_EQ(1, sh.hasRoundaboutPenalties);
  EXPECT_EQ(2.5f, sh.roundaboutPenalty[0]);
  EXPECT_EQ(3.5f, sh.roundaboutPenalty[2]);
  EXPECT_EQ(0, q.bidirChangeDir);
  EXPECT_EQ(1, sh.bidirChangeDir);
  EXPECT_EQ(2, q.notPenRamps);
  ASSERT_EQ(2u, q.searchSets.size());
  EXPECT_EQ(0, q.searchSets[0].used);
  EXPECT_EQ(1, q.searchSets[1].used);
  EXPECT_EQ(0.75, q.searchSets[1].value);
  EXPECT_EQ(1, sh.searchSets[0].used);  // untouched default
  EXPECT_EQ(2, q.featureFactorA[5].first);
  EXPECT_EQ(3, q.featureFactorA[5].second);
  EXPECT_EQ(5, q.featureFactorB[5].second);
  EXPECT_EQ(1, q.featureFactorA[0].first);
  EXPECT_EQ(25, q.udirExtrAftCnct);
  EXPECT_EQ(-1, q.extrAftCnctMin);
  EXPECT_EQ(1, q.ssQtyForExSit);
  EXPECT_FLOAT_EQ(0.0333f, q.trafficEntryPenalty);

  ASSERT_EQ(3u, q.distRanges.size());
  EXPECT_EQ(5000.0, q.distRanges[0].upperBound);
  EXPECT_EQ(20000.0, q.distRanges[1].upperBound);
  EXPECT_EQ(DBL_MAX, q.distRanges[2].upperBound);
  EXPECT_EQ(11, q.distRanges[0].levels[0].icontSize);
  EXPECT_EQ(22, q.distRanges[1].levels[1].icontSize);
  EXPECT_EQ(31, q.distRanges[2].levels[0].icontSize);
  EXPECT_EQ(0, q.distRanges[2].levels[1].icontSize);  // missing token reads 0
  EXPECT_EQ(0, q.distRanges[0].levels[0].solverType);
  EXPECT_EQ(0, q.distRanges[0].levels[1].solverType);
  EXPECT_EQ(1, q.distRanges[1].levels[0].solverType);
  ASSERT_EQ(1u, sh.distRanges.size());
}

TEST_F(RoutingCfgReaders, HeuristicListsPerRoutingSet) {
  Sections s = NineModes();
  Set(s, "QUICKEST", "IT0_H_QTY", "3");
  Set(s, "QUICKEST", "IT0_H_NUM", "1 2 3");
  Set(s, "QUICKEST", "IT0_H_DEN", "4 5 6");
  Set(s, "QUICKEST", "IT0_EXTR_BEF_FRST", "7 8 9");
  Set(s, "QUICKEST", "IT1_H_QTY", "1");
  Set(s, "QUICKEST", "IT1_H_NUM", "10");
  Set(s, "QUICKEST", "IT1_H_DEN", "11");
  Write("r_modes.cfg", s);
  ASSERT_EQ(1, LoadModes());
  const ovnRouteLevelCfg_t& a = modes.GetMode(0).distRanges[0].levels[0];
  ASSERT_EQ(3u, a.heuristics.size());
  EXPECT_EQ(3, a.heuristics[2].numerator);
  EXPECT_EQ(6, a.heuristics[2].denominator);
  EXPECT_EQ((std::vector<int16_t>{7, 8, 0}), a.extrBefFrst);
  const ovnRouteLevelCfg_t& b = modes.GetMode(0).distRanges[0].levels[1];
  ASSERT_EQ(1u, b.heuristics.size());
  EXPECT_EQ(10, b.heuristics[0].numerator);
  EXPECT_EQ((std::vector<int16_t>{0}), b.extrBefFrst);
}

// Each case spoils SHORTEST; the modes fall back to routing.cfg when it
// exists, else the load fails.
TEST_F(RoutingCfgReaders, AnInvalidModeFallsBackToRoutingCfg) {
  struct Case {
    const char* legend;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  const Case cases[] = {
      {"negative forward penalty", {{"FORWARD", "-1"}}},
      {"negative gate penalty", {{"GATE", "-0.5"}}},
      {"zero denominator", {{"HWEIGHT_DENS", "0 1"}}},
      {"zero denominator in the IT lists",
       {{"IT0_H_QTY", "1"},
        {"IT0_H_NUM", "1"},
        {"IT0_H_DEN", "0"},
        {"IT1_H_QTY", "1"},
        {"IT1_H_NUM", "1"},
        {"IT1_H_DEN", "1"}}},
      {"more exceptional sets than sets", {{"SS_QTY_FOR_EX_SIT", "3"}}},
      {"search set index beyond the sets", {{"SEARCH_SETS_USAGE", "1 2 0.5"}}},
      {"negative search set index", {{"SEARCH_SETS_USAGE", "1 -1 0.5"}}},
      {"no distance range", {{"DIST_QTY", "0"}}},
      {"a range count no value can bound", {{"DIST_QTY", "100000"}}},
      {"zero denominator in a later range", {{"DIST_QTY", "2"}, {"NEIGHBOUR_SZ", "5000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Sections s = NineModes();
    for (const auto& kv : c.keys) Set(s, "SHORTEST", kv.first, kv.second);
    if (std::string(c.legend) == "zero denominator in a later range")
      s.push_back({"SHORTEST_1", {{"HWEIGHT_DENS", "0 0"}}});
    Write("r_modes.cfg", s);
    std::remove((root.Host() + "/Maps/routing.cfg").c_str());
    ovnCRoutingModesConfig fresh;
    EXPECT_EQ(0, fresh.Load(kFolder, kFolder, 2));
    EXPECT_EQ(1.0f, fresh.GetMode(0).turnPenalty[0]);  // copied before the bad one
    EXPECT_EQ(0.0f, fresh.GetMode(2).turnPenalty[0]);  // never copied after it

    Write("routing.cfg", RoutingCfg());
    ASSERT_EQ(1, fresh.Load(kFolder, kFolder, 2));
    for (int32_t m = 0; m < ovnRouteModeCount; ++m) {
      const ovnRouteModeCfg_t& mode = fresh.GetMode(m);
      EXPECT_EQ(42.0f, mode.turnPenalty[0]) << m;
      EXPECT_EQ(1, mode.penSameDbRef);
      EXPECT_EQ(4, mode.distRanges[0].levels[1].heuristics[0].numerator);
      EXPECT_EQ(6, mode.distRanges[0].levels[1].heuristics[0].denominator);
      EXPECT_EQ(0, mode.distRanges[0].levels[0].solverType);  // LST_ITR_SLV_TP U
    }
  }
}

TEST_F(RoutingCfgReaders, RoutingCfgAloneAndItsFailures) {
  EXPECT_EQ(0, LoadModes());  // neither file
  Sections r = RoutingCfg();
  Write("routing.cfg", r);
  EXPECT_EQ(1, LoadModes());
  EXPECT_EQ(0, LoadModes(11));             // more routing sets than the engine allows
  r[1].keys.erase(r[1].keys.begin() + 1);  // no HWEIGHT_DENS: the heuristic step fails
  Write("routing.cfg", r);
  EXPECT_EQ(0, LoadModes());
}

TEST_F(RoutingCfgReaders, ScrambledFilesReadAsThePlainOnes) {
  Sections s = NineModes();
  Set(s, "PEDESTRIAN", "GATE", "12.5");
  std::vector<kxConfigSection> sections;
  for (const auto& sec : s) sections.push_back({sec.name, sec.keys});
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(kxBuildScrambledConfig(sections, bytes));
  root.Write(std::string(kFolder) + "r_modes.dat", bytes);
  root.Write(std::string(kFolder) + "r_modes.cfg", std::string("[QUICKEST]\r\nFORWARD=-1\r\n"));
  ASSERT_EQ(1, LoadModes());
  EXPECT_EQ(12.5f, modes.GetMode(8).gatePenalty);
  EXPECT_EQ(9.0f, modes.GetMode(8).turnPenalty[0]);
}

class SearchArea : public RoutingCfgReaders {
 protected:
  // The planner's context publishes itself; one map of the given type.
  void Maps(uint32_t type) {
    ASSERT_TRUE(kxCreateMapRoutingRecords(&context, 1));
    context.records[0].type = type;
  }
  void WriteArea(const std::string& maxConnects) {
    Write("rte_bm.cfg", {{"SEARCH_AREA",
                          {{"INITIAL_RADIUS", "100"},
                           {"INCREASE_VAL", "200"},
                           {"MAX_SIZE", "300"},
                           {"MAX_CONNECTS_QTY", maxConnects}}}});
  }
  kxCRoutingContext context;
  ovnCSearchAreaConfig area;
};

TEST_F(SearchArea, ReadOnlyForAnApproximatedMap) {
  Maps(kxRouteMapDetail);
  WriteArea("4");
  EXPECT_EQ(1, area.Load("", kFolder, 2));
  EXPECT_EQ(20000, area.Get().initialRadius);  // not read

  Maps(kxRouteMapApproximated);
  ASSERT_EQ(1, area.Load("", kFolder, 2));
  EXPECT_EQ(100, area.Get().initialRadius);
  EXPECT_EQ(200, area.Get().increaseVal);
  EXPECT_EQ(300, area.Get().maxSize);
  EXPECT_EQ(4, area.Get().maxConnectsQty);
}

TEST_F(SearchArea, AZeroValueOrAMissingFileFailsAndKeepsTheRecord) {
  Maps(kxRouteMapApproximated);
  EXPECT_EQ(0, area.Load("", kFolder, 2));  // no file
  WriteArea("65536");                       // low 16 bits 0
  EXPECT_EQ(0, area.Load("", kFolder, 2));
  EXPECT_EQ(20000, area.Get().initialRadius);
  EXPECT_EQ(10, area.Get().maxConnectsQty);
}

struct CountingReader : kxCCfgReader {
  int32_t Read(const char*, int32_t) override { return ++calls, 1; }
  int32_t calls = 0;
};

TEST_F(SearchArea, TheListRunsSearchAreaFirstAndStopsAtAFailure) {
  kxCfgReaderList::Clear();
  ovnRegisterRouteConfigReaders();
  ovnRegisterRouteConfigReaders();  // a restarted engine registers again
  ASSERT_EQ(2, kxCfgReaderList::GetCount());
  EXPECT_EQ(&ovnGetSearchAreaConfig(), kxCfgReaderList::GetAt(0));
  EXPECT_EQ(&ovnGetRoutingModesConfig(), kxCfgReaderList::GetAt(1));
  CountingReader after;
  kxCfgReaderList::Append(&after);

  Maps(kxRouteMapApproximated);  // no rte_bm.cfg: the first reader fails
  EXPECT_EQ(0, ovnRunRoutingConfigReaders(kFolder, kFolder, 2));
  EXPECT_EQ(0, after.calls);

  WriteArea("4");  // the modes reader has no file: the second fails
  EXPECT_EQ(0, ovnRunRoutingConfigReaders(kFolder, kFolder, 2));
  EXPECT_EQ(0, after.calls);

  Write("routing.cfg", RoutingCfg());
  EXPECT_EQ(1, ovnRunRoutingConfigReaders(kFolder, kFolder, 2));
  EXPECT_EQ(1, after.calls);
  EXPECT_EQ(0, ovnRunRoutingConfigReaders(kFolder, kFolder, 11));
  kxCfgReaderList::Clear();
}

}  // namespace
