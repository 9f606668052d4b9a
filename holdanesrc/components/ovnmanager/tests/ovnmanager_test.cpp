// Engine manager with the saved-settings component, started from a WinCE.ini
// under a temporary device root with a component table of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ce/codepage.h"
#include "ce/files.h"
#include "ovnerrorlog.h"
#include "ovnmanager.h"
#include "ovnosabstraction.h"
#include "ovnsavedsettings.h"
#include "ovnstandincomponents.h"
#include "ovntripdatafile.h"
#include "ovntest/sstestfile.h"

namespace {

// Collects lines from the test thread and from the components' threads under one mutex. Matching
// picks lines that begin with the prefix, in the order they were added, so a test can compare one
// kind of event and ignore how others fall between.
struct Journal {
  std::mutex m;
  std::vector<std::string> lines;
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> g(m);
    lines.push_back(line);
  }
  std::vector<std::string> Matching(const std::string& prefix) {
    std::lock_guard<std::mutex> g(m);
    std::vector<std::string> out;
    for (const auto& l : lines) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }
};

// Points at the running fixture's journal. Components, threads and the test manager write through
// it without a null check, so it is set before they are built and cleared after Terminate has
// deleted them.
Journal* g_journal = nullptr;

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof(b), "0x%08x", v);
  return b;
}

// Polls until the condition holds (bounded, for the components' threads).
bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    ovnSleep(2);
  }
  return condition();
}

class TestThread : public ovnBCThread {
 public:
  TestThread(const std::string& name, int32_t group)
      : ovnBCThread(16384, 3, group, 1), m_name(name) {}
  void Run() override {
    uint32_t index = 0;
    // Leaves when the wait returns 0 with index 0, the event that the component's destructor
    // sends.
    while (WaitForEvents(&index, INFINITE) != 0 || index != 0) {
    }
  }
  void OnResume() override { g_journal->Add("resume:" + m_name); }
  int32_t Init() override { return 0; }

 private:
  std::string m_name;
};

class TestComponent : public ovnBCComponent {
 public:
  TestComponent(const std::string& name, int32_t group) : m_name(name), m_group(group) {}
  // Event 0 makes Run return before the thread is unregistered. The delete line is added last, so
  // it marks the component as stopped and not merely asked to stop.
  ~TestComponent() override {
    if (m_pThread != nullptr) {
      m_pThread->SendEvent(0);
      UnregisterThread(m_pThread);
    }
    g_journal->Add("delete:" + m_name);
  }
  int32_t Init() override {
    g_journal->Add("init:" + m_name);
    m_pThread = new TestThread(m_name, m_group);
    return RegisterThread(m_pThread);
  }
  void DoAction(ovnCData<>* data) override {
    // Notes the ID carried by the data, not the one used for routing. The two can differ, and the
    // routing test depends on seeing which component got which data.
    g_journal->Add("action:" + m_name + ":" + Hex(data->GetDataID()));
  }
  void OnSuspend() override { g_journal->Add("suspend:" + m_name); }
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &TestComponent::OnData; }

  // A static callback has no object of its own, so the consumer argument is cast back to
  // TestComponent. That holds because GetConsumerCallback of this class hands the function out.
  // Bytes are written in decimal with a space after each: {5, 0, 0, 0} becomes "5 0 0 0 ".
  static void OnData(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    uint16_t tag = 0;
    std::string bytes;
    if (data->GetSerialData(&buffer, &length, &tag) == 0) {
      for (uint32_t i = 0; i < length; ++i) bytes += std::to_string(buffer[i]) + " ";
    }
    // The serialized bytes are the caller's to free with delete[]. The pointer starts as null, so
    // this line is also valid if nothing was handed over.
    delete[] buffer;
    g_journal->Add("data:" + static_cast<TestComponent*>(consumer)->m_name + ":" + Hex(id) + ":" +
                   bytes);
  }

 private:
  std::string m_name;
  int32_t m_group;
  TestThread* m_pThread = nullptr;
};

class TestSavedSettings : public ovnCSavedSettings {
 public:
  ~TestSavedSettings() override { g_journal->Add("delete:SS"); }
};

