// WHERE texts of query records, and that SQLite takes every one of them.
#include "mlquery.h"

#include <string>
#include <vector>

#include "mltestsupport.h"

namespace {

using namespace mltest;

constexpr char16_t kVisible[] =
    u" AND ORVIK_MEDIA_BASE.FolderId IN(SELECT ORVIK_FOLDER.Id FROM ORVIK_FOLDER WHERE Status < 2)";

// A parent list whose items the test sets.
class Parent : public CMediaLibHandle {
 public:
  Parent(MediaLibState* lib, int32_t type, int32_t depth = 0) : CMediaLibHandle(lib) {
    m_table = new CMediaLibTable(lib);
    MediaQuerySpec spec{};
    spec.queryType = type;
    spec.typeMask = 1;
    spec.tail.date.depth = depth;
    Open(&spec);
  }
  int32_t QueryRecordSize() const override { return sizeof(MediaQuerySpec); }
  // Date group items as their table makes them: count, year, month.
  void Add(int32_t id, int32_t year = 0, int32_t month = 0) {
    MediaLibItem* item = m_table->AppendItem(id, nullptr);
    item->values[0] = 1;
    item->values[1] = year;
    item->values[2] = month;
  }
};

class MediaQueryTest : public MediaLibFixture {
 protected:
  void SetUp() override {
    MediaLibFixture::SetUp();
    ASSERT_EQ(Start(), kSysOk);
  }
  // The conditions, after checking that SQLite prepares them.
  std::u16string Where(const MediaQuerySpec& spec) {
    CMediaQuery query(State());
    std::u16string sql;
    std::vector<std::u16string> texts;
    CMediaQuery::AppendTypeFilter(spec, sql);
    query.AppendConditions(spec, 1, sql, texts);
    const std::u16string statement = u"SELECT Id FROM ORVIK_MEDIA_BASE WHERE Status < 3" + sql;
    std::vector<const WCHAR*> bound;
    for (const std::u16string& t : texts) bound.push_back(t.c_str());
    sqlite3_stmt* prepared = nullptr;
    EXPECT_EQ(query.Prepare(statement.c_str(), &prepared, bound.data(),
                            static_cast<int32_t>(bound.size())),
              kSqlOk);
    CMediaLibTable::Finalize(prepared);
    return sql;
  }
};

TEST_F(MediaQueryTest, ConditionsOfTheRecord) {
  struct Case {
    const char* what;
    void (*fill)(MediaQuerySpec&);
    std::u16string where;
  };
  const std::vector<Case> cases = {
      {"nothing but visible folders", [](MediaQuerySpec&) {}, kVisible},
      {"photos and videos", [](MediaQuerySpec& s) { s.typeMask = 5; },
       std::u16string(u" AND ( Type = 1 OR Type = 4)") + kVisible},
      {"unrated", [](MediaQuerySpec& s) { s.tail.media.rating = -1; },
       std::u16string(kVisible) + u" AND ORVIK_MEDIA_BASE.A15 = 0"},
      {"first flag only",
       [](MediaQuerySpec& s) {
         s.tail.media.a17Only = 1;
         s.tail.media.used = 1;
       },
       std::u16string(kVisible) + u" AND ORVIK_MEDIA_BASE.A19 <> 0"},
      {"folder, dates, no recordings",
       [](MediaQuerySpec& s) {
         s.tail.media.folderId = 5;
         s.fromYear = 2008, s.fromMonth = 5, s.fromDay = 1;
         s.toYear = 2008, s.toMonth = 5, s.toDay = 31;
         s.tail.media.source = 2;
       },
       u" AND ORVIK_MEDIA_BASE.FolderId = 5 AND ORVIK_MEDIA_BASE.T2 >= '2008-05-01 00:00:00' AND "
       u"ORVIK_MEDIA_BASE.T2 <= '2008-05-31 23:59:59' AND ORVIK_MEDIA_BASE.A24 = 0"},
      {"similar photos and the 80s",
       [](MediaQuerySpec& s) {
         s.typeMask = 1;
         s.tail.media.similarPhoto = 12;
         s.tail.media.in1980s = 1;
       },
       std::u16string(u" AND ( Type = 1)") + kVisible +
           u" AND ORVIK_MEDIA_BASE.Id IN (SELECT PhotoId FROM ORVIK_PHOTO_SIMILAR WHERE Id = 12 "
           u"AND IsSimilar = 1) AND ORVIK_MEDIA_BASE.A1 > 1979 AND ORVIK_MEDIA_BASE.A1 < 1990"},
      {"a quoted prefix is bound", [](MediaQuerySpec& s) { s.namePrefix = u"it's"; },
       std::u16string(u" AND ORVIK_MEDIA_BASE.S1 LIKE ?") + kVisible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MediaQuerySpec spec{};
    spec.queryType = kQueryMedia;
    c.fill(spec);
    EXPECT_EQ(Where(spec), c.where);
  }
}

TEST_F(MediaQueryTest, ParentsNarrowByMarksOrCurrentItem) {
  Parent artists(State(), kQueryArtists);
  artists.Add(3);
  artists.Add(7);
  artists.Add(9);
  MediaQuerySpec spec{};
  spec.queryType = kQueryMedia;
  spec.parent = &artists;
  artists.SetCurrent(0);
  EXPECT_EQ(Where(spec), std::u16string(kVisible) + u" AND (ORVIK_MEDIA_BASE.A5 = 3 )");
  artists.SetSelected(1, 1);
  artists.SetSelected(2, 1);
  EXPECT_EQ(Where(spec), std::u16string(kVisible) +
                             u" AND (ORVIK_MEDIA_BASE.A5 = 7 OR ORVIK_MEDIA_BASE.A5 = 9 )");

  Parent months(State(), kQueryDateGroups, 2);
  months.Add(1, 2008, 5);
  months.Add(2, 2009, 1);
  months.SetSelected(0, 1);
  months.SetSelected(1, 1);
  spec.parent = &months;
  EXPECT_EQ(Where(spec), std::u16string(kVisible) +
                             u" AND (ORVIK_MEDIA_BASE.A1 = 2008 AND ORVIK_MEDIA_BASE.A2 = 5 OR "
                             u"(ORVIK_MEDIA_BASE.A1 = 2009 AND ORVIK_MEDIA_BASE.A2 = 1) )");

  // A playlist under an album: the whole chain narrows.
  Parent playlists(State(), kQueryPlaylists);
  playlists.Add(4);
  Parent albums(State(), kQueryAlbums);
  albums.Add(8);
  spec.parent = &playlists;
  const_cast<MediaQuerySpec*>(playlists.Query())->parent = &albums;
  CMediaQuery query(State());
  std::u16string sql;
  std::vector<std::u16string> texts;
  query.AppendConditions(spec, 1, sql, texts);
  EXPECT_EQ(query.SelectedIds(), (std::vector<int32_t>{4, 8}));
  EXPECT_EQ(Where(spec), std::u16string(kVisible) +
                             u" AND ORVIK_MEDIA_BASE.Id IN (SELECT MediaId FROM "
                             u"ORVIK_MEDIA_RELATION WHERE ResearchId = 4 ) AND "
                             u"(ORVIK_MEDIA_BASE.A4 = 8 )");

  // A parent that narrows nothing leaves the statement whole.
  Parent folders(State(), kQueryFolders);
  folders.Add(1);
  spec.parent = &folders;
  EXPECT_EQ(Where(spec), kVisible);
}

TEST(MediaQueryDates, BackAWeekAtMostAMonth) {
  struct Case {
    MediaDateTime from, to;
  };
  const Case cases[] = {
      {{2008, 3, 5, 12, 0, 0, 0}, {2008, 2, 27, 12, 0, 0, 0}},
      {{2008, 3, 10, 12, 0, 0, 0}, {2008, 3, 3, 12, 0, 0, 0}},
      {{2009, 1, 3, 8, 30, 0, 0}, {2008, 12, 27, 8, 30, 0, 0}},
      {{1900, 3, 5, 0, 0, 0, 0}, {1900, 2, 26, 0, 0, 0, 0}},
      {{2000, 3, 7, 0, 0, 0, 0}, {2000, 2, 29, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    MediaDateTime d = c.from;
    CMediaQuery::DateMinusDays(d, 7);
    WCHAR got[20], want[20];
    FormatMediaDateTime(d, got);
    FormatMediaDateTime(c.to, want);
    EXPECT_EQ(std::u16string(got), std::u16string(want));
  }
}

}  // namespace
