// Custom POI icons from the POI configuration file and from an external
// icon file with its own multimedia data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/configfile.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/custom_icons.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"

namespace {

class Categories : public kxIPoiCategories {
 public:
  void EnsureInitialised() override { ++initialised; }
  int32_t CategoryCount() const override { return static_cast<int32_t>(subs.size()); }
  int32_t SubCategoryCount(int32_t category) const override { return subs[category]; }
  std::vector<int32_t> subs = {2, 0, 5, 1};
  int initialised = 0;
};

class Services : public kxICustomIconServices {
 public:
  kxIPoiCategories* FindRecordSet(uint16_t group) override {
    return group == 4 ? &categories : nullptr;
  }
  std::vector<std::pair<int32_t, int32_t>> SymbolPairs(const char* name) override {
    if (std::string(name) == "FUEL") return {{1, 2}, {3, 255}};
    return {};
  }
  int32_t RegisterExternalDbs(uint16_t group, ConfigFile* file) override {
    registered.push_back(std::to_string(group) + " " + file->GetName());
    return 5;
  }
  Categories categories;
  std::vector<std::string> registered;
};

constexpr int32_t Ref(uint32_t source, uint32_t icon) {
  return static_cast<int32_t>(source << 22 | icon);
}

class CustomIconTest : public kxtest::EngineFilesTest {
 protected:
  // Reads the icons of group 4 from a POI file with these sections.
  kxCCustomIcons Read(const std::vector<kxtest::IniSection>& poi) {
    root.Write("\\Maps\\poi.ini", kxtest::BuildIni(poi));
    ConfigFile cf;
    EXPECT_TRUE(cf.Open("\\Maps\\poi.ini"));
    kxCCustomIcons icons;
    EXPECT_TRUE(kxReadCustomIcons(&icons, &cf, &services, 4));
    return icons;
  }
  kxtest::DeviceRoot root;
  Services services;
};

}  // namespace

TEST_F(CustomIconTest, AssociationsOfThePoiFile) {
  kxCCustomIcons icons = Read({{"CUSTOM_ICONS",
                                {{"ASSOC",
                                  "7  3 255 2:17  3 4 1:9  0 1 5:5  5 255 1:1  4 2 1:1  1 1 abc"
                                  "  1 2 0:3"}}}});
  EXPECT_EQ(services.categories.initialised, 1);
  ASSERT_EQ(icons.categoryCount, 4);
  EXPECT_EQ(icons.categories[2].icon, Ref(2, 17));
  EXPECT_EQ(icons.categories[2].subIcons, (std::vector<int32_t>{-1, -1, -1, Ref(1, 9), -1}));
  EXPECT_EQ(icons.categories[0].subIcons, (std::vector<int32_t>{-1, Ref(0, 3)}));
  // Category 0, category 5 and sub-category 2 of a one-sub-category
  // category are ignored; "abc" is no icon.
  EXPECT_EQ(icons.categories[0].icon, -1);
  EXPECT_EQ(icons.categories[3].icon, -1);
  EXPECT_EQ(icons.categories[3].subIcons, (std::vector<int32_t>{-1}));
  EXPECT_TRUE(services.registered.empty());
}

TEST_F(CustomIconTest, FallbacksAndAbsentKeys) {
  kxCCustomIcons layers =
      Read({{"CUSTOM_ICONS", {{"ASSOC", ""}}}, {"LAYERS", {{"POI_CUSTOMICON", "1 2 255 3:4"}}}});
  EXPECT_EQ(layers.categories[1].icon, Ref(3, 4));

  kxCCustomIcons none = Read({{"LAYERS", {{"NUMBER", "2"}}}});
  for (const auto& c : none.categories) {
    EXPECT_EQ(c.icon, -1);
    for (int32_t s : c.subIcons) EXPECT_EQ(s, -1);
  }

  // A count beyond its entries reads what is there.
  kxCCustomIcons cut = Read({{"CUSTOM_ICONS", {{"ASSOC", "1000000 1 255 1:2 3"}}}});
  EXPECT_EQ(cut.categories[0].icon, Ref(1, 2));
  EXPECT_EQ(cut.categories[2].icon, -1);

  ConfigFile cf;
  ASSERT_TRUE(cf.Open("\\Maps\\poi.ini"));
  kxCCustomIcons icons;
  EXPECT_FALSE(kxReadCustomIcons(&icons, &cf, &services, 3));  // no record set
}

