// The capture control over the synthetic camera: the driver's call order,
// zoom codes, capture sizes, stills checked against the blitter, frames
// the control must refuse, and photos written as JPEG files that djpeg and
// exiftool read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "camapp/capture.h"
#include "camfixture.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/synthcam.h"

namespace sc = ce::synthcam;

namespace {

using camapp::CameraState;

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns what the command wrote to standard output. The exit status is dropped, and a command
// that cannot be started gives an empty string, so the tests judge the text alone.
std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The synthetic camera and the capture control are shared by the whole process, so the camera is
// reset on both sides of each test. Teardown closes the control before that reset, which also
// covers tests that stop early at a failed assertion.
class Capture : public camtest::CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    sc::reset();
    state_ = CameraState{};
    state_.CameraZoom = 1;
    state_.PhotoQuality = 70;
    cap_ = camapp::LiveCaptureControl();
  }
  void TearDown() override {
    cap_->Close();
    sc::reset();
    CardTest::TearDown();
  }
  std::vector<std::string> LogSince(size_t from) {
    const auto all = sc::call_log();
    // The start is held to the log's length, so an index past the end gives an empty list instead
    // of an invalid range.
    return std::vector<std::string>(all.begin() + ptrdiff_t(std::min(from, all.size())), all.end());
  }
  CameraState state_{};
  camapp::CaptureControl* cap_ = nullptr;
};

TEST_F(Capture, DriverCallsComeInTheDriversOrder) {
  ASSERT_EQ(cap_->Open(nullptr, &state_), 0);
  ASSERT_EQ(cap_->Configure(1, 30), 0);
  ASSERT_EQ(cap_->StartPreview(), 0);
  // The second call answers 1 and adds nothing to the driver log, as the list below shows with its
  // single CamShowPreview 1.
  EXPECT_EQ(cap_->StartPreview(), 1) << "shown once";
  std::vector<uint8_t> buffer(camapp::kCaptureBufferBytes);
  BITMAPINFOHEADER* review = camapp::MakeDib(240, 297, 16);
  ASSERT_EQ(cap_->CaptureStill(buffer.data(), review), 0);
  cap_->Close();
  // The recorder component sets the preview as it opens the camera; the
  // capture control sets it again before its first preview.
  const std::vector<std::string> want = {
      "CamOpen",
      "CamSetPreview",
      "CamSetPreview",
      "CamSetFormat 1024x768",
      "CamEnablePreview 1",
      "CamShowPreview 1",
      "CamShowPreview 0",
      "CamEnablePreview 0",
      "CamStartCapture",
      "CamGetFrame",
      "CamReleaseFrame",
      "CamStopCapture",
      "CamClose",
  };
  EXPECT_EQ(sc::call_log(), want);
  camapp::FreeDib(review);
}

TEST_F(Capture, FormatRetriedOnceAfterAQueryAndDriverFailuresPassThrough) {
  sc::set_switches({.refuseOnce = true});
  ASSERT_EQ(cap_->Open(nullptr, &state_), 0);
  EXPECT_EQ(cap_->Configure(0, 30), 0);
  // The first three entries belong to opening: CamOpen and two CamSetPreview. What follows is the
  // refused format, one query and one more attempt.
  EXPECT_EQ(LogSince(3), (std::vector<std::string>{"CamSetFormat 800x600", "CamQueryFormat",
                                                   "CamSetFormat 800x600"}));
  cap_->Close();

  sc::reset();
  sc::set_switches({.refuseAlways = true});
  ASSERT_EQ(cap_->Open(nullptr, &state_), 0);
  EXPECT_EQ(cap_->Configure(0, 30), 3);
  cap_->Close();

  sc::reset();
  sc::set_switches({.openFails = true});
  EXPECT_NE(cap_->Open(nullptr, &state_), 0);
  EXPECT_EQ(camapp::CaptureDriverHandle(), 0u);
}

