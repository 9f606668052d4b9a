// Point-of-interest and image-wide group searches over the loaded maps: a
// map image whose place database holds the streets and a record set of
// points of interest lying on the streets' lines, and whose description
// names its region.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <cmath>
#include <ostream>

#include "ce/bytes.h"
#include "kx/maps/dbengine.h"
#include "kx/search/groupsearch.h"
#include "kxdb/engineplaces.h"
#include "kxdb/placenames.h"
#include "ovntest/placemap.h"

namespace {

using ovntest::PlaceMap;
using Attributes = std::vector<std::pair<std::string, std::string>>;
using kxtest::Bytes;

constexpr int32_t kNotReady = static_cast<int32_t>(KX_SEARCH_NOT_READY);

// A map set of the given images.
class ImageSet : public kxCDbMapSet {
 public:
  // The images are borrowed, so they must outlive the set.
  explicit ImageSet(std::vector<kxCDbMapImage*> images) : m_images(std::move(images)) {}
  kxCDbMapImage* GetFirstImage() override {
    // The walk position belongs to the set, not to the caller, so a second walk started over the
    // same set disturbs the first.
    m_at = 0;
    return GetNextImage();
  }
  kxCDbMapImage* GetNextImage() override {
    return m_at < m_images.size() ? m_images[m_at++] : nullptr;
  }
  // Leaves m_at alone, which makes it the way to go through the images while another walk is under
  // way.
  kxCDbMapImage* GetImageAt(uint32_t index) override {
    return index < m_images.size() ? m_images[index] : nullptr;
  }

 private:
  std::vector<kxCDbMapImage*> m_images;
  size_t m_at = 0;
};

// An image whose path is not that of the loaded map; the tests use it to show that such images
// yield no searches.
class OtherImage : public kxCDbMapImage {
 public:
  const char* GetPath() const override { return "\\Maps\\Other.imi"; }
};

// Loads a map with a region description and tables of name words. The tests keep their searches as
// locals, so these are gone before the fixture releases the map they read.
class EnginePois : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string words =
        "PREFIX NORTH\nPREFIX N=NORTH\nSPLIT 1\nSUFFIX EAST\nTYPE ST\nTYPE STREET=ST\n";
    // The map built this way has two groups, streets and points of interest, where a default
    // PlaceMap has only the streets.
    map = std::make_unique<PlaceMap>(
        PlaceMap::DefaultStreets(), true, "REGION_ID=GB01\nIS_VSDK_MAP=1\n",
        std::vector<kxtest::ImageMember>{
            {KX_NAME_WORDS_MEMBER, Bytes(words.begin(), words.end())}});
    ASSERT_TRUE(map->Ready());
    names = kxPlaceNames(map->Handle());
    ASSERT_NE(names, nullptr);
    database = names->FirstDatabase(map->Image());
    ASSERT_NE(database, nullptr);
  }
  // Names and identifiers of a search's results from the first on.
  template <typename Search>
  static std::vector<std::pair<std::string, int32_t>> Results(Search* s) {
    // Starting with cursor 3 rewinds the search, so the list is complete even if results were read
    // before the call.
    std::vector<std::pair<std::string, int32_t>> out;
    kxSearchResult_t r;
    for (int32_t cursor = 3; s->GetResult(cursor, &r) == 0; cursor = 1)
      out.emplace_back(r.m_szName, r.m_nId);
    return out;
  }

  std::unique_ptr<PlaceMap> map;
  kxIPlaceNameFactory* names = nullptr;
  kxCDbDatabase* database = nullptr;
};

