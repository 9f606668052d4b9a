// libFuzzer target: the initiator side of the "SHL0:" link's handshake
// over a scripted line. The first part of the input decides, call by call,
// whether the carrier is up and whether a write goes out; the second is
// what the PC sends, in chunks: a control byte whose low 4 bits give the
// chunk's length (0: one read that times out) and whose bit 4 fails the
// read. The handshake must write the sync word and ENQs only, answer true
// exactly when it read an ACK, and read nothing past that ACK.
#include <ce/toolbar_handshake.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "trek_fuzz_files.h"
#include "trek_fuzz_seeds.h"

namespace {

constexpr uint8_t kEnq = 0x05, kAck = 0x06;

class ScriptedLine : public ce::toolbar::HandshakeLine {
 public:
  explicit ScriptedLine(const trek_fuzz::TwoParts& in) : m_in(in) {}

  bool Carrier() override {
    const bool up = !(Control() & 1);
    if (up != m_up) ++m_changes;
    m_up = up;
    return up;
  }
  uint32_t CarrierChanges() override { return m_changes; }
  void Pause(uint32_t ms) override { m_paused += ms; }
  void Purge() override { m_purgedAt = m_written.size(); }
  bool Write(const void* data, uint32_t n) override {
    if (Control() & 2) return false;
    m_written.append(static_cast<const char*>(data), n);
    return true;
  }
  void SetReadTimeout(uint32_t) override {}
  bool ReadByte(uint8_t& b) override {
    if (++m_reads > 100000) std::abort();  // every read moves the script on
    if (m_left == 0) {
      if (m_at >= m_in.secondSize) return false;
      const uint8_t control = m_in.second[m_at++];
      if (control & 0x10) return false;
      m_left = control & 0x0F;
      if (m_left == 0) return false;
    }
    if (m_at >= m_in.secondSize) return false;
    b = m_in.second[m_at++];
    --m_left;
    m_read.push_back(static_cast<char>(b));
    return true;
  }
  bool Stopping() override { return false; }

  std::string m_written, m_read;
  size_t m_purgedAt = std::string::npos;
  uint64_t m_paused = 0;
  uint32_t m_changes = 0;

 private:
  uint8_t Control() { return m_control < m_in.firstSize ? m_in.first[m_control++] : 0; }

  trek_fuzz::TwoParts m_in;
  size_t m_control = 0, m_at = 0, m_left = 0;
  int m_reads = 0;
  bool m_up = false;
};

std::vector<uint8_t> Input(const std::vector<uint8_t>& control, const std::string& pc) {
  std::vector<uint8_t> out{static_cast<uint8_t>(control.size()), 0, 0, 0};
  out.insert(out.end(), control.begin(), control.end());
  out.insert(out.end(), pc.begin(), pc.end());
  return out;
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(Input({}, std::string("\x02\x00\x06", 3)));  // ACK after noise
  seeds.add(Input({}, std::string("\x00\x00\x03xy\x06\x04\x06\x01\x02\x03", 12)));
  seeds.add(Input({1}, ""));        // no carrier
  seeds.add(Input({0, 1}, ""));     // carrier drops
  seeds.add(Input({0, 0, 2}, ""));  // sync word refused
  seeds.add(Input({0, 0, 0, 0, 0, 0, 0, 1}, std::string("\x10\x00\x00", 3)));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trek_fuzz::TwoParts in;
  if (!trek_fuzz::SplitTwoParts(data, size, 8192, &in)) return 0;
  ScriptedLine line(in);
  uint32_t changes = 0xFFFFFFFF;
  const bool linked = ce::toolbar::RunHandshake(line, changes);

  const std::string sync = "TOLVANEX", reversed = "XENAVLOT";
  const std::string& w = line.m_written;
  // Nothing goes out before the line's stale bytes are dropped.
  if (!w.empty() && line.m_purgedAt != 0) std::abort();
  if (!w.empty() && w.compare(0, 8, sync) != 0) std::abort();
  size_t enqs = 0;
  while (8 + enqs < w.size() && w[8 + enqs] == kEnq) ++enqs;
  if (enqs > static_cast<size_t>(ce::toolbar::kHandshakeEnqAttempts)) std::abort();
  const std::string rest = w.size() > 8 + enqs ? w.substr(8 + enqs) : std::string();
  if (!rest.empty() && rest != reversed) std::abort();

  const size_t ack = line.m_read.find(static_cast<char>(kAck));
  if (linked) {
    // The ACK answers an ENQ and is the last byte taken: the PC's first
    // frame behind it stays on the line.
    if (enqs == 0 || !rest.empty() || ack + 1 != line.m_read.size()) std::abort();
    if (changes != line.m_changes) std::abort();
  } else if (ack != std::string::npos) {
    std::abort();
  }
  if (line.m_paused > 1000) std::abort();
  return 0;
}
