// The three concrete linear solvers. Cholesky and Gauss follow the column
// forms of LINPACK (J. J. Dongarra et al., LINPACK Users' Guide, SIAM 1979,
// dpofa/dgefa); the SVD is Golub and Reinsch's algorithm in the form of
// W. H. Press et al., Numerical Recipes in C, 2nd ed., section 2.6.
// Departures: Gauss keeps its sign in one more pivot slot than it has rows
// (slot n), and an all-zero matrix fails rather than scaling by 1/0.
#include <algorithm>
#include <cmath>

#include "numerics/solvers.h"

namespace {
bool ResolveSize(const CMatrix& a, int32_t& n, int32_t& m) {
  if (n <= 0) n = a.Columns();
  if (m <= 0) m = a.Rows();
  return n != 0 && m != 0 && m <= a.Rows() && n <= a.Columns();
}

double Sign(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }
double Hypot(double a, double b) { return std::sqrt(a * a + b * b); }
}  // namespace

// ---- Cholesky ----

CCholeskySolver::CCholeskySolver(const char* name)
    : CLinearSolver(kSolverCholesky, name ? name : "Cholesky decomposition") {}

int CCholeskySolver::Decompose(CMatrix& a, int32_t n, int32_t m) {
  m_decomposed = 0;
  if (!ResolveSize(a, n, m) || n != m) return 0;
  m_matrix = &a;
  if (!m_diagonal.SetSize(n, &m_fill)) return 0;
  m_condition = DBL_MAX;
  double smallest = DBL_MAX, largest = 0;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = i; j < n; ++j) {
      double s = a(i, j);
      for (int32_t k = i - 1; k >= 0; --k) s -= a(j, k) * a(i, k);
      if (i == j) {
        if (!(s > 0)) {
          m_failingIndex = i;
          return 0;
        }
        if (smallest >= s) smallest = s;
        if (largest <= s) largest = s;
        m_diagonal[i] = std::sqrt(s);
      } else {
        a(i, j) = s / m_diagonal[i];
      }
      a(j, i) = a(i, j);
    }
  }
  m_condition = largest / smallest;
  m_decomposed = 1;
  return 1;
}

int CCholeskySolver::Solve(double* b, double* x) {
  if (!m_decomposed || b == nullptr) return 0;
  const CMatrix& a = *m_matrix;
  int32_t n = m_diagonal.Count();
  double* v = x ? x : b;
  for (int32_t i = 0; i < n; ++i) {
    double s = b[i];
    for (int32_t j = 0; j < i; ++j) s -= a(i, j) * v[j];
    v[i] = s / m_diagonal[i];
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    double s = v[i];
    for (int32_t j = i + 1; j < n; ++j) s -= a(j, i) * v[j];
    v[i] = s / m_diagonal[i];
  }
  return 1;
}

// ---- Gauss ----

CGaussSolver::CGaussSolver(const char* name)
    : CLinearSolver(kSolverGauss, name ? name : "Gauss elimination") {}

int CGaussSolver::Decompose(CMatrix& a, int32_t n, int32_t m) {
  m_decomposed = 0;
  if (!ResolveSize(a, n, m) || n != m) return 0;
  m_matrix = &a;
  int32_t zero = 0;
  // Rows n-1 pivots and the sign behind them.
  if (!m_pivots.SetSize(n + 1, &zero)) return 0;
  m_condition = DBL_MAX;
  if (n == 1) {
    m_condition = 1.0;
    m_pivots[0] = 1;
    m_pivots[1] = 1;
    m_failingIndex = a(0, 0) != 0 ? -1 : 0;
    m_decomposed = a(0, 0) != 0;
    return m_decomposed;
  }
  double scale = MaxAbs(a.Data(), a.ElementCount());
  int32_t sign = 1;
  for (int32_t i = 0; i < n - 1; ++i) {
    int32_t p = i;
    for (int32_t r = i + 1; r < n; ++r) {
      if (std::fabs(a(r, i)) > std::fabs(a(p, i))) p = r;
    }
    m_pivots[i] = p + 1;
    if (p != i) {
      std::swap(a(i, i), a(p, i));
      sign = -sign;
    }
    double piv = a(i, i);
    if (piv == 0) continue;
    for (int32_t j = i + 1; j < n; ++j) a(j, i) = -(a(j, i) * (1 / piv));
    for (int32_t j = i + 1; j < n; ++j) {
      double t = a(p, j);
      if (p != i) std::swap(a(i, j), a(p, j));
      if (t != 0) {
        for (int32_t k = i + 1; k < n; ++k) a(k, j) += a(k, i) * t;
      }
    }
  }
  m_pivots[n] = sign;
  m_failingIndex = -1;
  double e = 1, smallest = DBL_MAX, largest = 0;
  bool failed = scale == 0;
  if (failed) m_failingIndex = 0;
  for (int32_t i = 0; i < n && !failed; ++i) {
    double v = std::fabs(a(i, i));
    if (smallest >= v) smallest = v;
    if (largest <= v) largest = v;
    e = e * (1 / scale) * v;
    if (e < m_singularTolerance) {
      m_failingIndex = i;
      failed = true;
    }
  }
  m_condition = smallest != 0 ? largest / smallest : DBL_MAX;
  if (failed) return 0;
  m_decomposed = 1;
  return 1;
}

