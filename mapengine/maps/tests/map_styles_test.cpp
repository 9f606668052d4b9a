// A map's style table through the map load: it outlives the configuration
// reader, and an extended map's symbol set takes the map's POI icons, after
// which the map's custom icons are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/catalog/catalog.h"
#include "kx/mapconfig/custom_icons.h"
#include "kx/mapconfig/engineservices.h"
#include "kx/mapconfig/styles.h"
#include "loading_fixture.h"

namespace {

using ld::LoadingTest;

// The place engine's icon side: the POI icon value gives category 1 icon 7.
class IconEngine : public kxIPlaceEngine {
 public:
  struct Categories : kxIPoiCategories {
    void EnsureInitialised() override {}
    int32_t CategoryCount() const override { return 3; }
    int32_t SubCategoryCount(int32_t) const override { return 4; }
  };
  struct Icons : kxICustomIconServices {
    kxIPoiCategories* FindRecordSet(uint16_t) override { return &categories; }
    std::vector<std::pair<int32_t, int32_t>> SymbolPairs(const char*) override { return {}; }
    int32_t RegisterExternalDbs(uint16_t, ConfigFile*) override { return 0; }
    Categories categories;
  };
  // The arguments are recorded before the check for a symbol set, so a call without one would
  // still show in `handed`. The cast relies on the loader passing a kxCMapSymbolSet behind the
  // void pointer.
  bool ParsePoiIcons(const char* text, uint16_t map, int32_t mode, void* symbols) override {
    handed.push_back(std::string(text) + " map " + std::to_string(map) + " mode " +
                     std::to_string(mode));
    if (!symbols) return false;
    static_cast<kxCMapSymbolSet*>(symbols)->SetCategoryIcon(1, 7);
    return true;
  }
  kxICustomIconServices* IconServices() override { return &icons; }
  std::vector<std::string> handed;
  Icons icons;
};

kxtest::Bytes Text(const std::string& s) { return kxtest::Bytes(s.begin(), s.end()); }

// The map is written by hand as extra members because the fixture's MapDesc has no style or POI
// icon keys of its own. The same style text ends both layer lines.
TEST_F(LoadingTest, AnExtendedMapsSymbolSetTakesItsPoiIconsAndOutlivesTheReader) {
  const float box[4] = {0, 10, 0, 10};
  const std::string line = " 20 1 -1 WHITE MEDIUM_CITIES";
  const std::string main =
      kxtest::BuildIni({{"LAYERS", {{"NUMBER", "1"}, {"0", "depth e0" + line}}},
                        {"POI", {{"POI_CONFIG", "epoi.ini"}}},
                        {"COLORS4BITS", {{"ATTR2LINE", "2 5 BLUE MDEPTH_LINE 6 RED RIVER_LINE"}}},
                        {"MAP_INFO", {{"BND_BOX", "0 10 0 10"}}}});
  const std::string poi = kxtest::BuildIni(
      {{"LAYERS", {{"NUMBER", "1"}, {"0", "poi ep0" + line}, {"POI_CAT2ICON", "1 7"}}},
       {"CUSTOM_ICONS", {{"EXT_INIFILE", "none.ini"}, {"ASSOC", "1 3 255 2:17"}}}});
  Write({}, {},
        {{"ext.ini", Text(main)},
         {"epoi.ini", Text(poi)},
         {"e0.lay", ld::LayerHeader(100, 13, box)},
         {"e0.clt", kxtest::Bytes(8, 0)},
         {"ep0.lay", ld::LayerHeader(200, 11, box)},
         {"ep0.clt", kxtest::Bytes(8, 0)}});
  // A failed ASSERT inside Write returns from Write alone, so the test has to stop itself here.
  if (HasFatalFailure()) return;
  // Has to follow Write, which resets `count` to 0 and fills entries from its map list, empty in
  // this test.
  entries[count++].Set("ext.ini", "", ld::kImage);
  IconEngine engine;
  set->SetPlaceEngine(&engine);
  ASSERT_EQ(Load(), kxCMapSet::kLoadOk);  // which releases the configuration reader
  kxMapInfo_t* info = set->Catalog()->GetMapInfo(0);
  ASSERT_NE(info->styleTable, nullptr);
  int32_t codes[4];
  // ATTR2LINE starts with its number of entries, 2, then gives code, colour and symbol for each.
  // MDEPTH_LINE stands with code 5 alone, so one code comes back. The 13 is the record type
  // written in e0's header.
  ASSERT_EQ(info->styleTable->CodesUsingSymbol(13, kxLookupSymbolName("MDEPTH_LINE"), codes, 4), 1);
  EXPECT_EQ(codes[0], 5);
  // One call in the whole load, with the text of POI_CAT2ICON unchanged. The engine then sets icon
  // 7 for category 1, which is read back below.
  EXPECT_EQ(engine.handed, std::vector<std::string>{"1 7 map 0 mode 0"});
  ASSERT_NE(info->symbolTable, nullptr);
  EXPECT_EQ(static_cast<kxCMapSymbolSet*>(info->symbolTable)->IconOfCategory(1, 4), 7);
  // The load read the custom icons of the map's POI group itself.
  ASSERT_NE(info->customIcons, nullptr);
  EXPECT_EQ(static_cast<const kxCCustomIcons*>(info->customIcons)->categories.size(), 3u);
  // The engine is a local object while the map set lives on until TearDown. Unloading first and
  // then clearing the pointer keeps the set from reaching an engine that is gone.
  set->Unload(true);
  set->SetPlaceEngine(nullptr);
}

}  // namespace
