// The media library client's throttle and pass-throughs, and the query
// sources, over the fake media library made by the component manager.
#include "media/medialibclient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/clock.h"
#include "mediatest/fakemedialib.h"

namespace {

using mediatest::FakeMediaLibrary;

// Tests the client's listeners, throttle and library calls, and the query sources, against a fake
// media library. The fixture registers the fake with a component manager, creates it as an
// ordinary component and keeps a second pointer for looking inside it. Events emitted by the fake
// pass through ForwardToClient into OnLibraryEvent and end up in this recorder, which notes the
// tick of each change. Time comes from a virtual clock, so the expected ticks are exact.
struct Recorder : IMediaLibListener {
  std::vector<std::pair<uint32_t, int32_t>> changes;  // (tick, reason)
  std::vector<std::pair<intptr_t, int32_t>> items;
  int32_t records = 0;
  void OnChange(CMediaLibClient*, intptr_t, int32_t reason) override {
    changes.push_back({SysGetTickCount(), reason});
  }
  void OnItem(CMediaLibClient*, intptr_t first, int32_t second) override {
    items.push_back({first, second});
  }
  void OnRecord(CMediaLibClient*, int32_t, const MediaLibEvent*) override { ++records; }
};

// Adapts the library's plain callback to the client: `user` is the client pointer given at
// registration and must outlive the events.
void ForwardToClient(int32_t argument, const MediaLibEvent* event, void* user) {
  static_cast<CMediaLibClient*>(user)->OnLibraryEvent(argument, event);
}

class MediaLibClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SysCompMgrCreate(nullptr, &m_), kSysOk);
    ASSERT_EQ(SysCompMgrRegister(m_, kClassMediaLibrary, 0, 0, 0, FakeMediaLibrary::Create),
              kSysOk);
    ASSERT_EQ(SysCompMgrCreateInstance(m_, kClassMediaLibrary, &lib_), kSysOk);
    ASSERT_EQ(SysCompInit(lib_, nullptr), 0);
    // `lib_` is the component the code under test calls; `fake_` reaches the same library to set
    // up data and inspect it.
    fake_ = FakeMediaLibrary::Of(lib_);
  }
  void TearDown() override {
    // The library is closed before the manager that created it is destroyed.
    SysCompUninit(lib_);
    SysCompMgrDestroy(m_);
  }
  SysCompMgr* m_ = nullptr;
  void* lib_ = nullptr;
  FakeMediaLibrary* fake_ = nullptr;
};

TEST_F(MediaLibClientTest, ChangeReasonsAreForwardedAtTheThrottledRate) {
  // The clock must come before the client, whose constructor reads the tick count. Recorded ticks
  // are therefore 10000 plus the time given to `at`.
  ce::VirtualClockScope clock(10000);
  CMediaLibClient client(lib_);
  auto setCallback = SysCompEntry<MediaLibSetEventCallbackFn>(lib_, kMediaLibSetEventCallback);
  ASSERT_EQ(setCallback(lib_, ForwardToClient, &client), 0);
  Recorder r;
  EXPECT_EQ(client.AddListener(&r), 0);
  EXPECT_EQ(client.AddListener(&r), 0);  // once only

  uint32_t now = 0;
  auto at = [&](uint32_t ms, int32_t phase, int32_t reason = 2) {
    // `ms` counts from the start of the test and only the difference is added to the clock, so
    // calls must come in rising order.
    ce::virtual_clock_advance(ms - now);
    now = ms;
    fake_->Emit(1, MediaLibEvent{7, 0, reason, phase});
  };
  at(0, kMediaLibPhaseStart);
  // 100 is too early, 600 passes the 500 ms wait, 800 comes 200 ms after that, 1700 passes 1000 ms
  // and 7000 passes 5000 ms. Three of the five go out.
  for (uint32_t step : {100u, 600u, 800u, 1700u, 7000u}) at(step, 2);
  EXPECT_EQ(r.changes,
            (std::vector<std::pair<uint32_t, int32_t>>{{10600, 2}, {11700, 2}, {17000, 2}}));
  // 12000 and 17000 each come exactly 5000 ms after the last notice and bring the count to five.
  // 22000 and 40000 are then held back however long the wait.
  for (uint32_t step : {12000u, 17000u, 22000u, 40000u}) at(step, 2);  // two more, then no more
  EXPECT_EQ(r.changes.size(), 5u);
  EXPECT_EQ(r.changes[3].first, 22000u);
  EXPECT_EQ(r.changes[4].first, 27000u);
  // One millisecond after a held event, yet the end goes out because it is not throttled.
  at(40001, kMediaLibPhaseEnd);
  EXPECT_EQ(r.changes.size(), 6u);
  EXPECT_EQ(r.changes.back().first, 50001u);
  EXPECT_EQ(r.records, 1 + 5 + 4 + 1);  // every event reaches the record slot

  // Reason 7 forwards nothing; reason 5 reaches the item slot.
  at(50000, kMediaLibPhaseEnd, 7);
  EXPECT_EQ(r.changes.size(), 6u);
  fake_->Emit(1, MediaLibEvent{42, 9, 5, kMediaLibPhaseEnd});
  EXPECT_EQ(r.items, (std::vector<std::pair<intptr_t, int32_t>>{{42, 9}}));
  client.OnLibraryEvent(1, nullptr);
  // The 11 events above plus the two with reasons 7 and 5; the null event is not counted.
  EXPECT_EQ(r.records, 13);

  client.RemoveListener(&r);
  // This event would be forwarded to a listener, so the unchanged count shows that the removal
  // worked.
  fake_->Emit(1, MediaLibEvent{7, 0, 1, kMediaLibPhaseEnd});
  EXPECT_EQ(r.changes.size(), 6u);
}

