// The start-up refresh of "Unit.xml": replaced through "UnitOut.xml" by a
// rename (read-only or not), untouched when the new document cannot be
// written or the shell dies before the rename, and nothing at all without
// a "Unit.xml".
#include "shell/unitrefresh.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ce/files.h>

#include "shellfixture.h"

namespace {

// Runs the unit file refresh in a test root and looks at what is left of "Unit.xml" and
// "UnitOut.xml". Context() supplies fixed facts and counts two callbacks, the reading of the unit
// and the writing of the identity files, so a test can tell which steps ran even when the document
// stays as it was. Trouble is made with a failing write, a damaged document and a child process
// that ends just before the rename.
const char kUnit[] =
    "<TolvanexGPS><ModelName>Ranger</ModelName><ID>3</ID>"
    "<Application ID=\"133\"><FileName>Trekmoor.exe</FileName><Path>\\Trekmoor</Path>"
    "</Application></TolvanexGPS>";

class UnitRefresh : public shelltest::ShellRoot {
 protected:
  UnitRefreshContext Context() {
    UnitRefreshContext c;
    // The serial has twelve digits here; the refreshed document must show it with the check digit
    // 1 added.
    c.facts = {u"400638133393", 1, 2, 3};
    c.readUnit = [this](const std::u16string&) { ++reads_; };
    c.writeIdFiles = [this] { ++idFiles_; };
    return c;
  }
  int reads_ = 0, idFiles_ = 0;
};

TEST_F(UnitRefresh, AReadOnlyUnitFileIsReplacedByTheRefreshedDocument) {
  Put("Windows/Unit.xml", kUnit);
  ::chmod(Host("Windows/Unit.xml").c_str(), 0444);
  UnitFileRefresh(Context());
  const std::string now = Take("Windows/Unit.xml");
  EXPECT_NE(now.find("\t<SerialNumber>4006381333931</SerialNumber>\r\n"), std::string::npos);
  EXPECT_NE(now.find("\t<Application ID=\"133\">\r\n"), std::string::npos);
  EXPECT_EQ(Take("Windows/UnitOut.xml"), "<none>");
  EXPECT_EQ(reads_, 1);
  EXPECT_EQ(idFiles_, 1);
}

// What PC programs read: a plain stream in the ANSI code page, no mark; the
// 8-bit text read in that code page comes back as its character reference.
TEST_F(UnitRefresh, TheRefreshedDocumentIsWrittenInTheAnsiCodePageWithoutAMark) {
  Put("Windows/Unit.xml", "<TolvanexGPS><ModelName>Rang\xe9r</ModelName><ID>3</ID></TolvanexGPS>");
  UnitFileRefresh(Context());
  const std::string now = Take("Windows/Unit.xml");
  // A search backwards from position 0 can match only at the very start, so a byte order mark
  // before the declaration would fail here.
  EXPECT_EQ(now.rfind("<?xml version='1.0' encoding='windows-1252'?>\r\n", 0), 0u) << now;
  EXPECT_NE(now.find("<ModelName>Rang&#x00E9;r</ModelName>"), std::string::npos) << now;
}

TEST_F(UnitRefresh, WithoutAUnitFileNothingHappens) {
  UnitFileRefresh(Context());
  EXPECT_EQ(Take("Windows/Unit.xml"), "<none>");
  EXPECT_EQ(Take("Windows/UnitOut.xml"), "<none>");
  EXPECT_EQ(reads_, 0);
  EXPECT_EQ(idFiles_, 0);
}

TEST_F(UnitRefresh, AFailedWriteKeepsTheOldFile) {
  Put("Windows/Unit.xml", kUnit);
  ce::fail_file_writes_from(1);
  UnitFileRefresh(Context());
  // The switch acts on the whole process, so it is set back before anything else writes.
  ce::fail_file_writes_from(0);
  EXPECT_EQ(Take("Windows/Unit.xml"), kUnit);
  EXPECT_EQ(idFiles_, 1) << "the identity files are written either way";
}

TEST_F(UnitRefresh, ADamagedUnitFileIsNotCutToThePartRead) {
  // The stray '<' after "Sonapix.exe" breaks the second application. Writing back only what was
  // read up to there would lose it.
  const std::string damaged =
      "<TolvanexGPS><ModelName>Ranger</ModelName><ID>3</ID>"
      "<Application ID=\"133\"><FileName>Trekmoor.exe</FileName><Path>\\Trekmoor</Path>"
      "</Application><Application ID=\"134\"><FileName>Sonapix.exe<</FileName>"
      "</Application></TolvanexGPS>";
  Put("Windows/Unit.xml", damaged);
  UnitFileRefresh(Context());
  EXPECT_EQ(Take("Windows/Unit.xml"), damaged);
  EXPECT_EQ(Take("Windows/UnitOut.xml"), "<none>");
  EXPECT_EQ(idFiles_, 1) << "the identity files are written either way";
}

TEST_F(UnitRefresh, KilledBeforeTheRenameTheOldFileStaysWhole) {
  Put("Windows/Unit.xml", kUnit);
  const pid_t child = ::fork();
  if (child == 0) {
    UnitRefreshContext c = Context();
    // _exit runs no destructors, so the child does not tear down the test root it shares with the
    // parent. Status 9 proves that the hook was reached, as a refresh that ran to its end gives 0.
    c.beforeReplace = [] { ::_exit(9); };
    UnitFileRefresh(c);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 9);
  EXPECT_EQ(Take("Windows/Unit.xml"), kUnit);
  EXPECT_NE(Take("Windows/UnitOut.xml").find("</TolvanexGPS>\r\n"), std::string::npos)
      << "the new document waits whole beside it";
}

}  // namespace
