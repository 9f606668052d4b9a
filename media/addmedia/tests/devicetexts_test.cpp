// The add-media pick list over the device's language library, the one the
// media application hands to every view library: it is titled as the
// photo list is, by the id both take for the card's photos and videos.
#include <gtest/gtest.h>

#include "photopick.h"
#include "support/devicetexts.h"
#include "support/inprocess.h"

namespace {

class PickDeviceTexts : public amtest::InProcessTest {
 protected:
  void SetUp() override {
    device_ = kittest::LoadDeviceTexts();
    InProcessTest::SetUp();
    if (HasFatalFailure()) return;
    if (!device_) GTEST_SKIP() << "the build has no media application's language library";
    AddMedia().resources = device_;
    AddFile("SDMMC/DCIM/IMG_1000.jpg", pvtest::Photo(320, 240, 1));
    thumbs_ = std::make_unique<ThumbEngineClient>(manager_);
    ASSERT_EQ(thumbs_->Setup(kPickThumbFormat, kPickThumbWidth, kPickThumbHeight), 1);
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    thumbs_.reset();  // the engine goes before its manager
    InProcessTest::TearDown();
    if (device_) FreeLibrary(device_);
  }
  HMODULE device_ = nullptr;
  std::unique_ptr<ThumbEngineClient> thumbs_;
};

TEST_F(PickDeviceTexts, ThePickListIsTitledWithThePhotosAndVideos) {
  kittest::ShownTexts shown;
  PhotoPickListDlg dlg(client_.get(), thumbs_.get());
  bool title = false, question = true;
  std::string lines;
  script_ = std::thread([&] {
    if (Top(1)) {
      title = kittest::ShownTexts::Shows(u"Photos & Videos");
      question = kittest::ShownTexts::Shows(u"Delete this playlist?");
      lines = kittest::ShownTexts::Lines();
    }
    CloseAll();
  });
  dlg.DoModal(device_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_TRUE(title) << lines;
  EXPECT_FALSE(question) << lines;
}

}  // namespace
