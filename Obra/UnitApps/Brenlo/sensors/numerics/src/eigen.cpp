// Eigen solvers for real symmetric matrices.
#include "numerics/eigen.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Applies the plane rotation x' = c*x - s*y, y' = s*x + c*y. With tau = s/(1+c), the factor 1 -
// s*tau equals c, so the form adds a small correction to each value. Both results need the old
// pair, hence the copies g and h.
void Rotate(double& x, double& y, double s, double tau) {
  double g = x, h = y;
  x = g - s * (h + g * tau);
  y = h + s * (g - h * tau);
}
}  // namespace

// Dividing by the larger magnitude keeps the squares from overflowing: (3, 4) gives r = 0.75 and 4
// * 1.25 = 5. Two zeros give 1, not 0, because TridiagonalQl divides by the result.
double ScaledHypot(double a, double b) {
  double x = std::max(std::fabs(a), std::fabs(b));
  double y = std::min(std::fabs(a), std::fabs(b));
  if (x == 0) return 1.0;
  double r = y / x;
  return x * std::sqrt(1 + r * r);
}

// Works on the upper triangle of a: elements above the diagonal are destroyed, the diagonal and
// lower triangle stay as they were. v is reset before a is read, so it must be a different matrix;
// its columns become the eigenvectors. False means bad shape, failed sizing or no convergence
// after 100 sweeps.
bool EigenJacobi(CMatrix& a, CDoubleArray& d, CMatrix* v) {
  int32_t n = a.Rows();
  if (n == 0 || n != a.Columns()) return false;
  double zero = 0;
  CDoubleArray b, z;
  if (!d.SetSize(n, &zero) || !b.SetSize(n, &zero) || !z.SetSize(n, &zero)) return false;
  if (v && (!v->Resize(n, n, kFull) || !v->SetIdentity())) return false;
  for (int32_t i = 0; i < n; ++i) b[i] = d[i] = a(i, i);
  for (int32_t sweep = 0; sweep < 100; ++sweep) {
    double sm = 0;
    for (int32_t p = 0; p < n - 1; ++p)
      for (int32_t q = p + 1; q < n; ++q) sm += std::fabs(a(p, q));
    if (sm < 1e-15) return true;
    // The first 20 sweeps rotate away just the larger elements; after that any nonzero element
    // qualifies.
    double tresh = sweep < 20 ? 0.2 * sm / (n * n) : 0.0;
    for (int32_t p = 0; p < n - 1; ++p) {
      for (int32_t q = p + 1; q < n; ++q) {
        double g = 100 * std::fabs(a(p, q));
        // In late sweeps an element too small to change either diagonal value, even a hundredfold,
        // is cleared without a rotation.
        if (sweep >= 20 && std::fabs(d[p]) + g == std::fabs(d[p]) &&
            std::fabs(d[q]) + g == std::fabs(d[q])) {
          a(p, q) = 0;
        } else if (std::fabs(a(p, q)) > tresh) {
          double h = d[q] - d[p], t;
          // When h dwarfs the element, t = a(p,q)/h stands in for the root below and theta is
          // never squared.
          if (std::fabs(h) + g == std::fabs(h)) {
            t = a(p, q) / h;
          } else {
            double theta = 0.5 * h / a(p, q);
            // The smaller root of t*t + 2*theta*t - 1 = 0, so the angle stays within 45 degrees.
            // For diagonal 2, 2 and element 1, theta = 0 and t = 1, and the diagonal becomes 1 and
            // 3.
            t = 1 / (std::fabs(theta) + std::sqrt(1 + theta * theta));
            if (theta < 0) t = -t;
          }
          double c = 1 / std::sqrt(1 + t * t), s = t * c, tau = s / (1 + c);
          h = t * a(p, q);
          z[p] -= h;
          z[q] += h;
          d[p] -= h;
          d[q] += h;
          a(p, q) = 0;
          // Three ranges, split at p and q, so that each access stays above the diagonal.
          for (int32_t j = 0; j < p; ++j) Rotate(a(j, p), a(j, q), s, tau);
          for (int32_t j = p + 1; j < q; ++j) Rotate(a(p, j), a(j, q), s, tau);
          for (int32_t j = q + 1; j < n; ++j) Rotate(a(p, j), a(q, j), s, tau);
          if (v)
            for (int32_t j = 0; j < n; ++j) Rotate((*v)(j, p), (*v)(j, q), s, tau);
        }
      }
    }
    // d was updated rotation by rotation; rebuilding it from b plus the sweep's summed changes in
    // z limits the rounding error carried into the next sweep.
    for (int32_t p = 0; p < n; ++p) {
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0;
    }
  }
  return false;
}

