// The engine: creation with and without parameters and hooks, the
// working buffer's size and reuse, format checks of each step, the output
// converter and the fitting functions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/blitter.h"
#include "media/transition.h"
#include "transframes.h"

namespace {

struct CtxDeleter {
  void operator()(TransitionCtx* c) const { TransitionDestroy(c); }
};
using CtxPtr = std::unique_ptr<TransitionCtx, CtxDeleter>;

CtxPtr Make(const TransitionParams* p = nullptr) {
  TransitionCtx* c = nullptr;
  EXPECT_EQ(TransitionCreate(&c, p), 0);
  return CtxPtr(c);
}

TEST(TransitionEngine, CreateDefaultsAndRefusals) {
  EXPECT_EQ(TransitionCreate(nullptr, nullptr), 2);
  EXPECT_EQ(Make()->workFormat, kTransYuv420Alt);
  TransitionParams zero{};
  EXPECT_EQ(Make(&zero)->workFormat, kTransYuv420Alt);
  TransitionParams rgb{nullptr, nullptr, nullptr, kTransRgb24};
  CtxPtr c = Make(&rgb);
  EXPECT_EQ(c->workFormat, kTransRgb24);
  EXPECT_EQ(c->routines->scaleCopy.routine, &PanZoomScaleYuv);
  EXPECT_EQ(c->routines->scaleBlend.routine, &PanZoomScaleBlendYuv);
  EXPECT_EQ(c->routines->dimOutside.routine, &PanZoomDimOutsideYuv);
  EXPECT_EQ(c->routines->maskWipe.routine, &MaskWipeYuv420);
  EXPECT_EQ(c->routines->convert.routine, nullptr);
  EXPECT_EQ(c->work[0], nullptr);
  EXPECT_EQ(TransitionDestroy(nullptr), 2);
}

// Hooks see the table at creation and again before it is freed; a claimed
// slot keeps the built-in routine running.
struct HookLog {
  int acquired = 0, released = 0;
  TransitionRoutines* table = nullptr;
  int32_t answer = 0;
  uint8_t buffer[64] = {};
};
HookLog g_hooks;

int32_t Acquire(TransitionRoutines* t, int32_t reserved) {
  ++g_hooks.acquired;
  g_hooks.table = t;
  EXPECT_EQ(reserved, 0);
  t->scaleCopy.claim = g_hooks.buffer;
  t->scaleCopy.size = sizeof g_hooks.buffer;
  return g_hooks.answer;
}
int32_t Release(TransitionRoutines* t, int32_t reserved) {
  ++g_hooks.released;
  EXPECT_EQ(t, g_hooks.table);
  EXPECT_EQ(reserved, 0);
  EXPECT_EQ(t->scaleCopy.claim, g_hooks.buffer);  // still intact when released
  return 0;
}

TEST(TransitionEngine, HooksClaimSlotsAndARefusalLeavesNothing) {
  g_hooks = HookLog{};
  TransitionParams p{Acquire, Release, &g_hooks, 0};
  {
    CtxPtr c = Make(&p);
    EXPECT_EQ(g_hooks.acquired, 1);
    EXPECT_EQ(c->routines, g_hooks.table);
    EXPECT_EQ(c->routines->scaleCopy.routine, &PanZoomScaleYuv);
    EXPECT_EQ(c->routines->scaleCopy.size, sizeof g_hooks.buffer);
    EXPECT_EQ(c->user, &g_hooks);
    EXPECT_EQ(g_hooks.released, 0);
  }
  EXPECT_EQ(g_hooks.released, 1);

  // A refusing hook: 4, no context, no release (the leak checker of the
  // sanitised build sees anything left allocated).
  g_hooks = HookLog{};
  g_hooks.answer = 1;
  TransitionCtx* c = reinterpret_cast<TransitionCtx*>(&g_hooks);
  EXPECT_EQ(TransitionCreate(&c, &p), 4);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(g_hooks.acquired, 1);
  EXPECT_EQ(g_hooks.released, 0);
}

TEST(TransitionEngine, WorkFormatAcceptsTheThreeWorkingCodes) {
  CtxPtr c = Make();
  EXPECT_EQ(TransitionSetWorkFormat(c.get(), kTransRgb565), 2);
  EXPECT_EQ(c->workFormat, kTransYuv420Alt);
  for (uint32_t f : {kTransRgb24, kTransYuv420, kTransYuv420Alt}) {
    EXPECT_EQ(TransitionSetWorkFormat(c.get(), f), 0);
    EXPECT_EQ(c->workFormat, f);
  }
  EXPECT_EQ(TransitionSetWorkFormat(c.get(), kTransGrey), 2);
  EXPECT_EQ(TransitionSetWorkFormat(nullptr, kTransRgb24), 2);
}

TEST(TransitionEngine, SetSizeMakesTheRoundedBufferOnceAndKeepsIt) {
  CtxPtr c = Make();
  EXPECT_EQ(TransitionSetSize(nullptr, 8, 8), 2);
  ASSERT_EQ(TransitionSetSize(c.get(), 100, 50), 0);
  const size_t n = 112 * 64;  // both sides rounded up to 16
  EXPECT_EQ(static_cast<size_t>(c->work[1] - c->work[0]), n);
  EXPECT_EQ(static_cast<size_t>(c->work[2] - c->work[1]), n / 4);
  // The whole N * 3 / 2 bytes and every column entry are ours to write
  // (the address sanitiser checks the allocation's extent).
  std::memset(c->work[0], 7, n + n / 2);
  for (int i = 0; i < 100; ++i) c->columns[i] = i;
  uint8_t* const before = c->work[0];
  EXPECT_EQ(TransitionSetSize(c.get(), 100, 50), 0);
  EXPECT_EQ(c->work[0], before);
  EXPECT_EQ(c->work[0][n + n / 2 - 1], 7);  // untouched: nothing was done
  ASSERT_EQ(TransitionSetSize(c.get(), 33, 17), 0);
  EXPECT_EQ(c->workWidth, 33);
  EXPECT_EQ(c->workHeight, 17);
  EXPECT_EQ(static_cast<size_t>(c->work[1] - c->work[0]), 48u * 32u);
}

// The device computes the buffer size in 32 bits: a size whose
// (W rounded up)(H rounded up) * 3 / 2 wraps there must be refused, never
// allocated short and then written in full by the renderers.
TEST(TransitionEngine, SetSizeRefusesABufferBeyond32Bits) {
  CtxPtr c = Make();
  ASSERT_EQ(TransitionSetSize(c.get(), 64, 64), 0);
  EXPECT_EQ(TransitionSetSize(c.get(), 65536, 65536), 4);  // 2^32 * 3 / 2
  EXPECT_EQ(c->work[0], nullptr);
  EXPECT_EQ(c->columns, nullptr);
  EXPECT_EQ(c->workWidth, 0);
  EXPECT_EQ(c->workHeight, 0);
  EXPECT_EQ(TransitionSetSize(c.get(), 53520, 53520), 4);  // just past 2^32
  EXPECT_EQ(TransitionSetSize(c.get(), 64, 64), 0);        // the next call allocates again
  EXPECT_NE(c->work[0], nullptr);
  EXPECT_EQ(TransitionSetSize(c.get(), -1, 8), 2);
}

TEST(TransitionEngine, SettersCheckTheirArguments) {
  CtxPtr c = Make();
  TransitionMask m{};
  TransitionMotion a{}, b{};
  EXPECT_EQ(TransitionSetMask(c.get(), nullptr), 2);
  EXPECT_EQ(TransitionSetMask(nullptr, &m), 2);
  EXPECT_EQ(TransitionSetMask(c.get(), &m), 0);
  EXPECT_EQ(c->mask, &m);
  EXPECT_EQ(TransitionSetMotion(c.get(), &a, nullptr), 2);
  EXPECT_EQ(TransitionSetMotion(c.get(), nullptr, &b), 2);
  EXPECT_EQ(TransitionSetMotion(c.get(), &a, &b), 0);
  EXPECT_EQ(c->oldMotion, &a);
  EXPECT_EQ(c->newMotion, &b);
  EXPECT_EQ(TransitionSetFrames(nullptr, nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(TransitionSetFrames(c.get(), nullptr, nullptr, nullptr), 0);
}

TEST(TransitionEngine, StepChecksFormatsAndFillsTheConverterSlot) {
  CtxPtr c = Make();
  tt::Pic yuv(16, 16, kTransYuv420Alt), yuvOther(16, 16, kTransYuv420), rgb(16, 16, kTransRgb24),
      o565(16, 16, kTransRgb565);
  TransitionMotion a{{0, 0, 16, 16}, {0, 0, 16, 16}, 1000, 0}, b = a;
  ASSERT_EQ(TransitionSetSize(c.get(), 16, 16), 0);
  ASSERT_EQ(TransitionSetMotion(c.get(), &a, &b), 0);
  EXPECT_EQ(TransitionStep(nullptr, 3), 2);
  EXPECT_EQ(TransitionStep(c.get(), 3), 2);  // no output frame

  struct Row {
    const char* legend;
    uint32_t work;
    TransitionFrame* out;
    int32_t effect;
    int32_t result;
    bool converter;
  } rows[] = {
      {"effect 4", kTransYuv420Alt, &yuv.frame, 4, 3, false},
      {"effect 0", kTransYuv420Alt, &yuv.frame, 0, 3, false},
      {"RGB work, YUV out", kTransRgb24, &yuv.frame, 3, 3, false},
      {"RGB work, 565 out", kTransRgb24, &o565.frame, 3, 0, false},
      {"YUV work, same YUV out", kTransYuv420Alt, &yuv.frame, 3, 0, false},
      {"YUV work, other YUV code", kTransYuv420Alt, &yuvOther.frame, 3, 0, true},
      {"YUV work, 565 out", kTransYuv420Alt, &o565.frame, 3, 0, true},
      {"YUV work, RGB out", kTransYuv420, &rgb.frame, 3, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    c->workFormat = r.work;
    ASSERT_EQ(TransitionSetFrames(c.get(), &yuv.frame, &yuv.frame, r.out), 0);
    EXPECT_EQ(TransitionStep(c.get(), r.effect), r.result);
    if (r.result != 3) {
      EXPECT_EQ(c->routines->convert.routine, r.converter ? &TransitionConvertOut : nullptr);
    }
  }
  c->workFormat = kTransGrey;  // only reachable by writing the field
  EXPECT_EQ(TransitionStep(c.get(), 3), 3);
}

// The converter goes through a blit context: neutral grey stays neutral and
// brighter luma gives brighter pixels, in both RGB outputs.
TEST(TransitionEngine, ConvertOutTurnsTheWorkingLayoutIntoTheOutput) {
  tt::Pic src(20, 6, kTransYuv420Alt);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 20; ++x) *src.at(0, x, y) = static_cast<uint8_t>(x < 10 ? 60 : 200);
  for (uint32_t f : {kTransRgb24, kTransRgb565}) {
    SCOPED_TRACE(f);
    tt::Pic out(20, 6, f);
    EXPECT_EQ(
        TransitionConvertOut(out.planes[0], src.planes, 20, 6, out.pitches[0], kTransYuv420Alt, f),
        0);
    const auto rows = tt::RgbRows(out.frame);
    for (int x : {0, 9, 10, 19}) {
      const uint8_t* p = &rows[3][3 * x];
      EXPECT_NEAR(p[0], p[1], 8) << x;
      EXPECT_NEAR(p[1], p[2], 8) << x;
    }
    EXPECT_GT(rows[3][3 * 15], rows[3][3 * 5] + 80);
  }
  // A pair the blitter cannot make draws nothing and still answers 0.
  tt::Pic grey(20, 6, kTransGrey);
  grey.fillGrey(9);
  EXPECT_EQ(TransitionConvertOut(grey.planes[0], src.planes, 20, 6, 20, kTransYuv420Alt, 0x1234),
            0);
  EXPECT_EQ(grey.bytes[0], 9);
}

// The converter keeps its blit context for the next frame: conversions by
// turns of other sizes (odd ones too), into both outputs and from sources
// of another colour standard at the same size each give the bytes of a
// context made for that conversion alone, and a pair the blitter refuses
// between them leaves the others as they were.
TEST(TransitionEngine, ConvertOutByTurnsGivesEachConversionItsOwnBytes) {
  constexpr uint32_t kYuv709Full = 0x50003811;  // the same planes, other colours
  struct Step {
    int32_t w, h;
    uint32_t out;
    uint32_t in = kTransYuv420Alt;
  } steps[] = {{20, 6, kTransRgb565},
               {20, 6, kTransRgb565},
               {20, 6, kTransRgb24},
               {37, 9, kTransRgb565},
               {20, 6, kTransRgb565},
               {16, 8, 0x1234},
               {37, 9, kTransRgb565},
               {20, 8, kTransRgb565},
               {20, 6, kTransRgb24},
               {20, 6, kTransRgb24, kYuv709Full},
               {20, 6, kTransRgb24},
               {20, 6, kTransRgb565, kYuv709Full},
               {20, 6, kTransRgb565, kYuv709Full}};
  for (const Step& st : steps) {
    SCOPED_TRACE(testing::Message() << st.w << "x" << st.h << " " << st.out << " from " << st.in);
    tt::Pic src(st.w, st.h, kTransYuv420Alt);
    for (int32_t y = 0; y < st.h; ++y)
      for (int32_t x = 0; x < st.w; ++x) *src.at(0, x, y) = static_cast<uint8_t>(7 * x + 31 * y);
    for (int32_t y = 0; y < st.h / 2; ++y)
      for (int32_t x = 0; x < st.w / 2; ++x) {
        *src.at(1, x, y) = static_cast<uint8_t>(40 + 13 * x);
        *src.at(2, x, y) = static_cast<uint8_t>(220 - 17 * y);
      }
    const int32_t bpp = st.out == kTransRgb24 ? 3 : 2;
    std::vector<uint8_t> kept(static_cast<size_t>(bpp) * st.w * st.h, 0x5A), alone = kept;
    EXPECT_EQ(TransitionConvertOut(kept.data(), src.planes, st.w, st.h, bpp * st.w, st.in, st.out),
              0);
    const BlitImageDesc d{st.out, st.w, st.h, nullptr}, s{st.in, st.w, st.h, nullptr};
    BlitParams p{};
    p.sampling = 2;
    p.level = 256;
    Blitter* b = nullptr;
    if (BlitterCreate(&d, &s, &p, &b) != 0) {
      EXPECT_EQ(kept, alone);  // refused: nothing drawn
      continue;
    }
    uint8_t* dp[3] = {alone.data(), nullptr, nullptr};
    const int32_t dPitch[3] = {bpp * st.w, 0, 0};
    const int32_t rect[4] = {0, 0, st.w, st.h};
    BlitterRun(b, dp, rect, dPitch, src.planes, src.pitches);
    BlitterDestroy(b);
    EXPECT_EQ(kept, alone);
    EXPECT_NE(kept, std::vector<uint8_t>(kept.size(), 0x5A));
  }
}

TEST(TransitionEngine, FitSizes) {
  struct Row {
    bool noUpscale;
    int32_t w, h, bw, bh, ow, oh;
  } rows[] = {
      {false, 640, 480, 320, 240, 320, 240}, {false, 480, 640, 320, 240, 180, 240},
      {false, 1000, 1, 10, 10, 10, 1},       {false, 100, 50, 320, 240, 320, 160},
      {false, 3, 1000, 10, 10, 1, 10},       {true, 100, 50, 320, 240, 100, 50},
      {true, 640, 480, 320, 240, 320, 240},  {true, 320, 240, 320, 240, 320, 240},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " into " << r.bw << "x" << r.bh);
    int32_t ow = 0, oh = 0;
    EXPECT_EQ((r.noUpscale ? FitSizeNoUpscale : FitSizeKeepAspect)(r.w, r.h, &ow, &oh, r.bw, r.bh),
              0);
    EXPECT_EQ(ow, r.ow);
    EXPECT_EQ(oh, r.oh);
  }
  int32_t ow = 0, oh = 0;
  EXPECT_EQ(FitSizeKeepAspect(0, 10, &ow, &oh, 10, 10), 2);  // would divide by zero
}

}  // namespace
