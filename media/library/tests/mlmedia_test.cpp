// Media records through the component's entries, read back by sqlite3.
#include "mlmedia.h"

#include <sys/wait.h>
#include <utime.h>

#include <ce/time.h>

#include <csignal>
#include <string>

#include "mlcore.h"
#include "mlfolders.h"
#include "mltestsupport.h"

namespace {

using namespace mltest;

typedef int32_t (*AddFileFn)(void*, const WCHAR*, int32_t, int32_t*);
typedef int32_t (*SetValueFn)(void*, int32_t, uint32_t, const void*, int32_t);
typedef int32_t (*GetValueFn)(void*, int32_t, uint32_t, void*, int32_t*);

// Column goes to the client without a commit of its own, unlike Db in the list fixture. A value it
// sees has therefore already been committed by the entry that wrote it.
class MediaRecordTest : public MediaLibFixture {
 protected:
  void SetUp() override {
    MediaLibFixture::SetUp();
    ASSERT_EQ(Start(), kSysOk);
  }
  // The id is cleared first, so that a refused file can't leave the id of an earlier one behind.
  int32_t Add(const std::u16string& path, int32_t* id) {
    *id = 0;
    return SysCompEntry<AddFileFn>(lib_, 27)(lib_, path.c_str(), 0, id);
  }
  // For numbers size is the byte count of the value. The tests pass 0 with terminated texts.
  int32_t Set(int32_t id, uint32_t code, const void* data, int32_t size) {
    return SysCompEntry<SetValueFn>(lib_, 29)(lib_, id, code, data, size);
  }
  // size works both ways: room in bytes on the way in, bytes used or needed on the way out. Tests
  // that reuse the variable depend on this.
  int32_t Get(int32_t id, uint32_t code, void* buffer, int32_t* size) {
    return SysCompEntry<GetValueFn>(lib_, 30)(lib_, id, code, buffer, size);
  }
  // The column text is pasted into the SELECT, so a test may pass a whole expression and have
  // SQLite evaluate it.
  std::string Column(int32_t id, const std::string& column) {
    return Client(db_,
                  "SELECT " + column + " FROM ORVIK_MEDIA_BASE WHERE Id = " + std::to_string(id));
  }
};

TEST_F(MediaRecordTest, OddNamesAreCataloguedIntact) {
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  MediaAddFolder folder{};
  // The 11 characters are copied without a terminator; the zeroed struct supplies it.
  std::u16string(u"\\hdd\\photos").copy(folder.path, 11);
  ASSERT_EQ(static_cast<CFolderHandle*>(State()->defaultHandle)->Folders()->AddFolder(&folder, 0),
            kSqlOk);
  // The folder with its backslashes is 12 characters, the name 244 and the extension 4, which
  // makes the 260 checked below.
  const std::u16string longName = u"\\hdd\\photos\\" + std::u16string(244, u'n') + u".jpg";
  ASSERT_EQ(longName.size(), 260u);
  struct Case {
    std::u16string path;
    std::string name, title, type;
  };
  // Name is stored in lower case while the title in S1 keeps its case. The title is the last path
  // part less four characters, whatever they are: x'.jp leaves x, and a.jpeg leaves a with its
  // dot. Quotes, single or doubled, must come back exactly as given.
  const Case cases[] = {
      {u"\\HDD\\Photos\\x'.jp", "\\hdd\\photos\\x'.jp", "x", "1"},
      {u"\\hdd\\music\\'Don''t' \"Stop\".mp3", "\\hdd\\music\\'don''t' \"stop\".mp3",
       "'Don''t' \"Stop\"", "2"},
      {longName, "\\hdd\\photos\\" + std::string(244, 'n') + ".jpg", std::string(244, 'n'), "1"},
      {u"\\hdd\\a.jpeg", "\\hdd\\a.jpeg", "a.", "1"},  // the last four characters go
  };
  for (const Case& c : cases) {
    int32_t id = 0;
    ASSERT_EQ(Add(c.path, &id), kSqlOk) << c.name;
    ASSERT_GT(id, 0);
    EXPECT_EQ(Column(id, "Name"), c.name);
    EXPECT_EQ(Column(id, "S1"), c.title);
    EXPECT_EQ(Column(id, "Type"), c.type);
  }
  // Rows 1 and 2 are the first two cases. \HDD\Photos finds the folder row added above although
  // its case differs, while \hdd\music has no such row and gets 0.
  EXPECT_EQ(Column(1, "FolderId"), "1");
  EXPECT_EQ(Column(2, "FolderId"), "0");  // no folder row
  int32_t id = 0;
  // This name ends like the first case but lies in another directory, so it is accepted. Adding it
  // again is refused, as are a playlist file and a path without a backslash.
  EXPECT_EQ(Add(u"\\hdd\\x'.jp", &id), kSqlOk);
  EXPECT_EQ(Add(u"\\hdd\\x'.jp", &id), kListUnsupported);  // the same record again
  EXPECT_EQ(Add(u"\\hdd\\list.m3u", &id), kListUnsupported);
  EXPECT_EQ(Add(u"noslash.jpg", &id), kListUnsupported);
  EXPECT_EQ(Client(db_, "PRAGMA integrity_check"), "ok");
}

TEST_F(MediaRecordTest, RecordingsAndLocalFileTimes) {
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  // The zone is process-wide, so the old one is saved here and put back after the last Add. T2 is
  // worked out while the file is added, which is why UTC+2 has to be set before that.
  TIME_ZONE_INFORMATION saved{}, zone{};
  GetTimeZoneInformation(&saved);
  zone.Bias = -120;  // UTC+2
  ASSERT_TRUE(SetTimeZoneInformation(&zone));
  ASSERT_EQ(mkdir((root_ + "/HDD/music").c_str(), 0755), 0);
  // T2 comes from the file's modification time, so this one must exist on disk. 22:13:20 UTC is
  // 00:13:20 of the next day at UTC+2, which makes a missing conversion visible in the date as
  // well.
  WriteBytes(root_ + "/HDD/music/song.mp3", "x");
  const utimbuf times{1700000000, 1700000000};  // 2023-11-14 22:13:20 UTC
  ASSERT_EQ(utime((root_ + "/HDD/music/song.mp3").c_str(), &times), 0);
  struct Case {
    const char16_t* path;
    const char* a24;
  };
  // A24 is 1 when the file is in the Recordings folder and ends in .aac. The second path lacks the
  // folder and the third has another extension.
  const Case cases[] = {
      {u"\\sdmmc\\My Music\\Recordings\\r.aac", "1"},
      {u"\\sdmmc\\My Music\\r.aac", "0"},
      {u"\\sdmmc\\my music\\recordings\\r.mp3", "0"},
  };
  ASSERT_EQ(mkdir((root_ + "/sdmmc").c_str(), 0755), 0);
  for (const Case& c : cases) {
    int32_t id = 0;
    ASSERT_EQ(Add(c.path, &id), kSqlOk);
    EXPECT_EQ(Column(id, "A24"), c.a24);
    EXPECT_NE(Column(id, "StorageId"), "0");
  }
  int32_t id = 0;
  // The path is written in other case than the directory and file made above. T2 can be right only
  // if the lookup on disk ignores case.
  ASSERT_EQ(Add(u"\\HDD\\Music\\Song.mp3", &id), kSqlOk);
  SetTimeZoneInformation(&saved);
  EXPECT_EQ(Column(id, "T2"), "2023-11-15 00:13:20");
  // A1, A2 and A3 hold year, month and day of T1. SQLite compares them itself and answers 1 when
  // they agree.
  EXPECT_EQ(Column(id, "printf('%.4d-%.2d-%.2d', A1, A2, A3) = substr(T1, 1, 10)"), "1");
  EXPECT_EQ(Column(id, "A4 > 0 AND A5 > 0 AND A6 > 0"), "1");  // the "Unknown" groupings
}

// The writes come first and the reads after them, so a value that a later write overwrote by
// mistake would be noticed.
TEST_F(MediaRecordTest, PropertiesBySizeAndCode) {
  int32_t id = 0;
  ASSERT_EQ(Add(u"\\hdd\\music\\t.mp3", &id), kSqlOk);
  const int32_t rating = 4, duration = 215;
  EXPECT_EQ(Set(id, 0xDC8A, &rating, 4), kSqlOk);
  EXPECT_EQ(Set(id, 0xDC89, &duration, 4), kSqlOk);
  EXPECT_EQ(Set(id, 0xDC91, &rating, 4), kSqlOk);  // one more use, data ignored
  EXPECT_EQ(Set(id, 0xDC91, &rating, 4), kSqlOk);
  // This code can be read, as a later test does, but a write to it is refused.
  EXPECT_EQ(Set(id, 0xDC02, &rating, 4), kListUnsupported);
  EXPECT_EQ(Set(id, 0xDC44, u"It's a title", 0), kSqlOk);
  EXPECT_EQ(Set(id, 0xDC9A, u"Blue 'n' Gold", 0), kSqlOk);
  EXPECT_EQ(Set(id, 0xDC99, &rating, 4), kSqlOk);
  EXPECT_EQ(Set(id, 0xDC4B, u"(c) me", 0), kSqlOk);   // an extend row
  EXPECT_EQ(Set(id, 0xDC4B, u"(c) you", 0), kSqlOk);  // the same row updated
  EXPECT_EQ(Set(id, 0xE123, u"free text", 0), kSqlOk);

  int32_t value = 0, size = 4;
  EXPECT_EQ(Get(id, 0xDC8A, &value, &size), kSqlOk);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(Get(id, 0xDC91, &value, &size), kSqlOk);
  EXPECT_EQ(value, 2);
  int64_t bytes = -1;
  // Four bytes are too few for this eight-byte value. The refused call leaves 8 in size, so the
  // second call succeeds with the same variable. Starting bytes at -1 proves that the 0 was
  // written.
  size = 4;
  EXPECT_EQ(Get(id, 0xDC04, &bytes, &size), kListUnsupported);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(Get(id, 0xDC04, &bytes, &size), kSqlOk);
  EXPECT_EQ(bytes, 0);
  char16_t text[40];
  size = 25;  // "It's a title" needs 26 with its terminator
  EXPECT_EQ(Get(id, 0xDC44, text, &size), kListUnsupported);
  EXPECT_EQ(size, 26);
  EXPECT_EQ(Get(id, 0xDC44, text, &size), kSqlOk);
  EXPECT_EQ(std::u16string(text), u"It's a title");
  size = sizeof text;
  EXPECT_EQ(Get(id, 0xDC9A, text, &size), kSqlOk);
  EXPECT_EQ(std::u16string(text), u"Blue 'n' Gold");
  size = sizeof text;
  EXPECT_EQ(Get(id, 0xDC4B, text, &size), kSqlOk);  // read from S3, not the extend row
  size = sizeof text;
  EXPECT_EQ(Get(id, 0xE123, text, &size), kSqlOk);
  EXPECT_EQ(std::u16string(text), u"free text");
  size = sizeof text;
  EXPECT_EQ(Get(id + 50, 0xDC44, text, &size), kListUnsupported);

  // A17: a record in the list keeps its place; 0 takes it out.
  const int32_t three = 3, five = 5, zero = 0;
  // The first write puts the record in the list at 3. The second reports success as well but
  // changes nothing, since the record already has a place, so the read gives 3 and not 5.
  EXPECT_EQ(Set(id, 0xFF07, &three, 4), kSqlOk);
  EXPECT_EQ(Set(id, 0xFF07, &five, 4), kSqlOk);
  uint8_t position = 0;
  size = 1;
  EXPECT_EQ(Get(id, 0xFF07, &position, &size), kSqlOk);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(Set(id, 0xFF07, &zero, 4), kSqlOk);
  EXPECT_EQ(Get(id, 0xFF07, &position, &size), kSqlOk);
  EXPECT_EQ(position, 0);
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  // The extend row is keyed by the property code in decimal: 56395 is 0xDC4B. One line of output
  // also shows that the second write replaced the text and added no second row.
  EXPECT_EQ(Client(db_, "SELECT S1 FROM ORVIK_MEDIA_EXTEND WHERE Name = 56395"), "(c) you");
  EXPECT_EQ(Column(id, "A20"), "4");
  // The two rows of type 3 are the Unknown album and Blue 'n' Gold. A count of 3 would mean that
  // setting the same name again had made another album.
  ASSERT_EQ(Set(id, 0xDC9A, u"Blue 'n' Gold", 0), kSqlOk);  // an existing album is reused
  EXPECT_EQ(Client(db_, "SELECT count(*) FROM ORVIK_MEDIA_RESEARCH WHERE Type = 3"), "2");
}

// Values not held by a list item come from one read of the whole row into
// the record cache; each code answers its column at its own size.
TEST_F(MediaRecordTest, RecordValuesComeFromOneReadOfTheRow) {
  int32_t id = 0;
  ASSERT_EQ(Add(u"\\hdd\\music\\r.mp3", &id), kSqlOk);
  // Size and FileType sit the other way round in the schema.
  ASSERT_EQ(CMediaLibTable(State()).Exec(
                u"UPDATE ORVIK_MEDIA_BASE SET Size = 5000000000, FileType = 12297, FolderId = 7, "
                u"A7 = -45015, A8 = 162605, A9 = 9, A10 = 10, A11 = 640, A12 = 480, A13 = 215, "
                u"A14 = 14, A15 = 3, A16 = 2, A17 = 261, A19 = 19, A21 = 21, A22 = 22, A24 = 1, "
                u"T1 = '2001-02-03 04:05:06', T2 = '2002-03-04 05:06:07', "
                u"T4 = '2004-05-06 07:08:09', S1 = 'Title', S2 = 'Second', S3 = 'Third'"),
            kSqlOk);
  struct IntCase {
    uint32_t code;
    int32_t bytes;
    int64_t value;
  };
  // Each case gives the code, the size it must answer with and the value. A17 is stored as 261,
  // which is 0x105, and both one-byte codes that read it return the low byte, 5. The size
  // 5000000000 doesn't fit in 32 bits and so tests the eight-byte path.
  const IntCase ints[] = {
      {2, 4, 21},          {0xD901, 1, 5},          {0xDC01, 4, 0},
      {0xDC02, 2, 2},      {0xDC04, 8, 5000000000}, {0xDC0B, 4, 7},
      {0xDC87, 4, 640},    {0xDC88, 4, 480},        {0xDC89, 4, 215},
      {0xDC8A, 4, 3},      {0xDC8B, 4, 14},         {0xDC91, 4, 19},
      {0xFF01, 4, id},     {0xFF02, 4, 22},         {0xFF03, 4, -45015},
      {0xFF04, 4, 162605}, {0xFF07, 1, 5},          {0xFF08, 4, 2},
      {0xFF11, 4, 1},      {0xFF12, 4, 10},         {0xFF13, 4, 9},
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.code);
    // All bits start set, so a byte the call neither wrote nor cleared would spoil the comparison.
    // A7 = -45015 in four bytes, for instance, is expected back as 4294922281, with the upper half
    // zero.
    int64_t value = -1;
    int32_t size = 8;
    ASSERT_EQ(Get(id, c.code, &value, &size), kSqlOk);
    EXPECT_EQ(size, c.bytes);
    // The buffer is zeroed first: the bytes not written stay 0.
    const int64_t expected = c.bytes == 8
                                 ? c.value
                                 : static_cast<int64_t>(static_cast<uint64_t>(c.value) &
                                                        ((uint64_t{1} << (8 * c.bytes)) - 1));
    EXPECT_EQ(value, expected);
  }
  struct TextCase {
    uint32_t code;
    std::u16string text;
  };
  const TextCase texts[] = {
      {0xDC07, u"\\hdd\\music\\r.mp3"},
      {0xDC08, u"2001-02-03 04:05:06"},
      {0xDC09, u"2002-03-04 05:06:07"},
      {0xDC44, u"Title"},
      {0xDC4B, u"Third"},
      {0xFF05, u"2004-05-06 07:08:09"},
      {0xFF06, u"2001-02-03 04:05:06"},
      {0xFF10, u"Second"},
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.code);
    char16_t text[64];
    int32_t size = sizeof text;
    ASSERT_EQ(Get(id, c.code, text, &size), kSqlOk);
    EXPECT_EQ(std::u16string(text), c.text);
    // The reported size counts the terminator: Title has five characters and takes 12 bytes.
    EXPECT_EQ(size, static_cast<int32_t>((c.text.size() + 1) * 2));
  }
  auto* table = static_cast<CMediaLibCore*>(State()->core)->MediaTable();
  // The reads above have filled this cache. It keeps the row's values at full width, A17 as 261
  // for example, so the narrowing to one byte happens when a value is handed out. Column An sits
  // at a[n - 1].
  const MediaRecordCache* record = table->RecordCache();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->size, 5000000000);
  EXPECT_EQ(record->fileType, 12297);
  EXPECT_EQ(record->a[16], 261);
  // A position written goes into the cached record too.
  const int32_t x = 1234;
  ASSERT_EQ(Set(id, 0xFF03, &x, 4), kSqlOk);
  // The same pointer shows that the write updated the cached row in place. This has to hold before
  // record is read again, because after a dropped cache the pointer would no longer be good.
  ASSERT_EQ(table->RecordCache(), record);
  EXPECT_EQ(record->a[6], 1234);
  // A record that is not there: 3, the caller's buffer zeroed, no cache.
  int32_t value = -1, size = 4;
  // The failed lookup also drops the cached row, so record must not be used from here on.
  EXPECT_EQ(Get(id + 9, 0xDC89, &value, &size), kListUnsupported);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(table->RecordCache(), nullptr);
}

