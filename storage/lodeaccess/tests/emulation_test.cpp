// The SQLite emulation through the storage access API: volumes and the
// catalogue, databases, records, seeks, transactions and streams.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <ce/files.h>

#include "emulation.h"
#include "uda_test_util.h"

using namespace udatest;

namespace {

// The last error these tests expect when a seek or a read finds no record to stand on.
// GetLastError answers a DWORD, so comparisons cast this signed value first.
const LONG kErrSeek = 25;

// Adds to VolumeTest one small two-column database and a writer for it. Property ids follow the
// order of the column list, so Name is 1 and Count is 2. Put, the sort specifications and the
// reads all rely on that numbering.
class EmulationTest : public VolumeTest {
 protected:
  // A "Fruit" database: name (text), count (I4), sorted by name.
  CEOID MakeFruit(CEGUID& g, WORD keyFlags = 0) {
    // The {{1}} asks for one sort order, keyed on property 1 (Name). keyFlags lets a test make
    // that order unique.
    return CreateDb(&g, u"Fruit", {{u"Name", CEVT_LPWSTR}, {u"Count", CEVT_I4}}, {{1}}, keyFlags);
  }
  // Returns the id of the new record, or 0 when the write is refused, which the unique-order test
  // relies on.
  CEOID Put(HANDLE db, const char16_t* name, int32_t count) {
    CEPROPVAL v[2] = {Str(1, name), I4(2, count)};
    // A record id of 0 asks for an insert; a write that passes an existing id changes that record
    // instead.
    return UdaWriteRecordProps(db, 0, 2, v);
  }
};

// Two mounts of one path yield one GUID, and the volume stays usable until both have been undone.
// The unmounts are therefore counted: the first leaves the volume up, the second takes it down,
// and a third finds nothing.
TEST_F(EmulationTest, MountingTheSamePathSharesTheVolumeUntilTheLastUnmount) {
  CEGUID a = Mount("user.vol");
  CEGUID b{};
  std::u16string p = Path("user.vol");
  ASSERT_TRUE(UdaMountEx(nullptr, &b, p.c_str(), nullptr, kOpenAlways));
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
  CEGUID c{};
  // Create-new cannot be met by sharing the volume that is already mounted, so it is refused where
  // open-always succeeded.
  EXPECT_FALSE(UdaMountEx(nullptr, &c, p.c_str(), nullptr, kCreateNew));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_TRUE(UdaUnmount(&b));
  // A session on the GUID after one of two unmounts shows that the volume is still mounted.
  HANDLE s = UdaCreateSession(&a);
  ASSERT_NE(s, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(UdaCloseHandle(s));
  Unmount(a);
  // Both mounts are used up by now, so the same GUID no longer names a volume, neither for an
  // unmount nor for a new session.
  EXPECT_FALSE(UdaUnmount(&a));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_EQ(INVALID_HANDLE_VALUE, UdaCreateSession(&a));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST_F(EmulationTest, DevicePathsMountUnderTheDeviceRoot) {
  // Puts the device root back when the test body is left, including the early return of a failed
  // ASSERT. The old root is read when this object is constructed, so it has to stand before the
  // call that sets the new one.
  struct Root {
    std::string old = ce::device_root();
    ~Root() { ce::set_device_root(old); }
  } restore;
  // From here a path starting with a backslash is resolved under the test's own directory.
  ce::set_device_root(dir_.string());
  std::filesystem::create_directories(dir_ / "Data");
  struct Case {
    const char* legend;
    const char16_t* path;
    const char* host;  // where the volume lands, under the root
  } cases[] = {
      {"rooted device path", u"\\Data\\store.vol", "Data/store.vol"},
      {"device path climbing out of the root", u"\\..\\..\\Data\\up.vol", "Data/up.vol"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    CEGUID g{};
    ASSERT_TRUE(UdaMountEx(nullptr, &g, c.path, nullptr, kOpenAlways)) << GetLastError();
    // A create outside a transaction writes both the volume and its catalogue, so there are two
    // files to look for after the unmount.
    ASSERT_NE(0u, CreateDb(&g, u"T", {{u"A", CEVT_I4}}));
    ASSERT_TRUE(UdaUnmount(&g));
    EXPECT_TRUE(std::filesystem::exists(dir_ / c.host));
    EXPECT_TRUE(std::filesystem::exists(dir_ / (std::string(c.host) + ".meta")));
    // Mounted again by the same device path, the volume keeps its database.
    ASSERT_TRUE(UdaMountEx(nullptr, &g, c.path, nullptr, kOpenExisting));
    HANDLE s = UdaCreateSession(&g);
    ASSERT_NE(s, INVALID_HANDLE_VALUE);
    CEOID oid = 0;
    // With an id of 0 the database is looked up by its name; the lookup would fail if the second
    // mount had resolved to another file.
    HANDLE db = UdaOpenDatabase(s, &g, &oid, u"T", nullptr, 0, nullptr);
    EXPECT_NE(db, INVALID_HANDLE_VALUE);
    if (db != INVALID_HANDLE_VALUE) UdaCloseHandle(db);
    UdaCloseHandle(s);
    ASSERT_TRUE(UdaUnmount(&g));
  }
}

// The catalogue lives in a separate ".meta" file and can outlive its volume. Open-always then
// makes an empty volume, and a stale entry for T would name a table that is not there.
TEST_F(EmulationTest, ACatalogueWithoutItsVolumeIsDropped) {
  // A volume with a database, whose volume file is then lost: the
  // catalogue left behind must not describe the new volume of that name.
  CEGUID g{};
  std::u16string p = Path("lost.vol");
  ASSERT_TRUE(UdaMountEx(nullptr, &g, p.c_str(), nullptr, kOpenAlways));
  ASSERT_NE(0u, CreateDb(&g, u"T", {{u"A", CEVT_I4}}));
  ASSERT_TRUE(UdaUnmount(&g));
  // Removes only the volume file; the next check makes sure the catalogue really stayed behind, as
  // otherwise the test would prove nothing.
  std::filesystem::remove(Host("lost.vol"));
  ASSERT_TRUE(std::filesystem::exists(Host("lost.vol.meta")));
  ASSERT_TRUE(UdaMountEx(nullptr, &g, p.c_str(), nullptr, kOpenAlways));
  HANDLE s = UdaCreateSession(&g);
  ASSERT_NE(s, INVALID_HANDLE_VALUE);
  CEOID oid = 0;
  // T is looked up by name, and must be unknown although the old catalogue listed it.
  EXPECT_EQ(INVALID_HANDLE_VALUE, UdaOpenDatabase(s, &g, &oid, u"T", nullptr, 0, nullptr));
  ASSERT_NE(0u, CreateDb(&g, u"T", {{u"A", CEVT_I4}})) << "the name is free again";
  UdaCloseHandle(s);
  ASSERT_TRUE(UdaUnmount(&g));
}

// Each row sets up which files exist before the mount and says whether the emulation should take
// it. For open-always an existing volume is judged by its .meta file and a missing one by the
// engine bit; create-always goes by the bit even when a .meta file is there.
TEST_F(EmulationTest, MountPicksTheBackEndByMetaFileAndFlags) {
  // Without the storage engine, every choice of the engine fails with 5.
  struct Case {
    const char* legend;
    // The files on disk before the mount under test. A catalogue without a volume is not among the
    // cases, since the setup makes the volume first and then removes the .meta file if asked.
    bool volumeFile, metaFile;
    DWORD flags;
    bool emulation;
  } cases[] = {
      {"missing volume, open always", false, false, kOpenAlways, true},
      {"missing volume, engine bit", false, false, kOpenAlways | UDA_MOUNT_ENGINE, false},
      {"existing volume with .meta", true, true, kOpenAlways, true},
      {"existing volume without .meta", true, false, kOpenAlways, false},
      {"create always picks by bit 31, not .meta", true, true, kCreateAlways | UDA_MOUNT_ENGINE,
       false},
      {"create always without bit 31", true, false, kCreateAlways, true},
      {"copy-mode open-always picks by .meta", true, true, 0x800004u, true},
      {"copy-mode open-always without .meta", true, false, 0x800004u, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // A name of its own for each case keeps files left by one row from deciding the next.
    std::string file = "v" + std::to_string(n++) + ".vol";
    if (c.volumeFile) {
      // A real emulated volume with one database leaves both files.
      CEGUID g{};
      std::u16string p = Path(file);
      ASSERT_TRUE(UdaMountEx(nullptr, &g, p.c_str(), nullptr, kOpenAlways));
      ASSERT_NE(0u, CreateDb(&g, u"T", {{u"A", CEVT_I4}}));
      ASSERT_TRUE(UdaUnmount(&g));
      if (!c.metaFile) std::filesystem::remove(Host(file + ".meta"));
    }
    CEGUID g{};
    std::u16string p = Path(file);
    // Clears what the setup calls may have left, so that the error checked below comes from this
    // mount.
    SetLastError(0);
    BOOL ok = UdaMountEx(nullptr, &g, p.c_str(), nullptr, c.flags);
    EXPECT_EQ(c.emulation, ok != FALSE);
    if (ok) {
      EXPECT_TRUE(UdaUnmount(&g));
    } else {
      // ERROR_ACCESS_DENIED is the 5 an engine choice fails with here.
      EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    }
  }
}

// Follows three databases from creation through enumeration, description and deletion to a
// remount. Beta is the one with a sort order and the one deleted; Alpha and Gamma one must keep
// their ids throughout.
TEST_F(EmulationTest, DatabasesAreCreatedEnumeratedDescribedAndDeleted) {
  CEGUID g = Mount("user.vol");
  CEOID a = CreateDb(&g, u"Alpha", {{u"A", CEVT_I4}});
  // One sort order with two keys, property 2 first and then property 1, which is why one order
  // with two properties is expected further down.
  CEOID b = CreateDb(&g, u"Beta", {{u"A", CEVT_I4}, {u"B", CEVT_LPWSTR}}, {{2, 1}});
  CEOID c = CreateDb(&g, u"Gamma one", {{u"A", CEVT_R8}});
  ASSERT_TRUE(a && b && c);
  EXPECT_LT(a, b);

  HANDLE f = UdaFindFirstDatabase(&g, 0);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  std::vector<CEOID> seen;
  while (CEOID o = UdaFindNextDatabase(f, nullptr)) seen.push_back(o);
  // Enumeration gives ids in creation order. The 0 that ended the loop is also what set the last
  // error, so that is checked before the find handle is closed.
  EXPECT_EQ((std::vector<CEOID>{a, b, c}), seen);
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, GetLastError());
  EXPECT_TRUE(UdaCloseHandle(f));

  CEOIDINFOEX info{};
  // The caller states the version of the structure before the call.
  info.wVersion = 2;
  ASSERT_TRUE(UdaOidGetInfo(&g, b, &info));
  EXPECT_EQ(OBJTYPE_DATABASE, info.wObjType);
  EXPECT_EQ(std::u16string(u"Beta"), std::u16string(info.infDatabase.szDbaseName));
  // Beta, which has a sort order, is expected to answer 5, and Alpha, which has none, 1.
  EXPECT_EQ(5u, info.infDatabase.dwFlags);
  EXPECT_EQ(1, info.infDatabase.wNumSortOrder);
  EXPECT_EQ(2, info.infDatabase.rgSortSpecs[0].wNumProps);
  ASSERT_TRUE(UdaOidGetInfo(&g, a, &info));
  EXPECT_EQ(1u, info.infDatabase.dwFlags);

  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE db = Open(g, s, b);
  BY_HANDLE_DB_INFORMATION bi{};
  ASSERT_TRUE(UdaGetDbInformation(db, &bi));
  EXPECT_EQ(0, std::memcmp(&bi.guidVol, &g, sizeof g));
  EXPECT_EQ(b, bi.oidDbase);
  WORD count = 0;
  // Without an array for the specifications the call only reports how many properties there are;
  // that count is then passed in again with the array.
  ASSERT_TRUE(UdaGetDatabaseProps(db, &count, nullptr, nullptr));
  EXPECT_EQ(2, count);
  CEPROPSPEC specs[2] = {};
  // The second buffer has exactly the two characters that "B" and its terminator need, the
  // smallest size that can work.
  WCHAR n1[8], n2[2];
  specs[0].pwszPropName = n1;
  specs[0].cchPropName = 8;
  specs[1].pwszPropName = n2;
  specs[1].cchPropName = 2;
  ASSERT_TRUE(UdaGetDatabaseProps(db, &count, nullptr, specs));
  EXPECT_EQ(Pid(2, CEVT_LPWSTR), specs[1].propid);
  EXPECT_EQ(std::u16string(u"A"), std::u16string(n1));
  EXPECT_EQ(std::u16string(u"B"), std::u16string(n2));

  // An open database cannot be deleted; once closed it can.
  EXPECT_FALSE(UdaDeleteDatabase(&g, b));
  EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
  // The open handle is what blocked the deletion; closing it is the only change before the second
  // attempt.
  Close(db);
  EXPECT_TRUE(UdaDeleteDatabase(&g, b));
  EXPECT_FALSE(UdaOidGetInfo(&g, b, &info));
  EXPECT_EQ(1168u, GetLastError());

  // The catalogue keeps the change across a remount.
  Close(s);
  Unmount(g);
  g = Mount("user.vol");
  f = UdaFindFirstDatabase(&g, 0);
  // Emptied because the enumeration after the remount fills the same list again.
  seen.clear();
  while (CEOID o = UdaFindNextDatabase(f, nullptr)) seen.push_back(o);
  UdaCloseHandle(f);
  // The remaining databases come back under their old ids, with no renumbering to close the gap
  // Beta left.
  EXPECT_EQ((std::vector<CEOID>{a, c}), seen);
}

// Every bad description has to be refused before anything is stored. Each row yields an id of 0
// and its own error, and the enumeration at the end finds no database at all.
TEST_F(EmulationTest, CreateRejectsBadDescriptionsAndChangesNothing) {
  CEGUID g = Mount("user.vol");
  std::vector<PropDef> many;
  for (int i = 0; i < 65; ++i) many.push_back({u"P" + ce::from_utf8(std::to_string(i)), CEVT_I4});
  struct Case {
    const char* legend;
    std::u16string name;
    std::vector<PropDef> props;
    LONG error;
  } cases[] = {
      {"65 properties", u"Many", many, -20003},
      {"quote in the name", u"Bad\"name", {{u"A", CEVT_I4}}, ERROR_INVALID_NAME},
      {"single quote in the name", u"x'); DROP TABLE y; --", {{u"A", CEVT_I4}}, ERROR_INVALID_NAME},
      {"reserved name", u"sqlite_master", {{u"A", CEVT_I4}}, ERROR_INVALID_NAME},
      {"empty name", u"", {{u"A", CEVT_I4}}, ERROR_INVALID_NAME},
      {"unknown type", u"Odd", {{u"A", 77}}, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(0u, CreateDb(&g, c.name, c.props));
    // GetLastError is unsigned, so a negative code such as -20003 is compared in its DWORD form.
    EXPECT_EQ(static_cast<DWORD>(c.error), GetLastError());
  }
  HANDLE f = UdaFindFirstDatabase(&g, 0);
  // The very first step already finds nothing, so no refused create left an entry in the
  // catalogue.
  EXPECT_EQ(0u, UdaFindNextDatabase(f, nullptr));
  UdaCloseHandle(f);
  // A property name that would end the quoting stays a plain name.
  CEOID odd = CreateDb(&g, u"Odd names", {{u"x\" INTEGER, \"y", CEVT_I4}});
  // Property names may hold a double quote, whereas a database name with one was refused above.
  EXPECT_NE(0u, odd);
}

// Creating a database changes both the SQLite schema and the catalogue file. If the second cannot
// be written, the first must be undone, or a table would remain that the catalogue does not know.
TEST_F(EmulationTest, AFailedCatalogueSaveFailsTheCreateAndLeavesNoTable) {
  CEGUID g = Mount("user.vol");
  // The first record write puts the new volume's files on disk.
  CEOID first = CreateDb(&g, u"First", {{u"A", CEVT_I4}});
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, first);
  CEPROPVAL v = I4(1, 1);
  ASSERT_NE(0u, UdaWriteRecordProps(h, 0, 1, &v));
  ASSERT_TRUE(std::filesystem::remove(Host("user.vol.meta")));
  // A directory in the place of the catalogue file makes it impossible to write the file there,
  // whatever rights the test runs with.
  std::filesystem::create_directory(Host("user.vol.meta"));
  // There is no open transaction, so the catalogue is saved within this call and the failure shows
  // at once.
  EXPECT_EQ(0u, CreateDb(&g, u"T", {{u"A", CEVT_I4}}));
  EXPECT_EQ(static_cast<DWORD>(ERROR_WRITE_FAULT), GetLastError());
  std::filesystem::remove(Host("user.vol.meta"));
  // The same name works as soon as the file can be written. A table left over from the failed
  // attempt would clash here.
  EXPECT_NE(0u, CreateDb(&g, u"T", {{u"A", CEVT_I4}}));
}

TEST_F(EmulationTest, ANewVolumeReachesTheDiskWithItsFirstDatabaseOrCommit) {
  CEGUID g = Mount("user.vol");
  HANDLE s = Keep(UdaCreateSession(&g));
  // The transaction has to start before the first create, because a create outside one would
  // already put the volume on disk.
  ASSERT_TRUE(UdaBeginTransaction(s, 1));
  CEOID db = MakeFruit(g);
  HANDLE h = Open(g, s, db);
  ASSERT_NE(0u, Put(h, u"Apple", 1));  // inside a transaction: still in memory
  EXPECT_FALSE(std::filesystem::exists(Host("user.vol")));
  EXPECT_FALSE(std::filesystem::exists(Host("user.vol.meta")));
  ASSERT_TRUE(UdaEndTransaction(s, TRUE));
  EXPECT_TRUE(std::filesystem::exists(Host("user.vol")));
  EXPECT_TRUE(std::filesystem::exists(Host("user.vol.meta")));
  // h was opened while the volume was still in memory, so this write shows that the handle
  // followed the volume to its file.
  ASSERT_NE(0u, Put(h, u"Pear", 2));
  // Handles opened before the move keep working on the real file.
  SORTORDERSPECEX byName = SortOn({Pid(1, CEVT_LPWSTR)});
  HANDLE sorted = Open(g, s, db, &byName);
  // Offset 0 from the end is the last record itself. By name that is Pear, after Apple.
  EXPECT_NE(0u, UdaSeekDatabase(sorted, CEDB_SEEK_END, 0, 0, nullptr));
  Record r(g, sorted);
  EXPECT_EQ(u"Pear", r.Text(1));

  // A volume without databases leaves no catalogue; one with a database
  // but no records is written at its create.
  CEGUID e = Mount("empty.vol");
  Unmount(e);
  EXPECT_FALSE(std::filesystem::exists(Host("empty.vol.meta")));
  CEGUID d = Mount("dbonly.vol");
  ASSERT_NE(0u, MakeFruit(d));
  EXPECT_TRUE(std::filesystem::exists(Host("dbonly.vol.meta")));
  EXPECT_TRUE(UdaNotifyVolumeOpened(&d, 0));
  Unmount(d);
  // Open-existing succeeds only if the volume got to disk without a single record in it.
  d = Mount("dbonly.vol", kOpenExisting);
  HANDLE f = UdaFindFirstDatabase(&d, 0);
  EXPECT_NE(0u, UdaFindNextDatabase(f, nullptr));
  UdaCloseHandle(f);
}

// A cut catalogue has to make the mount fail rather than be taken as a shorter but valid one.
TEST_F(EmulationTest, ACorruptCatalogueFailsTheMountWithoutHarm) {
  {
    CEGUID g = Mount("user.vol");
    ASSERT_NE(0u, CreateDb(&g, u"T", {{u"A", CEVT_I4}}, {{1}}));
    Unmount(g);
  }
  std::string meta = Host("user.vol.meta");
  auto size = std::filesystem::file_size(meta);
  // The cuts leave 2 bytes, 9 bytes, and all but the last byte. The last one matters most, since
  // nearly everything could still be parsed.
  for (auto cut : {size_t{2}, size_t{9}, static_cast<size_t>(size - 1)}) {
    SCOPED_TRACE(cut);
    std::filesystem::copy_file(meta, meta + ".bak",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(meta, cut);
    CEGUID g{};
    std::u16string p = Path("user.vol");
    EXPECT_FALSE(UdaMountEx(nullptr, &g, p.c_str(), nullptr, kOpenAlways));
    // Renaming the copy over the cut file means the next cut starts from the whole catalogue
    // again.
    std::filesystem::rename(meta + ".bak", meta);
  }
}

// Writes one record with a value for nearly every kind of column and reads it back. Property 10 is
// left out and property 11 is written as deleted, so generated and absent values are covered too.
TEST_F(EmulationTest, RecordValuesRoundTripByType) {
  CEGUID g = Mount("user.vol");
  CEOID db = CreateDb(&g, u"All", EveryKindProps());
  ASSERT_NE(0u, db);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, db);
  std::vector<BYTE> blob = {1, 2, 3};
  // Zeroed so that wFlags is 0, an ordinary value, in every entry that does not set it.
  CEPROPVAL v[10] = {};
  v[0].propid = Pid(1, CEVT_I2), v[0].val.iVal = -5;
  // The largest unsigned values, here and in property 4, would come back negative or widened
  // wrongly if the sign were mishandled on the way.
  v[1].propid = Pid(2, CEVT_UI2), v[1].val.uiVal = 0xFFFF;
  v[2] = I4(3, -7);
  v[3] = UI4(4, 0xFFFFFFFFu);
  // Any nonzero boolean is expected back as 1, not as the 5 written here.
  v[4].propid = Pid(5, CEVT_BOOL), v[4].val.boolVal = 5;
  v[5].propid = Pid(6, CEVT_R8), v[5].val.dblVal = 2.0;
  // The two halves differ in every byte, so swapped halves would show.
  v[6].propid = Pid(7, CEVT_FILETIME), v[6].val.filetime = {0x89ABCDEFu, 0x01234567u};
  v[7] = Str(8, u"abc");
  v[8] = Blob(9, CEVT_BLOB, blob);
  v[9] = I4(11, 1);
  v[9].wFlags = CEDB_PROPDELETE;
  CEOID rec = UdaWriteRecordProps(h, 0, 10, v);
  ASSERT_NE(0u, rec);
  // The bits from 22 upwards of a record id hold the database id less one: records of database 3
  // have 2 there, so they start at 2 << 22, or 0x800000.
  EXPECT_EQ(db - 1, rec >> 22);
  ASSERT_EQ(rec, UdaSeekDatabase(h, CEDB_SEEK_CEOID, rec, 0, nullptr));
  Record r(g, h);
  ASSERT_EQ(rec, r.oid);
  // The count covers all 11 columns, including the deleted one, which is returned flagged as not
  // found.
  EXPECT_EQ(11, r.count);
  EXPECT_EQ(-5, r.Get(1)->val.iVal);
  EXPECT_EQ(0xFFFF, r.Get(2)->val.uiVal);
  EXPECT_EQ(-7, r.Get(3)->val.lVal);
  EXPECT_EQ(0xFFFFFFFFu, r.Get(4)->val.ulVal);
  EXPECT_EQ(1, r.Get(5)->val.boolVal);
  EXPECT_EQ(2.0, r.Get(6)->val.dblVal);
  EXPECT_EQ(0x89ABCDEFu, r.Get(7)->val.filetime.dwLowDateTime);
  EXPECT_EQ(0x01234567u, r.Get(7)->val.filetime.dwHighDateTime);
  EXPECT_EQ(u"abc", r.Text(8));
  // The text sits inside a byte buffer and must start at an even address to be read as 16-bit
  // characters.
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(r.Get(8)->val.lpwstr) % 2);
  ASSERT_EQ(3u, r.Get(9)->val.blob.dwCount);
  EXPECT_EQ(3, r.Get(9)->val.blob.lpb[2]);
  EXPECT_EQ(16u, r.Get(10)->val.blob.dwCount);  // generated record id
  EXPECT_EQ(CEDB_PROPNOTFOUND, r.Get(11)->wFlags);

  // Deleting a value sets it to NULL; a buffer stays readable after a
  // seek and after the handle is closed, until it is given back.
  CEPROPVAL del = Str(8, u"x");
  // With this flag the text given above is not stored; the property only names the column to
  // clear.
  del.wFlags = CEDB_PROPDELETE;
  ASSERT_EQ(rec, UdaWriteRecordProps(h, rec, 1, &del));
  ASSERT_EQ(rec, UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
  // A second buffer is taken while r still holds the first. Each read has its own memory, so the
  // first goes on showing the old text.
  Record after(g, h);
  EXPECT_EQ(CEDB_PROPNOTFOUND, after.Get(8)->wFlags);
  Close(h);
  EXPECT_EQ(u"abc", r.Text(8));
  int bogus = 0;
  // Only a pointer that a read handed out can be given back; an address on the stack and a null
  // are both refused.
  EXPECT_FALSE(UdaFreeRecordMemory(&g, 0, &bogus));
  EXPECT_FALSE(UdaFreeRecordMemory(&g, 0, nullptr));
}

// Inserts into one database share a kept statement: nothing one insert
// binds may reach the next, and a renamed database (with a new one under
// its old name) takes its inserts under its new name.
TEST_F(EmulationTest, EachInsertStoresWhatItIsGivenInItsOwnDatabase) {
  CEGUID g = Mount("user.vol");
  CEOID db = MakeFruit(g);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, db);
  CEOID apple = Put(h, u"Apple", 7);
  CEPROPVAL countOnly = I4(2, 3);
  // Gives no name at all right after an insert that bound "Apple". The record must have no name
  // rather than the previous one.
  CEOID partial = UdaWriteRecordProps(h, 0, 1, &countOnly);
  // The same property twice in one call: the last value counts, so 5 is stored and not 4.
  CEPROPVAL twice[2] = {I4(2, 4), I4(2, 5)};
  CEOID last = UdaWriteRecordProps(h, 0, 2, twice);
  // Names given without a value, around names given with one: a NULL
  // kept from an earlier insert may stand, a value may not.
  auto none = [] {
    CEPROPVAL v = Str(1, u"");
    v.wFlags = CEDB_PROPNOTFOUND;
    return v;
  };
  CEPROPVAL noName[2] = {none(), I4(2, 6)};
  CEOID unnamed = UdaWriteRecordProps(h, 0, 2, noName);
  CEOID plum = Put(h, u"Plum", 8);
  // The same input as before, now following "Plum", which is the value that could leak from the
  // statement kept between inserts.
  CEOID unnamedAgain = UdaWriteRecordProps(h, 0, 2, noName);
  // Here the entry without a value comes last, so it wins and "Kiwi" is not stored. The array
  // below reverses the order, and "Fig" is.
  CEPROPVAL valueThenNone[3] = {Str(1, u"Kiwi"), none(), I4(2, 9)};
  CEOID noneLast = UdaWriteRecordProps(h, 0, 3, valueThenNone);
  CEPROPVAL noneThenValue[3] = {none(), Str(1, u"Fig"), I4(2, 10)};
  CEOID valueLast = UdaWriteRecordProps(h, 0, 3, noneThenValue);
  struct Case {
    CEOID oid;
    const char16_t* name;  // null: no name stored
    int32_t count;
  };
  for (const Case& c :
       {Case{apple, u"Apple", 7}, Case{partial, nullptr, 3}, Case{last, nullptr, 5},
        Case{unnamed, nullptr, 6}, Case{plum, u"Plum", 8}, Case{unnamedAgain, nullptr, 6},
        Case{noneLast, nullptr, 9}, Case{valueLast, u"Fig", 10}}) {
    ASSERT_EQ(c.oid, UdaSeekDatabase(h, CEDB_SEEK_CEOID, c.oid, 0, nullptr));
    Record r(g, h);
    if (c.name)
      EXPECT_EQ(c.name, r.Text(1));
    else
      EXPECT_EQ(CEDB_PROPNOTFOUND, r.Get(1)->wFlags) << c.oid;
    EXPECT_EQ(c.count, r.Get(2)->val.lVal) << c.oid;
  }

  // h stays open across the rename, and a new database then takes the old name. An insert through
  // h that still went by the old table name would land in the new one.
  ASSERT_TRUE(RenameDb(&g, db, u"Fruit2"));
  CEOID fresh = MakeFruit(g);
  ASSERT_NE(0u, fresh);
  CEOID pear = Put(h, u"Pear", 1);
  ASSERT_NE(0u, pear);
  EXPECT_EQ(db - 1, pear >> 22);
  HANDLE other = Open(g, s, fresh);
  // The new Fruit must be empty, which shows that Pear did not go there; the bits in its record id
  // already named the renamed database.
  EXPECT_EQ(0u, UdaSeekDatabase(other, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
}

TEST_F(EmulationTest, UniqueSortOrderClashGives183AndEmptyReadGives25) {
  CEGUID g = Mount("user.vol");
  CEOID db = MakeFruit(g, CEDB_SORT_UNIQUE);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, db, nullptr, CEDB_AUTOINCREMENT);
  LPBYTE buf = nullptr;
  DWORD size = 0;
  WORD count = 0;
  EXPECT_EQ(0u, UdaReadRecord(h, 0, &count, nullptr, &buf, &size, nullptr));
  EXPECT_EQ(static_cast<DWORD>(kErrSeek), GetLastError());
  ASSERT_NE(0u, Put(h, u"Apple", 1));
  // The unique order covers only Name, so the clash comes from "Apple" alone although the counts
  // differ.
  EXPECT_EQ(0u, Put(h, u"Apple", 2));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
}

// Name order is Apple, Apricot, Banana, while row order is Banana, Apple, Apricot. h follows the
// first and w, opened without a sort order, the second, so a seek that used the wrong order gives
// a different record.
TEST_F(EmulationTest, SeeksFollowTheSortOrder) {
  CEGUID g = Mount("user.vol");
  CEOID db = MakeFruit(g);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE w = Open(g, s, db);
  CEOID banana = Put(w, u"Banana", 3);
  CEOID apple = Put(w, u"Apple", 1);
  CEOID apricot = Put(w, u"Apricot", 2);
  SORTORDERSPECEX byName = SortOn({Pid(1, CEVT_LPWSTR)});
  HANDLE h = Open(g, s, db, &byName);
  CEPROPVAL ap = Str(1, u"Ap"), appleV = Str(1, u"Apple"), apricotV = Str(1, u"Apricot");
  // Value seeks take the address of the key as an integer parameter, followed by the number of
  // values in it, here one.
  auto seek = [&](DWORD type, const CEPROPVAL* v) {
    return UdaSeekDatabase(h, type, reinterpret_cast<DWORD_PTR>(v), 1, nullptr);
  };
  // The cases share one handle and must run in this order, because next-equal and current seeks go
  // on from the key and position left by the case before. After the prefix "Ap" reached Apple, the
  // next equal is Apricot; the one after would be Banana, which does not start with "Ap", so it
  // fails.
  struct Case {
    const char* legend;
    DWORD type;
    const CEPROPVAL* value;
    CEOID expect;
  } cases[] = {
      {"first equal Ap fails", CEDB_SEEK_VALUEFIRSTEQUAL, &ap, 0},
      {"first equal Ap prefix reaches Apple", CEDB_SEEK_VALUEFIRSTEQUAL | CEDB_SEEK_PREFIX, &ap,
       apple},
      {"next equal reaches Apricot", CEDB_SEEK_VALUENEXTEQUAL, nullptr, apricot},
      {"next equal then fails", CEDB_SEEK_VALUENEXTEQUAL, nullptr, 0},
      {"greater Ap prefix reaches Banana", CEDB_SEEK_VALUEGREATER | CEDB_SEEK_PREFIX, &ap, banana},
      {"greater Apple reaches Apricot", CEDB_SEEK_VALUEGREATER, &appleV, apricot},
      {"smaller-or-equal Apricot reaches Apricot", CEDB_SEEK_VALUESMALLEROREQUAL, &apricotV,
       apricot},
      {"greater-or-equal Ap reaches Apple", CEDB_SEEK_VALUEGREATEROREQUAL, &ap, apple},
      {"smaller Apricot reaches Apple", CEDB_SEEK_VALUESMALLER, &apricotV, apple},
      {"current 1 after smaller steps back off the start", CEDB_SEEK_CURRENT, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // The null value stands for two kinds of seek: a current seek gets a step of 1, and next-equal
    // gets neither key nor count. After the seek for smaller than Apricot has landed on Apple, the
    // step of 1 goes on in that downward direction and finds nothing before Apple.
    CEOID got = c.type == CEDB_SEEK_CURRENT ? UdaSeekDatabase(h, c.type, 1, 0, nullptr)
                : c.value                   ? seek(c.type, c.value)
                                            : UdaSeekDatabase(h, c.type, 0, 0, nullptr);
    EXPECT_EQ(c.expect, got);
    if (!c.expect) {
      EXPECT_EQ(static_cast<DWORD>(kErrSeek), GetLastError());
    }
  }

  // Positional seeks: the end, and signed steps back from it.
  EXPECT_EQ(banana, UdaSeekDatabase(h, CEDB_SEEK_END, 0, 0, nullptr));
  // A negative step is passed as its unsigned form. From Banana, two back is Apple.
  EXPECT_EQ(apple, UdaSeekDatabase(h, CEDB_SEEK_CURRENT, static_cast<DWORD>(-2), 0, nullptr));
  // Offsets from the end count backwards and offsets from the beginning forwards, so 1 gives
  // Apricot, the middle record, from either side.
  EXPECT_EQ(apricot, UdaSeekDatabase(h, CEDB_SEEK_END, 1, 0, nullptr));
  EXPECT_EQ(apricot, UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 1, 0, nullptr));
  // Offsets start at 0, so with three records 2 is the last valid one and 3 is past the end.
  EXPECT_EQ(0u, UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 3, 0, nullptr));
  EXPECT_EQ(apricot, UdaSeekDatabase(h, CEDB_SEEK_CEOID, apricot, 0, nullptr));
  // After a seek by id a step of 1 moves forward again, from Apricot to Banana.
  EXPECT_EQ(banana, UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr));

  // Without a sort order value seeks are refused; positions are row order.
  EXPECT_EQ(0u, UdaSeekDatabase(w, CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<DWORD_PTR>(&appleV),
                                1, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  // Row order has Banana first, so offset 1 is Apple.
  EXPECT_EQ(apple, UdaSeekDatabase(w, CEDB_SEEK_BEGINNING, 1, 0, nullptr));
  // A record id of another database is not a seek target.
  CEOID other = CreateDb(&g, u"Other", {{u"A", CEVT_I4}});
  ASSERT_NE(0u, other);
  // Builds an id whose upper bits name the other database. It must fail on those bits, and not be
  // cut down to row 1, which does exist here.
  EXPECT_EQ(0u, UdaSeekDatabase(w, CEDB_SEEK_CEOID, ((other - 1) << 22) | 1, 0, nullptr));
  EXPECT_EQ(static_cast<DWORD>(kErrSeek), GetLastError());
  // More key values than the call accepts, though each is valid by itself; the count alone is what
  // gets refused.
  std::vector<CEPROPVAL> sixteen(16, appleV);
  EXPECT_EQ(0u, UdaSeekDatabase(h, CEDB_SEEK_VALUEFIRSTEQUAL,
                                reinterpret_cast<DWORD_PTR>(sixteen.data()), 16, nullptr));
  EXPECT_EQ(static_cast<DWORD>(-20003), GetLastError());
}

TEST_F(EmulationTest, MultiFieldKeysCompareOnTheGivenValuesOnly) {
  // Sort on (Name, Count); a key of fewer values than fields compares
  // those fields only, in index order (NULL first), then by row.
  CEGUID g = Mount("user.vol");
  // One sort order over both properties, unlike {{1}, {2}}, which would make two orders of one key
  // each.
  CEOID db = CreateDb(&g, u"Pairs", {{u"Name", CEVT_LPWSTR}, {u"Count", CEVT_I4}}, {{1, 2}});
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE w = Open(g, s, db);
  auto put = [&](const char16_t* name, int32_t n) {
    CEPROPVAL v[2] = {Str(1, name), I4(2, n)};
    return UdaWriteRecordProps(w, 0, 2, v);
  };
  // Written out of order on purpose. With the record below, the index runs (A, NULL), (A, 5), (B,
  // 1), (B, 2).
  CEOID b2 = put(u"B", 2), a5 = put(u"A", 5), b1 = put(u"B", 1);
  CEPROPVAL noCount[2] = {Str(1, u"A"), I4(2, 0)};
  noCount[1].wFlags = CEDB_PROPDELETE;
  CEOID aNull = UdaWriteRecordProps(w, 0, 2, noCount);
  SORTORDERSPECEX both = SortOn({Pid(1, CEVT_LPWSTR), Pid(2, CEVT_I4)});
  HANDLE h = Open(g, s, db, &both);
  CEPROPVAL bOnly = Str(1, u"B");
  CEPROPVAL b2Key[2] = {Str(1, u"B"), I4(2, 2)};
  CEPROPVAL aKey[2] = {Str(1, u"A"), I4(2, 5)};
  // The order of the cases matters for the first two: first-equal on "B" finds (B, 1) and keeps
  // its one-value key, and next-equal, given no key, moves to (B, 2) because only Name is
  // compared. Greater than "B" finds nothing for the same reason: both B records count as equal.
  struct Case {
    const char* legend;
    DWORD type;
    const CEPROPVAL* key;
    WORD count;
    CEOID expect;
  } cases[] = {
      {"first equal on the first field", CEDB_SEEK_VALUEFIRSTEQUAL, &bOnly, 1, b1},
      {"next equal on the kept one-field key", CEDB_SEEK_VALUENEXTEQUAL, nullptr, 0, b2},
      {"both fields", CEDB_SEEK_VALUEFIRSTEQUAL, b2Key, 2, b2},
      {"smaller than B: last A, NULL count sorts first", CEDB_SEEK_VALUESMALLER, &bOnly, 1, a5},
      {"smaller than (A, 5): the NULL count", CEDB_SEEK_VALUESMALLER, aKey, 2, aNull},
      {"greater than B: none", CEDB_SEEK_VALUEGREATER, &bOnly, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.expect,
              UdaSeekDatabase(h, c.type, reinterpret_cast<DWORD_PTR>(c.key), c.count, nullptr));
  }
}

TEST_F(EmulationTest, UnsignedKeysAboveTheSignBitAreFound) {
  // Found 2026-12: CEVT_UI4 keys were built without sign extension while
  // stored values are signed, so large values were never found.
  CEGUID g = Mount("user.vol");
  CEOID db = CreateDb(&g, u"Ids", {{u"Id", CEVT_UI4}}, {{1}});
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, db);
  // Two keys below the sign bit and two with it set. Read as signed 32-bit numbers the last two
  // are -2147483648 and -2, which is the form a key has to take to match what is stored.
  std::vector<uint32_t> keys = {5, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu};
  std::vector<CEOID> oids;
  for (uint32_t k : keys) {
    CEPROPVAL v = UI4(1, k);
    oids.push_back(UdaWriteRecordProps(h, 0, 1, &v));
  }
  SORTORDERSPECEX byId = SortOn({Pid(1, CEVT_UI4)});
  HANDLE sorted = Open(g, s, db, &byId);
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    CEPROPVAL v = UI4(1, keys[i]);
    EXPECT_EQ(oids[i], UdaSeekDatabase(sorted, CEDB_SEEK_VALUEFIRSTEQUAL,
                                       reinterpret_cast<DWORD_PTR>(&v), 1, nullptr));
  }
}

TEST_F(EmulationTest, DeletedRecordsLeaveEveryOrder) {
  CEGUID g = Mount("user.vol");
  CEOID db = MakeFruit(g);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE w = Open(g, s, db);
  CEOID apple = Put(w, u"Apple", 1);
  CEOID pear = Put(w, u"Pear", 2);
  ASSERT_TRUE(UdaDeleteRecord(w, apple));
  // A record can be deleted once; the second attempt reports failure instead of passing quietly.
  EXPECT_FALSE(UdaDeleteRecord(w, apple));
  SORTORDERSPECEX byName = SortOn({Pid(1, CEVT_LPWSTR)});
  HANDLE h = Open(g, s, db, &byName);
  CEPROPVAL a = Str(1, u"Apple");
  // Looks through the sort order, then by position, then by id, since a deleted record left in any
  // one of these paths would still be reachable.
  EXPECT_EQ(0u, UdaSeekDatabase(h, CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<DWORD_PTR>(&a), 1,
                                nullptr));
  EXPECT_EQ(pear, UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
  EXPECT_EQ(0u, UdaSeekDatabase(h, CEDB_SEEK_CEOID, apple, 0, nullptr));
}

TEST_F(EmulationTest, TransactionsCommitOrRollBackWritesAndDeletes) {
  CEGUID g = Mount("user.vol");
  CEOID db = MakeFruit(g);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, db);
  CEOID apple = Put(h, u"Apple", 1);

  ASSERT_TRUE(UdaBeginTransaction(s, 1));
  CEOID pear = Put(h, u"Pear", 2);
  ASSERT_TRUE(UdaDeleteRecord(h, apple));
  ASSERT_TRUE(UdaEndTransaction(s, FALSE));
  // The deleted record is back under its old id and the inserted one is gone, so both kinds of
  // change were undone.
  EXPECT_EQ(apple, UdaSeekDatabase(h, CEDB_SEEK_CEOID, apple, 0, nullptr));
  EXPECT_EQ(0u, UdaSeekDatabase(h, CEDB_SEEK_CEOID, pear, 0, nullptr));
  SORTORDERSPECEX byName = SortOn({Pid(1, CEVT_LPWSTR)});
  HANDLE sorted = Open(g, s, db, &byName);
  CEPROPVAL a = Str(1, u"Apple");
  // The row being back is not enough; its entry in the sort order has to be back as well.
  EXPECT_EQ(apple, UdaSeekDatabase(sorted, CEDB_SEEK_VALUEFIRSTEQUAL,
                                   reinterpret_cast<DWORD_PTR>(&a), 1, nullptr));

  ASSERT_TRUE(UdaBeginTransaction(s, 1));
  // Assigned again because the id from the rolled-back insert no longer names a stored record.
  pear = Put(h, u"Pear", 2);
  ASSERT_TRUE(UdaEndTransaction(s, TRUE));
  EXPECT_EQ(pear, UdaSeekDatabase(h, CEDB_SEEK_CEOID, pear, 0, nullptr));
  EXPECT_FALSE(UdaEndTransaction(s, TRUE));  // none open
}

// A session keeps one write cursor a database its deletions touch, until
// its transaction ends; a renamed or replaced database gets a new one.
TEST_F(EmulationTest, DeletionsKeepASessionsWriteCursorsUntilTheTransactionEnds) {
  CEGUID g = Mount("user.vol");
  CEOID fruit = MakeFruit(g);
  // Two separate sort orders, so that undoing a deletion has more than one index to restore.
  CEOID veg = CreateDb(&g, u"Veg", {{u"Name", CEVT_LPWSTR}, {u"Count", CEVT_I4}}, {{1}, {2}});
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE f = Open(g, s, fruit);
  HANDLE v = Open(g, s, veg);
  CEOID apple = Put(f, u"Apple", 1), pear = Put(f, u"Pear", 2);
  CEOID leek = Put(v, u"Leek", 3), kale = Put(v, u"Kale", 4);
  // Inserts do not use these cursors; only deletions are counted.
  EXPECT_EQ(0u, lodeaccess::EmuWriteCursorsOfSession(s));

  ASSERT_TRUE(UdaBeginTransaction(s, 0));
  ASSERT_TRUE(UdaDeleteRecord(f, apple));
  ASSERT_TRUE(UdaDeleteRecord(f, pear));
  // Two deletions in one database share a cursor, so the count goes up only when Veg is touched as
  // well.
  EXPECT_EQ(1u, lodeaccess::EmuWriteCursorsOfSession(s));
  ASSERT_TRUE(UdaDeleteRecord(v, leek));
  EXPECT_EQ(2u, lodeaccess::EmuWriteCursorsOfSession(s));
  ASSERT_TRUE(UdaEndTransaction(s, FALSE));
  EXPECT_EQ(0u, lodeaccess::EmuWriteCursorsOfSession(s));
  // The rollback brought the rows back, in every sort order.
  EXPECT_EQ(apple, UdaSeekDatabase(f, CEDB_SEEK_CEOID, apple, 0, nullptr));
  SORTORDERSPECEX byCount = SortOn({Pid(2, CEVT_I4)});
  HANDLE sorted = Open(g, s, veg, &byCount);
  CEPROPVAL three = I4(2, 3);
  // Searches by Count, the second of the two orders, where Leek was stored with 3.
  EXPECT_EQ(leek, UdaSeekDatabase(sorted, CEDB_SEEK_VALUEFIRSTEQUAL,
                                  reinterpret_cast<DWORD_PTR>(&three), 1, nullptr));

  // A deletion outside a transaction keeps its cursor for the next one; a
  // rename in between makes a new one on the renamed table.
  ASSERT_TRUE(UdaDeleteRecord(v, kale));
  EXPECT_EQ(1u, lodeaccess::EmuWriteCursorsOfSession(s));
  Close(sorted);
  Close(v);
  ASSERT_TRUE(RenameDb(&g, veg, u"Greens"));
  // The id survives the rename, so the database opens by it as before. The deletion that follows
  // must act on the renamed table and not through the cursor kept for the old one.
  v = Open(g, s, veg);
  ASSERT_TRUE(UdaDeleteRecord(v, leek));
  EXPECT_EQ(0u, UdaSeekDatabase(v, CEDB_SEEK_CEOID, leek, 0, nullptr));
  EXPECT_FALSE(UdaDeleteRecord(v, leek));
  EXPECT_EQ(static_cast<DWORD>(-10000), GetLastError());
  // A session closed while its database handles live keeps its cursors for
  // them; the last handle's close frees the session and its cursors.
  ASSERT_TRUE(UdaCloseHandle(s));
  // f is still open on the closed session, and the deletion must work through it.
  ASSERT_TRUE(UdaDeleteRecord(f, apple));
}

// SQLite's memory and the emulation's record buffers come from the memory
// pool, counted; a process that started SQLite first keeps SQLite's own.
TEST_F(EmulationTest, SqliteAndTheEmulationTakeTheirMemoryFromThePool) {
  // Runs in a process of its own because the memory routines can only be set before SQLite starts,
  // and an earlier test in the same process would have started it.
  cetest::InOwnProcess([this] {
    CEGUID g = Mount("user.vol");
    // Taken right after the mount as the mark for the last check: once the connection is closed,
    // SQLite must hold fewer blocks than this.
    const lodeaccess::EmuMemoryUse mounted = lodeaccess::EmuMemoryBlocks();
    ASSERT_TRUE(mounted.sqliteRouted) << "SQLite had started before the emulation";
    EXPECT_GT(mounted.sqlite, 0u);
    CEOID db = MakeFruit(g);
    HANDLE s = UdaCreateSession(&g);
    HANDLE h = Open(g, s, db);
    Put(h, u"Apple", 1);
    ASSERT_NE(0u, UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
    WORD count = 0;
    LPBYTE buf = nullptr;
    DWORD size = 0;
    ASSERT_NE(0u, UdaReadRecord(h, 0, &count, nullptr, &buf, &size, nullptr));
    // Counted while the record buffer is still held, so there is at least one block to find.
    EXPECT_GT(lodeaccess::EmuMemoryBlocks().emulation, 0u);
    EXPECT_TRUE(UdaFreeRecordMemory(&g, 0, buf));
    EXPECT_TRUE(UdaCloseHandle(h));
    EXPECT_TRUE(UdaCloseHandle(s));
    EXPECT_TRUE(UdaUnmount(&g));
    // The connection's close gives SQLite's blocks back.
    EXPECT_LT(lodeaccess::EmuMemoryBlocks().sqlite, mounted.sqlite);
  });
}

TEST_F(EmulationTest, RolledBackDatabaseChangesLeaveTheCatalogueMatchingTheSchema) {
  // Found 2026-12: the catalogue kept databases whose tables a rollback
  // had removed, and the volume then failed to mount again.
  CEGUID g = Mount("user.vol");
  CEOID keep = MakeFruit(g);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, keep);
  CEOID apple = Put(h, u"Apple", 1);
  Close(h);
  ASSERT_TRUE(UdaBeginTransaction(s, 1));
  ASSERT_NE(0u, CreateDb(&g, u"Temp", {{u"A", CEVT_I4}}));
  // Covers both directions in one transaction: a database made and another dropped. The rollback
  // must remove the first from the catalogue and return the second to it.
  ASSERT_TRUE(UdaDeleteDatabase(&g, keep));
  ASSERT_TRUE(UdaEndTransaction(s, FALSE));
  Close(s);
  Unmount(g);
  g = Mount("user.vol", kOpenExisting);
  HANDLE f = UdaFindFirstDatabase(&g, 0);
  // Exactly one database is left, under its old id, and the read after it finds the end.
  EXPECT_EQ(keep, UdaFindNextDatabase(f, nullptr));
  EXPECT_EQ(0u, UdaFindNextDatabase(f, nullptr));
  UdaCloseHandle(f);
  s = Keep(UdaCreateSession(&g));
  h = Open(g, s, keep);
  EXPECT_EQ(apple, UdaSeekDatabase(h, CEDB_SEEK_CEOID, apple, 0, nullptr));
}

TEST_F(EmulationTest, AutoIncrementReadsWalkTheOrderOnce) {
  CEGUID g = Mount("user.vol");
  CEOID db = MakeFruit(g);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE w = Open(g, s, db);
  Put(w, u"Cherry", 3);
  Put(w, u"Apple", 1);
  Put(w, u"Banana", 2);
  SORTORDERSPECEX byName = SortOn({Pid(1, CEVT_LPWSTR)});
  HANDLE h = Open(g, s, db, &byName, CEDB_AUTOINCREMENT);
  std::vector<std::u16string> names;
  // Each Record does one read, and the auto-increment handle then moves on by itself, so no seek
  // is needed. The loop ends on the first read that returns no id.
  for (;;) {
    Record r(g, h);
    if (!r.oid) break;
    names.push_back(r.Text(1));
  }
  EXPECT_EQ((std::vector<std::u16string>{u"Apple", u"Banana", u"Cherry"}), names);
  // One more read after the end must fail again; the handle does not wrap round to Apple.
  Record past(g, h);
  EXPECT_EQ(0u, past.oid);
  EXPECT_EQ(static_cast<DWORD>(kErrSeek), GetLastError());
}

TEST_F(EmulationTest, StreamsReadAndWriteBlobProperties) {
  CEGUID g = Mount("user.vol");
  CEOID db = CreateDb(&g, u"Media", {{u"Data", CEVT_STREAM}});
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, db);
  std::vector<BYTE> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CEPROPVAL v = Blob(1, CEVT_STREAM, ten);
  CEOID rec = UdaWriteRecordProps(h, 0, 1, &v);
  // The stream below opens on the record the handle stands on, so the seek has to come first.
  ASSERT_EQ(rec, UdaSeekDatabase(h, CEDB_SEEK_CEOID, rec, 0, nullptr));

  HANDLE st = UdaOpenStream(h, Pid(1, CEVT_STREAM), CEDB_STREAM_READ | CEDB_STREAM_WRITE);
  ASSERT_NE(st, INVALID_HANDLE_VALUE) << GetLastError();
  BYTE patch[3] = {0xA0, 0xA1, 0xA2};
  DWORD done = 0, pos = 0;
  // Starts two bytes before the end of the ten, so of the three patch bytes only A0 and A1 fit, at
  // offsets 8 and 9.
  ASSERT_TRUE(UdaStreamSeek(st, 8, 0, &pos));
  ASSERT_TRUE(UdaStreamWrite(st, patch, 3, &done));
  EXPECT_EQ(2u, done);  // writes never extend the blob
  // Relative to the current position, which is the end after the write. Going back 100 from 10
  // stops at 0 and does not fail.
  ASSERT_TRUE(UdaStreamSeek(st, -100, 1, &pos));
  EXPECT_EQ(0u, pos);
  BYTE buf[16] = {};
  ASSERT_TRUE(UdaStreamRead(st, buf, 16, &done));
  EXPECT_EQ(10u, done);
  EXPECT_EQ(0xA1, buf[9]);
  ASSERT_TRUE(UdaStreamRead(st, buf, 16, &done));
  // A read at the end succeeds with no bytes, so callers tell the end by the count and not by the
  // result.
  EXPECT_EQ(0u, done);
  EXPECT_FALSE(UdaStreamSetSize(st, 20));
  EXPECT_TRUE(UdaStreamSaveChanges(st));
  EXPECT_TRUE(UdaCloseHandle(st));
  // The database has only property 1, so there is no column 7 to open.
  EXPECT_EQ(INVALID_HANDLE_VALUE, UdaOpenStream(h, Pid(7, CEVT_STREAM), CEDB_STREAM_READ));
}

TEST_F(EmulationTest, RenamingKeepsIdentifierAndRecords) {
  CEGUID g = Mount("user.vol");
  CEOID db = MakeFruit(g);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE w = Open(g, s, db);
  CEOID apple = Put(w, u"Apple", 1);
  Close(w);
  ASSERT_TRUE(RenameDb(&g, db, u"Fruit2"));
  // Left at 0 so that the open goes by name and fills in the id, which must be the one from before
  // the rename.
  CEOID byName = 0;
  HANDLE h = Keep(UdaOpenDatabase(s, &g, &byName, u"Fruit2", nullptr, 0, nullptr));
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(db, byName);
  EXPECT_EQ(apple, UdaSeekDatabase(h, CEDB_SEEK_CEOID, apple, 0, nullptr));
  CEOID none = 0;
  EXPECT_EQ(INVALID_HANDLE_VALUE, UdaOpenDatabase(s, &g, &none, u"Fruit", nullptr, 0, nullptr));
  EXPECT_EQ(1168u, GetLastError());
  // The old name, and a name whose index names would clash, stay free.
  EXPECT_NE(0u, MakeFruit(g));
  EXPECT_NE(0u, CreateDb(&g, u"B1", {{u"A", CEVT_I4}}, {{1}}));  // index "IX_B10"
  // Index names join "IX_", the database name and the number of the sort order from 0. The
  // eleventh order of B is number 10, giving "IX_B10", the same as order 0 of B1, so creating B
  // has to cope with the clash.
  std::vector<std::vector<WORD>> eleven(11, std::vector<WORD>{1});
  EXPECT_NE(0u, CreateDb(&g, u"B", {{u"A", CEVT_I4}}, eleven)) << GetLastError();
}

TEST_F(EmulationTest, ADatabaseHandleKeepsItsClosedSessionUsable) {
  CEGUID g = Mount("user.vol");
  CEOID db = MakeFruit(g);
  // Not handed to Keep, because the test closes this handle itself.
  HANDLE s = UdaCreateSession(&g);
  HANDLE h = Open(g, s, db);
  ASSERT_TRUE(UdaCloseHandle(s));
  CEOID apple = Put(h, u"Apple", 1);
  EXPECT_EQ(apple, UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
  // The closed handle value is refused even though h keeps the session behind it alive.
  EXPECT_FALSE(UdaBeginTransaction(s, 1));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST_F(EmulationTest, HandlesAndGuidsFromCallersAreChecked) {
  CEGUID g = Mount("user.vol");
  int junk[8] = {};
  EXPECT_FALSE(UdaCloseHandle(junk));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_EQ(0u, UdaSeekDatabase(junk, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
  EXPECT_FALSE(UdaCloseHandle(INVALID_HANDLE_VALUE));
  CEGUID forged = g;
  // A single changed bit is enough to make the GUID unknown; the GUID has to match that of a
  // mounted volume.
  forged.Data1 ^= 1;
  EXPECT_EQ(INVALID_HANDLE_VALUE, UdaCreateSession(&forged));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  CEGUID out{};
  EXPECT_FALSE(UdaGetVolumeGuid(INVALID_HANDLE_VALUE, &out));
  HANDLE s = Keep(UdaCreateSession(&g));
  ASSERT_TRUE(UdaGetVolumeGuid(s, &out));
  EXPECT_EQ(0, std::memcmp(&out, &g, sizeof g));
}

TEST_F(EmulationTest, AVolumeWrittenInOneProcessReadsBackInAnother) {
  // The fork comes before this test mounts anything, so the parent has no copy of the child's
  // volume and must read it from disk.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CEGUID g{};
    std::u16string p = Path("user.vol");
    bool ok = UdaMountEx(nullptr, &g, p.c_str(), nullptr, kOpenAlways);
    CEOID db = ok ? MakeFruit(g) : 0;
    HANDLE s = UdaCreateSession(&g);
    CEOID oid = 0;
    HANDLE h = UdaOpenDatabase(s, &g, &oid, u"Fruit", nullptr, 0, nullptr);
    // Evaluation stops at the first failure, so nothing is written through a handle that did not
    // open.
    ok = ok && db && h != INVALID_HANDLE_VALUE && Put(h, u"Apple", 1) && Put(h, u"Quince", 7);
    ok = ok && CreateDb(&g, u"Empty", {{u"X", CEVT_R8}});
    UdaCloseHandle(h);
    UdaCloseHandle(s);
    // The unmount stands first so that it runs even when an earlier step failed.
    ok = UdaUnmount(&g) && ok;
    // Leaves without running the parent's exit handlers and test teardown in the child; the exit
    // status carries the result.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  CEGUID g = Mount("user.vol", kOpenExisting);
  HANDLE f = UdaFindFirstDatabase(&g, 0);
  int dbs = 0;
  while (UdaFindNextDatabase(f, nullptr)) ++dbs;
  UdaCloseHandle(f);
  EXPECT_EQ(2, dbs);
  HANDLE s = Keep(UdaCreateSession(&g));
  CEOID oid = 0;
  // The open by name fills in oid, which the sorted handle below then uses.
  HANDLE h = Keep(UdaOpenDatabase(s, &g, &oid, u"Fruit", nullptr, 0, nullptr));
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SORTORDERSPECEX byName = SortOn({Pid(1, CEVT_LPWSTR)});
  HANDLE sorted = Open(g, s, oid, &byName);
  CEPROPVAL q = Str(1, u"Quince");
  ASSERT_NE(0u, UdaSeekDatabase(sorted, CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<DWORD_PTR>(&q),
                                1, nullptr));
  Record r(g, sorted);
  EXPECT_EQ(7, r.Get(2)->val.lVal);
}

TEST_F(EmulationTest, CopyModeReadsPackIntoTheCallersBuffer) {
  CEGUID g = Mount("user.vol", kOpenAlways | UDA_MOUNT_COPYMODE);
  CEOID db = MakeFruit(g);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, db, nullptr, CEDB_AUTOINCREMENT);
  Put(h, u"Apple", 1);
  // Starts at a value other than 0, so the check shows that the call really wrote its answer.
  DWORD caps = 9;
  ASSERT_TRUE(UdaGetProviderCaps(h, &caps));
  EXPECT_EQ(0u, caps);
  LPBYTE buf = nullptr;
  DWORD size = 0;
  WORD count = 0;
  // With no buffer and a size of 0 the read answers the record's id and the size needed. It does
  // not move on, in spite of auto-increment, since the later read returns the same record.
  CEOID first = UdaReadRecord(h, 0, &count, nullptr, &buf, &size, nullptr);
  ASSERT_NE(0u, first);
  // Two property values, then the text: "Apple" with its terminator is 6 characters of 2 bytes,
  // which makes 12.
  EXPECT_EQ(2 * sizeof(CEPROPVAL) + 12, size);
  // 64-bit elements give the buffer the alignment that the property values with their pointers
  // need. Adding one rounds the division up: a size of 60 gives 8 elements, or 64 bytes.
  std::vector<uint64_t> mem(size / 8 + 1);
  buf = reinterpret_cast<LPBYTE>(mem.data());
  // A buffer too small for the record is refused rather than overrun.
  DWORD small = 8;
  EXPECT_EQ(0u, UdaReadRecord(h, 0, &count, nullptr, &buf, &small, nullptr));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  // The refused read did not move the handle either, so the record can still be fetched once the
  // size is right.
  ASSERT_EQ(first, UdaReadRecord(h, 0, &count, nullptr, &buf, &size, nullptr));
  auto* vals = reinterpret_cast<CEPROPVAL*>(buf);
  EXPECT_EQ(u"Apple", std::u16string(vals[0].val.lpwstr));
  EXPECT_EQ(1, vals[1].val.lVal);
}

}  // namespace
