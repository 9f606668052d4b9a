// Saved-settings file and cache, driven through files made by the test's own
// record writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "ce/files.h"
#include "ovnsavedsettingsutility.h"
#include "ovntest/sstestfile.h"

using sstest::Cat;
using sstest::Record;
using sstest::U32;

namespace {

// Device path of the file under test. It must name the same file as File() in the fixture, which
// gives the host side of it.
const char16_t* kPath = u"\\HDD\\USER\\S.DAT";

ovnDataBlob Value(uint32_t id, std::vector<uint8_t> bytes, uint16_t attribute = 0) {
  ovnDataBlob v;
  v.m_ID = id;
  v.m_nAttribute = attribute;
  v.SetValue(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return v;
}

// A null blob, a blob without a value and a value of length 0 all come back as an empty vector, so
// an empty result alone does not tell them apart.
std::vector<uint8_t> Bytes(const ovnDataBlob* v) {
  if (v == nullptr || v->m_pValue == nullptr) return {};
  return std::vector<uint8_t>(v->m_pValue, v->m_pValue + v->m_nLength);
}

// Joins the device path the utility opens with the host path the tests write and inspect.
// googletest builds a new fixture for each test, so every test starts with an empty HDD/USER
// folder.
class SavedSettingsFile : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return root.Host("HDD/USER/S.DAT"); }
  std::vector<uint8_t> Current(ovnCSavedSettingsUtility& u, uint32_t id) {
    // v stays null unless GetValue sets it, and Bytes turns null into an empty vector. A setting
    // that is not found therefore fails a comparison with expected bytes instead of crashing the
    // test.
    ovnDataBlob* v = nullptr;
    u.GetValue(id, &v);
    return Bytes(v);
  }
  // As a fixture member it outlives the utilities local to a test body, so their files still exist
  // while they are destroyed.
  sstest::DeviceRoot root;
};

// Worked through: 0x61 ^ 0x62 = 0x03, and 0x03 ^ 0x63 = 0x60. With sign extension, 0x80 becomes
// 0xFFFFFF80 and 0xFF becomes 0xFFFFFFFF, whose XOR is 0x7F. An unsigned widening would pass the
// letters but fail the last two cases.
TEST(ovnDataBlob, CheckWordIsSignExtendedXorUpToFirstZero) {
  struct Case {
    const char* legend;
    std::vector<uint8_t> bytes;
    uint32_t expected;
  } cases[] = {
      {"letters a b c", {0x61, 0x62, 0x63}, 0x00000060u},
      {"first byte zero", {0x00, 0x41}, 0u},
      {"stops at an inner zero", {0x41, 0x00, 0x42}, 0x41u},
      {"high byte sign-extends", {0x80}, 0xFFFFFF80u},
      {"two high bytes cancel the upper bits", {0x80, 0xFF}, 0x0000007Fu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.expected,
              ovnDataBlob::ComputeCheckWord(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
  }
}

TEST(ovnDataBlob, MemoryFormRoundTripsAndRejectsShortInput) {
  ovnDataBlob v = Value(0x0D000005, {1, 2, 3});
  std::vector<uint8_t> mem(v.GetMemorySize());
  // The memory form is a 4-byte ID, a 4-byte length and the value, so 3 value bytes give 8 + 3 =
  // 11. It has no marker, state, attribute or check word, unlike a record in the file.
  ASSERT_EQ(11u, mem.size());
  ASSERT_EQ(0, v.WriteToMemory(mem.data(), static_cast<uint32_t>(mem.size())));
  ovnDataBlob back;
  ASSERT_EQ(0, back.ReadFromMemory(mem.data(), static_cast<uint32_t>(mem.size())));
  EXPECT_EQ(0x0D000005u, back.m_ID);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), Bytes(&back));
  EXPECT_EQ(-1, back.ReadFromMemory(mem.data(), 10));  // length says 3, only 2 present
  // A foreign data ID is read as 0.
  std::vector<uint8_t> foreign = Cat({U32(0x02000001), U32(0)});
  // The call still succeeds for a foreign ID, so a caller has to look at m_ID to notice the
  // rejection.
  ASSERT_EQ(0, back.ReadFromMemory(foreign.data(), 8));
  EXPECT_EQ(0u, back.m_ID);
}