// The "Unknown" album, artist and genre are found at Attach (made when
// missing) and a music file added goes under them.
TEST_F(MediaRecordTest, UnknownGroupingsAreFetchedAtAttach) {
  // A second table object on the running component's state, attached and closed by the test
  // itself. No position is known yet, which shows as -1 on both axes.
  CMediaBaseTable table(State());
  ASSERT_EQ(table.Attach(State(), 0), kSqlOk);
  EXPECT_EQ(table.positionX, -1);
  EXPECT_EQ(table.positionY, -1);
  // Ordered by grouping type, 3 album, 4 artist and 5 genre, so that type - 3 is the index.
  const int32_t ids[] = {table.unknownAlbum, table.unknownArtist, table.unknownGenre};
  for (int32_t type = 3; type <= 5; ++type) {
    SCOPED_TRACE(type);
    EXPECT_GT(ids[type - 3], 0);
    int32_t found = 0;
    // A null name asks for the Unknown grouping. It must find the row fetched at Attach; a new id
    // would mean that a duplicate had been made.
    ASSERT_EQ(table.FindOrCreateGrouping(type, nullptr, &found), kSqlOk);
    EXPECT_EQ(found, ids[type - 3]);
  }
  int32_t id = 0;
  ASSERT_EQ(table.AddFile(u"\\hdd\\music\\u.mp3", &id), kSqlOk);
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  EXPECT_EQ(Column(id, "A4 || ',' || A5 || ',' || A6"),
            std::to_string(ids[0]) + "," + std::to_string(ids[1]) + "," + std::to_string(ids[2]));
  // The three ids joined by commas serve directly as the IN list of the outer query.
  EXPECT_EQ(Client(db_, "SELECT Type, Level, Description FROM ORVIK_MEDIA_RESEARCH WHERE Id IN (" +
                            Column(id, "A4 || ',' || A5 || ',' || A6") + ") ORDER BY Type"),
            "3|1|Unknown\n4|1|Unknown\n5|1|Unknown");
  table.Close();
}

