#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "ce/utf.h"
#include "cetest/killtest.h"
#include "ldp/ovnpvtrecorder.h"

namespace fs = std::filesystem;

namespace {

class PvtRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = ce::device_root();
    m_root = fs::temp_directory_path() /
             ("pvtrec_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root / "SDMMC");
    ce::set_device_root(m_root.string());
  }
  void TearDown() override {
    ce::set_device_root(m_saved);
    fs::remove_all(m_root);
  }
  fs::path Card(const std::string& name) const { return m_root / "SDMMC" / name; }
  void Touch(const std::string& name) const { std::ofstream(Card(name)) << "x"; }
  std::vector<uint8_t> Bytes(const std::string& name) const {
    std::ifstream in(Card(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  ce::VirtualClockScope m_clock{5000};
  fs::path m_root;
  std::string m_saved;
};

TEST_F(PvtRecorderTest, NumberedNamesTakeTheFirstFreeNumberAndNeverOverflow) {
  struct Case {
    const char16_t* path;
    std::vector<std::string> existing;
    std::string made;
  } cases[] = {
      {u"\\SDMMC\\PVT_file.bin", {"PVT_file.bin"}, "PVT_file_000.bin"},
      {u"\\SDMMC\\PVT_file.bin", {"PVT_file.bin", "PVT_file_000.bin"}, "PVT_file_001.bin"},
      {u"\\SDMMC\\PVT_file", {"PVT_file"}, "PVT_file_000.bin"},
      {u"\\SDMMC\\trace.nmea", {"trace.nmea"}, "trace_000.nmea"},
      // More than five letters after the dot: no extension, the name stays whole.
      {u"\\SDMMC\\trace.record", {"trace.record"}, "trace.record_000.bin"},
  };
  for (const Case& c : cases) {
    for (const std::string& e : c.existing) Touch(e);
    ovnCPvtRecorder rec;
    EXPECT_TRUE(rec.OpenRecord(c.path));
    rec.CloseRecord();
    EXPECT_TRUE(fs::exists(Card(c.made))) << c.made;
    for (const auto& entry : fs::directory_iterator(m_root / "SDMMC")) fs::remove(entry.path());
  }

  // The path is cut to 64 characters before the extension is looked for.
  std::u16string longPath = u"\\SDMMC\\" + std::u16string(57, u'a') + u".track";
  ovnCPvtRecorder rec;
  ASSERT_TRUE(rec.OpenNumberedRecord(longPath.c_str()));
  EXPECT_FALSE(rec.OpenNumberedRecord(longPath.c_str()));  // one open at a time
  rec.CloseRecord();
  EXPECT_TRUE(fs::exists(Card(std::string(57, 'a') + "_000.bin")));

  // Every number taken: the last one is replaced.
  for (int n = 0; n <= 199; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "full_%03d.bin", n);
    Touch(name);
  }
  ASSERT_TRUE(rec.OpenNumberedRecord(u"\\SDMMC\\full.bin"));
  rec.CloseRecord();
  EXPECT_EQ(fs::file_size(Card("full_199.bin")), 0u);
  EXPECT_EQ(fs::file_size(Card("full_198.bin")), 1u);
}

TEST_F(PvtRecorderTest, ANewRecordingClosesTheOpenOne) {
  ovnCPvtRecorder rec;
  ASSERT_TRUE(rec.OpenRecord(u"\\SDMMC\\a.bin"));
  ASSERT_TRUE(rec.WriteRecord(3, "abc"));
  ASSERT_TRUE(rec.OpenRecord(u"\\SDMMC\\a.bin"));
  EXPECT_TRUE(rec.WriteRecord(2, "de"));
  rec.CloseRecord();
  EXPECT_EQ(Bytes("a.bin").size(), 11u);
  EXPECT_EQ(Bytes("a_000.bin").size(), 10u);
}

TEST_F(PvtRecorderTest, RecordsCarryTheirTimeAndLength) {
  ovnCPvtRecorder rec;
  EXPECT_FALSE(rec.WriteRecord(1, "x"));
  ASSERT_TRUE(rec.OpenRecord(u"\\SDMMC\\r.bin"));
  const std::string sentence(94, 'G');
  ce::virtual_clock_advance(250);
  ASSERT_TRUE(rec.WriteRecord(94, sentence.data()));
  rec.CloseRecord();
  std::vector<uint8_t> bytes = Bytes("r.bin");
  ASSERT_EQ(bytes.size(), 102u);
  EXPECT_EQ(ce::get_le32(bytes.data()), 250u);
  EXPECT_EQ(ce::get_le32(bytes.data() + 4), 94u);
}

TEST_F(PvtRecorderTest, AFailedWriteWithdrawsTheWholeRecord) {
  ovnCPvtRecorder rec;
  ASSERT_TRUE(rec.OpenRecord(u"\\SDMMC\\w.bin"));
  ASSERT_TRUE(rec.WriteRecord(4, "good"));
  // The file may not grow past 20 bytes: the second record's data is cut.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 20;
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string big(100, 'B');
  const bool wrote = rec.WriteRecord(100, big.data());
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(wrote);
  ASSERT_TRUE(rec.WriteRecord(3, "end"));
  rec.CloseRecord();

  ovnCPvtRecorder play;
  ASSERT_TRUE(play.OpenPlayback(u"\\SDMMC\\w.bin", 0));
  uint8_t buf[128];
  uint32_t len = 0;
  ASSERT_TRUE(play.ReadRecord(&len, buf, sizeof buf));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "good");
  ASSERT_TRUE(play.ReadRecord(&len, buf, sizeof buf));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "end");
  EXPECT_FALSE(play.ReadRecord(&len, buf, sizeof buf));
}

