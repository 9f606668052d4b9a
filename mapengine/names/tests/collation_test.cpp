// Built-in collations: the comparison cases of the three kinds, classes,
// normalisation, the code page against glibc's iconv, names of kinds and
// the ASCII compares.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "ce/bytes.h"
#include "kx/names/collation.h"
#include "kx/names/namecomparer.h"

namespace {

// Reduces a result to its sign, since kind 2 is not held to -1, 0 and 1.
int Sign(int32_t r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

kxCCollation Of(uint16_t kind) {
  kxCCollation c;
  c.Select(kind);
  return c;
}

}  // namespace

// Kind 1 compares in two levels: the second level decides only when the first ties and primaryOnly
// is off. So "abc" and "ABC" are equal on the first level, and the full compare puts the capitals
// first. Kind 0 ignores ASCII case, and kind 2 keeps it.
TEST(kxCCollation, ComparisonCases) {
  struct Case {
    uint16_t kind;
    const char* a;
    const char* b;
    bool primaryOnly;
    int n;  // CompareN over n characters; -1 Compare
    int expected;
  } const cases[] = {
      // Z\xFCrich (u-umlaut) and ZURICH: one word on the first level; the
      // capital U (A2) sorts before the umlaut (A5) on the second.
      {1, "Z\xFCrich", "ZURICH", true, -1, 0},
      {1, "ZURICH", "Z\xFCrich", false, -1, -1},
      {1, "Z\xFCrich", "ZURICH", false, -1, 1},
      // '-' weighs like a space first, after it second.
      {1, "A-B", "A B", true, -1, 0},
      {1, "A-B", "A B", false, -1, 1},
      {1, "AB", "ABC", false, -1, -1},
      {1, "ABC", "AB", true, -1, 1},
      {1, "abc", "ABC", true, -1, 0},
      {1, "abc", "ABC", false, -1, 1},
      {1, "", "", false, -1, 0},
      {1, "\xE6", "A", true, -1, 0},  // ae ligature weighs as A
      {1, "ABCD", "ABCE", true, 3, 0},
      {1, "ABCD", "ABCE", true, 4, -1},
      {1, "abX", "ABY", false, 2, 1},  // second level inside the n characters
      {1, "AB", "ABC", true, 0, 0},
      {0, "abc", "ABC", false, -1, 0},
      {0, "abc", "ABD", false, -1, -1},
      {0, "\xE4", "\xC4", false, -1, 1},  // accents by their raw bytes
      {0, "abc", "ab", false, -1, 1},
      {0, "abcd", "ABCE", false, 3, 0},
      {0, "ab", "ABC", false, 5, -1},
      {2, "abc", "ABC", false, -1, 1},
      {2, "ABC", "ABC", false, -1, 0},
      {2, "abcd", "abce", false, 3, 0},
      {2, "abc", "abd", false, 3, -1},
  };
  for (const Case& c : cases) {
    const kxCCollation col = Of(c.kind);
    const int32_t r =
        c.n < 0 ? col.Compare(c.a, c.b, c.primaryOnly) : col.CompareN(c.a, c.b, c.n, c.primaryOnly);
    EXPECT_EQ(Sign(r), c.expected) << "kind " << c.kind << " '" << c.a << "' '" << c.b << "' n "
                                   << c.n << (c.primaryOnly ? " primary" : "");
    // Kinds 0 and 1 must answer exactly -1, 0 or 1, which Sign would hide.
    if (c.kind != 2) {
      EXPECT_GE(r, -1) << c.a;
      EXPECT_LE(r, 1) << c.a;
    }
  }
}

TEST(kxCCollation, CharClassesAndNormalisation) {
  const kxCCollation composite = Of(1), plain = Of(2), noCase = Of(0);
  // In the composite order an accented letter shares the class of its base letter. 'A' is 12, so
  // 0x8A, an S with caron, is 12 + 18 = 30.
  const struct {
    uint8_t c;
    uint8_t cls;
  } composites[] = {{0xC4, 12}, {0xE4, 12}, {0x8A, 30}, {0x9A, 30}, {0xDF, 30}, {0x8C, 26},
                    {0x9C, 26}, {0x8E, 37}, {0x9E, 37}, {0x9F, 36}, {0xFF, 36}, {0xDE, 31},
                    {0xFE, 31}, {'-', 0},   {' ', 0},   {0xD7, 0},  {0xF7, 0},  {'0', 1},
                    {'9', 10},  {':', 11},  {'@', 11},  {'a', 12},  {'Z', 37},  {0xA9, 38}};
  for (const auto& e : composites)
    EXPECT_EQ(composite.GetCharClass(e.c), e.cls) << std::hex << int(e.c);
  // These two kinds class characters by ASCII position: '5' is 5 + 1 = 6, '=' lies between '9' and
  // 'A', and '[' lies above 'Z'.
  for (const kxCCollation* col : {&plain, &noCase}) {
    EXPECT_EQ(col->GetCharClass('a'), 12);
    EXPECT_EQ(col->GetCharClass('5'), 6);
    EXPECT_EQ(col->GetCharClass('['), 38);
    EXPECT_EQ(col->GetCharClass('!'), 0);
    EXPECT_EQ(col->GetCharClass('='), 11);
  }

  // The markers flag turns 0x09 and 0x10 into 0 but leaves 0x03 alone, and a hyphen becomes a
  // space only when hyphen is set. Letters lose case and accent, while the signs 0xD7 and 0xF7
  // between the accented letters stay as they are.
  const struct {
    uint8_t c;
    bool markers, hyphen;
    uint8_t out;
  } maps[] = {{0x10, false, true, 0x10}, {0x10, true, true, 0},   {'-', true, false, '-'},
              {'-', true, true, ' '},    {0x09, true, true, 0},   {0x03, true, true, 0x03},
              {'z', true, true, 'Z'},    {0xE9, true, true, 'E'}, {0xD8, true, true, 'O'},
              {0xDF, true, true, 'S'},   {0xFF, true, true, 'Y'}, {0x9E, true, true, 'Z'},
              {0xD7, true, true, 0xD7},  {0xF7, true, true, 0xF7}};
  // Only the composite collation has a normalise map of its own, yet both must map every case
  // alike.
  for (const auto& m : maps) {
    EXPECT_EQ(composite.MapChar(m.c, m.markers, m.hyphen), m.out) << std::hex << int(m.c);
    EXPECT_EQ(plain.MapChar(m.c, m.markers, m.hyphen), m.out) << std::hex << int(m.c);
  }
  EXPECT_TRUE(composite.HasNormaliseMap());
  EXPECT_FALSE(plain.HasNormaliseMap());
}

// The built-in code page is Windows-1252 as glibc's iconv has it; the five
// bytes it leaves undefined stand for themselves.
TEST(kxCCollation, CodePageMatchesIconv) {
  // Naming the byte order keeps iconv from writing a byte order mark, so each character gives
  // exactly the four bytes that get_le32 reads.
  iconv_t cd = iconv_open("UTF-32LE", "CP1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "glibc iconv has no CP1252 module";
  const kxCCollation col = Of(1);
  int undefined = 0;
  for (int c = 0; c < 256; ++c) {
    char in[1] = {static_cast<char>(c)};
    unsigned char out[4] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = 4;
    // A call without input resets the converter, so a byte that failed leaves no state behind for
    // the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &inLeft, &op, &outLeft) == static_cast<size_t>(-1)) {
      EXPECT_EQ(errno, EILSEQ);
      EXPECT_EQ(col.CodePageMap()[c], c) << std::hex << c;
      ++undefined;
      continue;
    }
    const uint32_t code = ce::get_le32(out);
    EXPECT_EQ(col.CodePageMap()[c], code) << std::hex << c;
  }
  iconv_close(cd);
  // The count keeps the branch above from accepting a byte that should have converted.
  EXPECT_EQ(undefined, 5);
  EXPECT_EQ(col.CodePage(), 1252);

  // The index holds every byte once, by code point.
  bool seen[256] = {};
  // With 256 entries and no byte seen twice, none can be missing.
  for (int i = 0; i < 256; ++i) {
    const kxUnicodeIndexEntry_t& e = col.UnicodeIndex()[i];
    EXPECT_EQ(col.CodePageMap()[e.byte], e.code);
    EXPECT_FALSE(seen[e.byte]);
    seen[e.byte] = true;
    if (i > 0) {
      // Strictly less, since no two bytes of this code page share a code point. The order is not
      // byte order: 0x80 is the euro sign, U+20AC, and comes after 0xFF.
      EXPECT_LT(int16_t(col.UnicodeIndex()[i - 1].code), int16_t(e.code));
    }
  }
}

TEST(kxCCollation, KindsByNameAndDefaults) {
  // Names match in full and without regard to case: "COMPOSITE" is only part of a name and gives
  // the default, as do an empty, null or unknown one.
  const struct {
    const char* name;
    int32_t def, kind;
  } names[] = {{"case", 7, 2},    {"CASE", 7, 2},          {"", 7, 7},          {nullptr, 7, 7},
               {"no_case", 7, 0}, {"Composite_Key", 7, 1}, {"COMPOSITE", 7, 7}, {"unknown", 1, 1}};
  for (const auto& n : names)
    EXPECT_EQ(kxSortOrderByName(n.name, n.def), n.kind) << (n.name ? n.name : "null");

  EXPECT_EQ(kxCCollation::GetDefault().Kind(), 1);
  EXPECT_EQ(kxCCollation::Empty().Kind(), 0);
  // The empty collation has no weight table, so callers must expect null here even though it
  // reports a code page.
  EXPECT_EQ(kxCCollation::Empty().PrimaryWeights(), nullptr);
  EXPECT_EQ(kxCCollation::Empty().CodePage(), 1252);

  // The comparer starts on the default collation; null keeps it.
  kxCNameComparer comparer;
  EXPECT_EQ(comparer.Collation().Kind(), 1);
  const kxCCollation plain = Of(2);
  // SetCollation returns the comparer, which lets the result be read in the same expression.
  EXPECT_EQ(comparer.SetCollation(nullptr).Collation().Kind(), 1);
  EXPECT_EQ(comparer.SetCollation(&plain).Collation().Kind(), 2);
}

TEST(kxStrICmp, AnswersTheFoldedDifference) {
  EXPECT_EQ(kxStrICmp("abc", "ABC"), 0);
  EXPECT_EQ(kxStrICmp("abc", "ABD"), 'C' - 'D');
  EXPECT_EQ(kxStrICmp("b", "A"), 1);
  // The end of the shorter string counts as 0, so the answer is the folded letter itself, 65.
  EXPECT_EQ(kxStrICmp("a", ""), 'A');
  // Shows that folding goes to upper case: 91 - 65 is 26, while folding to lower case would give
  // 91 - 97 = -6.
  EXPECT_EQ(kxStrICmp("[", "a"), '[' - 'A');  // '[' lies above 'Z', below 'a'
  EXPECT_EQ(kxStrNICmp("abcX", "ABCY", 3), 0);
  EXPECT_EQ(kxStrNICmp("abcX", "ABCY", 4), 'X' - 'Y');
  EXPECT_EQ(kxStrNICmp("x", "y", 0), 0);
  // A count beyond both strings stops at their common end.
  EXPECT_EQ(kxStrNICmp("ab", "AB", 10), 0);
}
