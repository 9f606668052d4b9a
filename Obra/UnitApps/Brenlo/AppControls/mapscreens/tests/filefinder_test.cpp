// The filtered file finder over a fresh device root: an empty folder,
// the extension filter, descending and coming back, and a listing that
// starts again after its end.
#include "mapscreens/filefinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "ce/files.h"
#include "cetest/deviceroot.h"

namespace {

class FileFinder : public ::testing::Test {
 protected:
  void Make(const char16_t* folder) { ASSERT_TRUE(CreateDirectoryW(folder, nullptr)); }
  void Touch(const std::string& path) {
    std::string host;
    ASSERT_TRUE(ce::resolve_device_path(path.c_str(), host));
    std::ofstream(host) << "x";
  }
  // The names one listing of the current directory gives.
  static std::set<std::u16string> List(CFilteredFileFinder& f) {
    std::set<std::u16string> names;
    while (f.Next()) names.insert(f.EntryName());
    return names;
  }
  cetest::TempDeviceRoot m_root{"filefinder"};
};

TEST_F(FileFinder, AnEmptyFolderEndsAtOnceWithTheSearchClosed) {
  Make(u"\\Maps");
  CFilteredFileFinder f;
  f.Start(u"\\Maps");
  EXPECT_EQ(f.Next(), 0);
  EXPECT_FALSE(f.SearchOpen());
  EXPECT_EQ(f.Filter(), u"*");
}

TEST_F(FileFinder, TheFilterTakesExtensionsAndEveryFolder) {
  Make(u"\\Maps");
  Make(u"\\Maps\\sub.mgi");
  Make(u"\\Maps\\Topo");
  for (const char* name : {"MAP.MGI", "a.b.mgi", "mgi", "x.mgi.bak", "other.img"})
    Touch(std::string("\\Maps\\") + name);
  CFilteredFileFinder f;
  f.SetFilter(u"mgi");
  f.Start(u"\\Maps");
  EXPECT_EQ(List(f), (std::set<std::u16string>{u"MAP.MGI", u"a.b.mgi", u"sub.mgi", u"Topo"}));
  // A call after the end lists the folder again from its first entry.
  EXPECT_EQ(List(f).size(), 4u);
  CFilteredFileFinder all;
  all.Start(u"\\Maps\\");
  EXPECT_EQ(List(all).size(), 7u);
}

TEST_F(FileFinder, DescendsIntoAFolderAndComesBackAfterIt) {
  Make(u"\\Maps");
  Make(u"\\Maps\\A");
  Touch("\\Maps\\A\\inner.mgi");
  Touch("\\Maps\\b.mgi");
  CFilteredFileFinder f;
  f.SetFilter(u"MGI");
  f.Start(u"\\Maps");
  std::set<std::u16string> seen;
  while (f.Next()) {
    seen.insert(f.GetRelativePath().empty() ? f.EntryName()
                                            : f.GetRelativePath() + u"\\" + f.EntryName());
    if (f.IsDirectory()) {
      EXPECT_EQ(f.GetFullName(), u"\\Maps\\A");
      ASSERT_TRUE(f.Descend());
      EXPECT_EQ(f.GetDepth(), 1);
      EXPECT_EQ(f.GetDirectory(), u"\\Maps\\A");
      while (f.Next()) {
        seen.insert(f.GetRelativePath() + u"\\" + f.EntryName());
        EXPECT_EQ(f.GetFullName(), u"\\Maps\\A\\inner.mgi");
      }
      ASSERT_TRUE(f.Ascend());
      EXPECT_EQ(f.GetDepth(), 0);
      EXPECT_EQ(f.EntryName(), u"A");
    }
  }
  EXPECT_EQ(seen, (std::set<std::u16string>{u"A", u"A\\inner.mgi", u"b.mgi"}));
  EXPECT_FALSE(f.Ascend());
}

}  // namespace
