// Data blocks: reading plain and packed blocks, rejections with their
// engine notices, sharing, and the block cursor's walks.
#include "kx/layers/datablock.h"

#include "blocks/blockindex.h"
#include "kx/layers/layertable.h"
#include "layer_fixture.h"

namespace {

using lt::Bytes;
using lt::Rec;

class DataBlock : public lt::LayerTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: it installs the engine heap and locks the layer table is
    // created under.
    LayerTest::SetUp();
    map = kxCLayerTable::Create(1, nullptr);
    ASSERT_NE(map, nullptr);
    // This file is gone when SetUp returns, while the unpacker stays in use for the whole test.
    lt::MemoryFile table(code.TableFile());
    ASSERT_EQ(kxCUnpackTable::Load(&table, &unpacker), 1);
  }
  void TearDown() override {
    // The table goes before the base tear-down, which resets the memory hooks.
    kxCLayerTable::Destroy(map);
    LayerTest::TearDown();
  }
  kxCDataBlock* Read(const Bytes& bytes, bool packed, const kxCUnpackTable* table,
                     uint32_t at = 0) {
    MemoryFile f(bytes);
    // The length runs from the block's start to the end of the file, and its top bit tells the
    // reader that the block is packed. With 3 filler bytes in front, at is 3 and the length is the
    // file size less 3.
    uint32_t len = static_cast<uint32_t>(bytes.size() - at);
    return kxDataBlockRead(map, &f, at, packed ? len | 0x80000000u : len, 5, nullptr, table);
  }
  using MemoryFile = lt::MemoryFile;
  kxCLayerTable* map = nullptr;
  // The same code packs the test blocks and writes the table the unpacker loads, so the two agree.
  dbw::PackCode code = lt::BlockCode();
  kxCUnpackTable unpacker;
};

// With forms 0 the four box values are stored in full, as 32 bits each.
Rec R(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Bytes payload = {}, uint8_t forms = 0) {
  return Rec{{x0, y0, x1, y1}, std::move(payload), forms};
}

std::vector<uint16_t> WalkAll(kxCBlockCursor* c) {
  std::vector<uint16_t> out;
  uint16_t n = 0;
  const uint8_t* r = nullptr;
  // A start is refused while a walk is active, so the cursor must be idle here. Running to the end
  // makes it idle again.
  EXPECT_TRUE(kxBlockCursorStartAll(c));
  while (kxBlockCursorNextAll(c, &n, &r)) out.push_back(n);
  return out;
}

TEST_F(DataBlock, DeletedNumberLeavesAGapInTheIndexAndTheWalk) {
  // Two records for three numbers: with 2 deleted, they become numbers 1 and 3. The forms byte
  // 0x95 is read from its low bits up, two per value: x min, y min and x max take 16 bits each and
  // y max takes 8. The maxima are stored as distances from the minima, here 20 and 20.
  Bytes raw = lt::RawBlock(3, {2}, {R(1, 2, 3, 4, {'a', 'b'}), R(10, 20, 30, 40, {}, 0x95)});
  kxCDataBlock* b = Read(raw, false, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->total, 3);
  EXPECT_EQ(b->present, 2);
  ASSERT_NE(b->Record(1), nullptr);
  EXPECT_EQ(b->Record(2), nullptr);
  ASSERT_NE(b->Record(3), nullptr);
  // Expanded form: size e + 2, a zero word, the box, the payload.
  const uint8_t* r1 = b->Record(1);
  // The stored length e is the payload of 2 plus 18, so 20, and the expanded size is 22.
  EXPECT_EQ(ce::get_le16(r1), 22);
  EXPECT_EQ(ce::get_le16(r1 + 2), 0);
  EXPECT_EQ(ce::get_le32(r1 + 4), 1u);
  EXPECT_EQ(ce::get_le32(r1 + 16), 4u);
  EXPECT_EQ(r1[20], 'a');
  EXPECT_EQ(r1[21], 'b');
  const uint8_t* r3 = b->Record(3);
  // Record 1 takes 22 bytes, so record 3 cannot follow it directly and still start on a multiple
  // of 4.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r3) % 4, 0u);
  EXPECT_EQ(ce::get_le32(r3 + 12), 30u);  // x max from a u16 offset
  EXPECT_EQ(ce::get_le32(r3 + 16), 40u);  // y max from a u16 offset

  kxCBlockCursor* c = kxBlockCursorCreate(0);
  ASSERT_TRUE(kxBlockCursorAttach(c, b));
  EXPECT_EQ(WalkAll(c), (std::vector<uint16_t>{1, 3}));
  EXPECT_EQ(kxBlockCursorGet(c, 3), r3);
  EXPECT_EQ(kxBlockCursorGet(c, 4), nullptr);
  // The reader's caller holds one reference and the attached cursor the other; destroying the
  // cursor gives back only its own.
  EXPECT_EQ(b->refCount, 2);
  kxBlockCursorDestroy(c);
  EXPECT_EQ(b->refCount, 1);
  kxDataBlockRelease(b);
  EXPECT_TRUE(lt::Errors().empty());
}

