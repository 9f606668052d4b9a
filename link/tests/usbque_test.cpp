// The USB queue protocol against a double of the device's USB function
// driver and extension: settings files written here (own model, the "0000"
// fallback, launch flags in capitals), installing an absent extension,
// copying only missing modules, launching, data requests, and settings
// that must be refused.
#include <gtest/gtest.h>
#include <link/usbque.h>

#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/serial.h>
#include <ce/utf.h>
#include <cetest/deviceroot.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace linkwire::upp;

void Put32(Bytes& b, DWORD v) {
  uint8_t x[4];
  ce::put_le32(x, v);
  b.insert(b.end(), x, x + 4);
}

void Record(Bytes& b, DWORD tag, const Bytes& data) {
  Put32(b, tag);
  Put32(b, static_cast<DWORD>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
}

std::u16string TextAt(const Bytes& b, size_t at) {
  std::u16string s;
  for (size_t i = at; i + 1 < b.size(); i += 2) {
    const char16_t c = ce::get_le16(b.data() + i);
    if (!c) break;
    s += c;
  }
  return s;
}

// The device: the USB function driver and its extension, answering on
// its own thread.
class DeviceDouble : public ovnCUppPort {
 public:
  DeviceDouble() {
    m_Thread = std::thread([this] { Serve(); });
  }
  ~DeviceDouble() override {
    {
      std::lock_guard<std::mutex> g(m);
      quit = true;
      cv.notify_all();
    }
    m_Thread.join();
  }
  DWORD WriteMessage(const uint8_t* data, DWORD length) override {
    std::lock_guard<std::mutex> g(m);
    if (length) toDevice.emplace_back(data, data + length);
    cv.notify_all();
    return 0;
  }
  DWORD ReadMessage(uint8_t* buffer, DWORD capacity, DWORD* got, DWORD waitMs) override {
    std::unique_lock<std::mutex> g(m);
    *got = 0;
    cv.wait_for(g, std::chrono::milliseconds(waitMs), [&] { return gone || !toPc.empty(); });
    if (gone) return ERROR_DEVICE_NOT_CONNECTED;
    if (toPc.empty()) return 0;
    Bytes r = std::move(toPc.front());
    toPc.pop_front();
    *got = static_cast<DWORD>(std::min<size_t>(r.size(), capacity));
    std::memcpy(buffer, r.data(), *got);
    return 0;
  }

  // State, under m.
  std::mutex m;
  bool installed = false;
  Bytes installedImage;
  std::map<std::u16string, Bytes> files;
  std::vector<std::pair<std::u16string, std::u16string>> launched;
  std::vector<std::pair<DWORD, DWORD>> ended;
  std::vector<DWORD> writePieces;
  bool answerData = true;
  bool gone = false;  // unplugged: reads fail
  void Unplug() {
    std::lock_guard<std::mutex> g(m);
    gone = true;
    cv.notify_all();
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> g(m);
    for (;;) {
      cv.wait(g, [&] { return quit || !toDevice.empty(); });
      if (quit) return;
      Bytes req = std::move(toDevice.front());
      toDevice.pop_front();
      Bytes reply = Answer(req);
      if (!reply.empty()) toPc.push_back(std::move(reply));
      cv.notify_all();
    }
  }
  Bytes Answer(const Bytes& req) {
    std::map<DWORD, Bytes> rec;
    WalkRecords(req.data(), static_cast<DWORD>(req.size()),
                [&](DWORD tag, const uint8_t* d, DWORD n) { rec[tag] = Bytes(d, d + n); });
    const DWORD code = ce::get_le32(req.data());
    DWORD status = 0, result = 0;
    Bytes more, data;
    if (code == kCodeOpen || code == kCodeInstall) {
      if (code == kCodeInstall) {
        installed = true;
        installedImage = rec[kTagBlob];
      }
      if (installed) {
        Bytes h;
        Put32(h, 0x55);
        Record(more, kTagReplyHandle, h);
      } else {
        status = result = ERROR_SERVICE_NOT_FOUND;
      }
    } else if (code == kCodeExecute) {
      const Bytes& cmd = rec[kTagBlob];
      data.assign(24, 0);
      switch (ce::get_le32(cmd.data())) {
        case 1: {  // data: echoed with a mark
          if (!answerData) return {};
          const DWORD n = ce::get_le32(cmd.data() + 4);
          data.assign({'o', 'k', ':'});
          data.insert(data.end(), cmd.begin() + 8, cmd.begin() + 8 + n);
          break;
        }
        case 2: {  // open
          const std::u16string path = TextAt(cmd, 4);
          const DWORD disposition = ce::get_le32(cmd.data() + 532);
          if (disposition == OPEN_EXISTING && !files.count(path)) {
            result = 2;
          } else {
            if (disposition == CREATE_ALWAYS) files[path].clear();
            handles.push_back(path);
            ce::put_le32(data.data() + 8, static_cast<DWORD>(handles.size()));
          }
          break;
        }
        case 4: {  // write
          const DWORD h = ce::get_le32(cmd.data() + 4), n = ce::get_le32(cmd.data() + 8);
          Bytes& f = files[handles.at(h - 1)];
          f.insert(f.end(), cmd.begin() + 12, cmd.begin() + 12 + n);
          writePieces.push_back(n);
          ce::put_le32(data.data() + 8, n);
          break;
        }
        case 7:
          launched.emplace_back(TextAt(cmd, 4), TextAt(cmd, 524));
          for (int i = 0; i < 4; ++i)
            ce::put_le32(data.data() + 8 + 4 * i, 10u * launched.size() + i);
          break;
        case 8:
          ended.emplace_back(ce::get_le32(cmd.data() + 4), ce::get_le32(cmd.data() + 8));
          break;
        default: break;  // close
      }
      Record(more, kTagReplyData, data);
    }
    Bytes body;
    Bytes v;
    Put32(v, ce::get_le32(rec[kTagRequestId].data()));
    Record(body, kTagReplyId, v);
    v.clear();
    Put32(v, status);
    Record(body, kTagStatus, v);
    v.clear();
    Put32(v, 0);
    Put32(v, result);
    Put32(v, 0);
    Record(body, kTagValues, v);
    body.insert(body.end(), more.begin(), more.end());
    Bytes msg;
    Put32(msg, 0x50000000);
    Put32(msg, static_cast<DWORD>(body.size()));
    msg.insert(msg.end(), body.begin(), body.end());
    return msg;
  }

  std::condition_variable cv;
  std::deque<Bytes> toDevice, toPc;
  std::vector<std::u16string> handles;
  bool quit = false;
  std::thread m_Thread;
};

void WriteDeviceFile(const std::u16string& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f) << ce::to_utf8(path);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
  CloseHandle(f);
}