// Codes run in rows of three per width, one per level: 1280 starts at 36, so level 3 gives 36 + 2
// = 38. A width without a row, such as 640, and a level outside 1 to 3 both give 0.
TEST_F(Capture, ZoomCodesPerWidthAndLevel) {
  struct Case {
    int32_t width, level, code;
  } cases[] = {{160, 1, 21},  {160, 3, 23},  {320, 1, 27},  {320, 2, 28},  {800, 1, 30},
               {800, 3, 32},  {1024, 2, 34}, {1280, 1, 36}, {1280, 3, 38}, {1600, 1, 39},
               {1600, 3, 41}, {640, 1, 0},   {800, 4, 0},   {800, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(camapp::ZoomCode(c.width, c.level), c.code) << c.width << " " << c.level;
}

TEST_F(Capture, ZoomStepsThroughTheRowAndStopsAtItsEnds) {
  ASSERT_EQ(cap_->Open(nullptr, &state_), 0);
  state_.Mode = 1;  // video 160 x 120: codes 21-23
  ASSERT_EQ(cap_->Configure(0, 15), 0);
  // Reads the zoom code back from the driver. The read itself is logged as CamGetParam 2, which
  // the log check further down has to count.
  auto param = [] {
    CamParamRecord r{2, 0, 0, 0};
    CamGetParam(camapp::CaptureDriverHandle(), &r);
    return r.value;
  };
  cap_->ZoomOut();  // no code yet: level 1
  EXPECT_EQ(param(), 21);
  EXPECT_EQ(state_.CameraZoom, 1);
  cap_->ZoomOut();
  EXPECT_EQ(param(), 21);
  cap_->ZoomIn(), cap_->ZoomIn();
  EXPECT_EQ(param(), 23);
  EXPECT_EQ(state_.CameraZoom, 3);
  const size_t before = sc::call_log().size();
  cap_->ZoomIn();
  EXPECT_EQ(param(), 23);
  // One read comes from ZoomIn, which finds the last level and sets nothing; the other comes from
  // the check in the line before.
  EXPECT_EQ(LogSince(before), (std::vector<std::string>{"CamGetParam 2", "CamGetParam 2"}))
      << "no set at level 3";
  // Photo mode at 1600 wide, the level kept.
  state_.Mode = 0;
  ASSERT_EQ(cap_->Configure(3, 15), 0);
  cap_->ApplyZoom();
  // The level stays 3 across the change of mode, and the row for 1600 starts at 39, so the code is
  // 39 + 2 = 41.
  EXPECT_EQ(param(), 41);
  cap_->ZoomOut();
  EXPECT_EQ(param(), 40);
  EXPECT_EQ(state_.CameraZoom, 2);
}

TEST_F(Capture, CaptureSizesAndTheirRange) {
  int32_t w = 0, h = 0;
  EXPECT_EQ(camapp::GetCaptureSize(&w, &h, 3, 1), 0);
  // Width and height are checked as one number: 1600 * 10000 + 1200 is 16001200. The last argument
  // selects photo sizes with 1 and video sizes with 0; index 4 is past the photo sizes and index 2
  // past the video ones.
  EXPECT_EQ(w * 10000 + h, 16001200);
  EXPECT_EQ(camapp::GetCaptureSize(&w, &h, 1, 0), 0);
  EXPECT_EQ(w * 10000 + h, 3200240);
  EXPECT_EQ(camapp::GetCaptureSize(&w, &h, 4, 1), 3);
  EXPECT_EQ(camapp::GetCaptureSize(&w, &h, 2, 0), 3);
  EXPECT_EQ(camapp::GetCaptureSize(nullptr, &h, 0, 1), 2);
}

// An 800 x 600 picture scaled to 240 wide is 180 high, so from top 63 it ends at 243. Starting the
// preview also fills PhotosLeft, here for size 0 and the quality of 70 that the fixture sets.
TEST_F(Capture, PreviewRectangleSitsBetweenTheScreens) {
  ASSERT_EQ(cap_->Open(nullptr, &state_), 0);
  ASSERT_EQ(cap_->Configure(0, 30), 0);
  ASSERT_EQ(cap_->StartPreview(), 0);
  const RECT r = cap_->PreviewRect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 63);
  EXPECT_EQ(r.right, 240);
  EXPECT_EQ(r.bottom, 243);
  EXPECT_EQ(state_.PhotosLeft, int32_t(camapp::PhotosFit(0, 70)));
}

TEST_F(Capture, StillAtEverySizeEqualsTheFrameAndTheBlittersReview) {
  BITMAPINFOHEADER* review = camapp::MakeDib(240, 297, 16);
  ASSERT_NE(review, nullptr);
  // A row of 240 pixels at 16 bits takes 480 bytes, so the image is 40 + 480 * 297 = 142600 bytes
  // with its header.
  EXPECT_EQ(review->biSizeImage, 142600u);
  std::vector<uint8_t> buffer(camapp::kCaptureBufferBytes);
  ASSERT_EQ(cap_->Open(nullptr, &state_), 0);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    int32_t w = 0, h = 0;
    camapp::GetCaptureSize(&w, &h, i, 1);
    ASSERT_EQ(cap_->Configure(i, 30), 0);
    ASSERT_EQ(cap_->StartPreview(), 0);
    ASSERT_EQ(cap_->CaptureStill(buffer.data(), review), 0);
    // A frame holds one and a half bytes per pixel, for example 720,000 bytes at 800 x 600. It is
    // generated again from the last frame number, so the captured bytes can be compared exactly.
    std::vector<uint8_t> frame(size_t(w) * h * 3 / 2);
    sc::make_frame(sc::last_frame_number(), w, h, frame.data());
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.begin()));
    EXPECT_EQ(review->biWidth, 240);
    EXPECT_EQ(review->biHeight, -180);
    std::vector<uint8_t> want(240 * 180 * 2);
    ASSERT_EQ(camapp::ConvertFrame(6, want.data(), 240, 180, 15, frame.data(), w, h, 0, 0), 0);
    // At 16 bits there is no palette, so the pixels begin right behind the 40-byte header.
    EXPECT_EQ(0, std::memcmp(want.data(), reinterpret_cast<uint8_t*>(review) + 40, want.size()));
  }
  camapp::FreeDib(review);
}

