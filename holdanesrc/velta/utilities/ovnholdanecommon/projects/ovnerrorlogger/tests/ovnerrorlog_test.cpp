// The error log's files byte for byte, its wrap at the entry limit, its
// recovery from damaged or planted index files and its debug-port echo.
// Expected bytes come from the small writers below, built from the file
// layouts, not from the code under test.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ovnerrorlog.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Copies the characters without a terminator; the zero-filled buffer around them supplies the NUL,
// so a text as long as its field ends up without one. The indexing is unchecked, so the caller
// keeps at + s.size() within b.
void put_text(Bytes& b, size_t at, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) b[at + i] = static_cast<uint8_t>(s[i]);
}

// Builds the 216-byte index image: a marker word, the log path in bytes 4 to 131, then five
// little-endian words, the entry count appearing twice around a zero word. The serial is the one
// the next entry will get. Bytes from 152 on stay zero.
Bytes make_index(const std::string& path, int32_t count, uint32_t serial,
                 bool good_checksum = true) {
  Bytes b(216, 0);
  ce::put_le32(b.data(), 0x5555CCCCu);
  put_text(b, 4, path);
  ce::put_le32(b.data() + 132, static_cast<uint32_t>(count));
  ce::put_le32(b.data() + 136, 0);
  ce::put_le32(b.data() + 140, static_cast<uint32_t>(count));
  ce::put_le32(b.data() + 144, serial);
  // The checksum adds the marker, both counts and the serial modulo 2^32. Count 1 with serial
  // 0x10001001 gives 0x5555CCCC + 2 + 0x10001001 = 0x6555DCCF. A negative count simply wraps, so
  // its index still has a matching checksum.
  uint32_t sum = 0x5555CCCCu + 2 * static_cast<uint32_t>(count) + serial;
  ce::put_le32(b.data() + 148, good_checksum ? sum : sum + 1);
  return b;
}

// Builds one 128-byte entry: the file name in bytes 0 to 31, five little-endian words from 32 to
// 51, then the message. The sequence number counts posts of one run from 1, while the serial goes
// on across runs.
Bytes make_entry(const std::string& name, int32_t line, int32_t seq, uint32_t serial,
                 const std::string& msg) {
  Bytes b(128, 0);
  put_text(b, 0, name);
  ce::put_le32(b.data() + 32, static_cast<uint32_t>(line));
  ce::put_le32(b.data() + 36, static_cast<uint32_t>(seq));
  ce::put_le32(b.data() + 40, 0x32323232u);
  ce::put_le32(b.data() + 44, serial);
  // The sum covers just the four words at 32 to 44, not the name or the message.
  ce::put_le32(b.data() + 48,
               static_cast<uint32_t>(line) + static_cast<uint32_t>(seq) + 0x32323232u + serial);
  put_text(b, 52, msg);
  return b;
}

// Gives each test its own device root and a log that has not been started. The log is reached
// through free functions and keeps its state between calls, so the fixture has to clear it as well
// as the files.
class ErrorLog : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            ("errorlog_" + std::to_string(::getpid()) + "_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A folder left behind under the same process id and test name would otherwise bring old log
    // files into the test.
    fs::remove_all(root_);
    fs::create_directories(root_ / "HDD" / "USER");
    ce::set_device_root(root_.string());
    // Without this, a log started by an earlier test would still be running and ovnErrorLogInit
    // would keep its old settings.
    ovnErrorLogForgetForTests();
  }
  void TearDown() override {
    ovnErrorLogForgetForTests();
    fs::remove_all(root_);
  }
  fs::path user(const std::string& name) const { return root_ / "HDD" / "USER" / name; }
  // A file that does not open reads as an empty vector, so a comparison with expected bytes fails
  // instead of throwing.
  Bytes read(const fs::path& p) const {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // Replaces the whole file and creates its folder when needed; an empty vector leaves a file of
  // zero length.
  void write(const fs::path& p, const Bytes& b) const {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Entry n occupies bytes n * 128 up to (n + 1) * 128, so entry 1 needs a file of at least 256
  // bytes. A shorter file gives an empty vector, which never equals a built entry.
  Bytes entry_at(const fs::path& log, size_t n) const {
    Bytes all = read(log);
    if (all.size() < (n + 1) * 128) return {};
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(n * 128),
                 all.begin() + static_cast<std::ptrdiff_t>((n + 1) * 128));
  }
  fs::path root_;
};

