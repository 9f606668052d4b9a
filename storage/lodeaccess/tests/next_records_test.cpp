// Walks handed over in batches (UdaReadNextRecords): a batch meets what
// the same steps with a read at each meet, whatever its size, for plain,
// sorted and equality walks, ending where the steps end and with their
// error; a row whose read fails ends its batch with that read's error; the
// handle goes back onto any entry of its batch, also one whose row went
// since; a seek by id with its read answers as the two calls; the
// process's change count moves with changes only; and the rows a batch
// names are fetched by id in batches of their own.
#include <lodeaccess/emu_stats.h>

#include <string>
#include <thread>
#include <vector>

#include "uda_test_util.h"

namespace {

using namespace udatest;

// What a walk meets of an entry: its id, N and S as read.
struct Met {
  CEOID oid;
  int32_t n;
  std::u16string s;
  bool operator==(const Met&) const = default;
};

void PrintTo(const Met& m, std::ostream* os) {
  *os << "{" << m.oid << ", " << m.n << ", " << ce::to_utf8(m.s) << "}";
}

Met MetOf(CEOID oid, const CEPROPVAL* vals, WORD count) {
  Met m{oid, -1, u"<none>"};
  for (WORD i = 0; i < count; ++i) {
    const CEPROPVAL& p = vals[i];
    if (p.wFlags) continue;
    if ((p.propid >> 16) == 2) m.n = p.val.lVal;
    if ((p.propid >> 16) == 3 && p.val.lpwstr) m.s = p.val.lpwstr;
  }
  return m;
}

class NextRecordsTest : public VolumeTest {
 protected:
  // X (real, with every seventh value missing and every fifth held twice),
  // N (integer, 0..299), S (text), K (integer, N / 40): 300 rows, sorted on
  // X and on K.
  void SetUp() override {
    VolumeTest::SetUp();
    g_ = Mount("n.vol");
    db_ = CreateDb(&g_, u"Pts",
                   {{u"X", CEVT_R8}, {u"N", CEVT_I4}, {u"S", CEVT_LPWSTR}, {u"K", CEVT_I4}},
                   {{1}, {4}});
    ASSERT_NE(0u, db_);
    session_ = Keep(UdaCreateSession(&g_));
    ASSERT_TRUE(UdaBeginTransaction(session_, 0));
    for (int32_t i = 0; i < 300; ++i) {
      const std::u16string s = u"p" + ce::from_utf8(std::to_string(i));
      std::vector<CEPROPVAL> props = {I4(2, i), Str(3, s.c_str()), I4(4, i / 40)};
      if (i % 7 != 3) props.push_back(R8(1, (i % 5 == 0 ? i + 1 : i) % 97 / 4.0));
      ASSERT_NE(0u,
                UdaWriteRecordProps(Writer(), 0, static_cast<WORD>(props.size()), props.data()));
    }
    ASSERT_TRUE(UdaEndTransaction(session_, TRUE));
  }
  HANDLE Writer() {
    if (!writer_) writer_ = Open(g_, session_, db_);
    return writer_;
  }
  HANDLE SortedOn(WORD col, WORD type) {
    const SORTORDERSPECEX sort = SortOn({Pid(col, type)});
    return Open(g_, session_, db_, &sort);
  }

  // The first seek of a walk: from the beginning, or the first entry of K.
  CEOID First(HANDLE h, bool equality, int32_t key) {
    CEPROPVAL k = I4(4, key);
    return equality ? UdaSeekDatabase(h, CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<DWORD_PTR>(&k),
                                      1, nullptr)
                    : UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr);
  }

  // The walk by steps, a read at each; `end` gets the last step's error.
  std::vector<Met> ByStep(HANDLE h, bool equality, int32_t key, DWORD& end) {
    std::vector<Met> out;
    const DWORD step = equality ? CEDB_SEEK_VALUENEXTEQUAL : CEDB_SEEK_CURRENT;
    for (CEOID oid = First(h, equality, key); oid;
         oid = UdaSeekDatabase(h, step, equality ? 0 : 1, 0, nullptr)) {
      Record r(g_, h);
      EXPECT_EQ(r.oid, oid);
      out.push_back(MetOf(oid, reinterpret_cast<const CEPROPVAL*>(r.buffer), r.count));
    }
    end = GetLastError();
    return out;
  }

