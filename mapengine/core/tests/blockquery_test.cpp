// The layer object query behind a layer cursor: cells of the layer's cell
// index name blocks through the offset file, blocks stay cached, bad offset
// entries mark the layer, and failed allocations leave nothing behind.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "kx/core/allocseam.h"
#include "kx/core/blockquery.h"
#include "kx/layers/layertable.h"
#include "test_map.h"

namespace {

using namespace coretest;

// Layer units 0..1023 each way, cell levels 0 and 1.
constexpr int32_t kSide = 1023;

class BlockQuery : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    bounds = {0, 0, kSide, kSide};
    // Cell numbers of two level-1 quadrants and of the shifted level-1 cell
    // round the origin.
    lowerLeft = kxCellNumber(0, 0, 1, false);
    upperRight = kxCellNumber(1, 1, 1, false);
    whole = kxCellNumber(0, 0, 1, true);
    last = std::max({lowerLeft, upperRight, whole});
    blocks[lowerLeft] = {{{10, 10, 20, 20}, Bytes(4, 1)}, {{100, 100, 400, 400}, Bytes(4, 2)}};
    blocks[upperRight] = {{{700, 700, 720, 720}, Bytes(4, 3)}};
    blocks[whole] = {{{5, 5, 30, 30}, Bytes(4, 4)}};
  }
  void TearDown() override {
    kxCLayerTable::Destroy(map);
    kxCoreFailAllocation(0);
    EngineTest::TearDown();
  }
  // Writes the data and offset files (blocks absent from `blocks` get an
  // empty entry) and a layer table of one layer over them.
  void Build(bool wide = false) {
    data.data.clear();
    offsets.data.clear();
    for (uint32_t n = firstBlock; n <= last; ++n) {
      auto it = blocks.find(n);
      Bytes b = it == blocks.end() ? Bytes() : Block(it->second);
      ce::append_le32(offsets.data, static_cast<uint32_t>(data.data.size()));
      ce::append_le32(offsets.data, static_cast<uint32_t>(b.size()));
      ce::append_le32(offsets.data, n);
      if (wide) ce::append_le32(offsets.data, 0);
      data.data.insert(data.data.end(), b.begin(), b.end());
    }
    header = FastCacheEntry(5, 15, 1.0);
    for (int i = 0; i < 4; ++i)
      ce::put_le32(&header[56 + 4 * i], static_cast<uint32_t>((&bounds.xmin)[i]));
    ce::put_le32(&header[48], 0);  // origin 0, 0 and scale 1: degrees are units
    ce::put_le32(&header[52], 0);
    const float degrees[4] = {0, kSide, 0, kSide};
    for (int i = 0; i < 4; ++i)
      ce::put_le32(&header[10 + 4 * i], std::bit_cast<uint32_t>(degrees[i]));
    source = {&data, &offsets, firstBlock, last, wide, 1, 32, nullptr};
    map = kxtest::TableOfEntries(
        header, 1, {&kxCLayerBlockQuery::Create, &kxCLayerBlockQuery::IndexValue, &source});
    ASSERT_NE(map, nullptr);
    layer = map->GetLayer(0);
  }
  std::set<std::pair<uint32_t, uint32_t>> Drain() {
    std::set<std::pair<uint32_t, uint32_t>> out;
    kxObjectRef ref{};
    const uint8_t* rec = nullptr;
    while (layer->Next(&ref, &rec, nullptr)) out.insert({ref.block, ref.record});
    return out;
  }
  kxCLayerBlockQuery* Query() { return static_cast<kxCLayerBlockQuery*>(layer->index); }

  kxIntRect_t bounds{};
  uint32_t firstBlock = 1;
  uint32_t lowerLeft = 0, upperRight = 0, whole = 0, last = 0;
  std::map<uint32_t, std::vector<Object>> blocks;
  MemoryBlocks data, offsets;
  Bytes header;
  kxLayerBlockSource_t source;
  kxCLayerTable* map = nullptr;
  kxCLayerCursor* layer = nullptr;
};