// A device path that maps to root_/HDD/USER. The closing backslash matters: the log path below is
// this text with the file name put directly after it.
const char kFolder[] = "\\HDD\\USER\\";
const char kLogPath[] = "\\HDD\\USER\\kxErrorlog1.dat";

TEST_F(ErrorLog, FreshStartAndFirstPostWriteTheFilesByteForByte) {
  ASSERT_EQ(ovnErrorLogInit(kFolder, 1000), 0);
  // A start without files writes an index with no entries and the first serial, 0x10001000, and
  // creates the log file empty.
  EXPECT_EQ(read(user("kxErrorIndex.001")), make_index(kLogPath, 0, 0x10001000u));
  EXPECT_TRUE(fs::exists(user("kxErrorlog1.dat")));
  EXPECT_EQ(fs::file_size(user("kxErrorlog1.dat")), 0u);

  ASSERT_EQ(ovnErrorLogPost("D:\\build\\engine\\ovnmanager.cpp", 10, "manager failed"), 0);
  // The index is one serial ahead of the newest entry: the entry below carries 0x10001000, the
  // index already 0x10001001.
  EXPECT_EQ(read(user("kxErrorIndex.001")), make_index(kLogPath, 1, 0x10001001u));
  EXPECT_EQ(read(user("kxErrorlog1.dat")),
            make_entry("ovnmanager.cpp", 10, 1, 0x10001000u, "manager failed"));
  // Checks the stored sum against its four operands written out, so that a mistake in make_entry
  // could not hide one in the log.
  EXPECT_EQ(ce::get_le32(read(user("kxErrorlog1.dat")).data() + 48),
            10u + 1u + 0x32323232u + 0x10001000u);

  ASSERT_EQ(ovnErrorLogPost("a.cpp", 11, "second"), 0);
  EXPECT_EQ(entry_at(user("kxErrorlog1.dat"), 1),
            make_entry("a.cpp", 11, 2, 0x10001001u, "second"));
  EXPECT_EQ(ovnErrorLogQuery(), 2);
}

TEST_F(ErrorLog, WrapsToTheFirstEntryAtTheLimit) {
  ASSERT_EQ(ovnErrorLogInit(kFolder, 3), 0);
  // Fills entries 0 to 2 with sequence numbers 1 to 3 and serials 0x10001000 to 0x10001002.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ovnErrorLogPost("f.cpp", i, "x"), 0);
  EXPECT_EQ(ovnErrorLogQuery(), 3);
  // The fourth post overwrites entry 0 and the count drops from 3 to 1. Sequence number and serial
  // do not wrap with it: they go on to 4 and 0x10001003.
  ASSERT_EQ(ovnErrorLogPost("f.cpp", 99, "wrapped"), 0);
  EXPECT_EQ(ovnErrorLogQuery(), 1);
  EXPECT_EQ(fs::file_size(user("kxErrorlog1.dat")), 3u * 128);
  EXPECT_EQ(entry_at(user("kxErrorlog1.dat"), 0),
            make_entry("f.cpp", 99, 4, 0x10001003u, "wrapped"));
  // The older entries stay in the file but can no longer be read.
  EXPECT_EQ(entry_at(user("kxErrorlog1.dat"), 2), make_entry("f.cpp", 2, 3, 0x10001002u, "x"));
  // Room for two entries, though the count is now 1: the range is checked against the count, not
  // against the three entries the file still holds.
  Bytes buf(2 * 128);
  EXPECT_EQ(ovnErrorLogRead(0, 2, buf.data()), OVN_ERRORLOG_RANGE_ERROR);
}