TEST_F(DataBlock, WithoutDeletedNumbersTheWalkCountsOneToT) {
  Bytes raw = lt::RawBlock(3, {}, {R(0, 0, 1, 1), R(0, 0, 2, 2), R(0, 0, 3, 3)});
  kxCDataBlock* b = Read(raw, false, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->flags & kxBlockNoDeleted);
  kxCBlockCursor* c = kxBlockCursorCreate(0);
  ASSERT_TRUE(kxBlockCursorAttach(c, b));
  kxDataBlockRelease(b);  // the cursor keeps it alive
  EXPECT_EQ(WalkAll(c), (std::vector<uint16_t>{1, 2, 3}));
  // The walk cleared the active flag itself when it ran out of records, without a call to stop.
  EXPECT_FALSE(c->flags & kxBlockCursorActive);
  kxBlockCursorDestroy(c);
}

TEST_F(DataBlock, PackedBlockReadsLikeItsPlainForm) {
  Bytes raw = lt::RawBlock(2, {}, {R(5, 6, 7, 8, {'r', 'o', 'a', 'd'}), R(-1, -2, 3, 4, {1})});
  Bytes file(3, 0xEE);  // the block does not start at 0
  Bytes packed = lt::PackedBlock(code, raw);
  file.insert(file.end(), packed.begin(), packed.end());
  kxCDataBlock* b = Read(file, true, &unpacker, 3);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->Record(2), nullptr);
  // The box is stored unsigned, so the cast back checks that negative coordinates survive packing
  // and expansion.
  EXPECT_EQ(static_cast<int32_t>(ce::get_le32(b->Record(2) + 4)), -1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->Record(1) + 20), 4), "road");
  kxDataBlockRelease(b);
}

