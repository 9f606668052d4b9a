// The object store opened on the device's user database from this side:
// the layout is read on the device ("REMOTE:"), the volume is mounted
// through the link, and records written and found here are the device's.
// Opened once through an open remote API object and once through the
// connection texts, over the socket pair and over frames.
#include <ce/utf.h>
#include <gtest/gtest.h>
#include <uds/test/layoutwriter.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apiholder.h"
#include "devicelink.h"
#include "ovnoqlquery.h"
#include "ovnudsapi.h"
#include "ovnudsopen.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kWaypoint = 1001;

ovnCStdVariant Text(const char16_t* t) {
  ovnCStdVariant x;
  x.VariantSetString(t, true);
  return x;
}
ovnCStdVariant Number(double v) {
  ovnCStdVariant x;
  x.VariantSetDouble(v);
  return x;
}

class RemoteStore : public ::testing::TestWithParam<farhandtest::Carrier> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    root_ = fs::path(::testing::TempDir()) /
            ("remotestore_" + std::to_string(GetCurrentProcessId()) + "_" + name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "HDD" / "USER");
    lw::Layout l;
    l.name = u"Trips";
    l.tables = {{kWaypoint,
                 u"Waypoint",
                 {{u"Name", 1, 0, 31}, {u"Lat", 2, 0, 5}},
                 {{{1}, u"IX_Waypoint_Name", 0, 1}}}};
    const std::vector<uint8_t> bytes = lw::Write(l);
    std::ofstream(root_ / "HDD" / "USER" / "uds.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(link_.Start(root_.string()));
  }
  void TearDown() override {
    farhandtest::ReleaseRemoteApi(api_);
    api_ = nullptr;
    EXPECT_NE(0xFFFFFFFFu, link_.Stop(20000)) << "the device process did not end";
    fs::remove_all(root_);
  }
  // The device store's open description.
  static ovnCUDSInit DeviceStore() {
    ovnCUDSInit p;
    p.m_strVolumeFile = u"\\HDD\\USER\\user1.uds";
    p.m_strLayoutFile = u"REMOTE:\\HDD\\USER\\uds.bin";
    p.m_bConnect = true;
    return p;
  }
  void ConnectApi() {
    api_ = farhandtest::ConnectRemoteApi();
    ASSERT_NE(nullptr, api_);
  }
  static std::vector<std::u16string> Find(ovnCUDSStore* s, const char16_t* text) {
    ovnCUDSObjectPtr<ovnCOQLQuery> q(ovnCOQLQuery::Create());
    q->SetQueryText(text);
    ovnCUDSObjectPtr<ovnCUDSRowset> rs;
    std::vector<std::u16string> names;
    EXPECT_EQ(0, s->GetContext()->OpenRowset(kWaypoint, q, rs.Receive()));
    if (!rs) return names;
    int32_t st = rs->MoveFirst();
    for (; st == 0; st = rs->MoveNext()) {
      ovnCUDSRecordPtr r;
      EXPECT_EQ(0, rs->GetRecord(r.Receive()));
      names.push_back(r->GetField(1)->GetText());
    }
    EXPECT_EQ(UDS_S_NOMOREROWS, st);
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
  farhandtest::DeviceLink link_{GetParam()};
  void* api_ = nullptr;
};

TEST_P(RemoteStore, RecordsWrittenHereAreTheDevicesAndFoundAgain) {
  ConnectApi();
  ovnCUDSInit p = DeviceStore();
  p.m_pLinkObject = api_;
  ovnCUDSStore* raw = nullptr;
  ASSERT_EQ(0, UDSOpen(&p, &raw));
  ovnCUDSObjectPtr<ovnCUDSStore> store;
  store.Attach(raw);
  {
    ovnCUDSLocalTrans trans(store->GetContext(), true);
    const struct {
      const char16_t* name;
      double lat;
    } points[] = {{u"Harbour", 60.1}, {u"Summit", 61.5}, {u"Hut", 45.8}};
    for (const auto& w : points) {
      ovnCUDSObject* made = nullptr;
      ASSERT_EQ(0, store->GetContext()->InternalCreateObject(kWaypoint, &made));
      ovnCUDSRecordPtr r;
      r.Attach(static_cast<ovnCUDSRecord*>(made));
      ASSERT_TRUE(r->SetField(1, Text(w.name)));
      ASSERT_TRUE(r->SetField(2, Number(w.lat)));
      ASSERT_EQ(0, r->Write());
    }
    ASSERT_EQ(0, trans.End(true));
  }
  const std::vector<std::u16string> harbour = {u"Harbour", u"Hut"};
  EXPECT_EQ(harbour, Find(store, u"Name LIKE 'H%'"));
  store->Close();
  store.Release();
  // The volume is the device's file, not one of this process.
  EXPECT_TRUE(fs::exists(root_ / "HDD" / "USER" / "user1.uds"));

  // Again through the connection texts alone.
  ovnCUDSInit q = DeviceStore();
  q.m_strConnection2 = u"USBKSD";
  ASSERT_EQ(0, UDSOpen(&q, &raw));
  store.Attach(raw);
  EXPECT_EQ(harbour, Find(store, u"Name LIKE 'H%'"));
  EXPECT_EQ(std::vector<std::u16string>{u"Summit"}, Find(store, u"Lat > 61"));
  store->Close();
  store.Release();

  // A layout the device does not have: the open fails, nothing is kept.
  ovnCUDSInit missing = DeviceStore();
  missing.m_pLinkObject = api_;
  missing.m_strLayoutFile = u"REMOTE:\\HDD\\USER\\none.bin";
  ovnCUDSStore* untouched = nullptr;
  EXPECT_EQ(UDS_E_LAYOUTNOTFOUND, UDSOpen(&missing, &untouched));
  EXPECT_EQ(nullptr, untouched);
}

INSTANTIATE_TEST_SUITE_P(Carriers, RemoteStore,
                         ::testing::Values(farhandtest::Carrier::SocketPair,
                                           farhandtest::Carrier::Frames),
                         ::testing::PrintToStringParamName());

}  // namespace
