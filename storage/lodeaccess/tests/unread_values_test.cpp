// Walks whose caller reads values on first use (UDA_NEXT_UNREAD_OK): a
// buffer leaves columns unread until UdaLoadRecordFields fills them with
// what a plain read of the row gave at the walk's time, for every kind of
// value, a missing one and a text far longer than the buffer's own room;
// later walks read the columns asked for; a change (update, delete,
// rollback, unmount) fills held buffers first, so they keep what they
// would have read; a plain read of a row read ahead that way gets every
// value; a value of another kind in an unread column fails its load as a
// read of the row fails.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "uda_test_util.h"

namespace {

using namespace udatest;

constexpr int32_t kRows = 40;
constexpr WORD kCols = 6;
// Row 7's text is longer than any room a buffer keeps for texts.
constexpr int32_t kWideRow = 7;

// One value as a plain read gives it, comparable across reads.
std::string Canon(const CEPROPVAL& p) {
  if (p.wFlags & UDA_PROP_UNREAD) return "unread";
  if (p.wFlags) return "absent";
  switch (TypeFromPropID(p.propid)) {
    case CEVT_I4: return "i" + std::to_string(p.val.lVal);
    case CEVT_R8: return "d" + std::to_string(p.val.dblVal);
    case CEVT_LPWSTR: return "s" + ce::to_utf8(p.val.lpwstr ? p.val.lpwstr : u"");
    case CEVT_BLOB:
      return "b" + std::string(reinterpret_cast<const char*>(p.val.blob.lpb), p.val.blob.dwCount);
    case CEVT_FILETIME:
      return "t" + std::to_string(p.val.filetime.dwHighDateTime) + "." +
             std::to_string(p.val.filetime.dwLowDateTime);
    default: return "?";
  }
}

std::vector<std::string> CanonRow(const BYTE* buffer, WORD count) {
  std::vector<std::string> out;
  const auto* vals = reinterpret_cast<const CEPROPVAL*>(buffer);
  for (WORD i = 0; i < count; ++i) out.push_back(Canon(vals[i]));
  return out;
}

class UnreadValuesTest : public VolumeTest {
 protected:
  // A (integer), B (real), S (text: none in row 3, a wide one in row 7),
  // L (blob), T (file time), U (integer, none in row 5); row ids in order.
  void SetUp() override {
    VolumeTest::SetUp();
    g_ = Mount("u.vol");
    db_ = CreateDb(&g_, u"Wide",
                   {{u"A", CEVT_I4},
                    {u"B", CEVT_R8},
                    {u"S", CEVT_LPWSTR},
                    {u"L", CEVT_BLOB},
                    {u"T", CEVT_FILETIME},
                    {u"U", CEVT_I4}});
    ASSERT_NE(0u, db_);
    session_ = Keep(UdaCreateSession(&g_));
    HANDLE w = Open(g_, session_, db_);
    for (int32_t i = 0; i < kRows; ++i) {
      const std::u16string s = i == kWideRow ? std::u16string(3000, u'w') + u"!"
                                             : u"s" + ce::from_utf8(std::to_string(i));
      std::vector<BYTE> bytes(static_cast<size_t>(i % 4 + 1), static_cast<BYTE>('a' + i % 26));
      CEPROPVAL t{};
      t.propid = Pid(5, CEVT_FILETIME);
      t.val.filetime.dwLowDateTime = static_cast<DWORD>(i * 1000);
      t.val.filetime.dwHighDateTime = 7;
      std::vector<CEPROPVAL> props = {I4(1, i), R8(2, i / 2.0), Blob(4, CEVT_BLOB, bytes), t};
      if (i != 3) props.push_back(Str(3, s.c_str()));
      if (i != 5) props.push_back(I4(6, i * 3));
      ASSERT_NE(0u, UdaWriteRecordProps(w, 0, static_cast<WORD>(props.size()), props.data()));
    }
  }

  // The volume mounted again with a text in row 12's integer column U, as
  // a damaged or foreign volume may hold.
  void DamageRow12() {
    CloseAll();
    Unmount(g_);
    RawSql("u.vol", "UPDATE \"Wide\" SET \"U\" = 'text' WHERE _ROWID_ = 12");
    g_ = Mount("u.vol");
    session_ = Keep(UdaCreateSession(&g_));
  }

