// The time limit of every benchmark program: a program still running after
// TREK_BENCH_LIMIT seconds (900 unless set; 0 for none) says so and ends
// with status 124, so that a benchmark waiting for something that never
// comes cannot hang its run.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

int64_t LimitSeconds() {
  const char* text = std::getenv("TREK_BENCH_LIMIT");
  if (!text || !*text) return 900;
  char* end = nullptr;
  const int64_t seconds = std::strtoll(text, &end, 10);
  return *end == '\0' && seconds >= 0 ? seconds : 900;
}

struct Limit {
  Limit() {
    const int64_t seconds = LimitSeconds();
    if (seconds == 0) return;
    std::thread([seconds] {
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      std::fprintf(stderr, "benchmark stopped: time limit of %lld s passed\n",
                   static_cast<long long>(seconds));
      std::fflush(stderr);
      std::_Exit(124);
    }).detach();
  }
};

const Limit g_limit;

}  // namespace
