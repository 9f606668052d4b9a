// The host's 132-byte word records (its file and kind query sources) open
// and re-run results of the real library; their parent is an open result
// named by the low word of its handle. Records that cannot be read safely
// are refused.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/medialibclient.h"
#include "mllists.h"

namespace {

using namespace mltest;

// Each test starts from a catalogue of two albums, three songs, a recording and a photo. A query
// source builds the word record, which goes through entry 13 to open a result or entry 26 to
// re-run one that is open. The tests then compare the ids or names the result lists, and check
// that a refused record leaves an open result as it was.
typedef int32_t (*OpenRecordFn)(void*, CMediaLibHandle**, const void*);
typedef int32_t (*RequeryRecordFn)(void*, CMediaLibHandle*, const void*);

// A record word has 32 bits, so on a 64-bit build the upper half of the pointer is dropped and the
// word cannot be turned back into a pointer by a cast.
uint32_t LowWord(const CMediaLibHandle* h) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
}

// w2..w12 of a kind source: parent, mask 2, kind, dates interleaved, sort.
std::unique_ptr<CMediaKindQuerySource> KindSource(uint32_t parent, uint32_t kind,
                                                  const uint32_t from[3], const uint32_t to[3],
                                                  uint32_t sort) {
  // From and to alternate by year, month and day: 2008-03-01 to 2008-12-31 gives 2008, 2008, 3,
  // 12, 1, 31.
  const uint32_t words[11] = {parent,  2,     kind,    0,     from[0], to[0],
                              from[1], to[1], from[2], to[2], sort};
  return std::make_unique<CMediaKindQuerySource>(words, 0);
}

class WordQueryTest : public ListFixture {
 protected:
  // The base SetUp comes first because the inserts below need the library's open database.
  void SetUp() override {
    ListFixture::SetUp();
    blue_ = Grouping(3, u"Blue");
    red_ = Grouping(3, u"Red");
    const std::u16string cols = u",A4,A17,A24,T2";
    // The values follow the order of the names in cols, so the two have to change together.
    auto row = [](int32_t album, int32_t a17, int32_t a24, const char16_t* date) {
      return u"," + Num(album) + u"," + Num(a17) + u"," + Num(a24) + u",'" + date + u"'";
    };
    song_a_ = Media(2, u"Anthem", cols, row(blue_, 1, 0, u"2008-02-10 10:00:00"));
    song_b_ = Media(2, u"Ballad", cols, row(blue_, 0, 0, u"2008-06-01 10:00:00"));
    song_c_ = Media(2, u"Chorus", cols, row(red_, 2, 0, u"2009-01-05 10:00:00"));
    memo_ = Media(2, u"Memo", cols, row(0, 0, 1, u"2008-07-01 10:00:00"));
    // Has the date of Ballad but media type 1, so a date span with type mask 2 has to leave it
    // out.
    Media(1, u"Photo", cols, row(0, 0, 0, u"2008-06-01 10:00:00"));
  }
  int32_t Grouping(int32_t kind, const std::u16string& name) {
    EXPECT_EQ(Sql(u"INSERT INTO ORVIK_MEDIA_RESEARCH(Type,Level,Description) VALUES(" + Num(kind) +
                  u",0,'" + name + u"')"),
              kSqlOk);
    // SQLite keeps the last row id per connection, so it is read from the library's own
    // connection, before any other insert can replace it.
    return static_cast<int32_t>(sqlite3_last_insert_rowid(State()->db));
  }
  CMediaLibHandle* OpenRecord(const void* record, int32_t* rc) {
    // Starts as a non-null value so that a refusal passes only if the entry itself sets the handle
    // to null.
    CMediaLibHandle* h = reinterpret_cast<CMediaLibHandle*>(0x1);
    *rc = SysCompEntry<OpenRecordFn>(lib_, 13)(lib_, &h, record);
    if (h) open_.push_back(h);
    return h;
  }
  // Failures are only noted here, as a fatal assertion cannot be used in a function that returns a
  // value; callers check the handle for null.
  CMediaLibHandle* OpenSource(CMediaQuerySource& source) {
    const uint32_t* record = source.BuildQuery();
    EXPECT_NE(record, nullptr);
    int32_t rc = -1;
    CMediaLibHandle* h = OpenRecord(record, &rc);
    EXPECT_EQ(rc, kSysOk);
    return h;
  }
  int32_t Requery(CMediaLibHandle* h, const void* record) {
    return SysCompEntry<RequeryRecordFn>(lib_, 26)(lib_, h, record);
  }
  std::vector<std::u16string> Names(const CMediaLibHandle* h) {
    std::vector<std::u16string> names;
    int32_t n = 0;
    h->GetCount(&n);
    for (int32_t i = 0; i < n; ++i) {
      // The text starts at byte 4 of the item record and is read up to its terminating zero.
      uint8_t record[kItemRecordBytes];
      EXPECT_EQ(h->GetItem(i, record), kSqlOk);
      names.emplace_back(reinterpret_cast<const char16_t*>(record + 4));
    }
    return names;
  }

