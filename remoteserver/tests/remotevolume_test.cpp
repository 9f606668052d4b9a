// The storage provider's remote back end against the device process, over
// the packet socket pair and over the USB cable bridge as frames: volumes
// mounted through a remote context are the device's, streams of a device
// record are read and written from here, "REMOTE:" loads a device file,
// and a PC end that dies leaves only what it committed.
#include <ce/kernel.h>
#include <ce/process.h>
#include <ce/utf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "devicelink.h"
#include "devicepair.h"
#include "devicewait.h"
#include "lodeaccess/uda.h"
#include "link/test/testcarrier.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD kOpenAlways = 4;
constexpr DWORD kOpenExisting = 3;

CEPROPVAL I4(WORD col, int32_t v) {
  CEPROPVAL p{};
  p.propid = static_cast<CEPROPID>(col) << 16 | CEVT_I4;
  p.val.lVal = v;
  return p;
}

CEOID CreateLog(CEGUID* guid) {
  CEDBASEINFOEX info{};
  info.wVersion = CEDBASEINFOEX_VERSION;
  info.dwFlags = CEDB_VALIDNAME;
  std::memcpy(info.szDbaseName, u"Log", 8);
  CEPROPSPEC column{};
  column.wVersion = CEPROPSPEC_VERSION;
  column.propid = 1u << 16 | CEVT_I4;
  column.pwszPropName = const_cast<LPWSTR>(u"A");
  column.cchPropName = 1;
  return UdaCreateDatabase(guid, &info, 1, &column);
}

// Every column-1 value of the database, read record by record.
std::set<int32_t> Values(CEGUID* guid, HANDLE db) {
  std::set<int32_t> out;
  if (!UdaSeekDatabase(db, CEDB_SEEK_BEGINNING, 0, 0, nullptr)) return out;
  for (int i = 0; i < 1000; ++i) {
    WORD count = 0;
    BYTE* buffer = nullptr;
    DWORD size = 0;
    if (!UdaReadRecord(db, 0, &count, nullptr, &buffer, &size, nullptr)) break;
    const auto* v = reinterpret_cast<const CEPROPVAL*>(buffer);
    for (WORD k = 0; buffer && k < count; ++k)
      if ((v[k].propid >> 16) == 1 && !v[k].wFlags) out.insert(v[k].val.lVal);
    if (buffer) UdaFreeRecordMemory(guid, 0, buffer);
  }
  return out;
}

class RemoteVolume : public ::testing::TestWithParam<farhandtest::Carrier> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    root_ = fs::path(::testing::TempDir()) /
            ("remotevol_" + std::to_string(GetCurrentProcessId()) + "_" + name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "HDD" / "USER");
    ASSERT_TRUE(link_.Start(root_.string()));
  }
  void TearDown() override {
    if (ctx_) UdaDisconnect(ctx_);
    ctx_ = nullptr;
    EXPECT_NE(0xFFFFFFFFu, link_.Stop(20000)) << "the device process did not end";
    fs::remove_all(root_);
  }
  // Connects a remote context, trying again while the device process is
  // still starting.
  void Connect() {
    const DWORD start = GetTickCount();
    while (!ctx_ && GetTickCount() - start < 60000) UdaConnect(nullptr, "USBKSD", &ctx_);
    ASSERT_NE(nullptr, ctx_);
    ASSERT_TRUE(farhandtest::WaitForDevice(UdaGetRemoteAPI()));
  }

  fs::path root_;
  farhandtest::DeviceLink link_{GetParam()};
  ovnCUdaContext* ctx_ = nullptr;
};

