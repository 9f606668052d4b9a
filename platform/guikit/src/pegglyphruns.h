// Glyphs of a font page as runs of inked pixels, so that text draws by
// touching only its ink: full-coverage runs are fills, partial ones blend.
// A character's runs are made the first time it is drawn (a page holds a
// few hundred characters; a screen draws a few dozen), for the kit's
// built-in fonts (which live as long as the process) and for installed
// ones.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "peg/pegrecords.h"

struct PegGlyphRun {
  uint8_t row, x, len;
  bool full;
  uint32_t coverage;  // partial runs: index of their coverage levels (0..15)
};

// One character's runs and the coverage levels of its partial ones.
struct PegGlyphRuns {
  std::vector<PegGlyphRun> runs;
  std::vector<uint8_t> coverage;
};

// Coverage 0..15 as a blend weight 0..32.
inline constexpr std::array<uint8_t, 16> kPegCoverageWeights = [] {
  std::array<uint8_t, 16> w{};
  for (int v = 0; v < 16; ++v) w[v] = static_cast<uint8_t>((v * 32 + 7) / 15);
  return w;
}();

// One text's ink blended over the colour it is most often drawn on, at
// each coverage level: a pixel of that colour takes its shade as it is,
// any other is blended.
struct PegGlyphShades {
  bool on = false;
  uint16_t ground = 0;
  uint16_t of[16] = {};
};

// The runs of one page's characters, each made on its first use; any
// thread may ask.
class PegPageRuns {
 public:
  explicit PegPageRuns(const PegFont* page);
  PegPageRuns(const PegPageRuns&) = delete;
  PegPageRuns& operator=(const PegPageRuns&) = delete;

  const PegFont* Page() const { return m_page; }
  // Character k of the page (0 for its first code).
  const PegGlyphRuns& Glyph(size_t k);

 private:
  const PegFont* m_page;
  size_t m_count;
  std::unique_ptr<std::atomic<const PegGlyphRuns*>[]> m_glyphs;
  std::mutex m_making;
  std::vector<std::unique_ptr<PegGlyphRuns>> m_made;
};

// The runs of character k of a page, made from its rows.
PegGlyphRuns PegMakeGlyphRuns(const PegFont* page, size_t k);
// The runs of a built-in font's page; null for any other page.
PegPageRuns* PegBuiltinRuns(const PegFont* page);
// The runs of any font's page, those of installed fonts dropped when fonts
// are installed again or the resources reset.
PegPageRuns* PegFontRuns(const PegFont* page);
