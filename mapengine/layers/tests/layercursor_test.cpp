// Layer cursors over written MHGO layers: header checks, fast-cache
// entries, the selection modes, sticky errors, decoder binding and the
// record decoder frame.
#include "kx/layers/layercursor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <deque>
#include <future>
#include <set>

#include "kx/layers/blocklistindex.h"
#include "kx/layers/layertable.h"
#include "layer_fixture.h"

namespace {

using lt::Bytes;
using lt::Rec;

// A layer: header, then its blocks. Four blocks split the 0..100 square in
// quadrants; each holds boxes of the given records.
struct LayerDesc {
  lt::HeaderFields header;
  std::vector<std::vector<Rec>> blocks;
  // Deleted record numbers per block (none where missing); the block's
  // records fill the other numbers in order.
  std::vector<std::vector<uint16_t>> deleted = {};
};

// Bit 0 of q picks the x half and bit 1 the y half, so q = 3 starts at 50,50 and its box i = 2 is
// 70,70,75,75. The cursor numbers blocks and records from 1, which makes that one block 4, record
// 3.
std::vector<std::vector<Rec>> QuadrantBlocks() {
  std::vector<std::vector<Rec>> blocks(4);
  for (int q = 0; q < 4; ++q) {
    const int32_t x0 = (q & 1) * 50, y0 = (q >> 1) * 50;
    for (int i = 0; i < 5; ++i)
      blocks[q].push_back(Rec{{x0 + 10 * i, y0 + 10 * i, x0 + 10 * i + 5, y0 + 10 * i + 5}, {}});
  }
  return blocks;
}

// The map's cursors read through sources, memFiles and files, so the fixture owns these and they
// have to outlive the map. Tests either go through Build and add layers themselves, or use
// OneLayer when a single layer is enough.
class LayerCursor : public lt::LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    ASSERT_TRUE(kxLayerLockPoolInit(5));
  }
  // The map goes first because its index operations hold a pointer into sources. It may be null
  // here, when a test never called Build or destroyed the map itself. The long header switch is
  // global and is turned off again so that it does not carry over into the next test.
  void TearDown() override {
    kxCLayerTable::Destroy(map);
    sources.clear();
    files.clear();
    kxSetLongHeaders(0);
    LayerTest::TearDown();
  }
  // Writes the layers and makes a map over them (layers not yet added).
  void Build(const std::vector<LayerDesc>& layers, bool longForm = false) {
    // Two file slots for each layer. The layer's own file is registered in slot 2 * i; slot 2 * i
    // + 1 stays default made.
    files.assign(2 * layers.size(), kxCEngineFile{});
    // Sized once before the loop: the loop keeps references into this vector, and the map later
    // gets its data pointer, so it must not grow afterwards.
    sources = std::vector<kxCBlockListSource>(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
      Bytes file = lt::LayerHeader(layers[i].header, longForm);
      kxCBlockListSource& s = sources[i];
      for (size_t k = 0; k < layers[i].blocks.size(); ++k) {
        const std::vector<Rec>& recs = layers[i].blocks[k];
        const std::vector<uint16_t> deleted =
            k < layers[i].deleted.size() ? layers[i].deleted[k] : std::vector<uint16_t>{};
        // The block's record total counts deleted numbers too: 145 records with 5 deleted numbers
        // give a block of 150.
        Bytes raw =
            lt::RawBlock(static_cast<uint16_t>(recs.size() + deleted.size()), deleted, recs);
        // Starts inside out so that the first record's box replaces all four sides. A block
        // without records would keep this inverted box.
        kxIntRect_t box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const Rec& r : recs) {
          box = {std::min(box.xmin, r.box[0]), std::min(box.ymin, r.box[1]),
                 std::max(box.xmax, r.box[2]), std::max(box.ymax, r.box[3])};
        }
        // The entry must be stored before the block is appended: file.size() is at this moment the
        // offset where the block will begin, the first one directly behind the header.
        s.entries.push_back(
            {static_cast<uint32_t>(file.size()), static_cast<uint32_t>(raw.size()), box});
        file.insert(file.end(), raw.begin(), raw.end());
      }
      memFiles.emplace_back(file);
      s.file = &memFiles.back();
      std::string path = Write("layer" + std::to_string(i) + ".dat", file);
      ASSERT_TRUE(kxCEngineFile::Register(path.c_str(), &files[2 * i]));
    }
    map = kxCLayerTable::Create(static_cast<uint16_t>(layers.size()), files.data());
    ASSERT_NE(map, nullptr);
    // From here on the map reaches its block lists through sources.data(), so sources may be
    // neither resized nor cleared while the map lives.
    map->indexOps = {&kxCBlockListIndex::Create, &kxCBlockListIndex::IndexValue, sources.data()};
  }
  // The returned cursor belongs to the map; tests use it without destroying it, and TearDown ends
  // it together with the map.
  kxCLayerCursor* OneLayer(const LayerDesc& desc) {
    Build({desc});
    EXPECT_TRUE(map->AddLayer(nullptr));
    return map->GetLayer(0);
  }
  // Every object of the running selection as (block, record).
  std::set<std::pair<uint32_t, uint32_t>> Drain(kxCLayerCursor* c, bool withDecoder = false) {
    // A set forgets order and repeats, so comparing it proves which records came out, not their
    // sequence. LongBlocksGiveExactlyTheRecordsAPlainWalkPicks collects into a vector for that
    // reason.
    std::set<std::pair<uint32_t, uint32_t>> out;
    kxObjectRef ref{};
    const uint8_t* rec = nullptr;
    kxCRecordDecoder* dec = nullptr;
    // Runs until Next answers false, which ends the selection, so callers can start another one on
    // the same cursor without Reset.
    while (c->Next(&ref, &rec, withDecoder ? &dec : nullptr)) {
      EXPECT_EQ(ref.mapSlot, c->mapSlot);
      EXPECT_EQ(ref.layerId, c->info->layerId);
      EXPECT_EQ(rec, c->GetRecord(ref.block, ref.record));
      out.insert({ref.block, ref.record});
    }
    return out;
  }

  lt::DecoderTypes types;
  std::vector<kxCEngineFile> files;
  std::vector<kxCBlockListSource> sources;
  // A deque, because the sources keep pointers to its elements: emplace_back on a deque leaves
  // earlier elements where they are, while a vector could move them.
  std::deque<lt::MemoryFile> memFiles;
  kxCLayerTable* map = nullptr;
};

// The layer id is left at its default, so two such layers in one map collide unless the test gives
// one of them another id. Type 15 has a decoder in these tests, type 14 has none.
LayerDesc Quadrants(uint8_t recordType = 15) {
  LayerDesc s;
  s.header.recordType = recordType;
  s.blocks = QuadrantBlocks();
  return s;
}

