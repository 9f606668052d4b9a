// Update packages written by the tests, parsed against the device process
// and run item by item; the handler library is the test double.
#include "uplift/update.h"

#include <ce/bytes.h>
#include <gtest/gtest.h>

#include <map>
#include <typeinfo>

#include "devicefixture.h"
#include "uplift/handler.h"

using namespace uplift_test;
using uplift::FreeSpace;
using uplift::Ref;

namespace {

constexpr const char* kUnit = "<Unit><SerialNumber>01401234</SerialNumber></Unit>";

// A bitwise CRC-64/WE, apart from the wizard's table.
uint64_t BitwiseCrc64(const std::string& bytes) {
  uint64_t crc = ~uint64_t{0};
  for (unsigned char b : bytes) {
    crc ^= uint64_t{b} << 56;
    for (int i = 0; i < 8; ++i) crc = (crc >> 63) ? (crc << 1) ^ 0x42F0E1EBA9EA3693ull : crc << 1;
  }
  return ~crc;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class UpliftUpdate : public UpliftDevice {
 protected:
  void SetUp() override {
    UpliftDevice::SetUp();
    StartDevice("ready");
    Connect();
    farhandtest::WriteFile(Device("HDD/APP/Unit.xml"), kUnit);
    fs::copy_file(UPLIFT_FWHANDLER, pkg.host("Pkg/handler.dll"));
  }
  void Put(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(pkg.host("Pkg/" + rel)).parent_path());
    std::ofstream(pkg.host("Pkg/" + rel), std::ios::binary) << text;
  }
  // Writes the package with these items under the root and parses it.
  Ref<uplift::ovnCFWUpdate> Parse(const std::string& items, const std::string& model = "0140") {
    Put("ovnFWUpd.xml", "<ovnFWUpdate target-model=\"" + model +
                            "\" device-handler=\"handler.dll\">" + items + "</ovnFWUpdate>");
    Ref<uplift::ovnCFWUpdate> update(new uplift::ovnCFWUpdate(rapi_));
    update->ParsePackage();
    return update;
  }
  // Validates against the device's free space and executes.
  void Run(uplift::ovnCFWUpdate* update) {
    FreeSpace space{rapi_->GetObjectStoreFreeSpace(), rapi_->GetHDDFreeSpace(), 0};
    update->Validate(space);
    int flag = 0;
    update->Execute(&flag);
  }
  std::string HandlerLog() { return Slurp(Device("FwHandler.log")); }
};

template <class T>
bool Is(const Ref<uplift::ovnCFWUpdateItem>& item) {
  const uplift::ovnCFWUpdateItem& object = *item.get();
  return typeid(object) == typeid(T);
}

}  // namespace

TEST_P(UpliftUpdate, ItemsQueueKindByKindWhateverTheDocumentOrder) {
  Put("a.txt", "a");
  Put("b.txt", "b");
  Put("os.bin", "os");
  Put("Dir/f.txt", "f");
  auto update = Parse(
      "<ovnFWOSUpdate file='os.bin' source-path=''/>"
      "<ovnFWUpdateFile file='b.txt' target-path='\\HDD' source-path=''/>"
      "<ovnFWINIUpdate file='x.ini' source-path='\\HDD'>"
      "  <ovnFWINIAdd section='s' key='k' value='v'/><ovnFWINIDelete section='s'/></ovnFWINIUpdate>"
      "<ovnFWUpdateDirectory target-path='\\HDD\\Dir' source-path='Dir\\'/>"
      "<ovnFWUpdateTransaction>"
      "  <ovnFWUpdateDirectory target-path='\\HDD\\D2' source-path='Dir\\'/>"
      "  <ovnFWUpdateFile file='a.txt' target-path='\\HDD' source-path=''/>"
      "  <ovnFWOSUpdate file='os.bin' source-path=''/>"
      "  <ovnFWRemoveFile file='old.txt' source-path='\\HDD'/>"
      "</ovnFWUpdateTransaction>"
      "<ovnFWUpdateFile file='a.txt' target-path='\\HDD' source-path=''/>"
      "<ovnFWRemoveFile file='old.txt' source-path='\\HDD'/>"
      "<other file='x'/>");
  auto& q = update->Items();
  ASSERT_EQ(q.size(), 7u);
  EXPECT_TRUE(Is<uplift::ovnCFWDeleteFile>(q[0]));
  EXPECT_TRUE(Is<uplift::ovnCFWUpdateTransaction>(q[1]));
  EXPECT_TRUE(Is<uplift::ovnCFWCopyFile>(q[2]));
  EXPECT_TRUE(Is<uplift::ovnCFWCopyFile>(q[3]));
  // Within one kind, document order.
  EXPECT_EQ(static_cast<uplift::ovnCFWCopyFile*>(q[2].get())->Path(), u"C:\\Pkg\\b.txt");
  EXPECT_EQ(static_cast<uplift::ovnCFWCopyFile*>(q[3].get())->Path(), u"C:\\Pkg\\a.txt");
  EXPECT_TRUE(Is<uplift::ovnCFWUpdateDirectory>(q[4]));
  EXPECT_TRUE(Is<uplift::ovnCFWIniFile>(q[5]));
  EXPECT_TRUE(Is<uplift::ovnCFWOSUpdate>(q[6]));
  // The transaction's own kinds, its image ignored.
  auto& t = static_cast<uplift::ovnCFWUpdateTransaction*>(q[1].get())->Items();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_TRUE(Is<uplift::ovnCFWRemoveFileToRB>(t[0]));
  EXPECT_TRUE(Is<uplift::ovnCFWUpdateFile>(t[1]));
  EXPECT_TRUE(Is<uplift::ovnCFWUpdateDirectory>(t[2]));
  // The handler library went to the object store and names the remote calls.
  EXPECT_TRUE(rapi_->m_bstrHandler.starts_with(u"\\FW"));
}

