/*
 * Checks the small value types that say where a map's file lies and which map a layer belongs to.
 * A file reference joins name, folder and image into a plain or an in-image path; a layer
 * reference reaches its map's record through the current catalogue, and its range through a group
 * that loads its ranges on demand. The current catalogue is one pointer shared by the whole
 * program, so the test that points it at a local catalogue clears it before that local goes away.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/mapconfig/fileref.h"

TEST(MapFileRef, PathsFromFolderNameAndImage) {
  struct {
    const char* folder;
    const char* image;
    const char* path;
    const char* imagePath;
  } cases[] = {{"maps", "", "maps\\a.ini", "\\\\.\\|maps\\a.ini"},
               {"maps\\", "7", "maps\\a.ini", "\\\\.\\7|maps\\a.ini"},
               {"", "", "a.ini", "\\\\.\\|a.ini"}};
  for (auto c : cases) {
    kxMapFileRef_t ref;
    // The name comes before the folder here. A separator is added only where the folder lacks one,
    // so "maps" and "maps\" both end as maps\a.ini, and an empty folder adds none.
    ref.Set("a.ini", c.folder, c.image);
    kxCString out;
    ref.GetPath(out);
    EXPECT_STREQ(out.c_str(), c.path) << c.folder;
    ref.GetImagePath(out);
    EXPECT_STREQ(out.c_str(), c.imagePath) << c.folder;
    out.ReleaseCrt();
  }
  kxMapFileRef_t longRef;
  // With 300 characters each for name and folder the path comes back empty, not cut short.
  longRef.Set(std::string(300, 'n').c_str(), std::string(300, 'f').c_str(), "1");
  kxCString out;
  longRef.GetImagePath(out);
  EXPECT_STREQ(out.c_str(), "");
  out.ReleaseCrt();
}

TEST(MapRange, UnsetIndicesNeverEnclose) {
  kxMapRange_t r;
  r.Init();
  EXPECT_FALSE(r.Encloses(0xFFFF));
  EXPECT_FALSE(r.Encloses(3));
  r.first = 2;
  EXPECT_FALSE(r.Encloses(3));  // last still unset
  r.last = 4;
  EXPECT_TRUE(r.Encloses(2));
  EXPECT_TRUE(r.Encloses(4));
  EXPECT_FALSE(r.Encloses(5));
  EXPECT_EQ(r.tail, 0u);
}

TEST(LayerMapRef, MapRecordNeedsGroupCatalogueAndIndex) {
  kxCMapCatalog cat;
  ASSERT_TRUE(cat.SetMapCount(2));
  kxMapRangeGroup group;
  kxLayerMapRef_t ref;
  ref.mapIndex = 1;
  EXPECT_EQ(ref.GetMapInfo(), nullptr);  // no catalogue
  kxCMapCatalog::SetCurrent(&cat);
  EXPECT_EQ(ref.GetMapInfo(), nullptr);  // no group
  ref.group = &group;
  EXPECT_EQ(ref.GetMapInfo(), cat.GetMapInfo(1));
  // 2 equals the map count, one past the last valid index.
  ref.mapIndex = 2;
  EXPECT_EQ(ref.GetMapInfo(), nullptr);
  kxCMapCatalog::SetCurrent(nullptr);
}

TEST(LayerMapRef, RangeIsLoadedOnceAndFirstEnclosingWins) {
  int loads = 0;
  kxMapRangeGroup group;
  group.load = [&loads](kxMapRangeGroup& g) {
    ++loads;
    kxMapRange_t r;
    r.Init();
    g.ranges.push_back(r);  // unset: never matches
    r.first = 0;
    r.last = 5;
    r.tail = 1;
    g.ranges.push_back(r);
    r.tail = 2;
    g.ranges.push_back(r);
  };
  kxLayerMapRef_t ref{3, &group};
  // Index 3 lies in both ranges 0 to 5; the one pushed first, with tail 1, is returned. The second
  // call below must not run the loader again.
  ASSERT_NE(ref.FindRange(), nullptr);
  EXPECT_EQ(ref.FindRange()->tail, 1u);
  EXPECT_EQ(loads, 1);
  ref.mapIndex = 6;
  EXPECT_EQ(ref.FindRange(), nullptr);
  ref.group = nullptr;
  EXPECT_EQ(ref.FindRange(), nullptr);
}