// Each case starts from a valid header and changes one thing. The first shows that bit 0x40000000
// is split off the version: 0x40000001 is read as version 1 with extraFlag 1.
TEST_F(LayerCursor, HeaderChecksDecideTheErrorFlag) {
  struct Case {
    const char* legend;
    uint32_t version;
    const char* magic;
    double scaleX;
    size_t truncate;
    bool usable;
    uint32_t wantVersion;
    int32_t wantFlag;
  } cases[] = {
      {"version 1 with the extra flag", 0x40000001u, "MHGO", 1.0, 0, true, 1, 1},
      {"version 2", 2, "MHGO", 1.0, 0, true, 2, 0},
      {"version 3", 3, "MHGO", 1.0, 0, false, 3, 0},
      {"bad magic", 1, "MHGX", 1.0, 0, false, 1, 0},
      {"scale 0", 1, "MHGO", 0.0, 0, false, 1, 0},
      {"file of 87 bytes", 1, "MHGO", 1.0, 1, false, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend);
    LayerDesc desc = Quadrants();
    desc.header.version = k.version;
    desc.header.magic = k.magic;
    desc.header.scaleX = k.scaleX;
    // Just the header is under test, so no blocks are written and the block list source below
    // stays empty.
    desc.blocks.clear();
    Bytes h = lt::LayerHeader(desc.header, false);
    h.resize(h.size() - k.truncate);
    std::string path = Write("h.dat", h);
    kxCEngineFile f[2];
    ASSERT_TRUE(kxCEngineFile::Register(path.c_str(), &f[0]));
    kxCLayerTable* m = kxCLayerTable::Create(1, f);
    kxCBlockListSource none;
    m->indexOps = {&kxCBlockListIndex::Create, &kxCBlockListIndex::IndexValue, &none};
    // Create hands back a cursor even for a header it rejects; the rejection shows in InError.
    // This cursor was not made by AddLayer, so the test has to destroy it itself, before its
    // table.
    kxCLayerCursor* c = kxCLayerCursor::Create(m, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->InError(), !k.usable);
    // With a byte cut off the header the version and flag are not compared, so the wanted values
    // in that row play no part.
    if (!k.truncate) {
      EXPECT_EQ(c->info->version, k.wantVersion);
      EXPECT_EQ(c->info->extraFlag, k.wantFlag);
    }
    EXPECT_FALSE(f[0].IsOpen()) << "the layer file is closed again";
    const double area[4] = {0, 100, 0, 100};
    // A usable layer accepts the selection although it has no blocks, while a cursor in error
    // refuses it. The answer therefore tells the two apart without a single record being read.
    EXPECT_EQ(c->SelectArea(area, 3, nullptr), k.usable);
    kxCLayerCursor::Destroy(c);
    kxCLayerTable::Destroy(m);
  }
}

TEST_F(LayerCursor, LongFormOnlyWhileTheSwitchIsOn) {
  LayerDesc desc = Quadrants();
  desc.header.version = 0x80000001u;
  desc.header.layerId = 0x1234;
  desc.header.values[0] = 9;
  Build({desc}, /*longForm=*/true);
  // The header is read while the cursor is created, so this cursor keeps its short form reading of
  // a long form file even after the switch is turned on below.
  kxCLayerCursor* off = kxCLayerCursor::Create(map, 0, 0, nullptr);
  EXPECT_NE(off->info->layerId, 0x1234) << "short form read while the switch is off";
  kxSetLongHeaders(1);
  kxCLayerCursor* on = kxCLayerCursor::Create(map, 0, 0, nullptr);
  ASSERT_FALSE(on->InError());
  EXPECT_EQ(on->info->layerId, 0x1234);
  // The file holds 0x80000001; the top bit marks the long form and is stripped, which leaves
  // version 1.
  EXPECT_EQ(on->info->version, 1u);
  EXPECT_EQ(on->info->values[0], 9);
  EXPECT_EQ(on->info->unitBounds.xmax, 100);
  EXPECT_EQ(on->info->indexValue, 4) << "from the index's file";
  kxCLayerCursor::Destroy(off);
  kxCLayerCursor::Destroy(on);
}

// An entry is a header followed by a 32-bit little-endian index value. The values 77 and 78 differ
// from the 4 that comes from the layer's file, so indexValue reveals where a layer's information
// was taken from.
TEST_F(LayerCursor, FastCacheEntriesAreUsedWholeAndInOrder) {
  LayerDesc a = Quadrants();
  a.header.layerId = 21;
  a.header.version = 0x80000001u;  // long form, read so in the table whatever the switch
  a.header.value32 = 0;            // forces the first of the three values to 0
  LayerDesc b = Quadrants();
  b.header.layerId = 22;
  Build({a, b});
  Bytes table = lt::LayerHeader(a.header, true);
  ce::append_le32(table, 77);
  Bytes second = lt::LayerHeader(b.header, false);
  table.insert(table.end(), second.begin(), second.end());
  ce::append_le32(table, 78);
  table.resize(table.size() - 1);  // the second entry is cut short
  // The map gets a bare pointer, so the table must be finished before this line and must not
  // change size while layers are being added.
  map->fastCache = table.data();
  map->fastCacheSize = static_cast<uint32_t>(table.size());
  map->fastCacheEntry = 92;
  ASSERT_TRUE(map->AddLayer(nullptr));
  ASSERT_TRUE(map->AddLayer(nullptr));
  EXPECT_EQ(map->GetLayer(0)->info->layerId, 21);
  EXPECT_EQ(map->GetLayer(0)->info->indexValue, 77);
  EXPECT_EQ(map->GetLayer(0)->info->values[0], 0);
  // Checked after both layers were added: the first entry moved the position by 92, and the cut
  // second entry did not move it further.
  EXPECT_EQ(map->fastCachePos, 92u);
  // The cut entry is not used: the second layer comes from its file.
  EXPECT_EQ(map->GetLayer(1)->info->layerId, 22);
  EXPECT_EQ(map->GetLayer(1)->info->indexValue, 4);
  EXPECT_EQ(map->FindLayerById(0, 22), map->GetLayer(1));
  EXPECT_EQ(map->ringHead, &map->nodes[1]);
}

// Both layers carry the same default id and no map ranges are set, so they count as one map. The
// refused layer leaves the count at 1.
TEST_F(LayerCursor, DuplicateLayerIdIsNotAdded) {
  Build({Quadrants(), Quadrants()});
  EXPECT_TRUE(map->AddLayer(nullptr));
  EXPECT_FALSE(map->AddLayer(nullptr));
  EXPECT_EQ(map->GetCount(), 1);
}

