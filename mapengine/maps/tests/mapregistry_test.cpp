// Raster map registration: layer-list ini files and packages, partial
// registrations, names that leave their folder, copies for readers and the
// unload notice of the map set.
#include "kx/maps/mapregistry.h"

#include <string>
#include <vector>

#include "kx/vfs.h"
#include "raster_fixture.h"

namespace {

using kxtest::BuildIni;

// Adds raster package writing to the shared fixture. The registry is process-wide state rather
// than a member here, so each test has to hand back what it registered.
class RasterMaps : public MapsTest {
 protected:
  void TearDown() override {
    // Goes before the base teardown: registered packages hold mounts and the registry listens to
    // the map set, and MapsTest::TearDown() deletes that set and shuts the mounts down.
    MapRegistry::RemoveAll();
    MapsTest::TearDown();
  }
  // A package holding "rmp.ini" with the given T_Layers keys and the layers
  // named by `layers`.
  void WritePackage(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& keys,
                    const std::vector<std::pair<std::string, RasterLayer>>& layers) {
    // `keys` and `layers` are independent, so a test can list a layer that has no files, or pack
    // files that no key names.
    std::string ini = BuildIni({{"T_Layers", keys}});
    std::vector<kxtest::ImageMember> members = {{"rmp.ini", kxtest::Bytes(ini.begin(), ini.end())}};
    for (const auto& [name, l] : layers) {
      // One layer becomes two members that share its name, the first built block as ".tlm" and the
      // second as ".a00".
      auto files = BuildRasterLayer(l);
      members.push_back({name + ".tlm", files.first});
      members.push_back({name + ".a00", files.second});
    }
    root.Write(path, kxtest::BuildMapImage(members));
  }
  // The order is west, east, south, north, which is also the order of the bounds inside
  // RasterLayer. The last two values are the 64 that a reader later sees as tileWidth.
  static RasterLayer Box(double west, double east, double south, double north) {
    return {"t", west, east, south, north, 1, 1, 64, 64};
  }
};

TEST_F(RasterMaps, PackagesRegisterByTheirExtensionInAnyCase) {
  WritePackage("\\Maps\\a.rmp", {{"0", "topo"}}, {{"topo", Box(0, 2, 0, 2)}});
  // The ending decides, not a match somewhere in the name: "a.rmp.bak" contains ".rmp" and is
  // refused. "A.RMP" also has to find the file written as "a.rmp", so the path lookup ignores case
  // too.
  struct Case {
    const char* path;
    bool ok;
  } cases[] = {{"\\Maps\\a.rmp", true},       {"\\Maps\\A.RMP", true},  {"\\Maps\\a.Rmp", true},
               {"\\Maps\\a.rmp.bak", false},  {"\\Maps\\nodot", false}, {"", false},
               {"\\Maps\\missing.imi", false}};
  int32_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MapRegistry::AddMap(c.path), c.ok);
    // Each accepted spelling adds a map of its own although all three name one package, so the
    // count ends at 3. A refused path must leave it unchanged.
    count += c.ok ? 1 : 0;
    EXPECT_EQ(MapRegistry::GetMapCount(), count);
  }
  RasterMapHandle map = MapRegistry::GetMap(0);
  // Packages are kind 1; a layer-list ini is kind 0, as the next test shows.
  EXPECT_EQ(map->kind, 1);
  EXPECT_EQ(map->path, "\\Maps\\a.rmp");
  ASSERT_EQ(map->layers.size(), 1u);
  EXPECT_EQ(map->layers[0].name, "\\\\.\\\\Maps\\a.rmp|topo");
}

TEST_F(RasterMaps, LayerListsTakeKeysUpToTheFirstGap) {
  // Key "1" is absent, so reading ends after "0". Layer "c" has its files in the package but is
  // never reached, and the gap is not an error: the call still succeeds.
  WritePackage("\\Maps\\gap.rmp", {{"0", "a"}, {"2", "c"}},
               {{"a", Box(0, 1, 0, 1)}, {"c", Box(5, 6, 5, 6)}});
  EXPECT_TRUE(MapRegistry::AddMap("\\Maps\\gap.rmp"));
  EXPECT_EQ(MapRegistry::GetMap(0)->layers.size(), 1u);

  // No key "0": registered with no layers and empty bounds.
  root.Write("\\Maps\\none.ini", BuildIni({{"T_Layers", {{"1", "a"}}}}));
  // An empty list counts as success, unlike a list whose layers were named but could not be
  // loaded.
  EXPECT_TRUE(MapRegistry::AddMap("\\Maps\\none.ini"));
  RasterMapHandle none = MapRegistry::GetMap(1);
  EXPECT_EQ(none->kind, 0);
  EXPECT_TRUE(none->layers.empty());
  kxTileBox_t b = MapRegistry::GetMapBounds(none);
  EXPECT_EQ(b.west, 0);
  EXPECT_EQ(b.north, 0);
}

