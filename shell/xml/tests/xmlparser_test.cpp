// The XML parser over the file stream: one document in five encodings gives
// the same events; entities, references, attribute order, CDATA, namespaces
// and the error reports of each state; deep nesting costs no stack.
#include "shell/xmlparser.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "shell/xmltest.h"

namespace {

using shelltest::ParseBytes;
using shelltest::Recorder;

// glibc's iconv converts the test document: an oracle independent of the
// stream's own decoders.
std::string Convert(const std::string& utf8, const char* to) {
  // The checks here are EXPECT and not ASSERT, because ASSERT returns without a value and does not
  // compile in a function that returns a string.
  iconv_t cd = iconv_open(to, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
  // Four bytes for each input byte is more than the targets used here need: an ASCII byte grows to
  // two bytes in UTF-16, and longer UTF-8 sequences grow less or shrink. The spare 8 keep the
  // buffer from being empty.
  std::string out(utf8.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* o = out.data();
  size_t outLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<size_t>(-1)) << to;
  iconv_close(cd);
  // iconv lowers outLeft by what it wrote, so this cuts the buffer to the converted bytes. Zero
  // bytes inside UTF-16 text survive, as no length is taken from a terminator.
  out.resize(out.size() - outLeft);
  return out;
}

// The first line is long so that the declaration's encoding, which takes
// effect at the next 80-character refill, governs every non-ASCII character.
std::string Document(const char* encoding) {
  return std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
         "\"?>\r\n<!-- settings of the unit, padded past the first buffer -->\r\n"
         "<u:Unit xmlns:u=\"urn:unit\" z=\"last\" a='first &amp; &#x41;' u:k=\"v\">\r\n"
         "\t<Name>Caf\xC3\xA9 &lt;du&gt; \xC3\xBC ber</Name>\n"
         "\t<Empty/>\n"
         "\t<Data><![CDATA[x<y]]></Data>\n"
         "\t<?note keep it?>\n"
         "</u:Unit>\n";
}

// What the document must give in each encoding. The text of Unit itself is only tabs and line
// ends, which the parser drops, so no text event stands before its end. The xmlns declaration
// shows up as the resolved uri and not in the attribute list, and <Empty/> gives the same pair of
// events as a start and end tag. "[none]" means the handler got no attribute list at all.
const std::vector<std::string> kEvents = {
    "startdoc",
    "pi xml",
    "comment  settings of the unit, padded past the first buffer ",
    "start urn:unit Unit u:Unit [(null)|a|(null)=first & A urn:unit|k|u:k=v (null)|z|(null)=last]",
    "start (null) Name (null) [none]",
    "text Caf\xC3\xA9 <du> \xC3\xBC ber",
    "end (null) Name (null)",
    "start (null) Empty (null) [none]",
    "end (null) Empty (null)",
    "start (null) Data (null) [none]",
    "startcdata",
    "chars x<y",
    "endcdata",
    "end (null) Data (null)",
    "pi note",
    "end urn:unit Unit u:Unit",
    "enddoc",
};

TEST(XmlParser, FiveEncodingsOfOneDocumentGiveTheSameEvents) {
  const std::string bom8 = "\xEF\xBB\xBF";
  // For the UTF-16 rows the UTF-8 mark is put before the text and converted with it, so it becomes
  // FF FE or FE FF. That is needed because iconv writes no mark of its own when the target name
  // states the byte order. The windows-1252 row has no mark and depends on the declaration alone.
  const struct {
    const char* legend;
    std::string bytes;
  } cases[] = {
      {"UTF-8 with mark", bom8 + Document("UTF-8")},
      {"UTF-8 without mark", Document("UTF-8")},
      {"UTF-16LE", Convert("\xEF\xBB\xBF" + Document("UTF-16"), "UTF-16LE")},
      {"UTF-16BE declared UTF-16", Convert("\xEF\xBB\xBF" + Document("UTF-16"), "UTF-16BE")},
      {"UTF-16BE declared unicodeFFFE",
       Convert("\xEF\xBB\xBF" + Document("unicodeFFFE"), "UTF-16BE")},
      {"windows-1252", Convert(Document("windows-1252"), "WINDOWS-1252")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const auto r = ParseBytes(c.bytes);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.events, kEvents);
    // Success alone is not enough: a parse that recovers but still reports something would fail
    // here.
    EXPECT_TRUE(r.reports.all.empty());
  }
}

TEST(XmlParser, TheDeclarationTakesEffectAtTheNextRefill) {
  // Within the first 80 characters the code page still decodes: the two
  // bytes of e-acute read as two characters.
  const auto r = ParseBytes("<?xml encoding='UTF-8'?><a>\xC3\xA9</a>");
  ASSERT_TRUE(r.ok);
  // C3 and A9 are read as U+00C3 and U+00A9, which the recorder shows in UTF-8 as C3 83 and C2 A9.
  // Had the declaration applied at once, the text would be C3 A9. Index 3 follows startdoc, the
  // xml instruction and the start of a.
  EXPECT_EQ(r.events[3], "text \xC3\x83\xC2\xA9");
}

TEST(XmlParser, EntitiesAndCharacterReferences) {
  // The brackets show whether the text around a reference survives. Octal 065 is 6*8+5 = 53, the
  // character '5', while decimal 65 is 'A'. 0x1F600 keeps its low 16 bits, F600, which is EF 98 80
  // in UTF-8.
  const struct {
    const char* ref;
    std::string text;  // the element's text around "[" ref "]"
  } cases[] = {
      {"&lt;&gt;&amp;&apos;&quot;", "[<>&'\"]"},
      {"&#x41;", "[A]"},
      {"&#065;", "[5]"},  // a leading 0 reads octal
      {"&#65;", "[A]"},
      {"&#X41;", "["},                  // X is no hex prefix: character 0, which ends the text
      {"&#x1F600;", "[\xEF\x98\x80]"},  // cut to 16 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    const auto r = ParseBytes(std::string("<a>[") + c.ref + "]</a>");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.events[2], "text " + c.text);
  }
  // Both an unknown name and a reference to a control character make the parse fail. The report
  // quotes what stands between '&' and ';', so "&#6;" is looked up as "#6".
  for (const char* bad : {"&#6;", "&nbsp;"}) {
    SCOPED_TRACE(bad);
    const auto r = ParseBytes(std::string("<a>") + bad + "</a>");
    EXPECT_FALSE(r.ok);
    const std::string name = std::string(bad).substr(1, std::string(bad).size() - 2);
    EXPECT_TRUE(r.reports.Has(XmlErrorBadCharacter, "Unknown special character '" + name));
  }
  // References are resolved inside attribute values too, and a quote that comes from &quot; does
  // not end the value.
  const auto inAttr = ParseBytes("<a v=\"&quot;x&#x42;\"/>");
  ASSERT_TRUE(inAttr.ok);
  EXPECT_EQ(inAttr.events[1], "start (null) a (null) [(null)|v|(null)=\"xB]");
}

TEST(XmlParser, AttributesSortedByNameAndTheLastOfARepeatWins) {
  // The names come out as b, m, z whatever their order in the tag, and the second b replaces the
  // value 2 with 3. The blank inside "x y" belongs to the value and does not split the attribute.
  const auto r = ParseBytes("<a z=\"1\" b='2' b=\"3\" m=\"x y\"></a>");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.events[1],
            "start (null) a (null) [(null)|b|(null)=3 (null)|m|(null)=x y "
            "(null)|z|(null)=1]");
  // With whitespace after the name the handler gets a list, even an empty one.
  const auto empty = ParseBytes("<a ></a>");
  // The empty brackets stand for a list without entries, in contrast to "[none]", which appears
  // when the name is followed directly by '>'.
  EXPECT_EQ(empty.events[1], "start (null) a (null) []");
}

TEST(XmlParser, TextOutsideChildrenIsJoinedAndControlCharactersDropped) {
  // The text of a is gathered in three pieces, " one", "two " and " three", and handed over once,
  // just before its end tag. That is why it follows the events of b and of the comment, although
  // part of it stands before them. Tab, carriage return and line feed vanish, while blanks stay,
  // so two blanks remain before "three".
  const auto r = ParseBytes("<a> one\t\r\n<b>x</b>two <!--c--> three</a>");
  ASSERT_TRUE(r.ok);
  const std::vector<std::string> expected = {"startdoc",
                                             "start (null) a (null) [none]",
                                             "start (null) b (null) [none]",
                                             "text x",
                                             "end (null) b (null)",
                                             "comment c",
                                             "text  onetwo  three",
                                             "end (null) a (null)",
                                             "enddoc"};
  EXPECT_EQ(r.events, expected);
}

TEST(XmlParser, CDataCharactersTakenByTheHandlerAreNotRepeated) {
  Recorder taking;
  taking.takeCData = true;
  const auto r = ParseBytes("<a><![CDATA[x<y]]></a>", taking);
  ASSERT_TRUE(r.ok);
  // The fourth event is the one that carries "x<y" in kEvents, where the handler does not take the
  // characters. Here nothing is left for it to repeat.
  EXPECT_EQ(r.events[3], "chars ");
}

TEST(XmlParser, NamespacesResolveThroughTheScopes) {
  // The inner b binds p anew for itself only. Its sibling c comes after b has closed and so sees
  // urn:1 again, which shows that the scope is dropped at the end of an empty element too.
  const auto r = ParseBytes("<p:a xmlns:p=\"urn:1\"><p:b xmlns:p=\"urn:2\"/><p:c/></p:a>");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.events[1], "start urn:1 a p:a []");
  EXPECT_EQ(r.events[2], "start urn:2 b p:b []");
  // Index 4, since the end of b is event 3. The tag of c has no whitespace and thus no list, while
  // a and b have an empty one because their xmlns is not counted as an attribute.
  EXPECT_EQ(r.events[4], "start urn:1 c p:c [none]");
}

