// The recording tests' kit: a fresh card, the virtual clock moved in steps
// that wait for the engine's threads to settle, the synthetic camera and
// microphone reset, and ffprobe read-backs.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "camera/encoders.h"
#include "camera/reccomponent.h"
#include "camera/recengine.h"
#include "ce/clock.h"
#include "ce/mmsystem.h"
#include "ce/synthcam.h"
#include "cetest/deviceroot.h"

namespace rectest {

inline bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string Shell(const std::string& command, bool withStderr = false) {
  std::string out;
  if (FILE* p = ::popen((command + (withStderr ? " 2>&1" : " 2>/dev/null")).c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// "codec_name=...|duration=..." lines, one per stream.
struct Stream {
  std::string codec;
  double duration = 0;
  int sampleRate = 0, channels = 0, width = 0, height = 0;
};
inline std::vector<Stream> Probe(const std::string& path) {
  std::vector<Stream> out;
  std::istringstream in(
      Shell("ffprobe -v error -show_entries "
            "stream=codec_name,duration,sample_rate,channels,width,height "
            "-of default=nw=1 " +
            path));
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    if (k == "codec_name") out.emplace_back(), out.back().codec = v;
    if (out.empty() || v == "N/A") continue;
    if (k == "duration") out.back().duration = std::atof(v.c_str());
    if (k == "sample_rate") out.back().sampleRate = std::atoi(v.c_str());
    if (k == "channels") out.back().channels = std::atoi(v.c_str());
    if (k == "width") out.back().width = std::atoi(v.c_str());
    if (k == "height") out.back().height = std::atoi(v.c_str());
  }
  return out;
}

// Moves the virtual clock in 10 ms steps; after each, waits (on the host
// clock, bounded) until `threads` threads are back in timed waits, so the
// engine has done what that time asks before the next step.
inline void Tick(uint64_t ms, uint32_t threads) {
  for (uint64_t t = 0; t < ms; t += 10) {
    ce::virtual_clock_advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ce::await_timed_waiters(threads);
  }
}

// Tick for a run that ends by itself: after each step, waits until the
// `threads` threads are back in timed waits or `done` holds (the threads
// that ended with the run wait no more), and stops stepping once it does.
// False when `done` never held within ms.
template <class Pred>
bool TickUntil(uint64_t ms, uint32_t threads, Pred done) {
  for (uint64_t t = 0; t < ms && !done(); t += 10) {
    ce::virtual_clock_advance(10);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ce::timed_waiters() < threads && !done() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return done();
}

// Runs fn (a call that blocks until engine threads get on) while another
// thread keeps the virtual clock moving in 1 ms steps.
template <class Fn>
void WithClockRunning(Fn fn) {
  std::atomic<bool> done{false};
  std::thread runner([&] {
    while (!done) {
      ce::virtual_clock_advance(1);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  fn();
  done = true;
  runner.join();
}

// Waits on the host clock (at most 5 s) for the engine's threads to have
// done what the virtual time asks.
template <class Pred>
bool Eventually(Pred pred) {
  for (int i = 0; i < 500 && !pred(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pred();
}

// Events of the recorder component, as its callback gets them.
struct Events {
  std::mutex m;
  std::vector<camrec::RecorderEvent> list;
  static int32_t Callback(const camrec::RecorderEvent* e, void* user) {
    auto* self = static_cast<Events*>(user);
    std::lock_guard<std::mutex> g(self->m);
    self->list.push_back(*e);
    return 0;
  }
  std::vector<camrec::RecorderEvent> Copy() {
    std::lock_guard<std::mutex> g(m);
    return list;
  }
  // The last event of a state, or none.
  bool Last(uint32_t state, camrec::RecorderEvent* out) {
    std::lock_guard<std::mutex> g(m);
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (it->state == state) return *out = *it, true;
    return false;
  }
};

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<cetest::TempDeviceRoot>("camrec");
    std::filesystem::create_directories(root_->path() / "SDMMC");
    ce::virtual_clock_enable(5000);
    ce::synthcam::reset();
    ce::audio::set_wave_source("");
    ce::audio::clear_wave_in_log();
    camrec::RecorderInit();
  }
  void TearDown() override {
    ce::virtual_clock_disable();
    ce::synthcam::reset();
    camrec::SetVideoEncoderApi(nullptr);
    camrec::SetAmrFrameEncoderApi(nullptr);
    root_.reset();
  }
  std::string Host(const std::string& relative) { return (root_->path() / relative).string(); }

  std::unique_ptr<cetest::TempDeviceRoot> root_;
};

// A recorder component with its display set and the camera preview on.
struct Component {
  void* o = nullptr;
  Events events;
  explicit Component(bool camera = true) {
    camrec::RecorderComponentCreate(nullptr, &o);
    const camrec::RecorderInitRecord init{&Events::Callback, &events};
    camrec::RecorderInitCall(o, &init);
    const camrec::DisplayRecord d{0, 0, {0, 0, 240, 180}, {0, 0, 0, 0}, 0};
    camrec::RecorderSetDisplay(o, &d);
    if (camera) camrec::RecorderStartPreview(o, 1);
  }
  ~Component() {
    if (o) {
      camrec::RecorderStopPreview(o);
      camrec::RecorderRelease(o);
    }
  }
};

// The camera window's parameter record for a file format (0 MP4, 1 3GP).
inline camrec::RecordParams ClipParams(int32_t format, uint32_t width, uint32_t height) {
  return camrec::RecordParams{format == 0 ? 1u : 2u,
                              format == 0 ? 2u : 3u,
                              2,
                              0,
                              width,
                              height,
                              0,
                              0,
                              width == 160 ? 128000u : 393216u,
                              15000};
}

}  // namespace rectest
