// Seeded random segments and polygons on every canvas class: nothing outside
// the clip rectangle changes, end-point exchange and transposition give the
// same or the transposed picture, and RGB555 matches RGB565 in red and blue.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "canvas_fixture.h"

using namespace kx_raster_test;

namespace {

// Width and height differ, so mixing up the two axes shows in the picture. The background is
// non-zero and differs from the colours passed by the operations below, so a stray black or white
// write is noticed.
constexpr int32_t kW = 48, kH = 40;
constexpr uint16_t kBackground = 0x4208;

// End points and width are whole pixels. Operations that need other arguments derive them from
// these fields, so one segment supplies a full call.
struct Segment {
  int32_t x0, y0, x1, y1, width;
};

// Both axes share the range -spread to kW + spread: a spread of 30 gives -30 to 78, so many
// segments start, end or lie wholly off the surface. The braces fix the order of the five draws
// from left to right.
Segment RandomSegment(std::mt19937& rng, int32_t spread) {
  std::uniform_int_distribution<int32_t> pos(-spread, kW + spread), w(1, 16);
  return {pos(rng), pos(rng), pos(rng), pos(rng), w(rng)};
}

using Draw = std::function<void(kxCCanvas&, std::mt19937&)>;

// Every drawing operation, with random arguments.
std::vector<std::pair<const char*, Draw>> Operations() {
  auto seg = [](std::mt19937& rng) { return RandomSegment(rng, 30); };
  return {
      {"DrawLine",
       [=](kxCCanvas& c, std::mt19937& rng) {
         Segment s = seg(rng);
         c.DrawLine(s.x0, s.y0, s.x1, s.y1, s.width, 0xFFFF);
       }},
      {"DrawLineFixed",
       [=](kxCCanvas& c, std::mt19937& rng) {
         // Coordinates are in 1/256 pixel, and widths run from 1/256 to about 15.6 pixels, so
         // lines thinner than a pixel are included. The order in which call arguments are
         // evaluated is left to the compiler, so a seed need not give the same line everywhere.
         std::uniform_int_distribution<int32_t> p(-30 * 256, (kW + 30) * 256), w(1, 4000);
         c.DrawLineFixed(p(rng), p(rng), p(rng), p(rng), w(rng), 0xFFFF);
       }},
      {"DrawThinLine",
       [=](kxCCanvas& c, std::mt19937& rng) {
         Segment s = seg(rng);
         c.DrawThinLine(s.x0, s.y0, s.x1, s.y1, 0xFFFF);
       }},
      {"DrawThinLineBold",
       [=](kxCCanvas& c, std::mt19937& rng) {
         Segment s = seg(rng);
         c.DrawThinLineBold(s.x0, s.y0, s.x1, s.y1, 0xFFFF);
       }},
      {"DrawThinLineGradient",
       [=](kxCCanvas& c, std::mt19937& rng) {
         Segment s = seg(rng);
         c.DrawThinLineGradient(s.x0, s.y0, s.x1, s.y1, 0xFFFF, 0x001F, 1, 3, 30);
       }},
      {"DrawPatternLine",
       [=](kxCCanvas& c, std::mt19937& rng) {
         Segment s = seg(rng);
         c.DrawPatternLine(s.x0, s.y0, s.x1, s.y1, 0xFFFF, static_cast<uint32_t>(rng()));
       }},
      {"DrawDot",
       [=](kxCCanvas& c, std::mt19937& rng) {
         Segment s = seg(rng);
         // The remainder keeps the sign of x1, so it lies between -4 and 4 and the size between -3
         // and 20: zero and negative sizes are passed too.
         c.DrawDot(s.x0, s.y0, s.width + s.x1 % 5, 0xFFFF);
       }},
      {"DrawTickLine",
       [=](kxCCanvas& c, std::mt19937& rng) {
         Segment s = seg(rng);
         c.DrawTickLine(s.x0, s.y0, s.x1, s.y1, 0xFFFF, s.width % 5);
       }},
      {"DrawDoubleLine",
       [=](kxCCanvas& c, std::mt19937& rng) {
         Segment s = seg(rng);
         c.DrawDoubleLine(s.x0, s.y0, s.x1, s.y1, 0xFFFF);
       }},
      {"DrawZigzagLine",
       [=](kxCCanvas& c, std::mt19937& rng) {
         Segment s = seg(rng);
         c.DrawZigzagLine(s.x0, s.y0, s.x1, s.y1, 0xFFFF);
       }},
      {"DrawDashedLine",
       [=](kxCCanvas& c, std::mt19937& rng) {
         Segment s = seg(rng);
         // The remainder keeps this argument between 2 and 7, whatever width was drawn.
         c.DrawDashedLine(s.x0, s.y0, s.x1, s.y1, 2 + s.width % 6, 0xFFFF,
                          static_cast<uint32_t>(rng()), 0);
       }},
      {"DrawDottedLine",
       [=](kxCCanvas& c, std::mt19937& rng) {
         Segment s = seg(rng);
         c.DrawDottedLine(s.x0, s.y0, s.x1, s.y1, s.width % 9, 0xFFFF, 1 + s.width % 7);
       }},
      {"FillPolygon",
       [](kxCCanvas& c, std::mt19937& rng) {
         // Three to nine independent points, so outlines may cross themselves, wind either way or
         // leave the surface.
         std::uniform_int_distribution<int32_t> n(3, 9), p(-30, kW + 30);
         std::vector<kxPoint_t> pts(n(rng));
         for (auto& q : pts) q = {p(rng), p(rng)};
         c.FillPolygon(pts.data(), static_cast<int32_t>(pts.size()), 0xFFFF);
       }},
      {"FillPolygonPattern",
       [](kxCCanvas& c, std::mt19937& rng) {
         // Three of the six entries equal the key value 0x0001 given in the pattern, so the tile
         // mixes key and non-key entries.
         static const uint16_t tile[] = {0x0001, 0xF800, 0x001F, 0x7FFF, 0x0001, 0x0001};
         // Stencil: the tile only masks, so every format draws the same colour.
         const kxFillPattern_t pattern{2, 3, kPatternColourKey | kPatternStencil, 0x0001, tile};
         std::uniform_int_distribution<int32_t> n(3, 9), p(-30, kW + 30);
         std::vector<kxPoint_t> pts(n(rng));
         for (auto& q : pts) q = {p(rng), p(rng)};
         c.FillPolygonPattern(pts.data(), static_cast<int32_t>(pts.size()), &pattern, 0xFFFF, 0);
       }},
      {"FillPolygonGradient",
       [](kxCCanvas& c, std::mt19937& rng) {
         std::uniform_int_distribution<int32_t> n(3, 9), p(-30, kW + 30);
         std::vector<kxPoint_t> pts(n(rng));
         for (auto& q : pts) q = {p(rng), p(rng)};
         c.FillPolygonGradient(pts.data(), static_cast<int32_t>(pts.size()), 0x0000, 0xFFFF,
                               static_cast<uint8_t>(rng() & 1), kGradientRowDefault,
                               kGradientRowDefault);
       }},
  };
}

}  // namespace