TEST_F(Capture, AFrameAtAnotherSizeIsRefusedAndNothingCopied) {
  sc::set_switches({.otherSize = true});
  ASSERT_EQ(cap_->Open(nullptr, &state_), 0);
  ASSERT_EQ(cap_->Configure(3, 30), 0);  // 1600 x 1200 asked, 1280 x 1024 delivered
  // The fill value makes any copying visible: a single changed byte fails the check below.
  std::vector<uint8_t> buffer(camapp::kCaptureBufferBytes, 0xA5);
  BITMAPINFOHEADER* review = camapp::MakeDib(240, 297, 16);
  const size_t before = sc::call_log().size();
  EXPECT_EQ(cap_->CaptureStill(buffer.data(), review), camapp::kCaptureBadFrame);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xA5; }));
  EXPECT_EQ(review->biHeight, -297) << "the review is untouched";
  // Even a refused frame is released and the capture stopped, so the driver is not left holding
  // it.
  EXPECT_EQ(LogSince(before), (std::vector<std::string>{"CamStartCapture", "CamGetFrame",
                                                        "CamReleaseFrame", "CamStopCapture"}));
  camapp::FreeDib(review);
}

TEST_F(Capture, ARecordingPutsItsFirstPreviewFrameIntoThePreviewImage) {
  ASSERT_EQ(cap_->Open(nullptr, &state_), 0);
  state_.Mode = 1;
  BITMAPINFOHEADER* image = camapp::MakeDib(240, 297, 16);
  struct Case {
    int32_t resolution, width, height;
  } cases[] = {{0, 160, 120}, {1, 240, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    state_.VideoResolution = c.resolution;
    state_.ViewState = 4;
    ASSERT_EQ(cap_->Configure(c.resolution, 15), 0);
    cap_->StartRecording(u"\\SDMMC\\clip.mp4", 0, image);
    EXPECT_EQ(image->biWidth, c.width);
    EXPECT_EQ(image->biHeight, -c.height);
    const auto* px = reinterpret_cast<const uint16_t*>(reinterpret_cast<uint8_t*>(image) + 40);
    // The first and last pixel of the top row differ only if a picture was drawn; an image still
    // zeroed would have them equal.
    EXPECT_NE(px[0], px[c.width - 1]) << "the scene's ramp";
    cap_->StopRecording();
  }
  camapp::FreeDib(image);
}

TEST_F(Capture, FrameUtilitiesRefuseUnknownCodes) {
  camimg::BlitImageDesc d{};
  EXPECT_EQ(camapp::FrameFormatDesc(2, &d, 4, 4), 0);
  EXPECT_EQ(camapp::FrameFormatDesc(15, &d, 4, 4), 1);
  EXPECT_EQ(d.kind, 1025u);
  uint8_t px[64] = {};
  EXPECT_EQ(camapp::ConvertFrame(2, px, 4, 4, 15, px, 4, 4, 0, 0), -1);
  BITMAPINFOHEADER* small = camapp::MakeDib(2, 2, 8);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->biClrUsed, 256u);
  // For 2 x 2 at 8 bits: 40 bytes of header, 256 palette entries of 4 bytes, and two rows padded
  // to 4 bytes each.
  EXPECT_EQ(small->biSizeImage, 40u + 1024u + 8u);
  camapp::FreeDib(small);
  EXPECT_EQ(camapp::MakeDib(0, 5, 16), nullptr);
}