class TestManager : public ovnCManager {
 public:
  int32_t InitPlatform(const WCHAR*) override {
    g_journal->Add("platform:init");
    return 0;
  }
  // Operation 1 deletes the settings file, and other values hand the path to the saved-settings
  // component. Each call is journalled with its number, which lets the tests check whether a start
  // had to fall back on deleting.
  int32_t OnSetSavedSettingsPath(int32_t operation) override {
    WCHAR path[260] = {};
    // At most 259 characters are converted into the zeroed array of 260, so the path stays
    // terminated.
    ce_mbstowcs(path, GetIniValue("SAVEDSETTINGS", "File"), 259);
    g_journal->Add("sspath:" + std::to_string(operation));
    if (operation == 1) {
      DeleteFileW(path);
      return 0;
    }
    auto* ss = static_cast<ovnCSavedSettings*>(GetComponent(OVN_SAVED_SETTINGS_KEY));
    return ss != nullptr ? ss->SetPath(path) : -1;
  }
  int32_t TerminatePlatform() override {
    g_journal->Add("platform:terminate");
    return 0;
  }
  int32_t Configuration() override {
    g_journal->Add("configuration");
    return m_nConfigurationResult;
  }
  // A test sets this to make the last stage of a start fail with a chosen code.
  int32_t m_nConfigurationResult = 0;
};

class Engine : public ::testing::Test {
 protected:
  Engine() {
    g_journal = &journal;
    WriteIni("\\HDD\\USER", "", "");
  }
  ~Engine() override {
    // The components write to the journal while they are being deleted, so the global pointers can
    // be cleared only after Terminate.
    ovnCManager::Terminate(&manager);
    g_pComponentTable = nullptr;
    g_journal = nullptr;
  }
  // Writes a complete ini and replaces the earlier one. Empty defaults or custom arguments leave
  // those keys present with no value. The temporary stream closes at the end of the statement, so
  // the file can be read as soon as this returns.
  void WriteIni(const std::string& errorLog, const std::string& defaults,
                const std::string& custom) {
    std::ofstream(root.Host("HDD/WinCE.ini"))
        << "[SYSTEM_CONFIG]\nERROR_LOG=" << errorLog
        << "\n[SAVEDSETTINGS]\nFile=\\HDD\\USER\\Settings.dat\n"
        << "DefaultFile=" << defaults << "\nCustomDefFile=" << custom
        << "\n[ACTIVETRIP]\nFile=\\HDD\\USER\\Trip.dat\n";
  }
  // The application's static initialiser, as a test does it.
  void BuildTable() {
    // Builds new components each time, since Terminate deletes the old ones and nulls their table
    // slots. B sits under a full data ID and C under the owner key of the same range, so routing
    // has to choose between them. The zero entry ends the table.
    ss = new TestSavedSettings();
    a = new TestComponent("A", 0x51);
    b = new TestComponent("B", 0x52);
    c = new TestComponent("C", 0x53);
    table[0] = {0x0D000000u, ss};
    table[1] = {0x02000000u, a};
    table[2] = {0x03000056u, b};
    table[3] = {0x03000000u, c};
    table[4] = {0, nullptr};
    g_pComponentTable = table;
  }
  int32_t Start() {
    BuildTable();
    return ovnCManager::Initialize(&manager, u"\\HDD\\WinCE.ini");
  }
  // Brings up new components on the same files, so settings and trips seen afterwards must have
  // come from disk.
  void Restart() {
    ASSERT_EQ(0, ovnCManager::Terminate(&manager));
    ASSERT_EQ(0, Start());
  }
  // Sends a setting through the engine manager.
  void Store(uint32_t id, std::vector<uint8_t> value, uint32_t mode) {
    // Mode 0 leaves the change pending until a threshold, a quiet interval, a suspend or the exit
    // writes it. Mode 1 writes it straight away. Mode 2 writes what is pending but passes its own
    // value to consumers without saving it. The thread does this work, so callers wait for the
    // effect.
    CSavedSettingData data(id, mode);
    data.SetValue(value.data(), static_cast<uint32_t>(value.size()));
    ASSERT_EQ(0, ovnCManager::DoAction(id, &data));
  }
  void Command(uint32_t id, uint32_t value) {
    ovnCData<ovnSavedSettingsCommand_t> data(id);
    ovnSavedSettingsCommand_t record;
    record.m_nValue = value;
    data.Store(record);
    // Commands have taken effect by the time DoAction returns; the tests check their result
    // without waiting.
    ASSERT_EQ(0, ovnCManager::DoAction(id, &data));
  }
  std::vector<uint8_t> Current(uint32_t id) {
    // Gives the value the component would hand out, pending changes included. A failed request and
    // a setting without a value both come back as an empty vector.
    CSavedSettingData data(id, 0);
    if (ovnCManager::GetData(&data) != 0) return {};
    ovnDataBlob v;
    data.GetValue(v);
    return v.m_pValue != nullptr ? std::vector<uint8_t>(v.m_pValue, v.m_pValue + v.m_nLength)
                                 : std::vector<uint8_t>{};
  }
  // Live records of the settings file.
  std::vector<uint8_t> FileValue(uint32_t id) {
    // Loads the file through a separate utility object, so the result shows what is on disk and
    // not what the running component still holds as pending.
    ovnCSavedSettingsUtility u(u"\\HDD\\USER\\Settings.dat", true);
    u.Load();
    ovnDataBlob* v = nullptr;
    u.GetValue(id, &v);
    return v != nullptr && v->m_pValue != nullptr
               ? std::vector<uint8_t>(v->m_pValue, v->m_pValue + v->m_nLength)
               : std::vector<uint8_t>{};
  }