// Leaves the diagonal in d, the off-diagonal in e[1..n-1] with e[0] = 0, and in v the orthogonal Q
// with A = Q T Q^T. It reads the lower triangle. v may be a itself, which is then overwritten.
bool ReduceToTridiagonal(CMatrix& a, CDoubleArray& d, CDoubleArray& e, CMatrix& v) {
  int32_t n = a.Columns();
  double zero = 0;
  if (n == 0 || !d.SetSize(n, &zero) || !e.SetSize(n, &zero)) return false;
  if (&v != &a) {
    if (!v.CopyFrom(a)) return false;
  }
  if (v.Rows() < n || v.Columns() < n) return false;
  for (int32_t j = 0; j < n; ++j) d[j] = v(n - 1, j);
  for (int32_t i = n - 1; i > 0; --i) {
    double scale = 0, h = 0;
    for (int32_t k = 0; k < i; ++k) scale += std::fabs(d[k]);
    // The row is already zero left of the diagonal, so no reflection is made; h stays 0, which
    // tells the accumulation loop below to skip this step.
    if (scale == 0) {
      e[i] = d[i - 1];
      for (int32_t j = 0; j < i; ++j) {
        d[j] = v(i - 1, j);
        v(i, j) = 0;
        v(j, i) = 0;
      }
    } else {
      for (int32_t k = 0; k < i; ++k) {
        d[k] *= 1 / scale;
        h += d[k] * d[k];
      }
      double f = d[i - 1], g = std::sqrt(h);
      // g takes the sign opposite to f so that f - g cannot cancel. For a row (3, 4): scale 7, f =
      // 4/7, g = -5/7, e[i] = -5, and h becomes 45/49, half the squared length of the reflection
      // vector.
      if (f >= 0) g = -g;
      e[i] = scale * g;
      h -= f * g;
      d[i - 1] = f - g;
      // The lower part of e, not yet final, serves as scratch for the matrix-vector product; e[i]
      // and above are finished.
      for (int32_t j = 0; j < i; ++j) e[j] = 0;
      for (int32_t j = 0; j < i; ++j) {
        f = d[j];
        // The reflection vector is kept in column i above the diagonal, where the accumulation
        // loop finds it.
        v(j, i) = f;
        g = e[j] + v(j, j) * f;
        // Each element below the diagonal counts twice, once for its own row and once for its
        // mirror image, since the upper half holds no matrix data here.
        for (int32_t k = j + 1; k <= i - 1; ++k) {
          g += v(k, j) * d[k];
          e[k] += v(k, j) * f;
        }
        e[j] = g;
      }
      f = 0;
      for (int32_t j = 0; j < i; ++j) {
        e[j] *= 1 / h;
        f += e[j] * d[j];
      }
      double hh = f / (h + h);
      for (int32_t j = 0; j < i; ++j) e[j] -= hh * d[j];
      for (int32_t j = 0; j < i; ++j) {
        f = d[j];
        g = e[j];
        // The symmetric rank-two update. Column j needs d[k] from k = j on, so d[j] can be
        // reloaded with the next row right afterwards.
        for (int32_t k = j; k <= i - 1; ++k) v(k, j) -= f * e[k] + g * d[k];
        d[j] = v(i - 1, j);
        v(i, j) = 0;
      }
    }
    d[i] = h;
  }
  // Multiplies the stored reflections into Q, growing the leading block by one each time. The
  // tridiagonal's diagonal is parked in the last row, because v(i, i) must become 1, and is
  // collected into d at the end.
  for (int32_t i = 0; i < n - 1; ++i) {
    v(n - 1, i) = v(i, i);
    v(i, i) = 1;
    double h = d[i + 1];
    if (h != 0) {
      for (int32_t k = 0; k <= i; ++k) d[k] = v(k, i + 1) * (1 / h);
      for (int32_t j = 0; j <= i; ++j) {
        double g = 0;
        for (int32_t k = 0; k <= i; ++k) g += v(k, i + 1) * v(k, j);
        for (int32_t k = 0; k <= i; ++k) v(k, j) -= g * d[k];
      }
    }
    for (int32_t k = 0; k <= i; ++k) v(k, i + 1) = 0;
  }
  for (int32_t j = 0; j < n; ++j) {
    d[j] = v(n - 1, j);
    v(n - 1, j) = 0;
  }
  v(n - 1, n - 1) = 1;
  e[0] = 0;
  return true;
}

