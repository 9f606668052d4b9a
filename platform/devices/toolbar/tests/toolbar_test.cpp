// The "SHL0:" driver over the USB bridge: its control requests with the
// link down, the handshake it initiates once the PC end opens, bytes both
// ways, and the link going when the PC end closes.
#include "ce/toolbar.h"
#include "ce/toolbar_shell.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ce/bytes.h>
#include <ce/deviceio.h>
#include <ce/serial.h>
#include <ce/usbbridge.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the driver against a PC end played by the test. SetUp starts a bridge, maps its two ends to
// COM3: and COM8:, and opens SHL0:, whose line thread then looks for a carrier. Control sends
// requests to that handle, and OpenPcAndAnswer opens the PC end and completes the handshake. The
// shell's recorded state is shared by the whole process, so tests that check it reset it first.
class Toolbar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bridge_.Start());
    // Mapped before the open below, because opening SHL0: opens its serial port at once. COM3: is
    // the driver's choice while TREK_SHL0_LINE is unset or empty.
    ce::serial_map_port(u"COM3:", bridge_.DevicePath());
    ce::serial_map_port(u"COM8:", bridge_.PcPath());
    shl_ =
        CreateFileW(u"SHL0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(shl_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    // Goes first: closing it joins the driver's line thread and closes its port while the bridge
    // and mappings still exist. The checks matter because TearDown also runs after a failed SetUp,
    // and tests may have closed a handle themselves.
    if (shl_ != INVALID_HANDLE_VALUE) CloseHandle(shl_);
    if (pc_ != INVALID_HANDLE_VALUE) CloseHandle(pc_);
    ce::serial_map_port(u"COM3:", "");
    ce::serial_map_port(u"COM8:", "");
  }
  BOOL Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* got) {
    return DeviceIoControl(shl_, code, const_cast<void*>(in), inSize, out, outSize, got, nullptr);
  }
  // The PC's side of the handshake, by hand: ACK the first ENQ after the
  // sync word.
  void OpenPcAndAnswer() {
    pc_ =
        CreateFileW(u"COM8:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pc_, INVALID_HANDLE_VALUE);
    // With both MAXDWORD values a read returns as soon as bytes are there and waits at most 200 ms
    // for the first one. Writes get 1000 ms.
    COMMTIMEOUTS t{MAXDWORD, MAXDWORD, 200, 0, 1000};
    SetCommTimeouts(pc_, &t);
    std::string seen;
    for (int i = 0; i < 100; ++i) {
      char buf[16];
      DWORD n = 0;
      ReadFile(pc_, buf, sizeof buf, &n, nullptr);  // at once until the carrier shows
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Gathered over all reads, since the sync word may arrive split. The ENQ is searched for
      // only from the sync word on, so an earlier stray 0x05 does not count.
      seen.append(buf, n);
      const size_t sync = seen.find("TOLVANEX");
      if (sync != std::string::npos && seen.find('\x05', sync) != std::string::npos) {
        DWORD w = 0;
        ASSERT_TRUE(WriteFile(pc_, "\x06", 1, &w, nullptr));
        return;
      }
    }
    // Leaves only this helper, not the test; the callers' kWaitForLink assertion afterwards is
    // what stops the test when no link came up.
    FAIL() << "no sync word and ENQ from the driver: " << seen.size() << " bytes: " << seen;
  }
  ce::UsbBridge bridge_;
  HANDLE shl_ = INVALID_HANDLE_VALUE;
  HANDLE pc_ = INVALID_HANDLE_VALUE;
};

