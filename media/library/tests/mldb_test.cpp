// The catalogue file as outside tools see it: the component made over a
// temporary device root, its database read back by the sqlite3 client.
#include <sys/wait.h>

#include <csignal>

#include "mltestsupport.h"

namespace {

using namespace mltest;

class MediaDbTest : public MediaLibFixture {};

// Makes the component by hand instead of through Start(), to reach the steps between creation and
// initialisation. The refused null config must leave the instance usable, as the same one is
// initialised right after.
TEST_F(MediaDbTest, ComponentAnswersClassVersionAndArguments) {
  void* out = nullptr;
  EXPECT_EQ(MediaLibComponent::Create(nullptr, &out), kSysBadArg);
  EXPECT_EQ(MediaLibComponent::Create(manager_, nullptr), kSysBadArg);
  ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassMediaLibrary, &lib_), kSysOk);
  EXPECT_EQ(SysCompInit(lib_, nullptr), kSysBadArg);

  MediaLibConfig config = kConfig;
  // An empty list is kept as a null pointer, so code that reads photoExtensions has to expect
  // null.
  config.photoExtensions = u"";
  ASSERT_EQ(SysCompInit(lib_, &config), kSysOk);
  EXPECT_EQ(State()->photoExtensions, nullptr);
  EXPECT_EQ(std::u16string(State()->musicExtensions), kConfig.musicExtensions);
  EXPECT_EQ(State()->statementCount, 0);

  uint32_t id = 0;
  EXPECT_EQ(SysCompGetClassId(lib_, &id), kSysOk);
  EXPECT_EQ(id, kClassMediaLibrary);
  auto version = SysCompEntry<SysCompGetVersionFn>(lib_, kMediaLibGetVersion);
  // Every output is optional: a call that asks for nothing still succeeds.
  EXPECT_EQ(version(lib_, nullptr, nullptr, nullptr, nullptr, 0), kSysOk);
  // The build starts at -1 so that its 0 must really be written: 1 * 100 + 5 * 10 + 0 = 150, while
  // an untouched build would give 149.
  int32_t major = 0, minor = 0, build = -1;
  WCHAR text[32] = {};
  EXPECT_EQ(version(lib_, &major, &minor, &build, text, 32), kSysOk);
  EXPECT_EQ(major * 100 + minor * 10 + build, 150);
  EXPECT_EQ(std::u16string(text), u"1.5.0.07172006");

  // A view going away unregisters its location provider with null.
  typedef int32_t (*SetLocation)(void*, MediaLocationFn, int32_t);
  auto setLocation = SysCompEntry<SetLocation>(lib_, 6);
  MediaLocationFn where = [](int32_t* x, int32_t* y, int32_t) { *x = *y = 1; };
  EXPECT_EQ(setLocation(lib_, where, 7), kSysOk);
  EXPECT_EQ(State()->location, where);
  EXPECT_EQ(setLocation(lib_, nullptr, 0), kSysOk);
  EXPECT_EQ(State()->location, nullptr);
  typedef int32_t (*SetTags)(void*, const MediaTagCallbacks*, int32_t);
  // Unlike the location provider above, the tag callbacks can't be taken back with null.
  EXPECT_EQ(SysCompEntry<SetTags>(lib_, 7)(lib_, nullptr, 0), kSysBadArg);
}

