// Rectangle objects (record type 15) of a loaded map name an entry of a
// place table: the map load installs the reader of their decoded records
// and the place databases the entries of the handle's place tables, so a
// feature of such an object finds the entry's name.
#include <gtest/gtest.h>

#include <string>

#include "kx/core/feature.h"
#include "kx/core/placereffacet.h"
#include "kx/maps/dbhandle.h"
#include "kx/maps/mapset.h"
#include "kx/places/placelink.h"
#include "kx/records/cell_index.h"
#include "ovntest/placemap.h"

namespace {

using ovntest::PlaceMap;

const uint32_t kCell = kxCellNumber(0, 0, 0, false);

kxCPlaceRefFacet* PlaceRefOf(kxCFeature* feature, uint32_t record) {
  feature->SetObject({0, PlaceMap::kLabelLayerId, kCell, record}, nullptr);
  return static_cast<kxCPlaceRefFacet*>(feature->GetPlaceRefFacet());
}

TEST(PlaceLabels, ARectangleObjectFindsTheNameOfTheRowItNames) {
  PlaceMap map(PlaceMap::DefaultStreets(), false, {}, {}, {}, false, true);
  ASSERT_TRUE(map.Ready());
  kxCFeature feature(map.Handle()->Registry()->m_pLayerTable, map.Set()->Catalog());
  const char* names[] = {"BAD", "BADEN", "BATH", "HIGH STREET"};
  for (uint32_t i = 0; i < 4; ++i) {
    kxCPlaceRefFacet* ref = PlaceRefOf(&feature, i + 1);
    ASSERT_NE(ref, nullptr) << names[i];
    EXPECT_STREQ(names[i], ref->GetName());
    EXPECT_EQ(0x40 + i, ref->m_nReference) << names[i];
    EXPECT_EQ(0, ref->PlaceLayerNumber()) << "the street layer, not the label layer";
    EXPECT_EQ(ref->m_LabelPoint[0] + 90, ref->m_LabelPoint[2]) << "the record's box";
    EXPECT_EQ(0, ref->m_nLayerFlag);
    // The place link answers the entry's name as the object's.
    auto* link = dynamic_cast<kxCPlaceLinkFacet*>(feature.GetPlaceLinkFacet());
    ASSERT_NE(link, nullptr) << names[i];
    EXPECT_STREQ(names[i], link->GetName());
    // The feature's place collation is that of the referenced layer's table.
    const kxCCollation* collation = feature.GetPlaceCollation();
    ASSERT_NE(collation, nullptr) << names[i];
    EXPECT_EQ(kxCCollation::kNoCase, collation->Kind());
  }
}

TEST(PlaceLabels, ObjectsThatNameNoEntryOfTheirLayerLoadNoFacet) {
  PlaceMap map(PlaceMap::DefaultStreets(), false, {}, {}, {}, false, true);
  ASSERT_TRUE(map.Ready());
  kxCFeature feature(map.Handle()->Registry()->m_pLayerTable, map.Set()->Catalog());
  const uint32_t streets = static_cast<uint32_t>(PlaceMap::DefaultStreets().size());
  struct Case {
    const char* what;
    uint32_t record;
  } cases[] = {
      {"a record too short to name a row", streets + 1},
      {"an entry whose object lies in another layer", streets + 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nullptr, PlaceRefOf(&feature, c.record)) << c.what;
    EXPECT_EQ(nullptr, feature.GetPlaceCollation()) << c.what;
    auto* link = dynamic_cast<kxCPlaceLinkFacet*>(feature.GetPlaceLinkFacet());
    EXPECT_TRUE(link == nullptr || link->GetName() == nullptr) << c.what;
  }
  // A feature over no handle's tables finds no entry either.
  kxCFeature stray(nullptr, map.Set()->Catalog());
  stray.SetObject({0, PlaceMap::kLabelLayerId, kCell, 1}, nullptr);
  EXPECT_EQ(nullptr, stray.GetPlaceRefFacet());
}

}  // namespace
