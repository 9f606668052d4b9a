// Ink runs of font pages.
#include "pegglyphruns.h"

#include <algorithm>

namespace {

// Pixel `at` of a glyph row: 0..15 (a 1-bit page's ink is 15).
template <bool Four>
inline uint8_t Coverage(const uint8_t* bits, int at) {
  if constexpr (Four) {
    return (at & 1) ? (bits[at >> 1] & 0x0F) : (bits[at >> 1] >> 4);
  } else {
    return (bits[at >> 3] & (0x80 >> (at & 7))) ? 15 : 0;
  }
}

template <bool Four>
void MakeGlyph(const PegFont* page, size_t k, PegGlyphRuns& out) {
  const int col = page->offsets[k];
  // Runs keep 8-bit positions; wider glyphs than that do not occur in a
  // kit font and are cut.
  const int width = std::min(page->offsets[k + 1] - col, 255);
  if (width <= 0) return;
  const int firstByte = Four ? col >> 1 : col >> 3;
  const int lastByte = Four ? (col + width - 1) >> 1 : (col + width - 1) >> 3;
  uint8_t value[256];
  for (int row = 0; row < page->height; ++row) {
    const uint8_t* bits = page->data + static_cast<size_t>(row) * page->bytesPerRow;
    // A row whose bytes are all blank has no run (the bytes may hold a
    // neighbour's pixels too: then the pixels are looked at).
    bool blank = true;
    for (int b = firstByte; blank && b <= lastByte; ++b) blank = bits[b] == 0;
    if (blank) continue;
    for (int m = 0; m < width; ++m) value[m] = Coverage<Four>(bits, col + m);
    // One run a row from its first to its last inked pixel; a run that
    // is all full coverage is a fill, any other blends every pixel (full
    // ones at level 15, gaps at 0).
    int i = 0, j = width - 1;
    while (i < width && value[i] == 0) ++i;
    while (j >= i && value[j] == 0) --j;
    if (i > j) continue;
    bool full = true;
    for (int m = i; m <= j; ++m) full &= value[m] == 15;
    out.runs.push_back({static_cast<uint8_t>(row), static_cast<uint8_t>(i),
                        static_cast<uint8_t>(j - i + 1), full,
                        static_cast<uint32_t>(out.coverage.size())});
    if (!full)
      for (int m = i; m <= j; ++m) out.coverage.push_back(value[m]);
  }
}

}  // namespace

PegGlyphRuns PegMakeGlyphRuns(const PegFont* page, size_t k) {
  PegGlyphRuns out;
  if ((page->type & kPegFont4Bit) != 0)
    MakeGlyph<true>(page, k, out);
  else
    MakeGlyph<false>(page, k, out);
  return out;
}

PegPageRuns::PegPageRuns(const PegFont* page)
    : m_page(page),
      m_count(page->last >= page->first ? static_cast<size_t>(page->last - page->first) + 1 : 0),
      m_glyphs(new std::atomic<const PegGlyphRuns*>[m_count]) {
  for (size_t k = 0; k < m_count; ++k) m_glyphs[k].store(nullptr, std::memory_order_relaxed);
}

const PegGlyphRuns& PegPageRuns::Glyph(size_t k) {
  static const PegGlyphRuns kNone;
  if (k >= m_count) return kNone;
  if (const PegGlyphRuns* g = m_glyphs[k].load(std::memory_order_acquire)) return *g;
  std::lock_guard<std::mutex> lock(m_making);
  if (const PegGlyphRuns* g = m_glyphs[k].load(std::memory_order_relaxed)) return *g;
  m_made.push_back(std::make_unique<PegGlyphRuns>(PegMakeGlyphRuns(m_page, k)));
  m_glyphs[k].store(m_made.back().get(), std::memory_order_release);
  return *m_made.back();
}
