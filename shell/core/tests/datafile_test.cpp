// The shell data file: records by id in file order, damaged files, typed
// reads, and saves that a crash or a power cut cannot leave half written.
#include "shell/shelldatafile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ce/hostio.h>

#include "shellfixture.h"

namespace {

using DataFile = shelltest::ShellRoot;

// Runs ShellDataFile against a real file under the fixture's root: Put writes raw bytes, Take
// reads them back, and a new store sees the file without a call to Load. Most tests work in one
// process and fix lookup, record order, damage handling and typed reads. Two tests fork, so that a
// child reads a finished save or is cut off inside one. The child reports through its exit code,
// because an expectation failing in the child would not reach the parent's results.
TEST_F(DataFile, FirstOfTwoRecordsWinsAndSaveKeepsFileOrder) {
  Put(dataFile_, Record(17, Le32(1)) + Record(4, Le32(80)) + Record(17, Le32(3)));
  ShellDataFile store;
  int32_t v = 0;
  ASSERT_EQ(store.Get(17, v), 1);
  EXPECT_EQ(v, 1);
  store.Set(4, int32_t{55});  // keeps its place
  store.Set(9, uint8_t{7});   // goes last
  ASSERT_EQ(store.Save(), 1);
  // The second record 17 is out of reach for Get, yet the save writes it back with its 3.
  // Duplicates are kept, not merged.
  EXPECT_EQ(Take(dataFile_), Record(17, Le32(1)) + Record(4, Le32(55)) + Record(17, Le32(3)) +
                                 Record(9, std::string(1, '\x07')));
  EXPECT_FALSE(store.Differs(4, int32_t{55}));
  EXPECT_TRUE(store.Differs(4, int32_t{54}));
  EXPECT_TRUE(store.Differs(99, uint32_t{0})) << "absent differs from every value";
}

TEST_F(DataFile, DamagedFilesKeepTheRecordsBeforeTheDamage) {
  // The damaged cases follow these two whole records. A record is a four-byte id, a four-byte
  // length and the value, so Le32(3) + Le32(8) + "abc" promises eight bytes and holds three, and
  // the count stays 2.
  const std::string good = Record(1, "ab") + Record(2, Le32(5));
  const struct {
    const char* legend;
    std::string bytes;
    size_t records;
  } cases[] = {
      {"empty file", "", 0},
      {"value cut short", good + Le32(3) + Le32(8) + "abc", 2},
      {"length far past the end", good + Le32(3) + Le32(0xFFFFFFF0u), 2},
      {"id without length", good + Le32(3), 2},
      {"three stray bytes", good + "xyz", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Put(dataFile_, c.bytes);
    ShellDataFile store;
    EXPECT_EQ(store.Records().size(), c.records);
  }
  std::filesystem::remove(Host(dataFile_));
  ShellDataFile none;
  EXPECT_EQ(none.Load(), 0);
  EXPECT_TRUE(none.Records().empty());
}

TEST_F(DataFile, TypedReadsOfShortValuesFailAndTextsKeepTheirZero) {
  ShellDataFile store;
  store.Set(25, uint8_t{1});
  // The 42 shows that a failed Get leaves the caller's variable alone.
  int32_t wide = 42;
  EXPECT_EQ(store.Get(25, wide), 0) << "a one-byte value read as four bytes";
  EXPECT_EQ(wide, 42);
  uint8_t narrow = 0;
  EXPECT_EQ(store.Get(25, narrow), 1);
  EXPECT_EQ(narrow, 1);
  store.SetBytes(30, nullptr, 0);
  EXPECT_EQ(store.Get(30, narrow), 0) << "no value bytes";

  EXPECT_EQ(store.SetText(1, u"Ann"), 1);
  EXPECT_EQ(store.SetText(2, nullptr), 1);
  // A null text reports success but leaves no record, so it is not the same as an empty text.
  EXPECT_FALSE(store.Has(2));
  ShellDataFile::Record r;
  ASSERT_TRUE(store.Find(1, r));
  // Three UTF-16 units and the terminator make eight bytes, low byte first. GetText drops the
  // terminator again.
  EXPECT_EQ(r.value, (std::vector<uint8_t>{'A', 0, 'n', 0, 'n', 0, 0, 0}));
  std::u16string text;
  ASSERT_TRUE(store.GetText(1, text));
  EXPECT_EQ(text, u"Ann");
}

TEST_F(DataFile, ANewProcessReadsTheSavedStore) {
  {
    ShellDataFile store;
    store.Set(6, int32_t{70});
    store.SetText(49, u"a@b.c");
    ASSERT_EQ(store.Save(), 1);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // The child builds its own store, so the values can reach it through the file alone.
    ShellDataFile store;
    int32_t volume = 0;
    std::u16string mail;
    ::_exit(store.Get(6, volume) && volume == 70 && store.GetText(49, mail) && mail == u"a@b.c"
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(DataFile, APowerCutAtAnyStepOfASaveLeavesTheOldOrTheNewFile) {
  {
    ShellDataFile store;
    store.Set(6, int32_t{10});
    ASSERT_EQ(store.Save(), 1);
  }
  const std::string before = Take(dataFile_);
  std::string after;
  bool sawNew = false;
  // Each pass arms the cut one step later, until a child gets through the whole save. The limit of
  // 40 ends the loop if that never happens, and the assertion after it then fails.
  for (uint32_t cut = 1; cut < 40 && !sawNew; ++cut) {
    SCOPED_TRACE(cut);
    const pid_t child = ::fork();
    if (child == 0) {
      ShellDataFile store;
      store.Set(6, int32_t{90});
      store.SetText(1, u"a longer record than before");
      // Armed once the store is filled, so the steps counted start with the save itself.
      ce::power_loss_arm(cut);
      store.Save();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string now = Take(dataFile_);
    if (WEXITSTATUS(status) == ce::kPowerCutExit) {
      EXPECT_EQ(now, before) << "cut before the save was durable";
    } else {
      sawNew = true;
      after = now;
    }
  }
  ASSERT_TRUE(sawNew) << "the save never ran to its end";
  ShellDataFile store;
  int32_t volume = 0;
  EXPECT_EQ(store.Get(6, volume), 1);
  EXPECT_EQ(volume, 90);
}

TEST_F(DataFile, DeleteFileEmptiesTheStoreAndRemovesTheFile) {
  ShellDataFile store;
  store.Set(6, int32_t{1});
  ASSERT_EQ(store.Save(), 1);
  store.DeleteFile();
  EXPECT_TRUE(store.Records().empty());
  EXPECT_EQ(Take(dataFile_), "<none>");
}

}  // namespace
