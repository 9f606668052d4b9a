// The driver's serial side against a scripted PC on the USB cable (the
// bridge between two serial ports of this process): the handshake and its
// give-up, the link codes, the NMEA relay's block splitting, NMEA over the
// USB serial client in pieces of 128, the shell-unload request through
// "Mode", the memory-card identifier, and the link thread's stop.
#include <gtest/gtest.h>

#include <ce/bytes.h>
#include <ce/deviceio.h>
#include <ce/registry.h>
#include <ce/serial.h>
#include <ce/usbbridge.h>
#include <ce/winuser.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>

#include "shell/quickbar.h"
#include "toolbar_internal.h"

namespace {

using namespace quickbar;
using Clock = std::chrono::steady_clock;

const bool kScreen = [] {
  ::setenv("TREK_SCREEN", "320x240", 1);
  return true;
}();

// What the doubles of the memory card and the USB function were asked.
struct Devices {
  std::mutex m;
  std::vector<uint32_t> usbValues;
  bool cardAnswers = true;
  uint8_t card[16] = {0x01, 0x02, 0x03, 0x00, 0x10, 0x11, 0x12, 0x13,
                      0x14, 0x15, 0x00, 0x00, 0xA1, 0xA2, 0xA3, 0xA4};
};
Devices& devices() {
  static auto* d = new Devices;
  return *d;
}

// Each double answers only the handles it opened.
std::vector<HANDLE> g_usbHandles, g_cardHandles;

HANDLE OpenUsb(LPCWSTR, DWORD, DWORD, DWORD, DWORD) {
  std::lock_guard lk(devices().m);
  return g_usbHandles.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

HANDLE OpenCard(LPCWSTR, DWORD, DWORD, DWORD, DWORD) {
  std::lock_guard lk(devices().m);
  return g_cardHandles.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

bool Owns(const std::vector<HANDLE>& handles, HANDLE h) {
  std::lock_guard lk(devices().m);
  return std::find(handles.begin(), handles.end(), h) != handles.end();
}

BOOL UsbControl(HANDLE h, DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD*,
                bool& handled) {
  handled = Owns(g_usbHandles, h);
  if (!handled) return FALSE;
  if (code != 0x42EE0 || inSize != 4) return FALSE;
  std::lock_guard lk(devices().m);
  devices().usbValues.push_back(ce::get_le32(static_cast<const uint8_t*>(in)));
  return TRUE;
}

BOOL CardControl(HANDLE h, DWORD code, const void*, DWORD, void* out, DWORD outSize,
                 DWORD* returned, bool& handled) {
  handled = Owns(g_cardHandles, h);
  if (!handled) return FALSE;
  std::lock_guard lk(devices().m);
  if (code != 0x42EE0 || outSize != 16 || !devices().cardAnswers) return FALSE;
  std::memcpy(out, devices().card, 16);
  if (returned) *returned = 16;
  return TRUE;
}

std::u16string ReadString(const char16_t* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegistryKey, 0, 0, &k) != ERROR_SUCCESS) return u"<none>";
  WCHAR buf[64] = {};
  DWORD type = 0, size = sizeof buf;
  const LONG rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? std::u16string(buf) : u"<none>";
}

DWORD ReadMode(const char16_t* name = u"Mode") {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegistryKey, 0, 0, &k) != ERROR_SUCCESS) return 99;
  DWORD v = 99, type = 0, size = 4;
  RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(k);
  return v;
}

void WriteDword(const char16_t* name, DWORD v) {
  HKEY k = nullptr;
  DWORD d = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRegistryKey, 0, nullptr, 0, 0, nullptr, &k, &d),
            ERROR_SUCCESS);
  RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
  RegCloseKey(k);
}