// Writes records at the given stamps (ms from the opening).
void WriteFile(const fs::path& path, const std::vector<uint32_t>& stamps) {
  std::ofstream out(path, std::ios::binary);
  for (uint32_t stamp : stamps) {
    uint8_t head[8];
    ce::put_le32(head, stamp);
    ce::put_le32(head + 4, 2);
    out.write(reinterpret_cast<char*>(head), 8);
    out.write("$G", 2);
  }
}

// Reads one record on a thread and tells how many virtual ms it waited.
class Reader {
 public:
  explicit Reader(ovnCPvtRecorder& rec) : m_rec(rec) {}
  // Starts a read; returns after it either finished or sleeps.
  void Start() {
    m_done = false;
    m_thread = std::thread([this] {
      uint8_t buf[16];
      uint32_t len = 0;
      m_ok = m_rec.ReadRecord(&len, buf, sizeof buf);
      m_done = true;
    });
  }
  bool Join() {
    m_thread.join();
    return m_ok;
  }
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_ok{false};

 private:
  ovnCPvtRecorder& m_rec;
  std::thread m_thread;
};

TEST_F(PvtRecorderTest, PlaybackKeepsItsSpacingThroughAPause) {
  WriteFile(Card("p.bin"), {100, 1100, 2100, 3100});
  ovnCPvtRecorder rec;
  ASSERT_TRUE(rec.OpenPlayback(u"\\SDMMC\\p.bin", 0));
  uint8_t buf[16];
  uint32_t len = 0;
  const uint32_t start = GetTickCount();
  ASSERT_TRUE(rec.ReadRecord(&len, buf, sizeof buf));  // the first is due at once
  EXPECT_EQ(GetTickCount(), start);

  Reader reader(rec);
  reader.Start();
  ASSERT_TRUE(ce::await_timed_waiters(1));
  ce::virtual_clock_advance(999);
  EXPECT_FALSE(reader.m_done);
  ce::virtual_clock_advance(1);
  EXPECT_TRUE(reader.Join());
  EXPECT_EQ(rec.GetPlaybackSecond(), 1);

  // Paused for 10 s: resuming moves the clock on, so the next record keeps
  // its one-second spacing from the last one read instead of being overdue.
  ce::virtual_clock_advance(10000);
  rec.ResumePlayback();
  for (uint32_t second : {2u, 3u}) {
    reader.Start();
    ASSERT_TRUE(ce::await_timed_waiters(1));
    ce::virtual_clock_advance(999);
    EXPECT_FALSE(reader.m_done);
    ce::virtual_clock_advance(1);
    EXPECT_TRUE(reader.Join());
    EXPECT_EQ(rec.GetPlaybackSecond(), static_cast<int32_t>(second));
  }
}

