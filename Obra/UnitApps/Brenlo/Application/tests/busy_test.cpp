// The busy animation's block (written by the encoder, and by hand where a
// byte matters) and the indicator over a real window on the virtual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "brenlo/busyanimation.h"
#include "brenlo/busyindicator.h"
#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/kernel.h"
#include "ce/time.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"

namespace {

std::vector<std::vector<uint32_t>> RandomFrames(int w, int h, int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<uint32_t>> frames(n, std::vector<uint32_t>(w * h));
  for (int i = 0; i < w * h; ++i) {
    const uint32_t alpha = (rng() % 32) << 27;
    for (int f = 0; f < n; ++f) {
      // Runs of equal values, so both run kinds and long counts appear.
      const uint32_t colour = (i / 3 + f * (rng() % 2)) % 7 == 0 ? rng() & 0xFFDF : 0x1234 & 0xFFDF;
      frames[f][i] = alpha | colour;
    }
  }
  return frames;
}

TEST(BusyAnimation, DecodesWhatTheEncoderWroteFrameAfterFrameInALoop) {
  for (auto [w, h, n] : {std::tuple{7, 5, 3}, {99, 98, 4}, {300, 20, 2}, {1, 1, 1}}) {
    const auto frames = RandomFrames(w, h, n, static_cast<uint32_t>(w * h));
    const std::vector<uint8_t> block = EncodeBusyAnimation(w, h, frames);
    BusyAnimation a;
    ASSERT_TRUE(a.Open(block.data(), block.size()));
    BusyFrameHeader header{};
    a.Header(&header);
    EXPECT_EQ(header.Width(), w);
    EXPECT_EQ(header.Height(), h);
    EXPECT_EQ(header.pixels, nullptr);
    for (int round = 0; round < 2; ++round) {
      for (int f = 0; f < n; ++f) {
        EXPECT_EQ(a.NextFrameIndex(), static_cast<uint32_t>(f));
        const uint32_t* p = a.NextFrame();
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(std::vector<uint32_t>(p, p + w * h), frames[f])
            << w << "x" << h << " frame " << f;
      }
    }
    a.NextFrame();
    a.Restart();  // frame 0 afresh, not a difference over frame 1
    const uint32_t* p = a.NextFrame();
    EXPECT_EQ(std::vector<uint32_t>(p, p + w * h), frames[0]);
    BusyAnimation::Copy copy;
    ASSERT_TRUE(a.CopyNextFrame(&copy));
    EXPECT_EQ(copy.header.pixels, copy.pixels.data());
    EXPECT_EQ(copy.pixels, frames[n > 1 ? 1 : 0]);
  }
}

TEST(BusyAnimation, TheProgramsSpinnerIs99By98With16Frames) {
  const std::vector<uint8_t>& block = BusySpinnerData();
  BusyAnimation a;
  ASSERT_TRUE(a.Open(block.data(), block.size()));
  EXPECT_EQ(ce::get_le32(block.data() + 16), 16u);
  BusyFrameHeader header{};
  a.Header(&header);
  EXPECT_EQ(header.Width(), 99);
  EXPECT_EQ(header.Height(), 98);
  // The frames differ (the bright dot moves) and the ring keeps its alpha.
  std::vector<uint32_t> first;
  const uint32_t* f0 = a.NextFrame();
  first.assign(f0, f0 + 99 * 98);
  const uint32_t* f1 = a.NextFrame();
  int changed = 0, opaque = 0;
  for (int i = 0; i < 99 * 98; ++i) {
    changed += f1[i] != first[i];
    opaque += (first[i] >> 27) == 31;
    EXPECT_EQ(f1[i] >> 27, first[i] >> 27);
  }
  EXPECT_GT(changed, 0);
  EXPECT_GT(opaque, 500);
}

TEST(BusyAnimation, LongCountsShortBlocksAndOtherMagicsAsTheFormatSays) {
  // Frame 1 of a 300 x 1 animation: 0x80 0x01 with the count bytes 0x85
  // 0x02 XORs 1 into 262 pixels; the next record covers the rest.
  std::vector<uint8_t> b(20 + 4 * 5, 0);
  ce::put_le32(&b[0], kBusyMagic);
  ce::put_le16(&b[6], 300);
  ce::put_le16(&b[8], 1);
  ce::put_le32(&b[16], 2);
  for (int c = 0; c < 4; ++c) {
    ce::put_le32(&b[20 + 4 * c], static_cast<uint32_t>(b.size()));
    for (int k = 0; k < 300; k += 4) b.push_back(0x60);  // value 0, four pixels
  }
  ce::put_le32(&b[20 + 16], static_cast<uint32_t>(b.size()));
  for (uint8_t x : {0x80, 0x01, 0x85, 0x02, 0x80, 0x02, 0x25}) b.push_back(x);
  BusyAnimation a;
  ASSERT_TRUE(a.Open(b.data(), b.size()));
  a.NextFrame();
  const uint32_t* p = a.NextFrame();
  EXPECT_EQ(p[0], 1u);
  EXPECT_EQ(p[261], 1u);
  EXPECT_EQ(p[262], 2u);
  EXPECT_EQ(p[299], 2u);

  std::vector<uint8_t> shortBlock(b.begin(), b.begin() + 19);
  EXPECT_FALSE(a.Open(shortBlock.data(), shortBlock.size()));
  EXPECT_TRUE(a.Failed());
  EXPECT_EQ(a.NextFrame(), nullptr);
  EXPECT_EQ(a.PixelCount(), 0u);
  std::vector<uint8_t> other = b;
  other[3] = 2;
  EXPECT_FALSE(a.Open(other.data(), other.size()));
  EXPECT_FALSE(a.Open(nullptr, 100));
  // A frame the size of a whole 16-bit square is refused, not allocated.
  std::vector<uint8_t> huge = b;
  ce::put_le16(&huge[6], 65535);
  ce::put_le16(&huge[8], 65535);
  EXPECT_FALSE(a.Open(huge.data(), huge.size()));
}

TEST(BusyAnimation, CutStreamsAndLyingOffsetsStayInsideTheBlockAndTheFrame) {
  const auto frames = RandomFrames(40, 30, 5, 7);
  const std::vector<uint8_t> block = EncodeBusyAnimation(40, 30, frames);
  for (size_t cut = 20; cut < block.size(); cut += 37) {
    std::vector<uint8_t> part(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut));
    BusyAnimation a;
    ASSERT_TRUE(a.Open(part.data(), part.size()));
    for (int f = 0; f < 7; ++f) ASSERT_NE(a.NextFrame(), nullptr);
  }
  std::vector<uint8_t> lying = block;
  ce::put_le32(&lying[16], 1000000);             // far more frames than offsets
  ce::put_le32(&lying[20 + 4 * 4], 0xFFFFFFF0);  // frame 1's stream outside the block
  BusyAnimation a;
  ASSERT_TRUE(a.Open(lying.data(), lying.size()));
  for (int f = 0; f < 10; ++f) ASSERT_NE(a.NextFrame(), nullptr);
}

