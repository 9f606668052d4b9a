// The three symmetric eigen solvers on fixed cases and random matrices,
// against LAPACK's dsyev where the library is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "numerics/eigen.h"

#ifdef HAVE_LAPACK
// Solve gives the three solvers one interface, with eigenvalues in d and eigenvectors in the
// columns of v, so the same checks serve them all. The small cases have eigenvalues that can be
// worked out by hand. The random matrices are checked by the defining equation A v = d v and by
// the orthonormality of the columns, which needs no reference solution. With HAVE_LAPACK set,
// dsyev's eigenvalues are compared as well, after sorting, because column order may differ between
// solvers.
extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* w, double* work, const int* lwork, int* info);
#endif

namespace {
// Takes v row by row and reads n * n values through an unchecked iterator, so a shorter list would
// be read past its end.
void Fill(CMatrix& m, int n, std::initializer_list<double> v) {
  m.Resize(n, n, kFull);
  auto it = v.begin();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m(i, j) = *it++;
}

enum Solver { kJacobi, kHouseholder, kPacked };

// Eigenvalues and column eigenvectors of a copy of a by one solver.
bool Solve(Solver s, const CMatrix& a, CDoubleArray& d, CMatrix& v) {
  // The solvers get a copy because they take a matrix they may overwrite, while the caller still
  // needs a to form A v.
  CMatrix work;
  work.CopyFrom(a);
  switch (s) {
    case kJacobi: return EigenJacobi(work, d, &v);
    case kHouseholder: return EigenHouseholderQl(work, d, &v);
    case kPacked:
      // This solver has no separate output for vectors: they replace the matrix it is given. On
      // failure v keeps its former contents.
      if (!EigenPacked(work, d, 0)) return false;
      return v.CopyFrom(work);
  }
  return false;
}
}  // namespace

TEST(Eigen, TwoByTwoAndSmallCasesOfEverySolver) {
  for (Solver s : {kJacobi, kHouseholder, kPacked}) {
    SCOPED_TRACE(s);
    CMatrix a, v;
    Fill(a, 2, {2, 1, 1, 2});
    CDoubleArray d;
    ASSERT_TRUE(Solve(s, a, d, v));
    // Sorts a copy, so that d[k] still belongs to column k in the loop below.
    std::vector<double> w = {d[0], d[1]};
    std::sort(w.begin(), w.end());
    EXPECT_NEAR(w[0], 1, 1e-14);
    EXPECT_NEAR(w[1], 3, 1e-14);
    for (int k = 0; k < 2; ++k) {
      // Unit vectors along (1, -1) for 1 and (1, 1) for 3.
      double sign = (d[k] < 2 ? -1 : 1);
      // An eigenvector is fixed only up to its sign, so the first component is compared by size
      // and the second relative to the first.
      EXPECT_NEAR(std::fabs(v(0, k)), 1 / std::sqrt(2.0), 1e-12);
      EXPECT_NEAR(v(1, k), sign * v(0, k), 1e-12);
    }
  }
  // A diagonal matrix: Jacobi succeeds before rotating; the packed solver
  // leaves 5, 3 unsorted.
  CMatrix diag, v;
  Fill(diag, 2, {5, 0, 0, 3});
  CDoubleArray d;
  ASSERT_TRUE(Solve(kJacobi, diag, d, v));
  EXPECT_EQ(v(0, 0), 1);
  EXPECT_EQ(v(0, 1), 0);
  ASSERT_TRUE(Solve(kPacked, diag, d, v));
  EXPECT_EQ(d[0], 5);
  EXPECT_EQ(d[1], 3);
  CMatrix one;
  Fill(one, 1, {4});
  ASSERT_TRUE(Solve(kJacobi, one, d, v));
  EXPECT_EQ(d[0], 4);
  EXPECT_EQ(v(0, 0), 1);
  CMatrix rect(2, 3);
  EXPECT_FALSE(EigenJacobi(rect, d, nullptr));
  // Two zeros give 1, not the 0 of an ordinary hypotenuse.
  EXPECT_EQ(ScaledHypot(0, 0), 1.0);
  EXPECT_EQ(ScaledHypot(3, -4), 5.0);
}

