// Folder trees added breadth first, change codes of path events, and
// what the folder handle reports.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "mlcore.h"
#include "ce/clock.h"
#include "mlfolders.h"
#include "mlscheduler.h"
#include "mltestsupport.h"

namespace {

using namespace mltest;

// Checks that adding a folder brings in its subfolders, how path events become change codes, and
// what reaches the event callback. Directories are made on disk under the fixture's root, then the
// library is driven through its numbered entries or its default folder handle. Rows are read back
// with the sqlite3 client where it is present. The last tests follow a card through gone, present
// and rescan events, and check that a new card avoids a number already in the folder table.
class MediaFolderTreeTest : public MediaLibFixture {
 protected:
  void SetUp() override {
    MediaLibFixture::SetUp();
    ASSERT_EQ(Start(), kSysOk);
    handle_ = static_cast<CFolderHandle*>(State()->defaultHandle);
  }
  // Makes one level only, so parents must be made before their children. A failed ASSERT leaves
  // just this helper, not the test that called it.
  void Dir(const std::string& path) { ASSERT_EQ(mkdir((root_ + path).c_str(), 0755), 0); }
  CFolderHandle* handle_ = nullptr;
};

TEST_F(MediaFolderTreeTest, TreesSkipHiddenFoldersAndGoDeep) {
  // The directory below .thumbs shows that a hidden folder is left out with everything under it,
  // not merely by its own name.
  for (const char* d : {"/HDD/Music", "/HDD/Music/.thumbs", "/HDD/Music/.thumbs/deep",
                        "/HDD/Music/Rock", "/HDD/Music/Rock/Live", "/HDD/Music/Rock/Live/1999"})
    Dir(d);
  typedef int32_t (*AddTree)(void*, MediaAddFolder*);
  MediaAddFolder record{};
  std::u16string(u"\\HDD\\Music").copy(record.path, 10);
  record.subfolders = 1;
  ASSERT_EQ(SysCompEntry<AddTree>(lib_, 8)(lib_, &record), kSqlOk);
  // The counter stands at 1 although four folder rows were written.
  EXPECT_EQ(handle_->foldersAdded, 1);
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  EXPECT_EQ(Client(db_,
                   "SELECT group_concat(FolderName, '|') FROM (SELECT FolderName FROM "
                   "ORVIK_FOLDER ORDER BY Id)"),
            "\\hdd\\music|\\hdd\\music\\rock|\\hdd\\music\\rock\\live|"
            "\\hdd\\music\\rock\\live\\1999");
}

TEST_F(MediaFolderTreeTest, AKnownFolderStillGetsItsNewSubfolders) {
  Dir("/HDD/Music");
  Dir("/HDD/Music/Rock");
  typedef int32_t (*AddTree)(void*, MediaAddFolder*);
  MediaAddFolder record{};
  std::u16string(u"\\HDD\\Music").copy(record.path, 10);
  record.subfolders = 1;
  ASSERT_EQ(SysCompEntry<AddTree>(lib_, 8)(lib_, &record), kSqlOk);
  // Made after the first add, so only a second walk of the tree can find it.
  Dir("/HDD/Music/Jazz");
  MediaAddFolder again{};
  std::u16string(u"\\HDD\\Music").copy(again.path, 10);
  again.subfolders = 1;
  // The top folder is already listed, which alone would be refused; with subfolders asked for, the
  // call succeeds and adds what is new.
  EXPECT_EQ(SysCompEntry<AddTree>(lib_, 8)(lib_, &again), kSqlOk);
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  EXPECT_EQ(
      Client(db_, "SELECT count(*) FROM ORVIK_FOLDER WHERE FolderName = '\\hdd\\music\\jazz'"),
      "1");
}

TEST_F(MediaFolderTreeTest, FolderPathsAreCutAsGivenNotAsEscaped) {
  // 300 characters, quotes all through: the stored name is the first 259
  // of them, every quote single.
  std::u16string path = u"\\hdd\\";
  while (path.size() < 300) path += u"it's ";
  // The first 259 characters are the 5 of \hdd\, fifty times "it's " and a last "it's", with 51
  // quotes among them. Doubling those for SQL before the cut would push 51 characters out of the
  // stored name.
  path.resize(300);
  typedef int32_t (*AddItemFn)(void*, int32_t, const WCHAR*, int32_t*);
  int32_t id = 0;
  ASSERT_EQ(SysCompEntry<AddItemFn>(lib_, 31)(lib_, kQueryFolders, path.c_str(), &id), kSqlOk);
  EXPECT_GT(id, 0);
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  std::string expected;
  // The path is plain ASCII, so narrowing each character loses nothing.
  for (char16_t c : path.substr(0, 259)) expected += static_cast<char>(c);
  EXPECT_EQ(Client(db_, "SELECT FolderName FROM ORVIK_FOLDER"), expected);
}

TEST_F(MediaFolderTreeTest, ChangeCodesOfPathEvents) {
  Dir("/HDD/Photos");
  struct Case {
    const char16_t* path;
    int32_t event, code;
  };
  // The same event gives different codes by what the path is. Event 2 gives 8 for a card root, 5
  // for an existing folder and 1 for anything else, such as a file that is already gone. For those
  // other paths the code is the event less one, and -1 means that the event has no code for that
  // kind of path.
  const Case cases[] = {
      {u"\\SDMMC", 2, 8},         {u"\\sdmmc", 3, 9},         {u"\\sdmmc", 4, -1},
      {u"\\HDD\\Photos", 2, 5},   {u"\\HDD\\Photos", 3, 6},   {u"\\HDD\\Photos", 5, 7},
      {u"\\HDD\\Photos", 4, -1},  {u"\\HDD\\gone.jpg", 2, 1}, {u"\\HDD\\gone.jpg", 3, 2},
      {u"\\HDD\\gone.jpg", 4, 3}, {u"\\HDD\\gone.jpg", 5, 4}, {u"\\HDD\\gone.jpg", 1, 0},
      {u"\\sdmmc\\a.jpg", 3, 2},  // on the card, not its root
  };
  for (const Case& c : cases)
    EXPECT_EQ(handle_->ClassifyChange(c.path, nullptr, c.event), c.code)
        << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)) << " "
        << c.event;

  std::vector<MediaLibEvent> seen;
  typedef int32_t (*SetCallback)(void*, MediaLibEventCallback, void*);
  // A lambda without captures converts to the plain callback type, so the vector has to travel
  // through the user pointer.
  MediaLibEventCallback record = [](int32_t, const MediaLibEvent* e, void* user) {
    static_cast<std::vector<MediaLibEvent>*>(user)->push_back(*e);
  };
  ASSERT_EQ(SysCompEntry<SetCallback>(lib_, 5)(lib_, record, &seen), kSqlOk);
  handle_->ReportChange(1, 0, 3);
  // This must be an ASSERT, since seen[0] does not exist if no event came.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].reason, 4);
  EXPECT_EQ(seen[0].phase, 3);
}