TEST_F(Toolbar, TheShellsCodesAreKeptAndUnknownCodesLogged) {
  ce::toolbar::reset_shell_state();
  DWORD got = 0, mode = 2, color = 7, out = 0;
  EXPECT_TRUE(Control(ce::toolbar::kSetLinkMode, &mode, 4, &out, 4, &got));
  EXPECT_EQ(out, 2u);
  // Two bytes are too few for a mode, so the call succeeds but linkModeChanges stays at 1 below.
  EXPECT_TRUE(Control(ce::toolbar::kSetLinkMode, &mode, 2, nullptr, 0, &got)) << "short: ignored";
  EXPECT_TRUE(Control(ce::toolbar::kSelectColor, &color, 4, nullptr, 0, &got));
  // Ten bytes with the terminator: 9F 00 00 00 is the little-endian id 159, then H, i and the zero
  // that ends the text.
  const char16_t text[] = u"\x9F\0Hi";  // id 159 in two units, then the text
  EXPECT_TRUE(Control(ce::toolbar::kSetText, text, sizeof text, nullptr, 0, &got));
  const uint8_t dcb[28] = {28};
  EXPECT_FALSE(Control(ce::toolbar::kSetSerialSettings, dcb, 27, nullptr, 0, &got));
  EXPECT_TRUE(Control(ce::toolbar::kSetSerialSettings, dcb, 28, nullptr, 0, &got));
  EXPECT_FALSE(Control(0x12000099, nullptr, 0, nullptr, 0, &got));
  const auto s = ce::toolbar::shell_state();
  EXPECT_EQ(s.linkMode, 2u);
  EXPECT_EQ(s.linkModeChanges, 1u);
  EXPECT_EQ(s.colorIndex, 0u) << "selectors other than 1 and 2 pick the third colour";
  EXPECT_EQ(s.texts.at(159), u"Hi");
  EXPECT_EQ(s.serialSettings.size(), 28u);
  EXPECT_EQ(s.unknownCodes, std::vector<uint32_t>{0x12000099});
}

TEST_F(Toolbar, TheItemCodesAreKeptAndAnswered) {
  ce::toolbar::reset_shell_state();
  // The values stay set after this test, as a reset does not touch them.
  ce::toolbar::set_free_area(40, 150);
  DWORD got = 0, mode = 5;
  uint8_t area[32] = {0xFF};
  EXPECT_FALSE(Control(ce::toolbar::kFreeArea, nullptr, 0, area, 2, &got)) << "too small";
  ASSERT_TRUE(Control(ce::toolbar::kFreeArea, nullptr, 0, area, sizeof area, &got));
  EXPECT_EQ(ce::get_le16(area), 40);
  EXPECT_EQ(ce::get_le16(area + 2), 150);
  EXPECT_TRUE(Control(ce::toolbar::kSetToolbarMode, &mode, 4, nullptr, 0, &got));
  std::vector<uint8_t> item(628, 0);
  uint16_t handle = 0;
  // One byte short: the request is recorded but uses up no handle, so the next one still gets 1.
  EXPECT_FALSE(Control(ce::toolbar::kAddItem, item.data(), 627, &handle, 2, &got));
  ASSERT_TRUE(Control(ce::toolbar::kAddItem, item.data(), 628, &handle, 2, &got));
  EXPECT_EQ(handle, 1);
  ASSERT_TRUE(Control(ce::toolbar::kAddItem, item.data(), 628, &handle, 2, &got));
  EXPECT_EQ(handle, 2);
  const uint32_t gps[2] = {4, 1};
  EXPECT_TRUE(Control(ce::toolbar::kGpsLevel, gps, 8, nullptr, 0, &got));
  // A refused request must leave the level 4 and flag 1 from the call before, as checked below.
  EXPECT_FALSE(Control(ce::toolbar::kGpsLevel, gps, 4, nullptr, 0, &got));
  const uint8_t hide = 0;
  EXPECT_TRUE(Control(ce::toolbar::kShowWindow, &hide, 1, nullptr, 0, &got));
  auto s = ce::toolbar::shell_state();
  EXPECT_EQ(s.items, 2u);
  EXPECT_EQ(s.mode, 5u);
  EXPECT_EQ(s.gpsLevel, 4u);
  EXPECT_EQ(s.gpsFlag, 1u);
  EXPECT_FALSE(s.windowShown);
  EXPECT_TRUE(Control(ce::toolbar::kRemoveAllItems, nullptr, 0, nullptr, 0, &got));
  s = ce::toolbar::shell_state();
  EXPECT_EQ(s.items, 0u);
  // Refused requests count as well: two for the free area, one mode, three adds, two GPS, one show
  // and one remove-all. Index 4 is therefore the first full-size add, after the 627-byte one at
  // index 3.
  ASSERT_EQ(s.itemRequests.size(), 10u);
  EXPECT_EQ(s.itemRequests[4].in, item);
  EXPECT_TRUE(s.unknownCodes.empty());
}