TEST_F(LayerCursor, ModeThreeReturnsWithoutDecodingUntilAsked) {
  kxCLayerCursor* c = OneLayer(Quadrants());
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->SelectRect({0, 0, 100, 100}));
  EXPECT_TRUE(c->IsActive());
  // The refused call must leave the running selection alone, which the count of 18 further down
  // confirms.
  EXPECT_FALSE(c->SelectRect({0, 0, 1, 1})) << "a second selection without Reset";
  kxObjectRef ref{};
  const uint8_t* rec = nullptr;
  ASSERT_TRUE(c->Next(&ref, &rec, nullptr));
  EXPECT_EQ(c->decoder, nullptr) << "mode 3 does not decode";
  kxCRecordDecoder* dec = nullptr;
  // Passing a decoder pointer is what makes mode 3 decode, and it can be done for single records
  // in the middle of a selection.
  ASSERT_TRUE(c->Next(&ref, &rec, &dec));
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(dec->state, kxDecodeDone);
  EXPECT_EQ(dec->record, rec);
  EXPECT_EQ(c->SelectionValue(), 0);
  // Four blocks of five records make 20, and the two calls of Next above have taken two of them.
  size_t rest = Drain(c).size();
  EXPECT_EQ(rest, 18u);
  EXPECT_FALSE(c->IsActive());
  EXPECT_EQ(c->decoder, nullptr) << "released at the end";
  // The value tells a running selection from none: 0 while this one ran, -1 once it has ended.
  EXPECT_EQ(c->SelectionValue(), -1);
  EXPECT_TRUE(c->SelectRect({0, 0, 100, 100})) << "a new selection after the end";
  c->Reset();
  EXPECT_FALSE(c->IsActive());
}

// The same cursor serves each case in turn. This works because Drain runs a selection to its end,
// after which the next SelectArea is accepted without Reset.
TEST_F(LayerCursor, SelectionModesFilterByTheirTests) {
  kxCLayerCursor* c = OneLayer(Quadrants());
  // Query x 0..22, y 0..100. Boxes meeting it: records 1-3 of blocks 1 and
  // 3 (x 0-5, 10-15, 20-25); the third of each sticks out of it. The
  // exclusion (y 0..7) holds record 1,1 wholly, so the index drops it.
  using Set = std::set<std::pair<uint32_t, uint32_t>>;
  // Areas are ordered xmin, xmax, ymin, ymax, unlike kxIntRect_t, which is xmin, ymin, xmax, ymax.
  // Mixing them up gives a different but still plausible area.
  const double area[4] = {0, 22, 0, 100};
  const double excl[4] = {0, 100, 0, 7};
  struct Case {
    int32_t mode;
    bool exclusion;
    Set expected;
  } cases[] = {
      {0, true, {{1, 2}, {1, 3}, {3, 1}, {3, 2}, {3, 3}}},  // area test
      {1, true, {{1, 2}, {3, 1}, {3, 2}}},                  // wholly inside
      {2, true, {{1, 3}, {3, 3}}},                          // meeting, not inside
      {3, true, {{1, 2}, {1, 3}, {3, 1}, {3, 2}, {3, 3}}},  // the index's word
      {4, true, {}},  // box test against the exclusion in units: none left meets it
      {0, false, {{1, 1}, {1, 2}, {1, 3}, {3, 1}, {3, 2}, {3, 3}}},
      {1, false, {{1, 1}, {1, 2}, {3, 1}, {3, 2}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << (k.exclusion ? " excl" : ""));
    ASSERT_TRUE(c->SelectArea(area, k.mode, k.exclusion ? excl : nullptr));
    EXPECT_EQ(c->Mode(), k.mode);
    EXPECT_EQ(Drain(c), k.expected);
    EXPECT_FALSE(c->InError());
  }
}

TEST_F(LayerCursor, AreaEdgesAndExclusion) {
  kxCLayerCursor* c = OneLayer(Quadrants());
  const double edge[4] = {100, 120, 95, 100};  // touches the bounds' corner
  ASSERT_TRUE(c->SelectArea(edge, 3, nullptr));
  EXPECT_TRUE(c->IsActive()) << "edges count as overlap";
  EXPECT_EQ(Drain(c).size(), 0u);  // no record reaches x 100
  // One unit past the bounds at x 100. SelectArea still answers true, since finding nothing is not
  // an error; callers have to ask IsActive to learn whether there is anything to walk.
  const double outside[4] = {101, 120, 0, 100};
  EXPECT_TRUE(c->SelectArea(outside, 3, nullptr));
  EXPECT_FALSE(c->IsActive());
  // The area 10..20 lies wholly within the excluded 0..50 in both directions, so the selection
  // ends before any record is looked at.
  const double area[4] = {10, 20, 10, 20};
  const double all[4] = {0, 50, 0, 50};
  EXPECT_TRUE(c->SelectArea(area, 0, all));
  EXPECT_FALSE(c->IsActive()) << "wholly excluded";
  // Without a running selection Next just answers false, and it accepts null for all three
  // outputs.
  EXPECT_FALSE(c->Next(nullptr, nullptr, nullptr));
}

TEST_F(LayerCursor, BlockAndNearSelections) {
  kxCLayerCursor* c = OneLayer(Quadrants());
  // Block numbers start at 1, so with four blocks 2 is the upper left quadrant's neighbour at x
  // 50..100, y 0..50, and 9 is refused.
  ASSERT_TRUE(c->SelectBlock(2));
  auto got = Drain(c);
  EXPECT_EQ(got.size(), 5u);
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](auto& p) { return p.first == 2; }));
  EXPECT_FALSE(c->SelectBlock(9));
  c->Reset();
  // The point 72,22 lies inside box 70,20,75,25, which is record 3 of block 2. The last argument
  // comes back through SelectionValue, and the point's x through word 0.
  ASSERT_TRUE(c->SelectNear(72.0, 22.0, 1, 5));
  EXPECT_EQ(c->SelectionValue(), 5);
  EXPECT_EQ(c->SelectionWord(0), 72);
  EXPECT_EQ(Drain(c), (std::set<std::pair<uint32_t, uint32_t>>{{2, 3}}));  // 70..75, 20..25
}

TEST_F(LayerCursor, ErrorsAreStickyForATypeWithoutDecoder) {
  kxCLayerCursor* c = OneLayer(Quadrants(14));
  EXPECT_EQ(kxCRecordDecoder::Create(14), nullptr);
  const double area[4] = {0, 100, 0, 100};
  // The selection itself succeeds because no decoder is needed yet. Mode 0 has to decode, so the
  // error appears with the first Next.
  ASSERT_TRUE(c->SelectArea(area, 0, nullptr));
  EXPECT_FALSE(c->Next(nullptr, nullptr, nullptr));
  EXPECT_TRUE(c->InError());
  EXPECT_FALSE(c->IsActive());
  EXPECT_FALSE(c->SelectRect({0, 0, 100, 100}));
  // Mode 3 would not need a decoder, yet it is refused as well: once set, the error blocks the
  // cursor whatever the mode.
  EXPECT_FALSE(c->SelectArea(area, 3, nullptr));
  EXPECT_FALSE(c->Next(nullptr, nullptr, nullptr));
}

