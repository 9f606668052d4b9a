// Test helper: receiver sentences written to the receiver's end of a pty
// that the serial-port provider reads. Each line keeps the provider's pump
// within 8 lines of those written (its ring holds 15), waiting at most
// 2 s; a replay ends with a cycle of another time that closes the last one
// and waits (bounded) until the provider closed the cycle of the last
// timed line.
#pragma once

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ce/serial.h"
#include "nmea_sentence.h"
#include "recording_ldp.h"

namespace ptyreplay {

// A raw pty whose far end stands for the device's serial `port`; false
// when no pty can be had.
inline bool OpenPortPty(const char16_t* port, int* master, int* slave) {
  char name[128] = {};
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(master, slave, name, &raw, nullptr) != 0) return false;
  ce::serial_map_port(port, name);
  return true;
}

// UTC time of a GGA or RMC line, -1 for other lines.
inline double TimeOf(const std::string& line) {
  if (line.size() < 8 || (line.compare(3, 3, "GGA") != 0 && line.compare(3, 3, "RMC") != 0))
    return -1.0;
  return std::atof(line.c_str() + 7);
}

class Feeder {
 public:
  // A new provider counts its sentences from 0.
  void Start(int master, RecordingLdp* ldp) {
    m_master = master;
    m_ldp = ldp;
    m_written = 0;
  }
  // False when the pump stayed more than 8 lines behind after the wait.
  bool Write(const std::string& line) {
    const std::string text = line + "\r\n";
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(m_master, text.data() + done, text.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
    }
    ++m_written;
    for (int i = 0; i < 2000 && m_written > m_ldp->GetSentencesPumped() + 8; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_written <= m_ldp->GetSentencesPumped() + 8;
  }
  // The lines and the closing cycle; false when the last cycle was never
  // closed (its time in *last).
  bool Replay(const std::vector<std::string>& lines, double* last, bool* behind = nullptr) {
    *last = -1.0;
    for (const std::string& l : lines) {
      if (!Write(l) && behind) *behind = true;
      if (TimeOf(l) >= 0.0) *last = TimeOf(l);
    }
    Write(NmeaSentence("GPGGA,235959.000,,,,,0,00,,,M,,M,,"));
    for (int i = 0; i < 1000; ++i) {
      for (const RecordingLdp::Epoch& c : m_ldp->Epochs())
        if (std::fabs(c.time - *last) < 0.01) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  uint32_t Written() const { return m_written; }

 private:
  int m_master = -1;
  RecordingLdp* m_ldp = nullptr;
  uint32_t m_written = 0;
};

}  // namespace ptyreplay