TEST_F(EnginePois, DatabaseSearchListsCategoriesAndFindsByName) {
  std::unique_ptr<kxCDbGroupSearch> s(kxNewGroupSearch(map->Handle(), database));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->IsReady());
  // With -1 the count is that of the categories; with a category index it is that of its
  // subcategories.
  EXPECT_EQ(s->GetEntryCount(-1), 2);
  EXPECT_EQ(s->GetEntryCount(0), 2);
  EXPECT_EQ(s->GetEntryCount(1), 1);
  // Subcategory -1 stands for the category itself. A category's count is the sum of its
  // subcategories: Food has 1 + 2 = 3. The last row is a subcategory past the end: its name is
  // refused and it counts no points, yet its code is still Food's 3.
  struct Entry {
    int32_t category, subcategory;
    const char* name;  // null: refused
    uint16_t code;
    int32_t pois;
  } entries[] = {{0, -1, "Food", 3, 3}, {0, 0, "Coffee", 1, 1}, {0, 1, "Diners", 2, 2},
                 {1, -1, "Fuel", 1, 1}, {1, 0, "Pumps", 1, 1},  {2, -1, nullptr, 0, 0},
                 {0, 2, nullptr, 3, 0}};
  for (const Entry& e : entries) {
    // Filled beforehand so that a refused call is seen to empty the name, not merely to leave it
    // untouched.
    char name[KX_TEXT_SIZE] = "x";
    // A start value that no entry uses, so a call that succeeded without writing the code would
    // show up.
    uint16_t code = 0xFFFF;
    SCOPED_TRACE(testing::Message() << e.category << "/" << e.subcategory);
    if (e.name == nullptr) {
      EXPECT_EQ(s->GetEntryName(e.category, e.subcategory, name), kNotReady);
      EXPECT_STREQ(name, "");
    } else {
      ASSERT_EQ(s->GetEntryName(e.category, e.subcategory, name), 0);
      EXPECT_STREQ(name, e.name);
    }
    // A subcategory beyond the category's gives the category's code.
    if (e.category < 2) {
      ASSERT_EQ(s->GetEntryCode(e.category, e.subcategory, &code), 0);
      EXPECT_EQ(code, e.code);
    } else {
      EXPECT_EQ(s->GetEntryCode(e.category, e.subcategory, &code), kNotReady);
    }
    EXPECT_EQ(s->GetEntryPOICount(e.category, e.subcategory), e.pois);
  }
  // With -1 twice the count covers the whole database: 3 Food points and 1 Fuel point.
  EXPECT_EQ(s->GetEntryPOICount(-1, -1), 4);
  // The text is a name prefix: of the three Food points the two DINERs match "D" and CAFE does
  // not.
  EXPECT_EQ(s->GetCountByName(0, -1, "D"), 2);

  // The diners by name: both lie on their streets' lines.
  ASSERT_EQ(s->BeginByName(0, 1, "d", 0), 0);
  EXPECT_EQ(s->GetCount(), 2);
  kxSearchResult_t r;
  ASSERT_EQ(s->GetResult(3, &r), 0);
  EXPECT_STREQ(r.m_szName, "DINER");
  EXPECT_EQ(r.m_nCategory, 0);
  EXPECT_EQ(r.m_nSubcategory, 1);
  // The result carries the codes that the entry table gives: 3 for Food and 2 for Diners.
  EXPECT_EQ(std::make_pair(r.m_nCode1, r.m_nCode2), std::make_pair(uint16_t{3}, uint16_t{2}));
  // Both results are named DINER, so the latitude tells them apart: the first lies on street 0,
  // the second on street 4.
  EXPECT_NEAR(r.m_dLat, map->LatitudeOf(0), 1e-6);
  ASSERT_EQ(s->GetResult(1, &r), 0);
  EXPECT_NEAR(r.m_dLat, map->LatitudeOf(4), 1e-6);
  // Running out of results gives a code of its own, distinct from the one for a refused call.
  EXPECT_EQ(s->GetResult(1, &r), static_cast<int32_t>(KX_SEARCH_END));
  kxSearchResult_t byId;
  // r still holds the second diner, because the read that hit the end left it as it was.
  ASSERT_EQ(s->GetResultById(r.m_nId, &byId), 0);
  EXPECT_NEAR(byId.m_dLat, map->LatitudeOf(4), 1e-6);
  EXPECT_EQ(s->GetResultById(99, &byId), kNotReady);

  // The whole of the food category, in name order.
  ASSERT_EQ(s->BeginByName(0, -1, "", 0), 0);
  EXPECT_EQ(s->GetCount(), 3);
  std::vector<std::string> got;
  for (const auto& [name, id] : Results(s.get())) got.push_back(name);
  EXPECT_EQ(got, (std::vector<std::string>{"CAFE", "DINER", "DINER"}));

  // No filters: no search along the route.
  kxAlongRouteParams_t along;
  EXPECT_EQ(s->BeginAlongRoute(along), kNotReady);
  // There are only two categories, so category 5 is refused when the search begins instead of
  // giving an empty result.
  EXPECT_EQ(s->BeginByName(5, -1, "", 0), kNotReady);
}

