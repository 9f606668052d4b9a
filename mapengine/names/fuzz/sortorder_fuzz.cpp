// libFuzzer target: a sort-order file as the map configuration names it,
// loaded through the engine's file services and used as a collation for
// compares, classes and normalised bytes; the table is cleared each run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kx/names/collation.h"
#include "kxtest/enginestart.h"
#include "trek_fuzz_files.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  // The full seed is one leading byte, three tables of 256 bytes, 256 two-byte entries and a
  // 32-bit number: 1 + 768 + 512 + 4 = 1285 bytes.
  std::vector<uint8_t> b{4};
  for (int c = 0; c < 256; ++c)
    b.push_back(static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c));
  for (int c = 0; c < 256; ++c) b.push_back(static_cast<uint8_t>(c));
  for (int c = 0; c < 256; ++c) b.push_back(static_cast<uint8_t>(c == '-' ? ' ' : c));
  for (int c = 0; c < 256; ++c) ce::append_le16(b, static_cast<uint16_t>(c == 0x80 ? 0x20AC : c));
  ce::append_le32(b, 1252);
  seeds.add(b);
  // This one stops after the first table, 1 + 256 bytes, while its leading byte still says 4.
  seeds.add(std::vector<uint8_t>(b.begin(), b.begin() + 257));
  b[0] = 2;
  seeds.add(std::vector<uint8_t>(b.begin(), b.begin() + 513));
}

const std::string& File() {
  // The static makes the folder and starts the engine's files on the first call only; later inputs
  // reuse the same path.
  static const std::string host = [] {
    const std::string root = trek_fuzz::DeviceRoot("Maps");
    kxtest::StartEngineFiles(1 << 20);
    return root + "/Maps/order.srt";
  }();
  return host;
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 14) return 0;
  if (!trek_fuzz::WriteInput(File(), data, size)) return 0;
  const int32_t kind = kxCSortOrderTable::FromFile("\\Maps\\order.srt");
  if (kind >= 0) {
    kxCCollation c;
    c.Select(static_cast<uint16_t>(kind));
    // The names differ in case and hyphen, hold control and high bytes, or are empty, and each is
    // compared with every one, itself included.
    const char* names[] = {"Main Street", "main-street", "\xC9glise \x01x", "", "Z\x80\xFF"};
    for (const char* a : names)
      for (const char* b : names) {
        c.Compare(a, b, false);
        c.Compare(a, b, true);
        c.CompareN(a, b, 4, false);
      }
    for (int ch = 0; ch < 256; ++ch) {
      c.GetCharClass(static_cast<uint8_t>(ch));
      c.MapChar(static_cast<uint8_t>(ch), true, true);
    }
    kxSortOrderByName("\\Maps\\order.srt", 2);
  }
  // Clearing also runs after a failed load, so no table from one input can affect the next and a
  // finding can be repeated from its input alone.
  kxCSortOrderTable::Clear();
  return 0;
}
