// The song list's work without its window: the now-playing list made from
// a list in its order, deleting songs (the playing one stopped first, a
// failed deletion keeping its row), adding to play lists (a cancelled
// choice adds nothing), and the menu's button rule.
#include <gtest/gtest.h>

#include <filesystem>

#include "musicview/musicmenu.h"
#include "musicview/mvlists.h"
#include "musicview/songops.h"
#include "support/musicfixture.h"

namespace {

using musictest::Song;

class SongOps : public musictest::MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    for (const char* t : {"Delta", "Alpha", "Charlie", "Bravo"})
      ids_.push_back(AddSong(std::string(t) + ".wav",
                             {u"", ce::from_utf8(t), u"A", u"B", u"C", u"2020", 0},
                             musictest::Wav(3000)));
    source_.reset(MvSongsQuery(0, 1));
    list_ = std::make_unique<PvMediaQueryList>(client_.get(), source_.get());
    ASSERT_TRUE(list_->Open());
  }
  void TearDown() override {
    list_.reset();
    source_.reset();
    MusicTest::TearDown();
  }
  std::filesystem::path HostFile(const char* t) {
    return root_->path() / "SDMMC" / "My Music" / (std::string(t) + ".wav");
  }
  std::vector<int32_t> ids_;
  std::unique_ptr<CMediaQuerySource> source_;
  std::unique_ptr<PvMediaQueryList> list_;
};

TEST_F(SongOps, TheNowPlayingListBecomesThisListInItsOrder) {
  // An old now-playing list of two songs.
  const uint32_t one = 1;
  list_->SetItemValue(ids_[0], 1, kMediaPropNowPlaying, &one, 4);
  list_->SetItemValue(ids_[2], 1, kMediaPropNowPlaying, &one, 4);
  CMediaQueryList* nowPlaying = binding_->GetQueryList1();
  ASSERT_NE(nowPlaying, nullptr);
  EXPECT_EQ(nowPlaying->GetCount(), 2);
  // By title: Alpha, Bravo, Charlie, Delta; the third row is Charlie.
  EXPECT_EQ(MvFillNowPlaying(nowPlaying, list_.get(), 2), 2);
  ASSERT_EQ(nowPlaying->GetCount(), 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(nowPlaying->GetItemId(i), list_->GetItemId(i)) << i;
  // A row outside the list starts nowhere.
  EXPECT_EQ(MvFillNowPlaying(nowPlaying, list_.get(), 9), -1);
}

// The list's rows read their titles once; a moved row, a new song and a
// change notice still show every row's own title.
TEST_F(SongOps, RowsShowTheirOwnTitlesAfterMovesAndChanges) {
  MvListSource rows(list_.get(), 0, u"");
  auto texts = [&] {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < rows.GetCount(); ++i) {
      WCHAR text[64] = {};
      EXPECT_EQ(rows.GetText(i, text, 64), 1);
      out.push_back(text);
    }
    return out;
  };
  using V = std::vector<std::u16string>;
  EXPECT_EQ(texts(), (V{u"Alpha", u"Bravo", u"Charlie", u"Delta"}));
  // Moved without a notice (no current row): the titles follow the rows.
  ASSERT_EQ(list_->MoveRow(0, 3), 0);
  EXPECT_EQ(texts(), (V{u"Bravo", u"Charlie", u"Delta", u"Alpha"}));
  AddSong("Aaron.wav", {u"", u"Aaron", u"A", u"B", u"C", u"2020", 0}, musictest::Wav(3000));
  ASSERT_TRUE(list_->Open());
  EXPECT_EQ(texts(), (V{u"Aaron", u"Alpha", u"Bravo", u"Charlie", u"Delta"}));
  // A short buffer gets the title cut, ended.
  WCHAR cut[4] = {1, 1, 1, 1};
  EXPECT_EQ(rows.GetText(3, cut, 4), 1);
  EXPECT_EQ(std::u16string(cut), u"Cha");
}

