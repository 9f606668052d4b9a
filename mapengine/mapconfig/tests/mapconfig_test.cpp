// One map's configuration: the class chosen by the files, the keys that
// describe the map, layer control, configured file names and layer totals.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kx/view/view_transform.h"
#include "mapset_fixture.h"
#include "text_layer_control.h"

namespace {

using mapset::Sections;

// Sections are gathered in memory with Map or Config and written out by WriteImage, so a test
// calls Open after WriteImage. Open takes a fresh fixture entry on each call; tests that care
// about the number of entries set entryCount back to 0 themselves.
class MapConfigTest : public mapset::MapSetTest {
 protected:
  // A name without a dot gets ".ini", so "two" and "two.ini" open the same map. Create may give
  // null, which reaches the caller as an empty pointer; SetPlace is therefore guarded, and tests
  // check the result where refusal is possible.
  std::unique_ptr<kxCMapConfig> Open(const std::string& file, uint16_t mapIndex = 0) {
    kxMapEntry_t& e = Entry(file.find('.') == std::string::npos ? file + ".ini" : file);
    std::unique_ptr<kxCMapConfig> c(kxCMapConfig::Create(&e, &context));
    if (c) c->SetPlace(mapIndex, 0);
    return c;
  }
  // A map with one basic layer and the given further sections.
  void Map(const std::string& name, Sections extra, const std::string& line = "l0 b0") {
    // LAYERS goes in front of the other sections, with NUMBER as its first key. The layer total
    // test relies on this order when it rewrites configs[name][0].keys[0]. The sections arrive by
    // value, so the caller's own list stays unchanged.
    extra.insert(extra.begin(), {"LAYERS", {{"NUMBER", "1"}, {"0", line}}});
    Config(name, extra);
  }
};

TEST_F(MapConfigTest, ClassFollowsTheLayerLinesOrTheCommonFormat) {
  Map("two", {});
  // A third word on the layer line is enough to choose the extended class; the two words "l0 b0"
  // above give the plain one.
  Map("three", {}, "l0 b0 20");
  // The line has only two words, so an extended result for this map can come only from the common
  // format and the unit set in the context.
  Map("common", {{"COMMON_INI_FORMAT", {{"USE_COMMON_INI_FORMAT", "yes"}}}}, "l0 b0");
  Config("nolayers", {{"LAYERS", {{"NUMBER", "0"}}}});
  Config("poionly", {{"LAYERS", {{"NUMBER", "0"}}}, {"POI", {{"POI_CONFIG", "p.ini"}}}});
  // NUMBER says 2 though a single line is written. The layer count of 2 expected below therefore
  // comes from the key, not from counting lines.
  Config("p", {{"LAYERS", {{"NUMBER", "2"}, {"0", "a b 1 1 1"}}}});
  WriteImage();
  EXPECT_EQ(Open("two")->IsExtended(), 0);
  EXPECT_EQ(Open("three")->IsExtended(), 1);
  EXPECT_EQ(Open("nolayers"), nullptr);
  EXPECT_EQ(Open("missing.ini"), nullptr);
  auto poi = Open("poionly.ini");  // configured from the POI file's first line
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(poi->IsExtended(), 1);
  EXPECT_EQ(poi->LayerCount(), 2);
  EXPECT_EQ(poi->MainLayerCount(), 0);
  // The POI layers are numbered after the map's own. With no layers of its own the first POI layer
  // has index 0.
  EXPECT_EQ(poi->PoiIndex(), 0);
  struct {
    int32_t onUnit;
    int32_t extended;  // -1: no object
  } units[] = {{0, 0}, {1, 1}, {2, -1}};
  for (auto u : units) {
    // The unit has to be in the context before Open, since the class is chosen while the object is
    // created. The same file then gives the plain class, the extended class or no object.
    context.onUnit = u.onUnit;
    auto c = Open("common.ini");
    if (u.extended < 0) {
      EXPECT_EQ(c, nullptr);
      continue;
    }
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->IsExtended(), u.extended);
    EXPECT_EQ(c->CommonFormat(), 1);
  }
}