TEST_F(BlockQuery, RectanglesVisitTheCellsTheyMeetAndTestEachObject) {
  Build();
  ASSERT_FALSE(layer->InError());
  EXPECT_EQ(kxCLayerBlockQuery::IndexValue(layer, &source), static_cast<int32_t>(last));
  ASSERT_TRUE(layer->SelectRect({0, 0, 50, 50}));
  // The lower-left quadrant's first object and the shifted cell's one; the
  // second lower-left object misses the rectangle, the upper-right cell is
  // never visited.
  EXPECT_EQ(Drain(), (std::set<std::pair<uint32_t, uint32_t>>{{lowerLeft, 1}, {whole, 1}}));
  ASSERT_TRUE(layer->SelectRect({0, 0, kSide, kSide}));
  EXPECT_EQ(Drain().size(), 4u);

  // Objects wholly inside the inner rectangle are left out.
  const double area[4] = {0, kSide, 0, kSide};
  const double inner[4] = {0, 40, 0, 40};
  map->transform = {1.0, 1.0, 0.0, 0.0};
  ASSERT_TRUE(layer->SelectArea(area, 3, inner));  // mode 3: the index decides alone
  EXPECT_EQ(Drain(), (std::set<std::pair<uint32_t, uint32_t>>{{lowerLeft, 2}, {upperRight, 1}}));

  ASSERT_TRUE(layer->SelectBlock(lowerLeft));
  EXPECT_EQ(Drain().size(), 2u);
  EXPECT_NE(layer->GetRecord(upperRight, 1), nullptr);
  EXPECT_EQ(layer->GetRecord(upperRight, 2), nullptr);
}

TEST_F(BlockQuery, BlocksStayCachedAndOnlyIdleOnesAreTrimmed) {
  Build();
  ASSERT_TRUE(layer->SelectRect({0, 0, kSide, kSide}));
  Drain();
  kxCBlockReader* reader = Query()->Reader();
  EXPECT_EQ(reader->EntryCount(), 3);
  const uint32_t held = reader->TotalSize();
  EXPECT_GT(held, 0u);
  const uint8_t* first = layer->GetRecord(lowerLeft, 1);
  EXPECT_EQ(layer->GetRecord(lowerLeft, 1), first);  // the cached block
  EXPECT_EQ(reader->EntryCount(), 3);

  // A running query keeps its block in use.
  ASSERT_TRUE(layer->SelectBlock(whole));
  kxIndexCandidate c{};
  ASSERT_TRUE(Query()->NextCandidate(&c));
  const uint32_t freed = Query()->Trim(0xFFFFFFFFu);
  EXPECT_EQ(reader->EntryCount(), 1);
  EXPECT_EQ(freed + reader->TotalSize(), held);
  layer->Reset();  // the block is idle again
  const uint32_t remaining = reader->TotalSize();
  EXPECT_EQ(Query()->Trim(1), remaining);
  EXPECT_EQ(reader->EntryCount(), 0);
}

// An idle query gives up its reader (and cached blocks) and its index; the
// next query or record read opens them again. A running query keeps them.
TEST_F(BlockQuery, OnlyAnIdleQueryReleasesItsReaderAndIndex) {
  Build();
  ASSERT_TRUE(layer->SelectRect({0, 0, kSide, kSide}));
  ASSERT_NE(nullptr, Query());
  kxIndexCandidate c{};
  ASSERT_TRUE(Query()->NextCandidate(&c));
  EXPECT_EQ(0, Query()->ReleaseIfIdle()) << "a query runs";
  EXPECT_TRUE(Query()->IsOpen());
  layer->Reset();
  EXPECT_EQ(1, Query()->ReleaseIfIdle());
  EXPECT_FALSE(Query()->IsOpen());
  EXPECT_EQ(nullptr, Query()->Reader());
  EXPECT_EQ(0u, Query()->Trim(0xFFFFFFFFu)) << "nothing cached any more";

  ASSERT_TRUE(layer->SelectRect({0, 0, 50, 50})) << "opened again";
  EXPECT_EQ(Drain(), (std::set<std::pair<uint32_t, uint32_t>>{{lowerLeft, 1}, {whole, 1}}));
  EXPECT_EQ(1, Query()->ReleaseIfIdle());
  EXPECT_NE(nullptr, layer->GetRecord(upperRight, 1)) << "a record read opens them too";
  EXPECT_TRUE(Query()->IsOpen());
}

