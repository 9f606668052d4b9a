// Albums, artists, genres and playlists: member counts, drill-down,
// name order, playlist membership and the core's routes for them.
#include "mlgroupings.h"

#include <string>
#include <vector>

#include "mlcore.h"
#include "mllists.h"

namespace {

using namespace mltest;

// Checks groupings, the ORVIK_MEDIA_RESEARCH rows that media point to through columns such as A4,
// A5 and A6, and the lists opened over them. Groupings are made with plain SQL or through the add
// entry, media rows are attached, and query handles are opened, some with another handle as the
// parent that narrows them. The add, delete, rename and playlist entries work through an open list
// of the kind when there is one, so which handles are open decides what a call accepts. Otherwise
// the core's own table serves them.
typedef int32_t (*AddItemFn)(void*, int32_t, const WCHAR*, int32_t*);
typedef int32_t (*DeleteItemFn)(void*, int32_t, int32_t);
typedef int32_t (*RenameFn)(void*, int32_t, int32_t, const WCHAR*);
typedef int32_t (*PlaylistFn)(void*, int32_t, int32_t, int32_t);
typedef int32_t (*GetItemValueFn)(void*, int32_t, int32_t, uint32_t, void*, int32_t*);

TEST(MediaGroupingOrder, LastWordFirstKeys) {
  struct Case {
    const char16_t *a, *b;
    int sign;
  };
  const Case cases[] = {
      {u"Anna Bell", u"Bell", 1},        // "BellAnna " after "Bell"
      {u"Anna Bell", u"Bellanna ", 0},   // the key, ignoring case
      {u"Zed Adams", u"Ann Brown", -1},  // Adams before Brown
      {u"Plain", u"plain", 0},
      {u"Trailing ", u"Trailing", 1},  // a last blank with nothing after it: the name
  };
  for (const Case& c : cases) {
    const int32_t r = CompareLastWordFirst(c.a, c.b);
    // Only the sign is compared, because the size of the result has no meaning.
    EXPECT_EQ((r > 0) - (r < 0), c.sign)
        << std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a));
  }
}

class MediaGroupingTest : public ListFixture {
 protected:
  // The name goes into the SQL text unescaped, so it must hold no quote. The id is read from the
  // library's own connection and is right only directly after the insert. Level 1 is used for the
  // "Unknown" entries, which are listed last.
  int32_t Grouping(int32_t kind, const std::u16string& name, int32_t level = 0) {
    EXPECT_EQ(Sql(u"INSERT INTO ORVIK_MEDIA_RESEARCH(Type,Level,Description) VALUES(" + Num(kind) +
                  u"," + Num(level) + u",'" + name + u"')"),
              kSqlOk);
    return static_cast<int32_t>(sqlite3_last_insert_rowid(State()->db));
  }
  // Reads the names as they are loaded now and does not query again, so list order and staleness
  // both show.
  std::vector<std::u16string> Names(const CMediaLibHandle* h) {
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < h->Table()->Count(); ++i)
      names.push_back(h->Table()->Item(i)->texts[0]);
    return names;
  }
  // Goes through the component entry instead of SQL, so an open list and existing names are taken
  // into account. A failed add gives 0.
  int32_t Add(int32_t type, const std::u16string& name) {
    int32_t id = 0;
    EXPECT_EQ(SysCompEntry<AddItemFn>(lib_, 31)(lib_, type, name.c_str(), &id), kSqlOk);
    return id;
  }
};

