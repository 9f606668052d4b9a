// Saved-settings component on its own: store requests, file switch, bad
// requests and shut-down, with the settings files made by the test's writer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ce/debug.h"

#include "ovnosabstraction.h"
#include "ovnsavedsettings.h"
#include "ovntest/sstestfile.h"

namespace {

// Polls the condition with a short sleep between tries, for up to five seconds on the steady
// clock, which a change of the system time does not move.
bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    ovnSleep(2);
  }
  // One last try after the deadline, so a condition that came true during the final sleep still
  // counts.
  return condition();
}

// A null data object, a failed read and an empty value all come back as an empty vector, so tests
// that must tell "missing" apart compare the pointer itself. The buffer handed out by
// GetSerialData is released here.
std::vector<uint8_t> Bytes(ovnCData<>* data) {
  std::vector<uint8_t> out;
  if (data == nullptr) return out;
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  uint16_t tag = 0;
  if (data->GetSerialData(&buffer, &length, &tag) == 0 && buffer != nullptr)
    out.assign(buffer, buffer + length);
  delete[] buffer;
  return out;
}

// The data object and its bytes end with this call, while the effect of the request may show only
// later; tests therefore wait for the result or delete the component before they look at the file.
void Send(ovnCSavedSettings& ss, uint32_t id, std::vector<uint8_t> value, uint32_t mode) {
  CSavedSettingData data(id, mode);
  data.SetValue(value.data(), static_cast<uint32_t>(value.size()));
  ss.DoAction(&data);
}

// Reads the file through a utility object of its own, not through the component under test, so a
// match proves that the value reached the file. A missing file or id gives an empty vector, which
// lets WaitFor call this before the file exists.
std::vector<uint8_t> FileValue(const char16_t* path, uint32_t id) {
  ovnCSavedSettingsUtility u(path, true);
  u.Load();
  ovnDataBlob* v = nullptr;
  u.GetValue(id, &v);
  return v != nullptr && v->m_pValue != nullptr
             ? std::vector<uint8_t>(v->m_pValue, v->m_pValue + v->m_nLength)
             : std::vector<uint8_t>{};
}

const char16_t* kFile = u"\\HDD\\USER\\A.DAT";

TEST(ovnSerialString, SerialFormHasNoTerminatorAndBoundedReads) {
  ovnSerialString s;
  s.Set("B.DAT");
  ovnCSerialStream out(16);
  s.Serialize(out);
  // Four length bytes and the five characters of "B.DAT"; a terminator would make it ten.
  ASSERT_EQ(9, out.GetLength());
  std::vector<uint8_t> form(out.GetBuffer(), out.GetBuffer() + out.GetLength());
  EXPECT_EQ((std::vector<uint8_t>{5, 0, 0, 0, 'B', '.', 'D', 'A', 'T'}), form);

  // The third row's length reads as 2147483647 in little-endian order with a single byte behind
  // it, and the fourth ends inside the length field itself. Both have to fail without reading past
  // the bytes given.
  struct Case {
    const char* legend;
    std::vector<uint8_t> bytes;
    int32_t rc;
    const char* text;
  } cases[] = {
      {"whole form", form, 0, "B.DAT"},
      {"length 0", {0, 0, 0, 0}, 0, nullptr},
      {"length beyond the form", {0xFF, 0xFF, 0xFF, 0x7F, 'x'}, -1, nullptr},
      {"length cut short", {5, 0}, -1, nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnSerialString back;
    // Earlier text is set first, so the rows that expect null also show that an empty or failed
    // read drops the old string.
    back.Set("old");
    ovnCSerialStream in(0);
    in.Attach(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), 0);
    EXPECT_EQ(c.rc, back.Deserialize(in));
    uint16_t tag = 0;
    // The bytes belong to the vector in the case, so the stream lets go of them before it is
    // destroyed.
    in.Detach(tag);
    if (c.text == nullptr) {
      EXPECT_EQ(nullptr, back.Get());
    } else {
      EXPECT_STREQ(c.text, back.Get());
    }
  }
}

// googletest builds a new fixture object for each test, so each one gets a device root of its own.
class Component : public ::testing::Test {
 protected:
  sstest::DeviceRoot root;
};

TEST_F(Component, ConstructionDefaultsAndInvalidIds) {
  ovnCSavedSettings table;
  EXPECT_EQ(SS_INITIAL_WRITE_INTERVAL, table.GetWriteInterval());
  EXPECT_EQ(-1, table.Init());  // no path yet
  ovnCSavedSettings ss(kFile);
  EXPECT_EQ(SS_DEFAULT_WRITE_INTERVAL, ss.GetWriteInterval());
  EXPECT_EQ(nullptr, ss.GetDataPtr(0x0D000001));  // no thread before Init
  ASSERT_EQ(0, ss.Init());
  // The first two ids are the invalid ones; the third is well formed and merely has no value. All
  // three answer null.
  EXPECT_EQ(nullptr, ss.GetDataPtr(0x0D000000));
  EXPECT_EQ(nullptr, ss.GetDataPtr(0x02000001));
  EXPECT_EQ(nullptr, ss.GetDataPtr(0x0D000001));  // neither file nor defaults
}