  // Members are destroyed in reverse order, so the device root and the journal outlast the manager
  // and the table.
  sstest::DeviceRoot root;
  Journal journal;
  TestManager manager;
  ovnComponentEntry_t table[5] = {};
  TestSavedSettings* ss = nullptr;
  TestComponent* a = nullptr;
  TestComponent* b = nullptr;
  TestComponent* c = nullptr;
};

TEST_F(Engine, StartsRoutesSuspendsResumesAndStopsComponentsInTableOrder) {
  EXPECT_STREQ("", ovnCManager::GetIniValue("SAVEDSETTINGS", "File"));  // nothing loaded yet
  ASSERT_EQ(0, Start());
  EXPECT_TRUE(ovnCManager::IsInitialized());
  EXPECT_NE(nullptr, ss->GetThread());
  EXPECT_EQ((std::vector<std::string>{"init:A", "init:B", "init:C"}), journal.Matching("init:"));
  EXPECT_EQ(0, ovnCManager::Initialize(&manager,
                                       u"\\HDD\\WinCE.ini"));  // already running: nothing happens
  EXPECT_EQ(1u, journal.Matching("platform:init").size());

  // A full match on the ID wins, then the owner key with the lower digits zero. So 0x03000056
  // finds B, while its neighbour 0x03000057 falls through to C under 0x03000000.
  struct Route {
    const char* legend;
    uint32_t id;
    ovnBCComponent* expected;
  } routes[] = {
      {"owner key", 0x02000003, a},
      {"exact ID before owner key", 0x03000056, b},
      {"owner key of the same owner", 0x03000057, c},
      {"saved settings key", 0x0D000000, ss},
      {"no owner", 0x06000001, nullptr},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(r.expected, ovnCManager::GetComponent(r.id));
  }

  // The ID passed to DoAction is tried first: 0x03000056 leads to B although the data carries
  // 0x0E000001. If nobody owns it, the data's own ID is tried, so 0x06000001 with data 0x02000001
  // ends at A. For 0x0C000001 both are the same and have no owner, hence -1.
  ovnCData<ovnSavedSettingsCommand_t> trip(0x0E000001);
  EXPECT_EQ(0, ovnCManager::DoAction(0x03000056, &trip));
  ovnCData<ovnSavedSettingsCommand_t> server(0x0C000001);
  EXPECT_EQ(-1, ovnCManager::DoAction(0x0C000001, &server));
  ovnCData<ovnSavedSettingsCommand_t> position(0x02000001);
  EXPECT_EQ(0, ovnCManager::DoAction(0x06000001, &position));
  EXPECT_TRUE(root.Logged("DataIDs do not match"));
  EXPECT_EQ((std::vector<std::string>{"action:B:0x0e000001", "action:A:0x02000001"}),
            journal.Matching("action:"));
  EXPECT_EQ(-1, ovnCManager::DoAction(0x02000001, nullptr));

  ASSERT_EQ(0, ovnCManager::SuspendAll());
  EXPECT_EQ((std::vector<std::string>{"suspend:A", "suspend:B", "suspend:C"}),
            journal.Matching("suspend:"));
  ASSERT_EQ(0, ovnCManager::ResumeAll());
  EXPECT_EQ((std::vector<std::string>{"resume:A", "resume:B", "resume:C"}),
            journal.Matching("resume:"));

  ASSERT_EQ(0, ovnCManager::Terminate(&manager));
  // Saved settings is first in the table but is deleted last, after the other components have
  // stopped.
  EXPECT_EQ((std::vector<std::string>{"delete:A", "delete:B", "delete:C", "delete:SS"}),
            journal.Matching("delete:"));
  EXPECT_EQ("platform:terminate", journal.lines.back());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(nullptr, table[i].m_pComponent);
  EXPECT_FALSE(ovnCManager::IsInitialized());
}

