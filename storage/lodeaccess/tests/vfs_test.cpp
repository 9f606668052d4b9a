// The emulation's SQLite file system, driven the way SQLite drives it
// (through the registered sqlite3_vfs) and through the storage access API:
// journal chunks, the slot and handle tables, the in-memory volume files
// and their write-out, and crash recovery from a journal left on disk.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "edb_vfs.h"
#include "uda_test_util.h"

using namespace udatest;
namespace fs = std::filesystem;

namespace {

constexpr int kJournalFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_JOURNAL;
constexpr int kDbFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_DB;

// Byte i is the seed plus 7 i, wrapped to a byte: seed 'a' starts a, h, o. As 7 is odd, a value
// comes back only after 256 bytes, so data read from a slightly wrong offset shows.
std::string Bytes(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + static_cast<char>(i * 7));
  return s;
}

// A file that cannot be opened gives an empty string, so a comparison with expected bytes fails
// instead of throwing.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One SQLite file object opened through the file system, closed at the end.
class VfsFile {
 public:
  VfsFile(sqlite3_vfs* vfs, const std::string& name, int flags) : name_(name) {
    // SQLite leaves it to the caller to provide szOsFile bytes for the file object. They are
    // zeroed so that pMethods is null if the open never sets it.
    mem_.reset(new unsigned char[static_cast<size_t>(vfs->szOsFile)]());
    rc = vfs->xOpen(vfs, name_.c_str(), f(), flags, nullptr);
  }
  ~VfsFile() { Close(); }
  sqlite3_file* f() { return reinterpret_cast<sqlite3_file*>(mem_.get()); }
  const sqlite3_io_methods* m() { return f()->pMethods; }
  int Write(const std::string& data, sqlite3_int64 at) {
    return m()->xWrite(f(), data.data(), static_cast<int>(data.size()), at);
  }
  int Read(std::string& out, size_t n, sqlite3_int64 at) {
    // Filled with 0x55 first, so zeros a test finds later were put there by xRead and are not left
    // over from the string.
    out.assign(n, '\x55');
    return m()->xRead(f(), out.data(), static_cast<int>(n), at);
  }
  sqlite3_int64 Size() {
    // Stays -1 if the call fails without writing, which matches no expected size.
    sqlite3_int64 s = -1;
    EXPECT_EQ(SQLITE_OK, m()->xFileSize(f(), &s));
    return s;
  }
  void Close() {
    // SQLite's rule is that a file whose pMethods is null was not opened and needs no close.
    // Clearing it afterwards makes the destructor's second Close do nothing.
    if (f()->pMethods) f()->pMethods->xClose(f());
    f()->pMethods = nullptr;
  }
  int rc = SQLITE_ERROR;

 private:
  std::string name_;  // SQLite keeps the name until the close
  std::unique_ptr<unsigned char[]> mem_;
};

class VfsTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    // Asked for before the lookup by name; the stale journal test keeps the same order before it
    // opens a database through this file system.
    ASSERT_NE(nullptr, lodeaccess::EdbVfsName());
    vfs_ = sqlite3_vfs_find("SQLITE3_EDB_VFS");
    ASSERT_NE(nullptr, vfs_);
  }
  int Access(const std::string& name) {
    // Starts at -1 so that an answer never written differs from both 0 and 1.
    int out = -1;
    EXPECT_EQ(SQLITE_OK, vfs_->xAccess(vfs_, name.c_str(), SQLITE_ACCESS_EXISTS, &out));
    return out;
  }
  int Delete(const std::string& name) { return vfs_->xDelete(vfs_, name.c_str(), 0); }
  // SQLite passes xOpen the name that xFullPathname made, so tests that call the file system
  // directly must build their names the same way.
  std::string Full(const std::string& file) { return lodeaccess::EdbVfsFullPath(Host(file)); }

  sqlite3_vfs* vfs_ = nullptr;
};

