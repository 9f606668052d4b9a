// Data fields on the kit's screen: a receiver replayed over a pty into the
// serial provider feeds the last PVT record; kinds chosen through the
// chooser by keys and the pen show their texts.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "ce/files.h"
#include "ce/serial.h"
#include "controlsfixture.h"
#include "ldpcom/ovnldpcom.h"
#include "ovncomponenttable.h"
#include "ovndataids.h"
#include "trekdemo/nmea.h"
#include "ui/datafields.h"
#include "ui/skinbuttons.h"
#include "ui/textboxes.h"

namespace fs = std::filesystem;

namespace {

// Drives a data field on the test screen by taps and keys and compares the texts it then holds.
// The first two tests store a zeroed record by hand, while the third lets a serial provider fill
// it from sentences written to a pty. The last record is shared by the whole process, so each test
// resets it before making its field. In the third test the provider must be running before the
// field is made, and the field must go before the provider does.
std::u16string Text(const CTextView* v) { return reinterpret_cast<const char16_t*>(v->DataGet()); }

struct Fields : ctest::KitFixture {
  CGpsDataField* field = nullptr;
  CGpsDataField* Make(int32_t kind) {
    field = new CGpsDataField({20, 40, 219, 99}, 60, kind, screen);
    // Added to the screen before SetSelectable, which gives the caption the focus through the
    // presentation manager.
    screen->Add(field);
    field->SetSelectable(true);
    Run();
    return field;
  }
  // Looks among the top-level things only; null also serves as the proof that the chooser has
  // closed.
  CDataFieldChooser* Chooser() {
    for (PegThing* k = kit.Presentation().First(); k; k = k->Next())
      if (auto* c = dynamic_cast<CDataFieldChooser*>(k)) return c;
    return nullptr;
  }
  // Opens the chooser by a tap on the caption and picks the kind's row.
  void Choose(int32_t kind) {
    // For the rectangle used in Make the caption spans y 40 to 67, so this point hits it.
    Tap(100, 50);
    CDataFieldChooser* c = Chooser();
    ASSERT_NE(c, nullptr);
    PegThing* row = c->Items()->Item(kind);
    ASSERT_NE(row, nullptr);
    // The down key brings the row into view; then the pen picks it.
    kit.Presentation().SetCurrentThing(c->Items()->Item(0));
    Run();
    for (int i = 0; i < kind; ++i) Key(kPegKeyDown);
    // Read only after the key presses, because scrolling moves the rows.
    const PegRect r = row->Rect();
    Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(Chooser(), nullptr);
  }
};

TEST_F(Fields, TheCatalogueAndTheZeroedRecordBeforeAFix) {
  EXPECT_EQ(DataFieldList[16].id, 16);
  EXPECT_EQ(DataFieldList[16].name, nullptr);
  EXPECT_EQ(DataFieldNoDataText[16], nullptr);
  // The chooser reports a row index as the kind, so ids must equal positions.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(DataFieldList[i].id, i);

  StoreLastPvtRecord(ovnPVTData_t{});
  struct Case {
    int32_t kind;
    const char16_t* text;
  };
  // Neighbouring kinds differ, and the field starts at 16, so each choice is a real change and
  // gets formatted. Kind 2 is a fix kind without a format; 7 and 14 stand for the route and trip
  // groups.
  const Case zeroed[] = {
      {0, u"0000/00/00"},       {1, u"00:00:00"}, {3, u"   0 Km/H"}, {4, u"000 \u00B0"},
      {5, u"    0.00 meters "}, {2, u""},         {7, u""},          {14, u""}};
  Make(16);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(field->NamePrompt()->DataGet())), u"");
  EXPECT_EQ(Text(field->ValuePrompt()), u"");
  for (const Case& c : zeroed) {
    Choose(c.kind);
    EXPECT_EQ(field->Kind(), c.kind);
    EXPECT_EQ(Text(field->ValuePrompt()), c.text) << c.kind;
  }

  // Formatting of values as they come, by kind.
  ovnPVTData_t r;
  r.m_Position.m_dAltitude = 1234.5;
  r.m_fCourse = 7.6f;
  r.m_fSpeed = static_cast<float>(12.9 / 3.6);
  EXPECT_EQ(FormatDataField(5, r), u" 1234.50 meters ");
  EXPECT_EQ(FormatDataField(4, r), u"007 \u00B0");
  EXPECT_EQ(FormatDataField(3, r), u"  12 Km/H");
  // Cut to 359, so a course just short of north does not show as 360.
  r.m_fCourse = 359.99f;
  EXPECT_EQ(FormatDataField(4, r), u"359 \u00B0");
}

TEST_F(Fields, EscapeAndTheSameKindChangeNothing) {
  StoreLastPvtRecord(ovnPVTData_t{});
  Make(3);
  // A formatted zeroed record would read "   0 Km/H"; the dashes show that making a field formats
  // nothing.
  EXPECT_EQ(Text(field->ValuePrompt()), u"- - -");
  Tap(100, 50);
  ASSERT_NE(Chooser(), nullptr);
  Key(kPegKeyEscape);
  EXPECT_EQ(Chooser(), nullptr);
  EXPECT_EQ(field->Kind(), 3);
  EXPECT_EQ(Text(field->ValuePrompt()), u"- - -");
  Choose(3);  // already current: not formatted
  EXPECT_EQ(Text(field->ValuePrompt()), u"- - -");

  // Not selectable: Enter opens nothing.
  field->SetSelectable(false);
  Tap(100, 50);
  EXPECT_EQ(Chooser(), nullptr);
  // Handed to the field directly, since the focus has moved off its caption; this reaches the
  // check in OpenChooser.
  field->Message(PegMessage(kPegMsgKeyDown, field, kPegKeyEnter));
  EXPECT_EQ(Chooser(), nullptr);
  field->SetSelectable(true);
  field->Message(PegMessage(kPegMsgKeyDown, field, kPegKeyEnter));
  ASSERT_NE(Chooser(), nullptr);
  Key(kPegKeyEscape);
  EXPECT_EQ(Chooser(), nullptr);
}

