// End to end through the library's entry points: open a store from a layout
// file, write waypoints in one transaction, find them by a query text with
// parameters, close, reopen and find them again; failed opens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/utf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "layoututil.h"
#include "oqlutil.h"
#include "ovnoqlquery.h"
#include "ovnudsapi.h"
#include "ovnudsopen.h"

namespace {

// The tests drive the public entry points against a directory of their own: SetUp writes the
// layout file, Params names the files, UDSOpen opens the store and Find runs a query and collects
// the names. The main test runs the same query before closing and after reopening, so the second
// answer has to come from what reached the volume. The other test checks what a failed open does
// to the caller's output pointer.
constexpr int32_t kWaypoint = 1001;

class UDSOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("udsopen_") + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Waypoint: Name (text, indexed), Lat, Lon (doubles), Time (32-bit).
    lw::Layout l;
    l.version = 17;
    l.name = u"Trips";
    l.tables = {{kWaypoint,
                 u"Waypoint",
                 {{u"Name", 1, 0, 31}, {u"Lat", 2, 0, 5}, {u"Lon", 3, 0, 5}, {u"Time", 4, 0, 3}},
                 {{{1}, u"IX_Waypoint_Name", 0, 1}, {{2}, u"IX_Waypoint_Lat", 0, 2}},
                 0,
                 0,
                 u"",
                 u""}};
    const std::vector<uint8_t> bytes = lw::Write(l);
    // The stream closes when SetUp returns, so the layout is complete on disk before a test body
    // opens the store.
    std::ofstream out(dir_ / "trips.lay", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Builds the paths in the fixture's members and points the parameters at them. It does not check
  // that the layout exists, which lets a test name a missing one; the volume path is the same
  // either way.
  ovnCUDSInit Params(const char16_t* layoutFile = u"trips.lay") {
    ovnCUDSInit p;
    const std::u16string base = ce::from_utf8(dir_.string()) + u"/";
    volume_ = base + u"trips.vol";
    layout_ = base + layoutFile;
    p.m_strVolumeFile = volume_.c_str();
    p.m_strLayoutFile = layout_.c_str();
    return p;
  }
  // Sets MinLat even when the text does not use it, as in the last query of the reopen test. Names
  // come back in rowset order, so callers that compare lists sort them first.
  std::vector<std::string> Find(ovnCUDSStore* s, const char16_t* text, double minLat) {
    ovnCUDSObjectPtr<ovnCOQLQuery> q(ovnCOQLQuery::Create());
    q->SetQueryText(text);
    ovnCUDSObjectPtr<ovnCOQLParameterMap> params;
    EXPECT_TRUE(q->GetParamMap(params.Receive()));
    params->SetParamValue(u"MinLat", VDouble(minLat));
    ovnCUDSObjectPtr<ovnCUDSRowset> rs;
    std::vector<std::string> names;
    EXPECT_EQ(s->GetContext()->OpenRowset(kWaypoint, q, rs.Receive()), 0);
    if (!rs) return names;
    int32_t st = rs->MoveFirst();
    for (; st == 0; st = rs->MoveNext()) {
      ovnCUDSRecordPtr r;
      EXPECT_EQ(rs->GetRecord(r.Receive()), 0);
      names.push_back(Narrow(r->GetField(1)->GetText()));
    }
    // The loop stops at any non-zero status; this check tells the normal end of the rows from an
    // error half way.
    EXPECT_EQ(st, UDS_S_NOMOREROWS);
    return names;
  }
  std::filesystem::path dir_;
  std::u16string volume_, layout_;
};

TEST_F(UDSOpenTest, WaypointsFoundByQueryTextBeforeAndAfterReopen) {
  ovnCUDSInit p = Params();
  ovnCUDSStore* raw = nullptr;
  ASSERT_EQ(UDSOpen(&p, &raw), 0);
  ovnCUDSObjectPtr<ovnCUDSStore> store;
  store.Attach(raw);
  {
    // All four waypoints share this transaction. It is committed and its scope left before the
    // first query runs.
    ovnCUDSLocalTrans trans(store->GetContext(), true);
    const struct {
      const char16_t* name;
      double lat, lon;
    } points[] = {{u"Harbour", 60.1, 24.9},
                  {u"Summit", 61.5, 23.1},
                  {u"Hut", 45.8, 6.9},
                  {u"Hamlet", 62.0, 25.0}};
    for (const auto& w : points) {
      ovnCUDSObject* made = nullptr;
      ASSERT_EQ(store->GetContext()->InternalCreateObject(kWaypoint, &made), 0);
      ovnCUDSRecordPtr r;
      r.Attach(static_cast<ovnCUDSRecord*>(made));
      ASSERT_TRUE(r->SetField(1, VText(w.name)));
      ASSERT_TRUE(r->SetField(2, VDouble(w.lat)));
      ASSERT_TRUE(r->SetField(3, VDouble(w.lon)));
      ASSERT_TRUE(r->SetField(4, VInt(1000)));
      ASSERT_EQ(r->Write(), 0);
    }
    ASSERT_EQ(trans.End(true), 0);
  }
  // Both conditions matter: with MinLat 50, Hut (45.8) passes the name pattern but fails on
  // latitude, while Summit (61.5) passes on latitude but fails the pattern. Harbour and Hamlet
  // remain.
  const char16_t* text = u"Name LIKE 'H%' && Lat > @MinLat";
  const std::vector<std::string> expected = {"Hamlet", "Harbour"};
  auto found = Find(store, text, 50.0);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  // The store is closed and its pointer released before the volume is opened again with the same
  // parameters.
  store->Close();
  store.Release();

  ASSERT_EQ(UDSOpen(&p, &raw), 0);
  store.Attach(raw);
  found = Find(store, text, 50.0);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  // Checks both bounds on stored values: Summit at exactly 61.5 is included and Hamlet at exactly
  // 62 is not. A strict lower bound would find none, an inclusive upper one two.
  EXPECT_EQ(Find(store, u"Lat >= 61.5 && Lat < 62", 0).size(), 1u);
  store->Close();
}

TEST_F(UDSOpenTest, FailedOpenLeavesTheCallersPointerAlone) {
  ovnCUDSInit p = Params(u"missing.lay");
  // The made-up address is only compared, never followed. Being non-null, it also reveals an open
  // that sets the pointer to null on failure.
  ovnCUDSStore* sentinel = reinterpret_cast<ovnCUDSStore*>(0x1234);
  ovnCUDSStore* out = sentinel;
  EXPECT_LT(UDSOpen(&p, &out), 0);
  EXPECT_EQ(out, sentinel);
  EXPECT_EQ(UDSOpen(nullptr, &out), UDS_E_INVALIDARG);
  EXPECT_EQ(out, sentinel);
}

}  // namespace
