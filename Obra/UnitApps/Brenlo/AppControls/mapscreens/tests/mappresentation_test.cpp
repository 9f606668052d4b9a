// Presentations built from scanned map files: the merge rule, display
// names, refresh and deletes; then the groups the map lists show.
#include "mapscreens/mappresentation.h"

#include <gtest/gtest.h>

#include "ce/files.h"
#include "mapfixture.h"
#include "mapscreens/mapgroups.h"

namespace {

// Adds loading to the file writers of the base fixture: those put a map file on the device and
// return its path, and the helpers here turn that path into a loaded image.
class Presentations : public maptest::MapFiles {
 protected:
  // A failed load is reported but the image is still returned, so the test goes on with an image
  // that did not load.
  MapImagePtr Image(const std::u16string& path) {
    auto m = std::make_shared<CMapImage>();
    EXPECT_TRUE(m->Load(path));
    return m;
  }
  MapImagePtr RasterImage(const std::string& path, const std::string& provider,
                          const std::string& product) {
    // Raster writes the file before Image loads it, so calling this again for the same path
    // replaces the file on the device.
    return Image(Raster(path, provider, product));
  }
};

TEST_F(Presentations, ImageMapsOfOneProviderAndProductMerge) {
  MapPresentationList list;
  for (const char* p : {"\\SDMMC\\a1.rmp", "\\SDMMC\\a2.rmp", "\\SDMMC\\a3.rmp"})
    list.AddImage(RasterImage(p, "A", "B"));
  // The merge compares the product exactly but the provider without case. "a"/"b" therefore opens
  // a second presentation, while "a"/"B" below joins the first.
  list.AddImage(RasterImage("\\SDMMC\\a4.rmp", "a", "b"));  // product differs in case
  list.AddImage(RasterImage("\\SDMMC\\a5.rmp", "a", "B"));  // provider case aside joins
  list.AddImage(Image(u"\\sdmmc\\A1.RMP"));                 // same file again
  ASSERT_EQ(list.Count(), 2u);
  // a1, a2, a3 and a5. The second a1, spelled in other case, is recognised as the same file and
  // not counted again.
  EXPECT_EQ(list.PresentationAt(0)->GetImageCount(), 4);
  EXPECT_EQ(list.PresentationAt(1)->GetImageCount(), 1);
  EXPECT_EQ(list.PresentationAt(1)->GetProduct(), u"b");
  // The lookup is looser than the merge: it ignores case in the product too and returns the first
  // match, so "a"/"b" finds the A/B presentation although the second one holds exactly "b".
  EXPECT_EQ(list.FindByProviderAndProduct(u"a", u"b"), list.PresentationAt(0));
  EXPECT_EQ(list.FindByPath(u"\\SDMMC\\A5.rmp"), list.PresentationAt(0));
  EXPECT_EQ(list.FindByPath(u"\\SDMMC\\none.rmp"), nullptr);
  EXPECT_TRUE(list.PresentationAt(0)->IsOnMediaRoot());
}

TEST_F(Presentations, OnlyImageMapsMergeAndNamesFallBack) {
  MapPresentationList list;
  list.AddImage(Image(Detail("\\HDD\\maps\\t1.imi", "Topo")));
  list.AddImage(Image(Detail("\\HDD\\maps\\t2.imi", "Topo")));
  list.AddImage(Image(Write("\\HDD\\maps\\area.v1.imi", {{"x.dat", maptest::Text("x")}})));
  // The two detail maps share the name Topo and still stay apart, since merging is for image maps.
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.PresentationAt(0)->GetDisplayName(), u"Topo");
  // This file holds no name, so the file name serves, without its folder and its last extension
  // only: area.v1.imi gives area.v1.
  EXPECT_EQ(list.PresentationAt(2)->GetDisplayName(), u"area.v1");
  // An index past the end gives an entry with a null presentation, and GetImage likewise answers
  // null for an index too high or negative.
  EXPECT_EQ(list.EntryAt(9).presentation, nullptr);
  EXPECT_EQ(list.PresentationAt(0)->GetImage(1), nullptr);
  EXPECT_EQ(list.PresentationAt(0)->GetImage(-1), nullptr);

