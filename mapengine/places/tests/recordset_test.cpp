// Place record sets: the category tree, rows with their field texts, the
// per-category name index, and a clone sharing the loaded definition.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "dbwriter/placedb_writer.h"
#include "kx/places/accessors.h"
#include "kx/layers/nametree.h"
#include "kx/places/externaldb.h"
#include "kx/places/maprecord.h"
#include "kx/places/recordset.h"
#include "kxtest/casefolder.h"

namespace {

std::string TempDir() { return kxtest::CaseFolder("placeset_").string() + "/"; }

// "Food" (code 3): CAFE (subcategory 1, with a roaster field), DINER and
// DINER again (subcategory 2); "Fuel" (code 1): PUMP; "Broken" (code 9): a
// row count that does not fit its rows.
std::string WriteSet(const std::string& dir) {
  dbw::PlaceRecordSetGroup g;
  dbw::PlaceRecordSetGroup::Category food;
  food.name = "Food";
  food.code = 3;
  food.value = 77;
  food.count = 3;
  food.first = 1;
  food.last = 3;
  food.firstRows[14] = 1;  // 'C'
  food.firstRows[15] = 2;  // 'D'
  food.labels = {{"Name", 0}, {"Phone", 1}};
  food.subcategories = {{2, "Diners", {}, 802}, {1, "Coffee", {{"Roaster", 1}}, 801}};
  dbw::PlaceRecordSetGroup::Category fuel;
  fuel.name = "Fuel";
  fuel.code = 1;
  fuel.count = 1;
  fuel.first = 4;
  fuel.last = 4;
  fuel.subcategories = {{1, "Pumps", {}, 0}};
  dbw::PlaceRecordSetGroup::Category broken;
  broken.name = "Broken";
  broken.code = 9;
  broken.count = 5;
  broken.first = 4;
  broken.last = 4;
  g.categories = {food, fuel, broken};
  uint32_t cafe = g.AddRowTexts("CAFE", {"555-1", "BEANS CO"});
  uint32_t diner1 = g.AddRowTexts("DINER", {"555-2"});
  uint32_t diner2 = g.AddRowTexts("DINER", {"555-3"});
  uint32_t pump = g.AddRowTexts("PUMP");
  g.rows = {{cafe, 11, 0, 3, 1}, {diner1, 12, 1, 3, 2}, {diner2, 13, 0, 3, 2}, {pump, 14, 2, 1, 1}};
  dbw::PlaceDbWriter w;
  w.AddRecordSet(g);
  EXPECT_TRUE(w.Write(dir, "poi"));
  return dir + "poi";
}

struct Fixture {
  explicit Fixture(const std::string& names) {
    source.recordSetLayer = 0;
    group.dbIndex = 0;
    group.placeTable = 0;
    group.layerId = 4;
    group.collationKind = 2;
    group.SetMembers({0, 1}, {5, 6});
    edb = std::make_unique<ExternalDBase>(names.c_str(), &layer, 1, &group, 1, &source, nullptr);
  }
  kxPlaceDbSource_t source;
  kxCPlaceLayerGroup group;
  kxPlaceLayerRef_t layer{0, 0};
  std::unique_ptr<ExternalDBase> edb;
};

TEST(PlaceRecordSet, CategoriesSubcategoriesAndLabels) {
  Fixture f(WriteSet(TempDir()));
  ASSERT_TRUE(f.edb->IsValidate());
  MainLayRecord* t = f.edb->GetPlaceTable(0);
  PlaceRecordSet* set = t->RecordSet();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->CategoryCount(), 3);
  const PlaceCategory* food = set->GetCategory(0);
  EXPECT_STREQ(food->name, "Food");
  EXPECT_EQ(food->code, 3);
  EXPECT_EQ(food->value, 77u);
  ASSERT_EQ(food->subcategories.size(), 2u);
  EXPECT_EQ(food->subcategories[0].code, 1);  // sorted by code
  uint8_t rec[192];
  ASSERT_TRUE(set->ReadSubcategoryRecord(food->subcategories[0], rec));
  EXPECT_STREQ(reinterpret_cast<const char*>(rec), "Coffee");
  EXPECT_EQ(food->subcategories[0].labels.size(), 3u);
  EXPECT_EQ(set->CategoryIndexOfCode(1), 1);
  EXPECT_EQ(set->GetCategory(3), nullptr);

