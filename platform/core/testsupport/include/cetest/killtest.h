// Writers killed with SIGKILL at random points: a forked child runs a write
// loop and reports each write whose call returned success over a pipe; the
// parent kills it after a given number of reports and hands back everything
// reported, so the test can look for each value once it reopens the store.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace cetest {

// What the child reported, in order, and how it ended.
struct KillRun {
  std::vector<int32_t> reported;
  bool killed = false;
  int status = 0;  // waitpid status
};

// Runs `work(report)` in a child; `report(v)` sends v to the parent. The
// child is killed once `after` values have arrived; a child that finishes
// first exits 0. The pipe's end is the only wait, and the child's death
// ends it.
template <typename Work>
KillRun RunAndKill(int after, Work work) {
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
  int32_t v = 0;
  while (::read(fds[0], &v, sizeof v) == sizeof v) {
    run.reported.push_back(v);
    if (!run.killed && static_cast<int>(run.reported.size()) >= after) {
      ::kill(child, SIGKILL);
      run.killed = true;
    }
  }
  ::close(fds[0]);
  ::waitpid(child, &run.status, 0);
  return run;
}

}  // namespace cetest
