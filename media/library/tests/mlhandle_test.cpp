// Result handles over a small table list of folder rows.
#include "mlhandle.h"

#include <string>
#include <vector>

#include "mltestsupport.h"

namespace {

// The folder names of ORVIK_FOLDER in Id order.
class FolderNames : public CMediaLibTable {
 public:
  using CMediaLibTable::CMediaLibTable;
  // Closing first makes a reload replace the items instead of adding to them. A failed Prepare
  // returns with the list empty.
  int32_t Load() override {
    Close();
    sqlite3_stmt* statement = nullptr;
    const int32_t rc =
        Prepare(Format(u"SELECT Id, FolderName FROM ORVIK_FOLDER ORDER BY Id"), &statement);
    if (rc != kSqlOk) return rc;
    while (Step(statement) == kSqlRow)
      AppendItem(ColumnInt(statement, 0), ColumnText(statement, 1));
    Finalize(statement);
    return kSqlOk;
  }
  // Removes the database row alone; other lists that have loaded the item keep it until they load
  // again.
  int32_t DeleteItem(int32_t id, int32_t) override {
    return Exec(Format(u"DELETE FROM ORVIK_FOLDER WHERE Id = %d", id));
  }
};

class FolderHandle : public CMediaLibHandle {
 public:
  explicit FolderHandle(MediaLibState* lib) : CMediaLibHandle(lib) {
    // The table is what the handle's calls work on. A handle without one answers kListBadArg, as
    // the bare handle in a later test does.
    m_table = new FolderNames(lib);
  }
};

class MediaHandleTest : public mltest::MediaLibFixture {
 protected:
  void SetUp() override {
    MediaLibFixture::SetUp();
    ASSERT_EQ(Start(), kSysOk);
    state_ = State();
  }
  // The name is bound to the placeholder, so quotes need no escaping and a name of 301 characters
  // goes in whole.
  void AddFolders(const std::vector<std::u16string>& names) {
    CMediaLibTable t(state_);
    for (const std::u16string& name : names) {
      const WCHAR* texts[] = {name.c_str()};
      ASSERT_EQ(t.Exec(t.Format(u"INSERT INTO ORVIK_FOLDER (FolderName,InsertDate) VALUES "
                                u"(?,'2026-01-01 00:00:00')"),
                       texts, 1),
                kSqlOk);
    }
  }
  // The record starts with four bytes before the text. A failed GetItem shows as "?", which no
  // test uses as a name.
  static std::u16string Text(const CMediaLibHandle& h, int32_t index) {
    uint8_t record[kItemRecordBytes];
    if (h.GetItem(index, record) != kSqlOk) return u"?";
    return std::u16string(reinterpret_cast<const char16_t*>(record + 4));
  }

