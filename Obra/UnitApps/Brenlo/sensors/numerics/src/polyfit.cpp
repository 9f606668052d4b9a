// Polynomial fit of a two-column text file ("value x" per line) with a
// report beside it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "numerics/leastsquares.h"
#include "numerics/textutil.h"

namespace {
// Measured value and abscissa of one line; a one-field line gives its
// number for both (the second GetField leaves the buffer as it was).
void ParseLine(const char* line, double scale, double offset, double& yexp, double& x) {
  char field[128];
  const char* next = GetField(field, sizeof field, line, 0, ' ', false);
  yexp = std::atof(field) * scale + offset;
  if (next) GetField(field, sizeof field, next, 0, ' ', false);
  x = std::atof(field);
}
}  // namespace

bool FitPolynomialFile(const char* path, int32_t degree, double scale, double offset) {
  if (path == nullptr || degree < 0) return false;
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return false;
  CLinearLeastSquares problem;
  problem.SetParameterCount(degree + 1);
  CDoubleArray basis(degree + 1);
  FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return false;
  std::string reportPath(path, dot);
  reportPath += ".lsq";
  FILE* out = std::fopen(reportPath.c_str(), "wb");
  if (out == nullptr) {
    std::fclose(in);
    return false;
  }
  char line[128];
  while (std::fgets(line, sizeof line, in)) {
    double yexp, x;
    ParseLine(line, scale, offset, yexp, x);
    double power = 1.0;
    for (int32_t k = 0; k <= degree; ++k) {
      basis[k] = power;
      power *= x;
    }
    problem.AddPoint(yexp, 0.01 * yexp, basis.Data());
  }
  problem.Solve(4);
  CFitParameterArray& c = problem.Parameters();
  std::fprintf(out, "%g", c[0].value);
  for (int32_t k = 1; k <= degree; ++k) std::fprintf(out, " + %g*x**%d", c[k].value, k);
  std::fprintf(out, "\r\n");
  std::fprintf(out, "\r\n i       x     Yexp        Y        dY\r\n");
  std::rewind(in);
  int32_t index = 0;
  while (std::fgets(line, sizeof line, in)) {
    double yexp, x;
    ParseLine(line, scale, offset, yexp, x);
    double y = c[0].value, power = 1.0;
    for (int32_t k = 1; k <= degree; ++k) {
      power *= x;
      y += c[k].value * power;
    }
    double rounded = std::trunc(x + 0.5);
    int32_t shown = std::isfinite(rounded) && std::fabs(rounded) < 2147483647.0
                        ? static_cast<int32_t>(rounded)
                        : 0;
    // Rounding noise of the solve must not print as "-0.00".
    double dy = std::fabs(yexp - y) < 0.005 ? 0.0 : yexp - y;
    std::fprintf(out, "%2d. %6d %8.2f %8.2f %9.2f\r\n", index++, shown, yexp, y, dy);
  }
  std::fclose(in);
  std::fclose(out);
  return true;
}