TEST_F(MediaLibClientTest, PassThroughsReportSuccessAsOne) {
  CMediaLibClient client(lib_);
  const uint32_t counts[kMediaCountWords] = {3, 0, 5, 0, 1, 0, 2, 0, 4, 0, 0};
  fake_->SetCounts(counts);
  uint32_t got[kMediaCountWords] = {};
  EXPECT_EQ(client.GetMediaCounts(got), 1);
  EXPECT_EQ(got[2], 5u);
  EXPECT_EQ(client.GetMediaCounts(nullptr), 0);
  const int32_t id = fake_->AddRecord(u"\\SDMMC\\a.mp3");
  WCHAR path[64];
  EXPECT_EQ(client.GetObjectProperty(id, kMediaPropFilePath, path, sizeof path), 1);
  EXPECT_EQ(std::u16string(path), u"\\SDMMC\\a.mp3");
  // The record was added with a path only, so reading its name fails and is reported as 0.
  EXPECT_EQ(client.GetObjectProperty(id, kMediaPropName, path, sizeof path), 0);
  EXPECT_EQ(client.RemoveObject(id), 1);
  EXPECT_EQ(client.RemoveObject(id), 0);
  // Without a library the calls answer 0 instead of reaching for an entry.
  CMediaLibClient none(nullptr);
  EXPECT_EQ(none.GetMediaCounts(got), 0);
  EXPECT_EQ(none.RemoveObject(1), 0);
}

TEST_F(MediaLibClientTest, QueryRecordsPlaceTheConstructionWords) {
  CMediaFileQuerySource files(0x11, 0x44, 0xFF07, 0x1212);
  const uint32_t* q = files.BuildQuery();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(files.BuildQuery(), q);  // built once
  std::vector<uint32_t> want(kMediaQueryWords, 0);
  // Slot 1 is the record's size in bytes, 33 * 4 = 132. Slots 21 and 22 follow from the selector
  // 0xFF07.
  want[0] = 0x11, want[1] = 132, want[2] = 2, want[3] = 0x44, want[16] = 0x1212, want[21] = 2,
  want[22] = 1;
  EXPECT_EQ(std::vector<uint32_t>(q, q + kMediaQueryWords), want);
  CMediaFileQuerySource first(1, 1, 0xFF11, 0);
  EXPECT_EQ(first.BuildQuery()[21], 1u);
  CMediaFileQuerySource recent(1, 1, 0xFF08, 0);
  EXPECT_EQ(recent.BuildQuery()[27], 1u);

  // Each word equals the m_words index it is stored at, so the values expected below show directly
  // which source word fills which slot. The 5 appears in none of them.
  const uint32_t words[11] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  CMediaKindQuerySource kinds(words, 0xFF07);
  const uint32_t* k = kinds.BuildQuery();
  std::vector<uint32_t> kwant(kMediaQueryWords, 0);
  kwant[0] = 2, kwant[1] = 132, kwant[2] = 3, kwant[3] = 4, kwant[4] = 6, kwant[5] = 8,
  kwant[6] = 10, kwant[10] = 7, kwant[11] = 9, kwant[12] = 11, kwant[16] = 12;
  EXPECT_EQ(std::vector<uint32_t>(k, k + kMediaQueryWords), kwant);
  EXPECT_EQ(kinds.Kind(), 4);
}