TEST_P(UpliftUpdate, ModelCheckAndAttributesFailBeforeAnyDeviceChange) {
  Put("a.txt", "a");
  const std::string item = "<ovnFWUpdateFile file='a.txt' target-path='\\HDD' source-path=''/>";
  struct Case {
    const char* model;  // null: no attribute
    bool unit;
    std::string items;
    const char* thrown;
  } cases[] = {
      {"0000", true, item, ""},
      {"0140XYZ", true, item, ""},
      {"0150", true, item, "This package is not specified for connected device"},
      {"0140", false, item, "Couldn't check model."},
      {nullptr, true, item, "Package for unknown model..."},
      {"0140", true, "<ovnFWUpdateFile target-path='\\HDD' source-path=''/>",
       "file attribute not specified."},
      {"0140", true, "<ovnFWUpdateFile file='a.txt' source-path=''/>",
       "target-path attribute not specified."},
      {"0140", true, "<ovnFWUpdateFile file='none.txt' target-path='\\HDD' source-path=''/>",
       "file doesn't exist. (C:\\Pkg\\none.txt)"},
      {"0140", true, "<ovnFWUpdateDirectory target-path='\\HDD\\D' source-path='NoDir\\'/>",
       "Source directory not found! (NoDir\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thrown);
    fs::remove(Device("HDD/APP/Unit.xml"));
    if (c.unit) farhandtest::WriteFile(Device("HDD/APP/Unit.xml"), kUnit);
    Put("ovnFWUpd.xml", std::string("<ovnFWUpdate ") +
                            (c.model ? std::string("target-model='") + c.model + "' " : "") +
                            "device-handler='handler.dll'>" + c.items + "</ovnFWUpdate>");
    Ref<uplift::ovnCFWUpdate> update(new uplift::ovnCFWUpdate(rapi_));
    EXPECT_EQ(ThrownBy([&] { update->ParsePackage(); }), c.thrown);
    if (*c.thrown) {
      EXPECT_FALSE(fs::exists(Device("HDD/a.txt")));
    }
  }
  // A missing "Unit.xml" came down empty and stays so on the device.
  EXPECT_EQ(fs::file_size(Device("HDD/APP/Unit.xml")), std::string(kUnit).size());
}

TEST_P(UpliftUpdate, FreeSpaceIsCheckedWithoutWrapping) {
  farhandtest::WriteFile(Device("HDD/big.bin"), std::string(3 << 20, 'o'));
  Put("big.bin", std::string(4 << 20, 'n'));
  auto update = Parse("<ovnFWUpdateFile file='big.bin' target-path='\\HDD' source-path=''/>");
  struct Case {
    uint64_t hdd;
    const char* thrown;
    uint64_t left;
  } cases[] = {
      {1u << 20, "", 0},
      {(1u << 20) - 1, "Not enough free space for this file!", 0},
      // hddFree + existing past 32 bits does not wrap into a shortage.
      {0xFFFFFF00u, "", 0xFFFFFF00u - (1u << 20)},
      // A unit with more than 4 GB free keeps its figure: its low 32 bits
      // (1 MB - 1 here) would make it look full.
      {(uint64_t{50} << 32) + (1u << 20) - 1, "", (uint64_t{50} << 32) - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hdd);
    FreeSpace space{1000, c.hdd, 0};
    EXPECT_EQ(ThrownBy([&] { update->Validate(space); }), c.thrown);
    if (!*c.thrown) {
      EXPECT_EQ(space.hdd, c.left);
      EXPECT_EQ(space.totalBytes, 4u << 20);
    }
  }
  // A deletion's bytes add to the counter past 32 bits.
  auto removal = Parse("<ovnFWRemoveFile file='big.bin' source-path='\\HDD'/>");
  FreeSpace full{1000, 0xFFFFFF00u, 0};
  removal->Validate(full);
  EXPECT_EQ(full.hdd, uint64_t{0xFFFFFF00u} + (3u << 20));
  // The check's log line names the figure the unit gave.
  EXPECT_EQ(LogLines("Space for \\HDD\\big.bin: 4194304 bytes, 3145728 bytes there now, " +
                     std::to_string((uint64_t{50} << 32) + (1u << 20) - 1) + " bytes free")
                .size(),
            1u);
  // A short device fails in Validate: nothing was copied.
  FreeSpace tiny{1000, 10, 0};
  EXPECT_THROW(update->Validate(tiny), std::overflow_error);
  EXPECT_EQ(fs::file_size(Device("HDD/big.bin")), 3u << 20);
}

// A file of the unit is replaced by a copy beside it and two renames; what
// a cut at each point leaves is made whole again, then the next copy puts
// the package's file in place and leaves neither of its names behind.
TEST_P(UpliftUpdate, AFileCopyCutAtAnyPointIsMadeWholeAndRedone) {
  Put("f.txt", "new file");
  struct Case {
    const char* legend;
    const char* target;  // null: absent
    const char* staged;  // "f.txt.new"
    const char* old;     // "f.txt.old"
    const char* whole;   // the file after the recovery
  } cases[] = {
      {"cut while staging", "old file", "ne", nullptr, "old file"},
      {"cut between the renames", nullptr, "new file", "old file", "new file"},
      {"cut before the old one went", "new file", nullptr, "old file", "new file"},
      {"nothing cut", "old file", nullptr, nullptr, "old file"},
      // A transaction's commit moves the file aside before it moves the
      // new one from the object store.
      {"a commit cut after moving the file aside", nullptr, nullptr, "old file", "old file"},
  };
  const std::u16string target = u"\\HDD\\APP\\f.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    for (const char* name : {"f.txt", "f.txt.new", "f.txt.old"})
      fs::remove(Device("HDD/APP/") / name);
    if (c.target) farhandtest::WriteFile(Device("HDD/APP/f.txt"), c.target);
    if (c.staged) farhandtest::WriteFile(Device("HDD/APP/f.txt.new"), c.staged);
    if (c.old) farhandtest::WriteFile(Device("HDD/APP/f.txt.old"), c.old);
    uplift::RecoverDeviceFile(rapi_, target);
    EXPECT_EQ(Slurp(Device("HDD/APP/f.txt")), c.whole);
    EXPECT_FALSE(fs::exists(Device("HDD/APP/f.txt.new")));
    EXPECT_FALSE(fs::exists(Device("HDD/APP/f.txt.old")));
    // The copy item recovers first: from the cut state as it was left too.
    if (c.staged) farhandtest::WriteFile(Device("HDD/APP/f.txt.new"), c.staged);
    auto update = Parse("<ovnFWUpdateFile file='f.txt' target-path='\\HDD\\APP' source-path=''/>");
    Run(update.get());
    EXPECT_EQ(Slurp(Device("HDD/APP/f.txt")), "new file");
    EXPECT_FALSE(fs::exists(Device("HDD/APP/f.txt.new")));
    EXPECT_FALSE(fs::exists(Device("HDD/APP/f.txt.old")));
  }
  // A transaction's commit over the file leaves no old copy beside it.
  farhandtest::WriteFile(Device("HDD/APP/f.txt"), "old file");
  Put("f.txt", "committed file");
  auto committed = Parse(
      "<ovnFWUpdateTransaction><ovnFWUpdateFile file='f.txt' target-path='\\HDD\\APP' "
      "source-path=''/></ovnFWUpdateTransaction>");
  Run(committed.get());
  EXPECT_EQ(Slurp(Device("HDD/APP/f.txt")), "committed file");
  EXPECT_FALSE(fs::exists(Device("HDD/APP/f.txt.old")));
  // A folder where the file goes is not moved aside: the copy fails and
  // leaves no staged copy.
  fs::remove(Device("HDD/APP/f.txt"));
  fs::create_directories(Device("HDD/APP/f.txt/in the way"));
  auto update = Parse("<ovnFWUpdateFile file='f.txt' target-path='\\HDD\\APP' source-path=''/>");
  EXPECT_EQ(ThrownBy([&] { Run(update.get()); }).rfind("Couldn't copy file to unit", 0), 0u);
  EXPECT_TRUE(fs::is_directory(Device("HDD/APP/f.txt/in the way")));
  EXPECT_FALSE(fs::exists(Device("HDD/APP/f.txt.new")));
}

