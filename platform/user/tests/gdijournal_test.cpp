// The text journal of GDI programs: each line drawn on a window's DC or on
// a memory DC bound to a window stands in the journal at its place on the
// screen, only while it shows, and nothing is kept while the journal is off.
#include <ce/gdijournal.h>
#include <ce/winuser.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace textjournal_test {

namespace fs = std::filesystem;

struct Shown {
  int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
  std::string control, text;
};

// The "text" lines, and the "drawn" frames beside them.
struct Parsed {
  std::vector<std::string> screens;
  std::string focus, within;
  std::vector<Shown> texts;
  std::vector<std::string> frames;
};

Parsed Parse(const std::string& journal) {
  Parsed p;
  std::istringstream in(journal);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    if (line.starts_with("screen ")) {
      p.screens.push_back(line.substr(7));
    } else if (line.starts_with("focus ")) {
      p.focus = line.substr(6);
    } else if (line.starts_with("within ")) {
      p.within = line.substr(7);
    } else if (line.starts_with("text ") && f.size() == 3) {
      Shown s;
      std::istringstream(f[0].substr(5)) >> s.left >> s.top >> s.right >> s.bottom;
      s.control = f[1];
      s.text = f[2];
      p.texts.push_back(s);
    } else if (line.starts_with("drawn ") && f.size() == 5) {
      p.frames.push_back(f[1]);
    }
  }
  return p;
}

LRESULT JournalProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