TEST_P(RemoteVolume, RecordsExtractsAndFilesComeFromTheDevice) {
  std::ofstream(root_ / "HDD" / "USER" / "note.txt") << "device note";
  // A volume of this process first: the device numbers its volumes alike,
  // and each call must still reach its own.
  CEGUID pc{};
  const std::u16string pcPath = ce::from_utf8((root_ / "pc.vol").string());
  ASSERT_TRUE(UdaMountEx(nullptr, &pc, pcPath.c_str(), nullptr, kOpenAlways));
  ASSERT_NE(0u, CreateLog(&pc));
  Connect();
  CEGUID guid{};
  ASSERT_TRUE(UdaMountEx(ctx_, &guid, u"\\HDD\\USER\\r.vol", nullptr, kOpenAlways))
      << GetLastError();
  CEOID oid = CreateLog(&guid);
  ASSERT_NE(0u, oid) << GetLastError();
  HANDLE session = UdaCreateSession(&guid);
  ASSERT_NE(INVALID_HANDLE_VALUE, session);
  HANDLE db = UdaOpenDatabase(session, &guid, &oid, nullptr, nullptr, CEDB_AUTOINCREMENT, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, db);
  std::set<int32_t> written;
  for (int32_t i = 0; i < 40; ++i) {
    CEPROPVAL v = I4(1, i * 3);
    ASSERT_NE(0u, UdaWriteRecordProps(db, 0, 1, &v));
    written.insert(i * 3);
  }
  EXPECT_EQ(written, Values(&guid, db));

  // The device's extractor packs the records.
  DWORD ids[1] = {1};
  HANDLE x = UdaCreateExtractor(session, &guid, oid, ids, 1, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, x);
  std::vector<BYTE> area(65536);
  DWORD records = 0;
  DWORD rc = UdaExtractorFetch(x, area.data(), static_cast<DWORD>(area.size()), &records);
  EXPECT_TRUE(rc == 0 || rc == 2) << rc;
  EXPECT_EQ(40u, records);
  EXPECT_TRUE(UdaCloseExtractor(x));

  DWORD size = 0;
  UdaLoadFile(u"REMOTE:\\HDD\\USER\\note.txt", 0, nullptr, &size);
  ASSERT_EQ(11u, size);
  std::vector<BYTE> text(size);
  EXPECT_TRUE(UdaLoadFile(u"REMOTE:\\HDD\\USER\\note.txt", 0, text.data(), &size));
  EXPECT_EQ("device note", std::string(text.begin(), text.end()));
  size = 0;
  EXPECT_FALSE(UdaLoadFile(u"REMOTE:\\..\\..\\etc\\hostname", 0, nullptr, &size));

  EXPECT_TRUE(UdaCloseHandle(db));
  EXPECT_NE(0, std::memcmp(&pc, &guid, sizeof pc));
  EXPECT_TRUE(UdaUnmount(&pc));
  EXPECT_TRUE(UdaDisconnect(ctx_));
  ctx_ = nullptr;
  // Without a remote API the calls give their failure values.
  EXPECT_EQ(nullptr, UdaGetRemoteAPI());
  EXPECT_EQ(INVALID_HANDLE_VALUE, UdaCreateSession(&guid));
  EXPECT_FALSE(UdaFlush(&guid));
  EXPECT_FALSE(UdaLoadFile(u"REMOTE:\\HDD\\USER\\note.txt", 0, nullptr, &size));
}