// The generator restarts for each pair of kind and operation, so adding an operation leaves the
// cases of the others as they were. The first wrong pixel ends the whole test.
TEST(RandomScenes, NothingOutsideTheClipChanges) {
  for (Kind kind : {Kind::k565Q, Kind::k565S, Kind::k555}) {
    for (const auto& [name, draw] : Operations()) {
      SCOPED_TRACE(std::string(KindName(kind)) + " " + name);
      std::mt19937 rng(20261217);
      for (int round = 0; round < 60; ++round) {
        Surface s(kind, kW, kH, kBackground);
        // Edges may fall up to 3 pixels beyond the surface, so SetClip also gets rectangles partly
        // or wholly off it.
        std::uniform_int_distribution<int32_t> cx(-3, kW + 3), cy(-3, kH + 3);
        int32_t l = cx(rng), r = cx(rng), t = cy(rng), b = cy(rng);
        // Every fourth round keeps an inverted or empty rectangle as it comes.
        if (round % 4 != 0) {
          if (l > r) std::swap(l, r);
          if (t > b) std::swap(t, b);
        }
        s.canvas->SetClip(l, r, t, b);
        s.canvas->SetOpacity(static_cast<int32_t>(rng() % 256));
        // The four draws share one clip and opacity and pile up on the same surface, so the check
        // below covers their combined result.
        for (int i = 0; i < 4; ++i) draw(*s.canvas, rng);
        // The clip is half-open: column r and row b are already outside. With an inverted
        // rectangle such as l = 30, r = 10, each x satisfies x < 30 or x >= 10, so the whole
        // surface must keep its background.
        for (int32_t y = 0; y < kH; ++y)
          for (int32_t x = 0; x < kW; ++x)
            if (x < l || x >= r || y < t || y >= b) {
              ASSERT_EQ(s.At(x, y), kBackground) << "round " << round << " at " << x << "," << y;
            }
      }
    }
  }
}

