// Map source configuration: kinds and their placement, traffic and extra
// data images, override images, map lists from images and ini files, and
// the language agreement.
#include "kx/maps/mapsource.h"

#include <string>
#include <vector>

#include "kx/configfile.h"
#include "kx/vfs.h"
#include "kxtest/mapfiles.h"
#include "maps_fixture.h"

namespace {

using kxtest::BuildIni;

class MapSource : public MapsTest {
 protected:
  // Kinds are given in list order, so one comparison checks both how a path was classified and
  // where it was placed.
  std::vector<int32_t> Kinds(kxCMapSourceConfig& c) {
    std::vector<int32_t> k;
    for (int32_t i = 0; i < c.GetSourceCount(); ++i) k.push_back(c.GetSource(i)->kind);
    return k;
  }
  // "name@image" or "dir|name" for each entry.
  std::vector<std::string> Entries(kxCMapSourceConfig& c) {
    std::vector<std::string> e;
    for (int32_t i = 0; i < c.GetEntryCount(); ++i) {
      kxLayerFileEntry_t* x = c.GetEntry(i);
      // Checked for every caller: an entry's index is its position in the list, which the lookups
      // by layer number depend on.
      EXPECT_EQ(x->index, i);
      // An entry from an image has an image path and a member name; one from a loose ini file has
      // a directory instead.
      if (!x->imagePath.IsEmpty())
        e.push_back(std::string(x->fileName.c_str()) + "@" + x->imagePath.c_str());
      else
        e.push_back(std::string(x->directory.c_str()) + "|" + x->fileName.c_str());
    }
    return e;
  }
  // Each key is a language number and each value a map list: a count followed by that many names,
  // or a single name in base_map.ini.
  static std::string Languages(std::vector<std::pair<std::string, std::string>> keys) {
    return BuildIni({{"LANGUAGE2MAPINI", keys}});
  }
};

TEST_F(MapSource, KindsAndPlacementFollowTheEndingAndTheFirstSource) {
  // Kind 1 is the base map, 2 an area, 3 a city and 4 an ".lgt" source. In the second case
  // "base.dat" arrives with "base.mgi" already first: the old base turns into kind 2 in place and
  // the new one goes to the end, giving 2, 2, 3, 1.
  struct Case {
    const char* legend;
    std::vector<const char*> paths;
    std::vector<bool> results;
    std::vector<int32_t> kinds;
  } cases[] = {
      {"base, area, city", {"base.mgi", "area.imi", "city.poi"}, {true, true, true}, {1, 2, 3}},
      {"a further base map demotes the first",
       {"base.mgi", "area.imi", "city.poi", "base.dat"},
       {true, true, true, true},
       {2, 2, 3, 1}},
      {"a base map after an area is appended", {"x.poi", "base.mgi"}, {true, true}, {3, 1}},
      {"a first imi is a base map", {"area.IMI", "more.lgt"}, {true, true}, {1, 4}},
      {"four characters are refused, five are a map list", {".ini", "a.ini"}, {false, true}, {1}},
      {"unknown endings are refused", {"maps.rmp", "x.txt"}, {false, false}, {}},
      {"extra data is not a source", {"base.mgi", "roads.HTR"}, {true, true}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    kxCMapSourceConfig config;
    // None of these files exist, so the answers here come from the path's ending and the sources
    // added before it.
    for (size_t i = 0; i < c.paths.size(); ++i)
      EXPECT_EQ(config.AddSource(c.paths[i]), c.results[i]) << c.paths[i];
    // A refused path leaves no source, so `kinds` can be shorter than `paths`.
    EXPECT_EQ(Kinds(config), c.kinds);
  }
  kxCMapSourceConfig config;
  config.AddSource("a.ini");
  EXPECT_TRUE(config.GetSource(0)->mapList);
  config.AddSource("roads.htr");
  // An extra data path is accepted but kept in a list of its own, so it never shows among the
  // sources.
  ASSERT_EQ(config.GetExtraPathCount(), 1);
  EXPECT_STREQ(config.GetExtraPath(0), "roads.htr");
  config.Resolve();
  EXPECT_FALSE(config.AddSource("late.mgi"));  // frozen once resolved
}

TEST_F(MapSource, OnlyTheFirstTrafficImageWithItsMarkerIsUsable) {
  // Mounted before AddSource(), which looks for the marker member "tr_img.ini" inside the image.
  // Both a.trf and b.trf have it, so b is refused later for being second and not for lacking the
  // marker.
  ASSERT_GE(MountImage("\\Maps\\a.trf", {{"tr_img.ini", "[X]\r\n"}}), 0);
  ASSERT_GE(MountImage("\\Maps\\b.trf", {{"tr_img.ini", "[X]\r\n"}}), 0);
  ASSERT_GE(MountImage("\\Maps\\c.trf", {{"other.ini", "[X]\r\n"}}), 0);
  kxCMapSourceConfig first;
  EXPECT_TRUE(first.AddSource("\\Maps\\a.trf"));
  EXPECT_TRUE(first.HasTrafficImage());
  EXPECT_EQ(first.GetSourceCount(), 0);
  EXPECT_FALSE(first.AddSource("\\Maps\\b.trf"));
  // The second image does not just fail: its path replaces the first one and the traffic image
  // counts as unusable from then on.
  EXPECT_FALSE(first.HasTrafficImage());
  EXPECT_STREQ(first.GetTrafficImagePath(), "\\Maps\\b.trf");
  // A fresh configuration, so that c.trf is the first traffic image and only the absent marker can
  // refuse it.
  kxCMapSourceConfig noMarker;
  EXPECT_FALSE(noMarker.AddSource("\\Maps\\c.trf"));
  EXPECT_FALSE(noMarker.HasTrafficImage());
}

TEST_F(MapSource, AnOverrideImageIsSearchedFirstAndGivesNoEntries) {
  ASSERT_GE(
      MountImage("\\Maps\\area.imi",
                 {{"add_maps.cfg", "2 a.ini b.ini"}, {"a.ini", "in area"}, {"b.ini", "in area"}}),
      0);
  ASSERT_GE(MountImage("\\Maps\\area.cic", {{"a.ini", "in override"}}), 0);
  kxCMapSourceConfig config;
  ASSERT_TRUE(config.AddSource("\\Maps\\area.imi"));
  ASSERT_TRUE(config.AddSource("\\Maps\\area.cic"));
  // Entries can be read without an explicit Resolve(). Both names belong to area.imi although
  // area.cic also holds an "a.ini", and the override adds no source either.
  EXPECT_EQ(Entries(config),
            (std::vector<std::string>{"a.ini@\\Maps\\area.imi", "b.ini@\\Maps\\area.imi"}));
  EXPECT_EQ(Kinds(config), (std::vector<int32_t>{1}));
  // Opens a member by the area image's path only, so the result shows which image really served
  // it.
  auto read = [](const char* member) {
    char path[kxInImagePathSize];
    EXPECT_TRUE(ImagePath::Build("\\Maps\\area.imi", member, path));
    kxCEngineFile f;
    char text[32] = {};
    if (kxCEngineFile::Register(path, &f) && kxCEngineFile::Open(&f)) {
      kxCEngineFile::Read(&f, sizeof(text) - 1, text);
      kxCEngineFile::Close(&f);
    }
    return std::string(text);
  };
  // The override has this member and wins; it has no "b.ini", so that one falls through to the
  // area image.
  EXPECT_EQ(read("a.ini"), "in override");
  EXPECT_EQ(read("b.ini"), "in area");
}

TEST_F(MapSource, MapListsComeFromTheLanguageTheCfgFileOrTheFirstValue) {
  // The order of preference is the language's value in add_maps.ini, then add_maps.cfg, then the
  // first value by key: "7" comes before "9" although it is written after it. A count is an upper
  // limit: "3 a.ini b.ini" ends at the line break, so "c.ini" is not taken. An image with
  // "lay_info.ini" uses base_map.ini instead, or else lists lay_info.ini itself.
  struct Case {
    const char* legend;
    std::vector<std::pair<std::string, std::string>> members;
    int32_t language;
    std::vector<std::string> entries;
  } cases[] = {
      {"the language's value",
       {{"add_maps.ini", Languages({{"7", "1 de.ini"}, {"40", "2 en.ini en2.ini"}})},
        {"add_maps.cfg", "1 cfg.ini"}},
       40,
       {"en.ini@\\M\\x.imi", "en2.ini@\\M\\x.imi"}},
      {"cfg when the language has no value; cut at its line end, at its end",
       {{"add_maps.ini", Languages({{"7", "1 de.ini"}})},
        {"add_maps.cfg", "3 a.ini b.ini\r\nc.ini"}},
       40,
       {"a.ini@\\M\\x.imi", "b.ini@\\M\\x.imi"}},
      {"the first value by key without a cfg file",
       {{"add_maps.ini", Languages({{"9", "1 nine.ini"}, {"7", "1 seven.ini"}})}},
       40,
       {"seven.ini@\\M\\x.imi"}},
      {"nothing at all", {{"other.ini", "[X]\r\n"}}, 40, {}},
      {"a count of 0", {{"add_maps.cfg", "0 a.ini"}}, 40, {}},
      {"words leaving the image are skipped",
       {{"add_maps.cfg", "4 ..\\up.ini ok.ini \\root.ini c:x.ini"}},
       40,
       {"ok.ini@\\M\\x.imi"}},
      {"a base map by the language of base_map.ini",
       {{"lay_info.ini", "[X]\r\n"}, {"base_map.ini", Languages({{"7", "seven.ini"}})}},
       7,
       {"seven.ini@\\M\\x.imi"}},
      {"a base map without base_map.ini",
       {{"lay_info.ini", "[X]\r\n"}},
       7,
       {"lay_info.ini@\\M\\x.imi"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_GE(MountImage("\\M\\x.imi", c.members), 0);
    kxCMapSourceConfig config;
    // Comes before the entries are read, because the language decides which value of the ini
    // section supplies the map list.
    config.SetLanguage(c.language);
    ASSERT_TRUE(config.AddSource("\\M\\x.imi"));
    EXPECT_EQ(Entries(config), c.entries);
    kxMapSource_t* s = config.GetSource(0);
    EXPECT_EQ(s->GetLayerCount(), static_cast<int32_t>(c.entries.size()));
    // Holds for an empty list too: the first source starts at 0 even when it has no layers.
    EXPECT_EQ(s->GetFirstLayer(), 0);
    // With no entries there is no layer 0 to look up.
    if (!c.entries.empty()) {
      EXPECT_EQ(config.FindSourceOfLayer(0), s);
    }
    // Each case builds its own image under the same path, so the old mount has to go before the
    // next one is made.
    ImageMount::Shutdown();
  }
}

TEST_F(MapSource, AScrambledAddMapsFileGivesTheMapListButOnlyLanguage40) {
  std::vector<uint8_t> dat;
  // The scrambled file carries values for both 7 and 40, so the single language found below is not
  // due to the input.
  ASSERT_TRUE(
      kxBuildScrambledConfig({{"LANGUAGE2MAPINI", {{"7", "1 de.ini"}, {"40", "1 en.ini"}}}}, dat));
  std::vector<kxtest::ImageMember> members = {{"add_maps.dat", dat}};
  root.Write("\\M\\s.imi", kxtest::BuildMapImage(members));
  ASSERT_GE(ImageMount::Mount("\\M\\s.imi"), 0);
  kxCMapSourceConfig config;
  ASSERT_TRUE(config.AddSource("\\M\\s.imi"));
  // Languages come only from a listed ini section: [40].
  EXPECT_EQ(config.GetSource(0)->GetLanguageCount(), 1);
  EXPECT_EQ(config.GetSource(0)->GetLanguages()[0], 40);
  // No language was set, so the default of 40 chooses the value.
  EXPECT_EQ(Entries(config), (std::vector<std::string>{"en.ini@\\M\\s.imi"}));
}

TEST_F(MapSource, AMapListIniNamesItselfAndItsReferencesInsideItsFolder) {
  // Key "5" is absent, so "after.ini" is never read, while a refused name does not stop the list:
  // key "3" is still taken after "..\evil.ini" was skipped. A leading backslash still lands in
  // \Maps\, the drive path loses its "C:" and keeps its own folder, and the 300-character name is
  // dropped.
  root.Write("\\Maps\\list.ini", BuildIni({{"ADD_MAPS_REF",
                                            {{"0", "sub\\x.ini"},
                                             {"1", "\\y.ini"},
                                             {"2", "..\\evil.ini"},
                                             {"3", "C:\\Other\\z.ini"},
                                             {"4", std::string(300, 'a')},
                                             {"6", "after.ini"}}}}));
  kxCMapSourceConfig config;
  ASSERT_TRUE(config.AddSource("\\Maps\\list.ini"));
  EXPECT_EQ(Entries(config), (std::vector<std::string>{"\\Maps\\|list.ini", "\\Maps\\sub\\|x.ini",
                                                       "\\Maps\\|y.ini", "\\Other\\|z.ini"}));
  // The list file itself plus three accepted references.
  EXPECT_EQ(config.GetSource(0)->GetLayerCount(), 4);
  EXPECT_EQ(config.GetSource(0)->GetLayer(3)->index, 3);
  // Four layers have the numbers 0 to 3, and one past the end answers null.
  EXPECT_EQ(config.GetSource(0)->GetLayer(4), nullptr);
}

TEST_F(MapSource, AMapListAfterAnImageBaseMapContributesNothing) {
  // A first source that is an image and a base map; that is what silences the reference list added
  // after it.
  ASSERT_GE(MountImage("\\Maps\\base.mgi", {{"lay_info.ini", "[X]\r\n"}}), 0);
  root.Write("\\Maps\\list.ini", BuildIni({{"ADD_MAPS_REF", {{"0", "x.ini"}}}}));
  root.Write("\\Maps\\plain.ini", BuildIni({{"OTHER", {{"0", "x.ini"}}}}));
  kxCMapSourceConfig config;
  ASSERT_TRUE(config.AddSource("\\Maps\\base.mgi"));
  ASSERT_TRUE(config.AddSource("\\Maps\\list.ini"));
  ASSERT_TRUE(config.AddSource("\\Maps\\plain.ini"));
  // list.ini has an ADD_MAPS_REF section and gives nothing, not even itself. plain.ini has none
  // and still names itself.
  EXPECT_EQ(Entries(config),
            (std::vector<std::string>{"lay_info.ini@\\Maps\\base.mgi", "\\Maps\\|plain.ini"}));
  EXPECT_EQ(config.GetSource(1)->GetLayerCount(), 0);
  // Source 1 is empty, so layer 1 belongs to source 2. An empty source must not claim the index at
  // which it would have started.
  EXPECT_EQ(config.FindSourceOfLayer(1), config.GetSource(2));
  EXPECT_EQ(config.FindSourceOfLayer(2), nullptr);
}

TEST_F(MapSource, LanguagesAgreeOnlyWhenEverySourceHasTheSameOne) {
  ASSERT_GE(MountImage("\\M\\de.imi", {{"add_maps.ini", Languages({{"7", "1 a.ini"}})}}), 0);
  ASSERT_GE(MountImage("\\M\\de2.poi", {{"add_maps.ini", Languages({{"7", "1 b.ini"}})}}), 0);
  ASSERT_GE(MountImage("\\M\\two.imi",
                       {{"add_maps.ini", Languages({{"7", "1 a.ini"}, {"40", "1 b.ini"}})}}),
            0);
  ASSERT_GE(MountImage("\\M\\none.imi", {{"x.ini", "[X]\r\n"}}), 0);
  ASSERT_GE(MountImage("\\M\\empty.imi", {{"add_maps.ini", "[LANGUAGE2MAPINI]\r\n"}}), 0);
  // A source without languages counts as 40, so 7 next to "none.imi" disagrees. One source with
  // two languages also fails by itself. Without agreement the language is 40.
  struct Case {
    const char* legend;
    std::vector<const char*> paths;
    bool agree;
    int32_t language;
  } cases[] = {
      {"no sources", {}, true, 40},
      {"both 7", {"\\M\\de.imi", "\\M\\de2.poi"}, true, 7},
      {"7 and the default", {"\\M\\de.imi", "\\M\\none.imi"}, false, 40},
      {"two languages in one", {"\\M\\two.imi"}, false, 40},
      {"a map list ini is 40", {"x.ini", "\\M\\none.imi"}, true, 40},
      {"an empty section counts as 40", {"\\M\\empty.imi", "x.ini"}, true, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    kxCMapSourceConfig config;
    for (const char* p : c.paths) config.AddSource(p);
    // Has to run before GetLanguage(): agreeing is what stores the common language, as the case of
    // two sources with 7 shows, where nothing else sets it.
    EXPECT_EQ(config.AgreeLanguage(), c.agree);
    EXPECT_EQ(config.GetLanguage(), c.language);
  }
}

TEST_F(MapSource, ACopyBelongsToItsNewOwner) {
  ASSERT_GE(MountImage("\\M\\x.imi", {{"add_maps.cfg", "2 a.ini b.ini"}}), 0);
  kxCMapSourceConfig config;
  ASSERT_TRUE(config.AddSource("\\M\\x.imi"));
  config.Resolve();
  kxCMapSourceConfig copy;
  // Entries and sources point back to their configuration. The assignment has to redirect those
  // pointers to `copy`, or they would still lead to `config` and dangle once it was gone.
  copy = config;
  EXPECT_TRUE(copy.IsResolved());
  ASSERT_EQ(copy.GetEntryCount(), 2);
  EXPECT_EQ(copy.GetEntry(1)->owner, &copy);
  EXPECT_EQ(copy.GetSource(0)->owner, &copy);
  // Reached through the copied source, so its layer lookup works on the new owner's entries.
  EXPECT_STREQ(copy.GetSource(0)->GetLayer(1)->fileName.c_str(), "b.ini");
}

}  // namespace

namespace {

class MapSourceLimits : public MapSource {};

// Found 2026-12: entry indexes are 16-bit and 0xFFFF means "none"; a map
// list long enough made an entry index and a source's last index wrap into
// it. The list now stops at index 0xFFFE.
TEST_F(MapSourceLimits, EntryIndexesStopShortOfNone) {
  // The fixture's set already exists with a normal text buffer, and only one set can live at a
  // time. It is deleted first, then the larger ini service is installed, and the new set goes into
  // `set` so that TearDown() deletes it.
  kxCMapSet::Delete(set);
  // Room for a very long map list text.
  kxCPlatformServices::Install(new mt::SizedIniServices(200000));
  set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  ASSERT_NE(set, nullptr);
  // The text is 5 + 70000 * 2 = 140005 characters long and so fits the 200000-byte buffer; the
  // index limit cuts the list, not the buffer.
  std::string list = "70000";
  for (int i = 0; i < 70000; ++i) list += " a";
  ASSERT_GE(MountImage("\\M\\big.imi", {{"add_maps.ini", Languages({{"40", list}})}}), 0);
  kxCMapSourceConfig config;
  ASSERT_TRUE(config.AddSource("\\M\\big.imi"));
  // 65535 entries have the indexes 0 to 0xFFFE. The other 4465 of the 70000 names are dropped
  // without making AddSource() fail.
  EXPECT_EQ(config.GetEntryCount(), 0xFFFF);
  EXPECT_EQ(config.GetEntry(0xFFFE)->index, 0xFFFE);
  kxMapSource_t* s = config.GetSource(0);
  EXPECT_EQ(s->last, 0xFFFE);
  // Last minus first plus one: 0xFFFE - 0 + 1 = 0xFFFF. The value means "none" only as an index;
  // as a count it is valid, so the two must not be mixed.
  EXPECT_EQ(s->GetLayerCount(), 0xFFFF);
  EXPECT_EQ(config.FindSourceOfLayer(0xFFFE), s);
}

}  // namespace