TEST_F(EnginePois, DetailsGiveTheFieldsOfThePoint) {
  std::unique_ptr<kxCDbGroupSearch> s(kxNewGroupSearch(map->Handle(), database));
  ASSERT_NE(s, nullptr);
  // Category 0, subcategory 0 is Coffee, whose single point is the CAFE.
  ASSERT_EQ(s->BeginByName(0, 0, "", 0), 0);
  kxSearchResult_t r;
  ASSERT_EQ(s->GetResult(3, &r), 0);
  ASSERT_STREQ(r.m_szName, "CAFE");
  kxPoiDetails_t details;
  ASSERT_EQ(names->GetPoiDetails(s.get(), r.m_nId, &details), 0);
  // Attributes are compared as an ordered list, so the order in which the fields come matters too.
  EXPECT_EQ(details.attributes, (Attributes{{"Phone", "555-1"}, {"Roaster", "BEANS CO"}}));
  EXPECT_TRUE(details.media.empty());
  EXPECT_EQ(names->GetPoiDetails(s.get(), 99, &details), kNotReady);
  // A search the engine did not make is not read.
  struct Stranger : kxCDbGroupSearch {
    // Reports ready, so the refusal below cannot come from the search's state; it has to come from
    // the object not being the engine's own.
    bool IsReady() const override { return true; }
    int32_t GetEntryCount(int32_t) override { return 0; }
    int32_t GetEntryCode(int32_t, int32_t, uint16_t*) override { return 0; }
    int32_t GetEntryName(int32_t, int32_t, char*) override { return 0; }
    int32_t BeginNear(double, double, int32_t, int32_t, int32_t, float, uint32_t,
                      const char*) override {
      return 0;
    }
    int32_t GetCount() override { return 0; }
    int32_t GetResult(int32_t, kxSearchResult_t*) override { return 0; }
    int32_t GetResultById(int32_t, kxSearchResult_t*) override { return 0; }
    int32_t GetSearchNumber() const override { return 0; }
  } stranger;
  EXPECT_EQ(names->GetPoiDetails(&stranger, r.m_nId, &details), kNotReady);
  EXPECT_EQ(names->GetPoiDetails(nullptr, r.m_nId, &details), kNotReady);
}

TEST_F(EnginePois, SetAndMultiSearchesCoverTheDatabasesOfTheSetsImages) {
  // Declared before the searches made over it, so it is destroyed after them.
  ImageSet set({map->Image()});
  std::unique_ptr<kxCDbGroupSearch> all(kxNewSetGroupSearch(map->Handle(), &set));
  ASSERT_NE(all, nullptr);
  ASSERT_TRUE(all->IsReady());
  EXPECT_EQ(all->GetEntryCount(-1), 2);
  uint16_t code = 0;
  ASSERT_EQ(all->GetEntryCode(1, -1, &code), 0);
  EXPECT_EQ(code, 1);
  ASSERT_EQ(all->BeginByName(0, 1, "", 0), 0);
  const auto diners = Results(all.get());
  ASSERT_EQ(diners.size(), 2u);
  // Identifiers carry the database index above the row.
  kxSearchResult_t r;
  // The id of a result can be passed back to the search that gave it, and the result found carries
  // the same id.
  ASSERT_EQ(all->GetResultById(diners[1].second, &r), 0);
  EXPECT_EQ(r.m_nId, diners[1].second);
  EXPECT_NEAR(r.m_dLat, map->LatitudeOf(4), 1e-6);
  kxPoiDetails_t details;
  ASSERT_EQ(names->GetPoiDetails(all.get(), diners[1].second, &details), 0);
  EXPECT_EQ(details.attributes, (Attributes{{"Phone", "555-3"}}));
  // The database index sits from bit 24 up, so this value means database 1, row 1, while the set's
  // only database is 0. The shift binds before the or.
  EXPECT_EQ(all->GetResultById(1 << 24 | 1, &r), kNotReady);  // no second database

  std::unique_ptr<kxCDbMultiGroupSearch> multi(kxNewMultiGroupSearch(map->Handle(), &set));
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->GetEntryCount(-1), 2);
  char name[KX_TEXT_SIZE];
  ASSERT_EQ(multi->GetEntryName(1, 0, name), 0);
  EXPECT_STREQ(name, "Pumps");
  EXPECT_EQ(multi->GetEntryPOICount(-1, -1), 4);
  // Borrowed from multi, which is why it is held in a plain pointer.
  kxCDbGroupSearch* one = multi->GetDatabaseSearch(0);
  ASSERT_NE(one, nullptr);
  // The search number is the index under which the multi search lists it.
  EXPECT_EQ(one->GetSearchNumber(), 0);
  EXPECT_EQ(multi->GetDatabaseSearch(1), nullptr);
  // An id from the set search works here because the index of database 0 adds nothing above the
  // row. With a database index of 1 or more the two ids would differ.
  ASSERT_EQ(one->GetResultById(diners[0].second, &r), 0);
  EXPECT_STREQ(r.m_szName, "DINER");

  // A set without the loaded image has no searches.
  OtherImage other;
  // Null is returned when no image of the set is loaded, so callers must test the pointer before
  // using a search.
  ImageSet none({&other});
  EXPECT_EQ(kxNewSetGroupSearch(map->Handle(), &none), nullptr);
  EXPECT_EQ(kxNewMultiGroupSearch(map->Handle(), &none), nullptr);
  EXPECT_EQ(kxNewMultiGroupSearch(map->Handle(), nullptr), nullptr);

  // A walk of a set keeps its place while a search over the same set is
  // made in the middle of it.
  ImageSet both({&other, map->Image()});
  std::vector<kxCDbMapImage*> walked;
  // After the first step m_at is 1. If making the inner search used GetFirstImage and
  // GetNextImage, m_at would end at 2, this walk would stop early and walked would hold only the
  // other image. The search therefore has to go through GetImageAt.
  for (kxCDbMapImage* i = both.GetFirstImage(); i != nullptr; i = both.GetNextImage()) {
    walked.push_back(i);
    std::unique_ptr<kxCDbGroupSearch> inner(kxNewSetGroupSearch(map->Handle(), &both));
    EXPECT_NE(inner, nullptr);
  }
  EXPECT_EQ(walked, (std::vector<kxCDbMapImage*>{&other, map->Image()}));
}