TEST_F(ErrorLog, ThousandthPostFillsEntry999AndTheNextWraps) {
  ASSERT_EQ(ovnErrorLogInit(kFolder, 1000), 0);
  // Keeps 1001 posts from being echoed. The switch is not part of the fixture's reset, so the test
  // turns it back on itself.
  ce::debug_port_enable(false);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(ovnErrorLogPost("f.cpp", i, "m"), 0);
  EXPECT_EQ(ovnErrorLogQuery(), 1000);
  // Entry 999 starts at byte 127872 and holds the line number of the thousandth post, which shows
  // that the limit counts entries and not the highest index.
  EXPECT_EQ(ce::get_le32(entry_at(user("kxErrorlog1.dat"), 999).data() + 32), 999u);
  ASSERT_EQ(ovnErrorLogPost("f.cpp", 1000, "m"), 0);
  ce::debug_port_enable(true);
  EXPECT_EQ(ovnErrorLogQuery(), 1);
  EXPECT_EQ(ce::get_le32(entry_at(user("kxErrorlog1.dat"), 0).data() + 32), 1000u);
}

// Starts from a prepared log of 999 entries, so two posts are enough to reach the limit and pass
// it.
TEST_F(ErrorLog, LimitOfZeroOrLessKeepsAThousand) {
  for (int32_t limit : {0, -5}) {
    SCOPED_TRACE(limit);
    // The second pass needs a new start; otherwise ovnErrorLogInit would keep the running log and
    // ignore the files written below.
    ovnErrorLogForgetForTests();
    // A log with 999 entries whose last one is sound.
    Bytes log(999 * 128, 0);
    // The last entry, index 998, has sequence number 999 and serial 0x10001000 + 998, and the
    // index holds the serial after it. Entries 0 to 997 are all zero, yet the start has to accept
    // the log.
    Bytes last = make_entry("f.cpp", 998, 999, 0x10001000u + 998, "m");
    std::copy(last.begin(), last.end(), log.begin() + 998 * 128);
    write(user("kxErrorlog1.dat"), log);
    write(user("kxErrorIndex.001"), make_index(kLogPath, 999, 0x10001000u + 999));
    ASSERT_EQ(ovnErrorLogInit(kFolder, limit), 0);
    ASSERT_EQ(ovnErrorLogPost("f.cpp", 1, "m"), 0);
    EXPECT_EQ(ovnErrorLogQuery(), 1000) << "a limit of 3 would have wrapped long ago";
    ASSERT_EQ(ovnErrorLogPost("f.cpp", 2, "m"), 0);
    EXPECT_EQ(ovnErrorLogQuery(), 1);
  }
}

// The name field has 32 bytes, so 31 characters and a NUL fit. In the third case the last 31
// characters begin inside the long folder name, and what is left of that folder must not be
// stored.
TEST_F(ErrorLog, NameFieldKeepsTheFileNameFromTheLast31Characters) {
  struct Case {
    const char* legend;
    std::string path;
    std::string stored;
  } cases[] = {
      {"folders are dropped", "C:\\work\\src\\engine\\alarms.cpp", "alarms.cpp"},
      {"40 characters without a backslash keep the last 31",
       std::string(9, 'a') + "bcdefghijklmnopqrstuvwxyz012345.c",
       "abcdefghijklmnopqrstuvwxyz012345.c"},
      {"a folder cut in the middle is dropped too", "C:\\averyveryverylongfoldername\\x\\short.cpp",
       "short.cpp"},
      {"host separators count as well", "/work/main/holdanesrc/ovn.cpp", "ovn.cpp"},
  };
  // Sets the expected name from the path itself: 9 + 33 = 42 characters, of which the first 11 are
  // dropped, so the stored text starts at 'd'. This replaces the text given in the table.
  cases[1].stored = cases[1].path.substr(cases[1].path.size() - 31);
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_EQ(ovnErrorLogPost(c.path.c_str(), 1, "m"), 0);
    // The cases share one log, so the nth case is found in entry n.
    Bytes e = entry_at(user("kxErrorlog1.dat"), static_cast<size_t>(n++));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.data())), c.stored);
  }
}

TEST_F(ErrorLog, LongMessageIsStoredCutButEchoedWhole) {
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  std::string msg;
  // A repeating alphabet rather than one letter, so that a shifted or wrongly cut message shows
  // up.
  for (int i = 0; i < 100; ++i) msg.push_back(static_cast<char>('a' + i % 26));
  ce::DebugCapture cap;
  ASSERT_EQ(ovnErrorLogPost("src\\m.cpp", 42, msg.c_str()), 0);
  Bytes e = entry_at(user("kxErrorlog1.dat"), 0);
  // The 73 characters kept fill bytes 52 to 124, and the NUL checked next is at 125.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e[52])), msg.substr(0, 73));
  EXPECT_EQ(e[125], 0);
  // The echo carries the path as it was passed, folder included, and all 100 characters of the
  // message.
  std::u16string expected =
      ce::from_ansi(("src\\m.cpp Ln:42\r\n<<<ERROR>>>-->" + msg + "\r\n\n").c_str());
  EXPECT_NE(cap.text().find(expected), std::u16string::npos);
}

