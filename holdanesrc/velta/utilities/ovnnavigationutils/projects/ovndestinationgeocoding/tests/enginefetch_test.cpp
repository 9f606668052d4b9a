// The destination selection over the engine's own searches: roads by word
// search and by the image's name index, and the groups, from a map image
// and place database written by the map and place writers and loaded
// through a map set.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geocoding/destinationselection.h"
#include "kxdb/placenames.h"
#include "ovntest/placemap.h"

namespace {

using ovntest::PlaceMap;

class EngineFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    map = std::make_unique<PlaceMap>();
    ASSERT_TRUE(map->Ready());
    kxIPlaceNameFactory* names = kxPlaceNames(map->Handle());
    ASSERT_NE(names, nullptr);
    database = names->FirstDatabase(map->Image());
    ASSERT_NE(database, nullptr);
  }
  void TearDown() override {
    sel.reset();
    map.reset();
  }
  void Init(bool searchImage) {
    sel = std::make_unique<ovnCDestinationSelection>(map->Handle(), map->Image(), database, false,
                                                     searchImage, -1);
  }
  static ovnCRoadRequest Roads(const char* text, ovnRoadRequestOptions_t o = {}) {
    return ovnCRoadRequest(1, 0, OVN_REQUEST_ROADS, -1, text, nullptr, o);
  }
  std::unique_ptr<PlaceMap> map;
  kxCDbDatabase* database = nullptr;
  std::unique_ptr<ovnCDestinationSelection> sel;
};

TEST_F(EngineFetch, RoadsByWordSearchCarryTheirNameParts) {
  Init(false);
  struct Case {
    const char* text;
    std::vector<std::string> full;
  } cases[] = {
      {"BA", {"BAD", "BADEN", "BATH"}},
      {"main", {"N MAIN ST"}},
      {"ZZ", {}},
  };
  for (const Case& c : cases) {
    ovnRoadRequestOptions_t o{};
    o.countFirst = 1;
    auto req = Roads(c.text, o);
    PlaceOutput list;
    int32_t count = -1;
    const uint32_t rc = sel->Fetch(&req, &list, &count);
    if (c.full.empty()) {
      EXPECT_EQ(rc, OVN_PLACE_NO_SEARCH) << c.text;  // the text is not in the index
      continue;
    }
    ASSERT_EQ(rc, OVN_PLACE_DONE) << c.text;
    EXPECT_EQ(count, static_cast<int32_t>(c.full.size())) << c.text;
    std::vector<std::string> full;
    for (int32_t i = 0; i < list.GetCount(); ++i)
      full.push_back(static_cast<ovnCRoadPlace*>(list.GetAt(i))->GetFullName());
    EXPECT_EQ(full, c.full) << c.text;
  }
  auto req = Roads("MAIN");
  PlaceOutput list;
  ASSERT_EQ(sel->Fetch(&req, &list), OVN_PLACE_DONE);
  ASSERT_EQ(list.GetCount(), 1);
  auto* main = static_cast<ovnCRoadPlace*>(list.GetAt(0));
  EXPECT_STREQ(main->GetName1(), "MAIN");
  EXPECT_STREQ(main->GetName2(), "N");
  EXPECT_STREQ(main->GetName3(), "ST");
  EXPECT_EQ(main->GetRoadId(), 5);  // its row
}

TEST_F(EngineFetch, RoadsByTheImageIndexComeWithTheirPositions) {
  Init(true);
  ovnRoadRequestOptions_t o{};
  o.withPosition = 1;
  o.fullNames = 1;
  auto req = ovnCRoadRequest(2, 0, OVN_REQUEST_ROADS, -1, "B", nullptr, o);
  PlaceOutput list;
  ASSERT_EQ(sel->Fetch(&req, &list), OVN_PLACE_DONE);
  ASSERT_EQ(list.GetCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    auto* road = static_cast<ovnCRoadPlace*>(list.GetAt(i));
    EXPECT_EQ(road->GetFullName(), map->Streets()[i].raw);
    ASSERT_TRUE(road->GetPosition().IsSet()) << i;
    EXPECT_NEAR(road->GetPosition().lat, map->LatitudeOf(i), 1e-6) << i;
  }
}

TEST_F(EngineFetch, GroupsOfTheDatabase) {
  Init(false);
  auto req =
      ovnCGroupsRequest(1, 0, OVN_REQUEST_GROUPS, -1, "", nullptr, ovnGroupsRequestOptions_t{});
  PlaceOutput list;
  int32_t count = -1;
  ASSERT_EQ(sel->Fetch(&req, &list, &count), OVN_PLACE_DONE);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(list.GetCount(), 1);
  auto* group = static_cast<ovnCGroupPlace*>(list.GetAt(0));
  EXPECT_STREQ(group->GetName(), "Streets");
  EXPECT_EQ(group->GetMemberCount(), 5);
  // Over every database of the image: not offered by the engine yet.
  auto all =
      ovnCGroupsRequest(1, 0, OVN_REQUEST_GROUPS, -1, "", nullptr, ovnGroupsRequestOptions_t{1});
  EXPECT_EQ(sel->Fetch(&all, &list), OVN_PLACE_NO_SEARCH);
}

}  // namespace