TEST(BusyPainter, BlendsAsTheFramesAlphaSays) {
  // Opaque frame (alpha 31 gives 248): mostly the frame's channels.
  const uint32_t frame = (31u << 27) | (0x1Fu << 11) | 0;  // blue channel full
  const uint32_t out = BusyPainter::Blend(frame, 0x00FF00);
  EXPECT_EQ(out & 0xFF, ((0xF8u * 248 + 0 * 8) >> 8) & 0xFF);
  EXPECT_EQ((out >> 8) & 0xFF, (0xFFu * 8) >> 8);
  // Transparent frame: the background stands.
  EXPECT_EQ(BusyPainter::Blend(0x7FFF, 0x123456), 0x123456u);
}

// The indicator's thread over a window of the headless screen.
class BusyIndicatorOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BusyTest";
    RegisterClassW(&wc);
    m_window = CreateWindowExW(0, u"BusyTest", u"", WS_VISIBLE, 0, 23, 240, 297, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
    Fill(RGB(0, 0, 255));
  }
  void TearDown() override { DestroyWindow(m_window); }
  void Fill(COLORREF c) {
    HDC dc = GetDC(m_window);
    HBRUSH brush = CreateSolidBrush(c);
    const RECT r{0, 0, 240, 297};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(m_window, dc);
  }
  COLORREF At(int x, int y) {
    HDC dc = GetDC(m_window);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(m_window, dc);
    return c;
  }
  HWND m_window = nullptr;
};

