// Random deviates (S. K. Park and K. W. Miller, "Random number generators:
// good ones are hard to find", CACM 31 (1988) 1192-1201, with the
// Bays-Durham shuffle as in Numerical Recipes in C, 2nd ed., ran1; the
// Gaussian by the polar method, gasdev) and angle routines. The generator's
// state is process-wide and unlocked: draws run on one thread.
#pragma once

#include <cstdint>

double RandomUniform(int32_t* seed);      // (0, 0.99999988]
double RandomExponential(int32_t* seed);  // > 0
double RandomGaussian(int32_t* seed);     // standard normal
// Forgets the shuffle table and the cached Gaussian (tests only).
void RandomReset();

// Splits an angle (radians) into degrees, minutes and seconds; each output
// may be null. The largest requested unit carries the sign.
void RadiansToDms(double* degrees, double* minutes, double* seconds, double radians);
void RadiansToDmsInt(int32_t* degrees, int32_t* minutes, double* seconds, double radians);
double WrapAnglePi(double radians);
// x with about six significant digits when flag is set (0 < |x| < 1e6).
double RoundSignificant(double x, int32_t flag);
