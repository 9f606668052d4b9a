// Paged key index files.
#include "blocks/pagedindex.h"
#include "ce/bytes.h"
#include "dbwriter/block_writers.h"

#include <gtest/gtest.h>

#include "tempfile.h"

#include "kx/enginelock.h"

#include <filesystem>
#include <thread>

namespace {

// Checks key lookups in a paged index, mostly against small files written through the dbw writers.
// A test packs values with Value, three 32-bit words in little-endian order, and hands Create a
// block file on a temporary path. Find then copies a key's value into the caller's 12-byte buffer,
// while page layout, memory use, release and failure are checked around it. Each index ends with
// Destroy.
std::vector<uint8_t> Value(uint32_t a, uint32_t b, uint32_t c = 0) {
  std::vector<uint8_t> v;
  ce::append_le32(v, a);
  ce::append_le32(v, b);
  ce::append_le32(v, c);
  return v;
}

TEST(kxCPagedIndex, PagesDenseAndSparseLookups) {
  // Page 1: keys 1000..3047 (dense); page 2: every fifth key (sparse);
  // page 3: one record.
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> recs;
  for (int32_t k = 1000; k < 3048; ++k) {
    // A dense page has a slot for every key, so the zero second word alone marks key 1500 as
    // absent, although its first word is 3000.
    recs.push_back({k, Value(k * 2, k == 1500 ? 0 : 1, 77)});
  }
  for (int32_t i = 0; i < 2048; ++i) recs.push_back({10000 + 5 * i, Value(i, 9, 0)});
  recs.push_back({30000, Value(5, 6, 7)});
  std::string path = TempFile("index.dat");
  ASSERT_TRUE(dbw::WriteFile(path, dbw::PagedIndexFile(recs, true)));
  kxCPlainBlockFile sizer(path);
  EXPECT_EQ(kxPagedIndexRecordCount(&sizer, true), 4097u);

  kxCPagedIndex* index =
      kxCPagedIndex::Create(1000, 30000, std::make_unique<kxCPlainBlockFile>(path), true);
  ASSERT_FALSE(kxCPagedIndex::IsNotReady(index));
  ASSERT_EQ(index->PageCount(), 3);
  EXPECT_EQ(index->PageRecords(0), 2048);
  EXPECT_EQ(index->PageRecords(1), 2048);
  EXPECT_EQ(index->PageRecords(2), 1);
  EXPECT_TRUE(index->PageDense(0));
  EXPECT_FALSE(index->PageDense(1));
  // Page sizes and density are already known here, before a lookup has loaded any page.
  EXPECT_FALSE(index->HasPages(false));

  struct Case {
    const char* legend;
    int32_t key;
    bool found;
    uint32_t first;
  } cases[] = {
      {"dense page", 2000, true, 4000},
      {"dense page, value with a zero second word", 1500, false, 0},
      {"sparse page hit", 10000 + 5 * 7, true, 7},
      {"sparse page miss", 10001, false, 0},
      {"gap between pages", 5000, false, 0},
      {"last page", 30000, true, 5},
      {"below every page", 999, false, 0},
      {"above every page", 30001, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    uint8_t out[12];
    EXPECT_EQ(index->Find(c.key, out), c.found);
    // The buffer starts uninitialised, so its content is compared only after a hit.
    if (c.found) {
      EXPECT_EQ(ce::get_le32(out), c.first);
    }
  }
  EXPECT_TRUE(index->HasPages(true));
  uint32_t loaded = index->LoadedBytes();
  // A dense page needs no stored keys, 12 bytes a record; a sparse one adds the 4-byte key, 16 in
  // all. The single record counts as dense: 24576 + 32768 + 12 = 57356.
  EXPECT_EQ(loaded, 2048u * 12 + 2048u * 16 + 12u * 1);
  index->ReleaseOldest();  // page 1 was used first
  EXPECT_EQ(index->LoadedBytes(), loaded - 2048u * 12);
  uint8_t out[12];
  // This lookup must load the released page again, which brings the total back to 57356.
  EXPECT_TRUE(index->Find(2000, out));
  EXPECT_EQ(index->LoadedBytes(), loaded);
  index->Destroy();
}

TEST(kxCPagedIndex, TwelveByteRecordsPadTheValue) {
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> recs = {{4, Value(1, 2)}, {9, Value(3, 4)}};
  std::string path = TempFile("small.dat");
  ASSERT_TRUE(dbw::WriteFile(path, dbw::PagedIndexFile(recs, false)));
  kxCPagedIndex* index =
      kxCPagedIndex::Create(4, 9, std::make_unique<kxCPlainBlockFile>(path), false);
  ASSERT_FALSE(kxCPagedIndex::IsNotReady(index));
  uint8_t out[12];
  // The filler proves that Find itself writes the zero third word, which these shorter records do
  // not hold.
  std::fill(out, out + 12, 0xEE);
  EXPECT_TRUE(index->Find(9, out));
  EXPECT_EQ(ce::get_le32(out), 3u);
  EXPECT_EQ(ce::get_le32(out + 4), 4u);
  EXPECT_EQ(ce::get_le32(out + 8), 0u);
  index->Destroy();
}

// Found while building: a found page was read after engine lock 3 was left,
// so a concurrent release could free it under the reader.
TEST(kxCPagedIndex, ReleaseDuringLookupsNeverFreesAPageInUse) {
  ASSERT_TRUE(kxEngineLockTableInitStandalone());
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> recs;
  for (int32_t k = 0; k < 3 * 2048; ++k) recs.push_back({k, Value(k, 1)});
  std::string path = TempFile("shared.dat");
  ASSERT_TRUE(dbw::WriteFile(path, dbw::PagedIndexFile(recs, true)));
  kxCPagedIndex* index =
      kxCPagedIndex::Create(0, 3 * 2048 - 1, std::make_unique<kxCPlainBlockFile>(path), true);
  ASSERT_FALSE(kxCPagedIndex::IsNotReady(index));
  std::thread releaser([index] {
    for (int i = 0; i < 300; ++i) index->ReleaseOldest();
  });
  int wrong = 0;
  for (int i = 0; i < 300; ++i) {
    // Steps of 2047 move the lookups between the three pages: 2047 is in the first, 4094 in the
    // second, 6141 in the third, and 8188 wraps to 2044.
    int32_t key = (i * 2047) % (3 * 2048);
    uint8_t out[12];
    if (!index->Find(key, out) || ce::get_le32(out) != static_cast<uint32_t>(key)) ++wrong;
  }
  // The thread uses the index, so it must end before Destroy; the lock table goes last.
  releaser.join();
  EXPECT_EQ(wrong, 0);
  index->Destroy();
  kxEngineLockTableFreeStandalone();
}

TEST(kxCPagedIndex, UnreadableFilesLeaveTheIndexNotReady) {
  EXPECT_TRUE(kxCPagedIndex::IsNotReady(nullptr));
  kxCPagedIndex* missing = kxCPagedIndex::Create(
      0, 10, std::make_unique<kxCPlainBlockFile>(TempFile("absent.dat")), true);
  // Create returns an object even without a file, so it still needs Destroy.
  EXPECT_TRUE(kxCPagedIndex::IsNotReady(missing));
  uint8_t out[12];
  EXPECT_FALSE(missing->Find(3, out));
  missing->Destroy();
  kxCPlainBlockFile absent(TempFile("absent.dat"));
  EXPECT_EQ(kxPagedIndexRecordCount(&absent, true), 0u);
}

}  // namespace