template <class F>
bool Within(int ms, F done) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The PC's end of a cable.
class PcEnd {
 public:
  explicit PcEnd(const char16_t* name) : name_(name) {}
  ~PcEnd() { Close(); }
  bool Open(const std::string& path) {
    ce::serial_map_port(name_, path);
    h_ = CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                     nullptr);
    if (h_ == INVALID_HANDLE_VALUE) return false;
    COMMTIMEOUTS t{MAXDWORD, MAXDWORD, 100, 0, 1000};
    return SetCommTimeouts(h_, &t);
  }
  void Close() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    ce::serial_map_port(name_, "");
  }
  // Bytes until n came or ms passed.
  std::string Read(size_t n, int ms) {
    std::string got;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < n && Clock::now() < end) {
      char buf[256];
      DWORD r = 0;
      if (!ReadFile(h_, buf, DWORD(std::min<size_t>(sizeof buf, n - got.size())), &r, nullptr))
        break;
      got.append(buf, r);
    }
    return got;
  }
  bool Write(const std::string& s) {
    DWORD n = 0;
    return WriteFile(h_, s.data(), DWORD(s.size()), &n, nullptr) && n == s.size();
  }

 private:
  std::u16string name_;
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("quickbar_link_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root_);
    ce::set_device_root(root_.string());
    ce::DeviceIoHooks none{};
    ce::add_device_driver(u"UFN", OpenUsb, none, UsbControl);
    ce::add_device_driver(u"DSK", OpenCard, none, CardControl);
    ASSERT_TRUE(cable_.Start());
    ce::serial_map_port(u"COM5:", cable_.DevicePath());
    cable_.SetFilter([this](ce::UsbBridge::Direction d, std::string& bytes) {
      if (d == ce::UsbBridge::Direction::ToPc) {
        std::lock_guard lk(m_);
        packets_.push_back(bytes.size());
      }
      return true;
    });
    ASSERT_EQ(SHL_Init(0), 1u);
    ASSERT_TRUE(Within(5000, [] { return TB().window.load() != nullptr; }));
    open_ = SHL_Open(1, 0, 0);
  }
  void TearDown() override {
    SHL_Close(open_);
    DestroyDriver();
    pc_.Close();
    cable_.Stop();
    ce::serial_map_port(u"COM5:", "");
    std::filesystem::remove_all(root_);
  }
  BOOL Io(uint32_t code, const void* in, DWORD inSize, void* out = nullptr, DWORD outSize = 0,
          DWORD* returned = nullptr) {
    return SHL_IOControl(open_, code, static_cast<const BYTE*>(in), inSize, static_cast<BYTE*>(out),
                         outSize, returned);
  }
  BOOL Mode(uint32_t m) { return Io(kSetLinkMode, &m, 4); }
  // The PC's side of the handshake: the sync word, then ACK to the first ENQ.
  void Handshake() {
    // The device's end first: the PC's arrival is then a carrier change it sees.
    ASSERT_TRUE(Within(5000, [this] { return cable_.DeviceOpen(); }));
    ASSERT_TRUE(pc_.Open(cable_.PcPath()));
    ASSERT_EQ(pc_.Read(9, 3000), std::string("TOLVANEX\x05"));
    ASSERT_TRUE(pc_.Write("\x06"));
    const uint32_t wait = 3000;
    ASSERT_TRUE(Io(kLinkWait, &wait, 4));
  }
  std::vector<size_t> Packets() {
    std::lock_guard lk(m_);
    return packets_;
  }
  void ClearPackets() {
    std::lock_guard lk(m_);
    packets_.clear();
  }
  std::filesystem::path root_;
  ce::UsbBridge cable_;
  PcEnd pc_{u"COM9:"};
  std::mutex m_;
  std::vector<size_t> packets_;
  DWORD open_ = 0;
};

// The link's rings take a write whole or not at all: filled to the byte,
// one byte more is refused with nothing stored; bytes come out in order
// across the wrap, and the data event is set exactly while bytes are held.
TEST(LinkRing, FillsToItsSizeRefusesOneMoreAndKeepsTheOrderAcrossTheWrap) {
  ByteRing ring(16);
  uint8_t bytes[16];
  for (uint8_t i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ring.DataEvent(), 0));
  ASSERT_TRUE(ring.Put(bytes, 16));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ring.DataEvent(), 0));
  const uint8_t more[2] = {0x11, 0x22};
  EXPECT_FALSE(ring.Put(more, 1));
  EXPECT_EQ(16u, ring.Count());
  uint8_t out[32] = {};
  ASSERT_EQ(5u, ring.Get(out, 5));
  EXPECT_TRUE(std::equal(bytes, bytes + 5, out));
  EXPECT_TRUE(ring.Put(more, 2));
  EXPECT_FALSE(ring.Put(bytes, 4));  // 4 into 3 free: none of them stored
  EXPECT_EQ(13u, ring.Count());
  ASSERT_TRUE(ring.Put(bytes, 3));  // to the byte again, across the wrap
  EXPECT_FALSE(ring.Put(more, 1));
  ASSERT_EQ(16u, ring.Get(out, sizeof out));
  std::vector<uint8_t> want(bytes + 5, bytes + 16);
  want.insert(want.end(), {0x11, 0x22, 0xA0, 0xA1, 0xA2});
  EXPECT_EQ(want, std::vector<uint8_t>(out, out + 16));
  EXPECT_EQ(0u, ring.Count());
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ring.DataEvent(), 0));
  EXPECT_EQ(0u, ring.Get(out, sizeof out));
}