TEST_F(Toolbar, TheClockCodeSetsTheDeviceTimeUnlessItIsRefused) {
  ce::toolbar::reset_shell_state();
  SYSTEMTIME saved;
  GetSystemTime(&saved);
  DWORD got = 0;
  // The third field is the day of the week, so this is month 13, day 40, hour 25.
  SYSTEMTIME bad{2024, 13, 0, 40, 25, 0, 0, 0};
  EXPECT_FALSE(Control(ce::toolbar::kSetClock, &bad, sizeof bad, nullptr, 0, &got));
  EXPECT_FALSE(Control(ce::toolbar::kSetClock, &bad, 8, nullptr, 0, &got)) << "short";
  SYSTEMTIME fix{2031, 7, 0, 14, 9, 30, 5, 0};
  ASSERT_TRUE(Control(ce::toolbar::kSetClock, &fix, sizeof fix, nullptr, 0, &got));
  SYSTEMTIME now;
  GetSystemTime(&now);
  // Compared only down to the hour: from 9:30:05 the time that passes between setting and reading
  // cannot reach the next one.
  EXPECT_EQ(now.wYear, 2031);
  EXPECT_EQ(now.wMonth, 7);
  EXPECT_EQ(now.wDay, 14);
  EXPECT_EQ(now.wHour, 9);
  EXPECT_EQ(ce::toolbar::shell_state().clockSets, 1u);
  // Puts back the time read at the start, so the 2031 date does not outlast the test.
  SetSystemTime(&saved);
}

TEST_F(Toolbar, RequestsWhileTheLinkIsDown) {
  DWORD got = 0, zero = 0;
  char buf[8];
  // The rows also fix the order of the checks: a read without a buffer or a write without bytes
  // reports the bad parameter, not the missing link. A read on a link that is down fails at once,
  // whatever its wait.
  struct Case {
    DWORD code;
    const void* in;
    DWORD inSize;
    void* out;
    DWORD outSize;
    DWORD error;  // 0: succeeds
  } cases[] = {
      {ce::toolbar::kRead, &zero, 4, buf, sizeof buf, ERROR_DEVICE_NOT_CONNECTED},
      {ce::toolbar::kRead, &zero, 4, nullptr, 0, ERROR_INVALID_PARAMETER},
      {ce::toolbar::kWrite, "abc", 3, nullptr, 0, ERROR_DEVICE_NOT_CONNECTED},
      {ce::toolbar::kWrite, nullptr, 0, nullptr, 0, ERROR_INVALID_PARAMETER},
      {ce::toolbar::kSetReadTimeout, nullptr, 0, nullptr, 0, ERROR_INVALID_PARAMETER},
      {ce::toolbar::kSetReadTimeout, &zero, 4, nullptr, 0, 0},
      {ce::toolbar::kPurge, nullptr, 0, nullptr, 0, 0},
      {0x12000099, nullptr, 0, nullptr, 0, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // Cleared for each row so that an error left by the row before cannot satisfy the check.
    SetLastError(0);
    const BOOL ok = Control(c.code, c.in, c.inSize, c.out, c.outSize, &got);
    EXPECT_EQ(ok, c.error == 0) << std::hex << c.code;
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error) << std::hex << c.code;
    }
  }
  // A wait of 0 asks for the present state and returns without sleeping.
  EXPECT_FALSE(Control(ce::toolbar::kWaitForLink, &zero, 4, nullptr, 0, &got));
  EXPECT_EQ(
      CreateFileW(u"SHL0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
      INVALID_HANDLE_VALUE)
      << "one open at a time";
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(shl_, buf, 1, &n, nullptr)) << "control requests only";

  // Closing the handle ends a wait for the link on another thread.
  BOOL waited = TRUE;
  // No PC end is open here, so with an infinite wait only the close can end the request. It has
  // its own byte count rather than sharing got with the main thread.
  std::thread waiter([&] {
    DWORD forever = INFINITE, g = 0;
    waited = DeviceIoControl(shl_, ce::toolbar::kWaitForLink, &forever, 4, nullptr, 0, &g, nullptr);
  });
  // Lets the waiter read shl_ and enter its wait; a close that came earlier would not exercise the
  // wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  CloseHandle(shl_);
  // Keeps TearDown from closing the handle a second time.
  shl_ = INVALID_HANDLE_VALUE;
  // The join must come before waited is read, as the other thread writes it.
  waiter.join();
  EXPECT_FALSE(waited);
}