// The map caches one decoder for a record type and marks it in use while a cursor has it. A second
// cursor that needs the type meanwhile builds a private one and notes that with
// kxCursorOwnDecoder.
TEST_F(LayerCursor, SecondCursorOfATypeBuildsItsOwnDecoder) {
  Build({Quadrants(), [] {
           LayerDesc s = Quadrants();
           s.header.layerId = 8;
           return s;
         }()});
  ASSERT_TRUE(map->AddLayer(nullptr));
  ASSERT_TRUE(map->AddLayer(nullptr));
  kxCLayerCursor* a = map->GetLayer(0);
  kxCLayerCursor* b = map->GetLayer(1);
  const double area[4] = {0, 100, 0, 100};
  ASSERT_TRUE(a->SelectArea(area, 0, nullptr));
  ASSERT_TRUE(b->SelectArea(area, 0, nullptr));
  // The order matters: decoders are bound at the first decoding Next, so a takes the cached one
  // and b finds it in use.
  ASSERT_TRUE(a->Next(nullptr, nullptr, nullptr));
  ASSERT_TRUE(b->Next(nullptr, nullptr, nullptr));
  EXPECT_EQ(a->decoder, map->decoders->decoders[15]);
  EXPECT_FALSE(a->flags & kxCursorOwnDecoder);
  EXPECT_NE(b->decoder, a->decoder);
  EXPECT_TRUE(b->flags & kxCursorOwnDecoder);
  a->Reset();
  b->Reset();
  EXPECT_EQ(map->decoders->inUse[15], 0);
  // Reset gave it back: the next cursor gets the cached one.
  ASSERT_TRUE(b->SelectArea(area, 0, nullptr));
  ASSERT_TRUE(b->Next(nullptr, nullptr, nullptr));
  EXPECT_EQ(b->decoder, map->decoders->decoders[15]);
  b->Reset();
}

TEST_F(LayerCursor, DecoderFetchesItsRecordFromTheMapByReference) {
  kxCLayerCursor* c = OneLayer(Quadrants());
  // Block 4, record 2 is the box 60,60,65,65, hence box[0] of 60 and the 65.0 in degrees. No
  // selection is running; a reference alone is enough.
  kxObjectRef ref{c->mapSlot, c->info->layerId, 4, 2};
  kxCRecordDecoder* d = c->GetDecoder(ref, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->record, c->GetRecord(4, 2));
  EXPECT_EQ(d->box[0], 60);
  EXPECT_EQ(d->ref[0], ref.Word0());
  double deg[4];
  kxRecordBoxToDegrees(deg, d);
  EXPECT_EQ(deg[3], 65.0);
  // Layer id 99 does not match the cursor's layer. That yields no decoder and also puts the cursor
  // in error, so a wrong reference ends its use.
  kxObjectRef wrongLayer{c->mapSlot, 99, 4, 2};
  EXPECT_EQ(c->GetDecoder(wrongLayer, nullptr), nullptr);
  EXPECT_TRUE(c->InError()) << "a record that cannot be fetched";
}

TEST_F(LayerCursor, CloneSharesTheLayerInformation) {
  kxCLayerCursor* c = OneLayer(Quadrants());
  // A second table over the same file slots and the same block list sources, so the clone can walk
  // the layer on its own.
  kxCLayerTable* other = kxCLayerTable::Create(1, files.data());
  other->indexOps = map->indexOps;
  kxCLayerCursor* k = kxCLayerCursor::Clone(c, other, false);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->info, c->info);
  EXPECT_FALSE(k->InError());
  // Clones are chained behind the cursor they came from. Destroying one has to unlink it, which
  // the null check below confirms; the clone also has to go before the table it was made for.
  EXPECT_EQ(c->next, k);
  ASSERT_TRUE(k->SelectRect({0, 0, 100, 100}));
  EXPECT_EQ(Drain(k).size(), 20u);
  kxCLayerCursor::Destroy(k);
  EXPECT_EQ(c->next, nullptr);
  kxCLayerTable::Destroy(other);
}

TEST_F(LayerCursor, NextLineReportsTheSegmentsInTheArea) {
  LayerDesc s;
  s.header.recordType = 13;
  s.blocks = {{Rec{{0, 0, 30, 10}, lt::LinePayload({{0, 0}, {10, 0}, {20, 10}, {30, 10}})},
               Rec{{60, 60, 70, 70}, lt::LinePayload({{60, 60}, {70, 70}}, 0x57, 0x10)}}};
  kxCLayerCursor* c = OneLayer(s);
  // Segments count from 0. Segment 0 ends at x 10 and segment 2 starts at x 20, both outside
  // 12..18, so just segment 1, from 10,0 to 20,10, is reported. The second record at 60..70 is not
  // met at all.
  ASSERT_TRUE(c->SelectRect({12, 0, 18, 10}));
  uint16_t first = 0, last = 0;
  kxObjectRef ref{};
  kxCRecordDecoder* dec = nullptr;
  ASSERT_TRUE(c->NextLine(0, &first, &last, &ref, nullptr, &dec));
  EXPECT_EQ(ref.record, 1u);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 1);
  int32_t a = 0, b = 0;
  EXPECT_EQ(kxCRecordDecoder::LabelOffsets(dec, &a, &b), 1);
  EXPECT_EQ(a, 0);
  EXPECT_FALSE(c->NextLine(0, &first, &last, &ref, nullptr, &dec));
  // The walk has ended, so the second record is fetched by reference. Its byte 0x57 holds two
  // offsets, high half first, each stored with 4 added.
  ASSERT_TRUE(c->GetDecoder({c->mapSlot, c->info->layerId, 1, 2}, nullptr));
  EXPECT_EQ(kxCRecordDecoder::LabelOffsets(c->decoder, &a, &b), 1);
  EXPECT_EQ(a, 1);  // 0x5 - 4
  EXPECT_EQ(b, 3);  // 0x7 - 4
}

// ---- the decoder frame ----

std::vector<int>* g_order = nullptr;
// Chain entries are plain function pointers and cannot capture anything, so they report through
// the global g_order, which must point to a live vector whenever the chain runs.
void ResetA(kxCRecordDecoder*) { g_order->push_back(1); }
void ResetB(kxCRecordDecoder*) { g_order->push_back(2); }