TEST_F(Link, HandshakeThenTheLinkCodesCarryBytesUntilThePcGoes) {
  uint8_t buf[64];
  DWORD n = 0;
  EXPECT_FALSE(Io(kLinkRead, nullptr, 0, buf, sizeof buf, &n));
  EXPECT_EQ(GetLastError(), 1167u) << "no link yet";
  ASSERT_TRUE(Mode(kModePcLink));
  uint32_t mode = 0;
  ASSERT_TRUE(Io(kGetLinkMode, nullptr, 0, &mode, 4, &n));
  EXPECT_EQ(mode, 3u);
  Handshake();
  EXPECT_TRUE(IsWindowVisible(TB().connWindow));
  EXPECT_EQ(ReadMode(u"Mode"), 0u);
  EXPECT_EQ(ReadMode(u"Progress"), 0u);
  EXPECT_TRUE(TB().areas & kAreaPcLink);
  // Nothing received: a read with a wait of 0 times out at once.
  const uint32_t zero = 0, second = 2000;
  EXPECT_FALSE(Io(kLinkRead, &zero, 4, buf, sizeof buf, &n));
  EXPECT_EQ(GetLastError(), 1460u);
  ASSERT_TRUE(pc_.Write("frame"));
  ASSERT_TRUE(Io(kLinkRead, &second, 4, buf, sizeof buf, &n));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "frame");
  ASSERT_TRUE(Io(kLinkWrite, "answer", 6, nullptr, 0, &n));
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(pc_.Read(6, 2000), "answer");
  EXPECT_FALSE(Io(kLinkWrite, nullptr, 0));
  EXPECT_EQ(GetLastError(), 87u);
  // The PC goes: readers learn the link is down, the screen goes.
  pc_.Close();
  EXPECT_FALSE(Io(kLinkRead, &second, 4, buf, sizeof buf, &n));
  EXPECT_EQ(GetLastError(), 1167u);
  EXPECT_TRUE(Within(3000, [] { return !IsWindowVisible(TB().connWindow); }));
  EXPECT_TRUE(Within(3000, [] { return !(TB().areas & kAreaPcLink); }));
  EXPECT_TRUE(Mode(kModeNone)) << "the switch finds the thread idle";
}

// A switch that comes while the line is closed (the PC went and the line
// cannot be opened again yet) stops the link thread too: switched to none,
// it never opens the line again once it could.
TEST_F(Link, ASwitchWhileTheLineIsClosedStopsTheLinkThread) {
  // The line the case maps once the switch is done: a listener of its own,
  // so an open closed again at once still leaves its connection there, in a
  // short folder (a socket's path has room for 107 bytes).
  std::string folder = "/tmp/trek-line-XXXXXX";
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::string path = folder + "/line";
  struct Guard {
    int fd;
    std::string folder, path;
    ~Guard() {
      if (fd >= 0) ::close(fd);
      ::unlink(path.c_str());
      ::rmdir(folder.c_str());
    }
  } guard{::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0), folder, path};
  const int listener = guard.fd;
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, path.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_TRUE(Mode(kModePcLink));
  Handshake();
  ce::serial_map_port(u"COM5:", "");  // the next open of the line fails
  pc_.Close();
  ASSERT_TRUE(Within(3000, [this] { return !cable_.DeviceOpen(); }));
  ASSERT_TRUE(Within(3000, [] { return !(TB().areas & kAreaPcLink); }));
  EXPECT_TRUE(Mode(kModeNone));
  // The line can be opened again: a thread still running would, within its
  // one-second retry.
  ce::serial_map_port(u"COM5:", path);
  pollfd opened{listener, POLLIN, 0};
  EXPECT_EQ(::poll(&opened, 1, 2500), 0)
      << "the link thread opened the line after the switch to none";
  ce::serial_map_port(u"COM5:", "");
}

