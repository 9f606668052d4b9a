// Media lists: the sort orders, distances, the most-played cut, the
// user's own order and playlist lists.
#include <string>
#include <vector>

#include "mlcore.h"
#include "mlgroupings.h"
#include "mllists.h"
#include "mlmedia.h"

namespace {

using namespace mltest;

// The distance is the root of dx squared plus (2 dy) squared: dx 3 and dy 2 give the root of 9 +
// 16, which is 5. The x axis wraps at 1296000, a full turn in seconds of arc, so a dx of 1280000
// counts as 16000 and one of 648010 as 647990.
TEST(MediaDistance, ShorterWayRoundAndMissingPositions) {
  struct Case {
    int32_t a7, a8, x, y, distance;
  };
  const Case cases[] = {
      {0, 0, 3, 2, 5},  // dx 3, dy 2 x 2
      {100, 100, 100, 100, 0},
      {-640000, 0, 640000, 0, 16000},  // east of the photo across 180 degrees
      {640000, 0, -640000, 0, 16000},  // and west of it
      {-10, 0, 648000, 0, 647990},     // just over half a turn: the other way
      {0, 0, 0, 300000, 600000},       // squares beyond 32 bits
      {651600, 0, 0, 0, kNoDistance},  // the schema's "no position"
      {0, -651600, 0, 0, kNoDistance},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MediaDistance(c.a7, c.a8, c.x, c.y), c.distance)
        << c.a7 << "," << c.a8 << " from " << c.x << "," << c.y;
}

class MediaLoadTest : public ListFixture {};

// The rows go in as b, a, c, an order that none of the cases expects, so a list left in insertion
// order fails them. The sizes 10, 5 and 200 tell numbers from text: as descending text, 5 would
// come first.
TEST_F(MediaLoadTest, SortOrdersOfTheQuery) {
  const int32_t b = Media(2, u"beta", u",T2,Size,A14", u",'2026-01-02 00:00:00',10,3");
  const int32_t a = Media(2, u"Alpha", u",T2,Size,A14", u",'2026-01-03 00:00:00',5,1");
  const int32_t c = Media(2, u"gamma", u",T2,Size,A14", u",'2026-01-01 00:00:00',200,2");
  Media(1, u"photo");  // another type
  struct Case {
    int32_t sort;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {1, {a, b, c}},  // title, ignoring case
      {2, {a, b, c}},  // newest first
      {3, {c, b, a}},  // largest first, as numbers
      {4, {a, c, b}},  // A14 ascending
  };
  for (const Case& k : cases) {
    CMediaLibHandle* h = Open(Query(kQueryMedia, 2, k.sort));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Ids(h), k.ids) << "sort " << k.sort;
    Close(h);
  }
}

// 7 and 30 share no factor, so i * 7 % 30 + 1 gives the counts 1 to 30 once each in mixed order.
// The best 24 of them are 30 down to 7.
TEST_F(MediaLoadTest, MostPlayedKeepsTheTop24) {
  for (int32_t i = 0; i < 30; ++i) Media(2, u"song" + Num(i), u",A19", u"," + Num(i * 7 % 30 + 1));
  MediaQuerySpec q = Query(kQueryMedia, 2);
  q.tail.media.used = 1;
  CMediaLibHandle* h = Open(q);
  ASSERT_NE(h, nullptr);
  const std::vector<int32_t> ids = Ids(h);
  ASSERT_EQ(ids.size(), 24u);
  int32_t played[2] = {};
  // Reads the first and the last row, 0 and 23. The expected counts 30 and 7 prove both the
  // descending order and where the cut falls.
  for (int32_t i = 0; i < 2; ++i) {
    int32_t size = 4;
    ASSERT_EQ(h->GetValue(ids[static_cast<size_t>(i * 23)], 0xDC91, &played[i], &size), kSqlOk);
  }
  EXPECT_EQ(played[0], 30);
  EXPECT_EQ(played[1], 7);
}