  // A batch of the walk from the start, its caller reading values itself.
  struct Held {
    CEGUID g;
    std::vector<UdaNextRecord> rows;
    ~Held() {
      for (auto& r : rows)
        if (r.buffer) UdaFreeRecordMemory(&g, 0, r.buffer);
    }
    const CEPROPVAL* Vals(size_t i) const {
      return reinterpret_cast<const CEPROPVAL*>(rows[i].buffer);
    }
  };
  void Walk(HANDLE h, Held& held, DWORD max = 64) {
    held.g = g_;
    ASSERT_NE(0u, UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
    // The first entry as a plain read gives it, the rest in batches.
    held.rows.push_back({});
    ASSERT_TRUE(UdaReadRecordById(h, UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 0, 0, nullptr),
                                  &held.rows.back()));
    std::vector<UdaNextRecord> batch(max);
    for (;;) {
      const DWORD n =
          UdaReadNextRecords(h, CEDB_SEEK_CURRENT | UDA_NEXT_UNREAD_OK, max, batch.data());
      ASSERT_NE(n, static_cast<DWORD>(-1));
      if (n == 0) break;
      held.rows.insert(held.rows.end(), batch.begin(), batch.begin() + n);
    }
    ASSERT_EQ(held.rows.size(), static_cast<size_t>(kRows));
  }
  // Every row as plain reads give it now.
  std::vector<std::vector<std::string>> PlainRows() {
    HANDLE h = Open(g_, session_, db_);
    std::vector<std::vector<std::string>> out;
    for (CEOID oid = UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr); oid;
         oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr)) {
      Record r(g_, h);
      EXPECT_EQ(r.count, kCols);
      out.push_back(CanonRow(r.buffer, r.count));
    }
    Close(h);
    return out;
  }
  std::vector<CEOID> Oids() {
    HANDLE h = Open(g_, session_, db_);
    std::vector<CEOID> out;
    for (CEOID oid = UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr); oid;
         oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr))
      out.push_back(oid);
    Close(h);
    return out;
  }
  size_t UnreadIn(const Held& held) {
    size_t n = 0;
    for (size_t i = 0; i < held.rows.size(); ++i)
      for (WORD c = 0; c < held.rows[i].count; ++c) {
        const CEPROPVAL& p = held.Vals(i)[c];
        if (p.wFlags & UDA_PROP_UNREAD) {
          ++n;
          EXPECT_TRUE(p.wFlags & CEDB_PROPNOTFOUND) << "an unread value reads as absent";
        }
      }
    return n;
  }

  CEGUID g_{};
  CEOID db_ = 0;
  HANDLE session_ = nullptr;
};

TEST_F(UnreadValuesTest, LoadedValuesAreWhatAPlainReadGave) {
  const auto plain = PlainRows();
  ASSERT_EQ(plain.size(), static_cast<size_t>(kRows));
  EXPECT_NE(plain[3][2], plain[4][2]);
  EXPECT_EQ(plain[3][2], "absent");
  EXPECT_EQ(plain[5][5], "absent");
  HANDLE h = Open(g_, session_, db_);
  Held held;
  Walk(h, held);
  EXPECT_GT(UnreadIn(held), static_cast<size_t>(kRows)) << "a first walk reads no values";
  for (size_t i = 0; i < held.rows.size(); ++i) {
    ASSERT_TRUE(UdaLoadRecordFields(&g_, 0, held.rows[i].buffer, 0)) << "row " << i;
    EXPECT_EQ(CanonRow(held.rows[i].buffer, held.rows[i].count), plain[i]) << "row " << i;
    // A second load finds nothing left to read.
    EXPECT_TRUE(UdaLoadRecordFields(&g_, 0, held.rows[i].buffer, 0));
  }
  EXPECT_EQ(UnreadIn(held), 0u);
}

