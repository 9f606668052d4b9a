// libFuzzer target: road records from bytes, added to a record store as the
// road network services read them. The first byte picks the record type
// (line 13, road network 17, packed road 18); a record that decodes is then
// looked up: the line with its points, the records at its ends, the pieces.
#include <cstdint>
#include <vector>

#include "kx/enginelock.h"
#include "kx/network/roaddata.h"
#include "kxtest/engineheap.h"
#include "kxtest/networkmap.h"
#include "trek_fuzz_seeds.h"

namespace {

using kxtest::Bytes;

Bytes Tagged(uint8_t kind, const Bytes& record) {
  Bytes out{kind};
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(Tagged(0, kxtest::NetworkLineRecord({{1000, 1000}, {1100, 1000}, {1100, 1090}}, 3)));
  seeds.add(Tagged(0, kxtest::NetworkLineRecord({{5, 5}})));
  kxtest::NetworkRecordDesc d;
  d.start = {1000, 1000};
  d.end = {1100, 1000};
  d.lineId = 4;
  d.travel = 1;
  d.roadClass = 3;
  d.links[0] = 7;
  d.linkEnd[0] = 2;
  d.attributes = {1, 2, 3};
  seeds.add(Tagged(1, kxtest::NetworkRecord17(d)));
  kxtest::PackedPieceDesc a, b;
  a.lineId = 4;
  b.lineId = 4;
  b.from = 1;
  b.to = 2;
  b.oneWay = 1;
  seeds.add(Tagged(2, kxtest::NetworkRecord18({a, b}, 120, {1000, 1000}, {1100, 1090})));
}

struct Engine {
  Engine() {
    kxEngineLockTableInitStandalone();
    kxtest::UseEngineHeap(region);
  }
  std::vector<uint8_t> region = std::vector<uint8_t>(8 << 20);
};

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine* engine = new Engine;
  (void)engine;
  if (size < 1 || size > 1u << 16) return 0;
  static const kxUnitTransform_t transform{1.4e-4, 1e-4, 7.0, 46.0};
  kxCRoadRecordStore store(transform);
  if (!store.Ready()) return 0;
  const Bytes record(data + 1, data + size);
  kxLineKey key;
  key.map = 0;
  key.level = 0;
  key.id = 4;
  switch (data[0] % 3) {
    case 0:
      if (store.AddLine(key, record)) {
        kxRoadLine line;
        if (store.DecodeLine(key, &line)) delete[] line.points;
        std::vector<kxLineKey> keys;
        store.LinesInRect(0, 0, kxIntRect_t{0, 0, 2000, 2000}, &keys);
        char name[64];
        store.NameText(key, 3, name, sizeof name);
      }
      break;
    case 1:
      if (store.AddNetworkRecord(0, 0, record)) {
        const kxNetRecord& r = store.NetworkRecord(0);
        (void)r;
        std::vector<const kxNetRecord*> at;
        store.RecordsAtNode(0, 0, kxIntPoint_t{1000, 1000}, &at);
        (void)store.RecordFromPoint(key, 0);
      }
      break;
    default:
      if (store.AddPieceRecord(0, 0, record)) {
        std::vector<kxPackedPiece> pieces;
        uint32_t cost = 0;
        store.PiecesOfLine(key, &pieces, &cost);
      }
      break;
  }
  return 0;
}
