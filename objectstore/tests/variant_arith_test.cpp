// Arithmetic promotion, text joins, logic, unary operators and LIKE.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "variantutil.h"

namespace {

// Table-driven checks of the variant operators: each row gives operands, an operator and the
// expected outcome. Show turns a variant into its type number, a colon and its value, so one
// string comparison checks both the type and the value of a result. A type without a case of its
// own, such as null, shows only the number and colon, as in "0:". Arithmetic and unary operators
// change the variant they are called on, so those tests work on a copy of the row's operand; the
// logical operator hands its result back through a pointer.
std::string Show(const Var& v) {
  std::ostringstream out;
  out << v.VariantGetType() << ":";
  switch (v.VariantGetType()) {
    case stdvt_text: {
      // Narrows each UTF-16 unit to a char, which keeps the text only while the rows use ASCII.
      auto t = TextOf(v);
      out << std::string(t.begin(), t.end());
      break;
    }
    // The stream's default format applies, so 3.0 shows as 3 and an infinity as inf. The zeros in
    // "ab1.500000" therefore come from the variant's own conversion to text.
    case stdvt_double: out << v.VariantGetAs<double>(); break;
    case stdvt_uint32: out << v.VariantGetAs<uint32_t>(); break;
    case stdvt_int32: out << v.VariantGetAs<int32_t>(); break;
    case stdvt_uint16: out << v.VariantGetAs<uint16_t>(); break;
    case stdvt_int16: out << v.VariantGetAs<int16_t>(); break;
    case stdvt_bool: out << v.val.boolVal; break;
    default: break;
  }
  return out.str();
}

// One operation, with its expected return value and the expected left operand in the form that
// Show gives.
struct ArithRow {
  const char* legend;
  Var left;
  char op;
  Var right;
  bool ok;
  std::string want;  // the left afterwards (unchanged on failure)
};

// The number before the colon pins the result type: 9 is int32, 6 uint32, 4 double, 3 text. 16-bit
// operands widen to int32, so 65535 + 1 gives 65536 instead of wrapping. uint32 with int32 gives
// uint32 in either order: 5 - 7 is 4294967294, which is 2^32 - 2. Integer division drops the
// fraction, so -7 / 2 is -3. INT32_MIN / -1 must give INT32_MIN, although the plain C++ division
// is undefined and traps on some processors.
TEST(VariantArith, PromotionAndResults) {
  // The left operand decides how text is handled. Text on the left accepts only + and appends the
  // right side as text. A number on the left parses the text as a number, and the whole text must
  // fit: "5" gives 10 + 5 = 15, while "5x" and "1e2" fail. A bool counts as 0 or 1 on the right
  // but is refused on the left. Division by zero fails for integers and gives infinity for a
  // double.
  const ArithRow rows[] = {
      {"int32 7 / 2", VI32(7), '/', VI32(2), true, "9:3"},
      {"int32 -7 / 2", VI32(-7), '/', VI32(2), true, "9:-3"},
      {"double 7 / int32 2", VDouble(7), '/', VI32(2), true, "4:3.5"},
      {"uint32 5 - int32 7", VU32(5), '-', VI32(7), true, "6:4294967294"},
      {"int32 5 - uint32 7", VI32(5), '-', VU32(7), true, "6:4294967294"},
      {"int16 -1 * uint16 2", VI16(-1), '*', VU16(2), true, "9:-2"},
      {"uint16 65535 + uint16 1", VU16(65535), '+', VU16(1), true, "9:65536"},
      {"uint16 1 + bool true", VU16(1), '+', VBool(true), true, "9:2"},
      {"uint32 1 + bool true", VU32(1), '+', VBool(true), true, "6:2"},
      {"int32 + double", VI32(1), '+', VDouble(0.5), true, "4:1.5"},
      {"int32 overflow wraps", VI32(2147483647), '+', VI32(1), true, "9:-2147483648"},
      {"int32 min / -1", VI32(INT32_MIN), '/', VI32(-1), true, "9:-2147483648"},
      {"double / 0 is infinity", VDouble(1), '/', VI32(0), true, "4:inf"},
      {"int32 / 0 fails", VI32(1), '/', VI32(0), false, "9:1"},
      {"uint32 / 0 fails", VU32(1), '/', VU32(0), false, "6:1"},
      {"bool true + int32 1 fails", VBool(true), '+', VI32(1), false, "12:1"},
      {"int32 + time fails", VI32(1), '+', VTime(1, 1), false, "9:1"},
      {"null + int32 fails", VNull(), '+', VI32(1), false, "0:"},
      {"int32 + null fails", VI32(1), '+', VNull(), false, "9:1"},
      {"int32 + blob fails", VI32(1), '+', VBlob({1}), false, "9:1"},
      {"int32 + GUID fails", VI32(1), '+', VGuid(1), false, "9:1"},
      {"unknown operator", VI32(1), '%', VI32(1), false, "9:1"},
      {"ab + cd", VText(u"ab"), '+', VText(u"cd"), true, "3:abcd"},
      {"ab + int32 -5", VText(u"ab"), '+', VI32(-5), true, "3:ab-5"},
      {"ab + double 1.5", VText(u"ab"), '+', VDouble(1.5), true, "3:ab1.500000"},
      {"ab + bool true", VText(u"ab"), '+', VBool(true), true, "3:ab1"},
      {"ab + uint16", VText(u"ab"), '+', VU16(65535), true, "3:ab65535"},
      {"ab - a fails", VText(u"ab"), '-', VText(u"a"), false, "3:ab"},
      {"ab * int32 fails", VText(u"ab"), '*', VI32(2), false, "3:ab"},
      {"null text + x", VText(nullptr), '+', VText(u"x"), true, "3:x"},
      {"x + null text", VText(u"x"), '+', VText(nullptr), true, "3:x"},
      {"int32 10 + text 5", VI32(10), '+', VText(u"5"), true, "9:15"},
      {"uint16 10 + text 5", VU16(10), '+', VText(u"5"), true, "9:15"},
      {"int16 -3 + text 5", VI16(-3), '+', VText(u"5"), true, "9:2"},
      {"uint32 1 - text 2", VU32(1), '-', VText(u"2"), true, "6:4294967295"},
      {"double 1.5 * text 2", VDouble(1.5), '*', VText(u"2"), true, "4:3"},
      {"int32 + text 5x fails", VI32(10), '+', VText(u"5x"), false, "9:10"},
      {"double + text 1e2 fails", VDouble(1), '+', VText(u"1e2"), false, "4:1"},
      {"int32 / text 0 fails", VI32(10), '/', VText(u"0"), false, "9:10"},
      {"bool + text fails", VBool(true), '+', VText(u"1"), false, "12:1"},
  };
  for (const ArithRow& r : rows) {
    SCOPED_TRACE(r.legend);
    Var left = r.left;
    // Puts 6 into the upper half of propid and keeps the lower half, so a low half of 9 becomes
    // 0x00060009. An operation that changes the type must leave the upper half alone, and this is
    // checked for failing rows too.
    left.propid = (left.propid & 0xFFFFu) | 0x00060000u;
    EXPECT_EQ(left.VariantApplyArith(r.op, r.right), r.ok);
    EXPECT_EQ(Show(left), r.want);
    EXPECT_EQ(left.propid >> 16, 6u);  // the field ordinal survives
  }
}

// Each numeric or bool operand counts as true when it is not zero, so 0.5 & -1 is true and the two
// types need not match. Text on either side, a null on the right or an unknown operator makes the
// call fail.
TEST(VariantArith, LogicalAndOr) {
  struct Row {
    const char* legend;
    Var l;
    char op;
    Var r;
    bool ok;
    bool result;
  };
  const Row rows[] = {
      {"int32 2 & double 0", VI32(2), '&', VDouble(0.0), true, false},
      {"uint16 0 | bool true", VU16(0), '|', VBool(true), true, true},
      {"double 0.5 & int16 -1", VDouble(0.5), '&', VI16(-1), true, true},
      {"bool false | uint32 0", VBool(false), '|', VU32(0), true, false},
      {"text & anything fails", VText(u"1"), '&', VI32(1), false, false},
      {"int & text fails", VI32(1), '&', VText(u"1"), false, false},
      {"null fails", VI32(1), '|', VNull(), false, false},
      {"^ fails", VI32(1), '^', VI32(1), false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // Starts as the opposite of the expected value, so a call that returns success without setting
    // the result is caught.
    bool result = !r.result;
    EXPECT_EQ(r.l.VariantApplyLogical(r.op, &result, r.r), r.ok);
    // After a failure the result is not compared; only the return value counts.
    if (r.ok) {
      EXPECT_EQ(result, r.result);
    }
  }
}

// Minus keeps uint32 and wraps, so 1 becomes 2^32 - 1 = 4294967295, but widens 16-bit values to
// int32. The negative of INT32_MIN does not fit and stays INT32_MIN. Logical not turns numbers
// into a bool, shown as type 12. A refused operator leaves the operand as it was.
TEST(VariantArith, Unary) {
  struct Row {
    const char* legend;
    Var v;
    char op;
    bool ok;
    std::string want;
  };
  const Row rows[] = {
      {"- uint32 1", VU32(1), '-', true, "6:4294967295"},
      {"- uint16 5", VU16(5), '-', true, "9:-5"},
      {"- int16 -5", VI16(-5), '-', true, "9:5"},
      {"- int32 min wraps", VI32(INT32_MIN), '-', true, "9:-2147483648"},
      {"- double", VDouble(2.5), '-', true, "4:-2.5"},
      {"! double 0", VDouble(0.0), '!', true, "12:1"},
      {"! int32 3", VI32(3), '!', true, "12:0"},
      {"! bool true", VBool(true), '!', true, "12:0"},
      {"! text 0 fails", VText(u"0"), '!', false, "3:0"},
      {"- bool fails", VBool(true), '-', false, "12:1"},
      {"- text fails", VText(u"1"), '-', false, "3:1"},
      {"+ is not unary here", VI32(1), '+', false, "9:1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Var v = r.v;
    EXPECT_EQ(v.VariantApplyUnary(r.op), r.ok);
    EXPECT_EQ(Show(v), r.want);
  }
}

// % stands for any run of characters, also an empty one, and ? for exactly one; case matters and
// the whole text must be used up. The rows also pin that the first fit after a % is final: "%ab"
// on "abab" takes the first "ab", has text left over and does not match. In the same way "%?"
// matches "x" but not "xy".
TEST(VariantLike, PatternMatch) {
  struct Row {
    const char16_t* text;
    const char16_t* pattern;
    bool match;
  };
  const Row rows[] = {
      {u"abc", u"a%", true},   {u"abc", u"%c", true},   {u"abc", u"a?c", true},
      {u"abc", u"%b%", true},  {u"abc", u"ABC", false}, {u"abc", u"", false},
      {u"", u"", true},        {u"", u"%", true},       {u"abab", u"%ab", false},
      {u"xab", u"%?b", false}, {u"x", u"%?", true},     {u"xy", u"%?", false},
      {u"", u"%?", false},     {u"abc", u"abc", true},  {u"abc", u"ab", false},
      {u"abc", u"%", true},    {u"abc", u"%%c", true},  {u"ab", u"a%b%", true},
      {u"abc", u"%x%", false}, {u"ab", u"???", false},  {nullptr, u"%", false},
      {u"a", nullptr, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << (r.text ? "text" : "null") << " / " << (r.pattern ? "pattern" : "null"));
    // A null text or pattern matches nothing, not even with "%", whereas an empty text does match
    // "%".
    EXPECT_EQ(MatchPattern(r.text, r.pattern), r.match);
  }
  EXPECT_TRUE(VText(u"abc").VariantLike(VText(u"a%")));
  EXPECT_FALSE(VText(nullptr).VariantLike(VText(u"%")));
  // The member form works on text only: an int32 is not converted first, so even "%" does not
  // match it.
  EXPECT_FALSE(VI32(1).VariantLike(VText(u"%")));
}

}  // namespace