TEST_F(Engine, SettingSentThroughDoActionReachesFileAndSubscribersAndSurvivesRestart) {
  ASSERT_EQ(0, Start());
  ASSERT_EQ(0, a->SubscribeTo(ss, SS_LANGUAGE_ID, 200));
  // Not in the file: the built-in default (0) is handed out.
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), Current(SS_LANGUAGE_ID));
  Store(SS_LANGUAGE_ID, {5, 0, 0, 0}, 1);
  // Waits for the subscriber's line and then reads the file without another wait, so the test also
  // relies on the write coming before the value is passed on.
  ASSERT_TRUE(WaitFor([&] { return !journal.Matching("data:A:0x0d000100:5 0 0 0").empty(); }));
  EXPECT_EQ((std::vector<uint8_t>{5, 0, 0, 0}), FileValue(SS_LANGUAGE_ID));
  a->UnsubscribeFrom(ss, SS_LANGUAGE_ID);

  Restart();
  EXPECT_EQ((std::vector<uint8_t>{5, 0, 0, 0}), Current(SS_LANGUAGE_ID));
}

TEST_F(Engine, WriteModesThresholdAndInterval) {
  ASSERT_EQ(0, Start());
  EXPECT_EQ(SS_INITIAL_WRITE_INTERVAL, ss->GetWriteInterval());
  Command(SS_CACHE_THRESHOLD_ID, 3);
  EXPECT_EQ(3u, ss->GetCacheThreshold());

  Store(0x0D000001, {1}, 0);
  Store(0x0D000002, {2}, 0);
  // The second value being readable shows that the thread has handled both requests. Without this
  // wait the empty file would prove nothing, as the requests might still be queued.
  ASSERT_TRUE(WaitFor([&] { return Current(0x0D000002) == std::vector<uint8_t>{2}; }));
  EXPECT_TRUE(FileValue(0x0D000001).empty());  // two pending of a threshold of 3
  // The third pending change reaches the threshold of 3 and writes the earlier two with it.
  Store(0x0D000003, {3}, 0);
  ASSERT_TRUE(WaitFor([&] { return FileValue(0x0D000003) == std::vector<uint8_t>{3}; }));
  EXPECT_EQ(std::vector<uint8_t>{1}, FileValue(0x0D000001));

  // Mode 2: pending changes are written, its own value only reaches consumers.
  ASSERT_EQ(0, a->SubscribeTo(ss, 0x0D000004, 200));
  Store(0x0D000004, {4}, 2);
  ASSERT_TRUE(WaitFor([&] { return !journal.Matching("data:A:0x0d000004:4 ").empty(); }));
  // The subscriber already has the value, so the request has been handled and its absence from the
  // file is final.
  EXPECT_TRUE(FileValue(0x0D000004).empty());
  a->UnsubscribeFrom(ss, 0x0D000004);

  struct Case {
    const char* legend;
    uint32_t command;
    uint32_t value;
    std::function<uint32_t()> get;
    uint32_t expected;
  } cases[] = {
      {"interval 0 means 120000", SS_WRITE_INTERVAL_ID, 0, [&] { return ss->GetWriteInterval(); },
       120000},
      {"cache threshold 0 means 100", SS_CACHE_THRESHOLD_ID, 0,
       [&] { return ss->GetCacheThreshold(); }, 100},
      {"compaction threshold 0 means 100", SS_COMPACT_THRESHOLD_ID, 0,
       [&] { return ss->GetCompactThreshold(); }, 100},
      {"interval 30 ms", SS_WRITE_INTERVAL_ID, 30, [&] { return ss->GetWriteInterval(); }, 30},
  };
  // The interval of 30 ms has to be the last case, because the store after the loop depends on it.
  // The cache threshold is back at 100 by then, so one pending change can reach the file only
  // through the quiet interval.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Command(c.command, c.value);
    EXPECT_EQ(c.expected, c.get());
  }
  // The thread's next wait uses the short interval: a quiet spell writes.
  Store(0x0D000005, {5}, 0);
  ASSERT_TRUE(WaitFor([&] { return FileValue(0x0D000005) == std::vector<uint8_t>{5}; }));
}

