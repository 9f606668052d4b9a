// Segment files: the fresh header, packed records and their rounding, the
// handle cache with lent records, function-mode reads and the crash repair.
#include <ce/bytes.h>

#include <cstring>

#include "stow_segment.h"
#include "stow_test_util.h"

using namespace stowvol;
using namespace stowtest;

namespace {

// Drives the segment storage through real files under the test's device root and checks both
// sides: the raw bytes on disk and the values handed back. A test builds a storage over schema_,
// opens it on one key with a function layout, then writes points through Write. Reads go through a
// HandleState that Seek positions and ReadRecord uses; its mode selects packed records or the
// stored result of one function. Each test opens the storage before it writes, seeks or repairs.
class SegmentTest : public DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    // Function-mode record numbers are derived from this id, so the expected number in the
    // function-mode test changes with it.
    schema_.dbid = 0xF0000001u;
    schema_.props = TrailProps();
    schema_.keyOrdinal = 1;
  }
  // The storage is given the address of schema_, so the schema must outlive it; as a fixture
  // member it does.
  std::unique_ptr<ovnCSequentialStorage> Make() {
    return std::make_unique<ovnCSequentialStorage>(&schema_, u"\\Data\\", u"store.Trail");
  }
  // Returns the number the storage assigned through the in-out argument. Failure is an EXPECT
  // because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
  DWORD Write(ovnCSequentialStorage& s, const Point& p, DWORD number = 0) {
    auto props = PointProps(0x2A, p);
    EXPECT_EQ(kOk, s.WriteRecord(nullptr, &number, props.data(), static_cast<int>(props.size())));
    return number;
  }
  // The key the tests open, 0x2A, appears in the file name as eight lower-case hex digits.
  static constexpr const char* kFile = "Data/store.Trail_0000002a.db";
  static constexpr const char16_t* kLayout = u"bbox(2,3);distance(2,3)";
  Schema schema_;
};

TEST_F(SegmentTest, NewFileIsOneHeaderAndRecordsStartAtEleven) {
  auto s = Make();
  ASSERT_EQ(kOk, s->Open(0x2A, kLayout, CREATE_ALWAYS));
  EXPECT_EQ(512u, SizeOf(kFile));
  // A snapshot of the file before any record exists; the writes below do not change it.
  const auto head = Bytes(kFile);
  EXPECT_EQ(0x02FFFFFFu, ce::get_le32(head.data()));
  // Blocks: bbox at 4 (96), count at 100 (48), time mark at 148 (48),
  // length at 196 (80); the rest of the header stays 0x01.
  EXPECT_EQ(1, head[4]);    // bbox: no value yet
  EXPECT_EQ(0, head[100]);  // count: valid
  // Property entries start 16 bytes into a block and take 16 bytes each, so 100 + 16 is the first
  // id: ordinal 1, type CEVT_I4. Its value follows 8 bytes later, at 124, and is the segment key.
  EXPECT_EQ(0x00010003u, ce::get_le32(&head[116]));
  EXPECT_EQ(0x2Au, ce::get_le32(&head[124]));
  EXPECT_EQ(1, head[196]);  // length: no value yet
  for (size_t i = 276; i < 512; ++i) ASSERT_EQ(1, head[i]) << i;
  EXPECT_EQ(11u, Write(*s, {45, 7, 100, 2, 1}));
  EXPECT_EQ(12u, Write(*s, {45.001, 7, 100, 2, 2}));
  EXPECT_EQ(512u + 2 * 20, SizeOf(kFile));  // 4 + 4 + 2 + 2 + 8 bytes a record
  EXPECT_EQ(kOk, s->Close());
}