HFONT JournalFont(int height) {
  LOGFONTW lf{};
  lf.lfHeight = -height;
  lf.lfWeight = FW_BOLD;
  std::u16string face = u"DejaVu Sans";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

// A menu window at (0, 24) with a picture button at (28, 42) whose texts are
// drawn into its back buffer, as the media kit's controls draw.
class TextJournal : public ::testing::Test {
 public:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("trek_textjournal_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    ce::set_text_journal_folder(folder_.string());
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = JournalProc;
      wc.lpszClassName = u"JournalMenu";
      RegisterClassW(&wc);
      wc.lpszClassName = u"JournalButton";
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    menu_ = CreateWindowExW(0, u"JournalMenu", u"", WS_VISIBLE, 0, 24, 240, 296, nullptr, nullptr,
                            nullptr, nullptr);
    button_ = CreateWindowExW(0, u"JournalButton", u"", WS_CHILD | WS_VISIBLE, 28, 42, 92, 79,
                              menu_, reinterpret_cast<HMENU>(10), nullptr, nullptr);
    ASSERT_TRUE(menu_ && button_);
    font_ = JournalFont(13);
    buffer_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(nullptr, 92, 79);
    SelectObject(buffer_, bitmap_);
    SelectObject(buffer_, font_);
    SetBkMode(buffer_, TRANSPARENT);
    ce::text_journal_bind(buffer_, button_);
  }
  void TearDown() override {
    ce::set_text_journal_folder("");
    DeleteDC(buffer_);
    DeleteObject(bitmap_);
    DeleteObject(font_);
    if (menu_) DestroyWindow(menu_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  void Caption(const char16_t* text, UINT format = DT_CENTER | DT_BOTTOM | DT_SINGLELINE) {
    RECT r{0, 0, 92, 79};
    DrawTextW(buffer_, text, -1, &r, format);
  }
  fs::path folder_;
  HWND menu_ = nullptr, button_ = nullptr;
  HFONT font_ = nullptr;
  HDC buffer_ = nullptr;
  HBITMAP bitmap_ = nullptr;
};

TEST_F(TextJournal, ShowsEachLineWhereItStandsOnTheScreen) {
  Caption(u"Camera");
  // A heading drawn straight on the menu's own DC.
  HDC dc = GetDC(menu_);
  SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  RECT heading{39, 19, 211, 42};
  DrawTextW(dc, u"Capture", -1, &heading, DT_VCENTER | DT_SINGLELINE);
  ReleaseDC(menu_, dc);
  SetFocus(button_);
  const Parsed p = Parse(ce::text_journal_text());
  EXPECT_EQ(p.screens, std::vector<std::string>{"JournalMenu#0"});
  EXPECT_EQ(p.focus, "JournalButton#10");
  EXPECT_EQ(p.within, "JournalButton#10 < JournalMenu#0");
  ASSERT_EQ(p.texts.size(), 2u) << ce::text_journal_text();
  SIZE extent{};
  GetTextExtentPoint32W(buffer_, u"Camera", 6, &extent);
  // The caption: centred across the button on the screen, on its bottom row.
  const Shown& camera = p.texts[0];
  EXPECT_EQ(camera.text, "Camera");
  EXPECT_EQ(camera.control, "JournalButton#10");
  EXPECT_EQ(camera.right - camera.left + 1, extent.cx);
  EXPECT_EQ(camera.bottom - camera.top + 1, extent.cy);
  EXPECT_LE(std::abs((camera.left + camera.right) - (28 + 119)), 1);
  EXPECT_EQ(camera.bottom, 24 + 42 + 78);
  EXPECT_EQ(p.frames[0], "28 66 119 144");
  // The heading: from its rectangle's left, centred in its height.
  const Shown& capture = p.texts[1];
  EXPECT_EQ(capture.text, "Capture");
  EXPECT_EQ(capture.control, "JournalMenu#0");
  EXPECT_EQ(capture.left, 39);
  EXPECT_LE(std::abs((capture.top + capture.bottom) - 2 * 24 - (19 + 41)), 1);
  // Written whole under the program's name.
  ASSERT_TRUE(ce::write_text_journal());
  std::ifstream f(folder_ / (std::string(program_invocation_short_name) + ".txt"));
  std::stringstream written;
  written << f.rdbuf();
  EXPECT_EQ(written.str(), ce::text_journal_text());
}

// A program's own lines (the media application's classes) follow the
// texts in the journal it writes, asked for anew each time, until it takes
// them back.
TEST_F(TextJournal, TheProgramsOwnLinesFollowItsTexts) {
  static int asked = 0;
  ce::set_text_journal_extra(
      [] { return "class 94140040 0 0 0 " + std::to_string(++asked) + "\n"; });
  Caption(u"Camera");
  const std::string first = ce::text_journal_text();
  EXPECT_EQ(Parse(first).texts.size(), 1u) << first;
  EXPECT_TRUE(first.ends_with("\tCamera\nclass 94140040 0 0 0 1\n")) << first;
  ASSERT_TRUE(ce::write_text_journal());
  std::ifstream f(folder_ / (std::string(program_invocation_short_name) + ".txt"));
  std::stringstream written;
  written << f.rdbuf();
  EXPECT_TRUE(written.str().ends_with("class 94140040 0 0 0 2\n")) << written.str();
  ce::set_text_journal_extra(nullptr);
  EXPECT_EQ(ce::text_journal_text().find("class "), std::string::npos);
}

// The pictures a program looked up follow its texts in every journal, not
// only the first written after them (each kit window writes it when
// asked): each id once, where first looked up, with its last answer; none
// are kept while the journal is off.
TEST_F(TextJournal, ListsEachPictureLookedUpWithItsLastAnswer) {
  ce::text_journal_image(1164, true);
  ce::text_journal_image(1348, false);
  ce::text_journal_image(1164, true);
  ce::text_journal_image(1348, true);
  ce::text_journal_image(1306, false);
  const std::string want = "image 1164 found\nimage 1348 found\nimage 1306 missing\n";
  EXPECT_TRUE(ce::text_journal_text().ends_with(want)) << ce::text_journal_text();
  ASSERT_TRUE(ce::write_text_journal());
  EXPECT_TRUE(ce::text_journal_text().ends_with(want)) << ce::text_journal_text();
  ce::set_text_journal_folder("");
  ce::text_journal_image(1175, false);
  ce::set_text_journal_folder(folder_.string());
  EXPECT_EQ(ce::text_journal_text().find("image "), std::string::npos) << ce::text_journal_text();
}

TEST_F(TextJournal, ALineShowsOnlyWhileItIsOnTheScreen) {
  struct Case {
    const char* what;
    std::function<void(TextJournal&)> step;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"drawn over in its place", [](TextJournal& t) { t.Caption(u"Video"); }, {"Video"}},
      {"a second line beside it",
       [](TextJournal& t) { t.Caption(u"Top", DT_CENTER | DT_SINGLELINE); },
       {"Video", "Top"}},
      {"a fill over the first",
       [](TextJournal& t) {
         RECT bottom{0, 60, 92, 79};
         FillRect(t.buffer_, &bottom, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
       },
       {"Top"}},
      {"hidden with its window", [](TextJournal& t) { ShowWindow(t.button_, SW_HIDE); }, {}},
      {"shown again", [](TextJournal& t) { ShowWindow(t.button_, SW_SHOW); }, {"Top"}},
      {"its buffer drawn anew", [](TextJournal& t) { ce::text_journal_forget(t.button_); }, {}},
  };
  Caption(u"Camera");
  for (const Case& c : cases) {
    c.step(*this);
    std::vector<std::string> shown;
    for (const Shown& s : Parse(ce::text_journal_text()).texts) shown.push_back(s.text);
    EXPECT_EQ(shown, c.shown) << c.what;
  }
}

TEST_F(TextJournal, ACutLineGivesItsVisiblePart) {
  // Clipped to a list row, and standing past the button's right edge.
  RECT row{10, 10, 50, 30};
  ExtTextOutW(buffer_, 20, 12, ETO_CLIPPED, &row, u"Long row", 8, nullptr);
  RECT past{60, 40, 200, 60};
  DrawTextW(buffer_, u"Past the edge", -1, &past, DT_SINGLELINE | DT_NOCLIP);
  const Parsed p = Parse(ce::text_journal_text());
  ASSERT_EQ(p.texts.size(), 2u) << ce::text_journal_text();
  EXPECT_EQ(p.texts[0].left, 28 + 20);
  EXPECT_EQ(p.texts[0].right, 28 + 49);
  EXPECT_EQ(p.texts[0].top, 24 + 42 + 12);
  EXPECT_EQ(p.texts[1].left, 28 + 60);
  EXPECT_EQ(p.texts[1].right, 28 + 91);  // the button's last column
}

TEST_F(TextJournal, OffKeepsNothingAndOnKeepsItsNewestLines) {
  ce::set_text_journal_folder("");
  EXPECT_FALSE(ce::text_journal_on());
  EXPECT_EQ(ce::text_journal_message(), 0u);
  Caption(u"Camera");
  EXPECT_FALSE(ce::write_text_journal());
  ce::set_text_journal_folder(folder_.string());
  ce::text_journal_bind(buffer_, button_);
  EXPECT_TRUE(Parse(ce::text_journal_text()).texts.empty()) << "a line drawn while off";
  EXPECT_NE(ce::text_journal_message(), 0u);
  // More one-pixel lines than it keeps, each in a place of its own.
  const size_t n = ce::kTextJournalLimit + 10;
  for (size_t i = 0; i < n; ++i) {
    const LONG x = LONG(i % 90), y = LONG(i / 90);
    const RECT box{x, y, x + 1, y + 1};
    ce::text_journal_add(button_, box, nullptr, u"t" + std::u16string(1, char16_t(u'a' + i % 26)));
  }
  const Parsed p = Parse(ce::text_journal_text());
  ASSERT_EQ(p.texts.size(), ce::kTextJournalLimit);
  // The oldest went: the first line kept is the eleventh drawn.
  EXPECT_EQ(p.texts.front().left, 28 + 10);
  EXPECT_EQ(p.texts.front().top, 24 + 42);
}

}  // namespace textjournal_test