TEST_F(Engine, SuspendingTheEngineWritesPendingSettings) {
  ASSERT_EQ(0, Start());
  Store(0x0D000001, {1}, 0);
  // Waits until the change is pending and no longer queued, so that the write seen after
  // SuspendAll is the suspend's doing.
  ASSERT_TRUE(WaitFor([&] { return ss->GetUtility()->GetPendingCount() == 1; }));
  EXPECT_TRUE(FileValue(0x0D000001).empty());
  ASSERT_EQ(0, ovnCManager::SuspendAll());
  EXPECT_EQ(std::vector<uint8_t>{1}, FileValue(0x0D000001));
  ASSERT_EQ(0, ovnCManager::ResumeAll());
}

TEST_F(Engine, CompactionFollowsItsThresholdAndNamesItsFiles) {
  ASSERT_EQ(0, Start());
  Command(SS_COMPACT_THRESHOLD_ID, 2);
  Store(0x0D000001, {1}, 1);
  Store(0x0D000001, {2}, 1);
  Store(0x0D000001, {3}, 1);
  // The superseded count is also 0 before the first write, so the last value must have arrived
  // before that count says anything. Three writes of one setting leave two outdated records, which
  // meets the threshold of 2 and triggers the compaction.
  ASSERT_TRUE(WaitFor([&] { return Current(0x0D000001) == std::vector<uint8_t>{3}; }));
  ASSERT_TRUE(WaitFor([&] { return ss->GetUtility()->GetSupersededCount() == 0; }));
  // One live record per setting after the compaction; the backup beside it.
  EXPECT_EQ(sstest::Record(0, 0x0D000001, {3}),
            sstest::ReadFile(root.Host("HDD/USER/Settings.dat")));
  EXPECT_EQ(sstest::Record(0, 0x0D000001, {3}),
            sstest::ReadFile(root.Host("HDD/USER/Settings.tmp")));
  EXPECT_FALSE(std::filesystem::exists(root.Host("HDD/USER/Settings.new")));
}

TEST_F(Engine, RequestsStillQueuedAtExitAreWritten) {
  // Fault found while building: the exit event outranks the queue's event,
  // so requests queued behind it were dropped when the component stopped.
  ASSERT_EQ(0, Start());
  // Holding the component keeps both requests in the queue while the exit event is sent. After the
  // resume the thread meets the exit first, with two changes yet to be applied and written.
  ASSERT_EQ(0, ss->SuspendComponent());
  Store(0x0D000011, {1}, 0);
  Store(0x0D000012, {2}, 0);
  ASSERT_EQ(0, ss->GetThread()->SendEvent(SS_EXIT_EVENT));
  ASSERT_EQ(0, ss->ResumeComponent());
  ASSERT_EQ(0, ovnCManager::Terminate(&manager));
  EXPECT_EQ(std::vector<uint8_t>{1}, FileValue(0x0D000011));
  EXPECT_EQ(std::vector<uint8_t>{2}, FileValue(0x0D000012));
}

TEST_F(Engine, MissingSettingComesFromDefaultsFileThenNothing) {
  // This default exists just in the named defaults file. The other ID, 0x0D000500, resets to 100
  // in the reset test, where no defaults file is named; with one named that lacks it, the setting
  // has no value.
  sstest::WriteFile(root.Host("HDD/USER/D.DEF"), sstest::Record(0, 0x0D000600, {7, 0, 0, 0}));
  WriteIni("\\HDD\\USER\\", "\\HDD\\USER\\D.DEF", "");
  ASSERT_EQ(0, Start());
  EXPECT_EQ((std::vector<uint8_t>{7, 0, 0, 0}), Current(0x0D000600));
  EXPECT_TRUE(Current(0x0D000500).empty());  // neither file nor defaults file: no value
  // The stored default reaches the file with the next write.
  Store(0x0D000001, {1}, 1);
  ASSERT_TRUE(WaitFor([&] { return FileValue(0x0D000001) == std::vector<uint8_t>{1}; }));
  EXPECT_EQ((std::vector<uint8_t>{7, 0, 0, 0}), FileValue(0x0D000600));
}

