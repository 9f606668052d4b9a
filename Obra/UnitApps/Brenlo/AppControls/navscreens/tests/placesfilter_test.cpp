// Places filters over the demo town's categories: flags per map, the
// stored form, the round trip through the saved settings, and stored
// values that are damaged or name maps no longer loaded.
#include "navscreens/placesfilter.h"

#include <gtest/gtest.h>

#include <memory>

#include "ce/bytes.h"
#include "navcommon/savedsetting.h"
#include "navengine.h"
#include "trekdemo/town.h"

namespace {

constexpr ovnDataID_t kHiking = 0x0D01106Au;

// The demo town's map with its categories (codes from 1 in the place
// database's order) and a second map of 8 characters.
std::vector<MapCategories> Maps() {
  MapCategories town{"Town.imi", {}};
  for (size_t i = 0; i < trekdemo::DemoTown().categories.size(); ++i)
    town.categories.push_back(static_cast<uint16_t>(i + 1));
  return {town, {"Lakeland", {40, 7, 300}}};
}

class PlacesFilterStore : public ::testing::Test {
 protected:
  void SetUp() override { m_engine.Start(false); }
  void WaitStored(size_t length) {
    ASSERT_TRUE(navtest::WaitFor([&] {
      std::unique_ptr<ovnDataBlob> b(ovnCopyCurrentData(kHiking));
      return b && b->m_nLength == length;
    }));
  }
  cetest::TempDeviceRoot m_root{"placesfilter"};
  navtest::Engine m_engine;
};

TEST(PlacesFilter, FlagsPerMapAndTheirCounts) {
  ASSERT_GE(trekdemo::DemoTown().categories.size(), 6u);
  PlacesFilter f(kHiking, Maps());
  EXPECT_EQ(f.GetCategoryCount(), trekdemo::DemoTown().categories.size() + 3);
  EXPECT_EQ(f.GetEnabledCount(), 0);
  EXPECT_TRUE(f.SetCategoryEnabled(2, 1));
  EXPECT_FALSE(f.SetCategoryEnabled(300, 1)) << "the town lists no 300";
  ASSERT_TRUE(f.SelectMapByName("Lakeland"));
  EXPECT_TRUE(f.SetCategoryEnabled(300, 1));
  EXPECT_EQ(f.IsCategoryEnabled(2), 0) << "flags belong to their map";
  ASSERT_TRUE(f.SelectMap(0));
  EXPECT_EQ(f.IsCategoryEnabled(2), 1);
  EXPECT_FALSE(f.SelectMap(2));
  EXPECT_FALSE(f.SelectMapByName("Lakelan"));
  EXPECT_EQ(f.GetEnabledCount(), 2);
  PlacesFilter none(kHiking, {});
  EXPECT_FALSE(none.SetCategoryEnabled(1, 1));
  EXPECT_EQ(none.IsCategoryEnabled(1), 0);
}

TEST(PlacesFilter, TheStoredFormPadsNamesToEightAndListsShownCategoriesAscending) {
  PlacesFilter f(kHiking, Maps());
  f.SetCategoryEnabled(5, 1);
  f.SetCategoryEnabled(1, 1);
  const std::vector<uint8_t> v = f.Serialize();
  // 4 + (4 + 16 + 2 * 2) for "Town.imi" (8 characters and the NUL) +
  // (4 + 16) for "Lakeland" + 4.
  ASSERT_EQ(v.size(), 4u + 24 + 20 + 4);
  EXPECT_EQ(ce::get_le32(&v[0]), PlacesFilter::kMagic);
  EXPECT_EQ(ce::get_le16(&v[4]), 16);
  EXPECT_EQ(ce::get_le16(&v[6]), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v[8])), "Town.imi");
  EXPECT_EQ(ce::get_le16(&v[24]), 1);
  EXPECT_EQ(ce::get_le16(&v[26]), 5);
  EXPECT_EQ(ce::get_le16(&v[28]), 16);
  EXPECT_EQ(ce::get_le16(&v[30]), 0) << "every map is written";
  EXPECT_EQ(ce::get_le32(&v[v.size() - 4]), 0u);
  PlacesFilter seven(kHiking, {{"Lakes01", {1}}});
  EXPECT_EQ(ce::get_le16(&seven.Serialize()[4]), 8) << "seven characters take eight bytes";
}

