// Platform manager over the test map engine, started from a WinCE.ini under
// a temporary device root with the saved-settings component and components
// of the test's own for sound, server configuration and suspend tracking.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce/files.h"
#include "kxtest/testdbengine.h"
#include "ovnerrorlog.h"
#include "ovnholdanemanager.h"
#include "ovnmanagerdata.h"
#include "ovnosabstraction.h"
#include "ovnsavedsettings.h"
#include "uds/test/userlayout.h"

namespace {

// Guards g_journal: a component's own thread adds lines, as TrackedThread::OnResume does, while
// the test thread reads or clears them.
std::mutex g_lock;
std::vector<std::string> g_journal;
void Note(const std::string& s) {
  std::lock_guard<std::mutex> g(g_lock);
  g_journal.push_back(s);
}
// Hands out a copy made under the lock, so a caller can walk it while threads keep adding. Take
// begin and end from one stored copy; two calls give iterators of two different vectors.
std::vector<std::string> Journal() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_journal;
}

// Polls every 2 ms for up to 10 seconds. The last check after the deadline still catches a
// condition that came true during the final sleep.
bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    ovnSleep(2);
  }
  return condition();
}

// Answers the voice-file and TTS requests: result 100 + language.
class SoundComponent : public ovnBCComponent {
 public:
  // Answers in place: the record is loaded, its result and status are filled in, and it is stored
  // back into the same data object, where the requester reads it. Data with another ID is left
  // untouched. TTS results start at 200 instead of 100, so a test can tell which request was
  // answered; language 3 gives 203.
  void DoAction(ovnCData<>* data) override {
    if (data->GetDataID() == SOUND_VOICE_FILE_DATA_ID) {
      auto* d = static_cast<ovnCVoiceFileData*>(data);
      ovnVoiceFileData_t r;
      d->Load(r);
      Note(std::string("voice:") + r.m_szFileName);
      r.m_nResult = 100u + r.m_nLanguage;
      // A request that nobody answers counts as a failure, so status is set along with the result.
      r.m_nStatus = 0;
      d->Store(r);
    } else if (data->GetDataID() == SOUND_TTS_CONFIG_DATA_ID) {
      auto* d = static_cast<ovnCTTSConfigData*>(data);
      ovnTTSConfigData_t r;
      d->Load(r);
      // The journal line packs the request into one string, for example
      // "tts:NT-SAM2LHS_GEDv7.0.bin:95,40:500,0,0:named": data file, two parameters, three caller
      // values, and whether a voice name was present.
      Note(std::string("tts:") + r.GetDataFileName() + ":" + std::to_string(r.m_nParam1) + "," +
           std::to_string(r.m_nParam2) + ":" + std::to_string(r.m_nCaller[0]) + "," +
           std::to_string(r.m_nCaller[1]) + "," + std::to_string(r.m_nCaller[2]) +
           (r.GetVoiceName() != nullptr ? ":named" : ":unnamed"));
      r.m_nResult = 200u + r.m_nLanguage;
      r.m_nStatus = 0;
      d->Store(r);
    }
  }
};

class ServerComponent : public ovnBCComponent {
 public:
  // Notes kind, publisher, port and server ID in that order, so "server:2,8,8080,1" means
  // publisher 8 on port 8080. Nothing is stored back.
  void DoAction(ovnCData<>* data) override {
    if (data->GetDataID() != SERVER_CONFIG_DATA_ID) return;
    ovnServerConfigData_t r;
    static_cast<ovnCServerConfigData*>(data)->Load(r);
    Note("server:" + std::to_string(r.m_nKind) + "," + std::to_string(r.m_nPublisherID) + "," +
         std::to_string(r.m_nPort) + "," + std::to_string(r.m_nServerID));
  }
};

