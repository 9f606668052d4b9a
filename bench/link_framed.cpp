// bench-links: LinkwireWin32 usbbridge
// Random 128 KB messages through the framed link protocol between two
// serial ports joined by the USB cable bridge (frame size 16384, and 1024
// as the maker's devices use), against a plain copy of the same bytes
// through the same two ports (write in 4096-byte pieces, read until all
// arrived). The two protocol ends are made once per frame size, as a
// link's endpoint keeps them. Each side runs five times; the counters give the medians in ms
// and the ratio framed/plain (goal: at most 25). Repeated text, which goes
// compressed, is reported beside them.
#include <benchmark/benchmark.h>
#include <link/protocol.h>
#include <link/wire.h>

#include <ce/serial.h>
#include <ce/usbbridge.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>
#include "benchstats.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kMessage = 128 * 1024;
constexpr int kRuns = 5;

struct Cable {
  ce::UsbBridge bridge;
  HANDLE a = INVALID_HANDLE_VALUE, b = INVALID_HANDLE_VALUE;
  Cable() {
    bridge.Start();
    ce::serial_map_port(u"COM5:", bridge.DevicePath());
    ce::serial_map_port(u"COM9:", bridge.PcPath());
    a = CreateFileW(u"COM5:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    b = CreateFileW(u"COM9:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    for (HANDLE h : {a, b}) {
      COMMTIMEOUTS t{MAXDWORD, MAXDWORD, 500, 0, 0};
      SetCommTimeouts(h, &t);
    }
    for (int i = 0; i < 300; ++i) {  // both ends see carrier
      DWORD s1 = 0, s2 = 0;
      GetCommModemStatus(a, &s1);
      GetCommModemStatus(b, &s2);
      if ((s1 & MS_RLSD_ON) && (s2 & MS_RLSD_ON)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Cable() {
    CloseHandle(a);
    CloseHandle(b);
    ce::serial_map_port(u"COM5:", "");
    ce::serial_map_port(u"COM9:", "");
  }
};

// Both ends of a link over the cable, made once as a link's endpoint keeps
// them for its whole life.
struct Link {
  ovnCSerialWire from, to;
  ovnCProtocol sender, receiver;
  Link(Cable& c, DWORD frameSize) : from(c.a), to(c.b), sender(&from, frameSize), receiver(&to) {}
};

double Framed(Link& link, const std::vector<uint8_t>& msg) {
  ovnCProtocol& sender = link.sender;
  ovnCProtocol& receiver = link.receiver;
  std::vector<uint8_t> out(msg.size() + 16);
  const auto t0 = Clock::now();
  std::thread rx([&] {
    DWORD n = 0;
    receiver.Receive(out.data(), static_cast<DWORD>(out.size()), &n);
  });
  DWORD sent = 0;
  sender.Send(msg.data(), static_cast<DWORD>(msg.size()), &sent);
  rx.join();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double Plain(Cable& c, const std::vector<uint8_t>& msg) {
  std::vector<uint8_t> out(msg.size());
  const auto t0 = Clock::now();
  std::thread rx([&] {
    size_t got = 0;
    while (got < out.size()) {
      DWORD n = 0;
      if (!ReadFile(c.b, out.data() + got, static_cast<DWORD>(out.size() - got), &n, nullptr))
        break;
      if (n == 0) break;
      got += n;
    }
  });
  for (size_t at = 0; at < msg.size(); at += 4096) {
    DWORD n = 0;
    WriteFile(c.a, msg.data() + at, static_cast<DWORD>(std::min<size_t>(4096, msg.size() - at)), &n,
              nullptr);
  }
  rx.join();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_LinkFramed(benchmark::State& state) {
  const DWORD frameSize = static_cast<DWORD>(state.range(0));
  Cable cable;
  Link link(cable, frameSize);
  std::mt19937 rng(7);
  std::vector<uint8_t> random(kMessage), text(kMessage);
  for (auto& x : random) x = static_cast<uint8_t>(rng());
  const char* words = "waypoint track route elevation heading ";
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>(words[i % 39]);
  for (auto _ : state) {
    std::vector<double> framed, plain, compressed;
    for (int r = 0; r < kRuns; ++r) {
      plain.push_back(Plain(cable, random));
      framed.push_back(Framed(link, random));
      compressed.push_back(Framed(link, text));
    }
    state.counters["framed_ms"] = Median(framed);
    state.counters["plain_ms"] = Median(plain);
    state.counters["text_ms"] = Median(compressed);
    state.counters["ratio"] = Median(framed) / Median(plain);
  }
}
BENCHMARK(BM_LinkFramed)->Arg(16384)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