TEST_F(MediaGroupingTest, ListsCountMembersAndNarrowByTheirParents) {
  const int32_t rock = Grouping(5, u"Rock"), pop = Grouping(5, u"Pop");
  const int32_t romance = Grouping(5, u"Romance"), r = Grouping(5, u"R");
  // Made before Ann and Bob, so its last place in the list cannot come from the order of
  // insertion.
  const int32_t unknown = Grouping(4, u"Unknown", 1);
  const int32_t ann = Grouping(4, u"Ann"), bob = Grouping(4, u"Bob");
  const int32_t blue = Grouping(3, u"Blue"), red = Grouping(3, u"Red");
  // The row lambda must give its values in this order: album, artist, genre, seconds.
  const std::u16string cols = u",A4,A5,A6,A13";
  auto row = [&](int32_t album, int32_t artist, int32_t genre, int32_t seconds) {
    return u"," + Num(album) + u"," + Num(artist) + u"," + Num(genre) + u"," + Num(seconds);
  };
  Media(2, u"a", cols, row(blue, ann, rock, 100));
  Media(2, u"b", cols, row(blue, ann, pop, 50));
  Media(2, u"c", cols, row(red, bob, romance, 7));
  Media(2, u"d", cols, row(red, unknown, r, 1));
  Media(8, u"book", cols, row(blue, ann, rock, 1000));  // an audiobook does not count here

  CMediaLibHandle* artists = Open(Query(kQueryArtists, 2));
  ASSERT_NE(artists, nullptr);
  EXPECT_EQ(Names(artists), (std::vector<std::u16string>{u"Ann", u"Bob", u"Unknown"}));
  const MediaLibItem* first = artists->Table()->Item(0);
  // Ann has songs a and b, so 2 members and 100 + 50 seconds; the audiobook's 1000 seconds stay
  // out.
  EXPECT_EQ(first->values[1], 2);    // members
  EXPECT_EQ(first->values[2], 150);  // their A13
  int32_t value = 0, size = 4;
  // The same member count is available by kind and id: Bob has the single song c.
  EXPECT_EQ(SysCompEntry<GetItemValueFn>(lib_, 35)(lib_, 4, bob, 4, &value, &size), kSqlOk);
  EXPECT_EQ(value, 1);

  int32_t rc = -1;
  // Artists make no sense for media type 1. Opening still succeeds with an empty list, and the
  // refusal appears only when Load is called directly.
  CMediaLibHandle* noAudio = Open(Query(kQueryArtists, 1), &rc);
  ASSERT_NE(noAudio, nullptr);  // opens, lists nothing
  EXPECT_EQ(Ids(noAudio).size(), 0u);
  EXPECT_EQ(noAudio->Table()->Load(), kListUnsupported);

  MediaQuerySpec genres = Query(kQueryGenres, 2);
  // The prefix ignores case and must match in full: "ro" takes Rock and Romance, but not the genre
  // named R.
  genres.namePrefix = u"ro";
  CMediaLibHandle* ro = Open(genres);
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(Names(ro), (std::vector<std::u16string>{u"Rock", u"Romance"}));

  // Albums of the current artist, then of the marked ones.
  ASSERT_EQ(artists->SetCurrent(1), kSqlOk);
  // With nothing marked, the parent's current item decides: index 1 is Bob, whose one album is
  // Red.
  MediaQuerySpec albums = Query(kQueryAlbums, 2, 1, artists);
  CMediaLibHandle* list = Open(albums);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Red"}));
  ASSERT_EQ(artists->SetSelected(0, 1), kSqlOk);
  ASSERT_EQ(artists->SetSelected(1, 1), kSqlOk);
  // Once artists are marked, the marks count instead of the current item, and Requery picks them
  // up. Ann brings Blue and Bob brings Red.
  ASSERT_EQ(list->Requery(&albums), kSqlOk);
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Blue", u"Red"}));

  // A parent list with no items narrows to nothing.
  MediaQuerySpec none = Query(kQueryArtists, 2);
  // No artist starts with these letters, so the parent list opens empty.
  none.namePrefix = u"zz";
  CMediaLibHandle* empty = Open(none);
  ASSERT_NE(empty, nullptr);
  CMediaLibHandle* orphan = Open(Query(kQueryAlbums, 2, 1, empty));
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(Ids(orphan).size(), 0u);
  EXPECT_EQ(orphan->Table()->Load(), kListUnsupported);
}