TEST_P(UpliftUpdate, FailedTransactionRollsBackAndTheNextCommits) {
  Put("new.txt", "new");
  Put("r.txt", "replaced");
  Put("Dir/f.txt", "folder file");
  Put("Gone/g.txt", "g");
  Put("second.txt", "second");
  farhandtest::WriteFile(Device("HDD/old.txt"), "old");
  farhandtest::WriteFile(Device("HDD/r.txt"), "r before");
  farhandtest::WriteFile(Device("HDD/c.ini"), "[a]\r\nk=1\r\n");
  auto update = Parse(
      "<ovnFWUpdateTransaction>"
      "  <ovnFWUpdateFile file='new.txt' target-path='\\HDD' source-path=''/>"
      "  <ovnFWRemoveFile file='old.txt' source-path='\\HDD'/>"
      "  <ovnFWReplaceFile file='r.txt' target-path='\\HDD' source-path=''/>"
      "  <ovnFWINIUpdate file='c.ini' source-path='\\HDD'>"
      "    <ovnFWINIAdd section='a' key='k' value='2'/></ovnFWINIUpdate>"
      "  <ovnFWUpdateDirectory target-path='\\HDD\\Dir' source-path='Dir\\'/>"
      "  <ovnFWUpdateDirectory target-path='\\HDD\\Gone' source-path='Gone\\'/>"
      "</ovnFWUpdateTransaction>"
      "<ovnFWUpdateTransaction>"
      "  <ovnFWUpdateFile file='second.txt' target-path='\\HDD' source-path=''/>"
      "</ovnFWUpdateTransaction>");
  // The last folder of the first transaction is gone when it runs.
  fs::remove_all(pkg.host("Pkg/Gone"));
  ASSERT_NO_THROW(Run(update.get()));
  EXPECT_TRUE(update->Items().empty());
  // Rolled back: update, remove and ini items.
  EXPECT_FALSE(fs::exists(Device("HDD/new.txt")));
  EXPECT_EQ(Slurp(Device("HDD/old.txt")), "old");
  EXPECT_EQ(Slurp(Device("HDD/c.ini")), "[a]\r\nk=1\r\n");
  // Replace and folder items changed the device already and stay.
  EXPECT_EQ(Slurp(Device("HDD/r.txt")), "replaced");
  EXPECT_EQ(Slurp(Device("HDD/Dir/f.txt")), "folder file");
  // The next transaction committed.
  EXPECT_EQ(Slurp(Device("HDD/second.txt")), "second");
  // In the object store: the handler library and the rolled-back ini copy,
  // which a rollback leaves; the update's copy and the recycled file are gone.
  int temps = 0;
  for (const auto& entry : fs::directory_iterator(root_))
    if (entry.path().filename().string().starts_with("FW") && entry.path().extension() == ".tmp")
      ++temps;
  EXPECT_EQ(temps, 2);
}