TEST_F(MediaDbTest, NewDatabaseHoldsTheWholeSchemaOnce) {
  ASSERT_EQ(Start(), kSysOk);
  {
    // The inner block ends the second table's life before Stop() closes the database it works on.
    CSchemaTable again(State());
    ASSERT_EQ(again.CreateSchema(), kSysOk);
    EXPECT_EQ(again.Created(), 0);  // ORVIK_FOLDER is there: nothing runs
  }
  ASSERT_EQ(Stop(), kSysOk);
  // The version is a 32-bit 4, lowest byte first. The explicit length keeps the zero bytes, as a
  // plain literal would end after the first byte.
  EXPECT_EQ(ReadBytes(version_), std::string("\x04\0\0\0", 4));
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  EXPECT_EQ(Client(db_, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Client(db_, "PRAGMA encoding"), "UTF-16le");
  // Sorting by rowid lists the tables in the order they were created, so a changed order in the
  // schema fails here too.
  EXPECT_EQ(Client(db_,
                   "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
                   "type='table' AND name LIKE 'ORVIK%' ORDER BY rowid)"),
            "ORVIK_FOLDER,ORVIK_FOLDER_EXTEND,ORVIK_MEDIA_BASE,ORVIK_MEDIA_EXTEND,"
            "ORVIK_MEDIA_RESEARCH,ORVIK_RESEARCH_EXTEND,ORVIK_MEDIA_RELATION,ORVIK_PHOTO_SIMILAR,"
            "ORVIK_PHOTO_GEO_RESEARCH,ORVIK_PHOTO_GEO_RELATION,ORVIK_PHOTO_GEO_DATE,"
            "ORVIK_MEDIA_MARK");
  // SQLite keeps a null sql for the indexes it makes itself for constraints, so this counts only
  // those the schema creates by statement.
  EXPECT_EQ(Client(db_, "SELECT count(*) FROM sqlite_master WHERE type='index' AND sql NOT NULL"),
            "25");
  EXPECT_EQ(Client(db_,
                   "SELECT count(*) FROM sqlite_master WHERE type='index' AND sql LIKE "
                   "'CREATE UNIQUE%'"),
            "12");
  // The uniqueness covers both columns, so the same folder name may stand once on each storage.
  EXPECT_EQ(Client(db_, "SELECT sql FROM sqlite_master WHERE name='FolderName'"),
            "CREATE UNIQUE INDEX FolderName ON ORVIK_FOLDER(StorageId,FolderName)");
  EXPECT_EQ(Client(db_,
                   "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
                   "type='trigger' ORDER BY rowid)"),
            "tgr_FolderDelete,tgr_MediaDelete,tgr_MediaResearchDelete,tgr_PhotoGeoResearchDelete");
  // Column defaults: no position, no title, time never written.
  EXPECT_EQ(Client(db_,
                   "INSERT INTO ORVIK_MEDIA_BASE (Name) VALUES ('n'); SELECT A7 || ',' || "
                   "S1 || ',' || T1 FROM ORVIK_MEDIA_BASE"),
            "651600,None,1900-01-01 00:00:00");
}

TEST_F(MediaDbTest, BadVersionFileStartsTheCatalogueAnew) {
  // Each case puts a version file next to an old catalogue; kept tells whether the catalogue must
  // survive the check.
  struct Case {
    const char* what;
    std::string bytes;  // empty: no version file
    bool kept;
  };
  // The first four bytes decide. A shorter file counts as a wrong version even if it begins with
  // 4, and a longer one passes with its extra bytes ignored.
  const Case cases[] = {
      {"version 3", std::string("\x03\0\0\0", 4), false},
      {"4 in two bytes", std::string("\x04\0", 2), false},
      {"no file", "", false},
      {"4 then more bytes", std::string("\x04\0\0\0\x09", 5), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Neither text is a real database or journal, so the check has to judge by the version file
    // alone. The journal must share the catalogue's fate, since SQLite could try to roll an old
    // one back into a new file.
    WriteBytes(db_, "old catalogue");
    WriteBytes(db_ + "-journal", "old journal");
    chmod(db_.c_str(), 0444);  // read-only: made writable first
    if (c.bytes.empty())
      unlink(version_.c_str());
    else
      WriteBytes(version_, c.bytes);
    MediaDbVersionCheck();
    EXPECT_EQ(Exists(db_), c.kept);
    EXPECT_EQ(Exists(db_ + "-journal"), c.kept);
    // A version file that passes stays as it was, fifth byte included; otherwise the current
    // version is written anew.
    EXPECT_EQ(ReadBytes(version_), c.kept ? c.bytes : std::string("\x04\0\0\0", 4));
    struct stat st;
    if (c.kept) {
      // 0200 is the owner's write bit, which the chmod above had taken away.
      EXPECT_TRUE(stat(db_.c_str(), &st) == 0 && (st.st_mode & 0200));
    }
  }
  // A reset catalogue opens as a new one with all its tables.
  unlink(version_.c_str());
  ASSERT_EQ(Start(), kSysOk);
  ASSERT_EQ(Stop(), kSysOk);
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  EXPECT_EQ(Client(db_,
                   "SELECT count(*) FROM sqlite_master WHERE type='table' AND name LIKE "
                   "'ORVIK%'"),
            "12");
  EXPECT_EQ(Client(db_, "PRAGMA integrity_check"), "ok");
}

TEST_F(MediaDbTest, StatementsCommitInBatchesOf101) {
  ASSERT_EQ(Start(), kSysOk);
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  // Each folder needs its own name because of the unique index. The letter cycles and the tail
  // grows every 26 names: 0 gives \fAx, 26 gives \fAxx and 100 gives \fWxxxx.
  for (int32_t i = 0; i < kStatementsPerTransaction; ++i)
    ASSERT_EQ(AddFolder(u"\\f" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                        std::u16string(i / 26 + 1, u'x')),
              kSqlOk);
  EXPECT_EQ(State()->statementCount, kStatementsPerTransaction);
  EXPECT_EQ(Rows("ORVIK_FOLDER"), 0);  // a reader sees only what was committed
  // The 102nd statement commits the full batch before it and then counts as the first of the next,
  // which Stop() commits in turn.
  ASSERT_EQ(AddFolder(u"\\last"), kSqlOk);
  EXPECT_EQ(State()->statementCount, 1);
  EXPECT_EQ(Rows("ORVIK_FOLDER"), 101);
  ASSERT_EQ(Stop(), kSysOk);
  EXPECT_EQ(Rows("ORVIK_FOLDER"), 102);
  EXPECT_EQ(Client(db_, "PRAGMA integrity_check"), "ok");
}

TEST_F(MediaDbTest, TextsAreBoundIntactAndUniqueRowsAnswerFailed) {
  ASSERT_EQ(Start(), kSysOk);
  // Single quotes, doubled ones and double quotes must all come back unchanged. The long name has
  // 260 characters with its backslash.
  const std::u16string quoted = u"\\photos\\x'.jp";
  const std::u16string title = u"\\music\\'it''s' \"a\" title";
  const std::u16string longName = u"\\" + std::u16string(259, u'n');
  ASSERT_EQ(AddFolder(quoted), kSqlOk);
  ASSERT_EQ(AddFolder(title), kSqlOk);
  ASSERT_EQ(AddFolder(longName), kSqlOk);
  EXPECT_EQ(AddFolder(quoted), kSqlFailed);  // unique (StorageId, FolderName)

  // A statement that does not fit the buffer is refused, never run cut.
  CMediaLibTable t(State());
  // As many characters as the whole buffer, so the text can't fit even without the SQL around it.
  const std::u16string huge(kSqlBufferChars, u'x');
  EXPECT_EQ(
      t.Format(u"INSERT INTO ORVIK_FOLDER (FolderName,InsertDate) VALUES ('%s','')", huge.c_str()),
      nullptr);
  // Exec takes the null of a refused Format and answers with an error, so callers may nest the two
  // calls without a test between them.
  EXPECT_EQ(t.Exec(nullptr), kSqlTooLong);
  ASSERT_EQ(Stop(), kSysOk);
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  // Sorting by Id gives the order of insertion; the refused second copy mustn't show up.
  EXPECT_EQ(Client(db_, "SELECT FolderName FROM ORVIK_FOLDER ORDER BY Id"),
            "\\photos\\x'.jp\n\\music\\'it''s' \"a\" title\n\\" + std::string(259, 'n'));
}

TEST(MediaEscapeQuotes, DoublesQuotesWithinTheRoom) {
  // The capacity counts the terminator: one quote becomes two and needs 3. When the room is too
  // small, the text must stay as it was.
  struct Case {
    std::u16string text;
    int32_t capacity;
    bool ok;
    std::u16string after;
  };
  const Case cases[] = {
      {u"a'b'c'", 16, true, u"a''b''c''"},
      {u"plain", 16, true, u"plain"},
      {u"'", 3, true, u"''"},
      {u"''", 4, false, u"''"},  // needs 5 with the terminator
  };
  for (const Case& c : cases) {
    // The buffer is larger than each capacity, so only the number passed in limits the result. The
    // '#' filling makes a lost terminator visible.
    std::vector<char16_t> buffer(32, u'#');
    std::copy(c.text.begin(), c.text.end(), buffer.begin());
    buffer[c.text.size()] = 0;
    EXPECT_EQ(CMediaLibTable::EscapeQuotes(buffer.data(), c.capacity), c.ok) << c.capacity;
    EXPECT_EQ(std::u16string(buffer.data()), c.after);
  }
}

TEST_F(MediaDbTest, DeletingAFolderTakesItsMediaAndTheirRows) {
  ASSERT_EQ(Start(), kSysOk);
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  CMediaLibTable t(State());
  ASSERT_EQ(AddFolder(u"\\hdd\\photos"), kSqlOk);
  ASSERT_EQ(AddFolder(u"\\hdd\\other"), kSqlOk);
  // Relies on Ids counting from 1 in a new database: photos is folder 1 with media 1 and 2, other
  // is folder 2 with media 3. After the delete, only media 3 and its relation may be left.
  const char16_t* steps[] = {
      u"INSERT INTO ORVIK_MEDIA_BASE (FolderId,Type,Name) VALUES (1,1,'\\hdd\\photos\\a.jpg')",
      u"INSERT INTO ORVIK_MEDIA_BASE (FolderId,Type,Name) VALUES (1,1,'\\hdd\\photos\\b.jpg')",
      u"INSERT INTO ORVIK_MEDIA_BASE (FolderId,Type,Name) VALUES (2,1,'\\hdd\\other\\c.jpg')",
      u"INSERT INTO ORVIK_MEDIA_RELATION (MediaId,ResearchId) VALUES (1,9)",
      u"INSERT INTO ORVIK_MEDIA_RELATION (MediaId,ResearchId) VALUES (3,9)",
      u"INSERT INTO ORVIK_PHOTO_SIMILAR (Id,PhotoId,IsSimilar) VALUES (3,2,1)",
      u"INSERT INTO ORVIK_PHOTO_GEO_RELATION (MediaId,ResearchId) VALUES (2,5)",
      u"INSERT INTO ORVIK_MEDIA_EXTEND (ExtendId,Name,S1) VALUES (1,56390,'x')",
      u"DELETE FROM ORVIK_FOLDER WHERE Id = 1",
  };
  // Goes through "%s" so that the step's text isn't taken as a format itself.
  for (const char16_t* step : steps) ASSERT_EQ(t.Exec(t.Format(u"%s", step)), kSqlOk);
  ASSERT_EQ(t.Commit(), kSqlOk);
  EXPECT_EQ(Client(db_, "SELECT group_concat(Id) FROM ORVIK_MEDIA_BASE"), "3");
  EXPECT_EQ(Client(db_, "SELECT group_concat(MediaId) FROM ORVIK_MEDIA_RELATION"), "3");
  EXPECT_EQ(Rows("ORVIK_PHOTO_SIMILAR"), 0);
  EXPECT_EQ(Rows("ORVIK_PHOTO_GEO_RELATION"), 0);
  EXPECT_EQ(Rows("ORVIK_MEDIA_EXTEND"), 0);
}

TEST_F(MediaDbTest, KilledProcessKeepsCommittedRowsOnly) {
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  ASSERT_EQ(Start(), kSysOk);
  ASSERT_EQ(AddFolder(u"\\before"), kSqlOk);
  ASSERT_EQ(Stop(), kSysOk);
  // Empties the output buffers before the fork; otherwise the child would hold a copy of the
  // pending text and could print it again.
  fflush(nullptr);
  // The library is stopped at this point and the child starts its own, since an open SQLite
  // connection mustn't be carried across a fork.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A process of its own: committed, then one left pending as it dies.
    const bool ok = Start() == kSysOk && AddFolder(u"\\kept") == kSqlOk &&
                    CMediaLibTable(State()).Commit() == 0 && AddFolder(u"\\pending") == kSqlOk;
    // A killed process runs no destructors and no Stop(), so nothing commits the pending row.
    // SIGTERM instead tells the parent that one of the steps before had failed.
    kill(getpid(), ok ? SIGKILL : SIGTERM);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WTERMSIG means something only for a child that died by a signal, so this is checked first.
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(WTERMSIG(status), SIGKILL);
  ASSERT_EQ(Start(), kSysOk);  // the next start meets what the kill left
  ASSERT_EQ(Stop(), kSysOk);
  EXPECT_EQ(Client(db_, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Client(db_, "SELECT group_concat(FolderName) FROM ORVIK_FOLDER"), "\\before,\\kept");
}

TEST_F(MediaDbTest, FullDiskFailsTheEditAndKeepsTheRows) {
  ASSERT_EQ(Start(), kSysOk);
  ASSERT_EQ(AddFolder(u"\\there"), kSqlOk);
  ASSERT_EQ(CMediaLibTable(State()).Commit(), kSqlOk);
  // Switched on only after \there is committed, and off again before Stop(), which has to write
  // normally.
  ce::fail_file_writes_from(1);
  const int32_t added = AddFolder(u"\\new");
  const int32_t committed = CMediaLibTable(State()).Commit();
  ce::fail_file_writes_from(0);
  // Either step may meet the failure, because SQLite can hold an insert in memory until the commit
  // writes it.
  EXPECT_TRUE(added != kSqlOk || committed != kSqlOk) << added << " " << committed;
  // The failed edit mustn't stay counted as pending, or the next batch would start from a wrong
  // number.
  EXPECT_EQ(State()->statementCount, 0);
  ASSERT_EQ(Stop(), kSysOk);
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  EXPECT_EQ(Client(db_, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Client(db_, "SELECT group_concat(FolderName) FROM ORVIK_FOLDER"), "\\there");
}

TEST_F(MediaDbTest, UninitFinalizesStatementsLeftOpen) {
  ASSERT_EQ(Start(), kSysOk);
  ASSERT_EQ(AddFolder(u"\\a"), kSqlOk);
  CMediaLibTable t(State());
  sqlite3_stmt* open = nullptr;
  ASSERT_EQ(t.Prepare(t.Format(u"SELECT FolderName FROM ORVIK_FOLDER"), &open), kSqlOk);
  // Stopped on a row and not finalized, the statement would make sqlite3_close refuse with
  // SQLITE_BUSY; Stop() has to finalize it first.
  ASSERT_EQ(CMediaLibTable::Step(open), kSqlRow);
  EXPECT_EQ(Stop(), kSysOk);  // closes despite the open statement, commits the row
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  EXPECT_EQ(Rows("ORVIK_FOLDER"), 1);
}

}  // namespace
