// The recording pick list over recordings the tests write on the card, and
// its preview playing on the player double: the orders (distance from the
// navigation program's answer, name), the rows' two lines, previewing and
// attaching, and the preview's way through a suspend.
#include <gtest/gtest.h>

#include "playcore/playcore.h"
#include "preview.h"
#include "recpick.h"
#include "support/inprocess.h"

namespace {

using amtest::NavRequest;

// Degrees in 1/3600.
constexpr int32_t Deg(double d) { return int32_t(d * 3600); }

// Rows of the list and the preview's buttons, in screen points.
constexpr POINT kFirstRow{120, 120};
constexpr POINT kPlay{120, 189};
constexpr POINT kAttach{120, 235};
constexpr POINT kAttachMore{120, 267};

class RecordingPick : public amtest::InProcessTest {
 protected:
  void SetUp() override {
    InProcessTest::SetUp();
    // Held for the test, so the double's log outlives each preview.
    player_ = LoadLibraryW(u"Playcore.dll");
    ASSERT_NE(player_, nullptr);
    log_ = reinterpret_cast<PlaycoreDoubleLogFn>(GetProcAddress(player_, "PlaycoreDoubleLog"));
    ASSERT_NE(log_, nullptr);
    reinterpret_cast<PlaycoreDoubleClearFn>(GetProcAddress(player_, "PlaycoreDoubleClear"))();
    // Names, dates and places that order three different ways.
    far_ = AddRecording("Rec_0001.aac", 1500, Deg(10), Deg(10), u"2026-03-01 10:00");
    near_ = AddRecording("Rec_0003.aac", 1500, Deg(0.5), Deg(0.25), u"2026-01-05 09:30");
    mid_ = AddRecording("Rec_0002.aac", 1500, Deg(3), Deg(-2), u"");
  }
  void TearDown() override {
    InProcessTest::TearDown();
    FreeLibrary(player_);
  }
  // The list's item ids from the top.
  static std::vector<int32_t> Order(RecordingPickDlg& dlg) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < dlg.Query()->GetCount(); ++i) ids.push_back(dlg.Query()->GetItemId(i));
    return ids;
  }
  static std::u16string Row(RecordingPickDlg& dlg, int32_t index) {
    WCHAR text[260] = {};
    dlg.GetText(index, text, 260);
    return text;
  }

  HMODULE player_ = nullptr;
  PlaycoreDoubleLogFn log_ = nullptr;
  int32_t far_ = 0, near_ = 0, mid_ = 0;
};

TEST_F(RecordingPick, DistanceOrderComesWithTheNavigationAnswerAndAPreviewAttaches) {
  nav_.AnswerWith(0.0, 0.0);
  RecordingPickDlg dlg;
  std::vector<int32_t> before, byDistance;
  std::u16string first, undated;
  std::string played;
  script_ = std::thread([&] {
    HWND list = Top(1);
    if (!list) return;
    before = Order(dlg);
    // The order box picks "by distance": the list asks for the position.
    PostMessageW(list, kComboPicked, 0, 0);
    ce::wait_ui_idle(5000);
    byDistance = Order(dlg);
    first = Row(dlg, 0);
    undated = Row(dlg, 1);
    Snapshot("recordings-by-distance");
    TapAt(kFirstRow.x, kFirstRow.y);
    HWND preview = Top(2);
    if (!preview) return CloseAll();
    TapAt(kPlay.x, kPlay.y);
    // The double plays on the platform clock; a progress notice arrives.
    amtest::WaitFor([&] { return std::string(log_()).find("PlayName") != std::string::npos; });
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ce::wait_ui_idle(5000);
    Snapshot("recording-preview");
    played = log_();
    TapAt(kAttach.x, kAttach.y);
  });
  const INT_PTR result = dlg.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(result, 1001) << "attaching from the preview ends the run";
  EXPECT_EQ(before.size(), 3u);
  EXPECT_EQ(byDistance, (std::vector<int32_t>{near_, mid_, far_}));
  EXPECT_EQ(first, u"Rec_0003\n2026-01-05 09:30");
  EXPECT_EQ(undated, u"Rec_0002\n") << "a recording without a date: an empty second line";
  // The catalogue keeps its paths in lower case.
  EXPECT_NE(played.find("PlayName rec_0003.aac 0"), std::string::npos) << played;
  EXPECT_EQ(nav_.Requests(), (std::vector<NavRequest>{{1325, -1}, {205, near_}}));
}

TEST_F(RecordingPick, NameOrderAndAnAnswerWithoutAPlaceKeepTheirOrder) {
  struct Case {
    const char* legend;
    double latitude, longitude;  // the answer, degrees
    int32_t box;                 // the order box's row
    bool distance;               // the list is ordered by distance after it
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"by name", 0, 0, 1, false},
      {"distance, the answer is not a number", nan, 5.0, 0, false},
      {"distance, a latitude off the globe", 91.0, 5.0, 0, false},
      {"distance, a longitude off the globe", 5.0, -180.5, 0, false},
      {"distance, an answer on the globe", 0.0, 0.0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    nav_.AnswerWith(c.latitude, c.longitude);
    RecordingPickDlg dlg;
    std::vector<int32_t> before, after;
    script_ = std::thread([&] {
      HWND list = Top(1);
      if (!list) return;
      before = Order(dlg);
      PostMessageW(list, kComboPicked, WPARAM(c.box), 0);
      ce::wait_ui_idle(5000);
      after = Order(dlg);
      CloseAll();
    });
    dlg.DoModal(resources_, kUiDialogTemplate, nullptr);
    script_.join();
    if (c.box == 1)
      EXPECT_EQ(after, (std::vector<int32_t>{far_, mid_, near_}));
    else if (c.distance)
      EXPECT_EQ(after, (std::vector<int32_t>{near_, mid_, far_}));
    else
      EXPECT_EQ(after, before);
  }
}