int CGaussSolver::Solve(double* b, double* x) {
  if (!m_decomposed || b == nullptr) return 0;
  const CMatrix& a = *m_matrix;
  int32_t n = m_pivots.Count() - 1;
  double* v = b;
  if (x) {
    for (int32_t i = 0; i < n; ++i) x[i] = b[i];
    v = x;
  }
  for (int32_t i = 0; i < n - 1; ++i) {
    int32_t l = m_pivots[i] - 1;
    std::swap(v[i], v[l]);
    for (int32_t j = i + 1; j < n; ++j) v[j] += a(j, i) * v[i];
  }
  for (int32_t k = n - 1; k >= 1; --k) {
    v[k] = v[k] / a(k, k);
    for (int32_t j = 0; j < k; ++j) v[j] += a(j, k) * (-v[k]);
  }
  v[0] = v[0] / a(0, 0);
  return 1;
}

double CGaussSolver::Determinant() const {
  if (!m_decomposed) return 0.0;
  int32_t n = m_pivots.Count() - 1;
  double d = m_pivots[n];
  for (int32_t i = 0; i < n; ++i) d *= (*m_matrix)(i, i);
  return d;
}

// ---- SVD ----

CSvdSolver::CSvdSolver(const char* name)
    : CLinearSolver(kSolverSvd, name ? name : "Singular values decomposition") {}

