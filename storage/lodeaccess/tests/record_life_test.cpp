// Record buffers that a read hands out belong to the caller until freed:
// they outlive the handle's next seek and its close.
#include "uda_test_util.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace udatest;

namespace {

std::u16string RowName(LONG i) { return u"row" + ce::from_utf8(std::to_string(i)); }

class RecordLifeTest : public VolumeTest {
 protected:
  // A session and a handle on a new table of `rows` rows ("row<i>", i).
  HANDLE NamedRows(int32_t rows) {
    g_ = Mount("v.vol");
    const CEOID db = CreateDb(&g_, u"F", {{u"Name", CEVT_LPWSTR}, {u"N", CEVT_I4}});
    HANDLE s = Keep(UdaCreateSession(&g_));
    HANDLE h = Open(g_, s, db);
    EXPECT_TRUE(UdaBeginTransaction(s, 0));
    for (int32_t i = 0; i < rows; ++i) {
      const std::u16string name = RowName(i);
      CEPROPVAL v[2] = {Str(1, name.c_str()), I4(2, i)};
      EXPECT_NE(0u, UdaWriteRecordProps(h, 0, 2, v));
    }
    EXPECT_TRUE(UdaEndTransaction(s, TRUE));
    return h;
  }
  CEGUID g_{};
};

TEST_F(RecordLifeTest, AReadBufferOutlivesSeeksAndTheCloseOfItsHandle) {
  CEGUID g = Mount("v.vol");
  CEOID db = CreateDb(&g, u"F", {{u"Name", CEVT_LPWSTR}, {u"N", CEVT_I4}});
  HANDLE s = Keep(UdaCreateSession(&g));
  CEOID byName = 0;
  HANDLE h = UdaOpenDatabase(s, &g, &byName, u"F", nullptr, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(db, byName) << "opening by name writes the identifier back";
  CEPROPVAL v[2] = {Str(1, u"abc"), I4(2, 1)};
  CEOID first = UdaWriteRecordProps(h, 0, 2, v);
  v[0] = Str(1, u"second");
  CEOID second = UdaWriteRecordProps(h, 0, 2, v);
  ASSERT_TRUE(first && second);

  ASSERT_EQ(first, UdaSeekDatabase(h, CEDB_SEEK_CEOID, first, 0, nullptr));
  LPBYTE buf = nullptr;
  DWORD size = 0;
  WORD count = 0;
  ASSERT_EQ(first, UdaReadRecord(h, 0, &count, nullptr, &buf, &size, nullptr));
  const auto* vals = reinterpret_cast<const CEPROPVAL*>(buf);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(vals[0].val.lpwstr) % 2)
      << "strings are 2-byte aligned";
  ASSERT_EQ(second, UdaSeekDatabase(h, CEDB_SEEK_CEOID, second, 0, nullptr));
  EXPECT_EQ(u"abc", std::u16string(vals[0].val.lpwstr));
  EXPECT_TRUE(UdaCloseHandle(h));
  EXPECT_EQ(u"abc", std::u16string(vals[0].val.lpwstr));
  EXPECT_EQ(1, vals[1].val.lVal);
  EXPECT_TRUE(UdaFreeRecordMemory(&g, 0, buf));
}

// Many buffers held at once and given back in a scattered order: each
// keeps its row until freed, is freed once, and an address never handed
// out (or one inside a buffer) is refused.
TEST_F(RecordLifeTest, BuffersHeldTogetherAreFreedEachOnceInAnyOrder) {
  constexpr int32_t kRows = 300;
  HANDLE h = NamedRows(kRows);
  CEGUID& g = g_;
  std::vector<LPBYTE> held;
  for (CEOID oid = UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr); oid;
       oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr)) {
    LPBYTE buf = nullptr;
    DWORD size = 0;
    WORD count = 0;
    ASSERT_EQ(oid, UdaReadRecord(h, 0, &count, nullptr, &buf, &size, nullptr));
    held.push_back(buf);
  }
  ASSERT_EQ(held.size(), static_cast<size_t>(kRows));
  std::vector<int32_t> order;
  for (int32_t i = 0; i < kRows; ++i) order.push_back((i * 7919) % kRows);
  for (size_t k = 0; k < order.size(); ++k) {
    const int32_t i = order[k];
    const auto* vals = reinterpret_cast<const CEPROPVAL*>(held[static_cast<size_t>(i)]);
    ASSERT_EQ(i, vals[1].val.lVal);
    ASSERT_EQ(RowName(i), std::u16string(vals[0].val.lpwstr));
    EXPECT_FALSE(UdaFreeRecordMemory(&g, 0, held[static_cast<size_t>(i)] + 8));
    ASSERT_TRUE(UdaFreeRecordMemory(&g, 0, held[static_cast<size_t>(i)])) << "buffer " << i;
  }
  for (LPBYTE b : held) EXPECT_FALSE(UdaFreeRecordMemory(&g, 0, b));
}

