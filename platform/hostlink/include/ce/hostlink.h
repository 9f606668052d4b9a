// The broker of the emulated device: the process table, the power model,
// the card switch, the session's reboots, the device clock and the GPS feed.
// A program alone hosts it in process and reaches it by direct calls; with
// CEHOST=<socket> set, the program reaches the daemon `cehostd` over that
// Unix socket instead (each call one crossing, logged by the daemon). The
// library connects while it loads, before main runs: link it into every
// program that runs on the device.
//
// Requests and answers are lists of strings; an answer starts with "ok" or
// with "err" and a Windows error code. `cectl` sends its words as they are
// typed, so the requests below are also its commands:
//   clock advance MS | clock now | clock waiters N
//   battery PERCENT | ac on|off | resume | reboots | power
//   card in|out|state | gps FILE [--speed N] | gps stop | pwr1 | ps
#pragma once

#include <string>
#include <vector>

namespace ce::hostlink {

// One request to the broker this program uses (in process or the daemon).
std::vector<std::string> control(const std::vector<std::string>& request);

// True when this program runs under the daemon.
bool under_daemon();

// Joins the daemon at `socket` now, as a program named by `devicePath`
// (for test drivers and benchmarks started outside the daemon). False when
// the daemon does not answer or the program already runs under one.
bool attach_to(const std::string& socket, const std::string& devicePath);

}  // namespace ce::hostlink
