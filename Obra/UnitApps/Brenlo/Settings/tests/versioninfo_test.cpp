// The version information handed to the shell's About screen: the running
// program's own version block, the provider's receiver text.
#include "settings/versioninfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/process.h"
#include "ce/version.h"
#include "cetest/deviceroot.h"
#include "cetest/versionfile.h"
#include "deckapp/deckapp.h"
#include "navengine.h"
#include "settingsstage.h"

namespace {

std::u16string TextAt(const BrenloShell::SHVersion& v, size_t at) {
  std::u16string out;
  for (size_t i = 0; i < 16; ++i) {
    const char16_t c = static_cast<char16_t>(ce::get_le16(v.bytes + at + 2 * i));
    if (c == 0) break;
    out += c;
  }
  return out;
}

ovnReceiverInfo_t Info(const char* text) {
  ovnReceiverInfo_t info;
  std::strncpy(info.m_szText, text, sizeof info.m_szText);
  return info;
}

TEST(VersionInfo, TheReceiverTextIsCutAtItsFirstSeparator) {
  struct Case {
    const char* text;
    const char16_t* shown;
  };
  for (const Case& c :
       {Case{"GSW3.2.4_3.1.00.12-SDK003P1.00a", u"GSW3.2.4"},
        Case{"ABCDEFGHIJKLMNOP-1", u""},  // 16 before the dash
        Case{"ABCDEFGHIJKLMNO-1", u"ABCDEFGHIJKLMNO"}, Case{"SIRF", u"SIRF"}, Case{"", u""}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReceiverVersionText(Info(c.text)), c.shown);
  }
  // A byte above 127 widens as it is, not as a negative number.
  EXPECT_EQ(ReceiverVersionText(Info("V\xE9_1")), std::u16string(u"V\u00E9"));
  // No separator in all 80 bytes.
  ovnReceiverInfo_t full;
  std::memset(full.m_szText, 'A', sizeof full.m_szText);
  EXPECT_EQ(ReceiverVersionText(full), u"");
}

// A program file of the device: an ELF file whose ".ce_rsrc" section holds
// a version block with these texts.
void WriteProgram(const std::string& host,
                  const std::vector<std::pair<std::u16string, std::u16string>>& texts,
                  uint16_t language = 0x0409, uint16_t codePage = 0x04B0,
                  bool translation = false) {
  cetest::write_version_program(host,
                                ce::make_version_info(texts, language, codePage, translation));
}

// The provider holding the receiver information, as the location provider does.
class Provider : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == LDP_RECEIVER_INFO_DATA_ID ? &info : nullptr;
  }
  ovnCData<ovnReceiverInfo_t> info{LDP_RECEIVER_INFO_DATA_ID};
};

class VersionRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryW(u"\\Windows", nullptr);
    std::string host;
    ASSERT_TRUE(ce::resolve_device_path("\\Windows\\navfields.exe", host));
    WriteProgram(host, {{u"ProductVersion", u"2.40.17 beta build 9"}, {u"Date", u"Dec 19 2026"}});
    ce::set_module_path_source([] { return std::u16string(u"\\Windows\\navfields.exe"); });
    m_provider = new Provider;
    m_table[0] = {OVN_OWNER_LDP, m_provider};
    m_table[1] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
  }
  void TearDown() override {
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    ce::set_module_path_source(nullptr);
  }
  cetest::TempDeviceRoot m_root{"versioninfo"};
  settingstest::Manager m_manager;
  ovnComponentEntry_t m_table[2] = {};
  Provider* m_provider = nullptr;
};

TEST_F(VersionRecord, TheShellGetsTheProgramsBlockAndTheReceiversCurrentText) {
  m_provider->info.Store(Info("GSW3.2.4_3.1.00"));
  ASSERT_EQ(SendVersionToShell(4242), 0);
  BrenloShell::SHVersion v{};
  ASSERT_TRUE(BrenloShell::LastReportedVersion(v));
  EXPECT_EQ(ce::get_le32(v.bytes), 4242u);
  EXPECT_EQ(ce::get_le32(v.bytes + 4), 0u);
  EXPECT_EQ(TextAt(v, 8), u"2.40.17 beta bu");  // cut to 15
  EXPECT_EQ(TextAt(v, 40), u"Dec 19 2026");
  EXPECT_EQ(TextAt(v, 72), u"GSW3.2.4");
  for (size_t i = 104; i < 200; ++i) ASSERT_EQ(v.bytes[i], 0) << i;
  // A key the block lacks, and a file without a block.
  EXPECT_EQ(ReadVersionString(u"\\Windows\\navfields.exe", u"Comments"), u"N/A");
  EXPECT_EQ(ReadVersionString(u"\\Windows\\none.exe", u"ProductVersion"), u"N/A");
}

// Found with damaged program files: a text without its zero at the end of
// the block was read past it.
TEST_F(VersionRecord, ATextWithoutItsZeroEndsAtTheBlocksEnd) {
  std::string host;
  ASSERT_TRUE(ce::resolve_device_path("\\Windows\\navfields.exe", host));
  cetest::write_version_program(
      host, cetest::unterminated_text(
                ce::make_version_info({{u"ProductVersion", u"2.40"}, {u"Date", u"Dec 19 2026"}}),
                u"Dec 19 2026"));
  EXPECT_EQ(ReadVersionString(u"\\Windows\\navfields.exe", u"Date"), u"Dec 19 2026Z");
  EXPECT_EQ(ReadVersionString(u"\\Windows\\navfields.exe", u"ProductVersion"), u"2.40");
}

TEST_F(VersionRecord, WithoutReceiverInformationTheReceiverFieldStaysEmpty) {
  m_provider->info.Store(Info("ABCDEFGHIJKLMNOPQ_1"));
  const BrenloShell::SHVersion v = MakeVersionRecord(7);
  EXPECT_EQ(TextAt(v, 72), u"");
  EXPECT_EQ(ce::get_le16(v.bytes + 72), 0u);
}

// A program whose block names its table in "Translation" is read from that
// table; without it the user's language with code page 04B0 is asked.
TEST_F(VersionRecord, TheTranslationNamesTheTableTheTextsAreReadFrom) {
  std::string host;
  ASSERT_TRUE(ce::resolve_device_path("\\Windows\\german.exe", host));
  struct Case {
    bool translation;
    const char16_t* expected;
  } cases[] = {{true, u"3.00 Deutsch"}, {false, u"N/A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.translation);
    WriteProgram(host, {{u"ProductVersion", u"3.00 Deutsch"}, {u"Date", u"19.12.2026"}}, 0x0407,
                 0x04E4, c.translation);
    EXPECT_EQ(ReadVersionString(u"\\Windows\\german.exe", u"ProductVersion"), c.expected);
  }
  ce::set_module_path_source([] { return std::u16string(u"\\Windows\\german.exe"); });
  m_provider->info.Store(Info("GSW3.2.4_3.1.00"));
  WriteProgram(host, {{u"ProductVersion", u"3.00 Deutsch"}, {u"Date", u"19.12.2026"}}, 0x0407,
               0x04E4, true);
  ASSERT_EQ(SendVersionToShell(4243), 0);
  BrenloShell::SHVersion v{};
  ASSERT_TRUE(BrenloShell::LastReportedVersion(v));
  EXPECT_EQ(TextAt(v, 8), u"3.00 Deutsch");
  EXPECT_EQ(TextAt(v, 40), u"19.12.2026");
}

}  // namespace