TEST_F(LayerCursor, ResetChainRunsEveryEntryLastFirstOthersOnlyTheLast) {
  kxCRecordDecoder* d = lt::MakeBoxDecoder();
  ASSERT_NE(d, nullptr);
  std::vector<int> order;
  g_order = &order;
  // Two pushes succeed and the third is refused at a capacity of 3, so the new decoder already had
  // one entry of its own in this chain.
  EXPECT_TRUE(kxCRecordDecoder::Push(d, kxChainReset, reinterpret_cast<void*>(&ResetA)));
  EXPECT_TRUE(kxCRecordDecoder::Push(d, kxChainReset, reinterpret_cast<void*>(&ResetB)));
  EXPECT_FALSE(kxCRecordDecoder::Push(d, kxChainReset, reinterpret_cast<void*>(&ResetB)))
      << "capacity 3";
  d->state = kxDecodeDone;
  kxCRecordDecoder::RunReset(d);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_EQ(d->state, kxDecodeNone);
  // Not decoded: the tests answer their defaults.
  EXPECT_EQ(kxCRecordDecoder::BoxTest(d, 0, 0, 1, 1), 0);
  EXPECT_EQ(kxCRecordDecoder::Test7(d, {0, 0}), 1);
  // Centre has to accept a null point here and still write -1 to the value, so a caller never
  // reads a leftover one.
  int16_t v = 0;
  EXPECT_EQ(kxCRecordDecoder::Centre(d, {{0, 0}, 0, 0}, nullptr, &v), 0);
  EXPECT_EQ(v, -1);
  // Cleared before Destroy, so Destroy must not run the reset chain: ResetA and ResetB would then
  // push through a null pointer.
  g_order = nullptr;
  EXPECT_EQ(kxCRecordDecoder::Destroy(d), 1);
  EXPECT_EQ(kxCRecordDecoder::Destroy(nullptr), 0);
}

TEST_F(LayerCursor, CentreStoresTheAngleAndAnswersTheBoxCentre) {
  kxCLayerCursor* c = OneLayer(Quadrants());
  // Record 1 of block 1 is the box 0,0,5,5, whose centre is 2.5,2.5.
  kxCRecordDecoder* d = c->GetDecoder({c->mapSlot, c->info->layerId, 1, 1}, nullptr);
  ASSERT_NE(d, nullptr);
  kxDblPoint_t p{};
  int16_t v = -5;
  EXPECT_EQ(kxCRecordDecoder::Centre(d, {{0, 0}, 30.5, 0}, &p, &v), 1);
  EXPECT_EQ(p.x, 2.5);
  EXPECT_EQ(p.y, 2.5);
  EXPECT_NEAR(d->sinAngle, std::sin(30.5 * M_PI / 180), 2e-4);  // linear between whole degrees
  EXPECT_NEAR(d->cosAngle, std::cos(30.5 * M_PI / 180), 2e-4);
  kxCRecordDecoder::Centre(d, {{0, 0}, -120, 0}, &p, &v);
  // A whole degree needs no interpolation, so the tolerance is far tighter than for 30.5, where a
  // straight line replaces the curve between 30 and 31.
  EXPECT_NEAR(d->sinAngle, std::sin(-120 * M_PI / 180), 1e-9);
  // The query's corner 5,5 just touches the box's corner. The next query starts at x 6, one unit
  // past the edge, and misses.
  EXPECT_EQ(kxCRecordDecoder::BoxTest(d, 5, 5, 9, 9), 1) << "edges count";
  EXPECT_EQ(kxCRecordDecoder::BoxTest(d, 6, 0, 9, 9), 0);
}

}  // namespace