// Expects d, e and v as ReduceToTridiagonal leaves them and turns the columns of v into
// eigenvectors; e is used up. If a value needs more than 30 iterations, the result is false and
// error holds its 1-based index.
bool TridiagonalQl(CDoubleArray& d, CDoubleArray& e, CMatrix& v, int32_t* error) {
  if (error) *error = 0;
  int32_t n = v.Columns();
  if (n == 0 || d.Count() < n || e.Count() < n) return false;
  // After the shift e[i] couples rows i and i + 1, and the closing zero marks the end of the last
  // block.
  for (int32_t i = 1; i < n; ++i) e[i - 1] = e[i];
  e[n - 1] = 0;
  double f = 0, tst1 = 0;
  for (int32_t l = 0; l < n; ++l) {
    tst1 = std::max(tst1, std::fabs(d[l]) + std::fabs(e[l]));
    int32_t m = l;
    while (m < n - 1 && tst1 + std::fabs(e[m]) != tst1) ++m;
    if (m > l) {
      int iterations = 0;
      do {
        if (iterations == 30) {
          if (error) *error = l + 1;
          return false;
        }
        ++iterations;
        // Forms the shift from the leading 2x2 block; r takes the sign of p so that p + r cannot
        // cancel. The shift is removed from the remaining diagonal and summed in f, which is added
        // back when each value is done. Diagonal 2, 2 with off-diagonal 1 gives f = 1, then d = 0
        // and 2, and finally 1 and 3.
        double g = d[l];
        double p = (d[l + 1] - g) / (2 * e[l]);
        double r = ScaledHypot(p, 1.0);
        if (p < 0) r = -r;
        d[l] = e[l] / (p + r);
        d[l + 1] = e[l] * (p + r);
        double dl1 = d[l + 1];
        double h = g - d[l];
        for (int32_t i = l + 2; i < n; ++i) d[i] -= h;
        f += h;
        p = d[m];
        double c = 1, c2 = 1, c3 = 1, el1 = e[l + 1], s = 0, s2 = 0;
        // The sweep runs from the bottom of the block up to l; each rotation also mixes columns i
        // and i + 1 of v, which keeps the vectors in step with d.
        for (int32_t i = m - 1; i >= l; --i) {
          c3 = c2;
          c2 = c;
          s2 = s;
          g = c * e[i];
          h = c * p;
          r = ScaledHypot(p, e[i]);
          e[i + 1] = s * r;
          s = e[i] / r;
          c = p / r;
          p = c * d[i] - s * g;
          d[i + 1] = h + s * (c * g + s * d[i]);
          for (int32_t k = 0; k < v.Rows(); ++k) {
            h = v(k, i + 1);
            v(k, i + 1) = s * v(k, i) + c * h;
            v(k, i) = c * v(k, i) - s * h;
          }
        }
        p = -s * s2 * c3 * el1 * e[l] / dl1;
        e[l] = s * p;
        d[l] = c * p;
      } while (tst1 + std::fabs(e[l]) > tst1);
    }
    d[l] += f;
  }
  return true;
}