TEST_F(BusyIndicatorOnScreen, ExactlyTheDelayShowsNothingOneMoreShowsFrames) {
  BusyPainter p;
  const std::vector<uint8_t>& data = BusySpinnerData();
  ASSERT_TRUE(p.Init(m_window, 180, 2000, data.data(), data.size()));
  EXPECT_EQ(p.Left(), (240 - 99) / 2);
  EXPECT_EQ(p.Top(), (297 - 98) / 2);
  EXPECT_FALSE(p.Check(5000, 3000));
  EXPECT_EQ(At(120, 148), RGB(0, 0, 255));
  EXPECT_TRUE(p.Check(5001, 3000));
  // The ring's top dot is drawn over the blue background.
  EXPECT_NE(At(p.Left() + 49, p.Top() + 13), RGB(0, 0, 255));
  // Wrapping ticks count as the short silence they are.
  EXPECT_TRUE(p.Check(10, 0xFFFFF000));
  EXPECT_FALSE(p.Check(0x10, 0xFFFFFFF0));
  EXPECT_EQ(At(p.Left() + 49, p.Top() + 13), RGB(0, 0, 255));
}

// A program waiting on a screen of another (a shell screen it asked for)
// is not in front: however long the silence, no ring is drawn over that
// screen, and a ring showing goes when the window leaves the front.
TEST_F(BusyIndicatorOnScreen, NoRingWhileTheWindowIsNotInFront) {
  BusyPainter p;
  const std::vector<uint8_t>& data = BusySpinnerData();
  ASSERT_TRUE(p.Init(m_window, 180, 2000, data.data(), data.size()));
  EXPECT_FALSE(p.Check(60000, 3000, false));
  EXPECT_EQ(At(p.Left() + 49, p.Top() + 13), RGB(0, 0, 255));
  EXPECT_TRUE(p.Check(60000, 3000, true));
  EXPECT_NE(At(p.Left() + 49, p.Top() + 13), RGB(0, 0, 255));
  EXPECT_FALSE(p.Check(60180, 3000, false));
  EXPECT_EQ(At(p.Left() + 49, p.Top() + 13), RGB(0, 0, 255)) << "the background back";
}

TEST_F(BusyIndicatorOnScreen, ThreadShowsAfterTheSilenceAndKeepsARepaintMadeMeanwhile) {
  ce::VirtualClockScope clock(100000);
  SetForegroundWindow(m_window);  // the program's own screen is up
  ASSERT_EQ(GetForegroundWindow(), m_window);
  NoteMessageTick(GetTickCount());
  ASSERT_TRUE(StartBusyIndicator(m_window));
  ASSERT_TRUE(ce::await_timed_waiters(1));
  const int x = (240 - 99) / 2 + 49, y = (297 - 98) / 2 + 13;
  auto step = [&](int checks) {
    for (int i = 0; i < checks; ++i) {
      const uint32_t before = BusyIndicatorChecks();
      ce::virtual_clock_advance(180);
      // The check ran and the thread is back in its wait.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (BusyIndicatorChecks() == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_GT(BusyIndicatorChecks(), before);
      ASSERT_TRUE(ce::await_timed_waiters(1));
    }
  };
  step(11);  // 1980 ms of silence
  EXPECT_EQ(At(x, y), RGB(0, 0, 255));
  step(1);  // 2160 ms: the animation at this check
  EXPECT_NE(At(x, y), RGB(0, 0, 255));
  // The main thread repaints while the animation shows, then a message
  // comes: the new drawing stays.
  Fill(RGB(255, 0, 0));
  NoteMessageTick(GetTickCount());
  step(1);
  EXPECT_EQ(At(x, y), RGB(255, 0, 0));
  // Silence again, then a message with nothing repainted: the background
  // comes back.
  step(13);
  EXPECT_NE(At(x, y), RGB(255, 0, 0));
  NoteMessageTick(GetTickCount());
  step(1);
  EXPECT_EQ(At(x, y), RGB(255, 0, 0));
  StopBusyIndicator();
}

}  // namespace