TEST_F(PlacesFilterStore, SaveAndLoadRoundTripThroughTheSavedSettings) {
  PlacesFilter never(kHiking, Maps());
  EXPECT_TRUE(never.Load()) << "nothing stored yet";
  EXPECT_EQ(never.GetEnabledCount(), 0);

  PlacesFilter f(kHiking, Maps());
  f.SetCategoryEnabled(3, 1);
  f.SelectMap(1);
  f.SetCategoryEnabled(7, 1);
  f.SetCategoryEnabled(40, 1);
  ASSERT_TRUE(f.Save(1));
  WaitStored(f.Serialize().size());
  PlacesFilter back(kHiking, Maps());
  ASSERT_TRUE(back.Load());
  EXPECT_EQ(back.GetEnabledCount(), 3);
  EXPECT_EQ(back.IsCategoryEnabled(3), 1);
  back.SelectMap(1);
  EXPECT_EQ(back.IsCategoryEnabled(40), 1);
  EXPECT_EQ(back.IsCategoryEnabled(300), 0);

  // The second map is gone: its entry fails, the town's is applied.
  PlacesFilter fewer(kHiking, {Maps()[0]});
  EXPECT_FALSE(fewer.Load());
  EXPECT_EQ(fewer.IsCategoryEnabled(3), 1);
  // A map added since starts with every category off.
  std::vector<MapCategories> more = Maps();
  more.push_back({"Coast", {1, 2}});
  PlacesFilter added(kHiking, more);
  EXPECT_TRUE(added.Load());
  added.SelectMapByName("Coast");
  EXPECT_EQ(added.IsCategoryEnabled(1), 0);
}

// Found when the filter was first stored: a value past 16 bits was cut to
// its low bits on save. It is refused now and nothing is stored.
TEST_F(PlacesFilterStore, AFilterTooLongForItsLengthIsNotStored) {
  MapCategories big{"Everything", {}};
  for (uint32_t c = 0; c < 40000; ++c) big.categories.push_back(static_cast<uint16_t>(c));
  PlacesFilter f(kHiking, {big});
  for (uint32_t c = 0; c < 40000; ++c) f.SetCategoryEnabled(static_cast<uint16_t>(c), 1);
  EXPECT_TRUE(f.Serialize().empty());
  EXPECT_FALSE(f.Save(1));
  std::unique_ptr<ovnDataBlob> b(ovnCopyCurrentData(kHiking));
  EXPECT_TRUE(!b || b->m_nLength == 0);
}

TEST(PlacesFilter, DamagedValuesAreRefusedWithoutReadingPastThem) {
  PlacesFilter source(kHiking, Maps());
  source.SetCategoryEnabled(4, 1);
  const std::vector<uint8_t> good = source.Serialize();
  // Every cut-off value stops short of the terminator.
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
    PlacesFilter f(kHiking, Maps());
    EXPECT_FALSE(f.Deserialize(cut.data(), cut.size()));
  }
  struct Case {
    const char* legend;
    size_t at;
    uint8_t byte;
  } cases[] = {
      {"magic", 0, 0x02},
      {"a category the town does not list", 24, 99},
      {"a name field past the value", 4, 0xF0},
      {"a count past the value", 6, 0x40},
      {"another map's name", 8, 'X'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<uint8_t> bad = good;
    bad[c.at] = c.byte;
    PlacesFilter f(kHiking, Maps());
    EXPECT_FALSE(f.Deserialize(bad.data(), bad.size()));
  }
  // A name that fills its field without a NUL compares within the field.
  PlacesFilter eight(kHiking, {{"Lakeland", {7}}});
  std::vector<uint8_t> v(4 + 4 + 8 + 2 + 4, 0);
  ce::put_le32(v.data(), PlacesFilter::kMagic);
  ce::put_le16(&v[4], 8);
  ce::put_le16(&v[6], 1);
  std::memcpy(&v[8], "Lakeland", 8);
  ce::put_le16(&v[16], 7);
  EXPECT_TRUE(eight.Deserialize(v.data(), v.size()));
  EXPECT_EQ(eight.IsCategoryEnabled(7), 1);
}

}  // namespace

// Two loaded maps of one name: a stored entry goes to the first of them, as
// a name selects the first.
TEST(PlacesFilter, AnEntryForARepeatedNameGoesToTheFirstMapOfIt) {
  const std::vector<MapCategories> twins = {{"Twin.imi", {1, 2}}, {"Twin.imi", {1, 2}}};
  PlacesFilter stored(kHiking, {{"Twin.imi", {1, 2}}});
  ASSERT_TRUE(stored.SetCategoryEnabled(2, 1));
  const std::vector<uint8_t> v = stored.Serialize();
  PlacesFilter f(kHiking, twins);
  ASSERT_TRUE(f.Deserialize(v.data(), v.size()));
  ASSERT_TRUE(f.SelectMap(0));
  EXPECT_EQ(f.IsCategoryEnabled(2), 1);
  ASSERT_TRUE(f.SelectMap(1));
  EXPECT_EQ(f.IsCategoryEnabled(2), 0);
}