  int32_t blue_ = 0, red_ = 0, song_a_ = 0, song_b_ = 0, song_c_ = 0, memo_ = 0;
};

TEST_F(WordQueryTest, HostSourcesListTheCatalogue) {
  const uint32_t none[3] = {0, 0, 0};
  const uint32_t from[3] = {2008, 3, 1}, to[3] = {2008, 12, 31};
  struct Case {
    const char* what;
    std::function<std::unique_ptr<CMediaQuerySource>()> source;
    std::vector<int32_t> ids;           // for media lists
    std::vector<std::u16string> names;  // for the others
  };
  // The expected rows follow from SetUp. A24 is 1 for Memo alone, and A17 is non-zero for Anthem
  // (1) and Chorus (2). The span from March to December 2008 takes in Ballad (June) and Memo
  // (July), but not Anthem (February) or Chorus (January 2009).
  const std::vector<Case> cases = {
      {"songs without recordings, by title",
       [] { return std::make_unique<CMediaFileQuerySource>(0, 1, 0, 1); },
       {song_a_, song_b_, song_c_},
       {}},
      {"recordings only",
       [] { return std::make_unique<CMediaFileQuerySource>(0, 1, 0xFF11, 1); },
       {memo_},
       {}},
      {"listed songs (A17) only",
       [] { return std::make_unique<CMediaFileQuerySource>(0, 1, 0xFF07, 1); },
       {song_a_, song_c_},
       {}},
      {"media of a date span: from and to words interleave",
       [&] { return KindSource(0, 1, from, to, 1); },
       {song_b_, memo_},
       {}},
      {"albums", [&] { return KindSource(0, 3, none, none, 1); }, {}, {u"Blue", u"Red"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto source = c.source();
    CMediaLibHandle* h = OpenSource(*source);
    ASSERT_NE(h, nullptr);
    // An empty name list marks a media case, so a group case has to expect at least one name.
    if (c.names.empty())
      EXPECT_EQ(Ids(h), c.ids);
    else
      EXPECT_EQ(Names(h), c.names);
  }

  // The handle keeps a native copy: no parent, no name prefix, the size of
  // its query type, the tail's source word in place.
  CMediaFileQuerySource songs(0, 1, 0, 1);
  const CMediaLibHandle* h = OpenSource(songs);
  ASSERT_NE(h, nullptr);
  const MediaQuerySpec* kept = h->Query();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->parent, nullptr);
  EXPECT_EQ(kept->namePrefix, nullptr);
  EXPECT_EQ(kept->size, MediaQuerySpecSize(kQueryMedia));
  EXPECT_EQ(kept->typeMask, 2);
  EXPECT_EQ(kept->tail.media.source, 2);
}

TEST_F(WordQueryTest, AParentResultIdNarrowsByItsCurrentItemOrMarks) {
  const uint32_t none[3] = {0, 0, 0};
  auto albumsSource = KindSource(0, 3, none, none, 1);
  CMediaLibHandle* albums = OpenSource(*albumsSource);
  ASSERT_NE(albums, nullptr);
  ASSERT_EQ(Names(albums), (std::vector<std::u16string>{u"Blue", u"Red"}));
  // Row 1 is Red, whose only song is Chorus.
  ASSERT_EQ(albums->SetCurrent(1), kSqlOk);

  CMediaFileQuerySource songs(LowWord(albums), 1, 0, 1);
  CMediaLibHandle* list = OpenSource(songs);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Query()->parent, albums);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{song_c_}));

  // Marks win over the current item; the same record re-run follows them.
  ASSERT_EQ(albums->SetSelected(0, 1), kSqlOk);
  ASSERT_EQ(Requery(list, songs.BuildQuery()), kSysOk);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{song_a_, song_b_}));
}