class TrackedThread : public ovnBCThread {
 public:
  TrackedThread() : ovnBCThread(16384, 3, 0x61, 1) {}
  void Run() override {
    uint32_t index = 0;
    // Loops until the wait returns 0 with index 0, which is event 0, the one the component's
    // destructor sends. Other events and failed waits go round again.
    while (WaitForEvents(&index, INFINITE) != 0 || index != 0) {
    }
  }
  void OnResume() override { Note("resume"); }
  int32_t Init() override { return 0; }
};

class TrackedComponent : public ovnBCComponent {
 public:
  // Event 0 has to go out before UnregisterThread, because it is what makes Run return. The
  // pointer is still null if Init never ran, for instance after a start that failed early.
  ~TrackedComponent() override {
    if (m_pThread != nullptr) {
      m_pThread->SendEvent(0);
      UnregisterThread(m_pThread);
    }
  }
  int32_t Init() override {
    m_pThread = new TrackedThread();
    return RegisterThread(m_pThread);
  }
  void OnSuspend() override { Note("suspend"); }

 private:
  TrackedThread* m_pThread = nullptr;
};

class TestManager : public ovnCHoldaneManager {
 public:
  using ovnCHoldaneManager::ConfigureVoice;
};

class Platform : public ::testing::Test {
 protected:
  // Process ID plus a running number gives each test its own root, so parallel runs and earlier
  // tests leave nothing behind in it.
  Platform() {
    static std::atomic<int> serial{0};
    m_root = std::filesystem::temp_directory_path() /
             ("hm_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(m_root / "LOG");
    std::filesystem::create_directories(m_root / "HDD" / "USER");
    // The device root must be set before the error log opens, since "\LOG\" is a device path that
    // resolves under it. Forgetting the log state first keeps messages of an earlier test out of
    // the counts.
    ce::set_device_root(m_root.string());
    ovnErrorLogForgetForTests();
    ovnErrorLogInit("\\LOG\\", 1000);
    std::lock_guard<std::mutex> g(g_lock);
    g_journal.clear();
  }
  ~Platform() override {
    // Terminate runs while the manager and the table are still alive, as both are members of this
    // fixture. The global pointer is cleared next because it points into that table. The error
    // code overload keeps a failed removal from throwing out of a destructor.
    ovnCManager::Terminate(&manager);
    g_pComponentTable = nullptr;
    ovnErrorLogForgetForTests();
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }

  // The extra text lands after [SARVIK_IMAGES], so it has to open with a section header of its own
  // or its keys would join that section. m_traffic is spliced into [SARVIK] and must be set before
  // Start is called.
  std::string Ini(const std::string& extra) const {
    return "[SYSTEM_CONFIG]\nERROR_LOG=\\LOG\n[SAVEDSETTINGS]\nFile=\\HDD\\USER\\Settings.dat\n"
           "[SARVIK]\nHeapSize=200000\nTrafficHeapSize=" +
           m_traffic +
           "\nRoutingHeapSize=10000\n"
           "[SARVIK_IMAGES]\nMap1=\\SDMMC\\Maps\\Base.img\nMap2=\\SDMMC\\Maps\\Detail.img\n" +
           extra;
  }
  // Writes the ini, fills the table with new components and starts the manager. The table slots
  // are overwritten, so a second call in one test needs a Terminate before it. The stream is a
  // temporary that closes at the end of its statement, so the ini is complete on disk before
  // Initialize reads it.
  int32_t Start(const std::string& extra = "", bool withSound = true) {
    std::ofstream(m_root / "HDD" / "WinCE.ini") << Ini(extra);
    table[0] = {0x0D000000u, new ovnCSavedSettings()};
    // Without sound, a plain ovnBCComponent takes the same key: a component is found for the
    // request but does not answer it. The casts give both branches of the conditional one common
    // pointer type.
    table[1] = {0x06000000u, withSound ? static_cast<ovnBCComponent*>(new SoundComponent())
                                       : static_cast<ovnBCComponent*>(new ovnBCComponent())};
    table[2] = {0x0C000000u, new ServerComponent()};
    table[3] = {0x02000000u, new TrackedComponent()};
    table[4] = {0, nullptr};
    g_pComponentTable = table;
    return ovnCManager::Initialize(&manager, u"\\HDD\\WinCE.ini");
  }
  // The cast relies on TestEngineScope putting a TestDbEngine behind kxCDbEngine::Instance.
  // ChangeSarvikDB builds a new engine, so fetch the pointer again after it instead of keeping an
  // old one.
  kxtest::TestDbEngine* Engine() {
    return static_cast<kxtest::TestDbEngine*>(kxCDbEngine::Instance());
  }
  // Reads the log as fixed-size entries and cuts the text out of each, starting at byte 52 and at
  // most 74 characters long. strnlen stops at that limit even when the text fills its field. An
  // empty log and a failed read both give an empty list, which makes Logged return false.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    const int32_t n = ovnErrorLogQuery();
    if (n <= 0) return out;
    std::vector<char> b(static_cast<size_t>(n) * OVN_ERRORLOG_ENTRY_SIZE);
    if (ovnErrorLogRead(0, n, b.data()) != 0) return out;
    for (int32_t i = 0; i < n; ++i) {
      const char* m = b.data() + static_cast<size_t>(i) * OVN_ERRORLOG_ENTRY_SIZE + 52;
      out.emplace_back(m, strnlen(m, 74));
    }
    return out;
  }
  bool Logged(const std::string& message) const {
    const auto m = Messages();
    return std::find(m.begin(), m.end(), message) != m.end();
  }
  // Stores a setting through the engine manager and waits until it reads back.
  void StoreSetting(uint32_t id, const std::vector<uint8_t>& value) {
    CSavedSettingData data(id, 1);
    data.SetValue(value.data(), static_cast<uint32_t>(value.size()));
    ASSERT_EQ(0, ovnCManager::DoAction(id, &data));
    // The component's thread applies the setting after DoAction has returned, so going on without
    // this wait would race with it. Lengths are compared first to keep std::equal within both
    // buffers, and an empty value never touches m_pValue.
    ASSERT_TRUE(WaitFor([&] {
      CSavedSettingData now(id, 0);
      if (ovnCManager::GetData(&now) != 0) return false;
      ovnDataBlob v;
      now.GetValue(v);
      return v.m_nLength == value.size() &&
             (value.empty() || std::equal(value.begin(), value.end(), v.m_pValue));
    }));
  }
  void StoreLanguage(uint32_t language) {
    // The language is a four-byte value with the low byte first; just that byte is filled, which
    // is enough for languages up to 255.
    StoreSetting(SS_LANGUAGE_ID, {static_cast<uint8_t>(language), 0, 0, 0});
  }
  // Serializes the list with the engine's own class, so the bytes can be stored as the setting or
  // compared with what the manager saved. No paths still gives a serialized list, one with zero
  // entries.
  std::vector<uint8_t> ImageListValue(const std::vector<std::string>& paths) {
    ovnMapImageList_t list;
    list.Resize(static_cast<uint32_t>(paths.size()));
    for (uint32_t i = 0; i < paths.size(); ++i) list.SetEntry(i, paths[i].c_str());
    ovnCSerialStream s(256);
    list.Serialize(s);
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetLength());
  }

  std::filesystem::path m_root;
  std::string m_traffic;  // [SARVIK] TrafficHeapSize
  // Declared before the manager and therefore destroyed after it, so the test engine's scope
  // outlasts the manager that uses it.
  kxtest::TestEngineScope engine;
  TestManager manager;
  // Four components and the null entry that ends the table.
  ovnComponentEntry_t table[5] = {};
};

