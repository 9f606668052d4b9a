// libFuzzer target: the responder side of the link's sync-word handshake
// over a line whose reads the input scripts: chunks of bytes, reads that
// bring nothing, failing reads and a refused ACK write. The responder must
// end within its failure limit, answer at most one ACK, and answer only
// once the whole sync word has come before the ENQ it answers.
#include <link/framing.h>
#include <link/wire.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link_seeds.h"
#include "trek_fuzz_seeds.h"

namespace {

using linkwire::kAck;
using linkwire::kEnq;

// Input: chunks, each a control byte and its bytes. Control low 4 bits: the
// chunk's length (0: a read that times out); bit 4: the read fails; bit 5:
// writes are refused from this chunk on.
class ScriptedLine : public ovnCWire {
 public:
  ScriptedLine(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  BOOL Configure(DWORD, DWORD, DWORD, DWORD) override { return 1; }
  BOOL SetReadTimeout(DWORD) override { return 1; }
  DWORD Write(const void* data, DWORD length, DWORD* written) override {
    if (m_refuse) return ERROR_WRITE_FAULT;
    const auto* b = static_cast<const uint8_t*>(data);
    m_written.insert(m_written.end(), b, b + length);
    m_deliveredAtWrite = m_delivered;
    if (written) *written = length;
    return 0;
  }
  DWORD Read(DWORD, void* buffer, DWORD capacity, DWORD* got) override {
    *got = 0;
    if (++m_reads > 4096) std::abort();  // the responder must give up long before
    if (m_at >= m_size) return ERROR_TIMEOUT;
    const uint8_t control = m_data[m_at++];
    m_refuse = m_refuse || (control & 0x20) != 0;
    if (control & 0x10) return ERROR_READ_FAULT;
    size_t n = control & 0x0F;
    if (n > capacity) n = capacity;
    if (n > m_size - m_at) n = m_size - m_at;
    if (n == 0) return ERROR_TIMEOUT;
    std::memcpy(buffer, m_data + m_at, n);
    m_delivered.append(reinterpret_cast<const char*>(m_data + m_at), n);
    m_at += n;
    *got = static_cast<DWORD>(n);
    return 0;
  }
  BOOL Purge() override { return 1; }
  BOOL SetDtr(bool) override { return 1; }
  BOOL Connect(DWORD) override { return 1; }

  std::vector<uint8_t> m_written;
  std::string m_delivered, m_deliveredAtWrite;

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
  int m_reads = 0;
  bool m_refuse = false;
};

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  using linkseeds::Bytes;
  seeds.add(Bytes{0x08, 'T', 'O', 'L', 'V', 'A', 'N', 'E', 'X', 0x01, kEnq});
  seeds.add(
      Bytes{0x03, kEnq, 'T', 'O', 0x00, 0x06, 'L', 'V', 'A', 'N', 'E', 'X', 0x10, 0x01, kEnq});
  seeds.add(Bytes{0x09, 'X', 'E', 'N', 'A', 'V', 'L', 'O', 'T', kEnq, 0x00, 0x00});
  seeds.add(Bytes{0x28, 'T', 'O', 'L', 'V', 'A', 'N', 'E', 'X', 0x01, kEnq, 0x01, kEnq});
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  ScriptedLine line(data, size);
  const bool answered = linkwire::RespondToSync(line);
  if (line.m_written.size() > 1) std::abort();
  if (answered != (line.m_written.size() == 1)) std::abort();
  if (answered) {
    const std::string& before = line.m_deliveredAtWrite;
    const size_t word = before.find(linkwire::kSyncWord);
    // The answered ENQ may sit inside the last read, not only at its end.
    if (line.m_written[0] != kAck || word == std::string::npos ||
        before.find(static_cast<char>(kEnq), word + 8) == std::string::npos)
      std::abort();
  }
  return 0;
}