TEST_F(WordQueryTest, AChildOutlivesItsClosedParent) {
  const uint32_t none[3] = {0, 0, 0};
  auto albumsSource = KindSource(0, 3, none, none, 1);
  CMediaLibHandle* albums = OpenSource(*albumsSource);
  ASSERT_NE(albums, nullptr);
  ASSERT_EQ(albums->SetCurrent(0), kSqlOk);
  CMediaFileQuerySource songs(LowWord(albums), 1, 0, 1);
  CMediaLibHandle* list = OpenSource(songs);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(Ids(list), (std::vector<int32_t>{song_a_, song_b_}));

  // Closing the parent has to clear the child's link, or its kept query would point to a closed
  // result.
  Close(albums);
  EXPECT_EQ(list->Query()->parent, nullptr);
  // Still a parent of its own, and re-run without one it lists every song.
  CMediaFileQuerySource under(LowWord(list), 1, 0, 1);
  EXPECT_NE(OpenSource(under), nullptr);
  CMediaFileQuerySource all(0, 1, 0, 1);
  ASSERT_EQ(Requery(list, all.BuildQuery()), kSysOk);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{song_a_, song_b_, song_c_}));
}

TEST_F(WordQueryTest, RecordsThatCannotBeReadSafelyAreRefused) {
  CMediaFileQuerySource songs(0, 1, 0, 1);
  CMediaLibHandle* open = OpenSource(songs);
  ASSERT_NE(open, nullptr);
  // Kept to show after each refusal that the failed re-run did not disturb the open result.
  const std::vector<int32_t> before = Ids(open);

  // A parent that was open once: closed, its word names nothing.
  CMediaFileQuerySource other(0, 1, 0, 1);
  CMediaLibHandle* gone = OpenSource(other);
  ASSERT_NE(gone, nullptr);
  const uint32_t goneWord = LowWord(gone);
  Close(gone);

  auto words = [&](uint32_t parent) {
    // Copies a valid record and changes only the parent word, so nothing else in it can be the
    // cause of a refusal.
    std::vector<uint32_t> w(songs.BuildQuery(), songs.BuildQuery() + kMediaQueryWords);
    w[0] = parent;
    return w;
  };
  std::vector<uint32_t> unknownParent = words(0x51);  // no handle is that small
  std::vector<uint32_t> closedParent = words(goneWord);
  // Parent 0 is valid, which leaves word 17 as the only reason to refuse this record.
  std::vector<uint32_t> namePrefix = words(0);
  namePrefix[17] = 0x1000;
  // A 32-bit record of a shorter query type, exactly as long as it says.
  auto* shortRecord = static_cast<uint32_t*>(std::calloc(18, sizeof(uint32_t)));
  ASSERT_NE(shortRecord, nullptr);
  shortRecord[1] = 72;
  shortRecord[2] = 2;
  shortRecord[3] = kQueryAlbums;
  // Size, type and mask are valid for a native record; only the parent is wrong, a non-null
  // pointer that is not an open result.
  MediaQuerySpec nativeBadParent{};
  nativeBadParent.size = MediaQuerySpecSize(kQueryMedia);
  nativeBadParent.queryType = kQueryMedia;
  nativeBadParent.typeMask = 2;
  nativeBadParent.parent = &nativeBadParent;

  struct Case {
    const char* what;
    const void* record;
  };
  const Case cases[] = {
      {"unknown parent id", unknownParent.data()},
      {"closed parent", closedParent.data()},
      {"a name prefix word", namePrefix.data()},
      {"short 32-bit record", shortRecord},
      {"native record whose parent is no open result", &nativeBadParent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t rc = kSysOk;
    EXPECT_EQ(OpenRecord(c.record, &rc), nullptr);
    EXPECT_EQ(rc, kSysBadArg);
    EXPECT_EQ(Requery(open, c.record), kSysBadArg);
    EXPECT_EQ(Ids(open), before);
  }
  // Freed only after the loop, because the cases hold the bare pointer.
  std::free(shortRecord);

  // Its own parent, or its child's parent: the chain would never end.
  const std::vector<uint32_t> self = words(LowWord(open));
  EXPECT_EQ(Requery(open, self.data()), kSysBadArg);
  CMediaFileQuerySource under(LowWord(open), 1, 0, 1);
  CMediaLibHandle* child = OpenSource(under);
  ASSERT_NE(child, nullptr);
  // The child already has open as its parent; accepting this record would make each the parent of
  // the other.
  const std::vector<uint32_t> loop = words(LowWord(child));
  EXPECT_EQ(Requery(open, loop.data()), kSysBadArg);
  EXPECT_EQ(open->Query()->parent, nullptr);
  EXPECT_EQ(Ids(open), before);
}

}  // namespace
