// Conversions: numbers to every code, text reading, text forms, and the
// value-to-code table with its failing pairs.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "ovnvariantalloc.h"
#include "variantutil.h"

namespace {

// The destination as "code:content" for compact expectations.
std::string Show(const Var& v) {
  // Values without a case below, such as null or a GUID, show just their code and a colon. Blobs
  // show only their size, so their bytes need a separate check.
  std::ostringstream out;
  const int32_t code = v.VariantGetType();
  out << code << ":";
  switch (code) {
    case stdvt_text: {
      const std::u16string t = TextOf(v);
      // Each UTF-16 unit is narrowed to one char, which suits the ASCII texts expected here. A
      // text without characters appears as "<null>", which keeps it apart from an empty one.
      out << std::string(t.begin(), t.end());
      break;
    }
    // The stream prints six significant digits by default: 100000 appears in full, while 1000000
    // would read 1e+06. Keep expected values within that.
    case stdvt_double: out << v.VariantGetAs<double>(); break;
    case stdvt_uint32: out << v.VariantGetAs<uint32_t>(); break;
    case stdvt_int32: out << v.VariantGetAs<int32_t>(); break;
    case stdvt_uint16: out << v.VariantGetAs<uint16_t>(); break;
    case stdvt_int16: out << v.VariantGetAs<int16_t>(); break;
    // The raw bool word is printed, so a stored 5 would show as 12:5 and not pass for 1.
    case stdvt_bool: out << v.val.boolVal; break;
    case stdvt_time: out << v.GetTimeLow() << "/" << v.GetTimeHigh(); break;
    case stdvt_blob: out << v.GetBlobCount() << "B"; break;
    default: break;
  }
  return out.str();
}

// The source type is fixed by the template argument and the target by a code number. Codes 5, 8
// and 11 have no storage of their own: the first comes back as a double (4), the other two as
// int32 (9).
TEST(VariantConvertFrom, NumbersToCodes) {
  struct Row {
    const char* legend;
    std::function<bool(Var&)> run;
    bool ok;
    // For a failing row this is the content the destination had before, 9:123.
    std::string want;
  };
  // Doubles are cut toward zero and then reduced to the width of the target: 5e9 minus 4294967296
  // leaves 705032704, 70000 minus 65536 leaves 4464, and 300 keeps its low byte, 44. Bool takes
  // anything but zero as 1, NaN included. Time, blob, GUID, null and code 2 refuse a number.
  const Row rows[] = {
      {"double -1 to uint32", [](Var& d) { return Var::VariantConvertFrom<double>(d, 6, -1.0); },
       true, "6:4294967295"},
      {"double 5e9 to uint32", [](Var& d) { return Var::VariantConvertFrom<double>(d, 6, 5.0e9); },
       true, "6:705032704"},
      {"double 70000 to uint16",
       [](Var& d) { return Var::VariantConvertFrom<double>(d, 7, 70000.0); }, true, "7:4464"},
      {"double -70000 to int16",
       [](Var& d) { return Var::VariantConvertFrom<double>(d, 10, -70000.0); }, true, "10:-4464"},
      {"double -2.9 to int32", [](Var& d) { return Var::VariantConvertFrom<double>(d, 9, -2.9); },
       true, "9:-2"},
      {"double 2.9 to int32", [](Var& d) { return Var::VariantConvertFrom<double>(d, 9, 2.9); },
       true, "9:2"},
      {"double 0 to bool", [](Var& d) { return Var::VariantConvertFrom<double>(d, 12, 0.0); }, true,
       "12:0"},
      {"double NaN to bool", [](Var& d) { return Var::VariantConvertFrom<double>(d, 12, kNaN); },
       true, "12:1"},
      {"double 2.9 to bool", [](Var& d) { return Var::VariantConvertFrom<double>(d, 12, 2.9); },
       true, "12:1"},
      {"float 2.5 to float keeps fraction",
       [](Var& d) { return Var::VariantConvertFrom<float>(d, 5, 2.5f); }, true, "4:2.5"},
      {"double 300 to uint8", [](Var& d) { return Var::VariantConvertFrom<double>(d, 8, 300.0); },
       true, "9:44"},
      {"int32 -1 to int8", [](Var& d) { return Var::VariantConvertFrom<int32_t>(d, 11, -1); }, true,
       "9:-1"},
      {"int16 -1 to uint32", [](Var& d) { return Var::VariantConvertFrom<int16_t>(d, 6, -1); },
       true, "6:4294967295"},
      {"uint16 65535 to int16",
       [](Var& d) { return Var::VariantConvertFrom<uint16_t>(d, 10, 65535); }, true, "10:-1"},
      {"uint32 max to int32 keeps bits",
       [](Var& d) { return Var::VariantConvertFrom<uint32_t>(d, 9, 4294967295u); }, true, "9:-1"},
      {"int32 7 to double", [](Var& d) { return Var::VariantConvertFrom<int32_t>(d, 4, 7); }, true,
       "4:7"},
      {"double 2.5 to text", [](Var& d) { return Var::VariantConvertFrom<double>(d, 3, 2.5); },
       true, "3:2.500000"},
      {"int32 -7 to text", [](Var& d) { return Var::VariantConvertFrom<int32_t>(d, 3, -7); }, true,
       "3:-7"},
      {"uint32 max to text",
       [](Var& d) { return Var::VariantConvertFrom<uint32_t>(d, 3, 4294967295u); }, true,
       "3:4294967295"},
      {"uint16 to text", [](Var& d) { return Var::VariantConvertFrom<uint16_t>(d, 3, 65535); },
       true, "3:65535"},
      {"int32 to time fails", [](Var& d) { return Var::VariantConvertFrom<int32_t>(d, 13, 1); },
       false, "9:123"},
      {"int32 to blob fails", [](Var& d) { return Var::VariantConvertFrom<int32_t>(d, 14, 1); },
       false, "9:123"},
      {"int32 to GUID fails", [](Var& d) { return Var::VariantConvertFrom<int32_t>(d, 15, 1); },
       false, "9:123"},
      {"int32 to null fails", [](Var& d) { return Var::VariantConvertFrom<int32_t>(d, 0, 1); },
       false, "9:123"},
      {"int32 to code 2 fails", [](Var& d) { return Var::VariantConvertFrom<int32_t>(d, 2, 1); },
       false, "9:123"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // A fresh int32 for each row, so that a failed conversion which wrote to the destination would
    // show up.
    Var dest = VI32(123);
    EXPECT_EQ(r.run(dest), r.ok);
    EXPECT_EQ(Show(dest), r.want);
  }
}

TEST(VariantConvertFrom, HugeDoubleGivesItsCompleteText) {
  Var d;
  ASSERT_TRUE(Var::VariantConvertFrom<double>(d, 3, 1e30));
  const std::u16string t = TextOf(d);
  // 1e30 has 31 digits, followed by the point and six decimals, 38 units in all. The digits are
  // not checked, because the nearest double to 1e30 is not exactly that number. A fixed buffer
  // sized for ordinary numbers would cut this text short.
  EXPECT_EQ(t.size(), 31u + 1 + 6);
  EXPECT_EQ(t.substr(t.size() - 7), u".000000");
}

// VariantToText has two outlets. With a null out pointer the text replaces the content of the
// value; otherwise it goes into a new buffer that the caller must release, and the value keeps
// what it had.
TEST(VariantToText, Forms) {
  struct Row {
    const char* legend;
    std::function<bool(Var&, char16_t**)> run;
    std::u16string want;
  };
  // int8 is written as one character, not as digits: 65 gives "A", 0 is the terminator itself and
  // so gives an empty text, and -1 is sign-extended to the unit FFFF. uint8 is written as a
  // number, so 200 gives "200".
  const Row rows[] = {
      {"bool true", [](Var& v, char16_t** o) { return v.VariantToText<bool>(true, o); }, u"1"},
      {"bool false", [](Var& v, char16_t** o) { return v.VariantToText<bool>(false, o); }, u"0"},
      {"int8 65 is a character",
       [](Var& v, char16_t** o) { return v.VariantToText<int8_t>(65, o); }, u"A"},
      {"int8 0 is empty", [](Var& v, char16_t** o) { return v.VariantToText<int8_t>(0, o); }, u""},
      {"int8 -1 is unit FFFF", [](Var& v, char16_t** o) { return v.VariantToText<int8_t>(-1, o); },
       u"\uFFFF"},
      {"uint8", [](Var& v, char16_t** o) { return v.VariantToText<uint8_t>(200, o); }, u"200"},
      {"int16", [](Var& v, char16_t** o) { return v.VariantToText<int16_t>(-300, o); }, u"-300"},
      {"float", [](Var& v, char16_t** o) { return v.VariantToText<float>(0.25f, o); }, u"0.250000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // Starting from a blob also exercises the change from owned bytes to owned text.
    Var into = VBlob({1, 2});
    ASSERT_TRUE(r.run(into, nullptr));
    EXPECT_EQ(TextOf(into), r.want);
    Var untouched = VI32(5);
    char16_t* out = nullptr;
    ASSERT_TRUE(r.run(untouched, &out));
    // This must stop the test, since building a string from a null pointer is undefined.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::u16string(out), r.want);
    EXPECT_EQ(untouched.VariantGetAs<int32_t>(), 5);
    // The buffer comes from the variant allocator and has to go back to it, not to free or delete.
    ovnCVariantAlloc::deallocate(out);
  }
}

// Parsing works in two steps with different strictness. One unwanted character refuses the whole
// text, but a text made only of accepted characters is read as far as it makes sense, and the rest
// is ignored.
TEST(VariantParse, TextToNumbers) {
  struct Row {
    const char* legend;
    std::function<bool(Var&)> run;
    bool ok;
    // For a refused text this is 6:77, the value before the call.
    std::string want;
  };
  // The helpers bind the number type and leave the text open. Capturing only the pointer is enough
  // because the arguments are string literals, which outlive the lambdas.
  auto i32 = [](const char16_t* t) {
    return [t](Var& v) { return v.VariantParse<int32_t>(t, nullptr); };
  };
  auto dbl = [](const char16_t* t) {
    return [t](Var& v) { return v.VariantParse<double>(t, nullptr); };
  };
  auto u32 = [](const char16_t* t) {
    return [t](Var& v) { return v.VariantParse<uint32_t>(t, nullptr); };
  };
  auto u16 = [](const char16_t* t) {
    return [t](Var& v) { return v.VariantParse<uint16_t>(t, nullptr); };
  };
  // Digits, minus, point and capital E are accepted, so "1-2" gives 1 and "--5" gives 0, while a
  // blank, plus, comma or lowercase e refuses. "1E5" is 100000 as a double but 1 as int32, which
  // stops at the E. Overflow clamps at 32 bits before narrowing: uint16 turns 70000 into 4464, but
  // 99999999999 first becomes 4294967295 and then 65535.
  const Row rows[] = {
      {"int32 empty", i32(u""), true, "9:0"},
      {"int32 12.9", i32(u"12.9"), true, "9:12"},
      {"int32 1E5", i32(u"1E5"), true, "9:1"},
      {"int32 -1", i32(u"-1"), true, "9:-1"},
      {"int32 overflow", i32(u"99999999999"), true, "9:2147483647"},
      {"int32 negative overflow", i32(u"-99999999999"), true, "9:-2147483648"},
      {"int32 1-2", i32(u"1-2"), true, "9:1"},
      {"double 1E5", dbl(u"1E5"), true, "4:100000"},
      {"double 1e5 refused", dbl(u"1e5"), false, "6:77"},
      {"double 1.5.3", dbl(u"1.5.3"), true, "4:1.5"},
      {"double dash alone", dbl(u"-"), true, "4:0"},
      {"double dot alone", dbl(u"."), true, "4:0"},
      {"double --5", dbl(u"--5"), true, "4:0"},
      {"double 12,5 refused", dbl(u"12,5"), false, "6:77"},
      {"uint32 -1", u32(u"-1"), true, "6:4294967295"},
      {"uint32 overflow", u32(u"99999999999"), true, "6:4294967295"},
      {"uint16 70000", u16(u"70000"), true, "7:4464"},
      {"uint16 overflow", u16(u"99999999999"), true, "7:65535"},
      {"leading blank refused", i32(u" 5"), false, "6:77"},
      {"plus refused", i32(u"+5"), false, "6:77"},
      {"trailing letter refused", i32(u"5a"), false, "6:77"},
      {"null text refused", i32(nullptr), false, "6:77"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Var v = VU32(77);
    EXPECT_EQ(r.run(v), r.ok);
    EXPECT_EQ(Show(v), r.want);
  }
  Var v = VU32(77);
  int16_t out = 0;
  // The result is narrowed on its way into the out variable too: -70000 plus 65536 is -4464.
  EXPECT_TRUE(v.VariantParse<int16_t>(u"-70000", &out));
  EXPECT_EQ(out, -4464);
  EXPECT_EQ(v.VariantGetAs<uint32_t>(), 77u);  // out given: the value is left alone
}

// Having a type on both sides is no guarantee of a conversion: text to text and bool to bool work,
// while time, blob and GUID to their own code fail. Code that needs a plain copy of those must
// assign instead.
TEST(VariantConvertTo, TableBySource) {
  struct Row {
    const char* legend;
    Var src;
    int32_t code;
    bool ok;
    // Left empty for failing rows, where the destination is compared with its earlier state
    // instead.
    std::string want;
  };
  // Bool true converts to 1 in every numeric code, although reading it directly with VariantGetAs
  // gives -1. A time becomes low word, underscore, high word, so low 5 and high 1 give 5_1. A blob
  // is read as UTF-16 up to a zero unit or its last whole unit, so 61 00 62 gives just "a". A text
  // without characters can become a text, but not a number or a blob.
  const Row rows[] = {
      {"text 12 to bool fails", VText(u"12"), 12, false, ""},
      {"text 12 to GUID fails", VText(u"12"), 15, false, ""},
      {"text to null fails", VText(u"12"), 0, false, ""},
      {"text 12.5 to int32", VText(u"12.5"), 9, true, "9:12"},
      {"text 12.5 to double", VText(u"12.5"), 4, true, "4:12.5"},
      {"text 12.5 to float keeps fraction", VText(u"12.5"), 5, true, "4:12.5"},
      {"text 200 to uint8", VText(u"300"), 8, true, "9:44"},
      {"text 12,5 fails", VText(u"12,5"), 4, false, ""},
      {"text 1e3 fails", VText(u"1e3"), 9, false, ""},
      {"text copies", VText(u"abc"), 3, true, "3:abc"},
      {"text 5_1 to time", VText(u"5_1"), 13, true, "13:5/1"},
      {"text max_2 to time", VText(u"4294967295_2"), 13, true, "13:4294967295/2"},
      {"text time trailing letter", VText(u"5_1x"), 13, false, ""},
      {"text time minus", VText(u"5-1"), 13, false, ""},
      {"text time missing high", VText(u"5_"), 13, false, ""},
      {"text AB to blob", VText(u"AB"), 14, true, "14:6B"},
      {"null text to number fails", VText(nullptr), 9, false, ""},
      {"null text to blob fails", VText(nullptr), 14, false, ""},
      {"null text to text", VText(nullptr), 3, true, "3:<null>"},
      {"bool to text", VBool(true), 3, true, "3:1"},
      {"bool false to text", VBool(false), 3, true, "3:0"},
      {"bool to double", VBool(true), 4, true, "4:1"},
      {"bool to float", VBool(true), 5, true, "4:1"},
      {"bool to uint16", VBool(true), 7, true, "7:1"},
      {"bool to int8", VBool(false), 11, true, "9:0"},
      {"bool to bool", VBool(true), 12, true, "12:1"},
      {"bool to time fails", VBool(true), 13, false, ""},
      {"double 2.9 to int32", VDouble(2.9), 9, true, "9:2"},
      {"double -2.9 to int32", VDouble(-2.9), 9, true, "9:-2"},
      {"double 2.9 to bool", VDouble(2.9), 12, true, "12:1"},
      {"double 2.9 to text", VDouble(2.9), 3, true, "3:2.900000"},
      {"double to blob fails", VDouble(2.9), 14, false, ""},
      {"uint16 to int32", VU16(65535), 9, true, "9:65535"},
      {"int16 to uint32", VI16(-1), 6, true, "6:4294967295"},
      {"time to text", VTime(5, 1), 3, true, "3:5_1"},
      {"time to time fails", VTime(5, 1), 13, false, ""},
      {"time to int fails", VTime(5, 1), 9, false, ""},
      {"blob to text", VBlob({0x61, 0, 0x62, 0, 0, 0}), 3, true, "3:ab"},
      {"blob without zero to text", VBlob({0x61, 0, 0x62}), 3, true, "3:a"},
      {"blob to blob fails", VBlob({1}), 14, false, ""},
      {"GUID to text fails", VGuid(1), 3, false, ""},
      {"GUID to GUID fails", VGuid(1), 15, false, ""},
      {"null to text fails", VNull(), 3, false, ""},
      {"unsupported fails", VUnsupported(), 3, false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // The row is const and its value carries no field ordinal yet, so the test changes a copy.
    Var src = r.src;
    // The upper half of propid holds the field ordinal and the lower half the storage type. Only
    // the upper half may change here, or the value would be read as another type.
    src.propid = (src.propid & 0xFFFFu) | 0x00080000u;  // field 8
    Var dest = VText(u"before");
    // Ordinal 2 differs from the source's 8, so the checks below can tell which of the two the
    // destination ended up with.
    dest.propid = 0x00020000u | CEVT_LPWSTR;
    EXPECT_EQ(src.VariantConvertTo(r.code, &dest), r.ok);
    if (r.ok) {
      EXPECT_EQ(Show(dest), r.want);
      EXPECT_EQ(dest.propid >> 16, 8u);  // the source's field ordinal
    } else {
      // A failed conversion must not release or change anything: both the old text and the old
      // ordinal are still there.
      EXPECT_EQ(TextOf(dest), u"before");
      EXPECT_EQ(dest.propid, 0x00020000u | CEVT_LPWSTR);
    }
  }
}

TEST(VariantConvertTo, InPlaceAndSourceKept) {
  Var text = VText(u"AB");
  Var blob;
  // The blob takes the UTF-16 units, low byte first, together with the terminator: two characters
  // and a zero unit make six bytes. That terminator is what ends the text on the way back.
  ASSERT_TRUE(text.ChangeType(14, &blob));
  const uint8_t want[6] = {0x41, 0, 0x42, 0, 0, 0};
  // Stops the test before memcmp could read past a shorter blob.
  ASSERT_EQ(blob.GetBlobCount(), 6u);
  EXPECT_EQ(memcmp(blob.GetBlobBytes(), want, 6), 0);
  Var back;
  ASSERT_TRUE(blob.ChangeType(3, &back));
  EXPECT_EQ(TextOf(back), u"AB");
  EXPECT_EQ(blob.GetBlobCount(), 6u);

  Var self = VText(u"34");
  // A null destination converts the value in place, so the old text has to be read before it is
  // released.
  ASSERT_TRUE(self.VariantConvertTo(9, nullptr));
  EXPECT_EQ(Show(self), "9:34");
  Var same = VText(u"keep");
  // Source and destination are the same text here. Releasing the destination first would destroy
  // the characters still to be copied.
  ASSERT_TRUE(same.ChangeType(3, nullptr));
  EXPECT_EQ(TextOf(same), u"keep");

  // The largest low word shows that both halves are written and read as unsigned; a signed form
  // would give -1_2.
  Var time = VTime(4294967295u, 2);
  Var t;
  ASSERT_TRUE(time.ChangeType(3, &t));
  Var again;
  ASSERT_TRUE(t.ChangeType(13, &again));
  EXPECT_EQ(Show(again), "13:4294967295/2");

  Var notFound = VI32(3);
  // With this flag set the value counts as null even though its int32 content remains, so the
  // conversion fails as it does for null and the destination keeps its 9.
  notFound.wFlags = CEDB_PROPNOTFOUND;
  Var d = VI32(9);
  EXPECT_FALSE(notFound.ChangeType(3, &d));
  EXPECT_EQ(d.VariantGetAs<int32_t>(), 9);
}

TEST(VariantFileTime, TextFormsAndParsing) {
  Var v;
  char16_t* out = nullptr;
  ASSERT_TRUE(v.FileTimeToText(3, 7, &out));
  EXPECT_EQ(std::u16string(out), u"3_7");
  // FileTimeToText hands its buffer to the caller in the same way as VariantToText.
  ovnCVariantAlloc::deallocate(out);
  uint32_t lo = 0, hi = 0;
  // More lenient than VariantParse: wcstoul skips leading blanks and accepts a minus sign, so -1
  // wraps to 4294967295. Yet both numbers must be present, and a character after the second one
  // refuses the text.
  EXPECT_TRUE(Var::ParseFileTimeText(u" 1_-1", &lo, &hi));  // wcstoul rules
  EXPECT_EQ(lo, 1u);
  EXPECT_EQ(hi, 4294967295u);
  EXPECT_FALSE(Var::ParseFileTimeText(u"_1", &lo, &hi));
  EXPECT_FALSE(Var::ParseFileTimeText(nullptr, &lo, &hi));
}

}  // namespace