// A walk frees each row's buffer before it reads the next, so buffers come
// back and go out again: rows whose texts grow past the last row's room and
// shrink again read right, and a buffer still held keeps its row while the
// next ones are read and freed.
TEST_F(RecordLifeTest, BuffersGivenBackAndReadAgainHoldEachRowWhateverItsSize) {
  CEGUID g = Mount("v.vol");
  const CEOID db = CreateDb(&g, u"F", {{u"Name", CEVT_LPWSTR}, {u"N", CEVT_I4}});
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = Open(g, s, db);
  const size_t lengths[] = {3, 0, 400, 2, 9000, 1, 30000, 5, 64, 65};
  auto nameOf = [](size_t i, size_t length) {
    return std::u16string(length, static_cast<char16_t>(u'a' + i));
  };
  ASSERT_TRUE(UdaBeginTransaction(s, 0));
  for (size_t i = 0; i < std::size(lengths); ++i) {
    const std::u16string name = nameOf(i, lengths[i]);
    CEPROPVAL v[2] = {Str(1, name.c_str()), I4(2, static_cast<LONG>(i))};
    ASSERT_NE(0u, UdaWriteRecordProps(h, 0, 2, v));
  }
  ASSERT_TRUE(UdaEndTransaction(s, TRUE));
  for (int pass = 0; pass < 2; ++pass) {
    LPBYTE held = nullptr;
    size_t row = 0;
    for (CEOID oid = UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr); oid;
         oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr), ++row) {
      ASSERT_LT(row, std::size(lengths));
      LPBYTE buf = nullptr;
      DWORD size = 0;
      WORD count = 0;
      ASSERT_EQ(oid, UdaReadRecord(h, 0, &count, nullptr, &buf, &size, nullptr));
      const auto* vals = reinterpret_cast<const CEPROPVAL*>(buf);
      ASSERT_EQ(2, count);
      EXPECT_EQ(static_cast<LONG>(row), vals[1].val.lVal);
      EXPECT_EQ(nameOf(row, lengths[row]), std::u16string(vals[0].val.lpwstr)) << "row " << row;
      // The second pass keeps row 2 while the rows after it come and go.
      if (pass == 1 && row == 2) {
        held = buf;
        continue;
      }
      ASSERT_TRUE(UdaFreeRecordMemory(&g, 0, buf));
      if (held) {
        const auto* kept = reinterpret_cast<const CEPROPVAL*>(held);
        EXPECT_EQ(2, kept[1].val.lVal);
        EXPECT_EQ(nameOf(2, lengths[2]), std::u16string(kept[0].val.lpwstr));
      }
    }
    EXPECT_EQ(std::size(lengths), row);
    if (held) {
      EXPECT_TRUE(UdaFreeRecordMemory(&g, 0, held));
    }
  }
}