// Titles kept by row in the order they were first read: rows asked in any
// order, far apart and past the end, show their own titles, and a move
// after they were kept shows the moved rows' titles. Titles of characters
// up to U+00FF and of others after them are kept each their own way.
TEST_F(SongOps, RowsReadInAnyOrderShowTheirOwnTitles) {
  std::vector<std::u16string> titles{u"Alpha", u"Bravo", u"Charlie", u"Delta"};
  const std::u16string tails[] = {u"", u" caf\u00e9 \u00ff", u" \u03a9\u03bc\u03ad\u03b3\u03b1",
                                  u" \u6771\u4eac", u" \u0100"};
  for (int32_t i = 0; i < 30; ++i) {
    const std::u16string t = u"Song " + ce::from_utf8(std::to_string(100 + i)) + tails[i % 5];
    AddSong("Song " + std::to_string(100 + i) + ".wav", {u"", t, u"A", u"B", u"C", u"2020", 0},
            musictest::Wav(300));
    titles.push_back(t);
  }
  ASSERT_TRUE(list_->Open());
  ASSERT_EQ(list_->GetCount(), 34);
  MvListSource rows(list_.get(), 0, u"");
  auto text = [&](int32_t i) {
    WCHAR t[64] = {};
    return rows.GetText(i, t, 64) == 1 ? std::u16string(t) : u"(none)";
  };
  for (int32_t i : {20, 5, 33, 0, 21, 4, 19, 34, -1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(text(i), i >= 0 && i < 34 ? titles[size_t(i)] : u"(none)");
  }
  for (int32_t i = 0; i < 34; ++i) EXPECT_EQ(text(i), titles[size_t(i)]) << i;
  ASSERT_EQ(list_->MoveRow(2, 25), 0);
  const std::u16string moved = titles[2];
  titles.erase(titles.begin() + 2);
  titles.insert(titles.begin() + 25, moved);
  for (int32_t i : {30, 24, 25, 1, 2}) EXPECT_EQ(text(i), titles[size_t(i)]) << i;
}

// A list that holds its changes back still hears that the library changed:
// rows the library moved in its result show their own titles, and after
// the list resumes the rerun order is read again.
TEST_F(SongOps, AHeldBackListShowsTheRowsTheLibraryChanged) {
  MvListSource rows(list_.get(), 0, u"");
  auto texts = [&] {
    std::u16string out;
    for (int32_t i = 0; i < rows.GetCount(); ++i) {
      WCHAR text[64] = {};
      rows.GetText(i, text, 64);
      out += std::u16string(text) + u";";
    }
    return ce::to_utf8(out);
  };
  EXPECT_EQ(texts(), "Alpha;Bravo;Charlie;Delta;");
  list_->Enable(0);
  void* lib = client_->Library();
  ASSERT_EQ(SysCompEntry<MediaLibMoveRowFn>(lib, kMediaLibMoveRow)(lib, list_->Result(), 0, 3), 0);
  const MediaLibEvent event{0, 0, kMediaReasonCurrent, kMediaLibPhaseEnd};
  client_->OnLibraryEvent(0, &event);
  ASSERT_EQ(list_->Pending(), 1);
  EXPECT_EQ(texts(), "Bravo;Charlie;Delta;Alpha;");
  list_->Enable(1);
  EXPECT_EQ(texts(), "Alpha;Bravo;Charlie;Delta;");
  // Each row read while nothing changes asks the library once, and a
  // value written through the list is a change.
  const uint32_t before = list_->Changes();
  EXPECT_EQ(texts(), "Alpha;Bravo;Charlie;Delta;");
  EXPECT_EQ(list_->Changes(), before);
  const uint32_t one = 1;
  list_->SetItemValue(0, 0, kMediaPropNowPlaying, &one, 4);
  EXPECT_NE(list_->Changes(), before);
  EXPECT_EQ(texts(), "Alpha;Bravo;Charlie;Delta;");
}

TEST_F(SongOps, DeletingTheSongThatPlaysStopsThePlayerFirst) {
  ASSERT_EQ(binding_->Bind(manager_, nullptr, kControllerMusic), 1);
  CMediaQueryList* nowPlaying = binding_->GetQueryList1();
  MvFillNowPlaying(nowPlaying, list_.get(), 0);
  binding_->ShowMusic(0);
  ASSERT_EQ(binding_->GetCurPlayID(), list_->GetItemId(0));
  MvDeleteContext context;
  context.binding = binding_.get();
  context.cardPresent = 1;
  std::u16string path;
  EXPECT_EQ(MvDeleteSongAt(list_.get(), 0, context, &path), kMvDeleted);
  EXPECT_EQ(ce::to_utf8(path), "\\SDMMC\\My Music\\Alpha.wav");
  EXPECT_EQ(binding_->GetPlayState(), 3) << "the player was let go";
  EXPECT_FALSE(std::filesystem::exists(HostFile("Alpha")));
  EXPECT_FALSE(lib_.Has(ids_[1]));
  EXPECT_EQ(list_->GetCount(), 3);
}

TEST_F(SongOps, AMissingFileLosesItsRecordAndAKeptRecordIsReported) {
  MvDeleteContext context;
  context.cardReadOnly = [] { return int32_t(1); };
  std::filesystem::remove(HostFile("Bravo"));
  std::filesystem::create_directories(HostFile("Bravo"));
  // A directory is not a song file: the record of a missing file goes.
  EXPECT_EQ(MvDeleteSongAt(list_.get(), 1, context, nullptr), kMvMissingFile);
  EXPECT_EQ(list_->GetCount(), 3);
  // The file went but the library kept the record.
  lib_.deleteFailures = 1;
  EXPECT_EQ(MvDeleteSongAt(list_.get(), 0, context, nullptr), kMvRecordKept);
  EXPECT_EQ(list_->GetCount(), 3);
  EXPECT_EQ(MvDeleteFailureText(kMvFailedInUse), 529u);
  EXPECT_EQ(MvDeleteFailureText(kMvFailedLocked), 509u);
  EXPECT_EQ(MvDeleteFailureText(kMvFailed), 146u);
  EXPECT_EQ(MvDeleteFailureText(kMvDeleted), 0u);
  EXPECT_EQ(MvDeleteSongAt(list_.get(), 17, context, nullptr), kMvNoPath);
}

TEST_F(SongOps, ACancelledPlaylistChoiceAddsNothing) {
  EXPECT_EQ(MvAddToPlaylist(list_.get(), {0, 1}, -1), 0);
  EXPECT_TRUE(lib_.playlistCalls.empty());
  EXPECT_EQ(lib_.Flag(list_->GetItemId(0), 0xFF07), 0u);
  EXPECT_EQ(MvAddToPlaylist(list_.get(), {0, 2}, 7), 2);
  EXPECT_EQ(lib_.playlistCalls,
            (std::vector<std::string>{"add 10 7 " + std::to_string(list_->GetItemId(0)),
                                      "add 10 7 " + std::to_string(list_->GetItemId(2))}));
  EXPECT_EQ(MvAddToPlaylist(list_.get(), {3}, -3), 1);
  EXPECT_EQ(lib_.Flag(list_->GetItemId(3), 0xFF08), 1u);
}

TEST(MusicMenuRule, LibraryButtonsNeedMusicBeyondTheOtherCountAndTheCard) {
  struct Fake {
    SysComponent header{};
    SysEntry table[42]{};
    uint32_t counts[kMediaCountWords] = {};
    static int32_t Counts(void* o, uint32_t* c) {
      std::memcpy(c, static_cast<Fake*>(o)->counts, sizeof counts);
      return 0;
    }
    Fake() {
      table[4] = reinterpret_cast<SysEntry>(&Counts);
      header.entries = table;
    }
  } lib;
  CMediaLibClient client(&lib);
  const struct {
    uint32_t music, others;
    int32_t card;
    bool shown;
  } cases[] = {
      {0, 0, 1, false}, {3, 3, 1, false}, {4, 3, 1, true}, {4, 3, 0, false}, {1, 0, 1, true},
  };
  for (const auto& c : cases) {
    lib.counts[2] = c.music, lib.counts[4] = c.others;
    MusicMenuCounts counts;
    counts.Read(&client);
    EXPECT_EQ(counts.LibraryButtonsShown(c.card), c.shown) << c.music << " " << c.others;
  }
  // A change that begins clears the record; only its end reads it again.
  lib.counts[2] = 5, lib.counts[4] = 0;
  MusicMenuCounts counts;
  EXPECT_FALSE(counts.OnEvent(&client, kMediaLibPhaseStart));
  EXPECT_FALSE(counts.LibraryButtonsShown(1));
  EXPECT_TRUE(counts.OnEvent(&client, kMediaLibPhaseEnd));
  EXPECT_TRUE(counts.LibraryButtonsShown(1));
  // Steps between: read only while no music was counted.
  lib.counts[2] = 0;
  EXPECT_FALSE(counts.OnEvent(&client, 2));
  EXPECT_EQ(counts.Music(), 5u);
  counts.Clear();
  lib.counts[2] = 2;
  EXPECT_TRUE(counts.OnEvent(&client, 2));
}

}  // namespace
