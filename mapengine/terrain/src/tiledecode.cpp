// Terrain tile streams: band layout, the inverse wavelet and its forward
// counterpart for the writing side.
#include <algorithm>
#include <cstring>
#include <map>

#include "ce/bytes.h"
#include "kx/terrain/tilecodec.h"

namespace {

constexpr int32_t kBands = 3 * kxTileLevels;
// The band's count byte is one more than its palette size, so 255 is the largest count and 254 the
// largest palette.
constexpr int32_t kMaxPalette = 254;

// Sizes of the bands for one tile size. Index 0 of the level arrays stays unused, so that k can be
// used directly.
struct Layout {
  bool valid = false;
  int32_t width = 0, height = 0;
  int32_t w[kxTileLevels + 1] = {}, h[kxTileLevels + 1] = {}, n[kxTileLevels + 1] = {};
  // Offset of band b (0-2) of level k (1-5) in the coefficient order.
  int32_t offset[kxTileLevels + 1][3] = {};
};
// Shared by decoding and encoding, which both read it as it stands; kxTileDecodeSetup has to
// succeed before either gives a result.
Layout g_layout;

// Keeps the low 16 bits. Forward and inverse steps wrap alike, so a sum that leaves the range is
// still undone exactly.
inline int16_t S16(int32_t v) { return static_cast<int16_t>(v); }

struct Band {
  int32_t count = 0;  // the header's c
  uint32_t at = 0, length = 0;
  int16_t palette[kMaxPalette];
};

// Decodes one band's n coefficients; D1 bands land transposed (w x h rows).
bool DecodeBand(const uint8_t* s, const Band& b, int32_t n, int32_t w, int32_t h, bool transposed,
                int16_t* dst) {
  // D1 is stored column by column: with w = h = 16, coefficient 18 is row 2 of column 1 and lands
  // at 2 * 16 + 1 = 33.
  auto place = [&](int32_t i) { return transposed ? (i % h) * w + i / h : i; };
  const uint8_t* p = s + b.at;
  // Count 0 means plain 16-bit values; the caller has set the length to 2n and checked that they
  // are present.
  if (b.count == 0) {
    for (int32_t i = 0; i < n; ++i, p += 2) dst[place(i)] = S16(ce::get_le16(p));
    return true;
  }
  const uint8_t* end = p + b.length;
  const int32_t runFrom = b.count - 1;
  int32_t i = 0;
  while (i < n && p < end) {
    const int32_t v = *p++;
    // Bytes below count - 1 pick a palette value, the others are runs of 256 - v zeros. With count
    // 3, bytes 0 and 1 are values, byte 2 is 254 zeros and byte 255 a single zero.
    if (v < runFrom) {
      dst[place(i++)] = b.palette[v];
      continue;
    }
    const int32_t stop = std::min(n, i + 256 - v);  // a run ends with its band
    if (transposed) {
      while (i < stop) dst[place(i++)] = 0;
    } else {
      std::memset(dst + i, 0, sizeof(int16_t) * (stop - i));
      i = stop;
    }
  }
  // A band that ends early is refused, while bytes left over after the n-th coefficient are
  // ignored.
  return i == n;
}

}  // namespace

// Fixes the layout for all later calls. A refused size leaves the previous layout in force,
// because g_layout is only assigned at the end.
bool kxTileDecodeSetup(int32_t width, int32_t height) {
  Layout l;
  // Multiples of 32 halve evenly through five levels.
  if (width <= 0 || height <= 0 || width % 32 != 0 || height % 32 != 0 || width > 4096 ||
      height > 4096)
    return false;
  l.width = width;
  l.height = height;
  for (int32_t k = 1; k <= kxTileLevels; ++k) {
    l.w[k] = width >> k;
    l.h[k] = height >> k;
    l.n[k] = l.w[k] * l.h[k];
  }
  // The coarsest low band comes first, then the detail bands from coarse to fine. For a 32 x 32
  // tile level 5 has offsets 1, 2, 3 and level 4 has 4, 8, 12: the bands of level k begin right
  // after n[k] values, just where the rebuilt low band of that level ends.
  int32_t at = l.n[kxTileLevels];
  for (int32_t k = kxTileLevels; k >= 1; --k)
    for (int32_t b = 0; b < 3; ++b) {
      l.offset[k][b] = at;
      at += l.n[k];
    }
  l.valid = true;
  g_layout = l;
  return true;
}

