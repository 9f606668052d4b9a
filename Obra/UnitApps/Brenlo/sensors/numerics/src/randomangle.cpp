// Random deviates and angle routines.
#include "numerics/randomangle.h"

#include <cmath>

namespace {
int32_t g_table[32];
int32_t g_last = 0;
int32_t g_gaussCached = 0;
double g_gaussValue = 0;

void Step(int32_t* s) {
  int32_t k = *s / 127773;
  *s = 16807 * (*s - k * 127773) - 2836 * k;
  if (*s < 0) *s += 2147483647;
}

// Whole units with a nudge so 29.99999999 keeps its unit.
double Whole(double v) { return std::trunc(v > 0 ? v + 1e-7 : v - 1e-7); }
}  // namespace

void RandomReset() {
  g_last = 0;
  g_gaussCached = 0;
}

double RandomUniform(int32_t* seed) {
  if (*seed <= 0 || g_last == 0) {
    *seed = -*seed >= 1 ? -*seed : 1;
    for (int j = 39; j >= 0; --j) {
      Step(seed);
      if (j < 32) g_table[j] = *seed;
    }
    g_last = g_table[0];
  }
  Step(seed);
  int32_t j = g_last / 67108864;
  g_last = g_table[j];
  g_table[j] = *seed;
  double r = g_last * (1.0 / 2147483647);
  return r > 0.99999988 ? 0.99999988 : r;
}

double RandomExponential(int32_t* seed) {
  double u;
  do {
    u = RandomUniform(seed);
  } while (u == 0);
  return -std::log(u);
}

double RandomGaussian(int32_t* seed) {
  if (g_gaussCached) {
    g_gaussCached = 0;
    return g_gaussValue;
  }
  double x1, x2, rsq;
  do {
    x1 = 2 * RandomUniform(seed) - 1;
    x2 = 2 * RandomUniform(seed) - 1;
    rsq = x2 * x2 + x1 * x1;
  } while (rsq >= 1.0 || rsq == 0);
  double fac = std::sqrt(-2 * std::log(rsq) / rsq);
  g_gaussValue = x1 * fac;
  g_gaussCached = 1;
  return x2 * fac;
}

void RadiansToDms(double* degrees, double* minutes, double* seconds, double radians) {
  double sign = radians < 0 ? -1 : 1;
  double a = std::fabs(radians) * 57.2957795130823;
  double f = Whole(a);
  double m = (a - f) * 60;
  if (degrees) {
    if (minutes && seconds) {
      *degrees = sign * f;
      *minutes = Whole(m);
      *seconds = std::fabs((m - Whole(m)) * 60);
    } else if (minutes) {
      *degrees = sign * f;
      *minutes = std::fabs(m);
    } else if (seconds) {
      *degrees = sign * f;
      *seconds = std::fabs(m * 60);
    } else {
      *degrees = sign * a;
    }
  } else if (minutes) {
    if (seconds) {
      *minutes = sign * (f * 60 + Whole(m));
      *seconds = std::fabs((m - Whole(m)) * 60);
    } else {
      *minutes = sign * a * 60;
    }
  } else if (seconds) {
    *seconds = sign * a * 3600;
  }
}

void RadiansToDmsInt(int32_t* degrees, int32_t* minutes, double* seconds, double radians) {
  double d = 0, m = 0;
  RadiansToDms(degrees ? &d : nullptr, minutes ? &m : nullptr, seconds, radians);
  auto to_int = [](double v) {
    return std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<int32_t>(v) : 0;
  };
  if (degrees) *degrees = to_int(d);
  if (minutes) *minutes = to_int(m);
}

double WrapAnglePi(double radians) {
  double r = std::fmod(radians, 6.28318530717958);
  if (std::fabs(r) > 3.14159265358979) r = r < 0 ? r + 6.28318530717958 : r - 6.28318530717958;
  return r;
}

double RoundSignificant(double x, int32_t flag) {
  if (flag == 0) return x;
  // Outside (0, 1e6) the decimals would be negative or undefined.
  if (!(std::fabs(x) > 0) || std::fabs(x) >= 1e6 || !std::isfinite(x)) return x;
  double sign = x < 0 ? -1 : 1;
  int32_t n = 5 - static_cast<int32_t>(std::trunc(std::log10(std::fabs(x))));
  double p = 1.0;
  for (int32_t i = 0; i < n; ++i) p *= 10.0;
  double scaled = x * p + 0.5 * sign;
  if (std::fabs(scaled) >= 2147483647.0) return x;
  return static_cast<int32_t>(scaled) / p;
}
