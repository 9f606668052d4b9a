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
    ref.Set("a.ini", c.folder, c.image);
    kxCString out;
    ref.GetPath(out);
    EXPECT_STREQ(out.c_str(), c.path) << c.folder;
    ref.GetImagePath(out);
    EXPECT_STREQ(out.c_str(), c.imagePath) << c.folder;
    out.ReleaseCrt();
  }
  kxMapFileRef_t longRef;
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
