// Track points going into segment files through the provider, the writer
// killed at random points (inside a segment's write as often as between
// calls): at the next mount each segment holds every point whose write
// returned.
#include <cstdio>
#include <cstring>
#include <random>

#include <ce/error.h>

#include "cetest/killtest.h"
#include "lodeaccess/uda.h"
#include "lodeaccess/uda_backend.h"
#include "stow_test_util.h"

using namespace stowtest;

namespace {

// Round r writes key 100 + r, and each round recounts the keys of the rounds before it, so the
// test makes 1 + 2 + ... + 50 = 1275 counts.
constexpr int kKills = 50;
constexpr const char16_t* kVolume = u"\\Data\\store.uds";

// The helpers are static and keep nothing in the fixture: the writer and the checking side each
// mount with a guid and handles of their own.
class SegmentKillTest : public DeviceRootTest {
 protected:
  // Mounts the volume with the plug-in serving Trail; null guid on failure.
  static bool Mount(CEGUID& guid) {
    LPCWSTR names[] = {u"Trail"}, params[] = {u"bbox(2,3);distance(2,3)"};
    // Activation has to come before the mount, which is what binds the queued plug-in to the name.
    // names and params run in parallel, one entry each.
    if (!UdaActivateStorage(u"Stowvol.dll", params, names, 1)) return false;
    guid = CEGUID{};
    return UdaMountEx(nullptr, &guid, kVolume, nullptr, 4);
  }
  static CEOID CreateTrail(CEGUID& guid) {
    CEDBASEINFOEX info{};
    info.wVersion = CEDBASEINFOEX_VERSION;
    info.dwFlags = CEDB_VALIDNAME | CEDB_VALIDSORTSPEC;
    // Copies the five UTF-16 units without a terminator; the zeroed info supplies it.
    std::memcpy(info.szDbaseName, u"Trail", 10);
    info.wNumSortOrder = 1;
    info.rgSortSpecs[0].wVersion = SORTORDERSPECEX_VERSION;
    info.rgSortSpecs[0].wNumProps = 1;
    info.rgSortSpecs[0].rgPropID[0] = Pid(1, CEVT_I4);
    static const char16_t* names[] = {u"TSID", u"Lat", u"Lon", u"Alt", u"Speed", u"TimeStamp"};
    std::vector<CEPROPSPEC> specs(TrailProps().size());
    for (size_t i = 0; i < specs.size(); ++i) {
      specs[i].wVersion = CEPROPSPEC_VERSION;
      specs[i].propid = TrailProps()[i];
      specs[i].pwszPropName = const_cast<LPWSTR>(names[i]);
      specs[i].cchPropName = static_cast<DWORD>(std::char_traits<char16_t>::length(names[i]));
    }
    return UdaCreateDatabase(&guid, &info, static_cast<WORD>(specs.size()), specs.data());
  }
  // Trail in record mode, or in function mode m.
  static HANDLE OpenTrail(CEGUID& guid, HANDLE session, WORD mode = 0) {
    SORTORDERSPECEX sort{};
    sort.wVersion = SORTORDERSPECEX_VERSION;
    sort.wNumProps = 1;
    sort.rgPropID[0] = Pid(1, CEVT_I4);
    // Mode 2 gives 0xFF02. Record mode keeps the flags at 0.
    sort.wKeyFlags = static_cast<WORD>(mode ? 0xFF00 | mode : 0);
    CEOID oid = 0;
    return UdaOpenDatabase(session, &guid, &oid, u"Trail", &sort, 0, nullptr);
  }
  // Points in the segment of `key`, by the count function (mode 2).
  static uint32_t Count(CEGUID& guid, HANDLE counter, int32_t key) {
    CEPROPVAL k = I4(1, key);
    // No segment for the key counts as 0 points, so a lost segment fails the comparison in the
    // test instead of stopping it.
    if (!UdaSeekDatabase(counter, CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<DWORD_PTR>(&k), 1,
                         nullptr))
      return 0;
    WORD count = 0;
    LPBYTE buffer = nullptr;
    DWORD size = 0;
    // With a null buffer going in, the provider lends the memory, so it must go back through
    // UdaFreeRecordMemory with the provider's id.
    if (!UdaReadRecord(counter, 0, &count, nullptr, &buffer, &size, nullptr) || !buffer) return 0;
    // Value 0 is the key and value 1 the count, hence the check for more than one value.
    const uint32_t n = count > 1 ? reinterpret_cast<CEPROPVAL*>(buffer)[1].val.ulVal : 0;
    DWORD provider = 0;
    UdaGetProviderID(counter, &provider);
    UdaFreeRecordMemory(&guid, provider, buffer);
    return n;
  }
};

TEST_F(SegmentKillTest, WrittenPointsSurviveKillsAtRandomPoints) {
  {
    // Creation and a clean unmount finish before the first round, so no kill can hit them.
    CEGUID guid{};
    ASSERT_TRUE(Mount(guid)) << GetLastError();
    ASSERT_NE(0u, CreateTrail(guid));
    // A database of the volume itself, so that it mounts as emulated again.
    CEDBASEINFOEX info{};
    info.wVersion = CEDBASEINFOEX_VERSION;
    info.dwFlags = CEDB_VALIDNAME;
    std::memcpy(info.szDbaseName, u"Own", 6);
    CEPROPSPEC prop{};
    prop.wVersion = CEPROPSPEC_VERSION;
    prop.propid = Pid(1, CEVT_I4);
    prop.pwszPropName = const_cast<LPWSTR>(u"Id");
    prop.cchPropName = 2;
    ASSERT_NE(0u, UdaCreateDatabase(&guid, &info, 1, &prop));
    ASSERT_TRUE(UdaUnmount(&guid));
  }
  std::mt19937 rng(67);
  std::vector<uint32_t> written(kKills, 0);  // points each round's key got
  for (int round = 0; round < kKills; ++round) {
    const int32_t key = 100 + round;
    const cetest::KillRun run = cetest::RunAndKillAnywhere(rng, 8, 3000, [&](auto report) {
      CEGUID guid{};
      if (!Mount(guid)) {
        // The writer leaves by _exit with a code for the step that failed, 4 for the mount and 5
        // for the open.
        std::fprintf(stderr, "mount failed: %u\n", static_cast<unsigned>(GetLastError()));
        ::_exit(4);
      }
      HANDLE s = UdaCreateSession(&guid);
      HANDLE db = OpenTrail(guid, s);
      if (db == INVALID_HANDLE_VALUE) ::_exit(5);
      // The loop ends without closing or unmounting, so even a writer that gets through all 400
      // points leaves the volume open.
      for (int32_t i = 0; i < 400; ++i) {
        auto props =
            PointProps(key, {45 + i * 0.0001, 7, 100, 1, 1000u + static_cast<uint32_t>(i)});
        if (UdaWriteRecordProps(db, 0, static_cast<WORD>(props.size()), props.data()))
          report(i + 1);
      }
    });
    ASSERT_TRUE(cetest::EndedAsStopped(run)) << run.status;
    for (int32_t n : run.reported)
      written[round] = std::max(written[round], static_cast<uint32_t>(n));
    CEGUID guid{};
    ASSERT_TRUE(Mount(guid)) << "round " << round << ": " << GetLastError();
    HANDLE s = UdaCreateSession(&guid);
    HANDLE counter = OpenTrail(guid, s, 2);
    ASSERT_NE(INVALID_HANDLE_VALUE, counter);
    // At least, not equal: a kill between a write's return and its report leaves one point more
    // than reported, say 37 stored against 36 in written. Earlier keys are counted again because a
    // later kill or repair must not cost them points.
    for (int r = 0; r <= round; ++r)
      EXPECT_GE(Count(guid, counter, 100 + r), written[r]) << "round " << round << ", key " << r;
    UdaCloseHandle(counter);
    UdaCloseHandle(s);
    ASSERT_TRUE(UdaUnmount(&guid));
  }
}

}  // namespace