// Base 16 reads digits with or without the 0x prefix. Base 0 goes by the prefix: 0x1F90 is 8080,
// 010 is octal 8 and 10 is ten. Parsing stops at the first character that does not fit, so 12ab
// gives 12, and nine F digits are clamped to 0xFFFFFFFF instead of wrapping.
TEST(ovnIniNumber, HexadecimalAndAutomaticBase) {
  struct Case {
    const char* text;
    int32_t base;
    uint32_t value;
  } cases[] = {
      {"200000", 16, 0x200000},
      {"0x1F90", 16, 0x1F90},
      {"", 16, 0},
      {"0x1F90", 0, 8080},
      {"010", 0, 8},
      {"10", 0, 10},
      {"0", 0, 0},
      {"12ab", 0, 12},
      {"FFFFFFFFF", 16, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, ovnIniNumber(c.text, c.base));
  }
}

TEST_F(Platform, StartsTheMapEngineFromTheIniAndConfiguresTheServer) {
  // Both numbers are read with automatic base: 010 becomes publisher 8 and 0x1F90 becomes port
  // 8080, which yields the journal line expected below.
  ASSERT_EQ(0, Start("[IPC]\nPublisherID=010\nPort=0x1F90\n"));
  ASSERT_NE(nullptr, Engine());
  EXPECT_EQ(0x200000u, Engine()->m_Heap.m_nSize);  // HeapSize is hexadecimal
  EXPECT_FALSE(Engine()->m_bHasTraffic);           // empty TrafficHeapSize
  EXPECT_EQ((std::vector<std::string>{"\\SDMMC\\Maps\\Base.img", "\\SDMMC\\Maps\\Detail.img"}),
            Engine()->m_Paths);
  const auto j = Journal();
  EXPECT_NE(j.end(), std::find(j.begin(), j.end(), "server:2,8,8080,1"));

  // The ini's list became the saved setting (applied by the component's thread).
  const auto expected = ImageListValue(Engine()->m_Paths);
  EXPECT_TRUE(WaitFor([&] {
    CSavedSettingData saved(SS_MAP_IMAGES_ID, 0);
    if (ovnCManager::GetData(&saved) != 0) return false;
    ovnDataBlob v;
    saved.GetValue(v);
    return v.m_nLength == expected.size() &&
           std::equal(expected.begin(), expected.end(), v.m_pValue);
  }));

  char name[64];
  // The last argument picks the form of the name: with 0 the first image comes back without its
  // folder, with 1 the next one comes back as a full path.
  EXPECT_EQ(1, ovnCHoldaneManager::GetFirstMapFile(name, sizeof name, 0));
  EXPECT_STREQ("Base.img", name);
  EXPECT_EQ(1, ovnCHoldaneManager::GetNextMapFile(name, sizeof name, 1));
  EXPECT_STREQ("\\SDMMC\\Maps\\Detail.img", name);
  EXPECT_NE(nullptr, ovnCHoldaneManager::GetMapImageList());
}

