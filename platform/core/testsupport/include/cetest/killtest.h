// Writers stopped at random points: a forked child runs a write loop and
// reports each write whose call returned success over a pipe; the parent
// kills it after a given number of reports, or the platform's power-loss
// model cuts the power at a given file operation (undoing what no sync made
// durable), and everything reported is handed back, so the test can look
// for each value once it reopens the store.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ce/hostio.h"

namespace cetest {

// What the child reported, in order, and how it ended.
struct KillRun {
  std::vector<int32_t> reported;
  bool killed = false;
  int status = 0;  // waitpid status
};

// Runs `work(report)` in a child; `report(v)` sends v to the parent. The
// child is killed once `after` values have arrived (0: from the start) and
// `delayMicros` more microseconds have passed; a child that finishes first
// exits 0. The pipe's end is the only wait, and the child's death ends it.
template <typename Work>
KillRun RunAndKillAfter(int after, uint32_t delayMicros, Work work) {
  KillRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    work([&](int32_t v) {
      if (::write(fds[1], &v, sizeof v) != sizeof v) ::_exit(3);
    });
    ::_exit(0);
  }
  ::close(fds[1]);
  auto stop = [&] {
    if (delayMicros) ::usleep(delayMicros);
    ::kill(child, SIGKILL);
    run.killed = true;
  };
  if (after <= 0) stop();
  int32_t v = 0;
  while (::read(fds[0], &v, sizeof v) == sizeof v) {
    run.reported.push_back(v);
    if (!run.killed && static_cast<int>(run.reported.size()) >= after) stop();
  }
  ::close(fds[0]);
  ::waitpid(child, &run.status, 0);
  return run;
}

// Killed right after the `after`-th report.
template <typename Work>
KillRun RunAndKill(int after, Work work) {
  return RunAndKillAfter(after, 0, work);
}

// Killed at a random point, not only right after a report: once
// 0..reports values have arrived and 0..spreadMicros more microseconds
// have passed, so the kill lands in the middle of writes, renames and
// syncs as well as between calls.
template <typename Work>
KillRun RunAndKillAnywhere(std::mt19937& rng, int reports, uint32_t spreadMicros, Work work) {
  const int after = static_cast<int>(rng() % static_cast<uint32_t>(reports + 1));
  return RunAndKillAfter(after, rng() % (spreadMicros + 1), work);
}

// How a round's writer ends.
enum class Stop { Kill, PowerCut };

inline const char* StopName(Stop s) { return s == Stop::Kill ? "Killed" : "PowerCut"; }

// Runs `work` in a child stopped as `how` says, at a moment drawn from rng:
// after 1..reports reports for a kill, at one of the first
// reports * opsPerReport file operations for a cut. A child that ends
// first exits 0; a cut child exits with ce::kPowerCutExit.
template <typename Work>
KillRun RunAndStop(Stop how, std::mt19937& rng, int reports, int opsPerReport, Work work) {
  if (how == Stop::Kill) return RunAndKill(1 + static_cast<int>(rng() % reports), work);
  const uint32_t cutAt = 1 + static_cast<uint32_t>(rng() % (reports * opsPerReport));
  return RunAndKill(1 << 30, [&](auto report) {
    ce::power_loss_arm(cutAt);
    work(report);
  });
}

// True when the child ended as a stopped or finished writer does.
inline bool EndedAsStopped(const KillRun& run) {
  if (run.killed) return true;
  return WIFEXITED(run.status) &&
         (WEXITSTATUS(run.status) == 0 || WEXITSTATUS(run.status) == ce::kPowerCutExit);
}

}  // namespace cetest