TEST_P(UpliftUpdate, FailingItemOutsideATransactionEndsTheRun) {
  Put("a.txt", "a");
  Put("b.txt", "b");
  // The file copy runs first (kind order), the ini item fails after it.
  auto update = Parse(
      "<ovnFWUpdateFile file='b.txt' target-path='\\HDD' source-path=''/>"
      "<ovnFWINIUpdate file='c.ini' source-path='\\HDD'><ovnFWINIAdd section='s' value='v'/>"
      "</ovnFWINIUpdate>"
      "<ovnFWOSUpdate file='b.txt' source-path=''/>");
  EXPECT_EQ(ThrownBy([&] { Run(update.get()); }), "key not specified.");
  EXPECT_EQ(Slurp(Device("HDD/b.txt")), "b");
  EXPECT_TRUE(update->Items().empty());
  EXPECT_EQ(HandlerLog(), "");  // the image was rolled back, never installed
}

TEST_P(UpliftUpdate, IniDeletionsRunBeforeAdditions) {
  farhandtest::WriteFile(
      Device("HDD/s.ini"),
      "; settings\r\n[Keep]\r\nx=1\r\n[Drop]\r\ny=2\r\n[Main]\r\nk=old\r\nz=3\r\n");
  auto update = Parse(
      "<ovnFWINIUpdate file='s.ini' source-path='\\HDD'>"
      "  <ovnFWINIAdd section='Main' key='k' value='new'/>"
      "  <ovnFWINIDelete section='main' key='K'/>"
      "  <ovnFWINIDelete section='DROP'/>"
      "  <ovnFWINIAdd section='Fresh' key='' value='e'/>"
      "</ovnFWINIUpdate>"
      "<ovnFWINIUpdate file='missing.ini' source-path='\\HDD'>"
      "  <ovnFWINIDelete section='Any'/><ovnFWINIAdd section='S' key='a' value='b'/>"
      "</ovnFWINIUpdate>");
  Run(update.get());
  EXPECT_EQ(Slurp(Device("HDD/s.ini")),
            "; settings\r\n[Keep]\r\nx=1\r\n[Main]\r\nz=3\r\nk=new\r\n[Fresh]\r\n=e\r\n");
  EXPECT_EQ(Slurp(Device("HDD/missing.ini")), "[S]\r\na=b\r\n");
  // The PC working copies are gone.
  EXPECT_TRUE(fs::is_empty(pkg.host("Temp")));
}