  // The same walk in batches of `max` after its first entry.
  std::vector<Met> ByBatch(HANDLE h, bool equality, int32_t key, DWORD max, DWORD& end) {
    std::vector<Met> out;
    const CEOID first = First(h, equality, key);
    if (!first) return end = GetLastError(), out;
    {
      Record r(g_, h);
      out.push_back(MetOf(first, reinterpret_cast<const CEPROPVAL*>(r.buffer), r.count));
    }
    std::vector<UdaNextRecord> batch(max);
    for (;;) {
      SetLastError(0);
      const DWORD n = UdaReadNextRecords(h, equality ? CEDB_SEEK_VALUENEXTEQUAL : CEDB_SEEK_CURRENT,
                                         max, batch.data());
      end = GetLastError();
      EXPECT_LE(n, max);
      if (n > max) break;
      for (DWORD i = 0; i < n; ++i) {
        EXPECT_EQ(batch[i].error, 0u);
        EXPECT_NE(batch[i].buffer, nullptr);
        out.push_back(MetOf(batch[i].oid, reinterpret_cast<const CEPROPVAL*>(batch[i].buffer),
                            batch[i].count));
        EXPECT_TRUE(UdaFreeRecordMemory(&g_, 0, batch[i].buffer));
      }
      if (n == 0) break;
    }
    return out;
  }

  CEGUID g_{};
  CEOID db_ = 0;
  HANDLE session_ = nullptr, writer_ = nullptr;
};

TEST_F(NextRecordsTest, ABatchMeetsWhatStepsWithAReadMeet) {
  struct Case {
    const char* legend;
    WORD sortCol;  // 0: no sort order
    bool equality;
    int32_t key;
  };
  const Case cases[] = {
      {"a plain walk", 0, false, 0},
      {"a sorted walk over missing and twice-held values", 1, false, 0},
      {"an equality walk", 4, true, 3},
      {"an equality walk ending at the last entry", 4, true, 7},
      {"an equality walk of no entry", 4, true, 99},
  };
  for (const Case& c : cases) {
    for (DWORD max : {1u, 7u, 1024u}) {
      SCOPED_TRACE(std::string(c.legend) + ", batches of " + std::to_string(max));
      HANDLE steps = c.sortCol ? SortedOn(c.sortCol, c.sortCol == 1 ? CEVT_R8 : CEVT_I4)
                               : Open(g_, session_, db_);
      HANDLE batches = c.sortCol ? SortedOn(c.sortCol, c.sortCol == 1 ? CEVT_R8 : CEVT_I4)
                                 : Open(g_, session_, db_);
      DWORD stepEnd = 0, batchEnd = 0;
      const std::vector<Met> expected = ByStep(steps, c.equality, c.key, stepEnd);
      EXPECT_EQ(expected.size(), c.key == 99 ? 0u : c.equality ? 40u - 20u * (c.key == 7) : 300u);
      EXPECT_EQ(ByBatch(batches, c.equality, c.key, max, batchEnd), expected);
      EXPECT_EQ(batchEnd, stepEnd);
      Close(steps);
      Close(batches);
    }
  }
}

// Buffers a walk's batches lend stay whole while the caller holds them all
// (rows read later take no buffer still held) and each goes back once.
TEST_F(NextRecordsTest, BuffersOfBatchesHeldTogetherStayWholeAndGoBackOnce) {
  HANDLE steps = Open(g_, session_, db_);
  HANDLE batches = Open(g_, session_, db_);
  DWORD end = 0;
  const std::vector<Met> expected = ByStep(steps, false, 0, end);
  ASSERT_EQ(expected.size(), 300u);
  std::vector<UdaNextRecord> held(1);
  held[0].oid = First(batches, false, 0);
  ASSERT_NE(held[0].oid, 0u);
  // The first entry with its row, by id.
  ASSERT_TRUE(UdaReadRecordById(batches, held[0].oid, &held[0]));
  for (;;) {
    std::vector<UdaNextRecord> batch(1024);
    const DWORD n = UdaReadNextRecords(batches, CEDB_SEEK_CURRENT, 1024, batch.data());
    ASSERT_LE(n, 1024u);
    if (n == 0) break;
    held.insert(held.end(), batch.begin(), batch.begin() + n);
  }
  std::vector<Met> met;
  for (const UdaNextRecord& r : held)
    met.push_back(MetOf(r.oid, reinterpret_cast<const CEPROPVAL*>(r.buffer), r.count));
  EXPECT_EQ(met, expected);
  for (const UdaNextRecord& r : held) EXPECT_TRUE(UdaFreeRecordMemory(&g_, 0, r.buffer));
  for (const UdaNextRecord& r : held) EXPECT_FALSE(UdaFreeRecordMemory(&g_, 0, r.buffer));
  Close(steps);
  Close(batches);
}