// With v given, a is copied into v and stays unchanged, unless both are the same matrix.
bool EigenHouseholderQl(CMatrix& a, CDoubleArray& d, CMatrix* v) {
  int32_t n = a.Columns();
  double zero = 0;
  CDoubleArray e;
  if (n == 0 || !d.SetSize(n, &zero) || !e.SetSize(n, &zero)) return false;
  bool ok = ReduceToTridiagonal(a, d, e, v ? *v : a);
  if (v && ok) return TridiagonalQl(d, e, *v, nullptr);
  return ok;
}

// ---- packed solver ----

double VectorDot(const double* x, const double* y, int32_t n) {
  double sum = 0;
  // The n % 4 leading elements go singly, the rest in groups of four: n = 6 takes two, then one
  // group. The order of the additions affects the last bits of the sum.
  int32_t head = n % 4;
  for (int32_t i = 0; i < head; ++i) sum += x[i] * y[i];
  for (int32_t i = head; i < n; i += 4) {
    double group = x[i + 3] * y[i + 3];
    group += x[i + 2] * y[i + 2];
    group += x[i + 1] * y[i + 1];
    group += x[i] * y[i];
    sum += group;
  }
  return sum;
}

void VectorAxpyTo(double* z, const double* x, const double* y, double a, int32_t n) {
  // Works element by element, so z may be the same array as x or y.
  for (int32_t i = 0; i < n; ++i) z[i] = a * x[i] + y[i];
}

void VectorAxpy(double* y, const double* x, double a, int32_t n) {
  int32_t head = n % 4;
  for (int32_t i = 0; i < head; ++i) y[i] += a * x[i];
  for (int32_t i = head; i < n; i += 4) {
    y[i] += a * x[i];
    y[i + 1] += a * x[i + 1];
    y[i + 2] += a * x[i + 2];
    y[i + 3] += a * x[i + 3];
  }
}

// Counts the eigenvalues below x of the tridiagonal matrix, as the number of negative pivots of T
// - x I. e[i] couples rows i - 1 and i, and e[0] must be 0. A zero pivot is replaced by a huge
// quotient: d = (2, 2), e = (0, 1), x = 2 gives pivots 0 and -1e16, so one eigenvalue (1, not 3)
// lies below.
int32_t SturmCount(const double* d, const double* e, double x, int32_t n) {
  double q = 1;
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    double u = q != 0 ? e[i] * e[i] / q : std::fabs(e[i]) * 1e16;
    q = (d[i] - x) - u;
    if (q < 0) ++count;
  }
  return count;
}

// Column order of the upper triangle (column i: A(0..i, i)) to row order
// (row i: A(i, i..n-1)).
void RepackRowsToColumns(double* packed, double* scratch, int32_t n) {
  int32_t count = n * (n + 1) / 2;
  std::copy(packed, packed + count, scratch);
  int32_t out = 0;
  // Column j starts at j(j+1)/2 in the copy; for n = 3 the elements are picked in the order 0, 1,
  // 3, 2, 4, 5. scratch needs n(n+1)/2 doubles.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i; j < n; ++j) packed[out++] = scratch[j * (j + 1) / 2 + i];
}

// The quotient is cut towards zero, so the result has the sign of x: -7 and 3 give -1. With y = 0,
// x comes back unchanged.
double FloatModulo(double x, double y) {
  if (y == 0) return x;
  return x - y * std::trunc(x / y);
}

