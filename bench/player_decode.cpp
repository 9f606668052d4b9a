// bench-links: playcore_api AReadyLB platform_user platform_audio PkgConfig::PLAYCORE_FF
// Playcore decoding 60 s of MP3 (lame) to the null sink against
// libavcodec's own decode loop of the file, held to 1.2x; Taleplayer
// playing a 60 s IMA-ADPCM book to the null sink against a plain decode
// loop of the decoder library, held to 1.5x. Both players run under the
// virtual clock, moved on as fast as the device returns buffers. A player
// keeps pace with its clock, so its cost is the processor time it takes:
// the goals hold the process's time (less the benchmark's own thread
// moving the clock) to the reference's, best of alternating rounds (each
// side first in turn). The wall times are shown beside: on a machine with
// more runnable threads than cores, the player's three threads wait for
// each other's turns, which the reference's one never does.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "areadylb/areadylb.h"
#include "benchstats.h"
#include "ffdecode.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "ce/module.h"
#include "ce/winuser.h"
#include "playcore/playcore.h"

namespace {

constexpr int kRounds = 15;
bool g_ended = false;

LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kPlayerMsgEnd) g_ended = true;
  return DefWindowProcW(w, m, wp, lp);
}

HWND NotifyWindow() {
  static HWND w = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = u"BenchPlayerNotify";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"BenchPlayerNotify", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
  }();
  return w;
}

// A short busy wait that leaves the core to a thread beside it: a spin on
// sched_yield took a quarter of the time of a decoder on the same core.
void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  for (int k = 0; k < 64; ++k) __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Wall and processor seconds of one run.
struct Run {
  double wall = 0, cpu = 0;
};

template <class F>
Run Timed(F&& f) {
  const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  Run r;
  r.wall = Seconds(f);
  r.cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
  return r;
}

// Plays the file on the loaded player until its end notice. The clock
// moves only while some thread waits on it (the device holding a buffer
// until its time), by four buffers at once: a step while all work moves
// nothing but wakes every timed waiter. The processor time of this thread
// while it moves the clock is the benchmark's, not the player's.
Run PlayThrough(HMODULE lib, const std::u16string& path) {
  g_ended = false;
  double driver = 0;
  Run r = Timed([&] {
    reinterpret_cast<PlaycoreInitFn>(GetProcAddress(lib, "Init"))(NotifyWindow(), nullptr, nullptr,
                                                                  0);
    reinterpret_cast<PlaycorePlayNameFn>(GetProcAddress(lib, "PlayName"))(path.c_str(), 0);
    const double own = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < 20000000 && !g_ended; ++i) {
      if (ce::timed_waiters() > 0)
        ce::virtual_clock_advance(2000);
      else
        Relax();
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    driver = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own;
    reinterpret_cast<PlaycoreFn0>(GetProcAddress(lib, "ClosePlayer"))();
  });
  r.cpu -= driver;
  return r;
}

// The counters of alternating rounds: best processor times and their
// ratio (the goal), best and median wall times beside.
void Report(benchmark::State& state, const char* ours, const char* theirs,
            const std::vector<Run>& a, const std::vector<Run>& b, double goal) {
  auto pick = [](const std::vector<Run>& v, double Run::*field) {
    std::vector<double> out;
    for (const Run& r : v) out.push_back(r.*field);
    return out;
  };
  const std::string o = ours, t = theirs;
  state.counters[o + "_cpu_ms"] = Best(pick(a, &Run::cpu)) * 1e3;
  state.counters[t + "_cpu_ms"] = Best(pick(b, &Run::cpu)) * 1e3;
  state.counters[o + "_ms"] = Best(pick(a, &Run::wall)) * 1e3;
  state.counters[t + "_ms"] = Best(pick(b, &Run::wall)) * 1e3;
  state.counters[o + "_median_ms"] = Median(pick(a, &Run::wall)) * 1e3;
  state.counters[t + "_median_ms"] = Median(pick(b, &Run::wall)) * 1e3;
  state.counters["wall_ratio"] = Best(pick(a, &Run::wall)) / Best(pick(b, &Run::wall));
  state.counters["ratio"] = Best(pick(a, &Run::cpu)) / Best(pick(b, &Run::cpu));
  state.counters["goal"] = goal;
}

std::string Folder() {
  const std::string dir = (std::filesystem::temp_directory_path() / "bench_player_decode").string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/SDMMC");
  ce::set_device_root(dir);
  return dir;
}