class PhotoFile : public Capture {
 protected:
  std::string Host(const char* name) { return (Device("SDMMC") / name).string(); }
};

TEST_F(PhotoFile, EachSizeIsWrittenAsAJpegWithExifOnItsOwnThread) {
  if (!Have("djpeg")) GTEST_SKIP() << "needs djpeg";
  ASSERT_EQ(cap_->Open(nullptr, &state_), 0);
  std::vector<uint8_t> buffer(camapp::kCaptureBufferBytes);
  BITMAPINFOHEADER* review = camapp::MakeDib(240, 297, 16);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    int32_t w = 0, h = 0;
    camapp::GetCaptureSize(&w, &h, i, 1);
    ASSERT_EQ(cap_->Configure(i, 30), 0);
    ASSERT_EQ(cap_->CaptureStill(buffer.data(), review), 0);
    const std::u16string path =
        u"\\SDMMC\\Image_0000" + std::u16string(1, char16_t(u'1' + i)) + u".jpg";
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, camapp::kEncodePhotoEvent);
    ResetEvent(done);
    cap_->StartPhotoJob(buffer.data(), i, path.c_str(), 70, done);
    ASSERT_EQ(WaitForSingleObject(done, 30000), WAIT_OBJECT_0);
    // The event resets itself when the first wait succeeds, so this second wait times out unless
    // the job has signalled twice.
    EXPECT_EQ(WaitForSingleObject(done, 0), DWORD(WAIT_TIMEOUT)) << "set once";
    CloseHandle(done);
    EXPECT_TRUE(cap_->PhotoWritten());
    const std::string file = Host(("Image_0000" + std::to_string(i + 1) + ".jpg").c_str());
    // The decoder's PNM output starts with P6, then width and height, so the first 20 bytes are
    // enough to check the size.
    const std::string head = Shell("djpeg -dct int -pnm '" + file + "' | head -c 20");
    EXPECT_EQ(head.rfind("P6\n" + std::to_string(w) + " " + std::to_string(h), 0), 0u) << head;
    if (Have("exiftool")) {
      const std::string tags =
          Shell("exiftool -s -s -s -ExifImageWidth -ExifImageHeight -Make '" + file + "'");
      EXPECT_EQ(tags, std::to_string(w) + "\n" + std::to_string(h) + "\nLUMIVEX\n");
    }
  }
  camapp::FreeDib(review);
}

TEST_F(PhotoFile, AFailedWriteLeavesNoFileBehind) {
  std::vector<uint8_t> frame(800 * 600 * 3 / 2);
  sc::make_frame(5, 800, 600, frame.data());
  // Writes fail from the third one on, so the encoder has already begun the file when the failure
  // comes and must remove it again. Passing 0 afterwards lets writes succeed once more.
  ce::fail_file_writes_from(3);  // the card fills during the write
  EXPECT_EQ(camapp::EncodePhotoJpeg(u"\\SDMMC\\full.jpg", 800, 600, frame.data(), 15, 100), 0);
  ce::fail_file_writes_from(0);
  EXPECT_FALSE(std::filesystem::exists(Device("SDMMC/full.jpg")));
  ce::set_card_read_only(true);
  EXPECT_EQ(camapp::EncodePhotoJpeg(u"\\SDMMC\\ro.jpg", 800, 600, frame.data(), 15, 100), 0);
  EXPECT_FALSE(std::filesystem::exists(Device("SDMMC/ro.jpg")));
  ce::set_card_read_only(false);
  // The same frame is written successfully once the card accepts writes, which shows that the
  // refusals before came from the card and not from the input.
  EXPECT_EQ(camapp::EncodePhotoJpeg(u"\\SDMMC\\ok.jpg", 800, 600, frame.data(), 15, 100), 1);
  EXPECT_TRUE(std::filesystem::exists(Device("SDMMC/ok.jpg")));
  EXPECT_EQ(camapp::EncodePhotoJpeg(nullptr, 800, 600, frame.data(), 15, 100), 0);
}

}  // namespace
