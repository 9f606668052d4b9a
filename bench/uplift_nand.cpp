// bench-links: uplift farhand_devicelink
// A 2 MB NAND backup through the package's handler library (the tests'
// double over a NAND image of 4096 blocks of 512 bytes: requests of 128
// blocks, each answer written to a PC file) against the remote API reading
// a 2 MB device file in the same 64 KB pieces into a PC file, both over the
// USB cable bridge to farhand_host in one run. Each side runs seven times,
// alternately; the counters give the medians in ms and the ratio
// backup/read (goal: at most 1.5).
#include <cstdio>
#include <fstream>
#include <random>

#include "support/upliftbench.h"
#include "uplift/handler.h"
#include "uplift/update.h"

namespace {

constexpr uint32_t kBlocks = 4096, kBlockSize = 512, kChunk = 128;

void BM_UpliftNandBackup(benchmark::State& state) {
  UpliftBenchWorld world("bench_nand", [&] {
    std::string bytes(size_t{kBlocks} * kBlockSize, '\0');
    std::mt19937 random(3);
    for (char& b : bytes) b = static_cast<char>(random());
    std::ofstream(world.Device("Nand.img"), std::ios::binary) << bytes;
    std::ofstream(world.Device("HDD/nand.bin"), std::ios::binary) << bytes;
    std::ofstream(world.Device("HDD/APP/Unit.xml"))
        << "<Unit><SerialNumber>01401234</SerialNumber></Unit>";
    std::ofstream(world.Pc("ovnFWUpd.xml"))
        << "<ovnFWUpdate target-model=\"0140\" device-handler=\"handler.dll\"/>";
    std::error_code ec;
    std::filesystem::copy_file(UpliftBenchWorld::Bin() / "fwhandler_double.so",
                               world.Pc("handler.dll"), ec);
    return !ec;
  });
  if (!world.why) {
    try {  // the package's parse uploads the handler library
      uplift::Ref<uplift::ovnCFWUpdate> update(new uplift::ovnCFWUpdate(world.rapi));
      update->ParsePackage();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      world.why = "the handler library was not uploaded";
    }
  }
  if (world.why) {
    state.SkipWithError(world.why);
    return;
  }
  uplift::ovnCFWHandler handler(world.rapi);
  ovnCRemoteAPI* api = world.rapi->Remote();
  std::vector<BYTE> buffer(kChunk * kBlockSize);
  TimePair(
      state, 7, "backup",
      [&] {
        return Seconds([&] {
          const uplift::NandGeometry g = handler.NandUmount();
          HANDLE out = CreateFileW(u"C:\\Pkg\\Nand.bkp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   0, nullptr);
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
      },
      "read",
      [&] {
        return Seconds([&] {
          const DWORD h =
              api->CreateFile(u"\\HDD\\nand.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
          HANDLE out = CreateFileW(u"C:\\Pkg\\nand.copy", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   0, nullptr);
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
      });
  if (std::filesystem::file_size(world.Pc("Nand.bkp")) != size_t{kBlocks} * kBlockSize)
    state.SkipWithError("the backup is not whole");
}
BENCHMARK(BM_UpliftNandBackup)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