TEST_F(MediaLibClientTest, QuerySourcesReachRecordsOrListItemsByKind) {
  CMediaFileQuerySource files(0, 1, 0, 0);
  const int32_t id = fake_->AddRecord(u"\\HDD\\Music\\Song.mp3");
  WCHAR buf[260];
  EXPECT_EQ(files.GetValue(lib_, id, kMediaPropFilePath, buf, sizeof buf), 0);  // not built yet
  files.BuildQuery();
  EXPECT_EQ(files.GetValue(lib_, id, kMediaPropFilePath, buf, sizeof buf), 1);
  EXPECT_EQ(files.SetFile(lib_, u"\\HDD\\Music\\Best.Of.Song.mp3", id), 1);
  // The name is stored as the full 520-byte buffer, so its size does not depend on the text.
  EXPECT_EQ(fake_->Value(id, kMediaPropName).size(), 520u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(fake_->Value(id, kMediaPropName).data())),
            u"Best.Of.Song");
  // An id of 0 or a null library is turned down before anything is written.
  EXPECT_EQ(files.SetFile(lib_, u"Song.mp3", 0), 0);
  EXPECT_EQ(files.SetFile(nullptr, u"Song.mp3", id), 0);
  int32_t value = 0;
  // A file source does not add items, and answers 0 even with a library at hand.
  EXPECT_EQ(files.AddItem(lib_, u"\\x.mp3", &value), 0);
  EXPECT_EQ(files.RemoveItem(lib_, id), 1);
  EXPECT_FALSE(fake_->HasRecord(id));

  // The third word is the kind; 1 sends the calls to media records.
  const uint32_t media[11] = {0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  CMediaKindQuerySource records(media, 0);
  int32_t added = 0;
  EXPECT_EQ(records.AddItem(lib_, u"\\SDMMC\\b.mp3", &added), 1);
  EXPECT_TRUE(fake_->HasRecord(added));
  // 14 bytes are the six characters of "Artist" and the terminator, two bytes each.
  EXPECT_EQ(records.SetValue(lib_, added, 0xDC46, u"Artist", 14), 1);
  EXPECT_EQ(records.GetValue(lib_, added, 0xDC46, buf, sizeof buf), 1);
  EXPECT_EQ(std::u16string(buf), u"Artist");

  // Kind 12 sends the same calls to list items, so the text added below need not be a file path.
  const uint32_t marks[11] = {0, 2, 12, 0, 0, 0, 0, 0, 0, 0, 0};
  CMediaKindQuerySource bookmarks(marks, 0);
  int32_t mark = 0;
  EXPECT_EQ(bookmarks.AddItem(lib_, u"Chapter 3", &mark), 1);
  EXPECT_TRUE(fake_->HasItem(12, mark));
  const int32_t position = 123456;
  EXPECT_EQ(bookmarks.SetValue(lib_, mark, 8, &position, 4), 1);
  int32_t back = 0;
  EXPECT_EQ(bookmarks.GetValue(lib_, mark, 8, &back, 4), 1);
  EXPECT_EQ(back, position);
  // The failed add must leave `mark` alone, as the next line removes the item it still names.
  EXPECT_EQ(bookmarks.AddItem(lib_, u"", &mark), 0);
  EXPECT_EQ(bookmarks.RemoveItem(lib_, mark), 1);
  EXPECT_FALSE(fake_->HasItem(12, mark));
  EXPECT_EQ(bookmarks.RemoveItem(nullptr, mark), 0);
  // The call with a null library made no entry of its own, so the last one recorded is the
  // successful delete.
  EXPECT_EQ(fake_->Calls().back(), kMediaLibDeleteListItem);
}

}  // namespace
