// UTF-16 text: the Windows-semantics formatter for wide and narrow formats,
// the wcs helpers, case mapping, number parsing and the code pages.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <string>

namespace {

// Pins down the text functions by comparing their results with fixed expected values, mostly in
// tables whose rows hold input and answer. The formatter comes first, then the wide string helpers
// and number parsing, the code page conversions, and last the capture of debug output. The cases
// sit at the edges: text that just fits or does not, numbers beyond 32 bits, characters outside
// the code page, and null or empty input.
TEST(Format, WideFormatsFollowWindowsSemantics) {
  struct Case {
    const char* legend;
    // Filled while the table is built, so all formatting is done before the first comparison; a
    // crash would come without the name of its case.
    std::u16string got;
    std::u16string want;
  } cases[] = {
      {"%s is wide in a wide format", ce::format(u"[%s]", u"w\u00e9"), u"[w\u00e9]"},
      {"%S is narrow", ce::format(u"[%S]", "n\xe9"), u"[n\u00e9]"},
      {"%hs is narrow", ce::format(u"[%hs]", "n"), u"[n]"},
      {"%ls and %ws are wide", ce::format(u"%ls%ws", u"a", u"b"), u"ab"},
      {"%c wide, %C and %hc narrow", ce::format(u"%c%C%hc", u'\u20ac', 'x', 'y'), u"\u20acxy"},
      {"%ld is 32 bits",
       ce::format(u"%ld %lu %lx", static_cast<LONG>(-2), static_cast<DWORD>(0xFFFFFFFFu),
                  static_cast<DWORD>(255)),
       u"-2 4294967295 ff"},
      {"%I64d and %lld are 64 bits",
       ce::format(u"%I64d %lld %I64X", static_cast<int64_t>(-5000000000),
                  static_cast<int64_t>(1) << 40, static_cast<uint64_t>(0xABCDEF0123ull)),
       u"-5000000000 1099511627776 ABCDEF0123"},
      {"%hd is 16 bits", ce::format(u"%hd %hu", 70000, 70000), u"4464 4464"},
      {"width, precision, flags",
       ce::format(u"%-5d|%05d|%+d|%.3d|%*d|%x|%#x", 7, 42, 3, 5, 4, 1, 255, 255),
       u"7    |00042|+3|005|   1|ff|0xff"},
      {"a negative * width left-justifies", ce::format(u"[%*d][%*s]", -4, 7, -3, u"a"),
       u"[7   ][a  ]"},
      {"string width and precision", ce::format(u"[%6s][%-4s][%.2s]", u"ab", u"c", u"xyz"),
       u"[    ab][c   ][xy]"},
      {"doubles", ce::format(u"%.2f %e %g", 3.14159, 1500.0, 0.5), u"3.14 1.500000e+03 0.5"},
      {"null string", ce::format(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
      {"percent and the error-log location line",
       ce::format(u"100%% %s Ln:%d\r\n-->", u"f.cpp", 12), u"100% f.cpp Ln:12\r\n-->"},
  };
  // In the %hd row 70000 is cut to 16 bits: 70000 - 65536 = 4464. In the width row %*d takes two
  // arguments, first the width 4 and then the value 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.got, c.want);
  }
}

// Found by fuzzing a translation's texts: a width of many digits overflowed
// an int. Widths and precisions stop at 65536.
TEST(Format, WidthsOfManyDigitsStopGrowing) {
  // Numbers are rendered into a bounded buffer of their own.
  for (const char16_t* f : {u"%99999999999d", u"%.99999999999d", u"%2147483648d"}) {
    const size_t n = ce::format(f, 7).size();
    EXPECT_GT(n, 5u);
    // An upper bound and not an exact length, because the buffer for numbers may cut the text
    // before the width limit does.
    EXPECT_LE(n, 65536u);
  }
  // The width stops at 65536, the minus sign puts the padding after the x, and the bar makes it
  // 65537.
  EXPECT_EQ(ce::format("%-565656586567s|", "x").size(), 65537u);
  EXPECT_EQ(ce::format(u"%5d|", 7), u"    7|");
}

TEST(Format, NarrowFormatsSwapTheMeaningOfS) {
  // In a narrow format %s takes narrow text and %S wide text, the reverse of a wide format. The
  // euro sign comes out as the single byte 0x80 of code page 1252.
  EXPECT_EQ(ce::format("%s|%S|%ls|%hs", "n", u"w", u"\u20ac", "h"), "n|w|\x80|h");
  EXPECT_EQ(ce::format("%S", u"\u4e00"), "?") << "not in code page 1252";
  EXPECT_EQ(ce::format("%s Ln:%d\r\n<<<ERROR>>>-->%s\r\n\n", "a.cpp", 3, "m"),
            "a.cpp Ln:3\r\n<<<ERROR>>>-->m\r\n\n");
}

TEST(Format, BufferedVariantsReportTruncation) {
  WCHAR buf[6];
  EXPECT_EQ(ce_swprintf(buf, 6, u"%d", 12345), 5);
  EXPECT_EQ(std::u16string(buf), u"12345");
  // Seven units do not fit in six, so five and the NUL are written and the result is -1 instead of
  // a length.
  EXPECT_EQ(ce_swprintf(buf, 6, u"%s", u"toolong"), -1);
  EXPECT_EQ(std::u16string(buf), u"toolo") << "cut and terminated";
  // Fills the buffer with a marker, so that a unit the next call leaves alone can be told from one
  // it wrote.
  for (auto& c : buf) c = u'#';
  // The count is 5 and not 6: the text fills it exactly, and the marker behind it must survive.
  EXPECT_EQ(_snwprintf(buf, 5, u"%s", u"12345"), 5);
  EXPECT_EQ(buf[4], u'5') << "_snwprintf writes no NUL when the text fills the buffer";
  EXPECT_EQ(buf[5], u'#');
  EXPECT_EQ(_snwprintf(buf, 5, u"%s", u"123456"), -1);
  char nb[4];
  EXPECT_EQ(_snprintf(nb, 4, "%s", "abc"), 3);
  EXPECT_STREQ(nb, "abc");
  WCHAR big[1100];
  std::u16string longtext(2000, u'x');
  // The text is cut to 1023 units plus the NUL. The result is the length written, not -1, unlike
  // the variants above.
  EXPECT_EQ(wsprintfW(big, u"%s", longtext.c_str()), 1023);
  EXPECT_EQ(ce_wcslen(big), 1023u);
}

TEST(WideStrings, HelpersWorkOnUtf16) {
  WCHAR buf[32];
  ce_wcscpy(buf, u"Hello");
  ce_wcscat(buf, u", World");
  EXPECT_EQ(ce_wcslen(buf), 12u);
  EXPECT_EQ(ce_wcscmp(buf, u"Hello, World"), 0);
  EXPECT_LT(ce_wcscmp(u"abc", u"abd"), 0);
  EXPECT_EQ(ce_wcschr(buf, u',') - buf, 5);
  // The last o is the one in World, at index 8; the first is at 4.
  EXPECT_EQ(ce_wcsrchr(buf, u'o') - buf, 8);
  EXPECT_EQ(ce_wcsstr(buf, u"World") - buf, 7);
  EXPECT_EQ(ce_wcsstr(buf, u"world"), nullptr);
  EXPECT_EQ(_wcsicmp(u"\u00c9T\u00c9", u"\u00e9t\u00e9"), 0);
  EXPECT_EQ(_wcsicmp(u"\u0410\u0411", u"\u0430\u0431"), 0) << "Cyrillic";
  // Only the first four units are compared, so the different endings do not matter.
  EXPECT_EQ(_wcsnicmp(u"MapsXX", u"mapsYY", 4), 0);
  EXPECT_NE(_wcsicmp(u"a", u"b"), 0);
  WCHAR up[] = u"\u0161abc\u00ff";
  // The capital of U+00FF is U+0178, outside Latin-1, so adding or subtracting a fixed distance
  // would not do.
  EXPECT_EQ(std::u16string(_wcsupr(up)), u"\u0160ABC\u0178");
  // An array and not a pointer to a literal, because the tokenizer writes into its text.
  WCHAR toks[] = u"a,,b;c";
  WCHAR* ctx = nullptr;
  std::u16string seen;
  // The text is passed once; later calls pass null and go on from ctx. The two commas in a row
  // give no empty token.
  for (WCHAR* t = ce_wcstok(toks, u",;", &ctx); t; t = ce_wcstok(nullptr, u",;", &ctx))
    seen += std::u16string(t) + u"|";
  EXPECT_EQ(seen, u"a|b|c|");
}

TEST(WideStrings, NumbersParseAsTheDevicesCLibrary) {
  struct Case {
    const char16_t* text;
    int base;
    LONG value;
    size_t used;
  } cases[] = {
      {u"  -42xyz", 10, -42, 5}, {u"0x1F", 0, 31, 4},
      {u"017", 0, 15, 3},        {u"ff", 16, 255, 2},
      {u"zz", 10, 0, 0},         {u"99999999999", 10, INT32_MAX, 11},
      {u"+7", 10, 7, 2},         {u"-2147483648", 10, INT32_MIN, 11},
  };
  // The end pointer counts skipped blanks and the sign: "  -42xyz" uses 5 units. Without digits
  // nothing is used, and a number too large is clamped yet read to its last digit.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ce::to_utf8(c.text)));
    WCHAR* end = nullptr;
    EXPECT_EQ(ce_wcstol(c.text, &end, c.base), c.value);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used);
  }
  EXPECT_EQ(ce_wcstoul(u"4294967295", nullptr, 10), 4294967295u);
  EXPECT_EQ(_wtol(u"123"), 123);
  EXPECT_EQ(_wtoi64(u"-9000000000"), -9000000000ll);
  EXPECT_DOUBLE_EQ(_wtof(u"2.5e2"), 250.0);
  WCHAR b[40];
  EXPECT_EQ(std::u16string(_itow(-305, b, 10)), u"-305");
  EXPECT_EQ(std::u16string(_ultow(0xBEEFu, b, 16)), u"beef");
}

