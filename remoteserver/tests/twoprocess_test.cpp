// The PC's remote API against the device process (farhand_host loading
// FarhandCE), over a packet socket pair and again over the USB cable bridge
// as frames: files, folders, registry, device settings, container entries,
// function invocation and storage calls.
#include <ce/bytes.h>
#include <ce/process.h>
#include <ce/files.h>
#include <ce/registry.h>
#include <ce/sysinfo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicelink.h"
#include "devicewait.h"
#include "remote/remoteapi.h"

namespace fs = std::filesystem;

namespace {

class DeviceProcess : public ::testing::TestWithParam<farhandtest::Carrier> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    root_ = fs::path(::testing::TempDir()) /
            ("farhand_" + std::to_string(GetCurrentProcessId()) + "_" + name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "HDD" / "App");
  }
  void TearDown() override {
    if (api_) api_->Downcount();
    api_ = nullptr;
    WaitDevice();
    fs::remove_all(root_);
  }
  void Write(const fs::path& rel, const std::string& bytes) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << bytes;
  }
  void StartDevice() { ASSERT_TRUE(link_.Start(root_.string())); }
  // Starts the device process on a new carrier and connects, trying again
  // while the device process is still starting.
  void Start() {
    StartDevice();
    api_ = ovnCRemoteAPIFx::Create();
    ASSERT_NE(nullptr, api_);
    api_->Upcount();
    const DWORD start = GetTickCount();
    HRESULT hr = E_FAIL;
    while (hr != S_OK && GetTickCount() - start < 60000) hr = api_->Connect();
    ASSERT_EQ(S_OK, hr);
    ASSERT_TRUE(farhandtest::WaitForDevice(api_));
  }
  // Ends the link from the PC side; the device process then ends.
  DWORD WaitDevice() {
    if (!link_.Process()) return 0xFFFFFFFFu;
    const DWORD code = link_.Stop(20000);
    EXPECT_NE(0xFFFFFFFFu, code) << "the device process did not end";
    return code;
  }

  fs::path root_;
  farhandtest::DeviceLink link_{GetParam()};
  ovnCRemoteAPI* api_ = nullptr;
};