  char name[44];
  std::vector<kxOccurrence_t> occ;
  ASSERT_TRUE(t->ReadRow(1, name, &occ, true));
  EXPECT_STREQ(name, "CAFE");
  EXPECT_EQ(static_cast<uint8_t>(name[43]), 3);
  EXPECT_EQ(static_cast<uint8_t>(name[42]), 1);
  ASSERT_EQ(occ.size(), 1u);
  EXPECT_EQ(occ[0].object, 11u);
  EXPECT_EQ(occ[0].layerId, 4);
  ASSERT_EQ(t->ColumnCount(), 3);
  EXPECT_STREQ(t->GetColumnText(0), "CAFE");
  EXPECT_STREQ(t->GetColumnText(1), "555-1");
  EXPECT_STREQ(t->GetColumnText(2), "BEANS CO");
  EXPECT_STREQ(set->GetLabel(2)->text, "Roaster");
  ASSERT_TRUE(t->ReadRow(4, name, &occ, true));
  EXPECT_STREQ(name, "PUMP");
  EXPECT_EQ(t->ColumnCount(), 0);  // Fuel has no labels
  EXPECT_FALSE(t->ReadRow(5, name, &occ, true));
}

TEST(PlaceRecordSet, FoundByTheLayerIdentifierOfItsDescriptor) {
  Fixture f(WriteSet(TempDir()));
  ASSERT_TRUE(f.edb->IsValidate());
  ASSERT_NE(f.edb->GetPlaceTable(0)->RecordSet(), nullptr);
  EXPECT_EQ(f.edb->FindRecordSetByLayerId(4), f.edb->GetPlaceTable(0)->RecordSet());
  EXPECT_EQ(f.edb->FindRecordSetByLayerId(5), nullptr) << "no descriptor with that identifier";
}

// A category or label name may fill its whole 25-byte field with no
// terminator; the byte after it (the code, the label's type) is no part of
// the name.
TEST(PlaceRecordSet, NamesFillingTheirWholeFieldEndThere) {
  const std::string dir = TempDir();
  const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  dbw::PlaceRecordSetGroup g;
  dbw::PlaceRecordSetGroup::Category c;
  c.name = full;
  c.code = 'Z';
  c.count = 1;
  c.first = c.last = 1;
  c.labels = {{full, 1}};
  g.categories = {c};
  g.rows = {{g.AddRowTexts("ROW", {"TEXT"}), 11, 0, 'Z', 0}};
  dbw::PlaceDbWriter w;
  w.AddRecordSet(g);
  ASSERT_TRUE(w.Write(dir, "poi"));
  Fixture f(dir + "poi");
  ASSERT_TRUE(f.edb->IsValidate());
  MainLayRecord* t = f.edb->GetPlaceTable(0);
  PlaceRecordSet* set = t->RecordSet();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->CategoryCount(), 1);
  EXPECT_EQ(set->GetCategory(0)->name, full);
  EXPECT_EQ(set->GetCategory(0)->code, 'Z');
  // The row selects its category, whose label it reads.
  char name[44];
  std::vector<kxOccurrence_t> occ;
  ASSERT_TRUE(t->ReadRow(1, name, &occ, true));
  ASSERT_NE(set->GetLabel(0), nullptr);
  EXPECT_EQ(set->GetLabel(0)->text, full);
}

TEST(PlaceRecordSet, CategoryIndexFindsNamesAndRows) {
  Fixture f(WriteSet(TempDir()));
  ASSERT_TRUE(f.edb->IsValidate());
  PlaceRecordSet* set = f.edb->GetPlaceTable(0)->RecordSet();
  int32_t status = 0;
  ASSERT_TRUE(set->FindName("DINER", &status, 0));
  EXPECT_EQ(status, kxCNameIndex::kEqual);
  EXPECT_EQ(set->Index()->GetPosition().first, 2u);
  EXPECT_EQ(set->GetCategoryIndex(2), nullptr);  // row count does not fit its rows

  kxPlaceEntry_t e;
  ASSERT_TRUE(f.edb->GetPlaceTable(0)->ReadRowRecord(3, &e));
  uint32_t row = 0;
  ASSERT_TRUE(set->FindRow("DINER", e.name, 13, 0, &row, 255, 255));
  EXPECT_EQ(row, 3u);
  EXPECT_FALSE(set->FindRow("DINER", e.name, 99, 0, &row, 3, 255));
  EXPECT_FALSE(set->FindRow("DINER", e.name, 13, 0, &row, 3, 1));  // code above the minimum

  kxLetterRange_t r[kxLetterClassCount];
  ASSERT_TRUE(set->GetLetterRanges(0, r));
  EXPECT_EQ(r[14].first, 1u);
  EXPECT_EQ(r[14].last, 1u);
  EXPECT_EQ(r[15].first, 2u);
  EXPECT_EQ(r[15].last, 3u);
}