TEST(RandomScenes, ExchangedEndPointsGiveTheSamePicture) {
  for (Kind kind : {Kind::k565Q, Kind::k565S, Kind::k555}) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
      SCOPED_TRACE(std::string(KindName(kind)) + " round " + std::to_string(round));
      const Segment g = RandomSegment(rng, 20);
      // Left, right, top, bottom: columns 2 to 44 and rows 1 to 37 are drawable. The margins are
      // unequal, so the two ends of a line meet different clip distances.
      const int32_t clip[4] = {2, kW - 3, 1, kH - 2};
      // Runs f on two fresh surfaces, first with the points as given and then exchanged, and
      // compares all pixels. ASSERT_EQ returns only from this lambda, so the later comparisons of
      // the round still run after a mismatch.
      auto both = [&](const std::function<void(kxCCanvas&, bool)>& f) {
        Surface a(kind, kW, kH, kBackground), b(kind, kW, kH, kBackground);
        a.canvas->SetClip(clip[0], clip[1], clip[2], clip[3]);
        b.canvas->SetClip(clip[0], clip[1], clip[2], clip[3]);
        f(*a.canvas, false);
        f(*b.canvas, true);
        ASSERT_EQ(a.px, b.px);
      };
      both([&](kxCCanvas& c, bool swap) {
        if (swap) {
          c.DrawThinLine(g.x1, g.y1, g.x0, g.y0, 0xFFFF);
        } else {
          c.DrawThinLine(g.x0, g.y0, g.x1, g.y1, 0xFFFF);
        }
      });
      both([&](kxCCanvas& c, bool swap) {
        if (swap) {
          c.DrawLine(g.x1, g.y1, g.x0, g.y0, g.width, 0xFFFF);
        } else {
          c.DrawLine(g.x0, g.y0, g.x1, g.y1, g.width, 0xFFFF);
        }
      });
      // Drawn once, outside the lambda: f runs twice, and a draw inside it would give the two
      // calls different points.
      const int32_t sub = static_cast<int32_t>(rng() % 256);
      both([&](kxCCanvas& c, bool swap) {
        // The offsets move the ends off the pixel grid by different amounts: sub = 100 gives +100
        // and -100 here, -50 and +33 at the other end. Widths of 200 to 3200 span about 0.8 to
        // 12.5 pixels.
        const int32_t a[2] = {g.x0 * 256 + sub, g.y0 * 256 - sub};
        const int32_t b[2] = {g.x1 * 256 - sub / 2, g.y1 * 256 + sub / 3};
        if (swap) {
          c.DrawLineFixed(b[0], b[1], a[0], a[1], g.width * 200, 0xFFFF);
        } else {
          c.DrawLineFixed(a[0], a[1], b[0], b[1], g.width * 200, 0xFFFF);
        }
      });
    }
  }
}

TEST(RandomScenes, TransposedWideLineGivesTheTransposedPicture) {
  // The surface must be square, because b is read at (y, x) over the same ranges as a.
  constexpr int32_t kS = 44;
  for (Kind kind : {Kind::k565Q, Kind::k565S, Kind::k555}) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
      SCOPED_TRACE(std::string(KindName(kind)) + " round " + std::to_string(round));
      std::uniform_int_distribution<int32_t> p(-20 * 256, (kS + 20) * 256), w(256, 5000);
      // All five numbers are taken before the skip below, so a skipped round does not shift the
      // later ones. Widths start at 256, one full pixel.
      const int32_t x0 = p(rng), y0 = p(rng), x1 = p(rng), y1 = p(rng), width = w(rng);
      if (std::abs(x1 - x0) == std::abs(y1 - y0)) continue;  // 45 degrees: always the flat case
      Surface a(kind, kS, kS, kBackground), b(kind, kS, kS, kBackground);
      // The clip is transposed with the line: columns 1 to 39 and rows 3 to 41 here become rows 1
      // to 39 and columns 3 to 41 in b. Pixel (5, 30) of a thus answers to (30, 5) of b.
      a.canvas->SetClip(1, kS - 4, 3, kS - 2);
      b.canvas->SetClip(3, kS - 2, 1, kS - 4);
      a.canvas->DrawLineFixed(x0, y0, x1, y1, width, 0xFFFF);
      b.canvas->DrawLineFixed(y0, x0, y1, x1, width, 0xFFFF);
      for (int32_t y = 0; y < kS; ++y)
        for (int32_t x = 0; x < kS; ++x) ASSERT_EQ(a.At(x, y), b.At(y, x)) << x << "," << y;
    }
  }
}