TEST_F(Link, APcThatNeverAnswersGets11EnqsAndTheReversedWord) {
  ASSERT_TRUE(Mode(kModePcLink));
  ASSERT_TRUE(Within(5000, [this] { return cable_.DeviceOpen(); }));
  ASSERT_TRUE(pc_.Open(cable_.PcPath()));
  const std::string expected = std::string("TOLVANEX") + std::string(11, '\x05') + "XENAVLOT";
  EXPECT_EQ(pc_.Read(expected.size(), 9000), expected);
  // Then it waits for the carrier to change before it tries again.
  EXPECT_EQ(pc_.Read(8, 1500), "");
  const uint32_t none = 0;
  EXPECT_FALSE(Io(kLinkWait, &none, 4));
}

TEST_F(Link, NmeaRelaySplitsBlocksOfMultiplesOf64) {
  ASSERT_TRUE(Mode(kModeNmeaSerial));
  ASSERT_TRUE(pc_.Open(cable_.PcPath()));
  ASSERT_TRUE(Within(3000, [] { return (TB().areas & kAreaPcLink) != 0; }));
  struct Case {
    size_t size;
    std::vector<size_t> packets;
  } cases[] = {{128, {126, 2}}, {64, {64}}, {100, {100}}, {192, {190, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ClearPackets();
    const std::string block(c.size, 'N');
    ASSERT_EQ(SHL_Write(open_, block.data(), DWORD(block.size())), c.size);
    EXPECT_EQ(pc_.Read(c.size, 3000), block);
    EXPECT_EQ(Packets(), c.packets);
  }
  // More than the 1024-byte ring takes: refused whole.
  const std::string big(1025, 'B');
  EXPECT_EQ(SHL_Write(open_, big.data(), DWORD(big.size())), 0u);
  // Other modes take nothing.
  ASSERT_TRUE(Mode(kModeWatch));
  EXPECT_EQ(SHL_Write(open_, "x", 1), 0u);
}

TEST_F(Link, NmeaOverTheUsbClientGoesInPiecesOf128) {
  ce::UsbBridge usb;
  ASSERT_TRUE(usb.Start());
  std::mutex m;
  std::vector<size_t> pieces;
  usb.SetFilter([&](ce::UsbBridge::Direction d, std::string& bytes) {
    if (d == ce::UsbBridge::Direction::ToPc) {
      std::lock_guard lk(m);
      pieces.push_back(bytes.size());
    }
    return true;
  });
  ce::serial_map_port(u"COM3:", usb.DevicePath());
  PcEnd host(u"COM8:");
  ASSERT_TRUE(host.Open(usb.PcPath()));
  ASSERT_TRUE(Mode(kModeNmeaUsb));
  {
    std::lock_guard lk(devices().m);
    EXPECT_EQ(devices().usbValues, std::vector<uint32_t>{1});
  }
  const std::string sentence(300, 'G');
  ASSERT_EQ(SHL_Write(open_, sentence.data(), DWORD(sentence.size())), 300u);
  EXPECT_EQ(host.Read(300, 3000), sentence);
  {
    std::lock_guard lk(m);
    EXPECT_EQ(pieces, (std::vector<size_t>{128, 128, 44}));
  }
  // Back to the serial line: "COM3:" closed and the function switched back.
  ASSERT_TRUE(Mode(kModeNmeaSerial));
  {
    std::lock_guard lk(devices().m);
    EXPECT_EQ(devices().usbValues, (std::vector<uint32_t>{1, 0}));
  }
  EXPECT_TRUE(Within(2000, [&] { return !usb.DeviceOpen(); }));
  host.Close();
  usb.Stop();
  ce::serial_map_port(u"COM3:", "");
}

TEST_F(Link, ModeOneWithoutAShellReadsThreeWithinTwoSeconds) {
  ASSERT_TRUE(Mode(kModePcLink));
  Handshake();
  WriteDword(u"Mode", 1);
  // Two polls: the request read, then no shell window: unloaded.
  EXPECT_TRUE(Within(2500, [] { return ReadMode() == 3; }));
  // The state stays 3 for this link; the progress shows on the screen.
  WriteDword(u"Progress", 40);
  EXPECT_TRUE(Within(2500, [] {
    std::lock_guard lk(TB().unloadLock);
    return TB().unload.progress == 40 && TB().unload.state == 3;
  }));
}

TEST_F(Link, TheShellHearsOfEachLinkAndGetsTheCloseWhenThePcAsks) {
  // The shell's window, on a thread of its own that ignores WM_CLOSE.
  static std::atomic<int> closes{0}, ups{0}, downs{0};
  closes = ups = downs = 0;
  std::atomic<HWND> shell{nullptr};
  std::thread shellThread([&] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_CLOSE) return ++closes, 0;
      if (m == 0x504) return ++ups, 0;
      if (m == 0x505) return ++downs, 0;
      return DefWindowProcW(w, m, wp, lp);
    };
    wc.lpszClassName = u"Shell";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, u"Shell", u"Hubdeck", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                             nullptr, nullptr);
    shell = w;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(w);
  });
  ASSERT_TRUE(Within(3000, [&] { return shell.load() != nullptr; }));
  ASSERT_TRUE(Mode(kModePcLink));
  // A link that ends without an unload: up, then down.
  Handshake();
  EXPECT_TRUE(Within(2000, [] { return ups == 1; }));
  pc_.Close();
  EXPECT_TRUE(Within(3000, [] { return downs == 1; }));
  // The next link: the PC asks, the shell gets the close. Alone, this
  // process cannot open the shell's process to wait for its end (that needs
  // the broker's process table), so the wait ends at once with "Mode" 3.
  Handshake();
  EXPECT_TRUE(Within(2000, [] { return ups == 2; }));
  WriteDword(u"Mode", 1);
  EXPECT_TRUE(Within(3500, [] { return closes == 1 && ReadMode() == 3; }));
  // An unload under way keeps the link-down message from the shell.
  pc_.Close();
  EXPECT_TRUE(Within(3000, [] { return !IsWindowVisible(TB().connWindow); }));
  EXPECT_EQ(downs, 1);
  PostMessageW(shell, WM_QUIT, 0, 0);
  shellThread.join();
}

