// The XML writer: its layout byte for byte, namespaces declared once,
// escaping, closing what is left open, failed writes, and documents that
// the parser and xmllint read back.
#include "shell/xmlwriter.h"

#include <gtest/gtest.h>

#include <ce/files.h>
#include <cetest/deviceroot.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/xmltest.h"

namespace {

// Tests drive an XmlWriter through a file stream into a temporary device root and check the return
// values, the bytes on disk, or both. Begin sets the encoding, opens the stream and binds it to
// the host whose writer the test then calls. Finish closes the stream and reads the host file
// back, so it comes after the last write. The fixture's members are built anew for each test, so
// no output carries over.
class Writer : public ::testing::Test {
 protected:
  // Opens "\out.xml" for writing in `encoding` and binds it to the host.
  XmlWriter& Begin(const char16_t* encoding = u"UTF-8") {
    stream_.SetEncoding(encoding);
    // EXPECT rather than ASSERT, because an ASSERT needs a function that returns void. The device
    // path names the same file that Finish opens as out.xml under the root.
    EXPECT_TRUE(stream_.Open(u"\\out.xml", u"w"));
    EXPECT_TRUE(host_.SetStream(&stream_));
    return host_.Writer();
  }
  std::string Finish() {
    // Output can still sit in the stream's buffer until the close, so reading first could miss the
    // tail.
    stream_.Close();
    std::ifstream in(root_.path() / "out.xml", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Declared first and so destroyed last: the directory outlives the stream that writes into it,
  // and the stream outlives the host bound to it.
  cetest::TempDeviceRoot root_{"xmlwriter"};
  CXmlFileStream stream_;
  XmlWriterHost host_;
};

TEST_F(Writer, TabsLineEndsAndOneLineElements) {
  XmlWriter& w = Begin();
  ASSERT_TRUE(w.StartDocument());
  ASSERT_TRUE(w.StartElement(nullptr, u"Unit", nullptr, nullptr));
  ASSERT_TRUE(w.StartElement(nullptr, u"Name", nullptr, nullptr));
  ASSERT_TRUE(w.Characters(u"A & B"));
  ASSERT_TRUE(w.EndElement(nullptr, u"Name", nullptr));
  ASSERT_TRUE(w.StartElement(nullptr, u"Hardware", nullptr, nullptr));
  ASSERT_TRUE(w.StartElement(nullptr, u"Size", nullptr, nullptr));
  ASSERT_TRUE(w.CharactersUnsigned(4096));
  ASSERT_TRUE(w.EndElement(nullptr, u"Size", nullptr));
  // An element without content still gets a start and an end tag on one line, not the short form.
  ASSERT_TRUE(w.StartElement(nullptr, u"Empty", nullptr, nullptr));
  ASSERT_TRUE(w.EndElement(nullptr, u"Empty", nullptr));
  // Hardware held child elements, so its end tag stands on its own line with one tab; Name held
  // only text and closes on the same line.
  ASSERT_TRUE(w.EndElement(nullptr, u"Hardware", nullptr));
  // Comment text goes out unescaped, and without indentation although Unit is open.
  ASSERT_TRUE(w.Comment(u"a < b"));
  ASSERT_TRUE(w.EndElement(nullptr, u"Unit", nullptr));
  ASSERT_TRUE(w.EndDocument());
  EXPECT_EQ(Finish(),
            "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\r\n"
            "<Unit>\r\n"
            "\t<Name>A &amp; B</Name>\r\n"
            "\t<Hardware>\r\n"
            "\t\t<Size>4096</Size>\r\n"
            "\t\t<Empty></Empty>\r\n"
            "\t</Hardware>\r\n"
            "<!--a < b-->\r\n"
            "</Unit>\r\n");
}

TEST_F(Writer, NamespacesAttributesAndWhatIsLeftOpen) {
  // This encoding is declared as iso-8859-1, and no byte order mark precedes the declaration.
  XmlWriter& w = Begin(u"windows-1252");
  ASSERT_TRUE(w.StartDocument());
  XmlAttributes rootAttrs;
  // A null value is written as an empty one, ID="".
  rootAttrs.AddAttribute(nullptr, u"ID", nullptr, nullptr);
  // Quotes and angle brackets become named entities, and U+00E9 becomes the reference &#x00E9;.
  // The xmlns that binds the prefix follows the element's own attributes.
  rootAttrs.AddAttribute(nullptr, u"v", nullptr, u"\"x\" <\u00E9>");
  ASSERT_TRUE(w.StartElement(u"urn:g", u"Unit", u"g:Unit", &rootAttrs));
  ASSERT_TRUE(w.StartElement(u"urn:g", u"Map", u"g:Map", nullptr));  // bound above: no xmlns
  XmlAttributes attrs;
  attrs.AddAttribute(nullptr, u"n", nullptr, u"1");
  ASSERT_TRUE(w.StartElement(u"urn:k", u"Leaf", u"k:Leaf", &attrs));
  ASSERT_TRUE(w.EndDocument());  // closes Leaf, Map and Unit on the line
  EXPECT_EQ(Finish(),
            "<?xml version='1.0' encoding='iso-8859-1'?>\r\n"
            "<g:Unit ID=\"\" v=\"&quot;x&quot; &lt;&#x00E9;&gt;\" xmlns:g=\"urn:g\">\r\n"
            "\t<g:Map>\r\n"
            "\t\t<k:Leaf n=\"1\" xmlns:k=\"urn:k\"></k:Leaf></g:Map></g:Unit>");
}

TEST_F(Writer, AnEndTagOfNoOpenElementClosesEverything) {
  XmlWriter& w = Begin();
  ASSERT_TRUE(w.StartDocument());
  ASSERT_TRUE(w.StartElement(nullptr, u"a", nullptr, nullptr));
  ASSERT_TRUE(w.StartElement(nullptr, u"b", nullptr, nullptr));
  // The search for zz closes b and then a, still writes the end tag of zz, and returns false
  // because nothing is left open.
  EXPECT_FALSE(w.EndElement(nullptr, u"zz", nullptr)) << "no scope left";
  EXPECT_EQ(w.Depth(), 0u);
  EXPECT_FALSE(w.EndElement(nullptr, nullptr, nullptr));
  const std::string out = Finish();
  EXPECT_NE(out.find("<a>\r\n\t<b></b></a></zz>\r\n"), std::string::npos) << out;
}

TEST_F(Writer, NoStreamWritesNothingAndAFailedWriteReturnsFalse) {
  XmlWriterHost bare;
  EXPECT_FALSE(bare.Writer().StartDocument());
  EXPECT_FALSE(bare.Writer().StartElement(nullptr, u"a", nullptr, nullptr));
  EXPECT_FALSE(bare.Writer().Characters(u"x"));
  // A null stream is refused, and the host's Begin keeps failing afterwards.
  EXPECT_FALSE(bare.SetStream(nullptr));
  EXPECT_FALSE(bare.Begin());

  ce::fail_file_writes_from(1);
  XmlWriter& w = Begin();
  // The short declaration may only reach the buffer and succeed, so the loop then pushes up to 10
  // times 5000 characters until a real write happens and fails.
  bool sawFailure = !w.StartDocument();
  std::u16string big(5000, u'x');
  for (int i = 0; i < 10 && !sawFailure; ++i) sawFailure = !w.Characters(big.c_str());
  stream_.Close();
  EXPECT_TRUE(sawFailure) << "a full disk shows as a failed operation";

  // A document small enough to wait in the buffer fails at its close.
  CXmlFileStream small;
  ASSERT_TRUE(small.Open(u"\\small.xml", u"w"));
  XmlWriterHost host;
  host.SetStream(&small);
  // Write failures are still switched on here, yet this succeeds because nothing has gone to the
  // file; the close has to report the loss.
  EXPECT_TRUE(host.Writer().StartDocument());
  EXPECT_FALSE(small.Close());
  // The setting is not part of the fixture, so it is reset for the tests that follow.
  ce::fail_file_writes_from(0);
}

TEST_F(Writer, WrittenDocumentsReadBackThroughTheParserAndXmllint) {
  XmlWriter& w = Begin(u"UTF-16");
  ASSERT_TRUE(w.StartDocument());
  XmlAttributes attrs;
  attrs.AddAttribute(nullptr, u"ID", nullptr, u"133");
  ASSERT_TRUE(w.StartElement(nullptr, u"Application", nullptr, &attrs));
  ASSERT_TRUE(w.StartElement(nullptr, u"Path", nullptr, nullptr));
  ASSERT_TRUE(w.CharactersString(u"\\Windows\\Trekmoor <1> \u00E9t\u00E9"));
  ASSERT_TRUE(w.EndElement(nullptr, u"Path", nullptr));
  ASSERT_TRUE(w.EndElement(nullptr, u"Application", nullptr));
  ASSERT_TRUE(w.EndDocument());
  const std::string bytes = Finish();
  const auto r = shelltest::ParseBytes(bytes);
  ASSERT_TRUE(r.ok);
  // Application is event 2 and the text event 4, so event 3 is the start of Path: the line end and
  // tab between the two tags give no event.
  EXPECT_EQ(r.events[2], "start (null) Application (null) [(null)|ID|(null)=133]");
  EXPECT_EQ(r.events[4], "text \\Windows\\Trekmoor <1> \xC3\xA9t\xC3\xA9");
  // Placed last so that the parser checks have already run where the tool is absent and the rest
  // is skipped.
  if (std::system("command -v xmllint > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
  const std::string cmd = "xmllint --noout " + (root_.path() / "out.xml").string();
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