// Buffers given back together go as many single calls would: the ones the
// caller keeps stay whole while the others go and later rows are read, each
// goes back once (a second time is refused), a null is passed over, and a
// buffer never lent is refused without keeping the others.
TEST_F(NextRecordsTest, BuffersGivenBackTogetherGoOnceAndTheHeldOnesStayWhole) {
  HANDLE steps = Open(g_, session_, db_);
  HANDLE batches = Open(g_, session_, db_);
  DWORD end = 0;
  const std::vector<Met> expected = ByStep(steps, false, 0, end);
  ASSERT_EQ(expected.size(), 300u);
  ASSERT_NE(First(batches, false, 0), 0u);
  std::vector<Met> met{expected[0]};
  std::vector<UdaNextRecord> kept;
  std::vector<Met> keptMet;
  std::vector<void*> given;
  for (;;) {
    UdaNextRecord batch[40];
    const DWORD n = UdaReadNextRecords(batches, CEDB_SEEK_CURRENT, 40, batch);
    ASSERT_LE(n, 40u);
    if (n == 0) break;
    std::vector<void*> back{nullptr};
    for (DWORD i = 0; i < n; ++i) {
      met.push_back(
          MetOf(batch[i].oid, reinterpret_cast<const CEPROPVAL*>(batch[i].buffer), batch[i].count));
      // Every third row stays with the caller.
      if (met.size() % 3 == 0) {
        kept.push_back(batch[i]);
        keptMet.push_back(met.back());
      } else {
        back.push_back(batch[i].buffer);
      }
    }
    EXPECT_TRUE(UdaFreeRecordMemories(&g_, 0, back.data(), static_cast<DWORD>(back.size())));
    given.insert(given.end(), back.begin() + 1, back.end());
    for (size_t k = 0; k < kept.size(); ++k)
      ASSERT_EQ(
          MetOf(kept[k].oid, reinterpret_cast<const CEPROPVAL*>(kept[k].buffer), kept[k].count),
          keptMet[k])
          << "kept row " << k;
  }
  EXPECT_EQ(met, expected);
  ASSERT_EQ(kept.size(), 100u);
  // Given back already: refused, each of them.
  EXPECT_FALSE(UdaFreeRecordMemories(&g_, 0, given.data(), static_cast<DWORD>(given.size())));
  for (size_t i = 0; i < given.size(); i += 17) EXPECT_FALSE(UdaFreeRecordMemory(&g_, 0, given[i]));
  // The kept ones with a buffer never lent among them: that one is refused,
  // the others go all the same.
  CEPROPVAL never{};
  std::vector<void*> last{&never};
  for (const UdaNextRecord& r : kept) last.push_back(r.buffer);
  EXPECT_FALSE(UdaFreeRecordMemories(&g_, 0, last.data(), static_cast<DWORD>(last.size())));
  for (const UdaNextRecord& r : kept) EXPECT_FALSE(UdaFreeRecordMemory(&g_, 0, r.buffer));
  EXPECT_TRUE(UdaFreeRecordMemories(&g_, 0, nullptr, 0));
  Close(steps);
  Close(batches);
}

// Buffers given back together by a thread's own object as the thread
// ends (as a store released by a static destructor gives back its rows):
// the storage's own per-thread objects may be gone by then.
TEST_F(NextRecordsTest, BuffersGivenBackTogetherAsTheirThreadEnds) {
  struct Holder {
    CEGUID g{};
    std::vector<void*> buffers;
    bool* freed = nullptr;
    ~Holder() {
      if (freed)
        *freed = UdaFreeRecordMemories(&g, 0, buffers.data(), static_cast<DWORD>(buffers.size()));
    }
  };
  bool freed = false;
  std::thread([&] {
    // Made before the storage's first batch give-back on this thread, so
    // it goes after whatever that made for itself.
    thread_local Holder holder;
    holder.g = g_;
    HANDLE h = Open(g_, session_, db_);
    ASSERT_NE(First(h, false, 0), 0u);
    std::vector<void*> got;
    while (got.size() < 40) {
      UdaNextRecord batch[40];
      const DWORD n =
          UdaReadNextRecords(h, CEDB_SEEK_CURRENT, static_cast<DWORD>(40 - got.size()), batch);
      ASSERT_GT(n, 0u);
      for (DWORD i = 0; i < n; ++i) got.push_back(batch[i].buffer);
    }
    ASSERT_TRUE(UdaFreeRecordMemories(&g_, 0, got.data(), 1));
    holder.buffers.assign(got.begin() + 1, got.end());
    holder.freed = &freed;
    Close(h);
  }).join();
  EXPECT_TRUE(freed);
}

