// Quantisation and scale factors. Per band a scale is searched until the
// mean squared quantised value meets the band's target; the exponent E of
// the scale gives the band's scale factor 100 - E, matching the decoder's
// x = sign |q|^(4/3) 2^((sf - 100) / 4). Departures from the plain search:
// the scale's mantissa is renormalised after each step (it would otherwise
// halve per step and starve the logarithm), magnitudes are clamped to the
// escape range, scale-factor differences are kept within the codebook's
// +-60 (a band outside takes the nearest allowed value and is requantised),
// and an uncoded band 0 hands the global gain to the first coded band.
#include "aaccore.h"
#include "aactables.h"

namespace voxaac {

namespace {

constexpr int32_t kMaxMagnitude = 8191;
constexpr int32_t kQuarterQ30 = 268435456;
constexpr int32_t kTenthQ30 = 107374182;
constexpr int32_t kPowExponentQ31 = -1430224109;  // -0.666
constexpr int32_t kTwoThirdsOverLn2Q31 = 2065442672;
constexpr int32_t kSearchLimit = 256;  // a safety net; the search ends well before

// Returns 1/v for v > 0. Bits shifted out to fit 31 bits are put back through the exponent.
FxValue Reciprocal(int64_t v) {
  int32_t shift = 0;
  while (v >= (int64_t{1} << 31)) v >>= 1, ++shift;
  const int32_t k = CLZ(static_cast<uint32_t>(v)) - 1;
  return {FxRecip(static_cast<int32_t>(static_cast<uint32_t>(v) << k)), 60 - k + shift};
}

FxValue Product(FxValue a, FxValue b) {
  return FxNormalise(MulQ31(a.mantissa, b.mantissa), a.exponent + b.exponent - 31);
}

// From 64 up, the table is read with the six leading bits and the dropped places are added as
// whole octaves: 100 reads entry 50 and adds 1.
int64_t Log2Q28(int32_t m) {
  if (m < 64) return kLog2Table[m];
  const int32_t b = 32 - CLZ(static_cast<uint32_t>(m));
  return kLog2Table[m >> (b - 6)] + (static_cast<int64_t>(b - 6) << 28);
}

int64_t SumOfSquares(const int32_t* q, int32_t n) {
  int64_t s = 0;
  for (int32_t j = 0; j < n; ++j) s += static_cast<int64_t>(q[j]) * q[j];
  return s;
}

}  // namespace

// Computes |x|^(3/4) * 2^(3e/16), rounded to nearest and clamped, with the sign restored. The
// argument 3 * e * 2^20 is 3e/16 in Q24. It starts from the spectrum, so repeated calls do not
// pile up rounding errors.
void RequantizeBand(const int32_t* spectrum, int32_t* q, int32_t n, int32_t e) {
  int32_t shift = 0;
  const int32_t m = FxExp2(3 * e * (1 << 20), &shift);
  for (int32_t j = 0; j < n; ++j) {
    const int64_t p = PowerOf(spectrum[j]);
    int64_t v = shift > 0 ? (p * m + (int64_t{1} << (shift - 1))) >> shift : (p * m) << -shift;
    if (v > kMaxMagnitude) v = kMaxMagnitude;
    q[j] = spectrum[j] < 0 ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
  }
}

// Gives the exponent at which the band's peak quantises to about 1. A peak power of 64 has log2 =
// 6, so E = -6 * 16 / 3 = -32, and 2^(3 * -32 / 16) = 1/64.
int32_t StartExponent(int32_t peak) {
  return -static_cast<int32_t>((Log2Q28(peak) * 16 / 3) >> 28);
}

namespace {

// Poses as a channel with a single band starting at offset 0, so that the choice follows the same
// rules as SelectCodebooks.
int32_t BestCodebook(const int32_t* q, int32_t n) {
  ChannelCoding one{};
  one.numBands = 1;
  one.bandOffset[1] = n;
  CodeChoice choice[kMaxBands];
  SelectCodebooks(&one, q, choice);
  return choice[0].codebook;
}

int32_t FirstCodedBand(const ChannelCoding* c) {
  for (int32_t i = 0; i < c->numBands; ++i)
    if (c->codebook[i] != 0) return i;
  return -1;
}

// The global gain goes to the first coded band when band 0 is not coded;
// then every coded band lies within +-60 of the previous coded one, or takes
// the nearest allowed scale factor and is requantised (possibly to nothing).
void KeepScaleFactorRange(ChannelCoding* coding, const int32_t* spectrum, int32_t* q) {
  const int32_t first = FirstCodedBand(coding);
  if (first > 0) coding->globalGain = coding->scaleFactor[first];
  int32_t running = coding->globalGain;
  for (int32_t i = 0; i < coding->numBands; ++i) {
    if (coding->codebook[i] == 0) continue;
    const int32_t d = coding->scaleFactor[i] - running;
    if (d > 60 || d < -60) {
      const int32_t o = coding->bandOffset[i];
      const int32_t w = coding->bandOffset[i + 1] - o;
      // With running at 180 and a band at 100, d is -80 and the band moves to 120. Later bands are
      // then measured against 120.
      coding->scaleFactor[i] = running + (d > 0 ? 60 : -60);
      RequantizeBand(spectrum + o, q + o, w, 100 - coding->scaleFactor[i]);
      coding->codebook[i] = BestCodebook(q + o, w);
      // A band that vanished must not move running, because WriteScaleFactors skips it as well.
      if (coding->codebook[i] == 0) continue;
    }
    running = coding->scaleFactor[i];
  }
}

void BuildCodeWords(ChannelCoding* coding, const int32_t* quant) {
  // Restarting the list lets it be rebuilt after every requantisation.
  coding->codeWordCount = 0;
  for (int32_t i = 0; i < coding->numBands; ++i) {
    const int32_t o = coding->bandOffset[i];
    HuffmanCodeBand(coding, coding->codebook[i], quant + o, coding->bandOffset[i + 1] - o);
  }
}

}  // namespace

// Gives |value|^(3/4). Dividing by 16 divides the power by 8, hence three bits back per step:
// 65536 shrinks to 256 with k = 6, giving 64 << 6 = 4096.
int32_t PowerOf(int32_t value) {
  int32_t m = value < 0 ? -value : value;
  int32_t k = 0;
  while (m > 4095) m >>= 4, k += 3;
  return static_cast<int32_t>(kPowerTable[m]) << k;
}

// Works on magnitudes, leaving the signs to QuantizeChannel. Until that caller converts it,
// scaleFactor holds the exponent E rather than the coded scale factor.
void QuantizeBands(ChannelCoding* coding, const int32_t* power, int32_t* quant,
                   const FxValue* target, int32_t* scaled) {
  for (int32_t i = 0; i < coding->numBands; ++i) {
    const int32_t o = coding->bandOffset[i];
    const int32_t w = coding->bandOffset[i + 1] - o;
    const int32_t* p = power + o;
    int32_t* q = quant + o;
    int32_t* s = scaled + o;
    int32_t peak = 0;
    for (int32_t j = 0; j < w; ++j) peak = p[j] > peak ? p[j] : peak;
    if (target[i].mantissa == 0 || peak < 15) {
      for (int32_t j = 0; j < w; ++j) q[j] = 0;
      coding->scaleFactor[i] = 15;
      continue;
    }
    FxValue b = Reciprocal(peak);
    int32_t e = StartExponent(peak);
    for (int32_t j = 0; j < w; ++j) {
      // s keeps the scaled values in Q18, so the search can multiply them without going back to
      // the powers.
      s[j] = static_cast<int32_t>((static_cast<int64_t>(p[j]) * b.mantissa) >> (b.exponent - 18));
      // Adding 1 lets a peak that truncation left one unit short of 2^18 still count as 1; smaller
      // values start at 0.
      q[j] = (s[j] + 1) >> 18;
    }
    int64_t sum = SumOfSquares(q, w);
    const FxValue inverseWidth = Reciprocal(w);
    int32_t h = kQuarterQ30;
    int32_t g = 1 << 16;
    for (int32_t round = 0; round < kSearchLimit; ++round) {
      // An all-zero band has no logarithm, so a tiny mean of 2^-19 stands in and keeps the search
      // moving towards a finer scale.
      const FxValue base =
          Product(sum > 0 ? FxNormalise(sum, 0) : FxValue{1 << 30, 49}, inverseWidth);
      FxValue y{0, base.exponent};
      y.mantissa = FxPow(base.mantissa, kPowExponentQ31, &y.exponent);
      // y falls as the mean square grows, so y above the target means the quantised values are
      // still too small.
      const bool finer = FxGreater(y, target[i]);
      int32_t l;
      if ((h < 0 ? -h : h) < kTenthQ30) {
        if (!finer) break;
        l = (1 << 30) + ((h < 0 ? -h : h) >> 1);
      } else {
        // The step turns round and halves on each crossing: +0.25, then -0.125, then +0.0625.
        // Below 0.1 the search only creeps up, by 1 + 0.0625 / 2 per round, and stops once the
        // target is met.
        if ((finer && h < 0) || (!finer && h > 0)) h = -(h >> 1);
        l = (1 << 30) + h;
      }
      g = MulQ30(g, l);
      // g is the total gain since the peak stood at about 1, so it tracks the peak's quantised
      // value. Both breaks come before l is applied, leaving q, b and e in step.
      if ((g >> 16) >= kMaxMagnitude) break;
      if (e >= -10) break;
      for (int32_t j = 0; j < w; ++j) {
        int64_t v = (static_cast<int64_t>(s[j]) * l) >> 30;
        s[j] = v > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(v);
        q[j] = static_cast<int32_t>((static_cast<int64_t>(s[j]) + (1 << 17)) >> 18);
      }
      sum = SumOfSquares(q, w);
      // l is Q30 while MulQ31 expects Q31, which halves the product; the exponent drops by one to
      // make up for it.
      b = FxNormalise(MulQ31(b.mantissa, l), b.exponent - 1);
      int32_t lnExp = b.exponent;
      const int32_t minusLn = -FxLn(b.mantissa, &lnExp);
      // Evaluates E = 16/3 * log2(b): the constant is 2 / (3 ln 2), and shifting by three places
      // less multiplies by 8.
      e = -(MulQ31(minusLn, kTwoThirdsOverLn2Q31) >> (lnExp - 3));
    }
    // A saturated s of 0x7fffffff rounds to 8192, one more than the escape code can carry.
    for (int32_t j = 0; j < w; ++j) q[j] = q[j] > kMaxMagnitude ? kMaxMagnitude : q[j];
    coding->scaleFactor[i] = e;
  }
}

// Codebook entries are input as well as output: those of 14 and above are kept, with their scale
// factors left unconverted. The target search runs first, then codebooks, the range check and the
// code words, each relying on the step before.
void QuantizeChannel(ChannelCoding* coding, const int32_t* spectrum, int32_t quality,
                     const QuantScratch& scratch) {
  const int32_t count = coding->bandOffset[coding->numBands];
  int32_t* q = scratch.quant;
  coding->globalGain = 0;
  for (int32_t i = 0; i < kMaxBands; ++i) coding->scaleFactor[i] = 0;
  bool silent = true;
  for (int32_t j = 0; j < count; ++j) {
    scratch.power[j] = PowerOf(spectrum[j]);
    silent = silent && spectrum[j] == 0;
  }
  if (silent) {
    for (int32_t j = 0; j < count; ++j) q[j] = 0;
  } else {
    ComputeBandTargets(coding, spectrum, scratch.target, quality);
    QuantizeBands(coding, scratch.power, q, scratch.target, scratch.scaled);
    for (int32_t j = 0; j < count; ++j)
      if (spectrum[j] < 0) q[j] = -q[j];
  }
  CodeChoice choice[kMaxBands];
  SelectCodebooks(coding, q, choice);
  for (int32_t i = 0; i < coding->numBands; ++i)
    if (coding->codebook[i] < 14) coding->codebook[i] = choice[i].codebook;
  for (int32_t i = 0; i < coding->numBands; ++i)
    if (coding->codebook[i] < 14) coding->scaleFactor[i] = 100 - coding->scaleFactor[i];
  coding->globalGain = coding->scaleFactor[0];

  KeepScaleFactorRange(coding, spectrum, q);
  BuildCodeWords(coding, q);
  // Trailing uncoded bands are dropped, but a silent channel still keeps one.
  // InterleaveShortWindows reads maxSfb, so the shorter count carries over unless it is set again.
  int32_t last = 0;
  for (int32_t i = 0; i < coding->numBands; ++i)
    if (coding->codebook[i] != 0) last = i;
  coding->maxSfb = coding->numBands = last + 1;
}

// Raises the scale factor of each coded band by steps; 16 steps shrink the quantised values to
// about one eighth. False means that no coded band was left to coarsen. spectrum must be the one
// given to QuantizeChannel.
bool CoarsenChannel(ChannelCoding* coding, const int32_t* spectrum, int32_t steps,
                    const QuantScratch& scratch) {
  const int32_t first = FirstCodedBand(coding);
  if (first < 0) return false;
  int32_t* q = scratch.quant;
  for (int32_t i = 0; i < coding->numBands; ++i) {
    const int32_t o = coding->bandOffset[i];
    const int32_t w = coding->bandOffset[i + 1] - o;
    if (coding->codebook[i] == 0) {
      for (int32_t j = 0; j < w; ++j) q[o + j] = 0;
      continue;
    }
    int32_t sf = coding->scaleFactor[i] + steps;
    // The cap keeps E at -155 or above, so the shift in RequantizeBand reaches at most 30 + 29 =
    // 59.
    coding->scaleFactor[i] = sf > 255 ? 255 : sf;
    RequantizeBand(spectrum + o, q + o, w, 100 - coding->scaleFactor[i]);
    coding->codebook[i] = BestCodebook(q + o, w);
  }
  // If band 0 has just fallen to nothing, KeepScaleFactorRange takes the gain from the first band
  // still coded.
  if (coding->codebook[0] != 0) coding->globalGain = coding->scaleFactor[0];
  KeepScaleFactorRange(coding, spectrum, q);
  BuildCodeWords(coding, q);
  return true;
}

}  // namespace voxaac