// Versions are held in thousandths: "12.5" reads as 12500 and "2.07" as 2070. The first box is
// written with its last two numbers descending, 40 30, and is read back as 30 40. Without MAP_NAME
// the name is BASE_MAP, or ADD_MAP# followed by the map's index. IS_ADD alone gives role 1, while
// the iso case, which also sets it, reads as role 2.
TEST_F(MapConfigTest, MapInformationKeys) {
  struct Case {
    const char* file;
    uint16_t mapIndex;
    Sections info;
    const char* name;
    int16_t version;
    double box[4];
    uint8_t role;
    int16_t notices;
  } cases[] = {
      {"base",
       0,
       {{"MAP_INFO", {{"BND_BOX", "10 20 40 30"}, {"VERSION", "12.5"}}}},
       "BASE_MAP",
       12500,
       {10, 20, 30, 40},
       0,
       0},
      {"add",
       2,
       {{"MAP_INFO", {{"BND_BOX", "1 2 3 4"}, {"VERSION", "2.07"}, {"IS_ADD", "1"}}},
        {"COPYRIGHT", {{"1", "(c) one"}, {"3", "(c) three"}}}},
       "ADD_MAP#2",
       2070,
       {1, 2, 3, 4},
       1,
       1},
      {"named",
       1,
       {{"MAP_INFO", {{"BND_BOX", "1 2 3 4"}, {"VERSION", "3"}, {"MAP_NAME", "Alps"}}}},
       "Alps",
       3000,
       {1, 2, 3, 4},
       2,
       0},
      {"iso",
       1,
       {{"MAP_INFO",
         {{"BND_BOX", "0 1 0 1"},
          {"VERSION", "3.156"},
          {"IS_ADD", "1"},
          {"MAPTYPE", "ISO_MAP"},
          {"START_SCALE", "5000"},
          {"REGION", "2 0.5 0.5 0.75"}}}},
       "ADD_MAP#1",
       3156,
       {0, 1, 0, 1},
       2,
       0},
  };
  for (const Case& c : cases) Map(c.file, c.info);
  Map("nobox", {{"MAP_INFO", {{"MAP_NAME", "x"}}}});
  WriteImage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The index matters here: it supplies the 2 in "ADD_MAP#2", and the case at index 0 without
    // IS_ADD gets role 0 where "named" at index 1 gets role 2.
    auto map = Open(std::string(c.file) + ".ini", c.mapIndex);
    ASSERT_NE(map, nullptr);
    kxMapInfo_t info;
    ASSERT_TRUE(map->ReadMapInfo(&info));
    EXPECT_STREQ(info.mapName, c.name);
    EXPECT_EQ(info.header.versionNumber, c.version);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(info.bounds[i], c.box[i]);
    EXPECT_EQ(info.role, c.role);
    EXPECT_EQ(info.header.noticeCount, c.notices);  // stops at the first empty key
    // A region record comes with role 2 even when no REGION key is written, as in the "named"
    // case.
    EXPECT_EQ(info.region != nullptr, c.role == 2);
  }
  auto iso = Open("iso.ini", 1);
  kxMapInfo_t info;
  ASSERT_TRUE(iso->ReadMapInfo(&info));
  EXPECT_EQ(info.mapKind, 5);
  ASSERT_NE(info.region, nullptr);
  EXPECT_EQ(info.region->startScale, 5000.0);
  // The leading 2 of REGION counts points of two numbers each, so four values are expected
  // although only three are written.
  EXPECT_EQ(info.region->points, (std::vector<double>{0.5, 0.5, 0.75, 0.0}));  // missing reads 0
  kxMapInfo_t partial;
  // Without BND_BOX the read fails, but it does not roll back what it has already stored; a caller
  // must not take a filled name as a sign of success.
  EXPECT_FALSE(Open("nobox.ini")->ReadMapInfo(&partial));
  EXPECT_STREQ(partial.mapName, "x");  // written before the box stays written
}

