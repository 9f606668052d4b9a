// Device settings from the defaults and "\HDD\App\RlxSettings.ini", and the
// attribute sentences.
#include <ce/sysinfo.h>

#include <cstdlib>
#include <string>

#include "devroot.h"
#include "server.h"

namespace {

std::u16string Setting(const farhand::DeviceSettings& s, farhand::SettingKey k) {
  return std::u16string(s.Get(k));
}

TEST(DeviceSettingsTest, FileOverridesOnlyTheKeysItHas) {
  struct Case {
    const char* ini;  // null: no file
    farhand::SettingKey key;
    std::u16string expected;
  } cases[] = {
      {nullptr, farhand::kMapBasePath, u"\\HDD\\MAP_DATA"},
      {nullptr, farhand::kUdsSchemaName, u"uds.bin"},
      {"[map]\nBasemapPath = \\SD\\Maps ; comment\n", farhand::kMapBasePath, u"\\SD\\Maps"},
      {"[map]\nBasemapPath = \\SD\\Maps\n", farhand::kMapDetailPath, u"\\SDMMC\\MAP_DATA"},
      {"[UDS]\nVolumeName=a.uds\nVolumeName=\"b.uds\"\n", farhand::kUdsVolumeName, u"b.uds"},
      {"ShemaName=x.bin\n[UDS]\n", farhand::kUdsSchemaName, u"uds.bin"},
      {"[uds]\nshemaname='y.bin'\n", farhand::kUdsSchemaName, u"y.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "(no file)");
    auto root = farhandtest::FreshRoot("settings_");
    ce::set_device_root(root.string());
    if (c.ini) farhandtest::WriteFile(root / "HDD" / "App" / "RlxSettings.ini", c.ini);
    farhand::DeviceSettings s;
    s.Load();
    EXPECT_EQ(c.expected, Setting(s, c.key));
    std::filesystem::remove_all(root);
  }
}

TEST(AttributeSentenceTest, AnswersTheBitsThatHold) {
  struct Case {
    const char16_t* password;  // the device password, null when none is set
    std::string sentence;
    std::string answer;
  } cases[] = {
      {nullptr, "$POVLN,GET,DEVICE,ATTRIBUTES,1\r\n", "$POVLN,DEVICE,ATTRIBUTES,1\r\n"},
      {nullptr, "$POVLN,GET,DEVICE,ATTRIBUTES,1,x\r\n", "$POVLN,DEVICE,ATTRIBUTES,1\r\n"},
      {nullptr, "$POVLN,GET,DEVICE,ATTRIBUTES,6,wrong\r\n", "$POVLN,DEVICE,ATTRIBUTES,0\r\n"},
      {u"s3cret", "$POVLN,GET,DEVICE,ATTRIBUTES,7,s3cret\r\n", "$POVLN,DEVICE,ATTRIBUTES,7\r\n"},
      {u"s3cret", "$POVLN,GET,DEVICE,ATTRIBUTES,6,wrong\r\n", "$POVLN,DEVICE,ATTRIBUTES,2\r\n"},
      {u"s3cret", "$POVLN,GET,DEVICE,ATTRIBUTES,4\r\n", "$POVLN,DEVICE,ATTRIBUTES,0\r\n"},
      {nullptr, "$GPGGA,hello\r\n", "$POVN,ACK\r\n"},
      {nullptr, "$POVLN,GET,DEVICE,ATTRIBUTES,1," + std::string(400, 'p') + "\r\n",
       "$POVLN,DEVICE,ATTRIBUTES,1\r\n"},
  };
  auto root = farhandtest::FreshRoot("attributes_");
  ce::set_device_root(root.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    std::filesystem::remove(root / "Windows" / "Password.dat");
    if (c.password) {
      ASSERT_TRUE(SetPassword(nullptr, const_cast<LPWSTR>(c.password)));
    }
    bool checked = false, given = false;
    EXPECT_EQ(c.answer,
              farhand::AnswerSentence(c.sentence.data(), static_cast<DWORD>(c.sentence.size()),
                                      &checked, &given));
    // Only a sentence that asked for the check says whether it was given.
    EXPECT_EQ(checked, c.sentence.find("ATTRIBUTES,7") != std::string::npos ||
                           c.sentence.find("ATTRIBUTES,6") != std::string::npos ||
                           c.sentence.find("ATTRIBUTES,4") != std::string::npos);
    EXPECT_EQ(given, c.answer == "$POVLN,DEVICE,ATTRIBUTES,7\r\n");
  }
  std::filesystem::remove_all(root);
}

// The given text is read up to 259 bytes: a password of that length is
// given by its text, and a longer text is no password, not even where its
// first 259 bytes are the device's.
TEST(AttributeSentenceTest, APasswordOfTheLongestLengthAndALongerText) {
  auto root = farhandtest::FreshRoot("attributes_long_");
  ce::set_device_root(root.string());
  const std::string longest(259, 'q');
  std::u16string wide(longest.begin(), longest.end());
  ASSERT_TRUE(SetPassword(nullptr, wide.data()));
  struct Case {
    std::string text;
    bool given;
  } cases[] = {{longest, true}, {longest + "q", false}, {longest.substr(1), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    const std::string sentence = "$POVLN,GET,DEVICE,ATTRIBUTES,6," + c.text + "\r\n";
    bool checked = false, given = !c.given;
    EXPECT_EQ(c.given ? "$POVLN,DEVICE,ATTRIBUTES,6\r\n" : "$POVLN,DEVICE,ATTRIBUTES,2\r\n",
              farhand::AnswerSentence(sentence.data(), static_cast<DWORD>(sentence.size()),
                                      &checked, &given));
    EXPECT_TRUE(checked);
    EXPECT_EQ(c.given, given);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