TEST_F(VfsTest, AJournalStaysInItsChunkUntilItOutgrowsIt) {
  const std::string j = Full("vol.db-journal");
  const std::string a = Bytes(1000, 'a'), b = Bytes(1000, 'b');
  // Held by pointer, but closed by hand further down, since the test goes on to check what remains
  // of the journal after the close.
  auto file = std::make_unique<VfsFile>(vfs_, j, kJournalFlags);
  ASSERT_EQ(SQLITE_OK, file->rc);
  ASSERT_EQ(SQLITE_OK, file->Write(a, 0));
  EXPECT_FALSE(fs::exists(j)) << "a journal under 32 KB stays in memory";
  EXPECT_EQ(1, Access(j));
  EXPECT_EQ(1000, file->Size());

  // A write outside the chunk sends the chunk to the real file.
  ASSERT_EQ(SQLITE_OK, file->Write(b, 40000));
  ASSERT_TRUE(fs::exists(j));
  // Just the first 1000 bytes are on disk at this point. The second write sits in the chunk, which
  // has moved to its offset, while the size below already counts it: 40000 + 1000.
  EXPECT_EQ(a, FileBytes(j));
  EXPECT_EQ(41000, file->Size());
  std::string got;
  EXPECT_EQ(SQLITE_OK, file->Read(got, 1000, 0));
  EXPECT_EQ(a, got);
  EXPECT_EQ(SQLITE_OK, file->Read(got, 1000, 40000));
  EXPECT_EQ(b, got);
  // Offset 20000 lies in the gap between the end of the first write at 1000 and the start of the
  // second at 40000.
  EXPECT_EQ(SQLITE_OK, file->Read(got, 100, 20000));
  EXPECT_EQ(std::string(100, '\0'), got) << "never written: zeros";
  // A read past the end is short and zero-fills the rest, as SQLite needs.
  EXPECT_EQ(SQLITE_IOERR_SHORT_READ, file->Read(got, 100, 40950));
  // The read wants bytes 40950 to 41049 and the file ends at 41000, so 50 bytes are data and 50
  // are filled in.
  EXPECT_EQ(b.substr(950) + std::string(50, '\0'), got);

  EXPECT_EQ(SQLITE_IOERR_DELETE, Delete(j)) << "still open";
  file->Close();
  EXPECT_EQ(1, Access(j)) << "the slot keeps the journal until SQLite deletes it";
  EXPECT_EQ(SQLITE_OK, Delete(j));
  EXPECT_FALSE(fs::exists(j));
  EXPECT_EQ(0, Access(j));
}

TEST_F(VfsTest, JournalOffsetsGoBeyond32Bits) {
  const std::string j = Full("big.db-journal");
  // This is 4294967301. Cut to 32 bits it would be 5, and the size below would come out as 21.
  const sqlite3_int64 at = (sqlite3_int64{1} << 32) + 5;
  const std::string data = Bytes(16, 'x');
  VfsFile file(vfs_, j, kJournalFlags);
  ASSERT_EQ(SQLITE_OK, file.rc);
  ASSERT_EQ(SQLITE_OK, file.Write(data, at));
  EXPECT_EQ(at + 16, file.Size());
  std::string got;
  EXPECT_EQ(SQLITE_OK, file.Read(got, 16, at));
  EXPECT_EQ(data, got);
  // The start of the file was never written, so it reads as a full-length gap of zeros and not as
  // a short read.
  EXPECT_EQ(SQLITE_OK, file.Read(got, 4, 0));
  EXPECT_EQ(std::string(4, '\0'), got);
  file.Close();
  EXPECT_EQ(SQLITE_OK, Delete(j));
}

