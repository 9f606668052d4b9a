// The camera window over the synthetic camera: the live picture in its
// rectangle between the screens, a photo reviewed and written as a JPEG,
// and a photo the card does not take.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "hostfixture.h"

namespace {

using camtest::HostTest;

class PhotoWindow : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    DefaultLibrary();
  }
  void TearDown() override {
    ce::fail_file_writes_from(0);
    HostTest::TearDown();
  }
  // The driver paints on its own thread: wait (bounded) for a few frames.
  static bool WaitPaints(int32_t n) {
    for (int i = 0; i < 400 && ce::synthcam::preview_paints() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ce::synthcam::preview_paints() >= n;
  }
  std::string HostPath(const WCHAR* device) {
    std::string rel = ce::to_utf8(std::u16string(device).substr(1));
    for (char& c : rel)
      if (c == '\\') c = '/';
    return Device(rel).string();
  }
};

TEST_F(PhotoWindow, TheLivePictureFillsRows63To242) {
  HWND w = Init(1, 1);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitPaints(2));
  uint16_t* image = nullptr;
  // Held, the picture stays as painted while the screen is compared.
  ASSERT_EQ(CamGetPreviewFrame(camapp::CaptureDriverHandle(), &image), 0);
  const auto screen = ce::screen_host().frame_buffer().copy();
  const int32_t sw = ce::screen_width();
  int32_t same = 0;
  for (int32_t y = 0; y < 180; ++y)
    same += std::memcmp(&screen[size_t(63 + y) * sw], image + y * 240, 480) == 0;
  EXPECT_EQ(same, 180);
  CamReleasePreviewFrame(camapp::CaptureDriverHandle());
  Snapshot("live_preview");
  // The screens around it stay the window's.
  EXPECT_NE(std::memcmp(&screen[size_t(62) * sw], image, 480), 0);
}

TEST_F(PhotoWindow, APhotoIsReviewedAndWrittenAsAJpeg) {
  if (std::system("command -v djpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs djpeg";
  HWND w = Init(1, 0);
  ASSERT_NE(w, nullptr);
  Key(w, 13);
  EXPECT_EQ(State()->ViewState, 1);
  Snapshot("photo_review");
  const std::string file = HostPath(State()->CurrentFile);
  calls_.clear();
  Action(w, 2052);  // waits for the photo, then hands it to the host
  ASSERT_GE(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].kind, kHostMsgFileNotice);
  int32_t pw = 0, ph = 0;
  camapp::GetCaptureSize(&pw, &ph, State()->PhotoResolution, 1);
  const std::string cmd = "djpeg -dct int -pnm '" + file + "' | head -c 20";
  std::string head;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[32] = {};
    head.assign(buf, fread(buf, 1, 20, p));
    pclose(p);
  }
  EXPECT_EQ(head.rfind("P6\n" + std::to_string(pw) + " " + std::to_string(ph) + "\n", 0), 0u)
      << head;
}

TEST_F(PhotoWindow, APhotoTheCardDoesNotTakeIsToldAndNotAnnounced) {
  HWND w = Init(1, 0);
  ASSERT_NE(w, nullptr);
  ce::fail_file_writes_from(1);
  Key(w, 13);
  const std::string file = HostPath(State()->CurrentFile);
  calls_.clear();
  Action(w, 2052);
  ce::fail_file_writes_from(0);
  EXPECT_TRUE(Calls(kCamMsgHostRequest).empty());
  const auto messages = Calls(kCamMsgHostMessage);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, kHostMsgPlain);
  // A locked card never gets this far: the card has no room.
  EXPECT_EQ(messages[0].text, u"Not enough room on the card");
  EXPECT_EQ(State()->ViewState, 0);
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