TEST_F(MapConfigTest, ShieldsSearchGroupsAndLists) {
  Map("m", {{"MAP_INFO", {{"BND_BOX", "0 1 0 1"}}},
            {"DYNA_LBLS_ACLV_INFO", {{"HIGHWAY_SHIELDS", "3 10 MEDIUM_CITIES 20 park_area 30"}}},
            {"GROUPS", {{"ADDRESS_GROUP", "4"}}},
            {"L", {{"PAIRS", "9 1 2 3"}, {"PLAIN", "7 8"}}}});
  Map("s", {{"MAP_INFO", {{"BND_BOX", "0 1 0 1"}}},
            {"GROUPS", {{"SEARCH_GROUPS", "3, 5"}, {"ADDRESS_GROUP", "5"}}}});
  WriteImage();
  auto m = Open("m.ini");
  // This map has no SEARCH_GROUPS key, so its list is built from the group records. Its groups
  // start at 1, and only group 2 is given a database reference below, so the list holds 2 - 1 = 1.
  m->SetGroups(1, 3);
  kxGroupInfo_t groups[4];
  groups[2].dbRef = 7;
  kxMapInfo_t info;
  ASSERT_TRUE(m->ReadMapInfo(&info, groups));
  ASSERT_EQ(info.shields.size(), 3u);  // the third pair has no name: symbol 0
  EXPECT_EQ(info.shields[0].number, 10);
  EXPECT_EQ(info.shields[0].symbol, 14);
  EXPECT_EQ(info.shields[1].symbol, 0);
  EXPECT_EQ(info.shields[2].number, 30);
  ASSERT_NE(info.searchGroups, nullptr);
  EXPECT_EQ(info.searchGroups->groups, (std::vector<uint16_t>{1}));  // relative to the first
  // The configured address group is kept as written, although 4 is not in the list {1}. It is
  // dropped only when the list is empty, as the next read shows.
  EXPECT_EQ(info.addressGroup, 4);
  kxMapInfo_t none;
  ASSERT_TRUE(m->ReadMapInfo(&none));
  EXPECT_TRUE(none.searchGroups->groups.empty());
  EXPECT_EQ(none.addressGroup, -1);  // an empty list has no address group
  kxMapInfo_t listed;
  // Configured search groups need no group records, and their numbers are taken as they stand, not
  // made relative to a first group.
  ASSERT_TRUE(Open("s.ini")->ReadMapInfo(&listed));
  EXPECT_EQ(listed.searchGroups->groups, (std::vector<uint16_t>{3, 5}));
  EXPECT_EQ(listed.addressGroup, 5);

  int16_t buffer[4];
  std::vector<int16_t> list;
  EXPECT_EQ(m->ReadList(m->MainFile(), "L", "PAIRS", nullptr, 5, -1,
                        kxCMapConfig::kListCounted | kxCMapConfig::kListPairs |
                            kxCMapConfig::kListNumberPairs,
                        &list),
            2);  // a count of 9 clamped to 5; only two pairs written
  // Five pairs always fill ten values. The second pair has only its first number, 3, yet it counts
  // towards the result of 2, and the fill value -1 completes it.
  EXPECT_EQ(list, (std::vector<int16_t>{1, 2, 3, -1, -1, -1, -1, -1, -1, -1}));
  // Without the flags there is no leading count, so 7 is itself a value. The result is the two
  // numbers found, and the fill value 9 takes the rest of the buffer.
  EXPECT_EQ(m->ReadList(m->MainFile(), "L", "PLAIN", buffer, 4, 9, 0, nullptr), 2);
  EXPECT_EQ(std::vector<int16_t>(buffer, buffer + 4), (std::vector<int16_t>{7, 8, 9, 9}));
  // The list still holds ten values from the first call, so this shows that a missing key empties
  // it instead of leaving old values behind.
  EXPECT_EQ(m->ReadList(m->MainFile(), "L", "NONE", nullptr, 4, 0, 1, &list), 0);
  EXPECT_TRUE(list.empty());
}