TEST_F(VfsTest, TruncatingAJournalCutsTheChunkAndTheRealFile) {
  const std::string j = Full("cut.db-journal");
  const std::string a = Bytes(1000, 'a'), b = Bytes(1000, 'b');
  VfsFile file(vfs_, j, kJournalFlags);
  ASSERT_EQ(SQLITE_OK, file.rc);
  ASSERT_EQ(SQLITE_OK, file.Write(a, 0));
  // The whole journal is still in its chunk here, so this cut touches memory alone.
  ASSERT_EQ(SQLITE_OK, file.m()->xTruncate(file.f(), 600));
  EXPECT_EQ(600, file.Size());
  std::string got;
  EXPECT_EQ(SQLITE_IOERR_SHORT_READ, file.Read(got, 100, 550));
  // Of bytes 550 to 649, the 50 below the new size are the old data; what lay beyond the cut must
  // not show through.
  EXPECT_EQ(a.substr(550, 50) + std::string(50, '\0'), got);

  ASSERT_EQ(SQLITE_OK, file.Write(b, 40000));  // the first 600 bytes go to disk
  // The new size lies below the chunk at 40000 and inside the 600 bytes on disk, so both parts
  // have to give way.
  ASSERT_EQ(SQLITE_OK, file.m()->xTruncate(file.f(), 300));
  EXPECT_EQ(300, file.Size()) << "the chunk past the size is dropped";
  // Checked on the real file as well, because the size the handle reports does not prove that the
  // disk file shrank.
  EXPECT_EQ(300u, fs::file_size(j));
  EXPECT_EQ(SQLITE_OK, file.Read(got, 300, 0));
  EXPECT_EQ(a.substr(0, 300), got);
  file.Close();
  EXPECT_EQ(SQLITE_OK, Delete(j));
  EXPECT_FALSE(fs::exists(j));
}

// SQLite overwrites database pages right after syncing the journal: for a
// database on disk the journal must then be on disk too. A volume still in
// memory keeps its journal off the disk.
TEST_F(VfsTest, SyncPutsTheJournalOnDiskOnlyForAVolumeOnDisk) {
  struct Case {
    const char* legend;
    bool inMemory;
  };
  for (const Case& c : {Case{"volume on disk", false}, Case{"volume in memory", true}}) {
    SCOPED_TRACE(c.legend);
    const std::string base = Full(std::string(c.inMemory ? "mem" : "disk") + ".vol");
    const std::string j = base + "-journal";
    // The database path is what gets registered, not the journal's: the sync has to judge the
    // journal by the volume it belongs to.
    if (c.inMemory) lodeaccess::EdbVfsRegisterMemory(base);
    {
      // The inner block closes the journal before the delete below, which would be refused while a
      // handle is open.
      VfsFile file(vfs_, j, kJournalFlags);
      ASSERT_EQ(SQLITE_OK, file.rc);
      ASSERT_EQ(SQLITE_OK, file.Write(Bytes(512, 'j'), 0));
      ASSERT_EQ(SQLITE_OK, file.m()->xSync(file.f(), SQLITE_SYNC_NORMAL));
      EXPECT_EQ(!c.inMemory, fs::exists(j));
      if (!c.inMemory) {
        EXPECT_EQ(Bytes(512, 'j'), FileBytes(j));
      }
    }
    EXPECT_EQ(SQLITE_OK, Delete(j));
    EXPECT_FALSE(fs::exists(j));
    if (c.inMemory) lodeaccess::EdbVfsForget(base);
  }
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int64_t CountRows(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  // A query that fails to prepare or gives no row returns -1, which no expected count equals.
  // Finalizing a null statement is harmless.
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return n;
}

// A crash mid-transaction, after SQLite has started to overwrite database
// pages, is a copy of the files at that moment; the copy must open as the
// database was before the transaction.
TEST_F(VfsTest, AJournalLeftByACrashRollsTheDatabaseBack) {
  const std::string path = Host("hot.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK,
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            "SQLITE3_EDB_VFS"));
  ASSERT_EQ(SQLITE_OK,
            Exec(db,
                 "PRAGMA cache_size=8; CREATE TABLE t(a INTEGER, b BLOB);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20)"
                 " INSERT INTO t SELECT i, zeroblob(1000) FROM n;"));
  // Too much for 8 cached pages: SQLite spills pages into the database
  // file before the commit.
  ASSERT_EQ(SQLITE_OK,
            Exec(db,
                 "BEGIN; UPDATE t SET b=randomblob(1000);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300)"
                 " INSERT INTO t SELECT 100+i, randomblob(2000) FROM n;"));
  const fs::path crash = dir_ / "crash";
  fs::create_directory(crash);
  // The transaction stands still between the two copies, so database and journal show the same
  // moment. Copied after the rollback, they would show nothing of the crash.
  fs::copy_file(path, crash / "hot.db");
  ASSERT_TRUE(fs::exists(path + "-journal"))
      << "the journal must be on disk once pages are spilled";
  fs::copy_file(path + "-journal", crash / "hot.db-journal");
  EXPECT_EQ(SQLITE_OK, Exec(db, "ROLLBACK"));
  sqlite3_close(db);

  // Opened without the create flag, so a missing copy fails here and is not replaced by an empty
  // database.
  const std::string copy = (crash / "hot.db").string();
  ASSERT_EQ(SQLITE_OK,
            sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, "SQLITE3_EDB_VFS"));
  // SQLite plays a hot journal back on the first read, not on the open, so this query does the
  // recovery. With the unfinished inserts it would count 320 rows.
  EXPECT_EQ(20, CountRows(db, "SELECT count(*) FROM t"));
  // The unfinished update had put random bytes into these 20 rows; zeros show that their old pages
  // came back.
  EXPECT_EQ(20, CountRows(db, "SELECT count(*) FROM t WHERE b=zeroblob(1000)"));
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(st));
  EXPECT_STREQ("ok", reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_FALSE(fs::exists(crash / "hot.db-journal")) << "the played-back journal is deleted";
}

