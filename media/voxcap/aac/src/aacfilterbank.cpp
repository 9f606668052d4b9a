// Short-block analysis filterbank: eight sine-windowed 256-sample blocks
// per frame, each through a 256-point MDCT built on a 64-point complex FFT
// (fold and pre-twiddle, FFT, post-twiddle), then the band-by-band
// reordering of the eight windows that the short-window syntax expects.
// Also the table of rates and short-window band widths (ISO/IEC 14496-3
// swb_offset_short_window).
#include <cstring>

#include "aaccore.h"
#include "aactables.h"

namespace voxaac {

// Each row's widths add up to the 128 lines of one short window; the 48000 row gives 5 x 4 + 3 x 8
// + 3 x 12 + 3 x 16 = 128. Rows stand in the order of the indices AacRateIndex returns, so the two
// must change together.
const BandRow kAacBandTable[12] = {
    {96000, 12, {4, 4, 4, 4, 4, 4, 8, 8, 8, 16, 28, 36}},
    {88200, 12, {4, 4, 4, 4, 4, 4, 8, 8, 8, 16, 28, 36}},
    {64000, 12, {4, 4, 4, 4, 4, 4, 8, 8, 8, 16, 28, 36}},
    {48000, 14, {4, 4, 4, 4, 4, 8, 8, 8, 12, 12, 12, 16, 16, 16}},
    {44100, 14, {4, 4, 4, 4, 4, 8, 8, 8, 12, 12, 12, 16, 16, 16}},
    {32000, 14, {4, 4, 4, 4, 4, 8, 8, 8, 12, 12, 12, 16, 16, 16}},
    {24000, 15, {4, 4, 4, 4, 4, 4, 4, 8, 8, 8, 12, 12, 16, 16, 20}},
    {22050, 15, {4, 4, 4, 4, 4, 4, 4, 8, 8, 8, 12, 12, 16, 16, 20}},
    {16000, 15, {4, 4, 4, 4, 4, 4, 4, 4, 8, 8, 12, 12, 16, 20, 20}},
    {12000, 15, {4, 4, 4, 4, 4, 4, 4, 4, 8, 8, 12, 12, 16, 20, 20}},
    {11025, 15, {4, 4, 4, 4, 4, 4, 4, 4, 8, 8, 12, 12, 16, 20, 20}},
    {8000, 15, {4, 4, 4, 4, 4, 4, 4, 8, 8, 8, 8, 12, 16, 20, 20}},
};

// Only an exact rate matches. 44000 yields null here, although AacRateIndex still places it at
// index 4.
const BandRow* AacBandRow(int32_t sampleRate) {
  for (const BandRow& row : kAacBandTable)
    if (row.rate == sampleRate) return &row;
  return nullptr;
}

// Zero means supported and -1 unsupported, so the result must not be read as a boolean.
int32_t AacIsSupportedRate(int32_t sampleRate) { return AacBandRow(sampleRate) ? 0 : -1; }

// The thresholds lie between neighbouring table rates, so an unlisted rate takes the index of its
// range: 50000 exceeds 46008 and yields 3, as 48000 does.
int32_t AacRateIndex(int32_t r) {
  if (r > 92016) return 0;
  if (r > 75131) return 1;
  if (r > 55425) return 2;
  if (r > 46008) return 3;
  if (r > 37565) return 4;
  if (r > 27712) return 5;
  if (r > 23003) return 6;
  if (r > 18782) return 7;
  if (r > 13855) return 8;
  if (r > 11501) return 9;
  if (r >= 9391) return 10;
  return 11;
}

int32_t ShortLines(int32_t bandwidth, int32_t sampleRate) {
  // The 128 lines span half the sample rate, hence the factor 256. The extra line takes in the
  // band edge: 16000 Hz at a rate of 48000 gives 85 + 1 = 86.
  const int32_t q = static_cast<int32_t>((static_cast<int64_t>(bandwidth) * 256) / sampleRate);
  return q + 1 < 128 ? q + 1 : 128;
}

// Transforms n interleaved real and imaginary pairs in place. n must be a power of two up to 64,
// because a larger one would make the first stride zero. For n = 64 the result is the transform
// divided by 32.
void ComplexFft(int32_t* x, int32_t n) {
  // Decimation in frequency. Five halving stages keep 16-bit input with six
  // fraction bits inside 32 bits; the last (distance one) needs no twiddle.
  const int32_t stages = 31 - __builtin_clz(static_cast<uint32_t>(n));
  for (int32_t half = n / 2, stage = 0; half >= 1; half /= 2, ++stage) {
    const int32_t stride = 32 / half;  // twiddle table has 32 entries of e^(-j 2 pi k / 64)
    const bool scale = half > 1;
    for (int32_t base = 0; base < n; base += 2 * half) {
      for (int32_t j = 0; j < half; ++j) {
        int32_t* a = x + 2 * (base + j);
        int32_t* b = x + 2 * (base + j + half);
        int32_t ar = a[0], ai = a[1], br = b[0], bi = b[1];
        if (scale) ar >>= 1, ai >>= 1, br >>= 1, bi >>= 1;
        a[0] = ar + br;
        a[1] = ai + bi;
        const int32_t tr = ar - br, ti = ai - bi;
        if (j == 0) {
          b[0] = tr;
          b[1] = ti;
        } else {
          const int32_t c = kFftTwiddle[2 * j * stride], s = kFftTwiddle[2 * j * stride + 1];
          b[0] = MulQ30(tr, c) + MulQ30(ti, s);
          b[1] = MulQ30(ti, c) - MulQ30(tr, s);
        }
      }
    }
  }
  // The stages leave the results in bit-reversed order. Swapping only when r > i exchanges each
  // pair once; a second visit would undo it. With six stages, entry 1 trades places with entry 32.
  for (int32_t i = 0; i < n; ++i) {
    int32_t r = 0;
    for (int32_t bit = 0; bit < stages; ++bit) r |= ((i >> bit) & 1) << (stages - 1 - bit);
    if (r > i) {
      int32_t t0 = x[2 * i], t1 = x[2 * i + 1];
      x[2 * i] = x[2 * r], x[2 * i + 1] = x[2 * r + 1];
      x[2 * r] = t0, x[2 * r + 1] = t1;
    }
  }
}

// Replaces 256 windowed samples in z by their spectrum, with u holding 64 complex values. The
// whole fold has to finish before the second loop, which overwrites the samples in z.
void Mdct256(int32_t* z, int32_t* u) {
  for (int32_t i = 0; i < 32; ++i) {
    const int32_t* tw = kMdctTwiddle + 4 * i;
    const int32_t ca = tw[0], sa = tw[1], cb = tw[2], sb = tw[3];
    const int32_t e = z[192 + 2 * i] + z[191 - 2 * i];
    const int32_t d = z[64 + 2 * i] - z[63 - 2 * i];
    u[2 * i] = MulQ31(e, ca) + MulQ31(d, sa);
    u[2 * i + 1] = MulQ31(d, ca) - MulQ31(e, sa);
    const int32_t d2 = z[127 - 2 * i] - z[2 * i];
    const int32_t h = z[255 - 2 * i] + z[128 + 2 * i];
    u[2 * (32 + i)] = MulQ31(d2, cb) + MulQ31(h, sb);
    u[2 * (32 + i) + 1] = MulQ31(h, cb) - MulQ31(d2, sb);
  }
  ComplexFft(u, 64);
  for (int32_t j = 0; j < 32; ++j) {
    const int32_t* tw = kMdctTwiddle + 4 * j;
    const int32_t ca = tw[0], sa = tw[1], cb = tw[2], sb = tw[3];
    const int32_t g = u[2 * j], h = u[2 * j + 1];
    const int32_t c = u[2 * (32 + j)], d = u[2 * (32 + j) + 1];
    const int32_t l = MulQ31(g, ca) + MulQ31(h, sa);
    const int32_t m = MulQ31(h, ca) - MulQ31(g, sa);
    const int32_t o = MulQ31(c, cb) + MulQ31(d, sb);
    const int32_t p = MulQ31(d, cb) - MulQ31(c, sb);
    // Real parts fill the even lines and imaginary parts the odd ones, counted from the opposite
    // end. The upper half only mirrors the lower with the sign changed, z[255 - k] = -z[k].
    z[2 * j] = -l;
    z[127 - 2 * j] = m;
    z[64 + 2 * j] = -o;
    z[63 - 2 * j] = p;
    z[255 - 2 * j] = l;
    z[128 + 2 * j] = -m;
    z[191 - 2 * j] = o;
    z[192 + 2 * j] = -p;
  }
}

void ShortBlockAnalysis(const int16_t* current, int16_t* overlap, int32_t* spectrum,
                        int32_t* fftScratch) {
  for (int32_t w = 0; w < 8; ++w) {
    // Blocks are 256 long but start 128 apart, so each one overwrites the redundant upper half of
    // the block before it. This needs ascending w, and room for 1152 entries in spectrum because
    // the last block ends there.
    int32_t* z = spectrum + 128 * w;
    // Positions run over the previous frame followed by the current one. Window 0 covers 448 to
    // 703, window 4 straddles the frames from 960 to 1215, and window 7 ends at 1599.
    const int32_t start = 448 + 128 * w;
    for (int32_t n = 0; n < 256; ++n) {
      const int32_t at = start + n;
      const int32_t s = at < 1024 ? overlap[at] : current[at - 1024];
      const int32_t window = n < 128 ? kShortWindow[n] : kShortWindow[255 - n];
      z[n] = static_cast<int32_t>((static_cast<int64_t>(s) * window) >> 25);
    }
    Mdct256(z, fftScratch);
  }
  // The windows still need the old samples, so the current frame replaces them only after the
  // loop.
  std::memcpy(overlap, current, 1024 * sizeof(int16_t));
}

// maxSfb must not exceed the bands in row. Lines above the last band are not carried over, so
// spectrum is meaningful only below bandOffset[numBands].
void InterleaveShortWindows(ChannelCoding* coding, const BandRow* row, int32_t* spectrum,
                            int32_t* scratch) {
  coding->numBands = coding->maxSfb;
  int32_t out = 0, offset = 0;
  for (int32_t b = 0; b < coding->numBands; ++b) {
    const int32_t width = row->width[b];
    for (int32_t w = 0; w < 8; ++w)
      for (int32_t k = 0; k < width; ++k) scratch[out++] = spectrum[128 * w + offset + k];
    offset += width;
  }
  std::memcpy(spectrum, scratch, static_cast<size_t>(out) * sizeof(int32_t));
  coding->bandOffset[0] = 0;
  for (int32_t b = 0; b < coding->numBands; ++b)
    coding->bandOffset[b + 1] = coding->bandOffset[b] + 8 * row->width[b];
}

}  // namespace voxaac