namespace {
// Householder reduction of a row-ordered packed triangle to tridiagonal
// form: diagonal d, off-diagonal e (e[0] = 0) and the orthogonal Q with
// A = Q T Q^T, kept dense (the matrices here are small).
void PackedTridiagonalize(const double* packed, int32_t n, double* d, double* e,
                          std::vector<double>& q) {
  CMatrix a(n, n, 0, kFull), v(n, n, 0, kFull);
  int32_t at = 0;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i; j < n; ++j) a(i, j) = a(j, i) = packed[at++];
  CDoubleArray dd, ee;
  ReduceToTridiagonal(a, dd, ee, v);
  q.assign(static_cast<size_t>(n) * n, 0);
  for (int32_t i = 0; i < n; ++i) {
    d[i] = dd[i];
    e[i] = ee[i];
    for (int32_t j = 0; j < n; ++j) q[static_cast<size_t>(i) * n + j] = v(i, j);
  }
  e[0] = 0;
}

// Solves U x = y in place, scaling the whole vector down when it grows.
void BackSubstitute(const double* u, const double* v, const double* w2, double* x, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i) {
    double s = x[i];
    if (i + 1 < n) s -= v[i] * x[i + 1];
    if (i + 2 < n) s -= w2[i] * x[i + 2];
    x[i] = s / u[i];
    // Scaling solved and unsolved entries alike changes the length of the solution but not its
    // direction, and the caller normalises it anyway.
    if (std::fabs(x[i]) > 1e272) {
      for (int32_t k = 0; k < n; ++k) x[k] *= 1e-272;
    }
  }
}
}  // namespace