// Open handles of this process on files whose name holds `part`.
int OpenFilesNamed(const std::string& part) {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // A link that cannot be read gives an empty path and counts as no match, so a descriptor that
    // closes during the walk does not fail the test.
    if (fs::read_symlink(e.path(), ec).string().find(part) != std::string::npos) ++n;
  }
  return n;
}

// SQLite opens a journal it finds on the disk to see whether it is hot. One
// that is not (its writer died before syncing it) stays for that writer's
// process to finish or remove; this process must not go on answering for it
// from a handle of its own: a later writer's journal under the same name
// would be read through the old file.
TEST_F(VfsTest, AJournalFoundColdIsNotHeldAfterTheCheck) {
  const std::string path = Host("cold.db");
  const std::string journal = path + "-journal";
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK,
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            "SQLITE3_EDB_VFS"));
  ASSERT_EQ(SQLITE_OK, Exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES(1),(2),(3);"));
  sqlite3_close(db);
  {
    // The block ends the stream's life, and so flushes and closes the file, before SQLite looks at
    // it.
    std::ofstream cold(journal, std::ios::binary);
    // SQLite takes a journal whose first byte is zero as not hot, so the blank header makes this
    // one cold.
    cold << std::string(512, '\0') << Bytes(4104, 'j');
  }
  ASSERT_EQ(SQLITE_OK,
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, "SQLITE3_EDB_VFS"));
  EXPECT_EQ(3, CountRows(db, "SELECT count(*) FROM t"));
  // The count above made SQLite look at the journal; no descriptor on it may be left from that
  // check.
  EXPECT_EQ(0, OpenFilesNamed("cold.db-journal"));
  // Removed without going through the file system under test, so the next answer has to come from
  // the disk and not from a remembered slot.
  fs::remove(journal);
  EXPECT_EQ(0, Access(journal)) << "the disk has no journal any more";
  // The insert starts a new journal under the same name, which must not be mixed up with the
  // removed one.
  EXPECT_EQ(SQLITE_OK, Exec(db, "INSERT INTO t VALUES(4)"));
  EXPECT_EQ(4, CountRows(db, "SELECT count(*) FROM t"));
  sqlite3_close(db);
  EXPECT_FALSE(fs::exists(journal));
}