void BM_PlaycoreMp3AgainstLibavcodec(benchmark::State& state) {
  const std::string dir = Folder();
  const std::string mp3 = dir + "/SDMMC/long.mp3";
  if (std::system(("sox -n -r 44100 -c 2 " + dir +
                   "/long.wav synth 60 sine 440 >/dev/null 2>&1 && "
                   "lame --quiet -b 128 " +
                   dir + "/long.wav " + mp3)
                      .c_str()) != 0) {
    state.SkipWithError("needs sox and lame");
    return;
  }
  HMODULE lib = LoadLibraryW(u"Playcore.dll");
  if (!lib) {
    state.SkipWithError("needs Playcore.dll");
    return;
  }
  ce::virtual_clock_enable(0);
  for (auto _ : state) {
    std::vector<Run> ours, theirs;
    for (int r = 0; r < kRounds; ++r) {
      if (r % 2) theirs.push_back(Timed([&] { FfmpegDecode(mp3); }));
      ours.push_back(PlayThrough(lib, u"\\SDMMC\\long.mp3"));
      if (r % 2 == 0) theirs.push_back(Timed([&] { FfmpegDecode(mp3); }));
    }
    Report(state, "playcore", "libavcodec", ours, theirs, 1.2);
  }
  ce::virtual_clock_disable();
  FreeLibrary(lib);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PlaycoreMp3AgainstLibavcodec)->Iterations(1)->Unit(benchmark::kMillisecond);

void Le32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}

// 60 s of 22,050 Hz IMA-ADPCM: blocks of random nibbles decode like speech.
void WriteBook(const std::string& host) {
  const uint32_t rate = 22050, blockBytes = 1024, perBlock = (blockBytes - 4) * 2 + 1;
  const uint32_t blocks = 60 * rate / perBlock;
  std::vector<uint8_t> payload(size_t(blocks) * blockBytes);
  std::mt19937 random(7);
  for (uint32_t b = 0; b < blocks; ++b) {
    uint8_t* p = payload.data() + size_t(b) * blockBytes;
    for (uint32_t i = 4; i < blockBytes; ++i) p[i] = uint8_t(random());
    p[2] = 40;
  }
  std::vector<uint8_t> o;
  Le32(o, kBookMagic), Le32(o, 1), Le32(o, kBookHeaderBytes), Le32(o, kBookFormatAdpcm);
  Le32(o, rate), Le32(o, blockBytes * 8 * rate / perBlock),
      Le32(o, blocks * perBlock * 1000 / rate);
  Le32(o, 0), Le32(o, 64), Le32(o, 64), Le32(o, 0), Le32(o, 64), Le32(o, uint32_t(payload.size()));
  Le32(o, 64), Le32(o, 0), Le32(o, blockBytes);
  o.insert(o.end(), payload.begin(), payload.end());
  std::ofstream(host, std::ios::binary)
      .write(reinterpret_cast<const char*>(o.data()), std::streamsize(o.size()));
}

double PlainBookDecode(const std::u16string& path) {
  return Seconds([&] {
    void* h = nullptr;
    if (AudibleAAOpenFile_WndCE(&h, path.c_str()) != 0) return;
    std::vector<int16_t> buf(22050);
    int32_t n = 0;
    while (AudibleAAReadPCMAudio(h, buf.data(), int32_t(buf.size() * 2), &n) == 0 && n > 0) {
    }
    AudibleAACloseFile(h);
  });
}

void BM_TaleplayerAdpcmAgainstPlainDecode(benchmark::State& state) {
  const std::string dir = Folder();
  WriteBook(dir + "/SDMMC/book.arb");
  HMODULE lib = LoadLibraryW(u"Taleplayer.dll");
  if (!lib) {
    state.SkipWithError("needs Taleplayer.dll");
    return;
  }
  ce::virtual_clock_enable(0);
  for (auto _ : state) {
    std::vector<Run> ours, plain;
    auto decode = [&] { return Timed([&] { PlainBookDecode(u"\\SDMMC\\book.arb"); }); };
    for (int r = 0; r < kRounds; ++r) {
      if (r % 2) plain.push_back(decode());
      ours.push_back(PlayThrough(lib, u"\\SDMMC\\book.arb"));
      if (r % 2 == 0) plain.push_back(decode());
    }
    Report(state, "taleplayer", "plain", ours, plain, 1.5);
  }
  ce::virtual_clock_disable();
  FreeLibrary(lib);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TaleplayerAdpcmAgainstPlainDecode)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