// The file is deliberately out of ID order. ID 1 has a retired record 'x' before its live 'a', and
// ID 2 has two live records, 'b' and 'z'.
TEST_F(SavedSettingsFile, LoadSortsSkipsSupersededAndKeepsFirstLiveRecord) {
  sstest::WriteFile(File(), Cat({Record(0, 0x0D000002, {'b'}), Record(1, 0x0D000001, {'x'}),
                                 Record(0, 0x0D000001, {'a'}), Record(0, 0x0D000002, {'z'})}));
  ovnCSavedSettingsUtility u(kPath, false);
  ASSERT_EQ(0, u.Load());
  EXPECT_EQ((std::vector<uint32_t>{0x0D000001, 0x0D000002}), u.GetIDs());
  EXPECT_EQ(std::vector<uint8_t>{'a'}, Current(u, 0x0D000001));
  EXPECT_EQ(std::vector<uint8_t>{'b'}, Current(u, 0x0D000002));  // the first live record wins
  // Only the record with state 1 counts as superseded. The second live record of ID 2 is ignored
  // without being counted.
  EXPECT_EQ(1u, u.GetSupersededCount());
}

// The delta of 1 spoils the first check word: 'a' ^ 'b' is 3 and the file holds 4. The next marker
// lets the scan carry on, so Load still returns 0 although one setting is lost.
TEST_F(SavedSettingsFile, DamagedRecordIsSkippedByResynchronisation) {
  sstest::WriteFile(File(),
                    Cat({Record(0, 0x0D000001, {'a', 'b'}, 0, 1), Record(0, 0x0D000003, {'c'})}));
  ovnCSavedSettingsUtility u(kPath, false);
  ASSERT_EQ(0, u.Load());
  EXPECT_EQ(std::vector<uint32_t>{0x0D000003}, u.GetIDs());
}

TEST_F(SavedSettingsFile, DamageWithoutFurtherMarkerIsReportedAndKeepsBackup) {
  // Fault found while building: every load of a writable file reported 0, so
  // a damaged file was never replaced from its backup.
  const auto good = Cat({Record(0, 0x0D000001, {'a'})});
  // The inner scope ends the first utility before the file is replaced, so the second one starts
  // from the disk alone. The good image must be loaded first, since that load makes the backup
  // restored at the end.
  sstest::WriteFile(File(), good);
  {
    ovnCSavedSettingsUtility u(kPath, false);
    ASSERT_EQ(0, u.Load());  // refreshes S.tmp
  }
  // A bad check word, then bytes without any further marker.
  sstest::WriteFile(File(),
                    Cat({Record(0, 0x0D000002, {'q'}, 0, 5), std::vector<uint8_t>{0x01, 0x02}}));
  ovnCSavedSettingsUtility u(kPath, false);
  EXPECT_EQ(OVN_SS_RC_DAMAGED, u.Load());
  EXPECT_EQ(good, sstest::ReadFile(root.Host("HDD/USER/S.tmp")));  // the backup is not overwritten
  // RestoreBackup also refreshes the cache: the value is readable straight afterwards, without
  // another Load.
  EXPECT_EQ(0, u.RestoreBackup());
  EXPECT_EQ(std::vector<uint8_t>{'a'}, Current(u, 0x0D000001));
}

// A writer may start from nothing, because its first WriteChanges creates the file. A reader has
// nothing to serve, so the same missing file is an error for it.
TEST_F(SavedSettingsFile, MissingFileIsEmptyCacheWhenWritableAndFailureWhenReadOnly) {
  ovnCSavedSettingsUtility writable(kPath, false);
  EXPECT_EQ(0, writable.Load());
  EXPECT_TRUE(writable.GetIDs().empty());
  ovnCSavedSettingsUtility readOnly(kPath, true);
  EXPECT_EQ(-1, readOnly.Load());
}

