// bench-links: uplift farhand_devicelink
// The wizard's copy of a 20 MB PC file to the device (CopyFileToDevice:
// 98 304-byte reads, progress and a log line per write, the check open at
// the end) against the remote API's own WriteFile loop of the same bytes
// in the same pieces, both over the USB cable bridge to farhand_host in
// one run. Each side runs three times, alternately; the counters give the
// medians in ms and the ratio copy/loop (goal: at most 1.25).
#include <fstream>
#include <random>

#include "support/upliftbench.h"
#include "uplift/progress.h"

namespace {

constexpr size_t kFileBytes = 20u << 20;
constexpr DWORD kPiece = 98304;

void BM_UpliftCopyToDevice(benchmark::State& state) {
  std::string bytes(kFileBytes, '\0');
  std::mt19937 random(7);
  for (char& b : bytes) b = static_cast<char>(random());
  UpliftBenchWorld world("bench_uplift", [&] {
    std::ofstream(world.Pc("big.bin"), std::ios::binary) << bytes;
    return true;
  });
  if (world.why) {
    state.SkipWithError(world.why);
    return;
  }
  ovnCRemoteAPI* api = world.rapi->Remote();
  TimePair(
      state, 3, "copy",
      [&] {
        uplift::ResetProgress(bytes.size());
        return Seconds(
            [&] { world.rapi->CopyFileToDevice(u"C:\\Pkg\\big.bin", u"\\HDD\\copy.bin"); });
      },
      "loop",
      [&] {
        return Seconds([&] {
          const DWORD h =
              api->CreateFile(u"\\HDD\\loop.bin", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0);
          for (size_t at = 0; at < bytes.size(); at += kPiece) {
            const DWORD n = static_cast<DWORD>(std::min<size_t>(kPiece, bytes.size() - at));
            DWORD written = 0;
            api->WriteFile(h, bytes.data() + at, n, &written);
          }
          api->CloseHandle(h);
        });
      });
  if (std::filesystem::file_size(world.Device("HDD/copy.bin")) != kFileBytes)
    state.SkipWithError("the copy is not whole");
}
BENCHMARK(BM_UpliftCopyToDevice)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
