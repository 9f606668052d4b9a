// The play-list operations of the media query list: the current entry,
// moving rows and adding to or removing from the lists.
#include "support/playerfixture.h"

namespace {

using playertest::FakeLibrary;

struct Fixture {
  FakeLibrary lib;
  std::unique_ptr<CMediaLibClient> client;
  CMediaFileQuerySource source{0, 1, 0xFF07, 7};
  std::unique_ptr<CMediaQueryList> list;
  explicit Fixture(std::vector<int32_t> records) {
    lib.records = std::move(records);
    for (int32_t id : lib.records)
      lib.paths[id] = u"\\SDMMC\\s" + ce::from_utf8(std::to_string(id));
    client = std::make_unique<CMediaLibClient>(&lib);
    list = std::make_unique<CMediaQueryList>(client.get(), &source);
    list->Open();
  }
};

TEST(PlaylistOps, TheCurrentEntryByIndexOrIdAndTheEntryText) {
  Fixture f({5, 6, 7});
  f.lib.currents.clear();  // the list's own view range at opening
  f.list->SetCurrent(7, 1);
  EXPECT_EQ(f.list->GetCurrentRow(), 2);
  f.list->SetCurrent(99, 1);  // not in the list: nothing
  f.list->SetCurrent(-1, 0);
  EXPECT_EQ(f.lib.currents, std::vector<int32_t>{2});
  EXPECT_EQ(f.list->GetIndexOfId(6), 1);
  EXPECT_EQ(f.list->GetIndexOfId(-1), -1);
  WCHAR text[16];
  ASSERT_EQ(f.list->GetItemText(0, 0, text, 16), 1);
  EXPECT_EQ(std::u16string(text), u"\\SDMMC\\s5");
  // A text that does not fit whole is not given.
  EXPECT_EQ(f.list->GetItemText(6, 1, text, 9), 0);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(f.list->GetItemText(3, 0, text, 16), 0);
}

TEST(PlaylistOps, MovingARowKeepsTheCurrentSong) {
  Fixture f({5, 6, 7, 8});
  f.list->SetCurrent(1, 0);  // song 6
  ASSERT_EQ(f.list->MoveRow(1, 3), 0);
  EXPECT_EQ(f.list->GetItemId(f.list->GetCurrentRow()), 6);
  EXPECT_EQ(f.list->GetCurrentRow(), 3);
  EXPECT_NE(f.list->MoveRow(0, 9), 0);
}

TEST(PlaylistOps, TheBuiltInListsSetTheirFlagAndUserListsGoToTable10) {
  Fixture f({5, 6, 7});
  struct Case {
    int32_t playlist;
    uint32_t property;
  } const builtIn[] = {{-2, 0xFF07}, {-3, 0xFF08}};
  for (const Case& c : builtIn) {
    EXPECT_EQ(f.list->AddToPlaylist(c.playlist, 1, 0, 1), 1);
    EXPECT_EQ((f.lib.values[{6, c.property}]), 1u);
    // Adding again sets the same flag and succeeds.
    EXPECT_EQ(f.list->AddToPlaylist(c.playlist, 6, 1, 0), 1);
    EXPECT_EQ(f.list->RemoveFromPlaylist(c.playlist, 6, 1), 1);
    EXPECT_EQ((f.lib.values[{6, c.property}]), 0u);
  }
  EXPECT_EQ(f.list->AddToPlaylist(40, 2, 0, 0), 1);
  f.list->SetCurrent(2, 0);  // song 7
  EXPECT_EQ(f.list->RemoveFromPlaylist(40, 5, 1), 1);
  EXPECT_EQ(f.lib.playlistCalls, (std::vector<std::string>{"add 10 40 7", "remove 10 40 5"}));
  // Song 7 stays current at its new row.
  EXPECT_EQ(f.list->GetCurrentRow(), 1);
  EXPECT_EQ(f.list->GetItemId(1), 7);
  EXPECT_EQ(f.list->AddToPlaylist(40, 9, 0, 0), 0);  // no such entry
}

}  // namespace
