// libFuzzer target: bytes as a receiver puts them on the serial port. Every
// SiRF frame in them (A0 A2, length, payload, checksum, B0 B3; the checksum
// is not required, so that any payload reaches the decoder) is decoded into
// a buffer of the size the decoder reports and into one byte less, which
// must be refused; and every byte goes through the provider's NMEA
// collector and decoder, whose fix completion runs at each cycle.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ldpcom/ovnldpcom.h"
#include "ldpcom/sirfcodec.h"
#include "trek_fuzz_seeds.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Frame(const Bytes& payload) {
  Bytes f(payload.size() + SIRF_FRAME_OVERHEAD);
  f[0] = 0xA0;
  f[1] = 0xA2;
  ce::put_be16(f.data() + 2, static_cast<uint16_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), f.begin() + 4);
  ce::put_be16(f.data() + 4 + payload.size(),
               SirfChecksum(payload.data(), static_cast<uint32_t>(payload.size())));
  f[f.size() - 2] = 0xB0;
  f[f.size() - 1] = 0xB3;
  return f;
}

void DecodeFrame(const uint8_t* payload, uint32_t length) {
  std::vector<uint8_t> roomy(SIRF_MAX_STRUCT);
  uint32_t id = 0, size = 0;
  if (SirfDecodeMessage(payload, length, &id, roomy.data(), SIRF_MAX_STRUCT, &size) != 0) return;
  // Heap buffers of the exact size: a write past the structure is caught.
  std::vector<uint8_t> exact(size + (size == 0));
  if (SirfDecodeMessage(payload, length, &id, exact.data(), size, &size) != 0) std::abort();
  if (size > 0) {
    std::vector<uint8_t> tight(size - 1 + (size == 1));
    if (SirfDecodeMessage(payload, length, &id, tight.data(), size - 1, &size) == 0) std::abort();
  }
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  Bytes dgps{27, 1};
  dgps.resize(52, 7);
  seeds.add(Frame(dgps));
  Bytes nav(47, 3);
  nav[0] = 2;
  seeds.add(Frame(nav));
  Bytes tracker(278, 5);
  tracker[0] = 4;
  seeds.add(Frame(tracker));
  seeds.add(Frame({13, 2, 1, 0, 10, 0, 20, 2, 0, 30, 0, 40}));
  seeds.add(Frame({6, 'G', 'S', 'W', '3'}));
  seeds.add(Frame({56, 4, 1}));
  std::string nmea =
      "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
      "$GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,220899,,*4D\r\n"
      "$GPGSV,1,1,02,01,40,083,46,02,17,308,41*7B\r\n"
      "$GPGGA,123520,nan,N,inf,E,1,08,1e300,1e300,M,,M,,*00\r\n";
  seeds.add(nmea);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  for (size_t i = 0; i + 4 <= size; ++i) {
    if (data[i] != 0xA0 || data[i + 1] != 0xA2) continue;
    const uint32_t length = ce::get_be16(data + i + 2);
    if (length == 0 || i + 4 + length > size) continue;
    DecodeFrame(data + i + 4, length);
  }
  // One provider for the process, as on the device; its state carries on.
  static ovnCLdpCom* ldp = new ovnCLdpCom(nullptr, 2);
  for (size_t i = 0; i < size; ++i) {
    ldp->CollectByte(data[i]);
    if (data[i] == '\n') ldp->PumpNmeaLines();
  }
  ldp->PumpNmeaLines();
  return 0;
}