TEST_F(Engine, ResetReturnsHandedOutSettingsToDefaults) {
  ASSERT_EQ(0, Start());
  ASSERT_EQ(0, a->SubscribeTo(ss, 0x0D000500, 200));
  Store(0x0D000500, {9, 0, 0, 0}, 1);
  ASSERT_TRUE(WaitFor([&] { return FileValue(0x0D000500) == std::vector<uint8_t>{9, 0, 0, 0}; }));
  // The store above has put 9 in the file, so the reset has something to undo. Once the command
  // returns, the default 100 is expected in the cache, in the file and at the subscriber, with no
  // wait.
  Command(SS_RESET_ID, 0);
  EXPECT_EQ((std::vector<uint8_t>{100, 0, 0, 0}), Current(0x0D000500));
  EXPECT_EQ((std::vector<uint8_t>{100, 0, 0, 0}), FileValue(0x0D000500));
  EXPECT_FALSE(journal.Matching("data:A:0x0d000500:100 0 0 0").empty());
  a->UnsubscribeFrom(ss, 0x0D000500);
}

// Damage is read past (the settings before it serve), so it no longer costs
// the whole file: the start goes on without deleting it.
TEST_F(Engine, DamagedSettingsFileKeepsWhatItHoldsAndStartContinues) {
  // The intact record comes first and the damaged one second, so the value 3 can still be served.
  // The single "sspath:0" line shows that the delete operation was not requested.
  sstest::WriteFile(root.Host("HDD/USER/Settings.dat"),
                    sstest::Cat({sstest::Record(0, 0x0D000002, {3}),
                                 sstest::Record(0, 0x0D000001, {1, 2}, 0, 1)}));
  ASSERT_EQ(0, Start());
  EXPECT_FALSE(root.Logged("Saved Settings Failed to Init, deleting settings files"));
  EXPECT_EQ((std::vector<std::string>{"sspath:0"}), journal.Matching("sspath:"));
  EXPECT_TRUE(std::filesystem::exists(root.Host("HDD/USER/Settings.dat")));
  EXPECT_EQ(std::vector<uint8_t>{3}, Current(0x0D000002));
}

// A settings file that is there but cannot be opened fails the first Init;
// the file is deleted and the second Init starts on an empty cache.
TEST_F(Engine, UnreadableSettingsFileIsDeletedAndStartContinues) {
  // A symbolic link whose target does not exist stands in for a file that is there but will not
  // open. The check at the end uses is_symlink because exists follows the link and would report
  // false even with the link still in place.
  std::filesystem::create_symlink("elsewhere.dat", root.Host("HDD/USER/Settings.dat"));
  ASSERT_EQ(0, Start());
  EXPECT_TRUE(root.Logged("Saved Settings Failed to Init, deleting settings files"));
  EXPECT_EQ((std::vector<std::string>{"sspath:0", "sspath:1"}), journal.Matching("sspath:"));
  EXPECT_FALSE(std::filesystem::is_symlink(root.Host("HDD/USER/Settings.dat")));
}

TEST_F(Engine, FailedStartIsReportedAndARetryStartsAgain) {
  manager.m_nConfigurationResult = 7;
  EXPECT_EQ(7, Start());
  EXPECT_TRUE(root.Logged("Failed to Configuration."));
  EXPECT_FALSE(ovnCManager::IsInitialized());
  // Terminate also returns 0 after a failed start and clears out its components, so Start can
  // build a new set. The second "platform:init" line shows that the retry runs the whole sequence
  // again.
  ASSERT_EQ(0, ovnCManager::Terminate(&manager));
  manager.m_nConfigurationResult = 0;
  EXPECT_EQ(0, Start());
  EXPECT_EQ(2u, journal.Matching("platform:init").size());
}