// Rebuilds 2m values from m low and m high ones. H is overwritten with the restored differences,
// so the caller's high band is spent afterwards.
void kxTileInverse1D(const int16_t* L, int16_t* H, int32_t m, int16_t* out, int32_t stride) {
  if (m >= 2) {
    H[m - 1] = S16(H[m - 1] + ((L[m - 2] - L[m - 1]) >> 2));
    // Runs downwards because each prediction uses H[i + 1] in its restored form. The two ends lack
    // a neighbour and use a simpler slope; with m = 1 there is no prediction at all.
    for (int32_t i = m - 2; i >= 1; --i)
      H[i] = S16(H[i] + ((2 * (L[i - 1] - L[i]) + 3 * (L[i] - L[i + 1]) - 2 * H[i + 1] + 3) >> 3));
    H[0] = S16(H[0] + ((L[0] - L[1]) >> 2));
  }
  for (int32_t i = 0; i < m; ++i) {
    // Adds half the difference, rounded up: L = 5 and H = 3 give 5 + 2 = 7, and then 7 - 3 = 4 for
    // the odd place.
    const int16_t even = S16(L[i] + ((H[i] + (H[i] & 1)) >> 1));
    out[(2 * i) * stride] = even;
    out[(2 * i + 1) * stride] = S16(even - H[i]);
  }
}

// Reads the 15 band headers, then the band data in the same order, level 1 first, then the
// coarsest low band and the corrections. O and work each need width x height values; after a
// failure their contents are partial.
bool kxTileDecode(const uint8_t* s, uint32_t length, int16_t* O, int16_t* work) {
  const Layout& l = g_layout;
  if (!l.valid || !s || length < 1) return false;
  Band bands[kBands];
  // The first byte is stepped over without being looked at.
  uint32_t pos = 1;
  for (int32_t k = 1; k <= kxTileLevels; ++k)
    for (int32_t b = 0; b < 3; ++b) {
      Band& band = bands[(k - 1) * 3 + b];
      if (pos >= length) return false;
      band.count = s[pos++];
      if (band.count > 1) {
        const uint32_t entries = static_cast<uint32_t>(band.count - 1);
        // pos never passes length, so the subtraction cannot wrap; the later length tests rely on
        // the same rule.
        if (entries > kMaxPalette || length - pos < 2 * entries) return false;
        for (uint32_t i = 0; i < entries; ++i, pos += 2)
          band.palette[i] = S16(ce::get_le16(s + pos));
      }
      // Only palette bands carry a length field; a band of plain values has its size from the
      // layout.
      if (band.count >= 1) {
        if (length - pos < 2) return false;
        band.length = ce::get_le16(s + pos);
        pos += 2;
      } else {
        band.length = 2u * static_cast<uint32_t>(l.n[k]);
      }
    }
  for (Band& band : bands) {
    if (length - pos < band.length) return false;
    band.at = pos;
    pos += band.length;
  }
  const int32_t n5 = l.n[kxTileLevels];
  if (length - pos < 2u * static_cast<uint32_t>(n5)) return false;
  for (int32_t i = 0; i < n5; ++i, pos += 2) work[i] = S16(ce::get_le16(s + pos));

  int16_t low[kxTileEdge * 16], high[kxTileEdge * 16];
  for (int32_t k = kxTileLevels; k >= 1; --k) {
    const int32_t w = l.w[k], h = l.h[k], n = l.n[k];
    int16_t* d1 = work + l.offset[k][0];
    int16_t* d2 = work + l.offset[k][1];
    int16_t* d3 = work + l.offset[k][2];
    const Band* b = bands + (k - 1) * 3;
    if (!DecodeBand(s, b[0], n, w, h, true, d1) || !DecodeBand(s, b[1], n, w, h, false, d2) ||
        !DecodeBand(s, b[2], n, w, h, false, d3))
      return false;
    // Rows: LL with D1 into the top half, D2 with D3 into the bottom half.
    const int32_t w2 = 2 * w;
    for (int32_t r = 0; r < h; ++r) {
      kxTileInverse1D(work + r * w, d1 + r * w, w, O + r * w2, 1);
      kxTileInverse1D(d2 + r * w, d3 + r * w, w, O + (h + r) * w2, 1);
    }
    // Columns, in place: column j of the result covers column j of both halves.
    for (int32_t j = 0; j < w2; ++j) {
      // The column is copied out first, since the output overwrites the very rows that still hold
      // its low and high values.
      for (int32_t r = 0; r < h; ++r) {
        low[r] = O[r * w2 + j];
        high[r] = O[(h + r) * w2 + j];
      }
      kxTileInverse1D(low, high, h, O + j, w2);
    }
    // The 4n results become the next level's low band. They cover this level's used bands and stop
    // just before the next level's coefficients.
    if (k > 1) std::memcpy(work, O, sizeof(int16_t) * 4 * n);
  }

  // Corrections: a base byte, then 3-byte steps; only whole entries are read.
  if (pos < length) {
    const int32_t base = static_cast<int8_t>(s[pos]);
    const uint32_t count = (length - pos - 1) / 3;
    const int64_t total = static_cast<int64_t>(l.width) * l.height;
    int64_t at = 0;
    const uint8_t* c = s + pos + 1;
    for (uint32_t i = 0; i < count; ++i, c += 3) {
      // Steps are signed and add up, so the position can move back; one outside the tile changes
      // no sample but still counts for the next step.
      at += static_cast<int16_t>(ce::get_le16(c));
      const int32_t v = static_cast<int8_t>(c[2]);
      // The lowest bit chooses the side of the base: with base 4, v = 6 gives 4 + 3 = 7 and v = 5
      // gives 2 - 4 = -2.
      const int32_t delta = (v & 1) ? (v - 1) / 2 - base : base + v / 2;
      if (at >= 0 && at < total) O[at] = S16(O[at] + static_cast<int8_t>(delta));
    }
  }
  return true;
}