// Seen from 646800, the photo at -647000 is 1293800 away one way and 1296000 - 1293800 = 2200 the
// other. It therefore comes before the one at 1000, which is 645800 away. The photo without a
// position gets 648000 and goes last.
TEST_F(MediaLoadTest, DistanceOrderAsksTheLocationOnce) {
  const int32_t far = Media(1, u"far", u",A7,A8", u",1000,0");
  const int32_t none = Media(1, u"none");  // schema default: no position
  const int32_t near = Media(1, u"near", u",A7,A8", u",-647000,0");
  const int32_t at = Media(1, u"here", u",A7,A8", u",646800,0");
  // Without a location every photo is equally far.
  CMediaLibHandle* h = Open(Query(kQueryMedia, 1, 5));
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->Table()->Count(), 4);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(h->Table()->Item(i)->buffer)), u"648000");
  Close(h);
  // Static because a lambda converted to a plain function pointer can't capture a local. The
  // separate reset keeps the count right when the test runs again in one process.
  static int calls;
  calls = 0;
  typedef int32_t (*SetLocation)(void*, MediaLocationFn, int32_t);
  MediaLocationFn here = [](int32_t* x, int32_t* y, int32_t user) {
    ++calls;
    *x = user;  // at 179 degrees 50 minutes east
    *y = 0;
  };
  // The last argument comes back to the callback as user, which is how the x position gets there
  // without a capture.
  ASSERT_EQ(SysCompEntry<SetLocation>(lib_, 6)(lib_, here, 646800), kSqlOk);
  h = Open(Query(kQueryMedia, 1, 5));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Ids(h), (std::vector<int32_t>{at, near, far, none}));
  // Four rows were loaded, so a count of 1 shows that the location is fetched per load and not per
  // row.
  EXPECT_EQ(calls, 1);
  // Each item keeps its distance as the text it sorted by.
  const std::u16string texts[] = {u"0", u"2200", u"645800", u"648000"};
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(h->Table()->Item(i)->buffer)), texts[i]);
}

// Moving row 3 to row 0 gives the fourth song A17 = 1 and pushes the others from 1, 2, 3 to 2, 3,
// 4. The Requery loads the list again, so the new order has to come from the stored values and not
// from rows shuffled in memory.
TEST_F(MediaLoadTest, MovedItemsKeepTheirOrderInTheDatabase) {
  std::vector<int32_t> ids;
  for (int32_t i = 1; i <= 4; ++i) ids.push_back(Media(2, u"s" + Num(i), u",A17", u"," + Num(i)));
  MediaQuerySpec q = Query(kQueryMedia, 2, 7);
  q.tail.media.a17Only = 1;
  CMediaLibHandle* h = Open(q);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Ids(h), ids);
  ASSERT_EQ(h->MoveItem(3, 0), kSqlOk);
  ASSERT_EQ(h->Requery(&q), kSqlOk);
  EXPECT_EQ(Ids(h), (std::vector<int32_t>{ids[3], ids[0], ids[1], ids[2]}));
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  EXPECT_EQ(Db("SELECT group_concat(Id || ':' || A17) FROM (SELECT Id, A17 FROM ORVIK_MEDIA_BASE "
               "ORDER BY Id)"),
            "1:2,2:3,3:4,4:1");
}