TEST_F(RasterMaps, AMissingLayerFailsTheCallButKeepsTheMapWithItsOtherLayers) {
  // "one" and "three" get their files and "two" does not, so the failure sits in the middle of the
  // list.
  WriteRasterLayer(root, "\\Maps\\list\\one", Box(1, 2, 10, 12));
  WriteRasterLayer(root, "\\Maps\\list\\three", Box(-3, 0, 11, 14));
  root.Write("\\Maps\\list\\layers.ini",
             BuildIni({{"T_Layers", {{"0", "one"}, {"1", "two"}, {"2", "three"}}}}));
  // False does not mean that nothing was added. A caller that needs all or nothing has to look at
  // the map count as well.
  EXPECT_FALSE(MapRegistry::AddMap("\\Maps\\list\\layers.ini"));
  ASSERT_EQ(MapRegistry::GetMapCount(), 1);
  RasterMapHandle map = MapRegistry::GetMap(0);
  ASSERT_EQ(map->layers.size(), 2u);
  // The remaining layers close up: "three" has key "2" in the list but sits at position 1 in the
  // map.
  EXPECT_EQ(map->layers[1].name, "\\Maps\\list\\three");
  // The map's box is the union of its loaded layers: west min(1, -3) = -3, east max(2, 0) = 2,
  // south min(10, 11) = 10, north max(12, 14) = 14.
  kxTileBox_t b = MapRegistry::GetMapBounds(map);
  EXPECT_EQ(b.west, -3);
  EXPECT_EQ(b.east, 2);
  EXPECT_EQ(b.south, 10);
  EXPECT_EQ(b.north, 14);
  // A layer's mapId is the number GetLayer() takes; the layer's position inside its map is a
  // different count.
  kxTileBox_t l = MapRegistry::GetLayerBounds(MapRegistry::GetLayer(map->layers[0].mapId));
  EXPECT_EQ(l.east, 2);

  // A list whose only layer is missing leaves nothing.
  root.Write("\\Maps\\bad.ini", BuildIni({{"T_Layers", {{"0", "nothing"}}}}));
  EXPECT_FALSE(MapRegistry::AddMap("\\Maps\\bad.ini"));
  EXPECT_EQ(MapRegistry::GetMapCount(), 1);
  EXPECT_FALSE(MapRegistry::AddMap("\\Maps\\absent.ini"));
  EXPECT_EQ(MapRegistry::GetMapCount(), 1);
}

TEST_F(RasterMaps, LayerNamesStayInsideTheirPackageAndThePathBuffer) {
  // Found 2026-12: names from "rmp.ini" were joined to the package prefix
  // unchecked; they now stay inside it and within the 525-byte buffer.
  root.Write("\\outside.tlm", BuildRasterLayer(Box(0, 1, 0, 1)).first);
  // These files really exist outside the package, so a name that got out would find a layer and
  // raise the counts below.
  root.Write("\\outside.a00", BuildRasterLayer(Box(0, 1, 0, 1)).second);
  WritePackage("\\Maps\\p.rmp",
               {{"0", "ok"},
                {"1", "..\\..\\outside"},
                {"2", "\\outside"},
                {"3", "C:\\outside"},
                {"4", std::string(600, 'x')}},
               {{"ok", Box(0, 1, 0, 1)}});
  // Four of the five names are refused, which makes the call fail, while "ok" keeps the map
  // registered.
  EXPECT_FALSE(MapRegistry::AddMap("\\Maps\\p.rmp"));
  ASSERT_EQ(MapRegistry::GetMapCount(), 1);
  EXPECT_EQ(MapRegistry::GetMap(0)->layers.size(), 1u);
  // The layer registry is checked as well as the map, so that a refused name leaves no stray layer
  // behind.
  EXPECT_EQ(kxCLayerImageRegistry::Instance()->GetLayerCount(), 1);

  // 6 characters of folder, 520 of name and 4 of ending make 530, more than the 525-byte buffer
  // holds.
  const std::string deep = "\\Maps\\" + std::string(520, 'd') + ".ini";
  EXPECT_FALSE(MapRegistry::AddMap(deep.c_str()));
}

