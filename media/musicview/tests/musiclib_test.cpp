// The music library fake the views' tests and the list benchmark read.
#include <gtest/gtest.h>

#include <memory>

#include "musicview/mvlists.h"
#include "support/musiclib.h"

namespace {

// A list drawn while marked songs are deleted, before its result runs
// again, still reads the deleted songs' rows: they show empty, and no
// record comes back for them.
TEST(MusicLibraryFake, ARowOfADeletedRecordReadsEmptyAndBringsNoRecordBack) {
  musictest::MusicLibrary lib;
  const int32_t alpha = lib.Add({u"\\SDMMC\\a.mp3", u"Alpha", u"", u"", u"", u"", 0});
  const int32_t beta = lib.Add({u"\\SDMMC\\b.mp3", u"Beta", u"", u"", u"", u"", 0});
  CMediaLibClient client(lib.Component());
  std::unique_ptr<CMediaQuerySource> query(MvSongsQuery(0, 1));
  PvMediaQueryList list(&client, query.get());
  ASSERT_TRUE(list.Open());
  ASSERT_EQ(list.GetCount(), 2);
  void* component = lib.Component();
  ASSERT_EQ(SysCompEntry<int32_t (*)(void*, int32_t)>(component, 28)(component, alpha), 0);
  EXPECT_EQ(list.GetItemId(0), alpha);
  MvListSource rows(&list, 0, u"");
  WCHAR text[64] = {1};
  rows.GetText(0, text, 64);
  EXPECT_EQ(text[0], 0);
  EXPECT_FALSE(lib.Has(alpha));
  rows.GetText(1, text, 64);
  EXPECT_EQ(std::u16string(text), u"Beta");
  EXPECT_TRUE(lib.Has(beta));
}

}  // namespace