const char kSettings[] = R"(<?xml version="1.0"?>
<devices>
  <device>
    <device-id><id model="0A1F">Own model</id></device-id>
    <uppExtention ID="{0D1E2F30-4152-6374-8596-A7B8C9DAEBFC}">
      <module path="ext" name="Ext.dll"/>
      <inQueue>UppRlxIN</inQueue>
      <outQueue>UppRlxOUT</outQueue>
      <maxPacketSize>32768</maxPacketSize>
    </uppExtention>
    <module path="bin" name="One.exe" isLaunch="TRUE" commandLine="-start now"/>
    <module path="bin" name="Two.dll"/>
  </device>
  <device>
    <device-id><id model="0000">Any model</id></device-id>
    <uppExtention ID="{00000000-0000-0000-0000-000000000001}"/>
  </device>
</devices>
)";

// Each test has a device root of its own: the tests run as separate
// processes at once and rewrite the same settings file.
class UsbQue : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryW(u"\\quetest", nullptr);
    CreateDirectoryW(u"\\quetest\\bin", nullptr);
    CreateDirectoryW(u"\\quetest\\ext", nullptr);
    WriteDeviceFile(u"\\quetest\\RlxSettings.xml", kSettings);
    one_.resize(100000);
    for (size_t i = 0; i < one_.size(); ++i) one_[i] = static_cast<char>(i % 251);
    WriteDeviceFile(u"\\quetest\\bin\\One.exe", one_);
    WriteDeviceFile(u"\\quetest\\bin\\Two.dll", "two");
    WriteDeviceFile(u"\\quetest\\ext\\Ext.dll", "extension image");
  }
  cetest::TempDeviceRoot root_{"usbque"};
  std::string one_;
};

}  // namespace