TEST_F(SegmentTest, RealsArePackedAsRoundedScaledIntegers) {
  // Expected stored integers and the speed read back. Latitude is scaled by 1e5, altitude by 1 and
  // speed by 100; halves round away from zero, so 1.5 gives 2 and -1.5 gives -2.
  struct Row {
    const char* legend;
    Point p;
    int32_t lat;
    int16_t alt, speed;
    double speedBack;
  } rows[] = {
      {"speed 2.346 at exponent 2", {45.123456789, 7, 1.5, 2.346, 0}, 4512346, 2, 235, 2.35},
      {"1.234 stores 123", {0, 0, 0, 1.234, 0}, 0, 0, 123, 1.23},
      {"-1.236 stores -124", {-45.000004, 0, -1.5, -1.236, 0}, -4500000, -2, -124, -1.24},
      {"out of range saturates", {0, 0, 1e9, 1e9, 0}, 0, 32767, 32767, 327.67},
  };
  auto s = Make();
  ASSERT_EQ(kOk, s->Open(0x2A, kLayout, CREATE_ALWAYS));
  for (const Row& r : rows) Write(*s, r.p);
  // Read while the storage is still open, so the records must reach the file without waiting for
  // Close.
  const auto bytes = Bytes(kFile);
  HandleState h;
  DWORD record = 0;
  ASSERT_EQ(kOk, s->Seek(h, CEDB_SEEK_BEGINNING, 0, &record));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].legend);
    // Inside a 20-byte record latitude is at 0, longitude at 4, altitude at 8, speed at 10 and the
    // time at 12. The key takes no space.
    const uint8_t* stored = &bytes[512 + 20 * i];
    EXPECT_EQ(rows[i].lat, static_cast<int32_t>(ce::get_le32(stored)));
    EXPECT_EQ(rows[i].alt, static_cast<int16_t>(ce::get_le16(stored + 8)));
    EXPECT_EQ(rows[i].speed, static_cast<int16_t>(ce::get_le16(stored + 10)));
    CEPROPVAL out[6];
    WORD count = 6;
    // Buffer and size are passed by address, so both are set afresh for each record.
    LPBYTE buffer = reinterpret_cast<LPBYTE>(out);
    DWORD size = sizeof out;
    ASSERT_EQ(kOk, s->ReadRecord(h, &count, nullptr, &buffer, &size, &record));
    EXPECT_EQ(11 + i, record);
    EXPECT_EQ(0x2A, out[0].val.lVal);  // the key comes from the segment
    EXPECT_EQ(Pid(5, CEVT_R8), out[4].propid);
    EXPECT_DOUBLE_EQ(rows[i].speedBack, out[4].val.dblVal);
    // The last row does not step, which leaves the handle on record 14 for the check after the
    // loop.
    if (i + 1 < std::size(rows)) {
      ASSERT_EQ(kOk, s->Seek(h, CEDB_SEEK_CURRENT, 1, &record));
    }
  }
  EXPECT_EQ(kErrNoRecord, s->Seek(h, CEDB_SEEK_CURRENT, 1, &record));
}

TEST_F(SegmentTest, UnknownVersionIsReinitialisedEmpty) {
  // Longer than a header on purpose: only a real truncation brings the file from 600 bytes down to
  // 512.
  std::vector<uint8_t> old(600, 0x55);
  ce::put_le32(old.data(), 0x03000000u);
  Put(kFile, old);
  auto s = Make();
  ASSERT_EQ(kOk, s->Open(0x2A, kLayout, OPEN_EXISTING));
  EXPECT_EQ(512u, SizeOf(kFile));
  EXPECT_EQ(0x02FFFFFFu, ce::get_le32(Bytes(kFile).data()));
  // Numbering starts again at 11, so nothing of the old content counts as a record.
  EXPECT_EQ(11u, Write(*s, {1, 2, 3, 4, 5}));
}

TEST_F(SegmentTest, PackedSegmentRefusesDeleteAndFunctionsRefuseOnlyWhatTheyMust) {
  auto s = Make();
  ASSERT_EQ(kOk, s->Open(0x2A, kLayout, CREATE_ALWAYS));
  const DWORD n = Write(*s, {1, 2, 3, 4, 5});
  EXPECT_EQ(kErrPacked, s->DeleteRecord(nullptr, n));
  // Without the key the record still lands in its segment.
  CEPROPVAL lat = R8(2, 9.5);
  DWORD number = 0;
  EXPECT_EQ(kOk, s->WriteRecord(nullptr, &number, &lat, 1));
  EXPECT_EQ(12u, number);
  number = 0;
  // A property count of zero is rejected even though the pointer is valid.
  EXPECT_EQ(kErrBadArgument, s->WriteRecord(nullptr, &number, &lat, 0));
  // A bounding box over one ordinal refuses every record, which still stays.
  auto t = std::make_unique<ovnCSequentialStorage>(&schema_, u"\\Data\\", u"other");
  ASSERT_EQ(kOk, t->Open(7, u"bbox(2)", CREATE_ALWAYS));
  number = 0;
  EXPECT_EQ(kErrRefused, t->WriteRecord(nullptr, &number, &lat, 1));
  EXPECT_EQ(512u + 20, SizeOf("Data/other_00000007.db"));
}

