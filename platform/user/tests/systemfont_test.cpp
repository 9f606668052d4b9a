// The system font as programs read and adapt it: the stock font's
// description, the screen's vertical resolution, and the condensed system
// text face, which maps to DejaVu Sans Condensed (Bold at weight 700).
#include <ce/wingdi.h>
#include <gtest/gtest.h>

#include <string>

namespace {

int32_t Width(const char16_t* face, LONG weight, const char16_t* text) {
  LOGFONTW lf{};
  lf.lfHeight = 17;
  lf.lfWeight = weight;
  std::u16string name(face);
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  EXPECT_TRUE(GetTextExtentExPointW(dc, text, -1, 0, nullptr, nullptr, &size));
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return size.cx;
}

TEST(SystemFont, StockFontDescribesItselfAndTheScreenIs96Dpi) {
  HGDIOBJ font = GetStockObject(SYSTEM_FONT);
  ASSERT_NE(font, nullptr);
  LOGFONTW lf{};
  EXPECT_EQ(GetObjectW(font, sizeof lf, &lf), int(sizeof lf));
  EXPECT_NE(lf.lfHeight, 0);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"DejaVu Sans");
  EXPECT_EQ(GetObjectW(GetStockObject(WHITE_BRUSH), sizeof lf, &lf), 0);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  DeleteDC(dc);
}

TEST(SystemFont, CondensedSystemTextFaceIsDejaVuSansCondensed) {
  const char16_t* text = u"Memory card full";
  const int32_t condensed_bold = Width(u"DejaVu Sans Condensed", 700, text);
  EXPECT_EQ(Width(u"Humnst777 Cn BT", 700, text), condensed_bold);
  EXPECT_LT(condensed_bold, Width(u"DejaVu Sans", 700, text));
  EXPECT_GT(condensed_bold, Width(u"DejaVu Sans Condensed", 400, text));
}

}  // namespace
