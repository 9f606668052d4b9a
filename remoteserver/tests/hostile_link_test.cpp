// A PC trying to reach past the device over the link: a volume whose path
// is a link out of the device root, the platform alias asked for the device
// process's other functions, and an answer longer than a reply.
#include <ce/bytes.h>
#include <ce/process.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "devicelink.h"
#include "devicewait.h"
#include "remote/remoteapi.h"

namespace fs = std::filesystem;

namespace {

class HostileLink : public ::testing::TestWithParam<farhandtest::Carrier> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    base_ = fs::path(::testing::TempDir()) /
            ("farhand_hostile_" + std::to_string(GetCurrentProcessId()) + "_" + name);
    fs::remove_all(base_);
    root_ = base_ / "root";
    fs::create_directories(root_ / "HDD" / "USER");
    fs::create_directories(base_ / "outside");
  }
  void TearDown() override {
    if (api_) api_->Downcount();
    api_ = nullptr;
    if (link_.Process()) {
      EXPECT_NE(0xFFFFFFFFu, link_.Stop(20000)) << "the device process did not end";
    }
    fs::remove_all(base_);
  }
  void Start() {
    ASSERT_TRUE(link_.Start(root_.string()));
    api_ = ovnCRemoteAPIFx::Create();
    ASSERT_NE(nullptr, api_);
    api_->Upcount();
    const DWORD start = GetTickCount();
    HRESULT hr = E_FAIL;
    while (hr != S_OK && GetTickCount() - start < 60000) hr = api_->Connect();
    ASSERT_EQ(S_OK, hr);
    ASSERT_TRUE(farhandtest::WaitForDevice(api_));
  }

  fs::path base_, root_;
  farhandtest::DeviceLink link_{GetParam()};
  ovnCRemoteAPI* api_ = nullptr;
};

// The emulation handed the volume's path to SQLite's own resolution, which
// followed the link and made the volume at its target outside the root.
TEST_P(HostileLink, AVolumeAtADanglingLinkMakesNothingOutsideTheRoot) {
  const fs::path target = base_ / "outside" / "made.vol";
  fs::create_symlink(target, root_ / "HDD" / "USER" / "dangle.vol");
  Start();
  CEGUID guid{};
  if (api_->UdaMount(&guid, u"\\HDD\\USER\\dangle.vol", nullptr, 4)) {
    ADD_FAILURE() << "a link mounted as a volume";
    CEDBASEINFOEX info{};
    info.wVersion = CEDBASEINFOEX_VERSION;
    info.dwFlags = CEDB_VALIDNAME;
    std::memcpy(info.szDbaseName, u"Log", 8);
    CEPROPSPEC column{};
    column.wVersion = CEPROPSPEC_VERSION;
    column.propid = (1u << 16) | CEVT_I4;
    column.pwszPropName = const_cast<LPWSTR>(u"A");
    column.cchPropName = 1;
    api_->UdaCreateDatabase(&guid, &info, 1, &column);
    api_->UdaUnmount(&guid);
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_empty(base_ / "outside"));
  EXPECT_TRUE(fs::is_symlink(root_ / "HDD" / "USER" / "dangle.vol"));
}

// The alias opened the device process itself: getpid answered, exit ended it.
TEST_P(HostileLink, ThePlatformAliasAndLongAnswersAnswerErrorsOverTheLink) {
  Start();
  for (const char16_t* function : {u"getpid", u"exit", u"abort"}) {
    BYTE* out = nullptr;
    DWORD size = 0;
    EXPECT_EQ(E_FAIL, api_->InvokeFunction(u"coredll.dll", function, 0, nullptr, &size, &out));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), api_->GetLastCallError());
    EXPECT_EQ(nullptr, out);
  }
  BYTE want[4];
  ce::put_le32(want, 200000);
  BYTE* out = nullptr;
  DWORD size = 0;
  EXPECT_EQ(E_FAIL, api_->InvokeFunction(u"BigReply.dll", u"Answer", 4, want, &size, &out));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), api_->GetLastCallError());
  EXPECT_EQ(0u, size);
  delete[] out;
  // The device still answers.
  EXPECT_NE(0xFFFFFFFFu, api_->GetFileAttributes(u"\\HDD"));
}

INSTANTIATE_TEST_SUITE_P(Carriers, HostileLink,
                         ::testing::Values(farhandtest::Carrier::SocketPair,
                                           farhandtest::Carrier::Frames),
                         ::testing::PrintToStringParamName());

}  // namespace