TEST_F(EnginePois, ImageGroupSearchSelectsGroupsByNameInEveryDatabase) {
  OtherImage other;
  EXPECT_EQ(names->NewImageGroupsSearch(&other), nullptr);
  std::unique_ptr<kxCDbSearch> groups(names->NewImageGroupsSearch(map->Image()));
  ASSERT_NE(groups, nullptr);
  ASSERT_TRUE(groups->IsReady());
  ASSERT_EQ(groups->GetGroupCount(), 2);
  char name[KX_TEXT_SIZE];
  ASSERT_EQ(groups->GetGroupName(1, name), 0);
  EXPECT_STREQ(name, "Points of interest");
  // Nothing selected: nothing to search.
  EXPECT_EQ(groups->BeginByName("", 0), kNotReady);
  // Groups are numbered from 0, so with two of them index 2 is already past the end.
  EXPECT_EQ(groups->SelectGroup(2), kNotReady);

  ASSERT_EQ(groups->SelectGroup(0), 0);
  EXPECT_EQ(groups->GetMemberCount(), 5);
  ASSERT_EQ(groups->BeginNear(PlaceMap::kLon, PlaceMap::kLat, 2, 0.0f, 0x10, "ba"), 0);
  // The limit of 2 passed to BeginNear keeps the nearest matches, BATH and BADEN; BAD also begins
  // with "ba" but lies farthest away.
  EXPECT_EQ(groups->GetCount(), 2);
  kxSearchResult_t r;
  int32_t db = -1;
  ASSERT_EQ(groups->Next(3, &r, &db), 0);
  EXPECT_STREQ(r.m_szName, "BATH");
  EXPECT_NEAR(r.m_nDistance, 500, 60);
  EXPECT_EQ(db, 0);
  ASSERT_EQ(groups->Next(1, &r, &db), 0);
  EXPECT_STREQ(r.m_szName, "BADEN");
  EXPECT_NE(groups->Next(1, &r, &db), 0);

  ASSERT_EQ(groups->SelectGroup(1), 0);
  // Selecting another group replaces the earlier choice: the count goes from the 5 streets to the
  // 4 points.
  EXPECT_EQ(groups->GetMemberCount(), 4);
  ASSERT_EQ(groups->BeginByName("CA", 0), 0);
  ASSERT_EQ(groups->GetCount(), 1);
  ASSERT_EQ(groups->Next(3, &r, &db), 0);
  EXPECT_STREQ(r.m_szName, "CAFE");
  Attributes attributes;
  // The id alone does not identify a result in an image-wide search; it goes together with the
  // database index that Next returned in db.
  ASSERT_EQ(groups->GetAttributes(db, r.m_nId, &attributes), 0);
  EXPECT_EQ(attributes, (Attributes{{"Phone", "555-1"}, {"Roaster", "BEANS CO"}}));
  kxSearchResult_t byId;
  ASSERT_EQ(groups->GetResultById(0, r.m_nId, &byId), 0);
  EXPECT_STREQ(byId.m_szName, "CAFE");
  // The same id under database index 1 is refused, as the image has a single database.
  EXPECT_EQ(groups->GetResultById(1, r.m_nId, &byId), kNotReady);
}