TEST_F(Link, CardIdentifierIsPublishedEmptiedAndRenewed) {
  // Start-up read the card: the fifth byte from offset 12 lies past the
  // 16-byte answer and reads as 00.
  EXPECT_TRUE(Within(2000, [] { return ReadString(u"SDCardID") != u"<none>"; }));
  EXPECT_EQ(ReadString(u"SDCardID"),
            u"000000A1A2A3A40010111213140203"
            u"01");
  PostMessageW(TB().window, 0x503, 0, 0);
  EXPECT_TRUE(Within(2000, [] { return ReadString(u"SDCardID").empty(); }));
  {
    std::lock_guard lk(devices().m);
    devices().card[0] = 0xFF;
  }
  PostMessageW(TB().window, 0x502, 0, 0);
  PostMessageW(TB().window, 0x502, 0, 0);  // ignored while the timer runs
  EXPECT_TRUE(Within(2500, [] { return !ReadString(u"SDCardID").empty(); }));
  EXPECT_EQ(ReadString(u"SDCardID"), u"000000A1A2A3A40010111213140203FF");
  {
    std::lock_guard lk(devices().m);
    devices().cardAnswers = false;
  }
  PostMessageW(TB().window, 0x502, 0, 0);
  EXPECT_TRUE(Within(2500, [] { return ReadString(u"SDCardID").empty(); }));
}

TEST_F(Link, TheLinkThreadStopsAtTheDriversEndWhileItWaitsForCarrier) {
  ASSERT_TRUE(Mode(kModePcLink));
  ASSERT_TRUE(Within(3000, [this] { return cable_.DeviceOpen(); }));
  const auto start = Clock::now();
  DestroyDriver();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(Within(2000, [this] { return !cable_.DeviceOpen(); }));
  ASSERT_EQ(SHL_Init(0), 1u);  // TearDown ends the next one
  ASSERT_TRUE(Within(5000, [] { return TB().window.load() != nullptr; }));
}

// The start returns before the window thread has made its windows; a link
// mode asked at once waits for them, so that the link's connection screen
// is there when the PC links.
TEST_F(Link, ALinkModeAskedAtTheStartFindsTheWindowsItsScreensNeed) {
  SHL_Close(open_);
  DestroyDriver();
  ASSERT_EQ(SHL_Init(0), 1u);
  open_ = SHL_Open(1, 0, 0);
  ASSERT_TRUE(Mode(kModePcLink));
  EXPECT_NE(TB().window.load(), nullptr);
  ASSERT_NE(TB().connWindow.load(), nullptr);
  ASSERT_NO_FATAL_FAILURE(Handshake());
  EXPECT_TRUE(Within(3000, [] { return IsWindowVisible(TB().connWindow) != FALSE; }));
}

}  // namespace
