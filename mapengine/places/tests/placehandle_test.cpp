// Place parts of database handles: the first handle opens the place
// databases, later ones (in other threads) clone them, and each keeps
// working when another is closed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kx/core/feature.h"
#include "kx/places/placehandle.h"
#include "placereader_fixture.h"

namespace {

using placetest::StreetDb;

std::string NameOfEntry(kxCDbHandle* handle, int32_t entry) {
  kxCPlaceHandlePart* part = kxCPlaceHandlePart::Of(handle);
  if (!part || !part->PlaceDatabase()) return "<no part>";
  auto* r = kxCPlaceRecordReader::Create(part->PlaceDatabase(), 0);
  char name[46] = "<none>";
  if (r->GetEntry(entry, name, nullptr) != 0) std::snprintf(name, sizeof name, "<failed>");
  kxCPlaceRecordReader::Destroy(r);
  return name;
}

// The street database as the map set's only place database; layerTables
// gives each catalogue layer's place table.
void InstallStreets(StreetDb& db, std::vector<int16_t> layerTables) {
  kxPlaceDatabaseSetup_t setup;
  setup.names = db.dir + "streets";
  setup.layers = &db.layer;
  setup.layerCount = 1;
  setup.descriptors = &db.group;
  setup.descriptorCount = 1;
  setup.sources = &db.source;
  setup.layerTables = std::move(layerTables);
  setup.geometry = &db.geometry;
  kxInstallPlaceDatabases(&setup);
}

TEST(kxCPlaceHandlePart, EachHandleGetsItsOwnCloneOfThePlaceDatabases) {
  StreetDb db;
  InstallStreets(db, {0});

  auto first = std::make_unique<kxCDbHandle>(nullptr, nullptr, true);
  kxCPlaceHandlePart* part = kxCPlaceHandlePart::Of(first.get());
  ASSERT_NE(part, nullptr);
  ASSERT_NE(part->Database(), nullptr);
  EXPECT_FALSE(part->IsClone());
  EXPECT_EQ(NameOfEntry(first.get(), 3), "BATH ROAD");

  std::unique_ptr<kxCDbHandle> second;
  std::string seen;
  bool cloned = false;
  std::thread other([&] {
    second = std::make_unique<kxCDbHandle>(nullptr, nullptr, false);
    kxCPlaceHandlePart* p = kxCPlaceHandlePart::Of(second.get());
    cloned = p && p->IsClone();
    seen = NameOfEntry(second.get(), 9);
  });
  other.join();
  EXPECT_TRUE(cloned);
  EXPECT_EQ(seen, "MILL LANE");

  // Closing the first leaves the clone working, and a third handle clones
  // the one still open.
  first.reset();
  EXPECT_EQ(NameOfEntry(second.get(), 4), "HIGH STREET");
  kxCDbHandle third(nullptr, nullptr, false);
  EXPECT_TRUE(kxCPlaceHandlePart::Of(&third)->IsClone());
  EXPECT_EQ(NameOfEntry(&third, 1), "BAD");
  second->Close();
  EXPECT_EQ(NameOfEntry(second.get(), 1), "<no part>");
  EXPECT_EQ(NameOfEntry(&third, 2), "BADEN");

  kxInstallPlaceDatabases(nullptr);
  kxCDbHandle plain(nullptr, nullptr, false);
  EXPECT_EQ(plain.Part(), nullptr);
}

TEST(kxCPlaceHandlePart, FeaturesFindTheirLayersCollationThroughTheirHandle) {
  StreetDb db;
  InstallStreets(db, {-1, 0});  // catalogue layer 1 is the street table
  // Installing the databases installs the features' lookup with them.
  const auto installed = kxCFeature::InstallPlaceCollationLookup(nullptr);
  EXPECT_EQ(installed, &kxCPlaceHandlePart::CollationOf);
  kxCFeature::InstallPlaceCollationLookup(installed);

  kxCDbHandle handle(nullptr, nullptr, true);
  kxCPlaceHandlePart* part = kxCPlaceHandlePart::Of(&handle);
  ASSERT_NE(part, nullptr);
  ASSERT_NE(part->Database(), nullptr);
  // A feature over the handle's layer table (none here, as the handle's).
  kxCFeature feature(nullptr, nullptr);
  MainLayRecord* streets = part->Database()->GetPlaceTable(0);
  ASSERT_NE(streets, nullptr);
  EXPECT_EQ(kxCPlaceHandlePart::CollationOf(&feature, 1), &streets->Collation());
  EXPECT_EQ(kxCPlaceHandlePart::CollationOf(&feature, 0), nullptr) << "a layer without a table";
  EXPECT_EQ(kxCPlaceHandlePart::CollationOf(&feature, 7), nullptr) << "beyond the catalogue";
  handle.Close();
  EXPECT_EQ(kxCPlaceHandlePart::CollationOf(&feature, 1), nullptr) << "the part is gone";

  kxInstallPlaceDatabases(nullptr);
  EXPECT_EQ(kxCFeature::InstallPlaceCollationLookup(nullptr), nullptr);
}

}  // namespace
