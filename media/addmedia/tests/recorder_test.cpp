// The menu's record button in the test program itself, with a recorder
// screen of the test's put in: it runs over the menu once the recordings
// folder is there, and its 1001 ends the whole run.
#include <gtest/gtest.h>

#include "support/inprocess.h"

namespace {

struct Recorder {
  static inline std::atomic<int> runs{0};
  static inline std::atomic<INT_PTR> answer{0};
  static inline std::atomic<bool> folder{false};
  static INT_PTR Run(HINSTANCE, HWND owner) {
    ++runs;
    folder = SysIsDirectory(u"\\SDMMC\\My Music\\Recordings") && owner != nullptr;
    return answer;
  }
};

class RecordVoice : public amtest::InProcessTest {
 protected:
  void SetUp() override {
    InProcessTest::SetUp();
    // The card without its music folders: the button makes them.
    std::filesystem::remove_all(Host("SDMMC/My Music"));
    Recorder::runs = 0;
    previous_ = AddMediaRecorder();
    AddMediaSetRecorder(&Recorder::Run);
  }
  void TearDown() override {
    AddMediaSetRecorder(previous_);
    InProcessTest::TearDown();
  }
  AddMediaRecorderFn previous_ = nullptr;
};

TEST_F(RecordVoice, TheRecorderRunsOverTheMenuAndItsEndEndsTheRun) {
  for (INT_PTR answer : {INT_PTR(0), INT_PTR(1001)}) {
    SCOPED_TRACE(answer);
    Recorder::answer = answer;
    std::atomic<bool> stayed{false};
    script_ = std::thread([&] {
      if (!Top(1)) return;
      TapAt(115, 252);
      if (answer == 0) {
        stayed = UiOpenDialogs().size() == 1;
        CloseAll();
      }
    });
    const int runs = Recorder::runs;
    EXPECT_EQ(AddMediaInit(resources_, nullptr, manager_, client_.get(), nullptr, &nav_, nullptr,
                           nullptr),
              1);
    script_.join();
    EXPECT_EQ(Recorder::runs, runs + 1);
    EXPECT_TRUE(Recorder::folder);
    if (answer == 0) {
      EXPECT_TRUE(stayed) << "the menu stays after a recording";
    }
  }
  EXPECT_TRUE(nav_.Requests().empty()) << "the recorder sends its own requests";
}

}  // namespace