TEST_F(EnginePois, DescriptionsCarryTheImagesRegionAndMark) {
  kxDatabaseInfo_t info;
  ASSERT_TRUE(names->DescribeDatabase(database, &info));
  EXPECT_EQ(info.regionCode, "GB01");
  EXPECT_TRUE(info.vsdk);
  EXPECT_EQ(info.imagePath, PlaceMap::kImage);
  ASSERT_NE(info.prefixWords, nullptr);
  EXPECT_EQ(info.prefixWords->words, (std::vector<std::string>{"NORTH", "N"}));
  // Runs parallel to words and gives the index of the main word: N stands for NORTH at index 0,
  // and NORTH, being a main word itself, has -1.
  EXPECT_EQ(info.prefixWords->mainIndex, (std::vector<int32_t>{-1, 0}));
  EXPECT_EQ(info.prefixWords->splitIndex, 1);
  ASSERT_NE(info.suffixWords, nullptr);
  EXPECT_EQ(info.suffixWords->words, (std::vector<std::string>{"EAST"}));
  ASSERT_NE(info.typeWords, nullptr);
  EXPECT_EQ(info.typeWords->words, (std::vector<std::string>{"ST", "STREET"}));
  EXPECT_EQ(info.typeWords->mainIndex, (std::vector<int32_t>{-1, 0}));
  ASSERT_TRUE(names->DescribeImage(map->Image(), &info));
  EXPECT_EQ(info.regionCode, "GB01");
  // An image without a description or word tables has none of them.
  map.reset();
  // The old map was reset first, because assigning alone would load the second map while the first
  // was still loaded. names has to be fetched again; database still points into the released map
  // and must not be used from here on.
  map = std::make_unique<PlaceMap>();
  ASSERT_TRUE(map->Ready());
  names = kxPlaceNames(map->Handle());
  ASSERT_NE(names, nullptr);
  ASSERT_TRUE(names->DescribeImage(map->Image(), &info));
  // info still held the first map's values when it was passed in, so the empty and null results
  // show that describing an image overwrites the fields it has no data for.
  EXPECT_EQ(info.regionCode, "");
  EXPECT_FALSE(info.vsdk);
  EXPECT_EQ(info.prefixWords, nullptr);
  EXPECT_EQ(info.suffixWords, nullptr);
  EXPECT_EQ(info.typeWords, nullptr);
}