TEST(XmlParser, ErrorReportsOfEachKind) {
  // Each row looks for one report among those its document gives, so <a></b> can appear twice:
  // once for the wrong end tag and once for a, which stays open. The same undeclared prefix gives
  // a different code on <p:a/> than on <p:a></p:a>. In the last row lines count from 0 and the
  // position is the length of the line text, which includes the offending character: "<b x=1" has
  // 6.
  const struct {
    const char* legend;
    std::string doc;
    int32_t code;
    std::string message;  // empty: any message of that code
  } cases[] = {
      {"mismatched end tag", "<a></b>", XmlErrorElementOrder,
       "Internal parser error: popElement(b), on top Element(a)..."},
      {"mismatch leaves the element open", "<a></b>", XmlErrorNotClosed,
       "ERROR: Tag 'a' not closed...\n"},
      {"comment after the root", "<a/><!-- c -->", XmlErrorBadCharacter,
       "Bad character '!' in xml (psInitial).\n"},
      {"instruction after the root", "<a/><?pi?>", XmlErrorBadCharacter,
       "Bad character '?' in xml (psInitial).\n"},
      {"text before the root", "x<a/>", XmlErrorBadCharacter,
       "Bad character 'x' in xml (psInitial).\n"},
      {"digit starts a name", "<1a/>", XmlErrorBadCharacter,
       "Character '1' can't start element name."},
      {"tab between attributes", "<a x=\"1\"\ty=\"2\"/>", XmlErrorBadCharacter,
       "Character '\t' can't start attribute name."},
      {"space inside an attribute name", "<a x y=\"1\"/>", XmlErrorGeneral,
       "Attribute name can't contain space."},
      {"unquoted value", "<a x=1/>", XmlErrorGeneral, "Quote requared."},
      {"less-than in a value", "<a x=\"<\"/>", XmlErrorBadCharacter,
       "Attribute value can't contain character '<' use '&lt;'."},
      {"document type", "<!DOCTYPE a><a/>", XmlErrorBadCharacter, "Bad character in comment."},
      {"four dashes", "<!---- x --><a/>", XmlErrorBadCharacter, "Bad character '-'in comment."},
      {"double dash inside a comment", "<!-- a -- b --><a/>", XmlErrorBadCharacter,
       "Bad character ' ' in comment end."},
      {"question mark inside an instruction", "<?a ? b?><a/>", XmlErrorBadCharacter,
       "Bad character in processing instruction:'a '."},
      {"bracket inside CDATA", "<a><![CDATA[a]b]]></a>", XmlErrorBadCharacter,
       "CDATA section not closed.'"},
      {"bad CDATA keyword", "<a><![CDAT[x]]></a>", XmlErrorBadCharacter,
       "Unknown character '[' CDATA section"},
      {"undeclared prefix on an empty root", "<p:a/>", XmlErrorUnknownPrefix,
       "Unknown namespace. Prefix:'p', NodeName:'p:a'"},
      {"undeclared prefix on an open root", "<p:a></p:a>", XmlErrorGeneral, "ParseName() failed."},
      {"undeclared attribute prefix", "<a p:x=\"1\"/>", XmlErrorUnknownPrefix,
       "Unknown namespace. Prefix:'p' Attribute Name:'p:x'."},
      {"space after less-than in content", "<a>< b/></a>", XmlErrorBadCharacter,
       "Invalid character ' ' in psNodeCommentOrEndOrNode."},
      {"unclosed root", "<a><b></b>", XmlErrorNotClosed, "ERROR: Tag 'a' not closed...\n"},
      {"position of the failure", "<a>\n<b x=1/>", XmlErrorGeneral,
       "LineNumber:1 Position:6 Line:'<b x=1'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const auto r = ParseBytes(c.doc);
    EXPECT_FALSE(r.ok);
    // The lambda runs only when the check fails, and then lists the reports as code and message so
    // the actual wording can be seen.
    EXPECT_TRUE(r.reports.Has(c.code, c.message)) << [&] {
      std::string all;
      for (const auto& [m, code] : r.reports.all) all += std::to_string(code) + ":" + m + "|";
      return all;
    }();
    // A handler that waits for the end of the document must not be told of it after a failed
    // parse.
    EXPECT_EQ(std::find(r.events.begin(), r.events.end(), "enddoc"), r.events.end());
  }
}

TEST(XmlParser, AcceptedOddities) {
  // These inputs must keep parsing. The tab row needs the tab in both tags, since it is part of
  // the name and the end tag has to match. Empty input still gives startdoc and then enddoc, which
  // is therefore the second event.
  const struct {
    const char* legend;
    std::string doc;
    std::string event;  // the second event
  } cases[] = {
      {"comment and instruction before the root", "<!--c--><?pi x?><a/>", "comment c"},
      {"tab after an element name is part of it", "<a\t></a\t>", "start (null) a\t (null) [none]"},
      {"quotes close each other", "<a x=\"1'/>", "start (null) a (null) [(null)|x|(null)=1]"},
      {"empty input", "", "enddoc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const auto r = ParseBytes(c.doc);
    EXPECT_TRUE(r.ok);
    // An ASSERT, because the next line indexes the second event and would read past a shorter
    // list.
    ASSERT_GE(r.events.size(), 2u);
    EXPECT_EQ(r.events[1], c.event);
  }
}

TEST(XmlParser, TheLineTextHoldsEightyOneCharacters) {
  // The 82nd character of a line starts a new, empty line.
  std::string doc = "<a>" + std::string(78, 'x') + "y" + "z" + std::string(5, 'w') + "&q;</a>";
  const auto r = ParseBytes(doc);
  ASSERT_FALSE(r.ok);
  // "<a>" and the 78 x fill the 81 places, so y is the 82nd character: it starts the new line
  // without being stored in it. What follows is z, five w and "&q;", 9 characters. The line number
  // is 1 although the document has no line break.
  EXPECT_TRUE(r.reports.Has(XmlErrorGeneral, "LineNumber:1 Position:9 Line:'zwwwww&q;'."));
}

TEST(XmlParser, AFalseEndElementStopsButOtherAnswersDoNot) {
  // The end of b must be the last event: neither the start of c nor enddoc may follow once the
  // handler has answered false.
  Recorder stop;
  stop.stopAtEnd = "b";
  const auto r = ParseBytes("<a><b/><c/></a>", stop);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.events.back(), "end (null) b (null)");
}

TEST(XmlParser, DeepNestingCostsNoStack) {
  // Deep enough that a parser which called itself for each level would be expected to overflow the
  // stack.
  const int depth = 200000;
  std::string open, close;
  for (int i = 0; i < depth; ++i) open += "<e>";
  for (int i = 0; i < depth; ++i) close += "</e>";
  // Counts the end tags and stores nothing, so the test does not collect hundreds of thousands of
  // event strings.
  struct Counter : XmlDefaultHandler {
    int ends = 0;
    bool EndElement(const char16_t*, const char16_t*, const char16_t*) override {
      ++ends;
      return true;
    }
  } counter;
  {
    CXmlFileStream s;
    const std::string doc = open + close;
    ASSERT_TRUE(shelltest::OpenBytes(s, doc));
    XmlParser p;
    p.SetContentHandler(&counter);
    EXPECT_TRUE(p.Parse(&s));
    EXPECT_EQ(counter.ends, depth);
  }
  {
    // Unclosed: the parser is destroyed holding every scope.
    CXmlFileStream s;
    ASSERT_TRUE(shelltest::OpenBytes(s, open));
    // Declared after the stream, so the parser is destroyed first, at the end of this block. No
    // handler is set, which Parse accepts; the false comes from the elements left open.
    XmlParser p;
    EXPECT_FALSE(p.Parse(&s));
  }
}

TEST(XmlParser, AnExceptionIsReportedAndPassedOn) {
  // Throws from the first thing in the document, so the exception has to travel through Parse
  // itself.
  struct Throwing : XmlDefaultHandler {
    bool Comment(const char16_t*) override { throw std::runtime_error("handler"); }
  } handler;
  CXmlFileStream s;
  const std::string doc = "<!--x--><a/>";
  ASSERT_TRUE(shelltest::OpenBytes(s, doc));
  shelltest::Reports reports;
  XmlParser p;
  p.SetContentHandler(&handler);
  p.SetErrorHandler(&reports);
  // The caller gets the original exception type, and the error handler has been told before it
  // leaves Parse.
  EXPECT_THROW(p.Parse(&s), std::runtime_error);
  EXPECT_TRUE(reports.Has(XmlErrorGeneral, "Unhandled exception in parse routine..."));
  // A null stream is answered with false and not with an exception, here on a parser whose
  // previous run ended in a throw.
  EXPECT_FALSE(p.Parse(nullptr));
}

}  // namespace
