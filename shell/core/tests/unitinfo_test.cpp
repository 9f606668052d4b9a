// Unit identity: version texts from ProductVersion values, dates, the
// serial number with its check digit and the seventeen lines of
// "Unit_ID.dat" in the folders the PC reads.
#include "shell/unitinfo.h"

#include "shell/unitdocument.h"

#include <gtest/gtest.h>

#include <ce/utf.h>

#include <cstdlib>
#include <filesystem>

#include "ce/bytes.h"
#include "ce/version.h"
#include "cetest/versionfile.h"
#include "shellfixture.h"

namespace {

// Checks the texts a unit reports about itself: first the formatters alone, then a UnitInfo on a
// platform of fixed answers, then one on the device platform with program files in the test root.
// UnitInfo asks its platform while it is constructed, so functions, files and environment must be
// ready before that, and a change needs a new object. A failed query leaves its slot empty, except
// that the firmware date falls back to today. The last test damages a version block by hand to see
// where a binary value ends.
TEST(UnitVersions, ProductVersionTexts) {
  // Zero filling pads the numbers after the first to two digits: 2,3,7 gives 2.03.07, while 3,10
  // stays 3.10. Numbers are read with the C prefixes, so 010 is octal 8 and 0x1F is 31.
  const struct {
    const char16_t* value;
    bool build, zeroFill;
    const char* text;
  } cases[] = {
      {u"1,5", false, true, "1.05"},    {u"1,5", false, false, "1.5"},
      {u"3,10", false, true, "3.10"},   {u"3,9", false, true, "3.09"},
      {u"2,3,7", true, false, "2.3.7"}, {u"2,3,7", true, true, "2.03.07"},
      {u"2", false, true, "2.00"},      {u"2", true, false, "2.0.0"},  // missing numbers are 0
      {u"1, 5", false, true, "1.05"},   {u"010,0x1F", false, false, "8.31"},
      {u"", false, false, "0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.value));
    EXPECT_EQ(ce::to_utf8(FormatProductVersion(c.value, c.build, c.zeroFill).c_str()), c.text);
  }
  SYSTEMTIME t{};
  t.wYear = 2008;
  t.wMonth = 11;
  t.wDay = 26;
  EXPECT_EQ(FormatDayMonthYear(t), u"26/11/08");
  EXPECT_EQ(FormatYearMonthDay(t), u"2008/11/26");
  // A second date with one-digit parts shows the padding: month 3 and day 4 give 03 and 04, and
  // the year 2010 gives 10.
  t.wYear = 2010;
  t.wMonth = 3;
  t.wDay = 4;
  EXPECT_EQ(FormatDayMonthYear(t), u"04/03/10");
}

// Supplies fixed answers so that the whole identity file can be compared byte for byte. Two kinds
// of query fail on purpose: the product version of Relstamp.dll, and the creation date of any file
// but Sonapix.exe.
class UnitIdFiles : public shelltest::ShellRoot {
 protected:
  UnitPlatform Platform() {
    UnitPlatform p;
    p.serial = [](std::u16string& s) {
      s = u"40063813339399";  // 14 characters: twelve and a check digit remain
      return true;
    };
    p.platformVersion = [](std::u16string& s) {
      s = u"5.0 build 1400 extra";
      return true;
    };
    p.productVersion = [](const std::u16string& file, std::u16string& v) {
      if (file == u"Trekmoor/Trekmoor.exe") v = u"1,5";
      if (file == u"Sonapix/Sonapix.exe") v = u"2,3,7";
      return file != u"Relstamp.dll";
    };
    p.created = [](const std::u16string& file, SYSTEMTIME& t) {
      // The third member of SYSTEMTIME is the day of the week, so 3 is Wednesday and 26 is the day
      // of the month.
      t = SYSTEMTIME{2008, 11, 3, 26, 0, 0, 0, 0};
      return file == u"Sonapix/Sonapix.exe";
    };
    p.memory = [](uint64_t& card, uint64_t& ram) {
      // The card total needs more than 32 bits: 5 << 32 is 20480 MB, and with 1900 MB more the
      // file says 22380.
      card = (uint64_t{5} << 32) + 1900ull * 1024 * 1024;  // 20 GiB and 1900 MB
      // One byte short of 64 MB must read 63, which shows that sizes are rounded down.
      ram = 64ull * 1024 * 1024 - 1;
      return true;
    };
    return p;
  }
};

TEST_F(UnitIdFiles, IdentityAndTheSeventeenLines) {
  UnitInfo info(Platform());
  EXPECT_EQ(*info.serial_, u"4006381333931");
  EXPECT_EQ(*info.platformVersion_, u"5.0 build 1400 e") << "cut at 16 characters";
  EXPECT_EQ(*info.navigatorVersion_, u"1.05");
  EXPECT_EQ(*info.mediaVersion_, u"2.3.7");
  EXPECT_EQ(*info.mediaDate_, u"2008/11/26");
  EXPECT_FALSE(info.firmwareVersion_);
  SYSTEMTIME now;
  GetSystemTime(&now);
  EXPECT_EQ(*info.firmwareDate_, FormatDayMonthYear(now)) << "no release stamp: today";
  EXPECT_FALSE(info.IsSerial0139());

  info.SetModelName(u"Ranger 300");
  info.SetModelNumber(u"4006");
  info.SetUnitId(u"7");
  EXPECT_EQ(info.SetUsVersion(u"0"), 0);
  // The folders have to exist beforehand: writing skips a card folder that is not there, as the
  // end of this test shows.
  std::filesystem::create_directories(Host("hdd/Sys/USBTrans"));
  std::filesystem::create_directories(Host("SDMMC/USBTrans"));  // the card, by either name
  info.WriteUnitIdFiles();
  const std::string expected =
      "Model name=Ranger 300\r\nModel number=4006\r\nID=7\r\nSerial number=4006381333931\r\n"
      "Code Flash size(MB)=0\r\nNand Flash size(MB)=22380\r\nProgram RAM size(MB)=63\r\n"
      "OS version=5.0 build 1400 e\r\nSH version=1.48\r\nNavigator version=1.05\r\n"
      "MP3 Player version=\r\nPicture Viewer version=\r\nKXCommander version=\r\n"
      "Keyboard version=\r\nRegion=1\r\nFirmware version=\r\nHardware version=5.0 build 1400 e\r\n";
  EXPECT_EQ(Take("hdd/Sys/USBTrans/Unit_ID.dat"), expected);
  EXPECT_EQ(Take("SDMMC/USBTrans/Unit_ID.dat"), expected);

  // The first file is removed so that an old copy cannot pass for a new one, or hide that none was
  // written.
  std::filesystem::remove(Host("SDMMC/USBTrans/Unit_ID.dat"));
  EXPECT_EQ(info.SetUsVersion(u"2"), 2);
  info.WriteUnitIdFiles();
  EXPECT_EQ(Take("SDMMC/USBTrans/Unit_ID.dat"), "<none>") << "US units: the disk only";
  std::filesystem::remove_all(Host("SDMMC/USBTrans"));
  // Back to the setting under which the card was written before, so the absent folder is the only
  // reason left for no file.
  EXPECT_EQ(info.SetUsVersion(u"0"), 0);
  info.WriteUnitIdFiles();  // no card folder: skipped without a fault
  EXPECT_EQ(Take("SDMMC/USBTrans/Unit_ID.dat"), "<none>");
}

TEST_F(UnitIdFiles, QueriesThatFailLeaveTheirSlotsEmpty) {
  // Only the serial query is set. The other members are empty functions, which must count as
  // failed queries and not be called.
  UnitPlatform p;
  p.serial = [](std::u16string& s) {
    s = u"0139";
    return true;
  };
  UnitInfo info(p);
  EXPECT_EQ(*info.serial_, u"0139") << "too short for a check digit";
  EXPECT_TRUE(info.IsSerial0139());
  EXPECT_FALSE(info.platformVersion_);
  // Without a memory query the size line stays in the text, with the value 0.
  EXPECT_NE(info.UnitIdText().find("Nand Flash size(MB)=0\r\n"), std::string::npos);
  // The order of the array matters: the firmware version is text 0 and the GPS date is text 3.
  const std::u16string reported[6] = {u"2.10", u"01/02/09", u"3.1", u"02/02/09", u"e", u"f"};
  info.SetReportedVersions(reported);
  EXPECT_EQ(*info.firmwareVersion_, u"2.10");
  EXPECT_EQ(*info.gpsDate_, u"02/02/09");
}

}  // namespace

namespace {

// Runs the device's own platform functions against the test root. Built probe libraries are copied
// there under the names and folders where the platform looks for the programs.
class DeviceVersions : public shelltest::ShellRoot {
 protected:
  void Install(const char* probe, const std::string& as) {
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    // A fatal assertion in a helper leaves only the helper, so the calling test goes on after it.
    ASSERT_NE(bin, nullptr) << "run through ctest";
    std::filesystem::create_directories(Host(as).parent_path());
    std::filesystem::copy_file(
        std::filesystem::path(bin) / (std::string("libshell_probe_") + probe + ".so"), Host(as));
  }
  // Gives an installed file a creation date, as the device's files carry.
  static void SetCreated(const char16_t* path, WORD year, WORD month, WORD day) {
    HANDLE f =
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // The weekday is left at 0 because SystemTimeToFileTime ignores it.
    const SYSTEMTIME t{year, month, 0, day, 10, 0, 0, 0};
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&t, &ft));
    // The null pointers leave the access and write times as they are; only the creation time is
    // set.
    EXPECT_TRUE(SetFileTime(f, &ft, nullptr, nullptr));
    CloseHandle(f);
  }
};