  CMapImage gone;
  // The file does not exist, so this load fails; AddImage then refuses the image, and the
  // presentation stays empty for the add that follows.
  gone.Load(u"\\HDD\\maps\\gone.imi");
  CMapPresentation p;
  EXPECT_FALSE(p.AddImage(std::make_shared<CMapImage>(gone)));
  EXPECT_TRUE(p.AddImage(Image(Detail("\\HDD\\maps\\t3.imi", "T3"))));
  // The first image fixes the type of a presentation, and a raster map cannot join a detail map.
  EXPECT_FALSE(p.AddImage(RasterImage("\\SDMMC\\r.rmp", "A", "B")));  // another type
}

TEST_F(Presentations, TheLastImageIsNeverRemovedAlone) {
  CMapPresentation p;
  ASSERT_TRUE(p.AddImage(RasterImage("\\SDMMC\\r1.rmp", "A", "B")));
  // With one image left, both calls refuse and the file stays. DeleteAll, further down, is the way
  // to empty a presentation.
  EXPECT_FALSE(p.RemoveImageAt(0));
  EXPECT_FALSE(p.DeleteImageAt(0));
  ASSERT_TRUE(p.AddImage(RasterImage("\\SDMMC\\r2.rmp", "A", "B")));
  // With two images the valid indexes are 0 and 1.
  EXPECT_FALSE(p.DeleteImageAt(2));
  const MapImagePtr second = p.GetImage(1);
  EXPECT_TRUE(p.DeleteImage(second));
  // Deleting an image removes its file from the device as well as its place in the presentation.
  EXPECT_EQ(GetFileAttributesW(u"\\SDMMC\\r2.rmp"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(p.GetImageCount(), 1);
  p.DeleteAll();
  EXPECT_EQ(p.GetImageCount(), 0);
  // An emptied presentation reports itself as missing.
  EXPECT_EQ(p.GetStatus(), kMapMissing);
  EXPECT_EQ(GetFileAttributesW(u"\\SDMMC\\r1.rmp"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Presentations, RefreshDropsRewrittenAndVanishedFiles) {
  CMapPresentation p;
  p.AddImage(RasterImage("\\SDMMC\\r1.rmp", "A", "B"));
  p.AddImage(RasterImage("\\SDMMC\\r2.rmp", "A", "B"));
  p.AddImage(RasterImage("\\SDMMC\\r3.rmp", "A", "B"));
  // Nothing has changed on the device yet; true is the answer only once something had to be
  // dropped or read again.
  EXPECT_FALSE(p.Refresh());
  Raster("\\SDMMC\\r1.rmp", "Other provider", "B");
  ASSERT_TRUE(DeleteFileW(u"\\SDMMC\\r3.rmp"));
  EXPECT_TRUE(p.Refresh());
  // r1 now names another provider and no longer belongs with the others, and r3 is gone, which
  // leaves r2.
  ASSERT_EQ(p.GetImageCount(), 1);
  EXPECT_EQ(p.GetImage(0)->GetPath(), u"\\SDMMC\\r2.rmp");

  CMapPresentation single;
  single.AddImage(Image(Detail("\\HDD\\maps\\s.imi", "Old")));
  Detail("\\HDD\\maps\\s.imi", "New name");
  // A rewritten file that is the only image is read again instead of dropped, so the presentation
  // survives and takes the new name.
  EXPECT_TRUE(single.Refresh());
  EXPECT_EQ(single.GetDisplayName(), u"New name");
}

// Presentations of a type, provider and name, without files.
class FakePresentation : public CMapPresentation {
 public:
  FakePresentation(int32_t type, std::u16string provider, std::u16string name, int32_t marine = 0)
      : m_t(type), m_p(std::move(provider)), m_n(std::move(name)), m_marine(marine) {}
  int32_t GetType() const override { return m_t; }
  std::u16string GetProvider() const override { return m_p; }
  std::u16string GetDisplayName() const override { return m_n; }
  int32_t IsMarine() const override { return m_marine; }

 private:
  int32_t m_t;
  std::u16string m_p, m_n;
  int32_t m_marine;
};

TEST(MapGroups, HeadingsAndOrder) {
  struct Item {
    int32_t type;
    std::u16string provider, name;
    bool selected = false;
  };
  struct Case {
    const char* legend;
    std::vector<Item> items;
    std::vector<std::u16string> want;  // "title: names"
  };
  // Groups do not follow the type numbers: marine (4) comes before POI (3). Image maps (5) get one
  // group per provider, in ordinal order, and those without a provider come last under IMAGE MAPS.
  // The group of acme and Acme is headed Acme, although acme was appended first.
  const Case cases[] = {
      {"background before detail",
       {{2, u"", u"d"}, {1, u"", u"b2"}, {1, u"", u"b1", true}},
       {u"BACKGROUND MAPS: b1 b2", u"DETAIL MAPS: d"}},
      {"marine before POI",
       {{3, u"", u"p"}, {4, u"", u"m"}, {2, u"", u"d"}},
       {u"DETAIL MAPS: d", u"MARINE MAPS: m", u"POI MAPS: p"}},
      {"image maps by provider, capitals first, then those without",
       {{5, u"b", u"x"}, {5, u"", u"n"}, {5, u"A", u"y"}, {1, u"", u"w"}},
       {u"BACKGROUND MAPS: w", u"A: y", u"b: x", u"IMAGE MAPS: n"}},
      {"providers differing in case share a group",
       {{5, u"acme", u"2"}, {5, u"Acme", u"1"}},
       {u"Acme: 1 2"}},
      {"names in ordinal order",
       {{2, u"", u"b"}, {2, u"", u"A"}, {2, u"", u"a"}},
       {u"DETAIL MAPS: A a b"}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    MapPresentationList list;
    for (const Item& i : c.items)
      list.Append(i.selected, std::make_shared<FakePresentation>(i.type, i.provider, i.name));
    const MapGroupList groups = GroupMapsByCategory(list);
    std::vector<std::u16string> got;
    for (const MapGroup& g : groups.Groups()) {
      // Flattens a group to one string such as "DETAIL MAPS: A a b", so a single comparison checks
      // the headings, their order and the order of names within them.
      std::u16string line = g.title + u":";
      for (const MapPresentationEntry& e : g.entries.Entries())
        line += u" " + e.presentation->GetDisplayName();
      got.push_back(line);
    }
    EXPECT_EQ(got, c.want) << c.legend;
  }
}

TEST(MapGroups, FlagsCategoriesAndSelection) {
  MapPresentationList list;
  list.Append(true, std::make_shared<FakePresentation>(5, u"", u"free"));
  list.Append(false, std::make_shared<FakePresentation>(2, u"", u"lake", 1));
  const MapGroupList groups = GroupMapsByCategory(list);
  ASSERT_EQ(groups.Count(), 2u);
  // The detail map was appended second but its group comes first, since image maps rank last.
  EXPECT_EQ(groups.GroupAt(0).title, u"DETAIL MAPS");  // a marine detail map ranks as marine
  EXPECT_EQ(groups.GroupAt(1).category, kMapTypeImage);
  // Only the image group here carries the multi-select flag; the detail group has no flags.
  EXPECT_EQ(groups.GroupAt(1).flags, kMapGroupMultiSelect);
  // The selection given to Append travels with the entry into its group.
  EXPECT_TRUE(groups.GroupAt(1).entries.EntryAt(0).selected);
  EXPECT_EQ(groups.GroupAt(0).flags, 0u);
  // An index past the end gives an empty group, and a category without a title of its own gets a
  // fallback text.
  EXPECT_EQ(groups.GroupAt(7).entries.Count(), 0u);
  EXPECT_EQ(MapCategoryTitle(9), u"Unknown type");
}

}  // namespace
