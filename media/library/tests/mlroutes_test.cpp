// Record entries routed through the newest open handle that lists the
// record, or the core's own table object when none does.
#include <string>
#include <vector>

#include "mlcore.h"
#include "mlfolders.h"
#include "mllists.h"

namespace {

using namespace mltest;

typedef int32_t (*SetValueFn)(void*, int32_t, uint32_t, const void*, int32_t);
typedef int32_t (*AddFileFn)(void*, const WCHAR*, int32_t, int32_t*);

class MediaRouteTest : public ListFixture {
 protected:
  int32_t Set(int32_t id, uint32_t code, const void* data, int32_t size) {
    return SysCompEntry<SetValueFn>(lib_, 29)(lib_, id, code, data, size);
  }
  static std::u16string Title(CMediaLibHandle* h, int32_t id) {
    int32_t index = -1;
    if (h->FindIndex(id, &index) != kSqlOk) return u"(none)";
    const WCHAR* t = h->Table()->Item(index)->texts[1];
    return t ? t : u"";
  }
};

TEST_F(MediaRouteTest, WritesGoThroughTheNewestListingHandle) {
  const int32_t song = Media(2, u"old");
  CMediaLibHandle* older = Open(Query(kQueryMedia, 2));
  CMediaLibHandle* newer = Open(Query(kQueryMedia, 2));
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  const std::u16string title = u"new";
  ASSERT_EQ(Set(song, 0xDC44, title.c_str(), 8), kSqlOk);
  EXPECT_EQ(Title(newer, song), u"new");
  EXPECT_EQ(Title(older, song), u"old");  // until it runs again
  const int32_t rating = 4;
  ASSERT_EQ(Set(song, 0xDC8A, &rating, 4), kSqlOk);
  int32_t index = -1;
  ASSERT_EQ(newer->FindIndex(song, &index), kSqlOk);
  EXPECT_EQ(newer->Table()->Item(index)->values[4], 4);

  // A17 writes pass lists not ordered by A17: the core's table object.
  auto* core = static_cast<CMediaLibCore*>(State()->core);
  int32_t at = -1;
  EXPECT_EQ(core->FindHandle(kQueryMedia, 0xFF07, song, &at), nullptr);
  MediaQuerySpec listed = Query(kQueryMedia, 2, 7);
  listed.tail.media.a17Only = 1;
  const int32_t one = 1;
  ASSERT_EQ(Set(song, 0xFF07, &one, 4), kSqlOk);
  CMediaLibHandle* mine = Open(listed);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(core->FindHandle(kQueryMedia, 0xFF07, song, &at), mine);
  const int32_t zero = 0;
  ASSERT_EQ(Set(song, 0xFF07, &zero, 4), kSqlOk);
  EXPECT_EQ(Ids(mine).size(), 0u);  // it left the list it was in
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  EXPECT_EQ(Db("SELECT S1 || ',' || A15 || ',' || A17 FROM ORVIK_MEDIA_BASE WHERE Id = " +
               std::to_string(song)),
            "new,4,0");
}

TEST_F(MediaRouteTest, ClearingTheA17ListIsNotUndoneByAPendingOrder) {
  typedef int32_t (*GetValueFn)(void*, int32_t, uint32_t, void*, int32_t*);
  const int32_t songs[] = {Media(2, u"a"), Media(2, u"b"), Media(2, u"c")};
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t position = i + 1;
    ASSERT_EQ(Set(songs[i], 0xFF07, &position, 4), kSqlOk);
  }
  MediaQuerySpec listed = Query(kQueryMedia, 2, 7);
  listed.tail.media.a17Only = 1;
  CMediaLibHandle* list = Open(listed);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(Ids(list).size(), 3u);
  const int32_t zero = 0;
  // One song leaves the list (a pending order), then the whole list goes.
  ASSERT_EQ(Set(songs[1], 0xFF07, &zero, 4), kSqlOk);
  ASSERT_EQ(Set(0, 0xFF07, &zero, 4), kSqlOk);
  EXPECT_EQ(Ids(list).size(), 0u);
  for (const int32_t song : songs) {
    uint8_t position = 0xEE;
    int32_t size = 1;
    ASSERT_EQ(SysCompEntry<GetValueFn>(lib_, 30)(lib_, song, 0xFF07, &position, &size), kSqlOk);
    EXPECT_EQ(position, 0) << song;
  }
}

TEST_F(MediaRouteTest, ChangeReportsNameTheListingHandleAndIndex) {
  Media(1, u"a");
  const int32_t photo = Media(1, u"b");
  CMediaLibHandle* photos = Open(Query(kQueryMedia, 1));
  ASSERT_NE(photos, nullptr);
  std::vector<MediaLibEvent> seen;
  typedef int32_t (*SetCallback)(void*, MediaLibEventCallback, void*);
  MediaLibEventCallback record = [](int32_t, const MediaLibEvent* e, void* user) {
    static_cast<std::vector<MediaLibEvent>*>(user)->push_back(*e);
  };
  ASSERT_EQ(SysCompEntry<SetCallback>(lib_, 5)(lib_, record, &seen), kSqlOk);
  static_cast<CFolderHandle*>(State()->defaultHandle)->ReportChange(1, photo, 3);
  ASSERT_EQ(seen.size(), 1u);
  int32_t index = -1;
  ASSERT_EQ(photos->FindIndex(photo, &index), kSqlOk);
  EXPECT_EQ(seen[0].source, reinterpret_cast<intptr_t>(photos));
  EXPECT_EQ(seen[0].second, index);
}

TEST_F(MediaRouteTest, FolderAndPlaylistPathsAreNoMediaFiles) {
  int32_t id = 0;
  EXPECT_EQ(SysCompEntry<AddFileFn>(lib_, 27)(lib_, u"\\hdd\\media\\list.m3u", 0, &id),
            kListUnsupported);
  EXPECT_EQ(SysCompEntry<AddFileFn>(lib_, 27)(lib_, nullptr, 0, &id), kListBadArg);
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  EXPECT_EQ(Db("SELECT count(*) FROM ORVIK_MEDIA_BASE"), "0");
}

}  // namespace