TEST(WideStrings, AtofReadsDecimalFormsOnly) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"  12.5", 12.5},     {"-3", -3.0},       {"+.5", 0.5},  {"1e3", 1000.0},
               {"2E-2x", 0.02},      {"7e", 7.0},        {"0x10", 0.0}, {"inf", 0.0},
               {"nan", 0.0},         {"-infinity", 0.0}, {"", 0.0},     {".", 0.0},
               {"1000 5000", 1000.0}};
  // Reading stops at the first character that does not belong to a decimal number: "0x10" gives
  // the 0 before the x, and "7e" gives 7 because no exponent follows.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ce_atof(c.text), c.value) << c.text;
  EXPECT_DOUBLE_EQ(ce_atof(nullptr), 0.0);
}

TEST(CodePages, SingleByteTablesAndUtf8) {
  struct Case {
    UINT cp;
    unsigned char byte;
    char16_t unit;
  } cases[] = {
      {CP_ACP, 0x80, 0x20AC},   {CP_ACP, 0x9F, 0x0178},   {CP_ACP, 0x81, 0x0081},
      {CP_ACP, 0xE9, 0x00E9},   {CP_OEMCP, 0x80, 0x00C7}, {CP_OEMCP, 0xE1, 0x00DF},
      {CP_OEMCP, 0xB0, 0x2591}, {CP_OEMCP, 0xFF, 0x00A0}, {28591, 0x80, 0x0080},
      {CP_ACP, 'A', u'A'},
  };
  // Each byte goes to its unit and back, so both directions of a table must agree. Bytes without a
  // character of their own, such as 0x81 here, keep their value.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "cp " << c.cp << " byte " << int(c.byte));
    char in = static_cast<char>(c.byte);
    WCHAR w = 0;
    ASSERT_EQ(MultiByteToWideChar(c.cp, 0, &in, 1, &w, 1), 1);
    EXPECT_EQ(w, c.unit);
    char back = 0;
    ASSERT_EQ(WideCharToMultiByte(c.cp, 0, &w, 1, &back, 1, nullptr, nullptr), 1);
    EXPECT_EQ(static_cast<unsigned char>(back), c.byte);
  }
}