TEST_F(UnreadValuesTest, LaterWalksReadTheColumnsAskedFor) {
  const auto plain = PlainRows();
  {
    HANDLE h = Open(g_, session_, db_);
    Held held;
    Walk(h, held);
    ASSERT_TRUE(held.Vals(1)[2].wFlags & UDA_PROP_UNREAD);
    ASSERT_TRUE(UdaLoadRecordFields(&g_, 0, held.rows[1].buffer, 3));
    Close(h);
  }
  HANDLE h = Open(g_, session_, db_);
  Held held;
  Walk(h, held);
  for (size_t i = 1; i < held.rows.size(); ++i) {
    // The text asked for comes with the walk, the others stay unread.
    EXPECT_EQ(Canon(held.Vals(i)[2]), plain[i][2]) << "row " << i;
    EXPECT_TRUE(held.Vals(i)[0].wFlags & UDA_PROP_UNREAD) << "row " << i;
  }
}

TEST_F(UnreadValuesTest, AWalkReadsTheColumnsAskedForFromTheNextBatchOn) {
  const auto plain = PlainRows();
  HANDLE h = Open(g_, session_, db_);
  ASSERT_NE(0u, UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
  Held held;
  held.g = g_;
  held.rows.push_back({});
  ASSERT_TRUE(UdaReadRecordById(h, UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 0, 0, nullptr),
                                &held.rows.back()));
  // Batches smaller than what the walk reads ahead: the rows it holds were
  // read before the caller asked for the text.
  std::vector<UdaNextRecord> batch(2);
  DWORD n = UdaReadNextRecords(h, CEDB_SEEK_CURRENT | UDA_NEXT_UNREAD_OK, 2, batch.data());
  ASSERT_EQ(n, 2u);
  held.rows.insert(held.rows.end(), batch.begin(), batch.begin() + n);
  ASSERT_TRUE(held.Vals(1)[2].wFlags & UDA_PROP_UNREAD);
  ASSERT_TRUE(UdaLoadRecordFields(&g_, 0, held.rows[1].buffer, 3));
  // The other row of its batch was read with it, every value as a plain
  // read gives it.
  EXPECT_EQ(CanonRow(held.rows[2].buffer, held.rows[2].count), plain[2]);
  const size_t first = held.rows.size();
  while ((n = UdaReadNextRecords(h, CEDB_SEEK_CURRENT | UDA_NEXT_UNREAD_OK, 2, batch.data())) !=
         0) {
    ASSERT_NE(n, static_cast<DWORD>(-1));
    held.rows.insert(held.rows.end(), batch.begin(), batch.begin() + n);
  }
  ASSERT_EQ(held.rows.size(), static_cast<size_t>(kRows));
  for (size_t i = first; i < held.rows.size(); ++i) {
    EXPECT_EQ(Canon(held.Vals(i)[2]), plain[i][2]) << "row " << i;
    EXPECT_TRUE(held.Vals(i)[0].wFlags & UDA_PROP_UNREAD) << "row " << i;
  }
  Close(h);
}

// What a change does to the values held buffers left unread: they keep
// what they would have read, and later walks of the table read whole rows
// once data changed under buffers left unread.
TEST_F(UnreadValuesTest, ChangesLoadWhatHeldBuffersLeftUnread) {
  enum Change { kUpdate, kDelete, kRollback, kUnmount };
  for (Change change : {kUpdate, kDelete, kRollback, kUnmount}) {
    SCOPED_TRACE(change);
    TearDown();
    SetUp();
    const std::vector<CEOID> oids = Oids();
    ASSERT_EQ(oids.size(), static_cast<size_t>(kRows));
    HANDLE h = Open(g_, session_, db_);
    HANDLE w = Open(g_, session_, db_);
    const CEPROPVAL changed = Str(3, u"changed");
    if (change == kRollback) {
      // Read inside a transaction that changed the row and then rolls back.
      ASSERT_TRUE(UdaBeginTransaction(session_, 0));
      CEPROPVAL v = changed;
      ASSERT_NE(0u, UdaWriteRecordProps(w, oids[10], 1, &v));
    }
    const auto before = PlainRows();
    Held held;
    Walk(h, held);
    ASSERT_TRUE(held.Vals(10)[2].wFlags & UDA_PROP_UNREAD);
    const CEOID row10 = held.rows[10].oid;
    switch (change) {
      case kUpdate: {
        CEPROPVAL v = changed;
        ASSERT_NE(0u, UdaWriteRecordProps(w, row10, 1, &v));
        break;
      }
      case kDelete: ASSERT_TRUE(UdaDeleteRecord(w, row10)); break;
      case kRollback: ASSERT_TRUE(UdaEndTransaction(session_, FALSE)); break;
      case kUnmount:
        CloseAll();
        Unmount(g_);
        break;
    }
    // Filled already: nothing is read from the row as it is now.
    EXPECT_EQ(UnreadIn(held), 0u);
    for (size_t i = 0; i < held.rows.size(); ++i)
      EXPECT_EQ(CanonRow(held.rows[i].buffer, held.rows[i].count), before[i]) << "row " << i;
    if (change == kUpdate) {
      EXPECT_EQ(Canon(held.Vals(10)[2]), "ss10");
      Held later;
      HANDLE again = Open(g_, session_, db_);
      Walk(again, later);
      EXPECT_EQ(UnreadIn(later), 0u) << "a table written under unread buffers reads whole rows";
      EXPECT_EQ(Canon(later.Vals(10)[2]), "schanged");
    }
  }
}