TEST_F(MediaRecordTest, EditsSurviveAKillAndAFullDiskKeepsTheRows) {
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  int32_t id = 0;
  ASSERT_EQ(Add(u"\\hdd\\a.jpg", &id), kSqlOk);
  // The component is stopped before the fork because an open SQLite connection must not be carried
  // into a child process.
  ASSERT_EQ(Stop(), kSysOk);
  // Empties the output buffers, so the child doesn't inherit text that the parent will still
  // print.
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int32_t five = 5;
    // The child opens the database itself and makes one edit. SIGKILL can't be caught, so no code
    // runs after it that could still save something.
    const bool ok = Start() == kSysOk && Set(id, 0xDC8A, &five, 4) == kSqlOk;
    kill(getpid(), ok ? SIGKILL : SIGTERM);  // no Uninit, no final commit
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child reports through its signal: SIGKILL means that Start and the edit worked, SIGTERM
  // that one of them failed. Only in the first case does the value read next mean anything.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(Column(id, "A15"), "5");

  ASSERT_EQ(Start(), kSysOk);
  // File writes fail from the first one on until the call with 0 ends it. That call comes before
  // the checks and before Stop, so the shutdown can write normally again.
  ce::fail_file_writes_from(1);
  int32_t other = 0;
  const int32_t added = Add(u"\\hdd\\b.jpg", &other);
  ce::fail_file_writes_from(0);
  EXPECT_EQ(added, kListUnsupported);
  ASSERT_EQ(Stop(), kSysOk);
  EXPECT_EQ(Client(db_, "PRAGMA integrity_check"), "ok");
  // The refused file must leave no trace, and the earlier row must still be there.
  EXPECT_EQ(Client(db_, "SELECT group_concat(Name) FROM ORVIK_MEDIA_BASE"), "\\hdd\\a.jpg");
}

