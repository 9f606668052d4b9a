// The update log's bytes, the progress bars and the step icons, through a
// recording page.
#include "uplift/progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "package.h"

using uplift::Arg;
using uplift_test::Lang;
using uplift_test::Package;

namespace {

// Keeps the last value sent to each control, keyed by control id, so a test reads the final state
// and not the sequence. The call count covers all four setters, which lets a test prove that
// nothing was sent.
struct RecordingView : uplift::ProgressView {
  std::map<int, std::u16string> texts;
  std::map<int, std::pair<int32_t, int32_t>> ranges;
  std::map<int, int32_t> pos;
  std::map<int, int> icons;
  int calls = 0;
  void SetText(int c, const std::u16string& t) override { texts[c] = t, ++calls; }
  void SetRange(int c, int32_t lo, int32_t hi) override { ranges[c] = {lo, hi}, ++calls; }
  void SetPos(int c, int32_t p) override { pos[c] = p, ++calls; }
  void SetIcon(int c, int i) override { icons[c] = i, ++calls; }
};

// Opens in binary so that CR LF pairs arrive unchanged. The name is relative, so the fixture's
// Package must have moved the current folder first; a log that does not exist reads as an empty
// string.
std::string LogBytes() {
  std::ifstream in(uplift::kLogName, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class UpliftProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    // No update under way, whatever the case before left.
    uplift::SetProgressView(nullptr);
    // Runs while no view is attached, so its own bar updates are not recorded and each case starts
    // with a call count of zero.
    uplift::ResetProgress(0);
    uplift::SetProgressView(&view);
  }
  // The view is a member of the fixture, so it is detached before it is destroyed and no pointer
  // to it stays behind.
  void TearDown() override { uplift::SetProgressView(nullptr); }
  Package pkg;
  RecordingView view;
};

}  // namespace

// The break goes before each entry, not after it. LANG must be set before the libraries load for
// the German text to be chosen, and its umlaut is logged as the single byte e4.
TEST_F(UpliftProgress, LogHasEmptyFirstLineCrLfAndNoFinalBreak) {
  Lang lang("de_DE");
  ASSERT_TRUE(uplift::LoadLanguageLibraries());
  uplift::LogText(10302, {Arg(u"0140")});
  // 5000000000 does not fit in 32 bits; cut to its low half it would print as 705032704.
  uplift::LogWide(u"%d files, %I64u bytes", {Arg(int32_t{3}), Arg(uint64_t{5000000000})});
  uplift::LogNarrow("caf\xe9 %hs", {Arg("ok")});
  uplift::LogNarrow("%s", {Arg(std::string("Failed to get GPS Firmware version!"))});
  // Exception texts are written as they are, never read as formats.
  uplift::LogException("Couldn't copy %s%n\nsecond line");
  EXPECT_EQ(LogBytes(),
            "\r\nAngeschlossenes Ger\xe4t: 0140"
            "\r\n3 files, 5000000000 bytes"
            "\r\ncaf\xe9 ok"
            "\r\nFailed to get GPS Firmware version!"
            "\r\nCouldn't copy %s%n\r\nsecond line");
}

// The limit of 511 characters leaves out the leading CR LF. A format with two places and one
// argument is logged unformatted.
TEST_F(UpliftProgress, LongEntriesAreCutAndUnfitFormatsWrittenAsTheyStand) {
  uplift::LogWide(u"%s", {Arg(std::u16string(600, u'a'))});
  uplift::LogWide(u"%s and %s", {Arg(u"one")});
  EXPECT_EQ(LogBytes(), "\r\n" + std::string(511, 'a') + "\r\n%s and %s");
}