TEST_F(Engine, IniProblemsStopTheStart) {
  // One table serves both attempts, as neither gets far enough to need a new one. Called directly,
  // the ini loader reports its own code for a file it cannot find, while Initialize turns that
  // into -1. A defaults file that is named but absent stops the start too; an empty name does not.
  BuildTable();
  EXPECT_EQ(-1, ovnCManager::Initialize(&manager, u"\\HDD\\NONE.ini"));
  EXPECT_TRUE(root.Logged("Failed to Initialize ini file."));
  EXPECT_EQ(OVN_MANAGER_RC_INI, ovnCManager::InitialIniFileHandle(u"\\HDD\\NONE.ini"));
  EXPECT_EQ(-1, ovnCManager::InitialIniFileHandle(nullptr));
  WriteIni("\\HDD\\USER", "\\HDD\\USER\\NONE.DEF", "");
  EXPECT_EQ(-1, ovnCManager::Initialize(&manager, u"\\HDD\\WinCE.ini"));
  EXPECT_TRUE(root.Logged("Failed to Initialize Default Save settings Manager"));
}

TEST_F(Engine, ErrorLogFolderGetsItsBackslash) {
  // Clears the log state so that loading the ini sets up the log again. The ini gives the folder
  // as \HDD\USER without a closing backslash, and the index file must still land inside that
  // folder.
  ovnErrorLogForgetForTests();
  ASSERT_EQ(0, ovnCManager::InitialIniFileHandle(u"\\HDD\\WinCE.ini"));
  EXPECT_TRUE(std::filesystem::exists(root.Host("HDD/USER/kxErrorIndex.001")));
}

TEST_F(Engine, TripFileNamedInTheIniSurvivesARestart) {
  ASSERT_EQ(0, Start());
  {
    // The block destroys this trip object before the restart, so the second one has to read its
    // record from the file.
    ovnCTripDataFile trip;
    trip.Open(ovnCManager::GetIniValue("ACTIVETRIP", "File"));
    ovnTripData_t record;
    record.m_nValues[0] = 1234;
    std::snprintf(record.m_szText, sizeof(record.m_szText), "%s", "Hike");
    trip.AddAndSave(record, 1);
  }
  Restart();
  ovnCTripDataFile trip;
  trip.Open(ovnCManager::GetIniValue("ACTIVETRIP", "File"));
  ASSERT_EQ(1, trip.GetCount());
  EXPECT_EQ(1234, trip.GetAt(0)->m_nValues[0]);
  EXPECT_STREQ("Hike", trip.GetAt(0)->m_szText);
}

TEST_F(Engine, StandInComponentsTakeTheirPlacesInTheTable) {
  // Fills the table by hand in place of BuildTable, with the keys the components report
  // themselves. The pointers a, b and c stay null here.
  ss = new TestSavedSettings();
  auto* location = new ovnCLocationStandIn();
  auto* guidance = new ovnCGuidanceStandIn();
  table[0] = {0x0D000000u, ss};
  table[1] = {location->GetKey(), location};
  table[2] = {guidance->GetKey(), guidance};
  table[3] = {0, nullptr};
  g_pComponentTable = table;
  ASSERT_EQ(0, ovnCManager::Initialize(&manager, u"\\HDD\\WinCE.ini"));
  // The location data provider read the last known position at start: the
  // built-in default, latitude first.
  ASSERT_EQ(38u, location->GetStartPosition().size());
  EXPECT_EQ(0x78, location->GetStartPosition()[0]);

  ovnCData<ovnSavedSettingsCommand_t> trip(0x0E000001);
  EXPECT_EQ(0, ovnCManager::DoAction(0x03000056, &trip));
  EXPECT_EQ(std::vector<ovnDataID_t>{0x0E000001}, guidance->GetActions());

  EXPECT_FALSE(location->HasConsumers(LDP_POSITION_DATA_ID));
  // The saved-settings component acts as the consumer here. One subscription turns HasConsumers
  // on, and removing it turns it off again.
  ASSERT_EQ(0, ss->SubscribeTo(location, LDP_POSITION_DATA_ID, 100));
  EXPECT_TRUE(location->HasConsumers(LDP_POSITION_DATA_ID));
  ss->UnsubscribeFrom(location, LDP_POSITION_DATA_ID);
  EXPECT_FALSE(location->HasConsumers(LDP_POSITION_DATA_ID));
}

}  // namespace