TEST_F(Toolbar, HandshakeThenBytesBothWaysUntilThePcLeaves) {
  OpenPcAndAnswer();
  DWORD wait = 5000, got = 0;
  ASSERT_TRUE(Control(ce::toolbar::kWaitForLink, &wait, 4, nullptr, 0, &got));

  DWORD w = 0;
  ASSERT_TRUE(WriteFile(pc_, "from pc", 7, &w, nullptr));
  std::string in;
  char buf[64];
  DWORD limit = 2000;
  // The driver hands over whatever has arrived, so the seven bytes may take several requests.
  while (in.size() < 7) {
    ASSERT_TRUE(Control(ce::toolbar::kRead, &limit, 4, buf, sizeof buf, &got)) << GetLastError();
    in.append(buf, got);
  }
  EXPECT_EQ(in, "from pc");
  DWORD shortLimit = 30;
  // The link is up and the buffer has been emptied, so this time the wait itself runs out, giving
  // a time-out instead of the not-connected error.
  EXPECT_FALSE(Control(ce::toolbar::kRead, &shortLimit, 4, buf, sizeof buf, &got));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);

  ASSERT_TRUE(Control(ce::toolbar::kWrite, "to pc", 5, nullptr, 0, &got));
  EXPECT_EQ(got, 5u);
  std::string out;
  // Up to 50 reads of at most 200 ms each, about 10 seconds before the comparison fails.
  for (int i = 0; i < 50 && out.size() < 5; ++i) {
    DWORD n = 0;
    ReadFile(pc_, buf, sizeof buf, &n, nullptr);
    out.append(buf, n);
  }
  EXPECT_EQ(out, "to pc");

  CloseHandle(pc_);  // the carrier goes
  pc_ = INVALID_HANDLE_VALUE;
  bool down = false;
  // The line thread sees the drop only after its current read returns, so the state is polled, for
  // about 2 seconds at most.
  for (int i = 0; i < 100 && !down; ++i) {
    DWORD zero = 0;
    down = !Control(ce::toolbar::kWaitForLink, &zero, 4, nullptr, 0, &got);
    if (!down) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(down);
  // Does not use up the 2000 ms: a lost link ends the wait as well as new bytes do.
  EXPECT_FALSE(Control(ce::toolbar::kRead, &limit, 4, buf, sizeof buf, &got));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);

  // The driver opens the link again when the PC comes back.
  OpenPcAndAnswer();
  // The same SHL0: handle serves the second link; after a drop the line thread goes back to
  // running handshakes.
  ASSERT_TRUE(Control(ce::toolbar::kWaitForLink, &wait, 4, nullptr, 0, &got));
}

}  // namespace