  MediaLibState* state_ = nullptr;
};

TEST_F(MediaHandleTest, MarksCurrentAndOrder) {
  AddFolders({u"A", u"B", u"C", u"D"});
  FolderHandle h(state_);
  MediaQuerySpec query{};
  query.queryType = kQueryFolders;
  ASSERT_EQ(h.Open(&query), kSqlOk);
  int32_t n = 0;
  ASSERT_EQ(h.GetCount(&n), kSqlOk);
  EXPECT_EQ(n, 4);

  EXPECT_EQ(h.SetSelected(1, 1), kSqlOk);
  EXPECT_EQ(h.SetSelected(1, 1), kListBadArg);  // already marked
  EXPECT_EQ(h.SetSelected(2, 0), kListBadArg);  // already clear
  EXPECT_EQ(h.SetSelected(3, 7), kListBadArg);  // any other value clears
  EXPECT_EQ(h.SetSelected(3, 1), kSqlOk);
  EXPECT_EQ(h.GetSelectedCount(&n), kSqlOk);
  EXPECT_EQ(n, 2);
  int32_t list[2] = {-1, -1};
  // Two items are marked and there is room for one, so the call fails and leaves the buffer
  // untouched.
  EXPECT_EQ(h.GetSelectedList(list, 1), kListTooSmall);
  EXPECT_EQ(list[0], -1);
  EXPECT_EQ(h.GetSelectedList(list, 2), kSqlOk);
  // Marks at positions 1 and 3 read as 13, which checks both values and their order.
  EXPECT_EQ(list[0] * 10 + list[1], 13);

  // A is taken out and ends up at position 2, so ABCD becomes BCAD. The target must be an existing
  // position, so 4 is refused below.
  EXPECT_EQ(h.MoveItem(0, 2), kSqlOk);
  EXPECT_EQ(Text(h, 0) + Text(h, 1) + Text(h, 2) + Text(h, 3), u"BCAD");
  EXPECT_EQ(h.Table()->orderChanged, 1);
  EXPECT_EQ(h.MoveItem(0, 4), kListBadArg);
  int32_t index = -1;
  EXPECT_EQ(h.FindIndex(h.GetIdAt(2), &index), kSqlOk);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(h.FindIndex(99, &index), kListBadArg);
  EXPECT_EQ(h.GetIdAt(4), -1);

  // The current index beyond the last item is lowered and kept.
  EXPECT_EQ(h.SetCurrent(4), kListBadArg);
  EXPECT_EQ(h.SetCurrent(3), kSqlOk);
  // Closing the table does not reset the current index, which is still 3 when two new items
  // arrive. Asking for it lowers it to 1, the last position.
  h.Table()->Close();
  h.Table()->AppendItem(1, u"x");
  h.Table()->AppendItem(2, u"y");
  EXPECT_EQ(h.GetCurrent(&index), kSqlOk);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(h.Table()->currentIndex, 1);
  EXPECT_EQ(h.SetCurrent(-3), kSqlOk);  // below the count: taken as it is
  EXPECT_EQ(h.GetCurrent(&index), kSqlOk);
  EXPECT_EQ(index, -3);
}

TEST_F(MediaHandleTest, HandlesKeepTheirOwnListsAndQueries) {
  AddFolders({u"\\one", u"\\" + std::u16string(300, u'l')});
  std::u16string prefix = u"pre";
  // The query is on the heap so that it can be deleted while both handles are still open.
  auto* query = new MediaQuerySpec{};
  query->queryType = kQueryFolders;
  query->sortCode = 7;
  query->namePrefix = prefix.c_str();
  FolderHandle first(state_), second(state_);
  ASSERT_EQ(first.Open(query), kSqlOk);
  ASSERT_EQ(second.Open(query), kSqlOk);
  // Changing the text as well shows that the prefix itself was copied, not just the pointer to it.
  prefix = u"changed";
  delete query;  // the handles keep copies
  EXPECT_EQ(std::u16string(first.Query()->namePrefix), u"pre");
  EXPECT_EQ(first.Query()->sortCode, 7);

  // Each handle has its own table, so the deletion through the first is not seen by the second.
  ASSERT_EQ(first.DeleteItem(first.GetIdAt(0), 0), kSqlOk);
  int32_t n = 0;
  second.GetCount(&n);
  EXPECT_EQ(n, 2);  // until loaded again
  MediaQuerySpec again{};
  again.queryType = kQueryFolders;
  // Requery replaces the whole kept query, so the null prefix here drops the earlier "pre".
  ASSERT_EQ(second.Requery(&again), kSqlOk);
  second.GetCount(&n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(second.Query()->namePrefix, nullptr);

  // A text longer than the record keeps 259 characters and its terminator.
  EXPECT_EQ(Text(second, 0), u"\\" + std::u16string(258, u'l'));

  CMediaLibHandle bare(state_);
  EXPECT_EQ(bare.GetCount(&n), kListBadArg);
  EXPECT_EQ(bare.GetIdAt(0), -1);
  EXPECT_EQ(bare.Requery(&again), kListBadArg);
  EXPECT_EQ(bare.DeleteItem(1, 0), kListBadArg);
}

TEST(MediaLibValue, BufferTooSmallAnswersTheRoomNeeded) {
  const char16_t value[] = u"abc";
  char16_t buffer[8];
  int32_t size = 4;
  // The value has 8 bytes with its terminator and the room is 4, so the size comes back as 8.
  EXPECT_EQ(CMediaLibTable::PutValue(value, 8, buffer, &size), kListUnsupported);
  EXPECT_EQ(size, 8);
  // The size has to be set again, because the failed call overwrote it.
  size = sizeof buffer;
  EXPECT_EQ(CMediaLibTable::PutValue(value, 6, buffer, &size), kSqlOk);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(std::u16string(buffer), u"abc");  // the cleared buffer ends it
}

// A table list's search by id gives what a plain search of its items gives
// while items are appended, removed, moved, swapped and cleared between
// bursts of searches (ids listed twice find their first item).
TEST(MediaLibTableSearch, ByIdAsAPlainSearchWhileItemsChange) {
  class Items : public CMediaLibTable {
   public:
    Items() : CMediaLibTable(nullptr) {}
    using CMediaLibTable::FreeItem;
  } t;
  // The reference answer: a walk from the front, so an id listed twice gives its first position.
  auto plain = [&](int32_t id) {
    for (int32_t i = 0; i < t.Count(); ++i)
      if (t.Item(i)->id == id) return i;
    return -1;
  };
  // Makes 47 searches per round. Ids in the list lie between 0 and 44, so -1 and 45 are certain
  // misses.
  auto check = [&](int step) {
    // More searches than a changed list gets before it is indexed.
    for (int32_t id = -1; id <= 45; ++id) {
      int32_t at = -7;
      MediaLibItem* item = t.FindItem(id, &at);
      const int32_t want = plain(id);
      ASSERT_EQ(item ? at : -1, want) << "step " << step << " id " << id;
      ASSERT_EQ(item, want >= 0 ? t.Item(want) : nullptr);
    }
  };
  uint32_t seed = 7;
  // A fixed seed repeats the same run each time. The low 8 bits are dropped because they repeat
  // quickly in this kind of generator.
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return int32_t((seed >> 8) % n);
  };
  // The remainder makes ids 1 to 5 appear twice among the 30 items, so duplicates are present from
  // the start.
  for (int32_t id = 1; id <= 30; ++id) ASSERT_NE(t.AppendItem(id % 25, nullptr), nullptr);
  for (int step = 0; step < 200; ++step) {
    check(step);
    // An ASSERT inside the lambda leaves only the lambda, so the loop has to look for the failure
    // itself.
    if (::testing::Test::HasFatalFailure()) return;
    const int32_t n = t.Count();
    switch (next(6)) {
      case 0: ASSERT_NE(t.AppendItem(next(45), nullptr), nullptr); break;
      case 1:
        if (n > 0) {
          const int32_t at = next(uint32_t(n));
          // The item is freed while its position still names it; after RemoveAt that position
          // belongs to the next one.
          t.FreeItem(t.Item(at));
          t.m_items.RemoveAt(at);
        }
        break;
      case 2:
        if (n > 1) t.m_items.Move(next(uint32_t(n)), next(uint32_t(n)));
        break;
      case 3:
        if (n > 1) t.m_items.Swap(next(uint32_t(n)), next(uint32_t(n)));
        break;
      case 4:
        if (MediaLibItem* item = t.AppendItem(next(45), nullptr)) {
          t.m_items.RemoveAt(t.Count() - 1);
          // The count has already dropped by one here, so adding 1 lets the item go back to the
          // very end as well.
          t.m_items.InsertAt(next(uint32_t(t.Count() + 1)), item);
        }
        break;
      default:
        // The list is cleared in about one step of 48, which leaves it time to grow between
        // clearings.
        if (next(8) == 0) t.Close();
        break;
    }
  }
}

}  // namespace
