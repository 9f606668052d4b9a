// Record extractors over the emulation: packed layout, buffer limits,
// reset and write-back.
#include "uda_test_util.h"
#include <ce/bytes.h>

using namespace udatest;

namespace {

constexpr DWORD kOid = 0, kMask = 0xFFFFFFFEu, kCount = 0xFFFFFFFDu;

class ExtractorTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    g_ = Mount("user.vol");
    db_ =
        CreateDb(&g_, u"Items", {{u"Num", CEVT_I4}, {u"Name", CEVT_LPWSTR}, {u"Data", CEVT_BLOB}});
    ASSERT_NE(0u, db_);
    s_ = Keep(UdaCreateSession(&g_));
    HANDLE h = Open(g_, s_, db_);
    CEPROPVAL a[2] = {I4(1, 1), Str(2, u"ab")};
    CEPROPVAL b[1] = {I4(1, 2)};
    CEPROPVAL c[2] = {I4(1, 3), Str(2, u"c")};
    oids_ = {UdaWriteRecordProps(h, 0, 2, a), UdaWriteRecordProps(h, 0, 1, b),
             UdaWriteRecordProps(h, 0, 2, c)};
    Close(h);
  }
  HANDLE Make(std::vector<DWORD> ids) {
    ids_ = ids;
    HANDLE x = UdaCreateExtractor(s_, &g_, db_, ids_.data(), static_cast<DWORD>(ids_.size()), 1);
    EXPECT_NE(x, nullptr);
    EXPECT_NE(x, INVALID_HANDLE_VALUE);
    return x;
  }
  static uint32_t U32(const BYTE* p) { return ce::get_le32(p); }

  CEGUID g_{};
  CEOID db_ = 0;
  HANDLE s_ = nullptr;
  std::vector<CEOID> oids_;
  std::vector<DWORD> ids_;
};

TEST_F(ExtractorTest, PacksMaskOidAndValuesWithEmptyTextForMissing) {
  HANDLE x = Make({kOid, kMask, 1, 2});
  alignas(8) BYTE buf[256] = {};
  DWORD n = 0;
  ASSERT_EQ(2u, UdaExtractorFetch(x, buf, sizeof buf, &n));
  ASSERT_EQ(3u, n);
  // Record 1: mask 0, oid, 1, "ab\0".
  EXPECT_EQ(0u, U32(buf));
  EXPECT_EQ(oids_[0], U32(buf + 8));
  EXPECT_EQ(1u, U32(buf + 12));
  EXPECT_EQ('a', buf[16]);
  EXPECT_EQ(0, buf[20] | buf[21]);
  // Record 2 starts after 8 + 4 + 4 + 6 bytes: mask bit 1, empty text.
  const BYTE* r2 = buf + 22;
  EXPECT_EQ(2u, U32(r2));
  EXPECT_EQ(oids_[1], U32(r2 + 8));
  EXPECT_EQ(2u, U32(r2 + 12));
  EXPECT_EQ(0, r2[16] | r2[17]);
  EXPECT_TRUE(UdaCloseExtractor(x));
}

TEST_F(ExtractorTest, FetchRespectsTheBufferAndResetStartsOver) {
  HANDLE x = Make({kOid, 1});  // fixed 8-byte records
  alignas(8) BYTE buf[16] = {};
  DWORD n = 9;
  EXPECT_EQ(1u, UdaExtractorFetch(x, buf, 4, &n));
  EXPECT_EQ(0u, n);
  ASSERT_EQ(0u, UdaExtractorFetch(x, buf, 16, &n));
  EXPECT_EQ(2u, n);
  EXPECT_EQ(oids_[0], U32(buf));
  EXPECT_EQ(oids_[1], U32(buf + 8));
  ASSERT_EQ(2u, UdaExtractorFetch(x, buf, 16, &n));
  EXPECT_EQ(1u, n);
  EXPECT_EQ(oids_[2], U32(buf));
  EXPECT_EQ(2u, UdaExtractorFetch(x, buf, 16, &n));
  EXPECT_EQ(0u, n);
  ASSERT_EQ(0u, UdaExtractorReset(x));
  ASSERT_EQ(0u, UdaExtractorFetch(x, buf, 8, &n));
  EXPECT_EQ(oids_[0], U32(buf));
  EXPECT_TRUE(UdaCloseExtractor(x));
}

TEST_F(ExtractorTest, ABufferTheLastRecordsFillExactlyIsFullAndTheEndComesNext) {
  // Fixed 8-byte records: 24 bytes take all three, 28 leave 4 unused.
  for (DWORD size : {24u, 28u}) {
    SCOPED_TRACE(size);
    HANDLE x = Make({kOid, 1});
    alignas(8) BYTE buf[32] = {};
    DWORD n = 9;
    ASSERT_EQ(0u, UdaExtractorFetch(x, buf, size, &n)) << "full, not the end yet";
    EXPECT_EQ(3u, n);
    EXPECT_EQ(oids_[2], U32(buf + 16));
    ASSERT_EQ(2u, UdaExtractorFetch(x, buf, size, &n));
    EXPECT_EQ(0u, n);
    EXPECT_TRUE(UdaCloseExtractor(x));
  }
  // Records of varying size still learn the end in the call that finds it.
  HANDLE x = Make({kOid, 2});
  alignas(8) BYTE buf[64] = {};
  DWORD n = 0;
  ASSERT_EQ(2u, UdaExtractorFetch(x, buf, sizeof buf, &n));
  EXPECT_EQ(3u, n);
  EXPECT_TRUE(UdaCloseExtractor(x));
}