// "Fuel" names no first row for any letter: its one row is still found.
TEST(PlaceRecordSet, ACategoryWithAnEmptyLetterIndexSpansItsWholeRun) {
  Fixture f(WriteSet(TempDir()));
  ASSERT_TRUE(f.edb->IsValidate());
  PlaceRecordSet* set = f.edb->GetPlaceTable(0)->RecordSet();
  kxLetterRange_t r[kxLetterClassCount];
  ASSERT_TRUE(set->GetLetterRanges(1u << 16, r));
  for (const kxLetterRange_t& range : r) {
    EXPECT_EQ(range.first, 4u);
    EXPECT_EQ(range.last, 4u);
  }
  int32_t status = 0;
  ASSERT_TRUE(set->FindName("PUMP", &status, 1));
  EXPECT_EQ(status, kxCNameIndex::kEqual);
  EXPECT_EQ(set->Index()->GetPosition().first, 4u);
}

TEST(PlaceRecordSet, CloneSharesTheDefinitionAndOutlivesTheSource) {
  Fixture f(WriteSet(TempDir()));
  ASSERT_TRUE(f.edb->IsValidate());
  ASSERT_EQ(f.edb->GetPlaceTable(0)->RecordSet()->CategoryCount(), 3);
  std::unique_ptr<ExternalDBase> clone;
  std::thread([&] { clone.reset(f.edb->Clone(nullptr)); }).join();
  ASSERT_TRUE(clone && clone->IsValidate());
  EXPECT_EQ(clone->GetPlaceTable(0)->RecordSet()->Definition(),
            f.edb->GetPlaceTable(0)->RecordSet()->Definition());
  f.edb.reset();
  char name[44];
  ASSERT_TRUE(clone->GetPlaceTable(0)->ReadRow(2, name, nullptr, true));
  EXPECT_STREQ(name, "DINER");
  EXPECT_STREQ(clone->GetPlaceTable(0)->GetColumnText(1), "555-2");
}

// Two databases of their own (not clones) with the same category and label
// names read them as one pooled copy each: the category name pool and the
// field label pool, apart from each other.
TEST(PlaceRecordSet, CategoryNamesAndLabelsOfTwoDatabasesShareTheirPooledCopies) {
  Fixture a(WriteSet(TempDir()));
  Fixture b(WriteSet(TempDir()));
  ASSERT_TRUE(a.edb->IsValidate() && b.edb->IsValidate());
  PlaceRecordSet* first = a.edb->GetPlaceTable(0)->RecordSet();
  PlaceRecordSet* second = b.edb->GetPlaceTable(0)->RecordSet();
  ASSERT_NE(first->Definition(), second->Definition());
  ASSERT_EQ(first->CategoryCount(), 3);
  ASSERT_EQ(second->CategoryCount(), 3);
  for (int32_t c = 0; c < 3; ++c)
    EXPECT_EQ(first->GetCategory(c)->name, second->GetCategory(c)->name) << c;
  EXPECT_EQ(first->GetCategory(0)->name,
            kxPlaceRegistries::Intern(kxPlaceRegistries::kCategoryNames, "Food"));

  char name[44];
  ASSERT_TRUE(a.edb->GetPlaceTable(0)->ReadRow(1, name, nullptr, true));
  ASSERT_TRUE(b.edb->GetPlaceTable(0)->ReadRow(1, name, nullptr, true));
  ASSERT_NE(first->GetLabel(2), nullptr);
  ASSERT_NE(second->GetLabel(2), nullptr);
  EXPECT_STREQ(first->GetLabel(2)->text, "Roaster");
  EXPECT_EQ(first->GetLabel(2)->text, second->GetLabel(2)->text);
  EXPECT_EQ(first->GetLabel(2)->text,
            kxPlaceRegistries::Intern(kxPlaceRegistries::kFieldLabels, "Roaster"));
  EXPECT_NE(first->GetLabel(2)->text,
            kxPlaceRegistries::Intern(kxPlaceRegistries::kCategoryNames, "Roaster"));
}

