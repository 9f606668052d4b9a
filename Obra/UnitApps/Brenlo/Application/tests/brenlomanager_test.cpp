// The application manager started from WinCE.ini fixtures under a temporary
// device root, over the test map engine and a real object store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brenlo/brenlomanager.h"
#include "brenlo/framedata.h"
#include "brenlo/errorlogreader.h"
#include "ce/bytes.h"
#include "cetest/deviceroot.h"
#include "ce/files.h"
#include "kxtest/testdbengine.h"
#include "ovnbccomponent.h"
#include "ovnerrorlog.h"
#include "ovnsavedsettings.h"
#include "uds/test/userlayout.h"
#include "userdata/udsfunctions.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a device root of its own with a log folder, a user folder and a store layout. A
// test writes WinCE.ini, points the component table at its components and starts the manager, in
// most cases through Start.
class AppManager : public ::testing::Test {
 protected:
  AppManager() {
    static std::atomic<int> serial{0};
    // The process id keeps test programs running side by side apart, the serial the tests within
    // one of them.
    m_root = fs::temp_directory_path() /
             ("bm_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::create_directories(m_root / "LOG");
    fs::create_directories(m_root / "HDD" / "USER");
    fs::create_directories(m_root / "HDD" / "App" / "Trekmoor");
    ce::set_device_root(m_root.string());
    ovnErrorLogForgetForTests();
    ovnErrorLogInit("\\LOG\\", 1000);
    lw::WriteUserLayout(m_root / "HDD" / "USER", "Places.lay");
  }
  ~AppManager() override {
    // The manager stops while its files and the component table still exist. The global table
    // pointer is cleared next, as it points into this fixture.
    manager.Terminate();
    g_pComponentTable = nullptr;
    ovnErrorLogForgetForTests();
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    fs::remove_all(m_root, ec);
  }

  // Replaces the whole file on each call. The extra text lands behind the [UDS] keys, so it has to
  // open with a section header of its own or its keys would count as [UDS] ones.
  void WriteIni(const std::string& extra) {
    std::ofstream(m_root / "HDD" / "App" / "Trekmoor" / "WinCE.ini")
        << "[SYSTEM_CONFIG]\nERROR_LOG=\\LOG\n[SAVEDSETTINGS]\nFile=\\HDD\\USER\\Settings.dat\n"
           "[SARVIK]\nHeapSize=200000\nRoutingHeapSize=10000\n"
           "[SARVIK_IMAGES]\nBaseMapName=\\SDMMC\\Maps\\Base.img\n"
           "EmptyMapName=\\SDMMC\\Maps\\Empty.img\n"
           "[PATH]\nGraphics=\\HDD\\App\\Trekmoor\\Graphics\\\nBrenloMediaRoot=\\SDMMC\\\n"
           "BrenloAppRoot=\\HDD\\App\\Trekmoor\\\nMarineMaps=\\SDMMC\\Marine\\\n"
           "IconsRoot=\\HDD\\App\\Trekmoor\\Icons\\\nMapData=\\SDMMC\\Maps\\\n"
           "[UDS]\nDBCatalog=\\HDD\\USER\nDBName=Places.db\nDBSchema=Places.lay\nDBPoolSize=4\n"
        << extra;
  }
  // Writes the ini before Init reads it, and fills the table with a new component for each start,
  // the null entry marking its end. A test that starts twice has to call Terminate in between, or
  // the second Init keeps the first one's state.
  const UdsLimits& Start(const std::string& extra) {
    WriteIni(extra);
    table[0] = {0x0D000000u, new ovnCSavedSettings()};
    table[1] = {0, nullptr};
    g_pComponentTable = table;
    return manager.Init(kBrenloIniPath);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path m_root;
  // Declared before the manager, so it is destroyed after it.
  kxtest::TestEngineScope engine;
  BrenloManager manager;
  // Room for two components and the null entry that ends the table.
  ovnComponentEntry_t table[3] = {};
};

// Runs three full starts and stops in one process, so it also shows that Init works again after
// Terminate.
TEST_F(AppManager, StartsFromIniWithLimitsVariantAndPathsThenStops) {
  struct Case {
    const char* legend;
    std::string extra;
    UdsLimits limits;
    int32_t variant;
  };
  // The first case shows how numbers are read: blanks and a plus sign are passed over and reading
  // stops at the first other character, so "  +2000x" gives 2000, while -3 stays negative. The
  // product name is compared with its case: WBQ0 gives variant 1, wbq0 gives 0.
  const Case cases[] = {
      {"limits and a known product",
       "[UDS_LIMITATIONS]\nWP_GC=  +2000x\nTrails=20\nRoutes=50\nRoutePoints=-3\n"
       "[VERSION]\nProductName=BRENLO1\n",
       {2000, 20, 50, -3},
       5},
      {"no limits section, product in other case",
       "[VERSION]\nProductName=wbq0\n",
       {0, 0, 0, 0},
       0},
      {"first variant", "[VERSION]\nProductName=WBQ0\n", {0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The variant and the limits outlive a start. Setting them to other values first makes sure
    // that an expected 0 comes from this start and not from the case before.
    SetProductVariant(-1);
    *UdsLimits::Instance() = UdsLimits();
    const UdsLimits& limits = Start(c.extra);
    EXPECT_TRUE(ovnCManager::IsInitialized());
    EXPECT_EQ(c.limits.WP_GC, limits.WP_GC);
    EXPECT_EQ(c.limits.Trails, limits.Trails);
    EXPECT_EQ(c.limits.Routes, limits.Routes);
    EXPECT_EQ(c.limits.RoutePoints, limits.RoutePoints);
    EXPECT_EQ(c.variant, GetProductVariant());
    const AppPaths& p = *AppPaths::Instance();
    // The ini names only folders for these two: the file names are appended to MarineMaps and
    // BrenloMediaRoot, whose values already end in a backslash.
    EXPECT_EQ("\\SDMMC\\Marine\\marine.imi", p.marineIndex);
    EXPECT_EQ("\\SDMMC\\SensUserCalib.ini", p.userCalib);
    EXPECT_EQ(u"\\SDMMC\\Maps\\Empty.img", p.emptyMapName);
    EXPECT_TRUE(AppPaths::Instance()->Load());
    UdsContextPtr* store = ovnCHoldaneManager::GetUDSContext();
    EXPECT_NE(nullptr, store);
    // The store reference goes back before Terminate, which is expected to return 0.
    if (store != nullptr) ovnCHoldaneManager::ReleaseUDSContext(store);
    EXPECT_EQ(0, manager.Terminate());
    EXPECT_FALSE(ovnCManager::IsInitialized());
  }
}

// A component whose thread holds a map-database handle, fetched on the
// thread itself at its start and after every resume.
class HandleHolder : public ovnBCComponent {
 public:
  class Worker : public ovnBCThread {
   public:
    Worker() : ovnBCThread(0, 3, 120, 1) {}
    void Run() override {
      Fetch();
      uint32_t event = 0;
      // The body is empty because an event only wakes the thread to look at the stop flag. The
      // loop ends on that flag or on a failed wait.
      while (WaitForEvents(&event, INFINITE) == 0 && !stop) {
      }
      // Runs on the thread that fetched the handle. The result replaces the initial 1, so a 0 seen
      // by the test means that the release took place and succeeded.
      if (handle != nullptr) released = ovnCHoldaneManager::ReleaseDBHandle(handle);
    }
    void OnResume() override {}
    void OnResumedOnThread() override { Fetch(); }
    int32_t Init() override { return 0; }
    void Fetch() {
      // A failed fetch leaves null, so Run does not release a stale handle at its end.
      if (ovnCHoldaneManager::GetDBHandle(&handle) != 0) handle = nullptr;
      // Counted after the handle is stored: a test that sees the new count can read the plain
      // pointer without a race. Failed fetches count as well, so the handle has to be checked
      // separately.
      ++fetched;
    }
    kxCDbHandle* handle = nullptr;
    std::atomic<int> fetched{0};
    std::atomic<bool> stop{false};
    std::atomic<int32_t> released{1};
  };
  int32_t Init() override {
    worker = new Worker;
    return RegisterThread(worker);
  }
  ~HandleHolder() override {
    // The worker exists only once Init has run.
    if (worker == nullptr) return;
    // The flag is set before the event is sent; the other way round the thread could wake, find it
    // unset and wait again without end.
    worker->stop = true;
    worker->SendEvent(0);
    UnregisterThread(worker);
  }
  void OnSuspend() override { ++suspends; }
  Worker* worker = nullptr;
  int suspends = 0;
};

// A change of the maps while the engine runs parks the components, whose
// threads then fetch handles of the new maps on their own threads: the
// handles they had ended with the old maps.
TEST_F(AppManager, ChangingTheMapsParksTheComponentsAndTheirThreadsFetchNewHandles) {
  // Starts the manager by hand, since Start fills the table with a single component.
  WriteIni("");
  auto* holder = new HandleHolder;
  table[0] = {0x0D000000u, new ovnCSavedSettings()};
  table[1] = {0x0D100000u, holder};
  table[2] = {0, nullptr};
  g_pComponentTable = table;
  manager.Init(kBrenloIniPath);
  // One limit of 10 seconds covers both waits below, so a thread that never fetches fails the test
  // instead of hanging it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (holder->worker->fetched < 1 && std::chrono::steady_clock::now() < limit)
    std::this_thread::yield();
  ASSERT_EQ(holder->worker->fetched, 1);
  EXPECT_EQ(holder->suspends, 0);

  EXPECT_EQ(manager.ChangeSarvikDB(std::vector<std::string>{"\\SDMMC\\Maps\\Other.img"}), 0);
  EXPECT_EQ(holder->suspends, 1);
  // The second fetch happens on the worker's thread and may still be under way when ChangeSarvikDB
  // returns.
  while (holder->worker->fetched < 2 && std::chrono::steady_clock::now() < limit)
    std::this_thread::yield();
  EXPECT_EQ(holder->worker->fetched, 2);
  kxCDbHandle* mine = nullptr;
  ASSERT_EQ(ovnCHoldaneManager::GetDBHandle(&mine), 0);
  EXPECT_NE(holder->worker->handle, nullptr);
  EXPECT_NE(holder->worker->handle, mine);  // its own thread's, not the caller's
  ovnCHoldaneManager::ReleaseDBHandle(mine);
  // Its own handle goes back from its own thread at the end.
  holder->worker->stop = true;
  holder->worker->SendEvent(0);
  // The release is the last thing Run does, so its result is read only after the thread has ended.
  holder->worker->WaitForExit();
  EXPECT_EQ(holder->worker->released, 0);
}

// The ini now says 99, but without a Terminate in between Init answers with the 10 of the first
// start.
TEST_F(AppManager, SecondInitChangesNothing) {
  Start("[UDS_LIMITATIONS]\nWP_GC=10\n");
  WriteIni("[UDS_LIMITATIONS]\nWP_GC=99\n");
  EXPECT_EQ(10, manager.Init(kBrenloIniPath).WP_GC);
}

// Found when the start-up was first built: a store that did not open was
// deleted, losing every waypoint, route and track of the user.
TEST_F(AppManager, UnopenableStoreIsKeptAsBackupAndAFreshOneOpens) {
  // A block of one repeated byte stands where the store should be; its content also lets the test
  // recognise the backup.
  const std::string junk(4096, '\x5a');
  std::ofstream(m_root / "HDD" / "USER" / "Places.db", std::ios::binary) << junk;
  Start("");
  ASSERT_TRUE(ovnCManager::IsInitialized());
  EXPECT_EQ(junk, Read(m_root / "HDD" / "USER" / "Places.db.bak"));
  UdsContextPtr* store = ovnCHoldaneManager::GetUDSContext();
  ASSERT_NE(nullptr, store);
  ovnCHoldaneManager::ReleaseUDSContext(store);
  const auto m = brenlotest::LoggedMessages();
  EXPECT_TRUE(std::any_of(m.begin(), m.end(), [](const std::string& s) {
    return s.find("kept as \\HDD\\USER\\Places.db.bak") != std::string::npos;
  }));
  // A second failure keeps both earlier copies.
  manager.Terminate();
  // Overwrites the fresh store, so the next start fails to open it again. As Places.db.bak is
  // taken by then, the new copy becomes Places.db.bak1.
  std::ofstream(m_root / "HDD" / "USER" / "Places.db", std::ios::binary) << junk;
  Start("");
  EXPECT_EQ(junk, Read(m_root / "HDD" / "USER" / "Places.db.bak1"));
  EXPECT_EQ(junk, Read(m_root / "HDD" / "USER" / "Places.db.bak"));
}

// A fresh device has no user store: the first start writes the
// application's layout where [UDS] names it and the open makes an empty
// store, which keeps what is stored across a restart.
TEST_F(AppManager, FirstStartOnAnEmptyDeviceMakesAStoreThatKeepsAWaypoint) {
  // Removes the layout written by the fixture too, so the one found below can only come from the
  // start itself.
  fs::remove_all(m_root / "HDD" / "USER");
  Start("");
  ASSERT_TRUE(ovnCManager::IsInitialized());
  EXPECT_TRUE(fs::exists(m_root / "HDD" / "USER" / "Places.lay"));
  {
    UdsContextPtr* store = ovnCHoldaneManager::GetUDSContext();
    ASSERT_NE(nullptr, store);
    EXPECT_TRUE(ListWaypoints(*store).empty());
    {  // records go before their context
      WaypointDetails details;
      details.comment = u"trailhead";
      WaypointRecord wp;
      store->BeginTransOrThrow();
      // The position is in hundred-thousandths of a degree, longitude first: 4567890 is the
      // latitude 45.6789 read back after the restart.
      StoreNewWaypoint(details, *store, u"Lookout", {1234567, 4567890}, u"Flag, Blue", wp);
      store->CommitOrThrow();
    }
    ovnCHoldaneManager::ReleaseUDSContext(store);
  }
  const auto m = brenlotest::LoggedMessages();
  EXPECT_TRUE(std::any_of(m.begin(), m.end(), [](const std::string& s) {
    return s.find("layout written") != std::string::npos;
  }));
  ASSERT_EQ(0, manager.Terminate());
  // Kept to show that the second start leaves the layout's content as it was.
  const std::string layout = Read(m_root / "HDD" / "USER" / "Places.lay");

  Start("");
  ASSERT_TRUE(ovnCManager::IsInitialized());
  EXPECT_EQ(layout, Read(m_root / "HDD" / "USER" / "Places.lay"));
  UdsContextPtr* store = ovnCHoldaneManager::GetUDSContext();
  ASSERT_NE(nullptr, store);
  {
    // The list holds records of the store, so it lives in an inner scope that ends before the
    // store is released.
    const auto waypoints = ListWaypoints(*store);
    ASSERT_EQ(1u, waypoints.size());
    EXPECT_EQ(u"Lookout", waypoints[0].first);
    WaypointDetails read;
    ReadWaypointDetails(waypoints[0].second, read);
    EXPECT_EQ(u"trailhead", read.comment);
    EXPECT_NEAR(45.6789, read.latitude, 1e-9);
  }
  ovnCHoldaneManager::ReleaseUDSContext(store);
}

TEST_F(AppManager, StoreRecoveryAnswersOnlyForAnOpenFailureWithACatalog) {
  Start("");
  EXPECT_EQ(0, manager.OnOpenFailure(3, -1));
  manager.Terminate();
  // No store file to set aside: the start fails rather than losing anything.
  WriteIni("");
  // The manager is stopped at this point: WriteIni alone does not start it.
  EXPECT_EQ(0, manager.OnOpenFailure(1, -1));
}

TEST(AppHelpers, TrailingBackslashAndDecimals) {
  // The pairs are bound by value, so the function can change its string in place.
  for (auto [in, out] : {std::pair<std::u16string, std::u16string>{u"", u"\\"},
                         {u"\\HDD", u"\\HDD\\"},
                         {u"\\HDD\\", u"\\HDD\\"}}) {
    EnsureTrailingBackslash(in);
    EXPECT_EQ(out, in);
  }
  EXPECT_EQ(0, IniDecimal(""));
  EXPECT_EQ(-12, IniDecimal(" -12ab"));
  // Too large for 32 bits, so the result stops at the largest value instead of wrapping.
  EXPECT_EQ(INT32_MAX, IniDecimal("99999999999"));
  // The second number has to be below the first: 2 of 3 passes, 3 of 3 does not. A first number of
  // 0 allows nothing; it does not mean unlimited.
  EXPECT_TRUE(UdsLimits::Allows(3, 2));
  EXPECT_FALSE(UdsLimits::Allows(3, 3));
  EXPECT_FALSE(UdsLimits::Allows(0, 0));
}

TEST(AppHelpers, MediaRoot) {
  cetest::TempDeviceRoot root("mediaroot");
  // AppPaths is shared by the whole process, so the old root is put back at the end for the tests
  // that follow.
  const std::string saved = AppPaths::Instance()->mediaRoot;
  AppPaths::Instance()->mediaRoot = "";
  EXPECT_FALSE(IsMediaRootPresent());
  EXPECT_FALSE(IsOnMediaRoot(u"\\SDMMC\\Media\\a.jpg"));
  AppPaths::Instance()->mediaRoot = "\\SDMMC\\Media\\";
  // The root is named, but its folder does not exist yet.
  EXPECT_FALSE(IsMediaRootPresent());
  // CreateDirectoryW makes only the last folder of a path, so the parent comes first.
  CreateDirectoryW(u"\\SDMMC", nullptr);
  CreateDirectoryW(u"\\SDMMC\\Media", nullptr);
  EXPECT_TRUE(IsMediaRootPresent());
  struct Case {
    const char16_t* path;
    bool on;
  };
  // Only the text of the path counts, as none of these files is created. Case is ignored, and the
  // root's closing backslash belongs to the match: the bare "\\SDMMC\\Media" is not on the root,
  // with the backslash it is. Null is a valid argument, which the failure text has to allow for.
  for (const Case c : {Case{u"\\SDMMC\\Media\\a.jpg", true}, Case{u"\\sdmmc\\MEDIA\\b", true},
                       Case{u"\\SDMMC\\Media\\", true}, Case{u"\\SDMMC\\Media", false},
                       Case{u"\\SDMMC\\Medib\\a", false}, Case{u"", false}, Case{nullptr, false}})
    EXPECT_EQ(IsOnMediaRoot(c.path), c.on)
        << (c.path ? std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path))
                   : "null");
  AppPaths::Instance()->mediaRoot = saved;
}

}  // namespace

namespace {

// Fixes the byte layout of the request's serial form, then sends a record through it and back.
TEST(FrameData, ProviderRequestSerialForm) {
  ovnCLdpRequestData data(kLdpRequestDataId);
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  uint16_t tag = 0;
  ASSERT_EQ(data.GetSerialData(&bytes, &length, &tag), 0);
  EXPECT_EQ(length, 555u);
  EXPECT_TRUE(std::all_of(bytes, bytes + length, [](uint8_t b) { return b == 0; }));
  // GetSerialData hands over an array the caller has to delete, so it is freed before the pointer
  // is used again.
  delete[] bytes;

  // The engine's own record: the coordinates are doubles, the path's last
  // character is its end.
  ovnLdpRequest_t r;
  r.m_szPath[0] = u'\\';
  // Lies far behind the first character, so it only survives if the whole array is carried and not
  // just the text up to a first null.
  r.m_szPath[258] = u'z';
  r.m_nMode = 3;
  // Both coordinates are exact in binary, so they can be compared for equality after the round
  // trip.
  r.m_dLongitude = -7.25;
  r.m_dLatitude = 46.5;
  r.m_nValue16 = 2;
  // Four different bytes, so a wrong byte order would show.
  r.m_nValue32 = 0x01020304;
  r.m_nFlag = 1;
  data.SetRecord(r);
  ASSERT_EQ(data.GetSerialData(&bytes, &length, &tag), 0);
  ASSERT_EQ(length, 555u);
  // Path characters take two bytes each, which puts index 258 at offset 516.
  EXPECT_EQ(ce::get_le16(bytes + 516), u'z');
  EXPECT_EQ(ce::get_le32(bytes + 520), 3u);
  EXPECT_EQ(ce::get_le16(bytes + 548), 2u);
  // Follows the 16-bit value at 548 without padding and ends at 554, where the flag is the last of
  // the 555 bytes.
  EXPECT_EQ(ce::get_le32(bytes + 550), 0x01020304u);
  EXPECT_EQ(bytes[554], 1);
  ovnCLdpRequestData back(kLdpRequestDataId);
  ASSERT_EQ(back.SetSerialData(kLdpRequestDataId, bytes, length, tag), 0);
  ovnLdpRequest_t got;
  back.GetRecord(got);
  EXPECT_EQ(got.m_szPath[258], u'z');
  EXPECT_EQ(got.m_dLongitude, -7.25);
  EXPECT_EQ(got.m_dLatitude, 46.5);
  EXPECT_EQ(got.m_nValue16, 2);
  // A form one byte short is refused and the record kept.
  EXPECT_NE(back.SetSerialData(kLdpRequestDataId, bytes, length - 1, tag), 0);
  // Read again into the same variable, so a record changed by the refused call would show here.
  back.GetRecord(got);
  EXPECT_EQ(got.m_nFlag, 1);
  EXPECT_EQ(got.m_dLatitude, 46.5);
  delete[] bytes;

  // The one-byte record starts at 0, and its serial form is that byte alone.
  ovnCByteData stop(kNavInfoTrackStopId);
  ASSERT_EQ(stop.GetSerialData(&bytes, &length, &tag), 0);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(bytes[0], 0);
  delete[] bytes;
}

}  // namespace
