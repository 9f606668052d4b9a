// bench-links: LodeaccessPC32 FarhandWin32 linkwire_testcarrier_Win32 platform_core
// Storage calls over the PC link against the same calls on a local volume,
// 10,000 records of one 32-bit column. The device is farhand_host (loading
// FarhandCE) on the far end of a packet socket pair, started by this
// program. Pairs to compare, each the median of 5 runs:
//   BM_RemoteExtractorFetch / BM_LocalExtractorFetch: all records through
//     64 KB fetches; the remote side should stay within 2x;
//   BM_RemoteReadRecord / BM_LocalReadRecordAndRoundTrip: every record read
//     one by one; the reference adds one bare packet round trip per record
//     to the local read, and the remote side should stay within 3x of it.
// BM_Ratios runs both pairs alternately and states the two ratios.
#include <benchmark/benchmark.h>
#include <ce/kernel.h>
#include <ce/process.h>
#include <ce/utf.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "benchstats.h"
#include "lodeaccess/uda.h"
#include "link/test/testcarrier.h"

namespace {

constexpr int kRecords = 10000;
constexpr int kRepetitions = 5;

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

// A volume with the records, and a session and database open on it.
struct Volume {
  CEGUID guid{};
  CEOID oid = 0;
  HANDLE session = INVALID_HANDLE_VALUE;
  HANDLE db = INVALID_HANDLE_VALUE;
  bool Fill(ovnCUdaContext* context, const std::u16string& path) {
    if (!UdaMountEx(context, &guid, path.c_str(), nullptr, 4)) return false;
    oid = CreateLog(&guid);
    session = UdaCreateSession(&guid);
    db = UdaOpenDatabase(session, &guid, &oid, nullptr, nullptr, CEDB_AUTOINCREMENT, nullptr);
    if (!oid || db == INVALID_HANDLE_VALUE) return false;
    UdaBeginTransaction(session, 1);
    for (int i = 0; i < kRecords; ++i) {
      CEPROPVAL v{};
      v.propid = 1u << 16 | CEVT_I4;
      v.val.lVal = i;
      if (!UdaWriteRecordProps(db, 0, 1, &v)) return false;
    }
    return UdaEndTransaction(session, TRUE);
  }
};

struct World {
  std::filesystem::path dir;
  Volume local, remote;
  ovnCUdaContext* context = nullptr;
  HANDLE device = nullptr;
  int fd[2] = {-1, -1};
  int echo[2] = {-1, -1};
  std::thread echoer;
  bool ok = false;
  const char* why = "device process did not start";