TEST_F(MapConfigTest, ExtentsZoomRangeAndTransform) {
  Map("m",
      {{"LIMITRECTANGLE", {{"BOUNDRECT", "1 2 3"}}},
       {"TRANSFORMCOORD",
        {{"INITIAL_CENTER", "1 2 3 4"}, {"MINMAXNATIVEZOOM", "5000000"}, {"METRICINFO", "1e5"}}}});
  Map("four", {{"TRANSFORMCOORD", {{"TRANSFORM", "4 0 0 0 0 1 1 1 1 2 2 2 2 3 3 3 3"}}}});
  Map("plain", {});
  WriteImage();
  auto m = Open("m.ini"), plain = Open("plain.ini");
  // The nines differ from both the written numbers and the 0 read for a missing one, so a value
  // left unset would show.
  double r[4] = {9, 9, 9, 9};
  ASSERT_TRUE(m->GetBoundRect(r));
  EXPECT_EQ(r[2], 3.0);
  EXPECT_EQ(r[3], 0.0);  // missing number
  double untouched[4] = {9, 9, 9, 9};
  EXPECT_FALSE(plain->GetBoundRect(untouched));
  EXPECT_EQ(untouched[0], 9.0);
  plain->GetInitialExtent(r);
  EXPECT_EQ(r[0], -180.0);
  EXPECT_EQ(r[3], 90.0);
  double z[2];
  m->GetNativeZoomRange(z);
  EXPECT_EQ(z[0], 5000000.0);
  // The built-in range replaces a missing key as a whole, not a missing number: the key with one
  // number gives 0 as its second value, not the default 10.
  EXPECT_EQ(z[1], 0.0);
  plain->GetNativeZoomRange(z);
  EXPECT_EQ(z[0], 20000000.0);
  EXPECT_EQ(z[1], 10.0);
  double metres;
  plain->GetMetersPerDegree(&metres);
  EXPECT_EQ(metres, 111111.111111);
  // Four configured points of four numbers each give no transform, and the built-in points do not
  // step in for them. They are used when the key is absent, as for the plain map.
  EXPECT_EQ(Open("four.ini")->CreateTransform(), nullptr);
  std::unique_ptr<kxCViewTransform> builtIn(plain->CreateTransform());
  ASSERT_NE(builtIn, nullptr);  // the built-in three points fit
  EXPECT_TRUE(builtIn->valid);
}

TEST_F(MapConfigTest, LayerControlStopsAtTheFirstMissingMap) {
  Map("one", {{"LAYER_CTRL", {{"NUM_MAPS", "2"}, {"SCREEN_CENTER_REF", "5"}, {"MAP0", "a"}}}});
  // MAP1 stands before MAP0 in the file. The plain search finds both, while the scrambled one has
  // already passed MAP1 when it reaches MAP0, so its list ends with one entry.
  Map("rev", {{"LAYER_CTRL", {{"NUM_MAPS", "2"}, {"MAP1", "b"}, {"MAP0", "a"}}}});
  Map("none", {});
  // A refused entry ends the list; one refused first leaves no list.
  Map("stop",
      {{"LAYER_CTRL", {{"NUM_MAPS", "3"}, {"MAP0", "a"}, {"MAP1", "refuse"}, {"MAP2", "c"}}}});
  Map("bad", {{"LAYER_CTRL", {{"NUM_MAPS", "1"}, {"MAP0", "refuse"}}}});
  for (bool scramble : {false, true}) {
    SCOPED_TRACE(scramble);
    scrambled = scramble;
    // The image and the path table of the previous round have to go before the same maps are
    // written again in the other form.
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    WriteImage();
    TextLayerControl array;
    kxMapInfo_t info;
    EXPECT_EQ(Open("one.ini", 3)->ReadLayerControl(&array, &info), 1);
    EXPECT_EQ(Open("none.ini")->ReadLayerControl(&array, nullptr), 1);
    EXPECT_EQ(Open("rev.ini", 4)->ReadLayerControl(&array, nullptr), 1);
    EXPECT_EQ(Open("stop.ini", 5)->ReadLayerControl(&array, nullptr), 1);
    // A refused first entry, like a missing section, still returns 1. The return value does not
    // tell whether a list was made; the lists for indices 3, 4 and 5 only, checked below, do.
    EXPECT_EQ(Open("bad.ini", 6)->ReadLayerControl(&array, nullptr), 1);
    ASSERT_EQ(array.lists.size(), 3u);
    EXPECT_EQ(array.maps, (std::vector<uint16_t>{3, 4, 5}));
    EXPECT_EQ(array.At(0)->entries, std::vector<std::string>{"a"});
    // The capacity comes from NUM_MAPS, not from the entries found: it stays 2 although only MAP0
    // is there.
    EXPECT_EQ(array.At(0)->capacity, 2);
    EXPECT_EQ(array.At(0)->info, &info);
    EXPECT_TRUE(array.At(0)->screenCentre);
    EXPECT_FALSE(array.At(1)->screenCentre);
    // The scrambled search for MAP1 goes on after MAP0 and never wraps.
    EXPECT_EQ(array.At(1)->entries.size(), scramble ? 1u : 2u);
    EXPECT_EQ(array.At(2)->entries, std::vector<std::string>{"a"});
    entryCount = 0;
  }
}