TEST(CodePages, BufferRulesAndDefaultCharacter) {
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4) << "size with the NUL";
  WCHAR small[2];
  // Four units are needed with the NUL and two are there: the result is 0, not a partial count.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(1253, 0, "abc", -1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  char out[8];
  BOOL used = FALSE;
  // The character missing from the code page becomes a question mark and sets the flag; the 3
  // counts the NUL, since -1 asks for the whole string.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u4e00", -1, out, 8, nullptr, &used), 3);
  EXPECT_STREQ(out, "a?");
  EXPECT_TRUE(used);
  WCHAR w[8];
  // With a length of 3 given, no NUL is converted, so three bytes make one unit.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xe2\x82\xac", 3, w, 8), 1);
  EXPECT_EQ(w[0], 0x20AC);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20ac", 1, out, 8, nullptr, nullptr), 3);
}

TEST(CodePages, MbstowcsIsOneUnitPerByte) {
  WCHAR w[8];
  // Without a target the size argument is ignored and the needed length is returned, without the
  // NUL.
  EXPECT_EQ(ce_mbstowcs(nullptr, "ab\x80", 0), 3u);
  EXPECT_EQ(ce_mbstowcs(w, "ab\x80", 8), 3u);
  EXPECT_EQ(std::u16string(w), u"ab\u20ac");
  EXPECT_EQ(ce_mbstowcs(w, "abcdef", 3), 3u) << "no room for the NUL: none written";
  char n[8];
  EXPECT_EQ(ce_wcstombs(n, u"x\u20ac", 8), 2u);
  EXPECT_STREQ(n, "x\x80");
  // Here a character outside the code page fails the whole call, where WideCharToMultiByte puts a
  // question mark.
  EXPECT_EQ(ce_wcstombs(n, u"\u4e00", 8), static_cast<size_t>(-1));
}

TEST(DebugPort, CapturesWhatIsWrittenEvenWhenSwitchedOff) {
  ce::DebugCapture cap;
  ce::debug_port_enable(false);
  NKDbgPrintfW(u"%s: %d\n", u"NIT", 3);
  OutputDebugStringW(u"+NIT_PVT_EVENT\n");
  // The switch outlives this test, so it is turned on again before the check.
  ce::debug_port_enable(true);
  EXPECT_EQ(cap.text(), u"NIT: 3\n+NIT_PVT_EVENT\n");
}

}  // namespace