TEST_F(MediaGroupingTest, OneGroupingPerKindAndNameAndBookOrder) {
  // Adding a name that its kind already has returns the existing id. The same name under another
  // kind is a separate grouping.
  const int32_t album = Add(kQueryAlbums, u"Same");
  EXPECT_EQ(Add(kQueryAlbums, u"Same"), album);
  const int32_t book = Add(kQueryBookAlbums, u"Same");
  EXPECT_NE(book, album);
  const int32_t quoted = Add(kQueryPlaylists, u"it's 'mine'");
  if (HaveClient()) {
    EXPECT_EQ(
        Db("SELECT Description FROM ORVIK_MEDIA_RESEARCH WHERE Id = " + std::to_string(quoted)),
        "it's 'mine'");
  }

  // Audiobook albums sort by last word first, all but the last loaded.
  const int32_t authors[] = {Grouping(6, u"Cara Adams"), Grouping(6, u"Bo Zed"),
                             Grouping(6, u"Al Young"), Grouping(6, u"Unknown", 1)};
  for (int32_t a : authors) Media(8, u"book", u",A4", u"," + Num(a));
  Media(8, u"same", u",A4", u"," + Num(book));
  CMediaLibHandle* books = Open(Query(kQueryBookAlbums, 8));
  ASSERT_NE(books, nullptr);
  // The sort keys are "AdamsCara ", "Same", "YoungAl " and "ZedBo ". By its letters Unknown would
  // stand between Same and Young, but the last loaded item is left out of the sort.
  EXPECT_EQ(Names(books), (std::vector<std::u16string>{u"Cara Adams", u"Same", u"Al Young",
                                                       u"Bo Zed", u"Unknown"}));
}

TEST_F(MediaGroupingTest, PlaylistMembersKeepTheirOrder) {
  // Braced initialisers run from left to right, so the songs get ids 1 to 4, which the expected
  // text below relies on.
  const int32_t songs[] = {Media(2, u"a"), Media(2, u"b"), Media(2, u"c"), Media(2, u"d")};
  const int32_t list = Add(kQueryPlaylists, u"trip");
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_EQ(SysCompEntry<PlaylistFn>(lib_, 36)(lib_, 10, list, songs[i]), kSqlOk);
  // A song can be in a playlist once; a second add fails and changes nothing.
  EXPECT_EQ(SysCompEntry<PlaylistFn>(lib_, 36)(lib_, 10, list, songs[0]), kSqlFailed);
  ASSERT_EQ(SysCompEntry<PlaylistFn>(lib_, 37)(lib_, 10, list, songs[1]), kSqlOk);
  // A member added after a removal never shares a place with another.
  ASSERT_EQ(SysCompEntry<PlaylistFn>(lib_, 36)(lib_, 10, list, songs[3]), kSqlOk);
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  // The places were 0, 1 and 2. Taking out b leaves a gap at 1, and d gets 3, one above the
  // highest. A place taken from the member count would be 2, which c already has.
  EXPECT_EQ(Db("SELECT group_concat(MediaId || ':' || MediaOrder) FROM (SELECT * FROM "
               "ORVIK_MEDIA_RELATION ORDER BY MediaOrder)"),
            "1:0,3:2,4:3");
  EXPECT_EQ(Db("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE T3 IS NOT NULL AND T3 <> ''"), "4");
  // A media id of 0 empties the whole playlist.
  ASSERT_EQ(SysCompEntry<PlaylistFn>(lib_, 37)(lib_, 10, list, 0), kSqlOk);
  EXPECT_EQ(Db("SELECT count(*) FROM ORVIK_MEDIA_RELATION"), "0");
}

// With no list open, only a grouping kind names a list to add to or take
// from: media, folders, dates, bookmarks or an unknown kind are refused and
// write nothing.
TEST_F(MediaGroupingTest, PlaylistChangesNeedAGroupingKind) {
  const int32_t song = Media(2, u"song");
  const int32_t list = Add(kQueryPlaylists, u"list");
  // The playlist and the song both exist, so the kind is the one reason left for a refusal.
  for (int32_t type : {kQueryMedia, kQueryFolders, kQueryDateGroups, kQueryBookmarks, 13, -1}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(SysCompEntry<PlaylistFn>(lib_, 36)(lib_, type, list, song), kListBadArg);
    EXPECT_EQ(SysCompEntry<PlaylistFn>(lib_, 37)(lib_, type, list, song), kListBadArg);
  }
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  EXPECT_EQ(Db("SELECT count(*) FROM ORVIK_MEDIA_RELATION"), "0");
}