// ---- writing side ------------------------------------------------------------

namespace {

// Forward step: 2m values at the given stride into m low and m high.
void Forward1D(const int16_t* x, int32_t stride, int32_t m, int16_t* L, int16_t* H) {
  // All low values must exist before the predictions below, which look at both neighbours. The
  // pair 7, 4 gives H = 3 and L = 7 - 2 = 5.
  for (int32_t i = 0; i < m; ++i) {
    const int16_t a = x[2 * i * stride], b = x[(2 * i + 1) * stride];
    H[i] = S16(a - b);
    L[i] = S16(a - ((H[i] + (H[i] & 1)) >> 1));
  }
  if (m < 2) return;
  // The inverse adds each prediction from the last coefficient down, using the
  // already restored H[i + 1]: subtract the same amounts from the first up.
  int16_t orig[kxTileEdge * 16];
  // The inverse predicts from restored differences, so the plain ones are kept here while H is
  // overwritten with the residuals.
  std::memcpy(orig, H, sizeof(int16_t) * m);
  H[m - 1] = S16(orig[m - 1] - ((L[m - 2] - L[m - 1]) >> 2));
  for (int32_t i = m - 2; i >= 1; --i)
    H[i] =
        S16(orig[i] - ((2 * (L[i - 1] - L[i]) + 3 * (L[i] - L[i + 1]) - 2 * orig[i + 1] + 3) >> 3));
  H[0] = S16(orig[0] - ((L[0] - L[1]) >> 2));
}

// Appends one band's header and data in the form DecodeBand reads. Zeros are left out of the
// palette, as runs express them; more than 254 other values force the plain form.
void PutBand(const int16_t* v, int32_t n, std::vector<uint8_t>& headers,
             std::vector<uint8_t>& data) {
  std::map<int16_t, int32_t> distinct;
  for (int32_t i = 0; i < n; ++i)
    if (v[i] != 0) distinct.emplace(v[i], 0);
  if (distinct.size() > static_cast<size_t>(kMaxPalette)) {
    headers.push_back(0);
    for (int32_t i = 0; i < n; ++i) ce::append_le16(data, static_cast<uint16_t>(v[i]));
    return;
  }
  const int32_t c = static_cast<int32_t>(distinct.size()) + 1;
  headers.push_back(static_cast<uint8_t>(c));
  int32_t index = 0;
  // The map is sorted, so palette indices follow ascending values and equal input gives equal
  // bytes.
  for (auto& [value, slot] : distinct) {
    slot = index++;
    ce::append_le16(headers, static_cast<uint16_t>(value));
  }
  std::vector<uint8_t> bytes;
  // A longer run would need a byte that already means a palette value. With c = 3 the limit is
  // 254, stored as byte 2; longer stretches of zeros are split.
  const int32_t longest = 257 - c;  // the run of byte c - 1
  for (int32_t i = 0; i < n;) {
    if (v[i] != 0) {
      bytes.push_back(static_cast<uint8_t>(distinct[v[i]]));
      ++i;
      continue;
    }
    int32_t run = 0;
    while (i + run < n && v[i + run] == 0 && run < longest) ++run;
    bytes.push_back(static_cast<uint8_t>(256 - run));
    i += run;
  }
  ce::append_le16(headers, static_cast<uint16_t>(bytes.size()));
  data.insert(data.end(), bytes.begin(), bytes.end());
}

}  // namespace

