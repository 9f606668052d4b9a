// Test helper: a SiRF receiver on the master side of a pty. It records
// every NMEA line and binary frame the program sends, speaks NMEA (a GGA
// every 40 ms while its GGA output is on) until $PSRF100 switches it to
// binary (then a message 41 every 40 ms) and message 129 back; it answers
// 152 with message 19 carrying its navigation parameters (which messages
// 136, 139, 140 and 143 change) and 132 with message 6.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "ldpcom/sirfcodec.h"

class ScriptedReceiver {
 public:
  using Bytes = std::vector<uint8_t>;

  ScriptedReceiver() {
    char name[128] = {};
    termios raw{};
    cfmakeraw(&raw);  // no echo of what the receiver sends before the port is set up
    if (openpty(&master_, &slave_, name, &raw, nullptr) == 0) {
      path_ = name;
      fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
  }
  ~ScriptedReceiver() {
    Stop();
    ::close(master_);
    ::close(slave_);
  }
  const std::string& Path() const { return path_; }
  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // Navigation parameters answered in message 19.
  std::atomic<uint8_t> staticNav{0}, smoothing{0}, power{23};
  std::atomic<uint16_t> elevation{80};   // tenths of a degree
  std::atomic<bool> shortAnswer{false};  // message 19 of 20 bytes
  std::atomic<bool> binary{false};
  std::atomic<bool> emitGga{true};
  std::atomic<bool> chatty{true};  // periodic output
  // In binary: measured navigation (2) and tracker (4) data each period, as
  // later chips send them, in place of message 41; their fields hold the
  // frame marks A0 A2 and B0 B3.
  std::atomic<bool> navigationAndTracker{false};
  std::string version = "GSW3.2.4_3.1.00.12-SDK003P1.00a";

  std::vector<Bytes> Received() {
    std::lock_guard<std::mutex> g(lock_);
    return received_;
  }
  // Waits (at most 5 s) until n items have been received.
  bool AwaitReceived(size_t n) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> g(lock_);
        if (received_.size() >= n) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static Bytes Frame(const Bytes& payload) {
    Bytes f{0xA0, 0xA2, uint8_t(payload.size() >> 8), uint8_t(payload.size())};
    f.insert(f.end(), payload.begin(), payload.end());
    unsigned sum = 0;
    for (uint8_t b : payload) sum += b;
    sum &= 0x7FFF;
    f.insert(f.end(), {uint8_t(sum >> 8), uint8_t(sum), 0xB0, 0xB3});
    return f;
  }
  static Bytes Line(const std::string& s) { return Bytes(s.begin(), s.end()); }

 private:
  void Send(const Bytes& b) {
    size_t done = 0;
    while (done < b.size()) {
      ssize_t n = ::write(master_, b.data() + done, b.size() - done);
      if (n > 0)
        done += static_cast<size_t>(n);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Message 19 through the codec (it passes unknown messages unchanged).
  void AnswerNavParams() {
    Bytes s(shortAnswer ? 19 : 64, 0);
    s[12 - 1] = smoothing;
    s[13 - 1] = staticNav;
    if (!shortAnswer) {
      s[20 - 1] = static_cast<uint8_t>(elevation >> 8);
      s[21 - 1] = static_cast<uint8_t>(elevation);
      s[22 - 1] = power;
    }
    uint8_t frame[SIRF_MAX_FRAME];
    uint32_t len = 0;
    SirfEncodeMessage(19, s.data(), uint32_t(s.size()), frame, sizeof frame, &len);
    Send(Bytes(frame, frame + len));
  }
  void Handle(const Bytes& item) {
    {
      std::lock_guard<std::mutex> g(lock_);
      received_.push_back(item);
    }
    if (item[0] == '$') {
      std::string s(item.begin(), item.end());
      if (s.rfind("$PSRF100,", 0) == 0) binary = true;
      if (s.rfind("$PSRF103,00,00,00", 0) == 0) emitGga = false;
      if (s.rfind("$PSRF103,00,00,01", 0) == 0) emitGga = true;
      return;
    }
    const Bytes p(item.begin() + 4, item.end() - 4);
    switch (p[0]) {
      case 0x81: binary = false; break;
      case 0x98: AnswerNavParams(); break;
      case 0x84: {
        Bytes v{6};
        v.insert(v.end(), version.begin(), version.end());
        Send(Frame(v));
        break;
      }
      case 0x8B: elevation = ce::get_be16(&p[3]); break;
      case 0x8C: power = p[2]; break;
      case 0x88: smoothing = p[13]; break;
      case 0x8F: staticNav = p[1]; break;
      default: break;
    }
  }
  void Run() {
    Bytes pending;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      uint8_t buf[256];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) pending.insert(pending.end(), buf, buf + n);
      // Cut whole items: a line up to LF, or a frame by its length.
      for (;;) {
        if (pending.empty()) break;
        if (pending[0] == '$') {
          auto lf = std::find(pending.begin(), pending.end(), '\n');
          if (lf == pending.end()) break;
          Bytes item(pending.begin(), lf + 1);
          pending.erase(pending.begin(), lf + 1);
          Handle(item);
        } else if (pending.size() >= 4 && pending[0] == 0xA0 && pending[1] == 0xA2) {
          const size_t total = size_t(ce::get_be16(&pending[2])) + 8;
          if (pending.size() < total) break;
          Bytes item(pending.begin(), pending.begin() + total);
          pending.erase(pending.begin(), pending.begin() + total);
          Handle(item);
        } else if (pending[0] == 0xA0 && pending.size() < 2) {
          break;
        } else {
          pending.erase(pending.begin());
        }
      }
      if (chatty && std::chrono::steady_clock::now() >= next) {
        next += std::chrono::milliseconds(40);
        if (!binary && emitGga)
          Send(Line("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"));
        else if (binary && navigationAndTracker) {
          Bytes nav(41, 0);
          nav[0] = 2;
          nav[1] = 0xA0;  // X
          nav[2] = 0xA2;
          nav[19] = 0xB0;  // HDOP, mode 2
          nav[20] = 0xB3;
          Bytes tracker(188, 0);
          tracker[0] = 4;
          tracker[7] = 12;
          for (size_t c = 0; c < 12; ++c) {
            tracker[8 + 15 * c] = static_cast<uint8_t>(c + 1);
            tracker[9 + 15 * c] = 0xA0;  // azimuth, elevation
            tracker[10 + 15 * c] = 0xA2;
            tracker[11 + 15 * c] = 0xB0;  // state
            tracker[12 + 15 * c] = 0xB3;
          }
          Send(Frame(nav));
          Send(Frame(tracker));
        } else if (binary)
          Send(Frame(Bytes{41, 0, 0, 0, 1, 2, 3}));
      }
      if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  int master_ = -1, slave_ = -1;
  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<Bytes> received_;
};
