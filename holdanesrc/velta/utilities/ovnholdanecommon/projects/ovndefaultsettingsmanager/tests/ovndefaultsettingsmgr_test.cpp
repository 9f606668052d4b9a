// Default settings: defaults files named in the ini file, else the built-in
// table, answered byte for byte.
#include <gtest/gtest.h>
#include <ce/bytes.h>

#include <fstream>
#include <string>

#include "ovndefaultsettingsmgr.h"
#include "ovntest/sstestfile.h"

namespace {

// Checks the lookup order, the exact bytes of built-in answers and the failure paths of start-up,
// against real files under a test device root. The fixture writes an ini file, loads it and hands
// it to Init; the tests then compare blobs through this helper, which copies a value out and turns
// a null blob or null value into an empty vector. The copy matters because the manager reuses one
// blob for its built-in answers.
std::vector<uint8_t> Bytes(const ovnDataBlob* v) {
  if (v == nullptr || v->m_pValue == nullptr) return {};
  return std::vector<uint8_t>(v->m_pValue, v->m_pValue + v->m_nLength);
}

class DefaultSettings : public ::testing::Test {
 protected:
  // Loads an ini file with the two keys.
  int32_t InitWith(const std::string& defaultFile, const std::string& customFile) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load reads it.
    std::ofstream(root.Host("HDD/WinCE.ini")) << "[SAVEDSETTINGS]\nDefaultFile=" << defaultFile
                                              << "\nCustomDefFile=" << customFile << "\n";
    ini = std::make_unique<ovnCIniFile>(u"\\HDD\\WinCE.ini");
    EXPECT_EQ(0, ini->Load());
    return mgr.Init(ini.get());
  }
  // Declared first so that it is built before, and destroyed after, the ini file and the manager
  // that work under it.
  sstest::DeviceRoot root;
  std::unique_ptr<ovnCIniFile> ini;
  ovnCDefaultSettingsMgr mgr;
};

// Both keys are empty, so Init succeeds without opening a file and each lookup falls through to
// the built-in values.
TEST_F(DefaultSettings, BuiltInTableAnswersWhenNoDefaultsFileIsConfigured) {
  ASSERT_EQ(0, InitWith("", ""));
  EXPECT_TRUE(root.Logged("DefaultSettingsMgr: Path to default settings file is not specified"));
  struct Case {
    const char* legend;
    uint32_t id;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"integer 100", 0x0D000500, {0x64, 0, 0, 0}},
      {"integer -8", 0x0D000007, {0xF8, 0xFF, 0xFF, 0xFF}},
      {"integer 2", 0x0D002000, {2, 0, 0, 0}},
      {"empty value", 0x0D002001, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnDataBlob* v = nullptr;
    ASSERT_EQ(0, mgr.GetDefault(c.id, &v));
    EXPECT_EQ(c.id, v->m_ID);
    EXPECT_EQ(0, v->m_nAttribute);
    EXPECT_EQ(c.expected, Bytes(v));
  }
  ovnDataBlob* v = nullptr;
  // A number outside the built-in values fails, unlike the empty value above, which succeeds with
  // no bytes.
  EXPECT_EQ(-1, mgr.GetDefault(0x0D000001, &v));
  EXPECT_EQ(-1, mgr.GetDefault(0x0D000500, nullptr));
}

TEST_F(DefaultSettings, BuiltInRecordsHaveTheirSerialForms) {
  ASSERT_EQ(0, InitWith("", ""));
  ovnDataBlob* v = nullptr;
  ASSERT_EQ(0, mgr.GetDefault(0x0D00004A, &v));
  const auto position = Bytes(v);
  ASSERT_EQ(38u, position.size());
  EXPECT_EQ((std::vector<uint8_t>{0x78, 0x62, 0xD6, 0x8B, 0xA1, 0x10, 0x42, 0x40}),
            std::vector<uint8_t>(position.begin(), position.begin() + 8));  // latitude first
  ovnCSerialStream s(0);
  // Reads the copied bytes back through the record's own Deserialize, so both directions must
  // agree on the field order.
  s.Attach(const_cast<uint8_t*>(position.data()), 38, 0);
  ovnSavedPositionData_t p;
  ASSERT_EQ(0, p.Deserialize(s));
  EXPECT_DOUBLE_EQ(-115.16396, p.m_dLongitude);

  ASSERT_EQ(0, mgr.GetDefault(0x0D005001, &v));
  const auto setting = Bytes(v);
  ASSERT_EQ(33u, setting.size());
  const auto u32 = [&setting](size_t at) { return ce::get_le32(setting.data() + at); };
  // The second 300000, at index 7, is absent, which puts the 3 at offset 28 and the single byte at
  // offset 32.
  const uint32_t expected[] = {125, 0, 0, 31745, 10000, 10000, 300000, 3};  // field 8 left out
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(expected[i], u32(4 * i)) << "field at " << 4 * i;
  EXPECT_EQ(0, setting[32]);
}