int CSvdSolver::Decompose(CMatrix& a, int32_t n, int32_t m) {
  m_decomposed = 0;
  if (!ResolveSize(a, n, m)) return 0;
  m_matrix = &a;
  m_rows = m;
  if (!m_workVector.SetSize(n, &m_fill) || !m_singular.SetSize(n, &m_fill) ||
      !m_work.Resize(n, n, kFull, 0))
    return 0;
  m_condition = DBL_MAX;
  CMatrix& v = m_work;
  double* w = m_singular.Data();
  double* rv1 = m_workVector.Data();
  double g = 0, scale = 0, anorm = 0, s, f, h;
  int32_t l = 0;

  // Householder reduction to bidiagonal form.
  for (int32_t i = 0; i < n; ++i) {
    l = i + 1;
    rv1[i] = scale * g;
    g = s = scale = 0;
    if (i < m) {
      for (int32_t k = i; k < m; ++k) scale += std::fabs(a(k, i));
      if (scale != 0) {
        for (int32_t k = i; k < m; ++k) {
          a(k, i) /= scale;
          s += a(k, i) * a(k, i);
        }
        f = a(i, i);
        g = -Sign(std::sqrt(s), f);
        h = f * g - s;
        a(i, i) = f - g;
        for (int32_t j = l; j < n; ++j) {
          s = 0;
          for (int32_t k = i; k < m; ++k) s += a(k, i) * a(k, j);
          f = s / h;
          for (int32_t k = i; k < m; ++k) a(k, j) += f * a(k, i);
        }
        for (int32_t k = i; k < m; ++k) a(k, i) *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0;
    if (i < m && i != n - 1) {
      for (int32_t k = l; k < n; ++k) scale += std::fabs(a(i, k));
      if (scale != 0) {
        for (int32_t k = l; k < n; ++k) {
          a(i, k) /= scale;
          s += a(i, k) * a(i, k);
        }
        f = a(i, l);
        g = -Sign(std::sqrt(s), f);
        h = f * g - s;
        a(i, l) = f - g;
        for (int32_t k = l; k < n; ++k) rv1[k] = a(i, k) / h;
        for (int32_t j = l; j < m; ++j) {
          s = 0;
          for (int32_t k = l; k < n; ++k) s += a(j, k) * a(i, k);
          for (int32_t k = l; k < n; ++k) a(j, k) += s * rv1[k];
        }
        for (int32_t k = l; k < n; ++k) a(i, k) *= scale;
      }
    }
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }
  // Right-hand transformations into V.
  for (int32_t i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      if (g != 0) {
        for (int32_t j = l; j < n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (int32_t j = l; j < n; ++j) {
          s = 0;
          for (int32_t k = l; k < n; ++k) s += a(i, k) * v(k, j);
          for (int32_t k = l; k < n; ++k) v(k, j) += s * v(k, i);
        }
      }
      for (int32_t j = l; j < n; ++j) v(i, j) = v(j, i) = 0;
    }
    v(i, i) = 1;
    g = rv1[i];
    l = i;
  }
  // Left-hand transformations into U (over A).
  for (int32_t i = std::min(m, n) - 1; i >= 0; --i) {
    l = i + 1;
    g = w[i];
    for (int32_t j = l; j < n; ++j) a(i, j) = 0;
    if (g != 0) {
      g = 1 / g;
      for (int32_t j = l; j < n; ++j) {
        s = 0;
        for (int32_t k = l; k < m; ++k) s += a(k, i) * a(k, j);
        f = (s / a(i, i)) * g;
        for (int32_t k = i; k < m; ++k) a(k, j) += f * a(k, i);
      }
      for (int32_t j = i; j < m; ++j) a(j, i) *= g;
    } else {
      for (int32_t j = i; j < m; ++j) a(j, i) = 0;
    }
    a(i, i) += 1;
  }
  // Diagonalisation of the bidiagonal form by implicit-shift QR.
  for (int32_t k = n - 1; k >= 0; --k) {
    for (int its = 1; its <= 30; ++its) {
      bool flag = true;
      int32_t nm = 0;
      for (l = k; l >= 0; --l) {
        nm = l - 1;
        if (std::fabs(rv1[l]) + anorm == anorm) {
          flag = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (flag) {
        double c = 0;
        s = 1;
        for (int32_t i = l; i <= k; ++i) {
          f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          g = w[i];
          h = Hypot(f, g);
          w[i] = h;
          h = 1 / h;
          c = g * h;
          s = -f * h;
          for (int32_t j = 0; j < m; ++j) {
            double y = a(j, nm), z = a(j, i);
            a(j, nm) = y * c + z * s;
            a(j, i) = z * c - y * s;
          }
        }
      }
      double z = w[k];
      if (l == k) {
        if (z < 0) {
          w[k] = -z;
          for (int32_t j = 0; j < n; ++j) v(j, k) = -v(j, k);
        }
        break;
      }
      if (its == 30) return 0;
      double x = w[l];
      nm = k - 1;
      double y = w[nm];
      g = rv1[nm];
      h = rv1[k];
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
      g = Hypot(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + Sign(g, f))) - h)) / x;
      double c = 1;
      s = 1;
      for (int32_t j = l; j <= nm; ++j) {
        int32_t i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = Hypot(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int32_t jj = 0; jj < n; ++jj) {
          x = v(jj, j);
          z = v(jj, i);
          v(jj, j) = x * c + z * s;
          v(jj, i) = z * c - x * s;
        }
        z = Hypot(f, h);
        w[j] = z;
        if (z != 0) {
          z = 1 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int32_t jj = 0; jj < m; ++jj) {
          y = a(jj, j);
          z = a(jj, i);
          a(jj, j) = y * c + z * s;
          a(jj, i) = z * c - y * s;
        }
      }
      rv1[l] = 0;
      rv1[k] = f;
      w[k] = x;
    }
  }
  double wmax = 0, wmin = DBL_MAX;
  for (int32_t i = 0; i < n; ++i) {
    if (wmax <= w[i]) wmax = w[i];
    if (w[i] > m_singularTolerance && wmin >= w[i]) wmin = w[i];
  }
  m_condition = wmax / wmin;
  m_decomposed = 1;
  return 1;
}

int CSvdSolver::Solve(double* b, double* x) {
  if (!m_decomposed || b == nullptr) return 0;
  const CMatrix& u = *m_matrix;
  int32_t n = m_singular.Count();
  if (!m_solveScratch.SetSize(n, &m_fill)) return 0;
  double* t = m_solveScratch.Data();
  for (int32_t j = 0; j < n; ++j) {
    double s = 0;
    if (m_singular[j] > m_singularTolerance) {
      for (int32_t i = 0; i < m_rows; ++i) s += u(i, j) * b[i];
      s /= m_singular[j];
    }
    t[j] = s;
  }
  double* out = x ? x : b;
  for (int32_t j = 0; j < n; ++j) {
    double s = 0;
    for (int32_t k = 0; k < n; ++k) s += m_work(j, k) * t[k];
    // Building over b is safe: t holds everything b gave.
    out[j] = s;
  }
  return 1;
}

int32_t CSvdSolver::Rank() const {
  int32_t count = std::min(m_rows, m_singular.Count()), rank = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (m_singular[i] > m_singularTolerance) ++rank;
  }
  return rank;
}
