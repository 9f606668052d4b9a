// Timing helpers shared by the benchmarks: the median or the best of
// repeated runs and the wall time of one call.
#pragma once

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

extern char** environ;

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The fastest run: what a loaded machine took least from.
inline double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

template <class F>
double Seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Starts a helper program whose standard output goes to standard error, so
// its lines ("CEHOST=...") stay out of the benchmark's own output, which may
// be JSON. The process id, or -1.
inline pid_t SpawnQuiet(char* const argv[]) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, STDERR_FILENO, STDOUT_FILENO);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}
