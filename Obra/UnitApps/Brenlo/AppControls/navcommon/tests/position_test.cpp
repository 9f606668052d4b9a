// The position keeper and the current position, with the real
// saved-settings component and a provider stand-in publishing positions.
#include "navcommon/position.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "ce/clock.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "navengine.h"

namespace {

// The fix most tests here publish. Stored and requested values are mostly compared with EXPECT_EQ,
// so the doubles must pass through settings and requests unrounded.
constexpr double kLon = 7.4474, kLat = 46.948, kAlt = 540.25;

// Packs the local time as it stands, with no zone conversion, so that it can be compared with the
// time the keeper stores.
FILETIME LocalFileTime() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  FILETIME ft{};
  SystemTimeToFileTime(&st, &ft);
  return ft;
}

// Joins both halves into one number so that times can be ordered. The cast must come before the
// shift, since shifting a 32-bit value by 32 is undefined.
uint64_t Ticks(const FILETIME& t) {
  return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// Reads a stored blob back as a triple. A wrong size is reported but not fatal, and the bytes are
// then left unread, so the caller gets the triple as it was constructed.
PositionTriple TripleOf(const std::vector<uint8_t>& bytes) {
  PositionTriple t;
  EXPECT_EQ(bytes.size(), sizeof t);
  if (bytes.size() == sizeof t) std::memcpy(&t, bytes.data(), sizeof t);
  return t;
}

// Each test starts the engine itself, because some need a provider and some do not. The position
// cache and the custom-position switch outlive a test, so they are reset around each one.
class PositionKeeper : public ::testing::Test {
 protected:
  void SetUp() override {
    PositionCache().Store(ovnPositionData_t{});  // as in a fresh process
    SetCustomPositionOn(false);
  }
  void TearDown() override {
    // The keeper goes first: its Stop may still store the last valid fix, and that needs the
    // settings component running.
    CPositionKeeper::Stop();
    m_engine.Stop();
    SetCustomPositionOn(false);
  }
  // The stores of the two position settings, as (ID, write mode) pairs.
  std::vector<std::pair<ovnDataID_t, uint32_t>> PositionStores() {
    // Needs a running engine, as Settings() is null after Stop.
    std::vector<std::pair<ovnDataID_t, uint32_t>> out;
    for (const auto& s : m_engine.Settings()->Stores())
      if (s.id == kSavedLastPosition || s.id == kSavedLastPositionTime)
        out.emplace_back(s.id, s.writeMode);
    return out;
  }

  // Declared before the engine so that it is destroyed after it; the settings file's directory
  // must outlast the component that writes it.
  cetest::TempDeviceRoot m_root{"navposition"};
  navtest::Engine m_engine;
};

TEST_F(PositionKeeper, FirstValidFixThenEveryFifteenthIsStoredAndEveryThreeHundredthFlagged) {
  m_engine.Start(true);
  CPositionKeeper::Start();
  navtest::FakeProvider* gps = m_engine.Provider();
  // The stored local time is the clock's at the fix; the engine's threads
  // are stopped only after the virtual clock is gone (their exits wait on
  // it).
  ce::VirtualClockScope clock(1000);
  // The third field is the day of the week, which SetLocalTime ignores, so 0 need not match the
  // date.
  SYSTEMTIME st{2026, 7, 0, 14, 9, 30, 5, 0};
  SetLocalTime(&st);
  // Fixes that are not valid are neither counted nor stored.
  gps->Publish(1.0, 2.0, 3.0, OVN_FIX_STATE_NONE);
  gps->Publish(1.0, 2.0, 3.0, OVN_FIX_STATE_LOST);
  EXPECT_TRUE(PositionStores().empty());
  gps->Publish(kLon, kLat, kAlt, OVN_FIX_STATE_VALID);
  // Publish delivers in this thread and the journal notes a store as it is requested, so there is
  // nothing to wait for. The position comes first, then its time.
  const auto first = m_engine.Settings()->Stores();
  ASSERT_EQ(first.size(), 2u);
  const PositionTriple stored = TripleOf(first[0].value);
  EXPECT_EQ(stored.longitude, kLon);
  EXPECT_EQ(stored.latitude, kLat);
  EXPECT_EQ(stored.altitude, kAlt);
  FILETIME when;
  ASSERT_EQ(first[1].value.size(), sizeof when);
  std::memcpy(&when, first[1].value.data(), sizeof when);
  // Exact equality holds only if the clock has not moved since the fix, hence the virtual clock.
  const FILETIME now = LocalFileTime();
  EXPECT_EQ(when.dwLowDateTime, now.dwLowDateTime);
  EXPECT_EQ(when.dwHighDateTime, now.dwHighDateTime);

  // With the fix above this makes 301 valid ones. Each has its own latitude, so the last check can
  // tell which fix was stored.
  for (int i = 1; i < 301; ++i) gps->Publish(kLon, kLat + i * 1e-5, kAlt, OVN_FIX_STATE_VALID);
  EXPECT_EQ(CPositionKeeper::Instance()->ValidFixes(), 301u);
  // Stored on valid fixes 1, 16, 31 ... 301: 21 pairs; the time carries the
  // flag on the 1st and the 301st only; the position never.
  const auto stores = PositionStores();
  ASSERT_EQ(stores.size(), 42u);
  for (size_t k = 0; k < stores.size(); k += 2) {
    SCOPED_TRACE(k / 2);
    EXPECT_EQ(stores[k], std::make_pair(kSavedLastPosition, 0u));
    // k / 2 is the pair's number, and pair n belongs to valid fix 1 + 15n: pair 20 is fix 301,
    // three hundred after the first.
    const uint32_t flag = (k / 2 == 0 || k / 2 == 20) ? 1u : 0u;
    EXPECT_EQ(stores[k + 1], std::make_pair(kSavedLastPositionTime, flag));
  }
  const PositionTriple last = TripleOf(m_engine.Settings()->Stores().back().id == kSavedLastPosition
                                           ? m_engine.Settings()->Stores().back().value
                                           : m_engine.Settings()->Stores().end()[-2].value);
  EXPECT_DOUBLE_EQ(last.latitude, kLat + 300 * 1e-5);
}

TEST_F(PositionKeeper, RestartWithoutFixHandsTheSavedPositionToTheProvider) {
  m_engine.Start(true);
  CPositionKeeper::Start();
  m_engine.Provider()->Publish(kLon, kLat, kAlt, OVN_FIX_STATE_VALID);
  CPositionKeeper::Stop();
  // The store is carried out on the component's thread; stopping the engine before it is readable
  // could leave the file without it.
  ASSERT_TRUE(navtest::WaitFor([] {
    PositionTriple p;
    return ReadSavedPosition(&p, kSavedLastPosition, 0);
  }));
  m_engine.Stop();  // the settings file is written at exit

  // Clears the first run's fix, so that the position can come from nowhere but the settings file.
  PositionCache().Store(ovnPositionData_t{});
  m_engine.Start(true);
  PositionTriple kept;
  ASSERT_TRUE(ReadSavedPosition(&kept, kSavedLastPosition, 0));
  CPositionKeeper::Start();
  const auto requests = m_engine.Provider()->Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The whole action list is compared, so any other request to the provider would fail here too.
  EXPECT_EQ(m_engine.Provider()->Actions(), std::vector<ovnDataID_t>{LDP_SET_POSITION_ID});
  EXPECT_EQ(requests[0].m_dLongitude, kLon);
  EXPECT_EQ(requests[0].m_dLatitude, kLat);
  EXPECT_EQ(requests[0].m_dAltitude, kAlt);
  EXPECT_EQ(requests[0].m_nMode, 0);
  EXPECT_EQ(requests[0].m_szPath[0], 0);
}

// Found on a drive that ended before the program did: the receiver fell
// silent, the fix went stale and the keeper's last store at the end was
// skipped, so the next start lost the drive's last position.
TEST_F(PositionKeeper, AtTheEndTheLastValidFixIsStoredThoughItHasGoneStale) {
  m_engine.Start(true);
  CPositionKeeper::Start();
  navtest::FakeProvider* gps = m_engine.Provider();
  gps->Publish(kLon, kLat, kAlt, OVN_FIX_STATE_VALID);
  // The second valid fix falls between two regular stores (1 and 16), so its latitude can reach
  // the settings only through the store at Stop.
  gps->Publish(kLon, kLat + 1e-4, kAlt, OVN_FIX_STATE_VALID);
  // The zeros of a lost fix must not replace the last valid position.
  gps->Publish(0.0, 0.0, 0.0, OVN_FIX_STATE_LOST);
  const size_t before = PositionStores().size();
  CPositionKeeper::Stop();
  const auto stores = PositionStores();
  ASSERT_EQ(stores.size(), before + 2);
  EXPECT_EQ(stores.end()[-2], std::make_pair(kSavedLastPosition, 0u));
  // The closing store flags the time although the count is nowhere near 301.
  EXPECT_EQ(stores.back(), std::make_pair(kSavedLastPositionTime, 1u));
  const auto& all = m_engine.Settings()->Stores();
  const PositionTriple last =
      TripleOf(all.back().id == kSavedLastPosition ? all.back().value : all.end()[-2].value);
  EXPECT_DOUBLE_EQ(last.latitude, kLat + 1e-4);
  EXPECT_DOUBLE_EQ(last.longitude, kLon);
}

TEST_F(PositionKeeper, NoProviderNoSavedPositionNoRequest) {
  // A provider is running, but the fresh device root holds no saved position to hand to it.
  m_engine.Start(true);
  CPositionKeeper::Start();
  EXPECT_TRUE(m_engine.Provider()->Requests().empty());
  // Destroying the keeper without a valid fix stores nothing.
  CPositionKeeper::Stop();
  EXPECT_TRUE(PositionStores().empty());
}

// The cases fix the order of choice. A valid fix wins even with custom on and a position saved,
// and carries the present time. Without a fix, custom on takes the saved position, or the default
// if none is saved, while custom off returns the cache as it is.
TEST_F(PositionKeeper, CurrentPositionByModeFixAndSavedSettings) {
  m_engine.Start(false);
  const FILETIME now{0, 0};  // "now": between the reads before and after
  const PositionTriple saved{-3.5, 52.25, 11.0};
  // The high half must not be zero, because zero there marks a case that expects the present time.
  const FILETIME savedTime{0x11223344u, 0x01D00000u};
  struct Case {
    const char* legend;
    bool custom;
    int32_t fix;
    bool savePosition, saveTime;
    PositionTriple want;
    FILETIME wantTime;
  } cases[] = {
      {"custom on, no fix, nothing saved: the default", true, 0, false, false, kDefaultPosition,
       now},
      {"custom off, no fix: the cache's zero triple, not the saved",
       false,
       0,
       true,
       true,
       {0.0, 0.0, 0.0},
       now},
      {"custom on, no fix, saved position without time", true, 0, true, false, saved, now},
      {"custom on, no fix, saved position and time", true, 0, true, true, saved, savedTime},
      {"custom on, a valid fix wins", true, 1, true, true, {kLon, kLat, kAlt}, now},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    m_engine.Stop();
    {
      // A new root for each case keeps one case's saved records out of the next; the engine is
      // stopped before the root goes.
      cetest::TempDeviceRoot fresh{"navcurrent"};
      m_engine.Start(false);
      if (c.savePosition) {
        ASSERT_TRUE(StoreSavedRecord(saved, kSavedLastPosition, 0, 0));
      }
      if (c.saveTime) {
        ASSERT_TRUE(StoreSavedRecord(savedTime, kSavedLastPositionTime, 0, 0));
      }
      // Waits until both records read as the case wants them, present or absent. Where nothing is
      // saved this holds at once.
      ASSERT_TRUE(navtest::WaitFor([&] {
        PositionTriple p;
        FILETIME t;
        return ReadSavedPosition(&p, kSavedLastPosition, 0) == c.savePosition &&
               ReadSavedRecord(&t, kSavedLastPositionTime, 0) == c.saveTime;
      }));
      ovnPositionData_t cached;
      cached.m_dLongitude = c.fix ? kLon : 0.0;
      cached.m_dLatitude = c.fix ? kLat : 0.0;
      cached.m_dAltitude = c.fix ? kAlt : 0.0;
      cached.m_nFixState = c.fix;
      PositionCache().Store(cached);
      SetCustomPositionOn(c.custom);
      PositionTriple p;
      FILETIME t;
      const uint64_t before = Ticks(LocalFileTime());
      // Succeeds in every case, even when only the default is left to return.
      EXPECT_TRUE(GetCurrentPosition(&p, &t));
      const uint64_t after = Ticks(LocalFileTime());
      EXPECT_EQ(p.longitude, c.want.longitude);
      EXPECT_EQ(p.latitude, c.want.latitude);
      EXPECT_EQ(p.altitude, c.want.altitude);
      if (c.wantTime.dwHighDateTime == 0) {
        EXPECT_GE(Ticks(t), before);
        EXPECT_LE(Ticks(t), after);
      } else {
        EXPECT_EQ(Ticks(t), Ticks(c.wantTime));
      }
      m_engine.Stop();
    }
  }
}

TEST_F(PositionKeeper, CurrentOrDefaultIsTheLastValidFixElseTheDefault) {
  m_engine.Start(true);
  // Values unlike the default, so an output left untouched would show.
  PositionTriple p{1, 2, 3};
  GetCurrentOrDefaultPosition(&p);  // no keeper
  EXPECT_DOUBLE_EQ(p.longitude, kDefaultPosition.longitude);
  CPositionKeeper::Start();
  navtest::FakeProvider* gps = m_engine.Provider();
  // Real coordinates with a lost state do not count as a fix.
  gps->Publish(kLon, kLat, kAlt, OVN_FIX_STATE_LOST);
  GetCurrentOrDefaultPosition(&p);
  EXPECT_DOUBLE_EQ(p.latitude, kDefaultPosition.latitude);
  gps->Publish(kLon, kLat, kAlt, OVN_FIX_STATE_VALID);
  gps->Publish(0.0, 0.0, 0.0, OVN_FIX_STATE_LOST);
  GetCurrentOrDefaultPosition(&p);
  EXPECT_DOUBLE_EQ(p.longitude, kLon);
  EXPECT_DOUBLE_EQ(p.latitude, kLat);
}

// A map unit is 1e-5 degree, and a half goes towards positive infinity, not away from zero:
// -0.000015 is -1.5 units and gives -1, -0.000005 gives 0. The computed double decides, not the
// decimal text: 1.234565 looks like a half but gives 123456.
TEST(RoundToMapUnit, HalvesRoundUpward) {
  struct Case {
    double degrees;
    int32_t units;
  } cases[] = {
      {0.000005, 1},  {-0.000005, 0},          {-0.000015, -1},     {1.234565, 123456},
      {0.0, 0},       {-115.16396, -11516396}, {36.12993, 3612993}, {179.999994, 17999999},
      {-0.000004, 0}, {2.0, 200000},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundToMapUnit(c.degrees), c.units) << c.degrees;
  PositionCache().Store(ovnPositionData_t{});
  ovnPositionData_t fix;
  fix.m_dLongitude = -115.16396;
  fix.m_dLatitude = 36.12993;
  fix.m_nFixState = OVN_FIX_STATE_VALID;
  PositionCache().Store(fix);
  kxPosition_t map(0, 0);
  GetCurrentMapPosition(&map);
  EXPECT_EQ(map, kxPosition_t(-11516396, 3612993));
  // This test has no fixture to clear the cache, so it leaves it empty itself.
  PositionCache().Store(ovnPositionData_t{});
}

// The keeper's members were written by the provider's thread without a
// lock; fixes delivered from two threads at once lose no count now.
TEST_F(PositionKeeper, FixesFromTwoThreadsAreAllCounted) {
  m_engine.Start(true);
  CPositionKeeper::Start();
  auto deliver = [] {
    // Each thread has its own data object, so the two share just the keeper.
    ovnCData<ovnPositionData_t> data(LDP_POSITION_DATA_ID);
    ovnPositionData_t p;
    p.m_dLongitude = kLon;
    p.m_dLatitude = kLat;
    p.m_nFixState = OVN_FIX_STATE_VALID;
    data.Store(p);
    ovnConsumerCallback_t cb =
        CPositionKeeper::Instance()->GetConsumerCallback(LDP_POSITION_DATA_ID);
    // Calls the keeper's callback directly, as a provider's thread would. Two threads of 1500 make
    // 3000; one lost increment would leave fewer.
    for (int i = 0; i < 1500; ++i)
      cb(CPositionKeeper::Instance(), nullptr, LDP_POSITION_DATA_ID, &data);
  };
  std::thread a(deliver), b(deliver);
  a.join();
  b.join();
  EXPECT_EQ(CPositionKeeper::Instance()->ValidFixes(), 3000u);
  // An ID the keeper does not follow gets no callback.
  EXPECT_EQ(CPositionKeeper::Instance()->GetConsumerCallback(0x02000003u), nullptr);
}

}  // namespace