TEST_F(DeviceVersions, DatesAreTheFilesCreationDates) {
  Install("Relstamp", "HDD/APP/Relstamp.dll");
  Install("Sonapix", "HDD/APP/Sonapix/Sonapix.exe");
  SetCreated(u"\\HDD\\APP\\Relstamp.dll", 2008, 11, 26);
  SetCreated(u"\\HDD\\APP\\Sonapix\\Sonapix.exe", 2009, 2, 3);
  UnitInfo info(DeviceUnitPlatform());
  EXPECT_EQ(*info.firmwareDate_, u"26/11/08") << "the release stamp's date, not today's";
  EXPECT_EQ(*info.mediaDate_, u"2009/02/03");

  std::filesystem::remove(Host("HDD/APP/Relstamp.dll"));
  std::filesystem::remove(Host("HDD/APP/Sonapix/Sonapix.exe"));
  // The first object keeps the dates it has read, so a new one is needed to see the files gone.
  UnitInfo bare(DeviceUnitPlatform());
  SYSTEMTIME now;
  GetSystemTime(&now);
  EXPECT_EQ(*bare.firmwareDate_, FormatDayMonthYear(now)) << "no release stamp: today";
  EXPECT_FALSE(bare.mediaDate_) << "no media program: no date";
}

TEST_F(DeviceVersions, ProgramsWithVersionResourcesGiveTheirTexts) {
  Install("Relstamp", "HDD/APP/Relstamp.dll");
  Install("Trekmoor", "HDD/APP/Trekmoor/Trekmoor.exe");
  Install("Sonapix", "HDD/APP/Sonapix/Sonapix.exe");
  ::setenv("TREK_DEVICE_SERIAL", "400638133393", 1);
  // The serial is read during this construction, so the variable can be unset straight after and
  // does not reach other tests.
  UnitInfo info(DeviceUnitPlatform());
  ::unsetenv("TREK_DEVICE_SERIAL");
  EXPECT_EQ(*info.serial_, u"4006381333931") << "the HAL's serial with its check digit";
  EXPECT_EQ(*info.platformVersion_, u"5.00");
  EXPECT_EQ(*info.firmwareVersion_, u"1.05") << "zero-filled";
  EXPECT_EQ(*info.navigatorVersion_, u"3.10");
  EXPECT_EQ(*info.mediaVersion_, u"2.3.7") << "with its build, not zero-filled";

  UnitVersionInfo v;
  ASSERT_TRUE(DeviceVersionReader()(u"\\HDD\\APP\\Trekmoor\\Trekmoor.exe", v));
  EXPECT_EQ(v.description, u"Trekmoor program");
  EXPECT_EQ(v.fileVersion, u"3,10");
  EXPECT_EQ(v.privateBuild, u"42");
  EXPECT_FALSE(DeviceVersionReader()(u"\\HDD\\APP\\Missing.exe", v));
}