  World() {
    // The device host is a program of the build's bin folder.
    if (!std::getenv("TREK_SYSTEM_DIR"))
      ::setenv("TREK_SYSTEM_DIR",
               (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin")
                   .c_str(),
               1);
    dir = std::filesystem::temp_directory_path() / ("bench_remote_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "device" / "HDD");
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fd) != 0) return;
    int flags = 0;
    if (::fcntl(fd[1], F_SETFD, flags) != 0) return;
    std::u16string line =
        ce::from_utf8("farhand_host " + std::to_string(fd[1]) + " " + (dir / "device").string());
    std::vector<WCHAR> command(line.begin(), line.end());
    command.push_back(0);
    PROCESS_INFORMATION info{};
    // The device's standard output ("ready") goes to standard error: this
    // program's own output may be JSON.
    std::fflush(stdout);
    const int out = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, nullptr, &info);
    ::dup2(out, STDOUT_FILENO);
    ::close(out);
    if (!started) return;
    ::CloseHandle(info.hThread);
    device = info.hProcess;
    ::close(fd[1]);
    linktest::UseTestCarrier(fd[0]);
    why = "no link to the device";
    if (!UdaConnect(nullptr, "USBKSD", &context)) return;
    why = "local volume not written";
    if (!local.Fill(nullptr, ce::from_utf8((dir / "local.vol").string()))) return;
    why = "device volume not written";
    if (!remote.Fill(context, u"\\HDD\\remote.vol")) return;
    // The bare round trip: a thread echoing packets on a pair of its own.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, echo) != 0) return;
    echoer = std::thread([this] {
      char b[64];
      for (;;) {
        ssize_t n = ::recv(echo[1], b, sizeof b, 0);
        if (n <= 0 || ::send(echo[1], b, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return;
      }
    });
    ok = true;
  }
  ~World() {
    if (context) UdaDisconnect(context);
    if (fd[0] >= 0) ::close(fd[0]);
    if (echo[0] >= 0) ::shutdown(echo[0], SHUT_RDWR);
    if (echoer.joinable()) echoer.join();
    for (int e : echo)
      if (e >= 0) ::close(e);
    if (device) {
      WaitForSingleObject(device, 20000);
      ::CloseHandle(device);
    }
    std::filesystem::remove_all(dir);
  }
  void RoundTrip() {
    char b[16] = {1};
    if (::send(echo[0], b, sizeof b, MSG_NOSIGNAL) > 0) (void)::recv(echo[0], b, sizeof b, 0);
  }
};

// Kept to the end of the process (its link threads must not outlive the
// libraries at exit); the device process ends when the link goes with it.
World& TheWorld() {
  static World* w = [] {
    auto* world = new World;
    static std::filesystem::path dir = world->dir;
    std::atexit([] { std::filesystem::remove_all(dir); });
    return world;
  }();
  return *w;
}

// Every record through 64 KB extractor fetches; the count, -1 without an
// extractor.
int64_t FetchOnce(Volume& v) {
  static std::vector<BYTE> buffer(65536);
  DWORD ids[1] = {1};
  HANDLE x = UdaCreateExtractor(v.session, &v.guid, v.oid, ids, 1, 0);
  if (x == INVALID_HANDLE_VALUE || !x) return -1;
  int64_t total = 0;
  DWORD rc = 0;
  do {
    DWORD got = 0;
    rc = UdaExtractorFetch(x, buffer.data(), static_cast<DWORD>(buffer.size()), &got);
    total += got;
  } while (rc == 0 || rc == 1);
  UdaCloseExtractor(x);
  return total;
}

// Every record read one by one (with a bare round trip after each when
// asked); the count.
int64_t ReadOnce(Volume& v, bool roundTrip) {
  int64_t total = 0;
  UdaSeekDatabase(v.db, CEDB_SEEK_BEGINNING, 0, 0, nullptr);
  for (int i = 0; i < kRecords; ++i) {
    WORD count = 0;
    BYTE* buffer = nullptr;
    DWORD size = 0;
    if (!UdaReadRecord(v.db, 0, &count, nullptr, &buffer, &size, nullptr)) break;
    if (buffer) UdaFreeRecordMemory(&v.guid, 0, buffer);
    if (roundTrip) TheWorld().RoundTrip();
    ++total;
  }
  return total;
}

void FetchAll(benchmark::State& state, Volume& v) {
  int64_t total = 0;
  for (auto _ : state) {
    const int64_t n = FetchOnce(v);
    if (n < 0) return state.SkipWithError("no extractor");
    total += n;
  }
  state.counters["records"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}

void ReadAll(benchmark::State& state, Volume& v, bool roundTrip) {
  int64_t total = 0;
  for (auto _ : state) total += ReadOnce(v, roundTrip);
  state.counters["records"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}

// Both goals measured side by side in one run: each pair alternates five
// times; the counters give the medians in ms and the ratios remote/local
// (goals: fetch at most 2, read one by one at most 3).
void BM_Ratios(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError(w.why);
  for (auto _ : state) {
    std::vector<double> localFetch, remoteFetch, localRead, remoteRead;
    for (int r = 0; r < kRepetitions; ++r) {
      localFetch.push_back(Seconds([&] { FetchOnce(w.local); }) * 1e3);
      remoteFetch.push_back(Seconds([&] { FetchOnce(w.remote); }) * 1e3);
      localRead.push_back(Seconds([&] { ReadOnce(w.local, true); }) * 1e3);
      remoteRead.push_back(Seconds([&] { ReadOnce(w.remote, false); }) * 1e3);
    }
    state.counters["fetch_local_ms"] = Median(localFetch);
    state.counters["fetch_remote_ms"] = Median(remoteFetch);
    state.counters["fetch_ratio"] = Median(remoteFetch) / Median(localFetch);
    state.counters["read_reference_ms"] = Median(localRead);
    state.counters["read_remote_ms"] = Median(remoteRead);
    state.counters["read_ratio"] = Median(remoteRead) / Median(localRead);
  }
}

void BM_LocalExtractorFetch(benchmark::State& state) {
  if (!TheWorld().ok) return state.SkipWithError(TheWorld().why);
  FetchAll(state, TheWorld().local);
}
void BM_RemoteExtractorFetch(benchmark::State& state) {
  if (!TheWorld().ok) return state.SkipWithError(TheWorld().why);
  FetchAll(state, TheWorld().remote);
}
void BM_LocalReadRecordAndRoundTrip(benchmark::State& state) {
  if (!TheWorld().ok) return state.SkipWithError(TheWorld().why);
  ReadAll(state, TheWorld().local, true);
}
void BM_RemoteReadRecord(benchmark::State& state) {
  if (!TheWorld().ok) return state.SkipWithError(TheWorld().why);
  ReadAll(state, TheWorld().remote, false);
}

}  // namespace

BENCHMARK(BM_LocalExtractorFetch)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoteExtractorFetch)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalReadRecordAndRoundTrip)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoteReadRecord)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratios)->Iterations(1)->Unit(benchmark::kMillisecond);