TEST_F(MediaRecordTest, HandlesRegisterAndEventsReachTheHost) {
  typedef int32_t (*Open)(void*, CMediaLibHandle**, const MediaQuerySpec*);
  typedef int32_t (*Close)(void*, CMediaLibHandle*);
  typedef int32_t (*Count)(void*, CMediaLibHandle*, int32_t*);
  CMediaLibHandle* folders = nullptr;
  // A null query is accepted and yields a handle whose count is 0 here. A null handle, by
  // contrast, is refused by the count and close entries.
  ASSERT_EQ(SysCompEntry<Open>(lib_, 13)(lib_, &folders, nullptr), kSqlOk);
  int32_t n = -1;
  EXPECT_EQ(SysCompEntry<Count>(lib_, 16)(lib_, folders, &n), kSqlOk);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(SysCompEntry<Count>(lib_, 16)(lib_, nullptr, &n), kSysBadArg);
  // A query type without a handle class.
  MediaQuerySpec unknown{};
  // Refused with kSysBadArg, and the out pointer must still be null, so the caller has nothing to
  // close.
  unknown.queryType = 13;
  CMediaLibHandle* none = nullptr;
  EXPECT_EQ(SysCompEntry<Open>(lib_, 13)(lib_, &none, &unknown), kSysBadArg);
  EXPECT_EQ(none, nullptr);

  std::vector<MediaLibEvent> seen;
  // The callback can't capture, so the vector travels through the user pointer. Calls with another
  // argument than 1 are not recorded.
  MediaLibEventCallback record = [](int32_t argument, const MediaLibEvent* event, void* user) {
    if (argument == 1) static_cast<std::vector<MediaLibEvent>*>(user)->push_back(*event);
  };
  typedef int32_t (*SetCallback)(void*, MediaLibEventCallback, void*);
  ASSERT_EQ(SysCompEntry<SetCallback>(lib_, 5)(lib_, record, &seen), kSqlOk);
  auto* core = static_cast<CMediaLibCore*>(State()->core);
  const MediaLibProgress progress{0, 2, 1, 4, 3};
  // The first code is refused and must not reach the host; the second is delivered. The single
  // recorded event proves both.
  EXPECT_EQ(core->EventSink(1, &progress), kListBadArg);
  EXPECT_EQ(core->EventSink(3, &progress), kSqlOk);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].source, 0);
  EXPECT_EQ(seen[0].second, -1);
  // Checks two fields in one number: reason 4 and phase 3 give 43.
  EXPECT_EQ(seen[0].reason * 10 + seen[0].phase, 43);
  EXPECT_EQ(SysCompEntry<Close>(lib_, 14)(lib_, folders), kSqlOk);
  EXPECT_EQ(SysCompEntry<Close>(lib_, 14)(lib_, nullptr), kSysBadArg);
}