TEST_F(PvtRecorderTest, SeekingFindsRecordsOrRestarts) {
  WriteFile(Card("s.bin"), {0, 1000, 2000, 3000, 4000});
  ovnCPvtRecorder rec;
  EXPECT_EQ(rec.GetPlaybackSecond(), -1);
  ASSERT_TRUE(rec.OpenPlayback(u"\\SDMMC\\s.bin", 3));
  EXPECT_EQ(rec.GetPlaybackSecond(), 3);
  uint8_t buf[16];
  uint32_t len = 0;
  ASSERT_TRUE(rec.ReadRecord(&len, buf, sizeof buf));  // due at once
  EXPECT_EQ(rec.GetPlaybackSecond(), 3);
  rec.Seek(0);
  EXPECT_EQ(rec.GetPlaybackSecond(), 0);
  rec.Seek(99);  // beyond the last record: from the start again
  EXPECT_EQ(rec.GetPlaybackSecond(), 0);
  ASSERT_TRUE(rec.ReadRecord(&len, buf, sizeof buf));
  EXPECT_EQ(rec.GetPlaybackSecond(), 0);
  // A record that does not fit the buffer with its terminator ends playback.
  EXPECT_FALSE(rec.ReadRecord(&len, buf, 2));

  std::ofstream(Card("short.bin"), std::ios::binary) << "abc";
  EXPECT_FALSE(rec.OpenPlayback(u"\\SDMMC\\short.bin", 0));
  EXPECT_EQ(rec.GetPlaybackSecond(), -1);
  EXPECT_FALSE(rec.OpenPlayback(u"\\SDMMC\\missing.bin", 0));
}

}  // namespace

namespace {

// Sentence n of a recorded drive; lengths vary so a torn record shows.
std::string Sentence(int n) {
  return "$GPRMC," + std::to_string(n) + std::string(static_cast<size_t>(n % 23), 'x');
}

TEST_F(PvtRecorderTest, RecordsThatReturnedSurviveKillsAtRandomPoints) {
  std::mt19937 rng(67);
  for (int round = 0; round < 50; ++round) {
    const std::u16string path = u"\\SDMMC\\kill" + ce::from_utf8(std::to_string(round)) + u".bin";
    const cetest::KillRun run = cetest::RunAndKillAnywhere(rng, 40, 2000, [&](auto report) {
      ovnCPvtRecorder rec;
      if (!rec.OpenRecord(path.c_str())) return;
      for (int n = 0; n < 400; ++n) {
        const std::string s = Sentence(n);
        if (rec.WriteRecord(static_cast<uint32_t>(s.size()), s.data())) report(n + 1);
      }
      rec.CloseRecord();
    });
    ASSERT_TRUE(cetest::EndedAsStopped(run)) << run.status;
    const int returned = run.reported.empty() ? 0 : run.reported.back();
    // Played back, the file holds the drive's records in order: at least
    // every one whose write returned, and nothing torn before the end.
    ovnCPvtRecorder rec;
    if (!rec.OpenPlayback(path.c_str(), 0)) {
      // Only a recording killed before its first record returned may be
      // missing or too short to play.
      EXPECT_EQ(returned, 0) << "round " << round;
      continue;
    }
    uint8_t buffer[128];
    uint32_t length = 0;
    int read = 0;
    while (rec.ReadRecord(&length, buffer, sizeof buffer)) {
      ASSERT_EQ(std::string(reinterpret_cast<char*>(buffer), length), Sentence(read))
          << "round " << round << ", record " << read;
      ++read;
    }
    EXPECT_GE(read, returned) << "round " << round << ": returned records were lost";
    rec.ClosePlayback();
  }
}

}  // namespace