TEST_F(MediaFolderTreeTest, CardPresentAddsItsTreeAndAsksForAScan) {
  Dir("/SDMMC");
  Dir("/SDMMC/DCIM");
  std::vector<int32_t> seen;
  typedef int32_t (*SetCallback)(void*, MediaLibEventCallback, void*);
  MediaLibEventCallback record = [](int32_t, const MediaLibEvent* e, void* user) {
    // Reason and phase are packed into one number, so reason 4 with phase 3 reads as 43.
    static_cast<std::vector<int32_t>*>(user)->push_back(e->reason * 10 + e->phase);
  };
  ASSERT_EQ(SysCompEntry<SetCallback>(lib_, 5)(lib_, record, &seen), kSqlOk);
  typedef int32_t (*NotifyFn)(void*, const MediaPathChange*);
  auto notify = [&](int32_t event, const char16_t* path) {
    const MediaPathChange change{event, path, nullptr};
    return SysCompEntry<NotifyFn>(lib_, 12)(lib_, &change);
  };
  // The host's start: gone, present, rescan.
  EXPECT_EQ(notify(3, u"\\sdmmc"), kSqlOk);
  EXPECT_EQ(notify(2, u"\\sdmmc"), kSqlOk);
  auto* scheduler = static_cast<CMediaLibScheduler*>(State()->scheduler);
  // The scan was asked for but has not finished, so the scheduler is running and not idle.
  EXPECT_EQ(scheduler->Idle(), 0);
  EXPECT_EQ(scheduler->RunState(), kSchedulerRunning);
  // gone {0,0,3}; present {0,0,2}, then the scan's start
  EXPECT_EQ(seen, (std::vector<int32_t>{43, 42, 41}));
  EXPECT_EQ(notify(1, u"\\sdmmc"), kSqlOk);
  EXPECT_EQ(notify(3, u"\\sdmmc"), kSqlOk);  // gone again: the scan pauses and ends
  EXPECT_EQ(scheduler->RunState(), kSchedulerPaused);
  EXPECT_EQ(seen.back(), 43);
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  // Both rows outlive the card's removal; just their status tells that it is gone.
  EXPECT_EQ(Client(db_,
                   "SELECT group_concat(FolderName || ':' || Status) FROM (SELECT * FROM "
                   "ORVIK_FOLDER ORDER BY Id)"),
            "\\sdmmc:5,\\sdmmc\\dcim:5");
}

TEST_F(MediaFolderTreeTest, ANewCardNeverTakesAKnownIdentity) {
  // The draw is seeded by the clock: the first number it would give is
  // made a known card's.
  ce::VirtualClockScope clock(4242);
  // The seeding and the reduction to 32768 must match the library's own draw. If they differ, the
  // test can still pass without the two numbers ever meeting.
  srand(GetTickCount());
  const int32_t first = rand() % 32768;
  CMediaLibTable t(State());
  // A folder row is enough to make the number taken, even though this card was not mounted in this
  // run.
  ASSERT_EQ(t.Exec(t.Format(u"INSERT INTO ORVIK_FOLDER (StorageId,Status,FolderName,InsertDate) "
                            u"VALUES (%d,4,'\\sdmmc','2026-01-01 00:00:00')",
                            first)),
            kSqlOk);
  Dir("/SDMMC");
  const int32_t id = CardIdOfPath(State(), u"\\sdmmc\\a.jpg");
  EXPECT_GE(id, 2);
  EXPECT_NE(id, first);
}

}  // namespace
