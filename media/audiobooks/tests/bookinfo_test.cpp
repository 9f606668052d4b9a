// The book information page's panel rows from a metadata record: the
// duration, the size and the rights notice as the page shows them, and the
// replacement text for an empty field.
#include <gtest/gtest.h>

#include <cstring>

#include "bookdialogs.h"

namespace {

TEST(BookInfo, PanelRowsFromTheRecord) {
  AudiobookMetadata m{};
  std::strcpy(m.text3140, "Nat Narrator");
  std::strcpy(m.rights, "&#169;2026 Ann");
  struct {
    uint32_t duration, size;
    const char16_t* durationText;
    const char16_t* sizeText;
  } rows[] = {
      {3600000, 1572864, u"01:00:00", u"1.5M"},
      {3599000, 1048575, u"59:59", u"1023KB"},
      {0, 0, u"00:00", u"0KB"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.duration);
    m.duration = r.duration;
    m.fileSize = r.size;
    BookInfoDialog info(nullptr, &m);
    EXPECT_EQ(info.RowValue(0), u"Nat Narrator");
    EXPECT_EQ(info.RowValue(1), r.durationText);
    EXPECT_EQ(info.RowValue(2), r.sizeText);
    EXPECT_EQ(info.RowValue(4), u"\u00A92026 Ann");
  }
  // No record: every text field is the empty-field text (none here, as no
  // language library is loaded), the numbers their zero forms.
  BookInfoDialog none(nullptr, nullptr);
  EXPECT_EQ(none.RowValue(3), BookText(292));
  EXPECT_EQ(none.RowValue(2), u"0KB");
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