TEST_F(Component, PendingChangesAreWrittenWhenTheComponentIsDeleted) {
  {
    // The closing brace of this block destroys the component, and that is the step under test: the
    // file is read only afterwards, with no waiting.
    ovnCSavedSettings ss(kFile);
    ASSERT_EQ(0, ss.Init());
    Send(ss, 0x0D000021, {1}, 0);
    Send(ss, 0x0D000021, {2}, 0);  // replaces the pending value
    Send(ss, 0x0D000022, {3}, 0);
  }
  EXPECT_EQ(std::vector<uint8_t>{2}, FileValue(kFile, 0x0D000021));
  EXPECT_EQ(std::vector<uint8_t>{3}, FileValue(kFile, 0x0D000022));
}

// A damaged file whose backup cannot mend it (here there is none) used to
// stop the start with the damage code, every boot; the settings read before
// the damage serve instead, and a good backup still replaces the file.
TEST_F(Component, DamagedFileStartsOnWhatItHoldsAndAGoodBackupMendsIt) {
  const auto damaged =
      sstest::Cat({sstest::Record(0, 0x0D000061, {1}), sstest::Record(0, 0x0D000062, {9}, 0, 5),
                   std::vector<uint8_t>{0x01, 0x02}});
  sstest::WriteFile(root.Host("HDD/USER/A.DAT"), damaged);
  {
    ovnCSavedSettings ss(kFile);
    ASSERT_EQ(0, ss.Init());
    EXPECT_EQ(std::vector<uint8_t>{1}, Bytes(ss.GetDataPtr(0x0D000061)));
    EXPECT_EQ(nullptr, ss.GetDataPtr(0x0D000062));
  }
  sstest::WriteFile(root.Host("HDD/USER/A.tmp"), sstest::Record(0, 0x0D000061, {4}));
  // The first component has run on this file and may have changed it, so the damage is put back
  // before the second start. The backup holds 4 where the damaged file holds 1, which tells the
  // two sources apart.
  sstest::WriteFile(root.Host("HDD/USER/A.DAT"), damaged);
  ovnCSavedSettings ss(kFile);
  ASSERT_EQ(0, ss.Init());
  EXPECT_EQ(std::vector<uint8_t>{4}, Bytes(ss.GetDataPtr(0x0D000061)));
}

TEST_F(Component, RequestWithoutValueIsRefusedAndLaterRequestsServed) {
  ovnCSavedSettings ss(kFile);
  ASSERT_EQ(0, ss.Init());
  Send(ss, 0x0D000031, {}, 1);
  // The log is checked without a wait, so the refusal has to happen inside DoAction.
  EXPECT_TRUE(root.Logged("Invalid Setting Attributes"));
  Send(ss, 0x0D000032, {7}, 1);
  // Once the later request is in the file, the empty result for the refused id below is no longer
  // just a matter of being too early.
  ASSERT_TRUE(WaitFor([&] { return FileValue(kFile, 0x0D000032) == std::vector<uint8_t>{7}; }));
  EXPECT_TRUE(FileValue(kFile, 0x0D000031).empty());
}

TEST_F(Component, NewFileCommandSwitchesFileAndRepublishesSettings) {
  sstest::WriteFile(root.Host("HDD/USER/A.DAT"), sstest::Record(0, 0x0D000041, {1}));
  sstest::WriteFile(root.Host("HDD/USER/B.DAT"), sstest::Record(0, 0x0D000041, {2}));
  ovnCSavedSettings ss(kFile);
  ASSERT_EQ(0, ss.Init());
  // Pins the old file's value first; without it, the 2 awaited below would not prove a switch.
  EXPECT_EQ(std::vector<uint8_t>{1}, Bytes(ss.GetDataPtr(0x0D000041)));

  ovnCData<ovnSerialString> command(SS_NEW_FILE_ID);
  ovnSerialString name;
  name.Set("\\HDD\\USER\\B.DAT");
  command.Store(name);
  ss.DoAction(&command);
  // The command is served in the background, so the new value is polled for. The backup path has
  // to follow the new file, with .tmp in place of .DAT.
  ASSERT_TRUE(WaitFor([&] { return Bytes(ss.GetDataPtr(0x0D000041)) == std::vector<uint8_t>{2}; }));
  EXPECT_EQ(std::u16string(u"\\HDD\\USER\\B.tmp"), ss.GetUtility()->GetBackupPath());
}

}  // namespace

namespace {

TEST_F(Component, RequestsQueuedWithoutARunningThreadAreWrittenAtDeletion) {
  {
    ovnCSavedSettings ss(kFile);  // never started: nothing serves the queue
    Send(ss, 0x0D000051, {5}, 0);
  }
  EXPECT_EQ(std::vector<uint8_t>{5}, FileValue(kFile, 0x0D000051));
}

}  // namespace