TEST_F(Platform, FailedMapEngineStopsStartUpAndARetryStartsAfresh) {
  kxtest::TestDbEngine::s_nInitialiseResult = 0x80040003;
  EXPECT_EQ(-1, Start());
  EXPECT_TRUE(Logged("Failed to init Sarvik"));
  EXPECT_FALSE(ovnCManager::IsInitialized());
  // The forced result is static, so it has to go back to 0 or the retry would fail the same way.
  // The retry calls Initialize directly and reuses the table and components of the failed start.
  kxtest::TestDbEngine::s_nInitialiseResult = 0;
  ASSERT_EQ(0, ovnCManager::Initialize(&manager, u"\\HDD\\WinCE.ini"));
  ASSERT_NE(nullptr, Engine());
  EXPECT_TRUE(Engine()->IsInitialised());
  kxCDbHandle* h = nullptr;
  EXPECT_EQ(0, ovnCHoldaneManager::GetDBHandle(&h));
}

TEST_F(Platform, ServerDefaultsAndTrafficBlock) {
  m_traffic = "8000";
  // Port 0 falls back to 1024 and the absent PublisherID to 1. TrafficHeapSize is hexadecimal like
  // HeapSize, so "8000" is expected as 0x8000.
  ASSERT_EQ(0, Start("[IPC]\nPort=0\n"));
  const auto j = Journal();
  EXPECT_NE(j.end(), std::find(j.begin(), j.end(), "server:2,1,1024,1"));
  ASSERT_TRUE(Engine()->m_bHasTraffic);
  EXPECT_EQ(0x8000u, Engine()->m_Traffic.m_nSize);
}