namespace {

// Found: a cursor that could not get a lock slot (mutex table full) ran its
// operation unlocked. Now the operation is refused.
TEST_F(LayerCursor, NextKeepsTheLockWithinABlockOnly) {
  kxCLayerCursor* c = OneLayer(Quadrants());  // four blocks of five records
  // The attempt has to come from another thread, since the thread that holds the lock can still
  // call into the cursor and its own attempt would prove nothing. A lock it does get is given back
  // at once.
  auto foreignTryLock = [&] {
    return std::async(std::launch::async,
                      [&] {
                        const bool got = kxLayerTryLock(c);
                        if (got) kxLayerUnlock(c);
                        return got;
                      })
        .get();
  };
  ASSERT_TRUE(c->SelectRect({0, 0, 100, 100}));
  kxObjectRef ref{};
  const uint8_t* rec = nullptr;
  ASSERT_TRUE(c->Next(&ref, &rec, nullptr));
  EXPECT_EQ(kxLayerLockCount(c), 1) << "kept for the rest of the block";
  EXPECT_FALSE(foreignTryLock());
  // These four and the one above make the five records of block 1, so the lock must already be
  // free before block 2 is asked for.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(c->Next(&ref, &rec, nullptr));
  EXPECT_EQ(ref.record, 5u);
  EXPECT_EQ(kxLayerLockCount(c), 0) << "given back with the block's last record";
  EXPECT_TRUE(foreignTryLock());

  // Another thread's Next waits for the block to end, then goes on with the
  // next block.
  ASSERT_TRUE(c->Next(&ref, &rec, nullptr));
  EXPECT_EQ(ref.block, 2u);
  // Starts while this thread holds the lock in block 2, after one record. Its Next can go on once
  // the other four are taken, and then gets block 3, record 1: 3 * 100 + 1 = 301.
  auto other = std::async(std::launch::async, [&] {
    kxObjectRef r{};
    const bool got = c->Next(&r, nullptr, nullptr);
    // The Next above stops in mid-block and so leaves this worker thread holding the lock. It must
    // be released here, before the thread ends.
    c->Reset();
    return got ? r.block * 100 + r.record : 0u;
  });
  // A timeout is the wanted result: the other thread is still waiting for the lock after 50
  // milliseconds.
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(c->Next(&ref, &rec, nullptr));
  EXPECT_EQ(other.get(), 301u);
  EXPECT_FALSE(c->IsActive()) << "the other thread reset it";
  EXPECT_EQ(kxLayerLockCount(c), 0);

  // Reset and Destroy in mid-block give the lock back.
  ASSERT_TRUE(c->SelectRect({0, 0, 100, 100}));
  ASSERT_TRUE(c->Next(&ref, &rec, nullptr));
  c->Reset();
  EXPECT_EQ(kxLayerLockCount(c), 0);
  EXPECT_TRUE(foreignTryLock());
  // This selection is deliberately left in mid-block, so that destroying the map in TearDown meets
  // a cursor that still holds its lock.
  ASSERT_TRUE(c->SelectRect({0, 0, 100, 100}));
  ASSERT_TRUE(c->Next(&ref, &rec, nullptr));
  kxObjectRef current{};
  ASSERT_TRUE(c->GetCurrent(&current, nullptr));
  EXPECT_EQ(current.record, ref.record) << "the record Next returned, not the batch's last";
}

TEST_F(LayerCursor, ShortHeapTakesBackWhatIdleCursorsHold) {
  LayerDesc second = Quadrants();
  second.header.layerId = 8;
  Build({Quadrants(), second});
  ASSERT_TRUE(map->AddLayer(nullptr));
  ASSERT_TRUE(map->AddLayer(nullptr));
  kxCLayerCursor* idle = map->GetLayer(0);
  kxCLayerCursor* busy = map->GetLayer(1);
  ASSERT_TRUE(idle->SelectRect({0, 0, 100, 100}));
  // The end of a selection leaves the batch and index allocated for the next one. That is the
  // memory a short heap can take back.
  EXPECT_EQ(Drain(idle).size(), 20u);
  ASSERT_TRUE(busy->SelectRect({0, 0, 100, 100}));
  kxObjectRef ref{};
  ASSERT_TRUE(busy->Next(&ref, nullptr, nullptr));  // in mid-block: locked
  ASSERT_NE(idle->batch, nullptr);
  ASSERT_NE(idle->index, nullptr);

  const uint32_t usage = kxMemGetUsage();
  // Leaves 1024 bytes of room for a request of 4096, so the heap has to ask cursors for memory.
  // Whether the request succeeds in the end is not checked, just who gave something up.
  kxMemSetLimit(usage + 1024);
  void* big = kxMemAlloc(4096, 0);  // short by more than the idle batch gives
  kxMemSetLimit(0xFFFFFFFFu);
  kxMemFree(big);
  EXPECT_EQ(idle->batch, nullptr);
  EXPECT_NE(busy->batch, nullptr) << "a cursor in use keeps its candidates";
  // One of busy's 20 records was taken before the shortage; the other 19 must still come.
  EXPECT_EQ(Drain(busy).size(), 19u);
  ASSERT_TRUE(idle->SelectRect({0, 0, 100, 100})) << "made again on the next selection";
  EXPECT_EQ(Drain(idle).size(), 20u);

  kxCLayerTable::Destroy(map);
  // Keeps TearDown from destroying the map a second time.
  map = nullptr;
  // With the limit at the current usage even 64 bytes fall short, so whatever is still registered
  // to give memory back is called now.
  kxMemSetLimit(kxMemGetUsage());
  kxMemFree(kxMemAlloc(64, 0));  // a destroyed map is not asked (ASan checks)
  kxMemSetLimit(0xFFFFFFFFu);
}

// Layers with ids 1..10 in each of two maps (layers 0-9 and 10-19).
std::vector<LayerDesc> TwoMaps(int perMap = 10) {
  std::vector<LayerDesc> layers;
  for (int i = 0; i < 2 * perMap; ++i) {
    LayerDesc s = Quadrants();
    // Ids repeat after perMap layers: with 10 per map, layer 12 gets 12 % 10 + 1 = 3, the same as
    // layer 2.
    s.header.layerId = static_cast<int16_t>(i % perMap + 1);
    layers.push_back(s);
  }
  return layers;
}

TEST_F(LayerCursor, TableFindsLayersPerMapAndWalksRangesInDrawOrder) {
  Build(TwoMaps());
  const kxMapRange ranges[] = {{nullptr, 0, 0, 9}, {nullptr, 0, 10, 19}};
  // Set before the layers are added, because the check for duplicate ids works per map. Without
  // ranges layer 10 would be refused for repeating id 1.
  ASSERT_TRUE(map->SetMapRanges(ranges, 2));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(map->AddLayer(nullptr)) << "same id, other map: " << i;
  EXPECT_EQ(map->GetLayer(12)->mapSlot, 1);
  // The lookups must answer the same before and after sorting, including null for an unknown id
  // and for a map slot that does not exist.
  for (bool sorted : {false, true}) {
    if (sorted) {
      ASSERT_TRUE(map->SortMapRanges());
    }
    EXPECT_EQ(map->FindLayerById(1, 3), map->GetLayer(12)) << sorted;
    EXPECT_EQ(map->FindLayerById(0, 3), map->GetLayer(2)) << sorted;
    EXPECT_EQ(map->FindLayerById(1, 11), nullptr) << sorted;
    EXPECT_EQ(map->FindLayerById(2, 3), nullptr) << sorted;
  }
  // The first word has the layer id in its upper half and the map slot in its lower half: id 3 in
  // slot 1 is layer 12.
  EXPECT_EQ(map->GetObject(3u << 16 | 1, 1, 2), map->GetLayer(12)->GetRecord(1, 2));

  uint16_t reversed[20];
  // Draw position p holds layer 19 - p, so positions and layer numbers cannot be confused in the
  // checks below.
  for (uint16_t i = 0; i < 20; ++i) reversed[i] = static_cast<uint16_t>(19 - i);
  map->SetDrawOrder(reversed);
  EXPECT_TRUE(map->IsComplete());
  // Starts at position 5 and asks for far more than there is; the walk stops at the last position,
  // 19. Position 5 is layer 14 and position 19 is layer 0.
  const kxRangeWalk walk{{0, 100, 0, 100}, 0, 5, 100};
  ASSERT_TRUE(map->StartRange(walk));
  EXPECT_FALSE(map->StartRange(walk)) << "one walk at a time";
  std::vector<uint16_t> seen;
  uint16_t index = 0;
  kxCLayerCursor* layer = nullptr;
  while (map->NextInRange(&index, &layer)) {
    EXPECT_EQ(layer, map->GetLayer(index));
    ASSERT_TRUE(layer->SelectRect({0, 0, 100, 100}));  // reset by the next step
    seen.push_back(index);
  }
  ASSERT_EQ(seen.size(), 15u) << "positions 5 to 19";
  EXPECT_EQ(seen.front(), 14);
  EXPECT_EQ(seen.back(), 0);
  EXPECT_FALSE(map->IsRangeActive());
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(map->GetLayer(i)->IsActive()) << i;
  EXPECT_FALSE(map->StartRange({{0, 1, 0, 1}, 0, 20, 1})) << "start beyond the count";
  // There is no layer 20, so the order no longer names existing layers throughout. The table then
  // counts as incomplete and refuses to start a walk.
  reversed[3] = 20;
  map->SetDrawOrder(reversed);
  EXPECT_FALSE(map->IsComplete());
  EXPECT_FALSE(map->StartRange(walk));
}

TEST_F(LayerCursor, TrimTakesLeastRecentlyUsedFirstAndTheHeadOnlyWhenStillShort) {
  std::vector<LayerDesc> layers = TwoMaps(5);  // ten layers, one map
  // TwoMaps(5) repeats ids 1 to 5, and without map ranges the repeats would be refused, so the
  // layers are renumbered 1 to 10.
  for (int i = 0; i < 10; ++i) layers[i].header.layerId = static_cast<int16_t>(i + 1);
  Build(layers);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(map->AddLayer(nullptr));
  // The order of use is what counts: layer 3 becomes the least recently used, layer 5 the most
  // recent and so the head of the ring.
  for (int i : {3, 7, 5}) {
    ASSERT_TRUE(map->GetLayer(i)->SelectRect({0, 0, 100, 100}));
    EXPECT_EQ(Drain(map->GetLayer(i)).size(), 20u);
  }
  EXPECT_EQ(map->ringHead, &map->nodes[5]);
  auto held = [&] {
    std::vector<int> out;
    for (int i : {3, 7, 5})
      if (map->GetLayer(i)->batch) out.push_back(i);
    return out;
  };
  const uint32_t one = sizeof(kxIndexCandidate) * kxCursorBatchSize;
  EXPECT_EQ(map->Trim(one), one);
  EXPECT_EQ(held(), (std::vector<int>{7, 5}));
  EXPECT_EQ(map->Trim(one), one);
  EXPECT_EQ(held(), (std::vector<int>{5})) << "the head is kept while others give";
  // One byte is asked for and a whole batch is given: memory comes back in whole batches, and the
  // answer is the amount really freed.
  EXPECT_EQ(map->Trim(1), one) << "still short: the head shrinks";
  EXPECT_TRUE(held().empty());
}

TEST_F(LayerCursor, ClonesShareOrOwnLayersAndTheMasterOutlivesThem) {
  Build(TwoMaps());
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(map->AddLayer(nullptr), i < 10) << "one map: ids repeat from layer 10";
  }
  // Kind 0 uses the master's cursors, kind 1 has its own cursors over the shared files, and kind 2
  // opens its own files as well.
  kxCLayerTable* shallow = kxCLayerTable::Clone(map, 0);
  kxCLayerTable* own = kxCLayerTable::Clone(map, 1);
  // Cloned from a clone, yet its root is the master and the master counts it, so the master's
  // count covers indirect clones too.
  kxCLayerTable* deep = kxCLayerTable::Clone(shallow, 2);
  ASSERT_TRUE(shallow && own && deep);
  EXPECT_EQ(map->cloneCount, 3);
  EXPECT_EQ(deep->root, map);
  EXPECT_EQ(shallow->GetLayer(4), map->GetLayer(4));
  EXPECT_NE(own->GetLayer(4), map->GetLayer(4));
  EXPECT_EQ(own->GetLayer(4)->info, map->GetLayer(4)->info);
  EXPECT_EQ(own->files, map->files);
  EXPECT_NE(deep->files, map->files) << "its own opened files";
  // Starts behind the head and counts the head last, so a ring of one node gives 1. The ring must
  // not be empty.
  auto ringSize = [&] {
    int n = 0;
    for (kxLayerRingNode* p = map->ringHead->next;; p = p->next) {
      ++n;
      if (p == map->ringHead) break;
    }
    return n;
  };
  // Ten cursors each from the master, own and deep. The shallow clone adds none, as it has no
  // cursors of its own.
  EXPECT_EQ(ringSize(), 30);
  for (kxCLayerTable* t : {shallow, own, deep}) {
    ASSERT_TRUE(t->GetLayer(4)->SelectRect({0, 0, 100, 100}));
    EXPECT_EQ(Drain(t->GetLayer(4)).size(), 20u);
  }
  EXPECT_FALSE(kxCLayerTable::Destroy(map)) << "clones exist";
  EXPECT_TRUE(kxCLayerTable::Destroy(own));
  EXPECT_TRUE(kxCLayerTable::Destroy(deep));
  EXPECT_EQ(ringSize(), 10);
  EXPECT_TRUE(kxCLayerTable::Destroy(shallow));
  EXPECT_EQ(map->GetLayer(4)->SelectRect({0, 0, 100, 100}), true) << "the master's layers stay";
  EXPECT_EQ(Drain(map->GetLayer(4)).size(), 20u);
}

