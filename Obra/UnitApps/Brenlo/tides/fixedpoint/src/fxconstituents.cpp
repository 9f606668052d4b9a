// Constituent speeds, terms and astronomical arguments, in integers.
#include "tidefx/fxconstituents.h"

#include "tidefx/fxkernel.h"

// Rows 5 on: V at 2000-01-01 00:00 UTC from the mean longitudes; the node
// factor and angle indexes name the astronomical values (the time tables'
// and their products and sums) that each constituent takes.
const FxConstituent kFxConstituents[kFxConstituentCount] = {
    {183149217, 12, 6, 24847, 13},   // M2, 28.9841043 degrees an hour
    {176947200, 12, 0, 0, 0},        // S2, 30.0
    {88232029, 10, 11, 1816, 4},     // K1, 15.0410686
    {95180421, 10, 3, 23032, 8},     // O1, 13.9430356
    {31556925, 0, 0, 50968, 0},      // Sa, 0.0410686
    {252455647, 4, 0, 36399, 0},     // 5 Ssa, 0.0821372
    {152365641, 6, 1, 23380, 0},     // 6 Mm, 0.5443747
    {151077427, 7, 7, 11552, 1},     // 7 Mf, 1.0980330
    {163292338, 7, 6, 40689, 36},    // 8 MSf, 1.0158958
    {183149217, 13, 24, 49695, 19},  // 9 M4, 57.9682084
    {198095020, 11, 3, 65188, 8},    // 10 Q1, 13.3986609
    {177432995, 11, 0, 63720, 0},    // 11 P1, 14.9589314
    {186654940, 12, 6, 1467, 13},    // 12 N2, 28.4397295
    {186178011, 12, 6, 7539, 13},    // 13 NU2, 28.5125831
    {176464058, 12, 12, 36399, 6},   // 14 K2, 30.0821372
    {179772755, 12, 9, 15459, 21},   // 15 L2, 29.5284789
    {190297490, 12, 6, 43623, 13},   // 16 2N2, 27.8953548
    {189801789, 12, 6, 49695, 13},   // 17 MU2, 27.9682084
    {177189753, 12, 0, 540, 0},      // 18 T2, 29.9589334
    {183090573, 11, 10, 43972, 3},   // 19 M1, 14.4966939
    {164458225, 11, 5, 13368, 12},   // 20 OO1, 16.1391016
    {244198956, 13, 8, 4503, 39},    // 21 M3, 43.4761563
    {170300450, 11, 4, 25196, 2},    // 22 J1, 15.5854433
    {179994799, 13, 6, 24847, 13},   // 23 MS4, 58.9841042
    {184885462, 13, 24, 26315, 19},  // 24 MN4, 57.4238337
    {244198956, 14, 29, 9006, 26},   // 25 M6, 86.9523126
    {176947200, 13, 0, 0, 0},        // 26 S4, 60.0000000
    {241153670, 13, 19, 26663, 14},  // 27 MK3, 44.0251728
    {206484278, 11, 3, 41808, 8},    // 28 2Q1, 12.8542862
    {247322138, 13, 26, 47879, 40},  // 29 2MK3, 42.9271398
    {176947200, 11, 0, 32768, 0},    // 30 S1, 15.0000000
    {183149217, 14, 33, 33854, 31},  // 31 M8, 115.9364168
    {180217393, 12, 6, 9388, 13},    // 32 LAM2, 29.4556253
    {197023727, 11, 3, 5723, 8},     // 33 RHO1, 13.4715145
    {235929600, 14, 0, 0, 0},        // 34 S6, 90.0000000
    {176705310, 12, 0, 32228, 0},    // 35 R2, 30.0410666
    {171151465, 12, 6, 40689, 36},   // 36 2SM2, 31.0158958
    {247322138, 13, 14, 47879, 18},  // 37 MO3, 42.9271398
    {205320592, 11, 3, 47879, 8},    // 38 SIGMA1, 12.9271398
    {175983570, 11, 0, 1276, 0},     // 39 PSI1, 15.0821352
    {177921441, 11, 0, 64260, 0},    // 40 PI1, 14.9178648
    {171100252, 11, 4, 19124, 2},    // 41 THETA1, 15.5125897
    {175505646, 11, 0, 38215, 0},    // 42 PHI1, 15.1232058
};