TEST_F(MapConfigTest, NoticesFillTheSetsNineLines) {
  Map("a", {{"COPYRIGHT", {{"1", "first line of the notice, cut"}, {"2", "two"}}}});
  WriteImage();
  kxNoticeList_t notices;
  // Eight of the nine lines are taken, so the first notice fills the last one and the second is
  // dropped without the count passing 9.
  notices.count = 8;
  Open("a.ini")->AppendNotices(&notices);
  EXPECT_EQ(notices.count, 9);
  EXPECT_STREQ(notices.lines[8], "first line of the notic");  // 23 characters
}

// Only a whole ".." component is refused, wherever it stands, so "..." passes as an ordinary name.
// A drive is cut off and what remains starts at the root, even for "C:poi.ini", which has no
// backslash after the colon.
TEST(ConfiguredNames, DotDotAndUncRefusedDrivesStayUnderTheRoot) {
  struct {
    const char* value;
    bool ok;
    const char* out;
  } cases[] = {
      {"poi.ini", true, "poi.ini"},
      {"sub\\poi.ini", true, "sub\\poi.ini"},
      {"\\Maps\\poi.ini", true, "\\Maps\\poi.ini"},
      {"C:\\Maps\\poi.ini", true, "\\Maps\\poi.ini"},
      {"C:poi.ini", true, "\\poi.ini"},
      {"..\\poi.ini", false, ""},
      {"sub/../../poi.ini", false, ""},
      {"C:\\..\\x", false, ""},
      {"\\\\server\\share\\poi.ini", false, ""},
      {"//server/share", false, ""},
      {"...\\poi.ini", true, "...\\poi.ini"},
  };
  for (auto c : cases) {
    // The junk shows that a refused name empties the output, so a caller cannot go on with an old
    // value.
    std::string out = "junk";
    EXPECT_EQ(kxCheckConfiguredName(c.value, out), c.ok) << c.value;
    EXPECT_EQ(out, c.out) << c.value;
  }
}

