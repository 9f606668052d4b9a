// The host's side: "Tuneshelf.dll" loaded by name, its entry points
// called with the host's objects. The library's dialog stack stands in
// the host's list only while a call runs, a missing res.dat starts
// nothing, and home from the play view ends the call with 4096.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "ce/kernel.h"
#include "media/ptrcontainers.h"
#include "media/uidialogs.h"
#include "musicview/tuneshelf.h"
#include "support/musicfixture.h"

namespace {

class Tuneshelf : public musictest::MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    // Loaded once for the program: the kit's singletons inside it stay.
    static HMODULE module = LoadLibraryW(TUNESHELF_MODULE);
    module_ = module;
    ASSERT_NE(module_, nullptr);
    music_ = reinterpret_cast<TuneshelfMusicFn>(GetProcAddress(module_, TUNESHELF_MUSIC_EXPORT));
    recording_ =
        reinterpret_cast<TuneshelfRecordingFn>(GetProcAddress(module_, TUNESHELF_RECORDING_EXPORT));
    counter_ = reinterpret_cast<int32_t*>(GetProcAddress(module_, TUNESHELF_COUNTER_EXPORT));
    ASSERT_NE(music_, nullptr);
    ASSERT_NE(recording_, nullptr);
    ASSERT_NE(counter_, nullptr);
    stacks_.Add(&hostOwn_);
    AddSong("one.wav", {u"", u"One", u"Ann", u"First", u"Rock", u"2020", 1}, musictest::Wav(4000));
    AddSong("two.wav", {u"", u"Two", u"Ann", u"First", u"Rock", u"2020", 2}, musictest::Wav(4000));
  }
  int32_t Music() {
    return music_(resources_, nullptr, client_.get(), manager_, &peer_, binding_.get(), &stacks_);
  }
  bool HostListUnchanged() { return stacks_.Count() == 1 && stacks_.GetAt(0) == &hostOwn_; }

  HMODULE module_ = nullptr;
  TuneshelfMusicFn music_ = nullptr;
  TuneshelfRecordingFn recording_ = nullptr;
  int32_t* counter_ = nullptr;
  CMPtrArray stacks_{nullptr};
  int hostOwn_ = 0;
};

TEST_F(Tuneshelf, WithoutResDatNothingStartsAndTheHostListIsAsBefore) {
  std::filesystem::remove(folder_ / "res.dat");
  EXPECT_EQ(Music(), 2);
  EXPECT_TRUE(HostListUnchanged());
  EXPECT_EQ(
      recording_(resources_, nullptr, client_.get(), manager_, 0, &peer_, binding_.get(), &stacks_),
      2);
  EXPECT_TRUE(HostListUnchanged());
  EXPECT_EQ(*counter_, 0);
}

// A picture cache the system heap refuses starts neither entry: 2, no
// window, the host's list as it was.
TEST_F(Tuneshelf, AFailedPictureCacheStartsNothing) {
  ce::fail_local_alloc_from(1);
  const int32_t music = Music();
  const int32_t recording =
      recording_(resources_, nullptr, client_.get(), manager_, 0, &peer_, binding_.get(), &stacks_);
  ce::fail_local_alloc_from(0);
  EXPECT_EQ(music, 2);
  EXPECT_EQ(recording, 2);
  EXPECT_TRUE(HostListUnchanged());
  EXPECT_EQ(peer_.EverListed(), 0u) << "no window opened";
}

TEST_F(Tuneshelf, HomeFromThePlayViewEndsTheCallWith4096) {
  std::atomic<bool> seen{false}, played{false}, closed{false};
  script_ = std::thread([&] {
    // The library's own kit keeps its dialogs: they are read through the
    // stack it put in the host's list.
    MvDialogStack* stack = nullptr;
    kittest::WaitFor([&] {
      if (stacks_.Count() == 2) stack = static_cast<MvDialogStack*>(stacks_.GetAt(1));
      return stack && stack->count() == 1;
    });
    if (!stack) return;
    const auto open = [&](int32_t n) {
      const bool ok = kittest::WaitFor([&] { return stack->count() == n; });
      Run("idle");
      return ok;
    };
    const auto bail = [&] { PostMessageW(stack->at(0), kUiMsgCloseDialogs, 0, 0); };
    if (!open(1)) return bail();
    seen = stack->at(1) == nullptr;
    Run("tap 100 83");
    if (!open(2)) return bail();
    Run("tap 100 96");
    // The row's pause before the play view runs on the virtual clock; other
    // threads' timed waits make a waiter count no sign of it, so the clock
    // steps until the view opens.
    kittest::WaitFor([&] {
      if (stack->count() >= 3) return true;
      ce::virtual_clock_advance(20);
      return false;
    });
    if (!open(3)) return bail();
    Run("wait 500; idle");
    played = binding_->GetPlayState() == 1;
    Run("key 97");
    if (!open(4)) return bail();
    Run("key 40; key 40; key 40; idle; key 13");  // home
    closed = kittest::WaitFor([&] { return stacks_.Count() == 1; });
  });
  EXPECT_EQ(Music(), 4096);
  script_.join();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(played);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(HostListUnchanged());
  EXPECT_EQ(*counter_, 0);
}

