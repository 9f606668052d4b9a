// The device's user store reached over the link from a PC process: its
// folder and names asked of the device, written and read as typed objects,
// over the socket pair and over the USB cable bridge's frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/files.h>
#include <ce/utf.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <uds/test/userlayout.h>

#include "../../../remoteserver/tests/apiholder.h"
#include "../../../remoteserver/tests/devicelink.h"
#include "udsmodel/udsstore.h"

namespace fs = std::filesystem;

namespace {

std::string Narrow(const ovnstring_t& s) { return s.c_str() ? ce::to_utf8(s.c_str()) : ""; }

class DeviceStore : public ::testing::TestWithParam<farhandtest::Carrier> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    root_ = fs::temp_directory_path() / ("udsdevice_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(root_);
    ASSERT_TRUE(lw::WriteUserLayout(root_ / "HDD" / "USER", "uds.bin"));
    if (name.find("LongSchemaName") != std::string::npos) {
      // A layout name longer than the 256-byte answer the PC takes.
      fs::create_directories(root_ / "HDD" / "App");
      std::ofstream(root_ / "HDD" / "App" / "RlxSettings.ini")
          << "[UDS]\nShemaName = " << std::string(200, 'x') << "\n";
    }
    ASSERT_TRUE(link_.Start(root_.string()));
    api_ = farhandtest::ConnectRemoteApi();
    ASSERT_NE(nullptr, api_);
  }
  void TearDown() override {
    farhandtest::ReleaseRemoteApi(api_);
    EXPECT_NE(0xFFFFFFFFu, link_.Stop(20000)) << "the device process did not end";
    fs::remove_all(root_);
  }
  ovnCRemoteAPI* Api() const { return static_cast<ovnCRemoteAPI*>(api_); }

  fs::path root_;
  farhandtest::DeviceLink link_{GetParam()};
  void* api_ = nullptr;
};

TEST_P(DeviceStore, WaypointsWrittenHereAreTheDevices) {
  {
    ovnCUdsStore store;
    store.OpenDevice(Api(), 0, 0, u"");
    ASSERT_TRUE(store.IsOpened());
    for (const char16_t* name : {u"Harbour", u"Summit"}) {
      auto point = store.CreateOrThrow<ovnCUdsGeoPoint>();
      point.SetPositionOrThrow(60.25, 24.5);
      auto wp = store.CreateOrThrow<ovnCUdsWayPoint>();
      ASSERT_TRUE(wp.Name().Set(name));
      wp.Position().SetOrThrow(point);
      wp.WriteOrThrow();
    }
    store.Close();
  }
  // The volume is the device's file.
  EXPECT_TRUE(fs::exists(root_ / "HDD" / "USER" / "user1.uds"));
  ovnCUdsStore again;
  again.OpenDevice(Api(), 0, 0, u"");
  std::vector<std::string> names;
  {
    // Collections and objects go before their store closes.
    auto all = again.GetWayPoints();
    while (all.MoveNextOrThrow()) {
      auto wp = all.GetCurrentOrThrow();
      names.push_back(Narrow(wp.Name().Get()));
      EXPECT_EQ(24.5, wp.Position().Get().Longitude().Get());
    }
  }
  EXPECT_EQ((std::vector<std::string>{"Harbour", "Summit"}), names);
  again.Close();
}

TEST_P(DeviceStore, NoRemoteObjectFailsBeforeAnyOpen) {
  ovnCUdsStore store;
  try {
    store.OpenDevice(nullptr, 0, 0, u"");
    FAIL();
  } catch (const ovnCUDSException& e) {
    EXPECT_EQ(UDS_E_INTERNAL, e.GetStatus());
  }
  EXPECT_FALSE(store.IsOpened());
}

TEST_P(DeviceStore, LongSchemaNameFailsBeforeAnyOpen) {
  ovnCUdsStore store;
  try {
    store.OpenDevice(Api(), 0, 0, u"");
    FAIL();
  } catch (const ovnCUDSException& e) {
    EXPECT_EQ(UDS_E_INTERNAL, e.GetStatus());
  }
  EXPECT_FALSE(store.IsOpened());
  EXPECT_FALSE(fs::exists(root_ / "HDD" / "USER" / "user1.uds"));
}

INSTANTIATE_TEST_SUITE_P(Carriers, DeviceStore,
                         ::testing::Values(farhandtest::Carrier::SocketPair,
                                           farhandtest::Carrier::Frames));

}  // namespace
