// The view library's media list and the photo list model over a real
// media library of photos, with thumbnails from the thumbnail engine.
#include <gtest/gtest.h>

#include <set>

#include "ce/files.h"
#include "photoview/photolistmodel.h"
#include "support/pvfixture.h"

namespace {

// Keeps the list notices as text in the order they came, so a test can compare the whole history.
// Thumbnail indexes go into a set instead: their order does not matter and a repeated one counts
// once.
struct Recorder : IThumbListListener {
  std::vector<std::string> seen;
  std::set<int32_t> thumbs;
  void OnListReset(CMPtrArray*, int32_t n) override {
    seen.push_back("reset " + std::to_string(n));
  }
  void OnItemChanged(CMPtrArray*, int32_t i) override {
    seen.push_back("item " + std::to_string(i));
  }
  void OnThumbnailReady(CMPtrArray*, int32_t i) override { thumbs.insert(i); }
};

// Each test starts with five photos and an open list over them. The list is built on raw pointers
// to the source and the client, so it must be destroyed before both.
class Lists : public pvtest::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    for (int i = 0; i < 5; ++i)
      ids_.push_back(AddPhoto("P" + std::to_string(i) + ".jpg", pvtest::Photo(160, 120, i)));
    source_ =
        std::make_unique<MediaRecordQuerySource>(nullptr, 1, kQueryMedia, 0, nullptr, nullptr, 0);
    list_ = std::make_unique<PvMediaQueryList>(client_.get(), source_.get());
    ASSERT_EQ(list_->Open(), 1);
    ASSERT_EQ(list_->GetCount(), 5);
  }
  void TearDown() override {
    list_.reset();
    source_.reset();
    LibraryTest::TearDown();
  }
  std::vector<int32_t> ids_;
  std::unique_ptr<MediaRecordQuerySource> source_;
  std::unique_ptr<PvMediaQueryList> list_;
};

// The second argument says how the first is read: 0 for a row index, 1 for a record id.
TEST_F(Lists, ItemTextsNamesAndIndexesOfIds) {
  WCHAR text[260];
  ASSERT_EQ(list_->GetItemText(0, 0, text, 260), 1);
  const std::u16string first(text);
  EXPECT_EQ(first.rfind(u"\\hdd\\dcim\\p", 0), 0u) << ce::to_utf8(first);
  // A buffer no longer than the path is left as it was.
  WCHAR small[10] = {u'k', 0};
  // The prefix checked above is eleven characters long, so ten places cannot hold the path.
  EXPECT_EQ(list_->GetItemText(0, 0, small, 10), 0);
  EXPECT_EQ(small[0], u'k');
  EXPECT_EQ(list_->GetItemText(5, 0, text, 260), 0);
  const int32_t id = list_->GetItemId(2);
  EXPECT_EQ(list_->GetIndexOfId(id), 2);
  EXPECT_EQ(list_->GetIndexOfId(987654), -1);
  ASSERT_EQ(list_->GetItemName(id, 1, text, 260), 1);
  EXPECT_EQ(std::u16string(text).rfind(u"P", 0), 0u);
}

TEST_F(Lists, MarksAndTheCurrentItem) {
  // Junk rather than null, so the null checked below must have been written by the call.
  int32_t* marked = reinterpret_cast<int32_t*>(1);
  EXPECT_EQ(list_->GetMarkedIndexes(&marked), 0);
  EXPECT_EQ(marked, nullptr);  // nothing allocated without marks
  EXPECT_EQ(list_->SetMark(1, 0, 1), 0);
  EXPECT_EQ(list_->SetMark(list_->GetItemId(3), 1, 1), 0);
  EXPECT_EQ(list_->SetMark(987654, 1, 1), -1);
  EXPECT_EQ(list_->GetMark(1, 0), 1);
  EXPECT_EQ(list_->GetMark(987654, 1), 0);
  EXPECT_EQ(list_->GetMarkCount(), 2);
  ASSERT_EQ(list_->GetMarkedIndexes(&marked), 2);
  // One mark was set by index and one by id, and the array holds row indexes for both. Comparing
  // as a set leaves their order open; the caller then frees the array.
  EXPECT_EQ(std::set<int32_t>(marked, marked + 2), (std::set<int32_t>{1, 3}));
  SysMemFree(nullptr, marked);
  list_->SetAllMarks(1);
  EXPECT_EQ(list_->GetMarkCount(), 5);
  list_->SetAllMarks(0);
  EXPECT_EQ(list_->GetMarkCount(), 0);
}

