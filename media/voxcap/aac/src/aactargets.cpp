// Band targets: no psychoacoustic model and no bit budget. Each band's
// target follows from its energy per line against the channel's mean, its
// place below the last non-zero line and the quality constant:
//   t_i = Q / (1.4 R_i^g_i + 0.075 + rho_i^3),
//   g_i = 0.3 + 0.1 (F - i) / F,  rho_i = (A - o_i) / A.
// Every quotient is a product with a reciprocal; quantities are FxValues.
#include "aaccore.h"

namespace voxaac {

namespace {

constexpr int32_t kPoint15Q31 = 322122547;
constexpr int32_t kPoint1Q31 = 214748365;
constexpr int32_t kPoint7Q31 = 1503238554;
constexpr int32_t kPoint075Q30 = 80530637;
constexpr int32_t kPoint325Q31 = 697932186;

// The reciprocal of a positive 64-bit value as an FxValue.
FxValue Reciprocal(int64_t v) {
  int32_t shift = 0;
  while (v >= (int64_t{1} << 31)) v >>= 1, ++shift;
  const int32_t k = CLZ(static_cast<uint32_t>(v)) - 1;
  const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(v) << k);
  return {FxRecip(x), 60 - k + shift};
}

FxValue Product(FxValue a, FxValue b) {
  return FxNormalise(MulQ31(a.mantissa, b.mantissa), a.exponent + b.exponent - 31);
}

// num times a reciprocal, as Q31; a value of 1 or more (the reciprocal
// may round up) becomes the largest Q31 value.
int32_t FractionQ31(int32_t num, FxValue inverse) {
  const FxValue v = Product(FxNormalise(num, 0), inverse);
  if (v.mantissa == 0) return 0;
  if (v.exponent < 31) return 0x7fffffff;
  return v.exponent - 31 >= 31 ? 0 : v.mantissa >> (v.exponent - 31);
}

}  // namespace

ShapeScales MakeShapeScales(int32_t activeLines, int32_t lastBand) {
  ShapeScales s{activeLines, lastBand, Reciprocal(activeLines), {0, 0}};
  if (lastBand > 0) s.inverseF = Reciprocal(lastBand);
  return s;
}

BandShape ComputeBandShape(const ShapeScales& scales, int32_t bandStart, int32_t band) {
  BandShape b{};
  const int32_t f = scales.lastBand;
  b.share = f == 0 ? 0 : FractionQ31(f - band, scales.inverseF);
  // Twice 0.15 + 0.05 share: the upper word of share x 0.1 is 0.05 share.
  b.gamma = 2 * (kPoint15Q31 + MulHigh(b.share, kPoint1Q31));
  b.rho = FractionQ31(scales.activeLines - bandStart, scales.inverseA);
  // Two Q32 products leave rho^3 in Q29; doubled into Q30.
  b.rho3 = 2 * MulHigh(MulHigh(b.rho, b.rho), b.rho);
  return b;
}

int32_t QualityConstantK(int32_t quality) {
  return quality >= 100 ? 420000000 : quality >= 50 ? 354000000 : 336300000;
}

static int32_t QualityShift(int32_t quality) {
  return quality >= 100 ? 28 : quality >= 50 ? 29 : 30;
}

void ChannelEnergy(ChannelCoding* coding, const int32_t* spectrum) {
  const int32_t count = coding->bandOffset[coding->numBands];
  int64_t sum = 0;
  int32_t last = -1;
  for (int32_t j = 0; j < count; j += 4) {
    for (int32_t k = j; k < j + 4 && k < count; ++k) {
      const int32_t v = spectrum[k];
      if (v != 0) {
        sum += static_cast<int64_t>(v) * v;
        last = k;
      }
    }
  }
  coding->activeLines = last + 1 > 0 ? last + 1 : 1;
  coding->meanEnergy = sum / coding->activeLines;
}

void ComputeBandTargets(const ChannelCoding* coding, const int32_t* spectrum, FxValue* target,
                        int32_t quality) {
  const int32_t a = coding->activeLines;
  const int32_t* o = coding->bandOffset;
  int32_t f = 0;
  for (int32_t i = 0; i < coding->numBands; ++i)
    if (o[i] < a) f = i;
  for (int32_t i = 0; i < coding->numBands; ++i) target[i] = {0, 0};
  if (coding->meanEnergy <= 0) return;
  const FxValue inverseMean = Reciprocal(coding->meanEnergy);
  const ShapeScales scales = MakeShapeScales(a, f);
  const int32_t k = QualityConstantK(quality);
  const int32_t s = QualityShift(quality);

  for (int32_t i = 0; i <= f; ++i) {
    int64_t energy = 0;
    for (int32_t j = o[i]; j < o[i + 1]; ++j)
      energy += static_cast<int64_t>(spectrum[j]) * spectrum[j];
    const BandShape shape = ComputeBandShape(scales, o[i], i);
    int32_t power = 0;  // 1.4 R^g as mantissa 'power' with exponent 'powerExp'
    int32_t powerExp = 0;
    if (energy > 0) {
      const FxValue e = FxNormalise(energy, 0);
      const FxValue r = Product(Product(e, inverseMean), Reciprocal(o[i + 1] - o[i]));
      powerExp = r.exponent;
      power = MulQ31(FxPow(r.mantissa, shape.gamma, &powerExp), kPoint7Q31);
      powerExp -= 1;
    }
    const int64_t constant = int64_t{kPoint075Q30} + shape.rho3;  // Q30
    int64_t sum;
    int32_t sumExp;
    if (power == 0) {
      sum = constant, sumExp = 30;
    } else if (powerExp >= 30) {
      sum = (powerExp - 30 >= 62 ? 0 : (static_cast<int64_t>(power) >> (powerExp - 30))) + constant;
      sumExp = 30;
    } else {
      sum = static_cast<int64_t>(power) + (30 - powerExp >= 62 ? 0 : constant >> (30 - powerExp));
      sumExp = powerExp;
    }
    const FxValue t = FxNormalise(sum, sumExp);
    const int32_t recip = FxRecip(t.mantissa);  // 1/T = recip * 2^(texp - 60)
    const int32_t m = MulQ31(MulQ31(recip, k), kPoint325Q31);
    target[i] = FxNormalise(m, 28 - t.exponent + s);
  }
}

}  // namespace voxaac