TEST_F(UnreadValuesTest, APlainReadOfARowReadAheadGetsEveryValue) {
  const auto plain = PlainRows();
  HANDLE h = Open(g_, session_, db_);
  ASSERT_NE(0u, UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
  UdaNextRecord one{};
  ASSERT_EQ(1u, UdaReadNextRecords(h, CEDB_SEEK_CURRENT | UDA_NEXT_UNREAD_OK, 1, &one));
  ASSERT_TRUE(reinterpret_cast<const CEPROPVAL*>(one.buffer)[0].wFlags & UDA_PROP_UNREAD);
  UdaFreeRecordMemory(&g_, 0, one.buffer);
  // The rows after it, read ahead with that batch, come whole to plain
  // reads and to batches whose caller does not load values.
  for (size_t i = 2; i < 6; ++i) {
    ASSERT_NE(0u, UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr));
    Record r(g_, h);
    EXPECT_EQ(CanonRow(r.buffer, r.count), plain[i]) << "row " << i;
  }
  std::vector<UdaNextRecord> batch(8);
  const DWORD n = UdaReadNextRecords(h, CEDB_SEEK_CURRENT, 8, batch.data());
  ASSERT_GT(n, 0u);
  for (DWORD i = 0; i < n; ++i) {
    EXPECT_EQ(CanonRow(batch[i].buffer, batch[i].count), plain[6 + i]) << "row " << 6 + i;
    UdaFreeRecordMemory(&g_, 0, batch[i].buffer);
  }
}