// The current item is kept as a row index, so removing a row above it must shift it: with row 3
// current and row 0 deleted, the same record sits in row 2. The id read before the deletion shows
// that the record is still the same.
TEST_F(Lists, DeletingAnotherItemKeepsTheCurrentRecord) {
  typedef int32_t (*SetCurrentFn)(void*, intptr_t, int32_t);
  ASSERT_EQ(SysCompEntry<SetCurrentFn>(lib_, kMediaLibResultSetCurrent)(lib_, list_->Result(), 3),
            0);
  const int32_t currentId = list_->GetItemId(3);
  ASSERT_EQ(list_->GetCurrent(), 3);
  EXPECT_EQ(list_->DeleteItem(0, 0), 1);
  EXPECT_EQ(list_->GetIndexOfId(list_->GetItemId(list_->GetCurrent())), list_->GetCurrent());
  EXPECT_EQ(list_->GetItemId(list_->GetCurrent()), currentId);
}

// Adding the listener brings the first "reset 5". A change while the list is disabled is only
// noted as pending; enabling delivers it as one more reset and clears it.
TEST_F(Lists, DisabledListsHoldChangesBackUntilEnabled) {
  Recorder r;
  PhotoListModel model(nullptr, list_.get());
  model.AddListener(&r);
  list_->Enable(1);  // nothing pending: nothing happens
  list_->Enable(0);
  list_->OnChange(client_.get(), list_->Result(), 1);
  EXPECT_EQ(list_->Pending(), 1);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"reset 5"}));
  list_->Enable(1);
  EXPECT_EQ(list_->Pending(), 0);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"reset 5", "reset 5"}));
}

// No Harbour.jpg exists on the disk and the call still succeeds, so it stores the new path without
// looking for the file. The name is the file part of the path without its extension.
TEST_F(Lists, RenamingStoresPathAndNameAndTellsTheListeners) {
  Recorder r;
  PhotoListModel model(nullptr, list_.get());
  model.AddListener(&r);
  const int32_t id = list_->GetItemId(1);
  ASSERT_EQ(list_->SetItemFileName(1, 0, u"\\HDD\\DCIM\\Harbour.jpg"), 1);
  EXPECT_EQ(r.seen.back(), "item 1");
  WCHAR name[260];
  ASSERT_EQ(list_->GetItemName(id, 1, name, 260), 1);
  EXPECT_EQ(std::u16string(name), u"Harbour");
  EXPECT_EQ(list_->SetItemFileName(987654, 1, u"\\x.jpg"), 0);
  // A path the library cannot store (a full disk) is no rename: the caller
  // moves the file back.
  ce::fail_file_writes_from(1);
  const int32_t stored = source_->SetFile(lib_, u"\\HDD\\DCIM\\Full.jpg", list_->GetItemId(0));
  // Writes are let through again before the check, so nothing after it runs with a failing disk.
  ce::fail_file_writes_from(0);
  EXPECT_EQ(stored, 0);
}

TEST_F(Lists, DateGroupSourceReadsNothingBeforeItsListOpens) {
  PhotoDateQuerySource days(nullptr, 3, 1, 2000, 2030, 1, 12, 1, 31);
  WCHAR text[64];
  EXPECT_EQ(days.GetValue(lib_, 1, 0xDC44, text, sizeof text), 0);
  const auto* spec = reinterpret_cast<const MediaQuerySpec*>(days.BuildQuery());
  ASSERT_NE(spec, nullptr);
  // The size is worked out from the query type. The 3 given to the constructor comes out as the
  // depth below.
  EXPECT_EQ(spec->size, MediaQuerySpecSize(kQueryDateGroups));
  EXPECT_EQ(spec->queryType, kQueryDateGroups);
  EXPECT_EQ(spec->sortCode, 2);
  EXPECT_EQ(spec->tail.date.depth, 3);
  EXPECT_EQ(reinterpret_cast<const void*>(days.BuildQuery()), spec);  // built once
}