TEST_P(UpliftUpdate, ImageInstallSendsTypeCrcAndPath) {
  const std::string image = "system image bytes \x01\x02\x03";
  Put("Img/nk.bin", image);
  auto update = Parse(
      "<ovnFWOSUpdate file='nk.bin' source-path='C:\\Pkg\\Img'/>"
      "<ovnFWBLUpdate file='nk.bin' source-path='Img'/>");
  Run(update.get());
  const auto lines = Lines(HandlerLog());
  ASSERT_EQ(lines.size(), 2u);
  // Image kinds run in their kind order: boot loader before system.
  const uint32_t types[] = {1, 2};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::string prefix = "ovnFWSysUpdate 524 ";
    ASSERT_TRUE(lines[i].starts_with(prefix));
    std::vector<BYTE> req;
    for (size_t at = prefix.size(); at + 1 < lines[i].size(); at += 2)
      req.push_back(static_cast<BYTE>(std::stoul(lines[i].substr(at, 2), nullptr, 16)));
    ASSERT_EQ(req.size(), 524u);
    EXPECT_EQ(ce::get_le32(req.data()), types[i]);
    EXPECT_EQ(ce::get_le64(req.data() + 4), BitwiseCrc64(image));
    std::u16string path;
    for (size_t at = 12; at + 1 < req.size() && (req[at] | req[at + 1]); at += 2)
      path += static_cast<char16_t>(ce::get_le16(req.data() + at));
    EXPECT_TRUE(path.starts_with(u"\\FW")) << ce::to_utf8(path);
    // The uploaded image was deleted after the install.
    EXPECT_EQ(rapi_->GetDeviceFileSize(path), 0u);
    EXPECT_FALSE(fs::exists(Device(ce::to_utf8(path.substr(1)))));
  }
}