TEST_F(LayerCursor, ClonesOnSeveralThreadsKeepTheRingWhole) {
  Build(TwoMaps());
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(map->AddLayer(nullptr));
  std::vector<std::future<int>> workers;
  for (int w = 0; w < 4; ++w) {
    // w is captured by value because the loop changes it while earlier workers are already
    // running.
    workers.push_back(std::async(std::launch::async, [this, w] {
      int seen = 0;
      for (int round = 0; round < 10; ++round) {
        kxCLayerTable* t = kxCLayerTable::Clone(map, round % 3);
        if (!t) return -1;
        // A shallow clone's layers are the master's: each worker keeps to
        // its own there, as two selections cannot run on one cursor.
        kxCLayerCursor* c = t->GetLayer(round % 3 == 0 ? w : (w + round) % 10);
        if (c->SelectRect({0, 0, 100, 100})) {
          kxObjectRef ref{};
          while (c->Next(&ref, nullptr, nullptr)) ++seen;
        }
        // On a shallow clone this cursor is the master's and lives on after the clone, so no
        // selection may be left running on it.
        c->Reset();
        // Trims the shared ring while other threads are selecting, to put memory release and ring
        // changes under contention.
        map->Trim(4096);
        if (!kxCLayerTable::Destroy(t)) return -1;
      }
      return seen;
    }));
  }
  // Ten rounds of 20 records each. A clone that could not be made or destroyed gives -1 instead.
  for (auto& f : workers) EXPECT_EQ(f.get(), 200);
  EXPECT_EQ(map->cloneCount, 0);
  int n = 0;
  for (kxLayerRingNode* p = map->ringHead->next;; p = p->next) {
    EXPECT_EQ(p->next->prev, p);
    EXPECT_EQ(p->table, map);
    // In a whole ring the tenth node is the head and ends the loop with n at 10. The bound stops
    // the loop at 11 should the links never lead back to the head.
    if (++n > 10 || p == map->ringHead) break;
  }
  EXPECT_EQ(n, 10);
}

TEST_F(LayerCursor, OperationWithoutALockSlotIsRefused) {
  kxCLayerCursor* c = OneLayer(Quadrants());
  kxLayerLockPoolDestroy();
  // A pool of size 0 has no locks ready, and the loop below then uses up the mutex table, so the
  // cursor has nowhere to get a lock from.
  ASSERT_TRUE(kxLayerLockPoolInit(0));
  std::vector<int32_t> taken;
  for (int32_t m; (m = kxCMutexTable::Create()) >= 0;) taken.push_back(m);
  EXPECT_FALSE(c->SelectRect({0, 0, 100, 100}));
  EXPECT_FALSE(c->IsActive());
  EXPECT_EQ(c->GetRecord(1, 1), nullptr);
  for (int32_t m : taken) kxCMutexTable::Destroy(m);
  // The refusal is not a sticky error: as soon as mutexes are free again the same cursor works.
  EXPECT_TRUE(c->SelectRect({0, 0, 100, 100}));
  EXPECT_EQ(Drain(c).size(), 20u);
}