TEST_F(SegmentTest, FunctionModeReadsResultsOnlyOnceTheyHoldAValue) {
  auto s = Make();
  ASSERT_EQ(kOk, s->Open(0x2A, kLayout, CREATE_ALWAYS));
  HandleState bbox, count, none;
  // Modes 1, 2 and 4 name the box, count and length results in these tests; 17 matches no
  // function.
  bbox.mode = 1;
  count.mode = 2;
  none.mode = 17;
  DWORD record = 0;
  EXPECT_EQ(kErrNoRecord, s->Seek(bbox, CEDB_SEEK_BEGINNING, 0, &record));
  // The count is valid from the start because zero is a real count, while a box needs at least one
  // point.
  EXPECT_EQ(kOk, s->Seek(count, CEDB_SEEK_BEGINNING, 0, &record));
  // A function has a single result row, so one step forward already runs off the end.
  EXPECT_EQ(kErrNoRecord, s->Seek(count, CEDB_SEEK_CURRENT, 1, &record));
  EXPECT_EQ(kErrNoRecord, s->Seek(none, CEDB_SEEK_BEGINNING, 0, &record));
  WORD n = 0;
  // A null buffer of size 0 makes the storage lend a block of its own, which the caller gives back
  // with ReturnLentBlock.
  LPBYTE buffer = nullptr;
  DWORD size = 0;
  EXPECT_EQ(kErrBadContents, s->ReadRecord(bbox, &n, nullptr, &buffer, &size, &record));
  EXPECT_EQ(kErrBadContents, s->ReadRecord(none, &n, nullptr, &buffer, &size, &record));
  Write(*s, {45, 7, 0, 0, 0});
  ASSERT_EQ(kOk, s->ReadRecord(bbox, &n, nullptr, &buffer, &size, &record));
  // The key and the four box edges.
  ASSERT_EQ(5, n);
  // The shift is done in 32 bits and drops the top four: 0xFE000001 becomes 0xE0000010.
  EXPECT_EQ(((0xF0000001u | 0xFE000000u) << 4) | 0u, record);
  const auto* r = reinterpret_cast<const CEPROPVAL*>(buffer);
  EXPECT_EQ(45.0, r[1].val.dblVal);
  EXPECT_EQ(7.0, r[2].val.dblVal);
  EXPECT_TRUE(ReturnLentBlock(buffer));
  // A block can be returned once; the second attempt no longer finds it on loan.
  EXPECT_FALSE(ReturnLentBlock(buffer));
  // A caller's buffer too small for the results is not written past.
  CEPROPVAL one{};
  buffer = reinterpret_cast<LPBYTE>(&one);
  size = sizeof one;
  n = 0;
  EXPECT_EQ(kErrSmallBuffer, s->ReadRecord(count, &n, nullptr, &buffer, &size, &record));
}

TEST_F(SegmentTest, LentRecordsOutliveCacheReloads) {
  auto s = Make();
  ASSERT_EQ(kOk, s->Open(0x2A, kLayout, CREATE_ALWAYS));
  // Numbers 11 to 130, each with its own latitude and time, so a lent record overwritten by a
  // later one would show.
  for (int i = 0; i < 120; ++i) Write(*s, {i * 0.001, 7, 0, 0, static_cast<uint64_t>(i)});
  HandleState h;
  DWORD record = 0;
  ASSERT_EQ(kOk, s->Seek(h, CEDB_SEEK_BEGINNING, 0, &record));
  WORD n = 0;
  LPBYTE lent = nullptr;
  DWORD size = 0;
  ASSERT_EQ(kOk, s->ReadRecord(h, &n, nullptr, &lent, &size, &record));
  EXPECT_EQ(6, n);
  // Walk past two cache loads; the lent record keeps its values.
  for (int i = 0; i < 110; ++i) ASSERT_EQ(kOk, s->Seek(h, CEDB_SEEK_CURRENT, 1, &record));
  // 110 steps from record 11.
  EXPECT_EQ(121u, record);
  const auto* v = reinterpret_cast<const CEPROPVAL*>(lent);
  // These are the values of record 11; record 121 holds latitude 0.11 and time 110 instead.
  EXPECT_EQ(0.0, v[1].val.dblVal);
  EXPECT_EQ(0u, v[5].val.filetime.dwLowDateTime);
  EXPECT_TRUE(ReturnLentBlock(lent));
  // An address that was never lent is refused rather than released.
  int unknown = 0;
  EXPECT_FALSE(ReturnLentBlock(&unknown));
  // Seek by number reaches a record outside the cache too.
  ASSERT_EQ(kOk, s->Seek(h, CEDB_SEEK_CEOID, 20, &record));
  EXPECT_EQ(20u, record);
  // 10 lies just below the first record number.
  EXPECT_EQ(kErrNoRecord, s->Seek(h, CEDB_SEEK_CEOID, 10, &record));
  EXPECT_EQ(kErrBadArgument, s->Seek(h, CEDB_SEEK_END, 0, &record));
}