// Green is left out of the comparison because RGB565 stores it in six bits and RGB555 in five, so
// blends can round differently.
TEST(RandomScenes, Rgb555MatchesRgb565InRedAndBlue) {
  for (const auto& [name, draw] : Operations()) {
    SCOPED_TRACE(name);
    for (int round = 0; round < 40; ++round) {
      Surface q(Kind::k565Q, kW, kH), c(Kind::k555, kW, kH);
      // The same picture in both formats: a background with red and blue.
      for (size_t i = 0; i < q.px.size(); ++i) {
        // The odd factors take each channel through all 32 levels every 32 pixels. Pixel 5 has red
        // 3, green 25 and blue 1, giving 7745 in RGB565 and 3873 in RGB555; the extra low green
        // bit stays 0.
        const uint32_t r = (i * 7) % 32, bl = (i * 13) % 32, g = (i * 5) % 32;
        q.px[i] = static_cast<uint16_t>((r << 11) | (g << 6) | bl);
        c.px[i] = static_cast<uint16_t>((r << 10) | (g << 5) | bl);
      }
      // Two generators with equal seeds give both canvases the same arguments; a single shared one
      // would advance between the two draws.
      std::mt19937 rq(round), rc(round);
      for (int i = 0; i < 3; ++i) {
        draw(*q.canvas, rq);
        draw(*c.canvas, rc);
      }
      for (size_t i = 0; i < q.px.size(); ++i) {
        ASSERT_EQ((q.px[i] >> 11) & 31, (c.px[i] >> 10) & 31)
            << "round " << round << " pixel " << i;
        ASSERT_EQ(q.px[i] & 31, c.px[i] & 31) << "round " << round << " pixel " << i;
      }
    }
  }
}

// Wide lines and dots clip per span and per pixel, so clipping never changes a
// pixel inside. (Thin and patterned lines take their exit weights from the end
// point, and polygon edges clipped at the top take a new slope, so those may
// differ by a unit or a pixel near the clip edges.)
TEST(RandomScenes, ClippedWideLinesAndDotsEqualTheUnclippedPictureInside) {
  // These must match the names in Operations() exactly, since an operation not found here is
  // skipped without a message.
  const char* exact[] = {"DrawLine", "DrawLineFixed", "DrawDot"};
  for (Kind kind : {Kind::k565Q, Kind::k565S, Kind::k555}) {
    for (const auto& [name, draw] : Operations()) {
      if (std::find(std::begin(exact), std::end(exact), std::string(name)) == std::end(exact)) {
        continue;
      }
      SCOPED_TRACE(std::string(KindName(kind)) + " " + name);
      std::mt19937 rng(99);
      for (int round = 0; round < 60; ++round) {
        Surface full(kind, kW, kH, kBackground), cut(kind, kW, kH, kBackground);
        // Unlike the first test, the edges stay within the surface, so l to r and t to b can index
        // pixels directly. An empty rectangle compares nothing.
        std::uniform_int_distribution<int32_t> cx(0, kW), cy(0, kH);
        int32_t l = cx(rng), r = cx(rng), t = cy(rng), b = cy(rng);
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        cut.canvas->SetClip(l, r, t, b);
        std::mt19937 r1(round), r2(round);
        draw(*full.canvas, r1);
        draw(*cut.canvas, r2);
        // Only pixels inside the clip are compared; outside it the two pictures are expected to
        // differ, as full may be drawn there.
        for (int32_t y = t; y < b; ++y)
          for (int32_t x = l; x < r; ++x)
            ASSERT_EQ(cut.At(x, y), full.At(x, y)) << "round " << round << " at " << x << "," << y;
      }
    }
  }
}