TEST_F(VfsTest, APageStoreWritesOutWhatMemoryHolds) {
  const std::string path = Full("mem.db");
  lodeaccess::EdbVfsRegisterMemory(path);
  VfsFile file(vfs_, path, kDbFlags);
  ASSERT_EQ(SQLITE_OK, file.rc);
  const std::string first = Bytes(5000, 'p');
  ASSERT_EQ(SQLITE_OK, file.Write(first, 0));
  std::string got;
  // Bytes 4050 to 4149 lie on both sides of the page boundary at 4096.
  EXPECT_EQ(SQLITE_OK, file.Read(got, 100, 4050)) << "a read across two pages";
  EXPECT_EQ(first.substr(4050, 100), got);
  // The data ends at 5000, inside the second page; the unused rest of that page must not count as
  // file content.
  EXPECT_EQ(SQLITE_IOERR_SHORT_READ, file.Read(got, 100, 4950));
  EXPECT_EQ(first.substr(4950) + std::string(50, '\0'), got);
  EXPECT_EQ(SQLITE_ERROR, file.m()->xTruncate(file.f(), 6000))
      << "a page store never grows by truncation";

  const std::string all = first + Bytes(8192 - 5000, 'q');
  // Adds 3192 bytes from the middle of the second page, which brings the size to exactly two pages
  // of 4096.
  ASSERT_EQ(SQLITE_OK, file.Write(all.substr(5000), 5000));
  EXPECT_FALSE(fs::exists(path));
  // The disk has no such file yet, so this answer comes from the registration in memory.
  EXPECT_EQ(1, Access(path));

  // The detach happens while the file is open; the handle has to survive the change from memory to
  // disk.
  ASSERT_EQ(SQLITE_OK, lodeaccess::EdbVfsDetach(path));
  EXPECT_EQ(all, FileBytes(path)) << "8,192 bytes in memory give the same 8,192 bytes on disk";
  EXPECT_FALSE(lodeaccess::EdbVfsIsMemory(path));
  EXPECT_FALSE(fs::exists(path + "-edbout"));
  // The open file now works on the real file.
  ASSERT_EQ(SQLITE_OK, file.Write("tail", 8192));
  file.Close();
  EXPECT_EQ(all + "tail", FileBytes(path));
}