// A table renamed between walks is walked under its new name: what a
// walk's statements keep of the table's name goes with the rename.
TEST_F(NextRecordsTest, AWalkAfterARenameMeetsWhatItMetBefore) {
  for (const bool equality : {false, true}) {
    SCOPED_TRACE(equality ? "an equality walk" : "a sorted walk");
    const WORD col = equality ? 4 : 1;
    HANDLE before = SortedOn(col, equality ? CEVT_I4 : CEVT_R8);
    DWORD end = 0;
    const std::vector<Met> expected = ByStep(before, equality, 3, end);
    ASSERT_FALSE(expected.empty());
    Close(before);
    CEDBASEINFOEX info{};
    info.wVersion = CEDBASEINFOEX_VERSION;
    info.dwFlags = CEDB_VALIDNAME;
    const std::u16string name = equality ? u"Pts" : u"Renamed";
    std::copy(name.begin(), name.end(), info.szDbaseName);
    ASSERT_TRUE(UdaSetDatabaseInfo(&g_, db_, &info));
    HANDLE after = SortedOn(col, equality ? CEVT_I4 : CEVT_R8);
    EXPECT_EQ(ByStep(after, equality, 3, end), expected);
    Close(after);
  }
}

// A table wide enough for the row function reads a plain walk's batch in
// one statement that stops at the batch's last row: it meets what steps
// meet over rows deleted in between, a text past the batch's byte budget,
// inside a transaction that wrote just before; the stopped statements
// leave the transaction's writes in place.
TEST_F(NextRecordsTest, AWideWalkReadInOneStatementMeetsWhatStepsMeet) {
  const CEOID wide = CreateDb(&g_, u"Wide",
                              {{u"X", CEVT_R8},
                               {u"N", CEVT_I4},
                               {u"S", CEVT_LPWSTR},
                               {u"A", CEVT_I4},
                               {u"T", CEVT_LPWSTR},
                               {u"B", CEVT_I4}});
  ASSERT_NE(0u, wide);
  const std::u16string big(300000, u'x');
  ASSERT_TRUE(UdaBeginTransaction(session_, 0));
  HANDLE w = Open(g_, session_, wide);
  std::vector<CEOID> oids;
  for (int32_t i = 0; i < 260; ++i) {
    const std::u16string s = u"w" + ce::from_utf8(std::to_string(i));
    std::vector<CEPROPVAL> props = {I4(2, i), Str(3, s.c_str()), I4(4, 3 * i),
                                    Str(5, i % 40 == 7 ? big.c_str() : u"t"), I4(6, -i)};
    if (i % 9 != 4) props.push_back(R8(1, i / 8.0));
    oids.push_back(UdaWriteRecordProps(w, 0, static_cast<WORD>(props.size()), props.data()));
    ASSERT_NE(0u, oids.back());
  }
  for (size_t i = 5; i < oids.size(); i += 10) ASSERT_TRUE(UdaDeleteRecord(w, oids[i]));
  for (DWORD max : {1u, 7u, 1024u}) {
    SCOPED_TRACE("batches of " + std::to_string(max));
    HANDLE steps = Open(g_, session_, wide);
    HANDLE batches = Open(g_, session_, wide);
    DWORD stepEnd = 0, batchEnd = 0;
    const std::vector<Met> expected = ByStep(steps, false, 0, stepEnd);
    EXPECT_EQ(expected.size(), 234u);
    EXPECT_EQ(ByBatch(batches, false, 0, max, batchEnd), expected);
    EXPECT_EQ(batchEnd, stepEnd);
    Close(steps);
    Close(batches);
  }
  CEPROPVAL last = I4(2, 1000);
  ASSERT_NE(0u, UdaWriteRecordProps(w, 0, 1, &last));
  ASSERT_TRUE(UdaEndTransaction(session_, TRUE));
  HANDLE after = Open(g_, session_, wide);
  DWORD end = 0;
  EXPECT_EQ(ByBatch(after, false, 0, 64, end).size(), 235u);
  Close(after);
  Close(w);
}