// A stream opened from here on a record of the device's volume: reads,
// seeks and writes cross the link, a long blob comes back whole, writes
// never extend it, and what was saved is there when opened again.
TEST_P(RemoteVolume, StreamsOfADeviceRecordAreReadAndWrittenFromThePc) {
  Connect();
  CEGUID guid{};
  ASSERT_TRUE(UdaMountEx(ctx_, &guid, u"\\HDD\\USER\\s.vol", nullptr, kOpenAlways));
  CEDBASEINFOEX info{};
  info.wVersion = CEDBASEINFOEX_VERSION;
  info.dwFlags = CEDB_VALIDNAME;
  std::memcpy(info.szDbaseName, u"Media", 12);
  CEPROPSPEC column{};
  column.wVersion = CEPROPSPEC_VERSION;
  column.propid = 1u << 16 | CEVT_STREAM;
  column.pwszPropName = const_cast<LPWSTR>(u"Data");
  column.cchPropName = 4;
  CEOID oid = UdaCreateDatabase(&guid, &info, 1, &column);
  ASSERT_NE(0u, oid) << GetLastError();
  HANDLE session = UdaCreateSession(&guid);
  HANDLE db = UdaOpenDatabase(session, &guid, &oid, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, db);
  // Longer than one device frame and than one 64 KB piece.
  std::vector<BYTE> blob(100000);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<BYTE>(i * 13 + (i >> 8));
  CEPROPVAL v{};
  v.propid = 1u << 16 | CEVT_STREAM;
  v.val.blob.dwCount = static_cast<DWORD>(blob.size());
  v.val.blob.lpb = blob.data();
  const CEOID rec = UdaWriteRecordProps(db, 0, 1, &v);
  ASSERT_NE(0u, rec) << GetLastError();
  ASSERT_EQ(rec, UdaSeekDatabase(db, CEDB_SEEK_CEOID, rec, 0, nullptr));

  const CEPROPID prop = 1u << 16 | CEVT_STREAM;
  HANDLE st = UdaOpenStream(db, prop, CEDB_STREAM_READ | CEDB_STREAM_WRITE);
  ASSERT_NE(INVALID_HANDLE_VALUE, st) << GetLastError();
  std::vector<BYTE> back(blob.size() + 50);
  DWORD done = 0, pos = 0;
  ASSERT_TRUE(UdaStreamRead(st, back.data(), static_cast<DWORD>(back.size()), &done));
  ASSERT_EQ(blob.size(), done);
  back.resize(done);
  EXPECT_EQ(blob, back);
  const BYTE patch[4] = {0xA0, 0xA1, 0xA2, 0xA3};
  ASSERT_TRUE(UdaStreamSeek(st, -2, FILE_END, &pos));
  EXPECT_EQ(blob.size() - 2, pos);
  ASSERT_TRUE(UdaStreamWrite(st, patch, 4, &done));
  EXPECT_EQ(2u, done);  // never past the end
  ASSERT_TRUE(UdaStreamSeek(st, 1000, FILE_BEGIN, &pos));
  ASSERT_TRUE(UdaStreamWrite(st, patch, 4, &done));
  EXPECT_EQ(4u, done);
  ASSERT_TRUE(UdaStreamSeek(st, -4, FILE_CURRENT, &pos));
  EXPECT_EQ(1000u, pos);
  BYTE four[4] = {};
  ASSERT_TRUE(UdaStreamRead(st, four, 4, &done));
  EXPECT_EQ(0, std::memcmp(four, patch, 4));
  EXPECT_TRUE(UdaStreamSaveChanges(st));
  EXPECT_TRUE(UdaCloseHandle(st));
  EXPECT_EQ(INVALID_HANDLE_VALUE, UdaOpenStream(db, 7u << 16 | CEVT_STREAM, CEDB_STREAM_READ));

  std::memcpy(blob.data() + 1000, patch, 4);
  std::memcpy(blob.data() + blob.size() - 2, patch, 2);
  ASSERT_EQ(rec, UdaSeekDatabase(db, CEDB_SEEK_CEOID, rec, 0, nullptr));
  st = UdaOpenStream(db, prop, CEDB_STREAM_READ);
  ASSERT_NE(INVALID_HANDLE_VALUE, st) << GetLastError();
  back.assign(blob.size(), 0);
  DWORD total = 0;
  while (total < back.size()) {  // in pieces this time
    const DWORD piece = std::min<DWORD>(7000, static_cast<DWORD>(back.size()) - total);
    ASSERT_TRUE(UdaStreamRead(st, back.data() + total, piece, &done));
    if (done == 0) break;
    total += done;
  }
  EXPECT_EQ(blob.size(), total);
  EXPECT_EQ(blob, back);
  EXPECT_TRUE(UdaCloseHandle(st));
  EXPECT_TRUE(UdaCloseHandle(db));
  EXPECT_TRUE(UdaCloseHandle(session));
  EXPECT_TRUE(UdaUnmount(&guid));
}

INSTANTIATE_TEST_SUITE_P(Carriers, RemoteVolume,
                         ::testing::Values(farhandtest::Carrier::SocketPair,
                                           farhandtest::Carrier::Frames),
                         ::testing::PrintToStringParamName());

