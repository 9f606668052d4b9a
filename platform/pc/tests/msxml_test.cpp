// The settings DOM: parsing (entities, comments, CDATA, malformed input)
// and the path subset with quoted attribute predicates.
#include <ce/msxml.h>
#include <gtest/gtest.h>

namespace {

const char kSettings[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- device entries -->
<devices>
  <device>
    <device-id><id model="0A1F">Model &amp; co</id></device-id>
    <uppExtention ID="{11223344-5566-7788-0102-030405060708}">
      <module path="ext" name="Ext.dll"/>
      <maxPacketSize>4096</maxPacketSize>
    </uppExtention>
    <module path="bin" name="One.exe" isLaunch="TRUE" commandLine="-a"/>
    <module path="bin" name="Two.dll"/>
  </device>
  <device>
    <device-id><id model='0000'><![CDATA[fallback <any>]]></id></device-id>
  </device>
</devices>
)";

}  // namespace

TEST(XmlDocument, PathsAndQuotedPredicatesFindTheirNodes) {
  ce::XmlDocument doc;
  ASSERT_TRUE(doc.LoadXml(kSettings));
  ce::XmlNode* d = doc.Document();
  ce::XmlNode* id = d->SelectSingleNode(u"devices/device/device-id/id[@model='0A1F']");
  ASSERT_NE(nullptr, id);
  EXPECT_EQ(u"Model & co", id->Text());
  EXPECT_TRUE(id->HasText());
  ce::XmlNode* device = id->Parent()->Parent();
  EXPECT_EQ(u"device", device->Name());
  ce::XmlNode* ext = device->SelectSingleNode(u"uppExtention");
  ASSERT_NE(nullptr, ext);
  EXPECT_EQ(u"{11223344-5566-7788-0102-030405060708}", *ext->Attribute(u"ID"));
  EXPECT_EQ(u"4096", ext->SelectSingleNode(u"maxPacketSize")->Text());
  auto modules = device->SelectNodes(u"module");
  ASSERT_EQ(2u, modules.size());
  EXPECT_EQ(u"One.exe", *modules[0]->Attribute(u"name"));
  EXPECT_EQ(nullptr, modules[1]->Attribute(u"isLaunch"));

  EXPECT_EQ(u"fallback <any>",
            d->SelectSingleNode(u"devices/device/device-id/id[@model=\"0000\"]")->Text());
  EXPECT_EQ(nullptr, d->SelectSingleNode(u"devices/device/device-id/id[@model='0a1f']"))
      << "attribute text compares exactly";
  EXPECT_EQ(2u, d->SelectNodes(u"//id").size());
  EXPECT_EQ(3u, ext->SelectNodes(u"//module").size());
  EXPECT_EQ(u"devices", ext->SelectSingleNode(u"../..")->Name());
  // Outside the subset: nothing.
  EXPECT_EQ(nullptr, d->SelectSingleNode(u"devices/device/device-id/id[@model=0A1F]"));
  EXPECT_EQ(nullptr, d->SelectSingleNode(u"devices/"));
  EXPECT_EQ(nullptr, d->SelectSingleNode(u""));
}

TEST(XmlDocument, RefusesWhatIsNotWellFormed) {
  const char* bad[] = {
      "",
      "<a>",
      "<a></b>",
      "<a><b></a></b>",
      "<a x='1' x='2'/>",
      "<a x=1/>",
      "<a>&unknown;</a>",
      "<a>&#0;</a>",
      "<a/><b/>",
      "text<a/>",
      "<a><!-- open</a>",
      "<1a/>",
  };
  for (const char* t : bad) {
    ce::XmlDocument doc;
    EXPECT_FALSE(doc.LoadXml(t)) << t;
  }
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<a>";
  for (int i = 0; i < 200; ++i) deep += "</a>";
  ce::XmlDocument doc;
  EXPECT_FALSE(doc.LoadXml(deep)) << "nesting is bounded";
  EXPECT_TRUE(doc.LoadXml("<a>&#x41;&#66;&lt;&apos;&quot;&gt;</a>"));
  EXPECT_EQ(u"AB<'\">", doc.Document()->SelectSingleNode(u"a")->Text());
}