namespace {

// The "SSC:" lines of the debug port, one per entry.
std::vector<std::string> TraceLines(const ce::DebugCapture& capture) {
  // An entry counts once its newline arrives, so unfinished text at the end is dropped. The rfind
  // call with position 0 tests only the start of the line.
  std::vector<std::string> lines;
  std::string line;
  for (char16_t c : capture.text()) {
    if (c == u'\n') {
      if (line.rfind("SSC:", 0) == 0) lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  return lines;
}

TEST_F(Component, ThreadTraceIsOffUntilSwitchedOn) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "trace on" : "trace off");
    ce::DebugCapture capture;
    ovnCSavedSettingsThread::SetTrace(on);
    {
      ovnCSavedSettings ss(kFile);
      ASSERT_EQ(0, ss.Init());
      // The file outlives the first pass, so each pass stores a different value; with the same
      // one, the second wait would be met by the old file before the thread had done anything.
      const std::vector<uint8_t> value{static_cast<uint8_t>(on ? 2 : 1)};
      Send(ss, 0x0D000061, value, 1);  // the queue's event has no name in the trace
      ASSERT_TRUE(WaitFor([&] { return FileValue(kFile, 0x0D000061) == value; }));
    }
    // The switch is static and would carry over into later tests. It is turned off only after the
    // component is gone, so that the exit entry is still traced.
    ovnCSavedSettingsThread::SetTrace(false);
    const std::vector<std::string> expected =
        on ? std::vector<std::string>{"SSC: -WFE", "SSC: -WFE", "SSC: +SS_EXIT_EVENT"}
           : std::vector<std::string>{};
    EXPECT_EQ(expected, TraceLines(capture));
  }
  EXPECT_FALSE(ovnCSavedSettingsThread::IsTraceOn());
}

}  // namespace

namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::u16string& text, const std::u16string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Screens ask for a missing setting at every open: the debug port hears of
// each once per loaded file.
TEST_F(Component, MissingSettingIsReportedOncePerFile) {
  ce::DebugCapture capture;
  ovnCSavedSettings ss(kFile);
  ASSERT_EQ(0, ss.Init());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nullptr, ss.GetDataPtr(0x0D000071));
  EXPECT_EQ(nullptr, ss.GetDataPtr(0x0D000072));
  EXPECT_EQ(1u, Count(capture.text(), u"NO VALUE FOR SETTING: 0x0d000071"));
  EXPECT_EQ(1u, Count(capture.text(), u"NO VALUE FOR SETTING: 0x0d000072"));

  // The capture spans the whole test, so after the reset the total for this id goes from 1 to 2
  // and does not start again.
  ASSERT_EQ(0, ss.Reset());
  EXPECT_EQ(nullptr, ss.GetDataPtr(0x0D000071));
  EXPECT_EQ(2u, Count(capture.text(), u"NO VALUE FOR SETTING: 0x0d000071"));
}

}  // namespace

namespace {

// Readers that keep what they read ask the change count whether there is
// anything newer: it moves once a stored value shows, and once another
// file is in place even for a setting that no data object held yet; a read
// alone leaves it.
TEST_F(Component, ChangeCountMovesOnceAChangedValueShows) {
  ovnCSavedSettings ss(kFile);
  ASSERT_EQ(0, ss.Init());
  // The count is static and earlier tests in the process may have moved it, so it is compared with
  // a starting value and not with a fixed number.
  const uint32_t start = ovnCSavedSettings::ChangeCount();
  EXPECT_EQ(nullptr, ss.GetDataPtr(0x0D000081));
  EXPECT_EQ(start, ovnCSavedSettings::ChangeCount());

  Send(ss, 0x0D000081, {4}, 0);
  // Waits for the count, not the value: the read that follows has no wait, so the count may move
  // only once the new value can be read.
  ASSERT_TRUE(WaitFor([&] { return ovnCSavedSettings::ChangeCount() != start; }));
  EXPECT_EQ(std::vector<uint8_t>{4}, Bytes(ss.GetDataPtr(0x0D000081)));
  const uint32_t stored = ovnCSavedSettings::ChangeCount();
  EXPECT_EQ(std::vector<uint8_t>{4}, Bytes(ss.GetDataPtr(0x0D000081)));
  EXPECT_EQ(stored, ovnCSavedSettings::ChangeCount());
}

TEST_F(Component, ChangeCountMovesWhenTheFileSwitchesUnderASettingNeverHeld) {
  sstest::WriteFile(root.Host("HDD/USER/B.DAT"), sstest::Record(0, 0x0D000082, {2}));
  ovnCSavedSettings ss(kFile);
  ASSERT_EQ(0, ss.Init());
  EXPECT_EQ(nullptr, ss.GetDataPtr(0x0D000082));  // missing: no data object holds it
  // Taken after the read of the missing setting, so only the file switch can account for a later
  // change.
  const uint32_t before = ovnCSavedSettings::ChangeCount();

  ovnCData<ovnSerialString> command(SS_NEW_FILE_ID);
  ovnSerialString name;
  name.Set("\\HDD\\USER\\B.DAT");
  command.Store(name);
  ss.DoAction(&command);
  ASSERT_TRUE(WaitFor([&] { return ovnCSavedSettings::ChangeCount() != before; }));
  EXPECT_EQ(std::vector<uint8_t>{2}, Bytes(ss.GetDataPtr(0x0D000082)));
}

}  // namespace