TEST_F(VfsTest, ASlotTakesOnlyHandlesOfItsOwner) {
  const std::string path = Full("owned.db");
  lodeaccess::EdbVfsRegisterMemory(path);
  VfsFile first(vfs_, path, kDbFlags);
  ASSERT_EQ(SQLITE_OK, first.rc);
  // The same file registered again by another mount: its memory copy is
  // taken, so the second mount cannot open it.
  lodeaccess::EdbVfsRegisterMemory(path);
  VfsFile clash(vfs_, path, kDbFlags);
  EXPECT_EQ(SQLITE_ERROR, clash.rc);
  lodeaccess::EdbVfsForget(path);  // drops only the newest registration
  EXPECT_TRUE(lodeaccess::EdbVfsIsMemory(path));
  // With the newest registration gone, the path leads to the first one again, so this open joins
  // the handle that is already there.
  VfsFile second(vfs_, path, kDbFlags);
  EXPECT_EQ(SQLITE_OK, second.rc);
  // A registered file is no journal, and a journal no registered file.
  VfsFile journal(vfs_, path + "-journal", kJournalFlags);
  EXPECT_EQ(SQLITE_OK, journal.rc);
  journal.Close();
  EXPECT_EQ(SQLITE_OK, Delete(path + "-journal"));
  // Both handles are closed before the last registration is dropped.
  second.Close();
  first.Close();
  lodeaccess::EdbVfsForget(path);
  EXPECT_FALSE(lodeaccess::EdbVfsIsMemory(path));
  // Nothing was detached, so the volume never reached the disk.
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(VfsTest, TheTablesHold48SlotsAnd49Handles) {
  std::vector<std::unique_ptr<VfsFile>> files;
  auto name = [&](int i) { return Full("t" + std::to_string(i) + ".db-journal"); };
  // Each name takes one slot and one handle, so after the loop the slots are used up and a single
  // handle is left.
  for (int i = 0; i < 48; ++i) {
    files.push_back(std::make_unique<VfsFile>(vfs_, name(i), kJournalFlags));
    ASSERT_EQ(SQLITE_OK, files.back()->rc) << i;
  }
  // The temporary is destroyed at the end of the statement, and a failed open must not use up the
  // last handle: the next open still needs it.
  EXPECT_EQ(SQLITE_ERROR, VfsFile(vfs_, name(48), kJournalFlags).rc) << "no free slot";
  files.push_back(std::make_unique<VfsFile>(vfs_, name(0), kJournalFlags));
  EXPECT_EQ(SQLITE_OK, files.back()->rc) << "a 49th handle on a held slot";
  // This name already has its slot, so the one thing lacking is a handle.
  EXPECT_EQ(SQLITE_ERROR, VfsFile(vfs_, name(1), kJournalFlags).rc) << "no free handle";
  // No handle is free at this point, yet the error differs from the one above: the length of the
  // name is judged before the tables are.
  EXPECT_EQ(SQLITE_CANTOPEN,
            VfsFile(vfs_, Full(std::string(600, 'n') + "-journal"), kJournalFlags).rc)
      << "a name longer than a slot holds";
  // Closing frees the handles, but each journal keeps its slot until it is deleted, hence the loop
  // that follows.
  files.clear();
  for (int i = 0; i < 48; ++i) EXPECT_EQ(SQLITE_OK, Delete(name(i)));
  VfsFile again(vfs_, name(48), kJournalFlags);
  EXPECT_EQ(SQLITE_OK, again.rc) << "slots and handles are free again";
  again.Close();
  EXPECT_EQ(SQLITE_OK, Delete(name(48)));
}

TEST_F(VfsTest, LockLevelsLiveInTheSlot) {
  const std::string j = Full("lock.db-journal");
  VfsFile a(vfs_, j, kJournalFlags), b(vfs_, j, kJournalFlags);
  ASSERT_EQ(SQLITE_OK, a.rc);
  ASSERT_EQ(SQLITE_OK, b.rc);
  // Both start at -1, a value no successful call writes, so an output left alone fails the checks.
  int level = -1, reserved = -1;
  EXPECT_EQ(SQLITE_OK, a.m()->xLock(a.f(), SQLITE_LOCK_RESERVED));
  EXPECT_EQ(SQLITE_OK, b.m()->xCheckReservedLock(b.f(), &reserved));
  EXPECT_EQ(1, reserved);
  // Asked through the second handle about a lock taken through the first: the level belongs to the
  // file they share, not to a handle.
  EXPECT_EQ(SQLITE_OK, b.m()->xFileControl(b.f(), SQLITE_FCNTL_LOCKSTATE, &level));
  EXPECT_EQ(SQLITE_LOCK_RESERVED, level);
  // SQLITE_NOTFOUND is the answer SQLite expects for a control code that a file system does not
  // handle.
  EXPECT_EQ(SQLITE_NOTFOUND, b.m()->xFileControl(b.f(), SQLITE_FCNTL_SYNC, nullptr));
  // The second handle lowers a lock it did not take, and the first one then sees no reserved lock.
  EXPECT_EQ(SQLITE_OK, b.m()->xUnlock(b.f(), SQLITE_LOCK_SHARED));
  EXPECT_EQ(SQLITE_OK, a.m()->xCheckReservedLock(a.f(), &reserved));
  EXPECT_EQ(0, reserved);
  EXPECT_EQ(512, a.m()->xSectorSize(a.f()));
  EXPECT_EQ(0, a.m()->xDeviceCharacteristics(a.f()));
  a.Close();
  b.Close();
  EXPECT_EQ(SQLITE_OK, Delete(j));
}

// ---- through the storage access API -----------------------------------

class VfsVolumeTest : public VolumeTest {
 protected:
  CEOID MakeBlobs(CEGUID& g) {
    return CreateDb(&g, u"Blobs", {{u"Id", CEVT_I4}, {u"Data", CEVT_BLOB}}, {{1}});
  }
  // Writing to id 0 adds a record and returns its new id, or 0 on failure. Each byte of the blob
  // is the low byte of id, so a reader can tell which record it came from.
  CEOID Put(HANDLE h, int32_t id, size_t bytes) {
    std::vector<BYTE> data(bytes, static_cast<BYTE>(id));
    CEPROPVAL v[2] = {I4(1, id), Blob(2, CEVT_BLOB, data)};
    return UdaWriteRecordProps(h, 0, 2, v);
  }
  int Count(HANDLE h) {
    int n = 0;
    if (!UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr)) return 0;
    // The seek to the beginning already stands on a record, so one is counted before the first
    // step; the loop ends when the step forward returns 0.
    do ++n;
    while (UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr));
    return n;
  }
};