TEST_F(UsbQue, ConnectInstallsCopiesLaunchesAndCarriesData) {
  DeviceDouble device;
  {
    std::lock_guard<std::mutex> g(device.m);
    device.files[u"\\Two.dll"] = {'o', 'l', 'd'};
  }
  {
    ovnCUsbQueProtocol q("0A1F");
    q.SetProgramFolder(u"\\quetest\\");
    ASSERT_TRUE(q.Connect(&device));
    EXPECT_EQ(0x55u, q.GetExtensionHandle()) << "the handle of the install's reply";
    EXPECT_EQ(u"Own model", q.GetSettings().m_DeviceId);
    EXPECT_EQ(u"UppRlxIN", q.GetSettings().m_InQueue);
    EXPECT_EQ(32768u, q.GetSettings().m_dwMaxPacket);
    {
      std::lock_guard<std::mutex> g(device.m);
      EXPECT_EQ(Bytes({'e', 'x', 't', 'e', 'n', 's', 'i', 'o', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}),
                device.installedImage);
      EXPECT_EQ(Bytes(one_.begin(), one_.end()), device.files[u"\\One.exe"]);
      EXPECT_EQ((std::vector<DWORD>{63488, 100000 - 63488}), device.writePieces);
      EXPECT_EQ(Bytes({'o', 'l', 'd'}), device.files[u"\\Two.dll"]) << "present: not copied";
      ASSERT_EQ(1u, device.launched.size());
      EXPECT_EQ(u"\\One.exe", device.launched[0].first);
      EXPECT_EQ(u"-start now", device.launched[0].second);
    }
    DWORD sent = 0;
    ASSERT_TRUE(q.Send("ping", 4, &sent));
    EXPECT_EQ(4u, sent);
    char out[16] = {};
    DWORD n = 0;
    ASSERT_TRUE(q.Receive(out, 5, &n));
    EXPECT_EQ(5u, n);
    EXPECT_EQ("ok:pi", std::string(out, n)) << "cut to the capacity";
  }
  std::lock_guard<std::mutex> g(device.m);
  ASSERT_EQ(1u, device.ended.size()) << "closing ends the launched process";
  EXPECT_EQ(std::make_pair(DWORD{10}, DWORD{12}), device.ended[0]);
}

TEST_F(UsbQue, InstalledExtensionIsOpenedAndAnUnknownModelTakesTheFallback) {
  DeviceDouble device;
  {
    std::lock_guard<std::mutex> g(device.m);
    device.installed = true;
  }
  ovnCUsbQueProtocol q("BEEF");
  q.SetProgramFolder(u"\\quetest\\");
  ASSERT_TRUE(q.Connect(&device));
  EXPECT_EQ(u"Any model", q.GetSettings().m_DeviceId);
  EXPECT_TRUE(q.GetSettings().m_Modules.empty());
  std::lock_guard<std::mutex> g(device.m);
  EXPECT_TRUE(device.installedImage.empty());
  EXPECT_TRUE(device.launched.empty());
}

// Unplugged while a data request waits: the channel aborts it, and the
// answer is a failure, not an empty reply.
TEST_F(UsbQue, ReceiveFailsWhenTheDeviceGoesAwayDuringARequest) {
  DeviceDouble device;
  {
    std::lock_guard<std::mutex> g(device.m);
    device.installed = true;
    device.answerData = false;
  }
  ovnCUsbQueProtocol q("BEEF");
  q.SetProgramFolder(u"\\quetest\\");
  ASSERT_TRUE(q.Connect(&device));
  DWORD sent = 0;
  ASSERT_TRUE(q.Send("ping", 4, &sent));
  device.Unplug();
  char out[16] = {};
  DWORD n = 99;
  EXPECT_FALSE(q.Receive(out, sizeof out, &n));
  EXPECT_EQ(0u, n);
  EXPECT_EQ(static_cast<DWORD>(ERROR_CANCELLED), GetLastError());
}

TEST_F(UsbQue, SettingsThatAreRefused) {
  struct Case {
    const char* name;
    std::string xml;
    const char16_t* model;
  } cases[] = {
      {"no entry and no fallback",
       "<devices><device><device-id><id model='1111'/></device-id>"
       "<uppExtention ID='{00000000-0000-0000-0000-000000000001}'/></device></devices>",
       u"2222"},
      {"no extension",
       "<devices><device><device-id><id model='0000'/></device-id></device></devices>", u"0000"},
      {"invalid interface id",
       "<devices><device><device-id><id model='0000'/></device-id>"
       "<uppExtention ID='{not-an-id}'/></device></devices>",
       u"0000"},
      {"module leaving the program folder",
       "<devices><device><device-id><id model='0000'/></device-id>"
       "<uppExtention ID='{00000000-0000-0000-0000-000000000001}'/>"
       "<module path='..\\..' name='x.exe'/></device></devices>",
       u"0000"},
      {"module name with a folder",
       "<devices><device><device-id><id model='0000'/></device-id>"
       "<uppExtention ID='{00000000-0000-0000-0000-000000000001}'/>"
       "<module path='bin' name='..\\Windows\\x.exe'/></device></devices>",
       u"0000"},
      {"model text that is not hexadecimal", kSettings, u"0A1'"},
      {"not well-formed", "<devices><device>", u"0000"},
  };
  for (const auto& c : cases) {
    WriteDeviceFile(u"\\quetest\\RlxSettings.xml", c.xml);
    ovnCRlxSettings s;
    EXPECT_FALSE(ovnCUsbQueProtocol::ReadSettings(s, c.model, u"\\quetest\\")) << c.name;
  }
  ovnCRlxSettings s;
  EXPECT_FALSE(ovnCUsbQueProtocol::ReadSettings(s, u"0000", u"\\no-such-folder\\"));
}