// The PC end is a forked child. It is forked before the device process
// starts: starting a process starts a reaper thread, and a child forked
// from a process with other threads can inherit a lock one of them held.
class PairVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    MakePair();
    StartDevice();
  }
  void MakePair() {
    root_ = fs::path(::testing::TempDir()) /
            ("remotevol_" + std::to_string(GetCurrentProcessId()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "HDD" / "USER");
    ASSERT_TRUE(farhandtest::MakeDevicePair(fd_));
    // The PC end, also for a child forked before the device starts.
    linktest::UseTestCarrier(fd_[0]);
  }
  void StartDevice() {
    device_ = farhandtest::StartDeviceHost(fd_, root_.string());
    ASSERT_NE(nullptr, device_);
  }
  void TearDown() override {
    if (ctx_) UdaDisconnect(ctx_);
    farhandtest::CloseEnd(fd_[0]);
    WaitDevice();
    linktest::UseTestCarrier(-1);
    fs::remove_all(root_);
  }
  void WaitDevice() {
    if (!device_) return;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(device_, 20000));
    ::CloseHandle(device_);
    device_ = nullptr;
  }

  fs::path root_;
  int fd_[2] = {-1, -1};
  HANDLE device_ = nullptr;
  ovnCUdaContext* ctx_ = nullptr;
};

class KilledPcEnd : public PairVolume {
 protected:
  void SetUp() override { MakePair(); }
};

TEST_F(KilledPcEnd, LeavesOnlyCommittedRecords) {
  int pipe_[2];
  ASSERT_EQ(0, ::pipe(pipe_));
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_[0]);
    ::close(fd_[1]);
    ovnCUdaContext* ctx = nullptr;
    CEGUID g{};
    if (!UdaConnect(nullptr, "USBKSD", &ctx)) ::_exit(2);
    if (!farhandtest::WaitForDevice(UdaGetRemoteAPI())) ::_exit(11);
    if (!UdaMountEx(ctx, &g, u"\\HDD\\USER\\k.vol", nullptr, kOpenAlways)) ::_exit(3);
    CEOID oid = CreateLog(&g);
    HANDLE s = UdaCreateSession(&g);
    HANDLE h = UdaOpenDatabase(s, &g, &oid, nullptr, nullptr, 0, nullptr);
    if (!oid || h == INVALID_HANDLE_VALUE) ::_exit(4);
    if (!UdaBeginTransaction(s, 1)) ::_exit(5);
    for (int32_t i = 1; i <= 5; ++i) {
      CEPROPVAL v = I4(1, i);
      if (!UdaWriteRecordProps(h, 0, 1, &v)) ::_exit(6);
    }
    if (!UdaEndTransaction(s, TRUE)) ::_exit(7);
    if (!UdaBeginTransaction(s, 1)) ::_exit(8);
    CEPROPVAL v = I4(1, -1);
    if (!UdaWriteRecordProps(h, 0, 1, &v)) ::_exit(9);
    char done = 1;
    if (::write(pipe_[1], &done, 1) != 1) ::_exit(10);
    ::pause();
    ::_exit(0);
  }
  ::close(pipe_[1]);
  StartDevice();
  farhandtest::CloseEnd(fd_[0]);  // the child holds the PC end now
  char done = 0;
  ASSERT_EQ(1, ::read(pipe_[0], &done, 1)) << "the PC end failed before its writes";
  ::close(pipe_[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The device sees the link go, cleans up and ends.
  WaitDevice();

  const std::u16string host = ce::from_utf8((root_ / "HDD" / "USER" / "k.vol").string());
  CEGUID g{};
  ASSERT_TRUE(UdaMountEx(nullptr, &g, host.c_str(), nullptr, kOpenExisting)) << GetLastError();
  HANDLE s = UdaCreateSession(&g);
  HANDLE find = UdaFindFirstDatabase(&g, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  CEOID oid = UdaFindNextDatabase(find, nullptr);
  UdaCloseHandle(find);
  ASSERT_NE(0u, oid) << "the database is gone";
  HANDLE h = UdaOpenDatabase(s, &g, &oid, nullptr, nullptr, CEDB_AUTOINCREMENT, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ((std::set<int32_t>{1, 2, 3, 4, 5}), Values(&g, h));
  UdaCloseHandle(h);
  UdaCloseHandle(s);
  UdaUnmount(&g);
}

}  // namespace