TEST_F(MediaLoadTest, PlaylistListsShowTheirOwnMembersInOrder) {
  const int32_t s1 = Media(2, u"one"), s2 = Media(2, u"two"), s3 = Media(2, u"three");
  typedef int32_t (*AddItem)(void*, int32_t, const WCHAR*, int32_t*);
  typedef int32_t (*Playlist)(void*, int32_t, int32_t, int32_t);
  int32_t mine = 0, other = 0;
  ASSERT_EQ(SysCompEntry<AddItem>(lib_, 31)(lib_, kQueryPlaylists, u"mine", &mine), kSqlOk);
  ASSERT_EQ(SysCompEntry<AddItem>(lib_, 31)(lib_, kQueryPlaylists, u"other", &other), kSqlOk);
  // s3 is added before s1, so a list sorted by id would fail the check below. s1 goes into both
  // playlists to show that membership of the second doesn't leak into the first.
  for (int32_t s : {s3, s1}) ASSERT_EQ(SysCompEntry<Playlist>(lib_, 36)(lib_, 10, mine, s), kSqlOk);
  for (int32_t s : {s1, s2})
    ASSERT_EQ(SysCompEntry<Playlist>(lib_, 36)(lib_, 10, other, s), kSqlOk);
  CMediaLibHandle* lists = Open(Query(kQueryPlaylists, 2));
  ASSERT_NE(lists, nullptr);
  ASSERT_EQ(Ids(lists), (std::vector<int32_t>{mine, other}));
  // The song list takes its playlist from the current row of its parent, so a row must be current
  // before the songs are opened.
  ASSERT_EQ(lists->SetCurrent(0), kSqlOk);
  MediaQuerySpec q = Query(kQueryMedia, 2, 7, lists);
  CMediaLibHandle* songs = Open(q);
  ASSERT_NE(songs, nullptr);
  EXPECT_EQ(Ids(songs), (std::vector<int32_t>{s3, s1}));  // s1 once, through "mine"
  // The user's order goes to MediaOrder.
  ASSERT_EQ(songs->MoveItem(1, 0), kSqlOk);
  ASSERT_EQ(songs->Requery(&q), kSqlOk);
  EXPECT_EQ(Ids(songs), (std::vector<int32_t>{s1, s3}));
  // Same song list, other parent row: the Requery follows the parent. The order s1, s2 also shows
  // that the move made in the first playlist left this one alone.
  ASSERT_EQ(lists->SetCurrent(1), kSqlOk);
  ASSERT_EQ(songs->Requery(&q), kSqlOk);
  EXPECT_EQ(Ids(songs), (std::vector<int32_t>{s1, s2}));
}

// bare and pictured share A4 = 7 and pictured alone has A23 set, so bare is answered with
// pictured's path. The third song is by itself under A4 = 8 and gets an error.
TEST_F(MediaLoadTest, AlbumArtFromTheFileOrAnAlbumMate) {
  const int32_t bare = Media(2, u"bare", u",A4", u",7");
  const int32_t pictured = Media(2, u"pictured", u",A4,A23", u",7,1");
  const int32_t alone = Media(2, u"alone", u",A4", u",8");
  typedef int32_t (*GetValueFn)(void*, int32_t, uint32_t, void*, int32_t*);
  // Returns the path on success and # with the reported size on failure, so one comparison can
  // check either outcome. The buffer has one zeroed character more than the size passed on.
  auto art = [&](int32_t id, int32_t* rc, int32_t room = 520) {
    std::vector<char16_t> buffer(static_cast<size_t>(room / 2 + 1));
    int32_t size = room;
    *rc = SysCompEntry<GetValueFn>(lib_, 30)(lib_, id, 0xFF09, buffer.data(), &size);
    return *rc == kSqlOk ? std::u16string(buffer.data()) : u"#" + Num(size);
  };
  int32_t rc = 0;
  const std::u16string own = art(pictured, &rc);
  EXPECT_EQ(rc, kSqlOk);
  EXPECT_EQ(own.substr(0, 19), u"\\hdd\\media\\pictured");
  EXPECT_EQ(art(bare, &rc), own);
  art(alone, &rc);
  EXPECT_EQ(rc, kListBadArg);
  // Eight bytes are too few. The call fails and size comes back as the bytes needed with the
  // terminator: a path of 23 characters takes 48.
  EXPECT_EQ(art(bare, &rc, 8), u"#" + Num(static_cast<int64_t>((own.size() + 1) * 2)));
  EXPECT_EQ(rc, kListBadArg);
  // A listed item keeps the answer.
  CMediaLibHandle* h = Open(Query(kQueryMedia, 2));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(art(bare, &rc), own);
  int32_t index = -1;
  // The list is in title order, so the row is looked up by id. The art has to be asked for while
  // the list is open, since that call is what is expected to fill texts[3].
  ASSERT_EQ(h->FindIndex(bare, &index), kSqlOk);
  ASSERT_NE(h->Table()->Item(index)->texts[3], nullptr);
  EXPECT_EQ(std::u16string(h->Table()->Item(index)->texts[3]), own);
}

}  // namespace