// Takes the upper triangle in column order and, for n above 2, overwrites it. The matrix is scaled
// to norm 1, reduced to tridiagonal form, its eigenvalues are bisected, and vectors are found for
// the tridiagonal matrix and turned back by Q. A negative job asks for values without vectors;
// |job| above n is cut to n.
void PackedSymmetricEigen(const int32_t* pn, const int32_t* pjob, const int32_t* pldz,
                          double* packed, double* work, double* w, double* z) {
  int32_t n = *pn, job = *pjob, ldz = *pldz;
  int32_t m = std::min(job < 0 ? -job : job, n);
  bool vectors = job > 0 && z != nullptr;
  if (m == 0 || n <= 0) return;
  auto unit = [&](int32_t k) {
    for (int32_t j = 0; j < n; ++j) z[static_cast<size_t>(k) * ldz + j] = j == k ? 1.0 : 0.0;
  };
  if (n == 1) {
    w[0] = packed[0];
    if (vectors) z[0] = 1;
    return;
  }
  if (n == 2) {
    double a = packed[0], b = packed[1], c = packed[2];
    if (b != 0) {
      // Closed form for two rows: a = c = 2, b = 1 gives s = 1, eigenvalues 1 and 3, and t = -1
      // for the first vector.
      double s = std::sqrt(4 * b * b + (a - c) * (a - c)) / 2;
      w[0] = (a + c) / 2 - s;
      if (m > 1) w[1] = (a + c) / 2 + s;
      for (int32_t k = 0; vectors && k < m; ++k) {
        double t = (w[k] - a) / b, r = std::sqrt(1 + t * t);
        z[static_cast<size_t>(k) * ldz] = 1 / r;
        z[static_cast<size_t>(k) * ldz + 1] = t / r;
      }
    } else {
      w[0] = a;
      if (m > 1) w[1] = c;
      for (int32_t k = 0; vectors && k < m; ++k) unit(k);
    }
    return;
  }
  int32_t count = n * (n + 1) / 2;
  std::fill(work, work + 5 * n, 0.0);
  double amax = 0;
  for (int32_t i = 0; i < count; ++i) amax = std::max(amax, std::fabs(packed[i]));
  // A zero matrix would make the norm 0 and the scaling below a division by zero.
  if (amax == 0) {
    for (int32_t k = 0; k < m; ++k) {
      w[k] = 0;
      if (vectors) unit(k);
    }
    return;
  }
  // Half of each diagonal square plus each off-diagonal square once, doubled, is the squared
  // Frobenius norm. No eigenvalue exceeds that norm in magnitude, so after scaling all lie in
  // -1..1, the range the bisection starts from. Dividing by amax first keeps the squares from
  // overflowing.
  double sum = 0;
  for (int32_t i = 0, at = 0; i < n; ++i) {
    for (int32_t j = 0; j <= i; ++j, ++at) {
      double r = packed[at] / amax;
      sum += (i == j ? 0.5 : 1.0) * r * r;
    }
  }
  double norm = amax * std::sqrt(2 * sum);
  for (int32_t i = 0; i < count; ++i) packed[i] *= 1 / norm;

  std::vector<double> scratch(static_cast<size_t>(count));
  // The norm loop relies on column order to recognise the diagonal, PackedTridiagonalize on row
  // order, so the repacking belongs between them.
  RepackRowsToColumns(packed, scratch.data(), n);
  double* d = work;
  double* e = work + n;
  double* e2 = work + 2 * n;
  std::vector<double> q;
  PackedTridiagonalize(packed, n, d, e, q);
  for (int32_t i = 0; i < n; ++i) e2[i] = e[i] * e[i];

  // Bisection on Sturm counts: the k-th smallest eigenvalue.
  std::vector<double> upper(static_cast<size_t>(m) + 1, 1.0);
  // Declared outside the loop on purpose: a bound with fewer than k eigenvalues below it also has
  // fewer than k + 1.
  double lb = -1.0;
  for (int32_t k = 1; k <= m; ++k) {
    double ub = 1.0;
    for (int32_t i = k; i <= m; ++i) ub = std::min(ub, upper[i]);
    double x = (lb + ub) / 2;
    for (int its = 0; its < 57 && x != lb && x != ub; ++its) {
      int32_t c = SturmCount(d, e, x, n);
      if (c < k) {
        lb = x;
      } else {
        ub = x;
        // With c eigenvalues below x, x also bounds the c-th one from above. A count of 3 at x = 0
        // while seeking the first thus lets the second and third start with an upper bound of 0 or
        // less.
        int32_t slot = std::min(c, m);
        upper[slot] = std::min(upper[slot], x);
      }
      x = (lb + ub) / 2;
      if (x == lb) break;
    }
    w[k - 1] = ub;
  }

  if (vectors) {
    std::vector<double> u(n), v(n), w2(n), mult(n), y(n);
    std::vector<char> swapped(n);
    std::vector<std::vector<double>> tvec(m);
    double r = 8388605;
    int32_t groupStart = 0;
    for (int32_t k = 0; k < m; ++k) {
      // Scaled eigenvalues closer than 1e-14 to their predecessor form a group. Its later members
      // start from pseudo-random entries in -1..1, since starting again from all ones would lead
      // to nearly the same vector. The sequence has a fixed start, so results repeat.
      bool first = k == 0 || w[k] - w[k - 1] >= 1e-14;
      if (first) groupStart = k;
      for (int32_t i = 0; i < n; ++i) {
        if (first) {
          y[i] = 1.0;
        } else {
          r = FloatModulo(4099 * r, 8388608);
          y[i] = r * std::ldexp(1.0, -22) - 1;
        }
      }
      // Factorise T - w[k] I with row interchanges.
      double lambda = w[k];
      double pd = d[0] - lambda, ps = n > 1 ? e[1] : 0;
      for (int32_t i = 0; i < n - 1; ++i) {
        double sub = e[i + 1], diag = d[i + 1] - lambda, sup = i + 2 < n ? e[i + 2] : 0;
        double mu;
        // Swapping in the larger row keeps the multiplier at most 1 in magnitude, at the price of
        // a second superdiagonal, w2.
        if (std::fabs(pd) <= std::fabs(sub)) {
          swapped[i] = 1;
          u[i] = sub;
          v[i] = diag;
          w2[i] = sup;
          mu = std::fabs(sub) <= 1e-302 ? 0 : pd / sub;
          pd = ps - mu * diag;
          ps = -mu * sup;
        } else {
          swapped[i] = 0;
          u[i] = pd;
          v[i] = ps;
          w2[i] = 0;
          mu = std::fabs(pd) <= 1e-302 ? 0 : sub / pd;
          pd = diag - mu * ps;
          ps = sup;
        }
        mult[i] = mu;
      }
      u[n - 1] = pd;
      for (int32_t i = 0; i < n; ++i) {
        // Close to an eigenvalue the matrix is nearly singular; a tiny nonzero pivot lets the
        // substitution divide and blow up the wanted direction.
        if (std::fabs(u[i]) < 1e-30) u[i] = u[i] < 0 ? -1e-30 : 1e-30;
      }
      // The start vector counts as already eliminated, so the first pass just substitutes back.
      // The second pass first replays the row swaps and multipliers in factorisation order.
      BackSubstitute(u.data(), v.data(), w2.data(), y.data(), n);
      for (int32_t i = 0; i < n - 1; ++i) {
        if (swapped[i]) std::swap(y[i], y[i + 1]);
        y[i + 1] -= mult[i] * y[i];
      }
      BackSubstitute(u.data(), v.data(), w2.data(), y.data(), n);
      // Removes the parts along earlier vectors of the same group, which inverse iteration alone
      // does not separate.
      for (int32_t j = groupStart; j < k; ++j) {
        double dot = VectorDot(tvec[j].data(), y.data(), n);
        VectorAxpy(y.data(), tvec[j].data(), -dot, n);
      }
      double biggest = 0;
      for (int32_t i = 0; i < n; ++i) biggest = std::max(biggest, std::fabs(y[i]));
      double ss = 0;
      // Dividing by the largest entry first keeps the squares finite, as entries can be near
      // 1e272.
      for (int32_t i = 0; i < n; ++i) ss += (y[i] / biggest) * (y[i] / biggest);
      double scale = 1 / (biggest * std::sqrt(ss));
      for (int32_t i = 0; i < n; ++i) {
        y[i] *= scale;
        if (std::fabs(y[i]) < 1e-18) y[i] = 0;
      }
      tvec[k] = y;
    }
    // Back to the original basis: z_k = Q y_k.
    for (int32_t k = 0; k < m; ++k) {
      for (int32_t i = 0; i < n; ++i) {
        double s = 0;
        for (int32_t j = 0; j < n; ++j) s += q[static_cast<size_t>(i) * n + j] * tvec[k][j];
        z[static_cast<size_t>(k) * ldz + i] = s;
      }
    }
  }
  // Undoes the scaling last: the group test and the factorisation above need the scaled values.
  for (int32_t k = 0; k < m; ++k) w[k] *= norm;
}

bool EigenPacked(CMatrix& a, CDoubleArray& d, int32_t keep) {
  int32_t n = a.Columns();
  double zero = 0;
  if (n == 0 || a.Rows() < n || !d.SetSize(n, &zero)) return false;
  std::vector<double> packed, z, work;
  try {
    packed.resize(static_cast<size_t>(n) * (n + 1) / 2);
    z.resize(static_cast<size_t>(n) * n);
    work.resize(static_cast<size_t>(5) * n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t at = 0;
  // Packs the upper triangle column by column, the order PackedSymmetricEigen expects. The solver
  // works on this copy, so a stays untouched when keep is set.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) packed[at++] = a(j, i);
  int32_t job = n, ldz = n;
  PackedSymmetricEigen(&n, &job, &ldz, packed.data(), work.data(), d.Data(), z.data());
  if (!keep) {
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) a(j, i) = z[static_cast<size_t>(i) * n + j];
  }
  return true;
}