// A started serial provider reading a pty the test writes the demo
// drive's sentences into.
struct ReplayedReceiver : Fields {
  fs::path root;
  std::string saved;
  // -1 marks a descriptor not opened, so TearDown can run after a SetUp that stopped early.
  int master = -1, slave = -1;
  std::unique_ptr<ovnCLdpCom> ldp;
  ovnComponentEntry_t table[2];

  void SetUp() override {
    Fields::SetUp();
    // The device root is a process-wide setting, kept here for TearDown to put back.
    saved = ce::device_root();
    root = fs::temp_directory_path() / ("datafields_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "HDD");
    ce::set_device_root(root.string());
    char name[128] = {};
    termios raw{};
    // Raw mode passes the sentences through unchanged, with no echo or line editing.
    cfmakeraw(&raw);
    ASSERT_EQ(0, openpty(&master, &slave, name, &raw, nullptr));
    ce::serial_map_port(u"COM6:", name);
    std::ofstream(root / "HDD" / "ldp.ini") << "[LDP]\nCOM=COM6:\nGpsComReadTimeout=5\n";
    ldp = std::make_unique<ovnCLdpCom>(u"\\HDD\\ldp.ini", 2);
    table[0] = {OVN_OWNER_LDP, ldp.get()};
    table[1] = {0, nullptr};
    // Must be set before the test makes its field, whose constructor looks the provider up once
    // and does not retry.
    g_pComponentTable = table;
    ASSERT_EQ(0, ldp->Init());
  }
  void TearDown() override {
    if (field) {
      // Taken off the screen before it is deleted, so the screen keeps no pointer to it.
      screen->Remove(field);
      delete field;  // unsubscribes before the provider goes
      field = nullptr;
    }
    if (ldp) ldp->Terminate();
    ldp.reset();
    g_pComponentTable = nullptr;
    ce::serial_map_port(u"COM6:", "");
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    ce::set_device_root(saved);
    fs::remove_all(root);
  }
  // Sends the text line by line without running far ahead of the provider. The count goes on
  // across calls because it is compared with the provider's running total.
  void Write(const std::string& text, uint32_t& written) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      line += "\n";
      size_t done = 0;
      while (done < line.size()) {
        // A write may take only part of a line; the loop goes on from there and repeats a failed
        // write.
        const ssize_t n = ::write(master, line.data() + done, line.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
      }
      ++written;
      for (int i = 0; i < 2000 && written > ldp->GetSentencesPumped() + 8; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(ReplayedReceiver, FixKindsShowTheProvidersLastRecord) {
  StoreLastPvtRecord(ovnPVTData_t{});
  Make(16);
  const std::vector<trekdemo::DriveFix> drive = trekdemo::DemoDrive(4);
  uint32_t written = 0;
  for (const trekdemo::DriveFix& f : drive) Write(trekdemo::NmeaEpoch(f), written);
  // Another epoch closes the receiver's cycle of the last.
  trekdemo::DriveFix next = drive.back();
  next.second += 1;
  Write(trekdemo::NmeaEpoch(next), written);
  ovnPVTData_t last;
  for (int i = 0; i < 2000; ++i) {
    last = LastPvtRecord();
    // The zeroed record stored at the start has second 0, so it cannot end the wait; the loop
    // gives up after 2000 polls.
    if (last.m_Position.m_nFixState == OVN_FIX_STATE_VALID && last.m_Time.m_nSecond >= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(last.m_Position.m_nFixState, OVN_FIX_STATE_VALID);
  ASSERT_GE(last.m_Time.m_nSecond, 3);

  Choose(5);
  EXPECT_EQ(Text(field->ValuePrompt()), u"  432.00 meters ");
  Choose(0);
  EXPECT_EQ(Text(field->ValuePrompt()), u"2026/05/01");
  Choose(1);
  const std::u16string time = Text(field->ValuePrompt());
  // The last digit is left open, as the wait accepts any second from 3 up.
  EXPECT_EQ(time.substr(0, 7), u"10:00:0");
  Choose(3);
  char speed[20];
  std::snprintf(speed, sizeof speed, "%4d Km/H", static_cast<int>(last.m_fSpeed * 3.6));
  // Nine characters: four for the number and five for the unit with its space.
  EXPECT_EQ(Text(field->ValuePrompt()), std::u16string(speed, speed + 9));
  EXPECT_GT(last.m_fSpeed * 3.6, 30.0);  // the drive is at about 12 m/s
  Choose(4);
  char heading[8];
  std::snprintf(heading, sizeof heading, "%03d ", static_cast<int>(last.m_fCourse));
  EXPECT_EQ(Text(field->ValuePrompt()), std::u16string(heading, heading + 4) + u"\u00B0");

  const auto texts = Redrawn();
  // Checks that the text is really drawn, not just held by the control.
  EXPECT_NE(std::find(texts.begin(), texts.end(), Text(field->ValuePrompt())), texts.end());
  Snap("data_field_heading");
}

}  // namespace