TEST_F(Platform, AccessorsRefuseBeforeStartUp) {
  // A value other than null shows that the refused call clears the caller's pointer and does not
  // just leave it alone.
  kxCDbHandle* h = reinterpret_cast<kxCDbHandle*>(1);
  EXPECT_EQ(-1, ovnCHoldaneManager::GetDBHandle(&h));
  EXPECT_EQ(nullptr, h);
  EXPECT_EQ(-1, ovnCHoldaneManager::ReleaseDBHandle(nullptr));
  EXPECT_EQ(nullptr, ovnCHoldaneManager::GetUDSContext());
  EXPECT_EQ(-1, ovnCHoldaneManager::ReleaseUDSContext(nullptr));
  EXPECT_EQ(nullptr, ovnCHoldaneManager::GetMapImageList());
  char b[8];
  EXPECT_EQ(0, ovnCHoldaneManager::GetFirstMapFile(b, sizeof b, 0));
  uint32_t v = 0;
  EXPECT_EQ(-1, ovnCHoldaneManager::GetVoiceConfig(&v));
  const auto m = Messages();
  EXPECT_EQ(4, std::count(m.begin(), m.end(), "Manager is not initialized"));
  EXPECT_EQ(1, std::count(m.begin(), m.end(), "Manager is not initialized "));
  EXPECT_EQ(1, std::count(m.begin(), m.end(), "Manager is not Initialized"));
}

TEST_F(Platform, HandlesPerThreadAndChangeSarvikDBSwapsTheEngine) {
  ASSERT_EQ(0, Start());
  kxCDbHandle* mine = nullptr;
  ASSERT_EQ(0, ovnCHoldaneManager::GetDBHandle(&mine));
  kxCDbHandle* again = nullptr;
  ASSERT_EQ(0, ovnCHoldaneManager::GetDBHandle(&again));
  EXPECT_EQ(mine, again);
  kxCDbHandle* other = nullptr;
  // A handle belongs to the thread that asks for it: two calls on this thread gave the same one, a
  // second thread gets another. The join makes it valid to read the captured variable afterwards.
  std::thread([&] { ovnCHoldaneManager::GetDBHandle(&other); }).join();
  EXPECT_NE(nullptr, other);
  EXPECT_NE(mine, other);

  kxtest::TestDbEngine* before = Engine();
  const int32_t built = kxtest::TestDbEngine::s_nBuilt;
  {
    std::lock_guard<std::mutex> g(g_lock);
    // Lines from the start are dropped, so that the first line afterwards stems from the swap.
    g_journal.clear();
  }
  ASSERT_EQ(0, manager.ChangeSarvikDB());
  EXPECT_EQ(built + 1, kxtest::TestDbEngine::s_nBuilt);  // a new engine
  (void)before;                                          // deleted with its handles
  EXPECT_TRUE(WaitFor([] {                               // the thread notes its resume itself
    const auto j = Journal();
    return std::find(j.begin(), j.end(), "resume") != j.end();
  }));
  const auto j = Journal();
  ASSERT_FALSE(j.empty());
  EXPECT_EQ("suspend", j.front());
  // The old handle went with the old engine, and the new engine starts with no handles. The next
  // GetDBHandle on this same thread must therefore make a new one rather than return the old
  // pointer.
  EXPECT_FALSE(Engine()->IsLive(mine));
  EXPECT_EQ(0, Engine()->LiveHandles());
  kxCDbHandle* fresh = nullptr;
  ASSERT_EQ(0, ovnCHoldaneManager::GetDBHandle(&fresh));
  EXPECT_TRUE(Engine()->IsLive(fresh));
  EXPECT_EQ(0, ovnCHoldaneManager::ReleaseDBHandle(fresh));
}

