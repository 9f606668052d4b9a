// A device program's start to its first screen, shared by the start
// benchmarks: the program launched as its own process on a device root with
// the drive on "COM1:", timed until its input script's first snapshot
// ("idle", then "snap first") is written. Also the launch alone: the same
// process ended by its entry before the program's own start.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace benchsupport {

// The programs' folder: TREK_SYSTEM_DIR, else the build's bin beside bench/.
inline std::string BinDir() {
  const char* env = std::getenv("TREK_SYSTEM_DIR");
  if (env != nullptr && *env != 0) return env;
  std::error_code ec;
  namespace fs = std::filesystem;
  return (fs::canonical("/proc/self/exe", ec).parent_path().parent_path() / "bin").string();
}

// The program started on the device with `script` as its input script; the
// child's id (the child ends with 127 when it cannot start the program).
inline pid_t LaunchProgram(const std::string& program, const std::filesystem::path& dir,
                           const std::filesystem::path& device, const std::filesystem::path& nmea,
                           const std::filesystem::path& script) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("DEVICE_ROOT", device.c_str(), 1);
    ::setenv("TREK_COM1", nmea.c_str(), 1);
    ::setenv("TREK_SNAPSHOT_DIR", (dir / "shots").c_str(), 1);
    ::setenv("TREK_UI_SCRIPT", script.c_str(), 1);
    ::setenv("TREK_DEBUG_PORT", "0", 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

// Milliseconds from the launch to the end of a program whose entry finds no
// input script and ends with 1 before the program's own start: process
// creation, library loading, static construction and the display's start;
// -1 when it ended otherwise.
inline double ProgramLaunchMs(const std::string& program, const std::filesystem::path& dir,
                              const std::filesystem::path& device,
                              const std::filesystem::path& nmea) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t child = LaunchProgram(program, dir, device, nmea, dir / "no-such.uiscript");
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 1 ? ms : -1;
}

// Milliseconds from the launch to `dir`/shots/first.png, or -1 when the
// program ended first or took a minute; the program then closes itself.
inline double ProgramFirstScreenMs(const std::string& program, const std::filesystem::path& dir,
                                   const std::filesystem::path& device,
                                   const std::filesystem::path& nmea) {
  namespace fs = std::filesystem;
  const fs::path shot = dir / "shots" / "first.png";
  fs::create_directories(dir / "shots");
  fs::remove(shot);
  std::ofstream(dir / "first.uiscript") << "idle\nsnap first\n";
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t child = LaunchProgram(program, dir, device, nmea, dir / "first.uiscript");
  if (child < 0) return -1;
  double ms = -1;
  for (int i = 0; i < 60000; ++i) {
    std::error_code ec;
    if (fs::exists(shot, ec) && fs::file_size(shot, ec) > 0) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      break;
    }
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return ms;
}

}  // namespace benchsupport