// The model keeps its checks as the list's marks, so setting one is seen through the other. Row 9
// does not exist, and checking it leaves the count at 1.
TEST_F(Lists, PhotoModelTextsChecksAndPaths) {
  PhotoListModel model(nullptr, list_.get());
  EXPECT_EQ(model.GetCount(), 5);
  model.SetCheck(2, 1);
  model.SetCheck(9, 1);
  EXPECT_EQ(model.GetCheck(2), 1);
  EXPECT_EQ(list_->GetMarkCount(), 1);
  model.SetAllChecks();
  EXPECT_EQ(list_->GetMarkCount(), 5);
  model.ClearChecks();
  EXPECT_EQ(list_->GetMarkCount(), 0);
  EXPECT_EQ(model.GetItemType(0), kThumbItemImage);

  WCHAR text[128];
  model.GetItemText(0, text, 128);
  const std::string t = ce::to_utf8(text);
  EXPECT_EQ(t.rfind("P", 0), 0u) << t;
  EXPECT_NE(t.find('\n'), std::string::npos) << t;
  WCHAR one[1] = {u'z'};
  model.GetItemText(0, one, 1);
  EXPECT_EQ(one[0], u'z');  // a size of 1 writes nothing

  // A deleted file: empty path, type 0.
  WCHAR path[260];
  ASSERT_EQ(list_->GetItemText(4, 0, path, 260), 1);
  const std::string gone = ce::to_utf8(std::u16string(path).substr(10));  // after "\\hdd\\dcim\\"
  for (const auto& f : std::filesystem::directory_iterator(root_->path() / "HDD" / "DCIM")) {
    std::string n = f.path().filename().string();
    // The library's path is in lower case while the disk keeps the file's own case, so the name is
    // folded before comparing. The cast is needed because tolower is undefined for a negative
    // char.
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (n == gone) std::filesystem::remove(f.path());
  }
  // A return of 1 does not prove that there is a path; a caller has to look at the first character
  // too.
  EXPECT_EQ(model.GetItemPath(4, path, 260), 1);
  EXPECT_EQ(path[0], 0);
  EXPECT_EQ(model.GetItemType(4), kThumbItemOther);
  EXPECT_EQ(model.GetItemPath(0, path, 0), 2);
  model.SetActive(0, 0);
  EXPECT_EQ(model.GetItemPath(0, path, 260), 1);
}

// The engine's range as the model sets it.
TEST_F(Lists, PrefetchRangesAreClampedToTheList) {
  ThumbEngineClient engine(manager_);
  ASSERT_EQ(engine.Setup(kPvThumbFormat, kPvThumbWidth, kPvThumbHeight), 1);
  EXPECT_EQ(engine.Setup(kPvThumbFormat, kPvThumbWidth, kPvThumbHeight), 1);  // already there
  PhotoListModel model(&engine, list_.get());
  // The component record: its table, its manager, then the engine.
  struct Record {
    const SysEntry* entries;
    SysCompMgr* manager;
    CTEngine* engine;
  };
  CTEngine* e = static_cast<Record*>(engine.Engine())->engine;
  // Ends in reverse order are swapped and then cut to rows 0 to 4: 7 and 2 become 2 to 7, then 2
  // to 4, while -3 and 1 become 0 to 1.
  struct Row {
    int a, b, first, last;
  } rows[] = {{7, 2, 2, 4}, {-3, 1, 0, 1}, {3, 3, 3, 3}, {0, 99, 0, 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.a) + "," + std::to_string(r.b));
    model.PrefetchThumbnails(r.a, r.b);
    EXPECT_EQ(e->settings.First(), r.first);
    EXPECT_EQ(e->settings.Last(), r.last);
  }
}

TEST_F(Lists, ThumbnailsArriveThroughTheEngineAndTheListeners) {
  ThumbEngineClient engine(manager_);
  ASSERT_EQ(engine.Setup(kPvThumbFormat, kPvThumbWidth, kPvThumbHeight), 1);
  PhotoListModel model(&engine, list_.get());
  Recorder r;
  model.AddListener(&r);
  EXPECT_EQ(model.GetThumbnail(0, nullptr), nullptr);  // not made yet
  model.PrefetchThumbnails(0, 4);
  // The notices come in while messages are pumped. Waiting for five different indexes is not
  // misled by a repeated one.
  ASSERT_TRUE(pvtest::PumpUntil([&] { return r.thumbs.size() == 5; }));
  int32_t size[2] = {};
  ImageFrame* thumb = model.GetThumbnail(3, size);
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->format, kPvThumbFormat);
  EXPECT_LE(thumb->width, kPvThumbWidth);
  EXPECT_LE(thumb->height, kPvThumbHeight);
  model.ReleaseThumbnail(3);
  EXPECT_EQ(model.GetThumbnail(9, nullptr), nullptr);
  // The first release returns 0; the second finds nothing left and returns 1. After that even row
  // 3, which had a thumbnail, gives null.
  EXPECT_EQ(engine.Release(), 0);
  EXPECT_EQ(engine.Release(), 1);
  EXPECT_EQ(model.GetThumbnail(3, nullptr), nullptr);
}

TEST(ThumbEngineClientSetup, RefusesMissingManagerAndSizes) {
  ThumbEngineClient none(nullptr);
  EXPECT_EQ(none.Setup(kPvThumbFormat, 95, 62), 0);
  SysCompMgr* m = nullptr;
  ASSERT_EQ(SysCompMgrCreate(nullptr, &m), 0);
  {
    // The inner scope destroys the client before the manager it was given.
    ThumbEngineClient c(m);
    EXPECT_EQ(c.Setup(kPvThumbFormat, 0, 62), 0);
    EXPECT_EQ(c.Setup(kPvThumbFormat, 95, 62), 0);  // no engine class on this manager
    EXPECT_EQ(c.Engine(), nullptr);
  }
  SysCompMgrDestroy(m);
}

}  // namespace