// Blocks longer than the cursor takes records at a time, with deleted
// numbers first, in the middle and next to last, a block whose box meets the query
// while none of its records does, and boxes on the query's edges: every
// selection hands out exactly the records a plain walk picks, in order, the
// current record follows each one, and the lock goes back with the last
// record of each block even when the block's later records fail the test.
TEST_F(LayerCursor, LongBlocksGiveExactlyTheRecordsAPlainWalkPicks) {
  struct Block {
    uint16_t total;
    std::vector<uint16_t> deleted;
    std::vector<std::array<int32_t, 4>> boxes;  // by record number - 1
  };
  // Spreads boxes over the layer by fixed arithmetic, so each run sees the same ones. With seed 0,
  // record 1 is 37,53,38,54. The largest possible x is 89 + 10 = 99, so the boxes stay within
  // 0..100.
  auto scattered = [](uint16_t total, int32_t seed) {
    Block b{total, {}, {}};
    for (int32_t n = 1; n <= total; ++n) {
      const int32_t k = n + seed, x = (k * 37) % 90, y = (k * 53) % 90;
      b.boxes.push_back({x, y, x + k % 11, y + k % 7});
    }
    return b;
  };
  std::vector<Block> blocks = {scattered(150, 0), scattered(130, 1000)};
  blocks[0].deleted = {1, 64, 65, 66, 149};  // the last number is never deleted
  // Meets the block box of the middle query, but no record meets it.
  blocks.push_back({2, {}, {{0, 0, 5, 5}, {95, 95, 100, 100}}});
  // On the edges of 40..60: touching counts, one unit off does not.
  blocks.push_back({6,
                    {3},
                    {{30, 30, 40, 40},
                     {61, 50, 70, 52},
                     {0, 0, 0, 0},
                     {60, 60, 80, 80},
                     {50, 61, 51, 70},
                     {45, 45, 55, 55}}});
  LayerDesc desc;
  for (const Block& b : blocks) {
    std::vector<Rec> recs;
    for (uint16_t n = 1; n <= b.total; ++n) {
      // boxes also has an entry for each deleted number, so that n - 1 stays the right index.
      // Those entries are skipped here, and RawBlock gives the remaining records the numbers that
      // are left.
      if (std::find(b.deleted.begin(), b.deleted.end(), n) != b.deleted.end()) continue;
      const auto& x = b.boxes[n - 1];
      recs.push_back(Rec{{x[0], x[1], x[2], x[3]}, {}});
    }
    desc.blocks.push_back(recs);
    desc.deleted.push_back(b.deleted);
  }
  Build({desc});
  ASSERT_TRUE(map->AddLayer(nullptr));
  kxCLayerCursor* c = map->GetLayer(0);
  ASSERT_NE(c, nullptr);

  using Pick = std::pair<uint32_t, uint32_t>;
  // The reference answer: tests each live record directly, without index, batches or locks. Blocks
  // and records are numbered from 1, as the cursor does it.
  auto walk = [&](const kxIntRect_t& q, const kxIntRect_t* excl) {
    std::vector<Pick> out;
    for (uint32_t i = 0; i < blocks.size(); ++i)
      for (uint16_t n = 1; n <= blocks[i].total; ++n) {
        const auto& deleted = blocks[i].deleted;
        if (std::find(deleted.begin(), deleted.end(), n) != deleted.end()) continue;
        const auto& x = blocks[i].boxes[n - 1];
        // Strict comparisons, so boxes that merely touch the query are picked: in block 4 an edge
        // at 40 or 60 counts, one at 61 does not.
        if (x[0] > q.xmax || x[2] < q.xmin || x[1] > q.ymax || x[3] < q.ymin) continue;
        if (excl && x[0] >= excl->xmin && x[2] <= excl->xmax && x[1] >= excl->ymin &&
            x[3] <= excl->ymax)
          continue;
        out.push_back({i + 1, n});
      }
    return out;
  };
  struct Case {
    const char* name;
    kxIntRect_t rect;
    bool exclusion;
    int32_t decodeEvery;  // ask for the decoder every so many records (0 never)
  } cases[] = {
      {"whole layer", {0, 0, 100, 100}, false, 0},
      {"middle", {40, 40, 60, 60}, false, 0},
      {"middle without its centre", {40, 40, 60, 60}, true, 0},
      {"middle, decoding some", {40, 40, 60, 60}, false, 3},
      {"whole layer without its centre, decoding some", {0, 0, 100, 100}, true, 5},
  };
  // Exactly the box of record 6 in block 4. An equal box counts as wholly inside, so with the
  // exclusion the middle query gets just records 1 and 4 from that block.
  const kxIntRect_t centre{45, 45, 55, 55};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<Pick> expected = walk(k.rect, k.exclusion ? &centre : nullptr);
    ASSERT_FALSE(expected.empty());
    if (k.exclusion) {
      const double area[4] = {double(k.rect.xmin), double(k.rect.xmax), double(k.rect.ymin),
                              double(k.rect.ymax)};
      const double excl[4] = {45, 55, 45, 55};
      ASSERT_TRUE(c->SelectArea(area, 3, excl));
    } else {
      ASSERT_TRUE(c->SelectRect(k.rect));
    }
    std::vector<Pick> got;
    kxObjectRef ref{};
    const uint8_t* rec = nullptr;
    kxCRecordDecoder* dec = nullptr;
    for (;;) {
      // With decodeEvery at 3 the first, fourth and seventh records are decoded, so decoding and
      // plain steps alternate within one block.
      const bool decode = k.decodeEvery != 0 && got.size() % k.decodeEvery == 0;
      if (!c->Next(&ref, &rec, decode ? &dec : nullptr)) break;
      ASSERT_LT(got.size(), expected.size());
      got.push_back({ref.block, ref.record});
      EXPECT_EQ(ref.layerId, c->info->layerId);
      EXPECT_EQ(rec, c->GetRecord(ref.block, ref.record));
      if (decode) {
        EXPECT_EQ(dec->record, rec);
      }
      kxObjectRef current{};
      ASSERT_TRUE(c->GetCurrent(&current, nullptr));
      EXPECT_EQ(current.record, ref.record) << "at " << got.size();
      EXPECT_EQ(current.block, ref.block);
      // After the push, got.size() is the index of the next expected pick. If that lies in another
      // block, or there is none, the lock must be free already, so the cursor has to know there is
      // no further match in this block. The size test comes first to avoid reading past the end.
      const bool lastOfBlock =
          got.size() == expected.size() || expected[got.size()].first != ref.block;
      EXPECT_EQ(kxLayerLockCount(c), lastOfBlock ? 0 : 1)
          << "block " << ref.block << " record " << ref.record;
    }
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(c->IsActive());
    // Next also answers false on an error, so a normal end has to be told apart from a failure
    // here.
    EXPECT_FALSE(c->InError());
  }
}

}  // namespace
