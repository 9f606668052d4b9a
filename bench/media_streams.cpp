// bench-links: media_platform
// 64 MiB through the media suite's background writer stream (file mode 7:
// the caller fills a ring of three 128 KiB buffers, a thread of the stream
// writes them) against plain write() of the same 4,096-byte buffers to a
// host file, each ending with its data on disk (the stream's close flushes,
// the plain side fsyncs). Medians of alternating rounds in the same run,
// held to 1.2x.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "benchstats.h"
#include "ce/files.h"
#include "media/sysfile.h"

namespace {

constexpr size_t kTotal = size_t{64} << 20;
constexpr int32_t kPiece = 4096;  // the JPEG encoder's output buffer
constexpr int kRounds = 5;

void BM_WriterStreamAgainstPlainWrites(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("bench_media_streams_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  ce::set_device_root(root.string());
  std::vector<uint8_t> piece(kPiece);
  for (int32_t i = 0; i < kPiece; ++i) piece[i] = static_cast<uint8_t>(i * 31);
  const std::string plainPath = (root / "plain.bin").string();
  double ratio = 0;
  bool whole = true;
  for (auto _ : state) {
    std::vector<double> stream, plain;
    for (int r = 0; r < kRounds; ++r) {
      stream.push_back(Seconds([&] {
        SysFile* f = SysFileOpen(u"\\stream.bin", 7);
        for (size_t at = 0; f && at < kTotal; at += kPiece)
          whole = whole && SysFileWrite(f, piece.data(), kPiece) == kPiece;
        whole = whole && f && SysFileClose(f) != 0;
      }));
      plain.push_back(Seconds([&] {
        const int fd = ::open(plainPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (size_t at = 0; fd >= 0 && at < kTotal; at += kPiece)
          whole = whole && ::write(fd, piece.data(), kPiece) == kPiece;
        whole = whole && fd >= 0 && ::fsync(fd) == 0 && ::close(fd) == 0;
      }));
      whole = whole && fs::file_size(root / "stream.bin") == kTotal &&
              fs::file_size(plainPath) == kTotal;
    }
    ratio = Median(stream) / Median(plain);
    state.counters["stream_ms"] = Median(stream) * 1e3;
    state.counters["plain_ms"] = Median(plain) * 1e3;
  }
  state.counters["stream_vs_write"] = ratio;
  state.counters["limit"] = 1.2;
  state.counters["whole"] = whole ? 1 : 0;
  fs::remove_all(root);
}
BENCHMARK(BM_WriterStreamAgainstPlainWrites)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
