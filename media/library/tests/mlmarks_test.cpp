// Bookmarks: the list of the items a media list selects, the audiobook
// mark, and bookmarks leaving with their record.
#include <string>
#include <vector>

#include "mlgroupings.h"
#include "mllists.h"

namespace {

using namespace mltest;

typedef int32_t (*AddItemFn)(void*, int32_t, const WCHAR*, int32_t*);
typedef int32_t (*DeleteItemFn)(void*, int32_t, int32_t);
typedef int32_t (*DeleteMediaFn)(void*, int32_t);
typedef int32_t (*SetItemValueFn)(void*, int32_t, int32_t, uint32_t, const void*, int32_t);
typedef int32_t (*GetItemValueFn)(void*, int32_t, int32_t, uint32_t, void*, int32_t*);

// In the item entries the first number after the component picks the kind of item, and 12 stands
// for bookmarks throughout these tests. Entry 31 uses its last argument both ways, which is why
// Mark loads id with the record before the call.
class MediaMarkTest : public ListFixture {
 protected:
  // Position as decimal text, the record in and the bookmark id out.
  int32_t Mark(int32_t media, int32_t position) {
    int32_t id = media;
    EXPECT_EQ(SysCompEntry<AddItemFn>(lib_, 31)(lib_, 12, Num(position).c_str(), &id), kSqlOk);
    return id;
  }
  std::string A17(int32_t id) {
    return Db("SELECT A17 FROM ORVIK_MEDIA_BASE WHERE Id = " + std::to_string(id));
  }
};

TEST_F(MediaMarkTest, BookmarksOfTheSelectedItemsNewestFirst) {
  const int32_t a = Media(8, u"a"), b = Media(8, u"b"), c = Media(8, u"c");
  CMediaLibHandle* books = Open(Query(kQueryMedia, 8));
  ASSERT_NE(books, nullptr);
  ASSERT_EQ(Ids(books), (std::vector<int32_t>{a, b, c}));
  // Opened before a bookmark exists, so what the list shows further down comes from Requery.
  CMediaLibHandle* marks = Open(Query(kQueryBookmarks, 8, 1, books));
  ASSERT_NE(marks, nullptr);
  const int32_t a1 = Mark(a, 10), b1 = Mark(b, 20), c1 = Mark(c, 30), b2 = Mark(b, 40);
  EXPECT_EQ(Mark(b, 20), b1);  // one bookmark per position
  // Rows 1 and 2 are b and c, as the check of Ids(books) established. The bookmark of a must then
  // be missing from the result, and the order is by creation, not by position or by book.
  ASSERT_EQ(books->SetSelected(1, 1), kSqlOk);
  ASSERT_EQ(books->SetSelected(2, 1), kSqlOk);
  MediaQuerySpec q = Query(kQueryBookmarks, 8, 1, books);
  ASSERT_EQ(marks->Requery(&q), kSqlOk);
  EXPECT_EQ(Ids(marks), (std::vector<int32_t>{b2, c1, b1}));
  // With both marks cleared the parent's current row decides. SetCurrent was not called on it, and
  // the expected result shows that row 0, book a, is current.
  ASSERT_EQ(books->SetSelected(1, 0), kSqlOk);
  ASSERT_EQ(books->SetSelected(2, 0), kSqlOk);
  ASSERT_EQ(marks->Requery(&q), kSqlOk);  // no marks: the current item
  EXPECT_EQ(Ids(marks), (std::vector<int32_t>{a1}));

  // Description by the size protocol; a move onto a taken position fails.
  ASSERT_EQ(SysCompEntry<SetItemValueFn>(lib_, 34)(lib_, 12, a1, 3, u"intro", 12), kSqlOk);
  uint8_t small[4];
  int32_t size = 4;
  EXPECT_EQ(SysCompEntry<GetItemValueFn>(lib_, 35)(lib_, 12, a1, 3, small, &size),
            kListUnsupported);
  EXPECT_EQ(size, 12);
  ASSERT_EQ(marks->Requery(&q), kSqlOk);
  ASSERT_EQ(marks->SetCurrent(0), kSqlOk);
  int32_t pos = 10;
  // Book a now has bookmarks at 10 and 50. Setting value 8, the position, of the second one to 10
  // would put two at the same place, so the call has to fail.
  const int32_t moved = Mark(a, 50);
  ASSERT_EQ(marks->Requery(&q), kSqlOk);
  EXPECT_EQ(marks->SetValue(moved, 8, &pos, 4), kSqlFailed);

  // An empty parent list shows nothing.
  MediaQuerySpec none = Query(kQueryMedia, 1);
  CMediaLibHandle* photos = Open(none);
  ASSERT_NE(photos, nullptr);
  CMediaLibHandle* orphan = Open(Query(kQueryBookmarks, 8, 1, photos));
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(Ids(orphan).size(), 0u);
  EXPECT_EQ(orphan->Table()->Load(), kListUnsupported);
}

TEST_F(MediaMarkTest, OnlyAudiobooksCarryTheMarkAndBookmarksLeaveWithTheirRecord) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  const int32_t book = Media(8, u"book");
  // A17 serves two purposes: for an audiobook it is the bookmark mark, 0 or 1, and for music the
  // place in the user's list. Adding or deleting a song's bookmark must therefore leave the 5
  // untouched.
  const int32_t song = Media(2, u"song", u",A17", u",5");  // fifth in the user's list
  CMediaLibHandle* all = Open(Query(kQueryBookmarks, 0));
  ASSERT_NE(all, nullptr);
  const int32_t onBook = Mark(book, 1);
  const int32_t onSong = Mark(song, 1);
  EXPECT_EQ(A17(book), "1");
  EXPECT_EQ(A17(song), "5");
  ASSERT_EQ(SysCompEntry<DeleteItemFn>(lib_, 32)(lib_, 12, onSong), kSqlOk);
  ASSERT_EQ(SysCompEntry<DeleteItemFn>(lib_, 32)(lib_, 12, onBook), kSqlOk);
  EXPECT_EQ(A17(book), "0");
  EXPECT_EQ(A17(song), "5");  // the list position of music stays

