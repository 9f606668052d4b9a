// Map-database manager over the test engine: memory blocks, one handle per
// thread and the limit of 16, foreign releases, the lock after refusals,
// map file listing and the failure messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ce/files.h"
#include "kx/cfgreaders.h"
#include "kx/maps/mapset.h"
#include "kx/terrain/terrainjoin.h"
#include "kxtest/testdbengine.h"
#include "ovndbmanager.h"
#include "ovnerrorlog.h"

namespace {

// A device root in a temporary folder with a running error log.
class LoggedRoot {
 public:
  LoggedRoot() {
    static std::atomic<int> serial{0};
    m_root = std::filesystem::temp_directory_path() /
             ("dbm_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(m_root / "LOG");
    ce::set_device_root(m_root.string());
    ovnErrorLogForgetForTests();
    ovnErrorLogInit("\\LOG\\", 1000);
  }
  ~LoggedRoot() {
    ovnErrorLogForgetForTests();
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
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

 private:
  std::filesystem::path m_root;
};

const char* const kPaths[] = {"\\SDMMC\\Maps\\Europe.img", "World.img", "\\HDD\\A\\B\\Streets.img"};

class DbManager : public ::testing::Test {
 protected:
  kxtest::TestDbEngine* Engine() {
    return static_cast<kxtest::TestDbEngine*>(kxCDbEngine::Instance());
  }
  int32_t Start(uint32_t traffic = 0) {
    return mgr.Initialize(0x10000, 0x3000, traffic, kPaths, 3);
  }
  ~DbManager() override { mgr.Terminate(); }

  LoggedRoot root;
  kxtest::TestEngineScope engine;
  ovnCDBManager mgr;
};

TEST_F(DbManager, StartsTheEngineWithItsBlocksAndImagesAndStopsIt) {
  kxCfgReaderList::Clear();
  ASSERT_EQ(0, Start());
  kxtest::TestDbEngine* e = Engine();
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(0x10000u, e->m_Heap.m_nSize);
  EXPECT_NE(nullptr, e->m_Heap.m_pBlock);
  EXPECT_FALSE(e->m_bHasTraffic);  // traffic heap size 0: no block
  EXPECT_EQ(1u, e->m_nLoadMode);
  EXPECT_EQ((std::vector<std::string>{kPaths[0], kPaths[1], kPaths[2]}), e->m_Paths);
  EXPECT_EQ(2, kxCfgReaderList::GetCount());  // routing configuration readers
  // The map set makes terrain for map views once the engine has started.
  const kxTerrainMaker maker = kxCMapSet::InstallTerrainMaker(nullptr);
  EXPECT_EQ(&kxMakeMapSetTerrain, maker);
  kxCMapSet::InstallTerrainMaker(maker);
  kxCDbHandle* held = nullptr;
  ASSERT_EQ(0, mgr.GetDBHandle(&held));
  EXPECT_EQ(0, mgr.Terminate());
  EXPECT_EQ(nullptr, kxCDbEngine::Instance());
  kxCDbHandle* h = reinterpret_cast<kxCDbHandle*>(1);  // the held handle ended too
  EXPECT_EQ(-1, mgr.GetDBHandle(&h));
  EXPECT_EQ(nullptr, h);
  kxCfgReaderList::Clear();
}

TEST_F(DbManager, TrafficHeapGivesTheEngineASecondBlock) {
  ASSERT_EQ(0, Start(0x8000));
  ASSERT_TRUE(Engine()->m_bHasTraffic);
  EXPECT_EQ(0x8000u, Engine()->m_Traffic.m_nSize);
  EXPECT_NE(Engine()->m_Heap.m_pBlock, Engine()->m_Traffic.m_pBlock);
}

TEST_F(DbManager, StartFailuresArePostedAndReported) {
  kxCDbEngine::Builder old = kxCDbEngine::InstallBuilder(nullptr);
  EXPECT_EQ(-1, Start());
  kxCDbEngine::InstallBuilder(old);
  EXPECT_EQ(0, mgr.Terminate());

  kxtest::TestDbEngine::s_nInitialiseResult = 0x80040003;
  ovnCDBManager second;
  EXPECT_EQ(-1, second.Initialize(0x10000, 0, 0, kPaths, 3));
  kxCDbHandle* h = nullptr;
  EXPECT_EQ(-1, second.GetDBHandle(&h));  // engine present but not initialised
  kxtest::TestDbEngine::s_nShutDownResult = 1;
  EXPECT_EQ(-1, second.Terminate());
  kxtest::TestDbEngine::s_nShutDownResult = 0;
  EXPECT_EQ(0, second.Terminate());
  const auto m = root.Messages();
  for (const char* expected : {"Failed to create sarvik instance", "Failed to initialize sarvik",
                               "Failed to shutdown sarvik"}) {
    EXPECT_NE(m.end(), std::find(m.begin(), m.end(), expected)) << expected;
  }
}

// Fault found in review: a second Initialize of one manager (a retry after
// a failed start, or a start with a new list) put a new lock, new blocks and
// a new engine over the old ones, losing them (the leak check fails) and
// leaving the old engine standing.
TEST_F(DbManager, SecondStartEndsTheFirstAndTakesTheNewList) {
  const char* const retry[] = {"World.img"};
  struct Case {
    const char* legend;
    bool firstFails;
  } cases[] = {{"after a start that failed", true}, {"after a start that worked", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    kxtest::TestDbEngine::s_nInitialiseResult = c.firstFails ? 0x80040003 : 0;
    ASSERT_EQ(c.firstFails ? -1 : 0, Start(0x8000));
    kxCDbHandle* first = nullptr;
    if (!c.firstFails) {
      ASSERT_EQ(0, mgr.GetDBHandle(&first));
    }
    kxtest::TestDbEngine::s_nInitialiseResult = 0;
    ASSERT_EQ(0, mgr.Initialize(0x10000, 0, 0, retry, 1));
    ASSERT_NE(nullptr, Engine());
    EXPECT_EQ(std::vector<std::string>{"World.img"}, Engine()->m_Paths);
    EXPECT_FALSE(Engine()->m_bHasTraffic);
    EXPECT_EQ(0, mgr.GetHandleEntryCount());  // the first start's handles ended
    kxCDbHandle* h = nullptr;
    EXPECT_EQ(0, mgr.GetDBHandle(&h));
    EXPECT_NE(nullptr, h);
    EXPECT_EQ(0, mgr.Terminate());
  }
}

// Fault found in review: the refusal for an engine that is not initialised
// returned with the lock held, so any other thread then blocked for ever.
TEST_F(DbManager, RefusalWithoutAnInitialisedEngineReleasesTheLock) {
  kxtest::TestDbEngine::s_nInitialiseResult = 0x80040003;
  ASSERT_EQ(-1, Start());
  kxCDbHandle* h = nullptr;
  EXPECT_EQ(-1, mgr.GetDBHandle(&h));
  auto other = std::async(std::launch::async, [this] {
    kxCDbHandle* x = nullptr;
    return mgr.GetDBHandle(&x);
  });
  ASSERT_EQ(std::future_status::ready, other.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(-1, other.get());
}

TEST_F(DbManager, OneHandlePerThreadAndNoSeventeenth) {
  ASSERT_EQ(0, Start());
  kxCDbHandle* mine = nullptr;
  kxCDbHandle* again = nullptr;
  ASSERT_EQ(0, mgr.GetDBHandle(&mine));
  ASSERT_EQ(0, mgr.GetDBHandle(&again));
  EXPECT_EQ(mine, again);
  EXPECT_EQ(3u, Engine()->m_nLastHandleContext);

  // Fifteen more threads take handles and hold them while a seventeenth asks.
  std::vector<kxCDbHandle*> got(15, nullptr);
  std::vector<int32_t> rc(15, 99);
  std::barrier taken(16), done(16);
  std::vector<std::thread> threads;
  for (int i = 0; i < 15; ++i) {
    threads.emplace_back([&, i] {
      rc[i] = mgr.GetDBHandle(&got[i]);
      taken.arrive_and_wait();
      done.arrive_and_wait();
      if (rc[i] == 0) rc[i] = mgr.ReleaseDBHandle(got[i]);
    });
  }
  taken.arrive_and_wait();
  int32_t seventeenth = 99;
  kxCDbHandle* refused = reinterpret_cast<kxCDbHandle*>(1);
  std::thread([&] { seventeenth = mgr.GetDBHandle(&refused); }).join();
  EXPECT_EQ(-1, seventeenth);
  EXPECT_EQ(nullptr, refused);
  EXPECT_EQ(16, Engine()->LiveHandles());
  EXPECT_EQ(16, mgr.GetHandleEntryCount());
  done.arrive_and_wait();
  for (auto& t : threads) t.join();
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(0, rc[i]) << i;
    EXPECT_NE(mine, got[i]);
  }
  EXPECT_EQ(1, Engine()->LiveHandles());
  const auto m = root.Messages();
  EXPECT_EQ(1, std::count(m.begin(), m.end(), "Failed to create DB Handle"));
  EXPECT_EQ(0, mgr.ReleaseDBHandle(mine));
  EXPECT_EQ(0, Engine()->LiveHandles());
  EXPECT_EQ(0, mgr.ReleaseDBHandle(nullptr));  // null: nothing done

  // A released handle is never handed out again: the next request makes one.
  kxCDbHandle* next = nullptr;
  ASSERT_EQ(0, mgr.GetDBHandle(&next));
  EXPECT_TRUE(Engine()->IsLive(next));
  EXPECT_EQ(1, mgr.GetHandleEntryCount());
  EXPECT_EQ(0, mgr.ReleaseDBHandle(next));
}

TEST_F(DbManager, ForeignAndUnknownReleasesAreRefused) {
  ASSERT_EQ(0, Start());
  kxCDbHandle* mine = nullptr;
  ASSERT_EQ(0, mgr.GetDBHandle(&mine));
  int32_t foreign = 0, stranger = 0;
  std::thread([&] {
    kxCDbHandle* own = nullptr;
    ASSERT_EQ(0, mgr.GetDBHandle(&own));
    foreign = mgr.ReleaseDBHandle(mine);  // a thread with its own handle
    mgr.ReleaseDBHandle(own);
  }).join();
  auto before = root.Messages();
  std::thread([&] { stranger = mgr.ReleaseDBHandle(mine); }).join();  // a thread without one
  auto after = root.Messages();
  EXPECT_EQ(-1, foreign);
  EXPECT_EQ(-1, stranger);
  ASSERT_GE(before.size(), 2u);
  EXPECT_EQ("Trying 2 free Handle from thread that did not obtain DB Handle",
            before[before.size() - 2]);
  EXPECT_EQ("Could not find DB Handle to Destroy", before.back());
  ASSERT_EQ(before.size() + 1, after.size());
  EXPECT_EQ("Could not find DB Handle to Destroy", after.back());
  EXPECT_TRUE(Engine()->IsLive(mine));
  EXPECT_EQ(0, mgr.ReleaseDBHandle(mine));
}

TEST_F(DbManager, MapFileBufferRules) {
  char buffer[64];
  std::strcpy(buffer, "old");
  EXPECT_EQ(0, mgr.GetFirstMapFile(buffer, sizeof buffer, 0));  // no engine
  EXPECT_STREQ("", buffer);
  EXPECT_EQ(0, mgr.GetFirstMapFile(nullptr, 8, 0));
  ASSERT_EQ(0, Start());
  ASSERT_NE(nullptr, mgr.GetMapImageList());

  struct Case {
    const char* legend;
    bool first;
    uint32_t size;
    uint8_t full;
    int32_t result;
    const char* text;  // buffer afterwards
  } cases[] = {
      {"name of a folder path", true, 64, 0, 1, "Europe.img"},
      {"full path when asked", true, 64, 1, 1, "\\SDMMC\\Maps\\Europe.img"},
      // The part from the backslash on must be shorter than the buffer.
      {"backslash part shorter than the buffer", true, 12, 0, 1, "Europe.img"},
      {"backslash part as long as the buffer", true, 11, 0, 0, "unchanged"},
      {"too small for name and path", true, 10, 0, 0, "unchanged"},
      {"next image, no backslash: the path", false, 10, 0, 1, "World.img"},
      {"next image does not fit", false, 5, 0, 0, "unchanged"},
      {"past the end", false, 64, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::strcpy(buffer, "unchanged");
    const int32_t r = c.first ? mgr.GetFirstMapFile(buffer, c.size, c.full)
                              : mgr.GetNextMapFile(buffer, c.size, c.full);
    EXPECT_EQ(c.result, r);
    EXPECT_STREQ(c.text, buffer);
  }
}

}  // namespace