// An equality walk of a wide table (a segment's points) reads the entries
// of its key by one step of one statement, told where the walk ends or
// not: it meets what steps meet, over deleted rows, a key whose texts pass
// the batch budget, the last key and a key of no entry, inside the
// transaction that wrote them.
TEST_F(NextRecordsTest, AWideEqualityWalkReadInOneStatementMeetsWhatStepsMeet) {
  const CEOID wide = CreateDb(&g_, u"WideK",
                              {{u"X", CEVT_R8},
                               {u"N", CEVT_I4},
                               {u"S", CEVT_LPWSTR},
                               {u"K", CEVT_I4},
                               {u"T", CEVT_LPWSTR},
                               {u"B", CEVT_I4}},
                              {{4}});
  ASSERT_NE(0u, wide);
  const std::u16string big(300000, u'x');
  ASSERT_TRUE(UdaBeginTransaction(session_, 0));
  HANDLE w = Open(g_, session_, wide);
  std::vector<CEOID> oids;
  // Keys 0..6 of 40 entries each, written out of key order.
  for (int32_t i = 0; i < 280; ++i) {
    const int32_t k = (i * 3) % 7;
    const std::u16string s = u"w" + ce::from_utf8(std::to_string(i));
    std::vector<CEPROPVAL> props = {I4(2, i), Str(3, s.c_str()), I4(4, k),
                                    Str(5, k == 2 && i % 4 == 1 ? big.c_str() : u"t"), I4(6, -i)};
    if (i % 9 != 4) props.push_back(R8(1, i / 8.0));
    oids.push_back(UdaWriteRecordProps(w, 0, static_cast<WORD>(props.size()), props.data()));
    ASSERT_NE(0u, oids.back());
  }
  for (size_t i = 5; i < oids.size(); i += 11) ASSERT_TRUE(UdaDeleteRecord(w, oids[i]));
  const SORTORDERSPECEX sort = SortOn({Pid(4, CEVT_I4)});
  for (const int32_t key : {2, 3, 6, 9}) {
    for (const bool told : {false, true}) {
      for (DWORD max : {1u, 7u, 1024u}) {
        SCOPED_TRACE("key " + std::to_string(key) + (told ? ", stop told" : "") + ", batches of " +
                     std::to_string(max));
        HANDLE steps = Open(g_, session_, wide, &sort);
        HANDLE batches = Open(g_, session_, wide, &sort);
        if (told) {
          UdaRowTerm stop{};
          stop.op = UDA_TERM_COMPARE;
          stop.ordinal = 4;
          stop.compare = UDA_COMPARE_LE;
          stop.value = I4(4, key);
          ASSERT_TRUE(UdaSetReadAheadStop(batches, &stop));
        }
        DWORD stepEnd = 0, batchEnd = 0;
        const std::vector<Met> expected = ByStep(steps, true, key, stepEnd);
        EXPECT_EQ(expected.size(), key == 9 ? 0u : 40u - (key == 2 || key == 6 ? 4u : 3u));
        EXPECT_EQ(ByBatch(batches, true, key, max, batchEnd), expected);
        EXPECT_EQ(batchEnd, stepEnd);
        Close(steps);
        Close(batches);
      }
    }
  }
  ASSERT_TRUE(UdaEndTransaction(session_, TRUE));
  HANDLE after = Open(g_, session_, wide, &sort);
  DWORD end = 0;
  EXPECT_EQ(ByBatch(after, true, 3, 64, end).size(), 37u);
  Close(after);
  Close(w);
}

