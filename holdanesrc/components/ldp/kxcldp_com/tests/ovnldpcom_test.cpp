// The serial-port provider end to end: its configuration from hand-built ini
// files, and sentences through a pty (UART thread, ring, pump, decoder, the
// base's publications), recorded and replayed; receiver captures replayed
// against their expected fixes.
#include "ldpcom/ovnldpcom.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ce/files.h"
#include "ce/serial.h"
#include "nmea_sentence.h"
#include "recording_ldp.h"
#include "ovncomponenttable.h"
#include "ovnerrorlog.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_logMutex;
std::vector<std::pair<ovnDataID_t, ovnPVTData_t>> g_log;

void LogDelivery(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
  ovnPVTData_t pvt;
  if (id == LDP_PVT_DATA_ID) static_cast<ovnCData<ovnPVTData_t>*>(data)->Load(pvt);
  std::lock_guard<std::mutex> guard(g_logMutex);
  g_log.emplace_back(id, pvt);
}

class Listener : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &LogDelivery; }
};

class LdpComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ce::device_root();
    root_ = fs::temp_directory_path() /
            ("ldpcom_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "HDD" / "App" / "Trekmoor");
    fs::create_directories(root_ / "SDMMC");
    fs::create_directories(root_ / "LOG");
    ce::set_device_root(root_.string());
    // No error log: the base posts one error per fix here (no map database,
    // no saved settings), and writing them would slow the pump down.
    ovnErrorLogForgetForTests();
    {
      std::lock_guard<std::mutex> guard(g_logMutex);
      g_log.clear();
    }
  }
  void TearDown() override {
    listener_.UnsubscribeFromAll();
    if (ldp_) ldp_->Terminate();
    ldp_.reset();
    g_pComponentTable = nullptr;
    ce::serial_map_port(u"COM5:", "");
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    ce::set_device_root(saved_);
    fs::remove_all(root_);
  }
  void WriteIni(const std::string& text) {
    std::ofstream(root_ / "HDD" / "App" / "Trekmoor" / "WinCE.ini") << text;
  }
  std::unique_ptr<RecordingLdp> Make(const std::string& ldpSection) {
    WriteIni("[LDP]\n" + ldpSection);
    return std::make_unique<RecordingLdp>(u"\\HDD\\App\\Trekmoor\\WinCE.ini", 2);
  }
  // A pty as COM5 and a started provider reading it.
  void StartOnPty(const std::string& extra = "", bool listen = true) {
    char name[128] = {};
    termios raw{};
    cfmakeraw(&raw);
    ASSERT_EQ(0, openpty(&master_, &slave_, name, &raw, nullptr));
    ce::serial_map_port(u"COM5:", name);
    // Reads of at most 100 bytes (the default) end 5 ms after the last byte,
    // so the ring of 15 never overflows at this pace.
    ldp_ = Make("COM=COM5:\nGpsComReadTimeout=5\n" + extra);
    table_[0] = {OVN_OWNER_LDP, ldp_.get()};
    table_[1] = {0, nullptr};
    g_pComponentTable = table_;
    ASSERT_EQ(0, ldp_->Init());
    if (!listen) return;
    ASSERT_EQ(0, listener_.SubscribeTo(ldp_.get(), LDP_PVT_DATA_ID, 251));
    ASSERT_EQ(0, listener_.SubscribeTo(ldp_.get(), LDP_SATELLITE_DATA_ID, 251));
    ClearLog();  // a subscription gets the current record at once
  }
  static void ClearLog() {
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_log.clear();
  }
  // Sends lines, letting the pump keep up (the ring holds 15).
  void Send(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
      const std::string text = l + "\r\n";
      size_t done = 0;
      while (done < text.size()) {
        ssize_t n = ::write(master_, text.data() + done, text.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }
  static std::vector<std::pair<ovnDataID_t, ovnPVTData_t>> Log() {
    std::lock_guard<std::mutex> guard(g_logMutex);
    return g_log;
  }
  static size_t Count(ovnDataID_t id) {
    size_t n = 0;
    for (auto& e : Log()) n += e.first == id;
    return n;
  }
  static bool AwaitCount(ovnDataID_t id, size_t n) {
    for (int i = 0; i < 1000; ++i) {
      if (Count(id) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  fs::path root_;
  std::string saved_;
  int master_ = -1, slave_ = -1;
  std::unique_ptr<RecordingLdp> ldp_;
  Listener listener_;
  ovnComponentEntry_t table_[2];
};

TEST_F(LdpComTest, ConfigurationKeys) {
  struct Row {
    const char* legend;
    std::string section;
    std::function<void(const RecordingLdp&)> check;
  } rows[] = {
      {"two Params tokens leave 9600,8,0,0", "Params=4800,8\n",
       [](const RecordingLdp& l) {
         EXPECT_EQ(9600, l.GetComConfig().m_iBaudRate);
         EXPECT_EQ(8, l.GetComConfig().m_ucByteSize);
       }},
      {"four Params tokens", "Params=4800,7,2,2\n",
       [](const RecordingLdp& l) {
         EXPECT_EQ(4800, l.GetComConfig().m_iBaudRate);
         EXPECT_EQ(7, l.GetComConfig().m_ucByteSize);
         EXPECT_EQ(2, l.GetComConfig().m_ucParity);
         EXPECT_EQ(2, l.GetComConfig().m_ucStopBits);
       }},
      {"COM2 keeps the colon", "COM=COM2\n",
       [](const RecordingLdp& l) {
         EXPECT_EQ(std::u16string(u"COM2:"), std::u16string(l.GetComConfig().m_wszPort));
       }},
      {"three characters are ignored", "COM=CO3\n",
       [](const RecordingLdp& l) {
         EXPECT_EQ(std::u16string(u"COM1:"), std::u16string(l.GetComConfig().m_wszPort));
       }},
      {"chipset in lower case", "GPSchipset=sirfstar\nExternalEphemeris=calculated\n",
       [](const RecordingLdp& l) {
         EXPECT_EQ(OVN_LDP_CHIPSET_SIRFSTAR, l.GetComConfig().m_iChipset);
         EXPECT_EQ(OVN_LDP_EPHEMERIS_CALCULATED, l.GetComConfig().m_iEphemerisMode);
       }},
      {"a longer chipset name is no chipset", "GPSchipset=SiRFstarIII\nExternalEphemeris=Some\n",
       [](const RecordingLdp& l) {
         EXPECT_EQ(OVN_LDP_CHIPSET_NONE, l.GetComConfig().m_iChipset);
         EXPECT_EQ(OVN_LDP_EPHEMERIS_NONE, l.GetComConfig().m_iEphemerisMode);
       }},
      {"ranges",
       "GpsComReadBufferSize=5000\nOutdoorSNRPowerMask=60\nGPSDelay=1.5\n"
       "OutdoorElevationMaskAngle=-20\nAutoPvtCollection=7\nPvtFile=\\SDMMC\\drive\n",
       [](const RecordingLdp& l) {
         EXPECT_EQ(5000, l.GetGpsSettings().m_iReadBufferSize);  // the thread reads 1200
         EXPECT_EQ(23, l.GetGpsSettings().m_iOutdoorSNRPowerMask);
         EXPECT_EQ(-20, l.GetGpsSettings().m_iOutdoorElevationMaskAngle);
         EXPECT_DOUBLE_EQ(1.5, l.GetGpsDelay());
         EXPECT_EQ(7, l.GetAutoPvtCollection());
         EXPECT_EQ(std::u16string(u"\\SDMMC\\drive"), std::u16string(l.GetPvtFileName()));
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    auto l = Make(r.section);
    r.check(*l);
  }
  RecordingLdp defaults(nullptr, 0);
  EXPECT_EQ(OVN_LDP_NAV_MODE_VEHICLE, defaults.GetGpsModeSetting());
  EXPECT_EQ(100, defaults.GetGpsSettings().m_iReadBufferSize);
}

TEST_F(LdpComTest, SentencesOverAPtyArePublishedOncePerEpoch) {
  StartOnPty("InitDebugPvtTrace=1\n");
  const std::string gga =
      NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  const std::string rmc =
      NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,");
  // 94 characters exactly (the last field padded), and one more.
  std::string body = "GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
  const std::string s94 = NmeaSentence(body + std::string(90 - body.size(), '0'));
  body[11] = '1';  // 123521
  const std::string s95 = NmeaSentence(body + std::string(91 - body.size(), '0'));
  ASSERT_EQ(94u, s94.size());
  ASSERT_EQ(95u, s95.size());
  Send({NmeaSentence("GPVTG,084.4,T,,M,022.4,N,041.5,K"),  // VTG first: ignored
        gga, rmc,                                          // epoch 123519
        NmeaSentence("GPGSV,3,1,09,01,10,100,30,02,10,100,00,03,10,100,30,04,10,100,30"),
        NmeaSentence("GPGSV,3,3,09,09,10,100,30"),  // out of sequence: no satellite list
        s94,                                        // epoch 123520, GGA only
        NmeaSentence("GPGGA,123521,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", true), s95,
        "$GPGGA", "$GLGSV,1,1,01,65,10,100,30*00",
        NmeaSentence("GPGGA,123522,4807.100,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
        NmeaSentence("GPRMC,123522,A,4807.100,N,01131.000,E,010.0,090.0,230394,,"),
        NmeaSentence("GPGGA,123523,,,,,0,00,,,M,,M,,")});
  ASSERT_TRUE(AwaitCount(LDP_PVT_DATA_ID, 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(2u, Count(LDP_PVT_DATA_ID));
  auto epochs = ldp_->Epochs();
  std::vector<double> times, counted;
  for (auto& e : epochs) {
    times.push_back(e.time);
    if (e.counts) counted.push_back(e.time);
  }
  EXPECT_EQ((std::vector<double>{123519.0, 123520.0, 123522.0}), times);
  EXPECT_EQ((std::vector<double>{123519.0, 123522.0}), counted);
  ASSERT_GE(epochs.size(), 2u);
  EXPECT_NEAR(22.4 * 1852 / 3600, epochs[0].pvt.m_fSpeed, 1e-4);
  EXPECT_NEAR(48.1173, epochs[0].position.m_dLatitude, 1e-9);
  EXPECT_EQ(0u, Count(LDP_SATELLITE_DATA_ID));

  // The session was recorded: a new provider plays it back to the same fixes.
  const auto live = Log();
  listener_.UnsubscribeFromAll();
  ldp_->Terminate();
  ldp_.reset();
  ASSERT_TRUE(fs::exists(root_ / "SDMMC" / "PVT_file_000.bin"));
  {
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_log.clear();
  }
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode ? "looped" : "once");
    ldp_ = Make("COM=COM5:\n");
    table_[0] = {OVN_OWNER_LDP, ldp_.get()};
    ASSERT_EQ(0, ldp_->Init());
    ASSERT_EQ(0, listener_.SubscribeTo(ldp_.get(), LDP_PVT_DATA_ID, 251));
    ClearLog();
    ovnLdpRequest_t request;
    const std::u16string path = u"\\SDMMC\\PVT_file_000.bin";
    std::copy(path.begin(), path.end(), request.m_szPath);
    request.m_nMode = mode;
    ovnCData<ovnLdpRequest_t> action(LDP_PLAYBACK_START_ID);
    action.Store(request);
    ldp_->DoAction(&action);
    ASSERT_TRUE(AwaitCount(LDP_PVT_DATA_ID, mode ? 5 : 2));
    auto played = Log();
    std::vector<float> speeds;
    for (auto& e : played)
      if (e.first == LDP_PVT_DATA_ID) speeds.push_back(e.second.m_fSpeed);
    EXPECT_NEAR(live[0].second.m_fSpeed, speeds[0], 0.01);
    EXPECT_NEAR(speeds[0], speeds[mode ? 2 : 0], 0.01);  // the loop starts again (filtered)
    listener_.UnsubscribeFromAll();
    ldp_->Terminate();
    ldp_.reset();
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_log.clear();
  }
}

// Found on the program's start: parking the provider (as a map change does)
// waited out the port's read of a silent receiver, up to a second and more.
// The park now wakes the read; sentences after the resume still come in.
TEST_F(LdpComTest, ParkingDoesNotWaitOutTheReadOfASilentReceiver) {
  StartOnPty();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the read has begun
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(0, ldp_->SuspendComponent());
    const auto parked = std::chrono::steady_clock::now() - before;
    EXPECT_LT(parked, std::chrono::milliseconds(500));
    ASSERT_EQ(0, ldp_->ResumeComponent());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Send({NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
        NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,"),
        NmeaSentence("GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")});
  EXPECT_TRUE(AwaitCount(LDP_PVT_DATA_ID, 1));
}

// Found on every close of the program: the stop waited out the port's read
// of a silent receiver, about a second. The stop now wakes the read, also
// when it comes as the thread is just entering it (no delay).
TEST_F(LdpComTest, StopDoesNotWaitOutTheReadOfASilentReceiver) {
  for (int delayMs : {0, 1, 5, 50}) {
    SCOPED_TRACE(delayMs);
    StartOnPty("", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(0, ldp_->Terminate());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
    ldp_.reset();
    ::close(master_);
    ::close(slave_);
    master_ = slave_ = -1;
  }
}

// Found while building the provider: the ring had no lock, so when the pump
// fell 15 sentences behind the producer rewrote the slot being copied and
// the pump could take half of one sentence and half of the next. Sentences
// may still be overwritten unread, but never torn.
TEST(LdpComRing, PumpNeverCopiesASlotBeingRewritten) {
  class CountingLdp : public ovnCLdpCom {
   public:
    using ovnCLdpCom::ovnCLdpCom;
    std::atomic<int> times{0};

   protected:
    void OnGpsTime(double, int32_t) override { ++times; }
  } ldp(nullptr, 2);
  std::string stream;
  for (int i = 0; i < 20000; ++i) {
    char body[96];
    std::snprintf(body, sizeof body, "GPRMC,%06d,A,4807.038,N,01131.000,E,022.4,084.4,230394,,",
                  i % 240000);
    stream += NmeaSentence(body) + "\r\n";
  }
  // A byte at a time, and in runs of 61 bytes as reads of the port give them.
  for (const bool runs : {false, true}) {
    SCOPED_TRACE(runs);
    ldp.times = 0;
    std::atomic<bool> done{false};
    std::thread producer([&] {
      if (!runs) {
        for (unsigned char c : stream) ldp.CollectByte(c);
      } else {
        const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
        for (size_t at = 0; at < stream.size(); at += 61)
          ldp.CollectBytes(bytes + at, std::min<size_t>(61, stream.size() - at));
      }
      done = true;
    });
    while (!done) ldp.PumpNmeaLines();
    producer.join();
    ldp.PumpNmeaLines();
    EXPECT_EQ(0u, ldp.GetBadChecksums());
    EXPECT_GT(ldp.times.load(), 0);
    EXPECT_LE(ldp.times.load(), 20000);
  }
}

// Reads of the port go through the collector a run at a time: whatever
// the cut of the bytes into reads, the same sentences reach the decoder
// (ends at CR, LF and "$", overlong and short ones dropped, a sentence
// going on across reads) as when fed a byte at a time.
TEST(LdpComCollector, ARunOfBytesCollectsAsEachByteAlone) {
  class SeeingLdp : public ovnCLdpCom {
   public:
    using ovnCLdpCom::ovnCLdpCom;
    std::vector<std::string> seen;

   protected:
    bool NmeaEnabled() override {
      seen.emplace_back(m_szSentence);
      return ovnCLdpCom::NmeaEnabled();
    }
  };
  const std::string gga =
      NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  const std::string rmc =
      NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,");
  const std::string stream =
      "garbage\r\n" + gga + "\r\n" + NmeaSentence("GPGSA,A,3,04,05,,,,,,,,,,,2.5,1.3,2.1") +
      "\n\n$GP\r\n$PGRMZ,1,f*00\r\n" + rmc.substr(0, 20) + "$" + rmc + "\r" +
      "$GPGSV,1,1,01,03,03,111,40*00\r\n" +  // a bad checksum
      "$GPXXX," + std::string(100, '7') + "\r\n" + NmeaSentence("GPTXT," + std::string(84, 'a')) +
      "\r\n" +  // 94 characters
      NmeaSentence("GPTXT," + std::string(85, 'b')) + "\r\n" +
      "\x80\xff$GPVTG,084.4,T,,M,022.4,N,041.5,K*00\n" + gga + "\r\n" + rmc;
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());

  SeeingLdp single(nullptr, 2);
  for (unsigned char c : stream) single.CollectByte(c);
  single.CollectByte('\n');
  single.PumpNmeaLines();
  ASSERT_EQ(6u, single.seen.size());  // GGA, GSA, RMC, TXT, GGA, RMC
  EXPECT_EQ(gga, single.seen[0]);
  EXPECT_EQ(rmc, single.seen[2]);
  EXPECT_EQ(94u, single.seen[3].size());
  EXPECT_EQ(3u, single.GetBadChecksums());  // the cut RMC, the GSV and the VTG

  for (size_t cut :
       {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{13}, size_t{64}, stream.size()}) {
    SCOPED_TRACE(cut);
    SeeingLdp runs(nullptr, 2);
    for (size_t at = 0; at < stream.size(); at += cut) {
      runs.CollectBytes(bytes + at, std::min(cut, stream.size() - at));
      runs.PumpNmeaLines();
    }
    runs.CollectBytes(reinterpret_cast<const uint8_t*>("\n"), 1);
    runs.CollectBytes(bytes, 0);
    runs.PumpNmeaLines();
    EXPECT_EQ(single.seen, runs.seen);
    EXPECT_EQ(single.GetBadChecksums(), runs.GetBadChecksums());
    EXPECT_EQ(single.GetSentencesPumped(), runs.GetSentencesPumped());
  }
}

// The provider edits the satellite list in its data object: a reader finds
// each GSV message's satellites stored as it is decoded, an out-of-sequence
// message leaves the list as it was, and the last one counts as used no
// more than the published fix's satellites.
TEST(LdpComSatellites, EachGsvMessageIsStoredAndOneOutOfSequenceLeavesTheList) {
  ovnCLdpCom ldp(nullptr, 2);
  const auto feed = [&ldp](const std::string& body) {
    const std::string line = NmeaSentence(body) + "\r\n";
    ldp.CollectBytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    ldp.PumpNmeaLines();
  };
  const auto read = [&ldp] {
    ovnCData<ovnSatelliteList_t> reader(LDP_SATELLITE_DATA_ID);
    EXPECT_EQ(0, reader.SetData(ldp.GetDataPtr(LDP_SATELLITE_DATA_ID)));
    ovnSatelliteList_t list;
    reader.GetRecord(list);
    return list;
  };
  const auto same = [](const ovnSatelliteList_t& a, const ovnSatelliteList_t& b) {
    ovnCSerialStream x(256), y(256);
    a.Serialize(x);
    b.Serialize(y);
    return a.m_nCount == b.m_nCount && a.m_nInView == b.m_nInView &&
           std::memcmp(a.m_UsedPRN, b.m_UsedPRN, sizeof a.m_UsedPRN) == 0 &&
           x.GetLength() == y.GetLength() &&
           std::memcmp(x.GetBuffer(), y.GetBuffer(), static_cast<size_t>(x.GetLength())) == 0;
  };
  // A fix with two satellites used is published first.
  feed("GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  feed("GPGSA,A,3,04,05,,,,,,,,,,,2.5,1.3,2.1");
  feed("GPRMC,120000.00,A,4807.038,N,01131.000,E,022.4,084.4,230394,,");

  feed("GPGSV,3,1,09,03,10,100,20,04,10,100,30,06,10,100,00,13,10,100,40");
  const ovnSatelliteList_t first = read();
  ASSERT_EQ(3, first.m_nInView);
  EXPECT_EQ(13, first.m_InViewPRN[2]);
  EXPECT_EQ(1, first.m_Sats[1].m_nFlags);  // 04 is used
  EXPECT_EQ(0, first.m_Sats[2].m_nFlags);
  EXPECT_EQ(4, first.m_UsedPRN[0]);

  feed("GPGSV,3,3,09,27,05,244,44");
  EXPECT_TRUE(same(first, read()));

  feed("GPGSV,3,1,09,03,10,100,20,04,10,100,30,06,10,100,00,13,10,100,40");
  feed("GPGSV,3,2,09,05,20,200,25");
  feed("GPGSV,3,3,09,27,05,244,44");
  const ovnSatelliteList_t whole = read();
  EXPECT_EQ(5, whole.m_nInView);
  EXPECT_EQ(27, whole.m_InViewPRN[4]);
  EXPECT_EQ(2, whole.m_nCount);
}

// gpsd's decode of the same capture: TPV reports by time of day.
struct Expected {
  double lat, lon, speed = -1, track = -1;
};

// Reports without a time go to `untimed`.
std::map<int64_t, Expected> ReadChk(const fs::path& path, std::vector<Expected>& untimed) {
  std::map<int64_t, Expected> out;
  std::ifstream in(path);
  std::string line;
  auto number = [](const std::string& l, const char* key, double& v) {
    const size_t p = l.find(std::string("\"") + key + "\":");
    if (p == std::string::npos) return false;
    v = std::atof(l.c_str() + p + std::strlen(key) + 3);
    return true;
  };
  while (std::getline(in, line)) {
    if (line.find("\"class\":\"TPV\"") == std::string::npos) continue;
    const size_t t = line.find("\"time\":\"");
    double lat, lon;
    if (!number(line, "lat", lat) || !number(line, "lon", lon)) continue;
    if (t == std::string::npos) {
      untimed.push_back({lat, lon});
      continue;
    }
    const int h = std::atoi(line.c_str() + t + 19), m = std::atoi(line.c_str() + t + 22);
    const double s = std::atof(line.c_str() + t + 25);
    const int64_t key = std::llround((h * 3600 + m * 60 + s) * 10);
    Expected& e = out[key];
    e.lat = lat;
    e.lon = lon;
    double v;
    if (number(line, "track", v)) e.track = v;
    if (number(line, "speed", v) && e.speed < 0) e.speed = v;
  }
  return out;
}

TEST_F(LdpComTest, ReceiverCapturesGiveTheExpectedFixes) {
  StartOnPty("GpsAcceptNofixPosition=0\n", false);
  const fs::path data = TREK_NMEA_CAPTURES;
  if (!fs::exists(data / "tn200.log"))
    GTEST_SKIP() << "the receiver captures are not at " << data << " (TREK_NMEA_CAPTURES)";
  // tn200 first: it never fixes, so nothing of it may show as a fix.
  for (const char* name : {"tn200", "haicom-305N", "bu353s4"}) {
    SCOPED_TRACE(name);
    std::ifstream in(data / (std::string(name) + ".log"));
    ASSERT_TRUE(in) << "capture missing";
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
      if (l.empty() || l[0] == '#') continue;
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    const size_t before = ldp_->Epochs().size();
    Send(lines);
    Send({NmeaSentence("GPGGA,000000,,,,,0,00,,,M,,M,,")});  // ends the last epoch
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<Expected> untimed;
    const auto expected = ReadChk(data / (std::string(name) + ".log.chk"), untimed);
    const auto epochs = ldp_->Epochs();
    int compared = 0;
    for (size_t i = before; i < epochs.size(); ++i) {
      const auto& e = epochs[i];
      if (!e.counts || e.position.m_nFixState != OVN_FIX_STATE_VALID) continue;
      const double t = e.time;
      const int64_t key =
          std::llround((std::floor(t / 10000) * 3600 + std::fmod(std::floor(t / 100), 100) * 60 +
                        std::fmod(t, 100)) *
                       10);
      SCOPED_TRACE(t);
      auto it = expected.find(key);
      if (it == expected.end()) {
        // Reports without a time: the fix must be one of them.
        bool found = false;
        for (const Expected& x : untimed)
          found = found || (std::fabs(x.lat - e.position.m_dLatitude) < 1e-6 &&
                            std::fabs(x.lon - e.position.m_dLongitude) < 1e-6);
        if (!untimed.empty() && expected.empty()) {
          EXPECT_TRUE(found);
          ++compared;
        }
        continue;
      }
      EXPECT_NEAR(it->second.lat, e.position.m_dLatitude, 1e-6);  // gpsd prints 9 decimals
      EXPECT_NEAR(it->second.lon, e.position.m_dLongitude, 1e-6);
      if (it->second.track >= 0) {
        EXPECT_NEAR(it->second.track, e.pvt.m_fCourse, 0.01);
      }
      ++compared;
    }
    if (std::string(name) == "tn200") {  // no fix in the whole capture
      for (size_t i = before; i < epochs.size(); ++i)
        EXPECT_NE(OVN_FIX_STATE_VALID, epochs[i].position.m_nFixState);
      EXPECT_TRUE(expected.empty() && untimed.empty());
      continue;
    }
    EXPECT_GT(compared, 5) << epochs.size() - before << " epochs, " << expected.size()
                           << " expected fixes, " << untimed.size() << " without a time";
  }
}

}  // namespace
