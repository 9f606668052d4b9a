// bench-links: uplift farhand_devicelink
// A 2 MB NAND backup through the package's handler library (the tests'
// double over a NAND image of 4096 blocks of 512 bytes: requests of 128
// blocks, each answer written to a PC file) against the remote API reading
// a 2 MB device file in the same 64 KB pieces into a PC file, both over the
// USB cable bridge to farhand_host in one run. Each side runs three times,
// alternately; the counters give the medians in ms and the ratio
// backup/read (goal: at most 1.5).
#include <benchmark/benchmark.h>
#include <ce/pcpaths.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "benchstats.h"
#include "devicelink.h"
#include "devicewait.h"
#include "remote/remoteapi.h"
#include "uplift/fwrapi.h"
#include "uplift/handler.h"
#include "uplift/update.h"
#include "uplift/wizardtexts.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t kBlocks = 4096, kBlockSize = 512, kChunk = 128;
constexpr int kRuns = 3;

struct World {
  fs::path dir, old;
  farhandtest::DeviceLink link{farhandtest::Carrier::Frames};
  uplift::ovnCFWRAPI* rapi = nullptr;
  const char* why = nullptr;

  World() {
    // The device host and its libraries are in the build's bin folder.
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
    if (!std::getenv("TREK_SYSTEM_DIR")) ::setenv("TREK_SYSTEM_DIR", bin.c_str(), 1);
    dir = fs::temp_directory_path() / ("bench_nand_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "device" / "HDD" / "APP");
    fs::create_directories(dir / "pc" / "Pkg");
    ce::set_pc_root((dir / "pc").string());
    uplift::SetProgramFolderForTest(u"C:\\Pkg\\");
    old = fs::current_path();
    fs::current_path(dir / "pc" / "Pkg");
    std::string bytes(size_t{kBlocks} * kBlockSize, '\0');
    std::mt19937 random(3);
    for (char& b : bytes) b = static_cast<char>(random());
    std::ofstream(dir / "device" / "Nand.img", std::ios::binary) << bytes;
    std::ofstream(dir / "device" / "HDD" / "nand.bin", std::ios::binary) << bytes;
    std::ofstream(dir / "device" / "HDD" / "APP" / "Unit.xml")
        << "<Unit><SerialNumber>01401234</SerialNumber></Unit>";
    why = "no handler library to upload";
    std::error_code ec;
    fs::copy_file(bin / "fwhandler_double.so", dir / "pc" / "Pkg" / "handler.dll", ec);
    if (ec) return;
    std::ofstream(dir / "pc" / "Pkg" / "ovnFWUpd.xml")
        << "<ovnFWUpdate target-model=\"0140\" device-handler=\"handler.dll\"/>";
    ::setenv("FARHAND_QUICKBAR", "answer", 1);
    why = "device process did not start";
    if (!link.Start((dir / "device").string())) return;
    rapi = new uplift::ovnCFWRAPI;
    rapi->AddRef();
    why = "the device does not answer";
    if (!farhandtest::WaitForDevice(rapi->Remote())) return;
    rapi->Remote()->CloseConnection();
    why = "the handler library was not uploaded";
    try {
      rapi->ConnectAndUnloadShell();
      uplift::Ref<uplift::ovnCFWUpdate> update(new uplift::ovnCFWUpdate(rapi));
      update->ParsePackage();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return;
    }
    why = nullptr;
  }
  ~World() {
    if (rapi) {
      rapi->Disconnect();
      rapi->Release();
    }
    link.Stop();
    ::unsetenv("FARHAND_QUICKBAR");
    fs::current_path(old);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  double Backup() {
    uplift::ovnCFWHandler handler(rapi);
    return Seconds([&] {
      const uplift::NandGeometry g = handler.NandUmount();
      HANDLE out =
          CreateFileW(u"C:\\Pkg\\Nand.bkp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      for (uint32_t first = 0;;) {
        const std::vector<BYTE> blocks = handler.NandRead(first, kChunk, g.blockSize);
        DWORD put = 0;
        WriteFile(out, blocks.data(), static_cast<DWORD>(blocks.size()), &put, nullptr);
        first += static_cast<uint32_t>(blocks.size() / g.blockSize);
        if (blocks.size() / g.blockSize < kChunk) break;
      }
      CloseHandle(out);
      handler.NandMount();
    });
  }
  double Read() {
    ovnCRemoteAPI* api = rapi->Remote();
    std::vector<BYTE> buffer(kChunk * kBlockSize);
    return Seconds([&] {
      const DWORD h =
          api->CreateFile(u"\\HDD\\nand.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
      HANDLE out =
          CreateFileW(u"C:\\Pkg\\nand.copy", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      for (;;) {
        DWORD got = 0;
        if (!api->ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got) || !got)
          break;
        DWORD put = 0;
        WriteFile(out, buffer.data(), got, &put, nullptr);
      }
      CloseHandle(out);
      api->CloseHandle(h);
    });
  }
};

void BM_UpliftNandBackup(benchmark::State& state) {
  World world;
  if (world.why) {
    state.SkipWithError(world.why);
    return;
  }
  for (auto _ : state) {
    std::vector<double> backup, read;
    for (int r = 0; r < kRuns; ++r) {
      read.push_back(world.Read());
      backup.push_back(world.Backup());
    }
    state.counters["backup_ms"] = Median(backup) * 1000;
    state.counters["read_ms"] = Median(read) * 1000;
    state.counters["ratio"] = Median(backup) / Median(read);
  }
  if (fs::file_size(world.dir / "pc" / "Pkg" / "Nand.bkp") != size_t{kBlocks} * kBlockSize)
    state.SkipWithError("the backup is not whole");
}
BENCHMARK(BM_UpliftNandBackup)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