TEST_F(BlockQuery, OffsetEntriesOutsideTheFileMarkTheLayer) {
  struct Case {
    const char* legend;
    uint32_t entry;  // which entry to spoil
    uint32_t offset, length;
  } cases[] = {
      {"offset past the end", 0, 0x7FFFFFF0u, 10},
      {"length past the end", 0, 0, 0x7FFFFFF0u},
      {"offset plus length wraps 32 bits", 0, 0xFFFFFFF0u, 0x20},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend);
    kxCLayerTable::Destroy(map);
    Build();
    const uint32_t at = (lowerLeft - 1) * 12;
    ce::put_le32(&offsets.data[at], k.offset);
    ce::put_le32(&offsets.data[at + 4], k.length);
    EXPECT_EQ(layer->GetRecord(lowerLeft, 1), nullptr);
    EXPECT_TRUE(layer->InError());
    EXPECT_FALSE(layer->SelectRect({0, 0, kSide, kSide}));
  }
  // An offset file shorter than the block range: the missing entries are bad.
  kxCLayerTable::Destroy(map);
  Build();
  offsets.data.resize((lowerLeft - 1) * 12 + 6);
  ASSERT_TRUE(layer->SelectRect({0, 0, 50, 50}));
  Drain();
  EXPECT_TRUE(layer->InError());
}

TEST_F(BlockQuery, WideEntriesAndEntryCounts) {
  Build(true);
  EXPECT_EQ(kxCBlockReader::CountEntries(&offsets, true), last);
  EXPECT_EQ(kxCBlockReader::CountEntries(&offsets, false), last * 16 / 12);
  EXPECT_EQ(kxCBlockReader::CountEntries(nullptr, false), 0u);
  ASSERT_TRUE(layer->SelectRect({0, 0, kSide, kSide}));
  EXPECT_EQ(Drain().size(), 4u);
}

TEST_F(BlockQuery, TheLevelZeroCellIsABlockLikeAnyOther) {
  // Cell 0 covers the whole layer; a query visits it once and ends.
  firstBlock = 0;
  blocks[0] = {{{500, 500, 510, 510}, Bytes(4, 5)}};
  Build();
  ASSERT_EQ(kxCellNumber(0, 0, 0, false), 0u);
  ASSERT_TRUE(layer->SelectRect({0, 0, kSide, kSide}));
  const auto all = Drain();
  EXPECT_EQ(all.size(), 5u);
  EXPECT_EQ(all.count({0u, 1u}), 1u);
  EXPECT_FALSE(layer->InError());
}

TEST_F(BlockQuery, RadiusQueriesTestFirstCornersUnlessWholeCellsAreAsked) {
  Build();
  ASSERT_TRUE(layer->SelectRect({0, 0, 1, 1}));
  Drain();
  kxCLayerBlockQuery* q = Query();
  auto drain = [&] {
    std::set<std::pair<uint32_t, uint32_t>> out;
    kxIndexCandidate c{};
    while (q->NextCandidate(&c)) out.insert({c.block, c.record});
    return out;
  };
  // Degrees are units here. First corners (10, 10) lie 7 units away,
  // (5, 5) 14 and (100, 100) far off.
  ASSERT_TRUE(q->SelectRadius(15.0, 15.0, 10, false));
  EXPECT_EQ(drain(), (std::set<std::pair<uint32_t, uint32_t>>{{lowerLeft, 1}}));
  // Whole cells: every object of the cells the circle visits.
  ASSERT_TRUE(q->SelectRadius(15.0, 15.0, 10, true));
  EXPECT_EQ(drain(),
            (std::set<std::pair<uint32_t, uint32_t>>{{lowerLeft, 1}, {lowerLeft, 2}, {whole, 1}}));
  // The forced flag ends with its query.
  ASSERT_TRUE(q->SelectRadius(15.0, 15.0, 10, false));
  EXPECT_EQ(drain().size(), 1u);
  // A running query refuses a second start.
  ASSERT_TRUE(q->SelectRadius(15.0, 15.0, 10, false));
  EXPECT_FALSE(q->SelectRadius(15.0, 15.0, 10, false));
  q->ResetQuery();
  // At a point: without a name table the block's walk gives the records
  // with an end there - the first object's corner (10, 10), nothing else.
  ASSERT_TRUE(q->SelectRect({10, 10, 10, 10}));
  std::set<std::pair<uint32_t, uint32_t>> at;
  kxIndexCandidate c{};
  while (q->NextAtPoint(&c)) at.insert({c.block, c.record});
  EXPECT_EQ(at, (std::set<std::pair<uint32_t, uint32_t>>{{lowerLeft, 1}}));
}

