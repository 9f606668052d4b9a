// The camera driver calls over the synthetic camera: the switches, held
// and paced frames, the painted preview, parameter 2 and the call log.
#include "lenscam.h"

#include <gtest/gtest.h>

#include <thread>

#include <chrono>

#include <vector>

#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/kernel.h"
#include "ce/synthcam.h"

namespace sc = ce::synthcam;

namespace {

class Lenscam : public testing::Test {
 protected:
  void SetUp() override { sc::reset(); }
  void TearDown() override { sc::reset(); }
};

TEST_F(Lenscam, SwitchesGiveOpenFailureRefusalsAndAnotherSize) {
  sc::set_switches({.openFails = true});
  EXPECT_EQ(CamOpen(), 0u);
  sc::reset();

  struct Case {
    const char* name;
    sc::Switches sw;
    int32_t first, second;  // results of the set and its retry
    int32_t width, height;  // the record after the retry
  } cases[] = {
      {"plain", {}, 0, 0, 1024, 768},
      {"refuse once", {.refuseOnce = true}, 3, 0, 1024, 768},
      {"refuse always", {.refuseAlways = true}, 3, 3, 1024, 768},
      {"other size", {.otherSize = true}, 0, 0, 1280, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sc::reset();
    sc::set_switches(c.sw);
    const CamHandle h = CamOpen();
    ASSERT_NE(h, 0u);
    CamFormat f{1024, 768, 15, 15};
    EXPECT_EQ(CamSetFormat(h, &f), c.first);
    CamFormat q{};
    CamQueryFormat(h, &q);
    f = CamFormat{1024, 768, 15, 15};
    EXPECT_EQ(CamSetFormat(h, &f), c.second);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    CamClose(h);
  }
}

TEST_F(Lenscam, UnknownSizesAndFormatsAreRefused) {
  const CamHandle h = CamOpen();
  const CamFormat bad[] = {{640, 480, 15, 15}, {1600, 1200, 15, 16}, {160, 120, 0, 15}};
  for (CamFormat f : bad) EXPECT_NE(CamSetFormat(h, &f), 0) << f.width;
  for (const auto& s : sc::kSizes) {
    CamFormat f{s[0], s[1], 15, 15};
    EXPECT_EQ(CamSetFormat(h, &f), 0) << s[0];
  }
  EXPECT_NE(CamSetFormat(h + 1, nullptr), 0);
  CamClose(h);
}

TEST_F(Lenscam, FramesCarryTheirNumberAreHeldAndPacedByTheClock) {
  ce::VirtualClockScope clock(1000);
  const CamHandle h = CamOpen();
  CamFormat f{160, 120, 10, 15};
  ASSERT_EQ(CamSetFormat(h, &f), 0);
  ASSERT_EQ(CamStartCapture(h), 0);
  uint8_t* frame = nullptr;
  ASSERT_EQ(CamGetFrame(h, &frame), 0);
  std::vector<uint8_t> want(160 * 120 * 3 / 2);
  sc::make_frame(0, 160, 120, want.data());
  EXPECT_EQ(std::vector<uint8_t>(frame, frame + want.size()), want);
  uint8_t* again = nullptr;
  EXPECT_NE(CamGetFrame(h, &again), 0) << "the held frame comes first back";
  EXPECT_EQ(again, nullptr);
  ASSERT_EQ(CamReleaseFrame(h), 0);

  ce::virtual_clock_advance(350);  // 10 per second: frame 3
  ASSERT_EQ(CamGetFrame(h, &frame), 0);
  EXPECT_EQ(sc::last_frame_number(), 3);
  sc::make_frame(3, 160, 120, want.data());
  EXPECT_EQ(std::vector<uint8_t>(frame, frame + want.size()), want);
  CamReleaseFrame(h);
  CamStopCapture(h);
  EXPECT_NE(CamGetFrame(h, &frame), 0) << "no frames once stopped";
  CamClose(h);
}

TEST_F(Lenscam, ParameterTwoIsKeptAndZoomCodesOutsideTheRowsRefused) {
  const CamHandle h = CamOpen();
  CamParamRecord r{2, 0, 7, 7};
  ASSERT_EQ(CamGetParam(h, &r), 0);
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.word2, 0);
  for (int32_t code : {21, 23, 27, 41}) {
    r = {2, code, 0, 0};
    EXPECT_EQ(CamSetParam(h, &r), 0);
    r = {2, 0, 0, 0};
    CamGetParam(h, &r);
    EXPECT_EQ(r.value, code);
  }
  for (int32_t code : {20, 24, 26, 42}) {
    r = {2, code, 0, 0};
    EXPECT_NE(CamSetParam(h, &r), 0) << code;
  }
  CamClose(h);
}

TEST_F(Lenscam, PreviewIsPaintedOnTheDriverThreadAtTheRectanglesSize) {
  ce::VirtualClockScope clock(0);
  const CamHandle h = CamOpen();
  CamFormat f{320, 240, 15, 15};
  ASSERT_EQ(CamSetFormat(h, &f), 0);
  uint16_t* image = nullptr;
  EXPECT_NE(CamEnablePreview(h, 1), 0) << "no preview before its parameters";
  const CamPreviewParam p{0, 0, 0, 240, 180, 0};
  ASSERT_EQ(CamSetPreview(h, &p), 0);
  ASSERT_EQ(CamEnablePreview(h, 1), 0);
  ASSERT_EQ(CamShowPreview(h, 1, 0, 63, 240, 243), 0);
  for (int i = 0; i < 200 && sc::preview_paints() == 0; ++i) Sleep(0), ce::virtual_clock_advance(0);
  ce::virtual_clock_advance(200);
  ASSERT_EQ(CamGetPreviewFrame(h, &image), 0);
  ASSERT_NE(image, nullptr);
  // Not flat: the synthetic scene has a ramp in both directions.
  EXPECT_NE(image[0], image[239]);
  EXPECT_NE(image[0], image[179 * 240]);
  CamReleasePreviewFrame(h);
  CamShowPreview(h, 0, 0, 63, 240, 243);
  CamEnablePreview(h, 0);
  EXPECT_NE(CamGetPreviewFrame(h, &image), 0) << "no preview once hidden";
  CamClose(h);
}

// The preview of a 120 x 120 rectangle at a rotation, painted once.
std::vector<uint16_t> TurnedPreview(int32_t rotation, int32_t* result) {
  ce::VirtualClockScope clock(0);
  const CamHandle h = CamOpen();
  CamFormat f{320, 240, 15, 15};
  CamSetFormat(h, &f);
  const CamPreviewParam p{0, 0, 0, 120, 120, rotation};
  *result = CamSetPreview(h, &p);
  std::vector<uint16_t> out;
  if (*result == 0 && CamEnablePreview(h, 1) == 0 && CamShowPreview(h, 1, 0, 63, 120, 183) == 0) {
    // The driver's thread paints on its own: a loaded host may take a
    // while, so the bound is host time, not a count of yields.
    const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sc::preview_paints() == 0 && std::chrono::steady_clock::now() < by) {
      ce::virtual_clock_advance(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    uint16_t* image = nullptr;
    if (CamGetPreviewFrame(h, &image) == 0 && image) out.assign(image, image + 120 * 120);
    CamReleasePreviewFrame(h);
    CamShowPreview(h, 0, 0, 63, 120, 183);
    CamEnablePreview(h, 0);
  }
  CamClose(h);
  return out;
}

TEST_F(Lenscam, ThePreviewIsTurnedByItsRotation) {
  int32_t st = -1;
  const std::vector<uint16_t> upright = TurnedPreview(0, &st);
  ASSERT_EQ(upright.size(), 120u * 120u);
  auto at = [&](int32_t x, int32_t y) { return upright[size_t(y) * 120 + size_t(x)]; };
  const struct {
    int32_t rotation;
    int32_t (*x)(int32_t, int32_t);
    int32_t (*y)(int32_t, int32_t);
  } cases[] = {
      {90, [](int32_t, int32_t y) { return y; }, [](int32_t x, int32_t) { return 119 - x; }},
      {180, [](int32_t x, int32_t) { return 119 - x; }, [](int32_t, int32_t y) { return 119 - y; }},
      {270, [](int32_t, int32_t y) { return 119 - y; }, [](int32_t x, int32_t) { return x; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    const std::vector<uint16_t> turned = TurnedPreview(c.rotation, &st);
    ASSERT_EQ(turned.size(), upright.size());
    int32_t wrong = 0;
    for (int32_t y = 0; y < 120; ++y)
      for (int32_t x = 0; x < 120; ++x)
        wrong += turned[size_t(y) * 120 + size_t(x)] != at(c.x(x, y), c.y(x, y));
    EXPECT_EQ(wrong, 0);
  }
  for (int32_t bad : {45, 360, -90}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(TurnedPreview(bad, &st).empty());
    EXPECT_EQ(st, 2);
    sc::reset();
  }
}

TEST_F(Lenscam, CompressedDeliveryAndTheEmptySwitch) {
  constexpr uint32_t kM4vs = 0x6D347673;
  sc::set_switches({.compressed = kM4vs, .frames = [](int32_t n) {
                      return std::vector<uint8_t>(size_t(10 + n), uint8_t(n));
                    }});
  const CamHandle h = CamOpen();
  ASSERT_NE(h, 0u);
  CamFormat f{160, 120, 15, int32_t(kM4vs)};
  ASSERT_EQ(CamSetFormat(h, &f), 0);
  EXPECT_EQ(uint32_t(f.format), kM4vs);
  ASSERT_EQ(CamStartCapture(h), 0);
  uint8_t* frame = nullptr;
  ASSERT_EQ(CamGetFrame(h, &frame), 0);
  ASSERT_NE(frame, nullptr);
  const int32_t n = sc::last_frame_number();
  EXPECT_EQ(ce::get_le32(frame), uint32_t(10 + n));
  EXPECT_EQ(frame[4], uint8_t(n));
  CamReleaseFrame(h);
  // A lying length word goes out as it is.
  sc::set_switches({.compressed = kM4vs,
                    .frames = [](int32_t) { return std::vector<uint8_t>(8); },
                    .lengthSkew = 100000});
  ASSERT_EQ(CamGetFrame(h, &frame), 0);
  EXPECT_EQ(ce::get_le32(frame), 100008u);
  CamReleaseFrame(h);
  // Empty: no frame at all.
  sc::set_switches({.empty = true});
  frame = reinterpret_cast<uint8_t*>(1);
  EXPECT_EQ(CamGetFrame(h, &frame), sc::kNoFrame);
  EXPECT_EQ(frame, nullptr);
  // Without the compressed switch only format 15 is taken.
  sc::set_switches({});
  f = CamFormat{160, 120, 15, int32_t(kM4vs)};
  EXPECT_EQ(CamSetFormat(h, &f), 3);
  CamClose(h);
}

}  // namespace
