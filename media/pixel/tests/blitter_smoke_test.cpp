/*
 * Blits one 16x12 YUV source into a 565 destination and passes each context to run_both, which
 * yields two result images. The first test wants those images equal, and different from the
 * destination they started from, in all eight orientations. The second checks only that creation
 * succeeds and prints routes, word count and pixels for reading by eye.
 */
#include "blit_testing.h"

using blit_testing::Image;

TEST(BlitSmoke, Yuv420To565) {
  for (int o = 0; o < 8; ++o) {
    SCOPED_TRACE(o);
    Image src(0x50000811, 16, 12);
    src.draw(0);
    const bool t = o & 1;
    // Odd orientations exchange the axes, so the destination becomes 12x16 to stay at 1:1.
    Image dst(0x15000454, t ? 12 : 16, t ? 16 : 12);
    BlitParams p{};
    p.level = 2;
    p.orientation = o;
    Blitter* b = nullptr;
    const BlitImageDesc dd = dst.desc(), sd = src.desc();
    ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0);
    Image n, a;
    blit_testing::run_both(b, src, dst, &n, &a);
    EXPECT_TRUE(n.same(a));
    EXPECT_FALSE(n.same(dst));
    BlitterDestroy(b);
  }
}
TEST(BlitSmoke, Routes) {
  Image src(0x50000811, 16, 12), dst(0x15000454, 16, 12);
  BlitParams p{};
  p.level = 256;
  Blitter* b = nullptr;
  const BlitImageDesc dd = dst.desc(), sd = src.desc();
  ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0);
  BlitterRoute r[3];
  BlitterGetRoutes(b, r);
  for (auto& x : r) printf("gen %d level %d words %d\n", x.generator, x.level, x.hasWords);
  printf("words %d\n", b->pair->codeWords);
  src.draw(0);
  Image n, a;
  blit_testing::run_both(b, src, dst, &n, &a);
  // Joins two bytes, low byte first: 0x34 then 0x12 prints as 1234.
  for (int x = 0; x < 8; ++x) printf("%04x ", n.data[0][2*x] | n.data[0][2*x+1] << 8);
  printf("\nY %d %d U %d V %d\n", src.data[0][0], src.data[0][1], src.data[1][0], src.data[2][0]);
  BlitterDestroy(b);
}