// Runs the levels from fine to coarse, the reverse of kxTileDecode. Without a valid layout the
// stream stays empty; samples must hold width x height values.
void kxTileEncode(const int16_t* samples, std::vector<uint8_t>& stream) {
  const Layout& l = g_layout;
  stream.clear();
  if (!l.valid) return;
  std::vector<int16_t> coef(static_cast<size_t>(l.width) * l.height);
  std::vector<int16_t> cur(samples, samples + coef.size()), a, b, ll;
  int16_t lo[kxTileEdge * 16], hi[kxTileEdge * 16];
  for (int32_t k = 1; k <= kxTileLevels; ++k) {
    const int32_t w = l.w[k], h = l.h[k], w2 = 2 * w;
    a.assign(static_cast<size_t>(h) * w2, 0);
    b.assign(a.size(), 0);
    // Columns first (the inverse ends with them), then rows.
    for (int32_t j = 0; j < w2; ++j) {
      Forward1D(cur.data() + j, w2, h, lo, hi);
      for (int32_t r = 0; r < h; ++r) {
        a[r * w2 + j] = lo[r];
        b[r * w2 + j] = hi[r];
      }
    }
    ll.assign(static_cast<size_t>(h) * w, 0);
    int16_t* d1 = coef.data() + l.offset[k][0];
    int16_t* d2 = coef.data() + l.offset[k][1];
    int16_t* d3 = coef.data() + l.offset[k][2];
    for (int32_t r = 0; r < h; ++r) {
      // The row's low half goes on to the next level; lo is free again here and takes the D1 row
      // before it is stored transposed.
      Forward1D(a.data() + r * w2, 1, w, ll.data() + r * w, lo);
      for (int32_t j = 0; j < w; ++j) d1[j * h + r] = lo[j];  // stored column by column
      Forward1D(b.data() + r * w2, 1, w, d2 + r * w, d3 + r * w);
    }
    cur = ll;
  }
  // The leading zero is the byte the decoder steps over.
  std::vector<uint8_t> headers{0}, data;
  for (int32_t k = 1; k <= kxTileLevels; ++k)
    for (int32_t band = 0; band < 3; ++band)
      PutBand(coef.data() + l.offset[k][band], l.n[k], headers, data);
  stream = headers;
  stream.insert(stream.end(), data.begin(), data.end());
  for (int16_t v : cur) ce::append_le16(stream, static_cast<uint16_t>(v));
  stream.push_back(0);  // correction base, no corrections
}