TEST_F(RasterMaps, APackageRegisteredTwiceIsMountedTwiceAndUnmountedTwice) {
  WritePackage("\\Maps\\a.rmp", {{"0", "topo"}}, {{"topo", Box(0, 2, 0, 2)}});
  ASSERT_TRUE(MapRegistry::AddMap("\\Maps\\a.rmp"));
  ASSERT_TRUE(MapRegistry::AddMap("\\Maps\\a.rmp"));
  EXPECT_EQ(MapRegistry::GetMapCount(), 2);
  EXPECT_EQ(MapRegistry::GetMountedCount(), 2);
  const int32_t id = CVFileSystem::Instance()->FindImage("\\Maps\\a.rmp");
  // Each registration takes its own mount on the same image id, so removing one map could not
  // unmount the package under the other.
  EXPECT_EQ(ImageMount::GetMountCount(id), 2);
  // mapId runs on across maps: the first map's layer took 0, so the second map's first layer gets
  // 1.
  EXPECT_EQ(MapRegistry::GetMap(1)->layers[0].mapId, 1);
  MapRegistry::RemoveAll();
  EXPECT_EQ(ImageMount::GetMountCount(id), 0);
  EXPECT_EQ(MapRegistry::GetMapCount(), 0);
  EXPECT_EQ(MapRegistry::GetMountedCount(), 0);
  // RemoveAll() drops the layer registry object itself, not just its contents.
  EXPECT_EQ(kxCLayerImageRegistry::Existing(), nullptr);
}

TEST_F(RasterMaps, ReadersGetCopiesThatOutliveTheRegistry) {
  WritePackage("\\Maps\\a.rmp", {{"0", "topo"}}, {{"topo", Box(0, 2, 0, 2)}});
  ASSERT_TRUE(MapRegistry::AddMap("\\Maps\\a.rmp"));
  RasterMapHandle map = MapRegistry::GetMap(0);
  RasterLayerHandle layer = MapRegistry::GetLayer(0);
  // Both handles were taken before this call and are read after it, so they must not point into
  // registry storage.
  MapRegistry::RemoveAll();
  EXPECT_EQ(map->layers[0].bounds.east, 2);
  EXPECT_EQ(layer->tileWidth, 64);
  EXPECT_EQ(layer->groupIndex, 0);
  // Out of range and empty handles read as empty objects.
  EXPECT_TRUE(MapRegistry::GetMap(0)->path.empty());
  EXPECT_TRUE(MapRegistry::GetLayer(0)->name.empty());
  EXPECT_EQ(MapRegistry::GetLayer(-1)->tileWidth, 0);
  EXPECT_EQ(MapRegistry::GetMapBounds(nullptr).east, 0);
  EXPECT_EQ(MapRegistry::GetLayerBounds(nullptr).north, 0);
}

TEST_F(RasterMaps, TheUnloadNoticeEmptiesTheRegistryAndRegistrationNeedsAMapSet) {
  WritePackage("\\Maps\\a.rmp", {{"0", "topo"}}, {{"topo", Box(0, 2, 0, 2)}});
  ASSERT_TRUE(MapRegistry::AddMap("\\Maps\\a.rmp"));
  const int32_t id = CVFileSystem::Instance()->FindImage("\\Maps\\a.rmp");
  // Only the contents are unloaded. The set object stays, which is why the package can be
  // registered again straight afterwards.
  set->Unload();
  EXPECT_EQ(MapRegistry::GetMapCount(), 0);
  EXPECT_EQ(ImageMount::GetMountCount(id), 0);
  // The listener took itself out: a second notice changes nothing, and the
  // next registration links it again.
  ASSERT_TRUE(MapRegistry::AddMap("\\Maps\\a.rmp"));
  kxCMapSet::Delete(set);
  // TearDown() deletes whatever `set` holds, so it must not keep the address of the deleted set.
  set = nullptr;
  EXPECT_EQ(MapRegistry::GetMapCount(), 0);
  // The package file is still there; what is missing is the map set, and without one nothing is
  // registered.
  EXPECT_FALSE(MapRegistry::AddMap("\\Maps\\a.rmp"));
  EXPECT_EQ(MapRegistry::GetMapCount(), 0);
  set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  EXPECT_TRUE(MapRegistry::AddMap("\\Maps\\a.rmp"));
}

TEST_F(RasterMaps, ATileOfARegisteredPackageIsFoundAndRead) {
  WritePackage("\\Maps\\a.rmp", {{"0", "topo"}}, {{"topo", {"T", 0, 2, 0, 2, 1, 1, 64, 64}}});
  ASSERT_TRUE(MapRegistry::AddMap("\\Maps\\a.rmp"));
  kxRasterTileSet tiles;
  // The box runs from 0.2 to 0.8 and from 1.2 to 1.8. It crosses no whole number, so with tiles of
  // size 1 it touches exactly one.
  ASSERT_TRUE(kxCLayerImageRegistry::Instance()->FindTiles({0.2, 0.8, 1.2, 1.8}, 1.0 / 64, 1.0 / 64,
                                                           tiles, true));
  ASSERT_EQ(tiles.GetCount(), 1);
  kxRasterTile* t = tiles.GetTile(0);
  ASSERT_EQ(t->Open(), 1);
  char text[32] = {};
  // Up to 31 bytes are asked for and 8 come back, the length of the tile's text. The byte held
  // back keeps the zeroed buffer terminated for the string comparison.
  EXPECT_EQ(t->Read(text, sizeof(text) - 1), 8u);
  t->Close();
  EXPECT_STREQ(text, "T 180/91");
}

}  // namespace
