// The media application's way in: the view library loaded by name and
// called with the host's objects over books written by the container
// writer, driven by the input runner on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>

#include "audiobooks/talebook.h"
#include "ce/clock.h"
#include "ce/kernel.h"
#include "ce/module.h"
#include "ce/uiscript.h"
#include "ce/winmsg.h"
#include "media/ptrcontainers.h"
#include "photoview/picshow.h"
#include "support/bookfixture.h"
#include "support/devicetexts.h"
#include "support/navpeer.h"

namespace {

class Talebook : public booktest::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    static HMODULE module = LoadLibraryW(TALEBOOK_MODULE);
    // The player libraries stay loaded for the program: the binding loads
    // and frees them for each book, and their never-freed kit singletons
    // would count as leaks each time they were unmapped.
    static HMODULE players[2] = {LoadLibraryW(u"Tunedrive.dll"), LoadLibraryW(u"Taleplayer.dll")};
    ASSERT_NE(players[0], nullptr);
    ASSERT_NE(players[1], nullptr);
    ASSERT_NE(module, nullptr);
    entry_ = reinterpret_cast<TalebookEntryFn>(GetProcAddress(module, TALEBOOK_EXPORT_NAME));
    ASSERT_NE(entry_, nullptr);
    texts_ = LoadLibraryW(u"TalebookTexts.dll");
    ASSERT_NE(texts_, nullptr);
    ce::virtual_clock_enable(1000);
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    // Every dialog the link listed is off it once the call returned.
    EXPECT_EQ(navLink_.ListedCount(), 0u);
    if (binding_) binding_->Unload();
    ce::virtual_clock_disable();
    FreeLibrary(texts_);
    BookTest::TearDown();
  }
  int32_t Run() {
    return entry_(texts_, nullptr, client_.get(), manager_, &navLink_, binding_.get(), &stacks_);
  }
  // The script, then whatever is still open closed, so the call returns.
  void Script(const std::function<bool()>& steps) {
    script_ = std::thread([this, steps] {
      ce::wait_ui_idle(10000);
      ran_ = steps();
      // The library's entry stands in the host's list while the call runs.
      for (int i = 0; i < 5 && stacks_.Count() > 0; ++i) {
        const std::vector<HWND> top = ce::top_level_windows();
        if (top.empty()) break;
        // The bottom one is the home dialog: the kit closes every dialog
        // from the one that gets the message up.
        PostMessageW(top.back(), 0x1000, 0, 0);
        for (int t = 0; t < 500 && stacks_.Count() > 0; ++t)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  bool Do(const std::string& text) {
    if (ce::run_ui_script(text, &error_)) return true;
    ADD_FAILURE() << error_;
    return false;
  }
  // Device time for the player: its worker refills its buffers in host time.
  static void Listen(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 10) {
      ce::virtual_clock_advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ce::wait_ui_idle(2000);
    }
  }
  static void Snap(const std::string& name) {
    const auto pixels = ce::screen_host().frame_buffer().copy();
    ce::write_png_565(ce::snapshot_dir() + "/audiobooks/" + name + ".png", pixels.data(),
                      ce::screen_width(), ce::screen_height());
  }
  static std::u16string ForegroundText() {
    WCHAR text[64] = {};
    GetWindowTextW(GetForegroundWindow(), text, 64);
    return text;
  }
  // Runs of white columns on the bar's middle row: its section marks.
  static int32_t MarksOnBar() {
    int32_t runs = 0;
    bool in = false;
    for (int32_t x = 14; x < 226; ++x) {
      const bool white = kittest::ScreenPixel(x, 234) == 0xFFFF;
      if (white && !in) ++runs;
      in = white;
    }
    return runs;
  }

  TalebookEntryFn entry_ = nullptr;
  HMODULE texts_ = nullptr;
  CMPtrArray stacks_{nullptr};
  navpeer::BookPeer navLink_;
  std::thread script_;
  std::atomic<bool> ran_{false};
  std::string error_;
};

TEST_F(Talebook, HomeListsTheBooksAndClosingAllReturns4096) {
  const int32_t id = AddBook("Tale.aa", booktest::AdpcmBook(12000, 12, "Tale"), u"Tale");
  ASSERT_GT(id, 0);
  std::atomic<int32_t> stacked{-1}, open{-1};
  Script([&] {
    stacked = stacks_.Count();
    if (stacked == 1) open = static_cast<LibDialogStack*>(stacks_.GetAt(0))->count();
    Snap("home");
    if (!Do("tap 118 83\nidle")) return false;
    Snap("list");
    return true;
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_EQ(stacked, 1);
  EXPECT_EQ(open, 1);  // the home dialog
  EXPECT_EQ(stacks_.Count(), 0);
}

// Without the dialog template the library does not start: 40002, and the
// host's list is as it was.
TEST_F(Talebook, NoTemplateIsNoStart) {
  EXPECT_EQ(entry_(nullptr, nullptr, client_.get(), manager_, &navLink_, binding_.get(), &stacks_),
            kTalebookNotStarted);
  EXPECT_EQ(stacks_.Count(), 0);
}

// A picture cache that cannot be had (the system heap refuses its record)
// starts nothing: 40002, no dialog, the host's list as it was; the next
// call starts again.
TEST_F(Talebook, AFailedPictureCacheIsNoStart) {
  ce::fail_local_alloc_from(1);
  const int32_t failed = Run();
  ce::fail_local_alloc_from(0);
  EXPECT_EQ(failed, kTalebookNotStarted);
  EXPECT_EQ(stacks_.Count(), 0);
  EXPECT_EQ(navLink_.EverListed(), 0u) << "no dialog opened";
  std::atomic<int32_t> open{-1};
  Script([&] {
    if (stacks_.Count() == 1) open = static_cast<LibDialogStack*>(stacks_.GetAt(0))->count();
    return true;
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_EQ(open, 1) << "the home dialog, once the heap gives again";
}

// Opens the book, asks nothing the first time, jumps by the section list,
// saves a bookmark in bookmark mode, leaves with the back key and reopens
// the book at that bookmark; then closes the whole library from the menu.
TEST_F(Talebook, APlayerWalkThroughSectionsAndABookmark) {
  const int32_t id = AddBook("Tale.aa", booktest::AdpcmBook(12000, 12, "Tale"), u"Tale");
  std::atomic<int32_t> marks{-1};
  std::u16string playerText, resumeText;
  Script([&] {
    // Home, all books, the first book: no bookmark yet, so no question.
    if (!Do("tap 118 83\nidle\nkey 13\nidle")) return false;
    Listen(1500);
    Snap("player");
    playerText = ForegroundText();
    marks = MarksOnBar();
    // Up: the section list; the fourth section.
    if (!Do("key 38\nidle")) return false;
    Snap("sections");
    if (!Do("key 40\nkey 40\nkey 40\nidle\nkey 13\nidle")) return false;
    Listen(1200);
    // Menu, new bookmark; forward held moves the bar only; play confirms.
    if (!Do("key 18\nidle")) return false;
    Snap("menu");
    if (!Do("key 40\nkey 40\nkey 40\nidle\nkey 13\nidle")) return false;
    Snap("bookmark_mode");
    if (!Do("key 39\nidle\nhold 13 700\nidle")) return false;
    Snap("bookmark_moved");
    if (!Do("key 37\nidle\nkey 13\nidle")) return false;
    Listen(300);
    // Back: playback stops and the list is shown; the book again asks.
    if (!Do("key 27\nidle\nwait 1100\nidle\nkey 13\nidle")) return false;
    Snap("resume");
    resumeText = ForegroundText();
    // The right button: the latest bookmark.
    if (!Do("tap 176 217\nidle")) return false;
    Listen(1100);
    Snap("resumed");
    // Menu, close: every dialog of the library ends.
    // (The player's controller goes on ticking after the call returned:
    // nothing is left to wait for.)
    return Do("key 18\nidle\nkey 40\nkey 40\nkey 40\nkey 40\nidle\nkey 13");
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_EQ(playerText, u"LmxMusicPlayView000000");
  EXPECT_EQ(marks, 11);
  const auto marksSaved = Bookmarks();
  ASSERT_EQ(marksSaved.size(), 1u);
  EXPECT_EQ(marksSaved[0].first, id);
  // Section 4 starts near 2.8 s; a second of play, then four seek steps
  // of a twentieth of the book.
  EXPECT_GT(marksSaved[0].second, 5000);
  EXPECT_LT(marksSaved[0].second, 9000);
  // Playback goes on after the library closed, from the bookmark.
  EXPECT_EQ(binding_->GetCurPlayID(), id);
  int32_t position = -1, duration = -1;
  binding_->GetPlayProgress(&position, &duration);
  EXPECT_GE(position, marksSaved[0].second);
  EXPECT_LE(position, marksSaved[0].second + 2000);
}

// Every dialog of the call is listed with the host's link while it is
// open; the player's menu hands over to the navigation program with the
// player's window and playback goes on.
TEST_F(Talebook, ThePlayerHandsOverToNavigationThroughTheLink) {
  AddBook("Tale.aa", booktest::AdpcmBook(12000, 12, "Tale"), u"Tale");
  std::atomic<bool> allListed{false}, playing{false};
  std::atomic<size_t> open{0};
  HWND player = nullptr;
  Script([&] {
    if (!Do("tap 118 83\nidle\nkey 13\nidle")) return false;
    Listen(500);
    player = FindWindowW(nullptr, u"LmxMusicPlayView000000");
    auto* stack = stacks_.Count() == 1 ? static_cast<LibDialogStack*>(stacks_.GetAt(0)) : nullptr;
    std::vector<HWND> dialogs;
    for (int32_t i = 0; stack && i < stack->count(); ++i) dialogs.push_back(stack->at(i));
    open = dialogs.size();
    allListed = !dialogs.empty() && std::all_of(dialogs.begin(), dialogs.end(),
                                                [&](HWND w) { return navLink_.Listed(w); });
    // Menu, the sixth entry: to the navigation program.
    if (!Do("key 18\nidle\nkey 40\nkey 40\nkey 40\nkey 40\nkey 40\nidle\nkey 13\nidle"))
      return false;
    Listen(200);
    playing = binding_->GetPlayState() == 1;
    Snap("handed_over");
    return true;
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_EQ(open, 3u) << "home, the list and the player";
  EXPECT_TRUE(allListed);
  ASSERT_NE(player, nullptr);
  const std::vector<navpeer::Sent> sent = navLink_.Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 1225);
  EXPECT_EQ(sent[0].id, -1);
  EXPECT_EQ(sent[0].window, player);
  EXPECT_TRUE(playing);
}

// The position the controller stored when the book was left is where it
// starts again when it has no bookmark, within one progress period.
TEST_F(Talebook, ReopenedBookStartsWhereTheControllerStoppedIt) {
  const int32_t id = AddBook("Tale.aa", booktest::AdpcmBook(12000, 3, "Tale"), u"Tale");
  std::atomic<int32_t> stored{-1};
  Script([&] {
    if (!Do("tap 118 83\nidle\nkey 13\nidle")) return false;
    Listen(3500);
    if (!Do("key 27\nidle")) return false;
    stored = SavedPosition(id);
    if (!Do("wait 1100\nidle\nkey 13\nidle")) return false;
    Listen(500);
    return Do("key 18\nidle\nkey 40\nkey 40\nkey 40\nkey 40\nidle\nkey 13");
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_GE(stored, 2000);
  int32_t position = -1, duration = -1;
  binding_->GetPlayProgress(&position, &duration);
  EXPECT_GE(position, stored);
  EXPECT_LE(position, stored + 1000);
}

// The host makes its shared book list as it starts, often before the
// card's scan has filed a book, and hears of the scan only now and then:
// a book chosen from the list of all books still plays.
TEST_F(Talebook, ABookFiledAfterTheSharedListWasMadePlays) {
  ASSERT_NE(binding_->GetQueryList3(), nullptr);
  ASSERT_EQ(binding_->GetQueryList3()->GetCount(), 0);
  const int32_t id = AddBook("Tale.aa", booktest::AdpcmBook(12000, 3, "Tale"), u"Tale");
  std::atomic<int32_t> position{-1};
  Script([&] {
    if (!Do("tap 118 83\nidle\nkey 13\nidle")) return false;
    Listen(2000);
    int32_t p = -1, duration = -1;
    binding_->GetPlayProgress(&p, &duration);
    position = p;
    return Do("key 18\nidle\nkey 40\nkey 40\nkey 40\nkey 40\nidle\nkey 13");
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_EQ(binding_->GetCurPlayID(), id);
  EXPECT_GE(position, 1000) << "the chosen book did not play";
}

// A book the decoder library refuses ends the player's set-up: the list
// stays, nothing plays, nothing crashes.
struct BadBook {
  const char* legend;
  std::vector<uint8_t> (*bytes)();
};
class TalebookBadBook : public Talebook, public ::testing::WithParamInterface<BadBook> {};

TEST_P(TalebookBadBook, ClosesThePlayerAndLeavesTheList) {
  AddBook("Bad.aa", GetParam().bytes(), u"Bad");
  bool list = false, player = true;
  Script([&] {
    if (!Do("tap 118 83\nidle\nkey 13\nidle")) return false;
    Listen(300);
    if (!Do("wait 1100\nidle")) return false;
    Snap(std::string("bad_") + GetParam().legend);
    list = FindWindowW(nullptr, u"LmxWndBeforeMusicPlay000000") != nullptr;
    player = FindWindowW(nullptr, u"LmxMusicPlayView000000") != nullptr;
    return true;
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_TRUE(list);
  EXPECT_FALSE(player);
  EXPECT_NE(binding_->GetPlayState(), 1);
}

INSTANTIATE_TEST_SUITE_P(Books, TalebookBadBook,
                         ::testing::Values(BadBook{"magic",
                                                   [] {
                                                     std::vector<uint8_t> b =
                                                         booktest::AdpcmBook(4000, 4, "Bad");
                                                     b[0] ^= 0x20;
                                                     return b;
                                                   }},
                                           BadBook{"cut",
                                                   [] {
                                                     std::vector<uint8_t> b =
                                                         booktest::AdpcmBook(4000, 4, "Bad");
                                                     b.resize(40);
                                                     return b;
                                                   }}),
                         [](const ::testing::TestParamInfo<BadBook>& info) {
                           return std::string(info.param.legend);
                         });

// The albums button lists the groups; a group lists its own books, and a
// book of it opens in the player.
TEST_F(Talebook, AGroupListsItsBooks) {
  const int32_t id = AddBook("Tale.aa", booktest::AdpcmBook(4000, 2, "Tale"), u"Tale");
  std::u16string booksText;
  Script([&] {
    if (!Do("tap 118 121\nidle")) return false;
    Snap("groups");
    if (!Do("key 13\nidle")) return false;
    Snap("group_books");
    booksText = ForegroundText();
    if (!Do("key 13\nidle")) return false;
    Listen(1100);
    return true;
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_EQ(booksText, u"LmxWndBeforeMusicPlay000000");
  EXPECT_EQ(binding_->GetCurPlayID(), id);
}

// With no audiobook in the library the home dialog's buttons are
// disabled: a tap opens nothing.
TEST_F(Talebook, EmptyLibraryDisablesTheHomeButtons) {
  HWND home = nullptr, after = nullptr;
  Script([&] {
    home = GetForegroundWindow();
    if (!Do("tap 118 83\nidle")) return false;
    after = GetForegroundWindow();
    Snap("home_empty");
    return true;
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_NE(home, nullptr);
  EXPECT_EQ(after, home);
}

// Deleting the book that plays stops the controller before the file goes;
// the record leaves the library with it.
TEST_F(Talebook, DeletingTheBookThatPlaysStopsItFirst) {
  const int32_t id = AddBook("Tale.aa", booktest::AdpcmBook(12000, 3, "Tale"), u"Tale");
  std::atomic<int32_t> playing{-1};
  Script([&] {
    if (!Do("tap 118 83\nidle\nkey 13\nidle")) return false;
    Listen(1200);
    // The close request leaves the player with the book playing.
    PostMessageW(GetForegroundWindow(), 0x1005, 0, 0);
    if (!Do("idle")) return false;
    playing = binding_->GetCurPlayID();
    Snap("delete_list");
    // Options, delete the selected book, OK.
    if (!Do("key 18\nidle\nkey 40\nidle")) return false;
    Snap("delete_menu");
    if (!Do("key 13\nidle")) return false;
    Snap("delete_question");
    return Do("tap 170 205\nidle");  // OK
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_EQ(playing, id);
  EXPECT_FALSE(std::filesystem::exists(root_->path() / "HDD" / "Books" / "Tale.aa"));
  EXPECT_NE(binding_->GetPlayState(), 1);
  EXPECT_EQ(SavedPosition(id), -1);  // the record is gone
}

// The host's close request and the player giving up both hand the
// navigation link's current view back to the book list under the player.
TEST_F(Talebook, ThePlayerClosedFromOutsideHandsTheCurrentViewToTheList) {
  AddBook("Tale.aa", booktest::AdpcmBook(12000, 3, "Tale"), u"Tale");
  std::atomic<HWND> list{nullptr}, player{nullptr}, current{nullptr};
  Script([&] {
    if (!Do("tap 118 83\nidle")) return false;
    list = GetForegroundWindow();
    if (!Do("key 13\nidle")) return false;
    Listen(600);
    player = GetForegroundWindow();
    PostMessageW(player, 0x1005, 0, 0);
    if (!Do("idle")) return false;
    current = navLink_.Current();
    return true;
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_NE(list.load(), nullptr);
  EXPECT_NE(player.load(), list.load());
  EXPECT_EQ(current.load(), list.load());
}

// A book played to its end closes the player and the book list (4097);
// the home dialog then carries the window text of a list before playback.
TEST_F(Talebook, ABookPlayedToItsEndClosesThePlayerAndTheList) {
  AddBook("Short.aa", booktest::AdpcmBook(2000, 2, "Short"), u"Short");
  bool homeMarked = false, player = true;
  Script([&] {
    if (!Do("tap 118 83\nidle\nkey 13\nidle")) return false;
    Listen(4000);
    // Only the home dialog is left, and it carries the text.
    const std::vector<HWND> top = ce::top_level_windows();
    WCHAR text[64] = {};
    if (top.size() == 1) GetWindowTextW(top[0], text, 64);
    homeMarked = std::u16string(text) == u"LmxWndBeforeMusicPlay000000";
    player = FindWindowW(nullptr, u"LmxMusicPlayView000000") != nullptr;
    Snap("finished");
    return true;
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_TRUE(homeMarked);
  EXPECT_FALSE(player);
}

// With two bookmarks the resume question offers the bookmark list; the
// chosen one is where the book starts. In the player the list's delete-all
// button removes every bookmark after its question.
TEST_F(Talebook, TheBookmarkListChoosesTheStartAndDeletesAll) {
  const int32_t id = AddBook("Tale.aa", booktest::AdpcmBook(12000, 12, "Tale"), u"Tale");
  AddBookmark(id, 2000);
  AddBookmark(id, 6000);
  std::atomic<int32_t> started{-1};
  Script([&] {
    if (!Do("tap 118 83\nidle\nkey 13\nidle")) return false;
    Snap("resume_two");
    // The wide button: the bookmark list; the second row.
    if (!Do("tap 120 266\nidle")) return false;
    Snap("bookmarks");
    if (!Do("key 40\nidle\nkey 13\nidle")) return false;
    Listen(1100);
    started = binding_->GetCurPlayID();
    // Down: the bookmark list over the player; down past the last row
    // marks the delete-all button, Enter asks, OK.
    if (!Do("key 40\nidle\nkey 40\nidle\nkey 40\nidle\nkey 13\nidle")) return false;
    Snap("bookmarks_delete");
    return Do("tap 170 205\nidle");
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_EQ(started, id);
  int32_t position = -1, duration = -1;
  binding_->GetPlayProgress(&position, &duration);
  EXPECT_GE(position, 2000);
  EXPECT_LT(position, 4000);
  EXPECT_TRUE(Bookmarks().empty());
}

// The row button of the bookmark list's current row deletes that bookmark
// once the right key has armed it, by Enter or by the pen; the other stays.
struct RowButtonWay {
  const char* legend;
  const char* steps;
};
class TalebookRowButton : public Talebook, public ::testing::WithParamInterface<RowButtonWay> {};

TEST_P(TalebookRowButton, DeletesItsRowsBookmark) {
  const int32_t id = AddBook("Tale.aa", booktest::AdpcmBook(12000, 12, "Tale"), u"Tale");
  ASSERT_GT(id, 0);
  AddBookmark(id, 2000);
  AddBookmark(id, 6000);
  Script([&] {
    // The book, the resume question's bookmark list, the row button.
    if (!Do("tap 118 83\nidle\nkey 13\nidle\ntap 120 266\nidle")) return false;
    return Do(GetParam().steps);
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  const auto left = Bookmarks();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], std::make_pair(id, 2000));
}

// The first row is the later bookmark; its button stands right of the
// row, at the list's edge.
INSTANTIATE_TEST_SUITE_P(Ways, TalebookRowButton,
                         ::testing::Values(RowButtonWay{"keys", "key 39\nidle\nkey 13\nidle"},
                                           RowButtonWay{"pen", "tap 224 94\nidle"}),
                         [](const auto& info) { return std::string(info.param.legend); });

// The kit's language message rebuilds the texts of the screen in front
// from the new language library; the first one brings every pixel back.
TEST_F(Talebook, ALanguageChangeRewordsTheOpenScreens) {
  const int32_t id = AddBook("Tale.aa", booktest::AdpcmBook(12000, 12, "Tale"), u"Tale");
  // Two bookmarks: the resume question offers their list.
  AddBookmark(id, 2000);
  AddBookmark(id, 6000);
  HMODULE second = LoadLibraryW(u"TalebookTexts2.dll");
  ASSERT_NE(second, nullptr);
  struct Screen {
    const char* name;
    const char* reach;  // from the screen before
    bool changed = false, restored = false;
  };
  Screen screens[] = {
      {"home", ""},
      {"book list", "tap 118 83\nidle"},
      {"resume question", "key 13\nidle"},
      {"bookmark list", "tap 120 266\nidle"},
      // Back: the resume question starts the saved position in the player.
      {"section list", "key 27\nidle\nkey 38\nidle"},
      {"book information", "key 27\nidle\nkey 18\nidle\nkey 13\nidle"},
  };
  Script([&] {
    for (Screen& s : screens) {
      if (*s.reach && !Do(s.reach)) return false;
      const auto before = ce::screen_host().frame_buffer().copy();
      PostMessageW(GetForegroundWindow(), kUiMsgLanguage, 0, reinterpret_cast<LPARAM>(second));
      ce::wait_ui_idle(5000);
      s.changed = ce::screen_host().frame_buffer().copy() != before;
      PostMessageW(GetForegroundWindow(), kUiMsgLanguage, 0, reinterpret_cast<LPARAM>(texts_));
      ce::wait_ui_idle(5000);
      s.restored = ce::screen_host().frame_buffer().copy() == before;
    }
    return true;
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(s.changed);
    EXPECT_TRUE(s.restored);
  }
  FreeLibrary(second);
}

// The options menu's first entry opens the book's information page over
// the player; the back key returns to the player.
TEST_F(Talebook, TheInformationPageOpensFromThePlayerMenu) {
  AddBook("Tale.aa", booktest::AdpcmBook(4000, 2, "Tale"), u"Tale");
  size_t over = 0, back = 0;
  bool player = false;
  Script([&] {
    if (!Do("tap 118 83\nidle\nkey 13\nidle")) return false;
    Listen(200);
    const size_t before = ce::top_level_windows().size();
    if (!Do("key 18\nidle\nkey 13\nidle")) return false;
    Snap("information");
    over = ce::top_level_windows().size() - before;
    if (!Do("key 27\nidle")) return false;
    back = ce::top_level_windows().size() - before;
    player = FindWindowW(nullptr, u"LmxMusicPlayView000000") != nullptr;
    return true;
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_EQ(over, 1u);
  EXPECT_EQ(back, 0u);
  EXPECT_TRUE(player);
}

// Marking mode: the options menu shows the check boxes, Enter marks the
// selected book, and deleting the marked books removes only its file and
// record.
TEST_F(Talebook, MarkedBooksAreDeletedAndTheOthersStay) {
  const int32_t a = AddBook("A.aa", booktest::AdpcmBook(2000, 2, "A"), u"A");
  const int32_t b = AddBook("B.aa", booktest::AdpcmBook(2000, 2, "B"), u"B");
  Script([&] {
    if (!Do("tap 118 83\nidle\nkey 18\nidle\nkey 13\nidle\nkey 13\nidle")) return false;
    Snap("marked");
    if (!Do("key 18\nidle")) return false;
    Snap("marked_menu");
    if (!Do("key 13\nidle")) return false;
    return Do("tap 170 205\nidle");  // OK
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  const auto books = root_->path() / "HDD" / "Books";
  const bool aGone = !std::filesystem::exists(books / "A.aa");
  const bool bGone = !std::filesystem::exists(books / "B.aa");
  EXPECT_NE(aGone, bGone) << "exactly the marked book goes";
  EXPECT_EQ(SavedPosition(aGone ? a : b), -1);
  EXPECT_NE(SavedPosition(aGone ? b : a), -1);
}

// A book of one section shows no mark on the player's bar.
TEST_F(Talebook, OneSectionShowsNoMark) {
  AddBook("One.aa", booktest::AdpcmBook(4000, 1, "One"), u"One");
  std::atomic<int32_t> marks{-1};
  Script([&] {
    if (!Do("tap 118 83\nidle\nkey 13\nidle")) return false;
    Listen(200);
    marks = MarksOnBar();
    Snap("player_one_section");
    return true;
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_EQ(marks, 0);
}

// Opening another book while one plays asks first: Cancel keeps the book
// that plays, OK stops it and starts the other. Opening the book that plays
// goes straight to the player and does not restart it.
TEST_F(Talebook, AnotherBookWhileOnePlaysAsksFirst) {
  const int32_t a = AddBook("A.aa", booktest::AdpcmBook(8000, 2, "A"), u"A");
  const int32_t b = AddBook("B.aa", booktest::AdpcmBook(8000, 2, "B"), u"B");
  std::atomic<int32_t> kept{-1}, continued{-1}, switched{-1};
  std::atomic<int32_t> before{-1}, after{-1};
  Script([&] {
    // The first row plays; the close request leaves it playing.
    if (!Do("tap 118 83\nidle\nkey 13\nidle")) return false;
    Listen(2100);
    const int32_t first = binding_->GetCurPlayID();
    PostMessageW(GetForegroundWindow(), 0x1005, 0, 0);
    if (!Do("idle\nkey 40\nidle\nkey 13\nidle")) return false;
    Snap("another_book");
    if (!Do("tap 70 205\nidle")) return false;  // Cancel
    kept = binding_->GetCurPlayID() == first && binding_->GetPlayState() == 1;
    // The same book again: no question, the position goes on.
    int32_t p = 0, d = 0;
    binding_->GetPlayProgress(&p, &d);
    before = p;
    if (!Do("key 38\nidle\nkey 13\nidle")) return false;
    Listen(1100);
    binding_->GetPlayProgress(&p, &d);
    after = p;
    continued = FindWindowW(nullptr, u"LmxMusicPlayView000000") != nullptr;
    PostMessageW(GetForegroundWindow(), 0x1005, 0, 0);
    // OK: the binding is let go, and the list sleeps 300 ms of device time
    // (the clock is moved by hand: a sleeping window thread never settles).
    if (!Do("idle\nkey 40\nidle\nkey 13\nidle\ntap 170 205")) return false;
    for (int i = 0; i < 300; ++i) {
      ce::virtual_clock_advance(10);
      if (i >= 30 && ce::wait_ui_idle(5)) break;
    }
    if (!Do("idle")) return false;
    Listen(200);
    switched = binding_->GetCurPlayID() != first && binding_->GetCurPlayID() > 0;
    return true;
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(continued, 1);
  EXPECT_GE(after, before);
  EXPECT_GE(before, 2000);
  EXPECT_EQ(switched, 1);
  EXPECT_TRUE(binding_->GetCurPlayID() == a || binding_->GetCurPlayID() == b);
}

// Over the device's language library, the one the host hands every view
// library: the player makes its time labels with two ids that the music
// view's add-songs menu words as its buttons, and shows the book's times
// in them before anything of it is seen.
class TalebookDeviceTexts : public Talebook {
 protected:
  void SetUp() override {
    device_ = kittest::LoadDeviceTexts();
    Talebook::SetUp();
    if (HasFatalFailure()) return;
    if (!device_) GTEST_SKIP() << "the build has no media application's language library";
    FreeLibrary(texts_);
    texts_ = device_;
  }
  HMODULE device_ = nullptr;
};

TEST_F(TalebookDeviceTexts, ThePlayersTimeLabelsShowTheBooksTimes) {
  AddBook("Tale.aa", booktest::AdpcmBook(12000, 12, "Tale"), u"Tale");
  kittest::ShownTexts shown;
  std::string elapsed, total, lines;
  Script([&] {
    if (!Do("tap 118 83\nidle\nkey 13\nidle")) return false;
    if (!kittest::WaitFor([] { return FindWindowW(nullptr, u"LmxMusicPlayView000000"); }))
      return false;
    Do("idle");
    elapsed = kittest::ShownTexts::At(18, 248);
    total = kittest::ShownTexts::At(220, 248);
    lines = kittest::ShownTexts::Lines();
    return true;
  });
  EXPECT_EQ(Run(), 4096);
  script_.join();
  EXPECT_TRUE(ran_);
  EXPECT_EQ(elapsed, "00:00") << lines;
  EXPECT_TRUE(std::regex_match(total, std::regex("00:1[12]"))) << total << "\n" << lines;
}

}  // namespace
