// Song information: the page's texts from the library and the player's
// record, and the page run over the play view's list (the cover fitted,
// the card removal ending it); the scrolling title label.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "media/uidialogs.h"
#include "musicview/mvlists.h"
#include "musicview/scrolllabel.h"
#include "musicview/songinfo.h"
#include "support/musicfixture.h"

namespace {

class SongInfo : public musictest::MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    mp3_ = AddSong("Track.mp3", {u"", u"Song", u"Artist", u"Album", u"Unknown", u"1999-12-31", 7},
                   musictest::MpegFrames(3));
    bare_ = AddSong("noext", {u"", u"Bare", u"Unknown", u"Unknown", u"Pop", u"", 0},
                    musictest::MpegFrames(1));
    source_.reset(MvSongsQuery(0, 1));
    list_ = std::make_unique<PvMediaQueryList>(client_.get(), source_.get());
    ASSERT_TRUE(list_->Open());
  }
  void TearDown() override {
    list_.reset();
    source_.reset();
    MusicTest::TearDown();
  }
  static std::vector<uint8_t> Record(uint32_t duration, uint32_t size) {
    std::vector<uint8_t> r(40, 0);
    std::memcpy(&r[24], &duration, 4);
    std::memcpy(&r[28], &size, 4);
    return r;
  }
  int32_t mp3_ = -1, bare_ = -1;
  std::unique_ptr<CMediaQuerySource> source_;
  std::unique_ptr<PvMediaQueryList> list_;
};

std::string Rows(const SongInfoTexts& t) {
  std::string out;
  for (const auto& [name, value] : t.rows)
    out += ce::to_utf8(name) + "=" + ce::to_utf8(value) + ";";
  return out;
}

TEST_F(SongInfo, TextsComeFromTheLibraryAndThePlayersRecord) {
  const std::vector<uint8_t> record = Record(3600000, 5500000);
  const SongInfoTexts t =
      MvSongInfoTexts(list_.get(), mp3_, resources_, MvMediaInfoOf(record.data()));
  EXPECT_EQ(ce::to_utf8(t.name), "Song");
  EXPECT_EQ(ce::to_utf8(t.artist), "Artist");
  EXPECT_EQ(ce::to_utf8(t.album), "Album");
  EXPECT_EQ(ce::to_utf8(t.year), "1999");
  EXPECT_EQ(Rows(t),
            "Duration=01:00:00;Track=7;Genre=(not known);Size=5.2M;Format=MP3;Channels=Stereo;");
  // No extension, no date, no record from the player.
  const SongInfoTexts b = MvSongInfoTexts(list_.get(), bare_, resources_, MvMediaInfoOf(nullptr));
  EXPECT_EQ(ce::to_utf8(b.year), "0");
  EXPECT_EQ(Rows(b),
            "Duration=00:00;Track=0;Genre=Pop;Size=0KB;Format=(not known);Channels=Stereo;");
}

TEST_F(SongInfo, ThePageFitsTheCoverAndEndsWith2WhenTheCardGoes) {
  UiBitmap cover(0, 500, 500, 16);
  std::fill(cover.pixels, cover.pixels + cover.RowBytes() * 500, uint8_t(0x5A));
  const std::vector<uint8_t> record = Record(3599999, 1048575);
  std::atomic<bool> shown{false}, fallback{false};
  std::string rows;
  script_ = std::thread([&] {
    if (!kittest::WaitFor([] { return UiOpenDialogs().size() == 1; })) return;
    Run("idle");
    auto* page = ObjectOf<SongInfoView>(UiOpenDialogs().back());
    shown = page && page->ShowsCover();
    if (page) rows = Rows(page->Texts());
    Snap("song-info");
    PostMessageW(UiOpenDialogs().back(), 0x503, 0, 0);  // the card goes
  });
  {
    // A dialog leaves the open list when its object goes.
    SongInfoView page(list_.get(), mp3_, resources_, &cover, record.data());
    EXPECT_EQ(page.DoModal(resources_, kUiDialogTemplate, nullptr), 2);
  }
  script_.join();
  EXPECT_TRUE(shown);
  EXPECT_EQ(rows,
            "Duration=59:59;Track=7;Genre=(not known);Size=1023KB;Format=MP3;Channels=Stereo;");
  // Without a cover: the default picture. The back key reaches the close
  // button, which has the focus, and the kit's control cancels: 2.
  script_ = std::thread([&] {
    if (!kittest::WaitFor([] { return UiOpenDialogs().size() == 1; })) return;
    Run("idle");
    auto* page = ObjectOf<SongInfoView>(UiOpenDialogs().back());
    fallback = page && !page->ShowsCover();
    Run("key 8");
  });
  SongInfoView plain(list_.get(), bare_, resources_, nullptr, nullptr);
  EXPECT_EQ(plain.DoModal(resources_, kUiDialogTemplate, nullptr), 2);
  script_.join();
  EXPECT_TRUE(fallback);
}

// Dark (text) pixels on the screen inside the rectangle.
bool SongInkIn(const RECT& r) {
  const auto pixels = ce::screen_host().frame_buffer().copy();
  const LONG w = ce::screen_width(), h = ce::screen_height();
  for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, h); ++y)
    for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, w); ++x) {
      const uint16_t p = pixels[size_t(y * w + x)];
      if ((p >> 11) < 12 && ((p >> 5) & 63) < 24 && (p & 31) < 12) return true;
    }
  return false;
}

