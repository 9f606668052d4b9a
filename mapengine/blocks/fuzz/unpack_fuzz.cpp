// libFuzzer target: an unpack table file and a packed block decoded with it,
// then a packed record box. Input: u16 table length (little-endian), the
// table file, then the packed bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "blocks/unpack.h"
#include "ce/bytes.h"
#include "dbwriter/block_writers.h"
#include "trek_fuzz_seeds.h"

namespace {

// Feeds arbitrary bytes to the unpack code: the input is split into a table file, served from
// memory through MemoryFile, and packed data that is decoded with the loaded table. The seeds are
// built in the same layout, so fuzzing starts from inputs with a well-formed table. MemoryFile
// only borrows the input, which must outlive it.
class MemoryFile : public kxIBlockFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Open() override { return true; }
  void Close() override {}
  int64_t Size() override { return static_cast<int64_t>(size_); }
  int32_t ReadAt(int64_t offset, void* buffer, int32_t count) override {
    if (offset < 0 || count < 0) return -1;
    // Has to come before the subtraction below, which would wrap round for an offset past the end.
    // Reads near the end are cut short: 10 bytes at offset 6 of an 8-byte file return 2.
    if (static_cast<uint64_t>(offset) >= size_) return 0;
    size_t n = size_ - static_cast<size_t>(offset);
    if (n > static_cast<size_t>(count)) n = static_cast<size_t>(count);
    std::memcpy(buffer, data_ + offset, n);
    return static_cast<int32_t>(n);
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  std::vector<std::pair<int32_t, int>> lengths;
  for (int c = 'a'; c <= 'h'; ++c) lengths.push_back({c, 4});
  lengths.push_back({256, 6});
  lengths.push_back({257, 5});
  lengths.push_back({258, 6});
  for (int c = 0; c < 256; ++c) {
    // Skips the eight letters added above, so each byte value gets one length: 8 + 248 = 256.
    if (c < 'a' || c > 'h') lengths.push_back({c, 11});
  }
  dbw::PackCode code(lengths, {"street", "road"});
  const dbw::Bytes table = code.TableFile();
  for (const auto& tokens :
       std::vector<std::vector<int32_t>>{{'a', 'b', 257, 'c'}, {258, 'z', 0, 255}, {}}) {
    const dbw::Bytes packed = code.Pack(tokens);
    // The two leading bytes are reserved for the table length.
    std::vector<uint8_t> input(2);
    ce::put_le16(input.data(), static_cast<uint16_t>(table.size()));
    input.insert(input.end(), table.begin(), table.end());
    input.insert(input.end(), packed.begin(), packed.end());
    seeds.add(input);
  }
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t tableSize = ce::get_le16(data);
  // A length larger than the input is cut, not rejected: 10 bytes claiming a table of 500 give a
  // table of 8 and no packed data.
  if (tableSize > size - 2) tableSize = size - 2;
  MemoryFile file(data + 2, tableSize);
  const uint8_t* packed = data + 2 + tableSize;
  const uint32_t packedSize = static_cast<uint32_t>(size - 2 - tableSize);
  kxCUnpackTable table;
  if (kxCUnpackTable::Load(&file, &table) == 1) {
    uint8_t out[512];
    kxUnpackBlock(packed, packedSize, out, sizeof out, &table, false);
    // The second pass allows only 7 output bytes, so decoding also meets a full buffer.
    kxUnpackBlock(packed, packedSize, out, 7, &table, true);
    // Reached only after a successful Load.
    kxCUnpackTable::Free(&table);
  }
  int32_t box[4];
  // Needs no table, so it runs even when loading failed.
  kxUnpackBox(packed, packedSize, box);
  return 0;
}