TEST_P(DeviceProcess, FilesAreWrittenReadMovedListedAndDeleted) {
  Start();
  ASSERT_TRUE(api_->CreateDirectory(u"\\HDD\\USER"));
  DWORD h =
      api_->CreateFile(u"\\HDD\\USER\\a.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  ASSERT_NE(0xFFFFFFFFu, h);
  std::vector<BYTE> data(150000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7);
  DWORD n = 0;
  ASSERT_TRUE(api_->WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n));
  EXPECT_EQ(data.size(), n);
  EXPECT_EQ(0u, api_->SetFilePointer(h, 0, nullptr, FILE_BEGIN));
  std::vector<BYTE> back(data.size());
  ASSERT_TRUE(api_->ReadFile(h, back.data(), static_cast<DWORD>(back.size()), &n));
  EXPECT_EQ(data, back);
  EXPECT_EQ(150000u, api_->GetFileSize(h, nullptr));
  EXPECT_TRUE(api_->CloseHandle(h));
  // Closed: the value is no longer a handle of this server.
  EXPECT_FALSE(api_->CloseHandle(h));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), api_->GetLastCallError());

  EXPECT_TRUE(api_->MoveFile(u"\\HDD\\USER\\a.txt", u"\\HDD\\USER\\b.txt"));
  BYTE find[560] = {};
  DWORD f = api_->FindFirstFile(u"\\HDD\\USER\\*", find);
  ASSERT_NE(0xFFFFFFFFu, f) << api_->GetLastCallError();
  EXPECT_EQ(u'b', ce::get_le16(find + 40));
  EXPECT_EQ(150000u, ce::get_le32(find + 32));
  EXPECT_FALSE(api_->FindNextFile(f, find));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), api_->GetLastCallError());
  EXPECT_TRUE(api_->FindClose(f));
  EXPECT_TRUE(api_->DeleteFile(u"\\HDD\\USER\\b.txt"));
  EXPECT_EQ(0xFFFFFFFFu, api_->GetFileAttributes(u"\\HDD\\USER\\b.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), api_->GetLastCallError());
  EXPECT_TRUE(fs::exists(root_ / "HDD" / "USER"));
}

TEST_P(DeviceProcess, PathsLeavingTheDeviceRootAreRefused) {
  Write("outside.txt", "secret");
  fs::create_directories(root_ / "inner");
  Start();
  struct Case {
    const char16_t* path;
  } cases[] = {{u"\\..\\outside.txt"}, {u"\\HDD\\..\\..\\outside.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    EXPECT_EQ(0xFFFFFFFFu, api_->CreateFile(c.path, GENERIC_READ, 0, OPEN_EXISTING, 0));
    EXPECT_FALSE(api_->DeleteFile(c.path));
    EXPECT_FALSE(api_->CopyFile(c.path, u"\\copy.txt", FALSE));
  }
  EXPECT_TRUE(fs::exists(root_ / "outside.txt"));
  EXPECT_FALSE(fs::exists(root_ / "copy.txt"));
}

TEST_P(DeviceProcess, RegistryAndDeviceSettings) {
  Write("HDD/App/RlxSettings.ini", "[MAP]\nBasemapPath = \\SD\\Maps\n[UDS]\nVolumeName=trip.uds\n");
  Start();
  DWORD key = 0, disposition = 0;
  ASSERT_EQ(0, api_->RegCreateKeyEx(0x80000002u, u"Software\\Test", u"", &key, &disposition));
  const char16_t value[] = u"on";
  ASSERT_EQ(0, api_->RegSetValueEx(key, u"Mode", REG_SZ, reinterpret_cast<const BYTE*>(value),
                                   sizeof value));
  DWORD type = 0, size = 16;
  BYTE got[16] = {};
  EXPECT_EQ(0, api_->RegQueryValueEx(key, u"Mode", &type, got, &size));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(sizeof value, size);
  EXPECT_EQ(0, std::memcmp(got, value, sizeof value));
  EXPECT_EQ(static_cast<LONG>(ERROR_FILE_NOT_FOUND), api_->RegDeleteValue(key, u"None"));
  EXPECT_EQ(0, api_->RegCloseKey(key));

  WCHAR path[64] = {};
  EXPECT_EQ(9u, api_->GetSpecialFolderPath(0x7000, 64, path));
  EXPECT_EQ(std::u16string(u"\\SD\\Maps"), std::u16string(path));
  EXPECT_EQ(10u, api_->GetSpecialFolderPath(0x7001, 64, path));
  EXPECT_EQ(std::u16string(u"\\HDD\\USER"), std::u16string(path));
  // The pseudo key: too small an area gives 234 and the length needed.
  size = 4;
  EXPECT_EQ(static_cast<LONG>(ERROR_MORE_DATA),
            api_->RegQueryValueEx(0x88000000u, u"VolumeName", &type, got, &size));
  EXPECT_EQ(18u, size);
  size = 16;
  BYTE name[32] = {};
  size = 32;
  EXPECT_EQ(0, api_->RegQueryValueEx(0x88000000u, u"SchemaName", &type, name, &size));
  EXPECT_EQ(std::u16string(u"uds.bin"), std::u16string(reinterpret_cast<const char16_t*>(name)));
}

// Count, a word not read, 24-byte entries, then the data.
std::string OneEntryContainer(const std::string& name, const std::string& ext,
                              const std::string& data) {
  std::string s(8 + 24, '\0');
  auto* p = reinterpret_cast<uint8_t*>(s.data());
  ce::put_le32(p, 1);
  std::memcpy(p + 8, name.data(), name.size());
  std::memcpy(p + 17, ext.data(), ext.size());
  ce::put_le32(p + 24, 32);
  ce::put_le32(p + 28, static_cast<uint32_t>(data.size()));
  return s + data;
}

// The PC end as a plain link client: the sentences the device answers.
class SentenceClient : public ovnCCommAPI {
 public:
  SentenceClient() : ovnCCommAPI(0) {}  // the PC side
  ~SentenceClient() override {
    CloseConnection();
    Terminate();
  }
  void OnStateEvent() override {}
  void OnReceive(const ovnCMessage* m) override { Take(m); }
  void OnSend(const ovnCMessage* m) override { Take(m); }
  // Sends the sentence and waits for the answer; sends again after 20 s of
  // silence (the device process may still be starting), at most three
  // times. The answer, or "".
  std::string Ask(const std::string& text) {
    std::unique_lock<std::mutex> g(m_);
    answers_.clear();
    for (int attempt = 0; attempt < 3; ++attempt) {
      ovnCMessage m(ovnCMessage::kValid, ovnCMessage::kNMEA, 255);
      m.Set(text.data(), static_cast<DWORD>(text.size()));
      g.unlock();
      Write(&m);
      g.lock();
      if (cv_.wait_for(g, std::chrono::seconds(20), [&] { return !answers_.empty(); }))
        return answers_.front();
    }
    return "";
  }

 private:
  void Take(const ovnCMessage* m) {
    if (!m || !m->IsNMEA()) return;
    std::string text(reinterpret_cast<const char*>(m->GetData()), m->GetLength());
    // The device's answers only, not our own sentences.
    if (text.rfind("$POVN,", 0) != 0 && text.rfind("$POVLN,DEVICE,", 0) != 0) return;
    std::lock_guard<std::mutex> g(m_);
    answers_.push_back(text);
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> answers_;
};

TEST_P(DeviceProcess, AttributeSentencesAreAnsweredAcrossTheLink) {
  StartDevice();
  {
    SentenceClient pc;
    LONG status = -1;
    const DWORD start = GetTickCount();
    while (status != 0 && GetTickCount() - start < 60000) pc.OpenConnection("USBKSD", &status);
    ASSERT_EQ(0, status);
    struct Case {
      const char* ask;
      const char* answer;
    } cases[] = {
        {"$POVLN,GET,DEVICE,ATTRIBUTES,1\r\n", "$POVLN,DEVICE,ATTRIBUTES,1\r\n"},
        // No password is active, and a wrong one is not the password.
        {"$POVLN,GET,DEVICE,ATTRIBUTES,7,wrong\r\n", "$POVLN,DEVICE,ATTRIBUTES,1\r\n"},
        {"$POVLN,GET,DEVICE,ATTRIBUTES,0\r\n", "$POVLN,DEVICE,ATTRIBUTES,0\r\n"},
        {"$GPTXT,01,01,02,hello*00\r\n", "$POVN,ACK\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, pc.Ask(c.ask)) << c.ask;
  }
  EXPECT_NE(0xFFFFFFFFu, WaitDevice());
}

// Found with a device password set: a PC that never gave it read and wrote
// the device's files, no request handler asking for it.
TEST_P(DeviceProcess, WithAPasswordSetOnlyAPcThatGivesItReachesTheFiles) {
  Write("HDD/USER/note.txt", "kept");
  {
    const std::string was = ce::device_root();
    ce::set_device_root(root_.string());
    ASSERT_TRUE(SetPassword(nullptr, const_cast<LPWSTR>(u"s3cret")));
    ce::set_device_root(was);
  }
  struct Setting {
    const char* legend;
    const char* password;  // the PC program's setting, null: none
  } refused[] = {{"no password", nullptr}, {"a wrong one", "wrong"}};
  ::unsetenv("PC_DEVICE_PASSWORD");
  Start();
  for (const Setting& s : refused) {
    SCOPED_TRACE(s.legend);
    if (s.password) ::setenv("PC_DEVICE_PASSWORD", s.password, 1);
    BYTE find[560] = {};
    const DWORD denied = ERROR_ACCESS_DENIED;
    EXPECT_EQ(0xFFFFFFFFu, api_->GetFileAttributes(u"\\HDD\\USER\\note.txt"));
    EXPECT_EQ(denied, api_->GetLastCallError());
    EXPECT_EQ(0xFFFFFFFFu,
              api_->CreateFile(u"\\HDD\\USER\\note.txt", GENERIC_READ, 0, OPEN_EXISTING, 0));
    EXPECT_EQ(denied, api_->GetLastCallError());
    EXPECT_EQ(0xFFFFFFFFu,
              api_->CreateFile(u"\\HDD\\USER\\new.txt", GENERIC_WRITE, 0, CREATE_ALWAYS, 0));
    EXPECT_EQ(denied, api_->GetLastCallError());
    EXPECT_EQ(0xFFFFFFFFu, api_->FindFirstFile(u"\\HDD\\USER\\*", find));
    EXPECT_EQ(denied, api_->GetLastCallError());
    EXPECT_FALSE(api_->CopyFile(u"\\HDD\\USER\\note.txt", u"\\HDD\\USER\\copy.txt", FALSE));
    EXPECT_EQ(denied, api_->GetLastCallError());
    EXPECT_FALSE(api_->MoveFile(u"\\HDD\\USER\\note.txt", u"\\HDD\\USER\\moved.txt"));
    EXPECT_EQ(denied, api_->GetLastCallError());
    EXPECT_FALSE(api_->DeleteFile(u"\\HDD\\USER\\note.txt"));
    EXPECT_EQ(denied, api_->GetLastCallError());
    EXPECT_FALSE(api_->CreateDirectory(u"\\HDD\\NEW"));
    EXPECT_EQ(denied, api_->GetLastCallError());
  }
  EXPECT_TRUE(fs::exists(root_ / "HDD" / "USER" / "note.txt"));
  EXPECT_FALSE(fs::exists(root_ / "HDD" / "USER" / "new.txt"));
  EXPECT_FALSE(fs::exists(root_ / "HDD" / "USER" / "copy.txt"));
  EXPECT_FALSE(fs::exists(root_ / "HDD" / "NEW"));

  // The PC program's setting names the password: the next call gives it.
  ::setenv("PC_DEVICE_PASSWORD", "s3cret", 1);
  DWORD h = api_->CreateFile(u"\\HDD\\USER\\note.txt", GENERIC_READ, 0, OPEN_EXISTING, 0);
  ASSERT_NE(0xFFFFFFFFu, h) << api_->GetLastCallError();
  char buf[16] = {};
  DWORD n = 0;
  EXPECT_TRUE(api_->ReadFile(h, buf, sizeof buf, &n));
  EXPECT_EQ("kept", std::string(buf, n));
  EXPECT_TRUE(api_->CloseHandle(h));
  EXPECT_TRUE(api_->CreateDirectory(u"\\HDD\\NEW"));
  EXPECT_TRUE(api_->CopyFile(u"\\HDD\\USER\\note.txt", u"\\HDD\\NEW\\copy.txt", FALSE));
  EXPECT_TRUE(fs::exists(root_ / "HDD" / "NEW" / "copy.txt"));
  ::unsetenv("PC_DEVICE_PASSWORD");
}

TEST_P(DeviceProcess, ContainerEntriesReadButNeverWritten) {
  Write("HDD/pack.bin", OneEntryContainer("README", "TXT", "inside the pack"));
  Start();
  DWORD h = api_->CreateFile(u"\\HDD\\pack.bin:readme.txt", GENERIC_WRITE, 0, OPEN_EXISTING, 0);
  ASSERT_NE(0xFFFFFFFFu, h);
  char buf[32] = {};
  DWORD n = 0;
  EXPECT_TRUE(api_->ReadFile(h, buf, sizeof buf, &n));
  EXPECT_EQ("inside the pack", std::string(buf, n));
  EXPECT_FALSE(api_->WriteFile(h, "x", 1, &n));
  EXPECT_EQ(6009u, api_->GetLastCallError());
  EXPECT_EQ(0xFFFFFFFFu, api_->SetFilePointer(h, 0, nullptr, FILE_END));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), api_->GetLastCallError());
  EXPECT_TRUE(api_->CloseHandle(h));
  EXPECT_EQ(0xFFFFFFFFu,
            api_->CreateFile(u"\\HDD\\pack.bin:none.txt", GENERIC_READ, 0, OPEN_EXISTING, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), api_->GetLastCallError());
}

TEST_P(DeviceProcess, InvokeFunctionLoadsLibrariesByName) {
  Start();
  struct Case {
    const char16_t* library;
    const char16_t* function;
    DWORD error;
  } cases[] = {{u"Nowhere.dll", u"Run", ERROR_MOD_NOT_FOUND},
               {u"Fixflash.dll", u"NoSuchExport", ERROR_INVALID_PARAMETER},
               {u"\\..\\..\\Fixflash.dll", u"Run", ERROR_MOD_NOT_FOUND}};
  for (const Case& c : cases) {
    BYTE* out = nullptr;
    DWORD size = 0;
    EXPECT_EQ(E_FAIL, api_->InvokeFunction(c.library, c.function, 0, nullptr, &size, &out));
    EXPECT_EQ(c.error, api_->GetLastCallError());
    EXPECT_EQ(nullptr, out);
  }
  // A real export runs; whatever it answers comes back whole.
  BYTE* out = nullptr;
  DWORD size = 0;
  HRESULT hr =
      api_->InvokeFunction(u"Fixflash.dll", u"GetGpsFirmwareVersion_WBQ", 0, nullptr, &size, &out);
  EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << hr;
  EXPECT_EQ(size != 0, out != nullptr);
  delete[] out;
}

TEST_P(DeviceProcess, StorageCallsReachTheDeviceVolume) {
  fs::create_directories(root_ / "HDD" / "USER");
  Start();
  CEGUID guid{};
  ASSERT_TRUE(api_->UdaMount(&guid, u"\\HDD\\USER\\t.vol", nullptr, 4)) << GetLastError();
  CEDBASEINFOEX info{};
  info.wVersion = CEDBASEINFOEX_VERSION;
  info.dwFlags = CEDB_VALIDNAME;
  std::memcpy(info.szDbaseName, u"Log", 8);
  CEPROPSPEC column{};
  column.wVersion = CEPROPSPEC_VERSION;
  column.propid = (1u << 16) | CEVT_LPWSTR;
  column.pwszPropName = const_cast<LPWSTR>(u"Text");
  column.cchPropName = 4;
  CEOID db = api_->UdaCreateDatabase(&guid, &info, 1, &column);
  ASSERT_NE(0u, db) << GetLastError();
  DWORD session = api_->UdaCreateSession(&guid);
  ASSERT_NE(0xFFFFFFFFu, session);
  CEOID oid = db;
  DWORD h = api_->UdaOpenDatabase(session, &guid, &oid, nullptr, nullptr, 0);
  ASSERT_NE(0xFFFFFFFFu, h) << GetLastError();
  CEPROPVAL v{};
  v.propid = (1u << 16) | CEVT_LPWSTR;
  v.val.lpwstr = const_cast<LPWSTR>(u"first record");
  ASSERT_NE(0u, api_->UdaWriteRecordProps(h, 0, 1, &v)) << GetLastError();
  DWORD index = 0;
  ASSERT_NE(0u, api_->UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, &index));
  WORD count = 0;
  BYTE* buffer = nullptr;
  DWORD size = 0;
  ASSERT_NE(0u, api_->UdaReadRecord(h, 0, &count, nullptr, &buffer, &size)) << GetLastError();
  ASSERT_NE(nullptr, buffer) << count << " " << size << " " << GetLastError();
  ASSERT_EQ(1, count);
  EXPECT_EQ(std::u16string(u"first record"),
            std::u16string(reinterpret_cast<CEPROPVAL*>(buffer)->val.lpwstr));
  LocalFree(buffer);
  EXPECT_TRUE(api_->UdaCloseHandle(h));
  EXPECT_FALSE(api_->UdaCloseHandle(h));

  // A value seek whose values cross as a plain number (not one of the
  // seeks that carry a property array) is refused: the device never takes
  // the number for the address of values.
  info.dwFlags = CEDB_VALIDNAME | CEDB_VALIDSORTSPEC;
  std::memcpy(info.szDbaseName, u"Sorted", 14);
  info.wNumSortOrder = 1;
  info.rgSortSpecs[0].wVersion = SORTORDERSPECEX_VERSION;
  info.rgSortSpecs[0].wNumProps = 1;
  info.rgSortSpecs[0].rgPropID[0] = column.propid;
  CEOID sorted = api_->UdaCreateDatabase(&guid, &info, 1, &column);
  ASSERT_NE(0u, sorted) << GetLastError();
  h = api_->UdaOpenDatabase(session, &guid, &sorted, nullptr, &info.rgSortSpecs[0], 0);
  ASSERT_NE(0xFFFFFFFFu, h) << GetLastError();
  ASSERT_NE(0u, api_->UdaWriteRecordProps(h, 0, 1, &v)) << GetLastError();
  EXPECT_EQ(0u, api_->UdaSeekDatabase(h, CEDB_SEEK_VALUESMALLEROREQUAL, 0x1234, 1, &index));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // The device is still there.
  EXPECT_NE(0u, api_->UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, &index)) << GetLastError();
  EXPECT_TRUE(api_->UdaCloseHandle(h));
}

INSTANTIATE_TEST_SUITE_P(Carriers, DeviceProcess,
                         ::testing::Values(farhandtest::Carrier::SocketPair,
                                           farhandtest::Carrier::Frames),
                         ::testing::PrintToStringParamName());

}  // namespace