TEST_F(BlockQuery, ReadersOfOneLayerShareTheirBlocks) {
  Build();
  kxBlockShareRing_t ring;
  source.ring = &ring;
  kxSpatialIndex* a = kxCLayerBlockQuery::Create(layer, &source);
  kxSpatialIndex* b = kxCLayerBlockQuery::Create(layer, &source);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  kxCBlockReader* ra = static_cast<kxCLayerBlockQuery*>(a)->Reader();
  kxCBlockReader* rb = static_cast<kxCLayerBlockQuery*>(b)->Reader();
  const uint8_t* first = a->GetRecord(lowerLeft, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(b->GetRecord(lowerLeft, 1), first) << "the same block, not a second read";
  EXPECT_EQ(ra->ReadCount(), 1u);
  EXPECT_EQ(rb->ReadCount(), 0u);
  EXPECT_EQ(rb->SharedCount(), 1u);
  // The shared block outlives the reader that read it.
  delete a;
  EXPECT_EQ(b->GetRecord(lowerLeft, 1), first);
  EXPECT_EQ(ring.head, rb);
  // A block nobody holds is read.
  EXPECT_NE(b->GetRecord(upperRight, 1), nullptr);
  EXPECT_EQ(rb->ReadCount(), 1u);
  delete b;
  EXPECT_EQ(ring.head, nullptr);
}

// Decoder objects the callbacks made and took back, per callback.
struct DecoderLog {
  struct Made {
    int32_t callback;
    uint16_t layer;
    uint32_t block;
  };
  std::vector<Made> made;
  std::vector<Made> released;
  static void* Make(int32_t which, void* user, uint16_t layer, uint32_t block) {
    auto* log = static_cast<DecoderLog*>(user);
    log->made.push_back({which, layer, block});
    return new Made{which, layer, block};
  }
  static void Release(void* user, void* decoder) {
    auto* made = static_cast<Made*>(decoder);
    static_cast<DecoderLog*>(user)->released.push_back(*made);
    delete made;
  }
  kxBlockDecoderCallbacks_t Callbacks() {
    kxBlockDecoderCallbacks_t c;
    c.make[0] = [](void* u, uint16_t l, uint16_t, uint32_t b) { return Make(0, u, l, b); };
    c.make[1] = [](void* u, uint16_t l, uint16_t, uint32_t b) { return Make(1, u, l, b); };
    c.release = &Release;
    c.user = this;
    return c;
  }
};

TEST_F(BlockQuery, CachedBlocksOfRoadAndLineLayersCarryTheirCallbacksDecoders) {
  struct Case {
    uint8_t kind;
    int32_t callback;  // -1: none
  } cases[] = {{17, 0}, {18, 0}, {13, 1}, {15, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    DecoderLog log;
    const kxBlockDecoderCallbacks_t callbacks = log.Callbacks();
    Build();
    source.decoders = &callbacks;
    source.recordKind = c.kind;
    layer->DropIndex();  // the next query is made over the new source
    ASSERT_TRUE(layer->SelectRect({0, 0, kSide, kSide}));
    Drain();
    kxCBlockReader* reader = Query()->Reader();
    ASSERT_NE(reader, nullptr);
    if (c.callback < 0) {
      EXPECT_TRUE(log.made.empty());
      EXPECT_EQ(Query()->RedoDecoders(2), 0);
      kxCLayerTable::Destroy(map);
      map = nullptr;
      continue;
    }
    std::set<uint32_t> blocksMade;
    for (const auto& m : log.made) {
      EXPECT_EQ(m.callback, c.callback);
      EXPECT_EQ(m.layer, 0);
      blocksMade.insert(m.block);
    }
    EXPECT_EQ(blocksMade, (std::set<uint32_t>{lowerLeft, upperRight, whole}));
    ASSERT_NE(layer->GetRecord(lowerLeft, 1), nullptr);  // a cache hit
    EXPECT_EQ(log.made.size(), 3u);
    ASSERT_NE(reader->CurrentDecoder(), nullptr);
    EXPECT_EQ(static_cast<DecoderLog::Made*>(reader->CurrentDecoder())->block, lowerLeft);

    // The other callback redoes nothing; the layer's own one every block,
    // and the current block's decoder follows.
    EXPECT_EQ(Query()->RedoDecoders(1 - c.callback), 0);
    EXPECT_EQ(kxRedoBlockDecoders(map, c.callback), 3);
    EXPECT_EQ(log.made.size(), 6u);
    EXPECT_EQ(log.released.size(), 3u);
    ASSERT_NE(reader->CurrentDecoder(), nullptr);
    EXPECT_EQ(static_cast<DecoderLog::Made*>(reader->CurrentDecoder())->block, lowerLeft);
    EXPECT_EQ(Query()->RedoDecoders(7), 3);  // any other value: the layer's own
    // Trimmed and torn-down entries give theirs back.
    Query()->Trim(0xFFFFFFFFu);
    EXPECT_EQ(reader->EntryCount(), 0);
    EXPECT_EQ(reader->CurrentDecoder(), nullptr);
    EXPECT_EQ(log.released.size(), log.made.size());
    ASSERT_TRUE(layer->SelectBlock(whole));
    Drain();
    kxCLayerTable::Destroy(map);
    map = nullptr;
    EXPECT_EQ(log.released.size(), log.made.size());
  }
}

TEST_F(BlockQuery, InstalledDecoderCallbacksServeSourcesWithoutTheirOwn) {
  DecoderLog log;
  const kxBlockDecoderCallbacks_t callbacks = log.Callbacks();
  kxInstallBlockDecoderCallbacks(&callbacks);
  Build();
  source.recordKind = 13;
  layer->DropIndex();
  ASSERT_TRUE(layer->SelectBlock(upperRight));
  Drain();
  kxInstallBlockDecoderCallbacks(nullptr);
  ASSERT_EQ(log.made.size(), 1u);
  EXPECT_EQ(log.made[0].callback, 1);
  EXPECT_EQ(log.made[0].block, upperRight);
  kxCLayerTable::Destroy(map);
  map = nullptr;
  EXPECT_EQ(log.released.size(), 1u);
}

TEST_F(BlockQuery, FailedAllocationsAnswerNullAndLeakNothing) {
  Build();
  // 1: the query object, 2: the block reader.
  for (uint32_t n : {1u, 2u}) {
    SCOPED_TRACE(n);
    kxCoreFailAllocation(n);
    EXPECT_EQ(kxCLayerBlockQuery::Create(layer, &source), nullptr);
  }
  // A cache entry that cannot be made: the block is not kept.
  kxSpatialIndex* q = kxCLayerBlockQuery::Create(layer, &source);
  ASSERT_NE(q, nullptr);
  kxCoreFailAllocation(1);
  EXPECT_EQ(q->GetRecord(lowerLeft, 1), nullptr);
  EXPECT_EQ(static_cast<kxCLayerBlockQuery*>(q)->Reader()->EntryCount(), 0);
  EXPECT_NE(q->GetRecord(lowerLeft, 1), nullptr);
  delete q;
}

}  // namespace
