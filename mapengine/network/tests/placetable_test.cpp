// The place table of a segment's layer: a street place database installed
// as every handle's place data with the grid's line layer as its catalogue
// layer, looked up through the loaded segment service of the handle's
// engine interface object.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kx/maps/dbhandle.h"
#include "kx/network/packedseg.h"
#include "kx/network/roadservices.h"
#include "kx/places/accessors.h"
#include "kxtest/loadedroadmap.h"
#include "streetplaces.h"

namespace {

// Looks up the place table belonging to a segment's layer, with and without street place data
// installed, and reads names from it. SetUp loads a grid map and installs the road services; a
// test then creates a handle on the map set, takes its loaded segment service and asks it about
// segment ids. Ids are passed through Valid first, because the lookup answers null for an id
// without the valid flag. The segment and name makers are process-wide state, so SetUp keeps the
// old ones and TearDown puts them back.
kxSegID_t Valid(kxSegID_t s) {
  s.SetValid(true);
  return s;
}

class PlaceTables : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name goes into the directory so that the tests of this fixture do not share
    // database files.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = (std::filesystem::temp_directory_path() / (std::string("network_places_") + info->name()))
              .string() +
          "/";
    // Files left by an interrupted run would otherwise mix with the new database.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    // Installing null hands back the previous maker, which TearDown needs, and leaves none in
    // place until kxInstallRoadServices runs.
    oldSegments = kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, nullptr);
    oldNames = kxCDbServices::InstallMaker(kxCDbServices::kNameService, nullptr);
    map = std::make_unique<kxtest::LoadedRoadMap>();
    ASSERT_EQ(map->Load(grid), 0);
    kxInstallRoadServices();
  }
  void TearDown() override {
    // The map is dropped before the place data its handles may use, and the directory is deleted
    // last, once that data has been removed.
    map.reset();
    nettest::RemoveStreetPlaces();
    kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, oldSegments);
    kxCDbServices::InstallMaker(kxCDbServices::kNameService, oldNames);
    std::filesystem::remove_all(dir);
  }
  // Creates a new handle on each call; null means that the handle, its interface or the service
  // could not be had.
  kxCLoadedSegmentService* Segments() {
    kxCDbHandle* handle = map->Set()->CreateHandle(0);
    kxCDbInterface* itf = handle ? kxCDbHandle::GetEngineInterface(handle) : nullptr;
    return itf ? kxLoadedSegments(itf->GetServices()) : nullptr;
  }

  std::string dir;
  kxCDbServices::Maker oldSegments = nullptr, oldNames = nullptr;
  kxtest::NetworkGrid grid;
  std::unique_ptr<kxtest::LoadedRoadMap> map;
};

TEST_F(PlaceTables, ASegmentFindsThePlaceTableOfItsLineLayer) {
  ASSERT_TRUE(nettest::InstallStreetPlaces(dir));
  kxCLoadedSegmentService* segments = Segments();
  ASSERT_NE(segments, nullptr);
  const kxSegID_t s = Valid(kxMakeSegment(0, 0, map->LineId(1), 0, 0, 1));
  kxCPlaceLayerAccessor* table = segments->GetPlaceTable(s);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetRowCount(), 3u);
  ASSERT_NE(table->Table(), nullptr);
  char name[46] = {};
  // Rows count from 1, so with three rows these are the first and the last.
  for (const auto& [row, expect] :
       std::vector<std::pair<int32_t, const char*>>{{1, "ALPHA ROAD"}, {3, "GAMMA LANE"}}) {
    ASSERT_TRUE(table->Table()->GetName(row, name, sizeof name, false, false)) << row;
    EXPECT_STREQ(name, expect);
  }

  // Differs from the id that was just found only in its valid flag, so the null result can come
  // from nothing else.
  kxSegID_t invalid = s;
  invalid.SetValid(false);
  EXPECT_EQ(segments->GetPlaceTable(invalid), nullptr);
  const kxSegID_t otherLevel = Valid(kxMakeSegment(0, 1, map->LineId(1), 0, 0, 1));
  EXPECT_EQ(segments->GetPlaceTable(otherLevel), nullptr) << "the map has one level";
  const kxSegID_t otherMap = Valid(kxMakeSegment(1, 0, map->LineId(1), 0, 0, 1));
  EXPECT_EQ(segments->GetPlaceTable(otherMap), nullptr);
}

TEST_F(PlaceTables, AHandleWithoutPlaceDataHasNoPlaceTable) {
  // The service itself exists without place data; only the table lookup comes back empty.
  kxCLoadedSegmentService* segments = Segments();
  ASSERT_NE(segments, nullptr);
  EXPECT_EQ(segments->GetPlaceTable(Valid(kxMakeSegment(0, 0, map->LineId(1), 0, 0, 1))), nullptr);
}

}  // namespace