// The song list's scroll bar, as the library gives its lists one: the thumb
// dragged down the track, or the pen held on the track below the thumb,
// scrolls the rows, each to its own place, and the selected first row out
// of view; left alone they stay.
TEST_F(Tuneshelf, TheSongListScrollsByItsScrollBar) {
  for (int i = 0; i < 22; ++i) {
    const std::string n = (i < 9 ? "0" : "") + std::to_string(i + 1);
    AddSong("s" + n + ".wav",
            {u"", ce::from_utf8("Song " + n), u"Ann", u"First", u"Rock", u"2020", 1},
            musictest::Wav(500));
  }
  // The rows' texts, left of the bar.
  const auto rows = [] {
    const std::vector<uint16_t> all = ce::screen_host().frame_buffer().copy();
    std::vector<uint16_t> out;
    const size_t w = size_t(ce::screen_width());
    for (size_t y = 84; y < 316; ++y)
      out.insert(out.end(), all.begin() + std::ptrdiff_t(y * w + 26),
                 all.begin() + std::ptrdiff_t(y * w + 224));
    return out;
  };
  struct Case {
    const char* name;
    std::string gesture;
    bool scrolls;
  };
  const Case cases[] = {
      {"left alone", "wait 100", false},
      {"thumb dragged to the track's end",
       "pen down 234 90; wait 40; pen move 234 130; wait 40; pen move 234 200; wait 60; "
       "pen up 234 200",
       true},
      {"pen held below the thumb", "pen down 234 115; wait 45; pen up 234 115", true},
  };
  std::vector<std::vector<uint16_t>> after;
  for (const Case& c : cases) {
    std::vector<uint16_t> before, moved;
    std::atomic<bool> ended{false};
    script_ = std::thread([&] {
      MvDialogStack* stack = nullptr;
      const auto found = [&] {
        if (!stack && stacks_.Count() == 2) stack = static_cast<MvDialogStack*>(stacks_.GetAt(1));
        return stack != nullptr;
      };
      const auto open = [&](int32_t n) {
        const bool ok = kittest::WaitFor([&] { return found() && stack->count() == n; });
        Run("idle");
        return ok;
      };
      if (open(1)) {
        Run("tap 100 83");  // all songs
        if (open(2)) {
          before = rows();
          Run(c.gesture + "; idle");
          moved = rows();
          Snap(std::string("scrollbar-") + c.name);
        }
      }
      // Until the call ends its dialogs are closed, also those that came
      // after the waits gave up (a slow build): otherwise the call never
      // returns. A view waiting on the clock sees the close once it wakes.
      for (int32_t step = 0; !ended; ++step) {
        if (step % 20 == 0 && found())
          for (int32_t i = stack->count() - 1; i >= 0; --i)
            PostMessageW(stack->at(i), kUiMsgCloseDialogs, 0, 0);
        ce::virtual_clock_advance(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    Music();
    ended = true;
    script_.join();
    ASSERT_FALSE(before.empty()) << c.name << scriptError_;
    EXPECT_EQ(moved != before, c.scrolls) << c.name;
    // The selected first row went off the top with the scroll (a press on a
    // row would have moved the selection to a row in view instead): its
    // ground, right of its text, is nowhere among the rows.
    const uint16_t selected = before[4 * 198 + 190];
    ASSERT_NE(selected, before[34 * 198 + 190]) << "the selected row looks like the next one";
    EXPECT_EQ(std::count(moved.begin(), moved.end(), selected) == 0, c.scrolls) << c.name;
    after.push_back(moved);
  }
  EXPECT_NE(after[1], after[2]) << "the drag and the page end in different places";
}

}  // namespace