TEST_F(MediaGroupingTest, RoutesThroughOpenHandles) {
  const int32_t song = Media(2, u"song");
  const int32_t kept = Add(kQueryPlaylists, u"kept");
  const int32_t other = Add(kQueryPlaylists, u"other");
  CMediaLibHandle* lists = Open(Query(kQueryPlaylists, 2));
  ASSERT_NE(lists, nullptr);
  ASSERT_EQ(lists->SetCurrent(0), kSqlOk);
  // The parent's current item is "kept", so the song list depends on that playlist while it is
  // open.
  CMediaLibHandle* songs = Open(Query(kQueryMedia, 2, 7, lists));
  ASSERT_NE(songs, nullptr);
  // The open media list narrows by "kept": it stays.
  EXPECT_EQ(SysCompEntry<DeleteItemFn>(lib_, 32)(lib_, 10, kept), kListBadArg);
  // A new playlist goes into the open list; renames reach its item.
  const int32_t added = Add(kQueryPlaylists, u"new");
  // The added playlist appears at the end of the open list without a new query.
  EXPECT_EQ(Ids(lists), (std::vector<int32_t>{kept, other, added}));
  ASSERT_EQ(SysCompEntry<RenameFn>(lib_, 33)(lib_, 10, added, u"renamed"), kSqlOk);
  EXPECT_EQ(std::u16string(lists->Table()->Item(2)->texts[0]), u"renamed");
  // No open list is narrowed by "other", so it can go, and its item leaves the list at once.
  ASSERT_EQ(SysCompEntry<DeleteItemFn>(lib_, 32)(lib_, 10, other), kSqlOk);
  EXPECT_EQ(Ids(lists), (std::vector<int32_t>{kept, added}));
  // A playlist the open list does not hold is refused.
  EXPECT_EQ(SysCompEntry<PlaylistFn>(lib_, 36)(lib_, 10, other, song), kListBadArg);
  // The same call with a playlist that the list does hold goes through, so the refusal above was
  // due to the list.
  EXPECT_EQ(SysCompEntry<PlaylistFn>(lib_, 36)(lib_, 10, kept, song), kSqlOk);
  if (HaveClient()) {
    EXPECT_EQ(Db("SELECT group_concat(Description) FROM ORVIK_MEDIA_RESEARCH WHERE Type = 10"),
              "kept,renamed");
    EXPECT_EQ(Db("PRAGMA integrity_check"), "ok");
  }
  // Without handles the core's own table object serves every grouping
  // type, switched to the type asked for.
  auto* core = static_cast<CMediaLibCore*>(State()->core);
  CMediaLibTable* albums = core->GetTable(kQueryAlbums);
  ASSERT_NE(albums, nullptr);
  // Both calls return the same object, so the pointer fetched for albums now works on playlists. A
  // caller must not keep it across another GetTable call.
  EXPECT_EQ(core->GetTable(kQueryPlaylists), albums);
  EXPECT_EQ(albums->GetQueryType(), kQueryPlaylists);
  EXPECT_EQ(core->GetTable(13), nullptr);
  int32_t rc = 0;
  // Kind 13 is known to neither the core's table lookup nor the opening of handles; the second
  // reports it through rc.
  MediaQuerySpec bad = Query(13, 2);
  EXPECT_EQ(Open(bad, &rc), nullptr);
  EXPECT_EQ(rc, kListBadArg);
  MediaQuerySpec folders = Query(kQueryFolders, 2);
  EXPECT_EQ(Open(folders, &rc), nullptr);  // folder handles copy no query
  EXPECT_EQ(rc, kListBadArg);
}

}  // namespace