// Found with a damaged program file: the unit description, read at every
// shell start, read a binary value under a text's name (its length in
// bytes taken for characters) past the end of the block.
TEST_F(DeviceVersions, ABinaryValueUnderATextsNameEndsAtTheBlocksEnd) {
  std::filesystem::create_directories(Host("HDD/APP"));
  std::vector<uint8_t> block = ce::make_version_info(
      {{u"FileDescription", u"Damaged"}, {u"FileVersion", u"1,2"}, {u"PrivateBuild", u"4242"}});
  const std::u16string key = u"PrivateBuild";
  // A version record starts with three 16-bit words (record length, value length, type) and then
  // its key. The search therefore begins at 6, and from a match the value length lies 4 bytes back
  // and the type 2 bytes back.
  for (size_t at = 6; at + 2 * key.size() <= block.size(); at += 2) {
    std::u16string here;
    for (size_t i = 0; i < key.size(); ++i)
      here += char16_t(ce::get_le16(block.data() + at + 2 * i));
    if (here != key) continue;
    // A text's length counts characters. Doubled, it covers the same value in bytes, which is what
    // the binary type set next calls for.
    ce::put_le16(block.data() + at - 4,
                 static_cast<uint16_t>(2 * ce::get_le16(block.data() + at - 4)));
    ce::put_le16(block.data() + at - 2, 0);  // binary: the length counts bytes
    break;
  }
  cetest::write_version_program(Host("HDD/APP/Damaged.exe").string(), block);
  UnitVersionInfo v;
  ASSERT_TRUE(DeviceVersionReader()(u"\\HDD\\APP\\Damaged.exe", v));
  // The entries beside the altered one must still be read as before.
  EXPECT_EQ(v.description, u"Damaged");
  EXPECT_EQ(v.fileVersion, u"1,2");
  EXPECT_EQ(v.privateBuild, u"4242");
}

}  // namespace
