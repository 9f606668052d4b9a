// The device manager over plugged cables: the list at start, arrivals and
// removals reaching listeners (one added twice is called twice), the
// iteration, lookups by path, and devices whose paths lack a part.
#include <gtest/gtest.h>

#include <cctype>

#include <ce/setupapi.h>
#include <ce/utf.h>
#include <link/usbendpoint.h>

#include <string>
#include <vector>

#include "remote/devicemgr.h"

namespace {

class Listener : public ovnCRlxDeviceListener {
 public:
  void Upcount() override { ++refs; }
  void Downcount() override { --refs; }
  void DeviceArrived(const char* path, const GUID*) override {
    arrived.push_back(path ? path : "");
  }
  void DeviceRemoved(const char* path, const GUID*) override {
    removed.push_back(path ? path : "");
  }
  int refs = 0;
  std::vector<std::string> arrived, removed;
};

std::string Path(ovnCRlxDevice* d) {
  const ovnCStrWrap w = d->GetLongPath();
  const char* p = w;
  return p ? p : "";
}

}  // namespace

TEST(ovnCRlxDeviceMgr, ListsDevicesAndReportsArrivalsAndRemovals) {
  const std::string first = ce::to_utf8(ce::usb_plug(GUID_CLASS_KSD, 0x1234, 0x5678, "/tmp/a"));
  ovnCRlxDeviceMgr* mgr = ovnCRlxDeviceMgrFx::GetInstance();
  ASSERT_TRUE(mgr->Start(nullptr, &GUID_CLASS_KSD));
  EXPECT_TRUE(mgr->IsStarted());
  ASSERT_TRUE(mgr->HasDevices());
  ovnCRlxDevice* d = nullptr;
  ASSERT_TRUE(mgr->FirstDevice(d));
  EXPECT_EQ(first, Path(d));
  EXPECT_STREQ("1234", d->GetVendorId());
  EXPECT_STREQ("5678", d->GetProductId());
  EXPECT_STREQ("KSD", d->GetReference());
  EXPECT_EQ(first.substr(0, first.rfind('\\')), std::string(d->GetShortPath()));
  d->Downcount();

  Listener l;
  mgr->AddListener(&l);
  mgr->AddListener(&l);
  EXPECT_EQ(2, l.refs);
  const std::string second = ce::to_utf8(ce::usb_plug(GUID_CLASS_KSD, 0x1234, 0x5678, "/tmp/b"));
  EXPECT_EQ(1, mgr->PumpMessages(2000));
  EXPECT_TRUE(mgr->WaitForChange(0));
  EXPECT_EQ((std::vector<std::string>{second, second}), l.arrived);

  // Iteration: two devices, then false until the first again.
  ASSERT_TRUE(mgr->FirstDevice(d));
  d->Downcount();
  ASSERT_TRUE(mgr->NextDevice(d));
  d->Downcount();
  EXPECT_FALSE(mgr->NextDevice(d));
  EXPECT_FALSE(mgr->NextDevice(d));
  // Its short path in capitals (the instance number is the platform's: other
  // cases may have plugged devices before).
  std::string shortPath = second.substr(0, second.rfind('\\'));
  for (char& c : shortPath) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(mgr->FindDevice(ce::from_utf8(shortPath).c_str(), d))
      << "a short path without regard to case";
  EXPECT_EQ(second, Path(d));
  d->Downcount();

  ce::usb_unplug("/tmp/b");
  EXPECT_EQ(1, mgr->PumpMessages(2000));
  EXPECT_EQ((std::vector<std::string>{second, second}), l.removed);
  EXPECT_FALSE(mgr->FindDevice(second.c_str(), d));

  mgr->RemoveListener(&l);
  EXPECT_EQ(0, l.refs);
  mgr->Stop();
  EXPECT_FALSE(mgr->HasDevices());
  ce::usb_unplug("/tmp/a");
}

TEST(ovnCRlxDeviceMgr, ADeviceWithoutReferenceHasNoPathAndDoesNotOpen) {
  ce::usb_plug(GUID_CLASS_KSD, 0x1234, 0x5678, "/tmp/c", u"");
  ovnCRlxDeviceMgr* mgr = ovnCRlxDeviceMgrFx::GetInstance();
  ASSERT_TRUE(mgr->Start(nullptr, &GUID_CLASS_KSD));
  ovnCRlxDevice* d = nullptr;
  ASSERT_TRUE(mgr->FirstDevice(d));
  EXPECT_EQ(nullptr, static_cast<const char*>(d->GetLongPath()));
  EXPECT_EQ(nullptr, static_cast<const char*>(d->GetShortPath()));
  EXPECT_EQ(nullptr, d->Open(1));
  EXPECT_EQ(nullptr, d->Open(0));
  EXPECT_FALSE(d->IsOpen());
  d->Downcount();
  mgr->Stop();
  ce::usb_unplug("/tmp/c");
}

TEST(ovnCStrWrap, BoundedTexts) {
  ovnCStrWrap empty;
  EXPECT_EQ(nullptr, static_cast<const char*>(empty));
  const std::string longText(400, 'x');
  ovnCStrWrap cut(longText.c_str());
  EXPECT_EQ(255u, cut.length());
  ovnCStrWrap wide(u"caf\u00e9");
  EXPECT_EQ(4u, wide.length()) << "one byte per character in the ANSI code page";
  ovnCStrWrap copy = cut;
  EXPECT_EQ(255u, copy.length());
}