TEST(NameWords, LinesOfTheWordTables) {
  // mains and split are those of the prefix table. Words are stored in upper case. The split index
  // is held between 0 and the number of words: with one word, 9 becomes 1 and -3 becomes 0. A word
  // of 45 characters is kept and one of 46 is dropped.
  struct Case {
    const char* legend;
    std::string text;
    bool any;
    std::vector<std::string> prefixes, suffixes;
    std::vector<int32_t> mains;
    int32_t split;
  } cases[] = {
      {"kinds, mains, split, case and line ends",
       "# words\r\nPREFIX north\r\nPREFIX  N=NORTH\nSUFFIX W=WEST\nTYPE ST\n\nSPLIT 1\n",
       true,
       {"NORTH", "N"},
       {"W"},
       {-1, 0},
       1},
      {"a main word outside the table is the word's own",
       "PREFIX N=NORTH",
       true,
       {"N"},
       {},
       {-1},
       0},
      {"the split index stays within the table", "PREFIX A\nSPLIT 9", true, {"A"}, {}, {-1}, 1},
      {"negative split", "PREFIX A\nSPLIT -3", true, {"A"}, {}, {-1}, 0},
      {"a word too long for a name part is dropped",
       "PREFIX " + std::string(46, 'A') + "\nPREFIX " + std::string(45, 'B'),
       true,
       {std::string(45, 'B')},
       {},
       {-1},
       0},
      {"no words", "# nothing\nTYPE ST\nPREFIX\nSPLIT 2\n", false, {}, {}, {}, 0},
      {"an empty word", "PREFIX =NORTH", false, {}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    kxWordTable_t prefixes, suffixes;
    // Called without a type table, so TYPE lines do not count as words: the "no words" text has
    // one and the result is still false.
    EXPECT_EQ(kxParseNameWords(c.text, &prefixes, &suffixes), c.any);
    EXPECT_EQ(prefixes.words, c.prefixes);
    EXPECT_EQ(suffixes.words, c.suffixes);
    EXPECT_EQ(prefixes.mainIndex, c.mains);
    EXPECT_EQ(prefixes.splitIndex, c.split);
  }
  // A table holds at most its limit of words.
  std::string many;
  // Five lines more than the limit; the surplus is dropped and the parse still succeeds.
  for (int i = 0; i < KX_NAME_WORDS_MAX + 5; ++i) many += "SUFFIX W" + std::to_string(i) + "\n";
  kxWordTable_t prefixes, suffixes;
  ASSERT_TRUE(kxParseNameWords(many, &prefixes, &suffixes));
  EXPECT_EQ(suffixes.words.size(), static_cast<size_t>(KX_NAME_WORDS_MAX));
  // The two lists must stay the same length, as the main word is looked up by the word's own
  // index.
  EXPECT_EQ(suffixes.mainIndex.size(), suffixes.words.size());
}

TEST(NameWords, TypeWordsAndPlainNamesSplitByTheTables) {
  // Type words are a table of their own; a file of type words alone has words.
  kxWordTable_t prefixes, suffixes, types;
  ASSERT_TRUE(kxParseNameWords("TYPE ST\n", &prefixes, &suffixes, &types));
  EXPECT_EQ(types.words, std::vector<std::string>{"ST"});
  ASSERT_TRUE(kxParseNameWords(
      "PREFIX NORTH\nPREFIX N=NORTH\nSUFFIX EAST\nTYPE st\nTYPE STREET=ST\nTYPE AVE\n", &prefixes,
      &suffixes, &types));
  // ST appears once although the call before had already put it in types, so parsing replaces a
  // table's contents and does not append to them.
  EXPECT_EQ(types.words, (std::vector<std::string>{"ST", "STREET", "AVE"}));
  // STREET points to ST at index 0, while ST and AVE are main words of their own.
  EXPECT_EQ(types.mainIndex, (std::vector<int32_t>{-1, 0, -1}));
  EXPECT_EQ(prefixes.words, (std::vector<std::string>{"NORTH", "N"}));

  // In "N MAIN ST EAST", N is the prefix and EAST the suffix; ST then stands last and is the type,
  // leaving MAIN. Words match in any case but keep their spelling, as in "main st", and extra
  // spaces fall away. RD is in no table, so "OLD MILL RD" stays whole.
  struct Case {
    const char* name;
    bool tables;
    std::vector<std::string> parts;  // prefix, suffix, type, base
  } cases[] = {
      {"N MAIN ST EAST", true, {"N", "EAST", "ST", "MAIN"}},
      {"NORTH OLD MILL STREET", true, {"NORTH", "", "STREET", "OLD MILL"}},
      {"main st", true, {"", "", "st", "main"}},
      {"  ELM   AVE ", true, {"", "", "AVE", "ELM"}},
      {"OLD MILL RD", true, {"", "", "", "OLD MILL RD"}},
      // The base name keeps a word: a lone word, or what a prefix or suffix leaves.
      {"ST", true, {"", "", "", "ST"}},
      {"N ST", true, {"N", "", "", "ST"}},
      {"ST EAST", true, {"", "EAST", "", "ST"}},
      {"EAST", true, {"", "", "", "EAST"}},
      {"N MAIN ST EAST", false, {"", "", "", "N MAIN ST EAST"}},
      {"", true, {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    std::string parts[4];
    // Without tables nothing can be recognised, so the whole name becomes the base.
    kxSplitNameWords(c.name, c.tables ? &prefixes : nullptr, c.tables ? &suffixes : nullptr,
                     c.tables ? &types : nullptr, parts);
    EXPECT_EQ(std::vector<std::string>(parts, parts + 4), c.parts) << "\"" << c.name << "\"";
  }
}

// Points of interest as point objects (type 16) of their own layer: each
// one in the middle of its street's line (0.00045 degrees east of the
// centre), carrying its codes, its row and its name.
class EnginePoiPoints : public ::testing::Test {
 public:
  // What a test compares of a result. Position and distance are left out, since they need a
  // tolerance and are checked separately.
  struct Hit {
    std::string name;
    int16_t category, subcategory;
    uint16_t code1, code2;
    bool operator==(const Hit&) const = default;
    // Found by the test framework through the argument's type, so a mismatch prints names and
    // codes instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& o, const Hit& h) {
      return o << h.name << " " << h.category << "/" << h.subcategory << " codes " << h.code1 << "/"
               << h.code2;
    }
  };
  static constexpr double kPoiLon = PlaceMap::kLon + 0.00045;

 protected:
  void SetUp() override {
    // The arguments go by position: the empty string and lists are there to reach the last flag,
    // which the other tests leave at its default.
    map = std::make_unique<PlaceMap>(PlaceMap::DefaultStreets(), true, std::string(),
                                     std::vector<kxtest::ImageMember>{},
                                     std::vector<PlaceMap::ZipRow>{}, true);
    ASSERT_TRUE(map->Ready());
    names = kxPlaceNames(map->Handle());
    ASSERT_NE(names, nullptr);
    search.reset(kxNewGroupSearch(map->Handle(), names->FirstDatabase(map->Image())));
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(search->IsReady());
  }
  void TearDown() override {
    // The walker is installed through a free function that takes no map or search, so it would
    // outlast the test that set it. Clearing it here also covers a test that ended early on a
    // failed assertion.
    kxsearch::kxInstallRouteCorridorWalker(nullptr);
    search.reset();
    map.reset();
  }
  // Reads from the first result on. When metres is given, it receives the distances in the same
  // order as the hits, one for each.
  std::vector<Hit> Hits(std::vector<int32_t>* metres = nullptr) {
    std::vector<Hit> out;
    kxSearchResult_t r;
    for (int32_t cursor = 3; search->GetResult(cursor, &r) == 0; cursor = 1) {
      out.push_back({r.m_szName, r.m_nCategory, r.m_nSubcategory, r.m_nCode1, r.m_nCode2});
      if (metres != nullptr) metres->push_back(r.m_nDistance);
    }
    return out;
  }
  std::unique_ptr<PlaceMap> map;
  kxIPlaceNameFactory* names = nullptr;
  std::unique_ptr<kxCDbGroupSearch> search;
};

// Streets of the points: CAFE 0.5 km north, PUMP 1 km south, DINERs 2 km
// and 5 km north of the centre.
const EnginePoiPoints::Hit kCafe{"CAFE", 0, 0, 3, 1}, kPump{"PUMP", 1, 0, 1, 1},
    kDiner{"DINER", 0, 1, 3, 2};

TEST_F(EnginePoiPoints, NearAPositionNearestFirstWithTheirCategories) {
  // Category -1 takes in all categories, and subcategory -1 the whole of a category. The radius is
  // in kilometres: 1.5 keeps the points at 500 and 1000 metres and leaves out both diners.
  struct Case {
    int32_t category, subcategory;
    float radius;
    std::vector<Hit> hits;
    std::vector<int32_t> metres;
  } cases[] = {
      {-1, -1, 10.0f, {kCafe, kPump, kDiner, kDiner}, {500, 1000, 2000, 5000}},
      {0, 1, 10.0f, {kDiner, kDiner}, {2000, 5000}},
      {1, -1, 10.0f, {kPump}, {1000}},
      {-1, -1, 1.5f, {kCafe, kPump}, {500, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << "/" << c.subcategory << " " << c.radius);
    // The search starts from the points' own longitude, so the distances run straight north or
    // south and a tolerance of 10 metres is enough.
    ASSERT_EQ(
        search->BeginNear(kPoiLon, PlaceMap::kLat, c.category, c.subcategory, 10, c.radius, 0, ""),
        0);
    EXPECT_EQ(search->GetCount(), static_cast<int32_t>(c.hits.size()));
    std::vector<int32_t> metres;
    EXPECT_EQ(Hits(&metres), c.hits);
    // Checked with an assertion because the loop below indexes both lists.
    ASSERT_EQ(metres.size(), c.metres.size());
    for (size_t i = 0; i < metres.size(); ++i) EXPECT_NEAR(metres[i], c.metres[i], 10) << i;
  }
  // A result's position is its point.
  ASSERT_EQ(search->BeginNear(kPoiLon, PlaceMap::kLat, 1, -1, 10, 10.0f, 0, ""), 0);
  kxSearchResult_t r;
  ASSERT_EQ(search->GetResult(3, &r), 0);
  // The PUMP lies on street 3, 1 km south of the centre.
  EXPECT_NEAR(r.m_dLat, map->LatitudeOf(3), 1e-6);
  EXPECT_NEAR(r.m_dLon, kPoiLon, 1e-6);
}

// The route runs up the points' column from 1.5 km south to 1 km north of
// the centre.
bool Column(const void*, int32_t, kxDblPoint_t, double,
            std::vector<kxsearch::kxRoutePiece_t>* pieces) {
  // Route pieces use whole units of 1e-5 degree, so the longitude is divided by that and rounded.
  const int32_t x = static_cast<int32_t>(std::lround(EnginePoiPoints::kPoiLon / 1e-5));
  // A degree of latitude is taken as 111.12 km, so 1 km is about 900 units and 1.5 km about 1350.
  const auto y = [](double km) {
    return static_cast<int32_t>(std::lround((PlaceMap::kLat + km / 111.12) / 1e-5));
  };
  // The order of the two ends gives the direction of travel, south to north, and the expected
  // order of results depends on it. The parameters are ignored, so the position and stretch set in
  // the test do not shape this route.
  pieces->push_back({{x, y(-1.5)}, {x, y(1.0)}, 0});
  return true;
}

TEST_F(EnginePoiPoints, AlongTheRouteWithinTheCorridorInRouteOrder) {
  // Has to be installed before BeginAlongRoute, which gets the course of the route from it.
  kxsearch::kxInstallRouteCorridorWalker(&Column);
  struct Filter {
    int32_t value;
    int16_t category, subcategory;
    char name[46];
  };
  // The filters are handed over as an untyped pointer, so the compiler cannot check their layout.
  // The fields take 4 + 2 + 2 + 46 = 54 bytes, and the alignment of value rounds that up to 56.
  static_assert(sizeof(Filter) == 56);
  // PUMP comes first although CAFE is nearer the centre, because the route passes it first.
  // Several filters add up: the third case asks for pumps or diners, but the diners, 2 and 5 km
  // north, lie beyond the route's end at 1 km.
  struct Case {
    std::vector<Filter> filters;
    std::vector<Hit> hits;
  } cases[] = {
      {{{0, -1, -1, ""}}, {kPump, kCafe}},
      {{{0, 0, -1, ""}}, {kCafe}},
      {{{0, 1, 0, ""}, {0, 0, 1, ""}}, {kPump}},
      {{{0, -1, -1, "CA"}}, {kCafe}},
  };
  for (const Case& c : cases) {
    kxAlongRouteParams_t p;
    p.elementIndex = 1;
    p.lon = PlaceMap::kLon;
    p.lat = PlaceMap::kLat;
    // Count and pointer describe the same vector, which lives in cases and so stays valid for the
    // whole search.
    p.filterCount = static_cast<int32_t>(c.filters.size());
    p.filters = c.filters.data();
    p.maximum = 10;
    p.stretch = 10.0f;
    p.around = 0.1f;
    ASSERT_EQ(search->BeginAlongRoute(p), 0);
    EXPECT_EQ(Hits(), c.hits) << c.filters.size() << " " << c.filters[0].category;
  }
}

// The map's media file (named by its configuration) serves the media
// items a point of interest names: the pump names item 4 of file 0.
TEST(EnginePoiMedia, DetailsCarryTheMediaItemsOfTheMapsMediaFiles) {
  // A media file of one group at byte 4 with one entry (data 5 bytes at 6).
  Bytes media;
  // The numbers up to the type name take 4 + 2 + 2 + 4 + 4 + 4 = 20 bytes, so JPEG begins at byte
  // 20 and the length of the text stands at byte 24.
  ce::append_le32(media, 1);
  ce::append_le16(media, 0);
  ce::append_le16(media, 1);   // entries
  ce::append_le32(media, 77);  // group value
  ce::append_le32(media, 5);
  // The data range points back into the header: bytes 6 to 10 are the entry count and the first
  // three bytes of the group value. The file thus needs no separate data block.
  ce::append_le32(media, 6);
  for (char c : std::string("JPEG")) media.push_back(static_cast<uint8_t>(c));
  // The text is preceded by its length, whereas the four letters of the type have neither a length
  // nor a terminator.
  media.push_back(3);
  for (char c : std::string("pic")) media.push_back(static_cast<uint8_t>(c));
  // Declared before the search, so the map is destroyed after it.
  PlaceMap map(PlaceMap::DefaultStreets(), true, std::string(),
               std::vector<kxtest::ImageMember>{{PlaceMap::kMediaMember, media}});
  ASSERT_TRUE(map.Ready());
  kxIPlaceNameFactory* names = kxPlaceNames(map.Handle());
  ASSERT_NE(names, nullptr);
  std::unique_ptr<kxCDbGroupSearch> s(
      kxNewGroupSearch(map.Handle(), names->FirstDatabase(map.Image())));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->BeginByName(1, -1, "", 0), 0);
  kxSearchResult_t r;
  ASSERT_EQ(s->GetResult(3, &r), 0);
  ASSERT_STREQ(r.m_szName, "PUMP");
  kxPoiDetails_t details;
  ASSERT_EQ(names->GetPoiDetails(s.get(), r.m_nId, &details), 0);
  ASSERT_EQ(details.media.size(), 1u);
  // Borrowed from the details, and not touched again after they are filled anew for the cafe.
  kxIMediaItem* item = details.media[0];
  EXPECT_STREQ(item->GetTypeName(), "JPEG");
  EXPECT_STREQ(item->GetText(), "pic");
  // Its data: 5 bytes from byte 6 of the file.
  ASSERT_EQ(item->GetLength(), 5);
  // The item is opened before its data is read and closed afterwards; type, text and length are
  // read here without opening it.
  ASSERT_EQ(item->Open(), 0);
  uint8_t data[8] = {};
  // The buffer holds 8 bytes, but the read stops at the item's own length of 5.
  EXPECT_EQ(item->Read(data, sizeof data), 5);
  EXPECT_EQ(Bytes(data, data + 5), Bytes(media.begin() + 6, media.begin() + 11));
  item->Close();
  // The cafe names no media.
  ASSERT_EQ(s->BeginByName(0, 0, "", 0), 0);
  ASSERT_EQ(s->GetResult(3, &r), 0);
  ASSERT_EQ(names->GetPoiDetails(s.get(), r.m_nId, &details), 0);
  // details still listed the pump's item before this call, so an empty list shows that the media
  // are replaced, not added to.
  EXPECT_TRUE(details.media.empty());
}

}  // namespace
