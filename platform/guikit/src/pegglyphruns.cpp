// Ink runs of font pages.
#include "pegglyphruns.h"

#include <algorithm>

PegPageRuns PegMakeRuns(const PegFont* page) {
  PegPageRuns out;
  out.page = page;
  const bool four = (page->type & kPegFont4Bit) != 0;
  const size_t chars = static_cast<size_t>(page->last - page->first) + 1;
  for (size_t k = 0; k < chars; ++k) {
    out.first.push_back(static_cast<uint32_t>(out.runs.size()));
    const int col = page->offsets[k];
    // Runs keep 8-bit positions; wider glyphs than that do not occur in a
    // kit font and are cut.
    const int width = std::min(page->offsets[k + 1] - col, 255);
    for (int row = 0; row < page->height; ++row) {
      const uint8_t* bits = page->data + static_cast<size_t>(row) * page->bytesPerRow;
      auto value = [&](int i) {
        const int at = col + i;
        if (!four) return (bits[at >> 3] & (0x80 >> (at & 7))) ? 15 : 0;
        return (at & 1) ? (bits[at >> 1] & 0x0F) : (bits[at >> 1] >> 4);
      };
      // One run a row from its first to its last inked pixel; a run that
      // is all full coverage is a fill, any other blends every pixel (full
      // ones with weight 32, gaps with 0).
      int i = 0, j = width - 1;
      while (i < width && value(i) == 0) ++i;
      while (j >= i && value(j) == 0) --j;
      if (i > j) continue;
      bool full = true;
      for (int m = i; m <= j; ++m) full &= value(m) == 15;
      out.runs.push_back({static_cast<uint8_t>(row), static_cast<uint8_t>(i),
                          static_cast<uint8_t>(j - i + 1), full,
                          static_cast<uint32_t>(out.coverage.size())});
      if (!full)
        for (int m = i; m <= j; ++m)
          out.coverage.push_back(static_cast<uint8_t>((value(m) * 32 + 7) / 15));
    }
  }
  out.first.push_back(static_cast<uint32_t>(out.runs.size()));
  return out;
}