// The accessors map a code to the index code - 1, whatever code the
// category at that index stores.
TEST(kxCPlaceLayerAccessor, CategoriesByIndexAndCode) {
  Fixture f(WriteSet(TempDir()));
  ASSERT_TRUE(f.edb->IsValidate());
  kxCPlaceLayerList list(f.edb.get(), {-1, 0});
  EXPECT_EQ(list.GetAccessor(0), nullptr);
  EXPECT_EQ(list.GetAccessor(2), nullptr);
  kxCPlaceLayerAccessor* a = list.GetAccessor(1);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->IsReady());
  EXPECT_EQ(a->GetCategoryCount(), 3);
  EXPECT_EQ(a->GetCategoryCode(0), 3);
  EXPECT_EQ(a->GetCategoryCode(3), 255);
  EXPECT_EQ(a->GetSubcategoryCount(0), 2);
  EXPECT_EQ(a->GetSubcategoryCode(0, 1), 2);
  EXPECT_EQ(a->GetSubcategoryCode(0, 2), 255);
  EXPECT_EQ(a->CategoryIndexOf(0), -1);  // 0 - 1 wraps to 255
  EXPECT_EQ(a->CategoryIndexOf(3), 2);
  EXPECT_EQ(a->SubcategoryIndexOf(1, 1), 0);
  EXPECT_EQ(a->SubcategoryIndexOf(1, 2), 1);
  EXPECT_EQ(a->SubcategoryIndexOf(1, 3), -1);
  char name[32];
  a->GetCategoryName(name, sizeof name, 0, -1);
  EXPECT_STREQ(name, "Food");
  a->GetCategoryName(name, sizeof name, 0, 0);
  EXPECT_STREQ(name, "Coffee");
  a->GetCategoryName(name, sizeof name, 0, 5);
  EXPECT_STREQ(name, "");
  name[0] = 'x';
  a->GetCategoryName(name, 1, 0, -1);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(a->GetCategoryId(0, 0), 801u);
  EXPECT_EQ(a->GetCategoryId(0, -1), 3u);
  EXPECT_EQ(a->GetRowCount(), 4u);
}

TEST(kxCPlaceLayerAccessor, CursorStepsFromItsOwnPosition) {
  Fixture f(WriteSet(TempDir()));
  ASSERT_TRUE(f.edb->IsValidate());
  kxCPlaceLayerList list(f.edb.get(), {0});
  kxCPlaceLayerAccessor* a = list.GetAccessor(0);
  kxCPlaceLayerAccessor other;
  other.SetTable(f.edb->GetPlaceTable(0));
  int32_t status = 0;
  ASSERT_TRUE(a->FindName("CAFE", 0, &status));
  EXPECT_EQ(a->GetPosition().first, 1u);
  ASSERT_TRUE(other.Last(0));
  EXPECT_EQ(other.GetPosition().first, 3u);
  ASSERT_TRUE(a->Next());  // from CAFE, not from where the other cursor left the index
  EXPECT_EQ(a->GetPosition().first, 2u);
  ASSERT_TRUE(a->Next());
  EXPECT_FALSE(a->Next());  // the end of the category
  char name[44];
  EXPECT_TRUE(f.edb->GetPlaceTable(0)->ReadRow(1, name, nullptr, false));  // released
}

TEST(kxCPlaceLinkFacet, PresetFromAnEntryReadsNoTable) {
  Fixture f(WriteSet(TempDir()));
  ASSERT_TRUE(f.edb->IsValidate());
  kxCPlaceLayerList list(f.edb.get(), {0});
  kxCPlaceLayerAccessor* a = list.GetAccessor(0);
  kxCPlaceEntry entry;
  kxCPlaceLinkFacet link;
  ASSERT_TRUE(a->ReadEntry(1, &entry, &link));
  ASSERT_TRUE(link.IsLoaded());
  EXPECT_EQ(link.CategoryIndex(), 2);  // code 3
  EXPECT_STREQ(link.CategoryName(), "Broken");
  EXPECT_EQ(link.SubcategoryIndex(), -1);  // Broken has no subcategories
  EXPECT_STREQ(link.GetName(), "CAFE");
  EXPECT_EQ(link.GetFieldCount(), 2);
  EXPECT_STREQ(link.GetFieldLabel(0), "Phone");
  EXPECT_STREQ(link.GetFieldValue(0), "555-1");
  EXPECT_STREQ(link.GetFieldValue(1), "BEANS CO");

  // Row and key come from the entry: a table that cannot read answers them.
  MainLayRecord unbound;
  entry.table = &unbound;
  kxCPlaceLinkFacet preset;
  preset.SetFromEntry(entry);
  EXPECT_EQ(preset.GetRow(), 1);
  EXPECT_EQ(preset.GetRecordKey(), entry.recordKey);
  EXPECT_EQ(preset.Load(), 1);
  EXPECT_EQ(preset.GetRow(), 1);
  EXPECT_EQ(preset.GetName(), nullptr);

  kxCPlaceLinkFacet none;
  EXPECT_EQ(none.Load(), 0);  // no feature
  EXPECT_EQ(none.GetRow(), -1);
  EXPECT_EQ(none.GetName(), nullptr);
}

}  // namespace