TEST_F(VfsVolumeTest, AVolumeCopiedMidTransactionMountsAsBeforeIt) {
  constexpr int kRecords = 30;
  constexpr size_t kBytes = 100000;  // 3 MB in all, more than SQLite's default cache
  CEGUID g = Mount("user.vol");
  CEOID db = MakeBlobs(g);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, db);
  std::vector<CEOID> oids;
  for (int i = 1; i <= kRecords; ++i) {
    oids.push_back(Put(h, i, kBytes));
    ASSERT_NE(0u, oids.back());
  }
  // Database handle, session, volume: each is released before the thing it was opened on.
  Close(h);
  Close(s);
  Unmount(g);

  // Mounted again with open-existing, so the transaction below works on a volume that lies on
  // disk, where pages can be overwritten.
  g = Mount("user.vol", kOpenExisting);
  s = Keep(UdaCreateSession(&g));
  h = Open(g, s, db);
  ASSERT_TRUE(UdaBeginTransaction(s, 1));
  // Rewriting every record overflows the cache: SQLite overwrites pages
  // of the volume file before the end of the transaction.
  for (int i = 1; i <= kRecords; ++i) {
    // The new fill bytes run from 101 to 130 and the old ones from 1 to 30, so a record that was
    // not rolled back shows at once.
    std::vector<BYTE> data(kBytes, static_cast<BYTE>(i + 100));
    CEPROPVAL v[2] = {I4(1, i), Blob(2, CEVT_BLOB, data)};
    ASSERT_EQ(oids[static_cast<size_t>(i - 1)],
              UdaWriteRecordProps(h, oids[static_cast<size_t>(i - 1)], 2, v));
  }
  fs::create_directory(dir_ / "crash");
  for (const char* f : {"user.vol", "user.vol.meta", "user.vol-journal"})
    if (fs::exists(Host(f))) fs::copy_file(Host(f), dir_ / "crash" / f);
  // The original is rolled back after the copies are taken; from here on the copy alone is
  // examined.
  ASSERT_TRUE(UdaEndTransaction(s, FALSE));

  CEGUID c = Mount("crash/user.vol", kOpenExisting);
  HANDLE cs = Keep(UdaCreateSession(&c));
  HANDLE ch = Open(c, cs, db);
  EXPECT_EQ(kRecords, Count(ch));
  for (size_t i = 0; i < oids.size(); ++i) {
    SCOPED_TRACE(i);
    // Record reads where the handle stands, so the seek by id has to come first.
    ASSERT_EQ(oids[i], UdaSeekDatabase(ch, CEDB_SEEK_CEOID, oids[i], 0, nullptr));
    Record r(c, ch);
    const CEPROPVAL* blob = r.Get(2);
    ASSERT_TRUE(blob && blob->val.blob.dwCount == kBytes);
    // Index i counts from 0 and ids from 1: the first record must hold 1, and would hold 101 if
    // the unfinished write had stayed. The last byte is checked too, as a blob this large spans
    // many pages.
    EXPECT_EQ(static_cast<BYTE>(i + 1), blob->val.blob.lpb[0]);
    EXPECT_EQ(static_cast<BYTE>(i + 1), blob->val.blob.lpb[kBytes - 1]);
  }
  EXPECT_FALSE(fs::exists(Host("crash/user.vol-journal"))) << "played back and deleted";
}

// A create on a new volume writes the volume out; one that cannot is
// taken back and the volume stays in memory for the next try.
TEST_F(VfsVolumeTest, AFailedWriteOutKeepsTheNewVolumeInMemory) {
  fs::create_directory(dir_ / "sub");
  CEGUID g = Mount("sub/new.vol");
  // fs::remove takes away only an empty folder and throws otherwise, so this line also shows that
  // the mount alone has written nothing there.
  fs::remove(dir_ / "sub");
  EXPECT_EQ(0u, MakeBlobs(g));
  // The code is negative and the last error unsigned, so -20006 is compared as 4294947290.
  EXPECT_EQ(static_cast<DWORD>(-20006), GetLastError());
  fs::create_directory(dir_ / "sub");
  // The same name is created again, which tests that the failed attempt left no database behind in
  // memory.
  CEOID db = MakeBlobs(g);
  ASSERT_NE(0u, db) << "the next create puts the volume out";
  EXPECT_TRUE(fs::exists(Host("sub/new.vol")));
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, db);
  ASSERT_NE(0u, Put(h, 2, 10));
  Close(h);
  Close(s);
  Unmount(g);

  g = Mount("sub/new.vol", kOpenExisting);
  s = Keep(UdaCreateSession(&g));
  h = Open(g, s, db);
  // One record, written after the retry, must have reached the file.
  EXPECT_EQ(1, Count(h));
}