// A value asked by record id is found in the newest open media list that
// holds the record, and its row (the event's index) stays right while
// lists open and close and records leave a list between the reads.
TEST_F(MediaRecordTest, ValuesByIdFollowListsThatOpenCloseAndLoseRows) {
  typedef int32_t (*Open)(void*, CMediaLibHandle**, const MediaQuerySpec*);
  typedef int32_t (*Close)(void*, CMediaLibHandle*);
  typedef int32_t (*Find)(void*, CMediaLibHandle*, int32_t, int32_t*);
  typedef int32_t (*Delete)(void*, int32_t);
  ASSERT_EQ(mkdir((root_ + "/sdmmc").c_str(), 0755), 0);
  std::vector<int32_t> ids;
  // The first letter after the s runs fastest, so song 26 is sab and sorts right after saa, song
  // 0. Rows in title order therefore differ from the order of the ids, and a row number can't be
  // mistaken for an offset into ids.
  for (int i = 0; i < 40; ++i) {
    int32_t id = 0;
    const std::u16string n = u"s" + std::u16string(1, char16_t(u'a' + i % 26)) +
                             std::u16string(1, char16_t(u'a' + i / 26));
    ASSERT_EQ(Add(u"\\sdmmc\\My Music\\" + n + u".mp3", &id), kSqlOk);
    ids.push_back(id);
  }
  MediaQuerySpec q{};
  q.queryType = kQueryMedia;
  q.typeMask = 2;
  q.sortCode = 1;
  // This fixture keeps no record of open handles, so the test closes by hand each one it gets
  // here.
  auto open = [&] {
    CMediaLibHandle* h = nullptr;
    EXPECT_EQ(SysCompEntry<Open>(lib_, 13)(lib_, &h, &q), kSqlOk);
    return h;
  };
  auto* core = static_cast<CMediaLibCore*>(State()->core);
  // Every id's title, its row in each open list by a plain walk of the
  // rows, and the list and row the library names for it.
  auto check = [&](const std::vector<CMediaLibHandle*>& open, const char* when) {
    for (int32_t id : ids) {
      WCHAR title[64] = {};
      int32_t size = sizeof title;
      const bool kept = lib_ && Get(id, 0xDC44, title, &size) == kSqlOk;
      CMediaLibHandle* newest = nullptr;
      int32_t row = -1;
      for (CMediaLibHandle* h : open) {
        int32_t at = -1;
        for (int32_t i = 0; i < h->Table()->Count(); ++i)
          if (h->GetIdAt(i) == id) {
            at = i;
            break;
          }
        // -2 differs from both a real row and the -1 for not found, so a call that reports success
        // without writing the row fails the comparison.
        int32_t found = -2;
        const int32_t rc = SysCompEntry<Find>(lib_, 18)(lib_, h, id, &found);
        EXPECT_EQ(rc == kSqlOk ? found : -1, at) << when << " id " << id;
        if (at >= 0) {
          newest = h;
          row = at;
        }
      }
      int32_t index = -1;
      // For an id that is in no open list newest is still null, and the library must return null
      // too. Its index is compared only when there is a list.
      EXPECT_EQ(core->FindHandle(kQueryMedia, 0xDC44, id, &index), newest) << when << " id " << id;
      if (newest) {
        EXPECT_EQ(index, row) << when << " id " << id;
        EXPECT_TRUE(kept) << when << " id " << id;
      }
    }
  };
  CMediaLibHandle* first = open();
  check({first}, "one list");
  CMediaLibHandle* second = open();
  check({first, second}, "two lists");
  // A deleted record leaves the list it is found in; the later rows move up.
  ASSERT_EQ(SysCompEntry<Delete>(lib_, 28)(lib_, ids[5]), kSqlOk);
  check({first, second}, "one deleted");
  EXPECT_EQ(SysCompEntry<Close>(lib_, 14)(lib_, second), kSqlOk);
  check({first}, "second closed");
  ASSERT_EQ(SysCompEntry<Delete>(lib_, 28)(lib_, ids[20]), kSqlOk);
  // This list is loaded after both deletes, while first has lived through them. Comparing the two
  // shows that a row remembered for one list is not used for the other.
  CMediaLibHandle* third = open();
  check({first, third}, "reopened");
  EXPECT_EQ(SysCompEntry<Close>(lib_, 14)(lib_, first), kSqlOk);
  EXPECT_EQ(SysCompEntry<Close>(lib_, 14)(lib_, third), kSqlOk);
  // Without lists there are no rows to walk, so the library has to answer null for all 40 ids and
  // must not name a handle that was closed.
  check({}, "all closed");
}

}  // namespace