TEST(Eigen, PackedSolverEdgeCases) {
  // Zero matrix: eigenvalues 0, identity vectors.
  CMatrix zero;
  Fill(zero, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0});
  CDoubleArray d;
  ASSERT_TRUE(EigenPacked(zero, d, 0));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d[i], 0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(zero(i, j), i == j ? 1 : 0);
  }
  // A double eigenvalue (1, 1, 4): two orthogonal vectors for it.
  CMatrix dbl;
  // This is the identity plus a matrix of ones, whose eigenvalues are 0, 0 and 3; hence 1, 1 and
  // 4.
  Fill(dbl, 3, {2, 1, 1, 1, 2, 1, 1, 1, 2});
  ASSERT_TRUE(EigenPacked(dbl, d, 0));
  EXPECT_NEAR(d[0], 1, 1e-12);
  EXPECT_NEAR(d[1], 1, 1e-12);
  EXPECT_NEAR(d[2], 4, 1e-12);
  double dot = 0;
  for (int i = 0; i < 3; ++i) dot += dbl(i, 0) * dbl(i, 1);
  EXPECT_NEAR(dot, 0, 1e-10);
  // job = -2 for n = 4: the two smallest values, no vectors.
  double packed[10] = {4, 1, 3, 0, 0, 2, 0, 0, 0, 1};  // column order of diag(4,3,2,1) + (0,1)
  // The -9s and the 7 are markers: entries that still hold them afterwards were not written.
  double work[20], w[4] = {-9, -9, -9, -9}, z[16] = {7};
  int32_t n = 4, job = -2, ldz = 4;
  PackedSymmetricEigen(&n, &job, &ldz, packed, work, w, z);
  // The coupled block [[4, 1], [1, 3]] has eigenvalues 3.5 +- sqrt(1.25), about 2.38 and 4.62, so
  // 1 and 2 are the smallest of the four.
  EXPECT_NEAR(w[0], 1, 1e-12);
  EXPECT_NEAR(w[1], 2, 1e-12);
  EXPECT_EQ(w[2], -9);
  EXPECT_EQ(z[0], 7);
}

TEST(Eigen, RandomSymmetricMatricesAgreeWithTheirDefinition) {
  std::mt19937 rng(20261218);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n = 3; n <= 12; ++n) {
    CMatrix a(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) a(i, j) = a(j, i) = u(rng);
#ifdef HAVE_LAPACK
    // dsyev overwrites its input, hence the separate copy. Row or column order makes no difference
    // for a symmetric matrix.
    std::vector<double> la(n * n), lw(n), work(10 * n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) la[i * n + j] = a(i, j);
    int lwork = 10 * n, info = 0;
    dsyev_("N", "U", &n, la.data(), &n, lw.data(), work.data(), &lwork, &info);
    ASSERT_EQ(info, 0);
#endif
    for (Solver s : {kJacobi, kHouseholder, kPacked}) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " solver=" << s);
      CDoubleArray d;
      CMatrix v;
      ASSERT_TRUE(Solve(s, a, d, v));
      for (int k = 0; k < n; ++k) {
        for (int i = 0; i < n; ++i) {
          double av = 0;
          for (int j = 0; j < n; ++j) av += a(i, j) * v(j, k);
          EXPECT_NEAR(av, d[k] * v(i, k), 1e-10);
        }
        // Starts at 0 so that l == k is included, which checks unit length too.
        for (int l = 0; l < n; ++l) {
          double dot = 0;
          for (int i = 0; i < n; ++i) dot += v(i, k) * v(i, l);
          EXPECT_NEAR(dot, k == l ? 1 : 0, 1e-10);
        }
      }
#ifdef HAVE_LAPACK
      std::vector<double> ours(d.Data(), d.Data() + n);
      std::sort(ours.begin(), ours.end());
      for (int k = 0; k < n; ++k) EXPECT_NEAR(ours[k], lw[k], 1e-10);
#endif
    }
  }
#ifndef HAVE_LAPACK
  // Comes last so that the checks above have already run when the test is marked as skipped.
  GTEST_SKIP() << "liblapack-dev not installed: eigenvalues not compared with dsyev";
#endif
}

TEST(Eigen, Kernels) {
  double x[5] = {1, 2, 3, 4, 5}, y[5] = {5, 4, 3, 2, 1};
  EXPECT_EQ(VectorDot(x, y, 5), 35);
  VectorAxpy(y, x, 2, 5);
  EXPECT_EQ(y[4], 11);
  double z[5];
  VectorAxpyTo(z, x, y, -1, 5);
  // y is now {7, 8, 9, 10, 11}, and z = y - x starts with 7 - 1 = 6.
  EXPECT_EQ(z[0], 6);
  double d[3] = {1, 2, 3}, e[3] = {0, 0, 0};
  // With no off-diagonal terms the eigenvalues are 1, 2 and 3, and two of them lie below 2.5.
  EXPECT_EQ(SturmCount(d, e, 2.5, 3), 2);
  EXPECT_EQ(FloatModulo(4099.0 * 8388605, 8388608), std::fmod(4099.0 * 8388605, 8388608));
  // A zero modulus returns the first argument, where std::fmod would give NaN.
  EXPECT_EQ(FloatModulo(7, 0), 7);
}
