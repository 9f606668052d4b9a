// Band targets: no psychoacoustic model and no bit budget. Each band's
// target follows from its energy per line against the channel's mean, its
// place below the last non-zero line and the quality constant:
//   t_i = Q / (1.4 R_i^g_i + 0.075 + rho_i^3),
//   g_i = 0.3 + 0.1 (F - i) / F,  rho_i = (A - o_i) / A.
// Quotients by the mean energy, the band width and T are products with
// reciprocals; the two fractions in [0, 1] are 64-bit integer divisions.
// Quantities are FxValues.
#include "aaccore.h"

namespace voxaac {

namespace {

constexpr int32_t kPoint3Q31 = 644245094;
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

// A fraction num / den in [0, 1] as Q31 (1 becomes the largest Q31 value).
int32_t FractionQ31(int64_t num, int64_t den) {
  if (num >= den) return 0x7fffffff;
  return static_cast<int32_t>((num << 31) / den);
}

}  // namespace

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
  const int32_t k = QualityConstantK(quality);
  const int32_t s = QualityShift(quality);

  for (int32_t i = 0; i <= f; ++i) {
    int64_t energy = 0;
    for (int32_t j = o[i]; j < o[i + 1]; ++j)
      energy += static_cast<int64_t>(spectrum[j]) * spectrum[j];
    int32_t power = 0;  // 1.4 R^g as mantissa 'power' with exponent 'powerExp'
    int32_t powerExp = 0;
    if (energy > 0) {
      const FxValue e = FxNormalise(energy, 0);
      const FxValue r = Product(Product(e, inverseMean), Reciprocal(o[i + 1] - o[i]));
      const int32_t share = f == 0 ? 0 : FractionQ31(f - i, f);
      const int32_t gamma = kPoint3Q31 + MulQ31(share, kPoint1Q31);
      powerExp = r.exponent;
      power = MulQ31(FxPow(r.mantissa, gamma, &powerExp), kPoint7Q31);
      powerExp -= 1;
    }
    const int32_t rho = FractionQ31(a - o[i], a);
    const int32_t rho3 = MulQ31(MulQ31(rho, rho), rho) >> 1;  // Q30
    const int64_t constant = int64_t{kPoint075Q30} + rho3;    // Q30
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