TEST_F(VfsVolumeTest, AnUnmountThatCannotWriteTheVolumeFailsAndKeepsIt) {
  fs::create_directory(dir_ / "sub");
  CEGUID g{};
  std::u16string p = Path("sub/new.vol");
  // Mounted directly and not through the fixture, whose Unmount expects success while the first
  // unmount here must fail.
  ASSERT_TRUE(UdaMountEx(nullptr, &g, p.c_str(), nullptr, kOpenAlways));
  fs::remove(dir_ / "sub");
  EXPECT_FALSE(UdaUnmount(&g));
  EXPECT_EQ(static_cast<DWORD>(-20006), GetLastError());
  fs::create_directory(dir_ / "sub");
  ASSERT_TRUE(UdaUnmount(&g)) << "the volume stayed mounted for another try";
  // No database was ever created, so it is the unmount itself that writes the file.
  EXPECT_TRUE(fs::exists(Host("sub/new.vol")));
}

// A journal left beside a volume path by an earlier crash belongs to no
// volume made there later: played back, it would overwrite the new one.
TEST_F(VfsVolumeTest, AStaleJournalNeverRollsANewVolumeBack) {
  {
    const std::string old = Host("user.vol");
    ASSERT_NE(nullptr, lodeaccess::EdbVfsName());
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_open_v2(old.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              "SQLITE3_EDB_VFS"));
    ASSERT_EQ(
        SQLITE_OK,
        sqlite3_exec(db,
                     "PRAGMA cache_size=8; CREATE TABLE t(b BLOB);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<40)"
                     " INSERT INTO t SELECT zeroblob(1000) FROM n;"
                     "BEGIN; UPDATE t SET b=randomblob(1000);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300)"
                     " INSERT INTO t SELECT randomblob(2000) FROM n;",
                     nullptr, nullptr, nullptr));
    ASSERT_TRUE(fs::exists(old + "-journal"));
    // The copy is taken while the transaction is open, because the rollback below removes the
    // journal. It goes back under its real name once the old database is gone, which leaves a
    // journal with no database.
    fs::copy_file(old + "-journal", Host("left-behind"));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    fs::remove(old);
    fs::rename(Host("left-behind"), old + "-journal");
  }
  // The default disposition makes a new volume here, since the old file has been removed.
  CEGUID g = Mount("user.vol");
  EXPECT_FALSE(fs::exists(Host("user.vol-journal"))) << "gone as the new volume is made";
  CEOID db = MakeBlobs(g);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, db);
  for (int i = 1; i <= 5; ++i) ASSERT_NE(0u, Put(h, i, 3000));
  Close(h);
  Close(s);
  Unmount(g);
  EXPECT_FALSE(fs::exists(Host("user.vol-journal")));

  g = Mount("user.vol", kOpenExisting);
  s = Keep(UdaCreateSession(&g));
  h = Open(g, s, db);
  // Had the old journal been played back at some point, its pages would have replaced those that
  // hold these five records.
  EXPECT_EQ(5, Count(h));
}

TEST_F(VfsVolumeTest, AVolumeInAFolderNamedLikeAJournalIsNoJournal) {
  // The suffix stands in the folder part of the path, so a search for it anywhere in the name
  // would take the volume for a journal.
  fs::create_directory(dir_ / "x-journal");
  CEGUID g = Mount("x-journal/v.vol");
  CEOID db = MakeBlobs(g);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, db);
  ASSERT_NE(0u, Put(h, 1, 10));
  ASSERT_NE(0u, Put(h, 2, 10));
  Close(h);
  Close(s);
  Unmount(g);
  // The second mount has to find the file on disk, so the count below proves that the records were
  // really written to it.
  g = Mount("x-journal/v.vol", kOpenExisting);
  s = Keep(UdaCreateSession(&g));
  h = Open(g, s, db);
  EXPECT_EQ(2, Count(h));
}

}  // namespace
