// libFuzzer target: replies of the device to the PC's calls. A device
// thread on the far end of a packet pair answers every request with the
// input's bytes as reply data; the PC side makes one call of each reply
// shape (files, finds, registry, times, system information, storage
// records) and reads what came back.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/sbin.h"
#include "remote/remoteapi.h"
#include "trek_fuzz_seeds.h"
#include "link/test/testcarrier.h"

// The host's socket pair, declared here: its header clashes with the
// platform's socket names, which the remote API's headers bring in.
extern "C" int socketpair(int domain, int type, int protocol, int fds[2]);

namespace {

constexpr int kUnixDomain = 1;  // AF_UNIX
constexpr int kSeqPacket = 5;   // SOCK_SEQPACKET

using Bytes = std::vector<unsigned char>;

void Le32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  Bytes ok;  // result 1, error 0, then a little data
  Le32(ok, 1);
  Le32(ok, 0);
  Le32(ok, 8);
  for (char c : std::string("A\0B\0C\0\0\0", 8)) ok.push_back(static_cast<unsigned char>(c));
  seeds.add(ok);
  Bytes long_text;
  Le32(long_text, 0);
  Le32(long_text, 0xFFFFFFFFu);
  Le32(long_text, 0x7FFFFFFFu);
  seeds.add(long_text);
  seeds.add(Bytes(600, 0x41));
}

struct Device {
  int fd[2] = {-1, -1};
  std::mutex lock;
  Bytes reply;
  ovnCRemoteAPI* api = nullptr;
};

Device& Dev() {
  static Device* d = [] {
    auto* dev = new Device;
    if (socketpair(kUnixDomain, kSeqPacket, 0, dev->fd) != 0) std::abort();
    linktest::UseTestCarrier(dev->fd[0]);
    std::thread([dev] {
      Bytes req(linkwire::kFrameMax), frame(linkwire::kFrameMax);
      for (;;) {
        const ssize_t n = ::read(dev->fd[1], req.data(), req.size());
        if (n <= 0) return;
        ovnCSBINMessage f;
        if (f.SetIn(req.data(), static_cast<DWORD>(n)) != 1) continue;
        Bytes reply;
        {
          std::lock_guard<std::mutex> g(dev->lock);
          reply = dev->reply;
        }
        DWORD len = 0, size = static_cast<DWORD>(reply.size()), sender = f.GetSender();
        const unsigned char type = f.GetType(), zero = 0;
        ovnCSBINMessage::FillSBIN(type, zero, zero, sender, reply.data(), size, frame.data(),
                                  linkwire::kFrameMax, len);
        if (::write(dev->fd[1], frame.data(), len) < 0) return;
      }
    }).detach();
    dev->api = ovnCRemoteAPIFx::Create();
    if (!dev->api) std::abort();
    dev->api->Upcount();
    if (dev->api->Connect() != S_OK) std::abort();
    return dev;
  }();
  return *d;
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > linkwire::kFrameMaxData) return 0;
  Device& d = Dev();
  {
    std::lock_guard<std::mutex> g(d.lock);
    d.reply.assign(data, data + size);
  }
  ovnCRemoteAPI* api = d.api;
  unsigned char find[560];
  api->FindFirstFile(u"\\*", find);
  api->FindNextFile(1, find);
  api->GetFileAttributes(u"\\a");
  DWORD high = 0;
  api->GetFileSize(1, &high);
  char buffer[512];
  DWORD got = 0;
  api->ReadFile(1, buffer, sizeof buffer, &got);
  FILETIME a{}, b{}, c{};
  api->GetFileTime(1, &a, &b, &c);
  WCHAR text[260];
  api->GetSpecialFolderPath(5, 260, text);
  api->GetTempPath(260, text);
  unsigned char info[1024];
  api->GetStoreInformation(info);
  api->GetSystemInfo(info);
  api->GetSystemPowerStatusEx(info, TRUE);
  api->GetVersionEx(info);
  api->GlobalMemoryStatus(info);
  api->GetTimeZoneInformation(info);
  uint64_t t = 0, u = 0, v = 0;
  api->GetDeviceTime(&t);
  api->GetDiskFreeSpaceEx(u"\\", &t, &u, &v);
  DWORD key = 0, type = 0, capacity = 64, dataSize = sizeof info;
  api->RegOpenKeyEx(0x80000001u, u"Software", &key);
  api->RegQueryValueEx(key, u"v", &type, info, &dataSize);
  api->RegEnumKeyEx(key, 0, text, &capacity, nullptr, nullptr);
  capacity = 64;
  dataSize = sizeof info;
  api->RegEnumValue(key, 0, text, &capacity, &type, info, &dataSize);
  BYTE* out = nullptr;
  DWORD outSize = 0;
  api->InvokeFunction(u"X.dll", u"F", 0, nullptr, &outSize, &out);
  delete[] out;
  WORD count = 0;
  BYTE* record = nullptr;
  DWORD recordSize = 0;
  api->UdaReadRecord(1, 0, &count, nullptr, &record, &recordSize);
  if (record) LocalFree(record);
  CEGUID guid{};
  CEOIDINFOEX oid{};
  api->UdaOidGetInfo(&guid, 1, &oid);
  BY_HANDLE_DB_INFORMATION db{};
  api->UdaGetDbInformation(1, &db);
  return 0;
}