// Buffers are given back on other threads while the reading thread goes on
// reading (and so lending buffers again): each row keeps its values until
// its free, every free succeeds once, and none is lent after the last. The
// freers give back one buffer a call, or several in one call while the
// reader takes its rows in batches (the lent table's lock is then taken
// once for several buffers, their blocks freed outside it).
TEST_F(RecordLifeTest, BuffersFreedOnOtherThreadsWhileReadsGoOnAreEachFreedOnce) {
  constexpr int32_t kRows = 200;
  constexpr int kPasses = 10;
  HANDLE h = NamedRows(kRows);
  CEGUID& g = g_;
  ASSERT_FALSE(HasFailure());

  for (const size_t most : {size_t{1}, size_t{24}}) {
    SCOPED_TRACE(most == 1 ? "one at a time" : "together");
    std::mutex lock;
    std::condition_variable ready;
    std::deque<LPBYTE> queue;
    bool done = false;
    std::vector<LPBYTE> freed[3];
    int wrong[3] = {0, 0, 0}, refused[3] = {0, 0, 0};
    std::vector<std::thread> freers;
    for (int t = 0; t < 3; ++t)
      freers.emplace_back([&, t] {
        std::vector<LPBYTE> take;
        for (;;) {
          std::unique_lock<std::mutex> hold(lock);
          ready.wait(hold, [&] { return done || !queue.empty(); });
          if (queue.empty()) return;
          take.clear();
          while (!queue.empty() && take.size() < most) {
            take.push_back(queue.front());
            queue.pop_front();
          }
          hold.unlock();
          for (LPBYTE buf : take) {
            const auto* vals = reinterpret_cast<const CEPROPVAL*>(buf);
            if (std::u16string(vals[0].val.lpwstr) != RowName(vals[1].val.lVal)) ++wrong[t];
          }
          if (most == 1) {
            if (!UdaFreeRecordMemory(&g, 0, take[0])) ++refused[t];
          } else if (!UdaFreeRecordMemories(&g, 0, reinterpret_cast<void* const*>(take.data()),
                                            static_cast<DWORD>(take.size()))) {
            ++refused[t];
          }
          freed[t].insert(freed[t].end(), take.begin(), take.end());
        }
      });
    int read = 0;
    auto hand = [&](LPBYTE buf) {
      ++read;
      std::lock_guard<std::mutex> hold(lock);
      queue.push_back(buf);
      ready.notify_one();
    };
    for (int pass = 0; pass < kPasses; ++pass) {
      CEOID oid = UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr);
      if (!oid) break;
      LPBYTE buf = nullptr;
      DWORD size = 0;
      WORD count = 0;
      if (UdaReadRecord(h, 0, &count, nullptr, &buf, &size, nullptr) != oid) break;
      hand(buf);
      if (most == 1) {
        while ((oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr)) != 0) {
          buf = nullptr;
          if (UdaReadRecord(h, 0, &count, nullptr, &buf, &size, nullptr) != oid) break;
          hand(buf);
        }
        continue;
      }
      UdaNextRecord batch[32];
      for (DWORD n; (n = UdaReadNextRecords(h, CEDB_SEEK_CURRENT, 32, batch)) != 0;)
        for (DWORD i = 0; i < n && n <= 32; ++i)
          if (batch[i].buffer) hand(batch[i].buffer);
    }
    {
      std::lock_guard<std::mutex> hold(lock);
      done = true;
    }
    ready.notify_all();
    for (std::thread& t : freers) t.join();
    EXPECT_EQ(kRows * kPasses, read);
    size_t total = 0;
    for (int t = 0; t < 3; ++t) {
      EXPECT_EQ(0, wrong[t]) << "rows changed before their free, thread " << t;
      EXPECT_EQ(0, refused[t]) << "frees refused, thread " << t;
      total += freed[t].size();
    }
    EXPECT_EQ(static_cast<size_t>(read), total);
    // Every buffer lent was given back, so none is lent now.
    for (const auto& list : freed)
      for (LPBYTE b : list) ASSERT_FALSE(UdaFreeRecordMemory(&g, 0, b));
  }
}

}  // namespace
