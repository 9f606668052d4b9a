// Glyphs of a font page as runs of inked pixels, made once for the kit's
// built-in fonts (which live as long as the process) and on first use for
// installed ones, so that text draws by touching only its ink:
// full-coverage runs are fills, partial ones blend.
#pragma once

#include <cstdint>
#include <vector>

#include "peg/pegrecords.h"

struct PegGlyphRun {
  uint8_t row, x, len;
  bool full;
  uint32_t coverage;  // partial runs: index of their blend weights (0..32)
};

struct PegPageRuns {
  const PegFont* page = nullptr;
  std::vector<uint32_t> first;  // runs of character k: first[k] .. first[k + 1]
  std::vector<PegGlyphRun> runs;
  std::vector<uint8_t> coverage;
};

PegPageRuns PegMakeRuns(const PegFont* page);
// The runs of a built-in font's page; null for any other page.
const PegPageRuns* PegBuiltinRuns(const PegFont* page);
// The runs of any font's page, those of installed fonts made on first use
// and dropped when fonts are installed again or the resources reset.
const PegPageRuns* PegFontRuns(const PegFont* page);