// Number 0x0D000200 is in both files and the custom 9 beats the 2; 0x0D000100 is only in the
// defaults file, whose 1 replaces the built-in 0.
TEST_F(DefaultSettings, CustomFileWinsAndDefaultsFileHidesBuiltIns) {
  sstest::WriteFile(root.Host("HDD/D.DEF"),
                    sstest::Cat({sstest::Record(0, 0x0D000100, {1, 0, 0, 0}),
                                 sstest::Record(0, 0x0D000200, {2, 0, 0, 0})}));
  sstest::WriteFile(root.Host("HDD/C.DEF"), sstest::Record(0, 0x0D000200, {9, 0, 0, 0}));
  ASSERT_EQ(0, InitWith("\\HDD\\D.DEF", "\\HDD\\C.DEF"));
  EXPECT_TRUE(mgr.IsInitialised());
  ovnDataBlob* v = nullptr;
  ASSERT_EQ(0, mgr.GetDefault(0x0D000200, &v));
  EXPECT_EQ((std::vector<uint8_t>{9, 0, 0, 0}), Bytes(v));
  ASSERT_EQ(0, mgr.GetDefault(0x0D000100, &v));
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0}), Bytes(v));
  EXPECT_EQ(-1, mgr.GetDefault(0x0D000500, &v));  // in the built-in table, but a file is configured
}

// The ini reader keeps at most 254 characters of a value, so the 260-character
// path limit cannot be reached from an ini file.
TEST_F(DefaultSettings, InitFailures) {
  struct Case {
    const char* legend;
    std::string defaults;
    std::string custom;
    const char* message;
  } cases[] = {
      {"missing defaults file", "\\HDD\\NONE.DEF", "",
       "DefaultSettingsMgr: Default settings file init failed"},
      {"missing custom file", "", "\\HDD\\NONE.DEF",
       "DefaultSettingsMgr: Custom Default settings file init failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // A new manager for each case keeps files opened by an earlier case from affecting the result.
    ovnCDefaultSettingsMgr fresh;
    std::ofstream(root.Host("HDD/WinCE.ini"))
        << "[SAVEDSETTINGS]\nDefaultFile=" << c.defaults << "\nCustomDefFile=" << c.custom << "\n";
    ovnCIniFile file(u"\\HDD\\WinCE.ini");
    ASSERT_EQ(0, file.Load());
    EXPECT_EQ(-1, fresh.Init(&file));
    EXPECT_FALSE(fresh.IsInitialised());
    EXPECT_TRUE(root.Logged(c.message));
  }
}

// The damage code comes back from Init as it is rather than as -1, and the manager still counts as
// not initialised.
TEST_F(DefaultSettings, DamagedCustomFileStopsStartUp) {
  sstest::WriteFile(root.Host("HDD/C.DEF"), sstest::Record(0, 0x0D000200, {9, 0, 0, 0}, 0, 1));
  EXPECT_EQ(OVN_SS_RC_DAMAGED, InitWith("", "\\HDD\\C.DEF"));
  EXPECT_FALSE(mgr.IsInitialised());
}

TEST_F(DefaultSettings, EngineWideLookupNeedsAnInitialisedManager) {
  ovnDataBlob* v = nullptr;
  // Registering comes before Init here to show that a known pointer is not enough: the lookup
  // fails until Init succeeds, and again once the pointer is null.
  ovnSetDefaultSettingsMgr(&mgr);
  EXPECT_EQ(-1, ovnGetDefaultSetting(0x0D000500, &v));
  ASSERT_EQ(0, InitWith("", ""));
  EXPECT_EQ(0, ovnGetDefaultSetting(0x0D000500, &v));
  ovnSetDefaultSettingsMgr(nullptr);
  EXPECT_EQ(-1, ovnGetDefaultSetting(0x0D000500, &v));
}

}  // namespace
