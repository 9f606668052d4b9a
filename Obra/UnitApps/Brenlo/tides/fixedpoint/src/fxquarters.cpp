// Moon quarters from the mean series and the correction table.
#include "tidefx/fxquarters.h"

#include "tidefx/fxkernel.h"

uint32_t FxQuarterTime(int32_t k) {
  if (k < 0 || k >= kFxQuarterCount) return 0;
  return static_cast<uint32_t>(FxQuarterMeanTime(k) + kFxQuarterCorrections[k]);
}

uint32_t FxQuarterIndex(uint32_t t) { return t < 483638 ? 0 : (t - 483638) / 637861; }

bool FxNextQuarter(uint32_t t, uint32_t* moment, int32_t* kind) {
  int64_t i = FxQuarterIndex(t);
  if (i > 0) --i;
  while (i < kFxQuarterCount && FxQuarterTime(int32_t(i)) <= t) ++i;
  if (i >= kFxQuarterCount) return false;  // past the table's last quarter
  *moment = FxQuarterTime(int32_t(i));
  *kind = int32_t(i % 4);
  return true;
}

bool FxPreviousQuarter(uint32_t t, uint32_t* moment, int32_t* kind) {
  int64_t i = int64_t{FxQuarterIndex(t)} + 2;
  if (i > kFxQuarterCount - 1) i = kFxQuarterCount - 1;
  while (i >= 0 && FxQuarterTime(int32_t(i)) >= t) --i;
  if (i < 0) return false;  // before quarter 0
  *moment = FxQuarterTime(int32_t(i));
  *kind = int32_t(i % 4);
  return true;
}

bool FxMoonAge(uint32_t t, int32_t* age) {
  int64_t b = int64_t{FxQuarterIndex(t)} - 2;
  // Before the first quarter or after the last, no lunation brackets t.
  if (b < 0 || t <= FxQuarterTime(0) || t >= FxQuarterTime(kFxQuarterCount - 1)) return false;
  uint32_t c = 0;
  while (b < kFxQuarterCount && FxQuarterTime(int32_t(b)) < t) c = FxQuarterTime(int32_t(b++));
  if (b >= kFxQuarterCount || c == 0) return false;
  uint32_t d = FxQuarterTime(int32_t(b));
  *age = FxRoundDiv(FxFromInt(int32_t(b - 1)) + FxFraction(t - c, d - c), 4);
  return true;
}
