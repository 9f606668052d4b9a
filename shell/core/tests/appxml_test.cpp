// The unit description's applications and the start-up list, read from
// device files by the shell's parser.
#include "shell/appxml.h"

#include <gtest/gtest.h>

#include <ce/utf.h>

#include "shell/unitinfo.h"
#include "shellfixture.h"

namespace {

std::string U8(const std::u16string& t) { return ce::to_utf8(t.c_str()); }

const char* const kUnit =
    "<?xml version=\"1.0\"?>\r\n<TolvanexGPS>\r\n"
    "\t<ModelName>Ranger 300</ModelName><ModelNumber>4006</ModelNumber><ID>7</ID>"
    "<USVersion>0</USVersion>\r\n"
    "\t<Application ID=\"133\"><FileName>Trekmoor.exe</FileName><Path>\\Trekmoor</Path>"
    "<Bitmap>nav.bmp</Bitmap><Description>Navigation</Description>"
    "<Dependency><Application>134</Application><Application>7</Application></Dependency>"
    "<Mode Name=\"Day\"><Parameter Name=\"a\" Value=\"1\"/><Parameter Name=\"b\" "
    "Value=\"2\"/></Mode>"
    "<Startup><Mode>Auto</Mode></Startup><Instance>2</Instance>"
    "<Resource><GPS>1</GPS></Resource><Unknown>x</Unknown></Application>\r\n"
    "\t<Application ID=\"134\"><FileName>Sonapix.exe</FileName><Path>\\Sonapix</Path>"
    "</Application>\r\n"
    "\t<Application><FileName>NoId.exe</FileName></Application>\r\n"
    "</TolvanexGPS>\r\n";

class AppDocuments : public shelltest::ShellRoot {
 protected:
  bool ReadUnit(const std::string& text) {
    Put("Windows/Unit.xml", text);
    CUnitXmlHandler reader(manager_, &unit_);
    return ReadShellDocument(u"\\Windows\\Unit.xml", reader);
  }
  std::vector<uint32_t> Start(const std::string& text) {
    Put("Windows/Hubdeck/Startup.xml", text);
    std::vector<uint32_t> started;
    CStartupXmlHandler reader(manager_, [&](uint32_t id) { started.push_back(id); });
    ReadShellDocument(u"\\Windows\\Hubdeck\\Startup.xml", reader);
    return started;
  }

  CAppProcessManager manager_;
  UnitInfo unit_{UnitPlatform{}};
};

TEST_F(AppDocuments, UnitApplicationsBecomeDescriptors) {
  EXPECT_TRUE(ReadUnit(kUnit));
  ASSERT_EQ(manager_.DescriptorCount(), 3u);
  const ApplicationRecord* nav = manager_.FindById(133);
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(U8(nav->fileName), "Trekmoor.exe");
  EXPECT_EQ(U8(nav->path), "\\Trekmoor");
  EXPECT_EQ(U8(nav->bitmap), "nav.bmp");
  EXPECT_EQ(U8(nav->description), "Navigation");
  EXPECT_EQ(nav->dependencies, (std::vector<uint32_t>{134, 7}));
  ASSERT_EQ(nav->modes.size(), 1u);
  EXPECT_EQ(U8(nav->modes[0].name), "Day");
  std::vector<std::string> params;
  for (const auto& p : nav->modes[0].parameters) params.push_back(U8(p.name + u"=" + p.value));
  EXPECT_EQ(params, (std::vector<std::string>{"a=1", "b=2"})) << "in document order";
  EXPECT_EQ(U8(nav->startupMode), "Auto") << "the Startup element's last text";
  EXPECT_EQ(nav->instances, 2);
  EXPECT_EQ(nav->gpsResource, 1);
  EXPECT_FALSE(nav->parameters);

  const ApplicationRecord* media = manager_.FindDescriptorByName(u"Sonapix.exe");
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->id, 134u);
  EXPECT_EQ(media->instances, 1) << "no Instance: one";
  EXPECT_EQ(manager_.DescriptorAt(2)->id, 0u) << "no ID attribute: id 0";
  EXPECT_EQ(manager_.DescriptorAt(3), nullptr);
  EXPECT_EQ(manager_.FindDescriptorByName(u"trekmoor.exe"), nullptr) << "names match exactly";

  EXPECT_EQ(U8(*unit_.modelName_), "Ranger 300");
  EXPECT_EQ(U8(*unit_.modelNumber_), "4006");
  EXPECT_EQ(U8(*unit_.unitId_), "7");
  EXPECT_EQ(unit_.usVersion_, 0);
}

TEST_F(AppDocuments, AnotherRootReadsNothing) {
  EXPECT_FALSE(
      ReadUnit("<Unit><Application ID=\"133\"><FileName>T.exe</FileName>"
               "</Application></Unit>"));
  EXPECT_EQ(manager_.DescriptorCount(), 0u);
  CUnitXmlHandler reader(manager_, nullptr);
  EXPECT_FALSE(ReadShellDocument(u"\\Windows\\Missing.xml", reader));
}

TEST_F(AppDocuments, StartupListStartsDirectChildrenWithAnId) {
  ReadUnit(kUnit);
  const auto started = Start(
      "<Shell><Application ID=\"133\" Parameters=\"/Demo\"/><Application ID=\"0\"/>"
      "<Application/><Group><Application ID=\"134\"/></Group>"
      "<Application ID=\"999\" Parameters=\"x\"/><Application ID=\"134\"/></Shell>");
  EXPECT_EQ(started, (std::vector<uint32_t>{133, 999, 134}))
      << "id 0, no id and nested elements are skipped; unknown ids still go to the slots";
  EXPECT_EQ(U8(*manager_.FindById(133)->parameters), "/Demo");
  EXPECT_FALSE(manager_.FindById(134)->parameters) << "no Parameters attribute: unchanged";

  manager_.FindById(133)->parameters = u"/ClearMemory";
  Start("<Shell><Application ID=\"133\"/></Shell>");
  EXPECT_EQ(U8(*manager_.FindById(133)->parameters), "/ClearMemory")
      << "kept without the attribute";
  EXPECT_TRUE(Start("<Startup><Application ID=\"133\"/></Startup>").empty()) << "wrong root";
}

}  // namespace