  Mark(book, 7);
  Mark(song, 8);
  // Deleting the record has to take its bookmark along. One bookmark remains, the song's, so the
  // query for its Id below yields a single number for stoi.
  ASSERT_EQ(SysCompEntry<DeleteMediaFn>(lib_, 28)(lib_, book), kSqlOk);
  EXPECT_EQ(Db("SELECT group_concat(MediaId) FROM ORVIK_MEDIA_MARK"), std::to_string(song));

  // With no bookmark list open a rename still names the bookmark, not a
  // playlist that happens to have its id.
  const int32_t mark = std::stoi(Db("SELECT Id FROM ORVIK_MEDIA_MARK"));
  // Forces the clash: a playlist row gets the id of the remaining bookmark. A rename that looked
  // in the wrong table would change 'list' instead.
  ASSERT_EQ(Sql(u"INSERT INTO ORVIK_MEDIA_RESEARCH(Id,Type,Description) VALUES(" + Num(mark) +
                u",10,'list')"),
            kSqlOk);
  Close(all);
  typedef int32_t (*RenameFn)(void*, int32_t, int32_t, const WCHAR*);
  ASSERT_EQ(SysCompEntry<RenameFn>(lib_, 33)(lib_, 12, mark, u"chapter 2"), kSqlOk);
  EXPECT_EQ(Db("SELECT Description FROM ORVIK_MEDIA_MARK"), "chapter 2");
  EXPECT_EQ(Db("SELECT Description FROM ORVIK_MEDIA_RESEARCH WHERE Type = 10"), "list");
  EXPECT_EQ(Db("PRAGMA integrity_check"), "ok");
}

TEST_F(MediaMarkTest, ABookLosesItsMarkWithItsLastBookmarkWhileOthersStayListed) {
  typedef int32_t (*GetMediaValueFn)(void*, int32_t, uint32_t, void*, int32_t*);
  // Reads the mark through the component and not through sqlite3, so this test also runs without
  // the client. 0xEE is neither 0 nor 1, so a byte that was not written shows up.
  auto mark = [&](int32_t media) {
    uint8_t value = 0xEE;
    int32_t size = 1;
    EXPECT_EQ(SysCompEntry<GetMediaValueFn>(lib_, 30)(lib_, media, 0xD901, &value, &size), kSqlOk);
    return static_cast<int32_t>(value);
  };
  const int32_t a = Media(8, u"a"), b = Media(8, u"b");
  CMediaLibHandle* all = Open(Query(kQueryBookmarks, 0));
  ASSERT_NE(all, nullptr);
  const int32_t a1 = Mark(a, 10), a2 = Mark(a, 20);
  Mark(b, 30);
  ASSERT_EQ(SysCompEntry<DeleteItemFn>(lib_, 32)(lib_, 12, a1), kSqlOk);
  EXPECT_EQ(mark(a), 1);  // one bookmark of it is left
  ASSERT_EQ(SysCompEntry<DeleteItemFn>(lib_, 32)(lib_, 12, a2), kSqlOk);
  // The list was opened while there were no bookmarks and was not requeried. Its one row, the
  // bookmark of b, shows that adds and deletes reach an open list.
  EXPECT_EQ(Ids(all).size(), 1u);
  EXPECT_EQ(mark(a), 0);
  EXPECT_EQ(mark(b), 1);
}

}  // namespace
