// What only the device build does, tested against LinkwireCE itself: the
// USB serial address names the port as the device's stream driver wants
// it, and the link API object works without an idle event.
#include <gtest/gtest.h>
#include <link/address.h>
#include <link/commapi.h>

namespace {
class DeviceApi : public ovnCCommAPI {
 public:
  DeviceApi() : ovnCCommAPI(1) {}
  void OnStateEvent() override {}
};
}  // namespace

TEST(LinkwireCE, UsbSerialPortsGetTheDriverName) {
  ovnSStreamSettings s;
  ASSERT_TRUE(linkwire::ParseAddress("/dev/usbser/3", s));
  EXPECT_STREQ(s.szDeviceName, "COM3:");
  ASSERT_TRUE(linkwire::ParseAddress("/dev/serial/3/9600/8/1.0/N", s));
  EXPECT_STREQ(s.szDeviceName, "COM3");
}

TEST(LinkwireCE, IdentificationNeedsAConnection) {
  DeviceApi api;
  EXPECT_EQ(api.SearchHoldaneIdentification(), 0);
  EXPECT_TRUE(api.IsAvailable());
  EXPECT_EQ(api.GetSide(), 1);
}
