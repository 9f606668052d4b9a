// Media query lists over a small library of records in memory, and the
// player binding with the stand-in player control library.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "ce/module.h"
#include "media/playerbinding.h"

namespace {

// The library's result entries over one list of record ids per result.
struct FakeResults {
  SysComponent header{};
  SysEntry table[42]{};
  std::vector<int32_t> records;         // what every query finds
  std::map<intptr_t, int32_t> results;  // handle -> count seen at the last run
  intptr_t next = 100;
  std::vector<std::string> calls;
  bool failCreate = false;
  std::map<std::pair<int32_t, uint32_t>, uint32_t> values;

  static FakeResults* Of(void* o) { return static_cast<FakeResults*>(o); }
  static int32_t Create(void* o, intptr_t* out, const uint32_t* q) {
    auto* f = Of(o);
    f->calls.push_back("create");
    if (f->failCreate || !out || !q) return 3;
    *out = f->next++;
    f->results[*out] = int32_t(f->records.size());
    return 0;
  }
  static int32_t Release(void* o, intptr_t r) {
    Of(o)->calls.push_back("release");
    return Of(o)->results.erase(r) ? 0 : 2;
  }
  static int32_t Count(void* o, intptr_t r, int32_t* n) {
    auto it = Of(o)->results.find(r);
    if (it == Of(o)->results.end() || !n) return 2;
    *n = it->second;
    return 0;
  }
  static int32_t At(void* o, intptr_t r, int32_t pos, uint32_t* rec) {
    auto it = Of(o)->results.find(r);
    if (it == Of(o)->results.end() || pos < 0 || pos >= it->second) return 2;
    rec[0] = uint32_t(Of(o)->records[size_t(pos)]);
    return 0;
  }
  // Entries 23 and 24 as the library has them: the result's current row.
  std::map<intptr_t, int32_t> current;
  static int32_t SetCurrent(void* o, intptr_t r, int32_t index) {
    Of(o)->calls.push_back("current " + std::to_string(index));
    auto it = Of(o)->results.find(r);
    if (it == Of(o)->results.end() || index >= it->second) return 2;
    Of(o)->current[r] = index;
    return 0;
  }
  static int32_t GetCurrent(void* o, intptr_t r, int32_t* out) {
    auto it = Of(o)->results.find(r);
    if (it == Of(o)->results.end() || !out || it->second == 0) return 2;
    *out = Of(o)->current[r];
    return 0;
  }
  static int32_t Rerun(void* o, intptr_t r, const uint32_t*) {
    Of(o)->calls.push_back("rerun");
    auto it = Of(o)->results.find(r);
    if (it == Of(o)->results.end()) return 2;
    it->second = int32_t(Of(o)->records.size());
    return 0;
  }
  static int32_t GetValue(void* o, int32_t id, uint32_t prop, void* buf, int32_t* size) {
    auto it = Of(o)->values.find({id, prop});
    if (it == Of(o)->values.end() || !size || *size < 4) return 3;
    std::memcpy(buf, &it->second, 4);
    *size = 4;
    return 0;
  }
  static int32_t SetValue(void* o, int32_t id, uint32_t prop, const void* data, int32_t) {
    std::memcpy(&Of(o)->values[{id, prop}], data, 4);
    return 0;
  }
  static int32_t Unsupported() { return 3; }
  FakeResults() {
    for (auto& e : table) e = reinterpret_cast<SysEntry>(&Unsupported);
    table[kMediaLibCreateResult] = reinterpret_cast<SysEntry>(&Create);
    table[kMediaLibReleaseResult] = reinterpret_cast<SysEntry>(&Release);
    table[kMediaLibResultCount] = reinterpret_cast<SysEntry>(&Count);
    table[kMediaLibRecordAt] = reinterpret_cast<SysEntry>(&At);
    table[kMediaLibSetCurrent] = reinterpret_cast<SysEntry>(&SetCurrent);
    table[kMediaLibGetCurrent] = reinterpret_cast<SysEntry>(&GetCurrent);
    table[kMediaLibRerunQuery] = reinterpret_cast<SysEntry>(&Rerun);
    table[kMediaLibGetMediaValue] = reinterpret_cast<SysEntry>(&GetValue);
    table[kMediaLibSetMediaValue] = reinterpret_cast<SysEntry>(&SetValue);
    header.entries = table;
  }
};

struct Listener : IMediaQueryListener {
  std::vector<int32_t> counts;
  CMPtrArray* seenFrom = nullptr;
  void OnResultChanged(CMPtrArray* c, int32_t count) override {
    seenFrom = c;
    counts.push_back(count);
  }
};

TEST(QueryList, ChangeNoticesOfOtherListsAreIgnoredAndZeroRefreshesAll) {
  FakeResults lib;
  lib.records = {11, 12, 13};
  CMediaLibClient client(&lib);
  CMediaFileQuerySource s1(0, 1, 0xFF07, 7), s2(0, 1, 0xFF11, 2);
  CMediaQueryList a(&client, &s1), b(&client, &s2);
  Listener la, lb;
  a.AddListener(&la);
  b.AddListener(&lb);
  ASSERT_EQ(a.Open(), 1);
  ASSERT_EQ(b.Open(), 1);
  EXPECT_EQ(a.GetCount(), 3);
  EXPECT_EQ(la.seenFrom, a.Collection());
  la.counts.clear(), lb.counts.clear();
  lib.records.push_back(14);
  // A change of b's result: a stays as it is.
  a.OnChange(&client, b.Result(), 2);
  b.OnChange(&client, b.Result(), 2);
  EXPECT_TRUE(la.counts.empty());
  EXPECT_EQ(lb.counts, std::vector<int32_t>{4});
  // Handle 0 reaches every list; reason 1000 reads the count only.
  lib.calls.clear();
  a.OnChange(&client, 0, 1000);
  EXPECT_EQ(la.counts, std::vector<int32_t>{3});
  EXPECT_EQ(lib.calls, std::vector<std::string>{"current 0"});
  a.OnChange(&client, 0, 3);
  EXPECT_EQ(la.counts, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(a.GetItemId(0), 11);
  EXPECT_EQ(a.GetItemId(3), 14);
  EXPECT_EQ(a.GetItemId(4), -1);
  EXPECT_EQ(a.GetItemId(-1), -1);
}

// Entry 23 is the result's current row: a change notice, an open and an
// added play-list entry keep a playing list on its row, lowered only when
// the list became shorter.
TEST(QueryList, ChangeNoticesKeepTheCurrentRow) {
  FakeResults lib;
  lib.records = {11, 12, 13, 14};
  CMediaLibClient client(&lib);
  CMediaFileQuerySource s(0, 1, 0xFF07, 7);
  CMediaQueryList l(&client, &s);
  ASSERT_EQ(l.Open(), 1);
  l.SetCurrent(2, 0);
  l.OnChange(&client, 0, 3);
  EXPECT_EQ(lib.current[l.Result()], 2);
  ASSERT_EQ(l.Open(), 1);
  EXPECT_EQ(lib.current[l.Result()], 2);
  ASSERT_EQ(l.AddToPlaylist(-2, 0, 0, 1), 1);
  EXPECT_EQ(lib.current[l.Result()], 2);
  lib.records = {11, 12};
  l.OnChange(&client, 0, 3);
  EXPECT_EQ(l.GetCount(), 2);
  EXPECT_EQ(lib.current[l.Result()], 1);
}

TEST(QueryList, ANullSourceEmptiesTheListAndTellsTheListeners) {
  FakeResults lib;
  lib.records = {5, 6};
  CMediaLibClient client(&lib);
  CMediaFileQuerySource s(0, 1, 0xFF07, 7);
  CMediaQueryList l(&client, nullptr);
  Listener who;
  l.AddListener(&who);
  EXPECT_EQ(l.Open(), 0);  // no source
  l.SetSource(&s);
  EXPECT_EQ(l.GetCount(), 2);
  l.SetSource(nullptr);
  EXPECT_EQ(l.GetCount(), 0);
  EXPECT_EQ(l.Result(), 0);
  EXPECT_EQ(who.counts.back(), 0);
  EXPECT_EQ(l.GetItemId(0), -1);
  int32_t size = 4;
  uint32_t v = 0;
  EXPECT_EQ(l.GetItemValue(0, 0, 0xFF07, &v, &size), 0);
  EXPECT_TRUE(lib.results.empty());  // the result went back
  // Without a client nothing opens.
  CMediaQueryList orphan(nullptr, &s);
  EXPECT_EQ(orphan.Open(), 0);
  EXPECT_EQ(orphan.GetItemId(0), -1);
}

TEST(PlayerBindingTest, UnboundCallsAreIgnoredAndTheListsOutliveUnloading) {
  FakeResults lib;
  lib.records = {1, 2};
  lib.values[{1, 0xFF07}] = 7;
  CMediaLibClient client(&lib);
  PlayerBinding b(&client);
  static_assert(sizeof(void*) != 4 || sizeof(PlayerBinding) == 156);
  EXPECT_EQ(b.GetPlayState(), 3);
  b.Play(1, 2);
  b.SetEQ(5);
  b.Unload();
  CMediaQueryList* l1 = b.GetQueryList1();
  ASSERT_NE(l1, nullptr);
  EXPECT_EQ(b.GetQueryList1(), l1);
  CMediaQueryList* l3 = b.GetQueryList3();
  ASSERT_NE(l3, nullptr);
  // Each record of the third list gets its 0xFF07 value as 0xFF12.
  EXPECT_EQ((lib.values[std::make_pair(1, 0xFF12u)]), 7u);
  b.Unload();
  EXPECT_EQ(b.GetQueryList1(), l1);
  EXPECT_EQ(l1->GetCount(), 2);
  lib.failCreate = true;
  EXPECT_EQ(b.GetQueryList2(), nullptr);
  lib.failCreate = false;
  EXPECT_NE(b.GetQueryList2(), nullptr);
  b.Release();
  EXPECT_EQ(b.list1, nullptr);
  EXPECT_TRUE(lib.results.empty());
  PlayerBinding none(nullptr);
  EXPECT_EQ(none.GetQueryList1(), nullptr);
}

// The program file that holds an address ("" when none does).
std::string FileOf(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) && info.dli_fname ? info.dli_fname : "";
}

// A view library that asks first for the shared lists does not make them
// with its own code: the lists' code is the binding's maker's, so they
// answer, and are deleted, after the library is unloaded.
TEST(PlayerBindingTest, SharedListsAViewLibraryAskedForOutliveItsUnloading) {
  FakeResults lib;
  lib.records = {1, 2, 3};
  CMediaLibClient client(&lib);
  PlayerBinding b(&client);
  HMODULE view = LoadLibraryW(u"ListMakerTest.dll");
  ASSERT_NE(view, nullptr);
  auto ask = reinterpret_cast<int32_t (*)(PlayerBinding*)>(GetProcAddress(view, "AskSharedLists"));
  ASSERT_NE(ask, nullptr);
  const std::string library = FileOf(reinterpret_cast<const void*>(ask));
  ASSERT_FALSE(library.empty());
  EXPECT_EQ(ask(&b), 3);
  const std::string here = FileOf(reinterpret_cast<const void*>(&FileOf));
  for (CMediaQueryList* list : {b.list1, b.list2, b.list3}) {
    ASSERT_NE(list, nullptr);
    // The first word of a list is its table of virtual functions.
    EXPECT_EQ(FileOf(*reinterpret_cast<void* const*>(list)), here);
    EXPECT_EQ(FileOf(*reinterpret_cast<void* const*>(list->GetSource())), here);
  }
  EXPECT_TRUE(FreeLibrary(view));
  EXPECT_EQ(GetModuleHandleW(u"ListMakerTest.dll"), nullptr) << "the library is unloaded";
  EXPECT_EQ(b.GetQueryList1()->GetCount(), 3);
  EXPECT_EQ(b.GetQueryList2()->GetItemId(1), 2);
  b.Release();
  EXPECT_EQ(b.list1, nullptr);
  EXPECT_TRUE(lib.results.empty()) << "every list gave its result back";
}

TEST(PlayerBindingTest, TheLibraryBoundByNameIsReachedThroughTheWrappers) {
  PlayerBinding b(nullptr);
  b.SetManager(reinterpret_cast<HWND>(0x1234));
  ASSERT_EQ(PlayerBindingLoad(&b, u"TunedriveTest.dll", nullptr, nullptr, 0), 1);
  auto log = reinterpret_cast<const char* (*)()>(GetProcAddress(b.module, "TunedriveLog"));
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(b.GetPlayState(), 2);
  b.Play(3, 4);
  EXPECT_EQ(b.GetPlayState(), 1);
  MusicPlayerLink& link = b;
  EXPECT_EQ(link.GetState(), 1);
  b.Pause(0, 0);
  b.SetEQ(6);
  b.SetMute(1);
  b.PlayNext(1);
  EXPECT_EQ(std::string(log()), "Init 0;SetManager 4660;Play;Pause;SetEQ 6;SetMute 1;PlayNext 1;");
  b.Unload();
  EXPECT_EQ(b.module, nullptr);
  EXPECT_EQ(b.GetPlayState(), 3);
  EXPECT_EQ(b.manager, reinterpret_cast<HWND>(0x1234));
  // A library without the entries is not kept.
  EXPECT_EQ(PlayerBindingLoad(&b, u"ReskitTest.dll", nullptr, nullptr, 0), 0);
  EXPECT_EQ(b.module, nullptr);
  EXPECT_EQ(b.Init, nullptr);
}

}  // namespace
