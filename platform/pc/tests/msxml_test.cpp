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

TEST(XmlDocument, NamespacePrefixesPresenceTermsWritesAndSave) {
  const char gpx[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- kept -->
<gpx xmlns="urn:one" xmlns:x="urn:two" version="1.1">
  <rte><rtept lat="1" lon="2"/><rtept lat="3"/><x:rtept lat="5" lon="6"/></rte>
  <x:rte><rtept lat="7" lon="8"/></x:rte>
</gpx>)";
  ce::XmlDocument doc;
  ASSERT_TRUE(doc.LoadXml(gpx));
  ce::XmlNode* root = doc.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->NamespaceURI(), u"urn:one");
  // Before any selection namespaces a prefix is part of the name.
  EXPECT_EQ(root->SelectNodes(u"x:rte").size(), 1u);
  ASSERT_TRUE(doc.SetSelectionNamespaces(u"xmlns:g='urn:one' xmlns:y=\"urn:two\""));
  auto points = root->SelectNodes(u"g:rte/g:rtept[@lat and @lon]");
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(*points[0]->Attribute(u"lat"), u"1");
  EXPECT_EQ(root->SelectNodes(u"g:rte/*[@lat]").size(), 3u);
  EXPECT_EQ(root->SelectNodes(u"g:rte/y:rtept[@lat='5' and @lon]").size(), 1u);
  EXPECT_EQ(root->SelectNodes(u"y:rte/g:rtept").size(), 1u);
  EXPECT_EQ(root->SelectNodes(u"g:rte/g:rtept[@lat or @lon]").size(), 0u) << "only and";
  EXPECT_FALSE(doc.SetSelectionNamespaces(u"g='urn:one'"));

  points[0]->SetAttribute(u"lat", u"a<b&\"c\"");
  points[0]->SetAttribute(u"ele", u"9");
  const std::string saved = doc.Xml();
  EXPECT_TRUE(saved.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- kept -->"))
      << saved;
  ce::XmlDocument again;
  ASSERT_TRUE(again.LoadXml(saved));
  ce::XmlNode* first = again.Root()->SelectSingleNode(u"rte/rtept");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first->Attribute(u"lat"), u"a<b&\"c\"");
  EXPECT_EQ(*first->Attribute(u"ele"), u"9");
  EXPECT_EQ(again.Xml(), saved) << "a saved document reads back to the same text";
}