TEST_F(DataBlock, BadBlocksAreRejectedWithTheirNotice) {
  // Valid by itself, so each block derived from it is rejected for its one change. It is 42 bytes
  // long: 4 for T and D, then two records of 19.
  const Bytes good = lt::RawBlock(2, {}, {R(0, 0, 1, 1), R(0, 0, 2, 2)});
  Bytes shortRecord = good;
  // Offset 4 is the length word of the first record, as T and D take two bytes each and no deleted
  // numbers follow.
  ce::put_le16(&shortRecord[4], 17);  // e + 2 = 19
  Bytes boxPastEnd = lt::RawBlock(1, {}, {});
  // The length 18 passes the minimum, 18 + 2 = 20, so it is the missing box bytes that cause the
  // rejection.
  boxPastEnd.insert(boxPastEnd.end(), {18, 0, 0x00, 1, 2});  // box wants 16 value bytes
  Bytes payloadPastEnd = lt::RawBlock(1, {}, {R(0, 0, 1, 1, {1, 2, 3, 4})});
  // The record still states a length for 4 payload bytes while only 2 are left.
  payloadPastEnd.resize(payloadPastEnd.size() - 2);
  // The trailers state 46 and 38 bytes for a block that unpacks to 42.
  Bytes unpackedShort = lt::PackedBlock(code, good, static_cast<int64_t>(good.size()) + 4);
  Bytes unpackedLong = lt::PackedBlock(code, good, static_cast<int64_t>(good.size()) - 4);
  struct Case {
    const char* legend;
    Bytes bytes;
    bool packed;
    bool withUnpacker;
    int32_t notice;
  } cases[] = {
      {"last record number deleted", lt::RawBlock(3, {3}, {R(0, 0, 1, 1), R(0, 0, 1, 1)}), false,
       false, kxErrRecord},
      {"record with e + 2 below 20", shortRecord, false, false, kxErrRecord},
      {"D equal to T", lt::RawBlock(1, {1}, {}), false, false, kxErrRecord},
      {"T = 0", lt::RawBlock(0, {}, {}), false, false, kxErrRecord},
      {"deleted number 0", lt::RawBlock(2, {0}, {R(0, 0, 1, 1)}), false, false, kxErrRecord},
      {"deleted number above T", lt::RawBlock(2, {5}, {R(0, 0, 1, 1)}), false, false, kxErrRecord},
      {"deleted number listed twice", lt::RawBlock(3, {1, 1}, {R(0, 0, 1, 1)}), false, false,
       kxErrRecord},
      {"fewer records than numbers", lt::RawBlock(3, {}, {R(0, 0, 1, 1), R(0, 0, 1, 1)}), false,
       false, kxErrRecord},
      {"packed box reaching past the block", boxPastEnd, false, false, kxErrRecord},
      {"payload reaching past the block", payloadPastEnd, false, false, kxErrRecord},
      {"shorter than its header", Bytes{1, 0}, false, false, kxErrRecord},
      {"packed without an unpacker", lt::PackedBlock(code, good), true, false, kxErrUnpack},
      {"packed block without its 4-byte trailer", Bytes{1, 2, 3}, true, true, kxErrUnpack},
      {"packed, unpacks shorter than stated", unpackedShort, true, true, kxErrUnpack},
      {"packed, unpacks longer than stated", unpackedLong, true, true, kxErrUnpack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    lt::Errors().clear();
    EXPECT_EQ(Read(c.bytes, c.packed, c.withUnpacker ? &unpacker : nullptr), nullptr);
    // Comparing the whole list also proves that one failure raises exactly one notice.
    EXPECT_EQ(lt::Errors(), std::vector<int32_t>{c.notice});
  }
}

TEST_F(DataBlock, ShortReadIsNoticeTwo) {
  Bytes raw = lt::RawBlock(2, {}, {R(0, 0, 1, 1), R(0, 0, 2, 2)});
  MemoryFile f(raw);
  // The stated length is 10 bytes more than the file holds, and the file answers with the shorter
  // count instead of an error.
  EXPECT_EQ(
      kxDataBlockRead(map, &f, 0, static_cast<uint32_t>(raw.size() + 10), 0, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(lt::Errors(), std::vector<int32_t>{kxErrRecord});
}

// Segment records: (x min, y min)-(x max, y max) for directions 00 and 11,
// (x max, y min)-(x min, y max) for 01 and 10.
TEST_F(DataBlock, WalkAtAPointFollowsSegmentDirection) {
  // The direction sits in the top two bits of the payload's first 32-bit word.
  auto dir = [](uint32_t bits) {
    Bytes p(4);
    ce::put_le32(p.data(), bits << 30);
    return p;
  };
  // The segments run (10,20)-(30,40), (30,20)-(10,40), (50,20)-(30,60) and (0,0)-(10,20). Point
  // (30,20) is a box corner of record 3 as well, but lies on its other diagonal, so only record 2
  // answers there.
  Bytes raw = lt::RawBlock(4, {},
                           {R(10, 20, 30, 40, dir(0)), R(10, 20, 30, 40, dir(1)),
                            R(30, 20, 50, 60, dir(2)), R(0, 0, 10, 20, dir(3))});
  kxCDataBlock* b = Read(raw, false, nullptr);
  ASSERT_NE(b, nullptr);
  kxCBlockCursor* c = kxBlockCursorCreate(0);
  ASSERT_TRUE(kxBlockCursorAttach(c, b));
  kxDataBlockRelease(b);
  struct Case {
    int32_t x, y;
    std::vector<uint16_t> expected;
  } cases[] = {
      {10, 20, {1, 4}},  // start of 1, end of 4
      {30, 20, {2}},     // x max, y min of the 01 record
      {50, 20, {3}},     // x max, y min of the 10 record
      {10, 40, {2}},     // x min, y max of the 01 record
      {30, 40, {1}},    {99, 99, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
    ASSERT_TRUE(kxBlockCursorStartAt(c, k.x, k.y));
    EXPECT_FALSE(kxBlockCursorStartAt(c, k.x, k.y)) << "a second start while active";
    std::vector<uint16_t> got;
    uint16_t n = 0;
    const uint8_t* r = nullptr;
    while (kxBlockCursorNextAt(c, &n, &r)) got.push_back(n);
    EXPECT_EQ(got, k.expected);
    // Leaves the cursor idle, since the start of the next case would be refused during a walk.
    kxBlockCursorStop(c);
  }
  kxBlockCursorDestroy(c);
}

TEST_F(DataBlock, NameTableGivesThePointIndexAndCountsInTheFootprint) {
  Bytes raw = lt::RawBlock(3, {2}, {R(0, 0, 1, 1), R(0, 0, 2, 2)});
  // Point (5,6) lists the numbers 3, 2, 1 and point (7,8) lists 1.
  Bytes names = dbw::BlockKeyIndexRegion({{5, 6, {3, 2, 1}}, {7, 8, {1}}});
  Bytes file = raw;
  file.insert(file.end(), names.begin(), names.end());
  MemoryFile f(file);
  // The name table lies directly behind the block, so its offset is the block's size.
  kxBlockNameSource src{&f, static_cast<uint32_t>(names.size()), static_cast<uint32_t>(raw.size())};
  kxCDataBlock* b =
      kxDataBlockRead(map, &f, 0, static_cast<uint32_t>(raw.size()), 0, &src, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->names, nullptr);
  // For three numbers, two points and four listed entries this adds 36 + 12 + 52 = 100 to the area
  // size.
  EXPECT_EQ(b->footprint, 36u + b->areaSize + 4u * 3 + 2u * (2 * 6 + 4 + 10));
  kxCBlockCursor* c = kxBlockCursorCreate(0);
  ASSERT_TRUE(kxBlockCursorAttach(c, b));
  kxDataBlockRelease(b);
  ASSERT_TRUE(kxBlockCursorStartAt(c, 5, 6));
  std::vector<uint16_t> got;
  uint16_t n = 0;
  const uint8_t* r = nullptr;
  while (kxBlockCursorNextAt(c, &n, &r)) got.push_back(n);
  // The order is that of the index, not of the record numbers. Neither box has a corner at (5,6),
  // so the answer can come only from the index.
  EXPECT_EQ(got, (std::vector<uint16_t>{3, 1}));  // 2 is deleted and skipped
  // Record 1 does have a corner at (1,1), but with a name table the index alone decides, and it
  // has no such point.
  ASSERT_TRUE(kxBlockCursorStartAt(c, 1, 1));     // refused by the index: inactive
  EXPECT_FALSE(kxBlockCursorNextAt(c, &n, &r));
  kxBlockCursorDestroy(c);
}

}  // namespace
