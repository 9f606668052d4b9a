// "Unit.xml" read and written back: the whole document byte for byte with
// the live figures and a map image's description, what the reader keeps
// and drops, version texts, and a write that fails.
#include "shell/unitdocument.h"

#include <gtest/gtest.h>

#include <ce/files.h>
#include <ce/utf.h>

#include <cstdlib>

#include "shell/xmlparser.h"
#include "shell/xmlwriter.h"
#include "shellfixture.h"

namespace {

// Sends unit documents through the real parser and writer, using files under the device root.
// CUnitDescription is the parser's content handler while reading and produces the elements itself
// when writing, where the live facts passed in take the place of some figures it read. The tests
// compare the written bytes, look at the fields kept after a read, and replace the version lookup
// with a function of their own. Reading fills the object passed in, so each document starts from a
// new one.
class UnitDocument : public shelltest::ShellRoot {
 protected:
  // Puts the text in the device root first, because the parser takes a stream opened by device
  // path. The result is the parser's own verdict.
  bool Read(const std::string& xml, CUnitDescription& doc) {
    Put("Windows/Unit.xml", xml);
    CXmlFileStream in;
    EXPECT_TRUE(in.Open(u"\\Windows\\Unit.xml", u"r"));
    XmlParser parser;
    parser.SetContentHandler(&doc);
    return parser.Parse(&in);
  }
  // The encoding is set before the file is opened, and the host gets its stream before its writer
  // is used.
  bool Write(CUnitDescription& doc, const UnitLiveFacts& facts) {
    CXmlFileStream out;
    out.SetEncoding(u"UTF-8");
    EXPECT_TRUE(out.Open(u"\\Windows\\UnitOut.xml", u"w"));
    XmlWriterHost host;
    host.SetStream(&out);
    const bool written = doc.Write(&host.Writer(), facts);
    // Close stands on the left so that it runs even when the writing failed, and a failure that
    // shows up at closing also makes the result false.
    return out.Close() && written;
  }
};

// Ends each line with CR LF, the last one too, which is how the writer ends its lines.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

TEST_F(UnitDocument, ReadAndWrittenBackWithLiveFiguresAndTheMapsDescription) {
  // A map image whose description replaces region and version; build and
  // vendor are not in it and stay.
  std::string image = Le32(1) + Le32(0);
  // A name field of 16 bytes, padded with zeros: "cvg_map" fills bytes 0 to 6, bytes 7 and 8 stay
  // zero, and "vsf" fills 9 to 11.
  std::string name(16, '\0');
  name.replace(0, 7, "cvg_map");
  name.replace(9, 3, "vsf");
  const std::string vsf = "VERSION=2.1\r\nREGION_ID = EU WEST\r\n";
  // 32 is where the text starts: two numbers of 4 bytes, the name of 16, then this offset and the
  // length at 4 each. A longer header would need a new offset.
  image += name + Le32(32) + Le32(static_cast<uint32_t>(vsf.size())) + vsf;
  // The place must match the Path and FileName of the Data element below, or the image is not the
  // one described there.
  Put("HDD/maps/eu.img", image);

  CUnitDescription doc;
  // The input differs from the expected output on purpose: 9999 as model number, 007 as ID, a
  // serial number of 123, no Capabilities, elements in other places, and an application without an
  // ID attribute.
  ASSERT_TRUE(Read(
      Lines({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<TolvanexGPS>",
             "\t<ModelName>Ranger 300</ModelName>", "\t<ModelNumber>9999</ModelNumber>",
             "\t<ID>007</ID>", "\t<SerialNumber>123</SerialNumber>", "\t<USVersion>0</USVersion>",
             "\t<Hardware><CodeFlashSize>32</CodeFlashSize><SDCardSize>1024</SDCardSize>"
             "<CFcardSize>0</CFcardSize><PowerStatus>AC</PowerStatus></Hardware>",
             "\t<Major>99</Major><Extra>dropped</Extra>",
             "\t<FirmwarePackage><Version><Major>2</Major><Minor>10</Minor>"
             "<Internal>3</Internal><Build>456</Build></Version></FirmwarePackage>",
             "\t<Application ID=\"133\"><FileName>Trekmoor.exe</FileName>"
             "<Description>Navigation</Description><Path>\\Trekmoor</Path>"
             "<Bitmap>nav.bmp</Bitmap><Version><Major>1</Major><Minor>5</Minor>"
             "<Internal>0</Internal><Build>77</Build></Version></Application>",
             "\t<Application NoId=\"1\"><FileName>Lost.exe</FileName></Application>",
             "\t<Application ID=\"133\"><FileName>Again.exe</FileName></Application>",
             "\t<Data ID=\"1\"><FileName>eu.img</FileName><Path>\\HDD\\maps</Path>"
             "<Region>XX</Region><Vendor>V</Vendor><MapVersion>1.0</MapVersion>"
             "<Build>1</Build></Data>",
             "</TolvanexGPS>"}),
      doc));
  ASSERT_EQ(doc.applications_.size(), 2u) << "two with one ID kept; none without";
  // The stray 99 comes before the firmware's 2 in the text, so the reader must go by the enclosing
  // element and not by the tag name alone.
  EXPECT_EQ(doc.major_, u"2") << "a Major outside the firmware version is not taken";

  // After the serial number come the sizes written as NandFlashSize, ProgramRAMSize and HDDSize.
  // The twelve digits are written with a thirteenth added, and the 123 from the document is not
  // used.
  UnitLiveFacts facts{u"400638133393", 1900, 52, 3800};
  ASSERT_TRUE(Write(doc, facts));
  // The order and the tabs are the writer's own. ID 007 comes out as 7, the application's
  // Description is left out, and the missing Capabilities appear with True. The second application
  // had no version or path, so it gets zeros and empty elements. "EU WEST" in the image gives the
  // region EU, its first word.
  const std::string expected =
      "\xEF\xBB\xBF" + Lines({"<?xml version='1.0' encoding='UTF-8'?>",
                              "<TolvanexGPS>",
                              "\t<ModelName>Ranger 300</ModelName>",
                              "\t<ModelNumber>4006</ModelNumber>",
                              "\t<ID>7</ID>",
                              "\t<SerialNumber>4006381333931</SerialNumber>",
                              "\t<USVersion>0</USVersion>",
                              "\t<Hardware>",
                              "\t\t<CodeFlashSize>32</CodeFlashSize>",
                              "\t\t<NandFlashSize>1900</NandFlashSize>",
                              "\t\t<ProgramRAMSize>52</ProgramRAMSize>",
                              "\t\t<HDDSize>3800</HDDSize>",
                              "\t\t<SDCardSize>1024</SDCardSize>",
                              "\t\t<CFcardSize>0</CFcardSize>",
                              "\t\t<PowerStatus>AC</PowerStatus>",
                              "\t</Hardware>",
                              "\t<Capabilities>",
                              "\t\t<AllowDeleteBM>True</AllowDeleteBM>",
                              "\t</Capabilities>",
                              "\t<FirmwarePackage>",
                              "\t\t<Version>",
                              "\t\t\t<Major>2</Major>",
                              "\t\t\t<Minor>10</Minor>",
                              "\t\t\t<Internal>3</Internal>",
                              "\t\t\t<Build>456</Build>",
                              "\t\t</Version>",
                              "\t</FirmwarePackage>",
                              "\t<Application ID=\"133\">",
                              "\t\t<FileName>Trekmoor.exe</FileName>",
                              "\t\t<Path>\\Trekmoor</Path>",
                              "\t\t<Bitmap>nav.bmp</Bitmap>",
                              "\t\t<Version>",
                              "\t\t\t<Major>1</Major>",
                              "\t\t\t<Minor>5</Minor>",
                              "\t\t\t<Internal>0</Internal>",
                              "\t\t\t<Build>77</Build>",
                              "\t\t</Version>",
                              "\t</Application>",
                              "\t<Application ID=\"133\">",
                              "\t\t<FileName>Again.exe</FileName>",
                              "\t\t<Path></Path>",
                              "\t\t<Bitmap></Bitmap>",
                              "\t\t<Version>",
                              "\t\t\t<Major>0</Major>",
                              "\t\t\t<Minor>0</Minor>",
                              "\t\t\t<Internal>0</Internal>",
                              "\t\t\t<Build>0</Build>",
                              "\t\t</Version>",
                              "\t</Application>",
                              "\t<Data ID=\"1\">",
                              "\t\t<FileName>eu.img</FileName>",
                              "\t\t<Path>\\HDD\\maps</Path>",
                              "\t\t<Region>EU</Region>",
                              "\t\t<Vendor>V</Vendor>",
                              "\t\t<MapVersion>2.1</MapVersion>",
                              "\t\t<Build>1</Build>",
                              "\t</Data>",
                              "</TolvanexGPS>"});
  EXPECT_EQ(Take("Windows/UnitOut.xml"), expected);
  if (std::system("command -v xmllint > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
  // The tool runs on the host, so it gets the host path. With --noout it prints no document, and
  // its exit status tells whether the XML is well formed.
  const std::string cmd = "xmllint --noout " + Host("Windows/UnitOut.xml").string();
  EXPECT_EQ(std::system(cmd.c_str()), 0);

  // Read back, the written document gives the same document again.
  CUnitDescription again;
  // This also shows that the reader accepts the byte order mark. The serial number comes from the
  // facts again, so no further digit is added to the thirteen just read.
  ASSERT_TRUE(Read(Take("Windows/UnitOut.xml"), again));
  ASSERT_TRUE(Write(again, facts));
  EXPECT_EQ(Take("Windows/UnitOut.xml"), expected);
}

TEST_F(UnitDocument, CapabilityWordsAndFirmwareContext) {
  // A missing element means True, and "true" is kept as it was spelled. Other spellings are not
  // folded: "TRUE" becomes False just like "no".
  const struct {
    const char* body;
    const char* allow;
  } cases[] = {{"", "True"},
               {"<AllowDeleteBM>true</AllowDeleteBM>", "true"},
               {"<AllowDeleteBM>TRUE</AllowDeleteBM>", "False"},
               {"<AllowDeleteBM>no</AllowDeleteBM>", "False"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    CUnitDescription doc;
    ASSERT_TRUE(
        Read(std::string("<TolvanexGPS><Capabilities>") + c.body + "</Capabilities></TolvanexGPS>",
             doc));
    EXPECT_EQ(ce::to_utf8(doc.allowDeleteBM_.c_str()), c.allow);
  }
  // After an application's Version the reader is in the firmware context:
  // its later children are dropped.
  CUnitDescription doc;
  ASSERT_TRUE(
      Read("<TolvanexGPS><Application ID=\"5\"><Version><Major>4</Major></Version>"
           "<Bitmap>late.bmp</Bitmap></Application></TolvanexGPS>",
           doc));
  // ASSERT and not EXPECT, because the next lines index the first application.
  ASSERT_EQ(doc.applications_.size(), 1u);
  EXPECT_EQ(doc.applications_[0]->major_, 4u);
  EXPECT_TRUE(doc.applications_[0]->bitmap_.empty());
}

TEST_F(UnitDocument, VersionTextsOfTheApplicationFiles) {
  CUnitDescription doc;
  // One path ends in a backslash and the others do not; all must be joined to the file name with
  // exactly one.
  ASSERT_TRUE(
      Read("<TolvanexGPS><Application ID=\"1\"><FileName>a.exe</FileName>"
           "<Path>\\Apps\\</Path></Application><Application ID=\"2\">"
           "<FileName>b.exe</FileName><Path>\\Apps</Path><Version><Major>9</Major>"
           "<Minor>9</Minor></Version></Application><Application ID=\"3\">"
           "<FileName>c.exe</FileName><Path>\\Apps</Path><Version><Major>6</Major>"
           "<Minor>6</Minor></Version></Application></TolvanexGPS>",
           doc));
  std::vector<std::u16string> asked;
  // The function is asked once per application, in document order, with the full path. It fills in
  // v, and its result tells whether v is to be used.
  doc.RefreshVersions([&](const std::u16string& path, UnitVersionInfo& v) {
    asked.push_back(path);
    // Major and minor are the first two numbers of the version text, 3 and 10. The build is the 42
    // of the separate field, not a number from that text.
    if (path == u"\\Apps\\a.exe") v = {u"Navigation", u"3,10,0,1", u"42"};
    // With a single number the major becomes 2, and the minor must drop to 0 instead of keeping
    // the 9 from the document.
    if (path == u"\\Apps\\b.exe") v = {u"", u"2", u""};
    return path != u"\\Apps\\c.exe";  // no resource: unchanged
  });
  EXPECT_EQ(asked,
            (std::vector<std::u16string>{u"\\Apps\\a.exe", u"\\Apps\\b.exe", u"\\Apps\\c.exe"}));
  const auto& a = *doc.applications_[0];
  EXPECT_EQ(a.description_, u"Navigation");
  EXPECT_EQ(a.major_, 3u);
  EXPECT_EQ(a.minor_, 10u);
  EXPECT_EQ(a.build_, 42u);
  EXPECT_EQ(doc.applications_[1]->major_, 2u);
  EXPECT_EQ(doc.applications_[1]->minor_, 0u) << "one number: the minor starts at 0";
  // The function answered false for c.exe, so the 6 read from the document stays.
  EXPECT_EQ(doc.applications_[2]->major_, 6u);
}

TEST_F(UnitDocument, AWriteThatFailsReportsIt) {
  CUnitDescription doc;
  ASSERT_TRUE(Read("<TolvanexGPS><ModelName>x</ModelName></TolvanexGPS>", doc));
  // A missing writer is reported as a failed write, with no stream involved.
  EXPECT_FALSE(doc.Write(nullptr, {}));
  // From here on file writes fail, while the open in the helper must still succeed. The failure
  // may show in the document's writing or in Close, and the helper reports both.
  ce::fail_file_writes_from(1);
  const bool written = Write(doc, {});
  // The setting belongs to no object of this test, so it is taken back right after the write,
  // before the result is checked.
  ce::fail_file_writes_from(0);
  EXPECT_FALSE(written);
}

}  // namespace