// "name=value" for each pair the panel shows, read from the panel window,
// with a note when the name's or the value's text is not in its column.
std::vector<std::string> SongShownRows(PropertyPanel* panel) {
  std::vector<std::string> out;
  RECT at{};
  GetWindowRect(panel->GetHandle(), &at);
  for (int32_t r = 0; r < panel->RowCount() && panel->FirstRow() + r < panel->Count(); ++r) {
    const int32_t pair = panel->FirstRow() + r;
    const RECT& row = panel->Row(r);
    const RECT name{at.left + row.left, at.top + row.top, at.left + row.left + panel->NameWidth(),
                    at.top + row.bottom};
    const RECT value{name.right + 10, name.top, at.left + row.right, name.bottom};
    std::string seen = ce::to_utf8(panel->Name(pair)) + "=" + ce::to_utf8(panel->Value(pair));
    if (!SongInkIn(name)) seen += " (no name text)";
    if (!SongInkIn(value)) seen += " (no value text)";
    out.push_back(seen);
  }
  return out;
}

// The table is the kit's windowed panel, a child of the page at its place
// with the pairs drawn in its rows; the close button keeps the focus, and
// a new language makes a new panel with the new names.
TEST_F(SongInfo, TheTableIsTheWindowedPanelWithThePairsInItsRows) {
  const std::vector<uint8_t> record = Record(3600000, 5500000);
  struct {
    std::string kind, place, reworded;
    bool child = false, buttonFocus = false, bar = true, rebuilt = false;
    std::vector<std::string> shown;
  } seen;
  script_ = std::thread([&] {
    if (!kittest::WaitFor([] { return UiOpenDialogs().size() == 1; })) return;
    Run("idle");
    auto* page = ObjectOf<SongInfoView>(UiOpenDialogs().back());
    PropertyPanel* panel = page ? page->Panel() : nullptr;
    if (panel) {
      WCHAR kind[64] = {};
      panel->GetClassName(kind);
      seen.kind = ce::to_utf8(kind);
      seen.child = ::GetParent(panel->GetHandle()) == UiOpenDialogs().back();
      seen.buttonFocus = GetFocus() != panel->GetHandle() && GetFocus() != nullptr;
      seen.bar = panel->ScrollBar() != nullptr;
      RECT at{}, whole{};
      GetWindowRect(panel->GetHandle(), &at);
      GetWindowRect(UiOpenDialogs().back(), &whole);
      seen.place = std::to_string(at.left - whole.left) + "," + std::to_string(at.top - whole.top) +
                   " " + std::to_string(at.right - at.left) + "x" +
                   std::to_string(at.bottom - at.top);
      seen.shown = SongShownRows(panel);
      Snap("song-info-panel");
      const HWND old = panel->GetHandle();
      for (HWND w : UiOpenDialogs())
        PostMessageW(w, kUiMsgLanguage, 0, reinterpret_cast<LPARAM>(second_));
      Run("idle");
      if (PropertyPanel* again = page->Panel()) {
        seen.rebuilt = !IsWindow(old) && IsWindow(again->GetHandle()) && again->Count() == 6;
        seen.reworded = ce::to_utf8(again->Name(0));
      }
    }
    PostMessageW(UiOpenDialogs().back(), 0x503, 0, 0);
  });
  {
    SongInfoView page(list_.get(), mp3_, resources_, nullptr, record.data());
    EXPECT_EQ(page.DoModal(resources_, kUiDialogTemplate, nullptr), 2);
  }
  script_.join();
  EXPECT_EQ(seen.kind, "Property Panel");
  EXPECT_TRUE(seen.child);
  EXPECT_EQ(seen.place, "4,142 237x142") << "the row picture's size and 12 for the bar";
  EXPECT_TRUE(seen.buttonFocus) << "the close button holds the keys";
  EXPECT_FALSE(seen.bar) << "six pairs fit the table";
  EXPECT_EQ(seen.shown,
            (std::vector<std::string>{"Duration=01:00:00", "Track=7", "Genre=(not known)",
                                      "Size=5.2M", "Format=MP3", "Channels=Stereo"}));
  EXPECT_TRUE(seen.rebuilt);
  EXPECT_EQ(seen.reworded, "~ Duration") << "the second language's name";
}

TEST_F(SongInfo, ATitleScrollsOnlyWhenWiderThanItsLabel) {
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = UiCreateDibSection(dc, 240, 320, 5, DIB_RGB_COLORS, nullptr, &bits);
  HGDIOBJ old = SelectObject(dc, bitmap);
  {
    ScrollingLabel label(nullptr, 20, 171, 200, 20, static_cast<uint16_t*>(bits), dc, 240, 320);
    label.CreateFont(15, 0xFFFFFF, kUiFontFace, 1, 0, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    label.SetText(u"Short");
    label.StartScroll();
    EXPECT_FALSE(label.Scrolls());
    EXPECT_FALSE(label.TimerRunning()) << "a text that fits never scrolls";
    label.SetText(u"A title far too long for the two hundred pixels of its label");
    EXPECT_TRUE(label.Scrolls());
    EXPECT_TRUE(label.TimerRunning()) << "scrolling goes on with the new text";
    EXPECT_EQ(label.TextLeft(), 0);
    label.Step();
    label.Step();
    EXPECT_EQ(label.TextLeft(), -4);
    // Once past the left edge it comes in again at the right edge.
    while (label.TextLeft() + label.TextWidth() >= 0) label.Step();
    label.Step();
    EXPECT_EQ(label.TextLeft(), 200);
    EXPECT_EQ(label.Paint(), 1);
    // A new text starts again from the start.
    label.SetText(u"Another title far too long for the two hundred pixels of it");
    EXPECT_EQ(label.TextLeft(), 0);
    label.StopScroll();
    EXPECT_FALSE(label.Running());
    // 260 characters keep 259.
    const std::u16string long_(260, u'x');
    label.SetText(long_.c_str());
    EXPECT_EQ(std::u16string(label.Text()).size(), 259u);
    label.SetText(nullptr);
    EXPECT_EQ(label.Text()[0], 0);
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace
