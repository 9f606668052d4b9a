// The XML text streams: marks and encodings on reading and writing, the
// code-page names, escaping, attribute text and namespace scopes.
#include "shell/xmlstream.h"

#include <gtest/gtest.h>

#include <ce/files.h>
#include <cetest/deviceroot.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/xmltest.h"

namespace {

using shelltest::OpenBytes;
using shelltest::U8;

// The character is held in 32 bits so that the end value -1 stays distinct from the code unit
// FFFF.
std::u16string ReadAll(CXmlFileStream& s) {
  std::u16string out;
  for (int32_t c; (c = s.ReadChar()) != -1;) out.push_back(static_cast<char16_t>(c));
  return out;
}

TEST(CXmlFileStream, MarksChooseTheEncodingAndAPartialMarkReadsThroughTheCodePage) {
  // The literals are split after a mark because a following 'a' or 'A' would be read as another
  // hex digit of the escape. Rows with zero bytes give their length, as the string would otherwise
  // stop at the first zero. In the last row the single byte 'b' is half a UTF-16 unit and is not
  // returned as a character.
  const struct {
    const char* legend;
    std::string bytes;
    XmlEncoding encoding;
    std::u16string text;
  } cases[] = {
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "a\xC3\xA9",
       XmlEncodingUtf8, u"a\u00E9"},
      {"UTF-16LE mark",
       std::string("\xFF\xFE"
                   "a\0\xE9\0",
                   6),
       XmlEncodingUtf16LE, u"a\u00E9"},
      {"UTF-16BE mark", std::string("\xFE\xFF\0a\0\xE9", 6), XmlEncodingUtf16BE, u"a\u00E9"},
      {"EF BB 41 is no mark",
       "\xEF\xBB"
       "A",
       XmlEncodingCodePage,
       u"\u00EF\u00BB"
       "A"},
      {"no mark", "plain", XmlEncodingCodePage, u"plain"},
      {"odd byte at the end of UTF-16",
       std::string("\xFF\xFE"
                   "a\0b",
                   5),
       XmlEncodingUtf16LE, u"a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    CXmlFileStream s;
    ASSERT_TRUE(OpenBytes(s, c.bytes));
    EXPECT_EQ(s.Encoding(), c.encoding);
    EXPECT_EQ(ReadAll(s), c.text);
    // Holds for the odd trailing byte as well: once ReadChar has answered -1, the stream counts as
    // read to its end.
    EXPECT_TRUE(s.AtEnd());
  }
}

TEST(CXmlFileStream, LongTextCrossesTheBufferAndBadUtf8EndsIt) {
  // 200 characters take more than one fill of the 80-character buffer, and the two bytes of the
  // last character must still come out as one, giving 201 and not 202.
  std::string body(200, 'x');
  body += "\xC3\xA9";
  CXmlFileStream s;
  const std::string marked = "\xEF\xBB\xBF" + body;
  ASSERT_TRUE(OpenBytes(s, marked));
  const std::u16string text = ReadAll(s);
  ASSERT_EQ(text.size(), 201u);
  EXPECT_EQ(text.back(), u'\u00E9');

  // A lead byte followed by no continuation: the text ends there for good,
  // nothing after it is read as characters.
  CXmlFileStream bad;
  const std::string broken =
      "\xEF\xBB\xBF"
      "ab\xC3(cd";
  ASSERT_TRUE(OpenBytes(bad, broken));
  EXPECT_EQ(ReadAll(bad), u"ab");
  // A further read after the end stays at -1 and does not resume at the '(' behind the broken
  // sequence.
  EXPECT_EQ(bad.ReadChar(), -1);
}

// Writes through a real device file so the mark and every byte are seen.
class Written : public ::testing::Test {
 protected:
  // A null encoding leaves the stream on its default code page. The encoding is set before Open,
  // and the file is closed before it is read back in binary mode, so line ends and zero bytes are
  // compared unchanged. Each call rewrites the same file.
  std::string Write(const char16_t* encoding, const char16_t* text) {
    CXmlFileStream s;
    if (encoding) s.SetEncoding(encoding);
    EXPECT_TRUE(s.Open(u"\\out.xml", u"w"));
    EXPECT_TRUE(s.WriteString(text));
    s.Close();
    std::ifstream in(root_.path() / "out.xml", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // The device path \out.xml is found as out.xml below this directory, which each test gets anew
  // with its fixture object.
  cetest::TempDeviceRoot root_{"xmlstream"};
};

// The UTF-16 results are built with a length of 4, since the zero byte of 00E9 would otherwise end
// the expected string or cut it short.
TEST_F(Written, EachEncodingWritesItsMarkAndBytes) {
  EXPECT_EQ(Write(u"utf-8", u"\u00E9"), "\xEF\xBB\xBF\xC3\xA9");
  EXPECT_EQ(Write(u"UTF-16", u"\u00E9"), std::string("\xFF\xFE\xE9\0", 4));
  EXPECT_EQ(Write(u"unicodeFFFE", u"\u00E9"), std::string("\xFE\xFF\0\xE9", 4));
  // A surrogate pair goes out as two three-byte sequences.
  EXPECT_EQ(Write(u"UTF-8", u"\xD83D\xDE00"), "\xEF\xBB\xBF\xED\xA0\xBD\xED\xB8\x80");
  // The code page has no mark; what it lacks becomes a blank.
  EXPECT_EQ(Write(nullptr, u"\u00E9\u4E2D!"), "\xE9 !");
}

TEST_F(Written, NumbersAndNarrowTextAndAFailedWrite) {
  CXmlFileStream s;
  ASSERT_TRUE(s.Open(u"\\n.xml", u"w"));
  EXPECT_TRUE(s.WriteInt(-12));
  EXPECT_TRUE(s.WriteUInt(0xFFFFFFFFu));  // written signed
  EXPECT_TRUE(s.WriteReal(1.5));
  EXPECT_TRUE(s.WriteStringA("\xE9"));
  s.Close();
  std::ifstream in(root_.path() / "n.xml", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  // The four writes follow each other without separators or a mark: -12, then -1 for FFFFFFFF,
  // then 1.500000 with six decimals, then the narrow byte unchanged.
  EXPECT_EQ(all, "-12-11.500000\xE9");

  // After Close the stream refuses quietly: writing answers false and reading gives the end value,
  // neither throws.
  EXPECT_FALSE(s.WriteString(u"closed"));
  EXPECT_EQ(s.ReadChar(), -1);
  ce::fail_file_writes_from(1);
  CXmlFileStream full;
  full.SetEncoding(u"UTF-8");
  const bool opened = full.Open(u"\\full.xml", u"w");
  std::string thrown;
  // The failure may surface while the text is written or only at Close, so both stand in the try
  // block. Catching it also makes sure that the line which switches the failures off is reached.
  try {
    std::string big(70000, 'x');
    std::u16string wide(big.begin(), big.end());
    if (opened) full.WriteString(wide.c_str());
    full.Close();
  } catch (const std::exception& e) {
    thrown = e.what();
  }
  // Switched back before the check, so that later tests can write files again.
  ce::fail_file_writes_from(0);
  EXPECT_EQ(thrown, "Write failed");
}

TEST(CodePages, FirstRowWinsInBothDirections) {
  // Letter case does not matter but blanks do: "cp875 " is found with its trailing blank and
  // "cp875" is not. An unknown or null name gives 0.
  const struct {
    const char16_t* name;
    uint32_t number;
  } byName[] = {{u"iso-8859-1", 1252}, {u"ISO-8859-1", 1252}, {u"koi8-r", 1251},
                {u"cp875 ", 875},      {u"cp875", 0},         {u"x-IA5 ", 20105},
                {u"nonsense", 0},      {nullptr, 0},          {u"x-iscii-pa", 57011}};
  for (const auto& c : byName) {
    SCOPED_TRACE(U8(c.name));
    EXPECT_EQ(CodePageFromName(c.name), c.number);
  }
  // Several names can share one number, and the way back gives the first of them: "windows-1252"
  // leads to 1252, but 1252 is named "iso-8859-1". A number without a row gives null.
  EXPECT_EQ(U8(CodePageName(1252)), "iso-8859-1");
  EXPECT_EQ(U8(CodePageName(874)), "windows-874");
  EXPECT_EQ(U8(CodePageName(932)), "euc-jp");
  EXPECT_EQ(CodePageName(65001), nullptr);

  CXmlFileStream s;
  EXPECT_EQ(U8(s.GetEncoding()), "windows-1252");  // code page 0 is in no row
  s.SetEncoding(u"WINDOWS-1252");
  // Now the stream holds 1252 itself, which has a row, so the name differs from the default one
  // above although the same code page was asked for.
  EXPECT_EQ(U8(s.GetEncoding()), "iso-8859-1");
  s.SetEncoding(u"utf-16");
  EXPECT_EQ(U8(s.GetEncoding()), "UTF-16");
  EXPECT_FALSE(s.SetEncoding(nullptr));
}

// Runs XmlEscape twice, as a caller would: a null destination with capacity 0 measures, then a
// buffer of just that size is filled. Both passes must return the same length, and no room is
// needed for a terminator.
std::string Escape(const std::u16string& source, uint32_t flags = kXmlEscapeQuotes) {
  const int32_t n =
      XmlEscape(source.data(), static_cast<int32_t>(source.size()), nullptr, 0, flags);
  std::u16string out(n, u'?');
  EXPECT_EQ(XmlEscape(source.data(), static_cast<int32_t>(source.size()), out.data(), n, flags), n);
  return U8(out.c_str());
}

TEST(XmlEscape, EntitiesReferencesAndSurrogates) {
  // A pair is joined into one reference with six digits: D83D and DE00 give 10000 + (3D << 10) +
  // 200 = 1F600 in hex. Single units get four digits. A high surrogate followed by something else
  // is written alone, and the next character is then handled afresh, so it may still start a pair.
  // Blank and '~' are copied, and flags 0 leaves the double quote as it is.
  const struct {
    std::u16string source;
    uint32_t flags;
    std::string escaped;
  } cases[] = {
      {u"a<\"\u00E9", kXmlEscapeQuotes, "a&lt;&quot;&#x00E9;"},
      {u"a<\"\u00E9", 0, "a&lt;\"&#x00E9;"},
      {u"'&>", kXmlEscapeQuotes, "&apos;&amp;&gt;"},
      {u"\t\n\r ~", kXmlEscapeQuotes, "&#x0009;&#x000A;&#x000D; ~"},
      {u"\xD83D\xDE00", kXmlEscapeQuotes, "&#x01F600;"},
      {u"\xD83Dx", kXmlEscapeQuotes, "&#xD83D;x"},  // high without low
      {u"\xD83D\xD83D\xDE00", kXmlEscapeQuotes, "&#xD83D;&#x01F600;"},
      {u"\xD83D<", kXmlEscapeQuotes, "&#xD83D;&lt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(Escape(c.source, c.flags), c.escaped);
  }
  // A high surrogate left at the end is copied as it is.
  const char16_t lone[] = {u'a', 0xD83D};
  char16_t out[4] = {};
  EXPECT_EQ(XmlEscape(lone, 2, out, 4, kXmlEscapeQuotes), 2);
  EXPECT_EQ(out[1], 0xD83D);

  // The length is 1 for a, 4 for &lt;, 6 for &quot; and 8 for &#x00E9;, together 19. One place
  // less returns 0 and not a shortened length.
  const std::u16string s = u"a<\"\u00E9";
  char16_t small[18];
  EXPECT_EQ(XmlEscape(s.data(), 4, nullptr, 0, kXmlEscapeQuotes), 19);
  EXPECT_EQ(XmlEscape(s.data(), 4, small, 18, kXmlEscapeQuotes), 0) << "one character short";
}

TEST(XmlEscape, ADestinationTooSmallIsNeverWrittenPastItsCapacity) {
  // The destination lies inside a larger buffer, so a write past the
  // capacity lands on the guard and not outside the allocation.
  const std::u16string s = u"a<\"\u00E9&b\xD83D\xDE00";
  const int32_t needed =
      XmlEscape(s.data(), static_cast<int32_t>(s.size()), nullptr, 0, kXmlEscapeQuotes);
  // Keeps the fixed capacities below the needed length, so that every round of the loop is a real
  // shortage.
  ASSERT_GT(needed, 8);
  // The sizes stop at different points: before anything, right after 'a', inside &lt;, right after
  // it, midway, and one short of the whole.
  for (int32_t capacity : {0, 1, 4, 5, needed / 2, needed - 1}) {
    SCOPED_TRACE(capacity);
    std::vector<char16_t> buffer(static_cast<size_t>(needed) + 8, u'#');
    EXPECT_EQ(XmlEscape(s.data(), static_cast<int32_t>(s.size()), buffer.data(), capacity,
                        kXmlEscapeQuotes),
              0);
    // Only the places from the capacity on are checked; those below it may hold part of the
    // output.
    for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], u'#') << "at " << i;
  }
  std::vector<char16_t> exact(static_cast<size_t>(needed) + 1, u'#');
  EXPECT_EQ(
      XmlEscape(s.data(), static_cast<int32_t>(s.size()), exact.data(), needed, kXmlEscapeQuotes),
      needed);
  // An exact fit leaves the next place alone, so no terminating zero is written.
  EXPECT_EQ(exact[static_cast<size_t>(needed)], u'#');
}

TEST(CXmlText, AttributesAndText) {
  CXmlText t;
  // A null value is written as an empty one, and 0 means success. The second call appends to the
  // same text, with each attribute bringing its own leading blank.
  EXPECT_EQ(t.AddAttribute(u"ID", nullptr), 0);
  // Each '&' becomes five characters, so the escaped value is 500 long against 100 in the source.
  std::u16string longValue(100, u'&');
  EXPECT_EQ(t.AddAttribute(u"v", longValue.c_str()), 0);
  std::string expected = " ID=\"\" v=\"";
  for (int i = 0; i < 100; ++i) expected += "&amp;";
  EXPECT_EQ(U8(t.Text().c_str()), expected + "\"");

  // SetText replaces the attributes gathered so far instead of adding to them.
  t.SetText(u"1 < 2");
  EXPECT_EQ(U8(t.Text().c_str()), "1 &lt; 2");
  t.SetText("\xE9");
  EXPECT_EQ(U8(t.Text().c_str()), "&#x00E9;");
  // The cast picks the wide overload, as a bare nullptr would fit both. A null text empties the
  // object.
  t.SetText(static_cast<const char16_t*>(nullptr));
  EXPECT_TRUE(t.Text().empty());
}

TEST(CXmlNamespaceScope, InnerDeclarationsWinAndDeclareSkipsWhatIsInherited) {
  auto outer = XmlRef<CXmlNamespaceScope>::Make(new CXmlNamespaceScope({}));
  outer->Declare(u"urn:outer", u"p");
  outer->Declare(u"urn:default", u"");
  auto inner = XmlRef<CXmlNamespaceScope>::Make(new CXmlNamespaceScope(outer));
  // One reference is held by outer and one by inner for its parent, which keeps the parent alive
  // as long as the child.
  EXPECT_EQ(outer.UseCount(), 2u);
  inner->Declare(u"urn:inner", u"p");
  inner->Declare(u"urn:outer", u"p");  // already bound so: nothing added
  EXPECT_EQ(inner->Declarations().size(), 1u);
  inner->Declare(u"urn:inner", u"q");  // same scope keeps its first prefix
  std::u16string uri, prefix;
  ASSERT_TRUE(inner->FindUri(u"p", uri));
  EXPECT_EQ(U8(uri.c_str()), "urn:inner");
  // inner has no default namespace of its own, so the search goes on to the outer scope.
  ASSERT_TRUE(inner->FindUri(u"", uri));
  EXPECT_EQ(U8(uri.c_str()), "urn:default");
  ASSERT_TRUE(inner->FindPrefix(u"urn:outer", prefix));
  EXPECT_EQ(U8(prefix.c_str()), "p");
  EXPECT_FALSE(inner->FindUri(u"zz", uri));
  inner.Release();
  EXPECT_EQ(outer.UseCount(), 1u);
}

TEST(CXmlNamespaceScope, AMillionDeepChainIsReleasedWithoutRecursion) {
  XmlRef<CXmlNamespaceScope> top;
  // Each new scope takes the old top as its parent before top is replaced, so in the end every
  // scope but the last is held only by its child.
  for (int i = 0; i < 1000000; ++i)
    top = XmlRef<CXmlNamespaceScope>::Make(new CXmlNamespaceScope(top));
  top.Release();  // would overflow the stack if each scope freed its parent recursively
  SUCCEED();
}

// A fixture's class name is its suite name, so this gives these tests their own suite while
// reusing the temporary device root.
class WrittenDeclarations : public Written {};

TEST_F(WrittenDeclarations, InUriOrderWithoutEscaping) {
  CXmlNamespaceScope scope({});
  // Declared in reverse order on purpose: urn:a& must come out first. An empty prefix is written
  // as plain xmlns, and the '&' stays unescaped.
  scope.Declare(u"urn:b", u"");
  scope.Declare(u"urn:a&", u"x");
  CXmlFileStream s;
  ASSERT_TRUE(s.Open(u"\\ns.xml", u"w"));
  EXPECT_TRUE(scope.WriteDeclarations(&s));
  // A null stream is refused with false, and the file still holds the declarations just once.
  EXPECT_FALSE(scope.WriteDeclarations(nullptr));
  s.Close();
  std::ifstream in(root_.path() / "ns.xml", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, " xmlns:x=\"urn:a&\" xmlns=\"urn:b\"");
}

}  // namespace