TEST_F(ExtractorTest, UpdateWritesRecordsBackAndRefusesBadInput) {
  HANDLE x = Make({kCount, 1});
  EXPECT_EQ(3u, ids_[0]);  // -3 became the property count
  HANDLE blobs = Make({3});
  alignas(8) BYTE rec[16] = {};
  // Update record: 4-byte oid then the selected values (Data is not
  // selected: id 3 picked the blob column, which has no update width).
  EXPECT_EQ(5u, UdaExtractorUpdate(blobs, rec, 8, 1));
  EXPECT_TRUE(UdaCloseExtractor(blobs));
  HANDLE nums = Make({1});
  BYTE* p = rec;
  for (int i = 0; i < 4; ++i) *p++ = static_cast<BYTE>(oids_[1] >> (8 * i));
  *p++ = 42;
  EXPECT_EQ(4u, UdaExtractorUpdate(nums, rec + 1, 8, 1));
  ASSERT_EQ(0u, UdaExtractorUpdate(nums, rec, 8, 1));
  EXPECT_EQ(3u, UdaExtractorUpdate(nums, rec, 6, 1));  // short buffer
  HANDLE h = Open(g_, s_, db_);
  ASSERT_EQ(oids_[1], UdaSeekDatabase(h, CEDB_SEEK_CEOID, oids_[1], 0, nullptr));
  Record r(g_, h);
  EXPECT_EQ(42, r.Get(1)->val.lVal);
  EXPECT_TRUE(UdaCloseExtractor(nums));
  EXPECT_TRUE(UdaCloseExtractor(x));
  EXPECT_FALSE(UdaCloseExtractor(INVALID_HANDLE_VALUE));
  DWORD n;
  EXPECT_EQ(3u, UdaExtractorFetch(INVALID_HANDLE_VALUE, rec, 16, &n));
  EXPECT_EQ(3u, UdaExtractorReset(nullptr));
}

// A file time travels as its low half then its high half, both ways, and
// neither half is lost when the other is zero or all ones.
TEST_F(ExtractorTest, FileTimesKeepBothHalves) {
  const CEOID times = CreateDb(&g_, u"Times", {{u"When", CEVT_FILETIME}});
  ASSERT_NE(0u, times);
  HANDLE h = Open(g_, s_, times);
  CEPROPVAL v{};
  v.propid = Pid(1, CEVT_FILETIME);
  v.val.filetime = {0x11223344u, 0x55667788u};
  const CEOID oid = UdaWriteRecordProps(h, 0, 1, &v);
  ASSERT_NE(0u, oid);
  Close(h);

  DWORD ids[] = {kOid, 1};
  HANDLE x = UdaCreateExtractor(s_, &g_, times, ids, 2, 1);
  ASSERT_NE(x, INVALID_HANDLE_VALUE);
  alignas(8) BYTE buf[64] = {};
  DWORD n = 0;
  ASSERT_EQ(2u, UdaExtractorFetch(x, buf, sizeof buf, &n));
  ASSERT_EQ(1u, n);
  // No mask asked: the object id, then the time's low and high halves.
  EXPECT_EQ(oid, U32(buf));
  EXPECT_EQ(0x11223344u, U32(buf + 4));
  EXPECT_EQ(0x55667788u, U32(buf + 8));
  EXPECT_TRUE(UdaCloseExtractor(x));

  DWORD only[] = {1};
  HANDLE w = UdaCreateExtractor(s_, &g_, times, only, 1, 1);
  const struct {
    DWORD low, high;
  } rows[] = {{0, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0}, {0x01020304u, 0x0A0B0C0Du}};
  for (const auto& row : rows) {
    BYTE rec[12];
    ce::put_le32(rec, oid);
    ce::put_le32(rec + 4, row.low);
    ce::put_le32(rec + 8, row.high);
    ASSERT_EQ(0u, UdaExtractorUpdate(w, rec, sizeof rec, 1));
    h = Open(g_, s_, times);
    ASSERT_EQ(oid, UdaSeekDatabase(h, CEDB_SEEK_CEOID, oid, 0, nullptr));
    {
      Record r(g_, h);
      ASSERT_NE(nullptr, r.Get(1));
      EXPECT_EQ(row.low, r.Get(1)->val.filetime.dwLowDateTime);
      EXPECT_EQ(row.high, r.Get(1)->val.filetime.dwHighDateTime);
    }
    Close(h);
  }
  EXPECT_TRUE(UdaCloseExtractor(w));
}

TEST_F(ExtractorTest, CreationNeedsAMountedVolumeAndIds) {
  DWORD ids[1] = {1};
  CEGUID other{};
  EXPECT_EQ(INVALID_HANDLE_VALUE, UdaCreateExtractor(s_, &other, db_, ids, 1, 1));
  EXPECT_EQ(nullptr, UdaCreateExtractor(s_, nullptr, db_, ids, 1, 1));
  EXPECT_EQ(nullptr, UdaCreateExtractor(s_, &g_, db_, ids, 0, 1));
  EXPECT_EQ(nullptr, UdaCreateExtractor(s_, &g_, 999, ids, 1, 1));
}

}  // namespace
