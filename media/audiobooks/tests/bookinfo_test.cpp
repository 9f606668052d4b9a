// The book information page: its table is the kit's windowed panel over
// the page, holding the keys, with the five pairs from the metadata record
// (the duration, the size and the rights notice as the page shows them,
// the replacement text for an empty field) drawn in its rows; a new
// language makes the table again. The section list's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "bookdialogs.h"
#include "ce/uiscript.h"
#include "ce/winmsg.h"
#include "support/bookfixture.h"

namespace {

class BookInfoPage : public booktest::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    ASSERT_EQ(UiInitResBitmaps(manager_), 1);
    texts_ = LoadLibraryW(u"TalebookTexts.dll");
    ASSERT_NE(texts_, nullptr);
    second_ = LoadLibraryW(u"TalebookTexts2.dll");
    ASSERT_NE(second_, nullptr);
    Talebook().resources = texts_;
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    Talebook().resources = nullptr;
    if (second_) FreeLibrary(second_);
    if (texts_) FreeLibrary(texts_);
    UiFreeResBitmaps();
    BookTest::TearDown();
  }

  struct Seen {
    std::string kind, place;
    bool child = false, keys = false, rebuilt = false;
    std::vector<std::string> names, values, missingInk;
    std::string reworded;
    uint16_t coverCorner = 0, coverMiddle = 0;  // the screen inside the cover label
    INT_PTR result = -1;
  };

  // Dark (text) pixels on the screen inside the rectangle.
  static bool InkIn(const RECT& r) {
    const auto pixels = ce::screen_host().frame_buffer().copy();
    const LONG w = ce::screen_width(), h = ce::screen_height();
    for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, h); ++y)
      for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, w); ++x) {
        const uint16_t p = pixels[size_t(y * w + x)];
        if ((p >> 11) < 12 && ((p >> 5) & 63) < 24 && (p & 31) < 12) return true;
      }
    return false;
  }

  // Runs the page over the record (none for null); what its panel shows,
  // then a language change, then the back key.
  Seen Show(const AudiobookMetadata* meta, const std::string& snap, bool reword = false,
            const UiBitmap* cover = nullptr) {
    Seen seen;
    BookInfoDialog page(cover, meta);
    script_ = std::thread([&] {
      std::string error;
      if (!kittest::WaitFor([] { return !UiOpenDialogs().empty(); })) return;
      ce::run_ui_script("idle", &error);
      const HWND window = UiOpenDialogs().back();
      seen.coverCorner = kittest::ScreenPixel(4 + 2, 60 + 2);
      seen.coverMiddle = kittest::ScreenPixel(4 + 35, 60 + 36);
      if (PropertyPanel* panel = page.Panel()) {
        WCHAR kind[64] = {};
        panel->GetClassName(kind);
        seen.kind = ce::to_utf8(kind);
        seen.child = ::GetParent(panel->GetHandle()) == window;
        seen.keys = GetFocus() == panel->GetHandle();
        RECT at{}, whole{};
        GetWindowRect(panel->GetHandle(), &at);
        GetWindowRect(window, &whole);
        seen.place = std::to_string(at.left - whole.left) + "," +
                     std::to_string(at.top - whole.top) + " " + std::to_string(at.right - at.left) +
                     "x" + std::to_string(at.bottom - at.top);
        for (int32_t i = 0; i < panel->Count(); ++i) {
          seen.names.push_back(ce::to_utf8(panel->Name(i)));
          seen.values.push_back(ce::to_utf8(panel->Value(i)));
        }
        // Every pair is in a row of its own, the name and the value drawn
        // in their columns.
        for (int32_t r = 0; r < panel->RowCount() && r < panel->Count(); ++r) {
          const RECT& row = panel->Row(r);
          const RECT name{at.left + row.left, at.top + row.top,
                          at.left + row.left + panel->NameWidth(), at.top + row.bottom};
          const RECT value{name.right + 10, name.top, at.left + row.right, name.bottom};
          if (!InkIn(name)) seen.missingInk.push_back("name " + std::to_string(r));
          if (!InkIn(value)) seen.missingInk.push_back("value " + std::to_string(r));
        }
        if (panel->RowCount() < panel->Count()) seen.missingInk.push_back("rows beyond the table");
        const auto pixels = ce::screen_host().frame_buffer().copy();
        ce::write_png_565(ce::snapshot_dir() + "/audiobooks/" + snap + ".png", pixels.data(),
                          ce::screen_width(), ce::screen_height());
        if (reword) {
          const HWND old = panel->GetHandle();
          PostMessageW(window, kUiMsgLanguage, 0, reinterpret_cast<LPARAM>(second_));
          ce::run_ui_script("idle", &error);
          if (PropertyPanel* again = page.Panel()) {
            seen.rebuilt = !IsWindow(old) && IsWindow(again->GetHandle()) && again->Count() == 5 &&
                           GetFocus() == again->GetHandle();
            seen.reworded = ce::to_utf8(again->Name(0));
          }
          PostMessageW(window, kUiMsgLanguage, 0, reinterpret_cast<LPARAM>(texts_));
          ce::run_ui_script("idle", &error);
        }
      }
      // The back key reaches the focused panel; the page ends with 1.
      ce::run_ui_script("key 27", &error);
    });
    seen.result = page.DoModal(texts_, kUiDialogTemplate, nullptr);
    script_.join();
    return seen;
  }

  HINSTANCE texts_ = nullptr, second_ = nullptr;
  std::thread script_;
};