// The record set through an accessor's cursor: field texts at the cursor's
// row or a given one, row records, counts, the symbols of code pairs, and
// the group of the table's layer.
TEST(kxCPlaceLayerAccessor, RecordSetPassThroughsSymbolsAndGroup) {
  Fixture f(WriteSet(TempDir()));
  ASSERT_TRUE(f.edb->IsValidate());
  kxCPlaceLayerList list(f.edb.get(), {0});
  kxCPlaceLayerAccessor* a = list.GetAccessor(0);
  ASSERT_TRUE(a->RecordSetHasData());
  EXPECT_EQ(a->RecordSetCount(), 4u);
  char text[16];
  EXPECT_FALSE(a->ReadField(1, text, sizeof text));  // no step yet
  int32_t status = 0;
  ASSERT_TRUE(a->FindName("DINER", 0, &status));
  EXPECT_EQ(a->RecordSetCount(), 3u);  // the category's rows
  ASSERT_TRUE(a->ReadField(1, text, sizeof text));
  EXPECT_STREQ(text, "555-2");
  ASSERT_TRUE(a->ReadFieldAt(1, 2, text, sizeof text));
  EXPECT_STREQ(text, "BEANS CO");
  EXPECT_FALSE(a->ReadFieldAt(1, 3, text, sizeof text));
  EXPECT_STREQ(text, "");
  ASSERT_TRUE(a->Next());  // the cursor's row, not the last one read
  ASSERT_TRUE(a->ReadField(1, text, sizeof text));
  EXPECT_STREQ(text, "555-3");
  uint8_t record[12];
  ASSERT_TRUE(a->ReadRecord(4, record));
  EXPECT_EQ(record[10], 1);  // Fuel
  EXPECT_FALSE(a->ReadRecord(0, record));

  // Symbols: none without a table; then by code pair from the map's table.
  EXPECT_EQ(a->GetSymbol(3, 1), 0xFFFF);
  auto symbols = std::make_shared<kxCategorySymbolTable>(std::vector<kxCategorySymbolTable::Named>{
      {"CAFE", 40, 400}, {"FOOD", 20, 200}, {"FUEL", 10, 100}});
  ASSERT_TRUE(symbols->Build({1, 0, 2}, "3 3 1 CAFE 3 2 FOOD 1 -1 FUEL", true, {1, 2, 3, 4}));
  f.edb->GetPlaceTable(0)->RecordSet()->SetSymbolTable(symbols);
  struct Case {
    uint8_t category, subcategory;
    uint16_t symbol;
  } cases[] = {{3, 1, 40}, {3, 2, 20}, {1, 255, 10}, {1, 1, 10}, {4, 255, 0xFFFF}, {0, 1, 0xFFFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(a->GetSymbol(c.category, c.subcategory), c.symbol)
        << int{c.category} << "/" << int{c.subcategory};
  }
  EXPECT_EQ(a->GetSymbolOf(0, 0), 40);  // Food's first subcategory is Coffee, code 1
  EXPECT_EQ(a->GetSymbolOf(0, 1), 20);
  EXPECT_EQ(a->GetSymbolOf(1, -1), 10);
  EXPECT_EQ(a->GetSymbolOf(7, -1), 0xFFFF);

  // Groups by the layer key their members share.
  EXPECT_EQ(a->GetGroup(), nullptr);  // no group list bound
  kxCPlaceLayerGroup groups[2];
  groups[0].layerKey = 5;
  groups[0].name = "Other";
  groups[1].layerKey = 9;
  groups[1].name = "Eating";
  groups[1].SetMembers({0, 1, 2}, {5, 6, 7});
  kxCPlaceGroupList groupList(groups, 2);
  EXPECT_EQ(groupList.IndexOf(9), 1);
  EXPECT_EQ(groupList.IndexOf(-1), -1);
  EXPECT_EQ(kxCPlaceGroupList(nullptr, 0).IndexOf(5), -1);
  list.BindGroups(&groupList);
  f.group.layerKey = 9;
  const kxCPlaceGroupElement* g = a->GetGroup();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->MemberCount(), 3);
  g->GetName(text, 4);
  EXPECT_STREQ(text, "Eat");
  f.group.layerKey = 7;
  EXPECT_EQ(a->GetGroup(), nullptr);
}