TEST_P(UpliftUpdate, GpsFirmwareFlashedOnlyOverAnOlderVersion) {
  fs::copy_file(UPLIFT_FIXFLASH, pkg.host("Pkg/Fixflash.dll"));
  Put("gps.fw", "receiver firmware GSW3.2.5");
  Put("dud.fw", "receiver firmware of no version");
  const std::string attrs = "version='GSW3.2.5' device-handler='Fixflash.dll' file=";
  struct Case {
    const char* chip;
    std::string attrs;
    bool flashed;       // the receiver was given the file
    const char* after;  // the version it answers with afterwards
    bool updated;       // what UpdateGpsChip says
  } cases[] = {
      {"GSW3.2.4", attrs + "'gps.fw'", true, "GSW3.2.5", true},
      {"GSW3.2.5", attrs + "'gps.fw'", false, "GSW3.2.5", false},
      {"3.2.4", attrs + "'gps.fw'", false, "3.2.4", false},
      {"GSW3.2.4", "version='' file='gps.fw' device-handler='Fixflash.dll'", false, "GSW3.2.4",
       false},
      // Flashed, but the receiver still answers the old version: logged
      // as a failed step, not as an update.
      {"GSW3.2.4", attrs + "'dud.fw'", true, "GSW3.2.4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    fs::remove(Device("GpsStandIn.log"));
    std::ofstream(Device("GpsStandIn.ini")) << "version=" << c.chip << "\n";
    ce::XmlDocument doc;
    ASSERT_TRUE(doc.LoadXml("<ovnFWUpdate><ovnFWGpsChipUpdate " + c.attrs + "/></ovnFWUpdate>"));
    EXPECT_EQ(uplift::UpdateGpsChip(rapi_, doc.Document()), c.updated);
    EXPECT_EQ(Slurp(Device("GpsStandIn.log")).starts_with("update \\FW"), c.flashed);
    EXPECT_TRUE(Slurp(Device("GpsStandIn.ini")).starts_with(std::string("version=") + c.after))
        << Slurp(Device("GpsStandIn.ini"));
  }
  EXPECT_EQ(LogLines("GPS chip firmware updated to GSW3.2.5").size(), 1u);
  EXPECT_EQ(LogLines("GPS chip firmware still GSW3.2.4 after the update to GSW3.2.5").size(), 1u);
  EXPECT_EQ(LogLines("ERROR: GPS chip firmware update failed!").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Carriers, UpliftUpdate,
                         ::testing::Values(Carrier::SocketPair, Carrier::Frames),
                         ::testing::PrintToStringParamName());

TEST(UpliftHandler, Crc64MatchesTheCataloguedCheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(~uplift::Crc64(uplift::kCrc64Init, reinterpret_cast<const BYTE*>(check.data()), 9),
            0x62EC59E3F1A4F00Aull);
  EXPECT_EQ(BitwiseCrc64(check), 0x62EC59E3F1A4F00Aull);
}

TEST(UpliftHandler, RequestsAndAnswersKeepTheirLayout) {
  const auto req = uplift::BuildSysUpdateRequest(3, 0x0102030405060708ull, u"\\FW1.tmp");
  ASSERT_EQ(req.size(), 524u);
  EXPECT_EQ(ce::get_le32(req.data()), 3u);
  EXPECT_EQ(ce::get_le64(req.data() + 4), 0x0102030405060708ull);
  EXPECT_EQ(req[12], '\\');
  EXPECT_EQ(req[12 + 16], 0);
  EXPECT_NO_THROW(uplift::BuildSysUpdateRequest(1, 0, std::u16string(255, u'a')));
  EXPECT_THROW(uplift::BuildSysUpdateRequest(1, 0, std::u16string(256, u'a')), std::length_error);

  struct Case {
    std::vector<BYTE> answer;
    bool ok;
  } geometry[] = {
      {{8, 0, 0, 0, 0, 2, 0, 0}, true},  {{8, 0, 0, 0, 0, 2, 0}, false},  // short
      {{0, 0, 0, 0, 0, 2, 0, 0}, false}, {{8, 0, 0, 0, 0, 0, 0, 0}, false}, {{}, false},
  };
  for (const Case& c : geometry) {
    if (c.ok) {
      const auto g = uplift::ReadNandGeometry(c.answer.data(), static_cast<DWORD>(c.answer.size()));
      EXPECT_EQ(g.blocks, 8u);
      EXPECT_EQ(g.blockSize, 512u);
    } else {
      EXPECT_THROW(uplift::ReadNandGeometry(c.answer.data(), static_cast<DWORD>(c.answer.size())),
                   std::runtime_error);
    }
  }
  const BYTE progress[12] = {2, 0, 0, 0, 50, 0, 0, 0, 0xe5, 3, 0, 0};
  EXPECT_EQ(uplift::ReadNandProgress(progress, 12).state, uplift::kHandlerBusy);
  EXPECT_EQ(uplift::ReadNandProgress(progress, 12).second, 50u);
  EXPECT_THROW(uplift::ReadNandProgress(progress, 11), std::runtime_error);
}

namespace {

class UpliftPackageChecks : public UpliftUpdate {};

}  // namespace

// Found when a package named a source "..\Secret\": any PC file could be
// copied to the unit. Sources resolve inside the package's folder or the
// parse fails before the unit changes.
TEST_P(UpliftPackageChecks, SourcesStayInsideThePackageFolder) {
  fs::create_directories(pkg.host("Secret"));
  std::ofstream(pkg.host("Secret/s.txt")) << "secret";
  std::ofstream(pkg.host("Secret/h.dll")) << "x";
  Put("Sub/a.txt", "a");
  const std::string outside = "Source outside the package folder (";
  struct Case {
    const char* legend;
    std::string items;
    std::string handler;
    std::string thrown;  // empty: the parse passes
  } cases[] = {
      {"up and out",
       "<ovnFWUpdateFile file='s.txt' target-path='\\HDD' source-path='..\\Secret\\'/>",
       "handler.dll", outside + "C:\\Pkg\\..\\Secret\\s.txt)"},
      {"a drive path elsewhere",
       "<ovnFWUpdateFile file='s.txt' target-path='\\HDD' source-path='C:\\Secret'/>",
       "handler.dll", outside + "C:\\Secret\\s.txt)"},
      {"down, then further up",
       "<ovnFWUpdateFile file='s.txt' target-path='\\HDD' source-path='Sub\\..\\..\\Secret'/>",
       "handler.dll", outside + "C:\\Pkg\\Sub\\..\\..\\Secret\\s.txt)"},
      {"above the drive",
       "<ovnFWUpdateFile file='s.txt' target-path='\\HDD' source-path='..\\..\\..\\Secret'/>",
       "handler.dll", outside + "C:\\Pkg\\..\\..\\..\\Secret\\s.txt)"},
      {"a folder item", "<ovnFWUpdateDirectory target-path='\\HDD\\S' source-path='..\\Secret\\'/>",
       "handler.dll", outside + "C:\\Pkg\\..\\Secret\\)"},
      {"the handler", "", "..\\Secret\\h.dll",
       "Coundn't copy main module (" + outside + "C:\\Pkg\\..\\Secret\\h.dll))"},
      {"a prefix of the folder's name is not the folder",
       "<ovnFWUpdateFile file='s.txt' target-path='\\HDD' source-path='C:\\PkgSecret'/>",
       "handler.dll", outside + "C:\\PkgSecret\\s.txt)"},
      {"inside, by a detour and in other letters",
       "<ovnFWUpdateFile file='a.txt' target-path='\\HDD' source-path='c:\\pkg\\Sub\\..\\Sub\\'/>",
       "handler.dll", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    fs::create_directories(pkg.host("PkgSecret"));
    std::ofstream(pkg.host("PkgSecret/s.txt")) << "secret";
    Put("ovnFWUpd.xml", "<ovnFWUpdate target-model='0140' device-handler='" + c.handler + "'>" +
                            c.items + "</ovnFWUpdate>");
    Ref<uplift::ovnCFWUpdate> update(new uplift::ovnCFWUpdate(rapi_));
    EXPECT_EQ(ThrownBy([&] { update->ParsePackage(); }), c.thrown);
    EXPECT_FALSE(fs::exists(Device("HDD/s.txt")));
    EXPECT_FALSE(fs::exists(Device("HDD/S")));
  }
}

// Found when an ini value held CR LF: it wrote a section of its own into
// the unit's ini file. A section, key or value with a control character
// fails the parse, before the unit changes, with a clear error.
TEST_P(UpliftPackageChecks, IniTextsWithControlCharactersAreRefused) {
  const std::string ini = "[Main]\r\nk=old\r\n";
  farhandtest::WriteFile(Device("HDD/s.ini"), ini);
  struct Case {
    const char* entry;
    const char* thrown;
  } cases[] = {
      {"<ovnFWINIAdd section='Main' key='k' value='v&#13;&#10;[Evil]&#13;&#10;x=1'/>",
       "Invalid ini value: control character 0xd"},
      {"<ovnFWINIAdd section='Main' key='k&#10;y' value='v'/>",
       "Invalid ini key: control character 0xa"},
      {"<ovnFWINIAdd section='Ma]&#10;[in' key='k' value='v'/>",
       "Invalid ini section: control character 0xa"},
      {"<ovnFWINIDelete section='Main' key='k&#9;'/>", "Invalid ini key: control character 0x9"},
      // Within one line: a key that reads back as a section or as another
      // key, a section that closes early.
      {"<ovnFWINIAdd section='Main' key='[Evil]' value='v'/>", "Invalid ini key: [Evil]"},
      {"<ovnFWINIAdd section='Main' key=' [Evil' value='v'/>", "Invalid ini key:  [Evil"},
      {"<ovnFWINIAdd section='Main' key='k=x' value='v'/>", "Invalid ini key: k=x"},
      {"<ovnFWINIDelete section='Main' key='k=old'/>", "Invalid ini key: k=old"},
      {"<ovnFWINIAdd section='Evil]x' key='k' value='v'/>", "Invalid ini section: Evil]x"},
      {"<ovnFWINIAdd section='Main' key='k[1]' value='v=[Evil]'/>", ""},
      {"<ovnFWINIAdd section='Main' key='k' value='tab-free, quotes \"and\" = fine'/>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Put("ovnFWUpd.xml", std::string("<ovnFWUpdate target-model='0140' device-handler='handler.dll'>"
                                    "<ovnFWINIUpdate file='s.ini' source-path='\\HDD'>") +
                            c.entry + "</ovnFWINIUpdate></ovnFWUpdate>");
    Ref<uplift::ovnCFWUpdate> update(new uplift::ovnCFWUpdate(rapi_));
    EXPECT_EQ(ThrownBy([&] { update->ParsePackage(); }), c.thrown);
    EXPECT_EQ(Slurp(Device("HDD/s.ini")), ini);
  }
}

// The folder item replaces the unit's folder as one switch: the package's
// files staged beside it with copies of the unit's own files it does not
// replace (settings, the active track), the subfolders moved over, then two
// renames. A unit cut off at any point is made whole again before the next
// run reads it, whichever side of the switch it was cut on.
TEST_P(UpliftPackageChecks, AFolderIsReplacedAsOneSwitchAndACutSwitchIsMadeWhole) {
  const auto reset = [&] {
    for (const char* d : {"HDD/USER", "HDD/USER.new", "HDD/USER.old"}) fs::remove_all(Device(d));
  };
  const auto files = [&](const char* rel) {
    std::map<std::string, std::string> out;
    if (!fs::exists(Device(rel))) return out;
    for (const auto& e : fs::recursive_directory_iterator(Device(rel)))
      if (e.is_regular_file()) out[fs::relative(e.path(), Device(rel)).string()] = Slurp(e.path());
    return out;
  };
  using Folder = std::map<std::string, std::string>;
  const Folder oldStore = {{"user1.uds", "old store"}, {"user1.uds.meta", "old catalogue"}};
  const Folder newStore = {{"user1.uds", "new store"}, {"user1.uds.meta", "new catalogue"}};
  const Folder own = {{"Settings.dat", "metric"}, {"ACTIVTRK.TRK", "track"}};
  const auto join = [](Folder a, const Folder& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  const Folder photos = {{"Photos/p.jpg", "photo"}};
  const Folder oldFolder = join(join(oldStore, own), photos);
  const Folder newFolder = join(join(newStore, own), photos);
  const auto write = [&](const char* rel, const Folder& content) {
    for (const auto& [name, text] : content)
      farhandtest::WriteFile(Device(std::string(rel) + "/" + name), text);
  };
  Put("HDD/USER/user1.uds", "new store");
  Put("HDD/USER/user1.uds.meta", "new catalogue");

  // The whole item: the unit's files and subfolder stay beside the new store.
  reset();
  write("HDD/USER", oldFolder);
  auto update =
      Parse("<ovnFWUpdateDirectory target-path='\\HDD\\USER' source-path='HDD\\USER\\'/>");
  Run(update.get());
  EXPECT_EQ(files("HDD/USER"), newFolder);
  EXPECT_FALSE(fs::exists(Device("HDD/USER.new")));
  EXPECT_FALSE(fs::exists(Device("HDD/USER.old")));

  struct Cut {
    const char* legend;
    std::function<void()> leave;
    Folder whole;
  } cuts[] = {
      {"while staging",
       [&] {
         write("HDD/USER", oldFolder);
         farhandtest::WriteFile(Device("HDD/USER.new/user1.uds"), "new st");
       },
       oldFolder},
      {"while the unit's files were copied",
       [&] {
         write("HDD/USER", oldFolder);
         write("HDD/USER.new", join(newStore, {{"Settings.dat", "metric"}}));
         farhandtest::WriteFile(Device("HDD/USER.new/ACTIVTRK.TRK"), "tr");
       },
       oldFolder},
      {"after the subfolders moved",
       [&] {
         write("HDD/USER", join(oldStore, own));
         write("HDD/USER.new", newFolder);
       },
       oldFolder},
      {"between the renames",
       [&] {
         write("HDD/USER.old", join(oldStore, own));
         write("HDD/USER.new", newFolder);
       },
       newFolder},
      {"between the renames, the unit started meanwhile",
       [&] {
         write("HDD/USER.old", join(oldStore, own));
         write("HDD/USER.new", newFolder);
         farhandtest::WriteFile(Device("HDD/USER/kxErrorlog1.dat"), "log");
       },
       newFolder},
      {"before the old folder went",
       [&] {
         write("HDD/USER.old", join(oldStore, own));
         write("HDD/USER", newFolder);
       },
       newFolder},
      {"while the old folder went",
       [&] {
         write("HDD/USER.old", {{"user1.uds.meta", "old catalogue"}});
         write("HDD/USER", newFolder);
       },
       newFolder},
      // A folder switched without the unit's files (an earlier wizard's
      // cut): they come over from the folder set aside.
      {"switched without the unit's files",
       [&] {
         write("HDD/USER.old", join(oldStore, own));
         write("HDD/USER", join(newStore, photos));
       },
       newFolder},
      {"clean", [&] { write("HDD/USER", oldFolder); }, oldFolder},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.legend);
    reset();
    c.leave();
    uplift::RecoverDeviceFolder(rapi_, u"\\HDD\\USER\\");
    EXPECT_EQ(files("HDD/USER"), c.whole);
    EXPECT_FALSE(fs::exists(Device("HDD/USER.new")));
    EXPECT_FALSE(fs::exists(Device("HDD/USER.old")));
  }
}

// A copy of one of the unit's own files that the unit refuses fails the
// folder item: the switch never happens, so the unit keeps its folder
// with that file, and the staged copy is cleared away by the next run.
TEST_P(UpliftPackageChecks, AUnitFileThatFailsToCopyFailsTheFolderItem) {
  for (const char* d : {"HDD/USER", "HDD/USER.new", "HDD/USER.old"}) fs::remove_all(Device(d));
  farhandtest::WriteFile(Device("HDD/USER/user1.uds"), "old store");
  farhandtest::WriteFile(Device("HDD/USER/Settings.dat"), "metric");
  farhandtest::WriteFile(Device("HDD/USER/ACTIVTRK.TRK"), "track");
  Put("HDD/USER/user1.uds", "new store");
  static int refused = 0;
  refused = 0;
  uplift::SetDeviceCopy([](ovnCRemoteAPI* remote, const WCHAR* from, const WCHAR* to) -> BOOL {
    if (std::u16string(from).ends_with(u"Settings.dat")) {
      ++refused;
      return FALSE;
    }
    return remote->CopyFile(from, to, FALSE);
  });
  auto update =
      Parse("<ovnFWUpdateDirectory target-path='\\HDD\\USER' source-path='HDD\\USER\\'/>");
  EXPECT_NE(ThrownBy([&] { Run(update.get()); }), "") << "a failed copy reported as done";
  uplift::SetDeviceCopy(nullptr);
  EXPECT_EQ(refused, 1);
  uplift::RecoverDeviceFolder(rapi_, u"\\HDD\\USER\\");
  EXPECT_EQ(Slurp(Device("HDD/USER/user1.uds")), "old store");
  EXPECT_EQ(Slurp(Device("HDD/USER/Settings.dat")), "metric");
  EXPECT_EQ(Slurp(Device("HDD/USER/ACTIVTRK.TRK")), "track");
  EXPECT_FALSE(fs::exists(Device("HDD/USER.new")));
  EXPECT_FALSE(fs::exists(Device("HDD/USER.old")));
  // The next run, the unit copying again, takes the package's store.
  Run(Parse("<ovnFWUpdateDirectory target-path='\\HDD\\USER' source-path='HDD\\USER\\'/>").get());
  EXPECT_EQ(Slurp(Device("HDD/USER/user1.uds")), "new store");
  EXPECT_EQ(Slurp(Device("HDD/USER/Settings.dat")), "metric");
}

INSTANTIATE_TEST_SUITE_P(Carriers, UpliftPackageChecks, ::testing::Values(Carrier::SocketPair),
                         ::testing::PrintToStringParamName());