// The handle goes back onto an entry of its batch, then walks on from it;
// also onto an entry whose row went meanwhile, and its next step meets a
// row written since.
TEST_F(NextRecordsTest, RewindPutsTheHandleBackOnAnEntryOfItsBatch) {
  HANDLE h = Open(g_, session_, db_);
  ASSERT_NE(0u, First(h, false, 0));
  UdaNextRecord batch[16];
  const DWORD n = UdaReadNextRecords(h, CEDB_SEEK_CURRENT, 16, batch);
  ASSERT_GE(n, 4u);
  ASSERT_LE(n, 16u);
  for (DWORD i = 0; i < n; ++i) EXPECT_TRUE(UdaFreeRecordMemory(&g_, 0, batch[i].buffer));

  ASSERT_TRUE(UdaRewindNextRecords(h, 1));
  {
    Record r(g_, h);
    EXPECT_EQ(r.oid, batch[1].oid);
    EXPECT_EQ(MetOf(r.oid, reinterpret_cast<const CEPROPVAL*>(r.buffer), r.count).n, 2);
  }
  EXPECT_EQ(UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr), batch[2].oid);

  ASSERT_TRUE(UdaDeleteRecord(Writer(), batch[2].oid));
  CEPROPVAL changed = I4(2, -3);
  ASSERT_NE(0u, UdaWriteRecordProps(Writer(), batch[3].oid, 1, &changed));
  ASSERT_TRUE(UdaRewindNextRecords(h, 2));
  UdaNextRecord next[1];
  ASSERT_EQ(1u, UdaReadNextRecords(h, CEDB_SEEK_CURRENT, 1, next));
  EXPECT_EQ(next[0].oid, batch[3].oid);
  EXPECT_EQ(MetOf(next[0].oid, reinterpret_cast<const CEPROPVAL*>(next[0].buffer), next[0].count).n,
            -3);
  EXPECT_TRUE(UdaFreeRecordMemory(&g_, 0, next[0].buffer));

  EXPECT_FALSE(UdaRewindNextRecords(h, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(UdaRewindNextRecords(reinterpret_cast<HANDLE>(0x7777), 0));
}

// The process's count moves with every change; a volume's own count with
// the changes of that volume only, so that rows read from one still hold
// while another is written.
TEST_F(NextRecordsTest, TheChangeCountMovesWithChangesOnly) {
  HANDLE h = Open(g_, session_, db_);
  ASSERT_NE(0u, First(h, false, 0));
  const CEOID second = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr);
  ASSERT_NE(0u, second);
  CEGUID other = Mount("o.vol");
  const CEOID otherDb = CreateDb(&other, u"Other", {{u"N", CEVT_I4}}, {});
  ASSERT_NE(0u, otherDb);
  HANDLE otherSession = Keep(UdaCreateSession(&other));
  HANDLE otherWriter = Open(other, otherSession, otherDb);
  struct Case {
    const char* legend;
    bool changes;       // the process's count and this volume's
    bool changesOther;  // the process's count only
    std::function<void()> run;
  };
  CEPROPVAL n = I4(2, 1000);
  CEPROPVAL o = I4(1, 7);
  const Case cases[] = {
      {"a seek and a read", false, false,
       [&] {
         EXPECT_NE(0u, UdaSeekDatabase(h, CEDB_SEEK_CEOID, second, 0, nullptr));
         Record r(g_, h);
         EXPECT_EQ(r.oid, second);
       }},
      {"a batch", false, false,
       [&] {
         UdaNextRecord b[3];
         const DWORD got = UdaReadNextRecords(h, CEDB_SEEK_CURRENT, 3, b);
         EXPECT_GE(got, 1u);
         for (DWORD i = 0; i < got && i < 3; ++i) UdaFreeRecordMemory(&g_, 0, b[i].buffer);
       }},
      {"an insert", true, false, [&] { EXPECT_NE(0u, UdaWriteRecordProps(Writer(), 0, 1, &n)); }},
      {"an update", true, false,
       [&] { EXPECT_NE(0u, UdaWriteRecordProps(Writer(), second, 1, &n)); }},
      {"a delete", true, false, [&] { EXPECT_TRUE(UdaDeleteRecord(Writer(), second)); }},
      {"an empty transaction", true, false,
       [&] {
         EXPECT_TRUE(UdaBeginTransaction(session_, 0));
         EXPECT_TRUE(UdaEndTransaction(session_, FALSE));
       }},
      {"an insert held back in another volume's transaction", false, true,
       [&] {
         EXPECT_TRUE(UdaBeginTransaction(otherSession, 0));
         for (int i = 0; i < 3; ++i) EXPECT_NE(0u, UdaWriteRecordProps(otherWriter, 0, 1, &o));
       }},
      {"its commit", false, true, [&] { EXPECT_TRUE(UdaEndTransaction(otherSession, TRUE)); }},
      {"an insert into another volume", false, true,
       [&] { EXPECT_NE(0u, UdaWriteRecordProps(otherWriter, 0, 1, &o)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const unsigned long long before = UdaChangeCount();
    unsigned long long mine = 0, theirs = 0, mineAfter = 0, theirsAfter = 0;
    ASSERT_TRUE(UdaGetVolumeChangeCount(h, &mine));
    ASSERT_TRUE(UdaGetVolumeChangeCount(otherWriter, &theirs));
    c.run();
    EXPECT_EQ(UdaChangeCount() != before, c.changes || c.changesOther);
    ASSERT_TRUE(UdaGetVolumeChangeCount(h, &mineAfter));
    ASSERT_TRUE(UdaGetVolumeChangeCount(otherWriter, &theirsAfter));
    EXPECT_EQ(mineAfter != mine, c.changes);
    EXPECT_EQ(theirsAfter != theirs, c.changesOther);
  }
  // Reading the count puts in no row held back: a run of inserts goes on
  // as one (after the first, which tells the next row id).
  ASSERT_TRUE(UdaBeginTransaction(otherSession, 0));
  EXPECT_NE(0u, UdaWriteRecordProps(otherWriter, 0, 1, &o));
  const uint64_t runs = lodeaccess::EmuStatementRuns();
  unsigned long long count = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(0u, UdaWriteRecordProps(otherWriter, 0, 1, &o));
    EXPECT_TRUE(UdaGetVolumeChangeCount(otherWriter, &count));
  }
  EXPECT_EQ(lodeaccess::EmuStatementRuns(), runs);
  ASSERT_TRUE(UdaEndTransaction(otherSession, TRUE));
  SetLastError(0);
  EXPECT_FALSE(UdaGetVolumeChangeCount(reinterpret_cast<HANDLE>(0x7777), &count));
  EXPECT_NE(GetLastError(), 0u);
}

TEST_F(NextRecordsTest, BatchesThatCannotBeAreRefused) {
  HANDLE h = Open(g_, session_, db_);
  ASSERT_NE(0u, First(h, false, 0));
  UdaNextRecord b[4];
  struct Case {
    const char* legend;
    HANDLE handle;
    DWORD type, max;
  };
  const Case cases[] = {
      {"a seek that is no step", h, CEDB_SEEK_BEGINNING, 4},
      {"no entries", h, CEDB_SEEK_CURRENT, 0},
      {"more entries than a batch takes", h, CEDB_SEEK_CURRENT, 5000},
      {"an unknown handle", reinterpret_cast<HANDLE>(0x7777), CEDB_SEEK_CURRENT, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SetLastError(0);
    const DWORD n = UdaReadNextRecords(c.handle, c.type, c.max, b);
    EXPECT_TRUE(n == 0 || n == static_cast<DWORD>(-1));
    EXPECT_NE(GetLastError(), 0u);
  }
  // Nothing moved: the next step is the second entry's.
  Record first(g_, h);
  EXPECT_EQ(UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr) & 0x3FFFFF,
            (first.oid & 0x3FFFFF) + 1);

  // A volume whose reads copy into the caller's buffer hands over none.
  CEGUID copy = Mount("c.vol", kOpenAlways | UDA_MOUNT_COPYMODE);
  const CEOID db = CreateDb(&copy, u"C", {{u"N", CEVT_I4}});
  ASSERT_NE(0u, db);
  HANDLE s = Keep(UdaCreateSession(&copy));
  HANDLE c = Open(copy, s, db);
  for (int32_t i = 0; i < 3; ++i) {
    CEPROPVAL v = I4(1, i);
    ASSERT_NE(0u, UdaWriteRecordProps(c, 0, 1, &v));
  }
  const CEOID firstCopied = UdaSeekDatabase(c, CEDB_SEEK_BEGINNING, 0, 0, nullptr);
  ASSERT_NE(0u, firstCopied);
  EXPECT_EQ(UdaReadNextRecords(c, CEDB_SEEK_CURRENT, 4, b), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(UdaReadRecordById(c, firstCopied, b));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

// A seek by id with its read answers as the two calls do: the row's values,
// the seek's failure for an id of no row, the read's for a row it refuses.
TEST_F(NextRecordsTest, ASeekByIdWithItsReadAnswersAsTheTwoCalls) {
  HANDLE h = Open(g_, session_, db_);
  std::vector<CEOID> ids;
  for (CEOID oid = First(h, false, 0); oid && ids.size() < 10;
       oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr))
    ids.push_back(oid);
  ASSERT_EQ(ids.size(), 10u);
  UdaNextRecord r{};
  ASSERT_TRUE(UdaReadRecordById(h, ids[7], &r));
  EXPECT_EQ(r.oid, ids[7]);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(MetOf(r.oid, reinterpret_cast<const CEPROPVAL*>(r.buffer), r.count),
            (Met{ids[7], 7, u"p7"}));
  EXPECT_TRUE(UdaFreeRecordMemory(&g_, 0, r.buffer));
  // The handle stands there, as after the seek.
  EXPECT_EQ(UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr), ids[8]);

  const CEOID none = ids[9] + 5000;
  EXPECT_EQ(UdaSeekDatabase(h, CEDB_SEEK_CEOID, none, 0, nullptr), 0u);
  const DWORD seekError = GetLastError();
  EXPECT_FALSE(UdaReadRecordById(h, none, &r));
  EXPECT_EQ(GetLastError(), seekError);

  CloseAll();
  writer_ = nullptr;
  Unmount(g_);
  ASSERT_NO_FATAL_FAILURE(RawSql("n.vol", "UPDATE \"Pts\" SET \"N\" = 'odd' WHERE \"N\" = 3"));
  g_ = Mount("n.vol", kOpenExisting);
  session_ = Keep(UdaCreateSession(&g_));
  h = Open(g_, session_, db_);
  ASSERT_TRUE(UdaReadRecordById(h, ids[3], &r));
  EXPECT_EQ(r.oid, ids[3]);
  EXPECT_EQ(r.buffer, nullptr);
  EXPECT_NE(r.error, 0u);
  Record there(g_, h);
  EXPECT_EQ(there.oid, 0u);
  EXPECT_EQ(GetLastError(), r.error);
}

// A row whose value a read refuses ends its batch with the error that read
// gives; the handle stands on it, and the next batch goes on after it.
TEST_F(NextRecordsTest, ARowAReadRefusesEndsItsBatchWithThatError) {
  CloseAll();
  writer_ = nullptr;
  Unmount(g_);
  ASSERT_NO_FATAL_FAILURE(RawSql("n.vol", "UPDATE \"Pts\" SET \"N\" = 'odd' WHERE \"N\" = 5"));
  g_ = Mount("n.vol", kOpenExisting);
  session_ = Keep(UdaCreateSession(&g_));
  HANDLE h = Open(g_, session_, db_);
  ASSERT_NE(0u, First(h, false, 0));
  // Rows 1 to 4 read well, then row 5 fails, whatever the batches' sizes.
  std::vector<UdaNextRecord> b(10);
  std::vector<UdaNextRecord> met;
  for (DWORD n;
       met.size() < 5 && (n = UdaReadNextRecords(h, CEDB_SEEK_CURRENT, 10, b.data())) != 0;)
    met.insert(met.end(), b.begin(), b.begin() + n);
  ASSERT_EQ(met.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(met[static_cast<size_t>(i)].error, 0u);
    UdaFreeRecordMemory(&g_, 0, met[static_cast<size_t>(i)].buffer);
  }
  EXPECT_EQ(met[4].buffer, nullptr);
  EXPECT_NE(met[4].error, 0u);
  {
    Record there(g_, h);
    EXPECT_EQ(there.oid, 0u);
    EXPECT_EQ(GetLastError(), met[4].error);
  }
  const DWORD n = UdaReadNextRecords(h, CEDB_SEEK_CURRENT, 2, b.data());
  ASSERT_GE(n, 1u);
  EXPECT_EQ(MetOf(b[0].oid, reinterpret_cast<const CEPROPVAL*>(b[0].buffer), b[0].count).n, 6);
  for (DWORD i = 0; i < n; ++i) UdaFreeRecordMemory(&g_, 0, b[i].buffer);
}

// Owners walked in batches, each naming a point by record id: the points
// sought by id answer with their own values, and come by a few statements,
// not one each.
TEST_F(NextRecordsTest, TheRowsABatchNamesComeInBatchesToo) {
  const CEOID pointsDb = CreateDb(&g_, u"Point", {{u"X", CEVT_R8}});
  const CEOID ownersDb = CreateDb(
      &g_, u"Owner",
      {{u"A", CEVT_I4}, {u"B", CEVT_I4}, {u"C", CEVT_I4}, {u"At", CEVT_I4}, {u"D", CEVT_I4}});
  HANDLE points = Open(g_, session_, pointsDb), owners = Open(g_, session_, ownersDb);
  constexpr int32_t kOwners = 500;
  std::vector<CEOID> ids;
  ASSERT_TRUE(UdaBeginTransaction(session_, 0));
  for (int32_t i = 0; i < kOwners; ++i) {
    CEPROPVAL x = R8(1, i * 0.25);
    ids.push_back(UdaWriteRecordProps(points, 0, 1, &x));
    CEPROPVAL props[] = {I4(1, i), I4(4, static_cast<int32_t>(ids.back()))};
    ASSERT_NE(0u, UdaWriteRecordProps(owners, 0, 2, props));
  }
  ASSERT_TRUE(UdaEndTransaction(session_, TRUE));

  ASSERT_NE(0u, UdaSeekDatabase(owners, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
  const uint64_t runs = lodeaccess::EmuStatementRuns();
  int32_t met = 1;
  std::vector<UdaNextRecord> batch(64);
  for (DWORD n; (n = UdaReadNextRecords(owners, CEDB_SEEK_CURRENT, 64, batch.data())) != 0;) {
    ASSERT_LE(n, 64u);
    for (DWORD i = 0; i < n; ++i, ++met) {
      SCOPED_TRACE(met);
      const auto* vals = reinterpret_cast<const CEPROPVAL*>(batch[i].buffer);
      ASSERT_GE(batch[i].count, 4);
      const CEOID at = vals[3].val.ulVal;
      ASSERT_EQ(at, ids[static_cast<size_t>(met)]);
      ASSERT_EQ(UdaSeekDatabase(points, CEDB_SEEK_CEOID, at, 0, nullptr), at);
      Record point(g_, points);
      ASSERT_NE(point.Get(1), nullptr);
      EXPECT_EQ(point.Get(1)->val.dblVal, met * 0.25);
      EXPECT_TRUE(UdaFreeRecordMemory(&g_, 0, batch[i].buffer));
    }
  }
  EXPECT_EQ(met, kOwners);
  EXPECT_LT(lodeaccess::EmuStatementRuns() - runs, 30u);
}

}  // namespace