namespace {
// Rows are read only after this test; the sums skip an index outside the table, and the ratios
// give it 0.
bool Known(int32_t k) { return k >= 0 && k < kFxConstituentCount; }

// terms[i] belongs to axis.index[i], so the terms must have been prepared from this same axis. The
// phase holds everything in the angle that does not run with t. Whole turns in the angle do no
// harm, since FxSin and FxCos keep only its low 16 bits.
int32_t Sum(const FxAxis& axis, const FxTerm* terms, uint32_t t, int32_t (*f)(int32_t)) {
  int64_t sum = 0;
  // Both bounds are needed: a count above kMax must not read past the arrays.
  for (int32_t i = 0; i < axis.count && i < FxAxis::kMax; ++i) {
    if (!Known(axis.index[i])) continue;
    sum += FxMul(f(FxConstituentAngle(axis.index[i], terms[i].phase, t)), terms[i].amplitude);
  }
  return static_cast<int32_t>(sum);  // 32 bits, as the device's sum
}
}  // namespace

// A constituent's true period in seconds is period / 2^shift, which keeps more digits than whole
// seconds would. S2 has 176947200 / 4096 = 43200 s, and 1296000 (360 degrees x 3600 s) / 43200
// gives 30 degrees an hour.
double FxConstituentSpeed(int32_t k) {
  if (!Known(k)) return 0;
  return 1296000.0 * double(uint64_t{1} << kFxConstituents[k].shift) / kFxConstituents[k].period;
}

// Gives the fraction of a turn reached at t, in 1/65536 turns, without the whole turns. For S2 at
// t = 10800, twelve doublings make d = 44236800, a quarter of 176947200, so the result is 16384.
// Rounding can give 65536, a full turn, which the sine reads as 0.
int32_t FxTurnArgument(uint32_t t, uint32_t period, int32_t shift) {
  if (period == 0) return 0;
  uint64_t d = t % period;
  // Doubling and reducing at each step works out t x 2^shift modulo the period. The remainder
  // stays below the period, so the full product is never formed, and 64 bits hold the doubled
  // value even for a period above 2^31.
  for (int32_t i = 0; i < shift; ++i) {
    d *= 2;
    if (d >= period) d -= period;
  }
  return FxFraction(static_cast<uint32_t>(d), period);
}

// Returns the sum unreduced, so it may lie outside one turn.
int32_t FxConstituentAngle(int32_t k, int32_t phase, uint32_t t) {
  if (!Known(k)) return phase;
  return FxTurnArgument(t, kFxConstituents[k].period, kFxConstituents[k].shift) + phase;
}

// Divides by 2^s with halves rounded up: a = 7, s = 1 gives (7 + 1) >> 1 = 4. Beyond s = 32 any
// 32-bit value is less than a half, so 0 is the rounded answer, and the early return also keeps
// the shift below 64 bits.
uint32_t FxShiftRound(uint32_t a, int32_t s) {
  if (s <= 0) return a;
  if (s > 32) return 0;
  return static_cast<uint32_t>(((uint64_t{a} >> (s - 1)) + 1) >> 1);
}

// Compares true periods by bringing both to the smaller shift. For K1 (shift 10) against M2 (shift
// 12), M2's period becomes 183149217 / 4 = 45787304, less than K1's 88232029, so M2 is faster.
// Equal periods give b. Neither index is checked here, so callers must pass known ones.
int32_t FxFasterConstituent(int32_t a, int32_t b) {
  const FxConstituent &ca = kFxConstituents[a], &cb = kFxConstituents[b];
  int32_t d = ca.shift - cb.shift;
  if (d <= 0) return ca.period < FxShiftRound(cb.period, -d) ? a : b;
  return FxShiftRound(ca.period, d) < cb.period ? a : b;
}