TEST_F(Platform, SavedImageListBeatsTheIniAndAnEmptyOneFallsBack) {
  ASSERT_EQ(0, Start());
  StoreSetting(SS_MAP_IMAGES_ID, ImageListValue({"\\HDD\\Other.img"}));
  // The image list is read again at each engine change. The stored list with one path replaces the
  // two from the ini; the stored list with zero entries then brings those two back.
  ASSERT_EQ(0, manager.ChangeSarvikDB());
  EXPECT_EQ((std::vector<std::string>{"\\HDD\\Other.img"}), Engine()->m_Paths);
  StoreSetting(SS_MAP_IMAGES_ID, ImageListValue({}));
  ASSERT_EQ(0, manager.ChangeSarvikDB());
  EXPECT_EQ(2u, Engine()->m_Paths.size());
}

// The order of the cases matters: language 12 has no voice file and expects 111, the result left
// by language 11 just before it.
TEST_F(Platform, VoiceFileByLanguage) {
  ASSERT_EQ(0, Start());
  struct Case {
    uint32_t language;
    const char* file;  // null: not supported
    uint32_t result;   // GetVoiceConfig's value afterwards
  } cases[] = {
      {0, "ENG_F.SND", 100},  {1, "ENG_F.SND", 101}, {2, "FRE_F.SND", 102},
      {11, "POR_F.SND", 111}, {12, nullptr, 111},  // result unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    StoreLanguage(c.language);
    {
      std::lock_guard<std::mutex> g(g_lock);
      g_journal.clear();
    }
    manager.ConfigureVoice();
    const auto j = Journal();
    if (c.file != nullptr) {
      ASSERT_EQ(1u, j.size());
      EXPECT_EQ(std::string("voice:") + c.file, j[0]);
    } else {
      EXPECT_TRUE(j.empty());
      EXPECT_TRUE(Logged("\nLanguage is not supported by Voice output."));
    }
    uint32_t v = 0;
    ASSERT_EQ(0, ovnCHoldaneManager::GetVoiceConfig(&v));
    EXPECT_EQ(c.result, v);
  }
}

// Fault found in review: with no component taking the voice request, the
// record read back held whatever it was built with, so an untaken request
// looked like a configured voice. It now starts as a failure: no voice.
TEST_F(Platform, UntakenVoiceAndTtsRequestsMeanNoVoice) {
  ASSERT_EQ(0, Start("", false));
  // The start succeeds even without a voice. The 7 is a marker which both failed calls have to
  // leave unchanged.
  uint32_t v = 7;
  EXPECT_EQ(-1, ovnCHoldaneManager::GetVoiceConfig(&v));
  EXPECT_EQ(-1, ovnCHoldaneManager::GetTTSConfig(&v, 500, 0, 0));
  EXPECT_EQ(7u, v);
  EXPECT_TRUE(Logged("Error configuring sound for Guidance."));
  EXPECT_TRUE(Logged("Error configuring TTS for Guidance."));
}

TEST_F(Platform, TtsByLanguageAndStopSetting) {
  ASSERT_EQ(0, Start());
  StoreLanguage(3);
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_journal.clear();
  }
  uint32_t v = 0;
  ASSERT_EQ(0, ovnCHoldaneManager::GetTTSConfig(&v, 500, 0, 0));
  EXPECT_EQ(203u, v);
  EXPECT_EQ((std::vector<std::string>{"tts:NT-SAM2LHS_GEDv7.0.bin:95,40:500,0,0:named"}),
            Journal());

  StoreLanguage(7);
  EXPECT_EQ(-1, ovnCHoldaneManager::GetTTSConfig(&v, 500, 0, 0));
  EXPECT_TRUE(Logged("\nLanguage is not supported by TTS."));

  // Moves off language 7, whose refusal posts a message, so the next refusal can be put down to
  // the stop setting, which is silent.
  StoreLanguage(0);
  StoreSetting(SS_TTS_STOP_ID, {1, 0, 0, 0});
  const size_t before = Messages().size();
  EXPECT_EQ(-1, ovnCHoldaneManager::GetTTSConfig(&v, 500, 0, 0));
  EXPECT_EQ(before, Messages().size());  // no message
}