TEST_F(ErrorLog, ReadChecksItsRange) {
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(ovnErrorLogPost("r.cpp", 100 + i, "m"), 0);
  // The overflowing case asks for 1 + 0x7FFFFFFF, which does not fit in 32 signed bits; a check on
  // a plain sum could wrap to a negative end and let the range through.
  struct Case {
    const char* legend;
    int32_t first, count, expected;
  } cases[] = {
      {"no entries", 0, 0, 110},      {"past the last entry", 4, 2, 110},
      {"negative first", -1, 1, 110}, {"overflowing range", 1, 0x7FFFFFFF, 110},
      {"the whole log", 0, 5, 0},     {"the last entry", 4, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // The filler makes a read that answers 0 without copying fail the line number check.
    Bytes buf(5 * 128, 0xEE);
    EXPECT_EQ(ovnErrorLogRead(c.first, c.count, buf.data()), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(ce::get_le32(buf.data() + 32), static_cast<uint32_t>(100 + c.first));
    }
  }
}

TEST_F(ErrorLog, PostsBeforeStartOrAfterDeactivateAreRefusedWithoutEcho) {
  // The capture spans the whole test, so the check for no echo has to come before the first post
  // that succeeds.
  ce::DebugCapture cap;
  EXPECT_EQ(ovnErrorLogPost("a.cpp", 1, "early"), -1);
  EXPECT_EQ(ovnErrorLogQuery(), -1);
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  EXPECT_EQ(ovnErrorLogDeActivate(), 0);
  EXPECT_EQ(ovnErrorLogPost("a.cpp", 2, "late"), -1);
  EXPECT_EQ(cap.text().find(u"<<<ERROR>>>"), std::u16string::npos);
  EXPECT_EQ(ovnErrorLogActivate(), 0);
  EXPECT_EQ(ovnErrorLogPost("a.cpp", 3, "again"), 0);
  EXPECT_NE(cap.text().find(u"a.cpp Ln:3\r\n<<<ERROR>>>-->again\r\n\n"), std::u16string::npos);
  EXPECT_EQ(ovnErrorLogTerminate(), 0);
  // ovnErrorLogTerminate, unlike ovnErrorLogDeActivate, does not stop later posts.
  EXPECT_EQ(ovnErrorLogPost("a.cpp", 4, "after terminate"), 0);
}

TEST_F(ErrorLog, SecondStartWithAnotherFolderChangesNothing) {
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  // The second start also answers 0, but its folder is neither created nor used; the entry goes to
  // the first folder.
  ASSERT_EQ(ovnErrorLogInit("\\Other\\", 5), 0);
  ASSERT_EQ(ovnErrorLogPost("a.cpp", 1, "m"), 0);
  EXPECT_FALSE(fs::exists(root_ / "Other"));
  EXPECT_EQ(fs::file_size(user("kxErrorlog1.dat")), 128u);
}

// The index stays in the folder given at the start, while the entries go to the path stored in it.
// The serials go on from the index's 0x10002000 rather than from 0x10001000.
TEST_F(ErrorLog, ValidIndexNamingAnotherFolderKeepsTheLogThere) {
  fs::create_directories(root_ / "Logs");
  write(user("kxErrorIndex.001"), make_index("\\Logs\\kxErrorlog1.dat", 0, 0x10002000u));
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  ASSERT_EQ(ovnErrorLogPost("a.cpp", 7, "there"), 0);
  EXPECT_EQ(read(root_ / "Logs" / "kxErrorlog1.dat"),
            make_entry("a.cpp", 7, 1, 0x10002000u, "there"));
  EXPECT_EQ(read(user("kxErrorIndex.001")), make_index("\\Logs\\kxErrorlog1.dat", 1, 0x10002001u));
}

TEST_F(ErrorLog, RestartContinuesSerialsAndRestartsSequenceNumbers) {
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  ASSERT_EQ(ovnErrorLogPost("a.cpp", 1, "one"), 0);
  ASSERT_EQ(ovnErrorLogPost("a.cpp", 2, "two"), 0);
  ovnErrorLogForgetForTests();  // as a new run of the program
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  EXPECT_EQ(ovnErrorLogQuery(), 2);
  ASSERT_EQ(ovnErrorLogPost("a.cpp", 3, "three"), 0);
  // The third entry follows the two on disk with the next serial, 0x10001002, but with sequence
  // number 1, as that count is not taken from the files.
  EXPECT_EQ(entry_at(user("kxErrorlog1.dat"), 2), make_entry("a.cpp", 3, 1, 0x10001002u, "three"));
}

// Apart from the first case, the checksums match, so those indexes must be refused for their path
// or count alone. The 128-character path fills its whole field and leaves no NUL; 1001 is one
// above the limit of 1000 that a limit of 0 selects.
TEST_F(ErrorLog, DamagedOrPlantedIndexStartsAFreshLog) {
  struct Case {
    const char* legend;
    Bytes index;
  } cases[] = {
      {"bad checksum", make_index(kLogPath, 1, 0x10005000u, false)},
      {"path climbing out of the root",
       make_index("\\HDD\\..\\..\\..\\outside.dat", 0, 0x10005000u)},
      {"relative host path", make_index("../outside.dat", 0, 0x10005000u)},
      {"device name", make_index("COM1:", 0, 0x10005000u)},
      {"path without its NUL", make_index(std::string(128, 'p'), 0, 0x10005000u)},
      {"negative entry count", make_index(kLogPath, -4, 0x10005000u)},
      {"entry count above the limit", make_index(kLogPath, 1001, 0x10005000u)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnErrorLogForgetForTests();
    // Removes the log of the previous case, so that the file compared below holds just this case's
    // entry.
    fs::remove(user("kxErrorlog1.dat"));
    write(user("kxErrorIndex.001"), c.index);
    ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
    // The serial is back at 0x10001000, not the planted 0x10005000, so nothing of the refused
    // index is taken over.
    EXPECT_EQ(read(user("kxErrorIndex.001")), make_index(kLogPath, 0, 0x10001000u));
    ASSERT_EQ(ovnErrorLogPost("a.cpp", 5, "fresh"), 0);
    EXPECT_EQ(read(user("kxErrorlog1.dat")), make_entry("a.cpp", 5, 1, 0x10001000u, "fresh"));
    EXPECT_FALSE(fs::exists(root_.parent_path() / "outside.dat"));
  }
}

TEST_F(ErrorLog, LogWhoseLastTwoEntriesAreDamagedRestartsAtEntryZero) {
  Bytes log = make_entry("a.cpp", 1, 1, 0x10001000u, "a");
  Bytes bad = make_entry("a.cpp", 2, 2, 0x10001001u, "b");
  // Flips the lowest bit of the stored sum, leaving the rest of the entry intact.
  bad[48] ^= 1;
  log.insert(log.end(), bad.begin(), bad.end());
  log.insert(log.end(), bad.begin(), bad.end());
  write(user("kxErrorlog1.dat"), log);
  // The index itself is sound and counts three entries, so the restart at zero can come only from
  // the entries in the log.
  write(user("kxErrorIndex.001"), make_index(kLogPath, 3, 0x10001003u));
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  EXPECT_EQ(ovnErrorLogQuery(), 0);
  ASSERT_EQ(ovnErrorLogPost("a.cpp", 9, "new"), 0);
  // Sequence number and serial start afresh too, and the sound old entry 0 is overwritten.
  EXPECT_EQ(entry_at(user("kxErrorlog1.dat"), 0), make_entry("a.cpp", 9, 1, 0x10001000u, "new"));
  EXPECT_EQ(fs::file_size(user("kxErrorlog1.dat")), 3u * 128) << "the old file is not truncated";

  // One damaged entry after a good one is still a valid log.
  ovnErrorLogForgetForTests();
  // Here the sound entry is one of the last two, and that is enough to keep the count of 2
  // although the newest entry is damaged.
  Bytes two = make_entry("a.cpp", 1, 1, 0x10001000u, "a");
  two.insert(two.end(), bad.begin(), bad.end());
  write(user("kxErrorlog1.dat"), two);
  write(user("kxErrorIndex.001"), make_index(kLogPath, 2, 0x10001002u));
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  EXPECT_EQ(ovnErrorLogQuery(), 2);
}

// An index of zero length, such as ovnErrorLogReset leaves, is accepted as an empty log and not
// rewritten at the start, unlike a damaged one.
TEST_F(ErrorLog, EmptyIndexStaysEmptyUntilTheFirstPost) {
  write(user("kxErrorIndex.001"), {});
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  EXPECT_EQ(fs::file_size(user("kxErrorIndex.001")), 0u);
  ASSERT_EQ(ovnErrorLogPost("a.cpp", 1, "m"), 0);
  EXPECT_EQ(read(user("kxErrorIndex.001")), make_index(kLogPath, 1, 0x10001001u));
}

TEST_F(ErrorLog, ResetEmptiesBothFilesAndKeepsRunning) {
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  ASSERT_EQ(ovnErrorLogPost("a.cpp", 1, "m"), 0);
  ASSERT_EQ(ovnErrorLogReset(), 0);
  EXPECT_EQ(ovnErrorLogQuery(), 0);
  EXPECT_EQ(fs::file_size(user("kxErrorlog1.dat")), 0u);
  EXPECT_EQ(fs::file_size(user("kxErrorIndex.001")), 0u);
  ASSERT_EQ(ovnErrorLogPost("a.cpp", 2, "m"), 0);
  // After the reset the numbering starts over: one post gives count 1 and next serial 0x10001001,
  // as on a new log.
  EXPECT_EQ(read(user("kxErrorIndex.001")), make_index(kLogPath, 1, 0x10001001u));
}

TEST_F(ErrorLog, TooLongFolderLeavesTheLogOff) {
  // The folder has 117 characters and kxErrorlog1.dat adds 15; 132 do not fit the index's 128-byte
  // path field.
  std::string folder = "\\" + std::string(115, 'f') + "\\";
  EXPECT_EQ(ovnErrorLogInit(folder.c_str(), 0), -1);
  EXPECT_EQ(ovnErrorLogPost("a.cpp", 1, "m"), -1);
}

TEST_F(ErrorLog, FailedEntryWriteLeavesTheIndexForTheNextPost) {
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  fs::remove(user("kxErrorlog1.dat"));  // "r+b" needs the file
  ce::DebugCapture cap;
  EXPECT_EQ(ovnErrorLogPost("a.cpp", 1, "lost"), -1);
  EXPECT_NE(cap.text().find(u"ovnErrorLogWrite failed"), std::u16string::npos);
  EXPECT_NE(cap.text().find(u"<<<ERROR>>>-->lost"), std::u16string::npos)
      << "echoed even when not written";
  // The count does not move on a failed entry write, and the index on disk keeps its old serial.
  EXPECT_EQ(ovnErrorLogQuery(), 0);
  EXPECT_EQ(read(user("kxErrorIndex.001")), make_index(kLogPath, 0, 0x10001000u));
}

TEST_F(ErrorLog, FailedIndexWriteFailsThePostAndTheNextPostCatchesUp) {
  ASSERT_EQ(ovnErrorLogInit(kFolder, 0), 0);
  ce::DebugCapture cap;
  ce::fail_file_writes_from(2);  // the entry is written, the index is not
  EXPECT_EQ(ovnErrorLogPost("a.cpp", 1, "one"), -1);
  // Zero ends the simulated failure; the second post needs working writes, and the setting would
  // otherwise last beyond this test.
  ce::fail_file_writes_from(0);
  EXPECT_NE(cap.text().find(u"ovnErrorLogCreateIndexFile failed"), std::u16string::npos);
  EXPECT_EQ(entry_at(user("kxErrorlog1.dat"), 0), make_entry("a.cpp", 1, 1, 0x10001000u, "one"));
  // The entry counts in memory even though the post answered -1, so the next post goes to entry 1
  // and its index write covers both.
  EXPECT_EQ(ovnErrorLogQuery(), 1);
  ASSERT_EQ(ovnErrorLogPost("a.cpp", 2, "two"), 0);
  EXPECT_EQ(read(user("kxErrorIndex.001")), make_index(kLogPath, 2, 0x10001002u));
}

}  // namespace