// Returns -1 when the axis has no known constituent; FxRatiosTo then takes -1 as unknown and sets
// each ratio to 0.
int32_t FxFastestConstituent(const FxAxis& axis) {
  int32_t fastest = -1;
  for (int32_t i = 0; i < axis.count && i < FxAxis::kMax; ++i) {
    if (!Known(axis.index[i])) continue;
    fastest = fastest < 0 ? axis.index[i] : FxFasterConstituent(fastest, axis.index[i]);
  }
  return fastest;
}

// Writes speed(q) / speed(k) in 16.16 for each constituent q of the axis. k has to be the fastest,
// because FxFraction gives no more than 65536. k against itself gives exactly 65536, and K1
// against M2 about 0.519 of that.
void FxRatiosTo(const FxAxis& axis, int32_t k, int32_t* out) {
  for (int32_t i = 0; i < axis.count && i < FxAxis::kMax; ++i) {
    int32_t q = axis.index[i];
    if (!Known(q) || !Known(k)) {
      out[i] = 0;
      continue;
    }
    const FxConstituent &ck = kFxConstituents[k], &cq = kFxConstituents[q];
    // Speed goes as 2^shift / period, so the ratio is k's period over q's. The period with the
    // larger shift is scaled down to the other's shift first.
    out[i] = cq.shift < ck.shift
                 ? FxFraction(FxShiftRound(ck.period, ck.shift - cq.shift), cq.period)
                 : FxFraction(ck.period, FxShiftRound(cq.period, cq.shift - ck.shift));
  }
}

// Fills values[0..42] with node factors and values[43..84] with node angles, the two halves that
// factorIndex and angleIndex address. It fails when t runs past the tables or a table is absent,
// and the array may then be partly written, so callers must drop it.
bool FxAstroArguments(const FxTimeTables& tables, int32_t values[85], uint32_t t) {
  // Coarse entries are 2^21 s apart (about 24 days) and fine ones 2^19 s (about 6 days).
  // Interpolation reads the entry after the current one too, hence the + 1 in the range test.
  uint32_t coarse = t >> 21, fine = t >> 19;
  if (coarse + 1 >= uint32_t(kFxCoarseEntries) || fine + 1 >= uint32_t(kFxFineEntries))
    return false;
  for (int32_t i = 0; i < 13; ++i) {
    const int32_t* table = tables.coarse[i];
    if (!table) return false;
    int64_t step = (int64_t{table[coarse + 1]} - table[coarse]) * (t & 0x1FFFFF);
    // Rounds halves away from zero by working on the magnitude, so rising and falling tables
    // behave alike. Halfway through a difference of 3 the step is 2, and of -3 it is -2.
    int64_t r = step >= 0 ? (step + (1 << 20)) >> 21 : -((-step + (1 << 20)) >> 21);
    values[kFxCoarseValues[i]] = static_cast<int32_t>(table[coarse] + r);
  }
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t* table = tables.fine[i];
    if (!table) return false;
    int64_t step = (int64_t{table[fine + 1]} - table[fine]) * (t & 0x7FFFF);
    int64_t r = step >= 0 ? (step + (1 << 18)) >> 19 : -((-step + (1 << 18)) >> 19);
    values[kFxFineValues[i]] = static_cast<int32_t>(table[fine] + r);
  }
  // From here on, entries are built from the interpolated ones and from each other, so the
  // statements must keep their order.
  int32_t* v = values;
  v[0] = 65536;
  v[2] = FxMul(65007, v[7]);
  v[13] = FxSquare(v[3]);
  v[24] = FxSquare(v[6]);
  v[33] = FxSquare(v[24]);
  // Each row is {target, factor, factor}. A row may read what an earlier row wrote (15 reads 14,
  // 17 reads 15, 22 reads 18), so the rows cannot be sorted freely. Entries 24, 29 and 33 are the
  // square, cube and fourth power of v[6], the factors M4, M6 and M8 take where M2 takes v[6].
  static const int32_t products[][3] = {{14, 3, 6},   {15, 14, 6},  {16, 14, 12}, {17, 15, 6},
                                        {18, 6, 10},  {19, 6, 11},  {20, 6, 12},  {21, 20, 12},
                                        {22, 18, 12}, {25, 24, 10}, {26, 24, 11}, {27, 24, 12},
                                        {29, 24, 6},  {30, 29, 10}, {31, 29, 11}, {32, 29, 12},
                                        {34, 33, 10}, {35, 33, 11}, {36, 29, 24}};
  for (const auto& p : products) v[p[0]] = FxMul(v[p[1]], v[p[2]]);
  v[23] = FxMul(v[19], FxSquare(v[11]));
  v[28] = FxSquare(v[20]);
  // Angles are in 1/65536 turns. The 65536, 131072 and 196608 added below are one, two and three
  // whole turns and do not change the sine.
  int32_t* u = values + 43;
  u[0] = 0;
  u[1] = 65536 - 2 * v[37];
  u[2] = 65536 - v[38];
  u[3] = v[39];
  u[4] = v[40];
  u[5] = 65536 + v[42];
  u[6] = 65536 - v[42];
  u[7] = v[41];
  u[8] = 65536 + 2 * v[37] - v[38];
  u[9] = 131072 - u[8];
  // Each row is {target, addend, addend}, again in an order that later rows rely on. Row 13 is
  // M2's angle; 19, 26 and 31 are two, three and four times it, for M4, M6 and M8.
  static const int32_t sums[][3] = {
      {10, 2, 2},   {11, 6, 6},   {12, 1, 2},  {13, 8, 2},   {14, 13, 4},  {15, 13, 6},
      {16, 15, 6},  {17, 8, 8},   {18, 13, 8}, {19, 13, 13}, {20, 18, 6},  {21, 13, 7},
      {22, 19, 4},  {23, 15, 13}, {24, 7, 15}, {25, 19, 8},  {26, 19, 13}, {27, 19, 7},
      {28, 26, 4},  {29, 19, 15}, {30, 26, 8}, {31, 19, 19}, {32, 26, 14}, {33, 26, 7},
      {34, 31, 13}, {35, 31, 7}};
  for (const auto& s : sums) u[s[0]] = u[s[1]] + u[s[2]];
  // Three turns less M2's angle, which is that angle with its sign reversed, as MSf and 2SM2 need.
  u[36] = 196608 - u[13];
  u[37] = u[36] + u[6];
  u[38] = u[14] + 2 * u[4];
  u[39] = u[13] + v[37] - v[38];
  u[40] = 131072 + u[19] - u[4];
  u[41] = 65536 + u[19] - u[11];
  return true;
}

