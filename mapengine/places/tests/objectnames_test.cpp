// Marine and topographic place layers: a row's name is its map object's
// name, read through the database's object name source; the row's own text
// reference is never read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dbwriter/placedb_writer.h"
#include "kx/places/externaldb.h"
#include "kx/places/placelayer.h"
#include "kx/places/placetable.h"
#include "kxtest/casefolder.h"

namespace {

std::string TempDir() { return kxtest::CaseFolder("placeobj_").string() + "/"; }

// Names by {layer id, object, part}; counts the reads.
class ObjectNames : public kxIPlaceObjectNames {
 public:
  bool ReadObjectName(int16_t layerId, uint32_t object, int16_t part, char* buffer,
                      int32_t length) override {
    ++reads;
    auto it = names.find({layerId, object, part});
    if (it == names.end()) return false;
    std::snprintf(buffer, static_cast<size_t>(length), "%s", it->second.c_str());
    return true;
  }
  std::map<std::tuple<int16_t, uint32_t, int16_t>, std::string> names;
  int reads = 0;
};

// Rows in object name order; their texts say something else, so a read of
// the row's own text shows.
std::string WriteLayer(const std::string& dir) {
  dbw::PlaceLayerGroup layer;
  layer.rows.push_back({layer.texts.Add("TEXT A"), 7, 0, 0, {}});  // object 7
  layer.rows.push_back({layer.texts.Add("TEXT B"), 9, 2, 0, {}});  // object 9, part 2
  layer.rows.push_back({layer.texts.Add("TEXT C"), 0, 0, 0, {}});  // no object
  layer.rows.push_back({layer.texts.Add("TEXT D"), 5, 0, 0, {}});  // an unknown object
  dbw::PlaceDbWriter w;
  w.AddPlaceLayer(layer);
  EXPECT_TRUE(w.Write(dir, "marine"));
  return dir + "marine";
}

TEST(MarinePlaceLayer, RowsAreNamedByTheirObjects) {
  const std::string path = WriteLayer(TempDir());
  kxPlaceDbSource_t source;
  kxCPlaceLayerGroup group;
  group.dbIndex = 0;
  group.placeTable = 0;
  group.layerId = 6;
  group.marineOrTopographic = true;
  kxPlaceLayerRef_t layer{0, 0};
  ExternalDBase edb(path.c_str(), &layer, 1, &group, 1, &source, nullptr);
  ASSERT_TRUE(edb.IsValidate());
  MainLayRecord* t = edb.GetPlaceTable(0);
  ASSERT_EQ(t->RowCount(), 4);

  char name[44];
  EXPECT_FALSE(t->GetName(1, name, sizeof name, false, false)) << "no source yet";

  ObjectNames objects;
  objects.names[{6, 7, 0}] = "BEACON";
  objects.names[{6, 9, 2}] = "WRECK";
  edb.SetObjectNames(&objects);
  struct Case {
    int32_t row;
    bool ok;
    const char* name;
  } cases[] = {{1, true, "BEACON"}, {2, true, "WRECK"}, {3, false, ""}, {4, false, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(t->GetName(c.row, name, sizeof name, false, false), c.ok) << c.row;
    EXPECT_STREQ(name, c.name) << c.row;
  }
  // Cut to the caller's length.
  ASSERT_TRUE(t->GetName(1, name, 4, false, false));
  EXPECT_STREQ(name, "BEA");
  // Text references are refused; row references read the row's object.
  EXPECT_FALSE(t->GetNameByReference(0, name, sizeof name, false));
  ASSERT_TRUE(t->GetNameByReference(kxRowReferenceTag | 2, name, sizeof name, false));
  EXPECT_STREQ(name, "WRECK");

  // The name index searches the objects' names; a clone keeps the source.
  std::unique_ptr<ExternalDBase> clone(edb.Clone(nullptr));
  ASSERT_TRUE(clone && clone->IsValidate());
  for (ExternalDBase* db : {&edb, clone.get()}) {
    MainLayRecord* table = db->GetPlaceTable(0);
    table->BindLayer(&group);
    int32_t status = 0;
    ASSERT_TRUE(table->FindName("BEACON", &status));
    EXPECT_EQ(status, kxCNameIndex::kEqual);
    EXPECT_EQ(table->CurrentRow(), 1);
    table->ReleasePosition();
  }
  EXPECT_GT(objects.reads, 0);
}

}  // namespace
