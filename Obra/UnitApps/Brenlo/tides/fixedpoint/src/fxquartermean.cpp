// The mean series of the Moon's quarters (apart from the corrections, so
// that the table's generator can use it).
#include "tidefx/fxkernel.h"
#include "tidefx/fxquarters.h"

int32_t FxQuarterMeanTime(int32_t k) {
  int64_t periodic = FxRound(FxMul(122055819, FxSin(36694 + 17559 * k)));
  return static_cast<int32_t>(int64_t{637861} * k - 24 * periodic + 483638);
}