// Turns station constants into terms for one moment: the amplitude takes the node factor, and the
// phase gathers node angle, equilibrium argument and station phase. The fast part, speed times t,
// is left to FxConstituentAngle, so the terms serve for some time around that moment.
void FxPrepareConstituentTerms(const FxAxis& axis, const int32_t values[85], FxTerm* terms) {
  for (int32_t i = 0; i < axis.count && i < FxAxis::kMax; ++i) {
    int32_t k = axis.index[i];
    if (!Known(k)) {
      // The slot is still filled, so that terms and axis.index keep the same positions.
      terms[i] = FxTerm();
      continue;
    }
    const FxConstituent& c = kFxConstituents[k];
    terms[i].amplitude = FxMul(values[c.factorIndex], axis.amplitude[i]);
    terms[i].phase = 65536 + (values[43 + c.angleIndex] + c.equilibrium) - axis.phase[i];
  }
}

int32_t FxCosineSum(const FxAxis& axis, const FxTerm* terms, uint32_t t) {
  return Sum(axis, terms, t, FxCos);
}

// With amplitudes scaled by speed this is the slope of the cosine sum with its sign reversed,
// since the slope of cos is -sin. A positive result therefore means a falling curve; the searches
// depend on that sign.
int32_t FxSineSum(const FxAxis& axis, const FxTerm* terms, uint32_t t) {
  return Sum(axis, terms, t, FxSin);
}

// meanLevel is a whole number and the cosine sum is 16.16, so the level is shifted up before
// adding.
int32_t FxAxisValue(const FxAxis& axis, const FxTerm* terms, uint32_t t) {
  return FxFromInt(axis.meanLevel) + FxCosineSum(axis, terms, t);
}