// A writer killed inside a rewrite leaves "S.DAT.~tmp..." behind; they piled
// up over restarts.
// The backup copy and the compaction file are written the same way; their
// temporaries were never removed.
TEST_F(SavedSettingsFile, LoadRemovesTemporariesOfKilledRewritesButAReadOnlyLoadDoesNot) {
  std::filesystem::create_directories(File().parent_path());
  const auto folder = File().parent_path();
  const std::vector<std::filesystem::path> stale = {
      folder / "S.DAT.~tmpK1lLed", folder / "S.tmp.~tmpK1lLed", folder / "S.new.~tmpQ9zZ0a"};
  // Same suffix pattern but another stem. The cleanup has to match the settings file's own names,
  // or it would delete temporaries that belong to a different file in the folder.
  const auto other = folder / "T.tmp.~tmpK1lLed";
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before any load runs.
  for (const auto& p : stale) std::ofstream(p) << "torn";
  std::ofstream(other) << "another file's";
  ovnCSavedSettingsUtility readOnly(kPath, true);
  readOnly.Load();
  for (const auto& p : stale)
    EXPECT_TRUE(std::filesystem::exists(p)) << "a reader never touches the writer's files";
  ovnCSavedSettingsUtility writable(kPath, false);
  // S.DAT itself does not exist here, so the cleanup must also run when there is no settings file
  // to read.
  EXPECT_EQ(0, writable.Load());
  for (const auto& p : stale) EXPECT_FALSE(std::filesystem::exists(p)) << p;
  EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(SavedSettingsFile, CountsFollowStoresAndUnchangedValuesCountNothing) {
  sstest::WriteFile(File(), Record(0, 0x0D000001, {'a'}));
  ovnCSavedSettingsUtility u(kPath, false);
  ASSERT_EQ(0, u.Load());
  // Storing the value already held succeeds but leaves nothing to write, which spares the file a
  // needless record.
  ovnDataBlob same = Value(0x0D000001, {'a'});
  EXPECT_EQ(0, u.StoreSetting(&same));
  EXPECT_EQ(0u, u.GetPendingCount());
  EXPECT_FALSE(u.IsDirty());

  for (uint8_t b : {'1', '2', '3'}) {
    ovnDataBlob fresh = Value(0x0D000009, {b});
    u.StoreSetting(&fresh);
  }
  // The count follows stores, not settings: three different values for one new ID give 3.
  EXPECT_EQ(3u, u.GetPendingCount());
  EXPECT_EQ(0u, u.GetSupersededCount());  // a new setting never supersedes

  ovnDataBlob changed = Value(0x0D000001, {'b'});
  u.StoreSetting(&changed);
  // The count rises at the store, before anything is written, because the record of 'a' in the
  // file is now out of date.
  EXPECT_EQ(1u, u.GetSupersededCount());
  EXPECT_TRUE(u.IsPending(&changed));
  EXPECT_EQ(std::vector<uint8_t>{'b'}, Current(u, 0x0D000001));
  EXPECT_EQ(-1, u.StoreSetting(nullptr));
}

// The settings are stored as 2 then 1 but written as 1 then 2. The attribute 7 on one of them
// shows that it reaches the file, and the backup must match the new file byte for byte.
TEST_F(SavedSettingsFile, FirstWriteCreatesFileInIdOrderFromOffsetZero) {
  ovnCSavedSettingsUtility u(kPath, false);
  ASSERT_EQ(0, u.Load());
  ovnDataBlob b = Value(0x0D000002, {'b'}, 7);
  ovnDataBlob a = Value(0x0D000001, {'a', 'c'});
  u.StoreSetting(&b);
  u.StoreSetting(&a);
  ASSERT_EQ(0, u.WriteChanges());
  EXPECT_EQ(OVN_SS_OPEN_CREATE, u.GetOpenMode());
  const auto expected = Cat({Record(0, 0x0D000001, {'a', 'c'}), Record(0, 0x0D000002, {'b'}, 7)});
  EXPECT_EQ(expected, sstest::ReadFile(File()));
  EXPECT_EQ(expected, sstest::ReadFile(root.Host("HDD/USER/S.tmp")));
  EXPECT_EQ(0u, u.GetPendingCount());
}

// A change sets the old record's state to 1 in place and appends the new record at the end. The
// second change has to retire the record that the first one appended, at offset 23 + 23 = 46,
// without a reload in between. A utility that remembered only loaded positions would leave two
// live records for ID 1.
TEST_F(SavedSettingsFile, ChangedSettingRetiresItsRecordAndSurvivesReload) {
  const auto original = Cat({Record(0, 0x0D000001, {'a'}), Record(0, 0x0D000002, {'b'})});
  sstest::WriteFile(File(), original);
  {
    ovnCSavedSettingsUtility u(kPath, false);
    ASSERT_EQ(0, u.Load());
    ovnDataBlob v = Value(0x0D000001, {'n', 'e', 'w'});
    u.StoreSetting(&v);
    ASSERT_EQ(0, u.WriteChanges());
    EXPECT_EQ(OVN_SS_OPEN_UPDATE, u.GetOpenMode());
    ovnDataBlob again = Value(0x0D000001, {'z'});
    u.StoreSetting(&again);
    ASSERT_EQ(0, u.WriteChanges());
  }
  const auto expected = Cat({Record(1, 0x0D000001, {'a'}), Record(0, 0x0D000002, {'b'}),
                             Record(1, 0x0D000001, {'n', 'e', 'w'}), Record(0, 0x0D000001, {'z'})});
  EXPECT_EQ(expected, sstest::ReadFile(File()));
  ovnCSavedSettingsUtility reread(kPath, false);
  ASSERT_EQ(0, reread.Load());
  EXPECT_EQ(std::vector<uint8_t>{'z'}, Current(reread, 0x0D000001));
  EXPECT_EQ(2u, reread.GetSupersededCount());
}

// Three records and one pending change shrink to two live records in ID order. The retired 'o'
// goes, and the pending 'c' takes the place of 'b'.
TEST_F(SavedSettingsFile, CompactionLeavesOneLiveRecordPerSetting) {
  sstest::WriteFile(File(), Cat({Record(1, 0x0D000001, {'o'}), Record(0, 0x0D000002, {'b'}),
                                 Record(0, 0x0D000001, {'a'})}));
  ovnCSavedSettingsUtility u(kPath, false);
  ASSERT_EQ(0, u.Load());
  ovnDataBlob v = Value(0x0D000002, {'c'});
  u.StoreSetting(&v);  // pending, not yet written: compaction writes it too
  ASSERT_EQ(0, u.CompactStorage());
  EXPECT_EQ(Cat({Record(0, 0x0D000001, {'a'}), Record(0, 0x0D000002, {'c'})}),
            sstest::ReadFile(File()));
  EXPECT_EQ(0u, u.GetSupersededCount());
  EXPECT_EQ(0u, u.GetPendingCount());
  // The compaction file is only a step on the way and must not remain after success.
  EXPECT_FALSE(std::filesystem::exists(root.Host("HDD/USER/S.new")));
}

TEST_F(SavedSettingsFile, FailedCompactionKeepsPendingChanges) {
  // Fault found while building: a compaction that could not write its file
  // dropped every change not yet written.
  sstest::WriteFile(File(), Cat({Record(1, 0x0D000001, {'o'}), Record(0, 0x0D000001, {'a'})}));
  // A directory with the compaction file's name makes opening it for writing fail, whatever rights
  // the test runs with.
  std::filesystem::create_directories(
      root.Host("HDD/USER/S.new"));  // the compaction file cannot open
  ovnCSavedSettingsUtility u(kPath, false);
  ASSERT_EQ(0, u.Load());
  ovnDataBlob v = Value(0x0D000001, {'b'});
  u.StoreSetting(&v);
  EXPECT_EQ(-1, u.CompactStorage());
  EXPECT_EQ(std::vector<uint8_t>{'b'}, Current(u, 0x0D000001));
  // The change must still be pending after the failure, so an ordinary write can save it. The
  // second utility proves that it reached the file and not just the cache.
  ASSERT_EQ(0, u.WriteChanges());
  ovnCSavedSettingsUtility reread(kPath, false);
  ASSERT_EQ(0, reread.Load());
  EXPECT_EQ(std::vector<uint8_t>{'b'}, Current(reread, 0x0D000001));
}

// DeviceRoot creates only LOG and HDD/USER, so the LATER folder is missing until the test makes
// it. Load accepts the missing file, the first write fails, and the same object then succeeds
// without the setting being stored again.
TEST_F(SavedSettingsFile, FailedWriteKeepsPendingChangesForTheNextTry) {
  const char16_t* path = u"\\HDD\\LATER\\S.DAT";
  ovnCSavedSettingsUtility u(path, false);
  ASSERT_EQ(0, u.Load());
  ovnDataBlob v = Value(0x0D000004, {'v'});
  u.StoreSetting(&v);
  EXPECT_EQ(-1, u.WriteChanges());  // its folder does not exist yet
  EXPECT_TRUE(u.IsDirty());
  EXPECT_EQ(1u, u.GetPendingCount());
  std::filesystem::create_directories(root.Host("HDD/LATER"));
  ASSERT_EQ(0, u.WriteChanges());
  EXPECT_EQ(Record(0, 0x0D000004, {'v'}), sstest::ReadFile(root.Host("HDD/LATER/S.DAT")));
}

TEST_F(SavedSettingsFile, BackupAndCompactionPathsFollowTheSettingsFile) {
  // Fault found while building: a file switch kept the first file's backup
  // and compaction paths, so the new file's backup overwrote the old one's.
  ovnCSavedSettingsUtility u(kPath, false);
  EXPECT_EQ(std::u16string(u"\\HDD\\USER\\S.tmp"), u.GetBackupPath());
  EXPECT_EQ(std::u16string(u"\\HDD\\USER\\S.new"), u.GetCompactionPath());
  sstest::WriteFile(root.Host("HDD/USER/T.DAT"), Record(0, 0x0D000001, {'t'}));
  // SwitchFile also loads the new file, as the fresh T.tmp and the cached 't' show.
  ASSERT_EQ(0, u.SwitchFile(u"\\HDD\\USER\\T.DAT"));
  EXPECT_EQ(std::u16string(u"\\HDD\\USER\\T.tmp"), u.GetBackupPath());
  EXPECT_EQ(std::u16string(u"\\HDD\\USER\\T.new"), u.GetCompactionPath());
  EXPECT_TRUE(std::filesystem::exists(root.Host("HDD/USER/T.tmp")));
  EXPECT_EQ(std::vector<uint8_t>{'t'}, Current(u, 0x0D000001));
}

// The huge length is chosen for overflow: 0xFFFFFFF0 plus the 22 bytes around a value wraps to 6
// in 32 bits, which would look as if it fitted. The foreign ID sits in a record that is otherwise
// valid, and the short header stops after two of the four ID bytes.
TEST_F(SavedSettingsFile, HostileLengthsAndHeadersNeverEnterTheCache) {
  struct Case {
    const char* legend;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"length far beyond the file",
       Cat({std::vector<uint8_t>{0x09, 0x0F, 0x09, 0x0F}, U32(0), U32(0x0D000001),
            std::vector<uint8_t>{0, 0}, U32(0xFFFFFFF0u)})},
      {"foreign data ID", Record(0, 0x02000001, {'x'})},
      {"header cut short", std::vector<uint8_t>{0x09, 0x0F, 0x09, 0x0F, 0, 0, 0, 0, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    sstest::WriteFile(File(), c.bytes);
    ovnCSavedSettingsUtility u(kPath, true);
    // No case holds a usable record, so Load must report failure as well as leave the cache empty.
    EXPECT_NE(0, u.Load());
    EXPECT_TRUE(u.GetIDs().empty());
  }
}

}  // namespace