// The failed entry is not kept for later: once the folder is gone, the log holds just the next
// entry.
TEST_F(UpliftProgress, EntryWhoseLogCannotOpenIsDropped) {
  std::filesystem::create_directory(uplift::kLogName);  // cannot be opened as a file
  uplift::LogWide(u"lost");
  uplift::ShowStatusText(u"still shown");
  EXPECT_EQ(view.texts[uplift::kStatusLine], u"still shown");
  std::filesystem::remove(uplift::kLogName);
  uplift::LogWide(u"kept");
  EXPECT_EQ(LogBytes(), "\r\nkept");
}

TEST_F(UpliftProgress, LinesTakeTextsAndFormats) {
  ASSERT_TRUE(uplift::LoadLanguageLibraries());
  uplift::ShowStatus(10014);
  EXPECT_EQ(view.texts[uplift::kStatusLine], u"Checking the model of the connected unit...");
  uplift::ShowFileLine(10302, {Arg(u"0500")});
  EXPECT_EQ(view.texts[uplift::kFileLine], u"Connected unit: 0500");
  uplift::ShowFileLineFmt(u"\\HDD\\%s (%d%%)", {Arg(u"a.txt"), Arg(int32_t{7})});
  EXPECT_EQ(view.texts[uplift::kFileLine], u"\\HDD\\a.txt (7%)");
  uplift::ShowFileLineDefault();
  EXPECT_EQ(view.texts[uplift::kFileLine], u"This update is not meant for the connected unit.");
}

TEST_F(UpliftProgress, BarsMoveOnlyAfterResetAndUpTo100) {
  std::vector<uint32_t> device;
  auto writer = [&](uint32_t p) {
    device.push_back(p);
    throw std::runtime_error("device gone");  // swallowed
  };
  uplift::ReportProgress(50, 100, writer);
  EXPECT_EQ(view.calls, 0);
  EXPECT_TRUE(device.empty());

  uplift::ResetProgress(1000);
  EXPECT_EQ(view.ranges[uplift::kOverallBar], std::make_pair(0, 100));
  EXPECT_EQ(view.ranges[uplift::kFileBar], std::make_pair(0, 100));
  // 400 of 1000 bytes moves the overall bar to 40, while the first argument, 50, goes to the file
  // bar.
  uplift::ReportProgress(50, 400, writer);
  EXPECT_EQ(view.pos[uplift::kOverallBar], 40);
  EXPECT_EQ(view.pos[uplift::kFileBar], 50);
  // More bytes than announced: the overall bar stays at its last value.
  uplift::ReportProgress(100, 600, writer);
  // The bytes now add up to 1100 of 1000: the writer is still given 110, but neither bar passes
  // 100.
  uplift::ReportProgress(150, 100, writer);
  EXPECT_EQ(view.pos[uplift::kOverallBar], 100);
  EXPECT_EQ(view.pos[uplift::kFileBar], 100);
  EXPECT_EQ(device, (std::vector<uint32_t>{40, 100, 110}));
  uplift::ResetProgress(0);
}

// The rows build on each other. State 1 makes its step the current one; states 0, 2 and 3 change
// just the icon, so step 1 in state 2 leaves step 2 current.
TEST_F(UpliftProgress, StepIconsPerStateAndTheCurrentStep) {
  struct Case {
    int step, state, control, icon, current;
  } cases[] = {{0, 1, 1009, 139, 0}, {0, 0, 1009, 138, 0}, {2, 1, 1010, 139, 2},
               {1, 2, 1012, 156, 2}, {3, 3, 1011, 136, 2}, {1, 1, 1012, 139, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.step << "/" << c.state);
    uplift::SetStepIcon(c.step, c.state);
    EXPECT_EQ(view.icons[c.control], c.icon);
    EXPECT_EQ(uplift::CurrentStep(), c.current);
  }
  const int before = view.calls;
  // Step 4 and state 7 lie outside the ranges 0 to 3 used above, and neither call reaches the
  // view.
  uplift::SetStepIcon(4, 1);
  uplift::SetStepIcon(1, 7);
  EXPECT_EQ(view.calls, before);
}