// The row text never passes the list's buffer, its terminator included.
TEST_F(RecordingPick, RowTextsAreCutToTheListsBuffer) {
  RecordingPickDlg dlg;
  std::vector<std::u16string> cut;
  script_ = std::thread([&] {
    if (!Top(1)) return;
    const int32_t row = dlg.Query()->GetIndexOfId(far_);
    for (int32_t length : {1, 4, 9, 10, 260}) {
      WCHAR buffer[300];
      std::fill(std::begin(buffer), std::end(buffer), u'#');
      dlg.GetText(row, buffer, length);
      cut.emplace_back(buffer, std::find(buffer, buffer + 300, u'\0'));
      EXPECT_EQ(buffer[length], u'#') << "nothing written past " << length;
    }
    WCHAR none[4] = {u'#'};
    EXPECT_EQ(dlg.GetText(-1, none, 4), 0);
    EXPECT_EQ(none[0], 0);
    CloseAll();
  });
  dlg.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  ASSERT_EQ(cut.size(), 5u);
  EXPECT_EQ(cut[0], u"");
  EXPECT_EQ(cut[1], u"Rec");
  EXPECT_EQ(cut[2], u"Rec_0001");
  EXPECT_EQ(cut[3], u"Rec_0001\n");
  EXPECT_EQ(cut[4], u"Rec_0001\n2026-03-01 10:00");
}

// The preview on its own, over one recording of the card.
class Preview : public RecordingPick {
 protected:
  std::u16string Path() { return Device("SDMMC/My Music/Recordings/Rec_0003.aac"); }
  // Suspend and resume as the shell tells the windows.
  static void Power(HWND w, int32_t code) {
    SendMessageW(w, kUiMsgShellNotify, 0, code);
    ce::wait_ui_idle(5000);
  }
  int32_t PlayNames() {
    const std::string log = log_();
    int32_t n = 0;
    for (size_t at = log.find("PlayName"); at != std::string::npos;
         at = log.find("PlayName", at + 1))
      ++n;
    return n;
  }
};

TEST_F(Preview, ASuspendResumesOnlyTheSameFile) {
  struct Case {
    const char* legend;
    bool cardEvents;
    bool changeFile;
    INT_PTR result;     // -1: still open
    int32_t playNames;  // after the resume
  };
  const Case cases[] = {
      {"card out and in, same file: played on from its place", true, false, -1, 2},
      {"card out and in, the file changed: closed, not played on", true, true, 2, 1},
      {"no card events: closed three seconds after the resume", false, false, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    reinterpret_cast<PlaycoreDoubleClearFn>(GetProcAddress(player_, "PlaycoreDoubleClear"))();
    RecordingPreviewDlg dlg(u"Rec_0003", near_, Path().c_str());
    std::atomic<int32_t> names{0};
    std::atomic<bool> open{false};
    std::string resumed;
    script_ = std::thread([&] {
      HWND w = Top(1);
      if (!w) return;
      TapAt(kPlay.x, kPlay.y);
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      ce::wait_ui_idle(5000);
      Power(w, 10);
      if (c.cardEvents) {
        SendMessageW(w, kUiMsgCardRemoved, 0, 0);
        if (c.changeFile)
          WriteBytes(Host("SDMMC/My Music/Recordings/Rec_0003.aac"), amtest::Wav(900));
        SendMessageW(w, kUiMsgCardInserted, 0, 0);
      }
      Power(w, 11);
      // The resume timer (300 ms), and the give-up timer (3 s) without the
      // card events.
      amtest::WaitFor([&] { return !IsWindow(w); }, c.cardEvents ? 1000 : 4500);
      names = PlayNames();
      resumed = log_();
      open = IsWindow(w) != 0;
      if (open) TapAt(kAttachMore.x, kAttachMore.y);
    });
    const INT_PTR result = dlg.DoModal(resources_, kUiDialogTemplate, nullptr);
    script_.join();
    EXPECT_EQ(names, c.playNames) << resumed;
    if (c.result < 0) {
      EXPECT_TRUE(open);
      EXPECT_EQ(result, 0) << "attach and go on ends the preview with 0";
      // Played on where it was, not from the start.
      const size_t second = resumed.find("PlayName", resumed.find("PlayName") + 1);
      ASSERT_NE(second, std::string::npos) << resumed;
      const std::string line = resumed.substr(second, resumed.find('\n', second) - second);
      EXPECT_NE(line.substr(line.rfind(' ')), " 0") << line;
    } else {
      EXPECT_FALSE(open);
      EXPECT_EQ(result, c.result);
    }
  }
  EXPECT_EQ(nav_.Requests(), (std::vector<NavRequest>{{206, near_}}));
}

TEST(PreviewTime, MinutesWithoutHours) {
  const struct {
    int32_t ms;
    const char16_t* text;
  } cases[] = {{0, u"00:00"},      {999, u"00:00"},     {5000, u"00:05"},     {65000, u"01:05"},
               {600000, u"10:00"}, {3725000, u"62:05"}, {6000000, u"100:00"}, {-5, u"00:00"}};
  for (const auto& c : cases) EXPECT_EQ(FormatPreviewTime(c.ms), c.text) << c.ms;
}

}  // namespace