TEST_F(Platform, SavedSettingsPathOperations) {
  ASSERT_EQ(0, Start());
  ovnCManager::Terminate(&manager);  // nothing writes the file any more
  // Loads the ini on its own, without starting components, because the settings path is looked up
  // there. Operation 1 then works with just the file, while operation 0 needs the saved-settings
  // component and fails.
  EXPECT_EQ(0, ovnCManager::InitialIniFileHandle(u"\\HDD\\WinCE.ini"));
  std::filesystem::remove(m_root / "HDD" / "USER" / "Settings.dat");
  EXPECT_EQ(0, manager.OnSetSavedSettingsPath(1));  // no file: nothing to delete
  std::ofstream(m_root / "HDD" / "USER" / "Settings.dat") << "x";
  EXPECT_EQ(0, manager.OnSetSavedSettingsPath(1));
  EXPECT_FALSE(std::filesystem::exists(m_root / "HDD" / "USER" / "Settings.dat"));
  EXPECT_EQ(-1, manager.OnSetSavedSettingsPath(0));  // no saved-settings component
  EXPECT_EQ(-1, manager.OnSetSavedSettingsPath(7));
  EXPECT_TRUE(Logged("OnSetSavedSettingsPath: Invalid Operation Request"));
}

TEST_F(Platform, TrafficFileIsCopiedBetweenDevicePathsOnly) {
  std::filesystem::create_directories(m_root / "HDD" / "TRAFFIC");
  std::ofstream(m_root / "HDD" / "TRAFFIC" / "sim.dat") << "events";
  ASSERT_EQ(0,
            Start("[TRAFFIC]\nSource=\\HDD\\TRAFFIC\\sim.dat\nDestination=\\HDD\\USER\\t.dat\n"));
  // The copy is made during the start, so it can be read right away. If no file had been written,
  // the text would stay empty and the comparison would fail.
  std::ifstream copied(m_root / "HDD" / "USER" / "t.dat");
  std::string text;
  copied >> text;
  EXPECT_EQ("events", text);
}

TEST_F(Platform, HostTrafficPathIsNotCopied) {
  // A host path names a file under the device root, which does not exist
  // there: the copy fails and is posted; the host file is never read.
  const std::filesystem::path host = m_root.parent_path() / (m_root.filename().string() + "_host");
  std::ofstream(host) << "secret";
  ASSERT_EQ(0, Start("[TRAFFIC]\nSource=" + host.string() + "\nDestination=\\HDD\\USER\\t.dat\n"));
  EXPECT_FALSE(std::filesystem::exists(m_root / "HDD" / "USER" / "t.dat"));
  EXPECT_TRUE(Logged("Failed to copy TrafficSim file"));
  // This file lies beside the device root, not inside it, so the fixture's clean-up does not reach
  // it.
  std::filesystem::remove(host);
}

TEST_F(Platform, ObjectStoreContextsFromTheUdsKeys) {
  ASSERT_EQ(0, Start());
  EXPECT_EQ(nullptr, ovnCHoldaneManager::GetUDSContext());  // no [UDS] keys: no store
  // Start refills the component table, so the running manager is stopped first. The schema file
  // must also be in place before the second start, whose [UDS] keys name it.
  ovnCManager::Terminate(&manager);
  ASSERT_TRUE(lw::WriteUserLayout(m_root / "HDD" / "USER", "Places.lay"));
  ASSERT_EQ(0, Start("[UDS]\nDBCatalog=\\HDD\\USER\nDBName=Places.db\nDBSchema=Places.lay\n"
                     "DBPoolSize=4\n"));
  UdsContextPtr* c = ovnCHoldaneManager::GetUDSContext();
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(0, ovnCHoldaneManager::ReleaseUDSContext(c));
}

}  // namespace