TEST_F(BookInfoPage, TheTableShowsTheFivePairsFromTheRecord) {
  AudiobookMetadata m{};
  std::strcpy(m.text3140, "Nat Narrator");
  std::strcpy(m.text3524, "Pub House");
  std::strcpy(m.rights, "&#169;2026 Ann");
  struct {
    uint32_t duration, size;
    const char* durationText;
    const char* sizeText;
  } rows[] = {
      {3600000, 1572864, "01:00:00", "1.5M"},
      {3599000, 1048575, "59:59", "1023KB"},
      {0, 0, "00:00", "0KB"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.duration);
    m.duration = r.duration;
    m.fileSize = r.size;
    const Seen seen = Show(&m, "information-" + std::to_string(r.duration));
    EXPECT_EQ(seen.kind, "Property Panel");
    EXPECT_TRUE(seen.child);
    EXPECT_TRUE(seen.keys) << "the table holds the key focus";
    EXPECT_EQ(seen.place, "4,142 237x142") << "the row picture's size and 12 for the bar";
    EXPECT_EQ(seen.names,
              (std::vector<std::string>{"Narrator", "Duration", "Size", "Publisher", "Rights"}));
    EXPECT_EQ(seen.values,
              (std::vector<std::string>{"Nat Narrator", r.durationText, r.sizeText, "Pub House",
                                        "\xC2\xA9"
                                        "2026 Ann"}));
    EXPECT_TRUE(seen.missingInk.empty()) << seen.missingInk.front();
    EXPECT_EQ(seen.result, 1);
  }
}

// The cover is scaled whole into the 70 x 72 label: a 280 x 288 picture
// with a 40-pixel green frame shows its frame at the label's edge.
TEST_F(BookInfoPage, TheCoverIsFittedWhole) {
  UiBitmap cover(0, 280, 288, 16);
  for (int32_t y = 0; y < 288; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(cover.pixels + size_t(y) * size_t(cover.RowBytes()));
    for (int32_t x = 0; x < 280; ++x)
      row[x] = x < 40 || y < 40 || x >= 240 || y >= 248 ? 0x07E0 : 0x8410;
  }
  AudiobookMetadata m{};
  const Seen seen = Show(&m, "information-cover", false, &cover);
  // Green and grey, as far as the label's mask blend keeps them.
  const auto green = [](uint16_t p) {
    return (p >> 11) < 4 && ((p >> 5) & 63) > 48 && (p & 31) < 4;
  };
  const auto grey = [](uint16_t p) {
    return (p >> 11) > 10 && (p >> 11) < 20 && ((p >> 5) & 63) > 24 && ((p >> 5) & 63) < 40;
  };
  EXPECT_TRUE(green(seen.coverCorner))
      << "the frame, not the middle of the picture: " << seen.coverCorner;
  EXPECT_TRUE(grey(seen.coverMiddle)) << seen.coverMiddle;
  EXPECT_EQ(seen.result, 1);
}

// No record: every text field is the empty-field text, the numbers their
// zero forms; a new language makes the table again with its names.
TEST_F(BookInfoPage, WithoutARecordTheFieldsSayUnknownAndALanguageRebuildsTheTable) {
  const Seen seen = Show(nullptr, "information-empty", true);
  EXPECT_EQ(seen.values,
            (std::vector<std::string>{"Unknown", "00:00", "0KB", "Unknown", "Unknown"}));
  EXPECT_TRUE(seen.rebuilt) << "a new panel window with the keys";
  EXPECT_EQ(seen.reworded, "Lecteur");
  EXPECT_EQ(seen.result, 1);
}

// The section list's rows come from the record's table and stop at its
// 128 entries whatever count the record claims.
TEST(SectionRows, OneRowPerSectionWithItsStart) {
  AudiobookMetadata m{};
  m.sectionCount = 1;
  SectionListDialog one(&m);
  ASSERT_EQ(one.GetCount(), 1);
  WCHAR text[64] = {};
  ASSERT_EQ(one.GetText(0, text, 64), 1);
  // No language library: text 219 is no format, so the plain number.
  EXPECT_EQ(std::u16string(text), u"1(00:00)");
  EXPECT_EQ(one.GetText(1, text, 64), 0);
  EXPECT_EQ(one.GetText(-1, text, 64), 0);
  m.sectionCount = 100000;
  for (int i = 0; i < 128; ++i) m.sections[i] = uint32_t(i) * 65000;
  SectionListDialog many(&m);
  ASSERT_EQ(many.GetCount(), 128);
  ASSERT_EQ(many.GetText(127, text, 64), 1);
  EXPECT_EQ(std::u16string(text), u"128(2:17:35)");
  EXPECT_EQ(many.GetText(128, text, 64), 0);
}

}  // namespace