TEST_F(CustomIconTest, SymbolAssociations) {
  kxCCustomIcons icons = Read({{"CUSTOM_ICONS", {{"SYM_ASSOC", "2 FUEL 1:5 NOTHING 1:6"}}}});
  EXPECT_EQ(icons.categories[0].subIcons[1], Ref(1, 5));
  EXPECT_EQ(icons.categories[2].icon, Ref(1, 5));
  EXPECT_EQ(icons.categories[0].icon, -1);
}

TEST_F(CustomIconTest, ExternalFileShiftsItsIconsByItsRegisteredSources) {
  root.Write(
      "\\Maps\\icons\\mine.ini",
      kxtest::BuildIni(
          {{"MULTIMEDIA_DATA", {{"0", "media.mmd"}}},
           {"CUSTOM_ICONS", {{"ASSOC", "2 1 255 2:17 3 1 abc"}, {"SYM_ASSOC", "1 FUEL 0:8"}}}}));
  kxCCustomIcons icons =
      Read({{"CUSTOM_ICONS", {{"EXT_INIFILE", "icons\\mine.ini"}, {"ASSOC", "1 4 255 1:1"}}}});
  EXPECT_EQ(services.registered, (std::vector<std::string>{"4 \\Maps\\icons\\mine.ini"}));
  EXPECT_EQ(icons.categories[0].icon, Ref(7, 17));
  EXPECT_EQ(icons.categories[2].subIcons[0], -1);  // no icon stays none
  EXPECT_EQ(icons.categories[2].icon, Ref(5, 8));
  EXPECT_EQ(icons.categories[3].icon, -1);  // the POI file's ASSOC is not read

  // Without multimedia data the icons keep their sources.
  root.Write("\\Maps\\cust_ico.ini",
             kxtest::BuildIni({{"CUSTOM_ICONS", {{"ASSOC", "1 1 255 2:17"}}}}));
  services.registered.clear();
  kxCCustomIcons plain = Read({{"CUSTOM_ICONS", {{"ASSOC", "1 4 255 1:1"}}}});
  EXPECT_TRUE(services.registered.empty());
  EXPECT_EQ(plain.categories[0].icon, Ref(2, 17));
  EXPECT_EQ(plain.categories[3].icon, -1);
}

TEST_F(CustomIconTest, AnExternalNameLeavingTheFolderIsNotOpened) {
  root.Write("\\outside.ini", kxtest::BuildIni({{"CUSTOM_ICONS", {{"ASSOC", "1 1 255 9:9"}}}}));
  for (const char* name : {"..\\outside.ini", "\\outside.ini", "\\\\host\\share\\x.ini"}) {
    kxCCustomIcons icons =
        Read({{"CUSTOM_ICONS", {{"EXT_INIFILE", name}, {"ASSOC", "1 1 255 1:1"}}}});
    EXPECT_EQ(icons.categories[0].icon, Ref(1, 1)) << name;
  }
}

TEST(CustomIconSet, TargetsAndResult) {
  kxCCustomIcons icons;
  icons.categoryCount = 1;
  icons.categories.resize(1);
  icons.categories[0].subCount = 1;
  icons.categories[0].subIcons = {-1};
  EXPECT_EQ(kxSetCustomIcon(&icons, 1, 1, "3:17", 2), 17);
  EXPECT_EQ(icons.categories[0].subIcons[0], Ref(5, 17));
  EXPECT_EQ(kxSetCustomIcon(&icons, 1, 2, "3:17", 0), -1);
  EXPECT_EQ(kxSetCustomIcon(&icons, 2, 255, "3:17", 0), -1);
  EXPECT_EQ(kxSetCustomIcon(&icons, 1, 1, "none", 2), 0x3FFFFF);
  EXPECT_EQ(icons.categories[0].subIcons[0], -1);
}
