// The photo list and calendar over the device's language library, which
// the media application hands to every view library: their title is the
// photos' own, not the music view's question that shares the id before it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ce/uiscript.h"
#include "photoview/photocalendardlg.h"
#include "photoview/photolistdlg.h"
#include "support/devicetexts.h"
#include "support/pvfixture.h"
#include "support/videofixture.h"

namespace {

class PhotoDeviceTexts : public pvtest::LibraryTest {
 protected:
  void SetUp() override {
    device_ = kittest::LoadDeviceTexts();
    LibraryTest::SetUp();
    if (HasFatalFailure()) return;
    if (!device_) GTEST_SKIP() << "the build has no media application's language library";
    AddPhoto("a.jpg", pvtest::Photo(64, 48, 1));
    PvState() = PvLibraryState{device_, manager_, client_.get(), nullptr, &link_};
  }
  void TearDown() override {
    PvState() = PvLibraryState{};
    LibraryTest::TearDown();
    if (device_) FreeLibrary(device_);
  }
  // Runs the screen until it is up and quiet, notes what it shows, and
  // closes it with the back key.
  void Run(SimpleDialog& screen) {
    kittest::ShownTexts shown;
    std::thread script([&] {
      for (int i = 0; i < 2000 && UiOpenDialogs().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ce::wait_ui_idle(5000);
      title_ = kittest::ShownTexts::Shows(u"Photos & Videos");
      question_ = kittest::ShownTexts::Shows(u"Delete this playlist?");
      lines_ = kittest::ShownTexts::Lines();
      for (HWND d : UiOpenDialogs()) PostMessageW(d, WM_KEYDOWN, VK_BACK, 0);
    });
    screen.DoModal(device_, kUiDialogTemplate, nullptr);
    script.join();
  }

  HMODULE device_ = nullptr;
  pvtest::NoteLink link_;
  std::atomic<bool> title_{false}, question_{true};
  std::string lines_;
};

TEST_F(PhotoDeviceTexts, ThePhotoListIsTitledWithThePhotos) {
  PhotoListDlg screen(nullptr, client_.get(), nullptr, nullptr, nullptr);
  Run(screen);
  EXPECT_TRUE(title_) << lines_;
  EXPECT_FALSE(question_) << lines_;
}

TEST_F(PhotoDeviceTexts, ThePhotoCalendarIsTitledWithThePhotos) {
  PhotoCalendarDlg screen(nullptr, client_.get(), nullptr, 2010, 5, 9);
  Run(screen);
  EXPECT_TRUE(title_) << lines_;
  EXPECT_FALSE(question_) << lines_;
}

}  // namespace