TEST_F(MapConfigTest, RefusedNamesOpenNothing) {
  Map("escape", {{"POI", {{"POI_CONFIG", "..\\p.ini"}}}, {"PACK_LAYS", {{"UNPACK_TBL", "..\\t"}}}});
  Map("unc", {{"POI", {{"POI_CONFIG", "\\\\srv\\p.ini"}}}});
  Map("drive", {{"POI", {{"POI_CONFIG", "C:\\p.ini"}}}});
  Map("common", {{"COMMON_INI_FORMAT",
                  {{"USE_COMMON_INI_FORMAT", "1"}, {"PC_INI_FILE_REF", "..\\..\\p.ini"}}}});
  Map("packs", {{"PACK_LAYS", {{"0", "\\\\srv\\t.tbl 1 0"}}}});
  Config("p", {{"LAYERS", {{"NUMBER", "2"}, {"0", "a b"}, {"1", "c d"}}}});
  WriteImage();
  for (const char* name : {"escape.ini", "unc.ini"}) {
    auto c = Open(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->PoiFile(), nullptr) << name;
    // A refused POI name does not refuse the map: it opens with its own single layer and without
    // the two from p.ini.
    EXPECT_EQ(c->LayerCount(), 1) << name;
  }
  // A map outside any image: the drive goes, the name stays under the root.
  root.Write("\\Maps\\loose.ini", kxtest::BuildIni({{"LAYERS", {{"NUMBER", "1"}, {"0", "l0 b0"}}},
                                                    {"POI", {{"POI_CONFIG", "C:\\Data\\p.ini"}}}}));
  root.Write("\\Data\\p.ini", kxtest::BuildIni(configs["p"]));
  kxMapEntry_t& loose = Entry("loose.ini");
  loose.Set("loose.ini", "\\Maps", "");
  std::unique_ptr<kxCMapConfig> drive(kxCMapConfig::Create(&loose, &context));
  ASSERT_NE(drive, nullptr);
  ASSERT_NE(drive->PoiFile(), nullptr);
  EXPECT_STREQ(drive->PoiFile()->GetName(), "\\\\.\\|\\Data\\p.ini");
  // One layer of its own and two from the POI file, which shows that the file was really read and
  // not just named.
  EXPECT_EQ(drive->LayerCount(), 3);
  root.Write("\\Maps\\up.ini", kxtest::BuildIni({{"LAYERS", {{"NUMBER", "1"}, {"0", "l0 b0"}}},
                                                 {"POI", {{"POI_CONFIG", "..\\Data\\p.ini"}}}}));
  kxMapEntry_t& up = Entry("up.ini");
  up.Set("up.ini", "\\Maps", "");
  std::unique_ptr<kxCMapConfig> upMap(kxCMapConfig::Create(&up, &context));
  ASSERT_NE(upMap, nullptr);
  EXPECT_EQ(upMap->PoiFile(), nullptr);  // the file exists, but outside the map's folder
  // The map opens although its reference is refused; only the layer data file is absent.
  EXPECT_EQ(Open("common.ini")->LayerDataFile(), nullptr);
  kxLayerInfo_t layers[1];
  kxCUnpackTableRegistry registry;
  EXPECT_FALSE(Open("escape.ini")->ApplyUnpackTables(layers, nullptr, &registry));
  EXPECT_FALSE(Open("packs.ini")->ApplyUnpackTables(layers, nullptr, &registry));
  EXPECT_EQ(registry.Count(), 0);
  auto c = Open("drive.ini");
  EXPECT_EQ(c->ResolvePath("x\\m.ini", "..\\t"), "");
  // A leading backslash means the folder of the referring file, here x. A name with a drive loses
  // the drive and is not joined to that folder, as the next line shows.
  EXPECT_EQ(c->ResolvePath("x\\m.ini", "\\t.tbl"), "x\\t.tbl");
  EXPECT_EQ(c->ResolvePath("x\\m.ini", "D:\\t.tbl"), "\\t.tbl");
}

TEST_F(MapConfigTest, LayerTotalsBeyondSixteenBitsFail) {
  Map("big", {}, "l0 b0");
  // This is the NUMBER key of LAYERS, which Map puts first. 40,000 fits sixteen unsigned bits by
  // itself; the 30,000 of the POI file take the sum past 65,535.
  configs["big"][0].keys[0].second = "40000";
  configs["big"].push_back({"POI", {{"POI_CONFIG", "bigpoi.ini"}}});
  Config("bigpoi", {{"LAYERS", {{"NUMBER", "30000"}, {"0", "p q"}}}});
  Map("huge", {}, "l0 b0");
  configs["huge"][0].keys[0].second = "70000";
  Map("half", {}, "l0 b0");
  configs["half"][0].keys[0].second = "40000";
  WriteImage();
  EXPECT_EQ(Open("big.ini"), nullptr);   // 70,000 layers with its POI file
  EXPECT_EQ(Open("huge.ini"), nullptr);  // would read as 4,464
  // Restarting the entries leaves the reader just the two half maps. Each one is valid alone, but
  // together they make 80,000 layers, so the limit is met in the sum over maps. The reader then
  // reports no maps and no layers, not a partial total.
  entryCount = 0;
  Entry("half.ini");
  Entry("half.ini");
  kxCMapInfoReader reader(entries, entryCount, &context);
  EXPECT_TRUE(reader.Overflowed());
  EXPECT_EQ(reader.MapCount(), 0);
  EXPECT_EQ(reader.LayerTotal(), 0);
  // Cutting the count to 1 keeps the first entry and drops the second. The total of 40,000 is
  // above the signed sixteen-bit maximum of 32,767, so it also guards against a signed reading.
  entryCount = 1;
  kxCMapInfoReader one(entries, entryCount, &context);
  EXPECT_EQ(one.LayerTotal(), 40000);
}

}  // namespace