TEST_F(UnreadValuesTest, AValueOfAnotherKindFailsItsLoadAsAReadFails) {
  DamageRow12();
  HANDLE h = Open(g_, session_, db_);
  Held held;
  Walk(h, held);
  ASSERT_TRUE(held.Vals(11)[5].wFlags & UDA_PROP_UNREAD);
  SetLastError(0);
  EXPECT_FALSE(UdaLoadRecordFields(&g_, 0, held.rows[11].buffer, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(Canon(held.Vals(11)[5]), "absent");
  EXPECT_EQ(Canon(held.Vals(11)[0]), "i11") << "the row's good values are read";
  // A plain read of the row fails the same way.
  HANDLE p = Open(g_, session_, db_);
  ASSERT_NE(0u, UdaSeekDatabase(p, CEDB_SEEK_CEOID, held.rows[11].oid, 0, nullptr));
  Record r(g_, p);
  EXPECT_EQ(r.oid, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

// Once callers asked for a column, walks read it with the row: a value of
// another kind there ends the batch on its row with the read's error, as a
// plain read fails; the rows before it hold that column read and the others
// still unread, and the walk goes on past it.
TEST_F(UnreadValuesTest, AValueOfAnotherKindInAColumnWalksReadEndsItsBatch) {
  DamageRow12();
  {
    HANDLE h = Open(g_, session_, db_);
    Held held;
    Walk(h, held);
    ASSERT_TRUE(held.Vals(1)[5].wFlags & UDA_PROP_UNREAD);
    ASSERT_TRUE(UdaLoadRecordFields(&g_, 0, held.rows[1].buffer, 6));
    Close(h);
  }
  // U of row i holds 3 i (none in row 5).
  const auto u = [](size_t i) {
    return i == 5 ? std::string("absent") : "i" + std::to_string(3 * i);
  };
  HANDLE h = Open(g_, session_, db_);
  ASSERT_NE(0u, UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
  Held met;
  met.g = g_;
  // Row 0 stands where the walk starts; row 11 is the damaged one.
  met.rows.push_back({});
  std::vector<UdaNextRecord> batch(64);
  while (met.rows.size() < 12) {
    const DWORD n = UdaReadNextRecords(h, CEDB_SEEK_CURRENT | UDA_NEXT_UNREAD_OK, 64, batch.data());
    ASSERT_NE(n, static_cast<DWORD>(-1));
    ASSERT_NE(n, 0u);
    met.rows.insert(met.rows.end(), batch.begin(), batch.begin() + n);
  }
  ASSERT_EQ(met.rows.size(), 12u) << "the batch ends on the damaged row";
  for (size_t i = 1; i < 11; ++i) {
    ASSERT_EQ(met.rows[i].error, 0u) << "row " << i;
    EXPECT_EQ(Canon(met.Vals(i)[5]), u(i)) << "row " << i;
    EXPECT_TRUE(met.Vals(i)[0].wFlags & UDA_PROP_UNREAD) << "row " << i;
  }
  EXPECT_EQ(met.rows[11].buffer, nullptr);
  EXPECT_EQ(met.rows[11].error, static_cast<DWORD>(ERROR_INVALID_DATA));
  {
    Record there(g_, h);
    EXPECT_EQ(there.oid, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  }
  const DWORD n = UdaReadNextRecords(h, CEDB_SEEK_CURRENT | UDA_NEXT_UNREAD_OK, 2, batch.data());
  ASSERT_GE(n, 1u);
  met.rows.insert(met.rows.end(), batch.begin(), batch.begin() + n);
  EXPECT_EQ(met.rows[12].error, 0u);
  EXPECT_EQ(Canon(met.Vals(12)[5]), u(12));
}

// A change on one thread fills the buffers another thread holds while that
// thread reads them: a value it sees as read is already whole.
TEST_F(UnreadValuesTest, AHolderOnAnotherThreadSeesFilledValuesWhole) {
  const auto plain = PlainRows();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    HANDLE h = Open(g_, session_, db_);
    HANDLE w = Open(g_, session_, db_);
    Held held;
    Walk(h, held);
    ASSERT_GT(UnreadIn(held), 0u);
    std::atomic<bool> go{false};
    std::vector<std::string> wrong;
    std::thread holder([&] {
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      for (bool left = true; left && std::chrono::steady_clock::now() < until;) {
        left = false;
        for (size_t i = 0; i < held.rows.size(); ++i) {
          auto* vals = reinterpret_cast<CEPROPVAL*>(held.rows[i].buffer);
          for (WORD c = 0; c < held.rows[i].count; ++c) {
            const WORD flags =
                std::atomic_ref<WORD>(vals[c].wFlags).load(std::memory_order_acquire);
            if (flags & UDA_PROP_UNREAD) {
              left = true;
              continue;
            }
            if (Canon(vals[c]) != plain[i][c])
              wrong.push_back(std::to_string(i) + "." + std::to_string(c) + " " + Canon(vals[c]));
          }
        }
      }
    });
    go.store(true, std::memory_order_release);
    CEPROPVAL v = Str(3, u"changed");
    // Row 0 came by a plain read, whole: its change fills the others.
    ASSERT_NE(0u, UdaWriteRecordProps(w, held.rows[0].oid, 1, &v));
    holder.join();
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " values seen before they were whole, first "
                               << (wrong.empty() ? "" : wrong.front());
    EXPECT_EQ(UnreadIn(held), 0u);
    TearDown();
    SetUp();
  }
}

}  // namespace