TEST_F(SegmentTest, RepairCutsATornRecordAndRecomputesTheAggregates) {
  {
    auto s = Make();
    ASSERT_EQ(kOk, s->Open(0x2A, kLayout, CREATE_ALWAYS));
    Write(*s, {45, 7, 0, 0, 0});
    Write(*s, {45.001, 7, 0, 0, 0});
    Write(*s, {45.002, 7.5, 0, 0, 0});
    // Dropped without Close: the header on disk still says no records.
  }
  // Seven bytes are less than one record, as if a write had stopped halfway.
  Append(kFile, {1, 2, 3, 4, 5, 6, 7});
  auto s = Make();
  ASSERT_EQ(kOk, s->Open(0x2A, kLayout, OPEN_EXISTING));
  ASSERT_EQ(kOk, s->Repair());
  // 579 bytes minus the 512 of the header hold three whole records and 7 bytes over; the 7 are
  // cut.
  EXPECT_EQ(512u + 3 * 20, SizeOf(kFile));
  HandleState count;
  count.mode = 2;
  WORD n = 0;
  CEPROPVAL out[2];
  LPBYTE buffer = reinterpret_cast<LPBYTE>(out);
  DWORD size = sizeof out, record = 0;
  ASSERT_EQ(kOk, s->ReadRecord(count, &n, nullptr, &buffer, &size, &record));
  EXPECT_EQ(3u, out[1].val.ulVal);
  const auto head = Bytes(kFile);  // the repair wrote the header
  // Count block at 100, its 16-byte head, the 16-byte key entry, then 8 bytes into the next entry:
  // offset 140.
  EXPECT_EQ(3u, ce::get_le32(&head[100 + 16 + 16 + 8]));
  EXPECT_EQ(0, head[4]);
  // The same steps from the box block at 4 lead to offset 44, the lowest latitude.
  const uint64_t minLat = ce::get_le64(&head[4 + 16 + 16 + 8]);
  double d;
  std::memcpy(&d, &minLat, 8);
  EXPECT_EQ(45.0, d);
}

}  // namespace

namespace {

// Which functions run follows the layout: slots from 0 up to the first
// empty one, and a function over an ordinal the database lacks is never
// registered (it would read past the record).
TEST_F(SegmentTest, LayoutDecidesWhichFunctionsRun) {
  // With distance alone slot 0 stays empty, so neither result exists. Ordinals 0 and 7 are outside
  // the six properties: a bad box stops everything, a bad distance costs only the length.
  struct Row {
    const char16_t* layout;
    bool count, length;
  } rows[] = {{u"bbox(2,3);distance(2,3)", true, true},
              {u"bbox(2,3)", true, false},
              {u"distance(2,3)", false, false},
              {u"bbox(0,3);distance(2,3)", false, false},
              {u"bbox(2,7)", false, false},
              {u"bbox(2,3);distance(0,3)", true, false}};
  DWORD key = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(ce::to_utf8(r.layout));
    auto s = std::make_unique<ovnCSequentialStorage>(&schema_, u"\\Data\\", u"layout");
    // A new key for each row gives it a file of its own, so no aggregate carries over.
    ASSERT_EQ(kOk, s->Open(key++, r.layout, CREATE_ALWAYS));
    for (int i = 0; i < 2; ++i) {
      // The key property is 0 and differs from the segment's key, yet the write must still
      // succeed.
      auto props = PointProps(0, {45 + i * 0.001, 7, 0, 0, 0});
      DWORD number = 0;
      ASSERT_EQ(kOk, s->WriteRecord(nullptr, &number, props.data(), 6));
    }
    HandleState count, length;
    count.mode = 2;
    length.mode = 4;
    CEPROPVAL out[4];
    LPBYTE buffer = reinterpret_cast<LPBYTE>(out);
    DWORD size = sizeof out, record = 0;
    WORD n = 0;
    const LONG c = s->ReadRecord(count, &n, nullptr, &buffer, &size, &record);
    EXPECT_EQ(r.count ? kOk : kErrBadContents, c);
    if (c == kOk) {
      EXPECT_EQ(2u, out[1].val.ulVal);
    }
    // The first read had these by address, so they are reset before the second.
    n = 0;
    size = sizeof out;
    const LONG l = s->ReadRecord(length, &n, nullptr, &buffer, &size, &record);
    EXPECT_EQ(r.length ? kOk : kErrBadContents, l);
    if (l == kOk) {
      // The two points lie 0.001 degree of latitude apart, about 111 metres.
      EXPECT_NEAR(111.1, out[1].val.dblVal, 0.05);
    }
  }
}

}  // namespace
